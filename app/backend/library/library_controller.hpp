/*
 * Exposes the library to a Qt interface as one QObject: state is read through properties, changed
 * through setters and slots, and announced by a small set of shared signals. The user's choices
 * are plain members that readConfig and writeConfig carry to and from the configuration, while the
 * working state sits behind lib() and the rows in a model owned by value. Peer controllers are
 * reached through pointers that setPeers fills, so it has to run before work that needs them.
 * Methods for the interface speak QString and Qt lists; much of the C++ side uses std::string keys
 * and duzeza types.
 */
#pragma once
// The library as the interface reaches it: its places, drives and modes, the scans and
// finds, hidden sessions, the derived view with its folds, and the list's exact geometry.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/backend/history/conversion_outputs.hpp"
#include "app/backend/library/library_host.hpp"
#include "app/backend/library/library_model.hpp"
#include "app/backend/library/library_queue.hpp"
#include "app/backend/library/places_list.hpp"
#include "app/backend/settings/config_store.hpp"
#include "app/library/library_places.hpp"

namespace duzeza {
// Declarations are enough here, since these types appear below only as references or inside
// shared_ptr, which accepts an incomplete type. A source file that looks inside one needs its full
// definition.
class Config;
struct LibState;
struct LibInputs;
struct LibDerived;
struct ScanOut;
}  // namespace duzeza

// QObject has to stay the first base, because moc requires it when a class inherits from several.
// PlacesList adds a plain C++ interface, which libraryPlaces() overrides.
class LibraryController : public QObject, public PlacesList {
    Q_OBJECT
    Q_PROPERTY(QObject* libraryModel READ libraryModel CONSTANT)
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
    Q_PROPERTY(QString typeFilter READ typeFilter WRITE setTypeFilter NOTIFY libraryChanged)

public:
    explicit LibraryController(QObject* parent = nullptr);
    ~LibraryController() override;
    // The settings, the queue, the history and the holder of the controllers, which answer
    // what the library asks; until they are set, what it would ask of them is left undone.
    void setPeers(ConfigStore& config, LibraryQueue& queue, ConversionOutputs& history, LibraryHost& host);

    // Property reads; those also callable by name are invokable.
    QObject* libraryModel() const;
    QString libraryRoot() const;
    Q_INVOKABLE QStringList libraryPlaces() const override;
    Q_INVOKABLE QString placeFilter() const;
    Q_INVOKABLE QString libraryMode() const;
    Q_INVOKABLE int hiddenDawCount() const;
    // The three fast search getters share fastSearchChanged, apart from libraryChanged, so a
    // change in that state need not make bindings on the library's counts and filters run again.
    Q_INVOKABLE QString fastSearchState() const;
    Q_INVOKABLE QString fastSearchNote() const;
    Q_INVOKABLE int fastSearchCount() const;
    // Five properties notify through findChanged, so one emit makes bindings on all of them read
    // again, including the whole list from findResults(). Emitting it for every file found would
    // repeat that cost each time.
    Q_INVOKABLE bool finding() const;
    Q_INVOKABLE bool findDone() const;
    Q_INVOKABLE QString findStatus() const;
    Q_INVOKABLE int findFiles() const;
    Q_INVOKABLE QVariantList findResults() const;
    int libraryCount() const;
    int hiddenCount() const;
    int backupCount() const;
    // Has its own signal, while scanned() follows libraryChanged. Code that alters both has to
    // emit both signals, or one of the two stays stale in the interface.
    bool scanning() const;
    bool scanned() const;
    // A sentence naming the places whose walk stopped at the file limit; empty when none did.
    QString scanLimitNote() const;
    bool showBackups() const;
    bool showHidden() const;
    Q_INVOKABLE bool showOwnOutput() const;
    Q_INVOKABLE int ownOutputCount() const;
    // An int, unlike the show flags around it, so it can hold more than two choices; the member
    // starts at 0.
    int libraryOnly() const;
    QString filter() const;
    bool groupByFolder() const;
    int librarySort() const;
    Q_INVOKABLE int libraryCurrent() const;
    int folderRev() const;
    // Writable through setAllExpanded, whereas anyOpen() and allOpen() are read only. All three
    // notify by foldersChanged, as does folderRev().
    bool allExpanded() const;
    bool anyOpen() const;
    bool allOpen() const;
    int libraryLayoutRev() const;
    QString typeFilter() const;

