#pragma once
// The one object through which the interface reaches the application's logic: its
// properties, invokable methods and signals, and the three list models it owns.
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
#include "app/backend/duzeza_history.hpp"
#include "app/state/duzeza_settings.hpp"
#include "app/backend/models.hpp"
#include "app/backend/settings/settings_controller.hpp"
#include "app/state/duzeza_files.hpp"
#include "app/runner/runner_commands.hpp"
#include "app/runner/runner_output.hpp"
#include "app/state/trash.hpp"
#include "app/library/library_places.hpp"

namespace duzeza {
struct LibState;
struct LibInputs;
struct LibDerived;
struct ScanOut;
}  // namespace duzeza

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
    Q_PROPERTY(QObject* libraryModel READ libraryModel CONSTANT)
    Q_PROPERTY(QObject* queueModel READ queueModel CONSTANT)
    Q_PROPERTY(QObject* conversionsModel READ conversionsModel CONSTANT)
    Q_PROPERTY(QString libraryRoot READ libraryRoot WRITE setLibraryRoot NOTIFY libraryChanged)
    Q_PROPERTY(QStringList libraryPlaces READ libraryPlaces NOTIFY libraryChanged)
    Q_PROPERTY(QString placeFilter READ placeFilter WRITE setPlaceFilter NOTIFY libraryChanged)
    Q_PROPERTY(QString libraryMode READ libraryMode WRITE setLibraryMode NOTIFY libraryChanged)
    Q_PROPERTY(int hiddenDawCount READ hiddenDawCount NOTIFY libraryChanged)
    Q_PROPERTY(QString fastSearchState READ fastSearchState NOTIFY fastSearchChanged)
    Q_PROPERTY(QString fastSearchNote READ fastSearchNote NOTIFY fastSearchChanged)
    Q_PROPERTY(int fastSearchCount READ fastSearchCount NOTIFY fastSearchChanged)
    Q_PROPERTY(bool finding READ finding NOTIFY findChanged)
    Q_PROPERTY(bool findDone READ findDone NOTIFY findChanged)
    Q_PROPERTY(QString findStatus READ findStatus NOTIFY findChanged)
    Q_PROPERTY(int findFiles READ findFiles NOTIFY findChanged)
    Q_PROPERTY(QVariantList findResults READ findResults NOTIFY findChanged)
    Q_PROPERTY(int libraryCount READ libraryCount NOTIFY libraryChanged)
    Q_PROPERTY(int hiddenCount READ hiddenCount NOTIFY libraryChanged)
    Q_PROPERTY(int backupCount READ backupCount NOTIFY libraryChanged)
    Q_PROPERTY(bool scanning READ scanning NOTIFY scanningChanged)
    Q_PROPERTY(bool scanned READ scanned NOTIFY libraryChanged)
    Q_PROPERTY(QString scanLimitNote READ scanLimitNote NOTIFY libraryChanged)
    Q_PROPERTY(bool showBackups READ showBackups WRITE setShowBackups NOTIFY libraryChanged)
    Q_PROPERTY(bool showHidden READ showHidden WRITE setShowHidden NOTIFY libraryChanged)
    Q_PROPERTY(bool showOwnOutput READ showOwnOutput WRITE setShowOwnOutput NOTIFY libraryChanged)
    Q_PROPERTY(int ownOutputCount READ ownOutputCount NOTIFY libraryChanged)
    Q_PROPERTY(int libraryOnly READ libraryOnly WRITE setLibraryOnly NOTIFY libraryChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY libraryChanged)
    Q_PROPERTY(bool groupByFolder READ groupByFolder WRITE setGroupByFolder NOTIFY libraryChanged)
    Q_PROPERTY(int librarySort READ librarySort WRITE setLibrarySort NOTIFY libraryChanged)
    Q_PROPERTY(int libraryCurrent READ libraryCurrent WRITE setLibraryCurrent NOTIFY libraryCurrentChanged)
    Q_PROPERTY(int folderRev READ folderRev NOTIFY foldersChanged)
    Q_PROPERTY(bool allExpanded READ allExpanded WRITE setAllExpanded NOTIFY foldersChanged)
    Q_PROPERTY(bool anyOpen READ anyOpen NOTIFY foldersChanged)
    Q_PROPERTY(bool allOpen READ allOpen NOTIFY foldersChanged)
    Q_PROPERTY(int libraryLayoutRev READ libraryLayoutRev NOTIFY libraryLayoutChanged)
    Q_PROPERTY(SettingsController* settings READ settings CONSTANT)
    Q_PROPERTY(QString destDisplay READ destDisplay NOTIFY queueChanged)
    Q_PROPERTY(bool devTools READ devTools CONSTANT)
    Q_PROPERTY(bool previewDaws READ previewDaws CONSTANT)
    Q_PROPERTY(int dawRev READ dawRev NOTIFY dawsChanged)
    Q_PROPERTY(int bucketRev READ bucketRev NOTIFY queueChanged)
    Q_PROPERTY(int queueBucketCount READ queueBucketCount NOTIFY queueChanged)
    Q_PROPERTY(bool anyBucketFolded READ anyBucketFolded NOTIFY bucketFoldsChanged)
    Q_PROPERTY(bool anyBucketOpen READ anyBucketOpen NOTIFY bucketFoldsChanged)
    Q_PROPERTY(QStringList missingSorvantFlags READ missingSorvantFlags NOTIFY converterProbed)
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
    Q_PROPERTY(bool converting READ converting NOTIFY convertChanged)
    Q_PROPERTY(bool settingsLocked READ settingsLocked NOTIFY convertChanged)
    Q_PROPERTY(int presetRev READ presetRev NOTIFY presetsChanged)
    Q_PROPERTY(bool converterFound READ converterFound NOTIFY convertChanged)
    Q_PROPERTY(QString converterPath READ converterPath NOTIFY convertChanged)
    Q_PROPERTY(double progress READ progress NOTIFY convertChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY convertChanged)
    Q_PROPERTY(bool paused READ paused NOTIFY convertChanged)
    Q_PROPERTY(QString progressSub READ progressSub NOTIFY convertChanged)
    Q_PROPERTY(bool copying READ copying NOTIFY convertChanged)
    Q_PROPERTY(double copyProgress READ copyProgress NOTIFY convertChanged)
    Q_PROPERTY(QString etaText READ etaText NOTIFY convertChanged)
    Q_PROPERTY(int conversionCount READ conversionCount NOTIFY conversionsChanged)
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY conversionsChanged)
    Q_PROPERTY(bool queueLocked READ queueLocked NOTIFY convertChanged)
    Q_PROPERTY(bool cancelling READ cancelling NOTIFY convertChanged)
    Q_PROPERTY(bool bulkQueueChange READ bulkQueueChange NOTIFY bulkQueueChangeChanged)
    Q_PROPERTY(int preflightPending READ preflightPending NOTIFY queueChanged)
    Q_PROPERTY(int preflightTotal READ preflightTotal NOTIFY queueChanged)
    Q_PROPERTY(int markedConversionCount READ markedConversionCount NOTIFY conversionsChanged)
    Q_PROPERTY(bool showAllConversions READ showAllConversions WRITE setShowAllConversions NOTIFY conversionsChanged)
    Q_PROPERTY(QString conversionFilter READ conversionFilter WRITE setConversionFilter NOTIFY conversionsChanged)
    Q_PROPERTY(int totalConversionCount READ totalConversionCount NOTIFY conversionsChanged)
    Q_PROPERTY(QString revealTarget READ revealTarget NOTIFY conversionsChanged)
    Q_PROPERTY(QVariantList convBuckets READ convBuckets NOTIFY conversionsChanged)
    Q_PROPERTY(QStringList convTailBuckets READ convTailBuckets NOTIFY conversionsChanged)
    Q_PROPERTY(bool convFlat READ convFlat WRITE setConvFlat NOTIFY conversionsChanged)
    Q_PROPERTY(int conversionMatchCount READ conversionMatchCount NOTIFY conversionsChanged)
    Q_PROPERTY(QString selectedSourceDaw READ selectedSourceDaw NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedDestDaw READ selectedDestDaw NOTIFY selectionChanged)
    Q_PROPERTY(int selectedConversion READ selectedConversion WRITE setSelectedConversion NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedReportTitle READ selectedReportTitle NOTIFY selectionChanged)
    Q_PROPERTY(QString attachReportTitle READ attachReportTitle NOTIFY conversionsChanged)
    Q_PROPERTY(QString selectedReportText READ selectedReportText NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedOutput READ selectedOutput NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedReportPath READ selectedReportPath NOTIFY selectionChanged)
    Q_PROPERTY(bool selectedExists READ selectedExists NOTIFY selectionChanged)
    Q_PROPERTY(bool selectedReportExists READ selectedReportExists NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedProblem READ selectedProblem NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedProblemSent READ selectedProblemSent NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedProblemId READ selectedProblemId NOTIFY selectionChanged)
    Q_PROPERTY(bool selectedConverted READ selectedConverted NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedSource READ selectedSource NOTIFY selectionChanged)
    Q_PROPERTY(bool selectedSourceExists READ selectedSourceExists NOTIFY selectionChanged)
    Q_PROPERTY(bool reportBusy READ reportBusy NOTIFY reportProgress)
    Q_PROPERTY(int reportDone READ reportDone NOTIFY reportProgress)
    Q_PROPERTY(int reportTotal READ reportTotal NOTIFY reportProgress)
    Q_PROPERTY(QString appDataDir READ appDataDir CONSTANT)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
    Q_PROPERTY(int appBuildNumber READ appBuildNumber CONSTANT)
    Q_PROPERTY(double lockupAspect READ lockupAspect CONSTANT)
    Q_PROPERTY(double lockupTagRatio READ lockupTagRatio CONSTANT)
    Q_PROPERTY(bool usageFeature READ usageFeature CONSTANT)
    Q_PROPERTY(bool usageShare READ usageShare WRITE setUsageShare NOTIFY usageChanged)
    Q_PROPERTY(bool usageAsked READ usageAsked NOTIFY usageChanged)
    Q_PROPERTY(bool crashOffer READ crashOffer WRITE setCrashOffer NOTIFY crashOfferChanged)
    Q_PROPERTY(QString appBuild READ appBuild CONSTANT)
    Q_PROPERTY(QString supportEmail READ supportEmail CONSTANT)
    Q_PROPERTY(QString contactEmail READ contactEmail CONSTANT)
    Q_PROPERTY(QString websiteUrl READ websiteUrl CONSTANT)
    Q_PROPERTY(bool updateInstallable READ updateInstallable NOTIFY updateStateChanged)
    Q_PROPERTY(bool updateInstallsItself READ updateInstallsItself CONSTANT)
    Q_PROPERTY(bool updateNeedsTerms READ updateNeedsTerms NOTIFY updateStateChanged)
    Q_PROPERTY(QString devStartOpen READ devStartOpen CONSTANT)
    Q_PROPERTY(QStringList missingFlags READ missingFlags NOTIFY converterProbed)
    Q_PROPERTY(bool startSettingsOpen READ startSettingsOpen CONSTANT)
    Q_PROPERTY(QString typeFilter READ typeFilter WRITE setTypeFilter NOTIFY libraryChanged)
    Q_PROPERTY(int viewNow READ viewNow WRITE setViewNow NOTIFY viewRestored)
    Q_PROPERTY(bool drawerNow READ drawerNow WRITE setDrawerNow NOTIFY viewRestored)

