// The teacher predictor, its length words, and its scoring command over a corpus folder.
#include "sorvant/plugins/revpredict.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "common/env.hpp"
#include "common/files.hpp"
#include "common/text.hpp"

namespace revpredict {

using common::cfmt;

namespace {

// Builds a plug-in's block for a new chunk from one teacher pair, and measures on a folder of
// saved pairs how often that works. build takes the run found by longest_shared as the teacher's
// document, cuts the new document out of the new chunk by the teacher's frame sizes, moves lengths
// in the block's frame with relength and hands the result to juce_fix. main groups the pairs by
// signature, has the other cases of a group teach each one, and counts byte-exact results.
// Environment switches turn single rules of build and juce_fix on or off.
constexpr std::size_t ANCHOR = 16;
constexpr std::size_t LONG_RUN = 64;
constexpr std::size_t GROW_BLOCK = 4096;
constexpr std::int64_t WINDOW = 64;
// Old lengths below this are not matched by relength. With WINDOW at 64, a frame word under 256 -
// 64 = 192 is therefore never moved, which keeps small values such as a version word of 7 intact.
constexpr std::uint64_t SMALLEST = 256;

void put_le(Bytes& out, std::size_t i, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out[i + k] = static_cast<char>((v >> (8 * k)) & 0xff);
}
void put_be(Bytes& out, std::size_t i, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out[i + k] = static_cast<char>((v >> (8 * (3 - k))) & 0xff);
}

}  // namespace

Shared longest_shared(BytesView b, BytesView c) {
    Shared best;
    if (c.size() < ANCHOR || b.size() < ANCHOR) return best;
    // At most about 64 anchors are tried however long c is: a 1 MiB chunk is sampled every 16384
    // bytes. A shared run that lies between two anchors goes unseen, so the result is the best run
    // found, not a proven longest.
    const std::size_t step = std::max<std::size_t>(ANCHOR, c.size() / 64);
    std::size_t seen_at = 0;  // the end in c of the best run so far
    for (std::size_t q = 0; q + ANCHOR < c.size(); q += step) {
        // An anchor that starts before the end of the best run is skipped, which saves growing
        // that same run again from each anchor inside it.
        if (q < seen_at) continue;
        const BytesView anchor = c.substr(q, ANCHOR);
        std::size_t a = b.find(anchor);
        while (a != BytesView::npos) {
            // Growing backwards recovers the bytes between the true start of the run and the
            // sampled anchor.
            std::size_t sb = a, sc = q;
            while (sb > 0 && sc > 0 && b[sb - 1] == c[sc - 1]) --sb, --sc;
            std::size_t eb = a + ANCHOR, ec = q + ANCHOR;
            // Whole blocks are compared first for speed; the byte loop after it then finds the
            // exact end within the last block.
            while (eb + GROW_BLOCK <= b.size() && ec + GROW_BLOCK <= c.size() &&
                   b.compare(eb, GROW_BLOCK, c.substr(ec, GROW_BLOCK)) == 0)
                eb += GROW_BLOCK, ec += GROW_BLOCK;
            while (eb < b.size() && ec < c.size() && b[eb] == c[ec]) ++eb, ++ec;
            const std::size_t n = eb - sb;
            if (n > best.n) {
                best = {sb, sc, n};
                seen_at = ec;
            }
            // A run this long ends the search for further places of the same anchor, which bounds
            // the work on repetitive data. Shorter runs go on: an anchor that grows 40 bytes at
            // its first place and 100 at its second yields the 100.
            if (n >= LONG_RUN) break;
            a = b.find(anchor, a + 1);
        }
    }
    return best;
}

Bytes relength(BytesView frame, std::int64_t, const std::vector<std::uint64_t>& olds,
               const std::vector<std::uint64_t>& news) {
    Bytes out(frame);
    const std::size_t pairs = std::min(olds.size(), news.size());
    std::size_t i = 0;
    while (i + 4 <= frame.size()) {
        // Held as signed 64-bit values so that the differences below may be negative. With 300
        // paired to 500, a word of 364 becomes 564, while 365 is 65 away and stays.
        const std::int64_t le = common::le32(frame, i), be = common::be32(frame, i);
        bool hit = false;
        // The first pair that matches wins, in either byte order, so callers must put the pair
        // they trust most first. Within a pair little-endian is tried before big-endian.
        for (std::size_t j = 0; j < pairs && !hit; ++j) {
            const auto o = static_cast<std::int64_t>(olds[j]);
            if (olds[j] < SMALLEST) continue;
            const auto n = static_cast<std::int64_t>(news[j]);
            if (std::llabs(le - o) <= WINDOW) {
                put_le(out, i, static_cast<std::uint32_t>(n + le - o));
                hit = true;
            } else if (std::llabs(be - o) <= WINDOW) {
                put_be(out, i, static_cast<std::uint32_t>(n + be - o));
                hit = true;
            }
        }
        // A moved word is stepped over whole, so its bytes cannot take part in a second match;
        // otherwise words are looked for at every offset, aligned or not.
        i += hit ? 4 : 1;
    }
    return out;
}

std::optional<std::uint32_t> declared(BytesView c) {
    if (c.size() < 8) return std::nullopt;
    const std::uint32_t v = common::le32(c, 0);
    if (v >= SMALLEST && v <= c.size()) return v;
    return std::nullopt;
}

std::optional<Bytes> build(BytesView chunk, BytesView bt, BytesView ct) {
    const Shared s = longest_shared(bt, ct);
    if (s.n < 32) return std::nullopt;
    const BytesView pre = bt.substr(0, s.at_b), post = bt.substr(s.at_b + s.n);
    std::size_t cpre = s.at_c;
    const std::size_t cpost = ct.size() - s.at_c - s.n;
    // Keeps the subtraction that sizes doc from wrapping below zero. A chunk of exactly this
    // length gives an empty document.
    if (chunk.size() < cpre + cpost) return std::nullopt;
    const auto dt = declared(ct), dn = declared(chunk);
    // Where the teacher's document starts within 16 bytes after its declared length, the new cut
    // follows the new declared length instead of a fixed offset. With 300 declared and the
    // document at 308, a chunk declaring 420 is cut at 428. The last condition leaves room for the
    // tail.
    if (dt && dn && *dn != *dt && cpre >= *dt && cpre - *dt <= 16 && common::env_on("SORVANT_DECLCUT") &&
        *dn + (cpre - *dt) + cpost <= chunk.size())
        cpre = *dn + (cpre - *dt);
    const BytesView doc = chunk.substr(cpre, chunk.size() - cpost - cpre);
    const std::uint64_t new_len = pre.size() + doc.size() + post.size();
    std::vector<std::uint64_t> olds{s.n, bt.size()}, news{doc.size(), new_len};
    // The declared lengths go first and so take precedence in relength. For a document growing
    // from 301 to 517 bytes in a chunk with 8 bytes of head, the pair is 309 to 525, and a frame
    // word of 329 becomes 545.
    if (dt && dn) {
        olds.insert(olds.begin(), *dt);
        news.insert(news.begin(), *dn);
    }
    Bytes block;
    block.reserve(new_len);
    // Passing four bytes at a time stops relength from matching across word borders, and the scan
    // restarts at offset 16, so a match cannot straddle the header and the bytes after it either.
    if (pre.size() >= 16 && pre.substr(0, 4) == BytesView("\x01\x00\x00\x00", 4) && common::env_on("SORVANT_RELEN16")) {
        // Within the header a length word is only ever one whole aligned word.
        for (std::size_t k = 0; k < 16; k += 4) block += relength(pre.substr(k, 4), 0, olds, news);
        block += relength(pre.substr(16), 0, olds, news);
    } else {
        block += relength(pre, 0, olds, news);
    }
    block += doc;
    block += relength(post, 0, olds, news);
    // Comes last because the frame word depends on the finished block's size, and relength leaves
    // it alone when the old lengths are under 256.
    return juce_fix(block, bt);
}

std::optional<std::size_t> juce_frame(BytesView st) {
    std::size_t k = st.size() >= 32 ? st.find("juce", 28) : BytesView::npos;
    while (k != BytesView::npos && st.substr(k - 12, 8) != st.substr(16, 8)) k = st.find("juce", k + 1);
    if (k == BytesView::npos || st.substr(k - 16, 4) != BytesView("\0\0\0\0", 4)) return std::nullopt;
    return k - 20;
}

Bytes juce_fix(BytesView st, BytesView bt) {
    const auto w = juce_frame(st), wt = juce_frame(bt);
    // The teacher must obey the rule itself: a 136-byte state with its frame word at 8 has to hold
    // 136 - 12 = 124 there. Otherwise st is returned unchanged.
    if (!w || !wt || common::be32(bt, *wt) != bt.size() - 4 - *wt || !common::env_on("SORVANT_JUCEFRAME")) return Bytes(st);
    Bytes out(st);
    put_be(out, *w, static_cast<std::uint32_t>(st.size() - 4 - *w));
    return out;
}

// ---- the scoring command ----------------------------------------------------------------------

namespace {

namespace fs = std::filesystem;

const char* const USAGE =
    "usage: revpredict CORPUS_DIR [SIG ...]\n"
    "Scores the teacher predictor on a corpus folder that harlune --dump-corpus writes: for each\n"
    "plug-in instance a <sig>.<hash>.block (Pro Tools' block) beside a <sig>.<hash>.chunk (what\n"
    "REAPER gets). Each case's block is built from its own chunk, taught by other cases of the\n"
    "same plug-in: the teacher's document is the run its block and chunk share, and the new\n"
    "block keeps the teacher's frame around the new document with its length words moved.\n"
    "  reach  one of the eight teachers nearest in chunk length gives the block exactly\n"
    "  first  the nearest teacher gives it exactly\n"
    "  typed  the nearest teacher of the same Pro Tools type gives it exactly\n"
    "SIG limits the scoring to those plug-ins.\n";

struct Case {
    Bytes block, chunk;
};

std::size_t dist(const Case& a, const Case& b) {
    return a.chunk.size() > b.chunk.size() ? a.chunk.size() - b.chunk.size() : b.chunk.size() - a.chunk.size();
}

BytesView type_of(const Case& c) {
    if (c.block.size() <= 25) return {};
    // The view points into the case's own block, so the case must outlive it. Blocks of 25 bytes
    // or fewer have an empty type and match each other.
    return BytesView(c.block).substr(25, 12);
}

// The text doubles as the key under which main tallies failures, so equal failures must give equal
// wording.
std::string why_wrong(const std::optional<Bytes>& got, const Bytes& blk) {
    if (!got) return "no shared document";
    if (got->size() != blk.size()) return "another length";
    std::vector<std::size_t> at;
    for (std::size_t p = 0; p < blk.size(); ++p)
        if ((*got)[p] != blk[p]) at.push_back(p);
    if (at.size() > 8) return cfmt("%zu byte(s) differ, the first at %zu of %zu", at.size(), at[0], blk.size());
    std::vector<std::string> t;
    for (auto p : at) t.push_back(std::to_string(p));
    return "bytes differ at [" + common::join(t, ", ") + "]";
}

// The divisor is at least 1, so an empty corpus reports 0.0%.
double pct(long n, long tot) { return n * 100.0 / static_cast<double>(std::max(tot, 1L)); }

}  // namespace

int main(const std::vector<std::string>& args, std::ostream& out) {
    if (args.size() < 2) {
        out << USAGE;
        return 2;
    }
    const fs::path dir = args[1];
    const std::set<std::string> filter(args.begin() + 2, args.end());
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting makes the groups, the ties between teachers and the
    // report repeatable.
    std::sort(names.begin(), names.end());
    const std::set<std::string> present(names.begin(), names.end());

    std::vector<std::string> order;
    std::map<std::string, std::vector<Case>> cases;
    for (const auto& name : names) {
        if (!name.ends_with(".block")) continue;
        // Cut at the first full stop, so Mk.Dot00.0001.block belongs to Mk, and the filter has to
        // name Mk.
        const std::string sig = name.substr(0, name.find('.'));
        if (!filter.empty() && !filter.count(sig)) continue;
        const std::string chunk_name = name.substr(0, name.size() - 6) + ".chunk";
        if (!present.count(chunk_name)) continue;
        Case c{common::read_file((dir / name).string()), common::read_file((dir / chunk_name).string())};
        if (!cases.count(sig)) order.push_back(sig);
        cases[sig].push_back(std::move(c));
    }

    out << "plug-in    cases  reach  first  typed  the teacher's document: bytes of the block it is, bytes of frame "
           "ahead and after\n";
    std::stable_sort(order.begin(), order.end(),
                     [&](const auto& a, const auto& b) { return cases[a].size() > cases[b].size(); });
    long tot = 0, reach = 0, first = 0, typed_all = 0, lone = 0;
    for (const auto& sig : order) {
        const auto& group = cases[sig];
        const long n = static_cast<long>(group.size());
        // Cases without a teacher are left out of tot and so out of the percentages.
        if (n == 1) {
            ++lone;
            out << cfmt("%-10s %5ld      -      -  one instance: no teacher\n", sig.c_str(), n);
            continue;
        }
        long g_reach = 0, g_first = 0, g_typed = 0;
        std::string shape;
        std::vector<std::pair<std::string, long>> why;
        for (std::size_t i = 0; i < group.size(); ++i) {
            const Case& me = group[i];
            std::vector<std::size_t> others;
            for (std::size_t j = 0; j < group.size(); ++j)
                if (j != i) others.push_back(j);
            // Teachers at equal distance keep file-name order.
            std::stable_sort(others.begin(), others.end(),
                             [&](std::size_t a, std::size_t b) { return dist(group[a], me) < dist(group[b], me); });
            bool reached = false;
            for (std::size_t t = 0; t < others.size() && t < 8; ++t) {
                const Case& teacher = group[others[t]];
                const auto got = build(me.chunk, teacher.block, teacher.chunk);
                if (got && *got == me.block) {
                    reached = true;
                    if (t == 0) ++g_first;
                    break;
                }
                // Only the nearest teacher's failure is tallied, even if a later one succeeds.
                if (t == 0) {
                    const std::string w = why_wrong(got, me.block);
                    auto it = std::find_if(why.begin(), why.end(), [&](const auto& p) { return p.first == w; });
                    if (it == why.end()) why.emplace_back(w, 1);
                    else ++it->second;
                }
            }
            if (reached) ++g_reach;
            // Tries just the nearest teacher of the same type, however far down the list it
            // stands. A case with no such teacher counts as a miss.
            for (std::size_t j : others)
                if (type_of(group[j]) == type_of(me)) {
                    const auto got = build(me.chunk, group[j].block, group[j].chunk);
                    if (got && *got == me.block) ++g_typed;
                    break;
                }
            // The shape printed for a group is that of its first case alone.
            if (i == 0) {
                const Shared s = longest_shared(me.block, me.chunk);
                shape = cfmt("%zu of %zu, %zu ahead, %zu after; chunk frame %zu and %zu", s.n, me.block.size(), s.at_b,
                             me.block.size() - s.at_b - s.n, s.at_c, me.chunk.size() - s.at_c - s.n);
            }
        }
        tot += n;
        reach += g_reach;
        first += g_first;
        typed_all += g_typed;
        std::string suffix;
        if (g_first != n) {
            std::stable_sort(why.begin(), why.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
            std::vector<std::string> top;
            for (std::size_t k = 0; k < why.size() && k < 3; ++k)
                top.push_back(cfmt("%s x%ld", why[k].first.c_str(), why[k].second));
            suffix = "   | first teacher wrong: " + common::join(top, "; ");
        }
        out << cfmt("%-10s %5ld %6ld %6ld %6ld  %s%s\n", sig.c_str(), n, g_reach, g_first, g_typed, shape.c_str(),
                    suffix.c_str());
    }
    out << cfmt("\n%ld case(s) with a teacher: reach %ld (%.1f%%), first teacher %ld (%.1f%%), first teacher of the "
                "same type %ld (%.1f%%); %ld case(s) of plug-ins seen once\n",
                tot, reach, pct(reach, tot), first, pct(first, tot), typed_all, pct(typed_all, tot), lone);
    return 0;
}

}  // namespace revpredict
