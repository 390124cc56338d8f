#pragma once
// The queue as the interface reaches it: its rows and buckets, marks, the current row and
// find, the copied settings, the queue file, the pre-flight checks it schedules, the undo
// history and the presets, with the list model of its rows.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/backend/history/duzeza_history.hpp"
#include "app/backend/history/history_controller.hpp"
#include "app/backend/library/library_controller.hpp"
#include "app/backend/queue/queue_host.hpp"
#include "app/backend/queue/queue_model.hpp"
#include "app/backend/queue/queue_runs.hpp"
#include "app/backend/queue/run_queue.hpp"
#include "app/backend/settings/settings_controller.hpp"
#include "app/state/duzeza_queue.hpp"

// One stored preset.
struct Preset {
    QString name;
    bool row = false;  // true: a session preset; false: a strip preset
    std::map<std::string, std::string> values;
    std::string destination;
    std::string reportDir;
    bool operator==(const Preset&) const = default;
};

class QueueController : public QObject,
                        public SettingsQueue,
                        public HistoryQueue,
                        public LibraryQueue,
                        public RunQueue {
    Q_OBJECT
    Q_PROPERTY(QObject* queueModel READ queueModel CONSTANT)
    Q_PROPERTY(QString destDisplay READ destDisplay NOTIFY queueChanged)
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
    Q_PROPERTY(int presetRev READ presetRev NOTIFY presetsChanged)
    Q_PROPERTY(bool bulkQueueChange READ bulkQueueChange NOTIFY bulkQueueChangeChanged)
    Q_PROPERTY(int preflightPending READ preflightPending NOTIFY queueChanged)
    Q_PROPERTY(int preflightTotal READ preflightTotal NOTIFY queueChanged)

public:
    QueueController(SettingsController& settings, HistoryController& history, LibraryController& library,
                    QObject* parent = nullptr);
    ~QueueController() override;
    // The runner and the holder of the controllers, which answer what the queue asks; set once
    // they stand, before the queue is loaded.
    void setPeers(QueueRuns& runs, QueueHost& host);

    // Property reads; those also callable by name are invokable.
    QObject* queueModel() const;
    QString destDisplay() const;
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
    int presetRev() const;
    Q_INVOKABLE bool bulkQueueChange() const;
    Q_INVOKABLE int preflightPending() const;
    Q_INVOKABLE int preflightTotal() const;

public slots:
    // Library, to the queue
    bool libraryQueueable(const QString& path) override;
    bool bucketQueueable(const QString& daw);
    // Queue
    void addToQueue(int libraryIndex);
    void toggleInQueue(int libraryIndex);
    void revealInQueue(int libraryIndex);
    void queueAllVisible();
    void addPaths(const QStringList& paths) override;
    // Files given at start or handed over by a second start: added, and the window told to
    // show the queue they went to.
    void handIn(const QStringList& paths);
    void addFolderToQueue(const QString& groupPath);
    void addHeaderToQueue(const QString& header);
    void addBucketToQueue(const QString& daw);
    void addUrls(const QList<QUrl>& urls);
    void removeRow(int i) override;
    void duplicateRow(int i);
    void moveRow(int from, int to);
    void setChecked(int i, bool on);
    void setAllChecked(bool on);
    void setRowDestination(int i, const QString& dir);
    void clearRowDestination(int i);
    void setRowName(int i, const QString& name);
    void clearQueue() override;
    void resetAllOverrides();
    void openPath(const QString& path) override;
    bool queueMarked(int row) override;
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
    void rebuildPreflight() override;
    void restoreSnapshot(const std::vector<duzeza::QueueRow>& s, const std::vector<int>& marks,
                         const duzeza::Queue::FoldSnap* folds = nullptr);
    void pushUndo() override;
    void undo() override;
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
    QString rowDestination(int row) override;
    bool rowDestOverridden(int row);
    int rowOverrideCount(int row);
    void confirmBigAdd();
    void cancelBigAdd();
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
    // The name `row` can take for `name`: the name itself unless another row's project or a
    // folder on disk already takes its project folder, else the name and the first free
    // number from 2.
    QString freeRowName(int row, const QString& name);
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
    // Undo steps, anchors, staged rows and row flags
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
    bool canOpenFiles() override;

signals:
    void queueNotice(const QString& text);
    void presetsChanged();
    void queueChanged();
    // A settings write of a session or bucket that came while a run holds the queue.
    void queueEditRefused(const QString& what);
    void olderSessionsRefused(const QStringList& names);
    void projectsRefused(const QStringList& lines);
    void bulkQueueChangeChanged();
    void rowUpdated(int i);
    void renameRequested(int row);
    void rowRevealed(int i);
    void copiesShown(int first);
    void rowNudged(int i);
    void pathsHandedIn();
    void bucketSettingsAsked(const QString& daw);
    void bucketFoldsChanged();
    void bigAddAsked(int count, const QString& noun);

public:
    // --- C++ operations the rest of the application calls (not reached by name) -------
    void loadPresets();
    void savePresetsFile();
    void restorePresets(const std::vector<Preset>& list);
    const std::vector<Preset>& presets() const { return presets_; }
    void dropLastUndo();
    void clearRedoFrames();
    void clearUndoHistory();
    // Row selection of a row action: the marked rows when the row is marked, else the row.
    std::vector<int> selectionFor(int row) const;
    // The queue's derived values are to be worked out again.
    void queueStale() override;
    QString stateText(int row);
    static QString bytesText(long long bytes);
    long long mediaBytesFor(const std::string& path) override;
    bool rowCollides(int row);
    int sharedCount(int row);
    const std::vector<duzeza::Collision>& collisionsNow() override;
    int countCollisions();
    Q_INVOKABLE QString foldsNow() const;
    Q_INVOKABLE QString stripRule(const QString& key);
    Q_INVOKABLE QString bucketRule(const QString& key);
    void noteFolds() override;
    void marksAfterInsert(const std::vector<int>& positions);
    bool rowMatchesFind(int row, const QString& words) const;
    long long runWeight(int row) override;
    void addBatch(const QStringList& paths);
    void preflightTick() override;
    void retryFailedRows() override;
    // Presets a settings import brings: kept, saved and announced by revision.
    void replacePresets(std::vector<Preset> list);
    void resetFailedRows() override;
    void checkDestinations() override;
    // A row whose kept verdict still matches its file keeps it, unless `afresh` checks it again.
    void schedulePreflight(int row, bool afresh = false);
    // Gives each output whose project folder is already on disk the first free name "Name (N)",
    // N from 2, so that the check and the run agree on it; not while a run writes.
    void settleFreeNames();
    // A row a run converted leaves the queue: its marks and the current row follow, and the
    // undo history is cleared.
    void removeConvertedRow(int row) override;
    // After a run: the collisions and free names worked out again, and the model reset.
    void settleAfterRun() override;

    const duzeza::Queue& queueData() const { return queue_; }
    duzeza::Queue& queueForTest() { return queue_; }
    duzeza::Queue& queueRows() override { return queue_; }
    std::vector<int>& queueMarks() { return queueMarks_; }
    QueueModel& model() { return queueModel_; }

    // The pre-flight sweep the runner's checks work through.
    std::vector<int>& preflightRows() override { return preflightRows_; }
    std::map<std::string, int>& preflightCounts() { return preflightCounts_; }
    void setPreflightTotal(int total) { preflightTotal_ = total; }
    QTimer& preflightTimer() override { return preflightTimer_; }
    // The weights of rows of a run and the media sizes found, by lower-cased path.
    std::map<std::string, long long>& runWeights() { return runWeights_; }
    std::map<std::string, long long>& mediaBytesCache() { return mediaBytesCache_; }

    // The undo steps a settings edit takes, drops or makes whole.
    void settingsStepTaken() override;
    void settingsStepDropped() override;
    void settingsStepWhole() override;
    bool inGesture() const override { return inGesture_; }
    long long undoPushes() const { return undoPushes_; }
    // The trash of the newest undo step.
    std::vector<HistoryController::Trashed>& lastUndoTrash() { return undoStack_.back().history.trash; }

    // --- What the settings, the history, the library and a run ask of the queue -------------
    void tellRunChanged() override;
    void tellQueueChanged() override;
    void tellRowChanged(int row) override;
    void showQueueNotice(const QString& text) override;
    std::vector<duzeza::BackupPreset> backupPresets() const override;
    bool backupPresetsDiffer(const std::vector<duzeza::BackupPreset>& held) const override;
    void replaceBackupPresets(const std::vector<duzeza::BackupPreset>& held) override;
    std::vector<TrashedItem>* takeUndoStep() override;
    void dropConversionAnchor() override;
    int timesQueued(const std::string& path) const override;
    void schedulePreflightOf(int row) override;
    void stopPreflight() override;
    void forgetRunWeights() override;
    void forgetMediaBytes() override;

private:
    using Trashed = HistoryController::Trashed;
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

    QueueRowFacts rowFacts();

    // Undo helpers.
    Frame captureFrame() const;

    // Presets helpers.
    int presetIndex(const QString& trimmedName) const;
    bool stripMatches(const Preset& p) const;
    bool rowMatches(const Preset& p, int row) const;
    std::vector<int> presetTargets(int rowIndex) const;
    // A session preset written to the settings: read again, saved, the edit ended and told.
    void settingsPresetWritten();


    std::string presetsPath() const;

    // Queue helpers.
    void removeRowsNotified(const std::vector<int>& rowsDescending);
    void removeMarksInRange(int first, int last);
    bool markable(int row) const;
    std::vector<int> targetsOf(int row) const;
    bool refusedWhileLocked(const char* what);
    bool writeQueueFile();
    void eraseUndoAt(std::size_t depth);
    void bucketEnding(bool stale);

    // What the queue reaches outside itself.
    bool converting() const { return runs_ && runs_->converting(); }
    bool queueLocked() const { return runs_ && runs_->queueLocked(); }
    QString dawName(const QString& id) const { return host_->dawName(id); }
    QString dawNoun(const QString& id, int count) const { return host_->dawNoun(id, count); }
    QString libraryNoun(int count, int rev) const { return host_->libraryNoun(count, rev); }
    QString pathNoun(const QString& path, int count) const { return host_->pathNoun(path, count); }
    QString rowNoun(int row, int count) const { return host_->rowNoun(row, count); }
    QString rowOutNoun(int row, int count) const { return host_->rowOutNoun(row, count); }
    QString capital(const QString& s) const { return host_->capital(s); }
    QStringList destinationsFor(const QString& from) const { return host_->destinationsFor(from); }
    SeededReport seeded(const std::string& path) const { return runs_->seeded(path); }
    bool seedFresh(const std::string& path) const { return runs_->seedFresh(path); }
    QString rowCounts(const std::string& path) const { return runs_->rowCounts(path); }
    long long rppMediaBytes(const std::string& path) const { return runs_->rppMediaBytes(path); }
    void startBackgroundCheck(int row) { runs_->startBackgroundCheck(row); }
    void stopCheckAt(int index) { runs_->stopCheckAt(index); }
    void settleChecked(int row) { runs_->settleChecked(row); }
    void failRow(int row, const QString& text) { runs_->failRow(row, text); }

    QueueRuns* runs_ = nullptr;
    QueueHost* host_ = nullptr;
    SettingsController& settings_;
    HistoryController& history_;
    LibraryController& library_;
    QueueModel queueModel_;

    // The queue and what is kept beside it.
    duzeza::Queue queue_;
    std::uint64_t queueRevision_ = 1;
    bool collisionsFresh_ = false;
    std::vector<int> queueMarks_;
    int queueCurrent_ = -1;
    QString queueFindText_;
    std::vector<std::pair<int, int>> foldKeep_;
    int selectAnchors_[2] = {-1, -1};

    // Undo history.
    std::vector<Frame> undoStack_;
    std::vector<Frame> redoStack_;
    bool inGesture_ = false;
    long long undoPushes_ = 0;
    std::vector<Frame> settingsEditRedo_;

    // Presets.
    std::vector<Preset> presets_;
    int presetRev_ = 0;

    // Revisions.
    int bucketRev_ = 0;
    bool bulkQueueChange_ = false;
    QString notedFolds_;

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

    // Row edits of the settings windows.
    bool rowEditOpen_ = false;
    long long rowEditBase_ = 0;
    long long rowEditUndone_ = 0;
    std::vector<duzeza::QueueRow> rowEditRows_;
    std::vector<int> rowEditMarks_;

    bool queueSaveFailed_ = false;

    // Timers.
    QTimer queueSaveTimer_;
    QTimer bulkEndTimer_;
    QTimer preflightTimer_;
};
