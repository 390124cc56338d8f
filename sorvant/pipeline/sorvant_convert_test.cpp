// The session writer pipeline: a plan's audio tracks written into a new session folder and
// read back, the audio copies, the clip tool runs, the session's folder lists, and the
// refusals that leave no session behind.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/unicode_text.hpp"
#include "sorvant/files/srconv.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/session/trackrows.hpp"
#include "sorvant/writers/timeline/sessionpaths.hpp"
#include "sorvant/writers/mix/setauto.hpp"
#include "sorvant/writers/mix/setdepth.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/writers/tracks/addmaster.hpp"
#include "sorvant/pipeline/sorvant_timesteps.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"
#include "sorvant/testing/pipeline_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/files/volpath.hpp"

namespace {

namespace fs = std::filesystem;
using common::Bytes;
using namespace sorvant;
using namespace sorvant_testing;

// A PCM WAV of 16-bit samples.
Bytes wav(int channels, std::uint32_t rate, std::uint32_t frames) {
    // Writes the low n bytes of v, least significant first, as RIFF stores its numbers: le(36 +
    // 200, 4) gives ec 00 00 00. Higher bytes are dropped without complaint.
    auto le = [](std::uint32_t v, int n) {
        Bytes b;
        for (int k = 0; k < n; ++k) b += static_cast<char>((v >> (8 * k)) & 0xff);
        return b;
    };
    // Two bytes a sample, one sample per channel in each frame: wav(1, 48000, 100) holds 200 bytes
    // of data. The RIFF size field counts what follows it, which is 36 header bytes and the data,
    // so 236 there and a file of 244 bytes.
    const std::uint32_t data = frames * 2u * static_cast<std::uint32_t>(channels);
    Bytes b = "RIFF" + le(36 + data, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(channels, 2) + le(rate, 4) +
              le(rate * 2 * channels, 4) + le(2 * channels, 2) + le(16, 2) + "data" + le(data, 4);
    // A ramp in steps of 37, so neighbouring samples differ and a copy can be told from silence.
    // The loop runs over the samples of every channel together, and le keeps the low 16 bits where
    // the product outgrows them, as from k = 1772 on.
    for (std::uint32_t k = 0; k < data / 2; ++k) b += le(k * 37u, 2);
    return b;
}

// Shared ground of the conversion tests: a directory of the test's own, the empty template
// session, and helpers that make plans and folders and catch refusals. A session folder that
// already holds "Audio Files" makes the pipeline throw, so a test that converts twice takes a new
// folder name or removes the old folder first.
struct Convert : ::testing::Test {
    void SetUp() override {
        started();
    }
    TempDir d;
    const std::string tmpl = std::string(QUORVEL_BIN) + "/sorvant_empty_48k24.zud";

    // A plan of the named tracks at the widths given.
    PlanPtr plan_of(const std::vector<std::pair<std::string, int>>& tracks) { return tracks_plan(d / "song.rpp", tracks); }
    // An existing folder is kept with what it holds, not emptied, so calling this again does not
    // give a fresh session folder.
    std::string folder(const std::string& name) {
        fs::create_directories(d / name);
        return d / name;
    }
    // The sentence of the refusal f ends in, or nullopt where f finishes. Other exceptions pass
    // through, which is why a failure of the file system is tested with EXPECT_THROW instead.
    std::optional<std::string> refusal(const std::function<void()>& f) {
        try {
            f();
        } catch (const Refuse& r) {
            return std::string(r.what());
        }
        return std::nullopt;
    }
};

TEST_F(Convert, AMonoAndAStereoTrackWrittenAndReadBack) {
    PlanPtr plan = plan_of({{"Kick", 1}, {"Pad", 2}});
    // Step files are certain to be written only this way, since the session may otherwise be held
    // in memory between steps; the check for step00.zud below relies on it.
    plan->run->literal_steps = true;  // the step file of step 0
    const std::string out = folder("Song"), work = folder("work");
    Converted c = convert(plan, tmpl, out, "Song", work);
    EXPECT_EQ(c.session, out + "/Song.zud");
    // The plan places no clips, so no clip tool is run.
    EXPECT_TRUE(c.runs.empty());
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(out)) entries.push_back(e.path().filename().string());
    // A directory is listed in no promised order, so the names are sorted before they are
    // compared.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"Audio Files", "Song.zud"}));
    // The folder is made even though the plan has no file records to copy into it.
    EXPECT_TRUE(fs::is_empty(out + "/Audio Files"));
    EXPECT_TRUE(fs::is_regular_file(work + "/step00.zud"));

    // The container reads it back byte for byte, with no size to recompute and a usable index.
    ptxtree::Loaded l = ptxtree::load(c.session);
    ptxtree::Findings f;
    EXPECT_EQ(l.tree->to_file_bytes(&f), l.raw);
    EXPECT_TRUE(f.empty());
    EXPECT_TRUE(l.tree->index.has_value());
    EXPECT_NO_THROW(l.tree->coverage());
    EXPECT_EQ(tracks_of(l.raw), (std::vector<std::pair<Bytes, int>>{{"Kick", 1}, {"Pad", 2}}));

    // Every folder list names the session folder; the step log says so.
    const auto list = volpath::folder_list(out);
    const Bytes want = sessionpaths::joined(list);
    auto got = sessionpaths::show(l.raw, {list.front()});
    EXPECT_EQ(got.size(), 4u);  // two tracks, the one save of the history, the bounce folder
    // rfind from position 0 can match only at the start, so this is a prefix test: a list may go
    // on below the session folder, as a bounce folder's does, but must begin with it.
    for (const auto& [ct, folder] : got) EXPECT_EQ(folder.rfind(want, 0), 0u) << folder;
    // With no levels, lanes, markers or clips planned, the other steps leave no line, and just the
    // colour coding and the folder lists are logged.
    ASSERT_EQ(c.mix_log.size(), 2u);
    EXPECT_EQ(c.mix_log[0], "colorscheme: Default Track Color Coding Track Type and Default Clip Color Coding Tracks "
                            "and MIDI Channels -> None and Track Color");
    EXPECT_EQ(c.mix_log[1], "sessionpaths: the session's folders made " + common::utf8_lenient(want) +
                                ": in 2 audio track(s), 1 save(s) of its history and its bounce folder (the empty "
                                "session's were e:\\Sorvant\\Templates)");

    // The same plan converted again into the same place gives the same bytes.
    fs::remove_all(out);
    fs::remove_all(work);
    // The place must be the same one, because the folder lists inside the session name it.
    // literal_steps is not set here as it was above, so where the steps run in memory they must
    // still give the very bytes the step files gave.
    Converted again = convert(plan_of({{"Kick", 1}, {"Pad", 2}}), tmpl, folder("Song"), "Song", folder("work"));
    EXPECT_EQ(common::read_file(again.session), l.raw);
}

TEST_F(Convert, AMasterLevelBecomesAMasterFaderTrackLast) {
    PlanPtr plan = plan_of({{"Kick", 1}});
    // Levels are whole tenths of a decibel: -60 is the -6.0 dB of the log line below, and -1440
    // further down is logged as -inf.
    plan->master = -60;
    Converted c = convert(plan, tmpl, folder("Song"), "Song", folder("work"));
    // The conversion writes the name it chose into the plan, where later steps and the caller find
    // it.
    EXPECT_EQ(plan->master_name, "Master 1");
    EXPECT_TRUE(plan->not_written.empty());
    EXPECT_EQ(addmaster::read_master(common::read_file(c.session)), (addmaster::Master{"Master 1", -60}));
    EXPECT_EQ(c.mix_log.at(0), "addmaster: master fader track 'Master 1', fader -6.0 dB, the session's last track");

    // A volume envelope: the fader at its value at the start, the breakpoints on the lane.
    PlanPtr env = plan_of({{"Kick", 1}});
    env->master = -1440;
    // The first number is the level before the first breakpoint; each breakpoint is a sample and a
    // level. This lane rises from -inf at sample 0 to 0 dB at sample 48000, one second in at 48
    // kHz.
    env->master_auto = std::pair<int, setauto::Breakpoints>{-1440, {{0, -1440}, {48000, 0}}};
    Converted e = convert(env, tmpl, folder("Song2"), "Song2", folder("work2"));
    EXPECT_EQ(e.mix_log.at(0), "addmaster: master fader track 'Master 1', fader -inf, the session's last track");
    // Searched for anywhere in the log, so lines of other steps around it do not matter to this
    // test.
    EXPECT_NE(std::find(e.mix_log.begin(), e.mix_log.end(),
                        "setauto: the master fader: volume lane, 2 breakpoint(s) from sample 0 to 48000, the fader before them -inf"),
              e.mix_log.end());

    PlanPtr level = plan_of({{"Kick", 1}});
    Converted none = convert(level, tmpl, folder("Song3"), "Song3", folder("work3"));
    EXPECT_FALSE(level->master_name) << "a master at 0 dB asks for no master fader";
    EXPECT_EQ(addmaster::read_master(common::read_file(none.session)), std::nullopt);
}

// Numbers are tried from 1 and the first free one is taken: with 1 and 2 in use the answer is 3,
// but with just 2 in use it is 1. Names are compared with their case, so "master 1" does not take
// "Master 1".
TEST_F(Convert, MasterTrackNameIsTheLeastNoTrackBears) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{}, "Master 1"},
        {{"Master 1", "Master 2"}, "Master 3"},
        {{"master 1"}, "Master 1"},
        {{"Master 2"}, "Master 1"},
    };
    for (const auto& [names, want] : cases) {
        std::vector<std::pair<std::string, int>> tracks;
        for (const auto& n : names) tracks.emplace_back(n, 1);
        EXPECT_EQ(master_track_name(*plan_of(tracks)), want);
    }
    PlanPtr aux = plan_of({});
    // Aux tracks count as well as audio tracks: with no audio track at all, an aux named "Master
    // 1" still pushes the master to 2.
    aux->auxes.emplace_back().name = "Master 1";
    EXPECT_EQ(master_track_name(*aux), "Master 2");
}

