/*
 * Builds and reads the map that lets a clip play a length of its file over a different length of
 * time, and edits the pitch fields of the same clip record. map_block lays out the bytes and
 * read_map undoes that layout, so their offsets must change together. stretch puts a new map
 * inside the record's first part, while the pitch functions work on the run after it, so either
 * edit can come first. Input outside the known forms is refused on writing and gives none on
 * reading.
 */
#include "sorvant/writers/setelastic.hpp"

#include <cstring>

#include "common/numbers.hpp"
#include "common/text.hpp"
#include "container/addtrack.hpp"

namespace setelastic {

using addtrack::need;
using addtrack::p32;
using addtrack::pstr;
using common::cfmt;
using ptxtree::Raw;

const Bytes GUID = common::unhex("f1 4e d6 f0 0f 49 41 43 81 ed 38 0b 62 c3 6b 02");
const Bytes HEAD = common::unhex("01 46 01 00");

namespace {

// Places are stored in five bytes, so this bound leaves the top bit clear. Distances into the file
// get four bytes, hence the other limit.
constexpr std::int64_t PLACE_LIMIT = std::int64_t{1} << 39;
constexpr std::int64_t U32_LIMIT = std::int64_t{1} << 32;

// Little-endian; bits above the fortieth are dropped silently, so callers check the range first.
Bytes p40(std::int64_t v) {
    Bytes b;
    for (int i = 0; i < 5; ++i) b += static_cast<char>((v >> (8 * i)) & 0xff);
    return b;
}
std::int64_t u40(common::BytesView b, std::size_t o) {
    std::int64_t v = 0;
    for (int i = 4; i >= 0; --i) v = (v << 8) | common::byte_at(b, o + static_cast<std::size_t>(i));
    return v;
}
// Copies the bit pattern, so 1.0f becomes 00 00 80 3f.
Bytes f32(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    Bytes b;
    common::put_le32(b, u);
    return b;
}
float as_f32(common::BytesView b, std::size_t o) {
    const std::uint32_t u = common::le32(b, o);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// Stops after six nodes to keep the refusal short.
std::string nodes_text(const std::vector<Node>& nodes) {
    std::string s = "[";
    for (std::size_t k = 0; k < nodes.size() && k < 6; ++k)
        s += cfmt("%s(%lld, %lld)", k ? ", " : "", static_cast<long long>(nodes[k].first),
                  static_cast<long long>(nodes[k].second));
    return s + "]";
}

// The 48-byte run after a record's 0x2628, when it has that form.
Raw* run48(const Block& clip) {
    if (clip.parts.size() < 2 || !clip.parts[1].is_raw()) return nullptr;
    Raw* r = clip.parts[1].raw();
    return r->data.size() == 48 ? r : nullptr;
}

}  // namespace

std::unique_ptr<Block> map_block(std::int64_t origin, std::int64_t source, std::int64_t played,
                                 const std::vector<Node>& inner) {
    // Subtracting the origin bounds the sum: origin + played, the furthest place written, stays
    // below the limit.
    need(origin >= 0 && origin < PLACE_LIMIT && source > 0 && source < U32_LIMIT && played > 0 &&
             played < PLACE_LIMIT - origin,
         "a stretch map's numbers do not fit its fields");
    // With both ends added, the rising check also keeps inner nodes strictly between them. For
    // source 100, played 200 and inner (50, 40), the nodes are (0,0), (50,40), (200,100).
    std::vector<Node> nodes{{0, 0}};
    nodes.insert(nodes.end(), inner.begin(), inner.end());
    nodes.emplace_back(played, source);
    bool rising = true;
    for (std::size_t k = 1; k < nodes.size(); ++k)
        if (!(nodes[k].first > nodes[k - 1].first && nodes[k].second > nodes[k - 1].second)) rising = false;
    need(rising, "a stretch map's nodes do not rise in place and in the file: " + nodes_text(nodes));
    // The 16-bit field holds the count less one, so 65536 nodes still fit.
    need(nodes.size() - 1 <= 0xffff, "a stretch map of more than 65536 nodes was not taught");
    Bytes body("\x00\x00", 2);
    common::put_le32(body, static_cast<std::uint32_t>(nodes.size()));
    common::put_le16(body, 8);
    common::put_le16(body, static_cast<std::uint16_t>(nodes.size() - 1));
    for (int i = 0; i < 8; ++i) body += static_cast<char>((origin >> (8 * i)) & 0xff);
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        // A place takes eight bytes and is followed by the next node's distance, not its own. The
        // first distance is always 0 and goes unstored, and the last place has nothing after it.
        body += p40(origin + nodes[k].first) + Bytes(3, '\0');
        if (k + 1 < nodes.size()) body += p32(nodes[k + 1].second);
    }
    Bytes run = GUID + HEAD + p32(static_cast<std::int64_t>(body.size())) + body;
    auto b = std::make_unique<Block>(-1, 1, static_cast<std::uint32_t>(run.size() + 2), 0x2636);
    b->parts.push_back(ptxtree::make_raw(-1, std::move(run)));
    return b;
}

std::optional<std::pair<std::int64_t, std::vector<Node>>> read_map(const Block& b) {
    if (b.parts.size() != 1 || !b.parts[0].is_raw()) return std::nullopt;
    const Bytes& r = b.parts[0].raw()->data;
    // The length floor keeps the fixed reads below, which end at byte 42, inside the run.
    if (r.size() < 54 || r.compare(0, 16, GUID) != 0) return std::nullopt;
    if (common::le32(r, 20) != r.size() - 24 || r[25] != 0) return std::nullopt;
    const std::uint32_t n = common::le32(r, 26);
    // Widened to 64 bits so that a huge count cannot wrap and match by accident. Two nodes need 42
    // + 12 + 8 = 62 bytes.
    if (n < 2 || r.size() != 42 + 12 * (static_cast<std::uint64_t>(n) - 1) + 8) return std::nullopt;
    const auto origin = static_cast<std::int64_t>(common::le64(r, 34));
    std::vector<Node> nodes;
    nodes.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        const std::int64_t dist = k == 0 ? 0 : common::le32(r, 42 + 12 * (k - 1) + 8);
        // Places come back with the origin included, whereas map_block takes them from the clip's
        // start; subtract the origin before passing them on.
        nodes.emplace_back(u40(r, 42 + 12 * k), dist);
    }
    return std::make_pair(origin, std::move(nodes));
}

