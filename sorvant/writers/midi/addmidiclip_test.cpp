#include "sorvant/writers/midi/addmidiclip.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "common/files.hpp"
#include "common/text.hpp"
#include "container/blocks.hpp"
#include "container/testing/testing_session.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/writers/midi/addmidi.hpp"
#include "sorvant/writers/midi/midiclips.hpp"
#include "sorvant/session/sessiontool.hpp"
#include "common/testing/child_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/testing/tool_testing.hpp"

namespace {

using addclip_testing::refusal;
using addmidiclip::Note;
using addmidiclip::Placed;
using addmidiclip::Stream;
using addmidiclip::Sysex;
using common::Bytes;
using common::hex;
using common::unhex;
using testing_session::blk;
using testing_session::le32b;

const Bytes GUID = unhex("000102030405060708090a0b0c0d0e0f");
const Bytes ID = unhex("2a000000 2b1a1500 11223344");

TEST(AddMidiClip, RecordRuns) {
    const Bytes tail = hex(addmidiclip::TAIL) + hex(GUID);
    EXPECT_EQ(addmidiclip::TAIL.size(), 47u);
    EXPECT_EQ(hex(addmidiclip::record("Clip", 0, 960000, GUID)), "04000000436c6970" "0051301108" "0010a5d4e8" "00a60e" "00" "00" + tail);
    EXPECT_EQ(hex(addmidiclip::record("Clip", 1920000, 3840000, GUID, 0, 480000)),
              "04000000436c6970" "0051303308" "0063acd4e8" "00983a" "004c1d" "004c1d" + tail);
    EXPECT_EQ(hex(addmidiclip::record("Clip", 0, 960000, GUID, 0, 0, false)), "04000000436c6970" "0050301108" "0010a5d4e8" "00a60e" "00" "00" + tail);
    EXPECT_EQ(hex(addmidiclip::record("C1", 1920000, 960000, GUID)), "020000004331" "0051303308" "0010a5d4e8" "00a60e" "004c1d" "004c1d" + tail);
    EXPECT_EQ(addmidiclip::record("C1", 1920000, 960000, GUID).size(), 88u);
    EXPECT_EQ(hex(addmidiclip::record("", (1LL << 39) - 1, 1, GUID)).substr(0, 40), "00000000" "0051105508" "0010a5d4e8" "01" "ffffffff7f");
    const std::string why = "a clip's length or start takes more than 5 bytes";
    EXPECT_EQ(refusal([] { addmidiclip::record("C", 0, 1LL << 40, GUID); }), why);
    EXPECT_EQ(refusal([] { addmidiclip::record("C", 0, 1, GUID.substr(1)); }), why);
    EXPECT_EQ(refusal([] { addmidiclip::record("C", 0, 1, GUID + "x"); }), why);
    EXPECT_THROW(addmidiclip::record("C", 0, 1, GUID, 0, 99'511'627'776LL), common::Fault);
    EXPECT_THROW(addmidiclip::record("C", -1, 1, GUID), common::Fault);
}

TEST(AddMidiClip, PlacementRuns) {
    const std::string end = "0300000100" "ffffffffffffffff" "0000000000";
    EXPECT_EQ(hex(addmidiclip::placement(0, 0)), "00000000000000" "0010a5d4e8000040" "03feff00000100ffffffffffffffff0000000000");
    EXPECT_EQ(hex(addmidiclip::placement(2, 1920000, true, true, 5)), "01000200000000" "005cc2d4e8000040" "03050000000100ffffffffffffffff0000000000");
    EXPECT_EQ(hex(addmidiclip::placement(1, 48000, false)), "00000100000000" "80bb000000000000" "03feff00000100ffffffffffffffff0000000000");
    EXPECT_EQ(hex(addmidiclip::placement(0, 1920000)), "00000000000000005cc2d4e800004003feff00000100ffffffffffffffff0000000000");
    EXPECT_THROW(addmidiclip::placement(0, 0, true, false, 40000), common::Fault);
    EXPECT_THROW(addmidiclip::placement(-1, 0), common::Fault);
}

TEST(AddMidiClip, GuidsFromTheSeed) {
    const Bytes k0 = unhex("cf2db1ac9867de4db8ce91f99f141e55"), k1 = unhex("bbae2a4e19bc4a4eb37c49398fc50d4b");
    EXPECT_EQ(addmidiclip::guid_for("abc", "", {}), k0);
    EXPECT_EQ(addmidiclip::guid_for("abc", "", {k0}), k1);
    EXPECT_EQ(addmidiclip::guid_for("abc", "xy" + k0 + "z", {}), k1);
    EXPECT_EQ(addmidiclip::guid_for("z", "", {}), unhex("8794a51147b0b54caeae9758b8f9cd3b"));
}

TEST(AddMidiClip, TheWindowOfAClip) {
    const std::vector<Note> notes{{150, 1, 5, 1, 0}, {100, 2, 5, 1, 0}, {149, 3, 500, 1, 0}, {99, 4, 5, 1, 0}, {90, 5, 100, 1, 0}, {100, 1, 5, 1, 0}};
    const std::vector<Stream> streams{{2, 7, {{160, 1}, {120, 9}}}, {1, 0, {{99, 5}}}, {2, 1, {{100, 3}}}};
    const std::vector<Sysex> sysex{{100, "\x02"}, {100, "\x01\x02"}, {100, "\x01"}, {150, "\x03"}};
    const addmidiclip::Shown s = addmidiclip::visible(notes, streams, sysex, 100, 50);
    EXPECT_EQ(s.notes, (std::vector<Note>{{0, 1, 5, 1, 0}, {0, 2, 5, 1, 0}, {49, 3, 500, 1, 0}}));
    EXPECT_EQ(s.streams, (std::vector<Stream>{{2, 1, {{0, 3}}}, {2, 7, {{20, 9}}}}));
    EXPECT_EQ(s.sysex, (std::vector<Sysex>{{0, "\x01"}, {0, "\x01\x02"}, {0, "\x02"}}));
    const addmidiclip::Shown none = addmidiclip::visible(notes, streams, sysex, 100, 0);
    EXPECT_TRUE(none.notes.empty() && none.streams.empty() && none.sysex.empty());
}

// ---- sessions laid out by hand: the MIDI event block, the clip list and the placements ----

struct Hand {
    std::vector<Bytes> chunks;
    std::vector<Bytes> records;  // whole 0x2633 blocks
    std::vector<std::pair<Bytes, std::vector<Bytes>>> playlists;
};
Bytes clip_block(const Bytes& run, std::uint32_t chunk, const Bytes& more = "") { return blk(0x2633, blk(0x2628, run, 5) + le32b(chunk) + more); }
Bytes hand_session(const Hand& h) {
    Bytes run = le32b(static_cast<std::uint32_t>(h.chunks.size()));
    for (const Bytes& c : h.chunks) run += c;
    Bytes list = le32b(static_cast<std::uint32_t>(h.records.size()));
    for (const Bytes& r : h.records) list += r;
    Bytes pls = le32b(static_cast<std::uint32_t>(h.playlists.size()));
    for (const auto& [name, runs] : h.playlists) {
        Bytes body = blocks::mkstr(name) + le32b(static_cast<std::uint32_t>(runs.size()));
        for (const Bytes& r : runs) body += blk(0x1056, blk(0x104f, r, 10));
        pls += blk(0x1057, body);
    }
    return ptxtree::scramble(testing_session::session({blk(0x2000, run), blk(0x2634, list), blk(0x1058, pls)}));
}

Bytes chunk_of(std::vector<Note> notes, std::vector<bool> mutes = {}, std::vector<Stream> streams = {}, std::vector<Sysex> sysex = {}) {
    midichunk::Values v;
    v.id = ID;
    v.notes = std::move(notes);
    v.mutes = std::move(mutes);
    v.streams = std::move(streams);
    v.sysex = std::move(sysex);
    return midichunk::build(v, false);
}

TEST(AddMidiClip, ReadGivesEachPlacementWithWhatItsClipShows) {
    Hand h;
    h.chunks = {chunk_of({{99, 60, 10, 100, 64}, {100, 61, 10, 100, 64}, {200, 62, 10, 100, 64}}, {false, true, false}, {{2, 7, {{300, 1}}}, {1, 0, {{150, 5}}}},
                         {{100, "\x01"}}),
                Bytes("MdChun\x01\x00", 8) + le32b(0)};
    h.records = {clip_block(addmidiclip::record("A", 1920000, 200, GUID, 0, 100), 0), clip_block(addmidiclip::record("B", 0, 10, GUID), 1)};
    Bytes muted = addmidiclip::placement(0, 48000, false, false, 5);
    muted[0] = 2;
    h.playlists = {{"Keys", {addmidiclip::placement(0, 1920000, true, true), addmidiclip::placement(1, 3840000)}}, {"Pad", {muted}}};
    const std::vector<Placed> got = addmidiclip::read(hand_session(h));
    ASSERT_EQ(got.size(), 3u);
    const Placed& a = got[0];
    EXPECT_TRUE(a.name == "A" && a.track == "Keys" && a.start == 1920000 && a.length == 200 && a.offset == 100 && a.ticks && a.mute && a.color == -2);
    EXPECT_EQ(*a.notes, (std::vector<Note>{{0, 61, 10, 100, 64}, {100, 62, 10, 100, 64}}));
    EXPECT_EQ(*a.mnotes, (std::vector<Note>{{0, 61, 10, 100, 64}}));
    EXPECT_EQ(*a.streams, (std::vector<Stream>{{1, 0, {{50, 5}}}}));
    EXPECT_EQ(*a.sysex, (std::vector<Sysex>{{0, "\x01"}}));
    // A chunk the reader does not take: the clip is listed, its events absent.
    EXPECT_TRUE(got[1].name == "B" && !got[1].notes && !got[1].streams && !got[1].sysex && !got[1].mnotes && got[1].start == 3840000);
    // A sample-based placement keeps its stored position; only a mute byte of 1 mutes.
    EXPECT_TRUE(got[2].track == "Pad" && !got[2].ticks && got[2].start == 48000 && !got[2].mute && got[2].color == 5 && got[2].offset == 100);
}

TEST(AddMidiClip, ReadRefusesWhatNamesPastItsLists) {
    Hand h;
    h.chunks = {chunk_of({})};
    h.records = {clip_block(addmidiclip::record("A", 0, 10, GUID), 0), clip_block(addmidiclip::record("B", 0, 10, GUID), 1)};
    auto with = [&](std::vector<Bytes> runs) {
        Hand x = h;
        x.playlists = {{"Keys", std::move(runs)}};
        return hand_session(x);
    };
    EXPECT_EQ(refusal([&] { addmidiclip::read(with({addmidiclip::placement(2, 0)})); }), "a placement names clip 2 of 2");
    EXPECT_EQ(refusal([&] { addmidiclip::read(with({addmidiclip::placement(1, 0)})); }), "clip 1 names chunk 1 of 1");
    EXPECT_EQ(refusal([&] { addmidiclip::read(with({addmidiclip::placement(0, 0).substr(0, 17)})); }),
              "a placement on b'Keys' holds 17 bytes, fewer than the 18 read from it");
    EXPECT_EQ(addmidiclip::read(with({addmidiclip::placement(0, 0).substr(0, 18)})).size(), 1u);
    EXPECT_TRUE(addmidiclip::read(with({})).empty());
}

TEST(AddMidiClip, CheckRebuildsRecordsAndPlacements) {
    sorvant_testing::TempDir dir;
    Hand h;
    h.chunks = {chunk_of({})};
    Bytes bad_tail = addmidiclip::record("T", 5, 10, GUID);
    bad_tail[bad_tail.size() - 20] = 1;
    h.records = {clip_block(addmidiclip::record("A", 1920000, 960000, GUID, 1, 7), 0), clip_block(addmidiclip::record("S", 48000, 100, GUID, 0, -5, false), 0),
                 clip_block(bad_tail, 0), clip_block(addmidiclip::record("X", 1, 1, GUID), 0, blk(0x3333, ""))};
    Bytes two = addmidiclip::placement(0, 0);
    two[0] = 2;
    h.playlists = {{"Keys", {addmidiclip::placement(0, 1920000, true, true, 3), addmidiclip::placement(1, 48000, false), two}},
                   {"Low", {addmidiclip::placement(0, -5)}}};
    const std::string path = dir / "a.zud";
    common::write_file(path, hand_session(h));
    const auto run = tool_testing::run_printing([](const std::vector<std::string>& a) { return addmidiclip::check(a[1]); }, "check", {path});
    EXPECT_EQ(run.status, 3);
    const auto L = tool_testing::lines(run.out);
    ASSERT_EQ(L.size(), 10u);
    EXPECT_EQ(L[0], "  clip b'T': NOT built again");
    EXPECT_EQ(L[3], "  clip b'X': NOT built again");
    EXPECT_EQ(L[4], L[5]);  // the record rebuilds; its third part does not
    EXPECT_EQ(L[6], "  placement on b'Keys': NOT built again");
    EXPECT_EQ(L[9], "a.zud: 4 clip record(s), 2 not built again; 4 placement(s), 1 not built again");
    // The command sums the files' counts.
    Hand good;
    good.chunks = h.chunks;
    good.records = {h.records[0]};
    good.playlists = {{"Keys", {addmidiclip::placement(0, 0)}}};
    common::write_file(dir / "b.zud", hand_session(good));
    EXPECT_EQ(tool_testing::run_printing(addmidiclip::main, "addmidiclip", {"--check", dir / "b.zud"}).out,
              "b.zud: 1 clip record(s), 0 not built again; 1 placement(s), 0 not built again\n");
    EXPECT_EQ(tool_testing::run_printing(addmidiclip::main, "addmidiclip", {"--check", dir / "b.zud", path, dir / "b.zud"}).status, 1);
}

TEST(AddMidiClip, TheCommandLineForms) {
    sorvant_testing::TempDir dir;
    Hand h;
    h.chunks = {chunk_of({{0, 60, 10, 100, 64}}, {}, {{1, 0, {{0, 1}, {1, 2}, {2, 3}}}, {2, 7, {{0, 1}, {5, 1}}}, {3, 0, {{0, 1}}}}), chunk_of({})};
    h.records = {clip_block(addmidiclip::record("It's", 0, 10, GUID), 0), clip_block(addmidiclip::record("B", 0, 10, GUID), 1)};
    h.playlists = {{"Keys", {addmidiclip::placement(0, 1920000, true, true), addmidiclip::placement(1, 2000000)}}};
    const std::string path = dir / "s.zud";
    common::write_file(path, hand_session(h));
    const auto read = tool_testing::run_printing(addmidiclip::main, "addmidiclip", {"--read", path});
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.out,
              "  \"It's\" on 'Keys' (MUTED): at 1920000 for 10 ticks, from 0 of its chunk, 1 note(s); pitch bend: 3 event(s); controller 7: 2 event(s); "
              "kind 3: 1 event(s)\n"
              "      at 0  pitch 60  length 10  velocity 100  release 64\n"
              "  'B' on 'Keys': at 2000000 for 10 ticks, from 0 of its chunk, 0 note(s)\n");
    for (const std::vector<std::string>& a : std::vector<std::vector<std::string>>{
             {}, {"--check"}, {"--read", path, path}, {"--help", "a", "b", "c", "d", "e", "f"}, {"IN", "OUT", "T", "N", "0", "1"}}) {
        const auto r = tool_testing::run_printing(addmidiclip::main, "addmidiclip", a);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(tool_testing::first_line(r.out), "addmidiclip -- adds MIDI clips of notes to tick-based MIDI tracks by writing the session file.");
    }
    // OUT that is IN by another spelling, by letter case or through a link: nothing is read.
    std::filesystem::create_symlink(path, dir / "link.zud");
    for (const std::string& out : {dir.path() + "/./s.zud", dir.path() + "//S.ZUD", dir / "link.zud"}) {
        const auto r = tool_testing::run_printing(addmidiclip::main, "addmidiclip", {path, out, "Keys", "C", "0", "1", "x"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "refusing to write over the source\n");
    }
    for (const std::string& note : {"0:60:10", "0:60:10:100:64", "0:60::100", "0:60:10:100:", "a:60:10:100"}) {
        const auto r = tool_testing::run_printing(addmidiclip::main, "addmidiclip", {path, dir / "o.zud", "Keys", "C", "0", "1", note});
        EXPECT_EQ(r.status, 1) << note;
        EXPECT_EQ(r.out.substr(0, 9), "REFUSED: ") << note;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "o.zud"));
}

}  // namespace

namespace {

TEST(AddMidiClip, TheHoldsClipsRunsOfATrack) {
    sessiontool::Opened o = sessiontool::open_checked(addclip_testing::one_track(), false);
    addmidi::Lists S(*o.tree, o.plain);
    const auto runs = addmidiclip::flag_runs(S, 0);
    for (ptxtree::Raw* r : runs) {
        ASSERT_EQ(r->data.size(), 11u);
        EXPECT_LE(static_cast<unsigned char>(r->data[6]), 1);
    }
    runs[0]->edit()[6] = 1;
    EXPECT_EQ(addmidiclip::flag_runs(S, 0), runs);
    const std::string why = "0x251a of track 1: no 11-byte run with the holds-clips byte";
    runs[1]->edit()[6] = 2;
    EXPECT_EQ(refusal([&] { addmidiclip::flag_runs(S, 0); }), why);
    runs[1]->edit()[6] = 0;
    runs[0]->edit() += "x";
    EXPECT_EQ(refusal([&] { addmidiclip::flag_runs(S, 0); }), why);
}

}  // namespace

// ---- the adder on sessions the MIDI track writer made ------------------------------------------

namespace {

using addmidiclip::Want;

// Audio 1, then the MIDI track Keys, the MIDI track Pad and the stereo instrument track Piano.
const Bytes& midi_session() {
    static const Bytes raw = [] {
        Bytes s = addmidi::add_midi(addclip_testing::one_track(), "Keys").first;
        s = addmidi::add_midi(s, "Pad").first;
        return addmidi::add_inst(s, "Piano", 2).first;
    }();
    return raw;
}

Want c1() { return {"Keys", "C1", 1920000, 960000, {{0, 60, 960000, 100, 64}}}; }

// The bytes 6 of the two holds-clips runs of each track.
std::vector<int> holds(const Bytes& raw) {
    sessiontool::Opened o = sessiontool::open_checked(raw, false);
    addmidi::Lists S(*o.tree, o.plain);
    std::vector<int> v;
    for (std::size_t i = 0; i < S.tracks.size(); ++i)
        for (ptxtree::Raw* r : addmidiclip::flag_runs(S, i)) v.push_back(r->data[6]);
    return v;
}

TEST(AddMidiClip, OneClipIsWrittenAndReadBack) {
    const auto [out, log] = addmidiclip::add_clips(midi_session(), {c1()});
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(std::regex_match(log[0], std::regex("clip 'C1' on 'Keys': chunk 0 of 1 note\\(s\\) \\(id 2a000000[0-9a-f]{16}\\), clip 0 of the list "
                                                    "\\(GUID [0-9a-f]{32}\\), placed at tick 1920000 for 960000 ticks")))
        << log[0];
    const std::vector<Placed> back = addmidiclip::read(out);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_TRUE(back[0].track == "Keys" && back[0].start == 1920000 && back[0].length == 960000 && back[0].offset == 0 && back[0].ticks);
    EXPECT_EQ(*back[0].notes, (std::vector<Note>{{0, 60, 960000, 100, 64}}));
    // Its chunk is the 155-byte one-note chunk; its record the 88 bytes of the worked example.
    const ptxtree::Tree tree(ptxtree::unscramble(out));
    const auto chunks = midichunk::split(midichunk::block_2000(tree)->parts[0].raw()->data);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].size(), 155u);
    const auto recs = midiclips::clips(tree);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(addmidiclip::record("C1", 1920000, 960000, recs[0].tail.substr(47)).size(), 88u);
    EXPECT_EQ(hex(midiclips::places(tree)[0].got[0].body), hex(addmidiclip::placement(0, 1920000)));
    // Keys holds clips now; Audio 1 as it was, Pad and Piano none.
    EXPECT_EQ(holds(out), (std::vector<int>{holds(midi_session())[0], holds(midi_session())[1], 1, 1, 0, 0, 0, 0}));
    // The same call gives the same file; no want gives IN back.
    EXPECT_EQ(addmidiclip::add_clips(midi_session(), {c1()}).first, out);
    EXPECT_EQ(addmidiclip::add_clips(midi_session(), {}).first, midi_session());
}