TEST_F(Convert, TracksWithoutTracksAndTracksOfOneName) {
    // Every plan's run with the step files of step 0.
    auto literal = [&](const std::vector<std::pair<std::string, int>>& tracks) {
        PlanPtr p = plan_of(tracks);
        p->run->literal_steps = true;
        return p;
    };
    PlanPtr empty = literal({});
    const std::string work = folder("w1");
    Converted c = convert(empty, tmpl, folder("Empty"), "Empty", work);
    // With no track to add, step 0 hands the template on byte for byte.
    EXPECT_EQ(common::read_file(work + "/step00.zud"), common::read_file(tmpl));
    EXPECT_TRUE(tracks_of(common::read_file(c.session)).empty());

    // A name beyond ASCII reaches the adder as its UTF-8 bytes.
    Converted u = convert(literal({{"Caf\xc3\xa9 \xe2\x99\xaa", 1}}), tmpl, folder("U"), "U", folder("w2"));
    EXPECT_EQ(tracks_of(common::read_file(u.session)), (std::vector<std::pair<Bytes, int>>{{"Caf\xc3\xa9 \xe2\x99\xaa", 1}}));

    const std::string w3 = folder("w3");
    // The names alone clash here: a mono and a stereo track are refused as surely as two of one
    // width.
    auto why = refusal([&] { convert(literal({{"Kick", 1}, {"Kick", 2}}), tmpl, folder("Twice"), "Twice", w3); });
    ASSERT_TRUE(why);
    EXPECT_EQ(why->rfind("IN already has a track named", 0), 0u) << *why;
    // The refusal comes before the adder's output is written, so no step file is left to be taken
    // for a good one.
    EXPECT_FALSE(fs::exists(w3 + "/step00.zud"));

    // A session folder that already holds "Audio Files" fails before anything is written.
    const std::string taken = folder("Taken");
    fs::create_directories(taken + "/Audio Files");
    // The folder's creation fails in the file system, not as a Refuse, so the refusal helper would
    // let this exception through. The missing step file shows that the audio folder is made before
    // the template is worked on.
    EXPECT_THROW(convert(literal({{"A", 1}}), tmpl, taken, "Taken", folder("w4")), std::system_error);
    EXPECT_FALSE(fs::exists(d / "w4/step00.zud"));
}

