/*
 * Checks the decoding of REAPER sources from bytes the tests make themselves: tones encoded
 * through libsndfile, MP3 frames assembled by hand, small movies built box by box and a scripted
 * movie decoder. Expected counts are worked out in frames, so a changed lead, trim or gap rule
 * shows as a changed number. Movie records go from call to call through a MovieRecords map owned
 * by each test, and in the last test a decode, a copy and a failed copy must run in that order.
 * Files live in a TempDir, and one test needs the lame program and skips itself without it.
 */
#include "sorvant/files/decode.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "common/files.hpp"
#include "sorvant/testing/movie_testing.hpp"
#include "sorvant/testing/decoder_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"

namespace {

using decoder_testing::sentence;
using common::Bytes;
using sorvant_testing::TempDir;

// A file of a tone written by libsndfile in the given format.
void write_sndfile(const std::string& path, int format, int channels, int rate, int frames) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // A failed ASSERT returns from this helper alone; the calling test runs on and fails again at
    // its own checks.
    ASSERT_TRUE(f) << sf_strerror(nullptr);
    std::vector<float> buf(static_cast<std::size_t>(channels * frames));
    // k counts interleaved values, not frames, so in stereo the right channel is 0.05 radians
    // ahead of the left. The peak of 0.25 stays well clear of clipping.
    for (std::size_t k = 0; k < buf.size(); ++k) buf[k] = 0.25f * std::sin(static_cast<float>(k) * 0.05f);
    sf_writef_float(f, buf.data(), frames);
    sf_close(f);
}

TEST(Decode, KindsAndAvailability) {
    decode::MovieRecords movies;
    mfdecode::Decoder dec;
    EXPECT_TRUE(decode::available(dec));
    // Any kind but VIDEO is answered for the audio decoder as a whole, so a kind that in_kinds
    // refuses still gets the same answer as MP3.
    EXPECT_EQ(decode::available(dec, "WAVE"), decode::available(dec, "MP3"));
    EXPECT_TRUE(decode::in_kinds("OPUS"));
    EXPECT_FALSE(decode::in_kinds("WAVE"));
    EXPECT_EQ(sentence([&] { decode::decode(dec, "x.wav", "WAVE", movies); }), "a source of kind 'WAVE' is not decoded");
    // A Decoder built from nullopt stands for a computer without a movie decoder. No m.mp4 exists
    // either, so the sentences below also hold that the absent decoder is reported before the file
    // is looked at.
    mfdecode::Decoder no_movies{std::nullopt};
    EXPECT_FALSE(decode::available(no_movies, "VIDEO"));
    const std::string none = "this computer has no decoder quorvel uses for a video's audio (Windows Media Foundation)";
    EXPECT_EQ(sentence([&] { decode::decode(no_movies, "m.mp4", "VIDEO", movies); }), none);
    EXPECT_EQ(sentence([&] { decode::info(no_movies, "m.mp4", "VIDEO"); }), none);
    EXPECT_EQ(sentence([&] { decode::movie_wav(no_movies, "m.mp4", "out.wav", movies); }), none);
}

