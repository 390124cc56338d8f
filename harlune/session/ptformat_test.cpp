#include "harlune/session/ptformat.hpp"

#include <random>

#include <gtest/gtest.h>

#include "common/files.hpp"
#include "container/ptxtree.hpp"
#include "harlune/session/decode.hpp"
#include "harlune/testing/testsessions.hpp"
#include "harlune/testing/testsessions_order.hpp"

using namespace ptformat;
using namespace testsessions;

namespace {

}  // namespace

TEST(PtFormat, ReadsTheRealSession) {
    PTFFormat ptf;
    ASSERT_EQ(ptf.load(fixture("RegionTest.zud"), 44100), LOADED);
    EXPECT_EQ(ptf.version, 12);
    EXPECT_EQ(ptf.sessionrate, 44100);
    EXPECT_EQ(ptf.length(), 40720u);
    EXPECT_EQ(ptf.unxored.substr(0, 20), common::read_file(fixture("RegionTest.zud")).substr(0, 20));
    ASSERT_EQ(ptf.audiofiles.size(), 1u);
    EXPECT_EQ(ptf.audiofiles[0].name, "region_name_WAV.wav");
    EXPECT_EQ(ptf.audiofiles[0].index, 0);
    EXPECT_EQ(ptf.audiofiles[0].length, 5910132);

    // Loaded for another rate, the stored lengths are given at that rate.
    ASSERT_EQ(ptf.load(fixture("RegionTest.zud"), 48000), LOADED);
    EXPECT_EQ(ptf.audiofiles[0].length, 6432797);  // 5910132 x 48000 / 44100, rounded
}

TEST(PtFormat, ReadsTheGeneratedList) {
    TempDir dir;
    Spec s;
    s.rate = 96000;
    s.folders = {"Audio Files", "Drums.grp", "Fade Files"};
    s.files = {{"Kick.wav", 96000}, {"Snare.aif", 48001, "FFIA"}, {"Hat.wav", 0, std::string(4, '\0')}};
    PTFFormat ptf;
    ASSERT_EQ(ptf.load(dir.write("s.zud", session(s)), 96000), LOADED);
    EXPECT_EQ(ptf.sessionrate, 96000);
    ASSERT_EQ(ptf.audiofiles.size(), 3u);
    const char* names[] = {"Kick.wav", "Snare.aif", "Hat.wav"};
    const std::int64_t lengths[] = {96000, 48001, 0};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ptf.audiofiles[i].name, names[i]);
        EXPECT_EQ(ptf.audiofiles[i].index, i);
        EXPECT_EQ(ptf.audiofiles[i].length, lengths[i]);
    }
}

// The head block holds the place of the last block; with that block at 0x11004 its low half
// reads as 0x1004, the content type of the file list, which must still be the one found.
TEST(PtFormat, HeadPointingAtAPlaceThatReadsAsAListType) {
    Spec s;
    s.files = {{"Kick.wav", 96000}, {"Snare.wav", 48000}};
    s.pad = 16;
    const std::size_t last = common::le32(plain(s), 0x1b);
    s.pad += 0x11004 - last;
    const Bytes bytes = plain(s);
    ASSERT_EQ(common::le32(bytes, 0x1b), 0x11004u);
    TempDir dir;
    PTFFormat ptf;
    ASSERT_EQ(ptf.load(dir.write("s.zud", scrambled(bytes)), 48000), LOADED);
    ASSERT_EQ(ptf.audiofiles.size(), 2u);
    EXPECT_EQ(ptf.audiofiles[0].name, "Kick.wav");
    EXPECT_EQ(ptf.audiofiles[1].name, "Snare.wav");
    EXPECT_EQ(ptf.audiofiles[1].length, 48000);
}

TEST(PtFormat, OnlyFileEntriesAreAudioFiles) {
    const std::string none(4, '\0');
    struct Case {
        std::uint8_t kind;
        const char* name;
        std::string type;
        bool audio;
    } cases[] = {
        {1, "Desktop", none, false},         {1, "Kick.wav", none, false},      {0, "Macintosh HD", "\xe6\x04\xf3\xd8", false},
        {2, "Hat.wav", none, true},          {2, "Loop.AIFF", none, true},      {2, "Session Notes", none, false},
        {2, "Audio Files Mix", "EVAW", true}, {2, "Drums.grp", "FFIA", true},
    };
    for (const auto& c : cases) EXPECT_EQ(is_audio_entry(c.kind, c.name, c.type), c.audio) << c.name;
}

