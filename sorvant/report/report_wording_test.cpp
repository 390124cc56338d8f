/*
 * Drives the wording tables and the sentence functions built on them with small tables and reports
 * written to temporary folders, and compares the results with exact text. Most tests pass their
 * own rows to formal, matched or reported, so the tables installed beside the program have no say
 * in those results. The command tests go through run, which calls main and puts the exit status
 * ahead of the printed text. Two fixed lab reports, LAB_A and LAB_B, serve the sentence, survey
 * and check tests alike, so changing a line in either one shifts the counts expected in several
 * places.
 */
#include "sorvant/report/report_wording.hpp"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "common/files.hpp"
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace report_wording;

namespace {

// A fresh folder under the system's temporary folder, removed with the object.
struct TempDir {
    // Set once by the constructor; the destructor deletes whatever this names, with all it holds.
    fs::path path;
    // mkdtemp writes the chosen name over the six X's of the buffer it is given, so the template
    // has to be a string of our own that can be changed, not a literal.
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "wording-XXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(path); }
    // Binary mode keeps CR LF and bytes that are not UTF-8 exactly as the test gives them. The
    // unnamed stream closes at the end of its statement, so the file is complete before the path
    // is returned. A second put under the same name replaces the file, which the reload tests rely
    // on; a subfolder in the name must already exist.
    std::string put(const std::string& name, const std::string& text) const {
        std::ofstream(path / name, std::ios::binary) << text;
        return (path / name).string();
    }
    std::string str() const { return path.string(); }
};

// The folder goes when the function returns, so the rows must be fully read by then. Their places
// still name the file, as in "sorvant_wording.tsv:3".
Rules rows_of(const std::string& text) {
    TempDir d;
    return load({d.put("sorvant_wording.tsv", text)});
}

// A blank follows each name, the last one included, so expected strings end in a blank.
std::string names(const std::vector<std::string>& paths) {
    std::string out;
    for (const auto& p : paths) out += fs::path(p).filename().string() + " ";
    return out;
}

}  // namespace

// Empty files still count as tables, so the first folder wins without holding a single row. The
// order is by byte: "-" before "." before "2" before "_". The capital S and the ".bak" ending keep
// two files out, and the second folder adds nothing once the first has a table.
TEST(WordingTables, FoundInTheFirstFolderThatHasAny) {
    TempDir prog, mod;
    prog.put("sorvant_wording.tsv", "");
    prog.put("sorvant_wording-extra.tsv", "");
    prog.put("sorvant_wording2.tsv", "");
    prog.put("sorvant_wording_extra.tsv", "");
    prog.put("Sorvant_wording.tsv", "");
    prog.put("sorvant_wording.tsv.bak", "");
    mod.put("sorvant_wording.tsv", "");
    EXPECT_EQ(names(WordingTables({prog.str(), mod.str()}).table_paths()),
              "sorvant_wording-extra.tsv sorvant_wording.tsv sorvant_wording2.tsv sorvant_wording_extra.tsv ");

    // A folder without tables is passed over for the next one, and a folder that does not exist is
    // treated the same way, not as an error.
    TempDir empty;
    auto from_module = WordingTables({empty.str(), mod.str()}).table_paths();
    ASSERT_EQ(from_module.size(), 1u);
    EXPECT_EQ(fs::path(from_module[0]).parent_path(), mod.path);
    EXPECT_TRUE(WordingTables({empty.str(), empty.str() + "/missing"}).table_paths().empty());
}

// Both tables word "a b". The one whose name sorts first gives its rows first, and the first whole
// row that matches wins, so a "-extra" table can override the main one. Sentences it does not
// word, such as "c", still reach the main table.
TEST(WordingTables, EarlierTableShadowsLater) {
    TempDir prog;
    prog.put("sorvant_wording-extra.tsv", "a b\tfrom extra\n");
    prog.put("sorvant_wording.tsv", "a b\tfrom main\nc\tmain only\n");
    WordingTables t({prog.str()});
    EXPECT_EQ(formal("a b", &t.rules()), "from extra");
    EXPECT_EQ(formal("c", &t.rules()), "main only");
    EXPECT_EQ(*matched("a b", &t.rules()), "sorvant_wording-extra.tsv:1");
}

