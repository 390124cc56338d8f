// Both converters run as programs on the inputs a hostile file, a damaged recording and a
// careless user give them: each row is one such input, written by the test, and what the
// run must do with it. Then each converter stopped at each rename and at its report's write:
// it leaves either the whole old state or the whole new one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/bytes.hpp"
#include "common/files.hpp"
#include "common/testing/child_testing.hpp"

namespace {

namespace fs = std::filesystem;
using common::Bytes;

std::string program(const std::string& name) { return std::string(QUORVEL_BIN) + "/" + name; }

// The run bounded in time: a run that does not end is a fault of its own.
child_testing::Output run(const std::string& prog, const std::vector<std::string>& args, int seconds = 120) {
    std::vector<std::string> argv{"/usr/bin/timeout", "-s", "KILL", std::to_string(seconds), program(prog)};
    argv.insert(argv.end(), args.begin(), args.end());
    return child_testing::output(argv);
}

struct Dir {
    fs::path p;
    Dir() {
        std::string t = (fs::temp_directory_path() / "hostile-XXXXXX").string();
        p = ::mkdtemp(t.data());
    }
    ~Dir() {
        std::error_code ec;
        fs::remove_all(p, ec);
    }
    std::string operator/(const std::string& leaf) const { return (p / leaf).string(); }
};

Bytes le(std::uint64_t v, int n) {
    Bytes b;
    for (int k = 0; k < n; ++k) b += static_cast<char>((v >> (8 * k)) & 0xff);
    return b;
}
Bytes be(std::uint64_t v, int n) {
    Bytes b;
    for (int k = n - 1; k >= 0; --k) b += static_cast<char>((v >> (8 * k)) & 0xff);
    return b;
}
// A mono 16-bit WAV of the frames, its header saying the rate; `cut` bytes off its end.
Bytes wav(std::uint32_t rate, std::uint32_t frames, std::size_t cut = 0) {
    Bytes data(2 * frames, '\0');
    for (std::uint32_t k = 0; k < frames; ++k) data[2 * k + 1] = static_cast<char>(k % 64);
    Bytes fmt = le(1, 2) + le(1, 2) + le(rate, 4) + le(rate * 2, 4) + le(2, 2) + le(16, 2);
    Bytes body = "WAVE" + ("fmt " + le(16, 4) + fmt) + ("data" + le(data.size(), 4) + data);
    Bytes out = "RIFF" + le(body.size(), 4) + body;
    return out.substr(0, out.size() - cut);
}
// A mono 16-bit AIFF at 48000 Hz whose COMM counts `said` frames and whose SSND holds `held`;
// its COMM's size field says `comm_size` where given.
Bytes aiff(std::uint32_t said, std::uint32_t held, std::uint64_t comm_size = 18) {
    Bytes comm = be(1, 2) + be(said, 4) + be(16, 2) + be(0x400e, 2) + be(0xbb80000000000000ULL, 8);
    Bytes ssnd = be(0, 4) + be(0, 4) + Bytes(2 * held, '\x01');
    Bytes body = "AIFF" + ("COMM" + be(comm_size, 4) + comm) + ("SSND" + be(ssnd.size(), 4) + ssnd);
    return "FORM" + be(body.size(), 4) + body;
}

// A project of one track whose one item plays the file, with the item's own lines.
std::string project(const std::string& file, const std::string& item_lines = "", const std::string& track_lines = "") {
    return "<REAPER_PROJECT 0.1 \"7.22/linux-x86_64\" 1700000000\n  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME \"Vox\"\n" +
           track_lines + "    <ITEM\n      POSITION 0\n      LENGTH 1\n" + item_lines + "      <SOURCE WAVE\n        FILE \"" +
           file + "\"\n      >\n    >\n  >\n>\n";
}

std::string read_text(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) ? common::read_file(path) : std::string();
}

// The text with each run of white space as one space: the report's lines folded back.
std::string one_line(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool space = c == ' ' || c == '\n';
        if (!(space && !out.empty() && out.back() == ' ')) out += space ? ' ' : c;
    }
    return out;
}

