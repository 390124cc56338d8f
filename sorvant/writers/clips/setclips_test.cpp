/*
 * Checks that a clip's mute, lock, colour and gain can be written into a session's bytes and read
 * back, and that sessions and requests of another form are refused with an exact message. Most
 * tests start from one small session built in memory; a helper loads it, changes blocks of its
 * tree and serialises it again, which gives odd sessions to hand to the readers and the writer.
 * The writer's tests compare its log, the growth in bytes and what a fresh reading gives. The last
 * tests run the command line in a temporary folder and pass a written session to the harlune
 * converter.
 */
#include "sorvant/writers/clips/setclips.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <system_error>

#include "common/files.hpp"
#include "common/testing/child_testing.hpp"
#include "common/text.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/clips_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/testing/tool_testing.hpp"

namespace {

using addclip_testing::refusal;
using common::Bytes;
using common::unhex;
using setclips::Clips;
using setclips::GainRow;
using setclips::Row;

// Gtr (mono) with a clip at 48000, Pad (stereo) with Pad.L and Pad.R at 0, Kick (mono) with
// clips at 0 and 2000.
const Bytes& session() {
    // Built on the first call and shared by reference after that, so size and equality checks
    // compare against the same bytes. The number after @ is the sample position the tests ask for,
    // and the last number of a Pad entry is its channel: a stereo track needs a part for each of
    // the two.
    static const Bytes raw = clips_testing::with_parts(clips_testing::tracks({{"Gtr", 1}, {"Pad", 2}, {"Kick", 1}}),
                                                       {{"Gtr", {"Gtr=0+48000@48000"}},
                                                        {"Pad", {"Pad.L=0+1000@0"}, 0},
                                                        {"Pad", {"Pad.R=0+1000@0"}, 1},
                                                        {"Kick", {"Kick=0+1000@0", "Snare=1000+500@2000"}}});
    return raw;
}

// The session edited in place through a loaded object.
Bytes edited(const Bytes& raw, const std::function<void(Clips&)>& edit) {
    // The edit works on blocks owned by X's tree, so serialising that tree picks it up. Nothing is
    // loaded again here: an edit that breaks the form is refused only when the test hands the
    // result to a reader or the writer.
    Clips X(raw);
    edit(X);
    return ptxtree::scramble(X.tree->serialize());
}

// Track numbers follow the order of names, so 0 is Gtr, 1 is Pad and 2 is Kick. A stereo clip
// comes as one placement per channel at the same position, which is why Pad has two while it shows
// one clip.
TEST(ClipPlacements, ReadPerChannelAndTheGainTable) {
    Clips X(session());
    EXPECT_EQ(X.names, (std::vector<Bytes>{"Gtr", "Pad", "Kick"}));
    EXPECT_TRUE(X.entries.empty());
    const auto gtr = X.placements(0);
    ASSERT_EQ(gtr.size(), 1u);
    EXPECT_EQ(gtr[0].start, 48000u);
    EXPECT_EQ(gtr[0].run->data.size(), setclips::RUN_104F);
    const auto pad = X.placements(1);
    ASSERT_EQ(pad.size(), 2u);
    EXPECT_EQ(pad[0].channel, 0);
    EXPECT_EQ(pad[1].channel, 1);
    EXPECT_EQ(X.placements(2).size(), 2u);
    // A name without a suffix stands for a stereo clip too: no clip is called 'Pad', and the two
    // fields found are those of Pad.L and Pad.R. The next check shows the three counts the refusal
    // gives when neither the name nor its .L and .R exist.
    EXPECT_EQ(X.gain_fields("Pad").size(), 2u);
    EXPECT_EQ(refusal([&] { X.gain_fields("Pad.L.L"); }), "IN holds 0 clip(s) named 'Pad.L.L' (and 0 and 0 of its .L and .R)");
}

TEST(ClipPlacements, GainTableForms) {
    Clips X(session());
    struct Case {
        std::string table;
        const char* why;
    };
    // A whole entry of one point: 4 head bytes, the length 0x16 = 22, then 22 bytes that end in
    // the frame and a float of -6 dB, 30 bytes in all. With a count of 1 and two zero bytes behind
    // it, the table is refused for those 2 bytes and not for the entry.
    const std::string e30 = "0146010016000000000001000000040000008bb00000000000000000c0c0";
    const Case cases[] = {
        {"", "0x2637: no count"},
        {"01000000", "0x2637: the table runs out"},
        {"01000000" + e30 + "0000", "0x2637: 2 byte(s) after its 1 entries"},
        {"010000000146010014000000", "0x2637: an entry of length 20"},
        {"01000000014601001a000000000003000000040002000000000000000000000000000000000000", "0x2637: an entry of length 26"},
        {"01000000014601001e00000000000300000004000200000000000000000000000000000000000000000000",
         "0x2637: an entry of 3 points is not the form read"},
    };
    // The table's bytes are replaced in the object already loaded. read_table parses what the
    // table holds at the time of the call, so each case is judged afresh without building a
    // session for it.
    for (const auto& c : cases) {
        X.table->edit() = unhex(c.table);
        EXPECT_EQ(refusal([&] { X.read_table(); }), c.why) << c.table;
    }
    // A line of two points; a constant of frame 48000 and -6 dB; an entry of k = 1 and L = 30,
    // read in the constant form.
    auto le = [](std::uint64_t v, int n) { return addclip_testing::le(v, n); };
    // The length says 30 though one point needs 22, and the last 8 bytes are padding: 2 + 4 + 4 +
    // 8 for the frame + 4 for the float + 8 = 30. The frame is 10 and 00 00 a0 40 is the float
    // 5.0.
    const Bytes k1 = unhex("01 46 01 00") + le(30, 4) + le(0, 2) + le(1, 4) + unhex("04 00 00 00") + le(10, 8) +
                     unhex("00 00 a0 40") + Bytes(8, '\0');
    // The count of 4 has to agree with the entries put after it, as the reader refuses bytes left
    // over. The last entry, frame 7, stands behind the padded one: reading 7 there shows that the
    // reader moved on by the stated length of 30, not by the 22 bytes it used.
    X.table->edit() = le(4, 4) + cgenv::entry({{0, 0.0}, {128, -6.0}}, 0) + setclips::GAIN_HEAD + le(48000, 8) +
                    unhex("00 00 c0 c0") + k1 + setclips::GAIN_HEAD + le(7, 8) + unhex("00 00 80 3f");
    const auto v = X.read_table();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[3].frame, 7u);
    EXPECT_EQ(v[0].k, 2u);
    EXPECT_EQ(v[0].points, (std::vector<std::pair<std::uint32_t, float>>{{0, 0.0f}, {128, -6.0f}}));
    EXPECT_EQ(v[1].frame, 48000u);
    EXPECT_EQ(v[1].db, -6.0);
    EXPECT_EQ(v[2].frame, 10u);
    EXPECT_EQ(v[2].db, 5.0);
}

