// The track order the session ends with: the planned order's keys, the order step on a
// session, the routing folders' members and the colour coding step.
#include "sorvant/pipeline/sorvant_ordersteps.hpp"

#include <gtest/gtest.h>

#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/session/tracklists.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"
#include "sorvant/testing/strip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/writers/tracks/addaux.hpp"
#include "sorvant/writers/tracks/colorscheme.hpp"
#include "sorvant/writers/tracks/reorder.hpp"
#include "sorvant/writers/routing/setfolder.hpp"

namespace {

using common::Bytes;
using namespace sorvant;
using namespace sorvant::ordersteps;

// A track or aux record of a name and number, the folder it feeds and whether its main output goes.
template <class Rec>
Rec record(const std::string& name, int n, std::optional<int> infolder, bool clear) {
    Rec r;
    r.name = name;
    r.n = n;
    r.infolder = infolder;
    r.clear = clear;
    return r;
}
TrackRec track(const std::string& name, int n, std::optional<int> infolder = std::nullopt, bool clear = false) {
    return record<TrackRec>(name, n, infolder, clear);
}
AuxRec aux(const std::string& name, int n, std::optional<int> infolder = std::nullopt, bool clear = false) {
    return record<AuxRec>(name, n, infolder, clear);
}
MidiTrackRec midi(const std::string& name, int n) {
    MidiTrackRec m;
    m.name = name;
    m.n = n;
    return m;
}
WideRec wide(const std::string& name, int n, std::vector<std::string> returns = {}) {
    WideRec w;
    w.name = name;
    w.n = n;
    for (const auto& r : returns) w.returns.push_back(WideReturn{r, ".L", 0, 0});
    return w;
}

std::unique_ptr<Plan> empty_plan() { return reader_testing::plan_of(""); }

// ---- the planned order ------------------------------------------------------------------------

TEST(OrderPlan, TracksStandByNumberThenKindThenList) {
    struct Case {
        const char* what;
        std::function<void(Plan&)> fill;
        std::vector<std::string> order;
        std::vector<std::string> log;
    };
    const std::vector<Case> cases = {
        {"one number: audio, aux, MIDI, VCA",
         [](Plan& p) {
             p.vcas.push_back(VcaRec{"Lead", 2, -60});
             p.midi_tracks.push_back(midi("Notes", 2));
             p.auxes.push_back(aux("Verb", 2));
             p.tracks.push_back(track("Vox", 2));
             p.tracks.push_back(track("Kick", 1));
         },
         {"Kick", "Vox", "Verb", "Notes", "Lead"},
         {}},
        {"aux tracks between audio tracks, by project number",
         [](Plan& p) {
             p.tracks = {track("Kick", 1), track("Keys", 3)};
             p.auxes = {aux("Bass", 2), aux("FX", 4)};
         },
         {"Kick", "Bass", "Keys", "FX"},
         {}},
        {"a balance build's aux tracks right after their track",
         [](Plan& p) {
             p.tracks = {track("Gtr", 1), track("Vox", 1), track("Bass", 2)};
             p.bal_names["Gtr"] = {"Gtr (L)", "Gtr (R)"};
         },
         {"Gtr", "Gtr (L)", "Gtr (R)", "Vox", "Bass"},
         {}},
        {"wide tracks below, at and above the last mono or stereo track's number",
         [](Plan& p) {
             p.tracks = {track("Kick", 2), track("Bass", 5)};
             p.auxes = {aux("Verb", 5)};
             p.wides = {wide("Surround", 1, {"Surround (1)", "Surround (2)"}), wide("Atmos", 5, {"Atmos (1)", "Atmos (2)"}),
                        wide("Late", 7)};
         },
         {"Kick", "Bass", "Surround", "Surround (1)", "Surround (2)", "Atmos", "Atmos (1)", "Atmos (2)", "Verb", "Late"},
         {"the wide track 'Surround' stands after the last mono or stereo track in the session, not at its place in the "
          "project"}},
        {"no mono or stereo track: the wide tracks keep their numbers",
         [](Plan& p) {
             p.auxes = {aux("Verb", 2)};
             p.wides = {wide("Surround", 3), wide("Front", 1)};
         },
         {"Front", "Verb", "Surround"},
         {}},
        {"the master's built pan and the master fader last",
         [](Plan& p) {
             p.tracks = {track("Vox", 1)};
             p.master_pan_built = true;
             p.master_name = "Master 1";
         },
         {"Vox", "Master L", "Master R", "Master 1"},
         {}},
        {"no master tracks: an empty master name adds nothing",
         [](Plan& p) {
             p.tracks = {track("Vox", 1)};
             p.master_name = "";
         },
         {"Vox"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = empty_plan();
        c.fill(*p);
        const OrderPlan o = plan_order(*p);
        EXPECT_EQ(o.order, c.order);
        EXPECT_EQ(o.log, c.log);
        // Each line of the log is the account's too, under the moved track's place.
        ASSERT_EQ(o.moved.size(), c.log.size());
        for (std::size_t k = 0; k < o.moved.size(); ++k) EXPECT_EQ(o.moved[k].second, c.log[k]);
        EXPECT_TRUE(o.inserts.empty());
    }
}

TEST(OrderPlan, TheInsertListTakesTracksThenMidiThenAuxThenTheMasterLast) {
    auto p = empty_plan();
    p->tracks = {track("Vox", 1), track("Gtr", 2)};
    auto list = [](std::initializer_list<const char*> plugs) {
        auto l = std::make_shared<std::vector<PlannedInsert>>();
        for (const char* k : plugs) l->push_back({k, {}, {}});
        return l;
    };
    p->tracks[1].eq3 = list({"EQ3", "COMP"});
    p->tracks[0].eq3 = list({"GATE"});
    MidiTrackRec m;
    m.name = "Keys";
    m.n = 3;
    m.eq3 = list({"TAUGHT"});
    p->midi_tracks.push_back(m);
    AuxRec a;
    a.name = "Bus";
    a.n = 4;
    a.eq3 = list({"EQ1"});
    p->auxes.push_back(a);
    p->master_ins = {{"TAUGHT", {}, {"inactive"}}};
    EXPECT_EQ(plan_order(*p).inserts.size(), 5u);  // no master fader: its inserts stay out
    p->master_name = "Master";
    const auto ins = plan_order(*p).inserts;
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& i : ins) got.emplace_back(std::string(i.track.begin(), i.track.end()), i.insert.plug);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                       {"Vox", "GATE"}, {"Gtr", "EQ3"}, {"Gtr", "COMP"}, {"Keys", "TAUGHT"}, {"Bus", "EQ1"}, {"Master", "TAUGHT"}}));
}

