// The project parser and planner on mutated projects, the audio readers and the rate
// conversion on mutated WAV and AIFF files, and the sweep beside a session folder on mutated
// names, with a fixed seed: they refuse or read every input, and never crash or read past
// their data. QUORVEL_FUZZ_RUNS, QUORVEL_FUZZ_SEED and QUORVEL_FUZZ_SECONDS make a
// longer or another run.
#include <filesystem>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "common/files.hpp"
#include "common/testing/mutate.hpp"
#include "sorvant/files/srconv.hpp"
#include "sorvant/files/workdirs.hpp"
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
            auto root = sorvant::parse_rpp(std::string(in));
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
        // The conversion reads the file block by block: it converts or refuses, and leaves no
        // copy where it refuses.
        if (srconv::available()) {
            const std::string copy = d / "copy.wav";
            try {
                (void)srconv::convert(path, copy, 44100);
            } catch (const std::exception&) {
                EXPECT_FALSE(std::filesystem::exists(copy));
            }
            std::filesystem::remove(copy);
        }
    });
    EXPECT_GT(fed, 0u);
}

// Names beside a session folder, mutated from the form of the folder a session is built in:
// a sweep removes nothing that no run recorded as its own, whatever its name (a folder of an
// ended run's id, a file, a link and its target).
TEST(Fuzz, TheSweepTakesNothingForItsNameAlone) {
    sorvant_testing::TempDir d, outside;
    std::filesystem::create_directories(outside / "target");
    sorvant_testing::put(outside / "target/kept", "x");
    const pid_t dead = [] {
        const pid_t pid = ::fork();
        if (pid == 0) ::_exit(0);
        ::waitpid(pid, nullptr, 0);
        return pid;
    }();
    const std::vector<common::Bytes> names = {
        "Song.sorvant-" + std::to_string(dead) + "-abcdefghij", "Song.sorvant-" + std::to_string(::getpid()) + "-abcdefghij",
        "Song.sorvant-" + std::to_string(::getppid()) + "-A_9bcdefgh", "x.sorvant-" + std::to_string(dead) + "-0123456789"};
    common::Mutator kinds(0x5eed0004ULL);
    const auto fed = common::fuzz(names, common::fuzz_budget(400, 0x5eed0005ULL), [&](common::BytesView in) {
        const std::string name(in);
        if (name.empty() || name.size() > 255 || name.find('/') != std::string::npos || name.find('\0') != std::string::npos ||
            name == "." || name == "..")
            return;
        const std::string p = d / name;
        const int kind = static_cast<int>(kinds.below(3));
        std::error_code ec;
        if (kind == 0) sorvant_testing::put(p + "/inside", "x");
        else if (kind == 1) sorvant_testing::put(p, "x");
        else std::filesystem::create_directory_symlink(outside / "target", p, ec);
        common::made::sweep("sorvant");
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(p))) << name;
        EXPECT_TRUE(std::filesystem::is_regular_file(outside / "target/kept")) << name;
        std::filesystem::remove_all(p, ec);
    });
    EXPECT_GT(fed, 0u);
}

}  // namespace
