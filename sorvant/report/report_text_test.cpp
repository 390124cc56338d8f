/*
 * Checks the report's text pieces one by one against literal expected output, and checks the
 * folding a second time against a slow word-by-word model of the same rule. Input comes from
 * tables of cases or from small generators with fixed seeds, so a failure repeats on the next run.
 * Kinds tables are written into temporary folders and read back through KindsTable, which keeps
 * the tests of the fixed grouping rules apart from the shipped table. The last two tests turn to
 * the shipped tables and take sample sentences through wording, grouping and folding to a finished
 * section.
 */
#include "sorvant/report/report_text.hpp"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/text.hpp"
#include "common/unicode_text.hpp"

namespace fs = std::filesystem;
using namespace report_text;
using Lines = std::vector<std::string>;

namespace {

// Owns one new folder for the length of a test and removes it with its contents on destruction.
// Hand it on by reference: a copy would share the path, and the first of the two destroyed would
// take the folder from the other.
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp writes the chosen name over the six X characters, so it needs this writable
        // string and not a literal.
        std::string tmpl = (fs::temp_directory_path() / "report-text-XXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(path); }
    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // on disk before its path is returned. The text goes out as given, which the tests with "\r\n"
    // and with bytes that are not UTF-8 rely on.
    std::string put(const std::string& name, const std::string& text) const {
        std::ofstream(path / name, std::ios::binary) << text;
        return (path / name).string();
    }
    std::string str() const { return path.string(); }
};

// Parses a table given as text by way of a real file. The folder has to exist until rows() runs,
// since that call does the reading. What rows() returns is a reference into the temporary table,
// and it is copied into the result before table and folder go.
std::vector<KindRow> kinds_of(const std::string& text) {
    TempDir d;
    d.put("sorvant_kinds.tsv", text);
    return KindsTable({d.str()}).rows();
}

std::string blanks(std::size_t n) { return std::string(n, ' '); }

}  // namespace

// ---- Report entries ----

TEST(SplitEntry, PlanLines) {
    // where and what are expected from split_entry on the whole line. tk and rest are expected
    // from split_where on the place that came out of it, not on the line.
    struct Case {
        std::string line, where, what;
        std::optional<TrackKey> tk;
        std::string rest;
    };
    // A name that holds an apostrophe is quoted with double quotes, so the end of a name depends
    // on which quote opened it.
    const std::string dq = "\"it's\"";
    // A numbered track's quoted name is stepped over before a colon is looked for: "track 3 'a:
    // b': text" splits after the name, while "aux track 'a: b': text" splits at the first colon
    // and blank, inside the quotes. Where the words after the name are not a known kind of place,
    // such as " (folder)", the place ends at the name and everything after it goes to the
    // sentence. Of ":  : text" the colon and one blank are taken, leaving " : text".
    const Case cases[] = {
        {"track 3 'Inst 1.dup15', item 'x' at 2.5 s: text", "track 3 'Inst 1.dup15', item 'x' at 2.5 s", "text",
         TrackKey{3, "'Inst 1.dup15'"}, ", item 'x' at 2.5 s"},
        {"track 3 'Gtr': its width is not written", "track 3 'Gtr'", "its width is not written", TrackKey{3, "'Gtr'"}, ""},
        {"track 3 'Gtr', take lane 2, item 'x' at 2.5 s: left out", "track 3 'Gtr', take lane 2, item 'x' at 2.5 s",
         "left out", TrackKey{3, "'Gtr'"}, ", take lane 2, item 'x' at 2.5 s"},
        {"track 3 'Gtr', its own items as track 'Gtr.L1': text", "track 3 'Gtr', its own items as track 'Gtr.L1'",
         "text", TrackKey{3, "'Gtr'"}, ", its own items as track 'Gtr.L1'"},
        {"track 3 'Gtr', item 'a: b' at 1.0 s, its fades: text", "track 3 'Gtr', item 'a: b' at 1.0 s, its fades",
         "text", TrackKey{3, "'Gtr'"}, ", item 'a: b' at 1.0 s, its fades"},
        {"track 3 'a: b': text", "track 3 'a: b'", "text", TrackKey{3, "'a: b'"}, ""},
        {"track 3 " + dq + ": text", "track 3 " + dq, "text", TrackKey{3, dq}, ""},
        {"track 12 'a', item 'x' at 1 s: b: c", "track 12 'a', item 'x' at 1 s", "b: c", TrackKey{12, "'a'"},
         ", item 'x' at 1 s"},
        {"track 3 'Gtr' (folder): text", "track 3 'Gtr'", "(folder): text", TrackKey{3, "'Gtr'"}, ""},
        {"track 3 'Gtr', item 'x' at 2.5 s (muted): text", "track 3 'Gtr'", ", item 'x' at 2.5 s (muted): text",
         TrackKey{3, "'Gtr'"}, ""},
        {"track 3 'Gtr', lane 2 ('B'), item 'x' at 2.5 s: text", "track 3 'Gtr'",
         ", lane 2 ('B'), item 'x' at 2.5 s: text", TrackKey{3, "'Gtr'"}, ""},
        {"track 3 'Gtr', item 'x' at 2.5 s", "track 3 'Gtr'", ", item 'x' at 2.5 s", TrackKey{3, "'Gtr'"}, ""},
        {"track 3 'Gtr':text", "track 3 'Gtr'", "text", TrackKey{3, "'Gtr'"}, ""},
        {"track 3 'Gtr':  : text", "track 3 'Gtr'", " : text", TrackKey{3, "'Gtr'"}, ""},
        {"track 3 'Gtr'", "track 3 'Gtr'", "", TrackKey{3, "'Gtr'"}, ""},
        {"track 3 Gtr: text", "track 3 Gtr", "text", std::nullopt, "track 3 Gtr"},
        {"master: the master's width is not written", "master", "the master's width is not written", std::nullopt,
         "master"},
        {"aux track 'Bus': text", "aux track 'Bus'", "text", std::nullopt, "aux track 'Bus'"},
        {"a line with no colon", "a line with no colon", "", std::nullopt, "a line with no colon"},
        {"aux track 'a: b': text", "aux track 'a", "b': text", std::nullopt, "aux track 'a"},
    };
    for (const auto& c : cases) {
        auto [where, what] = split_entry(c.line);
        EXPECT_EQ(where, c.where) << c.line;
        EXPECT_EQ(what, c.what) << c.line;
        // The place just found is the input here, so a wrong split in the first step shows in both
        // pairs of checks.
        auto [tk, rest] = split_where(where);
        EXPECT_EQ(tk, c.tk) << c.line;
        EXPECT_EQ(rest, c.rest) << c.line;
    }
    // No line of the table yields this place, because split_entry leaves " (folder)" in the
    // sentence. split_where is therefore asked directly.
    EXPECT_EQ(split_where("track 3 'Gtr' (folder)").second, " (folder)");
}

