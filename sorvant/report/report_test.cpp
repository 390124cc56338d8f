/*
 * Holds the wording and the counts of the report, the details file and the converter's own account
 * against literal text. Small functions are run over tables of cases; the larger sections start
 * from the plan of an empty project, set by hand the few fields a section reads, and search the
 * resulting text for whole lines, folds and indents included. One fixture asks the converter for
 * its account and joins the blocks, another writes a project file to a temporary folder, runs the
 * report writer on it and reads the result back. Within a test the same plan is often added to
 * step by step, so later expectations rest on earlier settings and the steps cannot be moved
 * freely.
 */
#include "sorvant/report/report.hpp"
#include "sorvant/pipeline/sorvant_written.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "common/files.hpp"
#include "common/testing/text_blocks_testing.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "sorvant/report/report_text.hpp"
#include "sorvant/report/report_wording.hpp"
#include "sorvant/report/sorvant_account.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"

namespace {

namespace fs = std::filesystem;
using namespace report;
using sorvant_testing::put;
using sorvant_testing::TempDir;

// The plan of a project with nothing added to it, for tests to fill by hand. It is handed over as
// a unique_ptr, so a test may keep it as it is or turn it into the shared pointer that the account
// and the fixtures hold.
std::unique_ptr<sorvant::Plan> bare_plan() { return reader_testing::plan_of(""); }

// ---- header facts ----------------------------------------------------------------------

TEST(ReportFacts, FormWords) {
    struct Case {
        std::vector<std::string> words;
        std::string text;
    };
    // Equal words are counted over the whole list and told where the first of them stands: layer,
    // stereo audio, layer gives "2 layers + stereo audio", although the two layers are apart. Only
    // "layer" takes a plural; other words get a count in front, as in "3 x aux". A single word
    // carries no count, and an empty list gives an empty text.
    const Case cases[] = {
        {{"stereo audio", "layer", "layer", "aux"}, "stereo audio + 2 layers + aux"},
        {{"aux", "aux", "aux"}, "3 x aux"},
        {{"layer", "stereo audio", "layer"}, "2 layers + stereo audio"},
        {{"stereo audio", "pan aux", "pan aux"}, "stereo audio + 2 x pan aux"},
        {{"MIDI"}, "MIDI"},
        {{"layer"}, "layer"},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(form_words(c.words), c.text);
}

TEST(ReportFacts, TcString) {
    struct Case {
        long long frames;
        int nominal;
        bool drop;
        const char* text;
    };
    // Drop numbering skips labels, not frames: at 30 the first two labels of a minute are passed
    // over unless the minute is a multiple of ten. So 1800 frames read 00:01:00;02, and ten
    // minutes take 10 * 1800 - 9 * 2 = 17982 frames, an hour 6 * 17982 = 107892. At 60 four labels
    // go, at 120 eight, and there the frame field has three digits. At 25 only the separator
    // changes. Hours do not wrap at 24, and -1 borrows from the hours: -1:59:59:29.
    const Case cases[] = {
        {0, 30, false, "00:00:00:00"},     {0, 30, true, "00:00:00;00"},        {1799, 30, true, "00:00:59;29"},
        {1800, 30, true, "00:01:00;02"},   {17981, 30, true, "00:09:59;29"},    {17982, 30, true, "00:10:00;00"},
        {107892, 30, true, "01:00:00;00"}, {108000, 30, false, "01:00:00:00"},  {3600, 60, true, "00:01:00;04"},
        {7200, 120, true, "00:01:00;008"}, {360000, 100, false, "01:00:00:00"}, {25, 25, true, "00:00:01;00"},
        {25LL * 86400, 25, false, "24:00:00:00"}, {-1, 30, false, "-1:59:59:29"},
    };
    for (const auto& c : cases) EXPECT_EQ(tc_string(c.frames, c.nominal, c.drop), c.text) << c.frames;
}

TEST(ReportFacts, VersionForPeople) {
    const std::pair<const char*, const char*> cases[] = {
        {"1.1.0", "1.1"},         {"1.0.0-beta.1", "1.0 beta 1"}, {"1.0.0-rc-2", "1.0 rc 2"}, {"1.2.3", "1.2.3"},
        {"1.1", "1.1"},           {"1.10.0", "1.10"},             {"1.0.0.0", "1.0.0.0"},     {"1.0.0-", "1.0"},
        {"-beta", "beta"},        {" \n\t ", ""},                 {"1.1.0\n", "1.1"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(version_for_people(in), out) << in;
}

// The steps build on one another: the same two paths are asked again after each change on disk. A
// file that opens ends the search whatever it holds, so an empty one beside the program gives an
// empty version even though the folder above says 1.2.0. Only a path that cannot be opened as a
// file lets the next candidate speak.
TEST(ReportFacts, PublicVersionCandidates) {
    TempDir d;
    const std::string beside = d / "bin/VERSION", above = d / "VERSION";
    fs::create_directories(d / "bin");
    EXPECT_EQ(public_version({beside, above}), "");
    put(above, "1.2.0\n");
    EXPECT_EQ(public_version({beside, above}), "1.2");
    put(beside, "");
    EXPECT_EQ(public_version({beside, above}), "") << "the file beside the program wins, even when empty";
    fs::remove(beside);
    fs::create_directories(beside);
    EXPECT_EQ(public_version({beside, above}), "1.2") << "a folder of that name is passed over";
    fs::remove(beside);
    // A byte that is never part of UTF-8 makes the file beside the program unusable. The search
    // still ends there: the answer is empty, not the 1.2 of the file above, and the fault names
    // the file so that the reader can be told which one it was.
    put(beside, "1.0.0-beta\xff");
    std::string fault;
    EXPECT_EQ(public_version({beside, above}, &fault), "");
    EXPECT_EQ(fault, beside + " is not UTF-8 text");
}

TEST(ReportFacts, AudioKinds) {
    // Puts each file in a track and an item of its own and adds extra as it stands, so a case can
    // bring its own nesting. Every call also compares the phrase with the one made from the
    // reduced tree of report_root, so a case added here tests both ways of getting it.
    auto kinds = [](std::vector<std::string> files, std::string extra = "") {
        std::string t;
        for (const auto& f : files) t += "  <TRACK\n    <ITEM\n      <SOURCE WAVE\n        FILE \"" + f + "\"\n      >\n    >\n  >\n";
        const auto root = sorvant::parse_rpp(sorvant_testing::project_text(t + extra));
        // The little the report keeps of the project gives the same words.
        const std::string got = audio_kinds(*root);
        EXPECT_EQ(audio_kinds(*report_root(*root)), got);
        return got;
    };
    EXPECT_EQ(kinds({}), "");
    EXPECT_EQ(kinds({"a.mp3"}), "MP3");
    EXPECT_EQ(kinds({"a.mp3", "b.WAV"}), "WAV and MP3");
    EXPECT_EQ(kinds({"a.flac", "b.aiff"}), "AIFF and FLAC");
    EXPECT_EQ(kinds({"a.wav", "b.bwf", "c.w64"}), "WAV");
    // The order of the phrase does not follow the project: the Opus file comes first here and is
    // told next to last. WAV leads and the other kinds follow in a fixed order, so the same set of
    // files gives the same words however the tracks are arranged.
    EXPECT_EQ(kinds({"a.opus", "b.ogg", "c.wav", "d.aif", "e.m4a", "f.mp3", "g.wv", "h.flac", "i.caf"}),
              "WAV, AIFF, CAF, FLAC, M4A, MP3, OGG, Opus and WavPack");
    // Only what follows the last dot of the file's own name counts, in either case of letters. A
    // name without a dot, one ending in a dot, one that is nothing but ".wav" and one whose dot is
    // in the folder's name have no kind and are left out of the phrase.
    EXPECT_EQ(kinds({"noext", "ends.", ".wav", "dir.d/noext", "x.OPUS", "m.Mov"}), "MOV and Opus");
    // The items of one track, some after others of the same file.
    std::string items;
    // The same file comes twice in a row and once more after another file, so a kind must be told
    // once both for a direct repeat and for a file that returns later.
    for (const char* f : {"a.wav", "a.wav", "b.mp3", "b.mp3", "a.wav", "c.flac"})
        items += std::string("    <ITEM\n      <SOURCE WAVE\n        FILE \"") + f + "\"\n      >\n    >\n";
    EXPECT_EQ(kinds({}, "  <TRACK\n" + items + "  >\n"), "WAV, FLAC and MP3");
    // MIDI and video sources do not count; a nested source does; outside the tracks nothing does.
    EXPECT_EQ(kinds({}, "  <TRACK\n    <ITEM\n      <SOURCE MIDI\n        FILE \"a.mid\"\n      >\n"
                        "      <SOURCE VIDEO\n        FILE \"v.mov\"\n        <SOURCE WAVE\n          FILE \"in.aif\"\n"
                        "        >\n      >\n    >\n  >\n  <SOURCE WAVE\n    FILE \"outside.flac\"\n  >\n"),
              "AIFF");
}

// What the report keeps shares no line with the project's tree: a shared line would hold that
// tree's memory in use around it for the rest of the run.
TEST(ReportFacts, KeepsNoPartOfTheProjectTree) {
    auto root = sorvant::parse_rpp(sorvant_testing::project_text(
        "  SAMPLERATE 44100 0 0\n  <MASTERFXLIST\n    <VST \"VST: M1\"\n    >\n  >\n"
        "  <TRACK\n    NAME \"Voice\"\n    <FXCHAIN\n      <VST \"VST: A\" a.so\n      >\n    >\n"
        "    <ITEM\n      <TAKEFX\n        <JS x\n        >\n      >\n      <SOURCE WAVE\n        FILE \"a.wav\"\n"
        "      >\n    >\n  >\n"));
    // Weak pointers watch the store and the blocks without keeping them alive. Whether they have
    // expired once the strong pointers are gone shows if the kept tree still holds any of them.
    const std::weak_ptr<sorvant::TokenStore> lines = root->store;
    std::vector<std::weak_ptr<sorvant::Node>> blocks;
    // Walks the tree with a stack of its own and notes each block. The strong pointers taken on
    // the way are given up as the walk goes on, so that at its end the tree hangs on root alone;
    // one left over would make the expiry checks fail for a reason that lies in the test.
    std::vector<sorvant::NodePtr> stack{root};
    while (!stack.empty()) {
        const sorvant::NodePtr n = stack.back();
        stack.pop_back();
        blocks.push_back(n);
        for (const auto& k : n->kids) stack.push_back(k);
    }
    const std::string kinds = audio_kinds(*root);
    // Only the number is kept. The Chains value holds the root of the tree it was read from, so
    // storing it would keep the project's tree alive past the reset below.
    const std::size_t chains = project_chains_of(root).chains.size();
    const sorvant::NodePtr kept = report_root(*root);
    stack.clear();
    root.reset();
    EXPECT_TRUE(lines.expired());
    for (std::size_t k = 0; k < blocks.size(); ++k) EXPECT_TRUE(blocks[k].expired()) << "block " << k;
    // Read after the project's tree is gone, so the answers can come only from what the kept tree
    // owns.
    EXPECT_EQ(audio_kinds(*kept), kinds);
    EXPECT_EQ(project_chains_of(kept).chains.size(), chains);
    ASSERT_TRUE(kept->first("SAMPLERATE"));
    EXPECT_EQ(kept->first("SAMPLERATE")->at(0), "44100");
}

// ---- chains, outcomes and the ledger -------------------------------------------------------

TEST(ReportChains, ProjectChains) {
    // One project with the shapes a chain can take: plug-ins straight in the chain, a container
    // with another inside it, a video processor, two takes with effects, a track without a name or
    // a chain, and two master lists. The expected list below shows which of them count as
    // instances.
    auto root = sorvant::parse_rpp(sorvant_testing::project_text(
        "  <TRACK\n    NAME \"it's\"\n    <FXCHAIN\n      <VST \"VST3: A (M)\" a.vst3\n      >\n"
        "      <CONTAINER Container \"\"\n        <JS utility/volume \"\"\n        >\n        <AU \"AU: B\"\n        >\n"
        "        <CONTAINER inner\n          <VST \"VST: Deep\"\n          >\n        >\n      >\n"
        "      <CLAP \"CLAP: C\"\n      >\n      <VIDEO_EFFECT \"Video processor\"\n      >\n    >\n"
        "    <ITEM\n      <TAKEFX\n        <VST \"VST: T1\"\n        >\n      >\n      <TAKEFX\n        <JS\n        >\n"
        "      >\n    >\n  >\n"
        "  <TRACK\n  >\n"
        "  <MASTERFXLIST\n    <VST \"VST: M1\"\n    >\n  >\n  <MASTERFXLIST\n    <JS \"JS: M2\"\n    >\n  >\n"));
    Chains c = project_chains_of(root);
    ASSERT_EQ(c.chains.size(), 3u);
    // The name is quoted as Python's repr does it: single quotes, unless the name holds a single
    // quote and no double one. So it's comes in double quotes here and Track 2 in single ones.
    // Tests that write such a place by hand must use the same quotes, since places are compared as
    // text.
    EXPECT_EQ(c.chains[0].where, "track 1 \"it's\"");
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& f : c.chains[0].fx) got.emplace_back(f.label, f.kind);
    // The order is that of the chain, with a container's plug-ins where the container stands and
    // the takes' after the whole chain. The plug-in in the inner container and the video processor
    // are not listed. A JS without a name is told by its tag alone, so an entry is never without a
    // label.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"VST3: A (M)", "track"},
                                                                     {"utility/volume", "container"},
                                                                     {"AU: B", "container"},
                                                                     {"CLAP: C", "track"},
                                                                     {"VST: T1", "take"},
                                                                     {"JS", "take"}}));
    // A track without a NAME line gets one from its number, and it keeps its entry although its
    // list of plug-ins is empty. That keeps the position in the list in step with the track
    // number; the master follows as the third entry.
    EXPECT_EQ(c.chains[1].name, "Track 2");
    EXPECT_EQ(c.chains[1].where, "track 2 'Track 2'");
    EXPECT_TRUE(c.chains[1].fx.empty());
    EXPECT_EQ(c.chains[2].where, "master");
    ASSERT_EQ(c.chains[2].fx.size(), 2u);
    // The plug-in of the second master list follows that of the first in one entry, so the master
    // stays a single row however many lists the project file holds.
    EXPECT_EQ(c.chains[2].fx[1].label, "JS: M2");
    // The little the report keeps of the project, with its sample rate, lists the same chains.
    const Chains kept = project_chains_of(report_root(*root));
    ASSERT_EQ(kept.chains.size(), c.chains.size());
    for (std::size_t i = 0; i < c.chains.size(); ++i) {
        EXPECT_EQ(kept.chains[i].where, c.chains[i].where);
        EXPECT_EQ(kept.chains[i].name, c.chains[i].name);
        ASSERT_EQ(kept.chains[i].fx.size(), c.chains[i].fx.size()) << i;
        for (std::size_t j = 0; j < c.chains[i].fx.size(); ++j) {
            EXPECT_EQ(kept.chains[i].fx[j].label, c.chains[i].fx[j].label);
            EXPECT_EQ(kept.chains[i].fx[j].kind, c.chains[i].fx[j].kind);
        }
    }
    EXPECT_EQ(kept.root->first("SAMPLERATE"), root->first("SAMPLERATE"));
}

