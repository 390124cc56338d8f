/*
 * Converts sessions to REAPER projects and checks the written text, the return code and the
 * console messages. A test puts a session into its own TempDir, either a copied fixture or a
 * generated one, builds options for it, converts it, then reads the project back and picks out
 * lines by their exact indentation. Most conversions run in this process; two tests start the
 * harlune program instead, to cover its command line and to hand its output to sorvant. The tests
 * share no files, but the failed-write test changes the file size limit and a signal handler of
 * the whole process and must put both back.
 */
#include "harlune/rpp/rpp_project.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <regex>

#include "common/files.hpp"
#include "harlune/front/convert.hpp"
#include "harlune/testing/testsessions.hpp"
#include "harlune/testing/testsessions_project.hpp"
#include "harlune/testing/testsessions_stages.hpp"

using namespace testsessions;
using namespace zud;

namespace {

// convert_session in a conversion that prints nowhere.
int convert_quietly(const Options* options, ConversionResult* result, duzeza::Progress* progress) {
    // A new Conversion for each call keeps one run's tables and counters out of the next. Only the
    // sink is silenced: the messages still reach result->console_text, where the tests look for
    // them.
    Conversion s;
    s.console.sink = &null_sink();
    return convert_session(s, options, result, progress);
}

std::string text_of(const std::string& path) { return common::read_file(path); }

// The values of the lines that start with key inside <ITEM blocks, in order.
std::vector<std::string> item_values(const std::string& text, const std::string& key) {
    // The pattern wants a line break, exactly six spaces and then the key, so a track's NAME, four
    // spaces in, is not taken for an item's. Lines nested one level deeper are reached by putting
    // the extra indentation into the key, as "  FILE" does. The key goes into the regex unescaped,
    // so it must hold no special characters. Values keep their quotes.
    std::vector<std::string> out;
    const std::regex line("\n      " + key + " ([^\n]*)");
    // A match stops before the line's final break, which leaves that break to begin a match on the
    // very next line.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) out.push_back((*it)[1]);
    return out;
}

// How many lines open a block with this head ("  <TRACK", "    <ITEM").
std::size_t blocks(const std::string& text, const std::string& head) {
    // The search includes the line break before the head, so the indentation must be exact and a
    // block on the very first line of the text is not counted.
    std::size_t n = 0;
    for (std::size_t at = text.find("\n" + head); at != std::string::npos; at = text.find("\n" + head, at + 1)) {
        // The character after the head must end the word; otherwise "  <TRACK" would also count a
        // block whose name merely begins with TRACK. A head that ends the text counts as complete,
        // and the size test keeps the index inside the string.
        const char next = at + 1 + head.size() < text.size() ? text[at + 1 + head.size()] : '\n';
        if (next == ' ' || next == '\n') ++n;
    }
    return n;
}

// The session and its audio folder copied into a fresh folder.
std::string copy_fixture(const TempDir& dir, const std::string& name) {
    const std::string to = dir.file(name);
    // copy_file throws if the target exists, so a fixture can be copied into the same folder only
    // once.
    std::filesystem::copy_file(fixture(name), to);
    return to;
}

Options options_for(const std::string& session, const std::string& out) {
    // The audio folder is derived from where the session lies, so the session path must be the
    // final one. An empty out is passed on as it is and leaves the choice of name to the
    // converter.
    Options o;
    o.session = session;
    o.output = out;
    o.audio_dir = audio_folder_beside(session);
    return o;
}

}  // namespace

