#include "harlune/rpp/rpp_routing.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "harlune/rpp/rpp_project.hpp"
#include "harlune/stages/conversion.hpp"
#include "harlune/testing/testsessions_clips.hpp"
#include "harlune/testing/testsessions_mixer.hpp"

namespace {

using namespace zud;

StripRouting out_to(const std::string& output) {
    StripRouting r;
    r.output_name = output;
    return r;
}

TEST(Routing, ReceiveOnlyBusesSharingAChannelWithAnUntakenOutputGetNoMainSend) {
    BusReceivers buses;
    buses.channels_by_bus = {{"FX", {1, 2}}, {"FX.L", {1}}, {"Verb", {3, 4}}, {"Keys", {5, 6}}, {"Keys.R", {6}}, {"Spare", {7}}};
    buses.receiver_by_channel = {{5, "Keys Aux"}, {6, "Keys Aux"}};
    const std::vector<StripRouting> slots = {out_to("FX"), out_to("Keys"), out_to(""), out_to("Out 1-2")};
    const std::map<std::string, int> receive_only = {{"FX.L", 4}, {"Verb", 5}, {"Keys.R", 6}, {"Nowhere", 7}};
    std::set<std::string> out = {"Already"};
    add_untaken_output_receivers(buses, slots, receive_only, out);
    // FX is nobody's input, and FX.L is one of its legs; Keys is taken by its aux.
    EXPECT_EQ(out, (std::set<std::string>{"Already", "FX.L"}));

    std::set<std::string> none;
    add_untaken_output_receivers(buses, {out_to("Keys")}, receive_only, none);
    EXPECT_TRUE(none.empty());
}

// Each insert whose key input is wired is keyed with the channel pair of its source: the
// track's first source on 3/4 (offset 0), its further ones on 5/6 and up; a key from the
// track itself reaches nothing.
TEST(Routing, KeyedInsertsAndTheirChannelPairs) {
    Conversion s;
    Options& o = s.options;
    const testsessions::Bytes bytes = testsessions::decoded_session(
        {testsessions::mixer::path_ref(3, "Kick Key"), testsessions::mixer::path_ref(4, "Snare Key"), testsessions::mixer::path_ref(5, "Self")});
    s.session_bytes = bytes;
    for (const char* n : {"Comp", "Kick Key", "Snare Key", "Self"}) {
        OutTrack t;
        t.name = t.key = n;
        s.out_tracks.push_back(t);
    }
    s.project.bus_maps.channels_by_bus = {{"Kick Key", {1, 2}}, {"Snare Key", {3, 4}}, {"Self", {5, 6}}};
    std::vector<InsertRecord> inserts(6);
    const std::int32_t keys[] = {3, 4, 3, -1, 9, 5};  // 9 names no path
    for (std::size_t k = 0; k < inserts.size(); ++k) inserts[k].key_path = keys[k];
    s.inserts_by_track.emplace();
    (*s.inserts_by_track)["Comp"] = {&inserts[0], &inserts[1], &inserts[2], &inserts[3], &inserts[4]};
    (*s.inserts_by_track)["Self"] = {&inserts[5]};
    build_keys_widths_folders(s, o);
    const ProjectState& ps = s.project;
    const struct {
        std::size_t insert;
        bool keyed;
        int offset;
    } want[] = {{0, true, 0}, {1, true, 1}, {2, true, 0}, {3, false, 0}, {4, false, 0}, {5, false, 0}};
    for (const auto& w : want) {
        EXPECT_EQ(ps.keyed_inserts.count(&inserts[w.insert]) != 0, w.keyed) << w.insert;
        const auto it = ps.key_offsets.find(&inserts[w.insert]);
        EXPECT_EQ(it == ps.key_offsets.end() ? 0 : it->second, w.offset) << w.insert;
    }
    EXPECT_EQ(ps.key_source.at("Comp"), 1);
    EXPECT_EQ(ps.extra_key_sources.at("Comp"), std::vector<int>{2});
    EXPECT_EQ(ps.key_source.at("Self"), 3);
    EXPECT_EQ(ps.sidechain_other_source, 1u);  // the unresolved key after Comp's wired one
}

// A mono track's post-fader send at a pan of its own, received after the track's pan: REAPER
// plays the send's sides (Pro Tools' constant power) through the track's pan and the receive's;
// a pre-fader one through the receive's pan alone.
TEST(Routing, AMonoSendsPanIsReceivedAfterItsTracksPan) {
    constexpr double Q = 0.7853981633974483;
    // A mono pan's sides under each law, and REAPER's receive pan on a stereo signal.
    auto pan_sides = [](double p, bool linear) {
        if (!linear) return std::make_pair(std::cos((p + 1) * Q), std::sin((p + 1) * Q));
        const double loud = (1 + std::fabs(p)) / 2, soft = (1 - std::fabs(p)) / 2;
        return p <= 0 ? std::make_pair(loud, soft) : std::make_pair(soft, loud);
    };
    auto receive_sides = [](double x, bool linear) {
        if (linear) return x <= 0 ? std::make_pair(1.0, 1 + x) : std::make_pair(1 - x, 1.0);
        const double t = (x + 1) * Q, v = (1 - 1 / (std::cos(t) + std::sin(t))) / (1 - 1 / std::sqrt(2.0));
        const double k = 1 + (std::sqrt(2.0) - 1) * v;
        return std::make_pair(k * std::cos(t), k * std::sin(t));
    };
    struct Case {
        int track, send;
    } cases[] = {{-30, 24}, {30, -24}, {-90, 90}, {50, 80}, {0, -60}, {70, 0}};
    for (const bool linear : {false, true})
        for (const auto& c : cases) {
            const auto b = after_track_pan(c.track, c.send, linear);
            ASSERT_TRUE(b) << c.track << " " << c.send;
            const auto [tl, tr] = pan_sides(c.track / 100.0, linear);
            const auto [xl, xr] = receive_sides(b->pan, linear);
            const auto [sl, sr] = pan_sides(c.send / 100.0, linear);
            const double g = std::pow(10.0, b->shift_db / 20);
            EXPECT_NEAR(g * tl * xl, sl, 1e-9) << c.track << " " << c.send << " " << linear;
            EXPECT_NEAR(g * tr * xr, sr, 1e-9) << c.track << " " << c.send << " " << linear;
            EXPECT_FALSE(b->lost_db);
        }
    EXPECT_FALSE(after_track_pan(-30, -30)) << "a send at its track's pan is received centred, as before";
    // Panned hard left: the left side at the send's, the right one silent.
    const auto hard = after_track_pan(-100, 0);
    ASSERT_TRUE(hard);
    EXPECT_EQ(hard->pan, 0);
    EXPECT_NEAR(hard->shift_db, -3.0103, 1e-3);
    ASSERT_TRUE(hard->lost_db);
    EXPECT_NEAR(*hard->lost_db, -3.0103, 1e-3);
    EXPECT_FALSE(after_track_pan(-100, 100)) << "nothing of the track's side in the send";
    // A pre-fader send, which REAPER takes before the track's pan, at 0 dB on each side at the centre.
    for (const bool linear : {false, true})
        for (const int send : {0, -100, -60, 24, 100}) {
            const PanAfterTrack b = before_track_pan(send, linear);
            const auto [xl, xr] = receive_sides(b.pan, linear);
            const auto [sl, sr] = pan_sides(send / 100.0, linear);
            const double g = std::pow(10.0, b.shift_db / 20);
            EXPECT_NEAR(g * xl, sl, 1e-9) << send << " " << linear;
            EXPECT_NEAR(g * xr, sr, 1e-9) << send << " " << linear;
        }
    EXPECT_NEAR(before_track_pan(0).shift_db, -3.0103, 1e-3) << "a centred send plays each side 3 dB below its level";
    EXPECT_NEAR(before_track_pan(0, true).shift_db, -6.0206, 1e-3);
}

}  // namespace