// Refusals that come while a session is loaded stand first, those that come only when a track's
// placements are asked for follow. The split matters to a caller: a session with an odd row still
// loads.
TEST(ClipPlacements, RefusedSessions) {
    // Five bytes: a count of 0 and one byte more. The load itself reads the table, so the
    // constructor refuses it.
    const Bytes odd = edited(session(), [](Clips& X) { X.table->edit() = unhex("00000000 00"); });
    EXPECT_EQ(refusal([&] { Clips X(odd); }), "0x2637: 1 byte(s) after its 0 entries");
    // With the type changed there is no 0x2637 left among the top blocks, and the loader needs
    // exactly one.
    const Bytes none = edited(session(), [](Clips& X) {
        for (ptxtree::Block* b : X.tree->top_blocks())
            if (b->ctype == 0x2637) b->ctype = 0x2638;
    });
    EXPECT_EQ(refusal([&] { Clips X(none); }), "no single 0x2637 of one run");
    // An empty block put into the table is counted as bytes of it, 9 of them, and not as a block.
    // The loader takes the table as one stretch of bytes, which a later test with block-like gain
    // points relies on.
    const Bytes two_parts = edited(session(), [](Clips& X) {
        for (ptxtree::Block* b : X.tree->top_blocks())
            if (b->ctype == 0x2637) b->edit().push_back(ptxtree::make_block(-1, 1, 2, 0x1111));
    });
    EXPECT_EQ(refusal([&] { Clips X(two_parts); }), "0x2637: 9 byte(s) after its 0 entries");
    // Plain bytes handed over are refused alike and stay the caller's, to be read another way.
    for (const Bytes* raw : {&odd, &none, &two_parts}) {
        Bytes plain = ptxtree::unscramble(*raw);
        EXPECT_EQ(refusal([&] { Clips X(Clips::Plain{}, std::move(plain)); }), refusal([&] { Clips X(*raw); }));
        EXPECT_EQ(plain, ptxtree::unscramble(*raw));
    }
    // A row whose trailing run does not begin 0 is a fade reference; a 34-byte run is refused,
    // also in such a row.
    auto row_of = [](Clips& X, std::size_t track) {
        const auto& t = X.S->tracks.at(track);
        return blocks::kids(X.S->k1052.at(t.ch), 0x1050).at(0);
    };
    // Byte 0 of the row's trailing run is all that changes. The row is then passed over without a
    // refusal, so the writer finds no clip at 48000 where the session had one.
    const Bytes fade = edited(session(), [&](Clips& X) { row_of(X, 0)->parts.back().raw()->edit()[0] = 1; });
    EXPECT_TRUE(Clips(fade).placements(0).empty());
    EXPECT_EQ(refusal([&] { setclips::set_clips(fade, {{"Gtr", 48000, {true, {}, {}}}}, {}); }),
              "track 'Gtr' holds 0 clip placement(s) at sample 48000, expected 1");
    // Taking one byte off leaves 34. The fade base is tried as well because such a row is
    // otherwise skipped: the refusal there shows that the length is looked at before the skip.
    for (const Bytes& base : {session(), fade}) {
        const Bytes short_run = edited(base, [&](Clips& X) {
            blocks::kids(row_of(X, 0), 0x104f).at(0)->parts.at(0).raw()->edit().pop_back();
        });
        EXPECT_EQ(refusal([&] { Clips(short_run).placements(0); }), "a 0x104f's run is not 35 bytes");
    }
    // Taken once loaded, they are the object's and read as the stored bytes' load reads them.
    Bytes plain = ptxtree::unscramble(session());
    const Clips taken(Clips::Plain{}, std::move(plain));
    EXPECT_EQ(taken.plain, ptxtree::unscramble(session()));
    EXPECT_EQ(taken.state(), Clips(session()).state());
    // The hidden-track switch is on for the track reading only.
    const Clips X(session());
    // Both readings are of the same tree and bytes, so the difference in the switch comes from how
    // Clips sets up its own track reading and not from the session.
    EXPECT_TRUE(X.S->switches.hidden_ok);
    EXPECT_FALSE(trackrows::Small(*X.tree, X.plain).switches.hidden_ok);
}

