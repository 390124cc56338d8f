#pragma once
// Sessions written from a short description (tracks with their kinds, widths and alternate
// playlists, the track holding the newest-track flags, groups, mono inputs, counters), laid
// out as the small-session reader and the real-session reader read them, with an offset index
// whose entries are those the track adders count: for every list its own entry, the first
// set's record, and per track its 0x251a entry, seven entries on its number and its strip's.
// For the tests only.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"
#include "container/testing/testing_session.hpp"

namespace made_session {

using blocks::Block;
using blocks::mkstr;
using blocks::p16;
using blocks::p32;
using common::Bytes;
using testing_session::blk;

struct TrackDesc {
    Bytes name;
    unsigned kind = 0;        // 0 audio, 2 aux, 5 master, 7 instrument
    unsigned width = 1;       // channels of an audio track's own playlist
    unsigned alternates = 0;  // mono alternate playlists this audio track lists
};

struct Desc {
    std::vector<TrackDesc> tracks;
    int flagged = -1;   // the track holding the two newest-track flags; -1 the last audio track
    unsigned inputs = 4;  // mono input paths "In 1".., channels 0..
    std::uint32_t first_counter = 101;  // the first track's first counter; the others count on
    unsigned all_copies = 2;            // copies of the <ALL> group
    std::vector<Bytes> other_groups;
    std::vector<std::uint32_t> objnums;
    std::vector<std::pair<Bytes, Bytes>> outputs;  // further I/O paths: id, name
    unsigned ids_in_2619 = 3;  // track ids after the name in each 0x2619's run
};

inline const Bytes NEW_ID("\x2a\x00\x00\x00", 4);
inline constexpr std::uint32_t CLOCK = 0x00151a2b;
inline constexpr std::uint32_t SAVE_B = 0x76f2e004;

// The id of track i (from 0) and of its own 0x1014.
inline Bytes track_id(std::size_t i) { return NEW_ID + p32(CLOCK) + p32(SAVE_B + 0x10 + 2 * i); }
inline Bytes playlist_id(std::size_t i) { return NEW_ID + p32(CLOCK) + p32(SAVE_B + 0x11 + 2 * i); }
inline Bytes input_id(unsigned k) { return NEW_ID + p32(0x2804) + p32(0x8313b501 + (k << 8)); }
inline Bytes input_name(unsigned k) { return "In " + std::to_string(k + 1); }

inline Bytes guid(std::size_t i, int j) {
    Bytes g;
    for (int k = 0; k < 16; ++k) g.push_back(static_cast<char>(0x10 + (static_cast<int>(i) * 37 + j * 11 + k * 3) % 0x40));
    g[7] = static_cast<char>(0x40 | (g[7] & 0x0f));
    g[8] = static_cast<char>(0x80 | (g[8] & 0x3f));
    return g;
}

namespace detail {

inline Bytes strip_kind(unsigned kind) {
    switch (kind) {
        case 2: return "\x1e\x26";
        case 5: return "\x1d\x26";
        case 7: return "\x21\x26";
        default: return "\x1c\x26";
    }
}

inline unsigned ctype_of(unsigned kind) { return static_cast<unsigned char>(strip_kind(kind)[0]) | 0x2600u; }

inline Bytes counters_run(std::uint32_t first) {
    Bytes r("\x01\x01", 2);
    r += p16(blocks::SLOTS);
    for (int j = 0; j < blocks::SLOTS; ++j) r += p32(first + static_cast<std::uint32_t>(j));
    return r;
}

}  // namespace detail

// The plain (unscrambled) bytes of the described session.
inline Bytes plain(const Desc& d) {
    const std::size_t n = d.tracks.size();
    int flagged = d.flagged;
    for (std::size_t i = 0; flagged < 0 && i < n; ++i)
        if (d.tracks[n - 1 - i].kind == 0) flagged = static_cast<int>(n - 1 - i);
    // The playlists: each audio track's own, then the alternates, channels counting on.
    struct Pl {
        Bytes name;
        unsigned width, first;
        Bytes id;
    };
    std::vector<Pl> own, alts;
    std::vector<std::vector<std::uint32_t>> ords(n);
    std::vector<std::uint32_t> main_ord(n, 0);
    unsigned ch = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (d.tracks[i].kind != 0) continue;
        main_ord[i] = static_cast<std::uint32_t>(own.size());
        ords[i].push_back(main_ord[i]);
        own.push_back({d.tracks[i].name, d.tracks[i].width, ch, playlist_id(i)});
        ch += d.tracks[i].width;
    }
    for (std::size_t i = 0; i < n; ++i)
        for (unsigned a = 0; a < d.tracks[i].alternates; ++a) {
            ords[i].push_back(static_cast<std::uint32_t>(own.size() + alts.size()));
            alts.push_back({d.tracks[i].name + "." + std::to_string(a + 1), 1, ch++,
                            NEW_ID + p32(CLOCK) + p32(SAVE_B + 0x800 + static_cast<std::uint32_t>(alts.size()))});
        }
    std::vector<Pl> pls = own;
    pls.insert(pls.end(), alts.begin(), alts.end());

