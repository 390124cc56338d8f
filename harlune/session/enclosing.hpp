#pragma once
// Range lookups that stay linear on crafted sessions: the byte ranges that enclose each of a
// rising run of positions, found in one sweep over ranges given in ascending start order
// (ranges may nest, lie apart or cross); and the least value of any run of a list.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <queue>
#include <set>
#include <utility>
#include <vector>

namespace zud {

class EnclosingRanges {
public:
    using Range = std::pair<std::uint64_t, std::uint64_t>;  // start, one past the end
    explicit EnclosingRanges(std::vector<Range> ranges) : ranges_(std::move(ranges)) {}
    // Moves to pos (never lower than the position before): the ranges with start < pos < end
    // are those enclosing it.
    void move_to(std::uint64_t pos);
    // Among the enclosing ranges: the first in the list, and the shortest (the first of them
    // when several are as short).
    std::optional<std::size_t> first() const;
    std::optional<std::size_t> shortest() const;

private:
    std::vector<Range> ranges_;
    std::size_t next_ = 0;
    std::set<std::size_t> open_;
    std::set<std::pair<std::uint64_t, std::size_t>> by_length_;
    std::priority_queue<std::pair<std::uint64_t, std::size_t>, std::vector<std::pair<std::uint64_t, std::size_t>>, std::greater<>> by_end_;
};

// The least value of values[from, to), answered in constant time from a table of the minima
// of every run of a power-of-two length.
class RangeMinimum {
public:
    explicit RangeMinimum(std::vector<std::size_t> values);
    // from < to <= the number of values.
    std::size_t least(std::size_t from, std::size_t to) const;

private:
    std::vector<std::vector<std::size_t>> levels_;
};

}  // namespace zud
