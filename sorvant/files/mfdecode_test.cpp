/*
 * Drives the decoding layers with a scripted decoder, so that stamps, flags and failures come in a
 * chosen order without a real movie. A script gives the setup, an optional setup failure, the
 * duration and the reads, and is stored under the movie's name. The tests climb from the
 * conversion of stamps through placing to the two consumers, in memory and on disk. The count of
 * open sources is checked along the way, to show that ends and failures release the decoder.
 */
#include "sorvant/files/mfdecode.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/files.hpp"
#include "sorvant/testing/decoder_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"

namespace {

using decoder_testing::sentence;
using namespace decoder_testing;
using mfdecode::Read;
using sorvant_testing::TempDir;

TEST(MovieTimes, StampsBecomeFramesHalfToEven) {
    // These come to 2.5, 3.5 and -2.5 frames, exact halves that go to the even neighbour. The
    // fourth is 3.99987, which truncation would turn into 3.
    EXPECT_EQ(mfdecode::to_frames(3125, 8000), 2);
    EXPECT_EQ(mfdecode::to_frames(4375, 8000), 4);
    EXPECT_EQ(mfdecode::to_frames(-3125, 8000), -2);
    EXPECT_EQ(mfdecode::to_frames(907, 44100), 4);
    FakeDecoder fake;
    mfdecode::Decoder dec = fake.decoder();
    // 50000 units at 44100 Hz are 220.5 frames and 150000 are 661.5, so the halves are rounded in
    // durations as well. An absent and a zero duration both give 0.
    struct {
        std::optional<std::int64_t> duration;
        std::uint32_t rate;
        std::int64_t frames;
    } cases[] = {{100000000, 48000, 480000}, {50000, 44100, 220}, {150000, 44100, 662}, {std::nullopt, 48000, 0}, {0, 48000, 0}};
    for (const auto& c : cases) {
        fake.scripts["m.mp4"] = Script{{2, c.rate, "AAC"}, std::nullopt, c.duration, {}};
        auto i = mfdecode::info(dec, "m.mp4");
        EXPECT_EQ(i.frames, c.frames);
        EXPECT_EQ(i.channels, 2u);
        EXPECT_EQ(i.codec, "AAC");
    }
    EXPECT_EQ(fake.open_sources, 0);
}

TEST(MoviePieces, PlacedOnTheTimeline) {
    FakeDecoder fake;
    mfdecode::Decoder dec = fake.decoder();
    // In the overlap case two pieces of 10 bring the timeline to 20 although the second is stamped
    // 5, so the piece at 20 follows without a gap. In the case wholly before time 0 the first
    // piece is left empty and the timeline stands at 0, which makes the start at 5 a gap. In the
    // last case the read after ENDOFSTREAM must not show up.
    struct Case {
        const char* name;
        std::vector<Read> reads;
        // (silence, frames, stamp, gap) of each placed item
        std::vector<std::tuple<std::int64_t, std::size_t, std::int64_t, bool>> placed;
    } cases[] = {
        {"late start, then back to back", {at(100, frames(10)), at(110, frames(10))}, {{100, 10, 100, false}, {0, 10, 110, false}}},
        {"one frame past the end is no gap", {at(0, frames(10)), at(11, frames(10))}, {{0, 10, 0, false}, {0, 10, 11, false}}},
        {"two frames past the end are", {at(0, frames(10)), at(12, frames(10))}, {{0, 10, 0, false}, {2, 10, 12, true}}},
        {"an overlap is not cut", {at(0, frames(10)), at(5, frames(10)), at(20, frames(1))},
         {{0, 10, 0, false}, {0, 10, 5, false}, {0, 1, 20, false}}},
        {"a first piece before time 0 is cut", {at(-3, frames(10)), at(7, frames(4))}, {{0, 7, -3, false}, {0, 4, 7, false}}},
        {"a first piece wholly before time 0", {at(-30, frames(10)), at(5, frames(4))}, {{0, 0, -30, false}, {5, 4, 5, true}}},
        {"a read without a sample makes nothing", {Read{mfdecode::STREAMTICK, 0, std::nullopt}, at(0, frames(3), mfdecode::ENDOFSTREAM), at(9, frames(3))},
         {{0, 3, 0, false}}},
    };
    for (const auto& c : cases) {
        // At 8000 Hz a frame is exactly 1250 units of 100 ns, so rounding does not blur the
        // expected frames.
        fake.scripts["m.mp4"] = Script{{1, 8000, "AAC"}, std::nullopt, std::nullopt, c.reads};
        int heads = 0;
        mfdecode::Placing p(dec, "m.mp4", [&](std::uint32_t ch, std::uint32_t rate, const std::string& codec) {
            ++heads;
            EXPECT_EQ(std::make_tuple(ch, rate, codec), std::make_tuple(1u, 8000u, std::string("AAC")));
        });
        std::vector<std::tuple<std::int64_t, std::size_t, std::int64_t, bool>> got;
        while (auto i = p.next()) got.emplace_back(i->silence, i->bytes.size() / 4, i->stamp, i->gap);
        EXPECT_EQ(got, c.placed) << c.name;
        // One call for the whole sequence, however many pieces were asked for.
        EXPECT_EQ(heads, 1) << c.name;
        // p is still alive here, so it is the end of the stream that released the source, not the
        // destructor.
        EXPECT_EQ(fake.open_sources, 0) << c.name;
    }
}

TEST(MoviePieces, FailuresReleaseTheSource) {
    FakeDecoder fake;
    mfdecode::Decoder dec = fake.decoder();
    // The first script sets both flags and expects the sentence for ERROR. The third fails in
    // setup, before the head callback, hence its count of 0.
    struct Case {
        Script script;
        std::string sentence;
        int heads;
    } cases[] = {
        {{{1, 8000, "AAC"}, std::nullopt, std::nullopt, {at(0, frames(2), mfdecode::ERROR | mfdecode::TYPECHANGED)}},
         "Fake stopped with an error while decoding the video's audio", 1},
        {{{1, 8000, "AAC"}, std::nullopt, std::nullopt, {at(0, frames(2), mfdecode::TYPECHANGED)}},
         "the video's audio changes its format part way (not decoded)", 1},
        {{{1, 8000, "AAC"}, std::string("no audio here"), std::nullopt, {}}, "no audio here", 0},
    };
    for (const auto& c : cases) {
        fake.scripts["m.mp4"] = c.script;
        int heads = 0;
        mfdecode::Placing p(dec, "m.mp4", [&](std::uint32_t, std::uint32_t, const std::string&) { ++heads; });
        EXPECT_EQ(sentence([&] { p.next(); }), c.sentence);
        EXPECT_EQ(heads, c.heads);
        EXPECT_EQ(fake.open_sources, 0);
        // A failed sequence stays ended: asking again neither throws a second time nor starts the
        // movie over.
        EXPECT_FALSE(p.next());
    }
    // A consumer that stops early leaves nothing open.
    fake.scripts["m.mp4"] = Script{{1, 8000, "AAC"}, std::nullopt, std::nullopt, {at(0, frames(2)), at(2, frames(2))}};
    {
        // An empty head is allowed. Building the Placing opens nothing; the first next() does, and
        // the source then stays open between pieces until the scope drops it.
        mfdecode::Placing p(dec, "m.mp4", nullptr);
        EXPECT_EQ(fake.open_sources, 0);
        ASSERT_TRUE(p.next());
        EXPECT_EQ(fake.open_sources, 1);
    }
    EXPECT_EQ(fake.open_sources, 0);
    // The opener's own failure comes through decode with its sentence unchanged.
    EXPECT_EQ(sentence([&] { mfdecode::decode(dec, "unknown.mp4"); }), "Fake does not open it");
    // A Decoder given no binding counts as already looked up, so it does not fall back to the
    // system's.
    mfdecode::Decoder none{std::nullopt};
    EXPECT_FALSE(none.available());
    EXPECT_EQ(sentence([&] { mfdecode::info(none, "m.mp4"); }), "this computer has no Windows Media Foundation");
}

TEST(MovieDecode, InMemoryAndStreamed) {
    FakeDecoder fake;
    mfdecode::Decoder dec = fake.decoder();
    TempDir dir;
    const std::string out = dir / "sound.wav";
    // The first two pieces end at frame 1006, so the third leaves a gap of 149004 frames, long
    // enough to need three blocks of silence.
    fake.scripts["m.mp4"] = Script{{1, 8000, "AAC"}, std::nullopt, std::nullopt,
                                {at(1000, floats({1, 2, 3, 4})), at(1004, floats({5, 6})), at(150010, floats({7}))}};
    auto d = mfdecode::decode(dec, "m.mp4");
    EXPECT_EQ(d.rate, 8000);
    EXPECT_EQ(d.first, 1000);
    EXPECT_EQ(d.chunks, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1000, 4}, {1004, 2}, {150010, 1}}));
    // Row 0 is the movie's time 0, so the length is the last stamp plus its one frame: 150010 + 1.
    ASSERT_EQ(d.samples.frames(), 150011u);
    EXPECT_EQ(d.samples.data[999], 0.0);
    EXPECT_EQ(d.samples.data[1000], 1.0);
    EXPECT_EQ(d.samples.data[150010], 7.0);
    // Without a trim the stream holds exactly the frames in memory.
    auto w = mfdecode::decode_to(dec, "m.mp4", out);
    EXPECT_EQ(w.frames, 150011);
    // The 1000 frames of silence before the first piece are a late start and are not counted as a
    // gap.
    EXPECT_EQ(w.gaps, 1);
    EXPECT_EQ(w.first, 1000);
    EXPECT_EQ(w.drop, 0);
    const auto bytes = common::read_file(out);
    ASSERT_EQ(bytes.size(), 44u + 150011u * 4);
    EXPECT_EQ(bytes.substr(0, 44), mfdecode::wav_head(1, 8000, 150011 * 4));
    EXPECT_EQ(bytes.substr(44 + 1000 * 4, 8), floats({1, 2}));
    // A trim of 1500 takes the 1000 frames of silence and then 500 of the samples.
    std::vector<float> ramp(600);
    // Each sample's value is its index, so the first one left in the file tells how far the trim
    // went.
    for (std::size_t k = 0; k < ramp.size(); ++k) ramp[k] = static_cast<float>(k);
    fake.scripts["t.mp4"] = Script{{1, 8000, "AAC"}, std::nullopt, std::nullopt, {at(1000, floats(ramp))}};
    std::string asked;
    w = mfdecode::decode_to(dec, "t.mp4", out, [&](const std::string& codec, std::int64_t rate) {
        asked = codec + "@" + std::to_string(rate);
        return 1500;
    });
    EXPECT_EQ(asked, "AAC@8000");
    // 1000 of silence and 600 of samples less 1500 leave 100. The first stamp is still 1000, since
    // it is noted before the trim.
    EXPECT_EQ(std::make_tuple(w.frames, w.first, w.drop), std::make_tuple(std::int64_t{100}, std::int64_t{1000}, std::int64_t{1500}));
    EXPECT_EQ(common::read_file(out).substr(44, 4), floats({500}));
    // A trim past the sound leaves an empty data chunk.
    w = mfdecode::decode_to(dec, "t.mp4", out, [](const std::string&, std::int64_t) { return 99999; });
    // A piece did arrive, so this is not the "holds no samples" failure: the file is finished with
    // a head alone.
    EXPECT_EQ(w.frames, 0);
    EXPECT_EQ(common::read_file(out), mfdecode::wav_head(1, 8000, 0));
    EXPECT_EQ(mfdecode::silence_blocks(150000), (std::vector<std::int64_t>{65536, 65536, 18928}));
}

