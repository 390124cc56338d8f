// The project parser and planner on mutated projects, and the audio readers on mutated WAV
// and AIFF files, with a fixed seed: they refuse or read every input, and never crash or
// read past their data. QUORVEL_FUZZ_RUNS, QUORVEL_FUZZ_SEED and QUORVEL_FUZZ_SECONDS make a
// longer or another run.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "common/files.hpp"
#include "common/testing/mutate.hpp"
#include "sorvant/files/srconv.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/testing/wav_testing.hpp"
#include "sorvant/writers/clips/addclip.hpp"

namespace {

using common::samples;

TEST(Fuzz, TheProjectParserAndPlannerReadOrRefuseMutatedProjects) {
    sorvant_testing::started();
    sorvant_testing::TempDir d;
    const std::string path = d / "fuzz.rpp";
    // Beside the real projects, one of values far past what a project means: a pan, dual knobs
    // and fades beyond any whole number of their units.
    auto inputs = samples(std::string(QUORVEL_TESTDATA) + "/reaper");
    inputs.push_back(
        "<REAPER_PROJECT 0.1 \"7.22/linux-x86_64\" 1700000000\n  SAMPLERATE 48000 0 0\n"
        "  <TRACK\n    VOLPAN 1 1e15 -1 -1 1\n    <ITEM\n      POSITION 0\n      LENGTH 1\n"
        "      FADEIN 1 0 1e20 1 0 0 0\n      FADEOUT 1 1e19 0\n      <SOURCE WAVE\n        FILE \"a.wav\"\n      >\n    >\n  >\n"
        "  <TRACK\n    VOLPAN 1 0 -1 1e12 -1e12\n    PANMODE 6\n  >\n>\n");
    const auto fed = common::fuzz(inputs, common::fuzz_budget(3000), [&](common::BytesView in) {
        try {
            auto root = sorvant::parse_rpp(in);
            sorvant::Plan plan(path, *root, 48000);
        } catch (const std::exception&) {
            // a refusal is an answer
        }
    });
    EXPECT_GT(fed, 0u);
}

// Small files of each form the readers take, to mutate: WAVs of 16 and 24 bit, float and
// extensible, stereo, an AIFF of each depth.
std::vector<common::Bytes> audio_samples() {
    using namespace addclip_testing;
    auto fmt = [](int tag, int ch, std::uint32_t rate, int bits) {
        const int align = ch * bits / 8;
        return le(tag, 2) + le(ch, 2) + le(rate, 4) + le(rate * align, 4) + le(align, 2) + le(bits, 2);
    };
    const common::Bytes ext = fmt(65534, 1, 44100, 24) + le(22, 2) + le(24, 2) + le(4, 4) + le(1, 2) + common::Bytes(14, '\x10');
    return {
        riff(chunk("fmt ", fmt(1, 1, 48000, 16)) + chunk("data", common::Bytes(64, '\x21'))),
        riff(chunk("junk", common::Bytes(3, 'j')) + chunk("fmt ", fmt(1, 2, 44100, 24)) + chunk("data", common::Bytes(60, '\x7f'))),
        riff(chunk("fmt ", fmt(3, 1, 96000, 32)) + chunk("data", common::Bytes(32, '\x3f')) + chunk("umid", common::Bytes(64, 'u'))),
        riff(chunk("fmt ", ext) + chunk("data", common::Bytes(48, '\x05'))),
        form("AIFF", chunk("COMM", comm(1, 16, 16), true) + chunk("SSND", be(0, 4) + be(0, 4) + common::Bytes(32, '\x40'), true)),
        form("AIFF", chunk("COMM", comm(2, 8, 24), true) + chunk("SSND", be(4, 4) + be(0, 4) + common::Bytes(52, '\x02'), true)),
    };
}

TEST(Fuzz, TheAudioReadersReadOrRefuseMutatedAudioFiles) {
    sorvant_testing::started();
    sorvant_testing::TempDir d;
    const std::string wav = d / "fuzz.wav", aif = d / "fuzz.aif";
    const auto fed = common::fuzz(audio_samples(), common::fuzz_budget(1500, 0x5eed0003ULL), [&](common::BytesView in) {
        const std::string& path = in.substr(0, 4) == "FORM" ? aif : wav;
        common::write_file(path, in);
        // The item reader's facts, the session writer's facts and the whole read of the samples.
        try {
            (void)sorvant::wav_info_uncached(path, in.size());
        } catch (const std::exception&) {
        }
        try {
            addclip::Wav w(path, {1, 2});
        } catch (const std::exception&) {
        }
        try {
            (void)srconv::read(path);
        } catch (const std::exception&) {
        }
    });
    EXPECT_GT(fed, 0u);
}

}  // namespace
