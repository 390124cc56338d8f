/*
 * Checks the strip writer from its smallest pieces up: colour numbers, places in raw runs, whole
 * sessions changed and read back, refusals, and the command line. The session tests start from one
 * three-track file held in memory; set_strips turns it into new bytes, and read_strips or a fresh
 * Strips parses those again, so a change must survive a second parse. Log lines and refusals are
 * compared word for word, so rewording a sentence in the writer breaks tests here. The last test
 * runs the command on real files in a temporary directory.
 */
#include "sorvant/writers/tracks/setstrip.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/files.hpp"
#include "container/blocks.hpp"
#include "sorvant/testing/strip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/session/sessiontool.hpp"
#include "sorvant/writers/clips/setclips.hpp"

namespace {

using addclip_testing::refusal;
using common::Bytes;
using setstrip::State;
using setstrip::Want;
using setstrip::Words;
using strip_testing::session_of;

// Built once, on the first call, and shared as a const reference. All three tracks start shown,
// with no colour and medium height.
const Bytes& three() {
    static const Bytes raw = session_of({{"Dry", 1}, {"Wide", 2}, {"Bass", 1}});
    return raw;
}

Want want(const std::string& operand) { return setstrip::parse_want(operand); }
// parse_want refuses a comment word, so the text goes straight into the Words; the other words
// stay absent and leave the track as it is.
Want comment(const std::string& track, const std::string& text) {
    Want w{Bytes(track), {}};
    w.words.comment = text;
    return w;
}

TEST(StripColors, NumbersAndStoredValues) {
    // The stored values run in three stretches of 23 with one value skipped between them: 1 to 23
    // add 24 (23 gives 47), 24 to 46 add 25 (24 gives 49), and 47 to 69 add 26 (69 gives 95).
    const std::pair<int, int> pairs[] = {{1, 25}, {5, 29}, {23, 47}, {24, 49}, {40, 65}, {41, 66}, {46, 71}, {47, 73}, {69, 95}};
    for (const auto& [n, v] : pairs) {
        EXPECT_EQ(setstrip::color_stored(n), v);
        EXPECT_EQ(setstrip::color_number(v), n);
    }
    for (int n = 1; n <= 69; ++n) EXPECT_EQ(setstrip::color_number(setstrip::color_stored(n)), n);
    EXPECT_EQ(setstrip::color_number(setstrip::NO_COLOR), std::nullopt);
    EXPECT_EQ(refusal([] { setstrip::color_stored(0); }), "a color is 1 to 69, not 0");
    EXPECT_EQ(refusal([] { setstrip::color_stored(70); }), "a color is 1 to 69, not 70");
    // 24, 48 and 72 are the skipped values, 96 is one past the last, and -1 and -3 lie either side
    // of NO_COLOR.
    for (int v : {24, 48, 72, 96, 0, -1, -3})
        EXPECT_EQ(refusal([&] { setstrip::color_number(v); }), "a color of " + std::to_string(v) + " is not one of the 69");
    // Red 65 is 21 away from both colour 1 (44) and colour 2 (86), with green and blue equal, so
    // the tie goes to the lower number.
    const std::pair<std::array<int, 3>, std::pair<int, bool>> near[] = {
        {{44, 0, 252}, {1, true}}, {{17, 34, 95}, {69, true}}, {{65, 0, 252}, {1, false}},
        {{0, 0, 0}, {54, false}},  {{255, 255, 255}, {20, false}}};
    for (const auto& [rgb, got] : near) EXPECT_EQ(setstrip::nearest_color(rgb), got);
}

TEST(StripFields, ReadAndWriteInPlace) {
    // The length is given because the literal holds zero bytes; without it the string would end at
    // the first one.
    ptxtree::Raw run(-1, Bytes("\xff\xfe\xff\xff\xff\xff\x00\x00", 8));
    EXPECT_EQ(setstrip::Field(&run, 0).get(), 255);
    // Two and four bytes read signed, so fe ff is 0xfffe, or -2; the single byte above reads
    // unsigned, so ff is 255.
    EXPECT_EQ(setstrip::Field(&run, 1, 2).get(), -2);
    EXPECT_EQ(setstrip::Field(&run, 2, 4).get(), -1);
    // -15536 is 50000 - 65536, and 50000 is 0xc350, stored low byte first as 50 c3.
    setstrip::Field(&run, 0, 2).put(-15536);
    setstrip::Field(&run, 4, 4, "x").put(5);
    EXPECT_EQ(run.data, Bytes("\x50\xc3\xff\xff\x05\x00\x00\x00", 8));
    // A bad place is refused when the Field is made, before any get or put: offset 7 with size 2
    // needs 9 bytes and the run has 8.
    EXPECT_EQ(refusal([&] { setstrip::Field(&run, 7, 2, "late"); }), "late: no such place");
    EXPECT_EQ(refusal([&] { setstrip::Field(nullptr, 0, 1, "gone"); }), "gone: no such place");
    setstrip::ByteField(&run, 0, 8).get();
    // A value that does not fit its place throws and leaves the run as it was, which the last
    // comparison checks.
    EXPECT_THROW(setstrip::ByteField(&run, 0, 8).put(Bytes(7, 'x')), std::logic_error);
    EXPECT_THROW(setstrip::Field(&run, 0, 1).put(256), std::logic_error);
    EXPECT_EQ(run.data, Bytes("\x50\xc3\xff\xff\x05\x00\x00\x00", 8));
}

TEST(StripWriter, SetsAndReadsBack) {
    const auto fresh = setstrip::read_strips(three());
    ASSERT_EQ(fresh.size(), 3u);
    EXPECT_EQ(fresh[1].width, 2);
    // The State values go in declared order: solo, safe, inactive, hidden, colour, height,
    // comment.
    EXPECT_EQ(fresh[0].state, (State{false, false, false, false, std::nullopt, "medium", ""}));
    // Nothing wanted: IN back.
    auto [same, log0] = setstrip::set_strips(three(), {});
    EXPECT_EQ(same, three());
    EXPECT_EQ(log0, std::vector<std::string>{
                        "0 byte(s) of the unscrambled file differ between IN and OUT; size, the pointer and the index are IN's"});

    auto [out, log] = setstrip::set_strips(three(), {want("Dry=height:large,solo:on,color:5"), want("Wide=hidden:on,safe:on"),
                                                     want("Bass=height:micro,solo:off")});
    // Within a track the log follows the order of WORDS, so Dry's solo comes first although its
    // operand began with height.
    EXPECT_EQ(log.at(0), "track 1 'Dry': solo False -> True");
    EXPECT_EQ(log.at(1), "track 1 'Dry': color None -> 5");
    EXPECT_EQ(log.at(2), "track 1 'Dry': height medium -> large");
    EXPECT_EQ(log.at(3), "track 2 'Wide': safe False -> True");
    const auto back = setstrip::read_strips(out);
    EXPECT_EQ(setstrip::line(0, back[0].name, back[0].width, back[0].state),
              "  track 1 'Dry', mono: SOLO active shown, color 5, height large");
    EXPECT_EQ(back[1].state, (State{false, true, false, true, std::nullopt, "medium", ""}));
    EXPECT_EQ(back[2].state.height, "micro");
    EXPECT_NE(std::find(log.begin(), log.end(), "track 3 'Bass': solo already False, nothing written"), log.end());

    // The hidden track leaves a gap in the shown numbers; showing it again closes it.
    setstrip::Strips s(out);
    // Only shown tracks are counted: while Wide is hidden it holds 0 and Bass holds 2, and Bass
    // holds 3 once Wide is shown.
    EXPECT_EQ(s.t[1].number[0].get(), 0);
    EXPECT_EQ(s.t[2].number[0].get(), 2);
    auto [shown, log2] = setstrip::set_strips(out, {want("Wide=hidden:off")});
    setstrip::Strips s2(shown);
    EXPECT_EQ(s2.t[2].number[1].get(), 3);

    // Comments change the length; the second parse proves the result.
    auto [noted, log3] = setstrip::set_strips(out, {comment("Dry", "take 3"), want("Dry=color:none")});
    // Both wants name Dry and both apply; the comment's line comes second although its want was
    // given first.
    EXPECT_EQ(log3.at(1), "track 1 'Dry': comment '' (0 bytes) -> 'take 3' (6 bytes): 0x2015's first run, the u32 at +8 and the "
                          "bytes after it");
    EXPECT_EQ(log3.back(), "the file is 6 byte(s) longer (comments); the sizes, the pointer and the index follow");
    EXPECT_EQ(setstrip::read_strips(noted)[0].state, (State{true, false, false, false, std::nullopt, "large", "take 3"}));
    auto [shorter, log4] = setstrip::set_strips(noted, {comment("Dry", "t")});
    // From 'take 3' to 't' is 1 - 6 = -5 bytes.
    EXPECT_EQ(log4.back(), "the file is -5 byte(s) longer (comments); the sizes, the pointer and the index follow");
    EXPECT_EQ(setstrip::read_strips(shorter)[0].state.comment, "t");
    // The hidden-track switch is the strip reader's own: a reading that does not ask refuses the hidden track.
    const Bytes hidden_plain = ptxtree::unscramble(out);
    ptxtree::Tree hidden_tree(hidden_plain);
    EXPECT_EQ(refusal([&] { trackrows::Small S(hidden_tree, hidden_plain); }),
              "track 2 b'Wide' holds shown number 0 (a hidden track, or an order not taught)");
}

TEST(StripWriter, Refusals) {
    const Bytes plain = ptxtree::unscramble(three());
    const Bytes odd = strip_testing::edited(three(), [&](ptxtree::Tree& t) {
        trackrows::Small S(t, plain);
        // One of the four places of Dry's shown flag now disagrees with the other three. The
        // reader picks no winner but refuses the whole session.
        setclips::raws(*S.set1[0]).back()->edit()[4] = 0;
    });
    EXPECT_EQ(refusal([&] { setstrip::read_strips(odd); }), "track 1 'Dry' shown (list entry): its places hold [0, 1, 1, 1]");
    // A hide followed by another want for the same track is refused, because the shown number is
    // still 1 by then; both words in one operand, as for Wide above, go through.
    const struct {
        std::vector<Want> wants;
        std::string sentence;
    } cases[] = {
        {{want("Wet=solo:on")}, "IN has no track named 'Wet'"},
        {{want("Dry=hidden:on"), want("Dry=solo:on")}, "track 1 'Dry': shown number 1 on a track that is hidden"},
        {{comment("Dry", std::string(4096, 'c'))}, "a comment of 4096 bytes"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal([&] { setstrip::set_strips(three(), c.wants); }), c.sentence);
    EXPECT_NO_THROW(setstrip::set_strips(three(), {comment("Dry", std::string(4095, 'c'))}));
    // The selected track (the last made) hidden: Pro Tools' own two bytes go with it, once.
    auto [out, log] = setstrip::set_strips(three(), {want("Bass=hidden:on")});
    EXPECT_EQ(log.at(0), "track 3 'Bass': it was the selected track: 0x2015's last run +4 1 -> 0 and 0x201f +48 -1 -> 5, as "
                         "Pro Tools does [HI]");
}

TEST(StripCommand, Operands) {
    // Words and values match by exact case. An empty item counts as an unknown word, so a trailing
    // comma is refused, and a repeated word gets the same sentence as an unknown one.
    const struct {
        std::string operand;
        std::string sentence;
    } bad[] = {
        {"Dry", "not TRACK=WORD:VALUE,...: 'Dry'"},
        {"Dry=color:0", "a color is 1 to 69 or none: 'color:0'"},
        {"Dry=color:70", "a color is 1 to 69 or none: 'color:70'"},
        {"Dry=color:red", "a color is 1 to 69 or none: 'color:red'"},
        {"Dry=solo:ON", "not on or off: 'solo:ON'"},
        {"Dry=solo:", "not on or off: 'solo:'"},
        {"Dry=", "not one of solo, safe, inactive, hidden, color, height, or given twice: ''"},
        {"Dry=solo:on,", "not one of solo, safe, inactive, hidden, color, height, or given twice: ''"},
        {"Dry=comment:hi", "not one of solo, safe, inactive, hidden, color, height, or given twice: 'comment:hi'"},
        {"Dry=solo:on,solo:off", "not one of solo, safe, inactive, hidden, color, height, or given twice: 'solo:off'"},
        {"Dry=height:Large", "a height is one of micro, mini, small, medium, large, jumbo: 'height:Large'"},
    };
    for (const auto& c : bad) {
        try {
            setstrip::parse_want(c.operand);
            ADD_FAILURE() << c.operand;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), c.sentence);
        }
    }
    // The cut is at the last '=', so a track name may itself hold '=' and commas.
    const Want w = want("Mix, left=A=color:05,hidden:off");
    EXPECT_EQ(w.name, "Mix, left=A");
    EXPECT_EQ(w.words.color, std::optional<std::optional<int>>(5));
    EXPECT_EQ(w.words.hidden, false);
    // The outer optional is set and the inner one empty: this asks for the colour to be removed,
    // whereas an unset outer one would leave it alone.
    EXPECT_EQ(want("W=color:none").words.color, std::optional<std::optional<int>>(std::optional<int>()));
}

