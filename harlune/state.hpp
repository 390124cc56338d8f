#pragma once
// The working state of one conversion: what a stage leaves for later stages, the tallies
// the account and the report print, and the tables the decoder and writer helpers read.
// It is process-wide and reset at the start of every conversion.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "harlune/console.hpp"
#include "harlune/ptformat.hpp"
#include "harlune/records.hpp"

namespace zud {

struct ConversionState {
    duzeza::Progress* progress = nullptr;
    std::string summary_line;
    std::string problem_kind;
    std::string problem_detail;
    std::string usage_session_part;
    // The version text of the Pro Tools that saved the session, such as 2020.11.0.
    std::string pt_version_text;

    std::string session_path;
    std::string output_path;
    std::string audio_folder;
    std::string session_folder;
    bool check_mode = false;

    std::unique_ptr<ptformat::PTFFormat> ptf;
    common::BytesView session_bytes;  // owned by ptf
    std::int64_t session_rate_hz = 48000;
    double session_rate = 48000;
    double session_tempo = 120;
    std::int64_t project_rate = 48000;
    std::string tc_label = "30";
    int tc_frames = 30;
    int bit_depth = 24;
    bool pan_law_known = true;
    int pan_law_code = -1;
    int track_color_scheme = -1;
    int clip_color_scheme = -1;

    // Option mirrors the helpers read.
    bool placeholders = true;
    bool aax_slots = true;
    bool prefer_vst3 = true;
    bool kontakt_state = true;
    std::int32_t comments = 1;
    bool no_stand_ins = false;
    bool plain_fades = false;

    // Media location: file name -> the folder the session's path tree lists it under, and
    // file name -> the path found (also when not found).
    std::map<std::string, std::string> media_folders;
    std::map<std::string, std::string> media_cache;
    int fallback_folder_files = 0;
    std::map<std::string, int> fallback_folder_counts;

    // Plug-ins: the outcome of every insert met, and the Trim tables.
    std::vector<PluginOutcome> plugin_outcomes;
    std::optional<std::map<std::string, std::vector<const InsertRecord*>>> inserts_by_track;
    std::map<const InsertRecord*, double> trim_gains;
    std::map<const InsertRecord*, int> trim_polarities;  // bit 0 first channel, bit 1 second
    std::set<const InsertRecord*> per_side_trims;
    std::map<std::string, std::vector<const InsertRecord*>> inverting_trims_by_strip;
    std::map<std::string, int> track_channels;  // absent means 2

    // The report text being made, none outside the report stage.
    std::string* report_text = nullptr;
};

ConversionState& state();
// A fresh state with every starting value.
void reset_state();

// Sets problem_kind and problem_detail unless a problem is already recorded.
void keep_first_problem(const std::string& kind, const std::string& detail);

}  // namespace zud
