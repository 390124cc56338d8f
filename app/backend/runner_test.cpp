// The converter runner with a real Backend and fake converters (shell scripts written into a
// temporary folder): runs and their verdicts, pause and cancel, background checks, report
// previews, the media copy, the leftover sweep, and the real converters where they work.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/backend/backend.hpp"
#include "app/state/duzeza_files.hpp"
#include "app/runner/runner_media.hpp"
#include "app/runner/runner_temp.hpp"
#include "app/testing/runner_testing.hpp"
#include "app/testing/testing.hpp"

using namespace runner_testing;

// Starts runs, checks, previews and copies on the runner and judges them by what they leave: queue
// rows and their notes, signals, progress texts, and files on disk. The word written into a
// session file picks how the fake converter behaves on it, and the fake records its arguments in a
// ".args" file beside the session, one line for each run. Tests that need a backend build their
// own World, so no queue or setting passes between them. Limits, converter paths and file layers
// are set before the run starts. A converted row leaves the queue, so its paths are worked out
// beforehand and row numbers are read anew afterwards.
class RunnerTest : public QObject {
    Q_OBJECT
private slots:
    void twoRowsOneConvertsOneFails() {
        World w;
        const QString good = w.session("Good", "convert");
        const QString bad = w.session("Quiet", "silent");
        w.add(good);
        w.add(bad);
        QList<double> progress;
        QStringList subs;
        // convertChanged carries no values, so progress and its sub-line are read at each signal.
        // This keeps the passing stages, which could no longer be read once the run has ended.
        QObject::connect(w.b->runner(), &RunnerController::convertChanged, [&] {
            progress << w.b->runner()->progress();
            subs << w.b->runner()->progressSub();
        });
        QSignalSpy problems(w.b->runner(), &RunnerController::problemsFound);
        QVERIFY(w.run_to_end());

        QVERIFY(subs.contains("Reading session"));
        QVERIFY(subs.contains("Building tracks"));  // the line came in two pieces
        // Two small sessions weigh about the same, so the first covers roughly 0 to 0.5 of the
        // run. A value between 0.1 and 0.5 therefore shows progress moving inside a row, not only
        // jumping from row to row.
        QVERIFY(std::any_of(progress.begin(), progress.end(), [](double p) { return p > 0.1 && p < 0.5; }));
        QCOMPARE(w.b->runner()->progress(), 1.0);
        // The converted row was taken out, so the failed session, added second, is now row 0.
        QCOMPARE(w.b->queue()->queueData().rows.size(), std::size_t(1));
        QCOMPARE(w.row(0).path, bad.toStdString());
        QCOMPARE(w.row(0).state, int(duzeza::RowFailed));
        QCOMPARE(w.row(0).note, std::string("The converter stopped without saying why (exit 0)."));
        QCOMPARE(w.b->runner()->progressText(), QString::fromUtf8("1 converted \u00b7 1 failed"));
        QCOMPARE(problems.count(), 1);
        // The signal's first argument is the number of problems, here the one silent converter.
        QCOMPARE(problems.at(0).at(0).toInt(), 1);

        const QString tsv = read_file(w.b->appDataDir() + "/conversions.tsv");
        // The tabs on both sides make this match a whole field, so a longer name or a path
        // containing "Good" would not pass.
        QVERIFY2(tsv.contains("\tGood\t"), qPrintable(tsv));
        QVERIFY(tsv.contains("3 tracks"));
        QVERIFY(tsv.contains("no-reason: the converter stopped without saying why (exit 0)"));
        // The summary line's counts make the entry's summary.
        QVERIFY(tsv.contains(QString::fromUtf8("3 tracks \u00b7 2 plug-ins, 1 with settings")));
        // Paths reach the converter absolute, "--progress" when its help lists it.
        QVERIFY(w.args_of(good).startsWith("/"));
        QVERIFY(w.args_of(good).contains("|--progress"));
    }