    // Property writes not called by name.
    void setLibraryRoot(const QString& v);
    void setShowBackups(bool v);
    void setShowHidden(bool v);
    void setLibraryOnly(int v);
    void setFilter(const QString& v);
    void setGroupByFolder(bool v);
    void setLibrarySort(int v);
    void setAllExpanded(bool v);
    void setTypeFilter(const QString& v);

public slots:
    void scanLibrary();
    void scanLibraryAsync();
    void rescanLibraryFresh();
    void cancelScan();
    void devAddPathsFromFile(const QString& listFile);
    void clearLibrary();
    bool addPlace(const QString& path);
    void setLibraryMode(const QString& m);
    // The rev argument, here and in the slots below, gives a QML binding something to depend on.
    // QML does not track what a C++ method reads inside, so a binding that passes a revision
    // property is evaluated again when that property notifies.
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
    // Takes no revision, so a binding that calls it follows later folds only if it also reads a
    // notifying property such as folderRev.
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
    // Row heights come from the interface as whole numbers, while the geometry slots below answer
    // in double. Positions worked out from earlier heights no longer fit once these change.
    void setLibraryMetrics(int oneLine, int twoLine, int section, int header);
    double libraryExactHeight();
    double libraryRowTop(int row);
    int libraryRowAt(double y);
    QStringList libraryBuckets(int rev);
    int bucketCount(const QString& daw, int rev);
    bool bucketOpen(const QString& daw, int rev);
    bool bucketLeads(const QString& daw, int rev);
    void toggleBucket(const QString& daw);
    // Builds one string from a daw and a path; sectionDaw() and sectionFolder() each take such a
    // key. Change the form of the key in all three together, or section headings and folds stop
    // matching their rows.
    QString sectionKeyFor(const QString& daw, const QString& path);
    QString sectionDaw(const QString& key);
    QString sectionFolder(const QString& key);
    bool bucketStartsAt(const QString& key, int rev);
    int sessionsUnderHeaderIn(const QString& daw, const QString& header, int rev);
    void setLibraryBucketMetrics(int header, int gap);
    double devNowMs();
    double devWorkingSetMb();
    double devPeakWorkingSetMb();
    QString devLibState();
    QStringList devFolders();
    QStringList devHeaders();
    QString devPerfCounters();
    double devOldHeight();
    void setShowOwnOutput(bool v);
    // A slot as well as the property's WRITE function, so it can be assigned or called. It
    // notifies by libraryCurrentChanged alone, which spares the bindings on libraryChanged when
    // only the current row moves.
    void setLibraryCurrent(int i);
    void moveLibraryCurrent(int delta);
    bool dawShown(const QString& daw);
    bool typeShown(const QString& ext);
    void setTypeShown(const QString& ext, bool on);

signals:
    void libraryLayoutChanged();
    void libraryChanged();
    void findChanged();
    void fastSearchChanged();
    void foldersChanged();
    void scanningChanged();
    void libraryCurrentChanged();

public:
    // --- C++ operations the rest of the application calls (not reached by name) -------
    const LibraryModel& model() const { return libraryModel_; }
    // The same object libraryModel() hands to the interface, with its real type. The reference is
    // valid only while the controller lives.
    LibraryModel& model() { return libraryModel_; }

