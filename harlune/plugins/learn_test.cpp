/*
 * Runs learn_plugin on chain exports built in memory, and in the last test the real program, then
 * compares the rows file and the console text. plugin_header builds the binary header, chain wraps
 * it in REAPER's text form, and Learning supplies a temporary folder where the program path and
 * the rows file lie side by side. The tests cover pin layouts, quoting, refusals, a rows file that
 * cannot be written and the command line.
 */
#include "harlune/plugins/learn.hpp"

#include <gtest/gtest.h>

#include "common/digest.hpp"
#include "harlune/session/console.hpp"
#include "harlune/testing/testsessions.hpp"

using namespace testsessions;
using namespace zud;

namespace {

// A plug-in header: 4 unused bytes, the magic, the pins with their masks, the chunk size,
// the word 1 and the tail word, then `extra` (the start of the state).
Bytes plugin_header(std::uint32_t inputs, std::uint32_t outputs, std::size_t mask, std::uint32_t tail,
                    const Bytes& extra, std::uint32_t magic = 0xFEED5EEF) {
    // For 1 in, 2 out, 8-byte masks and FabF this gives 12 + 8 + 4 + 16 + 12 + 4 = 56 bytes, and
    // one zero byte more makes 57. The filled masks read as huge pin counts when a wrong mask size
    // lands on them.
    Bytes h = le32b(0x1234) + le32b(magic) + le32b(inputs) + Bytes(mask * inputs, '\x01') + le32b(outputs) +
              Bytes(mask * outputs, '\x02') + le32b(2000) + le32b(1) + le32b(tail) + extra;
    while (h.size() % 3) h += '\0';  // one base64 line without padding
    return h;
}

std::string chain(const std::string& vst_line, const Bytes& header, const std::string& more = "AAAA") {
    // The header line ends in CR LF and the others in LF, so both endings are read. FLOATPOS after
    // the closing > must not reach the state.
    return "<FXCHAIN\n  SHOW 0\n  " + vst_line + "\n    " + common::base64_encode(header) + "\r\n    " + more +
           "\n    AAAAAAAA\n  >\n  FLOATPOS 0 0 0 0\n>\n";
}

// Display name and file hold spaces and are quoted; 0 and the empty string are the two tokens
// learning passes over before the identity.
const std::string VST = R"x(<VST "VST3: Pro-Q 3 (FabFilter)" "FabFilter Pro-Q 3.vst3" 0 "" 1234567{ABCDEF} "")x";

// Members are built in this order: the paths need dir, and to_text keeps the address of console,
// so a Learning must stay where it was built.
struct Learning {
    TempDir dir;
    std::string program = dir.file("harlune");
    std::string rows_path = dir.file("harlune-plugins.txt");
    std::string console;
    // Quiet, and captured into console.
    Console to_text{&null_sink(), &console};
    // The console text is cleared on each call while the rows file stays, so a second call in one
    // test shows appending.
    int learn(const std::string& chain_text, const std::string& sign = "ABCD1234") {
        console.clear();
        return learn_plugin(to_text, dir.write("one.RfxChain", chain_text), sign, program);
    }
    // A missing file reads as empty, which lets the refusal tests check that no row was written.
    std::string rows() const { return std::filesystem::exists(rows_path) ? common::read_file(rows_path) : ""; }
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(Learn, AppendsTheRow) {
    // row_tail is what follows the identity. With 65 inputs the header is out of range, so the
    // defaults 2, 2 and 0 appear and FabF is not looked for.
    struct Case {
        const char* what;
        Bytes header;
        std::string row_tail;
        bool settings;
    } cases[] = {
        {"8-byte masks, FabF state", plugin_header(1, 2, 8, 7, "FabF"), "1 | 2 | 7 | Default Setting\n", true},
        {"8-byte masks, other state", plugin_header(1, 2, 8, 7, "XXXX"), "1 | 2 | 7\n", false},
        {"4-byte masks only", plugin_header(2, 2, 4, 9, "FabF"), "2 | 2 | 9 | Default Setting\n", true},
        {"pins out of range", plugin_header(65, 2, 8, 7, "FabF"), "2 | 2 | 0\n", false},
    };
    for (const auto& c : cases) {
        Learning l;
        ASSERT_EQ(l.learn(chain(VST, c.header)), 0) << c.what << l.console;
        EXPECT_EQ(l.rows(), "ABCD1234 | VST3: Pro-Q 3 (FabFilter) | FabFilter Pro-Q 3.vst3 | 1234567{ABCDEF} | " + c.row_tail)
            << c.what;
        EXPECT_TRUE(has(l.console, "\n  learned from " + l.dir.file("one.RfxChain") + "\n    display  VST3: Pro-Q 3 "
                                   "(FabFilter)\n    file     FabFilter Pro-Q 3.vst3\n    ident    1234567{ABCDEF}\n"));
        EXPECT_TRUE(has(l.console, "\n  appended to " + l.rows_path + "\n")) << c.what;
        EXPECT_EQ(has(l.console, "SETTINGS will transfer too"), c.settings) << c.what;
        EXPECT_EQ(has(l.console, "does NOT use a container"), !c.settings) << c.what;
    }
    Learning l;
    l.learn(chain(VST, plugin_header(1, 2, 8, 7, "FabF")));
    EXPECT_TRUE(has(l.console, "    pins     1 in, 2 out    tail word 7    chunk 2000 bytes\n"));
    // Zero inputs fail under both mask sizes, as the count is checked before the masks matter; the
    // row is still written.
    l.learn(chain(VST, plugin_header(0, 2, 8, 7, "")));
    EXPECT_TRUE(has(l.console, "    pins     could not be read from this header variant (FEED5EEF,\n"));
    // Appended, never rewritten.
    std::string rows = l.rows();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 2);
}

// REAPER quotes a name with the first of ", ' and ` that it does not hold: each is read.
TEST(Learn, NamesInEachQuote) {
    // The last case separates some fields with tabs instead of spaces.
    const std::pair<std::string, std::string> cases[] = {
        {R"x(<VST "VST3: Pro-Q 3 (FabFilter)" f.vst3 0 "" 42{AB} "")x", "VST3: Pro-Q 3 (FabFilter)"},
        {R"x(<VST 'VST3: Say "Hi" (Maker)' f.vst3 0 "" 42{AB} "")x", "VST3: Say \"Hi\" (Maker)"},
        {R"x(<VST `VST: It's "Hi" (Maker)` f.vst3 0 "" 42{AB} "")x", "VST: It's \"Hi\" (Maker)"},
        {"<VST 'EQ'\tf.vst3\t0 '' 42{AB} ''", "EQ"},
    };
    for (const auto& [vst_line, display] : cases) {
        Learning l;
        ASSERT_EQ(l.learn(chain(vst_line, plugin_header(1, 2, 8, 7, "FabF"))), 0) << vst_line << l.console;
        EXPECT_EQ(l.rows(), "ABCD1234 | " + display + " | f.vst3 | 42{AB} | 1 | 2 | 7 | Default Setting\n") << vst_line;
    }
}

TEST(Learn, Refusals) {
    struct Case {
        const char* what;
        std::string chain_text;
        std::string sign;
        std::string message;
    } cases[] = {
        {"no identity", chain(R"x(<VST "Pro-Q 3" file.vst3 0 "")x", plugin_header(1, 2, 8, 0, "")), "ABCD1234",
         "  could not read the <VST line\n"},
        {"no plug-in block", "<FXCHAIN\n  SHOW 0\n>\n", "ABCD1234", " does not look like an .RfxChain\n"},
        {"a block without lines", "<FXCHAIN\n  " + VST + "\n  >\n>\n", "ABCD1234", " does not look like an .RfxChain\n"},
        {"another magic", chain(VST, plugin_header(1, 2, 8, 0, "", 0x12345678)), "ABCD1234",
         "  header magic is 12345678, expected FEED5EEE/FEED5EEF - is this one plug-in?\n"},
        {"a short header", chain(VST, Bytes("abc")), "ABCD1234", "  header magic is 00000000, expected FEED5EEE"},
        {"a bar in the code", chain(VST, plugin_header(1, 2, 8, 0, "")), "AB|D1234", "its plug-in code holds a \"|\""},
        {"a line break in the code", chain(VST, plugin_header(1, 2, 8, 0, "")), "ABCD\n1234", "its plug-in code holds"},
        {"a bar in the name", chain(R"x(<VST "EQ | Two" f.vst3 0 "" 77 "")x", plugin_header(1, 2, 8, 0, "")), "ABCD1234",
         "its display name holds a \"|\" or a line break, which would break the rows of "},
    };
    // Each refusal must return 1, name its reason and leave no row, so a message alone is not
    // enough.
    for (const auto& c : cases) {
        Learning l;
        EXPECT_EQ(l.learn(c.chain_text, c.sign), 1) << c.what;
        EXPECT_TRUE(has(l.console, c.message)) << c.what << "\n" << l.console;
        EXPECT_EQ(l.rows(), "") << c.what;
    }
    Learning l;
    EXPECT_EQ(learn_plugin(l.to_text, l.dir.file("none.RfxChain"), "ABCD1234", l.program), 1);
    // Compared whole, unlike the cases above: nothing else may be printed.
    EXPECT_EQ(l.console, "  cannot open " + l.dir.file("none.RfxChain") + "\n");
}

TEST(Learn, UnwritableRowsFile) {
    Learning l;
    // A file cannot be renamed onto a folder, so append_row fails at that step if reading has not
    // failed before.
    std::filesystem::create_directory(l.rows_path);  // a folder where the file should be
    EXPECT_EQ(l.learn(chain(VST, plugin_header(1, 2, 8, 0, ""))), 1);
    EXPECT_TRUE(has(l.console, "  cannot write " + l.rows_path + "\n"));
}

TEST(Learn, CommandLine) {
    TempDir dir;
    std::string program = dir.file("harlune");
    // The rows file lies beside the program, so a copy in the temporary folder keeps the test from
    // writing next to the built one.
    std::filesystem::copy_file(harlune_program(), program);
    std::string path = dir.write("one.RfxChain", chain(VST, plugin_header(1, 2, 8, 7, "FabF")));
    RunResult r = run(program, {"--learn", path, "ABCD1234"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(common::read_file(dir.file("harlune-plugins.txt")),
              "ABCD1234 | VST3: Pro-Q 3 (FabFilter) | FabFilter Pro-Q 3.vst3 | 1234567{ABCDEF} | 1 | 2 | 7 | Default Setting\n");
    EXPECT_EQ(run(program, {"--learn", dir.file("none"), "ABCD1234"}).status, 1);

    // A name that holds a double quote, which REAPER writes in single quotes.
    path = dir.write("two.RfxChain", chain(R"x(<VST 'VST3: Say "Hi" (Maker)' Hi.vst3 0 '' 42{AB} '')x",
                                           plugin_header(1, 2, 8, 7, "FabF")));
    r = run(program, {"--learn", path, "EFGH5678"});
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string rows = common::read_file(dir.file("harlune-plugins.txt"));
    // Cutting at the first line break leaves the second row, and nothing may follow or precede it:
    // the failed run between the two added no row.
    EXPECT_EQ(rows.substr(rows.find('\n') + 1),
              "EFGH5678 | VST3: Say \"Hi\" (Maker) | Hi.vst3 | 42{AB} | 1 | 2 | 7 | Default Setting\n");
}
