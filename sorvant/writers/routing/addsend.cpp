// The send writer.
#include "sorvant/writers/routing/addsend.hpp"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "container/blocks.hpp"
#include "container/blocks_names.hpp"
#include "sorvant/session/stripvalues.hpp"
#include "sorvant/writers/tracks/addaux_template.hpp"
#include "sorvant/writers/routing/addbus.hpp"
#include "sorvant/writers/routing/addsend_template.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace addsend {

using namespace blocks::names;
using ptxtree::Block;
using ptxtree::Part;
using ptxtree::Raw;
using ptxtree::Tree;

// ---- send templates and path references ---------------------------------------------------------

namespace {

// A stored name as messages quote it.
std::string shown(BytesView name) { return sessiontool::quoted(name); }

std::int32_t i32_at(BytesView b, std::size_t o) { return static_cast<std::int32_t>(common::le32(b, o)); }
void put_i32(Bytes& b, std::size_t o, std::int32_t v) { common::set_le32(b, o, static_cast<std::uint32_t>(v)); }
// Writes the low byte first and keeps negatives as two's complement: -100 is stored as 9c ff.
void put_i16(Bytes& b, std::size_t o, int v) {
    b[o] = static_cast<char>(v & 0xff);
    b[o + 1] = static_cast<char>((v >> 8) & 0xff);
}

std::vector<int> child_types(const Block& b) {
    std::vector<int> t;
    for (const Block* c : b.blocks()) t.push_back(c->ctype);
    return t;
}

// Joins the block's own runs and skips its child blocks, so offsets into the result count raw
// bytes only and do not match offsets in the file.
Bytes raw_bytes(const Block& b) {
    Bytes r;
    for (const auto& p : b.parts)
        if (p.is_raw()) r += p.raw()->data;
    return r;
}

std::string hex_id(BytesView id) { return common::hex(id); }

// The first raw run of a block; a fault of the program where the template's shape lacks it.
Raw* first_run(const Block& b, const std::string& what) {
    for (const auto& p : b.parts)
        if (p.is_raw()) return p.raw();
    throw Refuse(what + " holds no run");
}

// The level record of an assigned slot and its lanes: the direct ones and those of each group.
struct SlotPlaces {
    Raw* rec;
    std::vector<Block*> lanes;
    std::vector<std::vector<Block*>> groups;
};
// Lane order carries meaning for the callers: the second direct lane is the mute, and the lanes of
// each 0x260c group are the pan knobs. Only the level record is required here; a missing lane
// surfaces later, when at() throws.
SlotPlaces places_of(Block& slot) {
    const auto recs = kids(&slot, 0x1029);
    need(!recs.empty(), "the send slot holds no level record");
    SlotPlaces s{first_run(*recs[0], "the send slot's level record"), kids(&slot, 0x260a), {}};
    for (Block* g : kids(&slot, 0x260c)) s.groups.push_back(kids(g, 0x260a));
    return s;
}

// The output block that holds a strip's send slots.
Block* output_block(Block* strip, const std::string& track) {
    // An instrument strip holds the slots itself, while the other kinds keep them one level down,
    // in a 0x261b of which there must be exactly one.
    if (strip->ctype == 0x2621) return strip;
    const auto outs = kids(strip, 0x261b);
    need(outs.size() == 1, cfmt("the strip of %s holds %zu 0x261b", shown(track).c_str(), outs.size()));
    return outs[0];
}

}  // namespace

Bytes unpack(const templatelib::TemplateItem& item, const std::string& what) { return templatelib::checked_template(item, what); }

Bytes empty_slot() { return unpack(addaux_template::EMPTY, "empty slot"); }