// A lane row is one 0x104f and a trailing run, the 0x104f one run of 35 bytes: a row of
// another shape is refused, whichever of its parts is the odd one, and so is a placement whose
// one run of 35 bytes comes with another.
TEST(ClipPlacements, RowsOfAnotherShapeAreRefused) {
    using ptxtree::Block;
    // The placement block of a row. It is looked up by type, so it must be called before a case
    // changes that type.
    auto place_of = [](Block* row) { return blocks::kids(row, 0x104f).at(0); };
    const struct {
        const char* what;
        std::function<void(Block*)> change;
        std::string refusal;
    } cases[] = {
        {"a second 0x104f before the row's own",
         [](Block* row) { row->edit().insert(row->parts.begin(), ptxtree::make_block(-1, 1, 2, 0x104f)); },
         "a 0x1050 is not one 0x104f and a run"},
        {"the row's 0x104f of another type", [&](Block* row) { place_of(row)->ctype = 0x1111; },
         "a 0x1050 is not one 0x104f and a run"},
        {"a block after the row's run", [](Block* row) { row->edit().push_back(ptxtree::make_block(-1, 1, 2, 0x1111)); },
         "a 0x1050 is not one 0x104f and a run"},
        {"a second run of 35 bytes in the 0x104f, past a block",
         [&](Block* row) {
             // The run is copied before the block is extended. The block between the two runs
             // keeps them apart when the session is serialised and parsed again; side by side they
             // would be one run of 70 bytes.
             Block* place = place_of(row);
             const Bytes again(place->parts.at(0).raw()->data);
             place->edit().push_back(ptxtree::make_block(-1, 1, 2, 0x1111));
             place->edit().push_back(ptxtree::make_raw(-1, again));
         },
         "a 0x104f's run is not 35 bytes"},
    };
    for (const auto& c : cases) {
        const Bytes odd = edited(session(), [&](Clips& X) {
            const auto& t = X.S->tracks.at(0);
            c.change(blocks::kids(X.S->k1052.at(t.ch), 0x1050).at(0));
        });
        // The session loads in each case and the refusal comes from placements(0), because rows
        // are read when a track is asked for. Track 2 still gives its two placements, so one odd
        // row does not bar the other tracks.
        EXPECT_EQ(refusal([&] { Clips(odd).placements(0); }), c.refusal) << c.what;
        EXPECT_EQ(Clips(odd).placements(2).size(), 2u) << c.what << ": another track's rows are read";
    }
}