TEST(WordingTables, FileFormat) {
    const std::string lf = "# comment\n\nfirst\tone\n  # not a comment\tblank-hash\n \t \nno tab\nthree\tcols\tignored\ntrailing \tblank\nlast\tend";
    Rules rows = rows_of(lf);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].place, "sorvant_wording.tsv:3");
    EXPECT_EQ(rows[0].wording, "one");
    EXPECT_EQ(rows[1].place, "sorvant_wording.tsv:4");
    EXPECT_EQ(formal("  # not a comment", &rows), "blank-hash");
    // A row with no tab has an empty wording, so a sentence it matches is replaced by nothing.
    EXPECT_EQ(rows[2].wording, "");
    EXPECT_EQ(formal("no tab", &rows), "");
    EXPECT_EQ(rows[3].wording, "cols");
    // Blanks at the end of a pattern belong to it: "trailing " matches with its blank, while
    // "trailing" matches no row and comes back unchanged.
    EXPECT_EQ(formal("trailing ", &rows), "blank");
    EXPECT_EQ(formal("trailing", &rows), "trailing");
    EXPECT_EQ(rows[5].place, "sorvant_wording.tsv:9");
    EXPECT_EQ(rows[5].wording, "end");

    // The same table with CR LF or lone CR line ends gives the same rows and places.
    for (const std::string sep : {"\r\n", "\r"}) {
        std::string other;
        // CR LF must count as one line end. Counted as two, it would move the first row from place
        // 3 to place 5.
        for (char c : lf) other += c == '\n' ? sep : std::string(1, c);
        Rules again = rows_of(other);
        ASSERT_EQ(again.size(), rows.size()) << sep.size();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(again[i].place, rows[i].place);
            EXPECT_EQ(again[i].wording, rows[i].wording);
        }
    }
}

TEST(WordingTables, InlineAndWholeRows) {
    // A leading "~" makes a row inline: it replaces its pattern wherever it occurs in the
    // sentence. The other rows must match the sentence from end to end.
    Rules rows = rows_of("~NOT\tnot\nfoo NOT bar\twhole\nalpha|beta\teither\n");
    EXPECT_TRUE(rows[0].inline_row);
    EXPECT_EQ(formal("it is NOT here, NOT there", &rows), "it is not here, not there");
    EXPECT_EQ(formal("foo NOT bar", &rows), "whole");  // a whole row wins over inline rows
    EXPECT_EQ(formal("alpha", &rows), "either");
    EXPECT_EQ(formal("beta", &rows), "either");
    // The anchors must hold for the whole alternation. Were they put around "alpha|beta" without a
    // group, "alpha" would be tied to the start alone and this sentence would match.
    EXPECT_EQ(formal("alphabeta", &rows), "alphabeta");
    EXPECT_EQ(*matched("it is NOT", &rows), "inline");
    EXPECT_FALSE(matched("nothing here", &rows));
    // An empty list means no rows at all, whereas a null pointer would bring in the default
    // tables.
    Rules none;
    EXPECT_EQ(formal("anything", &none), "anything");
    EXPECT_FALSE(matched("anything", &none));
}

TEST(WordingTables, Shorthands) {
    EXPECT_EQ(expand("{N} x {Q} {T}"),
              R"(([+-]?\d+(?:\.\d+)?) x ()" + std::string(REPR) + ") (.*?)");
    // Each shorthand is one group, numbered from the left: $1 the count, $2 the quoted name with
    // its quote marks, $3 the rest. The "(2)" inside the name stays part of $2 and is not taken
    // for a count.
    Rules rows = rows_of("{N} items of track {Q} are {T}\t$2 has $1 {1:item|items}: $3\n");
    EXPECT_EQ(formal("1 items of track 'Bass (2)' are quiet", &rows), "'Bass (2)' has 1 item: quiet");
    EXPECT_EQ(formal("-3.5 items of track \"it's\" are x", &rows), "\"it's\" has -3.5 items: x");
}

