#pragma once
// Text forms that messages, reports and files print: quoted names, numbers, printf forms.
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/bytes.hpp"

namespace common {

// Quoted form of a byte string: b'Mic 1'. Printable ASCII as itself (backslash and the
// quote escaped), \t \n \r, every other byte \xhh; double quotes when the bytes hold a
// single quote and no double quote.
std::string repr(BytesView b);

// Quoted form of a text (UTF-8): 'Mic 1'. Characters that Unicode counts as printable stay
// as they are; others become \xhh, \uhhhh or \Uhhhhhhhh. Bytes that are not UTF-8 show as
// \udcXX, the form they take when such a name is decoded leniently.
std::string repr_text(std::string_view utf8);
// The same put at the end of out.
void append_repr(std::string& out, std::string_view utf8);
// Whether append_repr puts the text between single quotes as it stands: printable ASCII
// without quotes or backslashes.
bool repr_as_it_stands(std::string_view utf8);

// A double as messages print it: the shortest digits that read back to the same value,
// ".0" on whole values, an exponent outside 1e-4 <= |x| < 1e16 ("1e+16", "1e-05"),
// and "inf", "-inf", "nan".
std::string num_text(double x);
// Appends v's decimal digits to s, as std::to_string writes them.
void append_int(std::string& s, std::int64_t v);

// printf in the C locale, whatever locale the process runs under.
std::string cfmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string vcfmt(const char* format, va_list args);

// The first n code points of a UTF-8 text (a byte that starts no valid sequence counts
// as one), never cut inside a sequence.
std::string cut_code_points(std::string_view utf8, std::size_t n);
// The longest head of a UTF-8 text of at most n bytes that ends on a whole code point.
std::string cut_bytes(std::string_view utf8, std::size_t n);

// The texts joined, sep between each two.
std::string join(const std::vector<std::string>& parts, std::string_view sep);

// Every occurrence of from replaced by to, left to right.
std::string replace_all(std::string_view s, std::string_view from, std::string_view to);

// The number of non-overlapping occurrences of needle, scanning from the start.
std::size_t count_of(std::string_view hay, std::string_view needle);
// count_of of each needle (none empty), in one pass over hay.
std::vector<std::size_t> counts_of(std::string_view hay, const std::vector<std::string>& needles);
// Where each needle (two bytes or more) occurs in hay, overlapping occurrences included, each
// list in order: a few needles one at a time, more in one pass over hay.
std::vector<std::vector<std::size_t>> occurrences(std::string_view hay, const std::vector<std::string>& needles);
// The same for the occurrences that lie wholly within one of the windows [lo, hi) of hay, which
// are in order and apart: their places in hay.
std::vector<std::vector<std::size_t>> occurrences(std::string_view hay, const std::vector<std::pair<std::size_t, std::size_t>>& windows,
                                                  const std::vector<std::string>& needles);

// Lower-case hexadecimal of an integer as Python's "%x" prints it (a minus sign for
// negatives), padded with zeros to width digits, the sign counting toward the width.
std::string hex_int(long long v, int width = 0);

}  // namespace common
