/*
 * Reads the head of an MXF file as a run of KLV items (16-byte key, length, value) and gathers the
 * metadata sets it knows into a table by their unique id. read() first checks the partition pack
 * and its operational pattern, then fills the table, and only afterwards follows references
 * through it: material package to track to sequence for rate and length, and descriptor for codec
 * and picture size. The table must be complete by then, because a set may refer to one stored
 * after it. Ambiguous or unsupported structures are refused, while missing tags and values of the
 * wrong size are faults.
 */
#include "sorvant/files/mxfinfo.hpp"

#include <map>
#include <optional>

#include "common/files.hpp"
#include "common/text.hpp"

namespace mxfinfo {

using common::Bytes;
using common::BytesView;
using common::cfmt;

namespace {

// These are prefixes for starts(), which leaves the bytes behind them open; where those matter,
// the code checks them one by one.
const Bytes PARTITION("\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x02\x01", 12);
const Bytes SET_PREFIX("\x06\x0e\x2b\x34\x02\x53\x01\x01\x0d\x01\x01\x01", 12);
const Bytes PICTURE_DEF("\x06\x0e\x2b\x34\x04\x01\x01\x01\x01\x03\x02\x02\x01", 13);
const Bytes VC3("\x06\x0e\x2b\x34\x04\x01\x01", 7);
// Keyed by byte 14 of a set's key. Sets of other kinds are left out of the table.
const std::map<std::uint8_t, std::string> KINDS = {{0x36, "material"}, {0x37, "source"}, {0x3b, "track"},
                                                   {0x0f, "sequence"}, {0x28, "cdci"},   {0x29, "rgba"},
                                                   {0x44, "multiple"}};

using Tags = std::map<std::uint16_t, Bytes>;
struct Set {
    std::string kind;
    Tags tags;
};

// The sets by InstanceUID, in the order each was first stored.
class SetTable {
public:
    // A set stored again under the same id replaces the earlier one but keeps its place, so the
    // order of first appearance stands and of() never lists both.
    void store(const Bytes& uid, Set s) {
        auto [it, fresh] = index_.try_emplace(uid, sets_.size());
        if (fresh) sets_.push_back(std::move(s));
        else sets_[it->second] = std::move(s);
    }
    // The pointer goes into sets_, which may move when it grows, so it must not be kept across a
    // store(). The same holds for the pointers from of().
    const Set* find(const Bytes& uid) const {
        auto it = index_.find(uid);
        return it == index_.end() ? nullptr : &sets_[it->second];
    }
    std::vector<const Tags*> of(std::initializer_list<const char*> kinds) const {
        std::vector<const Tags*> v;
        for (const auto& s : sets_)
            for (const char* k : kinds)
                if (s.kind == k) v.push_back(&s.tags);
        return v;
    }

private:
    std::vector<Set> sets_;
    std::map<Bytes, std::size_t> index_;
};

const Bytes& tag(const Tags& t, std::uint16_t key, const char* what) {
    auto it = t.find(key);
    if (it == t.end()) throw common::Fault(cfmt("the %s has no tag 0x%04x", what, key));
    return it->second;
}

Bytes tag_or_empty(const Tags& t, std::uint16_t key) {
    auto it = t.find(key);
    return it == t.end() ? Bytes() : it->second;
}

const Bytes& sized(const Bytes& v, std::size_t n, const char* what) {
    if (v.size() != n) throw common::Fault(cfmt("a %s of %zu bytes, not %zu", what, v.size(), n));
    return v;
}

// The items of a strong reference array; a count the value cannot hold is refused.
std::vector<Bytes> refs(const Bytes& v) {
    if (v.size() < 8) throw common::Fault(cfmt("a Tracks value of %zu bytes", v.size()));
    // Count and item size are 32-bit numbers, so count * size + 8 cannot overflow 64 bits and the
    // comparison below is exact.
    const std::uint64_t count = common::be_n(v, 0, 4), size = common::be_n(v, 4, 4);
    if (8 + count * size > v.size())
        throw Refuse(cfmt("a reference array of %llu items of %llu bytes in %zu bytes", static_cast<unsigned long long>(count),
                          static_cast<unsigned long long>(size), v.size()));
    std::vector<Bytes> items;
    for (std::uint64_t x = 0; x < count; ++x) items.push_back(v.substr(8 + size * x, size));
    return items;
}

// substr cuts the prefix length down to what b has, so a value shorter than the prefix compares
// unequal rather than failing.
bool starts(BytesView b, BytesView prefix) { return b.substr(0, prefix.size()) == prefix; }

}  // namespace

// Returns the length and the position just behind it. A first byte below 0x80 is the length
// itself; otherwise its low 7 bits count the big-endian bytes that follow, so 83 00 10 00 gives
// 4096 and i + 4. When d ends inside those bytes, the returned position still lies past the end,
// and the caller must check it.
std::pair<std::uint64_t, std::size_t> ber(BytesView d, std::size_t i) {
    const std::uint8_t b = common::byte_at(d, i);
    if (b < 0x80) return {b, i + 1};
    const std::size_t n = b & 0x7f;
    if (n < 1 || n > 8) throw Refuse(cfmt("a KLV length of %zu bytes", n));
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < n && i + 1 + k < d.size(); ++k) v = (v << 8) | static_cast<std::uint8_t>(d[i + 1 + k]);
    return {v, i + 1 + n};
}

