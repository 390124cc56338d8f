// The program as the application and a terminal run it.
#include <gtest/gtest.h>

#include "harlune/stages/options.hpp"
#include "harlune/testing/testsessions.hpp"

using namespace testsessions;

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The option appears as a whole word: not as the start of a longer option name.
bool names(const std::string& text, const std::string& option) {
    for (std::size_t at = text.find(option); at != std::string::npos; at = text.find(option, at + 1)) {
        char after = at + option.size() < text.size() ? text[at + option.size()] : '\n';
        if (after == ' ' || after == ']' || after == '\n') return true;
    }
    return false;
}

const char* const COULD_NOT_CONVERT_OLDER =
    "  Reason: OLDER Pro Tools session format (Pro Tools 5 to 9, .pts or\n"
    "          .ptf). Only .zud sessions (Pro Tools 10 and later) convert.\n";

}  // namespace

TEST(Cli, AnswersAtOnce) {
    RunResult v = harlune({"--version", "--bogus"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "harlune 1.2.0 (build 340)\n");

    RunResult h = harlune({"--help"});
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out, zud::HELP_TEXT);
    EXPECT_EQ(harlune({"-h"}).out, h.out);

    RunResult u = harlune({"--bogus", "--version"});
    EXPECT_EQ(u.status, 2);
    EXPECT_EQ(u.out,
              "\n  Unknown option: --bogus\n\n  Run  harlune --help  for the options this version understands.\n"
              "  Not converted: --bogus is not an option of this version.\n");

    // An option without the value it takes is named as such, not as unknown.
    const std::pair<std::vector<std::string>, std::string> missing[] = {
        {{"song.zud", "--tempo"}, "--tempo"}, {{"song.zud", "-o"}, "-o"}, {{"--learn", "chain.RfxChain"}, "--learn"}};
    for (const auto& [args, option] : missing) {
        RunResult t = harlune(args);
        EXPECT_EQ(t.status, 2) << option;
        EXPECT_EQ(t.out, "\n  Missing value: " + option + " takes a value, and none follows it.\n\n  Run  harlune --help  for the "
                         "options this version understands.\n  Not converted: " + option + " needs a value, and none was given.\n")
            << option;
    }

    RunResult none = harlune({});
    EXPECT_EQ(none.status, 1);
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
    EXPECT_GT(help.size(), 4096u);
}

TEST(Cli, MissingSession) {
    RunResult app = harlune({"nothere.zud", "--progress"});
    EXPECT_EQ(app.status, 1);
    EXPECT_EQ(app.out,
              "\n  No such file:\n    nothere.zud\n\n  Not converted: session file not found (moved, renamed or deleted, "
              "or on a drive that is not connected).\n");
    EXPECT_EQ(app.err, "progress 0/6 reading\n");

    RunResult person = harlune({"nothere.zud"});
    EXPECT_EQ(person.status, 1);
    EXPECT_EQ(person.out,
              "\n  No such file:\n    nothere.zud\n\n  If the name has spaces, put it in quotes:\n    harlune \"My Song.zud\"\n");
    EXPECT_EQ(person.err, "");

    // A folder, whatever its name, is said to be one: it is there, and it is no session.
    TempDir dir;
    std::filesystem::create_directory(dir.file("Folder.zud"));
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
        EXPECT_EQ(r.err, "progress 0/6 reading\n");
    }
    // By its bytes under another name, and by its name (any case) whatever it holds.
    TempDir dir;
    RunResult renamed = harlune({dir.write("renamed.zud", common::read_file(fixture("Fa_16_48.pts")))});
    EXPECT_TRUE(has(renamed.out, COULD_NOT_CONVERT_OLDER));
    RunResult by_name = harlune({dir.write("sound.PTS", session())});
    EXPECT_TRUE(has(by_name.out, COULD_NOT_CONVERT_OLDER));
    EXPECT_EQ(by_name.status, 1);
    // A path of only the four characters of the extension is not refused by name.
    RunResult bare = harlune({".pts"});
    EXPECT_FALSE(has(bare.out, "OLDER"));
}

