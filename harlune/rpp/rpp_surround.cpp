/*
 * Writes a surround panner as the text of a ReaSurroundPan effect. The settings are packed into a
 * binary state, a head carrying that state's length is built after it, and both go out as base64
 * inside a VST block. Mono panners with lanes then get envelopes, which may combine several source
 * lanes into one curve. The conversion changes on the way: an effect id is claimed and the
 * project's envelope counters grow, so repeating a call gives a different id.
 */
#include "harlune/rpp/rpp_surround.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "harlune/rpp/rpp_envelope.hpp"
#include "harlune/rpp/rpp_fxchain.hpp"
#include "harlune/rpp/rpp_text.hpp"
#include "harlune/stages/conversion.hpp"

namespace zud {

namespace {

struct Speaker {
    const char* name;
    double x, y;
    int flags;
};
// Names match exactly, case included. Y is 1 at the front and -1 at the rear; flags 4 marks the
// LFE.
constexpr Speaker SPEAKERS[] = {
    {"L", -1, 1, 0},    {"R", 1, 1, 0},    {"C", 0, 1, 0},    {"Lc", -0.5, 1, 0}, {"Rc", 0.5, 1, 0},
    {"Ls", -1, -1, 0},  {"Rs", 1, -1, 0},  {"S", 0, -1, 0},   {"Cs", 0, -1, 0},   {"Lss", -1, 0, 0},
    {"Rss", 1, 0, 0},   {"Lsr", -1, -1, 0}, {"Rsr", 1, -1, 0}, {"LFE", 0, 0, 4},
};

void put_f64(common::Bytes& out, double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, 8);
    for (int k = 0; k < 8; ++k) out += static_cast<char>((b >> (8 * k)) & 0xFF);
}

struct Param {
    int index;
    const char* name;
    const char* label;
    const char* numbers;
    // Indexes into the writer's eight lanes. They must name the lanes value_at reads for this
    // index, or an automated lane would yield no envelope.
    std::vector<int> lanes;
};

// Points must be in position order. Before the first point the lane holds initial, or the first
// value when that point is at 0 or earlier. Between points it is linear: with -100 at 48000 and
// 100 at 96000, 60000 gives -50. Where two points share a position, the later one wins there.
double lane_value(const AutomationLane& l, double t) {
    if (l.points.empty()) return l.initial;
    if (t < l.points.front().position) return l.points.front().position > 0 ? l.initial : l.points.front().value;
    if (t >= l.points.back().position) return l.points.back().value;
    for (std::size_t k = 1; k < l.points.size(); ++k) {
        const LanePoint &a = l.points[k - 1], &b = l.points[k];
        if (t < b.position) {
            if (!(b.position > a.position)) return b.value;
            return a.value + (b.value - a.value) * (t - a.position) / (b.position - a.position);
        }
    }
    return l.points.back().value;
}

}  // namespace

bool speaker_position(const std::string& name, double& x, double& y, int& flags) {
    for (const Speaker& s : SPEAKERS)
        if (name == s.name) {
            x = s.x;
            y = s.y;
            flags = s.flags;
            return true;
        }
    return false;
}

