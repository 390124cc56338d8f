// One running copy per user: the hand-over message, the per-user socket folder, a second
// program handing its paths to the first, a stale socket, and the main window brought
// forward.
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <sys/stat.h>
#include <unistd.h>

#include "app/backend/backend.hpp"
#include "app/shell/shell.hpp"
#include "app/shell/single_instance.hpp"
#include "app/testing/testing.hpp"

namespace {

// QUORVEL_BIN has to be a string literal, since it is joined with the program's name at compile
// time. The tests below start this built program as a real process.
const QString PROGRAM = QStringLiteral(QUORVEL_BIN "/quorvel");

// A runtime folder of the test's own, closed to others, for as long as this lives.
struct RuntimeDir {
    QTemporaryDir dir;
    // The member initializers run before the constructor body, so this still reads the value from
    // before the test.
    QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    // qgetenv gives an empty value both for an unset and for an empty variable; this flag tells
    // the destructor which of the two to restore.
    bool had = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    RuntimeDir() {
        ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
        // The variable is set in the test process itself because instance_folder reads it there;
        // child processes get theirs through program_env.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    }
    ~RuntimeDir() {
        // This runs before the members are destroyed, so the variable no longer points at the
        // folder by the time QTemporaryDir removes it.
        if (had)
            qputenv("XDG_RUNTIME_DIR", old);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    QString path() const { return dir.path(); }
};

// A child gets its own home and runtime folder, so it neither reads the user's configuration nor
// reaches a copy the user is running. It needs no display, and an inherited ZUD_SHOT cannot switch
// on the screenshot hook.
QProcessEnvironment program_env(const QString& home, const QString& runtime) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("ZUD_SHOT");
    return env;
}

// Waits with QTest::qWait instead of QProcess::waitForFinished, because in several tests the
// server lives in this same process: its connections are only served while the event loop runs.
bool exits_within(QProcess& p, int ms) {
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < ms) QTest::qWait(20);
    return p.state() == QProcess::NotRunning;
}

}  // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void messageAndPaths() {
        QCOMPARE(quorvel::hand_over_message({}), QByteArray());
        // Options do travel in the message; they are dropped by hand_over_paths at the other end.
        QCOMPARE(quorvel::hand_over_message({"/a/s.zud", "--settings-open", "x y"}),
                 QByteArray("/a/s.zud\n--settings-open\nx y\n"));
        struct Case {
            QByteArray bytes;
            QStringList paths;
        };
        // Only two dashes mark an option, so "-x" comes through as a path. Spaces inside a path
        // stay, and a last piece without a line feed still counts.
        const Case cases[] = {
            {"", {}},
            {"/a/s.zud\n/b/p.rpp\n", {"/a/s.zud", "/b/p.rpp"}},
            {"   \n\n--settings-open\n", {}},
            {"  /a/with space.zud  \n", {"/a/with space.zud"}},
            {"/no/line/feed.rpp", {"/no/line/feed.rpp"}},
            {"--reopen-app-settings\n-x\n", {"-x"}},
        };
        for (const Case& c : cases) QCOMPARE(quorvel::hand_over_paths(c.bytes), c.paths);
    }

    // Arguments made absolute against a folder: "." and doubled separators go, ".." goes
    // with a real folder before it, and a path through a link or a missing folder keeps its
    // ".." so that it still leads where the system leads it.
    void argumentsMadeAbsolute() {
        QTemporaryDir tmp;
        // The temporary folder may itself be reached through a link. With links resolved first,
        // each ".." in the cases meets a real folder, and the expected strings can be compared
        // literally.
        const QString root = QFileInfo(tmp.path()).canonicalFilePath();
        for (const char* d : {"a/sub", "b", "elsewhere/deep"}) QDir().mkpath(root + "/" + d);
        // Each folder has a file of the same name, so a wrongly resolved ".." would end at another
        // existing file and show up in the comparison of canonical paths.
        for (const char* f : {"a/song.zud", "b/song.zud", "elsewhere/song.zud"}) QFile(root + "/" + f).open(QIODevice::WriteOnly);
        // The link leads to elsewhere/deep, so for the system "a/link/.." is "elsewhere" and not
        // "a".
        QVERIFY(QFile::link(root + "/elsewhere/deep", root + "/a/link"));
        const QByteArray cwd = QFile::encodeName(root + "/a");
        const QByteArray r = QFile::encodeName(root);
        struct Case {
            QByteArray arg, made;
        };
        // In "sub//./../song.zud" the empty and "." pieces go first, then ".." removes "sub",
        // which is a real folder. The long row of ".." climbs past the root, where the surplus
        // ones are ignored.
        const Case cases[] = {
            {"song.zud", r + "/a/song.zud"},
            {"./song.zud", r + "/a/song.zud"},
            {"../b/song.zud", r + "/b/song.zud"},
            {"sub//./../song.zud", r + "/a/song.zud"},
            {"  song.zud ", r + "/a/song.zud"},
            {"missing.zud", r + "/a/missing.zud"},
            {"link/../song.zud", r + "/a/link/../song.zud"},        // the system: elsewhere/song.zud
            {"missing/../song.zud", r + "/a/missing/../song.zud"},  // the system: no such file
            {"-x", r + "/a/-x"},
            {"../../../../../../../../../../../..", "/"},
            {"/x/a.zud", "/x/a.zud"},
            {"  /x/b c.rpp  ", "  /x/b c.rpp  "},
            {"--settings-open", "--settings-open"},
            {"", ""},
        };
        for (const Case& c : cases) {
            const QByteArray made = quorvel::absolute_argument(c.arg, cwd);
            QCOMPARE(made, c.made);
            // Where the argument names a file, the made path names the same one.
            const QFileInfo there(QFile::decodeName(cwd + "/" + c.arg.trimmed()));
            // An absolute argument cannot be checked by putting cwd in front of it. The one with
            // leading blanks gets past the first test, but names no file under cwd and is skipped
            // by the second.
            if (!c.arg.startsWith('/') && there.isFile())
                QCOMPARE(QFileInfo(QFile::decodeName(made)).canonicalFilePath(), there.canonicalFilePath());
        }
        // An empty folder is what absolute_arguments passes on when the current folder cannot be
        // read; neither it nor the relative "a" can yield an absolute path.
        QCOMPARE(quorvel::absolute_argument("song.zud", ""), QByteArray("song.zud"));
        QCOMPARE(quorvel::absolute_argument("song.zud", "a"), QByteArray("song.zud"));
    }

    void relativePathsAreTakenOut() {
        QStringList paths{"/a/s.zud", "s.zud", "./p.rpp", "/b/p.rpp"};
        // Both lists keep their original order, and only the first character decides: none of
        // these files has to exist.
        QCOMPARE(quorvel::take_relative_paths(paths), (QStringList{"s.zud, not a full path", "./p.rpp, not a full path"}));
        QCOMPARE(paths, (QStringList{"/a/s.zud", "/b/p.rpp"}));
    }

    // A second program started in another folder hands over full paths, also of a file that
    // does not exist; a relative path that reaches the running copy anyway is refused.
    void handOverCarriesFullPaths() {
        testing_support::TempHome home;
        // This must stand before instance_server_path is called, or the test would listen in the
        // user's real runtime folder.
        RuntimeDir rt;
        QTemporaryDir tmp;
        const QString root = QFileInfo(tmp.path()).canonicalFilePath();
        QDir().mkpath(root + "/a");
        QDir().mkpath(root + "/b");
        QLocalServer server;
        QVERIFY(quorvel::listen_single_instance(server, quorvel::instance_server_path()));
        QList<QStringList> added, refused;
        // Declared after the lists the callbacks write to, so it is destroyed first and its
        // connection ends while they still exist.
        QObject context;
        quorvel::serve_hand_overs(
            server, &context, [] {}, [&](const QStringList& p) { added << p; },
            [&](const QStringList& l) { refused << l; });

        QProcess second;
        second.setProcessEnvironment(program_env(home.path(), rt.path()));
        // This folder differs from the test process's own, so the expected paths can only come
        // from the sender's side.
        second.setWorkingDirectory(root + "/a");
        // The first two arguments end up as the same path and both arrive: the hand-over removes
        // no duplicates.
        second.start(PROGRAM, {"song.zud", "./song.zud", "../b/song.zud", "missing.zud", "--settings-open"});
        QVERIFY(exits_within(second, 10000));
        QCOMPARE(second.exitCode(), 0);
        // The child may be gone before this process has read its message, so the count is polled.
        QTRY_COMPARE(added.size(), 1);
        QCOMPARE(added[0], (QStringList{root + "/a/song.zud", root + "/a/song.zud", root + "/b/song.zud",
                                        root + "/a/missing.zud"}));
        QVERIFY(refused.isEmpty());

        // A bare socket goes round hand_over and absolute_arguments, which is the only way a
        // relative path gets to the receiver here.
        QLocalSocket old;
        old.connectToServer(server.fullServerName());
        QVERIFY(old.waitForConnected(2000));
        old.write("song.zud\n/x/a.zud\n");
        old.waitForBytesWritten(2000);
        old.disconnectFromServer();
        QTRY_COMPARE(refused.size(), 1);
        QCOMPARE(refused[0], QStringList{"song.zud, not a full path"});
        // No polling is needed: within one read `add` is called before `refuse`, so the absolute
        // path is already there once the refusal has arrived.
        QCOMPARE(added.size(), 2);
        QCOMPARE(added[1], QStringList{"/x/a.zud"});
    }

    void socketFolderIsTheUsersOwn() {
        {
            RuntimeDir rt;
            QCOMPARE(quorvel::instance_folder(), rt.path());
            // The file name is written out here and in the tests below, so a change of
            // INSTANCE_NAME has to be made in them too.
            QCOMPARE(quorvel::instance_server_path(), rt.path() + "/quorvel.instance");
        }
        // A runtime folder others may enter, or a link, is not used.
        QTemporaryDir open;
        ::chmod(QFile::encodeName(open.path()).constData(), 0755);
        const QString link = open.path() + "/link";
        QFile::link(open.path(), link);
        for (const QString& candidate : {open.path(), link}) {
            // Used here only to put the variable back at the end of each round; its own folder is
            // replaced on the next line.
            RuntimeDir rt;
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(candidate));
            const QString folder = quorvel::instance_folder();
            // Both candidates lead to the same fallback folder, which instance_folder makes when
            // missing and which is left in place after the test.
            QCOMPARE(folder, QDir::tempPath() + "/quorvel-" + QString::number(::getuid()));
            struct stat st {};
            QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
            QVERIFY(S_ISDIR(st.st_mode));
            QCOMPARE(st.st_mode & 077, 0u);
        }
    }

    void secondProgramHandsItsPathsOver() {
        testing_support::TempHome home;
        RuntimeDir rt;
        QLocalServer server;
        QVERIFY(quorvel::listen_single_instance(server, quorvel::instance_server_path()));
        struct stat st {};
        // The socket file has closed permissions of its own, from UserAccessOption, in addition to
        // those of its folder.
        QCOMPARE(::stat(QFile::encodeName(server.fullServerName()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 077, 0u);

        int raised = 0;
        QList<QStringList> added;
        QObject context;
        quorvel::serve_hand_overs(
            server, &context, [&] { ++raised; }, [&](const QStringList& p) { added << p; }, [](const QStringList&) {});

        QProcess second;
        second.setProcessEnvironment(program_env(home.path(), rt.path()));
        // The second path is absolute once trimmed, so the sender passes it on with its blanks,
        // and they are taken off in hand_over_paths.
        second.start(PROGRAM, {"/x/a.zud", "  /x/b c.rpp  ", "--settings-open"});
        QVERIFY(exits_within(second, 10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE(added.size(), 1);
        QCOMPARE(added[0], (QStringList{"/x/a.zud", "/x/b c.rpp"}));
        // raise runs when the connection is accepted, before anything is read, so it has surely
        // happened once the paths are there.
        QCOMPARE(raised, 1);

        // Options alone: the window comes forward, nothing is added.
        QProcess third;
        third.setProcessEnvironment(program_env(home.path(), rt.path()));
        third.start(PROGRAM, {"--settings-open"});
        QVERIFY(exits_within(third, 10000));
        QCOMPARE(third.exitCode(), 0);
        QTRY_COMPARE(raised, 2);
        // The message is not empty this time, but its only piece is an option, so no path is left
        // to call `add` with.
        QCOMPARE(added.size(), 1);
    }

    void twoProgramsAndAStaleSocket() {
        testing_support::TempHome home;
        RuntimeDir rt;
        const QString socket = rt.path() + "/quorvel.instance";

        QProcess first;
        first.setProcessEnvironment(program_env(home.path(), rt.path()));
        first.start(PROGRAM, {});
        // The file appears when the first copy starts listening; a second program started earlier
        // could find no server and become the running copy itself.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 10000);

        QProcess second;
        second.setProcessEnvironment(program_env(home.path(), rt.path()));
        second.start(PROGRAM, {home.path() + "/a.zud"});
        QVERIFY(exits_within(second, 10000));
        QCOMPARE(second.exitCode(), 0);
        // Taking a hand-over must not end the copy that receives it.
        QCOMPARE(first.state(), QProcess::Running);

        // The first copy dies and leaves its socket behind: the next start takes its place.
        first.kill();
        QVERIFY(exits_within(first, 5000));
        // kill gives the program no chance to clean up. The file must still be there, or the next
        // start would not meet a stale socket at all.
        QVERIFY(QFile::exists(socket));
        QProcess third;
        third.setProcessEnvironment(program_env(home.path(), rt.path()));
        third.start(PROGRAM, {});
        QTest::qWait(1500);
        // Had the third copy taken the dead socket for a running one, it would have handed over
        // and exited by now.
        QCOMPARE(third.state(), QProcess::Running);
        QProcess fourth;
        fourth.setProcessEnvironment(program_env(home.path(), rt.path()));
        fourth.start(PROGRAM, {});
        // The fourth start exits only because the third one answers, which shows that the stale
        // socket was really replaced and not just ignored.
        QVERIFY(exits_within(fourth, 10000));
        QCOMPARE(fourth.exitCode(), 0);
        third.terminate();
        // terminate is a request, so kill follows if it is not obeyed in time; the last wait lets
        // QProcess notice the end before it is destroyed.
        if (!exits_within(third, 5000)) third.kill();
        exits_within(third, 5000);
    }

    // A restarted copy waits for the previous one to give up the socket, then runs on its own.
    void restartedCopyWaitsForThePreviousOne() {
        testing_support::TempHome home;
        RuntimeDir rt;
        // Kept on the heap so that the previous copy can be made to quit in the middle of the
        // test.
        auto* previous = new QLocalServer;
        QVERIFY(quorvel::listen_single_instance(*previous, quorvel::instance_server_path()));
        int added = 0;
        QObject context;
        quorvel::serve_hand_overs(
            *previous, &context, [] {}, [&](const QStringList&) { ++added; }, [](const QStringList&) {});

        QProcess copy;
        copy.setProcessEnvironment(program_env(home.path(), rt.path()));
        copy.start(PROGRAM, {"--reopen-app-settings", "/x/a.zud"});
        QTest::qWait(1200);
        // A plain start would have handed over its path and exited by now; this one is still
        // probing the socket.
        QCOMPARE(copy.state(), QProcess::Running);
        delete previous;  // the previous copy quits
        // Probes are about 200 ms apart, so this leaves room for the one that fails and for the
        // start that follows it.
        QTest::qWait(2000);
        QCOMPARE(copy.state(), QProcess::Running);  // the running copy now
        // The probes carried no paths, and the copy kept "/x/a.zud" for itself instead of sending
        // it.
        QCOMPARE(added, 0);
        // The deleted server took its socket file with it, so this one was made by the new copy.
        QVERIFY(QFile::exists(rt.path() + "/quorvel.instance"));
        copy.terminate();
        if (!exits_within(copy, 5000)) copy.kill();
        exits_within(copy, 5000);
    }

    void buildFlavorWinsAnywhere() {
        QProcess p;
        // The flag stands behind a path, so it has to be looked for among all arguments and not
        // just in the first place.
        p.start(PROGRAM, {"/x/a.zud", "--build-flavor"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        // The whole output is compared, so nothing else may be printed to standard output before
        // the flavor.
        QCOMPARE(p.readAllStandardOutput(), QByteArray("ship\n"));
    }

    void mainWindowComesForward() {
        testing_support::TempHome home;
        Backend b;
        Shell shell(b);
        QWindow other;
        // The title begins with the main window's, which shows that findMainWindow wants the whole
        // title to match.
        other.setTitle("quorvel settings");
        other.show();
        QVERIFY(quorvel::findMainWindow() == nullptr);
        shell.raiseWindow();  // no main window: nothing happens

        QWindow main;
        main.setTitle("quorvel");
        main.show();
        QCOMPARE(quorvel::findMainWindow(), &main);
        main.setWindowStates(Qt::WindowMinimized);
        shell.raiseWindow();
        // Only the minimized state is checked; whether the window really becomes active is up to
        // the window system.
        QVERIFY(!(main.windowStates() & Qt::WindowMinimized));
    }
};

QUORVEL_TEST(SingleInstanceTest);
#include "single_instance_test.moc"