// ---- the order step -------------------------------------------------------------------------------

// Audio tracks Kick and Keys, then the aux track Bass, as the adders write them.
const Bytes& adders_session() {
    static const Bytes raw = addaux::add_aux(strip_testing::session_of({{"Kick", 1}, {"Keys", 1}}), Bytes("Bass"), 2).first;
    return raw;
}

std::vector<std::string> names_of(const Bytes& raw) {
    std::vector<std::string> v;
    for (const auto& r : reorder::read(raw)) v.push_back(r.name);
    return v;
}

TEST(OrderStep, TheSessionIsPutInThePlannedOrder) {
    auto p = empty_plan();
    p->tracks = {track("Kick", 1), track("Keys", 3)};
    p->auxes = {aux("Bass", 2)};
    p->auxes[0].where = "track 2 'Bass'";
    const std::string last =
        "track 2 'Bass': made the session's LAST track (the tools make an aux track last); in the project it is track 2";
    p->notes.push_back(last);
    p->order = plan_order(*p).order;
    Log log;
    const Bytes out = put_order(*p, adders_session(), log);
    EXPECT_TRUE(p->reordered);
    // The aux track stands at its project place now, so the planner's note of it is taken back.
    EXPECT_FALSE(reader_testing::has_note(*p, last));
    EXPECT_EQ(names_of(out), (std::vector<std::string>{"Kick", "Bass", "Keys"}));
    EXPECT_EQ(log, (Log{"reorder: 3 tracks reordered: 1 'Kick', 2 'Bass', 3 'Keys'"}));
    EXPECT_NO_THROW(check_order(*p, out, {}));

    // Already in order: the very bytes pass on, nothing is logged.
    Log again;
    EXPECT_EQ(put_order(*p, out, again), out);
    EXPECT_FALSE(p->reordered);
    EXPECT_TRUE(again.empty());
}

