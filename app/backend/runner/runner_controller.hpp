#pragma once
// The converter runner as the interface sees it: finding and probing the converters, the run
// of the queue with its media copy, pause, cancel and watchdog, the background checks of queued
// rows and their remembered verdicts, report previews and saves, the run record and the private
// temporary folders. The queue it reads and changes, the library's places and the holder of the
// controllers it reaches through the interfaces of what it asks of them.
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/backend/history/duzeza_history.hpp"
#include "app/backend/history/history_controller.hpp"
#include "app/backend/library/places_list.hpp"
#include "app/backend/queue/queue_runs.hpp"
#include "app/backend/queue/run_queue.hpp"
#include "app/backend/runner/runner_host.hpp"
#include "app/backend/runner/runner_state.hpp"
#include "app/backend/settings/settings_controller.hpp"
#include "app/backend/settings/settings_run.hpp"
#include "app/runner/runner_commands.hpp"
#include "app/runner/runner_output.hpp"
#include "app/state/duzeza_queue.hpp"

class RunnerController : public QObject,
                         public SettingsRun,
                         public HistoryRuns,
                         public QueueRuns {
    Q_OBJECT
    Q_PROPERTY(QStringList missingSorvantFlags READ missingSorvantFlags NOTIFY converterProbed)
    Q_PROPERTY(bool converting READ converting NOTIFY convertChanged)
    Q_PROPERTY(bool settingsLocked READ settingsLocked NOTIFY convertChanged)
    Q_PROPERTY(bool converterFound READ converterFound NOTIFY convertChanged)
    Q_PROPERTY(QString converterPath READ converterPath NOTIFY convertChanged)
    Q_PROPERTY(double progress READ progress NOTIFY convertChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY convertChanged)
    Q_PROPERTY(bool paused READ paused NOTIFY convertChanged)
    Q_PROPERTY(QString progressSub READ progressSub NOTIFY convertChanged)
    Q_PROPERTY(bool copying READ copying NOTIFY convertChanged)
    Q_PROPERTY(double copyProgress READ copyProgress NOTIFY convertChanged)
    Q_PROPERTY(QString etaText READ etaText NOTIFY convertChanged)
    Q_PROPERTY(bool queueLocked READ queueLocked NOTIFY convertChanged)
    Q_PROPERTY(bool cancelling READ cancelling NOTIFY convertChanged)
    Q_PROPERTY(QStringList missingFlags READ missingFlags NOTIFY converterProbed)

public:
    using State = RunnerState;

    RunnerController(SettingsController& settings, HistoryController& history, QObject* parent = nullptr);
    ~RunnerController() override;
    // The queue, the library and the holder of the controllers, which answer what the runner
    // asks; set once they stand, before the runner starts.
    void setPeers(RunQueue& queue, PlacesList& places, RunnerHost& host);

    // What the settings, the history and the queue ask of the runner.
    QString revealTarget() const override;
    ReportSaving reportSaving() const override;
    std::vector<std::string> checkPaths() const override;

    // Property reads; those also callable by name are invokable.
    QStringList missingSorvantFlags() const;
    bool converting() const override;
    Q_INVOKABLE bool settingsLocked() const override;
    bool converterFound() const;
    QString converterPath() const;
    double progress() const;
    QString progressText() const;
    bool paused() const;
    QString progressSub() const;
    bool copying() const;
    double copyProgress() const;
    Q_INVOKABLE QString etaText() const;
    // The step line while a paused run holds between its projects.
    static QString heldLine();
    Q_INVOKABLE bool queueLocked() const override;
    Q_INVOKABLE bool cancelling() const;
    QStringList missingFlags() const;

public slots:
    void convert();
    void cancel();
    void previewReport(int row);
    void saveReports(const QString& folder);
    QString devRowState(int i);
    void checkQueueAgain();
    int reportableCount();
    // This build has no stand-in for any plug-in: empty for every pair.
    std::string standInFor(const std::string& from, const std::string& to);
    QString resolveSorvant();
    void startNext();
    void onProcFinished(int exitCode, QProcess::ExitStatus status);
    void onCopyDone(bool ok, const QString& error, int bytesWritten);
    void onProcTimeout();
    void convertAfterLargeCopyAsk(bool dontAskAgain);
    void devLargeCopy(const QString& spec, bool cannotFit);
    void togglePause();
    void chooseRunRecordFolder(const QUrl& folder);
    void revealLastRunRecord();
    QString lastRunRecordFolder();
    QString sorvantPath();
    int lastRunMade();
    int lastRunFailed();

signals:
    void converterProbed();
    void convertChanged();
    void conversionsFinished();
    void problemsFound(int count);
    void reportReady(int row, const QString& title, const QString& destination, const QString& text);
    void reportsFinished(int written, const QString& folder);
    void largeCopyAsked(const QString& total, const QVariantList& drives, bool several);
    void largeCopyCannotFit(const QString& total, const QVariantList& drives, bool several);
    // Shell work a run asks for: the converter's usage record to send after the row, the
    // row's usage summary (result empty, "timed-out" or "crashed") and the finish notice of a run.
    void usageRecordAsked(const QString& path);
    void usageSummaryDue(const QString& result);
    void finishNoticeDue();

public:
    // --- C++ operations the rest of the application calls (not reached by name) -------

    // The run's state, for the history and the tests.
    State& state() const { return *state_; }
    // Tests and the runner put a run on and off through these.
    void setConvertingForTest(bool on, bool paused = false);
    // A configuration read ends any cancel in progress.
    void resetCancelling() { cancelling_ = false; }

    // --- Remembered verdicts of checked sessions ------------------------------------------
    // The verdict of a session file: under "p:" and the lower-cased path, else under the
    // lower-cased file stem, else an empty record.
    SeededReport seeded(const std::string& path) const override;
    void rememberReport(const std::string& path, const SeededReport& report);
    // The report a converter wrote for the session, remembered with what it printed: a damaged
    // session file's note comes first.
    void rememberReportOf(const std::string& path, const std::string& report, const std::string& printed);
    bool seedFresh(const std::string& path) const override;
    QString rowCounts(const std::string& path) const override;
    // The counts a queue file kept for a session, under its seed key.
    void keepCounts(const std::string& key, const QString& counts) override { keptCounts_[key] = counts; }

    // --- Work of the converter runner that the queue calls ---------------------------------
    const std::vector<RunningCheck>& runningChecks() const { return state_->runningChecks; }
    void startBackgroundCheck(int row) override;
    void stopCheckAt(int index) override;
    void stopBackgroundCheck();
    void settleChecked(int row) override;
    void failRow(int row, const QString& text) override;
    void probeConverter() override;
    long long rppMediaBytes(const std::string& path) override;
    long long mediaCopyBytes(const std::string& audio, const std::string& mediaFolder,
                             const std::vector<std::string>& listing) const override;

    // --- The converter runner -------------------------------------------------------------
    // The last step of the Backend's construction: the leftover sweep, the clean-up at quit,
    // the converter search and a first probe off the interface thread.
    void startRunner();
    // harlune as the settings and the application's folder give it; empty when none.
    QString locateConverter() const;
    void probeSorvant();
    // The plan's flags cut to those its converters list, each probed first.
    void dropUnlistedFlags(duzeza::ConversionPlan& plan);
    // The report rows and folder set: the walk through them begins.
    void beginReports();
    void probeAsync();
    void probeAsyncStep();
    const std::string& converterHelp() const;
    const std::string& sorvantHelp() const;
    int converterBuild() const override { return converterBuild_; }
    void setSorvantPathForTest(const QString& path);
    duzeza::ConversionPlan planFor(int row, duzeza::PlanKind kind, const std::string& session, const std::string& out,
                                   const std::string& audioDir) const;
    bool rowHasConverter(int row) const;
    std::string copiedAudioDir(const std::string& session, const std::string& out) const;
    std::string scratchOutPath(int row, const std::string& folder) const;
    void resyncRun();
    void launchRow(int row, const duzeza::ConversionPlan& plan, duzeza::Args args);
    void onProcStderr(bool atEnd);
    void retireRow(int row, const duzeza::ConverterOutput& out);
    void addFailedConversion(int row, const QString& problem);
    void finishConvert();
    // Removes what the run of the output path (or the copy into the folder) `key` wrote.
    void removeRunOutput(const std::string& key);
    // The time limit of conversions, checks and previews (600000 ms).
    void setWatchdogForTest(int ms);
    int checkSlots() const;
    void onBackgroundCheckDone(QProcess* process);
    void resumeChecks();
    bool bgRunning(QProcess* process) const;
    std::string previewKey(int row) const;
    QString previewBody(int row, const std::string& reportText) const;
    void startNextReport();
    void onReportFinished();
    void finishReports();
    QString scratchDir();
    void sweepTempLeftovers();
    void removeOwnTemp();
    void loadSeeds();
    long long converterCopyBytes() const override;
    bool rowCopiesMedia(std::size_t row) const;
    bool largeCopyGate();
    QVariantMap largeCopyDriveWords(const std::string& root, const std::string& label, long long bytes,
                                    long long free) const;
    void beginCopyGroup();
    // The file layer the media copy writes through; the real one unless a test puts another in place.
    void setCopyFileOpsForTest(std::shared_ptr<duzeza::FileOps> ops);
    void devCheckStress();

    // --- The run record -------------------------------------------------------------------
    struct RunRecordKeeper;
    void runRecordBegin();
    void runRecordRowStarted(int row);
    void runRecordRowRefused(int row);
    void runRecordRowEnded(bool converted, const duzeza::ConverterOutput& out);
    void runRecordPost();
    void runRecordEnd(bool cancelled);
    void runRecordHeard(int run, const QString& folder, const QString& trouble);
    void runRecordSay();

    // The harlune path the runner uses, for tests that give their own.
    void setConverterPathForTest(const QString& path);

private:
    // What the moved code reaches of the rest, by the names it has there.
    duzeza::Queue& queue() const { return queue_->queueRows(); }
    static bool devTools();

    RunQueue* queue_ = nullptr;
    PlacesList* places_ = nullptr;
    RunnerHost* host_ = nullptr;
    SettingsController& settings_;
    HistoryController& history_;

    // Run state.
    bool converting_ = false;
    bool paused_ = false;
    bool cancelling_ = false;
    long long copyDone_ = 0;
    long long copyTotal_ = 0;
    int lastRunMade_ = 0;
    int lastRunFailed_ = 0;
    QString progressText_;
    QString converterPath_;
    std::string sorvantPath_;

    // Remembered verdicts and the converter's build they came from.
    std::map<std::string, SeededReport> seeds_;
    std::map<std::string, std::string> seedStamps_;
    std::map<std::string, QString> keptCounts_;
    int converterBuild_ = 0;

    std::shared_ptr<RunRecordKeeper> recordKeeper_;

    // Timers.
    QTimer copyProgressTimer_;
    QTimer runWatchdog_;
    // The state of the run, declared last, so it goes first and can stop its processes while
    // the rest of the runner still stands.
    std::unique_ptr<State> state_;
};
