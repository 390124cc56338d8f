#include "sorvant/project/sorvant.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

#include "common/bytes.hpp"
#include "common/files.hpp"
#include "common/json.hpp"
#include "common/testing/wav_testing.hpp"
#include "common/text.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "container/testing/testing_session.hpp"
#include "sorvant/files/workdirs.hpp"

namespace {

namespace fs = std::filesystem;
using sorvant_testing::EnvVar;
using sorvant_testing::patched_template;
using sorvant_testing::template_path;
using namespace sorvant;
using namespace sorvant_testing;
using common::Bytes;

std::string refusal(const std::function<void()>& f) {
    try {
        f();
    } catch (const Refuse& r) {
        return r.what();
    }
    return "(no refusal)";
}

// ---- tokens and the block tree ------------------------------------------------------------------

TEST(SorvantTokens, Table) {
    struct Case {
        std::string line;
        Tokens want;
    } cases[] = {
        {"NAME \"Gtr 1\"", {"NAME", "Gtr 1"}},
        {"NAME 'say \"hi\"'", {"NAME", "say \"hi\""}},
        {"NAME `it's \"x\"`", {"NAME", "it's \"x\""}},
        {"A \"\" B", {"A", "", "B"}},
        {"\"abc\"def", {"abc", "def"}},
        {"ab\"c d", {"ab\"c", "d"}},
        {"NAME \"open quote  rest", {"NAME", "open quote  rest"}},
        {"a  \t\t b\t", {"a", "b"}},
        {"C:\\audio\\x.wav", {"C:\\audio\\x.wav"}},
        {"a\xc2\xa0" "b c", {"a\xc2\xa0" "b", "c"}},
        {"\"\"", {""}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(tokens(c.line), c.want) << c.line;
}

// The kinds are a table of their own: lines put, erased and put again as it grows are each
// found with the kind last given them, and an erased one is found no more; given by operator[]
// or by put, whose lines join the table a few at a time.
TEST(NotWrittenKindsTable, PutEraseAndGrowKeepEachLinesKind) {
    std::vector<NotWritten> lines;
    for (int i = 0; i < 3000; ++i)
        lines.emplace_back(common::cfmt("track %d 'T', item 'c%d' at %d s", i % 7, i, i), i % 3 ? "named 'x'" : "a fade");
    for (const bool by_put : {false, true}) {
        SCOPED_TRACE(by_put ? "put" : "operator[]");
        NotWrittenKinds kinds;
        auto give = [&](const NotWritten& nw, const std::string& kind) {
            if (by_put) kinds.put(nw, kind);
            else kinds[nw] = kind;
        };
        for (std::size_t i = 0; i < lines.size(); ++i) {
            give(lines[i], std::to_string(i));
            if (i == 1000) kinds.reserve(5000);
        }
        for (std::size_t i = 0; i < lines.size(); i += 3) kinds.erase(lines[i]);
        kinds.erase(NotWritten{"track 9 'T'", "a line never put"});
        for (std::size_t i = 0; i < lines.size(); i += 6) give(lines[i], "again " + std::to_string(i));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string* k = kinds.find(lines[i]);
            if (i % 6 == 0) {
                ASSERT_NE(k, nullptr) << i;
                EXPECT_EQ(*k, "again " + std::to_string(i));
            } else if (i % 3 == 0) {
                EXPECT_EQ(k, nullptr) << i;
                EXPECT_EQ(kinds.count(lines[i]), 0u);
            } else {
                ASSERT_NE(k, nullptr) << i;
                EXPECT_EQ(*k, std::to_string(i));
            }
        }
        EXPECT_THROW(kinds.at(lines[3]), std::out_of_range);
        kinds.clear();
        EXPECT_EQ(kinds.find(lines[1]), nullptr);
        give(lines[1], "after");
        EXPECT_EQ(kinds.at(lines[1]), "after");
    }
}

// A line put again before the table takes it, or after, keeps the kind last given, found in
// any order and by operator[]; erased, it is found no more, while the lines beside it are.
TEST(NotWrittenKindsTable, LinesPutAgainTakeTheLastKind) {
    std::vector<NotWritten> lines;
    for (int i = 0; i < 40; ++i) lines.emplace_back("track 1 'T'", "line " + std::to_string(i));
    NotWrittenKinds kinds;
    for (std::size_t i = 0; i < lines.size(); ++i) kinds.put(lines[i], "first " + std::to_string(i));
    kinds.put(lines[39], "second 39");  // beside its first, not yet in the table
    kinds.put(lines[2], "second 2");    // its first in the table
    EXPECT_EQ(kinds.at(lines[39]), "second 39");
    EXPECT_EQ(kinds.at(lines[2]), "second 2");
    for (std::size_t i = 0; i < 20; ++i) kinds.put(lines[7], "put " + std::to_string(i));
    for (std::size_t i = lines.size(); i-- > 0;) {
        const std::string want = i == 39 || i == 2 ? "second " + std::to_string(i) : i == 7 ? "put 19" : "first " + std::to_string(i);
        EXPECT_EQ(kinds.at(lines[i]), want) << i;
    }
    EXPECT_EQ(kinds[lines[7]], "put 19");
    kinds.put(lines[5], "third 5");
    kinds.erase(lines[5]);
    EXPECT_EQ(kinds.find(lines[5]), nullptr);
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(kinds.count(lines[i]), i == 5 ? 0u : 1u) << i;
}

// Lines put with one kind hold it together: a line's kind changed through operator[], or a
// line erased or put again, leaves the kind of every other line as it was.
TEST(NotWrittenKindsTable, ALineOfASharedKindChangesOrGoesAlone) {
    const std::vector<NotWritten> lines{
        {"track 1 'T'", "a"}, {"track 1 'T'", "b"}, {"track 2 'T'", "c"}, {"track 2 'T'", "d"}};
    NotWrittenKinds kinds;
    for (const NotWritten& nw : lines) kinds.put(nw, "differently");
    kinds[lines[1]] = "faithfully";
    kinds[lines[3]] += " too";
    kinds.erase(lines[2]);
    EXPECT_EQ(kinds.at(lines[0]), "differently");
    EXPECT_EQ(kinds.at(lines[1]), "faithfully");
    EXPECT_EQ(kinds.find(lines[2]), nullptr);
    EXPECT_EQ(kinds.at(lines[3]), "differently too");
    kinds.put(lines[2], "differently");
    kinds.put(lines[1], "differently");
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(kinds.at(lines[i]), "differently") << i;
    EXPECT_EQ(kinds.at(lines[3]), "differently too");
}

TEST(SorvantParse, BlocksLinesNotesAndOrder) {
    NodePtr root = parse_rpp(
        "\n<REAPER_PROJECT 0.1 \"7.22/win64\" 1\r\n"
        "  SAMPLERATE 48000 0 0\r"
        "  <TRACK {A}\n"
        "    NAME \"Lead vox\"\n"
        "\n"
        "    <ITEM\n"
        "      POSITION 1.5\n"
        "    >\n"
        "    >>\n"
        "  >\n"
        "  <NOTES 0 2\n"
        "    |first\n"
        "    |    indented  \n"
        "    |\n"
        "\n"
        "  >\n"
        "  <\n"
        "  >\n"
        "  TAIL\xe2\x80\xa8  LAST 1\xc2\xa0\n"
        ">\n\n");
    EXPECT_EQ(root->tag, "REAPER_PROJECT");
    EXPECT_EQ(root->args, (Tokens{"0.1", "7.22/win64", "1"}));
    ASSERT_EQ(root->lines.size(), 2u);
    EXPECT_EQ(*root->lines[0], (Tokens{"SAMPLERATE", "48000", "0", "0"}));
    // U+2028 stands inside its line; the no-break space that ends it is trimmed.
    EXPECT_EQ(*root->lines[1], (Tokens{"TAIL\xe2\x80\xa8", "LAST", "1"}));
    ASSERT_EQ(root->kids.size(), 3u);
    std::string marks;
    for (const auto& s : root->parts()) marks += s.mark();
    EXPECT_EQ(marks, "LKKKL");
    EXPECT_EQ((*root->parts().begin()).line, root->lines[0]);
    EXPECT_EQ((*++root->parts().begin()).kid, root->kids[0]);

    const Node& track = *root->kids[0];
    EXPECT_EQ(track.tag, "TRACK");
    EXPECT_EQ(track.first("NAME"), (Tokens{"Lead vox"}));
    ASSERT_EQ(track.lines.size(), 2u);
    EXPECT_EQ(*track.lines[1], (Tokens{">>"}));
    EXPECT_EQ(track.kids[0]->first("POSITION"), (Tokens{"1.5"}));

    const Node& notes = *root->kids[1];
    EXPECT_EQ(*notes.notes, (std::vector<std::string>{"first", "    indented  ", ""}));
    EXPECT_TRUE(notes.lines.empty());
    EXPECT_TRUE(notes.parts().empty());

    EXPECT_EQ(root->kids[2]->tag, "");
    EXPECT_TRUE(root->kids[2]->args.empty());
    // The notes are the noted block's alone: the blocks before and after it hold none.
    for (const Node* n : std::initializer_list<const Node*>{root.get(), &track, track.kids[0].get(), root->kids[2].get()})
        EXPECT_TRUE(n->notes->empty());
}

TEST(SorvantParse, Refusals) {
    const std::string none = "not a readable REAPER project (no REAPER project header, or ends partway through)";
    const std::string two = "not a readable REAPER project (holds more than one project)";
    const std::string closes = "not a readable REAPER project (damaged: a section closes that was never opened)";
    const std::string header = "not a REAPER project (does not begin with REAPER's project header)";
    struct Case {
        std::string text;
        std::string want;
    } cases[] = {
        {"", none},
        {"  \n\t\n", none},
        {"<TRACK\n  NAME x\n>\n", none},
        {"<REAPER_PROJECT 0.1\n  <TRACK\n  >\n", none},
        {"<REAPER_PROJECT 0.1\n>\n<REAPER_PROJECT 0.1\n>\n", two},
        {"<REAPER_PROJECT 0.1\n>\n>\n", closes},
        {">\n<REAPER_PROJECT 0.1\n>\n", closes},
        {"<REAPER_PROJECT 0.1\n>\nSAMPLERATE 48000\n", header},
        {"|a note\n<REAPER_PROJECT 0.1\n>\n", header},
        {"\xef\xbb\xbf<REAPER_PROJECT 0.1\n>\n", header},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal([&] { parse_rpp(c.text); }), c.want) << c.text;
}

TEST(SorvantParse, LookupsSearchOwnLinesOnly) {
    NodePtr root = parse_rpp("<REAPER_PROJECT\n  K 1\n  K 2 3\n  ALONE\n  <TRACK\n    K 9\n    <TRACK\n    >\n  >\n"
                             "  <TRACKX\n  >\n>\n");
    EXPECT_EQ(root->first("K"), (Tokens{"1"}));
    EXPECT_EQ(root->all("K"), (std::vector<Tokens>{{"1"}, {"2", "3"}}));
    EXPECT_EQ(root->first("ALONE"), Tokens{});
    EXPECT_EQ(root->first("MISSING"), std::nullopt);
    EXPECT_TRUE(root->all("MISSING").empty());
    EXPECT_EQ(root->children("TRACK").size(), 1u);
    EXPECT_EQ(root->children("track").size(), 0u);
    EXPECT_EQ(root->children("TRACK")[0], root->kids[0]);
}

// LF, CR LF and CR end a line, and nothing else does (REAPER's lines end there: VT, FF,
// U+001C..U+001E, NEL, U+2028 and U+2029 stand inside their line), wherever it falls; indents of
// every length, and those that go on in tabs or other white space, are cut from the line.
TEST(SorvantParse, LineEndsAndIndentsAtEveryPlaceOfAWord) {
    const char* const ends[] = {"\n", "\r\n", "\r"};
    const char* const inside[] = {"\x1f", "\x7f", "~", "\xc3\xa9", "\xe2\x80\xa6", "\xc2\xa0" "x", "\xe2\x80\x83" "x",
                                  "\x01", "\x08", "\v", "\f", "\x1c", "\x1d", "\x1e", "\xc2\x85", "\xe2\x80\xa8",
                                  "\xe2\x80\xa9"};
    for (std::size_t at = 0; at < 20; ++at) {
        const std::string head = "  A" + std::string(at, 'x');
        for (const char* end : ends) {
            const NodePtr root = parse_rpp("<REAPER_PROJECT\n" + head + end + "B" + std::string(at, 'y') + "\n>\n");
            ASSERT_EQ(root->lines.size(), 2u) << at << " " << common::repr(end);
            EXPECT_EQ(*root->lines[0], (Tokens{"A" + std::string(at, 'x')})) << at << " " << common::repr(end);
            EXPECT_EQ(*root->lines[1], (Tokens{"B" + std::string(at, 'y')})) << at << " " << common::repr(end);
        }
        for (const char* mid : inside) {
            const NodePtr root = parse_rpp("<REAPER_PROJECT\n" + head + mid + "B\n>\n");
            ASSERT_EQ(root->lines.size(), 1u) << at << " " << common::repr(mid);
            EXPECT_EQ(*root->lines[0], (Tokens{"A" + std::string(at, 'x') + mid + "B"})) << at << " " << common::repr(mid);
        }
        struct Indent {
            std::string after;  // what follows the spaces before the key
            Tokens want;
        } indents[] = {
            {"K 1", {"K", "1"}},
            {"\tK 1", {"K", "1"}},
            {"\xc2\xa0K", {"K"}},
            {"\xe2\x80\x83 \tK", {"K"}},
            {"\xc3\xa9K", {"\xc3\xa9K"}},
            {"!K", {"!K"}},
        };
        for (const auto& c : indents) {
            const NodePtr root = parse_rpp("<REAPER_PROJECT\n" + std::string(at, ' ') + c.after + "\n>\n");
            ASSERT_EQ(root->lines.size(), 1u) << at << " " << common::repr(c.after);
            EXPECT_EQ(*root->lines[0], c.want) << at << " " << common::repr(c.after);
        }
        // A line of spaces alone is no line; a note keeps what follows its bar.
        const NodePtr root = parse_rpp("<REAPER_PROJECT\n" + std::string(at, ' ') + "\n" + std::string(at, ' ') +
                                       "|" + std::string(at, ' ') + "n\n>\n");
        EXPECT_TRUE(root->lines.empty()) << at;
        EXPECT_EQ(*root->notes, (std::vector<std::string>{std::string(at, ' ') + "n"})) << at;
    }
}

// A block of many lines and child blocks keeps them all in their order, and the blocks around
// it keep theirs, before it and after it.
TEST(SorvantParse, ALongBlockAmongOthersKeepsItsPartsAndTheirs) {
    for (int many : {3, 300}) {
        std::string text = "<REAPER_PROJECT\n  A 1\n  <X\n    B 2\n    <LONG\n";
        for (int k = 0; k < many; ++k) text += "      L " + std::to_string(k) + "\n      <K " + std::to_string(k) + "\n      >\n";
        text += "    >\n    C 3\n    <Y\n    >\n  >\n  D 4\n>\n";
        const NodePtr root = parse_rpp(text);
        auto marks = [](const Node& n) {
            std::string m;
            for (const auto& p : n.parts()) m += p.mark();
            return m;
        };
        ASSERT_EQ(root->lines.size(), 2u) << many;
        EXPECT_EQ(*root->lines[1], (Tokens{"D", "4"})) << many;
        EXPECT_EQ(marks(*root), "LKL") << many;
        const Node& x = *root->kids.at(0);
        ASSERT_EQ(x.lines.size(), 2u) << many;
        EXPECT_EQ(*x.lines[0], (Tokens{"B", "2"})) << many;
        EXPECT_EQ(*x.lines[1], (Tokens{"C", "3"})) << many;
        EXPECT_EQ(marks(x), "LKLK") << many;
        ASSERT_EQ(x.kids.size(), 2u) << many;
        EXPECT_EQ(x.kids[1]->tag, "Y") << many;
        const Node& block = *x.kids[0];
        ASSERT_EQ(block.lines.size(), static_cast<std::size_t>(many));
        ASSERT_EQ(block.kids.size(), static_cast<std::size_t>(many));
        std::string want;
        for (int k = 0; k < many; ++k) {
            EXPECT_EQ(*block.lines[k], (Tokens{"L", std::to_string(k)})) << many;
            EXPECT_EQ(block.kids[k]->args, (Tokens{std::to_string(k)})) << many;
            EXPECT_TRUE(block.kids[k]->parts().empty()) << many;
            want += "LK";
        }
        EXPECT_EQ(marks(block), want) << many;
    }
}

// A key is found by the whole of its first token: keys of its length that differ in their first
// byte or in their last, and the empty key, which only a line that opens with an empty token holds.
TEST(SorvantParse, KeysOfOneLengthAndTheEmptyKey) {
    const NodePtr root = parse_rpp("<REAPER_PROJECT\n  MUTE 1\n  LOCK 2\n  LOCKS 3\n  LOCK 4\n  \"\" 5\n  NAMF 6\n>\n");
    EXPECT_EQ(root->first("LOCK"), (Tokens{"2"}));
    EXPECT_EQ(root->all("LOCK"), (std::vector<Tokens>{{"2"}, {"4"}}));
    EXPECT_EQ(root->first("MUTE"), (Tokens{"1"}));
    EXPECT_EQ(root->first("NAME"), std::nullopt);
    EXPECT_EQ(root->first("BOCK"), std::nullopt);
    EXPECT_EQ(root->first("LOCKS"), (Tokens{"3"}));
    EXPECT_EQ(root->first(""), (Tokens{"5"}));
    EXPECT_EQ(root->all(""), (std::vector<Tokens>{{"5"}}));
    EXPECT_FALSE(parse_rpp("<REAPER_PROJECT\n  A 1\n>\n")->holds(""));
}

// A project's text that is not UTF-8 is named by its first fault, the place of it and what to
// do, wherever that falls after a run of ASCII.
TEST(SorvantProjectText, TheFirstFaultIsNamedAtItsPlace) {
    TempDir d;
    const std::string path = d / "p.rpp";
    struct Fault {
        std::string bytes;
        std::string why;
    } faults[] = {
        {"\xff", "0xff, begins no letter"},
        {"\x80", "0x80, begins no letter"},
        {"\xc3(", "0xc3, begins a letter that the bytes after it do not go on"},
        {"\xe2\x82", "0xe2, begins a letter that the file ends inside"},
    };
    const std::string head = "<REAPER_PROJECT\n  NAME ";
    for (std::size_t at = 0; at < 20; ++at)
        for (const auto& f : faults) {
            // Valid text of both kinds before it; a later fault is not the one named.
            const std::string before = head + (at > 3 ? std::string(at - 2, 'a') + "\xc3\xa9" : std::string(at, 'a'));
            common::write_file(path, before + f.bytes + (f.why.find("ends inside") == std::string::npos ? "bc\xff" : ""));
            std::string got = "(no refusal)";
            try {
                read_project_text(path);
            } catch (const DecodeError& e) {
                got = e.what();
            }
            EXPECT_EQ(got, common::cfmt("the project is not UTF-8 text: its byte %zu (on line 2), ", before.size() + 1) + f.why +
                               ". REAPER saves its projects as UTF-8: save the project again from REAPER, or write that "
                               "letter again in a text editor that saves UTF-8, and convert it again")
                << at;
        }
    common::write_file(path, "\xef\xbb\xbf<REAPER_PROJECT\n  A \xc3\xa9\n>\n" + std::string(40, 'z'));
    EXPECT_EQ(read_project_text(path), "<REAPER_PROJECT\n  A \xc3\xa9\n>\n" + std::string(40, 'z'));
}

// The process's resident bytes.
std::size_t resident() {
    std::size_t size = 0, pages = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%zu %zu", &size, &pages) != 2) pages = 0;
        std::fclose(f);
    }
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// The resident bytes a parse of the text adds, the tree kept; measured in a process of its own,
// so that no memory freed before is taken again.
std::size_t held_by_parse(const std::string& text, std::size_t& lines) {
    int fds[2];
    if (::pipe(fds) != 0) return 0;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string own = text;
        const std::size_t before = resident();
        NodePtr root = parse_rpp(std::move(own));
        const std::size_t got[2] = {resident() - std::min(resident(), before), root->kids.at(0)->lines.size()};
        const bool sent = ::write(fds[1], got, sizeof got) == static_cast<ssize_t>(sizeof got);
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    std::size_t got[2] = {0, 0};
    const bool read = ::read(fds[0], got, sizeof got) == static_cast<ssize_t>(sizeof got);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
    lines = got[1];
    return got[0];
}

// What the tree of a project of many short lines holds is a small multiple of its text: the
// lines' tokens point into the text the tree keeps.
TEST(SorvantParse, HoldsASmallMultipleOfTheText) {
    struct Case {
        const char* what;
        std::string line;
    } cases[] = {
        {"one-token lines", "    A1\n"},
        {"MIDI events", "        E 240 90 3c 60\n"},
        {"envelope points", "      PT 12.5 0.5 0\n"},
    };
    for (const auto& c : cases) {
        std::string text = "<REAPER_PROJECT 0.1\n  <EXTSTATE\n";
        std::size_t lines = 0;
        for (; text.size() < (std::size_t{8} << 20); ++lines) text += c.line;
        text += "  >\n>\n";
        std::size_t read = 0;
        const std::size_t held = held_by_parse(text, read);
        EXPECT_EQ(read, lines) << c.what;
        EXPECT_GT(held, 0u) << c.what;
        EXPECT_LT(held, 6 * text.size()) << c.what << ": " << held << " bytes held for " << text.size() << " of text";
    }
}

// A block kept beyond its project's root and the text it was read from still reads its lines.
TEST(SorvantParse, ABlockKeptAloneKeepsItsLines) {
    std::string body;
    while (body.size() < (std::size_t{1} << 20)) body += "    PT 1.5 0.25 0 \"quoted token\"\n";
    NodePtr root = parse_rpp("<REAPER_PROJECT 0.1\n  <VOLENV2\n" + body + "  >\n>\n");
    const NodePtr env = root->kids[0];
    root.reset();
    ASSERT_FALSE(env->lines.empty());
    EXPECT_EQ(*env->lines.back(), (Tokens{"PT", "1.5", "0.25", "0", "quoted token"}));
    EXPECT_EQ(env->all("PT").size(), env->lines.size());
}

// ---- numbers, levels and versions -------------------------------------------------------------------

TEST(SorvantNumbers, Num) {
    struct Good {
        std::string tok;
        double want;
    } good[] = {{"48000", 48000}, {"1e3", 1000}, {"-0.5", -0.5}, {"+5", 5}, {".5", 0.5}, {"5.", 5}, {"1E-2", 0.01}};
    for (const auto& g : good) EXPECT_EQ(num(g.tok, "SAMPLERATE"), g.want) << g.tok;
    // Halfway and far cases read as the C library reads them, to the last bit.
    for (const char* tok : {"0.1", "0.30000000000000004", "9007199254740993", "2.2250738585072011e-308",
                            "4.9406564584124654e-324", "1e-320", "1e-400", "-0", "179769313486231570000e288",
                            "0.000000000000000000000000000000000000000000001", "123456789012345678901234567890",
                            // Plain decimals of up to 15 digits, and past them.
                            "-0.0", "0.7", "-.000000000000001", "999999999999999", "0.999999999999999",
                            "1234567890.12345", "3.14159265358979", "1234567890123456", "0.1234567890123456"})
        EXPECT_EQ(std::bit_cast<std::uint64_t>(num(tok, "POSITION")), std::bit_cast<std::uint64_t>(std::strtod(tok, nullptr)))
            << tok;
    struct Bad {
        std::string tok;
        std::string want;
    } bad[] = {
        {"", "SAMPLERATE is not a number: ''"},
        {"0x10", "SAMPLERATE is not a number: '0x10'"},
        {"1_000", "SAMPLERATE is not a number: '1_000'"},
        {"12abc", "SAMPLERATE is not a number: '12abc'"},
        {"e5", "SAMPLERATE is not a number: 'e5'"},
        {"it's", "SAMPLERATE is not a number: \"it's\""},
        {"a\tb\\", "SAMPLERATE is not a number: 'a\\tb\\\\'"},
        {"inf", "SAMPLERATE is not a finite number"},
        {"-Infinity", "SAMPLERATE is not a finite number"},
        {"NaN", "SAMPLERATE is not a finite number"},
        {"1e400", "SAMPLERATE is not a finite number"},
    };
    for (const auto& b : bad) EXPECT_EQ(refusal([&] { num(b.tok, "SAMPLERATE"); }), b.want) << b.tok;
}

TEST(SorvantNumbers, Db) {
    EXPECT_EQ(db(0), "-inf dB");
    EXPECT_EQ(db(-1), "-inf dB");
    EXPECT_EQ(db(1), "+0.00 dB");
    EXPECT_EQ(db(0.5), "-6.02 dB");
    EXPECT_EQ(db(2), "+6.02 dB");
    EXPECT_EQ(db(0.1), "-20.00 dB");
}

TEST(SorvantNumbers, ReaperVersionAndLine) {
    auto ver = [](const std::string& head) { return reaper_version(*parse_rpp("<REAPER_PROJECT " + head + "\n>\n")); };
    EXPECT_EQ(ver("0.1"), std::nullopt);
    EXPECT_EQ(ver("0.1 \"7.82/win64\" 1"), "7.82/win64");
    EXPECT_EQ(ver("0.1 7"), std::nullopt);
    EXPECT_EQ(ver("0.1 v7.1"), std::nullopt);
    EXPECT_EQ(ver("0.1 5.50c"), "5.50c");

    const std::string note = "; this tool was measured on projects of REAPER 5 to 7: what an older version plays "
                             "differently is not known to it";
    EXPECT_EQ(version_line(std::nullopt), "REAPER    the project does not name the REAPER version that saved it");
    EXPECT_EQ(version_line("4.32"), "REAPER    4.32 (the version that saved the project)" + note);
    for (const char* v : {"5.50c", "6.1", "7.82/win64", "10.0", "odd"})
        EXPECT_EQ(version_line(std::string(v)), std::string("REAPER    ") + v + " (the version that saved the project)")
            << v;
}

// ---- options and switches ------------------------------------------------------------------------------

TEST(SorvantOptions, TablesAndSetOptions) {
    EXPECT_EQ(TOGGLE_FLAGS.size(), 13u);
    EXPECT_EQ(TOGGLE_FLAGS[0], "--drop-alt-takes");
    EXPECT_EQ(TOGGLE_FLAGS[3], "--no-placeholders");
    EXPECT_EQ(TOGGLE_FLAGS[12], "--skip-hidden-tracks");
    EXPECT_EQ(scheme_names(TRACK_SCHEMES), "reaper, none, midi-channels, midi-devices, groups, track-type");
    EXPECT_EQ(scheme_names(CLIP_SCHEMES),
              "reaper, none, midi-channels, midi-devices, groups, track-color, marker-locations, clip-list");

    struct Case {
        std::vector<std::string> words;
        std::string track, clip;
    } cases[] = {
        {{}, "reaper", "reaper"},
        {{"x", "--track-colors"}, "reaper", "reaper"},
        {{"--track-colors", "groups", "--track-colors", "none"}, "groups", "reaper"},
        {{"--no-track-colors", "--track-colors", "groups"}, "none", "reaper"},
        {{"--no-clip-colors"}, "reaper", "track-color"},
        {{"--clip-colors", "clip-list"}, "reaper", "clip-list"},
    };
    for (const auto& c : cases) {
        const Options o = Options::from_words(c.words);
        EXPECT_EQ(o.track_colors, c.track);
        EXPECT_EQ(o.clip_colors, c.clip);
        EXPECT_EQ(o.toggles.size(), 13u);
    }
    const Options o = Options::from_words({"--keep-frozen", "--keep-frozen=1", "--NO-STRETCH"});
    EXPECT_TRUE(o.toggles.at("--keep-frozen"));
    EXPECT_FALSE(o.toggles.at("--no-stretch"));
    EXPECT_FALSE(o.toggles.at("--plain-fades"));
    EXPECT_EQ(new_run()->options.toggles.size(), 13u);
}

TEST(SorvantOptions, FlagsTurnTheirSwitchesOffForTheirRunOnly) {
    EnvVar fl("SORVANT_FADELINE", nullptr), mt("SORVANT_MASTERTRIM", nullptr), al("SORVANT_ALTS", nullptr);
    for (const auto& [flag, sw] : SWITCH_OF_FLAG) {
        SCOPED_TRACE(flag);
        EXPECT_FALSE(Options::from_words({flag}).switch_on(sw.c_str()));
        EXPECT_EQ(std::getenv(sw.c_str()), nullptr);  // nothing leaks into the process
        EXPECT_TRUE(Options::from_words({}).switch_on(sw.c_str()));
    }
    const Options master = Options::from_words({"--plain-master"});
    EXPECT_FALSE(master.switch_on("SORVANT_MASTERTRIM"));
    EXPECT_TRUE(master.switch_on("SORVANT_FADELINE"));

    // A switch the environment sets stays as it is set, whatever the options.
    EnvVar fl0("SORVANT_FADELINE", "0");
    const Options none = Options::from_words({});
    EXPECT_FALSE(none.switch_on("SORVANT_FADELINE"));
    EXPECT_FALSE(none.toggles.at("--plain-fades"));
    EnvVar other("SORVANT_FADELINE", "off");
    EXPECT_TRUE(none.switch_on("SORVANT_FADELINE"));
}

TEST(SorvantOptions, StockOffAndFlagWords) {
    auto node = [](const std::string& head) { return *parse_rpp("<REAPER_PROJECT\n  <" + head + "\n  >\n>\n")->kids[0]; };
    Node vst3 = node("VST \"VST3: ReaComp (Cockos)\" x.vst3");
    Node js = node("JS utility/volume \"\"");
    Node js_long = node("JS utility/volume_pan \"\"");
    Node clap = node("CLAP \"CLAP: ReaEQ (Cockos)\"");
    Node js_phase = node("JS IX/StereoPhaseInvert");
    const Options stand_ins_off = Options::from_words({"--no-stand-ins"});
    EXPECT_TRUE(stock_off(stand_ins_off, vst3));
    EXPECT_TRUE(stock_off(stand_ins_off, js));
    EXPECT_TRUE(stock_off(stand_ins_off, js_phase));
    EXPECT_FALSE(stock_off(stand_ins_off, js_long));
    EXPECT_FALSE(stock_off(stand_ins_off, clap));
    const Options none = Options::from_words({});
    for (const Node* n : {&vst3, &js, &js_long, &clap}) EXPECT_FALSE(stock_off(none, *n));

    EXPECT_EQ(flag_words(none, {}), "");
    EXPECT_EQ(flag_words(none, {"inactive", "bypass"}),
              ", BYPASSED as in the project, made INACTIVE (offline in the project)");
    EXPECT_EQ(flag_words(Options::from_words({"--offline-bypassed-fx"}), {"inactive"}),
              ", made INACTIVE (offline in the project, or bypassed there: Bypassed plug-ins are set to Inactive)");
}

// ---- WAV and AIFF facts --------------------------------------------------------------------------------

Bytes le16b(unsigned v) { return testing_session::le16b(v); }
Bytes le32b(std::uint32_t v) { return testing_session::le32b(v); }
Bytes be16b(unsigned v) { return Bytes{static_cast<char>(v >> 8), static_cast<char>(v & 0xff)}; }
Bytes be32b(std::uint32_t v) {
    Bytes b;
    common::put_be32(b, v);
    return b;
}
Bytes chunk(const std::string& id, const Bytes& body, std::optional<std::uint32_t> claimed = std::nullopt) {
    Bytes b = id + le32b(claimed.value_or(static_cast<std::uint32_t>(body.size()))) + body;
    if (body.size() % 2 && !claimed) b += '\0';
    return b;
}
Bytes fmt_body(unsigned tag, unsigned ch, std::uint32_t rate, unsigned align, unsigned bits) {
    return le16b(tag) + le16b(ch) + le32b(rate) + le32b(rate * align) + le16b(align) + le16b(bits);
}
Bytes wav(const std::vector<Bytes>& chunks) {
    Bytes body = "WAVE";
    for (const auto& c : chunks) body += c;
    return "RIFF" + le32b(static_cast<std::uint32_t>(body.size())) + body;
}
// An AIFF COMM body with the rate as an 80-bit extended number (exponent word, mantissa).
Bytes comm_body(int ch, std::uint32_t frames, int bits, unsigned expword, std::uint64_t mant) {
    return be16b(static_cast<unsigned>(ch)) + be32b(frames) + be16b(static_cast<unsigned>(bits)) + be16b(expword) +
           be32b(static_cast<std::uint32_t>(mant >> 32)) + be32b(static_cast<std::uint32_t>(mant));
}
Bytes aiff(const std::string& form, const std::vector<Bytes>& chunks) {
    Bytes body = form;
    for (const auto& c : chunks) body += c;
    return "FORM" + be32b(static_cast<std::uint32_t>(body.size())) + body;
}
Bytes be_chunk(const std::string& id, const Bytes& body) {
    Bytes b = id + be32b(static_cast<std::uint32_t>(body.size())) + body;
    if (body.size() % 2) b += '\0';
    return b;
}

TEST(SorvantWavInfo, FormsReadAndRefused) {
    TempDir d;
    const std::uint64_t m44100 = 44100ULL << 48;
    Bytes ext40 = fmt_body(65534, 2, 48000, 6, 24) + le16b(22) + le16b(24) + le32b(3) + le16b(1) + Bytes(14, 'g');
    Bytes ext24 = fmt_body(65534, 2, 48000, 6, 24) + le16b(6) + le16b(24) + le32b(3);
    struct Case {
        std::string name;
        Bytes data;
        std::optional<WavInfo> want;
        std::string refusal;  // after the path
    } cases[] = {
        {"st24.wav", wav({chunk("fmt ", fmt_body(1, 2, 48000, 6, 24)), chunk("data", Bytes(600, 'x'))}),
         WavInfo{2, 48000, 24, 100}, ""},
        {"datafirst.wav", wav({chunk("data", Bytes(600, 'x')), chunk("fmt ", fmt_body(1, 2, 48000, 6, 24))}),
         WavInfo{2, 48000, 24, 100}, ""},
        // Cut inside its last frame: the whole frames it holds, and it says it was cut.
        {"short.wav", wav({chunk("fmt ", fmt_body(1, 2, 48000, 6, 24)), chunk("data", Bytes(601, 'x'), 6000)}),
         WavInfo{2, 48000, 24, 100, true}, ""},
        {"pad.wav", wav({chunk("LIST", "abc"), chunk("fmt ", fmt_body(1, 1, 44100, 2, 16)), chunk("data", Bytes(10, 0))}),
         WavInfo{1, 44100, 16, 5}, ""},
        {"float.wav", wav({chunk("fmt ", fmt_body(3, 8, 96000, 32, 32)), chunk("data", Bytes(64, 0))}),
         WavInfo{8, 96000, 32, 2}, ""},
        {"ext40.wav", wav({chunk("fmt ", ext40), chunk("data", Bytes(12, 0))}), WavInfo{2, 48000, 24, 2}, ""},
        {"ext24.wav", wav({chunk("fmt ", ext24), chunk("data", Bytes(12, 0))}), std::nullopt,
         " is format tag 65534, 24 bit, 2 channel(s): only 16- and 24-bit PCM and 32-bit float, of one to eight "
         "channels, were taught"},
        {"align8.wav", wav({chunk("fmt ", fmt_body(1, 2, 48000, 8, 24)), chunk("data", Bytes(600, 'x'))}), std::nullopt,
         " is format tag 1, 24 bit, 2 channel(s): only 16- and 24-bit PCM and 32-bit float, of one to eight channels, "
         "were taught"},
        {"pcm8.wav", wav({chunk("fmt ", fmt_body(1, 1, 8000, 1, 8)), chunk("data", Bytes(8, 0))}), std::nullopt,
         " is format tag 1, 8 bit, 1 channel(s): only 16- and 24-bit PCM and 32-bit float, of one to eight channels, "
         "were taught"},
        {"int32.wav", wav({chunk("fmt ", fmt_body(1, 1, 8000, 4, 32)), chunk("data", Bytes(8, 0))}), std::nullopt,
         " is format tag 1, 32 bit, 1 channel(s): only 16- and 24-bit PCM and 32-bit float, of one to eight channels, "
         "were taught"},
        {"f64.wav", wav({chunk("fmt ", fmt_body(3, 1, 8000, 8, 64)), chunk("data", Bytes(8, 0))}), std::nullopt,
         " is format tag 3, 64 bit, 1 channel(s): only 16- and 24-bit PCM and 32-bit float, of one to eight channels, "
         "were taught"},
        {"nine.wav", wav({chunk("fmt ", fmt_body(1, 9, 8000, 18, 16)), chunk("data", Bytes(18, 0))}), std::nullopt,
         " is format tag 1, 16 bit, 9 channel(s): only 16- and 24-bit PCM and 32-bit float, of one to eight channels, "
         "were taught"},
        {"nodata.wav", wav({chunk("fmt ", fmt_body(1, 1, 8000, 2, 16))}), std::nullopt, " has no fmt or no data chunk"},
        {"rf64.wav", wav_testing::rf64_file(1, 8000, 16, 4), std::nullopt,
         " is not a RIFF WAVE file nor an AIFF (other kinds of audio file, AIFF-C among them, are not written)"},
        {"tiny.wav", "RIFF", std::nullopt,
         " is not a RIFF WAVE file nor an AIFF (other kinds of audio file, AIFF-C among them, are not written)"},
        {"st.aif", aiff("AIFF", {be_chunk("COMM", comm_body(2, 1000, 16, 0x400e, m44100)), be_chunk("SSND", Bytes(4008, 0))}),
         WavInfo{2, 44100, 16, 1000}, ""},
        // Fewer frames than COMM counts: those it holds.
        {"cut.aif", aiff("AIFF", {be_chunk("COMM", comm_body(2, 1000, 16, 0x400e, m44100)), be_chunk("SSND", Bytes(49, 0))}),
         WavInfo{2, 44100, 16, 10, true}, ""},
        {"nossnd.aif", aiff("AIFF", {be_chunk("COMM", comm_body(2, 1000, 16, 0x400e, m44100))}), std::nullopt,
         " has no SSND chunk"},
        // A rate field no audio file holds.
        {"seven.wav", wav({chunk("fmt ", fmt_body(1, 1, 7, 2, 16)), chunk("data", Bytes(20, 0))}), std::nullopt,
         " says it is at 7 Hz, outside the rates audio files hold (1000 to 768000 Hz): the file is damaged"},
        {"aifc.aif", aiff("AIFC", {be_chunk("COMM", comm_body(2, 1000, 16, 0x400e, m44100))}), std::nullopt,
         " is not a RIFF WAVE file nor an AIFF (other kinds of audio file, AIFF-C among them, are not written)"},
        {"frac.aif", aiff("AIFF", {be_chunk("COMM", comm_body(1, 10, 24, 0x400d, 22050ULL << 49 | 1ULL << 48))}),
         std::nullopt, " is an AIFF of 24 bit, 1 channel(s), rate 22050.5: only 16 and 24 bit, of one or two channels, "
                       "were taught"},
        {"three.aif", aiff("AIFF", {be_chunk("COMM", comm_body(3, 10, 16, 0x400e, m44100))}), std::nullopt,
         " is an AIFF of 16 bit, 3 channel(s), rate 44100.0: only 16 and 24 bit, of one or two channels, were taught"},
        {"norate.aif", aiff("AIFF", {be_chunk("COMM", comm_body(1, 10, 16, 0, 0))}), std::nullopt,
         " is an AIFF of 16 bit, 1 channel(s), rate 0: only 16 and 24 bit, of one or two channels, were taught"},
        {"nocomm.aif", aiff("AIFF", {be_chunk("SSND", Bytes(8, 0))}), std::nullopt, " has no COMM chunk"},
        {"vast.aif", aiff("AIFF", {be_chunk("COMM", comm_body(1, 10, 16, 0x403d, ~0ULL))}), std::nullopt,
         " is an AIFF of 16 bit, 1 channel(s), rate 9.223372036854776e+18: only 16 and 24 bit, of one or two channels, "
         "were taught"},
    };
    WavCache known;
    for (const auto& c : cases) {
        std::string path = d / c.name;
        put(path, c.data);
        if (c.want) {
            EXPECT_EQ(wav_info(known, path), *c.want) << c.name;
        } else {
            EXPECT_EQ(refusal([&] { wav_info(known, path); }), path + c.refusal) << c.name;
        }
    }
    EXPECT_EQ(refusal([&] { wav_info(known, d / "absent.wav"); }), "no audio file at " + (d / "absent.wav"));
    EXPECT_EQ(refusal([&] { wav_info(known, d.path()); }), "no audio file at " + d.path());
}

TEST(SorvantWavInfo, CachedUntilTheFileChanges) {
    TempDir d;
    std::string path = d / "a.wav";
    put(path, wav({chunk("fmt ", fmt_body(1, 1, 48000, 2, 16)), chunk("data", Bytes(20, 0))}));
    WavCache known;
    EXPECT_EQ(wav_info(known, path).frames, 10);
    put(path, wav({chunk("fmt ", fmt_body(1, 1, 48000, 2, 16)), chunk("data", Bytes(40, 0))}));
    EXPECT_EQ(wav_info(known, path).frames, 20);
    EXPECT_EQ(wav_info(known, d.path() + "//a.wav").frames, 20);
}

// ---- the Plan and its accounting -------------------------------------------------------------------------

FileRec file_rec(const std::string& path) {
    FileRec r;
    r.path = path;
    return r;
}

ItemRec item(std::int64_t src, std::int64_t len, std::int64_t pos, const std::string& file) {
    ItemRec r;
    r.src = src;
    r.len = len;
    r.pos = pos;
    r.file = file;
    return r;
}

NodePtr proj(const std::string& lines) { return parse_rpp(project_text(lines)); }

TEST(SorvantPlan, ConstructionAndBackupFolders) {
    started();
    NodePtr root = proj("  SAMPLERATE 48000 0 0\n");
    struct Case {
        std::string path;
        std::optional<std::string> bak;
    } cases[] = {
        {"/m/Song/Backups/song.RPP-BAK", "/m/Song"},
        {"/m/Song/AutoSaves/song-2.rpp-bak", "/m/Song"},
        {"/m/Song/backups/song.rpp-bak", std::nullopt},
        {"/m/Song/Old/song.rpp-bak", std::nullopt},
        {"/m/Song/Backups/song.rpp", std::nullopt},
    };
    for (const auto& c : cases) {
        Plan p(c.path, *root, 48000);
        EXPECT_EQ(p.bak_parent, c.bak) << c.path;
        EXPECT_EQ(p.rpp, c.path);
    }
    Plan p("rel/../song.rpp", *root, 48000, PlanArgs{{}, {}, true, false, false});
    EXPECT_EQ(p.rpp, fs::current_path().string() + "/song.rpp");
    EXPECT_EQ(p.base, fs::current_path().string());
    EXPECT_TRUE(p.maps.empty());
    EXPECT_TRUE(p.finds.empty());
    EXPECT_TRUE(p.cut);
    EXPECT_FALSE(p.fades);
    EXPECT_EQ(p.rate, 48000);
    EXPECT_EQ(p.project_rate, 48000);
    EXPECT_EQ(p.reaper_ver, "7.22/linux-x86_64");
    EXPECT_EQ(p.aux_buses.size(), 64u);
    EXPECT_EQ(p.aux_buses[0], "Bus 9-10");
    EXPECT_EQ(p.aux_buses[12], "Bus 25-26");
    EXPECT_EQ(p.aux_buses[63], "Bus 127-128");
    EnvVar nb("SORVANT_NEWBUS", "0");
    EXPECT_EQ(Plan("/s.rpp", *root, 48000).aux_buses.size(), 13u);
}

TEST(SorvantPlan, ProjectLevelRefusalsAndAccount) {
    started();
    EXPECT_EQ(refusal([] { Plan("/s.rpp", *proj("  TEMPO 120\n"), 48000); }), "the project has no SAMPLERATE line");
    EXPECT_EQ(refusal([] { Plan("/s.rpp", *proj("  SAMPLERATE\n"), 48000); }), "the project has no SAMPLERATE line");
    EXPECT_EQ(refusal([] { Plan("/s.rpp", *proj("  SAMPLERATE 44100\n"), 48000); }),
              "the project is at 44100 Hz and the session template at 48000 Hz: sample rate conversion is not written");
    Plan follow("/s.rpp", *proj("  SAMPLERATE 44100\n"), 48000, PlanArgs{{}, {}, false, true, true});
    EXPECT_EQ(follow.project_rate, 44100);

    Plan p("/s.rpp",
           *proj("  SAMPLERATE 48000\n  DEFPITCHMODE 589824 1\n  ITEMMIX 1\n  ODDKEY 1\n  ODDKEY 2\n  <ODDBLOCK\n  >\n"
                 "  <TRACK\n  >\n  <MASTERPLAYSPEEDENV\n  >\n  <POOLEDENV\n    ID 1\n    PT 0 1\n  >\n  PANLAWFLAGS 3 1\n"),
           48000);
    EXPECT_EQ(p.panlawflags_line, "3 1");
    ASSERT_EQ(p.not_written.size(), 1u);
    EXPECT_EQ(p.not_written[0].first, "the project");
    EXPECT_EQ(p.not_written[0].second.substr(0, 23), "DEFPITCHMODE 589824 1: ");
    EXPECT_EQ(p.unread_kinds.at("project").at("ODDKEY"), 2);
    EXPECT_EQ(p.unread_kinds.at("project").at("<ODDBLOCK"), 1);
    // A pool of automation items is no envelope: it is counted as unread.
    EXPECT_EQ(p.unread_kinds.at("project").at("<POOLEDENV"), 1);
    EXPECT_EQ(p.unread_kinds.at("project").size(), 3u);
    EXPECT_EQ(Plan("/s.rpp", *proj("  SAMPLERATE 48000\n"), 48000).panlawflags_line, "0");
}

TEST(SorvantPlan, AssumedUnreadPtNameSkip) {
    started();
    Plan p("/s.rpp", *proj("  SAMPLERATE 48000\n"), 48000);
    p.not_written.clear();
    auto block = [](const std::string& lines) { return proj("  <X\n" + lines + "  >\n")->kids[0]; };

    struct Case {
        std::string level, lines;
        std::optional<std::string> root_plf;
        std::vector<std::string> filed;
    } cases[] = {
        {"track", "PLAYOFFS 0 0.5\n", std::nullopt, {}},
        {"track", "PLAYOFFS 1 0\n", std::nullopt,
         {"PLAYOFFS 1 0: the track plays offset in time; the offset is NOT written"}},
        {"track", "PLAYOFFS 0\n", std::nullopt, {"PLAYOFFS 0: the track plays offset in time; the offset is NOT written"}},
        // Flag bit 0 bypasses the offset (REAPER's new track holds "0 1"); bit 1 counts it in samples.
        {"track", "PLAYOFFS 0.05 1\n", std::nullopt, {}},
        {"track", "PLAYOFFS 480 3\n", std::nullopt, {}},
        {"track", "PLAYOFFS 480 2\n", std::nullopt,
         {"PLAYOFFS 480 2: the track plays offset in time; the offset is NOT written"}},
        {"item", "MIXFLAG 0\n", std::nullopt,
         {"MIXFLAG 0: the item's own rule for overlapping items (not measured): written as any other item"}},
        {"item", "NAME x\n", std::nullopt, {}},
        {"item", "SNAPOFFS 0\n", std::nullopt, {}},
        {"item", "SNAPOFFS 0.25\n", std::nullopt,
         {"SNAPOFFS 0.25: the item's snap offset is NOT written: the clip's sync point is its start (it moves where "
          "the item snaps, not what plays)"}},
        {"project", "DEFPITCHMODE 589824 0\nFEEDBACK 0\n", std::nullopt, {}},
        // REAPER 5 wrote the mode alone: the field it leaves out reads as 0.
        {"project", "DEFPITCHMODE 589824\n", std::nullopt, {}},
        {"project", "DEFPITCHMODE 655360\n", std::nullopt,
         {"DEFPITCHMODE 655360: the project's default stretch and pitch mode is not the one the converter's Elastic "
          "Audio rule was measured on (589824, REAPER's default): items that take the project's mode may stretch "
          "differently"}},
        {"track", "PANLAWFLAGS 3\n", std::string("3"), {}},
        {"track", "PANLAWFLAGS 3\n", std::string("0"),
         {"the track's own pan taper PANLAWFLAGS 3 differs from the project's (0): the session takes the project's"}},
        {"track", "NAME x\n", std::string("3"), {}},
        {"track", "PANLAWFLAGS 3\n", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        p.not_written.clear();
        p.assumed(c.level, *block(c.lines), "track 1 'x'", c.root_plf);
        std::vector<std::string> got;
        for (const auto& [w, what] : p.not_written) got.push_back(what);
        EXPECT_EQ(got, c.filed) << c.lines;
    }
    p.not_written.clear();
    p.assumed("track", *block("PANLAWFLAGS 3\n"), "track 1 'x'", std::string("0"));
    EXPECT_EQ(p.nw_kind.at(p.not_written[0]), "differently");
    {
        EnvVar off("SORVANT_ASSUMED", "0");
        p.not_written.clear();
        p.assumed("track", *block("PLAYOFFS 1\nPANLAWFLAGS 3\n"), "w", std::string("0"));
        EXPECT_TRUE(p.not_written.empty());
    }

    for (int k = 0; k < 3; ++k) p.unread("item", *block("ODD 1\nNAME x\n"), ITEM_KEYS, {"SOURCE", "TAKEFX"});
    p.unread("track", *block("<FXCHAIN\n>\n<WEIRD\n>\n<VOLENV2\n>\n<PARMENV\n>\n<PANENV3\n>\n"), TRACK_KEYS,
             {"ITEM", "FXCHAIN", "DUALPANENVL"});
    EXPECT_EQ(p.unread_kinds.at("item").at("ODD"), 3);
    EXPECT_EQ(p.unread_kinds.at("item").size(), 1u);
    EXPECT_EQ(p.unread_kinds.at("track").at("<WEIRD"), 1);
    EXPECT_EQ(p.unread_kinds.at("track").size(), 1u);

    p.not_written.clear();
    EXPECT_EQ(p.pt_name("Lead \xf0\x9f\x8e\xb8 vox", "track 1 'x'"), "Lead  vox");
    EXPECT_EQ(p.pt_name("a\tb", "w"), "a b");
    EXPECT_EQ(p.pt_name("a\nb", "w"), "ab");
    EXPECT_EQ(p.pt_name("\xf0\x9f\x8e\xb8\xf0\x9f\x8e\xb8", "w"), "");
    ASSERT_EQ(p.not_written.size(), 4u);
    EXPECT_EQ(p.not_written[0],
              NotWritten("track 1 'x'", "the name holds 1 character(s) Pro Tools does not keep (beyond the 16-bit "
                                        "range, or a control character): written as 'Lead  vox'"));
    EXPECT_EQ(p.not_written[1].second.substr(p.not_written[1].second.size() - 16), "written as 'a b'");
    EXPECT_EQ(p.not_written[3].second.substr(0, 16), "the name holds 2");
    EXPECT_EQ(p.nw_kind.at(p.not_written[2]), "differently");

    p.skip("w", "no kind");
    p.skip("w", "empty kind", "");
    p.skip("w", "kind", FAITHFUL);
    EXPECT_EQ(p.nw_kind.count({"w", "no kind"}), 0u);
    EXPECT_EQ(p.nw_kind.count({"w", "empty kind"}), 0u);
    EXPECT_EQ(p.nw_kind.at({"w", "kind"}), "faithful");
    EXPECT_EQ(track_where(3, "it's"), "track 3 \"it's\"");
}

// Each line keeps its own kind: lines that differ only in where, in a byte of any word of their
// text, in a zero byte or a word added at the end, in the order of two words, or in where their
// where ends and their text begins.
TEST(SorvantPlan, EachNotWrittenLineKeepsItsOwnKind) {
    const std::string long_line(490, 'a');
    std::vector<NotWritten> lines{{"w", ""}, {"w", std::string(1, '\0')}, {"w", std::string(8, '\0')}, {"w", "x"},
                                  {"w", std::string("x\0", 2)}, {"v", "x"}, {"", "wx"}, {"w", "abcdefgh12345678"},
                                  {"w", "12345678abcdefgh"}, {"w", "abcdefgh12345678 "}, {"w", long_line},
                                  {"w", long_line + "b"}, {"wx", ""}, {std::string("w\0", 2), "x"},
                                  {"abcdefgh", "12345678"}, {"abcdefgh1234", "5678"}, {"abcdefgh12345678", ""},
                                  {long_line, "x"}, {long_line + "x", ""}};
    for (std::size_t k = 0; k < long_line.size(); k += 61) {
        std::string t = long_line;
        t[k] = 'b';
        lines.emplace_back("w", t);
    }
    // The same eight-byte words in other orders, across the where and the text too.
    const std::vector<std::string> words{"AAAAAAAA", "BBBBBBBB", "CCCCCCCC", "DDDDDDDD", "EEEEEEEE", "FFFFFFFF"};
    for (const std::vector<int>& order : std::vector<std::vector<int>>{
             {0, 1, 2, 3, 4, 5}, {4, 1, 2, 3, 0, 5}, {1, 0, 2, 3, 4, 5}, {0, 1, 2, 3, 5, 4}, {5, 1, 2, 3, 4, 0}}) {
        std::string t;
        for (int k : order) t += words[static_cast<std::size_t>(k)];
        lines.emplace_back("w", t);
        lines.emplace_back(t.substr(0, 32), t.substr(32));
    }
    NotWrittenKinds kinds;
    for (std::size_t k = 0; k < lines.size(); ++k) kinds[lines[k]] = std::to_string(k);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        ASSERT_TRUE(kinds.find(lines[k])) << k;
        EXPECT_EQ(kinds.at(lines[k]), std::to_string(k)) << k;
    }
    kinds.erase(lines[3]);
    EXPECT_EQ(kinds.count(lines[3]), 0u);
    EXPECT_EQ(kinds.at(lines[4]), "4");
    EXPECT_THROW(kinds.at({"w", "not filed"}), std::out_of_range);
}

TEST(SorvantPlan, NotWrittenKindsErasedLeaveEveryOtherLineFound) {
    std::vector<NotWritten> lines;
    for (int k = 0; k < 700; ++k) lines.emplace_back("track " + std::to_string(k % 7), "line " + std::to_string(k));
    NotWrittenKinds kinds;
    for (std::size_t k = 0; k < lines.size(); ++k) kinds[lines[k]] = "kind " + std::to_string(k);
    for (std::size_t k = 0; k < lines.size(); k += 3) kinds.erase(lines[k]);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k % 3 == 0) {
            EXPECT_EQ(kinds.find(lines[k]), nullptr) << k;
        } else {
            ASSERT_TRUE(kinds.find(lines[k])) << k;
            EXPECT_EQ(*kinds.find(lines[k]), "kind " + std::to_string(k)) << k;
        }
    }
    // Filed again, an erased line starts with no kind and takes its new one.
    for (std::size_t k = 0; k < lines.size(); k += 3) {
        EXPECT_EQ(kinds[lines[k]], "") << k;
        kinds[lines[k]] = "again " + std::to_string(k);
    }
    for (std::size_t k = 0; k < lines.size(); ++k)
        EXPECT_EQ(kinds.at(lines[k]), (k % 3 == 0 ? "again " : "kind ") + std::to_string(k)) << k;
    kinds.clear();
    EXPECT_EQ(kinds.count(lines[1]), 0u);
}

