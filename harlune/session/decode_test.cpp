#include "harlune/session/decode.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "common/text.hpp"
#include "harlune/testing/testsessions_clips.hpp"

namespace {

using namespace testsessions;
using zud::AudioFileRef;
using zud::SessionModel;

SessionModel decode(const Bytes& d, const std::vector<AudioFileRef>& files = {{"a.wav", 0}}) {
    SessionModel m;
    EXPECT_TRUE(zud::decode_session(d, files, m));
    return m;
}

// ---- the real session against its listing ----------------------------------------------

// The listing's numbers are at 48000 Hz; the model's at the session's own 44100.
long long at_listing_rate(long long v) { return v * 48000 / 44100; }

TEST(DecodeRealSession, RegionTestHoldsWhatItsListingLists) {
    ptformat::PTFFormat ptf;
    ASSERT_EQ(ptf.load(fixture("RegionTest.zud"), 44100), ptformat::LOADED);
    ASSERT_EQ(ptf.sessionrate, 44100);
    SessionModel m;
    ASSERT_TRUE(zud::decode_session(ptf.unxored, zud::audio_file_refs(ptf), m));

    std::vector<std::string> lines;
    for (const auto& f : ptf.audiofiles) lines.push_back(common::cfmt("`%s` w(%u) @ 0, %lld", f.name.c_str(), f.index, (long long)f.length));
    for (const auto& r : m.regions)
        lines.push_back(common::cfmt("`%s` r(%u) w(%u) @ %lld, %lld", r.name.c_str(), r.index, r.file_index,
                                     at_listing_rate(r.source_offset), at_listing_rate(r.length)));
    for (const auto& t : m.tracks)
        lines.push_back(common::cfmt("`%s` t(%u) r(%u) @ %lld", t.name.c_str(), t.index, t.region.index, at_listing_rate(t.region.start)));
    for (const auto& t : m.tracks)
        lines.push_back(common::cfmt("`%s` t(%u) (%s) @ %lld + %lld, %lld", t.name.c_str(), t.index, t.region.file_name.c_str(),
                                     at_listing_rate(t.region.start), at_listing_rate(t.region.source_offset),
                                     at_listing_rate(t.region.length)));
    EXPECT_TRUE(m.midi_regions.empty());
    EXPECT_TRUE(m.midi_tracks.empty());

    // The listing's lines that name a file, a clip or a placement, in order. Its numbers
    // are rescaled to 48000 Hz with a rounding of its own: they agree within one sample.
    std::ifstream in(fixture("RegionTest.listing.txt"));
    std::vector<std::string> listed;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] == '`') listed.push_back(line);
    ASSERT_EQ(lines.size(), listed.size());
    const std::regex number(R"((^|[ +,@])(\d+))");
    auto numbers = [&](const std::string& s) {
        std::vector<long long> v;
        for (std::sregex_iterator it(s.begin(), s.end(), number), end; it != end; ++it) v.push_back(std::stoll((*it)[2]));
        return v;
    };
    auto masked = [&](const std::string& s) { return std::regex_replace(s, number, "$1#"); };
    for (std::size_t k = 0; k < lines.size(); ++k) {
        EXPECT_EQ(masked(lines[k]), masked(listed[k])) << "line " << k;
        auto a = numbers(lines[k]), b = numbers(listed[k]);
        ASSERT_EQ(a.size(), b.size()) << "line " << k;
        for (std::size_t j = 0; j < a.size(); ++j) EXPECT_LE(std::llabs(a[j] - b[j]), 1) << lines[k] << " / " << listed[k];
    }
}

// ---- the model steps on generated sessions ----------------------------------------------

TEST(DecodeSession, Refusals) {
    SessionModel m;
    Bytes little = decoded_session({}) + Bytes(64, '\0');
    EXPECT_FALSE(zud::decode_session(little.substr(0, 64), {}, m));
    EXPECT_TRUE(zud::decode_session(little.substr(0, 65), {}, m));
    Bytes big = little;
    big[17] = 1;
    EXPECT_FALSE(zud::decode_session(big, {}, m));
    EXPECT_TRUE(m.regions.empty() && m.tracks.empty());
}

