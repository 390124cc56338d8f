/*
 * Builds small sessions in memory with the test session helpers, runs the bus and send readers
 * over them and compares the records that come back. The byte-level tests go through
 * decoded_session, so each reader sees whole blocks and not loose fields. The receiver tests fill
 * the routings or the BusReceivers maps by hand, which lets them set up clashes of names, ids and
 * channels directly. Expected values follow the order of the stored data, so reordering a
 * fixture's outputs, lanes or paths changes what a test means.
 */
#include "harlune/session/sends.hpp"

#include <gtest/gtest.h>

#include "harlune/testing/testsessions_mixer.hpp"
#include "harlune/testing/testsessions_deep.hpp"

namespace {

using namespace testsessions;
using namespace testsessions::mixer;
using zud::StripRouting;

// The order of outputs matters: the reader takes the first as the strip's main output and the
// later ones as sends. Input references go in through extra.
Strip named(const std::string& name, std::vector<Bytes> outputs = {}, int channels = 1, Bytes extra = {}) {
    Strip s;
    s.head.name = name;
    s.outputs = std::move(outputs);
    s.channels = channels;
    s.extra = std::move(extra);
    return s;
}

// The level is in tenths of a decibel, so -120 is read back as -12.0. An empty path writes no path
// reference at all, which differs from a reference with an empty name.
Bytes out_to(const std::string& path, std::int32_t level = 0, const Bytes& lanes = {}, bool post = true) {
    Fader f;
    f.level = level;
    f.post = post;
    return output(f, path.empty() ? Bytes() : path_ref(1, path), lanes);
}

// The reader appends, so out starts empty and holds nothing but the names found in stored.
std::vector<std::string> buses_of(const Bytes& stored) {
    std::vector<std::string> out;
    zud::find_bus_names(decoded_session({blk(0x2026, stored, 4)}), out);
    return out;
}

std::vector<StripRouting> routings_of(const Bytes& d) {
    std::vector<StripRouting> out;
    zud::find_sends(d, out);
    return out;
}

TEST(BusNames, PairsWhoseHalvesAreStoredAndNamesWithBothChannelMarks) {
    struct Case {
        const char* what;
        Bytes stored;
        std::vector<std::string> expect;
    };
    // The texts after the counted names supply the ".L" and ".R" marks. Bus A-B and Bus 7 have
    // both marks and still yield nothing, so marks alone don't admit them. In the last case Verb
    // is stored first but comes out second, because "B" sorts before "V".
    const std::vector<Case> cases = {
        {"a pair with both halves", counted("Bus 1-2") + counted("Bus 1") + counted("Bus 2"), {"Bus 1-2"}},
        {"a pair missing a half", counted("Bus 1-2") + counted("Bus 1"), {}},
        {"a half alone", counted("Bus 1"), {}},
        {"two-digit halves", counted("Bus 10-11") + counted("Bus 10") + counted("Bus 11"), {"Bus 10-11"}},
        {"letters do not split", counted("Bus A-B") + counted("Bus A") + counted("Bus B") + "Bus A-B.L Bus A-B.R", {}},
        {"a name with both marks", counted("Drums") + "Drums.L Drums.R", {"Drums"}},
        {"a name with one mark", counted("Drums") + "Drums.L", {}},
        {"a default name with marks", counted("Bus 7") + "Bus 7.L Bus 7.R", {}},
        {"a text of 41 bytes", counted(std::string(41, 'x')) + std::string(41, 'x') + ".L" + std::string(41, 'x') + ".R", {}},
        {"a path-like name", counted("Audio Files") + "Audio Files.L Audio Files.R", {}},
        {"in byte order", counted("Verb") + counted("Bus 3-4") + counted("Bus 3") + counted("Bus 4") + "Verb.L Verb.R", {"Bus 3-4", "Verb"}},
    };
    for (const auto& c : cases) EXPECT_EQ(buses_of(c.stored), c.expect) << c.what;
}

TEST(BusNames, SplitBusPair) {
    std::string a, b;
    EXPECT_TRUE(zud::split_bus_pair("Bus 10-11", a, b));
    EXPECT_EQ(a, "Bus 10");
    EXPECT_EQ(b, "Bus 11");
    // Both halves need digits and nothing may follow the second. What a failed split leaves in a
    // and b is not checked.
    for (const char* no : {"Bus 1-", "Bus -2", "Bus A-B", "Bus 1-2a", "Bus12", "Aux 1-2", "Bus 1"}) EXPECT_FALSE(zud::split_bus_pair(no, a, b)) << no;
}

TEST(Sends, MainOutputSendsAndTheirLevels) {
    // Four outputs give one main output and three possible sends. The third has no path, so Verb,
    // the fourth output, ends up as sends[1].
    Bytes d = decoded_session({channel_strip(named("Kick", {out_to("Out 1-2"), out_to("Bus 1-2", -120, {}, false), out_to("", -30), out_to("Verb", 0)}))});
    auto r = routings_of(d);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].name, "Kick");
    EXPECT_EQ(r[0].output_name, "Out 1-2");
    EXPECT_FALSE(r[0].output_unassigned);
    // The strip is the first block here, so this number depends on how many bytes decoded_session
    // writes before its blocks.
    EXPECT_EQ(r[0].start, 20u);
    ASSERT_EQ(r[0].sends.size(), 2u);  // the send without a path is dropped
    EXPECT_EQ(r[0].sends[0].destination, "Bus 1-2");
    EXPECT_DOUBLE_EQ(r[0].sends[0].level_db, -12.0);
    EXPECT_EQ(r[0].sends[0].post_fader, 0);
    EXPECT_EQ(r[0].sends[1].destination, "Verb");
    // No input reference was stored, so the field keeps its default.
    EXPECT_EQ(r[0].input_kind, -1);
}

