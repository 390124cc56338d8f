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

void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList modelPaths(const Backend& b) {
    QStringList out;
    for (const SessionEntry& e : b.lib().live.view.rows) out << QString::fromStdString(e.path);
    return out;
}

// Puts a found-file list into the live state as a delivered scan would.
void deliver(Backend& b, std::vector<std::string> files) {
    LibState& s = b.lib();
    s.live.foundFiles = std::move(files);
    s.live.generation = ++s.generationCounter;
    s.live.scanned = true;
}

}  // namespace

class LibraryBackendTest : public QObject {
    Q_OBJECT
    bool wasReadable_ = false;

private slots:
    void initTestCase() {
        wasReadable_ = can_convert("reaper", "protools", false);
        set_pair_available("reaper", "protools", true);
    }
    void cleanupTestCase() { set_pair_available("reaper", "protools", wasReadable_); }

    void aScanOfATreeThroughTheBackend() {
        testing_support::TempHome home;
        const QString root = home.path() + "/lib";
        const QByteArray rpp = "<REAPER_PROJECT 0.1 \"6.80\" 1700000000\n>\n";
        put(root + "/Song/Song.zud", "x");
        put(root + "/Song/SONG.ZUD", "x");  // another file where names keep their case
        put(root + "/Song/Old.ptf", "x");
        put(root + "/Song/Session File Backups/Song.bak.001.zud", "x");
        put(root + "/Mix/Mix.rpp", rpp);
        put(root + "/Mix/Mix.rpp-bak", rpp);
        put(root + "/Out/Out.rpp", QByteArray(QUORVEL_RPP_FIRST_LINE) + "\n>\n");
        put(root + "/Mix/Bom.rpp", "\xEF\xBB\xBF" + rpp);
        put(root + "/notes.txt", "x");

        Backend b;
        set_pair_available("reaper", "protools", true);  // as if the converter were there
        QVERIFY(b.addPlace(root));
        QVERIFY(b.scanning());
        QTRY_VERIFY_WITH_TIMEOUT(b.scanned() && !b.scanning(), 10000);
        std::vector<std::string> found = b.lib().live.foundFiles;
        std::sort(found.begin(), found.end());
        const std::string r = root.toStdString();
        std::vector<std::string> want = {r + "/Mix/Mix.rpp", r + "/Mix/Mix.rpp-bak", r + "/Out/Out.rpp",
                                         r + "/Song/SONG.ZUD", r + "/Song/Session File Backups/Song.bak.001.zud",
                                         r + "/Song/Song.zud"};
        if (paths_fold_case()) want.erase(want.begin() + 3);
        QCOMPARE(found, want);
        QCOMPARE(b.lib().live.ownFiles, std::vector<std::string>{r + "/Out/Out.rpp"});
        QCOMPARE(b.backupCount(), 2);
        QCOMPARE(b.ownOutputCount(), 1);
        QCOMPARE(b.libraryCount(), paths_fold_case() ? 2 : 3);
        QCOMPARE(b.scanLimitNote(), QString());

        b.setShowOwnOutput(true);
        b.setShowBackups(true);
        QTRY_COMPARE(b.libraryCount(), paths_fold_case() ? 5 : 6);
        b.setLibraryOnly(1);
        QTRY_COMPARE(b.libraryCount(), 3);

        // Cancelling drops the result; scanning again at once starts a scan of its own.
        const int generation = static_cast<int>(b.lib().live.generation);
        b.scanLibraryAsync();
        QVERIFY(b.scanning());
        b.cancelScan();
        QVERIFY(!b.scanning());
        QTest::qWait(200);
        QCOMPARE(static_cast<int>(b.lib().live.generation), generation);
        b.scanLibraryAsync();
        b.cancelScan();
        b.scanLibraryAsync();
        QTRY_VERIFY_WITH_TIMEOUT(static_cast<int>(b.lib().live.generation) > generation && !b.scanning(), 10000);
    }

