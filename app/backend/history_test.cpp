// The history of conversions through the Backend: its file across a restart, its list model
// under a model tester, the selected conversion's report text, deleting converted output through a trash that can fail, and
// problem reports sent to a report service on the loopback address.
#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include "app/backend/backend.hpp"
#include "app/state/duzeza_daws.hpp"
#include "app/backend/history/duzeza_history.hpp"
#include "app/testing/shell_test_http.hpp"
#include "app/testing/testing.hpp"
#include "app/state/trash.hpp"

namespace {

// Runs the history through a whole `Backend`, from controller calls to their effects on files,
// records and signals. A typical case writes files below a temporary home, builds matching
// records, loads them straight into the model and then acts through the controller. The delete
// cases put a `FakeTrash` in place first, so that nothing reaches the system trash and refusals
// can be set by path. The report case talks to a local HTTP server and waits for signals, because
// the replies arrive later.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Time and summary are fixed, so records differ only in what a case passes in. The paths need not
// exist; a case writes the files it wants found.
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

// A trash that keeps what it takes in a folder of its own; paths under `noTrash` it cannot
// take, and paths under `inUse` can neither be taken nor removed.
class FakeTrash : public quorvel::Trash {
public:
    // The bin is made at once because a rename does not create missing folders.
    explicit FakeTrash(const QString& bin) : bin_(bin) { QDir().mkpath(bin); }
    // Path prefixes, set by a case after construction. Left empty, they restrict nothing.
    QString noTrash, inUse;
    bool moveToTrash(const QString& path, QString* inTrash) override {
        if (under(path, noTrash) || under(path, inUse)) return false;
        // The running number keeps items with equal names apart: a second `Song.rpp` gets a new
        // prefix and cannot collide with the first.
        const QString place = bin_ + "/" + QString::number(++count_) + "-" + QFileInfo(path).fileName();
        // A refused rename returns before `inTrash` is written, so the caller's place stays as it
        // was.
        if (!QFile::rename(path, place)) return false;
        *inTrash = place;
        return true;
    }
    // A rename does not overwrite, so this fails when something already lies at the old path.
    bool putBack(const QString& inTrash, const QString& path) override { return QFile::rename(inTrash, path); }
    bool removeForGood(const QString& path) override {
        // A path under `noTrash` gets past this line, which is the difference between the two
        // prefixes: one can still be removed for good, the other cannot.
        if (under(path, inUse)) return false;
        QFileInfo fi(path);
        return fi.isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
    }
    bool canRemove(const QString& path) override { return !under(path, inUse); }

private:
    // Every string starts with the empty string, so without the first test an unset prefix would
    // match all paths.
    static bool under(const QString& p, const QString& root) { return !root.isEmpty() && p.startsWith(root); }
    QString bin_;
    int count_ = 0;
};

}  // namespace

// Each case builds its own home and `Backend`, so none relies on files or records another left
// behind. The availability of a DAW pair is set by a free function outside the `Backend`, so the
// cases that turn it on turn it off again at their end.
class HistoryTest : public QObject {
    Q_OBJECT
private slots:
    void historySurvivesARestart() {
        // Declared outside the inner scope, so both `Backend` objects below use the same home and
        // the second can find what the first saved.
        testing_support::TempHome home;
        write(home.path() + "/o/A/A.rpp", "x");
        {
            // The inner scope ends this `Backend` before the next one starts, which makes it a
            // restart and not two running side by side.
            Backend b;
            ConversionsModel& m = b.history()->conversionsForTest();
            m.add(record("A", 4, home.path() + "/s/A.zud", home.path() + "/o/A/A.rpp"));
            m.add(record("B", 4, home.path() + "/s/B.rpp", home.path() + "/o/B/B.zud"));
            b.history()->saveConversions();
        }
        Backend b;
        const ConversionsModel& m = b.history()->conversionsData();
        QCOMPARE(m.conversions.size(), 2);
        // Of the two outputs only A.rpp was written, so the flags must reflect the disk and not a
        // value from the file.
        QVERIFY(m.conversions[0].exists);
        QVERIFY(!m.conversions[1].exists);
        // Both saved records carry run 4, and the fresh history takes up that number again.
        QCOMPARE(b.history()->currentRunId(), 4);
    }

