/*
 * Rebuilds the saved state of one plug-in insert in the byte layout its chosen build loads.
 * convert_plugin_state applies the gates that go by key, signature and build, then by_kind picks a
 * form from the insert's kind. The bytes are read from the session through the offsets in the
 * insert record, and the frames put little-endian lengths and flags around them. A value list may
 * enter convert_plugin_state a second time, as a copy of kind 13 that points at its AAX payload.
 * The tables are shared by the calls and are written here only to count switched MIDI triggers.
 */
#include "harlune/plugins/plugin_state.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/bytes.hpp"
#include "common/fabfdoc.hpp"
#include "harlune/session/aaxchunks.hpp"
#include "harlune/plugins/juce_state.hpp"

namespace zud {

namespace {

using common::put_be32;
using common::put_le32;

// Plug-in code, parameter index, step count of the stepped parameters of bare float lists.
struct ParamSteps {
    // Compared with the first eight characters of the insert's signature in bare_float_list.
    const char* code;
    std::uint32_t index;
    std::uint32_t steps;
};
// No rows ship.
constexpr std::array<ParamSteps, 0> PARAM_STEPS{};

// Overwrites four bytes; nothing when the bytes are too short.
void put_u32le_at(Bytes& b, std::size_t at, std::uint32_t v) {
    if (b.size() >= at + 4) common::set_le32(b, at, v);
}

// The build is read from the row's strings: an id with a brace means VST3, a target starting with
// CLAP means CLAP, and a row that is neither takes the VST2 form.
bool is_vst3(const PluginRow& row) { return row.ident.find('{') != std::string::npos; }
bool is_clap(const PluginRow& row) { return row.target.starts_with("CLAP"); }

// The state has to lie in the insert's own block as well as in the session, or bytes that follow
// the block could end up in the result.
bool inside(const InsertRecord& i, BytesView s) {
    return i.doc_offset >= i.block_start && i.doc_offset + i.doc_length <= i.data_end && rd::fits(s, i.doc_offset, i.doc_length);
}

// The state bytes, cut to what the session holds.
std::string state_of(const InsertRecord& i, BytesView s, std::uint64_t length) {
    // substr clamps a length that is too long but throws for a start past the end, so this test
    // comes first. The result can be shorter than the length asked for; several callers test
    // inside() beforehand to rule that out.
    if (i.doc_offset >= s.size()) return {};
    return std::string(s.substr(i.doc_offset, length));
}

void put_f32(Bytes& b, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    put_le32(b, v);
}

// Component and an empty controller in REAPER's VST3 state frame.
Bytes framed(std::string_view component) {
    // Length, 1, component, then 0 and 0 as the controller's length and flag: a component of 4
    // bytes gives 20 bytes in all.
    Bytes b;
    put_le32(b, static_cast<std::uint32_t>(component.size()));
    put_le32(b, 1);
    b += std::string(component);
    put_le32(b, 0);
    put_le32(b, 0);
    return b;
}

// The same text as component and controller.
Bytes twice(std::string_view t) {
    Bytes b;
    put_le32(b, static_cast<std::uint32_t>(t.size()));
    put_le32(b, 1);
    b += std::string(t);
    put_le32(b, static_cast<std::uint32_t>(t.size()));
    put_le32(b, 0);
    b += std::string(t);
    return b;
}

// Works in up to three steps: cut to the row's length, rename parameters for one signature, turn
// an XML program into a bank. The last step looks at the result of the others, so a cut that loses
// the closing Program tag also stops the bank from being made.
Bytes plain_form(const InsertRecord& i, const PluginRow& row, BytesView session) {
    std::uint64_t length = i.doc_length;
    // A row length of 0 means no cut. A state shorter than the row's length is refused, not
    // padded.
    if (row.state_length != 0) {
        if (i.doc_length < row.state_length) return {};
        length = row.state_length;
    }
    std::string s = state_of(i, session, length);
    // This layout is 4 bytes, a 32-bit n, n + 1 bytes of text with its end byte, then the rest;
    // that makes the n + 9 below.
    if (i.kind == 2 && i.sig == "AntrAPan" && length > 7) {
        const std::uint32_t n = rd::u32(session, i.doc_offset + 4);
        // The sum is done in 64 bits because a large n would wrap in 32: 0xFFFFFFF8 + 9 would
        // become 1 and pass.
        if (n != 0xFFFFFFFFu && length >= std::uint64_t{n} + 9 && rd::fits(session, i.doc_offset, length)) {
            const std::string t = rename_param_ids(session.substr(i.doc_offset + 8, std::uint64_t{n} + 1));
            Bytes r(session.substr(i.doc_offset, 4));
            // Renaming can change the text's length, so n is written anew; the end byte is part of
            // t but is not counted.
            put_le32(r, static_cast<std::uint32_t>(t.size() - 1));
            r += t;
            r += std::string(session.substr(i.doc_offset + n + 9, length - n - 9));
            s = std::move(r);
        }
    }
    const std::size_t program = s.find("<Program ");
    const std::size_t last = s.rfind("</Program>");
    if (s.size() >= 45 && s.starts_with("<?xml") && program != std::string::npos && s.find("<Bank>") == std::string::npos &&
        last != std::string::npos && last > program) {
        // The closing tag has 10 characters, so last + 10 keeps it and drops whatever follows. A
        // state with one program becomes a bank of 100 with the 99 empty ones.
        std::string r = s.substr(0, program) + "<Bank>" + s.substr(program, last + 10 - program);
        for (int k = 0; k < 99; ++k) r += "<Program />";
        r += "</Bank>";
        r += '\0';
        return r;
    }
    return s;
}

// Cuts the document where its values end: the first part becomes the component, the rest the
// controller, and each gets a closing tag with two words. Both parts then go into the VST3 frame
// with flags 1 and 0.
Bytes fabfilter_split(const InsertRecord& i, BytesView session) {
    if (!inside(i, session)) return {};
    const std::string state = state_of(i, session, i.doc_length);
    const auto end = fabfdoc::values_end(state);
    if (!end || state.size() < *end) return {};
    const auto p = static_cast<std::size_t>(*end);
    Bytes component = state.substr(0, p);
    component += "FFpr";
    put_le32(component, 1);
    put_le32(component, 0);
    std::string controller = state.substr(p);
    // The last FFEx mark and all after it are dropped; searching from the back leaves an earlier
    // match in the controller data alone.
    if (const std::size_t ex = controller.rfind("FFEx"); ex != std::string::npos) controller.resize(ex);
    controller += "FFed";
    put_le32(controller, 0);
    put_le32(controller, 0);
    Bytes b;
    put_le32(b, static_cast<std::uint32_t>(component.size()));
    put_le32(b, 1);
    b += component;
    put_le32(b, static_cast<std::uint32_t>(controller.size()));
    put_le32(b, 0);
    b += controller;
    return b;
}

// Expects 32 bytes and then a run of chunks starting with RHCP. Where the DPCP chunk lies decides
// the form: 116 bytes into the state the row's own head and tail are used, elsewhere the whole run
// is framed as CMXH.
Bytes cmxh_rule(const InsertRecord& i, const PluginRow& row, BytesView session) {
    const std::uint64_t end = std::min<std::uint64_t>(i.data_end, session.size());
    const std::uint64_t r = i.doc_offset + 32;
    if (i.doc_offset + 36 > end || session.compare(r, 4, "RHCP") != 0) return {};
    const std::uint64_t d = find_cp_chunk(session, r, end, "DPCP");
    // 0 can stand for "not found" because the search starts at least 32 bytes into the session.
    if (d == 0) return {};
    if (d != i.doc_offset + 116) {
        const std::uint64_t l = end - r;
        Bytes b;
        // The outer length also counts the CMXH tag and the inner length word, 8 bytes together.
        put_le32(b, static_cast<std::uint32_t>(l + 8));
        put_le32(b, 1);
        b += "CMXH";
        put_le32(b, static_cast<std::uint32_t>(l));
        b += std::string(session.substr(r, l));
        put_le32(b, 0);
        put_le32(b, 0);
        if (const std::uint64_t v = find_cp_chunk(session, r, end, "VGCP"); v != 0) {
            const std::uint32_t z = rd::u32(session, v + 8);
            // Clears the fourth byte from the end of the VGCP data. Data starts at v + 16, so that
            // byte is at v + 12 + z; in b the run starts after 16 bytes of framing. z > 3 keeps
            // the byte within the data, and the test against end keeps it within b.
            if (z > 3 && v + 16 + z <= end) b[16 + (v + 12 + z - r)] = '\0';
        }
        return b;
    }
    if (i.doc_offset + 208 >= end) return {};
    const std::uint64_t l = end - i.doc_offset - 208;
    Bytes b = row.state_head;
    // The words at 0 and 12 of the row's head carry the size: 23 bytes of payload give 207 in
    // both. A head too short for a word is left as it is.
    put_u32le_at(b, 0, static_cast<std::uint32_t>(l + 184));
    put_u32le_at(b, 12, static_cast<std::uint32_t>(l + 184));
    b += std::string(session.substr(i.doc_offset + 208, l));
    b += row.state_tail;
    return b;
}

// Accepts capital letters and digits only, which is how cms6_form notices that the run has ended.
// The caller has to make sure that four bytes can be read.
bool chunk_tag(BytesView s, std::uint64_t c) {
    for (int k = 0; k < 4; ++k) {
        const auto ch = rd::u8(s, c + static_cast<std::uint64_t>(k));
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))) return false;
    }
    return true;
}

