/*
 * Reads REAPER's VST and CLAP cache files into CacheEntry rows and turns a row into the identity
 * and name text that REAPER uses. load_plugin_cache tries a list of paths until one yields a VST
 * entry, then looks for CLAP caches in that same folder. Both readers go through for_each_line and
 * fill short_name, which describe_cache_entry later needs: for a VST entry without a class id it
 * builds one from the numeric id and that short name.
 */
#include "harlune/plugins/reaper_cache.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "common/env.hpp"

namespace zud {

namespace {

// The cast matters because isxdigit is undefined for negative values, which a plain char can hold.
bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Six characters are the least, so a bare ".vst3" with no name before it does not count.
bool ends_with_vst3(std::string_view file) {
    if (file.size() < 6) return false;
    std::string tail(file.substr(file.size() - 5));
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".vst3";
}

// The lines of a file in pieces of at most 4095 bytes, trailing line ends removed, empty
// lines skipped; false when the file does not open.
template <class F>
bool for_each_line(const std::string& path, F&& f) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, file)) {
        std::string_view line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        // The view points into buf, which the next read overwrites, so the callback has to copy
        // what it keeps.
        if (!line.empty()) f(line);
    }
    std::fclose(file);
    return true;
}

int read_vst_file(const std::string& path, std::vector<CacheEntry>& out) {
    int n = 0;
    for_each_line(path, [&](std::string_view line) {
        CacheEntry e;
        if (read_vst_cache_line(line, e)) {
            out.push_back(std::move(e));
            ++n;
        }
    });
    return n;
}

int read_clap_file(const std::string& path, std::vector<CacheEntry>& out) {
    int n = 0;
    // The latest "[...]" header names the file of the entries below it; a header without a closing
    // bracket clears it.
    std::string section;
    for_each_line(path, [&](std::string_view line) {
        if (line.front() == ';') return;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            section = close == std::string_view::npos ? std::string() : std::string(line.substr(1, close - 1));
            return;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0) return;
        const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "_") return;
        const std::size_t bar = value.find('|');
        if (bar == std::string_view::npos) return;
        CacheEntry e;
        // The lowest bit of the number before the bar marks an instrument: 3 sets the flag, 2 does
        // not.
        e.instrument = (std::strtoul(std::string(value.substr(0, bar)).c_str(), nullptr, 10) & 1u) != 0;
        e.display = std::string(value.substr(bar + 1));
        if (e.display.empty()) return;
        e.clap_id = std::string(key);
        e.file = section;
        e.is_clap = true;
        e.short_name = short_name(e.display);
        out.push_back(std::move(e));
        ++n;
    });
    return n;
}

}  // namespace

// Cuts at the last " (", so "Wide (Stereo) (Maker)" gives "Wide (Stereo)"; a name without one is
// returned whole.
std::string short_name(std::string_view display) {
    const std::size_t cut = display.rfind(" (");
    return std::string(cut == std::string_view::npos ? display : display.substr(0, cut));
}

// Splits a line of the form key=field,id,display at the first two commas, so the display name may
// hold commas itself. On false, e may be partly filled and must not be used.
bool read_vst_cache_line(std::string_view line, CacheEntry& e) {
    if (line.empty() || line.front() == '[' || line.front() == ';') return false;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    const std::size_t c1 = value.find(',');
    if (c1 == std::string_view::npos) return false;
    const std::size_t c2 = value.find(',', c1 + 1);
    if (c2 == std::string_view::npos) return false;
    const std::string_view id = value.substr(c1 + 1, c2 - c1 - 1);
    e = CacheEntry{};
    std::uint64_t v = 0;
    // Stops at the first character that is no digit, so an id of "1234{...}" gives 1234.
    for (std::size_t k = 0; k < id.size() && id[k] >= '0' && id[k] <= '9'; ++k) v = v * 10 + static_cast<unsigned>(id[k] - '0');
    e.vst2_id = static_cast<std::uint32_t>(v);
    e.display = std::string(value.substr(c2 + 1));
    // The mark is 7 characters long, and asking for 8 leaves at least one for the name:
    // "Synth!!!VSTi" becomes "Synth".
    if (e.display.size() >= 8 && e.display.ends_with("!!!VSTi")) {
        e.instrument = true;
        e.display.resize(e.display.size() - 7);
    }
    const std::size_t lt = key.find('<');
    // "a.vst3<ABC>" gives class id "ABC" and file "a.vst3". An empty "<>" leaves the class id
    // empty, so the id field is tried below.
    if (lt != std::string_view::npos && key.back() == '>' && key.size() > lt + 1) {
        e.class_id = std::string(key.substr(lt + 1, key.size() - lt - 2));
        e.file = std::string(key.substr(0, lt));
    } else if (lt != std::string_view::npos && all_digits(key.substr(lt + 1))) {
        // A numeric suffix is dropped, so "shell.dll<1234" gives the file "shell.dll"; the number
        // itself is taken from the id field.
        e.file = std::string(key.substr(0, lt));
    } else {
        e.file = std::string(key);
    }
    if (e.class_id.empty()) {
        if (const std::size_t brace = id.find('{'); brace != std::string_view::npos) {
            std::string_view g = id.substr(brace + 1);
            while (!g.empty() && g.back() == '}') g.remove_suffix(1);
            // Exactly 32 hex digits, the text of a 16-byte id, are accepted; anything else leaves
            // the class id empty.
            bool hex = g.size() == 32;
            for (char c : g) hex = hex && is_hex(c);
            if (hex) e.class_id = std::string(g);
        }
    }
    if (e.vst2_id == 0 || e.display.empty()) return false;
    e.is_vst3 = ends_with_vst3(e.file);
    e.short_name = short_name(e.display);
    return true;
}