TEST(Project, RegionTestBecomesAProject) {
    TempDir dir;
    const std::string session = copy_fixture(dir, "RegionTest.zud");
    const std::string out = dir.file("out.rpp");
    Options o = options_for(session, out);
    ASSERT_EQ(convert_quietly(&o, nullptr, nullptr), CONVERTED);
    const std::string t = text_of(out);
    EXPECT_TRUE(t.starts_with("<REAPER_PROJECT 0.1 \"7.0\" 0\n"));
    EXPECT_TRUE(t.ends_with("\n>\n"));
    EXPECT_NE(t.find("\n  SAMPLERATE 44100 0 0\n"), std::string::npos);
    const std::vector<std::string> names = item_values(t, "NAME");
    std::vector<std::string> tracks;
    // Ties NAME to the line right after the <TRACK head, which keeps item names out and also fixes
    // the order of these two lines.
    const std::regex track("\n  <TRACK [^\n]*\n    NAME ([^\n]*)");
    for (auto it = std::sregex_iterator(t.begin(), t.end(), track); it != std::sregex_iterator(); ++it) tracks.push_back((*it)[1]);
    EXPECT_EQ(tracks, (std::vector<std::string>{"\"Track_Name\"", "\"Audio 1\"", "\"Audio 2\"", "\"Audio 3\""}));
    // The listing counts samples at its target rate of 48000 Hz: its numbers over 48000 are
    // the session's own samples over 44100. It lists a clip for each of a stereo track's two
    // legs; the one clip both legs of "Audio 2" play is one item, and so is that of "Audio 3".
    struct Clip {
        double position, offset, length;
    };
    // For example 2884353 / 48000 is 60.0907 s, which is 2649999.3 samples at 44100 Hz. The
    // listing's whole numbers do not fall on whole session samples, hence the tolerance of one and
    // a half session samples below.
    const std::vector<Clip> listing = {{0, 0, 2884353}, {0, 0, 2884353}, {0, 0, 2884353}, {1034013, 1034013, 1404081}};
    const auto pos = item_values(t, "POSITION"), soffs = item_values(t, "SOFFS"), len = item_values(t, "LENGTH");
    ASSERT_EQ(pos.size(), listing.size());
    for (std::size_t k = 0; k < listing.size(); ++k) {
        EXPECT_NEAR(std::stod(pos[k]), listing[k].position / 48000, 1.5 / 44100) << k;
        EXPECT_NEAR(std::stod(soffs[k]), listing[k].offset / 48000, 1.5 / 44100) << k;
        EXPECT_NEAR(std::stod(len[k]), listing[k].length / 48000, 1.5 / 44100) << k;
    }
    for (const std::string& f : item_values(t, "  FILE")) EXPECT_TRUE(f.ends_with("/region_name_WAV.wav\"")) << f;
    // The loop above passes when no FILE line is found at all, so the number of lines is checked
    // too.
    EXPECT_EQ(item_values(t, "  FILE").size(), 4u);

    // Four tracks, four items; sorvant's reading of the project is SorvantChecksTheWrittenProject.
    EXPECT_EQ(blocks(t, "  <TRACK"), 4u);
    EXPECT_EQ(blocks(t, "    <ITEM"), 4u);
}

TEST(Project, NeverReplacesAnExistingProjectUnlessAsked) {
    TempDir dir;
    const std::string session = copy_fixture(dir, "RegionTest.zud");
    const std::string out = dir.file("out.rpp");
    // Both the wanted name and the first numbered one are taken, so the converter has to go on to
    // "out (2).rpp". The short texts make any change to either file show.
    common::write_file(out, "mine");
    common::write_file(dir.file("out (1).rpp"), "mine too");
    Options o = options_for(session, out);
    ConversionResult r;
    ASSERT_EQ(convert_quietly(&o, &r, nullptr), CONVERTED);
    EXPECT_EQ(text_of(out), "mine");
    EXPECT_EQ(text_of(dir.file("out (1).rpp")), "mine too");
    const std::string second = dir.file("out (2).rpp");
    EXPECT_TRUE(text_of(second).starts_with("<REAPER_PROJECT"));
    // The message is compared with its line breaks and indentation, so a change of its layout
    // fails here as well.
    EXPECT_NE(r.console_text.find("\n  " + out + " already exists - writing " + second + " instead\n  (--overwrite to replace it)\n"),
              std::string::npos);

    // With --overwrite the file is replaced, without a message, by the same bytes a first run writes.
    o.overwrite = true;
    // The same result object is passed again. The check that "already exists" is gone holds only
    // if a run replaces the console text of the one before instead of adding to it.
    ASSERT_EQ(convert_quietly(&o, &r, nullptr), CONVERTED);
    EXPECT_EQ(text_of(out), text_of(second));
    EXPECT_EQ(r.console_text.find("already exists"), std::string::npos);
    // Looks through the whole folder after both runs, the plain one and the replacing one, for
    // temporary files left behind.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().string().find(".part-"), std::string::npos) << e.path();
}

