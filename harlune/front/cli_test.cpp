// The program as the application and a terminal run it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "common/check_report.hpp"
#include "harlune/stages/options.hpp"
#include "harlune/testing/testsessions.hpp"

using namespace testsessions;

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The option appears as a whole word: not as the start of a longer option name.
bool names(const std::string& text, const std::string& option) {
    // Each place the option is found is judged by the character right after it, and the search
    // goes on one character later. Looking for "--pause" in "--pause-now --pause" passes over the
    // first, where "-" follows, and accepts the second at the end of the text.
    for (std::size_t at = text.find(option); at != std::string::npos; at = text.find(option, at + 1)) {
        // The end of the text counts as a line break, so an option that is the very last word is
        // still found and nothing past the end is read.
        char after = at + option.size() < text.size() ? text[at + option.size()] : '\n';
        if (after == ' ' || after == ']' || after == '\n') return true;
    }
    return false;
}

// The reason given both for sessions known by their bytes and for those known by their name. It is
// matched as a part of the console text, since the line above it carries the path of the run.
const char* const COULD_NOT_CONVERT_OLDER =
    "  Reason: OLDER Pro Tools session format (Pro Tools 5 to 9, .pts or\n"
    "          .ptf). Only .zud sessions (Pro Tools 10 and later) convert.\n";

}  // namespace

TEST(Cli, AnswersAtOnce) {
    // Arguments are taken from left to right: --version answers before the unknown option behind
    // it is looked at. The run with the two swapped, further down, ends at --bogus with status 2.
    RunResult v = harlune({"--version", "--bogus"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "harlune 1.2.0 (build 340)\n");

    RunResult h = harlune({"--help"});
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out, zud::HELP_TEXT);
    EXPECT_EQ(harlune({"-h"}).out, h.out);

    RunResult u = harlune({"--bogus", "--version"});
    EXPECT_EQ(u.status, 2);
    // A refused command line ends with status 2 and a session that cannot be converted with 1,
    // which the tempo checks below rely on to tell the two apart.
    EXPECT_EQ(u.out,
              "\n  Unknown option: --bogus\n\n  Run  harlune --help  for the options this version understands.\n"
              "  Not converted: --bogus is not an option of this version.\n");

    // An option without the value it takes is named as such, not as unknown.
    const std::pair<std::vector<std::string>, std::string> missing[] = {{{"song.zud", "--tempo"}, "--tempo"}, {{"song.zud", "-o"}, "-o"}};
    // In both rows the option is the last argument, so there is nothing left that could be its
    // value. The same option name is expected in the heading and in the closing sentence.
    for (const auto& [args, option] : missing) {
        RunResult t = harlune(args);
        EXPECT_EQ(t.status, 2) << option;
        EXPECT_EQ(t.out, "\n  Missing value: " + option + " takes a value, and none follows it.\n\n  Run  harlune --help  for the "
                         "options this version understands.\n  Not converted: " + option + " needs a value, and none was given.\n")
            << option;
    }
    // One value is given where two are needed, so the message has to speak of both, CHAIN and
    // SIGN, and not of a value missing altogether.
    RunResult learn = harlune({"--learn", "chain.RfxChain"});
    EXPECT_EQ(learn.status, 2);
    EXPECT_EQ(learn.out, "\n  Missing value: --learn takes two values, CHAIN and SIGN.\n\n  Run  harlune --help  for the options this "
                         "version understands.\n  Not converted: --learn needs two values, CHAIN and SIGN.\n");

    // A tempo REAPER cannot hold is refused before anything is read; one it holds is taken.
    for (const char* tempo : {"abc", "-5", "1e9", "0", "120x", "nan", "inf", " 90", ""}) {
        // The whole argument has to be a number: "120x" fails for its tail and " 90" for its
        // leading blank, though both hold a usable tempo. "0" and "1e9" are numbers outside 1 to
        // 960. Status 2 shows that the run ended at the command line.
        RunResult t = harlune({"song.zud", "--tempo", tempo});
        EXPECT_EQ(t.status, 2) << tempo;
        // The message repeats the argument exactly as given, so the empty one shows as two quote
        // marks with nothing between them.
        EXPECT_EQ(t.out, std::string("\n  Bad value: --tempo takes a tempo REAPER can hold, 1 to 960 BPM, and \"") + tempo +
                             "\" is none.\n\n  Run  harlune --help  for the options this version understands.\n  Not converted: --tempo " +
                             tempo + " is not a tempo from 1 to 960 BPM.\n")
            << tempo;
    }
    // Both ends of the range are allowed, and so are fractions. The session does not exist, so
    // status 1 instead of 2 means the tempo was accepted and the run got as far as looking for the
    // file.
    for (const char* tempo : {"1", "960", "97.5"}) EXPECT_EQ(harlune({"nothere.zud", "--tempo", tempo}).status, 1) << tempo;

    RunResult none = harlune({});
    EXPECT_EQ(none.status, 1);
    // The hint goes to standard output, and standard error stays empty, as it does for the other
    // runs without --progress that are checked for it.
    EXPECT_EQ(none.out, "harlune: drag a .zud file onto this program.\n");
    EXPECT_EQ(none.err, "");
}