// Searches the block for the 6SMC mark instead of using the state's offset, then walks the chunks
// from DHSH, 36 bytes further on. Each has a 24-byte head with a 64-bit length at +8.
Bytes cms6_form(const InsertRecord& i, BytesView session) {
    const std::uint64_t end = std::min<std::uint64_t>(i.data_end, session.size());
    std::uint64_t c = i.block_start;
    while (c + 4 <= end && session.compare(c, 4, "6SMC") != 0) ++c;
    if (c + 4 > end) return {};
    const std::uint64_t h = c + 36;
    if (c + 60 > end || session.compare(h, 4, "DHSH") != 0) return {};
    bool apsh = false;
    std::uint64_t lgsh = 0, e = h, at = h;
    for (int k = 0; k < 32; ++k) {
        // Bytes that are no tag end the run without an error; e then still marks the end of the
        // last whole chunk, so padding stays out.
        if (at + 24 > end || !chunk_tag(session, at)) break;
        const std::uint64_t length = rd::u64(session, at + 8);
        // Written as a subtraction because at + 24 + length could wrap with a large 64-bit length.
        // The line above guarantees that end - at is at least 24.
        if (length > end - at - 24) return {};
        if (session.compare(at, 4, "APSH") == 0) apsh = true;
        if (session.compare(at, 4, "LGSH") == 0 && length != 0) lgsh = at + 24;
        at += 24 + length;
        e = at;
    }
    // An LGSH chunk without data leaves lgsh at 0 and so counts as missing.
    if (!apsh || lgsh == 0) return {};
    const std::uint64_t l = e - h;
    Bytes b;
    put_le32(b, static_cast<std::uint32_t>(l + 8));
    put_le32(b, 1);
    b += "CMS6";
    put_le32(b, static_cast<std::uint32_t>(l));
    b += std::string(session.substr(h, l));
    put_le32(b, 0);
    put_le32(b, 0);
    // Clears the first byte of the LGSH data; the 16 is the framing written ahead of the run.
    b[16 + (lgsh - h)] = '\0';
    return b;
}

