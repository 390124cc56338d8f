/*
 * Runs the conversion on small plans built in memory and checks what the written session holds:
 * clips, colours, gains, fades, Elastic Audio and volume automation. The fixture makes a plan with
 * bare tracks, then adds WAV files and items to it, so the plan must be made first. Some tests
 * convert in one call and compare the tool runs and the clips read back. Others drive the pipeline
 * step by step, in the order it needs, to count session writes and digests between the steps.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "common/files.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/testing/pipeline_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/testing/wav_testing.hpp"
#include "sorvant/writers/clips/addclips.hpp"
#include "sorvant/writers/clips/fadesurvey.hpp"
#include "sorvant/writers/clips/setclips.hpp"
#include "sorvant/writers/clips/setelastic.hpp"
#include "sorvant/writers/mix/setauto.hpp"

namespace {

namespace fs = std::filesystem;

using addclip_testing::wav24;
using blocks::Refuse;
using common::Bytes;
using sorvant_testing::TempDir;

// The pipeline's part clip steps: the items of each mono file as clips on their track. ------------------------------------------------------

struct PartClipSteps : sorvant_testing::ClipConversions {
    const std::string tmpl = std::string(QUORVEL_BIN) + "/sorvant_empty_48k24.zud";
    sorvant::PlanPtr plan;

    // Replaces the plan with a fresh one, so files, items and earlier refusals are gone after the
    // call. The project text names tracks without items; name, width and place are then set by
    // hand, and at() throws if the parser gave fewer tracks than were asked for. Track places
    // count from 1, while the index into tracks counts from 0.
    void make_plan(const std::vector<std::string>& tracks) {
        fs::create_directories(d / "Song");
        fs::create_directories(d / "work");
        std::string lines = "  SAMPLERATE 48000 0 0\n";
        for (const auto& t : tracks) lines += "  <TRACK\n    NAME \"" + t + "\"\n  >\n";
        auto root = sorvant::parse_rpp(sorvant_testing::project_text(lines));
        plan = std::make_shared<sorvant::Plan>(d / "song.rpp", *root, 48000);
        for (std::size_t k = 0; k < tracks.size(); ++k) {
            plan->tracks.at(k).name = tracks[k];
            plan->tracks.at(k).width = 1;
            plan->tracks.at(k).where = sorvant::track_where(static_cast<int>(k + 1), tracks[k]);
        }
    }
    // Writes a real mono WAV and records it in the plan under the key that items use to refer to
    // it. The same frame count goes to both, since clip ranges are checked against the file's
    // length. The stem is the name up to its last dot: "g.wav" gives "g".
    void file(const std::string& key, const std::string& name, std::uint32_t frames) {
        fs::create_directories(d / "src");
        common::write_file(d / ("src/" + name), wav24(frames));
        sorvant::FileRec r;
        r.path = d / ("src/" + name);
        r.base = name;
        r.stem = name.substr(0, name.rfind('.'));
        r.channels = 1;
        r.frames = frames;
        plan->files.set(key, r);
    }
    // All three numbers are samples: the start inside the file, the length, and the start on the
    // track. With 70007, 70003 and 100003 the clip plays the file from 70007 up to 140010 and
    // fills the track from 100003 up to 170006.
    void item(std::size_t track, const std::string& key, const std::string& label, std::int64_t src, std::int64_t len,
              std::int64_t pos) {
        plan->tracks.at(track).items.push_back(sorvant_testing::clip_item(key, label, src, len, pos));
    }
    // Reads one track's clips back from a session on disk, one row for each placement: name,
    // offset in the file, length, start on the track and file number. The session bytes must be
    // unscrambled before a tree can be built on them.
    std::vector<std::tuple<Bytes, std::uint64_t, std::uint64_t, std::uint64_t, std::uint32_t>> lane(
        const std::string& session, const std::string& track) {
        const Bytes plain = ptxtree::unscramble(common::read_file(session));
        const ptxtree::Tree tree(plain);
        std::vector<std::tuple<Bytes, std::uint64_t, std::uint64_t, std::uint64_t, std::uint32_t>> v;
        for (const auto& r : addclips::read_back(tree, track).first)
            v.emplace_back(r.name, static_cast<std::uint64_t>(r.offset), static_cast<std::uint64_t>(r.length), r.start,
                           r.fileno);
        return v;
    }
};

TEST_F(PartClipSteps, ItemsBecomeClipsInStartOrder) {
    make_plan({"Gtr", "Bass"});
    plan->run->literal_steps = true;  // the step files and what each run printed
    file("g", "g.wav", 150001);
    file("h", "h.wav", 4800);
    // The items are handed over out of start order, the later "Riff" first. Both "Riff" items play
    // the same range of the file, so they must end up as one clip placed twice.
    item(0, "g", "Riff", 12345, 30011, 200000);
    item(0, "g", "Tail", 70007, 70003, 100003);
    item(0, "g", "Riff", 12345, 30011, 20011);
    item(0, "h", "Hit", 0, 1000, 50);
    item(1, "g", "g", 0, 150001, 0);
    item(1, "g", "Riff", 12345, 30011, 150001);
    const sorvant::Converted c = sorvant::convert(plan, tmpl, d / "Song", "Song", d / "work");
    // One run per file, the file first met on the track first: h (at 50), then g.
    ASSERT_EQ(c.runs.size(), 3u);
    EXPECT_EQ(c.runs[0].what, "h.wav");
    // Each argument reads name=offset+length@starts, with the starts of one clip joined by commas
    // and sorted: 20011 comes before 200000 although it was added last.
    EXPECT_EQ(c.runs[1].args, (std::vector<std::string>{"Riff=12345+30011@20011,200000", "Tail=70007+70003@100003"}));
    EXPECT_EQ(c.runs[2].args, (std::vector<std::string>{"g=0+150001@0", "Riff=12345+30011@150001"}));
    // h.wav came first, so it is file 0 and g.wav file 1.
    using Row = std::tuple<Bytes, std::uint64_t, std::uint64_t, std::uint64_t, std::uint32_t>;
    // The rows come in start order across both files, so the clip of h.wav leads and "Riff"
    // appears twice around "Tail".
    EXPECT_EQ(lane(c.session, "Gtr"), (std::vector<Row>{{"Hit", 0, 1000, 50, 0},
                                                       {"Riff", 12345, 30011, 20011, 1},
                                                       {"Tail", 70007, 70003, 100003, 1},
                                                       {"Riff", 12345, 30011, 200000, 1}}));
    EXPECT_EQ(lane(c.session, "Bass"), (std::vector<Row>{{"g", 0, 150001, 0, 1}, {"Riff", 12345, 30011, 150001, 1}}));
    const std::string out2 = common::read_file(d / "work/step02.out.txt");
    // The list grows by two for three placements, because the second place of "Riff" needs no clip
    // of its own.
    EXPECT_NE(out2.find("  0x262a count 3 -> 5; new clips at places 1 (Riff), 2 (Tail) of the list"), std::string::npos) << out2;
    const std::string out3 = common::read_file(d / "work/step03.out.txt");
    // The second track plays the same file and the same "Riff" range, so its run reuses both. The
    // item "g" covers 0 to 150001, the file's full length, and is therefore matched to the
    // whole-file clip.
    EXPECT_NE(out3.find("  IN holds the WAV already, as file 1 of the 0x1003 list: nothing added for it"), std::string::npos);
    EXPECT_NE(out3.find("  'g' is the whole-file clip\n  'Riff' is in the clip list already\n"), std::string::npos) << out3;
}

TEST_F(PartClipSteps, RefusalsStopTheConversionAndUnwrittenClipsAreToldAsNotWritten) {
    // A clip that would overlap the one before it is left out, and the rest is written.
    make_plan({"Gtr"});
    file("g", "g.wav", 1000);
    // A fills 0 to 600 and B would fill 500 to 1100, so they share 100 samples. The earlier clip
    // stays and the later one is reported.
    item(0, "g", "A", 0, 600, 0);
    item(0, "g", "B", 100, 600, 500);
    // The place is given by hand because the report repeats it word for word; sample 500 at 48000
    // Hz is 0.0104 s.
    plan->tracks[0].items[1].where = "track 1 'Gtr', item 'B' at 0.0104 s";
    sorvant::Converted c = sorvant::convert(plan, tmpl, d / "Song", "Song", d / "work");
    ASSERT_EQ(c.runs.size(), 1u);
    EXPECT_EQ(c.runs[0].args, (std::vector<std::string>{"A=0+600@0"}));
    ASSERT_EQ(plan->not_written.size(), 1u);
    EXPECT_EQ(plan->not_written[0],
              (sorvant::NotWritten{"track 1 'Gtr', item 'B' at 0.0104 s",
                                   "its clip 'B' (500..1100 on the track) overlaps the clip 'A' (0..600): not written, "
                                   "as a playlist holds no two clips at one place and this overlap could not be cut"}));
    // What the clip tool refuses still stops the conversion.
    fs::remove_all(d / "Song");
    // Both folders are removed so that the next conversion starts without the last one's session
    // and step files; make_plan creates them again.
    fs::remove_all(d / "work");
    make_plan({"Gtr"});
    file("g", "g.wav", 1000);
    // One sample more than the file's 1000 is enough for a refusal. Unlike an overlap, this isn't
    // left out and reported: it ends the conversion with an exception that carries the tool's own
    // message.
    item(0, "g", "A", 0, 1001, 0);
    try {
        sorvant::convert(plan, tmpl, d / "Song", "Song", d / "work");
        ADD_FAILURE();
    } catch (const Refuse& e) {
        EXPECT_EQ(std::string(e.what()), "addclips refused or failed (exit 1): REFUSED: part 'A', 0+1001, does not lie "
                                         "inside the file (1000 samples)");
    }
    fs::remove_all(d / "Song");
    fs::remove_all(d / "work");
    // The new plan starts with an empty list of unwritten clips, which is why exactly one entry is
    // expected below and not one for each case tried so far.
    make_plan({"Gtr"});
    file("g", "g.wav", 1000);
    item(0, "g", "", 0, 600, 0);
    c = sorvant::convert(plan, tmpl, d / "Song", "Song", d / "work");
    EXPECT_TRUE(c.runs.empty());
    ASSERT_EQ(plan->not_written.size(), 1u);
    EXPECT_EQ(plan->not_written[0].second,
              "its clips of g.wav (a clip without a name is not handed on to the clip writer)");
}

TEST_F(PartClipSteps, SixtyFourTracksOfAHundredItems) {
    std::vector<std::string> names;
    for (int t = 0; t < 64; ++t) names.push_back("Track " + std::to_string(t + 1));
    make_plan(names);
    for (std::size_t t = 0; t < names.size(); ++t) {
        const std::string key = "f" + std::to_string(t);
        // The highest part starts at 100 * 49 = 4900 and ends at 8900, well inside the 48000
        // samples. Placements are 5000 apart and 4000 long, so none overlap and none may be
        // dropped.
        file(key, "take" + std::to_string(t) + ".wav", 48000);
        // Fifty parts, each placed twice.
        for (int k = 0; k < 100; ++k)
            item(t, key, "T" + std::to_string(t) + " clip" + std::to_string(k % 50), 100 * (k % 50), 4000, 5000 * k);
    }
    const auto t0 = std::chrono::steady_clock::now();
    const sorvant::Converted c = sorvant::convert(plan, tmpl, d / "Song", "Song", d / "work");
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Each track plays one file, which makes one run a track, and the last track must show all 100
    // placements of its 50 clips.
    EXPECT_EQ(c.runs.size(), 64u);
    EXPECT_EQ(lane(c.session, "Track 64").size(), 100u);
    // The time is recorded and printed but not checked, so a slow machine doesn't fail the test.
    RecordProperty("seconds", std::to_string(secs));
    std::printf("64 tracks of 100 items converted in %.3f s\n", secs);
}

// The clip runs of a stage draw their ids from the digest of the session the stage began from
// and edit the one tree: the held session is written once a stage (and once more for the first
// alternate playlist's run, the later ones editing the tree the clip runs left), begins no digest,
// however many runs the stage makes, and reads back as planned.
TEST_F(PartClipSteps, TheClipRunsOfAStageBeginNoDigestAndWriteTheSessionOnce) {
    // One track and then five: the counts checked below must be the same for both, which shows
    // that they go by stage and not by run.
    for (const int tracks : {1, 5}) {
        SCOPED_TRACE(tracks);
        std::vector<std::string> names;
        for (int t = 0; t < tracks; ++t) names.push_back("Track " + std::to_string(t + 1));
        make_plan(names);
        for (int t = 0; t < tracks; ++t) {
            // Two files a track: two runs.
            for (int f = 0; f < 2; ++f) {
                const std::string key = "f" + std::to_string(t) + "_" + std::to_string(f);
                file(key, key + ".wav", 48000);
                item(static_cast<std::size_t>(t), key, key + " clip", 100, 4000, 10000 * f);
            }
        }
        // Two files on each track's alternate playlist: two runs after the playlist's.
        for (int t = 0; t < tracks; ++t) {
            const std::string f = "f" + std::to_string(t) + "_";
            // The alternate playlist uses the track's two files in the opposite order, the second
            // one at 500 and the first at 5000, with clip names that differ from those on the main
            // playlist.
            const std::vector<sorvant::ItemRec> alt_items{sorvant_testing::clip_item(f + "1", f + "alt", 0, 2000, 500),
                                                          sorvant_testing::clip_item(f + "0", f + "alt 2", 0, 100, 5000)};
            plan->tracks[static_cast<std::size_t>(t)].alts =
                std::vector<sorvant::AltRec>{{"Track " + std::to_string(t + 1) + ".01", alt_items, {}}};
        }
        const std::string n = std::to_string(tracks);
        fs::create_directories(d / ("Song" + n));
        fs::create_directories(d / ("work" + n));
        // The steps are called one at a time so that the counters can be read between them. The
        // audio copies and tracks have to be in place before any clip can be put on a track.
        sorvant::Pipeline p(plan, tmpl, d / ("Song" + n), "Song", d / ("work" + n));
        p.audio_copies();
        p.audio_tracks();
        // The counters run on over the whole process, through both rounds of this loop and the
        // tests before it, so only differences mean anything.
        const int begun = ptxtree::Held::digests_begun();
        int writes = ptxtree::Held::writes();
        p.part_clips();
        EXPECT_EQ(ptxtree::Held::digests_begun(), begun);
        EXPECT_EQ(ptxtree::Held::writes() - writes, 1);
        writes = ptxtree::Held::writes();
        p.alt_playlists();
        EXPECT_EQ(ptxtree::Held::digests_begun(), begun);
        EXPECT_EQ(ptxtree::Held::writes() - writes, 2);
        // Each track makes five runs: two for its part clips, one for the alternate playlist and
        // two for the clips on it. Five tracks make 25.
        EXPECT_EQ(p.runs.size(), static_cast<std::size_t>(5 * tracks));
        // The remaining steps must be done and the session put in its place before it can be read
        // back from p.dst.
        sorvant_testing::write_after_clips(p);
        p.place_session();
        EXPECT_NO_THROW(p.read_back());
        const std::string last = "Track " + n;
        // Two and not four: the clips of the alternate playlist must not turn up on the main one.
        EXPECT_EQ(lane(p.dst, last).size(), 2u);
    }
}

// The clip steps after the part clips: clip colours accounted for and written with the mutes,
// locks and gains, Elastic Audio on the tracks of stretched clips, and each track's fades. ------

TEST_F(PartClipSteps, ClipColoursMutesLocksAndGainsAreWrittenAndAccountedFor) {
    make_plan({"Gtr", "Keys", "Pad"});
    file("g", "g.wav", 48000);
    // Builds a colour from its index, the way it was matched and its distance from the colour
    // asked for. The index -2 stands for no colour of the clip's own, and gray items carry it.
    auto color = [](int index, const char* how, double distance) { return sorvant::ClipColor{index, how, distance, {}}; };
    // Gtr: one colour of each kind, a muted, locked and coloured clip, and two places of one clip
    // with a gain (one entry, from the first).
    item(0, "g", "A", 0, 1000, 0);
    item(0, "g", "B", 0, 1000, 2000);
    item(0, "g", "C", 0, 1000, 4000);
    item(0, "g", "D", 0, 1000, 6000);
    item(0, "g", "E", 0, 1000, 8000);
    item(0, "g", "E", 0, 1000, 10000);
    auto& g = plan->tracks[0].items;
    g[0].color = color(33, "from Pro Tools", 0.0);
    g[1].color = color(40, "exact", 0.0);
    g[2].color = color(50, "nearest", 3.26);
    g[3].color = color(-2, "gray", 0.0);
    g[3].mute = true;
    g[4].mute = g[4].lock = true;
    // With 3.26 above, this is the larger of the two nearest matches, and it gives the "at most
    // CIEDE2000 8.0 away" of the note, 7.96 rounded to one decimal.
    g[4].color = color(60, "nearest", 7.96);
    g[4].gain = -6.5;
    g[5].gain = 3.0;
    // Keys: two gray items only; Pad: no colour, a gain line.
    item(1, "g", "K1", 0, 1000, 0);
    item(1, "g", "K2", 0, 1000, 2000);
    // A track with nothing but gray items still gets its note, with a count of 0, besides the line
    // that says its items take the track's colour.
    plan->tracks[1].items[0].color = plan->tracks[1].items[1].color = color(-2, "gray", 0.0);
    item(2, "g", "P", 100, 1000, 0);
    // The gain line is a list of points, each a sample position and a level in dB, and here it
    // spans the clip's 1000 samples from 0 to the end.
    plan->tracks[2].items[0].gline = std::vector<std::pair<std::int64_t, double>>{{0, -3.0}, {500, 0.0}, {1000, -1.5}};
    const sorvant::Converted c = sorvant::convert(plan, tmpl, d / "Song", "Song", d / "work");

    std::vector<std::string> diff, notes;
    // Not every unwritten entry need have a kind, so its presence is checked before at(), which
    // would throw. Only the entries marked DIFF are compared.
    for (const auto& nw : plan->not_written)
        if (plan->nw_kind.count(nw) && plan->nw_kind.at(nw) == sorvant::DIFF) diff.push_back(nw.first + ": " + nw.second);
    EXPECT_EQ(diff, (std::vector<std::string>{
                        "track 1 'Gtr': 1 item(s) of a gray color: Pro Tools has no gray clip color, so they take the "
                        "track's color",
                        "track 2 'Keys': 2 item(s) of a gray color: Pro Tools has no gray clip color, so they take the "
                        "track's color"}));
    for (const auto& n : plan->notes)
        if (n.find("with a color of their own") != std::string::npos) notes.push_back(n);
    // The four coloured items on 'Gtr' split into one from Pro Tools, one exact and two nearest;
    // the gray one is left out of the count. Without a nearest match, as on 'Keys', the note gives
    // no distance.
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "track 1 'Gtr': 4 item(s) with a color of their own, written as their clips' colors (1 as the "
                         "Pro Tools color they came from, 1 a Pro Tools color exactly, 2 as the nearest by eye, at most "
                         "CIEDE2000 8.0 away)",
                         "track 2 'Keys': 0 item(s) with a color of their own, written as their clips' colors (0 as the "
                         "Pro Tools color they came from, 0 a Pro Tools color exactly, 0 as the nearest by eye)"}));

    const Bytes raw = common::read_file(c.session);
    std::vector<std::string> colors;
    // Rows without a colour are skipped, so the gray clip at 6000 is absent. So is the second
    // place of "E" at 10000: the colour was set on the item at 8000 alone.
    for (const auto& r : setclips::read_colors(raw))
        if (r.color != -2) colors.push_back(std::string(r.track.begin(), r.track.end()) + "@" + std::to_string(r.start) +
                                            "=" + std::to_string(r.color));
    EXPECT_EQ(colors, (std::vector<std::string>{"Gtr@0=33", "Gtr@2000=40", "Gtr@4000=50", "Gtr@8000=60"}));
    const auto [rows, gains] = setclips::read_clips(raw);
    int muted = 0, locked = 0;
    for (const auto& r : rows) muted += r.muted, locked += r.locked;
    // "D" and the first "E" are muted, and only that "E" is locked; its second place carries
    // neither.
    EXPECT_EQ(muted, 2);
    EXPECT_EQ(locked, 1);
    // One entry for "E", though it is placed twice, and one for "P".
    ASSERT_EQ(gains.size(), 2u);
    // A gain read back is either one number or a line of points, and the line is reduced to a word
    // here. Both sides of the comparison format the number with to_string, so the digits agree.
    std::map<std::string, std::string> by_name;
    for (const auto& gr : gains)
        by_name[std::string(gr.name.begin(), gr.name.end())] =
            std::holds_alternative<double>(gr.value) ? std::to_string(std::get<double>(gr.value)) : "line";
    EXPECT_EQ(by_name, (std::map<std::string, std::string>{{"E", std::to_string(-6.5)}, {"P", "line"}}));
    // The step's lines reach the run log.
    int said = 0;
    // rfind with position 0 tests only the start of the line, and each match adds one.
    for (const auto& l : c.mix_log) said += l.rfind("setclips: ", 0) == 0;
    EXPECT_GE(said, 5);
}

// No step after the fades seeds from the session's digest: the fades' write and the lanes'
// begin none, and the session holds what they wrote.
TEST_F(PartClipSteps, TheFadesAndTheLanesBeginNoDigest) {
    make_plan({"Bass"});
    file("g", "g.wav", 96000);
    item(0, "g", "B1", 0, 1000, 0);
    item(0, "g", "B2", 1000, 1000, 1000);
    plan->tracks[0].fades = std::vector<sorvant::FadeRec>{{"in", 0, 0, 100, "eg,0.0,0.0"}, {"out", 2000, 50, 50, "eg,0.1365"}};
    // Two points one sample apart, at the very end of the two-second file: the lane must come back
    // exactly, without the points being merged or moved.
    plan->tracks[0].vauto = sorvant::Lane{0, {{95999, 0}, {96000, -60}}};
    fs::create_directories(d / "Song");
    fs::create_directories(d / "work");
    sorvant::Pipeline p(plan, tmpl, d / "Song", "Song", d / "work");
    p.audio_copies();
    p.audio_tracks();
    p.part_clips();
    // The count is taken after the clip steps, so whatever they began doesn't enter the
    // comparison.
    const int begun = ptxtree::Held::digests_begun();
    p.fades(p.written_now());
    EXPECT_EQ(ptxtree::Held::digests_begun(), begun);
    // Writes what comes after the clips, the volume lane included, and the digest count must still
    // stand where it was before the fades.
    sorvant_testing::write_after_clips(p);
    EXPECT_EQ(ptxtree::Held::digests_begun(), begun);
    p.place_session();
    EXPECT_NO_THROW(p.read_back());
    const Bytes written = common::read_file(p.dst);
    EXPECT_EQ(fadesurvey::fades(ptxtree::Tree(ptxtree::unscramble(written))).size(), 2u);
    EXPECT_EQ(setauto::read_volume(written, Bytes("Bass")), *plan->tracks[0].vauto);
}

TEST_F(PartClipSteps, ElasticAudioGoesOnTheTracksOfStretchedClipsAndFadesOnTheirClips) {
    make_plan({"Vox", "Gtr", "Bass"});
    file("g", "g.wav", 96000);
    // Vox: a stretched clip and a pitched one (formants off); Gtr: a plug-in named but nothing
    // stretched; Bass: a fade in, a crossfade and a fade out.
    item(0, "g", "S", 0, 36000, 0);
    // The clip lasts 36000 samples and slen says 24000; the two differing is what makes it a
    // stretched clip.
    plan->tracks[0].items[0].slen = 24000;
    item(0, "g", "H", 0, 1000, 48000);
    plan->tracks[0].items[1].pitch = 3.0;
    plan->tracks[0].elastic = "elastiquePRO";
    // Naming a plug-in isn't enough: the track's only clip is neither stretched nor pitched, so
    // Elastic Audio is expected to stay off.
    plan->tracks[1].elastic = "Polyphonic";
    item(1, "g", "G", 0, 1000, 0);
    item(2, "g", "B1", 0, 1000, 0);
    item(2, "g", "B2", 1000, 1000, 1000);
    // The numbers are the position, the samples before it and the whole length. The crossfade
    // {1000, 10, 20} therefore starts 10 before 1000 and ends 10 after, written "x@1000-10+10";
    // the fade out {2000, 50, 50} lies wholly before its position, so nothing follows the "-50".
    plan->tracks[2].fades = std::vector<sorvant::FadeRec>{
        {"in", 0, 0, 100, "eg,0.0,0.0"}, {"x", 1000, 10, 20, "ep"}, {"out", 2000, 50, 50, "eg,0.1365"}};
    const sorvant::Converted c = sorvant::convert(plan, tmpl, d / "Song", "Song", d / "work");
    const auto [plugs, maps] = setelastic::read(common::read_file(c.session));
    std::vector<std::string> on;
    for (const auto& p : plugs)
        on.push_back(std::string(p.name.begin(), p.name.end()) + "=" +
                     (p.plugin ? std::string(p.plugin->begin(), p.plugin->end()) : std::string("off")));
    EXPECT_EQ(on, (std::vector<std::string>{"Vox=elastiquePRO", "Gtr=off", "Bass=off"}));
    ASSERT_FALSE(c.runs.empty());
    // The fades go on after the clips they belong to, and 'Bass' is the only track with fades, so
    // its run is the last. All three fades travel in that one run.
    const auto& run = c.runs.back();
    EXPECT_EQ(run.tool, "addfades");
    EXPECT_EQ(run.track, "Bass");
    EXPECT_EQ(run.what, "3 fade(s)");
    EXPECT_EQ(run.args, (std::vector<std::string>{"in@0+100:eg,0.0,0.0", "x@1000-10+10:ep", "out@2000-50:eg,0.1365"}));
    const Bytes plain = ptxtree::unscramble(common::read_file(c.session));
    const ptxtree::Tree tree(plain);
    EXPECT_EQ(fadesurvey::fades(tree).size(), 3u);
    // The clips stand as the part clip step wrote them, the fade rows passed over.
    EXPECT_EQ(lane(c.session, "Bass").size(), 2u);
}

}  // namespace