std::string last_line(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    const std::size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

// ---- sorvant -------------------------------------------------------------------------------

struct SorvantRow {
    const char* name;
    // Writes the inputs into the folder and gives the arguments after the program's name.
    std::function<std::vector<std::string>(const Dir&)> inputs;
    int status;
    std::vector<std::string> said;      // texts the run's output holds
    std::vector<std::string> not_said;  // texts neither it nor the report holds
    std::string report_has;             // a text the written report holds, where it is written
    std::function<void(const Dir&)> after = {};  // what else the run leaves, where it matters
};

std::vector<SorvantRow> sorvant_rows() {
    auto one_file = [](const std::string& leaf, const Bytes& audio, const std::string& item = "", const std::string& track = "") {
        return [=](const Dir& d) {
            common::write_file(d / leaf, audio);
            common::write_file(d / "song.rpp", project(d / leaf, item, track));
            return std::vector<std::string>{d / "song.rpp", "-o", d / "Song"};
        };
    };
    const std::string long_name = std::string(247, 'n') + ".wav";  // 251 bytes
    return {
        // The header's rate field set to 7: a damaged file, named, its item left out, and fast.
        {"a WAV that says 7 Hz", one_file("seven.wav", wav(7, 48000)), 0, {"Wrote: "}, {}, "7 Hz, outside the rates"},
        {"a WAV that says 4294967295 Hz", one_file("huge.wav", wav(0xffffffffu, 48000)), 0, {"Wrote: "}, {"CONVERTED"},
         "outside the rates audio files hold"},
        // A recording cut short: its whole frames are written, and the report says so.
        {"a WAV cut inside a sample", one_file("cut.wav", wav(48000, 48000, 1)), 0, {"Wrote: "}, {}, "a recording cut short"},
        {"an AIFF cut before its frames", one_file("cut.aif", aiff(96000, 47500)), 0, {"Wrote: "}, {}, "a recording cut short"},
        {"an AIFF counting 2^32-1 frames", one_file("open.aif", aiff(0xffffffffu, 48000)), 0, {"Wrote: "}, {},
         "a recording cut short"},
        {"an AIFF whose COMM size is 2^32-1", one_file("comm.aif", aiff(48000, 48000, 0xffffffffu)), 0, {"Wrote: "},
         {"no SSND"}, ""},
        // Values beyond any a project means are held before they are turned into whole numbers.
        {"a pan of 1e15", one_file("pan.wav", wav(48000, 48000), "", "    VOLPAN 1 1e15 -1 -1 1\n"), 0, {"Wrote: "}, {}, ""},
        {"a fade of 1e20 seconds", one_file("fade.wav", wav(48000, 48000), "      FADEIN 1 0 1e20 1 0 0 0\n"), 0, {"Wrote: "},
         {"written as 0 and 0"}, ""},
        // A name as long as a folder holds: the copies' temporary names stay within it.
        {"an audio file of a 251-byte name", one_file(long_name, wav(48000, 48000)), 0, {"Wrote: "}, {}, ""},
        // A path far past the system's limit is refused at once, not walked.
        {"a FILE path of 32k characters",
         [](const Dir& d) {
             std::string path = d.p.string();
             while (path.size() < 32768) path += "/abcdefghijklmnop";
             common::write_file(d / "song.rpp", project(path + "/x.wav"));
             return std::vector<std::string>{d / "song.rpp", "-o", d / "Song"};
         },
         0, {"Wrote: "}, {}, "past the 4095 a system opens"},
        // A line break in the session folder's name, with no audio to copy.
        {"a session folder whose name holds a line break",
         [](const Dir& d) {
             fs::copy_file(std::string(QUORVEL_TESTDATA) + "/reaper/empty.RPP", d / "empty.RPP");
             return std::vector<std::string>{d / "empty.RPP", "-o", d / "nl\nout", "--progress"};
         },
         1, {"holds a control character"}, {"Wrote: "}, ""},
        // The copy of a recording cut short says in its header what it holds.
        {"a WAV cut to 14973 of its 24000 frames", one_file("short.wav", wav(48000, 24000, 2 * (24000 - 14973))), 0, {"Wrote: "}, {},
         "the clip ends with the file, 14973 frames long",
         [](const Dir& d) {
             const Bytes copy = read_text(d / "Song/Audio Files/short.wav");
             ASSERT_EQ(copy.size(), 44u + 2 * 14973);
             EXPECT_EQ(common::le32(copy, 40), 2u * 14973) << "the data chunk's size";
             EXPECT_EQ(common::le32(copy, 4), copy.size() - 8) << "the RIFF size";
         }},
        // A session folder that cannot be made or named is refused at the start, in a sentence,
        // and nothing is made.
        {"a session folder's name of 236 bytes",
         [](const Dir& d) {
             fs::copy_file(std::string(QUORVEL_TESTDATA) + "/reaper/empty.RPP", d / "empty.RPP");
             return std::vector<std::string>{d / "empty.RPP", "-o", d / std::string(236, 'n')};
         },
         1, {"the session folder's name is 236 bytes long", "give a name of at most 235 bytes"}, {}, "",
         [](const Dir& d) { EXPECT_FALSE(fs::exists(d / std::string(236, 'n'))); }},
        {"--check with a session folder's name of 255 bytes",
         [](const Dir& d) {
             fs::copy_file(std::string(QUORVEL_TESTDATA) + "/reaper/empty.RPP", d / "empty.RPP");
             return std::vector<std::string>{d / "empty.RPP", "-o", d / std::string(255, 'n'), "--check"};
         },
         1, {"give a name of at most 235 bytes"}, {"Checked: "}, "", [](const Dir& d) { EXPECT_FALSE(fs::exists(d / std::string(255, 'n'))); }},
        {"a file where a folder above the session folder goes",
         [](const Dir& d) {
             fs::copy_file(std::string(QUORVEL_TESTDATA) + "/reaper/empty.RPP", d / "empty.RPP");
             common::write_file(d / "afile", "x");
             return std::vector<std::string>{d / "empty.RPP", "-o", d / "afile/Song"};
         },
         1, {"afile is a file, not a folder, so the session folder Song cannot be made in it"}, {"filesystem error"}, ""},
        {"a session folder's name ending in a backslash",
         [](const Dir& d) {
             fs::copy_file(std::string(QUORVEL_TESTDATA) + "/reaper/empty.RPP", d / "empty.RPP");
             return std::vector<std::string>{d / "empty.RPP", "-o", d / "Song\\"};
         },
         1, {"the session folder's name Song\\ ends in a backslash", "give the name without it"}, {}, "",
         [](const Dir& d) {
             EXPECT_FALSE(fs::exists(d / "Song\\"));
             EXPECT_FALSE(fs::exists(d / "Song\\Song\\.zud"));
         }},
        {"-o /",
         [](const Dir& d) {
             fs::copy_file(std::string(QUORVEL_TESTDATA) + "/reaper/empty.RPP", d / "empty.RPP");
             return std::vector<std::string>{d / "empty.RPP", "-o", "/"};
         },
         1, {"-o / is the top folder of the system"}, {"a folder named  is"}, ""},
        // A project that is not UTF-8 is said in a sentence of where and what to do.
        {"a project holding a Latin-1 letter",
         [](const Dir& d) {
             common::write_file(d / "latin.rpp", "<REAPER_PROJECT 0.1\n  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME caf\xe9\n  >\n>\n");
             return std::vector<std::string>{d / "latin.rpp", "-o", d / "Song"};
         },
         1, {"the project is not UTF-8 text: its byte 65 (on line 4), 0xe9", "save the project again from REAPER"},
         {"codec", "position"}, "", [](const Dir& d) { EXPECT_FALSE(fs::exists(d / "Song")); }},
        // A folder above the session folder that the system will not make.
        {"a folder above the session folder that cannot be made",
         [](const Dir& d) {
             fs::copy_file(std::string(QUORVEL_TESTDATA) + "/reaper/empty.RPP", d / "empty.RPP");
             return std::vector<std::string>{d / "empty.RPP", "-o", "/sys/quorvel-nothere/Song"};
         },
         1, {"the folder /sys/quorvel-nothere cannot be made (", "choose a folder you may write in"},
         {"filesystem error", "stopped with an error"}, ""},
        // An output problem under --check is said in one sentence.
        {"--check with -o an existing file",
         [](const Dir& d) {
             fs::copy_file(std::string(QUORVEL_TESTDATA) + "/reaper/empty.RPP", d / "empty.RPP");
             common::write_file(d / "taken", "x");
             return std::vector<std::string>{d / "empty.RPP", "-o", d / "taken", "--check"};
         },
         1, {"is a file, not a folder"}, {"filesystem_error", "stopped with an error"}, ""},
    };
}

TEST(Hostile, SorvantOnDamagedAndHostileInputs) {
    for (const auto& row : sorvant_rows()) {
        SCOPED_TRACE(row.name);
        Dir d;
        const auto args = row.inputs(d);
        const auto t0 = std::chrono::steady_clock::now();
        const auto r = run("sorvant", args);
        // Each of these takes a small part of a second; a run sized by a damaged header does not.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 5.0);
        EXPECT_EQ(r.status, row.status) << r.out;
        for (const auto& s : row.said) EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
        // The report and its details file, where each item's lines go.
        const std::string report =
            one_line(read_text(d / "Song/Song-quorvel-report.txt") + read_text(d / "Song/Song-quorvel-details.txt"));
        for (const auto& s : row.not_said) {
            EXPECT_EQ(r.out.find(s), std::string::npos) << s << "\n" << r.out;
            EXPECT_EQ(report.find(s), std::string::npos) << s << "\n" << report;
        }
        if (!row.report_has.empty()) {
            EXPECT_NE(report.find(row.report_has), std::string::npos) << report;
        }
        if (row.after) row.after(d);
        // Nothing half-written stays beside the input, and the check agrees with the run.
        for (const auto& e : fs::recursive_directory_iterator(d.p))
            EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
        if (row.status == 0) {
            std::vector<std::string> check = args;
            check[2] = d / "Checked";
            check.push_back("--check");
            const auto c = run("sorvant", check);
            EXPECT_EQ(c.status, 0) << c.out;
        }
    }
}

TEST(Hostile, SorvantNamesAMissingTemplateOnItsProblemLine) {
    // A copy of the program away from the empty sessions it ships with.
    Dir d;
    fs::create_directory(d / "bin");
    fs::copy_file(program("sorvant"), d / "bin/sorvant");
    fs::copy_file(std::string(QUORVEL_TESTDATA) + "/reaper/empty.RPP", d / "empty.RPP");
    const auto r = child_testing::output({"/usr/bin/timeout", "-s", "KILL", "60", d / "bin/sorvant", d / "empty.RPP", "-o",
                                          d / "Song", "--progress"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("problem kind=writer no session template at "), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(d / "Song"));
}

// ---- harlune and ptxtree ---------------------------------------------------------------------

struct SessionRow {
    const char* name;
    std::function<std::string(const Dir&)> session;  // the path given as the session
};

std::vector<SessionRow> non_file_sessions() {
    return {
        {"a link to /dev/zero",
         [](const Dir& d) {
             fs::create_symlink("/dev/zero", d / "zero.zud");
             return d / "zero.zud";
         }},
        {"a FIFO",
         [](const Dir& d) {
             ::mkfifo((d / "pipe.zud").c_str(), 0600);
             return d / "pipe.zud";
         }},
    };
}

TEST(Hostile, HarluneAndPtxtreeRefuseASessionThatIsNoRegularFile) {
    for (const auto& row : non_file_sessions()) {
        SCOPED_TRACE(row.name);
        Dir d;
        const std::string session = row.session(d);
        const auto h = run("harlune", {session, "-o", d / "out.rpp"}, 20);
        EXPECT_NE(h.status, 0);
        EXPECT_NE(h.status, 137) << "harlune did not end";
        EXPECT_NE(last_line(h.out).find("no session file found at " + session), std::string::npos) << h.out;
        const auto p = run("ptxtree", {session}, 20);
        EXPECT_EQ(p.status, 2) << p.out;
        EXPECT_NE(p.out.find("no session file found at " + session + ": it is not a regular file."), std::string::npos) << p.out;
    }
}

// harlune started by its bare name through the search path, from a folder holding data files
// of its names: the program's own folder is the system's, and the files there are not read.
TEST(Hostile, HarluneThroughThePathReadsNoDataFileOfTheCurrentFolder) {
    if (fs::exists(program("harlune-plugins.txt"))) GTEST_SKIP() << "the program's folder holds its own harlune-plugins.txt";
    Dir d;
    common::write_file(d / "harlune-plugins.txt", "ZzzzQqqq|VST3: Planted|planted.vst3|1234567890ABCDEF\n");
    const std::string zud = std::string(QUORVEL_TESTDATA) + "/protools/RegionTest.zud";
    const auto r = child_testing::output({"/usr/bin/timeout", "-s", "KILL", "60", "/bin/sh", "-c",
                                          "cd \"$1\" && PATH=\"$2:$PATH\" && exec harlune \"$3\" -o \"$4\"", "sh", d.p.string(),
                                          QUORVEL_BIN, zud, d / "out.rpp"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("learned from harlune-plugins.txt"), std::string::npos) << r.out;
}

TEST(Hostile, HarlunesLastLineIsAWholeSentence) {
    const auto r = run("harlune", {"--bogus"});
    EXPECT_EQ(r.status, 2);
    const std::string last = last_line(r.out);
    EXPECT_EQ(last.find("Not converted: "), 2u) << last;
    EXPECT_EQ(last.back(), '.') << last;
}

// A refusal of what is no session is a sentence of words: no code of the library's, no doubled
// space, and a folder said to be one.
TEST(Hostile, HarlunesRefusalsAreSentencesOfWords) {
    Dir d;
    common::write_file(d / "notes.zud", "These are my notes, not a session.\n");
    fs::create_directory(d / "Folder.zud");
    for (const std::string& session : {d / "notes.zud", d / "Folder.zud"}) {
        const auto r = run("harlune", {session, "--progress"});
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_EQ(r.out.find("(code "), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("No such file"), std::string::npos) << r.out;
        const std::string last = last_line(r.out);
        EXPECT_EQ(last.find("Not converted: "), 2u) << last;
        EXPECT_EQ(last.find("  ", 2), std::string::npos) << last;
    }
    EXPECT_EQ(last_line(run("harlune", {d / "Folder.zud"}).out),
              "  Not converted: " + (d / "Folder.zud") + " is a folder, not a session file: give the .zud file in it.");
}

// ---- stops at the renames and the reports' writes ---------------------------------------------

bool have_strace() { return ::access("/usr/bin/strace", X_OK) == 0; }

// The run with a SIGTERM sent as it enters its n-th rename or its n-th open for writing.
child_testing::Output stopped_at(const std::string& calls, int n, const std::string& prog, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/timeout", "-s", "KILL", "120", "/usr/bin/strace", "-f", "-qq", "-o", "/dev/null",
                                  "-e", "trace=" + calls, "-e",
                                  "inject=" + calls + ":signal=TERM:when=" + std::to_string(n), program(prog)};
    argv.insert(argv.end(), args.begin(), args.end());
    return child_testing::output(argv);
}

// The calls a stop is sent at: each rename that puts a file in place, and each file's last
// write (the flush before its rename, which the reports are written with).
const char* const STOP_POINTS[] = {"rename,renameat,renameat2", "fsync"};

// Runs `one` with a stop at the first, the second, ... call of each kind in turn, until a
// run ends without one (it returns true then).
void at_each_stop(int most, const std::function<bool(const char* calls, int n)>& one) {
    for (const char* calls : STOP_POINTS) {
        bool finished = false;
        for (int n = 1; n <= most && !finished; ++n) {
            SCOPED_TRACE(std::string(calls) + " " + std::to_string(n));
            finished = one(calls, n);
        }
        EXPECT_TRUE(finished) << calls;
    }
}

TEST(Hostile, SorvantStoppedAtEachRenameLeavesNoneOrAllOfItsFolder) {
    if (!have_strace()) GTEST_SKIP() << "no strace";
    Dir d;
    common::write_file(d / "a.wav", wav(48000, 48000));
    common::write_file(d / "song.rpp", project(d / "a.wav"));
    const std::string out = d / "Song";
    at_each_stop(60, [&](const char* calls, int n) {
        const auto r = stopped_at(calls, n, "sorvant", {d / "song.rpp", "-o", out});
        std::error_code ec;
        if (r.status == 0) {
            // The whole folder: the session with its report, never a report of 0 bytes.
            EXPECT_TRUE(fs::is_regular_file(out + "/Song.zud"));
            EXPECT_GT(fs::file_size(out + "/Song-quorvel-report.txt", ec), 0u) << ec.message();
        } else {
            // Stopped (143), or a step of its own stopped and the run refused: nothing stays.
            EXPECT_FALSE(fs::exists(out, ec)) << r.status << "\n" << r.out;
        }
        fs::remove_all(out, ec);
        return r.status == 0;
    });
}

TEST(Hostile, HarluneOverwritingStoppedAtEachRenameKeepsTheOldOrTheNewProject) {
    if (!have_strace()) GTEST_SKIP() << "no strace";
    Dir d;
    fs::copy_file(std::string(QUORVEL_TESTDATA) + "/protools/RegionTest.zud", d / "Song.zud");
    const std::string rpp = d / "Song.rpp", report = d / "Song-quorvel-report.txt";
    const std::vector<std::string> args{d / "Song.zud", "-o", rpp, "--overwrite", "--report"};
    at_each_stop(20, [&](const char* calls, int n) {
        common::write_file(rpp, "old project\n");
        common::write_file(report, "old report\n");
        const auto r = stopped_at(calls, n, "harlune", args);
        EXPECT_TRUE(r.status == 0 || r.status == 143) << r.status << "\n" << r.out;
        const std::string p = read_text(rpp), t = read_text(report);
        const bool old_state = p == "old project\n" && t == "old report\n";
        const bool new_state = p.starts_with("<REAPER_PROJECT") && !t.empty() && t != "old report\n";
        EXPECT_TRUE(old_state || new_state) << "project: " << p.substr(0, 40) << "\nreport: " << t.substr(0, 40);
        return r.status == 0;
    });
}

// ---- the temporary names ---------------------------------------------------------------------

// The program started from a shell that first plants links to `victim` at `plant` and at
// `plant`-PID, the names a temporary file was once given, then becomes the program (same PID).
child_testing::Output planted_run(const std::string& victim, const std::string& plant, const std::string& prog,
                                  const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/timeout", "-s", "KILL", "120", "/bin/sh", "-c",
                                  "v=$1; p=$2; shift 2; ln -s \"$v\" \"$p\" && ln -s \"$v\" \"$p-$$\" && exec \"$@\"",
                                  "sh", victim, plant, program(prog)};
    argv.insert(argv.end(), args.begin(), args.end());
    return child_testing::output(argv);
}

TEST(Hostile, ALinkAtATemporaryNameIsNeverWrittenThrough) {
    struct Row {
        const char* name;
        const char* prog;
        // Writes the inputs; gives the arguments, the file written and the name planted at.
        std::function<std::vector<std::string>(const Dir&)> args;
        std::string written, plant;
    };
    const std::string zud = std::string(QUORVEL_TESTDATA) + "/protools/RegionTest.zud";
    const std::string rpp = std::string(QUORVEL_TESTDATA) + "/reaper/empty.RPP";
    const Row rows[] = {
        {"harlune's project", "harlune", [&](const Dir& d) { return std::vector<std::string>{zud, "-o", d / "out.rpp"}; }, "out.rpp",
         "out.rpp.part"},
        {"harlune's project over an old one", "harlune",
         [&](const Dir& d) {
             common::write_file(d / "out.rpp", "old project\n");
             return std::vector<std::string>{zud, "-o", d / "out.rpp", "--overwrite"};
         },
         "out.rpp", "out.rpp.part"},
        {"harlune's report", "harlune", [&](const Dir& d) { return std::vector<std::string>{zud, "-o", d / "out.rpp", "--report"}; },
         "out-quorvel-report.txt", "out-quorvel-report.txt.part"},
        {"ptxtree --write", "ptxtree", [&](const Dir& d) { return std::vector<std::string>{zud, "--write", d / "OUT"}; }, "OUT",
         "OUT.part"},
        {"sorvant --check's report in a folder that is there", "sorvant",
         [&](const Dir& d) {
             fs::create_directory(d / "Song");
             return std::vector<std::string>{rpp, "-o", d / "Song", "--check"};
         },
         "Song/Song-quorvel-report.txt", "Song/Song-quorvel-report.txt.part"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Dir d;
        common::write_file(d / "victim", "the victim's bytes\n");
        const auto args = row.args(d);
        const auto r = planted_run(d / "victim", d / row.plant, row.prog, args);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(read_text(d / "victim") == "the victim's bytes\n") << "written through the link";
        EXPECT_FALSE(fs::is_symlink(d / row.written));
        EXPECT_TRUE(fs::is_regular_file(d / row.written));
        EXPECT_GT(read_text(d / row.written).size(), 20u);
        EXPECT_TRUE(fs::is_symlink(d / row.plant)) << "the planted link is not the program's to take";
    }
}

// Two harlune runs for one -o, the first free name chosen by both: the one whose rename is
// held back finds it taken and takes the next.
TEST(Hostile, TwoHarluneRunsForOneOutputTakeTwoNames) {
    if (!have_strace()) GTEST_SKIP() << "no strace";
    Dir d;
    const std::string zud = std::string(QUORVEL_TESTDATA) + "/protools/RegionTest.zud";
    common::write_file(d / "out.rpp", "taken\n");
    const std::string renames = "rename,renameat,renameat2";
    child_testing::Child late = child_testing::start({"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + renames, "-e",
                                                      "inject=" + renames + ":delay_enter=5000000", program("harlune"), zud, "-o",
                                                      d / "out.rpp"},
                                                     d / "late.txt");
    // The early run starts once the late one writes under the name it chose.
    auto late_writes = [&] {
        for (const auto& e : fs::directory_iterator(d.p))
            if (e.path().filename().string().starts_with("out (1).rpp.part")) return true;
        return false;
    };
    for (const auto t0 = std::chrono::steady_clock::now(); !late_writes();) {
        ASSERT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(60)) << read_text(d / "late.txt");
        ::usleep(10000);
    }
    const auto early = run("harlune", {zud, "-o", d / "out.rpp"});
    const auto ended = child_testing::finish(late);
    const std::string said = read_text(d / "late.txt");
    EXPECT_EQ(early.status, 0) << early.out;
    EXPECT_EQ(ended.status, 0) << said;
    EXPECT_EQ(read_text(d / "out.rpp"), "taken\n");
    EXPECT_TRUE(read_text(d / "out (1).rpp").starts_with("<REAPER_PROJECT"));
    EXPECT_TRUE(read_text(d / "out (2).rpp").starts_with("<REAPER_PROJECT")) << said;
    // The one that placed second says so.
    EXPECT_NE((said + early.out).find("out (1).rpp already exists - writing " + d / "out (2).rpp" + " instead"), std::string::npos)
        << said;
}


// ---- what earlier runs left, and signals ----------------------------------------------------

// The id of a process that has ended.
pid_t ended_pid() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    int st = 0;
    ::waitpid(pid, &st, 0);
    return pid;
}

