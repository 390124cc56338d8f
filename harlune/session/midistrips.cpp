#include "harlune/session/midistrips.hpp"

#include <algorithm>
#include <vector>

#include "harlune/session/strips.hpp"

namespace zud {

namespace {

constexpr std::uint16_t MIX_BLOCK = 0x2611;
constexpr std::uint16_t MIDI_RECORD = 0x2036;
constexpr std::uint16_t LANE = 0x260a;

// A header at h of size 2 or more that ends by last; its content type, or 0.
std::uint16_t header_within(BytesView d, std::uint64_t h, std::uint64_t last) {
    if (static_cast<std::uint8_t>(d[h]) != 0x5a || d[h + 2] != 0) return 0;
    const std::uint64_t size = rd::u32(d, h + 3);
    if (size < 2 || h + 7 + size > last) return 0;
    return rd::u16(d, h + 7);
}

bool mute_values(const AutomationLane& lane) {
    auto binary = [](double v) { return v == 0 || v == 1; };
    return binary(lane.initial) && std::all_of(lane.points.begin(), lane.points.end(), [&](const LanePoint& p) { return binary(p.value); });
}

}  // namespace

void find_midi_strips(BytesView d, std::map<std::string, MidiStripState>& states) {
    std::vector<StripBlock> strips;
    find_strip_blocks(d, strips);
    for (const StripBlock& s : strips) {
        if (s.type != STRIP_MIDI) continue;
        MidiStripState state;
        bool accepted = false;
        const std::uint64_t last = std::min<std::uint64_t>(s.end, d.size());
        std::vector<std::pair<std::uint64_t, std::uint64_t>> mixes;
        if (s.start + 10 < last)
            for (std::uint64_t h = s.start + 1; h + 9 < last; ++h)
                if (header_within(d, h, last) == MIX_BLOCK) mixes.emplace_back(h, h + 7 + rd::u32(d, h + 3));
        for (auto [h0, e0] : mixes) {
            if (h0 + 10 >= e0) continue;
            int lanes = 0;
            std::uint64_t lane_at = 0;
            for (std::uint64_t h = h0 + 1; h + 9 < e0; ++h) {
                const std::uint16_t ct = header_within(d, h, e0);
                if (ct == MIDI_RECORD && !accepted && rd::u32(d, h + 3) >= 10) {
                    const std::uint32_t v = rd::u32(d, h + 13);
                    if (v <= 1) {
                        accepted = true;
                        state.muted = v == 1;
                    }
                } else if (ct == LANE) {
                    ++lanes;
                    lane_at = h;
                }
            }
            if (lanes != 1) continue;
            AutomationLane lane;
            read_lane(d, lane_at, lane);
            if (mute_values(lane)) {
                state.has_mute_lane = true;
                state.mute_lane = std::move(lane);
            } else if (!lane.points.empty()) {
                state.other_lane = true;
            }
        }
        const std::string& key = s.display_name();
        if (key.empty()) continue;
        if (accepted || state.has_mute_lane || state.other_lane) states[key] = std::move(state);
    }
}

}  // namespace zud
