#pragma once
// Focusrite's Red 2 EQ and Red 3 Compressor: both hosts hold the same run of 8-byte values, in
// REAPER's chunk between zero bytes and JUCE's private data, in Pro Tools' state inside
// Focusrite's "tffp" frame; the teacher's frame is kept around REAPER's run. Refusals are
// std::invalid_argument with one sentence.
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"

namespace focusrite {

using common::Bytes;
using common::BytesView;

// Red 2 EQ's and Red 3 Compressor's signatures.
inline const std::vector<std::string> SIGS = {"FCUSrd2E", "FCUSrd3C"};

// (start, length) of the value run in a Pro Tools state, and in REAPER's chunk.
std::pair<std::size_t, std::size_t> run_t(BytesView state);
std::pair<std::size_t, std::size_t> run_c(BytesView chunk);
// The teacher's state with REAPER's run in place of its own.
Bytes fr_state(BytesView chunk, BytesView teacher_state);
// REAPER's default chunk with the teacher's run in place of its own.
Bytes teacher_chunk(BytesView default_chunk, BytesView teacher_state);

}  // namespace focusrite