    void aScanThatEndsInTheOtherModeKeepsItsResultThere() {
        testing_support::TempHome home;
        const QString root = home.path() + "/lib";
        for (int i = 0; i < 20; ++i) put(root + QString("/S%1/S%1.zud").arg(i), "x");
        Backend b;
        set_pair_available("reaper", "protools", true);  // as if the converter were there
        QVERIFY(b.addPlace(root));
        b.setLibraryMode("drives");
        QVERIFY(!b.scanning());
        QTRY_VERIFY_WITH_TIMEOUT(!b.lib().scans->anyInFlight(), 10000);
        QCOMPARE(b.lib().saved[0].foundFiles.size(), std::size_t(20));
        QVERIFY(b.lib().saved[0].scanned);
        QVERIFY(b.lib().live.foundFiles.empty());
        b.setLibraryMode("folder");
        QCOMPARE(b.libraryPlaces(), QStringList{QDir::toNativeSeparators(root)});
        QCOMPARE(b.libraryCount(), 20);
        QVERIFY(b.scanned());
    }

    void aScanStoppedAtItsFileLimitSaysSo() {
        testing_support::TempHome home;
        Backend b;
        set_pair_available("reaper", "protools", true);  // as if the converter were there
        b.setLibraryRoot("/big");
        auto out = std::make_shared<ScanOut>();
        out->foundFiles = {"/big/a/a.zud"};
        out->limitedPlaces = {"/big"};
        emit b.lib().scans->delivered(b.libraryMode(), out);
        QCOMPARE(b.libraryCount(), 1);
        QVERIFY(b.scanLimitNote().contains("/big"));
        QVERIFY(b.scanLimitNote().contains(QString::number(SCAN_MAX_FILES)));
    }

    void aLargeLibraryDerivesOnAWorkerAndKeepsALaterFilter() {
        testing_support::TempHome home;
        Backend b;
        set_pair_available("reaper", "protools", true);  // as if the converter were there
        b.setLibraryRoot("/lib");
        QSignalSpy scanning(&b, &Backend::scanningChanged);
        std::vector<std::string> files;
        for (int i = 0; i < 20001; ++i) files.push_back("/lib/Take " + std::to_string(i) + "/Take " + std::to_string(i) + ".zud");
        deliver(b, files);
        b.rebuildLibraryView();
        QVERIFY(b.lib().deriving);
        QCOMPARE(scanning.count(), 1);
        b.setFilter("take 1999");
        QTRY_VERIFY_WITH_TIMEOUT(!b.lib().deriving, 20000);
        QCOMPARE(b.lib().live.view.key, b.wantKey());
        QCOMPARE(b.libraryCount(), 11);  // take 1999 and take 19990 to 19999
        QVERIFY(scanning.count() >= 2);
        QVERIFY(!b.scanning());
        // The last shown view agrees with what is wanted: nothing more is derived.
        b.rebuildLibraryView();
        QVERIFY(!b.lib().deriving);

        // Exactly 20000 derive at once.
        files.pop_back();
        deliver(b, files);
        b.setFilter("");
        QVERIFY(!b.lib().deriving);
        QCOMPARE(b.libraryCount(), 20000);
    }

    void aWorkerDerivationOfTheModeLeftIsKeptForIt() {
        testing_support::TempHome home;
        Backend b;
        b.setLibraryRoot("/lib");
        std::vector<std::string> files;
        for (int i = 0; i < 20001; ++i) files.push_back("/lib/S" + std::to_string(i) + "/S" + std::to_string(i) + ".zud");
        deliver(b, files);
        b.rebuildLibraryView();
        QVERIFY(b.lib().deriving);
        b.setLibraryMode("drives");
        QTRY_VERIFY_WITH_TIMEOUT(!b.lib().deriving, 20000);
        QVERIFY(b.lib().saved[0].view.valid);
        QCOMPARE(b.libraryCount(), 0);
        b.setLibraryMode("folder");
        QVERIFY(!b.lib().deriving);
        QCOMPARE(b.libraryCount(), 20001);
        QCOMPARE(b.lib().live.view.key, b.wantKey());
    }

