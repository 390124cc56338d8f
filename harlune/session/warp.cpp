/*
 * Reads warp maps from the session bytes and uses them to turn stretched time into source time. A
 * map point pairs a position on the warped side, in ticks or samples, with a source sample;
 * warp_map_at goes from source to position and warp_map_inverse goes back. The tempo functions
 * convert between seconds and ticks, walking the tempo map where there is one. clip_stretch joins
 * these: it looks up the map stored under the source name, places the clip on it through
 * warp_segment, and follows the map past the clip's edge.
 */
#include "harlune/session/warp.hpp"

#include <cmath>

#include "container/ticks.hpp"

namespace zud {

namespace {

constexpr double TICK_SECONDS_AT_1_BPM = 60.0 / ptxtree::TICKS_PER_QUARTER;

// An empty map counts as none, so callers may take front() of what they get.
const std::vector<TempoPoint>* tempo_map(const TempoContext& tempo) {
    const auto* m = tempo.tempo_map;
    return m && !m->empty() ? m : nullptr;
}

double session_tempo(const TempoContext& tempo) {
    const double t = tempo.session_tempo;
    return t > 0 ? t : 120;
}

}  // namespace

void find_warp_maps(BytesView d, std::map<std::string, PointList>& maps, std::map<std::string, double>* source_starts,
                    std::set<std::string>* sample_based) {
    if (d.size() <= 20) return;
    for (std::uint64_t q = 7; q + 14 <= d.size(); ++q) {
        if (rd::u8(d, q) != 0x28 || rd::u8(d, q + 1) != 0x26 || rd::u8(d, q - 7) != 0x5a) continue;
        const std::uint64_t a = rd::u32(d, q - 4);
        if (a == 0 || !rd::fits(d, q, a)) continue;
        const std::uint64_t n = rd::u32(d, q + 2);
        if (n < 1 || n > 128 || !rd::fits(d, q, n + 6) || !rd::name_bytes(d, q + 6, n)) continue;
        const std::string name(d.substr(q + 6, n));
        for (std::uint64_t s = q + n + 6; s + 60 < q + a; ++s) {
            const std::uint16_t ct = rd::u16(d, s);
            // Another clip block ends the search: one that stands as a block within this one.
            // The clip's own values may hold the two bytes (a length of 9768 samples).
            if (ct == 0x2628 && s >= 7 && rd::header_at(d, s - 7) && rd::block_end(d, s - 7) <= q + a) break;
            // The map's block by its whole header too: the values may hold 36 26 seven bytes after a 0x5a.
            if (ct != 0x2636 || s < 7 || !rd::header_at(d, s - 7)) continue;
            const std::uint64_t P = s, W = P + rd::u32(d, P - 4);
            const unsigned count = rd::u16(d, P + 28);
            if (count < 2 || count > 4000) break;
            PointList pairs;
            std::vector<std::uint64_t> raw;
            bool origin_based = false;
            for (unsigned j = 0; j < count && P + 49 + 12ULL * j <= W; ++j) {
                const std::uint64_t T = rd::u40(d, P + 44 + 12ULL * j);
                // The first point has no source value of its own: P + 40 falls inside the
                // eight-byte source start at P + 36, so 0 is used. Point 1 has its source sample
                // at P + 52 and its position at P + 56.
                const double S = j == 0 || W < P + 44 + 12ULL * j ? 0.0 : static_cast<double>(rd::u32(d, P + 40 + 12ULL * j));
                if (T >= ORIGIN / 2) origin_based = true;
                pairs.emplace_back(T > ORIGIN ? static_cast<double>(T - ORIGIN) : 0.0, S);
                raw.push_back(T);
            }
            if (pairs.size() >= 2) {
                if (source_starts && W >= P + 44) (*source_starts)[name] = static_cast<double>(rd::u64(d, P + 36));
                if (sample_based && !origin_based) {
                    // Positions without the origin were cut to 0 above, so the raw values, which
                    // count samples, are put back.
                    for (std::size_t k = 0; k < pairs.size(); ++k) pairs[k].first = static_cast<double>(raw[k]);
                    sample_based->insert(name);
                }
                maps[name] = std::move(pairs);
            }
            // The first map block decides for this clip, even when it gives fewer than two points.
            break;
        }
    }
}

// Gives the position for source sample v, by straight lines between points. Beyond the ends the
// outer segment's slope goes on: with (0, 0) and (100, 50), v = 60 gives 120. An outer segment
// with no source width gives the end point's position, which avoids dividing by zero.
double warp_map_at(const PointList& pts, double v) {
    if (pts.empty()) return 0;
    if (pts.size() == 1) return pts[0].first;
    auto extend = [](const std::pair<double, double>& a, const std::pair<double, double>& b, double y) {
        return a.first + (y - a.second) * (b.first - a.first) / (b.second - a.second);
    };
    if (v < pts[0].second) return pts[1].second <= pts[0].second ? pts[0].first : extend(pts[0], pts[1], v);
    const auto& last = pts.back();
    const auto& before = pts[pts.size() - 2];
    if (v > last.second) return last.second <= before.second ? last.first : extend(before, last, v);
    for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
        const auto& a = pts[k];
        const auto& b = pts[k + 1];
        if (a.second <= v && v <= b.second) return b.second - a.second <= 0 ? a.first : extend(a, b, v);
    }
    return last.first;
}