    void theListModelLaysOutBuckets() {
        testing_support::TempHome home;
        duzeza::set_pair_available("reaper", "protools", true);
        Backend b;
        ConversionsModel& m = b.history()->conversionsForTest();
        // The tester checks the model's signals and indexes at every change below and reports a
        // breach as a test failure.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        ConversionList list;
        list << record("b", 2, "/s/b.rpp", "/o/b.zud") << record("a", 2, "/s/a.zud", "/o/a.rpp")
             << record("c", 1, "/s/c.zud", "/o/c.rpp") << record("x", 1, "/s/x.txt", "/o/x.rpp") << record("y", 1, "/s/y.song", "/o/y.rpp");
        m.loadAll(list);
        // Pro Tools first (a, c, and x of no convertible DAW), then REAPER.
        QCOMPARE(m.bucketDaws, (QStringList{"protools", "reaper"}));
        // Five records give four rows: a, c and x, then b. The record y gets none.
        QCOMPARE(m.rowCount(), 4);
        QCOMPARE(m.data(m.index(0), ConversionsModel::HeadsRole).toStringList(), QStringList{"protools"});
        QCOMPARE(m.data(m.index(3), ConversionsModel::NameRole).toString(), QString("b"));
        // Row 1 opens run 1 within its bucket and row 2 continues it, so only the first of them
        // carries the flag.
        QVERIFY(m.data(m.index(1), ConversionsModel::RunFirstRole).toBool());
        QVERIFY(!m.data(m.index(2), ConversionsModel::RunFirstRole).toBool());
        QVERIFY(!m.data(m.index(0), Qt::UserRole + 19).isValid());
        m.setMarked(3, true);
        m.setFolded({"protools"});
        QCOMPARE(m.rowCount(), 1);
        // A folded bucket has no row of its own, so its heading is carried by the next row shown.
        // Row 0 is now b, and it holds both headings.
        QCOMPARE(m.data(m.index(0), ConversionsModel::HeadsRole).toStringList(), (QStringList{"protools", "reaper"}));
        // The mark was set on row 3 and is found on row 0: it follows the record, not the row
        // number.
        QVERIFY(m.marked(0));
        m.setFolded({"protools", "reaper"});
        QCOMPARE(m.rowCount(), 0);
        // With no row left to carry the headings, they move to the list kept for the end.
        QCOMPARE(m.tailBuckets, (QStringList{"protools", "reaper"}));
        m.setFolded({});
        m.setMarked(1, true);
        m.setFilter("REAPER");  // the DAW words of either side
        QCOMPARE(m.matchCount, 4);
        // Matches by file name, which only the record c has.
        m.setFilter("c.rpp");
        QCOMPARE(m.rowCount(), 1);
        m.setFilter("");
        QCOMPARE(m.markedCount(), 1);
        m.add(record("ab", 2, "/s/ab.zud", "/o/ab.rpp"));
        QCOMPARE(m.conversions[0].name, QString("ab"));
        // Adding a record clears the marks that were set before it.
        QCOMPARE(m.markedCount(), 0);
        // The range is given backwards and begins past the end. The list now has rows 0 to 4, so
        // rows 1 to 4 are marked, which makes four.
        m.markRange(8, 1, false);
        QCOMPARE(m.markedCount(), 4);
        m.setShowAll(false);
        // Three rows remain, as many as the list has records of run 2: a, b and ab.
        QCOMPARE(m.rowCount(), 3);
        // Counts five although only three rows are showing, so reading all reaches beyond the rows
        // in view.
        QCOMPARE(m.markAllRead(), 5);
        QCOMPARE(m.unreadCount(), 0);
        duzeza::set_pair_available("reaper", "protools", false);
    }