TEST(WordingTables, FillNumberMacros) {
    // Group 1 takes any text, so pick can try any count; group 2 then takes no part in the match,
    // which the cases below need.
    pattern::Regex rx("(.*)|(never)");
    auto pick = [&](const std::string& g) { return fill("{1:item|items}", *rx.match(g)); };
    // The count is compared by value, so "1.0", "01" and "1e0" are all one. Text that is not a
    // number, and empty text, take the plural form.
    for (const char* one : {"1", "1.0", "01", "+1", "1e0", " 1 "}) EXPECT_EQ(pick(one), "item") << one;
    for (const char* many : {"2", "0", "-1", "1.5", "one", ""}) EXPECT_EQ(pick(many), "items") << many;
    auto m = rx.match("3");
    EXPECT_EQ(fill("[{2:one|many}][$2]", *m), "[many][]");  // a group that took no part
    // Group references inside the chosen half of a macro are filled too: with a count of 3, the
    // macro gives "$1 items" and then "3 items".
    EXPECT_EQ(fill("$1 {1:$1 item|$1 items} {1:is|are}", *m), "3 3 items are");
    // $0 is the whole match. A "$" with no digit after it and braces that do not have the full
    // macro form are left as they stand.
    EXPECT_EQ(fill("$0 $ {1:item} {x:a|b}", *m), "3 $ {1:item} {x:a|b}");
    EXPECT_THROW(fill("$3", *m), TableError);
    EXPECT_THROW(fill("{3:a|b}", *m), TableError);

    pattern::Regex ten("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)");
    // All the digits after "$" are read as one number: $10 is the tenth group, "j", not the first
    // group followed by a zero, "a0".
    EXPECT_EQ(fill("$10|$1", *ten.match("abcdefghij")), "j|a");
}

TEST(WordingTables, FailuresHoldNothing) {
    TempDir prog;
    prog.put("sorvant_wording.tsv", "ok\tfine\nbroken (\tx\n");
    WordingTables t({prog.str()});
    try {
        t.rules();
        FAIL() << "a bad pattern must fail the load";
    } catch (const TableError& e) {
        EXPECT_NE(std::string(e.what()).find("sorvant_wording.tsv:2"), std::string::npos) << e.what();
    }
    // Mended, the table is read again by the same holder.
    prog.put("sorvant_wording.tsv", "ok\tfine\n");
    EXPECT_EQ(formal("ok", &t.rules()), "fine");
    // Held from now on: a later change is not seen, and the same list comes back.
    const Rules* first = &t.rules();
    prog.put("sorvant_wording.tsv", "ok\tchanged\n");
    // The same address shows that the held list itself is returned, so pointers to the rows stay
    // good across calls.
    EXPECT_EQ(&t.rules(), first);
    EXPECT_EQ(formal("ok", &t.rules()), "fine");
}

TEST(WordingTables, UnusableTablesAreRefusedAtLoad) {
    TempDir d;
    // The byte E9 opens a three-byte sequence in UTF-8, and a tab cannot continue it, so the file
    // is refused.
    EXPECT_THROW(load({d.put("sorvant_wording.tsv", "caf\xe9\tx\n")}), TableError);
    // A table named outright must exist, unlike a folder in the search list.
    EXPECT_THROW(load({(d.path / "missing.tsv").string()}), TableError);
    // A wording that names a group its pattern lacks is a fault of the table.
    EXPECT_THROW(load({d.put("sorvant_wording.tsv", "a {N}\t$2\n")}), TableError);
    EXPECT_THROW(load({d.put("sorvant_wording.tsv", "a {N}\t{2:x|y}\n")}), TableError);
}

TEST(WordingTables, BadTableTreatedAsAbsentAtRunTime) {
    TempDir prog;
    prog.put("sorvant_wording.tsv", "(\tx\n");
    WordingTables t({prog.str()});
    // This call has to come before rules(), which would throw on the same table.
    auto why = t.rules_or_absent();
    ASSERT_TRUE(why);
    EXPECT_NE(why->find("sorvant_wording.tsv:1"), std::string::npos) << *why;
    // The broken file is still on disk, so a fresh read would throw. That this call returns an
    // empty list shows the absence is remembered.
    EXPECT_TRUE(t.rules().empty());
    EXPECT_EQ(formal("kept as written", &t.rules()), "kept as written");
}

