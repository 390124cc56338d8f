/*
 * Switches a track's Elastic Audio plug-in on in a session's bytes, and builds and reads the
 * stretch map and pitch of a clip record. set_elastic edits a parsed tree in three places for each
 * request, rebuilds the block index, serialises, and then uses read on the result to confirm that
 * each plug-in is there. stretch and set_pitch work on a single clip record in memory and leave
 * indexing and serialising to their caller. A form that is not expected is refused by an exception
 * before any bytes are returned, and main turns that into exit status 1.
 */
#include "sorvant/writers/clips/setelastic.hpp"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <numeric>
#include <stdexcept>

#include "common/numbers.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "common/files.hpp"
#include "container/blocks.hpp"
#include "container/blocks_names.hpp"
#include "sorvant/session/tracktable.hpp"
#include "sorvant/playback/cgenv.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace setelastic {

using namespace blocks::names;
using ptxtree::Raw;

// The 16 bytes that begin a map's run, with HEAD and a length behind them. read_map takes a run
// for a map by these 16 and by its lengths; it does not compare HEAD.
const Bytes GUID = common::unhex("f1 4e d6 f0 0f 49 41 43 81 ed 38 0b 62 c3 6b 02");
const Bytes HEAD = common::unhex("01 46 01 00");

namespace {

// Places are stored in five bytes, and this bound of 2^39 keeps the top bit of the 40 clear.
// Distances in the file are stored in four bytes, hence the other bound.
constexpr std::int64_t PLACE_LIMIT = std::int64_t{1} << 39;
constexpr std::int64_t U32_LIMIT = std::int64_t{1} << 32;

// Five bytes, low byte first: 0x0102030405 becomes 05 04 03 02 01. Bits above the fortieth are
// dropped, so map_block checks the range before it calls this.
Bytes p40(std::int64_t v) {
    Bytes b;
    for (int i = 0; i < 5; ++i) b += static_cast<char>((v >> (8 * i)) & 0xff);
    return b;
}
// The reverse of p40. It starts at the highest byte and shifts, and the result is not
// sign-extended, so it lies between 0 and 2^40 - 1.
std::int64_t u40(common::BytesView b, std::size_t o) {
    std::int64_t v = 0;
    for (int i = 4; i >= 0; --i) v = (v << 8) | common::byte_at(b, o + static_cast<std::size_t>(i));
    return v;
}
Bytes f32(float f) { return cgenv::f32_bytes(f); }
float as_f32(common::BytesView b, std::size_t o) { return cgenv::f32_at(b, o); }

std::string nodes_text(const std::vector<Node>& nodes) {
    std::string s = "[";
    // Six nodes at most, as a map may hold thousands and this text goes into a refusal.
    for (std::size_t k = 0; k < nodes.size() && k < 6; ++k)
        s += cfmt("%s(%lld, %lld)", k ? ", " : "", static_cast<long long>(nodes[k].first),
                  static_cast<long long>(nodes[k].second));
    return s + "]";
}

// The 48-byte run after a record's 0x2628, when it has that form.
Raw* run48(const Block& clip) {
    // Null stands for any other form. Otherwise the pointer goes into the record itself, so
    // set_pitch changes the clip through it.
    if (clip.parts.size() < 2 || !clip.parts[1].is_raw()) return nullptr;
    Raw* r = clip.parts[1].raw();
    return r->data.size() == 48 ? r : nullptr;
}

}  // namespace

