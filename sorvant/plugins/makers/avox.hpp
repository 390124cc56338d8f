#pragma once
// Antares' XML-state plug-ins (the AVOX plug-ins, Harmony Engine, Mic Mod): REAPER's XML
// document with every parameter renamed to Pro Tools' id and listed in Pro Tools' order, set
// into a teacher's state in place of its own document, its length words moved. Refusals are
// std::invalid_argument with one sentence.
#include <set>
#include <string>
#include <utility>

#include "common/bytes.hpp"

namespace avox {

using common::Bytes;
using common::BytesView;

// The signatures this rule serves: those of the id table.
extern const std::set<std::string> SIGS;

// The place (start, end) of the XML document in b, from "<?xml" to the end of the first
// "</SessionChunkData>" after it.
std::pair<std::size_t, std::size_t> xml_of(BytesView b);
// The Pro Tools state of the plug-in of signature sig from REAPER's chunk and a teacher state.
Bytes avox_state(BytesView chunk, BytesView teacher_state, const std::string& sig);

}  // namespace avox