TEST(Decode, LibsndfileSources) {
    mfdecode::Decoder dec;
    decode::MovieRecords movies;
    TempDir dir;
    struct {
        const char* name;
        const char* kind;
        int format, channels, rate;
    } cases[] = {
        {"mono.flac", "FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100},
        {"st.ogg", "VORBIS", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100},
        {"st.opus", "OPUS", SF_FORMAT_OGG | SF_FORMAT_OPUS, 2, 48000},
    };
    for (const auto& c : cases) {
        const std::string p = dir / c.name;
        write_sndfile(p, c.format, c.channels, c.rate, 4800);
        auto d = decode::decode(dec, p, c.kind, movies);
        EXPECT_EQ(d.samples.channels, c.channels) << c.name;
        EXPECT_EQ(d.rate, c.rate) << c.name;
        EXPECT_EQ(d.lead, 0) << c.name;
        auto i = decode::info(dec, p, c.kind);
        EXPECT_EQ(i.channels, c.channels);
        EXPECT_EQ(i.rate, c.rate);
        EXPECT_EQ(i.lead, 0);
        // The two counts are held against each other and not against the 4800 frames written, so
        // the test does not depend on how a lossy codec pads or cuts the end.
        EXPECT_EQ(static_cast<std::size_t>(i.frames), d.samples.frames()) << c.name;
    }
    const std::string bad = dir / "bad.flac";
    sorvant_testing::put(bad, "not a flac");
    // Only the start of the sentence is compared, as what follows the parenthesis is the reason
    // given for the failure. A file that cannot be opened is a system_error instead, below.
    EXPECT_EQ(sentence([&] { decode::decode(dec, bad, "FLAC", movies); }).rfind("libsndfile does not read it (", 0), 0u);
    EXPECT_THROW(decode::decode(dec, dir / "missing.mp3", "MP3", movies), std::system_error);
}

TEST(Decode, WrittenCopiesCarryTheLeadAndNoOtherChunk) {
    TempDir dir;
    srconv::Samples y;
    y.channels = 2;
    y.data = {0.5, -0.5, 0.25, -0.25};
    // Four values in two channels are 2 frames of 8 bytes, hence the 16 data bytes below. With a
    // lead of 1152 the count is 1154 frames: 9216 zero bytes behind the 44-byte header, then the
    // same samples as in a.wav.
    EXPECT_EQ(decode::write_wav(dir / "a.wav", y, 48000, 0), 2);
    EXPECT_EQ(decode::write_wav(dir / "b.wav", y, 48000, 1152), 1154);
    const Bytes a = common::read_file(dir / "a.wav"), b = common::read_file(dir / "b.wav");
    EXPECT_EQ(a.substr(0, 44), mfdecode::wav_head(2, 48000, 16));
    EXPECT_EQ(b.substr(0, 44), mfdecode::wav_head(2, 48000, 1154 * 8));
    EXPECT_EQ(b.substr(44, 1152 * 8), Bytes(1152 * 8, '\0'));
    EXPECT_EQ(b.substr(44 + 1152 * 8), a.substr(44));
}

// An MP3 frame: its four header bytes, side information, and a tag when one is given.
Bytes frame(Bytes head, std::size_t side, const Bytes& tag = "", const Bytes& encoder = "", int delay = 0) {
    Bytes f = std::move(head) + Bytes(side, '\0') + tag;
    if (!tag.empty()) {
        // Counted from the tag's first byte, the encoder's name lies at 4 + 116 = 120 and the
        // delay at 120 + 4 + 17 = 141, which holds only for a name of four bytes.
        f += Bytes(116, '\0') + encoder + Bytes(17, '\0');
        // The delay is 12 bits: its upper eight fill one byte, its lower four the high half of the
        // next. 576 is 0x240, written as 0x24 0x00.
        f += static_cast<char>(delay >> 4);
        f += static_cast<char>((delay & 15) << 4);
        f += Bytes(40, '\0');
    }
    return f + Bytes(200, '\0');
}

TEST(Decode, Mp3Lead) {
    mfdecode::Decoder dec;
    decode::MovieRecords movies;
    TempDir dir;
    const Bytes mpeg1("\xff\xfb\x90\x00", 4), mono1("\xff\xfb\x90\xc0", 4), mpeg2("\xff\xf3\x84\x00", 4),
        mpeg25("\xff\xe3\x84\x00", 4);
    // An ID3v2 size has seven bits to a byte, so 01 00 is 128 and the tag ends at byte 138. Its
    // body is all 0xff, which a search for a frame's sync would trip over if the tag were not
    // skipped. The second tag's size of 5 leaves out the 10-byte footer its flag announces, hence
    // 15 bytes behind the header.
    const Bytes id3 = Bytes("ID3\x04\x00\x00\x00\x00\x01\x00", 10) + Bytes(128, '\xff');
    const Bytes id3_footer = Bytes("ID3\x04\x00\x10\x00\x00\x00\x05", 10) + Bytes(15, '\x00');
    // Without a usable tag the lead is one frame's length, 1152 or 576. With one it comes to two
    // frame lengths + 529 + the delay: 2304 + 529 + 576 = 3409 for MPEG-1, 1152 + 529 + 576 = 2257
    // for MPEG-2. An unknown encoder's delay counts as 0, giving 2833. The first frame found
    // decides: a reserved version gives none even with a good frame behind it.
    struct Case {
        const char* name;
        Bytes file;
        std::optional<std::int64_t> lead;
    } cases[] = {
        {"MPEG-1 audio frame", frame(mpeg1, 32), 1152},
        {"MPEG-2 audio frame", frame(mpeg2, 17), 576},
        {"MPEG-2.5 audio frame", frame(mpeg25, 17), 576},
        {"Info with LAME delay 576", frame(mpeg1, 32, "Info", "LAME", 576), 3409},
        {"Xing with LAME delay 0", frame(mpeg1, 32, "Xing", "LAME", 0), 2833},
        {"MPEG-2 tag, delay 576", frame(mpeg2, 17, "Info", "Lavc", 576), 2257},
        {"mono MPEG-1 tag at byte 21", frame(mono1, 17, "Xing", "L3.9", 576), 3409},
        {"a tag of another encoder", frame(mpeg1, 32, "Info", "ABCD", 576), 2833},
        {"a tag in the wrong place", frame(mono1, 32, "Info", "LAME", 576), 1152},
        {"behind an ID3v2 tag", id3 + frame(mpeg1, 32, "Info", "LAME", 576), 3409},
        {"behind an ID3v2 tag with a footer", id3_footer + frame(mpeg2, 17), 576},
        {"zero fill ahead", Bytes(7, '\0') + frame(mpeg1, 32), 1152},
        {"a reserved version", frame(Bytes("\xff\xeb\x90\x00", 4), 32) + frame(mpeg1, 32), std::nullopt},
        {"layer II", frame(Bytes("\xff\xfd\x90\x00", 4), 32), std::nullopt},
        {"a reserved rate", frame(Bytes("\xff\xfb\x9c\x00", 4), 32), std::nullopt},
        {"no sync", Bytes(300, '\x12'), std::nullopt},
        {"short", "ab", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string p = dir / "x.mp3";
        common::write_file(p, c.file);
        EXPECT_EQ(decode::mp3_lead(p), c.lead) << c.name;
    }
    // Where mp3_lead has no answer, decode refuses the file rather than playing it with a lead of
    // 0.
    common::write_file(dir / "x.mp3", frame(Bytes("\xff\xfd\x90\x00", 4), 32));
    EXPECT_EQ(sentence([&] { decode::decode(dec, dir / "x.mp3", "MP3", movies); }),
              "an MP3 that is not layer III (REAPER's start of it was not measured)");
    // Three bytes are too short for a tag's 10-byte header, so nothing is skipped.
    EXPECT_EQ(decode::id3_end("ID3"), 0u);
}

// An MP3 made by Debian's lame: libsndfile decodes it gaplessly to the frames encoded, and
// the copy starts where REAPER starts it, 3409 frames later.
TEST(Decode, LameMp3IsGaplessAndLeadsBy3409) {
    mfdecode::Decoder dec;
    decode::MovieRecords movies;
    if (std::system("command -v lame >/dev/null 2>&1") != 0) GTEST_SKIP() << "lame is not installed";
    TempDir dir;
    srconv::Samples tone;
    const int n = 44100;
    for (int k = 0; k < n; ++k) tone.data.push_back(0.5 * std::sin(k * 0.03));
    srconv::write(dir / "tone.wav", tone, 44100, srconv::Kind{true, 1, 16});
    const std::string cmd = "lame --quiet -b 128 '" + (dir / "tone.wav") + "' '" + (dir / "tone.mp3") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(decode::mp3_lead(dir / "tone.mp3"), 3409);
    auto i = decode::info(dec, dir / "tone.mp3", "MP3");
    // info counts the lead in its frames, while decode keeps it apart from the samples, so it is
    // taken off here before comparing with the frames encoded.
    EXPECT_EQ(i.frames - i.lead, n);
    auto d = decode::decode(dec, dir / "tone.mp3", "MP3", movies);
    EXPECT_EQ(d.samples.frames(), static_cast<std::size_t>(n));
    EXPECT_EQ(d.lead, 3409);
    EXPECT_EQ(decode::write_wav(dir / "a.wav", d.samples, d.rate, d.lead), n + 3409);
    // The second copy comes from a fresh decode, so equal bytes show that decoding as well as
    // writing repeats exactly.
    decode::write_wav(dir / "b.wav", decode::decode(dec, dir / "tone.mp3", "MP3", movies).samples, d.rate, d.lead);
    EXPECT_EQ(common::read_file(dir / "a.wav"), common::read_file(dir / "b.wav"));
}

TEST(Decode, GapCounts) {
    using C = std::vector<std::pair<std::int64_t, std::int64_t>>;
    // A piece ending at 1024 may be followed at 1025 without a gap, but not at 1026. Overlaps
    // count as none, and negative stamps follow the same rule: -300 + 724 ends at 424, so 724 is a
    // gap.
    struct {
        C chunks;
        std::int64_t gaps;
    } cases[] = {
        {{{0, 1024}, {1024, 1024}, {2048, 512}}, 0}, {{{0, 1024}, {1025, 1024}}, 0}, {{{0, 1024}, {1026, 1024}}, 1},
        {{{0, 1024}, {900, 1024}}, 0},               {{{0, 1024}, {3000, 10}, {3010, 10}}, 1},
        {{{5, 5}}, 0},                               {{{-300, 724}, {724, 1024}}, 1},
        {{{-1, 1024}, {1023, 1024}}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(decode::gap_count(c.chunks), c.gaps);
}

TEST(Decode, MovieTrims) {
    mfdecode::Decoder dec;
    using namespace movie_testing;
    TempDir dir;
    // The movie is written before movie_trim is called, since the edit list is read then and not
    // when the returned function is given the codec and rate.
    auto trim = [&](const std::optional<std::vector<std::int64_t>>& edits, std::uint32_t scale, const std::string& codec,
                    std::int64_t rate) {
        common::write_file(dir / "m.mp4", mp4(1000, 1000, video_trak(25, 1, 25) + sound_trak(scale, edits)));
        return decode::movie_trim(dir / "m.mp4")(codec, rate);
    };
    using E = std::vector<std::int64_t>;
    EXPECT_EQ(trim(E{2112}, 44100, "AAC", 44100), 2112);
    // Media time is converted from the track's scale to the sound's rate: 2112 * 44100 / 48000 =
    // 1940.4, so 1940. Halves go to the even number, which the next two lines pin down: 2.5 and
    // 1.5 both give 2.
    EXPECT_EQ(trim(E{2112}, 48000, "AAC", 44100), 1940);
    EXPECT_EQ(trim(E{5}, 96000, "AAC", 48000), 2);
    EXPECT_EQ(trim(E{3}, 88200, "AAC", 44100), 2);
    EXPECT_EQ(trim(E{0}, 48000, "AAC", 48000), decode::AAC_PRIMING);
    // Negative media times are passed over, which leaves the same AAC priming as a start at 0.
    // Another codec, or a movie without an edit list, has nothing left out.
    EXPECT_EQ(trim(E{-1, -2}, 48000, "AAC", 48000), decode::AAC_PRIMING);
    EXPECT_EQ(trim(E{2112}, 44100, "PCM", 44100), 0);
    EXPECT_EQ(trim(std::nullopt, 44100, "AAC", 44100), 0);
    common::write_file(dir / "m.mp4", "not boxes");
    EXPECT_EQ(decode::movie_trim(dir / "m.mp4")("AAC", 48000), 0);
}

TEST(Decode, MovieCopiesAndTheirRecords) {
    decode::MovieRecords movies;
    using namespace decoder_testing;
    using namespace movie_testing;
    FakeDecoder fake;
    mfdecode::Decoder dec = fake.decoder();
    TempDir dir;
    const std::string movie = dir / "scene.mp4";
    common::write_file(movie, mp4(1000, 1000, video_trak(25, 1, 25) + sound_trak(8000, std::vector<std::int64_t>{0})));
    // The first piece starts at 3000 and ends at 6000, the second starts at 9000, which makes one
    // gap. The length is in units of 100 ns: 80000000 is 8 seconds, or 64000 frames at 8000 Hz,
    // the number info gives below without counting the pieces.
    fake.scripts["scene.mp4"] = Script{{1, 8000, "AAC"}, std::nullopt, 80000000, {at(3000, frames(3000)), at(9000, frames(10))}};
    EXPECT_FALSE(decode::movie_details(movies, movie));
    auto d = decode::decode(dec, movie, "VIDEO", movies);
    EXPECT_EQ(d.lead, 0);
    // The silence before the first piece and in the gap is part of the samples: 3000 + 3000 + 3000
    // + 10 = 9010, so the lead stays 0.
    EXPECT_EQ(d.samples.frames(), 9010u);
    const auto* rec = decode::movie_details(movies, movie);
    ASSERT_TRUE(rec);
    EXPECT_EQ(std::make_tuple(rec->codec, rec->first, rec->gaps, rec->trim),
              std::make_tuple(std::string("AAC"), std::int64_t{3000}, std::int64_t{1}, std::optional<std::int64_t>{}));
    auto c = decode::movie_wav(dec, movie, dir / "scene.1.wav", movies);
    // The priming is taken from the silence ahead of the first piece: 3000 - 2112 = 888 frames of
    // it remain.
    EXPECT_EQ(c.lead, 888);
    EXPECT_EQ(c.frames, 9010 - 2112);
    EXPECT_EQ(decode::info(dec, movie, "VIDEO").frames, 64000);
    // The copy records its trim under the same path, where the decode before it had left none.
    rec = decode::movie_details(movies, movie);
    EXPECT_EQ(rec->trim, 2112);
    // A failed copy stores nothing and leaves nothing.
    fake.scripts["scene.mp4"].reads.push_back(at(9010, frames(1), mfdecode::ERROR));
    EXPECT_THROW(decode::movie_wav(dec, movie, dir / "again.wav", movies), decode::ValueError);
    EXPECT_FALSE(std::filesystem::exists(dir / "again.wav"));
    // The record is still that of the copy that succeeded.
    EXPECT_EQ(decode::movie_details(movies, movie)->trim, 2112);
}

}  // namespace
