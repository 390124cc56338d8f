// The runner on its own, with stand-ins for the queue and the rest of the
// application: its surface, a checked row settled from its remembered verdict, the verdict
// going stale with its file, the counts kept from a queue file, a failed row, and the rows a
// report save takes.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/backend/history/history_controller.hpp"
#include "app/backend/runner/runner_controller.hpp"
#include "app/backend/settings/settings_controller.hpp"
#include "app/testing/runner_fakes.hpp"
#include "app/testing/surface_testing.hpp"
#include "app/testing/testing.hpp"

namespace {


// A runner over a queue of its own, the settings and history it is given, and stand-ins that
// write down the row and queue notices they were asked for.
struct Harness : peer_fakes::RunnerPeers {
    peer_fakes::SettingsPeers settingsPeers;
    peer_fakes::HistoryPeers historyPeers;
    SettingsController settings;
    HistoryController history;
    RunnerController runner{settings, history};

    Harness() {
        settingsPeers.rows = &queue;
        settings.setPeers(settingsPeers, settingsPeers, settingsPeers);
        history.setPeers(historyPeers, historyPeers, historyPeers, historyPeers);
        runner.setPeers(*this, *this, *this);
    }

    int add(const std::string& path, bool checked = true) {
        duzeza::QueueRow r;
        r.path = path;
        r.source = "protools";
        r.checked = checked;
        r.state = duzeza::RowChecking;
        queue.rows.push_back(r);
        return static_cast<int>(queue.rows.size()) - 1;
    }
};

bool write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

class RunnerControllerTest : public QObject {
    Q_OBJECT
private slots:
    void surfaceMatchesTheInterface() { surface_testing::checkQmlSurface(RunnerController::staticMetaObject, "backend.runner"); }

    // No plug-in has a stand-in in this build, whichever pair is asked; the answer is a slot.
    void noStandIns() {
        Harness h;
        QCOMPARE(h.runner.standInFor("Pro-Q 3", "ReaEQ"), std::string());
        QCOMPARE(h.runner.standInFor("", ""), std::string());
        QVERIFY(RunnerController::staticMetaObject.indexOfSlot("standInFor(std::string,std::string)") >= 0);
    }

    // A checked row takes its verdict's note, or none, with its file's size and time; the
    // row and the queue are told.
    void aCheckedRowSettlesFromItsVerdict() {
        struct Case {
            const char* name;
            QStringList notes;
            int state;
            const char* note;
        };
        const Case cases[] = {
            {"notes", {"2 plug-ins not carried", "1 fade clipped"}, duzeza::RowAttention, "2 plug-ins not carried"},
            {"clean", {}, duzeza::RowReady, ""},
        };
        for (const Case& c : cases) {
            QTemporaryDir dir;
            Harness h;
            const QString path = dir.path() + "/Song.zud";
            QVERIFY(write(path, "session"));
            SeededReport verdict;
            verdict.parsed = true;
            verdict.notes = c.notes;
            h.runner.rememberReport(path.toStdString(), verdict);
            const int row = h.add(path.toStdString());
            h.queue.rows[0].note = "was checking";

            h.runner.settleChecked(row);
            const duzeza::QueueRow& r = h.queue.rows[0];
            QVERIFY2(r.state == c.state, c.name);
            QCOMPARE(QString::fromStdString(r.note), QString(c.note));
            QCOMPARE(r.checked_size, 7);
            QVERIFY2(r.checked_mtime > 0, c.name);
            QCOMPARE(h.calls, QStringList({"row 0", "queue"}));
        }
        // A row that is no longer there is left alone.
        Harness h;
        h.runner.settleChecked(0);
        h.runner.failRow(-1, "gone");
        QVERIFY(h.calls.isEmpty());
    }

    // A verdict stands while its file keeps its size and time, and goes with a change; a
    // file stem's verdict stands in for a path without one; a queue file's counts show
    // until a verdict comes.
    void aVerdictFollowsItsFile() {
        QTemporaryDir dir;
        Harness h;
        const QString path = dir.path() + "/Mix.zud";
        QVERIFY(write(path, "one"));
        const std::string p = path.toStdString();
        QVERIFY(!h.runner.seedFresh(p));
        h.runner.keepCounts("p:" + duzeza::ascii_lower(p), "3 tracks");
        QCOMPARE(h.runner.rowCounts(p), QString("3 tracks"));

        SeededReport verdict;
        verdict.parsed = true;
        verdict.tracks = 1;
        h.runner.rememberReport(p, verdict);
        QVERIFY(h.runner.seedFresh(p));
        QVERIFY(h.runner.rowCounts(p).startsWith("1 track "));
        QVERIFY(write(path, "longer text"));
        QVERIFY(!h.runner.seedFresh(p));
        QVERIFY(!h.runner.seeded((dir.path() + "/Other.zud").toStdString()).parsed);
    }

    // A failed row keeps its reason; only its row is told.
    void aFailedRowKeepsItsReason() {
        Harness h;
        h.add("/s/A.zud");
        h.runner.failRow(0, "This session cannot be read.");
        QVERIFY(h.queue.rows[0].state == duzeza::RowFailed);
        QCOMPARE(h.queue.rows[0].note, std::string("This session cannot be read."));
        QCOMPARE(h.calls, QStringList({"row 0"}));
    }

    // A report save takes the marked rows when any are marked, else the rows that run.
    void reportsTakeTheMarkedRowsElseThoseThatRun() {
        struct Case {
            const char* name;
            std::vector<bool> checked;
            std::vector<int> marks;
            int count;
        };
        const Case cases[] = {
            {"none marked", {true, false, true}, {}, 2},
            {"marked unchecked", {true, false, true}, {1}, 1},
            {"two marked", {true, true, true}, {0, 2}, 2},
            {"empty", {}, {}, 0},
        };
        for (const Case& c : cases) {
            Harness h;
            for (std::size_t i = 0; i < c.checked.size(); ++i) h.add("/s/" + std::to_string(i) + ".zud", c.checked[i]);
            h.marks = c.marks;
            QVERIFY2(h.runner.reportableCount() == c.count, c.name);
        }
    }
};

QUORVEL_TEST(RunnerControllerTest);
#include "runner_controller_test.moc"
