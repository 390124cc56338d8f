#pragma once
// The free memory of the heap handed back to the system between stages of a run: a stage
// that frees much before the next grows leaves pages the allocator keeps but cannot hand out
// for the next stage's blocks, and they would stay counted to the process.

namespace common {

// The free pages of every heap go back to the system; their addresses stay reserved.
void return_free_pages() noexcept;

}  // namespace common
