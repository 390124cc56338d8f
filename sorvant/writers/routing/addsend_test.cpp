/*
 * Writes sends into small sessions built in memory and checks the result at three depths: the
 * bytes of the changed slot, the sends and input read back from a new parse, and the output of the
 * command line. Most cases go through one path: a cached session is parsed afresh, one send is
 * written into that tree, and the log comes back together with the tree it points into. A case can
 * so edit its tree without touching the next one. Refusals are compared as whole sentences, so a
 * change of wording in the writer shows up here.
 */
#include "sorvant/writers/routing/addsend.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/files.hpp"
#include "sorvant/testing/strip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/testing/tool_testing.hpp"
#include "sorvant/writers/tracks/addaux.hpp"
#include "sorvant/writers/tracks/addaux_template.hpp"
#include "sorvant/writers/routing/addsend_template.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace {

using addclip_testing::refusal;
using common::Bytes;
using common::BytesView;
using ptxtree::Block;
using ptxtree::Tree;

// Track order matters to the tests: Dry (mono) is 0, Wide (stereo) is 1 and the stereo aux Verb is
// 2, which are the ti and ai values expected below. The session is built once and shared as const
// bytes.
const Bytes& dry_wide_verb() {
    static const Bytes raw = addaux::add_aux(strip_testing::session_of({{"Dry", 1}, {"Wide", 2}}), "Verb", 2).first;
    return raw;
}

// The bytes stay beside the tree parsed from them. The tree sits on the heap, so moving a Loaded
// leaves its blocks where they are and a SendLog's slot_block stays valid as long as the Loaded
// lives.
struct Loaded {
    Bytes plain;
    std::unique_ptr<Tree> tree;
};
Loaded load(const Bytes& raw) {
    Loaded l{ptxtree::unscramble(raw), nullptr};
    l.tree = std::make_unique<Tree>(l.plain);
    blocks::index_install(*l.tree, blocks::index_model(*l.tree));
    return l;
}

// One send written into a fresh parse of the session; the log, and the tree.
std::pair<addsend::SendLog, Loaded> sent(const Bytes& raw, const char* track, const char* bus, std::optional<int> level = {},
                                         const addsend::SendOptions& o = {}, std::optional<Bytes> aux = {}) {
    // A new parse for each call, so a send never adds to an earlier one unless the caller passes
    // on the bytes written by that earlier send.
    Loaded l = load(raw);
    addsend::SendLog log;
    addsend::add_send(*l.tree, track, bus, aux, level, log, o);
    return {log, std::move(l)};
}

// The first raw part of the slot's 0x1029 child. The offsets 0 to 131 checked in the tests below
// count from the start of this record's data.
ptxtree::Raw* level_record(Block* slot) { return blocks::kids(slot, 0x1029).at(0)->parts.at(0).raw(); }
// The cast restores the sign that the unsigned read loses: a level of -1440 is stored as
// 0xFFFFFA60.
int i32(BytesView b, std::size_t at) { return static_cast<std::int32_t>(common::le32(b, at)); }
int i16(BytesView b, std::size_t at) { return static_cast<std::int16_t>(common::le16(b, at)); }
// A lane keeps its value as a signed 16-bit number at byte 26 of its first raw part, where the
// level record uses 32 bits.
int lane_value(Block* lane) { return i16(lane->parts.at(0).raw()->data, 26); }

