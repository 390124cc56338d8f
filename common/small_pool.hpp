#pragma once
// Small objects made and freed by the million (tree nodes, project lines) come from free
// lists per size, fed from slabs that are never given back. Each thread has its own lists;
// a thread that ends hands them on, and an object freed while the process ends is safe.
#include <cstddef>

namespace common {

void* small_alloc(std::size_t size);
void small_free(void* p, std::size_t size) noexcept;

}  // namespace common
