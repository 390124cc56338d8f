// The library through the Backend: a scan of a folder tree, cancel and mode switches, a
// large library derived on a worker, and the list model through folder and header toggles.
#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "app/backend/backend.hpp"
#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_sniff.hpp"
#include "app/library/library_state.hpp"
#include "app/testing/testing.hpp"

using namespace duzeza;

namespace {

// Creates the missing folders above the file and replaces a file already there. A failed check
// leaves only this helper: the failure is recorded, but the calling test goes on.
void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList modelPaths(const Backend& b) {
    QStringList out;
    for (const SessionEntry& e : b.library()->lib().live.view.rows) out << QString::fromStdString(e.path);
    return out;
}

// Puts a found-file list into the live state as a delivered scan would.
void deliver(Backend& b, std::vector<std::string> files) {
    // Only the found files change here and the view stays as it was. The caller must then rebuild
    // it, through rebuildLibraryView or a filter change.
    LibState& s = b.library()->lib();
    s.live.foundFiles = std::move(files);
    // Drawn from the state's running counter, so each delivery carries a number of its own and a
    // view derived from an earlier list can be told apart.
    s.live.generation = ++s.generationCounter;
    s.live.scanned = true;
}

}  // namespace

// Some tests scan real files in a temporary home, others hand in a file list under made-up paths
// and need no disk. Each test declares its TempHome before its Backend, so the Backend is
// destroyed while that home still exists. Scans and large derivations finish through the event
// loop, which is why their results are awaited with QTRY checks and not compared at once.
class LibraryBackendTest : public QObject {
    Q_OBJECT
    bool wasReadable_ = false;

private slots:
    // Whether a pair can be converted is state shared by all the tests, so the value found is kept
    // for cleanupTestCase to put back. Several tests set the pair again once their Backend exists.
    void initTestCase() {
        wasReadable_ = can_convert("reaper", "protools", false);
        set_pair_available("reaper", "protools", true);
    }
    void cleanupTestCase() { set_pair_available("reaper", "protools", wasReadable_); }

