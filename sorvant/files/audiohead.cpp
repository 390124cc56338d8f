#include "sorvant/files/audiohead.hpp"

#include <algorithm>
#include <string_view>

namespace audiohead {

Head walk(const common::HeadReads& file, std::uint64_t size) {
    Head h;
    h.size = size;
    const Bytes magic = file.at(0, 12);
    auto is = [&](std::size_t o, const char* four) { return magic.compare(o, 4, four) == 0; };
    if (magic.size() == 12 && is(0, "FORM") && is(8, "AIFF")) h.kind = Kind::aiff;
    else if (magic.size() == 12 && is(0, "RIFF") && is(8, "WAVE")) h.kind = Kind::wave;
    else return h;
    const bool aiff = h.kind == Kind::aiff;
    std::uint64_t p = 12;
    while (p + 8 <= size) {
        const Bytes c = file.at(p, 8);
        if (c.size() < 8) break;
        const std::string_view id(c.data(), 4);
        std::uint64_t n = aiff ? common::be32(c, 4) : common::le32(c, 4);
        if (aiff && id == "COMM" && p + 8 + n > size) n = 18;
        h.ids += id;
        if (id == (aiff ? "COMM" : "fmt ")) {
            h.fmt = file.at(p + 8, std::min<std::uint64_t>(n, 64));
        } else if (!h.data && id == (aiff ? "SSND" : "data")) {
            if (!aiff) {
                h.data = Chunk{p, n};
            } else if (const Bytes s = file.at(p + 8, 8); s.size() == 8) {
                // A header cut by the end of the file leaves the chunk unread.
                h.data = Chunk{p, n};
                h.ssnd_offset = common::be32(s, 0);
            }
        } else if (id == "umid") {
            h.umid = file.at(p + 8, std::min<std::uint64_t>(n, 64));
        } else if (!aiff && id == "bext") {
            h.bext = file.at(p + 8, std::min<std::uint64_t>(n, 1024));
        }
        p += 8 + n + (n & 1);
    }
    return h;
}

Head read(const std::string& path, std::uint64_t size) {
    const common::ReadFd f(path);
    return walk(common::HeadReads(f.fd, path), size);
}

}  // namespace audiohead
