#pragma once
// The object through which the interface reaches the application's logic, beside the shell's
// own (app/shell): its properties, invokable methods and signals, the list models it owns, and
// the controllers it hands on.
#include <QEvent>
#include <QObject>
#include <QPointF>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QWindow>
#include <QJsonObject>
#include <QColor>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/state/duzeza_backup.hpp"
#include "app/state/duzeza_config.hpp"
#include "app/state/duzeza_queue.hpp"
#include "app/backend/history/duzeza_history.hpp"
#include "app/backend/history/history_controller.hpp"
#include "app/state/duzeza_settings.hpp"
#include "app/backend/queue/queue_controller.hpp"
#include "app/backend/library/library_controller.hpp"
#include "app/backend/settings/settings_controller.hpp"
#include "app/state/duzeza_files.hpp"
#include "app/runner/runner_commands.hpp"
#include "app/runner/runner_output.hpp"
#include "app/state/trash.hpp"
#include "app/library/library_places.hpp"

class QNetworkAccessManager;


class Backend : public QObject {
    Q_OBJECT
    // Properties, in declaration order.
    Q_PROPERTY(LibraryController* library READ library CONSTANT)
    Q_PROPERTY(QueueController* queue READ queue CONSTANT)
    Q_PROPERTY(HistoryController* history READ history CONSTANT)
    Q_PROPERTY(SettingsController* settings READ settings CONSTANT)
    Q_PROPERTY(bool devTools READ devTools CONSTANT)
    Q_PROPERTY(bool previewDaws READ previewDaws CONSTANT)
    Q_PROPERTY(int dawRev READ dawRev NOTIFY dawsChanged)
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
    Q_PROPERTY(QString appDataDir READ appDataDir CONSTANT)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
    Q_PROPERTY(int appBuildNumber READ appBuildNumber CONSTANT)
    Q_PROPERTY(bool usageFeature READ usageFeature CONSTANT)
    Q_PROPERTY(bool usageShare READ usageShare WRITE setUsageShare NOTIFY usageChanged)
    Q_PROPERTY(bool usageAsked READ usageAsked NOTIFY usageChanged)
    Q_PROPERTY(bool crashOffer READ crashOffer WRITE setCrashOffer NOTIFY crashOfferChanged)
    Q_PROPERTY(QString contactEmail READ contactEmail CONSTANT)
    Q_PROPERTY(QString websiteUrl READ websiteUrl CONSTANT)
    Q_PROPERTY(QString devStartOpen READ devStartOpen CONSTANT)
    Q_PROPERTY(QStringList missingFlags READ missingFlags NOTIFY converterProbed)
    Q_PROPERTY(int viewNow READ viewNow WRITE setViewNow NOTIFY viewRestored)
    Q_PROPERTY(bool drawerNow READ drawerNow WRITE setDrawerNow NOTIFY viewRestored)

public:
    explicit Backend(QObject* parent = nullptr);
    ~Backend() override;

    // Property reads; those also callable by name are invokable.
    LibraryController* library() const;
    QueueController* queue() const { return queue_.get(); }
    SettingsController* settings() const { return settings_.get(); }
    bool devTools() const;
    Q_INVOKABLE bool previewDaws() const;
    Q_INVOKABLE int dawRev() const;
    QStringList missingSorvantFlags() const;
    bool converting() const;
    Q_INVOKABLE bool settingsLocked() const;
    bool converterFound() const;
    QString converterPath() const;
    double progress() const;
    QString progressText() const;
    bool paused() const;
    QString progressSub() const;
    bool copying() const;
    double copyProgress() const;
    Q_INVOKABLE QString etaText() const;
    Q_INVOKABLE bool queueLocked() const;
    Q_INVOKABLE bool cancelling() const;
    QString appDataDir() const;
    QString appVersion() const;
    int appBuildNumber() const;
    bool usageFeature() const;
    bool usageShare() const;
    bool usageAsked() const;
    bool crashOffer() const;
    QString contactEmail() const;
    QString websiteUrl() const;
    QString devStartOpen() const;
    QStringList missingFlags() const;
    int viewNow() const;
    bool drawerNow() const;

