// The queue as the interface drives it through the Backend: adding files, the list model
// under a model tester, the queue file across a restart of the program, marks, find and
// list places, and the undo history through scripted edits.
#include <QAbstractItemModelTester>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <sys/stat.h>

#include "app/backend/backend.hpp"
#include "app/backend/queue/queue_model.hpp"
#include "app/state/duzeza_daws.hpp"
#include "app/testing/testing.hpp"

namespace {

// Makes the parent folders first, because QFile::open does not create them. The file closes when f
// leaves scope, so the bytes are on disk for whatever reads the path next. A failed QVERIFY here
// records the failure and returns from this helper only; the calling test goes on.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A head that reads as a Pro Tools session.
QByteArray session_bytes() { return QByteArray("\x03") + "0010111100101010" + QByteArray(40, 'x'); }

// Appends to paths instead of replacing it, in the order of names, so two calls with different
// folders build one list to add. A name may hold a subfolder, since write() makes it.
QString sessions_in(const QString& folder, const QStringList& names, QStringList& paths) {
    for (const QString& n : names) {
        paths << folder + "/" + n;
        write(paths.back(), session_bytes());
    }
    return folder;
}

// Gives the session's own name, not the name a rename sets. There is no range check, so row must
// be in the queue.
QString row_name(Backend& b, int row) { return QString::fromStdString(b.queue()->queueData().rows[static_cast<std::size_t>(row)].name); }

// "in step" and the depth of each side, from the developer line.
bool in_step(Backend& b, int undo, int redo) {
    // QString::arg replaces every %1 at once, so each pattern asks for eleven equal counts. With
    // undo = 6 the line must hold "= 6 6 6 6 6 6 6 6 6 6 6 |"; a single history list of another
    // depth breaks the match.
    const QString line = b.queue()->devUndoSizes();
    const QString u = QString("= %1 %1 %1 %1 %1 %1 %1 %1 %1 %1 %1 |").arg(undo);
    const QString r = QString("redo = %1 %1 %1 %1 %1 %1 %1 %1 %1 %1 %1 |").arg(redo);
    return line.contains(u) && line.contains(r) && line.endsWith("in step");
}

}  // namespace

