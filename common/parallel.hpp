#pragma once
// Work on many independent items spread over a few threads: each item's results go to a place
// of its own, so that the caller gathers them in the items' order.
#include <cstddef>
#include <functional>

namespace common {

// work(i) for each i below n, on up to `most` threads (the caller's among them) and never more
// than the processors, each thread given at least `least` items; below that, all on the
// caller's thread in order. The first exception thrown by any work is thrown here, after every
// thread has stopped; the items not yet begun by then are left undone.
void each_of(std::size_t n, const std::function<void(std::size_t)>& work, std::size_t most = 4, std::size_t least = 8);

}  // namespace common
