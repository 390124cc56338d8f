/*
 * Checks the box reader against small movies assembled in memory from the movie_testing helpers.
 * The fixture writes each byte string to a temporary file and runs the reader on it, so opening
 * and reading are tested along with the parsing. Successful reads are compared field by field,
 * refusals by their whole sentence, so rewording a message in the reader means changing it here
 * too. The edit list tests use the same fixture but call audio_edit() on the file.
 */
#include "sorvant/files/mp4info.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "common/files.hpp"
#include "sorvant/testing/movie_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"

namespace {

using namespace movie_testing;
using sorvant_testing::TempDir;

class Mp4 : public ::testing::Test {
protected:
    TempDir dir;
    // Every call overwrites the same file, so a path returned earlier shows the latest bytes.
    std::string put(const Bytes& b) {
        const std::string p = dir / "movie.mp4";
        common::write_file(p, b);
        return p;
    }
    mp4info::Movie read(const Bytes& b) { return mp4info::read(put(b)); }
    // Gives back the sentence of a Refuse. Any other exception, a Fault for instance, passes
    // through and fails the test; a movie that reads well gives "no refusal", which matches none
    // of the expected sentences.
    std::string refusal(const Bytes& b) {
        try {
            read(b);
        } catch (const mp4info::Refuse& e) {
            return e.what();
        }
        return "no refusal";
    }
};

// The figures depend on one another: 12800 ticks a second over 512 ticks a frame is 25 fps, 128000
// ticks are 10 s, and 10 s at 25 fps are 250 frames.
TEST_F(Mp4, ReadsTheMovieFacts) {
    auto m = read(clip_mp4());
    EXPECT_EQ(m.codec, "avc1");
    EXPECT_EQ(m.width, 1280);
    EXPECT_EQ(m.height, 720);
    EXPECT_EQ(m.timescale, 12800u);
    EXPECT_EQ(m.duration, 128000u);
    EXPECT_EQ(m.frame_ticks, 512u);
    EXPECT_EQ(m.fps, 25.0);
    EXPECT_EQ(m.frames, 250);
    EXPECT_EQ(m.seconds, 10.0);
    EXPECT_EQ(m.movie_seconds, 10.0);
    EXPECT_TRUE(m.audio);
    // The five trailing bytes are too few for a box header and must not disturb the reading. The
    // file has a video track alone, so audio stays false.
    EXPECT_FALSE(read(mp4(1000, 10000, video_trak(25, 1, 250)) + "trail").audio);
}

// The movie header's length and the track's own length are given apart, to show which one the
// count follows and how it is rounded.
TEST_F(Mp4, FrameCountsRoundUpFromTheMovieHeader) {
    // 770.6027 s at 24000/1001 is 18475.99 frames, whatever the video track holds.
    EXPECT_EQ(read(mp4(10000, 7706027, video_trak(24000, 1001, 18475ull * 1001))).frames, 18476);
    // 0.28 s at 25 frames a second is a hair above 7 in doubles.
    EXPECT_EQ(read(mp4(1000, 280, video_trak(25, 1, 7))).frames, 7);
    // With a length of 0 the small allowance taken off before rounding up must still give 0
    // frames, not a negative count.
    auto empty = read(mp4(1000, 0, video_trak(25, 1, 7)));
    EXPECT_EQ(empty.frames, 0);
    EXPECT_EQ(empty.movie_seconds, 0.0);
    // Version 1 headers carry 64-bit times.
    Bytes v1 = box("moov", header("mvhd", 1000, 10000, 1) +
                               box("trak", box("mdia", header("mdhd", 25, 250, 1) + hdlr("vide") +
                                                           box("minf", box("stbl", stsd("hvc1", 640, 360) +
                                                                                       stts({{100, 1}, {1, 1}}))))));
    // The stts table has two entries with the same delta of 1, so this also shows that several
    // entries are accepted as long as their deltas agree.
    auto m = read(v1);
    EXPECT_EQ(m.frames, 250);
    EXPECT_EQ(m.codec, "hvc1");
    EXPECT_EQ(m.seconds, 10.0);
    // A byte above 0x7f in the sample entry type is its Latin-1 character.
    EXPECT_EQ(read(mp4(1000, 1000, video_trak(25, 1, 25, 8, 8, "ap4\xe9"))).codec, "ap4\xc3\xa9");
}

TEST_F(Mp4, Refusals) {
    // In its case a complete video track follows this one. The refusal shows that the first video
    // track decides and the reader does not move on to a better one.
    const Bytes stbl_no_stts = box("trak", box("mdia", header("mdhd", 25, 250) + hdlr("vide") +
                                                           box("minf", box("stbl", stsd("avc1", 8, 8)))));
    // Wraps a given stts box in an otherwise complete video track, so that only the time table can
    // cause the refusal.
    auto with_stts = [](const Bytes& s) {
        return box("trak", box("mdia", header("mdhd", 25, 250) + hdlr("vide") +
                                           box("minf", box("stbl", stsd("avc1", 8, 8) + s))));
    };
    // Each file is built so that the fault in its name is the first one the reader meets. In the
    // first case, an mdat of size 0 reaches to the end of the file and swallows the moov behind
    // it, so no moov is found.
    struct Case {
        const char* name;
        Bytes file;
        std::string sentence;
    } cases[] = {
        {"size-0 mdat hides moov", be(0, 4) + "mdat" + Bytes(16, 'x') + box("moov", header("mvhd", 1, 1)),
         "no moov box (not an MP4 or QuickTime video file)"},
        {"no mvhd", box("moov", video_trak(25, 1, 25)), "no mvhd box"},
        {"first video track lacks stts", mp4(1000, 1000, stbl_no_stts + video_trak(25, 1, 25)),
         "its video track lacks a box it needs (mdhd, minf, stbl, stsd or stts)"},
        {"no stts entries", mp4(1000, 1000, with_stts(stts({}))), "its frame rate is not constant (0 stts entries)"},
        {"two deltas", mp4(1000, 1000, with_stts(stts({{1, 1}, {1, 1}, {1, 2}}))),
         "its frame rate is not constant (3 stts entries)"},
        {"a zero frame length", mp4(1000, 1000, with_stts(stts({{1, 0}}))), "its frame length or a time scale is 0"},
        {"a zero movie time scale", mp4(0, 1000, video_trak(25, 1, 25)), "its frame length or a time scale is 0"},
        {"sound only", mp4(1000, 1000, sound_trak(48000, std::nullopt)), "no video track"},
        {"a free box of 4 bytes", be(4, 4) + "free" + Bytes(8, '\0'), "a box b'free' of size 4 does not fit"},
        {"a 64-bit size below 16", be(1, 4) + "wide" + be(8, 8), "a box b'wide' of size 8 does not fit"},
        {"a trak child past the trak", box("moov", header("mvhd", 1, 1) + box("trak", be(64, 4) + "mdia")) + Bytes(64, 0),
         "a box b'mdia' of size 64 does not fit"},
        // Fields are read inside their own box, never from the box behind it.
        {"a short movie header", box("moov", box("mvhd", Bytes(12, '\0')) + video_trak(25, 1, 25)),
         "a box b'mvhd' of 12 bytes is too short for its time scale and duration"},
        {"stts entries past the box", mp4(1000, 1000, with_stts(box("stts", be(0, 4) + be(2, 4) + be(1, 4) + be(1, 4)))),
         "a box b'stts' of 16 bytes is too short for its time-to-sample entries"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.file), c.sentence) << c.name;
    // Behind what a walk looks for, a malformed box is never seen; a short tail is ignored.
    Bytes tail = box("trak", box("mdia", header("mdhd", 25, 250) + hdlr("vide") +
                                             box("minf", box("stbl", stsd("avc1", 8, 8) + stts({{1, 1}}))) +
                                             be(99, 4) + "junk"));
    // The junk box claims 99 bytes and would be refused if a walk reached it. It stands last in
    // mdia, behind mdhd, hdlr and minf, and each search stops at its match before getting there.
    EXPECT_EQ(read(mp4(1000, 1000, tail) + "abc").frames, 25);
    // A file ending inside a header is a fault, not a refusal.
    EXPECT_THROW(read(be(1, 4) + "wide" + "abc"), common::Fault);
}

TEST_F(Mp4, AudioEditLists) {
    // Puts the tracks into a movie with a 1000-a-second movie scale, which differs from the
    // tracks' scales, so dividing by the wrong one would show.
    auto edit = [&](const Bytes& traks) { return mp4info::audio_edit(put(mp4(1000, 1000, traks))); };
    const Bytes video = video_trak(25, 1, 25);
    EXPECT_DOUBLE_EQ(*edit(video + sound_trak(44100, std::vector<std::int64_t>{2112})), 2112.0 / 44100.0);
    // The -1 entry is an empty edit and is skipped; the second entry gives the start.
    EXPECT_EQ(*edit(sound_trak(44100, std::vector<std::int64_t>{-1, 1024})), 1024.0 / 44100.0);
    EXPECT_EQ(*edit(sound_trak(44100, std::vector<std::int64_t>{0})), 0.0);
    // Only -1 means empty, so -2 comes back as a negative start.
    EXPECT_LT(*edit(sound_trak(44100, std::vector<std::int64_t>{-2})), 0.0);
    // The first sound track has no edit list, and that settles it: the 5 in the second track must
    // not be found.
    EXPECT_FALSE(edit(sound_trak(44100, std::nullopt) + sound_trak(44100, std::vector<std::int64_t>{5})));
    EXPECT_FALSE(edit(video));
    // A media time scale of 0 gives no value instead of a division by zero.
    EXPECT_FALSE(edit(sound_trak(0, std::vector<std::int64_t>{5})));
    EXPECT_FALSE(edit(sound_trak(44100, std::vector<std::int64_t>{-1})));
    Bytes v1 = box("trak", box("edts", elst({-1, 3000}, 1)) + box("mdia", header("mdhd", 48000, 1, 1) + hdlr("soun")));
    EXPECT_EQ(*edit(v1), 3000.0 / 48000.0);
    // An entry count beyond the box is refused, not read from the bytes behind it.
    Bytes over = box("trak", box("edts", box("elst", be(0, 4) + be(3, 4) + be(1, 4) + be(static_cast<std::uint32_t>(-1), 4) +
                                                         be(0, 4))) +
                                 box("mdia", header("mdhd", 48000, 1) + hdlr("soun")));
    // The list claims three entries but holds one, an empty edit, so the search goes on to a
    // second entry that would lie in the following boxes. An early return on the first entry would
    // not reach the check.
    EXPECT_THROW(edit(over + video), mp4info::Refuse);
    EXPECT_FALSE(mp4info::audio_edit(put(movie_testing::box("ftyp", "isom"))));
    // The first four letters read as a box size far larger than the file, so this is refused,
    // whereas the well-formed file without moov above merely gives none.
    EXPECT_THROW(mp4info::audio_edit(put("not a movie at all")), mp4info::Refuse);
}

}  // namespace