TEST_F(Convert, ReadBackThatContradictsThePlan) {
    PlanPtr plan = plan_of({{"Kick", 1}, {"Pad", 2}});
    // The pipeline and the test share one plan. Changing the plan after the session is written is
    // how a contradiction is made here without touching the session's bytes.
    Pipeline p(plan, tmpl, folder("Song"), "Song", folder("work"));
    // Step numbers are padded to two digits and grow beyond them when needed: 7 gives step07, 100
    // gives step100.
    EXPECT_EQ(p.work_file(7, ".zud"), d / "work/step07.zud");
    EXPECT_EQ(p.work_file(100, ".manifest.txt"), d / "work/step100.manifest.txt");
    // The stages are made one by one in the order run() needs: the copies before the tracks, the
    // tracks before the clips. read_back then has a written session to judge and can be called
    // again and again.
    p.audio_copies();
    p.audio_tracks();
    p.part_clips();
    sorvant_testing::write_after_clips(p);
    plan->tracks[1].width = 1;
    EXPECT_EQ(refusal([&] { p.read_back(); }),
              "the written session, read back, holds tracks [(b'Kick', 1), (b'Pad', 2)], not [(b'Kick', 1), (b'Pad', 1)]");
    // Putting the width back makes the read-back pass, which shows that the refusal came from the
    // changed plan and that a refused read-back can be repeated.
    plan->tracks[1].width = 2;
    EXPECT_EQ(refusal([&] { p.read_back(); }), std::nullopt);
    // Just tracks_raw has changed since the read-back that passed, so the refusal below shows that
    // the track list is judged on this snapshot; the session file itself still holds both tracks.
    p.tracks_raw = common::read_file(tmpl);  // bytes without the tracks
    EXPECT_EQ(refusal([&] { p.read_back(); }),
              "the written session, read back, holds tracks [], not [(b'Kick', 1), (b'Pad', 2)]");
}

