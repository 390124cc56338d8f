/*
 * Collects plug-in inserts from the session bytes. One pass sorts the blocks of interest into
 * lists by type, then each insert block becomes a record with its data end, strip, name and a
 * kind. The tag scan decides the kind first; a value list and then a state chunk are tried when it
 * finds none. Lanes are read last, because each is attached to a record that must already exist.
 * The other functions are separate scans that map plug-in signatures to names and read gain and
 * polarity from trim data.
 */
#include "harlune/session/inserts.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "harlune/session/aaxchunks.hpp"

namespace zud {

namespace {

constexpr std::uint16_t INSERT = 0x1038;
constexpr std::uint16_t CHANNEL_STRIP = 0x261b;
constexpr std::uint16_t INSTRUMENT_STRIP = 0x2621;
constexpr std::uint16_t KEY_PATH = 0x260e;
constexpr std::uint16_t AUTOMATION = 0x2614;
constexpr std::uint16_t LANE = 0x260f;
constexpr std::uint16_t LANE_POINTS = 0x260b;

// size counts from the type bytes at offset + 7, so end() adds the 7 header bytes before them and
// gives the first byte after the block.
struct Candidate {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    std::uint16_t ctype = 0;
    std::uint64_t end() const { return offset + size + 7; }
};

std::uint8_t at(BytesView d, std::uint64_t p) { return rd::u8(d, p); }
bool printable(std::uint8_t c) { return c >= 0x20 && c <= 0x7e; }
// The text must end by limit as well as inside the data, so a tag that straddles the end of an
// insert's data does not match.
bool bytes_at(BytesView d, std::uint64_t p, std::uint64_t limit, std::string_view s) {
    return p + s.size() <= limit && rd::fits(d, p, s.size()) && d.compare(p, s.size(), s) == 0;
}
// Maps a signed word to a fraction: -2^30 gives 0, 0 gives 0.5 and 2^30 gives 1. Nothing is
// clamped, so words outside that span give results outside 0 to 1.
double unit(std::int32_t v) { return static_cast<double>(v) * std::ldexp(1.0, -31) + 0.5; }

// The first candidate of a kind at or after an offset (the lists are in offset order).
const Candidate* first_at_or_after(const std::vector<Candidate>& list, std::uint64_t offset) {
    auto it = std::lower_bound(list.begin(), list.end(), offset, [](const Candidate& c, std::uint64_t o) { return c.offset < o; });
    return it == list.end() ? nullptr : &*it;
}

// The smallest strip of the list that starts before s and ends after it.
const Candidate* enclosing(const std::vector<Candidate>& list, std::uint64_t s) {
    const Candidate* best = nullptr;
    for (const Candidate& c : list) {
        // Stopping here needs the list in offset order, which the scan in find_inserts provides.
        if (c.offset >= s) break;
        if (c.end() > s && (!best || c.end() - c.offset < best->end() - best->offset)) best = &c;
    }
    return best;
}

// The tag scan of steps 5.1 to 5.11; false when it stops with no kind.
void scan_tags(BytesView d, std::uint64_t s, InsertRecord& r, bool& to_values) {
    const std::uint64_t de = r.data_end;
    if (s + 4 > de) return;
    // The first position with an accepted tag wins. The branches differ on a tag whose checks
    // fail: some return, which leaves the kind at 0, while others go on to the next byte, so a
    // chance match does not hide a later document.
    for (std::uint64_t p = s; p + 4 <= de; ++p) {
        if (bytes_at(d, p, de, "FFBS")) {
            r.kind = 1;
            r.doc_offset = p;
            std::uint64_t len = de - p;
            // Searches backwards from the last place the tag fits, so the last "FFEx" ends the
            // document, 12 bytes from its start. Without one, or with fewer than 12 bytes left,
            // the document runs to the data end.
            for (std::uint64_t q = de - 4 + 1; q-- > p;)
                if (bytes_at(d, q, de, "FFEx")) {
                    if (q + 12 <= de) len = q + 12 - p;
                    break;
                }
            r.doc_length = static_cast<std::uint32_t>(len);
            return;
        }
        if (bytes_at(d, p, de, "VC2!")) {
            r.kind = 2;
            r.doc_offset = p;
            // The stored size leaves out 9 bytes; a total that runs past the data is cut to fit.
            std::uint64_t len = 9 + (p + 8 <= de ? rd::u32(d, p + 4) : 0);
            if (p + len > de) len = de - p;
            r.doc_length = static_cast<std::uint32_t>(len);
            return;
        }
        if (bytes_at(d, p, de, "/*@Meta")) {
            r.kind = 6;
            r.doc_offset = p;
            r.doc_length = static_cast<std::uint32_t>(de - p);
            return;
        }
        if (bytes_at(d, p, de, "{\n\tindex = ")) {
            if (std::uint64_t close = brace_group_end(d, p, de)) {
                r.kind = 10;
                r.doc_offset = p;
                r.doc_length = static_cast<std::uint32_t>(close - p);
                return;
            }
            continue;
        }
        // The explicit length of 4 is needed because the tag ends in a zero byte, which would
        // otherwise end the literal early.
        if (bytes_at(d, p, de, std::string_view("\x8d\x98\x85\x00", 4))) {
            if (p + 12 <= de && p + rd::u32(d, p + 8) + 12 <= de) {
                r.kind = 7;
                r.doc_offset = p;
                r.doc_length = rd::u32(d, p + 8) + 12;
            }
            return;
        }
        // A zlib header: 0x78 and one of its four usual second bytes.
        if (p >= s + 7 && at(d, p) == 0x78) {
            const std::uint8_t b = at(d, p + 1);
            if (b == 0x01 || b == 0x5e || b == 0x9c || b == 0xda) {
                const std::uint32_t n = p >= 16 ? rd::u32(d, p - 8) : 0;
                // The word 8 bytes before the stream counts the word after it as well as the
                // stream, hence n - 4: a value of 104 means 100 bytes of stream. The test p >= 16
                // comes first because up to 16 bytes before p are read.
                if (p >= 16 && n >= 12 && rd::u32(d, p - 4) >= 64 && p + n - 4 <= de) {
                    for (int k = 0; k < 16; ++k) r.zlib_head[k] = at(d, p - 16 + k);
                    r.kind = 8;
                    r.doc_offset = p;
                    r.doc_length = n - 4;
                }
                return;
            }
        }
        if (bytes_at(d, p, de, "hsin")) {
            if (p >= s + 12) {
                const std::uint32_t n = rd::u32(d, p - 12);
                // The size counts from its own field, 12 bytes before the tag, so the smallest
                // accepted value of 76 leaves a document of 64 bytes.
                if (n >= 76 && p + n - 12 <= de && rd::u32(d, p - 8) == 0 && rd::u32(d, p - 4) == 1) {
                    r.kind = 12;
                    r.doc_offset = p;
                    r.doc_length = n - 12;
                    return;
                }
            }
            continue;
        }
        static constexpr std::string_view ARCHIVE = "22 serialization::archive";
        if (bytes_at(d, p, de, ARCHIVE)) {
            if (p >= s + 4) {
                const std::uint32_t n = rd::u32(d, p - 4);
                // A second archive must follow directly: its 4-byte length and the 25 characters
                // of the tag make up the 29 bytes.
                if (n >= 64 && p + n + 29 <= de && bytes_at(d, p + n + 4, de, ARCHIVE)) {
                    r.kind = 11;
                    r.doc_offset = p;
                    r.doc_length = n;
                    return;
                }
            }
            continue;
        }
        if (bytes_at(d, p, de, "HXMC")) {
            r.kind = 4;
            r.doc_offset = p + 4;
            r.doc_length = static_cast<std::uint32_t>(de - p - 4);
            return;
        }
        if (bytes_at(d, p, de, "<?xml")) {
            // Zero padding is cut off, but one zero is kept in the length when there was any.
            std::uint64_t e = de;
            while (e > p && at(d, e - 1) == 0) --e;
            r.kind = 3;
            r.doc_offset = p;
            r.doc_length = static_cast<std::uint32_t>(e - p + (e < de ? 1 : 0));
            return;
        }
        if (bytes_at(d, p, de, "XPst") && p >= s + 20) {
            const std::uint32_t len = rd::be32(d, p - 20);
            // The big-endian length counts from its own field, 20 bytes before the tag, so o is
            // the end of the chunk that the tree must start in.
            const std::uint64_t o = p - 20 + len;
            if (len >= 24 && p + 23 <= o && o <= de) {
                static constexpr std::string_view TREE = "<PresetChunkXMLTree";
                for (std::uint64_t q = p + 4; q + TREE.size() <= o; ++q) {
                    if (!bytes_at(d, q, o, TREE)) continue;
                    r.kind = 9;
                    r.doc_offset = q;
                    r.doc_length = static_cast<std::uint32_t>(o - q);
                    r.plugin_subcomp = xml_tag_text(d, q, o, "PluginSubComp");
                    r.plugin_name = xml_tag_text(d, q, o, "PluginName");
                    const std::string setup = xml_tag_text(d, q, o, "ActiveSetup");
                    // "SETUP_B" becomes "setB"; any other form leaves the setup as it was.
                    if (setup.size() >= 7 && setup.compare(0, 6, "SETUP_") == 0 && setup[6] >= 'A' && setup[6] <= 'Z')
                        r.setup = std::string("set") + setup[6];
                    // Back to kind 0, so find_inserts goes on to the value list and the state
                    // chunk; the texts read above stay in the record.
                    if (r.plugin_subcomp.size() != 4) {
                        r.kind = 0;
                        r.doc_offset = 0;
                        r.doc_length = 0;
                        to_values = true;
                    }
                    return;
                }
            }
        }
    }
}

void read_lanes(BytesView d, const std::vector<Candidate>& lanes, const std::vector<Candidate>& points,
                std::vector<InsertRecord>& out, std::size_t first) {
    const std::uint64_t n = d.size();
    for (const Candidate& p : lanes) {
        // The points block must start inside the lane block, and the + 1 keeps the search off the
        // lane's own offset.
        const Candidate* k = first_at_or_after(points, p.offset + 1);
        if (!k || k->offset >= p.end()) continue;
        const std::uint64_t o = k->offset;
        if (o + 39 > n) continue;
        const std::uint32_t count = rd::u16(d, o + 25);
        // The whole block, header included, must hold 41 bytes and 8 for each point: 2 points need
        // 57. This keeps the point reads below inside the block.
        if (static_cast<std::uint64_t>(k->size) + 7 < static_cast<std::uint64_t>(count) * 8 + 41) continue;
        PluginLane lane;
        for (std::uint64_t b = o + 27; b <= o + 31; ++b)
            if (at(d, b) != 0) lane.flag = 1;
        lane.initial = unit(rd::i32(d, o + 35));
        for (std::uint32_t i = 0; i < count; ++i)
            lane.points.emplace_back(static_cast<double>(rd::u32(d, o + 39 + 8ull * i)), unit(rd::i32(d, o + 43 + 8ull * i)));
        const std::uint64_t f = k->end();
        // The name, control id and label follow the points block. A missing or unprintable name
        // drops the lane, while a bad label only leaves the label unset.
        if (f + 8 > n) continue;
        const std::uint64_t len = rd::u32(d, f);
        if (len < 1 || len > 128 || f + 8 + len > n) continue;
        bool ok = true;
        for (std::uint64_t b = 0; b < len && ok; ++b) ok = printable(at(d, f + 4 + b));
        if (!ok) continue;
        lane.name = std::string(d.substr(f + 4, len));
        lane.control_id = rd::u32(d, f + 4 + len);
        if (f + len + 20 <= n) {
            const std::uint64_t m = rd::u32(d, f + 16 + len);
            bool good = m >= 1 && m <= 127 && f + len + 20 + m <= n;
            for (std::uint64_t b = 0; b < m && good; ++b) good = printable(at(d, f + 20 + len + b));
            if (good) lane.label = std::string(d.substr(f + 20 + len, m));
        }
        InsertRecord* owner = nullptr;
        // The owner is the last insert that starts before the lane. The search begins at first, so
        // records already in out before this call are never given lanes, and a lane ahead of the
        // first insert is dropped.
        for (std::size_t q = first; q < out.size() && out[q].block_start < p.offset; ++q) owner = &out[q];
        if (owner) owner->lanes.push_back(std::move(lane));
    }
}

bool trim_tag(BytesView d, std::uint64_t p) { return rd::fits(d, p, 8) && d.compare(p, 8, "DigiTrim") == 0; }

}  // namespace

void find_inserts(BytesView d, std::vector<InsertRecord>& out) {
    const std::uint64_t n = d.size();
    if (n < 10) return;
    std::vector<Candidate> inserts, strips, instruments, keys, autos, lanes, points;
    // The scan moves on by one byte and not by one block, so blocks nested in others are found
    // too. The lists come out in offset order, which the binary search and enclosing() need.
    for (std::uint64_t j = 0; j + 9 < n; ++j) {
        if (at(d, j) != 0x5a || at(d, j + 2) != 0 || rd::head_block(d, j)) continue;
        const std::uint32_t size = rd::u32(d, j + 3);
        if (size == 0 || j + size + 7 > n) continue;
        const Candidate c{j, size, rd::u16(d, j + 7)};
        switch (c.ctype) {
            case INSERT: inserts.push_back(c); break;
            case CHANNEL_STRIP: strips.push_back(c); break;
            case INSTRUMENT_STRIP: instruments.push_back(c); break;
            case KEY_PATH: keys.push_back(c); break;
            case AUTOMATION: autos.push_back(c); break;
            case LANE: lanes.push_back(c); break;
            case LANE_POINTS: points.push_back(c); break;
            default: break;
        }
    }
    const std::size_t first = out.size();
    for (const Candidate& c : inserts) {
        const std::uint64_t s = c.offset, e = c.end();
        if (s + 33 > n) continue;
        InsertRecord r;
        r.block_start = s;
        r.data_end = e;
        if (c.size >= 26) {
            // The word at s + 13 gives a data length counted from s + 17: 100 puts the end at s +
            // 117. It is used only when the rest of the block is zero; otherwise the data runs to
            // the block's end.
            const std::uint64_t dd = s + 17 + rd::u32(d, s + 13);
            if (dd >= s + 33 && dd < e) {
                bool zeros = true;
                for (std::uint64_t k = dd; k < e && zeros; ++k) zeros = at(d, k) == 0;
                if (zeros) r.data_end = dd;
            }
        }
        r.channels = s + 9 < n ? at(d, s + 9) : 1;
        r.sig.clear();
        // Unprintable signature bytes become dots, so the signature has 8 characters in each
        // record.
        for (std::uint64_t k = s + 25; k <= s + 32; ++k) r.sig += printable(at(d, k)) ? static_cast<char>(at(d, k)) : '.';
        for (std::uint64_t k = s + 33; k < n && r.name.size() < 64 && printable(at(d, k)); ++k) r.name += static_cast<char>(at(d, k));
        const Candidate* strip = enclosing(strips, s);
        // An instrument strip is looked for only when no channel strip encloses the insert.
        if (!strip) strip = enclosing(instruments, s);
        if (strip) {
            r.strip_start = strip->offset;
            r.strip_end = strip->end();
        }
        bool to_values = false;
        scan_tags(d, s, r, to_values);
        if (r.kind == 0) {
            std::uint64_t i = s;
            while (i + 4 <= r.data_end && !bytes_at(d, i, r.data_end, "l_") && !bytes_at(d, i, r.data_end, "d_")) ++i;
            std::vector<float> best, list;
            // The longest list over the four strides wins, and a tie keeps the smaller stride. It
            // counts only when the "l_" or "d_" tag lies within 81 bytes of the block's start.
            for (int stride : {4, 8, 12, 16})
                if (read_value_list(d, i, r.data_end, stride, list) && list.size() > best.size()) best = list;
            if (!best.empty() && i <= s + 81) {
                r.values = std::move(best);
                r.kind = 5;
                r.doc_offset = i;
            }
        }
        if (r.kind == 5) {
            std::uint64_t offset = 0;
            std::uint32_t length = 0;
            std::int32_t count = 0;
            // An insert known by its values can carry an elck chunk as well, so the chunk is added
            // beside them and the kind stays 5.
            if (find_elck_chunk(d, s, r.data_end, offset, length, &count)) {
                r.aax_offset = offset;
                r.aax_length = length;
                r.aax_count = count;
                r.aax_source = "AAX chunk after elck";
                r.aax_copies = 1;
            }
        } else if (r.kind == 0) {
            locate_state_chunk(d, s, r.data_end, r);
        }
        // Only the first of these tags is looked at. The name starts after the next double zero
        // and any further zeros, stops at 60 characters and is dropped when shorter than 2.
        for (std::uint64_t t = s; t + 16 <= r.data_end; ++t) {
            if (!bytes_at(d, t, r.data_end, "FFPr") && !bytes_at(d, t, r.data_end, "ikdt")) continue;
            std::uint64_t u = t + 4;
            while (u + 1 < r.data_end && !(at(d, u) == 0 && at(d, u + 1) == 0)) ++u;
            if (u + 1 >= r.data_end) u = r.data_end;
            while (u < r.data_end && at(d, u) == 0) ++u;
            std::string preset;
            for (std::uint64_t k = u; k < n && preset.size() < 60 && printable(at(d, k)); ++k) preset += static_cast<char>(at(d, k));
            if (preset.size() >= 2) r.preset = preset;
            break;
        }
        // Lists are in offset order, so this is the nearest key path block from the data end on;
        // 0xffff leaves the field unset.
        if (const Candidate* k = first_at_or_after(keys, r.data_end)) {
            const std::uint16_t v = rd::u16(d, k->offset + 9);
            if (v != 0xffff) r.key_path = v;
        }
        if (const Candidate* a = first_at_or_after(autos, r.data_end)) {
            r.auto_count = rd::u32(d, a->offset + 9);
            // The bypass flag is the single byte just before the automation block.
            r.bypassed = a->offset > 0 && at(d, a->offset - 1) == 1 ? 1 : 0;
        }
        // The byte right after the insert block tells: zero means inactive, and an insert that
        // ends the data counts as active.
        r.inactive = e < n && at(d, e) == 0 ? 1 : 0;
        out.push_back(std::move(r));
    }
    read_lanes(d, lanes, points, out, first);
}

void find_plugin_types(BytesView d, std::map<std::string, std::string>& types, std::map<std::string, std::string>* effects) {
    const std::uint64_t n = d.size();
    for (std::uint64_t i = 0; i + 9 < n; ++i) {
        if (at(d, i) != 0x5a || at(d, i + 7) != 0x17 || at(d, i + 8) != 0x10 || rd::head_block(d, i)) continue;
        const std::uint64_t size = rd::u32(d, i + 3);
        if (size < 14 || size > 4000 || i + size + 9 > n) continue;
        // Reads a name and its codes with the length at len_at. It returns false before touching
        // either map, so a failed try leaves nothing behind for the second one.
        auto layout = [&](std::uint64_t len_at, std::uint64_t extra) -> bool {
            const std::uint64_t len = rd::u32(d, len_at);
            if (len < 1 || len > 60 || size < len + extra) return false;
            const std::uint64_t name_at = len_at + 4;
            if (!rd::name_bytes(d, name_at, len)) return false;
            const std::uint64_t code = name_at + len;
            if (!rd::fits(d, code, 8)) return false;
            for (std::uint64_t k = 0; k < 8; ++k)
                if (!printable(at(d, code + k))) return false;
            std::string sig;
            // The two four-byte codes are stored reversed: "dcbahgfe" gives "abcdefgh". emplace
            // then keeps the first name seen for a signature.
            for (int k : {3, 2, 1, 0, 7, 6, 5, 4}) sig += static_cast<char>(at(d, code + k));
            types.emplace(sig, std::string(d.substr(name_at, len)));
            // After the twelve code bytes: the channel counts and stems, the side-chain and
            // Gestalt bytes, then the counted EffectID.
            const std::uint64_t effect_at = code + 19, end = i + 7 + size;
            if (effects && rd::fits(d, effect_at, 4) && effect_at + 4 <= end) {
                const std::uint64_t elen = rd::u32(d, effect_at);
                if (elen >= 1 && elen <= 255 && effect_at + 4 + elen <= end) effects->emplace(sig, std::string(d.substr(effect_at + 4, elen)));
            }
            return true;
        };
        // The second layout has the same fields one byte later and is tried only when the first
        // does not fit.
        if (!layout(i + 10, 13)) layout(i + 11, 14);
    }
}

void find_trim_gains(BytesView d, std::uint64_t from, std::uint64_t to, std::vector<std::int32_t>& out) {
    out.clear();
    const std::uint64_t m = std::min<std::uint64_t>(to, d.size());
    for (std::uint64_t p = from; p + 8 < m;) {
        if (!trim_tag(d, p)) {
            ++p;
            continue;
        }
        // A record cut off before its gain word ends the scan. find_trim_polarities needs 4 bytes
        // more, so for the same range its list can be one shorter.
        if (p + 52 > m) break;
        out.push_back(static_cast<std::int32_t>(rd::be32(d, p + 48)));
        p += 52;
    }
}

void find_trim_polarities(BytesView d, std::uint64_t from, std::uint64_t to, std::vector<std::int32_t>& out) {
    out.clear();
    const std::uint64_t m = std::min<std::uint64_t>(to, d.size());
    for (std::uint64_t p = from; p + 8 < m;) {
        if (!trim_tag(d, p)) {
            ++p;
            continue;
        }
        if (p + 56 > m) break;
        out.push_back(rd::be32(d, p + 52) == 0x7fffffffu ? 1 : 0);
        p += 56;
    }
}

bool trim_state_at(BytesView d, std::uint64_t from, std::uint64_t to) {
    const std::uint64_t m = std::min<std::uint64_t>(to, d.size());
    for (std::uint64_t p = from; p + 8 < m; ++p) {
        // The first tag alone decides; a record cut off by either bound counts as false.
        if (!trim_tag(d, p)) continue;
        if (p + 56 > to || p + 56 > d.size()) return false;
        return rd::be32(d, p + 52) == 0x7fffffffu;
    }
    return false;
}

// Interpolates linearly between the table points: 621363790 lies midway between the words for -6
// and -3 and gives -4.5.
double trim_gain_db(std::int32_t word, bool& below) {
    static constexpr double W[] = {-161638556.0, 463923640.0, 778803940.0, 1093684240.0, 1635278356.0, 2147483646.0};
    static constexpr double DB[] = {-12, -6, -3, 0, 3, 6};
    below = false;
    if (word >= 2147483646) return 6.0;
    int seg = 0;
    const double w = word;
    if (w < W[0]) {
        // Under the lowest point the first segment's slope is carried on, and below tells the
        // caller that the result is extrapolated.
        below = true;
    } else {
        seg = w <= W[1] ? 0 : w <= W[2] ? 1 : w <= W[3] ? 2 : w <= W[4] ? 3 : 4;
    }
    return DB[seg] + (w - W[seg]) * (DB[seg + 1] - DB[seg]) / (W[seg + 1] - W[seg]);
}

}  // namespace zud