TEST(ReportChains, PlainFx) {
    // A known type with its colon goes from the front, and the last bracket from the end; where an
    // output count such as "(14 out)" stands last, the maker's bracket before it goes too. So
    // "VST: A (x) (y)" keeps "(x)". The type is matched by case, hence "vst:" stays, and an
    // unknown one such as "Other:" stays while the bracket still goes. A bracket with no name
    // before it is kept, since nothing would be left to show.
    const std::pair<const char*, const char*> cases[] = {
        {"VST3: Pro-C 2 (FabFilter)", "Pro-C 2"},
        {"VSTi: iZotope BreakTweaker (iZotope, Inc.) (14 out)", "iZotope BreakTweaker"},
        {"JS: utility/volume", "utility/volume"},
        {"utility/volume", "utility/volume"},
        {"AUi: Synth (Maker)", "Synth"},
        {"Other: Thing (Maker)", "Other: Thing"},
        {"vst: Thing (Maker)", "vst: Thing"},
        {"VST: A (x) (y)", "A (x)"},
        {"VST:  (Maker)", " (Maker)"},
        {"VST: ", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(plain_fx(in), out) << in;
}

TEST(ReportChains, OutcomesFor) {
    // The plug-in asked for is given by label and where; line_where, text and index make up the
    // single line it is held against. The two places are apart so that a case can put the line on
    // another track. adds is what the line should contribute, in the form said() gives, and is
    // empty where the line should not count.
    struct Case {
        std::string label, where, line_where, text;
        std::optional<std::size_t> index;
        std::string adds;
    };
    // Writes out only the fields that hold something. A case thus states both what a line adds and
    // that it adds nothing else, since any further field filled would lengthen the text and fail
    // the comparison.
    auto said = [](const Outcomes& g) {
        std::ostringstream s;
        for (const auto& w : g.written) s << "written " << w.shown << (w.bypassed ? " bypassed" : "") << (w.inactive ? " inactive" : "") << ";";
        for (const auto& p : g.place) s << "place '" << p << "';";
        for (const auto& [why, i] : g.dropped) s << "dropped " << i << " " << why << ";";
        for (const auto& [why, i] : g.unplaced) s << "unplaced " << i << " " << why << ";";
        if (g.pred) s << "pred " << g.pred << "/" << g.pred_open << ";";
        if (g.autopts) s << "autopts " << g.autopts << ";";
        for (const auto& p : g.parts) s << "part " << p << ";";
        return s.str();
    };
    const std::string K = "track 2 'Keys'";
    // Both place and label must fit: track 5 is not track 2 though both are named Keys, and Echo
    // does not take the line of Echo2. A line may put "JS: " before a label that lacks it, but a
    // label with "JS: " does not take a line without it. A refusal counts only with an index, as a
    // note has none. Point counts in one line add up, 12 + 3 = 15, and a line about one band is a
    // part, not an outcome of the whole plug-in.
    const Case cases[] = {
        {"utility/volume", K, K, "plug-in JS: utility/volume is written as JS utility/volume in Pro Tools", {},
         "written JS utility/volume;"},
        {"utility/volume", K, K, "plug-in utility/volume: NOT written: it is a JS plug-in", 7,
         "dropped 7 it is a JS plug-in;"},
        {"JS: utility/volume", K, K, "plug-in utility/volume: NOT written: it is a JS plug-in", 7, ""},
        {"Echo", K, K, "plug-in Echo2: NOT written: x", 1, ""},
        {"Echo", K, "track 5 'Keys'", "plug-in Echo: NOT written: x", 1, ""},
        {"EQ", "master", "master", "plug-in EQ on the master: NOT written as Avid's own: the option is off", 3,
         "dropped 3 the option is off;"},
        {"EQ", "master", "master",
         "plug-in EQ on the master: nothing to write (no band of it that is on changes the sound)", 4,
         "dropped 4 nothing to write (no band of it that is on changes the sound);"},
        {"EQ", "master", "master", "plug-in EQ is written as 2 Avid EQ3 7-Band insert(s), 5 band(s), on the master fader track",
         {}, "written Avid EQ3 7-Band;"},
        {"EQ", K, K, "plug-in EQ (REAPER's ReaEQ) is written as Avid's EQ3 7-Band in Pro Tools; BYPASSED as in the project",
         {}, "written EQ3 7-Band bypassed;"},
        {"utility/volume", K, K,
         "plug-in JS: utility/volume (REAPER's Volume Adjustment, +3.01 dB) is written as Avid's Trim (multi-mono, "
         "both sides) at that gain, in its place in the chain",
         {}, "written Trim (multi-mono, both sides);"},
        {"utility/volume", K, K,
         "plug-in JS: utility/volume (REAPER's Volume Adjustment, +30.00 dB) is written as 2 Avid Trims in a row "
         "(24.00, 6.00 dB) (multi-mono, both sides), in its place in the chain",
         {}, "written 2 Avid Trims in a row (24.00, 6.00 dB) (multi-mono, both sides);"},
        {"Comp", K, K, "plug-in Comp is PREDICTED from its saved state. This form was opened in Pro Tools and measured", {},
         "pred 1/1;"},
        {"Comp", K, K, "plug-in Comp: 2 parameter envelope(s) written as automation, (12 point(s) and (3 point(s)", {},
         "autopts 15;"},
        {"Synth", K, K, "plug-in Synth is in the session as an INACTIVE placeholder", {}, "place '';"},
        {"Synth", K, K, "plug-in Synth is in the session as an INACTIVE placeholder named 'Syn\\'th'", {},
         "place 'Syn'th';"},
        {"Synth", K, K, "plug-in Synth is in the session as an INACTIVE placeholder of identity (AAX x)", {},
         "place 'AAX x';"},
        {"EQ", K, K, "plug-in EQ, band 2: NOT written: x", 9, "part plug-in EQ, band 2: NOT written: x;"},
        {"EQ", K, K, "plug-in EQ: NOT written: x", {}, ""},
        {"VST: ReaLimit (Cockos)", K, K,
         "plug-in VST: ReaLimit (Cockos): NOT kept as a placeholder: a Pro Tools track holds ten inserts", 5,
         "unplaced 5 a Pro Tools track holds ten inserts;"},
    };
    for (const auto& c : cases) {
        // A list of one line for each case, so that nothing a neighbouring line says can hide what
        // this one adds.
        std::vector<FxLine> lines{{c.line_where, c.text, c.index}};
        EXPECT_EQ(said(outcomes_for(lines, c.where, c.label)), c.adds) << c.text;
    }
    EXPECT_EQ(said(outcomes_for({}, K, "EQ")), "");
}

TEST(ReportChains, LedgerMatchesInstancesToOutcomes) {
    auto plan = bare_plan();
    const std::string G = "track 3 'Gtr'";
    // One instance of VST: A was written and its envelope has four points. The chain below holds
    // two instances of that label, so these notes have to be shared out: outcomes are told by
    // label only and nothing in the text says which instance is meant.
    plan->notes = {G + ": plug-in VST: A is written as A in Pro Tools",
                   G + ": plug-in VST: A: 1 parameter envelope(s) written as automation, (4 point(s)"};
    // The numbers beside the lines are their positions in this list, and those are what used
    // reports at the end. Inserting a line here shifts every later position and with it the last
    // expectation of the test.
    plan->not_written = {{G, "plug-in VST: A: NOT written: no state"},               // 0: the second A
                         {G, "plug-in VST: A: NOT written: another"},                // 1: no instance left
                         {G, "an FX container (Chain): not read"},                   // 2
                         {G, "an FX container (Other): not read"},                   // 3
                         {G + ", item 'x' at 1 s", "take plug-ins"},                 // 4
                         {G + ", item 'y' at 2 s", "take plug-ins (a JS plug-in)"},  // 5
                         {G, "plug-in VST: A, band 1: NOT written: x"}};             // 6: a part
    // Track 4 is one the session has no track for. Its chain is still listed below, so its
    // plug-ins need a reason that comes from the track and not from a line of their own.
    plan->not_made.push_back({4, "Gone", "it plays nothing", false, "track 4 'Gone'"});
    std::vector<ChainEntry> chains = {
        {3, G, "Gtr",
         {{"VST: A", "track"}, {"VST: A", "track"}, {"JS: C", "container"}, {"VST: T", "take"}, {"VST: T", "take"},
          {"VST: T", "take"}, {"VST: B", "track"}}},
        {4, "track 4 'Gone'", "Gone", {{"VST: A", "track"}, {"VST: T", "take"}}},
        {5, "track 5 'Five'", "Five", {}},
        {0, "master", "the master", {{"VST: M", "track"}}},
    };
    std::set<std::size_t> used;
    auto rows = ledger(*plan, chains, used);
    // Four chains give three rows: track 5 has no plug-ins and so gets no row, while the master
    // keeps its own with the number 0.
    ASSERT_EQ(rows.size(), 3u);
    const auto& e = rows[0].entries;
    ASSERT_EQ(e.size(), 7u);
    // Written outcomes are given out before dropped ones. The first VST: A takes the written note,
    // the four points and the line on its band as a part; the second takes the first refusal, "no
    // state". The refusal "another" then has no instance to go to and stays unused.
    EXPECT_EQ(e[0].mark, "settings");
    EXPECT_EQ(e[0].shown, "A");
    EXPECT_EQ(e[0].autopts, 4);
    EXPECT_EQ(e[0].parts, 1);
    EXPECT_EQ(e[1].mark, "dropped");
    EXPECT_EQ(e[1].why, "no state");
    // Slots count from 1 along the chain, so the second plug-in is slot 2.
    EXPECT_EQ(e[1].slot, 2);
    // The points of an envelope go to one instance only. Given to the second as well, they would
    // make the row tell eight points where the note speaks of four.
    EXPECT_EQ(e[1].autopts, 0);
    EXPECT_EQ(e[2].mark, "dropped");
    // A plug-in in a container is not matched by label. It is dropped for a fixed reason, and the
    // lines on containers of that track count as told by it, both of them here although only one
    // instance is listed.
    EXPECT_EQ(e[2].why, "it is inside an FX container, which the converter does not read");
    EXPECT_EQ(e[3].why, "the converter does not write a plug-in on an item's take");
    EXPECT_EQ(e[4].why, e[5].why) << "take instances past the last take line take the last one";
    EXPECT_EQ(e[6].mark, "unknown");
    EXPECT_EQ(rows[1].entries[0].mark, "dropped");
    EXPECT_EQ(rows[1].entries[0].why, "its track is not made (see TRACKS NOT MADE)");
    EXPECT_EQ(rows[1].entries[1].mark, "settings") << "no take line on that track: the clip's own Melodyne data";
    EXPECT_TRUE(rows[1].entries[1].take);
    EXPECT_EQ(rows[2].n, 0);
    EXPECT_EQ(rows[2].entries[0].mark, "unknown");
    // Positions 1 and 6 are left out: the refusal that found no instance, and the line about a
    // band, which is counted as a part but not told in full. Lines that are not in used still have
    // to be told elsewhere in the report.
    EXPECT_EQ(used, (std::set<std::size_t>{0, 2, 3, 4, 5}));
}

TEST(ReportChains, LedgerPlaceholderNames) {
    auto plan = bare_plan();
    const std::string K = "track 1 'K'";
    // One placeholder for two instances of the same label, each with a refusal of its own. The
    // instance that gets the placeholder is marked inactive and carries the name it has in the
    // session; the other stays dropped and has no shown name.
    plan->notes = {K + ": plug-in VST: P is in the session as an INACTIVE placeholder named 'P ph'"};
    plan->not_written = {{K, "plug-in VST: P: NOT written: one"}, {K, "plug-in VST: P: NOT written: two"}};
    std::set<std::size_t> used;
    auto rows = ledger(*plan, {{1, K, "K", {{"VST: P", "track"}, {"VST: P", "track"}}}}, used);
    EXPECT_EQ(rows[0].entries[0].mark, "inactive");
    EXPECT_EQ(rows[0].entries[0].shown, "P ph");
    EXPECT_EQ(rows[0].entries[1].mark, "dropped");
    EXPECT_FALSE(rows[0].entries[1].shown);

    // A placeholder that found no room: the instance is dropped for that reason, not its first one.
    plan->not_written.push_back({K, "plug-in VST: P: NOT written: three"});
    plan->not_written.push_back({K, "plug-in VST: P: NOT kept as a placeholder: a Pro Tools track holds ten inserts"});
    plan->not_written.push_back({K, "plug-in VST: Q: NOT written: four"});
    // The ledger adds to the set it is given, so it is emptied before the second call; otherwise
    // positions from the first would count as told by the second.
    used.clear();
    // Now three instances of P share one placeholder, three refusals and one line on a placeholder
    // that found no room. The first is inactive, the second keeps "two", and the line on the
    // missing room goes to the last one dropped, whose own "three" it replaces. Q shows that the
    // reasons of one label do not move on to another.
    rows = ledger(*plan, {{1, K, "K", {{"VST: P", "track"}, {"VST: P", "track"}, {"VST: P", "track"}, {"VST: Q", "track"}}}},
                  used);
    EXPECT_EQ(rows[0].entries[1].why, "two") << "the first instance without a placeholder keeps its own reason";
    EXPECT_EQ(rows[0].entries[2].mark, "dropped");
    EXPECT_EQ(rows[0].entries[2].why, "a Pro Tools track holds ten inserts");
    // The line on the missing room is neither a part of the plug-in nor lost: it gives the reason,
    // and its position, 3, is among the used ones.
    EXPECT_EQ(rows[0].entries[2].parts, 0);
    EXPECT_EQ(rows[0].entries[3].why, "four");
    EXPECT_TRUE(used.count(3));
}

// ---- toggle lines ----------------------------------------------------------------------------

struct Toggles : ::testing::Test {
    reader_testing::SwitchesKept switches;
    // Sets the options on the run the plan points to, which is possible though the plan itself is
    // const, and then asks for the paragraphs. The options are replaced as a whole, so flags do
    // not carry over from one call to the next, whereas whatever a test has put into the plan
    // does.
    std::vector<std::string> lines(const std::vector<std::string>& flags, const sorvant::Plan& plan,
                                   const std::vector<LedgerRow>& led = {}) {
        plan.run->options = sorvant::Options::from_words(flags);
        return toggle_lines(plan, led);
    }
};

// A toggle that is off gives no paragraph, but one that is on gives it even where the project has
// nothing for it to act on; the paragraph then says so.
TEST_F(Toggles, NothingOnGivesNothing) {
    auto plan = bare_plan();
    EXPECT_TRUE(lines({}, *plan).empty());
    EXPECT_EQ(lines({"--keep-frozen"}, *plan),
              std::vector<std::string>{"\"Keep frozen tracks as rendered\" is on: no track in this project is frozen"});
}

TEST_F(Toggles, CountsAndAgreement) {
    auto plan = bare_plan();
    // The toggle's own name within the line is what ties the line to it. Counted are lines of both
    // left_out and notes: this one alone gives "1 item ... is written", and the note added after
    // it makes two, with the verb and the ending changed to suit.
    plan->left_out = {"track 1 'A', item 'x' at 1 s: written at its own speed (\"Ignore play rate and stretch markers\" is on)"};
    EXPECT_EQ(lines({"--no-stretch"}, *plan)[0],
              "\"Ignore play rate and stretch markers\" is on: 1 item that REAPER plays at another rate or pitch, or "
              "under stretch markers, is written at the audio file's own speed and pitch, named under NEEDS A LOOK");
    plan->notes.push_back("track 2 'B': \"Ignore play rate and stretch markers\" is on");
    EXPECT_NE(lines({"--no-stretch"}, *plan)[0].find("2 items that REAPER plays at another rate or pitch, or under "
                                                     "stretch markers, are written at the audio file's own speed and "
                                                     "pitch, each named"),
              std::string::npos);
    // Two lines of the same wording, but the place has to be exactly "master" to count. The line
    // at "master 2" is passed over, so the paragraph speaks of one plug-in.
    plan->not_written = {{"master", "plug-in VST: L on the master would be driven at another level"},
                         {"master 2", "plug-in VST: L on the master would be driven at another level"}};
    EXPECT_NE(lines({"--plain-master"}, *plan)[0].find("so 1 plug-in on the master that depends on that level is not "
                                                       "written with its settings"),
              std::string::npos);
    // The fade is known by the wording of the refusal, not by a field of its own. Changing that
    // wording where the refusal is made would make this count drop without any error.
    plan->not_written.push_back({"track 1 'A'", "a fade is a curve Pro Tools does not hold, is not a curve Pro Tools holds"});
    EXPECT_NE(lines({"--plain-fades"}, *plan)[0].find("1 fade whose REAPER curve"), std::string::npos);
    EXPECT_EQ(lines({"--offline-bypassed-fx"}, *plan)[0],
              "\"Bypassed plug-ins are\" is set to Inactive: no plug-in in this project is bypassed");
    plan->nbyp_inactive = 2;
    EXPECT_EQ(lines({"--offline-bypassed-fx"}, *plan)[0],
              "\"Bypassed plug-ins are\" is set to Inactive: 2 plug-ins bypassed in the project are inserted inactive");
    // This count comes from the ledger and not from the plan's lines. Two of the three entries are
    // dropped; the inactive one has its insert in the chain and so does not count.
    Entry dropped;
    dropped.mark = "dropped";
    Entry inactive;
    inactive.mark = "inactive";
    EXPECT_NE(lines({"--no-placeholders"}, *plan, {{1, "A", {dropped, inactive, dropped}}})[0].find(
                  "2 plug-ins not written leave no inactive insert in the chain"),
              std::string::npos);
}

TEST_F(Toggles, FixedOrderHiddenTracksAndColours) {
    auto plan = bare_plan();
    // The flags are given out of order on purpose of the check: the paragraphs come in a fixed
    // order of their own. The two flags on bypassed plug-ins are both on and each gives its
    // paragraph, so neither silences the other.
    auto got = lines({"--skip-hidden-tracks", "--no-clip-colors", "--skip-bypassed-fx", "--offline-bypassed-fx",
                      "--no-track-colors", "--drop-alt-takes"},
                     *plan);
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0].substr(0, 22), "\"Drop alternate takes\"");
    EXPECT_NE(got[1].find("is set to Inactive"), std::string::npos);
    EXPECT_NE(got[2].find("is set to Left out"), std::string::npos);
    EXPECT_NE(got[3].find("hidden in both the track panel and the mixer"), std::string::npos);
    EXPECT_EQ(got[4], "\"Track colors\" is set to None: Pro Tools colors the tracks by that Color Coding scheme, and "
                      "the project's track colors are not written");
    EXPECT_NE(got[5].find("is set to Track Color:"), std::string::npos);

    // The reasons are stored as clauses with their subject. Inside the brackets "it receives from"
    // loses its "it" and "it is the folder" its "it is", while "its MIDI items play" stays as it
    // is. The line end in the second name must come out escaped, or it would break the paragraph
    // in two.
    plan->hidden_kept = {{2, "Bus", "it receives from track 1 'A'"}, {3, "Fold\ner", "it is the folder holding x"},
                         {4, "M", "its MIDI items play the virtual instrument on y"}};
    got = lines({"--skip-hidden-tracks"}, *plan);
    // Two paragraphs from one toggle: nothing was left out, because every hidden track is needed,
    // and then the list of those kept with what needs them. Once a track is left out, the first
    // paragraph names it instead.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[0].find("every track hidden in this project is needed"), std::string::npos);
    EXPECT_EQ(got[1], "3 tracks hidden in REAPER are kept, and written hidden, because a written track needs each of "
                      "them: \"Bus\" (receives from track 1 'A'); \"Fold\\ner\" (the folder holding x); \"M\" (its MIDI "
                      "items play the virtual instrument on y)");
    plan->hidden_out = {{5, "Old"}};
    got = lines({"--skip-hidden-tracks"}, *plan);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "\"Leave out hidden tracks\" is on: 1 track hidden in REAPER is not in the session, with its items "
                      "and plug-ins: \"Old\"");
    // A kept track written as an aux track is written shown, and named so apart from the others.
    plan->hidden_shown = {2};
    got = lines({"--skip-hidden-tracks"}, *plan);
    ASSERT_EQ(got.size(), 3u);
    // Track 2 moves from this paragraph to one of its own, so the count falls from three to two.
    // The two are kept apart because the first says the tracks are written hidden, which does not
    // hold for an aux track.
    EXPECT_EQ(got[1], "2 tracks hidden in REAPER are kept, and written hidden, because a written track needs each of "
                      "them: \"Fold\\ner\" (the folder holding x); \"M\" (its MIDI items play the virtual instrument on y)");
    EXPECT_EQ(got[2], "1 track hidden in REAPER is kept, and written SHOWN as an aux track (this tool sets the hidden "
                      "state of audio tracks only), because a written track needs that track: \"Bus\" (receives from "
                      "track 1 'A')");
}