// The count may stand up to two words before the "(s)" word: "1 muted MIDI event(s)" is mended,
// three words between are too many. A number after "track", "bar", "take" or "no." is a label, not
// a count, and leaves the text alone, as do decimals and digits joined to a word. The count is
// compared as text here, so "01" takes the plural, unlike in a number macro.
TEST(PluralFix, Table) {
    struct Case {
        const char* text;
        const char* want;
    };
    // After a count of 1 the verb changes directly, after "that" or "which", or after an "of"
    // phrase, but not past a comma or an "and". In "1 of the 4 item(s) are muted" the noun follows
    // the 4 and the verb follows the 1, giving "1 of the 4 items is muted".
    const Case cases[] = {
        {"2 item(s)", "2 items"},
        {"1 muted event(s)", "1 muted event"},
        {"1 muted MIDI event(s)", "1 muted MIDI event"},
        {"1 very long muted event(s)", "1 very long muted event(s)"},
        {"1 item(s) that play it", "1 item that plays it"},
        {"1 item(s) are on", "1 item is on"},
        {"1 item(s) of this track are on", "1 item of this track is on"},
        {"1 item(s), they are", "1 item, they are"},
        {"1 item(s) and 2 send(s) are", "1 item and 2 sends are"},
        {"3 of the 4 receive(s)", "3 of the 4 receives"},
        {"1 of the 4 item(s) are muted", "1 of the 4 items is muted"},
        {"track 2 clip(s)", "track 2 clip(s)"},
        {"bar 12 note(s), take 3 clip(s), no. 3 send(s), subtrack 2 clip(s)",
         "bar 12 note(s), take 3 clip(s), no. 3 send(s), subtrack 2 clip(s)"},
        {"1.5 item(s), mix2 item(s)", "1.5 item(s), mix2 item(s)"},
        {"12 item(s)", "12 items"},
        {"01 item(s)", "01 items"},
        {"item(s)", "item(s)"},
        {"1 take(s) which hold it", "1 take which holds it"},
        {"1 file(s) were", "1 file was"},
    };
    for (const auto& c : cases) EXPECT_EQ(plural_fix(c.text), c.want) << c.text;
}

TEST(Reported, ThisToolAndPlurals) {
    // The row's own wording holds "this tool" and "(s)", so both later steps must work on what
    // formal returns: "x 1" becomes "this tool wrote 1 clip(s)" before they run.
    Rules rows = rows_of("x {N}\tthis tool wrote $1 clip(s)\n");
    EXPECT_EQ(reported("x 1", &rows), "the converter wrote 1 clip");
    // The capitalised form at the start of a sentence is left as it is; the plural is still
    // mended.
    EXPECT_EQ(reported("This tool kept 2 item(s)", &rows), "This tool kept 2 items");
    EXPECT_EQ(reported("this tool kept it", &rows), "the converter kept it");
}

