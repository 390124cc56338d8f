// The Pan Depth writer.
#include "sorvant/writers/mix/setdepth.hpp"

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "common/files.hpp"
#include "common/text.hpp"
#include "container/blocks.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace setdepth {

using blocks::need;
using blocks::Refuse;
using common::cfmt;

namespace {

// Both callers pass a code that code_of has already held to 1 to 4, so the empty view is never
// reached from them. Code 2 gives "3.0".
std::string_view name_of(int code) {
    for (const auto& [c, k] : NAMES)
        if (c == code) return k;
    return {};
}

// The index is not checked here: the run must come from the_run, which holds its length to RUN.
// The unsigned cast keeps a high byte positive in the message, so 0xFF is refused as 255 and not
// as -1.
int code_of(const ptxtree::Raw& run) {
    const int code = static_cast<unsigned char>(run.data[AT]);
    need(code >= 1 && code <= 4, cfmt("0x1028 +%zu holds %d, not 1 to 4", AT, code));
    return code;
}

}  // namespace

// Looks at the tree's top-level parts only, and goes on after a match so that a second 0x1028 is
// counted and refused. The pointer leads into the tree: an edit through it shows when the tree is
// next serialised.
ptxtree::Raw* the_run(const ptxtree::Tree& tree) {
    const ptxtree::Block* found = nullptr;
    int count = 0;
    for (const auto& p : tree.parts)
        if (p.is_block() && p.block()->ctype == 0x1028) {
            found = p.block();
            ++count;
        }
    // The count is tested first because found is null when no block matched; the later tests
    // dereference it.
    need(count == 1 && !found->parts.empty() && found->parts[0].is_raw() && found->parts[0].raw()->data.size() == RUN,
         cfmt("no single 0x1028 whose first run is %zu bytes", RUN));
    return found->parts[0].raw();
}

std::string read_depth(BytesView raw) {
    const Bytes plain = ptxtree::unscramble(raw);
    ptxtree::Tree tree(plain);
    return read_depth(tree);
}

std::string read_depth(const ptxtree::Tree& tree) { return std::string(name_of(code_of(*the_run(tree)))); }

// Checks the depth's text before it touches the file, changes the one byte, then tests the result
// three ways: its length, the number of bytes changed and the depth read back.
std::pair<Bytes, std::vector<std::string>> set_depth(BytesView raw_in, std::string_view depth) {
    auto want = std::find_if(DEPTHS.begin(), DEPTHS.end(), [&](const auto& d) { return d.first == depth; });
    need(want != DEPTHS.end(), "a pan depth is one of 2.5, 3.0, 4.5, 6.0, not " + common::repr_text(std::string(depth)));
    const Bytes plain = ptxtree::unscramble(raw_in);
    ptxtree::Tree tree(plain);
    // Done before the edit: a tree that gives back IN exactly leaves the edit as the one source of
    // any later difference.
    need(tree.to_file_bytes() == raw_in, "IN does not round-trip");
    ptxtree::Raw* run = the_run(tree);
    const int old = code_of(*run);
    Bytes d = run->data;
    d[AT] = static_cast<char>(want->second);
    run->edit() = std::move(d);
    Bytes out = tree.to_file_bytes();
    need(out.size() == raw_in.size(), "the file's length changed");
    const std::size_t count = sessiontool::differing(plain, ptxtree::unscramble(out));
    // Asking for the depth the file already holds is allowed: 2 to 2 must change 0 bytes, 2 to 4
    // exactly 1.
    need(count == (old == want->second ? 0u : 1u), cfmt("%zu byte(s) differ between IN and OUT", count));
    need(read_depth(out) == depth, "OUT, read back, holds another depth");
    // The views become std::string because %s needs a terminated string, which a string_view does
    // not promise.
    std::vector<std::string> log{cfmt("0x1028 +%zu: %d -> %d (Pan Depth -%s dB -> -%s dB); %zu byte of the unscrambled "
                                      "file differs",
                                      AT, old, want->second, std::string(name_of(old)).c_str(),
                                      std::string(depth).c_str(), count)};
    return {std::move(out), std::move(log)};
}

namespace {

const char* USAGE =
    "setdepth: the session's Pan Depth, set by writing the session file\n"
    "\n"
    "  setdepth IN.zud OUT.zud 2.5|3.0|4.5|6.0\n"
    "  setdepth --read FILE.zud\n"
    "\n"
    "The Pan Depth is what a mono track panned to the centre loses on each side of a stereo\n"
    "output; Pro Tools offers -2.5, -3.0 (its default), -4.5 and -6.0 dB. It is the byte at +109\n"
    "of the first run of the top-level 0x1028 (118 bytes): 1 for -2.5, 2 for -3.0, 3 for -4.5,\n"
    "4 for -6.0 dB, at which a centred mono track plays 0.7499806, 0.7071312, 0.5956621 and\n"
    "0.4999770 on each side. No length changes.\n";

}  // namespace

// Returns 0 when done, 1 on a refusal, and 2 for wrong arguments or an OUT that is IN.
int main(const std::vector<std::string>& argv) {
    try {
        if (argv.size() == 3 && argv[1] == "--read") {
            std::cout << "Pan Depth -" << read_depth(common::read_file(argv[2])) << " dB\n";
            return 0;
        }
        if (argv.size() != 4) {
            std::cout << USAGE;
            return 2;
        }
        const std::string in = argv[1], out = argv[2];
        if (common::same_file(in, out)) {
            std::cout << "refusing to write over the source\n";
            return 2;
        }
        auto [written, log] = set_depth(common::read_file(in), argv[3]);
        // The depth read is dropped; the call is there because read_depth throws on bytes without
        // one valid depth.
        sessiontool::write_checked(out, written, [&](const Bytes& b) { read_depth(b); });
        std::cout << common::join(log, "\n") << "\n";
        return 0;
    } catch (const Refuse& e) {
        std::cout << "REFUSED: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace setdepth
