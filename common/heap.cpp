#include "common/heap.hpp"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace common {

void return_free_pages() noexcept {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

void return_free_pages_over(std::size_t bytes) noexcept {
#if defined(__GLIBC__)
    if (::mallinfo2().fordblks > bytes) ::malloc_trim(0);
#else
    (void)bytes;
#endif
}

}  // namespace common