    // A new conversion in an open bucket is one inserted row, which the list animates; one
    // whose bucket was folded opens it, which rebuilds.
    void aNewConversionArrivesAsOneRow() {
        testing_support::TempHome home;
        Backend b;
        duzeza::set_pair_available("reaper", "protools", true);
        ConversionsModel& m = b.history()->conversionsForTest();
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        ConversionList list;
        // The first record belongs to the Pro Tools bucket and the second to REAPER, by the kind
        // of their source.
        list << record("b", 1, "/s/b.zud", "/o/b.rpp") << record("r", 1, "/s/r.rpp", "/o/r.zud");
        m.loadAll(list);
        // The spies start after the load, so its signals are not counted.
        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
        m.setMarked(0, true);
        m.add(record("a", 2, "/s/a.zud", "/o/a.rpp"));
        QCOMPARE(reset.count(), 0);
        QCOMPARE(inserted.count(), 1);
        // Argument 1 of `rowsInserted` is the first new row: the newer run goes on top of its
        // bucket.
        QCOMPARE(inserted[0][1].toInt(), 0);
        QCOMPARE(m.rowCount(), 3);
        QCOMPARE(m.data(m.index(0), ConversionsModel::NameRole).toString(), QString("a"));
        QCOMPARE(m.data(m.index(0), ConversionsModel::HeadsRole).toStringList(), QStringList{"protools"});
        // The heading moved from b to the new row above it, while b still opens its own run and
        // keeps that flag.
        QVERIFY(m.data(m.index(1), ConversionsModel::HeadsRole).toStringList().isEmpty());
        QVERIFY(m.data(m.index(1), ConversionsModel::RunFirstRole).toBool());
        QCOMPARE(m.data(m.index(2), ConversionsModel::NameRole).toString(), QString("r"));
        QCOMPARE(m.markedCount(), 0);
        m.setFilter("zzz");
        m.add(record("c", 2, "/s/c.zud", "/o/c.rpp"));
        // The count stays at 1 because the filter hides the new record, so no row is announced for
        // it.
        QCOMPARE(inserted.count(), 1);
        m.setFilter("");
        m.setFolded({"reaper"});
        // Cleared after the filter and fold changes, so that only the signals of the next addition
        // are counted.
        reset.clear();
        inserted.clear();
        m.add(record("s", 3, "/s/s.rpp", "/o/s.zud"));
        QCOMPARE(reset.count(), 1);
        // All five records show again: a, b, c, r and s. The addition to the folded REAPER bucket
        // opened it.
        QCOMPARE(m.rowCount(), 5);
        duzeza::set_pair_available("reaper", "protools", false);
    }

    void reportTextOfAFailedConversion() {
        testing_support::TempHome home;
        Backend b;
        // The record is never put in the model; the text is built from the pointer alone.
        Conversion c = record("Song", 1, "/s/Song.zud", "");
        c.ok = false;
        c.problem = "hang: no output for 10 minutes";
        // Only the part of `problem` after "hang: " appears in the text, and the kind before the
        // colon is left out.
        QCOMPARE(b.history()->reportTextFor(&c), QString("This session did not convert.\n\n"
                                              "What happened:  no output for 10 minutes\n"
                                              "Session:        /s/Song.zud\n\n"
                                              "The session is still in the queue. Send a problem report to have the "
                                              "problem fixed.\n"));
        // Changing this one field selects the other text, for a conversion that worked but whose
        // report is not found.
        c.ok = true;
        QVERIFY(b.history()->reportTextFor(&c).startsWith("No report was found for this conversion.\n\nThe report is saved next "
                                               "to the project as"));
    }