// Qt Test runs each private slot as a case of its own. Every case makes its TempHome before its
// Backend, so the home folder is there when the Backend starts and outlives it. The runner's test
// switch stands in for a run wherever a locked queue is needed, so no conversion has to start.
class QueueBackendTest : public QObject {
    Q_OBJECT
private slots:
    void addingSortsOutWhatMayBeQueued() {
        testing_support::TempHome home;
        Backend b;
        // Watches the model through all the edits below and turns any notice that does not fit the
        // rows into a test failure.
        QAbstractItemModelTester tester(static_cast<QAbstractItemModel*>(b.queue()->queueModel()),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QString d = home.path() + "/s";
        QStringList paths;
        sessions_in(d, {"Song.zud"}, paths);
        write(d + "/Empty.zud", "");
        write(d + "/Wave.zud", "RIFF....WAVEfmt " + QByteArray(40, '\0'));
        write(d + "/Notes", "plain words that match nothing known");
        // The bytes are the same as Song.zud's, so the refusal below can only come from the name,
        // and the upper-case ending counts as well.
        write(d + "/Old.PTF", session_bytes());
        QSignalSpy older(b.queue(), &QueueController::olderSessionsRefused);
        QSignalSpy refused(b.queue(), &QueueController::projectsRefused);
        b.queue()->addPaths({d + "/Old.PTF"});
        QCOMPARE(b.queue()->queueCount(), 0);
        // An add that queues nothing leaves no undo step behind.
        QVERIFY(!b.queue()->canUndo());
        QCOMPARE(older.count(), 1);
        QCOMPARE(older.at(0).at(0).toStringList(), QStringList{"Old.PTF"});

        // Five paths give two rows: Empty and Wave are refused, and the doubled slash in the last
        // path still names Song, which is not added again. Notes is queued although its content
        // matches nothing known.
        b.queue()->addPaths({paths[0], d + "/Empty.zud", d + "/Wave.zud", d + "/Notes", d + "//Song.zud"});
        QCOMPARE(b.queue()->queueCount(), 2);
        QCOMPARE(row_name(b, 0), QString("Song"));
        QCOMPARE(row_name(b, 1), QString("Notes"));
        QCOMPARE(refused.count(), 1);
        // One signal covers the whole batch, with an entry for each refused file made of its name
        // and the reason.
        QCOMPARE(refused.at(0).at(0).toStringList(),
                 (QStringList{"Empty.zud, empty file (0 bytes)", "Wave.zud, damaged or incomplete file"}));
        QVERIFY(b.queue()->allQueued({paths[0]}));
        // The folder itself does not count as queued, even with a session from it in the queue.
        QVERIFY(!b.queue()->allQueued({d}));
        // Both rows came from one add, so one undo empties the queue.
        b.queue()->undo();
        QCOMPARE(b.queue()->queueCount(), 0);
    }

    void dropsCompareAsTheFileSystemDoes() {
        testing_support::TempHome home;
        Backend b;
        QStringList paths;
        // The names differ in case only, so this needs a file system that tells them apart;
        // otherwise the second write would land on the first file.
        sessions_in(home.path() + "/s", {"Take.zud", "take.zud"}, paths);
        b.queue()->addPaths({paths[0]});
        QVERIFY(b.queue()->allQueued({paths[0]}));
        // On Linux the two spellings are two sessions: a drop of the other adds it.
        QVERIFY(!b.queue()->allQueued({paths[1]}));
        b.queue()->addPaths({paths[1]});
        QCOMPARE(b.queue()->queueCount(), 2);
    }

    void renamesAndDuplicatesWaitWhileLocked() {
        testing_support::TempHome home;
        Backend b;
        QStringList paths;
        // Two folders with one file name each: the rows have different paths but the same output
        // name, which is what makes them collide once they share a destination.
        sessions_in(home.path() + "/a", {"Song.zud"}, paths);
        sessions_in(home.path() + "/b", {"Song.zud"}, paths);
        b.queue()->addPaths(paths);
        b.queue()->setRowName(1, "Other");
        QCOMPARE(b.queue()->queueData().rows[1].rename, std::string("Other"));
        // Locks the queue as a run would. The rename that follows is dropped without effect, not
        // kept for later.
        b.runner()->setConvertingForTest(true);
        b.queue()->setRowName(1, "Locked");
        QCOMPARE(b.queue()->queueData().rows[1].rename, std::string("Other"));
        b.runner()->setConvertingForTest(false);
        // An empty name clears the rename. It also gives both rows the output name Song again,
        // which the collision below depends on.
        b.queue()->setRowName(1, "");
        QCOMPARE(b.queue()->queueData().rows[1].rename, std::string());

        // Both rows write one file in one custom folder: the extra goes only when unlocked.
        b.settings()->setDestMode(2);
        b.settings()->setDestPath(home.path() + "/out");
        // Counts the rows that take part in a collision, not the collisions: one clash between two
        // rows gives 2.
        QCOMPARE(b.queue()->collisionRowCount(), 2);
        // Marking the collisions marks the two colliding rows and nothing else.
        b.queue()->markAllCollisions();
        QCOMPARE(b.queue()->queueMarkedCount(), 2);
        QVERIFY(b.queue()->queueMarked(0) && b.queue()->queueMarked(1));
        b.runner()->setConvertingForTest(true);
        b.queue()->removeDuplicates();
        QCOMPARE(b.queue()->queueCount(), 2);
        b.runner()->setConvertingForTest(false);
        // Of the two rows writing the same file one stays, so a set of duplicates never loses its
        // last row.
        b.queue()->removeDuplicates();
        QCOMPARE(b.queue()->queueCount(), 1);
    }

    void largeAddsAsk() {
        testing_support::TempHome home;
        Backend b;
        QStringList paths;
        // Only path strings are made, no files: the question depends on how many paths come in.
        for (int i = 0; i < 501; ++i) paths << home.path() + QString("/s/S%1.zud").arg(i);
        QSignalSpy asked(b.queue(), &QueueController::bigAddAsked);
        b.queue()->addBatch(paths.mid(0, 500));
        QCOMPARE(asked.count(), 0);
        // The limit lies between the two calls: 500 paths pass without a question, 501 raise it,
        // and the signal carries that number.
        b.queue()->addBatch(paths);
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked.at(0).at(0).toInt(), 501);
        b.queue()->cancelBigAdd();
        // After the cancel there is no batch waiting, so confirming must not raise the question a
        // second time.
        b.queue()->confirmBigAdd();
        QCOMPARE(asked.count(), 1);
    }

    void droppedFoldersComeInNaturalOrder() {
        testing_support::TempHome home;
        Backend b;
        const QString d = home.path() + "/drop";
        QStringList paths;
        // "Take 10" is listed first on purpose. Natural order compares the numbers, 2 before 10,
        // where plain text order would put 10 first. The .ptf file and the copy under Session File
        // Backups must stay out of the queue.
        sessions_in(d, {"Take 10.zud", "Take 2.zud", "Old.ptf", "Session File Backups/Take 2.zud"}, paths);
        // Other cases switch on the pair from reaper to protools before they queue .rpp files.
        // This one does not, and the project is not among the two rows.
        write(d + "/Mine.rpp", QByteArray("<REAPER_PROJECT 0.1 \"7.0\" 0\n") + QByteArray(40, ' '));
        b.queue()->addUrls({QUrl::fromLocalFile(d)});
        QCOMPARE(b.queue()->queueCount(), 2);
        QCOMPARE(row_name(b, 0), QString("Take 2"));
        QCOMPARE(row_name(b, 1), QString("Take 10"));
    }

