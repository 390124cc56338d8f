#pragma once
// The last steps of a conversion that reached its account: the report text and file, the
// summary line the application reads, the closing notes, the usage record's session part,
// the wanted-parameters file and the --check ending. A file the user asked for that cannot
// be written, and a post-pass that failed, are problems: a problem line and a console line
// say so.
#include <string>

#include "harlune/stages/options.hpp"
#include "harlune/stages/conversion.hpp"

namespace zud {

// Runs the console account and everything after it; the result code of the conversion.
int close_conversion(Conversion& s, const Options& o, ConversionResult* result);

// The session members of the usage record (between "result" and the closing brace).
std::string usage_session_part(const Conversion& s, std::uint32_t missing_audio);

}  // namespace zud
