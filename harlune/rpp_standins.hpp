#pragma once
// The channel-strip settings that Clip Effects fill and the builder of REAPER substitute
// plug-ins for them.
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace zud {

struct ChannelStripSettings {
    std::string source_label = "Clip Effects";
    double input_trim_db = 0;
    bool eq_on = true, eq_changed = false, filters_on = true, filters_changed = false, dynamics_on = true;
    struct Band {
        bool in = true, shelving = false;
        double gain_db = 0, frequency = 1000, q = 1;
    } bands[4];
    struct Filter {
        bool in = false;
        int type = 0;
        double frequency = 1000, q = 1;
        bool slope24 = false;
    } filters[2];
    struct Expander {
        bool in = true;
        double ratio = 1;
        bool gate = false;
        double threshold_db = 0, attack = 0, release = 0, hold = 0;
        bool hold_changed = false;
        double knee = 0, depth_db = 0;
        bool hysteresis_changed = false;
    } expander;
    struct Compressor {
        bool in = true;
        double ratio = 1;
        bool limiter = false;
        double makeup_db = 0, threshold_db = 0, attack = 0, release = 0, knee = 0;
        bool depth_changed = false;
    } compressor;
    struct SideChain {
        bool filter_in = false;
        int filter_type = 0;
        double filter_frequency = 20;
        int source = 0;
        bool peak = true;
    } side_chain;
    bool fader_changed = false, process_order_set = false, ranges_set = false;
};

// The text of REAPER substitute plug-ins for the settings, with FXIDs from the seed; empty
// when nothing needs a plug-in. Fills notes with caveat texts and names with the plug-ins
// written. This build writes none: the substitutes come with the plug-in conversions.
std::string channel_strip_standins(const ChannelStripSettings& settings, bool pan, int zero, std::uint32_t seed, int* count,
                                   std::set<std::string>& notes, std::set<std::string>& names);

}  // namespace zud
