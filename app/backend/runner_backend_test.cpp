// The runner's smaller Backend answers: the converter search and its probes, row plans and
// scratch paths, the time left, where a run's outputs went, preview text, project media bytes,
// checking the queue again and the large-copy question.
#include <QProcess>
#include <QTest>
#include <fcntl.h>
#include <unistd.h>

#include "app/state/duzeza_files.hpp"
#include "app/runner/runner_commands.hpp"
#include "app/testing/runner_testing.hpp"
#include "app/testing/testing.hpp"

using namespace runner_testing;

class RunnerBackendTest : public QObject {
    Q_OBJECT
private slots:
    void converterSearchAndProbes() {
        World w;
        // The start-up probes ask the real sorvant built beside this test; they end first, so
        // that no late answer is taken for one asked below.
        const QString sorvant = QStringLiteral(QUORVEL_BIN "/sorvant");
        QVERIFY2(QFileInfo(sorvant).isFile(), "sorvant is built beside this test");
        w.b->runner()->setSorvantPathForTest(sorvant);
        RunnerController::State& r = w.b->runner()->state();
        QVERIFY(wait_for([&] { return r.sorvantProbed && r.probeSteps.empty(); }, 60000));
        QVERIFY(!w.b->runner()->sorvantHelp().empty());
        const QString fake = w.bin + "/harlune";
        QCOMPARE(w.b->runner()->locateConverter(), fake);
        // A set path that does not exist falls through to the search beside the application.
        w.b->settings()->configForTest().set("converter.path", (w.bin + "/gone").toStdString());
        const QString beside = QCoreApplication::applicationDirPath() + "/harlune";
        QCOMPARE(w.b->runner()->locateConverter(), QFileInfo::exists(beside) ? beside : QString());
        w.b->settings()->configForTest().set("converter.path", fake.toStdString());

        QSignalSpy probed(w.b->runner(), &RunnerController::converterProbed);
        // A probe announces itself by a posted call: once the posted events are delivered, a
        // probe that announced nothing never will.
        auto announced = [&] {
            QCoreApplication::sendPostedEvents();
            return probed.count() > 0 || probed.wait(30000);
        };
        // The start-up probes asked the fake harlune already: asking again asks nothing.
        QCOMPARE(w.b->runner()->converterBuild(), 340);
        const int asked = read_file(w.bin + "/calls.log").count("help");
        QVERIFY(asked > 0);
        w.b->runner()->probeConverter();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(probed.count(), 0);
        QCOMPARE(read_file(w.bin + "/calls.log").count("help"), asked);
        // A replaced program is asked again.
        QVERIFY(touch(fake, QDateTime::currentDateTime().addSecs(-60)));
        w.b->runner()->probeConverter();
        QCOMPARE(read_file(w.bin + "/calls.log").count("help"), asked + 1);
        QVERIFY(announced());
        // A deleted one clears what was known, once.
        probed.clear();
        QFile::remove(fake);
        w.b->runner()->probeConverter();
        QVERIFY(announced());
        QCOMPARE(w.b->runner()->converterBuild(), 0);
        QVERIFY(w.b->runner()->missingFlags().isEmpty());
        probed.clear();
        w.b->runner()->probeConverter();
        w.b->runner()->probeSorvant();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(probed.count(), 0);

        // The real converters beside this test, asked afresh, both answer, harlune with the
        // product's build number.
        const QString harlune = QStringLiteral(QUORVEL_BIN "/harlune");
        w.b->settings()->configForTest().set("converter.path", harlune.toStdString());
        w.b->runner()->setConverterPathForTest(harlune);
        w.b->runner()->probeConverter();
        QVERIFY(announced());
        QCOMPARE(w.b->runner()->converterBuild(), 340);
        QVERIFY(w.b->runner()->missingFlags().isEmpty());
        probed.clear();
        r.sorvantProbeKey.clear();
        r.sorvantHelp.clear();
        w.b->runner()->probeSorvant();
        QVERIFY(announced());
        QVERIFY(duzeza::help_lists_flag(w.b->runner()->sorvantHelp(), "--media-note"));
        QVERIFY(w.b->runner()->missingSorvantFlags().isEmpty());
    }