// Works on a copy of the values, so a switched trigger does not reach the insert record and a
// later call sees the original list.
Bytes fabf_container(PluginTables& t, const InsertRecord& i, const PluginRow& row, bool on_midi_track, bool count_switch) {
    std::vector<float> values = i.values;
    const int k = midi_trigger_index(i.sig);
    // Only a trigger at exactly 0.0 is switched to 1.0; one that already differs is neither
    // changed nor counted.
    if (on_midi_track && !t.keep_plugin_midi && k >= 0 && static_cast<std::size_t>(k) < values.size() &&
        values[static_cast<std::size_t>(k)] == 0.0f) {
        values[static_cast<std::size_t>(k)] = 1.0f;
        if (count_switch) ++t.midi_trigger_switched;
    }
    const auto n = static_cast<std::uint32_t>(values.size());
    if (is_clap(row)) {
        if (i.sig.size() < 8) return {};
        fabfdoc::DocParts doc;
        for (float v : values) put_f32(doc.floats, v);
        doc.count = n;
        doc.preset = row.preset;
        doc.mid = 0;
        // Characters 4 to 7 of the signature name the plug-in in the document: FabFFC2p gives
        // FC2p.
        Bytes b = fabfdoc::doc_head(doc, i.sig.substr(4, 4));
        return b;
    }
    Bytes c = "FabF";
    put_le32(c, 2);
    put_le32(c, static_cast<std::uint32_t>(row.preset.size()));
    c += row.preset;
    put_le32(c, 0);
    put_le32(c, n);
    for (float v : values) put_f32(c, v);
    // Taken before the closing words. The first two of those still belong to the component, hence
    // the length + 8 in the VST3 frame; 12 and 0 are the controller's length and flag, and FFed, 0
    // and 1.0f are its 12 bytes.
    const auto length = static_cast<std::uint32_t>(c.size());
    put_le32(c, 1);
    put_le32(c, 1);
    put_le32(c, 12);
    put_le32(c, 0);
    c += "FFed";
    put_le32(c, 0);
    put_f32(c, 1.0f);
    if (!is_vst3(row)) return c;
    Bytes b;
    put_le32(b, length + 8);
    put_le32(b, 1);
    return b + c;
}

