// The history on its own, with stand-ins for the rest of the application: its file,
// the undo step a delete takes and what it keeps of the trash, putting a step back, the
// selection when the runner adds a conversion, and the notice of a history that cannot be saved.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include "app/backend/history/duzeza_history.hpp"
#include "app/backend/history/history_controller.hpp"
#include "app/testing/history_fakes.hpp"
#include "app/testing/testing.hpp"

namespace {

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

Conversion record(const QString& name, int run, const QString& source, const QString& output) {
    Conversion c;
    c.name = name;
    c.runId = run;
    c.source = source;
    c.output = output;
    c.folder = QFileInfo(output).absolutePath();
    c.when = "2024-05-01 10:00";
    c.summary = "Converted";
    return c;
}

// A trash that keeps what it takes in a folder of its own.
class BinTrash : public quorvel::Trash {
public:
    explicit BinTrash(const QString& bin) : bin_(bin) { QDir().mkpath(bin); }
    bool moveToTrash(const QString& path, QString* inTrash) override {
        const QString place = bin_ + "/" + QString::number(++count_) + "-" + QFileInfo(path).fileName();
        if (!QFile::rename(path, place)) return false;
        *inTrash = place;
        return true;
    }
    bool putBack(const QString& inTrash, const QString& path) override { return QFile::rename(inTrash, path); }
    bool removeForGood(const QString&) override { return false; }
    bool canRemove(const QString&) override { return true; }

private:
    QString bin_;
    int count_ = 0;
};

// The rest of the application as the history sees it: a configuration, a data folder, undo
// steps that hold their trashed items, and the notices it was asked to show.
struct Harness : peer_fakes::HistoryPeers {
    Harness() { takesSteps = true; }
    void wire(HistoryController& history) { history.setPeers(*this, *this, *this, *this); }
};

}  // namespace

class HistoryControllerTest : public QObject {
    Q_OBJECT
private slots:
    void theFileRoundTrips() {
        ConversionList list;
        Conversion a = record("Song\tA", 3, "/s/A.zud", "/o/A/A.rpp");
        a.summary = QString("2 tracks") + QChar(0x1f) + "1 audio file not found";
        a.severity = 1;
        a.unread = false;
        a.problem = "crash: the converter stopped";
        a.problemStage = "reading\nclips";
        a.problemSent = "2024-05-02";
        a.problemId = "1714-1";
        a.report = "/o/A/A-quorvel-report.txt";
        list << a << record("B", 2, "/s/B.zud", "");
        const std::string text = duzeza::history_text(list);
        QCOMPARE(QByteArray::fromStdString(text).count('\n'), 2);
        ConversionList back = duzeza::parse_history(text);
        QCOMPARE(back.size(), 2);
        QCOMPARE(back[0], a);
        QCOMPARE(back[1].output, QString());
        // Lines of 11 fields load with empty problem fields; 10 fields and blank lines are dropped.
        back = duzeza::parse_history("1\tw\tn\ts\to\tf\tr\tsum\t1\t0\t1\n\n1\tw\tn\ts\to\tf\tr\tsum\t1\t0\n");
        QCOMPARE(back.size(), 1);
        QVERIFY(back[0].ok && back[0].unread && back[0].problem.isEmpty());
        back = duzeza::parse_history("x\tw\tn\ts\to\tf\tr\tsum\tyes\tbad\t0\n");
        QCOMPARE(back[0].runId, 0);
        QVERIFY(!back[0].ok);
    }

    // A delete takes one undo step and keeps in it what went to the trash; putting the step
    // back brings the files and the record back. Without a step (the queue took none) the
    // files still go, and nothing is kept for an undo that will not come.
    void aDeleteKeepsItsTrashInItsUndoStep_data() {
        QTest::addColumn<bool>("takesSteps");
        QTest::newRow("with a step") << true;
        QTest::newRow("without a step") << false;
    }
    void aDeleteKeepsItsTrashInItsUndoStep() {
        QFETCH(bool, takesSteps);
        QTemporaryDir tmp;
        Harness h;
        h.takesSteps = takesSteps;
        h.dir = tmp.path().toStdString();
        HistoryController history;
        h.wire(history);
        history.setTrashForTest(std::make_shared<BinTrash>(tmp.path() + "/bin"));
        const QString out = tmp.path() + "/out/Song/Song.rpp";
        write(out, "project");
        write(tmp.path() + "/src/Song.zud", "session");
        ConversionsModel& m = history.conversionsForTest();
        m.loadAll({record("Song", 1, tmp.path() + "/src/Song.zud", out)});
        const HistoryController::Snap before = history.capture();
        QCOMPARE(before.convs.size(), 1);
        QVERIFY(before.trash.empty());

        QSignalSpy deleted(&history, &HistoryController::conversionsDeleted);
        history.markConversion(0, true);
        QCOMPARE(history.markedConversionCount(), 1);
        QCOMPARE(h.pushes, 1);
        history.deleteMarkedConversions();
        QCOMPARE(h.pushes, 2);
        QCOMPARE(deleted.count(), 1);
        QCOMPARE(deleted.at(0).at(0).toInt(), 1);
        QCOMPARE(deleted.at(0).at(1).toString(), QString());
        QVERIFY(!QFileInfo::exists(out));
        QCOMPARE(history.conversionCount(), 0);
        QCOMPARE(history.selectedConversion(), -1);
        if (!takesSteps) {
            QVERIFY(h.steps.empty());
            return;
        }
        QCOMPARE(h.steps.size(), std::size_t(2));
        QVERIFY(h.steps.front().empty());
        QCOMPARE(h.steps.back().size(), std::size_t(1));
        QCOMPARE(QDir::cleanPath(h.steps.back().front().path), QDir::cleanPath(tmp.path() + "/out/Song"));

        history.putBackTrash(h.steps.back());
        history.restoreConversions(before.convs);
        history.restoreMarks(before.marks);
        QVERIFY(QFileInfo::exists(out));
        QVERIFY(h.steps.back().front().inTrash.isEmpty());
        QCOMPARE(history.conversionCount(), 1);
        QCOMPARE(history.markedConversionCount(), 0);
        // A redo sends the same items to the trash again and notes their new places.
        history.trashAgain(h.steps.back());
        QVERIFY(!QFileInfo::exists(out));
        QVERIFY(!h.steps.back().front().inTrash.isEmpty());
    }