TEST(SorvantPlan, NotWrittenKindsKeepEveryLineAcrossRoomMadeAhead) {
    std::vector<NotWritten> lines;
    for (int k = 0; k < 300; ++k) lines.emplace_back("track " + std::to_string(k % 5), "line " + std::to_string(k));
    // (lines filed before the room is made, the room asked): the table moves its kinds or keeps them.
    for (const auto& [before, room] : std::vector<std::pair<std::size_t, std::size_t>>{
             {0, 300}, {40, 260}, {100, 1}, {200, 0}, {50, 5000}}) {
        NotWrittenKinds kinds;
        for (std::size_t k = 0; k < before; ++k) kinds[lines[k]] = "kind " + std::to_string(k);
        kinds.reserve(room);
        for (std::size_t k = before; k < lines.size(); ++k) kinds[lines[k]] = "kind " + std::to_string(k);
        for (std::size_t k = 0; k < lines.size(); ++k) {
            ASSERT_TRUE(kinds.find(lines[k])) << before << " " << room << " " << k;
            EXPECT_EQ(*kinds.find(lines[k]), "kind " + std::to_string(k)) << before << " " << room << " " << k;
        }
        EXPECT_EQ(kinds.find({"track 0", "not filed"}), nullptr) << before << " " << room;
    }
}

