// SIGTERM, SIGINT and SIGHUP end quorvel as a closed window does: status 0, no run marker,
// no instance socket, no check folders, no crash offer at the next start; during a run the
// converter is stopped and its partial output removed while finished conversions and the
// other rows are kept. SIGKILL still leaves the marker for the next start to find, and a
// second signal during the wind-down ends the process at once.
#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <csignal>

#include "app/backend/backend.hpp"
#include "app/shell/shell.hpp"
#include "app/testing/program_testing.hpp"
#include "app/shell/quit_signals.hpp"
#include "app/testing/testing.hpp"

using namespace program_testing;
using runner_testing::read_file;
using runner_testing::wait_for;
using runner_testing::write_file;

namespace {

// The environment variable that turns windDownChild into a program of its own: the HOME it
// runs in.
const char* const CHILD_HOME = "QUORVEL_WIND_DOWN_HOME";

// A session for the fake converter in the world's folder of sessions.
QString session(const AppWorld& w, const QString& name, const QString& mode) {
    QDir().mkpath(w.home.path() + "/s");
    const QString path = w.home.path() + "/s/" + name + ".zud";
    write_file(path, (mode + "\n").toUtf8());
    return path;
}

// This test program in a process of its own, running windDownChild in the world.
QProcess& start_run(AppWorld& w) {
    QProcessEnvironment env = w.env();
    env.insert(CHILD_HOME, w.home.path());
    return w.start({"quit_signals_test", "windDownChild"}, {}, QCoreApplication::applicationFilePath(), env);
}

QStringList history_sources(const AppWorld& w) {
    QStringList out;
    for (const QString& line : read_file(w.dataDir() + "/conversions.tsv").split('\n'))
        for (const QString& field : line.split('\t'))
            if (field.endsWith(".zud")) out << field;
    return out;
}

}  // namespace

class QuitSignalsTest : public QObject {
    Q_OBJECT
private slots:
    // An idle copy with a background check running, ended by each signal; SIGKILL, which
    // cannot be caught, for contrast.
    void aSignalEndsAnIdleCopyAsAClosedWindowDoes() {
        const struct {
            int sig;
            const char* name;
            bool clean;
        } cases[] = {{SIGTERM, "SIGTERM", true}, {SIGINT, "SIGINT", true}, {SIGHUP, "SIGHUP", true},
                     {SIGKILL, "SIGKILL", false}};
        for (const auto& c : cases) {
            AppWorld w;
            const QString checked = session(w, "Checked", "hang");
            QProcess& p = w.start({checked});
            QVERIFY2(w.running(p), c.name);
            QVERIFY2(wait_for([&] { return QFile::exists(checked + ".pid") && !w.checkFolders().isEmpty(); }), c.name);
            const long long check = pid_in(checked + ".pid");

            if (c.clean) {
                QVERIFY2(ends_cleanly_on(p, c.sig), c.name);
                QVERIFY2(!QFile::exists(w.marker()), c.name);
                QVERIFY2(!QFile::exists(w.socket()), c.name);
                QVERIFY2(w.checkFolders().isEmpty(), c.name);
                QVERIFY2(process_gone(check), c.name);
                QCOMPARE(w.queuePaths(), QStringList{checked});
            } else {
                ::kill(static_cast<pid_t>(p.processId()), c.sig);
                QVERIFY(exits_within(p, 10000));
                QCOMPARE(p.exitStatus(), QProcess::CrashExit);
                QVERIFY(QFile::exists(w.marker()));
                ::kill(static_cast<pid_t>(check), SIGKILL);  // the orphaned check
            }
            // The next start offers a crash report only after the uncaught signal.
            Backend next;
            Shell shell(next);
            QVERIFY2(shell.crashDetails().isEmpty() == c.clean, c.name);
        }
    }

    // A run of three rows ended by SIGTERM while the second is being written.
    void aSignalDuringARunCancelsIt() {
        AppWorld w;
        const QString done = session(w, "1-Done", "convert");
        const QString cut = session(w, "2-Cut", "partial");
        const QString left = session(w, "3-Left", "convert");
        QProcess& p = start_run(w);
        QStringList outs;
        QVERIFY(wait_for(
            [&] {
                outs = read_file(w.home.path() + "/s/outs.txt").split('\n');
                return QFile::exists(cut + ".pid") && QFile::exists(outs.value(1));
            },
            20000));
        const long long converter = pid_in(cut + ".pid");

        QVERIFY2(ends_cleanly_on(p, SIGTERM), p.readAll().constData());
        QVERIFY(process_gone(converter));
        QVERIFY(!QFile::exists(outs.value(1)));
        QVERIFY(QFile::exists(outs.value(0)));
        QCOMPARE(history_sources(w), QStringList{done});
        QCOMPARE(w.queuePaths(), (QStringList{cut, left}));
        QVERIFY(!QFile::exists(w.marker()));
        QVERIFY(w.checkFolders().isEmpty());
    }

    // A converter that shrugs SIGTERM off holds the wind-down up; a second signal does not wait.
    void aSecondSignalEndsAtOnce() {
        AppWorld w;
        const QString stubborn = session(w, "1-Stubborn", "stubborn");
        QProcess& p = start_run(w);
        QVERIFY(wait_for([&] { return QFile::exists(stubborn + ".pid"); }, 20000));
        const long long converter = pid_in(stubborn + ".pid");
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        QTest::qWait(400);
        QCOMPARE(p.state(), QProcess::Running);  // still waiting for the converter
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        QVERIFY(exits_within(p, 1000));
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        ::kill(static_cast<pid_t>(converter), SIGKILL);
    }

    // Not a test of its own: the body of the process the run tests start. It converts every
    // session in $HOME/s with the configured converter until a signal winds it down, after
    // writing the output path of each row to $HOME/s/outs.txt.
    void windDownChild() {
        const QByteArray home = qgetenv(CHILD_HOME);
        if (home.isEmpty()) QSKIP("runs only in the process the run tests start");
        qputenv("HOME", home);
        quorvel::catch_quit_signals();
        Backend b;
        Shell shell(b);
        quorvel::end_on_quit_signals(b);
        runner_testing::use_fake_harlune(b, QString::fromStdString(b.settings()->configForTest().get("converter.path", "")));
        const QString folder = QString::fromLocal8Bit(home) + "/s";
        QStringList outs;
        for (const QString& name : QDir(folder).entryList({"*.zud"}, QDir::Files, QDir::Name)) {
            const int row = runner_testing::add_row(b, folder + "/" + name);
            outs << QString::fromStdString(b.queue()->queueData().resolve_out(static_cast<std::size_t>(row)));
        }
        QVERIFY(write_file(folder + "/outs.txt", outs.join('\n').toUtf8()));
        b.runner()->convert();
        QVERIFY(b.runner()->converting());
        QCOMPARE(QCoreApplication::exec(), 0);
    }
};

QUORVEL_TEST(QuitSignalsTest);
#include "quit_signals_test.moc"