TEST_F(Convert, StripStepsAndAutomationWrittenAndReadBack) {
    PlanPtr plan = plan_of({{"Kick", 1}, {"Pad", 2}, {"Vox", 1}});
    TrackRec& kick = plan->tracks[0];
    kick.mute = true;
    // The fader is in tenths of a decibel and the pan runs from -100 to 100, so Kick stands at
    // -6.0 dB, 30 to the left.
    kick.mix = Mix{-60, -30, std::nullopt, std::nullopt};
    TrackRec& pad = plan->tracks[1];
    pad.amode = 2;
    // A lane is its value before the first breakpoint, then pairs of sample and value. For mutes 1
    // is muted: Pad sounds at first, is muted from sample 96000 and sounds again from 240000.
    pad.mauto = Lane{0, {{96000, 1}, {240000, 0}}};
    // Two breakpoints one sample apart make a step rather than a ramp: 0 dB up to sample 95999,
    // then -6.0 dB from 96000.
    pad.vauto = Lane{0, {{95999, 0}, {96000, -60}}};
    // A stereo track has two pan knobs, each with a lane of its own; "panr" is the right one's, at
    // +100 until its breakpoint at sample 10.
    pad.pauto2 = std::map<std::string, Lane>{{"panr", Lane{100, {{10, 50}}}}};
    TrackRec& vox = plan->tracks[2];
    vox.pauto = Lane{0, {{48000, 0}, {48048, 20}}};
    plan->depth = "6.0";
    Pipeline p(plan, tmpl, folder("Song"), "Song", folder("work"));
    const Converted c = p.run();
    // The mute and mix lines as the tools give them, the Pan Depth's and the automation's behind
    // their tool's name, in the order the steps run.
    ASSERT_EQ(c.mix_log.size(), 12u) << common::join(c.mix_log, "\n");
    EXPECT_EQ(c.mix_log[0].rfind("track 1 'Kick' (mono): MUTED; three bytes 0 -> 1", 0), 0u);
    EXPECT_EQ(c.mix_log[2].rfind("track 1 'Kick' (mono): fader +0.0 dB -> -6.0 dB; pan 0 -> -30;", 0), 0u);
    // Four strip lines at the front and two closing lines are cut off, which leaves 12 - 4 - 2 =
    // 6. The automation goes by kind and not by track: modes, mutes, pans, then volumes, so Vox's
    // pan lane stands between lanes of Pad.
    EXPECT_EQ(std::vector<std::string>(c.mix_log.begin() + 4, c.mix_log.end() - 2),
              (std::vector<std::string>{
                  "setdepth: 0x1028 +109: 2 -> 4 (Pan Depth -3.0 dB -> -6.0 dB); 1 byte of the unscrambled file differs",
                  "setauto: track 'Pad': automation mode Read -> Touch (byte +1 and +2 of the 0x102d run)",
                  "setauto: track 'Pad': mute lane, 2 breakpoint(s); sounding at the start",
                  "setauto: track 'Vox': pan lane, 2 breakpoint(s) from sample 48000 to 48048, the pan before them +0",
                  "setauto: track 'Pad': right knob's pan lane, 1 breakpoint(s) from sample 10 to 10, the pan before them "
                  "+100",
                  "setauto: track 'Pad': volume lane, 2 breakpoint(s) from sample 95999 to 96000, the fader before them "
                  "+0.0 dB"}));
    EXPECT_EQ(c.mix_log.end()[-2].rfind("colorscheme: ", 0), 0u);
    EXPECT_EQ(c.mix_log.back().rfind("sessionpaths: ", 0), 0u);
    const Bytes written = common::read_file(c.session);
    EXPECT_EQ(setdepth::read_depth(written), "6.0");
    EXPECT_EQ(setauto::read_volume(written, Bytes("Pad")), *pad.vauto);
    // Modes are listed in track order from 0, so 1 is Pad; its 2 is the mode the log calls Touch.
    EXPECT_EQ(setauto::read_modes(written).at(1).mode, 2);

    // Each comparison of the read-back names what it read and what the plan asked for.
    kick.mute = false;
    EXPECT_EQ(refusal([&] { p.read_back(); }),
              "the written session, read back, holds tracks [(b'Kick', 1, True), (b'Pad', 2, False), (b'Vox', 1, "
              "False)], not [(b'Kick', 1, False), (b'Pad', 2, False), (b'Vox', 1, False)]");
    // Each change is undone before the next one is made, so that a refusal can come from one
    // difference alone.
    kick.mute = true;
    kick.mix.pan = -29;
    // Pad was planned without a mix and is expected at 0 dB with its knobs at -100 and 100, a
    // stereo track's default, while an unset mono track stands at 0.
    EXPECT_EQ(refusal([&] { p.read_back(); }),
              "the written session, read back, holds faders and pans [(b'Kick', 1, -60, -30, 0), (b'Pad', 2, 0, -100, "
              "100), (b'Vox', 1, 0, 0, 0)], not [(b'Kick', 1, -60, -29, 0), (b'Pad', 2, 0, -100, 100), (b'Vox', 1, 0, "
              "0, 0)]");
    kick.mix.pan = -30;
    // A plan without a Pan Depth still asks for one: it stands for -3.0 dB, so a session at -6.0
    // contradicts it.
    plan->depth.reset();
    EXPECT_EQ(refusal([&] { p.read_back(); }), "the written session, read back, holds Pan Depth -6.0, not -3.0");
    plan->depth = "6.0";
    EXPECT_EQ(refusal([&] { p.read_back(); }), std::nullopt);
}

