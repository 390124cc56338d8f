// Background library scans: repeated requests, cancel and rescan, and scans of two modes.
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "app/state/duzeza_daws.hpp"
#include "app/library/library_scans.hpp"
#include "app/testing/testing.hpp"

using namespace duzeza;

// Makes the pointer type storable in a QVariant, which QSignalSpy needs to record the arguments of
// delivered.
Q_DECLARE_METATYPE(std::shared_ptr<duzeza::ScanOut>)

namespace {

// Joined from parts because a hex escape takes in every hex digit after it: "\x03" followed
// directly by "00101111" in one literal would be read as a single escape. The zero bytes come from
// the count constructor, as a literal would end at the first one.
const std::string PTX = std::string("\x03") + "00101111" + std::string(40, '\0');

struct Delivery {
    QString mode;
    std::shared_ptr<ScanOut> out;
};

}  // namespace

class LibraryScansTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    std::vector<std::string> roots_;

private slots:
    // Each of the 200 folders gets one .zud file and one take.wav, so a result of exactly 200
    // files also shows that the .wav files are left out.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        const std::string root = dir_.path().toStdString();
        for (int i = 0; i < 200; ++i) {
            const std::string folder = root + "/Song " + std::to_string(i);
            std::filesystem::create_directories(folder);
            std::ofstream(folder + "/Song " + std::to_string(i) + ".zud", std::ios::binary) << PTX;
            std::ofstream(folder + "/take.wav", std::ios::binary) << "RIFF";
        }
        roots_ = {root};
    }

    // The first start runs a scan and the other three only set the same pending flag, so four
    // requests give two scans, not four.
    void requestsWhileRunningGiveOneMoreScan() {
        LibraryScans scans;
        std::vector<Delivery> got;
        connect(&scans, &LibraryScans::delivered, this,
                [&](const QString& m, std::shared_ptr<ScanOut> o) { got.push_back({m, o}); });
        // Runs inside finish, after the mode has left inFlight_ and the pending flag is cleared,
        // so this start launches a scan instead of noting another one.
        connect(&scans, &LibraryScans::rescanWanted, this, [&] { scans.start("folder", roots_); });
        QSignalSpy changed(&scans, &LibraryScans::scanningChanged);
        for (int i = 0; i < 4; ++i) scans.start("folder", roots_);
        // This cannot race with a quick scan: finish arrives over a queued connection, and no
        // events have been processed since start.
        QVERIFY(scans.running("folder"));
        QVERIFY(scans.rescanPending());
        QTRY_COMPARE(got.size(), std::size_t(2));
        QTRY_VERIFY(!scans.anyInFlight());
        // Gives an unwanted third scan time to show up before the count is checked again.
        QTest::qWait(50);
        QCOMPARE(got.size(), std::size_t(2));
        for (const Delivery& d : got) {
            QCOMPARE(d.mode, QString("folder"));
            QCOMPARE(d.out->foundFiles.size(), std::size_t(200));
            QCOMPARE(d.out->fileTimes.size(), std::size_t(200));
        }
        // Start and end of each of the two scans.
        QCOMPARE(changed.count(), 4);
    }

    // The second start replaces the stop flag kept for the mode. When the first thread ends,
    // finish sees that its own flag is set and is no longer the stored one, so it leaves the mode
    // to the new scan and delivers nothing.
    void cancelThenRescanKeepsOnlyTheNewScan() {
        LibraryScans scans;
        std::vector<Delivery> got;
        connect(&scans, &LibraryScans::delivered, this,
                [&](const QString& m, std::shared_ptr<ScanOut> o) { got.push_back({m, o}); });
        scans.start("folder", roots_);
        scans.cancel("folder");
        QVERIFY(!scans.running("folder"));
        // A cancelled mode stays in flight until its thread has ended and finish has run.
        QVERIFY(scans.anyInFlight());
        scans.start("folder", roots_);
        QVERIFY(scans.running("folder"));
        QVERIFY(!scans.rescanPending());
        QTRY_VERIFY(!scans.anyInFlight());
        QTest::qWait(50);
        QCOMPARE(got.size(), std::size_t(1));
        QCOMPARE(got[0].out->foundFiles.size(), std::size_t(200));
    }

    // The second start leaves a rescan pending, and cancel must drop that request too, or a new
    // scan would follow the cancelled one.
    void aCancelledScanDeliversNothing() {
        LibraryScans scans;
        QSignalSpy delivered(&scans, &LibraryScans::delivered);
        scans.start("folder", roots_);
        scans.start("folder", roots_);
        scans.cancel("folder");
        QVERIFY(!scans.rescanPending());
        // A repeated cancel returns early, since a cancelled mode no longer counts as running.
        scans.cancel("folder");
        QTRY_VERIFY(!scans.anyInFlight());
        QTest::qWait(50);
        QCOMPARE(delivered.count(), 0);
    }

    void twoModesScanSideBySide() {
        LibraryScans scans;
        std::vector<Delivery> got;
        connect(&scans, &LibraryScans::delivered, this,
                [&](const QString& m, std::shared_ptr<ScanOut> o) { got.push_back({m, o}); });
        scans.start("folder", roots_);
        scans.start("drives", roots_);
        QVERIFY(scans.running("folder") && scans.running("drives"));
        QVERIFY(!scans.rescanPending());
        QTRY_COMPARE(got.size(), std::size_t(2));
        // The two threads may end in either order, so the checks go by the mode of each delivery,
        // not by its position.
        for (const Delivery& d : got) {
            QCOMPARE(d.out->foundFiles.size(), std::size_t(200));
            // A drives scan makes no status calls.
            QCOMPARE(d.out->fileTimes.empty(), d.mode == "drives");
        }
    }
};

QUORVEL_TEST(LibraryScansTest);
#include "library_scans_test.moc"
