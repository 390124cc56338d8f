#pragma once
// The words for a fault that is the system's, not the input's: memory or another resource
// refused under a limit, said as a sentence with what to do rather than as the library's text.
#include <exception>
#include <optional>
#include <string>

namespace common {

// The words for a run that the system gave no more memory.
inline constexpr const char* NO_MEMORY =
    "the system gave the run no more memory: close other programs, or raise the limit on the memory a program may take, "
    "and run it again";

// Called before a program makes its own objects: where the system leaves the process too little
// room for them, writes `before`, NO_MEMORY and `after` to the descriptor and ends it with
// `status`, rather than with a fault while they are made.
void room_to_start(int fd, const char* before, const char* after, int status);

// What ran out, and what to do, for a run that the system gave no more memory (std::bad_alloc)
// or refused a resource (std::system_error); none for any other fault.
std::optional<std::string> system_fault_words(const std::exception& e);

}  // namespace common
