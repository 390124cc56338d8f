#include "harlune/stages/options.hpp"

#include <gtest/gtest.h>

#include "harlune/session/console.hpp"
#include "harlune/testing/testsessions.hpp"

using namespace zud;
using Mode = CommandLine::Mode;

namespace {

CommandLine parse(std::vector<std::string> args) {
    args.insert(args.begin(), "/opt/q/harlune");
    return parse_command_line(args);
}

}  // namespace

TEST(Options, Defaults) {
    CommandLine cl = parse({"a.zud"});
    const Options& o = cl.options;
    EXPECT_EQ(cl.mode, Mode::run);
    EXPECT_EQ(o.program_path, "/opt/q/harlune");
    EXPECT_EQ(o.audio_dir, "Audio Files");
    EXPECT_TRUE(o.keep_alt_takes && o.placeholders && o.prefer_vst3 && o.aax_slots && o.kontakt_state);
    EXPECT_FALSE(o.report || o.check || o.media_list || o.tempo_ramps);
    EXPECT_EQ(o.comments, 1);
    EXPECT_EQ(o.bypassed_fx, 0);
    EXPECT_EQ(o.pt_theme, 0);
    EXPECT_EQ(cl.positional, std::vector<std::string>{"a.zud"});
}

TEST(Options, ValuesAndSwitches) {
    CommandLine cl = parse({"-o", "out.rpp", "--tempo", "98.5", "--audio-dir", "AF", "--params", "p1", "--params", "p2",
                            "--media-note", "n1", "--media-note", "n2", "--drop-alt-takes", "--skip-muted-fx",
                            "--prefer-vst2", "--no-kontakt-state", "--usage-json", "u.json", "", "My", "Song.zud"});
    const Options& o = cl.options;
    EXPECT_EQ(o.output, "out.rpp");
    EXPECT_DOUBLE_EQ(o.tempo, 98.5);
    EXPECT_EQ(o.audio_dir, "AF");
    EXPECT_TRUE(o.audio_dir_given);
    EXPECT_EQ(o.params, (std::vector<std::string>{"p1", "p2"}));
    EXPECT_EQ(o.media_note, (std::vector<std::string>{"n1", "n2"}));
    EXPECT_FALSE(o.keep_alt_takes);
    EXPECT_EQ(o.bypassed_fx, 2);
    EXPECT_FALSE(o.prefer_vst3);
    EXPECT_FALSE(o.kontakt_state);
    EXPECT_EQ(o.usage_json, "u.json");
    EXPECT_EQ(cl.positional, (std::vector<std::string>{"My", "Song.zud"}));

    // A tempo is the whole text, and one REAPER holds; anything else is refused with its value.
    for (const char* bad : {"98.5x", "abc", "-5", "0", "1e9", "nan", "inf"}) {
        CommandLine refused = parse({"a.zud", "--tempo", bad, "--report"});
        EXPECT_EQ(refused.mode, CommandLine::Mode::bad_value) << bad;
        EXPECT_EQ(refused.unknown, "--tempo");
        EXPECT_EQ(refused.value, bad);
    }
    EXPECT_DOUBLE_EQ(parse({"--tempo", "960"}).options.tempo, 960);
    EXPECT_DOUBLE_EQ(parse({"--tempo", "1"}).options.tempo, 1);
}

