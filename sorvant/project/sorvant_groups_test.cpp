/*
 * Plans small REAPER projects built as text and checks what becomes of their track groups, VCA
 * groups and fader trims. The text helpers put group masks into track blocks, plan_of turns the
 * project into a plan, and the reading helpers compare its groups, VCA masters and filed refusals
 * with literal expectations. The gain split is first tested alone, then through the two planner
 * calls that add Trims to a track. Several tests plan a project twice, with and without an
 * environment setting, so the setting has to be in place before the plan or call that it governs.
 */
#include "sorvant/project/sorvant_groups.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sorvant/project/sorvant.hpp"
#include "sorvant/testing/midi_testing.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"
#include "sorvant/testing/taught_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"

namespace {

using namespace sorvant;
using namespace reader_testing;
using sorvant_testing::EnvVar;

// Each test gets a fresh fixture, and started() runs in SetUp, so it comes before the first
// plan_of of every body.
struct GroupPlanner : ::testing::Test {
    void SetUp() override {
        sorvant_testing::started();
    }
};

// A GROUP_FLAGS line: word k from the map, every other word up to the last 0.
std::string flags(const std::map<int, long long>& words, const char* key = "GROUP_FLAGS") {
    // The map is ordered, so its last key is the highest word wanted. The words are positional, so
    // gaps must be filled: {{0, 4}, {4, 4}} gives "GROUP_FLAGS 4 0 0 0 4". An empty map gives a
    // single 0.
    int last = words.empty() ? 0 : words.rbegin()->first;
    std::string s = std::string("    ") + key;
    // Each value is a bit mask over groups, bit 0 being group 1: 4 means group 3, and 18 (2 + 16)
    // means groups 2 and 5. Under GROUP_FLAGS_HIGH the same bits stand for groups 33 to 64.
    for (int k = 0; k <= last; ++k) s += " " + std::to_string(words.count(k) ? words.at(k) : 0);
    return s + "\n";
}
// The extra lines follow NAME inside the track block and must bring their own indentation and line
// ends, as flags() does.
std::string named(const std::string& name, const std::string& lines = "") {
    return track("    NAME " + name + "\n" + lines);
}
// Each written group as "NAME: MEMBER,MEMBER attrs [@VCA]".
std::vector<std::string> shown(const Plan& p) {
    // Members are set apart by spaces, so a VCA group reads "Group 1: Kick Snare vm @Lead". The
    // order of groups and members is the plan's own, so comparisons with this list check the order
    // too.
    std::vector<std::string> out;
    for (const auto& g : p.groups) {
        std::string s = g.name + ":";
        for (const auto& m : g.members) s += " " + m;
        s += " " + g.attrs + (g.vca ? " @" + *g.vca : "");
        out.push_back(s);
    }
    return out;
}

// Both the place and the whole text must match exactly, so a changed word in a message fails the
// tests that look for it.
bool filed(const Plan& p, const std::string& where, const std::string& what) {
    for (const auto& nw : p.not_written)
        if (nw.first == where && nw.second == what) return true;
    return false;
}

// Boosts in tenths of a dB. The split takes the fewest Trims of at most 6.0 dB and shares the
// tenths evenly, the remainder going one tenth each to the first parts: 130 needs three, 130 / 3
// is 43 with 1 over, so 4.4, 4.3, 4.3. Four Trims end at 240, so 241 has no split.
TEST_F(GroupPlanner, TrimSplitsShareTheExcessLargerPartsFirst) {
    struct Case {
        int excess;
        std::optional<std::vector<double>> gains;
    } cases[] = {
        {1, {{0.1}}},
        {60, {{6.0}}},
        {61, {{3.1, 3.0}}},
        {100, {{5.0, 5.0}}},
        {121, {{4.1, 4.0, 4.0}}},
        {130, {{4.4, 4.3, 4.3}}},
        {181, {{4.6, 4.5, 4.5, 4.5}}},
        {240, {{6.0, 6.0, 6.0, 6.0}}},
        {241, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto split = trim_split(c.excess / 10.0);
        // A mismatch has to stop the test here, since the code below reads both optionals.
        ASSERT_EQ(split.has_value(), c.gains.has_value()) << c.excess;
        if (!split) continue;
        std::vector<double> gains;
        for (const auto& [g, w] : *split) gains.push_back(g);
        EXPECT_EQ(gains, *c.gains) << c.excess;
    }
    // No gain is a valid split of no Trims, which differs from nullopt, the answer for a gain that
    // cannot be made up.
    EXPECT_EQ(trim_split(0.0), std::optional<TrimSplit>(TrimSplit{}));
    // The words of the measured points and between them, and the snapping band at the ends.
    EXPECT_EQ(trim_gain_word(0.0), std::optional<std::string>(std::string("\x41\x30\x4c\x10", 4)));
    // 6.05 dB is on the edge of the 0.05 dB band and takes the word of 6.0 dB; 6.06 is past it and
    // has none. The low end does the same with -12.05.
    EXPECT_EQ(trim_gain_word(6.05), std::optional<std::string>(std::string("\x7f\xff\xff\xfe", 4)));
    EXPECT_EQ(trim_gain_word(6.06), std::nullopt);
    EXPECT_EQ(trim_gain_word(-12.05), std::optional<std::string>(std::string("\xf6\x5d\x97\x64", 4)));
    // Between measured points the word is interpolated linearly in dB. -7.5 lies three quarters of
    // the way from -12 to -6: -161638556 + 0.75 * 625562196 = 307533091, which is 0x12549523.
    EXPECT_EQ(trim_gain_word(-7.5), std::optional<std::string>(std::string("\x12\x54\x95\x23", 4)));
    // The words belong to the split parts and not to the whole gain: 13.0 dB starts with a part of
    // 4.4 dB, and this is the word of 4.4.
    EXPECT_EQ(trim_split(13.0)->at(0).second, std::string("\x6f\xb7\xa9\xa3", 4));
}

// Cuts may use 12 dB for each Trim where boosts have 6, so -30 dB takes three parts and +18.1 dB
// takes four. For cuts "larger" means the larger cut: -30.5 dB is 305 tenths, 101 each with 2
// over, so -10.2, -10.2, -10.1.
TEST_F(GroupPlanner, TrimWordsAndSplitsOfCutsAndTheRangeEnds) {
    const std::string w10("\x02\xcb\x5d\x80", 4);
    EXPECT_EQ(trim_gain_word(-10.0), std::optional<std::string>(w10));
    EXPECT_EQ(trim_gain_word(6.0), std::optional<std::string>(std::string("\x7f\xff\xff\xfe", 4)));
    // The interpolated value is rounded to the nearest integer: 4.3 dB comes to about
    // 1857233981.67 and is written as 1857233982, or 0x6eb3243e.
    EXPECT_EQ(trim_gain_word(4.3), std::optional<std::string>(std::string("\x6e\xb3\x24\x3e", 4)));
    EXPECT_EQ(trim_gain_word(-12.06), std::nullopt);
    // NaN compares false with every bound, so a range check written only as "below or above" would
    // let it through.
    EXPECT_EQ(trim_gain_word(std::nan("")), std::nullopt);
    struct Case {
        double db;
        std::optional<std::vector<double>> gains;
    } cases[] = {
        {-30.0, {{-10.0, -10.0, -10.0}}},
        {-30.5, {{-10.2, -10.2, -10.1}}},
        {-48.0, {{-12.0, -12.0, -12.0, -12.0}}},
        {-48.01, std::nullopt},
        {24.01, std::nullopt},
        {12.25, {{4.1, 4.1, 4.0}}},
        {7.2, {{3.6, 3.6}}},
        {18.1, {{4.6, 4.5, 4.5, 4.5}}},
        {0.04, {{0.0}}},
    };
    // The limits apply to the gain as given, before it is rounded to tenths: -48.01 would round to
    // -48.0, yet it has no split. 12.25 shows the rounding, its parts adding up to 12.2.
    for (const auto& c : cases) {
        const auto split = trim_split(c.db);
        ASSERT_EQ(split.has_value(), c.gains.has_value()) << c.db;
        if (!split) continue;
        std::vector<double> gains;
        for (const auto& [g, w] : *split) gains.push_back(g);
        EXPECT_EQ(gains, *c.gains) << c.db;
    }
    EXPECT_EQ(trim_split(-30.0)->at(2).second, w10);
    // 0.04 dB is not zero, so it still gets one Trim although its gain rounds to 0.0; the word is
    // that of 0 dB.
    EXPECT_EQ(trim_split(0.04)->at(0).second, std::string("\x41\x30\x4c\x10", 4));
}

// The excess is passed in tenths of a dB, and the third argument is the kind of trim, which ends
// up in the insert's label. The planned Trims gather in reaeq under the track's number.
TEST_F(GroupPlanner, FaderTrimsAreFiledOnceAndOnlyWhereTheirStateIsKnown) {
    auto p = plan_of(named("Loud"));
    // The taught Trim has to be in the run's library before the first call, because a mono track's
    // Trims get their state from it.
    taught_testing_helpers::LibraryGiven lib(p->run, {{std::string(TRIM_SIG), taught_testing_helpers::trim_teacher()}});
    TrackRec& tr = p->tracks.at(0);
    EXPECT_EQ(p->fader_trim(tr, 0, "the fader's gain"), std::nullopt);
    const auto split = p->fader_trim(tr, 30, "the fader's gain");
    ASSERT_TRUE(split);
    EXPECT_EQ(split->size(), 1u);
    // A second call of the same kind plans nothing more; another kind adds its own.
    EXPECT_EQ(p->fader_trim(tr, 30, "the fader's gain"), split);
    ASSERT_EQ(p->reaeq.at(1).second.size(), 1u);
    const Insert& trim = p->reaeq.at(1).second[0];
    EXPECT_EQ(p->reaeq.at(1).first, "track 1 'Loud'");
    EXPECT_EQ(trim.label, "Avid Trim (the fader's gain above the top of a Pro Tools fader)");
    EXPECT_EQ(trim.trimgain->first, 3.0);
    EXPECT_TRUE(p->fader_trim(tr, 61, "its volume envelope's level"));
    // 61 tenths need two Trims, and they join the one already planned for the other kind.
    EXPECT_EQ(p->reaeq.at(1).second.size(), 3u);

    // Ten plug-ins ahead: the Trims are still planned, since a chain past ten inserts goes on
    // on aux tracks; the insert planner places them.
    auto q = plan_of(named("Full"));
    taught_testing_helpers::LibraryGiven qlib(q->run, {{std::string(TRIM_SIG), taught_testing_helpers::trim_teacher()}});
    // The entry is filled by hand with ten empty inserts under the same label the planner uses.
    // The reference stays valid while fader_trim appends, so the length can be read through it
    // afterwards.
    auto& chain = q->reaeq.try_emplace(1, "track 1 'Full'", std::vector<Insert>{}).first->second.second;
    chain.resize(10);
    EXPECT_TRUE(q->fader_trim(q->tracks.at(0), 30, "the fader's gain"));
    EXPECT_EQ(chain.size(), 11u);

    // A track listed in pre_src gets no Trim. The call uses a kind not asked for before on this
    // plan, so an answer remembered from an earlier call cannot hide the refusal.
    q->pre_src.insert(1);
    EXPECT_EQ(q->fader_trim(q->tracks.at(0), 10, "its level as its pan moves"), std::nullopt);
    q->pre_src.clear();
    {
        // The setting is read at the time of the call and not when the plan was made: p was
        // planned earlier and still answers none here.
        EnvVar off("SORVANT_FADERTRIM", "0");
        EXPECT_EQ(p->fader_trim(tr, 10, "its level as its pan moves"), std::nullopt);
    }
    // Beyond what four Trims make up: none.
    EXPECT_EQ(p->fader_trim(tr, 241, "its level as its pan moves"), std::nullopt);
}

// Without a Trim teacher a mono track's Trim has no state: none is counted on, and the one record
// filed carries the reason, so that the insert planner names it; asked again, still none.
TEST_F(GroupPlanner, AFaderTrimWithoutItsStateIsNotCountedOn) {
    // No library is given to this plan, which is the one difference from the test above that
    // matters.
    auto p = plan_of(named("Loud"));
    TrackRec& tr = p->tracks.at(0);
    EXPECT_EQ(p->fader_trim(tr, 130, "the fader's gain"), std::nullopt);
    // 130 tenths would take three Trims, but only one record is filed, to carry the reason. The
    // repeated call below must not add a second one.
    ASSERT_EQ(p->reaeq.at(1).second.size(), 1u);
    EXPECT_EQ(p->reaeq.at(1).second[0].why,
              std::optional<std::string>("no Avid Trim is in the plug-in library this converter was given"));
    EXPECT_EQ(p->fader_trim(tr, 130, "the fader's gain"), std::nullopt);
    EXPECT_EQ(p->reaeq.at(1).second.size(), 1u);
    // A stereo track's Trims are the build's multi-mono Trim.
    tr.width = 2;
    EXPECT_TRUE(p->fader_trim(tr, 60, "its volume envelope's level"));
}

// Late Trims go straight to the end of the finished insert list, all or none, once per list.
TEST_F(GroupPlanner, LateTrimsJoinTheFinishedInsertListOncePerList) {
    auto p = plan_of(named("Pad"));
    taught_testing_helpers::LibraryGiven lib(p->run, {{std::string(TRIM_SIG), taught_testing_helpers::trim_teacher()}});
    TrackRec& r = p->tracks.at(0);
    const std::string what = "its VCA lead's volume envelope's level";
    const PlannedInsert other{"EQ3", {}, {}};
    struct Case {
        const char* what;
        std::optional<std::size_t> held;  // the list's length; none: no list
        int excess;
        bool chain2;
        std::optional<std::size_t> after;  // the list's length after; none: nothing added
    } cases[] = {
        {"no list: a new one of the Trims alone", std::nullopt, 130, false, 3},
        {"seven and three make ten", 7, 130, false, 10},
        {"eight and three are past ten", 8, 130, false, std::nullopt},
        {"an insert ahead made the track stereo", 2, 10, true, std::nullopt},
        {"no excess", 2, 0, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        r.eq3.reset();
        if (c.held) {
            r.eq3 = std::make_shared<std::vector<PlannedInsert>>(*c.held, other);
            // This value marks the insert as one that makes the track stereo. That case asks for a
            // single Trim on a list of two, so the count cannot be what refuses it.
            if (c.chain2) r.eq3->back().values.emplace_back("__chain2", true);
        }
        // The map is keyed by address, so each case starts with an empty one: a list freed by an
        // earlier case may have its address used again.
        std::map<const void*, TrimSplit> done;
        const auto got = p->late_trims(r, c.excess, what, done);
        EXPECT_EQ(got.has_value(), c.after.has_value());
        if (c.after) {
            ASSERT_TRUE(r.eq3);
            EXPECT_EQ(r.eq3->size(), *c.after);
            EXPECT_EQ(r.eq3->back().plug, "TAUGHT");
            // Both cases that succeed ask for 130 tenths, hence three parts whatever the list held
            // before.
            EXPECT_EQ(got->size(), 3u);
        } else {
            // A refusal leaves the list as it was: the same length, or still no list at all. A
            // partly added set of Trims would leave the level wrong.
            EXPECT_EQ(r.eq3 ? std::optional<std::size_t>(r.eq3->size()) : std::nullopt, c.held);
        }
    }
    // Two records of one REAPER track share their list: the second call adds nothing and gives the
    // first one's split.
    r.eq3 = std::make_shared<std::vector<PlannedInsert>>();
    // Copying the record copies the shared pointer, so both records refer to one insert list.
    TrackRec layer = r;
    std::map<const void*, TrimSplit> done;
    const auto first = p->late_trims(r, 61, what, done);
    ASSERT_TRUE(first);
    EXPECT_EQ(p->late_trims(layer, 61, what, done), first);
    EXPECT_EQ(r.eq3->size(), 2u);
    // The list and the map are both emptied after the track enters pre_src, so neither a full list
    // nor a remembered split can account for the result.
    p->pre_src.insert(r.n);
    r.eq3->clear();
    done.clear();
    EXPECT_EQ(p->late_trims(r, 61, what, done), std::nullopt);
    EXPECT_TRUE(r.eq3->empty());
}

// Kick, Snare and Hat as tracks 4 to 6 of REAPER track group 3.
TEST_F(GroupPlanner, LinkSetsOfOneGroupAreNumberedAfterIt) {
    // The value 4 is the bit of group 3. All three tracks link volume through words 0 and 1, but
    // only Kick and Snare link mute through words 4 and 5. A Pro Tools group has one member list
    // for all its attributes, so the two sets need two groups.
    auto p = plan_of(named("A") + named("B") + named("C") + named("Kick", flags({{0, 4}, {1, 4}, {4, 4}, {5, 4}})) +
                     named("Snare", flags({{0, 4}, {1, 4}, {4, 4}, {5, 4}})) + named("Hat", flags({{0, 4}, {1, 4}})));
    EXPECT_EQ(shown(*p), (std::vector<std::string>{"Group 3: Kick Snare m", "Group 3.2: Kick Snare Hat v"}));
    EXPECT_TRUE(has_note(*p, "REAPER track group 3: written as the Pro Tools group 'Group 3' over 'Kick', 'Snare', "
                             "linking mute"));
    EXPECT_TRUE(has_note(*p, "REAPER track group 3: written as the Pro Tools group 'Group 3.2' over 'Kick', 'Snare', "
                             "'Hat', linking volume"));
    EXPECT_TRUE(p->vcas.empty());
}

// A link is written only when at least two tracks both lead and follow it. Each case breaks this
// in another way, or uses a kind that has no written attribute, and none may produce a group.
TEST_F(GroupPlanner, LinksAPtGroupCannotHoldAreNamed) {
    struct Case {
        std::string tracks;
        std::vector<std::string> lines;
    } cases[] = {
        // Track 2 leads volume, track 3 only follows it.
        {named("A") + named("B", flags({{0, 8}})) + named("C", flags({{1, 8}})),
         {"REAPER track group 4: track(s) 2, 3 only lead or only follow its volume link (a Pro Tools group links both "
          "ways): not linked for volume in the session"}},
        // Pan and width only.
        {named("A", flags({{2, 1}, {3, 1}, {16, 1}})) + named("B", flags({{2, 1}, {3, 1}})),
         {"REAPER track group 1 links pan, width: not written (only volume, mute, solo and automation mode are)"}},
        // One track alone linking volume both ways: nothing.
        {named("A", flags({{0, 1}, {1, 1}})), {}},
        // A kind past the twenty-second, on two tracks: one line for the project.
        {named("A", flags({{23, 1}})) + named("B", flags({{22, 1}})),
         {"track groups: a link of a kind past REAPER's twenty-second (media or razor edits, say): not written"}},
    };
    for (const auto& c : cases) {
        // Only lines filed under "project" are compared, in order and in full, so an extra project
        // line fails as well as a missing one.
        auto p = plan_of(c.tracks);
        EXPECT_TRUE(p->groups.empty());
        std::vector<std::string> got;
        for (const auto& [w, what] : p->not_written)
            if (w == "project") got.push_back(what);
        EXPECT_EQ(got, c.lines);
    }
}

// "Lead" (no items, fader 0.5) leads VCA group 1; Kick and Snare follow it and link volume
// and mute both ways in group 2.
const std::string VCA_PROJECT = named("Lead", "    VOLPAN 0.5 0 -1 -1 1\n" + flags({{20, 1}})) +
                                named("Kick", flags({{0, 2}, {1, 2}, {4, 2}, {5, 2}, {21, 1}})) +
                                named("Snare", flags({{0, 2}, {1, 2}, {4, 2}, {5, 2}, {21, 1}}));

// Words 20 and 21 are VCA lead and VCA follow. Group 1 comes out with "vm" although no volume or
// mute bit is set for it: a VCA group is written with both attributes. Faders are in tenths of a
// dB, so 0.5, which is -6.02 dB, becomes -60.
TEST_F(GroupPlanner, AVcaLeadBecomesAVcaMasterOverItsFollowers) {
    auto p = plan_of(VCA_PROJECT);
    ASSERT_EQ(p->vcas.size(), 1u);
    EXPECT_EQ(p->vcas[0].name, "Lead");
    EXPECT_EQ(p->vcas[0].n, 1);
    EXPECT_EQ(p->vcas[0].vol, -60);
    EXPECT_EQ(shown(*p), (std::vector<std::string>{"Group 1: Kick Snare vm @Lead", "Group 2: Kick Snare vm"}));
    EXPECT_TRUE(has_note(*p, "REAPER track group 1: written as the Pro Tools group 'Group 1' over 'Kick', 'Snare', "
                             "assigned to the VCA master 'Lead' (the project's VCA lead, fader -6.0 dB)"));
    EXPECT_TRUE(has_note(*p, "REAPER track group 2: written as the Pro Tools group 'Group 2' over 'Kick', 'Snare', "
                             "linking volume, mute"));
    EXPECT_TRUE(has_note(*p, "track 1 'Lead': the VCA lead's fader -6.02 dB is written as -6.0 dB (a Pro Tools fader "
                             "moves in tenths of a dB)"));
}

// The lead's fader goes to tenths of a dB and is held within -1440 to 120. A gain of 0 has no
// finite level and is written at the bottom without a message; 5.62341325 is +15 dB, so it is held
// at 120 and named. A muted lead gives 0, whatever its fader says.
TEST_F(GroupPlanner, VcaLeadFadersSettled) {
    struct Case {
        std::string lines;  // the lead's own lines
        int vol;
        std::vector<std::string> lines_filed;
    } cases[] = {
        {"    VOLPAN 0 0 -1 -1 1\n", -1440, {}},
        {"    VOLPAN 5.62341325 0 -1 -1 1\n",
         120,
         {"the VCA lead's fader +15.00 dB: a Pro Tools fader goes from -144 to +12 dB, written at the nearest"}},
        {"    VOLPAN 0.5 0 -1 -1 1\n    MUTESOLO 1 0 0\n",
         0,
         {"the VCA lead is MUTED: REAPER then plays its followers at their own faders, without the lead's fader "
          "(-6.00 dB), so the VCA master is written at 0 dB and the lead's fader is NOT written"}},
    };
    for (const auto& c : cases) {
        auto p = plan_of(named("Lead", c.lines + flags({{20, 1}})) + named("Kick", flags({{21, 1}})));
        ASSERT_EQ(p->vcas.size(), 1u) << c.lines;
        EXPECT_EQ(p->vcas[0].vol, c.vol) << c.lines;
        std::vector<std::string> got;
        for (const auto& [w, what] : p->not_written)
            if (w == "track 1 'Lead'") got.push_back(what);
        EXPECT_EQ(got, c.lines_filed);
    }
}

// One case for each reason: no lead, no follower, two leads, and a lead of two groups. The message
// always lists the followers, because they lose the lead's level; the level itself is given only
// where there is a lead to read it from.
TEST_F(GroupPlanner, VcaGroupsRefusedWithTheirReason) {
    struct Case {
        std::string tracks;
        std::string line;
    } cases[] = {
        {named("A") + named("B", flags({{21, 4}})) + named("C") + named("D", flags({{21, 4}})),
         "REAPER track group 3, a VCA group: NOT written (it has no lead). Its follower(s), track(s) 2, 4, play "
         "WITHOUT the lead's fader in the session"},
        {named("Lead", flags({{20, 1}})),
         "REAPER track group 1, a VCA group: NOT written (it has no follower). Its follower(s), track(s) none, play "
         "WITHOUT the lead's fader in the session (+0.00 dB in the project)"},
        {named("L1", flags({{20, 1}})) + named("L2", flags({{20, 1}})) + named("F", flags({{21, 1}})),
         "REAPER track group 1, a VCA group: NOT written (it has 2 leads (tracks 1, 2): a Pro Tools group is assigned "
         "to one VCA master). Its follower(s), track(s) 3, play WITHOUT the lead's fader in the session (+0.00 dB, "
         "+0.00 dB in the project)"},
        {named("Lead", flags({{20, 18}})) + named("F", flags({{21, 18}})),
         "REAPER track group 5, a VCA group: NOT written (its lead, track 1 'Lead', leads another group too: a Pro "
         "Tools VCA master is assigned to one group). Its follower(s), track(s) 2, play WITHOUT the lead's fader in "
         "the session (+0.00 dB in the project)"},
    };
    for (const auto& c : cases) {
        // In the last case the mask 18 makes one track lead groups 2 and 5, and the refusal looked
        // for is that of group 5.
        auto p = plan_of(c.tracks);
        EXPECT_TRUE(filed(*p, "project", c.line)) << c.line << "\n" << testing::PrintToString(p->not_written);
    }
}

// Lead leads VCA group 1, whose one follower is a VCA lead of no written group and so no
// track of the session; Lead also links volume both ways with Kick and Snare in group 2.
TEST_F(GroupPlanner, AVcaMasterWithoutMembersLeavesTheMadeTracks) {
    // Refusals pass from group to group here. Sub leads group 5 (bit value 16), which has no
    // follower, so Sub is not made; group 1 then has no member left, so Lead's master is dropped;
    // group 2 must in turn lose Lead, leaving Kick and Snare.
    auto p = plan_of(named("Lead", flags({{0, 2}, {1, 2}, {20, 1}})) + named("Sub", flags({{20, 16}, {21, 1}})) +
                     named("Kick", flags({{0, 2}, {1, 2}})) + named("Snare", flags({{0, 2}, {1, 2}})));
    EXPECT_TRUE(p->vcas.empty());
    EXPECT_TRUE(filed(*p, "project", "REAPER track group 1: 0 of its tracks are made in the session: the group "
                                     "'Group 1' is not written"));
    EXPECT_TRUE(filed(*p, "track 1 'Lead'", "the VCA lead of a group that is not written: the track is NOT made"));
    // Group 2 holds only the tracks the session has.
    EXPECT_EQ(shown(*p), (std::vector<std::string>{"Group 2: Kick Snare v"}));
}

// Tracks 1 and 2 link volume, tracks 1 to 3 mute, in every one of the 64 groups: 128 link
// sets. Group 64 is also a VCA group of Lead over tracks 1 and 2.
TEST_F(GroupPlanner, PastTheLimitAVcaSetDropsItsMaster) {
    // All 32 bits set, so one word covers groups 1 to 32, or 33 to 64 in the high line. The type
    // has to be wider than int, as does the 1LL in the shifts: bit 31 does not fit a positive
    // 32-bit int, and the text needs 2147483648.
    const long long all = 4294967295LL;
    const std::string both = flags({{0, all}, {1, all}, {4, all}, {5, all}});
    auto p = plan_of(named("A", both + flags({{0, all}, {1, all}, {4, all}, {5, all}, {21, 1LL << 31}},
                                             "GROUP_FLAGS_HIGH")) +
                     named("B", both + flags({{0, all}, {1, all}, {4, all}, {5, all}, {21, 1LL << 31}},
                                             "GROUP_FLAGS_HIGH")) +
                     named("C", flags({{4, all}, {5, all}}) + flags({{4, all}, {5, all}}, "GROUP_FLAGS_HIGH")) +
                     named("Lead", flags({{20, 1LL << 31}}, "GROUP_FLAGS_HIGH")));
    EXPECT_EQ(p->groups.size(), 104u);
    // Every group gives two sets, so 104 places hold groups 1 to 52 and the last one is "Group
    // 52.2". Group 64 with its VCA set lies past the limit, and its lead must not be left behind
    // as a master without a group.
    EXPECT_EQ(p->groups.back().name, "Group 52.2");
    EXPECT_TRUE(filed(*p, "project", "REAPER track group 53: Pro Tools keeps 104 groups; 'Group 53' is not written"));
    EXPECT_TRUE(p->vcas.empty());
    EXPECT_TRUE(filed(*p, "track 4 'Lead'", "the VCA lead of a group that is not written: the track is NOT made"));
}

TEST_F(GroupPlanner, VcaGroupsFoldedIntoTheirFollowers) {
    // Group 1's lead at 0.5 and group 2's at 1.5; A follows 1, B follows 2, C both; under a
    // pan law that moves no fader.
    const std::string law = "  PANLAW 0.70710678\n  PANLAWFLAGS 3\n";
    const std::string tracks = law + named("L1", "    VOLPAN 0.5 0 -1 -1 1\n" + flags({{20, 1}})) +
                               named("L2", "    VOLPAN 1.5 0 -1 -1 1\n" + flags({{20, 2}})) +
                               named("A", flags({{21, 1}})) + named("B", flags({{21, 2}})) +
                               named("C", flags({{21, 3}}));
    {
        auto p = plan_of(tracks);
        EXPECT_EQ(p->vcas.size(), 2u);
    }
    // From here to the end of the test the setting holds, so it covers the nested project too. The
    // same text planned just above, without it, kept two masters.
    EnvVar many("SORVANT_VCAMANY", "0");
    auto p = plan_of(tracks);
    EXPECT_TRUE(p->vcas.empty());
    EXPECT_TRUE(p->groups.empty());
    ASSERT_EQ(p->tracks.size(), 3u);
    // The leads are not made, so index 0 is A. Gains multiply: A gets 0.5, or -6.0 dB, B gets 1.5,
    // or +3.5 dB, and C, which follows both, gets 0.75, or -2.5 dB.
    EXPECT_EQ(p->tracks[0].mix.vol, std::optional<int>(-60));
    EXPECT_EQ(p->tracks[1].mix.vol, std::optional<int>(35));
    EXPECT_EQ(p->tracks[2].mix.vol, std::optional<int>(-25));
    EXPECT_TRUE(filed(*p, "track 1 'L1'", "a VCA lead whose fader is written into its followers' (more than one VCA "
                                          "group): the track is NOT made"));
    EXPECT_TRUE(has_note(*p, "REAPER track group 1 (VCA, lead track 1 'L1' at -6.02 dB): 2 VCA groups in the project, "
                             "and Pro Tools keeps one VCA master's group (measured): no VCA master is made; the lead's "
                             "fader is written into its followers' faders (track 3 'A', track 5 'C')"));
    // Nested: group 1's followers are group 2's lead and A; group 2's follower is B.
    auto q = plan_of(law + named("L1", "    VOLPAN 0.5 0 -1 -1 1\n" + flags({{20, 1}})) +
                     named("L2", flags({{20, 2}, {21, 1}})) + named("A", flags({{21, 1}})) +
                     named("B", flags({{21, 2}})));
    ASSERT_EQ(q->tracks.size(), 2u);
    EXPECT_EQ(q->tracks[0].mix.vol, std::optional<int>(-60));
    // B follows only L2, whose own fader is at 0 dB, but L2 follows L1, so the -6.0 dB reaches B
    // through it.
    EXPECT_EQ(q->tracks[1].mix.vol, std::optional<int>(-60));
}

// Followers of every kind take the lead's fader: an audio track's fader, an instrument track's
// fader, the two returns that carry a wide track's level; a MIDI track plays no sound of its own
// and is named. Each is weighed against the same project planned with the VCA masters kept.
TEST_F(GroupPlanner, VcaGroupsFoldedIntoFollowersOfEveryKind) {
    sorvant_testing::TempDir d;
    sorvant_testing::put(d / "mono.wav", item_testing::wav(1, 48000, 16, 48000));
    sorvant_testing::put(d / "six.wav", item_testing::wav(6, 48000, 16, 48000));
    auto audio = [](const std::string& file) {
        return item_testing::item_block("      POSITION 0\n      LENGTH 1\n" + item_testing::source(file));
    };
    const std::string notes = midi_testing::item(midi_testing::at(0, 1), midi_testing::note(0, 60, 480));
    const std::string vsti = "    <FXCHAIN\n      <VST \"VSTi: Synth (Maker)\" synth.so 0\n      >\n    >\n";
    // L2 and B are there to make a second VCA group, without which the leads would not be folded.
    // L2 stands at 0 dB, so B also shows that a follower of another group is left unchanged.
    const std::string lines = "  TEMPO 120 4 4\n  PANLAW 0.70710678\n  PANLAWFLAGS 3\n" +
                              named("L1", "    VOLPAN 0.5 0 -1 -1 1\n" + flags({{20, 1}})) +
                              named("L2", flags({{20, 2}})) + named("Aud", flags({{21, 1}}) + audio("mono.wav")) +
                              named("Mid", flags({{21, 1}}) + notes) + named("Ins", flags({{21, 1}}) + vsti + notes) +
                              named("Wid", flags({{21, 1}}) + audio("six.wav")) +
                              named("B", flags({{21, 2}}) + audio("mono.wav"));
    PlanArgs args;
    args.midi = true;
    // This plan has to be made before the setting below. Comparing with it leaves out whatever
    // else affects the faders, so the difference is the lead's -60 alone.
    const auto kept = item_testing::plan_in(d.path(), lines, 48000, args);
    ASSERT_EQ(kept->vcas.size(), 2u);
    EnvVar many("SORVANT_VCAMANY", "0");
    const auto p = item_testing::plan_in(d.path(), lines, 48000, args);
    ASSERT_TRUE(p->vcas.empty());
    // Looks among the audio tracks first and then among the MIDI and instrument tracks. A fader
    // that is not set counts as 0, while a name found in neither is a test failure and not a
    // silent 0.
    auto fader = [](const Plan& q, const std::string& name) {
        for (const auto& t : q.tracks)
            if (t.name == name) return t.mix.vol.value_or(0);
        for (const auto& m : q.midi_tracks)
            if (m.name == name) return m.mix ? m.mix->vol.value_or(0) : 0;
        ADD_FAILURE() << name;
        return 0;
    };
    EXPECT_EQ(fader(*p, "Aud"), fader(*kept, "Aud") - 60);
    EXPECT_EQ(fader(*p, "Ins"), fader(*kept, "Ins") - 60);
    EXPECT_EQ(fader(*p, "B"), fader(*kept, "B"));
    ASSERT_EQ(p->wides.size(), 1u);
    ASSERT_EQ(p->wides[0].returns.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k)
        EXPECT_EQ(p->wides[0].returns[k].fader, kept->wides[0].returns[k].fader - 60) << k;
    EXPECT_TRUE(filed(*p, "track 4 'Mid'", "its VCA leads' faders (-6.02 dB in all) are not written into it: a MIDI "
                                           "track plays no sound of its own, and REAPER's fader does not change its "
                                           "MIDI"))
        << testing::PrintToString(p->not_written);
}

TEST_F(GroupPlanner, TheMasterFollowingAVcaGroupTakesItsLeadsFader) {
    // The master's flags are a line of the project and not of a track, so two of the four leading
    // spaces are cut off.
    auto p = plan_of(flags({{21, 1}}, "MASTER_GROUP_FLAGS").substr(2) +
                     named("VCA", "    VOLPAN 0.5 0 -1 -1 1\n" + flags({{20, 1}})) + named("Kick"));
    ASSERT_TRUE(p->master);
    EXPECT_EQ(*p->master, -60);
    EXPECT_EQ(p->master_vca_leads, (std::set<int>{1}));
    // The master is the group's only follower, so once its fader has taken the lead's level
    // nothing remains for a VCA master to control.
    EXPECT_TRUE(p->vcas.empty());
    EXPECT_TRUE(has_note(*p, "master: it follows REAPER's VCA group(s) 1 (lead track 1 'VCA' at -6.02 dB): a Pro Tools "
                             "master fader joins no group, so the lead's fader is written into the master's: -6.0 dB"));
    EXPECT_TRUE(has_note(*p, "track 1 'VCA': a VCA lead that holds nothing but its fader, which is written into the "
                             "master fader (the master follows its group): the track itself is not made"));
    EnvVar off("SORVANT_MASTERVCA", "0");
    auto q = plan_of(flags({{21, 1}}, "MASTER_GROUP_FLAGS").substr(2) +
                     named("VCA", "    VOLPAN 0.5 0 -1 -1 1\n" + flags({{20, 1}})) + named("Kick"));
    EXPECT_FALSE(q->master);
}

// A comment may have 4095 bytes and is never cut inside a UTF-8 character. With 4093 letters
// before the three-byte sign, that sign takes bytes 4094 to 4096, so the cut goes back to 4093.
TEST_F(GroupPlanner, StripLimitsCutLongCommentsAndNameAuxModes) {
    struct Case {
        std::string comment;
        std::optional<std::size_t> kept;  // none: left whole and nothing filed
    } cases[] = {
        {std::string(4095, 'a'), std::nullopt},
        {std::string(4096, 'a'), 4095},
        {std::string(4094, 'a') + "\xe2\x82\xac", 4094},
        {std::string(4093, 'a') + "\xe2\x82\xac" + "a", 4093},
    };
    for (const auto& c : cases) {
        auto p = plan_of(named("Note"));
        // Planning may have filed lines already; they are cleared so that whatever is found later
        // comes from the direct call to plan_strip_limits.
        p->not_written.clear();
        p->tracks[0].strip.comment = c.comment;
        p->plan_strip_limits();
        EXPECT_EQ(p->tracks[0].strip.comment->size(), c.kept.value_or(c.comment.size()));
        if (c.kept)
            EXPECT_TRUE(filed(*p, "track 1 'Note'",
                              "its comment of " + std::to_string(c.comment.size()) + " bytes is cut to its first " +
                                  std::to_string(*c.kept) + " bytes (the longest this tool writes)"));
        else
            EXPECT_TRUE(p->not_written.empty());
    }
    auto p = plan_of(named("Note"));
    p->not_written.clear();
    // An audio track's mode can be written, so this one must not appear in the result. Among the
    // aux tracks mode 1 is not named either, while 2 is named as Touch and 3 as Latch.
    p->tracks[0].amode = 2;
    for (int mode : {1, 2, 3}) {
        AuxRec a;
        a.where = "track " + std::to_string(mode + 1);
        a.amode = mode;
        p->auxes.push_back(a);
    }
    // A MIDI or instrument track and a wide track are named the same way.
    MidiTrackRec m;
    m.where = "track 5";
    m.amode = 3;
    p->midi_tracks.push_back(m);
    WideRec w;
    w.where = "track 6";
    w.amode = 2;
    p->wides.push_back(w);
    p->plan_strip_limits();
    const std::string touch = "its automation mode (Touch in the session's terms) is NOT written: this tool sets it on "
                              "audio tracks only; it does not change what plays",
                      latch = "its automation mode (Latch in the session's terms) is NOT written: this tool sets it on "
                              "audio tracks only; it does not change what plays";
    // The order is part of the check: aux tracks first, then MIDI and instrument tracks, then wide
    // tracks.
    EXPECT_EQ(whats(*p), (std::vector<std::string>{touch, latch, latch, touch}));
    EXPECT_TRUE(filed(*p, "track 5", latch));
    EXPECT_TRUE(filed(*p, "track 6", touch));
    // The setting turns off both parts of the step: the comment of 5000 bytes goes unreported, and
    // so do the modes of the aux, MIDI and wide tracks still in the plan.
    EnvVar off("SORVANT_STRIPLIMITS", "0");
    p->not_written.clear();
    p->tracks[0].strip.comment = std::string(5000, 'a');
    p->plan_strip_limits();
    EXPECT_TRUE(p->not_written.empty());
}

}  // namespace

namespace {

// A lead of no items with a volume envelope falling from 1 to 0.5 over a second; Kick follows it.
std::string enveloped(const std::string& lead_lines, const std::string& kick_lines = "") {
    // The lead's lines go before its flags and envelope, the follower's before its flags, so a
    // test can add a fader or an envelope to either one without rewriting the project.
    return std::string("  PANLAW 0.70710678\n  PANLAWFLAGS 3\n") +
           named("Lead", lead_lines + flags({{20, 1}}) + "    <VOLENV2\n      ACT 1 -1\n      PT 0 1 0\n      PT 1 0.5 0\n    >\n") +
           named("Kick", kick_lines + flags({{21, 1}}));
}

TEST_F(GroupPlanner, AVcaLeadsEnvelopeGoesIntoItsFollowersAutomation) {
    auto p = plan_of(enveloped(""));
    EXPECT_TRUE(p->vcas.empty());
    EXPECT_TRUE(p->groups.empty());
    ASSERT_EQ(p->tracks.size(), 1u);
    const TrackRec& kick = p->tracks[0];
    // The lead's envelope becomes breakpoints in tenths of a dB: from 0 at gain 1 down to -60 at
    // gain 0.5. The track then has no static fader value, since the automation holds its level.
    ASSERT_TRUE(kick.vauto);
    EXPECT_EQ(kick.vauto->first, 0);
    EXPECT_EQ(kick.vauto->second.back().second, -60);
    EXPECT_FALSE(kick.mix.vol);
    EXPECT_TRUE(has_note(*p, "track 1 'Lead': a VCA lead with a volume envelope (Pro Tools' VCA master automation is "
                             "not taught): no VCA master is made; its fader and envelope are in its followers' volume "
                             "automation (track 2 'Kick')"));
    EXPECT_TRUE(has_note(*p, "track 2 'Kick': its VCA lead track 1 'Lead' (REAPER track group 1) has a volume envelope "
                             "of 2 point(s): the lead's fader (+0.00 dB) and envelope are written into this track's own "
                             "volume automation, " +
                                 std::to_string(kick.vauto->second.size()) + " breakpoint(s), the fader before them +0.0 dB"));

    // Above the top, with no Trim to make up the rest: held at the top and named.
    auto loud = plan_of(enveloped("    VOLPAN 4 0 -1 -1 1\n"));
    EXPECT_TRUE(filed(*loud, "track 2 'Kick'", "with its VCA lead's fader and volume envelope it reaches +12.04 dB, "
                                               "above the top of a Pro Tools fader: written held at +12.0 dB"));

    // A follower with automation of its own refuses the fold, and the group is named with it.
    auto own = plan_of(enveloped("", "    <VOLENV2\n      ACT 1 -1\n      PT 0 1 0\n      PT 1 0.5 0\n    >\n"));
    EXPECT_TRUE(filed(*own, "project",
                      "REAPER track group 1, a VCA group: NOT written (its lead, track 1 'Lead', has a volume envelope, "
                      "and track 2 'Kick' already has volume, mute or pan automation of its own). Its follower(s), "
                      "track(s) 2, play WITHOUT the lead's fader in the session (+0.00 dB in the project)"))
        << testing::PrintToString(own->not_written);
}

}  // namespace
