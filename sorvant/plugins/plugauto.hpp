#pragma once
// Plug-in automation lanes of an insert: the lane block (0x260f) with its breakpoint run and
// record tail, built from a control's terms and read back byte for byte; the lane value scale;
// the survey of every insert of a session with its lane list and 326-byte run; and the lane
// check tool, plugauto --check | --list FILE.zud.
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"

namespace plugauto {

using common::Bytes;
using common::BytesView;
using ptxtree::Block;

inline const Bytes HEAD("\x01\x46\x01\x00", 4);
inline const Bytes MID("\x00\x01\x01\x00\x00\x00\x00\x00", 8);
// 10^12, the tick origin of a tick-based lane.
inline const Bytes TICK_BASE("\x00\x10\xa5\xd4\xe8\x00\x00\x00", 8);

// One lane as an insert's "__lanes" lists it: the control's name, Pro Tools' control number,
// the plug-in's own id of the control, the value before the first breakpoint (0 to 1), the
// breakpoints (position in samples, or in ticks where ticks is set; value 0 to 1).
struct LaneTerms {
    Bytes name;
    std::int64_t cid = 0;
    Bytes ident;
    double init = 0.0;
    std::vector<std::pair<std::int64_t, double>> pts;
    bool ticks = false;
    bool operator==(const LaneTerms&) const = default;
};
using Lanes = std::vector<LaneTerms>;

// A lane as stored.
struct Lane {
    Bytes name;
    std::uint32_t id = 0;
    Bytes mid;
    Bytes ident;
    Bytes flag;  // 2 bytes
    Bytes base;  // 8 bytes
    std::int32_t init = 0;
    std::vector<std::pair<std::uint32_t, std::int32_t>> pts;
    bool operator==(const Lane&) const = default;
};

// The lane number of a control value: nearest whole number to (x - 0.5) * 2^31, halves to
// even, held to -2^30 .. 2^30 - 1. A value that is not finite is an error.
std::int32_t value(double x);
// The control value of a lane number, not held to 0 .. 1.
double norm(std::int64_t v);

// A new 0x260f; refuses a name, id or own id of a kind not read and breakpoints out of order.
std::unique_ptr<Block> make_lane(BytesView name, std::int64_t cid, BytesView ident, double init,
                                 const std::vector<std::pair<std::int64_t, double>>& pts, bool ticks = false);
std::unique_ptr<Block> make_lane(const LaneTerms& t);
// Reads one lane block; refuses every form but the one written.
Lane parse_lane(const Block& ln);
Bytes build_run(const Lane& p);
Bytes build_tail(const Lane& p);

// ---- the survey ---------------------------------------------------------------------------

struct InsertEntry {
    Bytes track;
    int member = 0;  // place among all child blocks of the insert list
    Bytes type_name;
    Block* slot = nullptr;
    Block* lanes = nullptr;  // the slot's first 0x2614
    Bytes run;               // the run after the 0x260e, empty where there is none
};
// Every plug-in insert of every track, tracks in the track name list's order.
std::vector<InsertEntry> inserts(const ptxtree::Tree& tree);

// plugauto --check FILE.zud | --list FILE.zud: 0 when every lane read was built again to the
// byte, 1 when one was not, 2 for other arguments.
int main(const std::vector<std::string>& a, std::ostream& out);

}  // namespace plugauto
