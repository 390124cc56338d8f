// Control ids of plug-in lanes: the maker rules, Pro Tools' own control lists, the state's list
// of own ids, JUCE's parameter ids and the check against lanes Pro Tools wrote.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "common/files.hpp"
#include "common/juceid.hpp"
#include "sorvant/plugins/laneids.hpp"

namespace {

using common::Bytes;
using namespace laneids;

// A std::string rather than the header's char pointer, so that a string literal can be joined to
// it with + in the expected texts.
const std::string PREDICTED_NOTE = PREDICTED;
const std::string NOT_MEASURED = "which Pro Tools control a parameter of this plug-in is was not measured";

// A temporary file removed at the end of the test.
struct TempFile {
    std::filesystem::path path;
    // The process id in the name keeps test processes running side by side from writing over each
    // other's files. Within one process the same name gives the same path.
    TempFile(const std::string& name, const std::string& text)
        : path(std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "-" + name)) {
        common::write_file(path.string(), text);
    }
    ~TempFile() { std::filesystem::remove(path); }
};

// Pro Tools' own list switched off for the rules' tests, or given as a file of these rows; a
// fresh table, read at its first use.
struct Controls {
    std::optional<TempFile> file;
    PtControls lists;
    // Without rows the off switch is set, so a list file beside the program cannot decide a case
    // meant for the maker rules. The variables are read at the first lookup through lists, not
    // here, so a test may still change them after construction.
    explicit Controls(const std::optional<std::string>& text = std::nullopt) {
        if (text) {
            // Built in place: a temporary assigned here would delete the file in its destructor,
            // before the table is read.
            file.emplace("ptcontrols.tsv", *text);
            ::setenv("SORVANT_PTCONTROLS", file->path.c_str(), 1);
        } else {
            ::setenv("SORVANT_PTCONTROLS_OFF", "1", 1);
        }
    }
    // Both variables are cleared whichever one was set, as a test may set the off switch itself
    // beside a list file.
    ~Controls() {
        ::unsetenv("SORVANT_PTCONTROLS");
        ::unsetenv("SORVANT_PTCONTROLS_OFF");
    }
};

// A state whose "Complete Controls State" list holds these ids, each of kind l.
Bytes ccs_state(const std::vector<std::string>& ids) {
    // The bytes before the first entry come to 4 + 23 + 9 + 4 + 4 = 44, a multiple of four, so
    // padding counted from an entry or from the state's start comes out the same. The explicit
    // length keeps the leading zero bytes, at which a plain literal would end.
    Bytes s = Bytes("head") + "Complete Controls State" + Bytes(9, '\0') + Bytes("\x00\x00\x00\x10", 4) + "\x01\x01\x01\x01";
    for (const auto& id : ids) {
        // The name's closing zero counts towards the padding: l_Drive with its zero fills 8 bytes
        // and gets none, l_0Drive with its zero takes 9 and is padded to 12.
        Bytes e = "l_" + id + Bytes(1, '\0');
        while (e.size() % 4) e += '\0';
        s += e + Bytes(4, '\0');
    }
    return s;
}

