// The run record: its stamps, names and CSV forms, the summary texts, the writer's folder,
// and a kept run driven through the Backend with its worker thread.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "app/backend.hpp"
#include "app/duzeza_run_record.hpp"
#include "app/runner_state.hpp"
#include "app/testing.hpp"

using namespace duzeza;

namespace {

// The result counts as set because `valid` is switched on here; a default `Stamp{}` gives an empty
// ISO text and the folder name "run" in the checks below.
Stamp stamp(int y, int mo, int d, int h, int mi, int s, int offset) {
    Stamp t;
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    t.utc_offset_minutes = offset;
    t.valid = true;
    return t;
}

// A file that can't be opened reads as empty bytes, so a content check simply fails and can be
// polled before the file exists.
QByteArray slurp(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Qt Test runs the private slots as separate test functions, so each one builds the state it needs
// and can be run alone.
class RunRecordTest : public QObject {
    Q_OBJECT
private slots:
    void stampsNamesAndFields() {
        QCOMPARE(stamp_iso(stamp(2024, 3, 5, 9, 7, 2, 60)), std::string("2024-03-05T09:07:02+01:00"));
        // The offset is in signed minutes: -330 is five and a half hours behind UTC, shown as
        // "-05:30".
        QCOMPARE(stamp_text(stamp(2024, 3, 5, 9, 7, 2, -330)), std::string("2024-03-05 09:07:02 (UTC-05:30)"));
        // The year is padded to four digits and the time uses hyphens, since a colon can't stand
        // in a Windows file name.
        QCOMPARE(run_folder_name(stamp(5, 1, 2, 3, 4, 5, 0)), std::string("0005-01-02 03-04-05"));
        QCOMPARE(stamp_iso(Stamp{}), std::string());
        QCOMPARE(run_folder_name(Stamp{}), std::string("run"));
        // A comma, a quote or a trailing space makes the field quoted, with inner quotes doubled;
        // a tab or an empty text stays bare.
        const std::pair<const char*, const char*> fields[] = {
            {"a,b", "\"a,b\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""}, {"end ", "\"end \""}, {"a\tb", "a\tb"}, {"", ""},
        };
        for (const auto& [in, want] : fields) QCOMPARE(csv_field(in), std::string(want));
        // Names are compared without regard to case, so "Song" collides with "song" and numbering
        // starts at 2.
        QCOMPARE(unique_name("Song", {"song"}), std::string("Song (2)"));
        QCOMPARE(unique_name("Song", {"song", "song (2)"}), std::string("Song (3)"));
        QCOMPARE(record_folder_name(std::string(100, 'a')), std::string(80, 'a'));
        // The limit is 80 bytes. The two-byte character would end at byte 81, so it is dropped
        // whole instead of being cut into invalid UTF-8.
        QCOMPARE(record_folder_name(std::string(79, 'a') + "\xc3\xa9z"), std::string(79, 'a'));
        QCOMPARE(report_file_name("My Song", "REAPER"), std::string("My Song to REAPER.report.txt"));
        QCOMPARE(QByteArray::fromStdString(manifest_header()).count(','), 13);
    }

    void summaries() {
        RunInfo info;
        info.started = stamp(2024, 3, 5, 9, 7, 2, 0);
        info.planned = 5;
        std::string t = summary_text(info, {}, Running, Stamp{}, 0, "");
        QVERIFY(t.find("Conversions:       0 ended of 5 planned\r\n") != std::string::npos);
        QVERIFY(t.find("Projects written:  0\r\n") != std::string::npos);
        QVERIFY(t.find("  None has ended yet.\r\n") != std::string::npos);
        // With no settings given, the heading stands over an empty section, which leaves an extra
        // blank line.
        QVERIFY(t.find("Settings in force\r\n\r\n\r\nConversions") != std::string::npos);
        RecordEntry e;
        e.name = "Song A";
        e.source_daw = "Pro Tools";
        e.dest_daw = "REAPER";
        e.project = "/w/Song A/Song A.rpp";
        // For a cancelled run the total comes from the entries plus the unreached count, 1 + 1 =
        // 2, and not from `info.planned`, which is still 5.
        t = summary_text(info, {e}, Cancelled, info.started, 1, "trouble");
        QVERIFY(t.find("The run was cancelled. 1 conversion had ended and 1 was not reached.") != std::string::npos);
        QVERIFY(t.find("Conversions:       1 ended of 2 planned") != std::string::npos);
        QVERIFY(t.find("Part of this record could not be written") != std::string::npos);
        QVERIFY(t.find("  1. Song A (Pro Tools) to REAPER: converted. Project: /w/Song A/Song A.rpp\r\n") !=
                std::string::npos);
        e.result = Failed;
        e.dest_daw.clear();
        // The line break becomes a space, the trailing blanks go and a full stop is added; the
        // emptied destination drops its "Going to:" line.
        e.reason = "it broke\nbadly  ";
        const std::string f = failed_report_text(e);
        QVERIFY(f.find("Reason:    it broke badly.\r\n") != std::string::npos);
        QVERIFY(f.find("Going to:") == std::string::npos);
        QVERIFY(f.find("No project was written.\r\n") != std::string::npos);
    }

    void theWriterLaysOutItsFolder() {
        QTemporaryDir dir;
        RealFileOps ops;
        RunRecord r;
        RunInfo info;
        info.started = stamp(2024, 3, 5, 9, 7, 2, 0);
        QVERIFY(!r.begin(ops, "", info));
        QVERIFY(r.problem.ends_with("none is set"));
        RecordEntry early;
        // An entry is refused as long as no `begin` has succeeded.
        QVERIFY(!r.add(ops, early, "", nullptr));
        const std::string parent = dir.path().toStdString();
        // The folder the stamp would give is made beforehand, which forces the writer on to the "
        // (2)" name.
        QDir().mkpath(dir.path() + "/2024-03-05 09-07-02");
        QVERIFY(r.begin(ops, parent, info));
        QCOMPARE(r.folder, parent + "/2024-03-05 09-07-02 (2)");
        RecordEntry failed;
        failed.name = "Take";
        failed.result = Failed;
        failed.reason = "could not read";
        std::vector<AudioFile> none;
        // A pointer to an empty list still writes the CSV with its header row; the null pointer
        // passed for the second entry writes no file.
        QVERIFY(r.add(ops, failed, "/a", &none));
        // The copy keeps the name "Take", so its folder becomes "Take (2)".
        RecordEntry second = failed;
        second.result = Converted;
        second.project = parent + "/missing.rpp";
        QVERIFY(r.add(ops, second, "/a", nullptr));
        const QString run = QString::fromStdString(r.folder);
        QVERIFY(QFileInfo::exists(run + "/Take/Take to project.report.txt"));
        QVERIFY(QFileInfo::exists(run + "/Take/audio files.csv"));
        QCOMPARE(slurp(run + "/Take/audio files.csv"), QByteArray("folder,name,size (bytes),modified time\r\n"));
        QVERIFY(!QFileInfo::exists(run + "/Take (2)/audio files.csv"));
        const QList<QByteArray> manifest = slurp(run + "/manifest.csv").split('\n');
        // Four pieces are the header, two rows and the empty text after the last line end.
        QCOMPARE(manifest.size(), 4);
        QVERIFY(manifest[1].contains(",failed,Take/Take to project.report.txt,"));
        QVERIFY(r.finish(ops, Finished, info.started, 0));
        QVERIFY(slurp(run + "/Run summary.txt").contains("State:             The run finished."));
        // The message left by the first, refused `begin` must be gone by now.
        QVERIFY(r.problem.empty());
    }

    void aKeptRunThroughTheBackend() {
        testing_support::TempHome home;
        Backend b;
        QVERIFY(QDir().mkpath(home.path() + "/s"));
        QFile session(home.path() + "/s/Song.zud");
        QVERIFY(session.open(QIODevice::WriteOnly));
        session.write(QByteArray("\x03") + "0010111100101010" + QByteArray(40, 'x'));
        session.close();
        b.addPaths({home.path() + "/s/Song.zud"});
        b.configForTest().set("record.keep", "1");
        b.configForTest().set("record.folder", (home.path() + "/records").toStdString());
        // The run state is filled by hand because no converter is started: one row, index 0, at
        // the first position.
        b.runner().runOrder = {0};
        b.runner().runPos = 0;
        b.runner().runStartMs = QDateTime::currentMSecsSinceEpoch();
        b.runRecordBegin();
        b.runRecordRowRefused(0);
        // The position moves past the only row, so the run ends as finished and not as cut short.
        b.runner().runPos = 1;
        b.runRecordEnd(false);
        // The worker thread writes the record, so the folder and then the summary are polled for
        // up to ten seconds; a direct check could come too early.
        QTRY_VERIFY_WITH_TIMEOUT(!b.lastRunRecordFolder().isEmpty(), 10000);
        const QString run = b.lastRunRecordFolder();
        QTRY_VERIFY_WITH_TIMEOUT(slurp(run + "/Run summary.txt").contains("The run finished."), 10000);
        QVERIFY(slurp(run + "/manifest.csv").contains(",failed,"));
        QVERIFY(QFileInfo::exists(run + "/Song/audio files.csv") == false);
    }
};

QUORVEL_TEST(RunRecordTest);
#include "run_record_test.moc"