    void theModelThroughFolderAndHeaderToggles() {
        testing_support::TempHome home;
        Backend b;
        set_pair_available("reaper", "protools", true);  // as if the converter were there
        QAbstractItemModelTester tester(static_cast<QAbstractItemModel*>(b.libraryModel()),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        b.setLibraryRoot("/lib");
        b.setGroupByFolder(true);
        deliver(b, {"/lib/a/x/S1.zud", "/lib/a/x/S2.zud", "/lib/a/x/S3.zud", "/lib/a/y/S4.zud", "/lib/b/z/S5.zud",
                    "/lib/c/S6.zud", "/lib/a/x/R1.rpp"});
        b.rebuildLibraryView();
        auto* model = static_cast<QAbstractItemModel*>(b.libraryModel());
        QCOMPARE(b.libraryBuckets(0), (QStringList{"protools", "reaper"}));
        // Two DAWs: both buckets start folded, one row each carries the header.
        QCOMPARE(model->rowCount(), 2);
        auto consistent = [&] {
            std::vector<std::int32_t> want;
            b.computeShown(want);
            QCOMPARE(b.lib().shown, want);
            QCOMPARE(model->rowCount(), static_cast<int>(want.size()));
        };
        b.toggleBucket("protools");
        consistent();
        QCOMPARE(model->rowCount(), 5);  // each closed folder keeps its first row
        b.toggleFolder("protools|/lib/a/x");
        consistent();
        QCOMPARE(model->rowCount(), 7);
        // The folder straight in the place sorts first; the opened rows are fresh for a moment.
        QCOMPARE(model->data(model->index(0, 0), LibraryModel::SectionKeyRole).toString(), QString("protools|/lib/c"));
        QCOMPARE(model->data(model->index(1, 0), LibraryModel::SectionKeyRole).toString(), QString("protools|/lib/a/x"));
        QCOMPARE(model->data(model->index(1, 0), LibraryModel::HeaderKeyRole).toString(), QString("/lib/a"));
        QVERIFY(!model->data(model->index(1, 0), LibraryModel::FreshRole).toBool());
        QVERIFY(model->data(model->index(2, 0), LibraryModel::FreshRole).toBool());
        QTRY_VERIFY(!model->data(model->index(2, 0), LibraryModel::FreshRole).toBool());
        b.toggleHeader("protools|/lib/a");
        QCOMPARE(model->rowCount(), 7);  // a small closing settles later
        QTRY_COMPARE(model->rowCount(), 4);
        consistent();
        QVERIFY(!b.headerShown("protools|/lib/a/q", 0));
        QCOMPARE(b.sessionsUnderHeader("/lib/a", 0), 5);
        QCOMPARE(b.sessionsUnderHeaderIn("protools", "/lib/a", 0), 4);
        b.toggleHeader("protools|/lib/a");
        consistent();
        b.setAllExpanded(true);
        consistent();
        QCOMPARE(model->rowCount(), 7);
        QVERIFY(b.allOpen());
        b.toggleFolder("protools|/lib/a/x");
        QTRY_COMPARE(model->rowCount(), 5);
        consistent();
        b.setAllExpanded(false);
        consistent();
        QVERIFY(!b.anyOpen());
        QCOMPARE(model->rowCount(), 2);
        b.setFilter("s");
        consistent();
        QCOMPARE(model->rowCount(), 6);  // a filtered list starts open
        b.toggleBucket("protools");
        consistent();
        b.setFilter("");
        consistent();
        QCOMPARE(model->rowCount(), 2);
        // Folding a bucket under the cursor lets go of the cursor; unfolding keeps it on its file.
        b.toggleBucket("reaper");
        b.setLibraryCurrent(1);
        b.toggleBucket("protools");
        QCOMPARE(b.libraryCurrent(), 3);  // three folder lines of Pro Tools now stand above it
        QCOMPARE(model->data(model->index(3, 0), LibraryModel::PathRole).toString(), QString("/lib/a/x/R1.rpp"));
        QSignalSpy cursor(&b, &Backend::libraryCurrentChanged);
        b.toggleBucket("reaper");
        QCOMPARE(b.libraryCurrent(), -1);
        QCOMPARE(cursor.count(), 1);
        b.rebuildLibraryView();
        QCOMPARE(cursor.count(), 1);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        static_cast<LibraryModel*>(b.libraryModel())->refreshQueueMarks();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed[0][2].value<QList<int>>(), (QList<int>{LibraryModel::InQueueRole, LibraryModel::QueueCountRole}));
    }

