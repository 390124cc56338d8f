#include "sorvant/session/clipsurvey.hpp"

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <utility>

#include <gtest/gtest.h>

#include "common/bytes.hpp"
#include "common/files.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "container/testing/testing_session.hpp"

namespace {
// A folder of this test process's own, removed at its end: test cases run as parallel processes.
const std::string& scratch() {
    static const sorvant_testing::TempDir dir;
    static const std::string path = dir.path() + "/";
    return path;
}
}  // namespace

using namespace clipsurvey;
using common::Fault;
using common::unhex;
using testing_session::blk;
using testing_session::header;

namespace {

std::vector<int> ctypes(const std::vector<Block*>& v) {
    std::vector<int> out;
    for (const Block* b : v) out.push_back(b->ctype);
    return out;
}

}  // namespace

TEST(ReadHelpers, FixedWidthAndCountedStrings) {
    EXPECT_EQ(txt(unhex("1f207e7fff")), ". ~..");
    EXPECT_EQ(txt(""), "");

    Bytes d = unhex("0102030405");
    EXPECT_EQ(u32(d, 1), 0x05040302u);
    EXPECT_THROW(u32(d, 2), Fault);
    EXPECT_EQ(u16(d, 3), 0x0504u);
    EXPECT_THROW(u16(d, 4), Fault);

    struct Case {
        const char* hex;
        std::size_t o;
        const char* got;
        std::size_t next;
    } cases[] = {
        {"0a000000616263", 0, "abc", 14},       // cut at the end of the data
        {"00000000", 0, "", 4},                 // empty
        {"ff0300000078797a", 1, "xyz", 8},      // exact
        {"0500000068", 0, "h", 9},
        {"09000000", 0, "", 13},                // nothing left at all
    };
    for (const auto& c : cases) {
        auto [s, next] = pstr(unhex(c.hex), c.o);
        EXPECT_EQ(s, c.got) << c.hex;
        EXPECT_EQ(next, c.next) << c.hex;
    }
    EXPECT_THROW(pstr(unhex("0a0000"), 0), Fault);
}

TEST(ReadHelpers, KidsRawsAndTop) {
    Bytes inner = "ab" + blk(0x10, "x") + "cd" + blk(0x11, blk(0x10, "deep")) + blk(0x10, "") + "ef";
    Tree t(header() + "lead" + blk(0x20, inner) + blk(0x21, "q") + blk(0x20, "r"));
    auto tops = top(t, 0x20);
    ASSERT_EQ(tops.size(), 2u);
    EXPECT_TRUE(top(t, 0x99).empty());
    Block* b = tops[0];
    EXPECT_EQ(ctypes(kids(b, 0x10)), (std::vector<int>{0x10, 0x10}));  // not the one further down
    EXPECT_TRUE(kids(b, 0x12).empty());
    auto rs = raws(b);
    ASSERT_EQ(rs.size(), 3u);
    EXPECT_EQ(Bytes(rs[0]->data), "ab");
    EXPECT_EQ(rs[1]->data, "cd");
    EXPECT_EQ(rs[2]->data, "ef");
    EXPECT_TRUE(raws(kids(b, 0x10)[1]).empty());
}

