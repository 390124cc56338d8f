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

// Makes the parent folder first, so a test can name a path in a folder that does not exist yet.
// QVERIFY returns from this helper only: a failed open marks the test as failed, but the caller
// goes on. The file is flushed and closed when f goes out of scope.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// One lead byte, 16 digits and 40 fillers make 57 bytes, a length duplicatesAndDetails subtracts
// to reach an exact file size. The lead byte is a literal of its own because a hex escape would
// otherwise swallow the digits after it.
QByteArray session_bytes() { return QByteArray("\x03") + "0010111100101010" + QByteArray(40, 'x'); }

// A Backend with sessions queued from one folder.
void queue_sessions(Backend& b, const QString& folder, const QStringList& names) {
    // Every file is written before addPaths is called once for the whole list, so the queue finds
    // real sessions on disk. It may be called again on the same Backend to add more rows.
    QStringList paths;
    for (const QString& n : names) {
        paths << folder + "/" + n;
        write(paths.back(), session_bytes());
    }
    b.queue()->addPaths(paths);
}

// Returns a reference into the live row list, so tests call it again after each change instead of
// holding on to the result. The index must name an existing row; a negative one turns into a huge
// unsigned value.
const duzeza::QueueRow& row(Backend& b, int i) { return b.queue()->queueData().rows[static_cast<std::size_t>(i)]; }

}  // namespace

// Qt Test runs each private slot as a test of its own. Each one here builds its own home and
// Backend, so no queue, preset or undo history passes from one test to the next.
class QueueSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void rowPinsAndSuffixes() {
        // Declared before the Backend so that it is destroyed after it; the reverse order would
        // end the home while the Backend still stands.
        testing_support::TempHome home;
        Backend b;
        queue_sessions(b, home.path() + "/s", {"A.zud", "B.zud", "C.zud", "D.zud"});
        for (int r : {0, 1, 2, 3}) b.queue()->setQueueMarked(r, true);
        // Row 1 is one of four marked rows, so this single write lands on all of them. Row 3 keeps
        // that pin, which is why its count further down starts from one.
        b.queue()->setRowOverride(1, "fx.bypassed", "2");
        for (int r : {0, 1, 2, 3}) QCOMPARE(row(b, r).overrides.at("fx.bypassed"), std::string("2"));
        QVERIFY(row(b, 0).overrides.count("fx.bypassed.reaper") == 0);
        b.queue()->clearQueueMarks();
        // The map keeps the text as it was given, "true", while rowOverride answers "1". Code that
        // compares the stored text with "1" would miss this pin.
        b.queue()->setRowOverride(0, "content.no_click", "true");
        QCOMPARE(b.queue()->rowOverride(0, "content.no_click"), QString("1"));
        QCOMPARE(row(b, 0).overrides.at("content.no_click"), std::string("true"));
        const int pushes = b.queue()->devUndoPushes();
        // Row 0 has no fades.plain pin at this point, yet the empty value still pushes one undo
        // step. The same write on a bucket pushes none, as bucketSettingsAndPresets checks.
        b.queue()->setRowOverride(0, "fades.plain", "");
        QCOMPARE(b.queue()->devUndoPushes(), pushes + 1);

        // Table: strip suffix, typed text, expected pin (null: no pin).
        const std::tuple<const char*, const char*, const char*> cases[] = {
            {"", "a;b", "ab"},
            {"", "<none>", "none"},
            {"_x", "", "<none>"},
            {"", "", nullptr},
        };
        for (const auto& [strip, typed, want] : cases) {
            b.queue()->queueRows().name_suffix = strip;
            // Gives every case an existing pin to start from, so the null case proves that a pin
            // is removed and not just that none was made.
            b.queue()->pinRowSuffix(2, "_before");
            b.queue()->pinRowSuffix(2, typed);
            const auto& o = row(b, 2).overrides;
            if (want)
                QCOMPARE(o.at("output.suffix"), std::string(want));
            else
                QVERIFY(o.count("output.suffix") == 0);
        }
        b.queue()->queueRows().name_suffix = "_x";
        b.queue()->pinRowSuffix(2, "");
        QVERIFY(b.queue()->rowSuffixNone(2));
        QCOMPARE(b.queue()->rowSuffixText(2), QString());
        QCOMPARE(b.queue()->rowDisplayName(2), QString("C"));
        const int before = b.queue()->devUndoPushes();
        // Pinning what is already pinned must not add an undo step, or undo would seem to do
        // nothing once.
        b.queue()->pinRowSuffix(2, "");
        QCOMPARE(b.queue()->devUndoPushes(), before);