    void theListModelStaysConsistent() {
        testing_support::TempHome home;
        // This setting belongs to the whole process, not to the Backend, so the case turns it off
        // again at its end to keep it from the cases that follow.
        duzeza::set_pair_available("reaper", "protools", true);
        Backend b;
        auto* model = static_cast<QAbstractItemModel*>(b.queue()->queueModel());
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringList paths;
        sessions_in(home.path() + "/s", {"B.zud", "A.zud", "C.zud"}, paths);
        b.queue()->addPaths(paths);
        write(home.path() + "/s/P.rpp", "<REAPER_PROJECT 0.1 \"6.0\"\n" + QByteArray(40, ' '));
        b.queue()->addPaths({home.path() + "/s/P.rpp"});
        // The same path is offered before the file exists and again once it does; it must end up
        // as a single row.
        b.queue()->addPaths({home.path() + "/s/D.zud"});
        write(home.path() + "/s/D.zud", session_bytes());
        b.queue()->addPaths({home.path() + "/s/D.zud"});
        QCOMPARE(b.queue()->queueCount(), 5);
        // D was added after P but sits at row 3, before it: a new session joins the end of its own
        // bucket, giving B, A, C, D, P.
        QCOMPARE(model->data(model->index(3, 0), Qt::UserRole + 1).toString(), QString("D"));
        // Row 5 is one past the end, so index() gives an invalid index and data() an invalid
        // value. The next two checks ask for roles on either side of the range in use, UserRole +
        // 1 to UserRole + 27.
        QVERIFY(!model->data(model->index(5, 0), Qt::UserRole + 1).isValid());
        QVERIFY(!model->data(model->index(0, 0), Qt::UserRole).isValid());
        QVERIFY(!model->data(model->index(0, 0), Qt::UserRole + 28).isValid());
        QCOMPARE(model->roleNames().value(Qt::UserRole + 25), QByteArray("ownDests"));
        QCOMPARE(model->roleNames().value(Qt::UserRole + 26), QByteArray("hasSettings"));
        QCOMPARE(model->roleNames().value(Qt::UserRole + 27), QByteArray("custom"));

        // A mark on the last row gives the following moves, sort and removals something to carry
        // along.
        b.queue()->setQueueMarked(4, true);
        // B, A, C, D, P becomes A, C, D, B, P: the target is the row's index after the move.
        b.queue()->moveRow(0, 3);
        QCOMPARE(row_name(b, 3), QString("B"));
        b.queue()->sortQueue(0, false);
        QCOMPARE(row_name(b, 0), QString("A"));
        QCOMPARE(row_name(b, 4), QString("P"));
        // The copy goes in right after its row, which is why row 1 is the one renamed next. Its
        // own name also keeps removeDuplicates from taking it later.
        b.queue()->duplicateRow(0);
        b.queue()->setRowName(1, "A copy");
        b.queue()->moveBucket("reaper", 0);
        QCOMPARE(row_name(b, 0), QString("P"));
        b.queue()->setBucketFolded("protools", true);
        b.queue()->removeRow(0);
        // The first undo brings P back. The second undo and the redo cancel each other out.
        b.queue()->undo();
        b.queue()->undo();
        b.queue()->redo();
        b.queue()->removeDuplicates();
        b.queue()->removeBucket("protools");
        b.queue()->undo();
        b.queue()->clearQueue();
        b.queue()->undo();
        // Five added rows and the copy of A make six, so the bucket removal and the clear were
        // both taken back in full.
        QCOMPARE(b.queue()->queueCount(), 6);
        duzeza::set_pair_available("reaper", "protools", false);
    }

    void undoOfASortGivesOnlyMoves() {
        testing_support::TempHome home;
        Backend b;
        auto* model = static_cast<QAbstractItemModel*>(b.queue()->queueModel());
        QStringList paths;
        sessions_in(home.path() + "/s", {"C.zud", "A.zud", "D.zud", "B.zud"}, paths);
        b.queue()->addPaths(paths);
        b.queue()->sortQueue(0, false);
        // The spies are set up after the sort, so they see the undo alone. It has to lead from A,
        // B, C, D back to C, A, D, B.
        QSignalSpy moved(model, &QAbstractItemModel::rowsMoved);
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        QSignalSpy bulk(b.queue(), &QueueController::bulkQueueChangeChanged);
        b.queue()->undo();
        QCOMPARE(row_name(b, 0), QString("C"));
        QCOMPARE(row_name(b, 3), QString("B"));
        // Moves let the views keep their rows. A reset, or removals with inserts, would reach the
        // same order but make the views build rows anew.
        QVERIFY(moved.count() > 0);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(bulk.count(), 0);
    }

