/*
 * Looks for an installed build for the plug-in keys of a session and writes the choices as rows
 * into PluginTables, which the passes share and change. resolve_plugins matches keys against
 * t.cache, by ids first and names last; prefer_clap may swap a settled row for a CLAP build,
 * resolve_by_codes derives an identity from the codes for JUCE states, and name_placeholder_slots
 * labels keys that have none. These three ask find_plugin_row what a key already has, so they
 * belong after the matching.
 */
#include "harlune/plugins/plugin_identity.hpp"

#include <cctype>
#include <set>

#include "common/placeholder.hpp"
#include "harlune/session/console.hpp"
#include "harlune/plugins/fronttext.hpp"
#include "harlune/plugins/plugin_state.hpp"

namespace zud {

namespace {

constexpr const char* KONTAKT7_ID = "5653544E694B376B6F6E74616B742037";
// 16 hex digits, or 8 bytes; resolve_by_codes adds the 8 code bytes to reach the 16 of a class id.
constexpr const char* JUCE_PREFIX = "ABCDEF019182FAEB";

struct Measured {
    const char* code;
    const char* class_id;
};
constexpr Measured ANTARES_IDS[] = {
    {"AntrWarm", "565354416E545541564F58205741524D"}, {"AntrVMrp", "565354564D723241564F58205448524F"},
    {"AntrVMax", "565354416E4D7841564F582050554E43"}, {"AntrVDbl", "565354416E744441564F582044554F00"},
    {"AntrVChr", "565354416E744341564F582043484F49"}, {"AntrMutr", "565354564D723441564F58204D555441"},
    {"AntrMicX", "5653544D6963584D6963204D6F642045"}, {"AntrHE41", "565354484534314861726D6F6E792045"},
    {"AntrAspr", "565354416E744841564F582041535049"}, {"AntrArti", "565354564D713541564F582041525449"},
    {"AntrAPan", "5653544150616E4175746F2D54756E65"}, {"AntrATac", "565354415461636175746F2D74756E65"},
};

// The first character lands in the highest byte: Ni$D gives 0x4E692444. The cast keeps characters
// above 127 from spreading their sign bit over the earlier bytes.
std::uint32_t code_number(std::string_view code) {
    std::uint32_t v = 0;
    for (char c : code.substr(0, 4)) v = (v << 8) | static_cast<unsigned char>(c);
    return v;
}

std::string maker_of(const std::string& key) { return key.substr(0, 4); }
std::string product_of(const std::string& key) { return key.size() > 4 ? key.substr(4, 4) : std::string(); }

// The decoded class id of an entry that has one (32 characters decoding to 16 bytes).
std::string decoded(const CacheEntry& e) { return e.class_id.size() == 32 ? decode_class_id(e.class_id) : std::string(); }

// The four bytes after VST must be the code, and the nine bytes behind them may be anything. An
// entry without a class id decodes to an empty string and fails the length test.
bool vst_form(const std::string& d, const std::string& code) { return d.size() == 16 && d.compare(0, 3, "VST") == 0 && d.substr(3, 4) == code; }

// A set gives each key one turn, in sorted order, so the order of rows and console lines does not
// hang on the order of the inserts.
std::set<std::string> distinct_keys(const std::vector<InsertRecord>& inserts) {
    std::set<std::string> keys;
    for (const InsertRecord& i : inserts) keys.insert(insert_key(i));
    return keys;
}

int count_of_key(const std::vector<InsertRecord>& inserts, const std::string& key) {
    int n = 0;
    for (const InsertRecord& i : inserts) n += insert_key(i) == key ? 1 : 0;
    return n;
}

void decision_line(const Console& console, const std::string& key, const std::string& name, const std::string& reason) {
    console_printf(console, "    %s -> %-46s [%s]\n", key.c_str(), name.c_str(), reason.c_str());
}

const PluginRow* first_builtin(const PluginTables& t, const std::string& key) {
    for (const PluginRow& r : t.builtin)
        if (key.size() >= r.prefix.size() && key.compare(0, r.prefix.size(), r.prefix) == 0) return &r;
    return nullptr;
}

// The Kontakt steps of a built-in identity row; true when a Kontakt build was chosen.
bool choose_kontakt(const Console& console, PluginTables& t, const std::string& key, const PluginRow& r, const std::vector<InsertRecord>& inserts) {
    if (key != "NiInNi$D" || t.cache.empty()) return false;
    int k7 = -1, newest = -1, newest_number = -1, k6 = -1;
    for (std::size_t k = 0; k < t.cache.size(); ++k) {
        const CacheEntry& e = t.cache[k];
        if (e.is_clap) continue;
        const int i = static_cast<int>(k);
        if (e.is_vst3 && e.class_id == KONTAKT7_ID) {
            k7 = i;
        } else if (e.is_vst3 && !e.class_id.empty() && e.display.find("Native Instruments") != std::string::npos) {
            const std::string n = normalize_name(strip_paren_suffix(e.display));
            // After the name just digits may follow, so kontakt8 passes and kontakt8player does
            // not. A length under 17 leaves at most 9 digits, which atoi can hold in an int.
            if (n.size() > 7 && n.starts_with("kontakt") && n.find_first_not_of("0123456789", 7) == std::string::npos && n.size() < 17) {
                const int number = std::atoi(n.c_str() + 7);
                if (number >= 8 && number > newest_number) {
                    newest = i;
                    newest_number = number;
                }
            }
        }
        if (!e.is_vst3 && e.class_id.empty() && e.vst2_id == code_number("Ni$D") && e.display.find("(x86)") == std::string::npos) k6 = i;
    }
    if (k6 >= 0 && !t.prefer_vst3) return false;
    // The k7 build wins. newest is a prediction and is taken just when there is no VST2 build
    // either, so k6 alone ends in -1 even with prefer_vst3.
    const int choice = k7 >= 0 ? k7 : k6 < 0 ? newest : -1;
    if (choice < 0) return false;
    const CacheEntry& e = t.cache[static_cast<std::size_t>(choice)];
    PluginRow row = r;
    row.file = restore_file_name(e.file, strip_paren_suffix(e.display));
    describe_cache_entry(e, row.ident, row.target);
    const std::size_t open = e.display.rfind('(');
    // A display ending in (64 out) gives 64 outputs. Text that does not start with a number makes
    // atoi return 0, and the row keeps its own count.
    if (open != std::string::npos && e.display.find(" out)") != std::string::npos) {
        const int n = std::atoi(e.display.c_str() + open + 1);
        if (n > 0) row.outputs = static_cast<std::uint32_t>(n);
    }
    row.header_word = 65535;
    t.resolved.push_back(row);
    t.kontakt_moved += count_of_key(inserts, key);
    t.kontakt_build = e.display;
    t.kontakt_predicted = choice != k7;
    decision_line(console, key, row.target,
                  choice == k7 ? "Kontakt 7 takes Kontakt 6's settings, measured" : "predicted: written the way Kontakt 7 takes them");
    return true;
}

void identity_row_steps(const Console& console, PluginTables& t, const std::string& key, const PluginRow& r, const std::vector<InsertRecord>& inserts) {
    if (choose_kontakt(console, t, key, r, inserts) || t.prefer_vst3) return;
    const int v = find_vst2_build(t, key, r);
    if (v < 0) return;
    int count = 0;
    // vst2_can_take fills count before the right side reads it. One insert it cannot take keeps
    // the whole key on VST3, since the build is chosen by key and not by insert.
    if (!vst2_can_take(inserts, key, count) && count > 0) {
        t.kept_on_vst3[key] = {r.product.empty() ? key : r.product, count};
        console_printf(console, "    %s -> %-46s [kept on VST3: its VST2 build cannot take these settings]\n", key.c_str(),
                       r.target.empty() ? "?" : r.target.c_str());
        return;
    }
    const CacheEntry& e = t.cache[static_cast<std::size_t>(v)];
    PluginRow row = r;
    row.file = restore_file_name(e.file, e.short_name);
    describe_cache_entry(e, row.ident, row.target);
    row.header_word = 0;
    t.resolved.push_back(row);
    t.overridden_keys.insert(key);
    console_printf(console, "    %s -> %-46s [--prefer-vst2 over the table row]\n", key.c_str(), row.target.c_str());
}

// A build named like the name Pro Tools stores for key, when the builds so named share one maker.
int match_stored_name(const PluginTables& t, const std::string& key, const std::map<std::string, std::string>& types) {
    if (key.size() != 8 || is_avid_maker(key)) return -1;
    auto it = types.find(key);
    if (it == types.end()) return -1;
    const std::string w = normalize_name(it->second);
    // One or two characters are too little to identify a build: EQ becomes eq and is refused.
    if (w.size() < 3) return -1;
    const std::vector<CacheEntry>& cache = t.cache;
    int candidate = -1;
    for (std::size_t k = 0; k < cache.size(); ++k) {
        const CacheEntry& e = cache[k];
        if (normalize_name(strip_paren_suffix(e.display)) != w) continue;
        if (candidate < 0) {
            candidate = static_cast<int>(k);
            continue;
        }
        const CacheEntry& c = cache[static_cast<std::size_t>(candidate)];
        // The same name from two makers is ambiguous, so no build is chosen instead of a guess.
        if (vendor_of(c.display) != vendor_of(e.display)) return -1;
        // Among builds of one maker a VST3 replaces a VST2 or CLAP candidate, and a VST2 replaces
        // a CLAP; at equal rank the first in the cache stays.
        if ((c.is_clap && !e.is_clap) || (e.is_vst3 && !e.is_clap && !c.is_vst3)) candidate = static_cast<int>(k);
    }
    return candidate;
}

// The mark sits 36 bytes before the document. With block_start at 1000 the document must begin at
// 1036 or later, which keeps the mark inside the block and the subtraction from wrapping; rd::fits
// then bounds the read before compare runs.
bool juce_marked(const InsertRecord& i, BytesView session) {
    return i.doc_length != 0 && i.doc_offset >= i.block_start + 36 && i.doc_offset + i.doc_length <= i.data_end &&
           rd::fits(session, i.doc_offset - 36, 4) && session.compare(i.doc_offset - 36, 4, "juce") == 0;
}

}  // namespace

// Non-ASCII letters, spaces and punctuation are dropped: Tape-Echo 2 becomes tapeecho2. A name of
// symbols alone becomes empty, so callers must test for that before searching with it.
std::string normalize_name(std::string_view text) {
    std::string out;
    for (char ch : text) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
    }
    return out;
}