    // Follows one tree through scan, counts, filters and cancelling. The later counts build on the
    // earlier settings, so the order of the steps matters.
    void aScanOfATreeThroughTheBackend() {
        testing_support::TempHome home;
        const QString root = home.path() + "/lib";
        const QByteArray rpp = "<REAPER_PROJECT 0.1 \"6.80\" 1700000000\n>\n";
        put(root + "/Song/Song.zud", "x");
        put(root + "/Song/SONG.ZUD", "x");  // another file where names keep their case
        // Absent from the expected list below, like notes.txt and Bom.rpp: the first two by their
        // extension, the last because a byte order mark stands before its Reaper tag.
        put(root + "/Song/Old.ptf", "x");
        put(root + "/Song/Session File Backups/Song.bak.001.zud", "x");
        put(root + "/Mix/Mix.rpp", rpp);
        put(root + "/Mix/Mix.rpp-bak", rpp);
        // The first line with a line end after it is what marks a file as own output, so this one
        // must turn up in ownFiles too.
        put(root + "/Out/Out.rpp", QByteArray(QUORVEL_RPP_FIRST_LINE) + "\n>\n");
        put(root + "/Mix/Bom.rpp", "\xEF\xBB\xBF" + rpp);
        put(root + "/notes.txt", "x");

        Backend b;
        set_pair_available("reaper", "protools", true);  // as if the converter were there
        QVERIFY(b.library()->addPlace(root));
        // Adding a place starts its scan at once, with no separate call.
        QVERIFY(b.library()->scanning());
        QTRY_VERIFY_WITH_TIMEOUT(b.library()->scanned() && !b.library()->scanning(), 10000);
        std::vector<std::string> found = b.library()->lib().live.foundFiles;
        // The order in which a scan finds files is not part of the test. Sorting goes by bytes,
        // capitals first, so "SONG.ZUD" comes before "Session File Backups" and "Song.zud".
        std::sort(found.begin(), found.end());
        const std::string r = root.toStdString();
        std::vector<std::string> want = {r + "/Mix/Mix.rpp", r + "/Mix/Mix.rpp-bak", r + "/Out/Out.rpp",
                                         r + "/Song/SONG.ZUD", r + "/Song/Session File Backups/Song.bak.001.zud",
                                         r + "/Song/Song.zud"};
        // Index 3 is SONG.ZUD. Where names fold case, the second put wrote into Song.zud, and only
        // one file exists.
        if (paths_fold_case()) want.erase(want.begin() + 3);
        QCOMPARE(found, want);
        QCOMPARE(b.library()->lib().live.ownFiles, std::vector<std::string>{r + "/Out/Out.rpp"});
        // The two backups are Mix.rpp-bak and Song.bak.001.zud, one by each DAW's rule.
        QCOMPARE(b.library()->backupCount(), 2);
        QCOMPARE(b.library()->ownOutputCount(), 1);
        // Backups and own output are left out at first: 6 found, less 2 backups and 1 own file,
        // leaves 3, or 2 where the names fold.
        QCOMPARE(b.library()->libraryCount(), paths_fold_case() ? 2 : 3);
        QCOMPARE(b.library()->scanLimitNote(), QString());
        // The place's count of found files, whatever its trailing separators; none elsewhere.
        for (const QString& place : {root, root + "/", root + "//"})
            QCOMPARE(b.library()->placeCount(place), static_cast<int>(want.size()));
        // Only a place itself has a count. A folder inside it gives 0 even though files were found
        // there.
        QCOMPARE(b.library()->placeCount(root + "/Song"), 0);
        QCOMPARE(b.library()->placeCount(home.path() + "/elsewhere"), 0);
        // A list file handed to the developer step queues nothing in this build.
        put(home.path() + "/list.txt", (root + "/Song/Song.zud\n").toUtf8());
        b.library()->devAddPathsFromFile(home.path() + "/list.txt");
        QCOMPARE(b.queue()->queueCount(), 0);

        b.library()->setShowOwnOutput(true);
        b.library()->setShowBackups(true);
        // With both kinds switched on, every found file is listed.
        QTRY_COMPARE(b.library()->libraryCount(), paths_fold_case() ? 5 : 6);
        // Leaves the three .rpp files: Mix.rpp, its backup and Out.rpp. That number is the same
        // whether or not the file system folds case.
        b.library()->setLibraryOnly(1);
        QTRY_COMPARE(b.library()->libraryCount(), 3);

        // Cancelling drops the result; scanning again at once starts a scan of its own.
        const int generation = static_cast<int>(b.library()->lib().live.generation);
        b.library()->scanLibraryAsync();
        QVERIFY(b.library()->scanning());
        b.library()->cancelScan();
        QVERIFY(!b.library()->scanning());
        // Keeps the event loop running so that a late result of the cancelled scan could still
        // arrive; the unchanged generation shows that it was dropped.
        QTest::qWait(200);
        QCOMPARE(static_cast<int>(b.library()->lib().live.generation), generation);
        // The scan cancelled here may still be winding down when the next begins. The new one must
        // neither be refused for that nor be ended by the old one's result.
        b.library()->scanLibraryAsync();
        b.library()->cancelScan();
        b.library()->scanLibraryAsync();
        QTRY_VERIFY_WITH_TIMEOUT(static_cast<int>(b.library()->lib().live.generation) > generation && !b.library()->scanning(), 10000);
    }