    std::vector<Bytes> tops;
    {
        Bytes body = Bytes(4, '\0') + NEW_ID + p32(CLOCK) + p32(SAVE_B);
        body += p32(3) + mkstr("e:\\") + mkstr("Songs") + mkstr("QRSTUVWXYABCDEFG") + mkstr("Demo.zud");
        tops.push_back(blk(0x2067, body));
    }
    {
        Bytes body;
        for (unsigned k = 0; k < d.inputs; ++k)
            body += blk(0x1021, Bytes("\x00\x01", 2) + mkstr(input_name(k)) + p32(1) + p16(k) + Bytes("\xff\xff", 2) +
                                    Bytes(5, '\0') + input_id(k) + Bytes(4, '\0'));
        for (const auto& [id, name] : d.outputs)
            body += blk(0x1021, Bytes("\x01\x01", 2) + mkstr(name) + p32(1) + p16(0) + Bytes("\xff\xff", 2) + Bytes(5, '\0') + id +
                                    Bytes(4, '\0'));
        tops.push_back(blk(0x1022, body));
    }
    {
        Bytes body = p32(static_cast<std::uint32_t>(pls.size()));
        for (const auto& p : pls) {
            Bytes r = mkstr(p.name) + Bytes(1, '\0') + p32(p.width);
            for (unsigned c = 0; c < p.width; ++c) r += p16(p.first + c);
            r += Bytes(4, '\0') + p.id + Bytes(7, '\0');
            for (unsigned c = 0; c < p.width; ++c) r += p32(p.first + c);
            body += blk(0x1014, r + Bytes(6, '\0'));
        }
        tops.push_back(blk(0x1015, body));
    }
    {
        Bytes body = p32(ch);
        for (const auto& p : pls)
            for (unsigned c = 0; c < p.width; ++c) body += blk(0x1052, mkstr(p.name) + blocks::EMPTY_1052_TAIL);
        tops.push_back(blk(0x1054, body));
    }
    {
        Bytes head = Bytes(10, '\0') + p32(0) + p32(static_cast<std::uint32_t>(n));
        Bytes set;
        for (std::size_t i = 0; i < n; ++i) {
            const auto& t = d.tracks[i];
            head += p16(t.kind) + mkstr(t.name) + Bytes(6, '\0') + track_id(i) + Bytes(1, static_cast<char>(i + 1)) + Bytes(2, '\0');
            set += blk(0x251a, p16(t.kind) + mkstr(t.name) + Bytes(6, '\0') + track_id(i) + p32(static_cast<std::uint32_t>(i + 1)) +
                                   Bytes(6, '\0') + track_id(i) + Bytes(2, '\0'));
        }
        tops.push_back(blk(0x2519, head + set + p32(static_cast<std::uint32_t>(n)) + set));
    }
    {
        Bytes body = Bytes(9, '\0') + p32(static_cast<std::uint32_t>(n));
        for (std::size_t i = 0; i < n; ++i) body += blk(0x210b, Bytes(4, '\0') + mkstr(d.tracks[i].name) + Bytes(4, '\0') + track_id(i) + Bytes(16, '\0'));
        tops.push_back(blk(0x2107, body));
    }
    {
        Bytes body = p32(static_cast<std::uint32_t>(n));
        for (std::size_t i = 0; i < n; ++i) {
            const auto& t = d.tracks[i];
            const std::uint32_t first = d.first_counter + 10 * static_cast<std::uint32_t>(i);
            if (t.kind != 0) {
                body += blk(detail::ctype_of(t.kind), track_id(i) + Bytes(8, '\0') + blk(0x2038, "") + detail::counters_run(first));
                continue;
            }
            const unsigned in = static_cast<unsigned>(i) % std::max(1u, d.inputs);
            Bytes ids;
            for (unsigned k = 0; k < d.ids_in_2619; ++k) ids += track_id(i);
            Bytes last = detail::counters_run(first) + Bytes(9, '\0') + mkstr(input_name(in)) + Bytes(4, '\0') + input_id(in) +
                         blocks::PATH_TAIL + p16(blocks::SLOTS);
            for (int j = 0; j < blocks::SLOTS; ++j) last += guid(i, j);
            const Bytes b261b = blk(0x261b, blk(0x102d, blk(0x2619, mkstr(t.name) + ids)) + Bytes(1, '\0') +
                                                Bytes(1, static_cast<char>(in)) + Bytes(2, '\0') + blk(0x2627, "P") +
                                                blk(0x260d, "Q") + last);
            Bytes mid = p32(main_ord[i]) + p16(static_cast<unsigned>(ords[i].size()));
            for (auto o : ords[i]) mid += p32(o);
            mid += "\xff\xff";
            const char f = static_cast<int>(i) == flagged ? '\x01' : '\0';
            Bytes flag1 = Bytes(1, f) + Bytes(21, '\0');
            const Bytes b2015 = blk(0x2015, blk(0x2038, "R") + flag1 + blk(0x2434, "S") + p32(static_cast<std::uint32_t>(i + 1)) +
                                                blk(0x2580, "T") + Bytes(4, '\0') + p32(f ? 1 : 0));
            const Bytes tail = Bytes(17, '\0') + p32(main_ord[i]) + Bytes(16, '\0');
            // The run after the 0x200a ends 00 00 00 00: Elastic Audio off.
            body += blk(0x261c, b261b + mid + blk(0x200b, blk(0x200a, b2015) + Bytes(4, '\0')) + tail);
        }
        tops.push_back(blk(0x2624, body));
    }
    {
        Bytes body;
        for (unsigned c = 0; c < d.all_copies; ++c) {
            Bytes r = mkstr("<ALL>") + Bytes(1, '\x02') + Bytes(4, '\xff') + Bytes(2, '\0') + p32(static_cast<std::uint32_t>(n));
            for (std::size_t i = 0; i < n; ++i) r += p16(static_cast<unsigned>(i));
            body += blk(0x202a, r);
        }
        for (std::size_t g = 0; g < d.other_groups.size(); ++g)
            body += blk(0x202a, mkstr(d.other_groups[g]) + Bytes(1, '\x02') + p32(static_cast<std::uint32_t>(g)) + Bytes(2, '\0') + p32(0));
        tops.push_back(blk(0x202b, body));
    }
    {
        Bytes body = p32(static_cast<std::uint32_t>(n));
        for (std::size_t i = 0; i < n; ++i) body += blk(0x2589, p16(static_cast<unsigned>(i)) + p16(1) + Bytes(4, '\0'));
        tops.push_back(blk(0x2587, blk(0x2551, blk(0x258b, blk(0x258a, body)))));
    }
    // No clip gain, no fade; the plug-in type list of a new session, the Polyphonic entry.
    tops.push_back(blk(0x2637, p32(0)));
    tops.push_back(blk(0x2630, p32(0)));
    tops.push_back(blk(0x1018, p32(1) + blk(0x1017, common::unhex("040a000000506f6c7970686f6e696369676944506c6546796c6f5001000100"
                                                                  "00000017000000636f6d2e617669642e6161782e66656c612e32736f6c61"
                                                                  "000000000100000001000000"),
                                          9)));
    if (!d.objnums.empty()) {
        Bytes body;
        for (auto v : d.objnums) body += blk(0x2097, Bytes(1, '\0') + p32(v));
        tops.push_back(blk(0x2004, body));
    }
    return testing_session::session(tops);
}