TEST(Unrepr, QuotedNames) {
    struct Case {
        std::string r, want;
    };
    // An escape that cannot be read comes back as written: \q is unknown, \x4 lacks its second
    // digit, and \U00110000 lies past the last code point, 10FFFF. \xe9 names a character, so it
    // becomes the two UTF-8 bytes c3 a9 and not the byte e9. \101 is octal for 65, "A"; the
    // expected string after it is given its length, 2, because a plain literal would end at the
    // zero byte.
    const Case cases[] = {
        {"'Gtr'", "Gtr"},
        {"\"it's\"", "it's"},
        {R"('a\'b')", "a'b"},
        {R"('caf\xe9')", "caf\xc3\xa9"},
        {R"('tab\there')", "tab\there"},
        {R"('back\\slash')", "back\\slash"},
        {R"('\q')", "\\q"},
        {"''", ""},
        {R"('\x4')", "\\x4"},
        {R"('\u00e9\U0001f600')", "\xc3\xa9\xf0\x9f\x98\x80"},
        {R"('\N{LATIN SMALL LETTER E WITH ACUTE}')", "\xc3\xa9"},
        {R"('\N{NO SUCH NAME}')", R"(\N{NO SUCH NAME})"},
        {R"('\U00110000')", R"(\U00110000)"},
        {R"('\101\0')", std::string("A\0", 2)},
        {R"('\udcff')", "\xff"},  // a byte that was not UTF-8, as repr_text writes it
        {"'a\nb'", "a\nb"},       // an unescaped line end cannot be read back
    };
    for (const auto& c : cases) EXPECT_EQ(unrepr(c.r), c.want) << c.r;
}

// ---- Wrapping and counts ----