    // Pairs each way a converter can end with the sentence its row gets and the problem the
    // history gets. A crash and a hang share the row's sentence and differ only in the history,
    // while a refusal the converter explains itself makes no history problem at all.
    void verdictsOfEndings() {
        struct Case {
            const char* mode;
            const char* note;
            const char* problem;  // in the history; empty: no entry
        } cases[] = {
            {"crash", "The converter crashed on this session.", "crash: the converter stopped unexpectedly (code 0x0000000b)"},
            {"hang", "The converter crashed on this session.",
             "hang: the converter stopped responding and was stopped after 10 minutes"},
            // The converter's line, without its full stop, is the row's sentence with one.
            {"refused", "The session holds no tracks.", ""},
            {"unwritable", "The folder Case is write-protected. Change the destination of this row, or change \u201cSave to\u201d below.",
             ""},
        };
        for (const Case& c : cases) {
            World w;
            // The limit must be set before the run, as the usual 600000 ms would keep the "hang"
            // case waiting for ten minutes. The history's sentence still says 10 minutes here, so
            // its wording does not follow the shortened limit.
            w.b->runner()->setWatchdogForTest(400);
            w.add(w.session("Case", c.mode));
            QVERIFY2(w.run_to_end(), c.mode);
            QCOMPARE(w.row(0).state, int(duzeza::RowFailed));
            QCOMPARE(QString::fromStdString(w.row(0).note), QString::fromUtf8(c.note));
            const QString tsv = read_file(w.b->appDataDir() + "/conversions.tsv");
            // An empty expectation is a check too: the history must then hold no failed entry,
            // which would carry the words "Didn’t convert".
            if (*c.problem) QVERIFY2(tsv.contains(c.problem), qPrintable(tsv));
            else QVERIFY2(!tsv.contains(QString::fromUtf8("Didn\u2019t convert")), qPrintable(tsv));
            QCOMPARE(w.b->runner()->progressText(), QString::fromUtf8("0 converted \u00b7 1 failed"));
        }

        // A converter that cannot start: a crash verdict, but no problem is made of it.
        World w;
        // Plain text cannot be started as a program, so the process fails before it runs. That
        // takes a different path from a converter that starts and then dies.
        write_file(w.bin + "/not-a-program", "plain text\n");
        w.b->settings()->configForTest().set("converter.path", (w.bin + "/not-a-program").toStdString());
        w.add(w.session("Case", "convert"));
        QSignalSpy problems(w.b->runner(), &RunnerController::problemsFound);
        QVERIFY(w.run_to_end());
        QCOMPARE(w.row(0).note, std::string("The converter crashed on this session."));
        QCOMPARE(problems.count(), 0);

        // No converter at all: no run.
        World none;
        none.b->settings()->configForTest().set("converter.path", "/nowhere/harlune");
        none.b->runner()->setConverterPathForTest({});
        none.add(none.session("Case", "convert"));
        none.b->runner()->convert();
        // A set path that does not exist makes the search go on beside the application, where a
        // built harlune may lie. The refusal can be checked only where that search finds nothing
        // too.
        if (none.b->runner()->locateConverter().isEmpty()) {
            QVERIFY(!none.b->runner()->converting());
            QVERIFY(none.b->runner()->progressText().startsWith("No converter found. Put harlune beside this program"));
        }
    }

    // Both settings ask for a flag, but the fake's help lists only "--no-track-colors". The runner
    // must leave the other one out of the command line and name it in missingFlags(), so that an
    // older converter does not meet an argument it does not know.
    void unlistedFlagsAreDropped() {
        World w;
        w.b->settings()->configForTest().set_bool("fades.plain", true);
        w.b->settings()->configForTest().set_bool("color.no_track", true);
        // The getter reads the kept answers and starts nothing.
        const int before = read_file(w.bin + "/calls.log").count("help");
        // The result is ignored on purpose: only the count of "help" calls before and after
        // matters.
        w.b->runner()->missingFlags();
        QCOMPARE(read_file(w.bin + "/calls.log").count("help"), before);
        const QString s = w.session("Flags", "convert");
        w.add(s);
        QVERIFY(w.run_to_end());
        const QString args = w.args_of(s);
        QVERIFY(args.contains("|--no-track-colors|"));
        QVERIFY(!args.contains("--plain-fades"));
        QVERIFY(w.b->runner()->missingFlags().contains("--plain-fades"));
        QVERIFY(!w.b->runner()->missingFlags().contains("--no-track-colors"));
        QCOMPARE(w.b->runner()->converterBuild(), 340);

        // An unchanged converter is asked once; a second run asks nothing.
        const int asked = read_file(w.bin + "/calls.log").count("help");
        w.add(w.session("Again", "convert"));
        QVERIFY(w.run_to_end());
        QCOMPARE(read_file(w.bin + "/calls.log").count("help"), asked);
    }

    // The run's order is kept as row numbers, so a row inserted in front shifts them all by one:
    // Slow moves from 0 to 1 and Next from 1 to 2. The runner has to find the running row again by
    // its path and state, or it would give Slow's verdict to First.
    void resyncWhilePausedKeepsTheRunningRow() {
        World w;
        const QString slow = w.session("Slow", "slow");
        const QString next = w.session("Next", "convert");
        w.add(slow);
        w.add(next);
        QSignalSpy done(w.b->runner(), &RunnerController::conversionsFinished);
        w.b->runner()->convert();
        // The ".args" file appears once the converter has started, so the pause is sure to fall
        // while a child process is running.
        QVERIFY(wait_for([&] { return QFile::exists(slow + ".args"); }));
        w.b->runner()->togglePause();
        QVERIFY(w.b->runner()->paused());
        // While paused, a row is put before the running one.
        duzeza::QueueRow extra;
        const QString first = w.session("First", "convert");
        extra.path = first.toStdString();
        extra.name = "First";
        extra.source = "protools";
        extra.state = duzeza::RowReady;
        // Unchecked, the new row takes no part in the run, and so it must still be in the queue at
        // the end.
        extra.checked = false;
        w.b->queue()->queueForTest().rows.insert(w.b->queue()->queueForTest().rows.begin(), extra);
        // The rows were changed directly in the queue's data, which tells nobody. The signal has
        // to be sent by hand so that the runner matches its row numbers to the new order.
        emit w.b->queue()->queueChanged();
        // The queue goes from three rows to two when Slow finishes. A pause does not stop the
        // converter already running, it only holds back the next row, which is why Next has no
        // ".args" file yet.
        QVERIFY(wait_for([&] { return w.b->queue()->queueData().rows.size() == 2; }, 8000));
        QCOMPARE(w.b->runner()->progressText(), QString("Paused"));
        // The slow row left the queue; the row put before it was not given its verdict.
        QCOMPARE(w.b->queue()->queueData().rows.size(), std::size_t(2));
        QCOMPARE(w.row(0).path, first.toStdString());
        QCOMPARE(w.row(0).state, int(duzeza::RowReady));
        QCOMPARE(w.row(1).path, next.toStdString());
        QVERIFY(!QFile::exists(next + ".args"));
        w.b->runner()->togglePause();
        // QSignalSpy::wait() returns true only for a signal that comes after the call. The count
        // is looked at first, as the run may have ended already and waiting would then fail for
        // nothing.
        QVERIFY(done.count() > 0 || done.wait(10000));
        QCOMPARE(w.b->queue()->queueData().rows.size(), std::size_t(1));
        QCOMPARE(w.row(0).path, first.toStdString());
        // Slow, which ended during the pause, and Next both count; First was never converted.
        QCOMPARE(w.b->runner()->progressText(), QString("2 converted"));
    }

