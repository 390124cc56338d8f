/*
 * Builds clip records, strips and sessions in memory and holds the map, pitch and plug-in code to
 * exact bytes, refusal texts and printed lists. A writer call makes or changes the bytes, and then
 * the matching reader, or seen() for the raw blocks, takes the result apart, so both directions
 * are checked against each other and against literal values. The stretch and pitch tests edit one
 * clip in place, so their steps depend on the order they stand in. The session tests work on byte
 * strings that set_elastic leaves as they were, and the tool tests run the command line on files
 * in a temporary folder.
 */
#include "sorvant/writers/clips/setelastic.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>

#include "common/files.hpp"
#include "common/text.hpp"
#include "container/blocks.hpp"
#include "container/testing/made_session.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/clips_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/testing/tool_testing.hpp"
#include "container/testing/testing_session.hpp"

namespace {

using common::Bytes;
using common::unhex;
using setelastic::Node;
using testing_session::blk;

// A plain part's 0x2629 as the part clip writer makes it: the name "P", offset 0, length 200.
templatelib::BlockPtr plain_part() {
    // The run is 74 bytes: 5 for the counted name, 5 of header, 1 for the length (c8 = 200), 8 of
    // ff for the sync point, then 55 more. The stretch test computes its split place from these
    // sizes, so a change here must be carried over there.
    const Bytes run = blocks::mkstr("P") + unhex("00 00 10 00 08 c8") + Bytes(8, '\xff') +
                      unhex("fe ff 00 00 00 00 ff ff 04 00 04 00") + Bytes(21, '\0') + unhex("ff ff ff ff 00 00") +
                      Bytes(16, '\x11');
    // The pieces add up to exactly 48 bytes, which read_pitch requires. The pitch is the 8 zero
    // bytes at offset 14, after 4 + 2 + 8 bytes; the 3f at offset 9 ends the first 1.0 float, and
    // the pitch test breaks the form there.
    Bytes r48 = Bytes(4, '\0') + Bytes(2, '\0') + unhex("00 00 80 3f 00 00 80 3f") + Bytes(8, '\0') + "\xff" +
                Bytes(16, '\x11') + Bytes(9, '\0');
    return templatelib::parse_bytes(blk(0x2629, blk(0x2628, run, 5) + r48, 11), 0x2629);
}

// Returns a copy, so bytes taken before an edit in place stay as they were.
Bytes run_of(const ptxtree::Block& b) { return b.parts.at(0).raw()->data; }

TEST(StretchMap, BytesOfATwoNodeMapAndItsReading) {
    // The end node's place is origin + played, 48000 + 230400 = 278400, while its file sample,
    // 288000, is counted from the origin. Places therefore begin at the origin and not at 0.
    auto m = setelastic::map_block(48000, 288000, 230400);
    // After the identifier and four head bytes comes the size field at offset 20: 0x26 = 38, the
    // bytes from offset 24 to the end of this 62-byte run. The node count, 2, is at offset 26. The
    // second node is stored file sample first, in 4 bytes (00 65 04 00 = 288000), then its place
    // in 8 (80 3f 04 00 ... = 278400).
    const Bytes want = setelastic::GUID + unhex("01 46 01 00 26 00 00 00 00 00 02 00 00 00 08 00 01 00") +
                       unhex("80 bb 00 00 00 00 00 00 80 bb 00 00 00 00 00 00 00 65 04 00 80 3f 04 00 00 00 00 00");
    EXPECT_EQ(run_of(*m), want);
    auto r = setelastic::read_map(*m);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first, 48000);
    EXPECT_EQ(r->second, (std::vector<Node>{{48000, 0}, {278400, 288000}}));
}