double warp_map_inverse(const PointList& pts, double v) {
    if (pts.empty()) return 0;
    if (pts.size() == 1) return pts[0].second;
    auto extend = [](const std::pair<double, double>& a, const std::pair<double, double>& b, double x) {
        return a.second + (x - a.first) * (b.second - a.second) / (b.first - a.first);
    };
    if (v < pts[0].first) return pts[1].first <= pts[0].first ? pts[0].second : extend(pts[0], pts[1], v);
    const auto& last = pts.back();
    const auto& before = pts[pts.size() - 2];
    if (v > last.first) return last.first > before.first ? extend(before, last, v) : last.second;
    for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
        const auto& a = pts[k];
        const auto& b = pts[k + 1];
        // Segments of zero width are passed over, since extend would divide by zero.
        if (a.first <= v && v <= b.first && b.first - a.first > 0) return extend(a, b, v);
    }
    return last.second;
}

double seconds_to_ticks(const TempoContext& tempo, double s) {
    const auto* map = tempo_map(tempo);
    if (!map) return s * session_tempo(tempo) / TICK_SECONDS_AT_1_BPM;
    if (s <= 0) return s * map->front().bpm / TICK_SECONDS_AT_1_BPM;
    double c = 0;
    // c holds the time at which segment k starts. With 120 bpm from tick 0 for four quarters and
    // then 60 bpm, s = 3 uses 2 s on the first segment and 1 s on the second, which gives the tick
    // of quarter 5.
    for (std::size_t k = 0; k < map->size(); ++k) {
        const TempoPoint& p = (*map)[k];
        if (k + 1 < map->size()) {
            const double next = c + ((*map)[k + 1].position - p.position) * TICK_SECONDS_AT_1_BPM / p.bpm;
            if (s < next) return p.position + (s - c) * p.bpm / TICK_SECONDS_AT_1_BPM;
            c = next;
        } else {
            return p.position + (s - c) * p.bpm / TICK_SECONDS_AT_1_BPM;
        }
    }
    return 0;
}

double seconds_at_tick(const TempoContext& tempo, double e) {
    const auto* map = tempo_map(tempo);
    const auto seconds = [](double ticks, double bpm) { return ticks * 60 / (bpm * ptxtree::TICKS_PER_QUARTER); };
    if (!map) return seconds(e, session_tempo(tempo));
    if (e < map->front().position) return seconds(e, map->front().bpm);
    double t = 0;
    // The segments that start before e; one that starts at e adds nothing.
    for (std::size_t k = 0; k < map->size() && (*map)[k].position < e; ++k) {
        const double next = k + 1 < map->size() ? (*map)[k + 1].position : 1e18;
        t += seconds(std::min(e, next) - (*map)[k].position, (*map)[k].bpm);
    }
    return t;
}

