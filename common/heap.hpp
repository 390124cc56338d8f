#pragma once
// The free memory of the heap handed back to the system between stages of a run: a stage
// that frees much before the next grows leaves pages the allocator keeps but cannot hand out
// for the next stage's blocks, and they would stay counted to the process.

#include <cstddef>

namespace common {

// The free pages of every heap go back to the system; their addresses stay reserved.
void return_free_pages() noexcept;

// The same, only once the heap holds more than `bytes` free: cheap to ask between the steps of
// a stage, where each step frees buffers a little smaller than the next one asks for.
void return_free_pages_over(std::size_t bytes) noexcept;

}  // namespace common
