/*
 * Checks the building blocks of the report: appending formatted text and wrapped paragraphs to the
 * string a Conversion points to, laying out finished text, and turning versions and frame counts
 * into text. Making connects such a string for the tests that append. Paragraphs wrap at 72
 * columns as they are written, while lay_out_report breaks lines of existing text at 80.
 */
#include "harlune/front/report.hpp"

#include <gtest/gtest.h>

#include "harlune/stages/conversion.hpp"

using namespace zud;

namespace {

// The report being made for the length of a test.
struct Making {
    Conversion s;
    std::string text;
    // report_text points into this same object, so a copy would still append to the original's
    // text.
    Making() { s.report_text = &text; }
};

}  // namespace

TEST(Report, NothingWithoutAReport) {
    // With report_text null both calls must do nothing; no result is compared, the test only has
    // to get past them.
    const Conversion none;
    report_printf(none, "%s", "x");
    report_paragraph(none, "  ", "a note");
    Making m;
    const Conversion& s = m.s;
    report_printf(s, "%d items\n", 3);
    EXPECT_EQ(m.text, "3 items\n");
    std::string big(5000, 'b');
    report_printf(s, "%s", big.c_str());
    EXPECT_EQ(m.text, "3 items\n" + big);
    EXPECT_EQ(format_note("%s and %d", "one", 2), "one and 2");
    EXPECT_EQ(format_note("%s", big.c_str()), big);
}

TEST(Report, Paragraph) {
    Making m;
    Conversion& s = m.s;
    report_paragraph(s, "  ", std::string(100, 'w'));
    EXPECT_EQ(m.text, "  " + std::string(100, 'w') + "\n");
    m.text.clear();
    report_paragraph(s, "", "two  words ");
    EXPECT_EQ(m.text, "two words\n");
    m.text.clear();
    report_paragraph(s, "  ", "");
    EXPECT_EQ(m.text, "  \n");
    m.text.clear();
    // 70 + 1 + 1 = 72 columns fit; one more word goes to the next line.
    std::string seventy(68, 'a');
    report_paragraph(s, "  ", seventy + " b c", std::string_view("    "));
    EXPECT_EQ(m.text, "  " + seventy + " b\n    c\n");
    m.text.clear();
    // Without a separate prefix for later lines the first one is repeated. 70 + 1 + 2 = 73 columns
    // sends bb to the next line.
    report_paragraph(s, "- ", seventy + " bb cc");
    EXPECT_EQ(m.text, "- " + seventy + "\n- bb cc\n");
}

TEST(Report, Layout) {
    std::string eighty(80, 'x');
    EXPECT_EQ(lay_out_report(eighty + "\n"), eighty + "\n");
    std::string path_line = "source   /" + std::string(300, 'p') + "\n";
    EXPECT_EQ(lay_out_report(path_line), path_line);

    // 2 + 50 + 1 + 40 is 93 columns, so the second word moves down, indented two blanks deeper
    // than its line.
    std::string long_line = "  " + std::string(50, 'a') + " " + std::string(40, 'b') + " c";
    EXPECT_EQ(lay_out_report(long_line + "\nlast"), "  " + std::string(50, 'a') + "\n    " + std::string(40, 'b') + " c\nlast");

    // Two blanks more than 39 would be 41, but the deeper indent stops at 40.
    std::string deep = std::string(39, ' ') + std::string(30, 'd') + " " + std::string(30, 'e') + "\n";
    EXPECT_EQ(lay_out_report(deep), std::string(39, ' ') + std::string(30, 'd') + "\n" + std::string(40, ' ') +
                                        std::string(30, 'e') + "\n");

    EXPECT_EQ(lay_out_report("  " + std::string(100, 'w') + "   \n"), "  " + std::string(100, 'w') + "\n");
}

TEST(Report, PluginRowsSplitAfterColumn44) {
    std::string name = "FabFilter Pro-Q 3";
    std::string row = "    12 [settings] " + name;
    // Pads 35 characters to 44, where the reason starts. In the layout the reason moves to its own
    // line under the name, after 18 blanks, and goes on after 20.
    row += std::string(44 - row.size(), ' ');
    std::string reason;
    for (int i = 0; i < 20; ++i) reason += "word" + std::to_string(i) + " ";
    std::string out = lay_out_report(row + reason + "\n");
    std::vector<std::string> lines;
    for (std::size_t p = 0, nl; (nl = out.find('\n', p)) != std::string::npos; p = nl + 1) lines.push_back(out.substr(p, nl - p));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "    12 [settings] " + name);
    EXPECT_TRUE(lines[1].starts_with(std::string(18, ' ') + "word0 word1"));
    EXPECT_TRUE(lines[2].starts_with(std::string(20, ' ') + "word"));
    for (const auto& l : lines) EXPECT_LE(l.size(), 80u) << l;
    // A row with nothing after column 44 is an ordinary long line.
    std::string blank = "    12 [settings] Pro-Q 3" + std::string(70, ' ');
    EXPECT_EQ(lay_out_report(blank + "\n"), "    12 [settings] Pro-Q 3\n");
}

TEST(Report, Columns) {
    EXPECT_EQ(report_columns("a  b", "  "), "a  b");  // doubled spaces stay inside a line
    std::string w(79, 'w');
    EXPECT_EQ(report_columns(w + " x   y", ">"), w + "\n>x   y");
    EXPECT_EQ(report_columns(w + "    y", ">"), w + "\n>y");  // empty words after a break are skipped
    EXPECT_EQ(trim_trailing_spaces("a \t  "), "a \t");
}

// A third number of 0 is dropped, and a pre-release tag follows with blanks for its hyphen and
// dot.
TEST(Report, VersionText) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"1.2.0", "1.2"}, {"1.2.1", "1.2.1"}, {"2.0", "2.0"}, {"1.0.0-beta.1", "1.0 beta 1"}, {"3.1.0-rc-2", "3.1 rc 2"}, {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(public_for_people(c.in), c.out) << c.in;
    EXPECT_EQ(public_for_people(), "1.2");
}

// Drop-frame skips numbers, not frames: two at 30 and four at 60 each minute except every tenth,
// so 10 * 1800 - 9 * 2 = 17982 gives 00:10:00;00. At 25 nothing is skipped, though the semicolon
// stays. A rate of 0 counts as 30.
TEST(Report, Timecode) {
    struct Case {
        std::uint32_t frames;
        int rate;
        bool drop;
        const char* text;
    } cases[] = {
        {0, 30, true, "00:00:00;00"},     {1800, 30, true, "00:01:00;02"}, {17982, 30, true, "00:10:00;00"},
        {86400, 24, false, "01:00:00:00"}, {1799, 30, true, "00:00:59;29"}, {3600, 60, true, "00:01:00;04"},
        {125, 25, true, "00:00:05;00"},   {121, 120, false, "00:00:01:001"}, {90, 0, false, "00:00:03:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(tc_string(c.frames, c.rate, c.drop), c.text) << c.frames << " at " << c.rate;
}
