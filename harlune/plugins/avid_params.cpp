/*
 * Looks up named parameter values and settles what stands in when one is missing. read_param_chunk
 * fills a ParamMap from a chunk's bytes, and param_value then reads it with a fallback chosen by
 * the caller. The Clip Effects functions use no map: they search the clip's own pairs first and
 * the fixed default table second. count_default_lanes stands apart and adds to tallies that its
 * caller owns.
 */
#include "harlune/plugins/avid_params.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "harlune/session/aaxchunks.hpp"

namespace zud {

// The table is built on the first call and never changes, so the pointers clip_effect_default
// hands out stay valid.
const std::vector<ClipEffectDefault>& clip_effect_defaults() {
    static const std::vector<ClipEffectDefault> rows = {
        {"Phase Switch In/Out", 0},
        {"EQ On/Off", 1},
        {"Filters On/Off", 1},
        {"Dynamics On/Off", 1},
        {"Input Trim", 0.5},
        {"Dynamics Range", 0},
        {"EQ Range", 0},
        {"EQ Low In/Out", 1},
        {"EQ Low Type", 0},
        {"EQ Low Gain", 0.5},
        {"EQ Low Frequency", 0.103889},
        {"EQ Low Q", 0.147441},
        {"EQ Low-Mid In/Out", 1},
        {"EQ Low-Mid Gain", 0.5},
        {"EQ Low-Mid Frequency", 0.402545},
        {"EQ Low-Mid Q", 0.147441},
        {"EQ High-Mid In/Out", 1},
        {"EQ High-Mid Gain", 0.5},
        {"EQ High-Mid Frequency", 0.701355},
        {"EQ High-Mid Q", 0.147441},
        {"EQ High In/Out", 1},
        {"EQ High Type", 0},
        {"EQ High Gain", 0.5},
        {"EQ High Frequency", 0.90036},
        {"EQ High Q", 0.147441},
        {"Filter 1 In/Out", 0},
        {"Filter 1 Type", 0},
        {"Filter 1 Frequency", 0.0042},
        {"Filter 1 Q", 0.147441},
        {"Filter 1 Slope 12/24dB", 0},
        {"Filter 2 In/Out", 0},
        {"Filter 2 Type", 0.333333},
        {"Filter 2 Frequency", 1},
        {"Filter 2 Q", 0.147441},
        {"Filter 2 Slope 12/24dB", 0},
        {"Cmp In/Out", 1},
        {"Cmp Ratio", 0},
        {"Cmp Knee", 0},
        {"Cmp Attack Time", 0},
        {"Cmp Release Time", 0.575257},
        {"Cmp Gain Makeup", 0},
        {"Cmp Threshold", 0.6},
        {"Cmp Depth", 0.666667},
        {"Exp In/Out", 1},
        {"Exp Ratio", 0},
        {"Exp Knee", 0},
        {"Exp Attack Time", 0},
        {"Exp Release Time", 0.575257},
        {"Exp Threshold", 0.314286},
        {"Exp Depth", 0.666667},
        {"Exp Hold Time", 0},
        {"Exp Hysteresis", 0},
        {"Sc Filter In/Out", 1},
        {"Sc Filter Type", 0},
        {"Sc Filter Frequency", 0},
        {"Sc Source", 0},
        {"Sc Detector Type Avg/Pk", 1},
        {"Fader Volume", 0.888889},
        {"Fader Volume Pre/Post", 0},
        {"Fader Volume On/Off", 1},
    };
    return rows;
}

// Each entry is a two-character prefix, the name, zero padding to a multiple of four and a
// big-endian value. The first entry that does not fit ends the walk without discarding what was
// read.
bool read_param_chunk(BytesView data, std::uint64_t s, std::uint64_t end, ParamMap& map) {
    map.clear();
    std::vector<AaxSubRecord> subs;
    if (!split_aax_chunk(data, s, end, subs) || subs.empty() || subs[0].tag != "elck") return false;
    const std::uint64_t base = subs[0].offset;
    const std::uint64_t stop = std::min<std::uint64_t>(base + subs[0].length, data.size());
    // The list starts after four bytes that are skipped. The smallest entry, "l_" with an empty
    // name, takes 4 + 4 bytes, so fewer than eight cannot hold one.
    for (std::uint64_t e = base + 4; e + 8 <= stop;) {
        const char kind = data[e];
        if ((kind != 'd' && kind != 'l') || data[e + 1] != '_') break;
        const std::size_t zero = data.find('\0', e);
        if (zero == BytesView::npos || zero >= stop) break;
        const std::uint64_t length = zero - e;
        // At least one zero ends the name, so a length already divisible by four gains a whole
        // extra group: "l_Q" has its value at e + 4, "d_Q1" at e + 8.
        const std::uint64_t at = e + 4 * (length / 4) + 4;
        const std::uint64_t size = kind == 'd' ? 8 : 4;
        if (at + size > stop) break;
        // Without the prefix, "d_Gain" and "l_Gain" share one key and the later entry replaces the
        // earlier.
        const std::string key(data.substr(e + 2, length - 2));
        std::uint64_t raw = 0;
        for (std::uint64_t k = 0; k < size; ++k) raw = raw << 8 | static_cast<std::uint8_t>(data[at + k]);
        if (kind == 'd') {
            double v;
            std::memcpy(&v, &raw, 8);
            map[key] = v;
        } else {
            // Going through the signed 32-bit type keeps the sign: FFFFFFFE becomes -2, not
            // 4294967294.
            map[key] = static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(raw)));
        }
        e = at + size;
    }
    return !map.empty();
}

double param_value(const ParamMap& map, const std::string& name, double fallback) {
    const auto it = map.find(name);
    return it == map.end() ? fallback : it->second;
}

namespace {

const ClipEffectDefault* clip_effect_default(std::string_view name) {
    for (const ClipEffectDefault& d : clip_effect_defaults())
        if (name == d.name) return &d;
    return nullptr;
}

}  // namespace

// The first pair of a name wins here, whereas in a ParamMap the last one does.
double clip_effect_value(const std::vector<ClipEffectParam>& params, std::string_view name) {
    for (const ClipEffectParam& p : params)
        if (p.name == name) return p.value;
    const ClipEffectDefault* d = clip_effect_default(name);
    return d ? d->value : 0;
}

bool clip_effect_changed(const std::vector<ClipEffectParam>& params, std::string_view name) {
    const ClipEffectDefault* d = clip_effect_default(name);
    // The tolerance absorbs rounding in the six-digit defaults, such as 0.333333 against a stored
    // third.
    return d && std::fabs(clip_effect_value(params, name) - d->value) >= 1e-4;
}

void count_default_lanes(const InsertRecord& insert, const PluginRow* row,
                         std::map<std::string, std::uint32_t>& default_plugin_lanes, std::uint32_t& bypass_lanes_dropped) {
    // Counts are added and never reset, so one pair of tallies can serve many inserts.
    for (const PluginLane& lane : insert.lanes) {
        if (lane.points.empty()) continue;
        if (lane.name == "Global Bypass" || lane.name == "Master Bypass")
            ++bypass_lanes_dropped;
        else
            ++default_plugin_lanes[row && !row->target.empty() ? row->target : insert.sig];
    }
}

}  // namespace zud