TEST(StripCommand, WritesListsAndRefuses) {
    namespace fs = std::filesystem;
    sorvant_testing::TempDir dir;
    const std::string in = dir / "in.zud", out = dir / "out.zud", link = dir / "link.zud";
    common::write_file(in, three());
    // The --comment operand is cut after Bass, not at its last '=' as parse_want would do, so a
    // comment may hold '='.
    auto r = strip_testing::run(setstrip::main, "setstrip",
                                {in, out, "--comment", "Bass=a=b", "Dry=solo:on,color:5,height:large", "--manifest", dir / "m"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("OUT, read back from disk by the same reading:\n  track 1 'Dry', mono: SOLO active shown, color 5, "
                         "height large\n  track 2 'Wide', stereo: active shown, color none, height medium\n  track 3 'Bass', "
                         "mono: active shown, color none, height medium, comment 'a=b'\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(common::read_file(dir / "m"), r.out);
    r = strip_testing::run(setstrip::main, "setstrip", {"--read", out, "ignored"});
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "  track 1 'Dry', mono: SOLO active shown, color 5, height large");
    const Bytes kept = common::read_file(out);
    fs::create_symlink(in, link);
    // Status 2 answers bad operands and paths, 1 a refusal by the writer. The source is recognised
    // through a symlink and under a name differing only in case, and the manifest path is held to
    // the same rule.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
    } cases[] = {
        {{in, out, "Dry=color:0"}, 2, "a color is 1 to 69 or none: 'color:0'\n"},
        {{in, link, "Dry=solo:on"}, 2, "refusing to write over the source\n"},
        {{in, dir / "In.ZUD", "Dry=solo:on"}, 2, "refusing to write over the source\n"},
        {{in, out, "Dry=solo:on", "--manifest", link}, 2, "refusing to write over the source\n"},
        {{in, out, "Wet=solo:on"}, 1, "REFUSED: IN has no track named 'Wet'\nNo file kept.\n"},
    };
    for (const auto& c : cases) {
        r = strip_testing::run(setstrip::main, "setstrip", c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(common::read_file(out), kept);
    }
    // With no change wanted the command gives status 2, though set_strips itself accepts an empty
    // list.
    EXPECT_EQ(strip_testing::run(setstrip::main, "setstrip", {in, out}).status, 2);
    EXPECT_EQ(common::read_file(in), three());
}

}  // namespace