    // Property writes not called by name.
    void setUsageShare(bool v);
    void setCrashOffer(bool v);
    void setViewNow(int v);
    void setDrawerNow(bool v);

public slots:
    // Converter runner
    void convert();
    void cancel();
    void previewReport(int row);
    void saveReports(const QString& folder);
    // The queue list's developer dump: written under the data folder, only with devTools.
    QString writeGapDump(const QString& text);
    void setQueueView(int first, int last);
    QString devRowState(int i);
    void checkQueueAgain();
    int reportableCount();
    std::string standInFor(const std::string& from, const std::string& to);
    QString resolveSorvant();
    void startNext();
    void onProcFinished(int exitCode, QProcess::ExitStatus status);
    void onCopyDone(bool ok, const QString& error, int bytesWritten);
    void onProcTimeout();
    void convertAfterLargeCopyAsk(bool dontAskAgain);
    void devLargeCopy(const QString& spec, bool cannotFit);
    QString bucketCopyText(const QString& daw);
    void togglePause();
    // Conversion history and problem reports
    void revealPath(const QString& path);
    bool saveReportText(const QString& file, const QString& text);
    QString saveReportAs(const QString& title, const QString& text);
    QString dawFileFilter(const QString& id);
    QString defaultDestDaw();
    QString bugReportText(const QString& description, bool includeDetails, bool feedback, bool attachConversion);
    QString writeReportFile(const QString& description, bool includeDetails, bool feedback, bool attachConversion);
    void openMail(const QString& subject, const QString& body);
    void chooseRunRecordFolder(const QUrl& folder);
    void revealLastRunRecord();
    QString lastRunRecordFolder();
    QString problemReportText(const QStringList& ids, const QString& comment, bool includeSession);
    QString sendProblemReport(const QStringList& ids, const QString& comment, bool includeSession);
    void sendProblemReportOnline(const QStringList& ids, const QString& comment, bool includeSession, const QString& replyTo);
    void sendMessageOnline(const QString& description, bool includeDetails, bool feedback, bool attachConversion, const QString& replyTo);
    // DAW catalogue and DAW colours
    QStringList sourceDaws();
    QStringList destinationsFor(const QString& from);
    QString dawExts(const QString& id);
    QString dawColor(const QString& id);
    QString dawDefaultColor(const QString& id);
    void setDawColor(const QString& id, const QString& hex);
    // A colour shown for a DAW but not stored: the palette's selection before Confirm. An
    // empty hex previews the DAW's own colour; setDawColor or dropDawColorPreview ends it.
    void previewDawColor(const QString& id, const QString& hex);
    void dropDawColorPreview(const QString& id);
    QStringList palette();
    int paletteCols();
    int paletteHues();
    QString dawOfPath(const QString& path);
    QString dawOfFile(const QString& path);
    QString extOfPath(const QString& path);
    void devPointerPress(double x, double y);
    QString localPath(const QUrl& url);
    QString fileUrl(const QString& path);
    // Interface wording
    QString dawName(const QString& id);
    QString dawNoun(const QString& id, int count);
    QStringList markedConversionDaws(bool source);
    QString dropLine();
    QString chooseFilesTitle();
    QString chooseFolderTitle();
    QStringList sourceNameFilters();
    QString fileFilterFor(const QString& daw);
    QString queueNoun(int count, int rev);
    QString libraryEmptyLine(const QString& folderLeaf);
    QString destChipLabel(int mode, int rev);
    QString destChipTip(int mode, int rev);
    QString fileKindLine(const QString& path);
    QString rowOutExt(int row);
    QString pathNoun(const QString& path, int count);
    QString capital(const QString& s);
    QString outNoun(int count, int rev);
    QString destHeading(int rev);
    QString rowNoun(int row, int count);
    QString rowOutNoun(int row, int count);
    QString libraryWord(int count);
    QString pairLine();
    QString refreshTip(int rev);
    QString copyLabel(int rev);
    QString suffixExt(int rev);
    QString suffixExt(int rev, const QString& to);
    QString suffixNote(int rev, const QString& to);
    QString suffixNote(int rev);
    QString noTrackColorLine(int rev);
    QString transferTo();
    QString ownOutputMark();
    QString markedDawName(bool source);
    QString markedNoun(bool source, int count);
    QString tourBody(int i, const QString& key);
    QString devConvState();
    QString libraryNoun(int count, int rev);
    QStringList compatibleDaws();
    // Window and popup utilities
    void perfMark(const QString& what, double ms);
    void installPopupPressFilter();
    // Qt Quick's stand-in file and folder pickers drawn in the theme's colours from now on.
    void fitPickers(QObject* theme);
    void macTakeZoomButton(QObject* window);
    QVariantMap fitRect(QObject* window);
    QVariantMap screenArea(QObject* window);
    void setWindowBackdrop(QObject* window, const QColor& color);
    void windowNote(const QString& line);
    QString windowState(QObject* window, QObject* over);
    QString licenseFilesDir();
    bool windowShown(QObject* window);
    void windowForceShow(QObject* window);
    void setMiniEdge(QObject* window, const QColor& color);
    void unmarkMini(QObject* window);
    void markMini(QObject* window);
    void devHideNative(QObject* window);
    void devPressOn(QObject* window);
    // Usage summaries
    void answerUsage(bool yes);
    QString sorvantPath();
    void setNativeWindow(quintptr h);
    bool eventFilter(QObject* o, QEvent* e) override;
    int lastRunMade();
    int lastRunFailed();

signals:
    void converterProbed();
    // A sentence about the selected conversion that its pane shows for a moment.
    void conversionNotice(const QString& text);
    void convertChanged();
    void viewRestored();
    void conversionsFinished();
    void usageChanged();
    void crashOfferChanged();
    void problemReportSent(bool ok, const QString& id, const QStringList& omitted, const QString& message);
    void messageSent(bool ok, const QString& id, const QString& message);
    void problemsFound(int count);
    void pointerPressed(double x, double y, int button, int modifiers);
    void pointerReleased();
    void pointerLanded(bool onControl);
    void popupWindowPressedOutside(QWindow* window);
    void windowPressed(QWindow* window, double x, double y);
    void zoomRequested();
    void appPressedOn(QWindow* window);
    void reportReady(int row, const QString& title, const QString& destination, const QString& text);
    void reportsFinished(int written, const QString& folder);
    void devPressTick(int i);
    void devPressRemove(int i);
    void pressedOffTheApp();
    void dawsChanged();
    void largeCopyAsked(const QString& total, const QVariantList& drives, bool several);
    void largeCopyCannotFit(const QString& total, const QVariantList& drives, bool several);
    // Shell work a run or a setting asks for: the converter's usage record to send after the
    // row, the row's usage summary (result empty, "timed-out" or "crashed"), the finish notice
    // of a run, the sample notice of finish notices turned on, and a mail to support.
    void usageRecordAsked(const QString& path);
    void usageSummaryDue(const QString& result);
    void finishNoticeDue();
    void notificationsTurnedOn();
    void mailAsked(const QString& subject, const QString& body);

public:
    // --- C++ operations the rest of the application calls (not reached by name) -------



