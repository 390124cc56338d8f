/*
 * Checks the console text, files, summary line and usage record that a conversion leaves behind.
 * Most tests run the whole converter through harlune() in a temporary folder and match its output;
 * one calls close_conversion directly on a hand-built Conversion to force a failed post-pass, and
 * another checks report_path_for alone. JsonCheck walks the usage record to show that it parses.
 * Many messages are matched word for word, so rewording one in the converter means changing it
 * here as well.
 */
#include "harlune/front/closing.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "common/files.hpp"
#include "harlune/front/report_file.hpp"
#include "harlune/testing/testsessions.hpp"
#include "harlune/testing/testsessions_stages.hpp"

using namespace testsessions;
using namespace zud;

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A strict reader of one JSON value: true when the whole text is one value and a line end.
class JsonCheck {
public:
    explicit JsonCheck(const std::string& t) : t_(t) {}
    // After value() the position must be on the last character, and that must be the line end.
    // "{}\n" has size 3 and stops at 2, so it passes; "{}" alone or a second newline fails the
    // size test, which also keeps the index in range.
    bool whole() {
        if (!value()) return false;
        return p_ + 1 == t_.size() && t_[p_] == '\n';
    }

private:
    // Chooses the reader by the first character and, on success, leaves p_ just past the value.
    // Blanks are not skipped, so only JSON written without spaces between its parts gets through.
    bool value() {
        if (p_ >= t_.size()) return false;
        const char c = t_[p_];
        if (c == '{') return container('}', true);
        if (c == '[') return container(']', false);
        if (c == '"') return string();
        // compare looks at no more than what is left of the text, so a cut-off "tru" at the end is
        // simply unequal.
        if (t_.compare(p_, 4, "true") == 0 || t_.compare(p_, 4, "null") == 0) return (p_ += 4), true;
        if (t_.compare(p_, 5, "false") == 0) return (p_ += 5), true;
        const std::size_t from = p_;
        if (t_[p_] == '-') ++p_;
        while (p_ < t_.size() && (std::isdigit(static_cast<unsigned char>(t_[p_])) || t_[p_] == '.' || t_[p_] == 'e' || t_[p_] == '+'))
            ++p_;
        // A character that can start no value moves nothing, so p_ still equals from and the read
        // fails. For "12," p_ moves by two and stops on the comma.
        return p_ > from;
    }
    bool string() {
        for (++p_; p_ < t_.size(); ++p_) {
            // Skipping the character after a backslash keeps an escaped quote from ending the
            // string early.
            if (t_[p_] == '\\') {
                ++p_;
                continue;
            }
            // JSON allows no raw control characters inside a string. The cast matters where char
            // is signed: bytes of UTF-8 text from 0x80 up would be negative there and be refused
            // as control characters.
            if (static_cast<unsigned char>(t_[p_]) < 0x20) return false;
            if (t_[p_] == '"') return ++p_, true;
        }
        return false;
    }
    // Reads both arrays and objects; object adds a key and a colon before each value. It calls
    // value() again for nested content, so the recursion goes as deep as the nesting.
    bool container(char close, bool object) {
        ++p_;
        // An empty container has to be accepted here, because the loop below demands a value
        // first.
        if (p_ < t_.size() && t_[p_] == close) return ++p_, true;
        while (true) {
            if (object && !(string() && p_ < t_.size() && t_[p_++] == ':')) return false;
            if (!value() || p_ >= t_.size()) return false;
            if (t_[p_] == close) return ++p_, true;
            // After a comma the loop needs another value, so "[1,]" fails: value() meets the
            // bracket and consumes nothing.
            if (t_[p_++] != ',') return false;
        }
    }
    // Only a reference is kept, so the text has to outlive the reader.
    const std::string& t_;
    std::size_t p_ = 0;
};