// Builds a map from the clip's origin, its length in the file and its length as played. Inner
// nodes are pairs of a place and a file distance, both counted from the clip's start; the two end
// nodes are added here and must not be passed in.
std::unique_ptr<Block> map_block(std::int64_t origin, std::int64_t source, std::int64_t played,
                                 const std::vector<Node>& inner) {
    // The last place written is origin + played. Comparing played with PLACE_LIMIT - origin keeps
    // that sum below the limit without forming a sum that could overflow.
    need(origin >= 0 && origin < PLACE_LIMIT && source > 0 && source < U32_LIMIT && played > 0 &&
             played < PLACE_LIMIT - origin,
         "a stretch map's numbers do not fit its fields");
    std::vector<Node> nodes{{0, 0}};
    nodes.insert(nodes.end(), inner.begin(), inner.end());
    nodes.emplace_back(played, source);
    // Each node must lie beyond the one before it in both numbers. As the ends are already in the
    // list, this also keeps inner nodes inside the clip: with played 1000 and source 900, a node
    // (500, 400) passes and (1000, 800) does not.
    bool rising = true;
    for (std::size_t k = 1; k < nodes.size(); ++k)
        if (!(nodes[k].first > nodes[k - 1].first && nodes[k].second > nodes[k - 1].second)) rising = false;
    need(rising, "a stretch map's nodes do not rise in place and in the file: " + nodes_text(nodes));
    // The number of segments, one less than the nodes, goes into a 16-bit field.
    need(nodes.size() - 1 <= 0xffff, "a stretch map of more than 65536 nodes was not taught");
    Bytes body("\x00\x00", 2);
    common::put_le32(body, static_cast<std::uint32_t>(nodes.size()));
    common::put_le16(body, 8);
    common::put_le16(body, static_cast<std::uint16_t>(nodes.size() - 1));
    for (int i = 0; i < 8; ++i) body += static_cast<char>((origin >> (8 * i)) & 0xff);
    // Places are stored with the origin added, distances without it, and a distance stands before
    // the node it belongs to. Origin 1000, source 300 and played 600 give the place 1000, the
    // distance 300 and the place 1600. The first node's distance is 0 and is not stored.
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        body += p40(origin + nodes[k].first) + Bytes(3, '\0');
        if (k + 1 < nodes.size()) body += p32(nodes[k + 1].second);
    }
    // The length counts the body alone, not the 24 bytes before it. A map of two nodes has a body
    // of 18 + 8 + 4 + 8 = 38 bytes and a run of 62.
    Bytes run = GUID + HEAD + p32(static_cast<std::int64_t>(body.size())) + body;
    auto b = std::make_unique<Block>(-1, 1, static_cast<std::uint32_t>(run.size() + 2), 0x2636);
    b->edit().push_back(ptxtree::make_raw(-1, run));
    return b;
}

// Gives the origin and the nodes, or nothing when the block is not a map of the form map_block
// writes. The places returned include the origin, unlike the inner nodes map_block takes, so a
// played length is the difference of two places.
std::optional<std::pair<std::int64_t, std::vector<Node>>> read_map(const Block& b) {
    if (b.parts.size() != 1 || !b.parts[0].is_raw()) return std::nullopt;
    const auto& r = b.parts[0].raw()->data;
    if (r.size() < 54 || r.compare(0, 16, GUID) != 0) return std::nullopt;
    if (common::le32(r, 20) != r.size() - 24 || r[25] != 0) return std::nullopt;
    const std::uint32_t n = common::le32(r, 26);
    // The size has to match the node count exactly, 42 + 12 + 8 = 62 for two nodes. The product is
    // taken in 64 bits so that a huge count cannot wrap round to a matching size, and the test
    // comes before the reserve, which is thus bounded by the run's real length.
    if (n < 2 || r.size() != 42 + 12 * (static_cast<std::uint64_t>(n) - 1) + 8) return std::nullopt;
    const auto origin = static_cast<std::int64_t>(common::le64(r, 34));
    std::vector<Node> nodes;
    nodes.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        // A node's distance lies right after the place of the node before it: for node 1 at 42 + 8
        // = 50.
        const std::int64_t dist = k == 0 ? 0 : common::le32(r, 42 + 12 * (k - 1) + 8);
        nodes.emplace_back(u40(r, 42 + 12 * k), dist);
    }
    // A first or last segment over no samples, in place or in the file, is no map of a clip.
    auto empty = [&](std::size_t a, std::size_t b) {
        return nodes[a].first == nodes[b].first || nodes[a].second == nodes[b].second;
    };
    // Only the two end segments are looked at; with two nodes they are the same one. Inner nodes
    // are returned as they stand, rising or not.
    if (empty(0, 1) || empty(n - 2, n - 1)) return std::nullopt;
    return std::make_pair(origin, std::move(nodes));
}

