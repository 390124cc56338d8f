// The converter's own command line and its stage driver.
#include "sorvant/project/sorvant.hpp"

#include "sorvant/front/sorvant_driver.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <filesystem>
#include <functional>

#include "common/bytes.hpp"
#include "common/files.hpp"
#include "common/json.hpp"
#include "common/testing/wav_testing.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/testing/pipeline_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "container/testing/testing_session.hpp"
#include "sorvant/files/workdirs.hpp"

namespace {

namespace fs = std::filesystem;
using sorvant_testing::EnvVar;
using sorvant_testing::patched_template;
using sorvant_testing::template_path;
using namespace sorvant;
using namespace sorvant_testing;
using common::Bytes;

struct SorvantDriver : ::testing::Test {
    void SetUp() override {
        started();
    }
    TempDir d;
    RunPtr conversion = new_run();
    std::string project(const std::string& lines, const std::string& name = "song.rpp") {
        std::string path = d / name;
        put(path, project_text(lines));
        return path;
    }
    Ran run(std::vector<std::string> args, const ProcessFlags& flags = {}) {
        args.insert(args.begin(), "sorvant");
        return ran([&](const RunPtr& run) { return sorvant::main(args, run, flags); }, conversion);
    }
};

TEST_F(SorvantDriver, ArgumentRefusals) {
    std::string p = project("  SAMPLERATE 48000\n");
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{p, d / "o", "--name"}, "--name needs a value\n"},
        {{p, "--track-colors", "track-color", "--name"},
         "--track-colors takes one of: reaper, none, midi-channels, midi-devices, groups, track-type\n"},
        {{p, d / "o", "--clip-colors", "track-type"},
         "--clip-colors takes one of: reaper, none, midi-channels, midi-devices, groups, track-color, "
         "marker-locations, clip-list\n"},
        {{p, d / "o", "--map", "=x"},
         "--map takes FROM=TO, the start of a path as the project holds it and what stands for it here\n"},
        {{p, d / "o", "--map", "nothing"},
         "--map takes FROM=TO, the start of a path as the project holds it and what stands for it here\n"},
        {{p}, USAGE_TEXT},
        {{p, d / "o", "third"}, USAGE_TEXT},
        {{"--help"}, USAGE_TEXT},
    };
    for (const auto& c : cases) {
        Ran r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, c.out);
        EXPECT_FALSE(fs::exists(d / "o"));
    }
    Args a = read_args({"sorvant", "--map", "a=b=c", "--map", "x=", "--find", "f1", "--find", "f2", "--name", "n1",
                        "--name", "n2", "p", "o"});
    EXPECT_FALSE(a.error);
    EXPECT_EQ(a.maps, (std::vector<std::pair<std::string, std::string>>{{"a", "b=c"}, {"x", ""}}));
    EXPECT_EQ(a.finds, (std::vector<std::string>{"f1", "f2"}));
    EXPECT_EQ(a.record.at("--name"), "n2");
    EXPECT_EQ(a.positional, (std::vector<std::string>{"p", "o"}));
}