    void cancelRemovesOnlyWhatTheRowWrote() {
        World w;
        const QString s = w.session("Part", "partial");
        const int row = w.add(s);
        // The output is worked out before the folder exists, so it gives the name the project
        // would take with nothing in its way.
        const QString own = QString::fromStdString(w.b->queue()->queueData().resolve_out(static_cast<std::size_t>(row)));
        const QString folder = QFileInfo(own).path();
        QDir().mkpath(folder);
        // A folder of the user's by the project's name, holding a file newer than the run's
        // start: the run writes under the next free name, and the cancel leaves the user's alone.
        write_file(folder + "/keep.txt", "mine");
        // A time one hour ahead catches a cleanup that goes by modification time: anything that
        // removed files newer than the start of the run would take this one.
        QVERIFY(touch(folder + "/keep.txt", QDateTime::currentDateTime().addSecs(3600)));
        w.b->runner()->convert();
        // Asked again because the run has moved the row to a free folder name. The earlier answer
        // still points into the user's folder.
        const QString out = QString::fromStdString(w.b->queue()->queueData().resolve_out(static_cast<std::size_t>(row)));
        QCOMPARE(QFileInfo(QFileInfo(out).path()).fileName(), QFileInfo(folder).fileName() + " (2)");
        // The cancel has to come after the partial output exists, or the checks below would pass
        // without anything having been removed.
        QVERIFY(wait_for([&] { return QFile::exists(out); }));
        w.b->runner()->cancel();
        QVERIFY(!w.b->runner()->converting());
        QVERIFY(!QFile::exists(out));
        // The run made this folder itself and it is empty once the output is gone, so it goes as
        // well.
        QVERIFY(!QFileInfo::exists(QFileInfo(out).path()));
        QVERIFY(QFile::exists(folder + "/keep.txt"));
        QCOMPARE(w.row(0).state, int(duzeza::RowReady));
        // With only a converter to stop, the cancel is complete when cancel() returns. A cancel
        // during the media copy ends later.
        QVERIFY(!w.b->runner()->cancelling());
    }

    // A file another program saves into the output's folder while the converter writes there
    // survives the cancel; what the converter was writing, under its own or a temporary name,
    // goes.
    void cancelLeavesFilesSavedDuringTheRun() {
        struct Case {
            const char* mode;
            const char* written;  // what the converter leaves before the cancel, after the output's path
        } cases[] = {{"partial", ""}, {"parted", ".part-"}};
        for (const Case& c : cases) {
            World w;
            const QString s = w.session(QString("Song-") + c.mode, c.mode);
            const int row = w.add(s);
            w.b->runner()->convert();
            const QString out = QString::fromStdString(w.b->queue()->queueData().resolve_out(static_cast<std::size_t>(row)));
            const QString folder = QFileInfo(out).path();
            // Lists the files whose names contain the output's name followed by the case's ending.
            // The empty ending finds the output itself, and ".part-" finds the temporary name that
            // goes on with the converter's process id.
            auto converter_files = [&] {
                return QDir(folder).entryList(QDir::Files).filter(QFileInfo(out).fileName() + c.written);
            };
            QVERIFY2(wait_for([&] { return !converter_files().isEmpty(); }), c.mode);
            // Written after the converter's own file has appeared, so the notes file is no older
            // than the output. Only the record of what the run was told to write can tell the two
            // apart.
            write_file(folder + "/Song notes.txt", "saved meanwhile");
            w.b->runner()->cancel();
            QVERIFY(!w.b->runner()->converting());
            QVERIFY2(QFile::exists(folder + "/Song notes.txt"), c.mode);
            // Hidden files are listed too, so that a leftover whose name starts with a dot would
            // also show. The folder itself stays, since it is removed only when empty.
            QVERIFY2(QDir(folder).entryList(QDir::Files | QDir::Hidden) == QStringList{"Song notes.txt"},
                     qPrintable(QDir(folder).entryList(QDir::Files | QDir::Hidden).join(", ")));
        }
    }

