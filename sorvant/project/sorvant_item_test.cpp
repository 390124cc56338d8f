#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_item.hpp"
#include "sorvant/testing/movie_testing.hpp"
#include "sorvant/testing/decoder_testing.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"

namespace {

namespace fs = std::filesystem;
using namespace sorvant;
using namespace item_testing;
using reader_testing::kind_of;
using reader_testing::Switch;
using reader_testing::track;
using sorvant_testing::put;
using sorvant_testing::TempDir;

using Pairs = std::vector<std::pair<std::int64_t, std::int64_t>>;

// ---- the small computations -----------------------------------------------------------------

TEST(ItemMarkers, GroupsSlopesRisesAndRepeats) {
    using item::Marker;
    struct Case {
        std::vector<Tokens> lines;
        std::vector<Marker> markers;
    } cases[] = {
        {{{"0", "0", "+", "1", "2"}}, {{0, 0}, {1, 2}}},
        {{{"+", "0", "0", "+", "+", "1", "2", "0.5", "+"}}, {{0, 0}, {1, 2, 0.5}}},
        {{{"0", "0"}, {"3", "4"}}, {{0, 0}, {3, 4}}},
        {{{"5"}}, {{5}}},
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(item::markers_of(c.lines), c.markers);
    EXPECT_THROW(item::markers_of({{"0", "x"}}), Refuse);

    // A marker of three numbers holds a slope, whatever the third.
    EXPECT_TRUE(item::has_slope({0, 0, 0}));
    EXPECT_FALSE(item::has_slope({0, 0}));
    EXPECT_FALSE(item::not_rising({{0, 0}}));
    EXPECT_TRUE(item::not_rising({{0, 0}, {1, 1}, {1, 2}}));
    EXPECT_TRUE(item::not_rising({{0, 0}, {1, 1}, {2, 1}}));
    EXPECT_FALSE(item::not_rising({{0, 0}, {1, 1}, {2, 2}}));

    auto [kept, dropped] = item::without_repeats({{0, 0}, {1, 1}, {1, 1}, {1, 1 + 5e-10}, {2, 2.5}});
    EXPECT_EQ(dropped, 2);
    EXPECT_EQ(kept, (std::vector<Marker>{{0, 0}, {1, 1}, {2, 2.5}}));
    // Markers with a slope are not repeats.
    EXPECT_EQ(item::without_repeats({{1, 1, 0}, {1, 1, 0}}).second, 0);
}

TEST(ItemMarkers, FilePlaceUnderTheMarkers) {
    const std::vector<item::Marker> mk = {{0, 0}, {2, 4}};
    EXPECT_DOUBLE_EQ(item::at(mk, 1.0), 2.0);
    EXPECT_DOUBLE_EQ(item::at(mk, 2.0 + 5e-10), 4.000000001);
    EXPECT_DOUBLE_EQ(item::at(mk, 3.0), 4.0);
    EXPECT_DOUBLE_EQ(item::at({{0, 1}, {1, 2}, {3, 6}}, 2.0), 4.0);
}

TEST(ItemPieces, WarpMapsPassesGainsAndPitch) {
    EXPECT_EQ(item::warp_map(1000, {{24000, 30000}}, 44100, 48000), (Pairs{{0, 1000}, {24000, 31000}, {44100, 49000}}));
    EXPECT_EQ(item::warp_map(100, {{10, 12}}, 50, 60), (Pairs{{0, 100}, {10, 112}, {50, 160}}));
    EXPECT_EQ(item::warp_map(0, {}, 10, 20), (Pairs{{0, 0}, {10, 20}}));

    struct LoopCase {
        std::int64_t soffs, length, frames;
        std::vector<Pass> passes;
    } loops[] = {
        {300, 2500, 1000, {{0, 300, 700, {}}, {700, 0, 1000, {}}, {1700, 0, 800, {}}}},
        {2300, 500, 1000, {{0, 300, 500, {}}}},
        {0, 2000, 1000, {{0, 0, 1000, {}}, {1000, 0, 1000, {}}}},
    };
    for (const auto& c : loops) EXPECT_EQ(item::loop_passes(0, c.soffs, c.length, c.frames), c.passes) << c.soffs;

    struct StretchCase {
        std::int64_t soffs, length, slen, frames;
        double rate;
        std::vector<Pass> passes;
    } stretched[] = {
        {200, 1000, 1500, 1000, 1.5, {{0, 200, 533, 800}, {533, 0, 467, 700}}},
        {300, 500, 1000, 1000, 2.0, {{0, 300, 350, 700}, {350, 0, 150, 300}}},
        // A first pass that rounds onto its start is dropped.
        // Every other pass rounds onto its start too; the last one's frame ends at the item's end.
        {1, 10, 40, 2, 4.0, {{0, 0, 1, 2}, {1, 0, 1, 2}, {2, 0, 1, 2}, {3, 0, 1, 2}, {4, 0, 1, 2},
                             {5, 0, 1, 2}, {6, 0, 1, 2}, {7, 0, 1, 2}, {8, 0, 1, 2}, {9, 0, 1, 2}}},
    };
    for (const auto& c : stretched)
        EXPECT_EQ(item::stretched_loop_passes(0, c.soffs, c.length, c.slen, c.frames, c.rate), c.passes) << c.soffs;
    // At rate 2, 5 frames laid end at place 2 (a half goes to the even place).
    auto halves = item::stretched_loop_passes(0, 0, 6, 12, 5, 2.0);
    ASSERT_GE(halves.size(), 2u);
    EXPECT_EQ(halves[0], (Pass{0, 0, 2, 5}));

    struct GainCase {
        double factor, exact, tenths;
    } gains[] = {{0.5, -6.0206, -6.0}, {2.0, 6.0206, 6.0}, {63.2, 36.0143, 36.0}, {70.0, 36.902, 36.9}, {1e-8, -160.0, -160.0}};
    for (const auto& c : gains) {
        auto [exact, tenths] = item::clip_gain(c.factor);
        EXPECT_NEAR(exact, c.exact, 1e-3) << c.factor;
        EXPECT_DOUBLE_EQ(tenths, c.tenths) << c.factor;
    }
    EXPECT_EQ(item::split_pitch(3.0), (std::pair<long long, long long>{3, 0}));
    EXPECT_EQ(item::split_pitch(0.333), (std::pair<long long, long long>{0, 33}));
    EXPECT_EQ(item::split_pitch(2.5), (std::pair<long long, long long>{2, 50}));
    EXPECT_EQ(item::split_pitch(-0.125), (std::pair<long long, long long>{0, -12}));
    EXPECT_EQ(item::split_pitch(-1.75), (std::pair<long long, long long>{-2, 25}));
}

TEST(ItemPieces, RenderNames) {
    common::OrderedMap<std::string, FileRec> files;
    auto add = [&](const std::string& key, const std::string& stem) {
        FileRec r;
        r.stem = stem;
        files[key] = r;
    };
    add("/a/kick.wav", "Kick");
    add("/a/kick_rev.wav", "kick_rev");
    EXPECT_EQ(item::free_stem(files, "Kick_rev"), "Kick_rev2");
    EXPECT_EQ(item::free_stem(files, "Kick_inv"), "Kick_inv");
    add("/a/kick.wav|rev", "Kick_rev2");
    EXPECT_EQ(item::free_stem(files, "Kick_rev"), "Kick_rev3");
    EXPECT_EQ(item::loop_stem(files, "/a/kick.wav", "Kick"), "Kick_loop1");
    add("/a/kick.wav|loop|0|10", "Kick_loop1");
    add("/b/x.wav", "Kick_loop2");
    EXPECT_EQ(item::loop_stem(files, "/a/kick.wav", "Kick"), "Kick_loop3");
}

TEST(ItemPieces, EnvelopePointsAndShapes) {
    auto root = parse_rpp(reader_testing::rpp("  <VOLENV\n    PT 2 0.5\n    PT 1 1 2.7\n    PT 1 0.25 0\n  >\n"));
    const Node& env = *root->children("VOLENV").at(0);
    Points pts = item::envelope_points(env, "here");
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_EQ(pts[0], (Point{1, 1, 2}));
    EXPECT_EQ(pts[1], (Point{1, 0.25, 0}));
    EXPECT_EQ(pts[2], (Point{2, 0.5, 0}));
    EXPECT_TRUE(item::curved(pts));
    EXPECT_FALSE(item::curved({{0, 1, 0}, {1, 1, 1}}));
}

// ---- items of a project, in a folder of generated audio files --------------------------------

using item_testing::Items;

const std::string W = "track 1 'T', item 'I' at 0 s";

// An item named I at 0 s of the lines.
std::string it(const std::string& lines) { return item_block("      NAME I\n" + lines); }

struct Filed {
    std::vector<std::string> left{};
    std::vector<std::pair<std::string, std::string>> lines{};  // (what, kind) of the item's not-written lines
    std::vector<std::string> notes{};                           // notes about the item
};

Filed filed(const Plan& p) {
    Filed f;
    f.left = p.left_out;
    // The clip names the naming pass gives are not the item reader's.
    auto naming = [](const std::string& n) {
        return n.find("plays its whole file, so it is the file's own clip ") != std::string::npos ||
               n.find(" in the session (the name ") != std::string::npos ||
               n.find(" in the session, the name of the clip of the same part ") != std::string::npos ||
               n.find(": an item with no name, named ") != std::string::npos;
    };
    for (const auto& nw : p.not_written)
        if (nw.first.rfind("track 1 'T', item", 0) == 0 && !naming(nw.second)) f.lines.emplace_back(nw.second, kind_of(p, nw));
    for (const auto& n : p.notes)
        if (n.find("track 1 'T', item") != std::string::npos && !naming(n)) f.notes.push_back(n);
    return f;
}

TEST_F(Items, WhatEachItemFiles) {
    const std::string A = source("a.wav"), K = source("k.wav"), L = source("long.wav");
    const std::string shape_reason =
        ": not written (its stretch markers hold a slope, or do not rise in place and in the file: not taught)";
    struct Case {
        std::string lines;
        Filed want;
    } cases[] = {
        {"      LENGTH 1\n" + A, {}},
        {"", {{}, {{"an empty item (no source)", "silent"}}, {}}},
        {"      LENGTH 1\n      <SOURCE EMPTY\n      >\n",
         {{}, {{"an empty take (a source of the kind 'EMPTY': REAPER plays nothing there)", "silent"}}, {}}},
        {"      <SOURCE MIDIPOOL\n      >\n", {{}, {{"a MIDI item of a pooled source", ""}}, {}}},
        {A + A, {{W + ": several sources in one take (not taught)"}, {}, {}}},
        {"      <SOURCE SECTION\n        MODE 2\n        STARTPOS x\n" + A + "      >\n",
         {{W + ": a section of its file (mode 2): not written (only a take reversed by REAPER's own Toggle take reverse "
               "was taught)"}}},
        {"      <SOURCE SECTION\n        MODE 3.0\n        STARTPOS 0\n" + A + "      >\n",
         {{W + ": a section of its file (mode 3.0): not written (only a take reversed by REAPER's own Toggle take "
               "reverse was taught)"}}},
        {"      <SOURCE SECTION\n        MODE 3\n        STARTPOS 1e-12\n" + A + "      >\n",
         {{W + ": a section of its file (mode 3): not written (only a take reversed by REAPER's own Toggle take reverse "
               "was taught)"}}},
        {"      <SOURCE SECTION\n        STARTPOS 0\n      >\n",
         {{W + ": a section of its file (mode ?): not written (only a take reversed by REAPER's own Toggle take reverse "
               "was taught)"}}},
        {"      <SOURCE\n        FILE a.wav\n      >\n",
         {{W + ": a source of kind '' (the kinds 'WAVE', of WAV and AIFF files, and 'MP3', 'FLAC', 'VORBIS' and 'OPUS', "
               "of compressed files, are written; this kind is not read)"}}},
        // A kind named as a file format the converter writes: the line names the kinds it reads.
        {"      LENGTH 1\n" + source("a.aif", "AIFF"),
         {{W + ": a source of kind 'AIFF' (the kinds 'WAVE', of WAV and AIFF files, and 'MP3', 'FLAC', 'VORBIS' and "
               "'OPUS', of compressed files, are written; this kind is not read)"}}},
        {"      CHANMODE 1\n      LENGTH 1\n" + A,
         {{W + ": channel mode 1 (reverse stereo, the file's left and right channels swapped: not taught)"}}},
        {"      CHANMODE 2\n      LENGTH 1\n" + A, {{W + ": channel mode 2 (a mono downmix of the file's channels: not taught)"}}},
        {"      CHANMODE 3\n      LENGTH 1\n" + A, {{W + ": channel mode 3 (the file's left channel alone: not taught)"}}},
        {"      CHANMODE 4.5\n      LENGTH 1\n" + A, {{W + ": channel mode 4.5 (the file's right channel alone: not taught)"}}},
        {"      CHANMODE 67\n      LENGTH 1\n" + A,
         {{W + ": channel mode 67 (one channel, or one pair of channels, of the file: not taught)"}}},
        {"      CHANMODE 0.5\n      LENGTH 1\n" + A, {}},
        {A, {{}, {{"an item of no length", "silent"}}, {}}},
        {"      LENGTH 0.00001\n" + A,
         {{}, {{"an item of no length", "silent"}}, {W + ": length 0.00001 s is 0.4800 samples, written as 0"}}},
        {"      SOFFS -0.5\n      LENGTH 2\n" + A,
         {{},
          {{"it runs 24000 frames past its file's end and does not loop (silence in the project): the clip ends with "
            "the file, 48000 frames long, not 72000",
            "differently"}},
          {W + ": a take that starts with 24000 frames of silence (REAPER plays the file from that many frames before "
               "its start): the clip starts where the audio does"}}},
        {"      SOFFS -3\n      LENGTH 2\n" + A,
         {{}, {{"a take whose file lies wholly past the item's end (it plays only silence): not written", "silent"}}, {}}},
        {"      LOOP 1\n      SOFFS 0.00625\n      LENGTH 0.05208333333333333\n" + K,
         {{}, {}, {W + ": a looped item, 2500 frames of a file of 1000 from frame 300: written as 3 clips, one a pass"}}},
        // A looped item that starts before its file plays the loop there, as REAPER wraps it.
        {"      LOOP 1\n      SOFFS -0.00625\n      LENGTH 0.05208333333333333\n" + K,
         {{},
          {},
          {W + ": a looped item whose offset lies 300 frames before its file's start: REAPER plays the loop there, from "
               "frame 700 of its file of 1000 (the offset modulo the file's length), and so does the clip",
           W + ": a looped item, 2500 frames of a file of 1000 from frame 700: written as 4 clips, one a pass"}}},
        {"      LOOP 1\n      SOFFS -0.04791666666666667\n      LENGTH 0.004166666666666667\n" + K,
         {{},
          {},
          {W + ": a looped item whose offset lies 2300 frames before its file's start: REAPER plays the loop there, from "
               "frame 700 of its file of 1000 (the offset modulo the file's length), and so does the clip"}}},
        {"      SOFFS 0.016666666666666666\n      LENGTH 0.00625\n" + K,
         {{},
          {{"it runs 100 frames past its file's end and does not loop (silence in the project): the clip ends with the "
            "file, 200 frames long, not 300",
            "differently"}},
          {}}},
        {"      SOFFS 0.014583333333333334\n      LENGTH 0.00625\n" + K, {}},
        {"      SOFFS 1\n      LENGTH 0.01\n" + K,
         {{}, {{"it starts at frame 48000 of a file of 1000 and does not loop: it plays nothing, and is not written", "silent"}},
          {}}},
        {"      LOOP 1\n      LENGTH 1\n" + source("zero.wav"),
         {{}, {{"a looped item whose file holds no frames: it plays nothing, and is not written", "silent"}}, {}}},
        {"      LENGTH 1\n" + source("zero.wav"),
         {{}, {{"it starts at frame 0 of a file of 0 and does not loop: it plays nothing, and is not written", "silent"}},
          {}}},
        {"      PLAYRATE 1.5 1 0\n      LENGTH 0.5\n" + A,
         {{},
          {{"played at rate 1.5: written as a clip stretched to 66.6667% of its length on an Elastic Audio track "
            "(plug-in elastiquePRO). Pro Tools stretches with its own plug-in: the place and length are the project's, "
            "the sound of the stretch is Pro Tools'",
            "faithful"}},
          {}}},
        {"      PLAYRATE 0.75 0 0\n      LENGTH 0.5\n" + A,
         {{},
          {{"played at rate 0.75, pitch not kept: written as a clip stretched to 133.3333% of its length on an Elastic "
            "Audio track (plug-in Varispeed). Pro Tools stretches with its own plug-in: the place and length are the "
            "project's, the sound of the stretch is Pro Tools'",
            "differently"}},
          {}}},
        {"      PLAYRATE 1.0000000005 1 0\n      LENGTH 0.5\n" + A, {}},
        {"      PLAYRATE 1 1 3\n      LENGTH 0.5\n" + A,
         {{},
          {{"pitch shifted +3 semitones: written as the clip's pitch, +3 semitones +0 cents, on an Elastic Audio track "
            "(plug-in elastiquePRO). Pro Tools shifts with its own plug-in: the sound of the shift is Pro Tools'",
            "faithful"}},
          {}}},
        {"      PLAYRATE 1 1 0.333\n      LENGTH 0.5\n" + A,
         {{},
          {{"pitch shifted +0.333 semitones: written as the clip's pitch, +0 semitones +33 cents, on an Elastic Audio "
            "track (plug-in elastiquePRO). Pro Tools shifts with its own plug-in: the sound of the shift is Pro Tools' "
            "(to the nearest cent)",
            "differently"}},
          {}}},
        {"      PLAYRATE 1 0 3\n      LENGTH 0.5\n" + A,
         {{W + ": played at rate 1, pitch 3: not written (a pitch shift with preserve pitch off: Pro Tools' Varispeed "
               "has no pitch shift of its own)"}}},
        {"      PLAYRATE 1 1 24.6\n      LENGTH 0.5\n" + A,
         {{W + ": played at rate 1, pitch 24.6: not written (a pitch shift beyond 24 semitones was not taught)"}}},
        {"      PLAYRATE 4.5 1 0\n      LENGTH 0.01\n" + A, {{W + ": played at rate 4.5, pitch 0: not written (outside 25% to 400%)"}}},
        {"      PLAYRATE 0.25 1 0\n      LENGTH 0.01\n" + A,
         {{},
          {{"played at rate 0.25: written as a clip stretched to 400.0000% of its length on an Elastic Audio track "
            "(plug-in elastiquePRO). Pro Tools stretches with its own plug-in: the place and length are the project's, "
            "the sound of the stretch is Pro Tools'",
            "faithful"}},
          {}}},
        {"      LENGTH 2\n      SM 0 0 + 1.0 2.0\n" + L,
         {{},
          {{"its 2 stretch markers: written as a warped clip of 3 places on an Elastic Audio track (plug-in "
            "elastiquePRO). Pro Tools stretches with its own plug-in: the places are the project's, the sound of the "
            "stretch is Pro Tools'",
            "faithful"}},
          {}}},
        {"      LENGTH 2\n      SM 0 0\n" + L, {{W + ": played at rate 1, pitch 0, 1 stretch markers" + shape_reason}}},
        {"      LENGTH 2\n      SM 0 0 0 + 1 2\n" + L, {{W + ": played at rate 1, pitch 0, 2 stretch markers" + shape_reason}}},
        {"      LENGTH 2\n      SM 0 0 + 1 2 + 0.5 3\n" + L,
         {{W + ": played at rate 1, pitch 0, 3 stretch markers" + shape_reason}}},
        {"      LENGTH 2\n      SM 0.5 0 + 1 2\n" + L,
         {{W + ": its stretch markers lie from 0.5000 to 2.0000 s and the item plays places 0 to 2.0000 (markers that "
               "do not cover the item were not taught)"}}},
        {"      LENGTH 2\n      SM 0 0 + 1 3\n" + L,
         {{W + ": under its stretch markers it would play frames 0 to 192000 of a file of 144000 (not taught)"}}},
        {"      LENGTH 2\n      SM 0 + 1 1\n" + L,
         {{W + ": a stretch marker (SM) of one number, where a place in the item and a place in its file are read: not "
               "written (not taught)"}}},
        {"      LENGTH 2\n      SM 0 0 + 1 1 + 1 1 + 2 2.5\n" + L,
         {{},
          {{"its 3 stretch markers: written as a warped clip of 3 places on an Elastic Audio track (plug-in "
            "elastiquePRO). Pro Tools stretches with its own plug-in: the places are the project's, the sound of the "
            "stretch is Pro Tools'",
            "faithful"}},
          {W + ": 1 of its stretch markers repeat the one before them (the same place in the item and in the file): one "
               "of each pair is written, which plays the same"}}},
        {"      LENGTH 0.5\n      VOLPAN 0.5 0 1\n" + A, {{}, {}, {W + ": gain -6.021 dB written as -6.0 dB (tenths of a dB)"}}},
        {"      LENGTH 0.5\n      VOLPAN 70 0 1\n" + A,
         {{}, {{"clip gain +36.90 dB: outside Pro Tools' -144 to +36 dB, written at the nearer end", "differently"}}, {}}},
        {"      LENGTH 0.5\n      VOLPAN 1e-8 0 1\n" + A,
         {{}, {{"clip gain -160.00 dB: outside Pro Tools' -144 to +36 dB, written at the nearer end", "differently"}}, {}}},
        {"      LENGTH 0.5\n      VOLPAN 1.0000000005 0 1\n" + A, {}},
        {"      LENGTH 0.5\n      VOLPAN 0 0 1\n" + A,
         {{}, {{"item volume -inf dB, take volume +0.00 dB (silent: the clip plays at 0 dB)", ""}}, {}}},
        {"      LENGTH 0.5\n      <VOLENV\n        PT 0 1 0\n        PT 0.5 0.5 2\n      >\n" + A,
         {{}, {{"take envelope VOLENV (NOT written on points of a curved shape)", ""}}, {}}},
        {"      LENGTH 0.5\n      <VOLENV\n        ACT 0\n        PT 0 1 0\n      >\n" + A,
         {{}, {{"take envelope VOLENV (switched off in the project: REAPER does not play it either)", ""}}, {}}},
        {"      LENGTH 0.5\n      <VOLENV\n        PT 0\n      >\n" + A,
         {{}, {{"take envelope VOLENV: a point (PT) of fewer than two values, a time and a value: NOT written", ""}}, {}}},
        {"      LENGTH 0.5\n      <PANENV\n        PT 0 0\n      >\n      <PITCHENV\n      >\n" + A,
         {{}, {{"take envelope PANENV", ""}}, {}}},
        // Automation items on a take's envelopes play from the project's pools: named beside what
        // the envelope's own points become, where the envelope plays.
        {"      LENGTH 0.5\n      <VOLENV\n        POOLEDENVINST 1 0 0.5 0 1 0 0 1 1 0 0 0\n        PT 0 1 0\n"
         "        PT 0.5 0.5 0\n      >\n" + A,
         {{},
          {{"take envelope VOLENV holds 1 automation item(s) (POOLEDENVINST): NOT written, and what they play is lost", ""}},
          {W + ": its take volume envelope (2 point(s)) is written as a clip gain line of 8 point(s), -6.0 to +0.0 dB, "
               "along Pro Tools' own scale within 0.03 dB of what REAPER plays"}}},
        {"      LENGTH 0.5\n      <PANENV\n        POOLEDENVINST 1 0 0.5 0 1 0 0 1 1 0 0 0\n"
         "        POOLEDENVINST 2 0.2 0.1 0 1 0 0 1 1 0 0 0\n      >\n      <PITCHENV\n        ACT 0 -1\n"
         "        POOLEDENVINST 1 0 0.5 0 1 0 0 1 1 0 0 0\n      >\n      <MUTEENV\n"
         "        POOLEDENVINST 1 0 0.5 0 1 0 0 1 1 0 0 0\n        PT 0 1 1\n      >\n" + A,
         {{},
          {{"take envelope PANENV holds 2 automation item(s) (POOLEDENVINST): NOT written, and what they play is lost", ""},
           {"take envelope MUTEENV holds 1 automation item(s) (POOLEDENVINST): NOT written, and what they play is lost", ""},
           {"take envelope MUTEENV", ""}},
          {}}},
        {"      LENGTH 0.5\n      <TAKEFX\n        <VST \"VST: ReaEQ (Cockos)\" reaeq.so 0\n        >\n      >\n" + A,
         {{}, {{"take plug-ins", ""}}, {}}},
        {"      LENGTH 0.5\n" + source("x.aif"), {}},
    };
    for (const auto& c : cases) {
        auto p = plan(it(c.lines));
        Filed got = filed(*p);
        EXPECT_EQ(got.left, c.want.left) << c.lines;
        EXPECT_EQ(got.lines, c.want.lines) << c.lines;
        EXPECT_EQ(got.notes, c.want.notes) << c.lines;
    }
}

TEST_F(Items, PlacesAndPositionsOutsideTheSession) {
    struct Case {
        std::string pos;
        std::string left;
    } cases[] = {
        {"90000", "track 1 'T', item 'I' at 90000 s: an item 25 hours into the project, beyond the place a Pro Tools clip "
                  "can hold"},
        {"1e300", "track 1 'T', item 'I' at 1e300 s: an item 23148148148 hours into the project, beyond the place a "
                  "Pro Tools clip can hold"},
        {"-1", "track 1 'T', item 'I' at -1 s: it starts 48000 samples before the project's start (not taught)"},
        {"89478.48529166667", ""},  // ends one sample short of 2^32
        {"89478.4853125", "track 1 'T', item 'I' at 89478.4853125 s: an item 25 hours into the project, beyond the place "
                          "a Pro Tools clip can hold"},
    };
    for (const auto& c : cases) {
        auto p = plan(item_block("      NAME I\n      POSITION " + c.pos + "\n      LENGTH 0.00002083333333333333\n" +
                           source("a.wav")));
        EXPECT_EQ(p->left_out, c.left.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.left}) << c.pos;
    }
}

TEST_F(Items, LoopsOfTooManyPasses) {
    put(d / "one.wav", wav(1, 48000, 16, 1));
    auto p = plan(it("      LENGTH 10\n      LOOP 1\n" + source("one.wav")) +
                  it("      LENGTH 10\n      LOOP 1\n      PLAYRATE 1.5 1 0\n" + source("one.wav")) +
                  it("      LENGTH 1\n      LOOP 1\n" + source("one.wav")));
    // At a plain rate a loop file holds the loop where one can be made; else one clip a pass.
    std::vector<std::string> left{W + ": a looped item that passes 480000 times through a file of 1 frames: not written "
                                      "(more clips than a session holds for one item)"};
    if (!rate_conversion_available())
        left.push_back(W + ": a looped item played at rate 1.5 that passes 720000 times through a file of 1 frames: not "
                           "written (more clips than a session holds for one item)");
    EXPECT_EQ(p->left_out, left);
    EXPECT_EQ(p->tracks.at(0).items.size(), rate_conversion_available() ? 48001u : 48000u);
}

TEST_F(Items, TheClipRecord) {
    auto p = plan(it("      LENGTH 1\n      MUTE 1 0\n      LOCK 3\n      COLOR 16777471\n" + source("a.wav")) +
                  item_block("      NAME two\n      POSITION 2\n      LENGTH 0.5\n      SOFFS 0.25\n      MUTE 0.9\n"
                       "      LOCK 2\n      VOLPAN 1 0.5 1.01\n      FADEIN 1 0.00003125 0 0 0 0\n      FADEOUT 2 0.5 0 0 "
                       "0 0.3\n" +
                       source("a.wav")));
    ASSERT_EQ(p->tracks.size(), 1u);
    const auto& items = p->tracks[0].items;
    ASSERT_EQ(items.size(), 2u);
    const ItemRec& a = items[0];
    EXPECT_EQ(a.asked, "I");
    EXPECT_EQ(a.where, W);
    EXPECT_EQ(a.file, d / "a.wav");
    EXPECT_EQ(std::make_tuple(a.pos, a.len, a.src, a.channels), std::make_tuple(0, 48000, 0, 1));
    EXPECT_TRUE(a.whole);
    EXPECT_TRUE(a.mute);
    EXPECT_TRUE(a.lock);
    EXPECT_EQ(a.gain, std::optional<double>(0.0));
    EXPECT_FALSE(a.slen);
    EXPECT_FALSE(a.wmap);
    EXPECT_EQ(a.pitch, 0.0);
    EXPECT_FALSE(a.fin);
    EXPECT_FALSE(a.fout);
    EXPECT_TRUE(a.color);
    EXPECT_EQ(a.color->rgb, (std::array<int, 3>{255, 0, 0}));
    const ItemRec& b = items[1];
    EXPECT_EQ(std::make_tuple(b.pos, b.len, b.src), std::make_tuple(96000, 24000, 12000));
    EXPECT_FALSE(b.whole);
    EXPECT_FALSE(b.mute);
    EXPECT_FALSE(b.lock);
    EXPECT_DOUBLE_EQ(b.tpan, 0.5);
    EXPECT_DOUBLE_EQ(*b.gain, 0.1);
    ASSERT_TRUE(b.fin && b.fout);
    EXPECT_EQ(*b.fin, (ItemFade{2, 1.0, 0.0, false}));
    EXPECT_EQ(*b.fout, (ItemFade{24000, 2.0, 0.3, false}));
    const FileRec* rec = p->files.find(a.file);
    ASSERT_TRUE(rec);
    EXPECT_EQ(std::make_tuple(rec->path, rec->stem, rec->base, rec->channels, rec->frames),
              std::make_tuple(d / "a.wav", std::string("a"), std::string("a.wav"), 1, std::int64_t{48000}));
    EXPECT_FALSE(rec->offline);
}

// On a track of colour 68, an item in the shade Pro Tools draws a clip of no colour of its own
// there under the Track Color coding (the dark theme's, or the classic one's) is such a clip;
// one a step off that shade keeps a colour of its own.
TEST_F(Items, ItemsInTheirTracksShadeAreOfNoColourOfTheirOwn) {
    struct Case {
        long long colour;
        bool own;
    };
    for (const Case c : {Case{0x1ba713b, false}, Case{0x1d8af90, false}, Case{0x1ba713c, true}}) {
        auto p = plan("    PEAKCOL 23016723\n" + it("      LENGTH 1\n      COLOR " + std::to_string(c.colour) + "\n" + source("a.wav")));
        ASSERT_EQ(p->tracks.at(0).strip.color, std::optional<int>(68));
        EXPECT_EQ(p->tracks.at(0).items.at(0).color.has_value(), c.own) << std::hex << c.colour;
    }
}

TEST_F(Items, LoopsStretchesAndWarpMaps) {
    auto p = plan(it("      LOOP 1\n      SOFFS 0.00625\n      LENGTH 0.05208333333333333\n      FADEIN 1 0.001\n"
                     "      FADEOUT 1 0.001\n" +
                     source("k.wav")));
    const auto& loops = p->tracks[0].items;
    ASSERT_EQ(loops.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(loops[k].where, W + ", pass " + std::to_string(k + 1) + " of 3");
        EXPECT_EQ(loops[k].fin.has_value(), k == 0);
        EXPECT_EQ(loops[k].fout.has_value(), k == 2);
    }
    EXPECT_EQ(std::make_tuple(loops[1].pos, loops[1].src, loops[1].len), std::make_tuple(700, 0, 1000));
    EXPECT_TRUE(loops[1].whole);

    auto m = plan(it("      LENGTH 2\n      SM 0 0 + 1.0 2.0\n" + source("long.wav")));
    const ItemRec& w = m->tracks[0].items.at(0);
    EXPECT_EQ(w.slen, std::optional<std::int64_t>(144000));
    EXPECT_EQ(w.inner, (Pairs{{48000, 96000}}));
    EXPECT_EQ(w.wmap, std::optional<Pairs>(Pairs{{0, 0}, {48000, 96000}, {96000, 144000}}));
    EXPECT_EQ(m->tracks[0].elastic, std::optional<std::string>("elastiquePRO"));
    EXPECT_FALSE(w.whole);

    // A looped item at a plain rate: one clip of a loop file, or one stretched clip a pass.
    const std::string looped = it("      LOOP 1\n      PLAYRATE 1.5 1 0\n      SOFFS 0.004166666666666667\n"
                                  "      LENGTH 0.020833333333333332\n" +
                                  source("k.wav"));
    const std::string key = d / "k.wav";
    auto check_passes = [&](const Plan& q) {
        const auto& s = q.tracks[0].items;
        ASSERT_EQ(s.size(), 2u);
        EXPECT_EQ(std::make_tuple(s[0].pos, s[0].src, s[0].len, *s[0].slen), std::make_tuple(0, 200, 533, 800));
        EXPECT_EQ(std::make_tuple(s[1].pos, s[1].src, s[1].len, *s[1].slen), std::make_tuple(533, 0, 467, 700));
        EXPECT_EQ(s[1].wmap, std::optional<Pairs>(Pairs{{0, 0}, {467, 700}}));
        EXPECT_EQ(filed(q).notes, std::vector<std::string>{W + ": a looped item played at rate 1.5, 1000 frames of a file "
                                                               "of 1000 from frame 200: written as 2 stretched clips, one "
                                                               "a pass"});
    };
    if (rate_conversion_available()) {
        auto q = plan(looped);
        const auto& s = q->tracks[0].items;
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].file, key + "|loop|200|1500");
        EXPECT_EQ(q->files.find(key + "|loop|200|1500")->stem, "k_loop1");
        Switch off("SORVANT_LOOPFILE", "0");
        check_passes(*plan(looped));
    } else {
        check_passes(*plan(looped));
    }
    // Not looped, run past the end: cut where the file ends.
    auto cut = plan(it("      PLAYRATE 2 1 0\n      SOFFS 0.016666666666666666\n      LENGTH 0.00625\n" + source("k.wav")));
    const auto& c = cut->tracks[0].items.at(0);
    EXPECT_EQ(std::make_tuple(c.src, c.len, *c.slen), std::make_tuple(800, 100, 200));
    EXPECT_EQ(filed(*cut).lines.at(0), (std::pair<std::string, std::string>(
                                           "played at rate 2, the item runs 200 frames past its file's end and does not "
                                           "loop (silence in the project): the clip ends with the file, 100 frames "
                                           "long, not 300",
                                           "differently")));
    // Not looped, starting past the end: silent; rounding to no length: left out.
    auto past = plan(it("      PLAYRATE 2 1 0\n      SOFFS 1\n      LENGTH 0.00625\n" + source("k.wav")));
    EXPECT_EQ(filed(*past).lines.at(0).first, "played at rate 2, the item starts at frame 48000 of a file of 1000 and does "
                                              "not loop: the item plays nothing, and is not written");
    auto tiny = plan(it("      PLAYRATE 4 1 0\n      SOFFS 0.0208125\n      LENGTH 0.00020833333333333335\n" +
                        source("k.wav")));
    EXPECT_EQ(tiny->left_out, std::vector<std::string>{W + ": played at rate 4 over 10 frames, it would take 40 frames of its "
                                                           "file from frame 999 and the file has 1000 (a stretched item "
                                                           "that loops or runs past its file was not taught)"});
}