public:
    explicit Backend(QObject* parent = nullptr);
    ~Backend() override;

    // Property reads; those also callable by name are invokable.
    QObject* libraryModel() const;
    QObject* queueModel() const;
    QObject* conversionsModel() const;
    SettingsController* settings() const { return settings_.get(); }
    QString libraryRoot() const;
    Q_INVOKABLE QStringList libraryPlaces() const;
    Q_INVOKABLE QString placeFilter() const;
    Q_INVOKABLE QString libraryMode() const;
    Q_INVOKABLE int hiddenDawCount() const;
    Q_INVOKABLE QString fastSearchState() const;
    Q_INVOKABLE QString fastSearchNote() const;
    Q_INVOKABLE int fastSearchCount() const;
    Q_INVOKABLE bool finding() const;
    Q_INVOKABLE bool findDone() const;
    Q_INVOKABLE QString findStatus() const;
    Q_INVOKABLE int findFiles() const;
    Q_INVOKABLE QVariantList findResults() const;
    int libraryCount() const;
    int hiddenCount() const;
    int backupCount() const;
    bool scanning() const;
    bool scanned() const;
    // A sentence naming the places whose walk stopped at the file limit; empty when none did.
    QString scanLimitNote() const;
    bool showBackups() const;
    bool showHidden() const;
    Q_INVOKABLE bool showOwnOutput() const;
    Q_INVOKABLE int ownOutputCount() const;
    int libraryOnly() const;
    QString filter() const;
    bool groupByFolder() const;
    int librarySort() const;
    Q_INVOKABLE int libraryCurrent() const;
    int folderRev() const;
    bool allExpanded() const;
    bool anyOpen() const;
    bool allOpen() const;
    int libraryLayoutRev() const;
    QString destDisplay() const;
    bool devTools() const;
    Q_INVOKABLE bool previewDaws() const;
    Q_INVOKABLE int dawRev() const;
    Q_INVOKABLE int bucketRev() const;
    Q_INVOKABLE int queueBucketCount() const;
    Q_INVOKABLE bool anyBucketFolded() const;
    Q_INVOKABLE bool anyBucketOpen() const;
    QStringList missingSorvantFlags() const;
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
    bool converting() const;
    Q_INVOKABLE bool settingsLocked() const;
    int presetRev() const;
    bool converterFound() const;
    QString converterPath() const;
    double progress() const;
    QString progressText() const;
    bool paused() const;
    QString progressSub() const;
    bool copying() const;
    double copyProgress() const;
    Q_INVOKABLE QString etaText() const;
    int conversionCount() const;
    Q_INVOKABLE int unreadCount() const;
    Q_INVOKABLE bool queueLocked() const;
    Q_INVOKABLE bool cancelling() const;
    Q_INVOKABLE bool bulkQueueChange() const;
    Q_INVOKABLE int preflightPending() const;
    Q_INVOKABLE int preflightTotal() const;
    Q_INVOKABLE int markedConversionCount() const;
    Q_INVOKABLE bool showAllConversions() const;
    Q_INVOKABLE QString conversionFilter() const;
    Q_INVOKABLE int totalConversionCount() const;
    QString revealTarget() const;
    Q_INVOKABLE QVariantList convBuckets() const;
    Q_INVOKABLE QStringList convTailBuckets() const;
    Q_INVOKABLE bool convFlat() const;
    Q_INVOKABLE int conversionMatchCount() const;
    Q_INVOKABLE QString selectedSourceDaw() const;
    Q_INVOKABLE QString selectedDestDaw() const;
    int selectedConversion() const;
    QString selectedReportTitle() const;
    QString attachReportTitle() const;
    QString selectedReportText() const;
    QString selectedOutput() const;
    QString selectedReportPath() const;
    bool selectedExists() const;
    bool selectedReportExists() const;
    QString selectedProblem() const;
    QString selectedProblemSent() const;
    QString selectedProblemId() const;
    bool selectedConverted() const;
    QString selectedSource() const;
    bool selectedSourceExists() const;
    Q_INVOKABLE bool reportBusy() const;
    Q_INVOKABLE int reportDone() const;
    Q_INVOKABLE int reportTotal() const;
    QString appDataDir() const;
    QString appVersion() const;
    int appBuildNumber() const;
    double lockupAspect() const;
    double lockupTagRatio() const;
    bool usageFeature() const;
    bool usageShare() const;
    bool usageAsked() const;
    bool crashOffer() const;
    QString appBuild() const;
    QString supportEmail() const;
    QString contactEmail() const;
    QString websiteUrl() const;
    bool updateInstallable() const;
    // Whether this build installs a downloaded update itself (only the macOS build does).
    bool updateInstallsItself() const;
    bool updateNeedsTerms() const;
    QString devStartOpen() const;
    QStringList missingFlags() const;
    bool startSettingsOpen() const;
    QString typeFilter() const;
    int viewNow() const;
    bool drawerNow() const;

    // Property writes not called by name.
    void setLibraryRoot(const QString& v);
    void setShowBackups(bool v);
    void setShowHidden(bool v);
    void setLibraryOnly(int v);
    void setFilter(const QString& v);
    void setGroupByFolder(bool v);
    void setLibrarySort(int v);
    void setAllExpanded(bool v);
    void setSelectedConversion(int v);
    void setUsageShare(bool v);
    void setCrashOffer(bool v);
    void setTypeFilter(const QString& v);
    void setViewNow(int v);
    void setDrawerNow(bool v);

