/*
 * Tests the tempo and meter maps from the bytes up: first the builders and parsers on single
 * blocks, then set_maps and read_maps on whole sessions in memory, and last the command on files.
 * The starting point is empty48, with one tempo event of 120 BPM at 0 and no meter event. Expected
 * bytes are written out in hex, so an error made alike in builder and parser would still be seen.
 * Blocks for the refusal tests are made by changing a few bytes of a good one.
 */
#include "sorvant/writers/timeline/settempo.hpp"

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
using settempo::Meter;
using settempo::Tempo;

// Ticks in a quarter note, 960000, so 16 * Q is tick 15360000.
constexpr std::int64_t Q = settempo::TPQ;

// The first tempo entry of empty48, 61 bytes. The origin stands at byte 34, 120.0 as a double at
// 44, and 960000, the ticks of a quarter, at 52.
const Bytes ENTRY0 = common::unhex(
    "00 00 00 00 43 6f 6e 73 74 01 00 2e 00 00 00 54 4d 53 01 00 14 00 00 00 00 01 00 00 00 00 00 00 00 00 00 10 a5 d4 e8 "
    "00 00 00 00 01 00 00 00 00 00 00 5e 40 00 a6 0e 00 00 00 00 00 00");

// The content of the first Tempo copy, returned by value because the tree ends with the function.
// With no such block, at() throws and the test fails there.
Bytes tempo_content() {
    ptxtree::Tree t(ptxtree::unscramble(empty48()));
    return settempo::blocks(t, 0x2028, "Tempo").at(0).run->data;
}

TEST(TempoMeterContent, EntryBytesAndRoundTrips) {
    const Bytes old = tempo_content();
    EXPECT_EQ(old.substr(15, 61), ENTRY0);
    // Building from a block's own events must change nothing.
    EXPECT_EQ(settempo::build_tempo(old, settempo::parse_tempo(old)), old);
    const Bytes two = settempo::build_tempo(old, {{0, 120}, {16 * Q, 90}});
    Bytes later = two.substr(15 + 61, 61), first = two.substr(15, 61);
    // The place is the origin plus 15360000, that is 1000015360000 or 0xe8d58f7000, lowest byte
    // first.
    EXPECT_EQ(common::hex(later.substr(34, 8)), "00708fd5e8000000");
    EXPECT_EQ(common::hex(later.substr(44, 8)), "0000000000805640");
    // These are the 18 bytes in which a later entry may differ from the first: the two single
    // bytes 25 and 43, the place and the tempo. With them copied over, the entries must be equal,
    // which proves that nothing else changed.
    for (std::size_t k : {25u, 43u, 34u, 35u, 36u, 37u, 38u, 39u, 40u, 41u, 44u, 45u, 46u, 47u, 48u, 49u, 50u, 51u})
        later[k] = first[k];
    EXPECT_EQ(later, first);
    EXPECT_EQ(two.substr(two.size() - settempo::TAIL), old.substr(old.size() - settempo::TAIL));
    // A meter map with no event: the head, length 12, count 0 and the origin.
    const Bytes none = common::unhex("4d 65 74 65 72 02 00 0c 00 00 00 00 00 00 00 00 10 a5 d4 e8 00 00 00");
    EXPECT_TRUE(settempo::parse_meter(none).empty());
    EXPECT_EQ(settempo::build_meter({}), none);
    const Bytes m34 = settempo::build_meter({{0, 1, 3, 4, 3}});
    // 15 bytes up to the first entry, then 36 + 16 for the event and 8 for the origin.
    EXPECT_EQ(m34.size(), 75u);
    EXPECT_EQ(common::hex(m34.substr(15, 36)),
              "0010a5d4e8000000010000000300000004000000010003000000000002000000" "03000000");
    EXPECT_EQ(common::hex(m34.substr(51, 16)), "01000000010000000000000000000000");
    EXPECT_EQ(settempo::parse_meter(m34), (std::vector<Meter>{{0, 1, 3, 4, 3}}));
    EXPECT_EQ(settempo::click_for(8), 4);
    EXPECT_EQ(settempo::click_for(4), 3);
}

