#pragma once
// Teacher libraries made in the tests: Avid Trim's teacher of the saved 84-byte form and other
// teachers of given widths, put in place of the converter's library in a run for one scope.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sorvant/project/sorvant_taught.hpp"

namespace taught_testing_helpers {

// A Trim state of n bytes with "DigiTrim" at 16 and the given words at 64 and 68.
inline std::string trim_state(std::size_t n = 84, const std::string& gain = std::string("\x11\x22\x33\x44", 4),
                              const std::string& pol = std::string("\x55\x66\x77\x88", 4)) {
    std::string s(n, '\x01');
    s.replace(16, 8, "DigiTrim");
    if (n >= 72) {
        s.replace(64, 4, gain);
        s.replace(68, 4, pol);
    }
    return s;
}

struct HeldType {
    std::string key;  // the twelve codes and what follows them
    int in = 2, out = 2;
    std::string state;
    std::string name = "Trim";
};

inline sorvant::Teacher teacher(const std::string& product, const std::vector<HeldType>& types) {
    sorvant::Teacher t;
    t.product = product;
    for (const auto& ty : types)
        t.types[ty.key] = {{"in", std::int64_t{ty.in}},
                           {"out", std::int64_t{ty.out}},
                           {"state", ty.state},
                           {"type", "type of " + ty.key},
                           {"file", "file of " + ty.key},
                           {"name", ty.name}};
    return t;
}

// Avid Trim's teacher holding a mono and a stereo type.
inline sorvant::Teacher trim_teacher(std::size_t n = 84) {
    return teacher("Trim", {{"DigiTrimTRI1", 1, 1, trim_state(n)}, {"DigiTrimTRI2", 2, 2, trim_state(n)}});
}

// The library of the entries, indexed by their identities.
inline std::shared_ptr<const sorvant::Teachers> library_from(std::vector<std::pair<std::string, sorvant::Teacher>> entries) {
    auto t = std::make_shared<sorvant::Teachers>();
    for (auto& [sig, d] : entries) {
        t->by_ident[d.ident] = sig;
        t->library[sig] = std::move(d);
    }
    return t;
}

// The library the run reads in place of the converter's own until the scope ends; the tables
// read off the library are made again from it.
class LibraryGiven {
public:
    LibraryGiven(sorvant::RunPtr run, std::vector<std::pair<std::string, sorvant::Teacher>> entries)
        : run_(std::move(run)), before_(run_->library_given) {
        give(library_from(std::move(entries)));
    }
    ~LibraryGiven() { give(before_); }
    LibraryGiven(const LibraryGiven&) = delete;
    LibraryGiven& operator=(const LibraryGiven&) = delete;

private:
    void give(std::shared_ptr<const sorvant::Teachers> t) {
        run_->library_given = std::move(t);
        run_->pred_table.reset();
        run_->listdoc_table.reset();
    }
    sorvant::RunPtr run_;
    std::shared_ptr<const sorvant::Teachers> before_;
};

}  // namespace taught_testing_helpers