public slots:
    // Library
    void scanLibrary();
    void scanLibraryAsync();
    void rescanLibraryFresh();
    void cancelScan();
    void devAddPathsFromFile(const QString& listFile);
    void clearLibrary();
    bool addPlace(const QString& path);
    void setLibraryMode(const QString& m);
    QVariantList libraryDrives(int rev);
    void setDriveOn(const QString& root, bool on);
    QVariantList libraryDawList(int rev);
    void setDawShown(const QString& daw, bool shown);
    int addPlaces(const QStringList& paths);
    void startFind();
    void refreshFastSearch();
    void setFastSearch(bool on);
    void stopFind();
    void clearFind();
    void removePlace(const QString& path);
    void setPlaceOn(const QString& path, bool on);
    bool placeIsOn(const QString& path);
    int placeCount(const QString& path);
    void setPlaceFilter(const QString& p);
    void chooseLibraryFolder(const QUrl& folder);
    void hideSession(int libraryIndex);
    void hideFolderPath(const QString& path);
    void unhideSession(int libraryIndex);
    void unhideAll();
    bool isCollapsed(const QString& folder);
    void toggleFolder(const QString& folder);
    QString folderHeader(const QString& folder);
    QString folderLabel(const QString& folder);
    QStringList headerLinesAt(const QString& folder, int rev);
    bool headerShown(const QString& header, int rev);
    QString driveTitle(const QString& header);
    int headerIndent(const QString& header);
    int folderIndent(const QString& folder);
    QString headerTrail(const QString& header);
    bool folderShown(const QString& folder, int rev);
    bool isHeaderCollapsed(const QString& header);
    int sessionsUnderHeader(const QString& header, int rev);
    void toggleHeader(const QString& header);
    int sessionsInFolder(const QString& folder, int rev);
    QString folderPath(const QString& folder);
    void setLibraryMetrics(int oneLine, int twoLine, int section, int header);
    double libraryExactHeight();
    double libraryRowTop(int row);
    int libraryRowAt(double y);
    QStringList libraryBuckets(int rev);
    int bucketCount(const QString& daw, int rev);
    bool bucketOpen(const QString& daw, int rev);
    bool bucketLeads(const QString& daw, int rev);
    void toggleBucket(const QString& daw);
    QString sectionKeyFor(const QString& daw, const QString& path);
    QString sectionDaw(const QString& key);
    QString sectionFolder(const QString& key);
    bool bucketStartsAt(const QString& key, int rev);
    int sessionsUnderHeaderIn(const QString& daw, const QString& header, int rev);
    void setLibraryBucketMetrics(int header, int gap);
    bool libraryQueueable(const QString& path);
    bool bucketQueueable(const QString& daw);
    double devNowMs();
    double devWorkingSetMb();
    double devPeakWorkingSetMb();
    QString devLibState();
    QStringList devFolders();
    QStringList devHeaders();
    QString devPerfCounters();
    double devOldHeight();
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
    void relocateSelected(const QString& path);
    void relocateSelectedReport(const QString& path);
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
    void setLibraryCurrent(int i);
    void moveLibraryCurrent(int delta);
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
    void setShowOwnOutput(bool v);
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
    bool conversionMarked(int i);
    void markAllRead();
    bool saveReportText(const QString& file, const QString& text);
    QString saveReportAs(const QString& title, const QString& text);
    QString deletePlan();
    int deleteLastCopyCount();
    QString firstLastCopyFolder();
    QString deleteSharedNote();
    void deleteMarkedConversions();
    // With `permanentOk` (a second confirmation that said so) what the trash cannot take is
    // removed for good, else it stays where it is, still ticked.
    Q_INVOKABLE void deleteMarkedConversions(bool permanentOk);
    void saveConversions();
    void loadConversions();
    QVariantList convSiblings();
    void setConvBucketFolded(const QString& daw, bool folded);
    void setAllConvBucketsFolded(bool folded);
    void setConvFlat(bool v);
    QString dawFileFilter(const QString& id);
    QString defaultDestDaw();
    void loadConvFolds();
    void storeConvFolds();
    void applyConvFolds(const QSet<QString>& f);
    void markSelectedRead();
    QString bugReportText(const QString& description, bool includeDetails, bool feedback, bool attachConversion);
    QString writeReportFile(const QString& description, bool includeDetails, bool feedback, bool attachConversion);
    void openMail(const QString& subject, const QString& body);
    void chooseRunRecordFolder(const QUrl& folder);
    void revealLastRunRecord();
    QString lastRunRecordFolder();
    QStringList runProblemIds();
    QVariantList problemInfo(const QStringList& ids);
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
    bool dawShown(const QString& daw);
    void markConversion(int i, bool on);
    void markConversionRange(int a, int b);
    void markConversionRangeAdd(int a, int b);
    void clearConversionMarks();
    void markAllConversions();
    void setShowAllConversions(bool v);
    void setConversionFilter(const QString& q);
    void clampSelection();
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
    bool typeShown(const QString& ext);
    void setTypeShown(const QString& ext, bool on);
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
    void raiseWindow();
    void perfMark(const QString& what, double ms);
    void installPopupPressFilter();
    // Qt Quick's stand-in file and folder pickers drawn in the theme's colours from now on.
    void fitPickers(QObject* theme);
    void devMove(QObject* item, double x, double y);
    void devRightClick(QObject* item, double x, double y);
    void devClick(QObject* item, double x, double y);
    void devClickWith(QObject* item, double x, double y, int modifiers, bool right);
    void devKeyPress(QObject* item, int key, int modifiers);
    void macTakeZoomButton(QObject* window);
    QVariantMap fitRect(QObject* window);
    QVariantMap screenArea(QObject* window);
    void setWindowBackdrop(QObject* window, const QColor& color);
    void devDrag(QObject* item, double x1, double y1, double x2, double y2, int steps);
    void devMouse(QObject* item, double x, double y, int kind);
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
    // Updates
    void checkForUpdates();
    bool isNewer(const QString& candidate);
    void downloadUpdate();
    void cancelUpdateDownload();
    bool installUpdate();
    bool updateSelfTest();
    QString skippedVersion();
    void skipVersion(const QString& v);
    void fetchUpdateTerms();
    void acceptUpdateTerms();
    QString devMacUpdateTarget(const QString& bundle, const QString& home);
    QVariantList releaseNotes();
    QString takeUpgradedFrom();
    int compareVersions(const QString& a, const QString& b);
    // Usage summaries
    void answerUsage(bool yes);
    QString lastUsageSummary();
    // Restart, cursors, clipboard and outside links
    QPointF cursorPos();
    void devPointerY(double globalY);
    void setPanCursor(int dir, int axes);
    void setGrabCursor(bool on);
    void setScrollDragCursor(bool on);
    bool dumpPanCursors(const QString& folder);
    void copyText(const QString& text);
    void openUrl(const QString& url);
    QString devMailtoText(const QString& subject, const QString& body);
    void devFactoryRestart();
    void openMailTo(const QString& to, const QString& subject, const QString& body);
    QString clipboardText();
    bool startRestartedCopy();
    bool textScaleFits(QObject* window, int scale);
    void devGrabFrames(QObject* item, int count, int everyMs, const QString& prefix);
    void devWheel(QObject* item, double x, double y, int px, int py, int phase);
    void devType(QObject* item, const QString& text);
    // Crash offer
    QString crashDetails();
    QString crashDetailsFor(const QString& during);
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
    QString sorvantPath();
    void setNativeWindow(quintptr h);
    bool eventFilter(QObject* o, QEvent* e) override;
    int lastRunMade();
    int lastRunFailed();
    bool canOpenFiles();
    bool canNotify();
    bool takeReopenAppSettings();