TEST(SorvantPlan, UnreadKeysAreTheOnesNoListNames) {
    started();
    Plan p("/s.rpp", *proj("  SAMPLERATE 48000\n"), 48000);
    auto block = [](const std::string& lines) { return proj("  <X\n" + lines + "  >\n")->kids[0]; };
    // Five keys of one length and first and last bytes, beside others.
    const std::vector<std::string> alike = {"AxxB", "AyyB", "AzzB", "AwwB", "AvvB", "C", "LONGERKEY"};
    struct Case {
        const std::vector<std::string>* known;
        std::string lines;
        std::vector<std::string> unread;
    };
    const std::vector<Case> cases = {
        // Keys that share a known key's length and first and last bytes are not it.
        {&ITEM_KEYS, "NAME x\nNBME x\nTAKE SEL\nTAKF\nSOFFS 1\nSOFFT 1\nCOLOR 0\n", {"NBME", "TAKF", "SOFFT"}},
        {&ITEM_KEYS, "POSITION 1\nPOSITIO 1\nPOSITIONS 1\nLENGTH 1\nlength 1\n", {"POSITIO", "POSITIONS", "length"}},
        {&TRACK_KEYS, "NAME x\nNAMEX y\n", {"NAMEX"}},
        {&PROJECT_KEYS, "SAMPLERATE 48000\nSAMPLERATF 1\n", {"SAMPLERATF"}},
        {&alike, "AxxB\nAvvB\nAuuB\nC\nD\nLONGERKEY\nLONGERKEZ\n", {"AuuB", "D", "LONGERKEZ"}},
    };
    for (const auto& c : cases) {
        p.unread_kinds["item"].clear();
        p.unread("item", *block(c.lines), *c.known, {});
        std::vector<std::string> got;
        for (const auto& [key, count] : p.unread_kinds.at("item")) got.push_back(key);
        EXPECT_EQ(got, c.unread) << c.lines;
    }
}