    void scriptedEditsKeepUndoInStep() {
        testing_support::TempHome home;
        Backend b;
        QStringList paths;
        sessions_in(home.path() + "/s", {"One.zud", "Two.zud", "Three.zud"}, paths);
        QVERIFY(in_step(b, 0, 0));
        b.queue()->addPaths(paths);
        b.queue()->setChecked(1, false);
        b.queue()->setRowName(0, "First");
        b.queue()->setQueueMarked(2, true);
        b.queue()->setRowOverride(2, "fx.bypassed", "2");
        b.settings()->setFlag("content.no_click", true);
        // Six edits, six steps: the add, the tick, the rename, the mark, the override and the
        // settings flag each count as one.
        QVERIFY(in_step(b, 6, 0));
        // Setting the flag to the value it has already changes nothing and adds no step.
        b.settings()->setFlag("content.no_click", true);
        QVERIFY(in_step(b, 6, 0));
        b.queue()->undo();
        b.queue()->undo();
        QVERIFY(in_step(b, 4, 2));
        // Any real edit here would clear the redo side, so the unchanged 4 and 2 show that an edit
        // without effect leaves both sides alone.
        b.queue()->devNoopSettingsEdit();
        QVERIFY(in_step(b, 4, 2));
        // Edits between beginGesture and endGesture make one step: the depth goes from 4 to 5, not
        // 6, and the redo side empties. The single undo below takes back both the tick and the
        // rename.
        b.queue()->beginGesture();
        b.queue()->setChecked(0, false);
        b.queue()->setRowName(1, "Second");
        b.queue()->endGesture();
        QVERIFY(in_step(b, 5, 0));
        b.queue()->undo();
        QVERIFY(b.queue()->queueData().rows[0].checked);
        // While a row edit is open, undo works through the changes made inside it and stops where
        // the edit began, so it cannot reach the four older steps.
        b.queue()->beginRowEdit();
        b.queue()->setRowOverride(0, "fades.plain", "1");
        b.queue()->setRowOverride(0, "fades.plain", "0");
        b.queue()->undo();
        b.queue()->undo();
        b.queue()->undo();  // held at the state the edit opened with
        QVERIFY(b.queue()->queueData().rows[0].overrides.empty());
        b.queue()->redo();
        // Cancelling returns to the state from before the edit, even after a redo has put one
        // change back. The undo depth is 4 again and nothing is left to redo.
        b.queue()->cancelRowEdit();
        QVERIFY(b.queue()->queueData().rows[0].overrides.empty());
        QVERIFY(in_step(b, 4, 0));
        b.runner()->setConvertingForTest(true);
        // With the queue locked, undo does nothing and both depths stay as they are.
        b.queue()->undo();
        QVERIFY(in_step(b, 4, 0));
        b.runner()->setConvertingForTest(false);
    }

    void queueFileAfterStartAndRestart() {
        testing_support::TempHome home;
        QStringList paths;
        sessions_in(home.path() + "/s", {"Alpha.zud", "Beta.zud"}, paths);
        const QString program = QStringLiteral(QUORVEL_BIN) + "/quorvel";
        QVERIFY(QFileInfo(program).isExecutable());
        const QString file = home.path() + "/.config/quorvel/queue.tsv";
        // A folder of its own for the single instance's socket, so that a quorvel the user
        // runs meanwhile is not handed the files.
        QTemporaryDir runtime;
        ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
        QProcess p;
        // Starts from the real environment so the program finds what it needs to run. HOME then
        // points it at the temporary home, and the offscreen platform lets it start without a
        // display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        p.start(program, paths);
        QVERIFY(p.waitForStarted(10000));
        while (!QFileInfo::exists(file) && clock.elapsed() < 30000) QTest::qWait(50);
        // Read before the program is told to stop, so the time is that of the write made while
        // running, not of one made on exit.
        const qint64 seen = clock.elapsed();
        p.terminate();
        if (!p.waitForFinished(10000)) p.kill();
        QVERIFY2(QFileInfo::exists(file), "queue.tsv was never written");
        // The file must not appear at once: the save comes with a delay. The clock was started
        // before the program, so its start-up counts in the 600 ms.
        QVERIFY(seen >= 600);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        // Two rows and the empty piece after the last newline make three.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].startsWith(paths[0].toUtf8() + "\t1\t"));

        // A second Backend, in this process, must read back the rows the other program saved, in
        // the same order.
        Backend again;
        QCOMPARE(again.queue()->queueCount(), 2);
        QCOMPARE(row_name(again, 1), QString("Beta"));
    }