TEST(ReadHelpers, ThreePoint) {
    struct Case {
        const char* name;
        const char* run;  // hex of the bytes from the end of the name on
        const char* head;
        std::array<int, 3> counts;
        std::array<unsigned long long, 3> values;
        std::size_t end;
    } cases[] = {
        {"part", "0020202208" "3930" "3b75" "3930" "3930" "ffffffffffffffff", "0020202208", {2, 2, 2},
         {12345, 30011, 12345}, 11},
        {"auto part, other H4", "01202022ee" "3930" "3b75" "3930", "01202022ee", {2, 2, 2}, {12345, 30011, 12345}, 11},
        {"whole file", "0000300000" "a08601", "0000300000", {0, 3, 0}, {0, 100000, 0}, 8},
        {"ends after H3", "00202022", "00202022", {2, 2, 2}, {0, 0, 0}, 11},
        {"ends inside a value", "0020202208" "39", "0020202208", {2, 2, 2}, {0x39, 0, 0}, 11},
    };
    for (const auto& c : cases) {
        Bytes r = unhex("0400000061626364") + unhex(c.run);
        ThreePoint t = three_point(r, 8);
        EXPECT_EQ(common::hex(t.head), c.head) << c.name;
        EXPECT_EQ(t.counts, c.counts) << c.name;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<unsigned long long>(t.values[i]), c.values[i]) << c.name;
        EXPECT_EQ(t.end, 8 + c.end) << c.name;
    }
    // a nibble of 15 takes a value of 15 bytes, held in full
    Bytes wide = unhex("00f00000") + Bytes(1, '\0') + Bytes(15, '\xff');
    ThreePoint w = three_point(wide, 0);
    EXPECT_EQ(dec(w.values[0]), "1329227995784915872903807060280344575");  // 2^120 - 1
    // a value's decimal form on both sides of 64 bits
    const Wide top64 = ~std::uint64_t{0};
    const std::pair<Wide, const char*> decs[] = {
        {0, "0"}, {7, "7"}, {top64, "18446744073709551615"}, {top64 + 1, "18446744073709551616"}};
    for (const auto& [v, text] : decs) EXPECT_EQ(dec(v), text);
    EXPECT_EQ(w.end, 20u);
    EXPECT_THROW(three_point(unhex("002020"), 0), Fault);
    EXPECT_THROW(three_point(unhex("0400000061626364002020"), 8), Fault);
}

TEST(ReadHelpers, WalkOrderDepthAndAncestors) {
    Tree t(header() + blk(0x20, "r" + blk(0x21, blk(0x30, "g")) + "s" + blk(0x22, "z")));
    Block* b = top(t, 0x20)[0];
    std::vector<std::tuple<int, int, std::vector<int>>> seen;
    walk(b, [&](const ptxtree::WalkEntry& e) {
        seen.emplace_back(e.block->ctype, e.depth, ctypes(*e.ancestors));
        return true;
    });
    std::vector<std::tuple<int, int, std::vector<int>>> want{
        {0x20, 0, {}}, {0x21, 1, {0x20}}, {0x30, 2, {0x20, 0x21}}, {0x22, 1, {0x20}}};
    EXPECT_EQ(seen, want);

    int n = 0;
    walk(top(t, 0x20)[0]->blocks()[1], [&](const ptxtree::WalkEntry& e) {
        EXPECT_EQ(e.depth, 0);
        EXPECT_TRUE(e.ancestors->empty());
        return ++n > 0;
    });
    EXPECT_EQ(n, 1);
}

// ---- the printout ---------------------------------------------------------------------------

