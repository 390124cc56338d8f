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
#include "app/backend/models.hpp"
#include "app/backend/library/library_controller.hpp"
#include "app/backend/settings/settings_controller.hpp"
#include "app/backend/runner/runner_controller.hpp"
#include "app/state/duzeza_files.hpp"
#include "app/runner/runner_commands.hpp"
#include "app/runner/runner_output.hpp"
#include "app/state/trash.hpp"
#include "app/library/library_places.hpp"

class QNetworkAccessManager;

// One stored preset.
struct Preset {
    QString name;
    bool row = false;  // true: a session preset; false: a strip preset
    std::map<std::string, std::string> values;
    std::string destination;
    std::string reportDir;
    bool operator==(const Preset&) const = default;
};

class Backend : public QObject {
    Q_OBJECT
    // Properties, in declaration order.
    Q_PROPERTY(LibraryController* library READ library CONSTANT)
    Q_PROPERTY(QObject* queueModel READ queueModel CONSTANT)
    Q_PROPERTY(HistoryController* history READ history CONSTANT)
    Q_PROPERTY(SettingsController* settings READ settings CONSTANT)
    Q_PROPERTY(QString destDisplay READ destDisplay NOTIFY queueChanged)
    Q_PROPERTY(bool devTools READ devTools CONSTANT)
    Q_PROPERTY(bool previewDaws READ previewDaws CONSTANT)
    Q_PROPERTY(int dawRev READ dawRev NOTIFY dawsChanged)
    Q_PROPERTY(int bucketRev READ bucketRev NOTIFY queueChanged)
    Q_PROPERTY(int queueBucketCount READ queueBucketCount NOTIFY queueChanged)
    Q_PROPERTY(bool anyBucketFolded READ anyBucketFolded NOTIFY bucketFoldsChanged)
    Q_PROPERTY(bool anyBucketOpen READ anyBucketOpen NOTIFY bucketFoldsChanged)
    Q_PROPERTY(int queueCount READ queueCount NOTIFY queueChanged)
    Q_PROPERTY(int checkedCount READ checkedCount NOTIFY queueChanged)
    Q_PROPERTY(bool queueAnythingOff READ queueAnythingOff NOTIFY queueChanged)
    Q_PROPERTY(bool queueAnythingOn READ queueAnythingOn NOTIFY queueChanged)
    Q_PROPERTY(QString queueBytesText READ queueBytesText NOTIFY queueChanged)
    Q_PROPERTY(int collisionCount READ collisionCount NOTIFY queueChanged)
    Q_PROPERTY(int collisionRowCount READ collisionRowCount NOTIFY queueChanged)
    Q_PROPERTY(int queueMarkedCount READ queueMarkedCount NOTIFY queueChanged)
    Q_PROPERTY(int attentionRowCount READ attentionRowCount NOTIFY queueChanged)
    Q_PROPERTY(int customRowCount READ customRowCount NOTIFY queueChanged)
    Q_PROPERTY(bool hasCopiedSettings READ hasCopiedSettings NOTIFY queueChanged)
    Q_PROPERTY(QString copiedSettingsText READ copiedSettingsText NOTIFY queueChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY queueChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY queueChanged)
    Q_PROPERTY(int queueCurrent READ queueCurrent WRITE setQueueCurrent NOTIFY queueChanged)
    Q_PROPERTY(int attentionCount READ attentionCount NOTIFY queueChanged)
    Q_PROPERTY(RunnerController* runner READ runner CONSTANT)
    Q_PROPERTY(int presetRev READ presetRev NOTIFY presetsChanged)
    Q_PROPERTY(bool bulkQueueChange READ bulkQueueChange NOTIFY bulkQueueChangeChanged)
    Q_PROPERTY(int preflightPending READ preflightPending NOTIFY queueChanged)
    Q_PROPERTY(int preflightTotal READ preflightTotal NOTIFY queueChanged)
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
    QObject* queueModel() const;
    SettingsController* settings() const { return settings_.get(); }
    QString destDisplay() const;
    bool devTools() const;
    Q_INVOKABLE bool previewDaws() const;
    Q_INVOKABLE int dawRev() const;
    Q_INVOKABLE int bucketRev() const;
    Q_INVOKABLE int queueBucketCount() const;
    Q_INVOKABLE bool anyBucketFolded() const;
    Q_INVOKABLE bool anyBucketOpen() const;
    int queueCount() const;
    int checkedCount() const;
    bool queueAnythingOff() const;
    bool queueAnythingOn() const;
    QString queueBytesText() const;
    int collisionCount() const;
    Q_INVOKABLE int collisionRowCount() const;
    Q_INVOKABLE int queueMarkedCount() const;
    Q_INVOKABLE int attentionRowCount() const;
    Q_INVOKABLE int customRowCount() const;
    Q_INVOKABLE bool hasCopiedSettings() const;
    Q_INVOKABLE QString copiedSettingsText() const;
    Q_INVOKABLE bool canUndo() const;
    Q_INVOKABLE bool canRedo() const;
    Q_INVOKABLE int queueCurrent() const;
    int attentionCount() const;
    RunnerController* runner() const { return runner_.get(); }
    int presetRev() const;
    Q_INVOKABLE bool bulkQueueChange() const;
    Q_INVOKABLE int preflightPending() const;
    Q_INVOKABLE int preflightTotal() const;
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
    int viewNow() const;
    bool drawerNow() const;

