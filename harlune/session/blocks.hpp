#pragma once
// The block walk of the unscrambled session: which blocks a position holds, the blocks
// nested in them, and the list of top-level blocks the decoder navigates.
#include <cstdint>
#include <vector>

#include "harlune/session/zudread.hpp"

namespace zud {

// One block found in the bytes. Its body fields are counted from offset, the position of
// the content type (the marker's position + 7); the block ends at offset + size.
struct SessionBlock {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    std::uint16_t block_type = 0;
    std::uint16_t content_type = 0;
    std::vector<SessionBlock> children;  // in increasing position

    SessionBlock() = default;
    SessionBlock(SessionBlock&&) noexcept = default;
    SessionBlock& operator=(SessionBlock&&) noexcept;
    SessionBlock(const SessionBlock&) = delete;
    SessionBlock& operator=(const SessionBlock&) = delete;
    // Frees nested blocks without recursing on their depth.
    ~SessionBlock();

    std::uint64_t end() const { return offset + size; }
};

// Recognises the block whose marker is at position and that must not run past limit;
// fills out (children included) and returns true, or returns false and leaves out alone.
// Nesting is followed with an explicit stack, whatever the depth.
bool parse_block(BytesView data, std::uint64_t position, std::uint64_t limit, SessionBlock& out);

// The top-level blocks, in increasing position; the 20 header bytes are never a block.
void walk_blocks(BytesView data, std::vector<SessionBlock>& list);
// The same blocks without their children, read from their headers alone.
void top_blocks(BytesView data, std::vector<SessionBlock>& list);

}  // namespace zud