    void aFailedSaveIsReportedOnce() {
        testing_support::TempHome home;
        Backend b;
        QStringList paths;
        sessions_in(home.path() + "/s", {"One.zud"}, paths);
        // A folder where the file should be: the file cannot be put in place.
        QVERIFY(QDir().mkpath(home.path() + "/.config/quorvel/queue.tsv/blocked"));
        // Listens from before the add, so a notice from any save the add itself sets off would be
        // counted too.
        QSignalSpy notice(b.queue(), &QueueController::queueNotice);
        b.queue()->addPaths(paths);
        b.queue()->saveQueue();
        b.queue()->saveQueue();
        QCOMPARE(notice.count(), 1);
        QVERIFY(notice.at(0).at(0).toString().startsWith("The queue could not be saved in "));
        // The failed save must leave what stands in its place untouched.
        QVERIFY(QFileInfo::exists(home.path() + "/.config/quorvel/queue.tsv/blocked"));
    }

    void bigUndoStepsAreBulkChanges() {
        testing_support::TempHome home;
        Backend b;
        QStringList sixty, one;
        // Makes 61 names, S00 to S60, despite the variable's name: the first add takes 60 of them,
        // the second all 61.
        for (int i = 0; i < 61; ++i) sixty << QString("S%1.zud").arg(i, 2, 10, QChar('0'));
        QStringList paths;
        sessions_in(home.path() + "/s", sixty, paths);
        QSignalSpy bulk(b.queue(), &QueueController::bulkQueueChangeChanged);
        b.queue()->addPaths(paths.mid(0, 60));
        b.queue()->undo();  // a whole bucket of 60 goes with its animation
        QCOMPARE(bulk.count(), 0);
        // The queue is empty again, so all 61 rows go in as one step. Undoing 60 raised no bulk
        // flag, undoing 61 does.
        b.queue()->addPaths(paths);
        b.queue()->undo();
        QCOMPARE(bulk.count(), 1);
        QVERIFY(b.queue()->bulkQueueChange());
        // The flag drops on a later turn of the event loop, so the check has to let the loop run.
        // The count of 2 is one signal up and one down.
        QTRY_VERIFY(!b.queue()->bulkQueueChange());
        QCOMPARE(bulk.count(), 2);
        QCOMPARE(b.queue()->queueCount(), 0);
    }

    // A range of ticks in either order and clipped to the queue, the current row's tick and its
    // removal, each one undo step that the keys take back and do again.
    void ticksOfARangeAndOfTheCurrentRow() {
        testing_support::TempHome home;
        Backend b;
        QStringList paths;
        sessions_in(home.path() + "/s", {"A1.zud", "A2.zud", "A3.zud"}, paths);
        b.queue()->addPaths(paths);
        // One character for each row in queue order, x for ticked, so a whole state compares as
        // one string.
        auto ticks = [&] {
            QString t;
            for (const auto& r : b.queue()->queueData().rows) t += r.checked ? "x" : "-";
            return t;
        };
        // The ends 9 and 1 are swapped and cut to the three rows there are, so rows 1 and 2 lose
        // their ticks.
        b.queue()->setCheckedRange(9, 1, false);
        QCOMPARE(ticks(), QString("x--"));
        b.queue()->keyedUndo(false);
        QCOMPARE(ticks(), QString("xxx"));
        // The argument picks the direction: false takes a step back, true does it again.
        b.queue()->keyedUndo(true);
        QCOMPARE(ticks(), QString("x--"));
        // The range from -4 to 0 is cut to row 0 alone.
        b.queue()->setCheckedRange(-4, 0, false);
        QCOMPARE(ticks(), QString("---"));
        b.queue()->setQueueCurrent(1);
        b.queue()->toggleCurrent();
        QCOMPARE(ticks(), QString("-x-"));
        b.queue()->removeCurrent();
        QCOMPARE(b.queue()->queueCount(), 2);
        QCOMPARE(row_name(b, 1), QString("A3"));
        // The current index stays at 1 when its row goes, so it now stands for A3, which moved up.
        QCOMPARE(b.queue()->queueCurrent(), 1);
        // With no current row, toggling and removing must both do nothing; the two rows stay,
        // unticked.
        b.queue()->setQueueCurrent(-1);
        b.queue()->toggleCurrent();
        b.queue()->removeCurrent();
        QCOMPARE(ticks(), QString("--"));
    }

