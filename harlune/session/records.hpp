#pragma once
// Records shared by the decoder, the effect-chain writer, the report and the usage record:
// a plug-in insert of the session and the outcome of one insert in the written project.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zud {

// One parameter automation lane stored after an insert.
struct PluginLane {
    std::string name;
    std::uint32_t control_id = 0;
    std::uint8_t flag = 0;
    double initial = 0;
    std::string label;
    std::vector<std::pair<double, double>> points;  // time, value 0..1
};

// One plug-in insert of the session (one per 0x1038 block).
struct InsertRecord {
    std::string sig;  // maker and product codes, 8 characters
    std::string name;
    std::string preset;
    std::string plugin_subcomp;
    std::string plugin_name;
    std::string setup = "setA";
    std::uint64_t block_start = 0;
    std::uint64_t data_end = 0;
    std::int32_t channels = 0;
    std::uint64_t strip_start = 0;
    std::uint64_t strip_end = 0;
    std::int32_t kind = 0;
    std::uint64_t doc_offset = 0;
    std::uint32_t doc_length = 0;
    std::uint8_t zlib_head[16] = {};
    std::uint32_t auto_count = 0;
    std::int32_t key_path = -1;
    std::uint8_t bypassed = 0;
    std::uint8_t inactive = 0;
    const char* doc_source = nullptr;
    std::int32_t doc_copies = 1;
    std::vector<float> values;
    std::uint64_t aax_offset = 0;
    std::uint32_t aax_length = 0;
    const char* aax_source = nullptr;
    std::int32_t aax_copies = 1;
    std::int32_t aax_count = 0;
    std::vector<PluginLane> lanes;
};

enum class OutcomeCode : std::int32_t {
    settings = 0,
    defaults = 1,
    aax_only = 2,
    not_recognized = 3,
    skipped_bypassed = 4,
    left_out_unreadable = 5,
    not_installed_left_out = 6,
};

// What became of one insert in the written project.
struct PluginOutcome {
    std::string track;
    std::int32_t slot = 0;
    std::string name;
    OutcomeCode code = OutcomeCode::settings;
    std::string text;
    std::uint8_t missing = 0;
    std::int32_t lane_points = 0;
    std::string family;  // "vst3", "clap", "vst2", "reaper" or "none"
    std::string maker;
    std::uint8_t inactive = 0;
    std::uint64_t block_start = 0;
    // A named, bypassed slot keeps the plug-in's place in the written chain.
    bool slot_kept = false;
};

}  // namespace zud