TEST(Wrap, BreaksBetweenWords) {
    // White space at a line's end is stripped, so a blank prefix alone gives an empty line and
    // "head: " loses its blank. Empty text still gives one line, not an empty list.
    EXPECT_EQ(wrap("", "  ", "    "), Lines{""});
    EXPECT_EQ(wrap("", "head: ", "    "), Lines{"head:"});
    // At width 10 the first line holds 9 characters, and "ijkl" would bring it to 14.
    EXPECT_EQ(wrap("abcd efgh ijkl", "", "", 10), (Lines{"abcd efgh", "ijkl"}));
    // wrap breaks a line that would just reach the width: "abcd efghi" is 10 characters at width
    // 10 and is parted. wrap_items and the folding differ here, as both let a line fill its width.
    EXPECT_EQ(wrap("abcd efghi", "", "", 10), (Lines{"abcd", "efghi"}));
    // A word longer than the width is left whole and runs past it, since a break falls only at a
    // blank.
    EXPECT_EQ(wrap("abcdefghijkl", "", "", 10), Lines{"abcdefghijkl"});
    // Runs of blanks inside a line are kept as they stand.
    EXPECT_EQ(wrap("ab   cd", "", "", 80), Lines{"ab   cd"});
    // The break uses up one blank of the run. The other moves to the next line, where it follows
    // the two blanks of the prefix, which makes three before "ij".
    EXPECT_EQ(wrap("abcdefgh  ij", "", "  ", 9), (Lines{"abcdefgh", "   ij"}));
    // A first prefix with content that leaves no room stands alone.
    EXPECT_EQ(wrap("abcdefgh", "head:", "  ", 10), (Lines{"head:", "  abcdefgh"}));
    EXPECT_EQ(wrap("tab\tinside", "", "", 80), Lines{"tab\tinside"});
    // Lengths count characters, not bytes.
    EXPECT_EQ(wrap("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "", "", 10),
              Lines{"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"});
}

// The converter's phrases are replaced in the whole text first and the breaks chosen afterwards. A
// break placed first could fall between "this" and "tool", and the pair would no longer be found.
TEST(Wrap, ConverterWordsFirst) {
    EXPECT_EQ(wrap("xxxxxx this tool", "", "", 11), (Lines{"xxxxxx the", "converter"}));
    // The phrase is matched with its case, so a capital "This tool" stays.
    EXPECT_EQ(wrap("This tool", "", "", 80), Lines{"This tool"});
    // The count and its noun take their number before any break can part them.
    EXPECT_EQ(wrap("xxxxxx 2 item(s)", "", "", 16), (Lines{"xxxxxx 2 items"}));
    // The singular brings the line to 13 characters, just the width, so wrap still parts it.
    EXPECT_EQ(wrap("xxxxxx 1 item(s)", "", "", 13), (Lines{"xxxxxx 1", "item"}));
}

TEST(Wrap, Nof) {
    EXPECT_EQ(nof(1, "track"), "1 track");
    EXPECT_EQ(nof(3, "track"), "3 tracks");
    // Zero takes the plural form; the singular is for 1.
    EXPECT_EQ(nof(0, "item"), "0 items");
    EXPECT_EQ(nof(2, "child", "children"), "2 children");
    EXPECT_EQ(nof(1, "child", "children"), "1 child");
    // An empty plural counts as none given, so the word gets its "s".
    EXPECT_EQ(nof(2, "item", ""), "2 items");
}

TEST(Wrap, Items) {
    // With no items the lead still makes a line, without its trailing blank.
    EXPECT_EQ(wrap_items({}, "on track ", "    "), Lines{"on track"});
    // "abcd, efgh" is 10 characters and fills the width of 10, which wrap_items allows.
    EXPECT_EQ(wrap_items({"abcd", "efgh"}, "", "", 10), Lines{"abcd, efgh"});
    // One more character makes 11, so the second item moves down. The comma stays with the item
    // before it.
    EXPECT_EQ(wrap_items({"abcd", "efghi"}, "", "", 10), (Lines{"abcd,", "efghi"}));
    // Breaks fall between items only. The blanks inside an item are no place to break, even where
    // it runs past the width as here, 18 characters against 10.
    EXPECT_EQ(wrap_items({"a very long item"}, "lead: ", "  ", 10), (Lines{"lead:", "  a very long item"}));
}

// ---- Folding ----

TEST(Fold, KeepsWhatFits) {
    // The edge of the width: 39 + 1 + 40 characters make 80 and are left alone.
    std::string eighty = std::string(39, 'a') + " " + std::string(40, 'b');
    EXPECT_EQ(fold_lines({eighty}), Lines{eighty});
    // At 81 characters the line breaks at its one blank, and the further line gets two blanks in
    // front.
    std::string eighty_one = std::string(40, 'a') + " " + std::string(40, 'b');
    EXPECT_EQ(fold_lines({eighty_one}), (Lines{std::string(40, 'a'), "  " + std::string(40, 'b')}));
    // With no blank to break at, 81 characters stay on one line.
    std::string solid(81, 'x');
    EXPECT_EQ(fold_lines({solid}), Lines{solid});
}

TEST(Fold, ExemptHeadsAndFolderLines) {
    // 93 characters with two blanks in them, so under an ordinary head this path would be broken.
    std::string longpath = "/" + std::string(30, 'p') + " " + std::string(30, 'q') + " " + std::string(30, 'r');
    for (const char* head : {"source   ", "output   ", "details  ", "report     "})
        EXPECT_EQ(fold_lines({head + longpath}).size(), 1u) << head;
    // A head counts only as spelt in EXEMPT, with its case and its run of blanks: "source" with
    // two blanks after it, or with a capital, is folded like other text.
    for (const char* head : {"Source   ", "source  "}) EXPECT_GT(fold_lines({head + longpath}).size(), 1u) << head;

    // 81 characters with a blank in the middle, so a line that stays whole does so because it was
    // taken for a folder line.
    std::string tail = std::string(40, 'x') + " " + std::string(40, 'y');
    for (const std::string& line : {"  in /" + tail, blanks(8) + "in C:\\" + tail, "    in d:/" + tail,
                                    "    in \\\\server " + tail})
        EXPECT_EQ(fold_lines({line}).size(), 1u) << line;
    // These cases mark the edges of a folder line. The indent may be two or eight blanks, as
    // above, but not one or nine, and "in " has to be followed by something that begins a path: a
    // slash, a drive letter with its colon, or two backslashes.
    for (const std::string& line : {" in /" + tail, blanks(9) + "in /" + tail, "    in folder " + tail})
        EXPECT_GT(fold_lines({line}).size(), 1u) << line;
}

TEST(Fold, PluginRows) {
    // The name starts at column 18: 7 characters of number and blanks, 10 of bracket, 1 blank.
    // With its 26 letters the row ends at 44.
    std::string row = "     1 [written ] " + std::string(26, 'N');  // 44 characters
    ASSERT_EQ(row.size(), 44u);
    std::string notes;
    for (int i = 0; i < 12; ++i) notes += "word" + std::to_string(i) + " more ";
    Lines out = fold_lines({row + "  " + notes});
    ASSERT_GE(out.size(), 3u);
    // The notes do not fill the 36 columns left beside the name. They begin on a line of their own
    // under it, at column 18, and their further lines stand two columns deeper, at 20.
    EXPECT_EQ(out[0], row);
    EXPECT_EQ(out[1].substr(0, 19), blanks(18) + "w");
    EXPECT_EQ(out[2].substr(0, 20), blanks(20));
    EXPECT_NE(out[2][20], ' ');
    for (const auto& l : out) EXPECT_LE(l.size(), 80u);
    // A row that fits is never touched.
    EXPECT_EQ(fold_lines({row + " short notes"}), Lines{row + " short notes"});
}

// A further line is led by the indent of its own line plus two blanks, up to half the width. An
// indent of 2 gives 4, while one of 50 would give 52 and is held at 40, so deep lines keep room
// for text.
TEST(Fold, FurtherLinesIndent) {
    std::string words;
    for (int i = 0; i < 30; ++i) words += "word ";
    Lines two = fold_lines({"  " + words});
    EXPECT_EQ(two[1].substr(0, 5), "    w");
    Lines deep = fold_lines({blanks(50) + words});
    EXPECT_EQ(deep[1].substr(0, 41), blanks(40) + "w");
    // A long word stands alone; blanks at a break do not start the next line.
    Lines path = fold_lines({"see " + std::string(90, 'p') + " end"});
    // "see" ends its line because the 90 letters do not fit after it. The long word then takes a
    // line whole, and "end" has to start another.
    EXPECT_EQ(path, (Lines{"see", "  " + std::string(90, 'p'), "  end"}));
    // The second argument is the complete lead of the further lines. Nothing is added to it from
    // the line's own indent, as fold_lines would do.
    Lines gap = fold_one(std::string(79, 'a') + "    " + std::string(20, 'b'), "  ");
    EXPECT_EQ(gap, (Lines{std::string(79, 'a'), "  " + std::string(20, 'b')}));
}

// Where a plain line breaks: at the last blank within the width (also a blank just at it), after
// a first word that runs past it, and under a lead wider than the width, a word to a line.
TEST(Fold, WhereAPlainLineBreaks) {
    const std::string twelve(12, ' ');
    // Folded at width 10. In the second row "aaaaa bbbb" is just 10 characters and the blank
    // behind it is where the line breaks. In the sixth, nine letters and five blanks make 14
    // characters: the first line ends after the letters, the blanks are dropped at the break, and
    // what is left is an empty second line, which is kept.
    const struct {
        const char* line;
        std::string rest;
        Lines want;
    } rows[] = {
        {"aaaa bbbb cccc", "  ", {"aaaa bbbb", "  cccc"}},
        {"aaaaa bbbb cccc", "  ", {"aaaaa bbbb", "  cccc"}},
        {"aaaaaaaaaaaa bb", "  ", {"aaaaaaaaaaaa", "  bb"}},
        {"aaaa bbbb cccc dddd", twelve, {"aaaa bbbb", twelve + "cccc", twelve + "dddd"}},
        {"aaaa      bbbb", "  ", {"aaaa", "  bbbb"}},
        {"aaaaaaaaa     ", "  ", {"aaaaaaaaa", ""}},
        {"  aa bbbbbbbbbbbb c", "    ", {"  aa", "    bbbbbbbbbbbb", "    c"}},
    };
    for (const auto& r : rows) EXPECT_EQ(fold_one(r.line, r.rest, 10), r.want) << r.line;
}

// A long text, folded in pieces, gives the lines of its lines folded one by one, in order.
TEST(Fold, ALongTextFoldsAsItsLinesOneByOne) {
    Lines text;
    for (int i = 0; i < 9000; ++i) {
        std::string words;
        for (int w = 0; w < i % 37; ++w) words += "w" + std::to_string(i) + "-" + std::to_string(w) + " ";
        // Indents repeat every 9 lines and word counts every 37. The two numbers share no factor,
        // so within 333 lines each indent meets each count, lines of blanks alone and lines far
        // past the width among them.
        text.push_back(blanks(static_cast<std::size_t>(i % 9)) + words);
    }
    Lines one_by_one;
    for (const auto& line : text)
        for (auto& l : fold_lines({line})) one_by_one.push_back(std::move(l));
    // Each line folds without regard to its neighbours, so a difference here means that lines were
    // lost, doubled or put out of order where the pieces of the text meet.
    EXPECT_EQ(fold_lines(text), one_by_one);
}

// The report's files take the folded lines as one text: the same lines, each ended by a line
// end, whether the text is folded in one piece or in pieces on several threads.
TEST(Fold, TheTextHoldsTheFoldedLinesEachEnded) {
    // Besides plain words these hold white space that is not a blank (a tab, a no-break space, an
    // em space) and a character cut short after two of its three bytes.
    const std::vector<std::string> bits = {"a", "bcd", " ", "  ", std::string(30, 'w'), "\t", "\xc2\xa0",
                                           "\xc3\xa9t\xc3\xa9", "\xe2\x80\x83", "x\xe2\x80"};
    // A generator with a fixed seed, so that a failing line comes back on the next run. Its
    // arithmetic wraps at 32 bits, and the low bits of such a generator repeat after a few steps:
    // the lowest simply alternates. They are shifted out before a remainder is taken.
    std::uint32_t seed = 777;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    // The special lines stand first so that the part of 40 lines below holds them too: empty,
    // blank, an exempt head, and a plug-in row with long notes.
    Lines text = {"", "   ", "source   /" + std::string(120, 'p'), "     1 [written ] " + std::string(26, 'N') + "  notes " +
                                                                        std::string(90, 'n') + " end"};
    for (int n = 0; n < 9000; ++n) {
        std::string line(next() % 9, ' ');
        for (std::uint32_t k = 0, count = next() % 60; k < count; ++k) line += bits[next() % bits.size()];
        text.push_back(std::move(line));
    }
    for (const std::size_t lines : {std::size_t(40), text.size()}) {
        const Lines some(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(lines));
        std::string joined;
        for (const auto& l : fold_lines(some)) joined += l + "\n";
        EXPECT_EQ(report_text::folded_text(some), joined) << lines << " lines";
    }
}

// The details are written as they are folded: the folded text goes out in pieces, in order, each
// a small part of it, and a piece that cannot be written stops the folding with its fault.
TEST(Fold, TheTextGoesOutInSmallPiecesInOrder) {
    Lines text;
    for (int i = 0; i < 40000; ++i)
        text.push_back(blanks(static_cast<std::size_t>(i % 7)) + "line " + std::to_string(i) + " " +
                       std::string(static_cast<std::size_t>(i % 300), 'x') + (i % 5 == 0 ? " \xc3\xa9t\xc3\xa9" : ""));
    // The views point into the strings of text, which must neither change nor go while the folding
    // reads them.
    const std::vector<std::string_view> views(text.begin(), text.end());
    std::string out;
    std::size_t pieces = 0, largest = 0;
    // The sink appends to a string and counts in plain variables with no lock, so it depends on
    // pieces being handed over one at a time and in order.
    report_text::fold_out(views, [&](std::string_view piece) {
        out.append(piece);
        ++pieces;
        largest = std::max(largest, piece.size());
    });
    EXPECT_EQ(out, report_text::folded_text(text));
    // The text is more than 6 MB, so with pieces below 128 KiB it has to go out in dozens of them.
    // One large piece would mean that the whole folded text had been held at once.
    EXPECT_LT(largest, std::size_t(128) << 10) << out.size() << " bytes in " << pieces << " pieces";

    std::size_t handed = 0;
    auto fails_at_third = [&](std::string_view) {
        if (++handed == 3) throw std::runtime_error("disk full");
    };
    EXPECT_THROW(report_text::fold_out(views, fails_at_third), std::runtime_error);
    // The fault reaches the caller with its own type, and no piece is offered after the one that
    // failed; a further try would have raised the count to 4 or more.
    EXPECT_EQ(handed, 3u);
}

TEST(Fold, BlankWordsHoldNoContent) {
    // A line that holds only white space takes the next word whatever its length: a no-break
    // space is white space, and so are the bytes of one split between the indent and a word.
    const std::string a(79, 'a'), c(85, 'c');
    // The letters and their blank take 80 columns, so the no-break space starts a new line. That
    // line still holds white space alone, and so it takes the 85 letters although they run past
    // the width.
    EXPECT_EQ(fold_one(a + " \xc2\xa0 " + c, "  "), (Lines{a, "  \xc2\xa0 " + c}));
    // The lead ends in the first byte of a no-break space and the next word is its second byte.
    // Joined they are white space, so the line is judged by its bytes together and not word by
    // word.
    EXPECT_EQ(fold_one(a + " \xa0 " + c, "  \xc2"), (Lines{a, "  \xc2\xa0 " + c}));
    // Without the first byte in the lead, the stray byte is no white space. It counts as content,
    // and the long word goes to a line of its own.
    EXPECT_EQ(fold_one(a + " \xa0 " + c, "  "), (Lines{a, "  \xa0", "  " + c}));
}

// The rule a folded line follows, word by word: words between single blanks go onto the line
// with a blank after each while it holds no content or the word still fits; a full line ends,
// its white space stripped, and the next starts with rest, the blank words at the break dropped.
Lines fold_word_by_word(const std::string& ln, const std::string& rest, std::size_t width) {
    std::size_t ind = 0;
    while (ind < ln.size() && ln[ind] == ' ') ++ind;
    // Blanks in a row leave empty words between them: "a   b" becomes "a", "", "", "b". Put back
    // with a blank after each word, they restore the run where no break falls in it.
    std::vector<std::string> words{""};
    for (char ch : ln.substr(ind))
        if (ch == ' ') words.emplace_back();
        else words.back() += ch;
    Lines out;
    std::string cur = ln.substr(0, ind);
    std::size_t len = ind;
    for (std::size_t k = 0; k < words.size();) {
        // Widths are counted in characters, so a word of accented letters is not broken early for
        // its extra bytes.
        const std::size_t wl = common::code_point_count(words[k]);
        // len already counts the blank after the last word. At width 10, "aaaaa " is 6 and "bbbb"
        // brings it to 10, which still fits; the next word starts from 11 and cannot.
        if (common::has_content(cur) && len + wl > width) {
            out.emplace_back(common::rstrip_space(cur));
            cur = rest;
            len = common::code_point_count(rest);
            while (k < words.size() && words[k].empty()) ++k;
            // The word that did not fit is not used up but tried again on the new line. With a
            // blank lead it is then taken whatever its length, and this is what brings the loop to
            // its end, so rest must hold no content.
            continue;
        }
        cur += words[k++] + " ";
        len += wl + 1;
    }
    // The last line is put out even when it is empty, as after a text whose end was blanks dropped
    // at a break. The folding does the same.
    out.emplace_back(common::rstrip_space(cur));
    return out;
}

// Lines of words, blank runs and bytes of characters split between words, folded as the rule
// folds them, at widths that break them often.
TEST(Fold, CutsTheLinesTheWordByWordRuleMakes) {
    // The six bits of plain ASCII must stay in front, because the even rounds draw from the first
    // six by count. Separate entries for the two bytes of a no-break space let them meet by chance
    // or be parted by a blank.
    const std::vector<std::string> bits = {"a", "bcd", " ", "  ", std::string(30, 'w'), "\t", "\xc2", "\xa0",
                                           "\xc2\xa0", "\xc3\xa9t\xc3\xa9", "\xe2\x80\x83", "x\xe2\x80"};
    // Blank leads, as the report's folding gives: a lead with content would never take a word
    // longer than the width left after it.
    const std::vector<std::string> rests = {"  ", "", "      "};
    std::uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int n = 0; n < 4000; ++n) {
        std::string line(next() % 6, ' ');
        // Every other line of ASCII bits alone (the first six).
        const std::size_t pool = n % 2 == 0 ? 6 : bits.size();
        for (std::uint32_t k = 0, count = next() % 40; k < count; ++k) line += bits[next() % pool];
        const std::string& rest = rests[next() % rests.size()];
        // Widths from 4 to 33 against words of up to 30 letters and more, so that breaks, overlong
        // words and blank runs meet often.
        const std::size_t width = 4 + next() % 30;
        ASSERT_EQ(fold_one(line, rest, width), fold_word_by_word(line, rest, width))
            << common::repr_text(line) << " " << common::repr_text(rest) << " " << width;
    }
}

