#include "harlune/rpp/rpp_fxchain.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/files.hpp"
#include "common/placeholder.hpp"
#include "common/text.hpp"
#include "harlune/plugins/avid_params.hpp"
#include "harlune/stages/options.hpp"
#include "harlune/plugins/plugin_identity.hpp"
#include "harlune/plugins/plugin_state.hpp"
#include "harlune/rpp/rpp_envelope.hpp"
#include "harlune/stages/conversion.hpp"

namespace zud {

namespace {

enum class SlotKind { plugin = 0, aax_only_slot = 1, trim_volume = 2, avid_substitute = 3, unknown_slot = 4 };

struct Slot {
    SlotKind kind;
    std::string name;
    std::size_t outcome;
    const InsertRecord* insert;
};

// Plug-ins that exist only as AAX: a signature prefix of 8 characters, a note and a flag.
struct AaxOnly {
    const char* sig;
    const char* note;
    std::uint8_t flag;
};
// No rows ship: every signature with Avid's maker code takes the fallback entry.
constexpr AaxOnly AAX_ONLY_LIST[] = {{nullptr, nullptr, 0}};
constexpr AaxOnly AVID_STOCK = {"", "an Avid stock processor", 1};

const AaxOnly* aax_only_entry(const std::string& sig) {
    for (const AaxOnly& e : AAX_ONLY_LIST)
        if (e.sig && sig.size() >= 8 && sig.compare(0, 8, e.sig) == 0) return &e;
    return is_avid_maker(sig) ? &AVID_STOCK : nullptr;
}

const char* const IND = "      ";

std::string slider_tail(int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += " -";
    return s;
}

int channels_of(const Conversion& s, const std::string& track) {
    const auto& m = s.track_channels;
    auto it = m.find(track);
    return it == m.end() ? 2 : it->second;
}

// A MIDI or instrument strip, a track with MIDI items, or a track whose instrument a MIDI
// track elsewhere plays.
bool plays_midi(const Conversion& s, const std::string& track) {
    return s.midi_strips.count(track) != 0 || s.midi_tracks_with_items.count(track) != 0 || s.midi_fed_tracks.count(track) != 0;
}

bool keyed(const Conversion& s, const InsertRecord& insert) { return s.project.keyed_inserts.count(&insert) != 0; }

// The channel-pair offset of a keyed insert's key input; 0 for any other.
int key_offset(const Conversion& s, const InsertRecord& insert) {
    const auto& offsets = s.project.key_offsets;
    const auto it = offsets.find(&insert);
    return keyed(s, insert) && it != offsets.end() ? it->second : 0;
}

// A plug-in placed offline: counted when its VST3 identity came without a class id.
void note_offline(Conversion& s, const InsertRecord& insert, const std::string& shown) {
    if (s.plugins.marker_only_keys.count(insert_key(insert))) fx_tallies(s).vst3_entry_names.insert(shown);
}

// A plug-in no row names goes by the name the session's plug-in type list gives it (a
// placeholder's codes are the writer's own), else by its codes.
std::string display_name(const Conversion& s, const InsertRecord& insert, const PluginRow* row) {
    if (row && !row->product.empty()) return row->product;
    if (!insert.plugin_name.empty()) return "Waves " + insert.plugin_name;
    if (const auto it = s.plugin_types.find(insert.sig.substr(0, 8)); it != s.plugin_types.end() && !it->second.empty()) return it->second;
    return insert.sig;
}

std::string family_of(const std::string& target) {
    if (target.starts_with("VST3")) return "vst3";
    if (target.starts_with("CLAP")) return "clap";
    if (target.starts_with("VST")) return "vst2";
    if (target.starts_with("JS")) return "reaper";
    return "none";
}

// The maker in the target's last parenthesised group that is not a channel-count group.
std::string maker_of_target(std::string copy) {
    while (true) {
        const std::size_t q = copy.rfind(" ("), close = copy.rfind(')');
        if (q == std::string::npos || close == std::string::npos || close + 1 != copy.size() || close <= q + 2) return {};
        const std::string c = copy.substr(q + 2, close - q - 2);
        std::size_t d = 0;
        while (d < c.size() && c[d] >= '0' && c[d] <= '9') ++d;
        if (d == 0 || d == c.size()) return c;
        const std::string rest = c.substr(d);
        if (rest != " out" && rest != "ch") return c;
        copy.resize(q);
    }
}

// A token of a project line: bare when nothing in it needs quotes.
std::string token(const std::string& text) {
    if (!text.empty() && text.find_first_of(" \t\r\n\"'`") == std::string::npos) return text;
    return rpp_quote(text);
}

bool installed(const Conversion& s, const PluginRow& row) {
    const std::vector<CacheEntry>& cache = s.plugins.cache;
    if (cache.empty()) return true;
    const std::uint32_t v = static_cast<std::uint32_t>(std::strtoul(row.ident.c_str(), nullptr, 10));
    std::string g;
    if (const std::size_t a = row.ident.find('{'); a != std::string::npos)
        if (const std::size_t b = row.ident.find('}', a + 1); b != std::string::npos) g = row.ident.substr(a + 1, b - a - 1);
    for (const CacheEntry& e : cache) {
        if (e.is_clap) {
            if (e.clap_id == row.ident) return true;
            continue;
        }
        if ((v != 0 && e.vst2_id == v) || (!g.empty() && e.class_id == g)) return true;
    }
    return false;
}

bool qualifies_for_substitute(const Conversion& s, const InsertRecord& insert) {
    const std::string sig = insert.sig.substr(0, 8);
    if (sig == "Digi47e3") return insert.kind == 5 && insert.values.size() == 38;
    if (sig == "Digi1be3") return insert.kind == 5 && insert.values.size() == 8;
    if (sig == "Digidn3c") return insert.kind == 5 && insert.values.size() == 14;
    if (sig == "Digidn3e") return insert.kind == 5 && insert.values.size() == 15;
    if (sig == "AVIDChSt") {
        ParamMap map;
        if (!read_param_chunk(s.session_bytes, insert.block_start, insert.data_end, map)) return false;
        for (const char* name : {"Cmp Ratio", "EQ Low Gain", "Filter 2 Type", "Sc Source"})
            if (!map.count(name)) return false;
        return true;
    }
    return false;
}

std::string avid_substitute_text(Conversion& s, const InsertRecord& insert, const std::string& track, bool last) {
    StockContext context;
    context.session_rate = s.session_rate;
    context.bypass_mode = s.options.bypassed_fx;
    context.keyed = keyed(s, insert);
    context.key_pair_offset = key_offset(s, insert);
    context.track_channels = channels_of(s, track);
    context.fxid_text = [&s](std::uint32_t seed) { return unique_fxid(s, seed); };
    return write_avid_substitute(insert, s.session_bytes, last, context, fx_tallies(s).stock);
}

std::uint64_t fnv64(std::uint64_t h, std::string_view bytes) {
    for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    return h;
}

std::string tsv_field(std::string s) {
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
}

void dump_corpus_entry(Conversion& s, const InsertRecord& insert, const PluginRow* row, const std::string& state_bytes) {
    const std::string& dir = s.options.corpus_folder;
    const BytesView session = s.session_bytes;
    const std::uint64_t from = std::min<std::uint64_t>(insert.block_start, session.size());
    const std::uint64_t to = std::min<std::uint64_t>(std::max(insert.data_end, insert.block_start), session.size());
    const std::string_view block = session.substr(from, to - from);
    const std::uint64_t h = fnv64(fnv64(0xCBF29CE484222325ull, block), state_bytes);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%08x%08x", static_cast<unsigned>(h >> 32), static_cast<unsigned>(h & 0xffffffffu));
    const std::string stem = corpus_file_sig(insert.sig) + "." + hex + ".";
    const std::string block_path = dir + "/" + stem + "block";
    if (std::FILE* f = std::fopen(block_path.c_str(), "rb")) {
        std::fclose(f);
        return;
    }
    // Each file written whole under a fresh name, never through a link at its name.
    try {
        common::write_file(block_path, block);
    } catch (const std::exception&) {
        FxChainTallies& t = fx_tallies(s);
        if (!t.dump_warned) std::fprintf(stderr, "--dump-corpus: cannot write in %s (does the directory exist?)\n", dir.c_str());
        t.dump_warned = true;
        return;
    }
    try {
        common::write_file(dir + "/" + stem + "chunk", state_bytes);
    } catch (const std::exception&) {
    }
    const std::string index = dir + "/index.tsv";
    std::string rows;
    if (std::FILE* r = std::fopen(index.c_str(), "rb")) {
        std::fclose(r);
        try {
            rows = common::read_file(index);
        } catch (const std::exception&) {
            return;
        }
    }
    if (rows.empty()) rows = "name\tsig\tproduct\tident\tkind\tblocklen\tdocoff\tdoclen\tchunklen\tsession\n";
    rows += common::cfmt("%s\t%s\t%s\t%s\t%d\t%llu\t%llu\t%u\t%u\t%s\n", stem.c_str(), tsv_field(insert.sig).c_str(),
                         row ? tsv_field(row->product).c_str() : "", row ? tsv_field(row->ident).c_str() : "", insert.kind,
                         static_cast<unsigned long long>(insert.data_end - insert.block_start),
                         static_cast<unsigned long long>(insert.doc_offset ? insert.doc_offset - insert.block_start : 0),
                         insert.doc_length, static_cast<unsigned>(state_bytes.size()), tsv_field(s.options.session).c_str());
    try {
        common::write_file(index, rows);
    } catch (const std::exception&) {
    }
}

int trim_polarity(const Conversion& s, const InsertRecord& insert) {
    const auto it = s.trim_polarities.find(&insert);
    return it != s.trim_polarities.end() ? it->second : 0;
}

double trim_gain(const Conversion& s, const InsertRecord& insert) {
    const auto it = s.trim_gains.find(&insert);
    return it != s.trim_gains.end() ? it->second : 0;
}

// A Trim that flips at 0 dB is the polarity control alone: a volume at 0 dB beside it plays
// nothing, and converted again would become a Trim of its own.
bool trim_polarity_only(const Conversion& s, const InsertRecord& insert) {
    return trim_polarity(s, insert) != 0 && trim_gain(s, insert) == 0;
}

void write_trim_slot(Conversion& s, RppOut& out, const InsertRecord& insert, bool last) {
    FxChainTallies& t = fx_tallies(s);
    count_substitute_lanes(s, insert, "Trim");
    const std::uint32_t seed = static_cast<std::uint32_t>(insert.block_start);
    const int bypass = insert.bypassed ? 1 : insert.inactive;
    const int p = trim_polarity(s, insert);
    const double g = trim_gain(s, insert);
    const bool polarity_only = trim_polarity_only(s, insert);
    if (p != 0) {
        const char* label = p == 1 ? "Trim polarity, left channel" : p == 2 ? "Trim polarity, right channel" : "Trim polarity";
        const std::string slider = std::string(1, p == 1 ? '1' : p == 2 ? '2' : '3') + slider_tail(63);
        out.print("      BYPASS %d 0 0\n      <JS IX/StereoPhaseInvert \"%s\"\n        %s\n      >\n      FLOATPOS 0 0 0 0\n"
                  "      FXID %s\n",
                  bypass, slot_label(label, "Channel Polarity Control").c_str(), slider.c_str(), unique_fxid(s, seed ^ 0x504F4C00u).c_str());
        if (polarity_only && last) out.print("      PINFLAGS 1\n");
        out.print("      WAK 0 0\n");
        if (insert.bypassed || insert.inactive)
            ++t.trim_polarity_off;
        else if (p == 3)
            ++t.trim_polarity_both;
        else
            ++t.trim_polarity_one;
    }
    if (!polarity_only) {
        RppOut slider;
        slider.print("%.6f 150", g * 6 / 6.020599913279624);
        slider.put(slider_tail(62));
        out.print("      BYPASS %d 0 0\n      <JS utility/volume \"%s\"\n        %s\n      >\n      PRESETNAME \"Avid Trim %+.2f dB\"\n"
                  "      FLOATPOS 0 0 0 0\n      FXID %s\n",
                  bypass, slot_label("Trim", "Volume Adjustment").c_str(), slider.text().c_str(), g, unique_fxid(s, seed).c_str());
        if (last) out.print("      PINFLAGS 1\n");
        out.print("      WAK 0 0\n");
        ++t.trim_volume_slots;
    }
    if (bypass) ++t.bypassed_fx_written;
}

// REAPER writes a field bare, and quoted only where it is empty or holds a blank or a quote.
std::string rpp_field(const std::string& text) {
    return !text.empty() && text.find_first_of(" \t\"'`") == std::string::npos ? text : rpp_quote(text);
}

// The REAPER block a placeholder insert's state holds, where it is one of ours.
std::optional<common::PlaceholderOrigin> placeholder_origin_of(const Conversion& s, const InsertRecord& insert) {
    if (insert.kind != 2 || insert.doc_offset < insert.block_start || insert.doc_offset + insert.doc_length > insert.data_end ||
        insert.doc_offset + insert.doc_length > s.session_bytes.size())
        return std::nullopt;
    return common::placeholder_origin(s.session_bytes.substr(insert.doc_offset, insert.doc_length));
}

// instrument: the slot holds the track's instrument, which REAPER labels as a VST3 instrument.
// A placeholder whose type names the kind of plug-in it stands for is labelled with that kind,
// and its id is made from its label, so that the same plug-in has the same id whatever codes
// the session gave it; where its state holds the block it stands for, the block is written
// under its own name, file and id.
void write_placeholder_slot(Conversion& s, RppOut& out, const InsertRecord& insert, const std::string& track, const std::string& slot_name,
                            bool aax, bool instrument) {
    ProjectState& ps = s.project;
    const auto carried = s.plugins.slot_kinds.find(insert_key(insert));
    const std::string kind = carried != s.plugins.slot_kinds.end() ? carried->second : instrument ? "VST3i" : "VST3";
    const auto origin = carried != s.plugins.slot_kinds.end() ? placeholder_origin_of(s, insert) : std::nullopt;
    const char* preset = aax ? "** Pro Tools only - no VST exists - replace me here" : "** not recognized - replace me here";
    // A JS effect comes back as REAPER's own effect of its name, which needs no id.
    if (kind == "JS") {
        const std::string js = origin && origin->label.starts_with("JS: ") ? origin->label.substr(4) : slot_name;
        out.print("%sBYPASS 1 0 0\n%s<JS %s %s\n%s  -%s\n%s>\n", IND, IND, rpp_field(js).c_str(),
                  rpp_quote(origin ? origin->file : "").c_str(), IND, slider_tail(63).c_str(), IND);
        out.print("%sPRESETNAME \"%s\"\n%sFLOATPOS 0 0 0 0\n%sFXID %s\n%sWAK 0 0\n", IND, preset, IND, IND,
                  unique_fxid(s, static_cast<std::uint32_t>(insert.block_start)).c_str(), IND);
        ++ps.placeholder_slots;
        if (!aax) ++ps.unknown_slots;
        return;
    }
    const std::string label = origin ? origin->label : kind + ": " + slot_name;
    // A CLAP plug-in comes back as REAPER's <CLAP block of its name and CLAP id, with no state.
    if (kind == "CLAP" || kind == "CLAPi") {
        out.print("%sBYPASS 1 0 0\n%s<CLAP %s %s \"\"\n%s  CFG 4 0 0 \"\"\n%s>\n", IND, IND, rpp_quote(label).c_str(),
                  rpp_field(origin ? origin->file : "").c_str(), IND, IND);
        out.print("%sPRESETNAME \"%s\"\n%sFLOATPOS 0 0 0 0\n%sFXID %s\n%sWAK 0 0\n", IND, preset, IND, IND,
                  unique_fxid(s, static_cast<std::uint32_t>(insert.block_start)).c_str(), IND);
        ++ps.placeholder_slots;
        if (!aax) ++ps.unknown_slots;
        return;
    }
    // A video processor comes back as REAPER's own, of its code and parameters.
    if (kind == common::VIDEO_EFFECT_TAG) {
        out.print("%sBYPASS 1 0 0\n%s<%s %s %s\n%s  <CODE\n", IND, IND, common::VIDEO_EFFECT_TAG, rpp_quote(label).c_str(),
                  rpp_field(origin ? origin->file : "").c_str(), IND);
        const std::vector<std::string> lines = common::placeholder_fields(origin ? origin->id : "");
        for (const std::string& l : lines)
            if (l.starts_with('|')) out.print("%s    %s\n", IND, l.c_str());
        out.print("%s  >\n", IND);
        for (const std::string& l : lines)
            if (!l.starts_with('|')) out.print("%s  %s\n", IND, l.c_str());
        out.print("%s>\n%sPRESETNAME \"%s\"\n%sFLOATPOS 0 0 0 0\n%sFXID %s\n%sWAK 0 0\n", IND, IND, preset, IND, IND,
                  unique_fxid(s, static_cast<std::uint32_t>(insert.block_start)).c_str(), IND);
        ++ps.placeholder_slots;
        if (!aax) ++ps.unknown_slots;
        return;
    }
    // An AU, DX or LV2 plug-in comes back as its own kind of block, of its name and of the fields
    // that name the plug-in (an AU's type, subtype and maker), with no state.
    if (const std::string tag = common::placeholder_field_tag(kind); !tag.empty()) {
        std::string fields;
        for (const std::string& f : common::placeholder_fields(origin ? origin->id : "")) fields += " " + rpp_field(f);
        out.print("%sBYPASS 1 0 0\n%s<%s %s %s%s\n%s>\n", IND, IND, tag.c_str(), rpp_quote(label).c_str(),
                  rpp_field(origin ? origin->file : "").c_str(), fields.c_str(), IND);
        out.print("%sPRESETNAME \"%s\"\n%sFLOATPOS 0 0 0 0\n%sFXID %s\n%sWAK 0 0\n", IND, preset, IND, IND,
                  unique_fxid(s, static_cast<std::uint32_t>(insert.block_start)).c_str(), IND);
        ++ps.placeholder_slots;
        if (!aax) ++ps.unknown_slots;
        return;
    }
    const std::string& sig = carried != s.plugins.slot_kinds.end() ? label : insert.sig;
    static const char* hexd = "0123456789ABCDEF";
    std::string hex;
    for (char ch : sig) {
        if (hex.size() >= 32) break;
        const auto b = static_cast<unsigned char>(ch);
        hex += hexd[b >> 4];
        hex += hexd[b & 15];
    }
    std::uint32_t h = 0x811C9DC5u;
    for (char ch : sig) h = (h ^ static_cast<unsigned char>(ch)) * 16777619u;
    std::uint32_t x = h;
    while (hex.size() < 32) {
        x = x * 1103515245u + 12345u;
        hex += hexd[x >> 28];
    }
    // REAPER writes a VST2 plug-in's id in angle brackets and a VST3 one's in braces.
    const bool vst2 = kind == "VST" || kind == "VSTi";
    std::uint32_t uid = h | 1u;
    std::string id = common::cfmt(vst2 ? "%u<%s>" : "%u{%s}", uid, hex.c_str());
    if (origin && !origin->id.empty()) {
        // The block's own id, and the number it begins with as the state's first word.
        id = origin->id;
        std::size_t digits = 0;
        while (digits < id.size() && digits < 10 && std::isdigit(static_cast<unsigned char>(id[digits]))) ++digits;
        const unsigned long long n = digits ? std::strtoull(id.substr(0, digits).c_str(), nullptr, 10) : 0;
        if (n != 0 && n <= 0xFFFFFFFFull) uid = static_cast<std::uint32_t>(n);
    }
    int c = channels_of(s, track);
    if (c < 2) c = 1;
    Bytes head;
    put_u32le(head, uid);
    head += "\xEE\x5E\xED\xFE";
    put_u32le(head, static_cast<std::uint32_t>(c));
    for (int k = 0; k < c; ++k) put_channel_mask(head, k);
    put_u32le(head, static_cast<std::uint32_t>(c));
    for (int k = 0; k < c; ++k) put_channel_mask(head, k);
    put_u32le(head, 0);
    put_u32le(head, 1);
    put_u32le(head, 0);
    out.print("%sBYPASS 1 0 0\n", IND);
    out.print("%s<VST %s %s 0 \"\" %s \"\"\n", IND, rpp_quote(label).c_str(), rpp_quote(origin ? origin->file : "").c_str(),
              rpp_field(id).c_str());
    out.print("%s  %s\n", IND, base64_encode(head).c_str());
    out.print("%s  %s\n", IND, base64_encode(std::string(6, '\0')).c_str());
    out.print("%s>\n", IND);
    out.print("%sPRESETNAME \"%s\"\n", IND, preset);
    out.print("%sFLOATPOS 0 0 0 0\n", IND);
    out.print("%sFXID %s\n", IND, unique_fxid(s, static_cast<std::uint32_t>(insert.block_start)).c_str());
    out.print("%sWAK 0 0\n", IND);
    ++ps.placeholder_slots;
    if (!aax) ++ps.unknown_slots;
}

void print_base64_lines(RppOut& out, const std::string& bytes, const char* indent) {
    const std::string text = base64_encode(bytes);
    for (std::size_t k = 0; k < text.size(); k += 128) out.print("%s%s\n", indent, text.substr(k, 128).c_str());
}

void write_plugin_slot(Conversion& s, RppOut& out, const InsertRecord& insert, PluginOutcome& outcome, const std::string& track, bool last) {
    PluginTables& pt = s.plugins;
    FxChainTallies& t = fx_tallies(s);
    const PluginRow* row = find_plugin_row(s.plugins, insert_key(insert));
    const bool midi = plays_midi(s, track);
    const std::uint32_t before = pt.midi_trigger_switched;
    std::string st = row ? convert_plugin_state(s.plugins, insert, *row, s.session_bytes, midi, true) : std::string();
    if (!s.options.corpus_folder.empty() && !st.empty() && (insert.doc_length != 0 || insert.kind != 0)) dump_corpus_entry(s, insert, row, st);

    int trigger = insert.sig == "FabFFC2p" ? 42 : insert.sig == "FabFFS2a" ? 699 : -1;
    if (trigger >= 0 && midi && !pt.keep_plugin_midi) {
        const std::size_t at = st.find("FFBS");
        const auto i = static_cast<std::size_t>(trigger);
        if (at != std::string::npos && at + 12 <= st.size() && common::le32(st, at + 8) > i && at + 12 + 4 * i + 4 <= st.size()) {
            float v;
            std::memcpy(&v, st.data() + at + 12 + 4 * i, 4);
            if (v == 0.0f) {
                st.replace(at + 12 + 4 * i, 4, "\x00\x00\x80\x3f", 4);
                ++pt.midi_trigger_switched;
            }
        }
    }
    if (pt.midi_trigger_switched > before) pt.midi_trigger_list.push_back(track + " / " + (row ? row->product : insert.sig));

    if (!st.empty()) {
        const int b = insert.bypassed ? 1 : insert.inactive;
        const int f = insert.inactive || (s.options.bypassed_fx == 1 && insert.bypassed) ? 1 : 0;
        out.print("      BYPASS %d %d 0\n", b, f);
        if (insert.bypassed) ++t.bypassed_fx_written;
        if (insert.inactive) ++t.inactive_fx_written;
        if (f) ++t.offline_fx_written;
    } else {
        out.print("      BYPASS 1 1 0\n");
    }
    const bool program = st.size() > 44 && st.starts_with("<?xml") && st.find("<Bank>", 1) != std::string::npos;
    const int c = channels_of(s, track);
    const std::string target = row ? row->target : std::string();
    if (!target.starts_with("CLAP")) {
        Bytes head;
        put_u32le(head, static_cast<std::uint32_t>(std::strtoul(row ? row->ident.c_str() : "0", nullptr, 10)));
        head += "\xEE\x5E\xED\xFE";
        const std::uint32_t n_in = row ? row->inputs : 2, n_out = row ? row->outputs : 2;
        const int key_pair_offset = key_offset(s, insert);
        put_u32le(head, n_in);
        if (n_in > 0) put_channel_mask(head, 0);
        if (n_in > 1) {
            if (c == 1 && n_in >= 2 && row && row->prefix == "Lin6Helx")
                head += Bytes(8, '\0');
            else
                put_channel_mask(head, 1);
        }
        for (std::uint32_t j = 2; j < n_in; ++j)
            put_channel_mask(head, static_cast<int>((j == 2 || j == 3) && key_pair_offset > 0 && n_in >= 4 ? j + 2 * key_pair_offset : j));
        put_u32le(head, n_out);
        for (std::uint32_t j = 0; j < n_out; ++j) put_channel_mask(head, static_cast<int>(j));
        put_u32le(head, static_cast<std::uint32_t>(st.size()));
        put_u32le(head, 1);
        put_u32le(head, row ? row->header_word : 0);
        out.print("%s<VST %s %s 0 \"\" %s \"\"\n", IND, rpp_quote(target).c_str(), rpp_quote(row ? row->file : "").c_str(),
                  token(row ? row->ident : "0").c_str());
        out.print("%s  %s\n", IND, base64_encode(head).c_str());
        print_base64_lines(out, st, "        ");
        std::string trailer(1, '\0');
        if (program) trailer += "Program 0";
        trailer += std::string(5, '\0');
        out.print("%s  %s\n%s>\n", IND, base64_encode(trailer).c_str(), IND);
    } else {
        out.print("%s<CLAP %s %s \"\"\n", IND, rpp_quote(target).c_str(), token(row->ident).c_str());
        out.print("%s  CFG 4 0 0 \"\"\n", IND);
        if (!st.empty()) {
            out.print("%s  <STATE\n", IND);
            print_base64_lines(out, st, "          ");
            out.print("%s  >\n", IND);
        }
        out.print("%s>\n", IND);
    }
    out.print("      FLOATPOS 0 0 0 0\n");
    if (program) out.print("      PRESETNAME \"Program 0\"\n");
    if (st.empty()) out.print("      PRESETNAME \"** Pro Tools settings not transferred **\"\n");
    out.print("      FXID %s\n", unique_fxid(s, static_cast<std::uint32_t>(insert.block_start)).c_str());
    if (last) out.print("      PINFLAGS 1\n");
    out.print("      WAK 0 0\n");
    const std::uint32_t points = t.lane_points_written;
    if (!st.empty()) {
        write_plugin_lanes(s, out, insert, row);
    } else {
        if (outcome.code == OutcomeCode::settings) {
            outcome.code = OutcomeCode::defaults;
            outcome.text = "Pro Tools stored no transferable settings for this plug-in";
        }
        note_offline(s, insert, outcome.name);
        count_default_lanes(insert, row, t.default_plugin_lanes, t.bypass_lanes_dropped);
    }
    outcome.lane_points = static_cast<std::int32_t>(t.lane_points_written - points);
}

// The lane's index from its own id text; -1 when it gives none.
long long index_by_own_id(const PluginLane& lane) {
    const std::string& l = lane.label;
    if (l.empty() || l.size() > 6 || (l[0] == '0' && l != "0")) return -1;
    bool digits = true;
    for (char ch : l) {
        if (!std::isxdigit(static_cast<unsigned char>(ch))) return -1;
        digits = digits && ch >= '0' && ch <= '9';
    }
    const long long c = lane.control_id;
    const long long x = std::strtoll(l.c_str(), nullptr, 16);
    if (digits) {
        const long long d = std::strtoll(l.c_str(), nullptr, 10);
        if (d == c - 1 || d == c - 2) return d;
    }
    if (x == c - 1 || x == c - 2) return x;
    return -1;
}

std::string after_last_colon(const std::string& name) {
    const std::size_t cut = name.rfind(": ");
    return cut == std::string::npos ? name : name.substr(cut + 2);
}

// The lane's index from the parameter-name table; -1 when no unique name is found.
long long index_by_name(const PluginLane& lane, const std::map<int, std::string>& table) {
    const long long c = lane.control_id;
    for (int pass = 0; pass < 2; ++pass) {
        auto norm = [&](const std::string& n) { return pass == 0 ? n : after_last_colon(n); };
        const std::string want = norm(lane.name);
        int matches = 0;
        long long found = -1;
        for (long long k : {c - 1, c - 2}) {
            auto it = table.find(static_cast<int>(k));
            if (k < 0 || it == table.end()) continue;
            if (norm(it->second) == want) {
                ++matches;
                found = k;
            }
        }
        if (matches == 1) return found;
        if (matches > 1) return -1;
        int equal = 0;
        for (const auto& [k, n] : table)
            if (norm(n) == want) {
                ++equal;
                found = k;
            }
        if (equal == 1) return found;
    }
    return -1;
}

long long sig_offset(const std::string& sig) {
    if (sig.starts_with("FabF")) return 2;
    if (sig.starts_with("iZtp")) return 1;
    if (sig.size() < 8) return -1;
    const std::string s = sig.substr(0, 8);
    if (s == "oDinvee3" || s == "ikm_Atx3" || s == "NiInNi$D" || s == "UHfXDiVa") return 2;
    if (s == "VstPXfTT" || s == "sftbTTCC" || s == "JptrATLv") return 1;
    return -1;
}

void write_lane(Conversion& s, RppOut& out, const InsertRecord& insert, const PluginRow* row, const PluginLane& lane, long long index, bool on) {
    FxChainTallies& t = fx_tallies(s);
    std::string title = (on ? "" : "ASSIGN: ") + lane.name;
    if (row && !row->target.empty()) title += " / " + row->target;
    const int i = static_cast<int>(index);
    out.print("%s<PARMENV %d:%d 0 1 0.5 %s\n", IND, i, i, rpp_quote(title).c_str());
    const std::uint32_t seed = (lane.control_id * 0x9E3779B1u) ^ (static_cast<std::uint32_t>(insert.block_start) << 4);
    out.print("%s  EGUID %s\n%s  ACT %d -1\n%s  VIS 1 1 1\n%s  LANEHEIGHT 0 0\n%s  ARM 0\n%s  DEFSHAPE 0 -1 -1\n", IND,
              guid_text(seed).c_str(), IND, on ? 1 : 0, IND, IND, IND, IND);
    if (lane.points.front().first > 0) out.print("%s  PT 0 %.9f 0\n", IND, lane.initial);
    for (const auto& [time, value] : lane.points) {
        double seconds = lane_seconds(s, time, lane.flag != 0);
        if (seconds < 0) seconds = 0;
        out.print("%s  PT %.10f %.9f 0\n", IND, seconds, std::clamp(value, 0.0, 1.0));
    }
    out.print("%s>\n", IND);
    if (on) t.lane_points_written += static_cast<std::uint32_t>(lane.points.size());
}

}  // namespace

FxChainTallies& fx_tallies(Conversion& s) {
    if (!s.fx) s.fx = {new FxChainTallies, [](FxChainTallies* t) { delete t; }};
    return *s.fx;
}

const FxChainTallies& fx_tallies(const Conversion& s) {
    static const FxChainTallies none;
    return s.fx ? *s.fx : none;
}

std::string unique_fxid(Conversion& s, std::uint32_t seed) {
    std::set<std::string>& used = fx_tallies(s).fxids;
    std::string id = guid_text(seed);
    while (!used.insert(id).second) {
        seed = seed * 0x9E3779B1u + 0x7F4A7C15u;
        id = guid_text(seed);
    }
    return id;
}

std::string corpus_file_sig(const std::string& sig) {
    std::string out = sig;
    for (char& c : out) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!keep) c = '_';
    }
    return out.empty() ? std::string("_") : out;
}