// Puts a map into a clip record whose 0x2628 is still a single run. The run is split in two around
// the map, so a second call on the same record fails the first check.
Block& stretch(Block& clip, std::int64_t origin, std::int64_t source, std::int64_t played,
               const std::vector<Node>& inner) {
    Block* head = !clip.parts.empty() ? clip.parts[0].block() : nullptr;
    need(head && head->ctype == 0x2628 && head->parts.size() == 1 && head->parts[0].is_raw(),
         "the clip's 0x2628 is not one run (stretched already?)");
    const auto& r = head->parts[0].raw()->data;
    const std::size_t q = pstr(r, 0).second;
    // The five bytes after the name are read next, so they must exist before h is used.
    need(q + 5 <= r.size(), "the clip's 0x2628 does not go on fe ff 00 00 00 00 after its values");
    auto h = [&](std::size_t i) { return static_cast<std::uint8_t>(r[q + i]); };
    // Finds the end of the values behind the name. Their widths in bytes are the high halves of
    // bytes 1, 2 and 3, the low half of byte 3, and byte 4 in full. With bytes 1 to 4 of 10 20 34
    // 02 that is 1 + 2 + 3 + 4 + 2 = 12, so p is q + 17. The check on the exact 55 bytes from
    // there catches a wrong sum.
    const std::size_t p = q + 5 + (h(1) >> 4) + (h(2) >> 4) + (h(3) >> 4) + (h(3) & 0x0f) + h(4);
    need(r.size() == p + 55 && r.compare(p, 6, Bytes("\xfe\xff\x00\x00\x00\x00", 6)) == 0,
         "the clip's 0x2628 does not go on fe ff 00 00 00 00 after its values");
    // Built before the record is touched, so a refusal from map_block leaves the clip as it was.
    auto map = map_block(origin, source, played, inner);
    // The fourth byte from p, 00 in a clip without a map, becomes 01 and ends the first run. The
    // other 51 bytes follow the map unchanged. Both pieces are copies, which matters because the
    // assignment below replaces the run that r refers to.
    Bytes before = r.substr(0, p + 3) + "\x01";
    Bytes after = r.substr(p + 4);
    ptxtree::Parts parts;
    parts.push_back(ptxtree::make_raw(-1, before));
    parts.emplace_back(std::move(map));
    parts.push_back(ptxtree::make_raw(-1, after));
    head->edit() = std::move(parts);
    return clip;
}

std::pair<long long, long long> split_pitch(double p) {
    const double semi = common::round_half_even(p);
    const double cents = common::round_half_even((p - semi) * 100.0);
    return {static_cast<long long>(semi), static_cast<long long>(cents)};
}

// Overwrites the pitch in the record's 48-byte run: semitones as a signed 32-bit number at +14,
// cents as a float at +18. The known values on both sides are checked first, so a run of the same
// length but another layout is refused unchanged.
Block& set_pitch(Block& clip, std::int64_t semis, std::int64_t cents) {
    Raw* r = run48(clip);
    need(r != nullptr, "the clip's run after its 0x2628 is not the 48-byte form");
    need(r->data.compare(6, 8, f32(1.0f) + f32(1.0f)) == 0 && static_cast<std::uint8_t>(r->data[22]) == 0xff,
         "the clip's 48-byte run does not hold 1.0, 1.0 before its pitch: not taught");
    need(semis >= -24 && semis <= 24 && cents >= -50 && cents <= 50,
         cfmt("a pitch shift of %lld semitones and %lld cents: beyond +-24 semitones was not taught",
              static_cast<long long>(semis), static_cast<long long>(cents)));
    Bytes s;
    // The cast through 32 bits keeps the sign: -3 is written as fd ff ff ff.
    common::put_le32(s, static_cast<std::uint32_t>(static_cast<std::int32_t>(semis)));
    // 14 + 4 + 4 + 26 bytes make 48 again, so the run keeps its form and can be read or set once
    // more.
    r->edit() = r->data.substr(0, 14) + s + f32(static_cast<float>(cents)) + r->data.substr(22);
    return clip;
}