// The entries of the folder, by name.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) out.push_back(it->path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Folders of the user's named as the converter names the folder it builds a session in, and a
// session of such a name, stay through a conversion beside them; such a name is refused as a
// session folder's.
TEST(Hostile, SorvantRemovesNoFolderOfTheUsersForItsNameAndRefusesSuchANameForASession) {
    Dir d;
    const std::string rpp = std::string(QUORVEL_TESTDATA) + "/reaper/empty.RPP";
    const std::string dead = std::to_string(ended_pid());
    fs::create_directories(d / "t");
    const struct {
        std::string folder, file;
    } kept[] = {{"Song.sorvant-" + dead + "-final_edit", "a week of work.txt"},
                {"Song.sorvant-2023-final_edit", "a week of work.txt"},
                {"Mix.sorvant-4000000-abcdefghij", "Mix.sorvant-4000000-abcdefghij.zud"}};
    for (const auto& k : kept) {
        fs::create_directories(d / ("t/" + k.folder));
        common::write_file(d / ("t/" + k.folder + "/" + k.file), "the user's\n");
    }
    const auto r = run("sorvant", {rpp, "-o", d / "t/Other"});
    EXPECT_EQ(r.status, 0) << r.out;
    for (const auto& k : kept) EXPECT_EQ(read_text(d / ("t/" + k.folder + "/" + k.file)), "the user's\n") << k.folder;

    for (const std::string& name : {std::string("Mix2.sorvant-4000000-abcdefghij"), "Mix2.sorvant-" + dead + "-A_9bcdefgh"}) {
        const auto refused = run("sorvant", {rpp, "-o", d / ("t/" + name)});
        EXPECT_EQ(refused.status, 1) << refused.out;
        EXPECT_EQ(last_line(refused.out), "Not converted: the session folder's name " + name +
                                              " ends as the converter's temporary folders do (\".sorvant-\", digits, \"-\" and "
                                              "ten letters): give it another name")
            << refused.out;
        EXPECT_FALSE(fs::exists(d / ("t/" + name)));
    }
}