// Writes exactly n floats, 20 when the row gives no count: missing values become 0.0 and surplus
// ones are dropped. With 3 values and a lead of 2 zero bytes the length word is 14.
Bytes bare_float_list(const InsertRecord& i, const PluginRow& row) {
    const std::uint32_t n = row.list_count == 0 ? 20 : row.list_count;
    Bytes b;
    put_le32(b, 4 * n + row.list_lead);
    put_le32(b, 1);
    b += Bytes(row.list_lead, '\0');
    const std::string code = i.sig.substr(0, 8);
    for (std::uint32_t k = 0; k < n; ++k) {
        float v = k < i.values.size() ? i.values[k] : 0.0f;
        for (const ParamSteps& p : PARAM_STEPS) {
            if (p.index != k || code != p.code) continue;
            // Scales a step number to the range 0 to 1: with 5 steps, value 3 becomes 3 / 4 =
            // 0.75. With 2 steps or fewer the value is kept.
            if (p.steps > 2) v = v / static_cast<float>(p.steps - 1);
            break;
        }
        put_f32(b, v);
    }
    put_le32(b, 0);
    put_le32(b, 0);
    return b;
}

// Presents the AAX payload as a found region and runs the whole conversion on it, gates included.
// Kind 13 does not lead back here, so this goes one level deep. The source text matters:
// guessed_region compares it and refuses such a payload for VST3 unless it has the JUCE mark.
Bytes payload_rule(PluginTables& t, const InsertRecord& i, const PluginRow& row, BytesView session, bool on_midi_track, bool count_switch) {
    InsertRecord copy = i;
    copy.kind = 13;
    copy.doc_offset = i.aax_offset;
    copy.doc_length = i.aax_length;
    copy.doc_source = "AAX chunk after elck";
    copy.doc_copies = 1;
    return convert_plugin_state(t, copy, row, session, on_midi_track, count_switch);
}