TEST_F(Convert, StripsLocationsTimecodeAndMapsWrittenAndReadBack) {
    PlanPtr plan = plan_of({{"Kick", 1}, {"Pad", 2}});
    TrackRec& kick = plan->tracks[0];
    kick.strip.solo = true;
    kick.strip.color = 5;
    kick.strip.height = "large";
    kick.strip.comment = "room mic";
    // Verse is a point at sample 96000 with colour 3. Chorus is a span from 192000 to 288000 and
    // leaves its colour unset.
    plan->markers = {MarkerRec{1, false, 1, "Verse", 96000, std::nullopt, 3},
                     MarkerRec{2, true, 2, "Chorus", 192000, 288000, std::nullopt}};
    plan->tc = std::make_pair(std::string("25"), std::int64_t{0});
    // Places are in ticks, 960000 to the quarter note: 15360000 / 960000 = 16, the "90 BPM at 16
    // quarters" of the log line below.
    plan->tempo = std::vector<std::pair<std::int64_t, double>>{{0, 120.0}, {15360000, 90.0}};
    // Each entry is tick, bar number, beats and beat unit. Sixteen quarters fill four bars of 4/4,
    // so the change to 3/4 at the same tick begins bar 5; tick and bar have to agree.
    plan->meters = std::vector<std::array<std::int64_t, 4>>{{0, 1, 4, 4}, {15360000, 5, 3, 4}};
    Pipeline p(plan, tmpl, folder("Song"), "Song", folder("work"));
    const Converted c = p.run();
    // True if some line of the log begins with head. The rest of that line and its place in the
    // log are left open.
    auto logged = [&](const std::string& head) {
        return std::any_of(c.mix_log.begin(), c.mix_log.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; });
    };
    EXPECT_TRUE(logged("setstrip: track 1 'Kick': solo False -> True")) << common::join(c.mix_log, "\n");
    EXPECT_TRUE(logged("addmarkers: marker 1 'Verse' at sample 96000"));
    EXPECT_TRUE(logged("settc: 0x204d: rate 30, start 0 frame(s) -> rate 25, start 0 frame(s)"));
    EXPECT_TRUE(logged("settempo: 0x2028 Tempo, both copies: 1 event(s) -> 2: 120 BPM at 0 quarters, 90 BPM at 16 "
                       "quarters"));

    // Each part of the read-back refuses a session that differs from the plan.
    struct Case {
        // One planted contradiction: change alters the plan, undo puts it back, and head is how
        // the refusal must begin. An undo that restored too little would leak into the cases after
        // it.
        const char* what;
        std::function<void()> change, undo;
        std::string head;
    } cases[] = {
        {"a colour", [&] { kick.strip.color = 6; }, [&] { kick.strip.color = 5; },
         "the written session, read back, holds the strip of track 'Kick' as "},
        {"a solo", [&] { plan->tracks[1].strip.solo = true; }, [&] { plan->tracks[1].strip.solo = false; },
         "the written session, read back, holds the strip of track 'Pad' as "},
        {"a tempo", [&] { plan->tempo->back().second = 91.0; }, [&] { plan->tempo->back().second = 90.0; },
         "the written session, read back, holds a tempo map of 2 tempo(s), not the 2 asked for"},
        {"a meter", [&] { plan->meters->back()[2] = 5; }, [&] { plan->meters->back()[2] = 3; },
         "the written session, read back, holds a meter map of 2 meter(s), not the 2 asked for"},
        {"a timecode", [&] { plan->tc->second = 1; }, [&] { plan->tc->second = 0; },
         "the written session, read back, holds timecode rate 25 from 0 frame(s), not 25 from 1"},
        {"a marker's place", [&] { plan->markers[0].sample = 96001; }, [&] { plan->markers[0].sample = 96000; },
         "the written session, read back, holds no memory location 1 'Verse' at sample 96001"},
        {"a marker's colour", [&] { plan->markers[0].color = 4; }, [&] { plan->markers[0].color = 3; },
         "the written session, read back, holds marker colors {1: 3, "},
    };
    // The session stays as written and the plan moves. For the tempo and the meter the sentence
    // gives 2 on both sides, because the counts agree and it is a value that differs: 91 against
    // 90 BPM, 5 beats against 3.
    for (const auto& k : cases) {
        k.change();
        const auto r = refusal([&] { p.read_back(); });
        // An ASSERT and not an EXPECT, because *r is read on the next line and must hold a
        // sentence.
        ASSERT_TRUE(r) << k.what;
        EXPECT_EQ(r->rfind(k.head, 0), 0u) << k.what << ": " << *r;
        k.undo();
    }
    // With each change undone the same session passes, so none of the refusals above came from the
    // session itself.
    EXPECT_EQ(refusal([&] { p.read_back(); }), std::nullopt);
}

TEST(Timesteps, TicksThroughTheTempoMap) {
    // The tempo is 120 BPM from 0 s and 90 BPM from 8 s, held between the points: 8 s at 120 BPM
    // are 16 quarters, where an even slide down to 90 would give only 14.
    auto root = parse_rpp(project_text("  SAMPLERATE 48000 0 0\n  TEMPO 120 4 4\n  <TEMPOENVEX\n    PT 0 120 1\n"
                                       "    PT 8 90 1\n  >\n"));
    const Plan plan("song.rpp", *root, 48000);
    // At 120 BPM a quarter lasts 24000 samples, so a sample is 960000 / 24000 = 40 ticks: 48000
    // gives 1920000 and 384000 gives 15360000. At 90 BPM a quarter lasts 32000 samples, 30 ticks
    // each, so 480000 adds 96000 x 30 = 2880000 and gives 18240000.
    const struct {
        std::int64_t sample, tick;
    } cases[] = {{0, 0}, {48000, 1920000}, {384000, 15360000}, {480000, 18240000}, {1, 40}};
    for (const auto& c : cases) EXPECT_EQ(timesteps::ticks_at(plan, c.sample), c.tick) << c.sample;
}

TEST_F(Convert, SessionPathsSwitchedOffKeepTheTemplatesLists) {
    // Made before convert is called, because the switch has to stand while the conversion runs.
    reader_testing::Switch off("SORVANT_SESSIONPATHS", "0");
    Converted c = convert(plan_of({{"Kick", 1}}), tmpl, folder("Song"), "Song", folder("work"));
    // The step that is switched off leaves no line behind, so the colour coding's is the whole
    // log.
    ASSERT_EQ(c.mix_log.size(), 1u);
    EXPECT_EQ(c.mix_log[0].rfind("colorscheme: ", 0), 0u);
    // The lists still name the folder that the sessionpaths line of the first test gives as the
    // empty session's.
    EXPECT_EQ(sessionpaths::show(common::read_file(c.session)),
              (std::vector<std::pair<int, Bytes>>{{0x200b, "e:\\Sorvant\\Templates"},
                                                  {0x2067, "e:\\Sorvant\\Templates\\QkvTrmsWdpxLqhcB"},
                                                  {0x204b, "e:\\Sorvant\\Templates\\Bounced Files"}}));
}