TEST(AddsendTemplates, StoredSlots) {
    const Bytes send = addsend::unpack(addsend_template::SEND, "send slot");
    const Bytes empty = addsend::empty_slot();
    EXPECT_EQ(send.size(), 1697u);
    EXPECT_EQ(empty.size(), 371u);
    EXPECT_EQ(empty.substr(0, 9), common::unhex("5a 06 00 6c 01 00 00 0d 26"));
    // Its level record is the assigned slot's.
    EXPECT_EQ(empty.substr(9, 288), send.substr(9, 288));
    // Putting the stored slot's own place, id and name back in must give the stored bytes again,
    // which shows that path_ref changes nothing besides the reference.
    EXPECT_EQ(templatelib::emit(*addsend::path_ref(addsend::T_N, addsend::T_ID, addsend::T_NAME)), send);
    auto a = addsend::path_ref(18, Bytes(12, 'i'), "Bus 9-10");
    const auto b = addsend::path_ref(18, Bytes(12, 'i'), "Bus 9-10");
    // The stored slot's 1697 bytes include the ten letters of "Side Chain", so a slot without a
    // name is 1687 bytes and "Bus 9-10" adds 8. The inner 0x260e record grows by the same 8.
    EXPECT_EQ(templatelib::emit(*a).size(), 1687u + 8);
    EXPECT_EQ(blocks::kids(a.get(), 0x260e).at(0)->parts[0].raw()->data.size(), 59u + 8);
    // Two calls must not share blocks: an edit of one slot has to leave the other as it was.
    level_record(a.get())->edit()[0] = 0;
    EXPECT_NE(templatelib::emit(*a), templatelib::emit(*b));
    EXPECT_EQ(templatelib::emit(*addsend::path_ref(0, Bytes(12, 'i'), "")).size(), 1687u);
    // Damaged data.
    const std::string_view wrong[] = {addaux_template::EMPTY.b64[0]};
    // The size and digest are those of the send slot but the text is from another template, so
    // unpack has to notice the mismatch.
    const templatelib::TemplateItem damaged{0x260d, 1697, addsend_template::SEND.digest, wrong};
    EXPECT_EQ(refusal([&] { addsend::unpack(damaged, "send slot"); }), "the template's send slot is damaged");
}

// The empty send slots of the empty sessions' mono strips are the stored one, byte for byte.
TEST(AddsendTemplates, EveryMonoStripsEmptySlotIsTheStoredOne) {
    const Loaded l = load(strip_testing::session_of({{"Dry", 1}, {"Kick", 1}}));
    for (Block* strip : addsend::read_tracks(*l.tree).strips) {
        // Child 0 is the strip's main output and the ten send slots follow it, hence 11 children
        // and a loop that starts at 1.
        const auto slots = blocks::kids(blocks::kids(strip, 0x261b).at(0), 0x260d);
        ASSERT_EQ(slots.size(), 11u);
        for (std::size_t i = 1; i < slots.size(); ++i) EXPECT_EQ(templatelib::emit(*slots[i]), addsend::empty_slot()) << i;
    }
}

TEST(AddsendWriter, SendAndAuxInput) {
    auto [log, l] = sent(dry_wide_verb(), "Dry", "Bus 9-10", -65, {true, true, 0}, Bytes("Verb"));
    // The slot line mentions a pan only when it is not 0. The input grows by just the 8 letters of
    // the bus name, because the id and the byte after it overwrite bytes that are there already.
    EXPECT_EQ(log.changed,
              (std::vector<std::string>{"send slot 1 of 'Dry': the empty 0x260d (371 bytes) replaced by an assigned one naming "
                                        "path 18 'Bus 9-10', id 2a0000000428000013b51383, at -6.5 dB, PRE-fader, MUTED",
                                        "input of the aux 'Verb': none -> 'Bus 9-10' (the name, the path id, and the byte "
                                        "after it 0 -> 2), 8 bytes longer"}));
    EXPECT_EQ(log.slot, 1);
    EXPECT_EQ(log.n, 18u);
    EXPECT_EQ(log.ti, 0u);
    EXPECT_EQ(log.ai, 2u);
    EXPECT_EQ(log.blocks_delta, 33);
    EXPECT_EQ(log.added, "0x260d send slot 1 of 'Dry'");
    const Bytes out = l.tree->to_file_bytes();
    // Read from the bytes as written rather than from the edited tree, so block lengths and the
    // index have to survive serializing too.
    const Tree back(ptxtree::unscramble(out));
    const auto [sends, input] = addsend::read_back(back, 0, 2);
    EXPECT_EQ(sends, (std::vector<addsend::Sent>{{1, 18, log.pid, "Bus 9-10", -65}}));
    EXPECT_EQ(input, (addsend::Input{"Bus 9-10", log.pid, 2}));
    // The input field as laid out: the name, four zero bytes, the id, 00 02.
    const auto t = addsend::read_tracks(back);
    Block* o = blocks::kids(t.strips[2], 0x261b).at(0);
    // The input field is in the raw run right after the last send slot. Its name length is at
    // NO_INPUT_AT, 4 * 10 + 4 + 9 = 53, and with an 8-letter name the id begins at 57 + 8 + 4 =
    // 69.
    const auto& r = o->parts.at(blocks::part_index(o, blocks::kids(o, 0x260d).back()) + 1).raw()->data;
    EXPECT_EQ(common::le32(r, 53), 8u);
    EXPECT_EQ(r.substr(57, 8), "Bus 9-10");
    EXPECT_EQ(r.substr(65, 4), Bytes(4, '\0'));
    EXPECT_EQ(r.substr(69, 12), log.pid);
    EXPECT_EQ(r.substr(81, 2), Bytes("\x00\x02", 2));
    // A second send into the same aux finds its input taken.
    EXPECT_EQ(refusal([&] { sent(out, "Wide", "Bus 9-10", {}, {}, Bytes("Verb")); }),
              "'Verb' has an input already, or its input field is not the empty form taught "
              "(0800000042757320392d3130000000002a0000000428)");
    // With no aux, no input is read back; the other sends stand beside the new one.
    auto [log2, l2] = sent(out, "Dry", "Bus 11-12");
    const Tree back2(ptxtree::unscramble(l2.tree->to_file_bytes()));
    const auto [sends2, none] = addsend::read_back(back2, 0, std::nullopt);
    EXPECT_EQ(sends2.size(), 2u);
    EXPECT_EQ(sends2[1].slot, 2);
    EXPECT_FALSE(none);
}