// A group member who may write the project's folder plants links to the user's file at the
// names of the rate-converted copies in the folder the session is built in, as soon as it
// appears: the copies are written under names of their own and renamed onto the links, and the
// user's file stays as it was.
TEST(Hostile, SorvantWritesNoConvertedCopyThroughALinkPlantedInItsBuildFolder) {
    Dir d;
    common::write_file(d / "victim.txt", "the user's text\n");
    // The session keeps the project's rate, that of most of its items; the others are converted.
    common::write_file(d / "at48.wav", wav(48000, 48000));
    std::string tracks;
    constexpr int COPIES = 8;
    for (int k = 0; k <= COPIES; ++k)
        tracks += "  <TRACK\n    NAME At48\n    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE WAVE\n        FILE \"" +
                  d / "at48.wav" + "\"\n      >\n    >\n  >\n";
    for (int k = 0; k < COPIES; ++k) {
        const std::string file = "r" + std::to_string(10 + k) + ".wav";
        common::write_file(d / file, wav(44100, 44100 * 20));
        tracks += "  <TRACK\n    NAME T" + std::to_string(k) + "\n    <ITEM\n      POSITION 0\n      LENGTH 20\n      <SOURCE WAVE\n" +
                  "        FILE \"" + d / file + "\"\n      >\n    >\n  >\n";
    }
    common::write_file(d / "song.rpp",
                       "<REAPER_PROJECT 0.1 \"7.22/linux-x86_64\" 1700000000\n  SAMPLERATE 48000 0 0\n" + tracks + ">\n");
    const mode_t was = ::umask(002);  // the build folder is the group's to write
    std::atomic<bool> done{false};
    std::atomic<int> planted{0};
    std::thread planter([&] {
        std::vector<bool> put(COPIES, false);
        while (!done.load()) {
            std::error_code ec;
            for (fs::directory_iterator it(d.p, ec), end; !ec && it != end; it.increment(ec)) {
                if (!it->path().filename().string().starts_with("Song.sorvant-")) continue;
                for (int k = 0; k < COPIES; ++k) {
                    if (put[k]) continue;
                    const std::string at = it->path().string() + "/Audio Files/r" + std::to_string(10 + k) + ".wav";
                    if (::symlink((d / "victim.txt").c_str(), at.c_str()) == 0) {
                        put[k] = true;
                        ++planted;
                    } else if (errno == EEXIST) {
                        put[k] = true;
                    }
                }
            }
            std::this_thread::yield();
        }
    });
    const auto r = run("sorvant", {d / "song.rpp", "-o", d / "Song"});
    done = true;
    planter.join();
    ::umask(was);
    EXPECT_EQ(read_text(d / "victim.txt"), "the user's text\n") << planted.load() << " links planted";
    EXPECT_EQ(r.status, 0) << r.out;
    // Converted: the copy's header says the session's rate.
    const std::string first = read_text(d / "Song/Audio Files/r10.wav");
    EXPECT_EQ(first.size() > 28 ? first.substr(24, 4) : std::string(), le(48000, 4));
    for (int k = 0; k < COPIES; ++k) {
        const std::string copy = d / ("Song/Audio Files/r" + std::to_string(10 + k) + ".wav");
        EXPECT_FALSE(fs::is_symlink(copy)) << copy;
        EXPECT_TRUE(read_text(copy).starts_with("RIFF")) << copy;
    }
}

