// Conversions through the front end's command line: a project's items written as clips and
// the session folder the front end writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>


#include <algorithm>
#include <filesystem>
#include <functional>

#include "common/files.hpp"
#include "sorvant/files/filecopy.hpp"
#include "common/text.hpp"
#include "sorvant/writers/clips/addclips.hpp"
#include "sorvant/plugins/addinsert.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/front/quorvel_sorvant.hpp"
#include "sorvant/front/sorvant_driver.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/pipeline_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"

namespace {

namespace fs = std::filesystem;
using common::Bytes;
using sorvant::FileRec;
using sorvant::ItemRec;
using sorvant::Plan;
using sorvant_testing::TempDir;
using sorvant_testing::tracks_of;

// ---- a project's items written as clips ------------------------------------------------------

struct ItemsAsClips : sorvant_testing::ClipConversions {

    static std::string item(const std::string& name, const std::string& pos, const std::string& len,
                            const std::string& soffs, const std::string& file) {
        return item_testing::item_block("      NAME \"" + name + "\"\n      POSITION " + pos + "\n      LENGTH " + len +
                                        "\n      SOFFS " + soffs + "\n" + item_testing::source(file));
    }
    using Row = std::tuple<Bytes, std::uint64_t, std::uint64_t, std::uint64_t>;
    static std::vector<Row> lane(const std::string& session, const std::string& track) {
        const Bytes plain = ptxtree::unscramble(common::read_file(session));
        const ptxtree::Tree tree(plain);
        std::vector<Row> v;
        for (const auto& r : addclips::read_back(tree, track).first)
            v.emplace_back(r.name, static_cast<std::uint64_t>(r.offset), static_cast<std::uint64_t>(r.length), r.start);
        return v;
    }
};

TEST_F(ItemsAsClips, ProjectItemsAreWrittenAndReadBack) {
    sorvant_testing::put(d / "Gtr.wav", item_testing::wav(1, 48000, 24, 48000));
    sorvant_testing::put(d / "Kick.wav", item_testing::wav(1, 48000, 24, 4800));
    sorvant_testing::put(d / "Snare.wav", item_testing::wav(1, 48000, 24, 4800));
    const std::string rpp = d / "song.rpp";
    sorvant_testing::put(
        rpp, reader_testing::rpp("  <TRACK\n    NAME \"Gtr\"\n" + item("Riff", "0", "0.25", "0.5", "Gtr.wav") +
                               item("Riff again", "1", "0.25", "0.5", "Gtr.wav") +
                               item("Tail", "2", "0.5", "0.25", "Gtr.wav") + item("Snare", "2.6", "0.1", "0", "Gtr.wav") +
                               item("Take 1", "3", "0.1", "0", "Kick.wav") +
                               "  >\n  <TRACK\n    NAME \"Over\"\n" + item("A", "0", "0.5", "0", "Gtr.wav") +
                               item("B", "0.25", "0.2", "0.5", "Gtr.wav") + item("C", "1", "0.1", "0", "Kick.wav") + item("D", "2", "0.1", "0", "Snare.wav") +
                               "  >\n"));
    const auto r = sorvant_testing::ran([&](const sorvant::RunPtr& run) { return quorvel_sorvant::main({"sorvant", rpp, "-o", d / "out"}, run); });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string session = d / "out/out.zud";
    // The read-back in the pipeline proved the same; here the lanes as the session holds them.
    EXPECT_EQ(lane(session, "Gtr"), (std::vector<Row>{{"Riff", 24000, 12000, 0},
                                                     {"Riff", 24000, 12000, 48000},
                                                     {"Tail", 12000, 24000, 96000},
                                                     {"Kick", 0, 4800, 144000}}));
    EXPECT_EQ(lane(session, "Over"), (std::vector<Row>{{"A", 0, 24000, 0}, {"Kick", 0, 4800, 48000}, {"Snare", 0, 4800, 96000}}));
    // The account lists the clips, and the clip left out is named.
    EXPECT_NE(r.out.find("     clip 'Riff'                 at         0, length    12000, from frame    24000 of Gtr.wav"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("     clip 'Kick'                 at    144000, length     4800, from frame        0 of Kick.wav "
                         "(the whole file)"),
              std::string::npos);
    EXPECT_NE(r.out.find("plays its whole file, so it is the file's own clip 'Kick' (the item's name is not kept)"),
              std::string::npos);
    // An item inside another is no crossfade: it plays on a layer track right after the track.
    EXPECT_EQ(lane(session, "Over.L2"), (std::vector<Row>{{"B", 24000, 9600, 12000}}));
    EXPECT_NE(r.out.find("track 2 'Over': 1 item(s) of this track are on a LAYER track 'Over.L2' of the same settings, "
                         "right after it: 'B'."),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("its overlapping items could not be cut"), std::string::npos);
    // A part named before a file of that stem was read: the whole-file clip keeps the name.
    EXPECT_NE(r.out.find("its clip 'Snare': not written, as the whole-file clip of the audio file Snare.wav bears that "
                         "name in the session"),
              std::string::npos);
    EXPECT_EQ(r.out.find("does not name clips"), std::string::npos);
}

// Two overlapping items with no fade: the later on a layer track by default (REAPER plays both
// there at full level), a hard cut with --cut-overlaps, and with --no-fades the later item left
// out, the conversion going on each time.
TEST_F(ItemsAsClips, OverlappingItemsAsACrossfadeAHardCutOrTheLaterLeftOut) {
    sorvant_testing::put(d / "Gtr.wav", item_testing::wav(1, 48000, 24, 96000));
    const std::string rpp = d / "song.rpp";
    sorvant_testing::put(rpp, reader_testing::rpp("  <TRACK\n    NAME \"Gtr\"\n" + item("A", "0", "1", "0", "Gtr.wav") +
                                                  item("B", "0.5", "1", "0.5", "Gtr.wav") + "  >\n"));
    struct Case {
        std::vector<std::string> flags;
        std::vector<Row> lane;
        const char* told;
        bool fades;
    };
    const Case cases[] = {
        {{}, {{"A", 0, 48000, 0}}, "addclips  Gtr.wav on 'Gtr.L2': B=24000+48000@24000", false},
        {{"--cut-overlaps"},
         {{"A", 0, 36000, 0}, {"B", 36000, 36000, 36000}},
         "items 'A' and 'B' overlap by 24000 samples (24000 to 48000: the project plays both there; in a project "
         "quorvel's reader made, a crossfade): written as a HARD CUT at sample 36000, the middle of the overlap",
         false},
        {{"--no-fades"},
         {{"A", 0, 48000, 0}},
         "its clip 'B' (24000..72000 on the track) overlaps the clip 'A' (0..48000): not written, as a playlist holds "
         "no two clips at one place and this overlap could not be cut",
         false},
    };
    for (const auto& c : cases) {
        const std::string out = d / "Song";
        fs::remove_all(out);
        std::vector<std::string> argv{"sorvant", rpp, out};
        argv.insert(argv.end(), c.flags.begin(), c.flags.end());
        const auto r = sorvant_testing::ran([&](const sorvant::RunPtr& run) { return sorvant::main(argv, run); });
        const std::string what = c.flags.empty() ? "default" : c.flags[0];
        ASSERT_EQ(r.status, 0) << what << "\n" << r.out << r.err;
        EXPECT_EQ(lane(out + "/song.zud", "Gtr"), c.lane) << what;
        EXPECT_NE(r.out.find(c.told), std::string::npos) << what << "\n" << r.out;
        EXPECT_EQ(r.out.find("  addfades  ") != std::string::npos, c.fades) << what;
    }
}

TEST_F(ItemsAsClips, OverlapsAreToldNotWritten) {
    sorvant_testing::put(d / "src/g.wav", item_testing::wav(1, 48000, 24, 1000));
    sorvant_testing::put(d / "src/s.wav", item_testing::wav(2, 48000, 24, 1000));
    auto root = sorvant::parse_rpp(reader_testing::rpp(""));
    Plan plan(d / "song.rpp", *root, 48000);
    auto rec = [&](const std::string& key, const std::string& name, int ch) {
        FileRec f;
        f.path = d / ("src/" + name);
        f.base = name;
        f.stem = name.substr(0, name.size() - 4);
        f.channels = ch;
        f.frames = 1000;
        plan.files.set(key, f);
    };
    rec("g", "g.wav", 1);
    rec("s", "s.wav", 2);
    auto it = [](const std::string& file, const std::string& label, std::int64_t pos, std::int64_t len) {
        ItemRec c;
        c.file = file, c.label = label, c.pos = pos, c.len = len, c.where = "item " + label;
        return c;
    };
    // Of clips that overlap, the first on the lane is kept, whatever file each plays; a clip may
    // not bear the name of another file's whole-file clip.
    const std::vector<ItemRec> items{it("g", "C", 900, 50),  it("g", "A", 0, 600),
                                     it("g", "B", 100, 100), it("g", "D", 599, 400), it("g", "F", 950, 100),
                                     it("g", "E", 1000, 10), it("g", "s", 2000, 10)};
    sorvant::PlaylistClips pc = sorvant::written_clips(plan, "track 1 'T'", items);
    std::vector<std::string> kept;
    for (const auto& g : pc.groups)
        for (const ItemRec* c : g.items) kept.push_back(c->label);
    EXPECT_EQ(kept, (std::vector<std::string>{"C", "A", "F"})) << "D left out, C overlaps nothing";
    ASSERT_EQ(pc.unwritten.size(), 4u);
    EXPECT_EQ(pc.unwritten[0], (sorvant::NotWritten{"item s", "its clip 's': not written, as the whole-file clip of the "
                                                              "audio file s.wav bears that name in the session"}));
    pc.unwritten.erase(pc.unwritten.begin());
    EXPECT_EQ(pc.unwritten[0], (sorvant::NotWritten{"item B", "its clip 'B' (100..200 on the track) overlaps the clip "
                                                              "'A' (0..600): not written, as a playlist holds "
                                                              "no two clips at one place and this overlap could "
                                                              "not be cut"}));
    EXPECT_EQ(pc.unwritten[1].first, "item D");
    EXPECT_EQ(pc.unwritten[2].first, "item E");
    EXPECT_NE(pc.unwritten[2].second.find("overlaps the clip 'F' (950..1050)"), std::string::npos) << pc.unwritten[2].second;
}

// A stereo item of two mono files is written only where both its channels are: its channel whose
// clips are refused (a clip without a name in that file's run) refuses the item, whether that
// run comes before the other channel's or after it.
TEST_F(ItemsAsClips, ASplitItemIsWrittenOnlyWithBothItsChannels) {
    Plan plan(d / "song.rpp", *sorvant::parse_rpp(reader_testing::rpp("")), 48000);
    for (const std::string name : {"l1", "l2", "r"}) {
        FileRec f;
        f.path = d / ("src/" + name + ".wav");
        f.base = name + ".wav";
        f.stem = name;
        f.channels = 1;
        f.frames = 1000;
        plan.files.set(name, f);
    }
    auto split = [](const std::string& left, const std::string& label, const std::string& right_label, std::int64_t pos) {
        ItemRec c;
        c.split = true;
        c.file = left, c.file_r = "r", c.label = label, c.pos = pos, c.len = 50, c.where = "item " + label;
        c.parts_lr = std::make_pair(label + "-L", right_label);
        return c;
    };
    const struct {
        const char* what;
        std::vector<ItemRec> items;
        std::vector<std::string> kept;
    } cases[] = {
        {"the right channel's run after the left's", {split("l1", "A", "A-R", 0), split("l1", "B", "", 100)}, {}},
        {"the right channel's run before the left's", {split("l1", "A", "", 0), split("l2", "B", "B-R", 100)}, {}},
        {"both channels held", {split("l1", "A", "A-R", 0), split("l2", "B", "B-R", 100)}, {"A", "B"}},
    };
    for (const auto& c : cases) {
        std::set<std::string> kept;
        for (const auto& g : sorvant::written_clips(plan, "track 1 'T'", c.items).groups)
            for (const ItemRec* it : g.from) kept.insert(it->label);
        EXPECT_EQ(std::vector<std::string>(kept.begin(), kept.end()), c.kept) << c.what;
    }
}

// ---- the session folder the front end writes ---------------------------------------------------

struct SessionFolder : ::testing::Test {
    void SetUp() override {
        sorvant_testing::started();
    }
    TempDir d;
    sorvant::RunPtr conversion = sorvant::new_run();
};

TEST_F(SessionFolder, TheFrontEndWritesTheSessionFolder) {
    const std::string rpp = d / "two_tracks.rpp";
    sorvant_testing::put(rpp, sorvant_testing::project_text("  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME \"Kick\"\n  >\n  <TRACK\n    NAME \"Keys\"\n  >\n"));
    sorvant_testing::Ran r = sorvant_testing::ran([&](const sorvant::RunPtr& run) { return quorvel_sorvant::main({"sorvant", rpp, "-o", d / "out", "--progress"}, run); });
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string session = d / "out/out.zud";
    EXPECT_EQ(r.out.substr(r.out.rfind("Wrote: ")), "Wrote: " + session + "\n");
    EXPECT_NE(r.out.find("\nHOW"), std::string::npos);
    EXPECT_NE(r.out.find("  sessionpaths: the session's folders made "), std::string::npos);
    EXPECT_EQ(r.err.rfind("progress 0/3 reading\nprogress 2/3 writing\n", 0), 0u) << r.err;
    EXPECT_EQ(tracks_of(common::read_file(session)), (std::vector<std::pair<Bytes, int>>{{"Kick", 1}, {"Keys", 1}}));
    EXPECT_TRUE(fs::is_directory(d / "out/Audio Files"));
}

TEST_F(SessionFolder, TheDriverRemovesASessionTheReadBackRefuses) {
    const std::string rpp = d / "song.rpp";
    sorvant_testing::put(rpp, sorvant_testing::project_text("  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME \"Kick\"\n  >\n"));
    // The real pipeline, with the plan contradicted once the session is written.
    conversion->entry.convert = [](const sorvant::PlanPtr& plan, const std::string& t, const std::string& o, const std::string& n,
                                   const std::string& w) {
        sorvant::Pipeline p(plan, t, o, n, w);
        p.audio_copies();
        p.audio_tracks();
        p.into_memory();
        p.before_midi();
        p.session_paths();
        p.write_session();
        plan->tracks[0].name = "Snare";
        p.read_back();
        return p.result();
    };
    sorvant_testing::Ran r = sorvant_testing::ran([&](const sorvant::RunPtr& run) { return sorvant::main({"sorvant", rpp, d / "Song"}, run); }, conversion);
    EXPECT_EQ(r.status, 1);
    // The refusal names the tracks as texts.
    EXPECT_EQ(r.out, "REFUSED: the written session, read back, holds tracks [('Kick', 1)], not [('Snare', 1)]\n"
                     "The session folder that had been started was removed again.\nNo session written.\n");
    EXPECT_FALSE(fs::exists(d / "Song"));
    EXPECT_TRUE(sorvant_testing::own_work_folders("work").empty());
}

// A large file is copied while the session is written. A copy that fails then takes the
// session folder away with the lines of a copy that failed before the session was begun, and
// leaves nothing half written; one that does not is the file byte for byte.
TEST_F(SessionFolder, ACopyMadeWhileTheSessionIsWrittenFailsAsBefore) {
    const std::string src = d / "Big.wav";
    const std::string big = item_testing::wav(1, 48000, 24, 6000000);
    const std::string rpp = d / "song.rpp";
    sorvant_testing::put(rpp, reader_testing::rpp("  <TRACK\n    NAME \"Gtr\"\n" +
                                                  item_testing::item_block("      NAME \"Riff\"\n      POSITION 0\n      LENGTH 1\n"
                                                                           "      SOFFS 0\n" + item_testing::source("Big.wav")) +
                                                  "  >\n"));
    auto limit = [](rlim_t v) {
        struct rlimit r {};
        ::getrlimit(RLIMIT_FSIZE, &r);
        r.rlim_cur = v;
        ::setrlimit(RLIMIT_FSIZE, &r);
    };
    auto shrink = [&] { fs::resize_file(src, big.size() - 3000); };
    struct Case {
        const char* what;
        std::function<void()> fault, undo;
        std::string reason;  // empty: the conversion is made
        bool step_refuses = false;  // the insert step refuses as well, while the copy is made
    } cases[] = {
        {"nothing fails", [] {}, [] {}, ""},
        {"the source shrinks", shrink, [] {}, "the file changed while it was copied"},
        {"the disk takes no more", [&] {
             ::signal(SIGXFSZ, SIG_IGN);
             limit(1 << 20);
         }, [&] {
             limit(RLIM_INFINITY);
             ::signal(SIGXFSZ, SIG_DFL);
         }, std::system_error(EFBIG, std::generic_category()).code().message()},
        {"the source shrinks and a step refuses", shrink, [] {}, "the file changed while it was copied", true},
        {"a step refuses", [] {}, [] {}, "", true},
    };
    for (const auto& c : cases) {
        conversion->insert_tool = [&](common::BytesView, const std::vector<addinsert::Want>&,
                                     const std::string&) -> std::pair<Bytes, std::vector<std::string>> {
            throw sorvant::Refuse("the insert step refused");
        };
        // The folder the session is written in, under its temporary name until it is whole.
        std::string written_in;
        conversion->entry.convert = [&](const sorvant::PlanPtr& plan, const std::string& t, const std::string& o,
                                       const std::string& n, const std::string& w) {
            written_in = o;
            if (c.step_refuses)
                plan->tracks[0].eq3 = std::make_shared<std::vector<sorvant::PlannedInsert>>(
                    std::vector<sorvant::PlannedInsert>{{"GATE", {}, {}}});
            return sorvant::convert(plan, t, o, n, w);
        };
        for (const bool front : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (front ? ", the front end" : ", the driver"));
            sorvant_testing::put(src, big);
            const std::string out = d / (front ? "Front" : "Song");
            const std::string copy = out + "/Audio Files/Big.wav";
            fs::remove_all(out);
            conversion->ahead_copy = [&](filecopy::Ahead& a) {
                // The stand-in is there for the steps while the copy is made.
                EXPECT_EQ(fs::file_size(written_in + "/Audio Files/Big.wav"), big.size());
                c.fault();
                try {
                    a.copy();
                } catch (...) {
                    c.undo();
                    throw;
                }
                c.undo();
            };
            // The driver's progress lines, the writing stage's after the audio's.
            sorvant::ProcessFlags flags;
            flags.progress = !front;
            sorvant_testing::Ran r = sorvant_testing::ran(
                [&](const sorvant::RunPtr& run) {
                    return front ? quorvel_sorvant::main({"sorvant", rpp, "-o", out}, run)
                                 : sorvant::main({"sorvant", rpp, out}, run, flags);
                },
                conversion);
            if (c.reason.empty() && c.step_refuses) {
                // The writing stage had begun when the step refused, the audio whole.
                EXPECT_NE(r.status, 0);
                if (!front)
                    EXPECT_EQ(r.out, "progress 0/3 reading\nprogress 1/3 audio 0/1 work=0/6000000\nprogress 2/3 writing\n"
                                     "REFUSED: the insert step refused\n"
                                     "The session folder that had been started was removed again.\nNo session written.\n");
                EXPECT_FALSE(fs::exists(out));
                EXPECT_EQ(std::distance(fs::directory_iterator(d.path()), fs::directory_iterator()), 2);
                continue;
            }
            if (c.reason.empty()) {
                ASSERT_EQ(r.status, 0) << r.out << r.err;
                EXPECT_EQ(common::read_file(copy), big);
                EXPECT_TRUE(fs::exists(out + "/" + (front ? "Front" : "song") + ".zud"));
                if (!front)
                    EXPECT_EQ(r.out.rfind("progress 0/3 reading\nprogress 1/3 audio 0/1 work=0/6000000\nprogress 2/3 writing\n", 0), 0u) << r.out;
                fs::remove_all(out);
                continue;
            }
            // The sentence names the folder asked for, not the one the session was built in.
            const std::string refused = "REFUSED: cannot copy " + src + " to " + out + "/Audio Files/Big.wav: " + c.reason + "\n"
                                        "The session folder that had been started was removed again.\nNo session written.\n";
            EXPECT_NE(r.status, 0);
            if (front)
                EXPECT_NE(r.out.find(refused), std::string::npos) << r.out;
            else
                EXPECT_EQ(r.out, "progress 0/3 reading\nprogress 1/3 audio 0/1 work=0/6000000\n" + refused);
            EXPECT_FALSE(fs::exists(out));
            EXPECT_EQ(std::distance(fs::directory_iterator(d.path()), fs::directory_iterator()), 2) << "beside the source";
        }
    }
}

}  // namespace

