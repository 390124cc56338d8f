#pragma once
// Sessions whose I/O setup is laid out by the test: the empty 48 kHz session (or another) with
// its path lists and bus table rebuilt from a list of paths, as the generator lays them out.
// For the tests only.
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"
#include "data/model.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/testing/addclip_testing.hpp"

namespace bus_testing {

using common::Bytes;
using model::Path;

// The session with its 0x1022 and 0x2603 made from `paths`, its offset index kept.
inline Bytes with_paths(const Bytes& raw, const std::vector<Path>& paths) {
    ptxtree::Tree tree(ptxtree::unscramble(raw));
    const blocks::Model entries = blocks::index_model(tree);
    for (model::Node node : {model::io_setup(paths), model::bus_table(paths)}) {
        model::retype(node);
        const Bytes bytes = model::emit(node);
        for (auto& part : tree.parts)
            if (part.is_block() && part.block()->ctype == node.ctype) part = ptxtree::Part(templatelib::parse_bytes(bytes, node.ctype));
    }
    blocks::index_install(tree, entries);
    return tree.to_file_bytes();
}

// Path ids of a family of the tests' own.
inline Bytes path_id(unsigned k) { return model::id12(0x2804, 0x8313c100 + k); }

// The layout of a session of 50 paths: two inputs; 39 buses at places 2 to 40 on bus channels
// 1 to 52 ("Bus 1-2" with its halves first, the others stems), the last an internal mono bus; then a stereo
// output with its two halves and six mono outputs.
inline std::vector<Path> fifty_paths() {
    std::vector<Path> p;
    unsigned k = 0;
    for (unsigned c = 0; c < 2; ++c) p.push_back({0, 0, "In " + std::to_string(c + 1), {c}, -1, path_id(k++), c});
    for (unsigned b = 0; b < 26; ++b) {
        const unsigned l = 2 * b + 1, r = l + 1;
        const int at = static_cast<int>(p.size());
        const Bytes name = b == 0 ? Bytes("Bus 1-2") : "Stem " + std::to_string(b);
        p.push_back({2, 1, name, {l, r}, -1, path_id(k++), 0});
        if (b < 6) {
            p.push_back({2, 0, b == 0 ? Bytes("Bus 1") : name + ".L", {l}, at, path_id(k++), 0});
            p.push_back({2, 0, b == 0 ? Bytes("Bus 2") : name + ".R", {r}, at, path_id(k++), 0});
        }
    }
    p.push_back({2, 0, "Key", {52}, -1, path_id(k++), 0});
    const int out = static_cast<int>(p.size());
    p.push_back({1, 1, "Out 1-2", {0, 1}, -1, path_id(k++), 0});
    p.push_back({1, 0, "Out 1", {0}, out, path_id(k++), 0});
    p.push_back({1, 0, "Out 2", {1}, out, path_id(k++), 0});
    for (unsigned c = 2; c < 8; ++c) p.push_back({1, 0, "Out " + std::to_string(c + 1), {c}, -1, path_id(k++), 0});
    return p;
}

}  // namespace bus_testing
