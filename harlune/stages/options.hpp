#pragma once
// The command line of harlune: the parsed options, the in-process result record, the
// version constants and the help text.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/version.hpp"

namespace zud {

inline constexpr const char* VERSION = common::VERSION;
inline constexpr const char* BUILD = common::BUILD_TEXT;

struct Options {
    std::string session;
    std::string output;
    std::string audio_dir = "Audio Files";
    bool audio_dir_given = false;
    std::string program_path;
    std::string vstini;
    std::vector<std::string> params;
    std::string want_params;
    double tempo = 0;
    bool keep_alt_takes = true;
    bool list = false;
    bool no_stretch = false;
    bool check = false;
    bool keep_fade_clips = false;
    bool no_fades = false;
    bool no_click = false;
    bool report = false;
    bool dump_cache = false;
    bool dump_cc = false;
    bool no_sidechain = false;
    bool placeholders = true;
    bool overwrite = false;
    bool prefer_vst3 = true;
    bool keep_plugin_midi = false;
    bool aax_slots = true;
    bool skip_missing_fx = false;
    bool kontakt_state = true;
    bool prefer_clap = false;
    bool tempo_ramps = false;
    bool keep_frozen = false;
    bool keep_inaudible_midi = false;
    bool truncate_midi_to_clip = false;
    bool no_track_colors = false;
    bool no_clip_colors = false;
    bool plain_fades = false;
    bool plain_master = false;
    bool no_stand_ins = false;
    bool no_ara = false;
    bool skip_hidden_tracks = false;
    bool skip_inactive_tracks = false;
    std::string usage_json;
    bool usage_shared = false;
    std::int32_t bypassed_fx = 0;  // 1 offline, 2 skip
    std::int32_t comments = 1;     // 0 item, 1 project, 2 none
    std::int32_t pt_theme = 0;     // 0 follow the session, 1 classic, 2 dark
    bool media_list = false;
    std::vector<std::string> media_note;
    std::string corpus_folder;   // where the effect-chain writer stores plug-in states (--dump-corpus); empty for none
    bool pause_at_exit = false;  // hold the window open at the end (--pause / --no-pause)
};

// The result of one in-process conversion.
struct ConversionResult {
    std::string report_path;
    std::string console_text;
    std::string report_text;
};

// What the command line asks for.
struct CommandLine {
    enum class Mode { run, version, help, unknown_option, missing_value, bad_value };
    Mode mode = Mode::run;
    Options options;
    std::string unknown;  // the unknown option, or the one whose value is missing or refused
    std::string value;    // the refused value
    bool learn = false;
    std::string learn_chain, learn_sign;
    bool progress = false;
    bool convert_twice = false;
    std::vector<std::string> positional;
};

// Parses args (args[0] is the program path) left to right; stops at --version, --help, an
// unknown option or one whose value is missing.
CommandLine parse_command_line(const std::vector<std::string>& args);

// The options of a conversion that are not at their defaults, by their command-line names in
// the help's order, each once: "--no-fades --comments item".
std::string options_in_force(const Options& o);

// The tempos REAPER holds, in BPM.
inline constexpr double LOWEST_TEMPO = 1, HIGHEST_TEMPO = 960;
// A --tempo value: a decimal number of BPM REAPER can hold, the whole text; none otherwise.
std::optional<double> tempo_value(const std::string& text);

// A usage summary is written for this run and is shared: --usage-shared with --usage-json,
// outside --check and --list.
inline bool usage_summary_shared(const Options& o) { return o.usage_shared && !o.usage_json.empty() && !o.check && !o.list; }

// The session path among the positional arguments: the longest run of them, joined with
// spaces, that names a readable file (earliest start first); all of them joined when none
// does; empty when there are none.
std::string find_session_path(const std::vector<std::string>& positional);

// The audio folder beside a session: its folder followed by "/Audio Files".
std::string audio_folder_beside(const std::string& session);

// The help text, printed as it is.
extern const char* const HELP_TEXT;

}  // namespace zud
