// The run record: its stamps, names and CSV forms, the summary texts, the writer's folder,
// and a kept run driven through the Backend with its worker thread.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "app/backend/backend.hpp"
#include "app/state/duzeza_run_record.hpp"
#include "app/state/sha256.hpp"
#include "app/testing/testing.hpp"

using namespace duzeza;

namespace {

// Sets valid, which a default Stamp{} lacks; the tests use the default for "no time". The offset
// is in minutes, so 60 is UTC+01:00 and -330 is UTC-05:30.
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

// A file that cannot be opened reads as empty, the same as an empty file. Reading is binary, so
// \r\n reaches the comparisons unchanged.
QByteArray slurp(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray golden(const QString& name) {
    // The folder comes from a build-time macro. A missing golden file reads as empty and so fails
    // the comparison.
    return slurp(QString(QUORVEL_TESTDATA) + "/quorvel/run_record/" + name);
}

RunInfo goldenInfo() {
    // These values appear word for word in the golden files; a change here needs the same change
    // there.
    RunInfo info;
    info.started = stamp(2024, 3, 5, 9, 7, 2, 60);
    info.app_version = "1.2 (build 340)";
    info.planned = 3;
    info.settings = {{"Save to", "beside source", "", false},
                     {"Copy media into project", "off", "", false},
                     {"Fader law", "-3 dB", "0 dB", true}};
    return info;
}

// A conversion's entry: its name, the original, the two DAWs and the project written.
RecordEntry entry(const std::string& name, const std::string& original, const std::string& source, const std::string& dest,
                  const std::string& project) {
    RecordEntry e;
    e.name = name;
    e.original = original;
    e.source_daw = source;
    e.dest_daw = dest;
    e.project = project;
    return e;
}

// A run of one queued session, s/Song.zud under home, whose row is refused, with its run record
// kept in `records`; the run ends cancelled or not.
void runOneRefusedRow(Backend& b, const QString& home, const QString& records, bool cancelled) {
    // Fills the runner's state by hand and calls the record steps itself, so no conversion is
    // started. A QVERIFY that fails here leaves only this helper, and the caller goes on.
    QVERIFY(QDir().mkpath(home + "/s"));
    QFile session(home + "/s/Song.zud");
    QVERIFY(session.open(QIODevice::WriteOnly));
    session.write(QByteArray("\x03") + "0010111100101010" + QByteArray(40, 'x'));
    // Closed before it is queued, so that its bytes are on disk when the queue reads it.
    session.close();
    b.queue()->addPaths({home + "/s/Song.zud"});
    // Keeping and the folder must be set before runRecordBegin, which starts the record.
    b.settings()->configForTest().set("record.keep", "1");
    b.settings()->configForTest().set("record.folder", records.toStdString());
    b.runner()->state().runOrder = {0};
    b.runner()->state().runPos = 0;
    b.runner()->state().runStartMs = QDateTime::currentMSecsSinceEpoch();
    b.runner()->runRecordBegin();
    b.runner()->runRecordRowRefused(0);
    // Moved past the only row before the end is recorded: one planned, one passed, so a cancelled
    // run reports 0 not reached.
    b.runner()->state().runPos = 1;
    b.runner()->runRecordEnd(cancelled);
}

// The real file system, with the operations named in `failing` failing from the given one on.
class FailingOps : public RealFileOps {
public:
    std::string failing;  // "all", "append" or "write"
    // In each override the test of failing comes first, so a failing operation returns false
    // without touching the disk. With failing left empty everything passes through to the real
    // file system.
    bool mkdir_p(const std::string& p) override { return failing != "all" && RealFileOps::mkdir_p(p); }
    bool write_file(const std::string& p, const std::string& b) override {
        return failing != "all" && failing != "write" && RealFileOps::write_file(p, b);
    }
    bool append_file(const std::string& p, const std::string& b) override {
        return failing != "all" && failing != "append" && RealFileOps::append_file(p, b);
    }
    bool copy_file(const std::string& f, const std::string& t) override {
        return failing != "all" && RealFileOps::copy_file(f, t);
    }
};

}  // namespace

// The tests climb in layers: first functions that only build text, then a RunRecord writing into a
// temporary folder, and last the Backend, where the steps run on a worker thread.
class RunRecordTest : public QObject {
    Q_OBJECT
private slots:
    void stampsNamesAndFields() {
        QCOMPARE(stamp_iso(stamp(2024, 3, 5, 9, 7, 2, 60)), std::string("2024-03-05T09:07:02+01:00"));
        // -330 minutes is 5 hours 30 west: hours and minutes are split after the sign is taken
        // off, so the half hour is not turned round.
        QCOMPARE(stamp_text(stamp(2024, 3, 5, 9, 7, 2, -330)), std::string("2024-03-05 09:07:02 (UTC-05:30)"));
        // The year is padded to four digits, which keeps folders in date order when sorted by
        // name. The time has hyphens because Windows does not allow colons in file names.
        QCOMPARE(run_folder_name(stamp(5, 1, 2, 3, 4, 5, 0)), std::string("0005-01-02 03-04-05"));
        // A stamp that was never set gives no time text, but a folder needs some name, so it
        // becomes "run".
        QCOMPARE(stamp_iso(Stamp{}), std::string());
        QCOMPARE(run_folder_name(Stamp{}), std::string("run"));
        const std::pair<const char*, const char*> fields[] = {
            {"a,b", "\"a,b\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""}, {"end ", "\"end \""}, {"a\tb", "a\tb"}, {"", ""},
        };
        // A comma, a quote or a space at the end puts the field in quotes, with inner quotes
        // doubled. A tab alone does not, and an empty field stays empty.
        for (const auto& [in, want] : fields) QCOMPARE(csv_field(in), std::string(want));
        // "Song" clashes with "song" although the case differs; the taken names are given in lower
        // case. Numbering starts at 2 and moves on while the result is taken.
        QCOMPARE(unique_name("Song", {"song"}), std::string("Song (2)"));
        QCOMPARE(unique_name("Song", {"song", "song (2)"}), std::string("Song (3)"));
        QCOMPARE(record_folder_name(std::string(100, 'a')), std::string(80, 'a'));
        // The limit is 80 bytes. The two-byte letter after 79 a's would end at byte 81, so it is
        // left out whole instead of being cut in half, and 79 bytes remain.
        QCOMPARE(record_folder_name(std::string(79, 'a') + "\xc3\xa9z"), std::string(79, 'a'));
        QCOMPARE(report_file_name("My Song", "REAPER"), std::string("My Song to REAPER.report.txt"));
        // 13 commas separate 14 columns, the number the Python check further down expects.
        QCOMPARE(QByteArray::fromStdString(manifest_header()).count(','), 13);
    }

