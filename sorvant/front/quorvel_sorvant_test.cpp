/*
 * Drives the command line through its own entry in this process and compares exit status, exact
 * output and the folders left on disk with what is wanted. Most tests put a stub in place of an
 * entry point of the shared run, convert or check_text, then pass an argument list to the front
 * end, so a refusal, a fault or a finished session can be staged without the real writer. A stub
 * stays on that run until the test sets another, so the order of setting stubs and running
 * matters. Smaller tests call the text, path and folder helpers directly. The last ones start the
 * built program as a child process, since its exit and its answer to a signal can only be seen
 * from outside.
 */
#include "sorvant/front/quorvel_sorvant.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <thread>

#include "common/files.hpp"
#include "common/testing/text_blocks_testing.hpp"
#include "common/unicode_text.hpp"
#include "sorvant/report/report_text.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/testing/pipeline_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "common/testing/wav_testing.hpp"
#include "sorvant/files/workdirs.hpp"

// POSIX leaves the declaration of environ to the program that uses it. The spawned programs below
// get this environment, one of them with TMPDIR changed.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace quorvel_sorvant;
using namespace sorvant_testing;

// The options of each plan the run converts or checks, seen through its entry points.
struct SeenOptions {
    // Empty until a plan passes through one of the wrapped entry points, then the options of the
    // latest one. A test that runs twice resets it, or copies it, to tell the runs apart.
    std::optional<sorvant::Options> seen;
    explicit SeenOptions(sorvant::Run& run) {
        // A reference to the run's own table, so the assignments below change what later runs on
        // that run will call.
        sorvant::EntryPoints& e = sorvant::entry(run);
        // The capture copies the entry point as it stands before the assignment, so the wrapper
        // passes on to the earlier function and not to itself. It wraps whatever is set at that
        // moment: a stub set afterwards replaces the wrapper, and nothing is then recorded.
        e.convert = [this, convert = e.convert](const sorvant::PlanPtr& plan, const std::string& tmpl,
                                                const std::string& outdir, const std::string& name,
                                                const std::string& work) {
            // Recorded before the call is passed on, so the options are known even where the
            // converter refuses or throws.
            seen = plan->run->options;
            return convert(plan, tmpl, outdir, name, work);
        };
        // A check goes through check_text and a conversion through convert, so both are wrapped
        // for one object to serve either kind of run.
        e.check_text = [this, check = e.check_text](const sorvant::PlanPtr& plan, const std::string& rpp,
                                                    const std::string& tmpl) {
            seen = plan->run->options;
            return check(plan, rpp, tmpl);
        };
    }
    // The wrappers write through this object's address, so a copy would have a seen of its own
    // that they never fill.
    SeenOptions(const SeenOptions&) = delete;
    SeenOptions& operator=(const SeenOptions&) = delete;
};

// The converter's own command line takes --reference of the process at its own places.
void set_options_reference_check(const std::string& p) {
    // A fresh run, so no stub the calling test has set on its own run takes part here.
    const sorvant::RunPtr conversion = sorvant::new_run();
    SeenOptions o(*conversion);
    auto check = [&](std::vector<std::string> args) {
        return ran([&](const sorvant::RunPtr& run) { return quorvel_sorvant::main(args, run); }, conversion);
    };
    // Here --reference stands right after --name and is taken as the name, so the option has to
    // stay off. In the second call it stands on its own and has to turn on.
    Ran r = check({"sorvant", p, "/nonexistent/x", "--name", "--reference", "--check"});
    EXPECT_EQ(r.status, 0);
    ASSERT_TRUE(o.seen);
    EXPECT_FALSE(o.seen->reference);
    // Without the reset, the next ASSERT_TRUE would pass on the options of the first run even if
    // the second never reached the converter.
    o.seen.reset();
    check({"sorvant", p, "/nonexistent/x", "--reference", "--check"});
    ASSERT_TRUE(o.seen);
    EXPECT_TRUE(o.seen->reference);
}

// Adds to the base fixture a way to make a project in the temporary folder d and to run the front
// end on the run conversion. The runs of one test share that conversion, stubs included.
struct QuorvelSorvant : ClearedConverter {
    // The default name gives the same path on each call, so a test that needs a second project
    // beside the first has to name it.
    std::string project(const std::string& lines, const std::string& name = "song.rpp") {
        std::string path = d / name;
        put(path, project_text(lines));
        return path;
    }
    // The arguments are taken by value because the program name is put in front of them: the front
    // end expects argv[0], and the tests leave it out.
    Ran run(std::vector<std::string> args) {
        args.insert(args.begin(), "sorvant");
        return ran([&](const sorvant::RunPtr& r) { return quorvel_sorvant::main(args, r); }, conversion);
    }
    // A session writer that writes the session file, after its progress calls.
    void writer_that_writes() {
        // Replaces convert outright, so a SeenOptions has to be made after this call to see the
        // options. The file is named after the name it is given, inside the folder it is given,
        // which is where the front end looks for the session.
        conversion->entry.convert = [](const sorvant::PlanPtr& plan, const std::string&, const std::string& outdir,
                                       const std::string& name, const std::string&) {
            // The call goes through the entry points of the plan's own run, so a wrapper set for
            // the run in progress sees stage 2 as it would from the real writer.
            sorvant::entry(*plan->run).progress(2, "writing", std::nullopt, std::nullopt, std::nullopt);
            std::string s = outdir + "/" + name + ".zud";
            put(s, "session");
            return sorvant::Converted{s, {}, {}};
        };
    }
};

TEST_F(QuorvelSorvant, VersionUsageAndHelp) {
    Ran v = run({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "sorvant 1.2.0 (build 340)\n");
    Ran none = run({});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "Could not read the arguments: " + USAGE + "\n");
    // With --help as the first word the unknown option after it is not complained of. Further on,
    // a --help that comes after two projects does not win over the refusal.
    Ran h = run({"--help", "--no-such-thing"});
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out, HELP + "\n");
    // HELP ends with a line end of its own and the printing adds one more, so the output closes
    // with an empty line.
    EXPECT_EQ(h.out.substr(h.out.size() - 2), "\n\n");
    std::vector<std::string> switches = {"-o", "--check", "--reference", "--progress", "--report", "--version",
                                         "--map", "--media-note", "--track-colors", "--clip-colors"};
    // The toggles come from the converter's own list, so one added there fails this test until the
    // help describes it.
    switches.insert(switches.end(), sorvant::TOGGLE_FLAGS.begin(), sorvant::TOGGLE_FLAGS.end());
    for (const auto& s : switches) {
        // The word has to start a help line after exactly two blanks and be followed by a blank or
        // a line end. A mention inside a sentence, or a longer option that begins with the same
        // letters, therefore does not count as its entry.
        std::regex line("(^|\n)  " + s + "([ \t\r]|$|\n)");
        EXPECT_TRUE(std::regex_search(HELP, line)) << s;
    }
    EXPECT_EQ(HELP.find("  --help"), std::string::npos);
    EXPECT_NE(HELP.find("\n  --check                answer \"will this project convert?\" and write no\n"
                        "                         session: the report goes into FOLDER.\n"),
              std::string::npos);
    // The placeholder sentence names where none is inserted: the drops the insert planner makes.
    EXPECT_NE(HELP.find("in its place in the chain,\n                         where its track is written as one Pro Tools "
                        "track (an instrument: on\n                         the track that plays it) with an insert free and\n"
                        "                         sound reaches the plug-in.\n"
                        "                         A ReaEQ or Pro-Q 3 whose settings cannot be written,\n"
                        "                         and a ReaComp or ReaGate at a wet/dry mix, are left\n"
                        "                         out of a track's chain. The report names each.\n"),
              std::string::npos)
        << HELP;
    EXPECT_NE(HELP.find("\n\n  The options below change the conversion. Each is off by default, and the\n"
                        "  report names each one that is on.\n\n  --drop-alt-takes"),
              std::string::npos);
}