TEST(Cli, HelpListsTheOptionsTheApplicationLooksFor) {
    std::string help = zud::HELP_TEXT;
    for (const char* option :
         {"-o", "--tempo", "--audio-dir", "--drop-alt-takes", "--list", "--media-list", "--media-note", "--check",
          "--no-stretch", "--keep-fade-clips", "--no-fades", "--vstini", "--params", "--want-params", "--dump-cache",
          "--dump-cc", "--skip-bypassed-fx", "--offline-bypassed-fx", "--pt-theme", "--learn", "--no-placeholders",
          "--no-aax-slots", "--skip-missing-fx", "--no-click", "--skip-hidden-tracks", "--skip-inactive-tracks",
          "--no-sidechain", "--prefer-vst2", "--prefer-clap", "--usage-json", "--usage-shared", "--keep-frozen",
          "--keep-inaudible-midi", "--truncate-midi-to-clip", "--no-track-colors", "--plain-fades", "--plain-master",
          "--no-clip-colors", "--no-stand-ins", "--progress", "--tempo-ramps", "--no-kontakt-state", "--kontakt-state",
          "--predict", "--keep-plugin-midi", "--report", "--pause", "--no-pause", "--comments"})
        EXPECT_TRUE(names(help, option)) << option;
    EXPECT_TRUE(help.starts_with("harlune: convert a Pro Tools session to a REAPER project\n\n"));
    EXPECT_TRUE(help.ends_with("\nOr drag a .zud file onto this program.\n"));
    // Only a lower bound on the length, so the wording can change freely while a help text cut
    // down to a fraction would still fail.
    EXPECT_GT(help.size(), 4096u);
}

TEST(Cli, MissingSession) {
    // With --progress the console text ends in a "Not converted" sentence with the likely causes.
    // Without it, as in the second run, a person at a terminal gets the advice about quoting names
    // with spaces instead.
    RunResult app = harlune({"nothere.zud", "--progress"});
    EXPECT_EQ(app.status, 1);
    EXPECT_EQ(app.out,
              "\n  No such file:\n    nothere.zud\n\n  Not converted: session file not found (moved, renamed or deleted, "
              "or on a drive that is not connected).\n");
    // Reading is announced before the file is looked for, so even a missing session leaves this
    // one progress line. No "done" line follows a failed run.
    EXPECT_EQ(app.err, "progress 0/6 reading\n");

    RunResult person = harlune({"nothere.zud"});
    EXPECT_EQ(person.status, 1);
    EXPECT_EQ(person.out,
              "\n  No such file:\n    nothere.zud\n\n  If the name has spaces, put it in quotes:\n    harlune \"My Song.zud\"\n");
    EXPECT_EQ(person.err, "");

    // A folder, whatever its name, is said to be one: it is there, and it is no session.
    TempDir dir;
    std::filesystem::create_directory(dir.file("Folder.zud"));
    // The first folder has the name of a session and the second does not, so neither the extension
    // nor its absence may decide the answer.
    for (const std::string& given : {dir.file("Folder.zud"), dir.path().string()}) {
        RunResult folder = harlune({given});
        EXPECT_EQ(folder.status, 1);
        EXPECT_EQ(folder.out, "\n  Not converted: " + given + " is a folder, not a session file: give the .zud file in it.\n");
    }
}

TEST(Cli, RefusesOlderSessions) {
    for (const char* name : {"Fa_16_48.pts", "goodplaylists2.ptf"}) {
        RunResult r = harlune({fixture(name), "--progress"});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_TRUE(has(r.out, "\n  Could not convert: " + fixture(name) + "\n" + COULD_NOT_CONVERT_OLDER)) << r.out;
        EXPECT_TRUE(has(r.out, "\n  Not converted: older Pro Tools session format (.pts or .ptf). Save as a .zud from "
                               "Pro Tools 10 or later, then convert that file.\n"));
        // No "problem" line follows: an older format is an expected refusal, not something for the
        // application to report.
        EXPECT_EQ(r.err, "progress 0/6 reading\n");
    }
    // By its bytes under another name, and by its name (any case) whatever it holds.
    TempDir dir;
    // The old bytes under a .zud name have to be recognised by their contents. The next run is the
    // reverse, a generated test session under .PTS, refused for its name alone and in capitals.
    RunResult renamed = harlune({dir.write("renamed.zud", common::read_file(fixture("Fa_16_48.pts")))});
    EXPECT_TRUE(has(renamed.out, COULD_NOT_CONVERT_OLDER));
    RunResult by_name = harlune({dir.write("sound.PTS", session())});
    EXPECT_TRUE(has(by_name.out, COULD_NOT_CONVERT_OLDER));
    EXPECT_EQ(by_name.status, 1);
    // A path of only the four characters of the extension is not refused by name.
    RunResult bare = harlune({".pts"});
    // Only the older-format wording is ruled out here. How the run on such a path ends otherwise
    // is left open.
    EXPECT_FALSE(has(bare.out, "OLDER"));
}

