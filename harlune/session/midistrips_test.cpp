#include "harlune/session/midistrips.hpp"

#include <gtest/gtest.h>

#include "harlune/testing/testsessions_mixer.hpp"

namespace {

using namespace testsessions;
using namespace testsessions::mixer;
using zud::MidiStripState;

Bytes muted_record(std::uint32_t word) {
    Patch p;
    p.mute = word;
    return patch(p);
}

std::map<std::string, MidiStripState> states_of(const std::vector<Bytes>& blocks) {
    std::map<std::string, MidiStripState> m;
    zud::find_midi_strips(decoded_session(blocks), m);
    return m;
}

TEST(MidiStrips, MuteStateAndLanesOfTheMixBlocks) {
    struct Case {
        const char* what;
        Bytes inside;
        bool entry, muted, mute_lane, other;
        std::size_t points;
    };
    const Lane mute_moves{0, {{0, 1}, {960000, 0}}, true};
    const std::vector<Case> cases = {
        {"muted", midi_mix(muted_record(1)), true, true, false, false, 0},
        {"a word of 2 is passed over for a later one", midi_mix(muted_record(2) + muted_record(1)), true, true, false, false, 0},
        {"the first accepted record counts", midi_mix(muted_record(0)) + midi_mix(muted_record(1)), true, false, false, false, 0},
        {"a mute lane", midi_mix(lane(mute_moves)), true, false, true, false, 2},
        {"an empty lane at 1", midi_mix(lane({1})), true, false, true, false, 0},
        {"a lane with another value", midi_mix(lane({0, {{0, 2}}})), true, false, false, true, 0},
        {"an empty lane of another value", midi_mix(lane({5})), false, false, false, false, 0},
        {"two lanes in a mix block", midi_mix(lane({1}) + lane({0})), false, false, false, false, 0},
        {"the later mute lane replaces", midi_mix(lane({1})) + midi_mix(lane(mute_moves)), true, false, true, false, 2},
        {"nothing", midi_mix(Bytes(4, '\0')), false, false, false, false, 0},
    };
    for (const auto& c : cases) {
        auto m = states_of({midi_strip({"Keys"}, c.inside)});
        ASSERT_EQ(m.contains("Keys"), c.entry) << c.what;
        if (!c.entry) continue;
        const MidiStripState& s = m.at("Keys");
        EXPECT_EQ(s.muted, c.muted) << c.what;
        EXPECT_EQ(s.has_mute_lane, c.mute_lane) << c.what;
        EXPECT_EQ(s.other_lane, c.other) << c.what;
        EXPECT_EQ(s.mute_lane.points.size(), c.points) << c.what;
        if (c.points) {
            EXPECT_TRUE(s.mute_lane.ticks) << c.what;
        }
    }
}

TEST(MidiStrips, OnlyMidiStripsAndTheLaterOfOneName) {
    Strip aux;
    aux.head.name = "Aux";
    aux.extra = midi_mix(muted_record(1));
    auto m = states_of({channel_strip(aux), instrument_strip(aux, Patch{}), midi_strip({"Keys"}, midi_mix(muted_record(1))),
                        midi_strip({"Keys"}, midi_mix(muted_record(0))), midi_strip({"Keys"}, midi_mix(Bytes(4, '\0')))});
    ASSERT_EQ(m.size(), 1u);
    EXPECT_FALSE(m.at("Keys").muted);  // the second strip replaced the first; the third records nothing
}

}  // namespace
