/*
 * Tests the timecode rate and start of a session at three levels: the bytes of the 0x204d run
 * alone, a whole session in memory, and the command working on files. All three start from
 * empty48, which holds rate 30 and start 0. The helpers take the run out of that session, change
 * its fields and put it back, so that read_tc and set_tc can be given rate codes and starts that
 * do not go together. Refusals are compared by their whole text, so a change of wording in settc
 * has to be made here too.
 */
#include "sorvant/writers/timeline/settc.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/files.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/strip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"

namespace {

using addclip_testing::empty48;
using addclip_testing::refusal;
using common::Bytes;

// The tree is a temporary, gone at the end of the statement; returning by value copies the run's
// bytes out of it first.
Bytes run_of(const Bytes& raw) { return settc::the_run(ptxtree::Tree(ptxtree::unscramble(raw)))->data; }

// A run with these fields and IN's opaque bytes.
Bytes fields(std::uint32_t base, std::uint32_t bstart, std::uint32_t full, std::uint32_t fstart) {
    // The first string takes 11 characters from byte 29, so the second half begins at byte 40 with
    // the full rate, and the full start follows at 44. These offsets hold just for a first string
    // of that length.
    Bytes d = run_of(empty48());
    common::set_le32(d, 0, base);
    common::set_le32(d, 9, bstart);
    common::set_le32(d, 29 + 11, full);
    common::set_le32(d, 29 + 11 + 4, fstart);
    return d;
}

// Puts RUN in place of the session's own run and gives back the whole session, the form read_tc
// and set_tc take.
Bytes with_run(const Bytes& run) {
    return strip_testing::edited(empty48(), [&](ptxtree::Tree& t) { settc::the_run(t)->edit() = run; });
}

TEST(TimecodeRun, BuiltForEachKindOfRate) {
    const Bytes in = run_of(empty48());
    // The start is given in frames of the full rate, and bstart is the same place at the base rate
    // with the fraction dropped: 10 frames of 120drop become 2, 5 frames of 100 become 1, and
    // 215784 frames of 5994drop become 107892. At 30, 2997drop and 23976 the two codes and the two
    // starts are equal. The last row is the largest start that fits 32 bits.
    const struct {
        std::string rate;
        std::int64_t start;
        std::uint32_t base, bstart, full;
        std::string s1, s2;
    } cases[] = {
        {"30", 0, 7, 0, 7, "24:00:00:00", "24:00:00:00"},
        {"120drop", 10, 8, 2, 21, "24:00:00;00", "24:00:00;000"},
        {"100", 5, 2, 1, 17, "24:00:00:00", "24:00:00:00"},
        {"5994drop", 215784, 5, 107892, 12, "24:00:00;00", "24:00:00;00"},
        {"2997drop", 107892, 5, 107892, 5, "24:00:00;00", "24:00:00;00"},
        {"23976", 4294967295LL, 9, 4294967295u, 9, "24:00:00:00", "24:00:00:00"},
    };
    for (const auto& c : cases) {
        const settc::Run r = settc::parse(settc::build(in, c.rate, c.start));
        // std::tie takes lvalues, so the narrowed start is bound to a const reference; the
        // temporary behind it lives until the whole comparison is done.
        EXPECT_EQ(std::tie(r.base, r.bstart, r.full, r.fstart, r.s1, r.s2),
                  std::tie(c.base, c.bstart, c.full, static_cast<const std::uint32_t&>(static_cast<std::uint32_t>(c.start)),
                           c.s1, c.s2))
            << c.rate;
        const settc::Run was = settc::parse(in);
        // These four fields do not depend on rate or start; build must carry them over from IN.
        EXPECT_EQ(std::tie(r.five, r.eight, r.t1, r.t2), std::tie(was.five, was.eight, was.t1, was.t2));
    }
    // IN already stands at rate 30, start 0, so building that again must give back the very same
    // bytes.
    EXPECT_EQ(settc::build(in, "30", 0), in);
    EXPECT_EQ(settc::RATES.size(), 19u);
    EXPECT_EQ(settc::BY_FULL.size(), 19u);
}

TEST(TimecodeRun, Refusals) {
    const Bytes in = run_of(empty48());
    Bytes long1 = in;
    // Byte 25 holds the length of the first string. A length of 65 leaves no room for a second
    // half after it.
    common::set_le32(long1, 25, 65);
    // The last row asks for a rate that does not exist on a session whose run is bad. The message
    // is about the run, which shows that set_tc reads IN before it looks at the wanted rate.
    const struct {
        std::function<void()> f;
        std::string why;
    } cases[] = {
        {[&] { settc::parse(in.substr(0, 28)); }, "0x204d: a run of 28 bytes"},
        {[&] { settc::parse(in.substr(0, 29)); }, "0x204d: no second half (a file of an older Pro Tools)"},
        {[&] { settc::parse(long1); }, "0x204d: no second half (a file of an older Pro Tools)"},
        {[&] { settc::parse(in + "xy"); }, "0x204d: 2 byte(s) after its second string"},
        {[&] { settc::parse(in.substr(0, in.size() - 1)); }, "0x204d: -1 byte(s) after its second string"},
        {[&] { settc::build(in, "26", 0); },
         "not a rate: '26' (one of 23976 24 25 2997 2997drop 30 30drop 47952 48 50 5994 5994drop 60 60drop 100 11988 "
         "11988drop 120 120drop)"},
        {[&] { settc::build(in, "30", 4294967296LL); }, "a start of 4294967296 frames"},
        {[&] { settc::build(in, "30", -1); }, "a start of -1 frames"},
        {[&] { settc::read_tc(with_run(fields(7, 0, 4, 0))); }, "0x204d: a full rate of 4"},
        {[&] { settc::read_tc(with_run(fields(1, 3, 16, 8))); }, "0x204d: its two halves disagree (1 3, 16 8)"},
        {[&] { settc::set_tc(with_run(fields(7, 0, 4, 0)), "26", 0); }, "0x204d: a full rate of 4"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.f), c.why);
    // An odd start at rate 48 is halved and cut: 7 gives 3, so 3 and 7 agree, while the 3 and 8
    // refused above do not, as 8 gives 4.
    EXPECT_EQ(settc::read_tc(with_run(fields(1, 3, 16, 7))), (settc::Timecode{"48", 7}));
}

TEST(SetTc, RateAndStartWrittenAndReadBack) {
    EXPECT_EQ(settc::read_tc(empty48()), (settc::Timecode{"30", 0}));
    auto [out, log] = settc::set_tc(empty48(), "120", 0);
    EXPECT_EQ(log, std::vector<std::string>{
                       "0x204d: rate 30, start 0 frame(s) -> rate 120, start 0 frame(s) (0 at the base rate); 1 byte(s) longer"});
    // The extra byte comes from the second string, which has three frame digits at 120 where it
    // has two at 30.
    EXPECT_EQ(out.size(), empty48().size() + 1);
    EXPECT_EQ(settc::read_tc(out), (settc::Timecode{"120", 0}));
    auto [same, log2] = settc::set_tc(empty48(), "30", 0);
    EXPECT_EQ(same, empty48());
    // Going from 120 to 25 takes that byte away again, which the log reports as a negative growth.
    auto [back, log3] = settc::set_tc(out, "25", 90000);
    EXPECT_EQ(log3[0], "0x204d: rate 120, start 0 frame(s) -> rate 25, start 90000 frame(s) (90000 at the base rate); -1 byte(s) longer");
    EXPECT_EQ(settc::read_tc(back), (settc::Timecode{"25", 90000}));
}

TEST(SettcCommand, FormsAndRefusals) {
    sorvant_testing::TempDir d;
    const std::string in = d / "in.zud", out = d / "out.zud", link = d / "link.zud";
    common::write_file(in, empty48());
    std::filesystem::create_symlink(in, link);
    auto run = [](std::vector<std::string> a) { return strip_testing::run(settc::main, "settc", std::move(a)); };
    // The rows run in order and share the files: the second writes out.zud and the third reads it
    // back. Status 1 is a refusal, 2 a wrong form or an output that is the source, whether reached
    // by a link or by a path spelled in another way and another case. An empty text means that
    // just the status is compared.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
    } cases[] = {
        {{"--read", in}, 0, "rate 30, start 0 frame(s)\n"},
        {{in, out, "2997drop", "007"}, 0,
         "0x204d: rate 30, start 0 frame(s) -> rate 2997drop, start 7 frame(s) (7 at the base rate); 0 byte(s) longer\n"},
        {{"--read", out}, 0, "rate 2997drop, start 7 frame(s)\n"},
        {{in, d / "no.zud", "26"}, 1,
         "REFUSED: not a rate: '26' (one of 23976 24 25 2997 2997drop 30 30drop 47952 48 50 5994 5994drop 60 60drop 100 "
         "11988 11988drop 120 120drop)\n"},
        {{in, d / "no.zud", "30", "4294967296"}, 1, "REFUSED: a start of 4294967296 frames\n"},
        {{in, d / "no.zud", "30", "99999999999999999999"}, 1, "REFUSED: a start of 99999999999999999999 frames\n"},
        {{in, link, "25"}, 2, "refusing to write over the source\n"},
        {{in, d / "../" + std::filesystem::path(d.path()).filename().string() + "/IN.zud", "25"}, 2,
         "refusing to write over the source\n"},
        {{d.path()}, 2, ""},
        {{in, out, "30", "-1"}, 2, ""},
        {{in, out, "30", ""}, 2, ""},
        {{"--check", d / "nothing"}, 1, ""},
    };
    // The last row needs this directory to exist and to hold no session.
    std::filesystem::create_directory(d / "nothing");
    for (const auto& c : cases) {
        const auto r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.out;
        if (!c.out.empty()) EXPECT_EQ(r.out, c.out);
    }
    // The refused rows must leave no output behind, and no row may change the source.
    EXPECT_FALSE(std::filesystem::exists(d / "no.zud"));
    EXPECT_EQ(common::read_file(in), empty48());
    EXPECT_EQ(run({"--check", d / "nothing"}).out, "REFUSED: no session in ['" + d / "nothing" + "']\n");
    // The link counts as a file of its own, so in, out and link make three. The later rows aimed
    // at out.zud were turned away, so it still holds 2997drop and 7.
    const auto r = run({"--check", d.path()});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("ok   out.zud                              rate 2997drop   start       7: rebuilt from in.zud, every "
                         "byte but the two T is Pro Tools' own\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(r.out.ends_with("3 file(s), FAILS: 0\n")) << r.out;
}

}  // namespace
