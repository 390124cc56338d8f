/*
 * Checks that a master fader track can be appended to small generated sessions, read back with the
 * same fader, and refused when the input or the strip's layout does not fit. The tests go from the
 * stored template and the strip's layout, through the adder and the reader in memory, to the
 * command run on files in a temporary folder. Their sessions come from with_tracks and
 * audio_and_aux. Many refusals are compared by exact text, so a reworded message fails here just
 * as a changed rule does.
 */
#include "sorvant/writers/tracks/addmaster.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/files.hpp"
#include "common/text.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/strip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/testing/tool_testing.hpp"
#include "sorvant/writers/tracks/addaux.hpp"
#include "sorvant/writers/tracks/addmaster_template.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"

namespace {

namespace fs = std::filesystem;
using blocks::Block;
using blocks::kids;
using blocks::one_top;
using blocks::u16;
using blocks::u32;
using common::Bytes;
using ptxtree::Tree;

using addclip_testing::empty48;
using addclip_testing::refusal;

// The sessions a master is added to: none, one audio track, audio tracks then an aux.
Bytes with_tracks(int n) {
    // The specs are cut to the first n, so n must lie in 0..2; 0 gives a session with no track at
    // all.
    const std::vector<std::pair<std::string, int>> specs{{"A", 1}, {"B", 2}};
    return strip_testing::session_of(std::vector<std::pair<std::string, int>>(specs.begin(), specs.begin() + n));
}
Bytes audio_and_aux() { return addaux::add_aux(with_tracks(2), "Verb", 2).first; }

// The four fader places of the session's last strip: +1, +74, +87 of the 0x1029 run, +26 of the lane.
std::vector<int> places(const Bytes& raw) {
    Tree tree(ptxtree::unscramble(raw));
    // strip_parts refuses any other kind of strip, so this helper needs a session whose last track
    // is a master.
    const auto sp = addmaster::strip_parts(one_top(tree, 0x2624)->blocks().back(), "test");
    const auto& r = sp.r1029->data;
    // The casts bring back the sign, without which -1440 would read as a large positive number.
    // The lane keeps its copy in 16 bits where the run uses 32.
    return {static_cast<std::int32_t>(u32(r, 1)), static_cast<std::int32_t>(u32(r, 74)), static_cast<std::int32_t>(u32(r, 87)),
            static_cast<std::int16_t>(u16(sp.lane->data, 26))};
}

// ---- the template and the strip -----------------------------------------------------------------

TEST(MasterTemplate, GeneratedSetHasTheMastersLayout) {
    std::vector<std::pair<int, std::size_t>> got;
    for (const auto& item : addmaster_template::STEREO_BLOCKS) got.emplace_back(item.ctype, item.size);
    const std::vector<std::pair<int, std::size_t>> want{{0x251a, 87}, {0x251a, 87}, {0x210b, 57}, {0x261d, 1715}, {0x2589, 283}};
    EXPECT_EQ(got, want);
    addmaster::Template t = addmaster::template_(2);
    // The 35 bytes are the u16 kind, a 4-byte length, the 8 characters of the name and 21 bytes
    // more: 2 + 4 + 8 + 21.
    ASSERT_EQ(t.entry.size(), 35u);
    EXPECT_EQ(u16(t.entry, 0), 5u);
    EXPECT_EQ(blocks::pstr(t.entry, 2).first, "Master 1");
    const auto sp = addmaster::strip_parts(t.blocks[3].get(), "template");
    EXPECT_EQ(static_cast<unsigned char>(sp.chan->data[0]), 1u);
    // Each call is fresh: editing one call's strip leaves the next call's as stored.
    sp.lane->edit()[26] = 9;
    EXPECT_EQ(addmaster::strip_parts(addmaster::template_(2).blocks[3].get(), "t").lane->data[26], 0);
    EXPECT_EQ(refusal([] { addmaster::template_(1); }), "only a stereo master was taught");
}

// Each case makes one change to a template strip and expects the refusal that names the broken
// part; the leading "m" is the label handed to strip_parts.
TEST(MasterStripParts, RefusalsOfOneChange) {
    using Edit = std::function<void(Block*)>;
    auto out0 = [](Block* s) { return kids(s->parts[0].block(), 0x260d)[0]; };
    const std::vector<std::pair<Edit, std::string>> cases{
        {[](Block* s) { s->edit().push_back(ptxtree::make_raw(-1, "x")); }, "m: the strip is not 0x261b, 0x200c"},
        {[&](Block* s) {
             Block* lane = kids(out0(s), 0x260a)[0];
             // One byte more makes the lane 31 bytes, which is not 30 plus a multiple of 6.
             lane->parts[0].raw()->edit() += "x";
         },
         "m: the main output's 0x1029 run and first 0x260a are not 279 and 30 (+ 6 a breakpoint) bytes"},
        {[&](Block* s) {
             Block* o = out0(s);
             for (std::size_t i = 0; i < o->parts.size(); ++i)
                 if (o->parts[i].is_block() && o->parts[i].block()->ctype == 0x260c) {
                     // The erase shifts the parts behind it, so the loop must stop once it has
                     // removed one.
                     o->edit().erase(o->parts.begin() + static_cast<std::ptrdiff_t>(i));
                     break;
                 }
         },
         "m: the 0x260d holds 1029 260e 260a 260c 260a 485a"},
        {[](Block* s) {
             Block* f = kids(kids(s->parts[1].block(), 0x200a)[0], 0x2015)[0];
             // The run keeps its length, so this shows that the flag's value is checked along with
             // the two sizes.
             f->parts[1].raw()->edit()[0] = 2;
         },
         "m: the flag runs of 0x2015 are not the 62-byte and the 8-byte one"},
    };
    for (const auto& [edit, why] : cases) {
        // Decoded again for each case, or one case's damage would carry into the next.
        addmaster::Template t = addmaster::template_(2);
        edit(t.blocks[3].get());
        EXPECT_EQ(refusal([&] { addmaster::strip_parts(t.blocks[3].get(), "m"); }), why);
    }
    // A lane with breakpoints is a master strip still.
    addmaster::Template t = addmaster::template_(2);
    // Twelve bytes are two breakpoints of 6, which brings the lane to 42 bytes.
    kids(out0(t.blocks[3].get()), 0x260a)[0]->parts[0].raw()->edit() += Bytes(12, '\0');
    EXPECT_EQ(refusal([&] { addmaster::strip_parts(t.blocks[3].get(), "m"); }), "(no refusal)");
}

// ---- the adder and the reader -------------------------------------------------------------------

TEST(AddMaster, FaderInItsFourPlaces) {
    // The wanted values stand in the order places returns them. The first place stops at 60 and
    // the second takes the excess: 61 is stored as 60 and 1, 120 as 60 and 60. At 60 or below,
    // negative faders included, the first holds the whole value and the second 0. The last two
    // places hold the full fader in each case.
    const std::vector<std::pair<int, std::vector<int>>> cases{
        {0, {0, 0, 0, 0}},         {-35, {-35, 0, -35, -35}},  {60, {60, 0, 60, 60}},
        {61, {60, 1, 61, 61}},     {120, {60, 60, 120, 120}}, {-1440, {-1440, 0, -1440, -1440}},
        {-1200, {-1200, 0, -1200, -1200}}};
    for (const auto& [vol, want] : cases) {
        const Bytes out = addmaster::add_master(with_tracks(1), "Master 1", 2, vol).first;
        EXPECT_EQ(places(out), want) << vol;
        EXPECT_EQ(addmaster::read_master(out), (addmaster::Master{"Master 1", vol})) << vol;
    }
    // These sit just outside the accepted values: below the bottom, at both ends of the gap
    // between -1440 and -1200, and above 120.
    for (int vol : {-1441, -1439, -1201, 121})
        EXPECT_EQ(refusal([&] { addmaster::add_master(with_tracks(1), "M", 2, vol); }),
                  common::cfmt("a fader of %d tenths of a dB", vol));
}

TEST(AddMaster, SessionsOfNoneOneAndAudioThenAux) {
    for (const Bytes& in : {with_tracks(0), with_tracks(1), audio_and_aux()}) {
        const auto [out, info] = addmaster::add_master(in, "Master 1", 2, -35);
        EXPECT_EQ(addmaster::add_master(in, "Master 1", 2, -35).first, out);  // the same input, the same bytes
        Tree tree(ptxtree::unscramble(out));
        const auto strips = one_top(tree, 0x2624)->blocks();
        // info.n is the number of tracks before the addition, so with the master there are n + 1
        // strips.
        ASSERT_EQ(strips.size(), static_cast<std::size_t>(info.n) + 1);
        EXPECT_EQ(strips.back()->ctype, 0x261d);
        // Passing the same bytes as read back and as written lets the command's checks run with no
        // file involved.
        for (const auto& c : addmaster::check_out(tree, out, out, info)) EXPECT_TRUE(c.second) << c.first;
        EXPECT_EQ(info.changed.back().rfind("offset index: ", 0), 0u);
        // A session holding a master takes no second one.
        EXPECT_NE(refusal([&] { addmaster::add_master(out, "Master 2"); }), "(no refusal)");
    }
    // With no track before it, the master also needs the adder's first-track edit, which the list
    // of changes must report.
    const auto [out0, info0] = addmaster::add_master(with_tracks(0), "Master 1");
    EXPECT_NE(std::find(info0.changed.begin(), info0.changed.end(), "first track: 0x201f +48 u32 5 -> ffffffff"),
              info0.changed.end());
    const auto info1 = addmaster::add_master(with_tracks(1), "Master 1").second;
    // at(2) pins the entry's position as well as its text, so another change reported ahead of it
    // fails the test.
    EXPECT_EQ(info1.changed.at(2), "track 1's two flags in 0x2015: 1,1 -> 0,0 (the new track holds 1,1)");
    EXPECT_EQ(refusal([] { addmaster::add_master(with_tracks(1), "A"); }), "IN already has a track named b'A'");
    EXPECT_EQ(refusal([] { addmaster::add_master(with_tracks(1), ""); }), "name length or track count out of range");
}

TEST(AddMaster, HeldSessionComesOutAsTheBytes) {
    ptxtree::Held held = ptxtree::hold(with_tracks(1));
    addmaster::add_master(held, "Master 1", 2, 60);
    // The overload on a held session must leave it equal, byte for byte, to what the overload on
    // bytes returns.
    EXPECT_EQ(held.raw(), addmaster::add_master(with_tracks(1), "Master 1", 2, 60).first);
}

TEST(ReadMaster, NoMasterAndPlacesThatDisagree) {
    // Sessions that end in nothing, an audio track or an aux must give an empty answer and not a
    // refusal.
    EXPECT_EQ(addmaster::read_master(with_tracks(0)), std::nullopt);
    EXPECT_EQ(addmaster::read_master(with_tracks(1)), std::nullopt);
    EXPECT_EQ(addmaster::read_master(audio_and_aux()), std::nullopt);
    const Bytes out = addmaster::add_master(with_tracks(1), "Master 1", 2, 60).first;
    const Bytes bad = strip_testing::edited(out, [](Tree& t) {
        auto sp = addmaster::strip_parts(one_top(t, 0x2624)->blocks().back(), "t");
        // Both replacements keep the length, so the layout still passes and only the disagreement
        // is left to refuse: the first two places still add up to 60 while the other two say 120.
        sp.r1029->edit().replace(87, 4, blocks::p32(120));
        sp.lane->edit().replace(26, 2, blocks::p16(120));
    });
    EXPECT_EQ(refusal([&] { addmaster::read_master(bad); }), "the master's fader places hold 60, 0, 120 and 120");
}

// ---- the command --------------------------------------------------------------------------------

strip_testing::Ran run(const std::vector<std::string>& args) { return strip_testing::run(addmaster::main, "addmaster", args); }

class AddmasterCommand : public testing::Test {
protected:
    std::string at(const std::string& name) const { return dir / name; }
    // Returns the path, so a file can be written and named inside an argument list.
    std::string put(const std::string& name, const Bytes& bytes) const {
        common::write_file(at(name), bytes);
        return at(name);
    }
    sorvant_testing::TempDir dir;
};

TEST_F(AddmasterCommand, EightChecksAndTheReadForm) {
    for (const Bytes& session : {with_tracks(0), with_tracks(1), audio_and_aux()}) {
        const std::string in = put("in.zud", session), out = at("out.zud"), m = at("m.txt");
        // The rounds share one OUT path, so the last round's file is removed and the later reads
        // can only see what this round wrote.
        fs::remove(out);
        const strip_testing::Ran r = run({in, out, "Master 1", "--vol", "-3.5", "--manifest", m});
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(common::read_file(m), r.out);
        const auto L = tool_testing::lines(r.out);
        EXPECT_EQ(L.at(0), "sorvant spike, twenty-fourth rung: a master fader track added by writing the file");
        // The report ends with the check lines, and the ninth line from the end is their heading;
        // one check more or fewer shifts both and fails here.
        const std::vector<std::string> checks(L.end() - 8, L.end());
        for (const auto& c : checks) EXPECT_EQ(c.substr(0, 8), "  ok    ") << c;
        EXPECT_EQ(checks.back(), "  ok    OUT's last track reads back as the master 'Master 1' at -3.5 dB");
        EXPECT_EQ(*(L.end() - 9), "CHECKS ON THE WRITTEN FILE (read back from disk, parsed afresh)");
        EXPECT_EQ(run({"--read", out}).out, "master 'Master 1', fader -3.5 dB\n");
    }
    const strip_testing::Ran none = run({"--read", put("a.zud", with_tracks(1))});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "no master fader as the last track\n");
}