// Takes the text in the last pair of parentheses: Tape Echo (Some Maker) gives somemaker. Without
// a pair the result is empty, so two such displays compare as the same maker.
std::string vendor_of(std::string_view display) {
    const std::size_t open = display.rfind('('), close = display.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
    return normalize_name(display.substr(open + 1, close - open - 1));
}

std::string file_stem_key(std::string_view file) {
    if (const std::size_t slash = file.find_last_of("/\\"); slash != std::string_view::npos) file = file.substr(slash + 1);
    if (const std::size_t dot = file.rfind('.'); dot != std::string_view::npos) file = file.substr(0, dot);
    return normalize_name(file);
}

// Puts back characters that file holds as underscores, taking them from short_name at the same
// position. This needs a stem and a name of equal length: Tape_Echo.vst3 with Tape Echo gives Tape
// Echo.vst3, while a different length returns file unchanged. An underscore facing an ASCII letter
// or digit stays.
std::string restore_file_name(std::string_view file, std::string_view short_name) {
    const std::size_t dot = file.rfind('.');
    if (dot == std::string_view::npos || dot != short_name.size()) return std::string(file);
    std::string out(file);
    for (std::size_t k = 0; k < dot; ++k) {
        const auto c = static_cast<unsigned char>(short_name[k]);
        if (out[k] == '_' && (c >= 128 || !std::isalnum(c))) out[k] = short_name[k];
    }
    return out;
}