void count_substitute_lanes(Conversion& s, const InsertRecord& insert, const std::string& name) {
    FxChainTallies& t = fx_tallies(s);
    for (const PluginLane& lane : insert.lanes) {
        if (lane.points.empty()) continue;
        if (lane.name == "Global Bypass" || lane.name == "Master Bypass")
            ++t.bypass_lanes_dropped;
        else
            ++t.substitute_lanes_dropped[name];
    }
}

void write_plugin_lanes(Conversion& s, RppOut& out, const InsertRecord& insert, const PluginRow* row) {
    FxChainTallies& t = fx_tallies(s);
    const ParamNames& tables = s.plugins.param_names;
    for (const PluginLane& lane : insert.lanes) {
        if (lane.points.empty()) continue;
        if (lane.name == "Global Bypass" || lane.name == "Master Bypass") {
            ++t.bypass_lanes_dropped;
            continue;
        }
        if (const long long i = index_by_own_id(lane); i >= 0) {
            ++t.lanes_by_own_id;
            write_lane(s, out, insert, row, lane, i, true);
            continue;
        }
        const bool has_target = row && !row->target.empty();
        if (has_target && !lane.name.empty())
            if (auto it = tables.find(row->target); it != tables.end())
                if (const long long i = index_by_name(lane, it->second); i >= 0) {
                    ++t.lanes_by_name;
                    write_lane(s, out, insert, row, lane, i, true);
                    continue;
                }
        if (has_target) s.wanted_param_lines.insert(row->target);
        const long long c = lane.control_id;
        if (const long long offset = sig_offset(insert.sig); offset >= 0) {
            if (c - offset >= 0) write_lane(s, out, insert, row, lane, c - offset, true);
            continue;
        }
        ++t.assign_lanes[has_target ? row->target : insert.sig];
        if (c - 1 >= 0) write_lane(s, out, insert, row, lane, c - 1, false);
    }
}