TEST_F(Items, ReversedAndFlippedCopies) {
    const std::string rev = "      <SOURCE SECTION\n        MODE 3\n        STARTPOS 0\n" + source("a.wav") + "      >\n";
    auto p = plan(it("      LENGTH 1\n" + rev) + it("      LENGTH 1\n      VOLPAN 1 0 -1\n" + rev) +
                  it("      LENGTH 1\n      VOLPAN 1 0 -0.5\n" + source("a.wav")) + it("      LENGTH 1\n" + rev));
    const std::string key = d / "a.wav";
    const auto& items = p->tracks[0].items;
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].file, key + "|rev");
    EXPECT_EQ(items[1].file, key + "|rev|inv");
    EXPECT_EQ(items[2].file, key + "|inv");
    EXPECT_EQ(items[3].file, key + "|rev");
    EXPECT_DOUBLE_EQ(*items[2].gain, -6.0);
    EXPECT_EQ(p->files.find(key + "|rev|inv")->stem, "a_rev_inv");
    EXPECT_TRUE(p->files.find(key + "|rev|inv")->rev && p->files.find(key + "|rev|inv")->inv);
    const std::string path = d / "a.wav";
    EXPECT_EQ(filed(*p).notes,
              (std::vector<std::string>{
                  path + " is played REVERSED by " + W + ": a reversed copy of the file, a_rev.wav, is written beside the "
                                                         "others and the item is a clip of it",
                  path + " is played REVERSED and with its POLARITY flipped by " + W +
                      ": a reversed, polarity-flipped copy of the file, a_rev_inv.wav, is written beside the others and "
                      "the item is a clip of it",
                  W + ": gain -6.021 dB written as -6.0 dB (tenths of a dB)",
                  path + " is played with its POLARITY flipped (take phase invert) by " + W +
                      ": a polarity-flipped (as Pro Tools' AudioSuite Invert renders one) copy of the file, a_inv.wav, "
                      "is written beside the others and the item is a clip of it"}));
    // A reversed take that loops past its file, or is stretched, is left out.
    auto q = plan(it("      LENGTH 2\n      LOOP 1\n" + rev) + it("      LENGTH 0.5\n      PLAYRATE 1.5 1 0\n" + rev));
    EXPECT_EQ(q->left_out, (std::vector<std::string>{W + ": a REVERSED take that loops past its file's end: not written (not "
                                                         "taught)",
                                                     W + ": a REVERSED take played at another rate or under stretch "
                                                         "markers: not written (not taught)"}));
    // A reversed take that starts before its file: silence before it, and its fade in goes.
    auto r = plan(it("      LENGTH 1\n      SOFFS -0.1\n      FADEIN 1 0.05\n" + rev) +
                  it("      LENGTH 1\n      SOFFS -0.1\n      FADEIN 1 0.2\n" + rev));
    EXPECT_EQ(filed(*r).notes,
              (std::vector<std::string>{
                  W + ": a REVERSED take that starts with 4800 frames of silence (REAPER plays the reversed file from that "
                      "many frames before its start): the clip starts where the audio does",
                  W + ": its fade in lies wholly in the silence before the reversed audio, so it changes nothing and is "
                      "not written",
                  path + " is played REVERSED by " + W + ": a reversed copy of the file, a_rev.wav, is written beside the "
                                                         "others and the item is a clip of it",
                  W + ": a REVERSED take that starts with 4800 frames of silence (REAPER plays the reversed file from that "
                      "many frames before its start): the clip starts where the audio does"}));
    EXPECT_EQ(filed(*r).lines, (std::vector<std::pair<std::string, std::string>>{
                                   {"its fade in, which starts in the silence before the reversed audio (not written: "
                                    "the clip starts hard)",
                                    ""}}));
    EXPECT_EQ(r->tracks[0].items.at(0).pos, 4800);
    // An unreversed take that starts before its file: its fade in lies in the silence before the
    // file's own audio.
    auto u = plan(it("      LENGTH 1\n      SOFFS -0.1\n      FADEIN 1 0.05\n" + source("a.wav")) +
                  it("      LENGTH 1\n      SOFFS -0.1\n      FADEIN 1 0.2\n" + source("a.wav")));
    const std::string lead = W + ": a take that starts with 4800 frames of silence (REAPER plays the file from that many "
                                 "frames before its start): the clip starts where the audio does";
    EXPECT_EQ(filed(*u).notes, (std::vector<std::string>{lead,
                                                         W + ": its fade in lies wholly in the silence before the file's "
                                                             "audio, so it changes nothing and is not written",
                                                         lead}));
    EXPECT_EQ(filed(*u).lines, (std::vector<std::pair<std::string, std::string>>{
                                   {"its fade in, which starts in the silence before the file's audio (not written: the "
                                    "clip starts hard)",
                                    ""}}));
    // With the switch off an unreversed take that starts before its file is left out.
    Switch s("SORVANT_NEGOFFS", "0");
    auto n = plan(it("      LENGTH 1\n      SOFFS -0.1\n" + source("a.wav")));
    EXPECT_EQ(n->left_out, std::vector<std::string>{W + ": it starts 4800 frames before its file (not taught)"});
}