TEST(StretchMap, InnerNodesAndLimits) {
    auto m = setelastic::map_block(10, 200, 300, {{100, 80}});
    // Each further node costs 12 bytes, 4 for the file sample and 8 for the place, so three nodes
    // make 62 + 12 = 74.
    EXPECT_EQ(run_of(*m).size(), 74u);
    // The origin moves places only: the inner node (100, 80) comes back as (110, 80) with origin
    // 10.
    EXPECT_EQ(setelastic::read_map(*m)->second, (std::vector<Node>{{10, 0}, {110, 80}, {310, 200}}));
    // The largest end place that fits: origin + played must stay below 2^39.
    EXPECT_NO_THROW(setelastic::map_block(0, 1, (std::int64_t{1} << 39) - 1));
    struct Bad {
        std::int64_t origin, source, played;
        std::vector<Node> inner;
        const char* why;
    };
    // The first three cases break one number each: nothing played, no source, and a source that
    // needs more than 32 bits. The fourth has numbers that fit singly, but 1 + (2^39 - 1) reaches
    // 2^39. The last three have nodes that stand still or go back in place or in the file; an
    // inner node may not equal an end either, as (100, 200) does.
    const Bad bad[] = {
        {0, 200, 0, {}, "a stretch map's numbers do not fit its fields"},
        {0, 0, 100, {}, "a stretch map's numbers do not fit its fields"},
        {0, std::int64_t{1} << 32, 100, {}, "a stretch map's numbers do not fit its fields"},
        {1, 10, (std::int64_t{1} << 39) - 1, {}, "a stretch map's numbers do not fit its fields"},
        {0, 200, 300, {{0, 80}}, "a stretch map's nodes do not rise in place and in the file: [(0, 0), (0, 80), (300, 200)]"},
        {0, 200, 300, {{100, 80}, {150, 70}},
         "a stretch map's nodes do not rise in place and in the file: [(0, 0), (100, 80), (150, 70), (300, 200)]"},
        {0, 200, 300, {{100, 200}}, "a stretch map's nodes do not rise in place and in the file: [(0, 0), (100, 200), (300, 200)]"},
    };
    for (const auto& b : bad) {
        try {
            setelastic::map_block(b.origin, b.source, b.played, b.inner);
            // Reached only when map_block accepts bad numbers. It records the failure without
            // leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << b.why;
        } catch (const blocks::Refuse& e) {
            EXPECT_EQ(std::string(e.what()), b.why);
        }
    }
}