// ---- track forms and the text's own safety -------------------------------------------------

TEST(ReportForms, LayersAndClipsOnlyWhereWritten) {
    TempDir d;
    auto plan = bare_plan();
    sorvant::FileRec mono, stereo;
    mono.channels = 1;
    mono.base = "m.wav";
    stereo.channels = 2;
    stereo.base = "s.wav";
    plan->files["m"] = mono;
    plan->files["s"] = stereo;
    sorvant::ItemRec a, b;
    a.file = "m";
    b.file = "s";
    a.label = "a";
    b.label = "b";
    sorvant::TrackRec t1, t2, t3;
    // The first two records carry the same project number and so fall under one form: the first
    // gives "stereo audio" from its width, the second becomes a layer. Their clips add up, 2 + 1 =
    // 3. The files are named by their key in the plan, not by their file name.
    t1.n = 1, t1.width = 2, t1.items = {a, b}, t1.where = "track 1 'A'";
    t2.n = 1, t2.width = 1, t2.items = {a}, t2.where = "track 1 'A'";
    t3.n = 2, t3.width = 1;
    // This track has no clips of its own, only two in an alternate playlist. They count all the
    // same, which gives 2 for track 2.
    t3.alts = std::vector<sorvant::AltRec>{{"alt", {a, a}}};
    plan->tracks = {t1, t2, t3};
    auto forms = track_forms(*plan);
    EXPECT_EQ(forms.at(1).words, (std::vector<std::string>{"stereo audio", "layer"}));
    EXPECT_EQ(forms.at(1).clips, 3);
    EXPECT_EQ(forms.at(2).clips, 2);
    EXPECT_EQ(forms.at(2).words, std::vector<std::string>{"mono audio"});
    // Aux tracks join the track they stand for, after its audio tracks; one of no number adds nothing.
    sorvant::AuxRec aux, key, none;
    aux.n = 2;
    key.n = 3, key.keyaux = true;
    plan->auxes = {aux, key, none};
    forms = track_forms(*plan);
    EXPECT_EQ(forms.at(2).words, (std::vector<std::string>{"mono audio", "aux"}));
    EXPECT_EQ(forms.at(3).words, std::vector<std::string>{"key aux"});
    EXPECT_EQ(forms.size(), 3u);
    // A wide track counts one clip a place, its returns after it.
    sorvant::WideRec heard, silent;
    // Part a lies at one place and part b at three, so the track has 1 + 3 = 4 clips though it has
    // two parts. The second wide track has no format name and is told by its channel count.
    // Together with the two returns that makes four session tracks for the one project track.
    heard.n = 4, heard.nch = 6, heard.format = "5.1";
    heard.parts = {{"a", 0, 10, {0}}, {"b", 0, 5, {20, 40, 60}}};
    heard.returns = {{"W (1)", ".L", -100, 0}, {"W (2)", ".C", 100, 0}};
    silent.n = 4, silent.nch = 9;
    plan->wides = {heard, silent};
    forms = track_forms(*plan);
    EXPECT_EQ(forms.at(4).words,
              (std::vector<std::string>{"5.1 audio", "return aux", "return aux", "9-channel audio"}));
    EXPECT_EQ(form_words(forms.at(4).words), "5.1 audio + 2 x return aux + 9-channel audio");
    EXPECT_EQ(forms.at(4).clips, 4);
    EXPECT_EQ(forms.at(4).tracks, 4);
    // Every part of a track whose layers add up on an aux track is a layer, the first too.
    sorvant::TrackRec p1 = t3, p2 = t3;
    // Both are copies of the third track under a new number. With layerpart set, neither counts as
    // the main audio track, so the words become two layers and the aux they are summed on, not
    // "mono audio + layer + aux".
    p1.n = p2.n = 5;
    p1.layerpart = p2.layerpart = 5;
    p2.layer = 2;
    sorvant::AuxRec sum;
    sum.n = 5;
    plan->tracks.push_back(p1);
    plan->tracks.push_back(p2);
    plan->auxes.push_back(sum);
    EXPECT_EQ(form_words(track_forms(*plan).at(5).words), "2 layers + aux");
}