// A session that names files where they lie holds their folders in its path tree too: a
// folder of no file kind and no extension is no file.
TEST(PtFormat, FoldersOfFilesOutsideTheSessionAreNoFiles) {
    TempDir dir;
    Spec s;
    s.folders = {"media"};
    s.files = {{"Horn.wav", 100}, {"Tuba.wav", 200}};
    PTFFormat ptf;
    ASSERT_EQ(ptf.load(dir.write("s.zud", session(s)), 48000), LOADED);
    ASSERT_EQ(ptf.audiofiles.size(), 2u);
    EXPECT_EQ(ptf.audiofiles[0].name, "Horn.wav");
    EXPECT_EQ(ptf.audiofiles[1].name, "Tuba.wav");
}

// Each file takes the path its entry leads to up to the volume, which may stand after it; two
// files of one name keep their own folders, and one whose parents lead to no volume records none.
TEST(PtFormat, EachFileTakesTheRecordedPathOfItsOwnEntry) {
    const std::string none(4, '\0');
    Spec s;
    s.files = {{"kick.wav", 100}, {"kick.wav", 200}, {"lost.wav", 300}};
    s.tree = {{2, "kick.wav", "EVAW", 3}, {2, "kick.wav", "EVAW", 4}, {2, "lost.wav", "EVAW", 9},
              {1, "day1", none, 5},       {1, "day2", none, 5},       {1, "Audio", none, 6},
              {0, "Macintosh HD", "\xe6\x04\xf3\xd8", 0xffffffff}};
    TempDir dir;
    PTFFormat ptf;
    ASSERT_EQ(ptf.load(dir.write("s.zud", session(s)), 48000), LOADED);
    ASSERT_EQ(ptf.audiofiles.size(), 3u);
    EXPECT_EQ(ptf.audiofiles[0].path, (std::vector<std::string>{"Macintosh HD", "Audio", "day1", "kick.wav"}));
    EXPECT_EQ(ptf.audiofiles[1].path, (std::vector<std::string>{"Macintosh HD", "Audio", "day2", "kick.wav"}));
    EXPECT_TRUE(ptf.audiofiles[2].path.empty());
}

TEST(PtFormat, LoadCodes) {
    TempDir dir;
    auto with = [](auto change) {
        Spec s;
        change(s);
        return session(s);
    };
    Bytes bad_xor = session();
    bad_xor[0x12] = 0x07;
    Bytes no_version_block = with([](Spec& s) { s.version = 0; });
    struct Case {
        const char* what;
        Bytes bytes;
        int code;
        std::int64_t rate;
    } cases[] = {
        {"a sound session", session(), LOADED, 48000},
        {"an empty file", "", NOT_A_SESSION, 0},
        {"a text file", TEXT, NOT_A_SESSION, 0},
        {"a header alone", testing_session::header(), NO_VERSION, 0},
        {"an unknown xor type", bad_xor, NOT_A_SESSION, 0},
        {"no version block nor header bytes", no_version_block, NO_VERSION, 0},
        {"version 4", with([](Spec& s) { s.version = 4; }), UNKNOWN_VERSION, 0},
        {"version 13", with([](Spec& s) { s.version = 13; }), UNKNOWN_VERSION, 0},
        {"version 5", with([](Spec& s) { s.version = 5; }), LOADED, 48000},
        {"a rate of 32000 Hz", with([](Spec& s) { s.rate = 32000; }), UNREADABLE, 32000},
        {"a rate of 384000 Hz", with([](Spec& s) { s.rate = 384000; }), UNREADABLE, 384000},
        {"a rate of 192000 Hz", with([](Spec& s) { s.rate = 192000; }), LOADED, 192000},
        {"a list counting more files than it names", with([](Spec& s) { s.count = 2; }), UNREADABLE, 48000},
        {"a list ending at an unknown kind", with([](Spec& s) { s.files.push_back({"Odd.wav", 1, "MP3 "}); }),
         UNREADABLE, 48000},
    };
    for (const auto& c : cases) {
        PTFFormat ptf;
        EXPECT_EQ(ptf.load(dir.write("c.zud", c.bytes), 48000), c.code) << c.what;
        EXPECT_EQ(ptf.sessionrate, c.rate) << c.what;
    }
    PTFFormat ptf;
    EXPECT_EQ(ptf.load(dir.file("nothere.zud"), 48000), NOT_A_SESSION);
    EXPECT_EQ(ptf.load(dir.path().string(), 48000), NOT_A_SESSION);
}

TEST(PtFormat, UnknownVersionsLoadWhenAllowed) {
    TempDir dir;
    Spec s;
    s.version = 13;
    std::string path = dir.write("s.zud", session(s));
    PTFFormat ptf;
    ptf.allow_unknown_version = true;
    EXPECT_EQ(ptf.load(path, 48000), LOADED);
    EXPECT_EQ(ptf.version, 13);
    // The reader keeps allowing them when it loads again, at the session's rate.
    EXPECT_EQ(ptf.load(path, 44100), LOADED);
    EXPECT_EQ(ptf.version, 13);
}

