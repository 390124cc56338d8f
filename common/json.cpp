#include "common/json.hpp"

#include <cmath>

#include "common/text.hpp"
#include "common/unicode_text.hpp"

namespace common {

namespace {

constexpr std::string_view ALL_SHORT = "\t\n\r\b\f";

// The one string escaper: a double quote and a backslash after a backslash, the control
// characters in `short_controls` as \t, \n, \r, \b or \f and the others below 0x20 as \u00xx,
// a byte that starts no UTF-8 character as \u00xx of its value (so the text stays UTF-8 and
// the byte is kept), and every other character as it is or, with `ascii_only`, from 0x7f up
// as \u escapes (a surrogate pair beyond the 16-bit range).
void quote(std::string& out, std::string_view s, bool ascii_only, std::string_view short_controls) {
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t start = i;
        const long cp = next_code_point(s, i);
        if (cp < 0) {
            out += cfmt("\\u%04x", static_cast<unsigned char>(s[start]));
        } else if (cp == '"' || cp == '\\') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp < 0x20) {
            static constexpr std::string_view SHORT = "\t\n\r\b\f", LETTER = "tnrbf";
            const std::size_t k = SHORT.find(static_cast<char>(cp));
            if (k != std::string_view::npos && short_controls.find(static_cast<char>(cp)) != std::string_view::npos) {
                out += '\\';
                out += LETTER[k];
            } else {
                out += cfmt("\\u%04lx", cp);
            }
        } else if (!ascii_only || cp < 0x7f) {
            out.append(s.substr(start, i - start));
        } else if (cp < 0x10000) {
            out += cfmt("\\u%04lx", cp);
        } else {
            const long v = cp - 0x10000;
            out += cfmt("\\u%04lx\\u%04lx", 0xd800 + (v >> 10), 0xdc00 + (v & 0x3ff));
        }
    }
    out += '"';
}

void real(std::string& out, double d) {
    if (std::isnan(d)) out += "NaN";
    else if (std::isinf(d)) out += d < 0 ? "-Infinity" : "Infinity";
    else out += num_text(d);
}

void emit(std::string& out, const Json& j, int indent, int level) {
    auto newline = [&](int lv) {
        out += '\n';
        out.append(static_cast<std::size_t>(indent * lv), ' ');
    };
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) out += "null";
            else if constexpr (std::is_same_v<T, bool>) out += x ? "true" : "false";
            else if constexpr (std::is_same_v<T, std::int64_t>) out += std::to_string(x);
            else if constexpr (std::is_same_v<T, double>) real(out, x);
            else if constexpr (std::is_same_v<T, std::string>) quote(out, x, true, ALL_SHORT);
            else if constexpr (std::is_same_v<T, Json::Array>) {
                if (x.empty()) {
                    out += "[]";
                    return;
                }
                out += '[';
                for (std::size_t k = 0; k < x.size(); ++k) {
                    if (k) out += ',';
                    newline(level + 1);
                    emit(out, x[k], indent, level + 1);
                }
                newline(level);
                out += ']';
            } else {
                if (x.empty()) {
                    out += "{}";
                    return;
                }
                out += '{';
                for (std::size_t k = 0; k < x.size(); ++k) {
                    if (k) out += ',';
                    newline(level + 1);
                    quote(out, x[k].first, true, ALL_SHORT);
                    out += ": ";
                    emit(out, x[k].second, indent, level + 1);
                }
                newline(level);
                out += '}';
            }
        },
        j.v);
}

}  // namespace

std::string json_bytes(std::string_view text, bool short_forms) {
    std::string out;
    quote(out, text, false, short_forms ? "\t\n\r" : "");
    return out;
}

std::string json_text(const Json& value, int indent) {
    std::string out;
    emit(out, value, indent, 0);
    return out;
}

}  // namespace common
