#include "harlune/session/midichunks.hpp"

#include <iterator>
#include <utility>

#include "harlune/session/blocks.hpp"

namespace zud {

namespace {

constexpr std::uint16_t MIDI_BLOCK = 0x2000;

bool tag_at(BytesView d, std::uint64_t m, std::string_view tag) { return rd::fits(d, m, tag.size()) && d.substr(m, tag.size()) == tag; }

// An event run at m ("MdES"); the position after it, or 0 when its lengths do not add up.
std::uint64_t event_run(BytesView d, std::uint64_t m, std::vector<MidiEventBytes>& into) {
    const std::uint64_t length = d.size();
    const std::uint64_t f = rd::u32(d, m + 17);
    const std::uint64_t g = m + 21 + f;
    if (f < 4 || g > length) return 0;
    const std::uint64_t count = rd::u32(d, m + 21);
    std::vector<MidiEventBytes> events;
    std::uint64_t e = m + 25;
    for (std::uint64_t k = 0; k < count; ++k) {
        if (e + 19 > g || rd::u8(d, e + 8) != 1) return 0;
        const std::uint64_t n = rd::u32(d, e + 15);
        if (rd::u32(d, e + 10) != n + 5 || e + 19 + n > g) return 0;
        events.push_back({rd::u40(d, e), Bytes(d.substr(e + 19, n))});
        e += 19 + n;
    }
    if (e != g) return 0;
    std::move(events.begin(), events.end(), std::back_inserter(into));
    return g;
}

// A controller run at m ("MdCDS"); the position after it, or 0 when it does not read.
std::uint64_t controller_run(BytesView d, std::uint64_t m, std::vector<MidiControlPoint>& into) {
    const std::uint64_t length = d.size();
    const std::uint64_t g = rd::u32(d, m + 17);
    const std::uint8_t kind = rd::u8(d, m + 21);
    if (g < 2 || (kind != MIDI_PITCH_BEND && kind != MIDI_CONTROLLER && kind != MIDI_AFTERTOUCH)) return 0;
    const std::uint8_t number = rd::u8(d, m + 22);
    if (m + g + 35 > length || !tag_at(d, m + g + 21, "MdCD")) return 0;
    const std::uint64_t c = rd::u32(d, m + g + 31);
    if (rd::u32(d, m + g + 27) != 12 * c + 4 || m + g + 35 + 12 * c > length) return 0;
    const std::uint64_t first = m + g + 35;
    for (std::uint64_t k = 0; k < c; ++k) into.push_back({kind, number, rd::u40(d, first + 12 * k), rd::i32(d, first + 12 * k + 8)});
    return first + 12 * c;
}

}  // namespace

void find_midi_chunks(BytesView data, std::vector<MidiChunkStreams>& out) {
    out.clear();
    std::vector<SessionBlock> top;
    top_blocks(data, top);
    for (const SessionBlock& b : top) {
        if (b.content_type != MIDI_BLOCK) continue;
        // Every read stops at the block's end.
        const BytesView d = data.substr(0, b.end());
        const std::uint64_t length = d.size();
        const std::size_t first = out.size();
        for (std::uint64_t m = b.offset; m + 17 <= length;) {
            if (tag_at(d, m, "MdNLB")) {
                MidiChunkStreams c;
                c.note_count = rd::u32(d, m + 11);
                c.origin = m + 20 < length && c.note_count != 0 ? rd::u40(d, m + 15) : 0;
                out.push_back(std::move(c));
                ++m;
                continue;
            }
            if (out.size() == first) {
                ++m;
                continue;
            }
            if (m + 25 < length && tag_at(d, m, "MdES") && tag_at(d, m + 10, "MdTE") && tag_at(d, m + 14, "L")) {
                const std::uint64_t next = event_run(d, m, out.back().events);
                m = next ? next : m + 1;
                continue;
            }
            if (m + 23 < length && tag_at(d, m, "MdCDS") && tag_at(d, m + 11, "Mdss")) {
                const std::uint64_t next = controller_run(d, m, out.back().controls);
                m = next ? next : m + 1;
                continue;
            }
            ++m;
        }
    }
}

}  // namespace zud