    void aScanThatEndsInTheOtherModeKeepsItsResultThere() {
        testing_support::TempHome home;
        const QString root = home.path() + "/lib";
        // Both markers in the pattern take the same number, giving S0/S0.zud to S19/S19.zud, 20
        // sessions in all.
        for (int i = 0; i < 20; ++i) put(root + QString("/S%1/S%1.zud").arg(i), "x");
        Backend b;
        set_pair_available("reaper", "protools", true);  // as if the converter were there
        QVERIFY(b.library()->addPlace(root));
        // Switches while the scan of the folder mode is still under way. scanning() speaks for the
        // mode on screen, so it turns false although that scan goes on.
        b.library()->setLibraryMode("drives");
        QVERIFY(!b.library()->scanning());
        // Asks about scans of every mode, which scanning() would not show here.
        QTRY_VERIFY_WITH_TIMEOUT(!b.library()->lib().scans->anyInFlight(), 10000);
        // saved[0] holds the state of the folder mode while the other one is live. The result must
        // land there and leave the live list empty.
        QCOMPARE(b.library()->lib().saved[0].foundFiles.size(), std::size_t(20));
        QVERIFY(b.library()->lib().saved[0].scanned);
        QVERIFY(b.library()->lib().live.foundFiles.empty());
        // Switching back makes the saved state live again: its files, its place and its scanned
        // mark are there without waiting for another scan.
        b.library()->setLibraryMode("folder");
        QCOMPARE(b.library()->libraryPlaces(), QStringList{QDir::toNativeSeparators(root)});
        QCOMPARE(b.library()->libraryCount(), 20);
        QVERIFY(b.library()->scanned());
    }

    void aScanStoppedAtItsFileLimitSaysSo() {
        testing_support::TempHome home;
        Backend b;
        set_pair_available("reaper", "protools", true);  // as if the converter were there
        b.library()->setLibraryRoot("/big");
        // Filled by hand and sent through the signal that scans deliver with, so the note can be
        // tested without creating files up to the limit.
        auto out = std::make_shared<ScanOut>();
        out->foundFiles = {"/big/a/a.zud"};
        out->limitedPlaces = {"/big"};
        // Carries the current mode; under another one the result would be kept for that mode and
        // not shown.
        emit b.library()->lib().scans->delivered(b.library()->libraryMode(), out);
        QCOMPARE(b.library()->libraryCount(), 1);
        QVERIFY(b.library()->scanLimitNote().contains("/big"));
        // The note must give both the place that was cut short and the limit itself.
        QVERIFY(b.library()->scanLimitNote().contains(QString::number(SCAN_MAX_FILES)));
    }

    void aLargeLibraryDerivesOnAWorkerAndKeepsALaterFilter() {
        testing_support::TempHome home;
        Backend b;
        set_pair_available("reaper", "protools", true);  // as if the converter were there
        b.library()->setLibraryRoot("/lib");
        QSignalSpy scanning(b.library(), &LibraryController::scanningChanged);
        std::vector<std::string> files;
        // 20001 files, one more than is still derived at once, so the rebuild below has to go to
        // the worker.
        for (int i = 0; i < 20001; ++i) files.push_back("/lib/Take " + std::to_string(i) + "/Take " + std::to_string(i) + ".zud");
        deliver(b, files);
        b.library()->rebuildLibraryView();
        QVERIFY(b.library()->lib().deriving);
        // Deriving on the worker is announced through the same signal as a scan, and only once for
        // the start.
        QCOMPARE(scanning.count(), 1);
        // Changes the filter while the worker is busy with the old one. The view that stands at
        // the end must answer the new filter, which the comparison with wantKey checks.
        b.library()->setFilter("take 1999");
        QTRY_VERIFY_WITH_TIMEOUT(!b.library()->lib().deriving, 20000);
        QCOMPARE(b.library()->lib().live.view.key, b.library()->wantKey());
        QCOMPARE(b.library()->libraryCount(), 11);  // take 1999 and take 19990 to 19999
        // At least one notice for the start and one for the end.
        QVERIFY(scanning.count() >= 2);
        QVERIFY(!b.library()->scanning());
        // The last shown view agrees with what is wanted: nothing more is derived.
        b.library()->rebuildLibraryView();
        QVERIFY(!b.library()->lib().deriving);

        // Exactly 20000 derive at once.
        files.pop_back();
        // The earlier delivery took a copy, so the list was still whole and is now one file
        // shorter. Only the filter change that follows derives the view, and it does so before
        // returning.
        deliver(b, files);
        b.library()->setFilter("");
        QVERIFY(!b.library()->lib().deriving);
        QCOMPARE(b.library()->libraryCount(), 20000);
    }