TEST(ClipState, MuteGainAndTheFileGrowth) {
    // The three values in a placement's inner braces are mute, lock and colour, and an empty one
    // leaves that property as it stands. A gain names its clip, the dB, and the frame of the
    // clip's file where it starts.
    auto [out, log] = setclips::set_clips(session(), {{"Gtr", 48000, {true, {}, {}}}}, {{"Kick", -6.5, 0}});
    EXPECT_EQ(log, (std::vector<std::string>{
                       "track 'Gtr', the clip at 48000: mute ON (byte +0 of 1 0x104f run(s))",
                       "clip 'Kick': gain -6.5 dB, 1 entry of 0x2637 (a point at frame 0 of its file), named in its 0x2628"}));
    // The growth is the one new table entry of 30 bytes. The mute byte and the number by which the
    // clip names its gain are overwritten in place, so they add nothing.
    EXPECT_EQ(out.size(), session().size() + 30);
    const auto [rows, gains] = setclips::read_clips(out);
    EXPECT_EQ(rows, (std::vector<Row>{{"Gtr", 48000, true, false},
                                      {"Pad", 0, false, false},
                                      {"Kick", 0, false, false},
                                      {"Kick", 2000, false, false}}));
    EXPECT_EQ(gains, (std::vector<GainRow>{{"Kick", -6.5}}));
    Clips X(out);
    // The first 4 bytes are the count and are cut off here. What follows is the constant head,
    // frame 0 in 8 bytes, and -6.5 as a float, 00 00 d0 c0.
    EXPECT_EQ(X.table->data.substr(4), setclips::GAIN_HEAD + Bytes(8, '\0') + unhex("00 00 d0 c0"));
    // Nothing asked: the same bytes.
    EXPECT_EQ(setclips::set_clips(session(), {}, {}), (std::pair<Bytes, std::vector<std::string>>{session(), {}}));
}

