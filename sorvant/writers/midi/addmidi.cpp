/*
 * Builds an empty track by taking a stored template track, testing its bytes against the layout
 * expected, and putting new names, ids and numbers in place of its own. add_midi leads: it opens
 * the session, works out the new values from the session's lists, has rewrite or rewrite_inst
 * remake the template, and then moves the six template blocks into the tree beside the counts that
 * must grow with them. The offset index is remade after that, and the serialized result is parsed
 * again before it is returned. The strip helpers hand out pointers into a strip's own runs, so
 * they hold only while that strip lives. main feeds the output of one add_midi call to the next
 * and writes the file after the last.
 */
#include "sorvant/writers/midi/addmidi.hpp"

#include <filesystem>
#include <iostream>
#include <set>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "container/blocks_names.hpp"
#include "container/blocks_session.hpp"
#include "sorvant/session/stripvalues.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/writers/midi/addinst_template.hpp"
#include "sorvant/writers/midi/addmidi_template.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"
#include "sorvant/session/sessiontool.hpp"
#include "sorvant/writers/tracks/setmute.hpp"

namespace addmidi {

using namespace blocks::names;

// ---- MIDI and instrument strip fields ------------------------------------------------------------

const std::vector<int> INST_SHAPE = {0x102d, 4, 0x2627, 0x260d, 4, 0x260d, 2, 0x260d, 2, 0x260d, 2, 0x260d, 2,
                                     0x260d, 2, 0x260d, 2, 0x260d, 2, 0x260d, 2, 0x260d, 2, 0x260d, 63, 0x2010,
                                     8, 0x206f, 0x2611, 235, 0x4856, 2};

namespace {

// Positions matter as well as values: strip_parts takes part 1 as the 13-byte run, 3 as the 0x2010
// and 6 as the 23-byte run, so an element put in here shifts those subscripts.
const std::vector<int> MIDI_SHAPE = {0x102d, 13, 0x2611, 0x2010, 8, 0x206f, 23};

// Whether the strip's parts are the shape's: a block by its content type, a run by its length
// (content types stand from 0x1000 up, run lengths below).
bool has_shape(const Block* strip, const std::vector<int>& shape) {
    // The sizes are compared first, so the loop can index both lists with one subscript.
    if (strip->parts.size() != shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const ptxtree::Part& p = strip->parts[i];
        const bool block = shape[i] >= 0x1000;
        // The kind is settled before the next line calls block() or raw(), which suit just one
        // kind of part.
        if (p.is_block() != block) return false;
        if (block ? p.block()->ctype != shape[i] : p.raw()->data.size() != static_cast<std::size_t>(shape[i])) return false;
    }
    return true;
}

// Goes through unsigned char because plain char may be signed: the byte 0xff has to read as 255,
// not -1, for the comparisons with 128 and with u32 values.
unsigned byte_at(BytesView b, std::size_t i) { return static_cast<unsigned char>(b[i]); }

// Refuses none as well as several, so callers can use the result without a null test.
Block* one_2619(Block* b102d, const std::string& what) {
    const auto k = kids(b102d, 0x2619);
    need(k.size() == 1, cfmt("%s: %zu 0x2619", what.c_str(), k.size()));
    return k[0];
}

// The flag runs of the one 0x2015 in the strip's 0x2010 > 0x200a and the run after its 0x2434.
void display_parts(Block* b2010, StripParts& f, const std::string& what, bool midi) {
    const auto k200a = kids(b2010, 0x200a);
    // With no 0x200a, or more than one, the list is left empty, so the one test below covers both
    // levels.
    const auto k2015 = k200a.size() == 1 ? kids(k200a[0], 0x2015) : std::vector<Block*>{};
    need(k2015.size() == 1, what + ": no single 0x200a > 0x2015");
    Block* b2015 = k2015[0];
    f.f1 = raw_at(b2015, 1, "0x2015 flag run");
    const ptxtree::Part& last = b2015->parts.back();
    // Null when the last part is a block; the test below looks at the pointer before it reads the
    // run.
    f.f2 = last.is_raw() ? last.raw() : nullptr;
    const std::size_t n1 = f.f1->data.size();
    // A MIDI strip must have exactly 62 bytes in the first run, while an instrument strip may have
    // any length from 22 up. The length is tested before byte 0 is read. Byte 0 and the second
    // number of the 8-byte run are flags, so a value above 1 means another layout.
    need((midi ? n1 == 62 : n1 >= 22) && byte_at(f.f1->data, 0) <= 1 && f.f2 && f.f2->data.size() == 8 && u32(f.f2->data, 4) <= 1,
         what + (midi ? ": the flag runs of 0x2015 are not the 62-byte and the 8-byte one" : ": the flag runs of 0x2015"));
    const auto k2434 = kids(b2015, 0x2434);
    need(k2434.size() == 1, cfmt("%s: %zu 0x2434", what.c_str(), k2434.size()));
    // One past the 0x2434, which may be one past the last part; the next line tests for that
    // before it indexes.
    const std::size_t at = blocks::part_index(b2015, k2434[0]) + 1;
    f.idx = at < b2015->parts.size() && b2015->parts[at].is_raw() ? b2015->parts[at].raw() : nullptr;
    need(f.idx && f.idx->data.size() == 4, what + ": no 4-byte run after 0x2434");
}

// A strip's one 0x2611 and that one's one child of the content type; none otherwise.
Block* in_2611(Block* strip, int ctype) {
    // Gives null instead of refusing, so the readers can answer "no value" while set_patch turns
    // the same null into a refusal.
    const auto k2611 = kids(strip, 0x2611);
    if (k2611.size() != 1) return nullptr;
    const auto k = kids(k2611[0], ctype);
    return k.size() == 1 ? k[0] : nullptr;
}

}  // namespace

// Checks a MIDI strip and returns pointers to the runs that rewrite changes. Nothing is copied, so
// an edit through the result changes the strip itself. add_midi calls it again on the finished
// session to prove that the new strip kept the form.
StripParts strip_parts(Block* strip, const std::string& what) {
    need(has_shape(strip, MIDI_SHAPE), what + ": the strip is not 0x102d, 13 bytes, 0x2611, 0x2010, 8 bytes, 0x206f, 23 bytes");
    const auto& ps = strip->parts;
    StripParts f;
    f.b2619 = one_2619(ps[0].block(), what);
    f.place = ps[1].raw();
    const auto& p = f.place->data;
    // The run is the place, a fixed 1 in four bytes, the place again and a final byte 1, which
    // makes 4 + 4 + 4 + 1 = 13. The two places must agree, since rewrite later writes one number
    // to both. has_shape has already proved the length.
    need(p.compare(4, 4, "\x01\x00\x00\x00", 4) == 0 && byte_at(p, 12) == 1 && u32(p, 0) == u32(p, 8),
         cfmt("%s: the 13-byte run is %s", what.c_str(), common::hex(p).c_str()));
    f.tail = ps[6].raw();
    const auto& t = f.tail->data;
    // The length 6 has to be given, because the literal starts with a zero byte and would
    // otherwise end there. With the 15 zeros it makes the 21 bytes from offset 2 to the end of the
    // 23.
    const Bytes rest = Bytes("\x00\x00\x00\x01\x00\x00", 6) + Bytes(15, '\0');
    // The place stands here a third time but in one byte, so a strip whose place is above 255
    // cannot pass.
    need(byte_at(t, 0) == 1 && byte_at(t, 1) == u32(p, 0) && t.compare(2, 21, rest) == 0,
         cfmt("%s: the 23-byte run is %s", what.c_str(), common::hex(t).c_str()));
    display_parts(ps[3].block(), f, what, true);
    return f;
}

// The counterpart of strip_parts for instrument strips. Its subscripts follow INST_SHAPE: 1 is the
// 4-byte width run, 2 the 0x2627, 24 the 63-byte run, 25 the 0x2010 and 29 the 235-byte run.
StripParts inst_parts(Block* strip, const std::string& what) {
    need(has_shape(strip, INST_SHAPE), what + ": the strip is not an instrument strip of the form taught");
    const auto& ps = strip->parts;
    StripParts f;
    f.b2619 = one_2619(ps[0].block(), what);
    f.width = ps[1].raw();
    const auto& w = f.width->data;
    // The first byte is the channels less one, 0 for mono and 1 for stereo; the other three are
    // fixed.
    need(byte_at(w, 0) <= 1 && w.compare(1, 3, "\xff\xff\x01", 3) == 0, cfmt("%s: the width run is %s", what.c_str(), common::hex(w).c_str()));
    f.b2627 = ps[2].block();
    f.cnt = ps[24].raw();
    const auto& c = f.cnt->data;
    // The 63 bytes are two 1 bytes, the slot count in two bytes, ten 4-byte counters from 4 to 43,
    // eight zeros, the place at 52, the bytes 1 and 0, the place again at 58 and a last 1. The
    // counters are not tested, as they differ from strip to strip.
    need(c.compare(0, 2, "\x01\x01", 2) == 0 && u16(c, 2) == blocks::SLOTS && c.compare(44, 8, Bytes(8, '\0')) == 0 &&
             c.compare(56, 2, "\x01\x00", 2) == 0 && u32(c, 52) == u32(c, 58) && byte_at(c, 62) == 1,
         cfmt("%s: the 63-byte run is %s", what.c_str(), common::hex(c).c_str()));
    f.guids = ps[29].raw();
    const auto& g = f.guids->data;
    // The width byte follows the two-byte slot count and its 16-byte GUIDs, and the place follows
    // the width byte.
    constexpr std::size_t width_at = GUID_AT + 2 + 16 * blocks::SLOTS;
    // Width and place are compared with the two runs read above, so a strip whose runs disagree is
    // refused before rewrite_inst changes one of them.
    need(u16(g, GUID_AT) == blocks::SLOTS && g[width_at] == w[0] && u32(g, width_at + 1) == u32(c, 52),
         what + ": the 235-byte run does not hold ten GUIDs, the width and the place");
    display_parts(ps[25].block(), f, what, false);
    return f;
}

// Writes just the values given; a fader or pan left out keeps what the strip holds. At width 1
// mix.pan is used and panl and panr are ignored; at the other width it is the reverse.
void set_inst_mix(Block* strip, int width, const Mix& mix, const std::string& what) {
    const stripvalues::Places F = stripvalues::fields_of(*strip, what);
    if (mix.vol) {
        const int v = *mix.vol;
        // BOTTOM is accepted by itself, next to the range from VOL_MIN to VOL_MAX.
        need(v == stripvalues::BOTTOM || (v >= stripvalues::VOL_MIN && v <= stripvalues::VOL_MAX), cfmt("%s: a fader of %d tenths", what.c_str(), v));
        stripvalues::write_value(F, "vol", v);
    }
    // Pointers to the optionals are kept, not their values, so that a pan not given stays distinct
    // from a pan of 0.
    std::vector<std::pair<const std::optional<int>*, const char*>> keys;
    if (width == 1) keys = {{&mix.pan, "pan"}};
    else keys = {{&mix.panl, "pan"}, {&mix.panr, "panr"}};
    for (const auto& [value, field] : keys) {
        if (!*value) continue;
        const int v = **value;
        need(v >= -100 && v <= 100, cfmt("%s: a pan of %d", what.c_str(), v));
        stripvalues::write_value(F, field, v);
    }
    if (mix.mute) {
        const setmute::Fields m = setmute::fields_of(*strip, what);
        // A strip has its mute in more than one run, and all the places found are set together.
        // The value 1 is the one value written; nothing here clears a mute.
        for (const auto& [run, at] : m.places) run->edit()[at] = '\x01';
    }
}

// Reads back what set_inst_mix writes, in the order fader, pan, right pan, mute. The right pan is
// read at either width.
std::tuple<int, int, int, bool> inst_mix(Block* strip, int width, const std::string& what) {
    const stripvalues::Places F = stripvalues::fields_of(*strip, what);
    const setmute::Fields m = setmute::fields_of(*strip, what);
    const bool fresh = width == 2;
    return {stripvalues::read_value(F, "vol", what), stripvalues::read_value(F, "pan", what, fresh), stripvalues::read_value(F, "panr", what, fresh),
            m.value != 0};
}

// Works on a strip that has no patch yet. The bytes 80 ff 00 c0 at 16 mark that state, and program
// 5 turns them into 05 00 00 c0. A second call on the same strip is therefore refused.
void set_patch(Block* strip, int prog, const std::string& what) {
    need(prog >= 0 && prog <= 127, cfmt("%s: a program of %d", what.c_str(), prog));
    Block* b2036 = in_2611(strip, 0x2036);
    need(b2036 != nullptr, what + ": not one 0x2036 in one 0x2611");
    Raw* r = raw_at(b2036, 0, "0x2036");
    const auto& d = r->data;
    need(d.size() == 67 && d.compare(16, 4, "\x80\xff\x00\xc0", 4) == 0,
         cfmt("%s: the 0x2036 run is not a track's with no patch (%s)", what.c_str(), common::hex(d.substr(0, 22)).c_str()));
    r->edit()[16] = static_cast<char>(prog);
    r->edit()[17] = '\0';
}

// A first byte of 128 or more, such as the 0x80 of a strip without a patch, gives no value, and so
// does a run too short to hold the two bytes.
std::optional<int> read_patch(Block* strip) {
    Block* b2036 = in_2611(strip, 0x2036);
    if (!b2036) return std::nullopt;
    const auto& d = raw_at(b2036, 0, "0x2036")->data;
    if (d.size() >= 18 && byte_at(d, 16) < 128 && d[17] == 0) return byte_at(d, 16);
    return std::nullopt;
}

// The mute of a MIDI strip is held three times: as a number at 4 and a byte at 26 of the 0x2036
// run, and as the first value of the mute lane in 0x260a. All must change together. A strip that
// is muted already is refused.
void set_midi_mute(Block* strip, const std::string& what) {
    const auto k2611 = kids(strip, 0x2611);
    need(k2611.size() == 1, cfmt("%s: %zu 0x2611", what.c_str(), k2611.size()));
    const auto k2036 = kids(k2611[0], 0x2036), k260a = kids(k2611[0], 0x260a);
    need(k2036.size() == 1 && k260a.size() == 1, what + ": the 0x2611 does not hold one 0x2036 and one 0x260a");
    Raw* r = raw_at(k2036[0], 0, "0x2036");
    // A copy, because the run it came from is replaced below while its pieces are still being
    // read.
    const Bytes d(r->data);
    need(d.size() == 67 && u32(d, 4) == 0 && d[26] == 0,
         cfmt("%s: the 0x2036 run is not an unmuted track's (%s)", what.c_str(), common::hex(d.substr(0, 30)).c_str()));
    // The pieces are 4 kept, 4 new, 18 kept, 1 new and the last 40 kept, so the run stays at 67
    // bytes.
    r->edit() = d.substr(0, 4) + blocks::p32(1) + d.substr(8, 18) + Bytes(1, '\x01') + d.substr(27);
    Raw* lane = raw_at(k260a[0], 0, "0x260a");
    const Bytes l(lane->data);
    need(l.size() == 30 && l[26] == 0 && l[27] == 0, what + ": the mute lane is not an empty lane at 0");
    // Again of equal length: 26 kept, 2 new and 2 kept make the 30 bytes tested above.
    lane->edit() = l.substr(0, 26) + Bytes("\x01\x00", 2) + l.substr(28);
}

// No value means that the strip could not be read, which is not the same as false. Just the number
// at 4 is looked at; the other two places set by set_midi_mute are not compared.
std::optional<bool> midi_muted(Block* strip) {
    Block* b2036 = in_2611(strip, 0x2036);
    if (!b2036) return std::nullopt;
    const auto& d = raw_at(b2036, 0, "0x2036")->data;
    if (d.size() < 8) return std::nullopt;
    return u32(d, 4) == 1;
}

std::optional<MidiLevel> midi_level(Block* strip) {
    Block* b2036 = in_2611(strip, 0x2036);
    if (!b2036) return std::nullopt;
    const auto& d = raw_at(b2036, 0, "0x2036")->data;
    // The two values are in bytes 0 and 8, and 128 or more in either gives no level at all.
    // set_patch writes 16 and 17 and set_midi_mute writes 4 to 7 and 26, so neither disturbs the
    // level.
    if (d.size() < 9 || byte_at(d, 0) >= 128 || byte_at(d, 8) >= 128) return std::nullopt;
    return MidiLevel{static_cast<int>(byte_at(d, 0)), static_cast<int>(byte_at(d, 8))};
}

// ---- templates and their rewrites ------------------------------------------------------------------

namespace {

// Unpacks a template and fixes the order of its six blocks. The rest of the code relies on that
// order by number: 0 and 1 are the two 0x251a, 2 the playlist, 3 the 0x210b, 4 the strip and 5 the
// 0x2589.
Template decoded(const templatelib::TemplateData& data, int strip, int ordinal, const std::string& kind) {
    Template t{Bytes(), templatelib::decode_blocks(data), std::string(data.source), ordinal};
    const int want[] = {0x251a, 0x251a, 0x1057, 0x210b, strip, 0x2589};
    bool six = t.blocks.size() == 6;
    // The flag stands in the loop condition, so a list of another length is never indexed.
    for (std::size_t i = 0; six && i < 6; ++i) six = t.blocks[i]->ctype == want[i];
    need(six, "the template is not the six blocks of " + kind);
    t.entry = templatelib::unpack(data.entry);
    return t;
}

}  // namespace

// Decoded anew for each track, because rewrite changes the blocks in place and add_midi then moves
// them into the session's tree.
Template template_() {
    return decoded({addmidi_template::SOURCE, addmidi_template::ENTRY, addmidi_template::BLOCKS}, 0x2620, addmidi_template::ORDINAL,
                   "a MIDI track");
}

// A width other than 2 gets the mono template; add_midi refuses widths other than 1 and 2 before
// it comes here.
Template inst_template(int width) {
    using namespace addinst_template;
    if (width == 2) return decoded({SOURCE, STEREO_ENTRY, STEREO_BLOCKS}, 0x2621, STEREO_ORDINAL, "an instrument track");
    return decoded({SOURCE, MONO_ENTRY, MONO_BLOCKS}, 0x2621, MONO_ORDINAL, "an instrument track");
}

// Tells the level a new track starts with by reading the template's strip without changing it; a
// width of 0 asks for the MIDI template.
std::optional<MidiLevel> new_level(int inst_width) {
    Template t = inst_width ? inst_template(inst_width) : template_();
    return midi_level(t.blocks[4].get());
}

// Reads the name, the time base and the 12-byte playlist id of a playlist block. The clips between
// the first and the last run are passed over.
Playlist read_1057(Block* b, const std::string& what) {
    const auto& first = raw_at(b, 0, "0x1057")->data;
    const auto [name, q] = pstr(first, 0);
    need(first.size() == q + 4, what + ": the first run of 0x1057 is not name and a count");
    const ptxtree::Part& last = b->parts.back();
    need(last.is_raw(), what + ": 0x1057 does not end in the 17-byte run taught (a block)");
    const auto& d = last.raw()->data;
    // The 17 bytes are the time base, four zeros and the playlist id from 5 to 16. A first byte of
    // 2 means ticks and 1 means samples. The id must begin with NEW_ID.
    need(d.size() == 17 && (d[0] == 1 || d[0] == 2) && d.compare(1, 4, Bytes(4, '\0')) == 0 && d.compare(5, 4, templatelib::NEW_ID) == 0,
         cfmt("%s: 0x1057 does not end in the 17-byte run taught (%s)", what.c_str(), common::hex(d).c_str()));
    return Playlist{name, d[0] == 2, d.substr(5, 12)};
}

namespace {

// The template's own name, track id and playlist id, and the new entry.
struct Own {
    Bytes tname, ttid, tpid, entry;
};

// The entry, the two 0x251a, the playlist and the 0x210b of a template of the kind (1 MIDI, 7
// instrument), tested and given the new track's values. `word` is the u16 after the name in
// the entry (the channels less one of an instrument track).
Own rewrite_lists(unsigned kind, unsigned word, const Bytes& entry, const templatelib::Blocks& blocks, const Values& V,
                  const std::string& what, const std::string& word_kind, const std::string& entry_kind) {
    using blocks::mkstr;
    using blocks::p32;
    need(entry.size() >= 2 && u16(entry, 0) == kind, what + ": the name-list entry is not " + word_kind + "'s");
    const auto [tname, q] = pstr(entry, 2);
    // After the name, which ends at q, come the two-byte word, four zeros, the 12-byte track id
    // from q + 6, the shown byte at q + 18 and two zeros, hence q + 21 in all. The full length is
    // tested, so nothing unknown can trail the entry.
    need(entry.size() == q + 21 && entry.compare(q, 6, blocks::p16(word) + Bytes(4, '\0')) == 0 &&
             entry.compare(q + 6, 4, templatelib::NEW_ID) == 0 && entry.compare(q + 19, 2, Bytes(2, '\0')) == 0,
         what + ": not the entry of " + entry_kind + " made by Pro Tools 2026");
    // The old name and id are saved before anything is overwritten, since the later steps find
    // their targets by them. The playlist id is filled in further down.
    Own own{tname, entry.substr(q + 6, 12), Bytes(), Bytes()};
    // V.shown goes into a single byte; add_midi has made sure that it is below 256.
    own.entry = entry.substr(0, 2) + mkstr(V.name) + entry.substr(q, 6) + V.tid + Bytes(1, static_cast<char>(V.shown)) + entry.substr(q + 19);
    for (int set = 0; set < 2; ++set) {
        Raw* r = raw_at(blocks[static_cast<std::size_t>(set)].get(), 0, "0x251a");
        const Bytes d(r->data);
        const std::string bad = what + ": 0x251a is not an empty new " + (kind == 1 ? "MIDI" : "instrument") + " track's";
        need(d.size() >= 2 && u16(d, 0) == kind, bad);
        std::size_t s = 0;
        // This test also sets s, the offset remade_251a needs, so it has to run before the run is
        // remade.
        need(!blocks::misfit_251a(d, tname, own.ttid, std::nullopt, s), bad);
        r->edit() = blocks::remade_251a(d, s, V.name, V.tid, V.shown);
    }
    Block* b1057 = blocks[2].get();
    const Playlist pl = read_1057(b1057, what);
    own.tpid = pl.pid;
    // The two ids share their first 8 bytes and the playlist's last number is one higher: a track
    // ending in 100 has a playlist ending in 101. A template that breaks this pattern is not one
    // the new ids would fit.
    need(pl.name == tname && pl.ticks && pl.pid.compare(0, 8, own.ttid, 0, 8) == 0 && u32(pl.pid, 8) == u32(own.ttid, 8) + 1,
         what + ": the template's 0x1057 is not a tick-based playlist whose id follows the track's");
    Raw* first = raw_at(b1057, 0, "0x1057");
    need(kind == 1 || u32(first->data, static_cast<std::int64_t>(first->data.size() - 4)) == 0, what + ": the template's playlist holds clips");
    first->edit() = mkstr(V.name) + Bytes(4, '\0');
    Raw* last = b1057->parts.back().raw();
    // The first five bytes keep the time base and the zeros that read_1057 tested; the new
    // playlist id takes the other twelve.
    last->edit() = last->data.substr(0, 5) + V.pid;
    Block* b210b = blocks[3].get();
    blocks::remake_210b(b210b, own.tname, own.ttid, V.name, V.tid, what);
    return own;
}

// The name and the three track ids of the strip's 0x2619.
void rewrite_2619(Block* b2619, const Own& own, const Values& V, const std::string& what) {
    Raw* first = raw_at(b2619, 0, "0x2619");
    const auto [sname, s] = pstr(first->data, 0);
    need(sname == own.tname, cfmt("%s: 0x2619 holds the name %s", what.c_str(), repr(sname).c_str()));
    std::size_t ids = 0;
    for (const auto& part : b2619->parts)
        if (part.is_raw()) ids += common::count_of(part.raw()->data, own.ttid);
    // Counted before the replacement, so that a template with an id more or less is refused and
    // not half changed. The loop looks at the block's own runs, not into its child blocks.
    need(ids == 3, cfmt("%s: the track id occurs %zu times in 0x2619, expected 3", what.c_str(), ids));
    // The name may change length, so the run is rebuilt around it; the loop after it then works on
    // the rebuilt run too.
    first->edit() = blocks::mkstr(V.name) + first->data.substr(s);
    for (auto& part : b2619->parts)
        if (part.is_raw()) part.raw()->edit() = common::replace_all(part.raw()->data, own.ttid, V.tid);
}

// The track's number from 1 and the newest-track flags.
void rewrite_flags(const StripParts& f, const Values& V) {
    // Written through the pointers that strip_parts or inst_parts returned, which is why the same
    // code serves both kinds of strip.
    f.idx->edit() = blocks::p32(V.idx210);
    f.f1->edit()[0] = '\x01';
    f.f2->edit() = f.f2->data.substr(0, 4) + blocks::p32(1);
}

// The number written here counts from 0, unlike the one in the strip. The shown mark in the next
// two bytes is tested and kept.
void rewrite_2589(Block* b2589, const Values& V, const std::string& what) {
    Raw* r = raw_at(b2589, 0, "0x2589");
    need(r->data.size() >= 4 && u16(r->data, 2) == 1, what + ": 0x2589 is not a shown track's");
    r->edit() = blocks::p16(V.n) + r->data.substr(2);
}

// None of the template's own values is left in the new entry and blocks.
void prove_gone(const Bytes& entry, const templatelib::Blocks& blocks, const std::vector<std::pair<Bytes, std::string>>& own) {
    // Everything is joined into one string and searched once per value. A chance match across a
    // seam could cause a needless refusal but could not hide a value left behind. It must run
    // after the other edits.
    Bytes blob = entry;
    for (const auto& b : blocks) blob += templatelib::emit(*b);
    for (const auto& [value, word] : own) need(blob.find(value) == Bytes::npos, "the template's own " + word + " is still in the new track");
}

}  // namespace

// Turns the MIDI template into the new track, in place, and returns its name-list entry.
// rewrite_lists comes first because it yields the old name and ids that the strip's block is
// searched for.
Bytes rewrite(const Bytes& entry, const templatelib::Blocks& blocks, const Values& V, const std::string& what) {
    const Own own = rewrite_lists(1, 0, entry, blocks, V, what, "a MIDI track", "a MIDI track");
    const StripParts f = strip_parts(blocks[4].get(), what);
    rewrite_2619(f.b2619, own, V, what);
    // The template's known place must be found before it is replaced; this shows that the number
    // at this offset is the place.
    need(static_cast<int>(u32(f.place->data, 0)) == addmidi_template::ORDINAL,
         cfmt("%s: the strip's place among the MIDI tracks is not the template's %d", what.c_str(), addmidi_template::ORDINAL));
    const Bytes m = blocks::p32(V.m);
    // The place is written twice, with the fixed bytes kept between and after.
    f.place->edit() = m + f.place->data.substr(4, 4) + m + f.place->data.substr(12);
    // One byte holds the place here. A number above 255 would be cut, and strip_parts would then
    // refuse the strip when the session is read back.
    f.tail->edit()[1] = static_cast<char>(V.m);
    rewrite_flags(f, V);
    rewrite_2589(blocks[5].get(), V, what);
    prove_gone(own.entry, blocks, {{own.ttid, "track id"}, {own.tpid, "playlist id"}});
    return own.entry;
}

// Does for an instrument template what rewrite does for a MIDI one, with the counters, GUIDs and
// mix added. The strip's parts are returned as well, because the offset index needs the 0x2627
// among them.
std::pair<Bytes, StripParts> rewrite_inst(const Bytes& entry, const templatelib::Blocks& blocks, int width, int ordinal, const Values& V,
                                          const std::string& what) {
    const unsigned word = static_cast<unsigned>(width - 1);
    const Own own = rewrite_lists(7, word, entry, blocks, V, what, "an instrument track",
                                  cfmt("a %d-channel instrument track", width));
    Block* strip = blocks[4].get();
    const StripParts f = inst_parts(strip, what);
    rewrite_2619(f.b2619, own, V, what);
    need(byte_at(f.width->data, 0) == word, cfmt("%s: the width run is not a %d-channel track's", what.c_str(), width));
    // Copied so that the slices below still come from the old run when the new one is put
    // together.
    const Bytes c(f.cnt->data);
    need(static_cast<int>(u32(c, 52)) == ordinal, cfmt("%s: the strip's place among the 0x1057 is not the template's %d", what.c_str(), ordinal));
    Bytes counters;
    for (std::uint32_t v : V.counters) counters += blocks::p32(v);
    const Bytes m = blocks::p32(V.m);
    // The sum 4 + 40 + 8 + 4 + 2 + 4 + 1 gives 63 only if V.counters holds exactly one number for
    // each slot.
    f.cnt->edit() = c.substr(0, 4) + counters + c.substr(44, 8) + m + c.substr(56, 2) + m + c.substr(62);
    const Bytes g(f.guids->data);
    constexpr std::size_t first = GUID_AT + 2, width_at = GUID_AT + 2 + 16 * blocks::SLOTS;
    std::vector<std::pair<Bytes, std::string>> gone{{own.ttid, "track id"}, {own.tpid, "playlist id"}};
    // The old GUIDs are collected before they are overwritten, so that prove_gone can look for
    // them afterwards.
    for (std::size_t k = 0; k < blocks::SLOTS; ++k) gone.emplace_back(g.substr(first + 16 * k, 16), "GUID");
    Bytes guids;
    for (const Bytes& x : V.guids) guids += x;
    // The width byte is kept and the four bytes after it become the place, which is why the tail
    // starts at width_at + 5. V.guids must bring 16 bytes for each slot, or all that follows would
    // shift.
    f.guids->edit() = g.substr(0, first) + guids + g.substr(width_at, 1) + m + g.substr(width_at + 5);
    rewrite_flags(f, V);
    rewrite_2589(blocks[5].get(), V, what);
    if (!V.mix.empty()) set_inst_mix(strip, width, V.mix, what);
    prove_gone(own.entry, blocks, gone);
    return {own.entry, f};
}


// ---- the adder -----------------------------------------------------------------------------------

namespace {


// The new track's blocks that the offset index names.
struct NewBlocks {
    // These pointers do not own the blocks. add_midi fills them while the template still holds the
    // blocks, and the index records made from them go on naming the same blocks inside the tree.
    Block* a1 = nullptr;
    Block* a2 = nullptr;
    Block* b1057 = nullptr;
    Block* strip = nullptr;
    Block* b2627 = nullptr;  // an instrument strip's; none for a MIDI track
};

// IN's index model (`entries`, changed in place) with the new track joined: its records in the
// 0x2519, first-set, 0x2624 and 0x1058 entries, its second-set entry after the last track's and,
// for an instrument track, its strip entry after the last entry below 0x2624; the seven entries
// that hang off the last track's number moved to the new one.
blocks::Model new_index(blocks::Model& entries, const Lists& S, const NewBlocks& t, std::vector<std::string>& changed) {
    // S still describes the session as it was opened, which is what the old index must match. The
    // check of each list's order against S comes before the new record is added to it.
    const int n = S.n;
    const Bytes z = five(0, 0), one0 = five(1, 0), on_n = five(1, n), on_next = five(1, n + 1);
    auto rec = [](Block* b) { return Record{1, {b}, blocks::ZERO6}; };
    auto set2_entry = [&](int num) { return blocks::Entry{{Step{0x2519, nullptr, five(1, num)}, Step{0x251a, S.b2519, z}}, {rec(t.a2)}}; };
    auto strip_entry = [&](int num) {
        return blocks::Entry{{Step{0x2624, nullptr, five(1, num)}, Step{0x2621, S.b2624, z}, Step{0x2627, t.strip, z}}, {rec(t.b2627)}};
    };
    auto with = [](Block* first, const std::vector<Block*>& rest) {
        std::vector<Block*> v{first};
        v.insert(v.end(), rest.begin(), rest.end());
        return v;
    };
    auto lists = [](const std::vector<Record>& rr, const std::vector<Block*>& want) { return addtracks::same(addtracks::listed(rr), want); };
    // Strip entries follow the 0x2624 entry, so the last entry that begins with 0x2624 is the one
    // the new strip's entry goes behind.
    std::optional<std::size_t> last_2624;
    for (std::size_t ei = 0; ei < entries.size(); ++ei)
        if (!entries[ei].steps.empty() && entries[ei].steps[0].ctype == 0x2624) last_2624 = ei;
    need(last_2624.has_value(), "index: no entry begins with 0x2624, where the new strip's would follow");
    const bool inst = t.b2627 != nullptr;
    // Counts how often each kind of change was made. The totals are tested after the loop, so a
    // missing or doubled entry refuses the session and does not pass unnoticed.
    std::map<std::string, int> done{{"2519", 0}, {"251a-list", 0}, {"251a-entry", 0}, {"renumbered", 0}, {"2624", 0}, {"1058", 0}};
    blocks::Model out;
    const std::size_t before = entries.size();
    for (std::size_t ei = 0; ei < entries.size(); ++ei) {
        blocks::Entry& e = entries[ei];
        auto& st = e.steps;
        auto& rr = e.records;
        const bool is_2624 = blocks::path_is(st, {{0x2624, one0}});
        // The usual case, where the last such entry belongs to an earlier strip: it passes
        // unchanged and the new one follows. When the 0x2624 list entry is itself the last, the
        // branch further down does the same after adding its record.
        if (inst && ei == *last_2624 && !is_2624) {
            out.push_back(std::move(e));
            out.push_back(strip_entry(n + 1));
            continue;
        }
        if (blocks::path_is(st, {{0x2519, one0}})) {
            need(lists(rr, with(S.b2519, S.set2)), "index: the 0x2519 entry does not list the block and the second set in order");
            rr.push_back(rec(t.a2));
            ++done["2519"];
            // In a session without tracks no entry exists yet for the first set or for track 1, so
            // both are made here and counted as done.
            if (n == 0) {
                out.push_back(std::move(e));
                out.push_back(blocks::Entry{{Step{0x2519, nullptr, z}, Step{0x251a, S.b2519, z}}, {rec(t.a1)}});
                out.push_back(set2_entry(1));
                ++done["251a-list"];
                ++done["251a-entry"];
                continue;
            }
        } else if (blocks::path_is(st, {{0x2519, z}, {0x251a, z}})) {
            need(n != 0 && rr.size() == 1 && rr[0].blocks == S.set1, "index: the first-set 0x251a record does not list the first set");
            // The first set shares one record that lists all its blocks, so this record grows; the
            // second set has one entry for each track.
            rr[0].blocks.push_back(t.a1);
            ++done["251a-list"];
        } else if (is_2624) {
            need(lists(rr, with(S.b2624, S.strips)), "index: the 0x2624 entry does not list the block and its strips in order");
            rr.push_back(rec(t.strip));
            ++done["2624"];
            if (inst && ei == *last_2624) {
                out.push_back(std::move(e));
                out.push_back(strip_entry(n + 1));
                continue;
            }
        } else if (blocks::path_is(st, {{0x1058, one0}})) {
            need(lists(rr, with(S.b1058, S.k1057)), "index: the 0x1058 entry does not list the block and its 0x1057 in order");
            rr.push_back(rec(t.b1057));
            ++done["1058"];
        } else if (st.size() >= 2 && st[0].ctype == 0x2519 && st[0].value == on_n) {
            // The last track's own 0x251a entry keeps its number and gets the new track's behind
            // it. It must be picked out before the renumbering, since its path starts with the
            // same track number.
            if (n != 0 && blocks::path_is(st, {{0x2519, on_n}, {0x251a, z}})) {
                need(rr.size() == 1 && rr[0].blocks.size() == 1 && rr[0].blocks[0] == S.set2.back(),
                     cfmt("index: track %d's 0x251a entry names another block", n));
                out.push_back(std::move(e));
                out.push_back(set2_entry(n + 1));
                ++done["251a-entry"];
                continue;
            }
            // What else hangs off the last track's number moves on by one: with four tracks in the
            // session, the number 4 becomes 5.
            st[0].value = on_next;
            ++done["renumbered"];
        }
        // Entries are moved out one by one, so the model passed in is used up when the loop ends.
        out.push_back(std::move(e));
    }
    for (const char* kind : {"2519", "251a-list", "251a-entry", "2624", "1058"})
        need(done[kind] == 1, cfmt("index: %d entr(ies) of kind %s, expected 1", done[kind], kind));
    // Seven is demanded whatever n is, so an index of another make is refused and not renumbered
    // in part.
    need(done["renumbered"] == 7, cfmt("index: %d entries hang off track %d's number, expected 7", done["renumbered"], n));
    changed.push_back(cfmt("offset index: 7 entries that hang off track %d's number renumbered; records for the new 0x251a, 0x1057 and 0x2620", n));
    changed.push_back(cfmt("offset index: %zu -> %zu entries", before, out.size()));
    return out;
}

// The template's output paths must stand in IN's I/O setup under their ids and names.
void check_output_paths(const Tree& tree, Block* strip) {
    const std::map<Bytes, Bytes> paths = templatelib::read_paths(tree);
    for (Block* b : blocks::descend_all(strip)) {
        // Skips blocks that are not an output assignment with a run of its own in front.
        if (b->ctype != 0x260e || b->parts.empty() || !b->parts[0].is_raw()) continue;
        const auto& r = b->parts[0].raw()->data;
        // The path id takes bytes 8 to 19, hence the 20. An id that does not start with NEW_ID is
        // left untested.
        if (r.size() < 20 || r.compare(8, 4, templatelib::NEW_ID) != 0) continue;
        const Bytes name = pstr(r, 36).first;
        auto it = paths.find(r.substr(8, 12));
        // Id and name must both agree: the same id under another name is a different path and
        // would send the new track elsewhere.
        need(it != paths.end() && it->second == name, cfmt("the template's output path %s is not in IN's I/O setup", repr(name).c_str()));
    }
}

}  // namespace

// Adds one track and returns the scrambled session with an account of what was done. A width of 0
// makes a MIDI track, 1 or 2 an instrument track. For a MIDI track the mix counts for mute and
// patch; fader and pan are not used. The input bytes are not changed.
std::pair<Bytes, Info> add_midi(BytesView raw_in, const Bytes& name, int inst_width, const std::optional<Mix>& mix) {
    sessiontool::Opened o = sessiontool::open_checked(raw_in, true);
    Tree& tree = *o.tree;
    const BytesView plain = o.plain;
    Info info;
    info.blocks_in = tree.nblocks;
    Lists S(tree, plain);
    const int n = S.n, m = S.midi;
    check_new_name(S, name);
    need(takes_midi(m), cfmt("IN holds %d MIDI and instrument tracks: more were not taught", m));
    const auto [tid, pid] = templatelib::new_ids2(tree, plain);
    Values V;
    V.name = name;
    V.tid = tid;
    V.pid = pid;
    // Counts the new track itself first and then the shown ones: five tracks with one hidden give
    // 5.
    V.shown = 1;
    for (const auto& t : S.tracks) V.shown += t.shown != 0;
    need(V.shown < 256, "name length or track count out of range");
    // The numberings differ in their start. With three tracks in the session, two of them MIDI or
    // instrument, idx210 is 4 while V.n is 3 and V.m is 2.
    V.idx210 = static_cast<std::uint32_t>(n + 1);
    V.n = static_cast<unsigned>(n);
    V.m = static_cast<unsigned>(m);
    const bool with_mix = mix && !mix->empty();
    Template T;
    NewBlocks nb;
    Bytes entry;
    if (inst_width) {
        need(inst_width == 1 || inst_width == 2, cfmt("an instrument track of %d channels", inst_width));
        std::uint32_t top = 0;
        for (std::size_t i = 0; i < S.tracks.size(); ++i)
            if (S.tracks[i].kind != 1)
                for (std::uint32_t v : templatelib::find_counters(S.strips[i], static_cast<int>(i)).values) top = std::max(top, v);
        // Added in 64 bits so that the sum cannot wrap before it is compared.
        need(std::uint64_t{top} + blocks::SLOTS + 1 < (std::uint64_t{1} << 31), "the counters would run out");
        for (std::uint32_t k = 1; k <= static_cast<std::uint32_t>(blocks::SLOTS); ++k) V.counters.push_back(top + k);
        // The seed comes from the input bytes and the name, with no clock in it. When tracks are
        // added in a row, each starts from a different input and so from a different seed.
        V.guids = blocks::fresh_guids(common::sha256(raw_in) + "inst" + name, plain);
        if (with_mix) V.mix = *mix;
        T = inst_template(inst_width);
        auto [e, parts] = rewrite_inst(T.entry, T.blocks, inst_width, T.ordinal, V, "template (" + T.source + ")");
        entry = std::move(e);
        nb.b2627 = parts.b2627;
        check_output_paths(tree, T.blocks[4].get());
    } else {
        T = template_();
        entry = rewrite(T.entry, T.blocks, V, "template (" + T.source + ")");
        // An instrument track's mute was set within rewrite_inst by set_inst_mix; a MIDI strip
        // keeps its mute elsewhere and needs this call.
        if (with_mix && mix->mute) set_midi_mute(T.blocks[4].get(), "the new MIDI track");
    }
    if (with_mix && mix->patch) set_patch(T.blocks[4].get(), *mix->patch, "the new track");
    info.n = n;
    info.m = m;
    info.name = name;
    info.tid = tid;
    info.pid = pid;
    info.templ = T.source;
    info.guids = V.guids;
    info.width = inst_width;
    // Has to be counted while T still owns the blocks; after the moves below these pointers would
    // be null.
    for (const auto& b : T.blocks) info.blocks_added += static_cast<int>(blocks::descend_all(b.get()).size());
    nb.a1 = T.blocks[0].get();
    nb.a2 = T.blocks[1].get();
    nb.b1057 = T.blocks[2].get();
    nb.strip = T.blocks[4].get();
    // Taken before the first insertion, so that the entries match the old lists in S when
    // new_index compares them.
    blocks::Model entries = blocks::index_model(tree);
    auto& changed = info.changed;
    // Gives the part to insert behind: the last block of the list or, when the list is empty, the
    // run with its count. The pointer is untyped because it may be either a block or a run.
    auto after = [](const std::vector<Block*>& list, const void* otherwise) {
        return list.empty() ? otherwise : static_cast<const void*>(list.back());
    };

    // Count and entries share one run: the four bytes at count_at are replaced and the new entry
    // goes at the end.
    S.head->edit() = S.head->data.substr(0, S.count_at) + p32(n + 1) + S.head->data.substr(S.count_at + 4) + entry;
    blocks::insert_after(S.b2519, after(S.set1, S.head), std::move(T.blocks[0]));
    blocks::insert_after(S.b2519, after(S.set2, S.count2), std::move(T.blocks[1]));
    S.count2->edit() = p32(n + 1);
    changed.push_back(cfmt("0x2519 name list: count %d -> %d, one %zu-byte entry appended; the count before the second set too", n, n + 1,
                           entry.size()));
    S.b1058->edit().push_back(std::move(T.blocks[2]));
    // This list holds MIDI and instrument tracks alone, so its count follows m and not n.
    S.c1058->edit() = p32(m + 1);
    changed.push_back(cfmt("0x1058 count: %d -> %d", m, m + 1));
    blocks::insert_after(S.b2107, after(S.k210b, S.c2107), std::move(T.blocks[3]));
    S.c2107->edit() = S.c2107->data.substr(0, 9) + p32(n + 1);
    // S lists the session's old strips even now, so the marks that rewrite_flags gave the new
    // strip are not touched.
    drop_flags(S, changed);
    blocks::insert_after(S.b2624, after(S.strips, S.c2624), std::move(T.blocks[4]));
    S.c2624->edit() = p32(n + 1);
    changed.push_back(cfmt("0x2107 count and 0x2624 count: %d -> %d", n, n + 1));
    join_all_group(S, changed);
    blocks::insert_after(S.b258a, after(S.k2589, S.c258a), std::move(T.blocks[5]));
    S.c258a->edit() = p32(n + 1);
    addtracks::settle_first_track(tree, n, changed);
    if (addtracks::settle_2553(tree)) changed.push_back("the last run of 0x2587 > 0x2551 > 0x258b > 0x2553: 000072000000 -> 000000000000");
    // Comes after all insertions and before serialize, which has to write the finished index.
    blocks::index_install(tree, new_index(entries, S, nb, changed));
    ptxtree::Findings findings;
    const Bytes plain_out = tree.serialize(&findings);
    {
        // The result read as the next writer reads it: one track more, the new strip whole.
        Tree back(plain_out);
        const Lists L(back, plain_out);
        need(L.n == n + 1 && L.tracks.back().name == name, "the written session does not read back with the new track");
        // The check made on the template is made again on the strip as parsed from the output,
        // which also catches a place or width that did not survive the writing.
        if (inst_width) inst_parts(L.strips.back(), "the new track");
        else strip_parts(L.strips.back(), "the new track");
        // The level reported is the one found in the result, not the one expected from the
        // template.
        info.level = midi_level(L.strips.back());
    }
    return {ptxtree::scramble(plain_out), std::move(info)};
}

// An absent mix becomes an empty one, which add_midi treats alike. The width must be 1 or 2, since
// 0 would select the MIDI branch.
std::pair<Bytes, Info> add_inst(BytesView raw_in, const Bytes& name, int width, const std::optional<Mix>& mix) {
    return add_midi(raw_in, name, width, mix.value_or(Mix{}));
}

// ---- the listing and the tool ------------------------------------------------------------------------

std::vector<Row> read(BytesView raw) {
    const Bytes plain = ptxtree::unscramble(raw);
    Tree tree(plain);
    const Lists S(tree, plain);
    std::vector<Row> rows;
    // Playlists of this list exist for MIDI and instrument tracks only, so they need a counter of
    // their own: for audio, MIDI, aux and instrument, the second and fourth tracks take playlists
    // 0 and 1. Other tracks get no time base.
    std::size_t mi = 0;
    for (std::size_t i = 0; i < S.tracks.size(); ++i) {
        const Track& t = S.tracks[i];
        std::optional<bool> ticks;
        const int num = static_cast<int>(i) + 1;
        if (t.kind == 1 || t.kind == 7) ticks = read_1057(S.k1057[mi++], cfmt("track %d", num)).ticks;
        rows.push_back({num, KIND_NAME.at(t.kind), t.name, static_cast<int>(t.shown), ticks});
    }
    return rows;
}

namespace {

const char* const USAGE =
    "addmidi: adds empty tick-based MIDI and instrument tracks to a Pro Tools session.\n"
    "\n"
    "  addmidi IN.zud OUT.zud NAME [NAME ...] [--manifest FILE]\n"
    "      NAME             a MIDI track\n"
    "      NAME:inst        a stereo instrument track\n"
    "      NAME:instmono    a mono instrument track\n"
    "  addmidi --read FILE.zud\n"
    "\n"
    "IN is a session with at least one track: its audio tracks first, then its aux tracks, then a\n"
    "master fader, then its MIDI tracks (any of these kinds may be missing). Each NAME becomes a\n"
    "track after the last one. OUT is put in place only when every check of it read back passed.\n";

// The width asked by NAME's last suffix and the track's name.
std::pair<std::string, int> wanted(const std::string& name) {
    // Only the last colon is looked at, and only two suffixes have a meaning: "Bass:inst" gives
    // Bass with width 2, while "A:B" stays whole as the name of a MIDI track.
    const std::size_t colon = name.rfind(':');
    if (colon != std::string::npos) {
        const std::string suffix = name.substr(colon + 1);
        if (suffix == "inst") return {name.substr(0, colon), 2};
        if (suffix == "instmono") return {name.substr(0, colon), 1};
    }
    return {name, 0};
}

// Kept apart from blocks::Refuse so that main can tell a failed check, after which the account is
// still printed, from a refusal, which ends at once.
struct ChecksFailed {};

}  // namespace

// Returns 0 when all went well, 1 for a refusal or a failed check and 2 for a wrong command line
// or an output that may not be written.
int main(const std::vector<std::string>& argv) {
    if (argv.size() == 3 && argv[1] == "--read") {
        std::vector<Row> rows;
        try {
            rows = read(common::read_file(argv[2]));
        } catch (const blocks::Refuse& e) {
            std::cout << "REFUSED: " << e.what() << "\n";
            return 1;
        }
        for (const Row& r : rows) {
            const std::string ticks = !r.ticks ? "" : *r.ticks ? "  tick-based" : "  sample-based";
            std::cout << cfmt("  track %d  %-6s %s%s%s\n", r.num, r.kind.c_str(), sessiontool::quoted(r.name).c_str(),
                              r.shown == 0 ? "  (hidden)" : "", ticks.c_str());
        }
        return 0;
    }
    const std::optional<sessiontool::CommandArgs> args = sessiontool::command_args(argv);
    // Three are needed: the input, the output and at least one name. The code below counts on that
    // when it uses the first element of infos.
    if (!args || args->pos.size() < 3) {
        std::cout << USAGE;
        return 2;
    }
    const std::string& in = args->pos[0];
    const std::string& out = args->pos[1];
    if (sessiontool::refused_over_input(in, out, args->manifest)) return 2;
    std::vector<std::pair<std::string, int>> names;
    for (std::size_t i = 2; i < args->pos.size(); ++i) names.push_back(wanted(args->pos[i]));
    const Bytes raw = common::read_file(in);
    Bytes cur = raw;
    std::vector<Info> infos;
    try {
        for (const auto& [name, width] : names) {
            auto [next, info] = add_midi(cur, Bytes(name), width);
            // The next track is added to this result, so its ids, counters and numbers take the
            // earlier ones into account. A refusal at any name leaves the output unwritten.
            cur = std::move(next);
            infos.push_back(std::move(info));
        }
    } catch (const blocks::Refuse& e) {
        std::cout << "REFUSED: " << e.what() << "\nNo file written.\n";
        return 1;
    }
    std::vector<blocks::Check> checks;
    Bytes back;
    int blocks_out = 0;
    bool failed = false;
    // Called by write_checked with the bytes to test. It fills the variables outside it before it
    // may throw, so the account can show the checks even when one has failed.
    auto check = [&](const Bytes& b) {
        back = b;
        Tree t2(ptxtree::unscramble(back));
        blocks_out = t2.nblocks;
        int added = 0;
        for (const Info& i : infos) added += i.blocks_added;
        // The block count expected is that of the first input plus the blocks of all the tracks
        // added.
        checks = blocks::container_checks(t2, back, cur, infos.front().blocks_in, added);
        // Removes the fourth check by position, so it must run before others are appended and
        // depends on the order container_checks gives.
        checks.erase(checks.begin() + 3);  // the pointer is the round trip's
        const Bytes plain2 = ptxtree::unscramble(back);
        bool ids = true;
        for (const Info& i : infos) {
            // The nine are one in the name list, two in each of the two 0x251a, one in the 0x210b
            // and three in the strip: 1 + 4 + 1 + 3.
            ids = ids && common::count_of(plain2, i.tid) == 9 && common::count_of(plain2, i.pid) == 1;
            for (const Bytes& g : i.guids) ids = ids && common::count_of(plain2, g) == 1;
        }
        checks.emplace_back("each new track id occurs 9 times in OUT (name list, two 0x251a twice, 0x210b, strip three times) and each "
                            "playlist id once",
                            ids);
        try {
            const std::vector<Row> rows = read(back);
            bool last = rows.size() >= names.size();
            for (std::size_t k = 0; last && k < names.size(); ++k) {
                // Lines the names up with the end of the list: with seven rows and two names, rows
                // 5 and 6 are compared.
                const Row& r = rows[rows.size() - names.size() + k];
                last = r.kind == (infos[k].width ? "instrument" : "MIDI") && r.name == Bytes(names[k].first) && r.ticks == true;
            }
            checks.emplace_back(cfmt("OUT read again: its last %zu track(s) are the MIDI tracks asked for, tick-based", names.size()), last);
        } catch (const blocks::Refuse& e) {
            // A refusal while reading is turned into a failed check, so it appears in the account
            // beside the others.
            checks.emplace_back(cfmt("OUT read again (%s)", e.what()), false);
        }
        for (const auto& c : checks)
            if (!c.second) throw ChecksFailed{};
    };
    try {
        sessiontool::write_checked(out, cur, check);
    } catch (const ChecksFailed&) {
        // Just noted here; the account is printed first and the exit code follows at the end.
        failed = true;
    } catch (const blocks::Refuse& e) {
        std::cout << "REFUSED: " << e.what() << "\nNo file written.\n";
        return 1;
    }
    std::vector<std::string> lines{"sorvant spike, forty-eighth rung: empty MIDI track(s) added by writing the file",
                                   "NOT opened in Pro Tools by this tool. Checked by re-parsing only.", "",
                                   cfmt("source   %s (%zu bytes, %d blocks)", in.c_str(), raw.size(), infos.front().blocks_in),
                                   cfmt("written  %s (%zu bytes, %d blocks), sha256 %s", out.c_str(), back.size(), blocks_out,
                                        ptxtree::sha(back).c_str())};
    for (const Info& i : infos) {
        lines.push_back("");
        // i.n and i.m are the counts before the track was added, so one more is its number.
        lines.push_back(cfmt("ADDED: MIDI track %d %s, tick-based, MIDI track %d of the session, from the template (%s)", i.n + 1,
                             sessiontool::quoted(i.name).c_str(), i.m + 1, i.templ.c_str()));
        lines.push_back(cfmt("  track id %s, playlist id %s  INVENTED (the newest save id's clock, the next counters)",
                             common::hex(i.tid).c_str(), common::hex(i.pid).c_str()));
        for (const std::string& l : i.changed) lines.push_back("  " + l);
    }
    lines.push_back("");
    blocks::check_section(lines, checks);
    sessiontool::print_account(lines, args->manifest);
    if (failed) {
        std::cout << "A CHECK FAILED: the written file was removed.\n";
        return 1;
    }
    return 0;
}

}  // namespace addmidi
