#include "common/heap.hpp"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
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

std::size_t peak_resident() noexcept {
#if defined(__unix__) || defined(__APPLE__)
    struct rusage u {};
    if (::getrusage(RUSAGE_SELF, &u) != 0 || u.ru_maxrss < 0) return 0;
#if defined(__APPLE__)
    return static_cast<std::size_t>(u.ru_maxrss);  // bytes there
#else
    return static_cast<std::size_t>(u.ru_maxrss) * 1024;  // kilobytes
#endif
#else
    return 0;
#endif
}

bool PeakGrowth::passed(std::size_t peak) noexcept {
    if (last_ && peak < *last_ + step_) return false;
    last_ = peak;
    return true;
}

}  // namespace common