    void plansAndScratchPaths() {
        World w;
        w.b->runner()->setSorvantPathForTest("/opt/sorvant");
        const int pt = w.add(w.session("Song", "convert"));
        const QString project = w.dir.path() + "/Mix.rpp";
        write_file(project, "<REAPER_PROJECT\n>\n");
        const int rp = w.add(project);
        QCOMPARE(w.b->runner()->scratchOutPath(pt, "/F"), std::string("/F/Song.rpp"));
        QCOMPARE(w.b->runner()->scratchOutPath(rp, "/F"),
                 std::string("/F/Mix/Mix") + w.b->queue()->queueData().out_ext(static_cast<std::size_t>(rp)));
        duzeza::ConversionPlan p = w.b->runner()->planFor(rp, duzeza::PlanKind::check, "/p/Mix.rpp", "/d/Mix/Mix.zud", "");
        QVERIFY(p.ok && p.runs_sorvant);
        QCOMPARE(p.program, std::string("/opt/sorvant"));
        QCOMPARE(p.args[2], std::string("/d/Mix"));
        QVERIFY(w.b->runner()->rowHasConverter(pt));
        QVERIFY(!w.b->runner()->rowHasConverter(-1));
        QVERIFY(!w.b->runner()->rowHasConverter(99));
        QCOMPARE(w.b->runner()->copiedAudioDir("/s", "/o"), std::string());
        RunnerController::State& r = w.b->runner()->state();
        r.mediaDirBySession["/s"] = "/only-session";
        QCOMPARE(w.b->runner()->copiedAudioDir("/s", "/o"), std::string("/only-session"));
        r.mediaDirByOutput[std::string("/s") + '\x01' + "/o"] = "/exact";
        QCOMPARE(w.b->runner()->copiedAudioDir("/s", "/o"), std::string("/exact"));
    }

    void timeLeft() {
        World w;
        RunnerController::State& r = w.b->runner()->state();
        w.b->runner()->setConvertingForTest(true);
        struct Case {
            double progress;
            qint64 elapsed;
            const char* text;
        } cases[] = {
            {0.5, 100000, "about 2 minutes left"}, {0.9, 90000, "almost done"},   {0.02, 100000, ""},
            {0.5, 3000, ""},                        {0.5, 30000, "about 30 seconds left"},
            {0.6, 30000, "about 20 seconds left"}, {0.5, 70000, "about a minute left"},
            {0.1, 1000000, "about 3 hours left"},
        };
        for (const Case& c : cases) {
            r.progress = c.progress;
            r.runStartMs = QDateTime::currentMSecsSinceEpoch() - c.elapsed;
            QCOMPARE(w.b->runner()->etaText(), QString(c.text));
        }
        w.b->runner()->setConvertingForTest(false);
        QCOMPARE(w.b->runner()->etaText(), QString());
    }

    void outputsOfARun() {
        // Two outputs two levels under one folder: that folder is the run's; two folders: none.
        {
            World w;
            w.add(w.session("A", "convert"));
            w.add(w.session("B", "convert"));
            QVERIFY(w.run_to_end());
            QCOMPARE(w.b->history()->revealTarget(), QDir::toNativeSeparators(w.dir.path() + "/s"));
            QCOMPARE(w.b->runner()->lastRunMade(), 2);
        }
        {
            World w;
            w.add(w.session("A", "convert"));
            QDir().mkpath(w.dir.path() + "/t");
            const QString other = w.dir.path() + "/t/B.zud";
            write_file(other, "convert\n");
            w.add(other);
            QVERIFY(w.run_to_end());
            QCOMPARE(w.b->history()->revealTarget(), QString());
        }
    }

    void previewRule() {
        World w;
        const int row = w.add(w.session("P", "convert"));
        const QString with = w.b->runner()->previewBody(row, "report");
        QVERIFY(with.contains("The file will be written to:\n\n    "));
        QVERIFY(with.contains(QString(72, QChar(0x2500)) + "\n\nreport"));
        w.b->queue()->queueForTest().dest_mode = 2;
        w.b->queue()->queueForTest().dest_path.clear();
        const QString without = w.b->runner()->previewBody(row, "report");
        QVERIFY(without.contains("No destination folder\nis chosen yet.\n\n"));
        QVERIFY(without.contains("\n" + QString(69, QChar(0x2500)) + "\n\nreport"));
    }