TEST(PtFormat, VersionFromTheOlderHeaderBytes) {
    // No block at 0x1f: the byte at 0x40, else at 0x3d, else the byte at 0x3a plus 2.
    struct Case {
        std::size_t at;
        int value, version;
    } cases[] = {{0x40, 9, 9}, {0x3d, 8, 8}, {0x3a, 7, 9}};
    for (const auto& c : cases) {
        Bytes d = testing_session::header() + Bytes(0x50 - 20, '\0');
        d[c.at] = static_cast<char>(c.value);
        EXPECT_EQ(find_version(d), c.version) << c.at;
    }
    EXPECT_EQ(find_version(testing_session::header() + Bytes(0x50 - 20, '\0')), 0);
    // An older session's block: the u32 after its counted string and 8 more bytes.
    Bytes old = testing_session::header() + head_block(0) +
                blk(0x0003, Bytes(1, '\0') + counted("PT") + Bytes(8, '\0') + le32b(8));
    EXPECT_EQ(find_version(old), 8);
}

TEST(PtFormat, UnxorOnlyUnscrambles) {
    TempDir dir;
    Spec s;
    s.count = 5;  // unreadable for load, still unscrambled
    std::string path = dir.write("s.zud", session(s));
    PTFFormat ptf;
    EXPECT_EQ(ptf.load(path, 48000), UNREADABLE);
    PTFFormat probe;
    ASSERT_TRUE(probe.unxor(path));
    EXPECT_EQ(probe.unxored, plain(s));
    EXPECT_EQ(probe.version, 12);
    EXPECT_FALSE(probe.unxor(dir.write("t.zud", TEXT)));
    EXPECT_EQ(probe.length(), 0u);
}

// The library layer reads the clip, track and MIDI track lists in the session's own byte
// order; on a little-endian session its tracks are the decoder's.
TEST(PtFormat, ListsInEitherByteOrder) {
    OrderedSpec s;
    s.files = {"Kick.wav", "Snare.wav"};
    s.clips = {{"Kick 1", 10, 4800, 0, 0}, {"Snare 1", 20, 2400, 500, 1}};
    s.tracks = {{"Drums", {0}, {{0, 1000}, {1, 96000}}}, {"Perc", {1}, {{1, 200}, {7, 300}}}, {"Empty", {2}, {}}};
    s.midi = {{"Keys", 5000, {0, 960}, 1000000001920ULL}};
    struct Want {
        const char* track;
        std::uint16_t index;
        const char* clip;
        std::int64_t start;
        const char* file;
    } want[] = {{"Drums", 0, "Kick 1", 1000, "Kick.wav"}, {"Drums", 0, "Snare 1", 96000, "Snare.wav"}, {"Perc", 1, "Snare 1", 200, "Snare.wav"}};
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        TempDir dir;
        PTFFormat ptf;
        ASSERT_EQ(ptf.load(dir.write("s.zud", ordered_session(s, Order{big})), 48000), LOADED);
        EXPECT_EQ(ptf.big_endian, big);
        ASSERT_EQ(ptf.audiofiles.size(), 2u);
        EXPECT_EQ(ptf.audiofiles[1].length, 96000);
        ASSERT_EQ(ptf.regions.size(), 2u);
        EXPECT_EQ(ptf.regions[1].name, "Snare 1");
        EXPECT_EQ(ptf.regions[1].index, 1);
        EXPECT_EQ(ptf.regions[1].sample_offset, 20);
        EXPECT_EQ(ptf.regions[1].length, 2400);
        EXPECT_EQ(ptf.regions[1].start, 500);
        EXPECT_EQ(ptf.regions[1].file.name, "Snare.wav");
        ASSERT_EQ(ptf.tracks.size(), std::size(want));  // clip 7 names no clip; Empty has none
        for (std::size_t k = 0; k < std::size(want); ++k) {
            EXPECT_EQ(ptf.tracks[k].name, want[k].track) << k;
            EXPECT_EQ(ptf.tracks[k].index, want[k].index) << k;
            EXPECT_EQ(ptf.tracks[k].region.name, want[k].clip) << k;
            EXPECT_EQ(ptf.tracks[k].region.start, want[k].start) << k;
            EXPECT_EQ(ptf.tracks[k].region.file.name, want[k].file) << k;
        }
        ASSERT_EQ(ptf.miditracks.size(), 1u);
        EXPECT_EQ(ptf.miditracks[0].name, "Keys");
        EXPECT_EQ(ptf.miditracks[0].region.start, 1920);
        ASSERT_EQ(ptf.miditracks[0].region.midi.size(), 2u);
        EXPECT_EQ(ptf.miditracks[0].region.midi[1].position, 960u);
        EXPECT_EQ(ptf.miditracks[0].region.midi[1].length, 480u);
        EXPECT_EQ(ptf.miditracks[0].region.midi[1].note, 60);
        EXPECT_EQ(ptf.listed_tracks, 4u);

        zud::SessionModel model;
        if (!big) {
            ASSERT_TRUE(zud::decode_session(ptf.unxored, zud::audio_file_refs(ptf), model));
            ASSERT_EQ(model.tracks.size(), ptf.tracks.size());
            for (std::size_t k = 0; k < model.tracks.size(); ++k) {
                const zud::Track lib = zud::track_from_ptf(ptf.tracks[k]);
                EXPECT_EQ(model.tracks[k].name, lib.name) << k;
                EXPECT_EQ(model.tracks[k].index, lib.index) << k;
                EXPECT_EQ(model.tracks[k].region.index, lib.region.index) << k;
                EXPECT_EQ(model.tracks[k].region.start, lib.region.start) << k;
                EXPECT_EQ(model.tracks[k].region.file_name, lib.region.file_name) << k;
            }
        } else {
            // The decoder reads little-endian sessions only: the model comes from the lists.
            EXPECT_EQ(zud::read_session_model(ptf, model), "");
            EXPECT_EQ(model.tracks.size(), std::size(want));
            EXPECT_EQ(model.midi_tracks.size(), 1u);
        }
    }
}

