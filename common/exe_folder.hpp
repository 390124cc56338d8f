#pragma once
// The folder of the running program, for the data files shipped beside it.
#include <string>

namespace common {

// The absolute folder of the running executable, links resolved (so a program started
// through PATH or a link finds its own folder); empty when the system cannot tell.
std::string exe_folder();

}  // namespace common