TEST_F(Items, EveryTakeOfAnItemFollowsASwitchAskedAnewForEachReading) {
    // Two other takes that start before their file: each starts where its audio does while the
    // switch is on, each is left out while it is off, and each reading asks the switch again.
    auto take = [](const std::string& name, const std::string& offset) {
        return "      NAME " + name + "\n      SOFFS " + offset + "\n" + source("a.wav");
    };
    const std::string items = item_block("      LENGTH 1\n" + take("I", "0") + "      TAKE\n" + take("J", "-0.1") +
                                         "      TAKE\n" + take("K", "-0.1"));
    auto read = [&](bool on) {
        std::unique_ptr<Plan> p = plan(items);
        const std::string before = " at 0 s: it starts 4800 frames before its file (not taught)";
        const std::vector<std::string> left =
            on ? std::vector<std::string>{}
               : std::vector<std::string>{"track 1 'T', take lane 1, item 'J'" + before,
                                          "track 1 'T', take lane 2, item 'K'" + before};
        EXPECT_EQ(p->left_out, left) << (on ? "on" : "off");
        std::vector<std::int64_t> places;
        for (const auto& c : p->tracks[0].items) places.push_back(c.pos);
        if (p->tracks[0].alts)
            for (const auto& a : *p->tracks[0].alts)
                for (const auto& c : a.items) places.push_back(c.pos);
        const std::vector<std::int64_t> want =
            on ? std::vector<std::int64_t>{0, 4800, 4800} : std::vector<std::int64_t>{0};
        EXPECT_EQ(places, want) << (on ? "on" : "off");
    };
    read(true);
    {
        Switch s("SORVANT_NEGOFFS", "0");
        read(false);
    }
    read(true);
}