TEST(ClipState, StereoLockColourAndGainLine) {
    ::unsetenv("CGENV_FROM_ZERO");
    // Covers a stereo clip, a mute set to off, a colour of -2 and a line of points in one call.
    // The log goes by kind and not by request: the switches of both placements come first, then
    // both colours, then the gains.
    auto [out, log] = setclips::set_clips(session(), {{"Pad", 0, {{}, true, 7}}, {"Kick", 2000, {false, {}, -2}}},
                                          {{"Pad", 3.0, 1000}, {"Snare", cgenv::Line{{0, -3.0}, {48000, 0.0}}, 1000}});
    EXPECT_EQ(log, (std::vector<std::string>{
                       "track 'Pad', the clip at 0: lock ON (byte +30 of 2 0x104f run(s))",
                       "track 'Kick', the clip at 2000: mute off (byte +0 of 1 0x104f run(s))",
                       "track 'Pad', the clip at 0: color 7 (bytes +16 of 2 0x104f run(s))",
                       "track 'Kick', the clip at 2000: color -2 (bytes +16 of 1 0x104f run(s))",
                       "clip 'Pad': gain +3.0 dB, 2 entries of 0x2637 (a point at frame 1000 of its file), named in its 0x2628 "
                       ".L and .R, an entry each",
                       "clip 'Snare': a clip gain LINE of 2 points, -3.00 to +0.00 dB, 1 entry of 0x2637 (from frame 1000 of its "
                       "file), named in its 0x2628"}));
    // 60 is two constant entries of 30, one each for Pad.L and Pad.R. 46 is the entry of the Snare
    // line: 30 for its first point and 8 for each of two more, since the two points asked for
    // become three.
    EXPECT_EQ(out.size(), session().size() + 60 + 46);
    const auto [rows, gains] = setclips::read_clips(out);
    EXPECT_EQ(rows[1], (Row{"Pad", 0, false, true}));
    // The line's points count from the clip's start, the stored ones from the start of its file.
    // With a start of 1000, the points 0 and 48000 move to 1000 and 49000, and a point at 0 with
    // the first value, -3 dB, is put before them.
    EXPECT_EQ(gains, (std::vector<GainRow>{{"Pad.L", 3.0},
                                           {"Pad.R", 3.0},
                                           {"Snare", std::vector<std::pair<std::uint32_t, double>>{{0, -3.0}, {1000, -3.0}, {49000, 0.0}}}}));
    const auto colors = setclips::read_colors(out);
    EXPECT_EQ(colors[1], (setclips::ColorRow{"Pad", 0, 7}));
    EXPECT_EQ(colors[3], (setclips::ColorRow{"Kick", 2000, -2}));
    // One load gives the state and then the colours, as two loads do.
    Clips X(out);
    EXPECT_EQ(X.state(), setclips::read_clips(out));
    EXPECT_EQ(X.colors(), colors);
    // Both lock bytes of both placements.
    for (const auto& p : X.placements(1)) {
        // A lock is written to two bytes of each run, and the colour as two bytes from +16, low
        // byte first, so 7 is 07 00. Checking each channel matters because a reader refuses a clip
        // whose channels differ.
        EXPECT_EQ(p.run->data[setclips::AT_LOCK], 1);
        EXPECT_EQ(p.run->data[setclips::AT_EDITLOCK], 1);
        EXPECT_EQ(p.run->data.substr(16, 2), unhex("07 00"));
    }
}

// A point at frame 0x0200005a of -8 dB reads 5a 00 00 02 00 00 00 c1, which with the next
// point's first byte passes for a block of the table: the table is still read as its one run.
TEST(ClipState, AGainLineWhoseBytesPassForABlock) {
    // The third point is needed for the effect: its low byte, 00, is the ninth byte after the 5a,
    // and 9 bytes is the length of an empty block. The start of 0 means that no holding point is
    // added, so the three points come back as given.
    const cgenv::Line line{{0, 0.0}, {0x0200005a, -8.0}, {0x03000000, -8.0}};
    const auto out = setclips::set_clips(session(), {}, {{"Snare", line, 0}}).first;
    const auto gains = setclips::read_clips(out).second;
    EXPECT_EQ(gains, (std::vector<GainRow>{
                         {"Snare", std::vector<std::pair<std::uint32_t, double>>{{0, 0.0}, {0x0200005a, -8.0}, {0x03000000, -8.0}}}}));
    // A second line is written into the same table.
    const auto twice = setclips::set_clips(out, {}, {{"Kick", cgenv::Line{{0, -3.0}, {1000, 0.0}}, 0}}).first;
    EXPECT_EQ(setclips::read_clips(twice).second.size(), 2u);
}