// Builds an assigned send slot by taking the template's and putting another place, id and name
// into its path reference. The caller owns the block, which belongs to no tree until it is placed.
std::unique_ptr<Block> path_ref(std::size_t n, BytesView pid, BytesView name) {
    auto slot = templatelib::parse_bytes(unpack(addsend_template::SEND, "send slot"), 0x260d);
    need(child_types(*slot) == std::vector<int>(std::begin(SEND_SHAPE), std::end(SEND_SHAPE)),
         "the template's send slot is not the shape taught");
    Block* ref = kids(slot.get(), 0x260e).at(0);
    need(ref->parts.size() == 1 && ref->parts[0].is_raw(), "the template's 0x260e holds blocks");
    const auto& r = ref->parts[0].raw()->data;
    need(r.size() >= 36, cfmt("the template's 0x260e does not read as path %u, \"Side Chain\"", T_N));
    auto [tname, q] = blocks::pstr(r, 36);
    // The whole reference is compared with the template's known path before the cuts below are
    // made: place at 0, six fixed bytes at 2, the id at 8, sixteen zero bytes at 20, the name at
    // 36, then 19 bytes of tail that start at q. A template of another layout is refused rather
    // than cut in the wrong places.
    need(u16(r, 0) == T_N && r.compare(2, 6, Bytes("\x01\x01\0\0\0\0", 6)) == 0 && r.compare(8, 12, T_ID) == 0 &&
             r.compare(20, 16, Bytes(16, '\0')) == 0 && tname == T_NAME && r.size() == q + 19,
         cfmt("the template's 0x260e does not read as path %u, \"Side Chain\"", T_N));
    // r refers to the very data being replaced, which works because the right side is built in
    // full before edit() is called. pid has to be 12 bytes long, or the later fields would shift.
    ref->parts[0].raw()->edit() =
        blocks::p16(static_cast<std::int64_t>(n)) + r.substr(2, 6) + Bytes(pid) + r.substr(20, 16) + blocks::mkstr(name) + r.substr(q);
    return slot;
}

// ---- send state and stereo knobs -------------------------------------------------------------------

void set_state(Block& slot, bool pre, bool mute, int pan) {
    SlotPlaces s = places_of(slot);
    Bytes d = s.rec->data;
    need(d.size() >= 103 && d[0] == 1 && d[5] == 0 && d[91] == 0 && d[78] == 0,
         "the template's send is not post-fader, on, with a pan of its own");
    if (pre) d[0] = 0;
    if (mute) {
        d[5] = d[91] = 1;
        Raw* lane = first_run(*s.lanes.at(1), "the mute lane");
        Bytes l = lane->data;
        put_i16(l, stripvalues::LANE_AT, 1);
        lane->edit() = std::move(l);
    }
    if (pan != 0) {
        // The pan goes into the record twice as 32 bits and into the first pan lane as 16 bits, so
        // a pan of -30 is written three times in two widths.
        put_i32(d, 13, pan);
        put_i32(d, 99, pan);
        Raw* lane = first_run(*s.groups.at(0).at(0), "the pan lane");
        Bytes l = lane->data;
        put_i16(l, stripvalues::LANE_AT, pan);
        lane->edit() = std::move(l);
    }
    s.rec->edit() = std::move(d);
}

// Turns the one pan of a send into two knobs. It runs after set_state, which must then have been
// given a pan of 0, since a pan already written at 13 and 99 would be refused. The mute and
// pre-fader bytes are left as set_state put them.
void set_stereo(Block& slot, std::pair<int, int> pans) {
    SlotPlaces s = places_of(slot);
    Bytes d = s.rec->data;
    bool clear = d.size() >= 135;
    // Once clear is false the && skips the compare, so a short record is refused rather than read
    // past its end; 135 is where the last 8-byte pair, at 127, ends.
    for (std::size_t at : {13, 41, 99, 127}) clear = clear && d.compare(at, 8, Bytes(8, '\0')) == 0;
    need(clear, "the send to make stereo has a pan already");
    const auto [l, r] = pans;
    need(l >= -100 && l <= 100 && r >= -100 && r <= 100, "the knobs of a stereo send: -100 to 100");
    // Each knob is a pair of 32-bit values, its position and then its fixed side, -100 for left
    // and 100 for right, and both pairs are kept in two places of the record. Knobs of -100 and
    // 100 give -100, -100 at 13 and 100, 100 at 41, and the same again at 99 and 127.
    for (const auto& [at, v] : std::vector<std::pair<std::size_t, int>>{
             {13, l}, {17, -100}, {41, r}, {45, 100}, {99, l}, {103, -100}, {127, r}, {131, 100}})
        put_i32(d, at, v);
    s.rec->edit() = std::move(d);
    // In either group the first lane follows the knob and the second holds the fixed side, so
    // these must match the record's pairs.
    const std::vector<std::pair<Block*, int>> lanes{
        {s.groups.at(0).at(0), l}, {s.groups.at(0).at(1), -100}, {s.groups.at(1).at(1), 100}, {s.groups.at(1).at(0), r}};
    for (const auto& [lane, v] : lanes) {
        Raw* run = first_run(*lane, "a pan lane");
        // Each lane is tested just before its own write, when the record is already stored, so a
        // caller must drop the slot after a refusal.
        need(run->data.size() >= 28 && run->data[26] == 0 && run->data[27] == 0, "a pan lane of the send to make stereo is not at 0");
        Bytes b = run->data;
        put_i16(b, stripvalues::LANE_AT, v);
        run->edit() = std::move(b);
    }
}