TEST_F(Items, EachTakeIsNamedInItsTextsByItsOwnFirstNameLine) {
    // A take's label takes its first NAME that holds a value; its texts take its first NAME
    // line. Take 2's first NAME line holds none, so its texts name it '' where its label says 'x'.
    const std::string items =
        item_block("      LENGTH 1\n      NAME \"Lead vox\"\n" + source("a.wav") + "      TAKE\n      NAME\n      NAME x\n" +
                   source("a.wav") + "      TAKE\n      NAME \"it's\"\n" + source("a.wav"));
    std::unique_ptr<Plan> p = plan(items);
    std::vector<std::string> wheres;
    for (const auto& c : p->tracks[0].items) wheres.push_back(c.where);
    ASSERT_TRUE(p->tracks[0].alts);
    for (const auto& a : *p->tracks[0].alts)
        for (const auto& c : a.items) wheres.push_back(c.where);
    EXPECT_EQ(wheres, (std::vector<std::string>{"track 1 'T', item 'Lead vox' at 0 s",
                                                "track 1 'T', take lane 1, item '' at 0 s",
                                                "track 1 'T', take lane 2, item \"it's\" at 0 s"}));
    bool said = false;
    for (const auto& [where, what] : p->not_written)
        if (what.starts_with("the item holds 3 takes"))
            said = what.find("take 2 'x' (a.wav) on the alternate playlist") != std::string::npos &&
                   what.find("take 3 \"it's\" (a.wav) on the alternate playlist") != std::string::npos;
    EXPECT_TRUE(said);
}

TEST_F(Items, EveryTakeNotesTheItemsTimesBetweenSamplesUnderItsOwnName) {
    // Each take reads its item's place and length again: the one read before tells the value,
    // and each take still says where it was rounded. A second item at another place is read anew.
    auto take = [](const std::string& name) { return "      NAME " + name + "\n" + source("a.wav"); };
    const std::string items =
        item_block("      POSITION 0.00001\n      LENGTH 1.00001\n" + take("I") + "      TAKE\n" + take("J") +
                   "      TAKE\n" + take("K")) +
        item_block("      POSITION 2.00001\n      LENGTH 1.00001\n" + take("L"));
    std::unique_ptr<Plan> p = plan(items);
    std::vector<std::string> rounded;
    for (const std::string& n : p->notes)
        if (n.find(" samples, written as ") != std::string::npos) rounded.push_back(n);
    auto said = [](const std::string& where, const std::string& at) {
        return std::vector<std::string>{where + " at " + at + " s: position " + at + " s is " +
                                            (at == "0.00001" ? "0.4800 samples, written as 0" : "96000.4800 samples, written as 96000"),
                                        where + " at " + at + " s: length 1.00001 s is 48000.4800 samples, written as 48000"};
    };
    std::vector<std::string> want;
    for (const auto& [where, at] : std::vector<std::pair<std::string, std::string>>{
             {"track 1 'T', item 'I'", "0.00001"},
             {"track 1 'T', take lane 1, item 'J'", "0.00001"},
             {"track 1 'T', take lane 2, item 'K'", "0.00001"},
             {"track 1 'T', item 'L'", "2.00001"}}) {
        const auto lines = said(where, at);
        want.insert(want.end(), lines.begin(), lines.end());
    }
    EXPECT_EQ(rounded, want);
    std::vector<std::pair<std::int64_t, std::int64_t>> clips;
    for (const auto& c : p->tracks[0].items) clips.emplace_back(c.pos, c.len);
    ASSERT_TRUE(p->tracks[0].alts);
    for (const auto& a : *p->tracks[0].alts)
        for (const auto& c : a.items) clips.emplace_back(c.pos, c.len);
    EXPECT_EQ(clips, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 48000}, {96000, 48000}, {0, 48000}, {0, 48000}}));
}

TEST_F(Items, EachTakeReadsAsAnItemOfThatTakeAloneWouldRead) {
    // Items of three takes, I, J and K, whose item lines or whose take J's own lines differ in
    // one key each (or in none). Each take's clips and lines are those of an item that holds
    // the item's lines and that take's alone, the take's volume made the item's VOLPAN.
    struct Case {
        std::string shared;        // the item's own lines, before take I's
        std::string j_own;         // take J's lines between its NAME and its SOURCE
        std::string j_file;        // the file take J plays
        std::string j_alone, k_alone;  // the VOLPAN lines J and K play with as items of their own
        bool j_plays = false;      // J is the active take
        std::vector<std::string> toggles;  // the options the project is read with
        std::string i_volpan = {};  // the VOLPAN line I plays with, where it is not the item's first
    } cases[] = {
        {"      POSITION 0.2\n      LENGTH 0.1\n", "", "a.wav", "", ""},
        {"      POSITION 0.2\n      LENGTH 0.1\n      MUTE 1 0\n      LOCK 1\n", "", "a.wav", "", ""},
        {"      POSITION 0.2\n      LENGTH 0.1\n      COLOR 16777471\n", "", "a.wav", "", ""},
        {"      POSITION 0.2\n      LENGTH 0.1\n      FADEIN 1 0.01 0 1 0 0 0\n      FADEOUT 2 0.02 0 1 0 0.5 0\n", "",
         "a.wav", "", ""},
        {"      POSITION 0.2\n      LENGTH 2.5\n      LOOP 1\n", "", "a.wav", "", ""},
        {"      POSITION 0.2\n      LENGTH 2.5\n      LOOP 0\n", "", "a.wav", "", ""},
        {"      POSITION 0.2\n      LENGTH 0.1\n      VOLPAN 0.5 0 1 -1\n", "      TAKEVOLPAN 0.3 0.25 -1\n", "a.wav",
         "      VOLPAN 0.5 0.3 0.25 -1\n", "      VOLPAN 0.5 0 1 -1\n"},
        {"      POSITION 0.2\n      LENGTH 0.1\n", "      TAKEVOLPAN -0.2 -0.5 -1\n", "a.wav", "      VOLPAN 1 -0.2 -0.5 -1\n",
         ""},
        {"      POSITION 0.2\n      LENGTH 0.1\n", "      SOFFS 0.3\n", "long.wav", "", ""},
        {"      POSITION 0.2\n      LENGTH 0.1\n", "      SOFFS 0.99\n", "a.wav", "", ""},
        {"      POSITION 0.2\n      LENGTH 0.1\n", "      PLAYRATE 1.5 1 0\n", "a.wav", "", ""},
        {"      POSITION 0.2\n      LENGTH 0.1\n", "      SOFFS -0.05\n", "a.wav", "", ""},
        // An offset between two samples, the same past the file's end, and a take's GUID.
        {"      POSITION 0.2\n      LENGTH 0.1\n", "      SOFFS 0.00001\n", "a.wav", "", ""},
        {"      POSITION 0.2\n      LENGTH 0.1\n", "      SOFFS 0.99001\n", "a.wav", "", ""},
        {"      POSITION 0.2\n      LENGTH 0.1\n", "      GUID {0}\n", "a.wav", "", ""},
        {"      POSITION 0.2\n      LENGTH 0.1\n      MUTE 1 0\n      VOLPAN 0.5 0 1 -1\n", "      SOFFS 0.4\n", "long.wav",
         "      VOLPAN 0.5 0 1 -1\n", "      VOLPAN 0.5 0 1 -1\n", true},
        // Two VOLPAN lines: the take's volume goes into the first.
        {"      POSITION 0.2\n      LENGTH 0.1\n      VOLPAN 0.5 0 1 -1\n      VOLPAN 0.25 0 1 -1\n",
         "      TAKEVOLPAN 0.3 0.25 -1\n", "a.wav", "      VOLPAN 0.5 0.3 0.25 -1\n      VOLPAN 0.25 0 1 -1\n",
         "      VOLPAN 0.5 0 1 -1\n      VOLPAN 0.25 0 1 -1\n"},
        // A VOLPAN line after J's TAKE line is the item's, the last one holding: the item's volume
        // for every take, I's pan and volume; J's are its TAKEVOLPAN's.
        {"      POSITION 0.2\n      LENGTH 0.1\n      VOLPAN 1 0 1 -1\n", "      VOLPAN 0.5 0 1 -1\n", "a.wav",
         "      VOLPAN 0.5 0 1 -1\n", "      VOLPAN 0.5 0 1 -1\n", true, {}, "      VOLPAN 0.5 0 1 -1\n"},
        {"      POSITION 0.2\n      LENGTH 0.1\n      VOLPAN 0.5 0 1 -1\n", "      VOLPAN 1 0.3 0.25 -1\n", "a.wav",
         "      VOLPAN 1 0 1 -1\n", "      VOLPAN 1 0 1 -1\n", false, {}, "      VOLPAN 1 0.3 0.25 -1\n"},
        {"      POSITION 0.2\n      LENGTH 0.1\n", "      VOLPAN 1 -0.2 -0.5 -1\n", "a.wav", "      VOLPAN 1 0 1 -1\n",
         "      VOLPAN 1 0 1 -1\n", false, {}, "      VOLPAN 1 -0.2 -0.5 -1\n"},
        {"      POSITION 0.2\n      LENGTH 0.1\n", "      VOLPAN 0.5 -0.2 0.5 -1\n      TAKEVOLPAN 0.4 0.125 -1\n", "a.wav",
         "      VOLPAN 0.5 0.4 0.125 -1\n", "      VOLPAN 0.5 0 1 -1\n", true, {}, "      VOLPAN 0.5 -0.2 0.5 -1\n"},
        // Stretch markers are a take's own: the first take's do not stretch J or K, J's its own.
        {"      POSITION 0.2\n      LENGTH 0.1\n      SM 0 0 + 0.05 0.075\n", "", "a.wav", "", "", true},
        {"      POSITION 0.2\n      LENGTH 0.1\n      SM 0 0 + 0.05 0.075\n", "      SM 0 0 + 0.05 0.025\n", "a.wav", "", "", true},
        // J's file is missing: it is filed between I's and K's, which share theirs.
        {"      POSITION 0.2\n      LENGTH 0.1\n", "", "gone.wav", "", ""},
        {"      POSITION 0.2\n      LENGTH 0.1\n", "      PLAYRATE 1.5 1 0\n", "a.wav", "", "", false, {"--no-stretch"}},
        {"      POSITION 0.2\n      LENGTH 0.1\n", "      PLAYRATE 1.5 1 0\n", "a.wav", "", "", true, {"--no-stretch"}},
    };
    const std::string i_own = "      SOFFS 0.1\n";
    // A clip, its where without its take lane.
    auto shown = [](const ItemRec& c) {
        std::ostringstream o;
        auto fade = [&o](const std::optional<ItemFade>& f) {
            if (f) o << f->len << "/" << f->shape << "/" << f->curve << "/" << f->autofade;
            o << ";";
        };
        o << std::regex_replace(c.where, std::regex(", take lane [0-9]+"), "") << ";" << c.asked << ";" << c.pos << ";"
          << c.len << ";" << c.src << ";" << c.file << ";" << c.channels << ";" << c.mute << ";" << c.lock << ";"
          << c.gain.value_or(99) << ";" << c.tpan << ";" << c.slen.value_or(-1) << ";" << c.pitch << ";" << c.whole << ";"
          << c.inner.size() << ";" << (c.wmap ? c.wmap->size() : 0) << ";" << c.color.has_value() << ";";
        fade(c.fin);
        fade(c.fout);
        return o.str();
    };
    // The clips of take `name` and the lines said of it, the take lanes out of their wheres.
    auto reading = [&](const Plan& p, const std::string& name) {
        std::vector<std::string> got;
        auto clips = [&](const std::vector<ItemRec>& items) {
            for (const ItemRec& c : items)
                if (c.asked == name) got.push_back(shown(c));
        };
        clips(p.tracks.at(0).items);
        if (p.tracks.at(0).alts)
            for (const auto& a : *p.tracks.at(0).alts) clips(a.items);
        const std::string at = "track 1 'T', item '" + name + "'";
        auto own = [&](const std::string& where) {
            const std::string w = std::regex_replace(where, std::regex(", take lane [0-9]+"), "");
            return w.rfind(at, 0) == 0 ? std::optional<std::string>(w) : std::nullopt;
        };
        // The name a take takes from a take before it of the same part is not a take's alone.
        for (const auto& [where, what] : p.not_written)
            if (auto w = own(where); w && what.find("the name of the clip of the same part of its file") == std::string::npos)
                got.push_back("skip " + *w + ": " + what);
        for (const std::string& n : p.notes)
            if (auto w = own(n)) got.push_back("note " + *w);
        for (const std::string& o : p.left_out)
            if (auto w = own(o)) got.push_back("out " + *w);
        return got;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shared + c.j_own + c.j_file);
        auto args = [&] { return c.toggles.empty() ? PlanArgs{} : PlanArgs{.run = sorvant_testing::run_with(c.toggles)}; };
        const std::string j_lines = "      NAME J\n" + c.j_own + source(c.j_file);
        const std::string k_lines = "      NAME K\n" + source("a.wav");
        auto p = plan(item_block(c.shared + "      NAME I\n" + i_own + source("a.wav") + (c.j_plays ? "      TAKE SEL\n" : "      TAKE\n") +
                                 j_lines + "      TAKE\n" + k_lines),
                      args());
        // The item's lines a later take is read with: less the first take's VOLPAN and stretch markers.
        std::string without_volpan = std::regex_replace(c.shared, std::regex("      (VOLPAN|SM) [^\n]*\n"), "");
        // J's own lines less its volume's and the item's.
        const std::string j_alone = std::regex_replace(j_lines, std::regex("      (TAKE)?VOLPAN [^\n]*\n"), "");
        const std::string i_shared =
            c.i_volpan.empty() ? c.shared
                               : std::regex_replace(c.shared, std::regex("      VOLPAN [^\n]*\n"), "") + c.i_volpan;
        const std::string alone[][2] = {{"I", i_shared + "      NAME I\n" + i_own + source("a.wav")},
                                        {"J", without_volpan + c.j_alone + j_alone},
                                        {"K", without_volpan + c.k_alone + k_lines}};
        for (const auto& [name, lines] : alone) {
            SCOPED_TRACE(name);
            const std::vector<std::string> got = reading(*p, name);
            EXPECT_FALSE(got.empty());
            EXPECT_EQ(got, reading(*plan(item_block(lines), args()), name));
        }
    }
}