    void marksFindAndPlaces() {
        testing_support::TempHome home;
        duzeza::set_pair_available("reaper", "protools", true);
        Backend b;
        QStringList paths;
        sessions_in(home.path() + "/s", {"A1.zud", "A2.zud", "A3.zud"}, paths);
        b.queue()->addPaths(paths);
        for (int i = 0; i < 2; ++i) {
            write(home.path() + QString("/s/R%1.rpp").arg(i), "<REAPER_PROJECT 0.1\n" + QByteArray(30, ' '));
            b.queue()->addPaths({home.path() + QString("/s/R%1.rpp").arg(i)});
        }
        QCOMPARE(b.queue()->queueFindCount("  rpp "), 5);  // every REAPER row, and every row going to REAPER
        // The same from the other side: the three sessions are Pro Tools, and the two projects go
        // to it.
        QCOMPARE(b.queue()->queueFindCount("pro tools"), 5);
        // The search starts at row 2 and wraps past the end to find A2 at row 1.
        QCOMPARE(b.queue()->queueFindNext("A2", 2), 1);
        QCOMPARE(b.queue()->queueFindRuns("A2"), (QVariantList{1, 1}));
        // Runs come as pairs of first row and length, so 0 and 5 mean rows 0 to 4. Spaces around
        // the text are dropped, and text of spaces alone matches nothing.
        QCOMPARE(b.queue()->queueFindRuns(" pro tools "), (QVariantList{0, 5}));
        QCOMPARE(b.queue()->queueFindRuns("  "), QVariantList());
        b.queue()->setBucketFolded("reaper", true);
        QCOMPARE(b.queue()->queueShownRuns(""), (QVariantList{0, 4}));
        // Slots count the bucket headings too: protools has slot 0, its rows 1 to 3, and the
        // reaper heading slot 4. A row hidden in the folded bucket answers with its heading's
        // slot, while that slot answers with the last row above it, 2.
        QCOMPARE(b.queue()->queueSlotOf(4), 4);
        QCOMPARE(b.queue()->queueRowAtSlot(4), 2);
        // Three values for each bucket: its name, the slot where its rows begin, and how many of
        // them show. The folded bucket shows 0.
        QCOMPARE(b.queue()->queueLineSpans(), (QVariantList{"protools", 1, 3, "reaper", 5, 0}));
        // The range covers all five rows, but the two inside the folded bucket are not marked.
        b.queue()->markQueueRange(4, 0);
        QCOMPARE(b.queue()->queueMarkedRows(), (QVariantList{0, 1, 2}));
        // Shifts the marks for new rows at 2 and 5 without adding any: marks 0 and 1 stay, and the
        // mark on 2 moves to 3.
        b.queue()->marksAfterInsert({2, 5});
        QCOMPARE(b.queue()->queueMarkedRows(), (QVariantList{0, 1, 3}));
        b.queue()->moveQueueCurrent(1, false);
        QCOMPARE(b.queue()->queueCurrent(), 0);
        // A step back from row 0 wraps round to row 2, the last one showing while reaper is
        // folded.
        b.queue()->moveQueueCurrent(-1, false);
        QCOMPARE(b.queue()->queueCurrent(), 2);
        duzeza::set_pair_available("reaper", "protools", false);
    }

