#pragma once
// The chunks of a WAV's or an AIFF's header, walked once over one read of the file's first
// bytes. The project's reader and the clip writers each take their facts from the walk, so a
// file the reader read is not read again by a writer while the disk holds it as it was.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "common/bytes.hpp"
#include "common/files.hpp"
#include "sorvant/files/filestat.hpp"

namespace audiohead {

using common::Bytes;

enum class Kind { other, wave, aiff };

// A chunk: the offset of its 8-byte head and the size it states.
struct Chunk {
    std::uint64_t at = 0;
    std::uint64_t n = 0;
};

struct Head {
    Kind kind = Kind::other;  // by the first 12 bytes: RIFF ... WAVE, FORM ... AIFF, or neither
    std::uint64_t size = 0;   // the file's bytes, as the walk was bounded
    Bytes ids;                // every chunk's id in file order, four bytes each
    // The last "fmt " chunk's first 64 bytes (a WAV), or the last COMM's (an AIFF; a COMM whose
    // size runs past the file's end counts 18 bytes).
    std::optional<Bytes> fmt;
    // The first "data" chunk (a WAV), or the first SSND whose own 8-byte head is in the file
    // (an AIFF) with that head's offset field.
    std::optional<Chunk> data;
    std::uint32_t ssnd_offset = 0;
    std::optional<Bytes> umid;  // the last "umid" chunk's first 64 bytes
    std::optional<Bytes> bext;  // a WAV's last "bext" chunk's first 1024 bytes
};

// The walk of a file of size bytes; raises as HeadReads::at does.
Head walk(const common::HeadReads& file, std::uint64_t size);
// The walk of the file at path, of size bytes, opened for it.
Head read(const std::string& path, std::uint64_t size);

// A header as read, with what the file system said of the file before the read.
struct Read {
    filestat::Status was;
    Head head;
};
// The headers a conversion read, by the path each was read by.
using Reads = std::map<std::string, Read>;

}  // namespace audiohead