TEST(ReportForms, ShownEscapesControls) {
    // Control characters and Unicode line separators are escaped and bytes that are not UTF-8
    // replaced, while accented letters, quotes and the backslash itself pass unchanged. Leaving
    // the backslash alone means that text already shown comes out the same when shown again, on
    // which the account and the details rely; the price is that a name holding a literal \n looks
    // like an escaped line end.
    const std::pair<const char*, const char*> cases[] = {
        {"Kick", "Kick"},
        {"a\nNEEDS A LOOK", "a\\nNEEDS A LOOK"},
        {"t\tr\r", "t\\tr\\r"},
        {"x\x01y\x7f", "x\\x01y\\x7f"},
        {"\xe2\x80\xa8sep", "\\u2028sep"},
        {"caf\xc3\xa9 \\ 'q'", "caf\xc3\xa9 \\ 'q'"},
        {"bad\xff", "bad\xef\xbf\xbd"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(shown(in), out);
    // Long text is scanned eight bytes at a time: each kind of byte that is not printable ASCII is
    // found wherever it lies in a word, the last printable ones and the first beyond included.
    const std::pair<const char*, const char*> odd[] = {
        {"\n", "\\n"}, {"\x1f", "\\x1f"}, {"\x7f", "\\x7f"}, {"\xc3\xa9", "\xc3\xa9"}, {"\xff", "\xef\xbf\xbd"},
        {"~", "~"},    {" ", " "}};
    for (const auto& [byte, escaped] : odd)
        for (std::size_t at = 0; at <= 24; ++at) {
            // The text around the byte is 24 letters long in all, three words of eight, and the
            // byte is put at each of the 25 positions. It thus meets every place within a word,
            // the borders between words and the tail that does not fill one.
            const std::string head(at, 'a'), tail(24 - at, 'z');
            EXPECT_EQ(shown(head + byte + tail), head + escaped + tail) << at << " " << escaped;
        }
}

// ---- the converter's own account, block by block ----------------------------------------------

struct OwnAccount : ::testing::Test {
    void SetUp() override {
        sorvant_testing::started();
        // The account states the size of the session file, so a file of known length has to be
        // there; the 1234 bytes come back in the head lines the tests expect.
        put(dst, std::string(1234, 'x'));
        plan = std::shared_ptr<sorvant::Plan>(bare_plan());
    }
    // The folder must be declared before dst, which is built from it: members are initialised in
    // the order of their declaration.
    TempDir d;
    const std::string dst = d / "S/S.zud";
    sorvant::PlanPtr plan;
    // Gives the account as one text. The project path is relative and holds a dot and a step back
    // on purpose, so the head must show it made absolute and tidied: a/./b/../Song.rpp becomes the
    // current folder followed by /a/Song.rpp.
    std::string text(const std::vector<sorvant::ToolRun>& runs = {}, const std::vector<std::string>& mlog = {}) {
        const common::TextBlocks account = sorvant::report(plan, "a/./b/../Song.rpp", "/t/empty.zud", dst, runs, mlog);
        // Each block is of whole lines: no line crosses two.
        for (const std::string& block : account) EXPECT_TRUE(block.ends_with('\n')) << block;
        return common::testing::joined(account);
    }
    static sorvant::ItemRec clip(const std::string& file, std::int64_t pos, std::int64_t len) {
        sorvant::ItemRec it;
        it.file = file, it.pos = pos, it.len = len, it.label = "c";
        return it;
    }
};

TEST_F(OwnAccount, HeadAndCopiedOrReferencedAudio) {
    sorvant::FileRec a, b;
    a.base = "a.wav", a.path = "/x/a.wav";
    b.base = "b.wav", b.path = "/x/b.wav", b.offline = true;
    plan->files["a"] = a;
    plan->files["b"] = b;
    sorvant::TrackRec t;
    t.n = 1, t.name = "it's", t.items = {clip("a", 0, 10), clip("b", 10, 10)};
    // The source length of 20 against a clip length of 10 makes this a stretched clip. The
    // alternate clip of b below is stretched too, 8 against 5, though b's main clip is not, so the
    // later line on Elastic Audio must count two files and has to look into the alternates for the
    // second.
    t.items[0].slen = 20;
    t.alts = std::vector<sorvant::AltRec>{{"alt", {clip("b", 0, 5)}}};
    t.alts->front().items[0].slen = 8;
    plan->tracks = {t};
    const std::string copied = text();
    const std::string cwd = fs::current_path().string();
    // rfind with position 0 answers 0 only if the text begins with the given words, so this checks
    // the whole head in one go. File b is offline and is counted apart from the one copied, and
    // the alternate's clip is not among the "2 clip(s)".
    EXPECT_EQ(copied.rfind("sorvant spike, ninth rung: a REAPER project written as a Pro Tools session\nNOT opened in Pro "
                           "Tools by this tool.\n\nproject   " + cwd + "/a/Song.rpp\nREAPER    7.22/linux-x86_64 (the version "
                           "that saved the project)\ntemplate  /t/empty.zud (an empty session Pro Tools made)\n"
                           "session   " + dst + "\n          1234 bytes; audio copied beside it into Audio Files\\ (1 "
                           "file(s)); 1 more named offline (MISSING AUDIO)\n\nTRACK ORDER, the project's: \nWRITTEN: 1 "
                           "track(s), 2 clip(s) of 2 audio file(s), 0 marker(s), 0 fade(s) and crossfade(s), at 48000 Hz\n"
                           "  track 1 \"it's\": mono; ",
                           0),
              0u)
        << copied;
    // Sets the options anew, now with --reference, under which audio is named where it lies and
    // not copied. The head line on the audio changes while the plan stays the same.
    plan->run->options = sorvant::Options::from_words({}, {false, true, false});
    const std::string ref = text();
    EXPECT_NE(ref.find("\n          1234 bytes; --reference: NOTHING copied, the session names the project's own 2 audio "
                       "file(s) where they lie\n          the first time Pro Tools opens the session it adds its Elastic "
                       "Audio analysis to 2 of those file(s), the ones under a stretched clip"),
              std::string::npos)
        << ref;
    EXPECT_EQ(ref.substr(ref.size() - 1), "\n");
    EXPECT_NE(ref.find("\n\nHOW: addtracks (1 track(s) into the empty session), then one run per file per track:\n"),
              std::string::npos);
    // A file at another rate is written as a new file all the same: the line says so.
    plan->files["a"].src_rate = 44100;
    // The copy lies in the Audio Files folder beside the session, whose folder is dst up to its
    // last slash. With a rate of 44100 against the session's 48000, file a no longer counts as one
    // the session names in place, which leaves one such file and one new one.
    plan->files["a"].copy = dst.substr(0, dst.rfind('/')) + "/Audio Files/a.wav";
    const std::string conv = text();
    EXPECT_NE(conv.find("\n          1234 bytes; --reference: the session names the project's own 1 audio file(s) where "
                        "they lie, and 1 new file(s) are written into Audio Files\\ (1 converted to the session's "
                        "rate)\n"),
              std::string::npos)
        << conv;
}

// The tools' lines number a track by its place in the session; the HOW block numbers it as the
// rest of the account does, by the project, and a track the project does not number goes without;
// a name a tool gave as a byte string is told as a text.
TEST_F(OwnAccount, HowLinesNumberTracksByTheProject) {
    sorvant::TrackRec kick, bass;
    kick.n = 1, kick.name = "Kick";
    bass.n = 2, bass.name = "Bass";
    plan->tracks = {kick, bass};
    // The session's order differs from the project's: Bass is first in the session but track 2 of
    // the project, Kick second but track 1. Verb has a place in the session and no project track,
    // so it has no number to be given.
    plan->order = {"Bass", "Kick", "Verb"};
    // A number is changed only where a quoted name follows it, since the name is what leads to the
    // project's track: "track 1 'Bass'" becomes track 2. "track 2's two flags" names no track and
    // stays as the tool wrote it. The last two lines carry names as Python byte strings, one in
    // double quotes for the sake of the quote inside.
    const std::string how = text({}, {"setmix: track 1 'Bass', fader -6.0 dB", "setmute: track 2 'Kick' muted",
                                      "setstrip: track 3 'Verb' stereo", "addtracks: track 2's two flags in 0x2015",
                                      "addwide: the 6 0x1052 of b'Bass': 1 clip(s) each, at [0]",
                                      "addwide: clips b'K.A1' to b\"K'.A6\" on track 2 b'Kick'"});
    // Takes the block from the last HOW heading on, so the numbers are looked for only among the
    // tools' lines and not in the account above, which numbers by the project anyway.
    const std::string block = how.substr(how.rfind("\nHOW: "));
    EXPECT_NE(block.find("setmix: track 2 'Bass', fader -6.0 dB\n"), std::string::npos) << block;
    EXPECT_NE(block.find("setmute: track 1 'Kick' muted\n"), std::string::npos) << block;
    EXPECT_NE(block.find("setstrip: track 'Verb' stereo\n"), std::string::npos) << block;
    EXPECT_NE(block.find("addtracks: track 2's two flags in 0x2015\n"), std::string::npos) << block;
    EXPECT_NE(block.find("addwide: the 6 0x1052 of 'Bass': 1 clip(s) each, at [0]\n"), std::string::npos) << block;
    EXPECT_NE(block.find("addwide: clips 'K.A1' to \"K'.A6\" on track 1 'Kick'\n"), std::string::npos) << block;
    EXPECT_NE(how.find("TRACK ORDER, the project's: 2 'Bass', 1 'Kick', 'Verb'\n"), std::string::npos) << how;
}

// A track is told as the session holds it, with its strip, automation and written clips, then the
// timeline; every setting the plan read and no step writes is under NOT WRITTEN.
TEST_F(OwnAccount, TracksAndClipsAsWrittenTheRestNotWritten) {
    sorvant::tool_entries(*plan->run)["addclips"] = [](const std::vector<std::string>&) { return 0; };
    sorvant::FileRec a;
    a.base = "a.wav", a.channels = 1, a.stem = "a";
    plan->files["a"] = a;
    sorvant::TrackRec t;
    t.n = 2, t.name = "Gtr", t.where = "track 2 'Gtr'", t.mute = true, t.amode = 0, t.vol = 0.5, t.pan = -0.3;
    // The level is in tenths of a decibel and the pan in hundredths: the project's factor of 0.5
    // is about -6.02 dB and is planned as -60, told as "-6.0 dB", and the pan of -0.3 becomes -30.
    // The account tells these planned values, not the project's own.
    t.mix.vol = -60, t.mix.pan = -30;  // as the mix planner writes them
    t.strip.solo = true, t.strip.color = 7, t.strip.height = "jumbo", t.strip.comment = "c\nd";
    auto c = clip("a", 48000, 96000);
    c.label = "a very long clip label here", c.mute = true, c.gain = -3.0, c.whole = true,
    c.where = "track 2 'Gtr', item at 1 s";
    c.fin = sorvant::ItemFade{480, 0, 0, false};
    t.items = {c};
    plan->tracks = {t};
    plan->tc = std::pair<std::string, std::int64_t>{"2997drop", 3600};
    // Tempo positions are in ticks, 960000 to a quarter note, so 1920000 is told as 2.000000
    // quarter notes. In the meter below, the position is followed by the bar, the beats and the
    // beat unit: bar 1 in 6/8.
    plan->tempo = std::vector<std::pair<std::int64_t, double>>{{0, 120.0}, {1920000, 92.5}};
    plan->meters = std::vector<std::array<std::int64_t, 4>>{{0, 1, 6, 8}};
    sorvant::MarkerRec m;
    m.number = 3, m.region = true, m.name = "Verse", m.sample = 10, m.end = 20, m.color = 0;
    plan->markers = {m};
    // Has to run after the plan is filled and before the account is asked for, as it adds to the
    // plan the lines on settings that are not written.
    sorvant::file_unwritten(*plan);
    const std::string a_ = text({{"addclips", "Gtr", "a.wav", {"x=0+1", "y=1+2"}}}, {"log line"});
    for (const char* line : {
             "\nWRITTEN: 1 track(s), 1 clip(s) of 1 audio file(s), 1 marker(s), 0 fade(s) and crossfade(s), at 48000 Hz\n",
             "\n  track 2 'Gtr' is in automation mode Off:\n  track 2 'Gtr': mono, MUTED, SOLOED; fader -6.0 dB, pan -30; "
             "color number 7; height Jumbo; comment 'c\\nd'\n",
             "\n     clip 'a very long clip label here' at     48000, length    96000, from frame        0 of a.wav (the "
             "whole file), MUTED, gain -3.0 dB\n",
             "\n  timecode rate 2997drop, session start 3600 frame(s) at that rate\n"
             "  tempo 120 BPM from 0.000000 quarter notes after the start\n"
             "  tempo 92.5 BPM from 2.000000 quarter notes after the start\n"
             "  meter 6/8 from bar 1 (0.000000 quarter notes after the start)\n"
             "  memory location 3, a selection (the project's region) 'Verse' at sample 10 to 20, color 0\n\n",
             "\n  addclips  a.wav on 'Gtr': x=0+1  y=1+2\n  setmute / setmix / setstrip  log line\n"})
        EXPECT_NE(a_.find(line), std::string::npos) << line << "\n" << a_;
    // What the lines above tell as written must not be told a second time as lacking: fader, pan,
    // mute and gain have no line of their own elsewhere. The fade set on the clip opens no FADES
    // section either, in keeping with the count of 0 fades.
    for (const char* told : {"its fader at", "its pan of", "Gtr': muted in the project", "\nFADES: ", "fade in   ",
                             "is muted in the project", "its gain of -3.0 dB"})
        EXPECT_EQ(a_.find(told), std::string::npos) << told << "\n" << a_;
}

// Every line of the account is as shown() gives it, so that what keeps and folds it need not show
// it again; a clip line is made of its quoted label, its numbers at their widths and its file
// shown, whatever bytes the label and the file's name hold.
TEST_F(OwnAccount, EveryLineShownTheClipLinesAsMade) {
    sorvant::tool_entries(*plan->run)["addclips"] = [](const std::vector<std::string>&) { return 0; };
    struct Case {
        const char* label;
        const char* base;
        std::int64_t pos, len, src;
    };
    // Each case puts odd bytes in both the label and the file name, since the two are shown in
    // different ways: the label quoted, the name bare. The numbers go past their columns and past
    // 32 bits, down to negative source positions, because a width is a minimum and must never cut
    // a digit.
    const Case cases[] = {
        {"plain", "a.wav", 0, 1, 0},
        {"two\nlines", "line\nbreak.wav", 10, 22, 7},
        {"cr\rtab\t", "tab\t.wav", 100, 333, 4444},
        {"c1 \xc2\x85 next", "c1\xc2\x85.wav", 123456789, 12345678, 99999999},
        {"sep \xe2\x80\xa8 par \xe2\x80\xa9", "sep\xe2\x80\xa8.wav", 1234567890, 123456789, 987654321},
        {"bad \xff byte", "bad\xff.wav", 1400000000, 1, 12345678901},
        {"del \x7f and \x1e", "del\x7f\x1c.wav", 2000000000, 5, -1},
        {"caf\xc3\xa9 'q' \"d\" \\", "caf\xc3\xa9 \\.wav", 3000000000, 9223372036854775807LL / 4, -4800},
    };
    sorvant::TrackRec t;
    t.n = 1, t.name = "T";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        sorvant::FileRec f;
        f.base = cases[i].base, f.channels = 1, f.stem = "s" + std::to_string(i);
        plan->files[f.stem] = f;
        auto c = clip(f.stem, cases[i].pos, cases[i].len);
        c.label = cases[i].label, c.src = cases[i].src;
        t.items.push_back(c);
    }
    plan->tracks = {t};
    const std::string a = text();
    ASSERT_EQ(a.back(), '\n');
    // Goes through the text line by line and shows each line again. If that changes a line, some
    // control character or broken byte got through unescaped.
    for (std::size_t at = 0, end; at < a.size(); at = end + 1) {
        end = a.find('\n', at);
        EXPECT_EQ(shown(a.substr(at, end - at)), a.substr(at, end - at));
    }
    for (const Case& c : cases) {
        // The quoted label is padded to 22 characters, counted as code points and not bytes, so
        // that accented names line up. The min keeps the unsigned subtraction from wrapping round
        // for a longer label, which gets no padding and is not cut.
        std::string name = common::repr_text(c.label);
        name.append(22 - std::min<std::size_t>(22, common::code_point_count(name)), ' ');
        const std::string line = "\n     clip " + name +
                                 common::cfmt(" at %9lld, length %8lld, from frame %8lld of ", static_cast<long long>(c.pos),
                                              static_cast<long long>(c.len), static_cast<long long>(c.src)) +
                                 shown(c.base) + "\n";
        EXPECT_NE(a.find(line), std::string::npos) << line << "\n" << a;
    }
}

// The lines of each track and the not-written lines, made apart in stretches, come in their order,
// each once; the fault raised is the first the lines made in turn meet.
TEST_F(OwnAccount, ManyTracksAndLinesInTheirOrderTheFirstFaultRaised) {
    sorvant::tool_entries(*plan->run)["addclips"] = [](const std::vector<std::string>&) { return 0; };
    sorvant::tool_entries(*plan->run)["addalts"] = [](const std::vector<std::string>&) { return 0; };
    for (const char* f : {"a", "b"}) {
        sorvant::FileRec r;
        r.base = std::string(f) + ".wav", r.channels = 1, r.stem = f;
        plan->files[f] = r;
    }
    // Tracks differ in size so that stretches of them hold unequal work: n % 4 + 1 clips, and an
    // alternate playlist for every fifth. Track 7 has four clips and no alternate, track 20 one
    // clip and an alternate. Labels carry the track's name, so a line in the wrong place shows.
    auto track = [&](int n) {
        sorvant::TrackRec t;
        t.n = n, t.name = "T" + std::to_string(n), t.where = "track " + std::to_string(n);
        for (int k = 0; k < n % 4 + 1; ++k) {
            auto c = clip(k % 2 ? "b" : "a", 1000 * k, 500);
            c.label = t.name + " c" + std::to_string(k);
            t.items.push_back(c);
        }
        if (n % 5 == 0) t.alts = std::vector<sorvant::AltRec>{{t.name + ".01", {clip("b", 0, 7)}}};
        return t;
    };
    // The tracks' lines, up to the blank line after them.
    auto tracks_of = [](const std::string& a) {
        const std::size_t from = a.find("\n  track ") + 1;
        return a.substr(from, a.find("\n\n", from) + 1 - from);
    };
    constexpr int TRACKS = 40;
    std::string want_tracks;
    // The expected text is made of accounts of one track at a time, where no order can go wrong.
    // The account of all forty must then hold the same lines one after the other.
    for (int n = 1; n <= TRACKS; ++n) {
        plan->tracks = {track(n)};
        want_tracks += tracks_of(text());
    }
    plan->tracks.clear();
    for (int n = 1; n <= TRACKS; ++n) plan->tracks.push_back(track(n));
    // Lines enough for several stretches; a bare receive a line far before it details is left out.
    plan->not_written = {{"track 7", "receive from track 3: at -6 dB"}};
    for (int i = 1; i < 1300; ++i) {
        const std::string n = std::to_string(i);
        // The bare receive stands at position 700 while the line that details it is at position 0,
        // so the two fall far apart and the match cannot be made within one stretch. Every 97th
        // line holds a control character and a broken byte, and the others vary in length up to
        // 299 letters of filling.
        if (i == 700) plan->not_written.push_back({"track 7", "receive from track 3"});
        else if (i % 97 == 0) plan->not_written.push_back({"track " + n, "a control \x01 and \xff " + n});
        else plan->not_written.push_back({"track " + n, "note " + n + " " + std::string(i % 300, 'x')});
    }
    std::string want_unwritten = "NOT WRITTEN (the session differs from the project in each of these):\n";
    for (const auto& [w, what] : plan->not_written)
        if (what != "receive from track 3") want_unwritten += shown("  " + w + ": " + what) + "\n";
    std::vector<sorvant::ToolRun> runs;
    for (int i = 0; i < 30; ++i) runs.push_back({"addclips", "T" + std::to_string(i), "a.wav", {"x=" + std::to_string(i)}});
    const std::string a = text(runs, {"log line"});
    EXPECT_EQ(tracks_of(a), want_tracks);
    EXPECT_NE(a.find("\n\n" + want_unwritten + "\n"), std::string::npos) << a;
    EXPECT_TRUE(a.ends_with("  addclips  a.wav on 'T29': x=29\n  setmute / setmix / setstrip  log line\n")) << a;
    EXPECT_TRUE(a.starts_with("sorvant spike, ninth rung: a REAPER project written as a Pro Tools session\n")) << a;

    struct Case {
        std::vector<std::pair<int, int>> modes;  // (track, automation mode) of none of the session's
        int unheld = 0;                          // a track whose first clip names a file the plan does not hold
        bool depth = false;                      // a Pan Depth never measured
        const char* error;
    };
    // The order that decides is that of the lines in the text: the tracks by their place, then the
    // pan depth. Modes on tracks 30 and 5 give the fault of track 5, though 30 is listed first; a
    // file not held on track 35 comes before a mode on 36; and the depth is blamed only where no
    // track is at fault.
    const Case cases[] = {
        {{{3, 99}}, 0, true, "automation mode 99 is none of the session's"},
        {{}, 0, true, "the Pan Depth 9.9 was never measured"},
        {{{30, 98}, {5, 99}}, 0, false, "automation mode 99 is none of the session's"},
        {{{2, 97}}, 3, false, "automation mode 97 is none of the session's"},
        {{{2, 97}}, 1, false, "a clip names the file nofile, which the plan does not hold"},
        {{{36, 97}}, 35, true, "a clip names the file nofile, which the plan does not hold"},
        {{}, TRACKS, false, "a clip names the file nofile, which the plan does not hold"},
    };
    for (const Case& c : cases) {
        // The tracks are made anew for each case, as the one before has left a wrong mode or file
        // name in them.
        plan->tracks.clear();
        for (int n = 1; n <= TRACKS; ++n) plan->tracks.push_back(track(n));
        for (const auto& [n, mode] : c.modes) plan->tracks[static_cast<std::size_t>(n - 1)].amode = mode;
        if (c.unheld) plan->tracks[static_cast<std::size_t>(c.unheld - 1)].items[0].file = "nofile";
        plan->depth = c.depth ? std::optional<std::string>("9.9") : std::nullopt;
        try {
            text(runs);
            ADD_FAILURE() << c.error;
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

TEST_F(OwnAccount, WhatTheSessionLacks) {
    plan->not_made.push_back({3, "Bus", "1 plug-in(s)", true, "track 3 'Bus'"});
    plan->missing["/m/z.wav"] = {"track 1 'A', item 'z' at 1 s", "track 1 'A', item 'z' at 2 s"};
    plan->missing["/m/a.wav"] = {"track 1 'A', item 'a' at 0 s"};
    // The reason is filed under the very text that names the item in the list of missing files,
    // and is added after it there. A difference in that text would leave the item's line without
    // its reason.
    plan->offline_out["track 1 'A', item 'z' at 2 s"] = "the item is not in the session: looped";
    plan->finds = {"/f"};
    plan->unsupported["/u/b.caf"] = {"not a WAV", {"track 1 'A', item 'b' at 3 s"}};
    plan->unsupported["/u/a.caf"] = {"not a WAV either", {"track 1 'A', item 'a' at 4 s"}};
    plan->left_out = {"track 1 'A', item 'q' at 5 s: left out"};
    // The bare receive of track 2 is left out, since the line after it says the same and more.
    // Track 3 has the same words and keeps them, because a detail counts only for its own track.
    plan->not_written = {{"track 2 'Gtr'", "receive from track 5"},
                         {"track 2 'Gtr'", "receive from track 5: its pan envelope is not written"},
                         {"track 3 'Bass'", "receive from track 5"}};
    plan->unread_kinds["item"]["ZZ"] = 2;
    plan->unread_kinds["item"]["AA"] = 1;
    const std::string a = text();
    // Files and kinds come out sorted though they were put in the other way round: a.wav before
    // z.wav, a.caf before b.caf, AA before ZZ. The blocks include the blank lines between
    // sections, so a section put in between or a lost line end fails too.
    for (const char* block : {
             "\n\nTRACKS NOT MADE: 1 of the project's 1 track(s). Each plays no audio file this tool writes and is not "
             "empty either\n",
             "\n  track 3 'Bus': 1 plug-in(s); muted in the project\n\n",
             "\nMISSING AUDIO: 2 audio file(s) the project plays are not where it says, nor in the folders given with "
             "--find. Each item that plays one is in the session\n",
             "\n  /m/a.wav\n     track 1 'A', item 'a' at 0 s\n  /m/z.wav\n     track 1 'A', item 'z' at 1 s\n     "
             "track 1 'A', item 'z' at 2 s: the item is not in the session: looped\n\nITEMS LEFT OUT: 1 item(s)",
             "\n  track 1 'A', item 'q' at 5 s: left out\n\nAUDIO OF A KIND NOT WRITTEN: 2 audio file(s)",
             "\n  convert again):\n  /u/a.caf: not a WAV either\n     track 1 'A', item 'a' at 4 s\n  /u/b.caf: not a WAV\n",
             "\nNOT WRITTEN (the session differs from the project in each of these):\n  track 2 'Gtr': receive from "
             "track 5: its pan envelope is not written\n  track 3 'Bass': receive from track 5\n\nNOT LOOKED AT: ",
             "\n  items: AA (1), ZZ (2)\n\nPAN TAPER: "})
        EXPECT_NE(a.find(block), std::string::npos) << block << "\n" << a;
    // A fresh plan, since everything set above would otherwise still be told. With nothing to
    // list, the section stays and says so in brackets.
    plan = std::shared_ptr<sorvant::Plan>(bare_plan());
    EXPECT_NE(text().find("NOT WRITTEN (the session differs from the project in each of these):\n  (nothing: the project "
                          "holds nothing beyond what was written)\n\nPAN TAPER: "),
              std::string::npos);
}

TEST_F(OwnAccount, PanLawByDepth) {
    // has and lacks work together: for each depth one wording must be there and those of the other
    // depths must not, so two accounts of the same pan law cannot appear side by side.
    struct Case {
        std::optional<std::string> depth;
        bool exact;
        std::vector<std::string> has, lacks;
    };
    const Case cases[] = {
        {std::nullopt, false, {"the session is at Pro Tools' pan depth of -3 dB.", "2 fader(s) raised, 1 lowered, 0 pan(s)"},
         {"only the CENTER", "eleven pans"}},
        {"4.5", false, {"written as Pro Tools' Pan Depth -4.5 dB", "on each side there (measured", "At -4.5 only the CENTER"},
         {"eleven pans"}},
        {"6.0", true, {"measured at eleven pans: 0.001 dB."}, {"only the CENTER"}},
        {"6.0", false, {"At -6.0 only the CENTER was measured"}, {"eleven pans"}},
        {"3.0", false, {"Pan Depth -3.0 dB: a centered mono track"}, {"only the CENTER", "eleven pans"}},
    };
    // The factors 1.001 and 1.2 count as raised and 0.999 as lowered, while 1.0004 is too near to
    // 1 to count as a change. That gives the "2 fader(s) raised, 1 lowered" of the first case out
    // of four tracks.
    for (double k : {1.0004, 1.001, 1.2, 0.999}) {
        sorvant::TrackRec t;
        t.k = k;
        plan->tracks.push_back(t);
    }
    plan->panflags = 1;
    for (const auto& c : cases) {
        plan->depth = c.depth;
        plan->depth_exact = c.exact;
        const std::string a = text();
        EXPECT_NE(a.find("PANLAWFLAGS is 1 (see reaper_mono)"), std::string::npos);
        for (const auto& h : c.has) EXPECT_NE(a.find(h), std::string::npos) << h << "\n" << a;
        for (const auto& l : c.lacks) EXPECT_EQ(a.find(l), std::string::npos) << l;
    }
}

// ---- sections of the report from a plan made by hand ------------------------------------------

struct Sections : ::testing::Test {
    void SetUp() override {
        sorvant_testing::started();
        plan = std::shared_ptr<sorvant::Plan>(bare_plan());
    }
    TempDir d;
    sorvant::PlanPtr plan;
    // Writes the project file first, because the report reads it again from disk, and then the
    // report. A check gives no details path, so only a conversion leaves a details file. The plan
    // and the project's text are set apart from each other: a test must keep track names and
    // plug-in labels the same in both, or they do not meet in the ledger.
    std::string write(const std::string& tracks, bool check = false, bool copy_off = false,
                      const std::vector<std::string>& notes = {}) {
        put(d / "P.rpp", sorvant_testing::project_text("  SAMPLERATE 44100 0 0\n" + tracks));
        write_report(d / "r.txt", check ? std::nullopt : std::optional<std::string>(d / "dt.txt"), d / "P.rpp", "OUT",
                     *plan, common::TextBlocks("acct\n"), check, copy_off, notes);
        return common::read_file(d / "r.txt");
    }
    static std::string fx(const std::string& label) { return "      <VST \"" + label + "\" x 0\n      >\n"; }
    static std::string track(const std::string& name, const std::string& chain) {
        return "  <TRACK\n    NAME \"" + name + "\"\n    <FXCHAIN\n" + chain + "    >\n  >\n";
    }
};

TEST_F(Sections, TheDetailsHoldTheAccountShownAndFoldedInEveryPiece) {
    // Blank and lab lines before the account, lines to show and to fold, and a HOW section and
    // blank lines after it; enough lines that the details are folded and written in many pieces.
    std::string own = "\n  \nsorvant spike, x\nNOT opened in Pro Tools by this tool.\nfirst\n";
    for (int i = 0; i < 40000; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 5) {
            case 0: own += "  line " + n + "\n"; break;
            case 1: own += "  a long line " + n + std::string(3, ' ') + common::join(std::vector<std::string>(30, "word"), " ") + "\n"; break;
            case 2: own += "  tab\there \x01 " + n + "\n"; break;
            case 3: own += "  caf\xc3\xa9 " + n + " " + common::join(std::vector<std::string>(25, "\xc3\xa9t\xc3\xa9"), " ") + "\n"; break;
            default: own += "\n"; break;
        }
    }
    own += "last\n\n\nHOW: steps\n  step one\n\n";
    put(d / "P.rpp", sorvant_testing::project_text("  SAMPLERATE 44100 0 0\n"));
    // The text as one block, and cut into blocks at lines: inside the blank lines before the
    // account, inside it, between the HOW line and its steps, and before the last blank line.
    const std::size_t how = own.find("HOW: ");
    // The fixed offsets follow from the text: 1 and 4 lie after the first empty line and after the
    // one with two spaces, and "HOW: steps" with its line end is 11 characters long, so how + 11
    // is the start of the steps. The middle cut is moved on to the next line start.
    const std::vector<std::vector<std::size_t>> cuts = {
        {}, {1, 4, own.find("first\n"), own.size() / 2 + own.substr(own.size() / 2).find('\n') + 1, how,
             how + 11, own.size() - 1}};
    std::vector<std::string> written;
    for (const auto& at : cuts) {
        common::TextBlocks blocks;
        std::size_t from = 0;
        for (const std::size_t to : at) {
            // Blocks are made of whole lines, so each cut must come right after a line end. Should
            // the text above be changed, this stops the test before a bad cut gives a puzzling
            // difference.
            ASSERT_EQ(own[to - 1], '\n') << to;
            blocks.push_back(own.substr(from, to - from));
            from = to;
        }
        blocks.push_back(own.substr(from));
        write_report(d / "r.txt", std::optional<std::string>(d / "dt.txt"), d / "P.rpp", "OUT", *plan, blocks, false,
                     false, {});
        written.push_back(common::read_file(d / "dt.txt"));
    }
    // The comparison is made inside EXPECT_TRUE, so a failure does not print two texts of 40000
    // lines.
    EXPECT_TRUE(written[1] == written[0]);
    // The account as one text, its line ends at its end cut, each line shown and folded.
    std::string acc = report_text::account(own);
    while (!acc.empty() && acc.back() == '\n') acc.pop_back();
    std::vector<std::string> lines;
    // Takes the account line by line; the last line has no line end after it, as those were cut
    // above, and so ends the loop. Each line is shown before it is folded, because an escape is
    // longer than the character it replaces and would otherwise push a folded line past its width.
    for (std::size_t at = 0;;) {
        const std::size_t nl = acc.find('\n', at);
        lines.push_back(shown(acc.substr(at, nl == std::string::npos ? std::string::npos : nl - at)));
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
    std::string want;
    for (const auto& l : report_text::fold_lines(lines)) want += l + "\n";
    const std::string details = common::read_file(d / "dt.txt");
    // After the nine lines of the head.
    std::size_t body = 0;
    for (int k = 0; k < 9; ++k) body = details.find('\n', body) + 1;
    EXPECT_EQ(details.substr(0, details.find('\n')), "quorvel conversion details");
    // The lengths are compared first and stop the test if they differ, which tells more than a
    // bare "not equal" from the comparison of the whole text below.
    ASSERT_EQ(details.size() - body, want.size());
    EXPECT_TRUE(details.compare(body, std::string::npos, want) == 0);
    // The blank lines and the two opening lines of the converter's text are gone, and below, so
    // are the HOW section and the blank lines before it: the body runs from "first" to "last".
    EXPECT_TRUE(details.substr(body).starts_with("first\n  line 0\n"));
    EXPECT_TRUE(details.ends_with("\nlast\n"));
}

// The details are written while the report is made and placed once the report is: where the report
// cannot be written its fault is raised and no details are left; where the details cannot be, the
// report is whole and their fault is raised. Left to the caller, they are placed when it finishes them.
TEST_F(Sections, TheDetailsArePlacedOnlyAfterTheReport) {
    put(d / "P.rpp", sorvant_testing::project_text("  SAMPLERATE 44100 0 0\n"));
    std::string lines;
    for (int i = 0; i < 3000; ++i) lines += "  line " + std::to_string(i) + "\n";
    const common::TextBlocks own(std::move(lines));
    fs::create_directories(d / "out");
    // Lists what is in the output folder, temporary files included, so a half-written file left
    // behind fails the check as well. The names are sorted because a directory is read in no fixed
    // order.
    auto left = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(d / "out")) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return common::join(names, " ");
    };
    // (report, details, the file that cannot be made, what is left)
    const std::array<std::array<std::string, 4>, 2> cases = {{{d / "none/r.txt", d / "out/dt.txt", d / "none/r.txt", ""},
                                                              {d / "out/r.txt", d / "none/dt.txt", d / "none/dt.txt", "r.txt"}}};
    // The folder "none" does not exist, so a file in it cannot be created. In the first case that
    // is the report, and the details, which could have been written, must be gone too; in the
    // second it is the details, and the report stays.
    for (const auto& [report, details, fault, kept] : cases) {
        try {
            write_report(report, std::optional<std::string>(details), d / "P.rpp", "OUT", *plan, own, false, false, {});
            ADD_FAILURE() << fault << " was written";
        } catch (const std::system_error& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("cannot create " + fault)) << e.what();
        }
        EXPECT_EQ(left(), kept);
    }
    EXPECT_EQ(left(), "r.txt");
    EXPECT_TRUE(common::read_file(d / "out/r.txt").starts_with("quorvel conversion report\n"));
    // Left being written, both are in place once finished, the report's fault first; let go
    // unfinished they leave nothing.
    fs::remove(d / "out/r.txt");
    {
        // Goes out of scope without finish(), so its destructor has to stop the writing and clear
        // away what was begun; the check after the block finds the folder empty.
        Details pending;
        write_report(d / "out/r.txt", std::optional<std::string>(d / "out/dt.txt"), d / "P.rpp", "OUT", *plan, own,
                     false, false, {}, {}, &pending);
    }
    EXPECT_EQ(left(), "");
    for (const auto& [report, details, fault, kept] : cases) {
        Details pending;
        // Stands outside the try block: with pending given, a file that cannot be created must not
        // raise here but wait for finish(), where the fault is expected. The plain call above
        // raises the same fault itself.
        write_report(report, std::optional<std::string>(details), d / "P.rpp", "OUT", *plan, own, false, false, {}, {},
                     &pending);
        try {
            pending.finish();
            ADD_FAILURE() << fault << " was written";
        } catch (const std::system_error& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("cannot create " + fault)) << e.what();
        }
        EXPECT_EQ(left(), kept);
        // Clears the report the second case leaves, so that the next listing starts from an empty
        // folder. Where there is none, as after the first case, remove just answers false.
        fs::remove(d / "out/r.txt");
    }
    Details pending;
    write_report(d / "out/r.txt", std::optional<std::string>(d / "out/dt.txt"), d / "P.rpp", "OUT", *plan, own, false,
                 false, {}, {}, &pending);
    pending.finish();
    EXPECT_EQ(left(), "dt.txt r.txt");
    EXPECT_TRUE(common::read_file(d / "out/dt.txt").ends_with("\n  line 2999\n"));
}