TEST(DecodeSession, RegionsTracksAndPlacements) {
    std::vector<Clip> clips = {{"Kick", 0, 1000, 0, 0, 0}, {"Snare", 500, 2000, 500, 0, 1}};
    Bytes d = decoded_session({
        clip_list(clips),
        track_list({{"Drums", {0, 1}}, {"Bass", {1, 2}}, {"Keys", {5}}}),
        lanes({playlist("Drums", {{0, 100}, {1, 5000, true}, {1, 7000}}), playlist("Drums", {{0, 100}}),
               playlist("Bass", {{1, 9000, false, true}})}),
    });
    SessionModel m = decode(d, {{"kick.wav", 0}, {"snare.wav", 1}});
    ASSERT_EQ(m.regions.size(), 2u);
    EXPECT_EQ(m.regions[1].name, "Snare");
    EXPECT_EQ(m.regions[1].source_offset, 500);
    EXPECT_EQ(m.regions[1].length, 2000);
    EXPECT_EQ(m.regions[1].start, 500);
    EXPECT_EQ(m.regions[1].file_name, "snare.wav");

    // Ids 0, 1 of Drums, 2 of Bass (1 is taken), 5 of Keys. The fade placement is left out;
    // Keys receives no placement and is gone; the indices become dense.
    ASSERT_EQ(m.tracks.size(), 4u);
    EXPECT_EQ(m.tracks[0].name, "Drums");
    EXPECT_EQ(m.tracks[0].index, 0);
    EXPECT_EQ(m.tracks[0].region.start, 100);
    EXPECT_EQ(m.tracks[1].region.start, 7000);
    EXPECT_EQ(m.tracks[1].region.name, "Snare");
    EXPECT_EQ(m.tracks[2].name, "Drums");
    EXPECT_EQ(m.tracks[2].index, 1);
    EXPECT_EQ(m.tracks[3].name, "Bass");
    EXPECT_EQ(m.tracks[3].index, 2);
    EXPECT_TRUE(m.tracks[3].region.muted);
}

TEST(DecodeSession, ALaneWithoutTrackTakesTheNameOfTheOneBefore) {
    std::vector<Clip> clips = {{"A", 0, 100}};
    struct Case {
        std::vector<Bytes> lanes;
        std::size_t entries;
    };
    const Case cases[] = {
        {{playlist("Gtr", {{0, 1}}), playlist("Gtr", {{0, 2}})}, 2},    // lane 1 becomes a track
        {{playlist("Gtr", {{0, 1}}), playlist("Other", {{0, 2}})}, 1},  // another name: dropped
    };
    for (const auto& c : cases) {
        SessionModel m = decode(decoded_session({clip_list(clips), track_list({{"Gtr", {0}}}), lanes(c.lanes)}));
        ASSERT_EQ(m.tracks.size(), c.entries);
        if (c.entries == 2) {
            EXPECT_EQ(m.tracks[1].index, 1);
        }
    }
    // Lane 0 with no track of index 0 is dropped.
    SessionModel m = decode(decoded_session({clip_list(clips), track_list({{"Gtr", {3}}}), lanes({playlist("Gtr", {{0, 1}})})}));
    EXPECT_TRUE(m.tracks.empty());
}

TEST(DecodeSession, DenseIndicesAndRepeatedPlacements) {
    std::vector<Clip> clips = {{"A", 0, 100}};
    // Tracks with ids 2, 5, 9 (lanes 2, 5, 9), the clip placed twice on 2.
    std::vector<Bytes> ls;
    for (int k = 0; k < 10; ++k) {
        std::vector<Place> places;
        if (k == 2) places = {{0, 10}, {0, 20}};
        if (k == 5 || k == 9) places = {{0, 30}};
        ls.push_back(playlist("T" + std::to_string(k), places));
    }
    SessionModel m = decode(decoded_session({clip_list(clips), track_list({{"T2", {2}}, {"T5", {5}}, {"T9", {9}}}), lanes(ls)}));
    ASSERT_EQ(m.tracks.size(), 4u);
    EXPECT_EQ(m.tracks[0].index, 0);
    EXPECT_EQ(m.tracks[1].index, 0);
    EXPECT_NE(m.tracks[0].region.start, m.tracks[1].region.start);
    EXPECT_EQ(m.tracks[2].index, 1);
    EXPECT_EQ(m.tracks[3].index, 2);
}