    // The mode changes while the worker derives. The finished view belongs to the mode that asked
    // for it and must not appear in the one now on screen.
    void aWorkerDerivationOfTheModeLeftIsKeptForIt() {
        testing_support::TempHome home;
        Backend b;
        b.library()->setLibraryRoot("/lib");
        std::vector<std::string> files;
        for (int i = 0; i < 20001; ++i) files.push_back("/lib/S" + std::to_string(i) + "/S" + std::to_string(i) + ".zud");
        deliver(b, files);
        b.library()->rebuildLibraryView();
        QVERIFY(b.library()->lib().deriving);
        b.library()->setLibraryMode("drives");
        QTRY_VERIFY_WITH_TIMEOUT(!b.library()->lib().deriving, 20000);
        // The result is stored with the mode that was left, while the current mode still lists
        // nothing.
        QVERIFY(b.library()->lib().saved[0].view.valid);
        QCOMPARE(b.library()->libraryCount(), 0);
        b.library()->setLibraryMode("folder");
        // Coming back uses the stored view. Were its key out of date, another derivation of 20001
        // files would start here.
        QVERIFY(!b.library()->lib().deriving);
        QCOMPARE(b.library()->libraryCount(), 20001);
        QCOMPARE(b.library()->lib().live.view.key, b.library()->wantKey());
    }