bool is_avid_maker(std::string_view sig) {
    if (sig.size() < 4) return false;
    const std::string_view m = sig.substr(0, 4);
    return m == "Digi" || m == "AVID" || m == "Avid" || m == "BFD " || m == "TrLn";
}

// Gives the 16 raw bytes, with either case of hex digit accepted: 5a is 5 × 16 + 10 = 90. A wrong
// length or one bad digit gives an empty string, never a partial id.
std::string decode_class_id(std::string_view id) {
    if (id.size() != 32) return {};
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t k = 0; k < 32; k += 2) {
        const int hi = value(id[k]), lo = value(id[k + 1]);
        if (hi < 0 || lo < 0) return {};
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

// Tries its tests one after another and returns the index of the first entry that passes, with
// label naming the test. Codes and ids come before names because names can be shared by unrelated
// plug-ins. A result of -1 with an empty label means no match.
int match_cache_entry(const PluginTables& t, const std::string& key, const std::string& product, std::string& label) {
    const std::vector<CacheEntry>& cache = t.cache;
    const std::string m = maker_of(key), p = product_of(key);
    const std::uint32_t pn = code_number(p);
    // Runs one test over the whole cache before the next is tried, so a strong match late in the
    // cache beats a weak one early in it.
    auto first = [&](auto&& test, const char* name) -> int {
        for (std::size_t k = 0; k < cache.size(); ++k)
            if (test(cache[k])) {
                label = name;
                return static_cast<int>(k);
            }
        return -1;
    };
    auto vst2 = [&](const CacheEntry& e) { return !e.is_clap && e.class_id.empty() && e.vst2_id == pn; };
    auto compat = [&](const CacheEntry& e) { return vst_form(decoded(e), p); };
    int found = -1;
    // For these keys the installed code is built from characters 6 and 7: iZtpZab0 looks for Znab,
    // first inside a class id and then as a VST2 id.
    if (key.size() >= 8 && m == "iZtp" && key[4] == 'Z' && key[7] == '0') {
        const std::string c = std::string("Zn") + key[5] + key[6];
        if ((found = first([&](const CacheEntry& e) { return vst_form(decoded(e), c); }, "iZotope code rule")) >= 0) return found;
        if ((found = first([&](const CacheEntry& e) { return e.class_id.empty() && e.vst2_id == code_number(c); },
                           "iZotope code rule (VST2)")) >= 0)
            return found;
    }
    if (t.prefer_vst3) {
        if ((found = first(compat, "VST3 compat id (--prefer-vst3)")) >= 0) return found;
        // The VST2 entry is used to find its VST3 twin through the file stem. Without a twin the
        // search goes on, and the VST2 id test below can still return this entry.
        const int v = first(vst2, "");
        if (v >= 0) {
            const std::string stem = file_stem_key(cache[static_cast<std::size_t>(v)].file);
            if (!stem.empty() &&
                (found = first([&](const CacheEntry& e) { return e.is_vst3 && e.class_id.size() == 32 && file_stem_key(e.file) == stem; },
                               "VST3 by filename stem (--prefer-vst3)")) >= 0)
                return found;
        }
    }
    if ((found = first(vst2, "VST2 id")) >= 0) return found;
    if ((found = first(compat, "VST3 compat id")) >= 0) return found;
    // The last four of the 16 bytes are compared, so the code counts here at one fixed place; the
    // next test lets both codes stand anywhere.
    if ((found = first(
             [&](const CacheEntry& e) {
                 const std::string d = decoded(e);
                 return e.is_vst3 && d.size() == 16 && !p.empty() && d.substr(12, 4) == p;
             },
             "VST3 class id ends in the AAX code")) >= 0)
        return found;
    if ((found = first(
             [&](const CacheEntry& e) {
                 const std::string d = decoded(e);
                 return e.is_vst3 && d.size() == 16 && d.find(m) != std::string::npos && d.find(p) != std::string::npos;
             },
             "VST3 class id holds both AAX codes")) >= 0)
        return found;
    // A name without a letter or digit names nothing (it would be part of every name).
    if (const std::string w = normalize_name(product); !w.empty()) {
        if ((found = first(
                 [&](const CacheEntry& e) {
                     return normalize_name(e.short_name) == w || normalize_name(strip_paren_suffix(e.display)) == w;
                 },
                 "name")) >= 0)
            return found;
        // Either name may contain the other: tapeecho2 asked for finds tapeecho installed.
        // Installed names under four characters are left out, since they would turn up inside many
        // others.
        if ((found = first(
                 [&](const CacheEntry& e) {
                     const std::string d = normalize_name(strip_paren_suffix(e.display));
                     return d.size() >= 4 && (d.find(w) != std::string::npos || w.find(d) != std::string::npos);
                 },
                 "name (partial)")) >= 0)
            return found;
    }
    label.clear();
    return -1;
}

// Just kinds 1 and 10 pass. The loop runs to the end after a failure because count must cover all
// inserts of the key; a key without inserts gives true with count 0.
bool vst2_can_take(const std::vector<InsertRecord>& inserts, const std::string& key, int& count) {
    count = 0;
    bool all = true;
    for (const InsertRecord& i : inserts) {
        if (insert_key(i) != key) continue;
        ++count;
        if (i.kind != 1 && i.kind != 10) all = false;
    }
    return all;
}

int find_vst2_build(const PluginTables& t, const std::string& key, const PluginRow& row) {
    if (row.ident.find('{') == std::string::npos || !row.state_head.empty() || !row.state_tail.empty() || key.size() == 12)
        return -1;
    std::string label;
    const int k = match_cache_entry(t, key, row.product, label);
    if (k < 0) return -1;
    const CacheEntry& e = t.cache[static_cast<std::size_t>(k)];
    // match_cache_entry returns one entry, so when that is a VST3 or x86 build the answer is -1
    // and no further entry is tried.
    return !e.is_vst3 && e.class_id.empty() && e.display.find("(x86)") == std::string::npos ? k : -1;
}

void resolve_plugins(const Console& console, PluginTables& t, const std::vector<InsertRecord>& inserts, const std::map<std::string, std::string>& plugin_types) {
    if (t.cache.empty()) return;
    // Filled before the keys are walked, as the rows below get 4 inputs instead of 2 for a key
    // with a side chain.
    for (const InsertRecord& i : inserts)
        if (i.key_path >= 0) t.sidechain_keys.insert(insert_key(i));
    for (const std::string& key : distinct_keys(inserts)) {
        // Avid's stock plug-ins are AAX only: their names (Trim, EQ3) would match unrelated builds.
        if (is_avid_maker(key)) continue;
        const PluginRow* builtin = first_builtin(t, key);
        if (builtin && !builtin->ident.empty()) {
            identity_row_steps(console, t, key, *builtin, inserts);
            continue;
        }
        const std::string name = builtin ? builtin->product : std::string();
        int count = 0;
        // One insert that the VST2 build cannot take turns prefer_vst3 on for this key's search.
        // count is filled just when vst2_can_take runs, and it is read under switched alone.
        const bool switched = !t.prefer_vst3 && key.size() == 8 && key.starts_with("FabF") && !vst2_can_take(inserts, key, count);
        if (switched) t.prefer_vst3 = true;
        std::string label;
        int found = -1;
        // Such keys carry the wanted code in their last four characters, so AAAABBBBCCCC needs a
        // class id whose bytes begin VSTCCCC.
        if (key.size() == 12) {
            for (std::size_t k = 0; k < t.cache.size() && found < 0; ++k) {
                const std::string d = decoded(t.cache[k]);
                if (d.size() == 16 && d.compare(0, 3, "VST") == 0 && d.substr(3, 4) == key.substr(8, 4)) {
                    found = static_cast<int>(k);
                    label = "Waves PluginSubComp";
                }
            }
        } else {
            found = match_cache_entry(t, key, name, label);
        }
        if (switched) {
            // Reset before the second search, which shows what the normal order would have picked;
            // the key is reported as kept on VST3 if that was a VST2 build. Later keys also need
            // the old value.
            t.prefer_vst3 = false;
            if (found >= 0 && t.cache[static_cast<std::size_t>(found)].is_vst3) {
                std::string other_label;
                const int other = match_cache_entry(t, key, name, other_label);
                if (other >= 0 && !t.cache[static_cast<std::size_t>(other)].is_vst3 &&
                    t.cache[static_cast<std::size_t>(other)].class_id.empty()) {
                    const std::string& sn = t.cache[static_cast<std::size_t>(found)].short_name;
                    t.kept_on_vst3[key] = {sn.starts_with("FabFilter ") ? sn : "FabFilter " + sn, count};
                    label = "kept on VST3: its VST2 build cannot take these settings";
                }
            }
        }
        if (found < 0 && !builtin) {
            found = match_stored_name(t, key, plugin_types);
            if (found >= 0) label = "the name Pro Tools stores";
        }
        if (found < 0) continue;
        const CacheEntry& e = t.cache[static_cast<std::size_t>(found)];
        PluginRow row;
        row.prefix = key;
        row.product = builtin ? builtin->product : e.short_name;
        describe_cache_entry(e, row.ident, row.target);
        row.file = restore_file_name(e.file, e.short_name);
        row.inputs = t.sidechain_keys.count(key) ? 4 : 2;
        row.outputs = 2;
        row.header_word = 65535;
        if (key.starts_with("FabF")) row.preset = "Default Setting";
        const bool marker_only = e.is_vst3 && e.class_id.empty();
        if (marker_only) t.marker_only_keys.insert(key);
        t.learned.push_back(row);
        console_printf(console, "    %s -> %-46s [%s%s]\n", key.c_str(), row.target.c_str(), label.c_str(),
                       marker_only ? ", VST3 class id unknown - marker only" : "");
    }
}

void prefer_clap(const Console& console, PluginTables& t, const std::vector<InsertRecord>& inserts, BytesView session) {
    if (!t.prefer_clap) return;
    for (const std::string& key : distinct_keys(inserts)) {
        const PluginRow* found = find_plugin_row(t, key);
        if (!found || found->ident.empty() || found->target.empty() || found->target.starts_with("CLAP")) continue;
        const PluginRow r = *found;
        const std::size_t colon = r.target.find(": ");
        // The format tag before the colon is cut, so VST3: Tape Echo (Maker) compares as
        // tapeechomaker, maker included.
        const std::string w = normalize_name(colon == std::string::npos ? r.target : r.target.substr(colon + 2));
        int clap = -1;
        for (std::size_t k = 0; k < t.cache.size() && clap < 0; ++k)
            if (t.cache[k].is_clap && normalize_name(t.cache[k].display) == w) clap = static_cast<int>(k);
        if (clap < 0 && !r.file.empty() && !file_stem_key(r.file).empty()) {
            const std::string stem = file_stem_key(r.file);
            // The stem counts just when a single CLAP build has it; two with the same stem leave
            // the key where it is.
            int matches = 0, last = -1;
            for (std::size_t k = 0; k < t.cache.size(); ++k)
                if (t.cache[k].is_clap && file_stem_key(t.cache[k].file) == stem) {
                    ++matches;
                    last = static_cast<int>(k);
                }
            if (matches == 1) clap = last;
        }
        if (clap < 0) continue;
        const CacheEntry& e = t.cache[static_cast<std::size_t>(clap)];
        PluginRow candidate = r;
        describe_cache_entry(e, candidate.ident, candidate.target);
        candidate.file = e.file;
        // The state fields belong to the old build's form, so they are emptied before conversion
        // is tried with the new identity.
        candidate.state_length = 0;
        candidate.state_head.clear();
        candidate.state_tail.clear();
        candidate.head_form = false;
        // The first insert stands for the key: if its state converts to something, the row changes
        // for the key's other inserts too.
        const InsertRecord* first = nullptr;
        for (const InsertRecord& i : inserts)
            if (insert_key(i) == key) {
                first = &i;
                break;
            }
        if (first && !convert_plugin_state(t, *first, candidate, session, false, false).empty()) {
            t.resolved.push_back(candidate);
            ++t.clap_written;
            decision_line(console, key, candidate.target, "--prefer-clap");
        } else {
            t.clap_kept.push_back(r.product);
            console_printf(console, "    %s stays on %s: its settings cannot be carried to the CLAP build yet\n", key.c_str(), r.target.c_str());
        }
    }
}

void resolve_by_codes(const Console& console, PluginTables& t, const std::vector<InsertRecord>& inserts, BytesView session,
                      const std::map<std::string, std::string>& plugin_types) {
    for (const std::string& key : distinct_keys(inserts)) {
        if (key.size() != 8 || is_avid_maker(key)) continue;
        // A placeholder's state is ours: it names no JUCE plug-in.
        if (key.starts_with(common::PLACEHOLDER_MAKER)) continue;
        if (const PluginRow* r = find_plugin_row(t, key); r && !r->ident.empty()) continue;
        int n = 0, j = 0;
        for (const InsertRecord& i : inserts) {
            if (insert_key(i) != key) continue;
            ++n;
            j += juce_marked(i, session) ? 1 : 0;
        }
        // Each insert of the key must carry the mark: with two marked out of three the key is
        // skipped, as one row has to fit them all.
        if (n < 1 || j != n) continue;
        std::string name = key;
        if (auto it = plugin_types.find(key); it != plugin_types.end() && !it->second.empty()) name = it->second;
        std::string class_id, label;
        for (const Measured& m : ANTARES_IDS)
            if (key == m.code) {
                class_id = m.class_id;
                label = "measured";
            }
        if (class_id.empty()) {
            const std::string m = key.substr(0, 4);
            std::string c = key.substr(4, 4);
            if (c == "rd2E") c = "fr2e";
            if (c == "rd3C") c = "fr3c";
            if (m == "Tdrl" || m == "TOGU" || m == "Ikmm" || m == "oDin") {
                // Seven bytes of VST and code, then up to nine of the lower-cased name with its
                // spaces: Abcd and Tape Echo 2 give VSTAbcdtape echo. A shorter name is filled up
                // with zero bytes to 16.
                std::string b = "VST" + c;
                for (std::size_t k = 0; b.size() < 16 && k < name.size(); ++k)
                    b += static_cast<char>(std::tolower(static_cast<unsigned char>(name[k])));
                b.resize(16, '\0');
                class_id = hex_upper(b);
                label = "VST2 id form";
            } else {
                class_id = std::string(JUCE_PREFIX) + hex_upper(m + c);
                label = "JUCE id form";
            }
        }
        // No cache entry is consulted: target and file name are derived from the name and the
        // identity from the class id, so the row does not show that the build is installed.
        PluginRow row;
        row.prefix = key;
        row.product = name;
        row.target = "VST3: " + name;
        row.file = name + ".vst3";
        row.ident = "0{" + class_id + "}";
        row.inputs = t.sidechain_keys.count(key) ? 4 : 2;
        row.outputs = 2;
        row.header_word = 65535;
        t.learned.push_back(row);
        t.code_named.push_back(name);
        console_printf(console, "    %s -> %-46s [JUCE: named from the codes Pro Tools stores, %s]\n", key.c_str(), row.target.c_str(),
                       label.c_str());
    }
}

void name_placeholder_slots(PluginTables& t, const std::vector<InsertRecord>& inserts, const std::map<std::string, std::string>& plugin_types,
                            const std::map<std::string, std::string>& plugin_effects) {
    // Several inserts can share a key, and emplace keeps the first name and kind found for it.
    // Both are looked up by sig and stored under the insert's key.
    for (const InsertRecord& i : inserts) {
        const std::string key = insert_key(i);
        if (const PluginRow* r = find_plugin_row(t, key); r && !r->ident.empty()) continue;
        if (auto it = plugin_types.find(i.sig); it != plugin_types.end() && !it->second.empty()) t.slot_names.emplace(key, it->second);
        if (auto it = plugin_effects.find(i.sig); it != plugin_effects.end())
            if (std::string kind = common::placeholder_kind(it->second); !kind.empty()) t.slot_kinds.emplace(key, std::move(kind));
    }
}

}  // namespace zud
