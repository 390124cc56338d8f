#include "sorvant/writers/mix/setauto.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "sorvant/testing/strip_testing.hpp"
#include "sorvant/writers/tracks/addaux.hpp"
#include "sorvant/writers/tracks/addmaster.hpp"
#include "sorvant/writers/routing/addsend.hpp"
#include "sorvant/testing/temp_testing.hpp"

namespace {

using addclip_testing::refusal;
using common::Bytes;
using setauto::Breakpoints;
using setauto::Lane;
using strip_testing::session_of;

const Bytes& two() {
    static const Bytes raw = session_of({{"Audio 1", 1}, {"Pad", 2}});
    return raw;
}

const Bytes EMPTY = common::unhex("01 46 01 00 14 00 00 00 00 00 01 00 00 00 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");

TEST(SetautoLane, RunsBothWays) {
    const Bytes two_points = setauto::build(EMPTY, -60, {{48000, -30}, {96000, 0}});
    EXPECT_EQ(common::hex(two_points),
              "0146010020000000000003000000020002000000000000000000c4ff80bb0000e2ff0077010000000000");
    EXPECT_EQ(setauto::parse(two_points, "x"), (Lane{-60, {{48000, -30}, {96000, 0}}}));
    const Bytes ticks = common::unhex("01 46 01 00 14 00 00 00 01 00 01 00 00 00 02 00 00 00 00 10 a5 d4 e8 00 00 00 00 00 00 00");
    EXPECT_TRUE(setauto::lane_in_ticks(setauto::build(ticks, 0, {{5, 1}})));
    Breakpoints many;
    for (std::int64_t k = 0; k < 30000; ++k) many.emplace_back(k, 0);
    EXPECT_EQ(setauto::build(EMPTY, 0, many).size(), 180030u);
    many.emplace_back(30000, 0);
    EXPECT_EQ(refusal([&] { setauto::build(EMPTY, 0, many); }), "30001 breakpoints: more than this tool writes");
    EXPECT_EQ(refusal([&] { setauto::build(two_points, 0, {}); }), "the lane holds breakpoints already");
    const std::vector<std::pair<Bytes, std::string>> bad = {
        {EMPTY.substr(0, 20), "x: the lane does not begin as taught (0146010014000000000001000000020000000000)"},
        {Bytes(EMPTY).replace(16, 2, Bytes("\x01\x00", 2)) + Bytes(6, '\0'),
         "x: the lane's lengths do not agree with its count 1"},
        {Bytes(EMPTY).replace(8, 2, Bytes("\x01\x00", 2)), "x: the lane's base is not one taught (0000000000000000)"}};
    for (const auto& [d, why] : bad) EXPECT_EQ(refusal([&] { setauto::parse(d, "x"); }), why);
}

TEST(SetautoWriters, VolumeWithPansMuteAndPan) {
    const Lane pan{-20, {{100, -10}, {200, 0}}};
    std::map<Bytes, setauto::PanSpec> pans{{Bytes("Audio 1"), pan}};
    auto [vol, log] = setauto::set_volume(two(), {{Bytes("Audio 1"), -60, {{48000, -60}, {96000, 0}}}}, pans);
    EXPECT_EQ(log, (std::vector<std::string>{
                       "track 'Audio 1': pan lane, 2 breakpoint(s) from sample 100 to 200, the pan before them -20",
                       "track 'Audio 1': volume lane, 2 breakpoint(s) from sample 48000 to 96000, the fader before them "
                       "-6.0 dB"}));
    EXPECT_EQ(setauto::read_volume(vol, Bytes("Audio 1")), (Lane{-60, {{48000, -60}, {96000, 0}}}));
    {
        ptxtree::Tree tree(ptxtree::unscramble(vol));
        const auto strip = setauto::find(tree, Bytes("Audio 1"));
        EXPECT_EQ(setauto::parse(setauto::pan_lanes(strip).at(0)->parts.at(0).raw()->data, "x"), pan);
        // The strip's own values stand where the lanes begin.
        const stripvalues::Places p = stripvalues::fields_of(strip.holder(), "x", std::vector<std::string>{});
        EXPECT_EQ(blocks::u32(p.rec->data, 87), static_cast<std::uint32_t>(-60));
        EXPECT_EQ(blocks::u32(p.rec->data, 13), static_cast<std::uint32_t>(-20));
    }
    // The lanes are written while all three are empty: once is all.
    EXPECT_EQ(refusal([&] { setauto::set_volume(vol, {{Bytes("Audio 1"), 0, {}}}); }),
              "track 'Audio 1': the volume lane is not one 30-byte run (it holds breakpoints, or is of another form)");

    auto [muted, mlog] = setauto::set_mute(two(), {{Bytes("Pad"), 1, {{96000, 0}, {240000, 1}}}});
    EXPECT_EQ(mlog[0], "track 'Pad': mute lane, 2 breakpoint(s); MUTED at the start");
    {
        ptxtree::Tree tree(ptxtree::unscramble(muted));
        const stripvalues::Places p = stripvalues::fields_of(setauto::find(tree, Bytes("Pad")).holder(), "x", std::vector<std::string>{});
        EXPECT_EQ(p.rec->data[5], 1);
        EXPECT_EQ(p.rec->data[91], 1);
    }

    setauto::Knobs knobs{{"panr", Lane{50, {{10, 60}}}}};
    auto [panned, plog] = setauto::set_pan(two(), {{Bytes("Pad"), knobs}});
    EXPECT_EQ(plog[0], "track 'Pad': right knob's pan lane, 1 breakpoint(s) from sample 10 to 10, the pan before them +50");

    const std::vector<std::pair<std::function<void()>, std::string>> refusals = {
        {[&] { setauto::set_volume(two(), {{Bytes("Audio 1"), 121, {}}}); }, "track 'Audio 1': a breakpoint out of range"},
        {[&] { setauto::set_volume(two(), {{Bytes("Audio 1"), 0, {{4294967296LL, 0}}}}); },
         "track 'Audio 1': a breakpoint out of range"},
        {[&] { setauto::set_volume(two(), {{Bytes("Audio 1"), 0, {{-1, 0}}}}); }, "track 'Audio 1': a breakpoint out of range"},
        // A lane both out of range and out of order is refused for its range.
        {[&] { setauto::set_volume(two(), {{Bytes("Audio 1"), 0, {{10, 0}, {5, -1441}}}}); },
         "track 'Audio 1': a breakpoint out of range"},
        {[&] { setauto::set_volume(two(), {{Bytes("Audio 1"), 0, {{5, 0}, {5, 1}}}}); },
         "track 'Audio 1': the breakpoints are not in rising order, each at its own sample"},
        {[&] { setauto::set_mute(two(), {{Bytes("Pad"), 0, {{3, 1}, {3, 0}}}}); },
         "track 'Pad': the breakpoints are not in rising order"},
        {[&] { setauto::set_pan(two(), {{Bytes("Pad"), Lane{0, {{3, 20}, {9, -101}}}}}); },
         "track 'Pad': a pan breakpoint out of range"},
        {[&] { setauto::set_volume(two(), {{Bytes("Bass"), 0, {}}}); }, "0 tracks are named 'Bass'"},
        {[&] { setauto::set_mute(two(), {{Bytes("Pad"), 2, {}}}); }, "track 'Pad': a mute breakpoint out of range"},
        {[&] { setauto::set_pan(two(), {{Bytes("Pad"), setauto::Knobs{{"panl", Lane{0, {}}}}}}); },
         "a pan automation of another kind than the left and the right knob's"},
        {[&] { setauto::set_pan(two(), {{Bytes("Pad"), Lane{101, {}}}}); }, "track 'Pad': a pan breakpoint out of range"},
        {[&] { setauto::set_modes(two(), {{Bytes("Pad"), 6, 0}}); }, "a mode of 6, trim 0"}};
    for (const auto& [f, why] : refusals) EXPECT_EQ(refusal(f), why);

    // The pan items of a spec: one knob's lane as "pan", a map's left knob before its right; a map
    // that is empty or names another knob is refused.
    using Items = std::vector<std::tuple<std::string, int, Breakpoints>>;
    EXPECT_EQ(setauto::pan_spec(Lane{-20, {{100, -10}}}), (Items{{"pan", -20, {{100, -10}}}}));
    EXPECT_EQ(setauto::pan_spec(setauto::Knobs{{"panr", Lane{5, {}}}, {"pan", Lane{-5, {{1, 0}}}}}),
              (Items{{"pan", -5, {{1, 0}}}, {"panr", 5, {}}}));
    for (const setauto::Knobs& bad : {setauto::Knobs{}, setauto::Knobs{{"pan", Lane{}}, {"width", Lane{}}}})
        EXPECT_EQ(refusal([&] { setauto::pan_spec(bad); }), "a pan automation of another kind than the left and the right knob's");
}

// The lane steps on a held session write the bytes and say the lines the steps on stored bytes
// do, one after another on the same tree; a refusal leaves the held session as it was.
TEST(SetautoWriters, HeldSessionWritesWhatTheStoredStepsWrite) {
    const std::vector<setauto::LaneWant> mutes{{Bytes("Pad"), 1, {{96000, 0}, {240000, 1}}}};
    const std::vector<setauto::PanWant> pans{{Bytes("Pad"), setauto::Knobs{{"pan", Lane{-30, {{5, -40}}}},
                                                                           {"panr", Lane{50, {{10, 60}, {20, 70}}}}}}};
    const std::vector<setauto::LaneWant> volumes{{Bytes("Audio 1"), -60, {{48000, -60}, {96000, 0}, {96001, -1440}}}};
    const std::map<Bytes, setauto::PanSpec> with{{Bytes("Audio 1"), Lane{-20, {{100, -10}, {200, 0}}}}};

    std::vector<std::string> want_log;
    Bytes want = two();
    auto step = [&](setauto::Result got) {
        want = std::move(got.first);
        want_log.insert(want_log.end(), got.second.begin(), got.second.end());
    };
    step(setauto::set_mute(want, mutes));
    step(setauto::set_pan(want, pans));
    step(setauto::set_volume(want, volumes, with));

    ptxtree::Held s = ptxtree::hold(two());
    std::vector<std::string> log;
    auto said = [&](const std::vector<std::string>& lines) { log.insert(log.end(), lines.begin(), lines.end()); };
    said(setauto::set_mute(s, mutes));
    const Bytes before = s.raw();
    // A refusal half way through the wants: the first track's lane is not kept.
    EXPECT_EQ(refusal([&] {
                  setauto::set_volume(s, {{Bytes("Audio 1"), 0, {{1, 0}}}, {Bytes("Bass"), 0, {}}});
              }),
              "0 tracks are named 'Bass'");
    EXPECT_EQ(s.raw(), before);
    EXPECT_EQ(s.tree->serialize(), s.plain.bytes());
    said(setauto::set_pan(s, pans));
    said(setauto::set_volume(s, volumes, with));
    EXPECT_EQ(log, want_log);
    EXPECT_EQ(s.take_raw(), want);
    EXPECT_EQ(setauto::read_volume(want, Bytes("Audio 1")), (Lane{-60, {{48000, -60}, {96000, 0}, {96001, -1440}}}));
    // The lanes are written once, on a held session as on stored bytes.
    const std::string twice = refusal([&] { setauto::set_mute(want, mutes); });
    EXPECT_EQ(twice, "track 'Pad': the pan lane is not one 30-byte run (it holds breakpoints, or is of another form)");
    ptxtree::Held again = ptxtree::hold(want);
    EXPECT_EQ(refusal([&] { setauto::set_mute(again, mutes); }), twice);
}

// The volume lanes and pans a caller holds, written on a held session, are what the step on the
// stored bytes writes of the same lanes: with a pan of one knob, with the two knobs, with none.
TEST(SetautoWriters, LanesTheCallerHoldsWriteWhatTheStoredStepWrites) {
    const Breakpoints vol{{48000, -60}, {96000, 0}, {96001, -1440}};
    const Lane one{-20, {{100, -10}, {200, 0}}};
    const setauto::Knobs knobs{{"pan", Lane{-30, {{5, -40}}}}, {"panr", Lane{50, {{10, 60}, {20, 70}}}}};
    struct Case {
        const char* track;  // the track panned
        std::optional<setauto::PanSpec> spec;
        std::optional<setauto::PanRef> ref;
    };
    const Case cases[] = {{"Audio 1", one, &one}, {"Pad", knobs, &knobs}, {"Pad", std::nullopt, std::nullopt}};
    for (const Case& c : cases) {
        std::map<Bytes, setauto::PanSpec> with;
        std::map<Bytes, setauto::PanRef> held_with;
        if (c.spec) with.emplace(Bytes(c.track), *c.spec);
        if (c.ref) held_with.emplace(Bytes(c.track), *c.ref);
        const setauto::Result want = setauto::set_volume(two(), {{Bytes("Pad"), -60, vol}, {Bytes("Audio 1"), 0, {}}}, with);
        ptxtree::Held s = ptxtree::hold(two());
        const Breakpoints none;
        EXPECT_EQ(setauto::set_volume(s, {{"Pad", -60, &vol}, {"Audio 1", 0, &none}}, held_with), want.second);
        EXPECT_EQ(s.take_raw(), want.first);
    }
    // A refusal leaves the held session as it was.
    ptxtree::Held s = ptxtree::hold(two());
    const Breakpoints falling{{5, 0}, {4, 1}};
    EXPECT_EQ(refusal([&] { setauto::set_volume(s, {{"Pad", 0, &falling}}, {}); }),
              "track 'Pad': the breakpoints are not in rising order, each at its own sample");
    EXPECT_EQ(s.take_raw(), two());
}

TEST(SetautoModes, TheModeRunOfEveryGeneratedStrip) {
    EXPECT_EQ(setauto::read_modes(two()),
              (std::vector<setauto::Mode>{{Bytes("Audio 1"), 1, 0}, {Bytes("Pad"), 1, 0}}));
    auto [out, log] = setauto::set_modes(two(), {{Bytes("Pad"), 2, 0}});
    EXPECT_EQ(log[0], "track 'Pad': automation mode Read -> Touch (byte +1 and +2 of the 0x102d run)");
    EXPECT_EQ(setauto::read_modes(out).at(1), (setauto::Mode{Bytes("Pad"), 2, 0}));
    auto [same, log2] = setauto::set_modes(two(), {});
    EXPECT_EQ(same, two());
    EXPECT_TRUE(log2.empty());
}

TEST(SetautoCommand, WritesAndReadsAVolumeLane) {
    sorvant_testing::TempDir dir;
    const std::string in = dir / "in.zud", out = dir / "out.zud";
    common::write_file(in, two());
    auto r = strip_testing::run(setauto::main, "setauto", {in, out, "Audio 1", "-6", "48000=-6", "96000=0"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              "track 'Audio 1': volume lane, 2 breakpoint(s) from sample 48000 to 96000, the fader before them -6.0 dB");
    r = strip_testing::run(setauto::main, "setauto", {"--read", out, "Audio 1"});
    EXPECT_EQ(r.out, "fader before the first breakpoint -6.0 dB; 2 breakpoint(s)\n  sample 48000: -6.0 dB\n  sample "
                     "96000: +0.0 dB\n");
    const std::vector<std::pair<std::vector<std::string>, std::string>> bad = {
        {{in, dir / "x.zud", "Audio 1", "inf", "1=0"}, "REFUSED: a level of 'inf' dB is not a finite level\n"},
        {{in, dir / "x.zud", "Audio 1", "12.06", "1=0"}, "REFUSED: track 'Audio 1': a breakpoint out of range\n"},
        {{in, dir / "x.zud", "Audio 1", "0", "48000"}, "REFUSED: not SAMPLE=DB: '48000'\n"},
        {{in, dir / "x.zud", "Audio 1", "0", "99999999999999999999=0"},
         "REFUSED: a sample of '99999999999999999999' lies beyond any lane\n"}};
    for (const auto& [args, want] : bad) {
        r = strip_testing::run(setauto::main, "setauto", args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, want);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "x.zud"));
    EXPECT_EQ(strip_testing::run(setauto::main, "setauto", {"--read", out}).status, 2);
    // A session proves nothing against itself.
    r = strip_testing::run([&](const std::vector<std::string>&) { return setauto::check(in, in); }, "check", {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "0 lane(s) with breakpoints\n");
    r = strip_testing::run([&](const std::vector<std::string>&) { return setauto::check(in, out); }, "check", {});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("ok    track 'Audio 1': 2 breakpoint(s), the lane built again from the empty one is Pro Tools' "
                         "42 bytes"),
              std::string::npos)
        << r.out;
}

// ---- send lanes ----

// A session whose mono track 'Vox' sends at -6.0 dB into the bus feeding the aux 'Verb'.
const Bytes& sending() {
    static const Bytes raw = [] {
        Bytes s = session_of({{"Vox", 1}, {"Dry", 1}});
        s = addaux::add_aux(s, Bytes("Verb"), 2).first;
        ptxtree::Tree tree(ptxtree::unscramble(s));
        addsend::SendLog log;
        addsend::add_send(tree, "Vox", "Bus 9-10", Bytes("Verb"), -60, log);
        return ptxtree::scramble(tree.serialize());
    }();
    return raw;
}

TEST(SetautoSends, LevelAndMuteLanesOfASend) {
    const Lane level{-60, {{0, -60}, {48000, -30}, {96000, 0}}};
    const Lane mute{0, {{24000, 1}, {72000, 0}}};
    auto [out, log] = setauto::set_send(sending(), Bytes("Vox"), 1, level, mute);
    EXPECT_EQ(log, (std::vector<std::string>{
                       "the send in slot 1 of 'Vox': level lane, 3 breakpoint(s) from sample 0 to 96000",
                       "the send in slot 1 of 'Vox': mute lane, 2 breakpoint(s) from sample 24000 to 72000"}));
    {
        ptxtree::Tree tree(ptxtree::unscramble(out));
        const auto slots = setauto::send_slots(setauto::find(tree, Bytes("Vox")));
        ASSERT_GE(slots.size(), 2u);
        const auto lanes = blocks::kids(slots[1], 0x260a);
        EXPECT_EQ(setauto::parse(lanes.at(0)->parts.at(0).raw()->data, "x"), level);
        EXPECT_EQ(setauto::parse(lanes.at(1)->parts.at(0).raw()->data, "x"), mute);
    }
    // Neither lane: the bytes as they were, and no line.
    EXPECT_EQ(setauto::set_send(sending(), Bytes("Vox"), 1, std::nullopt, std::nullopt),
              (setauto::Result{sending(), {}}));
    // Mute automation alone.
    EXPECT_EQ(setauto::set_send(sending(), Bytes("Vox"), 1, std::nullopt, mute).second.size(), 1u);

    const std::string label = "the send in slot 1 of 'Vox'";
    const std::vector<std::pair<std::function<void()>, std::string>> refused = {
        {[] { setauto::set_send(sending(), Bytes("Vox"), 0, Lane{-60, {{0, 1}}}, std::nullopt); },
         "the send in slot 0 of 'Vox': no send there"},
        {[] { setauto::set_send(sending(), Bytes("Vox"), 2, Lane{-60, {{0, 1}}}, std::nullopt); },
         "the send in slot 2 of 'Vox': no send there"},
        {[] { setauto::set_send(sending(), Bytes("Vox"), 11, Lane{-60, {{0, 1}}}, std::nullopt); },
         "the send in slot 11 of 'Vox': no send there"},
        {[] { setauto::set_send(sending(), Bytes("Dry"), 1, Lane{-60, {{0, 1}}}, std::nullopt); },
         "the send in slot 1 of 'Dry': no send there"},
        {[] { setauto::set_send(sending(), Bytes("Vox"), 1, Lane{-60, {{10, 1}, {10, 2}}}, std::nullopt); },
         label + ": a level breakpoint out of range or order"},
        {[] { setauto::set_send(sending(), Bytes("Vox"), 1, Lane{-60, {{10, 121}}}, std::nullopt); },
         label + ": a level breakpoint out of range or order"},
        {[] { setauto::set_send(sending(), Bytes("Vox"), 1, std::nullopt, Lane{0, {{10, 2}}}); },
         label + ": a mute breakpoint out of range or order"},
        {[] { setauto::set_send(sending(), Bytes("Vox"), 1, Lane{0, {{10, 1}}}, std::nullopt); },
         label + ": its level is not the value the automation starts from, or it holds breakpoints"},
        {[] { setauto::set_send(sending(), Bytes("Vox"), 1, Lane{-60, {{10, 1}}}, std::nullopt, true); },
         label + ": its level lane counts in samples, the breakpoints given are in ticks"},
    };
    for (const auto& [f, why] : refused) EXPECT_EQ(refusal(f), why);
    // A lane that holds breakpoints already is not written over.
    EXPECT_EQ(refusal([&] { setauto::set_send(out, Bytes("Vox"), 1, level, std::nullopt); }),
              label + ": its level is not the value the automation starts from, or it holds breakpoints");
}

// ---- the master fader's volume lane -------------------------------------------------------------

TEST(SetMasterVolume, WritesTheLaneAndRefusesWhatItWasNotTaught) {
    const Bytes in = addmaster::add_master(session_of({{"A", 1}}), "Master 1", 2, -60).first;
    const Breakpoints pts{{0, -60}, {48000, 0}};
    const auto [out, log] = setauto::set_master_volume(in, -60, pts);
    EXPECT_EQ(log, std::vector<std::string>{
                       "the master fader: volume lane, 2 breakpoint(s) from sample 0 to 48000, the fader before them -6.0 dB"});
    EXPECT_EQ(addmaster::read_master(out), (addmaster::Master{"Master 1", -60}));  // the lane's breakpoints leave the fader
    const std::vector<std::tuple<Bytes, int, Breakpoints, std::string>> cases{
        {session_of({{"A", 1}}), -60, pts, "the session's last track is not a master fader"},
        {in, 0, pts, "the master's fader is not the value the automation starts from"},
        {in, -60, {{0, -1441}}, "a master breakpoint out of range or order"},
        {in, -60, {{0, 121}}, "a master breakpoint out of range or order"},
        {in, -60, {{5, 0}, {5, 1}}, "a master breakpoint out of range or order"},
        {in, -60, {{4294967296LL, 0}}, "a master breakpoint out of range or order"},
        {out, -60, pts, "the lane holds breakpoints already"},
    };
    for (const auto& [raw, init, p, why] : cases) EXPECT_EQ(refusal([&] { setauto::set_master_volume(raw, init, p); }), why);
    EXPECT_EQ(refusal([&] { setauto::set_master_volume(in, -60, {{0, -1440}, {10, 120}}); }), "(no refusal)");
}

}  // namespace
