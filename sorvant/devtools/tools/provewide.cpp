// The build's proof of the generated wide track templates: each one, with and without an
// output, decoded and checked by `template_`, then rewritten into a new track by `rewrite`,
// which refuses a template whose fields are not where the layout says. Writes STAMP when
// every one passes.
//
//   provewide STAMP
#include <cstdio>
#include <exception>
#include <string>

#include "common/files.hpp"
#include "container/blocks.hpp"
#include "sorvant/writers/tracks/addwide.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: provewide STAMP\n");
        return 2;
    }
    std::string proved;
    try {
        const common::Bytes id = blocks::p32(0x2a) + blocks::p32(1) + blocks::p32(2);
        for (bool out : {false, true})
            for (const auto& [nch, format] : addwide::FORMATS) {
                if (out && nch == 7) continue;  // no template: such a track is refused
                addwide::Template T = addwide::template_(nch, out);
                addwide::Values V;
                V.name = "proof";
                V.tid = blocks::p32(0x2a) + blocks::p32(1) + blocks::p32(3);
                V.cid = blocks::p32(0x2a) + blocks::p32(1) + blocks::p32(4);
                V.shown = 1;
                for (std::uint32_t j = 1; j <= 10; ++j) V.counters.push_back(j);
                V.guids = blocks::fresh_guids("provewide", "");
                V.folder = templatelib::mklist({"proof"});
                if (out) V.out = addwide::Output{1, id, "bus", {}};
                addwide::rewrite(T.entry, T.blocks, nch, V, "template (" + T.what + ")");
                proved += T.what + (out ? " (with an output)" : "") + ": proved\n";
            }
        common::write_file(argv[1], proved);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "provewide: %s\n", e.what());
        return 1;
    }
    return 0;
}
