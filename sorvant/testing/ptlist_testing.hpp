#pragma once
// Plug-in lists for tests: type records made in place, and the same rows as a plug-in type table
// file for the tests that point SORVANT_AAXTABLE at one.
#include <optional>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "common/text.hpp"
#include "sorvant/plugins/identity/ptcache.hpp"

namespace ptlist_testing {

struct Row {
    std::string mfr{}, prod{}, id{};
    int in = 1, out = 1;
    std::string name{};
    std::string vendor{};  // empty: none
    bool native = true;
    std::optional<std::int64_t> sc = std::nullopt, g41 = std::nullopt;
};

// Upper-case hexadecimal of bytes, as identity tokens spell them.
inline std::string hex_of(const std::string& s) {
    std::string h;
    for (unsigned char c : s) h += common::cfmt("%02X", c);
    return h;
}

inline ptcache::TypeRec rec(const Row& r) {
    ptcache::TypeRec t;
    t.id = r.id;
    t.in = r.in, t.out = r.out;
    t.stem_in = r.in == 1 ? 0 : 1, t.stem_out = r.out == 1 ? 0 : 1;
    t.native = r.native;
    t.effect = "com.test." + r.id;
    t.name = r.name;
    t.source = "table";
    t.sc = r.sc, t.g41 = r.g41;
    if (!r.vendor.empty()) t.vendor = r.vendor;
    return t;
}

inline ptcache::List list_of(const std::vector<Row>& rows) {
    ptcache::List l;
    for (const auto& r : rows) l[{r.mfr, r.prod}].push_back(rec(r));
    return l;
}

// The rows as a table file of thirteen columns.
inline void write_table(const std::string& path, const std::vector<Row>& rows) {
    std::string t = "manufacturer\tproduct\tid\tin\tout\tstem_in\tstem_out\tnative\teffect\tname\tsc\tg41\tvendor\n";
    for (const auto& r : rows) {
        const auto n = [](std::optional<std::int64_t> v) { return v ? std::to_string(*v) : std::string(); };
        t += r.mfr + "\t" + r.prod + "\t" + r.id + "\t" + std::to_string(r.in) + "\t" + std::to_string(r.out) + "\t" +
             (r.in == 1 ? "0" : "1") + "\t" + (r.out == 1 ? "0" : "1") + "\t" + (r.native ? "1" : "0") + "\tcom.test." +
             r.id + "\t" + r.name + "\t" + n(r.sc) + "\t" + n(r.g41) + "\t" + r.vendor + "\n";
    }
    common::write_file(path, t);
}

}  // namespace ptlist_testing
