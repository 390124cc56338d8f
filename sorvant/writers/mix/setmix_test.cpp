/*
 * Checks the strip mix from the settings text down to the command line, mostly on one session with
 * a mono track "Kick" and a stereo track "Pad". The writer's tests go from values to stored places
 * and back through the reader, then ask the same of a session held in memory. The command tests
 * look at exit status, printed text and what is left on disk, and the last one runs four tools
 * through one table. Messages are mostly compared whole, so their wording is part of what is
 * tested.
 */
#include "sorvant/writers/mix/setmix.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "common/files.hpp"
#include "container/blocks.hpp"
#include "sorvant/testing/strip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/writers/mix/setauto.hpp"
#include "sorvant/writers/mix/setdepth.hpp"
#include "sorvant/writers/tracks/setmute.hpp"

namespace {

using addclip_testing::refusal;
using common::Bytes;
using strip_testing::main_output;
using strip_testing::session_of;
using strip_testing::with_strip;

// Built once and shared by the tests, so each must work on a copy or on returned bytes. Kick has
// index 0 and Pad index 1.
const Bytes& kick_pad() {
    static const Bytes raw = session_of({{"Kick", 1}, {"Pad", 2}});
    return raw;
}

// Gives back a marker when nothing is thrown, so that a faulty text which gets accepted fails the
// comparison and shows in its output.
std::string settings_error(const std::string& text) {
    try {
        setmix::parse_settings(text);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(SetmixSettings, TextsAndTheirFaults) {
    EXPECT_EQ(setmix::parse_settings("vol:-6.0,pan:-30"), (setmix::Settings{{"vol", -60}, {"pan", -30}}));
    // Faders are held in tenths of a dB: +12 becomes 120 and -120 becomes -1200. -inf is held as
    // -1440, and its letter case and the spaces around it do not matter.
    const std::vector<std::pair<std::string, int>> vols = {
        {"vol:+12", 120}, {"vol:-120", -1200}, {"vol:0", 0}, {"vol:-inf", -1440}, {"vol:-INF", -1440}, {"vol: -Infinity ", -1440}};
    for (const auto& [t, v] : vols) EXPECT_EQ(setmix::parse_settings(t).at(0).second, v) << t;
    EXPECT_EQ(setmix::parse_settings("pan: -100").at(0).second, -100);
    // The number -1440 is out of range although -1440 is how -inf is held. 12.05 and -120.05 lie
    // outside the range too, but are refused for their fineness, so that test comes first. A space
    // is accepted after the colon but not before the key.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"vol:-1440", "a fader of -1440 dB: only -120.0 to +12.0 and -inf were taught"},
        {"vol:12.1", "a fader of 12.1 dB: only -120.0 to +12.0 and -inf were taught"},
        {"vol:12.05", "a fader finer than a tenth of a dB: '12.05'"},
        {"vol:-120.05", "a fader finer than a tenth of a dB: '-120.05'"},
        {"vol:inf", "a fader is a number of dB or -inf, not 'inf'"},
        {"pan:101", "a pan of 101: -100 (left) to 100 (right)"},
        {"pan:30.5", "a pan is a whole number, not '30.5'"},
        {"vol:-6,vol:-3", "not vol:DB, pan:P, panl:P or panr:P (each once): 'vol:-3'"},
        {"vol:-6, pan:10", "not vol:DB, pan:P, panl:P or panr:P (each once): ' pan:10'"},
        {"vol:-6,", "not vol:DB, pan:P, panl:P or panr:P (each once): ''"},
        {"", "not vol:DB, pan:P, panl:P or panr:P (each once): ''"},
        {"mute:1", "not vol:DB, pan:P, panl:P or panr:P (each once): 'mute:1'"},
        {"VOL:-6", "not vol:DB, pan:P, panl:P or panr:P (each once): 'VOL:-6'"}};
    for (const auto& [t, why] : bad) EXPECT_EQ(settings_error(t), why) << t;
    EXPECT_EQ(setmix::fmt_vol(-1440), "-inf");
    // One tenth above the value that stands for -inf, this prints as an ordinary number.
    EXPECT_EQ(setmix::fmt_vol(-1439), "-143.9 dB");
    EXPECT_EQ(setmix::fmt_vol(0), "+0.0 dB");
    EXPECT_EQ(setmix::fmt_vol(91), "+9.1 dB");
}

TEST(SetmixWriter, FaderAndPanInTheirPlaces) {
    // The pan is asked for first, yet the log must name the fader first.
    auto [out, log] = setmix::set_mix(kick_pad(), {{Bytes("Kick"), {{"pan", -30}, {"vol", -60}}}});
    // One line for the want and one for the byte count.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0],
              "track 1 'Kick' (mono): fader +0.0 dB -> -6.0 dB; pan 0 -> -30; each in its three places (0x1029 run, "
              "twice, and the lane's value; a fader above +6.0 dB as Pro Tools splits it)");
    // Going from 0 to a negative number changes every byte of it: two i32 and an i16 make 10 for
    // the fader at -60 and 10 for the pan at -30. The i32 at +74 stays 0.
    EXPECT_EQ(log[1].substr(0, 20), "20 byte(s) of the un");
    const auto rows = setmix::read_mix(out);
    ASSERT_EQ(rows.size(), 2u);
    // The flag left out of the braces is false, so this also checks that the strip is not reported
    // as automated.
    EXPECT_EQ(rows[0], (setmix::Row{Bytes("Kick"), 1, -60, -30, 0}));
    // A fresh stereo strip reads as its knobs; the left knob written leaves the right one fresh.
    EXPECT_EQ(rows[1], (setmix::Row{Bytes("Pad"), 2, 0, -100, 100}));
    // Starts from the first result, so Kick's earlier values must survive an edit of Pad.
    auto [out2, log2] = setmix::set_mix(out, {{Bytes("Pad"), {{"panl", -50}, {"vol", 120}}}});
    EXPECT_NE(log2[0].find("fader +0.0 dB -> +12.0 dB; left knob -100 -> -50"), std::string::npos);
    EXPECT_EQ(setmix::read_mix(out2)[1], (setmix::Row{Bytes("Pad"), 2, 120, -50, 100}));
    EXPECT_EQ(setmix::state_lines(setmix::read_mix(out2)),
              (std::vector<std::string>{"  track 1 'Kick', mono: fader -6.0 dB, pan -30",
                                        "  track 2 'Pad', stereo: fader +12.0 dB, left knob -50, right knob 100"}));
    // Nothing asked: the file comes back as it was.
    auto [same, log3] = setmix::set_mix(kick_pad(), {});
    EXPECT_EQ(same, kick_pad());
    // With no wants only the byte count is logged.
    EXPECT_EQ(log3.size(), 1u);
}

TEST(SetmixWriter, TheSplitAboveSixDb) {
    ptxtree::Tree tree(ptxtree::unscramble(kick_pad()));
    // A reference into the tree, so the writes below change the tree in place and the later
    // readings see them.
    ptxtree::Block& strip = *tracktable::read_tracks(tree).strips.at(0);
    const setmix::Places p = setmix::strip_fields(strip, "Kick");
    // The word is read unsigned and cast, so that a fader such as -1440 compares as a negative
    // number.
    auto i32 = [&](std::size_t o) { return static_cast<std::int32_t>(blocks::u32(p.rec->data, static_cast<std::int64_t>(o))); };
    setmix::write_value(p, "vol", 91);
    // Above +6.0 dB the first place stops at 60 and +74 takes the rest: 91 is 60 + 31, while +87
    // holds the whole 91.
    EXPECT_EQ(std::make_tuple(i32(1), i32(74), i32(87)), std::make_tuple(60, 31, 91));
    EXPECT_EQ(setmix::read_value(p, "vol", "Kick"), 91);
    setmix::write_value(p, "vol", -1440);
    // A fader at or below the cap must put +74 back to 0; the 31 of the write before would
    // otherwise remain.
    EXPECT_EQ(std::make_tuple(i32(1), i32(74), i32(87)), std::make_tuple(-1440, 0, -1440));
    // Leaves the other three places in agreement on -1440, so the refusal can come only from the 5
    // at +74.
    Bytes d = p.rec->data;
    d.replace(74, 4, blocks::p32(5));
    p.rec->edit() = d;
    EXPECT_EQ(refusal([&] { setmix::read_value(p, "vol", "Kick"); }),
              "Kick: the places of its fader hold -1440 (0x1029 +1), 5 (+74), -1440 (+87) and -1440 (the lane): not the "
              "form Pro Tools writes");
    // A fresh stereo strip is strict on a mono reading.
    ptxtree::Block& pad = *tracktable::read_tracks(tree).strips.at(1);
    // Read with width 2 the same kind of strip gives the knobs -100 and 100; width 1 demands that
    // the three places agree.
    EXPECT_EQ(refusal([&] { setmix::strip_state(pad, 1, "Pad"); }),
              "Pad: the three places of its pan hold -100, 0 and -100 (0x1029 +13, +99, the lane): they do not agree");
}

TEST(SetmixWriter, Refusals) {
    // A fader lane that holds breakpoints (its count at +16) refuses even when only a pan is asked.
    const Bytes counted = with_strip(kick_pad(), 0, [](ptxtree::Block& s) {
        ptxtree::Raw* r = blocks::kids(&main_output(s), 0x260a).at(0)->parts.at(0).raw();
        r->edit()[16] = 1;
    });
    const std::vector<std::pair<setmix::Want, std::string>> rows = {
        {{Bytes("Snare"), {{"vol", 0}}}, "IN has no track named 'Snare'"},
        {{Bytes("Pad"), {{"pan", 10}}}, "track 2 'Pad' is a stereo track: it has two knobs, panl and panr, and no pan"},
        {{Bytes("Kick"), {{"panr", 10}}}, "track 1 'Kick' is a mono track: it has one pan, no panl or panr"}};
    // Each want runs alone on the unchanged session, so no refusal depends on the one before it.
    for (const auto& [want, why] : rows) EXPECT_EQ(refusal([&] { setmix::set_mix(kick_pad(), {want}); }), why);
    EXPECT_EQ(refusal([&] { setmix::set_mix(counted, {{Bytes("Kick"), {{"pan", 5}}}}); }),
              "track 1 'Kick': the volume lane holds breakpoints (automation was not taught)");
    // A main output without its 0x485a is not an audio strip's.
    const Bytes short_ = with_strip(kick_pad(), 0, [](ptxtree::Block& s) { main_output(s).edit().pop_back(); });
    const std::string why = refusal([&] { setmix::read_mix(short_); });
    // Searches within the message, because only the list of blocks found matters here.
    EXPECT_NE(why.find("the first 0x260d holds 1029 260e 260a 260a 260a 260c 260c 260a, not what an audio strip's does"),
              std::string::npos)
        << why;
}

// On a held session, as parsed or settled after a rewrite, the writer writes and refuses as it
// does on the stored bytes.
TEST(SetmixWriter, HeldSessionWritesWhatTheStoredBytesWrite) {
    // The second ask names the tracks in the reverse of session order, and the third asks for
    // nothing.
    const std::vector<std::vector<setmix::Want>> asks = {
        {{Bytes("Kick"), {{"pan", -30}, {"vol", -60}}}},
        {{Bytes("Pad"), {{"panl", -50}, {"panr", 40}, {"vol", 120}}}, {Bytes("Kick"), {{"vol", -1440}}}},
        {}};
    const std::vector<std::pair<setmix::Want, std::string>> refused = {
        {{Bytes("Snare"), {{"vol", 0}}}, "IN has no track named 'Snare'"},
        {{Bytes("Pad"), {{"pan", 10}}}, "track 2 'Pad' is a stereo track: it has two knobs, panl and panr, and no pan"}};
    for (const bool settled : {false, true}) {
        // Makes a new held session for every call, because set_mix edits the tree it is given and
        // a second ask would start from the first one's values.
        auto held = [&] {
            ptxtree::Held h = ptxtree::hold(kick_pad());
            if (settled) ptxtree::rewrite(h);
            return h;
        };
        for (std::size_t k = 0; k < asks.size(); ++k) {
            const auto want = setmix::set_mix(kick_pad(), asks[k]);
            ptxtree::Held h = held();
            const auto got = setmix::set_mix(h, asks[k]);
            // Compared inside EXPECT_TRUE so that a failure does not print two whole sessions.
            EXPECT_TRUE(got.first == want.first) << "settled " << settled << ", ask " << k;
            // The logs must match as well, which covers the old values and the byte count.
            EXPECT_EQ(got.second, want.second) << "settled " << settled << ", ask " << k;
        }
        for (const auto& [ask, why] : refused) {
            ptxtree::Held h = held();
            EXPECT_EQ(refusal([&] { setmix::set_mix(h, {ask}); }), why) << "settled " << settled;
        }
    }
}

TEST(SetmixCommand, WritesReadsAndRefuses) {
    sorvant_testing::TempDir dir;
    const std::string in = dir / "in.zud", out = dir / "out.zud", manifest = dir / "m.txt";
    common::write_file(in, kick_pad());
    auto r = strip_testing::run(setmix::main, "setmix", {in, out, "Kick=vol:-6.0,pan:-30", "--manifest", manifest});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "sorvant spike, tenth rung: fader level and pan set by writing the file");
    EXPECT_NE(r.out.find("fader +0.0 dB -> -6.0 dB; pan 0 -> -30"), std::string::npos);
    EXPECT_NE(r.out.find("\n  20 byte(s) of the unscrambled file differ"), std::string::npos);
    // The manifest must hold exactly what was printed.
    EXPECT_EQ(common::read_file(manifest), r.out);
    r = strip_testing::run(setmix::main, "setmix", {"--read", out});
    EXPECT_EQ(r.out, "  track 1 'Kick', mono: fader -6.0 dB, pan -30\n  track 2 'Pad', stereo: fader +0.0 dB, left knob "
                     "-100, right knob 100\n");
    // A refusal of the writer leaves the file that stood at OUT.
    const Bytes before = common::read_file(out);
    r = strip_testing::run(setmix::main, "setmix", {in, out, "Snare=vol:-6"});
    EXPECT_EQ(r.status, 1);
    // Refused inside edit_file, after parsing, hence "No file kept."; a fault in the arguments
    // further down says "No file written."
    EXPECT_EQ(r.out, "REFUSED: IN has no track named 'Snare'\nNo file kept.\n");
    EXPECT_EQ(common::read_file(out), before);
    r = strip_testing::run(setmix::main, "setmix", {in, out, "Kick"});
    EXPECT_EQ(r.out, "REFUSED: not TRACK=SETTINGS: 'Kick'\nNo file written.\n");
    EXPECT_EQ(strip_testing::run(setmix::main, "setmix", {in, out}).status, 2);
    // One argument too many for the reading form, so it falls through to the usage text.
    EXPECT_EQ(strip_testing::run(setmix::main, "setmix", {"--read", in, "extra"}).status, 2);
}