    void checksSettleRowsWithinTheSlots() {
        World w;
        const QString ready = w.session("Ready", "plain");
        const QString look = w.session("Look", "look");
        const QString bad = w.session("Bad", "unreadable");
        // Only the path is made up and no file is written, so this row's check meets a missing
        // session.
        const QString gone = w.dir.path() + "/s/Gone.zud";
        std::vector<int> rows;
        for (const QString& p : {ready, look, bad, gone, w.session("More1", "plain"), w.session("More2", "plain")})
            rows.push_back(w.add(p, duzeza::RowPending));
        // The folder is looked for while the checks run, since its name ends in a part that is not
        // known beforehand. The process id in the name keeps folders of other running copies out
        // of the search.
        QString root;
        w.b->runner()->resumeChecks();
        QVERIFY(wait_for([&] {
            const QStringList found =
                QDir(QDir::tempPath()).entryList({QString("harlune-check-%1-*").arg(QCoreApplication::applicationPid())},
                                                 QDir::Dirs);
            if (!found.isEmpty()) root = QDir::tempPath() + "/" + found.first();
            return !root.isEmpty();
        }));
        // The checks' folder is this process's own and closed to other users.
        QCOMPARE(QFileInfo(root).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        // The sweep counts itself: its size held while rows finish, the rows not yet read.
        int sweep = 0, leastPending = 1 << 30;
        bool pendingWithinSweep = true;
        // The condition is tried again and again while the checks run, so it also serves to sample
        // the counters. Readings with a total of 0 are passed over, because the sweep has then not
        // begun or is already over.
        QVERIFY(wait_for([&] {
            const int total = w.b->queue()->preflightTotal(), pending = w.b->queue()->preflightPending();
            if (total > 0) {
                sweep = std::max(sweep, total);
                leastPending = std::min(leastPending, pending);
                pendingWithinSweep = pendingWithinSweep && pending <= total;
            }
            return std::none_of(w.b->queue()->queueData().rows.begin(), w.b->queue()->queueData().rows.end(),
                                [](const duzeza::QueueRow& r) { return r.state == duzeza::RowChecking; });
        }));
        QVERIFY(sweep >= 5);
        QVERIFY(pendingWithinSweep);
        // The total stays as it was while the number of unread rows falls. If both fell together,
        // a progress display made from them would never move.
        QVERIFY(leastPending < sweep);
        // The counters may go back to 0 a little after the last row settles, so this is waited for
        // and not read at once.
        QVERIFY(wait_for([&] { return w.b->queue()->preflightTotal() == 0 && w.b->queue()->preflightPending() == 0; }));
        QCOMPARE(w.row(0).note, std::string());
        QCOMPARE(w.row(0).state, int(duzeza::RowReady));
        QCOMPARE(w.row(1).state, int(duzeza::RowAttention));
        QCOMPARE(w.row(1).note, std::string("2 audio files not found"));
        QCOMPARE(w.row(2).state, int(duzeza::RowFailed));
        QCOMPARE(w.row(2).note, std::string("The file is damaged."));
        QCOMPARE(w.row(3).state, int(duzeza::RowFailed));
        QVERIFY(QString::fromStdString(w.row(3).note).endsWith(
            " file not found (moved, renamed or deleted, or on a drive that is not connected)."));
        // The fake writes how many checks were running, one number to a line, and the highest is
        // the one that counts. Asking for at least 1 proves that the file was written, as a
        // missing file would pass the upper limit with 0.
        int most = 0;
        for (const QString& n : read_file(w.bin + "/concurrency").split('\n', Qt::SkipEmptyParts))
            most = std::max(most, n.trimmed().toInt());
        QVERIFY(most >= 1);
        QVERIFY2(most <= w.b->runner()->checkSlots(), qPrintable(QString::number(most)));
        QCOMPARE(w.b->runner()->rowCounts(ready.toStdString()), QString::fromUtf8("3 tracks \u00b7 2 plug-ins, 1 with settings"));
        // The check folders are gone with their checks.
        QVERIFY(wait_for([&] { return QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty(); }));

        // A fresh verdict is not checked again; touching the file makes it stale.
        QVERIFY(w.b->runner()->seedFresh(ready.toStdString()));
        // The time is moved back by two hours, not forward. A verdict is therefore stale as soon
        // as the file's time differs, which also covers an older copy put back in place.
        QVERIFY(touch(ready, QDateTime::currentDateTime().addSecs(-7200)));
        QVERIFY(!w.b->runner()->seedFresh(ready.toStdString()));
    }

    void checksAndPreviewsHaveATimeLimit() {
        World w;
        w.b->runner()->setWatchdogForTest(300);
        const QString s = w.session("Hang", "hang");
        w.add(s, duzeza::RowPending);
        w.b->runner()->resumeChecks();
        // A check stopped by the limit leaves the row ready, not failed: not getting an answer in
        // time says nothing against the session, and the user can still convert it.
        QVERIFY(wait_for([&] { return w.row(0).state == duzeza::RowReady; }, 8000));

        QSignalSpy ready(w.b->runner(), &RunnerController::reportReady);
        w.b->runner()->previewReport(0);
        QVERIFY(w.b->history()->reportBusy());
        QVERIFY(ready.count() > 0 || ready.wait(8000));
        QVERIFY(!w.b->history()->reportBusy());
        // A preview that is stopped still sends reportReady, with this sentence in place of the
        // report. Without that signal the caller would wait for ever.
        QVERIFY(ready.at(0).at(3).toString().startsWith("The converter did not produce a report for this session."));
    }

    void previewsAreCachedAndSaved() {
        World w;
        const QString s = w.session("Prev", "look");
        w.add(s);
        QSignalSpy ready(w.b->runner(), &RunnerController::reportReady);
        w.b->runner()->previewReport(0);
        w.b->runner()->previewReport(0);  // busy: does nothing
        QVERIFY(ready.wait(8000));
        // One signal for two calls shows that the second was dropped and not queued up.
        QCOMPARE(ready.count(), 1);
        const QString text = ready.at(0).at(3).toString();
        QVERIFY(text.startsWith("PREVIEW. Nothing has been converted.\n"));
        QVERIFY(text.contains("NEEDS A LOOK"));
        // A preview reads the session as a check does, so it settles the row's state as well.
        QCOMPARE(w.row(0).state, int(duzeza::RowAttention));
        // Each run adds one line to the ".args" file, so counting line ends counts the converter's
        // runs.
        const int runs = w.args_of(s).count('\n');
        // Unchanged: answered at once from the cache, nothing run.
        w.b->runner()->previewReport(0);
        // There is no wait here: the cached answer has to be sent before previewReport() returns.
        QCOMPARE(ready.count(), 2);
        QCOMPARE(ready.at(1).at(3).toString(), text);
        QCOMPARE(w.args_of(s).count('\n'), runs);
        // A setting that reaches the command line makes a new preview.
        w.b->settings()->configForTest().set_bool("content.no_click", true);
        w.b->runner()->previewReport(0);
        QVERIFY(ready.wait(8000));
        QCOMPARE(w.args_of(s).count('\n'), runs + 1);

        QTemporaryDir out;
        QSignalSpy saved(w.b->runner(), &RunnerController::reportsFinished);
        w.b->runner()->saveReports(out.path());
        QVERIFY(saved.wait(8000));
        QCOMPARE(saved.at(0).at(0).toInt(), 1);
        QVERIFY(read_file(out.path() + "/Prev-quorvel-report.txt").contains("MISSING AUDIO"));
    }

    void gapDumpWritesNothingWithoutDevTools() {
        World w;
        // The same test is built with and without the developer tools, so the answer is asked for
        // at run time.
        if (w.b->devTools()) QSKIP("the developer build writes the dump");
        QCOMPARE(w.b->writeGapDump("contentY 0"), QString());
        QVERIFY(!QFileInfo::exists(w.b->appDataDir() + "/queue-gaps.txt"));
    }

    void savedReportsOfOneNameTakeFreeNames() {
        // Two rows of one project name in one batch: both reports are kept and counted.
        World w;
        const QString a = w.session("Song", "look");
        QDir().mkpath(w.dir.path() + "/t");
        const QString b = w.dir.path() + "/t/Song.zud";
        QVERIFY(QFile::copy(a, b));
        w.add(a);
        w.add(b);
        QTemporaryDir out;
        QSignalSpy saved(w.b->runner(), &RunnerController::reportsFinished);
        w.b->runner()->saveReports(out.path());
        QVERIFY(saved.wait(8000));
        QCOMPARE(saved.at(0).at(0).toInt(), 2);
        // The names are sorted by character, and a space comes before a hyphen, so "Song 2-"
        // stands ahead of "Song-" although it was the second name given.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files, QDir::Name),
                 QStringList({"Song 2-quorvel-report.txt", "Song-quorvel-report.txt"}));
    }