TEST(SorvantPlan, NotesOnFilesFoundElsewhereAndOffline) {
    started();
    Plan p("/m/s.rpp", *proj("  SAMPLERATE 48000\n"), 48000);
    for (const char* n : {"g.wav", "b.wav", "a.wav", "f.wav", "e.wav", "d.wav", "c.wav"}) p.found[n] = "/f1";
    p.found["z.wav"] = "/f0";
    p.name_found = {"/m/x/b.wav", "/m/y/a.wav"};
    FileRec plain = file_rec("/m/plain.wav");
    plain.offline = true;
    plain.channels = 1;
    plain.frames = 48000;
    FileRec twin = file_rec("/m/twin.wav");
    twin.offline = true;
    twin.channels = 2;
    twin.frames = 48000;
    twin.twin_frames = 96000;
    FileRec shorter = twin;
    shorter.path = "/m/short.wav";
    shorter.twin_frames = 100;
    p.files["/m/twin.wav"] = twin;
    p.files["/m/plain.wav"] = plain;
    p.files["/m/short.wav"] = shorter;
    p.offline_ch["/m/plain.wav"] = {1, "its channels"};
    p.notes.clear();
    p.file_found_notes();
    ASSERT_EQ(p.notes.size(), 6u);
    EXPECT_EQ(p.notes[0], "7 audio file(s) were not where the project says and were found by name in /f1: a.wav, b.wav, "
                          "c.wav, d.wav, e.wav, f.wav ...");
    EXPECT_EQ(p.notes[1], "1 audio file(s) were not where the project says and were found by name in /f0: z.wav");
    const std::string tail = ". Pro Tools takes the file back at that place when its width and bit depth are these; a "
                             "file of another width or bit depth stays offline there (measured in Pro Tools 2026.4, "
                             "runs 700 and 701; whether its Relink window takes such a file was not measured)";
    EXPECT_EQ(p.notes[2], "/m/plain.wav is not where the project says: its clips are written OFFLINE, naming the file "
                          "there. Assumed until Pro Tools finds the file: mono (its channels); 48000 Hz, the session's "
                          "rate; 24 bit; 48000 frames long, the furthest any item plays it (an item that loops plays "
                          "the file again from its start where the file ends in REAPER, which the session does not "
                          "hold where the file is shorter)" +
                              tail);
    EXPECT_EQ(p.notes[3].substr(0, 16), "/m/short.wav is ");
    EXPECT_NE(p.notes[3].find("24 bit; 48000 frames long, the furthest"), std::string::npos);
    EXPECT_NE(p.notes[4].find("stereo (); 48000 Hz, the session's rate; 24 bit as that file; 96000 frames long, as "
                              "that file (the items play 48000)" + tail),
              std::string::npos);
    EXPECT_EQ(p.files.at("/m/twin.wav").frames, 96000);
    EXPECT_EQ(p.notes[5], "2 media file(s) were not where the project says and were found by name in the project's "
                          "folder, /m, where REAPER also looks: a.wav, b.wav");
}