TEST(Sends, AnOutputThatFailsTheFaderTestIsPassedOver) {
    Fader bad;
    bad.level = 200;
    // The main output is chosen by position: when the first output is refused, the second is not
    // promoted to take its place.
    Bytes d = decoded_session({channel_strip(named("Kick", {output(bad, path_ref(0, "Out 1-2")), out_to("Bus 1-2", -60)}))});
    auto r = routings_of(d);
    EXPECT_EQ(r[0].output_name, "");
    ASSERT_EQ(r[0].sends.size(), 1u);  // the second output still counts as a send
    EXPECT_EQ(r[0].sends[0].destination, "Bus 1-2");

    // A main output that reads well but has no path is reported as unassigned, and not just as an
    // empty name.
    auto unassigned = routings_of(decoded_session({channel_strip(named("Kick", {out_to("")}))}));
    EXPECT_TRUE(unassigned[0].output_unassigned);
    EXPECT_TRUE(routings_of(decoded_session({channel_strip(named(""))})).empty());  // no name, no record
}

TEST(Sends, LanesAndPansOfASend) {
    const Lane level{-60, {{0, -60}}}, mute{0}, pan{-30}, pan2{40};
    // The lanes of a send are told apart by their order: level, mute, then one or two pans.
    // Swapping two of them here would change which field each value lands in.
    auto ungrouped = routings_of(decoded_session({channel_strip(named("Kick", {out_to("Out"), out_to("Bus 1-2", -60, lane(level) + lane(mute) + lane(pan) + lane(pan2))}))}));
    const auto& s = ungrouped[0].sends.at(0);
    EXPECT_EQ(s.level_lane.points.size(), 1u);
    EXPECT_EQ(s.pan, -30);
    EXPECT_EQ(s.pan2, 40);
    EXPECT_EQ(s.pan_form, 2);

    // Grouped sends of a stereo strip: two pan lanes only when the groups' second lanes sit at
    // the sides.
    struct Case {
        std::int16_t second_left, second_right;
        int form;
    };
    // The groups' second lanes at -100 and 100 give two pans. With -50 on the left the send has
    // form 1, and pan2 stays 0 although 40 is stored.
    for (const Case& c : std::vector<Case>{{-100, 100, 2}, {-50, 100, 1}}) {
        Bytes lanes = lane(level) + lane(mute) + lane_group({pan, {c.second_left}}) + lane_group({pan2, {c.second_right}});
        auto r = routings_of(decoded_session({channel_strip(named("Pair", {out_to("Out"), out_to("Bus 1-2", -60, lanes)}, 2))}));
        const auto& g = r[0].sends.at(0);
        EXPECT_EQ(g.pan_form, c.form) << c.second_left;
        EXPECT_EQ(g.pan, -30);
        EXPECT_EQ(g.pan2, c.form == 2 ? 40 : 0);
    }
}

