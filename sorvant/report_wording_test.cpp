#include "sorvant/report_wording.hpp"

#include <filesystem>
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
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "wording-XXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(path); }
    std::string put(const std::string& name, const std::string& text) const {
        std::ofstream(path / name, std::ios::binary) << text;
        return (path / name).string();
    }
    std::string str() const { return path.string(); }
};

Rules rows_of(const std::string& text) {
    TempDir d;
    return load({d.put("sorvant_wording.tsv", text)});
}

std::string names(const std::vector<std::string>& paths) {
    std::string out;
    for (const auto& p : paths) out += fs::path(p).filename().string() + " ";
    return out;
}

}  // namespace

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

    TempDir empty;
    auto from_module = WordingTables({empty.str(), mod.str()}).table_paths();
    ASSERT_EQ(from_module.size(), 1u);
    EXPECT_EQ(fs::path(from_module[0]).parent_path(), mod.path);
    EXPECT_TRUE(WordingTables({empty.str(), empty.str() + "/missing"}).table_paths().empty());
}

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
    EXPECT_EQ(rows[2].wording, "");
    EXPECT_EQ(formal("no tab", &rows), "");
    EXPECT_EQ(rows[3].wording, "cols");
    EXPECT_EQ(formal("trailing ", &rows), "blank");
    EXPECT_EQ(formal("trailing", &rows), "trailing");
    EXPECT_EQ(rows[5].place, "sorvant_wording.tsv:9");
    EXPECT_EQ(rows[5].wording, "end");

    // The same table with CR LF or lone CR line ends gives the same rows and places.
    for (const std::string sep : {"\r\n", "\r"}) {
        std::string other;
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
    Rules rows = rows_of("~NOT\tnot\nfoo NOT bar\twhole\nalpha|beta\teither\n");
    EXPECT_TRUE(rows[0].inline_row);
    EXPECT_EQ(formal("it is NOT here, NOT there", &rows), "it is not here, not there");
    EXPECT_EQ(formal("foo NOT bar", &rows), "whole");  // a whole row wins over inline rows
    EXPECT_EQ(formal("alpha", &rows), "either");
    EXPECT_EQ(formal("beta", &rows), "either");
    EXPECT_EQ(formal("alphabeta", &rows), "alphabeta");
    EXPECT_EQ(*matched("it is NOT", &rows), "inline");
    EXPECT_FALSE(matched("nothing here", &rows));
    Rules none;
    EXPECT_EQ(formal("anything", &none), "anything");
    EXPECT_FALSE(matched("anything", &none));
}

TEST(WordingTables, Shorthands) {
    EXPECT_EQ(expand("{N} x {Q} {T}"),
              R"(([+-]?\d+(?:\.\d+)?) x ()" + std::string(REPR) + ") (.*?)");
    Rules rows = rows_of("{N} items of track {Q} are {T}\t$2 has $1 {1:item|items}: $3\n");
    EXPECT_EQ(formal("1 items of track 'Bass (2)' are quiet", &rows), "'Bass (2)' has 1 item: quiet");
    EXPECT_EQ(formal("-3.5 items of track \"it's\" are x", &rows), "\"it's\" has -3.5 items: x");
}

TEST(WordingTables, FillNumberMacros) {
    pattern::Regex rx("(.*)|(never)");
    auto pick = [&](const std::string& g) { return fill("{1:item|items}", *rx.match(g)); };
    for (const char* one : {"1", "1.0", "01", "+1", "1e0", " 1 "}) EXPECT_EQ(pick(one), "item") << one;
    for (const char* many : {"2", "0", "-1", "1.5", "one", ""}) EXPECT_EQ(pick(many), "items") << many;
    auto m = rx.match("3");
    EXPECT_EQ(fill("[{2:one|many}][$2]", *m), "[many][]");  // a group that took no part
    EXPECT_EQ(fill("$1 {1:$1 item|$1 items} {1:is|are}", *m), "3 3 items are");
    EXPECT_EQ(fill("$0 $ {1:item} {x:a|b}", *m), "3 $ {1:item} {x:a|b}");
    EXPECT_THROW(fill("$3", *m), TableError);
    EXPECT_THROW(fill("{3:a|b}", *m), TableError);

    pattern::Regex ten("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)");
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
    EXPECT_EQ(&t.rules(), first);
    EXPECT_EQ(formal("ok", &t.rules()), "fine");
}

TEST(WordingTables, UnusableTablesAreRefusedAtLoad) {
    TempDir d;
    EXPECT_THROW(load({d.put("sorvant_wording.tsv", "caf\xe9\tx\n")}), TableError);
    EXPECT_THROW(load({(d.path / "missing.tsv").string()}), TableError);
    // A wording that names a group its pattern lacks is a fault of the table.
    EXPECT_THROW(load({d.put("sorvant_wording.tsv", "a {N}\t$2\n")}), TableError);
    EXPECT_THROW(load({d.put("sorvant_wording.tsv", "a {N}\t{2:x|y}\n")}), TableError);
}

TEST(WordingTables, BadTableTreatedAsAbsentAtRunTime) {
    TempDir prog;
    prog.put("sorvant_wording.tsv", "(\tx\n");
    WordingTables t({prog.str()});
    auto why = t.rules_or_absent();
    ASSERT_TRUE(why);
    EXPECT_NE(why->find("sorvant_wording.tsv:1"), std::string::npos) << *why;
    EXPECT_TRUE(t.rules().empty());
    EXPECT_EQ(formal("kept as written", &t.rules()), "kept as written");
}

TEST(PluralFix, Table) {
    struct Case {
        const char* text;
        const char* want;
    };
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
    Rules rows = rows_of("x {N}\tthis tool wrote $1 clip(s)\n");
    EXPECT_EQ(reported("x 1", &rows), "the converter wrote 1 clip");
    EXPECT_EQ(reported("This tool kept 2 item(s)", &rows), "This tool kept 2 items");
    EXPECT_EQ(reported("this tool kept it", &rows), "the converter kept it");
}

TEST(SplitWhere, LabLines) {
    struct Case {
        const char* line;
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
    Rules rows = load(paths);
    EXPECT_FALSE(rows.empty());
}