    // Property writes not called by name.
    void setUsageShare(bool v);
    void setCrashOffer(bool v);
    void setViewNow(int v);
    void setDrawerNow(bool v);

public slots:
    // Library, to the queue
    bool libraryQueueable(const QString& path);
    bool bucketQueueable(const QString& daw);
    // Queue
    void addToQueue(int libraryIndex);
    void toggleInQueue(int libraryIndex);
    void revealInQueue(int libraryIndex);
    void queueAllVisible();
    void addPaths(const QStringList& paths);
    // Files given at start or handed over by a second start: added, and the window told to
    // show the queue they went to.
    void handIn(const QStringList& paths);
    void addFolderToQueue(const QString& groupPath);
    void addHeaderToQueue(const QString& header);
    void addBucketToQueue(const QString& daw);
    void addUrls(const QList<QUrl>& urls);
    void removeRow(int i);
    void duplicateRow(int i);
    void moveRow(int from, int to);
    void setChecked(int i, bool on);
    void setAllChecked(bool on);
    void setRowDestination(int i, const QString& dir);
    void clearRowDestination(int i);
    void setRowName(int i, const QString& name);
    void clearQueue();
    void resetAllOverrides();
    void openPath(const QString& path);
    bool queueMarked(int row);
    void setQueueMarked(int row, bool on);
    void markQueueRange(int a, int b);
    void clearQueueMarks();
    void markAllQueue();
    void markAllCollisions();
    void removeDuplicates();
    void beginBulk();
    void endBulk();
    void removeRowOrMarked(int row);
    void removeRowKeyboard(int row);
    void restoreRowDefaults(int i);
    void endGesture();
    void beginRowEdit();
    void cancelRowEdit();
    void endRowEdit();
    void setCheckedRowOrMarked(int row, bool on);
    int nextCollisionRow(int after);
    int nextAttentionRow(int after);
    void clearAllCustom();
    int nextCustomRow(int after);
    void revealRow(int i);
    bool allQueued(const QStringList& paths);
    int queueFindCount(const QString& text);
    int queueFindNext(const QString& text, int after);
    bool queueRowShown(int i) const;
    QVariantList queueFindRuns(const QString& text);
    QString rowReportDir(int row);
    QVariantMap rowDetails(int row);
    bool rowReportOverridden(int row);
    void setRowReportDir(int i, const QString& dir);
    void clearRowReportDir(int i);
    void duplicateRowN(int i, int count, const QString& base, const QString& dest);
    QVariantList duplicatePlan(const QVariantList& sources, const QVariantList& names, const QVariantList& dests);
    QVariantList duplicateStage(const QVariantList& originals, int count, const QVariantList& names, const QVariantList& dests);
    void sortQueue(int key, bool descending);
    void saveQueue();
    void loadQueue();
    void rebuildPreflight();
    void restoreSnapshot(const std::vector<duzeza::QueueRow>& s, const std::vector<int>& marks,
                         const duzeza::Queue::FoldSnap* folds = nullptr);
    void pushUndo();
    void undo();
    void redo();
    void undoKey();
    void redoKey();
    void keyedUndo(bool redoIt);
    void pasteFromClipboard();
    void setQueueCurrent(int i);
    void moveQueueCurrent(int delta, bool extend = false);
    void toggleLibraryCurrent();
    void toggleCheckedSelection();
    void toggleCurrent();
    void removeCurrent();
    void setCheckedRange(int a, int b, bool on);
    void copyCheckedPaths();
    void setRowOverride(int row, const QString& key, const QString& value);
    void clearRowOverrides(int row);
    void clearRowSettingsOrMarked(int row);
    void pasteRowSettingsMany(const QVariantList& rows);
    void markQueueRangeAdd(int a, int b);
    bool anySettingsIn(int row);
    void pinRowSuffix(int row, const QString& v);
    bool rowSuffixPinned(int row);
    void pinRowNoSuffix(int row);
    bool rowSuffixNone(int row);
    QString rowSuffixText(int row);
    void copyRowSettings(int row);
    void pasteRowSettings(int row);
    QString devPlanArgs(int row);
    QString bucketOverride(const QString& daw, const QString& key);
    void setBucketOverride(const QString& daw, const QString& key, const QString& value);
    int bucketOverrideCount(const QString& daw);
    bool bucketHasSettings(const QString& daw);
    QString bucketFolder(const QString& daw);
    void setBucketFolder(const QString& daw, const QString& dir);
    QString bucketReportFolder(const QString& daw);
    void setBucketReportFolder(const QString& daw, const QString& dir);
    QString bucketStripDestWord(const QString& daw);
    QString bucketDestination(const QString& daw);
    bool bucketSuffixPinned(const QString& daw);
    bool bucketSuffixNone(const QString& daw);
    QString bucketSuffixText(const QString& daw);
    void pinBucketSuffix(const QString& daw, const QString& v);
    void pinBucketNoSuffix(const QString& daw);
    void restoreBucketDefaults(const QString& daw);
    void copyBucketSettings(const QString& daw);
    void pasteBucketSettings(const QString& daw);
    void saveBucketPreset(const QString& name, const QString& daw);
    void applyBucketPreset(const QString& name, const QString& daw);
    void clearBucketPreset(const QString& daw);
    QString activeBucketPresetPreferring(const QString& daw, const QString& prefer);
    QString rowFollowValue(int row, const QString& key);
    bool rowFollowsBucket(int row, const QString& key);
    bool rowBucketFolderSet(int row);
    bool rowBucketReportSet(int row);
    QString rowBucketReportDir(int row);
    QString rowOverride(int row, const QString& key);
    QString overridesText(int row);
    QStringList queueBuckets();
    QVariantMap bucket(const QString& id);
    void setBucketOn(const QString& id, bool on);
    void setBucketFolded(const QString& id, bool folded);
    void beginBucketDrag();
    void endBucketDrag();
    QString devUndoSizes();
    void devNoopSettingsEdit();
    void openBucketOf(int row);
    void setAllBucketsFolded(bool folded);
    void removeBucket(const QString& id);
    void moveBucket(const QString& id, int to);
    void setQueueRoom(int rows);
    QVariantList queueShownRuns(const QString& filter);
    int queueListIndexOf(int row);
    int queueSlotOf(int row);
    int queueRowAtSlot(int slot);
    QVariantList queueLineSpans();
    void setBucketDest(const QString& id, const QString& dest, bool on);
    void setRowDest(int row, const QString& dest, bool on);
    void clearRowDests(int row);
    QStringList rowDests(int row);
    bool destConverts(const QString& from, const QString& to);
    QString rowStripDestWord(int row);
    QString rowDestination(int row);
    bool rowDestOverridden(int row);
    int rowOverrideCount(int row);
    void confirmBigAdd();
    void cancelBigAdd();
    // The queue list's view, its developer dump and a bucket's copy size
    // The queue list's developer dump: written under the data folder, only with devTools.
    QString writeGapDump(const QString& text);
    void setQueueView(int first, int last);
    QString bucketCopyText(const QString& daw);
    // Conversion history and problem reports
    void revealPath(const QString& path);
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
    // Row, mark and view accessors
    void requestRename(int row);
    void cancelGesture();
    int firstMarkedQueueRow();
    bool rowCustom(int i);
    bool rowHasSettings(int i);
    void setQueueFilterText(const QString& text);
    void setFoldKeep(const QVariantList& ranges);
    int stagedAfter(int place);
    QVariantList queueMarkedRows();
    QString fileNameFor(const QString& name);
    QString rowPathAt(int row);
    QString rowDisplayName(int row);
    QString rowBaseName(int row);
    bool rowRenamed(int row);
    QString rowNameWithSuffix(int row, const QString& suffix);
    bool bucketFolded(const QString& id);
    QString rowDaw(int row);
    bool outputTaken(int src, const QString& name);
    void devPointerPress(double x, double y);
    QString localPath(const QUrl& url);
    QString fileUrl(const QString& path);
    int selectionCountFor(int row);
    // Presets
    QStringList presetNames(bool row);
    bool presetExists(const QString& name, bool row);
    bool presetNameReserved(const QString& name);
    void savePreset(const QString& name, bool row, int rowIndex);
    void applyPreset(const QString& name, bool row, int rowIndex);
    void deletePreset(const QString& name, bool row);
    bool renamePreset(const QString& from, const QString& to, bool row);
    QString presetSummary(const QString& name, bool row);
    int presetChangeCount(const QString& name, bool row);
    QString activePreset(bool row, int rowIndex);
    QString activePresetPreferring(bool row, int rowIndex, const QString& prefer);
    void clearPreset(bool row, int rowIndex);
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
    // Undo steps, anchors, staged rows and flags of the Backend itself
    void pushUndoForView();
    void beginGesture();
    int selectAnchor(int pane);
    void setSelectAnchor(int pane, int row);
    void clearFoldKeep();
    bool devRowTicked(int i);
    int liveRowAt(int place);
    bool rowsStaged(int first, int last);
    bool rowChecked(int row);
    void askBucketSettings(const QString& daw);
    int devUndoPushes();
    bool rowKeepsOwnDests(int row);
    void setNativeWindow(quintptr h);
    bool eventFilter(QObject* o, QEvent* e) override;
    bool canOpenFiles();

signals:
    void queueNotice(const QString& text);
    // A sentence about the selected conversion that its pane shows for a moment.
    void conversionNotice(const QString& text);
    void presetsChanged();
    void queueChanged();
    // A settings write of a session or bucket that came while a run holds the queue.
    void queueEditRefused(const QString& what);
    void olderSessionsRefused(const QStringList& names);
    void projectsRefused(const QStringList& lines);
    void bulkQueueChangeChanged();
    void viewRestored();
    void usageChanged();
    void crashOfferChanged();
    void problemReportSent(bool ok, const QString& id, const QStringList& omitted, const QString& message);
    void messageSent(bool ok, const QString& id, const QString& message);
    void rowUpdated(int i);
    void pointerPressed(double x, double y, int button, int modifiers);
    void pointerReleased();
    void pointerLanded(bool onControl);
    void popupWindowPressedOutside(QWindow* window);
    void windowPressed(QWindow* window, double x, double y);
    void zoomRequested();
    void appPressedOn(QWindow* window);
    void renameRequested(int row);
    void rowRevealed(int i);
    void devPressTick(int i);
    void devPressRemove(int i);
    void pressedOffTheApp();
    void copiesShown(int first);
    void rowNudged(int i);
    void pathsHandedIn();
    void dawsChanged();
    void bucketSettingsAsked(const QString& daw);
    void bucketFoldsChanged();
    void bigAddAsked(int count, const QString& noun);
    // Shell work a setting asks for: the sample notice of finish notices turned on, and a mail
    // to support.
    void notificationsTurnedOn();
    void mailAsked(const QString& subject, const QString& body);

public:
    // --- C++ operations the rest of the application calls (not reached by name) -------