TEST_F(Items, APlanHoldsNoPartOfTheProjectsTreeOnceItsTakesAreRead) {
    // The nodes its takes were read on go with the reading: once the driver lets the track
    // nodes go, the tree is freed with its root.
    auto take = [](const std::string& name) { return "      NAME " + name + "\n" + source("a.wav"); };
    auto root = parse_rpp(reader_testing::rpp(reader_testing::track(
        "    NAME T\n" + item_block("      LENGTH 1\n" + take("I") + "      TAKE SEL\n" + take("J") + "      TAKE\n" + take("K")))));
    const std::weak_ptr<TokenStore> store = root->store;
    Plan p(d / "song.rpp", *root, 48000);
    ASSERT_TRUE(p.tracks.at(0).alts);
    p.track_nodes.clear();
    root.reset();
    EXPECT_TRUE(store.expired());
}

TEST_F(Items, FadesAndTheFadeSwitches) {
    struct Case {
        std::string line;
        std::optional<ItemFade> fade;
    } cases[] = {
        {"FADEIN 1 0.00003125", ItemFade{2, 1, 0, false}},
        {"FADEIN 1 0.0000520833333333", ItemFade{2, 1, 0, false}},   // 2.5 samples
        {"FADEIN 1 0.0000729166666667", ItemFade{4, 1, 0, false}},   // 3.5 samples
        {"FADEIN 1 0.0000104", std::nullopt},                        // 0.4992 samples
        {"FADEIN 1 0.000000001", std::nullopt},
        {"FADEIN 1 0 0 0 1", ItemFade{0, 1, 0, true}},
        {"FADEIN 1 0 0 0 0", std::nullopt},
        {"FADEIN 1 0 0 0", std::nullopt},
        {"FADEIN 1.1 0.01 0.02 0 0 0.5", ItemFade{960, 7, 0.5, false}},
        {"FADEIN 9 0.01", ItemFade{480, 9, 0, false}},
    };
    for (const auto& c : cases) {
        auto p = plan(it("      LENGTH 1\n      " + c.line + "\n" + source("a.wav")));
        EXPECT_EQ(p->tracks[0].items.at(0).fin, c.fade) << c.line;
    }
    {
        Switch s("SORVANT_FADE3", "0");
        auto p = plan(it("      LENGTH 1\n      FADEIN 1.1 0.01 0.02\n" + source("a.wav")));
        EXPECT_EQ(p->tracks[0].items.at(0).fin, (ItemFade{480, 1.1, 0, false}));
    }
    PlanArgs no_fades;
    no_fades.fades = false;
    auto p = plan(it("      LENGTH 3\n      FADEIN 1 0.5\n      FADEOUT 1 2\n      FADEIN 1 0 0 0 1\n" + source("long.wav")),
                  no_fades);
    EXPECT_EQ(filed(*p).lines, (std::vector<std::pair<std::string, std::string>>{
                                   {"fade in of 0.5 s (the clip starts or ends hard: --no-fades)", ""},
                                   {"fade out of 2 s (the clip starts or ends hard: --no-fades)", ""}}));
    EXPECT_FALSE(p->tracks[0].items.at(0).fin);
}

TEST_F(Items, TakeVolumeEnvelopesAndMelodyne) {
    auto p = plan(it("      LENGTH 1\n      POSITION 0\n      VOLPAN 0.5 0 -1\n      <VOLENV\n        VOLTYPE 1\n"
                     "        PT 0.5 1 1\n        PT 0 0.5\n      >\n" +
                     source("a.wav")));
    const ItemRec& r = p->tracks[0].items.at(0);
    EXPECT_FALSE(r.gain);
    ASSERT_TRUE(r.cgenv);
    EXPECT_EQ(*r.cgenv, (ClipGainEnv{true, {{0, 0.5, 0}, {0.5, 1, 1}}, 0.5, 0, -6.0}));
    EXPECT_FALSE(r.whole);
    // The lead silence moves the clip, not the envelope's origin.
    auto q = plan(it("      LENGTH 1\n      POSITION 1\n      SOFFS -0.01\n      <VOLENV\n        PT 0 1\n      >\n" +
                     source("a.wav")));
    EXPECT_EQ(q->tracks[0].items.at(0).pos, 48480);
    EXPECT_EQ(q->tracks[0].items.at(0).cgenv->origin, 48000);
    // A looped item keeps its static gain.
    auto l = plan(it("      LENGTH 0.05\n      LOOP 1\n      <VOLENV\n        PT 0 1\n      >\n" + source("k.wav")));
    EXPECT_FALSE(l->tracks[0].items.at(0).cgenv);
    EXPECT_EQ(filed(*l).lines, (std::vector<std::pair<std::string, std::string>>{
                                   {"take envelope VOLENV (NOT written on a looped item)", ""}}));
    // A Melodyne take of a project without Melodyne data is named with the reason.
    auto m = plan(it("      LENGTH 1\n      <TAKEFX\n        <VST \"VST3: Melodyne (Celemony)\" m.vst3 0\n        >\n"
                     "      >\n" +
                     source("a.wav")));
    EXPECT_EQ(filed(*m).lines.at(0).first, "take plug-ins (Melodyne: the project's own Melodyne data (<ARA "
                                           "com.celemony.ara.chunk.13>) was not read: not written)");
    {
        Switch s("SORVANT_TAKEENV", "0");
        auto o = plan(it("      LENGTH 1\n      <VOLENV\n        PT 0 1\n      >\n" + source("a.wav")));
        EXPECT_EQ(filed(*o).lines.at(0).first, "take envelope VOLENV");
    }
    Switch s("SORVANT_TAKEPOL", "0");
    auto n = plan(it("      LENGTH 1\n      VOLPAN 1 0 -1\n" + source("a.wav")));
    EXPECT_EQ(filed(*n).lines.at(0).first, "take phase invert");
    EXPECT_EQ(n->tracks[0].items.at(0).file, d / "a.wav");
}

TEST_F(Items, TheOptionAndSwitchesOfStretching) {
    {
        auto p = plan(it("      LENGTH 1\n      PLAYRATE 1.5 1 0\n      SM 0 0 + 0.5 1\n" + source("long.wav")),
                      PlanArgs{.run = sorvant_testing::run_with({"--no-stretch"})});
        EXPECT_EQ(filed(*p).lines, (std::vector<std::pair<std::string, std::string>>{
                                       {"played at rate 1.5, pitch 0, 2 stretch markers: written at the file's own speed "
                                        "and pitch, as \"Ignore play rate and stretch markers\" asks, so it does NOT "
                                        "sound as in the project",
                                        ""}}));
        EXPECT_FALSE(p->tracks[0].items.at(0).slen);
    }
    {
        Switch s("SORVANT_WARP", "0");
        auto p = plan(it("      LENGTH 0.5\n      PLAYRATE 1.5 1 0\n      SM 0 0 + 0.5 1\n" + source("long.wav")));
        EXPECT_EQ(filed(*p).lines.at(0).first, "its 2 stretch markers (not written: the clip plays its file unwarped, so it "
                                               "does NOT sound as in the project)");
        EXPECT_EQ(p->tracks[0].items.at(0).slen, std::optional<std::int64_t>(36000));
    }
    {
        Switch s("SORVANT_ELASTIC", "0");
        auto p = plan(it("      LENGTH 0.5\n      PLAYRATE 1.5 1 0\n" + source("a.wav")));
        EXPECT_EQ(p->left_out, std::vector<std::string>{W + ": played at rate 1.5, pitch 0: not written"});
    }
    {
        Switch s("SORVANT_SMDUP", "0");
        auto p = plan(it("      LENGTH 2\n      SM 0 0 + 1 1 + 1 1 + 2 2.5\n" + source("long.wav")));
        EXPECT_EQ(p->left_out.size(), 1u);
    }
    // One Elastic Audio plug-in a track: the first stretched item decides.
    auto keep = it("      LENGTH 0.5\n      PLAYRATE 1.5 1 0\n" + source("a.wav"));
    auto vari = it("      LENGTH 0.5\n      PLAYRATE 1.5 0 0\n" + source("a.wav"));
    EXPECT_EQ(plan(keep + vari)->left_out,
              std::vector<std::string>{W + ": played at rate 1.5, pitch 0: not written (the track's other stretched items "
                                           "keep pitch, this one does not: a Pro Tools track has one Elastic Audio "
                                           "plug-in)"});
    EXPECT_EQ(plan(vari + keep)->left_out,
              std::vector<std::string>{W + ": played at rate 1.5, pitch 0: not written (the track's other stretched items "
                                           "do not keep pitch, this one does: a Pro Tools track has one Elastic Audio "
                                           "plug-in)"});
    Switch plug("SORVANT_ELASTIC_PLUG", "Polyphonic");
    EXPECT_EQ(plan(keep)->tracks[0].elastic, std::optional<std::string>("Polyphonic"));
}

TEST_F(Items, TakesCommentsAndNames) {
    auto p = plan(item_block("      NAME first\n      POSITION 12.500000\n      LENGTH 1\n" + source("st.wav") +
                       "      TAKE SEL\n      NAME \"it's\"\n" + source("a.wav")) +
                  item_block("      NAME \"Pro Tools comment\"\n      <NOTES\n        |line one\n        |line two\n      >\n") +
                  item_block("      NAME \"pro tools comment\"\n      <NOTES\n        |x\n      >\n"));
    ASSERT_EQ(p->tracks.size(), 1u);
    const auto& items = p->tracks[0].items;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].where, "track 1 'T', item \"it's\" at 12.500000 s");
    EXPECT_EQ(items[0].channels, 1);
    EXPECT_EQ(p->tracks[0].strip.comment, std::optional<std::string>("line one\nline two"));
    // The other take, of another width than the track's, is named, never dropped unsaid.
    EXPECT_EQ(filed(*p).lines, (std::vector<std::pair<std::string, std::string>>{
                                   {"an empty item (no source)", "silent"},
                                   {"the item holds 2 takes; REAPER plays the active one, take 2 \"it's\" (a.wav), and "
                                    "that one is on the track. take 1 'first' (st.wav) NOT in the session (its takes are "
                                    "of another width than the track's own items, or the track holds none)",
                                    ""}}));
}

// An active take that plays nothing, of no source or of an EMPTY one, leaves the track's playlist
// empty there, and the item's other takes go on playlists beside it: the track is made to hold them.
TEST_F(Items, AnActiveTakeThatPlaysNothing) {
    for (const std::string empty : {"", "      <SOURCE EMPTY\n      >\n"}) {
        SCOPED_TRACE(empty);
        auto p = plan(item_block("      NAME A\n      LENGTH 1\n" + source("a.wav") + "      TAKE SEL\n      NAME e\n" +
                                 empty));
        std::vector<std::string> takes;
        for (const auto& [where, what] : p->not_written)
            if (what.starts_with("the item holds")) takes.push_back(what);
        EXPECT_EQ(takes, std::vector<std::string>{
                             "the item holds 2 takes; REAPER plays the active one, take 2 'e', and that one is EMPTY: "
                             "REAPER plays silence there, and the track's own playlist holds nothing there. take 1 'A' "
                             "(a.wav) on the alternate playlist 'T.01'. An alternate playlist holds the take as a clip at "
                             "the item's place, with its own start in its file, its gain and the item's fades; the item's "
                             "mute and lock are on the track's own playlist only"});
        // The track is made, its own playlist empty, to hold the playlist.
        ASSERT_EQ(p->tracks.size(), 1u);
        EXPECT_TRUE(p->tracks[0].items.empty());
        ASSERT_TRUE(p->tracks[0].alts);
        EXPECT_EQ(p->tracks[0].alts->size(), 1u);
        EXPECT_TRUE(p->not_made.empty());
    }
}

TEST_F(Items, FixedItemLanes) {
    const std::string lanes = "    FREEMODE 2\n    LANESOLO 5\n    ITEMLANES 4\n    LANENAME Vox Gtr\n";
    auto at = [&](const std::string& y) { return it("      LENGTH 0.5\n      YPOS " + y + "\n" + source("a.wav")); };
    auto p = plan_in(d.path(), track("    NAME T\n" + lanes + at("0.5") + at("0.25") + at("0.25") + at("0.9") + at("-0.5") +
                                     it("      LENGTH 0.5\n" + source("a.wav")) + at("1e300")));
    // Of the two items that play at one place, the second is on a layer track of no lanes.
    ASSERT_EQ(p->tracks.size(), 2u);
    const TrackRec& t = p->tracks[0];
    EXPECT_EQ(t.items.size(), 1u);
    EXPECT_EQ(p->tracks[1].name, "T.L2");
    EXPECT_EQ(p->tracks[1].items.size(), 1u);
    EXPECT_FALSE(p->tracks[1].alts);
    // The lanes that do not play are the track's alternate playlists, named by the lane's name
    // where it has one; two items at one place cannot share one playlist.
    ASSERT_TRUE(t.alts);
    std::vector<std::string> got;
    for (const auto& a : *t.alts) {
        got.push_back(a.name + " " + std::to_string(a.items.size()));
        for (const auto& c : a.items) got.back() += ", " + c.where;
    }
    EXPECT_EQ(got, (std::vector<std::string>{"Gtr 1, track 1 'T', lane 2 ('Gtr'), item 'I' at 0 s",
                                             "T.01 1, track 1 'T', lane 5, item 'I' at 0 s",
                                             "T.02 1, track 1 'T', lane 2 ('Gtr'), item 'I' at 0 s"}));
    EXPECT_EQ(p->left_out, (std::vector<std::string>{W + ": its place in the track's height (YPOS -0.5) lies outside the "
                                                         "track's 4 lanes (not taught)",
                                                     W + ": its place in the track's height (YPOS 1e300) lies outside the "
                                                         "track's 4 lanes (not taught)"}));
    // An item of three takes on a lane that does not play keeps its active take alone.
    auto takes = plan_in(d.path(), track("    NAME T\n" + lanes +
                                         item_block("      NAME I\n      LENGTH 0.5\n      YPOS 0.25\n" + source("a.wav") +
                                              "      TAKE\n" + source("a.wav") + "      TAKE\n" + source("a.wav"))));
    EXPECT_EQ(filed(*takes).lines, (std::vector<std::pair<std::string, std::string>>{
                                       {"its 2 other take(s) (an item on a lane that does not play: the active take alone "
                                        "is on that lane's playlist)",
                                        ""}}));
    ASSERT_TRUE(takes->tracks[0].alts);
    EXPECT_EQ(takes->tracks[0].alts->at(0).items.size(), 1u);
    {
        Switch s("SORVANT_ALTS", "0");
        auto q = plan_in(d.path(), track("    NAME T\n" + lanes + at("0.25")));
        EXPECT_EQ(filed(*q).lines.at(0).first, "an item on lane 2 ('Gtr') of a track in fixed lanes, a lane that does not "
                                               "play (in a project quorvel's reader made, an ALTERNATE PLAYLIST): left out");
    }
    auto r = plan_in(d.path(), track("    NAME T\n" + lanes + at("0.9")), 48000,
                     PlanArgs{.run = sorvant_testing::run_with({"--drop-alt-takes"})});
    EXPECT_EQ(filed(*r).lines.at(0).first, "an item on lane 5 of a track in fixed lanes, a lane that does not play (in a "
                                           "project quorvel's reader made, an ALTERNATE PLAYLIST): left out, as \"Drop "
                                           "alternate takes\" asks");
}

