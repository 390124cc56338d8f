#pragma once
// The timecode rate and session start: the one raw run of the top-level 0x204d block, read
// and written for the nineteen rates, the session tool step that writes them, and the
// developer's command line.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"

namespace settc {

using common::Bytes;
using common::BytesView;

struct Rate {
    std::string name;
    std::uint32_t base = 0, full = 0;
    std::uint32_t mult = 1;  // full-rate frames in one base-rate frame
    bool drop = false, three = false;
    long long fps_num = 0, fps_den = 1;  // the exact frame rate
};
// The rates in the order refusals list them.
extern const std::vector<Rate> RATES;
// The row of a rate name; none when it is not one.
const Rate* rate_of(const std::string& name);
// Full rate code -> rate name.
extern const std::map<std::uint32_t, std::string> BY_FULL;

struct Run {
    std::uint32_t base = 0;
    Bytes five;
    std::uint32_t bstart = 0;
    Bytes eight;
    std::uint32_t t1 = 0;
    Bytes s1;
    std::uint32_t full = 0, fstart = 0, t2 = 0;
    Bytes s2;
};
Run parse(BytesView d);
Bytes build(BytesView d, const std::string& rate, std::int64_t start);
ptxtree::Raw* the_run(const ptxtree::Tree& tree);

// (rate name, start in frames at that rate).
using Timecode = std::pair<std::string, std::int64_t>;
Timecode read_tc(BytesView raw);
std::pair<Bytes, std::vector<std::string>> set_tc(BytesView raw_in, const std::string& rate, std::int64_t start);

int main(const std::vector<std::string>& argv);

}  // namespace settc