        b.queue()->setRowDestination(3, home.path() + "/out");
        b.queue()->setRowReportDir(3, home.path() + "/reports");
        b.queue()->setRowOverride(3, "fades.plain", "1");
        // The four are fx.bypassed, the destination, the report folder and fades.plain: folders
        // count here although they are not in the overrides map.
        QCOMPARE(b.queue()->rowOverrideCount(3), 4);  // with the pin made while it was marked
        // Four parts joined by a middle dot give three separators.
        QCOMPARE(b.queue()->overridesText(3).count(QStringLiteral(" \u00b7 ")), 3);
        // Both folders and both pins go in one undo step, so the single undo below brings back all
        // four.
        b.queue()->restoreRowDefaults(3);
        QCOMPARE(b.queue()->rowOverrideCount(3), 0);
        b.queue()->undo();
        QCOMPARE(b.queue()->rowOverrideCount(3), 4);

        // While a run holds the queue every settings write of a session or bucket is refused,
        // each refusal reported.
        b.runner()->setConvertingForTest(true);
        // The spy has to be connected before the writes, since it records only signals sent after
        // it is made.
        QSignalSpy refused(b.queue(), &QueueController::queueEditRefused);
        const std::string name0 = row(b, 0).rename;
        // auto makes a copy of the map here, not a reference; a reference would be compared with
        // itself later and could never differ.
        const auto pins0 = row(b, 0).overrides;
        b.queue()->setRowDestination(0, "/elsewhere");
        b.queue()->setRowReportDir(0, "/r");
        b.queue()->setRowOverride(0, "fades.plain", "1");
        b.queue()->pinRowSuffix(0, "_run");
        b.queue()->pinRowNoSuffix(0);
        b.queue()->setRowName(0, "Locked");
        b.queue()->setBucketOverride("protools", "fades.plain", "1");
        b.queue()->setBucketFolder("protools", "/b");
        b.queue()->setBucketReportFolder("protools", "/br");
        b.queue()->pinBucketSuffix("protools", "_b");
        QVERIFY(row(b, 0).dest_folder.empty());
        QVERIFY(row(b, 0).report_folder.empty());
        QCOMPARE(row(b, 0).overrides, pins0);
        QCOMPARE(row(b, 0).rename, name0);
        QVERIFY(!b.queue()->bucketHasSettings("protools"));
        QCOMPARE(refused.count(), 9);
        b.runner()->setConvertingForTest(true, true);  // paused: the queue is open again
        // The same call was refused above. The second argument on the line before, which marks the
        // run as paused, is what lets it through.
        b.queue()->setRowReportDir(0, "/r");
        QCOMPARE(row(b, 0).report_folder, std::string("/r"));
        b.runner()->setConvertingForTest(false);