signals:
    void converterProbed();
    void queueNotice(const QString& text);
    // A sentence about the selected conversion that its pane shows for a moment.
    void conversionNotice(const QString& text);
    void libraryLayoutChanged();
    void libraryChanged();
    void findChanged();
    void fastSearchChanged();
    void foldersChanged();
    void scanningChanged();
    void presetsChanged();
    void queueChanged();
    // A settings write of a session or bucket that came while a run holds the queue.
    void queueEditRefused(const QString& what);
    void olderSessionsRefused(const QStringList& names);
    void projectsRefused(const QStringList& lines);
    void convertChanged();
    void bulkQueueChangeChanged();
    void viewRestored();
    void updateCheck(bool ok, const QString& latest, const QString& url, const QString& notes, const QString& error);
    void conversionsChanged();
    void conversionsFinished();
    void usageChanged();
    void crashOfferChanged();
    void lastRunEndedUnexpectedly();
    void updateStateChanged();
    void updateDownloadProgress(qlonglong got, qlonglong total);
    void updateDownloadDone(bool ok, const QString& message);
    void updateTermsReady(bool ok, const QString& text, const QString& message);
    void problemReportSent(bool ok, const QString& id, const QStringList& omitted, const QString& message);
    void messageSent(bool ok, const QString& id, const QString& message);
    void problemsFound(int count);
    void selectionChanged();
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
    void libraryCurrentChanged();
    void reportReady(int row, const QString& title, const QString& destination, const QString& text);
    void reportsFinished(int written, const QString& folder);
    void conversionsDeleted(int gone, const QString& trouble);
    void reportProgress();
    void devPressTick(int i);
    void devPressRemove(int i);
    void pressedOffTheApp();
    void copiesShown(int first);
    void rowNudged(int i);
    void pathsHandedIn();
    void dawsChanged();
    void bucketSettingsAsked(const QString& daw);
    void bucketFoldsChanged();
    void largeCopyAsked(const QString& total, const QVariantList& drives, bool several);
    void bigAddAsked(int count, const QString& noun);
    void largeCopyCannotFit(const QString& total, const QVariantList& drives, bool several);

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
    // Tests and the runner put a run on and off through these.
    void setConvertingForTest(bool on, bool paused = false);

    // --- The library: its scans, derived view, folds and geometry -------------------------
    duzeza::LibState& lib() const;
    std::string wantKey() const;
    std::shared_ptr<duzeza::LibInputs> libInputs() const;
    void startDerive();
    void swapDerived(duzeza::LibDerived& d);
    void finishRebuild();
    void buildSections();
    void computeShown(std::vector<std::int32_t>& out) const;
    void applyShown(bool markFresh, int foldingBucket);
    bool bucketOpenNow(const std::string& daw) const;
    bool headerClosed(const std::string& key) const;
    bool anyHeaderClosed(const std::string& bucketKey, const duzeza::FolderPlace& place) const;
    bool rowInOpenBucket(int row) const;
    QString libraryRowDaw(int row) const;
    QString librarySectionKey(int row) const;
    duzeza::FolderPlace folderPlace(const std::string& folder) const;
    void rebuildLibraryView();
    void rebuildLibraryViewSoon();
    void syncPrimary();
    std::vector<std::string> scanRoots() const;
    duzeza::PlaceCtx placeCtx() const;
    std::string rootOfPath(const std::string& path) const;
    void startDrivesProbe();
    void endScan();
    void restoreHidden(const QStringList& list);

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
    void stopBackgroundCheck();
    const std::vector<int>& queueMarksNow() const { return queueMarks_; }
    // The bucket folds of the library rail: DAW id to 1 open or 0 folded.
    std::map<std::string, int>& libraryBucketFolds() { return libraryBucketFolds_; }

    // --- Remembered verdicts of checked sessions ------------------------------------------
    // The verdict of a session file: under "p:" and the lower-cased path, else under the
    // lower-cased file stem, else an empty record.
    SeededReport seeded(const std::string& path) const;
    void rememberReport(const std::string& path, const SeededReport& report);
    bool seedFresh(const std::string& path) const;
    QString rowCounts(const std::string& path) const;
    static SeededReport parseReportText(const std::string& text, std::string* sourceStem = nullptr);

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

    // --- The history (backend_history*.cpp, backend_problems.cpp) -------------------------
    // One file or folder a delete of converted output moved to the trash.
    struct Trashed {
        QString path;
        QString inTrash;
        bool operator==(const Trashed&) const = default;
    };
    QString reportTextFor(const Conversion* c) const;
    Q_INVOKABLE QString newProblemId();
    Q_INVOKABLE QString groupedNumber(qlonglong n) const;
    bool sendToTrash(const QString& path, Trashed* record);
    bool restoreFromTrash(std::vector<Trashed>& list);
    // The trash the deletes go through; the system's unless a test puts another in place.
    void setTrashForTest(std::shared_ptr<quorvel::Trash> trash);
    const ConversionsModel& conversionsData() const { return conversionsModel_; }
    ConversionsModel& conversionsForTest() { return conversionsModel_; }
    int currentRunId() const { return currentRunId_; }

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

    // --- The application shell (shell_*.cpp, run_marker.cpp, usage_summary.cpp,
    // finish_notice.cpp, updates.cpp, window_utils.cpp, restart.cpp, wording_daw.cpp) -------
    struct Shell;
    // Start-up flags that main sets from the command line.
    void setStartSettingsOpen(bool on);
    void setReopenAppSettings(bool on);
    // The run marker: the start-up check, then its upkeep.
    void checkLastRunEnded();
    // Usage summaries.
    QJsonObject usageEnvelope() const;
    void sendUsageSummary(const QString& result);
    void postUsage(const QJsonObject& envelope);
    void setPendingUsageRecord(const QString& path);
    void setConverterPathForTest(const QString& path);
    // Finish notices.
    void notifyIfAway();
    void notifySay(const QString& title, const QString& body);
    // The update record.
    // The platform whose package the manifest is asked for: "macos" or "linux".
    static QString updatePlatform();
    QByteArray updatePublicKey() const;
    void setUpdatePublicKeyForTest(const QByteArray& hex);
    void setUpdateInstallsItselfForTest(bool installs);
    QString acceptedTermsVersion() const;
    bool verifyUpdateFile(const QString& path, QString* message) const;
    // Moves the data folder aside; its new path, or empty.
    QString factoryResetDataFolder();
    Shell& shell() const;