TEST(Cli, UnreadableFiles) {
    TempDir dir;
    std::string empty = dir.write("empty.zud", "");
    RunResult e = harlune({empty, "--progress"});
    EXPECT_EQ(e.status, 1);
    // An empty file has a reason of its own, apart from the "could not be decoded" of the text
    // file below, because the advice differs: a backup copy may still convert.
    EXPECT_EQ(e.out, "\n  Could not read: " + empty +
                         "\n  Reason: EMPTY file (0 bytes), with no session in it to convert.\n"
                         "          If the session folder has a \"Session File Backups\"\n"
                         "          folder, the newest .zud in it may convert.\n"
                         "\n  Not converted: empty session file (0 bytes), with no session to convert.\n");
    EXPECT_EQ(e.err, "progress 0/6 reading\n");

    std::string text = dir.write("notes.zud", TEXT);
    RunResult t = harlune({text, "--progress"});
    EXPECT_EQ(t.status, 1);
    EXPECT_EQ(t.out, "\n  Could not read: " + text +
                         "\n  Reason: not a Pro Tools session (contents could not be decoded as one).\n"
                         "\n  Not converted: not a Pro Tools session (contents could not be decoded as one).\n");
    EXPECT_EQ(t.err, "progress 0/6 reading\n");  // no problem recorded
    RunResult person = harlune({text});
    // Without --progress there is no application to offer a report, so the console itself asks the
    // person to send the text and the file.
    EXPECT_TRUE(has(person.out, "please send this text and the file to "));

    // Readable as a session, but its contents are not: a problem the application may report.
    Spec s;
    s.count = 3;
    std::string bad = dir.write("bad.zud", session(s));
    RunResult b = harlune({bad, "--progress"});
    EXPECT_EQ(b.status, 1);
    // The byte count is worked out from the same Spec the file was made from, so it stays right if
    // the generated session changes size.
    EXPECT_TRUE(has(b.out, "\n  Could not read: " + bad +
                               "\n  Reason: decoded, but contents could not be read.\n"
                               "  Decryption: OK (" + std::to_string(plain(s).size()) + " bytes)\n  Version byte: 12\n"))
        << b.out;
    EXPECT_TRUE(has(b.out, "\n  Not converted: decoded, but contents could not be read. quorvel will offer to send this "
                           "as a problem report.\n"));
    // This is the one failure in this test that must add a "problem" line to standard error. The
    // application's offer to send a report, checked just above, goes with it.
    EXPECT_EQ(b.err, "progress 0/6 reading\nproblem kind=unreadable decoded, but contents could not be read (code -4)\n");

    // The Spec is reset first, since the count of 3 left from the case above would make the
    // contents unreadable before the rate could be judged.
    s = Spec{};
    s.rate = 22050;
    std::string slow = dir.write("slow.zud", session(s));
    RunResult r = harlune({slow, "--progress"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.out, "  Reason: session rate 22050 Hz is outside the supported range\n"));
    EXPECT_TRUE(has(r.out, "  to request 22050 Hz.\n"));
    EXPECT_TRUE(has(r.out, "\n  Not converted: session rate 22050 Hz is outside the supported range (44100 to 192000 Hz).\n"));
}

TEST(Cli, DamageCheck) {
    RunResult real = harlune({fixture("RegionTest.zud"), "--check", "--progress"});
    // The "damage" line has to be the very first output, ahead of any banner, so that a caller can
    // read the verdict from one fixed place: none, incomplete or damaged.
    EXPECT_TRUE(real.out.starts_with("damage none\n")) << real.out;
    EXPECT_FALSE(has(real.out, "*** THIS SESSION FILE"));
    EXPECT_EQ(real.status, 0);
    // The whole of standard error is compared, so the order is fixed too: the steps run from 0 to
    // 6, the writing step counts 0/4 to 3/4 in between, and the summary comes after "done".
    EXPECT_EQ(real.err, "progress 0/6 reading\nprogress 1/6 clips\nprogress 2/6 tracks\nprogress 3/6 writing\n"
                        "progress 3/6 writing 0/4\nprogress 3/6 writing 1/4\nprogress 3/6 writing 2/4\nprogress 3/6 writing 3/4\n"
                        "progress 4/6 media\nprogress 5/6 report\nprogress 6/6 done\n"
                        "summary tracks=4 clips=4 notes=0 fx=0 written=0 needs_look=1\n");

    TempDir dir;
    // Running out in the middle of a block and breaking inside the structure are separate verdicts
    // with separate banners. This file ends with 12 stray bytes; the next one goes wrong at byte
    // 1000.
    RunResult cut = harlune({dir.write("cut.zud", cut_short()), "--check"});
    EXPECT_TRUE(cut.out.starts_with("damage incomplete\n  *** THIS SESSION FILE LOOKS INCOMPLETE ***\n"
                                    "      12 byte(s) after the last complete block. The file was very\n"))
        << cut.out;

    RunResult broke = harlune({dir.write("broken.zud", broken()), "--check"});
    EXPECT_TRUE(broke.out.starts_with("damage damaged\n  *** THIS SESSION FILE IS DAMAGED ***\n"
                                      "      Its structure breaks at byte 1000, 25% of the way in, as a bad\n"))
        << broke.out;

    // Without --check the banners alone, and the run goes on.
    RunResult plain_run = harlune({dir.file("broken.zud")});
    EXPECT_TRUE(plain_run.out.starts_with("  *** THIS SESSION FILE IS DAMAGED ***\n"));
    EXPECT_EQ(plain_run.status, 0);
}

TEST(Cli, MediaList) {
    RunResult r = harlune({fixture("RegionTest.zud"), "--media-list"});
    EXPECT_EQ(r.status, 0);
    std::string folder = fixture("Audio Files");
    // The fields are separated by tabs, and the whole output is compared, so nothing else may be
    // printed around the list. A file that is missing is still listed, with the path where it was
    // looked for, and does not make the run fail.
    EXPECT_EQ(r.out, "MEDIA\tmissing\t5910132\t-1\tregion_name_WAV.wav\t" + folder +
                         "/region_name_WAV.wav\nMEDIA-LENGTHS\t0\t0\n");
}