    // Walks one small library through opening, closing, filtering and cursor moves. Every step
    // starts from the state the previous one left, so a step added in between shifts the row
    // counts after it.
    void theModelThroughFolderAndHeaderToggles() {
        testing_support::TempHome home;
        Backend b;
        set_pair_available("reaper", "protools", true);  // as if the converter were there
        // Watches the model's signals through the whole test and fails it when a change of rows is
        // not announced properly, which plain row counts would miss.
        QAbstractItemModelTester tester(static_cast<QAbstractItemModel*>(b.library()->libraryModel()),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        b.library()->setLibraryRoot("/lib");
        b.library()->setGroupByFolder(true);
        // Six Pro Tools sessions in four folders and one Reaper project that shares the folder
        // a/x, so folders and headers must be kept apart by bucket.
        deliver(b, {"/lib/a/x/S1.zud", "/lib/a/x/S2.zud", "/lib/a/x/S3.zud", "/lib/a/y/S4.zud", "/lib/b/z/S5.zud",
                    "/lib/c/S6.zud", "/lib/a/x/R1.rpp"});
        b.library()->rebuildLibraryView();
        auto* model = static_cast<QAbstractItemModel*>(b.library()->libraryModel());
        QCOMPARE(b.library()->libraryBuckets(0), (QStringList{"protools", "reaper"}));
        // Two DAWs: both buckets start folded, one row each carries the header.
        QCOMPARE(model->rowCount(), 2);
        // The rows on screen are changed step by step by the toggles; this works them out afresh
        // and demands the same result. Use it only after a delayed closing has settled, since
        // until then the model still holds the closing rows.
        auto consistent = [&] {
            std::vector<std::int32_t> want;
            b.library()->computeShown(want);
            QCOMPARE(b.library()->lib().shown, want);
            QCOMPARE(model->rowCount(), static_cast<int>(want.size()));
        };
        b.library()->toggleBucket("protools");
        consistent();
        // Four Pro Tools folders give one row each, and the folded Reaper bucket adds one: 4 + 1 =
        // 5.
        QCOMPARE(model->rowCount(), 5);  // each closed folder keeps its first row
        // Opening a/x shows three rows in place of one, so 5 becomes 7.
        b.library()->toggleFolder("protools|/lib/a/x");
        consistent();
        QCOMPARE(model->rowCount(), 7);
        // The folder straight in the place sorts first; the opened rows are fresh for a moment.
        QCOMPARE(model->data(model->index(0, 0), LibraryModel::SectionKeyRole).toString(), QString("protools|/lib/c"));
        QCOMPARE(model->data(model->index(1, 0), LibraryModel::SectionKeyRole).toString(), QString("protools|/lib/a/x"));
        QCOMPARE(model->data(model->index(1, 0), LibraryModel::HeaderKeyRole).toString(), QString("/lib/a"));
        // Row 1 already stood there to carry the closed folder's line; only the rows that opening
        // added are fresh.
        QVERIFY(!model->data(model->index(1, 0), LibraryModel::FreshRole).toBool());
        QVERIFY(model->data(model->index(2, 0), LibraryModel::FreshRole).toBool());
        QTRY_VERIFY(!model->data(model->index(2, 0), LibraryModel::FreshRole).toBool());
        b.library()->toggleHeader("protools|/lib/a");
        QCOMPARE(model->rowCount(), 7);  // a small closing settles later
        // The four sessions under /lib/a shrink to the one row that carries the header: 7 - 3 = 4.
        QTRY_COMPARE(model->rowCount(), 4);
        consistent();
        QVERIFY(!b.library()->headerShown("protools|/lib/a/q", 0));
        // Without a bucket the count covers both DAWs, S1 to S4 and R1; within Pro Tools it is 4.
        QCOMPARE(b.library()->sessionsUnderHeader("/lib/a", 0), 5);
        QCOMPARE(b.library()->sessionsUnderHeaderIn("protools", "/lib/a", 0), 4);
        for (const char* folder : {"/lib/a/x", "/lib/a/y"}) QCOMPARE(b.library()->folderHeader(folder), QString("/lib/a"));
        b.library()->toggleHeader("protools|/lib/a");
        consistent();
        b.library()->setAllExpanded(true);
        consistent();
        QCOMPARE(model->rowCount(), 7);
        QVERIFY(b.library()->allOpen());
        b.library()->toggleFolder("protools|/lib/a/x");
        // Closing a/x hides two of its three rows, and the change again arrives late, so it has to
        // be awaited before consistent().
        QTRY_COMPARE(model->rowCount(), 5);
        consistent();
        // Closes folders, headers and buckets alike, which leaves the one carrying row of each
        // bucket.
        b.library()->setAllExpanded(false);
        consistent();
        QVERIFY(!b.library()->anyOpen());
        QCOMPARE(model->rowCount(), 2);
        // All six S files match and R1.rpp does not, as its path has no "s".
        b.library()->setFilter("s");
        consistent();
        QCOMPARE(model->rowCount(), 6);  // a filtered list starts open
        b.library()->toggleBucket("protools");
        consistent();
        // What was folded under the filter does not carry over: the list returns to the two folded
        // buckets from before it.
        b.library()->setFilter("");
        consistent();
        QCOMPARE(model->rowCount(), 2);
        // Folding a bucket under the cursor lets go of the cursor; unfolding keeps it on its file.
        b.library()->toggleBucket("reaper");
        // Row 1 is R1.rpp, right after the one row of the folded Pro Tools bucket.
        b.library()->setLibraryCurrent(1);
        b.library()->toggleBucket("protools");
        // The header /lib/a is closed as well, so its two folders share one row, and with c and
        // b/z that makes three.
        QCOMPARE(b.library()->libraryCurrent(), 3);  // three folder lines of Pro Tools now stand above it
        QCOMPARE(model->data(model->index(3, 0), LibraryModel::PathRole).toString(), QString("/lib/a/x/R1.rpp"));
        QSignalSpy cursor(b.library(), &LibraryController::libraryCurrentChanged);
        b.library()->toggleBucket("reaper");
        QCOMPARE(b.library()->libraryCurrent(), -1);
        QCOMPARE(cursor.count(), 1);
        // A rebuild with nothing changed must not announce the lost cursor a second time.
        b.library()->rebuildLibraryView();
        QCOMPARE(cursor.count(), 1);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        // One notice covers all rows and names only the two queue roles, so views need not read
        // the other roles again.
        static_cast<LibraryModel*>(b.library()->libraryModel())->refreshQueueMarks();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed[0][2].value<QList<int>>(), (QList<int>{LibraryModel::InQueueRole, LibraryModel::QueueCountRole}));
    }