TEST_F(QuorvelSorvant, TwoBareWordsGoToTheConvertersOwnCommandLine) {
    std::string p = project("  SAMPLERATE 48000\n");
    // A session writer that refuses.
    conversion->entry.convert = [](const sorvant::PlanPtr&, const std::string&, const std::string&, const std::string&,
                                  const std::string&) -> sorvant::Converted { throw sorvant::Refuse("the writer refused"); };
    // Without -o the words go to the converter's own command line, so its account comes out as it
    // is and no \"Not converted: \" line follows, unlike the same refusal reached with -o.
    Ran dev = run({p, d / "Dev"});
    EXPECT_EQ(dev.status, 1);
    EXPECT_EQ(dev.out, "REFUSED: the writer refused\nThe session folder that had been started was removed again.\nNo session written.\n");
    // On this command line --report takes the path of a file, and the report is printed as well.
    // With -o, as in the option tests below, --report stands alone.
    Ran chk = run({p, d / "Dev", "--check", "--report", d / "r.txt"});
    EXPECT_EQ(chk.status, 0);
    EXPECT_EQ(chk.out, common::read_file(d / "r.txt") + "Checked: " + p + "\n");
    // --media-note belongs to the front end's form with -o. Without -o it reaches the converter's
    // own command line, which answers with its usage text and status 2.
    Ran note = run({p, "--media-note", "a sentence"});
    EXPECT_EQ(note.status, 2);
    EXPECT_EQ(note.out, sorvant::USAGE_TEXT);
    set_options_reference_check(p);
}