TEST(MovieDecode, NothingHalfWrittenIsLeft) {
    FakeDecoder fake;
    mfdecode::Decoder dec = fake.decoder();
    TempDir dir;
    const std::string out = dir / "sound.wav";
    fake.scripts["empty.mp4"] = Script{};
    // Both consumers refuse a movie that yields no piece, and with the same sentence.
    EXPECT_EQ(sentence([&] { mfdecode::decode(dec, "empty.mp4"); }), "the video's audio holds no samples");
    EXPECT_EQ(sentence([&] { mfdecode::decode_to(dec, "empty.mp4", out); }), "the video's audio holds no samples");
    EXPECT_FALSE(std::filesystem::exists(out));
    // The 4 GB limit is judged before a piece's silence is written: 1073741814 mono frames fit.
    fake.scripts["long.mp4"] = Script{{1, 8000, "AAC"}, std::nullopt, std::nullopt, {at(0, frames(1)), at(1073741814, frames(1))}};
    // One frame, 1073741813 of silence and one more frame make 1073741815 frames, or 4294967260
    // bytes: a single byte over WAV_LIMIT.
    EXPECT_EQ(sentence([&] { mfdecode::decode_to(dec, "long.mp4", out); }),
              "the video's audio decodes to more than a WAV file holds (4 GB)");
    EXPECT_FALSE(std::filesystem::exists(out));
    // The first piece is already written when the second read fails, so this covers the removal of
    // a file partly filled.
    fake.scripts["bad.mp4"] = Script{{1, 8000, "AAC"}, std::nullopt, std::nullopt, {at(0, frames(5)), at(5, frames(1), mfdecode::ERROR)}};
    EXPECT_EQ(sentence([&] { mfdecode::decode_to(dec, "bad.mp4", out); }), "Fake stopped with an error while decoding the video's audio");
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(fake.open_sources, 0);
    // Never over the movie itself, also through a link.
    common::write_file(dir / "long.mp4", "movie");
    std::filesystem::create_symlink(dir / "long.mp4", dir / "link.wav");
    // The script for long.mp4 would fail on the size limit, so this sentence shows that the check
    // on the two paths comes before any decoding.
    EXPECT_EQ(sentence([&] { mfdecode::decode_to(dec, dir / "long.mp4", dir / "link.wav"); }),
              "the copy of its audio would be written over the video itself");
    // The movie's bytes are compared as well, since a refusal that came after a write would still
    // have spoilt it.
    EXPECT_EQ(common::read_file(dir / "long.mp4"), "movie");
}

}  // namespace