    void loadPresets();
    void savePresetsFile();
    void restorePresets(const std::vector<Preset>& list);
    const std::vector<Preset>& presets() const { return presets_; }

    void dropLastUndo();
    void clearRedoFrames();
    void clearUndoHistory();

    QString sessionHash(const QString& path);

    // Row selection of a row action: the marked rows when the row is marked, else the row.
    std::vector<int> selectionFor(int row) const;

    const duzeza::Queue& queueData() const { return queue_; }
    duzeza::Queue& queueForTest() { return queue_; }
    // The queue's derived values are to be worked out again.
    void queueStale();

    // --- The queue, its list model and its checks (backend_queue*.cpp) ----------------------
    duzeza::Queue& queueRows() { return queue_; }
    QString stateText(int row);
    static QString bytesText(long long bytes);
    long long mediaBytesFor(const std::string& path);
    bool rowCollides(int row);
    int sharedCount(int row);
    const std::vector<duzeza::Collision>& collisionsNow();
    int countCollisions();
    Q_INVOKABLE QString foldsNow() const;
    Q_INVOKABLE QString stripRule(const QString& key);
    Q_INVOKABLE QString bucketRule(const QString& key);
    void noteFolds();
    void marksAfterInsert(const std::vector<int>& positions);
    bool rowMatchesFind(int row, const QString& words) const;
    long long runWeight(int row);
    void addBatch(const QStringList& paths);
    void preflightTick();
    void retryFailedRows();
    const std::vector<int>& queueMarksNow() const { return queueMarks_; }

