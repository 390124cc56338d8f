// The run marker: written at start, following the application's state, read back after an
// unexpected end with the crash details and the offer, the usage event, and removed when
// the process ends on purpose.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>
#include <sys/wait.h>
#include <unistd.h>

#include "app/backend/backend.hpp"
#include "app/shell/shell.hpp"
#include "app/shell/restart.hpp"
#include "app/testing/shell_test_http.hpp"
#include "app/testing/testing.hpp"

namespace {

// Tests use this path before a Backend exists to ask for it.
QString data_dir(const testing_support::TempHome& home) { return home.path() + "/.config/quorvel"; }

// Creates the folder first, because the tests call this before the Backend has made it. The file
// is flushed and closed when it goes out of scope.
void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// A file that cannot be opened reads as empty, so a missing marker shows up as a failed
// comparison.
QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Spells out the expected text with its version and build instead of calling the Shell, so a
// change to either the wording or the numbers fails the tests.
QString details(const char* phrase) {
    return QStringLiteral("quorvel 1.2 (build 340) | %1 | closed unexpectedly %2")
        .arg(QSysInfo::prettyProductName(), QString::fromLatin1(phrase));
}

}  // namespace

// The check runs in the Shell's constructor, so a test that needs an old marker or a setting
// writes the file before it builds the Backend and the Shell.
class RunMarkerTest : public QObject {
    Q_OBJECT
private slots:
    void cleanStart() {
        testing_support::TempHome home;
        Backend b;
        Shell shell(b);
        // Attaching the spy after construction is early enough, since the offer is sent 1500 ms
        // later from the event loop.
        QSignalSpy offer(&shell, &Shell::lastRunEndedUnexpectedly);
        QCOMPARE(read(data_dir(home) + "/running.json"), QByteArray("{\"during\":\"idle\"}"));
        QVERIFY(shell.crashDetails().isEmpty());
        // Waits past the 1500 ms delay, so an offer sent by mistake would have been counted.
        QTest::qWait(1700);
        QCOMPARE(offer.size(), 0);
    }

    void markerFoundAtStart() {
        struct Case {
            QByteArray marker;
            const char* phrase;
        };
        // Besides the three known words, the rows cover a word in the wrong case, a number, an
        // empty file and a valid marker of more than 5000 bytes. The last is cut at the 4096 bytes
        // read, so its word is lost although it comes first.
        const Case cases[] = {
            {"{\"during\":\"converting\"}", "while converting"},
            {"{\"during\":\"scanning\"}", "while scanning the library"},
            {"{\"during\":\"idle\"}", "with nothing running"},
            {"{\"during\":\"Converting\"}", "doing something not recorded"},
            {"{\"during\":5}", "doing something not recorded"},
            {"", "doing something not recorded"},
            {"{\"during\":\"converting\",\"pad\":\"" + QByteArray(5000, 'x') + "\"}", "doing something not recorded"},
        };
        for (const Case& c : cases) {
            testing_support::TempHome home;
            put(data_dir(home) + "/running.json", c.marker);
            Backend b;
            Shell shell(b);
            QCOMPARE(shell.crashDetails(), details(c.phrase));
            QCOMPARE(shell.crashDetailsFor("unknown"), details("doing something not recorded"));
            // By now the constructor has replaced the old marker with the state of this run.
            QCOMPARE(read(data_dir(home) + "/running.json"), QByteArray("{\"during\":\"idle\"}"));
        }
    }

    void offerComesAfterAMoment() {
        testing_support::TempHome home;
        put(data_dir(home) + "/running.json", "{\"during\":\"converting\"}");
        QElapsedTimer t;
        // The clock starts before the Shell does, so the time measured cannot be shorter than the
        // real delay. The limit of 1400 ms leaves room for a coarse timer that fires a little
        // before 1500 ms.
        t.start();
        Backend b;
        Shell shell(b);
        QSignalSpy offer(&shell, &Shell::lastRunEndedUnexpectedly);
        QVERIFY(offer.wait(10000));
        QVERIFY(t.elapsed() >= 1400);
        // The further wait shows that the offer is not repeated.
        QTest::qWait(300);
        QCOMPARE(offer.size(), 1);
    }

