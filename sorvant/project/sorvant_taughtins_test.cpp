// Taught and predicted inserts: a plug-in built by its teacher on the track's width, the
// alternatives tried where it is not, its report lines, and its host's differences.
#include <gtest/gtest.h>

#include <algorithm>

#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_handmade.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"
#include "sorvant/testing/taught_testing.hpp"

namespace {

using namespace sorvant;
using namespace taught_testing_helpers;
using common::Bytes;
using sorvant_testing::EnvVar;
using Strs = std::vector<std::string>;

const std::string BT_SIG_TEXT(BT_SIG);

// BreakTweaker's teacher: a Pro Tools state that its own REAPER state rebuilds.
Teacher breaktweaker(int in = 1, int out = 1) {
    // The 68 bytes are filled with 7 so that the parts set below stand out: twelve bytes of codes
    // at 16 and a text field at 32.
    Bytes head(68, '\x07');
    head.replace(16, 12, "iZtpZBT0ZBT0");
    // The byte 0x17 is 23, the length of the text after it, and together they fill the 24 bytes
    // replaced. The literal is split because the C of "Complete" is a hex digit and would
    // otherwise be read into the escape.
    head.replace(32, 24, "\x17" "Complete Controls State");
    // Eight zero bytes are what bt_chunk gives for an empty body. The length is passed because a
    // plain literal would end at its first zero.
    const Bytes own("\0\0\0\0\0\0\0\0", 8);
    Teacher t = teacher("BreakTweaker", {{"iZtpZBT0ZBT1", in, out, bt_state(own, head), "BreakTweaker"}});
    // The teacher's own REAPER state is stored beside its Pro Tools state, so the planner can
    // check that one rebuilds the other. A test that changes this entry makes the teacher fail
    // that check.
    t.types.begin()->second["chunk"] = own;
    return t;
}

Bytes bt_chunk(const Bytes& body) {
    // A little-endian length, the body and a zero word: "BODY" gives 4 + 4 + 4 = 12 bytes, the
    // size named in the report line.
    Bytes c;
    common::put_le32(c, static_cast<std::uint32_t>(body.size()));
    c += body;
    common::put_le32(c, 0);
    return c;
}

Insert taught(const std::string& sig, const Bytes& chunk) {
    // Builds the record by hand, as if read_taught had accepted the plug-in. Flags, pins and
    // predictions keep their defaults until a test sets them.
    Insert q;
    q.plug = "TAUGHT";
    q.label = "VST: Thing (Maker)";
    q.sig = sig;
    q.chunk = chunk;
    return q;
}

// Holds a plan whose tracks and chains are filled in by hand, with no project read. A test adds a
// track with audio(), gives it inserts with chain() under the same number, and runs the planner;
// the note tests use pass() and call the note methods directly.
struct TaughtInserts : ::testing::Test {
    void SetUp() override {
        sorvant_testing::started();
        plan = reader_testing::plan_of("");
    }
    // The reference is to the track inside the plan, not to a copy. A second SetUp() replaces the
    // plan, so a reference taken before it must not be used after it.
    TrackRec& audio(int n, int width = 1) {
        TrackRec t;
        t.n = n;
        t.name = "T";
        t.width = width;
        t.where = track_where(n, "T");
        plan->tracks.push_back(std::move(t));
        return plan->tracks.back();
    }
    // Sets the whole chain for the track number and replaces what was there. The number must match
    // that of a track made by audio() for the inserts to reach it.
    void chain(int n, std::vector<Insert> entries) { plan->reaeq[n] = {track_where(n, "T"), std::move(entries)}; }
    // Keeps only the sentences of what was not written, so cases can compare them without
    // repeating the other half of each pair.
    Strs lost() const {
        Strs out;
        for (const auto& nw : plan->not_written) out.push_back(nw.second);
        return out;
    }
    // A pass over track 1 as the planner holds it for the notes.
    Plan::InsertPass pass(TrackRec* t) {
        // The same track is entered both as audio and as a target. A null track leaves both lists
        // empty.
        Plan::InsertPass p;
        p.n = 1;
        p.where = track_where(1, "T");
        if (t) {
            p.audio.push_back(t);
            p.targets.push_back({.audio = t});
        }
        return p;
    }
    // Declared ahead of the plan, so it is made before it and destroyed after it.
    reader_testing::SwitchesKept kept;
    std::unique_ptr<Plan> plan;
};

TEST_F(TaughtInserts, WrittenByItsTeacherWithItsLine) {
    // The library is given to this plan's run, so it has to follow SetUp() and come before
    // plan_inserts(), which looks the teacher up.
    LibraryGiven lib(plan->run, {{BT_SIG_TEXT, breaktweaker()}});
    audio(1);
    Insert q = taught(BT_SIG_TEXT, bt_chunk("BODY"));
    q.flags = {"bypass"};
    chain(1, {q});
    plan->plan_inserts();
    const auto& list = *plan->tracks[0].eq3;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].plug, "TAUGHT");
    EXPECT_EQ(list[0].flags, addinsert::Flags{"bypass"});
    EXPECT_EQ(plan->notes.back(),
              track_where(1, "T") + ": plug-in VST: Thing (Maker) is written as BreakTweaker in Pro Tools, BYPASSED as "
                                    "in the project, its settings REAPER's own saved state of it (12 bytes) in the form "
                                    "Pro Tools saves that plug-in in (72 bytes)");
    EXPECT_TRUE(lost().empty());
}