// Printable ASCII lines, folded by a scan of their bytes, break where the rule breaks them: leads
// wider than the width, words longer than it, blank runs at a break and at the end.
TEST(Fold, PlainLinesBreakWhereTheRuleBreaksThem) {
    // No bit can form an exempt head, a folder line or a plug-in row, so the plain rule holds for
    // each line made from them, also when fold_lines gets it below.
    const std::vector<std::string> bits = {"a", "bcd", " ", "  ", "   ", std::string(30, 'w'), "x,", "-", "~"};
    const std::vector<std::string> rests = {"  ", "", "      ", std::string(40, ' ')};
    std::uint32_t seed = 4242;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int n = 0; n < 6000; ++n) {
        std::string line(next() % 3 == 0 ? next() % 50 : next() % 6, ' ');
        for (std::uint32_t k = 0, count = next() % 80; k < count; ++k) line += bits[next() % bits.size()];
        const std::string& rest = rests[next() % rests.size()];
        // From 1 to 90, so the lead of 40 blanks is often wider than the whole line may be.
        const std::size_t width = 1 + next() % 90;
        ASSERT_EQ(fold_one(line, rest, width), fold_word_by_word(line, rest, width))
            << common::repr_text(line) << " " << common::repr_text(rest) << " " << width;
        // As a line of the report, longer than its width: its further lines are led by two blanks
        // more than its own, at most half the width.
        const std::size_t ind = std::min(line.find_first_not_of(' '), line.size());
        // Shorter lines are left out because the model strips the end of a line even where nothing
        // needs folding, while fold_lines folds only what runs past the width.
        if (line.size() > WIDTH)
            ASSERT_EQ(fold_lines({line}), fold_word_by_word(line, blanks(std::min(ind + 2, WIDTH / 2)), WIDTH))
                << common::repr_text(line);
    }
}

// ---- Kinds table ----

