#pragma once
// The fade record: the body of a 0x262f in the session's fade list (0x2630 > 0x262f), written
// and read back.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "common/bytes.hpp"

namespace addfades {

using common::Bytes;
using common::BytesView;

// A shape: TYPE (0 a power curve, 1 the S curve) and its signed VALUE.
using Shape = std::pair<int, int>;

inline const Bytes HEAD(5, '\0');

// The bytes a value takes in a record: 0 for 0, else its bits rounded up to bytes.
int width(std::uint64_t v);
// TYPE as a byte, VALUE as a signed 16-bit; std::invalid_argument outside those ranges.
Bytes shape_bytes(Shape s);

struct Record {
    int kind = 0;
    int slope = 0;
    std::uint64_t pre = 0;
    std::uint64_t total = 0;
    Shape out{0, 0};
    Shape in{0, 0};
    bool operator==(const Record&) const = default;
};
// The body of a 0x262f; refuses a total outside 1 to 2^32 - 1 or a pre outside 0 to total. A
// fade out holds no in shape.
Bytes record(int kind, int slope, std::int64_t pre, std::int64_t total, Shape out_shape, Shape in_shape);
// The same body written into `buf` (at most the head, 3 bytes, two 4-byte lengths and 24 more);
// returns its length.
using RecordBytes = std::array<char, 48>;
std::size_t record_into(RecordBytes& buf, int kind, int slope, std::int64_t pre, std::int64_t total, Shape out_shape,
                        Shape in_shape);
// The record of a body, or none when it is not one of the three layouts (or names a value
// wider than 4 bytes). Never fails.
std::optional<Record> read_record(BytesView d);

}  // namespace addfades