    void summaries() {
        RunInfo info;
        info.started = stamp(2024, 3, 5, 9, 7, 2, 0);
        info.planned = 5;
        // With no entries and no settings the sections still appear; the settings heading is then
        // followed directly by blank lines.
        std::string t = summary_text(info, {}, Running, Stamp{}, 0, "");
        QVERIFY(t.find("Conversions:       0 ended of 5 planned\r\n") != std::string::npos);
        QVERIFY(t.find("Projects written:  0\r\n") != std::string::npos);
        QVERIFY(t.find("  None has ended yet.\r\n") != std::string::npos);
        QVERIFY(t.find("Settings in force\r\n\r\n\r\nConversions") != std::string::npos);
        RecordEntry e = entry("Song A", "", "Pro Tools", "REAPER", "/w/Song A/Song A.rpp");
        // On a cancelled run the total is what ended plus what was not reached, 1 + 1 = 2, and not
        // the 5 that were planned.
        t = summary_text(info, {e}, Cancelled, info.started, 1, "trouble");
        QVERIFY(t.find("The run was cancelled. 1 conversion had ended and 1 was not reached.") != std::string::npos);
        QVERIFY(t.find("Conversions:       1 ended of 2 planned") != std::string::npos);
        QVERIFY(t.find("Part of this record could not be written") != std::string::npos);
        QVERIFY(t.find("  1. Song A (Pro Tools) to REAPER: converted. Project: /w/Song A/Song A.rpp\r\n") !=
                std::string::npos);
        e.result = Failed;
        e.dest_daw.clear();
        // The line break becomes a space, the spaces at the end go, and a full stop is added, so
        // the reason stays on one line.
        e.reason = "it broke\nbadly  ";
        const std::string f = failed_report_text(e);
        QVERIFY(f.find("Reason:    it broke badly.\r\n") != std::string::npos);
        QVERIFY(f.find("Going to:") == std::string::npos);
        // The entry still carries its project path from before; the Failed result alone decides
        // that no project is reported.
        QVERIFY(f.find("No project was written.\r\n") != std::string::npos);
    }