TEST(AddMidiClip, ClipsOfEveryFieldOnSeveralTracks) {
    Want a{"Keys", "A", 0, 960000, {{960000, 64, 10, 90, 0}, {0, 60, 10, 90, 0}, {0, 60, 10, 90, 0}, {500, 62, 5, 80, 1}}};
    a.streams = {{2, 7, {{20, 100}, {10, 90}}}, {1, 0, {{0, -8192}}}};
    a.sysex = {{480000, "\x7e\x7f"}, {100, "\x01"}};
    a.off = 100;
    a.muted = true;
    a.mnotes = {{0, 60, 10, 90, 0}, {960000, 64, 10, 90, 0}};
    a.color = 7;
    Want b{"Piano", "B", 3840000, 1, {}};
    Want a2{"Keys", "A2", 1, 5, {{0, 1, 1, 1, 1}}};
    const auto [out, log] = addmidiclip::add_clips(midi_session(), {a, b, a2});
    ASSERT_EQ(log.size(), 3u);
    EXPECT_NE(log[0].find(": chunk 0 of 4 note(s) and 2 controller stream(s) of 3 event(s) (id "), std::string::npos) << log[0];
    EXPECT_NE(log[2].find("clip 'A2' on 'Keys': chunk 2 of 1 note(s) (id"), std::string::npos);
    const std::vector<Placed> back = addmidiclip::read(out);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].name, "A");  // Keys' playlist first, its clips in time order
    EXPECT_EQ(back[1].name, "A2");
    EXPECT_EQ(back[2].name, "B");
    const Placed& p = back[0];
    EXPECT_TRUE(p.mute && p.color == 7 && p.offset == 100);
    EXPECT_EQ(*p.notes, (std::vector<Note>{{400, 62, 5, 80, 1}, {959900, 64, 10, 90, 0}}));
    EXPECT_EQ(*p.mnotes, (std::vector<Note>{{959900, 64, 10, 90, 0}}));
    EXPECT_TRUE(p.streams->empty());  // every controller event lies before the clip's offset
    EXPECT_EQ(*p.sysex, (std::vector<Sysex>{{0, "\x01"}, {479900, "\x7e\x7f"}}));
    // Of two equal notes muted once, the first in sorted order carries the mark.
    const ptxtree::Tree tree(ptxtree::unscramble(out));
    const midichunk::Values v = midichunk::parse(midichunk::split(midichunk::block_2000(tree)->parts[0].raw()->data)[0]);
    EXPECT_EQ(v.mutes, (std::vector<bool>{true, false, false, true}));
    EXPECT_EQ(holds(out).size(), 8u);
    EXPECT_EQ(holds(out)[6], 1);  // Piano
}

