/*
 * Tests the VCA writer at three levels: the decoded template and its strip, whole sessions built
 * in memory, and the tool run with arguments on files. The strip tests decode a new template for
 * each case, edit its fourth block and read it through read_vca. The session tests start from an
 * empty session file, add tracks with the other writers, call add_vca and then check the result
 * with addvca::read and with the track lists. Refusals are compared by their full text in most
 * places, so a changed message in the writer breaks these tests.
 */
#include "sorvant/writers/routing/addvca.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/testing/tool_testing.hpp"
#include "sorvant/testing/tracks_testing.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"
#include "sorvant/writers/routing/addvca_template.hpp"
#include "sorvant/writers/tracks/addwide.hpp"
#include "sorvant/writers/tracks/reorder.hpp"
#include "common/testing/refusal_testing.hpp"

namespace {

using blocks::p16;
using blocks::p32;
using blocks::Refuse;
using common::Bytes;
using ptxtree::Block;
using ptxtree::Raw;

const Bytes TEMPLATE_ID = common::unhex("2a000000ac8c01007eece1fe");

Block* strip_of(addvca::Template& t) { return t.blocks[3].get(); }

// Sets a master's fader run and its first lane to the same tenths.
void set_fader(Block* strip, int tenths) {
    const addvca::StripFields f = addvca::strip_parts(strip, "t");
    f.fader->edit().replace(0, 4, p32(static_cast<std::uint32_t>(tenths)));
    f.lane->edit().replace(26, 2, p16(static_cast<std::uint16_t>(tenths)));
}

TEST(AddvcaTemplate, DecodesTheSavedMasterByteForByte) {
    addvca::Template t = addvca::template_();
    EXPECT_EQ(common::sha256_hex(t.entry), "dbb84567c633475d0d2e86558e0388e175f1c83f8c663b230d4ad75fcf9c40f8");
    ASSERT_EQ(t.entry.size(), 32u);
    // Offset 17 follows from the layout: 2 bytes of kind, 4 of length, the 5 bytes of the
    // template's name and 6 zero bytes. The 12 id bytes, the shown number and two zero bytes then
    // make up the 32.
    EXPECT_EQ(t.entry.substr(17, 12), TEMPLATE_ID);
    // The first two digests are equal because the template's two 0x251a blocks hold the same
    // bytes.
    const char* digests[] = {"94b208a3c869c921e155367a4c41ce9c176988124dc74661c99258338c5aa81d",
                             "94b208a3c869c921e155367a4c41ce9c176988124dc74661c99258338c5aa81d",
                             "a3d2c1d3bec08e2d6f0bc04e128e445b5529d14be71ee15d57da05509a63ff8b",
                             "cad4cc964e361498246fbf44cc8dc68466f9cff4e25fb53cf78add1f6d7434fb",
                             "5ede2021d2de2d5cf67ab0b138e32d704c7acf388d202956d857e315ffe79cb4"};
    const std::size_t sizes[] = {84, 84, 54, 705, 283};
    // An assertion and not an expectation, because the loop below indexes five blocks and would
    // run past a shorter list.
    ASSERT_EQ(t.blocks.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        const Bytes b = templatelib::emit(*t.blocks[i]);
        EXPECT_EQ(b.size(), sizes[i]) << i;
        EXPECT_EQ(common::sha256_hex(b), digests[i]) << i;
        // Ties the digest stored beside the template to the one listed here, so a regenerated
        // template has to be changed in both places.
        EXPECT_EQ(addvca_template::BLOCKS[i].digest, digests[i]) << i;
    }
    EXPECT_EQ(t.source, std::string(addvca_template::SOURCE));
}

TEST(AddvcaTemplate, EachCallGivesItsOwnBlocks) {
    addvca::Template a = addvca::template_();
    addvca::Template b = addvca::template_();
    // Editing a after both were decoded would show up in b if the two calls shared any of the
    // strip's runs.
    addvca::assign(strip_of(a), "Group 1", 1, "t");
    EXPECT_EQ(addvca::read_vca(strip_of(b), "t").number, 0u);
    EXPECT_EQ(addvca::read_vca(strip_of(a), "t").number, 1u);
}

TEST(AddvcaStrip, TheTemplateStripReadsAsANewMaster) {
    addvca::Template t = addvca::template_();
    const addvca::StripFields f = addvca::strip_parts(strip_of(t), "t");
    // The template still carries the track number 6 of the session it was saved from; rewrite
    // replaces it with the new track's number.
    EXPECT_EQ(blocks::u32(f.idx->data, 0), 6u);
    // The flags are already 1 in the template, and rewrite sets them to 1 again without relying on
    // that.
    EXPECT_EQ(f.f1->data[0], '\x01');
    EXPECT_EQ(blocks::u32(f.f2->data, 4), 1u);
    const addvca::Vca v = addvca::read_vca(strip_of(t), "t");
    EXPECT_EQ(v.fader, 0);
    EXPECT_EQ(v.second, 0);
    EXPECT_TRUE(v.group.empty());
    EXPECT_EQ(v.number, 0u);
}

// Takes the first child of each type on the path. at() throws when a child or part is missing, so
// a wrong path fails the test and does not read out of bounds.
Raw* run_in(Block* b, std::initializer_list<int> path, std::size_t part) {
    for (int c : path) b = blocks::kids(b, c).at(0);
    return b->parts.at(part).raw();
}

// Each case breaks one rule on a strip that is otherwise good, and the exact sentence shows which
// check caught it. Cases that break the strip's shape stop in strip_parts; the last one passes it
// and fails on the comparison in read_vca, where a lane of -60 prints as 65476.
TEST(AddvcaStrip, RefusesEveryUntaughtShape) {
    struct Case {
        const char* what;
        std::function<void(Block*)> edit;
        std::string sentence;
    };
    const Case cases[] = {
        {"automation on the first lane", [](Block* s) { run_in(s, {0x2610, 0x260a}, 0)->edit() += "xx"; },
         "VCA master b'A': the 0x2610 does not hold three lanes of 30 bytes (automation on a VCA master was not taught)"},
        {"a fourth lane",
         [](Block* s) {
             // A clone of a good lane keeps each lane at 30 bytes, so it is the number of lanes
             // that gets refused here.
             Block* p = blocks::kids(s, 0x2610)[0];
             p->edit().push_back(ptxtree::Part(blocks::clone_block(*blocks::kids(p, 0x260a)[0])));
         },
         "VCA master b'A': the 0x2610 does not hold three lanes of 30 bytes (automation on a VCA master was not taught)"},
        {"two faders",
         [](Block* s) {
             // The copied fader is well formed too; having two of them is enough for a refusal.
             Block* p = blocks::kids(s, 0x2610)[0];
             p->edit().push_back(ptxtree::Part(blocks::clone_block(*blocks::kids(p, 0x2514)[0])));
         },
         "VCA master b'A': no single 0x2514 of 33 bytes in the 0x2610"},
        {"a first flag of 2", [](Block* s) { run_in(s, {0x2515, 0x200a, 0x2015}, 1)->edit()[0] = 2; },
         "VCA master b'A': the flag runs of 0x2015 are not the 62-byte and the 8-byte one"},
        {"a second flag of 2",
         [](Block* s) {
             // The second flag is a 32-bit value at offset 4 of the last run, low byte first, so
             // setting that one byte to 2 makes the whole value 2.
             Block* b = blocks::kids(blocks::kids(blocks::kids(s, 0x2515)[0], 0x200a)[0], 0x2015)[0];
             b->parts.back().raw()->edit()[4] = 2;
         },
         "VCA master b'A': the flag runs of 0x2015 are not the 62-byte and the 8-byte one"},
        {"a byte after the group name", [](Block* s) { s->parts[4].raw()->edit() += '\0'; },
         "VCA master b'A': the last run is not a counted name and a zero byte"},
        {"group number 65536", [](Block* s) { s->parts[2].raw()->edit() = common::unhex("010100000100"); },
         "VCA master b'A': the 6-byte run is 010100000100"},
        {"no group name run", [](Block* s) { s->edit().pop_back(); },
         "VCA master b'A': the strip is not 0x102d, 0x2515, 6 bytes, 0x2610 and a run ([4141, 9493, 6, 9744])"},
        {"a fader apart from its lane",
         [](Block* s) { run_in(s, {0x2610, 0x260a}, 0)->edit().replace(26, 2, p16(static_cast<std::uint16_t>(-60))); },
         "VCA master b'A': the fader's run holds 0 and the lane 65476"},
    };
    for (const Case& c : cases) {
        // A new template for each case keeps the damage of one edit out of the next.
        addvca::Template t = addvca::template_();
        c.edit(strip_of(t));
        try {
            addvca::read_vca(strip_of(t), "VCA master b'A'");
            // Reached only when read_vca accepts the damaged strip, which must count as a failure.
            ADD_FAILURE() << c.what << ": read";
        } catch (const Refuse& e) {
            EXPECT_EQ(e.what(), c.sentence) << c.what;
        }
    }
}

TEST(AddvcaStrip, AssignsAGroupOnce) {
    addvca::Template t = addvca::template_();
    const std::size_t before = templatelib::emit(*strip_of(t)).size();
    addvca::assign(strip_of(t), "Group 1", 2, "m");
    // The name run grows from 5 to 12 bytes with the 7 bytes of "Group 1". The number is written
    // over four existing bytes and adds nothing to the size.
    EXPECT_EQ(templatelib::emit(*strip_of(t)).size(), before + 7);
    const addvca::Vca v = addvca::read_vca(strip_of(t), "m");
    EXPECT_EQ(v.group, "Group 1");
    EXPECT_EQ(v.number, 2u);
    // The same group and number are refused as well: the check looks at whether something is
    // assigned, not at what.
    EXPECT_THROW(addvca::assign(strip_of(t), "Group 1", 2, "m"), Refuse);

    // The two values just outside the allowed range of 1 to 104. The strip is new each time, so it
    // is the number that is refused and not an earlier assignment.
    for (std::uint32_t bad : {0u, 105u}) {
        addvca::Template u = addvca::template_();
        try {
            addvca::assign(strip_of(u), "G", bad, "m");
            ADD_FAILURE() << bad;
        } catch (const Refuse& e) {
            EXPECT_EQ(e.what(), "m: group number " + std::to_string(bad));
        }
    }
    // The highest number with an empty name: the name run stays at five zero bytes, a length of 0
    // and the closing byte. The number alone then makes the strip count as assigned, so the next
    // call is refused.
    addvca::Template top = addvca::template_();
    addvca::assign(strip_of(top), "", 104, "m");
    EXPECT_EQ(strip_of(top)->parts[4].raw()->data, Bytes(5, '\0'));
    EXPECT_EQ(addvca::read_vca(strip_of(top), "m").number, 104u);
    EXPECT_THROW(addvca::assign(strip_of(top), "G", 1, "m"), Refuse);
}

TEST(AddvcaStrip, TheFlatNumberSwitchRecordsGroupOne) {
    // Of the values tried, "0" alone makes assign write group 1; with the others the 7 goes
    // through. The name is written in either case. The variable belongs to the whole process, so
    // it is removed after the loop, or the tests that follow would run with the last value.
    for (const char* value : {"0", "00", ""}) {
        ::setenv("SORVANT_VCANUM", value, 1);
        addvca::Template t = addvca::template_();
        addvca::assign(strip_of(t), "Drums", 7, "m");
        const addvca::Vca v = addvca::read_vca(strip_of(t), "m");
        EXPECT_EQ(v.number, std::string(value) == "0" ? 1u : 7u) << value;
        EXPECT_EQ(v.group, "Drums");
    }
    ::unsetenv("SORVANT_VCANUM");
}

// The empty session with the template's strip, as each edit leaves it, appended to its strips.
Bytes with_masters(const std::vector<std::function<void(Block*)>>& edits) {
    ptxtree::Tree tree(ptxtree::unscramble(common::read_file(std::string(QUORVEL_BIN) + "/sorvant_empty_48k24.zud")));
    Block* b2624 = blocks::one_top(tree, 0x2624);
    for (const auto& edit : edits) {
        // Each master gets a template of its own, because the strip is moved out of it into the
        // session's tree.
        addvca::Template t = addvca::template_();
        edit(strip_of(t));
        // Only the strip is added; the name list, the counts and the index stay as they were. That
        // is enough for addvca::read, which goes through the 0x2624 blocks and their strips, but
        // such a session does not serve for tests of the track lists.
        b2624->edit().push_back(ptxtree::Part(std::move(t.blocks[3])));
    }
    return tree.to_file_bytes();
}

TEST(AddvcaTool, ListsTheMastersOfASession) {
    const std::string path = ::testing::TempDir() + "addvca_masters.zud";
    // The first master has a fader of -60 tenths, the same in its second value, and a group. The
    // second keeps 0 dB and gets group number 3 without a name, which the tool must print as
    // assigned to no group while still showing the number.
    common::write_file(path, with_masters({[](Block* s) {
                                               set_fader(s, -60);
                                               addvca::strip_parts(s, "t").fader->edit().replace(9, 4, p32(static_cast<std::uint32_t>(-60)));
                                               addvca::assign(s, "Group 1", 1, "m");
                                           },
                                           [](Block* s) { s->parts[2].raw()->edit() = common::unhex("010103000000"); }}));
    const auto r = tool_testing::run_printing(addvca::main, "addvca", {"--read", path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "  VCA master 'VCA M': fader -6.0 dB (at +9: -6.0), assigned to 'Group 1', group number 1\n"
              "  VCA master 'VCA M': fader +0.0 dB (at +9: +0.0), assigned to no group, group number 3\n");

    common::write_file(path, with_masters({}));
    EXPECT_EQ(tool_testing::run_printing(addvca::main, "addvca", {"--read", path}).out, "");

    // One master the reader refuses: no line at all, also for the one before it.
    common::write_file(path, with_masters({[](Block*) {}, [](Block* s) { run_in(s, {0x2610, 0x260a}, 0)->edit() += "x"; }}));
    testing::internal::CaptureStdout();
    // The first master is good and the second has a lane of 31 bytes. main lets the Refuse through
    // under --read, so the test catches it here and not as a status.
    EXPECT_THROW(addvca::main({"addvca", "--read", path}), Refuse);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(AddvcaTool, ReadsFadersAsTenthsRoundedHalfToEven) {
    // The halves show the rounding: 0.25 becomes 2.5 and goes down to 2, 0.35 becomes 3.5 and goes
    // up to 4, 12.05 becomes 120.5 and goes down to 120. A value beyond the highest fader, such as
    // 121, is still returned.
    const std::pair<const char*, double> cases[] = {{"-6.02", -60}, {"0.25", 2},  {"0.35", 4},    {"-0.05", 0},
                                                    {"12.05", 120}, {"12.06", 121}, {" -3.14 ", -31}, {"-144.05", -1440}};
    for (const auto& [text, tenths] : cases) EXPECT_EQ(addvca::parse_db(text), tenths) << text;
    // The list covers words that strtod itself would accept, such as "inf" and "0x10", a number
    // too large for a double, and text left over after the number.
    for (const char* bad : {"", "x", "inf", "nan", "0x10", "1e999", "6dB"}) EXPECT_FALSE(addvca::parse_db(bad)) << bad;
}

TEST(AddvcaTool, OtherArgumentsPrintTheUsage) {
    // The third list has three words, the right number for adding a master, and is turned away
    // because its first word starts with two dashes.
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{{}, {"--read"}, {"--read", "a", "b"}}) {
        const auto r = tool_testing::run_printing(addvca::main, "addvca", words);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.out.find("addvca --read FILE.zud"), std::string::npos);
    }
}

Bytes empty48() { return common::read_file(std::string(QUORVEL_BIN) + "/sorvant_empty_48k24.zud"); }

const Bytes& two_tracks() {
    // Built once and shared by the tests in this process; callers get a const reference, and
    // add_vca returns new bytes and leaves these as they are.
    static const Bytes raw = addtracks::add_tracks(empty48(), {{"Kick", 1}, {"Snare", 1}}).first;
    return raw;
}

// Gives the text of the Refuse that f raises, or "(none)" when it raises none, so success and
// failure can be compared as strings.
std::string refusal(const std::function<void()>& f) { return refusal_testing::refusal_of<Refuse>(f, "(none)"); }

// The track lists of a session read with the kinds given: "(none)", or the refusal.
std::string lists_read(const Bytes& raw, const tracklists::Kinds& kinds, bool any_order = true) {
    const Bytes plain = ptxtree::unscramble(raw);
    ptxtree::Tree t(plain);
    // Building the Lists is the whole test, since its constructor does the checks; the object is
    // dropped at once.
    return refusal([&] { tracklists::Lists L(t, plain, kinds, any_order); });
}

TEST(AddvcaAdd, AddsMastersAfterTheTracksAndReadsThemBack) {
    const auto [one, info] = addvca::add_vca(two_tracks(), "Lead", -60);
    EXPECT_EQ(info.n, 2);
    // The entry for "Lead" has 2 + 4 + 4 + 21 = 31 bytes, one less than the template's, whose name
    // is one byte longer.
    EXPECT_EQ(info.changed.front(), "0x2519 name list: count 2 -> 3, one 31-byte entry appended; the count before the second set too");
    EXPECT_EQ(info.changed.back(),
              "offset index: 7 entries that hang off track 2's number renumbered; records for the new 0x251a and 0x261f; 19 -> 20 entries")
        << common::join(info.changed, "\n");
    const auto masters = addvca::read(one);
    ASSERT_EQ(masters.size(), 1u);
    EXPECT_EQ(masters[0].name, "Lead");
    EXPECT_EQ(masters[0].vca.fader, -60);
    // The master is read where VCA masters are taught, and only there.
    EXPECT_EQ(lists_read(one, addvca::taught()), "(none)");
    EXPECT_EQ(lists_read(one, tracklists::Kinds()),
              "track 3 b'Lead' is of kind 0009: not one this tool was taught (audio, aux, master, MIDI)");

    // A second master after the first takes the flags from it.
    const auto [two, info2] = addvca::add_vca(one, "Bus", 120);
    // Searched for in the whole list, as the place of this line depends on what else was changed.
    EXPECT_NE(std::find(info2.changed.begin(), info2.changed.end(), "track 3's two flags in 0x2015: -> 0,0 (the new track holds 1,1)"),
              info2.changed.end());
    EXPECT_EQ(addvca::read(two).size(), 2u);
    EXPECT_EQ(lists_read(two, addvca::taught()), "(none)");
    EXPECT_NE(lists_read(two, tracklists::Kinds()), "(none)");
}

// An audio track made after a MIDI track (as the wide track writer adds one) stands out of the
// kinds' usual order; a master joins the end of the list whatever stands before it.
TEST(AddvcaAdd, AddsAMasterAfterTracksOfAnyKindOrder) {
    const Bytes keys = tracks_testing::with_midi(two_tracks(), "Keys");
    const Bytes wide = addwide::add_track(keys, "Drums", 6, std::nullopt).first;
    const auto [out, info] = addvca::add_vca(wide, "Lead", 0);
    // The four tracks are Kick, Snare, Keys and Drums, so the master becomes the fifth.
    EXPECT_EQ(info.n, 4);
    const auto masters = addvca::read(out);
    ASSERT_EQ(masters.size(), 1u);
    EXPECT_EQ(masters[0].name, "Lead");
    // The order of kinds is let go for the writer's reading only.
    EXPECT_EQ(lists_read(out, addvca::taught()), "(none)");
    // Without the any_order argument the same session is refused for Drums, the audio track behind
    // the MIDI track; the master itself is not what the message names.
    EXPECT_EQ(lists_read(out, addvca::taught(), false),
              "track 4 b'Drums': audio track after MIDI track (the order taught is audio, aux, master, MIDI)");
}

// A session holding a master is reordered, and read back, with VCA masters taught.
TEST(AddvcaAdd, ASessionWithAMasterIsReorderedWithMastersTaught) {
    const Bytes keys = addmidi::add_midi(two_tracks(), "Keys").first;
    const Bytes out = addvca::add_vca(keys, "Lead", 0).first;
    std::vector<Bytes> names;
    for (const auto& row : reorder::read(out, addvca::taught())) names.push_back(row.name);
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names.back(), "Lead");
    // Rotates the first three names and leaves the last in place: Kick, Snare, Keys, Lead becomes
    // Keys, Kick, Snare, Lead.
    std::rotate(names.begin(), names.begin() + 2, names.end() - 1);  // the MIDI track first, the master last
    const auto [moved, log] = reorder::reorder(out, names, addvca::taught());
    std::vector<Bytes> back;
    for (const auto& row : reorder::read(moved, addvca::taught())) back.push_back(row.name);
    EXPECT_EQ(back, names);
    // Called without kinds, reorder falls back on a set that lacks the VCA master and refuses the
    // session that it has just reordered with masters taught.
    EXPECT_EQ(refusal([&] { reorder::reorder(out, names); }),
              "track 4 b'Lead' is of kind 0009: not one this tool was taught (audio, aux, master, MIDI)");
}