TEST(StretchMap, ForeignFormsReadAsNone) {
    Bytes run = run_of(*setelastic::map_block(0, 200, 300));
    // Patches one byte of a fresh copy, so each line below tests a single departure from a
    // readable map.
    auto with = [&](std::size_t at, char v) {
        Bytes r = run;
        r[at] = v;
        return templatelib::parse_bytes(blk(0x2636, r), 0x2636);
    };
    EXPECT_FALSE(setelastic::read_map(*with(25, 1)));   // ticks
    EXPECT_FALSE(setelastic::read_map(*with(20, 0)));   // size field
    EXPECT_FALSE(setelastic::read_map(*with(26, 1)));   // one node
    EXPECT_FALSE(setelastic::read_map(*with(0, 0)));    // identifier
    // Byte 24 has no say in the reading: a map with another value there is still accepted.
    EXPECT_TRUE(setelastic::read_map(*with(24, 7)));    // not read
    // A first or last segment over no samples, in place or in the file.
    const Bytes three = run_of(*setelastic::map_block(0, 200, 300, {{100, 80}}));
    // Overwrites four bytes, lowest first. That covers a whole file sample but just the low half
    // of an 8-byte place, which is enough because the places here are small and their high half is
    // already zero.
    auto patched = [&](std::size_t at, std::uint32_t v) {
        Bytes r = three;
        for (int i = 0; i < 4; ++i) r[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
        return templatelib::parse_bytes(blk(0x2636, r), 0x2636);
    };
    // The control case: moving node 1 from place 100 to 50 keeps the rise 0, 50, 300, so the
    // refusals below come from the values and not from patching as such. Offset 42 is node 0's
    // place; node 1's file sample follows at 42 + 8 and its place at 42 + 12.
    EXPECT_TRUE(setelastic::read_map(*patched(42 + 12, 50)));
    EXPECT_FALSE(setelastic::read_map(*patched(42 + 12, 0)));        // node 1 at node 0's place
    EXPECT_FALSE(setelastic::read_map(*patched(42 + 8, 0)));         // node 1 no way into the file
    EXPECT_FALSE(setelastic::read_map(*patched(42 + 24, 100)));      // the last node at node 1's place
    EXPECT_FALSE(setelastic::read_map(*patched(42 + 12 + 8, 80)));   // the last node as far in as node 1
}

TEST(Stretch, SplitsTheHeaderRunAroundTheMapOnce) {
    auto clip = plain_part();
    // Taken before the call because stretch changes the record in place.
    const Bytes before = run_of(*clip->parts[0].block());
    setelastic::stretch(*clip, 0, 200, 400);
    const auto& h = *clip->parts[0].block();
    // Must stop the test on failure, since the lines below index all three parts.
    ASSERT_EQ(h.parts.size(), 3u);
    const std::size_t p = 4 + 1 + 5 + 1 + 8;  // the end of the values and the sync point
    // The map goes in after offset p + 4 = 23, and the byte just before it turns from 00 to 01.
    // The other bytes on both sides are unchanged: 23 before the map and 74 - 23 = 51 after it.
    EXPECT_EQ(h.parts[0].raw()->data, before.substr(0, p + 3) + "\x01");
    EXPECT_EQ(h.parts[2].raw()->data, before.substr(p + 4));
    EXPECT_EQ(h.parts[2].raw()->data.size(), 51u);
    EXPECT_EQ(setelastic::read_map(*h.parts[1].block())->second, (std::vector<Node>{{0, 0}, {400, 200}}));
    try {
        // A stretched 0x2628 has three parts and is no longer one run, so a second call is
        // refused, and the part count checked below shows that no second map went in.
        setelastic::stretch(*clip, 0, 200, 400);
        ADD_FAILURE();
    } catch (const blocks::Refuse& e) {
        EXPECT_EQ(std::string(e.what()), "the clip's 0x2628 is not one run (stretched already?)");
    }
    EXPECT_EQ(clip->parts[0].block()->parts.size(), 3u);
}

TEST(Pitch, WrittenAndReadBack) {
    auto clip = plain_part();
    setelastic::set_pitch(*clip, 3, 0);
    // Semitones are a 32-bit integer at offset 14 and cents a 32-bit float at offset 18, both
    // lowest byte first.
    EXPECT_EQ(clip->parts[1].raw()->data.substr(14, 8), unhex("03 00 00 00 00 00 00 00"));
    // Unlike a stretch, a pitch may be set again over an earlier one. Here -2 is fe ff ff ff and
    // 37.0 is 00 00 14 42.
    setelastic::set_pitch(*clip, -2, 37);
    EXPECT_EQ(clip->parts[1].raw()->data.substr(14, 8), unhex("fe ff ff ff 00 00 14 42"));
    setelastic::set_pitch(*clip, -2, -15);
    EXPECT_EQ(setelastic::read_pitch(*clip), (std::pair<std::int32_t, float>{-2, -15.0f}));
    // The limit looks at the whole semitones alone: 24 with +50 cents passes, while 25 with -49
    // cents is refused below, although the two shifts are only one cent apart.
    EXPECT_NO_THROW(setelastic::set_pitch(*clip, 24, 50));
    try {
        setelastic::set_pitch(*clip, 25, -49);
        ADD_FAILURE();
    } catch (const blocks::Refuse& e) {
        EXPECT_EQ(std::string(e.what()), "a pitch shift of 25 semitones and -49 cents: beyond +-24 semitones was not taught");
    }
    // Turns the first 1.0 of the run into another number. The writer checks that part of the form
    // and refuses; the reader does not depend on it and still gives the pitch.
    clip->parts[1].raw()->edit()[9] = 0;
    EXPECT_THROW(setelastic::set_pitch(*clip, 1, 0), blocks::Refuse);
    EXPECT_TRUE(setelastic::read_pitch(*clip));
    // One byte too many, 49 in place of 48, is enough for the reader to give none.
    clip->parts[1].raw()->edit() += "x";
    EXPECT_FALSE(setelastic::read_pitch(*clip));
}

// ---- the Elastic Audio plug-in of a track -------------------------------------------------------

using addclip_testing::refusal;

// Vox (mono) with a clip stretched and shifted, Pad (stereo), Bus... all audio.
const Bytes& session() {
    // The clip text reads as name=origin+source~played^pitch@place, and the pitch -2.15 becomes -2
    // semitones and -15 cents. The session is built once and shared, so tests must take it as
    // constant input.
    static const Bytes raw = clips_testing::with_parts(clips_testing::tracks({{"Vox", 1}, {"Pad", 2}}),
                                                       {{"Vox", {"Vox=48000+288000~230400^-2.15@0"}, std::nullopt, 400000}});
    return raw;
}

// The strip of a track, its type list names and its 0x251a bytes, as a session holds them.
struct Seen {
    std::vector<Bytes> kinds;
    Bytes vox_entry;
};
// Copies what it needs out of the tree, which ends with this function. In a type entry the name
// starts after one leading byte, hence pstr at 1. The first 0x251a belongs to Vox because Vox is
// the session's first track.
Seen seen(const Bytes& raw) {
    ptxtree::Tree t(ptxtree::unscramble(raw));
    Seen s;
    for (auto* e : blocks::kids(blocks::one_top(t, 0x1018), 0x1017))
        s.kinds.push_back(blocks::pstr(e->parts[0].raw()->data, 1).first);
    s.vox_entry = blocks::kids(blocks::one_top(t, 0x2519), 0x251a).at(0)->parts[0].raw()->data;
    return s;
}

TEST(ElasticAudio, OnForATrackWithItsTypeEntry) {
    const Seen before = seen(session());
    EXPECT_EQ(before.kinds, (std::vector<Bytes>{"Polyphonic"}));
    EXPECT_EQ(before.vox_entry[31], 0);  // 28 + the name's 3 bytes
    auto [out, log] = setelastic::set_elastic(session(), {{"Vox", "elastiquePRO"}, {"Pad", "Polyphonic"}});
    EXPECT_EQ(log, (std::vector<std::string>{
                       "0x1018: the plug-in kind elastiquePRO added (2 kinds)",
                       "track 'Vox': Elastic Audio on, elastiquePRO (its two 0x251a, and the plug-in's state and name in its strip)",
                       "track 'Pad': Elastic Audio on, Polyphonic (its two 0x251a, and the plug-in's state and name in its strip)"}));
    // An exact size shows that nothing beyond the new type entry and the two strips' plug-in data
    // was added. Polyphonic is already in the type list, so Pad's request adds no entry.
    EXPECT_EQ(out.size(), session().size() + 126 + 86 + 128);
    const Seen after = seen(out);
    // The new kind is placed by name without regard to case, so e comes before P. Plain byte order
    // would put the lower-case e after it.
    EXPECT_EQ(after.kinds, (std::vector<Bytes>{"elastiquePRO", "Polyphonic"}));
    EXPECT_EQ(after.vox_entry[31], 1);
    // Reading the result back also shows that the stretched clip's map and pitch came through the
    // plug-in step unharmed.
    const auto [tracks, clips] = setelastic::read(out);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].plugin, std::optional<Bytes>("elastiquePRO"));
    EXPECT_EQ(tracks[1].plugin, std::optional<Bytes>("Polyphonic"));
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].origin, 48000);
    EXPECT_EQ(clips[0].source, 288000);
    EXPECT_EQ(clips[0].played, 230400);
    EXPECT_EQ(clips[0].pitch, (std::pair<std::int32_t, float>{-2, -15.0f}));
    // Varispeed goes after Polyphonic; elastiquePRO, now known, adds no kind.
    auto [more, log2] = setelastic::set_elastic(session(), {{"Pad", "Varispeed"}, {"Vox", "elastiquePRO", false}});
    EXPECT_EQ(seen(more).kinds, (std::vector<Bytes>{"elastiquePRO", "Polyphonic", "Varispeed"}));
    // This call starts from session() again and not from out, so two kind lines and Pad's line
    // precede Vox's, which puts Vox's at index 3.
    EXPECT_EQ(log2[3], "track 'Vox': Elastic Audio on, elastiquePRO, l_c001 0 (formants not kept) (its two 0x251a, and the "
                       "plug-in's state and name in its strip)");
    // The state is held as hex text, so the entry is looked for in hex: the six letters of l_c001
    // followed by zero bytes, exactly once.
    EXPECT_EQ(common::count_of(setelastic::formant_off(), "6c5f63303031000000000000"), 1u);
}