TEST(Cli, UnreadableFiles) {
    TempDir dir;
    std::string empty = dir.write("empty.zud", "");
    RunResult e = harlune({empty, "--progress"});
    EXPECT_EQ(e.status, 1);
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
    EXPECT_TRUE(has(person.out, "please send this text and the file to "));

    // Readable as a session, but its contents are not: a problem the application may report.
    Spec s;
    s.count = 3;
    std::string bad = dir.write("bad.zud", session(s));
    RunResult b = harlune({bad, "--progress"});
    EXPECT_EQ(b.status, 1);
    EXPECT_TRUE(has(b.out, "\n  Could not read: " + bad +
                               "\n  Reason: decoded, but contents could not be read.\n"
                               "  Decryption: OK (" + std::to_string(plain(s).size()) + " bytes)\n  Version byte: 12\n"))
        << b.out;
    EXPECT_TRUE(has(b.out, "\n  Not converted: decoded, but contents could not be read. quorvel will offer to send this "
                           "as a problem report.\n"));
    EXPECT_EQ(b.err, "progress 0/6 reading\nproblem kind=unreadable decoded, but contents could not be read (code -4)\n");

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
    EXPECT_TRUE(real.out.starts_with("damage none\n")) << real.out;
    EXPECT_FALSE(has(real.out, "*** THIS SESSION FILE"));
    EXPECT_EQ(real.status, 0);
    EXPECT_EQ(real.err, "progress 0/6 reading\nprogress 1/6 clips\nprogress 2/6 tracks\nprogress 3/6 writing\n"
                        "progress 3/6 writing 0/4\nprogress 3/6 writing 1/4\nprogress 3/6 writing 2/4\nprogress 3/6 writing 3/4\n"
                        "progress 4/6 media\nprogress 5/6 report\nprogress 6/6 done\n"
                        "summary tracks=4 clips=4 notes=0 fx=0 written=0 needs_look=1\n");

    TempDir dir;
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
    EXPECT_EQ(r.out, "MEDIA\tmissing\t5910132\t-1\tregion_name_WAV.wav\t" + folder +
                         "/region_name_WAV.wav\nMEDIA-LENGTHS\t0\t0\n");
}

TEST(Cli, SessionPathSplitIntoArguments) {
    TempDir dir;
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
    EXPECT_EQ(common::read_file(usage),
              "{\"schema\":\"quorvel-usage 1\",\"converter\":\"1.2.0\",\"build\":340,\"result\":\"failed\","
              "\"session\":{},\"plugins\":[],\"not_converted\":[],\"warnings\":[]}\n");

    std::string checked = dir.file("checked.json");
    harlune({fixture("RegionTest.zud"), "--check", "--usage-json", checked});
    EXPECT_FALSE(std::filesystem::exists(checked));

    RunResult unwritable = harlune({"nothere.zud", "--usage-json", dir.file("no/such/folder/u.json")});
    EXPECT_TRUE(has(unwritable.out, "  could not write the usage summary file\n"));
    EXPECT_EQ(unwritable.status, 1);
}

TEST(Cli, SelfTestOfTheInProcessCall) {
    RunResult r = harlune({"nothere.zud"}, {"ZUD_API_SELFTEST=1"});
    EXPECT_EQ(r.status, 1);
    std::string console = "\n  No such file:\n    nothere.zud\n\n  If the name has spaces, put it in quotes:\n    harlune \"My Song.zud\"\n";
    EXPECT_EQ(r.out, console + "  API SELFTEST: rc=1 report_text=0 ondisk=0 DIFFER\n  API SELFTEST: console_text=" +
                         std::to_string(console.size()) + " bytes\n");
}

TEST(Cli, DoneLineAndSecondPass) {
    // The media list is a run that succeeds today: it ends with the "done" line.
    RunResult listed = harlune({fixture("RegionTest.zud"), "--media-list", "--progress"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.err, "progress 0/6 reading\nprogress 6/6 done\n");

    RunResult twice = harlune({fixture("RegionTest.zud"), "--media-list", "--convert-twice"});
    EXPECT_EQ(twice.status, 1);
    EXPECT_TRUE(twice.out.ends_with("MEDIA-LENGTHS\t0\t0\n  --convert-twice needs -o: both passes would write the same file.\n"));

    TempDir dir;
    RunResult both = harlune({fixture("RegionTest.zud"), "--media-list", "--convert-twice", "-o", dir.file("x.rpp")});
    EXPECT_EQ(both.status, 0);
    std::string list = "MEDIA\tmissing\t5910132\t-1\tregion_name_WAV.wav\t" + fixture("Audio Files") +
                       "/region_name_WAV.wav\nMEDIA-LENGTHS\t0\t0\n";
    EXPECT_EQ(both.out, list + list);
}