// ---- mix specification --------------------------------------------------------------------------------------

TEST(SorvantMixSpec, LengthTracksAndJson) {
    started();
    Plan p("/m/s.rpp", *proj("  SAMPLERATE 48000\n"), 48000);
    EXPECT_EQ(common::json_text(mix_spec(p)), "{\n \"length\": 4800,\n \"markers\": [],\n \"tracks\": []\n}");
    TrackRec mono;
    mono.n = 1;
    mono.name = "V\xc3\xb6x \xf0\x9f\x8e\xb8";
    mono.mix.vol = 35;
    mono.items.push_back(item(10, 1000, 5000, "k"));
    AltRec alt;
    alt.name = "alt";
    alt.items.push_back(item(0, 100000, 100000, "k"));  // later, but on an alternate playlist
    mono.alts = std::vector<AltRec>{alt};
    TrackRec st;
    st.n = 2;
    st.name = "S";
    st.width = 2;
    st.mute = true;
    FadeRec fade;
    fade.what = "in";
    fade.place = 5000;
    fade.total = 480;
    fade.shape = "lin";
    st.fades = std::vector<FadeRec>{fade};
    p.tracks = {mono, st};
    FileRec rec = file_rec("C:\\a\\x.wav");
    rec.copy = "C:\\a\\x.wav";
    p.files["k"] = rec;
    MarkerRec m;
    m.number = 1;
    m.name = "M";
    m.sample = 480;
    m.color = 3;
    p.markers.push_back(m);
    EXPECT_EQ(common::json_text(mix_spec(p)),
              "{\n \"length\": 10800,\n \"markers\": [\n  {\n   \"number\": 1,\n   \"name\": \"M\",\n   \"sample\": 480,\n"
              "   \"end\": null,\n   \"color\": 3\n  }\n ],\n \"tracks\": [\n  {\n   \"name\": \"V\\u00f6x \\ud83c\\udfb8\",\n"
              "   \"width\": 1,\n   \"mute\": false,\n   \"gain_db\": 3.5,\n   \"pan\": 0,\n   \"fades\": [],\n"
              "   \"items\": [\n    {\n     \"wav\": \"C:/a/x.wav\",\n     \"src\": 10,\n     \"len\": 1000,\n"
              "     \"pos\": 5000\n    }\n   ]\n  },\n  {\n   \"name\": \"S\",\n   \"width\": 2,\n   \"mute\": true,\n"
              "   \"gain_db\": 0.0,\n   \"pan\": [\n    -100,\n    100\n   ],\n   \"fades\": [\n    {\n"
              "     \"what\": \"in\",\n     \"place\": 5000,\n     \"pre\": 0,\n     \"total\": 480,\n"
              "     \"shape\": \"lin\"\n    }\n   ],\n   \"items\": []\n  }\n ]\n}");
    EXPECT_EQ(common::json_text(common::Json::Array{1e16, 0.1, -std::numeric_limits<double>::infinity(),
                                                    std::nan(""), nullptr, "\x7f\"\\\n"}),
              "[\n 1e+16,\n 0.1,\n -Infinity,\n NaN,\n null,\n \"\\u007f\\\"\\\\\\n\"\n]");
}