    // Planned copies: each staged next to its row (a repeat of the row after the copy before
    // it), a trimmed name and folder given to the copy, a row outside the queue passed over,
    // one undo step in all; lists of unequal length, a plan of no row and a locked queue
    // make nothing and keep no step.
    void plannedCopiesAreStagedBesideTheirRows() {
        testing_support::TempHome home;
        Backend b;
        QStringList paths;
        sessions_in(home.path() + "/s", {"A.zud", "B.zud", "C.zud"}, paths);
        b.queue()->addPaths(paths);
        // The whole line is kept as text, so a change in any of its counts shows up in the
        // comparison after the refused plans.
        const QString steps = b.queue()->devUndoSizes();
        QCOMPARE(b.queue()->duplicatePlan({0}, {"x", "y"}, {""}), QVariantList());
        QCOMPARE(b.queue()->duplicatePlan({}, {}, {}), QVariantList());
        QCOMPARE(b.queue()->duplicatePlan({9}, {"x"}, {""}), QVariantList());
        QCOMPARE(b.queue()->devUndoSizes(), steps);
        b.runner()->setConvertingForTest(true);
        QCOMPARE(b.queue()->duplicatePlan({0}, {"x"}, {""}), QVariantList());
        b.runner()->setConvertingForTest(false);
        QCOMPARE(b.queue()->queueData().rows.size(), std::size_t(3));

        const int pushes = b.queue()->devUndoPushes();
        QSignalSpy changed(b.queue(), &QueueController::queueChanged);
        // Row numbers mean the queue before any copy is made. The copies of row 0 land at 1 and 2,
        // which pushes C from 2 to 4, so its copy lands at 5. Row 7 does not exist and has no
        // entry in the result.
        const QVariantList made = b.queue()->duplicatePlan({0, 0, 2, 7}, {" X ", "Y", "", "Z"},
                                                           {" /out/x ", "/out/y", " ", ""});
        QCOMPARE(made, (QVariantList{1, 2, 5}));
        QCOMPARE(b.queue()->devUndoPushes(), pushes + 1);
        QVERIFY(changed.count() > 0);
        const auto& rows = b.queue()->queueData().rows;
        QCOMPARE(rows.size(), std::size_t(6));
        QString order, staged;
        for (const auto& r : rows) {
            order += QString::fromStdString(r.rename.empty() ? r.name : r.rename);
            staged += r.staged ? "s" : "-";
        }
        QCOMPARE(order, QString("AXYBCC"));
        QCOMPARE(staged, QString("-ss--s"));
        QCOMPARE(rows[1].dest_folder, std::string("/out/x"));
        QCOMPARE(rows[2].dest_folder, std::string("/out/y"));
        // An empty name and a folder of spaces count as none given, so the copy keeps its
        // session's name and has no folder of its own.
        QVERIFY(rows[5].rename.empty() && rows[5].dest_folder.empty());
        QCOMPARE(rows[5].state, int(duzeza::RowPending));
        QCOMPARE(b.queue()->queueCount(), 3);  // staged copies are not counted
        b.queue()->undo();
        QCOMPARE(b.queue()->queueData().rows.size(), std::size_t(3));
    }

    // The bulk flag: raised at once and once, dropped on the next turn of the event loop after
    // its end; an end with the flag down does nothing. A row in the queue is revealed, one
    // outside it is not.
    void bulkChangesAndRevealedRows() {
        testing_support::TempHome home;
        Backend b;
        QStringList paths;
        sessions_in(home.path() + "/s", {"A.zud", "B.zud"}, paths);
        b.queue()->addPaths(paths);
        QSignalSpy bulk(b.queue(), &QueueController::bulkQueueChangeChanged);
        b.queue()->endBulk();
        // Gives a delayed drop of the flag its chance to run; without this turn of the loop the
        // count could be read too early.
        QCoreApplication::processEvents();
        QCOMPARE(bulk.count(), 0);
        b.queue()->beginBulk();
        // The second begin finds the flag up and must not signal again.
        b.queue()->beginBulk();
        QCOMPARE(bulk.count(), 1);
        QVERIFY(b.queue()->bulkQueueChange());
        b.queue()->endBulk();
        QVERIFY(b.queue()->bulkQueueChange());
        QTRY_VERIFY(!b.queue()->bulkQueueChange());
        QCOMPARE(bulk.count(), 2);

        QSignalSpy revealed(b.queue(), &QueueController::rowRevealed);
        // Rows -1 and 2 lie just outside a queue of two and stay silent; 1 and 0 are announced in
        // the order asked.
        for (int row : {-1, 2, 1, 0}) b.queue()->revealRow(row);
        QCOMPARE(revealed.count(), 2);
        QCOMPARE(revealed.at(0).at(0).toInt(), 1);
        QCOMPARE(revealed.at(1).at(0).toInt(), 0);
    }

    // Rows that need a look count for the run only when they take part in it; a row's tick as
    // the developer steps read it, false outside the queue; the plan words of a row, none in
    // this build; the marks and the undo count as the other controllers read them.
    void attentionTicksAndDeveloperAnswers() {
        testing_support::TempHome home;
        Backend b;
        QStringList paths;
        sessions_in(home.path() + "/s", {"A.zud", "B.zud", "C.zud"}, paths);
        b.queue()->addPaths(paths);
        b.queue()->setChecked(1, false);
        // States are written straight into the rows, with no check run. A and B then need a look
        // and C is ready; as B is not ticked, two rows need a look but only A counts for the run.
        auto& rows = b.queue()->queueForTest().rows;
        for (auto& r : rows) r.state = duzeza::RowAttention;
        rows[2].state = duzeza::RowReady;
        QCOMPARE(b.queue()->attentionRowCount(), 2);
        QCOMPARE(b.queue()->attentionCount(), 1);
        const struct {
            int row;
            bool ticked;
        } ticks[] = {{0, true}, {1, false}, {2, true}, {-1, false}, {3, false}};
        for (const auto& t : ticks) QCOMPARE(b.queue()->devRowTicked(t.row), t.ticked);
        QCOMPARE(b.queue()->devPlanArgs(0), QString());
        QCOMPARE(b.queue()->devPlanArgs(-1), QString());
        b.queue()->setQueueMarked(2, true);
        b.queue()->setQueueMarked(0, true);
        std::vector<int> marks = b.queue()->queueMarks();
        // Sorted because the marks were set as 2, then 0, and the comparison should not depend on
        // the order they are returned in.
        std::sort(marks.begin(), marks.end());
        QCOMPARE(marks, (std::vector<int>{0, 2}));
        QCOMPARE(b.queue()->undoPushes(), static_cast<long long>(b.queue()->devUndoPushes()));
        QVERIFY(b.queue()->undoPushes() > 0);
    }