bool is_vc3(BytesView ul) {
    // Byte 7 of the label is not compared, so labels that differ only there count as the same.
    return ul.size() == 16 && starts(ul, VC3) && ul.substr(8, 5) == BytesView("\x04\x01\x02\x02\x71", 5);
}

Movie read(const std::string& path) {
    Bytes d;
    {
        common::ReadFd fd(path);
        // Only the first READ_LIMIT bytes are loaded. All sets must lie within them to be found.
        d = common::read_at(fd.fd, 0, READ_LIMIT, path);
    }
    if (!starts(d, PARTITION)) throw Refuse("not an MXF file (no header partition pack at its start)");
    const std::size_t j0 = ber(d, 16).second;
    // The label stands 64 bytes into the partition pack's value. The size test comes first because
    // substr throws when its start lies past the end; the empty label then fails the check below.
    const BytesView label = j0 + 64 < d.size() ? BytesView(d).substr(j0 + 64, 16) : BytesView();
    if (!(starts(label, BytesView("\x06\x0e\x2b\x34\x04\x01\x01", 7)) && label.size() >= 12 &&
          label.substr(8, 4) == BytesView("\x0d\x01\x02\x01", 4)))
        throw Refuse("the header partition names no operational pattern (" + common::hex(label) + ")");
    Movie m;
    const std::uint8_t p12 = common::byte_at(label, 12), p13 = common::byte_at(label, 13);
    m.pattern = p12 == 1 && p13 == 1 ? "OP1a" : p12 == 0x10 ? "OP-Atom" : cfmt("OP %02x%02x", p12, p13);

    SetTable sets;
    // 17 bytes are a key and the first byte of its length, the least that ber() needs.
    for (std::size_t i = 0; i + 17 <= d.size();) {
        const BytesView key = BytesView(d).substr(i, 16);
        std::uint64_t n;
        std::size_t j;
        try {
            std::tie(n, j) = ber(d, i + 16);
        } catch (const Refuse&) {
            // An unreadable length ends the walk without refusing the movie. What was gathered so
            // far is then judged by the checks below.
            break;
        }
        // j is tested first so that d.size() - j cannot wrap around. An item reaching past the
        // loaded bytes ends the walk, which is normal when the file is longer than the limit.
        if (j > d.size() || n > d.size() - j) break;
        const BytesView value = BytesView(d).substr(j, n);
        auto kind = KINDS.find(static_cast<std::uint8_t>(key[14]));
        if (starts(key, SET_PREFIX) && key[12] == 1 && key[13] == 1 && key[15] == 0 && kind != KINDS.end()) {
            Tags tags;
            // A set's value is a row of 2-byte tag, 2-byte length and data. If the last length
            // overshoots, substr shortens the data and the loop ends; a repeated tag keeps its
            // last value.
            for (std::size_t k = 0; k + 4 <= value.size();) {
                const auto t = static_cast<std::uint16_t>(common::be_n(value, k, 2));
                const std::size_t len = common::be_n(value, k + 2, 2);
                tags[t] = Bytes(value.substr(k + 4, len));
                k += 4 + len;
            }
            if (auto uid = tags.find(0x3c0a); uid != tags.end()) {
                // The id is copied out first, because uid points into tags, which the next line
                // moves away.
                const Bytes id = uid->second;
                sets.store(id, Set{kind->second, std::move(tags)});
            }
        } else if (key.substr(4, 2) == BytesView("\x01\x02", 2) && key.substr(8, 4) == BytesView("\x0d\x01\x03\x01", 4)) {
            // An item with this key ends the metadata walk, so any sets behind it are not looked
            // at.
            break;
        }
        i = j + n;
    }

    // Nothing is stored from here on, so the pointers taken from the table stay valid to the end.
    const auto materials = sets.of({"material"}), sources = sets.of({"source"});
    if (materials.size() != 1) throw Refuse(cfmt("%zu material package(s), not one", materials.size()));
    if (sources.empty()) throw Refuse("no source package");
    const Tags& material = *materials.front();
    std::optional<std::int64_t> num, den, frames;
    for (const Bytes& item : refs(tag(material, 0x4403, "material package"))) {
        const Set* track = sets.find(item);
        // References that lead nowhere, to something other than a track, or to a track without a
        // sequence or edit rate are passed over, not refused.
        if (!track || track->kind != "track" || !track->tags.count(0x4803) || !track->tags.count(0x4b01)) continue;
        const Set* seq = sets.find(track->tags.at(0x4803));
        if (!seq || seq->kind != "sequence" || !starts(tag_or_empty(seq->tags, 0x0201), PICTURE_DEF)) continue;
        // num is set only by a picture track, so it also tells that one was found before.
        if (num) throw Refuse("more than one picture track");
        const Bytes& rate = sized(track->tags.at(0x4b01), 8, "picture track's EditRate");
        // The casts keep the sign, so a negative rate shows up as such and is refused below
        // instead of passing for a huge one.
        num = static_cast<std::int32_t>(common::be_n(rate, 0, 4));
        den = static_cast<std::int32_t>(common::be_n(rate, 4, 4));
        frames = static_cast<std::int64_t>(common::be_n(sized(tag(seq->tags, 0x0202, "picture sequence"), 8, "Duration"), 0, 8));
    }
    if (!num) throw Refuse("no picture track in the material package");
    const auto descriptors = sets.of({"cdci", "rgba"});
    if (descriptors.size() != 1) throw Refuse(cfmt("%zu picture descriptor(s), not one", descriptors.size()));
    if (*den <= 0 || *num <= 0 || *frames <= 0)
        throw Refuse(cfmt("a picture track of rate %lld/%lld and %lld frames", static_cast<long long>(*num),
                          static_cast<long long>(*den), static_cast<long long>(*frames)));
    const Tags& desc = *descriptors.front();
    m.coding_ul = tag_or_empty(desc, 0x3201);
    // Several source packages may exist, but exactly one must carry tag 0x4701; its id becomes
    // source_umid, while source_umids lists them all.
    std::vector<const Tags*> files;
    for (const Tags* s : sources)
        if (s->count(0x4701)) files.push_back(s);
    if (files.size() != 1) throw Refuse(cfmt("%zu file source package(s), not one", files.size()));
    // A label that is not recognised, or is missing and so empty, is shown in hex rather than
    // refused.
    m.codec = is_vc3(m.coding_ul) ? "VC-3" : common::hex(m.coding_ul);
    m.fps = static_cast<double>(*num) / static_cast<double>(*den);
    m.rate = {static_cast<std::int32_t>(*num), static_cast<std::int32_t>(*den)};
    m.frames = *frames;
    // Worked out from the exact fraction, not from the rounded fps: 300 frames at 30000/1001 are
    // 300 * 1001 / 30000 = 10.01 s.
    m.seconds = static_cast<double>(*frames) * static_cast<double>(*den) / static_cast<double>(*num);
    m.width = static_cast<std::uint32_t>(common::be_n(sized(tag(desc, 0x3203, "picture descriptor"), 4, "StoredWidth"), 0, 4));
    m.height = static_cast<std::uint32_t>(common::be_n(sized(tag(desc, 0x3202, "picture descriptor"), 4, "StoredHeight"), 0, 4));
    m.material_umid = tag(material, 0x4401, "material package");
    m.source_umid = tag(*files.front(), 0x4401, "file source package");
    for (const Tags* s : sources) m.source_umids.push_back(tag(*s, 0x4401, "source package"));
    return m;
}

}  // namespace mxfinfo