    void mediaCopyProgressCancelAndRollBack() {
        // The media copy of a session: progress, cancel, and a failing file layer.
        class SlowOps : public duzeza::RealFileOps {
        public:
            // Counted from 1, as n is raised before it is compared; -1 is never reached, so
            // nothing fails by default.
            int fail_at = -1;
            int n = 0;
            bool copy_file_progress(const std::string& a, const std::string& b, duzeza::CopySink* sink, long long done,
                                    long long total) override {
                QThread::msleep(150);
                // The failing copy writes nothing of its own, so what must be cleaned up are the
                // files copied whole before it.
                if (++n == fail_at) return false;
                bool ok = RealFileOps::copy_file_progress(a, b, sink, done, total);
                // A cancel that comes during the pause or the copy itself turns a finished file
                // into a failed one, so the copying stops here and does not go on to the next
                // file.
                return ok && !(sink && sink->cancelled());
            }
        };
        // Six files of 300000 bytes make 1800000 bytes, about 1.7 MiB, which is shown as "2 MiB".
        // After one file, 300000 / 1024 gives about 293 KiB, so the early progress lines are in
        // KiB against a total in MiB.
        auto make = [](World& w, const QString& name) {
            const QString s = w.session(name, "convert");
            const QString audio = QFileInfo(s).path() + "/Audio Files";
            QDir().mkpath(audio);
            for (int i = 0; i < 6; ++i) write_file(audio + QString("/take%1.wav").arg(i), QByteArray(300000, 'a'));
            w.b->queue()->queueForTest().copy_media = 1;
            return w.add(s);
        };
        {
            World w;
            const int row = make(w, "Copy");
            auto ops = std::make_shared<SlowOps>();
            w.b->runner()->setCopyFileOpsForTest(ops);
            QStringList subs;
            QObject::connect(w.b->runner(), &RunnerController::convertChanged, [&] {
                if (w.b->runner()->copying()) subs << w.b->runner()->progressSub();
            });
            // Worked out before the run because the row leaves the queue once converted, and its
            // number would then name nothing.
            const std::string media = duzeza::media_dir_for(w.b->queue()->queueData().resolve_dir(static_cast<std::size_t>(row)),
                                                             w.b->queue()->queueData().project_name(static_cast<std::size_t>(row)));
            const QString s = QString::fromStdString(w.row(row).path);
            QVERIFY(w.run_to_end());
            static const QRegularExpression copied("^\\d+ KiB of 2 MiB copied$");
            QVERIFY2(std::any_of(subs.begin(), subs.end(), [](const QString& t) { return copied.match(t).hasMatch(); }),
                     qPrintable(subs.join(" / ")));
            // The converter is pointed at the copied media, so the copy must be complete before it
            // starts.
            QVERIFY(w.args_of(s).contains("|--audio-dir|" + QString::fromStdString(media)));
            QCOMPARE(QDir(QString::fromStdString(media)).entryList(QDir::Files).size(), 6);
        }
        {
            World w;
            const int row = make(w, "Stop");
            w.b->runner()->setCopyFileOpsForTest(std::make_shared<SlowOps>());
            const std::string media = duzeza::media_dir_for(w.b->queue()->queueData().resolve_dir(static_cast<std::size_t>(row)),
                                                             w.b->queue()->queueData().project_name(static_cast<std::size_t>(row)));
            w.b->runner()->convert();
            // Two files in place and up to four to go: the cancel lands in the middle of the
            // copying, with finished files to take back.
            QVERIFY(wait_for([&] { return QDir(QString::fromStdString(media)).entryList(QDir::Files).size() >= 2; }));
            w.b->runner()->cancel();
            // The copying has its own thread, which notices the stop only when it next looks.
            // Until then the runner stays in the cancelling state, and the files may be checked
            // only after that state has ended.
            QVERIFY(w.b->runner()->cancelling());
            QVERIFY(wait_for([&] { return !w.b->runner()->cancelling(); }));
            QVERIFY(!QFileInfo::exists(QString::fromStdString(media)));
            // No ".args" file means the converter was never started: a cancelled copy ends the row
            // and does not carry on to the conversion.
            QVERIFY(!QFile::exists(QString::fromStdString(w.row(row).path) + ".args"));
        }
        {
            World w;
            const int row = make(w, "Fail");
            auto ops = std::make_shared<SlowOps>();
            // The third copy fails, so two whole files are there to be rolled back, as the row's
            // note promises.
            ops->fail_at = 3;
            w.b->runner()->setCopyFileOpsForTest(ops);
            const std::string media = duzeza::media_dir_for(w.b->queue()->queueData().resolve_dir(static_cast<std::size_t>(row)),
                                                             w.b->queue()->queueData().project_name(static_cast<std::size_t>(row)));
            QVERIFY(w.run_to_end());
            QCOMPARE(w.row(row).state, int(duzeza::RowFailed));
            QVERIFY(QString::fromStdString(w.row(row).note).startsWith("Copying the media failed: copy failed: "));
            QVERIFY(QString::fromStdString(w.row(row).note).endsWith(" No partial files were left."));
            // A folder that no longer exists also lists as empty, so this holds whether or not the
            // folder was removed along with its files.
            QVERIFY(QDir(QString::fromStdString(media)).entryList(QDir::Files).isEmpty());
        }
    }

