/*
 * Answers which audio programs are known, which file extensions belong to them and which can be
 * converted into which. Fixed tables hold the programs, the directed pairs and the palette.
 * Questions about sources and destinations are derived from the pair table, whose availability
 * flags are the only state that changes, through set_pair_available(). Paths are resolved by
 * lowering the extension and looking for it in each program's list, and a stored colour counts
 * only if the palette has it.
 */
#include "app/state/duzeza_daws.hpp"

#include <array>
#include <atomic>

namespace duzeza {

namespace {

// Order matters: daw_at() falls back to the first entry, lookups by extension stop at the first
// match, and sources() and destinations_for() return ids in this order.
const std::array<Daw, 5> DAWS = {{
    {"protools", "Pro Tools", ".zud .ptf .pts", "session", "sessions", "#8a44d8"},
    {"reaper", "REAPER", ".rpp .rpp-bak", "project", "projects", "#10b3c2"},
    {"studioone", "Studio One", ".song", "song", "songs", "#c2d82e"},
    {"cubase", "Cubase", ".cpr", "project", "projects", "#d81b77"},
    {"dawproject", "DAWproject", ".dawproject", "project", "projects", "#7c7c86"},
}};

// A pair is one direction only; the way back needs a row and a flag of its own. The atomic member
// cannot be copied, so loops over the pairs must take references.
struct Pair {
    const char* from;
    const char* to;
    std::atomic<bool> available;
};

// Written once during start-up on the event-loop thread; read from any thread.
std::array<Pair, 5> DAW_PAIRS = {{
    {"protools", "reaper", true},
    {"protools", "studioone", false},
    {"protools", "cubase", false},
    {"protools", "dawproject", false},
    {"reaper", "protools", false},
}};

// The declared size must match the number of entries, because palette_index() compares every slot
// and a shortfall would leave null pointers. Entries must be lower case, as that function lowers
// its input first.
const std::array<const char*, 42> PALETTE = {
    "#ef1d26", "#f15a45", "#ea4d24", "#f47b20", "#f68e4f", "#f9961f",
    "#ffb514", "#ffd21a", "#fbef21", "#c2d82e", "#92c83e", "#71bf45",
    "#7dc466", "#2fd35c", "#17c98a", "#6ec59b", "#478e7d", "#70cdd5",
    "#10b3c2", "#37c1f0", "#2f9bf0", "#4e85c5", "#2f6df2", "#3a55a4",
    "#3a40d6", "#5a45d6", "#6b52a3", "#8a44d8", "#9e4fa0", "#c93fc4",
    "#b651a1", "#f472b0", "#d81b77", "#ee1f79", "#ef3a6f", "#ef1c53",
    "#62626a", "#6f6f78", "#7c7c86", "#898994", "#9797a3", "#a5a5b2",
};

bool ext_in_list(const std::string& ext, const char* list) {
    if (ext.empty()) return false;
    std::string l = list;
    std::size_t start = 0;
    for (;;) {
        std::size_t sp = l.find(' ', start);
        // Compares one whole entry, not a prefix. For ".rpp-bak" in ".rpp .rpp-bak" the first
        // entry differs, start moves to 5 and the second matches. The last entry has no space
        // after it and runs to the end of the string.
        if (l.compare(start, sp == std::string::npos ? std::string::npos : sp - start, ext) == 0) return true;
        if (sp == std::string::npos) return false;
        start = sp + 1;
    }
}

}  // namespace

const char* neutral_color() { return "#7c7c86"; }

int daw_count() { return static_cast<int>(DAWS.size()); }

const Daw& daw_at(int index) {
    // Negative indexes get the first entry too, so the returned reference is always valid.
    if (index < 0 || index >= daw_count()) return DAWS[0];
    return DAWS[static_cast<std::size_t>(index)];
}

// The pointer refers to the static table: it stays valid while the program runs and must not be
// deleted. An unknown id gives null, which callers have to check.
const Daw* daw_by_id(const std::string& id) {
    for (const Daw& d : DAWS)
        if (id == d.id) return &d;
    return nullptr;
}

bool set_pair_available(const std::string& from, const std::string& to, bool on) {
    for (Pair& p : DAW_PAIRS)
        if (from == p.from && to == p.to) {
            p.available = on;
            return true;
        }
    return false;
}

// The all argument lifts the availability flag, not the need for a table row. With the initial
// flags, reaper to protools is true only with all, while reaper to cubase is false either way.
bool can_convert(const std::string& from, const std::string& to, bool all) {
    for (const Pair& p : DAW_PAIRS)
        if (from == p.from && to == p.to) return all || p.available;
    return false;
}

// One usable pair starting from the program is enough. With the initial flags that makes protools
// the only source; all adds reaper.
bool daw_reads(const std::string& id, bool all) {
    for (const Pair& p : DAW_PAIRS)
        if (id == p.from && (all || p.available)) return true;
    return false;
}

bool daw_writes(const std::string& id, bool all) {
    for (const Pair& p : DAW_PAIRS)
        if (id == p.to && (all || p.available)) return true;
    return false;
}

// Walking the programs rather than the pairs lists each id once, although protools starts four
// pairs.
std::vector<std::string> sources(bool all) {
    std::vector<std::string> out;
    for (const Daw& d : DAWS)
        if (daw_reads(d.id, all)) out.push_back(d.id);
    return out;
}

std::vector<std::string> destinations_for(const std::string& from, bool all) {
    std::vector<std::string> out;
    for (const Daw& d : DAWS)
        if (can_convert(from, d.id, all)) out.push_back(d.id);
    return out;
}

std::string ext_lower(const std::string& path) {
    std::size_t sep = path.find_last_of("/\\");
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) return "";
    // A dot before the last separator belongs to a folder name, so "v1.2/mix" has no extension.
    if (sep != std::string::npos && dot < sep) return "";
    if (dot + 1 == path.size()) return "";
    // A name that begins with its only dot is all extension: ".rpp" gives ".rpp", whereas
    // path_stem() treats the same text as a stem.
    std::string ext = path.substr(dot);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

const Daw* daw_for_path(const std::string& path, bool all) {
    std::string ext = ext_lower(path);
    // With the initial flags "a.rpp" gives null here but the reaper entry from daw_of_file(),
    // because no available pair starts from reaper.
    for (const Daw& d : DAWS)
        if (ext_in_list(ext, d.exts) && daw_reads(d.id, all)) return &d;
    return nullptr;
}

const Daw* daw_of_file(const std::string& path) {
    std::string ext = ext_lower(path);
    for (const Daw& d : DAWS)
        if (ext_in_list(ext, d.exts)) return &d;
    return nullptr;
}

std::string daw_out_ext(const std::string& id) {
    const Daw* d = daw_by_id(id);
    if (!d) return "";
    std::string exts = d->exts;
    // In a list of one extension find() gives npos, and substr then returns the whole text.
    return exts.substr(0, exts.find(' '));
}

bool daw_has_projects_folder(const std::string& id) { return id == "reaper"; }
bool dest_converter_makes_copy(const std::string& id) { return id == "protools"; }
bool dest_makes_own_folder(const std::string& id) { return id == "protools"; }

int palette_size() { return static_cast<int>(PALETTE.size()); }

std::string palette_at(int index) {
    if (index < 0 || index >= palette_size()) return PALETTE[0];
    return PALETTE[static_cast<std::size_t>(index)];
}

int palette_index(const std::string& text) {
    // Hex digits are not checked separately; a seven-character text with other characters simply
    // matches no entry and gives -1.
    if (text.size() != 7 || text[0] != '#') return -1;
    std::string t = text;
    for (std::size_t i = 1; i < t.size(); ++i)
        if (t[i] >= 'A' && t[i] <= 'F') t[i] = static_cast<char>(t[i] - 'A' + 'a');
    for (int i = 0; i < palette_size(); ++i)
        if (t == PALETTE[static_cast<std::size_t>(i)]) return i;
    return -1;
}

std::string daw_color_key(const std::string& id) { return "daw.color." + id; }

std::string daw_color(const Daw& daw, const std::string& stored) {
    // Returning the palette's own entry instead of the stored text settles the case: "#8A44D8"
    // comes back as "#8a44d8".
    int i = palette_index(stored);
    return i >= 0 ? palette_at(i) : std::string(daw.color);
}

// This grey is not a palette entry, so palette_index() gives -1 for it.
const char* unknown_daw_color() { return "#9494a0"; }

}  // namespace duzeza