void write_track_polarity_slot(Conversion& s, RppOut& out, const std::string& track) {
    auto it = s.project.track_polarity.find(track);
    if (it == s.project.track_polarity.end() || s.options.no_stand_ins) return;
    const bool left = it->second == 1;
    const std::string slider = std::string(1, left ? '1' : '2') + slider_tail(63);
    const std::string label =
        slot_label(left ? "Trim polarity, left channel" : "Trim polarity, right channel", "Channel Polarity Control");
    const std::uint32_t first = track.empty() ? 0u : static_cast<unsigned char>(track[0]);
    const std::uint32_t seed = (first << 16) ^ static_cast<std::uint32_t>(track.size()) ^ 0x504F4C00u;
    // The seed is shared by tracks of one first letter and length: unique_fxid keeps the ids apart.
    out.print("      BYPASS 0 0 0\n      <JS IX/StereoPhaseInvert \"%s\"\n        %s\n      >\n      FLOATPOS 0 0 0 0\n      FXID %s\n"
              "      WAK 0 0\n",
              label.c_str(), slider.c_str(), unique_fxid(s, seed).c_str());
    ++s.project.track_polarity_slots;
}

void write_empty_fx_chain(Conversion& s, RppOut& out, const std::string& track, const char* tag) {
    if (std::strcmp(tag, "FXCHAIN") != 0) return;
    const bool p = s.project.track_polarity.count(track) && !s.options.no_stand_ins;
    auto surround = s.project.surround_fed_tracks.find(track);
    const bool sur = surround != s.project.surround_fed_tracks.end();
    if (!p && !sur) return;
    out.print("    <%s\n      WNDRECT 0 0 0 0\n      SHOW 0\n      LASTSEL 0\n      DOCKED 0\n", tag);
    if (p) write_track_polarity_slot(s, out, track);
    if (sur) out.put(surround->second);
    out.print("    >\n");
}