TEST(TempoMeterContent, Refusals) {
    const Bytes old = tempo_content();
    // Writes B over OLD's bytes at AT without changing the size, so a refusal comes from the value
    // and not from the length.
    auto with = [&](std::size_t at, const Bytes& b) {
        Bytes d = old;
        d.replace(at, b.size(), b);
        return d;
    };
    // Takes the one entry out and sets length and count to match. The 32 bytes, 15 before the
    // entry and 17 of tail, agree with each other, yet the block must be refused, as build_tempo
    // needs a first entry to copy.
    Bytes zero = old.substr(0, 15) + old.substr(15 + 61);
    zero.replace(7, 4, Bytes("\x04\0\0\0", 4));
    zero.replace(11, 4, Bytes(4, '\0'));
    const struct {
        Bytes d;
        std::string why;
    } tempos[] = {
        {with(0, "Tampo"), "a Tempo block does not begin as taught"},
        {zero, "a Tempo block of 32 bytes says length 4, count 0"},
        {with(15 + 4, "K"), "tempo entry 0 does not begin as taught"},
        {with(15 + 34, common::unhex("ff 0f a5 d4 e8")), "tempo entry 0: tick or resolution not as taught"},
        {with(15 + 25, Bytes(1, '\0')),
         "tempo entry 0: its flags are not as taught (000000000000000000000010a5d4e80000000001)"},
    };
    // The row with ff 0f a5 d4 e8 sets the place to one below the origin, the nearest value that
    // must fail.
    for (const auto& c : tempos) EXPECT_EQ(refusal([&] { settempo::parse_tempo(c.d); }), c.why);
    Bytes m = settempo::build_meter({{0, 1, 3, 4, 3}});
    auto mwith = [&](std::size_t at, const Bytes& b) {
        Bytes d = m;
        d.replace(at, b.size(), b);
        return d;
    };
    // The first row writes the M that is there already and must pass, which shows that changing
    // bytes this way does no harm by itself. Byte 67 is the first of the closing origin, 15 + 20
    // the constant 1 before the click, and 51 + 4 the constant 1 in the second table.
    const struct {
        Bytes d;
        std::string why;
    } meters[] = {
        {mwith(0, "M"), "(no refusal)"},
        {mwith(1, "a"), "a Meter block does not begin as taught"},
        {m.substr(0, 74), "a Meter block of 74 bytes says length 64, count 1"},
        {mwith(67, Bytes(1, '\x01')), "the Meter block does not end in the origin"},
        {mwith(15 + 20, Bytes(1, '\x02')),
         "meter entry 0 is not as taught (0010a5d4e800000001000000030000000400000002000300000000000200000003000000)"},
        {mwith(51 + 4, Bytes(1, '\x02')),
         "the second entry of meter 0 is not (bar, 1, 0, 0): 01000000020000000000000000000000"},
    };
    for (const auto& c : meters) EXPECT_EQ(refusal([&] { settempo::parse_meter(c.d); }), c.why);
}

TEST(SetMaps, BothCopiesWrittenAndReadBack) {
    auto [out, log] = settempo::set_maps(empty48(), std::vector<Tempo>{{0, 120}, {16 * Q, 90}, {32 * Q, 140}},
                                         std::vector<Meter>{{0, 1, 4, 4}, {16 * Q, 5, 3, 4}});
    EXPECT_EQ(log, (std::vector<std::string>{
                       "0x2028 Tempo, both copies: 1 event(s) -> 3: 120 BPM at 0 quarters, 90 BPM at 16 quarters, 140 BPM "
                       "at 32 quarters",
                       "0x2029 Meter, both copies: 0 event(s) -> 2: 4/4 at bar 1 (0 quarters), 3/4 at bar 5 (16 quarters)"}));
    // Two more tempo events of 61 bytes and two meter events of 52, each in two copies: 244 + 208
    // = 452 bytes more.
    EXPECT_EQ(out.size(), empty48().size() + 4 * 61 + 4 * 52);
    const auto [t, m] = settempo::read_maps(out);
    EXPECT_EQ(t, (std::vector<Tempo>{{0, 120}, {16 * Q, 90}, {32 * Q, 140}}));
    // The clicks were not given above; 3 is what a quarter-note meter gets.
    EXPECT_EQ(m, (std::vector<Meter>{{0, 1, 4, 4, 3}, {16 * Q, 5, 3, 4, 3}}));
    // Eighths click in eighths; an empty meter list is written as no entry.
    const Bytes eighths = settempo::set_maps(out, std::nullopt, std::vector<Meter>{{0, 1, 6, 8}}).first;
    EXPECT_EQ(settempo::read_maps(eighths).second, (std::vector<Meter>{{0, 1, 6, 8, 4}}));
    // Changing the meter alone must leave the tempo map as it was.
    EXPECT_EQ(settempo::read_maps(eighths).first, t);
    auto [plain, log0] = settempo::set_maps(eighths, std::nullopt, std::vector<Meter>{});
    EXPECT_EQ(log0, std::vector<std::string>{"0x2029 Meter, both copies: 1 event(s) -> 0: "});
    EXPECT_TRUE(settempo::read_maps(plain).second.empty());
    // Neither map given: IN itself.
    EXPECT_EQ(settempo::set_maps(empty48(), std::nullopt, std::nullopt).first, empty48());
    // One event more than the log line names. The first five and the sixth, 105 BPM, are listed,
    // and the seventh is replaced by the dots.
    std::vector<Tempo> seven;
    for (int k = 0; k < 7; ++k) seven.push_back({k * Q, 100.0 + k});
    EXPECT_EQ(settempo::set_maps(empty48(), seven, std::nullopt).second.at(0).substr(0, 48),
              "0x2028 Tempo, both copies: 1 event(s) -> 7: 100 ");
    const std::string line = settempo::set_maps(empty48(), seven, std::nullopt).second.at(0);
    EXPECT_TRUE(line.ends_with(", 105 BPM at 5 quarters ...")) << line;
}