    // Entries put in the library list at a place in one notice; an empty list sends none.
    void entriesPutInTheListAtOnce() {
        testing_support::TempHome home;
        Backend b;
        auto* model = static_cast<LibraryModel*>(b.library()->libraryModel());
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserting(model, &QAbstractItemModel::rowsAboutToBeInserted);
        // Fills in the path alone, as the test reads no other role.
        auto entry = [](const char* path) {
            SessionEntry e;
            e.path = path;
            return e;
        };
        model->putList(0, {});
        QCOMPARE(inserting.count(), 0);
        model->putList(0, {entry("/l/A.zud"), entry("/l/D.zud")});
        model->putList(1, {});
        model->putList(1, {entry("/l/B.zud"), entry("/l/C.zud")});
        QCOMPARE(inserting.count(), 2);
        // The arguments are parent, first and last, with last included: two entries put at 1 are
        // announced as 1 to 2.
        QCOMPARE(inserting.at(1).at(1).toInt(), 1);
        QCOMPARE(inserting.at(1).at(2).toInt(), 2);
        QStringList paths;
        for (int i = 0; i < model->rowCount(); ++i) paths << model->data(model->index(i, 0), LibraryModel::PathRole).toString();
        QCOMPARE(paths, (QStringList{"/l/A.zud", "/l/B.zud", "/l/C.zud", "/l/D.zud"}));
    }

    void filesGoFromTheLibraryToTheQueue() {
        testing_support::TempHome home;
        const QString root = home.path() + "/lib";
        // Begins with a head that the sniffing rules match, unlike the one-byte files of the scan
        // test.
        const QByteArray session = QByteArray("\x03") + "0010111100101010" + QByteArray(40, 'x');
        put(root + "/A/A.zud", session);
        put(root + "/B/B.zud", session);
        put(root + "/B/Extra.zud", session);
        Backend b;
        QVERIFY(b.library()->addPlace(root));
        QTRY_VERIFY_WITH_TIMEOUT(b.library()->scanned() && !b.library()->scanning(), 10000);
        QCOMPARE(b.library()->libraryCount(), 3);
        // A folder is named by its bucket key, a bar and its path. Both sessions in B are queued,
        // the one not named after the folder too.
        b.queue()->addFolderToQueue("protools|" + root + "/B");
        QCOMPARE(b.queue()->queueCount(), 2);
        b.queue()->addHeaderToQueue("protools|" + root);  // the place itself is no header
        QCOMPARE(b.queue()->queueCount(), 2);
        // B's two files are already queued, so only A.zud is added and nothing stands there twice.
        b.queue()->queueAllVisible();
        QCOMPARE(b.queue()->queueCount(), 3);
        auto* model = static_cast<QAbstractItemModel*>(b.library()->libraryModel());
        QVERIFY(model->data(model->index(0, 0), LibraryModel::InQueueRole).toBool());
        b.queue()->toggleInQueue(0);  // a file queued once is taken out again
        QCOMPARE(b.queue()->queueCount(), 2);
        QVERIFY(!model->data(model->index(0, 0), LibraryModel::InQueueRole).toBool());
        b.queue()->toggleInQueue(0);
        QCOMPARE(b.queue()->queueCount(), 3);
        b.library()->moveLibraryCurrent(-1);  // without a current row the walk starts at the top
        QCOMPARE(b.library()->libraryCurrent(), 0);
        b.library()->moveLibraryCurrent(-1);
        // Going up from the first row wraps round to the last, row 2 of three.
        QCOMPARE(b.library()->libraryCurrent(), 2);
        b.library()->hideSession(0);
        QCOMPARE(b.library()->libraryCount(), 2);
        QCOMPARE(b.library()->hiddenCount(), 1);
        b.library()->unhideAll();
        QCOMPARE(b.library()->libraryCount(), 3);
    }

