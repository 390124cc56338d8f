// Start-up: the text size from the configuration, the screenshot hook under a virtual X
// server (with the window, the icon and a clean quit), and the pan-cursor dump.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/stat.h>

#include "app/state/duzeza_files.hpp"
#include "app/shell/shell_main.hpp"
#include "app/testing/program_testing.hpp"
#include "app/testing/testing.hpp"

namespace {

const QString PROGRAM = QStringLiteral(QUORVEL_BIN "/quorvel");

// Keeps the two scale variables as they were.
struct ScaleEnv {
    QByteArray factor = qgetenv("QT_SCALE_FACTOR"), marker = qgetenv("QUORVEL_TEXT_SCALE");
    bool hadFactor = qEnvironmentVariableIsSet("QT_SCALE_FACTOR"), hadMarker = qEnvironmentVariableIsSet("QUORVEL_TEXT_SCALE");
    ~ScaleEnv() {
        hadFactor ? qputenv("QT_SCALE_FACTOR", factor) : qunsetenv("QT_SCALE_FACTOR");
        hadMarker ? qputenv("QUORVEL_TEXT_SCALE", marker) : qunsetenv("QUORVEL_TEXT_SCALE");
    }
};

QProcessEnvironment program_env(const QString& home, const QString& runtime) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_RUNTIME_DIR", runtime);
    return env;
}

QString private_dir(QTemporaryDir& d) {
    ::chmod(QFile::encodeName(d.path()).constData(), 0700);
    return d.path();
}

}  // namespace

class ShellMainTest : public QObject {
    Q_OBJECT
private slots:
    void scaleFactorOfAStoredSize() {
        const std::pair<const char*, const char*> cases[] = {
            {"125", "1.25"}, {"150", "1.5"}, {"100", ""}, {"120", ""}, {"1.25", ""}, {"", ""}, {" 125", ""},
        };
        for (const auto& [stored, factor] : cases) QCOMPARE(quorvel::scale_factor_for(stored), QString(factor));
    }

    void textSizeBeforeTheApplicationExists() {
        QTemporaryDir data;
        const std::string dir = data.path().toStdString();
        auto configure = [&](const char* scale) {
            duzeza::write_text_file(dir + "/quorvel.cfg", std::string("ui.text_scale = ") + scale + "\n");
        };
        struct Case {
            const char* stored;          // nullptr: no configuration file
            const char* factorBefore;    // nullptr: unset
            bool markerBefore;
            const char* factorAfter;     // nullptr: unset
            bool markerAfter;
        };
        const Case cases[] = {
            {"125", nullptr, false, "1.25", true},
            {"150", nullptr, false, "1.5", true},
            {"100", nullptr, false, nullptr, false},
            {"125", "2", false, "2", false},          // the user's own factor wins
            {"100", "1.25", true, nullptr, false},    // an inherited factor of ours is dropped
            {"150", "1.25", true, "1.5", true},
            {nullptr, nullptr, false, nullptr, false},
        };
        for (const Case& c : cases) {
            ScaleEnv keep;
            QFile::remove(data.path() + "/quorvel.cfg");
            if (c.stored) configure(c.stored);
            c.factorBefore ? qputenv("QT_SCALE_FACTOR", c.factorBefore) : qunsetenv("QT_SCALE_FACTOR");
            c.markerBefore ? qputenv("QUORVEL_TEXT_SCALE", "1") : qunsetenv("QUORVEL_TEXT_SCALE");
            quorvel::apply_text_scale(dir);
            QCOMPARE(qEnvironmentVariableIsSet("QT_SCALE_FACTOR"), c.factorAfter != nullptr);
            if (c.factorAfter) QCOMPARE(qgetenv("QT_SCALE_FACTOR"), QByteArray(c.factorAfter));
            QCOMPARE(qEnvironmentVariableIsSet("QUORVEL_TEXT_SCALE"), c.markerAfter);
        }
    }

    void shotStem() {
        QCOMPARE(quorvel::shot_stem("/t/shot.png"), QString("/t/shot"));
        QCOMPARE(quorvel::shot_stem("/t/SHOT.PNG"), QString("/t/SHOT"));
        QCOMPARE(quorvel::shot_stem("/t/shot.jpg"), QString("/t/shot.jpg"));
    }