TEST(Project, NoOutputNameTakesTheSessionPath) {
    TempDir dir;
    // The folder has a dot in its name and the session has no extension. Cutting the path at its
    // last dot would turn "a.b/Song" into "a" and write "a.rpp" next to the folder; the extension
    // has to be judged on the file name alone.
    std::filesystem::create_directory(dir.file("a.b"));
    std::filesystem::copy_file(fixture("RegionTest.zud"), dir.file("a.b/Song"));
    Options o = options_for(dir.file("a.b/Song"), "");
    ASSERT_EQ(convert_quietly(&o, nullptr, nullptr), CONVERTED);
    EXPECT_TRUE(std::filesystem::exists(dir.file("a.b/Song.rpp")));
}

TEST(Project, CheckWritesNothing) {
    TempDir dir;
    const std::string session = copy_fixture(dir, "RegionTest.zud");
    Options o = options_for(session, dir.file("out.rpp"));
    o.check = true;
    ASSERT_EQ(convert_quietly(&o, nullptr, nullptr), CONVERTED);
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.rpp")));
    // The one entry is the copied session. Counting entries also catches files of other names,
    // such as a temporary or a numbered project.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(Project, AFailedWriteIsAFailureAndLeavesNothing) {
    TempDir dir;
    const std::string session = copy_fixture(dir, "RegionTest.zud");
    // The folder is not created, so the output cannot be opened, and the converter is expected to
    // report that rather than make the folder.
    Options o = options_for(session, dir.file("no such folder/out.rpp"));
    ConversionResult r;
    EXPECT_EQ(convert_quietly(&o, &r, nullptr), REFUSED);
    // The open bracket after the path shows that a reason follows; its wording depends on the
    // system and is not compared.
    EXPECT_NE(r.console_text.find("\nCould not write " + dir.file("no such folder/out.rpp") + " ("), std::string::npos);

    // A write that fails midway (past a file size limit, as on a full disk): the old project
    // stays as it was, and no temporary file is left.
    {
        const std::string out = dir.file("full.rpp");
        // These 15 bytes are written before the limit is set, and overwrite is on below so that
        // the run aims at this very file and not at a numbered name beside it.
        common::write_file(out, "the old project");
        o = options_for(session, out);
        o.overwrite = true;
        struct rlimit was {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
        // write fail with an error that the converter can handle.
        const auto xfsz = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit drops to 512 bytes, less than the project needs. The hard limit
        // keeps its value because an ordinary process could not raise it again afterwards.
        const struct rlimit small {512, was.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // The code is kept and checked only after the limit is restored, since the limit holds for
        // every file this process writes, including a test report.
        const int rc = convert_quietly(&o, &r, nullptr);
        ::setrlimit(RLIMIT_FSIZE, &was);
        // Restored after the limit, so there is no moment in which the small limit is in force and
        // the signal can end the process.
        std::signal(SIGXFSZ, xfsz);
        EXPECT_EQ(rc, REFUSED);
        EXPECT_EQ(text_of(out), "the old project");
        EXPECT_NE(r.console_text.find("Could not write " + out), std::string::npos);
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(e.path().filename().string().find("full.rpp.part"), std::string::npos) << e.path();
    }
}

TEST(Project, ConvertTwiceWritesTheSameBytes) {
    TempDir dir;
    const std::string session = copy_fixture(dir, "RegionTest.zud");
    // With --convert-twice the program writes its second result to "out-2nd.rpp" beside the first.
    // Equal bytes rule out anything that changes from run to run, such as a random identifier or
    // the time.
    const RunResult r = harlune({session, "-o", dir.file("out.rpp"), "--convert-twice"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(text_of(dir.file("out.rpp")), text_of(dir.file("out-2nd.rpp")));
}

TEST(Project, GeneratedSessionOfEveryKindOfRow) {
    TempDir dir;
    const std::string session = dir.write("Feature.zud", feature_session());
    Options o = options_for(session, dir.file("f.rpp"));
    ASSERT_EQ(convert_quietly(&o, nullptr, nullptr), CONVERTED);
    const std::string t = text_of(dir.file("f.rpp"));
    // A lower bound is enough here; the exact rows and their order are compared in
    // stages_test.cpp.
    EXPECT_GE(blocks(t, "  <TRACK"), 6u);
    // Every item's source and every track's identifiers are there; the MIDI clip is MIDI.
    EXPECT_NE(t.find("      <SOURCE MIDI\n        HASDATA 1 960 QN\n"), std::string::npos);
    // b0 7b is MIDI's "all notes off" on the first channel. It must be the last event, directly
    // before the source and the item close.
    EXPECT_NE(t.find("        E 1 b0 7b 00\n      >\n    >\n"), std::string::npos);
    EXPECT_NE(t.find("    TRACKID " + guid_text(9001) + "\n"), std::string::npos);
    // Numbers that are not finite print as "nan" or "inf". The whole text is searched, so no name
    // in the generated session may contain these letters in lower case.
    EXPECT_EQ(t.find("nan"), std::string::npos);
    EXPECT_EQ(t.find("inf"), std::string::npos);
}

TEST(Project, SorvantChecksTheWrittenProject) {
    const std::string sorvant_program = std::string(QUORVEL_BIN) + "/sorvant";
    // Without the sorvant program the test is skipped, not failed, so a build of harlune alone
    // still passes.
    if (!std::filesystem::exists(sorvant_program)) GTEST_SKIP() << "sorvant is not built";
    TempDir dir;
    const std::string session = copy_fixture(dir, "RegionTest.zud");
    ASSERT_EQ(harlune({session, "-o", dir.file("out.rpp")}).status, 0);
    const RunResult r = run(sorvant_program, {dir.file("out.rpp"), "-o", dir.file("F"), "--check"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // A zero status is not taken as enough: sorvant may finish and still list parts it left out.
    EXPECT_EQ(r.out.find("Not converted"), std::string::npos) << r.out;
}

TEST(Project, TheSessionItselfIsNeverTheOutput) {
    TempDir dir;
    const std::string session = copy_fixture(dir, "RegionTest.zud");
    // Read before the conversion, as the session would be the file destroyed if the guard failed.
    const std::string before = text_of(session);
    Options o = options_for(session, session);
    // Overwriting is allowed on purpose. Without it an existing output is avoided by a numbered
    // name, and the refusal would not be put to the test.
    o.overwrite = true;
    ConversionResult r;
    EXPECT_EQ(convert_quietly(&o, &r, nullptr), REFUSED);
    EXPECT_EQ(text_of(session), before);
    EXPECT_NE(r.console_text.find("would be written over the session being converted"), std::string::npos);
}

// The whole project of a small generated session: two mono tracks of two clips each.
TEST(Project, GoldenTextOfASmallGeneratedSession) {
    TempDir dir;
    const std::string session = dir.write("Small.zud", large_project_session(2, 4, false));
    Options o = options_for(session, dir.file("Small.rpp"));
    ASSERT_EQ(convert_quietly(&o, nullptr, nullptr), CONVERTED);
    // Clips are dealt to the tracks in turn: 0 and 2 to Track 0, 1 and 3 to Track 1. Clip k starts
    // k * 1000 samples into its file, so clip 3 has SOFFS 3000 / 48000 = 0.0625. The second clip
    // of a track starts at 2 s, one second after the first ends. The identifiers are part of the
    // text and so must come out the same on every run.
    std::string expected =
        "<REAPER_PROJECT 0.1 \"7.0\" 0\n"
        "  RIPPLE 0\n"
        "  GROUPOVERRIDE 0 0 0\n"
        "  AUTOXFADE 1\n"
        "  SAMPLERATE 48000 0 0\n"
        "  TEMPO 120 4 4\n"
        "  PLAYRATE 1 0 0.25 4\n"
        "  <RECORD_CFG\n"
        "  >\n"
        "  <APPLYFX_CFG\n"
        "  >\n"
        "  RENDER_FILE \"\"\n"
        "  MASTERMUTESOLO 0\n"
        "  MASTER_NCH 2 2\n"
        "  PANLAW 0.7079457844\n"
        "  MASTER_VOLUME 1.000000000 0.000000 -1 -1.000000 1.000000\n"
        "  MASTER_PANMODE 3\n"
        "  <TRACK {3C6EF36A-27F2-CA46-3B01-C6AE80CD33F2}\n"
        "    NAME \"Track 0\"\n"
        "    PEAKCOL 16576\n"
        "    BEAT 0\n"
        "    AUTOMODE 0\n"
        "    VOLPAN 1.000000 0 -1 -1.000000 1.000000\n"
        "    MUTESOLO 0 0 0\n"
        "    IPHASE 0\n"
        "    ISBUS 0 0\n"
        "    FREEMODE 0\n"
        "    TRACKHEIGHT 0 0 0 0 0 0 0\n"
        "    INQ 0 0 0 0.5 100 0 0 100\n"
        "    NCHAN 2\n"
        "    FX 1\n"
        "    TRACKID {8ABD2A12-B9A6-C25E-F634-34660E2740BA}\n"
        "    MAINSEND 1 0\n"
        "    <ITEM\n"
        "      POSITION 0.0000000000\n"
        "      SNAPOFFS 0\n"
        "      LENGTH 1.0000000000\n"
        "      LOOP 0\n"
        "      ALLTAKES 0\n"
        "      FADEIN 0 0.0000000000 0 0 0 0 0\n"
        "      FADEOUT 0 0.0000000000 0 0 0 0 0\n"
        "      MUTE 0 0\n"
        "      SOFFS 0.0000000000\n"
        "      PLAYRATE 1.000000000 1 0.000000 -1 0 0.0025\n"
        "      CHANMODE 0\n"
        "      NAME \"Clip 0\"\n"
        "      <SOURCE WAVE\n"
        "        FILE \"@/file0.wav\"\n"
        "      >\n"
        "    >\n"
        "    <ITEM\n"
        "      POSITION 2.0000000000\n"
        "      SNAPOFFS 0\n"
        "      LENGTH 1.0000000000\n"
        "      LOOP 0\n"
        "      ALLTAKES 0\n"
        "      FADEIN 0 0.0000000000 0 0 0 0 0\n"
        "      FADEOUT 0 0.0000000000 0 0 0 0 0\n"
        "      MUTE 0 0\n"
        "      SOFFS 0.0416666667\n"
        "      PLAYRATE 1.000000000 1 0.000000 -1 0 0.0025\n"
        "      CHANMODE 0\n"
        "      NAME \"Clip 2\"\n"
        "      <SOURCE WAVE\n"
        "        FILE \"@/file2.wav\"\n"
        "      >\n"
        "    >\n"
        "  >\n"
        "  <TRACK {DAA66D1B-243D-058D-D25A-28994F85E717}\n"
        "    NAME \"Track 1\"\n"
        "    PEAKCOL 16576\n"
        "    BEAT 0\n"
        "    AUTOMODE 0\n"
        "    VOLPAN 1.000000 0 -1 -1.000000 1.000000\n"
        "    MUTESOLO 0 0 0\n"
        "    IPHASE 0\n"
        "    ISBUS 0 0\n"
        "    FREEMODE 0\n"
        "    TRACKHEIGHT 0 0 0 0 0 0 0\n"
        "    INQ 0 0 0 0.5 100 0 0 100\n"
        "    NCHAN 2\n"
        "    FX 1\n"
        "    TRACKID {28F4A3C3-B5F0-FDA5-8D8C-9651DCDFF3DF}\n"
        "    MAINSEND 1 0\n"
        "    <ITEM\n"
        "      POSITION 0.0000000000\n"
        "      SNAPOFFS 0\n"
        "      LENGTH 1.0000000000\n"
        "      LOOP 0\n"
        "      ALLTAKES 0\n"
        "      FADEIN 0 0.0000000000 0 0 0 0 0\n"
        "      FADEOUT 0 0.0000000000 0 0 0 0 0\n"
        "      MUTE 0 0\n"
        "      SOFFS 0.0208333333\n"
        "      PLAYRATE 1.000000000 1 0.000000 -1 0 0.0025\n"
        "      CHANMODE 0\n"
        "      NAME \"Clip 1\"\n"
        "      <SOURCE WAVE\n"
        "        FILE \"@/file1.wav\"\n"
        "      >\n"
        "    >\n"
        "    <ITEM\n"
        "      POSITION 2.0000000000\n"
        "      SNAPOFFS 0\n"
        "      LENGTH 1.0000000000\n"
        "      LOOP 0\n"
        "      ALLTAKES 0\n"
        "      FADEIN 0 0.0000000000 0 0 0 0 0\n"
        "      FADEOUT 0 0.0000000000 0 0 0 0 0\n"
        "      MUTE 0 0\n"
        "      SOFFS 0.0625000000\n"
        "      PLAYRATE 1.000000000 1 0.000000 -1 0 0.0025\n"
        "      CHANMODE 0\n"
        "      NAME \"Clip 3\"\n"
        "      <SOURCE WAVE\n"
        "        FILE \"@/file3.wav\"\n"
        "      >\n"
        "    >\n"
        "  >\n"
        ">\n";
    // "@/" stands for the audio folder, whose path differs with each TempDir. The path serves as a
    // regex replacement, where "$" has a meaning of its own, so it must not contain one.
    expected = std::regex_replace(expected, std::regex("@/"), dir.file("Audio Files") + "/");
    EXPECT_EQ(text_of(dir.file("Small.rpp")), expected);
}

// Folder entries of the path tree, wherever they stand among the files, are no audio files:
// every clip plays its own file and no folder is told as missing.
TEST(Project, FolderEntriesOfThePathTreeAreNoFiles) {
    // The types belong to the names below by index: EVAW with the .wav files, FFIA with the .aif.
    const std::string types[] = {"EVAW", "FFIA", "EVAW"};
    const std::vector<std::string> files = {"One.wav", "Two.aif", "Three.wav"};
    auto file = [&](std::size_t k) { return Entry{2, files[k], types[k], 0}; };
    // Four zero bytes need the count constructor; a literal of zeros would be read as an empty
    // string.
    const Entry desktop{1, "Desktop", std::string(4, '\0'), 9};
    const Entry music{1, "Music", std::string(4, '\0'), 9};
    // A folder whose entry says it is a file but carries no file type.
    const Entry untyped{2, "Session Notes", std::string(4, '\0'), 0};
    const Entry volume{0, "Macintosh HD", "\xe6\x04\xf3\xd8", 0xffffffff};
    struct Case {
        const char* what;
        std::vector<Entry> tree;
    } cases[] = {
        {"one folder first", {desktop, file(0), file(1), file(2), volume}},
        {"two folders first", {desktop, music, file(0), file(1), file(2), volume}},
        {"a folder between two files", {desktop, file(0), music, file(1), untyped, file(2), volume}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        Spec spec;
        // Listed without any folders and in the order the clips refer to them. The first and third
        // leave the type to its default; only the .aif names its own.
        spec.files = {{files[0], 48000 * 600}, {files[1], 48000 * 600, types[1]}, {files[2], 48000 * 600}};
        spec.tree = c.tree;
        // Three clips on three tracks make one clip for each track, so the k-th FILE line in the
        // project belongs to file k.
        const std::string session = dir.write("Tree.zud", large_project_session(3, 3, false, spec));
        std::filesystem::create_directories(dir.file("Audio Files"));
        // Empty files will do, as only their presence matters. With all three there, a message
        // about missing audio can only come from a folder entry taken for a file.
        for (const std::string& f : files) common::write_file(dir.file("Audio Files/" + f), "");
        Options o = options_for(session, dir.file("Tree.rpp"));
        ConversionResult r;
        ASSERT_EQ(convert_quietly(&o, &r, nullptr), CONVERTED) << c.what;
        const auto lines = item_values(text_of(dir.file("Tree.rpp")), "  FILE");
        // Stops the test before the loop below reads past the end of a shorter list.
        ASSERT_EQ(lines.size(), 3u) << c.what;
        // In the third case the tree holds Desktop, One.wav, Music, Two.aif, Session Notes,
        // Three.wav and the volume. If folders were counted, clip 1 would play One.wav instead of
        // Two.aif.
        for (std::size_t k = 0; k < 3; ++k) EXPECT_TRUE(lines[k].ends_with("/" + files[k] + "\"")) << c.what << ": " << lines[k];
        EXPECT_EQ(r.console_text.find("referenced audio file(s) are not in"), std::string::npos) << c.what << r.console_text;
    }
}
