// Plug-in automation lanes: the value scale, the lane block built and read back byte for byte,
// the refusals, the insert writer's lanes and the lane check tool on the session it writes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "common/files.hpp"
#include "common/bytes.hpp"
#include "sorvant/plugins/addinsert.hpp"
#include "sorvant/plugins/plugauto.hpp"

namespace {

using common::Bytes;
using namespace plugauto;

// Spaces may stand between bytes but not inside one: the digits are taken two at a time, so each
// group must hold an even number of them.
Bytes hexb(const char* h) {
    Bytes out;
    for (const char* p = h; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return out;
}

// Both helpers return references into the lane, which must stay alive while they are used. They go
// by the places of the parts that make_lane sets.
const ptxtree::RunBytes& run_of(const Block& lane) { return lane.parts[1].block()->parts[0].raw()->data; }
const ptxtree::RunBytes& tail_of(const Block& lane) { return lane.parts[2].raw()->data; }

TEST(PlugAuto, ValueScale) {
    // The last two cases fall exactly between whole numbers: 0.5 + 2^-32 scales to 0.5 and goes to
    // the even 0, and 0.5 + 3 * 2^-32 scales to 1.5 and goes to the even 2. The powers of two are
    // exact in a double, so these are true halves. -0.2, 1.0 and 1.5 test the limits.
    const std::vector<std::pair<double, std::int32_t>> cases = {
        {0.0, -1073741824}, {1.0, 1073741823},         {0.5, 0},          {0.75, 536870912},
        {0.25, -536870912}, {-0.2, -1073741824},       {1.5, 1073741823}, {0.5 + std::ldexp(1.0, -31), 1},
        {0.5 + std::ldexp(1.0, -32), 0}, {0.5 + 3 * std::ldexp(1.0, -32), 2}};
    for (const auto& [x, v] : cases) EXPECT_EQ(value(x), v) << x;
    EXPECT_EQ(norm(-1073741824), 0.0);
    EXPECT_EQ(norm(0), 0.5);
    EXPECT_EQ(norm(536870912), 0.75);
    // The highest lane number gives 1 - 2^-31, so a stored 1.0 does not come back as exactly 1.
    EXPECT_DOUBLE_EQ(norm(1073741823), 0.9999999995343387);
    EXPECT_THROW(value(std::nan("")), std::invalid_argument);
}

TEST(PlugAuto, WorkedExampleBytesAndSizes) {
    const auto lane = make_lane("Gain", 5, "3", 0.5, {{48000, 1.0}});
    // 1e is 30 = 8 * 1 + 22, 02 is the breakpoint count plus one and 0100 is the count. The
    // starting value 0.5 is stored as 0, position 48000 as bb80 and the value 1.0 as 3fffffff,
    // each with its lowest byte first.
    EXPECT_EQ(run_of(*lane), hexb("01460100 1e000000 0000 02000000 0400 0100 0000000000000000 00000000 80bb0000 ffffff3f 0000"));
    EXPECT_EQ(tail_of(*lane), hexb("04000000 4761696e 05000000 0001010000000000 01000000 33"));
    const auto ticks = make_lane("Gain", 5, "3", 0.5, {{48000, 1.0}}, true);
    Bytes want = run_of(*lane);
    // Ticks may change only the flag at 8 and the base at 18. Replacing just these in the sample
    // run proves that position and values stay as they were.
    want.replace(8, 2, Bytes("\x01\x00", 2));
    want.replace(18, 8, TICK_BASE);
    EXPECT_EQ(run_of(*ticks), want);

    // The sizes once written: 0x260b 42, 0x260f 77, the whole lane 8n + 71 + L + M bytes.
    auto list = std::make_unique<Block>(-1, 1, 0, 0x2614);
    list->edit().push_back(ptxtree::Part(std::make_unique<ptxtree::Raw>(-1, Bytes("\x01\0\0\0", 4))));
    list->edit().push_back(ptxtree::Part(make_lane("Gain", 5, "3", 0.5, {{48000, 1.0}})));
    // Written through the block emitter of the template library: marker, type, size, content type.
    const Bytes bytes = templatelib::emit(*list);
    const std::size_t at = 9 + 4;  // the lane's header after the list's header and count
    // 84 is the 77 of the size field and the 7 bytes up to its end: marker, type and size. The 77
    // are 2 for the content type, 1 for the byte 01, 49 for the breakpoint block and 25 for the
    // tail.
    ASSERT_EQ(bytes.size(), at + 84u);
    EXPECT_EQ(common::le32(bytes, at + 3), 77u);
    // The inner block starts 10 bytes into the lane, after its 9-byte header and the byte 01. Its
    // size 42 is the content type and a run of 40 bytes.
    EXPECT_EQ(common::le32(bytes, at + 10 + 3), 42u);
}

TEST(PlugAuto, ParseGivesBackWhatWasMade) {
    // Two breakpoints share position 100, which is allowed and must keep their order. The last
    // position is the largest that 32 bits hold.
    const std::vector<std::pair<std::int64_t, double>> pts = {{0, 0.25}, {100, 0.25}, {100, 0.75}, {4294967295LL, 1.0}};
    for (const bool ticks : {false, true}) {
        // 65535 is the highest control number that make_lane accepts.
        const auto lane = make_lane("Threshold", 65535, "ThresholdID", 0.1, pts, ticks);
        const Lane p = parse_lane(*lane);
        EXPECT_EQ(p.name, "Threshold");
        EXPECT_EQ(p.id, 65535u);
        EXPECT_EQ(p.ident, "ThresholdID");
        EXPECT_EQ(p.mid, MID);
        EXPECT_EQ(p.init, value(0.1));
        ASSERT_EQ(p.pts.size(), pts.size());
        for (std::size_t i = 0; i < pts.size(); ++i) {
            EXPECT_EQ(p.pts[i].first, static_cast<std::uint32_t>(pts[i].first));
            EXPECT_EQ(p.pts[i].second, value(pts[i].second));
        }
        EXPECT_EQ(p.flag, ticks ? Bytes("\x01\x00", 2) : Bytes(2, '\0'));
        EXPECT_EQ(p.base, ticks ? TICK_BASE : Bytes(8, '\0'));
        EXPECT_EQ(build_run(p), run_of(*lane));
        EXPECT_EQ(build_tail(p), tail_of(*lane));
    }
    // No breakpoints: a 32-byte run.
    const auto empty = make_lane("Mix", 1, "0", 0.5, {});
    EXPECT_EQ(run_of(*empty).size(), 32u);
    EXPECT_TRUE(parse_lane(*empty).pts.empty());
    // Bytes other than those written are carried and rebuilt.
    auto odd = make_lane("Mix", 1, "0", 0.5, {{5, 0.5}});
    auto& run = odd->parts[1].block()->parts[0].raw()->edit();
    // Byte 8 lies in the flag and byte 20 in the base, two fields that the reader does not compare
    // with known values.
    run[8] = '\x07', run[20] = '\x09';
    // With the three letters of "Mix" the mid bytes begin at 11, so byte 12 is the second of them.
    odd->parts[2].raw()->edit()[12] = '\x55';
    const Lane p = parse_lane(*odd);
    EXPECT_EQ(build_run(p), run);
    EXPECT_EQ(build_tail(p), tail_of(*odd));
}

TEST(PlugAuto, MakeLaneRefusals) {
    const std::string kind = "a lane's name, id or parameter id is not of a kind read";
    const std::string order = "a lane's breakpoints are not in order of time";
    // An empty string means that the lane was made. Only blocks::Refuse is caught, so a refusal of
    // another type fails the test.
    const auto refused = [](auto f) -> std::string {
        try {
            f();
        } catch (const blocks::Refuse& r) {
            return r.what();
        }
        return "";
    };
    // The longest name and the longest own id are accepted together, and the next cases each go
    // one step past a limit.
    EXPECT_EQ(refused([] { make_lane(Bytes(128, 'n'), 1, Bytes(64, 'i'), 0, {}); }), "");
    EXPECT_EQ(refused([] { make_lane(Bytes(129, 'n'), 1, "i", 0, {}); }), kind);
    EXPECT_EQ(refused([] { make_lane("", 1, "i", 0, {}); }), kind);
    EXPECT_EQ(refused([] { make_lane("n", 1, Bytes(65, 'i'), 0, {}); }), kind);
    EXPECT_EQ(refused([] { make_lane("n", 1, "", 0, {}); }), kind);
    EXPECT_EQ(refused([] { make_lane("n", 0, "i", 0, {}); }), kind);
    EXPECT_EQ(refused([] { make_lane("n", 65536, "i", 0, {}); }), kind);
    EXPECT_EQ(refused([] { make_lane("n", 1, "i", 0, {{5, 0}, {4, 0}}); }), order);
    // 2^32 is one more than the last position accepted in the round-trip test, and a single
    // breakpoint is enough to be refused.
    EXPECT_EQ(refused([] { make_lane("n", 1, "i", 0, {{4294967296LL, 0}}); }), order);
    EXPECT_EQ(refused([] { make_lane("n", 1, "i", 0, {{-1, 0}}); }), order);
}

TEST(PlugAuto, ParseRefusals) {
    // spoil is a plain function pointer, so the lambdas in the table cannot capture anything. Each
    // gets the lane to damage as its argument.
    struct Case {
        const char* what;
        void (*spoil)(Block&);
        const char* message;
    };
    // The run of 31 bytes is one short of the least size, and the added zero makes 41 bytes where
    // one breakpoint asks for 40. A name length of 7f is 127, far past the 25-byte tail, while two
    // extra bytes leave the name readable and fail only the final size test.
    const Case cases[] = {
        {"first run 00", [](Block& b) { b.parts[0].raw()->edit() = Bytes(1, '\0'); },
         "a 0x260f that is not 01, a 0x260b and a run"},
        {"a run of 31 bytes", [](Block& b) { b.parts[1].block()->parts[0].raw()->edit().resize(31); },
         "a 0x260b that does not begin 01 46 01 00"},
        {"a byte after the closing 00 00", [](Block& b) { b.parts[1].block()->parts[0].raw()->edit() += '\0'; },
         "a 0x260b whose lengths are not 8n + 22 and n + 1 for its 1 breakpoints"},
        {"two runs in the 0x260b",
         [](Block& b) { b.parts[1].block()->edit().push_back(ptxtree::Part(std::make_unique<ptxtree::Raw>(-1, Bytes("x")))); },
         "a 0x260b that is not one run"},
        {"a name past the record", [](Block& b) { b.parts[2].raw()->edit()[0] = '\x7f'; }, "a lane's name runs past its record"},
        {"bytes after the own id", [](Block& b) { b.parts[2].raw()->edit() += "zz"; },
         "a lane's record does not end with its parameter id"},
    };
    for (const Case& c : cases) {
        // A new lane for each case, so that one case's damage does not reach the next.
        auto lane = make_lane("Gain", 5, "3", 0.5, {{48000, 1.0}});
        c.spoil(*lane);
        try {
            parse_lane(*lane);
            // Reached only if the damaged lane was accepted, since parse_lane should have thrown
            // before it.
            ADD_FAILURE() << c.what << " was read";
        } catch (const blocks::Refuse& r) {
            EXPECT_EQ(std::string(r.what()), c.message) << c.what;
        }
    }
}

// ---- the insert writer's lanes and the lane check tool ---------------------------------------

const Bytes& two_tracks() {
    // Read once on first use and shared as a constant by the tests, which work on copies or on
    // newly written sessions.
    static const Bytes raw = common::read_file(std::string(QUORVEL_TESTDATA) + "/protools/RegionTest.zud");
    return raw;
}

struct Tool {
    int status;
    std::string out;
};

Tool tool(const std::vector<std::string>& args) {
    std::ostringstream out;
    // main expects the program's name first and counts it, so two arguments here make the three it
    // asks for.
    std::vector<std::string> a{"plugauto"};
    a.insert(a.end(), args.begin(), args.end());
    const int status = main(a, out);
    return {status, out.str()};
}

// Keeps a session on disk for as long as the object lives. The process id in the name separates
// test programs that run at the same time, but two files alive in one test need different names.
struct SessionFile {
    std::filesystem::path path;
    explicit SessionFile(const Bytes& bytes, const char* name = "lanes.zud")
        : path(std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + name)) {
        common::write_file(path.string(), bytes);
    }
    ~SessionFile() { std::filesystem::remove(path); }
};

TEST(PlugAuto, WrittenLanesReadBackAndCheck) {
    const LaneTerms thresh{"Threshold", 3, "3", 0.25, {{48000, 0.5}, {96000, 0.75}}, false};
    // The second value lies 2^-31 above the middle, which is the lane number 1, the smallest step
    // the scale has.
    const LaneTerms bypass{"Master Bypass", 1, "MasterBypassID", 0.5, {{23999, 0.5}, {24000, 0.5 + std::ldexp(1.0, -31)}}, true};
    // The three inserts cover a list with lanes, no list at all and an empty list. The last two
    // must come out alike, with byte 65 at zero.
    const std::vector<addinsert::Want> wants = {
        {"Audio 1", "COMP", {{"__lanes", Lanes{thresh, bypass}}}, {}},
        {"Audio 1", "EQ3", {}, {}},
        {"Audio 2", "GATE", {{"__lanes", Lanes{}}}, {}},
    };
    const auto [bytes, log] = addinsert::add_inserts(two_tracks(), wants, "/tmp");
    const ptxtree::Tree tree(ptxtree::unscramble(bytes));
    const auto entries = inserts(tree);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].track, "Audio 1");
    EXPECT_EQ(entries[0].member, 0);
    EXPECT_EQ(entries[0].type_name, "Dyn3 Compressor/Limiter");
    ASSERT_EQ(entries[0].run.size(), 326u);
    EXPECT_EQ(entries[0].run[65], '\x01');
    EXPECT_EQ(entries[1].run[65], '\0');
    // An empty list writes no lane.
    EXPECT_EQ(entries[2].lanes->parts.size(), 1u);
    EXPECT_EQ(entries[2].run[65], '\0');
    const auto lanes = entries[0].lanes->blocks();
    ASSERT_EQ(lanes.size(), 2u);
    // The lanes keep the order in which they were given, so the second is the one in ticks.
    EXPECT_EQ(parse_lane(*lanes[1]).flag, Bytes("\x01\x00", 2));

    SessionFile f(bytes);
    const Tool check = tool({"--check", f.path.string()});
    EXPECT_EQ(check.status, 0) << check.out;
    // The group with lanes has a single run and so cannot vary. The two runs without lanes agree
    // with each other and differ from it only at byte 65.
    EXPECT_EQ(check.out,
              "3 insert(s), 1 of them with lanes; 2 lane(s), 2 built again to the byte, 0 of a form not read\n"
              "the 326-byte run: the same in every insert with a lane and another value in every insert without, at: "
              "+65 (01 for 00)\n"
              "   it varies among the inserts WITH lanes at [], among those WITHOUT at []\n");
    const Tool list = tool({"--list", f.path.string()});
    EXPECT_EQ(list.status, 0);
    // The track is padded to 18 characters, while the type's name is already longer than its 22
    // and stands unpadded. The a is member 0.
    EXPECT_NE(list.out.find("b'Audio 1'         a b'Dyn3 Compressor/Limiter' control 'Threshold' id 3, the plug-in's own "
                            "id '3', 2 breakpoint(s), before them 0.25000, samples\n"),
              std::string::npos)
        << list.out;
    // The tick lane is listed by its raw base and flag, since the tool gives a plain name only to
    // lanes with zeros in both.
    EXPECT_NE(list.out.find("control 'Master Bypass' id 1, the plug-in's own id 'MasterBypassID', 2 breakpoint(s), before "
                            "them 0.50000, ANOTHER base or flag (0010a5d4e8000000, 0100)\n"),
              std::string::npos)
        << list.out;
    // The comparison of the runs belongs to --check alone.
    EXPECT_EQ(list.out.find("the 326-byte run"), std::string::npos);
}

