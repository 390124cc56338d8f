// The track and path tables.
#include "sorvant/session/tracktable.hpp"

#include "common/text.hpp"
#include "container/blocks.hpp"
#include "container/blockcodes.hpp"
#include "container/blocks_session.hpp"

namespace tracktable {

using blocks::need;
using blocks::u16;
using blocks::u32;
using common::cfmt;

// Reads the name list first and the strips after it; equal counts are required, so tracks[i] and
// strips[i] belong together.
Tracks read_tracks(const ptxtree::Tree& tree) {
    const ptxtree::Block* b2519 = blocks::one_top(tree, blockcode::NAME_LIST);
    // The empty test has to come first, since a block without parts has no parts[0] to look at.
    need(!b2519->parts.empty() && b2519->parts[0].is_raw(), "0x2519: the name list runs out");
    const auto& r = b2519->parts[0].raw()->data;
    const std::size_t at = blocks::name_list_count_at(r, "0x2519: the name list runs out");
    Tracks out;
    std::vector<blocks::NameRow> rows = blocks::name_rows(r, at);
    for (blocks::NameRow& row : rows)
        out.tracks.push_back(TrackEntry{row.kind, std::move(row.name), static_cast<int>(u16(row.six, 0)) + 1});
    // The loop moved only the names out of the rows, so their end offsets still hold. With no rows
    // the list ends right after its 4-byte count, at + 4.
    const std::size_t q = rows.empty() ? at + 4 : rows.back().end;
    // A session of no track holds a second count of 0 and more after its empty list.
    const bool empty_form = rows.empty() && q + 4 <= r.size() && u32(r, static_cast<std::int64_t>(q)) == 0;
    need(q == r.size() || empty_form, cfmt("0x2519: %zu byte(s) after the name list", r.size() - q));
    out.strips = blocks::one_top(tree, blockcode::STRIPS)->blocks();
    need(out.strips.size() == out.tracks.size(),
         cfmt("0x2624 holds %zu strips for %zu tracks", out.strips.size(), out.tracks.size()));
    return out;
}

std::vector<PathEntry> read_paths(const ptxtree::Tree& tree) {
    std::vector<PathEntry> out;
    std::size_t place = 0;
    tree.walk([&](const ptxtree::WalkEntry& w) {
        if (w.block->ctype != blockcode::PATH) return true;
        Bytes r;
        // Only the raw runs are joined, so the offsets below count across them as if nested blocks
        // were not there.
        for (const auto& p : w.block->parts)
            if (p.is_raw()) r += p.raw()->data;
        if (r.size() > 33) {
            const std::size_t n = u32(r, 2);
            if (6 + n + 4 <= r.size()) {
                const std::size_t q = 6 + n;
                const unsigned ch = u32(r, static_cast<std::int64_t>(q));
                const std::size_t id_at = q + 11 + 2 * static_cast<std::size_t>(ch);
                // A 7-byte name and 2 channels give q = 13 and id_at = 13 + 11 + 4 = 28, so the
                // record must hold 40 bytes.
                if (ch >= 1 && ch <= 64 && id_at + 12 <= r.size() && r.compare(id_at, 4, Bytes("\x2a\0\0\0", 4)) == 0)
                    out.push_back(PathEntry{place, r.substr(6, n), r.substr(id_at, 12), ch});
            }
        }
        // Records left out above are counted too, so place is the position among the path blocks
        // walked, not an index into the result.
        ++place;
        return true;
    });
    return out;
}

}  // namespace tracktable