// The caller's own path comes first. After it the file name outranks the folder: the first name is
// tried in all folders before the second name in any. On 0, path_read is left as it was and out is
// empty.
int load_plugin_cache(const std::string& vstini, const std::string& session_dir, const std::string& program_dir,
                      std::string& path_read, std::vector<CacheEntry>& out) {
    out.clear();
    std::vector<std::string> candidates;
    if (!vstini.empty()) candidates.push_back(vstini);
    static const char* const NAMES[] = {"reaper-vstplugins_arm64.ini", "reaper-vstplugins_aarch64.ini", "reaper-vstplugins64.ini",
                                        "reaper-vstplugins.ini"};
    for (const char* name : NAMES) {
        if (!session_dir.empty()) candidates.push_back(session_dir + "/" + name);
        if (!program_dir.empty()) candidates.push_back(program_dir + "/" + name);
        candidates.push_back(std::string("./") + name);
        for (const char* var : {"APPDATA", "HOME"})
            if (const std::optional<std::string> base = common::env_value(var)) {
                const std::string& b = *base;
                candidates.push_back(b + "/REAPER/" + name);
                candidates.push_back(b + "/Library/Application Support/REAPER/" + name);
                candidates.push_back(b + "/.config/REAPER/" + name);
            }
    }
    int vst = 0;
    std::string used;
    for (const std::string& path : candidates) {
        // A file that yields no entry adds nothing to out, so the next candidate starts clean.
        vst = read_vst_file(path, out);
        if (vst > 0) {
            used = path;
            break;
        }
    }
    if (vst == 0) return 0;
    path_read = used;
    const std::size_t cut = used.find_last_of("/\\");
    // Keeps the trailing separator so a name can be appended directly; a bare file name gives an
    // empty folder, meaning the current one.
    const std::string folder = cut == std::string::npos ? std::string() : used.substr(0, cut + 1);
    static const char* const CLAP_NAMES[] = {"reaper-clap-win64.ini",         "reaper-clap-win32.ini",
                                             "reaper-clap-macos-arm64.ini",   "reaper-clap-macos-x86_64.ini",
                                             "reaper-clap-linux-x86_64.ini",  "reaper-clap-linux-aarch64.ini"};
    int clap = 0;
    for (const char* name : CLAP_NAMES) {
        clap = read_clap_file(folder + name, out);
        if (clap > 0) break;
    }
    return vst + clap;
}

std::string hex_upper(common::BytesView bytes) {
    static const char* const D = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        // Without the cast, a byte above 127 could be negative and index outside the digits.
        const auto b = static_cast<unsigned char>(ch);
        out += D[b >> 4];
        out += D[b & 15];
    }
    return out;
}

// Packs 16 bytes: "VST", four id characters, then nine of the lowercased name, padded with zeros.
// "ABCD" and "Wide" give "56535441424344" + "77696465" + "0000000000", 32 digits in all.
std::string vst3_compat_id(std::string_view id, std::string_view name) {
    std::string b = "VST";
    b += std::string(id.substr(0, 4));
    b.resize(7, '\0');
    for (std::size_t k = 0; k < 9; ++k)
        b += k < name.size() ? static_cast<char>(std::tolower(static_cast<unsigned char>(name[k]))) : '\0';
    return hex_upper(b);
}

// The highest byte comes first: 0x41424344 gives "ABCD".
std::string four_cc(std::uint32_t code) {
    std::string s(4, '\0');
    for (int k = 0; k < 4; ++k) s[static_cast<std::size_t>(k)] = static_cast<char>(code >> (24 - 8 * k));
    return s;
}

void describe_cache_entry(const CacheEntry& e, std::string& ident, std::string& name) {
    const std::string i = e.instrument ? "i" : "";
    if (e.is_clap) {
        ident = e.clap_id;
        name = "CLAP" + i + ": " + e.display;
        return;
    }
    const std::string number = std::to_string(e.vst2_id);
    if (!e.class_id.empty()) {
        ident = number + "{" + e.class_id + "}";
        name = "VST3" + i + ": " + e.display;
        return;
    }
    // The short name goes in, so a maker's name in closing brackets does not change the id. Braces
    // around the result mark a VST3 identity, angle brackets a VST2 one.
    const std::string compat = vst3_compat_id(four_cc(e.vst2_id), e.short_name);
    if (e.is_vst3) {
        ident = number + "{" + compat + "}";
        name = "VST3" + i + ": " + e.display;
    } else {
        ident = number + "<" + compat + ">";
        name = "VST" + i + ": " + e.display;
    }
}

}  // namespace zud
