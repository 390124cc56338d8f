/*
 * Recovers meters, markers, formats, plug-in outputs and video clips from the raw bytes of a
 * session. The scanners step through the data byte by byte to a 0x5a mark followed by the block
 * type they want, and since that byte can also occur inside other values, they test sizes, counts
 * and names before taking anything. record_tail serves both the bit depth and the Pan Depth,
 * clip_record_at and clip_values serve both clip record scans, and movie_path_at serves both path
 * scans. No state is kept between calls: results go into the caller's arguments, which some
 * scanners clear and others only append to.
 */
#include "harlune/rpp/rpp_scans.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>

#include "common/text.hpp"
#include "harlune/session/blocks.hpp"
#include "harlune/session/iopaths.hpp"

namespace zud {

namespace {

using namespace rd;

constexpr std::uint8_t MARK = 0x5a;

// Bounds-checks the mark byte alone. The size and type after it are read unchecked here, so
// callers keep k + 9 within the data.
bool mark_at(BytesView d, std::uint64_t k) { return k < d.size() && static_cast<std::uint8_t>(d[k]) == MARK; }
std::uint16_t ctype(BytesView d, std::uint64_t k) { return u16(d, k + 7); }
// The size counts from the type at k + 7, not from the mark, so a block ends at k + 7 + size and
// its content of size - 2 bytes starts at k + 9.
std::uint32_t bsize(BytesView d, std::uint64_t k) { return u32(d, k + 3); }

}  // namespace

// The first block that passes the shape tests decides the result, even with a count of 0, which
// empties the list. With no such block the list keeps what the caller had in it.
void find_meter_map(BytesView d, std::vector<MeterEvent>& list) {
    const std::uint64_t n = d.size();
    if (n < 32) return;
    for (std::uint64_t k = 0; k + 31 < n; ++k) {
        if (!mark_at(d, k) || ctype(d, k) != 0x2029) continue;
        const std::uint64_t s = bsize(d, k);
        if (s == 0 || k + 7 + s > n || d.compare(k + 9, 5, "Meter") != 0) continue;
        const std::uint64_t count = u32(d, k + 20);
        // Events take 36 bytes each from k + 24 and must end inside the block, which ends s + 7
        // bytes after the mark. Two events need 96 bytes, so s must be at least 89.
        if (count > 4096 || 36 * count + 24 > s + 7) continue;
        list.clear();
        for (std::uint64_t e = 0; e < count; ++e) {
            const std::uint64_t p = k + 24 + 36 * e;
            MeterEvent m;
            const std::uint64_t stored = u40(d, p);
            // Stored positions count from ORIGIN. An earlier one becomes 0, because the unsigned
            // subtraction would wrap to a huge value.
            m.position = stored >= ORIGIN ? static_cast<double>(stored - ORIGIN) : 0.0;
            m.bar = i32(d, p + 8);
            m.numerator = i32(d, p + 12);
            m.denominator = i32(d, p + 16);
            m.value = u16(d, p + 22);
            // One meter out of range discards the events already read and ends the search, so a
            // caller gets a whole map or an empty one.
            if (m.numerator < 1 || m.numerator > 99 || m.denominator < 1 || m.denominator > 64) {
                list.clear();
                return;
            }
            list.push_back(m);
        }
        return;
    }
}

// Looks for two texts of the form 1|1|000 in the first block of a plausible size. first and second
// are written only when both are there, so found has to be tested before they are used.
void find_bbt_origin(BytesView d, BbtTriple& first, BbtTriple& second, bool& found) {
    found = false;
    const std::uint64_t n = d.size();
    if (n < 10) return;
    for (std::uint64_t k = 0; k + 9 <= n; ++k) {
        if (!mark_at(d, k) || ctype(d, k) != 0x2066) continue;
        const std::uint64_t s = bsize(d, k);
        if (s < 24 || s > 4000 || k + 9 + s > n) continue;
        const std::string_view c = d.substr(k + 9, s);
        std::vector<BbtTriple> got;
        auto digit = [&](std::size_t i) { return i < c.size() && std::isdigit(static_cast<unsigned char>(c[i])); };
        for (std::size_t i = 0; i < c.size() && got.size() < 2; ++i) {
            // A text may start only where the byte before is neither a digit nor a space.
            // Otherwise 12|1|000 could be read again as 2|1|000, and padding would be tried once
            // per space.
            if (i > 0 && (digit(i - 1) || c[i - 1] == ' ')) continue;
            std::size_t p = i;
            while (p < c.size() && c[p] == ' ') ++p;
            std::int64_t v[3] = {0, 0, 0};
            bool ok = true;
            for (int f = 0; f < 3 && ok; ++f) {
                std::size_t q = p;
                while (digit(q)) ++q;
                const std::size_t len = q - p;
                // The first two fields take 1 to 7 digits and the third exactly three. The limit
                // also keeps std::stoll from throwing on an empty or overlong number.
                if (f < 2 ? (len < 1 || len > 7) : len != 3) {
                    ok = false;
                    break;
                }
                v[f] = std::stoll(std::string(c.substr(p, len)));
                p = q;
                if (f < 2) {
                    if (p >= c.size() || c[p] != '|') {
                        ok = false;
                        break;
                    }
                    ++p;
                    // One space after a bar is allowed, so 1| 1|000 reads the same as 1|1|000.
                    if (p < c.size() && c[p] == ' ') ++p;
                }
            }
            if (!ok) continue;
            got.push_back({v[0], v[1], v[2]});
            // The loop's ++i then resumes at the byte after the text. That byte follows a digit
            // and can't start a text itself, so the second must be set apart by something other
            // than digits and spaces.
            i = p - 1;
        }
        if (got.size() == 2) {
            first = got[0];
            second = got[1];
            found = true;
        }
        return;
    }
}

// Gives the stored value, not the entry of the table it matched, or 0 if none fits.
// find_track_formats reads blocks of this same type 0x2519, so a block without a plausible rate is
// passed over and the search goes on.
double find_video_rate(BytesView d) {
    const std::uint64_t n = d.size();
    if (n < 10) return 0;
    static const double rates[] = {23.976, 24, 25, 29.97, 30, 47.952, 48, 50, 59.94, 60};
    for (std::uint64_t k = 0; k + 9 <= n; ++k) {
        if (!mark_at(d, k) || ctype(d, k) != 0x2519) continue;
        const std::uint64_t s = bsize(d, k);
        if (s <= 11 || k + 7 + s > n) continue;
        const double v = f64(d, k + 11);
        // Drops zero, subnormals, infinities and NaN, which arbitrary bytes read as a double often
        // give.
        if (!std::isnormal(v)) continue;
        if (!(v > 1 && v < 1000)) continue;
        // A rate matches within 0.5 percent: 24 already passes as 23.976, whose margin is about
        // 0.12, while 27 is near no entry and is refused.
        for (double r : rates)
            if (std::fabs(v - r) < r * 0.005) return v;
    }
    return 0;
}

// Either pointer may be null. The outputs are set to -1 and 0 first, so they hold defined values
// on every failing path; a stored rate is an unsigned 32-bit number and can't be mistaken for -1.
bool find_tc_full(BytesView d, std::int64_t* rate, std::uint32_t* start) {
    if (rate) *rate = -1;
    if (start) *start = 0;
    const std::uint64_t n = d.size();
    if (n < 10) return false;
    for (std::uint64_t k = 0; k + 9 <= n; ++k) {
        if (!mark_at(d, k) || ctype(d, k) != 0x204d) continue;
        const std::uint64_t s = bsize(d, k);
        // Blocks that are too small are skipped, but the first one large enough decides: a bad
        // count in it ends the search.
        if (s < 22) continue;
        const std::uint64_t end = k + 7 + s;
        if (end > n || end < k + 38) return false;
        const std::uint64_t c = u32(d, k + 34);
        // c bytes of variable length lie before the two values. With c = 10 the rate is at k + 48
        // and the start at k + 52, so the block must reach k + 56.
        if (c > 64 || end < k + 46 + c) return false;
        if (rate) *rate = u32(d, k + 38 + c);
        if (start) *start = u32(d, k + 42 + c);
        return true;
    }
    return false;
}

namespace {

// The session record is the first 0x1028 block of at least min_size. Its first run starts
// with the file type, the bit depth and the rate, holds the counted path of the session's
// last-used settings file, and ends with the Pan Depth code, the float flag and the bit depth
// again, 9, 8 and 6 bytes before the run's end. The path's length varies from session to
// session, so these are placed from the run's end; the record is taken only where the depth
// at its end is the depth at its head, a depth Pro Tools records at.
struct RecordTail {
    std::uint8_t pan_depth = 0, float_flag = 0, bits = 0;
};

bool record_tail(BytesView d, std::uint32_t min_size, RecordTail& tail) {
    const std::uint64_t n = d.size();
    if (n < 10) return false;
    for (std::uint64_t k = 0; k + 9 <= n; ++k) {
        if (!mark_at(d, k) || ctype(d, k) != 0x1028 || bsize(d, k) < min_size) continue;
        SessionBlock block;
        if (!parse_block(d, k, n, block)) return false;
        const std::uint64_t head = k + 9;
        // The first run stops at the first child block, 7 bytes before that child's offset, or at
        // the block's end if it has no children.
        const std::uint64_t end = block.children.empty() ? block.end() : block.children.front().offset - 7;
        // Keeps the 6 bytes at the head and the 9 at the end apart, so that the two depths
        // compared below are not the same byte.
        if (end < head + 6 + 9) return false;
        const std::uint8_t bits = u8(d, head + 1);
        if ((bits != 16 && bits != 24 && bits != 32) || u8(d, end - 6) != bits) return false;
        tail.pan_depth = u8(d, end - 9);
        tail.float_flag = u8(d, end - 8);
        tail.bits = bits;
        return true;
    }
    return false;
}

}  // namespace

// Returns -1 with float_flag 0 if there is no record. The minimum here is 115 against 112 in
// find_pan_depth, so a block of 112 to 114 bytes counts for that scan but not for this one.
int find_bit_depth(BytesView d, int& float_flag) {
    float_flag = 0;
    RecordTail tail;
    if (!record_tail(d, 115, tail)) return -1;
    float_flag = tail.float_flag != 0 ? 1 : 0;
    return tail.bits;
}

// The code is a single byte, 0 to 255, which leaves -1 free to mean that no record was found.
int find_pan_depth(BytesView d) {
    RecordTail tail;
    return record_tail(d, 112, tail) ? tail.pan_depth : -1;
}

// Appends to the list without clearing it. Duplicates are dropped only among the markers of one
// call, since the set of those seen is local.
void find_markers(BytesView d, std::vector<MarkerRecord>& list) {
    const std::uint64_t len = d.size();
    if (len < 48) return;
    std::set<std::string> seen;
    for (std::uint64_t k = 0; k + 9 <= len; ++k) {
        if (!mark_at(d, k) || ctype(d, k) != 0x2077) continue;
        const std::uint64_t s = bsize(d, k);
        const std::uint64_t bend = k + 7 + s;
        if (s == 0 || bend > len) continue;
        const std::uint64_t n = u32(d, k + 15);
        // The name starts at k + 19 and the two positions follow it, 8 bytes apart, so the block
        // must hold n + 35 bytes from its mark.
        if (n > 255 || n + 35 > s + 7 || !name_bytes(d, k + 19, n)) continue;
        MarkerRecord m;
        m.name = std::string(d.substr(k + 19, n));
        m.flags = u8(d, k + 11);
        int kind = u8(d, k + 12);
        if (kind == 9) kind = 1;
        if (kind > 2) continue;
        m.kind = kind;
        const std::uint64_t st = u40(d, k + 19 + n), en = u40(d, k + 27 + n);
        // Positions below ORIGIN can't have it subtracted. They are kept as stored, and marked as
        // raw, only if flag bit 2 is set and the end isn't before the start; otherwise the marker
        // is dropped.
        if (st < ORIGIN || en < ORIGIN) {
            if (!(m.flags & 2) || en < st) continue;
            m.raw_positions = 1;
            m.start = static_cast<double>(st);
            m.end = static_cast<double>(en);
        } else {
            m.start = static_cast<double>(st - ORIGIN);
            m.end = static_cast<double>(en - ORIGIN);
        }
        if (bend >= k + 52 + n) {
            std::uint64_t run = 0, count = 0;
            bool have = false;
            // Finds the first of the 17-byte 0x2506 blocks after the positions. The colour fields
            // are placed from that run: some just before it, some after its end.
            for (std::uint64_t q = k + 35 + n; q + 17 <= bend; ++q) {
                if (mark_at(d, q) && u16(d, q + 7) == 0x2506) {
                    run = q;
                    have = true;
                    break;
                }
            }
            if (have) {
                std::uint64_t e = run;
                while (e + 17 <= bend && mark_at(d, e) && u16(d, e + 7) == 0x2506) {
                    e += 17;
                    ++count;
                }
                const std::uint64_t w = run - (k + 19 + n);
                // The number of bytes left after the run tells the two layouts apart: 128 carries
                // a slot and perhaps an RGB colour, 39 carries an index. Any other length leaves
                // the colour fields untouched.
                const std::uint64_t r = bend - e;
                if (w > 5 && r == 128) {
                    m.color_slot = u16(d, run - 6);
                    // The three colour bytes alternate with bytes that must be zero. Values 0x12,
                    // 0x34 and 0x56 at 62, 64 and 66 give 0x123456.
                    if (u8(d, e + 61) == 0 && u8(d, e + 63) == 0 && u8(d, e + 65) == 0)
                        m.rgb = static_cast<std::int64_t>(u8(d, e + 62)) << 16 | static_cast<std::int64_t>(u8(d, e + 64)) << 8 |
                                u8(d, e + 66);
                    // After several 0x2506 blocks the slot counts only together with an RGB
                    // colour.
                    if (count > 1 && m.rgb < 0) m.color_slot = -1;
                } else if (w > 5 && r == 39) {
                    m.color_index = i16(d, run - 6);
                }
            }
        }
        // The whole name: two long names alike in their first bytes are two locations.
        if (!seen.insert(m.name + common::cfmt("|%.0f|%.0f|%d", m.start, m.end, m.kind)).second) continue;
        list.push_back(std::move(m));
    }
}

// Only the first 0x2619 block inside a 0x261d block is tried for the name. If its name is
// unusable, the next 0x261d block is searched; an empty string means none had one.
std::string master_strip_name(BytesView d) {
    const std::uint64_t n = d.size();
    if (n <= 17) return {};
    for (std::uint64_t k = 0; k + 9 <= n; ++k) {
        if (!mark_at(d, k) || ctype(d, k) != 0x261d) continue;
        const std::uint64_t s = bsize(d, k);
        const std::uint64_t end = k + 7 + s;
        if (s <= 14 || end > n) continue;
        for (std::uint64_t q = k + 9; q + 9 <= end; ++q) {
            if (!mark_at(d, q) || u16(d, q + 7) != 0x2619) continue;
            const std::uint64_t len = u32(d, q + 9);
            if (len >= 1 && len <= 64 && name_bytes(d, q + 13, len)) return std::string(d.substr(q + 13, len));
            break;
        }
    }
    return {};
}

// Adds up quarter notes from start_time to end_time, in seconds, at a tempo that holds until the
// next step. From 0 at 120 bpm, with a step to 60 at 10 s and an end at 15 s, it gives 20 + 5 =
// 25. Steps first to last, both included, must be valid indices in time order and not before
// start_time, as t0 moves to each step's time. With first above last, start_bpm holds throughout.
double quarters_between(const std::vector<TempoStep>& steps, int first, int last, double start_time, double start_bpm,
                        double end_time) {
    double sum = 0, t0 = start_time, bpm = start_bpm;
    for (int j = first; j <= last; ++j) {
        if (end_time <= t0) return sum;
        const double tj = steps[static_cast<std::size_t>(j)].time;
        const double e = std::min(end_time, tj);
        if (t0 < e) sum += bpm * (e - t0) / 60;
        if (end_time < tj) return sum;
        bpm = steps[static_cast<std::size_t>(j)].bpm;
        t0 = tj;
    }
    if (t0 < end_time) sum += (end_time - t0) * bpm / 60;
    return sum;
}

// Clears the map first, then takes the first block whose whole list parses. Entries gather in a
// local map, so a block that fails halfway leaves nothing behind.
void find_track_formats(BytesView d, std::map<std::string, int>& formats) {
    formats.clear();
    const std::uint64_t n = d.size();
    if (n <= 9) return;
    for (std::uint64_t k = 0; k + 9 <= n; ++k) {
        if (!mark_at(d, k) || ctype(d, k) != 0x2519 || d[k + 2] != 0) continue;
        const std::uint64_t a = bsize(d, k);
        const std::uint64_t e = k + 7 + a;
        if (a == 0 || e > n || e < k + 23) continue;
        const std::uint64_t c = u32(d, k + 19);
        if (c > 65536) continue;
        // Steps over c two-byte items to reach the entry count: with c = 3 it is at k + 29.
        std::uint64_t p = k + 23 + 2 * c;
        if (p + 4 > e) continue;
        const std::uint64_t count = u32(d, p);
        if (count < 1 || count > 8192) continue;
        p += 4;
        std::map<std::string, int> got;
        bool bad = false;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t g = u32(d, p + 2);
            if (g < 1 || g > 200 || p + g + 27 > e || !name_bytes(d, p + 6, g)) {
                bad = true;
                break;
            }
            const std::string name(d.substr(p + 6, g));
            // The two bytes after the name, low byte first, hold the format less one: 1 and 0 give
            // 2. A name that occurs twice keeps its last value.
            got[name] = u8(d, p + 6 + g + 1) * 256 + u8(d, p + 6 + g) + 1;
            p += g + 27;
        }
        // The list must stop exactly at the mark of another block inside this one. Entries read at
        // a wrong stride would hardly end there, so this confirms the layout.
        if (bad || p >= e || !mark_at(d, p)) continue;
        formats = std::move(got);
        return;
    }
}