// The place ends at the first colon outside quote marks, so the one in 'a:b' does not cut the line
// short. A track needs its quoted name: "track 3 x: what" names no place. Blanks around the
// sentence are dropped.
TEST(SplitWhere, LabLines) {
    struct Case {
        const char* line;
        // nullopt stands for a line that names no place, which is different from an empty
        // sentence.
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"  track 3 'x', item 'y' at 2 s: what", "what"},
        {"track 3 'a:b': what", "what"},
        {"master: the master's width is not written", "the master's width is not written"},
        {"marker 2 'Verse' at 1.5 s: text", "text"},
        {"aux track 'Bus': text", "text"},
        {"track 3 \"it's\", its fades: what  ", "what"},
        {"track 3 x: what", std::nullopt},
        {"a line with no place", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(split_where(c.line), c.want) << c.line;
}

TEST(ShippedTables, LoadAndKeepTheirFacts) {
    // The tables the build puts beside the programs must load, whatever the program folder.
    auto paths = WordingTables({QUORVEL_BIN}).table_paths();
    ASSERT_FALSE(paths.empty());
    // This overload reads the files there and then and throws at a row it cannot use, which fails
    // the test.
    Rules rows = load(paths);
    EXPECT_FALSE(rows.empty());
}

// ---- Sentence shapes, facts and style faults ----

TEST(Shapes, Table) {
    // Sentences differing just in names and numbers must share a shape. A sign goes into N with
    // its number, and the 2 inside 'Gtr 2' disappears into Q.
    EXPECT_EQ(shape("gain -3.5 dB on track 12 of 'Gtr 2'"), "gain N dB on track N of Q");
    EXPECT_EQ(shape("VST3 standing outside"), "VSTN standing outside");
    // The plug-in's name is replaced as a whole, format and digits included, up to words such as "
    // is " or " on the master". Otherwise "Comp 2" would leave an N behind.
    EXPECT_EQ(shape("plug-in VST3: Comp 2 is bypassed"), "plug-in P is bypassed");
    EXPECT_EQ(shape("plug-in Comp 2 on the master is off"), "plug-in P on the master is off");
}

TEST(Facts, Table) {
    using Facts = std::pair<std::vector<std::string>, std::vector<std::string>>;
    // The apostrophe in "plug-in's" follows a letter and so opens no quoted name.
    EXPECT_EQ(facts("the plug-in's 'Bass' at 3 and 1.5 s"), (Facts{{"'Bass'"}, {"3", "1.5"}}));
    // A quote mark joined to a letter outside it does not delimit a name, so the 7 counts as a
    // number here, while 'A'b below yields nothing.
    EXPECT_EQ(facts("x'7'"), (Facts{{}, {"7"}}));
    // The sign is not part of the fact, so a wording may print "3" for "-3".
    EXPECT_EQ(facts("-3"), (Facts{{}, {"3"}}));
    EXPECT_EQ(facts("1.2.3"), (Facts{{}, {"1.2", "3"}}));
    EXPECT_EQ(facts("'A'b"), (Facts{{}, {}}));
    // Brackets and a full stop may touch a quoted name. The 2 in 'Take 2' belongs to the name and
    // is not listed again as a number.
    EXPECT_EQ(facts("('Take 2') and [\"it's\"]."), (Facts{{"'Take 2'", "\"it's\""}, {}}));
}

TEST(StyleFaults, Table) {
    using Faults = std::vector<std::string>;
    EXPECT_EQ(style_faults("2 item(s) \xe2\x80\x93 see 'A$B'", "2 item(s) 'A$B'"), (Faults{"(s)", "dash"}));
    // Capitals are a fault when the vocabulary holds the word in lower case; without "not" in it,
    // the same sentence passes.
    EXPECT_EQ(style_faults("the track is NOT written", "", {"not"}), Faults{"capitals: NOT"});
    EXPECT_EQ(style_faults("the track is NOT written", ""), Faults{});
    // Emphasised words are listed once each and in sorted order, whatever their order in the
    // sentence.
    EXPECT_EQ(style_faults("THE x NOT y THE", "", {"the", "not"}), Faults{"capitals: NOT THE"});
    std::set<std::string> vocab = {"reaper", "midi", "eq3", "take", "on", "this"};
    // All of these pass although the vocabulary knows them: names on the CAPS_OK list, the short
    // word ON, and TAKE as part of a file name.
    EXPECT_EQ(style_faults("REAPER MIDI EQ3 ON C:\\Audio\\TAKE.wav TAKE.WAV", "", vocab), Faults{});
    // A "$1" left in the wording is a fault when the source sentence has no dollar sign. Where the
    // source has one, as in the next case, it may be the customer's own text.
    EXPECT_EQ(style_faults("This tool and this tool \xe2\x80\x94 $1", "no dollar"), (Faults{"this tool", "dash", "macro left"}));
    EXPECT_EQ(style_faults("costs $1", "costs $1"), Faults{});
}

// ---- Lab report corpus and the commands ----

namespace {

// Yields five sentences. An entry is indented by two blanks; the deeper line continues one, and an
// empty line does not end the section. The line with one blank, the line naming no place, the
// entries under OTHER HEADING and the "NOT in the folder" file give nothing. A heading counts even
// with text after it, and of the line with "NOT written:" just the reason is kept.
const char* const LAB_A =
    "sorvant spike, ninth rung: a REAPER project written as a Pro Tools session\n"
    "NOT WRITTEN (the session differs from the project in each of these):\n"
    "  track 1 'Kick', item 'k' at 0 s: several sources in one take (not taught)\n"
    "     a further line of the entry\n"
    "\n"
    "  track 2 'Snare': plug-in VST3: Comp (Maker): NOT written: no Pro Tools form of it\n"
    "  track 2 'Snare': plug-in JS: utility is written\n"
    " one blank: no entry\n"
    "  nowhere: no place\n"
    "ITEMS LEFT OUT:\n"
    "  track 3 'Bass', item 'b' at 1 s: it starts 12 frames before its file (not taught)\n"
    "OTHER HEADING\n"
    "  track 3 'Bass': under another heading\n"
    "AUDIO OF A KIND NOT WRITTEN:\n"
    "  /audio/song.mp3: compressed audio is decoded first\n"
    "  /audio/gone.wav: NOT in the folder\n";

// Yields three sentences from CR LF lines. The first repeats one from LAB_A, so the survey has a
// shape with a count of 2.
const char* const LAB_B =
    "LEFT OUT\r\n"
    "  track 1 'Kick', item 'k' at 0 s: several sources in one take (not taught)\r\n"
    "  track 4 'Pad': shorter than a sample\r\n"
    "NOT WRITTEN\r\n"
    "  master: this tool keeps 1 item(s) of 'Tape 1'\r\n";

std::string run(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::vector<std::string> argv = {"report_wording"};
    argv.insert(argv.end(), args.begin(), args.end());
    // The using directive makes this report_wording::main, not the program's own entry point.
    int status = main(argv, out);
    return std::to_string(status) + "\n" + out.str();
}

}  // namespace

TEST(Sentences, LabReports) {
    TempDir d;
    d.put("a.txt", LAB_A);
    d.put("b.txt", LAB_B);
    // The next three files hold a full report but must be passed over: an ".out.txt" file, one
    // that is not ".txt", and a hidden one.
    d.put("b.out.txt", LAB_A);
    d.put("c.log", LAB_A);
    d.put(".hidden.txt", LAB_A);
    std::vector<std::string> got;
    SentenceKinds kinds;
    sentences({d.str()}, [&](const std::string& report, const std::string& s) {
        got.push_back(fs::path(report).filename().string() + " | " + s);
    }, &kinds);
    std::sort(got.begin(), got.end());  // the folder's own order is not fixed
    // A sentence found in two reports is handed over once for each, so "several sources" appears
    // twice.
    EXPECT_EQ(got, (std::vector<std::string>{
                       "a.txt | compressed audio is decoded first",
                       "a.txt | it starts 12 frames before its file (not taught)",
                       "a.txt | no Pro Tools form of it",
                       "a.txt | plug-in JS: utility is written",
                       "a.txt | several sources in one take (not taught)",
                       "b.txt | several sources in one take (not taught)",
                       "b.txt | shorter than a sample",
                       "b.txt | this tool keeps 1 item(s) of 'Tape 1'",
                   }));
    EXPECT_EQ(kinds["compressed audio is decoded first"], "file reason");
    EXPECT_EQ(kinds["no Pro Tools form of it"], "reason");
    EXPECT_EQ(kinds["plug-in JS: utility is written"], "plug-in line");
    // The kind follows the heading the sentence stands under, so LEFT OUT and ITEMS LEFT OUT stay
    // apart.
    EXPECT_EQ(kinds["shorter than a sample"], "left out");
    EXPECT_EQ(kinds["it starts 12 frames before its file (not taught)"], "items left out");

    // A file named directly is read whatever its name.
    std::vector<std::string> direct;
    // A missing path is passed over without an error, so the five sentences all come from the
    // first file.
    sentences({(d.path / "b.out.txt").string(), (d.path / "missing.txt").string()},
              [&](const std::string&, const std::string& s) { direct.push_back(s); });
    EXPECT_EQ(direct.size(), 5u);
}

TEST(Commands, UsageAndStatus) {
    // A command with nothing after it, an unknown command and no command at all give the usage
    // text and status 2.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"survey"}, {"check"}, {"lint"}, {"other", "x"}}) {
        std::string out = run(args);
        EXPECT_EQ(out.substr(0, 2), "2\n");
        EXPECT_NE(out.find("report_wording survey [--unmatched] DIR_OR_FILE ..."), std::string::npos);
    }
}

