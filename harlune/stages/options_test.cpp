/*
 * Feeds short argument lists to parse_command_line and compares the fields that come back, then
 * checks the path helpers the same way. The parser tests go through parse, which supplies the
 * program path. The widest test is the last: it flattens a whole result to text with fields,
 * compares each option's effect with a snapshot of the defaults, and checks that the options named
 * in the help have a row. Only the session-path test creates files, in a temporary folder.
 */
#include "harlune/stages/options.hpp"

#include <cctype>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "common/text.hpp"

#include "harlune/session/console.hpp"
#include "harlune/testing/testsessions.hpp"

using namespace zud;
using Mode = CommandLine::Mode;

namespace {

// The parser takes args[0] as the program path and starts reading at 1, so without this insert the
// first word of each case would end up in program_path and not be parsed.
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
    // Flags that start true are joined with && and those that start false with ||, so a failure
    // points to the group and not to the single flag.
    EXPECT_TRUE(o.keep_alt_takes && o.placeholders && o.prefer_vst3 && o.aax_slots && o.kontakt_state);
    EXPECT_FALSE(o.report || o.check || o.media_list || o.tempo_ramps);
    EXPECT_EQ(o.comments, 1);
    EXPECT_EQ(o.bypassed_fx, 0);
    EXPECT_EQ(o.pt_theme, 0);
    EXPECT_EQ(cl.positional, std::vector<std::string>{"a.zud"});
}

TEST(Options, ValuesAndSwitches) {
    // Values, repeats, an alias, an empty argument and a split file name share one parse, so a
    // wrong index step after any value would disturb what follows. The empty word before "My" must
    // leave no trace in positional.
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
        // The values fail for different reasons: trailing text, no number, below the range, above
        // it, and not finite. --report follows so that the refused value is not simply the last
        // word.
        CommandLine refused = parse({"a.zud", "--tempo", bad, "--report"});
        EXPECT_EQ(refused.mode, CommandLine::Mode::bad_value) << bad;
        EXPECT_EQ(refused.unknown, "--tempo");
        EXPECT_EQ(refused.value, bad);
    }
    // The bounds themselves are allowed; a < turned into <= in tempo_value would fail here.
    EXPECT_DOUBLE_EQ(parse({"--tempo", "960"}).options.tempo, 960);
    EXPECT_DOUBLE_EQ(parse({"--tempo", "1"}).options.tempo, 1);
}

TEST(Options, WordsAndOrder) {
    // theme and comments hold the number codes of Options, so 0, 1, false, false is the default
    // result. A row expecting just that shows words that are accepted without effect, such as
    // "Item", whose capital keeps it from matching.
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
        // Rows hold one or two words, and the size test keeps args[1] from being read when
        // --tempo-ramps stands alone.
        std::string what = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(cl.mode, Mode::run) << what;
        EXPECT_EQ(cl.options.pt_theme, c.theme) << what;
        EXPECT_EQ(cl.options.comments, c.comments) << what;
        // The two --check rows differ only in order: --check clears report, so the field ends true
        // only when --report comes after it.
        EXPECT_EQ(cl.options.report, c.report) << what;
        EXPECT_EQ(cl.options.tempo_ramps, c.tempo_ramps) << what;
        EXPECT_EQ(cl.positional, c.positional) << what;
    }
}

TEST(Options, ModesStopTheParse) {
    // The rows with --bogus show that whichever stop comes first decides the mode. unknown stays
    // empty for version and help, since only the error modes fill it. "--learn chain" has a word
    // after it but needs two, so it still counts as missing a value.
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
    // With both words present the parse stores them by position and goes on to --no-pause.
    CommandLine learn = parse({"--learn", "c.RfxChain", "ABCD1234", "--no-pause"});
    EXPECT_TRUE(learn.learn);
    EXPECT_EQ(learn.learn_chain, "c.RfxChain");
    EXPECT_EQ(learn.learn_sign, "ABCD1234");
}

TEST(Options, PauseAndCorpusFolder) {
    EXPECT_TRUE(parse({"--pause"}).options.pause_at_exit);
    // Both switches write one field, so the false comes from the later --no-pause overriding
    // --pause.
    EXPECT_FALSE(parse({"--pause", "--no-pause"}).options.pause_at_exit);
    EXPECT_EQ(parse({"--dump-corpus", "/tmp/corpus"}).options.corpus_folder, "/tmp/corpus");
}