TEST(Cli, SessionPathSplitIntoArguments) {
    TempDir dir;
    // Only "My Song.zud" exists, while the run is given "My" and "Song.zud", as a shell passes an
    // unquoted name. The program has to join them with a space to find it. The cut-short contents
    // prove it did, since "damage incomplete" can only come from reading that file.
    std::string spaced = dir.write("My Song.zud", cut_short());
    std::string first = dir.file("My");
    RunResult r = harlune({first, "Song.zud", "--check"});
    EXPECT_TRUE(r.out.starts_with("damage incomplete\n")) << r.out;
}

TEST(Cli, UsageRecordFile) {
    TempDir dir;
    std::string usage = dir.file("usage.json");
    RunResult r = harlune({"nothere.zud", "--usage-json", usage});
    EXPECT_EQ(r.status, 1);
    // The record is written for a failed run too. With no session read, its session part and its
    // lists are empty, but all the keys are still there.
    EXPECT_EQ(common::read_file(usage),
              "{\"schema\":\"quorvel-usage 1\",\"converter\":\"1.2.0\",\"build\":340,\"result\":\"failed\","
              "\"session\":{},\"plugins\":[],\"not_converted\":[],\"warnings\":[]}\n");

    std::string checked = dir.file("checked.json");
    harlune({fixture("RegionTest.zud"), "--check", "--usage-json", checked});
    // --check wins over --usage-json: the run is given a place for the record and leaves nothing
    // there.
    EXPECT_FALSE(std::filesystem::exists(checked));

    // The folders on this path do not exist. The failure to write is told on the console and the
    // status stays 1, the same as for the missing session alone.
    RunResult unwritable = harlune({"nothere.zud", "--usage-json", dir.file("no/such/folder/u.json")});
    EXPECT_TRUE(has(unwritable.out, "  could not write the usage summary file\n"));
    EXPECT_EQ(unwritable.status, 1);
}

TEST(Cli, SelfTestOfTheInProcessCall) {
    // The second argument of harlune() sets environment variables for the run; this one makes the
    // program add its self-test lines after the ordinary output.
    RunResult r = harlune({"nothere.zud"}, {"ZUD_API_SELFTEST=1"});
    EXPECT_EQ(r.status, 1);
    std::string console = "\n  No such file:\n    nothere.zud\n\n  If the name has spaces, put it in quotes:\n    harlune \"My Song.zud\"\n";
    // The byte count covers only the console text before the self-test lines, so it is taken from
    // the expected text instead of being written as a number.
    EXPECT_EQ(r.out, console + "  API SELFTEST: rc=1 report_text=0 ondisk=0 DIFFER\n  API SELFTEST: console_text=" +
                         std::to_string(console.size()) + " bytes\n");
}

TEST(Cli, DoneLineAndSecondPass) {
    // The media list is a run that succeeds today: it ends with the "done" line.
    RunResult listed = harlune({fixture("RegionTest.zud"), "--media-list", "--progress"});
    EXPECT_EQ(listed.status, 0);
    // The list ends the run early, so progress goes straight from 0 to 6, with no steps between
    // and no summary line.
    EXPECT_EQ(listed.err, "progress 0/6 reading\nprogress 6/6 done\n");

    // The first pass runs in full and prints its list; only then is the second one refused, and
    // that turns the status to 1.
    RunResult twice = harlune({fixture("RegionTest.zud"), "--media-list", "--convert-twice"});
    EXPECT_EQ(twice.status, 1);
    EXPECT_TRUE(twice.out.ends_with("MEDIA-LENGTHS\t0\t0\n  --convert-twice needs -o: both passes would write the same file.\n"));

    TempDir dir;
    RunResult both = harlune({fixture("RegionTest.zud"), "--media-list", "--convert-twice", "-o", dir.file("x.rpp")});
    EXPECT_EQ(both.status, 0);
    std::string list = "MEDIA\tmissing\t5910132\t-1\tregion_name_WAV.wav\t" + fixture("Audio Files") +
                       "/region_name_WAV.wav\nMEDIA-LENGTHS\t0\t0\n";
    // Given -o, both passes run, and each has to print the same list: the second must not be
    // affected by what the first left behind.
    EXPECT_EQ(both.out, list + list);
}

namespace {

// The real save copied into the folder as the session named, so that what is written beside
// it lands there.
std::string real_session(const TempDir& dir, const std::string& name = "rt.zud") {
    return dir.write(name, common::read_file(fixture("RegionTest.zud")));
}

std::set<std::string> files_in(const TempDir& dir) {
    std::set<std::string> names;
    // Looks at the folder itself and not inside subfolders; a subfolder would count as one more
    // name. Comparing the whole set shows stray files as well as missing ones.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    return names;
}

}  // namespace