    void deletingThroughATrashThatCanFail() {
        testing_support::TempHome home;
        Backend b;
        auto trash = std::make_shared<FakeTrash>(home.path() + "/bin");
        // B lies under the first prefix and C under the second, which gives one case each of an
        // item waiting for a permanent delete and one that fails.
        trash->noTrash = home.path() + "/nodrive";
        trash->inUse = home.path() + "/busy";
        b.history()->setTrashForTest(trash);
        const QString h = home.path();
        write(h + "/out/A/A.rpp", "a");
        write(h + "/out/A/A-quorvel-report.txt", "report");
        write(h + "/nodrive/B/B.rpp", "b");
        write(h + "/busy/C/C.rpp", "c");
        write(h + "/out/D/D.rpp", "d");
        write(h + "/out/D/D-quorvel-report.txt", "report");
        // The source's audio folder does not exist, so this file makes D the only copy of its
        // audio.
        write(h + "/out/D/D-Media/take.wav", "RIFF");
        write(h + "/mine/E/E.rpp", "e");
        // A file the conversion did not write keeps E's folder from going whole.
        write(h + "/mine/E/letter.txt", "not the conversion's");
        ConversionList list;
        for (const char* n : {"A", "B", "C", "D", "E"}) {
            const QString root = QString(n) == "B" ? "/nodrive/" : QString(n) == "C" ? "/busy/" : QString(n) == "E" ? "/mine/" : "/out/";
            Conversion c = record(n, 1, h + "/src/" + n + ".zud", h + root + n + "/" + n + ".rpp");
            // True for A and D only; the other records keep an empty report path.
            if (QFileInfo::exists(h + root + n + "/" + n + "-quorvel-report.txt"))
                c.report = h + root + n + "/" + n + "-quorvel-report.txt";
            list << c;
        }
        b.history()->conversionsForTest().loadAll(list);
        b.history()->markAllConversions();
        QCOMPARE(b.history()->deleteLastCopyCount(), 1);
        QCOMPARE(b.history()->firstLastCopyFolder(), QDir::toNativeSeparators(h + "/out/D"));
        // The files add up to 21 bytes: 7 for A with its report, 1 each for B, C and E, and 11 for
        // D with report and audio.
        QVERIFY(b.history()->deletePlan().startsWith("5 conversions, under 1 KiB on disk."));
        QSignalSpy deleted(b.history(), &HistoryController::conversionsDeleted);
        b.history()->deleteMarkedConversions();
        QCOMPARE(deleted.count(), 1);
        // A, D and E count as deleted. D is among them although its audio stays, because its
        // project and report went.
        QCOMPARE(deleted.at(0).at(0).toInt(), 3);
        const QStringList sections = deleted.at(0).at(1).toString().split("\n\n");
        // One paragraph each for the kept audio, the drive without a trash and the failure.
        // Nothing was removed for good, so that paragraph is absent.
        QVERIFY2(sections.size() == 3, qPrintable(deleted.at(0).at(1).toString()));
        QVERIFY(sections[0].startsWith("The audio in D is the only copy on this machine, so that audio was kept."));
        QCOMPARE(sections[1], QString("There is no Trash on that drive, so B was not deleted. It can only be deleted "
                                      "permanently."));
        QCOMPARE(sections[2], QString("Could not delete C. Some files are in use. If the project is open in REAPER, "
                                      "close the project and try again."));
        QVERIFY(!QFileInfo::exists(h + "/out/A"));
        QVERIFY(QFileInfo::exists(h + "/out/D/D-Media/take.wav"));
        QVERIFY(!QFileInfo::exists(h + "/out/D/D.rpp"));
        // A folder holding anything else keeps it: only the conversion's own file goes.
        QVERIFY(QFileInfo::exists(h + "/mine/E/letter.txt"));
        QVERIFY(!QFileInfo::exists(h + "/mine/E/E.rpp"));
        QVERIFY(QFileInfo::exists(h + "/nodrive/B/B.rpp"));
        // B and C keep their records because their files are still there.
        QCOMPARE(b.history()->conversionsData().conversions.size(), 2);
        // What only a permanent delete could take stays ticked, for the confirmation that says so.
        QCOMPARE(b.history()->markedConversionCount(), 1);
        QCOMPARE(b.history()->selectedConversion(), -1);

        // A permanent delete happens only when asked for.
        b.history()->markAllConversions();
        // C is marked as well but still refuses, since the permission covers only what the trash
        // cannot take.
        b.history()->deleteMarkedConversions(true);
        QVERIFY(!QFileInfo::exists(h + "/nodrive/B"));
        QVERIFY(deleted.last().at(1).toString().contains("so B was deleted permanently."));

        b.queue()->undo();  // the permanent delete: nothing of B comes back
        b.queue()->undo();  // the marks
        b.queue()->undo();  // the first delete
        QVERIFY(QFileInfo::exists(h + "/out/A/A.rpp"));
        QVERIFY(QFileInfo::exists(h + "/out/A/A-quorvel-report.txt"));
        QVERIFY(QFileInfo::exists(h + "/out/D/D.rpp"));
        QVERIFY(QFileInfo::exists(h + "/mine/E/E.rpp"));
        // B's record returns with the others although its file is gone for good: records come from
        // the step, files only from the trash.
        QCOMPARE(b.history()->conversionsData().conversions.size(), 5);
        b.queue()->redo();
        QVERIFY(!QFileInfo::exists(h + "/out/A"));
        // The redo moved A to a new numbered place in the bin, so this undo works only if that new
        // place was noted.
        b.queue()->undo();
        QVERIFY(QFileInfo::exists(h + "/out/A/A.rpp"));
    }