TEST(OrderStep, TracksOtherThanThePlannedOnesAreRefused) {
    const std::vector<std::vector<std::string>> orders = {
        {"Kick", "Bass", "Keys", "Pad"}, {"Kick", "Bass"}, {"Kick", "Bass", "Bass"}, {"Kick", "Kick", "Bass", "Keys"}};
    for (const auto& order : orders) {
        auto p = empty_plan();
        p->order = order;
        Log log;
        std::string planned;
        for (const auto& n : order) planned += (planned.empty() ? "'" : ", '") + n + "'";
        try {
            put_order(*p, adders_session(), log);
            ADD_FAILURE() << planned;
        } catch (const Refuse& r) {
            EXPECT_EQ(std::string(r.what()),
                      "the session's tracks ['Kick', 'Keys', 'Bass'] are not the ones planned [" + planned + "]");
        }
        EXPECT_TRUE(log.empty());
    }
}

TEST(OrderStep, TheVcaTeachingIsUndoneWhenTheOrderStepRefuses) {
    sorvant_testing::TempDir d;
    auto p = std::shared_ptr<Plan>(empty_plan());
    p->vcas.push_back(VcaRec{"Lead", 1, -60});
    p->order = {"Kick"};
    Pipeline pl(p, "", d.path(), "S", d.path());
    pl.raw = adders_session();
    EXPECT_THROW(pl.vcas_and_order(), Refuse);
    // The lists are read with VCA masters taught where the plan has them, and only there.
    EXPECT_TRUE(ordersteps::kinds(*p).knows(9));
    EXPECT_FALSE(ordersteps::kinds(*empty_plan()).knows(9));
    EXPECT_FALSE(tracklists::Kinds().knows(9));
}

TEST(OrderStep, TheReadBackRefusesAnotherOrder) {
    auto p = empty_plan();
    p->order = {"Kick", "Bass", "Keys"};
    try {
        check_order(*p, adders_session(), {});
        ADD_FAILURE();
    } catch (const Refuse& r) {
        EXPECT_EQ(std::string(r.what()),
                  "the written session, read back, holds its tracks in the order ['Kick', 'Keys', 'Bass'], not ['Kick', "
                  "'Bass', 'Keys']");
    }
}

// ---- routing folders ---------------------------------------------------------------------------------

