// A project of track groups converted by the sorvant program: a VCA lead arrives as a VCA
// master assigned to its followers' group, a volume and mute link as a mix group; the session
// is read back by the VCA tool and by harlune.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/files.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"

extern char** environ;

namespace {

using sorvant_testing::put;
using sorvant_testing::TempDir;

struct Ran {
    int status = -1;
    std::string out;
};

// Runs a program of the build, standard output and error in one file.
Ran run(const std::string& prog, std::vector<std::string> args, const std::string& out_file) {
    const std::string path = std::string(QUORVEL_BIN) + "/" + prog;
    args.insert(args.begin(), path);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = -1;
    if (::posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), environ) == 0) ::waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&fa);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, common::read_file(out_file)};
}

// The flag words of a GROUP_FLAGS line, word k from the list, the rest 0.
std::string group_flags(const std::vector<std::pair<int, int>>& words) {
    std::vector<int> w(22, 0);
    for (const auto& [k, v] : words) w[k] = v;
    std::string s = "    GROUP_FLAGS";
    for (int v : w) s += " " + std::to_string(v);
    return s + "\n";
}

// "Lead" (no items, fader 0.5) leads VCA group 1; "Kick" and "Snare" follow it and link
// volume and mute both ways in group 2.
std::string group_project(const TempDir& d) {
    put(d / "kick.wav", item_testing::wav(1, 48000, 24, 48000));
    put(d / "snare.wav", item_testing::wav(1, 48000, 24, 48000));
    auto item = [](const char* file) {
        return std::string("    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE WAVE\n        FILE \"") + file +
               "\"\n      >\n    >\n";
    };
    const std::string follower = group_flags({{0, 2}, {1, 2}, {4, 2}, {5, 2}, {21, 1}});
    const std::string p = d / "P.rpp";
    put(p, sorvant_testing::project_text("  SAMPLERATE 48000 0 0\n"
                                         "  <TRACK\n    NAME Lead\n    VOLPAN 0.5 0 -1 -1 1\n" +
                                         group_flags({{20, 1}}) + "  >\n  <TRACK\n    NAME Kick\n" + follower +
                                         item("kick.wav") + "  >\n  <TRACK\n    NAME Snare\n" + follower +
                                         item("snare.wav") + "  >\n"));
    return p;
}

TEST(GroupConversion, AVcaLeadAndALinkArriveAsAVcaMasterAndMixGroups) {
    TempDir d;
    const std::string p = group_project(d);
    const Ran conv = run("sorvant", {p, "-o", d / "F"}, d / "conv.txt");
    ASSERT_EQ(conv.status, 0) << conv.out;
    for (const char* note :
         {"REAPER track group 1: written as the Pro Tools group 'Group 1' over 'Kick', 'Snare', assigned to the VCA "
          "master 'Lead' (the project's VCA lead, fader -6.0 dB)",
          "REAPER track group 2: written as the Pro Tools group 'Group 2' over 'Kick', 'Snare', linking volume, mute",
          "addvca: VCA master 'Lead', fader -6.0 dB, the session's last track"})
        EXPECT_NE(conv.out.find(note), std::string::npos) << note << "\n" << conv.out;
    const std::string report = common::read_file(d / "F/F-quorvel-report.txt");
    EXPECT_NE(report.find("3 tracks (2 audio/aux, 0 instrument, 1 VCA)"), std::string::npos) << report;
    EXPECT_NE(report.find("  1   Lead "), std::string::npos) << report;

    const Ran vca = run("addvca", {"--read", d / "F/F.zud"}, d / "vca.txt");
    ASSERT_EQ(vca.status, 0) << vca.out;
    EXPECT_NE(vca.out.find("  VCA master 'Lead': fader -6.0 dB (at +9: +0.0), assigned to 'Group 1', group number 1"),
              std::string::npos)
        << vca.out;
    const Ran groups = run("setgroups", {"--read", d / "F/F.zud"}, d / "groups.txt");
    ASSERT_EQ(groups.status, 0) << groups.out;

    const Ran back = run("harlune", {d / "F/F.zud", "-o", d / "back.rpp"}, d / "harlune.txt");
    ASSERT_EQ(back.status, 0) << back.out;
    EXPECT_NE(back.out.find("\"Group 1\"  [VCA: Lead]  ->  Kick, Snare"), std::string::npos) << back.out;
    EXPECT_NE(back.out.find("VCA master \"Lead\" at -6.0 dB"), std::string::npos) << back.out;
}

}  // namespace
