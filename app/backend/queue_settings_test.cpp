// A row's and a bucket's own settings, the copied settings, bucket presets and facts,
// duplicating rows, a row's details and the destination write test.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include "app/backend/backend.hpp"
#include "app/testing/testing.hpp"

namespace {

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray session_bytes() { return QByteArray("\x03") + "0010111100101010" + QByteArray(40, 'x'); }

// A Backend with sessions queued from one folder.
void queue_sessions(Backend& b, const QString& folder, const QStringList& names) {
    QStringList paths;
    for (const QString& n : names) {
        paths << folder + "/" + n;
        write(paths.back(), session_bytes());
    }
    b.addPaths(paths);
}

const duzeza::QueueRow& row(Backend& b, int i) { return b.queueData().rows[static_cast<std::size_t>(i)]; }

}  // namespace

class QueueSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void rowPinsAndSuffixes() {
        testing_support::TempHome home;
        Backend b;
        queue_sessions(b, home.path() + "/s", {"A.zud", "B.zud", "C.zud", "D.zud"});
        for (int r : {0, 1, 2, 3}) b.setQueueMarked(r, true);
        b.setRowOverride(1, "fx.bypassed", "2");
        for (int r : {0, 1, 2, 3}) QCOMPARE(row(b, r).overrides.at("fx.bypassed"), std::string("2"));
        QVERIFY(row(b, 0).overrides.count("fx.bypassed.reaper") == 0);
        b.clearQueueMarks();
        b.setRowOverride(0, "content.no_click", "true");
        QCOMPARE(b.rowOverride(0, "content.no_click"), QString("1"));
        QCOMPARE(row(b, 0).overrides.at("content.no_click"), std::string("true"));
        const int pushes = b.devUndoPushes();
        b.setRowOverride(0, "fades.plain", "");
        QCOMPARE(b.devUndoPushes(), pushes + 1);

        // Table: strip suffix, typed text, expected pin (null: no pin).
        const std::tuple<const char*, const char*, const char*> cases[] = {
            {"", "a;b", "ab"},
            {"", "<none>", "none"},
            {"_x", "", "<none>"},
            {"", "", nullptr},
        };
        for (const auto& [strip, typed, want] : cases) {
            b.queueRows().name_suffix = strip;
            b.pinRowSuffix(2, "_before");
            b.pinRowSuffix(2, typed);
            const auto& o = row(b, 2).overrides;
            if (want)
                QCOMPARE(o.at("output.suffix"), std::string(want));
            else
                QVERIFY(o.count("output.suffix") == 0);
        }
        b.queueRows().name_suffix = "_x";
        b.pinRowSuffix(2, "");
        QVERIFY(b.rowSuffixNone(2));
        QCOMPARE(b.rowSuffixText(2), QString());
        QCOMPARE(b.rowDisplayName(2), QString("C"));
        const int before = b.devUndoPushes();
        b.pinRowSuffix(2, "");
        QCOMPARE(b.devUndoPushes(), before);

        b.setRowDestination(3, home.path() + "/out");
        b.setRowReportDir(3, home.path() + "/reports");
        b.setRowOverride(3, "fades.plain", "1");
        QCOMPARE(b.rowOverrideCount(3), 4);  // with the pin made while it was marked
        QCOMPARE(b.overridesText(3).count(QStringLiteral(" \u00b7 ")), 3);
        b.restoreRowDefaults(3);
        QCOMPARE(b.rowOverrideCount(3), 0);
        b.undo();
        QCOMPARE(b.rowOverrideCount(3), 4);

