/*
 * Supplies the out-of-line half of the byte helpers: reads that fail with a Fault, fixed-order
 * writes that append to a buffer, hexadecimal text in both directions, and buffer handling for
 * large or shared data. Range checks go through need_room, which calls read_past_end only on
 * failure.
 */
#include "common/bytes.hpp"

#ifdef __linux__
#include <sys/mman.h>
#endif
#include <cstdint>

namespace common {

void read_past_end(BytesView b, std::size_t o, std::size_t n) {
    throw Fault("a " + std::to_string(n * 8) + "-bit read at offset " + std::to_string(o) + " runs past the end of " +
                std::to_string(b.size()) + " bytes");
}

std::uint64_t be_n(BytesView b, std::size_t o, std::size_t n) {
    need_room(b, o, n);
    std::uint64_t v = 0;
    // The first byte ends up highest: 01 02 gives 0x0102. With n over 8 the room for all n is
    // still checked, but just the first 8 bytes count.
    for (std::size_t k = 0; k < n && k < 8; ++k) v = v << 8 | static_cast<std::uint8_t>(b[o + k]);
    return v;
}

void advise_large(void* p, std::size_t n) noexcept {
#ifdef __linux__
    constexpr std::size_t LARGE = std::size_t{2} << 20, FROM = std::size_t{8} << 20;
    if (n < FROM) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(p);
    // The start rounds up and the end rounds down, so the advice covers only whole 2 MB blocks
    // inside the buffer. A block of 8 MB starting at 1 MB is advised from 2 MB to 8 MB.
    const std::uintptr_t from = (begin + LARGE - 1) & ~(LARGE - 1), to = (begin + n) & ~(LARGE - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)p, (void)n;
#endif
}

Bytes SharedBytes::take() {
    // Moving the handle out first empties this object and leaves p as the one reference if nobody
    // else shares the buffer; with a plain copy the count would be at least 2 and the bytes would
    // always be copied.
    std::shared_ptr<Bytes> p = std::move(p_);
    if (!p) return Bytes();
    return p.use_count() == 1 ? std::move(*p) : *p;
}

const Bytes& SharedBytes::none() noexcept {
    static const Bytes empty;
    return empty;
}

void reserve_large(Bytes& b, std::size_t n) {
    // Must be read before reserve, which reallocates only when the capacity is too small; a buffer
    // that was already big enough gets no advice.
    const bool fresh = b.capacity() < n;
    b.reserve(n);
    if (fresh) advise_large(b.data(), b.capacity());
}

void put_le16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}
void put_le32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put_be16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v & 0xff));
}
void put_be32(Bytes& out, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

std::string hex(BytesView b) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.resize(b.size() * 2);
    for (std::size_t i = 0; i < b.size(); ++i) {
        auto c = static_cast<std::uint8_t>(b[i]);
        out[2 * i] = digits[c >> 4];
        out[2 * i + 1] = digits[c & 15];
    }
    return out;
}

Bytes unhex(std::string_view h) {
    auto val = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    Bytes out;
    int hi = -1;
    for (char c : h) {
        // A space is skipped only while no high digit is pending: "41 42" decodes to "AB", but "4
        // 1" reaches val and throws.
        if (c == ' ' && hi < 0) continue;
        int v = val(c);
        if (v < 0) throw Fault("not a hexadecimal digit in " + std::string(h));
        if (hi < 0) hi = v;
        else {
            out.push_back(static_cast<char>(hi << 4 | v));
            hi = -1;
        }
    }
    if (hi >= 0) throw Fault("odd number of hexadecimal digits in " + std::string(h));
    return out;
}

}  // namespace common
