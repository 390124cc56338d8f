// Focusrite Red's rule: REAPER's run into the teacher's tffp frame, the reverse for a default
// chunk, and the refusals of each side.
#include "sorvant/plugins/makers/focusrite.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "container/testing/testing_session.hpp"
#include "common/testing/refusal_testing.hpp"

namespace {

using namespace focusrite;
using common::Bytes;
using testing_session::le32b;

std::string refusal(const std::function<void()>& f) { return refusal_testing::refusal_of<std::invalid_argument>(f); }

// n values of 8 bytes, each byte the value's number plus seed.
Bytes run(std::size_t n, char seed) {
    Bytes r;
    for (std::size_t k = 0; k < n; ++k) r.append(8, static_cast<char>(seed + k));
    return r;
}

// Pro Tools' state: a head, the tffp block around the run, the second tffp and a tail.
Bytes pt_state(const Bytes& r, std::uint32_t length_word = 0) {
    const Bytes frame("\x00\x00\x02\x00\x00\x00\x00\x00\x00\x01\x01\x00", 12);
    return "PTHEAD" + le32b(length_word ? length_word : static_cast<std::uint32_t>(16 + r.size())) + "tffp" + frame +
           r + le32b(12) + "tffp" + "more";
}

// REAPER's chunk: its length word, 1, 20 zero bytes, the run, 16 zero bytes and JUCE's data.
Bytes reaper(const Bytes& r, const Bytes& juce = Bytes("JUCEPrivateData", 15) + "xyz" + Bytes(8, '\0')) {
    Bytes c = le32b(0) + le32b(1) + Bytes(20, '\0') + r + Bytes(16, '\0') + juce;
    common::set_le32(c, 0, static_cast<std::uint32_t>(c.size() - 16));
    return c;
}

TEST(FocusriteRed, RunMovesBetweenTheFrames) {
    const Bytes t = pt_state(run(9, 'a'));
    const Bytes got = fr_state(reaper(run(9, 'A')), t);
    EXPECT_EQ(got, pt_state(run(9, 'A')));
    EXPECT_EQ(got.size(), t.size());
    const Bytes def = reaper(run(9, '0'));
    const Bytes own = teacher_chunk(def, t);
    EXPECT_EQ(own, reaper(run(9, 'a')));
    EXPECT_EQ(fr_state(own, t), t);
    // Anything after the first JUCE data and the word at offset 4 are not read.
    Bytes odd = reaper(run(9, 'A'), Bytes("JUCEPrivateData", 15) + "JUCEPrivateData");
    odd[4] = 9;
    EXPECT_EQ(fr_state(odd, t), pt_state(run(9, 'A')));
    // A run that ends at the state's end is read.
    const Bytes at_end = Bytes("xxxx") + le32b(16 + 8) + "tffp" + Bytes(12, '\0') + run(1, 'q');
    EXPECT_EQ(run_t(at_end), std::make_pair(std::size_t{24}, std::size_t{8}));
}

TEST(FocusriteRed, Refusals) {
    const std::string len = "the tffp block's length is not a run of 8-byte values";
    const std::string juce = "not REAPER's form of it (length word, JUCE data)";
    const std::string frame = "its frame is not the 20 and 16 zero bytes measured";
    const Bytes t = pt_state(run(9, 'a'));
    Bytes word = reaper(run(9, 'A'));
    common::set_le32(word, 0, static_cast<std::uint32_t>(word.size() - 15));
    Bytes lead = reaper(run(9, 'A')), trail = lead;
    lead[10] = 1;
    trail[28 + 72 + 3] = 1;
    const Bytes past = "xxxx" + le32b(16 + 8) + "tffp" + Bytes(12, '\0') + Bytes(7, 'q');
    const struct {
        const char* what;
        Bytes chunk, teacher;
        std::string why;
    } cases[] = {
        {"Red 2 against Red 3", reaper(run(13, 'A')), t, "13 values where Pro Tools' form holds 9"},
        {"tffp at 2", reaper(run(9, 'A')), "ABtffp" + Bytes(40, '\0'), "no tffp block"},
        {"no tffp", reaper(run(9, 'A')), "nothing here", "no tffp block"},
        {"an empty run", reaper(run(9, 'A')), pt_state("", 16), len},
        {"not whole values", reaper(run(9, 'A')), pt_state(run(9, 'a'), 16 + 70), len},
        {"a byte past the end", reaper(run(9, 'A')), past, len},
        {"a bad teacher before a bad chunk", "junk", pt_state("", 16), len},
        {"7 bytes", Bytes(7, '\0'), t, juce},
        {"JUCE data, its length word 0", Bytes(7, '\0') + "JUCEPrivateData", t, juce},
        {"no JUCE data", le32b(0) + Bytes(30, '\0'), t, juce},
        {"length word off by one", word, t, juce},
        {"no values", reaper(""), t, frame},
        {"leading bytes not zero", lead, t, frame},
        {"trailing bytes not zero", trail, t, frame},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal([&] { fr_state(c.chunk, c.teacher); }), c.why) << c.what;
    EXPECT_EQ(refusal([&] { teacher_chunk(reaper(run(13, 'A')), t); }), "the default chunk holds another number of values");
}

}  // namespace
