/*
 * Builds and parses the bytes of one fade: a zero head, a byte packing two widths, two zero bytes,
 * a pre and a total length in just the bytes they need, then kind, slope and a tail laid out by
 * kind. record_into does the writing and record wraps it to return a Bytes. read_record takes the
 * same layouts apart, so an offset changed in one has to change in the other.
 */
#include "sorvant/writers/clips/faderecord.hpp"

#include <cstring>
#include <stdexcept>

#include "common/text.hpp"
#include "container/blocks.hpp"
#include "sorvant/writers/clips/addclips.hpp"

namespace addfades {

using blocks::need;
using common::cfmt;

namespace {

using ll = long long;

// v in n bytes, little-endian, appended to b.
void put_le(Bytes& b, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b += static_cast<char>((v >> (8 * i)) & 0xff);
}
// Tests the half-open range [from, to) without comparing it to d.size(), so callers check the size
// first.
bool zeros(BytesView d, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
        if (d[i] != '\0') return false;
    return true;
}

}  // namespace

int width(std::uint64_t v) { return addclips::width(v); }

namespace {

void check_shape(Shape s) {
    if (s.first < 0 || s.first > 255 || s.second < -32768 || s.second > 32767)
        throw std::invalid_argument(cfmt("a shape of (%d, %d) is out of range", s.first, s.second));
}

// The shape's three bytes appended to b.
void put_shape(Bytes& b, Shape s) {
    check_shape(s);
    b += static_cast<char>(s.first);
    put_le(b, static_cast<std::uint16_t>(s.second), 2);
}

}  // namespace

Bytes shape_bytes(Shape s) {
    Bytes b;
    put_shape(b, s);
    return b;
}

Bytes record(int kind, int slope, std::int64_t pre, std::int64_t total, Shape out_shape, Shape in_shape) {
    RecordBytes buf;
    return Bytes(buf.data(), record_into(buf, kind, slope, pre, total, out_shape, in_shape));
}

std::size_t record_into(RecordBytes& buf, int kind, int slope, std::int64_t pre, std::int64_t total, Shape out_shape,
                        Shape in_shape) {
    need(total > 0 && total < 4294967296LL && pre >= 0 && pre <= total,
         [&] { return cfmt("a fade of %lld samples (%lld before its place) cannot be written", ll(total), ll(pre)); });
    const int wp = width(static_cast<std::uint64_t>(pre)), wt = width(static_cast<std::uint64_t>(total));
    // The gaps below are made by moving n on without writing, so they are zero only because of
    // this fill, also when the buffer is reused.
    buf.fill('\0');
    std::size_t n = HEAD.size();
    std::memcpy(buf.data(), HEAD.data(), n);
    auto le = [&](std::uint64_t v, int w) {
        for (int i = 0; i < w; ++i) buf[n++] = static_cast<char>((v >> (8 * i)) & 0xff);
    };
    auto shape = [&](Shape s) {
        check_shape(s);
        buf[n++] = static_cast<char>(s.first);
        le(static_cast<std::uint16_t>(s.second), 2);
    };
    // The total's width goes in the high four bits and pre's in the low four: pre 300 and total
    // 1000 take 2 bytes each, giving 0x22. A pre of 0 has width 0 and adds no bytes.
    buf[n++] = static_cast<char>(wt * 16 + wp);
    n += 2;
    le(static_cast<std::uint64_t>(pre), wp);
    le(static_cast<std::uint64_t>(total), wt);
    buf[n++] = static_cast<char>(kind);
    buf[n++] = static_cast<char>(slope);
    if (kind == 3) {
        n += 4;
        shape(in_shape);
        shape(out_shape);
    } else if (kind == 2) {
        n += 10;
        shape(out_shape);
    } else {
        n += 10;
        shape(out_shape);
        n += 4;
        shape(in_shape);
    }
    return n;
}

std::optional<Record> read_record(BytesView d) {
    if (d.size() < 10 || d.substr(0, 5) != HEAD || d[6] != '\0' || d[7] != '\0') return std::nullopt;
    const int wp = static_cast<unsigned char>(d[5]) & 0x0f, wt = static_cast<unsigned char>(d[5]) >> 4;
    if (wp > 4 || wt > 4) return std::nullopt;
    // Where the kind byte sits: with both widths 2 it is at 12. The next test makes sure kind and
    // slope exist before r[0] and r[1] are read.
    const std::size_t k = 8 + static_cast<std::size_t>(wp + wt);
    if (d.size() < k + 2) return std::nullopt;
    const BytesView r = d.substr(k);
    auto shape = [&](std::size_t o) {
        return Shape{static_cast<unsigned char>(r[o]), static_cast<std::int16_t>(common::le_n(r, o + 1, 2))};
    };
    Record rec{static_cast<unsigned char>(r[0]), static_cast<unsigned char>(r[1]), common::le_n(d, 8, wp), common::le_n(d, 8 + wp, wt)};
    // The size is tested first in each branch, which keeps the later indexes inside r. Here 12 is
    // kind, slope, 4 zeros, the in shape at 6 and the out shape at 9.
    if (rec.kind == 3 && r.size() == 12 && zeros(r, 2, 6)) {
        rec.out = shape(9);
        rec.in = shape(6);
    } else if (rec.kind == 2 && r.size() == 15 && zeros(r, 2, 12)) {
        rec.out = shape(12);
    } else if (rec.kind == 1 && r.size() == 22 && zeros(r, 2, 12) && zeros(r, 15, 19)) {
        rec.out = shape(12);
        rec.in = shape(19);
    } else {
        return std::nullopt;
    }
    return rec;
}

}  // namespace addfades