// ---- the send slot writer ------------------------------------------------------------------------

namespace {

// The one track of the name, by its position.
std::size_t one_named(const Tracks& t, BytesView name) {
    // Counts every match instead of stopping at the first, so a name shared by two tracks is
    // refused and never resolved by order.
    std::size_t count = 0, at = 0;
    for (std::size_t i = 0; i < t.tracks.size(); ++i)
        if (t.tracks[i].name == name) ++count, at = i;
    need(count == 1, cfmt("%zu tracks are named %s", count, shown(name).c_str()));
    return at;
}

// The path ids a slot's direct path references name, in file order.
std::vector<Bytes> named_ids(const Block& slot) {
    std::vector<Bytes> ids;
    for (const Block* ref : kids(&slot, 0x260e)) {
        const Bytes body = raw_bytes(*ref);
        if (body.size() >= 20) ids.push_back(body.substr(8, 12));
    }
    return ids;
}

}  // namespace

// Puts the send into the first empty slot of track and, where aux is given, makes bus the input of
// that aux. The tree is edited in place and the aux is checked after the slot has been put in, so
// on a Refuse the tree may be half changed and has to be thrown away. given saves reading the
// paths again when the caller holds them already.
void add_send(Tree& tree, BytesView track, BytesView bus, const std::optional<Bytes>& aux, std::optional<int> level,
              SendLog& log, const SendOptions& o, const std::vector<PathEntry>* given) {
    const Tracks t = read_tracks(tree);
    const std::size_t ti = one_named(t, track);
    const TrackEntry& entry = t.tracks[ti];
    Block* strip = t.strips[ti];
    const bool instrument = entry.kind == 7 && strip->ctype == 0x2621;
    need(instrument || (entry.kind == 0 && strip->ctype == 0x261c) || (entry.kind == 2 && strip->ctype == 0x261e),
         cfmt("%s is not an audio, an aux or an instrument track (kind %u, strip 0x%04x)", shown(track).c_str(), entry.kind,
              static_cast<unsigned>(strip->ctype)));
    need(entry.width == 1 || entry.width == 2, cfmt("%s is %d channel(s) wide", shown(track).c_str(), entry.width));
    const bool stereo = entry.width == 2;
    need(!((stereo || o.wide) && o.pan != 0),
         "a send from a stereo track has two pan knobs, written hard left and right: no pan can be given");

    std::vector<PathEntry> read;
    if (!given) read = read_paths(tree);
    const std::vector<PathEntry>& paths = given ? *given : read;
    auto p = std::find_if(paths.begin(), paths.end(), [&](const PathEntry& e) { return e.name == bus; });
    need(p != paths.end(), "IN's I/O setup declares no path named " + shown(bus));
    const std::size_t n = p->place;
    const Bytes pid = p->id;
    need(p->channels == 2, cfmt("path %s is %u channel(s) wide: only a send to a two-channel bus was taught", shown(bus).c_str(),
                                p->channels));
    // A path reference names a place in the path lists: the count over every path record must
    // be that place.
    {
        // The place goes into the reference as a number, so it must mean the same in both counts.
        // If a record outside the lists stood before the bus, read_paths could say 7 where the
        // list says 6, and the send would name another path.
        const auto rows = addbus::rows(addbus::lists(tree).one);
        auto in_list = std::find_if(rows.begin(), rows.end(), [&](const addbus::Row& r) { return r.name == bus; });
        need(in_list != rows.end() && in_list->place == n && in_list->id == pid,
             cfmt("path %s is record %zu of IN's path records but not place %zu of its path list: a path record outside the "
                  "path lists was not taught",
                  shown(bus).c_str(), n, n));
    }

    Block* out = output_block(strip, Bytes(track));
    const auto slots = kids(out, 0x260d);
    need(slots.size() == 1 + SLOTS, cfmt("the strip of %s holds %zu 0x260d, not the main output and ten send slots",
                                         shown(track).c_str(), slots.size()));
    if (const auto main_ids = named_ids(*slots[0]); !main_ids.empty() && main_ids[0] == pid)
        throw Refuse(shown(bus) + " is the main output of " + shown(track) + " itself");

    const Bytes empty = empty_slot();
    std::vector<int> empty_shape;
    // In a stereo strip an empty slot may differ from the template in its bytes, so there a looser
    // test also counts: no path reference, the same length and the same child blocks in order. A
    // mono strip needs equal bytes.
    if (stereo) empty_shape = child_types(*templatelib::parse_bytes(empty, 0x260d));
    std::optional<int> free;
    // The loop ends at the first empty slot: with 1 and 2 in use, free becomes 3. Gaps are filled
    // before later slots.
    for (int i = 1; i <= SLOTS && !free; ++i) {
        const Block& s = *slots[static_cast<std::size_t>(i)];
        const Bytes written = templatelib::emit(s);
        if (written == empty || (stereo && kids(&s, 0x260e).empty() && written.size() == empty.size() && child_types(s) == empty_shape))
            free = i;
    }
    need(free.has_value(), shown(track) + " has no empty send slot of the form taught");
    // The slots after the free one are looked at too, since an earlier send to the same path may
    // sit in any of them.
    for (int i = 1; i <= SLOTS; ++i)
        for (const Bytes& id : named_ids(*slots[static_cast<std::size_t>(i)]))
            need(id != pid, cfmt("%s already sends to %s (slot %d)", shown(track).c_str(), shown(bus).c_str(), i));

    Block* old = slots[static_cast<std::size_t>(*free)];
    auto fresh = path_ref(n, pid, bus);
    // Counted now, while old is still in the tree; the same count of the new slot is taken before
    // it is placed, and the difference is the change expected in OUT's block total.
    const int blocks_out = static_cast<int>(blocks::descend_all(old).size());
    const int v = level.value_or(0);
    // The template already stands at 0 dB, so a level of 0 needs no write. v is in tenths of a dB:
    // -65 stands for -6.5 dB.
    if (v != 0) {
        const auto recs = kids(fresh.get(), 0x1029);
        const auto lanes = kids(fresh.get(), 0x260a);
        need(!recs.empty() && !lanes.empty() && !recs[0]->parts.empty() && recs[0]->parts[0].is_raw() &&
                 recs[0]->parts[0].raw()->data.size() == stripvalues::RUN_1029 && !lanes[0]->parts.empty() &&
                 lanes[0]->parts[0].is_raw() && lanes[0]->parts[0].raw()->data.size() == stripvalues::RUN_260A,
             "the template's level record or lane is not the form setmix writes");
        stripvalues::Places places;
        places.rec = recs[0]->parts[0].raw();
        places.vol = lanes[0]->parts[0].raw();
        stripvalues::write_value(places, "vol", v);
    }
    set_state(*fresh, o.pre, o.mute, o.pan);
    if (stereo || o.wide) set_stereo(*fresh, o.pans);
    const int blocks_in = static_cast<int>(blocks::descend_all(fresh.get()).size());
    // Kept because the move below empties fresh, while the log still has to point at the block.
    Block* placed = fresh.get();
    // part_index gives a place among runs and blocks together, which is why the slot's number
    // cannot serve as the index. old must not be used after this line.
    out->edit()[blocks::part_index(out, old)] = Part(std::move(fresh));

    SendLog made;
    made.changed.push_back(cfmt("send slot %d of %s: the empty 0x260d (371 bytes) replaced by an assigned one naming path %zu %s, "
                                "id %s, at %s, %s%s%s",
                                *free, shown(track).c_str(), n, shown(bus).c_str(), hex_id(pid).c_str(),
                                stripvalues::fmt_vol(v).c_str(), o.pre ? "PRE-fader" : "post-fader", o.mute ? ", MUTED" : "",
                                o.pan != 0 ? cfmt(", pan %d", o.pan).c_str() : ""));
    if (aux) {
        const std::size_t ai = one_named(t, *aux);
        const TrackEntry& ae = t.tracks[ai];
        Block* astrip = t.strips[ai];
        need(ae.kind == 2 && astrip->ctype == 0x261e, cfmt("%s is not an aux track (kind %u, strip 0x%04x)", shown(*aux).c_str(),
                                                           ae.kind, static_cast<unsigned>(astrip->ctype)));
        need(ae.width == 2, cfmt("%s is %d channel(s) wide: only a stereo aux fed by a stereo bus was taught",
                                 shown(*aux).c_str(), ae.width));
        const auto outs = kids(astrip, 0x261b);
        need(!outs.empty() && !kids(outs[0], 0x260d).empty(), shown(*aux) + ": the aux strip holds no 0x261b with send slots");
        const auto aslots = kids(outs[0], 0x260d);
        // The input has no block of its own: it sits in the run after the last send slot, behind
        // the slot counters.
        const std::size_t after = blocks::part_index(outs[0], aslots.back()) + 1;
        need(after < outs[0]->parts.size() && outs[0]->parts[after].is_raw(),
             "the aux strip's 0x261b has no run after its last 0x260d");
        Raw* run = outs[0]->parts[after].raw();
        const auto& r = run->data;
        need(r.size() > NO_INPUT_AT + 22 && r[0] == 1 && r[1] == 1 && u16(r, 2) == SLOTS,
             "the aux strip's run after the last 0x260d is not counters and an input");
        // The field must be zero over 22 bytes: 4 for an empty name, 4 in between, 12 for the id
        // and 2 at the end. An aux with an input is refused here instead of being rerouted.
        need(r.compare(NO_INPUT_AT, 22, Bytes(22, '\0')) == 0,
             cfmt("%s has an input already, or its input field is not the empty form taught (%s)", shown(*aux).c_str(),
                  common::hex(BytesView(r).substr(NO_INPUT_AT, 22)).c_str()));
        // The name's length field takes the place of the first four zero bytes, so only the
        // characters add length: for a bus name of 5 characters the 22 bytes become 9 + 4 + 12 + 2
        // = 27. The last byte is the channel count, 2, which read_back finds again at q + 17.
        run->edit() = r.substr(0, NO_INPUT_AT) + blocks::mkstr(bus) + r.substr(NO_INPUT_AT + 4, 4) + pid + Bytes("\x00\x02", 2) +
                    r.substr(NO_INPUT_AT + 22);
        made.changed.push_back(cfmt("input of the aux %s: none -> %s (the name, the path id, and the byte after it 0 -> 2), %zu "
                                    "bytes longer",
                                    shown(*aux).c_str(), shown(bus).c_str(), bus.size()));
        made.ai = ai;
    }
    made.added = cfmt("0x260d send slot %d of %s", *free, shown(track).c_str());
    made.slot_block = placed;
    made.slot = *free;
    made.n = n;
    made.pid = pid;
    made.ti = ti;
    made.blocks_delta = blocks_in - blocks_out;
    // log is set only when everything has worked, so after a refusal it still holds what the
    // caller had in it.
    log = std::move(made);
}