    void theWriterLaysOutItsFolder() {
        QTemporaryDir dir;
        RealFileOps ops;
        RunRecord r;
        RunInfo info;
        info.started = stamp(2024, 3, 5, 9, 7, 2, 0);
        // Without a parent folder the record cannot begin, and an add afterwards is refused as
        // well. The same object can still begin later, as it does below.
        QVERIFY(!r.begin(ops, "", info));
        QVERIFY(r.problem.ends_with("none is set"));
        RecordEntry early;
        QVERIFY(!r.add(ops, early, "", nullptr));
        const std::string parent = dir.path().toStdString();
        // Takes the run's folder name in advance, so begin has to choose a second one and must not
        // write into a folder already there.
        QDir().mkpath(dir.path() + "/2024-03-05 09-07-02");
        QVERIFY(r.begin(ops, parent, info));
        QCOMPARE(r.folder, parent + "/2024-03-05 09-07-02 (2)");
        RecordEntry failed;
        failed.name = "Take";
        failed.result = Failed;
        failed.reason = "could not read";
        // An empty list and a null pointer mean different things: the list gives a CSV with only
        // its heading row, null gives no CSV at all.
        std::vector<AudioFile> none;
        QVERIFY(r.add(ops, failed, "/a", &none));
        // Has the same name as the first entry and so gets the folder "Take (2)". Its project file
        // does not exist, which does not make add fail.
        RecordEntry second = failed;
        second.result = Converted;
        second.project = parent + "/missing.rpp";
        QVERIFY(r.add(ops, second, "/a", nullptr));
        const QString run = QString::fromStdString(r.folder);
        // The entry names no destination DAW, so "project" takes its place in the report's name.
        QVERIFY(QFileInfo::exists(run + "/Take/Take to project.report.txt"));
        QVERIFY(QFileInfo::exists(run + "/Take/audio files.csv"));
        QCOMPARE(slurp(run + "/Take/audio files.csv"), QByteArray("folder,name,size (bytes),modified time\r\n"));
        QVERIFY(!QFileInfo::exists(run + "/Take (2)/audio files.csv"));
        const QList<QByteArray> manifest = slurp(run + "/manifest.csv").split('\n');
        // The heading, two entries and the empty piece after the last line break.
        QCOMPARE(manifest.size(), 4);
        QVERIFY(manifest[1].contains(",failed,Take/Take to project.report.txt,"));
        QVERIFY(r.finish(ops, Finished, info.started, 0));
        QVERIFY(slurp(run + "/Run summary.txt").contains("State:             The run finished."));
        // The sentence left by the refused begin is gone once a begin has succeeded.
        QVERIFY(r.problem.empty());
    }

