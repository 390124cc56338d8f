#pragma once
// Fixtures of Avid stock plug-in state: the AAX chunk container whose first sub-record
// ("elck") holds a parameter list of "d_" doubles and "l_" integers.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/bytes.hpp"

namespace testsessions {

using common::Bytes;

inline Bytes be32v(std::uint32_t v) {
    Bytes b;
    common::put_be32(b, v);
    return b;
}

// One entry: the name with its prefix, zero-padded to the next 4-byte boundary, then the
// value big-endian (8 bytes for a double, 4 for an integer).
inline Bytes param_entry(const std::string& key, std::variant<double, std::int32_t> value) {
    const bool is_double = std::holds_alternative<double>(value);
    const std::string name = (is_double ? "d_" : "l_") + key;
    Bytes e = name + Bytes(4 * (name.size() / 4) + 4 - name.size(), '\0');
    if (is_double) {
        std::uint64_t u;
        const double d = std::get<double>(value);
        std::memcpy(&u, &d, 8);
        e += be32v(static_cast<std::uint32_t>(u >> 32)) + be32v(static_cast<std::uint32_t>(u));
    } else {
        e += be32v(static_cast<std::uint32_t>(std::get<std::int32_t>(value)));
    }
    return e;
}

// An AAX chunk container: 17 bytes of head, then sub-records of a 56-byte header (size,
// the plug-in's id, the tag) and their payload.
inline Bytes aax_chunk(const std::vector<std::pair<std::string, Bytes>>& subs, const std::string& id = "AVIDChSt") {
    Bytes out(17, '\0');
    for (const auto& [tag, payload] : subs)
        out += be32v(static_cast<std::uint32_t>(56 + payload.size())) + Bytes(4, '\0') + id + Bytes(4, '\0') + tag + Bytes(32, '\0') +
               payload;
    return out;
}

// A Channel Strip style chunk: the parameter list in its "elck" record.
inline Bytes param_chunk(const std::vector<std::pair<std::string, std::variant<double, std::int32_t>>>& params) {
    Bytes list(4, '\0');
    for (const auto& [k, v] : params) list += param_entry(k, v);
    return aax_chunk({{"elck", list}});
}

}  // namespace testsessions