    QString sessionHash(const QString& path);


    // Tests and the runner put a run on and off through these.
    void setConvertingForTest(bool on, bool paused = false);

    // --- Remembered verdicts of checked sessions ------------------------------------------
    // The verdict of a session file: under "p:" and the lower-cased path, else under the
    // lower-cased file stem, else an empty record.
    SeededReport seeded(const std::string& path) const;
    void rememberReport(const std::string& path, const SeededReport& report);
    bool seedFresh(const std::string& path) const;
    QString rowCounts(const std::string& path) const;

    // --- Work of the converter runner that the queue calls ---------------------------------
    struct RunningCheck {
        QProcess* process = nullptr;
        qint64 started = 0;
        std::string sessionPath;
        std::string outputPath;
        int row = -1;
        QString folder;
        bool toProtools = false;
    };
    void startBackgroundCheck(int row);
    void stopCheckAt(int index);
    void settleChecked(int row);
    void failRow(int row, const QString& text);
    void probeConverter();
    long long rppMediaBytes(const std::string& path);
    std::string mediaDirFor(const std::string& folder, const std::string& name) const;
    long long mediaCopyBytes(const std::string& audio, const std::string& mediaFolder,
                             const std::vector<std::string>& listing) const;

    // --- The converter runner (backend_runner*.cpp) ----------------------------------------
    struct Runner;
    Runner& runner() const;
    // The last step of construction: the leftover sweep, the clean-up at quit, the
    // converter search and a first probe off the interface thread.
    void startRunner();
    // harlune as the settings and the application's folder give it; empty when none.
    QString locateConverter() const;
    void probeSorvant();
    void probeAsync();
    void probeAsyncStep();
    const std::string& converterHelp() const;
    const std::string& sorvantHelp() const;
    int converterBuild() const { return converterBuild_; }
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
    void removeRunOutput(const std::string& folder);
    // The time limit of conversions, checks and previews (600000 ms).
    void setWatchdogForTest(int ms);
    int checkSlots() const;
    void onBackgroundCheckDone(QProcess* process);
    void resumeChecks();
    bool bgRunning(QProcess* process) const;
    void restartSweep();
    int queueViewFirst() const { return queueViewFirst_; }
    int queueViewLast() const { return queueViewLast_; }
    std::string previewKey(int row) const;
    QString previewBody(int row, const std::string& reportText) const;
    void startNextReport();
    void onReportFinished();
    void finishReports();
    QString scratchDir();
    void sweepTempLeftovers();
    void removeOwnTemp();
    void loadSeeds();
    long long converterCopyBytes() const;
    bool rowCopiesMedia(std::size_t row) const;
    bool largeCopyGate();
    QVariantMap largeCopyDriveWords(const std::string& root, const std::string& label, long long bytes,
                                    long long free) const;
    void beginCopyGroup();
    // The file layer the media copy writes through; the real one unless a test puts another in place.
    void setCopyFileOpsForTest(std::shared_ptr<duzeza::FileOps> ops);
    void devCheckStress();