    void leftoverSweep() {
        // Age and process decide together. A folder whose process is gone is removed at once, even
        // at age 5. One whose process number is in use is kept up to 172800 and removed at 172801,
        // since the number may belong to another program by then. Names starting with sorvant
        // carry no process number, so age alone counts: 3600 is kept, 3601 goes.
        struct Case {
            const char* name;
            bool work_root;
            long long age;
            bool running;
            // 0 means the name is not that of a leftover, 1 that it is one but is kept for now,
            // and 2 that it is to be removed.
            int verdict;
        } cases[] = {
            {"harlune-check-999999", false, 5, false, 2},
            {"harlune-check-999999", false, 172800, true, 1},
            {"harlune-check-999999", false, 172801, true, 2},
            {"harlune-check-12a", false, 999999, false, 0},
            {"harlune-preview-", false, 999999, false, 0},
            {"harlune-preview-1234567890123456789", false, 999999, false, 0},
            {"harlune-preview-77-Ab3_x", false, 5, false, 2},
            {"harlune-preview-77-", false, 5, false, 0},
            {"sorvant-old", false, 3601, false, 2},
            {"sorvant-old", false, 3600, false, 1},
            {"quorvel-sorvant-check-x", false, 3601, false, 2},
            {"convert-999999-ab_1", true, 5, false, 2},
            {"Convert-999999-ab", true, 5, false, 0},
            {"convert-999999-", true, 5, false, 0},
            {"-999999-ab", true, 5, false, 0},
            {"convert-99a9-ab", true, 5, false, 0},
        };
        // The names are matched strictly, so that a stranger's folder is left alone: the process
        // number must be digits only and not too long, an ending after a second hyphen must not be
        // empty, and under the work root the leading word must be there in lower case. 42 stands
        // for the caller's own process.
        for (const Case& c : cases)
            QCOMPARE(duzeza::temp_leftover_verdict(c.name, c.work_root, c.age, 42, c.running), c.verdict);
        // A folder of the caller's own process is kept at an age where another running process's
        // folder would be removed.
        QCOMPARE(duzeza::temp_leftover_verdict("harlune-check-42", false, 999999, 42, true), 1);
        QVERIFY(duzeza::process_running(::getpid()));
        // On POSIX systems, kill() with process 0 addresses the caller's own group and would
        // succeed, so 0 has to be turned away as no process.
        QVERIFY(!duzeza::process_running(0));

        QTemporaryDir dir;
        const QString own = QString::number(QCoreApplication::applicationPid());
        // One folder for each outcome: a number too high for a Linux process, so its owner cannot
        // be running; this process's own; a name judged by age that is brand new; and a name that
        // means nothing to the sweep. Each holds a file in a subfolder, so removing one takes a
        // whole tree.
        for (const QString& n : QStringList{"harlune-check-999999999", "harlune-check-" + own, "sorvant-x", "other"}) {
            QDir().mkpath(dir.path() + "/" + n + "/inner");
            write_file(dir.path() + "/" + n + "/inner/f", "x");
        }
        // A link named like a leftover is never followed nor removed.
        QTemporaryDir target;
        write_file(target.path() + "/precious", "x");
        QFile::link(target.path(), dir.path() + "/harlune-check-999999998");
        // The result counts the folders removed, here the dead process's alone. The link's name
        // would qualify as well, so the count also shows that it was passed over.
        QCOMPARE(runner_temp::sweep_temp_folder(dir.path(), false, nullptr), 1);
        QVERIFY(!QFileInfo::exists(dir.path() + "/harlune-check-999999999"));
        QVERIFY(QFileInfo::exists(dir.path() + "/harlune-check-" + own));
        QVERIFY(QFileInfo::exists(dir.path() + "/sorvant-x"));
        QVERIFY(QFileInfo::exists(target.path() + "/precious"));
        // Called directly, the removal refuses a link too, so this protection does not depend on
        // the sweep having looked first.
        QVERIFY(!runner_temp::remove_tree(dir.path() + "/harlune-check-999999998"));
        QVERIFY(QFileInfo::exists(target.path() + "/precious"));
        // The flag is set before the sweep begins. The folder's name alone would get it removed,
        // so only the flag can have kept it.
        std::atomic<bool> stop{true};
        QDir().mkpath(dir.path() + "/harlune-check-999999997");
        QCOMPARE(runner_temp::sweep_temp_folder(dir.path(), false, &stop), 0);
        QVERIFY(QFileInfo::exists(dir.path() + "/harlune-check-999999997"));
    }