TEST(Commands, SurveyListsShapesAndDumps) {
    TempDir d, lab;
    lab.put("a.txt", LAB_A);
    lab.put("b.txt", LAB_B);
    std::string dump = (d.path / "dump.json").string();
    std::string out = run({"survey", "--dump", dump, lab.str()});
    std::istringstream lines(out);
    std::string status, summary, first;
    std::getline(lines, status);
    std::getline(lines, summary);
    std::getline(lines, first);
    EXPECT_EQ(status, "0");
    // The shipped tables word several of these sentences; the counts are what the corpus holds.
    EXPECT_EQ(summary.substr(0, 25), "8 sentence(s), 7 shape(s)");
    EXPECT_EQ(first.substr(0, 12), "     2    2 ");  // the shape met in both reports comes first
    EXPECT_NE(first.find("several sources in one take (not taught)"), std::string::npos);
    std::string json = common::read_file(dump);
    EXPECT_EQ(json.substr(0, 16), "[\n {\n  \"shape\": ");
    EXPECT_NE(json.find("\"kind\": \"not written\""), std::string::npos);
    EXPECT_EQ(json.back(), ']');

    std::string empty_dump = (d.path / "empty.json").string();
    // With an option but no path, survey runs on nothing and succeeds, where bare "survey" gives
    // the usage text. The dump is still written, as an empty list.
    EXPECT_EQ(run({"survey", "--dump", empty_dump}),
              "0\n0 sentence(s), 0 shape(s); 0 sentence(s) of 0 shape(s) matched by a row\n");
    EXPECT_EQ(common::read_file(empty_dump), "[]");

    std::string un = run({"survey", "--unmatched", lab.str()});
    EXPECT_EQ(un.find("several sources"), std::string::npos);  // worded by a shipped row
    EXPECT_NE(un.find(" -- "), std::string::npos);
}