double ticks_to_seconds_from(const TempoContext& tempo, double s, double n) {
    const auto* map = tempo_map(tempo);
    if (!map) return seconds_at_tick(tempo, n);
    const double c = seconds_to_ticks(tempo, s);
    // Both ends are placed on the tempo map because the same ticks last longer where the tempo is
    // slower: two quarters take 1 s at 120 bpm and 2 s at 60.
    return seconds_at_tick(tempo, c + n) - seconds_at_tick(tempo, c);
}

double seconds_to_ticks_from(const TempoContext& tempo, double s, double d) {
    if (!tempo_map(tempo)) return d * session_tempo(tempo) * ptxtree::TICKS_PER_QUARTER / 60;
    return seconds_to_ticks(tempo, s + d) - seconds_to_ticks(tempo, s);
}

WarpSpan warp_segment(const TempoContext& tempo, const PointList& pts, bool sample_based, double source_start, double source_offset, double length,
                      double seconds_per_tick, double rate, double item_time) {
    WarpSpan w;
    w.unit_seconds = sample_based ? (rate > 0 ? 1 / rate : 0) : seconds_per_tick;
    w.item_time = item_time;
    w.tick_based = !sample_based;
    if (!(length > 0) || pts.size() < 2 || !(rate > 0)) return w;
    // A negative start means none was stored; the first point's position, taken as seconds and
    // then samples, replaces it.
    if (source_start < 0) source_start = seconds_per_tick * pts.front().first * rate;
    const double span = length * rate;
    const double m = source_offset * rate - source_start;
    const double y0 = pts.front().second, yn = pts.back().second;
    // The clip's own start is kept when the span from it overlaps the map by at least one sample,
    // else the span starts at the first point. On a map from 0 to 48000 with a span of 24000, m =
    // 12000 stays, while m = 60000 becomes 0.
    const double lo = m + span >= y0 + 1 && m <= yn - 1 ? m : y0;
    const double hi = lo + span;
    if (hi <= y0 + 1 || lo >= yn - 1 || hi - lo < 1 || !(pts.front().first < pts.back().first)) return w;
    const double map_lo = warp_map_at(pts, lo), map_hi = warp_map_at(pts, hi);
    const double stretched = sample_based ? (map_hi - map_lo) / rate : ticks_to_seconds_from(tempo, item_time, map_hi - map_lo);
    if (!(stretched > 0)) return w;
    const double ratio = stretched / length;
    if (ratio < 0.05 || ratio > 20) return w;
    w.ok = 1;
    w.source_lo = lo;
    w.source_hi = hi;
    w.map_lo = map_lo;
    w.map_hi = map_hi;
    w.stretched = stretched;
    return w;
}

// Gives the source seconds that moving a clip edge by delta takes: positive extends the end,
// negative the start. A failed lookup or check gives the plain absolute delta.
double clip_stretch(const TempoContext& tempo, const StretchItem& item, const std::map<std::string, PointList>& maps,
                    const std::map<std::string, double>& source_starts, const std::set<std::string>& sample_based, double delta,
                    double seconds_per_tick, double rate) {
    const double plain = std::fabs(delta);
    if (!(item.stretched > 0)) return plain;
    auto it = maps.find(item.source_name);
    if (it == maps.end() || !(rate > 0)) return plain;
    auto ss = source_starts.find(item.source_name);
    const bool by_samples = sample_based.count(item.source_name) > 0;
    WarpSpan w = warp_segment(tempo, it->second, by_samples, ss == source_starts.end() ? -1 : ss->second, item.source_offset,
                              item.length, seconds_per_tick, rate, item.position);
    if (!w.ok) return plain;
    // Ticks are converted from the edge that moves, since the tempo may differ there.
    // Sample-based, at a rate of 48000 with two positions per source sample, delta = 0.5 gives
    // 24000 positions, 12000 source samples and so 0.25 s.
    const double converted =
        by_samples ? delta * rate : seconds_to_ticks_from(tempo, w.item_time + (delta > 0 ? item.stretched : 0), delta);
    const double v = delta > 0 ? warp_map_inverse(it->second, w.map_hi + converted) - w.source_hi
                               : w.source_lo - warp_map_inverse(it->second, w.map_lo + converted);
    const double seconds = v / rate;
    return seconds > 0 ? seconds : plain;
}

}  // namespace zud