// The blocks of the converter's text marked shown already are taken as they stand; every line of
// the others is shown, so the details are those of the text checked line by line.
TEST_F(Sections, TheDetailsShowEveryLineOutsideTheBlocksShownAlready) {
    const std::string before = "first\n  raw\x01 before \xff\n  tab\tbefore\n";
    std::string account[2];
    for (int i = 0; i < 50; ++i)
        account[i % 2] += "  shown caf\xc3\xa9 " + std::to_string(i) + " \\x01 " + std::string(i, 'w') + "\n";
    // The literal is split after the separator because a hex escape takes every hex digit that
    // follows, and the "a" of "after" is one.
    const std::string after = "  raw\x1f after\n  line\xe2\x80\xa8" "after\nlast\n";
    put(d / "P.rpp", sorvant_testing::project_text("  SAMPLERATE 44100 0 0\n"));
    // The pair is a stretch of blocks, the first included and the second not, so {1, 3} marks the
    // two blocks of the account and {3, 3} marks none.
    auto details = [&](std::pair<std::size_t, std::size_t> shown) {
        common::TextBlocks own;
        for (const std::string& block : {before, account[0], account[1], after}) own.push_back(block);
        own.mark_shown(shown.first, shown.second);
        write_report(d / "r.txt", std::optional<std::string>(d / "dt.txt"), d / "P.rpp", "OUT", *plan, own, false, false,
                     {});
        return common::read_file(d / "dt.txt");
    };
    // With no block marked, every line is checked; this is the text the marked versions must
    // equal. Marking is a way to save work and may not change the result for blocks that are shown
    // already.
    const std::string checked = details({0, 0});
    EXPECT_NE(checked.find("\n  raw\\x01 before \xef\xbf\xbd\n"), std::string::npos) << checked;
    EXPECT_NE(checked.find("\n  raw\\x1f after\n"), std::string::npos) << checked;
    const std::pair<std::size_t, std::size_t> stretches[] = {
        {1, 3},  // the account's blocks
        {1, 2},  // its first
        {2, 3},  // its last
        {3, 3},  // none
    };
    for (const auto& s : stretches) EXPECT_EQ(details(s), checked) << s.first << " to " << s.second;
    // A block marked shown is taken as it stands.
    EXPECT_NE(details({0, 1}).find("\n  raw\x01 before \xff\n"), std::string::npos);
}