    // --- The queue's checks: their waiting count worked out again, the rows in view ---------
    void restartSweep();
    int queueViewFirst() const { return queueViewFirst_; }
    int queueViewLast() const { return queueViewLast_; }

    // --- The history and its problem reports (backend_problems.cpp) ----------------------
    using Trashed = HistoryController::Trashed;
    // The history, handed to the interface as a property.
    HistoryController* history() const;
    Q_INVOKABLE QString groupedNumber(qlonglong n) const;

private:
    // One undo frame: every part of the state an undo step puts back.
    struct Frame {
        std::vector<duzeza::QueueRow> rows;
        std::vector<int> marks;
        SettingsController::Snap settings;
        HistoryController::Snap history;
        int view = 0;
        bool drawer = false;
        std::vector<Preset> presets;
        QStringList hidden;
        duzeza::Queue::FoldSnap folds;
    };

    // Construction steps.
    LibraryController::Hooks libraryHooks();
    void findReaperProjectsFolder();

    // The queue's rows that failed are checked again after a settings change.
    void resetFailedRows();

    // Undo helpers.
    Frame captureFrame() const;
    void putFrame(const Frame& f);

    // Presets helpers.
    int presetIndex(const QString& trimmedName) const;
    bool stripMatches(const Preset& p) const;
    bool rowMatches(const Preset& p, int row) const;
    std::vector<int> presetTargets(int rowIndex) const;

