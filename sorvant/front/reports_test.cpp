// Whole reports of real conversions through the front end, against the golden files.
#include "sorvant/report/report.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "common/files.hpp"
#include "common/text.hpp"
#include "sorvant/report/report_text.hpp"
#include "sorvant/report/report_wording.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"
#include "sorvant/testing/pipeline_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/front/quorvel_sorvant.hpp"

namespace {

namespace fs = std::filesystem;
using namespace report;
using sorvant_testing::put;
using sorvant_testing::TempDir;

// ---- whole reports of real conversions ------------------------------------------------------

using common::cfmt;
using sorvant_testing::Ran;

std::string run_out(const std::string& cmd) {
    std::string out;
    if (FILE* f = ::popen((cmd + " 2>&1").c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
        ::pclose(f);
    }
    return out;
}

// Projects built in a scratch folder and converted by the front end.
struct Reports : ::testing::Test {
    void SetUp() override {
        sorvant_testing::started();
    }
    reader_testing::SwitchesKept switches;
    TempDir d;

    void audio(const std::string& name, int channels, std::int64_t frames) {
        put(d / ("audio/" + name), item_testing::wav(channels, 48000, 24, frames));
    }
    static std::string item(double pos, double len, const std::string& file) {
        return cfmt("    <ITEM\n      POSITION %g\n      LENGTH %g\n      <SOURCE WAVE\n        FILE \"%s\"\n      >\n    >\n",
                    pos, len, file.c_str());
    }
    std::string project(const std::string& body) {
        const std::string p = d / "Song.rpp";
        put(p, sorvant_testing::project_text("  SAMPLERATE 48000 0 0\n  TEMPO 120 4 4\n" + body));
        return p;
    }
    // The plan the session writer was last given.
    sorvant::PlanPtr converted_plan;
    Ran convert(std::vector<std::string> args) {
        args.insert(args.begin(), "sorvant");
        const sorvant::RunPtr run = sorvant::new_run();
        run->entry.convert = [this](const sorvant::PlanPtr& plan, const std::string& t, const std::string& o,
                                    const std::string& n, const std::string& w) {
            converted_plan = plan;
            return sorvant::convert(plan, t, o, n, w);
        };
        return sorvant_testing::ran([&](const sorvant::RunPtr& r) { return quorvel_sorvant::main(args, r); }, run);
    }
    // A file's text with the scratch folder written as <D>.
    std::string text(const std::string& path) { return common::replace_all(common::read_file(path), d.path(), "<D>"); }
    // The golden text of a report; QUORVEL_GOLDEN=write writes it anew.
    void golden(const std::string& name, const std::string& got) {
        const std::string path = std::string(QUORVEL_TESTDATA) + "/sorvant/" + name;
        if (const char* g = std::getenv("QUORVEL_GOLDEN"); g && std::string_view(g) == "write") put(path, got);
        EXPECT_EQ(got, common::read_file(path)) << name;
        EXPECT_EQ(got.back(), '\n');
        EXPECT_NE(got.substr(got.size() - 2), "\n\n") << "one line feed after the last line";
        EXPECT_EQ(got.find('\r'), std::string::npos);
    }
};

TEST_F(Reports, PlainProject) {
    audio("kick.wav", 1, 48000);
    audio("pad.wav", 2, 96000);
    std::string p = project("  <TRACK\n    NAME Kick\n" + item(0, 1, "audio/kick.wav") + "  >\n"
                            "  <TRACK\n    NAME Pad\n    <FXCHAIN\n      <VST \"VST3: Pro-C 2 (FabFilter)\" x.vst3 0\n"
                            "      >\n    >\n" + item(1, 2, "audio/pad.wav") + "  >\n  <TRACK\n    NAME Spare\n  >\n");
    Ran r = convert({p, "-o", d / "out/Song", "--progress"});
    ASSERT_EQ(r.status, 0) << r.out;
    golden("report_plain.txt", text(d / "out/Song/Song-quorvel-report.txt"));
    // The session's size follows the length of the scratch folder's path, which it names.
    static const std::regex size(R"(\n( {10})\d+ bytes;)");
    const std::string details = std::regex_replace(text(d / "out/Song/Song-quorvel-details.txt"), size, "\n$1<N> bytes;");
    golden("details_plain.txt", details);
    for (const char* gone : {"sorvant spike, ", "NOT opened in Pro Tools", "template  ", "HOW: "})
        EXPECT_EQ(details.find(gone), std::string::npos) << gone;
    EXPECT_NE(r.err.find("summary tracks=3 clips=2 notes=0 fx=1 written=0 needs_look=1\n"), std::string::npos) << r.err;
    // A check run writes the report only.
    Ran c = convert({p, "-o", d / "chk", "--check"});
    ASSERT_EQ(c.status, 0) << c.out;
    EXPECT_EQ(fs::directory_iterator(d / "chk")->path().filename(), "chk-quorvel-report.txt");
    const std::string rep = text(d / "chk/chk-quorvel-report.txt");
    EXPECT_EQ(rep.find("details  "), std::string::npos);
    EXPECT_NE(rep.find("output   (not written: this was a check)\n"), std::string::npos);
    EXPECT_EQ(rep.find("nothing - everything"), std::string::npos);
}

TEST_F(Reports, EveryToggleOn) {
    audio("kick.wav", 1, 48000);
    std::string p = project("  <TRACK\n    NAME Kick\n" + item(0, 1, "audio/kick.wav") + "  >\n"
                            "  <TRACK\n    NAME Hidden\n    SHOWINMIX 0 0.6667 0.5 0 0.5 0 0 0\n" +
                            item(0, 1, "audio/kick.wav") + "  >\n");
    std::vector<std::string> args{p, "-o", d / "out/Song"};
    for (const auto& f : sorvant::TOGGLE_FLAGS)
        if (f != "--skip-bypassed-fx") args.push_back(f);
    Ran r = convert(args);
    ASSERT_EQ(r.status, 0) << r.out;
    golden("report_toggles.txt", text(d / "out/Song/Song-quorvel-report.txt"));
    Ran s = convert({p, "-o", d / "out/Skip", "--skip-bypassed-fx", "--track-colors", "groups"});
    ASSERT_EQ(s.status, 0) << s.out;
    const std::string skip = text(d / "out/Skip/Skip-quorvel-report.txt");
    EXPECT_NE(skip.find("\n\"Bypassed plug-ins are\" is set to Left out: no plug-in in this project is\nbypassed or "
                        "offline\n\"Track colors\" is set to Groups: "),
              std::string::npos)
        << skip;
}

TEST_F(Reports, MissingUnsupportedAndNotMade) {
    audio("kick.wav", 1, 48000);
    put(d / "audio/bad.wav", "not audio at all");
    std::string p = project("  <TRACK\n    NAME Drums\n" + item(0, 1, "audio/kick.wav") + item(2, 1, "audio/gone.wav") +
                            "  >\n  <TRACK\n    NAME \"Bass's\"\n" + item(0, 1, "audio/bad.wav") +
                            "  >\n  <TRACK\n    NAME Ride\n    MUTESOLO 1 0 0\n    <WIDTHENV2\n      ACT 1 -1\n"
                            "      PT 0 1 0\n      PT 1 0.5 0\n    >\n  >\n"
                            "  <TRACK\n    NAME \"Odd\x01 NEEDS A LOOK\"\n    <FXCHAIN\n      <JS \"x\x1b\"\n      >\n"
                            "    >\n  >\n");
    Ran r = convert({p, "-o", d / "out/Song", "--media-note", "gone.wav was looked for by name\nand not found"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string rep = text(d / "out/Song/Song-quorvel-report.txt");
    golden("report_missing.txt", rep);
    // Names with control characters are written escaped: they break no line.
    EXPECT_NE(rep.find("Odd\\x01 NEEDS A LOOK"), std::string::npos);
    EXPECT_NE(rep.find("x\\x1b"), std::string::npos);
    EXPECT_EQ(rep.find_first_of(std::string("\x01\x1b\x0b", 3)), std::string::npos);
    EXPECT_NE(rep.find("  gone.wav was looked for by name\\nand not found\n"), std::string::npos);
}

// The account of the developer form: its first line, the blocks in order and HOW last.
TEST_F(Reports, DeveloperFormPrintsTheAccount) {
    audio("kick.wav", 1, 48000);
    std::string p = project("  <TRACK\n    NAME Kick\n" + item(0, 1, "audio/kick.wav") + "  >\n");
    Ran r = convert({p, d / "Dev"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string& a = r.out;
    EXPECT_EQ(a.rfind("sorvant spike, ninth rung: a REAPER project written as a Pro Tools session\n"
                      "NOT opened in Pro Tools by this tool.\n\nproject   " + p + "\n",
                      0),
              0u)
        << a;
    std::size_t order = 0;
    for (const char* block : {"\ntemplate  ", "\nsession   ", "\nTRACK ORDER, the project's: 1 'Kick'\n", "\nWRITTEN: 1 track(s), 1 clip(s) of 1 audio file(s)",
                              "\n  track 1 'Kick': mono; fader +3.0 dB, pan 0", "\nNOT WRITTEN (",
                              "\nPAN TAPER: ", "\nPAN LAW: ", "\nHOW: addtracks (1 track(s) into the empty session)"}) {
        std::size_t at = a.find(block);
        ASSERT_NE(at, std::string::npos) << block;
        EXPECT_GT(at, order) << block;
        order = at;
    }
    const std::string how = a.substr(order + 1);
    for (std::size_t at = how.find('\n'); at + 1 < how.size(); at = how.find('\n', at + 1))
        EXPECT_EQ(how.substr(at + 1, 2), "  ") << "every line after HOW begins with two blanks";
    EXPECT_EQ(a.back(), '\n');
}

// A data file beside the program that cannot be used: the conversion goes on, the file is
// treated as absent, and the account says which and why. The program is started through
// PATH, and finds its files beside its real self.
TEST(ReportDataFiles, BadTablesAndVersionBesideTheProgram) {
    TempDir d;
    const std::string bin = QUORVEL_BIN;
    if (!fs::exists(bin + "/sorvant")) GTEST_SKIP() << "the sorvant program is not built";
    fs::create_directories(d / "prog");
    for (const auto& e : fs::directory_iterator(bin))
        if (e.is_regular_file() && (e.path().filename() == "sorvant" || e.path().extension() == ".zud"))
            fs::copy_file(e.path(), d / ("prog/" + e.path().filename().string()));
    put(d / "prog/sorvant_wording.tsv", "broken (pattern\tx\n");
    put(d / "prog/sorvant_kinds.tsv", "kind\t\xff\xfe line\n");
    put(d / "prog/VERSION", "1.0.0-\xff\n");
    put(d / "prog/sorvant_aaxtypes.tsv", "Mkr1\tPrd1\tTy01\t1\t1\t0\t0\t1\tcom.x\t\xff\n");
    put(d / "prog/sorvant_teachers.qtl", "QRVTEACH1\n");
    fs::create_directories(d / "path");
    fs::create_symlink(d / "prog/sorvant", d / "path/sorvant");
    put(d / "audio/kick.wav", item_testing::wav(1, 48000, 24, 4800));
    put(d / "Song.rpp", sorvant_testing::project_text("  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME Kick\n    <ITEM\n"
                                                      "      POSITION 0\n      LENGTH 0.1\n      <SOURCE WAVE\n"
                                                      "        FILE \"audio/kick.wav\"\n      >\n    >\n  >\n"));
    const std::string out = run_out("cd '" + d.path() + "' && PATH='" + d / "path" + "':/usr/bin:/bin sorvant Song.rpp -o S");
    ASSERT_TRUE(fs::exists(d / "S/S-quorvel-report.txt")) << out;
    EXPECT_NE(out.find("\nwording tables not used, the report keeps the converter's own words: "), std::string::npos) << out;
    EXPECT_NE(out.find("\nkinds table not used, the report groups by its own rules: "), std::string::npos) << out;
    EXPECT_NE(out.find("\nVERSION file not used, the report shows the version as unreleased: " + d / "prog/VERSION" +
                       " is not UTF-8 text\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\nplug-in type table not used, plug-ins are looked up in this computer's Pro Tools list alone: " +
                       d / "prog/sorvant_aaxtypes.tsv" + " is not UTF-8 text\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\nteacher library not used, no plug-in is written from a teacher: " + d / "prog/sorvant_teachers.qtl" +
                       ": a length runs past the end of the file, at byte 10\n"),
              std::string::npos)
        << out;
    EXPECT_NE(common::read_file(d / "S/S-quorvel-report.txt").find("made with   quorvel (unreleased)\n"), std::string::npos);
    EXPECT_NE(common::read_file(d / "S/S-quorvel-details.txt").find("\nwording tables not used"), std::string::npos);
    // A refusal is worded without the table too.
    put(d / "Bad.rpp", sorvant_testing::project_text("  <TRACK\n  >\n"));
    const std::string refused = run_out("cd '" + d.path() + "' && '" + d / "path/sorvant" + "' Bad.rpp -o T");
    EXPECT_EQ(refused.substr(refused.rfind("Not converted")), "Not converted: the project has no SAMPLERATE line\n")
        << refused;
}

// Every shipped table loads, and the wording keeps every fact of the sentences of the
// tests' own conversions and leaves no line of their reports in the converter's own form.
TEST_F(Reports, ShippedTablesCheckAndLint) {
    const std::string bin = QUORVEL_BIN;
    report_wording::WordingTables tables({bin});
    ASSERT_FALSE(tables.table_paths().empty());
    EXPECT_NO_THROW(tables.rules());
    report_text::KindsTable kinds({bin});
    EXPECT_NO_THROW(kinds.rows());
    EXPECT_FALSE(kinds.rows().empty());

    audio("kick.wav", 1, 48000);
    put(d / "audio/bad.wav", "not audio");
    std::string p = project("  <TRACK\n    NAME Kick\n" + item(0, 1, "audio/kick.wav") + item(2, 1, "audio/gone.wav") +
                            "  >\n  <TRACK\n    NAME Bad\n" + item(0, 1, "audio/bad.wav") + "  >\n"
                            "  <TRACK\n    NAME Ride\n    <WIDTHENV2\n      ACT 1 -1\n      PT 0 1 0\n      PT 1 0.5 0\n"
                            "    >\n  >\n");
    Ran r = convert({p, "-o", d / "reports/Song"});
    ASSERT_EQ(r.status, 0) << r.out;
    put(d / "lab/Song.txt", r.out);
    std::ostringstream survey, check, lint;
    EXPECT_EQ(report_wording::survey({d / "lab"}, true, std::nullopt, tables.rules(), survey), 0);
    EXPECT_EQ(survey.str().find("\n  "), std::string::npos) << "every sentence has its row:\n" << survey.str();
    EXPECT_EQ(report_wording::check({d / "lab"}, tables.rules(), check), 0) << check.str();
    EXPECT_EQ(report_wording::lint({d / "reports"}, lint), 0) << lint.str();
}

}  // namespace