    void checkStressDriver() {
        World w;
        // The driver works from timers under the backend. An unchanged count after both calls
        // shows that neither a missing variable nor one with two fields in place of three started
        // anything.
        const int timers = static_cast<int>(w.b->findChildren<QTimer*>().size());
        qunsetenv("ZUD_CHECKSTRESS");
        w.b->runner()->devCheckStress();
        qputenv("ZUD_CHECKSTRESS", "1|50");
        w.b->runner()->devCheckStress();
        QCOMPARE(static_cast<int>(w.b->findChildren<QTimer*>().size()), timers);

        QStringList sessions;
        for (const char* n : {"One", "Two"}) {
            const QString p = w.dir.path() + "/s/" + n + ".zud";
            QDir().mkpath(w.dir.path() + "/s");
            QFile::copy(QString(QUORVEL_TESTDATA) + "/protools/RegionTest.zud", p);
            sessions << p;
        }
        const QString list = w.dir.path() + "/list.txt";
        // The list ends in an empty line, which must not be taken for a session: the driver's
        // first line is expected to say 2.
        write_file(list, (sessions.join("\n") + "\n\n").toUtf8());
        const QString log = w.dir.path() + "/stress.log";
        // The driver reports on standard error, so that descriptor is pointed at a file for the
        // time of the run. Flushing before each switch keeps buffered text on the side where it
        // was written.
        std::fflush(stderr);
        const int saved = ::dup(2);
        const int fd = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        // The fields are the seed, the milliseconds of churn for each seed, and the file listing
        // the sessions, as the expected lines below show.
        qputenv("ZUD_CHECKSTRESS", QString("7|400|" + list).toUtf8());
        qputenv("ZUD_CHECKSTRESS_CONV", QFile::encodeName(w.bin + "/harlune"));
        w.b->runner()->devCheckStress();
        const bool done = wait_for([&] { return read_file(log).contains("CHKSTRESS done"); }, 30000);
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        ::close(fd);
        // The environment belongs to the whole process, so both variables are cleared before a
        // later test can see them. This and the restored standard error come ahead of the checks,
        // which leave the function when they fail.
        qunsetenv("ZUD_CHECKSTRESS");
        qunsetenv("ZUD_CHECKSTRESS_CONV");
        const QString text = read_file(log);
        QVERIFY2(done, qPrintable(text));
        const QStringList order{"CHKSTRESS start: 1 seeds, 400 ms churn each, 2 sessions in 1 folders",
                                "CHKSTRESS seed 7 begins", "OP ", "CHKSTRESS churn over:", "CHKSTRESS seed settled",
                                "CHKSTRESS done:"};
        // Each search begins where the last line was found, so the lines must come in this order
        // and not merely be present.
        qsizetype at = 0;
        for (const QString& line : order) {
            const qsizetype found = text.indexOf(line, at);
            QVERIFY2(found >= 0, qPrintable(line + "\n" + text));
            at = found;
        }
        QVERIFY2(text.contains("leaks 0, stalls 0, drift 0, fails 0"), qPrintable(text));
    }