// Every word of the converter's own command line alone: what it fills, each toggle a flag and a word
// for the options; every word the usage names is a row.
TEST(SorvantDriverArgs, EachWordFillsItsOwnField) {
    struct Row {
        std::vector<std::string> words;
        std::map<std::string, std::string> record;
        std::vector<std::string> flags, finds, option_words;
        std::vector<std::pair<std::string, std::string>> maps;
    } rows[] = {
        {{"--name", "N"}, {{"--name", "N"}}},
        {{"--template", "t.zud"}, {{"--template", "t.zud"}}},
        {{"--report", "r.txt"}, {{"--report", "r.txt"}}},
        {{"--spec", "s.json"}, {{"--spec", "s.json"}}},
        {{"--work", "w"}, {{"--work", "w"}}},
        {{"--map", "A=B"}, {}, {}, {}, {}, {{"A", "B"}}},
        {{"--find", "F"}, {}, {}, {"F"}},
        {{"--track-colors", "groups"}, {{"--track-colors", "groups"}}, {}, {}, {"--track-colors", "groups"}},
        {{"--clip-colors", "clip-list"}, {{"--clip-colors", "clip-list"}}, {}, {}, {"--clip-colors", "clip-list"}},
        {{"--cut-overlaps"}, {}, {"--cut-overlaps"}, {}, {"--cut-overlaps"}},
        {{"--no-fades"}, {}, {"--no-fades"}, {}, {"--no-fades"}},
        {{"--pan-depth"}, {}, {"--pan-depth"}, {}, {"--pan-depth"}},
        {{"--reference"}, {}, {"--reference"}, {}, {"--reference"}},
        {{"--check"}, {}, {"--check"}, {}, {"--check"}},
        {{"--progress"}, {}, {"--progress"}, {}, {"--progress"}},
    };
    std::vector<Row> all(std::begin(rows), std::end(rows));
    for (const auto& t : TOGGLE_FLAGS) all.push_back(Row{{t}, {}, {t}, {}, {t}});
    std::set<std::string> named;
    for (const Row& r : all) {
        std::vector<std::string> argv{"sorvant", "p.rpp", "o"};
        argv.insert(argv.end(), r.words.begin(), r.words.end());
        const Args a = read_args(argv);
        EXPECT_FALSE(a.error) << r.words[0];
        EXPECT_EQ(a.positional, (std::vector<std::string>{"p.rpp", "o"})) << r.words[0];
        EXPECT_EQ(a.record, r.record) << r.words[0];
        EXPECT_EQ(a.flags, std::set<std::string>(r.flags.begin(), r.flags.end())) << r.words[0];
        EXPECT_EQ(a.finds, r.finds) << r.words[0];
        EXPECT_EQ(a.maps, r.maps) << r.words[0];
        EXPECT_EQ(a.words, r.option_words) << r.words[0];
        // The toggle's own option and no other.
        const Options o = Options::from_words(a.words);
        for (const auto& t : TOGGLE_FLAGS) EXPECT_EQ(o.toggles.at(t), r.words[0] == t) << r.words[0] << ": " << t;
        named.insert(r.words[0]);
    }
    for (std::size_t at = USAGE_TEXT.find("[--"); at != std::string::npos; at = USAGE_TEXT.find("[--", at + 1)) {
        const std::size_t end = USAGE_TEXT.find_first_of(" ]", at + 1);
        const std::string word = USAGE_TEXT.substr(at + 1, end - at - 1);
        EXPECT_TRUE(named.count(word)) << word << " has no row";
    }
}

TEST_F(SorvantDriver, RunRefusals) {
    EnvVar no_src("SORVANT_SRC", "0");  // the refusals of a run without rate conversion
    std::string p48 = project("  SAMPLERATE 48000\n");
    std::string nosr = project("  <TRACK\n    SAMPLERATE 48000\n  >\n", "nosr.rpp");
    std::string odd = project("  SAMPLERATE 32000\n", "odd.rpp");
    std::string huge = project("  SAMPLERATE 1e300\n", "huge.rpp");
    std::string bad = project("  SAMPLERATE x48\n", "bad.rpp");
    std::string latin = d / "latin.rpp";
    put(latin, "<REAPER_PROJECT 0.1\n  NAME caf\xe9\n>\n");
    fs::create_directories(d / "exists");
    fs::create_directories(d / "x.rpp");
    std::string t16 = patched_template(d, "t16.zud", [](Bytes& b) { b[1] = 16; });
    const std::string kept = "44100, 48000, 88200, 96000, 176400, 192000";
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{d / "none.rpp", d / "o"}, "no project file found at " + (d / "none.rpp")},
        {{d.path(), d / "o"}, d.path() + " is a folder, not a project file: give the .rpp file in it"},
        {{d / "x.rpp", d / "o"}, (d / "x.rpp") + " is a folder, not a project file: give the .rpp file in it"},
        {{p48, d / "exists"}, (d / "exists") + " exists: the session folder must be new"},
        {{p48, d / "o", "--name", "a/b"}, "'a/b' is not a file name"},
        {{p48, d / "o", "--name", ""}, "'' is not a file name"},
        {{latin, d / "o"}, "the project is not UTF-8 text: its byte 31 (on line 2), 0xe9, begins a letter that the bytes "
                           "after it do not go on. REAPER saves its projects as UTF-8: save the project again from REAPER, "
                           "or write that letter again in a text editor that saves UTF-8, and convert it again"},
        {{nosr, d / "o"}, "the project has no SAMPLERATE line"},
        {{bad, d / "o"}, "SAMPLERATE is not a number: 'x48'"},
        {{odd, d / "o"}, "the project is at 32000 Hz and an empty session is kept for " + kept +
                             " Hz only: sample rate conversion is not written"},
        {{huge, d / "o"}, "the project is at 1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043704443832883878176942523235360430575644792184786706982848387200926575803737830233794788090059368953234970799945081119038967640880074652742780142494579258788820056842838115669472196386865459400540160 Hz and an empty session is kept for " +
                              kept + " Hz only: sample rate conversion is not written"},
        {{p48, d / "o", "--template", d / "none.zud"}, "no session template at " + (d / "none.zud")},
        {{p48, d / "o", "--template", t16}, "the session template is 16 bit: only a 24-bit session was taught"},
        {{p48, d / "o", "--template", template_path(44100)},
         "the project is at 48000 Hz and the session template at 44100 Hz: sample rate conversion is not written"},
    };
    for (const auto& c : cases) {
        Ran r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.reason;
        EXPECT_EQ(r.out, "REFUSED: " + c.reason + "\nNo session written.\n");
        EXPECT_FALSE(fs::exists(d / "o"));
    }
    EXPECT_TRUE(fs::is_empty(d / "exists"));
}

