#include "harlune/session/clipeffects.hpp"

#include <cstdint>

namespace zud {

namespace {

constexpr std::uint16_t TABLE = 0x4400;
constexpr std::uint16_t REFERENCE = 0x4403;
constexpr std::uint16_t CLIP_ENTRY = 0x2629;
constexpr std::uint16_t CLIP_BLOCK = 0x2628;
constexpr std::uint32_t MAX_ENTRIES = 65536;

}  // namespace

void read_clip_effect_params(BytesView payload, std::vector<ClipEffectParam>& params) {
    params.clear();
    const std::uint64_t n = payload.size();
    for (std::uint64_t r = 0; r + 12 < n;) {
        if (payload.compare(r, 4, std::string_view("px\x01\x00", 4)) == 0) {
            const std::uint64_t size = rd::u32(payload, r + 4);
            const std::uint64_t c = rd::u32(payload, r + 8);
            if (c >= 1 && c <= 63 && size == c + 12 && r + size + 8 <= n) {
                params.push_back({std::string(payload.substr(r + 12, c)), rd::f64(payload, r + 12 + c)});
                r += size + 8;
                continue;
            }
        }
        ++r;
    }
}

void find_clip_effects(BytesView d, std::map<std::string, std::vector<ClipEffectParam>>& effects) {
    effects.clear();
    const std::uint64_t n = d.size();
    if (n <= 9) return;
    std::map<std::uint64_t, std::vector<ClipEffectParam>> table;
    for (std::uint64_t b = 0; b + 10 < n;) {
        const std::uint64_t size = rd::u32(d, b + 3);
        const std::uint64_t t = b + 7 + size;
        // A whole block header: the scan goes on after the table, and a 0x5a with its type among
        // another block's bytes would else pass over the table itself.
        if (!rd::header_at(d, b) || rd::u16(d, b + 7) != TABLE || size <= 7) {
            ++b;
            continue;
        }
        const std::uint32_t count = rd::u32(d, b + 9);
        if (count > MAX_ENTRIES) {
            ++b;
            continue;
        }
        if (count != 0 && t >= b + 33) {
            std::uint64_t x = b + 13;
            std::vector<ClipEffectParam> params;
            for (std::uint32_t k = 0; k < count && x + 20 <= t; ++k) {
                const std::uint64_t len = rd::u32(d, x + 12);
                if (x + len + 16 > t) break;
                read_clip_effect_params(d.substr(x + 16, len), params);
                if (!params.empty()) table[rd::u64(d, x)] = params;
                x += len + 16;
            }
        }
        b = t;
    }
    if (table.empty()) return;
    for (std::uint64_t i = 0; i + 10 <= n; ++i) {
        if (!rd::marker(d, i) || rd::u16(d, i + 7) != CLIP_ENTRY) continue;
        const std::uint64_t c = rd::u32(d, i + 3);
        if (c <= 23 || i + 7 + c > n) continue;
        if (!rd::marker(d, i + 9) || rd::u16(d, i + 16) != CLIP_BLOCK) continue;
        const std::uint64_t len = rd::u32(d, i + 18);
        if (len < 1 || len > 400 || c - 2 < len + 13) continue;
        const std::string name(d.substr(i + 22, len));
        for (std::uint64_t z = i + len + 22; z < i + c - 2; ++z) {
            if (!rd::marker(d, z) || rd::u16(d, z + 7) != REFERENCE) continue;
            const std::uint64_t id = z >= 8 ? rd::u64(d, z - 8) : 0;
            if (id != 0)
                if (auto it = table.find(id); it != table.end()) effects[name] = it->second;
            break;
        }
    }
}

}  // namespace zud