// A session the decoder does not read, whose lists place no clip on its tracks, is refused:
// it would convert to an empty project.
TEST(PtFormat, TracksWithoutReadableClipsAreRefused) {
    OrderedSpec s;
    s.clips = {{"Kick 1"}};
    s.tracks = {{"Drums", {0}, {{5, 1000}}}, {"Bass", {1}, {}}};
    TempDir dir;
    PTFFormat ptf;
    ASSERT_EQ(ptf.load(dir.write("s.zud", ordered_session(s, Order{true})), 48000), LOADED);
    zud::SessionModel model;
    EXPECT_EQ(zud::read_session_model(ptf, model),
              "the session names 2 tracks, but no clip placed on them could be read");
    // Without tracks there is nothing to lose.
    s.tracks.clear();
    ASSERT_EQ(ptf.load(dir.write("t.zud", ordered_session(s, Order{true})), 48000), LOADED);
    EXPECT_EQ(zud::read_session_model(ptf, model), "");
    EXPECT_EQ(model.regions.size(), 1u);
}

// What follows the block the head names as the last is none of the session's, though it may
// read as blocks: a copy of the session's own blocks, zeros, or noise. The lists, the decoded
// model and the bytes the readers are given are those of the session alone; at another rate
// the lists are read again from the bytes held.
TEST(PtFormat, WhatFollowsTheLastBlockIsNotTheSessions) {
    const Bytes file = common::read_file(fixture("RegionTest.zud"));
    const Bytes body = ptxtree::unscramble(file);
    std::mt19937 noise(115);
    Bytes random(1 << 20, '\0');
    for (char& c : random) c = static_cast<char>(noise());
    const struct {
        const char* what;
        Bytes bytes;
    } rows[] = {
        {"a copy of its blocks", ptxtree::scramble(body + body.substr(ptxtree::HEADER_LEN + 11))},
        {"zeros", file + Bytes(1 << 20, '\0')},
        {"noise", file + random},
    };
    TempDir dir;
    PTFFormat alone;
    ASSERT_EQ(alone.load(fixture("RegionTest.zud"), 48000), LOADED);
    zud::SessionModel model;
    ASSERT_EQ(zud::read_session_model(alone, model), "");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        PTFFormat ptf;
        ASSERT_EQ(ptf.load(dir.write("s.zud", row.bytes), 44100), LOADED);
        ASSERT_EQ(ptf.read_again(48000), LOADED);
        EXPECT_EQ(ptf.length(), row.bytes.size());
        EXPECT_EQ(ptf.blocks(), BytesView(body));
        EXPECT_EQ(ptf.audiofiles.size(), alone.audiofiles.size());
        EXPECT_EQ(ptf.audiofiles[0].length, alone.audiofiles[0].length);
        EXPECT_EQ(ptf.regions.size(), alone.regions.size());
        EXPECT_EQ(ptf.tracks.size(), alone.tracks.size());
        zud::SessionModel padded;
        ASSERT_EQ(zud::read_session_model(ptf, padded), "");
        EXPECT_EQ(padded.tracks.size(), model.tracks.size());
        EXPECT_EQ(padded.regions.size(), model.regions.size());
    }
}
