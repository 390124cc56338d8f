// The hand-made state converters and the pin header's input pin 2.
#include "sorvant/project/sorvant_handmade.hpp"

#include <bit>
#include <cstring>

#include "common/text.hpp"
#include "sorvant/plugins/reaeq2eq3.hpp"

namespace sorvant {

using common::Bytes;
using common::BytesView;

namespace {

// Builds Pro Tools plug-in states by splicing the payload of REAPER's state into bytes copied from
// a teacher's, and reads one pin header. Each converter compares sizes and fixed words with the
// one layout it knows and throws StateError on a mismatch, so a caller gets a whole state or none.
// The small helpers handle byte order, since both orders occur within a single state. Nothing is
// kept between calls.
bool all_zero(BytesView b) { return b.find_first_not_of('\0') == BytesView::npos; }

void put_be64(Bytes& out, std::size_t at, double v) {
    const auto u = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<char>(u >> (56 - 8 * i));
}

void set_be32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
}

float le_float(BytesView b, std::size_t at) { return std::bit_cast<float>(common::le32(b, at)); }

}  // namespace

Bytes bt_state(BytesView chunk, BytesView teacher) {
    if (chunk.size() < 8 || teacher.size() < 68) throw StateError("a state shorter than its head");
    // Held in 64 bits so that 4 + n cannot wrap for a length near 2^32. The size test below runs
    // first, which keeps the subtraction after it from going below zero.
    const std::uint64_t n = common::le32(chunk, 0);
    const auto sentence = "REAPER's state is not a length, a body and a preset name";
    if (4 + n > chunk.size() || chunk.size() - (4 + n) < 4) throw StateError(sentence);
    const std::uint64_t m = common::le32(chunk, 4 + n);
    if (chunk.size() - (4 + n) != 4 + m) throw StateError(sentence);
    if (teacher.substr(16, 12) != "iZtpZBT0ZBT0" || teacher.substr(32, 24) != "\x17" "Complete Controls State")
        throw StateError("the teacher's state does not begin as BreakTweaker's does");
    Bytes out(teacher.substr(0, 64));
    // The length counts all but the first 12 bytes: a body of 5 makes 64 + 5 + 4 = 73 bytes and a
    // length of 61. The preset name is measured but not carried over.
    const auto len = static_cast<std::uint32_t>(n + 56);
    common::set_le32(out, 4, len);
    set_be32(out, 8, len);
    out.append(chunk.substr(4, n));
    out.append(4, '\0');
    return out;
}

Bytes ott_state(BytesView chunk, BytesView teacher) {
    if (chunk.size() != 96 || common::le32(chunk, 0) != 80 || common::le32(chunk, 4) != 1)
        throw StateError("REAPER's state is not 96 bytes beginning 80, 1");
    float values[22];
    for (std::size_t k = 0; k < 22; ++k) values[k] = le_float(chunk, 8 + 4 * k);
    if (teacher.size() < 55 || teacher.substr(28, 27) != "elckComplete Controls State")
        throw StateError("the teacher's state is not a Complete Controls State list");
    const std::size_t run = teacher.find(BytesView("\x01\x01\x01\x01", 4), 28);
    std::size_t p = run == BytesView::npos ? 3 : run + 4;
    // The walk searches the teacher and writes to this copy, so a new value is never mistaken for
    // the zeros that end a name.
    Bytes out(teacher);
    std::size_t k = 0;
    while (p + 5 <= teacher.size() && teacher.substr(p, 5) == "d_ctl") {
        // Two zeros end the name and eight value bytes follow. With d_ctl3 at p, e is p + 6, the
        // value starts at p + 8 and the next entry at p + 16.
        const std::size_t e = teacher.find(BytesView("\0\0", 2), p + 2);
        // An entry with no end to its name, or whose value runs past the state, is no entry read.
        if (e == BytesView::npos || e + 10 > teacher.size())
            throw StateError(common::cfmt("the list's entry at byte %zu is not a name and a value", p));
        // Keeps values[k] inside its 22 elements.
        if (k >= 22) throw StateError("the list holds more entries than REAPER's state holds values");
        put_be64(out, e + 2, static_cast<double>(values[k]));
        p = e + 10;
        ++k;
    }
    // Compared as floats, so -0.0 passes and a NaN does not.
    bool rest_zero = true;
    for (std::size_t i = k; i < 22; ++i) rest_zero = rest_zero && values[i] == 0.0f;
    if (k != 19 || !rest_zero || (p < teacher.size() && !all_zero(teacher.substr(p))))
        throw StateError(common::cfmt("the list holds %zu entries (19 read), or REAPER's last values are not zero, "
                                      "or something follows the list",
                                      k));
    return out;
}

Bytes ll_state(BytesView chunk, BytesView teacher) {
    if (chunk.size() < 16 || teacher.size() < 64) throw StateError("a state shorter than its head");
    const std::uint64_t n = common::le32(chunk, 0);
    if (common::le32(chunk, 4) != 1 || chunk.size() != n + 16 || !all_zero(chunk.substr(chunk.size() - 8)))
        throw StateError("REAPER's state is not a length, 1, the patch's text and eight zero bytes");
    if (teacher.substr(16, 24) != "AAS LLZ4AASNVST VST data")
        throw StateError("the teacher's state does not begin as Lounge Lizard's does");
    // A text of 5 bytes gives 131150 bytes in all, with 131138 at byte 4 and 61 at byte 8.
    const std::uint64_t total = 2 * n + 131140;
    Bytes out(teacher.substr(0, 56));
    common::set_le32(out, 4, static_cast<std::uint32_t>(total - 12));
    set_be32(out, 8, static_cast<std::uint32_t>(n + 56));
    out.append(8, '\0');
    out.append(chunk.substr(8));
    out.resize(total, '\0');
    return out;
}

bool pin2_cut(const std::vector<std::string>& lines) {
    if (lines.empty()) return false;
    for (const char c : lines[0])
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    const auto head = reaeq2eq3::lenient_b64(lines[0]);
    if (!head || head->size() < 12) return false;
    // Input masks take 8 bytes each from byte 12, so input 2's is at bytes 20 to 27. With a count
    // below 2 those bytes are not an input's mask, whatever they hold.
    if (common::le32(*head, 4) != 0xFEED5EEEu || common::le32(*head, 8) < 2) return false;
    if (head->size() < 28) return false;
    return common::le32(*head, 20) == 0 && common::le32(*head, 24) == 0;
}

}  // namespace sorvant