    // Work of the queue's checks and the notices, which this object only calls.
    void checkDestinations();
    // Gives each output whose project folder is already on disk the first free name "Name (N)",
    // N from 2, so that the check and the run agree on it; not while a run writes.
    void settleFreeNames();
    // A row whose kept verdict still matches its file keeps it, unless `afresh` checks it again.
    void schedulePreflight(int row, bool afresh = false);

    std::string presetsPath() const;

    // The settings, first of the controllers, and what they need of the Backend.
    std::unique_ptr<SettingsController> settings_;
    SettingsHooks settingsHooks();
    // The Backend's own parts of the configuration: read after a load, written before a save.
    void configLoaded(const duzeza::Config& c);
    void configSaving(duzeza::Config& c);

    // The library, with its model; then the other models.
    LibraryController library_;
    QueueModel queueModel_;

    // The queue and what the Backend keeps beside it.
    duzeza::Queue queue_;
    bool projectsFolderGuessed_ = false;
    std::uint64_t queueRevision_ = 1;
    bool collisionsFresh_ = false;
    std::vector<int> queueMarks_;
    int queueCurrent_ = -1;
    QString queueFindText_;
    std::vector<std::pair<int, int>> foldKeep_;
    int selectAnchors_[2] = {-1, -1};


    // Conversions.
    HistoryController history_;
    HistoryController::Hooks historyHooks();