// Gives one result per plug-in output path with a positive first channel, even if no strip takes
// it as input or refers to it; those fields then keep their defaults.
void find_plugin_outputs(BytesView d, const std::vector<StripRouting>& routings, std::vector<PluginOutput>& out) {
    std::vector<IoPath> paths;
    find_io_paths(d, paths);
    for (const IoPath& path : paths) {
        if (path.kind != PATH_PLUGIN_OUTPUT || path.channels.empty()) continue;
        PluginOutput r;
        r.path = path.name;
        // Channels 1 and 2 are pair 1, 3 and 4 pair 2. odd is the first channel of the pair after
        // it, so channel 3 gives pair 2 and odd 5.
        r.pair = (path.channels.front() + 1) / 2;
        if (path.channels.front() <= 0) continue;
        r.odd = 2 * r.pair + 1;
        // Both words of the id must match as well as the kind; the first such strip is the input.
        for (const StripRouting& sr : routings)
            if (sr.input_kind == PATH_PLUGIN_OUTPUT && sr.input_id[0] == path.id[0] && sr.input_id[1] == path.id[1]) {
                r.input = sr.name;
                r.input_start = sr.start;
                break;
            }
        // The length is given because the literal holds zero bytes, at which a plain C string
        // would end. The two id words follow, low byte first.
        std::string needle("\x2a\0\0\0", 4);
        for (int w = 0; w < 2; ++w)
            for (int b = 0; b < 4; ++b) needle += static_cast<char>((static_cast<std::uint32_t>(path.id[w]) >> (8 * b)) & 0xff);
        // Goes through the places where the path's id is stored until one lies in the byte range
        // of a strip other than the input strip, which naturally holds the id itself.
        for (std::size_t hit = d.find(needle); hit != std::string_view::npos && r.referencing.empty(); hit = d.find(needle, hit + 1)) {
            for (const StripRouting& sr : routings)
                if (sr.start <= hit && hit < sr.end && sr.start != r.input_start) {
                    r.referencing = sr.name;
                    r.referencing_start = sr.start;
                    break;
                }
        }
        out.push_back(std::move(r));
    }
}

