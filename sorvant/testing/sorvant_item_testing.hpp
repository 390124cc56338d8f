#pragma once
// Helpers for the item reader's tests and benchmark: WAV and AIFF files written in code,
// projects of items in a scratch folder, and the plan made of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "common/bytes.hpp"
#include "sorvant/project/sorvant.hpp"
#include "common/testing/wav_testing.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"

namespace item_testing {

// A PCM WAV of silence.
inline std::string wav(int channels, int rate, int bits, std::int64_t frames) {
    std::string b = wav_testing::pcm_head(channels, rate, bits, frames);
    b.append(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels * bits / 8), '\0');
    return b;
}

// An AIFF of silence; form "AIFC" makes an AIFF-C.
inline std::string aiff(int channels, int rate, int bits, std::int64_t frames, const std::string& form = "AIFF") {
    const auto data = static_cast<std::uint32_t>(frames * channels * bits / 8);
    std::string comm;
    common::put_be16(comm, static_cast<std::uint16_t>(channels));
    common::put_be32(comm, static_cast<std::uint32_t>(frames));
    common::put_be16(comm, static_cast<std::uint16_t>(bits));
    const int e = static_cast<int>(std::floor(std::log2(rate)));
    common::put_be16(comm, static_cast<std::uint16_t>(16383 + e));
    const std::uint64_t mant = static_cast<std::uint64_t>(rate) << (63 - e);
    common::put_be32(comm, static_cast<std::uint32_t>(mant >> 32));
    common::put_be32(comm, static_cast<std::uint32_t>(mant));
    std::string body = form + "COMM";
    common::put_be32(body, static_cast<std::uint32_t>(comm.size()));
    body += comm + "SSND";
    common::put_be32(body, 8 + data);
    common::put_be32(body, 0);
    common::put_be32(body, 0);
    body.append(data, '\0');
    std::string b = "FORM";
    common::put_be32(b, static_cast<std::uint32_t>(body.size()));
    return b + body;
}

// A missing file's path as a file key: every letter lowered (a file on the tests' volume, which
// tells letter case apart, is keyed by its path as it is).
inline std::string lower_path(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// An ITEM block of the lines, and a SOURCE block of a file.
inline std::string item_block(const std::string& lines) { return "    <ITEM\n" + lines + "    >\n"; }
inline std::string source(const std::string& file, const std::string& kind = "WAVE") {
    return "      <SOURCE " + kind + "\n        FILE \"" + file + "\"\n      >\n";
}

// The plan of a project of the lines saved as song.rpp in the folder.
inline std::unique_ptr<sorvant::Plan> plan_in(const std::string& folder, const std::string& lines,
                                              std::int64_t rate = 48000, sorvant::PlanArgs args = {}) {
    const std::string path = folder + "/song.rpp";
    sorvant_testing::put(path, reader_testing::rpp(lines));
    auto root = sorvant::parse_rpp(reader_testing::rpp(lines));
    return std::make_unique<sorvant::Plan>(path, *root, rate, std::move(args));
}

// The plan of an empty project, for the planner passes a test hands records of its own.
struct EmptyPlan : ::testing::Test {
    void SetUp() override {
        sorvant_testing::started();
        plan = plan_in(d.path(), "");
    }
    sorvant_testing::TempDir d;
    std::unique_ptr<sorvant::Plan> plan;
};

// Items of a project, in a folder of generated audio files.
struct Items : ::testing::Test {
    void SetUp() override {
        sorvant_testing::started();
        sorvant_testing::put(d / "a.wav", wav(1, 48000, 24, 48000));
        sorvant_testing::put(d / "k.wav", wav(1, 48000, 16, 1000));
        sorvant_testing::put(d / "long.wav", wav(1, 48000, 16, 144000));
        sorvant_testing::put(d / "st.wav", wav(2, 48000, 24, 48000));
        sorvant_testing::put(d / "six.wav", wav(6, 48000, 16, 1000));
        sorvant_testing::put(d / "zero.wav", wav(1, 48000, 16, 0));
        sorvant_testing::put(d / "x.aif", aiff(2, 48000, 16, 48000));
        sorvant_testing::put(d / "c.aifc", aiff(1, 48000, 16, 100, "AIFC"));
        sorvant_testing::put(d / "b44.wav", wav(1, 44100, 16, 44100));
    }
    sorvant_testing::TempDir d;
    // The plan of one track of the items, its layer tracks folded back onto it: the items as the
    // item reader read them, in place order.
    std::unique_ptr<sorvant::Plan> plan(const std::string& items, sorvant::PlanArgs args = {}) {
        auto p = plan_in(d.path(), reader_testing::track("    NAME T\n" + items), 48000, std::move(args));
        auto& tracks = p->tracks;
        for (std::size_t k = 1; k < tracks.size();) {
            if (tracks[k].layer == 0) {
                ++k;
                continue;
            }
            std::size_t host = k;
            while (host > 0 && tracks[host].layer != 0) --host;
            auto& items = tracks[host].items;
            items.insert(items.end(), tracks[k].items.begin(), tracks[k].items.end());
            std::stable_sort(items.begin(), items.end(),
                             [](const sorvant::ItemRec& a, const sorvant::ItemRec& b) { return a.pos < b.pos; });
            tracks.erase(tracks.begin() + static_cast<std::ptrdiff_t>(k));
        }
        return p;
    }
};

// A project in the folder of one long file to rate-convert (44.1 kHz into a 48 kHz session) and
// `copies` files to copy, each of copy_seconds; its path.
inline std::string convert_and_copy_project(const std::string& folder, int channels, long long long_seconds, int copies,
                                            int copy_seconds) {
    common::write_file(folder + "/long.wav", wav(channels, 44100, 24, 44100LL * long_seconds));
    std::string tracks;
    for (int t = 0; t < copies; ++t) {
        const std::string file = "copy" + std::to_string(t) + ".wav";
        common::write_file(folder + "/" + file, wav(1, 48000, 24, 48000 * copy_seconds));
        tracks += "  <TRACK\n    NAME T" + std::to_string(t) + "\n" +
                  item_block("      POSITION 0\n      LENGTH 1\n      NAME i\n" + source(file)) + "  >\n";
    }
    tracks += "  <TRACK\n    NAME Long\n" +
              item_block("      POSITION 0\n      LENGTH " + std::to_string(long_seconds) + "\n      NAME l\n" +
                         source("long.wav")) +
              "  >\n";
    const std::string path = folder + "/big.rpp";
    sorvant_testing::put(path, sorvant_testing::project_text("  SAMPLERATE 48000 0 0\n" + tracks));
    return path;
}

}  // namespace item_testing