    // Undo history.
    std::vector<Frame> undoStack_;
    std::vector<Frame> redoStack_;
    bool inGesture_ = false;
    long long undoPushes_ = 0;
    std::vector<Frame> settingsEditRedo_;

    // Presets.
    std::vector<Preset> presets_;
    int presetRev_ = 0;

    // Revisions and view.
    int bucketRev_ = 0;
    int dawRev_ = 0;
    std::map<std::string, std::string> dawColorPreview_;
    bool bulkQueueChange_ = false;
    QString notedFolds_;
    int viewNow_ = 0;
    bool drawerNow_ = false;
    quintptr nativeWindow_ = 0;
    // The network access of problem reports and messages, made on first use.
    QNetworkAccessManager* net_ = nullptr;

    std::unordered_map<std::string, std::string> sessionHashCache_;

    // The queue's caches, folds, copied settings and checks.
    std::vector<duzeza::Collision> collisionList_;
    std::vector<char> collidingRows_;
    std::map<std::string, long long> mediaBytesCache_;
    std::vector<int> sharedCounts_;
    std::uint64_t sharedCountsRevision_ = 0;
    QStringList pendingBigAdd_;
    int lastFoldFrame_ = -1;
    std::string lastFoldBucket_;
    bool roomFitted_ = false;
    bool bucketDragging_ = false;
    duzeza::Queue::FoldSnap dragFolds_;
    std::map<std::string, long long> runWeights_;
    bool settingsCopied_ = false;
    std::map<std::string, std::string> copiedOverrides_;
    std::string copiedDestFolder_;
    std::string copiedReportFolder_;
    QString copiedFrom_;
    std::vector<int> preflightRows_;
    std::map<std::string, int> preflightCounts_;
    int preflightTotal_ = 0;
    int queueViewFirst_ = 0;
    int queueViewLast_ = -1;

    // Row edits of the settings windows.
    bool rowEditOpen_ = false;
    long long rowEditBase_ = 0;
    long long rowEditUndone_ = 0;
    std::vector<duzeza::QueueRow> rowEditRows_;
    std::vector<int> rowEditMarks_;

    // Queue helpers.
    void removeRowsNotified(const std::vector<int>& rowsDescending);
    void removeMarksInRange(int first, int last);
    bool markable(int row) const;
    std::vector<int> targetsOf(int row) const;
    bool refusedWhileLocked(const char* what);
    void undoFrameInto(std::vector<Frame>& stack, const std::vector<Trashed>& trash);
    void putFrameBack(const Frame& f, bool redoing);
    bool writeQueueFile();
    bool queueSaveFailed_ = false;
    void eraseUndoAt(std::size_t depth);
    void bucketEnding(bool stale);

    // Timers.
    QTimer queueSaveTimer_;
    QTimer bulkEndTimer_;
    QTimer scanDelayTimer_;
    QTimer sweepRestartTimer_;
    QTimer preflightTimer_;
    // The converter runner, and what it needs of the Backend. Declared last, so it goes first
    // and can stop its processes while the rest of the Backend still stands.
    RunnerController::Hooks runnerHooks();
    std::unique_ptr<RunnerController> runner_;
};