// Compares the end of the name with each extension, ignoring ASCII case, so CLIP.MOV counts. A
// name that is nothing but an extension counts too.
bool is_video_name(const std::string& name) {
    static const char* exts[] = {".mp4", ".mov", ".avi", ".mxf", ".m4v", ".mkv", ".mpg"};
    for (const char* e : exts) {
        const std::size_t n = std::char_traits<char>::length(e);
        if (name.size() < n) continue;
        bool same = true;
        for (std::size_t i = 0; i < n && same; ++i) {
            char c = name[name.size() - n + i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = c == e[i];
        }
        if (same) return true;
    }
    return false;
}

// names must be empty on entry: found_trees starts empty and is indexed in step with it. On return
// trees, if given, has one path per name, empty where none could be built.
void find_video_paths(BytesView d, std::vector<std::string>& names, std::vector<std::string>* trees) {
    const std::uint64_t n = d.size();
    if (n <= 9) return;
    std::vector<std::string> found_trees;
    for (std::uint64_t k = 0; k + 9 <= n; ++k) {
        if (!mark_at(d, k) || ctype(d, k) != 0x103a) continue;
        const std::uint64_t s = bsize(d, k);
        if (s < 8 || s > 4000 || k + 9 + s > n) continue;
        const std::uint64_t c0 = k + 9, c1 = k + 9 + s;
        for (std::uint64_t p = c0; p + 4 <= c1; ++p) {
            const std::uint64_t len = u32(d, p);
            // Five bytes is the shortest useful name: one character and a four-character
            // extension.
            if (len < 5 || len > 200 || p + 4 + len > c1 || !name_bytes(d, p + 4, len)) continue;
            const std::string name(d.substr(p + 4, len));
            if (!is_video_name(name)) continue;
            // Movies of one name under different paths are different files.
            const auto tree = movie_path_at(d, k);
            // The path is used only if it ends in the very file found here, so that a name is not
            // paired with another movie's folders.
            const std::string full = tree && tree->first == name ? tree->second : std::string();
            bool seen = false;
            for (std::size_t j = 0; j < names.size() && !seen; ++j)
                seen = names[j] == name && (found_trees[j] == full || found_trees[j].empty() || full.empty());
            if (!seen) {
                names.push_back(name);
                found_trees.push_back(full);
            }
            break;
        }
    }
    if (trees) *trees = std::move(found_trees);
}

// Each track block adds its name to names, even without clips, and its clips refer to it by index.
// The index comes from the size of names, so it stays right if the caller passes a list already
// filled.
void find_video_clips(BytesView d, std::vector<VideoClip>& clips, std::vector<std::string>& names) {
    const std::uint64_t n = d.size();
    if (n <= 9) return;
    for (std::uint64_t k = 0; k + 9 <= n; ++k) {
        if (!mark_at(d, k) || ctype(d, k) != 0x1053) continue;
        const std::uint64_t s = bsize(d, k);
        const std::uint64_t end = k + 7 + s;
        if (s < 20 || s > 400000 || end > n) continue;
        const std::uint64_t a = u32(d, k + 9);
        if (a < 1 || a > 200 || s < a + 4 || !name_bytes(d, k + 13, a)) continue;
        names.emplace_back(d.substr(k + 13, a));
        const int index = static_cast<int>(names.size()) - 1;
        for (std::uint64_t q = k + 9; q + 9 <= end; ++q) {
            if (!mark_at(d, q) || u16(d, q + 7) != 0x1051) continue;
            const std::uint64_t qs = bsize(d, q);
            const std::uint64_t qe = q + 7 + qs;
            if (qs < 20 || qs > 4000 || qe > n) continue;
            // Only the first fitting 0x104f block counts for each 0x1051, so one placement gives
            // at most one clip.
            for (std::uint64_t r = q + 9; r + 9 <= qe; ++r) {
                if (!mark_at(d, r) || u16(d, r + 7) != 0x104f) continue;
                const std::uint64_t g = bsize(d, r);
                if (g <= 17 || r + 7 + g > n) continue;
                VideoClip v;
                v.name_index = index;
                // The 0x1053 is the track's; the u32 at +2 of the placement is its clip's number.
                v.track = index;
                v.clip = static_cast<int>(u32(d, r + 11));
                v.position = static_cast<double>(u40(d, r + 16));
                v.value = i16(d, r + 25);
                v.flag = g > 30 && (u8(d, r + 39) != 0 || u8(d, r + 10) != 0) ? 1 : 0;
                clips.push_back(v);
                break;
            }
            // The loop's ++q then lands on the first byte after this placement, so marks inside it
            // aren't read as further placements.
            q = qe - 1;
        }
    }
}

// The first block large enough decides; -1 means there is none, as a byte can't be negative.
int find_video_format(BytesView d) {
    for (std::uint64_t k = 0; k + 9 <= d.size(); ++k) {
        if (!mark_at(d, k) || ctype(d, k) != 0x270a) continue;
        const std::uint64_t s = bsize(d, k);
        if (s > 7 && k + 9 + s <= d.size()) return u8(d, k + 13);
    }
    return -1;
}

// Maps each track name to a flag, the second-last byte of its block. Blocks with no name or a flag
// above 1 are left out, and a repeated name keeps the last flag.
void find_video_tracks(BytesView d, std::map<std::string, int>& tracks) {
    const std::uint64_t n = d.size();
    if (n < 18) return;
    for (std::uint64_t k = 0; k + 9 <= n; ++k) {
        if (!mark_at(d, k) || ctype(d, k) != 0x2623 || d[k + 2] != 0) continue;
        const std::uint64_t a = bsize(d, k);
        const std::uint64_t end = k + 7 + a;
        if (a <= 15 || end > n) continue;
        std::string name;
        for (std::uint64_t q = k + 9; q + 13 <= end; ++q) {
            if (!mark_at(d, q) || u16(d, q + 7) != 0x2619 || d[q + 2] != 0) continue;
            const std::uint64_t len = u32(d, q + 9);
            if (len >= 1 && len <= 80 && q + 13 + len <= end) {
                name = std::string(d.substr(q + 13, len));
                break;
            }
        }
        const std::uint8_t flag = u8(d, end - 2);
        if (!name.empty() && flag <= 1) tracks[name] = flag;
        // Jumps past the whole block, so nothing nested in it is taken for a track of its own.
        k = end - 1;
    }
}

namespace {

// The values of the clip record 0x2628 at k, whose name of len bytes is valid.
ClipRecordValues clip_values(BytesView d, std::uint64_t k, std::uint64_t len) {
    ClipRecordValues r;
    r.name = std::string(d.substr(k + 13, len));
    const std::uint64_t e = k + 13 + len;
    auto value = [&](std::uint64_t p, unsigned bytes) { return static_cast<double>(rd::uint(d, p, bytes)); };
    if (fits(d, e, 5)) {
        const std::uint8_t E = u8(d, e + 1), F = u8(d, e + 2), G = u8(d, e + 3);
        // The high half of each byte is the length of one value, and the low half of F is a gap
        // between the first two. Limiting the bytes to 0x5f keeps the lengths at 5 or less;
        // anything else leaves all the values unset.
        if (E <= 0x5f && F <= 0x5f && G <= 0x5f && (F & 0x0f) <= 8) {
            // With E = 0x30, F = 0x22 and G = 0x10, the first value is 3 bytes at e + 5, two bytes
            // are skipped, the second is 2 bytes at e + 10 and the third 1 byte at e + 12. A
            // length of 0 leaves that value unset.
            std::uint64_t p = e + 5;
            if (E >= 16 && fits(d, p, E >> 4)) r.values[0] = value(p, E >> 4);
            p += (E >> 4) + (F & 0x0f);
            if ((F >> 4) != 0 && fits(d, p, F >> 4)) r.values[1] = value(p, F >> 4);
            p += F >> 4;
            if ((G >> 4) != 0 && fits(d, p, G >> 4)) r.values[2] = value(p, G >> 4);
        }
    }
    return r;
}

// The name length of a clip record 0x2628 at k that fits the data, else 0.
std::uint64_t clip_record_at(BytesView d, std::uint64_t k) {
    if (!mark_at(d, k) || ctype(d, k) != 0x2628) return 0;
    const std::uint64_t c = bsize(d, k);
    if (c < 12 || c > 4000 || k + 9 + c > d.size()) return 0;
    const std::uint64_t len = u32(d, k + 9);
    // An empty name is refused, which is what lets 0 stand for no record.
    if (len < 1 || len > 200 || c < len + 12 || !name_bytes(d, k + 13, len)) return 0;
    return len;
}

}  // namespace

void find_clip_record(BytesView d, const std::string& clip, std::vector<ClipRecordValues>& records) {
    const std::uint64_t n = d.size();
    if (n <= 9) return;
    for (std::uint64_t k = 0; k + 9 <= n; ++k) {
        const std::uint64_t len = clip_record_at(d, k);
        if (len == 0) continue;
        const std::string name(d.substr(k + 13, len));
        bool ours = name == clip;
        // Also takes the clip's numbered versions: Shot matches Shot-01, but not Shot-a, nor Shot-
        // with no digit after it.
        if (!ours && name.size() > clip.size() + 1 && name.compare(0, clip.size(), clip) == 0 && name[clip.size()] == '-') {
            ours = std::all_of(name.begin() + static_cast<long>(clip.size()) + 1, name.end(),
                               [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); });
        }
        if (ours) records.push_back(clip_values(d, k, len));
    }
}

