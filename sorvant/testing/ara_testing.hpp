#pragma once
// Melodyne archives made in the tests: GNString records, the source and modification records
// the writer renames, framed as REAPER frames its archive; and a UUID source tests can fix.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/digest.hpp"
#include "container/testing/testing_session.hpp"
#include "sorvant/writers/addara.hpp"

namespace ara_testing {

using addara::Obj;
using common::Bytes;

inline Bytes le32(std::uint32_t v) { return testing_session::le32b(v); }
inline Bytes le64(std::uint64_t v) {
    return le32(static_cast<std::uint32_t>(v)) + le32(static_cast<std::uint32_t>(v >> 32));
}

inline const std::vector<std::string> CLASSES = {"GNString", "MUAraAudioSource", "MUAraAudioModification"};
enum { STR = 0, SRC = 1, MOD = 2 };

// A GNString's variable part: twelve leading bytes, the count twice, the text and its NUL.
inline Bytes gnstring(const Bytes& text) {
    const auto n = static_cast<std::uint32_t>(text.size() + 1);
    return Bytes("headheadhead") + le32(n) + le32(n) + text + '\0';
}
inline Obj string_obj(std::uint32_t number, const Bytes& text) { return {number, STR, "fx", gnstring(text)}; }
inline Obj source_obj(std::uint32_t number, std::uint64_t ref) { return {number, SRC, Bytes(54, 's') + le64(ref), "v"}; }
inline Obj mod_obj(std::uint32_t number, std::uint64_t ref) { return {number, MOD, "m" + le64(ref), ""}; }

// An archive of one key, the classes (one field each) and the objects, framed in the order given.
inline Bytes archive(const std::vector<Obj>& objs, const std::vector<std::string>& classes = CLASSES) {
    Bytes b = le32(1) + le32(3) + "key" + le32(static_cast<std::uint32_t>(classes.size()));
    for (const std::string& c : classes)
        b += le32(static_cast<std::uint32_t>(c.size())) + c + le32(7) + le32(1) + le32(0) + Bytes(9, '\x01');
    std::uint32_t n = 0;
    for (const Obj& o : objs) n = std::max(n, o.number + 1);
    std::vector<std::uint32_t> oc(n, 0);
    for (const Obj& o : objs) oc[o.number] = o.cls;
    b += le32(n);
    for (std::uint32_t c : oc) b += le32(c);
    b += le32(static_cast<std::uint32_t>(objs.size()));
    for (const Obj& o : objs) b += le32(o.number);
    for (const Obj& o : objs)
        b += le32(static_cast<std::uint32_t>(4 + o.fixed.size() + o.var.size())) +
             le32(static_cast<std::uint32_t>(o.fixed.size())) + o.fixed + o.var;
    return b;
}

// The archive of one source and its one modification.
inline Bytes one_edit_archive(const Bytes& source, const Bytes& take) {
    return archive({string_obj(0, source), string_obj(1, take), source_obj(2, 0), mod_obj(3, 1)});
}

// A source of random bytes that tests can fix: SHA-256 of a seed and a counter.
inline addara::RandomBytes seeded(const std::string& seed) {
    auto k = std::make_shared<std::uint32_t>(0);
    return [seed, k](std::size_t n) { return common::sha256(seed + le32((*k)++)).substr(0, n); };
}

}  // namespace ara_testing
