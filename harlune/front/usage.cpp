/*
 * Boils a conversion down to filtered names and a few fixed words and writes them as pieces of
 * JSON. Names pass through a character filter, each plug-in outcome becomes one result word, and
 * equal rows are counted in a sorted map, so the output does not depend on the order in which
 * plug-ins were met. Nothing is kept between calls: the functions read their arguments and return
 * new strings.
 */
#include "harlune/front/usage.hpp"

#include <cstdio>
#include <map>

#include "common/json.hpp"
#include "harlune/stages/conversion.hpp"

namespace zud {

namespace {

constexpr std::size_t MOST_NAME = 64;
constexpr std::string_view NAME_PUNCTUATION = " .,&+()'!_#-";

bool alnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The order of the tests is the precedence: inactive beats missing, and missing beats the code, so
// a bypassed plug-in with missing set gives "missing".
const char* result_word(const PluginOutcome& o) {
    if (o.inactive) return "inactive";
    if (o.code == OutcomeCode::not_installed_left_out || o.missing) return "missing";
    if (o.code == OutcomeCode::skipped_bypassed || o.code == OutcomeCode::left_out_unreadable) return "left-out";
    if (o.code == OutcomeCode::settings) return "settings";
    if (o.code == OutcomeCode::defaults) return "default";
    return "unsupported";
}

}  // namespace

std::string usage_name(std::string_view text) {
    std::string out;
    for (char ch : text) {
        // Counts the bytes kept, so dropped non-ASCII bytes use up none of the 64.
        if (out.size() >= MOST_NAME) break;
        unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x80) continue;
        out += alnum(c) || NAME_PUNCTUATION.find(ch) != std::string_view::npos ? ch : '-';
    }
    std::size_t end = out.find_last_not_of(' ');
    out.erase(end == std::string::npos ? 0 : end + 1);
    out.erase(0, std::min(out.find_first_not_of(' '), out.size()));
    return out.empty() ? "(unnamed)" : out;
}

std::string usage_plugins_json(const Conversion& s, bool& truncated) {
    truncated = false;
    // usage_name turns 0x1f into "-", so neither name nor maker can hold the separator; the
    // unfiltered family stands last, where the split takes all that remains.
    const char sep = 0x1f;
    std::map<std::string, int> counts;
    for (const PluginOutcome& o : s.plugin_outcomes) {
        std::string key = usage_name(o.name) + sep + (o.maker.empty() ? std::string() : usage_name(o.maker)) + sep +
                          result_word(o) + sep + (o.family.empty() ? std::string("none") : o.family);
        ++counts[key];
    }
    std::string out = "[";
    std::size_t rows = 0;
    for (const auto& [key, count] : counts) {
        // Tested before a row is written, so 400 distinct rows come out whole and a 401st sets
        // truncated; the rows cut are the last in sort order.
        if (rows == MOST_PLUGIN_ROWS) {
            truncated = true;
            break;
        }
        std::size_t a = key.find(sep), b = key.find(sep, a + 1), c = key.find(sep, b + 1);
        std::string name = key.substr(0, a), maker = key.substr(a + 1, b - a - 1);
        std::string result = key.substr(b + 1, c - b - 1), family = key.substr(c + 1);
        if (rows++) out += ",";
        out += "{\"product\":" + common::json_bytes(name);
        if (!maker.empty()) out += ",\"maker\":" + common::json_bytes(maker);
        out += ",\"result\":" + common::json_bytes(result) + ",\"as\":" + common::json_bytes(family) +
               ",\"count\":" + std::to_string(count) + "}";
    }
    return out + "]";
}

std::string usage_saved_by(const Conversion& s) {
    const std::string& v = s.pt_version_text;
    std::string out;
    for (char ch : v) {
        unsigned char c = static_cast<unsigned char>(ch);
        // One character outside the set rejects the whole text instead of being replaced: "2023.3
        // HD" fails at the space.
        if (!(alnum(c) || c == '.' || c == '+' || c == '-')) return "unstated";
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : ch;
    }
    if (out.empty() || out.size() > 40 || !alnum(static_cast<unsigned char>(out[0]))) return "unstated";
    return out;
}

std::string usage_lists_json(const std::array<const char*, 5>& names, const std::array<std::uint8_t, 5>& flags) {
    std::string out = "[";
    bool first = true;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (flags[i] != 1) continue;
        if (!first) out += ",";
        out += common::json_bytes(names[i]);
        first = false;
    }
    return out + "]";
}

}  // namespace zud