// The streams and the messages of one tick are played in the chunk's order: a pitch-bend-range
// RPN (controllers 101, 100, then 6) keeps its order, a later event of a stream still sorts.
TEST(AddMidiClip, TheChunkKeepsTheOrderOfStreamsAndOfOneTicksSysex) {
    Want w = c1();
    w.streams = {{2, 101, {{0, 0}}}, {2, 100, {{0, 0}}}, {2, 6, {{480, 1}, {0, 12}}}, {1, 0, {{0, 100}}}};
    w.sysex = {{10, "\x7e"}, {0, "\x7f"}, {0, "\x01"}};
    const ptxtree::Tree tree(ptxtree::unscramble(addmidiclip::add_clips(midi_session(), {w}).first));
    const midichunk::Values v = midichunk::parse(midichunk::split(midichunk::block_2000(tree)->parts[0].raw()->data)[0]);
    EXPECT_EQ(v.streams, (std::vector<Stream>{{2, 101, {{0, 0}}}, {2, 100, {{0, 0}}}, {2, 6, {{0, 12}, {480, 1}}}, {1, 0, {{0, 100}}}}));
    EXPECT_EQ(v.sysex, (std::vector<Sysex>{{0, "\x7f"}, {0, "\x01"}, {10, "\x7e"}}));
}

