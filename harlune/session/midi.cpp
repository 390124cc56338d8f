#include "harlune/session/midi.hpp"

#include <algorithm>

namespace zud {

namespace {

constexpr std::uint16_t MIDI_PLAYLIST = 0x1057;
constexpr std::uint16_t MIDI_CLIP = 0x1056;
constexpr std::uint16_t PLACEMENT = 0x104f;
constexpr std::uint16_t PATCH = 0x2036;
constexpr std::uint16_t PROPERTIES = 0x2502;
constexpr std::uint16_t PROPERTIES_HEAD = 0x103d;
constexpr std::uint16_t DESTINATIONS = 0x2004;
constexpr std::uint16_t DESTINATION = 0x2005;
constexpr std::uint16_t DESTINATION_NAME = 0x2006;
constexpr std::uint16_t DESTINATION_ID = 0x2097;
constexpr std::uint16_t DESTINATION_WORD = 0x2401;
constexpr std::uint16_t NEST_A = 0x208c;
constexpr std::uint16_t NEST_B = 0x2086;

bool is_midi_strip(const StripBlock& s) { return s.type == STRIP_MIDI || s.type == STRIP_INSTRUMENT; }

// A header at p (marker, block type's high byte 0, size not 0) that ends by bound; its size.
bool header_by(BytesView d, std::uint64_t p, std::uint64_t bound, std::uint64_t& size) {
    if (!rd::fits(d, p, 9) || rd::u8(d, p) != 0x5a || rd::u8(d, p + 2) != 0) return false;
    size = rd::u32(d, p + 3);
    return size != 0 && p + size + 7 <= bound && !rd::head_block(d, p);
}

// The first patch record (0x2036) of a strip, read no further than limit; npos when none.
std::uint64_t first_patch(BytesView d, const StripBlock& s, std::uint64_t limit, std::uint64_t& size) {
    const std::uint64_t bound = std::min(s.end, limit);
    for (std::uint64_t a = s.start; a + 9 < bound; ++a)
        if (header_by(d, a, bound, size) && rd::u16(d, a + 7) == PATCH) return a;
    return BytesView::npos;
}

bool plays_keyed_instrument(BytesView d, std::uint64_t a, std::uint64_t size) { return (size == 1 || size > 68) && rd::u32(d, a + 64) == 42; }

std::string lower(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

void find_midi_placements(BytesView d, std::vector<MidiPlacement>& out) {
    const std::uint64_t length = d.size();
    for (std::uint64_t i = 0; i + 10 <= length; ++i) {
        if (rd::u8(d, i) != 0x5a || rd::u16(d, i + 7) != MIDI_PLAYLIST || rd::head_block(d, i)) continue;
        const std::uint64_t a = rd::u32(d, i + 3);
        if (a < 12 || a > 400000 || i + a + 9 > length) continue;
        const std::uint64_t e = i + a + 9;
        const std::uint64_t b = rd::u32(d, i + 9);
        if (b < 1 || b > rd::LONGEST_NAME || a < b + 8 || !rd::name_bytes(d, i + 13, b)) continue;
        const std::string playlist(d.substr(i + 13, b));
        for (std::uint64_t f = i + 13 + b; f + 9 < e; ++f) {
            if (rd::u8(d, f) != 0x5a || rd::u16(d, f + 7) != MIDI_CLIP) continue;
            const std::uint64_t g = rd::u32(d, f + 3);
            if (g < 20 || g > 4000 || f + 9 + g > length) continue;
            for (std::uint64_t p = f + 9; p + 3 <= f + g; ++p) {
                if (rd::u8(d, p) != 0x5a || rd::u16(d, p + 7) != PLACEMENT) continue;
                const std::uint64_t l = rd::u32(d, p + 3);
                if (l <= 11 || p + l + 9 > length) continue;
                out.push_back({playlist, rd::u32(d, p + 11), rd::u40(d, p + 16)});
                break;
            }
        }
    }
}

void find_midi_patches(BytesView d, std::uint64_t limit, const std::vector<StripBlock>& strips, std::vector<MidiPatch>& out) {
    out.assign(strips.size(), MidiPatch{});
    for (std::size_t k = 0; k < strips.size(); ++k) {
        if (!is_midi_strip(strips[k])) continue;
        std::uint64_t s = 0;
        const std::uint64_t a = first_patch(d, strips[k], limit, s);
        if (a == BytesView::npos || s < 16) continue;
        if (rd::u8(d, a + 9) < 128 && rd::u8(d, a + 17) < 128) {
            out[k].volume = rd::u8(d, a + 9);
            out[k].pan = rd::u8(d, a + 17);
        }
        if (s >= 18 && rd::u8(d, a + 25) < 128) out[k].program = rd::u8(d, a + 25);
    }
}

void find_realtime_properties(BytesView d, const std::vector<StripBlock>& strips, std::vector<RealtimeProperties>& out) {
    out.assign(strips.size(), RealtimeProperties{});
    std::vector<std::uint64_t> records;
    for (std::uint64_t i = 0; i + 10 <= d.size(); ++i) {
        std::uint64_t size = 0;
        if (header_by(d, i, d.size(), size) && size > 152 && rd::u16(d, i + 7) == PROPERTIES) records.push_back(i);
    }
    // Every record is read, the last one too: the last MIDI or instrument strip keeps its
    // transpose, velocity and delay.
    std::size_t k = 0;
    for (std::size_t j = 0; j < strips.size() && k < records.size(); ++j) {
        if (!is_midi_strip(strips[j])) continue;
        const std::uint64_t r = records[k++];
        const std::uint64_t outer = rd::u32(d, r + 3);
        std::uint64_t shift = 0;
        if (rd::u8(d, r + 13) == 0x5a && rd::u16(d, r + 20) == PROPERTIES_HEAD) {
            const std::uint64_t n = rd::u32(d, r + 16);
            if (n + 20 >= 79 && n + 101 <= outer + 7) shift = n - 59;
        }
        const std::uint64_t q = r + shift;
        RealtimeProperties& p = out[j];
        p.quantize_on = rd::u8(d, r + 11) == 1;
        p.swing = rd::u8(d, r + 54);
        p.duration_on = rd::u8(d, q + 89) == 1;
        p.delay_on = rd::u8(d, q + 133) == 1;
        const auto ticks = static_cast<std::int32_t>(rd::u32(d, q + 136) / 1000);
        p.delay = rd::u8(d, q + 134) != 0 ? -ticks : ticks;
        p.velocity_on = rd::u8(d, q + 148) == 1;
        p.velocity_scale = rd::u8(d, q + 149);
        p.velocity_offset = static_cast<std::int8_t>(rd::u8(d, q + 151));
        p.transpose_on = rd::u8(d, q + 156) == 1;
        p.transpose_extra = rd::u8(d, q + 157);
        p.transpose_octaves = static_cast<std::int8_t>(rd::u8(d, q + 158));
        p.transpose_semitones = static_cast<std::int8_t>(rd::u8(d, q + 159));
    }
}

void match_names(const std::vector<std::string>& known, std::vector<std::string>& names, const std::vector<std::string>& keys,
                 std::vector<bool>& unmatched) {
    unmatched.assign(names.size(), false);
    std::vector<bool> used(known.size(), false);
    for (const std::string& n : names)
        for (std::size_t i = 0; i < known.size(); ++i)
            if (!used[i] && known[i] == n) {
                used[i] = true;
                break;
            }
    for (std::size_t j = 0; j < names.size(); ++j) {
        if (std::find(known.begin(), known.end(), names[j]) != known.end()) continue;
        if (j >= keys.size() || keys[j].empty()) {
            unmatched[j] = true;
            continue;
        }
        if (known.empty()) continue;
        std::size_t i = 0;
        while (i < known.size() && lower(known[i]) != keys[j]) ++i;
        if (i == known.size()) {
            unmatched[j] = true;
            continue;
        }
        const std::string w = lower(known[i]);
        const std::size_t mark = w.find_first_of(".0123456789");
        const std::size_t need = mark != std::string::npos && mark >= 2 ? mark : std::min<std::size_t>(3, w.size());
        std::size_t candidate = known.size();
        if (!used[i]) {
            candidate = i;
        } else {
            for (std::size_t c = i + 1; c <= i + 3 && c < known.size(); ++c)
                if (!used[c]) {
                    candidate = c;
                    break;
                }
        }
        if (candidate < known.size()) {
            const std::string cw = lower(known[candidate]);
            if (cw.size() >= need && cw.compare(0, need, w, 0, need) == 0) {
                names[j] = known[candidate];
                used[candidate] = true;
                continue;
            }
        }
        unmatched[j] = true;
    }
}

std::uint32_t find_midi_outputs(BytesView d, std::vector<MidiOutput>& out) {
    out.clear();
    std::uint64_t s = 0, size = 0;
    for (; s + 9 <= d.size(); ++s)
        if (header_by(d, s, d.size(), size) && rd::u16(d, s + 7) == DESTINATIONS) break;
    if (s + 9 > d.size()) return 0xffffffffu;
    const std::uint64_t e_list = s + size + 7;
    for (std::uint64_t c = s + 13; c + 9 < e_list;) {
        std::uint64_t cs = 0;
        if (!header_by(d, c, e_list, cs)) {
            ++c;
            continue;
        }
        const std::uint64_t b_end = c + cs + 7;
        if (rd::u16(d, c + 7) != DESTINATION) {
            c = b_end;
            continue;
        }
        MidiOutput o;
        bool named = false;
        for (std::uint64_t f = c + 9; f + 9 < b_end;) {
            std::uint64_t fs = 0;
            if (!header_by(d, f, b_end, fs)) {
                ++f;
                continue;
            }
            const std::uint16_t ct = rd::u16(d, f + 7);
            if (ct == NEST_A || ct == NEST_B) {
                f += 9;
            } else if (ct == DESTINATION_NAME && !named) {
                const std::uint64_t n = rd::u32(d, f + 11);
                if (n >= 1 && n <= 199 && f + 15 + n < b_end) {
                    o.name.assign(d.substr(f + 15, n));
                    o.number = rd::u8(d, f + 15 + n) + 1;
                    named = true;
                }
                f += 9;
            } else {
                if (ct == DESTINATION_ID && fs > 28) {
                    for (std::uint64_t k = 0; k < 16; ++k) o.id[k] = rd::u8(d, f + 22 + k);
                    o.has_id = true;
                } else if (ct == DESTINATION_WORD && fs >= 4) {
                    o.word = rd::u32(d, f + 9);
                }
                f += fs + 7;
            }
        }
        out.push_back(std::move(o));
        c = b_end;
    }
    return rd::u32(d, s + 9);
}

void find_midi_targets(BytesView d, std::uint64_t limit, const std::vector<StripBlock>& strips, const std::vector<MidiOutput>& outputs,
                       std::vector<MidiTarget>& out) {
    out.clear();
    std::vector<std::pair<std::string, std::uint64_t>> instruments;
    for (const StripBlock& s : strips) {
        if (s.type != STRIP_INSTRUMENT) continue;
        std::uint64_t size = 0;
        const std::uint64_t a = first_patch(d, s, limit, size);
        if (a != BytesView::npos && plays_keyed_instrument(d, a, size)) instruments.emplace_back(s.display_name(), rd::u64(d, a + 68));
    }
    for (const StripBlock& s : strips) {
        if (s.type != STRIP_MIDI) continue;
        std::uint64_t size = 0;
        const std::uint64_t a = first_patch(d, s, limit, size);
        if (a == BytesView::npos || (size >= 2 && size <= 17)) continue;
        const std::int32_t h = rd::i32(d, a + 21);
        if (h >= 1) {
            if (static_cast<std::size_t>(h) <= outputs.size() && outputs[h - 1].has_id) out.push_back({s.display_name(), outputs[h - 1].name});
        } else if (h == 0 && plays_keyed_instrument(d, a, size) && rd::u32(d, a + 43) == 1) {
            const std::uint64_t key = rd::u64(d, a + 68);
            if (key == 0) continue;
            std::string target = OTHER_INSTRUMENT;
            for (const auto& [name, k] : instruments)
                if (k == key) {
                    target = name;
                    break;
                }
            out.push_back({s.display_name(), std::move(target)});
        }
    }
}

}  // namespace zud