// The run the application makes, on RegionTest and on a generated session.
TEST(Closing, TheLinesAndFilesTheApplicationReads) {
    TempDir dir;
    const std::string sessions[] = {fixture("RegionTest.zud"), dir.write("Feature.zud", feature_session())};
    for (const std::string& session : sessions) {
        const std::string project = dir.file("o.rpp"), usage = dir.file("u.json");
        // Both passes use the same output name and neither gives --overwrite. With the first
        // pass's project still there, the second would be written under a numbered name and the
        // paths below would not match.
        std::filesystem::remove(project);
        std::filesystem::remove(dir.file("o-quorvel-report.txt"));
        RunResult r = harlune({session, "-o", project, "--progress", "--report", "--usage-json", usage});
        EXPECT_EQ(r.status, 0) << session << r.out;
        const std::regex lines("progress 0/6 reading\n(progress 1/6 clips\n)(progress 2/6 tracks\n)progress 3/6 writing\n"
                               "(progress 3/6 writing [0-9]+/[0-9]+\n)*progress 4/6 media\nprogress 5/6 report\nprogress 6/6 done\n"
                               "summary tracks=[0-9]+ clips=[0-9]+ notes=[0-9]+ fx=[0-9]+ written=[0-9]+ needs_look=[0-9]+\n");
        // regex_match has to cover the whole error stream, so a stray line fails the test. So does
        // a problem=1 ending, since the pattern wants the line end right after the needs_look
        // digits.
        EXPECT_TRUE(std::regex_match(r.err, lines)) << r.err;
        const std::string report = dir.file("o-quorvel-report.txt");
        EXPECT_TRUE(has(r.out, "\n  Wrote: " + project + "\n")) << r.out;
        EXPECT_TRUE(has(r.out, "\n  report written: " + report + "\n")) << r.out;
        const std::string text = common::read_file(report);
        EXPECT_TRUE(text.starts_with("quorvel conversion report\n=========================\n\nmade with   quorvel 1.2\n"
                                     "conversion  Pro Tools session (.zud) to REAPER project (.rpp)\nconverter   build 340\n"
                                     "options     --usage-json\n\n"))
            << text;
        // The generated session is cut partway: its banner comes before the paths.
        EXPECT_TRUE(has(text, "\n\nsource   " + session + "\noutput   " + project + "\nsession  Pro Tools ")) << text;
        EXPECT_TRUE(has(text, "\nTRACK LIST (Pro Tools edit-window order)\n"));
        EXPECT_TRUE(has(text, "\nNEEDS A LOOK\n"));
        EXPECT_TRUE(has(text, "\nPRIVACY\n"));
        const std::string record = common::read_file(usage);
        EXPECT_TRUE(JsonCheck(record).whole()) << record;
        EXPECT_TRUE(record.starts_with("{\"schema\":\"quorvel-usage 1\",\"converter\":\"1.2.0\",\"build\":340,\"result\":\"converted\","
                                       "\"session\":{\"pt_saved_by\":"))
            << record;
        // Together with whole(), which wants a newline at the end, a count of one means the record
        // is a single line.
        EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 1);
        // The summary's counts are those the report's head gives.
        std::smatch m;
        // ASSERT rather than EXPECT, because the lines below read the groups in m and mean nothing
        // without a match.
        ASSERT_TRUE(std::regex_search(r.err, m, std::regex("summary tracks=([0-9]+) clips=([0-9]+)")));
        // The newline in front keeps a count of 4 from matching inside 14, and leaving off the
        // plural fits both "1 track" and "4 tracks". The closing comma in the record checks does
        // the same job against 40.
        EXPECT_TRUE(has(text, "\n" + m[1].str() + " track")) << text;
        EXPECT_TRUE(has(record, "\"tracks\":" + m[1].str() + ",")) << record;
        EXPECT_TRUE(has(record, "\"clips\":" + m[2].str() + ",")) << record;
    }
    // RegionTest's own counts: its missing audio is the one item that needs a look.
    RunResult region = harlune({fixture("RegionTest.zud"), "-o", dir.file("r.rpp"), "--progress"});
    // The line end straight after needs_look=1 also shows that missing audio is not counted as a
    // problem of the run.
    EXPECT_TRUE(region.err.ends_with("summary tracks=4 clips=4 notes=0 fx=0 written=0 needs_look=1\n")) << region.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("r-quorvel-report.txt")));  // made, but written only with --report
}

TEST(Closing, SelfTestAndCheck) {
    TempDir dir;
    RunResult self = harlune({fixture("RegionTest.zud"), "-o", dir.file("s.rpp")}, {"ZUD_API_SELFTEST=1"});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(self.out, m, std::regex("  API SELFTEST: rc=0 report_text=([0-9]+) ondisk=([0-9]+) IDENTICAL\n"))) << self.out;
    EXPECT_EQ(m[1].str(), m[2].str());
    // Two empty texts would also have equal sizes, so the size must not be zero.
    EXPECT_NE(m[1].str(), "0");

    // With both flags, close_conversion prints the report between its markers and never reaches
    // the branch that writes it.
    RunResult check = harlune({fixture("RegionTest.zud"), "-o", dir.file("c.rpp"), "--check", "--report"});
    EXPECT_EQ(check.status, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("c.rpp")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("c-quorvel-report.txt")));  // shown instead
    EXPECT_TRUE(has(check.out, "\noutput   (not written: this was a check)\n"));
    EXPECT_TRUE(has(check.out, "  Not written (--check).\n"));
    // Matching at the end pins the order as well: nothing may be printed after the --check notice.
    EXPECT_TRUE(check.out.ends_with("\n  --check: nothing was written. The lines above are what a real\n"
                                    "      conversion of this session would produce.\n"))
        << check.out;
}