// Offset 87 and the first lane hold the whole level in tenths of a dB. Offset 1 stops at 60 and
// offset 74 takes the rest, so +9.0 dB is 60 and 30. No level and level 0 give the same bytes, and
// -1440 is shown as -inf.
TEST(AddsendWriter, LevelPlaces) {
    struct Case {
        std::optional<int> level;
        int at1, at74, at87;
        const char* text;
    } cases[] = {{{}, 0, 0, 0, "+0.0 dB"},         {0, 0, 0, 0, "+0.0 dB"},   {-1440, -1440, 0, -1440, "-inf"},
                 {90, 60, 30, 90, "+9.0 dB"},       {-60, -60, 0, -60, "-6.0 dB"}};
    for (const Case& c : cases) {
        // l is not read again, but it has to stay in scope: it owns the tree that log.slot_block
        // points into.
        auto [log, l] = sent(dry_wide_verb(), "Dry", "Bus 9-10", c.level);
        const BytesView rec = level_record(log.slot_block)->data;
        EXPECT_EQ(i32(rec, 1), c.at1);
        EXPECT_EQ(i32(rec, 74), c.at74);
        EXPECT_EQ(i32(rec, 87), c.at87);
        EXPECT_EQ(lane_value(blocks::kids(log.slot_block, 0x260a).at(0)), c.at87);
        EXPECT_NE(log.changed[0].find(std::string(", at ") + c.text + ", post-fader"), std::string::npos) << log.changed[0];
    }
}

