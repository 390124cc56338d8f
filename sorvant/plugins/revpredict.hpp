#pragma once
// The teacher predictor: Pro Tools' state block of a plug-in built from its REAPER chunk and one
// teacher (a block and chunk saved from the same settings). The teacher's document is the long
// run its block and chunk share; the new block keeps the teacher's frame around the new
// document, with the length words in the frame moved to the new lengths. Names no vendor.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/bytes.hpp"

namespace revpredict {

using common::Bytes;
using common::BytesView;

// A run shared by two byte strings: its start in b, its start in c, its length.
struct Shared {
    std::size_t at_b = 0, at_c = 0, n = 0;
    bool operator==(const Shared&) const = default;
};
// The best run grown from 16-byte anchors of c found in b; (0, 0, 0) where none grows.
Shared longest_shared(BytesView b, BytesView c);
// frame with every 32-bit word (either byte order) within 64 of an old length of 256 or more
// moved by the same amount from the paired new length; the result has frame's length.
Bytes relength(BytesView frame, std::int64_t base, const std::vector<std::uint64_t>& olds,
               const std::vector<std::uint64_t>& news);
// The chunk's leading little-endian word where it can be the chunk's own length (256 to its
// length), else none.
std::optional<std::uint32_t> declared(BytesView c);

// The new block for chunk, taught by the block bt and chunk ct; none where the teacher shows no
// document or the chunk is shorter than the teacher's head and tail.
std::optional<Bytes> build(BytesView chunk, BytesView bt, BytesView ct);
// Where the frame word of the state's "juce" chunk stands, or none.
std::optional<std::size_t> juce_frame(BytesView st);
// st with its "juce" frame word set to the bytes that follow it, where the teacher bt holds its
// own by that rule.
Bytes juce_fix(BytesView st, BytesView bt);

// The scoring command over a corpus folder: revpredict CORPUS_DIR [SIG ...]; the exit status.
int main(const std::vector<std::string>& args, std::ostream& out);

}  // namespace revpredict