TEST(Closing, FilesThatCannotBeWrittenAreProblems) {
    TempDir dir;
    const std::string project = dir.file("p.rpp");
    std::filesystem::create_directory(dir.file("p-quorvel-report.txt"));  // the report's name is taken by a folder
    // Three requested files fail in one run: the report meets a folder of its own name, and the
    // other two point into a folder that does not exist. The project has a usable path, so it must
    // still be written.
    RunResult r = harlune({fixture("RegionTest.zud"), "-o", project, "--overwrite", "--progress", "--report", "--want-params",
                           dir.file("no/such/folder/want.tsv"), "--usage-json", dir.file("no/such/folder/u.json")});
    EXPECT_EQ(r.status, 0);  // the project itself was written
    EXPECT_TRUE(std::filesystem::exists(project));
    EXPECT_TRUE(has(r.out, "  could not write report: " + dir.file("p-quorvel-report.txt") + " (")) << r.out;
    EXPECT_FALSE(has(r.out, "report written"));
    EXPECT_TRUE(has(r.out, "  could not write the wanted parameters: " + dir.file("no/such/folder/want.tsv") + "\n")) << r.out;
    EXPECT_TRUE(has(r.out, "  could not write the usage summary file\n")) << r.out;
    // The report is tried before the parameters file, and its failure is the one looked for in the
    // problem line.
    EXPECT_TRUE(has(r.err, "\nproblem kind=write the report " + dir.file("p-quorvel-report.txt") + " could not be written (")) << r.err;
    EXPECT_TRUE(r.err.ends_with(" problem=1\n")) << r.err;
    // No file with ".part-" in its name may be left behind by the failed writes.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos) << e.path();

    // Written where they can be: no problem, and the report beside the numbered project.
    RunResult fine = harlune({fixture("RegionTest.zud"), "-o", project, "--progress", "--report", "--want-params", dir.file("want.tsv")});
    EXPECT_TRUE(std::filesystem::exists(dir.file("want.tsv")));
    EXPECT_TRUE(has(fine.out, "  Wrote: " + dir.file("p (1).rpp") + "\n")) << fine.out;
    EXPECT_TRUE(has(fine.out, "  report written: " + dir.file("p (1)-quorvel-report.txt") + "\n")) << fine.out;
    EXPECT_FALSE(has(fine.err, "problem"));

    // Only the usage file failing still marks the run.
    RunResult u = harlune({fixture("RegionTest.zud"), "-o", dir.file("q.rpp"), "--progress", "--usage-json", dir.file("none/u.json")});
    EXPECT_TRUE(has(u.err, "\nproblem kind=write the usage summary file ")) << u.err;
    EXPECT_TRUE(u.err.ends_with(" problem=1\n")) << u.err;
}


TEST(Closing, AFailedPostPassAndTheRecordingFormatNote) {
    // A session record (0x1028) that records at 24 bits: the depth at the head of its run and
    // again 6 bytes before its end.
    Bytes body(118, '\0');
    body[1] = 24;
    // 118 - 6 = 112, the second place where the depth is put.
    body[112] = 24;
    const Bytes bytes = blk(0x1028, body);
    // The note is expected exactly when the recording format was not written, so the two cases
    // differ in that one flag.
    const struct {
        bool record_cfg_written;
        bool note;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        Conversion s;
        s.session_bytes = bytes;
        s.project.project_file_real = true;
        s.project.record_cfg_written = c.record_cfg_written;
        s.project.post_pass_failures = {"the video tracks could not be moved to their Pro Tools place, so they follow the other tracks"};
        Options o;
        ConversionResult result;
        std::string printed;
        // Console output is collected in printed, so the test can check both its start and its
        // content.
        s.console = Console{&null_sink(), &printed};
        // A failed post-pass does not change the result code; it shows in the warning, the problem
        // kind and the summary line.
        EXPECT_EQ(close_conversion(s, o, &result), 0);
        // The warning has to open the output, ahead of the account. The stored failure text has no
        // full stop, as the print adds it.
        EXPECT_TRUE(printed.starts_with("  WARNING: the video tracks could not be moved to their Pro Tools place, so they follow the other "
                                         "tracks.\n"))
            << printed;
        EXPECT_EQ(s.problem_kind, "post-pass");
        EXPECT_TRUE(s.summary_line.ends_with(" problem=1")) << s.summary_line;
        EXPECT_TRUE(has(result.report_text, "\nproblem     post-pass: the video tracks")) << result.report_text;
        // Comparing has() with the expected flag checks presence in one case and absence in the
        // other.
        EXPECT_EQ(has(printed, "  The session records at 24-bit. Existing audio is unaffected\n"), c.note) << printed;
    }
}

// Only an ending on the last path part is replaced. The dot in the folder b.c is left alone,
// song.v2.rpp loses just its final ending, and a backslash separates folders as a slash does, so
// the dot in x.y does not count either.
TEST(Closing, ReportNames) {
    const struct {
        const char* output;
        const char* report;
    } cases[] = {{"/a/b/song.rpp", "/a/b/song-quorvel-report.txt"},
                 {"/a/b.c/song", "/a/b.c/song-quorvel-report.txt"},
                 {"song.v2.rpp", "song.v2-quorvel-report.txt"},
                 {"C:\\x.y\\song", "C:\\x.y\\song-quorvel-report.txt"}};
    for (const auto& c : cases) EXPECT_EQ(report_path_for(c.output), c.report);
}

}  // namespace
