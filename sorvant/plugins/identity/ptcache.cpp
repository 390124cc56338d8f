/*
 * Builds a list from (manufacturer code, product code) pairs to plug-in types and answers lookups
 * by channel width. A cache file is normalised, cut into blocks at its "plugin: N" lines, and a
 * block that holds the needed values becomes one record; a table row becomes a record straight
 * from its tab-separated cells. A pair found live replaces the table's whole record set.
 * PluginList keeps the table and its lists from their first use, so environment variables and
 * files have to be in place before that, and later changes to them go unseen by the same object.
 */
#include "sorvant/plugins/identity/ptcache.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>

#include "common/bytes.hpp"
#include "common/env.hpp"
#include "common/exe_folder.hpp"
#include "common/files.hpp"
#include "common/unicode_text.hpp"

namespace ptcache {

namespace {

namespace fs = std::filesystem;

// A fixed ASCII set: the result does not hang on the locale, and a UTF-8 byte that is negative as
// a char can be passed, which std::isspace does not allow.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string strip(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && is_space(s[a])) ++a;
    while (b > a && is_space(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// A decimal integer with an optional sign and surrounding blanks.
std::optional<std::int64_t> integer(const std::string& text) {
    const std::string s = strip(text);
    std::size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    // Blank text or a lone sign leaves no digits. The limit of 18 digits keeps the number below
    // 10^18, inside 64 bits, so stoll below cannot overflow.
    if (i == s.size() || s.size() - i > 18) return std::nullopt;
    for (std::size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9') return std::nullopt;
    return std::stoll(s);
}

// Decodes leniently, so stray bytes do not lose a whole file, and leaves LF as the one line end,
// which lines_of() and the block patterns rely on: "a\r\nb\rc" becomes "a\nb\nc".
std::string normalised_lines(const std::string& raw) {
    const std::string text = common::utf8_lenient(raw);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    // With <= the text after the last LF counts as a line even when empty: "a\n" gives "a" and "",
    // and empty text gives one empty line.
    while (i <= text.size()) {
        std::size_t e = text.find('\n', i);
        if (e == std::string::npos) e = text.size();
        out.push_back(text.substr(i, e - i));
        i = e + 1;
    }
    return out;
}

// The value of key K: the first line holding, after leading blanks, K, a colon, at most one space.
std::optional<std::string> value_of(const std::vector<std::string>& lines, const std::string& key) {
    for (const auto& line : lines) {
        std::size_t a = 0;
        while (a < line.size() && is_space(line[a])) ++a;
        // The size test comes before the index, so a line that ends with the key is passed over.
        // The colon must follow at once, so "name" does not match a line that starts "nameX:".
        if (line.compare(a, key.size(), key) != 0 || a + key.size() >= line.size() || line[a + key.size()] != ':')
            continue;
        std::size_t v = a + key.size() + 1;
        if (v < line.size() && line[v] == ' ') ++v;
        // A key with nothing after its colon gives an empty string, which callers tell apart from
        // none, a missing key.
        return strip(line.substr(v));
    }
    return std::nullopt;
}

// Reads the number listed under k, searching just as many lines as the block's count announces:
// with "numGestalts: 1" followed by 40 and 41, the line for 41 is not reached.
std::optional<std::int64_t> gestalt(const std::string& block, int k) {
    // The blanks after the count may span lines, so empty lines right after it are swallowed and
    // do not use up the count.
    static const std::regex count(R"(numGestalts: (\d+)\s*\n)");
    std::smatch m;
    if (!std::regex_search(block, m, count)) return std::nullopt;
    const auto n = integer(m[1].str());
    const std::vector<std::string> after = lines_of(block.substr(static_cast<std::size_t>(m.position(0) + m.length(0))));
    for (std::size_t i = 0; n && i < after.size() && i < static_cast<std::size_t>(*n); ++i) {
        const std::string line = strip(after[i]);
        const std::size_t cut = line.find(": ");
        const std::string name = cut == std::string::npos ? line : line.substr(0, cut);
        if (name == std::to_string(k)) return integer(cut == std::string::npos ? "" : line.substr(cut + 2));
    }
    return std::nullopt;
}

// The number's four bytes, highest first, become characters: 1096173892 is 41 56 49 44 in hex,
// which reads AVID.
std::string latin1_chars(std::uint32_t v) {
    common::Bytes b;
    common::put_be32(b, v);
    return common::latin1(b);
}

std::size_t char_count(const std::string& s) { return common::code_point_count(s); }

// Appends to the list, so types of one pair found in several files gather under that pair in
// reading order.
void read_cache_file(const std::string& path, List& list) {
    std::string text;
    try {
        text = normalised_lines(common::read_file(path));
    } catch (const std::exception&) {
        return;
    }
    static const std::regex separator(R"(\n\s*plugin: \d+\s*\n)");
    std::vector<std::string> blocks;
    auto it = std::sregex_iterator(text.begin(), text.end(), separator);
    // Stays npos until the first separator, so the text before it is dropped as a header. A file
    // without separators yields no blocks.
    std::size_t from = std::string::npos;
    for (; it != std::sregex_iterator(); ++it) {
        const std::size_t at = static_cast<std::size_t>(it->position(0));
        if (from != std::string::npos) blocks.push_back(text.substr(from, at - from));
        from = at + static_cast<std::size_t>(it->length(0));
    }
    if (from != std::string::npos) blocks.push_back(text.substr(from));
    for (const auto& block : blocks) {
        const auto lines = lines_of(block);
        const auto mfr = value_of(lines, "manufacturerID"), prod = value_of(lines, "productID"),
                   plug = value_of(lines, "plugInID");
        if (!plug) continue;
        TypeRec r;
        r.id = code_of(*plug);
        std::optional<std::int64_t> counts[4];
        const char* keys[4] = {"NumInputs", "NumOutputs", "StemFormats.Input", "StemFormats.Output"};
        bool ok = true;
        for (int i = 0; i < 4; ++i) {
            const auto v = value_of(lines, keys[i]);
            // All four counts must be present and be integers; one that is missing or malformed
            // drops the block, since find() matches on them.
            counts[i] = v ? integer(*v) : std::nullopt;
            ok = ok && counts[i];
        }
        if (!ok) continue;
        r.in = *counts[0], r.out = *counts[1], r.stem_in = *counts[2], r.stem_out = *counts[3];
        r.name = value_of(lines, "name");
        // Compared as text: "03" or a missing line does not count as native.
        r.native = value_of(lines, "PlugInType") == std::optional<std::string>("3");
        r.effect = value_of(lines, "EffectID");
        r.source = "live";
        // An absent or empty side chain keeps the record with sc unset; text that is not a number
        // drops the block.
        if (const auto sc = value_of(lines, "StemFormats.SideChainIn"); sc && !sc->empty()) {
            r.sc = integer(*sc);
            if (!r.sc) continue;
        }
        r.g41 = gestalt(block, 41);
        r.vendor = value_of(lines, "MfgName");
        // The id is measured in characters, not bytes, because a code byte from 80 up takes two
        // bytes in UTF-8.
        if (!mfr || mfr->empty() || !prod || prod->empty() || char_count(r.id) != 4) continue;
        list[{code_of(*mfr), code_of(*prod)}].push_back(std::move(r));
    }
}

bool matches_form(const std::string& name) {
    static const char* FORMS[] = {"_DAEPlugInRunner.plugincache.txt", "_Pro Tools.plugincache.txt",
                                  "_pluginrunner.plugincache.txt"};
    if (name.empty() || name[0] == '.') return false;
    return std::any_of(std::begin(FORMS), std::end(FORMS), [&](const char* f) {
        const std::string tail = f;
        return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    });
}

// Empty cells are kept, so "a\t\tb" gives three and a row's cell count shows its layout.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (true) {
        const std::size_t e = s.find(sep, i);
        out.push_back(s.substr(i, e == std::string::npos ? std::string::npos : e - i));
        if (e == std::string::npos) return out;
        i = e + 1;
    }
}

}  // namespace

std::string code_of(const std::string& value) {
    // Anchored at the end, so of "x (2) (1)" the 1 is taken.
    static const std::regex bracketed(R"(\((\d+)\)\s*$)");
    std::smatch m;
    if (std::regex_search(value, m, bracketed)) {
        const std::string digits = m[1].str();
        // Ten digits always fit stoull, so the length test has to come first. 4294967296 passes it
        // but does not fit 32 bits, and the text before the bracket is used instead.
        if (digits.size() <= 10 && std::stoull(digits) < 4294967296ULL)
            return latin1_chars(static_cast<std::uint32_t>(std::stoull(digits)));
    }
    const std::size_t cut = value.find(" (");
    return cut == std::string::npos ? value : value.substr(0, cut);
}

List read_live(const std::vector<std::string>& folders) {
    List list;
    for (const auto& dir : folders) {
        std::vector<std::string> files;
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            // Kept apart from ec, so one entry whose status cannot be read is skipped without
            // ending the walk through the folder.
            std::error_code fe;
            if (it->is_regular_file(fe) && matches_form(it->path().filename().string())) files.push_back(it->path().string());
        }
        // Directory order is unspecified; sorting makes the order of pairs and records repeatable.
        std::sort(files.begin(), files.end());
        files.erase(std::unique(files.begin(), files.end()), files.end());
        for (const auto& f : files) read_cache_file(f, list);
    }
    return list;
}

List read_table(const std::string& path) {
    List list;
    std::error_code ec;
    // Being switched off or absent is no fault. A table that exists but cannot be read, or is not
    // UTF-8, throws, and table_read() turns that into a kept message.
    if (common::env_one("SORVANT_AAXTABLE_OFF") || !fs::exists(path, ec)) return list;
    const std::string raw = common::read_file(path);
    if (!common::is_valid_utf8(raw)) throw common::Fault(path + " is not UTF-8 text");
    for (const std::string& line : lines_of(normalised_lines(raw))) {
        const auto f = split(line, '\t');
        // Ten cells are the basic row, twelve add side chain and g41, thirteen add the vendor;
        // other widths are skipped, eleven included.
        if ((f.size() != 10 && f.size() != 12 && f.size() != 13) || line.rfind("#", 0) == 0 || f[0] == "manufacturer")
            continue;
        std::optional<std::int64_t> n[4];
        bool ok = true;
        for (int i = 0; i < 4; ++i) ok = (n[i] = integer(f[3 + i])) && ok;
        TypeRec r;
        // An empty optional cell leaves the value unset, while one that is filled but not a number
        // drops the row.
        if (f.size() >= 12 && !f[10].empty()) ok = (r.sc = integer(f[10])) && ok;
        if (f.size() >= 12 && !f[11].empty()) ok = (r.g41 = integer(f[11])) && ok;
        if (!ok) continue;
        r.id = f[2];
        r.in = *n[0], r.out = *n[1], r.stem_in = *n[2], r.stem_out = *n[3];
        r.native = f[7] == "1";
        r.effect = f[8];
        r.name = f[9];
        r.source = "table";
        if (f.size() == 13 && !f[12].empty()) r.vendor = f[12];
        list[{f[0], f[1]}].push_back(std::move(r));
    }
    return list;
}

List merged(List table, const List& live) {
    // Assigning replaces the table's records rather than adding to them. A pair both hold keeps
    // its place in the table's order.
    for (const auto& [pair, recs] : live) table[pair] = recs;
    return table;
}

std::vector<std::string> dirs() {
    if (const std::string one = common::env_text("SORVANT_PTCACHE"); !one.empty()) return {one};
    const std::string pub = common::env_text("PUBLIC").empty() ? "C:\\Users\\Public" : common::env_text("PUBLIC");
    // Both folders are returned on either system; one that does not exist adds nothing in
    // read_live().
    return {(fs::path(pub) / "Pro Tools" / "AAXPlugInCache").string(), "/Users/Shared/Pro Tools/AAXPlugInCache"};
}

std::string table_path() {
    if (const std::string t = common::env_text("SORVANT_AAXTABLE"); !t.empty()) return t;
    return (fs::path(common::exe_folder()) / "sorvant_aaxtypes.tsv").string();
}

const PluginList::TableRead& PluginList::table_read() {
    if (!table_) {
        TableRead r;
        const std::string path = table_path();
        try {
            r.list = read_table(path);
        } catch (const std::exception& e) {
            r.fault = e.what();
        }
        // Stored after a failure too, with an empty list, so a bad table is not tried again.
        table_ = std::move(r);
    }
    return *table_;
}

const std::optional<std::string>& PluginList::table_fault() { return table_read().fault; }

List& PluginList::types(bool live_only) {
    // The live-only list and the merged one are separate, so a record added to one is not in the
    // other. References stay valid, since std::map does not move its elements.
    if (auto it = kept_.find(live_only); it != kept_.end()) return it->second;
    List live = read_live(dirs());
    if (live_only) return kept_[true] = std::move(live);
    return kept_[false] = merged(table_read().list, live);
}

// The pointer leads into the kept merged list; adding a record to the same pair can leave it
// dangling, so copy the record first.
const TypeRec* PluginList::find(const std::string& mfr, const std::string& product, int n_in, int n_out) {
    List& list = types();
    if (!list.contains({mfr, product})) return nullptr;
    const std::int64_t si = n_in == 1 ? 0 : 1, so = n_out == 1 ? 0 : 1;
    const TypeRec* found = nullptr;
    for (const auto& r : list.at({mfr, product})) {
        if (r.in != n_in || r.out != n_out || r.stem_in != si || r.stem_out != so || !r.native) continue;
        // A second match makes the choice ambiguous, and none is returned rather than the first.
        if (found) return nullptr;
        found = &r;
    }
    return found;
}

}  // namespace ptcache