TEST_F(Sections, PluginRowsPredictionAndGroups) {
    const std::string K = "track 1 'Keys'";
    // Five instances are made from these lines: Comp and Verb written and both predicted, Pad
    // inactive, Gone twice dropped. Only Comp's prediction says that its form was opened in Pro
    // Tools, which is why the report speaks of one of the two and then of "the other one".
    plan->notes = {K + ": plug-in VST: Comp (M) is written as Maker Comp in Pro Tools",
                   K + ": plug-in VST: Comp (M) is PREDICTED from its state. This form was opened in Pro Tools",
                   K + ": plug-in VST: Verb is written as Big Hall in Pro Tools",
                   K + ": plug-in VST: Verb is PREDICTED from its state",
                   K + ": plug-in VST: Verb: 1 parameter envelope(s) written as automation, (7 point(s)",
                   K + ": plug-in VST: Pad is in the session as an INACTIVE placeholder named 'Pad'"};
    // Pad's refusal gives the reason told beside its placeholder, and the two equal lines on Gone
    // are needed for its two instances, one each. The fader line belongs to no plug-in.
    plan->not_written = {{K, "plug-in VST: Pad: NOT written: its state cannot be read"},
                         {K, "plug-in VST: Gone: NOT written: its state cannot be read"},
                         {K, "plug-in VST: Gone: NOT written: its state cannot be read"},
                         {K, "a fader of +20 dB written as +12 dB"}};
    // The kind is filed under the line itself, place and text together. It moves the fader line
    // from what is not written to WRITTEN DIFFERENTLY, and the last check makes sure it is not
    // told in both places.
    plan->nw_kind[plan->not_written[3]] = std::string(sorvant::DIFF);
    const std::string r = write(track("Keys", fx("VST: Comp (M)") + fx("VST: Verb") + fx("VST: Pad") + fx("VST: Gone") +
                                                  fx("VST: Gone")));
    for (const char* line : {
             "\n  5 instances: 2 arrived with their REAPER settings, 1 was inserted\n  inactive without settings, 2 could "
             "not be inserted.\n",
             "inserted\n  inactive without settings, 2 could not be inserted.\n  2 of them are predicted: written with no "
             "Pro Tools save of those\n  plug-ins to learn from. The form of 1 of them (Comp) was opened in Pro\n  Tools "
             "and measured against REAPER's render. The form of the other one,\n  the form in which Pro Tools stores the "
             "maker's other plug-ins, has not\n  yet been opened in Pro Tools.\n\n  key:",
             "\n  Keys\n     1 [settings] Comp\n                  - predicted; this form was opened in Pro Tools\n",
             "\n     2 [settings] Verb\n                  as Big Hall  7 automation points  - predicted, not yet opened\n",
             "\n     3 [inactive] Pad                         - its state cannot be read\n",
             "\n  5 instances found, 2 written with their settings\n    Comp                     x1\n    Gone     "
             "                x2\n    Pad                      x1\n    Verb                     x1\n",
             "\n    Plug-ins, each also listed under EVERY PLUG-IN above:\n      Pad x1: its state cannot be read (an "
             "inactive insert keeps its place in\n        the chain)\n        on track 1 'Keys'\n      Gone x2: its "
             "state cannot be read\n        on track 1 'Keys'\n  WRITTEN DIFFERENTLY\n",
             "\n    track 1 'Keys': a fader of +20 dB written as +12 dB\n",
         })
        EXPECT_NE(r.find(line), std::string::npos) << line << "\n" << r;
    EXPECT_EQ(r.find("Other elements:"), std::string::npos) << "the fader line is told as written differently";
}