TEST(AddMidiClip, TheAddersRefusals) {
    Bytes sample_based;
    {
        sessiontool::Opened o = sessiontool::open_checked(midi_session(), false);
        addmidi::Lists S(*o.tree, o.plain);
        S.k1057[0]->parts.back().raw()->edit()[0] = 1;
        sample_based = o.tree->to_file_bytes();
    }
    auto with = [](const std::function<void(Want&)>& f) {
        Want w = c1();
        w.name = "C";
        f(w);
        return std::vector<Want>{w};
    };
    const std::string C = "clip 'C' on 'Keys': ";
    struct Case {
        const Bytes* in;
        std::vector<Want> wants;
        std::string why;
    } cases[] = {
        {&midi_session(), with([](Want& w) { w.track = "Nope"; }), "clip 'C' on 'Nope': 0 MIDI tracks of that name"},
        {&midi_session(), with([](Want& w) { w.track = "Audio 1"; }), "clip 'C' on 'Audio 1': 0 MIDI tracks of that name"},
        {&sample_based, with([](Want&) {}), C + "the track is sample-based (only tick-based MIDI tracks are written)"},
        {&midi_session(), with([](Want& w) { w.name = ""; }), "clip '' on 'Keys': IN already holds a MIDI clip of that name, or the name's length"},
        {&midi_session(), with([](Want& w) { w.name = Bytes(256, 'n'); }), "clip '" + std::string(256, 'n') + "' on 'Keys': IN already holds a MIDI clip of that name, or the name's length"},
        {&midi_session(), {c1(), c1()}, "clip 'C1' on 'Keys': IN already holds a MIDI clip of that name, or the name's length"},
        {&midi_session(), with([](Want& w) { w.start = -1; }), C + "start or length out of range"},
        {&midi_session(), with([](Want& w) { w.length = 0; }), C + "start or length out of range"},
        {&midi_session(), with([](Want& w) { w.start = 1LL << 39; }), C + "start or length out of range"},
        {&midi_session(), with([](Want& w) { w.off = -1; }), C + "an offset of -1"},
        {&midi_session(), with([](Want& w) { w.off = 99'511'627'776LL; }), C + "an offset of 99511627776"},
        {&midi_session(), with([](Want& w) { w.notes.push_back({-1, 60, 1, 1, 0}); }), C + "a note before the chunk's start, or of no length"},
        {&midi_session(), with([](Want& w) { w.notes.push_back({5, 60, 0, 1, 0}); }), C + "a note before the chunk's start, or of no length"},
        {&midi_session(), with([](Want& w) { w.streams = {{2, 7, {{-1, 0}}}}; }), C + "a controller event before the chunk's start"},
        {&midi_session(), with([](Want& w) { w.streams = {{2, 7, {{0, 0}}}, {2, 7, {{5, 1}}}}; }), C + "two streams of one control"},
        {&midi_session(), with([](Want& w) { w.sysex = {{960000, "\x01"}}; }), C + "a sysex message lies after the clip"},
        {&midi_session(), with([](Want& w) { w.sysex = {{-1, "\x01"}}; }), C + "a sysex message lies after the clip"},
        {&midi_session(), with([](Want& w) { w.mnotes = {{0, 60, 960000, 101, 64}}; }), C + "a muted note that is not one of its notes"},
        {&midi_session(), with([](Want& w) { w.mnotes = {w.notes[0], w.notes[0]}; }), C + "a muted note that is not one of its notes"},
        {&midi_session(), {c1(), [] { Want w = c1(); w.name = "C2"; return w; }()}, "clip 'C2' on 'Keys': the track's clips must be added in time order"},
        {&midi_session(), with([](Want& w) { w.notes[0].velocity = 0; }), "a note out of range: (0, 60, 960000, 0, 64)"},
        {&midi_session(), with([](Want& w) { w.streams = {{2, 7, {{0, 128}}}}; }), "a controller stream out of range (kind 2, number 7)"},
        {&midi_session(), with([](Want& w) { w.sysex = {{0, "\xf0"}}; }), "a sysex message out of range (its bytes are below 0x80, with no F0 and no F7)"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal([&] { addmidiclip::add_clips(*c.in, c.wants); }), c.why);
    // What passes at the edges: a clip at tick 0 of length 1, a 255-byte name, one tick after the last clip.
    Want edge = c1();
    edge.start = 0;
    edge.length = 1;
    edge.name = Bytes(255, 'n');
    Want next = c1();
    next.start = 1;
    next.mnotes = next.notes;
    EXPECT_EQ(addmidiclip::add_clips(midi_session(), {edge, next}).second.size(), 2u);
}

TEST(AddMidiClip, TheToolAddsAClipAndTheSessionChecksAndReadsBack) {
    sorvant_testing::TempDir dir;
    common::write_file(dir / "in.zud", midi_session());
    const auto add = tool_testing::run_printing(addmidiclip::main, "addmidiclip",
                                                {dir / "in.zud", dir / "out.zud", "Keys", "C1", "1920000", "960000", "0:60:960000:100"});
    ASSERT_EQ(add.status, 0) << add.out;
    const auto L = tool_testing::lines(add.out);
    ASSERT_EQ(L.size(), 2u);
    EXPECT_EQ(L[0].substr(L[0].size() - 41), ", placed at tick 1920000 for 960000 ticks");
    EXPECT_EQ(L[1], "written " + dir / "out.zud" + " (" + std::to_string(common::read_file(dir / "out.zud").size()) +
                        " bytes); read back and parsed afresh: the clip, its place and its notes are the ones asked for");
    const auto chunks = tool_testing::run_printing(midichunk::main, "midichunk", {"--check", dir / "out.zud"});
    EXPECT_EQ(chunks.status, 0);
    EXPECT_EQ(chunks.out, "out.zud: 1 chunk(s): 1 built again byte for byte, 0 of another form (not read)\n");
    const auto check = tool_testing::run_printing(addmidiclip::main, "addmidiclip", {"--check", dir / "out.zud"});
    EXPECT_EQ(check.out, "out.zud: 1 clip record(s), 0 not built again; 1 placement(s), 0 not built again\n");
    EXPECT_EQ(tool_testing::run_printing(addmidiclip::main, "addmidiclip", {"--read", dir / "out.zud"}).out,
              "  'C1' on 'Keys': at 1920000 for 960000 ticks, from 0 of its chunk, 1 note(s)\n"
              "      at 0  pitch 60  length 960000  velocity 100  release 64\n");
    // A refusal leaves OUT as it stood.
    common::write_file(dir / "kept.zud", "kept");
    const auto refused = tool_testing::run_printing(addmidiclip::main, "addmidiclip",
                                                    {dir / "out.zud", dir / "kept.zud", "Keys", "C1", "3840000", "960000", "0:60:960000:100"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "REFUSED: clip 'C1' on 'Keys': IN already holds a MIDI clip of that name, or the name's length\n");
    EXPECT_EQ(common::read_file(dir / "kept.zud"), "kept");
}

// harlune reads the clip as a MIDI item at its place (1.0 s at 120 BPM), its E lines holding the
// note-on at tick 0 and the note-off a quarter note later.
TEST(AddMidiClip, HarluneReadsTheClipBack) {
    const std::string harlune = std::string(QUORVEL_BIN) + "/harlune";
    ASSERT_TRUE(std::filesystem::exists(harlune)) << harlune;
    sorvant_testing::TempDir dir;
    common::write_file(dir / "clip.zud", addmidiclip::add_clips(midi_session(), {c1()}).first);
    const auto [rc, text] = child_testing::output({harlune, dir / "clip.zud", "-o", dir / "clip.rpp"});
    ASSERT_EQ(rc, 0) << text;
    const std::string project = common::read_file(dir / "clip.rpp");
    EXPECT_TRUE(std::regex_search(project, std::regex(R"(NAME "?Keys"?[^]*<ITEM[^]*POSITION 1(\.0+)?\s[^]*LENGTH 0?\.50*\s[^]*E 0 90 3c 64[^]*E \d+ 80 3c)")))
        << project;
}

}  // namespace

namespace {

// A save id whose clock half holds 0x5a leaves no chunk id to take: the call refuses, it does not
// search on.
TEST(AddMidiClip, AClockHalfOf5aIsRefused) {
    Bytes plain = ptxtree::unscramble(midi_session());
    const ptxtree::Tree tree(plain);
    const ptxtree::Block* b = blocks::one_top(tree, 0x2067);
    const std::size_t at = plain.find(Bytes("\x2a\x00\x00\x00\x2b\x1a\x15\x00", 8), static_cast<std::size_t>(b->pos));
    ASSERT_LT(at, static_cast<std::size_t>(b->pos + b->stored_size));
    plain[at + 6] = '\x5a';
    const std::string why = refusal([&] { addmidiclip::add_clips(ptxtree::scramble(plain), {c1()}); });
    EXPECT_NE(why.find("0x5a"), std::string::npos) << why;
}

}  // namespace