TEST(Options, WordsAndOrder) {
    struct Case {
        std::vector<std::string> args;
        int theme, comments;
        bool report, tempo_ramps;
        std::vector<std::string> positional;
    } cases[] = {
        {{"--pt-theme", "--report"}, 0, 1, false, false, {}},  // the theme word whatever it is
        {{"--pt-theme", "classic"}, 1, 1, false, false, {}},
        {{"--pt-theme", "light"}, 1, 1, false, false, {}},
        {{"--pt-theme", "dark"}, 2, 1, false, false, {}},
        {{"--comments", "item"}, 0, 0, false, false, {}},
        {{"--comments", "none"}, 0, 2, false, false, {}},
        {{"--comments", "Item"}, 0, 1, false, false, {}},
        {{"--report", "--check"}, 0, 1, false, false, {}},
        {{"--check", "--report"}, 0, 1, true, false, {}},
        {{"--tempo-ramps", "steps"}, 0, 1, false, false, {}},
        {{"--tempo-ramps", "ramps"}, 0, 1, false, true, {}},
        {{"--tempo-ramps", "s.zud"}, 0, 1, false, true, {"s.zud"}},
        {{"--tempo-ramps"}, 0, 1, false, true, {}},
    };
    for (const auto& c : cases) {
        CommandLine cl = parse(c.args);
        std::string what = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(cl.mode, Mode::run) << what;
        EXPECT_EQ(cl.options.pt_theme, c.theme) << what;
        EXPECT_EQ(cl.options.comments, c.comments) << what;
        EXPECT_EQ(cl.options.report, c.report) << what;
        EXPECT_EQ(cl.options.tempo_ramps, c.tempo_ramps) << what;
        EXPECT_EQ(cl.positional, c.positional) << what;
    }
}

TEST(Options, ModesStopTheParse) {
    struct Case {
        std::vector<std::string> args;
        Mode mode;
        std::string unknown;
    } cases[] = {
        {{"--version", "--bogus"}, Mode::version, ""},
        {{"--bogus", "--version"}, Mode::unknown_option, "--bogus"},
        {{"-h", "--bogus"}, Mode::help, ""},
        {{"a.zud", "--tempo"}, Mode::missing_value, "--tempo"},
        {{"-o"}, Mode::missing_value, "-o"},
        {{"--pt-theme"}, Mode::missing_value, "--pt-theme"},
        {{"--learn", "chain"}, Mode::missing_value, "--learn"},
        {{"-"}, Mode::unknown_option, "-"},
        {{"--Report"}, Mode::unknown_option, "--Report"},
    };
    for (const auto& c : cases) {
        CommandLine cl = parse(c.args);
        EXPECT_EQ(cl.mode, c.mode) << c.args[0];
        EXPECT_EQ(cl.unknown, c.unknown) << c.args[0];
    }
    CommandLine learn = parse({"--learn", "c.RfxChain", "ABCD1234", "--no-pause"});
    EXPECT_TRUE(learn.learn);
    EXPECT_EQ(learn.learn_chain, "c.RfxChain");
    EXPECT_EQ(learn.learn_sign, "ABCD1234");
}

TEST(Options, PauseAndCorpusFolder) {
    EXPECT_TRUE(parse({"--pause"}).options.pause_at_exit);
    EXPECT_FALSE(parse({"--pause", "--no-pause"}).options.pause_at_exit);
    EXPECT_EQ(parse({"--dump-corpus", "/tmp/corpus"}).options.corpus_folder, "/tmp/corpus");
}

TEST(Options, SessionPathFromSplitArguments) {
    testsessions::TempDir dir;
    std::string d = dir.path().string() + "/";
    dir.write("a b", "x");
    dir.write("b c", "x");
    dir.write("a b c", "x");
    dir.write("b", "x");
    EXPECT_EQ(find_session_path({d + "a", "b", "c"}), d + "a b c");  // the longest run wins
    std::filesystem::remove(d + "a b c");
    EXPECT_EQ(find_session_path({d + "a", "b", "c"}), d + "a b");  // then the earliest start
    EXPECT_EQ(find_session_path({d + "x", "b"}), d + "x b");      // nothing opens: all of them
    EXPECT_EQ(find_session_path({}), "");
    std::filesystem::create_directory(d + "x y");
    EXPECT_EQ(find_session_path({d + "x", "y", d + "b"}), d + "b");  // a folder does not open as a file
}

TEST(Options, DerivedPaths) {
    EXPECT_EQ(audio_folder_beside("/s/My Song.zud"), "/s/Audio Files");
    EXPECT_EQ(audio_folder_beside("C:\\s\\My Song.zud"), "C:\\s/Audio Files");
    EXPECT_EQ(audio_folder_beside("song.zud"), "./Audio Files");
}