TEST_F(TaughtInserts, RefusedStatesAndTheirAlternatives) {
    const std::string head = "plug-in VST: Thing (Maker): NOT written: ";
    {
        // A state of another form: the converter's sentence, and an inactive placeholder.
        LibraryGiven lib(plan->run, {{BT_SIG_TEXT, breaktweaker()}});
        // The two bytes "xx" cannot hold the chunk's length word, so the converter refuses them.
        // The insert still takes its place on the track, but inactive.
        audio(1);
        chain(1, {taught(BT_SIG_TEXT, "xx")});
        plan->plan_inserts();
        EXPECT_EQ(lost(), Strs{head + "its saved state was not read (a state shorter than its head)"});
        EXPECT_EQ(plan->tracks[0].eq3->size(), 1u);
        EXPECT_EQ(plan->tracks[0].eq3->at(0).flags, addinsert::Flags{"inactive"});
    }
    {
        // A teacher that does not rebuild itself refuses even a good state.
        Teacher t = breaktweaker();
        // The pupil's state is good here. Only the teacher's stored REAPER state is changed, so it
        // no longer matches the teacher's own Pro Tools state.
        t.types.begin()->second["chunk"] = bt_chunk("other");
        // The framework calls SetUp() once for a test, so it is called again by hand for a plan
        // without the earlier block's tracks and losses. It comes before LibraryGiven, which needs
        // the new plan's run.
        SetUp();
        LibraryGiven lib(plan->run, {{BT_SIG_TEXT, t}});
        audio(1);
        chain(1, {taught(BT_SIG_TEXT, bt_chunk("BODY"))});
        plan->plan_inserts();
        EXPECT_EQ(lost(), Strs{head + "its teacher does not rebuild itself: not written (a malformed state can hang "
                                      "Pro Tools)"});
    }
    {
        // Held only in its one-in, two-out form: written so, and the mono track widened; with
        // widening off the width's reason stands.
        for (const char* widen : {static_cast<const char*>(nullptr), "0"}) {
            // A null value stands for the default, with widening on; "0" turns it off. The teacher
            // holds only 1 in 2 out, so the mono track has no form of its own in either round.
            EnvVar w("SORVANT_WIDEN", widen);
            SetUp();
            LibraryGiven lib(plan->run, {{BT_SIG_TEXT, breaktweaker(1, 2)}});
            audio(1);
            chain(1, {taught(BT_SIG_TEXT, bt_chunk("BODY"))});
            plan->plan_inserts();
            if (widen) {
                EXPECT_EQ(lost(), Strs{head + "no Pro Tools save read holds BreakTweaker on a mono track (it holds: 1 in "
                                              "2 out)"});
            } else {
                EXPECT_TRUE(lost().empty());
                EXPECT_TRUE(plan->tracks[0].widened);
                ASSERT_EQ(plan->tracks[0].eq3->size(), 1u);
                EXPECT_EQ(plan->tracks[0].eq3->at(0).flags, addinsert::Flags{});
            }
        }
    }
    {
        // The rule switched off leaves the plug-in to the later routes.
        EnvVar off("SORVANT_BT", "0");
        SetUp();
        LibraryGiven lib(plan->run, {{BT_SIG_TEXT, breaktweaker()}});
        audio(1);
        chain(1, {taught(BT_SIG_TEXT, bt_chunk("BODY"))});
        plan->plan_inserts();
        // The reason comes from the general route, which looks for a document common to both
        // states. It shows that the plug-in was passed on and not dropped when its own rule was
        // off.
        EXPECT_EQ(lost(), Strs{head + "the saved state Pro Tools holds for it shares no document with REAPER's (it "
                                      "is stored another way)"});
    }
}

