// The fast file search through a fake index tool: the exact query it is given, the lines
// that come back, and what is refused without asking.
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/platform/fast_search.hpp"
#include "app/testing/testing.hpp"

using namespace quorvel;

// Runs fast_search.hpp against shell scripts that stand in for plocate and mdfind, so no real
// index is needed. A test writes its tool with makeTool, calls a find or list function on it, then
// compares the result with the expected paths and the recorded arguments with the expected query.
// The tests share dir_, tool_ and args_, which initTestCase sets once; a test that points tool_
// elsewhere has to put it back. An empty record shows that nothing was asked.
class LibraryFastSearchTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    std::string tool_, args_;

    // A tool that records its arguments, one a line, prints `out` and exits with `code`.
    void makeTool(const std::string& out, int code) {
        // The temporary stream closes at the end of this statement, so the script is complete
        // before it is run. `out` becomes a printf format inside single quotes: a backslash and n
        // print as a line break, while a quote or a percent sign would change the script.
        // Arguments are appended, so a second call would show up in the record. The noise on
        // stderr must not turn up among the paths.
        std::ofstream(tool_) << "#!/bin/sh\n"
                             << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" << args_ << "'\n"
                             << "printf '" << out << "'\n"
                             << "echo noise >&2\n"
                             << "exit " << code << "\n";
        std::filesystem::permissions(tool_, std::filesystem::perms::owner_all);
        // Each new tool starts with an empty record; removing a file that does not exist is no
        // error here.
        std::filesystem::remove(args_);
    }
    // Gives an empty string when the file does not exist, which is how the tests see that the tool
    // was never started.
    std::string recorded() {
        std::ifstream in(args_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        tool_ = dir_.path().toStdString() + "/index";
        args_ = dir_.path().toStdString() + "/args";
    }

    // The switch is kept in the user's folder and needs a file name database on the search
    // path; the state follows the database's answer to a count.
    void switchAndStateOfTheNameDatabase() {
        QCOMPARE(fast_kind(), 1);
        testing_support::TempHome home;
        const QByteArray path = qgetenv("PATH");
        const std::string bin = dir_.path().toStdString() + "/bin";
        std::filesystem::create_directories(bin);
        // The search path holds only the still empty bin folder, so a database tool installed on
        // the machine cannot be found. The fake scripts still run, as they name /bin/sh in full
        // and use only shell built-ins.
        qputenv("PATH", QByteArray::fromStdString(bin));
        QVERIFY(!fast_state().on);
        std::string why;
        QVERIFY(!fast_set_service(true, "/opt/quorvel", why));
        QCOMPARE(why, std::string("Fast search needs the system's file name database (plocate or locate), which is not installed."));
        QVERIFY(!fast_list({".rpp"}).ran);

        struct Case {
            const char* answer;  // what the tool prints to a count
            int code;
            bool ready;
        };
        // An exit status of 1 alone does not decide: with "0" printed the database was read and
        // holds no match, with nothing printed it could not be read. The switch goes on in all
        // three cases; only `ready` differs.
        for (const Case c : {Case{"0\n", 1, true}, Case{"", 1, false}, Case{"12\n", 0, true}}) {
            tool_ = bin + "/plocate";
            makeTool(c.answer, c.code);
            why.clear();
            QVERIFY(fast_set_service(true, "/opt/quorvel", why));
            QVERIFY(why.empty());
            const FastState s = fast_state();
            QVERIFY(s.on && s.running);
            QCOMPARE(s.ready, c.ready);
        }
        QCOMPARE(locate_tool(), bin + "/plocate");
        QVERIFY(recorded().find("-c\n-b\n--regex\n^quorvel index probe$\n") != std::string::npos);
        QVERIFY(fast_set_service(false, "/opt/quorvel", why));
        QVERIFY(!fast_state().on);
        QVERIFY(!std::filesystem::exists(locate_switch_file()));
        // Switching off what is already off succeeds too.
        QVERIFY(fast_set_service(false, "/opt/quorvel", why));
        qputenv("PATH", path);
        // The later tests write their tools to this path again.
        tool_ = dir_.path().toStdString() + "/index";
    }

    // The name is matched whole and literally against the base name of existing files.
    void databaseFindAndList() {
        makeTool("/x/Kick (1).wav\n", 0);
        FastResult r = locate_find_with(tool_, "Kick (1).wav");
        // With -b the anchors ^ and $ enclose the base name, so the name matches whole. The
        // brackets and the dot are escaped, or "(1)" would be a group and match "Kick 1.wav"
        // instead.
        QCOMPARE(recorded(), std::string("-i\n-e\n-b\n--regex\n^Kick \\(1\\)\\.wav$\n"));
        QVERIFY(r.ok && r.ran);
        QCOMPARE(r.paths, std::vector<std::string>{"/x/Kick (1).wav"});
        QCOMPARE(regex_literal("a.b*c?[d]{e}|f^$\\+"), std::string("a\\.b\\*c\\?\\[d\\]\\{e\\}\\|f\\^\\$\\\\\\+"));

        // Nothing found in a readable database is an answer; an unreadable one is none.
        std::ofstream(tool_) << "#!/bin/sh\n[ \"$1\" = -c ] && echo 0\nexit 1\n";
        r = locate_find_with(tool_, "gone.wav");
        QVERIFY(r.ok && r.ran && r.paths.empty());
        makeTool("", 1);
        r = locate_find_with(tool_, "gone.wav");
        QVERIFY(!r.ok && r.ran);
        for (const std::string name : {"", "a/b.wav", "a\nb"}) QVERIFY(!locate_find_with(tool_, name).ran);

        makeTool("/a/Song.zud\n/b/Mix.RPP\n", 0);
        // "zud" has no leading dot and "." has nothing after it, so both are dropped; ".rpp" and
        // ".zud" remain and are joined as rpp|zud.
        r = locate_list_with(tool_, {".rpp", "zud", ".", ".zud"});
        QCOMPARE(recorded(), std::string("-i\n-e\n--regex\n\\.(rpp|zud)$\n"));
        QVERIFY(r.ok && r.ran);
        QCOMPARE(r.paths.size(), 2u);
        QVERIFY(!locate_list_with(tool_, {"rpp"}).ran);
    }

    void listByExtensionAsksOnceWithTheJoinedQuery() {
        makeTool("/a/Song.zud\\n\\n/b/Mix.rpp\\n", 0);
        const FastResult r = fast_list_with(tool_, {".rpp", "zud", ".", ".zud"});
        // One recorded line means one argument and one call, although the query contains spaces.
        // The c after each closing quote makes the comparison ignore letter case.
        QCOMPARE(recorded(), std::string("kMDItemFSName == \"*.rpp\"c || kMDItemFSName == \"*.zud\"c\n"));
        QVERIFY(r.ok && r.ran);
        // The blank line the tool printed between the two paths gives no entry.
        QCOMPARE(r.paths, (std::vector<std::string>{"/a/Song.zud", "/b/Mix.rpp"}));

        // Nothing found is still a usable list, whatever the exit status.
        makeTool("", 1);
        const FastResult none = fast_list_with(tool_, {".rpp"});
        QVERIFY(none.ok && none.ran && none.paths.empty());

        makeTool("", 0);
        const FastResult nothing = fast_list_with(tool_, {"rpp", "."});
        QVERIFY(!nothing.ok && !nothing.ran);
        QCOMPARE(recorded(), std::string());

        // A tool that cannot be started leaves `ran` false, unlike one that starts and exits with
        // 1.
        const FastResult missing = fast_list_with(dir_.path().toStdString() + "/no-such-tool", {".rpp"});
        QVERIFY(!missing.ok && !missing.ran);
    }

    void findByNameTakesTheNameLiterally() {
        makeTool("/x/kick*1.wav\\n", 0);
        const FastResult r = fast_find_with(tool_, "kick*'1.wav");
        // The star is escaped so that it is no wildcard; the single quote stays as it is because
        // the query's string stands in double quotes.
        QCOMPARE(recorded(), std::string("kMDItemFSName == \"kick\\*'1.wav\"c\n"));
        QVERIFY(r.ok && r.ran);
        QCOMPARE(r.paths, std::vector<std::string>{"/x/kick*1.wav"});

        makeTool("", 0);
        fast_find_with(tool_, "a \"b\".wav");
        QCOMPARE(recorded(), std::string("kMDItemFSName == \"a \\\"b\\\".wav\"c\n"));

        makeTool("/x/kick.wav\\n", 2);
        const FastResult failed = fast_find_with(tool_, "kick.wav");
        // Unlike a list, a find is not usable after a non-zero exit status, though the paths
        // printed before it are still returned.
        QVERIFY(!failed.ok && failed.ran);
        QCOMPARE(failed.paths, std::vector<std::string>{"/x/kick.wav"});

        makeTool("", 0);
        for (const std::string name : {"", "a/b.wav", "a\\b.wav", "a\nb", "a\rb"}) {
            const FastResult refused = fast_find_with(tool_, name);
            QVERIFY(!refused.ok && !refused.ran);
        }
        QCOMPARE(recorded(), std::string());
    }
};

QUORVEL_TEST(LibraryFastSearchTest);
#include "library_fast_search_test.moc"