TEST(Commands, CheckFindsLostFacts) {
    TempDir prog, lab;
    prog.put("sorvant_wording.tsv",
             "it starts {N} frames before its file \\(not taught\\)\tit starts early\n"
             "shorter than a sample\tshorter than ONE sample\n"
             "several sources in one take \\(not taught\\)\tseveral sources in one take\n"
             "~this tool keeps\tthis tool keeps\n"
             "~ of \t of the \n");
    std::vector<std::string> corpus = {lab.put("a.txt", LAB_A), lab.put("b.txt", LAB_B)};
    // rules() returns a reference into a holder that is gone at the end of this statement, so the
    // rows must be copied; a reference here would dangle.
    Rules rows = WordingTables({prog.str()}).rules();
    std::ostringstream out;
    EXPECT_EQ(check(corpus, rows, out), 1);
    // Row 1 drops the 12 and row 2 adds capitals. Row 3 may drop "(not taught)", which is neither
    // a number nor a quoted name. The inline rows word two more sentences, making five. The
    // closing count of 2 takes in the style failure as well as the lost number.
    EXPECT_EQ(out.str(),
              "FACT LOST sorvant_wording.tsv:1: ['12']\n"
              "    from: it starts 12 frames before its file (not taught)\n"
              "    to:   it starts early\n"
              "STYLE sorvant_wording.tsv:2: ['capitals: ONE']\n"
              "    from: shorter than a sample\n"
              "    to:   shorter than ONE sample\n"
              "5 distinct matched sentence(s) checked, 2 losing a fact\n");  // " of " words one more

    // A number is kept only as itself: not inside a longer number, nor as the start of one.
    auto kept = [](const std::string& said, const std::string& num) {
        // The text before the number may not end in a digit or a dot, and no digit may follow. A
        // dot may follow, so "3" is found in "3.5". The number goes into the pattern as it stands,
        // so its own dot has to be escaped.
        return bool(pattern::Regex("(?<![\\d.])" + num + "(?![\\d])").search(said));
    };
    EXPECT_TRUE(kept("at 3.5 s", "3"));
    EXPECT_TRUE(kept("at 3.50 s", "3"));
    EXPECT_FALSE(kept("at 13 s", "3"));
    EXPECT_FALSE(kept("at 30 s", "3"));
    EXPECT_FALSE(kept("at 1.5 s", "5"));
    EXPECT_FALSE(kept("at 3.5 s", "3\\.50"));

    // A quoted name counts as kept only with its own quote marks.
    prog.put("sorvant_wording.tsv", "this tool keeps {N} item\\(s\\) of '{T}'\tkeeps $1 of \"$2\"\n");
    Rules quotes = WordingTables({prog.str()}).rules();
    std::ostringstream lost;
    EXPECT_EQ(check({corpus[1]}, quotes, lost), 1);
    EXPECT_NE(lost.str().find("FACT LOST sorvant_wording.tsv:1: [\"'Tape 1'\"]"), std::string::npos) << lost.str();
}

