#pragma once
// The track order of a session rewritten: the name list, both 0x251a sets, the 0x210b run and
// the strips put in the wanted order, every place that names a track by its number renumbered,
// and the offset index rewritten to match; and the read-back listing of a session's tracks.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/session/tracklists.hpp"

namespace reorder {

using common::Bytes;
using common::BytesView;

// Strip content type -> steps of the index entry that hangs off its track's number.
inline const std::map<unsigned, std::size_t> STRIP_STEPS = {{0x261c, 4}, {0x261e, 4}, {0x261d, 4}, {0x2621, 3}};

// One track as the session shows it.
struct Row {
    int number = 0;      // its place in the name list, from 1
    std::string kind;    // the kind's word
    Bytes name;
    int shown = 0;       // among the shown tracks from 1; 0 when hidden
    bool operator==(const Row&) const = default;
};

// The tracks of a session's file bytes in their order, read with the kinds given in any order.
std::vector<Row> read(BytesView raw, const tracklists::Kinds& kinds = tracklists::Kinds());
// The same, read on raw's own bytes, made plain for the reading and scrambled back as it ends:
// the session is never held twice.
std::vector<Row> read_in_place(Bytes& raw, const tracklists::Kinds& kinds = tracklists::Kinds());

// The 4-byte run of a strip that holds its track number; refusals begin with `what`.
ptxtree::Raw* idx_run(ptxtree::Block* strip, const std::string& what);

// raw file bytes and every track's name (bytes) in the order wanted -> (new file bytes, log);
// IN's lists are read with the kinds given in any order.
std::pair<Bytes, std::vector<std::string>> reorder(BytesView raw_in, const std::vector<Bytes>& names,
                                                   const tracklists::Kinds& kinds = tracklists::Kinds());

// The command line: IN.zud OUT.zud NAME [NAME ...], or --read FILE.zud.
int main(const std::vector<std::string>& argv);

}  // namespace reorder