    void developerProbesAndTheFastSearchState() {
        testing_support::TempHome home;
        Backend b;
        set_pair_available("reaper", "protools", true);
        // Only the beginning is compared, because the hash that follows is not fixed by the test.
        QVERIFY(b.library()->devLibState().startsWith("buckets=0 (folded 0) headers=0 (closed 0) folders=0 (closed 0) sessions=0 "
                                           "showing=0 modelRows=0 height=0.0 hash="));
        b.library()->setLibraryRoot("/lib");
        deliver(b, {"/lib/A/A.zud", "/lib/A/b.zud"});
        b.library()->rebuildLibraryView();
        QCOMPARE(b.library()->devOldHeight(), 86.0);
        // The height is worked out in two ways, which must agree here and again after grouping and
        // after a folder is opened.
        QCOMPARE(b.library()->devOldHeight(), b.library()->libraryExactHeight());
        b.library()->setGroupByFolder(true);
        // /lib/A holds sessions of its own and also a folder with one, so it appears below both as
        // a folder and as the only header.
        deliver(b, {"/lib/A/1.zud", "/lib/A/2.zud", "/lib/B/3.zud", "/lib/A/x/4.zud"});
        b.library()->rebuildLibraryView();
        QCOMPARE(b.library()->devFolders(), (QStringList{"/lib/A", "/lib/B", "/lib/A/x"}));
        QCOMPARE(b.library()->devHeaders(), (QStringList{"protools|/lib/A"}));
        QCOMPARE(b.library()->devOldHeight(), b.library()->libraryExactHeight());
        b.library()->toggleFolder("protools|/lib/A");
        QCOMPARE(b.library()->devOldHeight(), b.library()->libraryExactHeight());
        // Called for its side effect: reading the counters sets them back to zero, so the next
        // reading counts only the single isCollapsed call.
        b.library()->devPerfCounters();
        b.library()->isCollapsed("protools|/lib/A");
        QVERIFY(b.library()->devPerfCounters().startsWith("asks: collapsed=1 "));
        QCOMPARE(b.library()->devPerfCounters(), QString("asks: collapsed=0 bucketOpen=0 folderShown=0 headerShown=0 "
                                              "headerCollapsed=0 folderLabel=0 counts=0 geomBuilds=0 rowTops=0"));
        // Folder A is open with two sessions showing. B and A/x are closed but keep a row each to
        // carry their lines, which makes four model rows.
        QVERIFY(b.library()->devLibState().contains(" showing=2 modelRows=4 "));

        // Refreshes of an unchanged state say nothing; switching on without a file name
        // database on the search path fails with its note and leaves the search off.
        const QByteArray path = qgetenv("PATH");
        // Points the search path at nothing so that no installed tool can be found, whatever the
        // machine has. The old value goes back at the end, since the environment is shared by the
        // whole process.
        qputenv("PATH", "/nonexistent");
        QSignalSpy fast(b.library(), &LibraryController::fastSearchChanged);
        b.library()->refreshFastSearch();
        b.library()->refreshFastSearch();
        QTest::qWait(50);
        QVERIFY(fast.count() <= 1);
        QCOMPARE(b.library()->fastSearchState(), QString("off"));
        b.library()->setFastSearch(true);
        // The switch answers before the attempt is over; the note and the return to "off" come
        // later.
        QCOMPARE(b.library()->fastSearchState(), QString("busy"));
        QTRY_COMPARE_WITH_TIMEOUT(b.library()->fastSearchNote(),
                                  QString("Fast search needs the system's file name database (plocate or locate), which is not installed."),
                                  10000);
        QTRY_COMPARE_WITH_TIMEOUT(b.library()->fastSearchState(), QString("off"), 10000);
        qputenv("PATH", path);
    }

