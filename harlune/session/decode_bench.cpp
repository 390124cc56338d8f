// Decoding a large generated session: 500 tracks and 20,000 clips.
#include <benchmark/benchmark.h>

// The session builders live with the tests; the benchmark runs no program and reads no
// fixture, so the tests' folders are left empty.
#ifndef QUORVEL_BIN
#define QUORVEL_BIN ""
#define QUORVEL_TESTDATA ""
#endif

#include "harlune/session/clips.hpp"
#include "harlune/session/decode.hpp"
#include "harlune/session/fades.hpp"
#include "harlune/session/playlists.hpp"
#include "harlune/testing/testsessions_clips.hpp"

namespace {

const testsessions::Bytes& session() {
    static const testsessions::Bytes s = testsessions::large_session(500, 20000);
    return s;
}

void DecodeSession(benchmark::State& state) {
    const auto& d = session();
    std::vector<zud::AudioFileRef> files;
    for (std::uint16_t k = 0; k < 64; ++k) files.push_back({"file" + std::to_string(k) + ".wav", k});
    for (auto _ : state) {
        zud::SessionModel m;
        zud::decode_session(d, files, m);
        benchmark::DoNotOptimize(m.tracks.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.size()));
}
BENCHMARK(DecodeSession)->Unit(benchmark::kMillisecond);

// The clip, playlist and fade scans the conversion runs beside the model.
void ClipScans(benchmark::State& state) {
    const auto& d = session();
    for (auto _ : state) {
        std::vector<std::uint64_t> snaps;
        std::vector<std::string> names;
        zud::find_clip_names(d, snaps, &names);
        std::vector<zud::PlaylistClips> pls;
        zud::find_playlist_clips(d, pls);
        std::vector<zud::FadeRecord> fades;
        zud::find_fades(d, fades);
        benchmark::DoNotOptimize(pls.data());
    }
}
BENCHMARK(ClipScans)->Unit(benchmark::kMillisecond);

}  // namespace
