/*
 * Finds the part of a plug-in's saved chunk that holds its actual state, and reads simple values
 * out of such data. locate_state_chunk tries several kinds of evidence in turn, from mostly
 * readable text to known signatures with a matching length, and keeps the best-scoring range in
 * the InsertRecord. It relies on brace_group_end, find_elck_chunk, which walks the records through
 * split_aax_chunk, and guess_signature. Offsets are absolute positions in the given view, and end
 * is exclusive.
 */
#include "harlune/session/aaxchunks.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace zud {

namespace {

bool printable(std::uint8_t c) { return c >= 0x20 && c <= 0x7e; }
bool text_like(std::uint8_t c) { return printable(c) || c == '\t' || c == '\n' || c == '\r'; }
std::uint8_t at(BytesView d, std::uint64_t p) { return rd::u8(d, p); }

bool bytes_at(BytesView d, std::uint64_t p, std::string_view s) { return rd::fits(d, p, s.size()) && d.compare(p, s.size(), s) == 0; }

std::uint64_t count_text_like(BytesView d, std::uint64_t from, std::uint64_t to) {
    std::uint64_t n = 0;
    for (std::uint64_t k = from; k < to; ++k)
        if (text_like(at(d, k))) ++n;
    return n;
}

constexpr const char* TAGS[] = {"VC2!", "FFBS", "XPst", "hsin", "FabF", "HXMC", "CMXH", "<?xml", "<AllData", "#AMS",
                                "22 serialization::archive", "RIFF"};

}  // namespace