TEST(AddvcaAdd, RefusesWhatWasNotTaught) {
    const Bytes& raw = two_tracks();
    // One step outside each end of the range, then a fraction inside it, which shows that the
    // fader is not cut to a whole number on the way in.
    EXPECT_EQ(refusal([&] { addvca::add_vca(raw, "V", 121); }), "a fader of 121 tenths of a dB");
    EXPECT_EQ(refusal([&] { addvca::add_vca(raw, "V", -1441); }), "a fader of -1441 tenths of a dB");
    EXPECT_EQ(refusal([&] { addvca::add_vca(raw, "V", 12.5); }), "a fader of 12.5 tenths of a dB");
    EXPECT_EQ(refusal([&] { addvca::add_vca(raw, "Kick", 0); }), "IN already has a track named b'Kick'");
    EXPECT_EQ(refusal([&] { addvca::add_vca(raw, "", 0); }), "name length or track count out of range");
    // One byte more than 255 characters; together with the line above it this covers both ends of
    // the name length.
    EXPECT_EQ(refusal([&] { addvca::add_vca(raw, Bytes(256, 'x'), 0); }), "name length or track count out of range");
    EXPECT_EQ(refusal([&] { addvca::add_vca(empty48(), "V", 0); }),
              "IN holds no track: a VCA master was taught only after other tracks");
    // The kinds given, VCA masters taught or not, and a refusal of the lists too.
    for (const tracklists::Kinds& kinds : {tracklists::Kinds(), addvca::taught()}) {
        // On the second round the kinds hold the VCA master already and add_vca teaches it again,
        // so teaching it twice must do no harm.
        const Bytes one = addvca::add_vca(raw, "V", 0, kinds).first;
        EXPECT_EQ(addvca::read(one).size(), 1u);
        EXPECT_EQ(lists_read(one, addvca::taught(kinds)), "(none)");
        EXPECT_NE(refusal([&] { addvca::add_vca(empty48(), "V", 0, kinds); }), "(none)");
    }
}