    void summariesAgreeWithTheirGoldenFiles() {
        RunInfo info = goldenInfo();
        // Compared byte by byte, \r\n included, so the golden files must be kept free of line
        // ending conversion.
        QCOMPARE(QByteArray::fromStdString(summary_text(info, {}, Running, Stamp{}, 0, "")),
                 golden("summary running.txt"));

        RecordEntry a = entry("Song A", "/w/Song A/Song A.zud", "Pro Tools", "REAPER", "/w/Song A/Song A.rpp");
        RecordEntry b = entry("Song B", "/w/Song B.rpp", "REAPER", "Pro Tools", "/w/Song B/Song B.zud");
        b.result = Failed;
        b.reason = "The project could not\nbe read  ";
        info.converter_build = "512";
        QCOMPARE(QByteArray::fromStdString(
                     summary_text(info, {a, b}, Cancelled, stamp(2024, 3, 5, 9, 30, 0, 60), 1, "trouble")),
                 golden("summary cancelled.txt"));

        RunInfo plain;
        plain.started = stamp(2024, 3, 5, 9, 7, 2, -330);
        plain.app_version = "1.2 (build 340)";
        plain.converter_build = "512";
        plain.planned = 9;
        RecordEntry mix = entry("Mix", "/w/Mix.rpp", "REAPER", "Pro Tools", "/w/Mix/Mix.zud");
        // Covers the third result, NeedsLook, with \r\n inside the reason.
        mix.result = NeedsLook;
        mix.reason = "Two plug-ins\r\nwere left out ";
        // Copied from mix, so the converted entry still carries the reason of the other; the
        // golden file settles what is printed for it.
        RecordEntry drums = mix;
        drums.name = "Drums";
        drums.original = "/w/Drums.rpp";
        drums.project = "/w/Drums/Drums.zud";
        drums.result = Converted;
        QCOMPARE(QByteArray::fromStdString(
                     summary_text(plain, {mix, drums}, Finished, stamp(2024, 3, 5, 10, 0, 59, -330), 0, "")),
                 golden("summary finished.txt"));
    }

    void rowFilesAgreeWithTheirGoldenFiles() {
        QTemporaryDir dir;
        RealFileOps ops;
        RunRecord r;
        QVERIFY(r.begin(ops, dir.path().toStdString(), goldenInfo()));
        RecordEntry e = entry("Song A", "/w/Song A/Song A.zud", "Pro Tools", "REAPER", "/w/Song A/Song A.rpp");
        e.own_settings = {{"Fader law", "0 dB", "-3 dB", true}, {"Name", "Song A take 2", "", false}};
        // One name with a comma, one in a subfolder with size -1 and no valid time, and one that
        // starts with a space: the cases where the CSV needs quotes or has a value missing.
        const std::vector<AudioFile> audio = {{"Kick, hard.wav", 1024, stamp(2024, 3, 5, 9, 0, 0, 60)},
                                              {"sub/Snare.wav", -1, Stamp{}},
                                              {" lead.wav", 7, Stamp{}}};
        QVERIFY(r.add(ops, e, "/w/Song A/Audio Files", &audio));
        const QString row = QString::fromStdString(r.folder) + "/Song A";
        QCOMPARE(slurp(row + "/settings.txt"), golden("settings.txt"));
        QCOMPARE(slurp(row + "/audio files.csv"), golden("audio files.csv"));
        QVERIFY(r.problem.empty());
    }