// ---- audio copies ------------------------------------------------------------------------------

struct AudioCopies : Convert {
    void SetUp() override {
        Convert::SetUp();
        plan = plan_of({{"Kick", 1}});
        src = folder("src");
    }
    PlanPtr plan;
    std::string src;
    // The default of 100 frames matches the count that add puts into its record; a file of another
    // length needs its record's frames changed too.
    std::string file(const std::string& name, std::uint32_t frames = 100) {
        common::write_file(src + "/" + name, wav(1, 48000, frames));
        return src + "/" + name;
    }
    // Returns the record inside the plan, not the local one, so a test can go on to change it. The
    // callers finish with one reference before they add the next record, and so do not depend on
    // it outliving a later set.
    FileRec& add(const std::string& key, const std::string& path, const std::string& base) {
        FileRec r;
        r.path = path;
        r.base = base;
        r.channels = 1;
        r.frames = 100;
        plan->files.set(key, r);
        return *plan->files.find(key);
    }
    // Puts an item that plays the record on the first track. Whether a source is played directly
    // or only through its looped renders decides if it is copied.
    void play(const std::string& key) {
        ItemRec it;
        it.file = key;
        plan->tracks[0].items.push_back(it);
    }
    std::string audio = d / "Song/Audio Files";
    std::vector<std::string> calls, works;
    Pipeline pipeline() {
        // Progress becomes text that is easy to compare: stage, word and, where given, the count,
        // as in "1 audio 0/3". The lines gather over every pipeline a test makes, so a test that
        // counts them does so before making another.
        plan->run->entry.progress = [this](int stage, std::string_view word, std::optional<long long> i,
                                           std::optional<long long> n, std::optional<StageWork> work) {
            calls.push_back(std::to_string(stage) + " " + std::string(word) +
                            (i ? " " + std::to_string(*i) + "/" + std::to_string(*n) : ""));
            if (work) works.push_back(std::to_string(work->done) + "/" + std::to_string(work->total));
        };
        return Pipeline(plan, tmpl, folder("Song"), "Song", folder("work"));
    }
};

TEST_F(AudioCopies, CopiedReferencedOfflineAndConverted) {
    add("k", file("Kick.wav"), "Kick.wav");
    FileRec& gone = add("g", src + "/Gone.wav", "Gone.wav");
    gone.offline = true;
    // Differs from the session's 48000 Hz on purpose: an offline file has nothing to convert, so
    // the rate must not bring about a refusal.
    gone.src_rate = 44100;
    FileRec& other = add("o", file("Other.wav"), "Other 48k.wav");
    other.src_rate = 44100;
    // A build without a converter refuses the copy.
    plan->run->rate_converter = nullptr;
    Pipeline p = pipeline();
    EXPECT_EQ(refusal([&] { p.audio_copies(); }),
              src + "/Other.wav: not converted to 48000 Hz (sample-rate conversion is not part of this build)");
    // A line is sent before each file, counted from 0, and so the file that is refused has its
    // line too.
    EXPECT_EQ(calls, (std::vector<std::string>{"1 audio 0/3", "1 audio 1/3", "1 audio 2/3"}));
    // What was finished before the refusal stands: Kick is copied whole, and the offline file is
    // named at its own path.
    EXPECT_EQ(plan->files.at("k").copy, audio + "/Kick.wav");
    EXPECT_EQ(common::read_file(audio + "/Kick.wav"), common::read_file(src + "/Kick.wav"));
    EXPECT_EQ(plan->files.at("g").copy, src + "/Gone.wav");

    // With a converter, the converted copy is the one named; frames are checked.
    plan->run->rate_converter = [](const std::string& s, const std::string& dst, std::int64_t) {
        common::write_file(dst, common::read_file(s));
        return RateConverted{100, 44100};
    };
    // The refused run left "Audio Files" behind, and a second pipeline would fail on finding it.
    fs::remove_all(d / "Song");
    fs::remove_all(d / "work");
    Pipeline q = pipeline();
    q.audio_copies();
    EXPECT_EQ(plan->files.at("o").copy, audio + "/Other 48k.wav");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(audio)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Kick.wav", "Other 48k.wav"}));  // no half-written copy beside them
}

TEST_F(AudioCopies, WorkWeighsConversionsAboveCopies) {
    // Two copies, a file passed over, then a stereo file converted to the session's rate: the
    // lines count the work before each file, the conversion's samples weighing most.
    add("a", file("A.wav"), "A.wav");
    add("b", file("B.wav"), "B.wav");
    FileRec& gone = add("c", src + "/Gone.wav", "Gone.wav");
    gone.offline = true;
    FileRec& rated = add("d", file("D.wav"), "D 48k.wav");
    rated.src_rate = 44100;
    rated.channels = 2;
    plan->run->rate_converter = [](const std::string& s, const std::string& dst, std::int64_t) {
        common::write_file(dst, common::read_file(s));
        return RateConverted{100, 44100};
    };
    Pipeline p = pipeline();
    p.audio_copies();
    EXPECT_EQ(calls, (std::vector<std::string>{"1 audio 0/4", "1 audio 1/4", "1 audio 2/4", "1 audio 3/4"}));
    // A plain mono copy weighs its 100 frames and an offline file nothing, so the last two lines
    // both say 200. The remaining 2400 are the conversion: 100 frames x 2 channels = 200 samples,
    // weighed at 12 each.
    EXPECT_EQ(works, (std::vector<std::string>{"0/2600", "100/2600", "200/2600", "200/2600"}));
}