// Goes by the run's length alone and does not look at the values around the pitch, as set_pitch
// does. A record without such a run gives nothing, which is different from a pitch of 0.
std::optional<std::pair<std::int32_t, float>> read_pitch(const Block& clip) {
    const Raw* r = run48(clip);
    if (!r) return std::nullopt;
    return std::make_pair(static_cast<std::int32_t>(common::le32(r->data, 14)), as_f32(r->data, 18));
}

// ---- the Elastic Audio plug-in of a track --------------------------------------------------


const std::map<Bytes, Plug> PLUGS = {
    {"Polyphonic",
     {"69676944506c6546796c6f505800000000000058ffffffff4469676946656c50506f6c79656c636b436f6d706c65746520436f6e74726f6c73"
      "20537461746500000000000000000001010101645f6330303100003fa47ae147c5a1ca6c5f6330303200000000000000",
      "040a000000506f6c7970686f6e696369676944506c6546796c6f500100010000000017000000636f6d2e617669642e6161782e66656c612e32"
      "736f6c61000000000100000001000000"}},
    {"Varispeed",
     {"69676944566c6546697261563c0000000000003cffffffff4469676946656c5656617269656c636b436f6d706c65746520436f6e74726f6c73"
      "2053746174650000000000000000000101010100",
      "040900000056617269737065656469676944566c654669726156010001000000001c000000636f6d2e617669642e6161782e66656c612e3672"
      "6573616d706c6572000000000100000001000000"}},
    {"elastiquePRO",
     {"696769445a6c65464f5250655400000000000054ffffffff4469676946656c5a6550524f656c636b436f6d706c65746520436f6e74726f6c73"
      "205374617465000000000000000000010101016c5f633030310000000000016c5f6330303200000000000000",
      "040c000000656c6173746971756550524f696769445a6c65464f5250650100010000000019000000636f6d2e617669642e6161782e66656c61"
      "2e387a706c616e65000000000100000001000000"}},
};

// Hex text, as it is searched for in the hex text of the state. The last two digits are the byte
// that formant_off turns to 0.
const char* const L_C001 = "6c5f63303031000000000001";

// The elastiquePRO state with one byte changed, worked out on the first call and kept. Waiting for
// that call also means that PLUGS has been built.
const std::string& formant_off() {
    static const std::string off = [] {
        const std::string on = PLUGS.at("elastiquePRO").state;
        const std::string l = L_C001;
        const std::string zero = l.substr(0, l.size() - 2) + "00";
        const std::string s = common::replace_all(on, l, zero);
        // The first count shows that just one place was replaced, the second that the result
        // cannot be confused with a like entry already there. A failure concerns the table in this
        // program and not the session, so it is a logic_error and not a refusal.
        if (common::count_of(on, l) != 1 || common::count_of(s, zero) != 1)
            throw std::logic_error("elastiquePRO's state does not hold l_c001 once");
        return s;
    }();
    return off;
}

// Finds the run that tells whether a plug-in is on: the part right after the only 0x200a of the
// strip's only 0x200b. The index returned is a position among the parts, so it holds only until
// parts before it are added or removed.
std::pair<Block*, std::size_t> strip_tail(const Block& strip, const std::string& what) {
    const auto tails = kids(&strip, 0x200b);
    need(tails.size() == 1, cfmt("%s: %zu 0x200b in its strip", what.c_str(), tails.size()));
    Block* b = tails[0];
    std::vector<std::size_t> at;
    for (std::size_t k = 0; k < b->parts.size(); ++k)
        if (b->parts[k].is_block() && b->parts[k].block()->ctype == 0x200a) at.push_back(k);
    need(at.size() == 1 && at[0] + 1 < b->parts.size() && b->parts[at[0] + 1].is_raw(),
         what + ": no run after the 0x200a of its 0x200b");
    return {b, at[0] + 1};
}