// A report already beside the project's name is the user's: the project takes the next name
// whose report's name is free as well, and neither file there is touched.
TEST(Cli, ProjectAndItsReportTakeAFreeNameTogether) {
    TempDir dir;
    const std::string session = real_session(dir);
    // Only the report's name is taken and rt.rpp is free, so a program that looked at the
    // project's name alone would write rt.rpp and then run into these notes.
    const std::string notes = dir.write("rt-quorvel-report.txt", "my own notes\n");
    RunResult r = harlune({session, "--report"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(common::read_file(notes), "my own notes\n");
    EXPECT_TRUE(has(r.out, "\n  " + notes + " already exists - writing " + dir.file("rt (1).rpp") + " instead\n  (--overwrite to replace it)\n"))
        << r.out;
    EXPECT_TRUE(has(r.out, "  report written: " + dir.file("rt (1)-quorvel-report.txt") + "\n")) << r.out;
    // Its last sentence says where the project is.
    EXPECT_TRUE(r.out.ends_with("\n  The project was written to " + dir.file("rt (1).rpp") + ", not " + dir.file("rt.rpp") + ": " +
                                notes + " already exists\n  (--overwrite to replace it).\n"))
        << r.out;
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"rt.zud", "rt-quorvel-report.txt", "rt (1).rpp", "rt (1)-quorvel-report.txt"}));

    // The next run passes over both pairs; without --report only the project's name counts.
    RunResult again = harlune({session, "--report"});
    // "rt" is blocked by the notes and "rt (1)" by the run above, which leaves "rt (2)". The plain
    // run after it asks for no report, so the notes do not count and rt.rpp is still free.
    EXPECT_TRUE(has(again.out, "writing " + dir.file("rt (2).rpp") + " instead")) << again.out;
    RunResult plain = harlune({session});
    EXPECT_TRUE(has(plain.out, "  Wrote: " + dir.file("rt.rpp") + "\n")) << plain.out;
    EXPECT_FALSE(has(plain.out, "The project was written to")) << plain.out;

    // With --overwrite the pair is replaced in place.
    RunResult over = harlune({session, "--report", "--overwrite"});
    // Both names are taken by now, the report's by the notes and the project's by the plain run,
    // so this replaces two existing files. The notes are gone afterwards, as the next check shows.
    EXPECT_TRUE(has(over.out, "  report written: " + dir.file("rt-quorvel-report.txt") + "\n")) << over.out;
    EXPECT_TRUE(common::read_file(notes).starts_with("quorvel conversion report\n"));
}

// A session name of 251 to 255 bytes: the project's stem is cut on a whole letter so that the
// project and its report fit in a file name, the numbered names too.
TEST(Cli, LongSessionNamesAreCutToFit) {
    // One byte for the "a", two for each letter and four for ".zud": 1 + 246 + 4 = 251 and 1 + 250
    // + 4 = 255, the longest name a file can have here.
    for (const int letters : {123, 125}) {  // 251 and 255 bytes with ".zud"
        SCOPED_TRACE(letters);
        TempDir dir;
        // The single-byte "a" in front puts the edges between letters at odd lengths. A cut at the
        // even limit of 236 bytes would therefore split a letter, which is what the test needs to
        // provoke.
        const std::string stem = "a" + [&] {
            std::string s;
            for (int k = 0; k < letters; ++k) s += "\xc3\xa9";  // é, two bytes
            return s;
        }();
        const std::string session = real_session(dir, stem + ".zud");
        // 255 less the report's 19 bytes leaves 236, of which 235 are whole letters.
        const std::string cut = stem.substr(0, 235);
        RunResult first = harlune({session, "--report"});
        EXPECT_EQ(first.status, 0) << first.out;
        EXPECT_TRUE(has(first.out, "  Wrote: " + dir.file(cut + ".rpp") + "\n")) << first.out;
        EXPECT_TRUE(has(first.out, "  report written: " + dir.file(cut + "-quorvel-report.txt") + "\n")) << first.out;
        // " (1)" takes 4 more: 231 bytes, on a letter's edge.
        const std::string cut1 = stem.substr(0, 231);
        RunResult second = harlune({session, "--report"});
        EXPECT_EQ(second.status, 0) << second.out;
        EXPECT_TRUE(has(second.out, "  Wrote: " + dir.file(cut1 + " (1).rpp") + "\n")) << second.out;
        EXPECT_TRUE(has(second.out, "  report written: " + dir.file(cut1 + " (1)-quorvel-report.txt") + "\n")) << second.out;
        // The session, two projects and two reports. One file fewer would mean that a run had
        // overwritten another's output.
        EXPECT_EQ(files_in(dir).size(), 5u);
    }
    // A report that cannot be written says why.
    TempDir dir;
    // A name given with -o is not shortened. With 250 letters the project takes 254 bytes and
    // fits, but its report would need 250 + 19 = 269, so the system refuses it and its reason has
    // to reach the console.
    RunResult r = harlune({real_session(dir), "--report", "-o", dir.file(std::string(250, 'x') + ".rpp")});
    EXPECT_TRUE(has(r.out, "  could not write report: " + dir.file(std::string(250, 'x') + "-quorvel-report.txt") + " (File name too long)\n"))
        << r.out;
}

// --check writes no file at all: the report it would write is shown instead.
TEST(Cli, CheckWritesNoFile) {
    TempDir dir;
    const std::string session = real_session(dir);
    // Two options that would each write a file are added, so the folder listing below proves that
    // --check holds both of them back.
    RunResult r = harlune({session, "--check", "--report", "--want-params", dir.file("want.txt")});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(files_in(dir), std::set<std::string>{"rt.zud"});
    const std::size_t begin = r.out.find(common::CHECK_REPORT_BEGIN);
    ASSERT_NE(begin, std::string::npos) << r.out;
    // The report is read from the console, starting just behind its opening marker. The closing
    // marker is checked together with the report's last line, so nothing may slip in between.
    const std::string report = r.out.substr(begin + std::string(common::CHECK_REPORT_BEGIN).size());
    EXPECT_TRUE(report.starts_with("quorvel conversion report\n")) << report;
    EXPECT_TRUE(has(report, "output   (not written: this was a check)\n"));
    EXPECT_TRUE(has(report, "  to any third party.\n" + std::string(common::CHECK_REPORT_END)));
    EXPECT_FALSE(has(r.out, "report written"));
    EXPECT_TRUE(r.out.ends_with("\n  --check: nothing was written. The lines above are what a real\n      conversion of this session would produce.\n"));
}

