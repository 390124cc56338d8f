#include "sorvant/writers/clips/addstereo.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/testing/tool_testing.hpp"
#include "sorvant/writers/clips/addalts.hpp"
#include "sorvant/writers/clips/addclips.hpp"

namespace {

using addclip_testing::refusal;
using addclip_testing::wav24;
using common::Bytes;
using tool_testing::lines;

// The empty 44.1 kHz session the build writes, with empty tracks of (name, width).
Bytes session44(const std::vector<std::pair<Bytes, int>>& tracks) {
    static const Bytes empty = common::read_file(std::string(QUORVEL_BIN) + "/sorvant_empty_44100_24.zud");
    return tracks_testing::with_tracks(empty, tracks);
}

tool_testing::Run run(const std::vector<std::string>& words) {
    return tool_testing::run_printing(addstereo::main, "addstereo", words);
}

// The session, parsed afresh from a file.
ptxtree::TreePtr parsed(const std::string& path) {
    return std::make_shared<ptxtree::Tree>(ptxtree::unscramble(common::read_file(path)));
}

// ---- the clip list in name order ----------------------------------------------------------------

// Each case: the names the list holds, the name inserted, and where it goes (none: refused).
TEST(ClipListing, ANewClipGoesToItsPlaceInTheByteOrderOfTheNames) {
    struct Case {
        std::vector<Bytes> held;
        Bytes name;
        std::optional<std::size_t> at;
    } cases[] = {
        {{"Bass", "Drums.R"}, "Drums.L", 1},
        {{"Bass", "Drums.R"}, "Vox", 2},
        {{}, "Drums.L", 0},
        {{"Drums.L"}, "Drums", 0},       // a prefix before the longer name
        {{"Bass", "Drums.L"}, "Drums.L", std::nullopt},
        {{"Zed"}, "\xc4rger", 1},       // a byte of 0x80 or above after every ASCII one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ptxtree::Block list(0, 0, 0, 0x262a);
        list.edit().emplace_back(std::make_unique<ptxtree::Raw>(0, Bytes("count")));
        std::vector<addclips::Clip> held(c.held.size());
        addstereo::Listing listing{&list, {}};
        for (std::size_t k = 0; k < c.held.size(); ++k) {
            held[k].name = c.held[k];
            listing.entries.push_back(&held[k]);
            list.edit().emplace_back(std::make_unique<ptxtree::Raw>(0, "rec " + c.held[k]));
        }
        addclips::Clip fresh;
        fresh.name = c.name;
        auto names = [&] {
            std::vector<Bytes> v;
            for (const auto* e : listing.entries) v.push_back(e->name);
            return v;
        };
        auto parts = [&] {
            std::vector<Bytes> v;
            for (const auto& p : list.parts) v.push_back(p.raw()->data);
            return v;
        };
        const auto names_before = names();
        const auto parts_before = parts();
        if (!c.at) {
            EXPECT_EQ(refusal([&] { listing.insert(&fresh, std::make_unique<ptxtree::Raw>(0, Bytes("new"))); }),
                      "the clip list already holds a clip named 'Drums.L'");
            EXPECT_EQ(names(), names_before);
            EXPECT_EQ(parts(), parts_before);
            continue;
        }
        listing.insert(&fresh, std::make_unique<ptxtree::Raw>(0, Bytes("new")));
        std::vector<Bytes> want = names_before, want_parts = parts_before;
        want.insert(want.begin() + static_cast<std::ptrdiff_t>(*c.at), c.name);
        want_parts.insert(want_parts.begin() + static_cast<std::ptrdiff_t>(*c.at) + 1, "new");
        EXPECT_EQ(names(), want);
        EXPECT_EQ(parts(), want_parts);  // the record just after the count run and the records before it
    }
}

// ---- clip records of one channel ------------------------------------------------------------

TEST(ChannelRecords, SetRenameAndRegrowTouchOnlyTheirFields) {
    const Bytes guid(16, '\x11'), save(12, '\x22');
    auto src = addclips::make_part("st", 0, 1000, 3, guid, save, false);
    const Bytes before = templatelib::emit(*src);
    addclips::Clip c;
    c.blk = src.get();
    EXPECT_EQ(addstereo::channel(c), 0u);

    const Bytes g2(16, '\x33'), s2(12, '\x44');
    auto copy = addstereo::regrow(*src, g2, s2);
    EXPECT_EQ(templatelib::emit(*src), before) << "the source record is not changed";
    addstereo::rename(*copy, "st.R");
    addstereo::set_channel(*copy, 1);
    c.blk = copy.get();
    EXPECT_EQ(addstereo::channel(c), 1u);
    EXPECT_EQ(refusal([&] { addstereo::set_channel(*copy, 1); }),
              "a new clip's run after its 0x2628 is not the 48-byte form on channel 0");
    // Beside the name, the copy differs in its GUID (twice), its channel and its per-save id.
    const auto& r48 = copy->parts[1].raw()->data;
    EXPECT_EQ(r48.substr(4, 4), Bytes("\x01\x00\x00\x00", 4));
    EXPECT_EQ(r48.substr(23, 16), g2);
    EXPECT_EQ(copy->parts[3].raw()->data.substr(83, 12), s2);
    const auto& name_run = copy->parts[0].block()->parts[0].raw()->data;
    EXPECT_EQ(name_run.substr(0, 8), blocks::mkstr("st.R"));
    EXPECT_EQ(name_run.substr(name_run.size() - 16), g2);
    EXPECT_EQ(name_run.substr(8, name_run.size() - 24), src->parts[0].block()->parts[0].raw()->data.substr(6, name_run.size() - 24));

    // A record whose run after its 0x2628 holds another GUID is refused before any copy.
    src->parts[1].raw()->edit()[23] ^= 1;
    EXPECT_EQ(refusal([&] { addstereo::regrow(*src, g2, s2); }),
              "a whole-file clip's run after its 0x2628 does not hold its GUID at +23");
}

// ---- the tool -----------------------------------------------------------------------------------

struct StereoRun : ::testing::Test {
    sorvant_testing::TempDir d;
    std::string in = d / "in.zud", out = d / "out.zud", audio = d / "st.wav", manifest = d / "m.txt";
    void SetUp() override {
        common::write_file(in, session44({{Bytes("Pad"), 2}, {Bytes("Vox"), 1}}));
        common::write_file(audio, wav24(150000, 44100, 2));
    }
};

TEST_F(StereoRun, TwoPlacementsOfOnePartOnBothLanes) {
    const auto r = run({in, out, audio, "Pad", "Part A=0+48000@0,96000", "--manifest", manifest});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string m = common::read_file(manifest);
    EXPECT_EQ(m, r.out);
    const auto ls = lines(m);
    ASSERT_FALSE(ls.empty());
    EXPECT_EQ(ls[0], "sorvant spike, sixth rung: clips of one stereo audio file on a stereo track, by writing the file");
    // The sections, in order.
    std::size_t at = 0;
    for (const char* s : {"THE AUDIO (read, not changed)", "ASKED FOR, on stereo track 'Pad' (new parts written as clips made on request, H0 = 0)",
                          "ADDED", "CHANGED IN PLACE", "FROM THE WAV, OR INVENTED (Pro Tools would have drawn the invented ones itself)",
                          "RECOMPUTED BY THE TREE", "CHECKS ON THE WRITTEN FILE (read back from disk, parsed afresh)"}) {
        const auto it = std::find(ls.begin() + static_cast<std::ptrdiff_t>(at), ls.end(), s);
        ASSERT_NE(it, ls.end()) << s;
        at = static_cast<std::size_t>(it - ls.begin());
    }
    // Ten checks, the lane check once for each channel: every line after the heading is ok.
    std::size_t oks = 0;
    for (std::size_t k = at + 1; k < ls.size(); ++k) oks += ls[k].rfind("  ok    ", 0) == 0;
    EXPECT_EQ(oks, 11u) << m;
    EXPECT_EQ(oks, ls.size() - at - 1) << m;
    EXPECT_NE(m.find("  44100 Hz, 24 bit, 2 channels in one file, 150000 sample frames; first sample at byte 44; chunks: fmt  data"),
              std::string::npos) << m;
    EXPECT_NE(m.find("  'Part A'                 sample frames 0 to 48000 of the file (48000 long), at 0, 96000"), std::string::npos);
    EXPECT_NE(m.find("  0x262a: 0 clips in IN, 4 in OUT: 0 Part A.L, 1 Part A.R, 2 st.L, 3 st.R"), std::string::npos) << m;
    EXPECT_NE(m.find("  both 0x1052 of 'Pad': count 0 -> 2, in the order of their start: +0 Part A (clips 0 and 1); "
                     "+96000 Part A (clips 0 and 1)"),
              std::string::npos) << m;
    EXPECT_NE(m.find("  0x251a of 'Pad', both sets: byte 6 of the last run 0 -> 1"), std::string::npos);

    // Read afresh: the left lane plays channel 0, the right lane channel 1, at the same starts.
    const auto [lanes, clips] = addstereo::read_back(*parsed(out), "Pad");
    ASSERT_EQ(lanes.size(), 2u);
    for (std::uint32_t ch = 0; ch < 2; ++ch) {
        ASSERT_EQ(lanes[ch].size(), 2u);
        for (std::size_t k = 0; k < 2; ++k) {
            EXPECT_EQ(lanes[ch][k].name, Bytes(ch ? "Part A.R" : "Part A.L"));
            EXPECT_EQ(lanes[ch][k].channel, ch);
            EXPECT_EQ(lanes[ch][k].start, k ? 96000u : 0u);
            EXPECT_EQ(static_cast<std::uint64_t>(lanes[ch][k].length), 48000u);
        }
    }
    std::vector<std::pair<Bytes, std::uint32_t>> got;
    for (const auto& c : clips) got.emplace_back(c.name, c.channel);
    EXPECT_EQ(got, (std::vector<std::pair<Bytes, std::uint32_t>>{{"Part A.L", 0}, {"Part A.R", 1}, {"st.L", 0}, {"st.R", 1}}));
}

TEST_F(StereoRun, ASecondRunFindsTheFileAndItsClips) {
    const std::string mid = d / "mid.zud";
    ASSERT_EQ(run({in, mid, audio, "Pad", "Part A=0+48000@0"}).status, 0);
    // The held file, its whole-file pair and the part are found; new names sort before the
    // held ones and move every held row's clip number.
    const auto r = run({mid, out, audio, "Pad", "Part A=0+48000", "B=1000+500@60000", "st=0+150000@100000"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("IN holds the WAV already, as file 0 of the 0x1003 list: nothing added for it"), std::string::npos);
    EXPECT_NE(r.out.find("'Part A.L' is in the clip list already"), std::string::npos);
    EXPECT_NE(r.out.find("'st' is the whole-file clip"), std::string::npos);
    EXPECT_NE(r.out.find("0x104f clip numbers already in IN: 2 moved, 0 left, 0 of other lists left"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("file GUID"), std::string::npos) << "no file imported";
    const auto [lanes, clips] = addstereo::read_back(*parsed(out), "Pad");
    ASSERT_EQ(lanes.size(), 2u);
    std::vector<std::pair<Bytes, std::uint64_t>> right;
    for (const auto& row : lanes[1]) right.emplace_back(row.name, row.start);
    EXPECT_EQ(right, (std::vector<std::pair<Bytes, std::uint64_t>>{{"Part A.R", 0}, {"B.R", 60000}, {"st.R", 100000}}));
}

TEST_F(StereoRun, Refusals) {
    const std::string wav48 = d / "w48.wav", mono = d / "mono.wav", other = d / "other.wav", drums = d / "Drums.wav";
    common::write_file(wav48, wav24(150000, 48000, 2));
    common::write_file(mono, wav24(150000, 44100, 1));
    common::write_file(other, wav24(150000, 44100, 2));
    common::write_file(drums, wav24(150000, 44100, 2));
    const std::string held = d / "held.zud";
    ASSERT_EQ(run({in, held, other, "Pad", "Drums=0+100"}).status, 0);
    const std::string link = d / "link.zud", hard = d / "hard.txt";
    std::filesystem::create_symlink(in, link);
    std::filesystem::create_hard_link(in, hard);
    const Bytes in_bytes = common::read_file(in);
    const std::vector<tool_testing::Expected> cases = {
        {{in, out, wav48, "Pad", "A=0+100@0"}, 1, "REFUSED: the WAV is 48000 Hz and the session 44100 Hz"},
        {{in, out, audio, "Pad", "A=0+1000@0", "B=0+1000@999"}, 1,
         "REFUSED: clips would overlap on 'Pad' (0..1000 and 999..1999): not taught"},
        {{held, out, drums, "Pad", "A=0+100@0"}, 1, "REFUSED: the clip list already holds a clip named 'Drums.L'"},
        {{held, out, other, "Pad", "Drums=0+200"}, 1,
         "REFUSED: the clip list already holds a clip named 'Drums.L' that is not this part"},
        {{in, out, mono, "Pad", "A=0+100@0"}, 1, "REFUSED: the WAV is 1 channel(s), 24 bit: only stereo was taught here"},
        {{in, out, audio, "Vox", "A=0+100@0"}, 1, "REFUSED: track b'Vox' is not one two-channel 0x1014 (channels: [1])"},
        {{in, out, audio, "Bass", "A=0+100@0"}, 1, "REFUSED: 0 tracks are named 'Bass'"},
        {{in, out, audio, "Pad", "A=0+100@0", "--playlist", "Vox"}, 1, "REFUSED: the playlist b'Vox' is a track's own"},
        {{in, out, audio, "Pad", "A=0+100@0", "--playlist", "Pad.01"}, 1,
         "REFUSED: the playlist b'Pad.01' is not one two-channel 0x1014 (channels: None)"},
        {{in, out, audio, "Pad", "st=0+100@0"}, 1, "REFUSED: 'st' is the name of the whole-file clip: give it as 0+150000"},
        {{in, out, audio, "Pad", "X=0+10^2"}, 1,
         "REFUSED: a PART with a pitch is a stretched one (NAME=START+LENGTH~PLAYED^SEMITONES): 'X=0+10^2'"},
        {{in, out, audio, "Pad", "A=0+100@0", "--seed", "x"}, 1,
         "REFUSED: --seed wants a digest of 64 hexadecimal digits, not 'x'"},
        {{in, out, audio, "Pad"}, 2, "usage: addstereo IN.zud OUT.zud AUDIO.wav TRACK PART [PART ...] [--auto] [--manifest FILE]"},
        {{in, link, audio, "Pad", "A=0+100@0"}, 2, "refusing to write over the source"},
        {{in, out, audio, "Pad", "A=0+100@0", "--manifest", hard}, 2, "refusing to write the manifest over the source"},
        {{in, audio, audio, "Pad", "A=0+100@0"}, 2, "refusing to write OUT over " + audio + ", which the run reads"},
    };
    for (const auto& c : cases) {
        const auto r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.first_line;
        EXPECT_EQ(tool_testing::first_line(r.out), c.first_line);
        EXPECT_FALSE(std::filesystem::exists(out)) << c.first_line;
        EXPECT_EQ(common::read_file(in), in_bytes) << c.first_line;
    }
}

TEST_F(StereoRun, TheHeldRunWritesWhatTheCommandLineWrites) {
    ASSERT_EQ(run({in, out, audio, "Pad", "Part A=0+48000@0,96000"}).status, 0);
    ptxtree::Held s = ptxtree::hold(common::read_file(in));
    addstereo::run_held({"addstereo", "IN", "OUT", audio, "Pad", "Part A=0+48000@0,96000"}, s);
    EXPECT_EQ(s.raw(), common::read_file(out));
    // With a seed, both draw their ids from it, and not from IN's digest.
    const std::string seed(64, '7');
    std::filesystem::remove(out);
    ASSERT_EQ(run({in, out, audio, "Pad", "Part A=0+48000@0,96000", "--seed", seed}).status, 0);
    ptxtree::Held seeded = ptxtree::hold(common::read_file(in));
    addstereo::run_held({"addstereo", "--seed", seed, "--", "IN", "OUT", audio, "Pad", "Part A=0+48000@0,96000"}, seeded);
    EXPECT_EQ(seeded.raw(), common::read_file(out));
    EXPECT_FALSE(seeded.raw() == s.raw());
    ptxtree::Held t = ptxtree::hold(common::read_file(in));
    EXPECT_EQ(refusal([&] { addstereo::run_held({"addstereo", "IN", "OUT", audio, "Vox", "A=0+1@0"}, t); }),
              "track b'Vox' is not one two-channel 0x1014 (channels: [1])");
}

// Runs on a held session of the fixture's with what they keep (kept_s), and the same runs afresh
// (fresh_s), with a second stereo file and a mono one.
struct KeptStereoRuns : StereoRun {
    std::string other = d / "other.wav", mono = d / "mono.wav";
    Bytes start;
    ptxtree::Held kept_s, fresh_s;
    addclips::Kept kept;
    void SetUp() override {
        StereoRun::SetUp();
        common::write_file(other, wav24(30000, 44100, 2));
        common::write_file(mono, wav24(20000, 44100, 1));
        start = common::read_file(in);
        kept_s = ptxtree::hold(start);
        fresh_s = ptxtree::hold(start);
    }
};

// Runs one after another on a held session, stereo and mono, with what they keep and each afresh,
// write the same bytes: a stereo file imported, another part of it, a second stereo file, a mono
// run between, an alternate playlist and a run on it, the first file again. The session's ids are
// indexed once.
TEST_F(KeptStereoRuns, RunsThatKeepTheirReadWriteWhatFreshRunsWrite) {
    struct Step {
        const char* tool;
        std::vector<std::string> words;
    };
    const Step steps[] = {
        {"addstereo", {audio, "Pad", "A=0+1000@0", "B=1000+500@2000"}},
        {"addstereo", {audio, "Pad", "C=0+10@5000", "A=0+1000@8000"}},
        {"addstereo", {other, "Pad", "D=5+5@10000"}},
        {"addclips", {mono, "Vox", "m1=0+100@0"}},
        {"addstereo", {audio, "Pad", "E=7+7@12000"}},
        {"addalts", {"Pad", "Pad.01"}},
        {"addstereo", {"--playlist", "Pad.01", "--", "IN", "OUT", other, "Pad", "F=0+10@0", "D=5+5@100"}},
        {"addclips", {mono, "Vox", "m2=100+10@500"}},
        {"addstereo", {audio, "Pad", "G=1+1@20000"}},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(std::string(st.tool) + " " + st.words[1]);
        std::vector<std::string> argv{st.tool};
        if (st.words[0] != "--playlist") argv.insert(argv.end(), {"IN", "OUT"});
        argv.insert(argv.end(), st.words.begin(), st.words.end());
        if (std::string(st.tool) == "addalts") {
            const std::weak_ptr<const Bytes> was = kept_s.plain.share();
            std::vector<Bytes> made;
            addalts::run_held(argv, kept_s, &made);
            kept.grew(was, kept_s, made);
            addalts::run_held(argv, fresh_s);
        } else if (std::string(st.tool) == "addclips") {
            addclips::run_held(argv, kept_s, kept);
            addclips::run_held(argv, fresh_s);
        } else {
            addstereo::run_held(argv, kept_s, kept);
            addstereo::run_held(argv, fresh_s);
        }
        ASSERT_TRUE(Bytes(kept_s.raw()) == Bytes(fresh_s.raw())) << "the sessions differ";
    }
    EXPECT_EQ(kept.indexed(), 1);
    // A refused run leaves nothing kept that the next run would use.
    EXPECT_NE(refusal([&] { addstereo::run_held({"addstereo", "IN", "OUT", audio, "Vox", "A=0+1@0"}, kept_s, kept); }),
              "(no refusal)");
}

// The runs of a batch edit the one tree and write it once, before another tool runs and at its
// end: what they write is what the same runs write each in turn, none writes the session, and a
// refusal in the batch says what the run says alone and leaves nothing unwritten to write.
TEST_F(KeptStereoRuns, ABatchOfRunsWritesOnceWhatTheRunsWriteEachInTurn) {
    kept.batch(true);
    // The runs of one batch draw from one digest, as a stage's do.
    const std::string seed = common::hex(common::sha256(start));
    struct Step {
        const char* tool;
        std::vector<std::string> words;
    };
    const Step steps[] = {
        {"addstereo", {audio, "Pad", "A=0+1000@0", "B=1000+500@2000"}},
        {"addclips", {mono, "Vox", "m1=0+100@0"}},
        {"addclips", {mono, "Vox", "0m=0+10@3000"}},  // first in the list: the rows of Pad move
        {"addstereo", {audio, "Pad", "C=0+10@5000", "A=0+1000@8000"}},
        {"addstereo", {other, "Pad", "D=5+5@10000"}},
        {"addclips", {mono, "Vox", "m2=100+10@500", "m1=0+100@1000"}},
        {"addalts", {"Pad", "Pad.01"}},
        {"addstereo", {"--playlist", "Pad.01", "--", "IN", "OUT", other, "Pad", "F=0+10@0", "D=5+5@100"}},
        {"addstereo", {audio, "Pad", "G=1+1@20000"}},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(std::string(st.tool) + " " + st.words[1]);
        std::vector<std::string> argv{st.tool};
        if (std::string(st.tool) != "addalts") argv.insert(argv.end(), {"--seed", seed});
        if (st.words[0] != "--playlist") argv.insert(argv.end(), {"IN", "OUT"});
        argv.insert(argv.end(), st.words.begin(), st.words.end());
        if (std::string(st.tool) == "addalts") {
            kept.write(kept_s);
            ASSERT_TRUE(Bytes(kept_s.raw()) == Bytes(fresh_s.raw())) << "the sessions differ";
            const std::weak_ptr<const Bytes> was = kept_s.plain.share();
            std::vector<Bytes> made;
            addalts::run_held(argv, kept_s, &made);
            kept.grew(was, kept_s, made);
            addalts::run_held(argv, fresh_s);
            continue;
        }
        const int writes = ptxtree::Held::writes();
        if (std::string(st.tool) == "addclips") addclips::run_held(argv, kept_s, kept);
        else addstereo::run_held(argv, kept_s, kept);
        EXPECT_EQ(ptxtree::Held::writes(), writes);
        EXPECT_TRUE(kept.unwritten());
        if (std::string(st.tool) == "addclips") addclips::run_held(argv, fresh_s);
        else addstereo::run_held(argv, fresh_s);
    }
    kept.write(kept_s);
    EXPECT_FALSE(kept.unwritten());
    ASSERT_TRUE(Bytes(kept_s.raw()) == Bytes(fresh_s.raw())) << "the sessions differ";
    EXPECT_EQ(kept.indexed(), 1);
    // A refusal in a batch: the run's own words, and nothing left to write.
    addstereo::run_held({"addstereo", "--seed", seed, "IN", "OUT", audio, "Pad", "H=0+10@30000"}, kept_s, kept);
    const std::vector<std::string> bad{"addstereo", "--seed", seed, "IN", "OUT", audio, "Pad", "I=0+10@30005"};
    ptxtree::Held alone = ptxtree::hold(Bytes(kept_s.raw()));
    const std::string said = refusal([&] { addstereo::run_held(bad, kept_s, kept); });
    EXPECT_NE(said, "(no refusal)");
    EXPECT_FALSE(kept.unwritten());
    addstereo::run_held({"addstereo", "--seed", seed, "IN", "OUT", audio, "Pad", "H=0+10@30000"}, alone);
    EXPECT_EQ(refusal([&] { addstereo::run_held(bad, alone); }), said);
}

// A playlist run in a batch edits the tree the clip runs left unwritten and leaves it unwritten:
// the one write holds what the same runs write each in turn, its ids drawn past those of the
// blocks not yet written; a refusal says what the run says alone.
TEST_F(KeptStereoRuns, APlaylistRunInABatchEditsTheUnwrittenTree) {
    kept.batch(true);
    const std::string seed = common::hex(common::sha256(start));
    auto clip_run = [&](std::vector<std::string> argv) {
        argv.insert(argv.begin() + 1, {"--seed", seed});
        if (argv[0] == "addclips") {
            addclips::run_held(argv, kept_s, kept);
            addclips::run_held(argv, fresh_s);
        } else {
            addstereo::run_held(argv, kept_s, kept);
            addstereo::run_held(argv, fresh_s);
        }
    };
    auto alts_run = [&](const std::vector<std::string>& argv, bool carry = true) {
        const auto unwritten = kept.unwritten_bytes();
        ASSERT_TRUE(unwritten.has_value());
        const int blocks_in = kept_s.tree->nblocks;
        // The ids counted as the runs go, as the pipeline counts them, are those of a scan of
        // plain and every byte not yet written.
        const addalts::Lists S = addalts::lists(*kept_s.tree, kept_s.plain);
        EXPECT_EQ(addalts::fresh_ids(S, kept_s.plain, 6, kept.id_counts(kept_s)), addalts::fresh_ids(S, kept_s.plain, 6, *unwritten));
        const addalts::Unwritten u = carry ? addalts::run_unwritten(argv, kept_s, kept.id_counts(kept_s), &kept.index_carried())
                                           : addalts::run_unwritten(argv, kept_s, kept.id_counts(kept_s));
        kept.edited(kept_s, u.made, u.blocks, blocks_in, u.added, &addalts::check_written);
        addalts::run_held(argv, fresh_s);
    };
    const int writes = ptxtree::Held::writes();
    clip_run({"addstereo", "IN", "OUT", audio, "Pad", "A=0+1000@0"});
    alts_run({"addalts", "IN", "OUT", "Pad", "Pad.01", "Pad.02"});
    clip_run({"addstereo", "--playlist", "Pad.01", "--", "IN", "OUT", other, "Pad", "F=0+10@0"});
    clip_run({"addclips", "IN", "OUT", mono, "Vox", "m1=0+100@0"});
    alts_run({"addalts", "IN", "OUT", "Vox", "Vox.01"});
    alts_run({"addalts", "IN", "OUT", "Pad", "Pad.03"});  // on the index the run before installed
    alts_run({"addalts", "IN", "OUT", "Vox", "Vox.02"}, false);
    alts_run({"addalts", "IN", "OUT", "Pad", "Pad.04"});  // the index it carries is not the tree's
    clip_run({"addclips", "--playlist", "Vox.01", "--", "IN", "OUT", mono, "Vox", "m2=100+10@500"});
    clip_run({"addstereo", "IN", "OUT", audio, "Pad", "B=1000+500@2000"});
    EXPECT_EQ(ptxtree::Held::writes(), writes + 10);  // the runs each in turn on fresh_s
    kept.write(kept_s);
    EXPECT_EQ(ptxtree::Held::writes(), writes + 11);
    ASSERT_TRUE(Bytes(kept_s.raw()) == Bytes(fresh_s.raw())) << "the sessions differ";
    EXPECT_EQ(kept.indexed(), 1);
    // A name taken: refused as alone.
    clip_run({"addclips", "IN", "OUT", mono, "Vox", "m3=0+10@3000"});
    const std::vector<std::string> bad{"addalts", "IN", "OUT", "Vox", "Pad.02"};
    const std::string said = refusal([&] { addalts::run_unwritten(bad, kept_s, templatelib::scanned(kept_s.plain, *kept.unwritten_bytes())); });
    EXPECT_EQ(said, refusal([&] { addalts::run_held(bad, fresh_s); }));
    EXPECT_NE(said, "(no refusal)");
}

// The one write's checks: another writer's, made beside the clip runs' own, refuse first where
// both would, as when they were made first; each alone refuses in its own words, and nothing is
// left to write.
TEST_F(KeptStereoRuns, AnotherWritersChecksOfTheOneWriteRefuseFirst) {
    const std::string seed = common::hex(common::sha256(start));
    static constexpr auto theirs = +[](const ptxtree::Tree&, int) { throw blocks::Refuse("FAIL  their check"); };
    static constexpr auto passes = +[](const ptxtree::Tree&, int) {};
    struct Case {
        bool theirs_fail, ours_fail;
        const char* said;
    };
    for (const Case& c : {Case{true, true, "FAIL  their check"}, Case{true, false, "FAIL  their check"},
                          Case{false, true, "FAIL  blocks: "}, Case{false, false, "(no refusal)"}}) {
        SCOPED_TRACE(std::string(c.theirs_fail ? "theirs " : "") + (c.ours_fail ? "ours" : ""));
        ptxtree::Held s = ptxtree::hold(start);
        addclips::Kept k;
        k.batch(true);
        addstereo::run_held({"addstereo", "--seed", seed, "IN", "OUT", audio, "Pad", "A=0+1000@0"}, s, k);
        const int blocks_in = s.tree->nblocks;
        const addalts::Unwritten u = addalts::run_unwritten({"addalts", "IN", "OUT", "Pad", "Pad.01"}, s, k.id_counts(s));
        // A count of blocks added that the written session does not hold fails the runs' own check
        // (and the playlist writer's, which counts them too: a check that passes stands for it).
        void (*check)(const ptxtree::Tree&, int) = c.theirs_fail ? theirs : c.ours_fail ? passes : &addalts::check_written;
        k.edited(s, u.made, u.blocks, blocks_in, u.added + (c.ours_fail ? 1 : 0), check);
        const std::string said = refusal([&] { k.write(s); });
        EXPECT_EQ(said.substr(0, std::string(c.said).size()), c.said) << said;
        EXPECT_FALSE(k.unwritten());
    }
}

}  // namespace
