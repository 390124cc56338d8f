#pragma once
// The project notes writer's rule for cutting notes into Pro Tools comments.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace addnotes {

// The most bytes of UTF-8 one Pro Tools comment takes.
inline constexpr std::size_t LIMIT = 999;

// The notes text cut at line ends into parts of at most LIMIT bytes; a longer line is cut
// at whole characters; blank parts are dropped.
std::vector<std::string> chunks(std::string_view text);

}  // namespace addnotes