private:
    // One undo frame: every part of the state an undo step puts back.
    struct Frame {
        std::vector<duzeza::QueueRow> rows;
        std::vector<int> marks;
        SettingsController::Snap settings;
        QStringList convMarks;
        int view = 0;
        bool drawer = false;
        std::vector<Preset> presets;
        QStringList hidden;
        duzeza::Queue::FoldSnap folds;
        ConversionList convs;
        std::vector<Trashed> trash;
    };

    // Construction steps.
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

    // Work of the library, the queue's checks and the notices, which this object only calls.
    void applyMode();
    void loadBucketFolds();
    void storeBucketFolds();
    void checkDestinations();
    // Gives each output whose project folder is already on disk the first free name "Name (N)",
    // N from 2, so that the check and the run agree on it; not while a run writes.
    void settleFreeNames();
    // A row whose kept verdict still matches its file keeps it, unless `afresh` checks it again.
    void schedulePreflight(int row, bool afresh = false);
    void showNotificationsOnNotice();

    std::string presetsPath() const;

    // Models.
    LibraryModel libraryModel_;
    QueueModel queueModel_;
    ConversionsModel conversionsModel_;

    // The settings, first of the controllers, and what they need of the Backend.
    std::unique_ptr<SettingsController> settings_;
    SettingsHooks settingsHooks();
    // The Backend's own parts of the configuration: read after a load, written before a save.
    void configLoaded(const duzeza::Config& c);
    void configSaving(duzeza::Config& c);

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

    // Library choices held in members.
    QString libraryRoot_;
    QStringList libraryPlaces_;
    QString placeFilter_;
    QString libraryMode_ = "folder";
    bool driveChoice_ = false;
    QStringList drivesOn_;
    QStringList hiddenDaws_;
    QStringList hiddenFiles_;
    bool groupByFolder_ = false;
    int librarySort_ = 0;
    int libraryOnly_ = 0;
    bool showBackups_ = false;
    bool showHidden_ = false;
    bool showOwnOutput_ = false;
    QString fastSearchState_ = "unsupported";
    int libraryCurrent_ = -1;
    int libraryLayoutRev_ = 0;
    int libraryMetrics_[4] = {24, 32, 26, 26};
    int libraryBucketMetrics_[2] = {30, 6};
    QString typeFilter_;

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
    bool convFlat_ = false;
    int selectedConversion_ = -1;
    // The selected report's text, read once for each selection of a conversion.
    mutable QString reportCacheKey_;
    mutable QString reportCache_;
    long long selectionTurn_ = 0;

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
    bool reopenAppSettings_ = false;
    bool startSettingsOpen_ = false;
    quintptr nativeWindow_ = 0;
    QString crashDetails_;
    // State of the application shell, made on first use.
    mutable std::shared_ptr<Shell> shell_;
    void writeRunMarker();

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
    std::map<std::string, int> libraryBucketFolds_;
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
    std::vector<RunningCheck> runningChecks_;
    std::map<std::string, SeededReport> seeds_;
    std::map<std::string, std::string> seedStamps_;
    std::map<std::string, QString> keptCounts_;
    int converterBuild_ = 0;

    // Row edits of the settings windows.
    bool rowEditOpen_ = false;
    long long rowEditBase_ = 0;
    long long rowEditUndone_ = 0;
    std::vector<duzeza::QueueRow> rowEditRows_;
    std::vector<int> rowEditMarks_;

    // The history's run number, problem ids and trash.
    int currentRunId_ = 0;
    int problemSeq_ = 0;
    std::shared_ptr<quorvel::Trash> trash_;
    std::shared_ptr<RunRecordKeeper> recordKeeper_;

    // Queue helpers.
    void removeRowsNotified(const std::vector<int>& rowsDescending);
    void removeMarksInRange(int first, int last);
    bool markable(int row) const;
    std::vector<int> targetsOf(int row) const;
    bool refusedWhileLocked(const char* what);
    void undoFrameInto(std::vector<Frame>& stack, const std::vector<Trashed>& trash);
    void putFrameBack(const Frame& f, bool redoing);
    void restoreConversions(const ConversionList& list);
    bool writeQueueFile();
    bool queueSaveFailed_ = false;
    bool historySaveFailed_ = false;
    void eraseUndoAt(std::size_t depth);
    void bucketEnding(bool stale);

    // Timers.
    QTimer queueSaveTimer_;
    QTimer bulkEndTimer_;
    QTimer markReadTimer_;
    QTimer scanDelayTimer_;
    QTimer copyProgressTimer_;
    QTimer sweepRestartTimer_;
    QTimer preflightTimer_;
    QTimer runWatchdog_;
    // State of the library, made on first use.
    mutable std::shared_ptr<duzeza::LibState> lib_;
    void geometryNow() const;
    void onScanDelivered(const QString& mode, std::shared_ptr<duzeza::ScanOut> out);
    void foldTail(const QString& key, const char* name);
    // State of the converter runner, made on first use. Declared last, so it goes first and
    // can stop its processes while the rest of the Backend still stands.
    mutable std::shared_ptr<Runner> runner_;
};
