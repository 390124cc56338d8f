#include "harlune/session/namelist.hpp"

namespace zud {

namespace {

// The first block of content type ct that starts with a zero at +2, has a size above
// min_size and ends within the data; its marker position, or the data length when none.
std::uint64_t first_list(BytesView d, std::uint16_t ct, std::uint32_t min_size) {
    for (std::uint64_t m = 0; m + 10 <= d.size(); ++m) {
        if (!rd::marker(d, m) || d[m + 2] != 0 || rd::u16(d, m + 7) != ct) continue;
        std::uint32_t size = rd::u32(d, m + 3);
        if (size > min_size && rd::fits(d, m + 7, size)) return m;
    }
    return d.size();
}

}  // namespace

void find_name_list(BytesView d, std::vector<std::string>& list) {
    if (d.size() < 10) return;
    for (std::uint64_t p = 0; p + 10 <= d.size(); ++p) {
        if (!rd::marker(d, p) || d[p + 2] != 0 || rd::u16(d, p + 7) != 0x251a) continue;
        const std::uint32_t size = rd::u32(d, p + 3);
        if (size < 73 || size > rd::LONGEST_NAME + 72 || p + size + 9 > d.size()) continue;
        const std::uint32_t len = rd::u32(d, p + 11);
        if (len < 1 || len > rd::LONGEST_NAME || size != len + 72) continue;
        if (!rd::name_bytes(d, p + 15, len) || rd::u8(d, p + size + 1) != 0) continue;
        list.emplace_back(d.substr(p + 15, len));
    }
}

void find_track_ids(BytesView d, std::vector<NameListEntry>& list) {
    list.clear();
    std::uint64_t m = 0;
    for (; m + 9 < d.size(); ++m)
        if (rd::header_at(d, m) && rd::u16(d, m + 7) == 0x2519) break;
    if (m + 9 >= d.size()) return;
    const std::uint64_t end = rd::block_end(d, m);
    for (std::uint64_t p = m + 9; p + 9 < end;) {
        if (!rd::marker(d, p) || rd::u8(d, p + 7) != 0x1a || rd::u8(d, p + 8) != 0x25) {
            ++p;
            continue;
        }
        const std::uint32_t c = rd::u32(d, p + 3);
        if (c < 8 || p + 7 + c > end) return;
        const std::uint32_t len = rd::u32(d, p + 11);
        if (len < 1 || len > rd::LONGEST_NAME || c != len + 72) {
            list.clear();
            return;
        }
        const std::uint64_t o = p + 7;
        NameListEntry e;
        e.name = std::string(d.substr(o + 8, len));
        e.type = rd::u16(d, o + 2);
        e.w = rd::u8(d, o + 8 + len);
        e.flag = e.type == 11 || rd::u8(d, o + 61 + len) == 1;
        if (rd::u8(d, o + 14 + len) == 0x2a && rd::u8(d, o + 15 + len) == 0 && rd::u8(d, o + 16 + len) == 0 &&
            rd::u8(d, o + 17 + len) == 0)
            e.id = rd::u64(d, o + 18 + len);
        if (!list.empty() && e.name == list.front().name && e.type == list.front().type) return;
        list.push_back(std::move(e));
        p += 7 + c;
    }
}

void find_clip_list_names(BytesView d, std::vector<ClipListName>& list) {
    list.clear();
    if (d.size() < 10) return;
    const std::uint64_t m = first_list(d, 0x2632, 7);
    if (m >= d.size()) return;
    const std::uint64_t end = rd::block_end(d, m);
    for (std::uint64_t p = m + 9; p + 18 < end;) {
        const bool record = rd::marker(d, p) && rd::u16(d, p + 7) == 0x2629 && rd::marker(d, p + 9) && rd::u16(d, p + 16) == 0x2628;
        if (!record) {
            ++p;
            continue;
        }
        const std::uint32_t len = rd::u32(d, p + 18);
        const std::uint32_t c = rd::u32(d, p + 12);
        if (len > 400 || p + 22 + len > end || p + 20 + static_cast<std::uint64_t>(c) > end) {
            ++p;
            continue;
        }
        ClipListName n;
        n.name = std::string(d.substr(p + 22, len));
        n.file_index = rd::u32(d, p + 16 + static_cast<std::uint64_t>(c));
        list.push_back(std::move(n));
        p += 17 + static_cast<std::uint64_t>(c);
    }
}

}  // namespace zud
