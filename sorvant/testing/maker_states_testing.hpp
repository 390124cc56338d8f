#pragma once
// Small states of the makers' plug-ins, in REAPER's and Pro Tools' forms, for the tests of
// their rules and of the taught route that reaches them.
#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "common/text.hpp"
#include "container/testing/testing_session.hpp"

namespace maker_testing {

using common::Bytes;
using testing_session::be32b;
using testing_session::le32b;

// Analog Lab 4: REAPER's chunk of a document.
inline Bytes ala_chunk(const Bytes& doc) {
    const auto n = static_cast<std::uint32_t>(doc.size());
    return le32b(n) + le32b(1) + doc + le32b(n) + le32b(0) + doc;
}

// A document holding the 45 fields, each at the value text given (by control number).
inline Bytes ala_doc(const std::vector<std::string>& values = {}, const Bytes& head = "ArchiveHead") {
    Bytes d = head;
    auto field = [&](const std::string& name, int k) {
        const std::string v = k < static_cast<int>(values.size()) ? values[k] : common::cfmt("0.%d", k + 1);
        d += " " + std::to_string(name.size()) + " " + name + " " + v;
    };
    field("MASTER", 0);
    for (int k = 1; k <= 20; ++k) field(common::cfmt("Part1_Param%d", k - 1), k);
    for (int k = 21; k <= 40; ++k) field(common::cfmt("Part2_Param%d", k - 21), k);
    for (int k = 41; k <= 44; ++k) field(common::cfmt("Macro%d", k - 40), k);
    return d + " end";
}

// A Pro Tools state of Analog Lab 4: a list of `entries` controls numbered in the order given
// (0 to entries - 1 where none is given), each holding value_byte eight times, then the document
// chunk around doc twice, the tail and `extra` zero bytes.
inline Bytes ala_teacher(const Bytes& doc, std::size_t entries = 766, const Bytes& tail = "TAIL",
                         std::size_t extra = 4, std::vector<int> order = {}, char value_byte = '\x11') {
    if (order.empty())
        for (std::size_t k = 0; k < entries; ++k) order.push_back(static_cast<int>(k));
    Bytes s = le32b(1) + le32b(0) + be32b(0) + le32b(0) + "ArtuAla2Ala2" + "elckComplete Controls State";
    s.append(64 - s.size(), '\0');
    s += Bytes("\x01\x01\x01\x01", 4);
    for (const int k : order) {
        s += "d_" + std::to_string(k);
        s.push_back('\0');
        while (s.size() % 4) s.push_back('\0');
        s.append(8, value_byte);
    }
    const auto n = static_cast<std::uint32_t>(doc.size());
    s += be32b(static_cast<std::uint32_t>(64 + 2 * doc.size() + tail.size())) + Bytes(4, '\0') + "ArtuAla2Ala2Ala2" +
         Bytes(32, '\0') + le32b(n) + doc + le32b(n) + doc + tail + Bytes(extra, '\0');
    common::set_le32(s, 4, static_cast<std::uint32_t>(s.size() - 8 - extra));
    return s;
}

}  // namespace maker_testing