    // Putting a step back keeps what was read since: an undo does not make records unread.
    void aStepPutBackKeepsTheReadState() {
        QTemporaryDir tmp;
        Harness h;
        h.dir = tmp.path().toStdString();
        HistoryController history;
        h.wire(history);
        ConversionsModel& m = history.conversionsForTest();
        m.loadAll({record("A", 1, "/s/A.zud", "/o/A/A.rpp"), record("B", 1, "/s/B.zud", "/o/B/B.rpp")});
        const HistoryController::Snap step = history.capture();
        QCOMPARE(history.unreadCount(), 2);
        history.markAllRead();
        QCOMPARE(history.unreadCount(), 0);
        QSignalSpy changed(&history, &HistoryController::conversionsChanged);
        QSignalSpy selection(&history, &HistoryController::selectionChanged);
        history.restoreConversions(step.convs);
        QCOMPARE(history.unreadCount(), 0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(selection.count(), 1);
        // And it was saved: a fresh history reads the same.
        HistoryController again;
        h.wire(again);
        again.loadConversions();
        QCOMPARE(again.conversionsData().conversions.size(), 2);
        QCOMPARE(again.unreadCount(), 0);
    }

    // The runner's additions: the selection stays on the record it showed; a selected failure
    // (no output) is found again by its problem id only where the runner asks for that.
    void theSelectionFollowsItsRecordWhenTheRunnerAdds_data() {
        QTest::addColumn<bool>("selectFailure");
        QTest::addColumn<bool>("keepFailed");
        QTest::addColumn<bool>("kept");
        QTest::newRow("a converted one") << false << false << true;
        QTest::newRow("a failure, kept by id") << true << true << true;
        QTest::newRow("a failure, not looked for") << true << false << false;
    }
    void theSelectionFollowsItsRecordWhenTheRunnerAdds() {
        QFETCH(bool, selectFailure);
        QFETCH(bool, keepFailed);
        QFETCH(bool, kept);
        QTemporaryDir tmp;
        Harness h;
        h.dir = tmp.path().toStdString();
        HistoryController history;
        h.wire(history);
        Conversion failed = record("Broken", 1, "/s/Broken.zud", "");
        failed.ok = false;
        failed.severity = 2;
        failed.problemId = "p-1";
        history.conversionsForTest().loadAll({record("Old", 1, "/s/Old.zud", "/o/Old/Old.rpp"), failed});
        int row = -1;
        for (int r = 0; r < history.conversionCount(); ++r)
            if (history.conversionsData().at(r)->name == (selectFailure ? "Broken" : "Old")) row = r;
        QVERIFY(row >= 0);
        history.setSelectedConversion(row);
        const QString name = history.selectedReportTitle();

        history.beginRun();
        QCOMPARE(history.currentRunId(), 1);
        history.addConversion(record("New", history.currentRunId(), "/s/New.zud", "/o/New/New.rpp"), keepFailed);
        QCOMPARE(history.conversionsData().conversions.size(), 3);
        QCOMPARE(history.selectedConversion() >= 0, kept);
        if (kept) QCOMPARE(history.selectedReportTitle(), name);
        QVERIFY(QFileInfo::exists(tmp.path() + "/conversions.tsv"));
    }

    // A history that cannot be written says so once, until a save works again.
    void aHistoryThatCannotBeSavedSaysSoOnce() {
        QTemporaryDir tmp;
        Harness h;
        write(tmp.path() + "/taken", "a file where the folder should be");
        h.dir = (tmp.path() + "/taken").toStdString();
        HistoryController history;
        h.wire(history);
        history.conversionsForTest().loadAll({record("A", 1, "/s/A.zud", "/o/A/A.rpp")});
        history.saveConversions();
        history.saveConversions();
        QCOMPARE(h.notices.size(), 1);
        QVERIFY(h.notices.front().startsWith("The history of conversions could not be saved in "));
        h.dir = tmp.path().toStdString();
        history.saveConversions();
        h.dir = (tmp.path() + "/taken").toStdString();
        history.saveConversions();
        QCOMPARE(h.notices.size(), 2);
    }
};

QUORVEL_TEST(HistoryControllerTest);
#include "history_controller_test.moc"
