/*
 * Looks up what is known of a plug-in by comparing the start of its key with the prefixes of rows
 * held in a PluginTables, which the caller owns and passes in. insert_key makes the key that
 * find_plugin_row searches for, and load_learned_plugins adds rows parsed from a text file.
 * Parameter names take a separate path: read_param_table gathers them per file, and
 * merge_param_names then keeps what the files agree on. Merging has to follow the last read, since
 * a later read writes disputed names back.
 */
#include "harlune/plugins/pluginrows.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "common/paramlist.hpp"
#include "harlune/plugins/fronttext.hpp"

namespace zud {

namespace {

std::string trimmed(std::string_view s) {
    const std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string_view::npos) return {};
    const std::size_t b = s.find_last_not_of(" \t");
    return std::string(s.substr(a, b - a + 1));
}

// A decimal integer with an optional sign; 0 for text that does not begin with one.
std::uint32_t number_of(const std::string& s) { return static_cast<std::uint32_t>(std::strtol(s.c_str(), nullptr, 10)); }

// An empty prefix matches every key, and the comparison is case-sensitive.
bool matches(const PluginRow& row, const std::string& key) {
    return key.size() >= row.prefix.size() && key.compare(0, row.prefix.size(), row.prefix) == 0;
}

// The learned row of one line of the learned file; false for a line that gives none.
bool learned_row(std::string_view line, PluginRow& r) {
    if (line.empty() || line.front() == '#') return false;
    std::vector<std::string> f;
    for (std::size_t at = 0;;) {
        const std::size_t bar = line.find('|', at);
        f.push_back(trimmed(line.substr(at, bar == std::string_view::npos ? std::string_view::npos : bar - at)));
        if (bar == std::string_view::npos) break;
        at = bar + 1;
    }
    // The code keeps its trailing spaces: an 8-character code may end in one ("Abc1Def ").
    std::string code(line.substr(0, line.find('|')));
    // For a blank code the search returns npos; min turns that into the full length, so the code
    // becomes empty and the length test below rejects the line.
    code.erase(0, std::min(code.size(), code.find_first_not_of(" \t")));
    if (f.size() < 4 || code.size() < 8 || f[3].empty()) return false;
    r = PluginRow{};
    r.prefix = code.substr(0, 8);
    r.product = f[1].empty() ? r.prefix : f[1];
    r.target = f[1];
    r.file = f[2];
    r.ident = f[3];
    r.inputs = f.size() > 4 && !f[4].empty() ? number_of(f[4]) : 2;
    r.outputs = f.size() > 5 && !f[5].empty() ? number_of(f[5]) : 2;
    r.header_word = f.size() > 6 && !f[6].empty() ? number_of(f[6]) : 0;
    if (f.size() > 7 && !f[7].empty())
        r.preset = f[7];
    else if (r.prefix.starts_with("FabF"))
        r.preset = "Default Setting";
    return true;
}

}  // namespace

const std::vector<PluginRow>& builtin_plugin_rows() {
    // Avid's own plug-ins, by name only: their REAPER counterparts are the project writer's
    // stand-ins, or placeholders.
    static const std::vector<PluginRow> rows = [] {
        std::vector<PluginRow> r;
        for (const auto& [sig, name] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"DigiTrim", "Trim"},
                 {"Digiclik", "Click II"},
                 {"Digi47e3", "EQ3 7-Band"},
                 {"Digi1be3", "EQ3 1-Band"},
                 {"Digidn3c", "Dyn3 Compressor/Limiter"},
                 {"Digidn3e", "Dyn3 Expander/Gate"},
                 {"AVIDChSt", "Channel Strip"}}) {
            PluginRow row;
            row.prefix = sig;
            row.product = name;
            r.push_back(std::move(row));
        }
        return r;
    }();
    return rows;
}

// Within a table the first match wins, so a "Digi" row placed before a "DigiTrim" row hides it.
// The pointer refers into t's vectors and must not be kept across a change to them.
const PluginRow* find_plugin_row(const PluginTables& t, const std::string& key) {
    for (const PluginRow& r : t.resolved)
        if (matches(r, key)) return &r;
    for (const PluginRow& r : t.builtin)
        if (!r.ident.empty() && matches(r, key)) return &r;
    for (const PluginRow& r : t.learned)
        if (matches(r, key)) return &r;
    for (const PluginRow& r : t.builtin)
        if (matches(r, key)) return &r;
    return nullptr;
}

std::string insert_key(const InsertRecord& insert) {
    // A row whose prefix is the bare signature still matches the longer key, because only the
    // start is compared.
    if (insert.kind == 9 && insert.plugin_subcomp.size() == 4) return insert.sig + insert.plugin_subcomp;
    return insert.sig;
}

// Rows are appended, so loading the same file twice doubles them. A result of 0 covers both a file
// that does not open and one without valid rows.
int load_learned_plugins(PluginTables& t, const std::string& program_path) {
    std::FILE* f = std::fopen(learned_plugins_path(program_path).c_str(), "rb");
    if (!f) return 0;
    int added = 0;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, f)) {
        std::string_view line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        PluginRow r;
        if (learned_row(line, r)) {
            t.learned.push_back(std::move(r));
            ++added;
        }
    }
    std::fclose(f);
    return added;
}

int read_param_table(PluginTables& t, const std::string& path) {
    const std::optional<std::string> text = paramlist::read(path);
    if (!text) return -1;
    int rows = 0;
    for (const paramlist::Row& r : paramlist::rows(*text)) {
        if (r.plugin == "plugin") continue;
        // At most six characters keep the value well inside int; "000042" is stored as 42.
        if (r.index.size() > 6 || !paramlist::is_index(r.index)) continue;
        const int k = std::atoi(r.index.c_str());
        t.param_names[r.plugin][k] = r.name;
        t.param_names_by_file[r.plugin][r.file][k] = r.name;
        ++rows;
    }
    return rows;
}

void merge_param_names(PluginTables& t) {
    for (const auto& [plugin, files] : t.param_names_by_file) {
        if (files.size() < 2) continue;
        // Starts from the first file's names and drops what another file lacks or words
        // differently: with 5 "Gain" in both files and 6 "Ratio" against "Ratio (x:1)", just 5
        // remains.
        std::map<int, std::string> shared = files.begin()->second;
        for (auto it = std::next(files.begin()); it != files.end(); ++it)
            std::erase_if(shared, [&](const auto& e) {
                auto f = it->second.find(e.first);
                return f == it->second.end() || f->second != e.second;
            });
        // When nothing is shared the plug-in keeps an empty map. The per-file names stay
        // untouched, so merging can be repeated after further reads.
        t.param_names[plugin] = std::move(shared);
    }
}

}  // namespace zud