    void realConverters() {
        const QString sorvant = QString(QUORVEL_BIN) + "/sorvant";
        const QString harlune = QString(QUORVEL_BIN) + "/harlune";
        if (!QFileInfo(sorvant).isExecutable() || !QFileInfo(harlune).isExecutable()) QSKIP("the converters are not built");
        World w;
        w.b->settings()->configForTest().set("converter.path", harlune.toStdString());
        w.b->runner()->setConverterPathForTest(harlune);
        w.b->runner()->setSorvantPathForTest(sorvant);
        // A real REAPER project is checked by sorvant and settles from its report.
        const QString project = w.dir.path() + "/vst.RPP";
        QFile::copy(QString(QUORVEL_TESTDATA) + "/reaper/vst.RPP", project);
        const int row = w.add(project, duzeza::RowPending);
        w.b->runner()->resumeChecks();
        QVERIFY(wait_for([&] { return w.row(row).state != duzeza::RowChecking && w.row(row).state != 0; }, 60000));
        QVERIFY2(w.row(row).state == duzeza::RowReady || w.row(row).state == duzeza::RowAttention,
                 w.row(row).note.c_str());
        QVERIFY(w.b->runner()->seeded(project.toStdString()).parsed);
        // Empties the queue so that the REAPER project is not converted along with the session
        // added next.
        w.b->queue()->queueForTest().rows.clear();

        // A real session that harlune reads: converted, its project written.
        const QString session = w.dir.path() + "/RegionTest.zud";
        QFile::copy(QString(QUORVEL_TESTDATA) + "/protools/RegionTest.zud", session);
        const int r2 = w.add(session);
        const std::string out = w.b->queue()->queueData().resolve_out(static_cast<std::size_t>(r2));
        QVERIFY(w.run_to_end(120000));
        // Success means an empty queue, where there is no row 0 to read. The message asks for the
        // row's note only if a row is left, because the macro may build its message even when the
        // check holds.
        QVERIFY2(w.b->queue()->queueData().rows.empty(), w.b->queue()->queueData().rows.empty() ? "" : w.row(0).note.c_str());
        QVERIFY(QFile::exists(QString::fromStdString(out)));
        QCOMPARE(w.b->runner()->progressText(), QString("1 converted"));

        // A session that sorvant wrote: harlune reads and converts it too.
        QProcess writer;
        // Given a folder after "-o", sorvant names the session after it, which is where
        // "Written/Written.zud" comes from.
        writer.start(sorvant, {project, "-o", w.dir.path() + "/Written"});
        QVERIFY(writer.waitForFinished(120000));
        QCOMPARE(writer.exitCode(), 0);
        const QString written = w.dir.path() + "/Written/Written.zud";
        QVERIFY(QFile::exists(written));
        const int r3 = w.add(written);
        const std::string out3 = w.b->queue()->queueData().resolve_out(static_cast<std::size_t>(r3));
        QVERIFY(w.run_to_end(120000));
        QVERIFY2(w.b->queue()->queueData().rows.empty(), w.b->queue()->queueData().rows.empty() ? "" : w.row(0).note.c_str());
        QVERIFY(QFile::exists(QString::fromStdString(out3)));
        // The counts start again with each run, so this says 1 and not 2.
        QCOMPARE(w.b->runner()->progressText(), QString("1 converted"));
    }

    // RegionTest whole and cut to half its bytes, checked and converted by the real harlune: the
    // cut one converts as far as it reads, and its check and its conversion both lead with the
    // damaged file; the whole one says nothing of it.
    void cutSessionsNeedALook() {
        const QString harlune = QString(QUORVEL_BIN) + "/harlune";
        if (!QFileInfo(harlune).isExecutable()) QSKIP("harlune is not built");
        const QString damage = "session file looks incomplete, tracks may be missing";
        struct Case {
            const char* name;
            bool cut;
        } cases[] = {{"Whole", false}, {"Cut", true}};
        for (const Case& c : cases) {
            World w;
            w.b->settings()->configForTest().set("converter.path", harlune.toStdString());
            w.b->runner()->setConverterPathForTest(harlune);
            QFile in(QString(QUORVEL_TESTDATA) + "/protools/RegionTest.zud");
            QVERIFY(in.open(QIODevice::ReadOnly));
            QByteArray bytes = in.readAll();
            if (c.cut) bytes.truncate(bytes.size() / 2);
            const QString session = w.dir.path() + "/" + c.name + ".zud";
            write_file(session, bytes);

            const int row = w.add(session, duzeza::RowPending);
            w.b->runner()->resumeChecks();
            // The row is pending until its check gets a slot and checking while it runs. Both
            // states are waited out, or the first look could take the untouched row for a settled
            // one.
            QVERIFY2(wait_for([&] { return w.row(row).state != duzeza::RowChecking && w.row(row).state != duzeza::RowPending; }, 60000),
                     c.name);
            const QString note = QString::fromStdString(w.row(row).note);
            if (c.cut) QVERIFY2(w.row(row).state == duzeza::RowAttention, qPrintable(note));
            // Comparing with c.cut tests both directions at once: the cut session must lead with
            // the damage and the whole one must not. The inner brackets make a QString first, as a
            // plain name and a literal cannot be added.
            QVERIFY2(note.startsWith(damage) == c.cut, qPrintable(c.name + (": " + note)));

            // A row that needs a look is still converted, so the queue has to be empty for the cut
            // session as well.
            QVERIFY(w.run_to_end(120000));
            QVERIFY2(w.b->queue()->queueData().rows.empty(), c.name);
            const ConversionsModel& m = w.b->history()->conversionsData();
            QCOMPARE(static_cast<int>(m.conversions.size()), 1);
            const Conversion& made = m.conversions.front();
            // The summary holds the counts, then the separator 0x1F, then the reason. section()
            // from field 1 gives everything after the first separator, or an empty text if there
            // is none, so a summary without a reason does not start with the damage.
            const QString reason = made.summary.section(QChar(0x1F), 1);
            QVERIFY2(reason.startsWith(damage) == c.cut, qPrintable(c.name + (": " + made.summary)));
            if (c.cut) QCOMPARE(made.severity, 1);
        }
    }
};

QUORVEL_TEST(RunnerTest);
#include "runner_test.moc"