TEST(FolderStep, AFolderHoldsTheFeedingChildrenRightAfterIt) {
    struct Case {
        const char* what;
        std::function<void(Plan&)> fill;
        std::vector<setfolder::Want> wants;
        std::vector<std::string> notes;
        std::vector<NotWritten> unwritten;
    };
    const std::string outside =
        " are NOT inside the folder in the session (only audio tracks that feed the folder and stand right after it are "
        "put inside)";
    const std::vector<Case> cases = {
        {"Drums over Kick and Snare",
         [](Plan& p) {
             p.tracks = {track("Vox", 1), track("Kick", 5, 4, true), track("Snare", 6, 4, true)};
             p.auxes = {aux("Drums", 4)};
             p.folder_children[4] = {5, 6};
             p.order = {"Vox", "Drums", "Kick", "Snare"};
         },
         {{Bytes("Drums"), {Bytes("Kick"), Bytes("Snare")}}},
         {"track 4 'Drums': the folder is a ROUTING FOLDER in the session and holds 'Kick', 'Snare'"},
         {}},
        {"a child whose master send is off stands inside, with no main output, also before a later child",
         [](Plan& p) {
             p.tracks = {track("Kick", 2, 1, true), track("Room", 3, std::nullopt, true), track("Snare", 4, 1, true)};
             p.auxes = {aux("Drums", 1)};
             p.folder_children[1] = {2, 3, 4};
             p.folder_parent = {{2, 1}, {3, 1}, {4, 1}};
             p.order = {"Drums", "Kick", "Room", "Snare"};
         },
         {{Bytes("Drums"), {Bytes("Kick"), Bytes("Room"), Bytes("Snare")}}},
         {"track 1 'Drums': the folder is a ROUTING FOLDER in the session and holds 'Kick', 'Room', 'Snare'"},
         {}},
        {"a child that keeps its main output ends the walk, also before a later child that qualifies",
         [](Plan& p) {
             p.tracks = {track("Kick", 2, 1, false), track("Snare", 3, 1, true)};
             p.auxes = {aux("Drums", 1)};
             p.folder_children[1] = {3, 2};
             p.order = {"Drums", "Kick", "Snare"};
         },
         {},
         {},
         {{"track 1 'Drums'", "the folder's child track(s) 2, 3" + outside}}},
        {"a track of another folder between two children, a MIDI child, children listed in rising order",
         [](Plan& p) {
             p.tracks = {track("A", 2, 1, true), track("B", 3, 1, true), track("X", 20, 19, true), track("C", 12, 1, true)};
             p.midi_tracks.push_back(midi("Notes", 13));
             p.auxes = {aux("F", 1), aux("Other", 19)};
             p.folder_children[1] = {2, 3, 13, 12};
             p.order = {"F", "A", "B", "X", "C", "Notes", "Other"};
         },
         {{Bytes("F"), {Bytes("A"), Bytes("B")}}},
         {"track 1 'F': the folder is a ROUTING FOLDER in the session and holds 'A', 'B'"},
         {{"track 1 'F'", "the folder's child track(s) 12, 13" + outside}}},
        {"nested folders A[B,E], B[C,D]",
         [](Plan& p) {
             p.tracks = {track("C", 3, 2, true), track("D", 4, 2, true), track("E", 5, 1, true)};
             p.auxes = {aux("A", 1), aux("B", 2, 1, true)};
             p.folder_children[1] = {2, 5};
             p.folder_children[2] = {3, 4};
             p.order = {"A", "B", "C", "D", "E"};
         },
         {{Bytes("A"), {Bytes("B"), Bytes("E")}}, {Bytes("B"), {Bytes("C"), Bytes("D")}}},
         {"track 1 'A': the folder is a ROUTING FOLDER in the session and holds 'B', 'E'",
          "track 2 'B': the folder is a ROUTING FOLDER in the session and holds 'C', 'D'"},
         {}},
        {"a folder whose aux track is not written, and an aux without children",
         [](Plan& p) {
             p.tracks = {track("Kick", 2, 1, true)};
             p.auxes = {aux("Drums", 1), aux("Verb", 3)};
             p.folder_children[1] = {2};
             p.order = {"Kick", "Verb"};
         },
         {},
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = empty_plan();
        c.fill(*p);
        const auto notes = p->notes.size();
        const auto unwritten = p->not_written.size();
        EXPECT_EQ(plan_folders(*p), c.wants);
        EXPECT_EQ(std::vector<std::string>(p->notes.begin() + static_cast<long>(notes), p->notes.end()), c.notes);
        EXPECT_EQ(std::vector<NotWritten>(p->not_written.begin() + static_cast<long>(unwritten), p->not_written.end()),
                  c.unwritten);
        // Run again on the literal road, the step files nothing twice.
        EXPECT_EQ(plan_folders(*p), c.wants);
        EXPECT_EQ(p->notes.size(), notes + c.notes.size());
        EXPECT_EQ(p->not_written.size(), unwritten + c.unwritten.size());
    }
}

TEST(FolderStep, TheSwitchOffMakesNoFolderAndFilesNothing) {
    reader_testing::Switch off("SORVANT_FOLDERS", "0");
    auto p = empty_plan();
    p->tracks = {track("Kick", 2, 1, true), track("Pad", 3)};
    p->auxes = {aux("Drums", 1)};
    p->folder_children[1] = {2, 3};
    p->order = {"Drums", "Kick", "Pad"};
    const auto notes = p->notes.size();
    const auto unwritten = p->not_written.size();
    EXPECT_TRUE(plan_folders(*p).empty());
    EXPECT_EQ(p->notes.size(), notes);
    EXPECT_EQ(p->not_written.size(), unwritten);
}

TEST(FolderStep, AnInnerFoldersSpanIsKeptAndAFolderMetAgainAddsNothing) {
    auto p = empty_plan();
    p->tracks = {track("C", 3, 2, true), track("E", 5, 1, true)};
    p->auxes = {aux("A", 1), aux("B", 2, 1, true)};
    p->folder_children[1] = {2, 5};
    p->folder_children[2] = {3};
    p->order = {"A", "B", "C", "E"};
    Folders F(*p);
    EXPECT_EQ(F.span_of(p->auxes[1]), 1u);
    const auto [members, span] = F.members_of(p->auxes[0]);
    EXPECT_EQ(members, (std::vector<std::string>{"B", "E"}));
    EXPECT_EQ(span, 3u);
    // A folder that feeds itself and stands twice is not entered again at its second place.
    p->auxes[1].infolder = 2;
    p->folder_children[2] = {2, 3};
    p->order = {"B", "B", "C"};
    Folders G(*p);
    EXPECT_EQ(G.members_of(p->auxes[1]).first, (std::vector<std::string>{"B", "C"}));
}

// ---- the colour coding ----------------------------------------------------------------------------------

TEST(ColorStep, TheCodingsAndTheNoteFollowTheOptions) {
    struct Case {
        std::vector<std::string> words;
        std::pair<int, int> codings;
        std::string note;
    };
    const std::string head = "the session: its Default Track Color Coding is ";
    const std::vector<Case> cases = {
        {{},
         {0, 5},
         head + "None and its Default Clip Color Coding Track Color (Preferences > Display > Color Coding), so a track "
                "with no color of its own is gray and a clip with none takes its track's color, as REAPER draws them"},
        {{"--track-colors", "groups"},
         {3, 5},
         head + "Groups and its Default Clip Color Coding Track Color (Preferences > Display > Color Coding); the "
                "tracks' colors of the project are not written: Pro Tools colors them by its scheme (as asked)"},
        {{"--track-colors", "track-type", "--clip-colors", "clip-list"},
         {4, 7},
         head + "Track Type and its Default Clip Color Coding Clip List Color (Preferences > Display > Color Coding); "
                "the tracks' colors and the items' colors of the project are not written: Pro Tools colors them by its "
                "scheme (as asked)"},
    };
    for (const auto& c : cases) {
        auto p = reader_testing::plan_of("", 48000, sorvant_testing::run_with(c.words));
        Log log;
        const Bytes out = color_scheme(*p, addclip_testing::empty48(), log);
        EXPECT_EQ(colorscheme::read(out), c.codings);
        ASSERT_FALSE(p->notes.empty());
        EXPECT_EQ(p->notes.back(), c.note);
        for (const auto& l : log) EXPECT_EQ(l.rfind("colorscheme: ", 0), 0u) << l;
    }
    reader_testing::Switch off("SORVANT_SCHEME", "0");
    auto p = empty_plan();
    const auto notes = p->notes.size();
    Log log;
    EXPECT_EQ(color_scheme(*p, addclip_testing::empty48(), log), addclip_testing::empty48());
    EXPECT_EQ(p->notes.size(), notes);
}

}  // namespace