// A lane that plays is the track's own playlist, which bears the track's name: a name of the
// lane's own is named as not written, never lost unsaid.
TEST_F(Items, NamesOfLanesThatPlay) {
    struct Case {
        std::string name, lanes;
        std::vector<std::string> want;  // the where labels of the lines
    } cases[] = {
        {"Lead", "    LANESOLO 1\n    ITEMLANES 3\n    LANENAME Comp T2 T3\n", {"track 1 'Lead', lane 1 ('Comp')"}},
        {"T", "    LANESOLO 5\n    ITEMLANES 3\n    LANENAME Vox Gtr Keys\n",
         {"track 1 'T', lane 1 ('Vox')", "track 1 'T', lane 3 ('Keys')"}},
        {"Lead", "    LANESOLO 1\n    ITEMLANES 2\n    LANENAME Lead T2\n", {}},
        {"Lead", "    LANESOLO 1\n    ITEMLANES 2\n    LANENAME \"\" T2\n", {}},
        {"Lead", "    LANESOLO 1\n    ITEMLANES 2\n", {}},
    };
    for (const auto& c : cases) {
        auto p = plan_in(d.path(), track("    NAME " + c.name + "\n    FREEMODE 2\n" + c.lanes +
                                         it("      LENGTH 0.5\n      YPOS 0\n" + source("a.wav"))));
        std::vector<std::string> got;
        for (const auto& [where, what] : p->not_written)
            if (what.rfind("a lane that plays:", 0) == 0) {
                got.push_back(where);
                EXPECT_EQ(what, "a lane that plays: its items are on the track's own playlist, which Pro Tools names "
                                "after the track, so the lane's name is NOT written");
            }
        EXPECT_EQ(got, c.want) << c.lanes;
    }
}

