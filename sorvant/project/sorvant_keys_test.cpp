/*
 * Tests how keyed compressors and gates, and the extra outputs of instruments, go from a REAPER
 * project into a Pro Tools session plan. Key receives are set apart by take_key_receives,
 * plan_key_auxes and plan_sends give keys from playing tracks a bus, note_keyed lists the keyed
 * plug-ins, and plan_keys writes each key or files a refusal. The stages share the Plan's
 * not_written list and point into it by index, so a line has to be filed before the step that
 * looks it up. Tests that need several plans in a row call SetUp again for a fresh one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/session/stripvalues.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"

namespace {

using namespace sorvant;
using item_testing::EmptyPlan;
using reader_testing::has_note;
using reader_testing::kind_of;
using reader_testing::Switch;
using reader_testing::track;
using reader_testing::whats;

// Filed behind "plug-in ReaComp, " ahead of note_keyed, which ties its entry to that line. The
// planner knows the line by this wording and takes it back once the key is written, so the text
// here must stay equal to the planner's own.
const std::string KEY_NOTE = "its detector input (a key or both): NOT written, Dyn3 listens to the track itself";

// Splits at single spaces. "1 0 1" gives three words, two spaces in a row give an empty word
// between them, a trailing space adds nothing, and an empty string gives an empty list. Field
// positions matter to the planner, so a doubled space in a test string would shift the fields
// after it.
std::vector<std::string> split_words(const std::string& s) {
    std::vector<std::string> v;
    std::size_t at = 0;
    while (at < s.size()) {
        const std::size_t end = s.find(' ', at);
        v.push_back(s.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return v;
}

// The id comes from the plan's own counter, so two receives with the same fields still differ. The
// planner looks up envelopes and lines by this id, so a receive has to be made from the plan it is
// used in.
Recv recv_of(Plan& p, const std::string& fields) { return Recv{p.next_recv_id++, split_words(fields)}; }

// A receive filed bare at the place, as the track reader files every receive.
Recv bare_recv(Plan& p, const std::string& where, const std::string& fields) {
    Recv r = recv_of(p, fields);
    // Field 0 counts tracks from zero while the lines count from one: fields starting "1 0 1" file
    // "receive from track 2". The at(0) throws on an empty field string.
    p.skip(where, "receive from track " + std::to_string(static_cast<int>(std::stod(r.f.at(0))) + 1));
    // The index is that of the line just filed, so this has to follow the skip directly. Another
    // line filed in between would make the receive point at the wrong text.
    p.recv_skip_of[r.id] = p.not_written.size() - 1;
    return r;
}

// The label is the same for each plug, so the lines of a "GATE" or "TAUGHT" insert still read
// "plug-in ReaComp". A keypair of 2 means channels 3/4 and 4 means 5/6; an unset one stands for
// pins that form no pair. The default keyk of 2 is the value note_keyed accepts.
Insert keyed_insert(const std::string& plug, std::optional<int> keypair, std::optional<int> keyk = 2) {
    Insert q;
    q.plug = plug;
    q.label = "ReaComp";
    q.keypair = keypair;
    q.keyk = keyk;
    return q;
}

// The list is shared, not copied: an InsertRef made from it lets plan_keys write values that the
// test then reads through its own pointer. The one insert starts with no values, so anything found
// there later came from the pass.
InsertList one_insert(const std::string& plug = "COMP") {
    return std::make_shared<std::vector<PlannedInsert>>(std::vector<PlannedInsert>{PlannedInsert{plug, {}, {}}});
}

// Gives the first value under the key, or null when there is none, which lets a test tell a
// missing key from one with an empty value. The pointer leads into the list and does not outlive a
// change to it.
const addinsert::Value* value_of(const addinsert::Values& vals, const std::string& key) {
    for (const auto& [k, v] : vals)
        if (k == key) return &v;
    return nullptr;
}

// Compares the place and the whole text, not a part of it, so a line with a reason appended does
// not count as the bare line.
bool has_line(const Plan& p, const std::string& where, const std::string& what) {
    return std::find(p.not_written.begin(), p.not_written.end(), NotWritten{where, what}) != p.not_written.end();
}

// ---- the track reader's key step ---------------------------------------------------------------------

using KeyStep = EmptyPlan;

// A receive is taken as a key when it has at least nine fields, a stereo source on channels 1/2
// (field 7 is 0) and a destination in field 8 equal to the pair of a keyed insert on the track.
// For pair 4, a destination of 4 matches and 2 does not. The rows marked false each break one
// condition.
TEST_F(KeyStep, ReceivesOnKeyPinsBecomeKeyReceives) {
    struct Case {
        std::string plug;
        std::optional<int> keypair;
        std::string fields;
        bool key;
    } cases[] = {
        {"COMP", 2, "0 0 1 0 0 0 0 0 2 -1:U 0 -1", true},
        {"GATE", 4, "0 0 1 0 0 0 0 0 4", true},
        {"TAUGHT", 2, "0 0 1 0 0 0 0 0 2", true},
        {"COMP", 2, "0 0 1 0 0 0 0 2 2", false},     // other source channels
        {"COMP", 2, "0 0 1 0 0 0 0 1024 2", false},  // a mono source
        {"COMP", 2, "0 0 1 0 0 0 0 0 0", false},     // onto channels 1/2
        {"COMP", 4, "0 0 1 0 0 0 0 0 2", false},     // onto other pins than the plug-in's
        {"COMP", 2, "0 0 1 0 0 0 0 0", false},       // eight values
        {"COMP", 2, "0 0 1 0 0 0 0 0 2 -1 0 -1 FOLDER", false},
        {"", 2, "0 0 1 0 0 0 0 0 2", false},  // a ReaEQ that carries a pair
        {"COMP", 0, "0 0 1 0 0 0 0 0 2", false},
        {"COMP", std::nullopt, "0 0 1 0 0 0 0 0 2", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plug + " " + c.fields);
        // The rows share one plan, so the key receives of the row before must go. Its not_written
        // list keeps growing, which is why the line count is taken afresh in each row and not
        // compared with a fixed number.
        plan->keyrecvs.clear();
        TrackRec tr;
        tr.n = 2;
        // The keyed insert comes second, behind one that has no key, so a step that looked at the
        // first insert alone would fail here.
        tr.reaeq = {Insert{}, keyed_insert(c.plug, c.keypair)};
        const std::string where = "track 2 'Keyed'";
        // The first receive has five fields and is never a key. It shows that the step removes the
        // right entry: after a taken key, this one must be what is left.
        std::vector<Recv> recvs{bare_recv(*plan, where, "0 0 1 0 0"), bare_recv(*plan, where, c.fields)};
        const std::uint64_t id = recvs[1].id;
        // skips runs parallel to recvs, one line reference for each receive. Taking a receive out
        // must take out the reference at the same position, or later steps would tie a receive to
        // another one's line.
        std::vector<LineRef> skips{plan->recv_skip_of.at(recvs[0].id), plan->recv_skip_of.at(id)};
        const std::vector<LineRef> all = skips;
        const std::size_t lines = plan->not_written.size();
        Held held;
        held[H_RECV] = 2;
        plan->take_key_receives(tr, recvs, skips, held);
        EXPECT_EQ(plan->not_written.size(), lines);  // the bare line stays for the key passes
        if (c.key) {
            // The count is checked first because operator[] on the next line would add an empty
            // entry for track 2 and hide a missing one.
            ASSERT_EQ(plan->keyrecvs.count(2), 1u);
            ASSERT_EQ(plan->keyrecvs[2].size(), 1u);
            EXPECT_EQ(plan->keyrecvs[2][0].id, id);
            ASSERT_EQ(recvs.size(), 1u);
            EXPECT_NE(recvs[0].id, id);
            EXPECT_EQ(skips, std::vector<LineRef>{all[0]});
            // The held count falls together with the list. Two receives were counted, one became a
            // key, so one is left to be reported as an ordinary receive.
            EXPECT_EQ(held[H_RECV], 1);
        } else {
            EXPECT_TRUE(plan->keyrecvs.empty());
            EXPECT_EQ(recvs.size(), 2u);
            EXPECT_EQ(skips, all);
            EXPECT_EQ(held[H_RECV], 2);
        }
    }
}

TEST_F(KeyStep, SwitchedOffEveryReceiveStays) {
    // The insert and the receive agree on pair 2, so the switch is what keeps the receive in
    // place.
    Switch off("SORVANT_KEY", "0");
    TrackRec tr;
    tr.n = 2;
    tr.reaeq = {keyed_insert("COMP", 2)};
    std::vector<Recv> recvs{bare_recv(*plan, "track 2 'K'", "0 0 1 0 0 0 0 0 2")};
    std::vector<LineRef> skips{0};
    Held held;
    held[H_RECV] = 1;
    plan->take_key_receives(tr, recvs, skips, held);
    EXPECT_TRUE(plan->keyrecvs.empty());
    EXPECT_EQ(recvs.size(), 1u);
    EXPECT_EQ(skips.size(), 1u);
}

// ---- key aux candidates --------------------------------------------------------------------------------

using KeyAuxes = EmptyPlan;

// Nine candidates come from the three given plus six new ones. Of the seven key receives, r3 comes
// from track 5, which only receives and whose bus can serve as it is. The other six come from
// track 1 or from the split track 6, and each gets a candidate, even twin, whose fields equal
// those of r5.
TEST_F(KeyAuxes, EveryKeyFromAPlayingTrackGetsAKeyAuxOfItsOwn) {
    Plan& p = *plan;
    TrackRec vox;
    vox.n = 3, vox.name = "Vox";
    TrackRec src;
    src.n = 1, src.name = "Src";
    p.tracks = {src, vox};
    AuxCand verb;  // a receive-only track: its own bus keys
    verb.n = 5, verb.name = "Verb";
    AuxCand split;  // a track that plays and receives
    split.n = 6, split.name = "Gtr Aux", split.split = true;
    AuxCand own;  // the candidate a track not in the records stands as
    own.n = 8, own.name = "Pads";
    p.aux_cands = {verb, split, own};
    // A MIDI track already holds the name "Vox Key", so numbering for track 3 starts at "Vox Key
    // 2". Names have to be unique across the kinds of track.
    p.midi_names = {"Vox Key"};
    const Recv r1 = recv_of(p, "0 0 1 0 0 0 0 0 2"), r2 = recv_of(p, "0 0 1 0 0 0 0 0 4"),
               r3 = recv_of(p, "4 0 1 0 0 0 0 0 2"), r4 = recv_of(p, "5 0 1 0 0 0 0 0 2"),
               r5 = recv_of(p, "0 0 1 0 0 0 0 0 2"), r6 = recv_of(p, "0 0 1 0 0 0 0 0 2"),
               twin = recv_of(p, "0 0 1 0 0 0 0 0 2");
    p.keyrecvs[3] = {r1, r2, r3, r4};
    // Track 7 is neither in the records nor among the candidates, so its key aux is named by
    // number, "Track 7 Key". Track 8 is found as the candidate "Pads" and gives "Pads Key".
    p.keyrecvs[7] = {r5, twin};
    p.keyrecvs[8] = {r6};
    // Recorded under the receive's id before the pass runs, so that the pass can hand the same
    // envelope to the copy, which has an id of its own.
    p.recv_env[r2.id].mute = Points{Point{0.0, 1.0, 0}};
    p.plan_key_auxes();

    ASSERT_EQ(p.aux_cands.size(), 9u);
    const std::vector<std::pair<std::string, int>> want = {
        {"Vox Key 2", 3}, {"Vox Key 3", 3}, {"Vox Key 4", 3}, {"Track 7 Key", 7}, {"Track 7 Key 2", 7}, {"Pads Key", 8}};
    // The ids follow the track numbers upwards and, within a track, the order of its receives. r3
    // is absent because it makes no candidate.
    const std::vector<std::uint64_t> from = {r1.id, r2.id, r4.id, r5.id, twin.id, r6.id};
    for (std::size_t i = 0; i < want.size(); ++i) {
        const AuxCand& c = p.aux_cands[3 + i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.name, want[i].first);
        EXPECT_EQ(c.n, want[i].second);
        EXPECT_TRUE(c.keyaux);
        EXPECT_EQ(c.keyfrom, from[i]);
        EXPECT_EQ(c.where, "aux track '" + c.name + "' (the key of track " + std::to_string(c.n) + ")");
        EXPECT_EQ(c.what, "the key of track " + std::to_string(c.n));
        EXPECT_EQ(c.panmode, 3);
        EXPECT_EQ(c.vol, 1.0);
        EXPECT_FALSE(c.mute);
        EXPECT_EQ(c.plugins, 0);
        EXPECT_TRUE(c.skips.empty());
        ASSERT_EQ(c.recvs.size(), 1u);
        EXPECT_EQ(c.recvs[0].f.size(), 9u);  // the copy carries no marker
        // The copy delivers onto channels 1/2 of the key aux, whatever pins the original fed. For
        // r2 the original keeps "4" while its copy has "0".
        EXPECT_EQ(c.recvs[0].f[8], "0");
        EXPECT_NE(c.recvs[0].id, from[i]);
    }
    // The key receives keep their pins and are marked with their key aux; the one from a
    // receive-only track is left as it was.
    EXPECT_EQ(p.keyrecvs[3][1].f[8], "4");
    // The marker is appended as a last field and leaves the first nine in place. It holds the aux
    // track's name, by which plan_keys can find the bus later.
    EXPECT_EQ(p.keyrecvs[3][1].f.back(), "KEYAUX:Vox Key 3");
    EXPECT_EQ(p.keyrecvs[3][2].f.size(), 9u);
    EXPECT_EQ(p.keyrecvs[7][1].f.back(), "KEYAUX:Track 7 Key 2");
    // The copy shares the receive's envelopes.
    const auto env = p.recv_env.find(p.aux_cands[4].recvs[0].id);
    // Candidate 4 is the second new one, made from r2: three given candidates, then r1's at index
    // 3.
    ASSERT_NE(env, p.recv_env.end());
    EXPECT_EQ(env->second.mute, p.recv_env.at(r2.id).mute);
}

// ---- a key from a playing track, through the project reader ---------------------------------------------

// Under PANLAWFLAGS 3 and a 0 dB law.
const std::string LAW0 = "  PANLAW 1\n  PANLAWFLAGS 3\n";

// Writes the sound file before each test because the items of playing() name it as their source.
// An item with a source is what makes these tracks playing ones, so a key taken from them needs a
// key aux.
struct KeyProject : ::testing::Test {
    void SetUp() override {
        sorvant_testing::started();
        sorvant_testing::put(d / "m.wav", item_testing::wav(1, 48000, 24, 48000));
    }
    sorvant_testing::TempDir d;
    std::string playing(const std::string& name) {
        return track("    NAME " + name + "\n" +
                     item_testing::item_block("      POSITION 0\n      LENGTH 1\n" + item_testing::source(d / "m.wav")));
    }
};

// Follows one key through the whole chain on a plan made by the project reader: key aux, bus, then
// the value written into the insert. Keyed is track 1 and Src track 2, so a receive starting with
// "1" comes from Src.
TEST_F(KeyProject, KeyFromAPlayingTrackIsAKeyAuxWithNoMainOutput) {
    auto p = item_testing::plan_in(d.path(), LAW0 + playing("Keyed") + playing("Src"));
    ASSERT_EQ(p->tracks.size(), 2u);
    ASSERT_TRUE(p->auxes.empty());
    // The key receive the key step leaves for a ReaComp keyed on channels 3/4 of Keyed.
    const std::string where = "track 1 'Keyed'";
    const Recv key = bare_recv(*p, where, "1 0 1 0 0 0 0 0 2 -1:U 0 -1");
    p->keyrecvs[1] = {key};
    // The candidates have to exist before plan_sends, which turns them into aux records, gives
    // them buses and makes the sends. After both steps Src has a send into "Bus 9-10".
    p->plan_key_auxes();
    p->plan_sends();

    ASSERT_EQ(p->auxes.size(), 1u);
    const AuxRec& a = p->auxes[0];
    EXPECT_EQ(a.name, "Keyed Key");
    EXPECT_EQ(a.n, 1);
    EXPECT_TRUE(a.keyaux);
    EXPECT_TRUE(a.clear);
    EXPECT_EQ(a.bus, "Bus 9-10");
    ASSERT_EQ(a.sends.size(), 1u);
    EXPECT_EQ(a.sends[0].track, "Src");
    EXPECT_TRUE(has_note(*p, "aux track 'Keyed Key' (the key of track 1): made for the key of a compressor or gate on "
                             "track 1, which in the project takes the receive straight into its key channels: written "
                             "with NO main output (that receive is not heard)"));
    EXPECT_FALSE(std::any_of(p->notes.begin(), p->notes.end(),
                             [](const std::string& n) { return n.find("LAST track") != std::string::npos; }));
    // The receive's line is still there at this point: making the aux track does not yet mean that
    // the key is written. plan_keys takes the line back further down.
    EXPECT_TRUE(has_line(*p, where, "receive from track 2"));

    // The Dyn3 written for the ReaComp is keyed from the key aux's bus.
    p->tracks[0].eq3 = one_insert();
    // Filed before note_keyed because the entry takes up the line already listed for its plug-in.
    // In the other order the entry would hold no line, and this one would stay after the key was
    // written.
    p->skip(where, "plug-in ReaComp, " + KEY_NOTE);
    p->note_keyed(1, where, keyed_insert("COMP", 2), InsertRef{p->tracks[0].eq3, 0}, {"Keyed"});
    p->plan_keys();
    p->name_bare_receives();
    const addinsert::Values& vals = p->tracks[0].eq3->at(0).values;
    ASSERT_NE(value_of(vals, "__key"), nullptr);
    EXPECT_EQ(std::get<common::Bytes>(*value_of(vals, "__key")), "Bus 9");
    EXPECT_EQ(std::get<std::int64_t>(*value_of(vals, "l_sldE")), 1);
    EXPECT_FALSE(has_line(*p, where, "plug-in ReaComp, " + KEY_NOTE));
    EXPECT_FALSE(has_line(*p, where, "receive from track 2"));
    EXPECT_TRUE(has_note(*p, "track 1 'Keyed': plug-in ReaComp: its key, the post-fader receive from track 2 on "
                             "channels 3/4, is written as the Dyn3's key input 'Bus 9' (the left leg of 'Bus 9-10', the "
                             "bus of aux track 'Keyed Key'), External Key on"));
    // One plug-in is keyed from the aux track, at 0 dB from what the bus holds, so neither sends
    // nor fader had to move.
    EXPECT_EQ(p->auxes[0].keys, 1);
    EXPECT_EQ(p->auxes[0].keystep, 0);
}

// ---- keyed plug-ins -------------------------------------------------------------------------------------

using Keyed = EmptyPlan;

TEST_F(Keyed, OnlyPlugInsOnTheirKeyPinsAreListedEachWithItsOwnLine) {
    Plan& p = *plan;
    const std::string where = "track 2 'K'";
    const InsertRef vals{one_insert(), 0};
    p.note_keyed(2, where, keyed_insert("COMP", 2, 0), vals, {});
    p.note_keyed(2, where, keyed_insert("COMP", 2, 1), vals, {});
    p.note_keyed(2, where, keyed_insert("COMP", 2, std::nullopt), vals, {});
    EXPECT_TRUE(p.keyed.empty());
    p.note_keyed(2, where, keyed_insert("COMP", 2), vals, {});
    ASSERT_EQ(p.keyed.size(), 1u);
    // No line has been filed yet, so the entry is listed with an empty reference. The plug-in can
    // still be keyed; there is just no line to take back.
    EXPECT_FALSE(p.keyed[0].skip);
    // Two plug-ins of one label: each entry holds the line listed last before it.
    p.skip(where, "plug-in ReaComp, " + KEY_NOTE);
    p.note_keyed(2, where, keyed_insert("COMP", 2), vals, {"K"});
    p.skip("track 3 'L'", "plug-in ReaComp, " + KEY_NOTE);
    p.skip(where, "plug-in ReaComp, " + KEY_NOTE);
    // An unset pair does not keep a plug-in off the list as long as its keyk is 2. The pair stays
    // empty in the entry and anykey is carried over.
    Insert gate = keyed_insert("GATE", std::nullopt);
    gate.anykey = true;
    p.note_keyed(2, where, gate, vals, {"K"});
    ASSERT_EQ(p.keyed.size(), 3u);
    EXPECT_EQ(p.keyed[1].skip, LineRef{0});
    EXPECT_EQ(p.keyed[2].skip, LineRef{2});
    EXPECT_EQ(p.keyed[2].plug, "GATE");
    EXPECT_FALSE(p.keyed[2].pair);
    EXPECT_TRUE(p.keyed[2].anykey);
    EXPECT_EQ(p.keyed[1].targets, std::vector<std::string>{"K"});
    // A line taken back before it moves the reference along.
    p.take_back(0);
    EXPECT_FALSE(p.keyed[1].skip);
    EXPECT_EQ(p.keyed[2].skip, LineRef{1});
}

// One keyed ReaComp on track 2 whose key comes from aux track "Verb" (track 5) or its key aux.
struct KeyCase {
    std::string name;
    // The fields tested here are, in order: source track from zero, mode (0 post-fader, 1 pre-FX,
    // 3 pre-fader), level, pan, mute, mono sum, phase, source channels and destination channels.
    // The default is thus track 5, post-fader at 0 dB, onto channels 3/4.
    std::vector<std::string> recvs = {"4 0 1 0 0 0 0 0 2"};
    std::function<void(Plan&, AuxRec&)> setup = [](Plan&, AuxRec&) {};
    std::string why;  // empty: written
    // The keystep expected on the aux track, in tenths of a dB: -60 means that its sends moved by
    // -6.0 dB.
    int step = 0;
};

// Holds the insert list as a member so that a test can still read, after run(), what the pass
// wrote into it. SetUp makes a new plan but does not replace this list, so a test that runs twice
// has to reset it by hand.
struct KeyPlan : EmptyPlan {
    const std::string where = "track 2 'Keyed'";
    InsertList ins = one_insert();
    // The aux record, the receives and the keyed entry, then the pass.
    void run(const KeyCase& c, std::optional<int> pair = 2, const std::string& plug = "COMP") {
        Plan& p = *plan;
        AuxRec verb;
        verb.name = "Verb", verb.n = 5, verb.bus = "Bus 11-12", verb.where = "track 5 'Verb'";
        SendEntry s;
        s.track = "Drums", s.level = 0;
        verb.sends = {s};
        // The record goes in by copy, so setup is handed the element inside the plan. Changing
        // verb after this line would have no effect.
        p.auxes = {verb};
        for (const auto& f : c.recvs) p.keyrecvs[2].push_back(bare_recv(p, where, f));
        // Runs after the receives are filed, so a setup can reach keyrecvs[2][0], and before the
        // pass. A setup that adds to p.auxes may move the records, so it must not use its AuxRec
        // reference after that.
        c.setup(p, p.auxes[0]);
        p.skip(where, "plug-in ReaComp, " + KEY_NOTE);
        Insert q = keyed_insert(plug, pair);
        p.note_keyed(2, where, q, InsertRef{ins, 0}, {"Keyed"});
        p.plan_keys();
    }
    const addinsert::Values& vals() const { return ins->at(0).values; }
};

// A row with an empty reason expects the key written and its lines gone; the others expect no
// values, the original line kept and a second line giving the reason. The level rule behind many
// rows: a post-fader key sits at the receive's level plus the aux fader, a pre-FX one ignores the
// fader. With the aux at -6 dB the first needs a step of -60 and the second none.
TEST_F(KeyPlan, EachKeyIsWrittenFromItsBusOrRefusedWithItsReason) {
    const auto none = [](Plan&, AuxRec&) {};
    const KeyCase cases[] = {
        {"unity, post-fader"},
        {"post-fader, the aux at -6 dB", {"4 0 1 0 0 0 0 0 2"}, [](Plan&, AuxRec& a) { a.vol = -60; }, "", -60},
        {"pre-FX, the aux at -6 dB", {"4 1 1 0 0 0 0 0 2"}, [](Plan&, AuxRec& a) { a.vol = -60; }},
        {"pre-FX from an aux with plug-ins", {"4 1 1 0 0 0 0 0 2"}, [](Plan&, AuxRec& a) { a.dropped = 1; }},
        {"through a key aux, panned", {"0 0 0.5 -0.3 0 0 0 0 2"},
         [](Plan& p, AuxRec& a) {
             // The marker names the aux track, so the source track 1 in the fields is not looked
             // up. The level of 0.5 and the pan of -0.3 neither refuse the key nor make a step,
             // unlike a pan on a receive straight from an aux track.
             a.name = "Keyed Key", a.keyaux = true, a.n = 2;
             p.keyrecvs[2][0].f.push_back("KEYAUX:Keyed Key");
         }},
        {"two receives", {"4 0 1 0 0 0 0 0 2", "6 0 1 0 0 0 0 0 2"}, none,
         "2 receives arrive there, and a Dyn3 key is one path"},
        {"no aux track", {"8 0 1 0 0 0 0 0 2"}, none,
         "the key comes from track 9, which is not in the session as a track whose bus can be a key (named above)"},
        {"two aux tracks of the track", {"4 0 1 0 0 0 0 0 2"}, [](Plan& p, AuxRec& a) { p.auxes.push_back(a); },
         "the key comes from track 5, which is not in the session as a track whose bus can be a key (named above)"},
        {"a split track's aux", {"4 0 1 0 0 0 0 0 2"}, [](Plan&, AuxRec& a) { a.name = "Verb Aux"; },
         "the key comes from track 5, which is not in the session as a track whose bus can be a key (named above)"},
        {"no bus", {"4 0 1 0 0 0 0 0 2"}, [](Plan&, AuxRec& a) { a.bus.clear(); },
         "its bus None has no left leg of the form read"},
        {"muted", {"4 0 1 0 1 0 0 0 2"}, none, "the receive is muted"},
        {"an envelope", {"4 0 1 0 0 0 0 0 2"},
         [](Plan& p, AuxRec&) { p.recv_env[p.keyrecvs[2][0].id].mute = Points{Point{0.0, 1.0, 0}}; },
         "the receive has a level or mute envelope"},
        {"mono summed", {"4 0 1 0 0 1 0 0 2"}, none, "the receive is mono summed or phase inverted"},
        {"phase inverted", {"4 0 1 0 0 0 1 0 2"}, none, "the receive is mono summed or phase inverted"},
        {"panned", {"4 0 1 -0.25 0 0 0 0 2"}, none, "the receive is panned (-25%)"},
        {"mode 2", {"4 2 1 0 0 0 0 0 2"}, none, "receive mode 2"},
        {"a split source", {"4 0 1 0 0 0 0 0 2"},
         [](Plan& p, AuxRec&) {
             // The record for track 5 exists, but a split candidate of the same number means that
             // the track also plays, so its aux bus does not carry the same signal as the track.
             AuxCand c;
             c.n = 5, c.split = true;
             p.aux_cands.push_back(c);
         },
         "track 5 also takes receives (on an aux track of its own in the session), and its key carries them"},
        {"post-fader after plug-ins", {"4 0 1 0 0 0 0 0 2"}, [](Plan&, AuxRec& a) { a.dropped = 1; },
         "the key is taken after the plug-ins of track 5 (post-fader receive)"},
        {"pre-fader after inserts", {"4 3 1 0 0 0 0 0 2"}, [](Plan&, AuxRec& a) { a.eq3 = one_insert("EQ3"); },
         "the key is taken after the plug-ins of track 5 (pre-fader receive)"},
        {"pre-FX from a balance", {"4 1 1 0 0 0 0 0 2"}, [](Plan&, AuxRec& a) { a.bal = true; },
         "track 5 is panned, and its pan is in the sends into its bus"},
        {"post-fader from a balance", {"4 0 1 0 0 0 0 0 2"}, [](Plan&, AuxRec& a) { a.bal = true; }},
        {"automated", {"4 0 1 0 0 0 0 0 2"}, [](Plan&, AuxRec& a) { a.envs = true; },
         "track 5's fader, pan or mute is automated, and the key is taken after them"},
        {"aux muted", {"4 0 1 0 0 0 0 0 2"}, [](Plan&, AuxRec& a) { a.mute = true; },
         "track 5 is muted, and the key is taken after its mute"},
        {"at -inf", {"4 0 0 0 0 0 0 0 2"}, none, "the key arrives at -inf"},
        {"the aux fader at the bottom", {"4 0 1 0 0 0 0 0 2"}, [](Plan&, AuxRec& a) { a.vol = -1200; },
         "the key arrives at -inf"},
        {"an automated send", {"4 0 1 0 0 0 0 0 2"},
         [](Plan&, AuxRec& a) {
             a.vol = -60;
             a.sends[0].mauto = Lane{0, {}};
         },
         "the key is -6.0 dB from what the bus holds, and a send into it is automated"},
        {"a send pushed out of range", {"4 0 1 0 0 0 0 0 2"},
         [](Plan&, AuxRec& a) {
             // Levels are in tenths of a dB. The send at -118.0 dB would have to go down by 6.0 to
             // -124.0, below the -120.0 that the row above treats as the bottom. In the next row
             // 0.2 is about -14.0 dB, which with a fader at +10.0 leaves -4.0; the fader would
             // have to rise to +14.0.
             a.vol = -60;
             a.sends[0].level = -1180;
         },
         "the key is -6.0 dB from what the bus holds, and moving the sends by that leaves a send's range"},
        {"the fader cannot make up", {"4 0 0.2 0 0 0 0 0 2"}, [](Plan&, AuxRec& a) { a.vol = 100; },
         "the key is -4.0 dB from what the bus holds, and the aux track's fader cannot make up for it"},
        // A pre-FX key at 0 dB, where an earlier one moved the bus by +3.5 dB.
        {"the bus keys another level", {"4 1 1 0 0 0 0 0 2"}, [](Plan&, AuxRec& a) { a.keystep = 35; },
         "the bus already keys another Dyn3 at another level"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a plan of its own, because the pass changes the aux record, the lines and
        // the notes. The insert list is renewed next for the same reason: values left by a written
        // row would break the check of a refused one.
        SetUp();
        ins = one_insert();
        run(c);
        const AuxRec& a = plan->auxes.at(0);
        const std::string refusal = "plug-in ReaComp: its key (what arrives on channels 3/4) NOT written: " + c.why +
                                    "; Dyn3 listens to the track itself";
        if (!c.why.empty()) {
            EXPECT_TRUE(has_line(*plan, where, refusal)) << common::join(whats(*plan), "\n");
            EXPECT_TRUE(vals().empty());
            // A refusal adds its reason but leaves the first line in place, and the aux track is
            // not counted as a key source, so nothing later keeps it for a key that was not
            // written.
            EXPECT_TRUE(has_line(*plan, where, "plug-in ReaComp, " + KEY_NOTE));
            EXPECT_EQ(a.keys, 0);
            continue;
        }
        EXPECT_EQ(whats(*plan), std::vector<std::string>{}) << "every line of the key is taken back";
        ASSERT_NE(value_of(vals(), "__key"), nullptr);
        // The key input takes the left leg of the stereo bus: "Bus 11-12" gives "Bus 11".
        EXPECT_EQ(std::get<common::Bytes>(*value_of(vals(), "__key")), "Bus 11");
        EXPECT_EQ(std::get<std::int64_t>(*value_of(vals(), "l_sldE")), 1);
        EXPECT_EQ(a.keystep, c.step);
        EXPECT_EQ(a.keys, 1);
    }
}

// The first key moves the sends by -6.0 dB and the fader from -6.0 to 0. The second asks for the
// same level, which the bus now holds, so it is written without another move. Moving twice would
// leave the sends at -12.0 dB and spoil the first key.
TEST_F(KeyPlan, AStepMovesTheSendsAndTheFaderOnce) {
    KeyCase c{"two Dyn3s", {"4 0 1 0 0 0 0 0 2", "4 0 1 0 0 0 0 0 4"}, [](Plan&, AuxRec& a) {
                  a.vol = -60;
                  SendEntry off;
                  // A send at the bottom is silent and stays where it is: it is neither moved
                  // below the range nor a reason to refuse the step.
                  off.track = "Off", off.level = stripvalues::BOTTOM;
                  a.sends.push_back(off);
              }};
    run(c);
    InsertList second = one_insert();
    plan->note_keyed(2, where, keyed_insert("COMP", 4), InsertRef{second, 0}, {});
    // plan_keys goes through the whole list, so the entry that run() has already handled has to
    // go, or it would be keyed a second time and counted in keys.
    plan->keyed.erase(plan->keyed.begin());  // the first was keyed by run already
    plan->plan_keys();
    const AuxRec& a = plan->auxes.at(0);
    EXPECT_EQ(a.keys, 2);
    EXPECT_EQ(a.vol, 0);
    EXPECT_EQ(a.sends[0].level, -60);
    EXPECT_EQ(a.sends[1].level, stripvalues::BOTTOM);
    EXPECT_EQ(std::count(plan->notes.begin(), plan->notes.end(),
                         "aux track 'Verb': its sends moved -6.0 dB and its fader +6.0 dB, so its bus holds the key a "
                         "Dyn3 hears in the project and the track plays as before"),
              1);
    ASSERT_NE(value_of(second->at(0).values, "__key"), nullptr);
}

// A Dyn3 with External Key on and no input hears silence, just as the ReaComp does, so that counts
// as faithful. The taught plug-in would act on its own signal instead, so its values are left
// alone and the line is of the DIFF kind. Unknown pins are a plain refusal.
TEST_F(KeyPlan, NothingOnTheKeyPins) {
    // A Dyn3: External Key on with no key input, its key line traded for one that says it plays alike.
    run(KeyCase{"on 5/6", {"4 0 1 0 0 0 0 0 4"}});
    EXPECT_EQ(std::get<std::int64_t>(*value_of(vals(), "l_sldE")), 1);
    EXPECT_EQ(value_of(vals(), "__key"), nullptr);
    EXPECT_FALSE(has_line(*plan, where, "plug-in ReaComp, " + KEY_NOTE));
    const NotWritten faithful{where, "plug-in ReaComp listens to its key channels 3/4 and nothing arrives there in the "
                                     "project: written with External Key on and no key input, so Dyn3 too hears "
                                     "silence and never acts"};
    EXPECT_EQ(kind_of(*plan, faithful), std::string(FAITHFUL));

    // A taught plug-in: named as playing differently, its values as they were.
    SetUp();
    ins = one_insert("TAUGHT");
    // The empty braces replace the default receive of KeyCase with none at all. Left out, the
    // plug-in would get a key from track 5.
    run(KeyCase{"taught", {}}, 2, "TAUGHT");
    EXPECT_TRUE(vals().empty());
    const NotWritten diff{where,
                          "plug-in ReaComp: its external side chain is on and nothing arrives on its key channels 3/4 in "
                          "the project, so in REAPER it never acts; Pro Tools' Pro-C 2 with no key compresses on its own "
                          "signal (measured: about 9 dB more gain reduction on a steady tone). No key input is written"};
    EXPECT_EQ(kind_of(*plan, diff), std::string(DIFF));

    // Pins of no pair: refused, "?" for the pair.
    SetUp();
    ins = one_insert();
    // The receive is there this time, but without a pair the pass cannot tell which receives feed
    // the key pins, so it refuses before looking at the source.
    run(KeyCase{"no pair"}, std::nullopt);
    EXPECT_TRUE(has_line(*plan, where,
                         "plug-in ReaComp: its key (what arrives on channels ?) NOT written: its key pins read other "
                         "channels than a pair, or its pin map is not the form read; Dyn3 listens to the track itself"));
}

// An aux track whose master send is off has a line saying so until something makes its missing
// main output right. A written key does that: the track gets clear set, its line is taken back,
// and the note depends on whether sends also leave it (sent is 1) or just the key uses it (sent is
// 0).
TEST_F(KeyPlan, AnAuxKeptForItsKeysLosesItsMainOutput) {
    for (int sent : {0, 1}) {
        SCOPED_TRACE(sent);
        SetUp();
        ins = one_insert();
        run(KeyCase{"kept", {"4 0 1 0 0 0 0 0 2"}, [sent](Plan& p, AuxRec& a) {
                        p.skip(a.where, "master send OFF, and 1 of the 1 receive(s) ...");
                        // The receive's line is 0 and this one 1, with the plug-in's line
                        // following as 2. A written key clears all three, so the reference has to
                        // stay right while lines before it are removed.
                        a.keep_skip = p.not_written.size() - 1;
                        a.sent = sent, a.want = sent + 1;
                    }});
        const AuxRec& a = plan->auxes.at(0);
        EXPECT_TRUE(a.clear);
        EXPECT_FALSE(a.keep_skip);
        EXPECT_TRUE(has_note(*plan, sent ? "track 5 'Verb': its master send is off: the aux track is written with NO main "
                                           "output (it plays through 1 send(s) and keys 1 plug-in(s))"
                                         : "track 5 'Verb': its master send is off: the aux track is written with NO main "
                                           "output (nothing takes from it but the key of 1 plug-in(s))"));
        EXPECT_EQ(whats(*plan), std::vector<std::string>{});
    }
}

// ---- instrument-output aux tracks -----------------------------------------------------------------------

struct PlugOuts : EmptyPlan {
    // Track 5, Drums, an instrument of eight outputs alone on its chain; the candidate, track 7, takes
    // the receive.
    void drums(const std::string& inst = "VSTi: Kontakt (Native Instruments) (8 out)") {
        MidiTrackRec m;
        m.n = 5, m.name = "Drums", m.inst = inst;
        // The level, pan and mute of the instrument track are read through src, so it must point
        // at a record. A fresh one gives a track at 0 dB, centred and not muted.
        m.src = std::make_shared<TrackRec>();
        plan->midi_tracks = {m};
        // One plug-in on track 5 means that the instrument is alone there. A row that sets this to
        // 2 expects the output to be refused.
        plan->track_fx[5] = 1;
    }
    AuxCand cand(const std::vector<std::string>& recvs) {
        AuxCand c;
        c.n = 7, c.name = "Toms", c.where = "track 7 'Toms'";
        // Made without a line, unlike bare_recv, so not_written starts empty and a test can check
        // that exactly one line was filed, or none.
        for (const auto& f : recvs) c.recvs.push_back(recv_of(*plan, f));
        return c;
    }
};

// The source channel in field 7 gives the output pair: 2 is outputs 3-4 (index 1), 6 is 7-8 (index
// 3), 10 is 11-12 (index 5). An empty result with no reason means that the receive is not of this
// kind and goes the usual way; one with a reason means that it is, but cannot be written so, and
// files a line.
TEST_F(PlugOuts, AReceiveOfAnInstrumentsExtraOutputsIsItsInput) {
    using Setup = std::function<void(Plan&, AuxCand&)>;
    const Setup none = [](Plan&, AuxCand&) {};
    struct Case {
        std::string name;
        std::vector<std::string> recvs;
        Setup setup;
        std::optional<PlugOut> want;
        // Adding 1024 to the channel marks a mono source, so 1026 is channel 3 alone. Level is
        // compared before rounding: 1.000002 is refused although it prints as +0.00 dB, while 0.5
        // prints as -6.02.
        std::string why;  // the line's reason where there is one
    } cases[] = {
        {"outputs 3-4 pre-fader", {"4 3 1 0 0 0 0 2 0"}, none, PlugOut{"Drums", 1, 1.0, false}},
        {"outputs 7-8", {"4 3 1 0 0 0 0 6 0"}, none, PlugOut{"Drums", 3, 1.0, false}},
        {"two receives", {"4 3 1 0 0 0 0 2 0", "4 3 1 0 0 0 0 4 0"}, none, std::nullopt},
        {"eight values", {"4 3 1 0 0 0 0 2"}, none, std::nullopt},
        {"outputs 1-2", {"4 3 1 0 0 0 0 0 0"}, none, std::nullopt},
        {"no audio", {"4 3 1 0 0 0 0 -1 0"}, none, std::nullopt},
        {"not an instrument", {"2 3 1 0 0 0 0 2 0"}, none, std::nullopt},
        {"outputs 9-10 of eight", {"4 3 1 0 0 0 0 8 0"}, none, std::nullopt,
         "its instrument shows no outputs 9-10 in REAPER (VSTi: Kontakt (Native Instruments) (8 out))"},
        {"BreakTweaker, no count", {"4 3 1 0 0 0 0 10 0"},
         [](Plan& p, AuxCand&) { p.midi_tracks[0].inst = "VSTi: BreakTweaker (iZotope)"; }, PlugOut{"Drums", 5, 1.0, false}},
        {"only BreakTweaker", {"4 3 1 0 0 0 0 2 0"},
         [](Plan&, AuxCand&) { ::setenv("SORVANT_PLUGOUTANY", "0", 1); }, std::nullopt,
         "its instrument is not iZotope BreakTweaker, the one multi-output instrument whose Pro Tools form is taught"},
        {"mono", {"4 3 1 0 0 0 0 1026 0"},
         [](Plan& p, AuxCand&) { p.midi_tracks[0].inst = "VSTi: BreakTweaker (iZotope)"; }, std::nullopt,
         "a mono or odd channel of the instrument's outputs"},
        {"odd", {"4 3 1 0 0 0 0 3 0"}, none, std::nullopt, "a mono or odd channel of the instrument's outputs"},
        {"other channels", {"4 3 1 0 0 0 0 2 2"}, none, std::nullopt, "into other channels than 1 and 2"},
        {"pre-FX", {"4 1 1 0 0 0 0 2 0"}, none, std::nullopt,
         "receive mode 1 (only post-fader and pre-fader post-FX were taken)"},
        {"at -6 dB", {"4 3 0.5 0 0 0 0 2 0"}, none, std::nullopt,
         "at -6.02 dB (an aux track fed by a plug-in output has no input level)"},
        {"at -inf", {"4 3 0 0 0 0 0 2 0"}, none, std::nullopt,
         "at -inf dB (an aux track fed by a plug-in output has no input level)"},
        {"just above 0 dB", {"4 3 1.000002 0 0 0 0 2 0"}, none, std::nullopt,
         "at +0.00 dB (an aux track fed by a plug-in output has no input level)"},
        {"phase", {"4 3 1 0 0 0 1 2 0"}, none, std::nullopt, "with a pan, mute, mono sum or phase of its own"},
        {"another plug-in", {"4 3 1 0 0 0 0 2 0"}, [](Plan& p, AuxCand&) { p.track_fx[5] = 2; }, std::nullopt,
         "the instrument track holds other plug-ins than its instrument (a plug-in output is the instrument's own)"},
        {"post-fader, fader and mute carried", {"4 0 1 0 0 0 0 2 0"},
         [](Plan& p, AuxCand&) { p.midi_tracks[0].src->vol = 0.5, p.midi_tracks[0].src->mute = true; },
         PlugOut{"Drums", 1, 0.5, true}},
        {"post-fader under SORVANT_POFADER=0", {"4 0 1 0 0 0 0 2 0"},
         [](Plan& p, AuxCand&) {
             // With this switch at 0 the fader is no longer carried over to the aux track, so a
             // post-fader receive is accepted just when the fader has nothing to add. The row
             // above has the same fader at 0.5 and is written with that level.
             p.midi_tracks[0].src->vol = 0.5;
             ::setenv("SORVANT_POFADER", "0", 1);
         },
         std::nullopt,
         "post-fader from an instrument track whose fader is not at 0 dB, or that is panned, muted or automated (a "
         "plug-in output leaves ahead of the track's fader)"},
        {"post-fader, automated", {"4 0 1 0 0 0 0 2 0"},
         [](Plan& p, AuxCand&) { p.midi_tracks[0].vauto = Lane{0, {}}; }, std::nullopt,
         "post-fader from an instrument track that is panned or automated (a plug-in output leaves ahead of the "
         "track's pan and automation)"},
        {"post-fader, dual pan off the sides", {"4 0 1 0 0 0 0 2 0"},
         [](Plan& p, AuxCand&) { p.midi_tracks[0].src->panmode = 6, p.midi_tracks[0].src->dual = {-1.0, 0.5}; },
         std::nullopt,
         "post-fader from an instrument track that is panned or automated (a plug-in output leaves ahead of the "
         "track's pan and automation)"},
        {"post-fader, dual pan on the sides", {"4 0 1 0 0 0 0 2 0"},
         [](Plan& p, AuxCand&) { p.midi_tracks[0].src->panmode = 6, p.midi_tracks[0].src->pan = 0.4; },
         PlugOut{"Drums", 1, 1.0, false}},
        {"pre-fader, panned and automated", {"4 3 1 0 0 0 0 2 0"},
         [](Plan& p, AuxCand&) {
             // A pre-fader receive is taken ahead of the track's pan, mute and automation, so none
             // of them refuses it and the result still has level 1.0 and no mute.
             p.midi_tracks[0].src->pan = 0.3, p.midi_tracks[0].src->mute = true;
             p.midi_tracks[0].mauto = Lane{0, {}};
         },
         PlugOut{"Drums", 1, 1.0, false}},
        {"the receiving track panned", {"4 3 1 0 0 0 0 2 0"}, [](Plan&, AuxCand& c) { c.pan = 0.2; }, std::nullopt,
         "the receiving track is panned (a balance on what it receives)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        drums();
        AuxCand ac = cand(c.recvs);
        // Comes after drums() because the rows edit midi_tracks[0], and after cand() because some
        // change the candidate itself.
        c.setup(*plan, ac);
        // The result is kept in a variable so that the environment can be cleared before any
        // check. A switch set by one row would otherwise still hold in the rows after it.
        const auto got = plan->plugout_recv(ac, ac.where);
        ::unsetenv("SORVANT_PLUGOUTANY");
        ::unsetenv("SORVANT_POFADER");
        EXPECT_EQ(got, c.want);
        if (c.why.empty()) {
            EXPECT_TRUE(plan->not_written.empty());
            continue;
        }
        ASSERT_EQ(plan->not_written.size(), 1u);
        EXPECT_EQ(plan->not_written[0].first, "track 7 'Toms'");
        // Checks the two ends of the line, so the rows need not spell out the output numbers. The
        // full text is compared once after the loop.
        EXPECT_TRUE(plan->not_written[0].second.starts_with("receive from track 5 'Drums', its outputs "));
        EXPECT_TRUE(plan->not_written[0].second.ends_with(": " + c.why + ": not written")) << plan->not_written[0].second;
    }
    // The line in full.
    SetUp();
    drums();
    plan->plugout_recv(cand({"4 3 1 0 0 0 0 2 2"}), "track 7 'Toms'");
    EXPECT_EQ(whats(*plan), std::vector<std::string>{"receive from track 5 'Drums', its outputs 3-4: into other channels "
                                                     "than 1 and 2: not written"});
}

// The output path replaces both bus and send: the instrument's output is the aux track's input.
// What a post-fader receive would have passed on has to move to the aux track, so a track level of
// 0.5 becomes a fader of -60 (-6.0 dB) and the mute is carried over.
TEST_F(PlugOuts, TheAuxPlannerFeedsItFromTheOutputWithNoBus) {
    drums();
    plan->midi_tracks[0].src->vol = 0.5;
    plan->midi_tracks[0].src->mute = true;
    TrackRec src;
    src.n = 1, src.name = "Src";
    plan->tracks = {src};
    AuxCand toms = cand({"4 0 1 0 0 0 0 2 0"});
    AuxCand verb;
    verb.n = 8, verb.name = "Verb", verb.where = "track 8 'Verb'";
    // An ordinary receive from a playing track, placed second to show that the aux track before it
    // used up no bus: this one still gets the first pair handed out, 9-10.
    verb.recvs = {recv_of(*plan, "0 0 1 0 0")};
    plan->aux_cands = {toms, verb};
    plan->plan_sends();
    ASSERT_EQ(plan->auxes.size(), 2u);
    const AuxRec& a = plan->auxes[0];
    EXPECT_EQ(a.plugout, (PlugOut{"Drums", 1, 0.5, true}));
    EXPECT_TRUE(a.sends.empty());
    EXPECT_EQ(a.bus, "");
    EXPECT_EQ(a.vol, -60);
    EXPECT_TRUE(a.mute);
    EXPECT_EQ(plan->auxes[1].bus, "Bus 9-10");  // the output path takes no bus
    EXPECT_TRUE(has_note(*plan, "track 7 'Toms': its one receive, from track 'Drums''s outputs 3-4, is written as Pro "
                                "Tools holds a multi-output instrument: the aux track's INPUT is that output of the "
                                "instrument (a plug-in output path 'Aux 1', matched by its id), and no send"));
    EXPECT_TRUE(has_note(*plan, "track 7 'Toms': the receive is post-fader, and the instrument track 'Drums''s fader "
                                "(-6.02 dB) acts on it in REAPER; a plug-in output leaves ahead of the track's fader, so "
                                "the aux track's fader carries it: -6.0 dB"));
    EXPECT_TRUE(has_note(*plan, "track 7 'Toms': the receive is post-fader and the instrument track 'Drums' is MUTED, so "
                                "REAPER sends nothing; a plug-in output leaves ahead of the track's mute, so the aux "
                                "track is written MUTED"));

    // Switched off, the receive goes the usual way, where its other channels are refused.
    SetUp();
    Switch off("SORVANT_PLUGOUT", "0");
    drums();
    // The receive takes channels 3/4 of the instrument, which a normal send cannot carry, so the
    // track ends in not_made and not among the aux tracks.
    plan->aux_cands = {cand({"4 3 1 0 0 0 0 2 0"})};
    plan->plan_sends();
    EXPECT_TRUE(plan->auxes.empty());
    ASSERT_EQ(plan->not_made.size(), 1u);
}

// Run on aux records already fed from outputs, this check drops those whose instrument is not
// written, then removes the sends that came from dropped tracks, and drops an aux track left with
// none. Pad has no inst_shown, so "Pad 3" goes, and Verb loses one of its two sends.
TEST_F(PlugOuts, OnlyWrittenInstrumentsKeepTheirAuxTracks) {
    auto inst = [&](const std::string& name, std::optional<std::string> shown) {
        MidiTrackRec m;
        // The project's name for the plug-in is the same for each track here. The choice between
        // them therefore rests on inst_shown, where an unset value means that the instrument is
        // not written.
        m.name = name, m.inst = "VSTi: x (8 out)", m.inst_shown = shown;
        plan->midi_tracks.push_back(m);
    };
    auto aux = [&](const std::string& name, const std::string& from, int k) {
        AuxRec a;
        a.name = name, a.n = 9, a.plugout = PlugOut{from, k, 1.0, false};
        plan->auxes.push_back(a);
    };
    auto names = [&] {
        std::vector<std::string> v;
        for (const auto& a : plan->auxes) v.push_back(a.name);
        return v;
    };
    // Built anew for each part of the test, because the check removes records and sends from the
    // plan it works on.
    auto setup = [&] {
        SetUp();
        inst("Pad", std::nullopt);
        inst("Drums", "Kontakt");
        inst("Synth", "iZotope BreakTweaker");
        aux("Pad 3", "Pad", 1);
        aux("Toms", "Drums", 1);
        aux("Kick", "Drums", 2);
        aux("Arp", "Synth", 1);
        AuxRec verb;  // takes a send from the aux track of the unwritten instrument
        verb.name = "Verb", verb.n = 10;
        SendEntry s1, s2;
        s1.track = "Pad 3", s1.aux_src = true;
        s2.track = "Toms", s2.aux_src = true;
        verb.sends = {s1, s2};
        plan->auxes.push_back(verb);
    };
    setup();
    plan->plan_plugout_check();
    EXPECT_EQ(names(), (std::vector<std::string>{"Toms", "Kick", "Arp", "Verb"}));
    ASSERT_EQ(plan->not_made.size(), 1u);
    EXPECT_EQ(plan->not_made[0].name, "Pad 3");
    EXPECT_EQ(plan->not_made[0].why, "a track fed by outputs 3-4 of track 'Pad': its instrument is not written (named above)");
    EXPECT_EQ(plan->auxes[3].sends.size(), 1u);  // pruned again
    // Verb was set up without a bus, so this one comes from the check: the sends are planned again
    // after the drop.
    EXPECT_EQ(plan->auxes[3].bus, "Bus 9-10");

    {
        // Limits the outputs to one instrument. Drums comes before Synth, so both of its tracks
        // stay and "Arp" is dropped with a reason of its own, after "Pad 3".
        Switch one("SORVANT_PLUGOUT2", "0");
        setup();
        plan->plan_plugout_check();
        EXPECT_EQ(names(), (std::vector<std::string>{"Toms", "Kick", "Verb"}));
        ASSERT_EQ(plan->not_made.size(), 2u);
        EXPECT_EQ(plan->not_made[1].why, "a track fed by outputs 3-4 of track 'Synth': a second multi-output "
                                         "instrument's outputs (one instrument's are written)");
    }
    {
        // With this switch at 0 just BreakTweaker's outputs are written, so Toms and Kick go
        // although their instrument is. The switch sits in a block of its own so that it does not
        // meet the one above.
        Switch any("SORVANT_PLUGOUTANY", "0");
        setup();
        plan->plan_plugout_check();
        EXPECT_EQ(names(), (std::vector<std::string>{"Arp"}));  // Verb's sends all came from dropped aux tracks
    }
}

}  // namespace