TEST_F(TaughtInserts, FormCheckOfACompressedDocument) {
    Teacher t = breaktweaker(2, 2);
    LibraryGiven lib(plan->run, {{"iZtpIZVD", t}});
    // Nineteen zero bytes carry no sign of a compressed document, so the form check refuses them
    // before another route is tried.
    Insert q = taught("iZtpIZVD", Bytes(19, '\0'));
    EXPECT_EQ(plan->taught_state(q, 2).second.value_or(""),
              "its saved state is not the form read (a head before its compressed document): not written");
    // Twenty bytes with a marked word at offset 4, after a head of four. The length is given for
    // that word because its last byte is zero.
    q.chunk = Bytes(4, '\0') + Bytes("\x1c\xf8\x80\x00", 4) + Bytes(12, '\0');
    // The form passes; the later routes decide.
    EXPECT_EQ(plan->taught_state(q, 2).second.value_or("").find("not the form read"), std::string::npos);
}

// A teacher of the general route: REAPER's state is the document, Pro Tools' the document in a
// frame of 28 bytes ahead (1, the length less 12, the codes at 16) and four zero bytes behind.
Teacher framed(const Bytes& doc) {
    // The two words and eight filler bytes put the codes at 16 and the document at 28. For a
    // document of 400 bytes the state is 28 + 400 + 4 = 432 bytes, and its second word holds 420.
    Bytes state;
    common::put_le32(state, 1);
    common::put_le32(state, static_cast<std::uint32_t>(28 + doc.size() + 4 - 12));
    state += Bytes(8, '\x05') + "MakrThngTYP1" + doc + Bytes(4, '\0');
    Teacher t = teacher("Thing", {{"MakrThngTYP1", 2, 2, state, "Thing"}});
    // The bare document is stored as the teacher's REAPER state, so the teacher can rebuild its
    // own Pro Tools state from it.
    t.types.begin()->second["chunk"] = doc;
    return t;
}

Bytes document(char seed, std::size_t n = 400) {
    Bytes d;
    // The i * 7 term alone would repeat after 256 bytes; i / 13 breaks that, so a stretch of the
    // document is not easily found at a wrong place. Two seeds such as 'a' and 'q' differ at each
    // position.
    for (std::size_t i = 0; i < n; ++i) d.push_back(static_cast<char>(seed + i * 7 + i / 13));
    return d;
}