TEST(PlugAuto, CheckToolFindsLanesNotRebuiltOrNotRead) {
    // Two lanes are needed, so that one can be spoiled while the other shows that reading went on.
    const std::vector<addinsert::Want> wants = {
        {"Audio 1", "COMP", {{"__lanes", Lanes{{"Gain", 5, "3", 0.5, {{10, 1.0}}, false}, {"Mix", 6, "4", 0.5, {}, false}}}}, {}}};
    const auto [bytes, log] = addinsert::add_inserts(two_tracks(), wants, "/tmp");

    // A lane whose tail does not end with its own id is named and the others still read.
    ptxtree::Tree tree(ptxtree::unscramble(bytes));
    auto entries = inserts(tree);
    ASSERT_EQ(entries.size(), 1u);
    auto lanes = entries[0].lanes->blocks();
    // The entries point into the tree, so this edit goes into the bytes that to_file_bytes writes
    // next.
    lanes[1]->parts[2].raw()->edit() += "x";
    SessionFile unread(tree.to_file_bytes(), "unread.zud");
    const Tool u = tool({"--check", unread.path.string()});
    // An unread lane is reported in the text but leaves the status at 0.
    EXPECT_EQ(u.status, 0) << u.out;
    EXPECT_NE(u.out.find("a lane of a form NOT READ: a lane's record does not end with its parameter id\n"), std::string::npos)
        << u.out;
    EXPECT_NE(u.out.find("2 lane(s), 1 built again to the byte, 1 of a form not read"), std::string::npos) << u.out;

    // A lane list whose count is not its lanes ends the run.
    ptxtree::Tree tree2(ptxtree::unscramble(bytes));
    // Starts from a second, undamaged tree, so the count is the only thing wrong and the refusal
    // cannot come from the spoiled tail above.
    inserts(tree2)[0].lanes->parts[0].raw()->edit() = Bytes("\x03\0\0\0", 4);
    SessionFile bad(tree2.to_file_bytes(), "count.zud");
    try {
        tool({"--check", bad.path.string()});
        ADD_FAILURE() << "a count of 3 over two lanes was checked";
    } catch (const blocks::Refuse& r) {
        EXPECT_EQ(std::string(r.what()), "a 0x2614 whose count is not its 0x260f");
    }
}

