/*
 * Scans byte by byte for the first block of the folder tree type and passes its payload to a
 * strict reader. The reader fills the map as it goes, so it may refuse after entries were added,
 * and the caller then clears the map. The first block that passes the header checks decides the
 * result: when its content is refused, no later block is tried.
 */
#include "harlune/session/folders.hpp"

#include <cstring>

namespace zud {

namespace {

constexpr std::uint16_t FOLDER_TREE = 0x210c;
constexpr std::uint64_t MAX_COUNT = 4096;
constexpr std::uint64_t RECORD = 17;  // 5 bytes, the id marker, the id

bool id_marker(BytesView d, std::uint64_t x) { return rd::fits(d, x, 4) && std::memcmp(d.data() + x, "\x2a\0\0\0", 4) == 0; }

bool read_tree(BytesView d, std::uint64_t o, std::uint64_t end, FolderTree& tree) {
    const std::uint64_t n = rd::u32(d, o + 2);
    if (n > MAX_COUNT) return false;
    if (n == 0) return end == o + 6;
    std::uint64_t f = o + 6;
    for (std::uint64_t k = 0; k < n; ++k) {
        // A folder's fixed part is 21 bytes, one 17-byte record and its member count; with g = 2
        // the folder takes 21 + 34 = 55.
        if (f + 21 > end || !id_marker(d, f + 5)) return false;
        const std::uint64_t g = rd::u32(d, f + 17);
        if (g > MAX_COUNT || f + 21 + RECORD * g > end) return false;
        std::vector<std::uint64_t>& members = tree[rd::u64(d, f + 9)];
        for (std::uint64_t m = 0; m < g; ++m) {
            const std::uint64_t r = f + 21 + RECORD * m;
            if (!id_marker(d, r + 5)) return false;
            members.push_back(rd::u64(d, r + 9));
        }
        f += 21 + RECORD * g;
    }
    return f == end;
}

}  // namespace

bool find_folder_tree(BytesView d, FolderTree& tree) {
    tree.clear();
    if (d.size() < 10) return false;
    for (std::uint64_t p = 0; p + 10 <= d.size(); ++p) {
        if (rd::u8(d, p) != 0x5a || rd::u8(d, p + 2) != 0 || rd::u16(d, p + 7) != FOLDER_TREE || rd::head_block(d, p)) continue;
        const std::uint64_t c = rd::u32(d, p + 3);
        if (c < 6 || p + 7 + c > d.size()) continue;
        if (read_tree(d, p + 7, p + 7 + c, tree)) return true;
        tree.clear();
        return false;
    }
    return false;
}

}  // namespace zud