TEST_F(Sections, TheMasterChainUnderTheMasterFadersName) {
    plan->notes = {"master: plug-in VST: L is written as EQ3 7-Band on the master fader track"};
    const std::string tracks = "  <MASTERFXLIST\n" + fx("VST: L") + "  >\n" + track("Keys", fx("VST: P"));
    // The row takes the name the master fader has in the session, not "master" as the plan's lines
    // have it. An empty name falls back on "Master 1".
    plan->master_name = "Master 2";
    EXPECT_NE(write(tracks).find("\n  Master 2\n     1 [settings] L "), std::string::npos);
    plan->master_name = "";
    EXPECT_NE(write(tracks).find("\n  Master 1\n     1 [settings] L "), std::string::npos);
}

// The session's rate is said to be the audio files' only where every item plays a file at it; the
// files the session plays converted are told, at the project's own rate too.
TEST_F(Sections, TheSessionsRateAndTheFilesConvertedToIt) {
    // Adds an item on the first track that plays the given file. A rate in from means the file is
    // converted from it, and is noted both in the file's record and in the plan's table of rates;
    // none means the file is already at the session's rate. The first track must exist before this
    // is called.
    auto at = [&](const std::string& file, std::optional<int> from) {
        sorvant::FileRec rec;
        rec.src_rate = from;
        plan->files[file] = rec;
        if (from) plan->src_rate[file] = *from;
        sorvant::ItemRec item;
        item.file = file;
        plan->tracks.at(0).items.push_back(item);
    };
    // prate is the rate the project file states, rate the session's. In the second case b is
    // played twice: it counts as two of the four items but as one of the two files converted. In
    // the third the two rates agree, so only the conversion is told.
    struct Case {
        const char* what;
        std::int64_t prate, rate;
        std::vector<std::pair<std::string, std::optional<int>>> items;
        std::vector<std::string> want, not_want;
    } cases[] = {
        {"every item at the session's rate", 44100, 48000, {{"a", std::nullopt}},
         {"The session is at 48000 Hz, the sample rate of the project's audio files; the project is at 44100 Hz"},
         {"converted"}},
        {"files at three rates", 44100, 48000,
         {{"a", std::nullopt}, {"b", 96000}, {"b", 96000}, {"c", 44100}},
         {"The session is at 48000 Hz, the rate of the files that 1 of the project's 4 audio items play; the "
          "project is at 44100 Hz",
          "2 audio files of the project are at other sample rates: the session plays copies converted to 48000 Hz"},
         {"the sample rate of the project's audio files"}},
        {"a file at another rate than the project's own", 48000, 48000, {{"a", std::nullopt}, {"b", 44100}},
         {"1 audio file of the project is at another sample rate: the session plays a copy converted to 48000 Hz"},
         {"The session is at"}},
        {"a project rate no empty session is kept for", 50000, 48000, {{"b", 50000}},
         {"The session is at 48000 Hz, the nearest rate an empty session is kept for; the project is at 50000 Hz"},
         {"the sample rate of the project's audio files"}},
    };
    for (const auto& c : cases) {
        // The track list is set to one empty track before the items are added, and the tables of
        // the case before are emptied, so the counts are those of this case alone.
        plan->tracks.assign(1, sorvant::TrackRec{});
        plan->files = {};
        plan->src_rate = {};
        plan->rate = c.rate;
        for (const auto& [file, from] : c.items) at(file, from);
        put(d / "P.rpp", sorvant_testing::project_text(common::cfmt("  SAMPLERATE %lld 0 0\n", static_cast<long long>(c.prate)) +
                                                       track("K", "")));
        write_report(d / "r.txt", std::nullopt, d / "P.rpp", "OUT", *plan, common::TextBlocks("acct\n"), true, false, {});
        std::string r = common::read_file(d / "r.txt");
        // Only the head is looked at. Lines there that were folded go on after two spaces, so
        // putting a single space for each such break gives every sentence back as one line.
        r = r.substr(0, r.find("TRACK LIST"));
        for (std::size_t at_fold; (at_fold = r.find("\n  ")) != std::string::npos;) r.replace(at_fold, 3, " ");
        for (const auto& line : c.want) EXPECT_NE(r.find("\n" + line + "\n"), std::string::npos) << c.what << "\n" << r;
        for (const auto& part : c.not_want) EXPECT_EQ(r.find(part), std::string::npos) << c.what << "\n" << r;
    }
}

