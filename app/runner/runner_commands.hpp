#pragma once
// The converters' command lines: the optional flags an older converter may not know, the
// argument lists built from the settings and a row's overrides, and the plan that picks the
// converter of a conversion direction.
#include <map>
#include <string>
#include <vector>

#include "app/state/duzeza_config.hpp"
#include "app/state/duzeza_queue.hpp"

namespace duzeza {

using Args = std::vector<std::string>;
using Overrides = std::map<std::string, std::string>;

// Optional flags of harlune and of sorvant, null-terminated, in the order missing ones are reported.
extern const char* const GATED_FLAGS[];
extern const char* const SORVANT_GATED_FLAGS[];

// Colour scheme words of sorvant's two colour menus; index 0 (the project's own colours) is "".
extern const char* const SORVANT_TRACK_SCHEMES[];
extern const char* const SORVANT_CLIP_SCHEMES[];
int sorvant_scheme_count(bool clips);

// True when a line of the help text begins with two spaces and the flag, followed by the
// end of the line, a space, a tab or a carriage return.
bool help_lists_flag(const std::string& help, const std::string& flag);

// The configuration with every override set over it; `config` itself is not changed.
Config apply_overrides(const Config& config, const Overrides& overrides);

// harlune's argument list for a session.
Args converter_args(const Config& config, const std::string& session, const std::string& out,
                    const std::string& audio_dir);
Args converter_args(const Config& config, const std::string& session, const std::string& out,
                    const std::string& audio_dir, const Overrides& overrides);

// sorvant's setting arguments (overrides already applied).
Args sorvant_toggle_args(const Config& config);

// Removes the gated flags the help text does not list (sorvant: with a colour flag's word).
void drop_unlisted_flags(Args& args, const std::string& help);
void drop_unlisted_sorvant_flags(Args& args, const std::string& help);

enum class PlanKind : int { convert = 0, check = 1 };

struct ConversionPlan {
    bool ok = false;
    std::string program;  // empty: the found harlune
    Args args;
    bool runs_harlune = false;
    bool runs_sorvant = false;
    bool to_protools = false;
};

enum class Refusal : int { sample_rate = 0, rate_mismatch = 1, not_wav = 2, name_not_ascii = 3, folder_exists = 4 };
std::string refusal_key(Refusal refusal);

// Which converter runs a source and destination DAW pair, and with which arguments.
ConversionPlan plan_conversion(const std::string& src, const std::string& dst, PlanKind kind, const Config& config,
                               const Queue& settings, const std::string& session, const std::string& out,
                               const std::string& audio_dir, const Overrides& overrides,
                               const std::string& sorvant_path);

}  // namespace duzeza