    void projectMediaBytes() {
        World w;
        const QString dir = w.dir.path() + "/proj";
        QDir().mkpath(dir + "/Audio");
        write_file(dir + "/Audio/a.wav", QByteArray(1000, 'a'));
        write_file(dir + "/b.wav", QByteArray(10, 'b'));
        const QString project = dir + "/Song.rpp";
        write_file(project, QString("  FILE \"Audio/a.wav\"\n  FILE \"Audio\\a.wav\"\n  FILE \"%1/b.wav\"\n  FILE missing.wav\n")
                                .arg(dir)
                                .toUtf8());
        QCOMPARE(w.b->runner()->rppMediaBytes(project.toStdString()), 1010LL);
        QCOMPARE(w.b->runner()->rppMediaBytes((dir + "/none.rpp").toStdString()), 0LL);
        // A project of 64 MiB is not read; one byte less is.
        for (long long size : {67108864LL, 67108863LL}) {
            const QString big = dir + QString("/Big%1.rpp").arg(size);
            QFile f(big);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("FILE \"Audio/a.wav\"\n");
            QVERIFY(f.resize(size));
            f.close();
            QCOMPARE(w.b->runner()->rppMediaBytes(big.toStdString()), size == 67108864LL ? 0LL : 1000LL);
        }
    }

    void checkingTheQueueAgain() {
        World w;
        const int ready = w.add(w.session("Ready", "plain"), duzeza::RowReady);
        const int converted = w.add(w.session("Done", "plain"), duzeza::RowConverted);
        const int failedRun = w.add(w.session("Run", "plain"), duzeza::RowFailed);
        const int failedCheck = w.add(w.session("Bad", "unreadable"), duzeza::RowPending);
        w.b->runner()->resumeChecks();
        QVERIFY(wait_for([&] { return w.row(failedCheck).state == duzeza::RowFailed; }));
        w.b->queue()->queueForTest().rows[static_cast<std::size_t>(failedRun)].note = "Could not write x";
        // The unreadable session is written over so its next check reads it.
        write_file(QString::fromStdString(w.row(failedCheck).path), "plain\n");
        w.b->runner()->checkQueueAgain();
        QVERIFY(wait_for([&] {
            return w.row(ready).state == duzeza::RowReady && w.row(failedCheck).state == duzeza::RowReady;
        }));
        QCOMPARE(w.row(converted).state, int(duzeza::RowConverted));
        QCOMPARE(w.row(failedRun).state, int(duzeza::RowFailed));
        QCOMPARE(w.row(failedRun).note, std::string("Could not write x"));
        QVERIFY(QFile::exists(QString::fromStdString(w.row(ready).path) + ".args"));
    }

    // The copy estimate measures again when the queue is refreshed: files found since count.
    void copyEstimateFollowsFoundFiles() {
        World w;
        w.b->runner()->setSorvantPathForTest(w.bin + "/harlune");
        const QString dir = w.dir.path() + "/proj";
        QDir().mkpath(dir + "/Audio");
        write_file(dir + "/Audio/a.wav", QByteArray(3000000, 'a'));
        const QString project = dir + "/Song.rpp";
        write_file(project, "plain\n  FILE \"Audio/a.wav\"\n  FILE \"Audio/b.wav\"\n");
        w.b->queue()->queueForTest().copy_media = 1;
        const int row = w.add(project);
        QCOMPARE(w.b->queue()->queueBytesText(), QString("3 MiB"));
        write_file(dir + "/Audio/b.wav", QByteArray(5000000, 'b'));
        w.b->runner()->checkQueueAgain();
        QCOMPARE(w.b->queue()->queueBytesText(), QString("8 MiB"));
        QVERIFY(wait_for([&] { return w.row(row).state == duzeza::RowReady; }));
    }