    // A project pointed at again takes only a file of its own kind, and is then never trashed
    // with the folder it was found in; the history keeps that it was.
    void relocatedProjects() {
        testing_support::TempHome home;
        Backend b;
        auto trash = std::make_shared<FakeTrash>(home.path() + "/bin");
        b.history()->setTrashForTest(trash);
        const QString h = home.path();
        write(h + "/found/Song.rpp", "moved");
        write(h + "/found/notes.zud", "a session");
        write(h + "/found/letter.txt", "kept");
        ConversionList list;
        list << record("Song", 1, h + "/src/Song.zud", h + "/out/Song/Song.rpp");
        b.history()->conversionsForTest().loadAll(list);
        b.history()->setSelectedConversion(0);
        QSignalSpy notices(&b, &Backend::conversionNotice);
        // A session file offered for a REAPER project must be refused with one notice, leaving the
        // output path alone.
        b.history()->relocateSelected(h + "/found/notes.zud");
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.at(0).at(0).toString(),
                 QString("notes.zud is not a REAPER project, so the conversion still points where it did."));
        QCOMPARE(b.history()->selectedOutput(), h + "/out/Song/Song.rpp");
        b.history()->relocateSelected(h + "/found/Song.rpp");
        QCOMPARE(b.history()->selectedOutput(), h + "/found/Song.rpp");
        QVERIFY(b.history()->selectedExists());

        // The flag is checked through the text form, without a file in between.
        const ConversionList again = duzeza::parse_history(duzeza::history_text(b.history()->conversionsData().conversions));
        QVERIFY(again.front().relocated);
        // `list` is the test's own copy from before the move, so its record must come back without
        // the flag.
        QVERIFY(!duzeza::parse_history(duzeza::history_text(list)).front().relocated);