    void noOfferWhenSwitchedOff() {
        testing_support::TempHome home;
        put(data_dir(home) + "/quorvel.cfg", "crash.offer = false\n");
        put(data_dir(home) + "/running.json", "{\"during\":\"scanning\"}");
        Backend b;
        Shell shell(b);
        QSignalSpy offer(&shell, &Shell::lastRunEndedUnexpectedly);
        // Switching the offer off silences the signal, but the details can still be asked for.
        QCOMPARE(shell.crashDetails(), details("while scanning the library"));
        QTest::qWait(1700);
        QCOMPARE(offer.size(), 0);
    }

    void usageEventWithConsent() {
        shell_test::HttpServer web;
        // The second pass has consent but an empty install id, and must send nothing.
        for (bool install : {true, false}) {
            testing_support::TempHome home;
            put(data_dir(home) + "/quorvel.cfg", "usage.share = true\nusage.install = " +
                                                     QByteArray(install ? "1b4e28ba-2fa1-11d2-883f-0016d3cca427" : "") +
                                                     "\nweb.service = " + web.base().toUtf8() + "\ncrash.offer = false\n");
            put(data_dir(home) + "/running.json", "{\"during\":\"scanning\"}");
            // One server serves both passes, so requests are counted from here and not from zero.
            const int before = web.requests().size();
            Backend b;
            Shell shell(b);
            // The event is posted 3000 ms after the start, and the rest of the wait gives the
            // request time to arrive.
            QTest::qWait(3600);
            if (!install) {
                QCOMPARE(web.requests().size(), before);
                continue;
            }
            QCOMPARE(web.requests().size(), before + 1);
            const shell_test::Request& r = web.requests().last();
            QCOMPARE(r.method, QByteArray("POST"));
            QCOMPARE(r.path, QByteArray("/v1/usage"));
            const QJsonObject env = QJsonDocument::fromJson(r.body).object();
            QCOMPARE(env["event"].toString(), QString("app-ended-unexpectedly"));
            QCOMPARE(env["during"].toString(), QString("scanning"));
            QCOMPARE(env["schema"].toString(), QString("quorvel-usage 1"));
            QCOMPARE(env["install"].toString(), QString("1b4e28ba-2fa1-11d2-883f-0016d3cca427"));
        }
    }

    void offerSwitch() {
        testing_support::TempHome home;
        Backend b;
        Shell shell(b);
        const QByteArray cfg = read(data_dir(home) + "/quorvel.cfg");
        QSignalSpy changed(&b, &Backend::crashOfferChanged);
        b.setCrashOffer(true);  // already the default
        QCOMPARE(changed.size(), 0);
        // Setting the value it already has must neither send the signal nor rewrite the file.
        QCOMPARE(read(data_dir(home) + "/quorvel.cfg"), cfg);
        b.setCrashOffer(false);
        QCOMPARE(changed.size(), 1);
        QVERIFY(read(data_dir(home) + "/quorvel.cfg").contains("crash.offer = false"));
        QVERIFY(!b.crashOffer());
    }

    void markerFollowsTheRun() {
        testing_support::TempHome home;
        Backend b;
        Shell shell(b);
        const QString marker = data_dir(home) + "/running.json";
        b.runner()->setConvertingForTest(true);
        // The marker is refreshed by a two-second timer, so the test keeps looking until the word
        // appears instead of reading once.
        QTRY_COMPARE_WITH_TIMEOUT(read(marker), QByteArray("{\"during\":\"converting\"}"), 10000);
        b.runner()->setConvertingForTest(false);
        QTRY_COMPARE_WITH_TIMEOUT(read(marker), QByteArray("{\"during\":\"idle\"}"), 10000);
    }

    // A restart that cannot wait for the event loop ends the process at once: the marker
    // goes first, so the next start offers no report of a crash.
    void processEndedAtOnceLeavesNoMarker() {
        testing_support::TempHome home;
        const QString marker = data_dir(home) + "/running.json";
        put(marker, "{\"during\":\"idle\"}");
        // The name is encoded before the fork, which leaves the child nothing to do but end.
        const QByteArray path = QFile::encodeName(marker);
        const pid_t child = ::fork();
        // The child is a copy of the whole test process. The call must not return there, or the
        // child would carry on with the rest of this test.
        if (child == 0) quorvel::end_process_now(path);
        int status = -1;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // The child has to exit by itself with code 0. A death by signal would fail here.
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QVERIFY(!QFile::exists(marker));
        // A new start over the same home finds no marker and so has no crash to describe.
        Backend b;
        Shell shell(b);
        QVERIFY(shell.crashDetails().isEmpty());
    }
};

QUORVEL_TEST(RunMarkerTest);
#include "run_marker_test.moc"