TEST(LaneIds, MakerRules) {
    Controls off;
    struct Case {
        std::string sig;
        std::int64_t idx;
        std::optional<std::string> name;
        Control want;
    };
    // The number is the index plus the signature's offset: FabF gives 5 + 2 = 7, UHfX 256 + 2 =
    // 258. A signature in neither offset table takes 1 and has the prediction note added, which is
    // why ZZZZ carries the note and Jptr, with the same result, does not. The whole signature
    // oDinsMas goes before the prefix oDin, hence 1 and not 2. For ikm_ the name must agree with
    // the index: Param 1 fits index 0, Param 2 does not.
    const std::vector<Case> cases = {
        {"FabFFQ3p", 5, "Band 1 Frequency", {"5", 7, "the parameter's number, as this maker's plug-ins name their controls"}},
        {"UHfXtYn6", 256, "x", {"100", 258, "the parameter's number in hex, as u-he's plug-ins name their controls"}},
        {"UHfXtYn6", 47, "x", {"2f", 49, "the parameter's number in hex, as u-he's plug-ins name their controls"}},
        {"ksWVabcd", 3, "Threshold",
         {"Threshold", 4, "the control's name, as Waves's plug-ins name their controls" + PREDICTED_NOTE}},
        {"iZtpZ7P0", 2, std::nullopt, {std::nullopt, std::nullopt, NOT_MEASURED}},
        {"VstPXfTT", 10, "x", {"ctl:", 11, "Xfer's control code"}},
        {"sftbTTCC", 27, "x", {"cT28", 28, "Softube's control code"}},
        {"sftbOTHR", 3, "x", {std::nullopt, std::nullopt, NOT_MEASURED}},
        {"ZZZZzzzz", 12, "#012", {"#012", 13, "the parameter's name, its number" + PREDICTED_NOTE}},
        {"Jptrabcd", 12, "#012", {"#012", 13, "the parameter's name, its number"}},
        {"ikm_Atx3", 0, "Param 1", {"Param0", 2, "IK's control code"}},
        {"ikm_Atx3", 0, "Param 2", {std::nullopt, std::nullopt, NOT_MEASURED}},
        {"oDinsMas", 0, "Mix", {"0", 1, "the parameter's number, as this maker's plug-ins name their controls"}},
        {"oDinvee3", 0, "Mix", {"0", 2, "the parameter's number, as this maker's plug-ins name their controls"}},
    };
    // Control's equality takes in the text, so the wording of each reason is pinned here too.
    for (const Case& c : cases) EXPECT_EQ(own_id(off.lists, c.sig, c.idx, c.name), c.want) << c.sig << " " << c.idx;
    // A known offset of 1 and the fallback of 1 differ only in the flag, which decides whether the
    // note is added.
    EXPECT_EQ(offset("sftbANY1"), std::make_pair(1, true));
    EXPECT_EQ(offset("XXXXyyyy"), std::make_pair(1, false));
}

TEST(LaneIds, TheStatesListFormsAndGates) {
    Controls off;
    const Bytes digits = ccs_state({"0", "1", "2"});
    // No maker rule fits ZZZZ, so the form of the ids in the state's list decides: with digits the
    // index text is the id, and the name Level plays no part.
    EXPECT_EQ(own_id(off.lists, "ZZZZzzzz", 1, "Level", digits).ident, "1");
    EXPECT_EQ(own_id(off.lists, "ZZZZzzzz", 5, "Level", digits).text, "its control's id '5' is not in the plug-in's own list in Pro Tools");
    const Bytes joined = ccs_state({"0Drive", "1Tone"});
    // Index 0 and the name Drive join to 0Drive, and the number is 0 + 1.
    EXPECT_EQ(own_id(off.lists, "ZZZZzzzz", 0, "Drive", joined),
              (Control{"0Drive", 1,
                       "the parameter's number and name, as the plug-in's own list in Pro Tools names its controls" +
                           PREDICTED_NOTE}));
    // In a list of plain names the parameter's name is looked for, and the reason names no id
    // because none could be formed.
    EXPECT_EQ(own_id(off.lists, "ZZZZzzzz", 0, "Gain", ccs_state({"Drive", "Tone"})).text,
              "its control's id was not found in the plug-in's own list in Pro Tools");
    EXPECT_EQ(own_id(off.lists, "ZZZZzzzz", 1, "Tone", ccs_state({"Drive", "Tone"})).ident, "Tone");
    // A maker rule's id must be in the state's list where there is one.
    EXPECT_EQ(own_id(off.lists, "FabFFC2p", 5, "Ratio", joined).text,
              "its control's id '5' is not in the plug-in's own list in Pro Tools");
}