        b.history()->markAllConversions();
        // A relocated record gets no whole folder from either folder check, so only the project
        // file itself is taken.
        b.history()->deleteMarkedConversions();
        QVERIFY(QFileInfo::exists(h + "/found/letter.txt"));
        QVERIFY(QFileInfo::exists(h + "/found/notes.zud"));
        QVERIFY(!QFileInfo::exists(h + "/found/Song.rpp"));
    }

    // The selected report is read once for a selection, and one above 8 MiB is named, not read.
    void selectedReportTextIsBounded() {
        testing_support::TempHome home;
        Backend b;
        const QString h = home.path();
        write(h + "/out/A/A.rpp", "a");
        write(h + "/out/A/A-quorvel-report.txt", "first");
        write(h + "/out/B/B.rpp", "b");
        // One byte over the limit: 8 x 1,048,576 + 1 = 8,388,609.
        write(h + "/out/B/B-quorvel-report.txt", QByteArray(8 * 1024 * 1024 + 1, 'x'));
        ConversionList list;
        for (const char* n : {"A", "B"}) {
            Conversion c = record(n, 1, h + "/src/" + n + ".zud", h + "/out/" + n + "/" + n + ".rpp");
            c.report = h + "/out/" + n + "/" + n + "-quorvel-report.txt";
            list << c;
        }
        b.history()->conversionsForTest().loadAll(list);
        b.history()->setSelectedConversion(0);
        QCOMPARE(b.history()->selectedReportText(), QString("first"));
        write(h + "/out/A/A-quorvel-report.txt", "second");
        // The file on disk already says "second", but the selection has not changed, so the text
        // read earlier is still given.
        QCOMPARE(b.history()->selectedReportText(), QString("first"));
        b.history()->setSelectedConversion(1);
        QVERIFY(b.history()->selectedReportText().startsWith("This report is larger than 8 MiB, too large to show here."));
        // The short length shows that the contents were not passed on with the notice.
        QVERIFY(b.history()->selectedReportText().size() < 1000);
        b.history()->setSelectedConversion(0);
        // Leaving the record and coming back reads the file anew.
        QCOMPARE(b.history()->selectedReportText(), QString("second"));
    }

    void aHomeFolderIsNeverTrashedWhole() {
        testing_support::TempHome home;
        Backend b;
        auto trash = std::make_shared<FakeTrash>(home.path() + "/bin");
        b.history()->setTrashForTest(trash);
        write(home.path() + "/Song.rpp", "x");
        ConversionList list;
        // The source lies elsewhere, so the check against the source's folder does not apply here
        // and the home folder check has to refuse.
        list << record("Song", 1, "/elsewhere/Song.zud", home.path() + "/Song.rpp");
        b.history()->conversionsForTest().loadAll(list);
        b.history()->markAllConversions();
        b.history()->deleteMarkedConversions();
        QVERIFY(QFileInfo(home.path()).isDir());
        // The file must still go: refusing the folder falls back to deleting the output alone.
        QVERIFY(!QFileInfo::exists(home.path() + "/Song.rpp"));
    }

    void problemReportsReachTheService() {
        testing_support::TempHome home;
        shell_test::HttpServer server;
        Backend b;
        // Points the service address at the local server, so nothing leaves the machine.
        b.settings()->configForTest().set("web.service", server.base().toStdString());
        write(home.path() + "/s/Small.zud", "session bytes");
        // One byte more than 3 MiB (3 x 1,048,576 + 1). Each accepted case below names this file
        // as left out.
        write(home.path() + "/s/Big.zud", QByteArray(3145729, 'x'));
        ConversionList list;
        Conversion small = record("Small", 1, home.path() + "/s/Small.zud", "");
        small.ok = false;
        small.problem = "crash: stopped";
        small.problemId = b.history()->newProblemId();
        Conversion big = record("Big", 1, home.path() + "/s/Big.zud", "");
        big.ok = false;
        big.problem = "hang: nothing";
        big.problemId = b.history()->newProblemId();
        // The number at the end counts up, which keeps ids made in quick succession apart.
        QVERIFY(small.problemId.endsWith("-1") && big.problemId.endsWith("-2"));
        list << small << big;
        b.history()->conversionsForTest().loadAll(list);
        const QStringList ids{small.problemId, big.problemId};

        struct Case {
            QByteArray reply;
            bool ok;
            const char* id;
            QStringList omitted;
            QString message;
        };
        const QString unreachable = "127.0.0.1 could not be reached. Check the connection and try again.";
        // The accepted cases differ in what the service omits: its own list is added after the
        // file already left out before sending. A refusal passes on the service's message, and a
        // reply that is not JSON is treated like no connection.
        const Case cases[] = {
            {R"({"ok":true,"id":"R1"})", true, "R1", {"Big.zud"}, {}},
            {R"({"ok":true,"id":"R2","omitted":["Small.zud"]})", true, "R2", {"Big.zud", "Small.zud"}, {}},
            {R"({"ok":false,"message":"Too many reports today."})", false, "", {}, "Too many reports today."},
            {"not json", false, "", {}, unreachable},
        };
        QSignalSpy sent(&b, &Backend::problemReportSent);
        for (const Case& c : cases) {
            // The answer is set before sending, since the request may arrive as soon as the event
            // loop runs.
            server.answer("/v1/report", 200, c.reply);
            b.sendProblemReportOnline(ids, "  it stopped  ", true, " me@example.org ");
            QVERIFY(sent.wait(10000));
            // Taking the entry out empties the spy, so the next round waits for and reads its own
            // signal.
            const QList<QVariant> args = sent.takeFirst();
            QCOMPARE(args.at(0).toBool(), c.ok);
            QCOMPARE(args.at(1).toString(), QString(c.id));
            QCOMPARE(args.at(2).toStringList(), c.omitted);
            QCOMPARE(args.at(3).toString(), c.message);
        }
        // The date set by the accepted reports is still there after the two failed attempts that
        // followed.
        QCOMPARE(b.history()->conversionsData().conversions[0].problemSent, QDate::currentDate().toString("yyyy-MM-dd"));

        // The first request belongs to the first case; the blanks around its text and reply
        // address must be gone in what was sent.
        const shell_test::Request& r = server.requests().front();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QByteArray("/v1/report"));
        QCOMPARE(r.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(r.headers.value("user-agent"), QByteArray("quorvel/1.2"));
        QCOMPARE(r.headers.value("accept-language"), QByteArray("*"));
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        // Two ids were sent, so the subject names the first record and counts the other.
        QCOMPARE(body.value("subject").toString(), QString("quorvel problem report: Small and 1 more"));
        QCOMPARE(body.value("version").toString(), QString("1.2 (build 340)"));
        QCOMPARE(body.value("replyTo").toString(), QString("me@example.org"));
        QVERIFY(body.value("text").toString().contains("WHAT WAS HAPPENING\nit stopped\n"));
        const QJsonArray files = body.value("files").toArray();
        // Only the small session is attached, encoded as Base64 because JSON cannot carry raw
        // bytes.
        QCOMPARE(files.size(), 1);
        QCOMPARE(files[0].toObject().value("name").toString(), QString("Small.zud"));
        QCOMPARE(QByteArray::fromBase64(files[0].toObject().value("data").toString().toLatin1()),
                 QByteArray("session bytes"));

        // Nobody listening at all.
        QTcpServer closed;
        // Port 0 lets the system choose a free port. Closing the socket then leaves a port number
        // with nobody behind it.
        closed.listen(QHostAddress::LocalHost, 0);
        const quint16 port = closed.serverPort();
        closed.close();
        b.settings()->configForTest().set("web.service", QString("http://127.0.0.1:%1").arg(port).toStdString());
        b.sendProblemReportOnline(ids, "", false, "");
        QVERIFY(sent.wait(10000));
        QCOMPARE(sent.takeFirst().at(3).toString(), unreachable);

        QSignalSpy message(&b, &Backend::messageSent);
        b.settings()->configForTest().set("web.service", server.base().toStdString());
        // The same path answers messages too, so the reply is replaced before the message is sent.
        server.answer("/v1/report", 200, R"({"ok":true,"id":"M7"})");
        b.sendMessageOnline("hello", false, true, false, "");
        QVERIFY(message.wait(10000));
        QCOMPARE(message.first().at(1).toString(), QString("M7"));
        // The newest request is the message; the earlier ones were the reports.
        const QJsonObject m = QJsonDocument::fromJson(server.requests().back().body).object();
        QCOMPARE(m.value("subject").toString(), QString("quorvel feedback"));
        // Without a file or a reply address the keys are absent altogether, not sent empty.
        QVERIFY(!m.contains("files") && !m.contains("replyTo"));
    }
};

// The class is declared in a source file, so the moc output included after this supplies its
// meta-object.
QUORVEL_TEST(HistoryTest);
#include "history_test.moc"