namespace {

using testing_session::le16b;
using testing_session::le32b;

Bytes str(const Bytes& s) { return le32b(static_cast<std::uint32_t>(s.size())) + s; }
Bytes le64b(std::uint64_t v) {
    Bytes b;
    for (int i = 0; i < 8; ++i) b += static_cast<char>((v >> (8 * i)) & 0xff);
    return b;
}

// Writes the blocks as a session file and runs the survey on it.
struct Printout {
    int status = -1;
    std::string text;
};
Printout survey(const std::vector<Bytes>& blocks, std::vector<std::string> extra = {}) {
    static int serial = 0;
    std::string path = scratch() + "clipsurvey_" + std::to_string(++serial) + ".zud";
    common::write_file(path, ptxtree::scramble(testing_session::session(blocks)));
    std::vector<std::string> argv{"clipsurvey", path};
    argv.insert(argv.end(), extra.begin(), extra.end());
    std::ostringstream out;
    Printout r;
    r.status = main(argv, out);
    r.text = out.str();
    // the path is the test's own: show it as one word
    auto at = r.text.find(path);
    if (at != std::string::npos) r.text.replace(at, path.size(), "S.zud");
    return r;
}
using sorvant_testing::lines_with;

const Bytes FLAGS0 = unhex("0000000000000000" "00feff");
const Bytes FLAGS1 = unhex("0000000000000100" "00feff");

Bytes track(const Bytes& name, const Bytes& flags) { return blk(0x251a, unhex("0000") + str(name) + blk(0x10, "t") + flags); }

Bytes track_list() {
    Bytes head = unhex("01000000000000000000") + le32b(2) + le16b(3) + le16b(4);
    Bytes set = track("Audio 1", FLAGS0) + track("Audio 2", FLAGS1) + track("Audio 3", FLAGS0);
    return blk(0x2519, head + set + set + unhex("0000180001000000180001000000") + blk(0x2716, "x"));
}

Bytes path_entry(unsigned kind, std::uint32_t parent, const Bytes& name, const Bytes& tail) {
    return Bytes(1, static_cast<char>(kind)) + le32b(parent) + str(name) + tail;
}

Bytes rate_record(std::uint32_t rate, unsigned channels, unsigned bits) {
    return blk(0x1001, le32b(rate) + Bytes(1, static_cast<char>(channels)) + Bytes(1, static_cast<char>(bits)) +
                           Bytes(8, '\0') + le32b(3) + le32b(0),
               2);
}

Bytes file_list() {
    Bytes tree = le32b(4) + path_entry(0, 0xffffffffu, "Macintosh HD", unhex("e604f3d8")) +
                 path_entry(1, 0, "Audio Files", Bytes(4, '\0')) + path_entry(2, 1, "Audio 1.wav", "EVAW") +
                 path_entry(2, 1, "drums.wav", "EVAW");
    Bytes extra = blk(0x2106, Bytes(8, '\0') + unhex("0000000000390500") + blk(0x4301, "y") + unhex("00000000000000000102"),
                      31);
    Bytes f1 = blk(0x1003, le32b(1) + rate_record(48000, 1, 24) + blk(0x1033, "l") + extra + le32b(0), 7);
    Bytes f2 = blk(0x1003,
                   le32b(1) + rate_record(48000, 1, 24) + rate_record(176400, 2, 16) + blk(0x1001, Bytes(10, '\x01'), 2) +
                       le32b(0),
                   7);
    return blk(0x1004, le32b(2) + blk(0x103a, tree) + f1 + f2 + le32b(0) + blk(0x103a, le32b(0)));
}

const Bytes AFTER48 = unhex("0000000000000000803f0000803f0000000000000000ff45dcafabca0440bc9a0fa2d0f6172fbc000000000000000000");

Bytes clip_entry(const Bytes& name, const Bytes& point) {
    return blk(0x2629, blk(0x2628, str(name) + point) + AFTER48 + blk(0x4403, "q") + Bytes(104, '\x01'));
}

Bytes clip_list() {
    Bytes whole = clip_entry("Audio 1", unhex("0000300000" "a08601" "feff01000000"));
    Bytes part = clip_entry("Part A", unhex("0020202208" "3930" "3b75" "3930" "3930" "ffffffffffffffff" "feff0000"));
    Bytes headless = blk(0x2629, le32b(0) + blk(0x2628, str("late")));
    return blk(0x262a, le32b(3) + whole + part + headless);
}

Bytes clip_ref(std::uint32_t num, std::uint64_t start, unsigned what) {
    return blk(0x104f, unhex("0000") + le32b(num) + Bytes(1, '\0') + le64b(start) + Bytes(1, static_cast<char>(what)) +
                           unhex("feff00000000ffffffffffffffff0000000000"),
               10);
}

Bytes lane_list() {
    Bytes rows = blk(0x1050, clip_ref(1, 20011, 3) + unhex("000101"), 2) +
                 blk(0x1050, clip_ref(0, 48000, 1) + unhex("010101"), 2);
    Bytes a1 = blk(0x1052, str("Audio 1") + le32b(2) + rows + unhex("0100"));
    Bytes a2 = blk(0x1052, str("Audio 2") + le32b(0) + unhex("0100"));
    return blk(0x1054, le32b(2) + a1 + blk(0x1055, "o") + a2);
}

Bytes strip_list() {
    Bytes named = blk(0x261c, blk(0x2619, str("Audio 1")) + blk(0x2015, blk(0x10, "a") + unhex("0001000001000000")));
    Bytes bare = blk(0x261c, blk(0x2015, blk(0x10, "a")) + blk(0x2015, blk(0x10, "b") + unhex("00010000")));
    return blk(0x2624, le32b(2) + named + blk(0x261d, blk(0x2619, str("not a strip"))) + bare);
}

}  // namespace

// Every section of the printout, from the fixture above.
const char* const GOLDEN = R"(file  S.zud  (59 blocks)
0x2519 header: 01000000000000000000 | k=2 list [3, 4]
0x2519 run before 0x2716: 0000180001000000180001000000
0x251a blocks: 6
   last run 000000000000000000feff: 2 track(s) ['Audio 1', 'Audio 3']
   last run 000000000000010000feff: 1 track(s) ['Audio 2']