Block& stretch(Block& clip, std::int64_t origin, std::int64_t source, std::int64_t played,
               const std::vector<Node>& inner) {
    Block* head = !clip.parts.empty() ? clip.parts[0].block() : nullptr;
    // A stretched record has three parts here, so a second stretch is refused.
    need(head && head->ctype == 0x2628 && head->parts.size() == 1 && head->parts[0].is_raw(),
         "the clip's 0x2628 is not one run (stretched already?)");
    const Bytes& r = head->parts[0].raw()->data;
    const std::size_t q = pstr(r, 0).second;
    need(q + 5 <= r.size(), "the clip's 0x2628 does not go on fe ff 00 00 00 00 after its values");
    auto h = [&](std::size_t i) { return static_cast<std::uint8_t>(r[q + i]); };
    // Half-bytes of the header give the lengths of the values after it. Header bytes 00 30 40 32
    // 00 give p = q + 5 + 3 + 4 + 3 + 2 + 0 = q + 17.
    const std::size_t p = q + 5 + (h(1) >> 4) + (h(2) >> 4) + (h(3) >> 4) + (h(3) & 0x0f) + h(4);
    need(r.size() == p + 55 && r.compare(p, 6, Bytes("\xfe\xff\x00\x00\x00\x00", 6)) == 0,
         "the clip's 0x2628 does not go on fe ff 00 00 00 00 after its values");
    // Made before the record is touched, so a refused map leaves the clip as it was.
    auto map = map_block(origin, source, played, inner);
    // The fourth byte of the marker turns from 0 to 1 and the map follows it directly. Both pieces
    // are copies, because replacing the parts below destroys the run that r refers to.
    Bytes before = r.substr(0, p + 3) + "\x01";
    Bytes after = r.substr(p + 4);
    ptxtree::Parts parts;
    parts.push_back(ptxtree::make_raw(-1, std::move(before)));
    parts.emplace_back(std::move(map));
    parts.push_back(ptxtree::make_raw(-1, std::move(after)));
    head->parts = std::move(parts);
    return clip;
}

std::pair<long long, long long> split_pitch(double p) {
    const double semi = common::round_half_even(p);
    // Cents are taken from the rounded semitone and may be negative: 3.5 gives 4 and -50, 2.5
    // gives 2 and 50. They stay within the range set_pitch accepts.
    const double cents = common::round_half_even((p - semi) * 100.0);
    return {static_cast<long long>(semi), static_cast<long long>(cents)};
}

Block& set_pitch(Block& clip, std::int64_t semis, std::int64_t cents) {
    Raw* r = run48(clip);
    need(r != nullptr, "the clip's run after its 0x2628 is not the 48-byte form");
    need(r->data.compare(6, 8, f32(1.0f) + f32(1.0f)) == 0 && static_cast<std::uint8_t>(r->data[22]) == 0xff,
         "the clip's 48-byte run does not hold 1.0, 1.0 before its pitch: not taught");
    need(semis >= -24 && semis <= 24 && cents >= -50 && cents <= 50,
         cfmt("a pitch shift of %lld semitones and %lld cents: beyond +-24 semitones was not taught",
              static_cast<long long>(semis), static_cast<long long>(cents)));
    Bytes s;
    common::put_le32(s, static_cast<std::uint32_t>(static_cast<std::int32_t>(semis)));
    // Replaces bytes 14 to 21 with equally many, so the run keeps its 48 bytes and read_pitch
    // still finds it. Negative semitones are two's complement: -2 is fe ff ff ff.
    r->data = r->data.substr(0, 14) + s + f32(static_cast<float>(cents)) + r->data.substr(22);
    return clip;
}

std::optional<std::pair<std::int32_t, float>> read_pitch(const Block& clip) {
    const Raw* r = run48(clip);
    if (!r) return std::nullopt;
    // Unlike set_pitch, this does not check the bytes around the fields; the length alone decides.
    return std::make_pair(static_cast<std::int32_t>(common::le32(r->data, 14)), as_f32(r->data, 18));
}

}  // namespace setelastic
