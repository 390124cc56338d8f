// The routing steps of the pipeline: buses beyond the empty session's added in the plan's
// order, aux tracks appended, the sends into them with their automation read back, and each
// aux track's own fader, knobs and mute.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/files.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/session/stripvalues.hpp"
#include "sorvant/testing/pipeline_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/writers/routing/addsend.hpp"
#include "sorvant/writers/mix/setauto.hpp"

namespace {

namespace fs = std::filesystem;
using common::Bytes;
using namespace sorvant;
using namespace sorvant_testing;

struct Routing : PipelineSteps {

    // A plan of two mono tracks, Vox and Dry, and no aux track yet.
    PlanPtr two_tracks() {
        auto root = parse_rpp(project_text("  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME Vox\n  >\n  <TRACK\n    NAME Dry\n  >\n"));
        auto plan = std::make_shared<Plan>(d / "song.rpp", *root, 48000);
        for (auto& t : plan->tracks) t.mix = Mix{};
        return plan;
    }
    static AuxRec aux(const std::string& name, const std::string& bus, std::vector<SendEntry> sends) {
        AuxRec a;
        a.name = name;
        a.n = 9;
        a.bus = bus;
        a.sends = std::move(sends);
        return a;
    }
    static SendEntry send(const std::string& track, int level) {
        SendEntry s;
        s.track = track;
        s.level = level;
        return s;
    }
};

std::vector<std::string> with_prefix(const std::vector<std::string>& log, const std::string& prefix) {
    std::vector<std::string> v;
    for (const auto& l : log)
        if (l.starts_with(prefix)) v.push_back(l);
    return v;
}

TEST_F(Routing, BusesAuxTracksSendsAndTheirMix) {
    PlanPtr plan = two_tracks();
    SendEntry pre = send("Dry", -120);
    pre.pre = true;
    pre.pan = -30;
    SendEntry automated = send("Vox", -60);
    automated.vauto = Lane{-60, {{0, -60}, {48000, -30}, {96000, 0}}};
    AuxRec a = aux("Hall", "Bus 29-30", {automated, pre});
    a.vol = -60;
    a.mute = true;
    a.knobs = std::make_pair(-100, 100);
    AuxRec b = aux("Room", "Bus 27-28", {send("Vox", 0)});
    b.mauto = Lane{0, {{48000, 1}}};
    AuxRec c = aux("Plate", "Bus 9-10", {send("Dry", 0)});  // one of the empty session's buses
    plan->auxes = {a, b, c};
    const Converted got = convert_in(plan);

    // Bus 27-28 is added before Bus 29-30, whatever the order of the aux tracks; Bus 9-10 is not.
    const auto buses = with_prefix(got.mix_log, "addbus: ");
    ASSERT_FALSE(buses.empty());
    const auto at27 = std::find_if(buses.begin(), buses.end(), [](const auto& l) { return l.find("'Bus 27-28'") != l.npos; });
    const auto at29 = std::find_if(buses.begin(), buses.end(), [](const auto& l) { return l.find("'Bus 29-30'") != l.npos; });
    EXPECT_LT(at27, at29);
    for (const auto& l : buses) EXPECT_EQ(l.find("Bus 9-10"), std::string::npos) << l;
    EXPECT_EQ(with_prefix(got.mix_log, "addaux: stereo aux track "),
              (std::vector<std::string>{"addaux: stereo aux track 'Hall', the session's last track",
                                        "addaux: stereo aux track 'Room', the session's last track",
                                        "addaux: stereo aux track 'Plate', the session's last track"}));
    EXPECT_EQ(with_prefix(got.mix_log, "setmix's places on the aux "),
              (std::vector<std::string>{"setmix's places on the aux 'Hall': fader -6.0 dB, MUTED, knobs -100 and +100",
                                        "setmix's places on the aux 'Room': fader +0.0 dB"}));
    EXPECT_EQ(with_prefix(got.mix_log, "setauto: the send"),
              std::vector<std::string>{"setauto: the send in slot 1 of 'Vox': level lane, 3 breakpoint(s) from sample 0 to "
                                       "96000"});
    // The aux step file holds the session with its aux tracks and their sends.
    EXPECT_TRUE(fs::is_regular_file(d / "Song-work/step01-aux.zud"));

    // The written session: three stereo aux tracks after the audio tracks, each fed by its bus.
    const Bytes raw = common::read_file(got.session);
    const ptxtree::Tree tree(ptxtree::unscramble(raw));
    const addsend::Tracks T = addsend::read_tracks(tree);
    std::vector<std::pair<Bytes, unsigned>> kinds;
    for (const auto& t : T.tracks) kinds.emplace_back(t.name, t.kind);
    EXPECT_EQ(kinds, (std::vector<std::pair<Bytes, unsigned>>{{"Vox", 0}, {"Dry", 0}, {"Hall", 2}, {"Room", 2}, {"Plate", 2}}));
    const auto [vox, hall] = addsend::read_back(tree, 0, 2);
    ASSERT_EQ(vox.size(), 2u);
    EXPECT_EQ(vox[0].name, "Bus 29-30");
    EXPECT_EQ(vox[0].level, -60);
    EXPECT_EQ(vox[1].name, "Bus 27-28");
    EXPECT_EQ(vox[1].level, 0);
    ASSERT_TRUE(hall);
    EXPECT_EQ(hall->name, "Bus 29-30");
    const auto [dry, plate] = addsend::read_back(tree, 1, 4);
    ASSERT_EQ(dry.size(), 2u);
    EXPECT_EQ(dry[0].level, -120);
    ASSERT_TRUE(plate);
    EXPECT_EQ(plate->name, "Bus 9-10");
    // The aux tracks' own strips, and Room's mute lane.
    EXPECT_EQ(std::get<0>(stripvalues::strip_state(*T.strips[2], 2, "aux", true)), -60);
    const setauto::StripRef room = setauto::find(tree, Bytes("Room"));
    const auto lanes = blocks::kids(setauto::vol_lane(room, "x").second, 0x260a);
    EXPECT_EQ(setauto::parse(lanes.at(1)->parts.at(0).raw()->data, "x"), (setauto::Lane{0, {{48000, 1}}}));
}

// The aux tracks draw their GUIDs from the digest of the session as they began: on the held
// session, written once after the last, as through the session's bytes one after another.
TEST_F(Routing, TheHeldAndTheLiteralStepsWriteTheSameAuxTracks) {
    PlanPtr plan = two_tracks();
    plan->auxes = {aux("Hall", "Bus 29-30", {send("Vox", -60)}), aux("Room", "Bus 9-10", {send("Dry", 0)}),
                   aux("Plate", "Bus 11-12", {send("Vox", 0)})};
    std::vector<Bytes> written;
    for (bool literal : {false, true}) {
        plan->run->literal_steps = literal;
        fs::remove_all(d / "Song");
        fs::remove_all(d / "Song-work");
        written.push_back(common::read_file(convert_in(plan).session));
    }
    EXPECT_TRUE(written[0] == written[1]) << "the sessions differ";
    const ptxtree::Tree tree(ptxtree::unscramble(written[0]));
    const addsend::Tracks T = addsend::read_tracks(tree);
    ASSERT_EQ(T.tracks.size(), 5u);
    EXPECT_EQ(T.tracks[4].name, "Plate");
}

TEST_F(Routing, NoAuxTrackNoStepAndSendsLeftForLaterSteps) {
    // No aux record: nothing written, no step number taken, no aux step file.
    PlanPtr none = two_tracks();
    const Converted got = convert_in(none, "None");
    EXPECT_TRUE(with_prefix(got.mix_log, "addaux: ").empty());
    for (const auto& e : fs::directory_iterator(d / "None-work"))
        EXPECT_EQ(e.path().filename().string().find("-aux"), std::string::npos);

    // A send from an instrument track waits for its track: the plain send after it feeds the aux.
    PlanPtr plan = two_tracks();
    SendEntry inst = send("Vox", 0);
    inst.inst = true;
    plan->auxes = {aux("Verb", "Bus 9-10", {inst, send("Dry", -30)})};
    const Converted c = convert_in(plan);
    EXPECT_EQ(with_prefix(c.mix_log, "addsend: ").size(), 2u);  // the slot and the aux's input
    const ptxtree::Tree tree(ptxtree::unscramble(common::read_file(c.session)));
    EXPECT_TRUE(addsend::read_back(tree, 0, std::nullopt).first.empty());
    const auto [dry, verb] = addsend::read_back(tree, 1, 2);
    ASSERT_EQ(dry.size(), 1u);
    ASSERT_TRUE(verb);
    EXPECT_EQ(verb->name, "Bus 9-10");
    EXPECT_TRUE(plan->auxes[0].fed);
}

TEST_F(Routing, ARefusedSendLeavesNoSession) {
    PlanPtr plan = two_tracks();
    plan->auxes = {aux("Verb", "Bus 9-10", {send("Nobody", 0)})};
    fs::create_directories(d / "Song");
    fs::create_directories(d / "work");
    EXPECT_THROW(convert(plan, tmpl, d / "Song", "Song", d / "work"), Refuse);
    EXPECT_FALSE(fs::exists(d / "Song/Song.zud"));
}

}  // namespace