0x0f3d: count 1, 1 0x0f3c
   label 'Macintosh HD' serial e604f3d8 root '/' rest 0000
0x1004 parts: raw:02000000 0x103a 0x1003 0x1003 raw:00000000 0x103a
   0x103a: 4 entries
        0 kind 0 parent none name 'Macintosh HD' tail e604f3d8 (....)
        1 kind 1 parent 0 name 'Audio Files' tail 00000000 (....)
        2 kind 2 parent 1 name 'Audio 1.wav' tail 45564157 (EVAW)
        3 kind 2 parent 1 name 'drums.wav' tail 45564157 (EVAW)
   0x1003 (type 7): first run 01000000, 1 0x1001, 1 0x1033, 1 0x2106, last run 00000000
      file 0: 0x1001 (type 2) 80bb0000011800000000000000000300000000000000
      (rate, byte 4, bits, u32 at +14, u32 at +18) = (48000, 1, 24, 3, 0): 1 file(s)
      file 0: 0x2106 (type 31) runs [16, 10]; child blocks ['0x4301']
         run of 16, non-zero 8-byte rows: [(8, '0000000000390500')]
         run of 10, non-zero 8-byte rows: [(8, '0102')]
   0x1003 (type 7): first run 01000000, 3 0x1001, 0 0x1033, 0 0x2106, last run 00000000
      file 0: 0x1001 (type 2) 80bb0000011800000000000000000300000000000000
      file 1: 0x1001 (type 2) 10b10200021000000000000000000300000000000000
      file 2: 0x1001 (type 2) 01010101010101010101
      (rate, byte 4, bits, u32 at +14, u32 at +18) = ('short', 10): 1 file(s)
      (rate, byte 4, bits, u32 at +14, u32 at +18) = (176400, 2, 16, 3, 0): 1 file(s)
      (rate, byte 4, bits, u32 at +14, u32 at +18) = (48000, 1, 24, 3, 0): 1 file(s)
0x262a: count 3, 3 0x2629
   clip 0 'Audio 1': head 0000300000 offset/length/start bytes [0, 3, 0] values [0, 100000, 0]; then feff01000000
      after 0x2628 (48 bytes): 0000000000000000803f0000803f0000000000000000ff45dcafabca0440bc9a0fa2d0f6172fbc000000000000000000; then 0x4403 raw104
   clip 1 'Part A': head 0020202208 offset/length/start bytes [2, 2, 2] values [12345, 30011, 12345]; then 3930fffffffffffffffffeff0000
      after 0x2628 (48 bytes): 0000000000000000803f0000803f0000000000000000ff45dcafabca0440bc9a0fa2d0f6172fbc000000000000000000; then 0x4403 raw104
   shape no 0x2628 first: 1 clip(s)
   shape ('0000300000', 'feff0100', 6, 48): 1 clip(s)
   shape ('0020202208', '3930ffff', 14, 48): 1 clip(s)
0x1054: count 2, 2 0x1052; other children ['0x1055']
    0 'Audio 1': after name 02000000, 2 0x1050, last run 0100
        0x1050 (type 2): 0x104f(type 10) 000001000000002b4e00000000000003feff00000000ffffffffffffffff0000000000; runs ['000101']
        0x1050 (type 2): 0x104f(type 10) 0000000000000080bb00000000000001feff00000000ffffffffffffffff0000000000; runs ['010101']
    1 'Audio 2': after name 000000000100, 0 0x1050, last run 07000000417564696f2032000000000100
   audio strip 'Audio 1': 0x2015 run after its first child: 0001000001000000
   audio strip '?': 0x2015 run after its first child: 00010000
)";

