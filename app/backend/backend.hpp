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
#include "app/backend/runner/runner_controller.hpp"
#include "app/state/duzeza_files.hpp"
#include "app/runner/runner_commands.hpp"
#include "app/runner/runner_output.hpp"
#include "app/state/trash.hpp"
#include "app/library/library_places.hpp"

class QNetworkAccessManager;


class Backend : public QObject,
                public SettingsHost,
                public HistoryHost,
                public LibraryHost,
                public QueueHost,
                public RunnerHost {
    Q_OBJECT
    // Properties, in declaration order.
    Q_PROPERTY(LibraryController* library READ library CONSTANT)
    Q_PROPERTY(QueueController* queue READ queue CONSTANT)
    Q_PROPERTY(HistoryController* history READ history CONSTANT)
    Q_PROPERTY(SettingsController* settings READ settings CONSTANT)
    Q_PROPERTY(bool devTools READ devTools CONSTANT)
    Q_PROPERTY(bool previewDaws READ previewDaws CONSTANT)
    Q_PROPERTY(int dawRev READ dawRev NOTIFY dawsChanged)
    Q_PROPERTY(RunnerController* runner READ runner CONSTANT)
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
    RunnerController* runner() const { return runner_.get(); }
    QString appDataDir() const;
    QString appVersion() const override;
    int appBuildNumber() const;
    bool usageFeature() const;
    bool usageShare() const override;
    bool usageAsked() const;
    bool crashOffer() const;
    QString contactEmail() const;
    QString websiteUrl() const;
    QString devStartOpen() const;
    int viewNow() const override;
    bool drawerNow() const override;

    // Property writes not called by name.
    void setUsageShare(bool v);
    void setCrashOffer(bool v);
    void setViewNow(int v);
    void setDrawerNow(bool v);

public slots:
    // The queue list's view, its developer dump and a bucket's copy size. The dump is written
    // under the data folder, only with devTools.
    QString writeGapDump(const QString& text);
    void setQueueView(int first, int last) override;
    QString bucketCopyText(const QString& daw);
    // Conversion history and problem reports
    void revealPath(const QString& path) override;
    bool saveReportText(const QString& file, const QString& text);
    QString saveReportAs(const QString& title, const QString& text);
    QString dawFileFilter(const QString& id);
    QString defaultDestDaw();
    QString bugReportText(const QString& description, bool includeDetails, bool feedback, bool attachConversion);
    QString writeReportFile(const QString& description, bool includeDetails, bool feedback, bool attachConversion);
    void openMail(const QString& subject, const QString& body);
    QString problemReportText(const QStringList& ids, const QString& comment, bool includeSession);
    QString sendProblemReport(const QStringList& ids, const QString& comment, bool includeSession);
    void sendProblemReportOnline(const QStringList& ids, const QString& comment, bool includeSession, const QString& replyTo);
    void sendMessageOnline(const QString& description, bool includeDetails, bool feedback, bool attachConversion, const QString& replyTo);
    // DAW catalogue and DAW colours
    QStringList sourceDaws();
    QStringList destinationsFor(const QString& from) override;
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
    QString dawName(const QString& id) override;
    QString dawNoun(const QString& id, int count) override;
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
    QString pathNoun(const QString& path, int count) override;
    QString capital(const QString& s) override;
    QString outNoun(int count, int rev);
    QString destHeading(int rev);
    QString rowNoun(int row, int count) override;
    QString rowOutNoun(int row, int count) override;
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
    QString markedDawName(bool source) override;
    QString markedNoun(bool source, int count) override;
    QString tourBody(int i, const QString& key);
    QString devConvState();
    QString libraryNoun(int count, int rev) override;
    QStringList compatibleDaws();
    // Window and popup utilities
    void perfMark(const QString& what, double ms);
    void installPopupPressFilter() override;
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
    void setNativeWindow(quintptr h);
    bool eventFilter(QObject* o, QEvent* e) override;

signals:
    // A sentence about the selected conversion that its pane shows for a moment.
    void conversionNotice(const QString& text);
    void viewRestored();
    void usageChanged();
    void crashOfferChanged();
    void problemReportSent(bool ok, const QString& id, const QStringList& omitted, const QString& message);
    void messageSent(bool ok, const QString& id, const QString& message);
    void pointerPressed(double x, double y, int button, int modifiers);
    void pointerReleased();
    void pointerLanded(bool onControl);
    void popupWindowPressedOutside(QWindow* window);
    void windowPressed(QWindow* window, double x, double y);
    void zoomRequested();
    void appPressedOn(QWindow* window);
    void devPressTick(int i);
    void devPressRemove(int i);
    void pressedOffTheApp();
    void dawsChanged();
    // Shell work a setting asks for: the sample notice of finish notices turned on, and a mail
    // to support.
    void notificationsTurnedOn();
    void mailAsked(const QString& subject, const QString& body);

public:
    // --- C++ operations the rest of the application calls (not reached by name) -------



    QString sessionHash(const QString& path) override;




    // --- The queue's checks: their waiting count worked out again, the rows in view ---------
    void restartSweep();
    void restartSweepSoon() override;
    std::pair<int, int> queueView() const override;
    int queueViewFirst() const { return queueViewFirst_; }
    int queueViewLast() const { return queueViewLast_; }

    // --- The history and its problem reports (backend_problems.cpp) ----------------------
    using Trashed = HistoryController::Trashed;
    // The history, handed to the interface as a property.
    HistoryController* history() const;
    Q_INVOKABLE QString groupedNumber(qlonglong n) const;

    // --- What the controllers ask of the Backend beside its named operations ---------------
    void configImported(const duzeza::Config& c) override;
    void importDone() override;
    void dawColorsChanged() override;
    bool projectsFolderGuessed() const override;
    void notifyTurnedOn() override;
    void showConversionNotice(const QString& text) override;
    QString perfMarksText() override;
    void clearPerfMarks() override;
    void putView(int view, bool drawer) override;
    void tellViewRestored() override;

private:
    // Construction steps.
    void findReaperProjectsFolder();

    // The settings, first of the controllers.
    std::unique_ptr<SettingsController> settings_;
    // The Backend's own parts of the configuration: read after a load, written before a save.
    void configLoaded(const duzeza::Config& c) override;
    void configSaving(duzeza::Config& c) override;

    // The library, with its model.
    LibraryController library_;

    // What the Backend keeps beside the queue.
    bool projectsFolderGuessed_ = false;

    // Conversions.
    HistoryController history_;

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

    // The rows of the queue list in view.
    int queueViewFirst_ = 0;
    int queueViewLast_ = -1;

    // Timers.
    QTimer scanDelayTimer_;
    QTimer sweepRestartTimer_;
    // The converter runner. Declared last, so it goes first and can stop its processes while
    // the rest of the Backend still stands.
    std::unique_ptr<RunnerController> runner_;
};