// A file-size limit the session's copies pass: the write fails, and sorvant ends with its
// sentence and leaves nothing; the same command without the limit then converts.
TEST(Hostile, SorvantUnderAFileSizeLimitEndsWithItsSentenceAndLeavesNothing) {
    Dir d;
    common::write_file(d / "a.wav", wav(48000, 48000 * 10));
    common::write_file(d / "song.rpp", project(d / "a.wav"));
    const std::vector<std::string> command{program("sorvant"), d / "song.rpp", "-o", d / "Song"};
    std::vector<std::string> argv{"/bin/sh", "-c", "ulimit -f 128 && exec \"$@\"", "sh"};
    argv.insert(argv.end(), command.begin(), command.end());
    const auto r = child_testing::output(argv);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(last_line(r.out).starts_with("Not converted: ")) << r.out;
    EXPECT_EQ(names_in(d.p.string()), (std::vector<std::string>{"a.wav", "song.rpp"}));
    const auto again = child_testing::output(command);
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(names_in(d.p.string()), (std::vector<std::string>{"Song", "a.wav", "song.rpp"}));
}

// ptxtree held while it writes (its standard output a pipe no one reads) and then ended by each
// signal that ends a process, or killed, or stopped by the file-size limit: it leaves nothing
// beside its input, and the same command then writes OUT and nothing else; a file of the
// user's named as the temporary files are stays.
TEST(Hostile, PtxtreeEndedBySignalsOrTheFileSizeLimitLeavesNothingForTheSameCommand) {
    Dir d;
    fs::copy_file(std::string(QUORVEL_TESTDATA) + "/protools/RegionTest.zud", d / "in.zud");
    common::write_file(d / "OUT.part-0123456789abcdef", "the user's\n");
    const std::string tmp = d / "tmp";  // the records of runs, kept apart
    fs::create_directories(tmp);
    const std::vector<std::string> command{"/usr/bin/env", "TMPDIR=" + tmp, program("ptxtree"), d / "in.zud", "--write", d / "OUT"};
    auto left = [&] {
        std::vector<std::string> out;
        for (const auto& n : names_in(d.p.string()))
            if (n != "tmp") out.push_back(n);
        return out;
    };
    const std::vector<std::string> before{"OUT.part-0123456789abcdef", "in.zud"};
    const std::vector<std::string> after{"OUT", "OUT.part-0123456789abcdef", "in.zud"};
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGKILL, SIGXFSZ}) {
        SCOPED_TRACE(strsignal(sig));
        int status = -1;
        if (sig == SIGXFSZ) {
            // Writes of more than 10 KiB fail: the run ends with its sentence.
            std::vector<std::string> argv{"/bin/sh", "-c", "ulimit -f 20 && exec \"$@\"", "sh"};
            argv.insert(argv.end(), command.begin(), command.end());
            const auto r = child_testing::output(argv);
            status = r.status;
            EXPECT_NE(r.out.find("ptxtree: cannot write " + d / "OUT"), std::string::npos) << r.out;
        } else {
            int fds[2];
            ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
            ::fcntl(fds[0], F_SETPIPE_SZ, 4096);
            posix_spawn_file_actions_t fa;
            posix_spawn_file_actions_init(&fa);
            posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
            posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
            std::vector<std::string> args = command;
            args.push_back("--dump");
            std::vector<char*> ptrs;
            for (auto& a : args) ptrs.push_back(a.data());
            ptrs.push_back(nullptr);
            // Every signal at its default, whatever this test was started under (nohup ignores SIGHUP).
            posix_spawnattr_t at;
            posix_spawnattr_init(&at);
            sigset_t all;
            sigfillset(&all);
            posix_spawnattr_setsigdefault(&at, &all);
            posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSIGDEF);
            pid_t pid = -1;
            ASSERT_EQ(::posix_spawn(&pid, ptrs[0], &fa, &at, ptrs.data(), environ), 0);
            posix_spawnattr_destroy(&at);
            posix_spawn_file_actions_destroy(&fa);
            ::close(fds[1]);
            // Its first line says it is past its start; its dump then fills the pipe, so that
            // OUT is not yet in place.
            char c = 0;
            ASSERT_EQ(::read(fds[0], &c, 1), 1);
            ::kill(pid, sig);
            ::close(fds[0]);
            int st = 0;
            ::waitpid(pid, &st, 0);
            status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            EXPECT_EQ(status, 128 + sig);
        }
        if (sig != SIGKILL) EXPECT_EQ(left(), before);
        const auto again = child_testing::output(command);
        EXPECT_EQ(again.status, 0) << again.out;
        EXPECT_EQ(left(), after);
        EXPECT_EQ(names_in(tmp + "/quorvel-work-" + std::to_string(::getuid()) + "/made"), std::vector<std::string>());
        fs::remove(d / "OUT");
    }
}

}  // namespace