TEST(ElasticAudio, Refusals) {
    struct Case {
        std::vector<setelastic::Ask> asks;
        const char* why;
    };
    // Plug-in names must match in case, and formants can be switched off for one plug-in only. In
    // the last case the second request meets the result of the first within the same call, so one
    // track cannot be asked for twice.
    const Case cases[] = {
        {{{"Vox", "elastiquepro"}}, "the Elastic Audio plug-in b'elastiquepro' was not read from a save"},
        {{{"Vox", "Polyphonic", false}}, "formants off was read for elastiquePRO only"},
        {{{"Bass", "Polyphonic"}}, "b'Bass' is not one mono or stereo audio track of IN"},
        {{{"Vox", "Polyphonic"}, {"Vox", "Varispeed"}}, "track 'Vox' has an Elastic Audio plug-in already"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal([&] { setelastic::set_elastic(session(), c.asks); }), c.why);
    // The same refusal holds across calls: a file that already has the plug-in on is not changed
    // to the same one again.
    const Bytes on = setelastic::set_elastic(session(), {{"Vox", "Polyphonic"}}).first;
    EXPECT_EQ(refusal([&] { setelastic::set_elastic(on, {{"Vox", "Polyphonic"}}); }), "track 'Vox' has an Elastic Audio plug-in already");
}

// A strip whose 0x200b holds the given parts.
templatelib::BlockPtr strip_of(const Bytes& body) { return templatelib::parse_bytes(blk(0x261c, blk(0x200b, body, 9), 3), 0x261c); }

TEST(ElasticAudio, StripTailForms) {
    const Bytes a = blk(0x200a, "x", 10);
    const Bytes name = blocks::mkstr("Polyphonic") + Bytes(2, '\0');
    struct Case {
        Bytes body;
        const char* got;  // the plug-in, "-" for none, else the refusal
    };
    // Two forms are accepted: off, where the run ends in four zero bytes and is the last part, and
    // on, where exactly a 0x252c and a name follow it. A block before the 0x200a does no harm, but
    // one after the name does. Four zero bytes with a 0x252c behind them fit neither form. The
    // length arguments keep the zero bytes, at which a bare literal would stop.
    const Case cases[] = {
        {a + Bytes("\x07\x00\x00\x00\x00", 5), "-"},
        {blk(0x2001, "y") + a + Bytes("\x07\x02\x01", 3) + blk(0x252c, "s", 2) + name, "Polyphonic"},
        {a + Bytes("\x07\x00\x00\x00\x01", 5), "track 'A': the run of its 0x200b does not end 00 00 00 00 and nothing follows"},
        {a + Bytes("\x00\x00\x00\x00", 4) + blk(0x252c, "s", 2) + name,
         "track 'A': what follows the run of its 0x200b is not a 0x252c and a name"},
        {a + Bytes("\x02\x01", 2) + blk(0x252c, "s", 2) + name + blk(0x2001, "z"),
         "track 'A': what follows the run of its 0x200b is not a 0x252c and a name"},
        {a, "track 'A': no run after the 0x200a of its 0x200b"},
        {a + a + "\x00\x00\x00\x00", "track 'A': no run after the 0x200a of its 0x200b"},
    };
    for (const auto& c : cases) {
        const auto s = strip_of(c.body);
        // Holds the name, "-" or the refusal text, so one comparison serves all three outcomes and
        // an unexpected refusal shows its reason.
        std::string got;
        try {
            const auto p = setelastic::plug_of(*s, "track 'A'");
            got = p ? *p : "-";
        } catch (const blocks::Refuse& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.got);
    }
    const auto two = templatelib::parse_bytes(blk(0x261c, blk(0x200b, a + "\0\0\0\0", 9) + blk(0x200b, a, 9), 3), 0x261c);
    // With two 0x200b there is no telling which tail is meant, so the strip is refused with the
    // count; the caller's text is put in front to name the track.
    EXPECT_EQ(refusal([&] { setelastic::strip_tail(*two, "track 'A'"); }), "track 'A': 2 0x200b in its strip");
}

tool_testing::Run run(const std::vector<std::string>& args) { return tool_testing::run_printing(setelastic::main, "setelastic", args); }

TEST(ElasticTool, WritesAndLists) {
    namespace fs = std::filesystem;
    sorvant_testing::TempDir d;
    const std::string in = d / "in.zud", out = d / "out.zud";
    common::write_file(in, session());
    tool_testing::Run r = run({in, out, "Vox", "elastiquePRO"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0x1018: the plug-in kind elastiquePRO added (2 kinds)\n"
                     "track 'Vox': Elastic Audio on, elastiquePRO (its two 0x251a, and the plug-in's state and name in its strip)\n");
    // The percentage is played over source: 230400 / 288000 = 80%. Pad was not asked for and stays
    // off.
    r = run({"--read", out});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "track 'Vox'                Elastic Audio: elastiquePRO\n"
                     "track 'Pad'                Elastic Audio: off\n"
                     "clip 'Vox'                        288000 source samples from file sample 48000, played over 230400 "
                     "(80.0000%); pitch -2 semitones -15 cents\n");
    // The output of the good run has to go first, or the check in the loop that no case leaves an
    // output file would fail.
    fs::remove(out);
    // A second path to the input: the tool has to see that both names lead to the same file, which
    // comparing the path texts would not show.
    fs::create_symlink(in, d / "link.zud");
    // Status 1 is a refusal of the session or request, status 2 a command line that is not
    // accepted, including an output that is the source.
    const tool_testing::Expected cases[] = {
        {{in, out, "Vox", "elastiquepro"}, 1, "REFUSED: the Elastic Audio plug-in b'elastiquepro' was not read from a save"},
        {{in, d / "link.zud", "Vox", "Varispeed"}, 2, "refusing to write over the source"},
        {{"--read", in, out}, 2, "setelastic: a track's Elastic Audio plug-in switched on by writing the session file (a clip"},
        {{in, out, "Vox"}, 2, "setelastic: a track's Elastic Audio plug-in switched on by writing the session file (a clip"},
    };
    for (const auto& c : cases) {
        r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(tool_testing::first_line(r.out), c.first_line);
        EXPECT_FALSE(fs::exists(out));
    }
    // Neither the good run nor the failed ones, the one through the link included, changed the
    // input.
    EXPECT_EQ(common::read_file(in), session());
}

TEST(ElasticTool, ListsEachStretchedClip) {
    sorvant_testing::TempDir d;
    const std::string in = d / "in.zud";
    // The four clips cover a map with a pitch, one that leaves the length as it is (still listed,
    // at 100%), one with an extra inner node, for which no single source and played length is
    // given, and a name too long for its column. They are given in another order than the list
    // prints.
    common::write_file(in, clips_testing::with_parts(clips_testing::tracks({{"Keys", 1}}),
                                                     {{"Keys",
                                                       {"Up=0+1000~1000^3@0", "Flat=0+1000~1000@5000",
                                                        "Warped=0+1000~2000~500/300@10000", "A clip whose name is longer than its field=0+1000~500@20000"}}}));
    const tool_testing::Run r = run({"--read", in});
    EXPECT_EQ(r.status, 0);
    // In the file order of the records, the clip list's order; a long name pushes its line on.
    EXPECT_EQ(r.out, "track 'Keys'               Elastic Audio: off\n"
                     "clip 'A clip whose name is longer than its field' 1000 source samples from file sample 0, played over 500 "
                     "(50.0000%)\n"
                     "clip 'Flat'                       1000 source samples from file sample 0, played over 1000 (100.0000%)\n"
                     "clip 'Up'                         1000 source samples from file sample 0, played over 1000 (100.0000%); "
                     "pitch +3 semitones +0 cents\n"
                     "clip 'Warped'                     a map of more than two nodes, or in ticks\n");
}

TEST(ElasticAudio, TypeListOrderIgnoresCaseAndTheByteOfAOneLetterName) {
    // A session of one track "A" whose type list holds EQ3 before Polyphonic.
    const Bytes raw = made_session::file(made_session::audio({"A"}), [](ptxtree::Tree& t, blocks::Model&) {
        ptxtree::Block* list = blocks::one_top(t, 0x1018);
        // The list's first part is its entry count. It is raised to 2 together with the insertion
        // below, since set_elastic refuses a list whose count and entries differ.
        list->parts[0].raw()->edit() = blocks::p32(2);
        auto eq3 = templatelib::parse_bytes(blk(0x1017, "\x04" + blocks::mkstr("EQ3") + Bytes(12, 'x'), 9), 0x1017);
        // Position 1 is just after the count and before Polyphonic. The block is moved because the
        // new part takes over its ownership.
        list->edit().insert(list->parts.begin() + 1, ptxtree::Part(std::move(eq3)));
    });
    auto [out, log] = setelastic::set_elastic(raw, {{"A", "elastiquePRO"}});
    EXPECT_EQ(log.front(), "0x1018: the plug-in kind elastiquePRO added (3 kinds)");
    const ptxtree::Tree t(ptxtree::unscramble(out));
    std::vector<Bytes> kinds;
    for (auto* e : blocks::kids(blocks::one_top(t, 0x1018), 0x1017)) kinds.push_back(blocks::pstr(e->parts[0].raw()->data, 1).first);
    // Without case, "el" sorts before "eq", so the new kind goes ahead of EQ3; by plain bytes it
    // would come last.
    EXPECT_EQ(kinds, (std::vector<Bytes>{"elastiquePRO", "EQ3", "Polyphonic"}));
    // The switch byte lies at 28 plus the length of the name, so 29 for "A" where "Vox" has 31.
    // Each 0x251a is checked here, not just the first.
    for (auto* e : blocks::kids(blocks::one_top(t, 0x2519), 0x251a)) EXPECT_EQ(e->parts[0].raw()->data[29], 1);
    // A type list that does not count its entries is refused before any request.
    const Bytes miscounted = made_session::file(made_session::audio({"A"}), [](ptxtree::Tree& t, blocks::Model&) {
        // Says 2 while the list holds the single Polyphonic entry.
        blocks::one_top(t, 0x1018)->parts[0].raw()->edit() = blocks::p32(2);
    });
    // The request list is empty, so the refusal can only come from the check of the type list
    // itself.
    EXPECT_EQ(refusal([&] { setelastic::set_elastic(miscounted, {}); }), "0x1018 does not count its 0x1017");
}

}  // namespace