TEST(Options, SessionPathFromSplitArguments) {
    testsessions::TempDir dir;
    // A path split at its spaces carries its folder only in the first word, so d goes in front of
    // "a" and not in front of "b" or "c".
    std::string d = dir.path().string() + "/";
    dir.write("a b", "x");
    dir.write("b c", "x");
    dir.write("a b c", "x");
    dir.write("b", "x");
    EXPECT_EQ(find_session_path({d + "a", "b", "c"}), d + "a b c");  // the longest run wins
    // With the three-word file gone, the search goes on to runs of two words and tries the one
    // starting at the first word before the other.
    std::filesystem::remove(d + "a b c");
    EXPECT_EQ(find_session_path({d + "a", "b", "c"}), d + "a b");  // then the earliest start
    // The candidates are "x b" and "x" in the folder, then a bare "b", which is relative to the
    // current directory and so is not the file created above.
    EXPECT_EQ(find_session_path({d + "x", "b"}), d + "x b");      // nothing opens: all of them
    EXPECT_EQ(find_session_path({}), "");
    // "x y" now exists, but as a folder, so the search has to pass over it. The file d + "b" is
    // the last of the six candidates for three words.
    std::filesystem::create_directory(d + "x y");
    EXPECT_EQ(find_session_path({d + "x", "y", d + "b"}), d + "b");  // a folder does not open as a file
}

// These are text operations only, so none of the paths has to exist. The second case keeps the
// backslashes it was given and still adds a forward slash.
TEST(Options, DerivedPaths) {
    EXPECT_EQ(audio_folder_beside("/s/My Song.zud"), "/s/Audio Files");
    EXPECT_EQ(audio_folder_beside("C:\\s\\My Song.zud"), "C:\\s/Audio Files");
    EXPECT_EQ(audio_folder_beside("song.zud"), "./Audio Files");
}

namespace {

// Every field of the options and of the command line, by name, as text.
std::map<std::string, std::string> fields(const CommandLine& cl) {
    // Everything becomes text under a field name, so one loop can compare values of different
    // types. The list is kept by hand: a new field of Options or CommandLine must be added here,
    // or the row test cannot notice an option changing it.
    const Options& o = cl.options;
    auto b = [](bool v) { return std::string(v ? "1" : "0"); };
    // The brackets keep entries apart: one entry "a b" gives [a b], two entries give [a][b], and
    // an empty list gives an empty string.
    auto list = [](const std::vector<std::string>& v) {
        std::string s;
        for (const auto& x : v) s += "[" + x + "]";
        return s;
    };
    return {
        {"session", o.session}, {"output", o.output}, {"audio_dir", o.audio_dir},
        {"audio_dir_given", b(o.audio_dir_given)}, {"program_path", o.program_path}, {"vstini", o.vstini},
        {"params", list(o.params)}, {"want_params", o.want_params}, {"tempo", common::cfmt("%g", o.tempo)},
        {"keep_alt_takes", b(o.keep_alt_takes)}, {"list", b(o.list)}, {"no_stretch", b(o.no_stretch)},
        {"check", b(o.check)}, {"keep_fade_clips", b(o.keep_fade_clips)}, {"no_fades", b(o.no_fades)},
        {"no_click", b(o.no_click)}, {"report", b(o.report)}, {"dump_cache", b(o.dump_cache)},
        {"dump_cc", b(o.dump_cc)}, {"no_sidechain", b(o.no_sidechain)}, {"placeholders", b(o.placeholders)},
        {"overwrite", b(o.overwrite)}, {"prefer_vst3", b(o.prefer_vst3)}, {"keep_plugin_midi", b(o.keep_plugin_midi)},
        {"aax_slots", b(o.aax_slots)}, {"skip_missing_fx", b(o.skip_missing_fx)}, {"kontakt_state", b(o.kontakt_state)},
        {"prefer_clap", b(o.prefer_clap)}, {"tempo_ramps", b(o.tempo_ramps)}, {"keep_frozen", b(o.keep_frozen)},
        {"keep_inaudible_midi", b(o.keep_inaudible_midi)}, {"truncate_midi_to_clip", b(o.truncate_midi_to_clip)},
        {"no_track_colors", b(o.no_track_colors)}, {"no_clip_colors", b(o.no_clip_colors)},
        {"plain_fades", b(o.plain_fades)}, {"plain_master", b(o.plain_master)}, {"no_stand_ins", b(o.no_stand_ins)},
        {"no_ara", b(o.no_ara)}, {"skip_hidden_tracks", b(o.skip_hidden_tracks)},
        {"skip_inactive_tracks", b(o.skip_inactive_tracks)}, {"usage_json", o.usage_json},
        {"usage_shared", b(o.usage_shared)}, {"bypassed_fx", std::to_string(o.bypassed_fx)},
        {"comments", std::to_string(o.comments)}, {"pt_theme", std::to_string(o.pt_theme)},
        {"media_list", b(o.media_list)}, {"media_note", list(o.media_note)}, {"corpus_folder", o.corpus_folder},
        {"pause_at_exit", b(o.pause_at_exit)}, {"mode", std::to_string(static_cast<int>(cl.mode))},
        {"unknown", cl.unknown}, {"value", cl.value}, {"learn", b(cl.learn)}, {"learn_chain", cl.learn_chain},
        {"learn_sign", cl.learn_sign}, {"progress", b(cl.progress)}, {"convert_twice", b(cl.convert_twice)},
        {"positional", list(cl.positional)},
    };
}

}  // namespace

