#pragma once
// Small text functions of the front end: the learned-plug-ins file's path, the tokens of a
// chain export's plug-in line, lenient base64 and plug-in names without their suffixes.
#include <cstddef>
#include <string>
#include <string_view>

#include "common/bytes.hpp"

namespace zud {

// "harlune-plugins.txt" in the program's own folder ("." for a bare program name).
std::string learned_plugins_path(std::string_view program_path);

// The next token at or after pos, as common::next_rpp_token reads it: a quoted run without its
// quotes (empty, and pos at the end, when it is not closed) or a run up to the next blank;
// empty at the end.
std::string next_token(std::string_view line, std::size_t& pos);

// Standard-alphabet base64 read leniently: every other character (padding, line breaks, a
// stray character) is skipped, the rest decoded as common::base64_decode decodes it, and
// bits left over after the last whole byte are dropped.
common::Bytes base64_decode(std::string_view text);

// The name without trailing " (...)" parts: "Kontakt 7 (VST3) (x64)" is "Kontakt 7".
std::string strip_paren_suffix(std::string name);

}  // namespace zud
