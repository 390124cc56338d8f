#pragma once
// What a movie's file record needs from an MXF file's header metadata (SMPTE 377M), read
// from its first 4 MiB without a media library: the picture's stored size and coding label,
// the picture track's edit rate and length, the operational pattern and the package UMIDs.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"

namespace mxfinfo {

// This reader's refusal of a file: one sentence.
using common::Refuse;

inline constexpr std::size_t READ_LIMIT = 4194304;

struct Movie {
    std::string codec;  // "VC-3", else the coding label in hexadecimal
    common::Bytes coding_ul;
    std::string pattern;  // "OP1a", "OP-Atom" or "OP xxxx"
    double fps = 0.0;
    std::pair<std::int32_t, std::int32_t> rate;
    std::int64_t frames = 0;
    double seconds = 0.0;
    std::uint32_t width = 0, height = 0;
    common::Bytes material_umid, source_umid;
    std::vector<common::Bytes> source_umids;
};

// A BER length at i: (length, the index after it).
std::pair<std::uint64_t, std::size_t> ber(common::BytesView d, std::size_t i);
// A VC-3 picture coding label (DNxHD, DNxHR).
bool is_vc3(common::BytesView ul);

// Refuse with a sentence; common::Fault where a value a step needs is missing or of the wrong
// width; std::system_error where the file cannot be read.
Movie read(const std::string& path);

}  // namespace mxfinfo