    // The window opens on a virtual X server, the screenshot is saved and the program quits
    // with 0, leaving no run marker.
    void screenshotUnderXvfb() {
        const QString xvfb = QStandardPaths::findExecutable("xvfb-run");
        if (xvfb.isEmpty()) QSKIP("xvfb-run is not installed");
        QTemporaryDir home, runtime, out;
        QProcessEnvironment env = program_env(home.path(), private_dir(runtime));
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("ZUD_SHOT", out.path() + "/shot.PNG");
        env.insert("ZUD_SHOT_MS", "1500");
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(xvfb, {"-a", PROGRAM});
        QVERIFY(p.waitForFinished(60000));
        const QByteArray err = p.readAllStandardError();
        QVERIFY2(p.exitCode() == 0, err.constData());
        QVERIFY(err.contains("ZUD_SHOT saved: " + QFile::encodeName(out.path()) + "/shot.PNG"));
        const QImage shot(out.path() + "/shot.PNG");
        // xvfb-run's screen is 1280 x 1024: too narrow for 1370, so the window opens at its least size.
        QCOMPARE(shot.size(), QSize(1280, 680));
        QVERIFY(!QImage(out.path() + "/shot-icon.png").isNull());
        QVERIFY(!QFile::exists(home.path() + "/.config/quorvel/running.json"));
        QVERIFY(QFile::exists(home.path() + "/.config/quorvel/quorvel.cfg"));
    }

    // {first start, hand-over from another folder} x four spellings of a path: one queue row
    // each whose path is absolute and which a restart from a third folder still finds. A row
    // stored relative, as before, is not found from there.
    void commandLinePathsAreQueuedInFull() {
        QTemporaryDir tmp;
        const QString root = program_testing::real(tmp.path());
        for (const char* d : {"a", "b", "c", "x"}) QDir().mkpath(root + "/" + d);
        for (const char* f : {"a/song.zud", "b/song.zud", "x/song.zud"})
            runner_testing::write_file(root + "/" + f, "plain\n");
        const std::pair<QString, QString> spellings[] = {
            {"song.zud", root + "/a/song.zud"},
            {"./song.zud", root + "/a/song.zud"},
            {"../b/song.zud", root + "/b/song.zud"},
            {root + "/x/song.zud", root + "/x/song.zud"},
        };
        // A restart from the third folder, ended by SIGTERM: the note its queue row is saved with.
        auto note_after_restart = [&](program_testing::AppWorld& w) {
            QProcess& again = w.start({}, root + "/c");
            if (!w.running(again)) return QString("(no restart)");
            QTest::qWait(1500);  // the rows' first checks
            if (!program_testing::ends_cleanly_on(again, SIGTERM)) return QString("(no clean end)");
            const auto rows = w.queue();
            return rows.size() == 1 ? QString::fromStdString(rows[0].row.note) : QString("(%1 rows)").arg(rows.size());
        };
        for (bool handOver : {false, true})
            for (const auto& [arg, full] : spellings) {
                const QByteArray what = (handOver ? "hand-over of " : "first start with ") + arg.toUtf8();
                program_testing::AppWorld w;
                QProcess* copy = &w.start(handOver ? QStringList{} : QStringList{arg}, root + (handOver ? "/b" : "/a"));
                QVERIFY2(w.running(*copy), what);
                if (handOver) {
                    QProcess& second = w.start({arg}, root + "/a");
                    QVERIFY2(program_testing::exits_within(second, 10000) && second.exitCode() == 0, what);
                }
                QVERIFY2(runner_testing::wait_for([&] { return !w.queuePaths().isEmpty(); }), what);
                QVERIFY2(program_testing::ends_cleanly_on(*copy, SIGTERM), what);
                QCOMPARE(w.queuePaths(), QStringList{full});
                const QString note = note_after_restart(w);
                QVERIFY2(note.isEmpty(), (what + ": " + note.toUtf8()).constData());
                QCOMPARE(w.queuePaths(), QStringList{full});
            }

        program_testing::AppWorld before;
        runner_testing::write_file(before.dataDir() + "/queue.tsv", "song.zud\t1\t\t\t\n");
        QVERIFY(note_after_restart(before).contains("not found"));
    }

    void panCursorDump() {
        QTemporaryDir home, runtime, out;
        QProcessEnvironment env = program_env(home.path(), private_dir(runtime));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ZUD_DUMP_PAN", out.path() + "/pan");
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(PROGRAM, {});
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
        const QStringList files = QDir(out.path() + "/pan").entryList({"pan_ax*_*.png"}, QDir::Files);
        QCOMPARE(files.size(), 27);
        QVERIFY(files.contains("pan_ax3_8.png"));
        QVERIFY(!QFile::exists(home.path() + "/.config/quorvel"));  // no Backend was made
    }
};

QUORVEL_TEST(ShellMainTest);
#include "shell_main_test.moc"