// A lane's own name that another track or playlist holds already is changed to a free one, and so is
// a track's that an earlier playlist holds; each change is told, with what holds the name.
TEST_F(Items, ANameAPlaylistOrTrackHoldsAlreadyIsToldChanged) {
    auto laned = [&](const std::string& name, const std::string& lnames) {
        return track("    NAME " + name + "\n    FREEMODE 2\n    LANESOLO 1\n    ITEMLANES 2\n    LANENAME " + lnames +
                     "\n" + it("      LENGTH 0.5\n      YPOS 0\n" + source("a.wav")) +
                     it("      LENGTH 0.5\n      YPOS 0.5\n" + source("a.wav")));
    };
    struct Case {
        const char* what;
        std::string tracks;
        std::vector<std::pair<std::string, std::string>> want;  // (where, what) of each line
    } cases[] = {
        {"the lane's name free", laned("T", "A B") + laned("U", "C D"), {}},
        {"another track's playlist of that name", laned("T", "A B") + laned("U", "C B"),
         {{"track 2 'U', lane 2 ('B')", "its playlist is named 'U.01' in the session (a track or playlist of the session "
                                        "is named 'B' already: Pro Tools keeps no two)"}}},
        {"a track of that name", track("    NAME B\n" + it("      LENGTH 0.5\n" + source("a.wav"))) + laned("T", "A B"),
         {{"track 2 'T', lane 2 ('B')", "its playlist is named 'T.01' in the session (a track or playlist of the session "
                                        "is named 'B' already: Pro Tools keeps no two)"}}},
        {"a later track of a playlist's name", laned("T", "A B") + track("    NAME B\n" + it("      LENGTH 0.5\n" + source("a.wav"))),
         {{"track 2 'B'", "the track is named 'B.2' in the session (an alternate playlist of track 1 'T' holds that "
                          "name: Pro Tools keeps no two)"}}},
        {"the lane named as its own track", laned("T", "A T"),
         {{"track 1 'T', lane 2 ('T')", "its playlist is named 'T.01' in the session (a track or playlist of the session "
                                        "is named 'T' already: Pro Tools keeps no two)"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = plan_in(d.path(), c.tracks);
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& [where, what] : p->not_written)
            if (what.rfind("its playlist is named", 0) == 0 || what.rfind("the track is named", 0) == 0) {
                got.emplace_back(where, what);
                EXPECT_EQ(kind_of(*p, {where, what}), DIFF);
            }
        EXPECT_EQ(got, c.want);
    }
}

// Fixed lanes whose lane count is not given leave which lane plays unknown: the items are all
// written, and the track says so rather than passing as carried.
TEST_F(Items, FixedLanesOfNoCountAreNamed) {
    const std::string line = "its items lie in fixed lanes (FREEMODE 2, LANESOLO) with no lane count (ITEMLANES): "
                             "every item is written as playing, though REAPER plays only the items of the soloed lanes";
    const std::string two = it("      LENGTH 0.5\n      YPOS 0 0.5\n" + source("a.wav")) +
                            it("      LENGTH 0.5\n      YPOS 0.5 0.5\n" + source("a.wav"));
    struct Case {
        std::string lanes, items;
        bool named;
    } cases[] = {
        {"    FREEMODE 2\n    LANESOLO 1\n    LANENAME Comp B\n", two, true},
        {"    FREEMODE 2\n    LANESOLO 1\n    ITEMLANES 0\n", two, true},
        {"    FREEMODE 2\n    LANESOLO 1\n    ITEMLANES 2\n", two, false},
        {"    FREEMODE 2\n    LANESOLO 1\n", "", false},
        {"    FREEMODE 1\n    LANESOLO 1\n", two, false},
        {"    FREEMODE 2\n", two, false},
    };
    for (const auto& c : cases) {
        auto p = plan_in(d.path(), track("    NAME Lead\n" + c.lanes + c.items));
        const bool named = std::any_of(p->not_written.begin(), p->not_written.end(), [&](const auto& nw) {
            return nw.first == "track 1 'Lead'" && nw.second == line;
        });
        EXPECT_EQ(named, c.named) << c.lanes;
    }
}

TEST_F(Items, MissingUnsupportedAndConvertedFiles) {
    auto named = [](const std::string& name, const std::string& lines) {
        return item_block("      NAME " + name + "\n" + lines);
    };
    auto p = plan(it("      LENGTH 1\n" + source("gone.wav")) + it("      LENGTH 2\n      SOFFS 1\n" + source("gone.wav")) +
                  named("F", "      LENGTH 1\n" + source("gone.flac", "FLAC")) + it("      LENGTH 1\n" + source("c.aifc")) +
                  it("      LENGTH 1\n" + source("c.aifc")) + named("X", "      LENGTH 1\n" + source("nofile.txt")) +
                  it("      <SOURCE WAVE\n        FILE \"\"\n      >\n"));
    const std::string F = "track 1 'T', item 'F' at 0 s", X = "track 1 'T', item 'X' at 0 s";
    const std::string gone = d / "gone.wav", flac = d / "gone.flac", aifc = d / "c.aifc";
    EXPECT_EQ(p->missing.at(gone), (std::vector<std::string>{W, W}));
    EXPECT_EQ(p->missing.at(flac), std::vector<std::string>{F});
    EXPECT_EQ(*p->offline_out.find(F), "the item is not in the session: the file is FLAC, which Pro Tools does not play; "
                                       "the converter writes a WAV copy of it, and that copy is made from the file");
    EXPECT_EQ(*p->offline_out.find(X), "the item is not in the session: the file's name does not end in .wav, .aif or "
                                       ".aiff");
    EXPECT_FALSE(p->offline_out.find(W));
    EXPECT_EQ(p->unsupported.at(aifc),
              (std::pair<std::string, std::vector<std::string>>{
                  "is not a RIFF WAVE file nor an AIFF (other kinds of audio file, AIFF-C among them, are not written)",
                  {W, W}}));
    EXPECT_EQ(p->left_out, std::vector<std::string>{W + ": no FILE in its source"});
    EXPECT_EQ(p->tracks[0].missing, std::optional<int>(5));
    const FileRec* off = p->files.find(lower_path(gone));
    ASSERT_TRUE(off);
    EXPECT_TRUE(off->offline);
    EXPECT_EQ(off->bits, std::optional<int>(24));
    EXPECT_EQ(off->frames, 144000);  // the furthest any item plays it
    EXPECT_EQ(p->tracks[0].items.size(), 2u);
    EXPECT_FALSE(p->tracks[0].items[0].whole);

    // A file at another rate: converted where the converter is loaded, else not written.
    {
        Switch s("SORVANT_SRC", "0");
        auto q = plan(it("      LENGTH 1\n" + source("b44.wav")) + it("      LENGTH 1\n" + source("a.wav")));
        EXPECT_EQ(q->unsupported.at(d / "b44.wav").first, "it is at 44100 Hz and the project at 48000 Hz: Pro Tools would "
                                                          "play it at the wrong speed, and rate conversion is not written");
        EXPECT_EQ(*q->rate_miss.find(44100), 1);
    }
    if (rate_conversion_available()) {
        auto q = plan(it("      LENGTH 1\n" + source("b44.wav")) + it("      LENGTH 0.5\n" + source("b44.wav")));
        EXPECT_EQ(*q->src_rate.find(d / "b44.wav"), 44100);
        EXPECT_EQ(q->files.find(d / "b44.wav")->frames, 48000);
        EXPECT_EQ(std::count_if(q->notes.begin(), q->notes.end(),
                                [](const std::string& n) { return n.find("is CONVERTED to 48000 Hz") != std::string::npos; }),
                  1);
    }
    // A file that names no rate, or one no audio file holds, is damaged: never converted.
    put(d / "r0.wav", wav(1, 0, 16, 10));
    put(d / "r7.wav", wav(1, 7, 16, 10));
    auto z = plan(it("      LENGTH 1\n" + source("r0.wav")) + it("      LENGTH 1\n" + source("r7.wav")));
    EXPECT_EQ(z->unsupported.at(d / "r0.wav").first,
              "says it is at 0 Hz, outside the rates audio files hold (1000 to 768000 Hz): the file is damaged");
    EXPECT_EQ(z->unsupported.at(d / "r7.wav").first,
              "says it is at 7 Hz, outside the rates audio files hold (1000 to 768000 Hz): the file is damaged");
    // A file found by name in a --find folder.
    put(d / "elsewhere/far.wav", wav(1, 48000, 16, 100));
    PlanArgs find;
    find.finds = {d / "nowhere", d / "elsewhere"};
    auto f = plan(it("      LENGTH 0.001\n" + source("Audio/far.wav")), find);
    EXPECT_EQ(p->files.size(), 1u);
    EXPECT_EQ(f->tracks[0].items.at(0).file, d / "elsewhere/far.wav");
    EXPECT_EQ(*f->found.find("far.wav"), d / "elsewhere");
}

TEST_F(Items, FilesOfOneNameInTheSession) {
    put(d / "a/kick.wav", wav(1, 48000, 16, 100));
    put(d / "b/Kick.wav", wav(1, 48000, 16, 100));
    put(d / "drums.wav", wav(1, 48000, 16, 100));
    put(d / "drums_rev.wav", wav(1, 48000, 16, 100));
    const std::string rev = "      <SOURCE SECTION\n        MODE 3\n        STARTPOS 0\n" + source("drums.wav") + "      >\n";
    auto p = plan(it("      LENGTH 0.001\n" + source("a/kick.wav")) + it("      LENGTH 0.001\n" + source("a/kick.wav")) +
                  it("      LENGTH 0.001\n" + source("b/Kick.wav")) + it("      LENGTH 0.001\n" + rev) +
                  it("      LENGTH 0.001\n" + source("drums_rev.wav")));
    // A later file of a stem taken in another folder, or by a made copy, is copied under the stem
    // numbered, and named as written differently.
    EXPECT_TRUE(p->left_out.empty());
    ASSERT_EQ(p->tracks[0].items.size(), 5u);
    std::vector<std::pair<std::string, std::string>> names;
    for (const auto& [k, rec] : p->files) names.emplace_back(rec.stem, rec.base);
    EXPECT_EQ(names, (std::vector<std::pair<std::string, std::string>>{{"kick", "kick.wav"},
                                                                       {"Kick-01", "Kick-01.wav"},
                                                                       {"drums_rev", "drums_rev.wav"},
                                                                       {"drums_rev-01", "drums_rev-01.wav"}}));
    EXPECT_EQ(p->tracks[0].items[2].file, d / "b/Kick.wav");
    std::vector<NotWritten> renamed;
    for (const auto& nw : p->not_written)
        if (nw.second.starts_with("its file ")) {
            renamed.push_back(nw);
            EXPECT_EQ(p->nw_kind.at(nw), DIFF);
        }
    EXPECT_EQ(renamed, (std::vector<NotWritten>{
                           {W, "its file " + d / "b/Kick.wav" + " is written as Kick-01.wav in the session's Audio Files, "
                                                                "which holds another file of its name (" + d / "a/kick.wav" + ", as kick.wav)"},
                           {W, "its file " + d / "drums_rev.wav" + " is written as drums_rev-01.wav in the session's Audio "
                                                                   "Files, which holds another file of its name (" +
                                   d / "drums.wav" + ", as drums_rev.wav)"}}));
    // A name numbered that a file or a clip already holds is passed over.
    put(d / "c/kick.wav", wav(1, 48000, 16, 100));
    put(d / "kick-01.wav", wav(1, 48000, 16, 100));
    auto n = plan(it("      LENGTH 0.001\n" + source("a/kick.wav")) + it("      LENGTH 0.001\n" + source("kick-01.wav")) +
                  it("      LENGTH 0.001\n" + source("c/kick.wav")));
    std::vector<std::string> stems;
    for (const auto& [k, rec] : n->files) stems.push_back(rec.stem);
    EXPECT_EQ(stems, (std::vector<std::string>{"kick", "kick-01", "kick-02"}));

    // Two files whose names differ only in letter case are two files where the volume tells
    // case apart: the second is not played as the first, it is left out and named.
    put(d / "take.wav", wav(1, 48000, 16, 240));
    put(d / "Take.WAV", wav(1, 48000, 16, 144));
    auto c = plan(it("      LENGTH 0.005\n" + source("take.wav")) + it("      LENGTH 0.003\n" + source("Take.WAV")));
    EXPECT_EQ(c->left_out, (std::vector<std::string>{W + ": two different files named Take.WAV (" + d / "take.wav" +
                                                     " and " + d / "Take.WAV" +
                                                     "): both would be one file in the session's Audio Files; the "
                                                     "first is written"}));
    ASSERT_EQ(c->tracks[0].items.size(), 1u);
    EXPECT_EQ(c->tracks[0].items[0].file, d / "take.wav");

    // A plain file after a wide file of its name is copied under the stem numbered.
    TrackRec tr;
    tr.where = "track 1 'T'";
    FileRec wide;
    wide.path = d / "six/kick.wav";
    wide.base = "kick.wav";
    auto q = plan(it("      LENGTH 0.001\n" + source("k.wav")));
    q->wide_files[wide.path] = wide;
    auto block = parse_rpp(reader_testing::rpp(it("      LENGTH 0.001\n" + source("a/kick.wav"))))->children("ITEM").at(0);
    q->read_item(tr, *block);
    std::vector<std::string> bases;
    for (const auto& [k, rec] : q->files) bases.push_back(rec.base);
    EXPECT_EQ(bases, (std::vector<std::string>{"k.wav", "kick-01.wav"}));
}

// A number of an item that cannot be read leaves that item out, named by its track and place;
// the project is converted without it.
TEST_F(Items, NumbersThatAreNotNumbersLeaveTheItemOut) {
    struct Case {
        std::string lines;
        std::string left;
    } cases[] = {
        {"      MUTE abc\n" + source("a.wav"), W + ": item MUTE is not a number: 'abc'"},
        {"      LENGTH 1\n      PLAYRATE x\n" + source("a.wav"), W + ": PLAYRATE is not a number: 'x'"},
        {"      LENGTH 1\n      SM 0 inf\n" + source("a.wav"), W + ": stretch marker is not a finite number"},
        {"      LENGTH nan\n" + source("a.wav"), W + ": length is not a finite number"},
        {"      LENGTH 1\n      SOFFS abc\n" + source("a.wav"), W + ": source offset is not a number: 'abc'"},
        {"      LENGTH 1\n      FADEIN s 1\n" + source("a.wav"), W + ": FADEIN shape is not a number: 's'"},
        {"      LENGTH 1\n      FADEIN 1 0.01 t\n" + source("a.wav"), W + ": FADEIN third field is not a number: 't'"},
        {"      LENGTH 1\n      FADEOUT 1 x\n" + source("a.wav"), W + ": FADEOUT is not a number: 'x'"},
        {"      LENGTH 1\n      FADEOUT 1 0.01 0 0 0 c\n" + source("a.wav"), W + ": FADEOUT curvature is not a number: 'c'"},
        {"      LENGTH 1\n      VOLPAN nan 0 1 -1\n" + source("a.wav"), W + ": item volume is not a finite number"},
        {"      LENGTH 1\n      VOLPAN 1 0 inf -1\n" + source("a.wav"), W + ": take volume is not a finite number"},
        {"      POSITION nan\n      LENGTH 1\n" + source("a.wav"),
         "track 1 'T', item 'I' at nan s: position is not a finite number"},
        {"      POSITION abc\n      LENGTH 1\n" + source("a.wav"),
         "track 1 'T', item 'I' at abc s: position is not a number: 'abc'"},
        {"      POSITION 1e400\n      LENGTH 1\n" + source("a.wav"),
         "track 1 'T', item 'I' at 1e400 s: position is not a finite number"},
    };
    for (const auto& c : cases) {
        auto p = plan(it(c.lines) + it("      LENGTH 1\n" + source("a.wav")));
        EXPECT_EQ(p->left_out, std::vector<std::string>{c.left}) << c.lines;
        EXPECT_EQ(p->tracks.at(0).items.size(), 1u) << c.lines;
    }
    // Tokens no rule reaches stop nothing: a source kind left out before its mute is read.
    EXPECT_EQ(plan(it("      MUTE abc\n      <SOURCE XYZ\n      >\n"))->left_out.size(), 1u);
    // Numbers too large for any field leave the item as a flag or a place would.
    auto p = plan(it("      LENGTH 1\n      LOCK 1e300\n      CHANMODE 1e-300\n      MUTE -1e300\n" + source("a.wav")));
    ASSERT_EQ(p->tracks[0].items.size(), 1u);
    EXPECT_FALSE(p->tracks[0].items[0].lock);
    EXPECT_TRUE(p->tracks[0].items[0].mute);
    auto far = plan(it("      LENGTH 1\n      SOFFS 1e300\n" + source("a.wav")));
    ASSERT_EQ(filed(*far).lines.size(), 1u);
    EXPECT_EQ(filed(*far).lines[0].second, "silent");
}

// ---- sources handed on, decoded or searched for ----------------------------------------------

// A FLAC of a tone, written with the decoder's own library.
void write_flac(const std::string& path, int channels, int rate, int frames) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_TRUE(f) << sf_strerror(nullptr);
    std::vector<short> buf(static_cast<std::size_t>(channels * frames), 1000);
    sf_writef_short(f, buf.data(), frames);
    sf_close(f);
}

TEST_F(Items, CompressedSourcesAreDecoded) {
    ASSERT_TRUE(decoder_available());
    write_flac(d / "take.flac", 2, 48000, 4800);
    put(d / "bad.flac", "not a flac");
    auto p = plan(it("      LENGTH 0.1\n" + source("take.flac", "FLAC")) + it("      LENGTH 0.05\n" + source("take.flac", "FLAC")) +
                  item_block("      NAME B\n      LENGTH 0.1\n" + source("bad.flac", "FLAC")));
    const auto& items = p->tracks.at(0).items;
    ASSERT_EQ(items.size(), 2u);
    const std::string copy = *p->decoded.find(d / "take.flac");
    EXPECT_EQ(copy.substr(copy.size() - 9), "/take.wav");
    EXPECT_EQ(*p->dec_src.find(copy), d / "take.flac");
    EXPECT_EQ(wav_info(p->run->wav_facts, copy), (WavInfo{2, 48000, 32, 4800}));
    EXPECT_EQ(items[0].file, copy);
    EXPECT_EQ(items[0].channels, 2);
    EXPECT_TRUE(items[0].whole);
    EXPECT_EQ(std::count_if(p->notes.begin(), p->notes.end(),
                            [&](const std::string& n) {
                                return n == d / "take.flac" + " (FLAC, 48000 Hz, 2 channel(s)) is DECODED (libsndfile) to "
                                                              "a WAV copy for the session, 32-bit float, as REAPER plays "
                                                              "it";
                            }),
              1);
    const auto* bad = p->unsupported.find(d / "bad.flac");
    ASSERT_TRUE(bad);
    // The decoder's sentence follows the path and ": "; only the path is cut off.
    EXPECT_EQ(bad->first.rfind(": libsndfile does not read it (", 0), 0u) << bad->first;
    {
        Switch s("SORVANT_DECODE", "0");
        auto q = plan(it("      LENGTH 0.1\n" + source("take.flac", "FLAC")));
        EXPECT_EQ(q->left_out, std::vector<std::string>{W + ": a source of kind 'FLAC' (WAV, AIFF, MP3, FLAC, OGG and Opus "
                                                            "files are written; this kind is not decoded)"});
    }
    // The copies' folder goes with the run that made them.
    const std::string folder = std::filesystem::path(copy).parent_path().string();
    ASSERT_TRUE(std::filesystem::exists(folder));
    p.reset();
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// An MP3 made by Debian's lame: its copy starts where REAPER starts it, and a fresh decode
// writes the same bytes.
TEST_F(Items, Mp3SourcesLeadByWhatReaperPlaysAhead) {
    if (std::system("command -v lame >/dev/null 2>&1") != 0) GTEST_SKIP() << "lame is not installed";
    sorvant_testing::put(d / "tone.wav", wav(1, 44100, 16, 44100));
    ASSERT_EQ(std::system(("lame --quiet '" + d / "tone.wav" + "' '" + d / "tone.mp3" + "'").c_str()), 0);
    auto p = plan(it("      LENGTH 0.5\n" + source("tone.mp3", "MP3")));
    const std::string copy = *p->decoded.find(d / "tone.mp3");
    EXPECT_EQ(wav_info(p->run->wav_facts, copy), (WavInfo{1, 44100, 32, 44100 + 3409}));
    EXPECT_NE(std::find(p->notes.begin(), p->notes.end(),
                        d / "tone.mp3" + " (MP3, 44100 Hz, 1 channel(s)) is DECODED (libsndfile) to a WAV copy for the "
                                         "session, 32-bit float; 3409 frames of silence ahead of the decoded audio, where "
                                         "REAPER starts an MP3 (measured), as REAPER plays it"),
              p->notes.end());
    const auto first = common::read_file(copy);
    // A source touched since is decoded afresh, to the same bytes.
    std::filesystem::last_write_time(d / "tone.mp3", std::filesystem::last_write_time(d / "tone.mp3") + std::chrono::seconds(5));
    auto q = plan(it("      LENGTH 0.5\n" + source("tone.mp3", "MP3")));
    const std::string again = *q->decoded.find(d / "tone.mp3");
    EXPECT_NE(std::filesystem::canonical(again), std::filesystem::canonical(copy));
    EXPECT_EQ(common::read_file(again), first);
}

// A movie's sound through the decoder of the system, here the tests' own: its copy is named
// NAME.1.wav, and the note says what was left out and what stands ahead.
TEST_F(Items, MovieSoundCopies) {
    using namespace decoder_testing;
    FakeDecoder fake;
    common::write_file(d / "scene.mp4", movie_testing::mp4(1000, 1000, movie_testing::video_trak(25, 1, 25) +
                                                                          movie_testing::sound_trak(8000, std::vector<std::int64_t>{0})));
    fake.scripts["scene.mp4"] = Script{{1, 8000, "AAC"}, std::nullopt, std::nullopt, {at(3000, frames(3000)), at(9000, frames(10))}};
    auto p = plan("");
    p->run->movie_decoder = fake.decoder();
    const std::string copy = p->decoded_wav(d / "scene.mp4", "VIDEO");
    EXPECT_EQ(std::filesystem::path(copy).filename(), "scene.1.wav");
    EXPECT_EQ(wav_info(p->run->wav_facts, copy), (WavInfo{1, 8000, 32, 9010 - 2112}));
    EXPECT_EQ(p->notes.back(),
              "the audio of the video " + d / "scene.mp4" +
                  " (AAC, 8000 Hz, 1 channel(s)) is DECODED by the tests' fake decoder to a WAV copy for the session, "
                  "32-bit float: the encoder's first 2112 frames (its priming, which REAPER plays as a delay) are left "
                  "out, as Pro Tools' own import of a video leaves them out, so the audio lines up with the picture "
                  "264.0 ms earlier than in REAPER; 888 frames of silence ahead, where the audio's time stamps start; "
                  "its time stamps hold 1 gap(s), written as silence (REAPER plays such a video that way from a place "
                  "past its first 65535 frames, and without the gaps from its start)");
    // A movie that does not decode leaves no copy behind.
    fake.scripts["bad.mp4"] = Script{{1, 8000, "AAC"}, std::nullopt, std::nullopt, {at(0, frames(10), mfdecode::ERROR)}};
    common::write_file(d / "bad.mp4", "x");
    try {
        p->decoded_wav(d / "bad.mp4", "VIDEO");
        ADD_FAILURE() << "no refusal";
    } catch (const sorvant::Refuse& e) {
        EXPECT_EQ(std::string(e.what()), d / "bad.mp4" + ": Fake stopped with an error while decoding the video's audio");
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(copy).parent_path() / "bad.1.wav"));
}

TEST_F(Items, ItemsHandedToOtherPlanners) {
    struct Case {
        std::string lines;
        std::vector<std::string> left;
    } cases[] = {
        {"      <SOURCE MIDI\n        HASDATA 1 960 QN\n      >\n",
         {W + ": a MIDI item: not written (this build of the converter writes no MIDI clips yet)"}},
        {"      LENGTH 1\n" + source("movie.mp4", "VIDEO"), {}},  // not found: listed with the missing files
        {"      LENGTH 1\n      <SOURCE MIDI\n      >\n" + source("a.wav"), {W + ": several sources in one take (not taught)"}},
    };
    for (const auto& c : cases) EXPECT_EQ(plan(it(c.lines))->left_out, c.left) << c.lines;
    Switch s("SORVANT_VIDEO", "0");
    EXPECT_EQ(plan(it("      LENGTH 1\n" + source("movie.mp4", "VIDEO")))->left_out,
              std::vector<std::string>{W + ": a source of kind 'VIDEO' (WAV, AIFF, MP3, FLAC, OGG and Opus files are "
                                           "written; this kind is not decoded)"});
}

TEST_F(Items, VideoItemsArePlacementsOfOneMovie) {
    common::write_file(d / "clip.mp4", movie_testing::clip_mp4());
    common::write_file(d / "other.mp4", movie_testing::clip_mp4());
    common::write_file(d / "clip.avi", "x");
    common::write_file(d / "bad.mp4", "not a movie");
    // From 2.0 s, 1.5 s into the movie, 3 s long: frames 50, 38 (37.5 to the even one) and 75.
    auto p = plan(it("      POSITION 2\n      LENGTH 3\n      SOFFS 1.5\n" + source("clip.mp4", "VIDEO")));
    ASSERT_TRUE(p->video);
    EXPECT_EQ(p->video->path, d / "clip.mp4");
    ASSERT_EQ(p->video->tracks.size(), 1u);
    EXPECT_EQ(p->video->tracks.at(1).name, "T");
    EXPECT_EQ(p->video->tracks.at(1).starts, (std::vector<VideoPlacement>{{50, 38, 75}}));
    ASSERT_FALSE(p->notes.empty());
    EXPECT_NE(p->notes.front().find(": its video file clip.mp4 (1280 x 720, 25 fps, 250 frames) is written on a VIDEO "
                                    "track"),
              std::string::npos)
        << p->notes.front();

    struct Case {
        std::string lines;
        std::string left;
    } cases[] = {
        {"      LENGTH 1\n      PLAYRATE 1.5\n" + source("clip.mp4", "VIDEO"), W + ": a video item played at rate 1.5 (not written)"},
        {"      LENGTH 1\n      MUTE 1\n" + source("clip.mp4", "VIDEO"),
         W + ": a MUTED video item (not written: a muted video clip was not taught)"},
        {"      LENGTH 1\n      SOFFS 20\n" + source("clip.mp4", "VIDEO"),
         W + ": a video item that plays 1.000 s from 20.000 s of a 10.000 s video (before its start or past its end: not "
             "written)"},
        {"      LENGTH 1\n" + source("bad.mp4", "VIDEO"), W + ": a video item whose video file bad.mp4 was not read ("},
        {"      LENGTH 1\n" + source("clip.avi", "VIDEO"), W + ": a video item of clip.avi, "},
    };
    for (const auto& c : cases) {
        auto q = plan(it(c.lines));
        ASSERT_EQ(q->left_out.size(), 1u) << c.lines;
        EXPECT_EQ(q->left_out[0].rfind(c.left, 0), 0u) << q->left_out[0];
        EXPECT_FALSE(q->video) << c.lines;
    }
    // Past the movie's end the clip ends with it; a second movie is left out.
    auto r = plan(it("      LENGTH 12\n" + source("clip.mp4", "VIDEO")) +
                  item_block("      NAME J\n      POSITION 20\n      LENGTH 1\n" + source("other.mp4", "VIDEO")));
    ASSERT_TRUE(r->video);
    EXPECT_EQ(r->video->tracks.at(1).starts, (std::vector<VideoPlacement>{{0, 0, 250}}));
    EXPECT_EQ(r->left_out, std::vector<std::string>{"track 1 'T', item 'J' at 20 s: a second video file, other.mp4 (one "
                                                    "video file a session was taught; clip.mp4 is on the video track)"});
    EXPECT_EQ(filed(*r).lines.at(0).first, "the video item runs 50 frame(s) past its video's end: the clip ends with the video");
}

TEST_F(Items, EachItemsTakesLineNamesThePlaylistsItsOwnTakesWentTo) {
    // Two items whose takes share their labels but in another order: each line follows its own
    // item's takes, whether the playlists' clips are looked up by take or by lane.
    auto take = [](const std::string& name, const std::string& soffs) {
        return "      NAME " + name + "\n      SOFFS " + soffs + "\n" + source("a.wav");
    };
    const std::string project = item_block("      POSITION 0\n      LENGTH 0.1\n" + take("A", "0") + "      TAKE\n" +
                                           take("B", "0.1") + "      TAKE\n" + take("C", "0.2")) +
                                item_block("      POSITION 1\n      LENGTH 0.1\n" + take("A", "0.3") + "      TAKE\n" +
                                           take("C", "0.4") + "      TAKE\n" + take("B", "0.5"));
    auto line = [](const std::string& second, const std::string& third) {
        return "the item holds 3 takes; REAPER plays the active one, take 1 'A' (a.wav), and that one is on the track. "
               "take 2 " + second + " (a.wav) on the alternate playlist 'T.01'; take 3 " + third +
               " (a.wav) on the alternate playlist 'T.02'. An alternate playlist holds the take as a clip at the item's "
               "place, with its own start in its file, its gain and the item's fades; the item's mute and lock are on "
               "the track's own playlist only";
    };
    const std::vector<std::pair<std::string, std::string>> want{{line("'B'", "'C'"), "faithful"},
                                                                {line("'C'", "'B'"), "faithful"}};
    for (const char* spill : {"1", "0"}) {
        Switch s("SORVANT_ALTSPILL", spill);
        auto p = plan(project);
        EXPECT_EQ(filed(*p).lines, want) << spill;
        ASSERT_TRUE(p->tracks.at(0).alts) << spill;
        for (const auto& a : *p->tracks[0].alts) EXPECT_EQ(a.items.size(), 2u) << spill << " " << a.name;
    }
}

TEST_F(Items, ActiveTakes) {
    auto p = plan(item_block("      NAME one\n      POSITION 3\n      LENGTH 1\n      VOLPAN 0.5 0.2 0.8 -1\n"
                             "      SOFFS 0.5\n" +
                             source("a.wav") + "      TAKE\n      NAME two\n      TAKEVOLPAN -0.3 0.6 -1\n" +
                             source("st.wav") + "      TAKE SEL\n      TAKEVOLPAN -0.3 0.5 -1\n" + source("k.wav")));
    // The third take plays: its file, its volume, and none of the first take's lines.
    const auto& items = p->tracks.at(0).items;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].where, "track 1 'T', item '' at 3 s");
    EXPECT_EQ(items[0].file, d / "k.wav");
    EXPECT_EQ(items[0].src, 0);
    EXPECT_DOUBLE_EQ(items[0].tpan, -0.3);
    EXPECT_DOUBLE_EQ(*items[0].gain, -12.0);  // 0.5 x 0.5

    TrackRec tr;
    tr.where = "track 1 'T'";
    auto block = parse_rpp(reader_testing::rpp(item_block("      NAME one\n" + source("a/b/vox.wav") +
                                                          "      TAKE\n      NAME Vox\n" + source("a/b/vox.wav") +
                                                          "      TAKE\n")))
                     ->children("ITEM")
                     .at(0);
    std::pair<std::string_view, std::string_view> active_name;
    NodePtr one = p->active_take(tr, *block, active_name);
    EXPECT_EQ(active_name.second, "'one'");
    ASSERT_TRUE(p->take_pending);
    EXPECT_EQ(p->take_pending->where(), "track 1 'T', item at 0 s");
    EXPECT_EQ(p->take_pending->n, 3);
    EXPECT_EQ(p->take_pending->active(), "take 1 'one' (vox.wav)");
    ASSERT_EQ(p->take_pending->others.size(), 2u);
    EXPECT_EQ(p->take_pending->label(0), "take 2 'Vox' (vox.wav)");
    EXPECT_EQ(p->take_pending->label(1), "take 3 ''");
    EXPECT_EQ(p->take_pending->shown(0), "'Vox'");
    EXPECT_EQ(p->take_pending->shown(1), "''");
    EXPECT_FALSE(p->take_pending->active_empty);
    EXPECT_TRUE(one->all("TAKE").empty());
    // A later take without a volume line of its own: the item's volume with the take's defaults.
    EXPECT_EQ(*p->other_take(1).first("VOLPAN"), (Tokens{"1", "0", "1", "-1"}));
    EXPECT_TRUE(p->other_take(1).children("SOURCE").empty());
}