TEST(Kinds, TableFormat) {
    EXPECT_TRUE(kinds_of("").empty());
    EXPECT_TRUE(kinds_of("# only comments\n\n   \n").empty());
    // Four rows come of this. A "#" makes a comment only at the very start of a line, so "  #x" is
    // a pattern; a third field is ignored; a line without a tab is a pattern with an empty kind
    // line; and a "\r" at the end is not part of the text.
    auto rows = kinds_of("  #x\tblank hash\nfirst {N}|second\tkind $1\textra\nno tab\nfirst {N}\tshadowed\r\n");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(kind_line("  #x", rows), "blank hash");
    EXPECT_EQ(kind_line("first 3", rows), "kind 3");  // the first matching row decides
    // The second alternative matches without the number, so $1 is filled with nothing and the
    // blank before it stays.
    EXPECT_EQ(kind_line("second", rows), "kind ");
    // The pattern has to cover the whole sentence with one of its alternatives. If the start were
    // tied only to "first {N}" and the end only to "second", this would pass.
    EXPECT_FALSE(kind_line("first 3second", rows));
    // An empty kind line is still a match and differs from none, which a sentence without a row
    // gives.
    EXPECT_EQ(kind_line("no tab", rows), "");
    EXPECT_FALSE(kind_line("other", rows));
}

TEST(Kinds, FirstFolderWithTheFileAndBadTables) {
    // The first folder holds no table, so the search goes on to the second.
    TempDir prog, mod;
    mod.put("sorvant_kinds.tsv", "a\tfrom module\n");
    KindsTable t({prog.str(), mod.str()});
    EXPECT_EQ(kind_line("a", t.rows()), "from module");

    TempDir bad;
    bad.put("sorvant_kinds.tsv", "ok\tfine\n(\tbroken\n");
    KindsTable b({bad.str()});
    auto why = b.rows_or_absent();
    ASSERT_TRUE(why);
    EXPECT_NE(why->find("sorvant_kinds.tsv:2"), std::string::npos) << *why;
    // After the one failure the table is held as empty, so rows() no longer throws here.
    EXPECT_TRUE(b.rows().empty());  // absent, not the rows read before the fault

    TempDir group;
    // {N} makes one group, so $2 refers to nothing. This is refused when the table is read, not
    // when a sentence first meets the row.
    group.put("sorvant_kinds.tsv", "gain {N}\tgain $2\n");
    EXPECT_THROW(KindsTable({group.str()}).rows(), report_wording::TableError);

    TempDir latin;
    // A lone byte e9 is not UTF-8, and a table holding it is refused as a whole.
    latin.put("sorvant_kinds.tsv", "caf\xe9\tx\n");
    EXPECT_THROW(KindsTable({latin.str()}).rows(), report_wording::TableError);
}

