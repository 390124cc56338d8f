/*
 * Scans the session bytes one position at a time for fader records and stores each level under the
 * index of the first VCA strip that wholly encloses the record.
 */
#include "harlune/session/vca.hpp"

namespace zud {

namespace {
constexpr std::uint16_t VCA_FADER = 0x2514;
}

void find_vca_faders(BytesView d, const std::vector<StripBlock>& strips, std::map<std::size_t, std::int32_t>& levels) {
    const std::uint64_t length = d.size();
    for (std::uint64_t i = 0; i + 14 <= length; ++i) {
        if (rd::u8(d, i) != 0x5a || rd::u8(d, i + 2) != 0 || rd::u16(d, i + 7) != VCA_FADER || rd::head_block(d, i)) continue;
        const std::uint64_t a = rd::u32(d, i + 3);
        // The size counts from i + 7, so the block ends at i + a + 7.
        if (a < 13 || i + a + 7 > length) continue;
        for (std::size_t j = 0; j < strips.size(); ++j)
            if (strips[j].type == STRIP_VCA && strips[j].start < i && strips[j].end >= i + a + 7) {
                levels[j] = rd::i32(d, i + 9);
                break;
            }
    }
}

}  // namespace zud