TEST(AddsendWriter, StateAndKnobs) {
    // With both switches on, the mono pan of -40 has to appear in three places: at 13 and 99 of
    // the record, and in the first lane of the first 0x260c group.
    auto [log, l] = sent(dry_wide_verb(), "Dry", "Bus 9-10", {}, {true, true, -40});
    EXPECT_TRUE(log.changed[0].ends_with(", at +0.0 dB, PRE-fader, MUTED, pan -40"));
    Block* s = log.slot_block;
    BytesView rec = level_record(s)->data;
    EXPECT_EQ(rec[0], 0);
    EXPECT_EQ(rec[5], 1);
    EXPECT_EQ(rec[91], 1);
    EXPECT_EQ(i32(rec, 13), -40);
    EXPECT_EQ(i32(rec, 99), -40);
    EXPECT_EQ(lane_value(blocks::kids(s, 0x260a).at(1)), 1);
    EXPECT_EQ(lane_value(blocks::kids(blocks::kids(s, 0x260c).at(0), 0x260a).at(0)), -40);

    // A stereo track's send: its knobs hard left and right, or where asked.
    for (const auto& [pans, l0, r0] : {std::tuple{std::pair{-100, 100}, -100, 100}, {std::pair{-30, 40}, -30, 40}}) {
        addsend::SendOptions o;
        o.pans = pans;
        auto [ls, lt] = sent(dry_wide_verb(), "Wide", "Bus 9-10", {}, o);
        const BytesView r = level_record(ls.slot_block)->data;
        // Each knob has two values, the one asked for and a fixed outer one: -30 and 40 give -30,
        // -100 and 40, 100. The second knob stands 28 bytes after the first, and the whole set is
        // repeated 86 bytes on, at 99 to 131.
        EXPECT_EQ((std::vector<int>{i32(r, 13), i32(r, 17), i32(r, 41), i32(r, 45), i32(r, 99), i32(r, 103), i32(r, 127), i32(r, 131)}),
                  (std::vector<int>{l0, -100, r0, 100, l0, -100, r0, 100}));
        // The lanes repeat the record: one 0x260c group for each knob, with the asked value first
        // and the fixed one second.
        const auto groups = blocks::kids(ls.slot_block, 0x260c);
        EXPECT_EQ((std::vector<int>{lane_value(blocks::kids(groups[0], 0x260a)[0]), lane_value(blocks::kids(groups[0], 0x260a)[1]),
                                    lane_value(blocks::kids(groups[1], 0x260a)[0]), lane_value(blocks::kids(groups[1], 0x260a)[1])}),
                  (std::vector<int>{l0, -100, r0, 100}));
    }
    // A mono track made stereo: two knobs from the mono strip's empty slot.
    addsend::SendOptions wide;
    // Dry stays a mono track in the session; only this option makes its send a stereo one.
    wide.wide = true;
    auto [lw, tw] = sent(dry_wide_verb(), "Dry", "Bus 9-10", {}, wide);
    EXPECT_EQ(i32(level_record(lw.slot_block)->data, 41), 100);
    // The knob range, and a second set of knobs.
    wide.pans = {-101, 100};
    EXPECT_EQ(refusal([&] { sent(dry_wide_verb(), "Dry", "Bus 9-10", {}, wide); }), "the knobs of a stereo send: -100 to 100");
    // The knobs can be set once for a slot. This one got its pair when the send was written, so a
    // second call is refused instead of overwriting them.
    EXPECT_EQ(refusal([&] { addsend::set_stereo(*lw.slot_block); }), "the send to make stereo has a pan already");
    // set_state likewise expects a slot as the template has it, and refuses this one, which the
    // send and the edit of byte 78 have changed.
    level_record(lw.slot_block)->edit()[78] = 1;
    EXPECT_EQ(refusal([&] { addsend::set_state(*lw.slot_block, false, false); }),
              "the template's send is not post-fader, on, with a pan of its own");
}

