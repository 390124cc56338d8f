// Focusrite Red's state rule.
#include "sorvant/plugins/makers/focusrite.hpp"

#include <stdexcept>

#include "common/text.hpp"

namespace focusrite {

namespace {

[[noreturn]] void bad(const std::string& why) { throw std::invalid_argument(why); }

bool all_zero(BytesView b) { return b.find_first_not_of('\0') == BytesView::npos; }

}  // namespace

std::pair<std::size_t, std::size_t> run_t(BytesView state) {
    const std::size_t i = state.find("tffp");
    if (i == BytesView::npos || i < 4) bad("no tffp block");
    const std::int64_t n = static_cast<std::int64_t>(common::le32(state, i - 4)) - 16;
    if (n <= 0 || n % 8 != 0 || i + 16 + static_cast<std::uint64_t>(n) > state.size())
        bad("the tffp block's length is not a run of 8-byte values");
    return {i + 16, static_cast<std::size_t>(n)};
}

std::pair<std::size_t, std::size_t> run_c(BytesView chunk) {
    const std::size_t j = chunk.find("JUCEPrivateData");
    if (j == BytesView::npos || chunk.size() < 8 || static_cast<std::int64_t>(common::le32(chunk, 0)) != static_cast<std::int64_t>(chunk.size()) - 16)
        bad("not REAPER's form of it (length word, JUCE data)");
    const BytesView data = j <= 8 ? BytesView() : chunk.substr(8, j - 8);
    const std::int64_t n = static_cast<std::int64_t>(data.size()) - 36;
    if (n <= 0 || n % 8 != 0 || !all_zero(data.substr(0, 20)) || !all_zero(data.substr(data.size() - 16)))
        bad("its frame is not the 20 and 16 zero bytes measured");
    return {28, static_cast<std::size_t>(n)};
}

Bytes fr_state(BytesView chunk, BytesView teacher_state) {
    const auto [a, n] = run_t(teacher_state);
    const auto [b, m] = run_c(chunk);
    if (m != n) bad(common::cfmt("%zu values where Pro Tools' form holds %zu", m / 8, n / 8));
    return Bytes(teacher_state.substr(0, a)) + Bytes(chunk.substr(b, n)) + Bytes(teacher_state.substr(a + n));
}

Bytes teacher_chunk(BytesView default_chunk, BytesView teacher_state) {
    const auto [a, n] = run_t(teacher_state);
    const auto [b, m] = run_c(default_chunk);
    if (m != n) bad("the default chunk holds another number of values");
    return Bytes(default_chunk.substr(0, b)) + Bytes(teacher_state.substr(a, n)) + Bytes(default_chunk.substr(b + n));
}

}  // namespace focusrite