TEST(LaneIds, CompleteControlsStateWalk) {
    EXPECT_EQ(ccs_ids(std::nullopt), std::nullopt);
    EXPECT_EQ(ccs_ids(Bytes()), std::nullopt);
    // An l entry of a two-character id takes 12 bytes, a d entry of five characters 16.
    const Bytes s = Bytes("Complete Controls State") + "\x01\x01\x01\x01" + "l_ab" + Bytes(4, '\0') + Bytes(4, '\x7f') +
                    "d_abcde" + Bytes(1, '\0') + Bytes(8, '\x3f') + "l_z" + Bytes(1, '\0') + Bytes(4, '\0');
    // The list starts at byte 27 here, which is no multiple of four, so this holds only if padding
    // is counted from the list or the entry and not from the state's start. The filler values are
    // not zero, to show that they are stepped over by size: 4 bytes after an l entry, 8 after a d
    // entry.
    EXPECT_EQ(ccs_ids(s), (std::vector<std::string>{"ab", "abcde", "z"}));
    // A list without entries gives none rather than an empty vector, so a caller does not take it
    // for a list that lacks the id.
    EXPECT_EQ(ccs_ids(Bytes("Complete Controls State") + "\x01\x01\x01\x01" + Bytes(8, '\0')), std::nullopt);
    // An entry with an empty id is not accepted.
    EXPECT_EQ(ccs_ids(Bytes("Complete Controls State") + "\x01\x01\x01\x01" + "l_" + Bytes(6, '\0')), std::nullopt);
    // Without the four 01 bytes after the title the entry is not reached.
    EXPECT_EQ(ccs_ids(Bytes("Complete Controls State") + "l_ab" + Bytes(8, '\0')), std::nullopt);
    // The id runs to the end of the state with no closing zero.
    EXPECT_EQ(ccs_ids(Bytes("Complete Controls State") + "\x01\x01\x01\x01" + "l_abcdef"), std::nullopt);
}

TEST(LaneIds, ProToolsOwnList) {
    const ControlLists t = parse_ptcontrols(
        "plugin\tnumber\tident\tname\r\n# a comment\r\n\r\nDigidn3c\t007\tThreshID\tThreshold\r\n"
        "Digidn3c\t8\tx\ty\tz\r\nDigidn3c\tA\tx\ty\r\nDigidn3c\t\tx\ty\rOther123\t2\tO\tOut\nDigidn3c\t9\tRatioID\tRatio\n");
    // The bare carriage return ends a row as well, so Other123 becomes a plug-in of its own and
    // not a fifth column.
    EXPECT_EQ(t.size(), 2u);
    // Leading zeros are read as decimal, 007 as 7. The rows with five columns, a letter for the
    // number or no number are dropped without an error, and the rows after them are still read.
    EXPECT_EQ(t.at("Digidn3c"), (std::vector<ListRow>{{7, "ThreshID", "Threshold"}, {9, "RatioID", "Ratio"}}));
    EXPECT_EQ(parse_ptcontrols("a\tb\tc\td\n# x\n\n"), ControlLists{});

    Controls list("Digidn3c\t3\tThreshID\tThreshold\nMany1234\t2\tA\tGain\nMany1234\t3\tB\tgain\nMany1234\t4\tC\tGAIN\n"
                  "Short\t1\tS\tLevel\n");
    // Names match without regard to case, and the number comes from the row, not from the index 0.
    EXPECT_EQ(own_id(list.lists, "Digidn3c", 0, "threshold"),
              (Control{"ThreshID", 3, "Pro Tools' own list of this plug-in's controls, by its name"}));
    // Spaces are not trimmed, so a trailing one makes it another name.
    EXPECT_EQ(own_id(list.lists, "Digidn3c", 0, "Threshold ").text,
              "no control of that name in Pro Tools' own list of this plug-in's controls");
    EXPECT_EQ(own_id(list.lists, "Digidn3c", 0, "").text,
              "its control's name is not known, and Pro Tools' list of this plug-in's controls goes by name");
    // The three names differ only in case, so all of them match, and rank 2, counted from 0, takes
    // the third. The characters after the listed signature do not prevent the match.
    EXPECT_EQ(by_list(list.lists, "Many1234xx", "Gain", 2)->ident, "C");
    const std::string which = "3 controls of that name in Pro Tools' own list of this plug-in's controls, and which one is "
                              "not known";
    // Three matches allow ranks 0 to 2. Rank 3, or no rank, gives a reason in place of a guess.
    EXPECT_EQ(by_list(list.lists, "Many1234", "Gain", 3)->text, which);
    EXPECT_EQ(by_list(list.lists, "Many1234", "Gain", std::nullopt)->text, which);
    // With a single match the rank is not needed, so 5 does no harm.
    EXPECT_EQ(by_list(list.lists, "Short", "Level", 5)->ident, "S");
    // None, unlike a Control holding a reason, means that the plug-in is not listed and leaves
    // own_id free to try its rules.
    EXPECT_EQ(by_list(list.lists, "FabFFQ3p", "Gain", 0), std::nullopt);
    // A listed plug-in is decided by the list alone, even where a maker rule fits.
    Controls fab("FabFFQ3p\t2\tG\tGain\n");
    // This second list is written to the same path as the first, which works because the first
    // table was already loaded by the lookups above.
    EXPECT_EQ(own_id(fab.lists, "FabFFQ3p", 5, "Frequency").text,
              "no control of that name in Pro Tools' own list of this plug-in's controls");
}