// ---- the template and the converter's command line ---------------------------------------------------------

TEST(SorvantTemplate, FormatOfTheShippedSessions) {
    started();
    for (const auto& [rate, file] : TEMPLATES) {
        auto [r, bits] = template_format(template_path(rate));
        EXPECT_EQ(r, rate) << file;
        EXPECT_EQ(bits, 24) << file;
    }
    EXPECT_EQ(TEMPLATES.at(48000), "sorvant_empty_48k24.zud");
    EXPECT_EQ(TEMPLATES.count(32000), 0u);
    EXPECT_EQ(rate_list(), "44100, 48000, 88200, 96000, 176400, 192000");
    TempDir d;
    std::string shortp = patched_template(d, "short.zud", [](Bytes& b) { b.resize(5); });
    EXPECT_EQ(refusal([&] { template_format(shortp); }), shortp + ": 0x1028 is too short to hold the session's rate");
}

TEST(SorvantRates, OddRateAndFollowRate) {
    struct Odd {
        std::int64_t project, want;
    } odd[] = {{32000, 48000},   {22050, 48000},   {24000, 48000},   {11025, 48000},  {352800, 176400},
               {384000, 192000}, {72000, 48000},   {132300, 88200},  {0, 44100},      {-48000, 48000}};
    for (const auto& o : odd) EXPECT_EQ(odd_rate(o.project), o.want) << o.project;

    struct Follow {
        std::map<std::int64_t, long long> by_rate;
        long long own;
        std::optional<std::int64_t> want;
    } follow[] = {
        {{{44100, 10}}, 2, 44100},
        {{{44100, 5}}, 5, std::nullopt},
        {{{44100, 4}, {96000, 4}}, 1, 44100},
        {{{22050, 9}}, 1, std::nullopt},
        {{{96000, 3}}, 0, 96000},
    };
    for (const auto& f : follow) EXPECT_EQ(follow_rate(RateCounts{f.by_rate, f.own}), f.want);
    // Every counted rate is told, not the chosen one alone.
    EXPECT_EQ(rate_counts_text(RateCounts{{{44100, 10}}, 2}, 44100, 48000),
              "10 item(s) of the project play files at 44100 Hz and 2 play files at 48000 Hz");
    EXPECT_EQ(rate_counts_text(RateCounts{{{48000, 2}, {96000, 2}}, 1}, 48000, 44100),
              "2 item(s) of the project play files at 48000 Hz, 2 at 96000 Hz and 1 play files at 44100 Hz");

    started();
    Plan p("/s.rpp", *parse_rpp(project_text("  SAMPLERATE 48000\n")), 48000);
    FileRec conv = file_rec("/a.wav");
    conv.src_rate = 96000;
    p.files["a"] = conv;
    p.files["b"] = file_rec("/b.wav");
    p.wide_files["w"] = conv;
    p.rate_miss[22050] = 2;
    TrackRec t;
    t.items = {ItemRec{}, ItemRec{}, ItemRec{}};
    t.items[0].file = "a";
    t.items[1].file = "b";
    t.items[2].file = "missing";
    p.tracks.push_back(t);
    WideRec w3, w0;
    w3.file = w0.file = "w";
    w3.parts = {{"Kit", 0, 10, {0, 20}}, {"Tom", 10, 5, {40}}};
    p.wides.push_back(w3);
    p.wides.push_back(w0);
    RateCounts c = rate_counts(p);
    EXPECT_EQ(c.by_rate, (std::map<std::int64_t, long long>{{22050, 2}, {96000, 4}}));
    EXPECT_EQ(c.own, 2);
}