// Every option alone after a session: the fields it sets (all others stay at their defaults) and
// how the options in force name what it changed.
TEST(Options, EachOptionSetsItsFieldsAndNoOther) {
    // set lists only what differs from the defaults, so an empty one means the option is accepted
    // and changes nothing, as with --predict or "--comments project". in_force is the full text
    // expected from options_in_force: empty for options it does not name, such as -o, and the main
    // name for an alias, so --no-alt-takes expects --drop-alt-takes.
    struct Row {
        std::vector<std::string> words;
        std::map<std::string, std::string> set;
        std::string in_force;
    } rows[] = {
        {{"-o", "x.rpp"}, {{"output", "x.rpp"}}, ""},
        {{"--tempo", "120"}, {{"tempo", "120"}}, "--tempo 120"},
        {{"--audio-dir", "AF"}, {{"audio_dir", "AF"}, {"audio_dir_given", "1"}}, "--audio-dir"},
        {{"--media-note", "n"}, {{"media_note", "[n]"}}, "--media-note"},
        {{"--vstini", "v.ini"}, {{"vstini", "v.ini"}}, "--vstini"},
        {{"--params", "p.tsv"}, {{"params", "[p.tsv]"}}, "--params"},
        {{"--want-params", "w.txt"}, {{"want_params", "w.txt"}}, "--want-params"},
        {{"--usage-json", "u.json"}, {{"usage_json", "u.json"}}, "--usage-json"},
        {{"--dump-corpus", "/c"}, {{"corpus_folder", "/c"}}, ""},
        {{"--pt-theme", "classic"}, {{"pt_theme", "1"}}, "--pt-theme classic"},
        {{"--pt-theme", "dark"}, {{"pt_theme", "2"}}, "--pt-theme dark"},
        {{"--pt-theme", "auto"}, {}, ""},
        {{"--comments", "item"}, {{"comments", "0"}}, "--comments item"},
        {{"--comments", "none"}, {{"comments", "2"}}, "--comments none"},
        {{"--comments", "project"}, {}, ""},
        {{"--tempo-ramps", "ramps"}, {{"tempo_ramps", "1"}}, "--tempo-ramps"},
        {{"--tempo-ramps", "steps"}, {}, ""},
        {{"--keep-alt-takes"}, {}, ""},
        {{"--drop-alt-takes"}, {{"keep_alt_takes", "0"}}, "--drop-alt-takes"},
        {{"--no-alt-takes"}, {{"keep_alt_takes", "0"}}, "--drop-alt-takes"},
        {{"--ghost-clips"}, {}, ""},
        {{"--recover-deleted"}, {}, ""},
        {{"--predict"}, {}, ""},
        {{"--list"}, {{"list", "1"}}, "--list"},
        {{"--media-list"}, {{"media_list", "1"}}, "--media-list"},
        {{"--check"}, {{"check", "1"}}, "--check"},
        {{"--no-stretch"}, {{"no_stretch", "1"}}, "--no-stretch"},
        {{"--keep-fade-clips"}, {{"keep_fade_clips", "1"}}, "--keep-fade-clips"},
        {{"--no-fades"}, {{"no_fades", "1"}}, "--no-fades"},
        {{"--dump-cache"}, {{"dump_cache", "1"}}, "--dump-cache"},
        {{"--dump-cc"}, {{"dump_cc", "1"}}, "--dump-cc"},
        {{"--skip-bypassed-fx"}, {{"bypassed_fx", "2"}}, "--skip-bypassed-fx"},
        {{"--skip-muted-fx"}, {{"bypassed_fx", "2"}}, "--skip-bypassed-fx"},
        {{"--offline-bypassed-fx"}, {{"bypassed_fx", "1"}}, "--offline-bypassed-fx"},
        {{"--no-placeholders"}, {{"placeholders", "0"}}, "--no-placeholders"},
        {{"--no-aax-slots"}, {{"aax_slots", "0"}}, "--no-aax-slots"},
        {{"--skip-missing-fx"}, {{"skip_missing_fx", "1"}}, "--skip-missing-fx"},
        {{"--no-click"}, {{"no_click", "1"}}, "--no-click"},
        {{"--skip-hidden-tracks"}, {{"skip_hidden_tracks", "1"}}, "--skip-hidden-tracks"},
        {{"--skip-inactive-tracks"}, {{"skip_inactive_tracks", "1"}}, "--skip-inactive-tracks"},
        {{"--no-sidechain"}, {{"no_sidechain", "1"}}, "--no-sidechain"},
        {{"--prefer-vst3"}, {}, ""},
        {{"--prefer-vst2"}, {{"prefer_vst3", "0"}}, "--prefer-vst2"},
        {{"--prefer-clap"}, {{"prefer_clap", "1"}}, "--prefer-clap"},
        {{"--usage-shared"}, {{"usage_shared", "1"}}, "--usage-shared"},
        {{"--keep-frozen"}, {{"keep_frozen", "1"}}, "--keep-frozen"},
        {{"--keep-inaudible-midi"}, {{"keep_inaudible_midi", "1"}}, "--keep-inaudible-midi"},
        {{"--truncate-midi-to-clip"}, {{"truncate_midi_to_clip", "1"}}, "--truncate-midi-to-clip"},
        {{"--no-track-colors"}, {{"no_track_colors", "1"}}, "--no-track-colors"},
        {{"--plain-fades"}, {{"plain_fades", "1"}}, "--plain-fades"},
        {{"--plain-master"}, {{"plain_master", "1"}}, "--plain-master"},
        {{"--no-clip-colors"}, {{"no_clip_colors", "1"}}, "--no-clip-colors"},
        {{"--no-stand-ins"}, {{"no_stand_ins", "1"}}, "--no-stand-ins"},
        {{"--no-ara"}, {{"no_ara", "1"}}, "--no-ara"},
        {{"--progress"}, {{"progress", "1"}}, ""},
        {{"--no-kontakt-state"}, {{"kontakt_state", "0"}}, "--no-kontakt-state"},
        {{"--kontakt-state"}, {}, ""},
        {{"--keep-plugin-midi"}, {{"keep_plugin_midi", "1"}}, "--keep-plugin-midi"},
        {{"--report"}, {{"report", "1"}}, ""},
        {{"--pause"}, {{"pause_at_exit", "1"}}, ""},
        {{"--no-pause"}, {}, ""},
        {{"--overwrite"}, {{"overwrite", "1"}}, "--overwrite"},
        {{"--convert-twice"}, {{"convert_twice", "1"}}, ""},
        {{"--learn", "c.RfxChain", "ABCD1234"}, {{"learn", "1"}, {"learn_chain", "c.RfxChain"}, {"learn_sign", "ABCD1234"}}, ""},
        {{"--version"}, {{"mode", std::to_string(static_cast<int>(Mode::version))}}, ""},
        {{"--help"}, {{"mode", std::to_string(static_cast<int>(Mode::help))}}, ""},
        {{"-h"}, {{"mode", std::to_string(static_cast<int>(Mode::help))}}, ""},
    };
    // The snapshot contains the same session word as each row's command line, so positional agrees
    // without being listed in the rows.
    const auto defaults = fields(parse({"a.zud"}));
    std::set<std::string> named;
    for (const Row& r : rows) {
        // The session goes first because --version and --help end the parse, and a positional
        // after them would not be collected.
        std::vector<std::string> words{"a.zud"};
        words.insert(words.end(), r.words.begin(), r.words.end());
        const CommandLine cl = parse(words);
        auto want = defaults;
        for (const auto& [field, value] : r.set) {
            // This must stop the test: want[field] would insert a misspelled name, and got.at
            // below would then throw on it.
            ASSERT_TRUE(want.count(field)) << field;
            want[field] = value;
        }
        const auto got = fields(cl);
        // Goes through all fields and not just those the row sets, which catches an option that
        // also writes a field it should leave alone.
        for (const auto& [field, value] : want)
            EXPECT_EQ(got.at(field), value) << r.words[0] << " leaves " << field << " as this";
        EXPECT_EQ(options_in_force(cl.options), r.in_force) << r.words[0];
        // Records the option word without its value, because the help scan below looks up bare
        // option names.
        named.insert(r.words[0]);
    }
    // Every option the help names is a row.
    const std::string help = HELP_TEXT;
    for (std::size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
        std::size_t end = at + 2;
        while (end < help.size() && (std::isalnum(static_cast<unsigned char>(help[end])) || help[end] == '-')) ++end;
        // The name ends at the first character that is no letter, digit or dash, so "--pt-theme
        // auto|classic|dark" yields --pt-theme.
        const std::string word = help.substr(at, end - at);
        // Two dashes used as punctuation in the help give a word of length 2 and are skipped. An
        // option must follow a space, an opening bracket or a line break, so dashes after other
        // characters do not count. at == 0 is tested first because at - 1 would wrap around there.
        if (word.size() > 2 && (at == 0 || help[at - 1] == ' ' || help[at - 1] == '[' || help[at - 1] == '\n'))
            EXPECT_TRUE(named.count(word)) << word << " has no row";
    }
}