TEST(ClipState, Refusals) {
    using P = std::vector<setclips::Place>;
    using G = std::vector<setclips::GainWant>;
    // Each case runs on the unchanged session, since set_clips returns new bytes and leaves its
    // input alone. A case with both lists filled is not needed: a refusal from either list ends
    // the call.
    struct Case {
        P places;
        G gains;
        const char* why;
    };
    const cgenv::Line one{{0, 0.0}};
    // The doubled Kick is refused because the first request has by then given it gain 0. The start
    // 0xffffffff still fits 32 bits, but the line's point at 5 would land at 4294967300, which
    // does not. The last case is accepted: one channel of a stereo clip may be named by itself.
    const Case cases[] = {
        {{{"Bass", 0, {true, {}, {}}}}, {}, "IN has no track named 'Bass'"},
        {{{"Gtr", 100, {true, {}, {}}}}, {}, "track 'Gtr' holds 0 clip placement(s) at sample 100, expected 1"},
        {{{"Gtr", 48000, {{}, {}, 0}}}, {}, "a clip color of 0: a palette index 1 to 95, or -2"},
        {{{"Gtr", 48000, {{}, {}, 96}}}, {}, "a clip color of 96: a palette index 1 to 95, or -2"},
        {{}, {{"Kick", 2.05, 0}}, "a gain of 2.05 dB: -144 to +36, in tenths"},
        {{}, {{"Kick", 36.1, 0}}, "a gain of 36.1 dB: -144 to +36, in tenths"},
        {{}, {{"Kick", std::nan(""), 0}}, "a gain of nan dB: -144 to +36, in tenths"},
        {{}, {{"Kick", 1.0, -1}}, "clip 'Kick': a source start of -1 lies outside its field"},
        {{}, {{"Kick", 1.0, 0}, {"Kick", 2.0, 0}}, "clip 'Kick' already names gain 0"},
        {{}, {{"Kick", one, 0}},
         "a clip gain line of 1 point(s) that does not start at the clip's start, go forward, or stay within -144 to +36 dB"},
        {{}, {{"Kick", cgenv::Line{{10, 0.0}, {20, 0.0}}, 0}},
         "a clip gain line of 2 point(s) that does not start at the clip's start, go forward, or stay within -144 to +36 dB"},
        {{}, {{"Kick", cgenv::Line{{0, 0.0}, {0, 0.0}}, 0}},
         "a clip gain line of 2 point(s) that does not start at the clip's start, go forward, or stay within -144 to +36 dB"},
        {{}, {{"Kick", cgenv::Line{{0, 0.0}, {5, -150.0}}, 0}},
         "a clip gain line of 2 point(s) that does not start at the clip's start, go forward, or stay within -144 to +36 dB"},
        {{}, {{"Kick", cgenv::Line{{0, 0.0}, {5, 0.0}}, 0xffffffffLL}},
         "clip 'Kick': a gain line from frame 4294967295 of its file lies outside its field"},
        {{}, {{"Nope", 1.0, 0}}, "IN holds 0 clip(s) named 'Nope' (and 0 and 0 of its .L and .R)"},
        {{}, {{"Pad.L", 1.0, 0}}, "(no refusal)"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal([&] { setclips::set_clips(session(), c.places, c.gains); }), c.why) << c.why;
    // A mute byte of 2 is refused before it is written; one channel's placement alone is not a clip.
    const Bytes two = edited(session(), [](Clips& X) { X.placements(0)[0].run->edit()[setclips::AT_LOCK] = 2; });
    EXPECT_EQ(refusal([&] { setclips::set_clips(two, {{"Gtr", 48000, {{}, true, {}}}}, {}); }), "the lock byte holds 2");
    EXPECT_EQ(std::get<0>(setclips::read_clips(two))[0], (Row{"Gtr", 48000, false, true}));
}

TEST(ClipState, ReadBackRefusesWhatDisagrees) {
    // Only the second channel of Pad is changed, so it no longer agrees with the first. Mute and
    // colour are compared by different readers, and each names its own disagreement.
    const Bytes odd = edited(session(), [](Clips& X) {
        X.placements(1)[1].run->edit()[setclips::AT_MUTE] = 2;
        X.placements(1)[1].run->edit()[setclips::AT_COLOR] = 5;
    });
    EXPECT_EQ(refusal([&] { setclips::read_clips(odd); }), "track b'Pad': the channels of the clip at 0 disagree");
    EXPECT_EQ(refusal([&] { setclips::read_colors(odd); }), "track b'Pad': the channels of the clip at 0 disagree on its color");
    auto [out, log] = setclips::set_clips(session(), {}, {{"Kick", 1.0, 0}});
    // Gains are numbered from 0, so in a table of one entry the number 1 is already past the end.
    const Bytes beyond = edited(out, [](Clips& X) {
        const auto f = X.gain_fields("Kick")[0];
        common::set_le32(f.run->edit(), f.at, 1);
    });
    EXPECT_EQ(refusal([&] { setclips::read_clips(beyond); }), "clip b'Kick' names gain 1 of 1");
    // Past the count of 4 bytes, an entry has 4 head bytes, 4 of length and 2 zeros before its
    // number of points. Offset 4 + 10 is therefore the low byte of that number, here turned from 1
    // to 0.
    const Bytes zero = edited(out, [](Clips& X) { X.table->edit()[4 + 10] = 0; });
    EXPECT_EQ(refusal([&] { setclips::read_clips(zero); }), "clip b'Kick' names gain 0, an entry of 0 points");
}

// ---- the command line ----------------------------------------------------------------------------

tool_testing::Run run(const std::vector<std::string>& args) { return tool_testing::run_printing(setclips::main, "setclips", args); }

// Each test gets its own folder with IN already written and no file at OUT, so whether OUT exists
// afterwards tells if the tool kept one.
struct ClipsTool : ::testing::Test {
    sorvant_testing::TempDir d;
    std::string in = d / "in.zud", out = d / "out.zud", m = d / "m.txt";
    void SetUp() override { common::write_file(in, session()); }
};

TEST_F(ClipsTool, WritesReadsBackAndKeepsAManifest) {
    const tool_testing::Run r = run({in, out, "Gtr@48000=mute", "--gain", "Kick=-6.5@0", "--manifest", m});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(common::read_file(m), r.out);
    const Bytes written = common::read_file(out);
    EXPECT_EQ(written.size(), session().size() + 30);
    // Sizes and digests are worked out from the bytes at hand, and the paths from the test's
    // folder; the rest is fixed text. The part after "read back from disk" lists the state of the
    // finished file, so it also holds clips that were not asked about.
    const std::string want =
        "sorvant spike, seventeenth rung: clip mute, clip lock and clip gain set by writing the file\n"
        "NOT opened in Pro Tools by this tool. Checked by re-parsing only.\n\n"
        "source   " + in + "\n" + common::cfmt("         %zu bytes, sha256 ", session().size()) + ptxtree::sha(session()) +
        "\nwritten  " + out + "\n" + common::cfmt("         %zu bytes, sha256 ", written.size()) + ptxtree::sha(written) +
        "\n\n"
        "  track 'Gtr', the clip at 48000: mute ON (byte +0 of 1 0x104f run(s))\n"
        "  clip 'Kick': gain -6.5 dB, 1 entry of 0x2637 (a point at frame 0 of its file), named in its 0x2628\n"
        "\nOUT, read back from disk by the same reading:\n"
        "  track 'Gtr', clip at     48000: MUTED \n"
        "  track 'Pad', clip at         0: \n"
        "  track 'Kick', clip at         0: \n"
        "  track 'Kick', clip at      2000: \n"
        "  clip 'Kick': gain -6.50 dB\n";
    EXPECT_EQ(r.out, want);
    // Reading prints just the state lines, and an argument after the file changes nothing.
    EXPECT_EQ(run({"--read", out, "ignored"}).out,
              "  track 'Gtr', clip at     48000: MUTED \n  track 'Pad', clip at         0: \n"
              "  track 'Kick', clip at         0: \n  track 'Kick', clip at      2000: \n  clip 'Kick': gain -6.50 dB\n");
}

TEST_F(ClipsTool, ArgumentFaultsAndRefusals) {
    namespace fs = std::filesystem;
    // A second name for IN: writing through the link would replace the source, so the check has to
    // look past the text of the path. IN.ZUD in the cases below is refused as well, although it
    // differs only in letter case.
    fs::create_symlink(in, d / "link.zud");
    // Status 2 stands for arguments that cannot be taken, before the session is changed, and 1 for
    // a refusal by the writer. In 'Vox=1.5@7@9' the dB end at the first @ after the =, which
    // leaves '7@9' as the frame.
    const tool_testing::Expected cases[] = {
        {{in, out, "Gtr@48000=Mute"}, 2, "not TRACK@POS=mute|lock: 'Gtr@48000=Mute'"},
        {{in, out, "Gtr@48000=mute,"}, 2, "not TRACK@POS=mute|lock: 'Gtr@48000=mute,'"},
        {{in, out, "Gtr@-5=mute"}, 2, "not TRACK@POS=mute|lock: 'Gtr@-5=mute'"},
        {{in, out, "@5=mute"}, 2, "not TRACK@POS=mute|lock: '@5=mute'"},
        {{in, out, "Gtr@5"}, 2, "not TRACK@POS=mute|lock: 'Gtr@5'"},
        {{in, out, "--gain", "Vox=1.5@7@9"}, 2, "not a whole number of frames: '7@9'"},
        {{in, out, "--gain", "Vox=loud"}, 2, "not a number of dB: 'loud'"},
        {{in, out, "--gain", "Vox=1@99999999999999999999"}, 2, "not a whole number of frames: '99999999999999999999'"},
        {{in, d / "link.zud"}, 2, "refusing to write over the source"},
        {{in, d / "IN.ZUD"}, 2, "refusing to write over the source"},
        {{in, out, "--manifest", d / "link.zud"}, 2, "refusing to write over the source"},
        {{in, out, "Gtr@100=mute"}, 1, "REFUSED: track 'Gtr' holds 0 clip placement(s) at sample 100, expected 1"},
        {{in, out, "--gain", "Kick=2.05"}, 1, "REFUSED: a gain of 2.05 dB: -144 to +36, in tenths"},
        {{in}, 2, "setclips: a clip on a track muted or locked, and a clip's gain, set by writing the session file"},
    };
    for (const auto& c : cases) {
        const tool_testing::Run r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.first_line;
        EXPECT_EQ(tool_testing::first_line(r.out), c.first_line);
        EXPECT_FALSE(fs::exists(out)) << c.first_line;
    }
    EXPECT_EQ(common::read_file(in), session());
    // A refusal leaves a file that stood at OUT as it was.
    common::write_file(out, "old");
    EXPECT_EQ(run({in, out, "Gtr@100=lock"}).status, 1);
    EXPECT_EQ(common::read_file(out), "old");
    fs::remove(out);
    // A manifest that cannot be written: no OUT is kept.
    EXPECT_THROW(run({in, out, "--manifest", d / "no-such-folder/m.txt"}), std::system_error);
    EXPECT_FALSE(fs::exists(out));
    // Placements may name tracks with @ and = in them; the gain's clip takes all before its last =.
    const tool_testing::Run odd = run({in, out, "A=B@5=lock", "--gain", "A=B=2@10"});
    EXPECT_EQ(odd.out, "REFUSED: IN has no track named 'A=B'\nNo file kept.\n");
}

}  // namespace

