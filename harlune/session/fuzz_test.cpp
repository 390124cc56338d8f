// harlune's loading and decoding on mutated sessions, with a fixed seed: every input is
// read or refused, never a crash or a read past its data. QUORVEL_FUZZ_RUNS,
// QUORVEL_FUZZ_SEED and QUORVEL_FUZZ_SECONDS make a longer or another run.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/files.hpp"
#include "common/testing/mutate.hpp"
#include "harlune/session/decode.hpp"
#include "harlune/session/ptformat.hpp"
#include "harlune/testing/testsessions.hpp"
#include "harlune/testing/testsessions_stages.hpp"
#include "container/ptxtree.hpp"

namespace {

using testsessions::TempDir;

std::vector<common::Bytes> sessions() {
    return {common::read_file(testsessions::fixture("RegionTest.zud")), testsessions::feature_session()};
}

TEST(Fuzz, LoadingReadsOrRefusesMutatedSessionFiles) {
    TempDir dir;
    const std::string path = dir.file("fuzz.zud");
    const auto fed = common::fuzz(sessions(), common::fuzz_budget(2000), [&](common::BytesView in) {
        common::write_file(path, in);
        try {
            ptformat::PTFFormat ptf;
            if (ptf.load(path, 48000) == ptformat::LOADED) {
                zud::SessionModel model;
                zud::decode_session(ptf.unxored, zud::audio_file_refs(ptf), model);
            }
        } catch (const std::exception&) {
            // a refusal is an answer
        }
    });
    EXPECT_GT(fed, 0u);
}

TEST(Fuzz, DecodingReadsOrRefusesMutatedSessionBytes) {
    std::vector<common::Bytes> plain;
    for (const auto& s : sessions()) plain.push_back(ptxtree::unscramble(s));
    const auto fed = common::fuzz(plain, common::fuzz_budget(4000, 0x5eed0002ULL), [](common::BytesView in) {
        try {
            zud::SessionModel model;
            zud::decode_session(in, {{"a.wav", 0}, {"b.wav", 1}}, model);
        } catch (const std::exception&) {
            // a refusal is an answer
        }
    });
    EXPECT_GT(fed, 0u);
}

}  // namespace