    // The library's keys of the configuration: read at start, written at each save.
    void readConfig(const duzeza::Config& config);
    // Const, so it fills the given configuration from the members and leaves them alone. A key
    // added here needs its counterpart in readConfig, or the choice is saved but lost at the next
    // start.
    void writeConfig(duzeza::Config& config) const;
    // The view choices a settings import brings: backups, own output, grouping, sort, only.
    void readImportedConfig(const duzeza::Config& config);

    // The hidden sessions, as an undo step keeps them.
    const QStringList& hiddenFiles() const { return hiddenFiles_; }
    // Puts a kept list back in place, without saving or rebuilding.
    void setHiddenFiles(const QStringList& list) { hiddenFiles_ = list; }
    void restoreHidden(const QStringList& list);

    // --- The library: its scans, derived view, folds and geometry -------------------------
    duzeza::LibState& lib() const;
    std::string wantKey() const;
    // Handed out as a shared_ptr, so whoever derives from the inputs keeps them alive even if the
    // controller has moved on to others.
    std::shared_ptr<duzeza::LibInputs> libInputs() const;
    void startDerive();
    // Takes a non-const reference, so the caller's object may be changed by the call and should
    // not be counted on to hold the same result afterwards.
    void swapDerived(duzeza::LibDerived& d);
    void finishRebuild();
    void buildSections();
    // Writes its answer to the caller's vector and is const, which keeps working out the shown
    // rows apart from applyShown(), the step that is free to change members.
    void computeShown(std::vector<std::int32_t>& out) const;
    void applyShown(bool markFresh, int foldingBucket);
    // The C++ counterpart of bucketOpen(), with a std::string key and no revision, since only a
    // binding needs one.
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

    // What the rows' queue roles read, through the queue.
    int queueCount(const std::string& path) const;
    bool queueable(const QString& path) const;

private:
    // Can be const although it leads to a write, because const covers the peer pointers themselves
    // and not the objects they point to. The same goes for pushUndo().
    void saveConfig() const;
    void pushUndo() const;
    QStringList conversionOutputs() const;
    void applyMode();
    void loadBucketFolds(const duzeza::Config& config);
    void storeBucketFolds(duzeza::Config& config) const;
    // Const with no return value, so its result can only land in the mutable lib_ or in an object
    // reached through a pointer, not in the metric members.
    void geometryNow() const;
    // Takes the shared_ptr by value, so the handler holds its own share and the scan's output
    // lives at least until it returns.
    void onScanDelivered(const QString& mode, std::shared_ptr<duzeza::ScanOut> out);
    void foldTail(const QString& key, const char* name);

    // These four are null until setPeers runs, so code that uses one has to test it first. They
    // arrive as references to objects held elsewhere, which must outlive their use here.
    ConfigStore* config_ = nullptr;
    LibraryQueue* queue_ = nullptr;
    ConversionOutputs* history_ = nullptr;
    LibraryHost* host_ = nullptr;
    LibraryModel libraryModel_;

    // Library choices held in members.
    QString libraryRoot_;
    QStringList libraryPlaces_;
    QString placeFilter_;
    QString libraryMode_ = "folder";
    // An empty drivesOn_ cannot tell on its own whether no choice was made or all drives were
    // switched off, so this flag is kept beside it.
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
    // -1 means no current row, since 0 is already the first one. Test for it before using the
    // value as an index.
    int libraryCurrent_ = -1;
    int libraryLayoutRev_ = 0;
    // Starting heights, so geometry asked for before setLibraryMetrics is called does not work
    // from zeros. The four slots match that slot's four parameters, and the pair below matches
    // setLibraryBucketMetrics.
    int libraryMetrics_[4] = {24, 32, 26, 26};
    int libraryBucketMetrics_[2] = {30, 6};
    QString typeFilter_;
    // Look keys up with find(): operator[] would insert a 0 for a missing key, and a bucket with
    // no stored fold would then look like one stored as 0.
    std::map<std::string, int> libraryBucketFolds_;

    // State of the library, made on first use.
    mutable std::shared_ptr<duzeza::LibState> lib_;
};