TEST(QuorvelSorvantOutput, BytesThatAreNotUtf8PrintAsQuestionMarks) {
    // One question mark stands for each bad byte, not for each bad sequence: the two bytes of the
    // cut-off character at the end give two marks, while the whole two-byte character is kept.
    EXPECT_EQ(sorvant::printable_utf8("caf\xc3\xa9 /x\xff\xfe.rpp \xe2\x82"), "caf\xc3\xa9 /x??.rpp ??");
    // Each odd piece at every place of a long ASCII text, which is passed over a block at a time;
    // what a descriptor receives is the same text.
    struct Case {
        // The table has lone bytes, a cut-off sequence, whole characters of two and four bytes,
        // and a surrogate written in three bytes, which UTF-8 does not allow and which gives three
        // marks. Control characters are valid UTF-8 and pass unchanged.
        std::string piece, printed;
    } cases[] = {{"\xff", "?"},         {"\x80", "?"},          {"\xc3\xa9", "\xc3\xa9"},       {"\xe2\x82", "??"},
                 {"\xf0\x9f\x8e\xb5", "\xf0\x9f\x8e\xb5"}, {"\xed\xa0\x80", "???"}, {"\x7f\x01", "\x7f\x01"}};
    // Long enough for each piece to fall at many offsets in a block and across the edges between
    // blocks. The loop includes 0 and 150, so a piece is also tried as the very start and the very
    // end.
    const std::string ascii(150, 'a');
    TempDir d;
    for (const auto& c : cases)
        for (std::size_t at = 0; at <= ascii.size(); ++at) {
            const std::string text = ascii.substr(0, at) + c.piece + ascii.substr(at);
            const std::string want = ascii.substr(0, at) + c.printed + ascii.substr(at);
            EXPECT_EQ(sorvant::printable_utf8(text), want) << c.printed << " at " << at;
            // O_TRUNC empties the file on each round, as the same name is used for every place and
            // the printed text varies in length.
            const int fd = ::open((d / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ASSERT_GE(fd, 0);
            sorvant::FdSink(fd).write(text);
            ::close(fd);
            EXPECT_EQ(common::read_file(d / "out"), want) << c.printed << " at " << at;
        }
}

TEST_F(QuorvelSorvant, ArgumentRefusalsWriteNothing) {
    std::string p = project("  SAMPLERATE 48000\n");
    std::string o = d / "out";
    const std::string C = "Could not read the arguments: ";
    const std::string two = " are two answers to one question; give one";
    // Each row is an argument list and the one sentence it must give. A conflict is worded in a
    // fixed order: --skip-bypassed-fx given before --offline-bypassed-fx is still reported with
    // the offline one first. An option's value has to be one of its listed words, --map needs text
    // on both sides of its sign, and --version is accepted only as a run of its own.
    struct Case {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{p, "-o"}, C + "-o needs a value"},
        {{p, "-o", o, "--media-note"}, C + "--media-note needs a value"},
        {{p, "-o", o, "--map", "nothing"},
         C + "--map takes FROM=TO, the path the project gives for an audio file and the path of the file to read for "
             "it, not nothing"},
        {{p, "-o", o, "--map", "=x"}, C + "--map takes FROM=TO, the path the project gives for an audio file and the "
                                          "path of the file to read for it, not =x"},
        {{p, "-o", o, "--map", "x="}, C + "--map takes FROM=TO, the path the project gives for an audio file and the "
                                          "path of the file to read for it, not x="},
        {{p, "-o", o, "--track-colors", "track-color"},
         C + "--track-colors takes one of reaper, none, midi-channels, midi-devices, groups, track-type, not "
             "track-color"},
        {{p, "-o", o, "--clip-colors", "none", "--clip-colors", "groups"},
         C + "--clip-colors none and --clip-colors groups" + two},
        {{p, "-o", o, "--Check"}, C + "--Check is not an option of this converter (sorvant --help lists them)"},
        {{p, "-o", o, "--keep-frozen=1"},
         C + "--keep-frozen=1 is not an option of this converter (sorvant --help lists them)"},
        {{p, "-o", o, "-"}, C + "- is not an option of this converter (sorvant --help lists them)"},
        {{p, "-o", o, "--version"}, C + "--version is not an option of this converter (sorvant --help lists them)"},
        {{p, "b.rpp", "--help", "-o", o}, C + p + " and b.rpp are two projects; give one"},
        {{"-o", o}, C + USAGE},
        {{p, "-o", ""}, C + USAGE},
        {{"", "-o", o}, C + USAGE},
        {{p, "-o", o, "--skip-bypassed-fx", "--offline-bypassed-fx"},
         C + "--offline-bypassed-fx and --skip-bypassed-fx" + two},
        {{p, "-o", o, "--track-colors", "none", "--no-track-colors"}, C + "--no-track-colors and --track-colors" + two},
        {{p, "-o", o, "--no-clip-colors", "--clip-colors", "track-color"},
         C + "--no-clip-colors and --clip-colors" + two},
    };
    for (const auto& c : cases) {
        Ran r = run(c.args);
        // Status 2 marks arguments that could not be read, as against 1 for a project that was
        // read but not converted.
        EXPECT_EQ(r.status, 2) << c.said;
        EXPECT_EQ(r.out, c.said + "\n");
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(fs::exists(o));
    }
    // No work folder of a check may be left behind by any of the refusals above.
    EXPECT_TRUE(own_work_folders("check").empty());
}

TEST_F(QuorvelSorvant, OptionsReachTheConverter) {
    std::string p = project("  SAMPLERATE 48000\n");
    SeenOptions o(*conversion);
    // --keep-frozen and --track-colors groups are given twice on purpose: a repeat that says the
    // same is accepted, and only differing answers are refused.
    Ran r = run({p, "-o", d / "chk", "--clip-colors", "none", "--keep-frozen", "--track-colors", "groups", "--map",
                 "X=Y", "--keep-frozen", "--track-colors", "groups", "--check", "--progress", "--report"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Checked: " + p + "\n");
    EXPECT_EQ(r.err, "");  // a check writes no progress
    ASSERT_TRUE(o.seen);
    EXPECT_TRUE(o.seen->toggles.at("--keep-frozen"));
    EXPECT_EQ(o.seen->track_colors, "groups");
    EXPECT_EQ(o.seen->clip_colors, "none");
}

// Every option alone on a check: the options the converter is given, each toggle on only where its
// own word is given, the colour schemes and the copy of the audio; every option the help names is
// a row.
TEST_F(QuorvelSorvant, EachOptionSetsItsOwnOptionAndNoOther) {
    const std::string p = project("  SAMPLERATE 48000\n");
    // A row gives only what differs from a run without options. For instance {\"--keep-frozen\"}
    // lists one toggle and leaves both colour schemes and reference at the defaults below.
    struct Row {
        std::vector<std::string> words;
        std::vector<std::string> on;  // the toggles on
        // The schemes in force when no colour option is given. The two switches that turn colours
        // off do not act alike: --no-track-colors gives the track scheme none, while
        // --no-clip-colors gives the clip scheme track-color.
        std::string track = "reaper", clip = "reaper";
        bool reference = false;
    } rows[] = {
        {{}, {}},
        {{"--reference"}, {}, "reaper", "reaper", true},
        {{"--progress"}, {}},
        {{"--report"}, {}},
        {{"--map", "X=Y"}, {}},
        {{"--media-note", "a sentence"}, {}},
        {{"--drop-alt-takes"}, {"--drop-alt-takes"}},
        {{"--no-stretch"}, {"--no-stretch"}},
        {{"--offline-bypassed-fx"}, {"--offline-bypassed-fx"}},
        {{"--skip-bypassed-fx"}, {"--skip-bypassed-fx"}},
        {{"--no-video-audio"}, {"--no-video-audio"}},
        {{"--keep-frozen"}, {"--keep-frozen"}},
        {{"--plain-fades"}, {"--plain-fades"}},
        {{"--plain-master"}, {"--plain-master"}},
        {{"--no-stand-ins"}, {"--no-stand-ins"}},
        {{"--no-placeholders"}, {"--no-placeholders"}},
        {{"--no-track-colors"}, {"--no-track-colors"}, "none"},
        {{"--no-clip-colors"}, {"--no-clip-colors"}, "reaper", "track-color"},
        {{"--skip-hidden-tracks"}, {"--skip-hidden-tracks"}},
        {{"--track-colors", "reaper"}, {}},
        {{"--track-colors", "none"}, {}, "none"},
        {{"--track-colors", "midi-channels"}, {}, "midi-channels"},
        {{"--track-colors", "midi-devices"}, {}, "midi-devices"},
        {{"--track-colors", "groups"}, {}, "groups"},
        {{"--track-colors", "track-type"}, {}, "track-type"},
        {{"--clip-colors", "reaper"}, {}},
        {{"--clip-colors", "none"}, {}, "reaper", "none"},
        {{"--clip-colors", "midi-channels"}, {}, "reaper", "midi-channels"},
        {{"--clip-colors", "midi-devices"}, {}, "reaper", "midi-devices"},
        {{"--clip-colors", "groups"}, {}, "reaper", "groups"},
        {{"--clip-colors", "track-color"}, {}, "reaper", "track-color"},
        {{"--clip-colors", "marker-locations"}, {}, "reaper", "marker-locations"},
        {{"--clip-colors", "clip-list"}, {}, "reaper", "clip-list"},
    };
    // Collects the first word of each row, to be held against the help afterwards. These start in
    // it because they have no row: -o and --check are part of every command below.
    std::set<std::string> named{"-o", "--check", "--version"};  // every row's, the version's own test
    for (const Row& r : rows) {
        const std::string what = r.words.empty() ? "none" : r.words[0] + (r.words.size() > 1 ? " " + r.words[1] : "");
        SeenOptions o(*conversion);
        std::vector<std::string> args{p, "-o", d / "chk", "--check"};
        args.insert(args.end(), r.words.begin(), r.words.end());
        const Ran ran = run(args);
        EXPECT_EQ(ran.status, 0) << what << "\n" << ran.out;
        ASSERT_TRUE(o.seen) << what;
        // Every toggle is compared, not just the one given, so an option that also turns on its
        // neighbour fails here.
        for (const auto& t : sorvant::TOGGLE_FLAGS)
            EXPECT_EQ(o.seen->toggles.at(t), std::find(r.on.begin(), r.on.end(), t) != r.on.end()) << what << ": " << t;
        EXPECT_EQ(o.seen->track_colors, r.track) << what;
        EXPECT_EQ(o.seen->clip_colors, r.clip) << what;
        EXPECT_EQ(o.seen->reference, r.reference) << what;
        // No row sets a pan depth, so the option has to stay unset throughout.
        EXPECT_FALSE(o.seen->pan_depth) << what;
        std::error_code ec;
        // Each row starts without the report folder of the row before. The error code keeps a
        // failed removal from throwing.
        fs::remove_all(d / "chk", ec);
        if (!r.words.empty()) named.insert(r.words[0]);
    }
    // Walks the help entries, lines with a dash after exactly two blanks. The match starts at the
    // line end, so the dash is at + 3 and the word runs up to the next blank: \"\\n  --check   \"
    // gives --check. Continuation lines are indented further and do not match. An option added to
    // the help without a row fails here.
    for (std::size_t at = HELP.find("\n  -"); at != std::string::npos; at = HELP.find("\n  -", at + 1)) {
        const std::size_t end = HELP.find(' ', at + 3);
        const std::string word = HELP.substr(at + 3, end - at - 3);
        EXPECT_TRUE(named.count(word)) << word << " has no row";
    }
}

TEST_F(QuorvelSorvant, ADestinationNamedLikeAFlagTurnsNoFlagOn) {
    writer_that_writes();
    // Made after the stub is set, so that it wraps the stub and both are in effect.
    SeenOptions o(*conversion);
    std::string p = project("  SAMPLERATE 48000\n");
    // The working folder belongs to the whole process, so it is saved here and put back before the
    // checks, which use full paths.
    fs::path cwd = fs::current_path();
    fs::current_path(d.path());
    Ran r = run({p, "-o", "./--check"});
    // The word after -o is its value even when it is spelled like an option, so this makes a
    // folder named --reference and leaves the option off.
    Ran ref = run({p, "-o", "--reference"});
    // Copied now, because the last run of this test records its own options in the same place.
    const std::optional<sorvant::Options> ref_options = o.seen;
    fs::current_path(cwd);
    EXPECT_EQ(r.status, 0);
    // A relative destination is reported by its full path. That a session was written also shows
    // that the name did not turn the run into a check.
    EXPECT_NE(r.out.find("\nWrote: " + (d / "--check/--check.zud") + "\n"), std::string::npos);
    EXPECT_EQ(ref.status, 0);
    EXPECT_TRUE(fs::exists(d / "--reference/--reference.zud"));
    ASSERT_TRUE(ref_options);
    EXPECT_FALSE(ref_options->reference);
    EXPECT_TRUE(fs::exists(d / "--reference/--reference-quorvel-report.txt"));
    EXPECT_EQ(common::read_file(d / "--reference/--reference-quorvel-report.txt").find("Copy media was off"),
              std::string::npos);
    Ran real = run({p, "-o", d / "Real", "--reference"});
    EXPECT_EQ(real.status, 0);
    ASSERT_TRUE(o.seen);
    EXPECT_TRUE(o.seen->reference);
}

TEST_F(QuorvelSorvant, AnExistingDestinationIsRefusedUntouched) {
    std::string p = project("  SAMPLERATE 48000\n");
    fs::create_directories(d / "t/Song");
    put(d / "t/file", "x");
    Ran r = run({p, "-o", d / "t/Song", "--progress"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Not converted: a folder named Song is already in t. A session folder has to be new. Move or "
                     "rename that folder, or choose another place.\n");
    // Nothing on standard error although progress was asked for: the destination is refused before
    // the converter reports its first stage.
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::is_empty(d / "t/Song"));
    // A plain file of that name blocks the destination too, with the same sentence. Its first 41
    // characters reach just past the name.
    Ran f = run({p, "-o", d / "t/file"});
    EXPECT_EQ(f.out.substr(0, 41), "Not converted: a folder named file is alr");
    // The parent here is the root, whose last component is empty, so the sentence has to show / in
    // its place.
    Ran root = run({p, "-o", "/tmp"});
    EXPECT_EQ(root.out, "Not converted: a folder named tmp is already in /. A session folder has to be new. Move or "
                        "rename that folder, or choose another place.\n");
}

TEST_F(QuorvelSorvant, CheckRun) {
    std::string p = project("  SAMPLERATE 48000\n");
    // Unlike a conversion, a check may use a folder that exists. It adds a report named after the
    // folder and leaves the other files alone.
    fs::create_directories(d / "chk");
    put(d / "chk/other.txt", "keep");
    Ran r = run({p, "-o", d / "chk", "--check", "--reference"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Checked: " + p + "\n");
    std::string rep = common::read_file(d / "chk/chk-quorvel-report.txt");
    EXPECT_NE(rep.find("output   (not written: this was a check)\n"), std::string::npos);
    EXPECT_EQ(rep.find("Copy media was off"), std::string::npos);
    EXPECT_EQ(common::read_file(d / "chk/other.txt"), "keep");
    EXPECT_TRUE(own_work_folders("check").empty());

    put(d / "empty.rpp", "");
    Ran e = run({d / "empty.rpp", "-o", d / "e", "--check"});
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.out, "Not converted: not a readable REAPER project (no REAPER project header, or ends partway "
                     "through)\n");
    // A check that is refused makes no report folder, so the same destination can serve the next
    // case and be absent again after it.
    EXPECT_FALSE(fs::exists(d / "e"));
    Ran n = run({project("  TEMPO 120\n", "nosr.rpp"), "-o", d / "e", "--check"});
    EXPECT_EQ(n.out, "Not converted: the project has no SAMPLERATE line\n");
    EXPECT_FALSE(fs::exists(d / "e"));
    EXPECT_TRUE(own_work_folders("check").empty());
}

TEST_F(QuorvelSorvant, EveryShippedFixtureIsCheckedOrRefused) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(QUORVEL_TESTDATA "/reaper")) {
        std::string ext = e.path().extension().string();
        if (ext != ".RPP" && ext != ".rpp" && ext != ".rpp-bak") continue;
        ++n;
        Ran r = run({e.path().string(), "-o", d / ("chk" + std::to_string(n)), "--check"});
        // A shipped project may be beyond what the converter handles, so a refusal passes as well
        // as a check. What may not appear is ERROR:, which marks a fault in the converter.
        EXPECT_TRUE(r.out == "Checked: " + e.path().string() + "\n" || r.out.rfind("Not converted: ", 0) == 0)
            << r.out;
        EXPECT_EQ(r.out.find("ERROR:"), std::string::npos) << e.path();
    }
    // Keeps the test from passing on an empty folder, where the loop would look at nothing.
    EXPECT_GE(n, 2);
}

TEST_F(QuorvelSorvant, RunConverterCapturesAndRestores) {
    std::string p = project("  SAMPLERATE 48000\n");
    // Of the lines here only the second is a progress line and is dropped. A capital letter or an
    // extra word at the end makes the next two ordinary text, and they are kept, the last with its
    // CR LF turned into a single line feed.
    conversion->entry.check_text = [](const sorvant::PlanPtr&, const std::string&, const std::string&) {
        return std::string("a\nprogress 1/3 audio 0/2\nprogress 1/3 Audio 0/2\nprogress 1/3 audio 0/2 x\r\nb\n");
    };
    Capture c(*conversion);
    RunResult r = run_converter(conversion, {p, d / "o", "--check"}, true);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(common::testing::joined(r.text), "a\nprogress 1/3 Audio 0/2\nprogress 1/3 audio 0/2 x\nb\nChecked: " + p + "\n");
    // The progress line inside the printed text is dropped, not passed on. Only the stage the
    // converter itself reported reaches standard error.
    EXPECT_EQ(c.err(), "progress 0/3 reading\n");
    EXPECT_EQ(r.info.stage, 0);
    ASSERT_TRUE(r.info.plan);
    EXPECT_EQ(r.info.plan->rate, 48000);

    // Prints a line and then fails, to show that output from before a fault is kept. The error
    // follows after an empty line with its type and its whole message, both lines of it, and the
    // status is 70.
    conversion->entry.check_text = [](const sorvant::PlanPtr& plan, const std::string&, const std::string&) -> std::string {
        sorvant::print_line(*plan->run, "partly");
        throw std::runtime_error("m1\nm2");
    };
    RunResult f = run_converter(conversion, {p, d / "o", "--check"}, false);
    EXPECT_EQ(f.status, 70);
    EXPECT_EQ(common::testing::joined(f.text), "partly\n\nERROR: std::runtime_error: m1\nm2\n");
    EXPECT_EQ(c.err(), "progress 0/3 reading\n");  // nothing more: progress was off

    // An exit request carries its own status, 2 here. One without a status, as in the next stub,
    // gives 1 and prints nothing.
    conversion->entry.check_text = [](const sorvant::PlanPtr&, const std::string&, const std::string&) -> std::string {
        throw workdirs::ExitRequest(2);
    };
    EXPECT_EQ(run_converter(conversion, {p, d / "o", "--check"}, false).status, 2);
    // Kept in a named variable because each lambda has a type of its own, and the check on the
    // entry point below needs to name that type.
    auto quiet_exit = [](const sorvant::PlanPtr&, const std::string&, const std::string&) -> std::string {
        throw workdirs::ExitRequest(std::nullopt);
    };
    conversion->entry.check_text = quiet_exit;
    RunResult x = run_converter(conversion, {p, d / "o", "--check"}, false);
    EXPECT_EQ(x.status, 1);
    EXPECT_EQ(common::testing::joined(x.text), "");
    // Standard output and the entry points are what they were before the runs.
    sorvant::print_line(*conversion, "after");
    // Only the line printed after the runs shows up: what the converter printed during them went
    // into the results, and the run's output was put back.
    EXPECT_EQ(c.out(), "after\n");
    EXPECT_TRUE(x.info.plan);  // the run's wrapper recorded the plan it was given
    // target gives null when the function holds another type, so this fails if a run left its
    // recording wrapper in place.
    EXPECT_NE(conversion->entry.check_text.target<decltype(quiet_exit)>(), nullptr);  // the test's own, not the wrapper
    EXPECT_THROW(conversion->entry.check_text(nullptr, "", ""), workdirs::ExitRequest);
}

TEST_F(QuorvelSorvant, RunConverterKeepsLinesWrittenInPieces) {
    std::string p = project("  SAMPLERATE 48000\n");
    // Every line end, progress lines among the lines, and a last line with no end.
    const std::string text = "a\r\nprogress 1/3 audio 0/2\rb\nc\x0b\x0c\x1c\x1d\x1e\xc2\x85" "d\xe2\x80\xa8" "e\xe2\x80\xa9"
                             "progress 2/3 writing\r\n\xe2\x80\xa7\xc2\x84" "f\r";
    // Built with the same splitting and the same progress test that the helpers offer, so the
    // wanted text is each remaining line with a plain line feed. The text ends in a bare CR, so
    // the g that follows starts a line of its own.
    std::string want;
    for (const auto& l : split_lines(text))
        if (!is_progress_line(l)) want += l + "\n";
    want += "gChecked: " + p + "\n";
    // The text printed in three pieces, split at each place, then the check's text "g", which the
    // line "Checked: " follows.
    for (std::size_t at = 0; at < text.size(); ++at) {
        conversion->entry.check_text = [&](const sorvant::PlanPtr& plan, const std::string&, const std::string&) {
            sorvant::print(*plan->run, text.substr(0, at));
            // A single byte handed over alone, so a cut falls inside each pair and each multi-byte
            // character in turn. At 1 the CR and the LF after the first a come in separate calls
            // and still have to count as one line end.
            sorvant::print(*plan->run, text.substr(at, 1));
            sorvant::print(*plan->run, text.substr(at + 1));
            return std::string("g");
        };
        RunResult r = run_converter(conversion, {p, d / "o", "--check"}, false);
        EXPECT_EQ(common::testing::joined(r.text), want) << "split at " << at;
    }
    // The same, the rest handed over whole: kept as it stands where it is whole lines each ended
    // by a line feed and no progress line, else as it would be written. Shown lines hold no line
    // end but their line feeds; where they are kept as they stand, the blocks they make of the
    // kept text are told.
    const std::string plain = "x\ny \xc3\xa9\n\nz\n";
    // Pairs of a text and whether it is handed over as shown. Some hold a progress line, some lack
    // the last line end and one has a CR LF, the things that keep a text from being taken as it
    // stands. The last row holds a character one byte value below a line separator, which must not
    // be read as one.
    const std::pair<std::string, bool> texts[] = {
        {text, false},
        {plain, false},
        {plain + "progress 1/3 audio\n", false},
        {plain + "w", false},
        {"v\r\n" + plain, false},
        {plain, true},
        {plain + "progress 1/3 audio\n", true},
        {"progress 2/3 writing\n" + plain, true},
        {plain + "w", true},
        {"\xe2\x80\xa7 \\n\n", true},
    };
    for (std::size_t k = 0; k < std::size(texts); ++k) {
        const auto& [t, shown] = texts[k];
        std::string kept;
        for (const auto& l : split_lines(t + "gChecked: " + p + "\n"))
            if (!is_progress_line(l)) kept += l + "\n";
        // The part before at is printed as text and the rest handed over in blocks. At the full
        // length the rest is empty, which must count as nothing shown.
        for (std::size_t at = 0; at <= t.size(); ++at) {
            conversion->entry.check_text = [&](const sorvant::PlanPtr& plan, const std::string&, const std::string&) {
                sorvant::print(*plan->run, t.substr(0, at));
                // The rest in blocks, each line one.
                common::TextBlocks rest;
                for (std::size_t from = at; from < t.size();) {
                    // Each block ends after its line feed. Where none is left, find gives npos and
                    // the smaller value wins: with 11 bytes and from at 10, min(npos, 10) + 1 is
                    // 11, so the last block takes the rest and the loop ends.
                    const std::size_t to = std::min(t.find('\n', from), t.size() - 1) + 1;
                    rest.push_back(t.substr(from, to - from));
                    from = to;
                }
                sorvant::print_taken(*plan->run, std::move(rest), shown);
                return std::string("g");
            };
            RunResult r = run_converter(conversion, {p, d / "o", "--check"}, false);
            EXPECT_EQ(common::testing::joined(r.text), kept) << "text " << k << " handed over from " << at;
            const std::string rest = t.substr(at);
            // Blocks are kept as they are only if the rest also starts a line, ends with a line
            // feed and holds no progress line. In the plain text \"x\\ny...\" a cut at 1 falls
            // behind the x and does not qualify, while a cut at 2 falls behind the line feed and
            // does.
            const bool whole = shown && !rest.empty() && (at == 0 || t[at - 1] == '\n') && rest.back() == '\n' &&
                               rest.find("progress ") == std::string::npos;
            std::string shown_text;
            // shown() gives the first block and the one past the last. The pair 0, 0 stands for no
            // shown blocks.
            for (std::size_t b = r.text.shown().first; b < r.text.shown().second; ++b) shown_text += r.text[b];
            if (whole)
                EXPECT_EQ(shown_text, rest) << "text " << k << " handed over from " << at;
            else
                EXPECT_EQ(r.text.shown(), (std::pair<std::size_t, std::size_t>{0, 0})) << "text " << k << " handed over from " << at;
        }
    }
}

TEST_F(QuorvelSorvant, ConversionFailuresTakeAwayOnlyWhatTheRunMade) {
    std::string p = project("  SAMPLERATE 48000\n");
    // A exists before the run, while B and C have to be made by it. A failure must take away B and
    // C and leave A.
    fs::create_directories(d / "A");
    // A session writer that refuses.
    conversion->entry.convert = [](const sorvant::PlanPtr&, const std::string&, const std::string&, const std::string&,
                                  const std::string&) -> sorvant::Converted { throw sorvant::Refuse("the writer refused"); };
    Ran r = run({p, "-o", d / "A/B/C/New", "--progress"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "REFUSED: the writer refused\n"
                     "The session folder that had been started was removed again.\nNo session written.\n"
                     "Not converted: the writer refused\n");
    EXPECT_EQ(r.err, "progress 0/3 reading\n");  // a refusal before the writing is no problem
    EXPECT_FALSE(fs::exists(d / "A/B"));
    EXPECT_TRUE(fs::is_directory(d / "A"));

    // Another program puts a file beside the session folder while the run goes on.
    conversion->entry.convert = [&](const sorvant::PlanPtr& plan, const std::string&, const std::string&, const std::string&,
                                    const std::string&) -> sorvant::Converted {
        // Stage 2 is reported before the refusal, so it counts as a problem of the writer. The
        // refusal above came at stage 0 and gave no problem line.
        sorvant::entry(*plan->run).progress(2, "writing", std::nullopt, std::nullopt, std::nullopt);
        // The front end has already made A/B/C when the writer runs, so the file can be put there.
        // It keeps C from being empty, and the clean-up has to stop at C.
        put(d / "A/B/C/theirs.txt", "x");
        throw blocks::Refuse("addclips refused or failed (exit 1): REFUSED: two PARTs have one name");
    };
    Ran w = run({p, "-o", d / "A/B/C/New", "--progress"});
    EXPECT_EQ(w.status, 1);
    // The problem line keeps the name of the step that failed. The sentence for the user drops it
    // and gives only the innermost reason.
    EXPECT_EQ(w.err, "progress 0/3 reading\nprogress 2/3 writing\n"
                     "problem kind=writer addclips refused or failed (exit 1): REFUSED: two PARTs have one name\n");
    EXPECT_EQ(w.out.substr(w.out.rfind("Not converted")), "Not converted: two PARTs have one name\n");
    EXPECT_FALSE(fs::exists(d / "A/B/C/New"));
    EXPECT_TRUE(fs::exists(d / "A/B/C/theirs.txt"));

    // A folder that is there when the converter makes the session folder is not this run's.
    Ran taken = ran([&](const sorvant::RunPtr& run) { return do_convert(run, p, d / "Taken", true, false, {"--work", d / "Taken"}, {}); }, conversion);
    EXPECT_EQ(taken.status, 1);
    EXPECT_TRUE(fs::is_directory(d / "Taken"));
    EXPECT_EQ(taken.out.find("COULD NOT remove"), std::string::npos);
}

TEST_F(QuorvelSorvant, ConverterFaultAndSilentEnd) {
    std::string p = project("  SAMPLERATE 48000\n");
    conversion->entry.convert = [](const sorvant::PlanPtr&, const std::string&, const std::string&, const std::string&,
                                  const std::string&) -> sorvant::Converted { throw std::logic_error("writer broke"); };
    Ran f = run({p, "-o", d / "Song", "--progress"});
    EXPECT_EQ(f.status, 70);
    EXPECT_EQ(f.out, "\nERROR: std::logic_error: writer broke\n"
                     "Not converted: the converter stopped with an error (std::logic_error: writer broke)\n");
    // A fault gives a problem line whatever the stage, here at stage 0, where a refusal would give
    // none.
    EXPECT_EQ(f.err, "progress 0/3 reading\nproblem kind=error std::logic_error: writer broke\n");
    EXPECT_FALSE(fs::exists(d / "Song"));
    EXPECT_TRUE(own_work_folders("work").empty());

    // A writer that ends well but leaves no session where the front end looks for it.
    conversion->entry.convert = [](const sorvant::PlanPtr&, const std::string&, const std::string& outdir,
                                  const std::string&, const std::string&) {
        // Ends without an error, yet the session file does not carry the name the front end asked
        // for, so the run has to be treated as not converted and its folder removed.
        put(outdir + "/elsewhere.zud", "session");
        return sorvant::Converted{outdir + "/elsewhere.zud", {}, {}};
    };
    Ran s = run({p, "-o", d / "Song"});
    EXPECT_EQ(s.status, 1);
    EXPECT_FALSE(fs::exists(d / "Song"));
    // The reason is the last line the converter printed.
    std::string account = s.out.substr(0, s.out.rfind("Not converted"));
    ASSERT_FALSE(account.empty());
    // The search starts at size - 2 to step over the account's own final line end. In
    // \"ab\\ncd\\n\" it starts at 4 and finds the line end at 2, so the last line is \"cd\\n\".
    // With a single line, npos + 1 wraps to 0 and gives the whole account.
    std::string last = account.substr(account.rfind('\n', account.size() - 2) + 1);
    EXPECT_EQ(s.out.substr(s.out.rfind("Not converted")), "Not converted: " + last);
}

TEST_F(QuorvelSorvant, ConversionDoneAndReportFailure) {
    writer_that_writes();
    std::string p = project("  SAMPLERATE 48000\n  FEEDBACK 1\n");
    Ran r = run({p, "-o", d / "Song", "--progress", "--media-note", "found x.wav by name"});
    EXPECT_EQ(r.status, 0);
    // \"Wrote: \" is the last line on standard output and comes only when the report is in place
    // too. The progress and summary lines go to standard error.
    EXPECT_EQ(r.out.substr(r.out.rfind("Wrote")), "Wrote: " + (d / "Song/Song.zud") + "\n");
    EXPECT_EQ(r.err, "progress 0/3 reading\nprogress 2/3 writing\n"
                     "summary tracks=0 clips=0 notes=0 fx=0 written=0 needs_look=1\n");
    std::string rep = common::read_file(d / "Song/Song-quorvel-report.txt");
    EXPECT_NE(rep.find("details  " + (d / "Song/Song-quorvel-details.txt")), std::string::npos);
    EXPECT_NE(rep.find("  found x.wav by name\n"), std::string::npos);
    // The details file: its own head, then the account without its lab lines, template line and HOW block.
    const std::string account = r.out.substr(0, r.out.rfind("Wrote"));
    // The wanted body is rebuilt in the order used for the details file: parts left out, line ends
    // at the tail dropped, long lines folded, then one line feed to each line.
    std::string kept = report_text::account(account);
    while (!kept.empty() && kept.back() == '\n') kept.pop_back();
    std::string body;
    for (const auto& l : report_text::fold_lines(split_lines(kept))) body += l + "\n";
    const std::string details = common::read_file(d / "Song/Song-quorvel-details.txt");
    EXPECT_EQ(details, "quorvel conversion details\n==========================\n\nThe converter's step-by-step account "
                       "of this conversion, for support.\n\nmade with   quorvel 1.2\nconverter   build 340\nreport     " +
                           (d / "Song/Song-quorvel-report.txt") + "\n\n" + body);
    EXPECT_EQ(details.find("template  "), std::string::npos);
    EXPECT_EQ(details.find("HOW: "), std::string::npos);
    EXPECT_EQ(account.rfind("sorvant spike, ninth rung: a REAPER project written as a Pro Tools session\n", 0), 0u);
    // Standard output still carries the opening line and the HOW block that the details file
    // leaves out.
    EXPECT_NE(account.find("\nHOW: addtracks (0 track(s) into the empty session)"), std::string::npos);

    conversion->entry.convert = [](const sorvant::PlanPtr&, const std::string&, const std::string& outdir,
                                  const std::string& name, const std::string&) {
        put(outdir + "/" + name + ".zud", "session");
        // A folder that already has the report's name makes opening the report fail, with the
        // system's text \"Is a directory\". The session itself was written, but without its report
        // the whole folder is taken away.
        fs::create_directories(outdir + "/" + name + "-quorvel-report.txt");
        return sorvant::Converted{outdir + "/" + name + ".zud", {}, {}};
    };
    Ran bad = run({p, "-o", d / "Bad", "--progress"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out.substr(bad.out.rfind("Not converted")),
              "Not converted: the conversion report could not be written (Is a directory), so the session folder was "
              "removed\n");
    EXPECT_EQ(bad.err, "progress 0/3 reading\n");
    EXPECT_FALSE(fs::exists(d / "Bad"));
}

// The session folder takes its name only when it is whole: while the converter writes, the
// name is absent and the folder it writes in lies beside it; a folder another run gave that
// name meanwhile is left as it is, and this run's folder goes.
TEST_F(QuorvelSorvant, TheSessionFolderTakesItsNameWhole) {
    std::string p = project("  SAMPLERATE 48000\n");
    struct Case {
        const char* what;
        bool other_run_first;
    } cases[] = {{"alone", false}, {"another run placed an empty folder of that name first", true}};
    for (const Case& c : cases) {
        // Both cases use the same destination, so the folder is removed at the end of each round.
        const std::string out = d / "Song";
        bool absent_while_written = false;
        std::string written_in;
        conversion->entry.convert = [&](const sorvant::PlanPtr&, const std::string&, const std::string& outdir,
                                        const std::string& name, const std::string&) {
            // Looked at from inside the writer, the one moment at which a half-written session
            // could be seen under the final name.
            absent_while_written = !fs::exists(out);
            written_in = outdir;
            put(outdir + "/" + name + ".zud", "session");
            // The folder is left empty because a plain POSIX rename would silently replace an
            // empty folder. It appears after the first look at the destination, so only the step
            // that gives the name can notice it.
            if (c.other_run_first) fs::create_directories(out);
            return sorvant::Converted{outdir + "/" + name + ".zud", {}, {}};
        };
        Ran r = run({p, "-o", out});
        EXPECT_TRUE(absent_while_written) << c.what;
        // The same parent keeps the working folder on the destination's side, where taking the
        // name is a rename and not a copy.
        EXPECT_EQ(fs::path(written_in).parent_path(), fs::path(d.path())) << c.what;
        // Gone in both cases: renamed to the destination in one, removed in the other.
        EXPECT_FALSE(fs::exists(written_in)) << c.what;
        if (c.other_run_first) {
            EXPECT_EQ(r.status, 1) << c.what;
            EXPECT_EQ(r.out.substr(r.out.rfind("Not converted")),
                      "Not converted: a folder named Song is already in " + fs::path(d.path()).filename().string() +
                          ". A session folder has to be new. Move or rename that folder, or choose another place.\n")
                << c.what;
            EXPECT_TRUE(fs::is_empty(out)) << c.what;
        } else {
            EXPECT_EQ(r.status, 0) << c.what;
            EXPECT_TRUE(fs::is_regular_file(out + "/Song.zud")) << c.what;
            const std::string rep = common::read_file(out + "/Song-quorvel-report.txt");
            // The report is written before the folder has its final name, yet has to give the path
            // the user will find and not that of the working folder.
            EXPECT_NE(rep.find("details  " + out + "/Song-quorvel-details.txt"), std::string::npos) << c.what;
            EXPECT_EQ(rep.find(".sorvant-"), std::string::npos) << c.what;
        }
        fs::remove_all(out);
    }
}

// A project that needs more tracks than a session holds: the check and the conversion refuse it
// with one sentence, and neither makes its folder.
TEST_F(QuorvelSorvant, TheCheckAndTheConversionRefuseTooManyTracksAlike) {
    // One channel of 24 bits is 3 bytes a frame, so 480 frames take 1440 bytes. At 48000 frames a
    // second that is 0.01 seconds, just the length of each item below.
    put(d / "a.wav", wav_testing::pcm_head(1, 48000, 24, 480) + std::string(480 * 3, '\0'));
    std::string lines = "  SAMPLERATE 48000\n";
    // 260 tracks, each with an item that has sound, against the 255 a session holds.
    for (int t = 0; t < 260; ++t)
        lines += "  <TRACK\n    NAME \"T" + std::to_string(t) +
                 "\"\n    <ITEM\n      POSITION 0\n      LENGTH 0.01\n      <SOURCE WAVE\n        FILE \"a.wav\"\n      >\n    >\n  >\n";
    const std::string p = project(lines);
    for (const bool check : {true, false}) {
        std::vector<std::string> args{p, "-o", d / "Out"};
        if (check) args.push_back("--check");
        Ran r = run(args);
        EXPECT_EQ(r.status, 1) << check;
        EXPECT_EQ(r.out.substr(r.out.rfind("Not converted")),
                  "Not converted: the session would need 260 tracks where Pro Tools holds 255\n")
            << check;
        EXPECT_FALSE(fs::exists(d / "Out")) << check;
    }
}

TEST(QuorvelSorvantLines, ProblemAndSummary) {
    started();
    Info info;
    EXPECT_EQ(problem_line(info, {}, 70), "problem kind=error exit 70");
    // The last ERROR line counts, and it makes an error problem even where the status is not 70.
    EXPECT_EQ(problem_line(info, {"x", "ERROR: T: one", "ERROR: T: two"}, 1), "problem kind=error T: two");
    // Only a line that begins with ERROR: in capitals counts. An indented or lower-case one does
    // not, so the status is given instead.
    EXPECT_EQ(problem_line(info, {"REFUSED: r", "  ERROR: no", "error: no"}, 70), "problem kind=error exit 70");
    EXPECT_EQ(problem_line(info, {"REFUSED: r"}, 1), std::nullopt);
    info.stage = 1;
    EXPECT_EQ(problem_line(info, {"REFUSED: r"}, 1), std::nullopt);
    info.stage = 2;
    // From stage 2 on, a refusal is a problem of the writer, and again the last one is used.
    EXPECT_EQ(problem_line(info, {"REFUSED: r1", "REFUSED: r2"}, 1), "problem kind=writer r2");
    std::string line = *problem_line(info, {"REFUSED: " + std::string(400, 'x')}, 1);
    // The limit of 300 is for the whole line, prefix included.
    EXPECT_EQ(line.size(), 300u);
    std::string accents;
    for (int k = 0; k < 400; ++k) accents += "\xc3\xa9";
    std::string cut = *problem_line(info, {"REFUSED: " + accents}, 1);
    EXPECT_EQ(common::code_point_count(cut), 300u);
    // The prefix \"problem kind=writer \" is 20 characters of one byte, which leaves 280 of the
    // accented ones at two bytes each: 580 bytes for 300 characters.
    EXPECT_EQ(cut.size(), 20u + 280u * 2);  // never inside a character
    EXPECT_EQ(problem_line(info, {"no"}, 0), std::nullopt);

    info = Info{};
    // Without a plan, clips and notes are 0. The other numbers are passed in by the caller and
    // shown as they are.
    EXPECT_EQ(summary_line(info, 3, 4, 2, 7), "summary tracks=3 clips=0 notes=0 fx=4 written=2 needs_look=7");
    auto plan = std::make_shared<sorvant::Plan>("/s.rpp", *sorvant::parse_rpp(project_text("  SAMPLERATE 48000\n")), 48000);
    sorvant::TrackRec t;
    t.n = 1;
    t.items.resize(3);
    sorvant::AltRec alt;
    alt.items.resize(2);
    t.alts = std::vector<sorvant::AltRec>{alt};
    // The items are filled in through pointers into t, so this has to come before push_back, which
    // puts a copy of t in the plan.
    for (auto* items : {&t.items, &t.alts->front().items})
        for (auto& it : *items) {
            it.file = "f";
            it.label = "c";
        }
    plan->files["f"].channels = 1;
    plan->tracks.push_back(t);
    info.plan = plan;
    // Clips count on the track's own playlist and its alternate ones.
    EXPECT_EQ(summary_line(info, 1, 0, 0, 0), "summary tracks=1 clips=5 notes=0 fx=0 written=0 needs_look=0");
}

TEST(QuorvelSorvantLines, LastReason) {
    started();
    // The order of choice is the last refusal, then the last error, then the last line that is not
    // blank, trimmed, then the exit status. Nested step names in front of a refusal are peeled off
    // one after another, but only from the start and only where the name is well formed:
    // addclips.py goes, addclips. with a bare dot stays. An indented REFUSED: is ordinary text, so
    // its word is kept.
    struct Case {
        std::vector<std::string> lines;
        int rc;
        std::string want;
    } cases[] = {
        {{"REFUSED: first", "ERROR: T: m", "REFUSED: second"}, 1, "second"},
        {{"ERROR: T: one", "ERROR: T: two"}, 70, "the converter stopped with an error (T: two)"},
        {{"", "  some words  ", "   "}, 0, "some words"},
        {{}, 3, "no output (exit 3)"},
        {{"REFUSED: addclips.py refused or failed (exit 1): addstereo refused or failed (exit -2): REFUSED: the rest"},
         1, "the rest"},
        {{"REFUSED: see: addclips refused or failed (exit 1): x"}, 1, "see: addclips refused or failed (exit 1): x"},
        {{"REFUSED: addclips. refused or failed (exit 1): x"}, 1, "addclips. refused or failed (exit 1): x"},
        {{"  REFUSED: words"}, 1, "REFUSED: words"},
    };
    for (const auto& c : cases) EXPECT_EQ(last_reason(c.lines, c.rc), c.want) << c.want;
}

TEST(QuorvelSorvantLines, PathsLinesAndFolders) {
    // The path is normalised first, so \"a/b/..\" is a and a slash at the end does not matter. The
    // root has no last component and gives an empty text, while an empty path gives a dot.
    struct Leaf {
        std::string path, want;
    } leaves[] = {{"/a/b/", "b"}, {"a/b/..", "a"}, {"", "."}, {"/", ""}, {".", "."}, {"name", "name"}, {"//x//y", "y"}};
    for (const auto& l : leaves) EXPECT_EQ(leaf(l.path), l.want) << l.path;
    EXPECT_EQ(dir_part("/a/b"), "/a");
    EXPECT_EQ(dir_part("/a"), "/");
    // A bare name has no directory part, and the result is empty and not a dot.
    EXPECT_EQ(dir_part("a"), "");

    EXPECT_EQ(split_lines("a\r\nb\rc\nd\xe2\x80\xa8" "e\x0b" "f\xc2\x85g"),
              (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}));
    // An empty line between two others is kept, but the line end that closes the text starts no
    // further line.
    EXPECT_EQ(split_lines("a\n\nb\n"), (std::vector<std::string>{"a", "", "b"}));
    // Long lines are passed over eight bytes at a time: a line end is found wherever it lies in a
    // word, and a DEL or a character beyond ASCII that ends no line stays in it.
    for (const char* end : {"\n", "\r\n", "\x1e", "\xc2\x85", "\xe2\x80\xa9"})
        for (std::size_t at = 0; at <= 20; ++at) {
            // With 0 to 20 letters in front, the line end falls on each of the eight places in a
            // word, and the longer ones also cross from one word into the next. At 0 the first
            // line is empty and still has to be given.
            const std::string head(at, 'a'), tail = std::string(21 - at, 'z') + "\x7f" + "\xc3\xa9" + "zzzzzzzzz";
            EXPECT_EQ(split_lines(head + end + tail), (std::vector<std::string>{head, tail})) << at;
        }
    // The form is strict: it starts at the first character, the stage word is in lower case and a
    // count needs both numbers. Blanks at the end are allowed, other words are not, and a work=
    // pair may follow the count.
    struct P {
        std::string line;
        bool want;
    } progress[] = {{"progress 0/3 reading", true},   {"progress 1/3 audio 0/4", true},
                    {"progress 2/3 writing  ", true}, {"progress 1/3 audio 0/4 \t", true},
                    {"progress 1/3 Audio 0/4", false}, {"progress 1/3 audio 0/4 x", false},
                    {"progress 1/3 audio 0/", false},  {" progress 0/3 reading", false},
                    {"progress 0/3", false},           {"progress 1/3 audio 2/4 work=300/1200", true},
                    {"progress 1/3 audio 2/4 work=300/", false}, {"progress 1/3 audio 2/4 work=300/1200 x", false}};
    for (const auto& c : progress) EXPECT_EQ(is_progress_line(c.line), c.want) << c.line;

    TempDir d;
    fs::create_directories(d / "A/B/C");
    // The inner folder comes first, since B is empty only once C has gone.
    remove_empty({d / "A/B/C", d / "A/B"});
    EXPECT_FALSE(fs::exists(d / "A/B"));
    fs::create_directories(d / "X/Y/Z");
    put(d / "X/Y/Z/f", "x");
    remove_empty({d / "X/Y/Z", d / "X/Y"});
    EXPECT_TRUE(fs::exists(d / "X/Y/Z"));
    // A folder that is not there raises no error, and X, which still holds Y, has to stay.
    remove_empty({d / "gone", d / "X"});
    EXPECT_TRUE(fs::exists(d / "X"));
}

// ---- the program on its own -------------------------------------------------------------------------------

std::string program() { return QUORVEL_BIN "/sorvant"; }

// Runs the program with its output in a file; the wait status and the output.
std::pair<int, std::string> run_program(const std::vector<std::string>& args, const std::string& out_file) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> args_s = args;
    args_s.insert(args_s.begin(), program());
    // The pointers lead into the strings of args_s, so that list has to be complete before they
    // are taken and must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& s : args_s) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Stays -1 if the program could not be started, which Linux does not read as a normal exit, so
    // the callers' checks fail and do not pass by chance.
    int status = -1;
    if (::posix_spawn(&pid, program().c_str(), &fa, nullptr, argv.data(), environ) == 0) ::waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&fa);
    return {status, common::read_file(out_file)};
}

TEST(QuorvelSorvantProgram, ACheckOfTracksEndsTheProcessCleanly) {
    TempDir d;
    put(d / "song.rpp", project_text("  SAMPLERATE 48000\n  <TRACK\n    NAME Gtr\n    <ITEM\n      POSITION 0\n"
                                     "    >\n  >\n"));
    auto [status, out] = run_program({d / "song.rpp", "-o", d / "chk", "--check"}, d / "out.txt");
    // Tells a normal exit from an end by a signal, such as a crash while the process shuts down,
    // which the tests inside this process would not show.
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(out, "Checked: " + (d / "song.rpp") + "\n");
    auto [vs, vout] = run_program({"--version"}, d / "v.txt");
    EXPECT_TRUE(WIFEXITED(vs) && WEXITSTATUS(vs) == 0);
    EXPECT_EQ(vout, "sorvant 1.2.0 (build 340)\n");
}

TEST(QuorvelSorvantProgram, SigtermEndsTheRunWithItsWorkFolderRemoved) {
    TempDir d;
    // The child gets a temporary folder of its own, so the search for its work folder looks only
    // at what it made.
    std::string tmp = d / "tmp";
    fs::create_directories(tmp);
    put(d / "song.rpp", project_text("  SAMPLERATE 48000\n"));

    // Standard output is a pipe that is full already: the converter blocks on its first
    // line, which it writes with its work folder in place.
    int fds[2];
    // With close-on-exec the child keeps only the copy that dup2 puts on its standard output. A
    // second write end left open in it, or a read end, would change when the pipe reports its end.
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    // Written without blocking until the pipe takes no more. The blocking mode is then put back,
    // because it belongs to the open pipe that the child shares: left non-blocking, the child's
    // write would fail at once and not wait.
    std::string fill(4096, 'x');
    while (::write(fds[1], fill.data(), fill.size()) > 0) {
    }
    ::fcntl(fds[1], F_SETFL, 0);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    std::vector<std::string> env_s;
    // An inherited TMPDIR is left out, so the one added below is the only entry of that name.
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("TMPDIR=", 0) != 0) env_s.emplace_back(*e);
    env_s.push_back("TMPDIR=" + tmp);
    std::vector<char*> envp;
    for (auto& s : env_s) envp.push_back(s.data());
    envp.push_back(nullptr);
    // Two bare words and no -o, so the converter's own command line runs and prints its account
    // directly.
    std::vector<std::string> args_s = {program(), d / "song.rpp", d / "Song"};
    std::vector<char*> argv;
    for (auto& s : args_s) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program().c_str(), &fa, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);

    std::string parent = tmp + "/quorvel-work-" + std::to_string(::getuid()) + "/sorvant";
    // The process number picks out this child's folder from those of other runs, and the dash
    // after it keeps 12 from matching 123.
    std::string prefix = "work-" + std::to_string(pid) + "-";
    bool seen = false;
    // Looks up to 1000 times with 10 milliseconds between, about 10 seconds, for the child to get
    // as far as making its folder.
    for (int k = 0; k < 1000 && !seen; ++k) {
        std::error_code ec;
        // The parent folder may not exist yet. The error-code forms then end the loop without
        // throwing, and the next round looks again.
        for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().rfind(prefix, 0) == 0) seen = true;
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(seen);
    // The folder is seen before the first line is written, so this leaves the child time to reach
    // the write that blocks.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    // Reading starts only after the signal is sent. Started earlier, it would make room in the
    // pipe and the run could finish by itself. It lets a pending write go through, and it ends
    // when the child's end of the pipe closes, this process having closed its own.
    std::thread drain([&] {
        char buf[4096];
        while (::read(fds[0], buf, sizeof buf) > 0) {
        }
    });
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    drain.join();
    ::close(fds[0]);
    ASSERT_TRUE(WIFEXITED(status));
    // 128 + 15, the usual status for an end by SIGTERM. The child has to exit by itself with it
    // and not be killed by the signal, since only then can it remove its folder first.
    EXPECT_EQ(WEXITSTATUS(status), 143);
    std::error_code ec;
    // A parent folder that has gone as well also passes, as the loop then has nothing to look at.
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec))
        EXPECT_NE(it->path().filename().string().rfind(prefix, 0), 0u) << it->path();
}

}  // namespace