    // Unticking every drive is a choice of its own: it holds across a restart, where a choice
    // never made ticks every drive.
    void aChoiceOfNoDriveOutlivesARestart() {
        // One home serves all three Backends below. Each block ends by destroying its Backend,
        // which stands for closing the program, and the next one reads what was stored there.
        testing_support::TempHome home;
        const std::vector<Drive> drives = {{"/", "This computer", "This computer", "", "466 GiB"},
                                           {"/media/x", "x", "x", "", "1.8 TiB"}};
        auto ticks = [](Backend& b) {
            QList<bool> out;
            for (const QVariant& d : b.library()->libraryDrives(0)) out << d.toMap().value("on").toBool();
            return out;
        };
        {
            Backend b;
            // The drives are set by hand in each Backend, so the test does not depend on those of
            // the machine.
            b.library()->lib().drives = drives;
            QCOMPARE(ticks(b), (QList<bool>{true, true}));
            // The first untick starts from "every drive", so the other one must stay ticked until
            // it is unticked itself.
            b.library()->setDriveOn("/", false);
            b.library()->setDriveOn("/media/x", false);
            QCOMPARE(ticks(b), (QList<bool>{false, false}));
        }
        {
            Backend b;
            b.library()->lib().drives = drives;
            QCOMPARE(ticks(b), (QList<bool>{false, false}));
            b.library()->setLibraryMode("drives");
            // No ticked drive means no places, not a fallback to all of them.
            QVERIFY(b.library()->libraryPlaces().isEmpty());
            b.library()->setDriveOn("/media/x", true);
        }
        Backend b;
        b.library()->lib().drives = drives;
        // Ticking one drive after choosing none adds just that one; "/" stays off in the third
        // Backend.
        QCOMPARE(ticks(b), (QList<bool>{false, true}));
    }

    void geometryOfBucketsAndFolders() {
        testing_support::TempHome home;
        Backend b;
        set_pair_available("reaper", "protools", true);  // as if the converter were there
        QCOMPARE(b.library()->libraryExactHeight(), 0.0);
        // With no rows every position gives -1, so callers must be ready for it.
        QCOMPARE(b.library()->libraryRowAt(10), -1);
        b.library()->setLibraryRoot("/lib");
        deliver(b, {"/lib/a/x/S1.zud", "/lib/a/x/R1.rpp"});
        b.library()->rebuildLibraryView();
        // Two folded buckets of one row each.
        QCOMPARE(b.library()->libraryExactHeight(), 66.0);
        QCOMPARE(b.library()->libraryRowTop(0), 30.0);
        QCOMPARE(b.library()->libraryRowTop(1), 66.0);
        // Height 5 lies above the top of row 0 at 30, on the line of the first bucket; a point
        // there belongs to the row that carries the line.
        QCOMPARE(b.library()->libraryRowAt(5), 0);
        b.library()->setGroupByFolder(true);
        deliver(b, {"/lib/a/x/S1.zud", "/lib/a/x/S2.zud"});
        b.library()->rebuildLibraryView();
        b.library()->toggleFolder("protools|/lib/a/x");
        QCOMPARE(b.library()->libraryRowTop(0), 82.0);
        // The two open rows reach from 82 to 130, so each is 24 high.
        QCOMPARE(b.library()->libraryExactHeight(), 130.0);
        const int rev = b.library()->libraryLayoutRev();
        // These measures leave the layout as it is, so the revision must not move, or views would
        // lay out everything again for nothing.
        b.library()->setLibraryMetrics(24, 32, 26, 26);
        QCOMPARE(b.library()->libraryLayoutRev(), rev);
    }
};

QUORVEL_TEST(LibraryBackendTest);
#include "library_backend_test.moc"