// A project saved on Windows names the files beside it with backslashes: they are found there.
// A drive letter's or a share's path is not beside the project.
TEST_F(Items, WindowsPathsOfFilesBesideTheProject) {
    put(d / "Audio/win.wav", wav(2, 48000, 16, 4800));
    const struct {
        std::string file;
        bool found;
    } cases[] = {
        {"Audio\\win.wav", true},
        {".\\Audio\\win.wav", true},
        {"C:\\Audio\\win.wav", false},
        {"\\\\Audio\\win.wav", false},
    };
    for (const auto& c : cases) {
        auto p = plan(it("      LENGTH 1\n" + source(c.file)));
        ASSERT_EQ(p->tracks.at(0).items.size(), 1u) << c.file;
        const FileRec* rec = p->files.find(p->tracks[0].items[0].file);
        ASSERT_TRUE(rec) << c.file;
        EXPECT_EQ(!rec->offline, c.found) << c.file;
    }
}

TEST_F(Items, MissingFilesAndTheirWidths) {
    put(d / "Audio Files/twin.wav", wav(2, 48000, 16, 4800));
    put(d / "Backups/twin.wav", wav(1, 44100, 24, 4800));
    put(d / "st2.wav", wav(2, 48000, 16, 10));
    struct Case {
        std::string lines;
        int channels;
        std::string reason;
        std::string track = "";  // the track's own lines
    } cases[] = {
        {"      LENGTH 1\n" + source("gone/twin.wav"), 2,
         "a file of the same name in " + d / "Audio Files" + ", which REAPER does not play from there, is stereo"},
        {"      LENGTH 1\n" + source("gone/Bass.L.wav"), 1,
         "its name ends in .L, Pro Tools' name for one side of a stereo recording"},
        {"      LENGTH 1\n" + source("gone/bass.l.wav"), 1,
         "no other audio file of the track tells; MONO assumed, as REAPER records a mono input"},
        {"      LENGTH 1\n      CHANMODE 3\n" + source("gone/c.wav"), 2, "its take's channel mode (3) reads from two channels"},
        {"      LENGTH 1\n" + source("gone/d.wav"), 2,
         "no other audio file of the track tells, and the track is in dual pan with its knobs hard left and right, as a "
         "stereo track is; STEREO assumed, so that its level is REAPER's either way",
         "    VOLPAN 1 0 -1 -1 1\n    PANMODE 6\n"},
        {"      LENGTH 1\n" + source("gone/e.wav"), 1,
         "no other audio file of the track tells; MONO assumed, as REAPER records a mono input",
         "    VOLPAN 1 0 -1 -0.5 1\n    PANMODE 6\n"},
    };
    for (const auto& c : cases) {
        auto p = plan(c.track + it(c.lines));
        ASSERT_EQ(p->offline_ch.size(), 1u) << c.lines;
        EXPECT_EQ(p->offline_ch.begin()->second, (std::pair<int, std::string>{c.channels, c.reason})) << c.lines;
    }
    // The channel mode of a missing file's item leaves that item out after its width is decided.
    auto cm = plan(it("      LENGTH 1\n      CHANMODE 3\n" + source("gone/c.wav")));
    EXPECT_EQ(cm->left_out.size(), 1u);
    EXPECT_EQ(*cm->offline_out.find(W), "left out for another reason (see ITEMS LEFT OUT)");
    // The widths of the track's other files tell, and looking at them notes nothing found.
    auto w = plan(it("      LENGTH 1\n" + source("gone/x.wav")) + it("      LENGTH 1\n" + source("Audio/st2.wav")));
    EXPECT_EQ(w->offline_ch.find(d / "gone/x.wav")->second, "the other audio files the track plays are all stereo");
    EXPECT_EQ(w->name_found.size(), 1u);  // the second item's own file, found by name
    auto mixed = plan(it("      LENGTH 1\n" + source("gone/x.wav")) + it("      LENGTH 1\n" + source("a.wav")) +
                      it("      LENGTH 1\n" + source("gone/y.wav")));
    EXPECT_EQ(mixed->files.find(lower_path(d / "gone/x.wav"))->channels, 1);
    // The twin's bits and length go into the file's record.
    auto t = plan(it("      LENGTH 1\n" + source("gone/twin.wav")));
    const FileRec* rec = t->files.find(lower_path(d / "gone/twin.wav"));
    ASSERT_TRUE(rec);
    EXPECT_EQ(std::make_tuple(rec->offline, *rec->bits, *rec->twin_frames, rec->channels),
              std::make_tuple(true, 16, std::int64_t{4800}, 2));
    {
        Switch s("SORVANT_OFFLINE", "0");
        auto o = plan(it("      LENGTH 1\n" + source("gone/c.wav")));
        EXPECT_EQ(*o->offline_out.find(W), "the item is not in the session");
        EXPECT_TRUE(o->files.empty());
    }
    // A reversed take of a missing file is not written offline.
    auto r = plan(it("      LENGTH 1\n      <SOURCE SECTION\n        MODE 3\n        STARTPOS 0\n" + source("gone/r.wav") +
                     "      >\n"));
    EXPECT_EQ(*r->offline_out.find(W), "the item is not in the session: a reversed take is written as a reversed copy of "
                                       "its file, made from the file");
}

// ---- a large project ------------------------------------------------------------------------

TEST_F(Items, AHundredTracksOfAHundredItemsArePlanned) {
    for (int f = 0; f < 10; ++f) put(d / ("Audio/f" + std::to_string(f) + ".wav"), wav(f % 2 + 1, 48000, 24, 48000));
    std::string lines;
    for (int t = 0; t < 100; ++t) {
        lines += "  <TRACK\n    NAME \"Track " + std::to_string(t) + "\"\n";
        for (int i = 0; i < 100; ++i) {
            lines += "    <ITEM\n      POSITION " + std::to_string(i) + ".5\n      LENGTH 0.75\n";
            if (i % 4 == 1) lines += "      FADEIN 1 0.01 0 0 0 0\n";
            if (i % 4 == 2) lines += "      VOLPAN 0.5 0 1 -1\n";
            if (i % 10 == 3) lines += "      LOOP 1\n      SOFFS 0.5\n";
            if (i % 10 == 7) lines += "      PLAYRATE 1.25 1 0 -1 0 0.0025\n";
            // One file a track, so that no track holds files of two widths.
            lines += source("Audio/f" + std::to_string(t % 10) + ".wav") + "    >\n";
        }
        lines += "  >\n";
    }
    plan_in(d.path(), lines);  // the audio headers read once
    auto t0 = std::chrono::steady_clock::now();
    auto p = plan_in(d.path(), lines);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ(p->tracks.size(), 100u);
    std::size_t clips = 0;
    for (const auto& tr : p->tracks) clips += tr.items.size();
    EXPECT_EQ(clips, 100u * 100u + 100u * 10u);  // each looped item plays two passes
    EXPECT_TRUE(p->left_out.empty());
    RecordProperty("seconds", std::to_string(secs));
    std::printf("100 tracks of 100 items planned in %.3f s\n", secs);
    EXPECT_LT(secs, 10.0);
}

}  // namespace