TEST(AddsendWriter, Refusals) {
    const Bytes once = sent(dry_wide_verb(), "Dry", "Bus 9-10").second.tree->to_file_bytes();
    Bytes full = dry_wide_verb();
    // Ten sends, to "Bus 3-4" up to "Bus 21-22", fill all the slots. "Bus 1-2" is left out so that
    // the case below fails for want of a slot and not as a duplicate.
    for (int k = 0; k < 10; ++k)
        full = sent(full, "Dry", ("Bus " + std::to_string(2 * k + 3) + "-" + std::to_string(2 * k + 4)).c_str())
                   .second.tree->to_file_bytes();
    // A session without any aux track, for the case of an aux name that is not found.
    const Bytes twins = strip_testing::session_of({{"Dry", 1}, {"Dry 2", 2}});
    addsend::SendOptions panned;
    panned.pan = 30;
    addsend::SendOptions wide_panned = panned;
    wide_panned.wide = true;
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string sentence;
    } cases[] = {
        {"no such track", [&] { sent(dry_wide_verb(), "Wet", "Bus 9-10"); }, "0 tracks are named 'Wet'"},
        {"a pan on a stereo track", [&] { sent(dry_wide_verb(), "Wide", "Bus 9-10", {}, panned); },
         "a send from a stereo track has two pan knobs, written hard left and right: no pan can be given"},
        {"a pan on a widened track", [&] { sent(dry_wide_verb(), "Dry", "Bus 9-10", {}, wide_panned); },
         "a send from a stereo track has two pan knobs, written hard left and right: no pan can be given"},
        {"no such bus", [&] { sent(dry_wide_verb(), "Dry", "Bus 99-100"); }, "IN's I/O setup declares no path named 'Bus 99-100'"},
        {"a one-channel bus", [&] { sent(dry_wide_verb(), "Dry", "Bus 1"); },
         "path 'Bus 1' is 1 channel(s) wide: only a send to a two-channel bus was taught"},
        {"the main output", [&] { sent(dry_wide_verb(), "Dry", "1- / 1-2(2)"); }, "'1- / 1-2(2)' is the main output of 'Dry' itself"},
        {"a send to the bus already", [&] { sent(once, "Dry", "Bus 9-10"); }, "'Dry' already sends to 'Bus 9-10' (slot 1)"},
        {"no empty slot", [&] { sent(full, "Dry", "Bus 1-2"); }, "'Dry' has no empty send slot of the form taught"},
        {"an aux that is not one", [&] { sent(dry_wide_verb(), "Wide", "Bus 9-10", {}, {}, Bytes("Dry")); },
         "'Dry' is not an aux track (kind 0, strip 0x261c)"},
        {"no such aux", [&] { sent(twins, "Dry", "Bus 9-10", {}, {}, Bytes("Verb")); }, "0 tracks are named 'Verb'"},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(c.call), c.sentence) << c.what;
    // A path record before the path lists: counted over every record, the bus's place is not
    // the one its path reference would name.
    Loaded stray = load(dry_wide_verb());
    {
        // The copy of a path record goes in front of the lists, so every later record counts one
        // more: Bus 9-10 moves from 18 to 19 among the records and keeps its place in its list.
        ptxtree::Block* list = blocks::one_top(*stray.tree, 0x1022);
        auto copy = blocks::clone_block(*blocks::kids(list, 0x1021).at(0));
        blocks::insert_before(blocks::one_top(*stray.tree, 0x2603), blocks::kids(blocks::one_top(*stray.tree, 0x2603), 0x2602).at(0),
                                ptxtree::Part(std::move(copy)));
    }
    addsend::SendLog none;
    // add_send is called directly because sent() would parse the session again and lose the stray
    // record.
    EXPECT_EQ(refusal([&] { addsend::add_send(*stray.tree, "Dry", "Bus 9-10", std::nullopt, std::nullopt, none); }),
              "path 'Bus 9-10' is record 19 of IN's path records but not place 19 of its path list: a path record outside the "
              "path lists was not taught");
    // A mono slot one byte off the stored empty one is not free: the next one is taken.
    const Bytes odd = strip_testing::with_strip(dry_wide_verb(), 0, [](Block& s) {
        // Child 1 is the first send slot, after the main output. Flipping a bit makes the byte
        // differ whatever its value was.
        level_record(blocks::kids(blocks::kids(&s, 0x261b).at(0), 0x260d).at(1))->edit()[200] ^= 1;
    });
    EXPECT_EQ(sent(odd, "Dry", "Bus 9-10").first.slot, 2);
}