// The order sets the preference: a wrapped payload for one signature, then the values as a bare
// list or a FabF container, then the payload. Values without a preset name or list form fall
// through to the payload, where more than one AAX sub-record means list_from_chunk.
Bytes value_list_rule(PluginTables& t, const InsertRecord& i, const PluginRow& row, BytesView session, bool on_midi_track, bool count_switch) {
    const bool payload = i.aax_length != 0;
    if (i.sig == "xlnAxaAK" && payload && i.aax_count == 1 && is_vst3(row) && i.aax_offset >= i.block_start &&
        i.aax_offset + i.aax_length <= i.data_end && rd::fits(session, i.aax_offset, i.aax_length))
        return wrap_juce_vst3(session.substr(i.aax_offset, i.aax_length));
    if (!i.values.empty()) {
        if (row.list_form) return bare_float_list(i, row);
        if (row.preset.empty()) {
            if (payload && i.aax_count > 1) return list_from_chunk(i, row, session);
            if (payload) return payload_rule(t, i, row, session, on_midi_track, count_switch);
            return {};
        }
        return fabf_container(t, i, row, on_midi_track, count_switch);
    }
    if (!payload) return {};
    if (i.aax_count > 1) return list_from_chunk(i, row, session);
    return payload_rule(t, i, row, session, on_midi_track, count_switch);
}

Bytes guessed_region(const InsertRecord& i, const PluginRow& row, BytesView session) {
    if (i.doc_length == 0 || !inside(i, session)) return {};
    const std::string state = state_of(i, session, i.doc_length);
    if (!is_vst3(row)) return state;
    // The test against block_start comes before the look back of 36 bytes, which keeps the read
    // inside the block.
    if (is_juce_vst3_id(row.ident, i) && i.doc_offset >= i.block_start + 36 && session.compare(i.doc_offset - 36, 4, "juce") == 0)
        return wrap_juce_vst3(state);
    if (i.doc_source && std::strcmp(i.doc_source, "AAX chunk after elck") == 0) return {};
    // Here the 12 bytes ahead of the state are a head whose last word repeats the state's length.
    // They are put back in front, and the whole goes out as both component and controller.
    if (i.doc_offset >= i.block_start + 12 && rd::u32(session, i.doc_offset - 12) == 0x0610D6DBu &&
        rd::u32(session, i.doc_offset - 4) == i.doc_length)
        return twice(std::string(session.substr(i.doc_offset - 12, 12)) + state);
    if (row.ident.find("{F2AEE70D00DE4F4E") != std::string::npos) {
        Bytes s;
        put_le32(s, i.doc_length);
        s += state;
        put_le32(s, 0);
        return twice(s);
    }
    if (i.doc_copies < 1) return {};
    Bytes b;
    // The first copy is flagged 1 as the component, later ones 0. A single copy gets an empty
    // controller after the loop.
    for (int c = 0; c < i.doc_copies; ++c) {
        put_le32(b, i.doc_length);
        put_le32(b, c == 0 ? 1 : 0);
        b += state;
    }
    if (i.doc_copies == 1) {
        put_le32(b, 0);
        put_le32(b, 0);
    }
    return b;
}

