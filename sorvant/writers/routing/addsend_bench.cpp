// 64 stereo aux tracks on 64 buses (51 of them added), each fed by 8 sends of 64 mono tracks:
// the buses, and the 512 sends written one after another on one tree, written once.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/exe_folder.hpp"
#include "common/files.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/writers/tracks/addaux.hpp"
#include "sorvant/writers/routing/addbus.hpp"
#include "sorvant/writers/routing/addsend.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"

namespace {

using common::Bytes;

// The numbers come in pairs from 1: k = 0 gives "Bus 1-2", and k = 13, the first one added below,
// gives "Bus 27-28".
std::string bus(int k) { return "Bus " + std::to_string(2 * k + 1) + "-" + std::to_string(2 * k + 2); }

// Built on the first call and kept, so both benchmarks start from the same bytes; callers copy it
// before they add buses.
const Bytes& tracks_and_auxes() {
    static const Bytes raw = [] {
        Bytes r = common::read_file(common::exe_folder() + "/sorvant_empty_48k24.zud");
        std::vector<addtracks::Spec> specs;
        for (int i = 0; i < 64; ++i) specs.emplace_back(Bytes("Src " + std::to_string(i)), 1);
        r = addtracks::add_tracks(r, specs).first;
        for (int k = 0; k < 64; ++k) r = addaux::add_aux(r, Bytes("Aux " + std::to_string(k)), 2).first;
        return r;
    }();
    return raw;
}

void AddFiftyOneBuses(benchmark::State& state) {
    for (auto _ : state) {
        Bytes r = tracks_and_auxes();
        for (int k = 13; k < 64; ++k) r = addbus::add_bus2(r, bus(k)).first;
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(AddFiftyOneBuses)->Unit(benchmark::kMillisecond)->Iterations(1);

// The buses are added before the timed loop, so the time covers one parse, the 512 sends and one
// write.
void WriteFiveHundredTwelveSends(benchmark::State& state) {
    Bytes r = tracks_and_auxes();
    for (int k = 13; k < 64; ++k) r = addbus::add_bus2(r, bus(k)).first;
    for (auto _ : state) {
        ptxtree::Tree tree(ptxtree::unscramble(r));
        for (int k = 0; k < 64; ++k)
            for (int j = 0; j < 8; ++j) {
                // After the first send the index is modelled again from the tree as the last send
                // left it.
                if (k || j) blocks::index_install(tree, blocks::index_model(tree));
                addsend::SendLog log;
                // The modulo wraps the sources: bus 63 is fed by Src 63 and Src 0 to 6. Each track
                // so sends to eight different buses, within its ten slots and with no duplicate to
                // refuse. The aux is named for j = 0 only, since an aux whose input is taken is
                // refused.
                addsend::add_send(tree, Bytes("Src " + std::to_string((k + j) % 64)), Bytes(bus(k)),
                                  j == 0 ? std::optional<Bytes>(Bytes("Aux " + std::to_string(k))) : std::nullopt, -60, log);
            }
        benchmark::DoNotOptimize(ptxtree::scramble(tree.serialize()));
    }
}
BENCHMARK(WriteFiveHundredTwelveSends)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