// A Pro-Q 3 insert of a small document of one value takes its lanes as the stock ones do.
TEST(PlugAuto, ProQ3InsertTakesLanes) {
    // The words 6 and 3 before the texts equal the lengths of "Preset" and "Vox" and must change
    // with them. The pieces with zero bytes carry their lengths, since a plain literal would be
    // cut short.
    Bytes doc = Bytes("FFBS") + blocks::p32(1) + blocks::p32(1) + Bytes("\0\0\x80\x3f", 4) + "FQ3p" + blocks::p32(3) +
                blocks::p32(6) + "Preset" + Bytes("\xff\xff\xff\xff\x01\x00\x00\x00", 8) + blocks::p32(3) + "Vox" +
                blocks::p32(1) + Bytes("CuSV\x01\x00\x00\x00", 8) + blocks::p32(0) + Bytes("FFEx\x01\x00\x00\x00", 8) +
                blocks::p32(0);
    const LaneTerms gain{"Band 1 Gain", 4, "2", 0.5, {{1000, 0.6}}, false};
    const auto [bytes, log] =
        addinsert::add_inserts(two_tracks(), {{"Audio 2", "Q3", {{"__doc", doc}, {"__lanes", Lanes{gain}}}, {}}}, "/tmp");
    SessionFile f(bytes, "q3.zud");
    const Tool check = tool({"--check", f.path.string()});
    EXPECT_EQ(check.status, 0) << check.out;
    // The only insert holds a lane, so there is no group without lanes to compare with and the
    // summary is the whole output.
    EXPECT_EQ(check.out, "1 insert(s), 1 of them with lanes; 1 lane(s), 1 built again to the byte, 0 of a form not read\n");
}

TEST(PlugAuto, HelpForOtherArguments) {
    // Too few arguments, too many, a misspelled option and the right two in the wrong order. The
    // arguments are judged before a file is opened, so x.zud need not exist.
    for (const std::vector<std::string>& a :
         {std::vector<std::string>{}, {"--check"}, {"--check", "x.zud", "y"}, {"--chek", "x.zud"}, {"x.zud", "--check"}}) {
        const Tool t = tool(a);
        EXPECT_EQ(t.status, 2);
        EXPECT_NE(t.out.find("plugauto --check FILE.zud"), std::string::npos);
    }
}

TEST(PlugAuto, SessionWithoutInsertsPrintsTheSummary) {
    SessionFile f(two_tracks(), "none.zud");
    // Without inserts there is nothing to compare, so both forms print the same single line and
    // zero lanes count as success.
    for (const char* form : {"--check", "--list"}) {
        const Tool t = tool({form, f.path.string()});
        EXPECT_EQ(t.status, 0);
        EXPECT_EQ(t.out, "0 insert(s), 0 of them with lanes; 0 lane(s), 0 built again to the byte, 0 of a form not read\n");
    }
}

}  // namespace