TEST_F(AudioCopies, ReferencedInPlaceButDecodedFilesAreCopied) {
    plan->run->options = Options::from_words({}, {.reference = true});
    add("k", file("Kick.wav"), "Kick.wav");
    const std::string dec = file("Decoded.wav");
    add("dec", dec, "Decoded.wav");
    // This entry is what marks the file as decoded: its path stands in plan->decoded, while its
    // record is otherwise made just like Kick's.
    plan->decoded.set(src + "/Song.mp3", dec);
    Pipeline p = pipeline();
    p.audio_copies();
    EXPECT_EQ(plan->files.at("k").copy, src + "/Kick.wav");
    EXPECT_EQ(plan->files.at("dec").copy, audio + "/Decoded.wav");
    EXPECT_TRUE(fs::exists(audio + "/Decoded.wav"));
    EXPECT_FALSE(fs::exists(audio + "/Kick.wav"));
}

TEST_F(AudioCopies, NoRecordsRendersAndLoopedOnlySources) {
    Pipeline none = pipeline();
    // Without records the folder is still made and no progress line is sent.
    none.audio_copies();
    EXPECT_TRUE(fs::is_empty(audio));
    EXPECT_TRUE(calls.empty());
    fs::remove_all(d / "Song");

    // A source only looped renders play is neither copied nor converted.
    const std::string looped = file("Loop.wav");
    FileRec& l = add("/x/loop.wav", looped, "Loop.wav");
    // A rate that would call for a conversion if the source were not passed over.
    l.src_rate = 44100;
    // The second number of the loop is the length of the render, which is why 250 frames are read
    // below. The record's own count, still 100 from add, is not held against a looped render.
    add("/x/loop.wav|loop|0|200", looped, "Loop (loop).wav").loop = std::pair<std::int64_t, std::int64_t>{90, 250};
    play("/x/loop.wav|loop|0|200");
    Pipeline p = pipeline();
    p.audio_copies();
    EXPECT_EQ(plan->files.at("/x/loop.wav").copy, looped);
    EXPECT_EQ(plan->files.at("/x/loop.wav|loop|0|200").copy, audio + "/Loop (loop).wav");
    EXPECT_EQ(srconv::read(audio + "/Loop (loop).wav").y.frames(), 250u);
    fs::remove_all(d / "Song");

    // A loop the file cannot give is the conversion's refusal, naming the source.
    plan->files.find("/x/loop.wav|loop|0|200")->loop = std::pair<std::int64_t, std::int64_t>{0, 0};
    Pipeline p0 = pipeline();
    EXPECT_EQ(refusal([&] { p0.audio_copies(); }),
              looped + ": its loop not written (a loop of 0 frames has nothing to write)");
    fs::remove_all(d / "Song");

    // Reversed and flipped copies; their frames are checked against the plan.
    plan->files.clear();
    // The item names a record that has just been cleared away, so it has to go as well.
    plan->tracks[0].items.clear();
    FileRec& r = add("/x/a.wav|rev|inv", file("A.wav"), "A (reversed).wav");
    r.rev = r.inv = true;
    Pipeline q = pipeline();
    q.audio_copies();
    EXPECT_EQ(srconv::read(audio + "/A (reversed).wav").y.frames(), 100u);
    fs::remove_all(d / "Song");
    // The file still gives 100 frames. The reference reaches the record in the plan, so the next
    // pipeline finds 99 planned and refuses what it copied.
    r.frames = 99;
    Pipeline q2 = pipeline();
    EXPECT_EQ(refusal([&] { q2.audio_copies(); }), src + "/A.wav: copied into 100 frames where 99 were planned");
    fs::remove_all(d / "Song");
    // The record still plans 99 frames, but the refusal names the unreadable source: reading comes
    // before the frame check.
    common::write_file(src + "/A.wav", "not audio");
    Pipeline q3 = pipeline();
    EXPECT_EQ(refusal([&] { q3.audio_copies(); }),
              src + "/A.wav: its reversed copy not written (" + src + "/A.wav is neither a WAV nor an AIFF)");
}

// ---- clip tool runs ------------------------------------------------------------------------------

struct ClipRuns : AudioCopies {
    std::vector<std::vector<std::string>> seen;
    // A clip tool that writes its input on as its output.
    ToolMain passing(bool write = true) {
        return [this, write](const std::vector<std::string>& argv) {
            seen.push_back(argv);
            // The first argument that is exactly "--" ends the options; the input and output paths
            // follow it. Labels and track names that begin with dashes stand after it and cannot
            // be taken for options.
            auto dash = std::find(argv.begin(), argv.end(), "--");
            std::cout << "clips placed\n";
            // With write false the tool still returns 0, so a run that claims success without a
            // file can be tested.
            if (write) common::write_file(*(dash + 2), common::read_file(*(dash + 1)));
            return 0;
        };
    }
    ItemRec item(const std::string& file, std::int64_t pos, const std::string& label) {
        ItemRec it;
        it.file = file;
        it.pos = pos;
        it.label = label;
        it.len = 50;
        return it;
    }
};