        // Unlocked: the bucket's folders are the row's, each told apart; every row's own folder goes.
        QVERIFY(!b.queue()->rowBucketFolderSet(0) && !b.queue()->rowBucketReportSet(0));
        b.queue()->setBucketFolder("protools", "/b");
        QVERIFY(b.queue()->rowBucketFolderSet(0) && !b.queue()->rowBucketReportSet(0));
        b.queue()->setBucketReportFolder("protools", "/br");
        QVERIFY(b.queue()->rowBucketReportSet(0));
        // Indices below and above the four rows answer false instead of reading outside the list.
        QVERIFY(!b.queue()->rowBucketFolderSet(-1) && !b.queue()->rowBucketReportSet(99));
        // Gives the row a folder of its own again, so that resetAllOverrides has one to remove.
        b.queue()->setRowDestination(0, "/elsewhere");
        QVERIFY(!row(b, 0).dest_folder.empty());
        b.queue()->resetAllOverrides();
        QVERIFY(row(b, 0).dest_folder.empty());
    }

    void copiedSettings() {
        testing_support::TempHome home;
        Backend b;
        queue_sessions(b, home.path() + "/s", {"Song A.zud", "Song B.zud"});
        b.queue()->setRowOverride(0, "fx.bypassed", "1");
        b.queue()->setRowOverride(0, "fades.plain", "1");
        b.queue()->setRowOverride(0, "content.no_click", "1");
        b.queue()->setRowReportDir(0, "/r");
        // The copied text counts the three pins and names the report folder apart, while
        // bucketOverrideCount after the paste adds the folder in: 3 + 1 = 4.
        b.queue()->copyRowSettings(0);
        QCOMPARE(b.queue()->copiedSettingsText(), QString("3 settings, a report folder, from \u201cSong A\u201d"));
        b.queue()->pasteBucketSettings("protools");
        QCOMPARE(b.queue()->bucketOverrideCount("protools"), 4);
        // Row 1 has no settings, yet copying it still replaces what was copied before. Pasting
        // that empty set therefore clears row 0 instead of leaving it alone.
        b.queue()->copyRowSettings(1);
        QVERIFY(b.queue()->copiedSettingsText().startsWith("nothing pinned"));
        b.queue()->pasteRowSettings(0);
        QCOMPARE(b.queue()->rowOverrideCount(0), 0);
        // The bucket still holds what was pasted into it: clearing row 0 did not reach it. The
        // source is now named by the bucket's title instead of a session name.
        b.queue()->copyBucketSettings("protools");
        QCOMPARE(b.queue()->copiedSettingsText(), QString("3 settings, a report folder, from \u201cPro Tools sessions\u201d"));
        const int pushes = b.queue()->devUndoPushes();
        // An empty list of rows is no edit, so it must not leave an undo step.
        b.queue()->pasteRowSettingsMany({});
        QCOMPARE(b.queue()->devUndoPushes(), pushes);
    }

    void bucketSettingsAndPresets() {
        testing_support::TempHome home;
        Backend b;
        queue_sessions(b, home.path() + "/s", {"A.zud", "B.zud"});
        int pushes = b.queue()->devUndoPushes();
        // Emptying a bucket setting that was never set changes nothing and pushes no undo step.
        b.queue()->setBucketOverride("protools", "fades.plain", "");
        QCOMPARE(b.queue()->devUndoPushes(), pushes);
        // Row 0 gets its own "0" against the bucket's "1". The row's value wins for row 0, while
        // row 1, with no pin of its own, follows the bucket and shows "1".
        b.queue()->setRowOverride(0, "fades.plain", "0");
        b.queue()->setBucketOverride("protools", "fades.plain", "1");
        b.queue()->setBucketOverride("protools", "output.suffix", "_b");
        b.queue()->setBucketOverride("protools", "media.share_audio", "0");
        b.queue()->setBucketFolder("protools", home.path() + "/bucket");
        pushes = b.queue()->devUndoPushes();
        // The same folder with native separators and a trailing space is recognised as unchanged,
        // so no undo step is pushed.
        b.queue()->setBucketFolder("protools", QDir::toNativeSeparators(home.path() + "/bucket") + " ");
        QCOMPARE(b.queue()->devUndoPushes(), pushes);
        QCOMPARE(b.queue()->queueData().effective_overrides(0).at("fades.plain"), std::string("0"));
        QCOMPARE(b.queue()->rowFollowValue(1, "fades.plain"), QString("1"));
        QCOMPARE(b.queue()->rowStripDestWord(1), QString("Custom path\u2026"));
        // A session queued after the bucket's folder was set must take that folder on; it lands at
        // index 2, after the two already there.
        queue_sessions(b, home.path() + "/s", {"C.zud"});
        QCOMPARE(row(b, 2).bucket_folder, (home.path() + "/bucket").toStdString());

        // The 70-character name is cut to 60, and the next call, with the name "Default", saves
        // nothing, which leaves exactly one preset.
        b.queue()->saveBucketPreset(QString(70, 'p'), "protools");
        b.queue()->saveBucketPreset("Default", "protools");
        QCOMPARE(b.queue()->presets().size(), std::size_t(1));
        QCOMPARE(b.queue()->presets().front().name, QString(60, 'p'));
        // The bucket holds both of these settings when the preset is saved, so their absence shows
        // that a preset leaves them out.
        QVERIFY(b.queue()->presets().front().values.count("media.share_audio") == 0);
        QVERIFY(b.queue()->presets().front().values.count("output.suffix") == 0);
        // Applying a preset replaces the bucket's settings and does not merge into them: the "_b"
        // suffix, which the preset lacks, is gone afterwards.
        b.queue()->applyBucketPreset(QString(60, 'p'), "protools");
        QVERIFY(!b.queue()->bucketSuffixPinned("protools"));
        QCOMPARE(b.queue()->activeBucketPresetPreferring("protools", ""), QString(60, 'p'));
        // Clears the bucket only; row 0's own "0" must survive.
        b.queue()->restoreBucketDefaults("protools");
        QVERIFY(!b.queue()->bucketHasSettings("protools"));
        QCOMPARE(b.queue()->rowOverride(0, "fades.plain"), QString("0"));
    }

    void bucketFacts() {
        testing_support::TempHome home;
        Backend b;
        queue_sessions(b, home.path() + "/s", {"A.zud", "B.zud"});
        // A bucket without rows still answers with a filled map: it counts as on, and its
        // positions are -1, so callers must test for that before using them as indices.
        QVariantMap none = b.queue()->bucket("dawproject");
        QCOMPARE(none["count"].toInt(), 0);
        QVERIFY(none["on"].toBool());
        QCOMPARE(none["index"].toInt(), -1);
        QCOMPARE(none["first"].toInt(), -1);
        QCOMPARE(none["of"].toInt(), 1);
        QVERIFY(none["dests"].toStringList().isEmpty());
        QVERIFY(!none["custom"].toBool());
        QVariantMap pt = b.queue()->bucket("protools");
        QCOMPARE(pt["count"].toInt(), 2);
        QCOMPARE(pt["noun"].toString(), QString("sessions"));
        // Positions count from zero, so the last of two rows is 1.
        QCOMPARE(pt["last"].toInt(), 1);
        QCOMPARE(pt["rule"].toString(), QString("Beside source"));
        b.queue()->setBucketFolded("protools", true);
        // While a filter is set the folded bucket reports itself open. The fold is only hidden,
        // not lost: emptying the filter brings it back.
        b.queue()->setQueueFilterText(" A ");
        QVERIFY(!b.queue()->bucket("protools")["folded"].toBool());
        QVERIFY(!b.queue()->anyBucketFolded());
        b.queue()->setQueueFilterText("");
        QVERIFY(b.queue()->anyBucketFolded());
        // REAPER is the only destination here, and switching off the last one is not carried out,
        // so the row still has it.
        b.queue()->setBucketDest("protools", "reaper", false);
        QCOMPARE(b.queue()->rowDests(0), QStringList{"reaper"});
        b.queue()->setQueueRoom(0);
        QCOMPARE(b.queue()->queueData().room, 0);
    }

    void duplicatesAndDetails() {
        testing_support::TempHome home;
        Backend b;
        queue_sessions(b, home.path() + "/s", {"Song.zud"});
        // The copies end up in falling order below their source: the highest number, "Song 4",
        // stands at row 1 and "Song 2" at row 3. One undo then removes all three.
        b.queue()->duplicateRowN(0, 3, "", "");
        QCOMPARE(b.queue()->rowDisplayName(1), QString("Song 4"));
        QCOMPARE(b.queue()->rowDisplayName(3), QString("Song 2"));
        b.queue()->undo();

        b.queue()->beginGesture();
        // Staged copies are in the row list, 1 + 3 = 4, but queueCount leaves them out and still
        // says 1.
        b.queue()->duplicateStage({0}, 3, {"", "Named", ""}, {});
        QCOMPARE(b.queue()->queueData().rows.size(), std::size_t(4));
        QCOMPARE(b.queue()->queueCount(), 1);
        // Staging again replaces the earlier copies: 1 + 2 = 3 rows, not 6. No names are passed
        // this time, yet the second copy keeps "Named" from the first stage.
        b.queue()->duplicateStage({0}, 2, {}, {});
        QCOMPARE(b.queue()->queueData().rows.size(), std::size_t(3));
        QCOMPARE(row(b, 2).rename, std::string("Named"));
        // Cancelling removes the staged rows and leaves nothing to redo, so the dropped copies
        // cannot come back.
        b.queue()->cancelGesture();
        QCOMPARE(b.queue()->queueData().rows.size(), std::size_t(1));
        QVERIFY(!b.queue()->canRedo());

        QVERIFY(b.queue()->rowDetails(-1).isEmpty());
        write(home.path() + "/s/Audio Files/empty.wav", "");
        write(home.path() + "/s/Audio Files/ten.wav", "0123456789");
        // Of the three files only ten.wav is counted below: the empty one is passed over, and so
        // is this one, three folders down.
        write(home.path() + "/s/Audio Files/a/b/c/deep.wav", "0123456789");
        // 57 bytes from session_bytes plus 1,234,567 - 57 fillers make exactly 1,234,567. The file
        // is rewritten after it was queued, so the details must come from the disk as it is now.
        write(home.path() + "/s/Song.zud", session_bytes() + QByteArray(1234567 - 57, 'x'));
        QVariantMap d = b.queue()->rowDetails(0);
        QCOMPARE(d["sizeExact"].toString(), QString("1,234,567 bytes"));
        QCOMPARE(d["audioFiles"].toInt(), 1);
        // -1 stands for no track count, which keeps it apart from a session with zero tracks.
        QCOMPARE(d["tracks"].toInt(), -1);
        QCOMPARE(d["format"].toString(), QString("zud"));
        // With the session gone its size is blank, but the output path is still given, since it
        // does not depend on the file being there.
        QFile::remove(home.path() + "/s/Song.zud");
        d = b.queue()->rowDetails(0);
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
        // The test relies on Linux's /proc; without it the destination would fail, if at all, for
        // another reason.
        QVERIFY(QFileInfo("/proc").isDir());
        b.queue()->setRowDestination(0, locked);
        // The state is set as soon as the destination is chosen, with no run started. The note
        // names proc, the nearest folder that exists, and not the missing one beneath it.
        QCOMPARE(row(b, 0).state, int(duzeza::RowFailed));
        QCOMPARE(row(b, 0).note,
                 std::string("The folder proc is write-protected. Change the destination of this row, or change "
                             "\u201cSave to\u201d below."));
        QVERIFY(row(b, 1).state != duzeza::RowFailed);
        // Testing the destinations must leave no probe file beside the sources, nor create the
        // refused folder.
        QVERIFY(!QFileInfo::exists(home.path() + "/s/.quorvel-write-test"));
        QVERIFY(!QFileInfo::exists(locked));

        // A destination beneath a regular file fails at once, naming the file.
        write(home.path() + "/plain", "x");
        b.queue()->setRowDestination(1, home.path() + "/plain/sub");
        QCOMPARE(row(b, 1).state, int(duzeza::RowFailed));
        QCOMPARE(row(b, 1).note,
                 std::string("The folder plain is write-protected. Change the destination of this row, or change "
                             "\u201cSave to\u201d below."));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated .moc must be included below
// it; without that the meta-object code is not compiled in.
QUORVEL_TEST(QueueSettingsTest);
#include "queue_settings_test.moc"