TEST_F(AddmasterCommand, ArgumentsAndFilesItWillNotWrite) {
    const std::string in = put("In.zud", with_tracks(1)), out = at("o.zud");
    // Status 2 marks arguments the command cannot take, 1 a refusal by the adder. 0.05 dB is half
    // a tenth and fails in parsing, whereas 13 dB parses as 130 tenths and is turned down later
    // for passing 120.
    const std::vector<tool_testing::Expected> cases{
        {{in, out, "M", "--vol", "0.05"}, 2, "a fader in tenths of a dB: '0.05'"},
        {{in, out, "M", "--vol", "abc"}, 2, "not a number of dB: 'abc'"},
        {{in, out, "M", "--vol", "13"}, 1, "REFUSED: a fader of 130 tenths of a dB"},
        {{"--read", in, out}, 2, "addmaster -- a stereo MASTER FADER track added to a session of audio tracks, by writing the "
                                 "session file (sorvant spike, twenty-fourth rung, 8 Oct 2026). addaux for a master: the same "
                                 "edit of the session's lists, another strip."},
        {{in, out, "A"}, 1, "REFUSED: IN already has a track named b'A'"},
    };
    for (const auto& c : cases) {
        const strip_testing::Ran r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_EQ(tool_testing::first_line(r.out), c.first_line);
        EXPECT_FALSE(fs::exists(out));
    }
    EXPECT_NE(run({in}).out.find("or a session of no track at all"), std::string::npos);
    fs::create_symlink(in, at("link.zud"));
    // Three ways to name the source: its own path, a path that differs from In.zud in case alone,
    // which is the same file on a case-insensitive file system, and a symbolic link to it.
    for (const auto& o : {in, at("in.ZUD"), at("link.zud")}) EXPECT_EQ(run({in, o, "M"}).out, "refusing to write over the source\n");
    // Writing this manifest would go through the link onto the source, so it is turned down too;
    // the next line shows the source still holds its first bytes.
    EXPECT_EQ(run({in, out, "M", "--manifest", at("link.zud")}).status, 2);
    EXPECT_EQ(common::read_file(in), with_tracks(1));
    // 1.00000001 dB is taken as 1.0 dB; an unknown option changes nothing.
    const strip_testing::Ran ok = run({in, out, "M", "--vol", "1.00000001", "--force"});
    ASSERT_EQ(ok.status, 0) << ok.out;
    EXPECT_EQ(run({"--read", out}).out, "master 'M', fader +1.0 dB\n");
}

}  // namespace
