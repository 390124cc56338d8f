#include "common/faults.hpp"

#include <cerrno>
#include <initializer_list>
#include <new>
#include <string_view>
#include <system_error>

#include <sys/mman.h>
#include <unistd.h>

namespace common {

namespace {
constexpr const char* NO_THREADS =
    "the system would start no more threads or processes for the run: end other programs, or raise the limit on "
    "processes, and run it again";
}  // namespace

void room_to_start(int fd, const char* before, const char* after, int status) {
    // The room a program's objects and its allocator's first pages take, beside what is mapped.
    constexpr std::size_t ROOM = std::size_t{16} << 20;
    void* p = ::mmap(nullptr, ROOM, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p != MAP_FAILED) {
        ::munmap(p, ROOM);
        return;
    }
    for (const std::string_view part : {std::string_view(before), std::string_view(NO_MEMORY), std::string_view(after)})
        for (std::string_view t = part; !t.empty();) {
            const ssize_t n = ::write(fd, t.data(), t.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            t.remove_prefix(static_cast<std::size_t>(n));
        }
    ::_exit(status);
}

std::optional<std::string> system_fault_words(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e)) return std::string(NO_MEMORY);
    const auto* se = dynamic_cast<const std::system_error*>(&e);
    if (!se) return std::nullopt;
    const std::error_code& c = se->code();
    if (c == std::errc::not_enough_memory) return std::string(NO_MEMORY);
    if (c == std::errc::resource_unavailable_try_again) return std::string(NO_THREADS);
    // The library's own words name the step that failed; the system's alone name none.
    const std::string message = c.message();
    if (std::string_view(se->what()) == message) return "the system refused a step of the run (" + message + ")";
    return std::string(se->what());
}

}  // namespace common