// Returns the position just past the brace that closes the group opened at p, or 0 if it stays
// open. Braces inside double quotes are ignored and a backslash hides the next byte: for {"}"}
// starting at 0 the result is 5.
std::uint64_t brace_group_end(BytesView d, std::uint64_t p, std::uint64_t end) {
    int depth = 0;
    bool quoted = false;
    for (std::uint64_t k = p; k < end; ++k) {
        const std::uint8_t c = at(d, k);
        if (c == '\\') {
            ++k;
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (quoted) continue;
        if (c == '{') ++depth;
        if (c == '}' && --depth == 0) return k + 1;
    }
    return 0;
}

// Walks big-endian sized records from s + 17. The size includes the 56-byte header, so 100 means
// 44 bytes of content, and a size below 56 is refused, which also keeps the walk moving forward.
// On failure out may hold the records read so far.
bool split_aax_chunk(BytesView d, std::uint64_t s, std::uint64_t end, std::vector<AaxSubRecord>& out) {
    out.clear();
    end = std::min<std::uint64_t>(end, d.size());
    if (s + 73 > end) return false;
    for (std::uint64_t c = s + 17;;) {
        const std::uint64_t n = rd::be32(d, c);
        // Later records must repeat the eight bytes at s + 25, which belong to the first header.
        if (n < 56 || c + n > end || d.compare(c + 8, 8, d.substr(s + 25, 8)) != 0) return false;
        out.push_back({std::string(d.substr(c + 20, 4)), c + 56, static_cast<std::uint32_t>(n - 56)});
        // Without room for another header the walk ends, and up to 8 leftover bytes are tolerated.
        if (c + n + 56 > end) return end - (c + n) <= 8;
        c += n;
    }
}

// Reports the first record after the leading elck one that has real content; count receives how
// many such records there are.
bool find_elck_chunk(BytesView d, std::uint64_t s, std::uint64_t end, std::uint64_t& offset, std::uint32_t& length,
                     std::int32_t* count) {
    offset = 0;
    length = 0;
    if (count) *count = 0;
    if (s + 73 > end || !bytes_at(d, s + 37, "elck")) return false;
    std::vector<AaxSubRecord> subs;
    if (!split_aax_chunk(d, s, end, subs)) return false;
    bool found = false;
    for (std::size_t k = 1; k < subs.size(); ++k) {
        const AaxSubRecord& r = subs[k];
        if (r.tag == "elck" || r.length < 32) continue;
        std::uint64_t t = 0;
        while (t < r.length && printable(at(d, r.offset + t))) ++t;
        bool zeros = true;
        for (std::uint64_t q = r.offset + t; q < r.offset + r.length && zeros; ++q) zeros = at(d, q) == 0;
        // Printable text followed by nothing but zeros is passed over. A record of zeros alone has
        // t at 0 and still counts.
        if (t > 0 && zeros) continue;
        if (!found) {
            offset = r.offset;
            length = r.length;
            found = true;
        }
        if (count) ++*count;
    }
    return found;
}

// Reads items that start with "l_" (a big-endian 32-bit integer) or "d_" (a big-endian double),
// the number lying stride bytes after the start of the marker. The first other marker, or a double
// cut off by end, finishes the list and keeps what was read.
bool read_value_list(BytesView d, std::uint64_t pos, std::uint64_t end, std::int32_t stride, std::vector<float>& out) {
    out.clear();
    end = std::min<std::uint64_t>(end, d.size());
    const std::uint64_t w = static_cast<std::uint64_t>(stride);
    while (pos + w + 4 <= end) {
        if (bytes_at(d, pos, "l_")) {
            out.push_back(static_cast<float>(static_cast<std::int32_t>(rd::be32(d, pos + w))));
            pos += w + 4;
        } else if (bytes_at(d, pos, "d_") && pos + w + 8 <= end) {
            const std::uint64_t bits = (static_cast<std::uint64_t>(rd::be32(d, pos + w)) << 32) | rd::be32(d, pos + w + 4);
            double v;
            std::memcpy(&v, &bits, 8);
            // Written as a negation so that NaN fails as well; one such value discards the whole
            // list.
            if (!(std::abs(v) < 1e30)) {
                out.clear();
                return false;
            }
            out.push_back(static_cast<float>(v));
            pos += w + 8;
        } else {
            break;
        }
    }
    return !out.empty();
}

std::string xml_tag_text(BytesView d, std::uint64_t from, std::uint64_t to, const std::string& name) {
    to = std::min<std::uint64_t>(to, d.size());
    if (from >= to) return {};
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    // Cutting at the end only keeps positions absolute, and both tags must lie before to. An
    // opening tag with attributes does not match.
    const BytesView range = d.substr(0, to);
    const std::size_t a = range.find(open, from);
    if (a == BytesView::npos) return {};
    const std::size_t b = range.find(close, a + open.size());
    if (b == BytesView::npos) return {};
    return std::string(d.substr(a + open.size(), b - a - open.size()));
}

// Tries the fixed tags, then the two-byte zlib headers, then a run of at least 120 text-like
// bytes. The results are string literals, so callers may keep the pointer.
const char* guess_signature(BytesView d, std::uint64_t pos, std::uint64_t end) {
    end = std::min<std::uint64_t>(end, d.size());
    for (const char* tag : TAGS) {
        const std::size_t n = std::strlen(tag);
        if (pos + n <= end && d.compare(pos, n, tag) == 0) return tag;
    }
    if (pos + 1 < end && at(d, pos) == 0x78) {
        const std::uint8_t b = at(d, pos + 1);
        if (b == 0x01 || b == 0x5e || b == 0x9c || b == 0xda) return "zlib";
    }
    if (pos < end) {
        std::uint64_t n = 0;
        while (pos + n < end && n < 200 && text_like(at(d, pos + n))) ++n;
        if (n >= 120) return "text";
    }
    return nullptr;
}

void locate_state_chunk(BytesView d, std::uint64_t s, std::uint64_t end, InsertRecord& rec) {
    end = std::min<std::uint64_t>(end, d.size());
    int score = 0;
    std::uint64_t chosen = std::numeric_limits<std::uint64_t>::max();
    // Replaces the current choice without comparing; the callers make sure that the new score is
    // good enough.
    auto set = [&](std::uint64_t offset, std::uint64_t length, const char* source, int new_score, int copies = 1) {
        rec.doc_offset = offset;
        rec.doc_length = static_cast<std::uint32_t>(length);
        rec.doc_source = source;
        rec.doc_copies = copies;
        score = new_score;
        chosen = offset;
    };
    if (s + 97 < end) {
        const std::uint64_t span = end - s - 33;
        // Text-like content needs 256 bytes and a 96 percent share, and scores just 3, so stronger
        // evidence can replace it.
        if (span >= 256 && 100 * count_text_like(d, s + 33, end) >= 96 * span) set(s + 33, span, "text (no tag)", 3);
        for (std::uint64_t k = s + 33; k + 65 <= end; ++k) {
            if (at(d, k) != '{') continue;
            const std::uint64_t close = brace_group_end(d, k, end);
            if (close == 0) continue;
            const std::uint64_t n = close - k;
            if (n >= 64 && 10 * count_text_like(d, k, close) >= 9 * n) {
                set(k, n, "braces balance", 6);
                break;
            }
        }
    }
    // The 32 bytes from s + 41 must be printable text padded with zeros before the content at s +
    // 73 is accepted.
    if (s + 105 <= end && !bytes_at(d, s + 37, "elck") && score <= 5) {
        std::uint64_t k = s + 41;
        while (k < s + 73 && printable(at(d, k))) ++k;
        bool zeros = true;
        for (; k < s + 73 && zeros; ++k) zeros = at(d, k) == 0;
        if (zeros) set(s + 73, end - s - 73, "AAX chunk data", 6);
    }
    {
        std::uint64_t offset = 0;
        std::uint32_t length = 0;
        std::int32_t count = 0;
        // With several candidate records there is no telling which one is the state, so exactly
        // one is required.
        if (find_elck_chunk(d, s, end, offset, length, &count) && count == 1 && score < 6)
            set(offset, length, "AAX chunk after elck", 6);
    }
    // Distances between a stored length and the data, with their weights: the closer the length,
    // the stronger the evidence.
    static constexpr std::uint64_t DIST[] = {4, 8, 12, 16, 20, 24};
    static constexpr int WEIGHT[] = {5, 3, 3, 2, 2, 1};
    if (s + 65 < end) {
        for (std::uint64_t i = s + 33; i + 33 <= end; ++i)
            for (int j = 0; j < 6; ++j) {
                if (i < s + DIST[j]) continue;
                const std::uint64_t len = rd::u32(d, i - DIST[j]);
                // The length may include up to 24 header bytes. A value of 108 stored 8 bytes
                // before a 100-byte tail fits with a at 8 and has weight 3.
                for (std::uint64_t a = 0; a <= 24 && len >= a; a += 4)
                    if (len - a >= 64 && i + len - a == end && WEIGHT[j] > score) set(i, len - a, "length closes", WEIGHT[j]);
            }
    }
    if (s + 40 < end) {
        for (std::uint64_t p = s + 24; p + 17 <= end; ++p) {
            if (p == s + 25 || p + 8 > end) continue;
            const char* g = guess_signature(d, p, end);
            if (!g) continue;
            const bool text = std::strcmp(g, "text") == 0, zlib = std::strcmp(g, "zlib") == 0;
            if (!text) {
                const int rank = zlib ? 5 : 7;
                // A signature without a matching length claims everything up to end. Plain text is
                // too weak for that, and on a tie the earlier position wins.
                if (rank > score || (rank == score && p < chosen)) set(p, end - p, g, rank);
            }
            for (int j = 0; j < 6; ++j) {
                if (p < s + DIST[j]) continue;
                const std::uint64_t m = rd::u32(d, p - DIST[j]);
                if (m < 32 || m > end - s) continue;
                for (std::uint64_t a = 0; a <= 24 && m >= a; a += 4) {
                    const std::uint64_t n = m - a, e = p + n;
                    if (n < 32 || e > end) continue;
                    int u = e == end ? 6 : end - e <= 64 ? 3 : 0;
                    // A second copy, directly after the first or four bytes later, is strong
                    // support; at most 4096 bytes are compared.
                    const std::uint64_t cmp = std::min<std::uint64_t>(n, 4096);
                    int copies = 1;
                    if ((e + n <= end && d.compare(e, cmp, d.substr(p, cmp)) == 0) ||
                        (e + n + 4 <= end && d.compare(e + 4, cmp, d.substr(p, cmp)) == 0)) {
                        u += 6;
                        copies = 2;
                    }
                    if (u == 0 && text) continue;
                    // A tagged state reaching end with its length right before it scores 6 + 14 =
                    // 20, and plain text in the same place 12.
                    const int candidate = text ? u + 6 - j : u + 14 - j;
                    if (candidate > score || (candidate == score && p < chosen)) set(p, n, g, candidate, copies);
                }
            }
        }
    }
    // Scores of 1 and 2 do not stand on their own. A rejected result clears the range and leaves
    // kind as it was.
    if (score < 3 || rec.doc_length < 32) {
        rec.doc_offset = 0;
        rec.doc_length = 0;
        rec.doc_source = nullptr;
    } else {
        rec.kind = 13;
    }
}

}  // namespace zud