// Reads the first 0x262e block that fits and then stops, even if it yields nothing. Each 0x262d
// entry in it gives at most one clip, in stored order.
void find_video_clip_list(BytesView d, std::vector<ClipRecordValues>& list) {
    const std::uint64_t n = d.size();
    for (std::uint64_t k = 0; k + 13 <= n; ++k) {
        if (!mark_at(d, k) || ctype(d, k) != 0x262e) continue;
        const std::uint64_t end = k + 7 + bsize(d, k);
        if (bsize(d, k) < 6 || end > n) continue;
        for (std::uint64_t q = k + 13; q + 9 <= end; ++q) {
            if (!mark_at(d, q) || ctype(d, q) != 0x262d || q + 7 + bsize(d, q) > end) continue;
            const std::uint64_t qe = q + 7 + bsize(d, q);
            for (std::uint64_t r = q + 9; r + 9 <= qe; ++r)
                if (const std::uint64_t len = clip_record_at(d, r); len != 0 && r + 9 + bsize(d, r) <= qe) {
                    list.push_back(clip_values(d, r, len));
                    break;
                }
            q = qe - 1;
        }
        return;
    }
}

// Rebuilds a movie's path from counted texts. Each has 9 bytes before it: a kind, a 32-bit number
// and the length. Gives the file name and the full path, or nothing without both a root and a
// video file.
std::optional<std::pair<std::string, std::string>> movie_path_at(BytesView d, std::uint64_t k) {
    const std::uint64_t n = d.size();
    if (k + 9 > n || !mark_at(d, k) || ctype(d, k) != 0x103a) return std::nullopt;
    const std::uint64_t s = bsize(d, k);
    const std::uint64_t end = k + 7 + s;
    if (s < 8 || s > 4000 || end > n) return std::nullopt;
    std::string root, file;
    bool have_root = false;
    std::vector<std::pair<std::int32_t, std::string>> folders;
    // p stands at a possible text, so its kind is at p - 9; starting at k + 18 puts the first kind
    // at k + 9, where the content begins.
    for (std::uint64_t p = k + 18; p < end;) {
        const std::uint64_t len = u32(d, p - 4);
        if (len < 1 || len > 260 || p + len > end || !name_bytes(d, p, len)) {
            // No valid text here, so the next byte is tried; this also crosses the bytes between
            // entries.
            ++p;
            continue;
        }
        const std::string text(d.substr(p, len));
        const int kind = u8(d, p - 9);
        const std::int32_t number = i32(d, p - 8);
        if (kind == 0 && number == -1) {
            root = text;
            have_root = true;
        } else if (kind == 2) {
            if (file.empty() && is_video_name(text)) file = text;
        } else if (kind == 1) {
            folders.emplace_back(number, text);
        }
        // Moves to where the next length could start right after this text, so that no length is
        // read from inside a text already taken.
        p += len + 4;
    }
    if (!have_root || file.empty()) return std::nullopt;
    // Folders are joined by their number, not in stored order. A root D: with folders 2 Day and 1
    // Reels and the file a.mov gives D:/Reels/Day/a.mov.
    std::sort(folders.begin(), folders.end());
    std::string path = root;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty() || path.back() != '/') path += '/';
    for (const auto& f : folders) path += f.second + "/";
    path += file;
    return std::make_pair(file, path);
}

// emplace keeps the first path for a file name, so a later movie of the same name in another
// folder doesn't replace it, nor does it replace an entry the caller already had.
void find_media_paths(BytesView d, std::map<std::string, std::string>& paths) {
    for (std::uint64_t k = 0; k + 9 <= d.size(); ++k)
        if (auto at = movie_path_at(d, k)) paths.emplace(at->first, at->second);
}

}  // namespace zud