TEST(SorvantStartup, SwitchesReadOnce) {
    started();
    {
        EnvVar h("SORVANT_HELIXSUM", "yes"), d("SORVANT_PLUGDELAY2", ""), t("SORVANT_TEACHERS", "/no/such.qtl");
        const Tables tables = new_run()->tables;
        EXPECT_EQ(tables.helix_input.size(), 1u);
        EXPECT_EQ(tables.helix_input.at("Lin66SAX").combine, "avg");
        EXPECT_EQ(tables.plugin_delay.size(), 3u);
        EXPECT_EQ(tables.plugin_delay.at("iZtpZ7K0"), (std::vector<long long>{31931, 132575}));
        EXPECT_EQ(tables.teachers_file, "/no/such.qtl");
    }
    {
        EnvVar h("SORVANT_HELIXSUM", "1"), d("SORVANT_PLUGDELAY2", "0"), t("SORVANT_TEACHERS", "");
        const Tables tables = Tables::from_environment();
        EXPECT_EQ(tables.helix_input.size(), 2u);
        EXPECT_EQ(tables.helix_input.at("Lin6Helx").combine, "sum");
        EXPECT_EQ(tables.plugin_delay, (std::map<std::string, std::vector<long long>>{{"iZtpZ7K0", {31931}}}));
        EXPECT_EQ(tables.teachers_file.empty(), !fs::exists(tables.here + "/sorvant_teachers.qtl"));
    }
    const Tables tables = new_run()->tables;
    EXPECT_FALSE(tables.here.empty());
    EXPECT_TRUE(fs::exists(tables.here + "/" + TEMPLATES.at(48000)));
    EXPECT_EQ(TC_RATES.size(), 14u);
    EXPECT_EQ(TC_RATES.at({30, 1}), "2997drop");
    EXPECT_EQ(TC_RATES.count({25, 1}), 0u);
    EXPECT_EQ(TC_RATES.count({24, 1}), 0u);
    EXPECT_EQ(XFMT_VST2.at(1414808387LL), "sftbTTCC");
}

