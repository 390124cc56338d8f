/*
 * Scans the raw session bytes for master fader records, insert lists and track display records,
 * and ties what it finds to rows of the strip table. Blocks are found by trying every offset for a
 * marker with a fitting size and content type, so the bounds checks also weed out chance matches.
 * Faders and inserts are tied by position, through the strip whose bytes enclose them. Colours are
 * tied by order: the n-th display record belongs to the n-th strip, or to the n-th name list entry
 * when the counts differ.
 */
#include "harlune/session/trackcolors.hpp"

#include "harlune/session/namelist.hpp"
#include "harlune/session/views.hpp"

namespace zud {


namespace {

constexpr std::uint16_t MASTER_FADER = 0x2612;
constexpr std::uint16_t INSERT_LIST = 0x2627;
constexpr std::uint16_t INSERT = 0x2615;
constexpr std::uint16_t PLUGIN_STATE = 0x1038;
constexpr std::uint16_t PATH_REF = 0x260e;
constexpr std::uint16_t DISPLAY_RECORD = 0x2015;
constexpr std::uint16_t DISPLAY_CHILD = 0x2104;
constexpr std::uint16_t FOLDER_KIND = 11;

// Accepts bytes 0x20 to 0x7e only, so a UTF-8 name such as "Sortie é" fails as a whole. The range
// check comes first because the loop reads all n bytes.
bool printable(BytesView d, std::uint64_t p, std::uint64_t n) {
    if (!rd::fits(d, p, n)) return false;
    for (std::uint64_t k = 0; k < n; ++k)
        if (rd::u8(d, p + k) < 0x20 || rd::u8(d, p + k) > 0x7e) return false;
    return true;
}

// The display name of the strip that holds [from, to), "<unknown track>" when none does.
std::string holding_strip(const std::vector<StripBlock>& strips, std::uint64_t from, std::uint64_t to) {
    // The strip must start strictly before the range but may end together with it. With several
    // matches the first in table order wins.
    for (const StripBlock& s : strips)
        if (s.start < from && s.end >= to) return s.display_name();
    return "<unknown track>";
}

// The path name of the path reference block at h of size e (body +36 the length, +40 the
// name); empty when it does not read.
std::string path_ref_name(BytesView d, std::uint64_t h, std::uint64_t e) {
    const std::uint64_t n = rd::u32(d, h + 45);
    // e counts from h + 7 and the name starts at h + 49, so it ends inside the block when e is at
    // least n + 42: "Out 1-2", 7 bytes long, needs a size of 49 or more.
    if (e >= 46 && n >= 1 && n <= rd::LONGEST_NAME && e >= n + 42 && printable(d, h + 49, n)) return std::string(d.substr(h + 49, n));
    return {};
}

}  // namespace

bool on_track_palette(std::int32_t c) { return c >= 25 && c < 96 && c % 24 != 0; }

void find_master_faders(BytesView d, const std::vector<StripBlock>& strips, std::vector<std::pair<std::string, std::string>>& faders) {
    const std::uint64_t length = d.size();
    if (length <= 9) return;
    for (std::uint64_t i = 0; i + 10 <= length; ++i) {
        // The byte at +2 is the high byte of the block type and has to be 0. The head block is
        // passed over because its tail pointer stands where other blocks have a content type.
        if (rd::u8(d, i) != 0x5a || rd::u8(d, i + 2) != 0 || rd::u16(d, i + 7) != MASTER_FADER || rd::head_block(d, i)) continue;
        const std::uint64_t a = rd::u32(d, i + 3);
        const std::uint64_t b = i + a + 7;
        if (a == 0 || b > length) continue;
        std::string path;
        // Holds only when a is above 11, so a - 11 below cannot wrap around. The loop then stops
        // where a nested 9-byte header would no longer end before b.
        if (i + 18 < b) {
            for (std::uint64_t h = i + 9; h < i + 9 + (a - 11); ++h) {
                if (rd::u8(d, h) != 0x5a || rd::u8(d, h + 2) != 0) continue;
                const std::uint64_t e = rd::u32(d, h + 3);
                if (e == 0 || h + 7 + e > length || rd::u16(d, h + 7) != PATH_REF) continue;
                path = path_ref_name(d, h, e);
                // The first path reference decides even if its name does not read; a readable one
                // after it is ignored and the record becomes "<unnamed>".
                break;
            }
        }
        if (path.empty()) path = "<unnamed>";
        faders.emplace_back(std::move(path), holding_strip(strips, i, b));
    }
}

void find_hardware_inserts(BytesView d, const std::vector<StripBlock>& strips, std::vector<std::pair<std::string, std::string>>& inserts) {
    const std::uint64_t length = d.size();
    if (length <= 9) return;
    // The block of content type ctype whose marker is at p, with its end; false when none is.
    auto block_at = [&](std::uint64_t p, std::uint16_t ctype, std::uint64_t limit, std::uint64_t& end) {
        if (p + 9 > limit || rd::u8(d, p) != 0x5a || rd::u8(d, p + 2) != 0 || rd::u16(d, p + 7) != ctype) return false;
        const std::uint64_t size = rd::u32(d, p + 3);
        end = p + size + 7;
        return size != 0 && end <= limit;
    };
    for (std::uint64_t i = 0; i + 10 <= length; ++i) {
        std::uint64_t list_end = 0;
        if (!block_at(i, INSERT_LIST, length, list_end)) continue;
        for (std::uint64_t m = i + 9; m + 9 < list_end; ++m) {
            std::uint64_t insert_end = 0;
            if (!block_at(m, INSERT, list_end, insert_end)) continue;
            // A plug-in's insert holds its state block; a path reference beside that state is
            // the plug-in's key input.
            bool plugin = false, found = false;
            std::uint64_t ref = 0, ref_end = 0;
            // Goes on after a path reference is found, because plug-in state further along still
            // rules the insert out. Only the state block ends the search early.
            for (std::uint64_t h = m + 9; h + 9 < insert_end && !plugin; ++h) {
                std::uint64_t end = 0;
                if (block_at(h, PLUGIN_STATE, insert_end, end)) plugin = true;
                else if (!found && block_at(h, PATH_REF, insert_end, end)) found = true, ref = h, ref_end = end;
            }
            if (found && !plugin) {
                // Taking the 7 bytes before the content type off the span gives back the block's
                // size field, which path_ref_name expects.
                std::string path = path_ref_name(d, ref, ref_end - ref - 7);
                inserts.emplace_back(path.empty() ? "<unnamed>" : std::move(path), holding_strip(strips, m, insert_end));
            }
            // The loop's own increment then resumes at insert_end, so the bytes inside an insert
            // are not searched for further inserts.
            m = insert_end - 1;
        }
    }
}

void find_track_numbers(BytesView d, const std::vector<StripBlock>& strips, std::vector<std::uint32_t>& numbers) {
    std::vector<TrackView> views;
    find_track_views(d, strips, views);
    // Drops whatever the caller's vector held. The loop below relies on find_track_views giving a
    // view for each strip, at the same index.
    numbers.assign(strips.size(), 0);
    for (std::size_t k = 0; k < strips.size(); ++k) numbers[k] = static_cast<std::uint32_t>(views[k].track_number);
}

void find_track_colors(BytesView d, std::vector<std::pair<std::string, std::int32_t>>& colours, std::uint32_t& off_palette) {
    std::vector<StripBlock> strips;
    find_strip_blocks(d, strips);
    const std::uint64_t length = d.size();
    std::vector<std::pair<std::uint64_t, std::int32_t>> entries;
    std::uint64_t records = 0;
    if (length >= 18) {
        // c stands on the content type, so the marker is at c - 7 and the size at c - 4; starting
        // at 7 keeps both inside the data.
        for (std::uint64_t c = 7; c + 11 <= length; ++c) {
            if (!rd::header_at(d, c - 7) || rd::u16(d, c) != DISPLAY_RECORD) continue;
            const std::uint64_t s = rd::u32(d, c - 4);
            const std::uint64_t e_rec = c + s;
            if (s == 0 || e_rec > length) continue;
            // Counted before the colour is looked for: a record without a usable colour still
            // takes its index, or later records would slide onto the wrong strips.
            const std::uint64_t r = records++;
            if (c + 11 >= e_rec) continue;
            const std::uint64_t start = c - 7;
            std::uint64_t first_end = 0, f = 0, g = 0;
            bool first = false, child = false;
            // Looks for two things in one pass: the first nested block, whatever its type, and the
            // first child of type 0x2104. Offsets kept from here on are relative to the record's
            // marker.
            for (std::uint64_t j = 0; j + 11 < s && !(first && child); ++j) {
                const std::uint64_t h = c + 2 + j;
                if (rd::u8(d, h) != 0x5a) continue;
                const std::uint64_t size = rd::u32(d, h + 3);
                if (size == 0 || h + 7 + size > e_rec) continue;
                if (!first) {
                    first = true;
                    first_end = h + 7 + size - start;
                }
                if (!child && rd::u16(d, h + 7) == DISPLAY_CHILD) {
                    child = true;
                    f = h - start;
                    g = h + 7 + size - start;
                }
            }
            if (!first) continue;
            std::uint64_t p = first_end + 23;
            // The colour sits 23 bytes past the first nested block unless the child covers that
            // spot. With first_end 60, p is 83; a child spanning 70 to 120 moves it to 121.
            if (child && f <= p && p < g) p = g + 1;
            if (p + 1 < s + 7) {
                const std::int32_t colour = rd::i16(d, start + p);
                // A colour of -2 makes no entry, so it reaches neither the colours nor the
                // off_palette count.
                if (colour != -2) entries.emplace_back(r, colour);
            }
        }
    }
    tie_track_colors(d, strips, entries, records, colours, off_palette);
}

void tie_track_colors(BytesView d, const std::vector<StripBlock>& strips, const std::vector<std::pair<std::uint64_t, std::int32_t>>& entries,
                      std::uint64_t record_count, std::vector<std::pair<std::string, std::int32_t>>& colours,
                      std::uint32_t& off_palette) {
    bool by_name = false;
    std::vector<NameListEntry> list;
    // Equal counts mean record r is strip r. Otherwise names serve as the link, but only if the
    // name list has exactly one entry per record; failing that, the index is still used.
    if (record_count != strips.size()) {
        find_track_ids(d, list);
        by_name = !list.empty() && list.size() == record_count;
    }
    for (auto [r, colour] : entries) {
        const StripBlock* s = nullptr;
        if (by_name) {
            // With the list B, Folder, A and three records, record 1 is the folder's: it has no
            // strip and is left out of both results.
            if (r >= list.size() || list[r].type == FOLDER_KIND) continue;
            for (const StripBlock& b : strips)
                if (b.display_name() == list[r].name) {
                    s = &b;
                    break;
                }
        } else if (r < strips.size()) {
            s = &strips[r];
        }
        if (on_track_palette(colour)) {
            if (s && !s->display_name().empty()) colours.emplace_back(s->display_name(), colour);
        } else if (!s || s->type != STRIP_VIDEO) {
            ++off_palette;
        }
    }
}

}  // namespace zud