// A session file cut short or broken partway: the report's head says so in the banner's words.
TEST(Cli, ReportOfADamagedSession) {
    TempDir dir;
    const std::pair<std::string, std::string> cases[] = {
        {dir.write("cut.zud", cut_short()),
         "\n  *** THIS SESSION FILE LOOKS INCOMPLETE ***\n      12 byte(s) after the last complete block. The file was very\n"
         "      likely truncated in a copy or a sync. Tracks, clips and\n      automation may be MISSING from this conversion.\n"
         "      Re-copy the .zud from the original and convert it again.\n\n"},
        {dir.write("broken.zud", broken()),
         "\n  *** THIS SESSION FILE IS DAMAGED ***\n      Its structure breaks at byte 1000, 25% of the way in, as a bad\n"}};
    for (const auto& [session, banner] : cases) {
        RunResult r = harlune({session, "--report"});
        EXPECT_EQ(r.status, 0) << r.out;
        // The report takes the session's name without its extension: cut.zud gives
        // cut-quorvel-report.txt.
        const std::string report = common::read_file(dir.file(std::filesystem::path(session).stem().string() + "-quorvel-report.txt"));
        const std::size_t at = report.find(banner);
        EXPECT_NE(at, std::string::npos) << report;
        // Being somewhere in the report is not enough: the banner has to stand above the session
        // line, where the reader meets it before any result.
        EXPECT_LT(at, report.find("\nsession  ")) << report;
    }
    RunResult sound = harlune({real_session(dir), "--report"});
    EXPECT_FALSE(has(common::read_file(dir.file("rt-quorvel-report.txt")), "*** THIS SESSION FILE"));
}

namespace {

// One run of the program on a copy of the real save in a folder of its own: its console, the
// project and the report, each with the folder's path written "<dir>".
struct OptionRun {
    RunResult r;
    // Left empty when the run wrote no such file, which is how the rows for --check, --list and
    // --media-list tell that nothing was written.
    std::string project, report;
};

std::string with_dir(std::string text, const std::string& dir) {
    // The search goes on from the start of the text just put in, which is sound as long as "<dir>"
    // does not itself contain the path. The path must not be empty, or it would be found again at
    // every step without end.
    for (std::size_t at = text.find(dir); at != std::string::npos; at = text.find(dir, at)) text.replace(at, dir.size(), "<dir>");
    return text;
}

// Every run has its own folder and the same file names, so two runs differ only in the option and
// their texts can be compared line by line. project_name says which project to look for
// afterwards; it does not tell the program where to write.
OptionRun run_option(const std::vector<std::string>& args, const std::string& project_name) {
    TempDir dir;
    const std::string session = dir.write("S.zud", common::read_file(fixture("RegionTest.zud")));
    // These two files are there for the rows that name them, but they are written for every run,
    // the one without options included. Otherwise a difference could come from the folder and not
    // from the option.
    dir.write("harlune-params.tsv", "plugin\tfile\tindex\tname\n");
    dir.write("reaper-vstplugins64.ini", "[vstcache]\n");
    const std::string d = dir.path().string();
    std::vector<std::string> full{session, "--report"};
    // Only a leading "<dir>" is filled in, five characters long: "<dir>/want.txt" becomes the
    // folder's path with "/want.txt" behind it. The table of rows can name files this way before
    // any folder exists.
    for (const std::string& a : args) full.push_back(a.starts_with("<dir>") ? d + a.substr(5) : a);
    OptionRun o;
    o.r = harlune(full);
    o.r.out = with_dir(o.r.out, d);
    o.r.err = with_dir(o.r.err, d);
    if (std::filesystem::exists(dir.file(project_name))) o.project = with_dir(common::read_file(dir.file(project_name)), d);
    // The extension is cut at the last dot, so "Other.rpp" leads to "Other-quorvel-report.txt".
    const std::string report = dir.file(project_name.substr(0, project_name.rfind('.')) + "-quorvel-report.txt");
    if (std::filesystem::exists(report)) o.report = with_dir(common::read_file(report), d);
    return o;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    // The start moves past the line break before the next one is searched for; in the other order
    // the same break would be found again. Empty lines are kept, and a last line without a break
    // is added below, so "a\n" gives one line and not two.
    for (std::size_t nl = text.find('\n'); nl != std::string::npos; at = nl + 1, nl = text.find('\n', at)) lines.push_back(text.substr(at, nl - at));
    if (at < text.size()) lines.push_back(text.substr(at));
    return lines;
}

// The lines of b that a lacks, and those of a that b lacks, each as often as it is missing.
std::vector<std::string> changed_lines(const std::string& a, const std::string& b) {
    // Multisets, because projects repeat many lines. With a = x, x, y and b = x, y, z, z is new
    // and one x is left over, so the result is z, x. Order is not compared: a line that only moved
    // does not count as changed.
    std::multiset<std::string> left, right;
    for (const std::string& l : lines_of(a)) left.insert(l);
    for (const std::string& l : lines_of(b)) right.insert(l);
    std::vector<std::string> changed;
    for (const std::string& l : right)
        if (const auto it = left.find(l); it != left.end()) left.erase(it);
        else changed.push_back(l);
    // Each line of b has struck out one equal line of a, so what remains is what b lacks. A line
    // whose value changed thus appears twice in the result, once as it was and once as it is.
    changed.insert(changed.end(), left.begin(), left.end());
    return changed;
}

// The options the help lists: every "-o" or "--word" at the head of one of its option lines or
// in its usage lines.
std::set<std::string> help_options() {
    std::set<std::string> found;
    const std::string help = zud::HELP_TEXT;
    for (std::size_t at = help.find('-'); at != std::string::npos; at = help.find('-', at + 1)) {
        // Skips dashes that do not begin a word. In "--no-fades" the first dash counts when a
        // space is before it; the second follows a dash and the third follows "o", so the option
        // is taken once and "-fades" is not taken for another.
        if (at > 0 && help[at - 1] != ' ' && help[at - 1] != '[' && help[at - 1] != '/') continue;
        std::size_t end = at + 1;
        if (help.compare(at, 2, "--") == 0) end = at + 2;
        while (end < help.size() && (std::isalnum(static_cast<unsigned char>(help[end])) || help[end] == '-')) ++end;
        const std::string word = help.substr(at, end - at);
        // Of the short options only "-o" is kept. A long one needs at least two characters after
        // its dashes, which drops a bare "--" used as punctuation.
        if (word == "-o" || (word.size() > 3 && word.starts_with("--"))) found.insert(word);
    }
    return found;
}

}  // namespace