TEST(Commands, CheckOnTheShippedTablesAndCorpus) {
    TempDir lab;
    lab.put("a.txt", LAB_A);
    lab.put("b.txt", LAB_B);
    std::string out = run({"check", lab.str()});
    // Status 0 means that the default tables, which main loads, keep the numbers and names of
    // these sentences and add no style fault.
    EXPECT_EQ(out.substr(0, 2), "0\n") << out;
    EXPECT_NE(out.find("losing a fact"), std::string::npos);
}

TEST(Commands, Lint) {
    TempDir d;
    // put does not create folders, so these must exist first.
    fs::create_directories(d.path / "a");
    fs::create_directories(d.path / "b");
    fs::create_directories(d.path / ".hidden");
    d.put("b/s-quorvel-report.txt",
          "NEEDS A LOOK\n"
          "    1 item(s) that play it\n"
          "\n"
          "  NOT WRITTEN - 2 elements\n"
          "    they are NOT WRITTEN here\n"
          "EVERY PLUG-IN, AND WHAT HAPPENED TO IT\n"
          "     1 [written ] Comp ON IS AT\n"
          "TRACK LIST\n"
          "    1 item(s) outside the sections\n"
          " NEEDS A LOOK\n"
          "    2 item(s) after a heading with a blank\n");
    d.put("a/t-quorvel-report.txt", "NEEDS A LOOK\r\n\r\n    " + std::string(300, 'x') + " item(s)\r\n");
    // Neither this file nor the next is read: this name lacks the "-quorvel-report.txt" ending,
    // and the other file lies in a hidden folder.
    d.put("a/other.txt", "NEEDS A LOOK\n    1 item(s)\n");
    d.put(".hidden/h-quorvel-report.txt", "NEEDS A LOOK\n    1 item(s)\n");
    std::string direct = d.put("named.txt", "NEEDS A LOOK\n    this tool\n");
    std::string out = run({"lint", d.str(), direct});
    // Folder "a" comes before "b" although its report was written later, and the file named
    // directly follows in argument order. Line numbers count empty lines, and a long line is cut
    // to 240 characters.
    EXPECT_EQ(out, "1\n"
                   "t-quorvel-report.txt:3 (s)\n    " + std::string(240, 'x') + "\n"
                   "s-quorvel-report.txt:2 (s)\n    1 item(s) that play it\n"
                   "s-quorvel-report.txt:5 capitals: NOT WRITTEN\n    they are NOT WRITTEN here\n"
                   "named.txt:2 this tool\n    this tool\n"
                   "3 report(s), 4 line(s) still in the converter's own form\n");
    // A report that cannot be read fails the command, for its caller to report.
    EXPECT_THROW(run({"lint", (d.path / "a").string() + "/nothing"}), std::system_error);
}