TEST(Sends, TheInputReferenceResolvesAgainstTheIoPaths) {
    Bytes paths = io_path(2, "Bus 1-2", {5, 6}, 11, 22) + io_path(1, "In 1", {1}, 33, 44);
    // The reference to Bus 9-10 comes first but matches no declared path, so the search must go on
    // to the second one instead of giving up.
    Bytes extra = input_ref("Bus 9-10", 99, 99, 2) + input_ref("Bus 1-2", 11, 22, 2);
    auto r = routings_of(decoded_session({paths, channel_strip(named("Verb", {out_to("Out")}, 2, extra))}));
    EXPECT_EQ(r[0].input_name, "Bus 1-2");  // the unknown path is passed over
    EXPECT_EQ(r[0].input_id[0], 11);
    EXPECT_EQ(r[0].input_id[1], 22);
    EXPECT_EQ(r[0].input_kind, 2);
    EXPECT_GT(r[0].input_offset, 0u);
}

// An aux fed by a one-channel bus (a half or a surround leg) refers to it with the byte 1.
TEST(Sends, AOneChannelBusInputCarriesItsChannelCount) {
    // Both paths cover channel 10, so the channel can't tell the pair from its half; the name, id
    // and count byte have to.
    Bytes paths = io_path(2, "Bus 11-12", {10, 11}, 1, 20) + io_path(2, "Bus 11", {10}, 1, 21);
    struct Case {
        const char* path;
        std::int32_t id;
        std::uint8_t byte;
        const char* found;
    } cases[] = {{"Bus 11", 21, 1, "Bus 11"}, {"Bus 11-12", 20, 2, "Bus 11-12"}, {"Bus 11-12", 20, 1, ""}};
    for (const Case& c : cases) {
        auto r = routings_of(decoded_session({paths, channel_strip(named("Gtr (L)", {out_to("Out")}, 2, input_ref(c.path, 1, c.id, c.byte)))}));
        EXPECT_EQ(r[0].input_name, c.found) << c.path << " " << int(c.byte);
        if (*c.found) EXPECT_EQ(r[0].input_kind, 2) << c.path;
    }
}

TEST(SendPaths, NumbersToNames) {
    // Number 3 is stored twice and the later name wins, which leaves one entry in the map.
    Bytes d = decoded_session({path_ref(3, "Out 1-2"), path_ref(0xffff, "None"), path_ref(3, "Out 3-4"), path_ref(4, "Caf\xc3\xa9")});
    std::map<std::int32_t, std::string> paths;
    zud::find_send_paths(d, paths);
    ASSERT_EQ(paths.size(), 1u);  // 0xffff adds nothing; a name that is not printable neither
    EXPECT_EQ(paths[3], "Out 3-4");
}

TEST(BusReceivers, TracksWhoseInputIsTheBus) {
    Bytes paths = io_path(2, "Bus 1-2", {5, 6}, 1, 1) + io_path(2, "Bus 3-4", {7, 8}, 2, 2) + io_path(2, "Twice", {9}, 3, 3) +
                  io_path(2, "Twice", {10}, 4, 4);
    Bytes d = decoded_session({paths});
    std::vector<StripRouting> routings(3);
    routings[0].name = "Verb";
    routings[0].input_name = "Bus 1-2";
    routings[0].input_id[0] = routings[0].input_id[1] = 1;
    routings[0].input_kind = 2;
    routings[1].name = "Left";
    // The name is the half Bus 3 but the id is that of Bus 3-4. The track is therefore filed under
    // "Bus 3" by name and under channels 7 and 8 by id.
    routings[1].input_name = "Bus 3";
    routings[1].input_id[0] = routings[1].input_id[1] = 2;
    routings[1].input_kind = 2;
    routings[2] = routings[1];
    routings[2].name = "Right";
    zud::BusReceivers rx;
    // The list is shorter than routings on purpose: the empty first entry and the missing third
    // fall back to the routings' own names, Verb and Right.
    zud::find_bus_receivers(d, routings, {"", "Left shown"}, rx);
    EXPECT_FALSE(rx.channels_by_bus.contains("Twice"));  // declared twice
    EXPECT_EQ(rx.channels_by_bus.at("Bus 1-2"), (std::vector<std::int32_t>{5, 6}));
    int count = -1;
    EXPECT_EQ(zud::bus_receiver_name(rx, "Bus 1-2", &count), "Verb");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(zud::bus_receiver_name(rx, "Bus 3", &count), "Right");  // a later routing replaces
    EXPECT_EQ(count, 1);
    // Channels 7 and 8 are taken by the routings of Bus 3's id: the last one wins both.
    EXPECT_EQ(zud::bus_receiver_name(rx, "Bus 3-4", &count), "Right");
    // One track holding both channels counts once, since the count is of distinct tracks.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(zud::bus_receiver_name(rx, "Twice", &count), "");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(zud::bus_receiver_name(rx, "Nowhere"), "");

    // Splits the bus by hand: channel 7 now goes to Left shown while channel 8 stays with Right.
    rx.receiver_by_channel[7] = "Left shown";
    EXPECT_EQ(zud::bus_receiver_name(rx, "Bus 3-4", &count), "Left shown");  // the first channel's track
    EXPECT_EQ(count, 2);
}

