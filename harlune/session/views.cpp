/*
 * Reads view data from raw session bytes by testing one position after another for a block header.
 * A block at p has its size at p + 3 and its type at p + 7; the size counts from the type, so the
 * block ends at p + 7 + size and its body starts at p + 9. The colour and click readers answer
 * from one block; the group reader appends each block that passes its checks. The track reader
 * ties display records to strips, then adds the states kept in the strip itself.
 */
#include "harlune/session/views.hpp"

#include <algorithm>
#include <cstring>

#include "common/ptheights.hpp"
#include "harlune/session/namelist.hpp"

namespace zud {

namespace {

constexpr std::uint16_t COLOR_CODING = 0x20a2;
constexpr std::uint16_t CLICK = 0x2055;
constexpr std::uint16_t GROUP = 0x202a;
constexpr std::uint16_t GROUP_ATTRIBUTES = 0x258e;
constexpr std::uint16_t DISPLAY_RECORD = 0x2015;
constexpr std::uint16_t TRACK_NUMBER = 0x2434;
constexpr std::uint16_t STRIP_HEAD = 0x102d;
constexpr std::uint16_t NAME_RECORD = 0x2619;
constexpr std::uint16_t COLOR_RUN_HEAD = 0x2104;

// A header at p: marker, the block type's high byte 0, a size that is not 0 and an end within
// the data; the size through size_out.
bool header(BytesView d, std::uint64_t p, std::uint16_t ct, std::uint64_t& size_out) {
    if (!rd::header_at(d, p) || rd::u16(d, p + 7) != ct) return false;
    size_out = rd::u32(d, p + 3);
    return true;
}

// The first colour-coding block of at least min_size; npos when none.
std::uint64_t color_block(BytesView d, std::uint64_t min_size, std::uint64_t& size) {
    if (d.size() < 10) return BytesView::npos;
    for (std::uint64_t p = 0; p + 10 <= d.size(); ++p)
        if (header(d, p, COLOR_CODING, size) && size >= min_size) return p;
    return BytesView::npos;
}

// The end of the nested block the colour-coding block's body starts with, or 0.
std::uint64_t nested_end(BytesView d, std::uint64_t p, std::uint64_t end) {
    if (rd::u8(d, p + 9) != 0x5a || rd::u8(d, p + 11) != 0) return 0;
    const std::uint64_t c = rd::u32(d, p + 12);
    // At least one byte of the outer block must follow the nested one. An outer size of 47 and a
    // nested size of 38 both end at p + 54, so the answer is 0.
    if (c == 0 || p + 16 + c >= end) return 0;
    return p + 16 + c;
}

// A display record read from the bytes.
TrackView display_record(BytesView d, std::uint64_t j, std::uint64_t s) {
    TrackView v;
    const std::uint64_t e_rec = j + 7 + s;
    // Fallback number, the record's last four bytes; a track number block found below replaces it.
    if (s >= 8) v.track_number = static_cast<int>(rd::u32(d, e_rec - 4));
    int second = -1;
    if (j + 18 < e_rec) {
        for (std::uint64_t x = j + 9; x + 3 <= j + s; ++x) {
            if (rd::u8(d, x) != 0x5a || rd::u8(d, x + 2) != 0 || rd::u16(d, x + 7) != TRACK_NUMBER) continue;
            const std::uint64_t c = rd::u32(d, x + 3);
            // The number stands right after the nested block's end, not in its body.
            if (x + c + 11 < e_rec) v.track_number = static_cast<int>(rd::u32(d, x + 7 + c));
            break;
        }
        for (std::uint64_t x = j + 9; x + 3 <= j + s; ++x) {
            if (rd::u8(d, x) != 0x5a || rd::u8(d, x + 2) != 0) continue;
            const std::uint64_t c = rd::u32(d, x + 3);
            // A chance 0x5a whose size overruns the record is passed over; the first block that
            // fits decides where the view fields start.
            if (c == 0 || x + 7 + c > e_rec) continue;
            const std::uint64_t e = x + 7 + c;
            if (e + 12 > e_rec) break;
            v.visible = rd::u8(d, e + 1) != 0 ? 1 : 0;
            // The run holds the height's second number, not its pixels.
            second = rd::u16(d, e + 6);
            v.height = common::pt_height_px_of_second(second).value_or(second);
            const std::uint64_t n = rd::u32(d, e + 8);
            if (n >= 1 && n <= 4095 && e + 12 + n <= e_rec) v.comment.assign(d.substr(e + 12, n));
            break;
        }
        // The pixels themselves stand at 10 in the run after the record's colour block, where it has one.
        for (std::uint64_t x = j + 9; x + 9 <= e_rec; ++x) {
            if (rd::u8(d, x) != 0x5a || rd::u8(d, x + 2) != 0 || rd::u16(d, x + 7) != COLOR_RUN_HEAD) continue;
            const std::uint64_t e = x + 7 + rd::u32(d, x + 3);
            // A run of fewer than 20 bytes, cut short by the next block, holds no height.
            bool whole = e + 20 <= e_rec;
            // A 0x5a among the run's values cuts it only when it reads as a block that also ends
            // within the record.
            for (std::uint64_t y = e; whole && y < e + 20; ++y)
                if (rd::u8(d, y) == 0x5a && rd::u8(d, y + 2) == 0 && y + 7 + rd::u32(d, y + 3) <= e_rec) whole = false;
            // Taken where the two agree on one of Pro Tools' heights: not every session's run holds the pixels there.
            if (whole && common::pt_height_px_of(rd::u16(d, e + 10), second)) v.height = rd::u16(d, e + 10);
            break;
        }
    }
    // An aux strip's record (0x200d > 0x200a > 0x2015) holds 1 after it on every aux Pro Tools
    // makes, solo safe or not: there the byte is not the flag.
    const bool aux = j >= 18 && rd::u8(d, j - 9) == 0x5a && rd::u16(d, j - 2) == 0x200a && rd::u8(d, j - 18) == 0x5a &&
                     rd::u16(d, j - 11) == 0x200d;
    // The flag lies just past the record, so the bound is the end of the data; a value above 1
    // leaves solo safe at -1.
    if (!aux && e_rec < d.size() && rd::u8(d, e_rec) <= 1) v.solo_safe = rd::u8(d, e_rec);
    return v;
}

// Solo, automation mode and trim from the strip's own name record.
void strip_states(BytesView d, const StripBlock& strip, TrackView& v) {
    const std::uint64_t p = strip.start;
    if (p + 18 >= d.size() || rd::u8(d, p + 9) != 0x5a || rd::u16(d, p + 16) != STRIP_HEAD) return;
    const std::uint64_t f = p + 16 + rd::u32(d, p + 12);
    const std::uint64_t last = std::min<std::uint64_t>(f, d.size());
    for (std::uint64_t y = p + 18; y + 9 < last; ++y) {
        if (rd::u8(d, y) != 0x5a || rd::u8(d, y + 2) != 0 || rd::u16(d, y + 7) != NAME_RECORD) continue;
        const std::uint64_t e = rd::block_end(d, y);
        if (e < f && rd::u8(d, e) <= 1 && e < d.size()) v.solo = rd::u8(d, e);
        // After the name record come solo at e, mode at e + 1 and trim at e + 2. A mode of 7
        // leaves both mode and trim at -1.
        if (e + 2 < f) {
            const int m = rd::u8(d, e + 1);
            if (m <= 5) {
                v.automation_mode = m;
                const int t = rd::u8(d, e + 2);
                v.trim = t <= 1 ? t : -1;
            }
        }
        break;
    }
}

}  // namespace

int find_color_scheme(BytesView d) {
    std::uint64_t size = 0;
    // The byte at p + 36 is the 30th counted from p + 7, so a smaller block cannot hold it.
    const std::uint64_t p = color_block(d, 30, size);
    if (p == BytesView::npos) return -1;
    if (const std::uint64_t e = nested_end(d, p, p + 7 + size)) return rd::u8(d, e);
    return rd::u8(d, p + 36);
}

int find_clip_scheme(BytesView d) {
    std::uint64_t size = 0;
    // The clip byte at p + 38 needs size 32, so this may settle on a later block than
    // find_color_scheme does: with sizes 30 and 40, the track scheme comes from the first and the
    // clip scheme from the second.
    const std::uint64_t p = color_block(d, 32, size);
    if (p == BytesView::npos) return -1;
    const std::uint64_t end = p + 7 + size;
    const std::uint64_t e = nested_end(d, p, end);
    if (e && e + 2 < end) return rd::u8(d, e + 2);
    return rd::u8(d, p + 38);
}

int find_click_state(BytesView d) {
    if (d.size() < 10) return -1;
    for (std::uint64_t p = 0; p + 10 <= d.size(); ++p) {
        if (!rd::header_at(d, p) || rd::u16(d, p + 7) != CLICK) continue;
        // The first click block settles the answer even when its size is another; no later one is
        // tried.
        if (p + 38 > d.size() || rd::u32(d, p + 3) != 31) return -1;
        const int v = rd::u8(d, p + 29);
        return v == 1 ? 1 : v == 0 ? 0 : -1;
    }
    return -1;
}

void find_groups(BytesView d, std::vector<GroupRecord>& list) {
    if (d.size() < 10) return;
    for (std::uint64_t p = 0; p + 10 <= d.size(); ++p) {
        std::uint64_t a = 0;
        if (!header(d, p, GROUP, a) || a <= 17) continue;
        const std::uint64_t o = p + 7;
        const std::uint64_t n = rd::u32(d, o + 2);
        // Offsets from o shift with the name length n and member count b. For n = 5 and b = 2 the
        // kind is at o + 11, the count at o + 18, the members at o + 22 and o + 24, and the
        // closing fe ff at o + 26, so a must be at least 28.
        if (n < 1 || n > 128 || a < n + 17) continue;
        bool printable = true;
        for (std::uint64_t k = 0; k < n; ++k) {
            const std::uint8_t c = rd::u8(d, o + 6 + k);
            if (c < 0x20 || c > 0x7e) printable = false;
        }
        if (!printable) continue;
        const std::uint64_t b = rd::u32(d, o + n + 13);
        if (b > 256 || a < n + 17 + 2 * b + 2) continue;
        if (rd::u8(d, o + n + 17 + 2 * b) != 0xfe || rd::u8(d, o + n + 18 + 2 * b) != 0xff) continue;
        GroupRecord g;
        g.name.assign(d.substr(o + 6, n));
        g.kind = rd::u8(d, o + n + 6);
        g.color = rd::u8(d, o + n + 7);
        g.color_on = rd::u8(d, o + n + 11) != 0;
        for (std::uint64_t k = 0; k < b; ++k) g.members.push_back(rd::u16(d, o + n + 17 + 2 * k));
        if (a >= n + 29 + 2 * b) {
            const std::uint16_t v = rd::u16(d, o + n + 27 + 2 * b);
            if (v != 0xffff) g.vca = v;
        }
        if (n + 36 + 2 * b < a) {
            for (std::uint64_t x = o + n + 27 + 2 * b; x - p + 2 < a; ++x) {
                if (rd::u8(d, x) != 0x5a || rd::u8(d, x + 7) != 0x8e || rd::u8(d, x + 8) != 0x25) continue;
                const std::uint64_t c = rd::u32(d, x + 3);
                if (c > 3 && x - p + c <= a) {
                    // The size c includes the two type bytes, so c - 2 bytes are copied, up to the
                    // array's 32: size 10 copies 8 and leaves the rest 0, size 42 copies 32.
                    const std::uint64_t copy = c > 33 ? 32 : c - 2;
                    std::memcpy(g.attributes, d.data() + x + 9, copy);
                    g.has_attributes = true;
                }
                break;
            }
        }
        list.push_back(std::move(g));
    }
}

void find_track_views(BytesView d, const std::vector<StripBlock>& strips, std::vector<TrackView>& views) {
    // Set first, so the early return below still leaves one default view per strip.
    views.assign(strips.size(), TrackView{});
    std::vector<TrackView> records;
    if (d.size() >= 10)
        for (std::uint64_t j = 0; j + 10 <= d.size(); ++j) {
            std::uint64_t s = 0;
            if (header(d, j, DISPLAY_RECORD, s)) records.push_back(display_record(d, j, s));
        }

    std::vector<int> tie(strips.size(), -1);
    if (records.size() == strips.size()) {
        for (std::size_t k = 0; k < strips.size(); ++k) tie[k] = static_cast<int>(k);
    } else {
        std::vector<NameListEntry> entries;
        find_track_ids(d, entries);
        // Entry r of the name list stands for record r, which can only hold when both counts
        // match.
        if (entries.size() != records.size() || strips.empty()) return;
        for (std::size_t k = 0; k < strips.size(); ++k) {
            const std::string& want = strips[k].display_name();
            for (std::size_t r = 0; r < entries.size(); ++r)
                if (entries[r].name == want) {
                    tie[k] = static_cast<int>(r);
                    break;
                }
        }
    }
    for (std::size_t k = 0; k < strips.size(); ++k) {
        if (tie[k] < 0) continue;
        views[k] = records[static_cast<std::size_t>(tie[k])];
        // Runs after the copy, which would otherwise overwrite the solo, mode and trim set here.
        strip_states(d, strips[k], views[k]);
    }
}

const TrackView* track_view(const TrackViews& views, const std::string& name, const std::string& other_name) {
    if (auto it = views.find(name); it != views.end()) return &it->second;
    if (auto it = views.find(other_name); it != views.end()) return &it->second;
    return nullptr;
}

}  // namespace zud
