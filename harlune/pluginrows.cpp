/*
 * Finds the plug-in row that stands for an insert of a session and holds the tables it is drawn
 * from. Rows come from a fixed list, a learned text file and REAPER's plug-in cache, and parameter
 * names from a tab-separated table. All of it but the fixed list lives in one PluginTables shared
 * by the process, so order counts: load_plugin_cache must run before resolve_plugins, which turns
 * cache entries into rows, and both before find_plugin_row. merge_param_names likewise works on
 * what read_param_table has already put in.
 */
#include "harlune/pluginrows.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string_view>

namespace zud {

namespace {

// Empty pieces are kept, so "a,,b" split by "," gives three and an empty text gives one. The
// pieces are views into s, which must outlive them, and sep must not be empty, since the scan
// advances by its length.
std::vector<std::string_view> split(std::string_view s, std::string_view sep) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (true) {
        std::size_t k = s.find(sep, at);
        out.push_back(s.substr(at, k == std::string_view::npos ? std::string_view::npos : k - at));
        if (k == std::string_view::npos) break;
        at = k + sep.size();
    }
    return out;
}

std::string trimmed(std::string_view s) {
    std::size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string_view::npos) return {};
    std::size_t b = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(a, b - a + 1));
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && lower(s.substr(s.size() - tail.size())) == tail;
}

// More than nine digits give the fallback, so a value that is taken fits 32 bits; empty text, a
// sign or any other character gives the fallback too.
std::uint32_t number_or(std::string_view s, std::uint32_t fallback) {
    std::string t = trimmed(s);
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos || t.size() > 9) return fallback;
    return static_cast<std::uint32_t>(std::strtoul(t.c_str(), nullptr, 10));
}

bool matches(const PluginRow& row, const std::string& key) {
    return key.size() >= row.prefix.size() && key.compare(0, row.prefix.size(), row.prefix) == 0;
}

std::string folder_of(const std::string& path) {
    std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

// A cache line: FILE=STAMP,ID[{GUID}],NAME, or FILE=STAMP alone for a file that holds no
// plug-in (not listed).
bool cache_line(std::string_view line, CacheEntry& e) {
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0 || line.front() == '[') return false;
    std::vector<std::string_view> f = split(line.substr(eq + 1), ",");
    if (f.size() < 3) return false;
    e.file = trimmed(line.substr(0, eq));
    e.ident = trimmed(f[1]);
    std::string name(f[2]);
    // The name may hold commas itself: "A, B" was split in two and is joined again here.
    for (std::size_t k = 3; k < f.size(); ++k) name += "," + std::string(f[k]);
    e.name = trimmed(name);
    if (!e.name.empty() && e.name.front() == '!') e.name = trimmed(std::string_view(e.name).substr(1));
    return !e.name.empty() && e.name != "<SHELL>";
}

int read_cache_file(const std::string& path, std::vector<CacheEntry>& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    int n = 0;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, f)) {
        std::string_view line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        CacheEntry e;
        if (cache_line(line, e)) {
            out.push_back(std::move(e));
            ++n;
        }
    }
    std::fclose(f);
    return n;
}

// The shown name without its maker in parentheses.
std::string bare_name(const std::string& name) {
    std::string s = name;
    // A prefix is cut when its colon stands within the first six characters: "VST3: Verb (Maker)"
    // has it at 4 and ends as "Verb", while "Phaser: Deep" has it at 6 and stays whole.
    if (std::size_t colon = s.find(": "); colon != std::string::npos && colon < 6) s = s.substr(colon + 2);
    if (std::size_t par = s.rfind(" ("); par != std::string::npos && s.back() == ')') s = s.substr(0, par);
    return trimmed(s);
}

std::string format_of(const std::string& file) {
    if (ends_with(file, ".vst3")) return "VST3";
    if (ends_with(file, ".clap")) return "CLAP";
    return "VST";
}

}  // namespace

PluginTables& plugin_tables() {
    static PluginTables t;
    return t;
}