std::string write_surround_panner(Conversion& s, const SurroundPanner& p, std::uint32_t number) {
    const int inputs = p.stereo ? 2 : 1;
    common::Bytes st;
    for (std::uint32_t v : {5u, 0u, 5u, 0u, 0u, 0u, 1u}) put_u32le(st, v);
    put_u32le(st, static_cast<std::uint32_t>(inputs));
    put_f64(st, p.in[0].center / 100.0);
    put_f64(st, p.stereo ? p.stereo_value : 1.0);
    put_u32le(st, static_cast<std::uint32_t>(inputs));
    put_u32le(st, static_cast<std::uint32_t>(p.speakers));
    // Decibels to linear gain: -6 gives about 0.501. At -143.9 or below, or with the LFE switched
    // off, the gain is exactly 0.
    const double lfe = p.lfe_on == 1 && p.lfe_db > -143.9 ? std::pow(10.0, p.lfe_db / 20) : 0.0;
    for (int i = 0; i < inputs; ++i) {
        const SurroundPanner::Input& in = p.in[i];
        // Y from -100 to 100 becomes 0 to 1 and blends from the rear setting to the front one: at
        // Y 0, front X -100 and rear X 0 give x -0.5.
        const double y = (in.y / 100.0 + 1) * 0.5;
        const double x = ((in.front_x - in.rear_x) * y + in.rear_x) / 100;
        // The blended divergence is capped by the centre one, then inverted: 40 capped at 30 gives
        // 0.7.
        double div = (100 - std::min((in.front_div - in.rear_div) * y + in.rear_div, static_cast<double>(in.center_div))) / 100;
        div = std::clamp(div, 0.0, 1.0);
        put_f64(st, 1.0);
        put_f64(st, lfe);
        put_f64(st, x);
        put_f64(st, in.y / 100.0);
        st.append(8, '\0');
        put_f64(st, div);
        st.append(8, '\0');
        put_u32le(st, i == 0 ? 0u : 8u);
        // 9 is the byte length of either channel name; no terminator follows, so length and text
        // must change together.
        put_u32le(st, 9);
        st += i == 0 ? "channel 1" : "channel 2";
        st += i == 0 ? std::string("\xF0\xF0\xF0\xFF", 4) : std::string("\x20\x20\xFF\xFF", 4);
    }
    // The count written earlier is p.speakers, so it must equal the number of names. An unknown
    // name keeps the zeros set here.
    for (const std::string& name : p.speaker_names) {
        double x = 0, y = 0;
        int flags = 0;
        speaker_position(name, x, y, flags);
        put_f64(st, 1.0);
        put_f64(st, x);
        put_f64(st, y);
        st.append(8, '\0');
        put_f64(st, 1.0);
        put_u32le(st, static_cast<std::uint32_t>(flags));
        put_u32le(st, static_cast<std::uint32_t>(name.size()));
        st += name;
    }
    put_f64(st, -3.0);
    put_u32le(st, 0);

    common::Bytes head("\x32\x72\x73\x72\xEE\x5E\xED\xFE", 8);
    put_u32le(head, 2);
    put_channel_mask(head, 0);
    put_channel_mask(head, 1);
    put_u32le(head, static_cast<std::uint32_t>(p.speakers));
    for (int c = 0; c < p.speakers; ++c) put_channel_mask(head, c);
    put_u32le(head, static_cast<std::uint32_t>(st.size()));
    put_u32le(head, 1);
    put_u32le(head, 0x00100000);
    // The explicit length keeps the zero bytes; a plain C string would end at the first.
    const common::Bytes trailer("\x00\x00\x10\x00\x00\x00", 6);

    RppOut out;
    out.print("      BYPASS 0 0 0\n");
    out.print("      <VST \"VST: ReaSurroundPan (Cockos)\" reasurround2.dll 0 \"\" 1920168498<56535472737232726561737572726F75> \"\"\n");
    out.print("        %s\n", base64_encode(head).c_str());
    const std::string body = base64_encode(st);
    // 128 is a multiple of 4, so a line holds whole base64 groups, 96 bytes when full.
    for (std::size_t k = 0; k < body.size(); k += 128) out.print("        %s\n", body.substr(k, 128).c_str());
    out.print("        %s\n", base64_encode(trailer).c_str());
    out.print("      >\n      FLOATPOS 0 0 0 0\n");
    out.print("      FXID %s\n      WAK 0 0\n", unique_fxid(s, number).c_str());

    if (!p.stereo && p.lanes.size() >= 7) {
        std::vector<AutomationLane> lanes(p.lanes.begin(), p.lanes.begin() + 7);
        // Lane 7 is the LFE; switched off, it is left empty and so adds no times and no envelope.
        lanes.push_back(p.lfe_on == 1 ? p.lfe_lane : AutomationLane{});
        std::set<double> times_set;
        bool ticks = false;
        for (const AutomationLane& l : lanes) {
            for (const LanePoint& pt : l.points) times_set.insert(pt.position);
            // One unit serves the merged times, so the lanes with points must agree on ticks.
            if (!l.points.empty()) ticks = l.ticks;
        }
        if (!times_set.empty()) {
            const std::vector<double> times(times_set.begin(), times_set.end());
            static const Param params[] = {
                {0, "_center__", "center %", "0 1", {6}},
                {7, "_in_1_X", "in 1 X", "1 0", {0, 1, 2}},
                {8, "_in_1_Y", "in 1 Y", "0 1", {2}},
                {10, "_in_1_LFE", "in 1 LFE", "0 1", {7}},
                {11, "_in_1_divergence", "in 1 divergence", "0 1", {2, 3, 4, 5}},
            };
            ProjectState& ps = s.project;
            for (const Param& pr : params) {
                int e = 0;
                for (int l : pr.lanes)
                    if (!lanes[static_cast<std::size_t>(l)].points.empty()) ++e;
                if (e == 0) continue;
                std::vector<double> list;
                for (std::size_t k = 0; k < times.size(); ++k) {
                    // With several lanes moving, products and minimums bend between points, so
                    // seven steps are added: 0 to 96000 gains 12000, 24000 and on to 84000.
                    if (e > 1 && k > 0)
                        for (int f = 1; f <= 7; ++f) list.push_back(times[k - 1] + (times[k] - times[k - 1]) * f / 8);
                    list.push_back(times[k]);
                }
                out.print("      <PARMENV %d:%s %s 0.5 \"%s / ReaSurroundPan\"\n", pr.index, pr.name, pr.numbers, pr.label);
                out.print("        EGUID %s\n", guid_text((static_cast<std::uint32_t>(pr.index) + 0x5E000000u) ^ number).c_str());
                out.print("        ACT 1 -1\n        VIS 1 1 1\n        LANEHEIGHT 0 0\n        ARM 0\n        DEFSHAPE 0 -1 -1\n");
                auto value_at = [&](double t) {
                    double l[8];
                    for (int k = 0; k < 8; ++k) l[k] = lane_value(lanes[static_cast<std::size_t>(k)], t);
                    const double y = (l[2] / 100 + 1) * 0.5;
                    double v = 0;
                    switch (pr.index) {
                        case 0: v = l[6] / 100; break;
                        // X from -100 to 100 maps to 0 to 1. With lane 0 at -100 and lanes 1 and 2
                        // at 0, y is 0.5 and the result 0.25.
                        case 7: v = (((l[0] - l[1]) * y + l[1]) / 100 + 1) * 0.5; break;
                        case 8: v = y; break;
                        // This lane is in tenths of a decibel: 0 gives 0.25, and about 120 (+12
                        // dB) reaches full scale.
                        case 10: v = l[7] > -1439 ? std::pow(10.0, l[7] / 200) * 0.25 : 0; break;
                        default: v = (100 - std::min((l[3] - l[4]) * y + l[4], l[5])) / 100; break;
                    }
                    return std::clamp(v, 0.0, 1.0);
                };
                int points = 0;
                auto point = [&](double t, double v) {
                    const double sec = std::max(0.0, lane_seconds(s, t, ticks));
                    out.point("        ", sec, v, 0);
                    ++points;
                };
                // When automation starts later, a point at 0 holds the lanes' values from before
                // it.
                if (list.front() > 0) point(0, value_at(-1));
                for (double t : list) point(t, value_at(t));
                out.print("      >\n");
                ++ps.surround_pan_envelopes;
                ps.surround_pan_points += static_cast<std::uint32_t>(points);
            }
        }
    }
    return out.take();
}

}  // namespace zud