// Gives the plug-in's name, or nothing when the track has none. The end of the run and the parts
// after it have to agree: 00 00 00 00 with nothing behind, or 02 01 with a 0x252c and a run
// holding the name. A mixture of the two is refused and not guessed at.
std::optional<Bytes> plug_of(const Block& strip, const std::string& what) {
    const auto [b, j] = strip_tail(strip, what);
    const auto& run = b->parts[j].raw()->data;
    const std::size_t after = b->parts.size() - j - 1;
    if (after == 0) {
        need(run.size() >= 4 && run.compare(run.size() - 4, 4, Bytes(4, '\0')) == 0,
             what + ": the run of its 0x200b does not end 00 00 00 00 and nothing follows");
        return std::nullopt;
    }
    need(run.size() >= 2 && run.compare(run.size() - 2, 2, Bytes("\x02\x01", 2)) == 0 && after == 2 &&
             b->parts[j + 1].is_block() && b->parts[j + 1].block()->ctype == 0x252c && b->parts[j + 2].is_raw(),
         what + ": what follows the run of its 0x200b is not a 0x252c and a name");
    return pstr(b->parts[j + 2].raw()->data, 0).first;
}

namespace {

// A new block of one run.
ptxtree::Part one_run_block(std::uint16_t btype, int ctype, Bytes run) {
    // The size given to a block counts two bytes more than its run, as in map_block.
    auto b = std::make_unique<Block>(-1, btype, static_cast<std::uint32_t>(run.size() + 2), ctype);
    b->edit().push_back(ptxtree::make_raw(-1, run));
    return ptxtree::Part(std::move(b));
}

// Folds the letters A to Z alone and leaves other bytes as they are, so the order of the type list
// does not depend on the locale.
Bytes lower_key(Bytes s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string track_what(common::BytesView name) { return "track " + sessiontool::quoted(name); }

}  // namespace

// Works through the requests in order on one tree, so each sees what the earlier ones changed:
// asking twice for the same track is refused, as it then has a plug-in. Any refusal throws the
// tree away, and the caller's bytes are not touched.
std::pair<Bytes, std::vector<std::string>> set_elastic(common::BytesView raw_in, const std::vector<Ask>& asks) {
    sessiontool::Opened o = sessiontool::open_checked(raw_in, true);
    ptxtree::Tree& tree = *o.tree;
    const tracktable::Tracks T = tracktable::read_tracks(tree);
    const std::size_t n = T.tracks.size();
    Block* names = one_top(tree, 0x2519);
    // The list holds each track twice, the second round after the first: track i has entries i and
    // n + i. The count is checked here and the names at the point of use.
    const auto entries = kids(names, 0x251a);
    need(entries.size() == 2 * n, cfmt("0x2519 holds %zu 0x251a for %zu tracks", entries.size(), n));
    Block* types = one_top(tree, 0x1018);
    Raw* count = raw_at(types, 0, "0x1018");
    std::vector<Block*> kinds = kids(types, 0x1017);
    // The count must come first, followed by the 0x1017 blocks and nothing else. The reordering
    // below depends on this, as it takes kind k to be part k + 1.
    bool counted = count->data.size() == 4 && common::le32(count->data, 0) == kinds.size() &&
                   types->parts.size() == kinds.size() + 1;
    for (std::size_t k = 0; counted && k < kinds.size(); ++k) counted = types->parts[k + 1].block() == kinds[k];
    need(counted, "0x1018 does not count its 0x1017");
    std::vector<Bytes> type_names;
    for (Block* e : kinds) {
        const auto& d = raw_at(e, 0, "0x1017")->data;
        need(!d.empty() && d[0] == '\x04', "a 0x1017 does not begin 04");
        type_names.push_back(pstr(d, 1).first);
    }

    std::vector<std::string> log;
    for (const Ask& a : asks) {
        auto plug = PLUGS.find(a.plugin);
        need(plug != PLUGS.end(), "the Elastic Audio plug-in " + common::repr(a.plugin) + " was not read from a save");
        need(a.formants || a.plugin == "elastiquePRO", "formants off was read for elastiquePRO only");
        std::vector<std::size_t> at;
        for (std::size_t k = 0; k < n; ++k)
            if (T.tracks[k].name == a.track) at.push_back(k);
        // A name held by two tracks is refused like an unknown one, since the request could mean
        // either.
        need(at.size() == 1 && T.tracks[at[0]].kind == 0 && (T.tracks[at[0]].width == 1 || T.tracks[at[0]].width == 2),
             common::repr(a.track) + " is not one mono or stereo audio track of IN");
        const std::size_t i = at[0];
        const std::string what = track_what(a.track);
        const Block& strip = *T.strips.at(i);
        need(!plug_of(strip, what), what + " has an Elastic Audio plug-in already");
        // Both entries must carry the switch. Its byte is found from the end of the name, 22
        // further on, so the offset moves with the name's length.
        for (Block* e : {entries[i], entries[n + i]}) {
            Raw* r = raw_at(e, 0, "0x251a");
            need(pstr(r->data, 2).first == a.track, "a 0x251a of " + what + " does not hold its name at +2");
            const std::size_t byte = pstr(r->data, 2).second + 22;
            need(byte < r->data.size(), "a 0x251a of " + what + " is too short");
            need(r->data[byte] == 0, what + ": the Elastic Audio byte of its 0x251a is not 0");
            r->edit()[byte] = 1;
        }
        const auto [tail, j] = strip_tail(strip, what);
        // plug_of returned nothing above, which proves that the run ends in four zero bytes. They
        // give way to 02 01, and the state and the name must follow in this order, as plug_of
        // expects them.
        Raw* run = tail->parts[j].raw();
        run->edit() = run->data.substr(0, run->data.size() - 4) + Bytes("\x02\x01", 2);
        const std::string state = a.formants ? plug->second.state : formant_off();
        tail->edit().erase(tail->parts.begin() + static_cast<std::ptrdiff_t>(j) + 1, tail->parts.end());
        tail->edit().push_back(one_run_block(2, 0x252c, common::unhex(state)));
        tail->edit().push_back(ptxtree::make_raw(-1, mkstr(a.plugin) + Bytes(2, '\0')));
        // A kind is listed once however many tracks use it, so a second track with the same
        // plug-in leaves the list alone.
        if (std::find(type_names.begin(), type_names.end(), a.plugin) == type_names.end()) {
            type_names.push_back(a.plugin);
            types->edit().push_back(one_run_block(9, 0x1017, common::unhex(plug->second.type)));
            std::vector<std::size_t> idx(type_names.size());
            std::iota(idx.begin(), idx.end(), 0);
            // Sorts positions, not the blocks, so that names and blocks can be moved alike. With
            // Polyphonic and Varispeed listed, elastiquePRO is added as number 2 and the order
            // becomes 2, 0, 1; by plain bytes its small e would have put it last.
            std::stable_sort(idx.begin(), idx.end(),
                             [&](std::size_t x, std::size_t y) { return lower_key(type_names[x]) < lower_key(type_names[y]); });
            ptxtree::Parts parts;
            // The count moves first to stay in front of the kinds. It still holds the old number
            // until it is rewritten below.
            parts.push_back(std::move(types->edit()[0]));
            std::vector<Bytes> sorted;
            for (std::size_t k : idx) {
                parts.push_back(std::move(types->edit()[k + 1]));
                sorted.push_back(type_names[k]);
            }
            types->edit() = std::move(parts);
            // Kept in step with the blocks, because the next request looks up and sorts by these
            // names.
            type_names = std::move(sorted);
            types->parts[0].raw()->edit() = p32(static_cast<std::int64_t>(type_names.size()));
            log.push_back("0x1018: the plug-in kind " + a.plugin + cfmt(" added (%zu kinds)", type_names.size()));
        }
        log.push_back(what + ": Elastic Audio on, " + a.plugin + (a.formants ? "" : ", l_c001 0 (formants not kept)") +
                      " (its two 0x251a, and the plug-in's state and name in its strip)");
    }

    // Blocks have been added and runs have changed length, so the index is made anew. This has to
    // come after the last edit and before serialising.
    blocks::index_install(tree, blocks::index_model(tree));
    ptxtree::Findings findings;
    Bytes out = ptxtree::scramble(tree.serialize(&findings));
    {
        ptxtree::Tree again(ptxtree::unscramble(out));
        again.coverage();
        need(again.index.has_value(), "OUT does not parse");
    }
    std::map<Bytes, Bytes> got;
    // The check goes through the finished bytes and not the edited tree, with the same reading
    // that --read uses. Tracks without a plug-in are left out, so a lost one is found as an absent
    // name.
    for (const auto& t : read(out).first)
        if (t.plugin) got[t.name] = *t.plugin;
    for (const Ask& a : asks) {
        auto it = got.find(a.track);
        need(it != got.end() && it->second == a.plugin,
             "OUT, read afresh, does not hold " + common::repr(a.plugin) + " on " + common::repr(a.track));
    }
    return {std::move(out), std::move(log)};
}

// Lists the audio tracks' plug-ins and the clips that hold a stretch map. It is meant to get
// through a whole session, so a form it cannot read is shown as "?" or left empty where the writer
// would refuse.
std::pair<std::vector<TrackPlug>, std::vector<ClipMap>> read(common::BytesView raw) {
    const ptxtree::Tree tree(ptxtree::unscramble(raw));
    const tracktable::Tracks T = tracktable::read_tracks(tree);
    std::pair<std::vector<TrackPlug>, std::vector<ClipMap>> out;
    for (std::size_t k = 0; k < T.tracks.size(); ++k) {
        if (T.tracks[k].kind != 0) continue;
        TrackPlug t{T.tracks[k].name, std::nullopt};
        // A strip of another form costs this one track its answer. Only a refusal is caught; an
        // error in parsing the session still ends the reading.
        try {
            t.plugin = plug_of(*T.strips.at(k), track_what(T.tracks[k].name));
        } catch (const blocks::Refuse&) {
            t.plugin = Bytes("?");
        }
        out.first.push_back(std::move(t));
    }
    tree.walk([&](const ptxtree::WalkEntry& e) {
        const auto& anc = *e.ancestors;
        // The nearest ancestor is last in the list. Only a map directly inside a 0x2628 counts,
        // and the walk goes on either way.
        if (e.block->ctype != 0x2636 || anc.empty() || anc.back()->ctype != 0x2628) return true;
        const Block* parent = anc.back();
        ClipMap c;
        c.name = !parent->parts.empty() && parent->parts[0].is_raw() ? pstr(parent->parts[0].raw()->data, 0).first : Bytes("?");
        if (anc.size() >= 2 && anc[anc.size() - 2]->ctype == 0x2629) c.pitch = read_pitch(*anc[anc.size() - 2]);
        // A map of two nodes has one ratio and can be told in three numbers, which are set
        // together or not at all. The played length is a difference, as the places include the
        // origin: 1600 - 1000 = 600.
        if (auto m = read_map(*e.block); m && m->second.size() == 2) {
            c.origin = m->first;
            c.source = m->second[1].second;
            c.played = m->second[1].first - m->second[0].first;
        }
        out.second.push_back(std::move(c));
        return true;
    });
    return out;
}

namespace {

const char* ELASTIC_USAGE =
    "setelastic: a track's Elastic Audio plug-in switched on by writing the session file (a clip\n"
    "record is given its stretch by the clip writers)\n"
    "\n"
    "  setelastic IN.zud OUT.zud TRACK Polyphonic|Varispeed|elastiquePRO\n"
    "  setelastic --read FILE.zud        each audio track's plug-in, each stretched clip's map\n"
    "\n"
    "A track's Elastic Audio stands in three places: one byte of each of its two 0x251a entries\n"
    "(22 bytes after the name, 0 off, 1 on); the run after the 0x200a of its strip's 0x200b, which\n"
    "ends 00 00 00 00 when off and 02 01 when on, followed by a 0x252c block of the plug-in's\n"
    "state and a run of its name; and the session's plug-in type list 0x1018, which gains the\n"
    "plug-in's 0x1017 entry in the order of the names, without regard to case.\n"
    "A stretched clip's record holds a stretch map 0x2636 in its 0x2628 (origin, then nodes of a\n"
    "place and the file samples from the origin); its pitch lies in the record's 48-byte run\n"
    "(semitones at +14, cents at +18).\n"
    "\n"
    "Refused (exit 1, no file): a plug-in other than the three (letter case counts), a track that\n"
    "is not one mono or stereo audio track of IN, a track with a plug-in already, and a session\n"
    "whose name list, strip tail or type list is of a form not taught.\n";

// A quoted name filled with spaces to a width of code points.
std::string padded(common::BytesView name, std::size_t width) {
    std::string q = sessiontool::quoted(name);
    std::size_t points = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so columns line
    // up for names with accents. A longer name is not cut.
    for (unsigned char c : q) points += (c & 0xc0) != 0x80;
    return q + std::string(points < width ? width - points : 0, ' ');
}

// printf's %+g with six significant digits.
std::string plus_g(double v) { return cfmt("%+g", v); }

}  // namespace

// The status is 0 when done, 1 when the session or the request is refused, and 2 for wrong
// arguments or an OUT that is the source. Reading needs exactly one file after --read.
int main(const std::vector<std::string>& argv) {
    if (argv.size() == 3 && argv[1] == "--read") {
        const auto [tracks, clips] = read(common::read_file(argv[2]));
        for (const auto& t : tracks) {
            const std::string plug = !t.plugin || t.plugin->empty() ? "off" : common::utf8_lenient(*t.plugin);
            std::cout << "track " << padded(t.name, 20) << " Elastic Audio: " << plug << "\n";
        }
        for (const auto& c : clips) {
            std::string body = "a map of more than two nodes, or in ticks";
            // The origin stands for all three numbers, since read sets them together. The
            // percentage is the played length over the source: 600 over 300 shows 200.0000%. The
            // inner text is a temporary that lasts until the outer cfmt has used it.
            if (c.origin)
                body = cfmt("%lld source samples from file sample %lld, played over %lld (%s)", static_cast<long long>(*c.source),
                            static_cast<long long>(*c.origin), static_cast<long long>(*c.played),
                            *c.source ? cfmt("%.4f%%", 100.0 * static_cast<double>(*c.played) / static_cast<double>(*c.source)).c_str()
                                      : "no source");
            if (c.pitch && (c.pitch->first != 0 || c.pitch->second != 0.0f))
                body += cfmt("; pitch %+d semitones ", c.pitch->first) + plus_g(c.pitch->second) + " cents";
            std::cout << "clip " << padded(c.name, 28) << " " << body << "\n";
        }
        return 0;
    }
    if (argv.size() != 5) {
        std::cout << ELASTIC_USAGE;
        return 2;
    }
    const std::string &in = argv[1], &out = argv[2];
    // Checked before IN is read, so that OUT can never replace the source.
    if (sessiontool::over_input(in, out, std::nullopt)) {
        std::cout << "refusing to write over the source\n";
        return 2;
    }
    const Ask ask{Bytes(argv[3]), Bytes(argv[4]), true};
    const Bytes raw = common::read_file(in);
    std::pair<Bytes, std::vector<std::string>> done;
    try {
        // The file is written only once set_elastic has returned, so a refusal there leaves OUT
        // untouched. The log is printed last, after the write has succeeded.
        done = set_elastic(raw, {ask});
        sessiontool::write_checked(out, done.first, [](const Bytes&) {});
    } catch (const blocks::Refuse& e) {
        std::cout << "REFUSED: " << e.what() << "\n";
        return 1;
    } catch (const ptxtree::ZudError& e) {
        std::cout << "REFUSED: " << e.what() << "\n";
        return 1;
    }
    std::cout << common::join(done.second, "\n") << "\n";
    return 0;
}

}  // namespace setelastic