namespace {

// The part of a text from a heading's line to the first empty line after it.
std::string section(const std::string& text, const std::string& heading) {
    const auto at = text.find("\n" + heading);
    if (at == std::string::npos) return {};
    const auto end = text.find("\n\n", at + 1);
    return text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

// The indented lines under the line that begins with `heading`, sorted; none of nothing, nor
// the session's colour coding.
std::vector<std::string> indented(const std::string& text, const std::string& heading) {
    std::vector<std::string> lines;
    const auto at = text.find("\n" + heading);
    if (at == std::string::npos) return lines;
    for (auto k = text.find('\n', at + 1); k != std::string::npos && text.compare(k + 1, 2, "  ") == 0;) {
        const auto end = text.find('\n', k + 1);
        std::string line = text.substr(k + 1, end == std::string::npos ? std::string::npos : end - k - 1);
        if (!line.starts_with("  (nothing") && !line.starts_with("  the session: its Default Track Color Coding"))
            lines.push_back(std::move(line));
        k = end;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace

// A project of settings that no step of this build writes: each is named as not written in the
// account, the customer report and the check alike, and the head line counts what the session
// holds.
TEST_F(ItemsAsClips, EverySettingNoStepWritesIsNamedAndTheCountsAreTheSessions) {
    // The project notes turned off, so that their line is one not written.
    reader_testing::Switch no_notes("SORVANT_NOTES", "0");
    sorvant_testing::put(d / "Vox.wav", item_testing::wav(1, 48000, 24, 96000));
    sorvant_testing::put(d / "Alt.wav", item_testing::wav(1, 48000, 24, 96000));
    const std::string rpp = d / "song.rpp";
    sorvant_testing::put(
        rpp, reader_testing::rpp(
                 "  TEMPO 100 4 4\n  MARKER 1 1 Verse\n  <NOTES 0 2\n    |Bridge: double it\n  >\n"
                 "  <TRACK\n    NAME \"Vox\"\n    VOLPAN 0.5 -0.3\n    MUTESOLO 1 0 0\n"
                 "    FREEMODE 2\n    LANESOLO 1\n    ITEMLANES 2\n" +
                 item_testing::item_block("      NAME \"Faded\"\n      POSITION 0\n      LENGTH 0.5\n      YPOS 0\n"
                                          "      FADEIN 1 0.1 0\n" +
                                          item_testing::source("Vox.wav")) +
                 item_testing::item_block("      NAME \"One\"\n      POSITION 1\n      LENGTH 0.5\n      YPOS 0\n" +
                                          item_testing::source("Alt.wav") + "      TAKE SEL\n      NAME \"Two\"\n" +
                                          item_testing::source("Vox.wav")) +
                 item_testing::item_block("      NAME \"Muted lane\"\n      POSITION 0\n      LENGTH 0.5\n      YPOS 0.5\n" +
                                          item_testing::source("Alt.wav")) +
                 "  >\n"));
    const auto conv = sorvant_testing::ran([&](const sorvant::RunPtr& run) { return quorvel_sorvant::main({"sorvant", rpp, "-o", d / "out"}, run); });
    ASSERT_EQ(conv.status, 0) << conv.out << conv.err;
    const std::string details = common::read_file(d / "out/out-quorvel-details.txt");
    const std::string report = common::read_file(d / "out/out-quorvel-report.txt");
    // The session holds the one track, two clips (of Vox.wav, the takes' active one playing it) and one file.
    EXPECT_NE(conv.out.find("WRITTEN: 1 track(s), 2 clip(s) of 1 audio file(s), 1 marker(s), 1 fade(s) and crossfade(s), at 48000 Hz"), std::string::npos) << conv.out;
    // The details file folds long lines; unfolded, each is one line again.
    const std::string nw = common::replace_all(section(details, "NOT WRITTEN ("), "\n    ", " ");
    for (const char* what : {"take 1 'One' (Alt.wav) on the alternate playlist 'Vox.02'",
                             "a lane that does not play: written as the ALTERNATE PLAYLIST 'Vox.01' of the track",
                             "a line of the project notes that is no track's comment: 'Bridge: double it'"})
        EXPECT_NE(nw.find(what), std::string::npos) << what << "\n" << nw;
    // The fader, the pan, the mute, the fade, the marker and the tempo are written, so none is named.
    for (const char* what : {"its fader at", "its pan of", "muted in the project: not written, the track plays",
                             "its fade in of", "its marker 1 'Verse'", "its tempo map of", "its notes ("})
        EXPECT_EQ(nw.find(what), std::string::npos) << what << "\n" << nw;
    EXPECT_EQ(report.find("carried across"), std::string::npos) << report;

    // The check says the same of what would not be written.
    const auto check =
        sorvant_testing::ran([&](const sorvant::RunPtr& run) { return quorvel_sorvant::main({"sorvant", rpp, "-o", d / "checked", "--check"}, run); });
    ASSERT_EQ(check.status, 0) << check.out << check.err;
    const std::string checked = common::read_file(d / "checked/checked-quorvel-report.txt");
    const std::string a = section(report, "  NOT WRITTEN - "), b = section(checked, "  NOT WRITTEN - ");
    EXPECT_FALSE(a.empty()) << report;
    EXPECT_EQ(a, b);
    const auto dev = sorvant_testing::ran([&](const sorvant::RunPtr& run) { return sorvant::main({"sorvant", rpp, d / "dev", "--check"}, run); });
    ASSERT_EQ(dev.status, 0) << dev.out;
    EXPECT_NE(dev.out.find("1 audio track(s), 0 MIDI or instrument track(s), 0 aux track(s), 2 clip(s) of 1 audio file(s)"),
              std::string::npos)
        << dev.out;
    for (const char* what : {"written as the ALTERNATE PLAYLIST 'Vox.01'", "on the alternate playlist 'Vox.02'"})
        EXPECT_NE(section(dev.out, "NOT WRITTEN: ").find(what), std::string::npos) << what << "\n" << dev.out;
}

// What the conversion files as not written while it writes, the check files too, in its own
// text and in the customer's report: a wide track moved below the last stereo track, a master
// pan not built beside a balance build, a folder's panned stereo child left outside the folder,
// the MIDI volume a new MIDI or instrument track sends; and the report's head names the master
// fader the conversion makes.
TEST_F(ItemsAsClips, TheCheckNamesAWideTrackMovedDownAsTheConversionDoes) {
    sorvant_testing::put(d / "s.wav", item_testing::wav(2, 48000, 24, 48000));
    sorvant_testing::put(d / "m.wav", item_testing::wav(1, 48000, 24, 48000));
    sorvant_testing::put(d / "w.wav", item_testing::wav(6, 48000, 24, 48000));
    auto track = [](const std::string& name, const std::string& file, const std::string& lines) {
        return "  <TRACK\n    NAME \"" + name + "\"\n" + lines +
               item_testing::item_block("      NAME \"" + name + " take\"\n      POSITION 0\n      LENGTH 1\n" +
                                        item_testing::source(file)) +
               "  >\n";
    };
    auto midi = [](const std::string& name, const std::string& lines) {
        return "  <TRACK\n    NAME \"" + name + "\"\n" + lines +
               "    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE MIDI\n        HASDATA 1 960 QN\n"
               "        E 0 90 3c 64\n        E 480 80 3c 00\n      >\n    >\n  >\n";
    };
    const std::string instrument = "    <FXCHAIN\n      <VST \"VSTi: Nimbus Keys (Nimbus Audio)\" keys.so 0 \"\" 1852403321\n      >\n    >\n";
    struct Case {
        std::string what, lines, line;
        std::string heading = "  NOT WRITTEN - ";  // the report's part that holds the line
        std::string said = line;                   // what the check's own text says of it, if anything
    };
    const Case cases[] = {
        {"a wide track between two stereo tracks",
         track("Front", "s.wav", "") + track("Amb", "w.wav", "    NCHAN 6\n") + track("After", "s.wav", ""),
         "the wide track 'Amb' stands after the last mono or stereo track in the session"},
        {"a master balance beside a stereo track whose balance is built",
         "  MASTER_VOLUME 1 0.3 -1 -1 1\n" + track("OH", "s.wav", "    VOLPAN 1 0.1 -1 -1 1\n"),
         "built from aux tracks: a stereo track's balance is built from aux tracks in this session"},
        {"a folder whose panned stereo child is built from aux tracks",
         "  <TRACK\n    NAME \"DRUMS\"\n    ISBUS 1 1\n  >\n" + track("Kick", "m.wav", "") +
             track("OH", "s.wav", "    VOLPAN 1 0.1 -1 -1 1\n    ISBUS 2 -1\n"),
         "the folder's child track(s) 3 are NOT inside the folder in the session"},
        {"a MIDI track whose item opens on no CC 7", midi("Keys", ""),
         "an instrument that obeys CC 7 plays 4.9 dB below its full level", "  WRITTEN DIFFERENTLY"},
        {"an instrument track whose item opens on no CC 7", midi("Synth", instrument),
         "an instrument that obeys CC 7 plays 4.9 dB below its full level", "  WRITTEN DIFFERENTLY"},
        {"a master at -6 dB, made a master fader", "  MASTER_VOLUME 0.5 0 -1 -1 1\n" + track("Vox", "m.wav", ""),
         "REAPER's master track is written as the master fader \"Master 1\"", "REAPER's master track", ""},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path at = d / ("p" + std::to_string(++run));
        fs::create_directories(at);
        const std::string rpp = at / "song.rpp";
        for (const char* f : {"s.wav", "m.wav", "w.wav"}) fs::copy_file(d / f, at / f);
        sorvant_testing::put(rpp, reader_testing::rpp(c.lines));
        const auto conv =
            sorvant_testing::ran([&](const sorvant::RunPtr& r) { return quorvel_sorvant::main({"sorvant", rpp, "-o", at / "out"}, r); });
        ASSERT_EQ(conv.status, 0) << conv.out << conv.err;
        const auto check = sorvant_testing::ran(
            [&](const sorvant::RunPtr& r) { return quorvel_sorvant::main({"sorvant", rpp, "-o", at / "checked", "--check"}, r); });
        ASSERT_EQ(check.status, 0) << check.out << check.err;
        const std::string report = common::read_file(at / "out/out-quorvel-report.txt");
        const std::string checked = common::read_file(at / "checked/checked-quorvel-report.txt");
        const std::string a = section(report, c.heading), b = section(checked, c.heading);
        std::string flat;  // the section's lines run together
        for (const char ch : a)
            if (ch != ' ' && ch != '\n') flat += ch;
            else if (!flat.empty() && flat.back() != ' ') flat += ' ';
        EXPECT_NE(flat.find(c.line), std::string::npos) << a;
        EXPECT_EQ(a, b);
        const auto dev =
            sorvant_testing::ran([&](const sorvant::RunPtr& r) { return sorvant::main({"sorvant", rpp, at / "dev", "--check"}, r); });
        ASSERT_EQ(dev.status, 0) << dev.out;
        if (!c.said.empty()) {
            std::string said;  // the check's own text, its lines run together
            for (const char ch : section(dev.out, "NOT WRITTEN: "))
                if (ch != ' ' && ch != '\n') said += ch;
                else if (!said.empty() && said.back() != ' ') said += ' ';
            EXPECT_NE(said.find(c.said), std::string::npos) << dev.out;
        }
        // The check's own text holds the lines the conversion's own text files as not written and
        // as notes, those the steps file as they write among them; but for the note of the
        // session's colour coding, which a check that finds nothing to say does not give.
        const auto wrote =
            sorvant_testing::ran([&](const sorvant::RunPtr& r) { return sorvant::main({"sorvant", rpp, at / "wrote"}, r); });
        ASSERT_EQ(wrote.status, 0) << wrote.out;
        EXPECT_EQ(indented(dev.out, "NOT WRITTEN: "), indented(wrote.out, "NOT WRITTEN ("));
        EXPECT_EQ(indented(dev.out, "NOTES: "), indented(wrote.out, "NOTES\n"));
    }
}

// Two files of one name in two folders, as two recording days leave them: the second file's
// whole-file clip takes the numbered name whether the file is copied, named where it lies
// (--reference) or missing (offline at its place), so the project converts; a stereo pair as a
// mono pair.
TEST_F(ItemsAsClips, TwoFilesOfOneNameInTwoFoldersConvertCopiedReferencedOrMissing) {
    struct Case {
        std::string what;
        bool reference, missing;
        std::string told;
    } cases[] = {
        {"copied", false, false, "Day2/kick.wav is written as kick-01.wav in the session's Audio Files"},
        {"named where they lie", true, false,
         "Day2/kick.wav is named where it lies (--reference), and its whole-file clip is named kick-01"},
        {"the second missing", false, true,
         "Day2/kick.wav is missing: the session names it offline where the project says, and its whole-file clip is "
         "named kick-01"},
    };
    auto track = [](const std::string& name, const std::string& file) {
        return "  <TRACK\n    NAME \"" + name + "\"\n" +
               item_testing::item_block("      NAME \"" + name + " take\"\n      POSITION 0\n      LENGTH 1\n" +
                                        item_testing::source(file)) +
               "  >\n";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string at = d / c.what;
        sorvant_testing::put(at + "/Day1/kick.wav", item_testing::wav(1, 48000, 24, 48000));
        if (!c.missing) sorvant_testing::put(at + "/Day2/kick.wav", item_testing::wav(1, 48000, 24, 48000));
        sorvant_testing::put(at + "/Day1/pad.wav", item_testing::wav(2, 48000, 24, 48000));
        sorvant_testing::put(at + "/Day2/pad.wav", item_testing::wav(2, 48000, 24, 48000));
        const std::string rpp = at + "/song.rpp";
        sorvant_testing::put(rpp, reader_testing::rpp(track("Kick 1", "Day1/kick.wav") + track("Kick 2", "Day2/kick.wav") +
                                                      track("Pad 1", "Day1/pad.wav") + track("Pad 2", "Day2/pad.wav")));
        std::vector<std::string> args{"sorvant", rpp, "-o", at + "/out"};
        if (c.reference) args.emplace_back("--reference");
        const auto conv = sorvant_testing::ran([&](const sorvant::RunPtr& run) { return quorvel_sorvant::main(args, run); });
        ASSERT_EQ(conv.status, 0) << conv.out << conv.err;
        EXPECT_NE(conv.out.find(c.told), std::string::npos) << conv.out;
        // A missing file's length is not known: its item is a clip of its own beside the whole-file one.
        for (const char* clip : {"clip 'kick'", c.missing ? "clip 'Kick 2 take'" : "clip 'kick-01'", "clip 'pad'", "clip 'pad-01'"})
            EXPECT_NE(conv.out.find(clip), std::string::npos) << clip << "\n" << conv.out;
        // A file named where it lies, or missing there, is named by its own name.
        EXPECT_EQ(conv.out.find("of kick-01.wav (the whole file)") == std::string::npos, c.reference || c.missing)
            << conv.out;
    }
}