TEST(ClipSurvey, GoldenTextOfAGeneratedSession) {
    Printout r = survey({track_list(), blk(0x0f3d, le32b(1) + blk(0x0f3c, str("Macintosh HD") + unhex("e604f3d8") + str("/") +
                                                                  unhex("0000"))),
                    file_list(), clip_list(), lane_list(), strip_list()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.text, GOLDEN) << r.text;
}

TEST(ClipSurvey, CommandLine) {
    std::ostringstream none, two;
    EXPECT_EQ(main({"clipsurvey"}, none), 2);
    EXPECT_EQ(main({"clipsurvey", "a.zud", "b.zud"}, two), 2);
    EXPECT_EQ(none.str(), two.str());
    EXPECT_NE(none.str().find("usage: clipsurvey FILE.zud [--max N]\n"), std::string::npos);
    EXPECT_TRUE(none.str().ends_with("--max limits the rows printed per list (default 12).\n"));

    Bytes vols = le32b(5);
    for (int i = 0; i < 5; ++i) vols += blk(0x0f3c, str("V" + std::to_string(i)) + "abcd" + str("/"));
    for (auto extra : {std::vector<std::string>{"--max", "3"}, {"--verbose", "--max", "3"}}) {
        Printout r = survey({blk(0x0f3d, vols)}, extra);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(lines_with(r.text, "   label").size(), 3u);
    }
    // --max standing before the file
    std::string path = scratch() + "clipsurvey_vols.zud";
    common::write_file(path, ptxtree::scramble(testing_session::session({blk(0x0f3d, vols)})));
    std::ostringstream before;
    EXPECT_EQ(main({"clipsurvey", "--max", "3", path}, before), 0);
    EXPECT_EQ(lines_with(before.str(), "   label").size(), 3u);

    for (auto bad : {std::vector<std::string>{"clipsurvey", path, "--max"},
                     {"clipsurvey", path, "--max", "--x"},
                     {"clipsurvey", "--max", "q", path}}) {
        std::ostringstream out;
        EXPECT_THROW(main(bad, out), std::invalid_argument);
        EXPECT_EQ(out.str(), "");
    }
    std::ostringstream missing;
    EXPECT_THROW(main({"clipsurvey", scratch() + "no such.zud"}, missing), std::system_error);
}

TEST(ClipSurvey, RowLimitZeroKeepsCountsShapesAndStrips) {
    Printout r = survey({track_list(), blk(0x0f3d, le32b(1) + blk(0x0f3c, str("M") + "abcd" + str("/"))), file_list(),
                         clip_list(), lane_list(), strip_list()},
                        {"--max", "0"});
    EXPECT_EQ(r.status, 0);
    for (const char* gone : {"   clip ", "      after", "   label", "      file ", "    0 ", "        0x1050"})
        EXPECT_TRUE(lines_with(r.text, gone).empty()) << gone;
    EXPECT_EQ(lines_with(r.text, "   last run 000000000000000000feff: 2 track(s) []").size(), 1u);
    EXPECT_EQ(lines_with(r.text, "        ").size(), 2u);  // the path tree's volume and folder
    EXPECT_EQ(lines_with(r.text, "      (rate").size(), 4u);
    EXPECT_EQ(lines_with(r.text, "   shape").size(), 3u);
    EXPECT_EQ(lines_with(r.text, "   audio strip").size(), 2u);
    EXPECT_EQ(lines_with(r.text, "0x1054: count 2, 2 0x1052").size(), 1u);
}

TEST(ClipSurvey, TrackListAndPathTreeEdges) {
    struct Case {
        const char* name;
        Bytes block;
        std::vector<std::string> want;  // the printout's lines after the file line
    } cases[] = {
        {"a block first, 0x2716 first, one track",
         blk(0x2519, blk(0x2716, "x") + track("Audio 1", FLAGS0)),
         {"0x2519 run before 0x2716: NOT FOUND", "0x251a blocks: 1"}},
        {"40 media kinds, 0x2716 after a block, three tracks",
         blk(0x2519, Bytes(10, '\0') + le32b(40) + Bytes(32, '\x03') + track("A", FLAGS0) + track("B", FLAGS0) +
                         track("C", FLAGS1) + blk(0x2716, "x")),
         {"0x2519 header: 00000000000000000000 | k=40 list [771, 771, 771, 771, 771, 771, 771, 771, 771, 771, 771, "
          "771, 771, 771, 771, 771]",
          "0x2519 run before 0x2716: NOT FOUND", "0x251a blocks: 3", "   last run 000000000000000000feff: 1 track(s) ['A']"}},
        {"no media kinds", blk(0x2519, Bytes(10, '\x01') + le32b(0) + blk(0x2716, "x")),
         {"0x2519 header: 01010101010101010101 | k=0 list []", "0x2519 run before 0x2716: 01010101010101010101000000000",
          "0x251a blocks: 0"}},
        {"a path tree that runs out",
         blk(0x1004, le32b(1) + blk(0x103a, le32b(3) + path_entry(1, 0xffffffffu, "F", Bytes(4, '\0')) + unhex("0200"))),
         {"0x1004 parts: raw:01000000 0x103a", "   0x103a: 3 entries",
          "        0 kind 1 parent none name 'F' tail 00000000 (....)", "      (runs out at entry 1)",
          "      2 bytes left over: 0200"}},
        {"a path tree whose last name is cut",
         blk(0x1004, blk(0x103a, le32b(1) + Bytes(1, '\x02') + le32b(0) + le32b(9) + "ab")),
         {"0x1004 parts: 0x103a", "   0x103a: 1 entries", "        0 kind 2 parent 0 name 'ab' tail  ()",
          "      -11 bytes left over: "}},
    };
    // the run before 0x2716 of "no media kinds" is the head run itself
    cases[2].want[1] = "0x2519 run before 0x2716: " + common::hex(Bytes(10, '\x01') + le32b(0));
    for (const auto& c : cases) {
        Printout r = survey({c.block});
        EXPECT_EQ(r.status, 0) << c.name;
        std::vector<std::string> got;
        std::istringstream in(r.text);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) got.push_back(line);
        EXPECT_EQ(got, c.want) << c.name;
    }
}

