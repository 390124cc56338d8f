#pragma once
// The conversion report's text: formatted appends, notes wrapped at 72 columns, the final
// layout at 80 columns, the version text of its head and timecode texts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zud {

struct Conversion;

// Appends to the report being made (s.report_text); nothing at all without one.
void report_printf(const Conversion& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The formatted text; empty when it cannot be made.
std::string format_note(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Appends the note as a paragraph wrapped at 72 columns: the first line after first_indent,
// later lines after later_indent (first_indent when none).
void report_paragraph(const Conversion& s, std::string_view first_indent, std::string_view note,
                      std::optional<std::string_view> later_indent = std::nullopt);

// The finished report: lines longer than 80 bytes wrapped (path lines kept, plug-in rows
// split after column 44).
std::string lay_out_report(std::string_view text);
// One line wrapped at 80 columns, later lines after continuation; no final newline.
std::string report_columns(std::string_view line, std::string_view continuation);
std::string trim_trailing_spaces(std::string_view text);

// The version as a person reads it: 1.2.0 is 1.2, 1.0.0-beta.1 is "1.0 beta 1".
std::string public_for_people(std::string_view version);
std::string public_for_people();

// A frame count as timecode; ";" before the frames when drop is set.
std::string tc_string(std::uint32_t frames, int rate, bool drop);

}  // namespace zud
