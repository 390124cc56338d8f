#pragma once
// A JSON value with ordered object members, and its text in the indented, ASCII-only form.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace common {

struct Json {
    using Array = std::vector<Json>;
    using Object = std::vector<std::pair<std::string, Json>>;  // members in order
    std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Array, Object> v;

    Json() : v(nullptr) {}
    Json(std::nullptr_t) : v(nullptr) {}
    Json(bool b) : v(b) {}
    Json(int i) : v(static_cast<std::int64_t>(i)) {}
    Json(long i) : v(static_cast<std::int64_t>(i)) {}
    Json(long long i) : v(static_cast<std::int64_t>(i)) {}
    Json(double d) : v(d) {}
    Json(const char* s) : v(std::string(s)) {}
    Json(std::string s) : v(std::move(s)) {}
    Json(Array a) : v(std::move(a)) {}
    Json(Object o) : v(std::move(o)) {}
};

// The text of a value: each nesting level indented by `indent` spaces, one line per member
// or element, ": " between a name and its value, every character beyond ASCII as a \u
// escape (a surrogate pair beyond the 16-bit range; a byte that starts no UTF-8 character as
// \u00xx of its value, as json_bytes writes it),
// whole numbers without a point, reals in their shortest form with a point or an exponent
// (Infinity, -Infinity, NaN), and no line end after the last line.
std::string json_text(const Json& value, int indent = 1);

// The bytes as a JSON string, quotes included: a double quote and a backslash after a
// backslash, the control bytes below 0x20 as \u00xx (with `short_forms`, TAB, LF and CR as \t,
// \n and \r), a byte that starts no UTF-8 character as \u00xx of its value, so that the text
// is UTF-8 whatever the bytes and every JSON reader takes it; every other byte (0x7f and whole
// UTF-8 characters) as it is.
std::string json_bytes(std::string_view text, bool short_forms = false);

}  // namespace common