        // While a run holds the queue every settings write of a session or bucket is refused,
        // each refusal reported.
        b.runner()->setConvertingForTest(true);
        QSignalSpy refused(&b, &Backend::queueEditRefused);
        const std::string name0 = row(b, 0).rename;
        const auto pins0 = row(b, 0).overrides;
        b.setRowDestination(0, "/elsewhere");
        b.setRowReportDir(0, "/r");
        b.setRowOverride(0, "fades.plain", "1");
        b.pinRowSuffix(0, "_run");
        b.pinRowNoSuffix(0);
        b.setRowName(0, "Locked");
        b.setBucketOverride("protools", "fades.plain", "1");
        b.setBucketFolder("protools", "/b");
        b.setBucketReportFolder("protools", "/br");
        b.pinBucketSuffix("protools", "_b");
        QVERIFY(row(b, 0).dest_folder.empty());
        QVERIFY(row(b, 0).report_folder.empty());
        QCOMPARE(row(b, 0).overrides, pins0);
        QCOMPARE(row(b, 0).rename, name0);
        QVERIFY(!b.bucketHasSettings("protools"));
        QCOMPARE(refused.count(), 9);
        b.runner()->setConvertingForTest(true, true);  // paused: the queue is open again
        b.setRowReportDir(0, "/r");
        QCOMPARE(row(b, 0).report_folder, std::string("/r"));
        b.runner()->setConvertingForTest(false);
    }

    void copiedSettings() {
        testing_support::TempHome home;
        Backend b;
        queue_sessions(b, home.path() + "/s", {"Song A.zud", "Song B.zud"});
        b.setRowOverride(0, "fx.bypassed", "1");
        b.setRowOverride(0, "fades.plain", "1");
        b.setRowOverride(0, "content.no_click", "1");
        b.setRowReportDir(0, "/r");
        b.copyRowSettings(0);
        QCOMPARE(b.copiedSettingsText(), QString("3 settings, a report folder, from \u201cSong A\u201d"));
        b.pasteBucketSettings("protools");
        QCOMPARE(b.bucketOverrideCount("protools"), 4);
        b.copyRowSettings(1);
        QVERIFY(b.copiedSettingsText().startsWith("nothing pinned"));
        b.pasteRowSettings(0);
        QCOMPARE(b.rowOverrideCount(0), 0);
        b.copyBucketSettings("protools");
        QCOMPARE(b.copiedSettingsText(), QString("3 settings, a report folder, from \u201cPro Tools sessions\u201d"));
        const int pushes = b.devUndoPushes();
        b.pasteRowSettingsMany({});
        QCOMPARE(b.devUndoPushes(), pushes);
    }

    void bucketSettingsAndPresets() {
        testing_support::TempHome home;
        Backend b;
        queue_sessions(b, home.path() + "/s", {"A.zud", "B.zud"});
        int pushes = b.devUndoPushes();
        b.setBucketOverride("protools", "fades.plain", "");
        QCOMPARE(b.devUndoPushes(), pushes);
        b.setRowOverride(0, "fades.plain", "0");
        b.setBucketOverride("protools", "fades.plain", "1");
        b.setBucketOverride("protools", "output.suffix", "_b");
        b.setBucketOverride("protools", "media.share_audio", "0");
        b.setBucketFolder("protools", home.path() + "/bucket");
        pushes = b.devUndoPushes();
        b.setBucketFolder("protools", QDir::toNativeSeparators(home.path() + "/bucket") + " ");
        QCOMPARE(b.devUndoPushes(), pushes);
        QCOMPARE(b.queueData().effective_overrides(0).at("fades.plain"), std::string("0"));
        QCOMPARE(b.rowFollowValue(1, "fades.plain"), QString("1"));
        QCOMPARE(b.rowStripDestWord(1), QString("Custom path\u2026"));
        queue_sessions(b, home.path() + "/s", {"C.zud"});
        QCOMPARE(row(b, 2).bucket_folder, (home.path() + "/bucket").toStdString());

        b.saveBucketPreset(QString(70, 'p'), "protools");
        b.saveBucketPreset("Default", "protools");
        QCOMPARE(b.presets().size(), std::size_t(1));
        QCOMPARE(b.presets().front().name, QString(60, 'p'));
        QVERIFY(b.presets().front().values.count("media.share_audio") == 0);
        QVERIFY(b.presets().front().values.count("output.suffix") == 0);
        b.applyBucketPreset(QString(60, 'p'), "protools");
        QVERIFY(!b.bucketSuffixPinned("protools"));
        QCOMPARE(b.activeBucketPresetPreferring("protools", ""), QString(60, 'p'));
        b.restoreBucketDefaults("protools");
        QVERIFY(!b.bucketHasSettings("protools"));
        QCOMPARE(b.rowOverride(0, "fades.plain"), QString("0"));
    }

    void bucketFacts() {
        testing_support::TempHome home;
        Backend b;
        queue_sessions(b, home.path() + "/s", {"A.zud", "B.zud"});
        QVariantMap none = b.bucket("dawproject");
        QCOMPARE(none["count"].toInt(), 0);
        QVERIFY(none["on"].toBool());
        QCOMPARE(none["index"].toInt(), -1);
        QCOMPARE(none["first"].toInt(), -1);
        QCOMPARE(none["of"].toInt(), 1);
        QVERIFY(none["dests"].toStringList().isEmpty());
        QVERIFY(!none["custom"].toBool());
        QVariantMap pt = b.bucket("protools");
        QCOMPARE(pt["count"].toInt(), 2);
        QCOMPARE(pt["noun"].toString(), QString("sessions"));
        QCOMPARE(pt["last"].toInt(), 1);
        QCOMPARE(pt["rule"].toString(), QString("Beside source"));
        b.setBucketFolded("protools", true);
        b.setQueueFilterText(" A ");
        QVERIFY(!b.bucket("protools")["folded"].toBool());
        QVERIFY(!b.anyBucketFolded());
        b.setQueueFilterText("");
        QVERIFY(b.anyBucketFolded());
        b.setBucketDest("protools", "reaper", false);
        QCOMPARE(b.rowDests(0), QStringList{"reaper"});
        b.setQueueRoom(0);
        QCOMPARE(b.queueData().room, 0);
    }

    void duplicatesAndDetails() {
        testing_support::TempHome home;
        Backend b;
        queue_sessions(b, home.path() + "/s", {"Song.zud"});
        b.duplicateRowN(0, 3, "", "");
        QCOMPARE(b.rowDisplayName(1), QString("Song 4"));
        QCOMPARE(b.rowDisplayName(3), QString("Song 2"));
        b.undo();

        b.beginGesture();
        b.duplicateStage({0}, 3, {"", "Named", ""}, {});
        QCOMPARE(b.queueData().rows.size(), std::size_t(4));
        QCOMPARE(b.queueCount(), 1);
        b.duplicateStage({0}, 2, {}, {});
        QCOMPARE(b.queueData().rows.size(), std::size_t(3));
        QCOMPARE(row(b, 2).rename, std::string("Named"));
        b.cancelGesture();
        QCOMPARE(b.queueData().rows.size(), std::size_t(1));
        QVERIFY(!b.canRedo());

        QVERIFY(b.rowDetails(-1).isEmpty());
        write(home.path() + "/s/Audio Files/empty.wav", "");
        write(home.path() + "/s/Audio Files/ten.wav", "0123456789");
        write(home.path() + "/s/Audio Files/a/b/c/deep.wav", "0123456789");
        write(home.path() + "/s/Song.zud", session_bytes() + QByteArray(1234567 - 57, 'x'));
        QVariantMap d = b.rowDetails(0);
        QCOMPARE(d["sizeExact"].toString(), QString("1,234,567 bytes"));
        QCOMPARE(d["audioFiles"].toInt(), 1);
        QCOMPARE(d["tracks"].toInt(), -1);
        QCOMPARE(d["format"].toString(), QString("zud"));
        QFile::remove(home.path() + "/s/Song.zud");
        d = b.rowDetails(0);
        QVERIFY(!d["exists"].toBool());
        QVERIFY(d["size"].toString().isEmpty());
        QVERIFY(!d["output"].toString().isEmpty());
    }

    void writeProtectedDestinations() {
        testing_support::TempHome home;
        Backend b;
        queue_sessions(b, home.path() + "/s", {"A.zud", "B.zud"});
        // No one, root included, makes files in /proc: a folder beneath it cannot be written.
        const QString locked = "/proc/quorvel-destination";
        QVERIFY(QFileInfo("/proc").isDir());
        b.setRowDestination(0, locked);
        QCOMPARE(row(b, 0).state, int(duzeza::RowFailed));
        QCOMPARE(row(b, 0).note,
                 std::string("The folder proc is write-protected. Change the destination of this row, or change "
                             "\u201cSave to\u201d below."));
        QVERIFY(row(b, 1).state != duzeza::RowFailed);
        QVERIFY(!QFileInfo::exists(home.path() + "/s/.quorvel-write-test"));
        QVERIFY(!QFileInfo::exists(locked));

        // A destination beneath a regular file fails at once, naming the file.
        write(home.path() + "/plain", "x");
        b.setRowDestination(1, home.path() + "/plain/sub");
        QCOMPARE(row(b, 1).state, int(duzeza::RowFailed));
        QCOMPARE(row(b, 1).note,
                 std::string("The folder plain is write-protected. Change the destination of this row, or change "
                             "\u201cSave to\u201d below."));
    }
};

QUORVEL_TEST(QueueSettingsTest);
#include "queue_settings_test.moc"