TEST(ClipSurvey, ClipLinesAndShapeTally) {
    const Bytes point = unhex("0020202208" "3930" "3b75" "3930" "3930" "ffffffffffffffff");
    // 13 entries, the one at index 3 without a clip header
    Bytes list = le32b(13);
    for (int i = 0; i < 13; ++i)
        list += i == 3 ? blk(0x2629, le32b(0)) : clip_entry("C" + std::to_string(i), point);
    Printout r = survey({blk(0x262a, list)});
    auto clips = lines_with(r.text, "   clip ");
    ASSERT_EQ(clips.size(), 11u);
    EXPECT_EQ(clips[2].substr(0, 11), "   clip 2 '");
    EXPECT_EQ(clips[3].substr(0, 11), "   clip 4 '");
    EXPECT_EQ(clips[10].substr(0, 12), "   clip 11 '");
    EXPECT_EQ(lines_with(r.text, "   shape"),
              (std::vector<std::string>{"   shape no 0x2628 first: 1 clip(s)",
                                        "   shape ('0020202208', '3930ffff', 10, 48): 12 clip(s)"}));

    // 100 bytes after the values sort before 57; only 40 of 41 shapes are shown
    Bytes two = le32b(2) + clip_entry("A", unhex("0000100000" "01") + Bytes(57, '\x01')) +
                clip_entry("B", unhex("0000100000" "01") + Bytes(100, '\x01'));
    EXPECT_EQ(lines_with(survey({blk(0x262a, two)}).text, "   shape"),
              (std::vector<std::string>{"   shape ('0000100000', '01010101', 100, 48): 1 clip(s)",
                                        "   shape ('0000100000', '01010101', 57, 48): 1 clip(s)"}));
    Bytes many = le32b(41);
    for (int i = 0; i < 41; ++i) many += clip_entry("S", unhex("0000100000" "01") + Bytes(4 + i, '\x01'));
    EXPECT_EQ(lines_with(survey({blk(0x262a, many)}).text, "   shape").size(), 40u);

    // counts that reach past the run; a bare clip header with no run after it
    Bytes past = le32b(2) + blk(0x2629, blk(0x2628, str("P") + unhex("00f0f0f008" "0102"))) +
                 blk(0x2629, blk(0x2628, str("Q") + unhex("0000000000")) + blk(0x10, "x"));
    Printout p = survey({blk(0x262a, past), blk(0x262a, le32b(0))});
    EXPECT_EQ(lines_with(p.text, "   clip "),
              (std::vector<std::string>{
                  "   clip 0 'P': head 00f0f0f008 offset/length/start bytes [15, 15, 15] values [513, 0, 0]; then ",
                  "   clip 1 'Q': head 0000000000 offset/length/start bytes [0, 0, 0] values [0, 0, 0]; then "}));
    EXPECT_EQ(lines_with(p.text, "      after"),
              (std::vector<std::string>{"      after 0x2628 (0 bytes): ; then ", "      after 0x2628 (0 bytes): ; then "}));
    EXPECT_EQ(lines_with(p.text, "   shape"),
              (std::vector<std::string>{"   shape ('0000000000', '', 0, 0): 1 clip(s)",
                                        "   shape ('00f0f0f008', '', -43, 0): 1 clip(s)"}));
    EXPECT_EQ(lines_with(p.text, "0x262a"),
              (std::vector<std::string>{"0x262a: count 2, 2 0x2629", "0x262a: count 0, 0 0x2629"}));
}