TEST_F(ClipRuns, OneRunPerFileEachReadingTheLastOnesFile) {
    // A track and, further down, a label are named like options, to show that "--" keeps them from
    // being read as such.
    plan = plan_of({{"--side", 1}, {"Pad", 2}});
    add("k", file("Kick.wav"), "Kick.wav");
    FileRec& gone = add("g", src + "/Gone.wav", "Gone.wav");
    gone.offline = true;
    gone.frames = 4800;
    FileRec& st = add("s", file("Pad.wav"), "Pad.wav");
    st.channels = 2;
    // Kick's two items are listed late position first; they come out as one argument in rising
    // order, "0+50@50,100": from frame 0, 50 long, at 50 and 100. Kick's run also goes before
    // Gone's, though Gone's item is listed first.
    plan->tracks[0].items = {item("g", 900, "Gone"), item("k", 100, "--manifest"), item("k", 50, "--manifest")};
    plan->tracks[1].items = {item("s", 0, "Pad")};
    tool_entries(*plan->run)["addclips"] = passing();
    tool_entries(*plan->run)["addstereo"] = passing();
    Converted c = [&] {
        Pipeline p = pipeline();
        return p.run();
    }();
    const std::string w = d / "work/";
    // Every run of the stage draws its ids from the digest of the session the stage began from.
    const std::string seed = common::hex(common::sha256(common::read_file(w + "step00.zud")));
    // Four items but three runs, because both items of Kick.wav go into one.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], (std::vector<std::string>{"addclips", "--seed", seed, "--manifest", w + "step01.manifest.txt", "--",
                                                 w + "step00.zud", w + "step01.zud", audio + "/Kick.wav", "--side",
                                                 "--manifest=0+50@50,100"}));
    // An offline file cannot be measured by the tool, so its format is passed along: the 1 is its
    // channel count and the 4800 its planned frames. Its source path is named, as there is no
    // copy.
    EXPECT_EQ(seen[1], (std::vector<std::string>{"addclips", "--offline", "1,48000,24,4800", "--seed", seed, "--manifest",
                                                 w + "step02.manifest.txt", "--", w + "step01.zud", w + "step02.zud",
                                                 src + "/Gone.wav", "--side", "Gone=0+50@900"}));
    EXPECT_EQ(seen[2][0], "addstereo");
    EXPECT_EQ(seen[2][1], "--seed");
    EXPECT_EQ(seen[2][2], seed);
    // The input is the file the run before it wrote, although that run was another tool's and on
    // another track: the session passes through the runs as one chain.
    EXPECT_EQ(seen[2][6], w + "step02.zud");
    ASSERT_EQ(c.runs.size(), 3u);
    EXPECT_EQ(c.runs[0].tool, "addclips");
    EXPECT_EQ(c.runs[0].track, "--side");
    EXPECT_EQ(c.runs[0].what, "Kick.wav");
    // The record of a run keeps the clip arguments alone, without the options and paths of the
    // command line.
    EXPECT_EQ(c.runs[0].args, (std::vector<std::string>{"--manifest=0+50@50,100"}));
    EXPECT_EQ(c.runs[2].what, "Pad.wav");
    EXPECT_EQ(common::read_file(w + "step03.out.txt"), "clips placed\n");
    EXPECT_EQ(tracks_of(common::read_file(c.session)),
              (std::vector<std::pair<Bytes, int>>{{"--side", 1}, {"Pad", 2}}));
}

TEST_F(ClipRuns, AToolThatWritesNoFile) {
    add("k", file("Kick.wav"), "Kick.wav");
    plan->tracks[0].items = {item("k", 0, "Kick")};
    tool_entries(*plan->run)["addclips"] = passing(false);
    Pipeline p = pipeline();
    // The tool returned 0, so it is the absent output file and not the exit code that brings the
    // refusal.
    EXPECT_EQ(refusal([&] { p.run(); }), "addclips wrote no file for Kick.wav on track 1 'Kick'");
    // What the tool printed is kept even when its run is refused.
    EXPECT_EQ(common::read_file(d / "work/step01.out.txt"), "clips placed\n");
}

// ---- a project of many tracks ----------------------------------------------------------------------

TEST_F(Convert, ManyTracks) {
    // Past 90 tracks the strip count reads 5a 00 00 00, which the scanner must not take for a block.
    std::vector<std::pair<std::string, int>> tracks;
    // The names must differ, since a repeated one is refused. Every third track from the first is
    // stereo, 67 of the 200.
    for (int k = 0; k < 200; ++k) tracks.emplace_back("Track " + std::to_string(k + 1), k % 3 == 0 ? 2 : 1);
    PlanPtr plan = plan_of(tracks);
    auto t0 = std::chrono::steady_clock::now();
    Converted c = convert(plan, tmpl, folder("Big"), "Big", folder("work"));
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(tracks_of(common::read_file(c.session)).size(), 200u);
    // The time is recorded and printed but not compared with a limit, so a slow machine cannot
    // fail the test.
    RecordProperty("seconds", std::to_string(secs));
    std::printf("a plan of 200 tracks converted in %.3f s\n", secs);
}

}  // namespace