TEST_F(TaughtInserts, GeneralRouteFramesReapersDocument) {
    LibraryGiven lib(plan->run, {{"MakrThng", framed(document('a'))}});
    Insert q = taught("MakrThng", document('q'));
    auto [vals, why] = plan->taught_state(q, 2);
    ASSERT_TRUE(vals) << why.value_or("");
    // The codes must come from the teacher's frame and the document from the plug-in. Finding the
    // 'q' document shows that the teacher's 'a' document was replaced.
    const Bytes built = std::get<Bytes>(vals->at(0).second);
    EXPECT_EQ(built.substr(16, 12), "MakrThngTYP1");
    EXPECT_NE(built.find(document('q')), Bytes::npos);

    Teacher bad = framed(document('a'));
    auto& st = std::get<Bytes>(bad.types.begin()->second["state"]);
    // Spoils the last of the four zero bytes behind the document, so the teacher's state no longer
    // ends as the route requires. The plug-in's own state is the one that passed above.
    st[st.size() - 1] = 1;
    LibraryGiven other(plan->run, {{"MakrThng", bad}});
    EXPECT_EQ(plan->taught_state(q, 2).second.value_or(""),
              "the state built for it does not end as every Pro Tools state read does, or its teacher does not "
              "rebuild itself: not written (a malformed state can hang Pro Tools)");
}

TEST_F(TaughtInserts, PredictedLines) {
    TrackRec& t = audio(1);
    const Plan::InsertPass p = pass(&t);
    const std::string where = track_where(1, "T") + ": plug-in VST: Thing (Maker) ";
    // The sizes reach the report lines: 40 bytes is the state built here, and 3 bytes is the chunk
    // "abc".
    const addinsert::Values vals = {{"__state", Bytes(40, '\0')}, {"__shown", Bytes("Thing")}};
    struct Case {
        const char* what;
        // The shown name, where the type came from, and the form of the settings. The source picks
        // the wording: "guess", "live" for the list on this computer, "table" for the carried one.
        std::tuple<std::string, std::string, std::string> how;
        bool clap;
        std::string line;
    } cases[] = {
        {"guessed", {"Thing", "guess", "a VST3 component"}, false,
         where + "is PREDICTED and its Pro Tools identity GUESSED: no Pro Tools save of it was read and no list of Pro "
                 "Tools plug-ins holds it. Written as MakrThng (by its name); its settings REAPER's own (a VST3 "
                 "component). If the Pro Tools that opens the session has no plug-in of these codes, Pro Tools says so "
                 "as it opens the session and keeps the insert inactive (the audio passes through it unchanged). Not "
                 "yet opened in Pro Tools"},
        {"from the list here, a CLAP", {"Thing", "live", "its VST2 chunk"}, true,
         where + "is PREDICTED: no Pro Tools save of it was read. Its Pro Tools type (Thing, named by its name) read "
                 "from Pro Tools' own plug-in list on this computer; its settings REAPER's own (its CLAP state) in the "
                 "form Pro Tools holds this maker's other plug-ins in. Not yet opened in Pro Tools"},
        {"Line 6's frame, from the carried table", {"Thing", "table", "its VST2 chunk in Line 6's frame"}, false,
         where + "is PREDICTED: no Pro Tools save of it was read. Its Pro Tools type (Thing, named by its name) read "
                 "from the table of Pro Tools plug-in types quorvel carries; its settings REAPER's own (its VST2 chunk "
                 "in Line 6's frame) in the form Pro Tools holds this maker's other plug-ins in. This form was opened in "
                 "Pro Tools and measured against REAPER's render (run 613: Line 6's plug-ins within 0.01 dB)"},
    };
    for (const auto& c : cases) {
        Insert q = taught("PRED:MakrThng", "abc");
        q.pred = std::make_tuple("Makr", "Thng", "by its name", false);
        q.pred_how = c.how;
        // A CLAP's settings are reported as its CLAP state, although the form in the tuple still
        // says VST2 chunk.
        q.clap = c.clap;
        plan->notes.clear();
        plan->note_taught(q, vals, p, 1);
        // Two notes are expected in order: the line an ordinary taught plug-in gets, then the line
        // on the prediction.
        ASSERT_EQ(plan->notes.size(), 2u) << c.what;
        EXPECT_EQ(plan->notes[0], where + "is written as Thing in Pro Tools, its settings REAPER's own saved state of "
                                          "it (3 bytes) in the form Pro Tools saves that plug-in in (40 bytes)");
        EXPECT_EQ(plan->notes[1], c.line) << c.what;
    }
    // A type predicted for the width; and Analog Lab's performance controls.
    Insert q = taught("ArtuAla2", "abc");
    // Here the signature is a taught one and only the type for this width is predicted, so
    // predicted is set and pred is not. The last argument of note_taught, 1, gives "this mono
    // track" in the line.
    q.predicted = std::make_tuple("TY11", "2 in 2 out", "live");
    plan->notes.clear();
    plan->note_taught(q, vals, p, 1);
    ASSERT_EQ(plan->notes.size(), 3u);
    // Only the start of the performance-controls line is compared; its place between the written
    // line and the predicted one is fixed.
    EXPECT_NE(plan->notes[1].find(": plug-in VST: Thing (Maker): its performance controls (Master, Part 1"),
              std::string::npos);
    EXPECT_EQ(plan->notes[2], where + "is PREDICTED on this mono track: no Pro Tools save read holds it so (it holds: "
                                      "2 in 2 out); its Pro Tools type (TY11) read from Pro Tools' own plug-in list on "
                                      "this computer, its settings in the form Pro Tools holds for the width that is "
                                      "known. Not yet opened in Pro Tools in this form");
}

