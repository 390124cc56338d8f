#include "harlune/session/ptformat.hpp"

#include <cmath>
#include <functional>
#include <system_error>

#include "common/files.hpp"
#include "container/ptxtree.hpp"

namespace ptformat {

namespace {

using ptxtree::Block;
using ptxtree::Part;

constexpr std::size_t VERSION_BLOCK_AT = 0x1f;

// Reads in the session's byte order; 0 past the end.
struct Reader {
    BytesView d;
    bool big;
    bool has(std::size_t o, std::size_t n) const { return o <= d.size() && n <= d.size() - o; }
    std::uint32_t u32(std::size_t o) const {
        if (!has(o, 4)) return 0;
        return big ? common::be32(d, o) : common::le32(d, o);
    }
    std::uint64_t u64(std::size_t o) const {
        if (!has(o, 8)) return 0;
        if (!big) return common::le64(d, o);
        return static_cast<std::uint64_t>(common::be32(d, o)) << 32 | common::be32(d, o + 4);
    }
};

std::size_t body_of(const Block* b) { return static_cast<std::size_t>(b->pos) + 9; }
std::size_t end_of(const Block* b) { return static_cast<std::size_t>(b->pos) + 7 + b->stored_size; }

// Every block under parts, depth first in file order, until visit returns false.
void each_block(const std::vector<Part>& parts, const std::function<bool(const Block*)>& visit) {
    std::vector<std::pair<const std::vector<Part>*, std::size_t>> stack{{&parts, 0}};
    while (!stack.empty()) {
        auto& [list, i] = stack.back();
        if (i == list->size()) {
            stack.pop_back();
            continue;
        }
        const Part& p = (*list)[i++];
        if (!p.is_block()) continue;
        if (!visit(p.block())) return;
        stack.push_back({&p.block()->parts, 0});
    }
}

const Block* first_block(const std::vector<Part>& parts, int ctype) {
    const Block* found = nullptr;
    each_block(parts, [&](const Block* b) {
        if (b->ctype != ctype) return true;
        found = b;
        return false;
    });
    return found;
}

std::vector<const Block*> children(const Block* b, int ctype) {
    std::vector<const Block*> out;
    for (const Block* c : b->blocks())
        if (c->ctype == ctype) out.push_back(c);
    return out;
}

std::vector<Part> scan(BytesView d, bool big) {
    ptxtree::ScanOwner owner;
    owner.big_endian = big;
    return owner.parse(d, ptxtree::HEADER_LEN, d.size(), 0);
}

int version_from(const std::vector<Part>& tops, const Reader& r) {
    for (const Part& p : tops) {
        if (!p.is_block()) continue;
        const Block* b = p.block();
        if (static_cast<std::size_t>(b->pos) > VERSION_BLOCK_AT) break;
        if (static_cast<std::size_t>(b->pos) != VERSION_BLOCK_AT) continue;
        std::size_t body = body_of(b), end = end_of(b);
        if (b->ctype == 0x2067) {
            if (body + 22 > end) return 0;
            return static_cast<int>(std::min<std::uint32_t>(r.u32(body + 18), 1000000)) + 2;
        }
        if (b->ctype == 0x0003) {
            std::uint32_t n = r.u32(body + 1);
            std::size_t at = body + 5 + n + 8;
            if (n > end || at + 4 > end) return 0;
            return static_cast<int>(std::min<std::uint32_t>(r.u32(at), 1000000));
        }
        return 0;
    }
    // No block there: the older header bytes.
    auto byte = [&](std::size_t o) -> int { return o < r.d.size() ? static_cast<unsigned char>(r.d[o]) : 0; };
    if (int v = byte(0x40)) return v;
    if (int v = byte(0x3d)) return v;
    if (int v = byte(0x3a)) return v + 2;
    return 0;
}

// A folder of the path tree: one of the session's own folders by name, or an entry of no file
// kind whose name has no extension (a folder that files outside the session's own lie in).
bool is_folder(const std::string& name, BytesView kind) {
    if (name.find(".grp") != std::string::npos || name.find("Audio Files") != std::string::npos ||
        name.find("Fade Files") != std::string::npos)
        return true;
    if (kind != BytesView("\0\0\0\0", 4)) return false;
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot + 1 == name.size() || name.size() - dot > 5;
}

bool known_kind(BytesView k) {
    return k == "WAVE" || k == "EVAW" || k == "AIFF" || k == "FFIA" || k == BytesView("\0\0\0\0", 4);
}

// The files of the 0x1004 list; false when the list holds fewer files than it counts.
bool read_audio_files(const std::vector<Part>& tops, const Reader& r, std::vector<AudioFile>& out) {
    const Block* list = first_block(tops, 0x1004);
    if (!list) return true;
    std::uint32_t count = r.u32(body_of(list));
    if (count == 0) return true;
    auto names = children(list, 0x103a);
    if (names.empty()) return false;
    std::size_t p = body_of(names[0]) + 9, end = end_of(names[0]);
    while (out.size() < count && p + 4 <= end) {
        std::uint32_t n = r.u32(p);
        if (n > end - p - 4 || p + 4 + n + 9 > end) break;
        std::string name(r.d.substr(p + 4, n));
        BytesView kind = r.d.substr(p + 4 + n, 4);
        if (!known_kind(kind)) break;
        p += 4 + n + 9;
        if (is_folder(name, kind)) continue;
        AudioFile f;
        f.name = std::move(name);
        f.index = static_cast<std::uint16_t>(out.size());
        out.push_back(std::move(f));
    }
    if (out.size() < count) return false;
    std::size_t k = 0;
    for (const Block* group : children(list, 0x1003))
        for (const Block* info : children(group, 0x1001)) {
            if (k == out.size()) break;
            std::uint64_t len = body_of(info) + 14 <= end_of(info) ? r.u64(body_of(info) + 6) : 0;
            out[k++].length = len > static_cast<std::uint64_t>(INT64_MAX) ? 0 : static_cast<std::int64_t>(len);
        }
    return true;
}

}  // namespace

int find_version(BytesView d) {
    if (d.size() < ptxtree::HEADER_LEN) return 0;
    Reader r{d, d[0x11] != 0};
    return version_from(scan(d, r.big), r);
}

void PTFFormat::clear() {
    unxored.clear();
    version = 0;
    sessionrate = 0;
    big_endian = false;
    audiofiles.clear();
    regions.clear();
    tracks.clear();
    miditracks.clear();
}

bool PTFFormat::read_and_unscramble(const std::string& path) {
    Bytes raw;
    try {
        raw = common::read_file(path);
    } catch (const std::system_error&) {
        return false;
    }
    if (raw.size() < ptxtree::HEADER_LEN || !ptxtree::header_ok(raw)) return false;
    int type = static_cast<unsigned char>(raw[0x12]);
    if (type != 0x01 && type != 0x05) return false;
    try {
        unxored = ptxtree::unscramble(raw);
    } catch (const ptxtree::ZudError&) {
        return false;
    }
    big_endian = unxored[0x11] != 0;
    return true;
}

bool PTFFormat::unxor(const std::string& path) {
    clear();
    if (!read_and_unscramble(path)) return false;
    version = find_version(unxored);
    return true;
}

int PTFFormat::load(const std::string& path, std::int64_t target_rate) {
    clear();
    targetrate = target_rate;
    if (!read_and_unscramble(path)) {
        unxored.clear();
        return NOT_A_SESSION;
    }
    Reader r{unxored, big_endian};
    std::vector<Part> tops = scan(unxored, big_endian);
    version = version_from(tops, r);
    if (version == 0) return NO_VERSION;
    if ((version < OLDEST_VERSION || version > NEWEST_VERSION) && !allow_unknown_version) return UNKNOWN_VERSION;

    if (const Block* rate = first_block(tops, 0x1028); rate && body_of(rate) + 6 <= end_of(rate))
        sessionrate = r.u32(body_of(rate) + 2);
    if (sessionrate != 0 && (sessionrate < LOWEST_RATE || sessionrate > HIGHEST_RATE)) return UNREADABLE;

    if (!read_audio_files(tops, r, audiofiles)) return UNREADABLE;
    if (sessionrate > 0 && target_rate > 0 && target_rate != sessionrate)
        for (AudioFile& f : audiofiles)
            f.length = std::llround(static_cast<double>(f.length) * static_cast<double>(target_rate) /
                                    static_cast<double>(sessionrate));
    return LOADED;
}

}  // namespace ptformat