Bytes by_kind(PluginTables& t, const InsertRecord& i, const PluginRow& row, BytesView session, bool on_midi_track, bool count_switch) {
    const bool vst3 = is_vst3(row);
    switch (i.kind) {
        case 1: return vst3 ? fabfilter_split(i, session) : plain_form(i, row, session);
        case 0:
        case 2:
        case 3:
        case 4: return plain_form(i, row, session);
        case 5: return value_list_rule(t, i, row, session, on_midi_track, count_switch);
        case 6: {
            const std::string s = "#pgm=From Pro Tools\n" + state_of(i, session, i.doc_length);
            if (!vst3) return s;
            Bytes b;
            for (int flag : {1, 0}) {
                // The outer length includes the inner length word, hence the 4.
                put_le32(b, static_cast<std::uint32_t>(s.size() + 4));
                put_le32(b, static_cast<std::uint32_t>(flag));
                put_le32(b, static_cast<std::uint32_t>(s.size()));
                b += s;
            }
            return b;
        }
        case 7: {
            Bytes b;
            put_le32(b, i.doc_length);
            b += state_of(i, session, i.doc_length);
            put_le32(b, 7);
            return b + "Default";
        }
        case 8: {
            if (i.doc_length == 0) return {};
            const std::uint32_t p = i.doc_length + 16;
            const std::string head(reinterpret_cast<const char*>(i.zlib_head), 16), state = state_of(i, session, i.doc_length);
            Bytes b;
            if (vst3) {
                for (int flag : {1, 0}) {
                    put_le32(b, p);
                    put_le32(b, static_cast<std::uint32_t>(flag));
                    b += head + state;
                }
                return b;
            }
            put_le32(b, p);
            b += head + state;
            put_le32(b, 7);
            return b + "Default";
        }
        case 9: {
            if (i.doc_length == 0 || i.plugin_subcomp.size() != 4 || !inside(i, session)) return {};
            Bytes c;
            // These words are big-endian. The 28 covers the seven four-byte fields from this word
            // through XPst, so the count ends with the state and leaves out the Bypass text.
            put_be32(c, i.doc_length + 28);
            put_be32(c, 3);
            put_be32(c, 1);
            c += i.plugin_subcomp;
            c += i.setup.size() == 4 ? i.setup : std::string("setA");
            put_be32(c, i.doc_length);
            c += "XPst";
            c += state_of(i, session, i.doc_length);
            c += "<Bypass Version=\"1\" Bypass=\"0\" />\n";
            return framed(c);
        }
        case 10: {
            if (i.doc_length == 0 || !inside(i, session)) return {};
            const std::string s = state_of(i, session, i.doc_length);
            return vst3 ? framed(s) : s;
        }
        case 11: {
            if (i.doc_length == 0 || !inside(i, session)) return {};
            return twice(state_of(i, session, i.doc_length));
        }
        case 12: {
            if (!t.kontakt_state || i.doc_length == 0 || !inside(i, session) || row.ident.empty()) return {};
            Bytes s;
            // The count includes itself and the two words after it, 12 bytes.
            put_le32(s, i.doc_length + 12);
            put_le32(s, 0);
            put_le32(s, 1);
            s += state_of(i, session, i.doc_length);
            return vst3 ? framed(s) : s;
        }
        case 13: return guessed_region(i, row, session);
        default: return {};
    }
}

}  // namespace

// An index into the insert's value list, so 42 needs a list of at least 43 values; fabf_container
// checks that before use.
int midi_trigger_index(const std::string& sig) {
    if (sig == "FabFFC2p") return 42;
    if (sig == "FabFFS2a") return 699;
    return -1;
}

bool is_name_record(std::string_view b) {
    if (b.size() < 8) return false;
    const std::uint32_t n = common::be32(b, 4);
    // n counts bytes, two for each character, so it must be even. The limit of 128 is tested
    // before n + 8 is formed, which therefore cannot wrap.
    if (n % 2 != 0 || n < 2 || n > 128 || b.size() < n + 8) return false;
    for (std::size_t k = 8; k < 8 + n; k += 2) {
        const auto hi = static_cast<unsigned char>(b[k]), lo = static_cast<unsigned char>(b[k + 1]);
        if (hi != 0 || lo < 0x20 || lo > 0x7e) return false;
    }
    return true;
}

std::uint64_t find_cp_chunk(BytesView s, std::uint64_t from, std::uint64_t end, std::string_view tag) {
    std::uint64_t c = from;
    // Steps from head to head by 16 plus the length at +8: 68 bytes of data put the next head 84
    // further on. Every head needs CP as its third and fourth characters, and the search gives up
    // after 16 heads.
    for (int k = 0; k < 16 && c + 16 <= end && rd::fits(s, c, 16) && s[c + 2] == 'C' && s[c + 3] == 'P'; ++k) {
        if (s.compare(c, 4, tag) == 0) return c;
        c += 16 + std::uint64_t{rd::u32(s, c + 8)};
    }
    return 0;
}