    // The time left follows the bytes: a project whose converter is copying 6 of its 20 files,
    // after four small sessions, is a small share of the run.
    void timeLeftFollowsBytes() {
        World w;
        w.b->runner()->setSorvantPathForTest(w.bin + "/harlune");
        const QString dir = w.dir.path() + "/proj";
        QDir().mkpath(dir + "/Audio");
        QByteArray refs = "copying\n";
        for (int k = 0; k < 20; ++k) {
            const QString name = QString("Audio/f%1.wav").arg(k);
            QFile f(dir + "/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(16LL << 20));  // sparse: 16 MiB on paper
            refs += "  FILE \"" + name.toUtf8() + "\"\n";
        }
        for (int k = 0; k < 4; ++k) w.add(w.session(QString("Small%1").arg(k), "convert"));
        const QString project = dir + "/Big.rpp";
        write_file(project, refs);
        w.b->queue()->queueForTest().copy_media = 1;
        w.add(project);
        w.b->runner()->convert();
        QVERIFY(w.b->runner()->converting());
        QVERIFY(wait_for([&] { return w.b->runner()->progressSub().startsWith("Copying audio file 7 of 20"); }, 20000));
        // 4 x 8 MiB done, then the project's own 8 MiB of work 1.3 steps of 3 done and 6 of the
        // 20 files of 320 MiB copied: 131.5 of 360 MiB, not the 0.89 that counting by rows gives.
        const double p = w.b->runner()->progress();
        w.b->runner()->cancel();
        QVERIFY2(std::abs(p - 131.5 / 360) < 0.01, qPrintable(QString::number(p)));
    }

    // The copying's share is its work, not its files: 14 of 20 files copied whole, 6 conversions
    // weighing ten copies each still to do, is no "almost done" 20 s into the run.
    void timeLeftFollowsWork() {
        World w;
        w.b->runner()->setSorvantPathForTest(w.bin + "/harlune");
        const QString dir = w.dir.path() + "/proj";
        QDir().mkpath(dir + "/Audio");
        QByteArray refs = "rated\n";
        for (int k = 0; k < 20; ++k) {
            const QString name = QString("Audio/f%1.wav").arg(k);
            QFile f(dir + "/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(16LL << 20));
            refs += "  FILE \"" + name.toUtf8() + "\"\n";
        }
        const QString project = dir + "/Rated.rpp";
        write_file(project, refs);
        w.b->queue()->queueForTest().copy_media = 1;
        w.add(project);
        w.b->runner()->convert();
        QVERIFY(w.b->runner()->converting());
        QVERIFY(wait_for([&] { return w.b->runner()->progressSub().startsWith("Copying audio file 15 of 20"); }, 20000));
        // 8 MiB of the project's own work 1 + 14/74 steps of 3 done, and 14/74 of its 320 MiB.
        const double p = w.b->runner()->progress(), want = (8.0 * (1 + 14.0 / 74) / 3 + 320.0 * 14 / 74) / 328;
        w.b->runner()->state().runStartMs = QDateTime::currentMSecsSinceEpoch() - 20000;
        const QString eta = w.b->runner()->etaText();
        w.b->runner()->cancel();
        QVERIFY2(std::abs(p - want) < 0.001, qPrintable(QString::number(p)));
        QCOMPARE(eta, QString("about a minute left"));
    }

    void relativePathsReachConvertersAbsolute() {
        World w;
        w.session("-odd", "convert");
        const QString before = QDir::currentPath();
        QDir::setCurrent(w.dir.path() + "/s");
        w.add("-odd.zud");
        const bool ran = w.run_to_end();
        QDir::setCurrent(before);
        QVERIFY(ran);
        const QString args = read_file(w.dir.path() + "/s/-odd.zud.args");
        QVERIFY2(args.startsWith(w.dir.path() + "/s/-odd.zud|-o|/"), qPrintable(args));
        QCOMPARE(w.b->runner()->progressText(), QString("1 converted"));
    }

    void largeCopyQuestion() {
        World w;
        const QString s = w.session("Big", "convert");
        const QString audio = QFileInfo(s).path() + "/Audio Files";
        QDir().mkpath(audio);
        {
            // A sparse file: two GiB on paper, nothing on disk.
            QFile f(audio + "/long.wav");
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(2LL << 30));
        }
        w.b->queue()->queueForTest().copy_media = 1;
        w.add(s);
        w.b->settings()->setAskLargeCopyGb(1);
        QSignalSpy asked(w.b->runner(), &RunnerController::largeCopyAsked);
        QSignalSpy cannot(w.b->runner(), &RunnerController::largeCopyCannotFit);
        w.b->runner()->convert();
        QVERIFY(!w.b->runner()->converting());
        QCOMPARE(asked.count() + cannot.count(), 1);
        const QVariantList drives = (asked.count() ? asked : cannot).at(0).at(1).toList();
        QCOMPARE((asked.count() ? asked : cannot).at(0).at(0).toString(), QString("2.0 GiB"));
        QCOMPARE(drives.size(), 1);
        QCOMPARE(drives.at(0).toMap().value("bytes").toString(), QString("2.0 GiB"));
        QVERIFY(!w.args_of(s).contains("|"));
        QVERIFY(!w.b->runner()->copying());
    }

    // A process is one of the running checks exactly while its check runs.
    void aCheckProcessIsKnownWhileItRuns() {
        World w;
        w.b->runner()->setWatchdogForTest(3000);
        w.add(w.session("Hang", "hang"), duzeza::RowPending);
        QProcess stranger;
        QVERIFY(!w.b->runner()->bgRunning(nullptr));
        w.b->runner()->resumeChecks();
        QVERIFY(wait_for([&] { return !w.b->runner()->runningChecks().empty(); }));
        QProcess* p = w.b->runner()->runningChecks().front().process;
        QVERIFY(w.b->runner()->bgRunning(p));
        QVERIFY(!w.b->runner()->bgRunning(&stranger));
        QVERIFY(!w.b->runner()->bgRunning(nullptr));
        QVERIFY(wait_for([&] { return w.b->runner()->runningChecks().empty(); }, 20000));
        QVERIFY(!w.b->runner()->bgRunning(p));
    }

    // A row copies media when copying is on and the row takes part in the run; the converter
    // is found while its path is known; the developer hooks of row states and a large copy
    // answer nothing and ask nothing.
    void mediaCopyOfARowAndTheFixedAnswers() {
        World w;
        w.add(w.session("On", "plain"));
        w.add(w.session("Off", "plain"));
        w.b->queue()->queueForTest().rows[1].checked = false;
        const struct {
            int copy;
            std::size_t row;
            bool copies;
        } cases[] = {{1, 0, true}, {1, 1, false}, {0, 0, false}, {0, 1, false}};
        for (const auto& c : cases) {
            w.b->queue()->queueForTest().copy_media = c.copy;
            QVERIFY2(w.b->runner()->rowCopiesMedia(c.row) == c.copies, qPrintable(QString("copy %1 row %2").arg(c.copy).arg(c.row)));
        }
        QVERIFY(w.b->runner()->converterFound());
        w.b->runner()->setConverterPathForTest(QString());
        QVERIFY(!w.b->runner()->converterFound());
        w.b->runner()->setConverterPathForTest(w.bin + "/harlune");
        QVERIFY(w.b->runner()->converterFound());

        QCOMPARE(w.b->runner()->devRowState(0), QString());
        QCOMPARE(w.b->runner()->devRowState(-1), QString());
        QSignalSpy asked(w.b->runner(), &RunnerController::largeCopyAsked);
        QSignalSpy cannot(w.b->runner(), &RunnerController::largeCopyCannotFit);
        QSignalSpy changed(w.b->runner(), &RunnerController::convertChanged);
        w.b->runner()->devLargeCopy("40 GB", true);
        w.b->runner()->devLargeCopy("40 GB", false);
        QCoreApplication::processEvents();
        QCOMPARE(asked.count() + cannot.count() + changed.count(), 0);
        QVERIFY(!w.b->runner()->converting());
    }
};

QUORVEL_TEST(RunnerBackendTest);
#include "runner_backend_test.moc"