    void filesGoFromTheLibraryToTheQueue() {
        testing_support::TempHome home;
        const QString root = home.path() + "/lib";
        const QByteArray session = QByteArray("\x03") + "0010111100101010" + QByteArray(40, 'x');
        put(root + "/A/A.zud", session);
        put(root + "/B/B.zud", session);
        put(root + "/B/Extra.zud", session);
        Backend b;
        QVERIFY(b.addPlace(root));
        QTRY_VERIFY_WITH_TIMEOUT(b.scanned() && !b.scanning(), 10000);
        QCOMPARE(b.libraryCount(), 3);
        b.addFolderToQueue("protools|" + root + "/B");
        QCOMPARE(b.queueCount(), 2);
        b.addHeaderToQueue("protools|" + root);  // the place itself is no header
        QCOMPARE(b.queueCount(), 2);
        b.queueAllVisible();
        QCOMPARE(b.queueCount(), 3);
        auto* model = static_cast<QAbstractItemModel*>(b.libraryModel());
        QVERIFY(model->data(model->index(0, 0), LibraryModel::InQueueRole).toBool());
        b.toggleInQueue(0);  // a file queued once is taken out again
        QCOMPARE(b.queueCount(), 2);
        QVERIFY(!model->data(model->index(0, 0), LibraryModel::InQueueRole).toBool());
        b.toggleInQueue(0);
        QCOMPARE(b.queueCount(), 3);
        b.moveLibraryCurrent(-1);  // without a current row the walk starts at the top
        QCOMPARE(b.libraryCurrent(), 0);
        b.moveLibraryCurrent(-1);
        QCOMPARE(b.libraryCurrent(), 2);
        b.hideSession(0);
        QCOMPARE(b.libraryCount(), 2);
        QCOMPARE(b.hiddenCount(), 1);
        b.unhideAll();
        QCOMPARE(b.libraryCount(), 3);
    }

    void developerProbesAndTheFastSearchState() {
        testing_support::TempHome home;
        Backend b;
        set_pair_available("reaper", "protools", true);
        QVERIFY(b.devLibState().startsWith("buckets=0 (folded 0) headers=0 (closed 0) folders=0 (closed 0) sessions=0 "
                                           "showing=0 modelRows=0 height=0.0 hash="));
        b.setLibraryRoot("/lib");
        deliver(b, {"/lib/A/A.zud", "/lib/A/b.zud"});
        b.rebuildLibraryView();
        QCOMPARE(b.devOldHeight(), 86.0);
        QCOMPARE(b.devOldHeight(), b.libraryExactHeight());
        b.setGroupByFolder(true);
        deliver(b, {"/lib/A/1.zud", "/lib/A/2.zud", "/lib/B/3.zud", "/lib/A/x/4.zud"});
        b.rebuildLibraryView();
        QCOMPARE(b.devFolders(), (QStringList{"/lib/A", "/lib/B", "/lib/A/x"}));
        QCOMPARE(b.devHeaders(), (QStringList{"protools|/lib/A"}));
        QCOMPARE(b.devOldHeight(), b.libraryExactHeight());
        b.toggleFolder("protools|/lib/A");
        QCOMPARE(b.devOldHeight(), b.libraryExactHeight());
        b.devPerfCounters();
        b.isCollapsed("protools|/lib/A");
        QVERIFY(b.devPerfCounters().startsWith("asks: collapsed=1 "));
        QCOMPARE(b.devPerfCounters(), QString("asks: collapsed=0 bucketOpen=0 folderShown=0 headerShown=0 "
                                              "headerCollapsed=0 folderLabel=0 counts=0 geomBuilds=0 rowTops=0"));
        QVERIFY(b.devLibState().contains(" showing=2 modelRows=4 "));

        // Refreshes of an unchanged state say nothing; switching on without a file name
        // database on the search path fails with its note and leaves the search off.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", "/nonexistent");
        QSignalSpy fast(&b, &Backend::fastSearchChanged);
        b.refreshFastSearch();
        b.refreshFastSearch();
        QTest::qWait(50);
        QVERIFY(fast.count() <= 1);
        QCOMPARE(b.fastSearchState(), QString("off"));
        b.setFastSearch(true);
        QCOMPARE(b.fastSearchState(), QString("busy"));
        QTRY_COMPARE_WITH_TIMEOUT(b.fastSearchNote(),
                                  QString("Fast search needs the system's file name database (plocate or locate), which is not installed."),
                                  10000);
        QTRY_COMPARE_WITH_TIMEOUT(b.fastSearchState(), QString("off"), 10000);
        qputenv("PATH", path);
    }

