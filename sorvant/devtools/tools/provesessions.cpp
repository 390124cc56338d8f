// Proves each generated empty session with the track adders before the build puts it beside
// the programs: the reader finds no track, tracks of both widths go in and read back, and the
// real-session reader's facts build a track from the mono template, and inserts go on tracks of
// both widths. A session that fails is not copied and the build stops.
//
//   provesessions FROM TO FILE...
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "common/files.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"
#include "data/model.hpp"
#include "sorvant/plugins/addinsert.hpp"
#include "sorvant/writers/tracks/addtrack2.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"

namespace {

using common::Bytes;
using model::OUT_ID;
using model::OUT_NAME;

void prove(const std::string& file, const Bytes& raw, const std::filesystem::path& work) {
    auto fail = [&](const std::string& why) { throw std::runtime_error(file + ": " + why); };
    const Bytes plain = ptxtree::unscramble(raw);
    ptxtree::Tree tree(plain);
    {
        addtracks::Small s(tree, plain);
        if (s.n != 0) fail("the reader finds tracks in an empty session");
    }
    // Tracks of both widths go in, each also after one of its own width, and read back.
    const std::vector<addtracks::Spec> specs{{"Bass", 1}, {"Gtr", 1}, {"Keys", 2}, {"Pad", 2}, {"Vox", 1}};
    auto [out, logs] = addtracks::add_tracks(raw, specs);
    for (std::size_t i : {1, 3})
        if (logs[i].own.find("byte-identical") == std::string::npos) fail("a track built from its own blocks differs: " + logs[i].own);
    const std::string dst = (work / ("proof-" + file)).string();
    common::write_file(dst, out);
    auto res = addtracks::check_out(nullptr, out, dst, specs, logs);
    std::filesystem::remove(dst);
    for (const auto& [sentence, passed] : res.checks)
        if (!passed) fail("with tracks added, a check fails: " + sentence);
    const Bytes plain2 = ptxtree::unscramble(res.raw2);
    addtrack2::Real real(*res.tree2, plain2);
    if (real.n != static_cast<int>(specs.size()) || real.tracks.back().name != "Vox") fail("the real-session reader reads other tracks");
    // The real-session reader's facts build a track from the mono template too.
    addtrack2::Empty E = addtrack2::template_();
    addtrack2::RealValues V;
    V.name = "Choir";
    std::tie(V.tid, V.cid) = addtrack2::new_ids2(*res.tree2, plain2);
    V.shown = real.shown + 1;
    V.ch = real.new_ch;
    V.ord = static_cast<std::uint32_t>(real.ins);
    V.idx210 = static_cast<std::uint32_t>(real.k210b.size() + 1);
    V.n = static_cast<unsigned>(real.n);
    if (real.inputs.empty()) fail("the real-session reader finds no mono input");
    V.path_name = real.inputs[0].name;
    V.path_id = real.inputs[0].id;
    V.path_chan = real.inputs[0].chan;
    for (std::uint32_t j = 0; j < 10; ++j) V.counters.push_back(1000 + j);
    V.guids = blocks::fresh_guids("proof", plain2);
    V.folder = real.folder;
    const addtrack2::Rewritten built = addtrack2::rewrite(E, V);
    Bytes track = built.entry;
    for (const auto& b : built.blocks) track += addtrack2::emit(*b);
    if (built.entry.find(V.name) == Bytes::npos) fail("the track built from the mono template keeps the template's name");
    if (track.find(V.tid) == Bytes::npos || track.find(E.tid) != Bytes::npos)
        fail("the track built from the mono template keeps the template's track id");
    for (const Bytes& g : V.guids)
        if (track.find(g) == Bytes::npos) fail("the track built from the mono template lacks one of its own GUIDs");
    if (real.paths.count(OUT_ID) == 0 || real.paths.at(OUT_ID) != OUT_NAME) fail("the I/O setup lacks the strips' output path");
    // Inserts go on tracks of both widths and read back.
    try {
        addinsert::add_inserts(out, {{"Gtr", "EQ3", {}, {"bypass"}}, {"Keys", "COMP", {}, {"inactive"}}}, work.string());
    } catch (const blocks::Refuse& r) {
        fail(std::string("an insert does not go in: ") + r.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: provesessions FROM TO FILE...\n");
        return 2;
    }
    const std::filesystem::path from = argv[1], to = argv[2];
    try {
        std::filesystem::create_directories(to);
        for (int i = 3; i < argc; ++i) {
            const std::string file = argv[i];
            const Bytes raw = common::read_file((from / file).string());
            if (file.ends_with(".zud")) prove(file, raw, from);
            common::write_file_atomic((to / file).string(), raw);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "provesessions: %s\n", e.what());
        return 1;
    }
    return 0;
}