// Needs an elck record followed by two records with the same name. The result is a 16-byte head,
// the count, the values as floats, then the other records, each behind its length.
Bytes list_from_chunk(const InsertRecord& i, const PluginRow& row, BytesView session) {
    std::vector<AaxSubRecord> subs;
    if (!split_aax_chunk(session, i.block_start, i.data_end, subs) || subs.size() < 3) return {};
    const AaxSubRecord& elck = subs[0];
    const std::uint32_t d = elck.length;
    // d <= 3 is tested first so that d - 4 cannot wrap. The data is 4 bytes and then entries of
    // 12, at least one: 28 bytes hold two.
    if (elck.tag != "elck" || d <= 3 || (d - 4) % 12 != 0 || d - 4 < 12) return {};
    auto data = [&](const AaxSubRecord& r) { return session.substr(r.offset, r.length); };
    const AaxSubRecord &a = subs[1], &b = subs[2];
    if (a.length <= 15 || b.length <= 15 || data(a).substr(0, 4) != data(b).substr(0, 4) || !is_name_record(data(a)) ||
        !is_name_record(data(b)))
        return {};
    const std::uint32_t na = common::be32(data(a), 4), nb = common::be32(data(b), 4);
    if (na != nb || data(a).substr(8, na) != data(b).substr(8, nb)) return {};
    const std::uint32_t n = (d - 4) / 12;
    Bytes out(16, '\0');
    put_le32(out, n);
    for (std::uint32_t k = 0; k < n; ++k) {
        const std::uint64_t e = elck.offset + 4 + 12ull * k;
        if (session.compare(e, 2, "d_") != 0) return {};
        // An entry is four characters starting with d_, then a big-endian double in two words,
        // which is narrowed to a float.
        const std::uint64_t bits = (std::uint64_t{common::be32(session, e + 4)} << 32) | common::be32(session, e + 8);
        double v;
        std::memcpy(&v, &bits, 8);
        put_f32(out, static_cast<float>(v));
    }
    for (std::size_t k = 1; k < subs.size(); ++k) {
        // The two name records are written out as well; only mdfy and elck are left out.
        if (subs[k].tag == "mdfy" || subs[k].tag == "elck") continue;
        put_le32(out, subs[k].length);
        out += std::string(data(subs[k]));
    }
    // Filled in last, since the size is known only now; the 16 bytes of head are not counted.
    common::set_le32(out, 0, static_cast<std::uint32_t>(out.size() - 16));
    return is_vst3(row) ? framed(out) : out;
}

Bytes convert_plugin_state(PluginTables& t, const InsertRecord& i, const PluginRow& row, BytesView session, bool on_midi_track, bool count_switch) {
    // Keys in this set lose their state except for kinds 1 and 10.
    if (!t.overridden_keys.empty() && t.overridden_keys.count(insert_key(i)) && i.kind != 1 && i.kind != 10) return {};
    if (i.sig == "Lin66SAX") return cms6_form(i, session);
    if (is_clap(row)) {
        bool go = i.kind == 1 || i.kind == 2 || i.kind == 13;
        if (i.kind == 5) {
            // a is a value list that fabf_container can write as a document; b is a single payload
            // that value_list_rule will reach, because no usable list comes before it.
            const bool a = !row.preset.empty() && !row.list_form && !i.values.empty() && i.sig.starts_with("FabF");
            const bool b = i.aax_length != 0 && i.aax_count == 1 && !(!i.values.empty() && (row.list_form || !row.preset.empty()));
            go = a || b;
        }
        if (!go) return {};
    }
    if (i.kind == 2 && is_vst3(row)) return convert_juce_state(i, row, session);
    // Rows of this form take kind 4 only; other kinds give nothing instead of falling through to
    // by_kind.
    if (!row.state_head.empty() && row.head_form) return i.kind == 4 ? cmxh_rule(i, row, session) : Bytes{};
    return by_kind(t, i, row, session, on_midi_track, count_switch);
}

}  // namespace zud