    // A row's weight in a run is worked out once and kept under its session path until the
    // next run forgets the weights; a row outside the queue weighs the floor and keeps nothing.
    void runWeightsAreKeptForTheRun() {
        testing_support::TempHome home;
        Backend b;
        QStringList paths;
        sessions_in(home.path() + "/s", {"A.zud", "B.zud"}, paths);
        b.queue()->addPaths(paths);
        // With media copying off, only the small session files are left to weigh, and they come
        // out at the floor.
        b.queue()->queueForTest().copy_media = 0;
        constexpr long long floor = 8388608;
        QCOMPARE(b.queue()->runWeight(5), floor);
        QVERIFY(b.queue()->runWeights().empty());
        QCOMPARE(b.queue()->runWeight(0), floor);
        const std::string path = b.queue()->queueData().rows[0].path;
        QCOMPARE(b.queue()->runWeights().size(), std::size_t(1));
        QCOMPARE(b.queue()->runWeights().at(path), floor);
        // A planted value below the floor comes back as it is, which shows that the weight is read
        // from the table and neither worked out again nor raised to the floor.
        b.queue()->runWeights()[path] = 5;
        QCOMPARE(b.queue()->runWeight(0), 5LL);
        b.queue()->forgetRunWeights();
        QVERIFY(b.queue()->runWeights().empty());
        QCOMPARE(b.queue()->runWeight(0), floor);
    }

    // The list model's notices for a change the owner made to the rows already: an insert and
    // a removal announced as they are, a move that makes the move itself, refused in place.
    void theModelsNoticesOfRowsAlreadyChanged() {
        testing_support::TempHome home;
        Backend b;
        QStringList paths;
        sessions_in(home.path() + "/s", {"A.zud", "B.zud", "C.zud"}, paths);
        b.queue()->addPaths(paths);
        QueueModel& model = b.queue()->model();
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        auto& rows = b.queue()->queueForTest().rows;
        rows.push_back(rows[0]);
        rows.back().name = "D";
        rows.push_back(rows[0]);
        rows.back().name = "E";
        // The two rows are in the queue before this call, which only announces them. The signal
        // carries the parent first, then the first and last new row, hence arguments 1 and 2
        // below.
        model.rowsInserted_(3, 4);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), 3);
        QCOMPARE(inserted.at(0).at(2).toInt(), 4);
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(model.data(model.index(4, 0), Qt::UserRole + 1).toString(), QString("E"));
        rows.pop_back();
        // The row is gone already, so 4 is the index it had before the removal.
        model.rowsRemoved_(4, 4);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(1).toInt(), 4);
        QCOMPARE(model.rowCount(), 4);

        QVERIFY(model.rowMoved_(0, 2));
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved.at(0).at(1).toInt(), 0);
        // Qt names the row the moved one goes before, in the numbering from before the move. Going
        // down from 0 to 2 is therefore reported as 3; going up from 3 to 0 needs no such step and
        // stays 0.
        QCOMPARE(moved.at(0).at(4).toInt(), 3);
        QString order;
        for (const auto& r : b.queue()->queueData().rows) order += QString::fromStdString(r.name);
        QCOMPARE(order, QString("BCAD"));
        QVERIFY(model.rowMoved_(3, 0));
        QCOMPARE(moved.at(1).at(4).toInt(), 0);
        // A move onto its own place is refused: no signal, and the order stays as the last move
        // left it.
        QVERIFY(!model.rowMoved_(1, 1));
        QCOMPARE(moved.count(), 2);
        order.clear();
        for (const auto& r : b.queue()->queueData().rows) order += QString::fromStdString(r.name);
        QCOMPARE(order, QString("DBCA"));
    }
};

// The class has Q_OBJECT inside a .cpp file, so the moc output has to be included after it for the
// slots to be found.
QUORVEL_TEST(QueueBackendTest);
#include "queue_backend_test.moc"