TEST(AddvcaTool, AddsAMasterThroughTheCommandLine) {
    const std::string dir = ::testing::TempDir();
    const std::string in = dir + "addvca_in.zud", out = dir + "addvca_out.zud";
    common::write_file(in, two_tracks());
    // Removes an output left by an earlier run, or the check that a refused call wrote no file
    // could fail for the wrong reason.
    std::remove(out.c_str());
    // 12.06 dB rounds to 121 tenths, one above the highest fader, so parsing succeeds and the
    // refusal comes from add_vca with status 1.
    auto r = tool_testing::run_printing(addvca::main, "addvca", {in, out, "Lead", "vol:12.06"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "REFUSED: a fader of 121 tenths of a dB\n");
    EXPECT_FALSE(std::filesystem::exists(out));
    r = tool_testing::run_printing(addvca::main, "addvca", {in, out, "Lead", "vol:-6.02"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(tool_testing::lines(r.out).back(),
              "written " + out + " (" + std::to_string(common::read_file(out).size()) +
                  " bytes): VCA master 'Lead', track 3, fader -6.0 dB, from the template (" + std::string(addvca_template::SOURCE) + ")");
    r = tool_testing::run_printing(addvca::main, "addvca", {"--read", out});
    // The value at +9 remains 0 although the fader is -6.0, because rewrite replaces the first
    // four bytes of the fader run and copies the rest.
    EXPECT_EQ(r.out, "  VCA master 'Lead': fader -6.0 dB (at +9: +0.0), assigned to no group, group number 0\n");
    // The second list also has a fourth word without "vol:". It prints the same sentence, which
    // shows that the comparison of the two paths comes before the reading of that word.
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{{in, in, "V"}, {in, in, "V", "-6"}})
        EXPECT_EQ(tool_testing::run_printing(addvca::main, "addvca", words).out, "refusing to write over the source\n");
    const std::string link = dir + "addvca_link.zud";
    // create_symlink fails when the name exists, so a link from an earlier run has to go first.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(in, link);
    const Bytes kept = common::read_file(in);
    // The output path differs from the input as text but leads to the same file. The status must
    // be 2, and the input's bytes are compared afterwards to show that nothing was written through
    // the link.
    EXPECT_EQ(tool_testing::run_printing(addvca::main, "addvca", {in, link, "V"}).status, 2);
    EXPECT_EQ(common::read_file(in), kept);
    // The output is a different file here, so the missing "vol:" is what gives status 2.
    EXPECT_EQ(tool_testing::run_printing(addvca::main, "addvca", {in, out, "V", "-6"}).status, 2);
    EXPECT_EQ(tool_testing::run_printing(addvca::main, "addvca", {"--x", out, "V"}).status, 2);
}

}  // namespace