// The lateness is the delay less the 16383 samples made up: 23139 - 16383 = 6756, which at 48 kHz
// is 0.14 s. The range is worked the same way, 31931 giving 15548 and 132575 giving 116192. An
// averaged pair with one side silent is half the level, hence 6.02 dB.
TEST_F(TaughtInserts, DelayAndChannelFeed) {
    TrackRec& t = audio(1);
    const std::string label = "plug-in VST: Thing (Maker): ";
    struct Case {
        const char* what;
        std::string sig;
        bool bypassed, pin2cut;
        int width;
        // An empty line means that nothing may be reported. A bypassed plug-in gets no delay line,
        // and the channel-1 line needs both a cut pin 2 and a width of 1.
        std::string line;
    } cases[] = {
        {"De-clip", "iZtpZ7P0", false, false, 1,
         label + "it delays the sound 23139 samples (measured at 48 kHz); Pro Tools makes up 16383 of a plug-in's delay "
                 "and REAPER all of it, so in Pro Tools this track plays 6756 samples (0.14 s) LATE against the others"},
        {"De-click", "iZtpZ7K0", false, false, 2,
         label + "it delays the sound by an amount that depends on its settings (31,931 and 132,575 samples measured at "
                 "48 kHz); Pro Tools makes up 16383 of a plug-in's delay and REAPER all of it, so in Pro Tools this track "
                 "plays LATE against the others (15548 to 116192 samples, 0.32 to 2.42 s, at the settings measured)"},
        {"De-clip bypassed", "iZtpZ7P0", true, false, 1, ""},
        {"not measured", "MakrThng", false, false, 1, ""},
        {"Helix Stadium fed channel 1", "PRED:Lin66SAX", false, true, 1,
         label + "REAPER feeds it track channel 1 only (its input pin 2 is connected to nothing) and Helix Stadium "
                 "Native averages its two inputs, so in the project it plays 6.02 dB below the Pro Tools mono insert "
                 "written here (measured), and what follows it in the chain is driven that much harder here. Not "
                 "compensated"},
        {"Helix Stadium fed both", "PRED:Lin66SAX", false, false, 1, ""},
        {"Helix Stadium on stereo", "PRED:Lin66SAX", false, true, 2, ""},
        {"Helix Native, its switch unset", "PRED:Lin6Helx", false, false, 1, ""},
    };
    for (const auto& c : cases) {
        plan->not_written.clear();
        Insert q = taught(c.sig, "abc");
        if (c.bypassed) q.flags = {"bypass"};
        q.pin2cut = c.pin2cut;
        // The width is passed apart from the track, which stays mono in each case, so the stereo
        // cases rest on this argument alone.
        plan->note_host(q, pass(&t), c.width);
        EXPECT_EQ(lost(), c.line.empty() ? Strs{} : Strs{c.line}) << c.what;
    }
}

}  // namespace
