/*
 * Condenses the chunk list of a sound file into a Head. read opens the file and walk does the
 * rest, using one HeadReads both to list the chunks and to copy the start of those it keeps. Any
 * other form returns early with just its size set.
 */
#include "sorvant/files/audiohead.hpp"

#include <algorithm>
#include <string_view>

#include "common/audiochunks.hpp"

namespace audiohead {

Head walk(const common::HeadReads& file, std::uint64_t size) {
    Head h;
    h.size = size;
    const common::AudioChunks walked =
        common::audio_chunks([&](std::uint64_t at, std::size_t n) { return file.at(at, n); }, size);
    // RF64 and AIFF-C files are not read here.
    if (walked.form == common::AudioForm::aiff) h.kind = Kind::aiff;
    else if (walked.form == common::AudioForm::riff) h.kind = Kind::wave;
    else return h;
    const bool aiff = h.kind == Kind::aiff;
    // The stated size is capped, so a bext chunk of 5000 bytes gives 1024.
    auto body = [&](const common::AudioChunk& c, std::uint64_t most) { return file.at(c.body(), std::min(c.size, most)); };
    for (const common::AudioChunk& c : walked.chunks) {
        h.ids += c.id;
        if (c.id == (aiff ? "COMM" : "fmt ")) {
            h.fmt = body(c, 64);
        } else if (!h.data && c.id == (aiff ? "SSND" : "data")) {
            if (!aiff) {
                h.data = Chunk{c.at, c.size};
            } else if (const Bytes s = file.at(c.body(), 8); s.size() == 8) {
                // A header cut by the end of the file leaves the chunk unread.
                h.data = Chunk{c.at, c.size};
                h.ssnd_offset = common::be32(s, 0);
            }
        } else if (c.id == "umid") {
            h.umid = body(c, 64);
        } else if (!aiff && c.id == "bext") {
            h.bext = body(c, 1024);
        }
    }
    return h;
}

Head read(const std::string& path, std::uint64_t size) {
    // f has to outlive the walk, because HeadReads is given its bare descriptor.
    const common::ReadFd f(path);
    return walk(common::HeadReads(f.fd, path), size);
}

}  // namespace audiohead