TEST(BusReceivers, TheTracksTakingPartsOfABusAndTheirChannels) {
    zud::BusReceivers rx;
    rx.channels_by_bus = {{"5.1", {26, 27, 28, 29, 30, 31}}, {"Bus 11-12", {10, 11}}, {"Bus 1-2", {0, 1}}};
    // Channels 26, 28 and 31 of the 5.1 bus have no receiver, so its takers start at positions 1
    // and 3. Channels 29 and 30 share a track and merge into one taker of two channels.
    rx.receiver_by_channel = {{10, "Gtr (L)"}, {11, "Gtr (R)"}, {27, "C"}, {29, "Rears"}, {30, "Rears"}, {0, "Verb"}, {1, "Verb"}};
    auto parts = zud::bus_takers(rx, "Bus 11-12");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].track, "Gtr (L)");
    EXPECT_EQ(zud::bus_taker_channels(parts[0]), 1024);  // the sender's first channel alone
    EXPECT_EQ(zud::bus_taker_channels(parts[1]), 1025);
    parts = zud::bus_takers(rx, "5.1");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].track, "C");
    EXPECT_EQ(zud::bus_taker_channels(parts[0]), 1025);
    EXPECT_EQ(parts[1].track, "Rears");
    EXPECT_EQ(zud::bus_taker_channels(parts[1]), 3);  // the pair from the fourth channel
    zud::BusTaker wide{"W", 1, 4};
    // Four channels make two units of 1024, plus the first channel 1, which gives 2049.
    EXPECT_EQ(zud::bus_taker_channels(wide), 2 * 1024 + 1);
    EXPECT_TRUE(zud::bus_takers(rx, "Bus 1-2").empty());  // taken whole
    EXPECT_TRUE(zud::bus_takers(rx, "Nowhere").empty());
}

}  // namespace

// A strip nested in another is read as a strip of its own: each strip keeps only its own
// output and send, not those of the strips inside it.
TEST(Sends, NestedStripsKeepTheirOwnSends) {
    // The same three strips are laid out nested and side by side, and both layouts must give the
    // same records.
    for (bool nested : {true, false}) {
        // This fixture comes scrambled, unlike those from decoded_session, so it has to be
        // unscrambled before the reader can find its blocks.
        const Bytes d = ptxtree::unscramble(testsessions::deep_strips_session(3, nested));
        std::vector<zud::StripRouting> out;
        zud::find_sends(d, out);
        ASSERT_EQ(out.size(), 3u) << nested;
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(out[k].name, "Strip " + std::to_string(k)) << nested;
            EXPECT_EQ(out[k].output_name, "Out 1-2") << nested;
            // The exact count is the point: with an output and a send in each strip, an outermost
            // strip that also gathered those inside it would report five sends.
            ASSERT_EQ(out[k].sends.size(), 1u) << nested << " " << k;
            EXPECT_EQ(out[k].sends[0].destination, "Bus 1-2");
            EXPECT_DOUBLE_EQ(out[k].sends[0].level_db, -6.0);
        }
    }
}
