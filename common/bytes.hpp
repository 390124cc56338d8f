#pragma once
// Byte strings: session runs, file contents and names as stored.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace common {

// A byte string owns arbitrary bytes (NULs included); a view borrows them.
using Bytes = std::string;
using BytesView = std::string_view;

// A fault: a program error or a read past the end of the data. Never a refusal.
class Fault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A refusal: the input holds something the code was not taught; one sentence.
class Refuse : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline std::uint8_t byte_at(BytesView b, std::size_t i) {
    if (i >= b.size())
        throw Fault("byte read at " + std::to_string(i) + " past the end of " +
                    std::to_string(b.size()) + " bytes");
    return static_cast<std::uint8_t>(b[i]);
}

// The fault of an n-byte read at o that runs past the end of b.
[[noreturn]] void read_past_end(BytesView b, std::size_t o, std::size_t n);
inline void need_room(BytesView b, std::size_t o, std::size_t n) {
    if (o > b.size() || b.size() - o < n) [[unlikely]]
        read_past_end(b, o, n);
}

// Little-endian and big-endian reads, bounds-checked; inline, since readers make them by the
// million.
inline std::uint16_t le16(BytesView b, std::size_t o) {
    need_room(b, o, 2);
    const auto* q = reinterpret_cast<const unsigned char*>(b.data() + o);
    return static_cast<std::uint16_t>(q[0] | q[1] << 8);
}
inline std::uint32_t le32(BytesView b, std::size_t o) {
    need_room(b, o, 4);
    const auto* q = reinterpret_cast<const unsigned char*>(b.data() + o);
    return static_cast<std::uint32_t>(q[0]) | static_cast<std::uint32_t>(q[1]) << 8 | static_cast<std::uint32_t>(q[2]) << 16 |
           static_cast<std::uint32_t>(q[3]) << 24;
}
inline std::uint64_t le64(BytesView b, std::size_t o) {
    need_room(b, o, 8);
    return static_cast<std::uint64_t>(le32(b, o)) | static_cast<std::uint64_t>(le32(b, o + 4)) << 32;
}
inline std::uint16_t be16(BytesView b, std::size_t o) {
    need_room(b, o, 2);
    const auto* q = reinterpret_cast<const unsigned char*>(b.data() + o);
    return static_cast<std::uint16_t>(q[0] << 8 | q[1]);
}
inline std::uint32_t be32(BytesView b, std::size_t o) {
    need_room(b, o, 4);
    const auto* q = reinterpret_cast<const unsigned char*>(b.data() + o);
    return static_cast<std::uint32_t>(q[0]) << 24 | static_cast<std::uint32_t>(q[1]) << 16 | static_cast<std::uint32_t>(q[2]) << 8 |
           static_cast<std::uint32_t>(q[3]);
}
// le16, le32 and le64 at a signed offset; a negative one is a fault.
inline std::uint16_t u16(BytesView b, std::int64_t o) {
    if (o < 0) throw Fault("a 16-bit read at a negative offset");
    return le16(b, static_cast<std::size_t>(o));
}
inline std::uint32_t u32(BytesView b, std::int64_t o) {
    if (o < 0) throw Fault("a 32-bit read at a negative offset");
    return le32(b, static_cast<std::size_t>(o));
}
inline std::uint64_t u64(BytesView b, std::int64_t o) {
    if (o < 0) throw Fault("a 64-bit read at a negative offset");
    return le64(b, static_cast<std::size_t>(o));
}
// The big-endian unsigned number of the n bytes (at most 8) at o.
std::uint64_t be_n(BytesView b, std::size_t o, std::size_t n);
// The little-endian unsigned number of the n bytes (at most 8) at o.
inline std::uint64_t le_n(BytesView b, std::size_t o, std::size_t n) {
    need_room(b, o, n);
    std::uint64_t v = 0;
    for (std::size_t k = n < 8 ? n : 8; k-- > 0;) v = v << 8 | static_cast<std::uint8_t>(b[o + k]);
    return v;
}

void put_le16(Bytes& out, std::uint16_t v);
void put_le32(Bytes& out, std::uint32_t v);
void put_be16(Bytes& out, std::uint16_t v);
void put_be32(Bytes& out, std::uint32_t v);

// Bytes shared read only: a copy of the handle is no copy of the bytes. New bytes assigned take
// a buffer of their own, so a holder of the old one goes on reading the old bytes.
class SharedBytes {
public:
    SharedBytes() = default;
    SharedBytes(Bytes b) : p_(std::make_shared<Bytes>(std::move(b))) {}
    SharedBytes& operator=(Bytes b) {
        p_ = std::make_shared<Bytes>(std::move(b));
        return *this;
    }
    const Bytes& bytes() const noexcept { return p_ ? *p_ : none(); }
    operator const Bytes&() const noexcept { return bytes(); }
    operator BytesView() const noexcept { return bytes(); }
    std::size_t size() const noexcept { return bytes().size(); }
    bool empty() const noexcept { return bytes().empty(); }
    const char* data() const noexcept { return bytes().data(); }
    // The bytes handed over, moved where no other holds them, else copied; this is left empty.
    Bytes take();
    // A holder of the same buffer.
    std::shared_ptr<const Bytes> share() const noexcept { return p_; }
    friend bool operator==(const SharedBytes& a, BytesView b) noexcept { return BytesView(a.bytes()) == b; }

private:
    static const Bytes& none() noexcept;
    std::shared_ptr<Bytes> p_;
};

// Reserves room for n bytes in b; a buffer of many megabytes is asked of the system in large
// pages, so filling it takes a few page faults instead of one per 4 KB.
void reserve_large(Bytes& b, std::size_t n);
// The same advice for a block of n bytes at p, not yet touched.
void advise_large(void* p, std::size_t n) noexcept;

// Writes v at offset o of b (which must already hold the four bytes).
template <class Buffer>
inline void set_le32(Buffer& b, std::size_t o, std::uint32_t v) {
    need_room(BytesView(b.data(), b.size()), o, 4);
    for (int i = 0; i < 4; ++i) b[o + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}
template <class Buffer>
inline void set_be32(Buffer& b, std::size_t o, std::uint32_t v) {
    need_room(BytesView(b.data(), b.size()), o, 4);
    for (int i = 0; i < 4; ++i) b[o + i] = static_cast<char>((v >> (8 * (3 - i))) & 0xff);
}

// Lowercase hexadecimal, two digits per byte, no separators.
std::string hex(BytesView b);
// The bytes of a hexadecimal text (spaces allowed between pairs); a fault on odd or bad digits.
Bytes unhex(std::string_view h);

}  // namespace common