    void theManifestReadsAsCsvAndItsChecksumsAreTheFiles() {
        const QString python = QStandardPaths::findExecutable("python3");
        const QString sha = QStandardPaths::findExecutable("sha256sum");
        // The manifest is judged by tools outside this program, so a mistake shared by its own
        // writer and reader could not hide. Without them the test is skipped, not failed.
        if (python.isEmpty() || sha.isEmpty()) QSKIP("python3 or sha256sum is not installed");
        QTemporaryDir dir;
        // The comma and quotes in the folder name end up in the manifest's path columns, which
        // forces quoting there too.
        const QString work = dir.path() + "/Song, \"live\"";
        QVERIFY(QDir().mkpath(work));
        auto write = [](const QString& path, const QByteArray& bytes) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        // 70,000 fillers and "end" make the 70,003 bytes given as original_size below.
        write(work + "/Song.zud", QByteArray(70000, 'z') + "end");
        write(work + "/Song.rpp", "<REAPER_PROJECT 0.1 \"7.0\" 0\n>\n");
        write(work + "/Song.report.txt", "a report\n");
        RealFileOps ops;
        RunRecord r;
        RunInfo info = goldenInfo();
        info.converter_build = "512";
        QVERIFY(r.begin(ops, (dir.path() + "/records").toStdString(), info));
        RecordEntry e =
            entry("Song, \"live\"", (work + "/Song.zud").toStdString(), "Pro Tools", "REAPER", (work + "/Song.rpp").toStdString());
        e.original_size = 70003;
        // The caller supplies the original's size and checksum, while those of the project are
        // never set here and must be worked out by the record.
        e.original_sha256 = sha256_of_file(ops, e.original);
        e.report = (work + "/Song.report.txt").toStdString();
        QVERIFY(r.add(ops, e, "", nullptr));
        // Copied with the project path still set, so the blank project column checked later comes
        // from the Failed result.
        RecordEntry failed = e;
        failed.name = " spaced ";
        failed.result = Failed;
        failed.reason = "line one\nline two";
        QVERIFY(r.add(ops, failed, "", nullptr));
        QVERIFY(r.finish(ops, Finished, info.started, 0));

        QProcess py;
        // strict=True makes Python's reader raise an error on malformed quoting, which shows as a
        // non-zero exit code. newline='' leaves line breaks inside quoted fields to the reader.
        py.start(python, {"-c",
                          "import csv, json, sys\n"
                          "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                          "    print(json.dumps(list(csv.reader(f, strict=True))))",
                          QString::fromStdString(r.folder) + "/manifest.csv"});
        QVERIFY(py.waitForFinished(30000));
        QCOMPARE(py.exitCode(), 0);
        const QJsonArray rows = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
        // The heading and two entries: the line break in the second entry's reason must not make a
        // fourth row.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].toArray().size(), 14);
        QCOMPARE(rows[0].toArray()[9].toString(), QString("project SHA-256"));
        const QJsonArray first = rows[1].toArray(), second = rows[2].toArray();
        QCOMPARE(first.size(), 14);
        QCOMPARE(first[1].toString(), work + "/Song.zud");
        // Quotes become hyphens in folder and file names while the comma stays. The path is
        // relative to the run's folder and points to the copy of the report made there.
        QCOMPARE(first[11].toString(), QString("Song, -live-/Song, -live- to REAPER.report.txt"));
        QCOMPARE(second[10].toString(), QString("failed"));
        QCOMPARE(second[7].toString(), QString());

        auto sum = [&](const QString& path) {
            QProcess p;
            p.start(sha, {path});
            p.waitForFinished(30000);
            // sha256sum prints the checksum, spaces and the file name, so the part before the
            // first space is the checksum.
            return QString::fromLatin1(p.readAllStandardOutput()).section(' ', 0, 0);
        };
        QCOMPARE(first[4].toString(), sum(work + "/Song.zud"));
        QCOMPARE(first[9].toString(), sum(work + "/Song.rpp"));
        QCOMPARE(first[8].toString(), QString::number(QFileInfo(work + "/Song.rpp").size()));
        QVERIFY(QFileInfo::exists(QString::fromStdString(r.folder) + "/Song, -live-/Song, -live- to REAPER.report.txt"));
    }