    // --- The history and its problem reports (backend_problems.cpp) ----------------------
    using Trashed = HistoryController::Trashed;
    // The history, handed to the interface as a property.
    HistoryController* history() const;
    Q_INVOKABLE QString groupedNumber(qlonglong n) const;

    // --- The run record (backend_run_record.cpp) ------------------------------------------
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
    // Construction steps.
    LibraryController::Hooks libraryHooks();
    QueueController::Hooks queueHooks();
    void findReaperProjectsFolder();

    // The settings, first of the controllers, and what they need of the Backend.
    std::unique_ptr<SettingsController> settings_;
    SettingsHooks settingsHooks();
    // The Backend's own parts of the configuration: read after a load, written before a save.
    void configLoaded(const duzeza::Config& c);
    void configSaving(duzeza::Config& c);

    // The library, with its model.
    LibraryController library_;

    // What the Backend keeps beside the queue.
    bool projectsFolderGuessed_ = false;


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

    // Conversions.
    HistoryController history_;
    HistoryController::Hooks historyHooks();

    // The queue with its undo history and presets, which reaches the controllers above.
    std::unique_ptr<QueueController> queue_;

    // Revisions and view.
    int dawRev_ = 0;
    std::map<std::string, std::string> dawColorPreview_;
    int viewNow_ = 0;
    bool drawerNow_ = false;
    quintptr nativeWindow_ = 0;
    // The network access of problem reports and messages, made on first use.
    QNetworkAccessManager* net_ = nullptr;

    std::unordered_map<std::string, std::string> sessionHashCache_;

    // The converter runner's checks and what they remember.
    int queueViewFirst_ = 0;
    int queueViewLast_ = -1;
    std::vector<RunningCheck> runningChecks_;
    std::map<std::string, SeededReport> seeds_;
    std::map<std::string, std::string> seedStamps_;
    std::map<std::string, QString> keptCounts_;
    int converterBuild_ = 0;

    std::shared_ptr<RunRecordKeeper> recordKeeper_;

    // Timers.
    QTimer scanDelayTimer_;
    QTimer copyProgressTimer_;
    QTimer sweepRestartTimer_;
    QTimer runWatchdog_;
    // State of the converter runner, made on first use. Declared last, so it goes first and
    // can stop its processes while the rest of the Backend still stands.
    mutable std::shared_ptr<Runner> runner_;
};