TEST(DecodeSession, AnUnnamedFileEntryBindsNoOtherClip) {
    std::vector<Clip> clips = {{"A", 0, 100, 0, 0, 0}, {"B", 0, 100, 0, 0, 7}};
    SessionModel m = decode(decoded_session({clip_list(clips)}), {{"", 0}, {"b.wav", 7}});
    ASSERT_EQ(m.regions.size(), 2u);
    EXPECT_EQ(m.regions[0].file_name, "");
    EXPECT_EQ(m.regions[1].file_name, "b.wav");
}

TEST(DecodeSession, ClipNumbersBeyondWhatTheModelTellsApartBindNothing) {
    // 65537 clips: number 65535 and above would wrap; a placement of 65536 must not bind to
    // clip 0.
    std::vector<Clip> clips(65537, Clip{"c", 0, 10});
    Bytes d = decoded_session({clip_list(clips), track_list({{"T", {0}}}), lanes({playlist("T", {{65536, 50}, {3, 60}})})});
    SessionModel m = decode(d);
    ASSERT_EQ(m.regions.size(), 65537u);
    ASSERT_EQ(m.tracks.size(), 1u);
    EXPECT_EQ(m.tracks[0].region.start, 60);
    EXPECT_EQ(m.unnumbered_placements, 1u);
    EXPECT_NE(m.notice.find("65537 audio clips"), std::string::npos);
}

TEST(DecodeSession, MidiTracksFollowTheStripKinds) {
    // Name-list entries 0 and 1; strip kinds: an audio strip, then a MIDI strip.
    Bytes strips = blk(0x261b, Bytes(8, '\0')) + blk(0x2620, Bytes(8, '\0'));
    Bytes d = decoded_session({name_list({{"Audio"}, {"Synth"}}), strips});
    SessionModel m = decode(d);
    ASSERT_EQ(m.midi_tracks.size(), 0u);  // no MIDI region is placed: the entry is removed
}

TEST(DecodeSession, LibraryFallbackCopiesTheLists) {
    ptformat::Region r;
    r.name = "R";
    r.index = 4;
    r.start = 10;
    r.sample_offset = 20;
    r.length = 30;
    r.file.name = "f.wav";
    r.file.index = 2;
    r.midi.push_back({1, 2, 60, 100});
    zud::Region g = zud::region_from_ptf(r);
    EXPECT_EQ(g.index, 4);
    EXPECT_EQ(g.source_offset, 20);
    EXPECT_EQ(g.file_name, "f.wav");
    EXPECT_EQ(g.chunk, -1);
    ASSERT_EQ(g.notes.size(), 1u);
    EXPECT_FALSE(g.notes[0].muted);
}

}  // namespace

namespace {

TEST(DecodeSession, ALargeSession) {
    const Bytes d = testsessions::large_session(500, 20000);
    zud::SessionModel m;
    ASSERT_TRUE(zud::decode_session(d, {{"file0.wav", 0}}, m));
    EXPECT_EQ(m.regions.size(), 20000u);
    ASSERT_EQ(m.tracks.size(), 20000u);  // the fade placements are left out
    EXPECT_EQ(m.tracks.back().index, 499);
    EXPECT_EQ(m.tracks.front().region.file_name, "file0.wav");
}

}  // namespace