int write_fx_chain(Conversion& s, RppOut& out, const std::string& track, const char* tag, bool mark_last) {
    FxChainTallies& t = fx_tallies(s);
    const Options& o = s.options;
    const std::vector<const InsertRecord*>* inserts = nullptr;
    if (s.inserts_by_track)
        if (auto it = s.inserts_by_track->find(track); it != s.inserts_by_track->end()) inserts = &it->second;
    if (!inserts || inserts->empty()) {
        write_empty_fx_chain(s, out, track, tag);
        return 0;
    }
    const bool placeholders = o.placeholders;
    const bool aax_slots = o.aax_slots;
    const bool skip_missing = o.skip_missing_fx;
    const bool no_stand_ins = o.no_stand_ins;

    std::vector<Slot> slots;
    std::int32_t n = 0;
    for (const InsertRecord* insert : *inserts) {
        ++n;
        const std::string key = insert_key(*insert);
        const PluginRow* row = find_plugin_row(s.plugins, key);
        const std::string shown = display_name(s, *insert, row);
        ++t.seen[shown];
        PluginOutcome rec;
        rec.track = track;
        rec.slot = n;
        rec.name = shown;
        rec.family = "none";
        rec.inactive = insert->inactive;
        rec.block_start = insert->block_start;
        const bool usable = row && !row->ident.empty();
        if (usable && !row->target.empty()) {
            rec.family = family_of(row->target);
            rec.maker = maker_of_target(row->target);
        } else if (is_avid_maker(insert->sig)) {
            rec.maker = "Avid";
        }
        auto add = [&](SlotKind kind, const std::string& name) {
            slots.push_back({kind, name, s.plugin_outcomes.size(), insert});
        };
        if (o.bypassed_fx == 2 && (insert->bypassed || insert->inactive)) {
            ++t.skipped_bypassed_fx;
            rec.code = OutcomeCode::skipped_bypassed;
            rec.text = insert->inactive ? "was inactive in Pro Tools" : "was bypassed in Pro Tools";
            s.plugin_outcomes.push_back(rec);
            continue;
        }
        if (!usable) {
            if (insert->sig.starts_with("DigiTrim") && s.trim_gains.count(insert)) {
                if (no_stand_ins) {
                    ++t.avid_kept_named;
                } else if (channels_of(s, track) > 2) {
                    ++t.trim_wide_tracks;
                } else {
                    rec.text = trim_polarity_only(s, *insert)
                                   ? "polarity carried as REAPER's Channel Polarity Control (JS), in the same slot"
                                   : "gain carried as REAPER's Volume Adjustment (JS), in the same slot";
                    rec.family = "reaper";
                    ++t.trim_standins[track];
                    add(SlotKind::trim_volume, shown);
                    s.plugin_outcomes.push_back(rec);
                    continue;
                }
            }
            bool declined = false;
            if (avid_plugin_name(insert->sig) && qualifies_for_substitute(s, *insert)) {
                if (no_stand_ins) {
                    ++t.avid_kept_named;
                    declined = true;
                } else {
                    rec.text = "stand-in: REAPER's own plug-ins with the same settings";
                    if (keyed(s, *insert)) rec.text += ", keyed from the key input";
                    rec.family = "reaper";
                    add(SlotKind::avid_substitute, shown);
                    s.plugin_outcomes.push_back(rec);
                    continue;
                }
            }
            if (const AaxOnly* entry = aax_only_entry(insert->sig)) {
                ++t.aax_only_plugins[shown];
                t.aax_only_notes[shown] = entry->note;
                if (entry->flag == 1) t.aax_only_flags[shown] = 1;
                rec.code = OutcomeCode::aax_only;
                rec.text = "AAX only; no VST or VST3 version exists";
                if (declined) {
                    ++t.stand_ins_declined[shown];
                    rec.text = "AAX only; this converter writes REAPER's own stand-in in its place unless --no-stand-ins is given, as it was";
                }
                ++t.aax_slots_total;
                if (aax_slots) {
                    add(SlotKind::aax_only_slot, shown);
                    rec.slot_kept = true;
                } else
                    ++t.aax_slots_dropped;
                s.plugin_outcomes.push_back(rec);
                continue;
            }
            ++s.project.not_recognized_plugins[shown];
            ++t.unrecognized_plugins[key];
            rec.code = OutcomeCode::not_recognized;
            if (insert->kind == 9)
                rec.text = "REAPER has not scanned this Waves plug-in. Rescan plug-ins in REAPER and convert again";
            else if (insert->sig.size() >= 4 && (insert->sig.starts_with("Digi") || insert->sig.starts_with("Avid")))
                rec.text = "not recognized. The maker code is Avid's, and Avid's stock plug-ins are AAX only; if this is one of "
                           "them, no converter can transfer it";
            else
                rec.text = "not recognized; this plug-in has not yet been matched to a REAPER plug-in";
            if (aax_slots) {
                const auto& names = s.plugins.slot_names;
                auto it = names.find(key);
                rec.text += ". A named, bypassed slot keeps its place in the chain";
                add(SlotKind::unknown_slot, it != names.end() && !it->second.empty() ? it->second : shown);
                rec.slot_kept = true;
            }
            s.plugin_outcomes.push_back(rec);
            continue;
        }
        if (!installed(s, *row)) {
            rec.missing = 1;
            if (skip_missing) {
                t.missing_left_out[shown] = row->target;
                rec.code = OutcomeCode::not_installed_left_out;
                rec.text = "not installed for REAPER on this computer, and left out";
                s.plugin_outcomes.push_back(rec);
                continue;
            }
            t.missing_plugins[shown] = row->target;
        }
        if (insert->kind != 0 && !convert_plugin_state(s.plugins, *insert, *row, s.session_bytes, plays_midi(s, track), false).empty()) {
            add(SlotKind::plugin, "");
            s.plugin_outcomes.push_back(rec);
            continue;
        }
        if (row->target.starts_with("CLAP") && insert->kind != 0)
            rec.text = "tried: its settings ARE in the session, but how the CLAP build of this plug-in stores them is not yet "
                       "measured. In REAPER, insert the plug-in on a track, right-click the FX chain, choose Save chain as "
                       ".RfxChain, and send that file with this report. One export is sufficient";
        else if (insert->aax_length != 0 || (insert->doc_source && std::strcmp(insert->doc_source, "AAX chunk after elck") == 0))
            rec.text = "tried: its settings ARE in the session, but how this build of the plug-in accepts them is not yet known. "
                       "A wrong guess would load wrong settings without warning, so nothing was guessed. Please report this "
                       "plug-in to quorvel support";
        else if (insert->kind == 5)
            rec.text = "tried: Pro Tools stored only its control values, in a layout not yet known for this plug-in's REAPER build";
        else
            rec.text = "Pro Tools stored no transferable settings for this plug-in";
        if (placeholders) {
            ++t.without_settings[shown];
            rec.code = OutcomeCode::defaults;
            add(SlotKind::plugin, "");
        } else {
            ++t.left_out[shown];
            rec.code = OutcomeCode::left_out_unreadable;
        }
        s.plugin_outcomes.push_back(rec);
    }
    if (slots.empty()) {
        write_empty_fx_chain(s, out, track, tag);
        return 0;
    }
    int last_real = -1;
    for (std::size_t k = 0; k < slots.size(); ++k)
        if (slots[k].kind != SlotKind::aax_only_slot && slots[k].kind != SlotKind::unknown_slot) last_real = static_cast<int>(k);
    out.print("    <%s\n      WNDRECT 0 0 0 0\n      SHOW 0\n      LASTSEL 0\n      DOCKED 0\n", tag);
    const bool chain = std::strcmp(tag, "FXCHAIN") == 0;
    // The first insert of a track that plays MIDI is its instrument.
    const bool midi = chain && plays_midi(s, track);
    if (chain) write_track_polarity_slot(s, out, track);
    for (std::size_t k = 0; k < slots.size(); ++k) {
        const Slot& slot = slots[k];
        const bool last = mark_last && static_cast<int>(k) == last_real;
        switch (slot.kind) {
            case SlotKind::avid_substitute: {
                const InsertRecord& insert = *slot.insert;
                count_substitute_lanes(s, insert, avid_plugin_name(insert.sig));
                const std::string text = avid_substitute_text(s, insert, track, last);
                out.put(text);
                // Written as the plug-in's own slots are: bypassed, and offline when inactive or asked.
                if (!text.empty()) {
                    if (insert.bypassed) ++t.bypassed_fx_written;
                    if (insert.inactive) ++t.inactive_fx_written;
                    if (insert.inactive || (s.options.bypassed_fx == 1 && insert.bypassed)) ++t.offline_fx_written;
                }
                break;
            }
            case SlotKind::trim_volume: write_trim_slot(s, out, *slot.insert, last); break;
            case SlotKind::aax_only_slot: write_placeholder_slot(s, out, *slot.insert, track, slot.name, true, k == 0 && midi); break;
            case SlotKind::unknown_slot: write_placeholder_slot(s, out, *slot.insert, track, slot.name, false, k == 0 && midi); break;
            case SlotKind::plugin: write_plugin_slot(s, out, *slot.insert, s.plugin_outcomes[slot.outcome], track, last); break;
        }
    }
    if (chain)
        if (auto it = s.project.surround_fed_tracks.find(track); it != s.project.surround_fed_tracks.end()) out.put(it->second);
    out.print("    >\n");
    return static_cast<int>(slots.size());
}

}  // namespace zud