TEST(DeveloperCommands, RefusalsInOneTable) {
    sorvant_testing::TempDir dir;
    const std::string in = dir / "in.zud", out = dir / "out.zud", link = dir / "link.zud";
    common::write_file(in, strip_testing::session_of({{"Dry", 1}, {"Audio 1", 1}}));
    // A second name for IN: writing through it would change the source, though the two paths
    // differ as text.
    std::filesystem::create_symlink(in, link);
    std::vector<std::string> many{in, out, "Audio 1", "0"};
    // Runs from 0 to 30000 inclusive, which makes 30001 breakpoints.
    for (int k = 0; k <= 30000; ++k) many.push_back(std::to_string(k) + "=0");
    using Main = std::function<int(const std::vector<std::string>&)>;
    struct Row {
        Main main;
        std::vector<std::string> args;
        int status;
        std::string printed;
    };
    // The status is part of each tool's behaviour: a bad setting gives 1 from setmix and setdepth
    // but 2 from setmute. Writing over the source gives 2 from all four, whether it is reached by
    // a link, by another spelling of the path or as the manifest.
    const std::vector<Row> rows = {
        {setmix::main, {in, out, "Dry=vol:12.1"}, 1,
         "REFUSED: a fader of 12.1 dB: only -120.0 to +12.0 and -inf were taught\nNo file written.\n"},
        {setmute::main, {in, out, "Dry=yes"}, 2, "not TRACK=on or TRACK=off: 'Dry=yes'\n"},
        {setdepth::main, {in, out, "5.0"}, 1, "REFUSED: a pan depth is one of 2.5, 3.0, 4.5, 6.0, not '5.0'\n"},
        {setauto::main, many, 1, "REFUSED: 30001 breakpoints: more than this tool writes\n"},
        {setmix::main, {in, link, "Dry=vol:-6"}, 2, "refusing to write over the source\n"},
        {setmix::main, {in, out, "Dry=vol:-6", "--manifest", link}, 2, "refusing to write over the source\n"},
        {setmute::main, {in, link, "Dry=on"}, 2, "refusing to write over the source\n"},
        {setdepth::main, {in, link, "6.0"}, 2, "refusing to write over the source\n"},
        {setauto::main, {in, link, "Audio 1", "0", "1=0"}, 2, "refusing to write over the source\n"},
        {setauto::main, {in, dir / "IN.zud/../in.zud", "Audio 1", "0", "1=0"}, 2, "refusing to write over the source\n"}};
    const Bytes kept = common::read_file(in);
    for (const auto& r : rows) {
        const auto got = strip_testing::run(r.main, "tool", r.args);
        EXPECT_EQ(got.status, r.status) << r.args.at(2);
        EXPECT_EQ(got.out, r.printed) << r.args.at(2);
        // OUT is never created by any row, so a file found here comes from the row just run or one
        // before it.
        EXPECT_FALSE(std::filesystem::exists(out)) << r.args.at(2);
    }
    // Checked after the whole table, as several rows point an output at IN itself.
    EXPECT_EQ(common::read_file(in), kept);
}

}  // namespace