    void aFailingFileLayerGivesOneTroubleSentence() {
        QTemporaryDir dir;
        const std::string parent = (dir.path() + "/records").toStdString();
        const std::string tail = " could not be written. The conversions are not affected. Folder: ";
        RecordEntry e;
        e.name = "Take";
        e.result = Failed;
        {
            FailingOps ops;
            ops.failing = "all";
            RunRecord r;
            // Nothing can be created, so the sentence names the parent folder. The later add and
            // finish also return false and must leave the sentence as it is.
            QVERIFY(!r.begin(ops, parent, goldenInfo()));
            QCOMPARE(r.problem, "The run record" + tail + parent);
            QVERIFY(!r.add(ops, e, "", nullptr));
            QVERIFY(!r.finish(ops, Finished, Stamp{}, 0));
            QCOMPARE(r.problem, "The run record" + tail + parent);
        }
        {
            FailingOps ops;
            ops.failing = "append";
            RunRecord r;
            RunInfo info = goldenInfo();
            // A start time of its own gives this block its own run folder, since the blocks share
            // one parent.
            info.started = stamp(2024, 1, 1, 0, 0, 0, 0);
            QVERIFY(r.begin(ops, parent, info));
            // The folder exists this time, so the sentence speaks of a part of the record and
            // names the run's folder.
            QVERIFY(!r.add(ops, e, "", nullptr));
            const std::string sentence = "Part of the run record" + tail + r.folder;
            QCOMPARE(r.problem, sentence);
            QVERIFY(!r.add(ops, e, "", nullptr));
            // The summary is written with write_file, which still works, so finish succeeds. It
            // counts both failed conversions although neither add succeeded, and mentions the
            // trouble once.
            QVERIFY(r.finish(ops, Finished, info.started, 0));
            QCOMPARE(r.problem, sentence);
            const QByteArray summary = slurp(QString::fromStdString(r.folder) + "/Run summary.txt");
            QCOMPARE(summary.count("Part of this record could not be written"), 1);
            QVERIFY(summary.contains("Failed:            2"));
        }
        {
            FailingOps ops;
            ops.failing = "write";
            RunRecord r;
            RunInfo info = goldenInfo();
            info.started = stamp(2024, 1, 2, 0, 0, 0, 0);
            // The folder can be made but not the files in it, so begin reports failure and begun
            // stays false.
            QVERIFY(!r.begin(ops, parent, info));
            QVERIFY(!r.begun);
            QVERIFY(r.problem.starts_with("The run record"));
        }
    }

    void stepsQueuedWhenTheBackendGoesAreStillWritten() {
        testing_support::TempHome home;
        const QString records = home.path() + "/records";
        {
            Backend b;
            // The Backend is destroyed at the end of this block, right after the steps were
            // queued. The record must be complete by then, so the checks below read it without
            // waiting.
            runOneRefusedRow(b, home.path(), records, true);
        }
        const QStringList runs = QDir(records).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(runs.size(), 1);
        const QByteArray summary = slurp(records + "/" + runs[0] + "/Run summary.txt");
        QVERIFY(summary.contains("The run was cancelled. 1 conversion had ended and 0 were not reached."));
        QVERIFY(summary.contains("  1. Song (Pro Tools) to REAPER: failed."));
    }

    void aKeptRunThroughTheBackend() {
        testing_support::TempHome home;
        Backend b;
        runOneRefusedRow(b, home.path(), home.path() + "/records", false);
        // The worker thread sets the folder some time after the call returns, so the test polls
        // for up to 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!b.runner()->lastRunRecordFolder().isEmpty(), 10000);
        const QString run = b.runner()->lastRunRecordFolder();
        // The folder is known before the record is finished, so the closing sentence needs a wait
        // of its own. Only then are the manifest and the row's folder checked.
        QTRY_VERIFY_WITH_TIMEOUT(slurp(run + "/Run summary.txt").contains("The run finished."), 10000);
        QVERIFY(slurp(run + "/manifest.csv").contains(",failed,"));
        // A refused row has no list of audio files, so no CSV may be written for it.
        QVERIFY(QFileInfo::exists(run + "/Song/audio files.csv") == false);
    }
};

QUORVEL_TEST(RunRecordTest);
#include "run_record_test.moc"
