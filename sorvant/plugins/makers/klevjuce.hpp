#pragma once
// Klevgrand's FreeAMP and SyndtSphere: REAPER's row of floats before JUCE's private data,
// written into a teacher's state twice, as the doubles of its named control list and as the
// float row before its last four bytes. Refusals are std::invalid_argument with one sentence.
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"

namespace klevjuce {

using common::Bytes;
using common::BytesView;

// FreeAMP's and SyndtSphere's signatures.
inline const std::vector<std::string> SIGS = {"KlevBafr", "KlevPjss"};

// The named list's entries: (offset of the 8-byte double, name), in order.
std::vector<std::pair<std::size_t, Bytes>> list_of(BytesView state);
// The 4n bytes of REAPER's float row.
Bytes floats_c(BytesView chunk, std::size_t n);
// The teacher's state with REAPER's floats in its list and its tail.
Bytes kj_state(BytesView chunk, BytesView teacher_state);
// REAPER's default chunk with the teacher's float row in place of its own.
Bytes teacher_chunk(BytesView default_chunk, BytesView teacher_state);

}  // namespace klevjuce