TEST(AddsendTool, CommandLine) {
    sorvant_testing::TempDir dir;
    const std::string in = dir / "in.zud", out = dir / "out.zud", manifest = dir / "m.txt";
    common::write_file(in, dry_wide_verb());
    // The arguments are taken by value because they are moved on into the tool's runner.
    auto run = [](std::vector<std::string> a) { return strip_testing::run(addsend::main, "addsend", std::move(a)); };
    // A level on the command line is in dB and becomes tenths, so -6.5 is -65 in the writer.
    auto r = run({in, out, "Dry", "Bus 9-10", "Verb", "--level", "-6.5", "--pre", "--mute", "--manifest", manifest});
    EXPECT_EQ(r.status, 0) << r.out;
    const auto lines = tool_testing::lines(r.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "  send slot 1 of 'Dry': the empty 0x260d (371 bytes) replaced by an assigned one naming path 18 "
                        "'Bus 9-10', id 2a0000000428000013b51383, at -6.5 dB, PRE-fader, MUTED"),
              lines.end());
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("  ok    ", 0) == 0; }), 7);
    EXPECT_EQ(lines.back(), "  ok    OUT, read afresh: the input of 'Verb' is 'Bus 9-10' with that path's id, 2 channels");
    // The manifest has to hold the same text as the printed output.
    EXPECT_EQ(common::read_file(manifest), r.out);

    // Status 1 is a refusal by the rules of the writer, 2 a usage error or an OUT or manifest that
    // is the source. The rows also fix the order of checks: a bad pan is reported before a bad
    // level, and both before missing names. "IN.zud" counts as the source although its case
    // differs.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string first;
    } cases[] = {
        {{in, out, "Dry", "Bus 9-10", "--pan", "101"}, 1, "REFUSED: a send's pan is a whole number -100 (left) to 100 (right)"},
        {{in, out, "Dry", "Bus 9-10", "--pan", "12.5"}, 1, "REFUSED: a send's pan is a whole number -100 (left) to 100 (right)"},
        {{in, out, "Dry", "Bus 9-10", "--pan", "left"}, 1, "REFUSED: a send's pan is a whole number -100 (left) to 100 (right)"},
        {{in, out, "--pan", "x", "--level", "-6.05"}, 1, "REFUSED: a send's pan is a whole number -100 (left) to 100 (right)"},
        {{in, out, "Dry", "Bus 9-10", "--level", "-6.05"}, 1, "REFUSED: a fader finer than a tenth of a dB: '-6.05'"},
        {{in, out, "Dry", "Bus 9-10", "--level", "12.1"}, 1, "REFUSED: a fader of 12.1 dB: only -120.0 to +12.0 and -inf were taught"},
        {{in, out, "Dry", "--level", "-6.05"}, 1, "REFUSED: a fader finer than a tenth of a dB: '-6.05'"},
        {{in, out, "Dry"}, 2, "addsend: a send to a bus, and the bus as an aux track's input, written into the session file"},
        {{in, out, "Dry", "Bus 9-10", "Verb", "x"}, 2, "addsend: a send to a bus, and the bus as an aux track's input, written into the session file"},
        {{in, dir / "IN.zud", "Dry", "Bus 9-10"}, 2, "refusing to write over the source"},
        {{in, out, "Dry", "Bus 9-10", "--manifest", in}, 2, "refusing to write over the source"},
        {{in, out, "Wet", "Bus 9-10"}, 1, "REFUSED: 0 tracks are named 'Wet'"},
        {{in, out, "Dr\xc3\xbc", "Bus 9-10"}, 1, "REFUSED: a track, bus or aux name is given in ASCII only: 'Dr\xc3\xbc'"},
    };
    for (const Case& c : cases) {
        // Any earlier OUT is removed first, so that finding none afterwards says something about
        // this run.
        std::filesystem::remove(out);
        r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_EQ(tool_testing::lines(r.out).at(0), c.first) << c.args.back();
        EXPECT_FALSE(std::filesystem::exists(out)) << c.args.back();
    }
    // The level -inf is accepted, so the refusal is about the width of the bus.
    r = run({in, out, "Dry", "Bus 1", "--level", "-inf"});
    EXPECT_EQ(r.out, "REFUSED: path 'Bus 1' is 1 channel(s) wide: only a send to a two-channel bus was taught\nNo file written.\n");
    // The word for silence may be written long and in capitals; it is read back as -inf.
    r = run({in, out, "Wide", "Bus 9-10", "--level", "-INFINITY"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("  ok    OUT, read afresh: 'Wide' sends from slot 1 to path 18 'Bus 9-10' at -inf\n"), std::string::npos);

    // OUT through a link to IN; a fault after OUT was written (the manifest cannot be written
    // where a folder stands) leaves no OUT behind.
    std::filesystem::create_symlink(in, dir / "link.zud");
    EXPECT_EQ(run({in, dir / "link.zud", "Dry", "Bus 9-10"}).out, "refusing to write over the source\n");
    std::filesystem::create_directory(dir / "folder");
    EXPECT_ANY_THROW(run({in, out, "Dry", "Bus 9-10", "--manifest", dir / "folder"}));
    // OUT was still there from the successful run above, so its absence shows that the failing run
    // removed it.
    EXPECT_FALSE(std::filesystem::exists(out));

    r = run({"--paths", in});
    const auto paths = tool_testing::lines(r.out);
    EXPECT_EQ(paths.size(), 61u);
    EXPECT_EQ(paths[18], "  18  Bus 9-10                 2 channel(s)  id 2a0000000428000013b51383");
}

}  // namespace
