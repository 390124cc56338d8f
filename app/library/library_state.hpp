#pragma once
// What the Backend keeps of the library: the live scan result of the current mode and the
// saved one of the other, the derived view with its sections and shown rows, the fold
// state, the view geometry and the drives. Event-loop thread only.
#include <QPointer>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/library/library_derive.hpp"
#include "app/library/library_drives.hpp"
#include "app/library/library_scans.hpp"

namespace duzeza {

// One section of the rail: a project folder in the Folders view, a bucket in the All view.
struct LibSection {
    std::int32_t bucket = 0;
    std::int32_t first = 0;
    std::int32_t count = 0;
    std::string folder;
    std::string key;
    std::vector<std::string> headers;
    std::vector<std::string> headerLines;
};

// The scan result of one mode with the view derived from it.
struct LibSlot {
    std::vector<std::string> foundFiles, ownFiles;
    std::map<std::string, std::int64_t> fileTimes;
    std::vector<std::string> limitedPlaces;
    std::int32_t backupCount = 0;
    std::uint64_t generation = 0;
    bool scanned = false;
    LibDerived view;
};

// Process-wide counts of the library view's queries, read by the developer probes.
struct LibCounters {
    std::int64_t collapsed = 0, bucketOpen = 0, folderShown = 0, headerShown = 0, headerCollapsed = 0,
                 folderLabel = 0, counts = 0, geomBuilds = 0, rowTops = 0;
    std::int64_t placeCalls = 0, placesWorkedOut = 0;
};
inline LibCounters lib_counters;

struct LibState {
    LibState() = default;
    LibState(const LibState&) = delete;
    LibState& operator=(const LibState&) = delete;
    // A derivation still running is waited for; its thread object goes with it.
    ~LibState() {
        if (findStop) findStop->store(true);
        if (findThread) {
            findThread->wait();
            delete findThread.data();
        }
        if (deriveThread) {
            deriveThread->wait();
            delete deriveThread.data();
        }
    }

    // Live scan state of the current mode; the slot of the mode not shown.
    LibSlot live;
    LibSlot saved[2];  // 0 "folder", 1 "drives"
    std::uint64_t generationCounter = 0;
    std::unique_ptr<LibraryScans> scans;
    bool scanBusy = false;
    bool awaitingDerive = false;
    bool rescanAfterDerive = false;
    QString scanMode;

    ScanOptions options;
    std::string filter;  // as typed
    std::vector<std::string> placesOff;
    std::vector<Drive> drives;

    // Rebuild cycle.
    bool deriving = false;
    QString derivingMode;
    QPointer<QThread> deriveThread;
    std::vector<LibSection> sections;
    std::vector<std::int32_t> rowSections;
    std::vector<std::int32_t> shown;
    std::vector<std::int32_t> shownBuckets;
    std::map<std::string, FolderPlace> placeCache;  // grows as the rows ask

    // Open and closed state.
    std::set<std::string> closedHeaders, openedFolders, closedFolders, filterFolds;
    bool allExpanded = false;
    int folderRev = 0;
    int freshFirst = 0, freshEnd = 0;
    QTimer* settleTimer = nullptr;
    QTimer* freshTimer = nullptr;

    // Find on this computer.
    bool finding = false;
    bool findDone = false;
    QString findStatus;
    int findFiles = 0;
    QVariantList findResults;
    std::shared_ptr<std::atomic<bool>> findStop;
    QPointer<QThread> findThread;

    // Fast search.
    QString fastNote;
    int fastCount = 0;
    bool fastBusy = false;

    // View geometry.
    std::string geomKey;
    std::vector<double> rowTops, rowHeights;
    double exactHeight = 0.0;
};

}  // namespace duzeza