TEST(LaneIds, OffSwitchIsExactlyOne) {
    for (const char* v : {"0", "true", " 1"}) {
        Controls list("Digidn3c\t3\tThreshID\tThreshold\n");
        ::setenv("SORVANT_PTCONTROLS_OFF", v, 1);
        // The switch is set after construction and before the first lookup, which is when it is
        // read. A value other than exactly 1 leaves the list in use.
        EXPECT_TRUE(by_list(list.lists, "Digidn3c", "Threshold", 0)) << v;
    }
    Controls list("Digidn3c\t3\tThreshID\tThreshold\n");
    ::setenv("SORVANT_PTCONTROLS_OFF", "1", 1);
    EXPECT_FALSE(by_list(list.lists, "Digidn3c", "Threshold", 0));
}

TEST(LaneIds, JuceHash) {
    // The hash is 31 times the hash so far plus the next character: for "10", 49 * 31 + 48 = 1567.
    // It goes by code points and not bytes, so the two UTF-8 bytes of the last case count as the
    // single character 233.
    const std::vector<std::pair<std::string, std::uint32_t>> cases = {
        {"", 0}, {"0", 48}, {"10", 1567}, {"InGain", 46243428}, {"CompressorMix", 404636471}, {"\xc3\xa9", 233}};
    for (const auto& [s, h] : cases) EXPECT_EQ(juceid::juce_hash(s), h) << s;
}

TEST(LaneIds, JuceOwnIds) {
    const std::string in_gain = std::to_string(juceid::juce_hash("InGain"));
    EXPECT_EQ(juce_own(0, std::nullopt, "", "Gain"), std::nullopt);
    EXPECT_EQ(juce_own(0, "x1", "", "Gain"), std::nullopt);
    // 48 is the hash of the text "0", so index 0 is found without a document or a name.
    EXPECT_EQ(juce_own(0, "48", "", std::nullopt), "0");
    // Here the identifier is the index itself rather than a hash. Surrounding spaces and a plus
    // sign are accepted.
    EXPECT_EQ(juce_own(7, " +7 ", "", "Gain"), "7");
    EXPECT_EQ(juce_own(3, in_gain, "<PARAM id=\"InGain\" value=\"0.5\"/>", "Input Gain"), "InGain");
    // Neither the name x nor the whole text Input Gain has this hash; the word run Gain within it
    // does.
    EXPECT_EQ(juce_own(3, std::to_string(juceid::juce_hash("Gain")), "<P name=\"Input Gain\"/>", "x"), "Gain");
    EXPECT_EQ(juce_own(3, std::to_string(juceid::juce_hash("Gain")), "", "Gain"), "Gain");
    // A run of 70 letters: candidates of 64 and 6 characters.
    const std::string run(70, 'q');
    EXPECT_EQ(juce_own(3, std::to_string(juceid::juce_hash(std::string(6, 'q'))), run, "x"), std::string(6, 'q'));
    // The whole run of 70 is not tried, as a candidate ends at 64 characters.
    EXPECT_EQ(juce_own(3, std::to_string(juceid::juce_hash(run)), run, "x"), std::nullopt);
    EXPECT_EQ(juce_own(3, "12345", "nothing here", "x"), std::nullopt);
}