// ---- read-back -----------------------------------------------------------------------------------

std::string sent_text(const Sent& s) {
    return cfmt("(%d, %u, ", s.slot, s.place) + common::repr(s.id) + ", " + common::repr(s.name) + cfmt(", %d)", s.level);
}

std::string input_text(const Input& i) {
    return "(" + common::repr(i.name) + ", " + common::repr(i.id) + cfmt(", %u)", i.channels);
}

// Finds the tracks by position alone: ti and ai come from the log of add_send, which works because
// adding a send moves no track. Slots without a path reference give no entry, so an unused slot is
// simply absent from the list. The input stays empty when no ai is given.
std::pair<std::vector<Sent>, std::optional<Input>> read_back(const Tree& tree2, std::size_t ti, std::optional<std::size_t> ai) {
    const Tracks t = read_tracks(tree2);
    Block* holder = output_block(t.strips.at(ti), t.tracks.at(ti).name);
    const auto slots = kids(holder, 0x260d);
    std::vector<Sent> sends;
    for (std::size_t i = 1; i < slots.size(); ++i)
        for (const Block* ref : kids(slots[i], 0x260e)) {
            const Bytes body = raw_bytes(*ref);
            // 36 bytes of fixed fields and the 4-byte length of the name, which is where pstr
            // starts reading.
            need(body.size() >= 40, "a path reference of a send slot is too short");
            const Raw* rec = first_run(*kids(slots[i], 0x1029).at(0), "a send slot's level record");
            need(rec->data.size() >= 91, "a send slot's level record is too short");
            sends.push_back(Sent{static_cast<int>(i), u16(body, 0), body.substr(8, 12), blocks::pstr(body, 36).first,
                                 i32_at(rec->data, 87)});
        }
    std::optional<Input> input;
    if (ai) {
        const auto outs = kids(t.strips.at(*ai), 0x261b);
        need(!outs.empty() && !kids(outs[0], 0x260d).empty(), "the aux strip holds no 0x261b with send slots");
        const std::size_t after = blocks::part_index(outs[0], kids(outs[0], 0x260d).back()) + 1;
        need(after < outs[0]->parts.size() && outs[0]->parts[after].is_raw(), "the aux strip's 0x261b has no run after its last 0x260d");
        const auto& r = outs[0]->parts[after].raw()->data;
        auto [name, q] = blocks::pstr(r, NO_INPUT_AT);
        // q is where the name ends. After it come 4 bytes, the 12-byte id, one byte and the
        // channel count at q + 17, so 18 bytes must follow.
        need(q + 18 <= r.size(), "the aux strip's input field is too short");
        input = Input{name, r.substr(q + 4, 12), static_cast<unsigned char>(r[q + 17])};
    }
    return {std::move(sends), std::move(input)};
}