namespace {

TEST(DecodeSession, MidiChunksRegionsAndPlacements) {
    const std::uint64_t origin = ORIGIN + 5000;
    Bytes chunk = midi_chunk(origin, {{0, 480, 60, 90, 127}, {960, 240, 64, 70}}, {0, 1});
    Bytes regions = midi_regions({{"Riff", 100, 2000, 0}, {"Nothing", 0, 10, 1}});
    Bytes strips = blk(0x261b, Bytes(8, '\0')) + blk(0x2620, Bytes(8, '\0'));
    Bytes placements = lanes({playlist("Synth", {{0, ORIGIN + 960000}, {0, ORIGIN - 960000, false, true}}, 2, 0x1057, 0x1056)},
                             0x1058);
    SessionModel m = decode(decoded_session({name_list({{"Audio"}, {"Synth"}}), strips, chunk, regions, placements}));
    ASSERT_EQ(m.midi_regions.size(), 1u);  // chunk 1 does not exist
    const zud::Region& r = m.midi_regions[0];
    EXPECT_EQ(r.name, "Riff");
    EXPECT_EQ(r.start, static_cast<std::int64_t>(ORIGIN));
    EXPECT_EQ(r.source_offset, static_cast<std::int64_t>(origin - 100));
    EXPECT_EQ(r.length, 2000);
    EXPECT_EQ(r.chunk, 0);
    ASSERT_EQ(r.notes.size(), 2u);
    EXPECT_EQ(r.notes[1].position, 960u);
    EXPECT_EQ(r.notes[1].note, 64);
    EXPECT_EQ(r.notes[0].release, 127);
    EXPECT_EQ(r.notes[1].release, 64);
    EXPECT_FALSE(r.notes[0].muted);
    EXPECT_TRUE(r.notes[1].muted);

    ASSERT_EQ(m.midi_tracks.size(), 2u);
    EXPECT_EQ(m.midi_tracks[0].name, "Synth");
    EXPECT_EQ(m.midi_tracks[0].region.start, 960000);
    EXPECT_EQ(m.midi_tracks[1].region.start, 960000);  // below the origin: its distance
    EXPECT_TRUE(m.midi_tracks[1].region.muted);
}

TEST(DecodeSession, AChunkRecordOfAnotherBlockIsNoChunk) {
    // An empty chunk record in the block after the MIDI block: there is no chunk 1.
    const Bytes other = blk(0x2637, "MdNLB" + Bytes(6, '\0') + le32b(0) + Bytes(40, '\0'));
    SessionModel m = decode(decoded_session({midi_chunk(ORIGIN, {{0, 480}}), other, midi_regions({{"Riff", 0, 100, 0}, {"Ghost", 0, 100, 1}})}));
    ASSERT_EQ(m.midi_regions.size(), 1u);
    EXPECT_EQ(m.midi_regions[0].name, "Riff");
}

TEST(DecodeSession, TheHeadBlocksTailPointerIsNoStripKind) {
    // The head block's four bytes are a file offset; read as a content type, these name a
    // VCA or a MIDI strip ahead of the session's own, and the MIDI track loses its clips.
    Bytes chunk = midi_chunk(ORIGIN, {{0, 480, 60, 90}}, {0});
    Bytes regions = midi_regions({{"Riff", 0, 2000, 0}});
    Bytes strips = blk(0x261b, Bytes(8, '\0')) + blk(0x2620, Bytes(8, '\0'));
    Bytes placements = lanes({playlist("Synth", {{0, ORIGIN + 960000}}, 2, 0x1057, 0x1056)}, 0x1058);
    for (std::uint32_t pointer : {0x0001261fu, 0x00012620u}) {
        Bytes d = decoded_session({name_list({{"Audio"}, {"Synth"}}), strips, chunk, regions, placements});
        d.insert(20, head_block(pointer));
        SessionModel m = decode(d);
        ASSERT_EQ(m.midi_tracks.size(), 1u) << std::hex << pointer;
        EXPECT_EQ(m.midi_tracks[0].name, "Synth") << std::hex << pointer;
        EXPECT_EQ(m.midi_tracks[0].index, 0) << std::hex << pointer;
        EXPECT_EQ(m.midi_tracks[0].region.start, 960000) << std::hex << pointer;
    }
}

TEST(DecodeSession, MutedNoteTablesThatDoNotMatchMuteNothing) {
    // A record whose first byte is 2; a table whose count differs from the notes'.
    for (int k = 0; k < 2; ++k) {
        Bytes chunk = midi_chunk(ORIGIN, {{0, 480}, {960, 240}}, k == 0 ? std::vector<std::uint8_t>{2, 0} : std::vector<std::uint8_t>{1, 0});
        if (k == 1) chunk.replace(chunk.find(le32b(2) + le32b(11)), 4, le32b(3));
        SessionModel m = decode(decoded_session({chunk, midi_regions({{"Riff", 0, 100, 0}})}));
        ASSERT_EQ(m.midi_regions.size(), 1u);
        for (const auto& n : m.midi_regions[0].notes) EXPECT_FALSE(n.muted);
    }
    // A region list before its chunk block cannot use it; no MIDI strip, no MIDI track.
    SessionModel m = decode(decoded_session({midi_regions({{"Riff", 0, 100, 0}}), midi_chunk(ORIGIN, {{0, 480}})}));
    EXPECT_TRUE(m.midi_regions.empty());
}

}  // namespace
