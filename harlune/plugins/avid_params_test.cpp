#include "harlune/plugins/avid_params.hpp"

#include <gtest/gtest.h>

#include "harlune/testing/testsessions_stock.hpp"

using namespace zud;
using testsessions::param_chunk;
using testsessions::param_entry;

TEST(AvidParams, ParameterList) {
    const Bytes d = param_chunk({{"Cmp Ratio", 4.0}, {"Sc Source", std::int32_t{-2}}, {"EQ Low Gain", -3.5}, {"Cmp Ratio", 2.0}});
    ParamMap map;
    ASSERT_TRUE(read_param_chunk(d, 0, d.size(), map));
    EXPECT_EQ(map, (ParamMap{{"Cmp Ratio", 2.0}, {"Sc Source", -2.0}, {"EQ Low Gain", -3.5}}));  // a later entry replaces
    EXPECT_EQ(param_value(map, "Sc Source", 7), -2);
    EXPECT_EQ(param_value(map, "Missing", 7), 7);

    // Value offsets: a 12-byte "d_" name has its value at entry + 16, an 11-byte "l_" one at + 12.
    EXPECT_EQ(param_entry("abcdefghij", 1.0).size(), 16u + 8);
    EXPECT_EQ(param_entry("abcdefghi", std::int32_t{1}).size(), 12u + 4);
}

TEST(AvidParams, ParameterListsThatStop) {
    ParamMap map;
    // A first entry that is neither "d_" nor "l_": nothing.
    Bytes bad = testsessions::aax_chunk({{"elck", Bytes(4, '\0') + "x_name" + Bytes(10, '\0')}});
    EXPECT_FALSE(read_param_chunk(bad, 0, bad.size(), map));
    EXPECT_TRUE(map.empty());
    // Not tagged "elck", or not a container at all.
    Bytes other = testsessions::aax_chunk({{"abcd", Bytes(4, '\0') + param_entry("Gain", 1.0)}});
    EXPECT_FALSE(read_param_chunk(other, 0, other.size(), map));
    EXPECT_FALSE(read_param_chunk(Bytes(40, '\0'), 0, 40, map));
    // A list cut short keeps the entries read before the cut.
    Bytes list = Bytes(4, '\0') + param_entry("Gain", 1.5) + param_entry("Freq", 100.0);
    list.resize(list.size() - 3);
    Bytes cut = testsessions::aax_chunk({{"elck", list}});
    ASSERT_TRUE(read_param_chunk(cut, 0, cut.size(), map));
    EXPECT_EQ(map, (ParamMap{{"Gain", 1.5}}));
    // The map is emptied first.
    EXPECT_FALSE(read_param_chunk(bad, 0, bad.size(), map));
    EXPECT_TRUE(map.empty());
}

TEST(AvidParams, ClipEffectsLookups) {
    EXPECT_EQ(clip_effect_defaults().size(), 60u);
    EXPECT_STREQ(clip_effect_defaults().front().name, "Phase Switch In/Out");
    EXPECT_STREQ(clip_effect_defaults().back().name, "Fader Volume On/Off");
    const std::vector<ClipEffectParam> p = {{"Input Trim", 0.50005}, {"Unlisted", 0.9}, {"Cmp Ratio", 0.2}, {"Cmp Ratio", 0.7}};
    struct Case {
        const char* name;
        double value;
        bool changed;
    } cases[] = {
        {"Input Trim", 0.50005, false},       // within 1e-4 of its default
        {"Unlisted", 0.9, false},             // not a Clip Effects parameter: never a change
        {"Cmp Ratio", 0.2, true},             // the first pair of the name
        {"Filter 2 Type", 0.333333, false},   // not stored: the default
        {"Neither", 0, false},
        {"Input", 0, false},                  // names match whole
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(clip_effect_value(p, c.name), c.value) << c.name;
        EXPECT_EQ(clip_effect_changed(p, c.name), c.changed) << c.name;
    }
    EXPECT_TRUE(clip_effect_changed({{"Input Trim", 0.5002}}, "Input Trim"));
}

TEST(AvidParams, LanesLostOnDefaults) {
    InsertRecord ins;
    ins.sig = "ABCDwxyz";
    auto lane = [](const char* name, bool points) {
        PluginLane l;
        l.name = name;
        if (points) l.points = {{0, 0.5}};
        return l;
    };
    ins.lanes = {lane("Master Bypass", true), lane("Gain", true), lane("Freq", true), lane("Master Bypass ", true),
                 lane("Global Bypass", false), lane("Q", false)};
    std::map<std::string, std::uint32_t> lanes;
    std::uint32_t bypass = 0;
    count_default_lanes(ins, nullptr, lanes, bypass);
    EXPECT_EQ(bypass, 1u);
    EXPECT_EQ(lanes, (std::map<std::string, std::uint32_t>{{"ABCDwxyz", 3}}));
    PluginRow row;
    row.target = "VST3: Pro-Q 3 (FabFilter)";
    count_default_lanes(ins, &row, lanes, bypass);
    EXPECT_EQ(lanes["VST3: Pro-Q 3 (FabFilter)"], 3u);
    row.target.clear();
    count_default_lanes(ins, &row, lanes, bypass);
    EXPECT_EQ(lanes["ABCDwxyz"], 6u);
    EXPECT_EQ(bypass, 3u);
}