// ---- the command line ----------------------------------------------------------------------------

namespace {

const char* USAGE =
    "addsend: a send to a bus, and the bus as an aux track's input, written into the session file\n"
    "\n"
    "  addsend IN.zud OUT.zud TRACK BUS [AUX] [--level DB] [--pre] [--mute] [--pan P] [--manifest FILE]\n"
    "  addsend --paths IN.zud\n"
    "\n"
    "IN.zud       the session to read; never written.\n"
    "OUT.zud      the session file to write (created or replaced); it must not name IN.\n"
    "TRACK        the track that sends: a mono or stereo audio, aux or instrument track.\n"
    "BUS          a two-channel path that IN's I/O setup already declares; no new bus is made.\n"
    "AUX          a stereo aux track of IN with no input; BUS becomes its input.\n"
    "--level DB   the send's level in dB, at most one decimal, -120.0 to +12.0, or -inf (0 dB without).\n"
    "--pre        a pre-fader send (post-fader without).\n"
    "--mute       the send switched off.\n"
    "--pan P      a mono send's own pan, a whole number -100 (left) to 100 (right); 0 without.\n"
    "--manifest   the account is also written to FILE.\n"
    "--paths      lists the paths IN's I/O setup declares, each once, at its first place.\n"
    "\n"
    "Refused (exit 1, no file): a track named other than once or of another kind or width, a bus that\n"
    "is not declared or not two channels wide or is the track's main output, a track with no empty\n"
    "send slot or that sends to the bus already, an aux with an input, a pan given to a stereo track.\n"
    "NOT written: a send that follows its track's pan, a new bus.\n";

// The value after the first occurrence of an option; that very word is no positional argument
// then. `missing` where the option is last or followed by another option.
std::optional<std::string> option_value(const std::vector<std::string>& argv, const std::string& option,
                                        std::vector<bool>& taken, bool& missing) {
    auto it = std::find(argv.begin() + 1, argv.end(), option);
    if (it == argv.end()) return std::nullopt;
    // Only a double dash marks another option, so --level -6.5 and --pan -30 are read as values,
    // while --level --mute is reported as missing.
    if (it + 1 == argv.end() || (it + 1)->rfind("--", 0) == 0) {
        missing = true;
        return std::nullopt;
    }
    // Marked by position and not by text, so a track that happens to share its name with the value
    // is still a positional argument.
    taken[static_cast<std::size_t>(it + 1 - argv.begin())] = true;
    return *(it + 1);
}

// Gives nothing for text that is no whole number or is out of range: " +25 " is 25, while "-",
// "2.5" and "101" are refused.
std::optional<int> whole_pan(const std::string& text) {
    std::size_t a = text.find_first_not_of(" \t"), b = text.find_last_not_of(" \t");
    if (a == std::string::npos) return std::nullopt;
    std::string s = text.substr(a, b - a + 1);
    std::size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    if (i == s.size() || s.size() > 12 || !std::all_of(s.begin() + static_cast<long>(i), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const long v = std::stol(s);
    if (v < -100 || v > 100) return std::nullopt;
    return static_cast<int>(v);
}

bool ascii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

// Edits in memory, writes OUT, then reads it from disk again and checks it; OUT stays only if
// every check holds. Returns 0 when done, 1 for a refusal or a failed check and 2 for wrong usage
// or an output that names the source. Exceptions other than the ones caught below go to the
// caller.
int main(const std::vector<std::string>& argv) {
    if (argv.size() == 3 && argv[1] == "--paths") {
        const ptxtree::Loaded in = ptxtree::load(argv[2]);
        std::vector<Bytes> seen;
        for (const PathEntry& p : read_paths(*in.tree)) {
            if (std::find(seen.begin(), seen.end(), p.name) != seen.end()) continue;
            seen.push_back(p.name);
            std::cout << cfmt("%4zu  %-24s %u channel(s)  id %s", p.place, common::utf8_lenient(std::string(p.name)).c_str(),
                              p.channels, hex_id(p.id).c_str())
                      << "\n";
        }
        return 0;
    }
    std::vector<bool> taken(argv.size(), false);
    bool missing = false;
    int pan = 0;
    if (auto v = option_value(argv, "--pan", taken, missing)) {
        auto p = whole_pan(*v);
        if (!p) {
            std::cout << "REFUSED: a send's pan is a whole number -100 (left) to 100 (right)\n";
            return 1;
        }
        pan = *p;
    } else if (missing) {
        std::cout << "REFUSED: a send's pan is a whole number -100 (left) to 100 (right)\n";
        return 1;
    }
    const std::optional<std::string> manifest = option_value(argv, "--manifest", taken, missing);
    std::optional<int> level;
    if (auto v = option_value(argv, "--level", taken, missing)) {
        try {
            level = stripvalues::parse_settings("vol:" + *v).at(0).second;
        } catch (const std::invalid_argument& e) {
            std::cout << "REFUSED: " << e.what() << "\n";
            return 1;
        }
    }
    if (missing) {
        std::cout << "REFUSED: --pan, --level and --manifest each take a value\n";
        return 1;
    }
    std::vector<std::string> pos;
    for (std::size_t i = 1; i < argv.size(); ++i)
        if (!taken[i] && argv[i].rfind("--", 0) != 0) pos.push_back(argv[i]);
    if (pos.size() != 4 && pos.size() != 5) {
        std::cout << USAGE;
        return 2;
    }
    const std::string &in = pos[0], &out = pos[1], &track = pos[2], &bus = pos[3];
    const std::optional<std::string> aux = pos.size() == 5 ? std::optional<std::string>(pos[4]) : std::nullopt;
    if (sessiontool::over_input(in, out, manifest)) {
        std::cout << "refusing to write over the source\n";
        return 2;
    }
    auto has = [&](const char* flag) { return std::find(argv.begin() + 1, argv.end(), flag) != argv.end(); };
    const Bytes raw = common::read_file(in);
    std::optional<sessiontool::Opened> opened;
    SendLog log;
    int blocks_in = 0, index_in = 0;
    try {
        opened.emplace(sessiontool::open_checked(raw, true));
    } catch (const Refuse& e) {
        std::cout << "REFUSED: " << e.what() << "\n";
        return 1;
    }
    try {
        // Taken before add_send touches the tree, as the checks compare OUT with the counts of IN.
        blocks_in = opened->tree->nblocks;
        index_in = opened->tree->index_entries;
        for (const std::string* name : {&track, &bus, aux ? &*aux : nullptr})
            need(name == nullptr || ascii(*name), "a track, bus or aux name is given in ASCII only: " +
                                                      common::repr_text(name ? *name : std::string()));
        SendOptions o;
        o.pre = has("--pre");
        o.mute = has("--mute");
        o.pan = pan;
        add_send(*opened->tree, track, bus, aux ? std::optional<Bytes>(*aux) : std::nullopt, level, log, o);
    } catch (const Refuse& e) {
        std::cout << "REFUSED: " << e.what() << "\nNo file written.\n";
        return 1;
    }
    const Bytes written = ptxtree::scramble(opened->tree->serialize());
    opened.reset();
    std::vector<blocks::Check> checks;
    Bytes back;
    int blocks_out = 0;
    try {
        // From here OUT may exist on disk, so anything that leaves this block as an exception
        // removes it before going on to the caller.
        common::write_file(out, written);
        const ptxtree::Loaded got = ptxtree::load(out);
        back = got.raw;
        Tree& t2 = *got.tree;
        blocks_out = t2.nblocks;
        bool tiled = true;
        // coverage reports a fault in the tiling by throwing, which is turned into a failed check
        // so that the others still run.
        try {
            t2.coverage();
        } catch (const ptxtree::ZudError&) {
            tiled = false;
        }
        checks.emplace_back("every byte of OUT belongs to exactly one node", tiled);
        checks.emplace_back("OUT read back equals what was written", back == written);
        ptxtree::Findings f;
        checks.emplace_back("OUT round-trips byte-identically through ptxtree, no size recomputed",
                            t2.to_file_bytes(&f) == back && f.empty());
        const int index_out = t2.index ? t2.index_entries : 0;
        checks.emplace_back(cfmt("the offset index parses and names %d blocks, as IN's did (%d)", index_out, index_in),
                            t2.index.has_value() && index_out == index_in);
        checks.emplace_back(cfmt("blocks: %d in IN %+d = %d in OUT", blocks_in, log.blocks_delta, blocks_out),
                            blocks_out == blocks_in + log.blocks_delta);
        try {
            const Tree fresh(ptxtree::unscramble(back));
            const auto [sends, input] = read_back(fresh, log.ti, log.ai);
            const Sent want{log.slot, static_cast<unsigned>(log.n), log.pid, bus, level.value_or(0)};
            checks.emplace_back(cfmt("OUT, read afresh: %s sends from slot %d to path %zu %s at %s",
                                     common::repr_text(track).c_str(), log.slot, log.n, common::repr_text(bus).c_str(),
                                     stripvalues::fmt_vol(level.value_or(0)).c_str()),
                                std::find(sends.begin(), sends.end(), want) != sends.end());
            if (aux)
                checks.emplace_back(cfmt("OUT, read afresh: the input of %s is %s with that path's id, 2 channels",
                                         common::repr_text(*aux).c_str(), common::repr_text(bus).c_str()),
                                    input && *input == Input{bus, log.pid, 2});
        } catch (const std::exception& e) {
            // A read that throws counts as a failed check, so the account is still printed and OUT
            // is removed at the end.
            checks.emplace_back(std::string("re-read failed: ") + e.what(), false);
        }
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(out, ec);
        throw;
    }
    std::vector<std::string> lines{
        "sorvant spike: a send to a bus, and the bus as an aux track's input, written into the file",
        "NOT opened in Pro Tools by this tool. Checked by re-parsing only.",
        "",
        "source   " + in,
        cfmt("         %zu bytes, %d blocks, sha256 ", raw.size(), blocks_in) + ptxtree::sha(raw),
        "written  " + out,
        cfmt("         %zu bytes, %d blocks, sha256 ", back.size(), blocks_out) + ptxtree::sha(back),
        "",
        "CHANGED"};
    for (const std::string& c : log.changed) lines.push_back("  " + c);
    lines.push_back("");
    lines.push_back("NOT WRITTEN: Follow Main Pan; the template is a send at 0 dB, post-fader, centered, from a mono track (" +
                    std::string(addsend_template::SOURCE) + ")");
    lines.push_back("");
    const bool failed = !blocks::check_section(lines, checks);
    try {
        // An account that cannot be printed or written takes OUT with it.
        sessiontool::print_account(lines, manifest);
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(out, ec);
        throw;
    }
    // Removal comes after the account, which is thus printed, and handed the manifest name if
    // there is one, even when a check failed.
    if (failed) {
        std::error_code ec;
        std::filesystem::remove(out, ec);
        std::cout << "A CHECK FAILED: the written file was removed.\n";
        return 1;
    }
    return 0;
}

}  // namespace addsend