namespace {

// What the other converter makes of the written states: the muted, locked and gained clips of
// a REAPER project.
TEST(ClipStateReadBack, HarluneReadsMuteLockAndGain) {
    // The converter is a separate program, so its absence ends the test here with its path shown,
    // before a session is written.
    const std::string harlune = std::string(QUORVEL_BIN) + "/harlune";
    ASSERT_TRUE(std::filesystem::exists(harlune)) << harlune;
    sorvant_testing::TempDir d;
    const auto [out, log] = setclips::set_clips(session(), {{"Gtr", 48000, {true, true, {}}}}, {{"Kick", -6.5, 0}});
    common::write_file(d / "s.zud", out);
    const auto [rc, text] = child_testing::output({harlune, d / "s.zud", "-o", d / "s.rpp"});
    ASSERT_EQ(rc, 0) << text;
    const std::string p = common::read_file(d / "s.rpp");
    // Cuts one item out of the project text: from the name back to the nearest <ITEM, then on to
    // the <SOURCE after the name. Without these bounds a MUTE or VOLPAN of a neighbour could
    // satisfy a check. EXPECT is used since an ASSERT cannot stand in a lambda that returns a
    // value.
    auto item = [&](const std::string& name) {
        const auto at = p.find("      NAME \"" + name + "\"\n");
        EXPECT_NE(at, std::string::npos) << name << "\n" << p;
        const auto from = p.rfind("<ITEM", at);
        return p.substr(from, p.find("<SOURCE", at) - from);
    };
    const std::string gtr = item("Gtr"), kick = item("Kick"), snare = item("Snare");
    EXPECT_NE(gtr.find("MUTE 1 0"), std::string::npos) << gtr;
    EXPECT_NE(gtr.find("LOCK 1"), std::string::npos) << gtr;
    EXPECT_NE(kick.find("MUTE 0 0"), std::string::npos) << kick;
    // The project holds the gain as a factor: 10 to the power of -6.5 / 20 is 0.473151259. Snare
    // was given no gain, and its item has no VOLPAN at all.
    EXPECT_NE(kick.find("VOLPAN 0.473151259"), std::string::npos) << kick;
    EXPECT_EQ(snare.find("VOLPAN"), std::string::npos) << snare;
}

}  // namespace