TEST(SetMaps, Refusals) {
    using T = std::optional<std::vector<Tempo>>;
    using M = std::optional<std::vector<Meter>>;
    // A row with {} leaves that map out, which differs from the first row, where a tempo list is
    // given but empty. The ticks and bars near the end of their range are in good order, so it is
    // the range test that stops them and not the order test.
    const struct {
        T t;
        M m;
        std::string why;
    } cases[] = {
        {std::vector<Tempo>{}, {}, "the first tempo event must be at 0"},
        {std::vector<Tempo>{{5, 120}}, {}, "the first tempo event must be at 0"},
        {std::vector<Tempo>{{0, 120}, {0, 90}}, {}, "the tempo events are not in order, each at its own place"},
        {std::vector<Tempo>{{0, 1000}}, {}, "a tempo outside 5 to 1000 BPM"},
        {std::vector<Tempo>{{0, 5}}, {}, "a tempo outside 5 to 1000 BPM"},
        {std::vector<Tempo>{{0, 120}, {std::numeric_limits<std::int64_t>::max() - 5, 90}}, {},
         "a tempo event at tick 9223372036854775802 lies beyond any session's length"},
        {{}, std::vector<Meter>{{0, 2, 4, 4}}, "the first meter event must be at 0, bar 1"},
        {{}, std::vector<Meter>{{0, 1, 4, 4}, {Q, 1, 4, 4}}, "the meter events are not in order"},
        {{}, std::vector<Meter>{{0, 1, 100, 4}}, "a meter this tool does not write"},
        {{}, std::vector<Meter>{{0, 1, 4, 3}}, "a meter this tool does not write"},
        {{}, std::vector<Meter>{{0, 1, 4, 4}, {Q, 4294967296LL, 4, 4}},
         "a meter at tick 960000, bar 4294967296 does not fit its fields"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal([&] { settempo::set_maps(empty48(), c.t, c.m); }), c.why);
}

// 104 to 108 BPM ends in 5a 40 and the 960000 after it reads as a block header: with enough
// entries after it the container nests a false block in the Tempo content.
TEST(SetMaps, TempoBytesThatReadAsANestedBlock) {
    // The first event has the tempo that causes the false block; the 79 after it give the length
    // needed.
    std::vector<Tempo> many{{0, 106}};
    for (int k = 1; k < 80; ++k) many.push_back({k * Q, 120});
    const Bytes out = settempo::set_maps(empty48(), many, std::nullopt).first;
    ptxtree::Tree t(ptxtree::unscramble(out));
    const auto found = settempo::blocks(t, 0x2028, "Tempo");
    ASSERT_EQ(found.size(), 2u);
    // The nesting happens in the first copy and not in the second, though both hold the same
    // bytes.
    EXPECT_FALSE(found[0].whole);
    EXPECT_EQ(found[0].chain, std::vector<int>{0x2718});
    EXPECT_TRUE(found[1].chain.empty());
    // Reading must still give all 80 events, while the next check shows that writing to such a
    // block is refused.
    EXPECT_EQ(settempo::read_maps(out).first, many);
    EXPECT_EQ(refusal([&] { settempo::set_maps(out, std::vector<Tempo>{{0, 120}}, std::nullopt); }),
              "a Tempo block of IN is not one run of bytes");
    // One event at 106 BPM is whole and reads back 106.
    const Bytes one = settempo::set_maps(empty48(), std::vector<Tempo>{{0, 106}}, std::nullopt).first;
    EXPECT_EQ(settempo::read_maps(one).first, (std::vector<Tempo>{{0, 106}}));
}

TEST(SettempoCommand, FormsAndRefusals) {
    sorvant_testing::TempDir d;
    const std::string in = d / "in.zud", out = d / "out.zud", link = d / "link.zud";
    common::write_file(in, empty48());
    auto run = [](std::vector<std::string> a) { return strip_testing::run(settempo::main, "settempo", std::move(a)); };
    auto r = run({"--read", in});
    EXPECT_EQ(r.out, "tempo  120.000000 BPM at tick 0 (0.000000 quarters)\nmeter  none (4/4 throughout)\n");
    // Goes through the command's own parsing of places, bars and meters; out.zud is read again
    // below and used once more by the check at the end.
    r = run({in, out, "--tempo", "0=120", "--tempo", "16=90", "--meter", "0=1:4/4", "--meter", "16=5:3/4"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("written " + out + " ("), std::string::npos);
    r = run({"--read", out});
    EXPECT_NE(r.out.find("tempo  90.000000 BPM at tick 15360000 (16.000000 quarters)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("meter  3/4 at bar 5, tick 15360000 (16.000000 quarters), click 3\n"), std::string::npos);
    // Most refused rows aim at no.zud, which must not exist afterwards. In the row with the link
    // the tempo is bad too: status 2 instead of 1 shows that the output is compared with the
    // source before the options are read.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string first;
    } cases[] = {
        {{}, 2, "settempo: the tempo map"},
        {{"--read", in, out}, 2, "settempo: the tempo map"},
        {{"--check", in}, 2, "settempo: the tempo map"},
        {{in, d / "no.zud", "--tempo", "0=1000"}, 1, "REFUSED: a tempo outside 5 to 1000 BPM"},
        {{in, d / "no.zud", "--tempo", "0120"}, 1, "REFUSED: --tempo 0120: two parts expected around '=', one found"},
        {{in, d / "no.zud", "--meter", "0=1:4/4/4"}, 1, "REFUSED: --meter 0=1:4/4/4: two parts expected around '/', more found"},
        {{in, d / "no.zud", "--tempo"}, 1, "REFUSED: --tempo: its value is missing"},
        {{in, d / "no.zud", "--tempi", "0=120"}, 1, "REFUSED: --tempi"},
        {{in, d / "no.zud", "--tempo", "nan=120"}, 1, "REFUSED: no tick at 'nan' quarters"},
        {{in, d / "no.zud", "--tempo", "0=fast"}, 1, "REFUSED: not a number: 'fast'"},
        {{in, d / "no.zud", "--tempo", "16=120", "--tempo", "0=90"}, 1, "REFUSED: the first tempo event must be at 0"},
        {{in, link, "--tempo", "bad"}, 2, "refusing to write over the source"},
        {{in, d / "./in.zud"}, 2, "refusing to write over the source"},
    };
    // Made after the first write and before the rows, one of which needs it.
    std::filesystem::create_symlink(in, link);
    for (const auto& c : cases) {
        r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.out;
        // Compared over the length of the expected text alone, since the usage text goes on much
        // longer.
        EXPECT_EQ(r.out.substr(0, c.first.size()), c.first);
    }
    EXPECT_FALSE(std::filesystem::exists(d / "no.zud"));
    EXPECT_EQ(common::read_file(in), empty48());
    // The check form: the written session rebuilt from the empty one.
    r = run({"--check", in, out, in});
    EXPECT_EQ(r.status, 0) << r.out;
    // The first 95 characters end inside the first line; the clicks and the tail after them are
    // not compared.
    EXPECT_EQ(r.out.substr(0, 95),
              "ok   out.zud: 2 tempo event(s) rebuilt byte for byte in both copies, 2 meter event(s) rebuilt b");
}

}  // namespace