// The index entries the adders count, tied to the blocks of a freshly read tree.
inline blocks::Model index_entries(const ptxtree::Tree& tree) {
    using blocks::five;
    using blocks::kids;
    using blocks::one_top;
    blocks::Model m;
    const Bytes z = five(0, 0), one0 = five(1, 0), trailer = blocks::ZERO6;
    auto list = [&](int ctype, std::vector<Block*> children) {
        Block* b = one_top(tree, ctype);
        blocks::Entry e{{{static_cast<unsigned>(ctype), nullptr, one0}}, {{1, {b}, trailer}}};
        for (Block* c : children) e.records.push_back({1, {c}, trailer});
        m.push_back(std::move(e));
    };
    Block* b2519 = one_top(tree, 0x2519);
    Block* b2624 = one_top(tree, 0x2624);
    std::vector<Block*> sets = kids(b2519, 0x251a);
    const std::size_t n = sets.size() / 2;
    const std::vector<Block*> set1(sets.begin(), sets.begin() + static_cast<long>(n)), set2(sets.begin() + static_cast<long>(n), sets.end());
    list(0x1015, kids(one_top(tree, 0x1015), 0x1014));
    list(0x1054, kids(one_top(tree, 0x1054), 0x1052));
    list(0x2519, set2);
    m.push_back({{{0x2519, nullptr, z}, {0x251a, b2519, z}}, {{1, set1, trailer}}});
    list(0x2624, b2624->blocks());
    const std::vector<Block*> strips = b2624->blocks();
    for (std::size_t k = 1; k <= n; ++k) {
        const Bytes on = five(1, static_cast<std::int64_t>(k));
        m.push_back({{{0x2519, nullptr, on}, {0x251a, b2519, z}}, {{1, {set2[k - 1]}, trailer}}});
        for (unsigned t : {0x251bu, 0x251cu, 0x251cu, 0x251cu, 0x251cu, 0x251cu, 0x2716u})
            m.push_back({{{0x2519, nullptr, on}, {t, b2519, z}}, {{1, {b2519}, trailer}}});
        Block* s = strips[k - 1];
        if (s->ctype == 0x261c) {
            Block* b261b = s->parts[0].block();
            m.push_back({{{0x2624, nullptr, on}, {0x261c, b2624, z}, {0x261b, s, z}, {0x2627, b261b, z}},
                         {{1, kids(b261b, 0x2627), trailer}}});
        } else {
            m.push_back({{{0x2624, nullptr, on}, {static_cast<unsigned>(s->ctype), b2624, z}}, {{1, {s}, trailer}}});
        }
    }
    return m;
}

// The session's file bytes: the plain bytes with the index written in, scrambled. edit may
// change the index entries (or the tree) before they are written.
inline Bytes file(const Desc& d, const std::function<void(ptxtree::Tree&, blocks::Model&)>& edit = nullptr) {
    const Bytes p = plain(d);
    ptxtree::Tree tree(p);
    blocks::Model m = index_entries(tree);
    if (edit) edit(tree, m);
    blocks::index_install(tree, m);
    return tree.to_file_bytes();
}

// Audio tracks of the given names.
inline Desc audio(const std::vector<std::string>& names) {
    Desc d;
    for (const auto& nm : names) d.tracks.push_back({nm});
    return d;
}

}  // namespace made_session