// Assigns into the same object, so references from plugin_tables() stay good, but row pointers
// that find_plugin_row took from resolved or learned do not.
void reset_plugin_tables() { plugin_tables() = PluginTables{}; }

const std::vector<PluginRow>& builtin_plugin_rows() {
    // Avid's own plug-ins that only ever have a name here: Trim, Click II and the stock
    // processors. Their REAPER counterparts are written by the project writer.
    static const std::vector<PluginRow> rows = {
        {"DigiTrim", "Trim", "", "", "", 2, 2, 0, ""},
        {"Digiclik", "Click II", "", "", "", 0, 2, 0, ""},
        {"DigiEQ3", "EQ III", "", "", "", 2, 2, 0, ""},
        {"DigiDyn3", "Dyn3", "", "", "", 2, 2, 0, ""},
    };
    return rows;
}

// Within a list the first match wins, not the longest prefix, so the order of rows matters. A
// pointer into resolved or learned holds until that list grows or is reset.
const PluginRow* find_plugin_row(const std::string& key) {
    const PluginTables& t = plugin_tables();
    for (const PluginRow& r : t.resolved)
        if (matches(r, key)) return &r;
    // Built-in rows without an ident wait for the last pass, so a learned row for the same key
    // goes before them.
    for (const PluginRow& r : builtin_plugin_rows())
        if (!r.ident.empty() && matches(r, key)) return &r;
    for (const PluginRow& r : t.learned)
        if (matches(r, key)) return &r;
    for (const PluginRow& r : builtin_plugin_rows())
        if (matches(r, key)) return &r;
    return nullptr;
}

std::string insert_key(const InsertRecord& insert) {
    if (insert.kind == 9 && insert.plugin_subcomp.size() == 4) return insert.sig + insert.plugin_subcomp;
    return insert.sig;
}

int load_learned_plugins(const std::string& program_path) {
    const std::string path = folder_of(program_path) + "/harlune-plugins.txt";
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    int added = 0;
    std::string line;
    int c;
    auto take = [&] {
        std::vector<std::string_view> col = split(line, " | ");
        // Seven columns are required and an eighth is the preset. The separator includes its
        // spaces, so a bare bar inside a column does not split it.
        if (col.size() >= 7 && !trimmed(col[0]).empty()) {
            PluginRow r;
            r.prefix = trimmed(col[0]);
            r.product = trimmed(col[1]);
            r.file = trimmed(col[2]);
            r.ident = trimmed(col[3]);
            r.target = format_of(r.file) + ": " + r.product;
            r.inputs = number_or(col[4], 2);
            r.outputs = number_or(col[5], 2);
            r.header_word = number_or(col[6], 0);
            if (col.size() >= 8) r.preset = trimmed(col[7]);
            plugin_tables().learned.push_back(std::move(r));
            ++added;
        }
        line.clear();
    };
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '\n')
            take();
        else if (c != '\r')
            line += static_cast<char>(c);
    }
    if (!line.empty()) take();
    std::fclose(f);
    return added;
}

// Gives -1 when the file cannot be opened, which keeps that apart from 0, a file with no usable
// row.
int read_param_table(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    PluginTables& t = plugin_tables();
    int rows = 0;
    char buf[1024];
    while (std::fgets(buf, sizeof buf, f)) {
        std::string_view line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        std::vector<std::string_view> col = split(line, "\t");
        if (col.size() < 4 || col[0] == "plugin") continue;
        const std::string_view index = col[2];
        if (index.empty() || index.size() > 6 || index.find_first_not_of("0123456789") != std::string_view::npos) continue;
        const int k = std::atoi(std::string(index).c_str());
        const std::string plugin(col[0]), file(col[1]), name(col[3]);
        t.param_names[plugin][k] = name;
        // Kept per file as well, because in param_names a later file overwrites the name at the
        // same index, and merge_param_names has to compare the two.
        t.param_names_by_file[plugin][file][k] = name;
        ++rows;
    }
    std::fclose(f);
    return rows;
}

