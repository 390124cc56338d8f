// Klevgrand's state rule.
#include "sorvant/plugins/makers/klevjuce.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace klevjuce {

namespace {

[[noreturn]] void bad(const std::string& why) { throw std::invalid_argument(why); }

// An empty view counts as all zero.
bool all_zero(BytesView b) { return b.find_first_not_of('\0') == BytesView::npos; }

const BytesView JUCE = "JUCEPrivateData";

// Where REAPER's float row of n floats begins.
std::size_t row_at(BytesView chunk, std::size_t n) {
    // The size test comes before the substr, so j - 8 cannot wrap, and it also demands at least
    // eight bytes ahead of the row. With n = 2 and the data at 24, the row starts at 24 - 8 - 8 =
    // 8, the lowest offset allowed.
    const std::size_t j = chunk.find(JUCE);
    if (j == BytesView::npos || j < 16 + 4 * n || !all_zero(chunk.substr(j - 8, 8)))
        bad("not REAPER's form of it (floats, eight zero bytes, JUCE data)");
    return j - 8 - 4 * n;
}

}  // namespace

std::vector<std::pair<std::size_t, Bytes>> list_of(BytesView state) {
    const std::size_t i = state.find("Complete Controls State");
    if (i == BytesView::npos) bad("no named control list");
    std::vector<std::pair<std::size_t, Bytes>> got;
    std::size_t k = state.find("d_", i);
    // k may have been moved past the end by the last value, so it is compared with the size before
    // substr, which throws for a start beyond it.
    while (k != BytesView::npos && k < state.size() && state.substr(k, 2) == "d_") {
        const std::size_t z = state.find('\0', k);
        if (z == BytesView::npos) bad("the list's last name has no zero byte after it");
        // The name's field is rounded up to a multiple of four with at least one zero byte: a name
        // of 3 bytes takes 4, one of 8 takes 12.
        const std::size_t e = k + 4 * ((z - k) / 4 + 1);
        got.emplace_back(e, Bytes(state.substr(k + 2, z - k - 2)));
        k = e + 8;
    }
    if (got.empty()) bad("an empty control list");
    return got;
}

Bytes floats_c(BytesView chunk, std::size_t n) { return Bytes(chunk.substr(row_at(chunk, n), 4 * n)); }

// The list is read first, since its length n is the only thing that tells how many floats the
// chunk holds. A bad teacher is therefore reported before a bad chunk.
Bytes kj_state(BytesView chunk, BytesView teacher_state) {
    const auto list = list_of(teacher_state);
    const std::size_t n = list.size();
    if (teacher_state.size() < 4 * n + 4 || !all_zero(teacher_state.substr(teacher_state.size() - 4)))
        bad("the teacher does not end as measured");
    const Bytes row = floats_c(chunk, n);
    Bytes out(teacher_state);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = list[i].first;
        if (at + 8 > out.size()) bad("the list's values run past the end of the teacher's state");
        std::uint32_t f = 0;
        // The row is little-endian and the list big-endian. For 0.5 the bytes 00 00 00 3f become
        // 0x3f000000, then the double 3f e0 and six zeros. The cast to unsigned char keeps high
        // bytes from being sign-extended.
        for (int b = 3; b >= 0; --b) f = f << 8 | static_cast<unsigned char>(row[4 * i + b]);
        const auto d = std::bit_cast<std::uint64_t>(static_cast<double>(std::bit_cast<float>(f)));
        for (int b = 0; b < 8; ++b) out[at + b] = static_cast<char>(d >> (8 * (7 - b)) & 0xff);
    }
    out.replace(out.size() - 4 - 4 * n, 4 * n, row);
    return out;
}

Bytes teacher_chunk(BytesView default_chunk, BytesView teacher_state) {
    const std::size_t n = list_of(teacher_state).size();
    if (teacher_state.size() < 4 * n + 4) bad("the teacher does not end as measured");
    const BytesView row = teacher_state.substr(teacher_state.size() - 4 - 4 * n, 4 * n);
    const std::size_t at = row_at(default_chunk, n);
    return Bytes(default_chunk.substr(0, at)) + Bytes(row) + Bytes(default_chunk.substr(at + 4 * n));
}

}  // namespace klevjuce
