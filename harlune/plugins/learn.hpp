#pragma once
// --learn: teaches the converter a plug-in from a REAPER chain export holding that one
// plug-in, by appending a row to the learned-plug-ins file beside the program.
#include <string>

#include "harlune/session/console.hpp"

namespace zud {

// Returns 0 when the row was appended, 1 otherwise; every message goes to the console.
int learn_plugin(const Console& console, const std::string& chain, const std::string& sign, const std::string& program_path);

}  // namespace zud
