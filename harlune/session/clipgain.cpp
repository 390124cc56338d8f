#include "harlune/session/clipgain.hpp"

#include <cmath>

namespace zud {

namespace {

// A clip block at q (content type 0x2628 with its marker seven bytes before): its end.
bool clip_block(BytesView d, std::uint64_t q, std::uint16_t ct, std::uint32_t min_size, std::uint64_t& end) {
    if (q < 7 || rd::u16(d, q) != ct || rd::u8(d, q - 7) != 0x5a || !rd::fits(d, q, 2)) return false;
    const std::uint32_t size = rd::u32(d, q - 4);
    if (size < min_size || !rd::fits(d, q, size)) return false;
    end = q + size;
    return true;
}

// The valid clip name of the clip block at q, or none.
bool clip_name(BytesView d, std::uint64_t q, std::string& name) {
    const std::uint64_t n = rd::u32(d, q + 2);
    if (n < 1 || n > 128 || !rd::name_bytes(d, q + 6, n)) return false;
    name = std::string(d.substr(q + 6, n));
    return true;
}

double gain_db(float g) {
    const double v = g;
    return v > -145 && v < 37 ? v : 0;
}

// The gain table index of the clip block at q ending at e.
std::uint32_t gain_index(BytesView d, std::uint64_t q, std::uint64_t e) {
    std::uint32_t index = rd::u32(d, e - 4);
    if (e - q <= 39) return index;
    static constexpr unsigned char MARK[6] = {0xff, 0xff, 0x04, 0x00, 0x04, 0x00};
    for (std::uint64_t p = e - 5; p > q + 5; --p) {
        bool hit = true;
        for (unsigned k = 0; k < 6 && hit; ++k) hit = rd::u8(d, p + k) == MARK[k];
        if (!hit) continue;
        if (p + 31 < e) index = rd::u32(d, p + 27);
        if (p + 17 < e && rd::u8(d, p + 10) == 0x5a && rd::u8(d, p + 12) == 0) {
            const std::uint64_t c = rd::u32(d, p + 13);
            if (c != 0 && p + c + 38 <= e) index = rd::u32(d, p + c + 34);
        }
        break;
    }
    return index;
}

template <typename Store>
void by_clip_name(BytesView d, std::size_t entries, Store store) {
    for (std::uint64_t q = 7; q + 14 <= d.size(); ++q) {
        std::uint64_t e = 0;
        if (!clip_block(d, q, 0x2628, 8, e)) continue;
        const std::uint32_t index = gain_index(d, q, e);
        if (index >= entries) continue;
        std::string name;
        if (!clip_name(d, q, name)) continue;
        store(name, index);
    }
}

}  // namespace

void read_clip_gain_table(BytesView d, std::vector<GainPoints>& entries, std::int32_t* mismatches) {
    if (d.size() < 20) return;
    std::uint64_t body = 0;
    std::uint32_t n = 0;
    bool found = false;
    for (std::uint64_t q = 7; q + 6 <= d.size(); ++q) {
        // A whole block header: the first 0x5a with 37 26 seven bytes on among another block's
        // bytes would else be taken for the table, and the real one never read.
        if (rd::u16(d, q) != 0x2637 || !rd::header_at(d, q - 7)) continue;
        n = rd::u32(d, q + 2);
        if (n > 100000) continue;
        body = q + 2;
        found = true;
        break;
    }
    if (!found || n == 0 || body + 8 >= d.size()) return;
    std::uint64_t e = body + 4;
    for (std::uint32_t k = 0; k < n; ++k) {
        const std::uint64_t a = rd::u32(d, e + 4);
        if (a < 14 || (a - 14) % 8 != 0 || !rd::fits(d, e, a + 8)) return;
        if (mismatches && rd::u32(d, e + 10) != (a - 14) / 8) ++*mismatches;
        GainPoints pts;
        for (std::uint64_t j = 0; j < (a - 14) / 8; ++j) {
            const std::uint64_t at = e + 22 + 8 * j;
            if (at + 8 > e + a + 8) break;
            pts.emplace_back(rd::i32(d, at), gain_db(rd::f32(d, at + 4)));
        }
        if (pts.empty()) pts.emplace_back(0, 0.0);
        entries.push_back(std::move(pts));
        const std::uint64_t next = e + a + 8;
        if (next + 8 > d.size()) return;
        e = next;
    }
}

void clip_gain_levels(BytesView d, std::vector<double>& levels) {
    std::vector<GainPoints> entries;
    read_clip_gain_table(d, entries);
    for (const auto& e : entries) levels.push_back(e.front().second);
}

void find_clip_gains(BytesView d, std::map<std::string, double>& gains) {
    if (d.size() <= 20) return;
    std::vector<double> levels;
    clip_gain_levels(d, levels);
    if (levels.empty()) return;
    by_clip_name(d, levels.size(), [&](const std::string& name, std::uint32_t i) { gains[name] = levels[i]; });
}

void find_clip_gain_lines(BytesView d, std::map<std::string, GainPoints>& lines, std::int32_t* mismatches) {
    if (d.size() <= 20) return;
    std::vector<GainPoints> entries;
    read_clip_gain_table(d, entries, mismatches);
    if (entries.empty()) return;
    by_clip_name(d, entries.size(), [&](const std::string& name, std::uint32_t i) {
        if (entries[i].size() > 1) lines[name] = entries[i];
    });
}

void find_clip_transpose(BytesView d, std::map<std::string, double>& transposes) {
    if (d.size() <= 17) return;
    for (std::uint64_t q = 7; q + 25 <= d.size(); ++q) {
        std::uint64_t E = 0;
        if (!clip_block(d, q, 0x2629, 40, E) || !(q + 7 < E)) continue;
        std::uint64_t f = E;
        if (q + 19 < E) {
            for (std::uint64_t m = q + 2; m + 18 <= E; ++m) {
                if (rd::u8(d, m) != 0x5a || rd::u16(d, m + 7) != 0x2628) continue;
                const std::uint64_t n = m + 7 + rd::u32(d, m + 3);
                if (n + 23 < E && n + 23 <= d.size()) f = n + 23;
                break;
            }
        }
        const std::int32_t semitones = rd::i32(d, f - 9);
        const float hundredths = rd::f32(d, f - 5);
        const double cents = std::fabs(hundredths) < 100 ? static_cast<double>(hundredths) : 0.0;
        const double t = semitones + cents / 100;
        if (t == 0 || t < -48 || t > 48) continue;
        for (std::uint64_t s = q - 7; s + 9 <= E; ++s) {
            if (rd::u16(d, s) != 0x2628 || s < 7 || rd::u8(d, s - 7) != 0x5a) continue;
            std::string name;
            if (clip_name(d, s, name)) transposes[name] = t;
            break;
        }
    }
}

void find_clip_loops(BytesView d, std::vector<ClipLoop>& loops) {
    loops.clear();
    if (d.size() < 23) return;
    for (std::uint64_t i = 9; i + 14 <= d.size(); ++i) {
        if (rd::u8(d, i) != 0x5a || rd::u8(d, i + 2) != 0 || rd::head_block(d, i)) continue;
        const std::uint32_t size = rd::u32(d, i + 3);
        const std::uint64_t end = i + 7 + size;
        if (size < 16 || end > d.size() || rd::u16(d, i + 7) != 0x104f || !(i + 18 < end)) continue;
        for (std::uint64_t c = i + 9; c + 9 <= end; ++c) {
            if (rd::u8(d, c) != 0x5a || rd::u8(d, c + 2) != 0) continue;
            const std::uint32_t cs = rd::u32(d, c + 3);
            if (cs < 2 || c + 7 + cs > end || rd::u16(d, c + 7) != 0x242b) continue;
            ClipLoop l;
            l.clip = rd::u16(d, i + 11);
            l.position = static_cast<std::int32_t>(rd::u32(d, i + 16));
            l.preceding = rd::u8(d, i - 9) == 0x5a ? rd::u16(d, i - 2) : 0;
            l.full_loop = cs == 59;
            if (l.full_loop) {
                l.loop_byte = rd::u8(d, c + 9);
                l.loop_word = static_cast<std::int32_t>(rd::u32(d, c + 36));
                l.loop_a = rd::u64(d, c + 12);
                l.loop_b = rd::u64(d, c + 48);
            }
            loops.push_back(l);
            break;
        }
    }
}

double points_from(PointList& pts, double x) {
    if (!(x > 0) || pts.size() < 2 || !(x < pts.back().first - 1e-9)) return -1;
    std::size_t j = 1;
    while (j < pts.size() && !(pts[j].first > x)) ++j;
    if (j >= pts.size()) return -1;
    const auto& a = pts[j - 1];
    const auto& b = pts[j];
    const double w = b.first - a.first;
    const double value = w > 0 ? a.second + (x - a.first) * (b.second - a.second) / w : b.second;
    PointList out{{0.0, value}};
    for (std::size_t k = j; k < pts.size(); ++k) out.emplace_back(pts[k].first - x, pts[k].second);
    pts = std::move(out);
    return value;
}

void points_until(PointList& pts, double x) {
    if (!(x > 0) || pts.size() < 2 || !(x < pts.back().first - 1e-9)) return;
    std::size_t j = 1;
    while (j < pts.size() && !(pts[j].first >= x)) ++j;
    if (j >= pts.size()) return;
    const auto& a = pts[j - 1];
    const auto& b = pts[j];
    const double w = b.first - a.first;
    const double value = w > 0 ? a.second + (x - a.first) * (b.second - a.second) / w : a.second;
    pts.resize(j);
    pts.emplace_back(x, value);
}

}  // namespace zud
