// A project with a mix, converted by the sorvant program and read back by the strip and
// automation tools' programs, and by harlune.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"

// Spawns the built programs as child processes, captures what they print, and checks that levels,
// pan, mutes, automation mode and pan law survive conversion. Both tests build the same two-track
// project in a directory of their own and must convert it first, since the readers open the
// F/F.zud that the conversion leaves there. One test then asks the setmix, setauto and setdepth
// programs what the session holds. The other turns the session back into a project and matches
// lines within each track's text.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using sorvant_testing::put;
using sorvant_testing::TempDir;

struct Ran {
    // Stays outside the 0 to 255 of real exit codes, so -1 can stand for a child that did not
    // start or was ended by a signal.
    int status = -1;
    std::string out;
};

// Runs a program of the build, standard output and error in one file.
Ran run(const std::string& prog, std::vector<std::string> args, const std::string& out_file) {
    const std::string path = std::string(QUORVEL_BIN) + "/" + prog;
    args.insert(args.begin(), path);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The order matters: descriptor 1 is opened on the file first, then copied to 2. Reversed,
    // errors would go to the test's own output. Sharing one open file also shares its offset, so
    // neither stream overwrites the other.
    posix_spawn_file_actions_addopen(&fa, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must not be changed or resized until the
    // spawn has returned.
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = -1;
    // If the spawn fails there is no child to wait for; status keeps -1, which WIFEXITED does not
    // take for a normal exit on Linux, so the caller gets -1.
    if (::posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), environ) == 0) ::waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&fa);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, common::read_file(out_file)};
}

// Kick at -6 dB, 30% left and muted; Pad with a square volume envelope from 0 dB to -6 dB at
// 2 s, a mute envelope muting 2 s to 5 s and automation mode Touch; a -3 dB pan law that Pan
// Depth -3.0 plays exactly.
std::string mix_project(const TempDir& d) {
    put(d / "kick.wav", item_testing::wav(1, 48000, 24, 48000));
    put(d / "pad.wav", item_testing::wav(1, 48000, 24, 6 * 48000));
    auto item = [](const char* file, double len) {
        return "    <ITEM\n      POSITION 0\n      LENGTH " + std::to_string(len) +
               "\n      <SOURCE WAVE\n        FILE \"" + file + "\"\n      >\n    >\n";
    };
    const std::string p = d / "P.rpp";
    // Gains are linear: 10^(-6/20) is 0.501187 and 10^(-3/20) is about 0.7079. In the mute
    // envelope 0 mutes and 1 plays.
    put(p, sorvant_testing::project_text(
               "  SAMPLERATE 48000 0 0\n  PANLAW 0.7079\n  PANLAWFLAGS 3\n"
               "  <TRACK\n    NAME Kick\n    VOLPAN 0.501187 -0.3 -1 -1 1\n    MUTESOLO 1 0 0\n" +
               item("kick.wav", 1) +
               "  >\n  <TRACK\n    NAME Pad\n    AUTOMODE 2\n"
               "    <VOLENV2\n      ACT 1 -1\n      PT 0 1 1\n      PT 2 0.501187 1\n    >\n"
               "    <MUTEENV\n      ACT 1 -1\n      PT 0 1 1\n      PT 2 0 1\n      PT 5 1 1\n    >\n" +
               item("pad.wav", 6) + "  >\n"));
    return p;
}

TEST(MixPrograms, ConvertedAndReadBackByTheStripTools) {
    TempDir d;
    const std::string p = mix_project(d);
    const Ran conv = run("sorvant", {p, "-o", d / "F"}, d / "conv.txt");
    ASSERT_EQ(conv.status, 0) << conv.out;
    const std::string session = d / "F/F.zud";
    ASSERT_TRUE(fs::exists(session)) << conv.out;
    const Ran mix = run("setmix", {"--read", session}, d / "mix.txt");
    EXPECT_EQ(mix.status, 0);
    EXPECT_NE(mix.out.find("  track 1 'Kick', mono: fader -6.0 dB, pan -30\n"), std::string::npos) << mix.out;
    const Ran pad = run("setauto", {"--read", session, "Pad"}, d / "auto.txt");
    EXPECT_EQ(pad.status, 0);
    // The envelope's point at 2 s falls on sample 2 * 48000 = 96000.
    EXPECT_NE(pad.out.find("\n  sample 96000: -6.0 dB\n"), std::string::npos) << pad.out;
    const Ran depth = run("setdepth", {"--read", session}, d / "depth.txt");
    // Compares the whole output, so an extra line on either stream fails it too.
    EXPECT_EQ(depth.out, "Pan Depth -3.0 dB\n");
    // The report names nothing of the two tracks' mix as not written.
    const std::string report = common::read_file(d / "F/F-quorvel-report.txt");
    // A plain substring search: any mention of these words in the report, whatever the sentence,
    // fails the test.
    for (const char* word : {"fader", "envelope", "automation mode", "mute", "pan law"})
        EXPECT_EQ(report.find(word), std::string::npos) << word << "\n" << report;
}

TEST(MixPrograms, HarluneReadsTheMixBack) {
    TempDir d;
    const std::string p = mix_project(d);
    ASSERT_EQ(run("sorvant", {p, "-o", d / "F"}, d / "conv.txt").status, 0);
    const Ran back = run("harlune", {d / "F/F.zud", "-o", d / "back.rpp"}, d / "harlune.txt");
    ASSERT_EQ(back.status, 0) << back.out;
    const std::string rpp = common::read_file(d / "back.rpp");
    // Takes the text from the line break before NAME up to the next track, or to the end for the
    // last one. That leading break lets patterns starting with \n match. A missing track gives an
    // empty string, which fails its rows.
    auto block = [&](const std::string& name) {
        const std::size_t at = rpp.find("\n    NAME \"" + name + "\"\n");
        const std::size_t end = rpp.find("\n  <TRACK", at + 1);
        return at == std::string::npos ? std::string() : rpp.substr(at, end == std::string::npos ? end : end - at);
    };
    struct Row {
        std::string track, pattern;
    };
    // The patterns allow for number formatting: 2 or 2.000 for a time, and further digits after
    // 0.50118. The lazy line groups step over lines between an envelope's opening and the point
    // sought, because a dot does not match a line break.
    const std::vector<Row> rows = {
        {"Kick", R"(\n    VOLPAN 0\.50118\d* -0\.3 )"},
        {"Kick", R"(\n    MUTESOLO 1 )"},
        {"Pad", R"(\n    AUTOMODE 2\n)"},
        {"Pad", R"(<VOLENV2\n(?:.*\n)*?\s*PT 2(?:\.0+)? 0\.50118)"},
        {"Pad", R"(<MUTEENV\n(?:.*\n)*?\s*PT 2(?:\.0+)? 0(?:\.0+)? (?:.*\n)*?\s*PT 5(?:\.0+)? 1)"}};
    for (const Row& r : rows)
        EXPECT_TRUE(std::regex_search(block(r.track), std::regex(r.pattern))) << r.track << ": " << r.pattern << "\n"
                                                                               << block(r.track);
}

}  // namespace
