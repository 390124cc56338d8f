#include "common/json.hpp"

#include <cmath>

#include "common/text.hpp"
#include "common/unicode_text.hpp"

namespace common {

namespace {

void quote(std::string& out, const std::string& s) {
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t start = i;
        long cp = next_code_point(s, i);
        if (cp < 0) {
            out += cfmt("\\udc%02x", static_cast<unsigned char>(s[start]));
            continue;
        }
        switch (cp) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (cp >= 0x20 && cp <= 0x7e) {
                    out += static_cast<char>(cp);
                } else if (cp < 0x10000) {
                    out += cfmt("\\u%04lx", cp);
                } else {
                    long v = cp - 0x10000;
                    out += cfmt("\\u%04lx\\u%04lx", 0xd800 + (v >> 10), 0xdc00 + (v & 0x3ff));
                }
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
            else if constexpr (std::is_same_v<T, std::string>) quote(out, x);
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
                    quote(out, x[k].first);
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
    std::string out = "\"";
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (short_forms && (c == '\t' || c == '\n' || c == '\r')) {
            out += c == '\t' ? "\\t" : c == '\n' ? "\\n" : "\\r";
        } else if (c < 0x20) {
            out += cfmt("\\u%04x", c);
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string json_text(const Json& value, int indent) {
    std::string out;
    emit(out, value, indent, 0);
    return out;
}

}  // namespace common