    // Unticking every drive is a choice of its own: it holds across a restart, where a choice
    // never made ticks every drive.
    void aChoiceOfNoDriveOutlivesARestart() {
        testing_support::TempHome home;
        const std::vector<Drive> drives = {{"/", "This computer", "This computer", "", "466 GB"},
                                           {"/media/x", "x", "x", "", "1.8 TB"}};
        auto ticks = [](Backend& b) {
            QList<bool> out;
            for (const QVariant& d : b.libraryDrives(0)) out << d.toMap().value("on").toBool();
            return out;
        };
        {
            Backend b;
            b.lib().drives = drives;
            QCOMPARE(ticks(b), (QList<bool>{true, true}));
            b.setDriveOn("/", false);
            b.setDriveOn("/media/x", false);
            QCOMPARE(ticks(b), (QList<bool>{false, false}));
        }
        {
            Backend b;
            b.lib().drives = drives;
            QCOMPARE(ticks(b), (QList<bool>{false, false}));
            b.setLibraryMode("drives");
            QVERIFY(b.libraryPlaces().isEmpty());
            b.setDriveOn("/media/x", true);
        }
        Backend b;
        b.lib().drives = drives;
        QCOMPARE(ticks(b), (QList<bool>{false, true}));
    }

    void geometryOfBucketsAndFolders() {
        testing_support::TempHome home;
        Backend b;
        set_pair_available("reaper", "protools", true);  // as if the converter were there
        QCOMPARE(b.libraryExactHeight(), 0.0);
        QCOMPARE(b.libraryRowAt(10), -1);
        b.setLibraryRoot("/lib");
        deliver(b, {"/lib/a/x/S1.zud", "/lib/a/x/R1.rpp"});
        b.rebuildLibraryView();
        // Two folded buckets of one row each.
        QCOMPARE(b.libraryExactHeight(), 66.0);
        QCOMPARE(b.libraryRowTop(0), 30.0);
        QCOMPARE(b.libraryRowTop(1), 66.0);
        QCOMPARE(b.libraryRowAt(5), 0);
        b.setGroupByFolder(true);
        deliver(b, {"/lib/a/x/S1.zud", "/lib/a/x/S2.zud"});
        b.rebuildLibraryView();
        b.toggleFolder("protools|/lib/a/x");
        QCOMPARE(b.libraryRowTop(0), 82.0);
        QCOMPARE(b.libraryExactHeight(), 130.0);
        const int rev = b.libraryLayoutRev();
        b.setLibraryMetrics(24, 32, 26, 26);
        QCOMPARE(b.libraryLayoutRev(), rev);
    }
};

QUORVEL_TEST(LibraryBackendTest);
#include "library_backend_test.moc"
