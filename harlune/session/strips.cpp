#include "harlune/session/strips.hpp"

#include <algorithm>

namespace zud {

namespace {

constexpr std::uint16_t NAME_RECORD = 0x2619;
constexpr std::uint16_t LIST_ENTRY = 0x251a;
constexpr std::uint16_t FOLDER_KIND = 11;

bool is_strip_type(std::uint16_t ct) {
    return ct == STRIP_CHANNEL || ct == STRIP_MASTER || ct == STRIP_VCA || ct == STRIP_MIDI || ct == STRIP_INSTRUMENT ||
           ct == STRIP_VIDEO;
}

struct Candidate {
    std::uint64_t offset;
    std::uint32_t size;
    std::uint16_t type;
};

struct ListEntry {
    std::string text;
    std::uint16_t kind;
};

// The text of a name record at t, or empty when it is not 1 to 255 name bytes.
std::string strip_name(BytesView d, std::uint64_t t) {
    const std::uint64_t n = rd::u32(d, t + 9);
    if (n < 1 || n > rd::LONGEST_NAME || !rd::fits(d, t + 13, n) || !rd::name_bytes(d, t + 13, n)) return {};
    return std::string(d.substr(t + 13, n));
}

// False when the byte right before the strip's first insert list is 0; lists holds the
// positions of every insert list header, ascending.
bool strip_active(BytesView d, const StripBlock& s, const std::vector<std::uint64_t>& lists) {
    const std::uint64_t last = std::min<std::uint64_t>(s.end, d.size());
    auto first = std::lower_bound(lists.begin(), lists.end(), s.start);
    if (first == lists.end() || *first + 9 >= last) return true;
    return !(*first > s.start && d[*first - 1] == 0);
}

}  // namespace

void find_strip_blocks(BytesView d, std::vector<StripBlock>& out, bool* aligned) {
    const std::uint64_t length = d.size();
    std::vector<Candidate> cands;
    if (length >= 10) {
        for (std::uint64_t j = 0; j + 10 <= length; ++j) {
            if (static_cast<std::uint8_t>(d[j]) != 0x5a || d[j + 2] != 0) continue;
            const std::uint32_t size = rd::u32(d, j + 3);
            if (size == 0 || j + size + 7 > length || rd::head_block(d, j)) continue;
            const std::uint16_t ct = rd::u16(d, j + 7);
            if (is_strip_type(ct) || ct == NAME_RECORD || ct == LIST_ENTRY) cands.push_back({j, size, ct});
        }
    }

    std::vector<std::uint64_t> names;  // offsets of the name records, ascending
    for (const Candidate& c : cands)
        if (c.type == NAME_RECORD) names.push_back(c.offset);
    // Insert list headers (the block type's high byte 0; size and fit not tested).
    std::vector<std::uint64_t> lists;
    for (std::uint64_t p = 0; p + 9 < length; ++p)
        if (static_cast<std::uint8_t>(d[p]) == 0x5a && d[p + 2] == 0 && !rd::head_block(d, p) && static_cast<std::uint8_t>(d[p + 7]) == 0x27 &&
            static_cast<std::uint8_t>(d[p + 8]) == 0x26)
            lists.push_back(p);

    // Candidates come in offset order, so a channel strip lies inside a master exactly when
    // the furthest end of the masters before it lies beyond it.
    std::uint64_t master_end = 0;
    for (const Candidate& c : cands) {
        if (!is_strip_type(c.type)) continue;
        if (c.type == STRIP_CHANNEL && c.offset < master_end) continue;
        if (c.type == STRIP_MASTER) master_end = std::max(master_end, c.offset + c.size + 7);
        StripBlock s;
        s.start = c.offset;
        s.end = c.offset + 7 + c.size;
        s.type = c.type;
        auto first = std::upper_bound(names.begin(), names.end(), s.start);
        if (first != names.end() && *first < s.end) s.name = strip_name(d, *first);
        s.list_name = s.name;
        s.active = strip_active(d, s, lists);
        out.push_back(std::move(s));
    }

    std::vector<ListEntry> list;
    for (const Candidate& c : cands) {
        if (c.type != LIST_ENTRY) continue;
        const std::uint64_t n = rd::u32(d, c.offset + 11);
        if (n < 1 || n > rd::LONGEST_NAME || c.offset + n + 15 > length || !rd::name_bytes(d, c.offset + 15, n)) continue;
        list.push_back({std::string(d.substr(c.offset + 15, n)), rd::u16(d, c.offset + 9)});
    }

    const std::size_t strips = out.size();
    auto lines_up = [strips](std::size_t m) { return m == strips || m == 2 * strips; };
    bool flag = lines_up(list.size());
    if (!flag && strips > 0) {
        std::erase_if(list, [](const ListEntry& e) { return e.kind == FOLDER_KIND; });
        flag = lines_up(list.size());
    }
    if (flag)
        for (std::size_t j = 0; j < strips; ++j)
            if (!list[j].text.empty()) out[j].list_name = list[j].text;
    if (aligned) *aligned = flag;
}

}  // namespace zud