void merge_param_names() {
    PluginTables& t = plugin_tables();
    t.merged_param_names.clear();
    for (const auto& [plugin, files] : t.param_names_by_file) {
        if (files.size() < 2) continue;
        std::map<int, std::string> shared = files.begin()->second;
        // An index survives when every file has it under the same name: {0: Gain, 1: Mix} and {0:
        // Gain, 1: Wet} leave {0: Gain}. If none agree, an empty map is stored, unlike a plug-in
        // of one file, which gets no entry.
        for (auto it = std::next(files.begin()); it != files.end(); ++it)
            std::erase_if(shared, [&](const auto& e) {
                auto f = it->second.find(e.first);
                return f == it->second.end() || f->second != e.second;
            });
        t.merged_param_names[plugin] = std::move(shared);
    }
}

// A given vstini is the sole candidate. Otherwise the folders are tried in order, each with all
// NAMES, and the first file that lists a plug-in is used alone, without merging.
int load_plugin_cache(const std::string& vstini, const std::string& session_dir, const std::string& program_dir,
                      std::string& path_read) {
    PluginTables& t = plugin_tables();
    t.cache.clear();
    path_read.clear();
    std::vector<std::string> candidates;
    if (!vstini.empty()) {
        candidates.push_back(vstini);
    } else {
        static const char* const NAMES[] = {"reaper-vstplugins64.ini", "reaper-vstplugins_arm64.ini", "reaper-vstplugins.ini",
                                            "reaper-clap-macos-aarch64.ini", "reaper-clap-linux-x86_64.ini"};
        std::vector<std::string> folders = {session_dir, program_dir};
        if (const char* home = std::getenv("HOME")) {
            folders.push_back(std::string(home) + "/Library/Application Support/REAPER");
            folders.push_back(std::string(home) + "/.config/REAPER");
        }
        for (const std::string& folder : folders)
            for (const char* name : NAMES) candidates.push_back(folder + "/" + name);
    }
    for (const std::string& path : candidates) {
        const int n = read_cache_file(path, t.cache);
        // A file with no entry has added nothing to the cache, so the next can be tried without
        // clearing.
        if (n > 0) {
            path_read = path;
            return n;
        }
    }
    return 0;
}

void describe_cache_entry(const CacheEntry& entry, std::string& identity, std::string& format) {
    identity = entry.ident + " " + entry.name;
    format = format_of(entry.file);
}

void resolve_plugins(const std::vector<InsertRecord>& inserts, bool prefer_vst3) {
    PluginTables& t = plugin_tables();
    std::set<std::string> done;
    for (const InsertRecord& insert : inserts) {
        const std::string key = insert_key(insert);
        const std::string name = lower(insert.plugin_name.empty() ? insert.name : insert.plugin_name);
        // The name is tested first, so an unnamed insert does not use up its key and a later one
        // with that key can still be resolved.
        if (name.empty() || !done.insert(key).second) continue;
        const CacheEntry* best = nullptr;
        for (const CacheEntry& e : t.cache) {
            if (lower(bare_name(e.name)) != name) continue;
            const std::string f = format_of(e.file);
            if (f == "CLAP") continue;
            // The preferred format replaces the other whichever comes first, and the other is kept
            // when it is the sole match. With prefer_vst3, VST then VST3 ends at VST3, and VST3
            // then VST stays there; between two of one format the first is kept.
            if (!best || (prefer_vst3 ? f == "VST3" && format_of(best->file) != "VST3" : f == "VST" && format_of(best->file) == "VST3"))
                best = &e;
        }
        if (!best) continue;
        PluginRow r;
        r.prefix = key;
        r.product = bare_name(best->name);
        r.target = format_of(best->file) + ": " + best->name;
        r.file = best->file;
        r.ident = best->ident;
        t.resolved.push_back(std::move(r));
    }
}

}  // namespace zud