// Every kind of copy the converter makes of the project's audio files is told at the report's head,
// and then the report claims no "nothing" where it needs no other look.
TEST_F(Sections, TheCopiesTheSessionPlaysInPlaceOfTheProjectsFiles) {
    struct File {
        std::string key, path;
        bool rev = false, inv = false, loop = false;
        std::optional<std::string> decoded_from;
        bool movie = false;
    };
    const std::string nothing = "\n  nothing - everything in this project was carried across\n";
    // Counts go by the project's file, not by the copy. In the second case three copies come from
    // a and b, so two files are reversed, one is flipped, and the total is two. In the third the
    // reversed f.wav is traced back to f.flac, which is counted once, and the sound of the movie
    // v.mp4 is not counted as a compressed audio file.
    struct Case {
        const char* what;
        std::vector<File> files;
        std::vector<std::string> want;  // at the head, in order
        std::optional<std::string> only;  // the line in place of the nothing line
    } cases[] = {
        {"the project's own files", {{"a", "a"}, {"b", "b"}}, {}, std::nullopt},
        {"a reversed and a flipped copy of one file, and a reversed one of another",
         {{"a|rev", "a", true}, {"a|inv", "a", false, true}, {"b|rev", "b", true}},
         {"2 audio files of the project are played reversed: the session plays reversed copies",
          "1 audio file of the project is played with its polarity flipped: the session plays a polarity-flipped copy"},
         "only the copies named above - the session plays 2 audio files of the project as copies; every other "
         "element of this project was carried across"},
        {"decoded files, one of them reversed too, and a movie's sound",
         {{"/w/f.wav", "/w/f.wav", false, false, false, "f.flac"},
          {"/w/f.wav|rev", "/w/f.wav", true, false, false, "f.flac"},
          {"/w/m.wav", "/w/m.wav", false, false, false, "m.mp3"},
          {"/w/v.1.wav", "/w/v.1.wav", false, false, false, "v.mp4", true}},
         {"2 audio files of the project are compressed: the session plays copies decoded to WAV",
          "1 audio file of the project is played reversed: the session plays a reversed copy"},
         "only the copies named above - the session plays 2 audio files of the project as copies; every other "
         "element of this project was carried across"},
        {"a loop rendered", {{"a", "a"}, {"a|loop|0|10", "a", false, false, true}},
         {"1 audio file of the project is looped at another play rate: the session plays a copy that holds the loop"},
         "only the copies named above - the session plays 1 audio file of the project as a copy; every other "
         "element of this project was carried across"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plan->files = {};
        plan->dec_src = {};
        plan->dec_movies.clear();
        for (const File& f : c.files) {
            sorvant::FileRec rec;
            rec.path = f.path;
            rec.rev = f.rev;
            rec.inv = f.inv;
            if (f.loop) rec.loop = std::make_pair(std::int64_t{0}, std::int64_t{10});
            plan->files[f.key] = rec;
            // Leads from the decoded file's path back to the file it was made from. Without it the
            // decoded WAV would pass for a file of the project.
            if (f.decoded_from) plan->dec_src[f.path] = *f.decoded_from;
            if (f.movie) plan->dec_movies.insert(f.path);
        }
        std::string r = write(track("K", ""));
        // Undoes the folds in the head only; the indented rows from TRACK LIST on are left as they
        // are, because the nothing line is later looked for with its own indent.
        for (std::size_t at_fold; (at_fold = r.find("\n  ")) != std::string::npos && at_fold < r.find("TRACK LIST");)
            r.replace(at_fold, 3, " ");
        std::size_t at = 0;
        for (const auto& line : c.want) {
            // Each search starts where the last line was found, so the lines must also come in the
            // order given. Once one is not found, the ones after it fail as well.
            at = r.find("\n" + line + "\n", at);
            EXPECT_NE(at, std::string::npos) << line << "\n" << r;
        }
        // Covers both sides: a project played from its own files must not have the word in its
        // head at all.
        EXPECT_EQ(r.find("copy") < r.find("TRACK LIST"), !c.want.empty()) << r;
        // Turns line ends into spaces and runs of spaces into one, so that the sentence can be
        // looked for without regard to where it was folded.
        std::string flat;
        for (const char ch : r.substr(r.find("NEEDS A LOOK")))
            if (ch == '\n') flat += ' ';
            else if (ch != ' ' || flat.empty() || flat.back() != ' ') flat += ch;
        EXPECT_EQ(r.find(nothing) != std::string::npos, !c.only) << r;
        if (c.only) EXPECT_NE(flat.find(" " + *c.only + " "), std::string::npos) << flat;
    }
}

TEST_F(Sections, HeaderLinesAndTheNothingLine) {
    plan->hidden_out = {{2, "Old"}, {3, "Older"}};
    plan->rate = 48000;
    plan->reaper_ver.reset();
    // 107892 frames at this rate are one hour in drop-frame numbering, so the start reads
    // 01:00:00;00. The tempo below is told to three decimals, and its second entry is what adds
    // "(tempo map)".
    plan->tc = std::pair<std::string, std::int64_t>{"2997drop", 107892};
    plan->tempo = std::vector<std::pair<std::int64_t, double>>{{0, 133.3333333}, {960000, 90}};
    plan->not_made = {{4, "A", "1 plug-in(s)", false, "track 4 'A'"}, {5, "B", "1 plug-in(s)", false, "track 5 'B'"}};
    // The last two arguments beside the notes are false for a conversion and true for copying
    // being off, which brings the "Copy media was off" line into the head.
    std::string r = write(track("K", "") + track("Old", "") + track("Older", ""), false, true, {"found a.wav by name"});
    for (const char* line : {"\nproject  REAPER (version not stated), 44100 Hz, 29.97 fps drop frame, 133.333\n  BPM "
                             "(tempo map)\nstart    01:00:00;00\n",
                             "\n2 REAPER tracks have no track in the session (see TRACKS NOT MADE below)\nThe session is at "
                             "48000 Hz, the sample rate of the project's audio files; the\n  project is at 44100 Hz\nCopy "
                             "media was off: ",
                             "\n  2   Old                                    0     0   0  left out (hidden)\n",
                             "\nAUDIO LOCATED BY NAME\n  found a.wav by name\n"})
        EXPECT_NE(r.find(line), std::string::npos) << line << "\n" << r;
    // Where something else needs a look, the hidden tracks left out are named with what is not written.
    EXPECT_NE(r.find("\n  NOT WRITTEN - 2 elements within the project are not in the session. Each kind\n  is listed "
                     "once, with the tracks it affects\n    hidden in REAPER: left out, as \"Leave out hidden tracks\""),
              std::string::npos)
        << r;
    // Nothing needs a look but the hidden tracks left out.
    plan->not_made.clear();
    // With the tracks not made cleared, only the tracks left out as asked remain. They are no
    // reason to look, so the nothing line returns with them named in brackets.
    r = write(track("K", "") + track("Old", "") + track("Older", ""), true);
    EXPECT_NE(r.find("\nNEEDS A LOOK\n  nothing - every other element of this project was carried across (2 hidden\n"
                     "    tracks left out, as asked: \"Old\", \"Older\")\n"),
              std::string::npos)
        << r;
    EXPECT_EQ(r.find("Copy media was off"), std::string::npos) << "a check copies nothing";
    plan->hidden_out.clear();
    r = write(track("K", ""));
    EXPECT_NE(r.find("\n  nothing - everything in this project was carried across\n"), std::string::npos);
    // A line that stands for several names the details file; a check run's as the one a conversion writes.
    plan->not_made = {{4, "A", "2 plug-in(s)", false, "track 4 'A'"}, {5, "B", "3 plug-in(s)", false, "track 5 'B'"}};
    // Tracks whose reasons differ only in their number are told in one line that points to the
    // details file. A check writes no such file, so its wording must speak of the one a conversion
    // writes.
    for (const bool check : {true, false}) {
        std::string flat;
        for (const char c : write(track("K", ""), check))
            if (c == '\n') flat += ' ';
            else if (c != ' ' || flat.empty() || flat.back() != ' ') flat += c;
        const std::string named = check ? "listed in the details file a conversion writes)" : "listed in the details file)";
        EXPECT_NE(flat.find(named), std::string::npos) << flat;
    }
}

}  // namespace