// Every option of the help, run on the real save: what it changes in the project, the account
// and the report, against a run without it. A switch that sets another field changes other
// lines, or names another option on the report's options line, and fails its row.
TEST(Cli, EveryOptionOfTheHelpOnTheRealSave) {
    struct Row {
        std::vector<std::string> args;
        std::string named;                    // the report's options line, empty for none
        std::vector<std::string> project;     // the starts of the project lines that change; none: unchanged
        std::vector<std::string> said;        // in the console
        std::vector<std::string> reported{};  // in the report
        std::string project_name = "S.rpp";
        // When set, this takes the place of the options-line and project checks, for runs that
        // write no project or that are judged by standard error. The status and the texts in said
        // and reported are still checked.
        std::function<void(const OptionRun&)> more{};
    };
    // An empty project list is a claim and not a gap: the project must then match the one from the
    // run without options, line for line. An empty name likewise means that the report has no
    // options line at all.
    const Row rows[] = {
        {{"-o", "<dir>/Other.rpp"}, "", {}, {"  Wrote: <dir>/Other.rpp\n", "  report written: <dir>/Other-quorvel-report.txt\n"}, {},
         "Other.rpp"},
        {{"--tempo", "100"}, "--tempo 100", {"  TEMPO "}, {", 100 BPM (given by --tempo; the session's own is 120 BPM)\n"}},
        {{"--audio-dir", "<dir>/Elsewhere"}, "--audio-dir", {"        FILE "}, {"  Media folder written into every FILE line:\n      <dir>/Elsewhere\n"}},
        {{"--drop-alt-takes"}, "--drop-alt-takes", {}, {}},
        {{"--no-fades"}, "--no-fades", {"      FADEIN ", "      FADEOUT "}, {"  --no-fades: 2 fade-in(s), 2 fade-out(s) and 0 crossfade(s)"}},
        {{"--keep-fade-clips"}, "--keep-fade-clips", {}, {}},
        {{"--no-click"}, "--no-click", {}, {}},
        {{"--vstini", "<dir>/reaper-vstplugins64.ini"}, "--vstini", {}, {}},
        {{"--dump-cache"}, "--dump-cache", {}, {}},
        {{"--params", "<dir>/harlune-params.tsv"}, "--params", {}, {}},
        {{"--want-params", "<dir>/want.txt"}, "--want-params", {}, {}},
        {{"--prefer-vst2"}, "--prefer-vst2", {}, {}},
        {{"--skip-bypassed-fx"}, "--skip-bypassed-fx", {}, {}},
        {{"--offline-bypassed-fx"}, "--offline-bypassed-fx", {}, {}},
        {{"--pt-theme", "dark"}, "--pt-theme dark", {}, {}},
        {{"--no-placeholders"}, "--no-placeholders", {}, {}},
        {{"--no-aax-slots"}, "--no-aax-slots", {}, {}},
        {{"--comments", "item"}, "--comments item", {}, {}},
        {{"--skip-missing-fx"}, "--skip-missing-fx", {}, {}},
        {{"--skip-hidden-tracks"}, "--skip-hidden-tracks", {}, {}},
        {{"--skip-inactive-tracks"}, "--skip-inactive-tracks", {}, {}},
        {{"--keep-frozen"}, "--keep-frozen", {}, {}},
        {{"--keep-inaudible-midi"}, "--keep-inaudible-midi", {}, {"  --keep-inaudible-midi: 0 MIDI event(s) outside a Pro Tools clip\n"}},
        {{"--truncate-midi-to-clip"}, "--truncate-midi-to-clip", {}, {"  --truncate-midi-to-clip: no note runs past a clip edge, so nothing is cut.\n"}},
        {{"--no-stand-ins"}, "--no-stand-ins", {}, {"  --no-stand-ins: on; no Avid plug-in in this session had a REAPER stand-in.\n"}},
        {{"--no-track-colors"}, "--no-track-colors", {"    PEAKCOL "}, {}, {"\"Leave out track colors\" is on"}},
        {{"--plain-master"}, "--plain-master", {}, {}},
        {{"--plain-fades"}, "--plain-fades", {}, {}},
        {{"--no-clip-colors"}, "--no-clip-colors", {}, {}, {"\"Leave out clip colors\" is on"}},
        {{"--tempo-ramps"}, "--tempo-ramps", {}, {}},
        {{"--tempo-ramps", "steps"}, "", {}, {}},
        {{"--prefer-clap"}, "--prefer-clap", {}, {}},
        {{"--usage-json", "<dir>/usage.json"}, "--usage-json", {}, {}},
        {{"--usage-shared"}, "--usage-shared", {}, {}},
        {{"--usage-shared", "--usage-json", "<dir>/usage.json"}, "--usage-json --usage-shared", {}, {"  PRIVACY: this program contains no network code. It wrote an\n"},
         {"wrote an anonymous summary of this conversion"}},
        {{"--predict"}, "", {}, {}},
        {{"--no-kontakt-state"}, "--no-kontakt-state", {}, {}},
        {{"--kontakt-state"}, "", {}, {}},
        {{"--keep-plugin-midi"}, "--keep-plugin-midi", {}, {}},
        {{"--no-sidechain"}, "--no-sidechain", {}, {"  --no-sidechain: key inputs left unwired\n"}},
        {{"--no-stretch"}, "--no-stretch", {}, {}},
        {{"--media-note", "vox.wav was found by name"}, "--media-note", {}, {"  Audio located by name before this conversion:\n      vox.wav was found by name\n"},
         {"AUDIO LOCATED BY NAME\n  vox.wav was found by name\n"}},
        {{"--dump-cc"}, "--dump-cc", {}, {}},
        {{"--pause"}, "", {}, {"\n  Press Enter to close.\n"}},
        {{"--no-pause"}, "", {}, {}},
        {{"--progress"}, "", {}, {}, {}, "S.rpp", [](const OptionRun& o) { EXPECT_TRUE(o.r.err.ends_with("progress 6/6 done\nsummary tracks=4 clips=4 notes=0 fx=0 written=0 needs_look=1\n")) << o.r.err; }},
        {{"--check", "--report"}, "", {}, {"  Not written (--check).\n", "\n  --check: nothing was written."}, {}, "S.rpp",
         [](const OptionRun& o) {
             // Nothing is on disk, so the options line is looked for in the report shown on the
             // console. It names --check, although the row's own name is empty, because that check
             // is passed over for this row.
             EXPECT_TRUE(o.project.empty() && o.report.empty());
             EXPECT_TRUE(has(o.r.out, "\noptions     --check\n")) << o.r.out;
         }},
        {{"--list"}, "", {}, {}, {}, "S.rpp", [](const OptionRun& o) { EXPECT_TRUE(o.project.empty() && o.report.empty()) << o.r.out; }},
        {{"--media-list"}, "", {}, {"MEDIA\tmissing\t5910132\t-1\tregion_name_WAV.wav\t<dir>/Audio Files/region_name_WAV.wav\n"}, {}, "S.rpp",
         [](const OptionRun& o) { EXPECT_TRUE(o.project.empty() && o.report.empty()) << o.r.out; }},
        {{"--report"}, "", {}, {}},
    };
    // Every option the help names has a row; --learn and --help are runs of their own
    // (Cli.AnswersAtOnce, the learning tests).
    std::set<std::string> covered{"--learn", "--help"};
    // A row covers only its first argument. Other options in the same row do not count, so an
    // option newly added to the help fails the next check until a row begins with it.
    for (const Row& row : rows) covered.insert(row.args.front());
    for (const std::string& option : help_options()) EXPECT_TRUE(covered.count(option)) << option << " has no row";

    const OptionRun base = run_option({}, "S.rpp");
    // All rows are measured against this run, so the test stops here if it failed or left no
    // project; each comparison after it would be meaningless.
    ASSERT_EQ(base.r.status, 0) << base.r.out;
    ASSERT_FALSE(base.project.empty());
    // --report is passed to every run and must not put itself on the options line, or the rows
    // that expect no such line could not hold.
    EXPECT_FALSE(has(base.report, "\noptions "));
    for (const Row& row : rows) {
        const OptionRun run = run_option(row.args, row.project_name);
        const std::string what = row.args.front() + (row.args.size() > 1 ? " " + row.args[1] : "");
        SCOPED_TRACE(what);
        EXPECT_EQ(run.r.status, 0) << run.r.out;
        for (const std::string& line : row.said) EXPECT_TRUE(has(run.r.out, line)) << line << "\n" << run.r.out;
        for (const std::string& line : row.reported) EXPECT_TRUE(has(run.report, line)) << line << "\n" << run.report;
        if (row.more) {
            row.more(run);
            continue;
        }
        // The options line names the switch by the field it set, and nothing else.
        const std::size_t at = run.report.find("\noptions     ");
        // The expected line is matched with the line breaks at both ends, so a second option on it
        // fails the row just as a wrong name does.
        if (row.named.empty())
            EXPECT_EQ(at, std::string::npos) << run.report.substr(0, 600);
        else
            EXPECT_TRUE(has(run.report, "\noptions     " + row.named + "\n")) << run.report.substr(0, 600);
        // The project changes where the option acts, and nowhere else.
        const std::vector<std::string> changed = changed_lines(base.project, run.project);
        // Catches an option that touches the project when this session gives it nothing to act on.
        if (row.project.empty()) {
            EXPECT_TRUE(changed.empty()) << changed.size() << " lines, such as " << (changed.empty() ? "" : changed.front());
        } else {
            EXPECT_FALSE(changed.empty());
            // Every changed line has to begin with one of the row's starts, in its old form as
            // well as its new one. For --tempo 100 the old and the new TEMPO line are both in the
            // list and both begin with "  TEMPO "; any other changed line fails the row.
            for (const std::string& line : changed)
                EXPECT_TRUE(std::any_of(row.project.begin(), row.project.end(), [&](const std::string& p) { return line.starts_with(p); }))
                    << line;
        }
    }
}