TEST(SorvantProgress, LinesOnlyWithTheProcessFlag) {
    started();
    EXPECT_EQ(progress_text(1, "audio", 0, 4), "progress 1/3 audio 0/4");
    EXPECT_EQ(progress_text(2, "writing", std::nullopt, std::nullopt), "progress 2/3 writing");
    EXPECT_EQ(progress_text(1, "audio", 2, 4, StageWork{300, 1200}), "progress 1/3 audio 2/4 work=300/1200");
    EXPECT_EQ(progress_text(1, "audio", 0, 4, StageWork{0, 0}), "progress 1/3 audio 0/4");
    Ran off = ran([](const RunPtr& run) {
        progress(*run, 0, "reading");
        return 0;
    });
    EXPECT_EQ(off.out, "");
    const RunPtr with = new_run();
    with->options = Options::from_words({}, {false, false, true});
    Ran on = ran([](const RunPtr& run) {
        progress(*run, 0, "reading");
        for (long long i = 0; i < 2; ++i) progress(*run, 1, "audio", i, 2);
        progress(*run, 2, "writing");
        return 0;
    }, with);
    EXPECT_EQ(on.out, "progress 0/3 reading\nprogress 1/3 audio 0/2\nprogress 1/3 audio 1/2\nprogress 2/3 writing\n");
    EXPECT_EQ(on.err, "");
}

}  // namespace