TEST_F(SorvantDriver, CheckPrintsAndWritesItsText) {
    std::string p = project("  SAMPLERATE 44100.7\n");
    fs::create_directories(d / "exists");
    Ran r = run({p, d / "exists", "--check", "--report", d / "plan.txt"}, {false, false, true});
    EXPECT_EQ(r.status, 0);
    const std::string text = common::read_file(d / "plan.txt");
    EXPECT_EQ(r.out, "progress 0/3 reading\n" + text + "Checked: " + p + "\n");
    EXPECT_NE(text.find("template  " + template_path(44100) + "\n"), std::string::npos);
    EXPECT_NE(text.find(", at 44100 Hz\n"), std::string::npos);
    const std::string end = "LEFT OUT: 0 item(s)\nNOT WRITTEN: 0 line(s)\nNOTES: 0 line(s)\n";
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
    EXPECT_TRUE(fs::is_empty(d / "exists"));

    Ran missing = run({p, d / "o", "--check", "--report", d / "no/such/plan.txt"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out.substr(0, 9), "REFUSED: ");
    EXPECT_EQ(missing.out.substr(missing.out.size() - 20), "No session written.\n");
}

TEST_F(SorvantDriver, ConversionRefusedLeavesNothing) {
    std::string p = project("  SAMPLERATE 48000\n");
    // A session writer that refuses.
    conversion->entry.convert = [](const sorvant::PlanPtr&, const std::string&, const std::string&, const std::string&,
                                  const std::string&) -> sorvant::Converted { throw sorvant::Refuse("the writer refused"); };
    Ran r = run({p, d / "a/b/Song"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "REFUSED: the writer refused\n"
                     "The session folder that had been started was removed again.\nNo session written.\n");
    EXPECT_FALSE(fs::exists(d / "a/b/Song"));
    EXPECT_TRUE(fs::exists(d / "a/b"));  // the folders above it stay
    EXPECT_TRUE(own_work_folders("work").empty());
    EXPECT_FALSE(conversion->session_made);
}

// A project of more tracks than a session holds, audio, MIDI or aux tracks, is refused before
// the writer begins; one of as many as it holds reaches the writer.
TEST_F(SorvantDriver, TooManyTracksRefusedBeforeTheWork) {
    int calls = 0;
    conversion->entry.convert = [&](const PlanPtr&, const std::string&, const std::string&, const std::string&,
                          const std::string&) -> Converted {
        ++calls;
        throw Refuse("the writer refused");
    };
    put(d / "a.wav", wav_testing::pcm_head(1, 48000, 24, 480) + std::string(480 * 3, '\0'));
    struct Case {
        int audio, midi, aux;
    };
    for (const Case c : {Case{255, 0, 0}, Case{256, 0, 0}, Case{400, 0, 0}, Case{200, 55, 0}, Case{200, 56, 0},
                         Case{250, 0, 5}, Case{250, 0, 6}, Case{150, 100, 6}}) {
        // Each audio track plays a file: a track that plays none is left out where the session has
        // no room for it.
        std::string lines = "  SAMPLERATE 48000\n";
        for (int t = 0; t < c.audio; ++t)
            lines += "  <TRACK\n    NAME \"T" + std::to_string(t) +
                     "\"\n    <ITEM\n      POSITION 0\n      LENGTH 0.01\n      <SOURCE WAVE\n        FILE \"a.wav\"\n"
                     "      >\n    >\n  >\n";
        for (int t = 0; t < c.midi; ++t)
            lines += "  <TRACK\n    NAME \"M" + std::to_string(t) +
                     "\"\n    <ITEM\n      POSITION 0\n      LENGTH 2\n      <SOURCE MIDI\n        HASDATA 1 960 QN\n"
                     "        E 0 90 3c 60\n        E 480 80 3c 00\n      >\n    >\n  >\n";
        for (int t = 0; t < c.aux; ++t)
            lines += "  <TRACK\n    NAME \"X" + std::to_string(t) + "\"\n    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n  >\n";
        const std::string what = std::to_string(c.audio) + " " + std::to_string(c.midi) + " " + std::to_string(c.aux);
        const fs::path out = d / ("Song" + std::to_string(c.audio) + "-" + std::to_string(c.midi) + "-" + std::to_string(c.aux));
        calls = 0;
        Ran r = run({project(lines), out});
        EXPECT_EQ(r.status, 1) << what;
        if (c.audio + c.midi + c.aux <= 255) {
            EXPECT_EQ(calls, 1) << what;
            continue;
        }
        EXPECT_EQ(calls, 0) << what;
        EXPECT_EQ(r.out, "REFUSED: the session would need " + std::to_string(c.audio + c.midi + c.aux) +
                             " tracks where Pro Tools holds 255\nNo session written.\n")
            << what;
        EXPECT_FALSE(fs::exists(out)) << what;
        EXPECT_TRUE(own_work_folders("work").empty()) << what;
    }
}

// The size refusal keeps its place among the others: what the reading of the project refuses,
// the project's own rate among them, comes first; a check refuses the size as the conversion does.
TEST_F(SorvantDriver, SizeRefusalComesAfterTheReading) {
    int calls = 0;
    conversion->entry.convert = [&](const PlanPtr&, const std::string&, const std::string&, const std::string&,
                          const std::string&) -> Converted {
        ++calls;
        throw Refuse("the writer refused");
    };
    put(d / "a.wav", wav_testing::pcm_head(1, 48000, 24, 480) + std::string(480 * 3, '\0'));
    auto tracks = [](int n, const std::string& last) {
        std::string lines;
        for (int t = 0; t < n; ++t)
            lines += "  <TRACK\n    NAME \"T" + std::to_string(t) + "\"\n" + (t + 1 == n ? last : std::string()) +
                     "    <ITEM\n      POSITION 0\n      LENGTH 0.01\n      <SOURCE WAVE\n        FILE \"a.wav\"\n"
                     "      >\n    >\n  >\n";
        return lines;
    };
    auto size = [](int n) {
        return "REFUSED: the session would need " + std::to_string(n) + " tracks where Pro Tools holds 255\nNo session written.\n";
    };
    EnvVar no_src("SORVANT_SRC", "0");
    struct Case {
        const char* what;
        std::string lines;
        std::vector<std::string> flags;
        int status;
        std::string out;  // the whole output, or its last line where the run is a check
    } cases[] = {
        {"256 tracks", "  SAMPLERATE 48000\n" + tracks(256, ""), {}, 1, size(256)},
        {"255 tracks and the master fader", "  SAMPLERATE 48000\n  MASTER_VOLUME 0.5 0 -1 -1 1\n" + tracks(255, ""), {},
         1, size(256)},
        {"the last of 400 tracks of a fader that is no number", "  SAMPLERATE 48000\n" + tracks(400, "    VOLPAN x 0\n"),
         {}, 1, "REFUSED: track 400 'T399': VOLPAN volume is not a number: 'x'\nNo session written.\n"},
        {"400 tracks at a rate no session is kept for", "  SAMPLERATE 12345\n" + tracks(400, ""), {}, 1, ""},
        {"a check of 400 tracks", "  SAMPLERATE 48000\n" + tracks(400, ""), {"--check"}, 1, size(400)},
    };
    int k = 0;
    for (const Case& c : cases) {
        const fs::path out = d / ("Song" + std::to_string(k++));
        std::vector<std::string> args = {project(c.lines), out};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        calls = 0;
        Ran r = run(args);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(calls, 0) << c.what;
        EXPECT_FALSE(fs::exists(out)) << c.what;
        if (c.status == 0) {
            EXPECT_NE(r.out.find("\n" + c.out), std::string::npos) << c.what;
            EXPECT_EQ(r.out.find("REFUSED"), std::string::npos) << c.what;
        } else if (!c.out.empty()) {
            EXPECT_EQ(r.out, c.out) << c.what;
        } else {
            EXPECT_EQ(r.out.find("track count"), std::string::npos) << c.what << ": " << r.out;
            EXPECT_EQ(r.out.substr(0, 9), "REFUSED: ") << c.what;
        }
    }
}

TEST_F(SorvantDriver, ConversionDoneWithItsAccountAndSpec) {
    std::string got_name;
    conversion->entry.convert = [&](const PlanPtr& plan, const std::string& tmpl, const std::string& outdir,
                          const std::string& name, const std::string& work) {
        got_name = name;
        EXPECT_TRUE(fs::is_directory(work));
        EXPECT_EQ(tmpl, template_path(48000));
        std::string s = outdir + "/" + name + ".zud";
        put(s, "session");
        return Converted{s, {ToolRun{"addclips", "Gtr", "a.wav", {"x=0+1", "y=1+2"}}}, {"setmix: done"}};
    };
    std::string p = project("  SAMPLERATE 48000\n");
    // A value is never read as a flag: the session is named --check and converted.
    Ran r = run({p, d / "Song", "--name", "--check", "--report", d / "acct.txt", "--spec", d / "spec.json"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(got_name, "--check");
    EXPECT_EQ(r.out, common::read_file(d / "acct.txt"));
    EXPECT_NE(r.out.find("  addclips  a.wav on 'Gtr': x=0+1  y=1+2\n"), std::string::npos);
    EXPECT_EQ(common::read_file(d / "spec.json"), "{\n \"length\": 4800,\n \"markers\": [],\n \"tracks\": []\n}");
    EXPECT_TRUE(fs::exists(d / "Song/--check.zud"));
    EXPECT_TRUE(own_work_folders("work").empty());

    // A folder named with --work is made and kept.
    Ran w = run({p, d / "Song2", "--work", d / "w/here"});
    EXPECT_EQ(w.status, 0);
    EXPECT_TRUE(fs::is_directory(d / "w/here"));
}

// A fault leaves the folder the session was being built in, under its temporary name beside the
// session folder, which stays absent.
TEST_F(SorvantDriver, FaultInTheWriterLeavesTheSessionFolderAndTakesTheWorkFolder) {
    std::string written_in;
    conversion->entry.convert = [&](const PlanPtr&, const std::string&, const std::string& outdir, const std::string&,
                                    const std::string&) -> Converted {
        written_in = outdir;
        throw std::logic_error("writer broke");
    };
    std::string p = project("  SAMPLERATE 48000\n");
    Capture c(*conversion);
    EXPECT_THROW(sorvant::main({"sorvant", p, d / "Song"}, conversion), std::logic_error);
    EXPECT_EQ(c.out(), "");
    EXPECT_FALSE(fs::exists(d / "Song"));
    EXPECT_EQ(fs::path(written_in).parent_path(), fs::path(d.path()));
    EXPECT_TRUE(fs::path(written_in).filename().string().starts_with("Song.sorvant-" + std::to_string(::getpid()) + "-"));
    EXPECT_TRUE(fs::is_directory(written_in));
    EXPECT_EQ(conversion->session_built, written_in);
    EXPECT_TRUE(own_work_folders("work").empty());
}

TEST_F(SorvantDriver, SessionFolderThatAppearedIsNotTaken) {
    // The caller's work folder is the session folder itself: it exists by the time the
    // session folder is made, so the making fails and nothing of it is removed.
    std::string p = project("  SAMPLERATE 48000\n");
    Ran r = run({p, d / "Song", "--work", d / "Song"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.substr(0, 38), "REFUSED: cannot make the session folde");
    EXPECT_EQ(r.out.substr(r.out.size() - 20), "No session written.\n");
    EXPECT_EQ(r.out.find("removed again"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(d / "Song"));
    EXPECT_FALSE(conversion->session_made);
}

}  // namespace