TEST(Kinds, Templates) {
    // Names are replaced first, so the 2 inside 'Bass (2)' goes with its name and gives no N. A
    // sign and a decimal part belong to the number: -1.5 becomes one N.
    EXPECT_EQ(template_of("3 items of track 'Bass (2)' at -1.5 dB"), "N items of track Q at N dB");
    // An apostrophe opens a quoted name like any other quote. Here the text from the one in
    // "track's" up to the quote before Keys becomes Q, and the last quote, with no partner, stays.
    EXPECT_EQ(template_of("that track's MIDI and 'Keys'"), "that trackQKeys'");
    // Digits inside a word count as a number too.
    EXPECT_EQ(template_of("plug-in VST3 at +6 dB"), "plug-in VSTN at N dB");
    EXPECT_EQ(template_of("nothing to count here"), "nothing to count here");
    EXPECT_EQ(template_of(R"(name 'a\'b' and "c\"d")"), "name Q and Q");
}

// A sentence that holds a project line of many numbers costs in proportion to its length: ten
// times the numbers take at most twelve times the processor time (the least of five runs each,
// taken in turn, so that a loaded machine's pauses and a cold heap do not count).
TEST(Kinds, TemplatesCostInProportionToTheText) {
    auto sentence = [](std::size_t numbers) {
        std::string s = "track 1 'Keys': a line of ";
        for (std::size_t k = 0; k < numbers; ++k) s += std::to_string(k % 997) + (k % 3 ? " " : " 'x' ");
        return s + "was not read";
    };
    // The clock of this thread's processor time, which stands still while the thread waits. It
    // measures template_of only as long as that does its work on the calling thread.
    auto cpu = [] {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
    };
    const std::string small_text = sentence(25'600), large_text = sentence(256'000);
    std::string small, large;
    double tenth = 1e9, whole = 1e9;
    for (int k = 0; k < 5; ++k) {
        double t0 = cpu();
        small = template_of(small_text);
        tenth = std::min(tenth, cpu() - t0);
        t0 = cpu();
        large = template_of(large_text);
        whole = std::min(whole, cpu() - t0);
    }
    EXPECT_TRUE(large.starts_with("track N Q: a line of N Q N N N Q N N "));
    // One N for each number of the sentence and one for the track number.
    EXPECT_EQ(std::count(large.begin(), large.end(), 'N'), 256'000 + 1);
    // The floor of 0.1 ms keeps a very short first measurement from setting a limit that timer
    // noise alone could break.
    EXPECT_LE(whole, 12 * std::max(tenth, 1e-4)) << tenth << " s against " << whole << " s";
}

// ---- Grouping by kind ----

namespace {
using Entries = std::vector<std::pair<std::string, std::string>>;
// Given in place of a table so that no kinds row can match and the fixed rules and templates alone
// decide the group.
const std::vector<KindRow> no_kinds;
}  // namespace

TEST(Grouped, OrderAndKinds) {
    EXPECT_TRUE(grouped({}, no_kinds).empty());
    auto kinds = kinds_of("gain {N} dB\tgain is not written\n");
    Entries e = {
        {"track 5 'Keys'", "its pan law -3 is not written"},
        {"track 3 'Bass'", "gain 4 dB"},
        {"track 1 'Kick'", "its pan law 0 is not written"},
        {"master", "track height 40 pixels: Pro Tools has five; written as the nearest, 48 (medium)"},
        {"track 2 'Snare'", "gain 2 dB"},
    };
    // Groups come in the order in which their first members appear, and members keep the order of
    // the entries: track 1 stays behind track 5. The two pan law sentences meet because both have
    // the template "its pan law N is not written".
    auto g = grouped(e, kinds);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[0].kind, "t");
    EXPECT_EQ(g[0].text, "its pan law -3 is not written");  // the first sentence's own wording
    ASSERT_EQ(g[0].members.size(), 2u);
    EXPECT_EQ(g[0].members[1].tk->n, 1u);
    EXPECT_EQ(g[1].kind, "k");
    EXPECT_EQ(g[1].text, "gain is not written");
    EXPECT_EQ(g[2].kind, "height");
    EXPECT_EQ(g[2].text, "track height: written as the nearest Pro Tools track height");
}

TEST(Grouped, FixedRules) {
    const std::string inst =
        "a track of MIDI items with a virtual instrument (VSTi: Synth): written as a stereo INSTRUMENT track, in "
        "ticks, with its fader, pans and mute. The instrument itself: a placeholder. NOT written: its sends; also on "
        "the track: more";
    const std::string midi =
        "a track of MIDI items and no virtual instrument: written as a MIDI track, in ticks, MUTED as in the project. "
        "NOT written: its fader (0 dB), pan and solo";
    const std::string recv =
        "it receives MIDI from track 4 'Seq': in REAPER that track's MIDI items also play what is on THIS track. Not "
        "written (no MIDI send): in the session track 4 plays only its own track";
    const std::string unsoloed =
        "a track of MIDI items and no virtual instrument: written as a MIDI track, in ticks. NOT written: its fader "
        "(-6.02 dB) and pan";
    // These entries are gone at the end of the statement, so the members' rest and what, being
    // views, must not be read afterwards. The checks keep to text, kind and src, which the groups
    // own. Hold the entries in a variable before adding a check of a place or sentence.
    auto g = grouped({{"track 1 'A'", inst}, {"track 2 'B'", midi}, {"track 3 'C'", recv}, {"track 4 'D'", unsoloed}}, no_kinds);
    // Both MIDI sentences fall under one rule but list different things as not written, so they
    // make two groups. Values in brackets, such as "(0 dB)", are dropped from the list, and "MUTED
    // as in the project" makes no difference to it.
    ASSERT_EQ(g.size(), 4u);
    EXPECT_EQ(g[1].text, "written as a MIDI track (the track has no virtual instrument); not written: its fader, pan and solo");
    EXPECT_EQ(g[3].kind, "midi");
    EXPECT_EQ(g[3].text, "written as a MIDI track (the track has no virtual instrument); not written: its fader and pan");
    EXPECT_EQ(g[0].kind, "inst");
    EXPECT_EQ(g[0].text, "written as an instrument track with its fader, pans and mute; not written: its sends");
    EXPECT_EQ(g[1].kind, "midi");
    EXPECT_EQ(g[2].kind, "recv");
    EXPECT_EQ(g[2].text,
              "MIDI received from other tracks is not written (no MIDI send). In the session, each sending track "
              "plays only its own track");
    EXPECT_EQ(g[2].members[0].src, "4");

    // A kinds row goes before the fixed rules, and a receive sentence keeps its sender.
    auto k = grouped({{"track 3 'C'", recv}}, kinds_of("it receives MIDI from {T}\treceives MIDI\n"));
    EXPECT_EQ(k[0].kind, "k");
    EXPECT_EQ(k[0].members[0].src, "4");
}

TEST(Grouped, EachMemberKeepsItsOwnTrackAndPlace) {
    const std::string recv =
        "it receives MIDI from track 4 'Seq': in REAPER that track's MIDI items also play what is on THIS track. Not "
        "written (no MIDI send): in the session track 4 plays only its own track";
    // One sentence again and again, on tracks whose names begin as the one before them does.
    Entries e = {
        {"track 1 'A', item 'x' at 1.0 s", "gain 2 dB"},
        {"track 1 'A', item 'y' at 2.0 s", "gain 2 dB"},
        {"track 1 'A'B', item 'z' at 3.0 s", "gain 2 dB"},
        {"track 1 'AB', lane 2", "gain 2 dB"},
        {"track 12 'A', item 'x' at 1.0 s", recv},
        {"track 1 'A'", recv},
        {"track 1 'A\\' x', item 'w' at 4.0 s", "gain 2 dB"},
        {"master", "gain 2 dB"},
        {"track 1 'A', item 'v' at 5.0 s", "gain 3 dB"},
    };
    auto g = grouped(e, kinds_of("gain {N} dB\tgain is not written\n"));
    ASSERT_EQ(g.size(), 2u);
    struct Want {
        std::optional<TrackKey> tk;
        std::string rest;
        std::optional<std::string> src;
    };
    const std::vector<Want> gain = {
        {TrackKey{1, "'A'"}, ", item 'x' at 1.0 s", {}},  {TrackKey{1, "'A'"}, ", item 'y' at 2.0 s", {}},
        {TrackKey{1, "'A'"}, "B', item 'z' at 3.0 s", {}}, {TrackKey{1, "'AB'"}, ", lane 2", {}},
        {TrackKey{1, "'A\\' x'"}, ", item 'w' at 4.0 s", {}}, {std::nullopt, "master", {}},
        {TrackKey{1, "'A'"}, ", item 'v' at 5.0 s", {}},
    };
    const std::vector<Want> received = {{TrackKey{12, "'A'"}, ", item 'x' at 1.0 s", "4"}, {TrackKey{1, "'A'"}, "", "4"}};
    for (const auto& [group, want] : {std::pair{&g[0], &gain}, std::pair{&g[1], &received}}) {
        ASSERT_EQ(group->members.size(), want->size());
        for (std::size_t k = 0; k < want->size(); ++k) {
            const Member& m = group->members[k];
            SCOPED_TRACE(m.rest);
            EXPECT_EQ(m.tk, (*want)[k].tk);
            EXPECT_EQ(m.rest, (*want)[k].rest);
            EXPECT_EQ(m.src, (*want)[k].src);
        }
    }
    // The group has one line for its kind, while each member keeps its own sentence with its own
    // value.
    EXPECT_EQ(g[0].members[6].what, "gain 3 dB");
    EXPECT_EQ(g[1].kind, "recv");
}

TEST(GroupLines, OneMember) {
    // A single member is shown by its place and its own sentence, and the group's text, here "x",
    // is not used. Kind "k" is the exception below: its line from the table is printed, with the
    // track under it.
    EXPECT_EQ(group_lines("x", {Member{TrackKey{3, "'Bass'"}, ", item 'x' at 2.5 s", "its gain is not written", {}}}),
              Lines{"    track 3 'Bass', item 'x' at 2.5 s: its gain is not written"});
    EXPECT_EQ(group_lines("x", {Member{std::nullopt, "master", "its width is not written", {}}}),
              Lines{"    master: its width is not written"});
    EXPECT_EQ(group_lines("gain (see the details file)", {Member{TrackKey{3, "'Bass'"}, "", "gain 3", {}}}, "    ", "k"),
              (Lines{"    gain (see the details file)", "      on 1 track: 3 'Bass'"}));
    EXPECT_EQ(group_lines("rule line", {Member{TrackKey{3, "'Bass'"}, "", "own sentence", {}}}, "    ", "height"),
              Lines{"    track 3 'Bass': own sentence"});
}

TEST(GroupLines, TalliesAndNote) {
    std::vector<Member> m = {
        {TrackKey{5, "'Keys'"}, ", take lane 2", "a 1", {}},
        {TrackKey{3, "'Bass'"}, ", item 'a' at 1 s", "a 2", {}},
        {TrackKey{3, "'Bass'"}, ", item 'b' at 4 s", "a 3", {}},
        {std::nullopt, "master", "a 4", {}},
    };
    // The sentences differ in their numbers, so the note says that the line is only the first of
    // 4. Tracks are listed by number and not by arrival, and places that name no track come after
    // them.
    EXPECT_EQ(group_lines("the kind line", m),
              (Lines{"    the kind line (the first of 4 such lines; each, with its own values, is",
                     "      listed in the details file)",
                     "      on 2 tracks: 3 'Bass' (2 items), 5 'Keys' (1 lane), master"}));

    // Two members at one item place count one item; a member about the track itself adds lines.
    std::vector<Member> same = {
        {TrackKey{2, "'G'"}, ", item 'x' at 1 s", "s", {}},
        {TrackKey{2, "'G'"}, ", item 'x' at 1 s", "s", {}},
        {TrackKey{4, "'H'"}, ", item 'x' at 1 s", "s", {}},
        {TrackKey{4, "'H'"}, ", item 'y' at 2 s", "s", {}},
        {TrackKey{4, "'H'"}, "", "s", {}},
        {TrackKey{6, "'J'"}, "", "s", {}},
        {TrackKey{7, "'K'"}, "", "s", {}},
        {TrackKey{7, "'K'"}, ", its volume", "s", {}},
        {TrackKey{8, "'L'"}, ", lane 3, its volume", "s", {}},
    };
    // All sentences are equal, so the line speaks for each of them and the note about the details
    // file is left out.
    EXPECT_EQ(group_lines("same", same),
              (Lines{"    same", "      on 5 tracks: 2 'G' (1 item), 4 'H' (2 items; 3 lines), 6 'J',",
                     "        7 'K' (2 lines), 8 'L' (1 lane)"}));
}

TEST(GroupLines, ReceivesConcerningAndCheckRuns) {
    std::vector<Member> recv = {{TrackKey{7, "'Pad'"}, "", "r", std::string("3")},
                                {TrackKey{7, "'Pad'"}, "", "r", std::string("5")}};
    // One track that receives from two others is listed once, with its senders gathered behind it.
    EXPECT_EQ(group_lines("received", recv, "    ", "recv"),
              (Lines{"    received", "      on 1 track: 7 'Pad' (from tracks 3, 5)"}));

    std::vector<Member> places = {{std::nullopt, "master", "x 1", {}}, {std::nullopt, "aux track 'Bus'", "x 2", {}},
                                  {std::nullopt, "master", "x 3", {}}};
    // Where no member names a track the line says "concerning", and a place that comes twice is
    // named once.
    EXPECT_EQ(group_lines("k", places, "      ", "k"), (Lines{"      k", "        concerning: master, aux track 'Bus'"}));

    const std::string_view check_run = "the details file a conversion writes";
    std::vector<Member> two = {{TrackKey{1, "'A'"}, "", "x 1", {}}, {TrackKey{1, "'A'"}, ", its fades", "x 2", {}}};
    // The longer wording replaces "the details file" both in the group's text and in the added
    // note, before the lines are broken at the width.
    Lines check = group_lines("see the details file", two, "    ", "t", check_run);
    EXPECT_EQ(check[0], "    see the details file a conversion writes (the first of 2 such lines; each,");
    EXPECT_EQ(check[1], "      with its own values, is listed in the details file a conversion writes)");
    // The one-member line is the sentence's own wording: nothing in it is replaced.
    EXPECT_EQ(group_lines("k", {Member{TrackKey{1, "'A'"}, "", "see the details file", {}}}, "    ", "t", check_run),
              Lines{"    track 1 'A': see the details file"});
}

// ---- Files by folder ----

TEST(FilesLines, WorkedExample) {
    // A track with more than one item in the file has its count in brackets, and a track with one
    // has none, so the numbers add up to the 3 items.
    std::vector<FileEntry> files = {{"/a/b/kick.wav", std::nullopt,
                                     {"track 1 'Kick', item 'k1' at 0 s", "track 1 'Kick', item 'k2' at 4 s",
                                      "track 2 'Room', item 'r' at 0 s"}}};
    EXPECT_EQ(files_lines(files), (Lines{"    in /a/b/", "      kick.wav: 3 items on tracks 1 'Kick' (2), 2 'Room'"}));
}

TEST(FilesLines, FoldersOrderAndPlaces) {
    EXPECT_TRUE(files_lines({}).empty());
    // The entries are out of order on purpose. Case is set aside in sorting, so y.wav comes before
    // Z.wav, where byte order would turn them round, and /b/ stands ahead of /B/. The path with
    // backslashes has no slash to split at and keeps its whole text as its name. The reason given
    // for Z.wav passes through the same wording as other text.
    std::vector<FileEntry> files = {
        {"/B/x.wav", std::nullopt, {"track 1 'A', item 'i' at 1 s"}},
        {"/a/Z.wav", std::string("this tool does not read 2 file(s)"), {"track 1 'A', item 'i' at 1 s", "track 1 'A', item 'j' at 2 s"}},
        {"/a/y.wav", std::nullopt, {"master: x"}},
        {"/b/w.wav", std::nullopt, {"track 1 'A', item 'i' at 1 s"}},
        {"/top.wav", std::nullopt, {"track 1 'A', item 'i' at 1 s"}},
        {"C:\\x\\win.wav", std::nullopt, {"track 1 'A', item 'i' at 1 s"}},
        {"/c/many.wav", std::nullopt,
         {"track 1 'A', item 'a' at 1 s", "track 2 'B', item 'a' at 1 s", "track 2 'B', item 'b' at 2 s",
          "track 2 'B', item 'c' at 3 s", "track 2 'B', item 'd' at 4 s", "track 3 'C', item 'a' at 1 s"}},
    };
    EXPECT_EQ(files_lines(files),
              (Lines{"    in /",
                     "      C:\\x\\win.wav: 1 item on track 1 'A'",
                     "    in /",
                     "      top.wav: 1 item on track 1 'A'",
                     "    in /a/",
                     "      y.wav: 1 item on master",
                     "      Z.wav (the converter does not read 2 files): 2 items on track 1 'A'",
                     "    in /b/",
                     "      w.wav: 1 item on track 1 'A'",
                     "    in /B/",
                     "      x.wav: 1 item on track 1 'A'",
                     "    in /c/",
                     "      many.wav: 6 items on tracks 1 'A', 2 'B' (4), 3 'C'"}));
}

TEST(FilesLines, LongTrackListsBreakBetweenTracks) {
    FileEntry f{"/p/long.wav", std::nullopt, {}};
    // The names hold blanks, so a break at any blank could leave "name" at the start of a line.
    for (int i = 1; i <= 12; ++i) f.entries.push_back("track " + std::to_string(i) + " 'Track name " + std::to_string(i) + "', item 'x' at 1 s");
    Lines out = files_lines({f});
    ASSERT_GE(out.size(), 3u);
    for (std::size_t i = 2; i < out.size(); ++i) {
        EXPECT_EQ(out[i].substr(0, 8), blanks(8)) << out[i];
        EXPECT_TRUE(out[i][8] >= '1' && out[i][8] <= '9') << out[i];
    }
    for (const auto& l : out) EXPECT_LE(l.size(), 80u);
}

// ---- The account ----

TEST(Account, DropsLabLinesAndHow) {
    // Near misses stand beside the lines to be dropped: "template" counts with two blanks after it
    // but not with one, and the heads count only at the start of a line and in their own case. A
    // HOW section runs on over blank lines and lines indented by two blanks; a line led by one
    // blank or by a tab ends it and is kept.
    const std::string text =
        "sorvant spike, ninth rung: a REAPER project written as a Pro Tools session\n"
        "NOT opened in Pro Tools by this tool.\n"
        "template  /opt/q/sorvant_empty_48k24.zud (an empty session Pro Tools made)\n"
        "\n"
        "tracks   3 written\n"
        "  'Kick' mono\n"
        "template  /x\n"
        "    indented after template\n"
        "template /one blank stays\n"
        "Template  capital stays\n"
        "  Checked: indented stays\n"
        " HOW: indented stays\n"
        "HOW: steps\n"
        "  addtracks\n"
        "\n"
        "  addclips\n"
        "HOW: again\n"
        "  step\n"
        " one blank ends it\n"
        "HOW: x\n"
        "\tTab ends it\n"
        "Checked: /p.rpp\n"
        "\n"
        "HOW: last\n"
        "  only\n";
    // account puts a line end only between two lines, so the one at the end of this text means
    // that the last line kept is an empty one.
    EXPECT_EQ(account(text),
              "tracks   3 written\n"
              "  'Kick' mono\n"
              "    indented after template\n"
              "template /one blank stays\n"
              "Template  capital stays\n"
              "  Checked: indented stays\n"
              " HOW: indented stays\n"
              " one blank ends it\n"
              "\tTab ends it\n");
    EXPECT_EQ(account(""), "");
    EXPECT_EQ(account("sorvant spike, x\nChecked: y\n\n"), "");
    // Lines are cut at "\n" alone, and a "\r" before it stays in the text.
    EXPECT_EQ(account("a\r\nb"), "a\r\nb");
}

// ---- Tables at run time ----

TEST(ShippedTables, KindsTableLoads) {
    // auto takes a copy of the rows. A reference would point into the temporary table, which is
    // gone after this statement.
    auto rows = KindsTable({QUORVEL_BIN}).rows();
    EXPECT_FALSE(rows.empty());
}

namespace {

// One sentence of the converter for each whole-sentence row of the shipped wording table,
// and some that only its inline rows reach.
const std::vector<std::string> SAMPLES = {
    "several sources in one take (not taught)",
    "a video item with no FILE",
    "a MUTED video item (not written: a muted video clip was not taught)",
    "a video item played at rate 1.5 (not written)",
    "it plays a file of 6 channels: not written",
    "the audio file's name does not end in .wav",
    "it starts 12 frames before its file (not taught)",
    "shorter than a sample",
    "before the session's start",
    "an item 27 hours into the project, beyond the place a Pro Tools clip can hold",
    "no FILE in its source",
    "a MIDI source that is not 'HASDATA 1 n QN' (a pooled source or one in a file was not taught)",
    "channel mode 3 (the file's left channel alone: not taught)",
    "a REVERSED take: not written (this copy of the tool cannot write audio files of its own)",
    "a REVERSED take played at rate 2: not written (not taught)",
    "a section of its file (mode 2): not written (only a take reversed by REAPER's own Toggle take reverse was taught)",
    "left out for another reason (see ITEMS LEFT OUT)",
    "not in the session, offline or otherwise: left out for another reason (see ITEMS LEFT OUT)",
    "1 item(s) not in the session: left out for another reason (see ITEMS LEFT OUT)",
    "take plug-ins",
    "take plug-ins (the take's chain is switched off)",
    "its loop not written (a loop of 3 passes at rate 0.5)",
    "its mono copy not written (the file has 2 channels)",
    "the pan lane holds breakpoints (automation was not taught)",
    "not converted to 48000 Hz (the converter cannot read it)",
    "a MUTED item that lies over another item: kept on an ALTERNATE PLAYLIST of the track, which does not play (a Pro "
    "Tools playlist holds one clip at a place; its mute is not written there)",
    "a MUTED item of a 6-channel file: left out (it is silent in the project; a muted clip on a wide track was not "
    "taught)",
    "its plug-in chain is switched OFF in the project (REAPER plays the track without it): each of its 1 plug-in(s) is "
    "written BYPASSED",
    "its plug-in chain is switched OFF in the project (REAPER plays the track without it): each of its 3 plug-in(s) is "
    "written BYPASSED",
    "REAPER solo mode 2 (not solo in place): written as Pro Tools' one solo",
    "its fade in lies wholly in the silence before the reversed audio, so it changes nothing and is not written",
    "its fade in lies wholly in the silence before the file's audio, so it changes nothing and is not written",
    "its fade out lies wholly in the silence past its file's end, so it changes nothing and is not written",
    "its send to 'Bus 1' is NOT written",
    "the item is MUTED in the project and NOT in the session",
    "a MIDI item: not written (this build of the converter writes no MIDI clips yet)",
    "a source of kind 'FLAC' (WAV, AIFF, MP3, FLAC, OGG and Opus files are written; this kind is not decoded)",
    "a source of kind 'AIFF' (the kinds 'WAVE', of WAV and AIFF files, and 'MP3', 'FLAC', 'VORBIS' and 'OPUS', of "
    "compressed files, are written; this kind is not read)",
    "an empty item (no source)",
    "2 envelope(s); muted in the project",
    "1 plug-in(s)",
    "2 receive(s)",
    "1 plug-in(s), 1 receive(s), 1 other item(s)",
    "is not a RIFF WAVE file nor an AIFF (other kinds of audio file, AIFF-C among them, are not written)",
    "DEFPITCHMODE 655360: the project's default stretch and pitch mode is not the one the converter's Elastic Audio "
    "rule was measured on (589824, REAPER's default): items that take the project's mode may stretch differently",
    "ITEMMIX 0: the project's rule for overlapping items is not the one measured (1, every item sounds): where items "
    "overlap the session may play them otherwise",
    "master pan 0.25 in pan mode -1 (a Pro Tools master fader has no pan; what REAPER plays in that mode was not "
    "worked out)",
    "receive from track 5",
    "it is a folder: what it takes from its child, track 4",
    "it is in the folder of track 3, and that folder is not written as a bus: the track KEEPS its main output, so the "
    "parent's fader, mute and plug-ins do not act on it in the session",
    "its track is not made (see TRACKS NOT MADE)",
    "envelope WIDTHENV2 with 2 point(s)",
    "the track is named 'a=b' in the session (a name that starts with - or holds = cannot be handed to the tools)",
};

}  // namespace

TEST(ShippedTables, WordTheirSentencesKeepingFactsAndStyle) {
    // Run first, as it reads both tables: one that could not be used would count as absent and
    // leave the sentences below unworded. No account line means that both were usable.
    EXPECT_TRUE(prepare_tables().empty());
    TempDir lab, reports;
    std::string text = "NOT WRITTEN (the session differs from the project in each of these):\n";
    for (const auto& s : SAMPLES) text += "  track 1 'A': " + s + "\n";
    std::string corpus = lab.put("lab.txt", text);

    const auto& rules = report_wording::load();
    std::ostringstream out;
    EXPECT_EQ(report_wording::check({corpus}, rules, out), 0) << out.str();
    // The count has to equal the number of samples, so each sample must be matched by the table
    // and differ from all the others. One entered twice or matched by no row makes this fail.
    EXPECT_EQ(out.str(), std::to_string(SAMPLES.size()) + " distinct matched sentence(s) checked, 0 losing a fact\n");

    // Every whole-sentence row words at least one sample.
    std::set<std::string> used;
    // Notes which row each sample is worded by. A whole-sentence row added to the table needs a
    // sample of its own, or the loop below names its place.
    for (const auto& s : SAMPLES)
        if (auto place = report_wording::matched(s)) used.insert(*place);
    for (const auto& row : rules) {
        if (!row.inline_row) {
            EXPECT_TRUE(used.count(row.place)) << row.place << " words no sample";
        }
    }

    // In report form, the section is free of the converter's own style.
    std::vector<std::pair<std::string, std::string>> entries;
    // Each sample gets a track number of its own, so that sentences that fall into one group can
    // still be told apart in its list of tracks.
    for (std::size_t i = 0; i < SAMPLES.size(); ++i)
        entries.push_back({"track " + std::to_string(i + 1) + " 'T'", SAMPLES[i]});
    Lines report = {"NEEDS A LOOK"};
    for (const auto& g : grouped(entries))
        for (auto& l : group_lines(g.text, g.members, "    ", g.kind)) report.push_back(l);
    std::string body;
    for (const auto& l : fold_lines(report)) body += l + "\n";
    // Written to a folder apart from lab.txt, because lint is given the folder and not the file,
    // and lab.txt holds the converter's sentences in their raw wording.
    reports.put("x-quorvel-report.txt", body);
    std::ostringstream lint_out;
    EXPECT_EQ(report_wording::lint({reports.str()}, lint_out), 0) << lint_out.str() << body;
}