TEST(ClipSurvey, LaneRowsCountOverTheWholeList) {
    auto lane = [](const std::string& name, int rows) {
        Bytes b = str(name) + le32b(rows);
        for (int i = 0; i < rows; ++i) b += blk(0x1050, clip_ref(i, 1000 * i, 3) + unhex("000101"), 2);
        return blk(0x1052, b + unhex("0100"));
    };
    Bytes late = le32b(13);
    for (int i = 0; i < 12; ++i) late += lane("L" + std::to_string(i), 0);
    late += lane("L12", 3);
    Printout r = survey({blk(0x1054, late)});
    std::vector<std::string> lines;
    std::istringstream in(r.text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u + 1 + 12 + 3);
    EXPECT_EQ(lines[13].substr(0, 9), "   11 'L1");
    EXPECT_EQ(lines[14].substr(0, 15), "        0x1050 ");

    Bytes early = le32b(12) + lane("L0", 20);
    for (int i = 1; i < 12; ++i) early += lane("L" + std::to_string(i), 1);
    Printout e = survey({blk(0x1054, early)});
    EXPECT_EQ(lines_with(e.text, "        0x1050").size(), 12u);
    EXPECT_EQ(lines_with(e.text, "   ").size(), 12u + 12);
    EXPECT_EQ(lines_with(e.text, "    0 'L0': after name 14000000, 20 0x1050").size(), 1u);

    // a row with a fade reference and no 0x104f; a list of lanes only
    Bytes fade_row = blk(0x1052, str("F") + le32b(1) + blk(0x1050, blk(0x1051, "f") + unhex("010101"), 2) + unhex("0100"));
    EXPECT_EQ(lines_with(survey({blk(0x1054, le32b(1) + fade_row)}).text, ""),
              (std::vector<std::string>{"file  S.zud  (6 blocks)", "0x1054: count 1, 1 0x1052; other children []",
                                        "    0 'F': after name 01000000, 1 0x1050, last run 0100",
                                        "        0x1050 (type 2): ; runs ['010101']"}));
}

TEST(ClipSurvey, AnUnreadableFieldEndsThePrintout) {
    struct Case {
        const char* name;
        Bytes block;
    } cases[] = {
        {"volume count of 3 bytes", blk(0x0f3d, "abc")},
        {"volume without run", blk(0x0f3d, le32b(1) + blk(0x0f3c, blk(0x10, "x")))},
        {"media kinds past the head run", blk(0x2519, Bytes(10, '\0') + le32b(2) + le16b(3))},
        {"clip header short of H3", blk(0x262a, le32b(1) + blk(0x2629, blk(0x2628, str("N") + unhex("000000"))))},
        {"lane run of 3 bytes", blk(0x1054, le32b(1) + blk(0x1052, "abc"))},
        {"0x1001 without run", blk(0x1004, blk(0x1003, blk(0x1001, blk(0x10, "x"))))},
    };
    for (const auto& c : cases) {
        std::string path = scratch() + "clipsurvey_bad.zud";
        // a strip list after the bad block: its line never comes
        common::write_file(path, ptxtree::scramble(testing_session::session({blk(0x0f3d, le32b(0)), c.block, strip_list()})));
        std::ostringstream out;
        EXPECT_THROW(main({"clipsurvey", path}, out), std::runtime_error) << c.name;
        EXPECT_NE(out.str().find("file  "), std::string::npos) << c.name;
        EXPECT_EQ(out.str().find("audio strip"), std::string::npos) << c.name;
    }
}

TEST(ClipSurvey, RealAndTemplateSessionsReadToTheEnd) {
    for (std::string path : {std::string(QUORVEL_TESTDATA) + "/protools/RegionTest.zud",
                             std::string(QUORVEL_BIN) + "/sorvant_empty_48k24.zud"}) {
        std::ostringstream out;
        EXPECT_EQ(main({"clipsurvey", path}, out), 0) << path;
        EXPECT_EQ(lines_with(out.str(), "0x262a: count ").size(), 1u) << path;
        EXPECT_EQ(lines_with(out.str(), "0x1054: count ").size(), 1u) << path;
    }
}
