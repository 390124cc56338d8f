#pragma once
// The module's tables: the program's folder, the templates by rate, the plug-in signatures
// and the tables that switches choose when the module starts.

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvant {

// ---- module tables ----------------------------------------------------------------------------

inline const std::map<int, std::string> TEMPLATES = {
    {44100, "sorvant_empty_44100_24.zud"},   {48000, "sorvant_empty_48k24.zud"},
    {88200, "sorvant_empty_88200_24.zud"},   {96000, "sorvant_empty_96000_24.zud"},
    {176400, "sorvant_empty_176400_24.zud"}, {192000, "sorvant_empty_192000_24.zud"},
};
inline constexpr std::string_view ENV_NOTE = "envelope";
inline constexpr std::string_view DIFF = "differently";
inline constexpr std::string_view FAITHFUL = "faithful";
inline constexpr std::string_view SILENT = "silent";
inline const std::vector<std::string> FX_TAGS = {"VST", "JS", "AU", "CLAP", "DX", "LV2", "VIDEO_EFFECT"};
inline constexpr std::int64_t OFFLINE_SPAN = 1099511627776LL;  // 2^40
// The plug-ins whose parameter lanes a bounce admitted, with the control it drove.
extern const std::map<std::string, std::string> LANES_BOUNCED;
inline constexpr std::string_view BT_SIG = "iZtpZBT0";
inline constexpr std::string_view OTT_SIG = "VstPXfTT";
inline constexpr std::string_view LL_SIG = "AAS LLZ4";
inline constexpr std::string_view TRIM_SIG = "DigiTrim";
inline const std::string TRIM_POL_OFF("\x80\x00\x00\x00", 4);
inline const std::string TRIM_POL_ON("\x7f\xff\xff\xff", 4);
inline constexpr int PT_DELAY_MAX = 16383;
inline const std::vector<std::string> EMPTY_NOT_PLAYED = {"Digi", "AVID", "Avid", "cele"};
inline const std::vector<std::string> PLAIN_CONTAINERS = {"VST2 chunk", "VST3 component",
                                                          "VST3 component less JUCE's private block"};
inline const std::map<long long, std::string> XFMT_VST2 = {{1414808387LL, "sftbTTCC"}};
struct HelixRow {
    std::string product;
    std::string combine;  // "sum" or "avg"
};
// The tables a run reads that the environment chooses as the run begins.
struct Tables {
    // The folder that holds the converter program; data files are looked up in it.
    std::string here;
    std::map<std::string, HelixRow> helix_input;
    std::map<std::string, std::vector<long long>> plugin_delay;
    std::string teachers_file;
    // The tables the program's folder and the switches choose as they are now.
    static Tables from_environment();
};
// The folder that holds the converter program, else the current folder.
std::string program_folder();
// REAPER's parameter names by (plug-in label, parameter index).
using ParamNames = std::map<std::pair<std::string, std::int64_t>, std::string>;
struct Run;
// REAPER's name of parameter idx of the plug-in of that parameter label, from
// "harlune-params.tsv" in the run's folder (or in data two folders up), read once a run.
std::optional<std::string> param_name(Run& run, const std::string& label, std::int64_t idx);
inline constexpr bool COMPILED = true;

// Timecode rate words by (frame rate, flag): 0 whole, 1 drop frame, 2 times 1000/1001.
extern const std::map<std::pair<int, int>, std::string> TC_RATES;

// An item left out of the session, with the plan line that says why; the rest is written.
class Omit : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sets what is the process's own (the heap's settings); runs once, before the command line.
void startup();

}  // namespace sorvant