TEST(LaneIds, JuceVst2Ids) {
    // Refused although the document lists the id, since the plug-in's own Delta and REAPER's
    // cannot be told apart.
    EXPECT_EQ(juce_own_vst2(4, "Delta", "id=\"Delta\""),
              std::make_pair(std::optional<std::string>(),
                             std::string("a parameter named Delta, which REAPER adds to every plug-in (a VST2's envelope "
                                         "does not tell the two apart)")));
    EXPECT_EQ(juce_own_vst2(4, "bypass", "").first, "4");
    // Neither pid nor data_id counts as an id attribute, so the document lists no ids and the
    // index text is used. In the next case data-id does count.
    EXPECT_EQ(juce_own_vst2(4, "Gain", "<P pid=\"Gain\" data_id=\"x\"/>").first, "4");
    EXPECT_EQ(juce_own_vst2(4, "Gain", "<P data-id=\"Gain\"/>").first, "Gain");
    // The comparison is by exact case, and once a document lists ids the index text is no longer a
    // fallback.
    EXPECT_EQ(juce_own_vst2(4, "gain", "<P id=\"Gain\"/>"),
              std::make_pair(std::optional<std::string>(),
                             std::string("its document lists ids and none of them is the parameter's name (a VST2 "
                                         "envelope holds no identifier)")));
}

TEST(LaneIds, CheckAgainstProToolsLanes) {
    Controls off;
    const TempFile params("params.tsv",
                          "plugin\tfile\tindex\tname\nPro-Q 3\tq.vst3\t4\tBand 1: Gain\nPro-Q 3\tq.vst3\t9\tGain\n"
                          "Pro-Q 3\tq.vst3\t5\tFrequency\nNo Rule\tn.vst3\t2\tLevel\n");
    const TempFile lanes("lanes.tsv",
                         "s\tt\tFabFFQ3p\tPro-Q 3\tGain\t6\t4\n"          // index 4: same, number too
                         "s\tt\tFabFFQ3p\tPro-Q 3\tGain\t20\t4\n"         // two candidates: not formed
                         "s\tt\tFabFFQ3p\tPro-Q 3\tFrequency\t8\t5\n"     // same, number off by one
                         "s\tt\tFabFFQ3p\tPro-Q 3\tFrequency\t7\tFreq\n"  // differs
                         "s\tt\tFabFFQ3p\tMissing\tGain\t6\t4\n"          // label not listed
                         "s\tt\tZZZZzzzz\tNo Rule\tLevel\t3\tL\n");       // no rule
    std::ostringstream out;
    check(lanes.path.string(), params.path.string(), out);
    // Gain fits indexes 4 and 9, whose numbers would be 6 and 11: the lane numbered 6 settles on
    // index 4, while 20 fits neither. Frequency at index 5 would be 7, so the lane with 8 agrees
    // in its id alone.
    EXPECT_EQ(out.str(),
              "  DIFFERS FabFFQ3p 'Frequency': '5', Pro Tools 'Freq'\n"
              "lanes: 2 own ids the same as Pro Tools' (1 with its control number too), 1 differ, 3 not formed\n");

    const TempFile empty("empty.tsv", "");
    std::ostringstream none;
    check(empty.path.string(), params.path.string(), none);
    EXPECT_EQ(none.str(), "lanes: 0 own ids the same as Pro Tools' (0 with its control number too), 0 differ, 0 not formed\n");

    std::ostringstream usage;
    EXPECT_EQ(laneids::main({"laneids", lanes.path.string()}, usage), 2);
    EXPECT_NE(usage.str().find("sorvantdev laneids LANES.tsv PARAMS.tsv"), std::string::npos);

    const TempFile short_row("short.tsv", "s\tt\tFabFFQ3p\tPro-Q 3\tGain\t6\n");
    std::ostringstream bad;
    // A row without its seventh column stops the check before anything is written, so no partial
    // count is shown.
    EXPECT_THROW(check(short_row.path.string(), params.path.string(), bad), std::runtime_error);
    EXPECT_EQ(bad.str(), "");
}

}  // namespace
