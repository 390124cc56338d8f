// The library controller: places, drives and modes, hidden sessions, the configuration's
// library keys, the background scans and the rebuild cycle that derives the view and puts it
// on screen.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>

#include "app/backend/library/library_controller.hpp"
#include "app/state/duzeza_config.hpp"
#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_settings.hpp"
#include "app/state/duzeza_paths.hpp"
#include "app/library/library_state.hpp"

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

std::string slashed(const QString& s) { return QDir::fromNativeSeparators(s).toStdString(); }

// Paths name the same file when the file system says so: folded only where it ignores case.
bool same_path(const QString& a, const QString& b) {
    return a.compare(b, duzeza::paths_fold_case() ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

// Returns the first match, or -1 when the list has none; callers test for a negative result to
// mean "not listed".
int index_of_path(const QStringList& list, const QString& path) {
    for (int i = 0; i < list.size(); ++i)
        if (same_path(list[i], path)) return i;
    return -1;
}

// A folder as stored: absolute (a typed relative one is taken from the current folder), clean,
// in the platform's separators.
QString absolute_folder(const QString& path) {
    // An empty path stays empty, which the callers read as "no folder".
    return path.isEmpty() ? QString() : QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

QString cleaned(const QString& path) { return absolute_folder(path.trimmed()); }

// Index into LibState::saved: drives mode has slot 1, and folder mode or any other text falls to
// slot 0.
int slot_of(const QString& mode) { return mode == QLatin1String("drives") ? 1 : 0; }

// The stored choice of no drive at all, apart from a choice never made.
constexpr const char* NO_DRIVE = "none";

// setTypeShown walks this array in order, so a filter of several types comes out in the same order
// whichever was picked first.
const char* const TYPES[] = {"zud", "ptf", "pts"};

// Empty parts are dropped, so "a;;b" gives two entries and an empty string gives an empty list.
// Drives are read with both switches on; hidden sessions and DAW ids are taken exactly as stored.
QStringList split_list(const std::string& text, bool trim_parts, bool native) {
    QStringList out;
    for (const QString& part : QString::fromStdString(text).split(';')) {
        QString p = trim_parts ? part.trimmed() : part;
        if (p.isEmpty()) continue;
        out << (native ? QDir::toNativeSeparators(p) : p);
    }
    return out;
}

// Inverse of split_list for lists whose entries are not empty.
std::string joined(const QStringList& list) { return list.join(';').toStdString(); }

}  // namespace

// The model holds no library state of its own for these facts; it asks through callbacks that run
// against the controller at the moment of the call. They capture this, which is sound because the
// model is a member and dies with the controller.
LibraryController::LibraryController(QObject* parent)
    : QObject(parent),
      libraryModel_(LibraryRowFacts{
          [this]() -> const duzeza::LibState& { return lib(); },
          [this](const std::string& folder) { return folderPlace(folder); },
          [this](int row) { return libraryRowDaw(row); },
          [this](int row) { return librarySectionKey(row); },
          [this](const std::string& path) { return queueCount(path); },
          [this](const QString& path) { return queueable(path); },
      }) {
    // Anything that may move the library's rows moves its geometry.
    auto layout = [this] {
        // The number goes up before the signal goes out, so a handler that reads
        // libraryLayoutRev() already sees the new value. One finishRebuild emits both
        // foldersChanged and libraryChanged and so raises it more than once; compare it for
        // change, not for a step of one.
        ++libraryLayoutRev_;
        emit libraryLayoutChanged();
    };
    connect(&libraryModel_, &QAbstractItemModel::modelReset, this, layout);
    connect(&libraryModel_, &QAbstractItemModel::rowsInserted, this, layout);
    connect(&libraryModel_, &QAbstractItemModel::rowsRemoved, this, layout);
    connect(this, &LibraryController::foldersChanged, this, layout);
    connect(this, &LibraryController::libraryChanged, this, layout);
}

LibraryController::~LibraryController() = default;

// Keeps plain pointers and takes no ownership, so the peers must stay alive as long as the
// controller uses them. Until this is called the helpers below fall back: counts are 0, nothing is
// queueable, the output list is empty, and saving or pushing an undo point does nothing.
void LibraryController::setPeers(ConfigStore& config, LibraryQueue& queue, ConversionOutputs& history,
                                 LibraryHost& host) {
    config_ = &config;
    queue_ = &queue;
    history_ = &history;
    host_ = &host;
}

QObject* LibraryController::libraryModel() const { return const_cast<LibraryModel*>(&libraryModel_); }
int LibraryController::libraryLayoutRev() const { return libraryLayoutRev_; }

int LibraryController::queueCount(const std::string& path) const {
    return queue_ ? queue_->timesQueued(path) : 0;
}
bool LibraryController::queueable(const QString& path) const { return queue_ && queue_->libraryQueueable(path); }
void LibraryController::saveConfig() const {
    if (config_) config_->saveConfig();
}
void LibraryController::pushUndo() const {
    if (queue_) queue_->pushUndo();
}
QStringList LibraryController::conversionOutputs() const { return history_ ? history_->conversionOutputs() : QStringList(); }

// --- Configuration ---------------------------------------------------------------------------

void LibraryController::readConfig(const duzeza::Config& config) {
    // Order matters in this method: root, mode and drive choice must all be in place before
    // applyMode, which derives the list of places from them.
    libraryRoot_ = QDir::toNativeSeparators(QString::fromStdString(config.get("library.root", "")));
    libraryPlaces_.clear();
    placeFilter_.clear();
    // Any stored value other than "drives" becomes folder mode, so the member holds one of two
    // known words.
    libraryMode_ = config.get("library.mode", "folder") == "drives" ? "drives" : "folder";
    drivesOn_.clear();
    // "-" (or nothing) is a choice never made: every drive counts; "none" is a choice of no drive.
    const std::string drives = config.get("library.drives", "-");
    driveChoice_ = !drives.empty() && drives != "-";
    // With "none" the list stays empty while driveChoice_ is true; that pair is how "no drive"
    // differs from "no choice yet". A stored "C:\;D:\" gives driveChoice_ true and two entries.
    if (driveChoice_ && drives != NO_DRIVE) drivesOn_ = split_list(drives, true, true);
    applyMode();

    hiddenDaws_ = split_list(config.get("library.hidden.daws", ""), false, false);
    groupByFolder_ = config.get_bool("library.group_by_folder", false);
    librarySort_ = duzeza::leading_int(config.get("library.sort", "0"));
    libraryOnly_ = duzeza::leading_int(config.get("library.only", "0"));
    showBackups_ = config.get_bool("library.show_backups", false);
    showOwnOutput_ = config.get_bool("library.show_own", false);
    loadBucketFolds(config);

    hiddenFiles_ = split_list(config.get("library.hidden", ""), false, false);
}

// Takes over just the view switches of an imported configuration. Places, mode, drives and hidden
// sessions keep their current values, and nothing is rebuilt here.
void LibraryController::readImportedConfig(const duzeza::Config& config) {
    showBackups_ = config.get_bool("library.show_backups", false);
    showOwnOutput_ = config.get_bool("library.show_own", false);
    groupByFolder_ = config.get_bool("library.group_by_folder", false);
    librarySort_ = duzeza::leading_int(config.get("library.sort", "0"));
    libraryOnly_ = duzeza::leading_int(config.get("library.only", "0"));
    // The "only" flag narrows the list to what the three show switches add, so it must be 0 when
    // all three are off. The setters of those switches keep the same rule.
    if (!showBackups_ && !showHidden_ && !showOwnOutput_) libraryOnly_ = 0;
}

void LibraryController::writeConfig(duzeza::Config& config) const {
    config.set("library.root", libraryRoot_.toStdString());
    // The list of places is not stored. applyMode makes it again from the root or the drive
    // choice, so these two keys are removed.
    config.erase("library.places");
    config.erase("library.places.off");
    config.set("library.mode", libraryMode_.toStdString());
    // Mirrors readConfig: an explicit empty choice is written as "none", while a choice never made
    // removes the key, so that the next read falls back to "-" and counts every drive.
    if (driveChoice_)
        config.set("library.drives", drivesOn_.isEmpty() ? std::string(NO_DRIVE) : joined(drivesOn_));
    else
        config.erase("library.drives");
    if (hiddenDaws_.isEmpty())
        config.erase("library.hidden.daws");
    else
        config.set("library.hidden.daws", joined(hiddenDaws_));
    config.set_bool("library.group_by_folder", groupByFolder_);
    config.set("library.sort", std::to_string(librarySort_));
    config.set("library.only", std::to_string(libraryOnly_));
    config.set_bool("library.show_backups", showBackups_);
    if (showOwnOutput_)
        config.set("library.show_own", "true");
    else
        config.erase("library.show_own");
    config.set("library.hidden", joined(hiddenFiles_));

    storeBucketFolds(config);
}

void LibraryController::loadBucketFolds(const duzeza::Config& config) {
    // Three states per DAW: 1 is open, 0 is folded, and a missing entry means no stored choice.
    // Any other text in the configuration counts as missing.
    libraryBucketFolds_.clear();
    for (int i = 0; i < duzeza::daw_count(); ++i) {
        const std::string id = duzeza::daw_at(i).id;
        const std::string v = config.get("library.bucket." + id, "");
        if (v == "open") libraryBucketFolds_[id] = 1;
        else if (v == "folded") libraryBucketFolds_[id] = 0;
    }
}

void LibraryController::storeBucketFolds(duzeza::Config& config) const {
    for (int i = 0; i < duzeza::daw_count(); ++i) {
        const std::string id = duzeza::daw_at(i).id;
        // A missing entry erases the key instead of writing "folded", so "no choice" survives a
        // save and a load.
        auto it = libraryBucketFolds_.find(id);
        if (it == libraryBucketFolds_.end())
            config.erase("library.bucket." + id);
        else
            config.set("library.bucket." + id, it->second == 1 ? "open" : "folded");
    }
}

// Creates the state on first use, which is why even const getters may call it. The scan signals
// are wired here, once, together with the object that sends them.
duzeza::LibState& LibraryController::lib() const {
    if (!lib_) {
        auto st = std::make_shared<duzeza::LibState>();
        st->scans = std::make_unique<duzeza::LibraryScans>();
        LibraryController* self = const_cast<LibraryController*>(this);
        connect(st->scans.get(), &duzeza::LibraryScans::delivered, self, &LibraryController::onScanDelivered);
        connect(st->scans.get(), &duzeza::LibraryScans::scanningChanged, self, &LibraryController::scanningChanged);
        // self is also the context object of this connection, so the lambda is not called after
        // the controller is gone.
        connect(st->scans.get(), &duzeza::LibraryScans::rescanWanted, self, [self] {
            // A rescan waits for the derivation of the result just delivered.
            if (self->lib().awaitingDerive)
                self->lib().rescanAfterDerive = true;
            else
                self->scanLibraryAsync();
        });
        lib_ = st;
    }
    return *lib_;
}

// --- Counts and state ------------------------------------------------------------------------

int LibraryController::libraryCount() const { return static_cast<int>(lib().live.view.rows.size()); }
int LibraryController::hiddenCount() const { return lib().live.view.hiddenCount; }
int LibraryController::backupCount() const { return lib().live.backupCount; }
int LibraryController::ownOutputCount() const { return lib().live.view.ownOutputCount; }
bool LibraryController::scanned() const { return lib().live.scanned; }
QString LibraryController::filter() const { return qs(lib().filter); }

// A scan counts as running through three stages: the walk itself, the wait for the delivered
// result to be derived, and a derivation with no valid view to show yet. Deriving again over a
// valid view, after a new sort for instance, is not reported. Work for the other mode is ignored.
bool LibraryController::scanning() const {
    const duzeza::LibState& s = lib();
    if (s.scans->running(libraryMode_)) return true;
    if (s.awaitingDerive && s.scanMode == libraryMode_) return true;
    if (s.deriving && s.derivingMode == libraryMode_) return !s.live.view.valid;
    return false;
}

QString LibraryController::scanLimitNote() const {
    const std::vector<std::string>& limited = lib().live.limitedPlaces;
    // An empty text means that no place hit the file limit.
    if (limited.empty()) return {};
    QStringList names;
    for (const std::string& p : limited) names << QDir::toNativeSeparators(qs(p));
    return QStringLiteral("The scan stopped after %1 files in %2, so not every session there is listed.")
        .arg(duzeza::SCAN_MAX_FILES)
        .arg(names.join(QStringLiteral(", ")));
}

// --- Places, drives and modes ----------------------------------------------------------------

void LibraryController::applyMode() {
    // Builds the places anew from the stored choices, so places added by hand, switched-off marks
    // and the place filter do not outlive this call. Folder mode ends with one place or none.
    libraryPlaces_.clear();
    lib().placesOff.clear();
    placeFilter_.clear();
    if (libraryMode_ == QLatin1String("drives")) {
        // With no choice made, the drives found by the probe all count. Until startDrivesProbe has
        // delivered, lib().drives may be empty and so is the list of places.
        if (!driveChoice_) {
            drivesOn_.clear();
            for (const duzeza::Drive& d : lib().drives) drivesOn_ << QDir::toNativeSeparators(qs(d.root));
        }
        libraryPlaces_ = drivesOn_;
    } else if (!libraryRoot_.isEmpty()) {
        libraryPlaces_ << libraryRoot_;
    }
}

// In folder mode the root is the first place. Drives mode leaves the root alone, so that applyMode
// finds it again on the way back to folder mode.
void LibraryController::syncPrimary() {
    if (libraryMode_ != QLatin1String("folder")) return;
    libraryRoot_ = libraryPlaces_.isEmpty() ? QString() : libraryPlaces_.first();
}

void LibraryController::setLibraryRoot(const QString& v) {
    // The places are joined with line breaks in wantKey and placeKey, so a break inside a path
    // could make two different lists look the same.
    if (duzeza::has_line_break(v.toStdString())) return;
    const QString root = absolute_folder(v);
    if (root == libraryRoot_) return;
    // In drives mode the root is just remembered for later; the places on show come from the
    // drives.
    if (libraryMode_ == QLatin1String("drives")) {
        libraryRoot_ = root;
    } else {
        if (!root.isEmpty()) {
            // Puts the new root in first place without listing it twice. With places A, B, C and
            // new root B, B is taken out, leaving A, C, and then A is replaced, giving B, C.
            const int at = libraryPlaces_.indexOf(root);
            if (at > 0) libraryPlaces_.removeAt(at);
            if (libraryPlaces_.isEmpty())
                libraryPlaces_.prepend(root);
            else
                libraryPlaces_[0] = root;
        } else if (!libraryPlaces_.isEmpty()) {
            // Clearing the root drops the first place; syncPrimary then makes the next one, if
            // there is one, the root.
            libraryPlaces_.removeFirst();
        }
        syncPrimary();
    }
    // No scan starts here. chooseLibraryFolder calls scanLibrary itself after setting the root.
    saveConfig();
    emit libraryChanged();
}

void LibraryController::setLibraryMode(const QString& m) {
    const QString mode = m == QLatin1String("drives") ? QStringLiteral("drives") : QStringLiteral("folder");
    if (mode == libraryMode_) return;
    QElapsedTimer timer;
    timer.start();
    duzeza::LibState& s = lib();
    // Parks the live slot under the old mode, then brings in the slot of the new one. Both swaps
    // must run before libraryMode_ changes, because the first still needs the old name. What the
    // second swap leaves in the new mode's saved slot is leftover data, which the next line
    // clears.
    std::swap(s.live, s.saved[slot_of(libraryMode_)]);
    std::swap(s.live, s.saved[slot_of(mode)]);
    s.saved[slot_of(mode)] = duzeza::LibSlot{};
    libraryMode_ = mode;
    // The places are part of wantKey, so they have to be switched before the key is compared
    // below.
    applyMode();
    saveConfig();
    if (!(s.live.view.valid && s.live.view.key == wantKey())) {
        // Keep the caches of the stale view; free the rest away from this thread.
        auto old = std::make_shared<duzeza::LibDerived>();
        // Empties the live view, so finishRebuild further down clears the old rows from the screen
        // at once, before the new derivation. The counts carried over keep the place and drive
        // numbers filled in meanwhile.
        std::swap(*old, s.live.view);
        s.live.view.entries = std::move(old->entries);
        s.live.view.entriesKey = old->entriesKey;
        s.live.view.entriesValid = old->entriesValid;
        s.live.view.placeCounts = std::move(old->placeCounts);
        s.live.view.placeCountsKey = old->placeCountsKey;
        s.live.view.dawCounts = std::move(old->dawCounts);
        // The lambda takes over the last reference, so a large row list is destroyed on a pool
        // thread. The local pointer goes away at the end of this block.
        QThreadPool::globalInstance()->start([old]() mutable { old.reset(); });
        finishRebuild();
    }
    // A view that still matches is put on screen as it is; otherwise a derivation starts, or waits
    // for the one already running.
    rebuildLibraryView();
    emit scanningChanged();
    emit libraryChanged();
    // Prints the time of the switch to stderr when the variable is set, even to an empty value.
    if (qEnvironmentVariableIsSet("RAZ_ERAZARI")) {
        std::fprintf(stderr, "PERFLIB switchTo=%s total=%.1f ms\n", mode.toUtf8().constData(),
                     static_cast<double>(timer.nsecsElapsed()) / 1e6);
        std::fflush(stderr);
    }
}

void LibraryController::startDrivesProbe() {
    // The probe may outlast the controller. The guarded pointer is tested in the posted lambda, on
    // the application's thread, and not on the worker.
    QPointer<LibraryController> self(this);
    QThread* t = QThread::create([self] {
        std::vector<duzeza::Drive> drives = duzeza::probe_drives();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, drives = std::move(drives)]() mutable {
                if (!self) return;
                self->lib().drives = std::move(drives);
                // Without an explicit choice the places follow the list of drives, so a new list
                // has to be applied again. In folder mode the drives are just stored.
                if (self->libraryMode_ == QLatin1String("drives")) self->applyMode();
                emit self->libraryChanged();
                if (qEnvironmentVariableIsSet("VEZ_IDERIR") && self->libraryMode_ == QLatin1String("drives") &&
                    !self->lib().scans->anyInFlight())
                    self->scanLibraryAsync();
            },
            Qt::QueuedConnection);
    });
    // Nobody keeps a pointer to this thread; it deletes itself when it has finished.
    connect(t, &QThread::finished, t, &QObject::deleteLater);
    t->start(QThread::InheritPriority);
}

QVariantList LibraryController::libraryDrives(int) {
    QVariantList out;
    const duzeza::LibDerived& v = lib().live.view;
    for (const duzeza::Drive& d : lib().drives) {
        QVariantMap m;
        const QString root = QDir::toNativeSeparators(qs(d.root));
        m["root"] = root;
        m["label"] = qs(d.label);
        m["title"] = qs(d.title);
        m["name"] = qs(d.name);
        m["size"] = qs(d.size);
        // The switch shows on for every drive until a choice is made; after that just for those in
        // the list.
        m["on"] = !driveChoice_ || index_of_path(drivesOn_, root) >= 0;
        // Trailing slashes go, except that a key of three characters keeps its own: "c:/" stays,
        // while "/media/x/" becomes "/media/x".
        std::string key = duzeza::path_key(d.root);
        while (key.size() >= 4 && key.back() == '/') key.pop_back();
        auto it = v.placeCounts.find(key);
        m["count"] = it == v.placeCounts.end() ? 0 : it->second;
        out << m;
    }
    return out;
}

void LibraryController::setDriveOn(const QString& root, bool on) {
    const QString r = QDir::toNativeSeparators(root);
    // The first change turns the unspoken "all drives" into an explicit list. With C and D found
    // and no choice made, switching D off first stores both and then removes D, leaving C on;
    // without this step the list would be empty and C would go off too.
    if (!driveChoice_) {
        driveChoice_ = true;
        drivesOn_.clear();
        for (const duzeza::Drive& d : lib().drives) drivesOn_ << QDir::toNativeSeparators(qs(d.root));
    }
    if (on) {
        if (index_of_path(drivesOn_, r) < 0) drivesOn_ << r;
    } else {
        // Runs backwards so that removing an entry does not shift those still to be checked.
        for (int i = drivesOn_.size(); i-- > 0;)
            if (same_path(drivesOn_[i], r)) drivesOn_.removeAt(i);
    }
    // The places depend on the drives in drives mode alone; in folder mode the choice is saved for
    // later. Neither case starts a scan.
    if (libraryMode_ == QLatin1String("drives")) {
        applyMode();
        saveConfig();
        emit libraryChanged();
    } else {
        saveConfig();
    }
}

bool LibraryController::addPlace(const QString& path) {
    const QString p = cleaned(path);
    // Refuses an empty path, one that is not an existing folder, and one already listed. False
    // means nothing changed, was saved or was scanned.
    if (p.isEmpty() || !QFileInfo(p).isDir() || index_of_path(libraryPlaces_, p) >= 0) return false;
    libraryPlaces_ << p;
    // A mark left from an earlier listing would keep scanRoots from walking the new place.
    std::erase(lib().placesOff, p.toStdString());
    syncPrimary();
    saveConfig();
    emit libraryChanged();
    scanLibraryAsync();
    return true;
}

// Adds a batch with one save and one scan. Because the list grows inside the loop, a folder named
// twice in the batch is added once. Returns how many were new; with 0 nothing is saved or scanned.
int LibraryController::addPlaces(const QStringList& paths) {
    int added = 0;
    for (const QString& given : paths) {
        const QString p = cleaned(given);
        if (p.isEmpty() || !QFileInfo(p).isDir() || index_of_path(libraryPlaces_, p) >= 0) continue;
        libraryPlaces_ << p;
        std::erase(lib().placesOff, p.toStdString());
        ++added;
    }
    if (added == 0) return 0;
    syncPrimary();
    saveConfig();
    emit libraryChanged();
    scanLibraryAsync();
    return added;
}

void LibraryController::removePlace(const QString& path) {
    const QString p = QDir::toNativeSeparators(path);
    int at = -1;
    for (int i = 0; i < libraryPlaces_.size(); ++i)
        if (same_path(libraryPlaces_[i], p)) at = i;
    if (at < 0) return;
    libraryPlaces_.removeAt(at);
    std::erase_if(lib().placesOff, [&](const std::string& o) { return same_path(qs(o), p); });
    // A filter on a place that is no longer listed would match nothing the user can see or pick.
    if (same_path(placeFilter_, p)) placeFilter_.clear();
    syncPrimary();
    saveConfig();
    // In folder mode scanLibraryAsync returns at once when there are no places, so the old results
    // have to be dropped by clearLibrary instead.
    if (libraryPlaces_.isEmpty()) {
        clearLibrary();
        return;
    }
    emit libraryChanged();
    scanLibraryAsync();
}

// The state lists just the exceptions: a path that is not among the switched-off ones counts as
// on, even if it is no place at all.
bool LibraryController::placeIsOn(const QString& path) {
    const QString p = QDir::toNativeSeparators(path);
    for (const std::string& o : lib().placesOff)
        if (same_path(qs(o), p)) return false;
    return true;
}

// Switched-off marks live in memory. writeConfig erases their key and applyMode empties the list,
// so they end with a mode switch or a configuration read. The scan afterwards walks the remaining
// places.
void LibraryController::setPlaceOn(const QString& path, bool on) {
    const QString p = QDir::toNativeSeparators(path);
    if (placeIsOn(p) == on) return;
    if (on) {
        std::erase_if(lib().placesOff, [&](const std::string& o) { return same_path(qs(o), p); });
    } else {
        lib().placesOff.push_back(p.toStdString());
        if (same_path(placeFilter_, p)) placeFilter_.clear();
    }
    saveConfig();
    emit libraryChanged();
    scanLibraryAsync();
}

int LibraryController::placeCount(const QString& path) {
    std::string key = duzeza::path_key(slashed(path));
    while (key.size() >= 2 && key.back() == '/') key.pop_back();
    const auto& counts = lib().live.view.placeCounts;
    auto it = counts.find(key);
    return it == counts.end() ? 0 : it->second;
}

// An empty path removes the filter. The files found stay as they are; only the view is derived
// again.
void LibraryController::setPlaceFilter(const QString& p) {
    const QString v = p.isEmpty() ? QString() : QDir::toNativeSeparators(p);
    if (v == placeFilter_) return;
    placeFilter_ = v;
    rebuildLibraryView();
}

// The places to walk, in forward slashes and in list order, without those switched off. The result
// can be empty although there are places.
std::vector<std::string> LibraryController::scanRoots() const {
    std::vector<std::string> roots;
    for (const QString& p : libraryPlaces_) {
        bool off = false;
        for (const std::string& o : lib().placesOff)
            if (same_path(qs(o), p)) off = true;
        if (!off) roots.push_back(slashed(p));
    }
    return roots;
}

// Built from the current places on each call, switched-off ones included.
duzeza::PlaceCtx LibraryController::placeCtx() const {
    std::vector<std::string> places;
    for (const QString& p : libraryPlaces_) places.push_back(slashed(p));
    return duzeza::make_place_ctx(places, slashed(libraryRoot_));
}

std::string LibraryController::rootOfPath(const std::string& path) const { return duzeza::root_of_path(placeCtx(), path); }

void LibraryController::clearLibrary() {
    duzeza::LibState& s = lib();
    // Refuses while a scan is out or its result is not derived yet; that result would arrive
    // afterwards and fill the emptied library again.
    if (s.awaitingDerive || s.scans->anyInFlight()) return;
    libraryRoot_.clear();
    libraryPlaces_.clear();
    s.placesOff.clear();
    placeFilter_.clear();
    s.live.view.placeCounts.clear();
    s.live.view.placeCountsKey.clear();
    s.live.foundFiles.clear();
    s.live.ownFiles.clear();
    s.live.fileTimes.clear();
    s.live.limitedPlaces.clear();
    s.live.backupCount = 0;
    s.live.scanned = false;
    // A new generation changes wantKey, so the view derived from the old files no longer passes as
    // current and the rebuild below really runs.
    s.live.generation = ++s.generationCounter;
    saveConfig();
    rebuildLibraryView();
}

void LibraryController::setShowBackups(bool v) {
    showBackups_ = v;
    if (!v && !showHidden_ && !showOwnOutput_) libraryOnly_ = 0;
    saveConfig();
    rebuildLibraryViewSoon();
}

// Not saved, unlike the other show switches: writeConfig has no key for it.
void LibraryController::setShowHidden(bool v) {
    showHidden_ = v;
    if (!v && !showBackups_ && !showOwnOutput_) libraryOnly_ = 0;
    rebuildLibraryViewSoon();
}

void LibraryController::setLibraryOnly(int v) {
    // Stores 0 or 1, and 1 just while at least one show switch is on. With all three off, a
    // request for 1 is stored as 0.
    const int stored = v != 0 && (showBackups_ || showHidden_ || showOwnOutput_) ? 1 : 0;
    if (stored == libraryOnly_) return;
    libraryOnly_ = stored;
    saveConfig();
    rebuildLibraryViewSoon();
}

void LibraryController::setLibrarySort(int v) {
    if (v == librarySort_) return;
    librarySort_ = v;
    saveConfig();
    rebuildLibraryViewSoon();
}

void LibraryController::setFilter(const QString& v) {
    duzeza::LibState& s = lib();
    const std::string text = v.toStdString();
    if (text == s.filter) return;
    // Folds made while filtering are forgotten when a filter begins or ends. Going from "" to "a"
    // clears them; going from "a" to "ab" keeps them.
    if (text.empty() != s.filter.empty()) s.filterFolds.clear();
    s.filter = text;
    rebuildLibraryView();
}

void LibraryController::setGroupByFolder(bool v) {
    if (v == groupByFolder_) return;
    groupByFolder_ = v;
    saveConfig();
    rebuildLibraryView();
}

// Signals first, so the switch that was touched can repaint, and derives 30 ms later through the
// event loop. Several quick calls each queue a rebuild; one that finds the key unchanged takes the
// short path in rebuildLibraryView.
void LibraryController::rebuildLibraryViewSoon() {
    emit libraryChanged();
    QTimer::singleShot(30, this, &LibraryController::rebuildLibraryView);
}

// --- Hidden sessions ---------------------------------------------------------------------------

void LibraryController::hideSession(int libraryIndex) {
    const duzeza::SessionEntry* e = libraryModel_.at(libraryIndex);
    if (!e) return;
    // The path is copied out of the entry because the rebuild replaces the model's rows and the
    // pointer with them.
    const QString path = qs(e->path);
    // The undo point comes before the change, while the hidden list still has its earlier content.
    pushUndo();
    hiddenFiles_ << path;
    saveConfig();
    rebuildLibraryView();
}

// Folders share one list with single sessions and are stored with forward slashes.
void LibraryController::hideFolderPath(const QString& path) {
    if (path.isEmpty()) return;
    pushUndo();
    hiddenFiles_ << QDir::fromNativeSeparators(path);
    saveConfig();
    rebuildLibraryView();
}

void LibraryController::unhideSession(int libraryIndex) {
    const duzeza::SessionEntry* e = libraryModel_.at(libraryIndex);
    if (!e) return;
    const QString path = qs(e->path);
    pushUndo();
    // Removes an entry equal to the session's own path. A folder entry made by hideFolderPath is
    // not touched, so the lookup may find nothing.
    const int at = index_of_path(hiddenFiles_, path);
    if (at >= 0) hiddenFiles_.removeAt(at);
    saveConfig();
    rebuildLibraryView();
}

void LibraryController::unhideAll() {
    if (hiddenFiles_.isEmpty()) return;
    pushUndo();
    hiddenFiles_.clear();
    // With nothing left to reveal, the switch for showing hidden sessions goes off as well.
    showHidden_ = false;
    saveConfig();
    rebuildLibraryView();
}

// Puts back a whole earlier list. It pushes no undo point of its own, unlike the other changes to
// this list.
void LibraryController::restoreHidden(const QStringList& list) {
    if (list == hiddenFiles_) return;
    hiddenFiles_ = list;
    saveConfig();
    rebuildLibraryView();
}

void LibraryController::chooseLibraryFolder(const QUrl& folder) {
    const QString path = folder.toLocalFile();
    // A URL that is not a local file gives an empty path and is ignored.
    if (path.isEmpty()) return;
    setLibraryRoot(path);
    // Runs even if setLibraryRoot found the root unchanged, so choosing the same folder again
    // scans it again.
    scanLibrary();
}

// --- Scans -----------------------------------------------------------------------------------

void LibraryController::scanLibraryAsync() {
    duzeza::LibState& s = lib();
    if (libraryPlaces_.isEmpty()) {
        // Drives mode with no drive chosen is a normal state, so its results are emptied here. In
        // folder mode clearLibrary does that job when the last place goes. With a walk in flight
        // nothing is touched.
        if (libraryMode_ == QLatin1String("drives") && !s.scans->anyInFlight()) {
            s.live.foundFiles.clear();
            s.live.ownFiles.clear();
            s.live.fileTimes.clear();
            s.live.limitedPlaces.clear();
            s.live.view.placeCounts.clear();
            s.live.view.placeCountsKey.clear();
            s.live.backupCount = 0;
            s.live.generation = ++s.generationCounter;
            s.live.scanned = false;
            rebuildLibraryView();
        }
        return;
    }
    // When this mode is already being walked, the busy marks stand as they are; start is called
    // either way.
    if (!s.scans->running(libraryMode_)) {
        s.scanBusy = true;
        s.scanMode = libraryMode_;
    }
    s.scans->start(libraryMode_, scanRoots());
}

// The walk always runs on a thread of its own, so the window never waits for a disk.
void LibraryController::scanLibrary() {
    if (libraryPlaces_.isEmpty()) return;
    scanLibraryAsync();
}

void LibraryController::rescanLibraryFresh() {
    // The probe answers later through the event loop, so the scan started below uses the drives
    // known now.
    if (libraryMode_ == QLatin1String("drives")) startDrivesProbe();
    // A fresh scan brings hidden sessions back; the undo point lets the user return to the old
    // list.
    if (!hiddenFiles_.isEmpty()) {
        pushUndo();
        hiddenFiles_.clear();
        saveConfig();
    }
    scanLibraryAsync();
}

// Stops the walk of the mode on show; one running for the other mode goes on.
void LibraryController::cancelScan() { lib().scans->cancel(libraryMode_); }

void LibraryController::onScanDelivered(const QString& mode, std::shared_ptr<duzeza::ScanOut> out) {
    duzeza::LibState& s = lib();
    // A walk can end after the user has switched modes. A result for the mode on show is derived
    // at once; one for the other mode is parked in its saved slot.
    if (mode == libraryMode_) {
        s.scanMode = mode;
        // Swapping avoids copying long lists; the old ones leave with the delivered object.
        std::swap(s.live.foundFiles, out->foundFiles);
        std::swap(s.live.ownFiles, out->ownFiles);
        std::swap(s.live.fileTimes, out->fileTimes);
        std::swap(s.live.limitedPlaces, out->limitedPlaces);
        s.live.generation = ++s.generationCounter;
        s.live.backupCount = out->backups;
        s.live.scanned = true;
        // Must be set before the rebuild: endScan does nothing without it, and a rescan asked for
        // meanwhile checks it to know that it has to wait.
        s.awaitingDerive = true;
        rebuildLibraryView();
        // A long list is still being derived on its thread, whose finish handler calls endScan
        // later. A short one has already been derived inside rebuildLibraryView, and endScan has
        // cleared the flag.
        if (s.deriving || !s.awaitingDerive) return;
        s.awaitingDerive = false;
        s.scanBusy = s.scans->anyInFlight();
        s.scanMode.clear();
        emit libraryChanged();
        return;
    }
    duzeza::LibSlot& slot = s.saved[slot_of(mode)];
    std::swap(slot.foundFiles, out->foundFiles);
    std::swap(slot.ownFiles, out->ownFiles);
    std::swap(slot.fileTimes, out->fileTimes);
    std::swap(slot.limitedPlaces, out->limitedPlaces);
    slot.generation = ++s.generationCounter;
    slot.backupCount = out->backups;
    slot.scanned = true;
    // Dropping the old view makes setLibraryMode see that there is nothing valid and derive from
    // the new files when this mode comes back.
    slot.view = duzeza::LibDerived{};
    s.scanBusy = s.scans->anyInFlight() || s.awaitingDerive;
    if (!s.scanBusy) s.scanMode.clear();
}

// Closes a scan once its result is on screen. Rebuilds that have nothing to do with a scan call it
// too, and return at the first test.
void LibraryController::endScan() {
    duzeza::LibState& s = lib();
    if (!s.awaitingDerive) return;
    s.awaitingDerive = false;
    s.scanBusy = s.scans->anyInFlight();
    s.scanMode.clear();
    emit scanningChanged();
    if (s.rescanAfterDerive) {
        // Cleared before the new scan starts, so one held-back request leads to one rescan.
        s.rescanAfterDerive = false;
        scanLibraryAsync();
    }
}

// --- Rebuild cycle -----------------------------------------------------------------------------

std::shared_ptr<duzeza::LibInputs> LibraryController::libInputs() const {
    const duzeza::LibState& s = lib();
    auto in = std::make_shared<duzeza::LibInputs>();
    in->found = s.live.foundFiles;
    in->ownFound = s.live.ownFiles;
    std::vector<std::u16string> outputs;
    for (const QString& output : conversionOutputs()) {
        outputs.push_back(output.toStdU16String());
        if (!output.isEmpty()) in->convOutputs.push_back(slashed(output));
    }
    in->fileTimes = s.live.fileTimes;
    in->options = s.options;
    in->typeFilter = typeFilter_.toStdString();
    in->filter = duzeza::ascii_lower(s.filter);
    in->placeFilter = placeFilter_.isEmpty() ? std::string() : duzeza::path_key(slashed(placeFilter_));
    for (const QString& d : hiddenDaws_) in->hiddenDaws.push_back(d.toStdString());
    in->grouped = groupByFolder_;
    in->sort = librarySort_;
    for (const QString& p : libraryPlaces_) in->places.push_back(slashed(p));
    in->root = slashed(libraryRoot_);
    in->wantKey = wantKey();
    in->scanKey = duzeza::scan_key_of(s.live.generation, s.options, outputs);
    // Holds the generation, places and root but no filter, sort or type, so it stays the same when
    // just those change.
    in->placeKey = std::to_string(s.live.generation) + "|M" + libraryPlaces_.join('\n').toStdString() + "|R" +
                   libraryRoot_.toStdString();
    return in;
}

// A fingerprint of what the view depends on; a view is current exactly when its key equals this. A
// new input to the view must be added both here and in libInputs, or rebuildLibraryView would take
// an old view for a current one.
std::string LibraryController::wantKey() const {
    const duzeza::LibState& s = lib();
    std::vector<std::u16string> outputs;
    for (const QString& output : conversionOutputs()) outputs.push_back(output.toStdU16String());
    std::string key = duzeza::scan_key_of(s.live.generation, s.options, outputs);
    key += "|T" + typeFilter_.toStdString();
    key += "|D" + hiddenDaws_.join(';').toStdString();
    key += "|F" + s.filter;
    key += "|P" + placeFilter_.toStdString();
    // Sort 2 with folder grouping gives "|S2F-", sort 0 without it "|S0A-".
    key += "|S" + std::to_string(librarySort_) + (groupByFolder_ ? "F" : "A") + "-";
    key += "|M" + libraryPlaces_.join('\n').toStdString();
    key += "|R" + libraryRoot_.toStdString();
    return key;
}

void LibraryController::rebuildLibraryView() {
    duzeza::LibState& s = lib();
    // The options are filled in first because scan_key_of reads them; comparing before that would
    // test against the previous switches.
    s.options.showBackups = showBackups_;
    s.options.showHidden = showHidden_;
    s.options.showOwn = showOwnOutput_;
    s.options.hidden.clear();
    for (const QString& h : hiddenFiles_) s.options.hidden.push_back(h.toStdString());
    s.options.only = libraryOnly_ != 0 && (showBackups_ || showHidden_ || showOwnOutput_);
    // Nothing the view depends on has changed, so the rows are just put on screen again and a
    // waiting scan is closed.
    if (s.live.view.valid && s.live.view.key == wantKey()) {
        finishRebuild();
        endScan();
        return;
    }
    // One derivation at a time. The running one compares its key when it finishes and calls this
    // method again if the inputs have moved on, so the request is not lost.
    if (s.deriving) return;
    startDerive();
}

void LibraryController::startDerive() {
    duzeza::LibState& s = lib();
    std::shared_ptr<duzeza::LibInputs> in = libInputs();
    // Hands the cached entries over instead of copying them. The live view loses them, so its key
    // and valid mark are cleared along with them.
    std::swap(in->entries, s.live.view.entries);
    in->entriesKey = s.live.view.entriesKey;
    s.live.view.entriesKey.clear();
    in->entriesValid = s.live.view.entriesValid;
    s.live.view.entriesValid = false;
    // Copied, not moved: placeCount and libraryDrives still read the live counts while the worker
    // runs.
    in->placeCounts = s.live.view.placeCounts;
    in->placeCountsKey = s.live.view.placeCountsKey;

    // Up to and including 20000 files the view is derived right here and is on screen when the
    // call returns; from 20001 on it goes to a thread.
    if (in->found.size() <= 20000) {
        duzeza::LibDerived d;
        duzeza::compute_library(*in, d);
        d.key = in->wantKey;
        d.valid = true;
        swapDerived(d);
        finishRebuild();
        endScan();
        return;
    }

    s.deriving = true;
    s.derivingMode = libraryMode_;
    // Written by the worker and read after the thread's finished signal, so the two sides do not
    // touch it at the same time.
    auto record = std::make_shared<duzeza::LibDerived>();
    QThread* thread = QThread::create([in, record]() mutable {
        duzeza::compute_library(*in, *record);
        // The key is the one taken when the inputs were copied. Changes made during the run thus
        // show up as a mismatch with wantKey.
        record->key = in->wantKey;
        record->valid = true;
        // Lets go of the worker's hold on the copied inputs, so the long lists can be freed on
        // this thread.
        in.reset();
    });
    s.deriveThread = thread;
    const QString mode = libraryMode_;
    connect(
        thread, &QThread::finished, this,
        [this, record, thread, mode]() mutable {
            duzeza::LibState& st = lib();
            // Cleared first, because rebuildLibraryView below returns early while it is set.
            st.deriving = false;
            st.derivingMode.clear();
            if (mode == libraryMode_) {
                // A result whose inputs have changed meanwhile is not shown; the check further
                // down starts a new derivation.
                if (record->key == wantKey()) {
                    swapDerived(*record);
                    finishRebuild();
                }
            } else {
                // The user has switched modes, so the view is kept in the other mode's slot. Its
                // key is checked by setLibraryMode on the way back.
                std::swap(st.saved[slot_of(mode)].view, *record);
            }
            if (!st.live.view.valid || st.live.view.key != wantKey()) rebuildLibraryView();
            QThreadPool::globalInstance()->start([record]() mutable { record.reset(); });
            record.reset();
            thread->deleteLater();
            // The rebuild above may have started another derivation; the scan then ends with that
            // one.
            if (!st.deriving) endScan();
            emit scanningChanged();
        },
        Qt::QueuedConnection);
    // The application waits for the worker before it quits. With the thread as context, the
    // connection goes away when the thread object is deleted.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, thread, [thread] { thread->wait(); });
    thread->start(QThread::InheritPriority);
    emit scanningChanged();
}

// The caller's object is left holding the previous view. The place cache and the list of own
// outputs are copied on into the shared state, and libInputs passes those options to the next
// derivation.
void LibraryController::swapDerived(duzeza::LibDerived& d) {
    duzeza::LibState& s = lib();
    std::swap(s.live.view, d);
    s.placeCache = s.live.view.placeCache;
    s.options.ownOutputs = s.live.view.ownOutputs;
}

void LibraryController::finishRebuild() {
    duzeza::LibState& s = lib();
    // Row numbers change with the new rows, so the cursor is dropped instead of pointing at some
    // other session.
    if (libraryCurrent_ != -1) {
        libraryCurrent_ = -1;
        emit libraryCurrentChanged();
    }
    s.shownBuckets.clear();
    // Has to come before computeShown, which walks the sections made here.
    buildSections();
    if (s.settleTimer) s.settleTimer->stop();
    computeShown(s.shown);
    s.freshFirst = s.freshEnd = 0;
    duzeza::LibDerived& v = s.live.view;
    s.shownBuckets.resize(s.shown.size());
    std::vector<duzeza::SessionEntry> rows;
    rows.reserve(s.shown.size());
    for (std::size_t i = 0; i < s.shown.size(); ++i) {
        // shown maps a model row to a position in the derived rows, which also include rows hidden
        // by folds.
        const std::int32_t pos = s.shown[i];
        const std::int32_t b = v.rowBucket[static_cast<std::size_t>(pos)];
        s.shownBuckets[i] = b;
        // Notes the model row on which the bucket starts. If bucket 0 is folded with rows 0 to 4
        // and bucket 1 starts at position 5, shown begins 0, 5, 6 and bucket 1 gets firstRow 1.
        if (v.buckets[static_cast<std::size_t>(b)].first == pos)
            v.buckets[static_cast<std::size_t>(b)].firstRow = static_cast<std::int32_t>(i);
        rows.push_back(v.rows[static_cast<std::size_t>(pos)]);
    }
    libraryModel_.set(rows);
    s.geomKey.clear();
    ++s.folderRev;
    emit foldersChanged();
    emit libraryChanged();
}

// Cuts the derived rows into runs of neighbours with the same bucket and folder. It does not sort,
// so equal rows that are apart make separate sections. Without grouping, buckets 0, 0, 0, 1 give a
// section of three rows from position 0 and one of a single row from position 3, and rowSections
// becomes 0, 0, 0, 1.
void LibraryController::buildSections() {
    duzeza::LibState& s = lib();
    const duzeza::LibDerived& v = s.live.view;
    s.sections.clear();
    s.rowSections.assign(v.rows.size(), 0);
    for (std::size_t pos = 0; pos < v.rows.size(); ++pos) {
        const std::int32_t bucket = v.rowBucket[pos];
        const std::string folder = groupByFolder_ ? duzeza::project_dir_of(v.rows[pos].folderPath) : std::string();
        if (!s.sections.empty() && s.sections.back().bucket == bucket && s.sections.back().folder == folder) {
            ++s.sections.back().count;
        } else {
            duzeza::LibSection sec;
            sec.bucket = bucket;
            sec.first = static_cast<std::int32_t>(pos);
            sec.folder = folder;
            sec.key = v.buckets[static_cast<std::size_t>(bucket)].daw + "|" + folder;
            if (groupByFolder_) {
                sec.headers = folderPlace(folder).headers;
                auto it = v.headerLines.find(sec.key);
                if (it != v.headerLines.end()) sec.headerLines = it->second;
            }
            sec.count = 1;
            s.sections.push_back(std::move(sec));
        }
        s.rowSections[pos] = static_cast<std::int32_t>(s.sections.size() - 1);
    }
}

// Picks the positions that get a model row. A fold does not remove its group entirely: one row
// stays behind to stand for the closed bucket, header or folder.
void LibraryController::computeShown(std::vector<std::int32_t>& out) const {
    const duzeza::LibState& s = lib();
    const duzeza::LibDerived& v = s.live.view;
    out.clear();
    // The fold state is asked once per bucket, since a bucket can span many sections.
    std::vector<char> open(v.buckets.size());
    for (std::size_t b = 0; b < v.buckets.size(); ++b) open[b] = bucketOpenNow(v.buckets[b].daw);
    for (const duzeza::LibSection& sec : s.sections) {
        const duzeza::LibBucket& b = v.buckets[static_cast<std::size_t>(sec.bucket)];
        // True for the section that contains the bucket's first row. For first 5, a section from 5
        // with 3 rows qualifies, as 5 lies in 5 to 7; one from 8 does not.
        const bool holdsFirst = b.first >= sec.first && b.first < sec.first + sec.count;
        // A closed bucket keeps its first row and skips the rest, whatever its folders look like.
        if (!open[static_cast<std::size_t>(sec.bucket)]) {
            if (holdsFirst) out.push_back(b.first);
            continue;
        }
        if (!groupByFolder_) {
            for (std::int32_t i = 0; i < sec.count; ++i) out.push_back(sec.first + i);
            continue;
        }
        const std::string prefix = b.daw + "|";
        const bool underClosed = std::any_of(sec.headers.begin(), sec.headers.end(),
                                             [&](const std::string& h) { return headerClosed(prefix + h); });
        // Below a closed header the section gives at most one row: when it holds the bucket's
        // first row, or when one of its own header lines is still to be shown. Otherwise it
        // vanishes.
        if (underClosed) {
            if (holdsFirst) {
                out.push_back(sec.first);
            } else {
                for (const std::string& line : sec.headerLines)
                    if (const_cast<LibraryController*>(this)->headerShown(qs(prefix + line), 0)) {
                        out.push_back(sec.first);
                        break;
                    }
            }
            continue;
        }
        // A collapsed folder is represented by its first row.
        if (const_cast<LibraryController*>(this)->isCollapsed(qs(sec.key))) {
            out.push_back(sec.first);
            continue;
        }
        for (std::int32_t i = 0; i < sec.count; ++i) out.push_back(sec.first + i);
    }
}

// --- Plain members, the cursor and the type filter ---------------------------------------------

void LibraryController::moveLibraryCurrent(int delta) {
    const int c = libraryModel_.rowCount();
    if (c == 0) return;
    // The direction counts just when there is a cursor; without one the search starts at row 0 and
    // goes down.
    const bool up = libraryCurrent_ >= 0 && delta < 0;
    int row = 0;
    if (libraryCurrent_ >= 0) {
        // Leaving either end jumps to the other end, whatever the size of the step. With 5 rows,
        // row 4 plus 1 gives row 0, and row 1 minus 3 gives row 4.
        row = libraryCurrent_ + delta;
        if (row < 0) row = c - 1;
        if (row >= c) row = 0;
    }
    // Steps over rows of closed buckets in the direction of travel, wrapping round. The counter
    // stops it after one full turn, and if no bucket is open the cursor stays where it was.
    for (int k = 0; k < c && !rowInOpenBucket(row); ++k) row = up ? (row == 0 ? c - 1 : row - 1) : (row + 1) % c;
    if (!rowInOpenBucket(row)) return;
    setLibraryCurrent(row);
}

QString LibraryController::libraryRoot() const { return libraryRoot_; }
QStringList LibraryController::libraryPlaces() const { return libraryPlaces_; }
QString LibraryController::placeFilter() const { return placeFilter_; }
QString LibraryController::libraryMode() const { return libraryMode_; }
int LibraryController::hiddenDawCount() const { return static_cast<int>(hiddenDaws_.size()); }
QString LibraryController::fastSearchState() const { return fastSearchState_; }
bool LibraryController::showBackups() const { return showBackups_; }
bool LibraryController::showHidden() const { return showHidden_; }
bool LibraryController::showOwnOutput() const { return showOwnOutput_; }
int LibraryController::libraryOnly() const { return libraryOnly_; }
bool LibraryController::groupByFolder() const { return groupByFolder_; }
int LibraryController::librarySort() const { return librarySort_; }
int LibraryController::libraryCurrent() const { return libraryCurrent_; }
QString LibraryController::typeFilter() const { return typeFilter_; }

void LibraryController::setShowOwnOutput(bool v) {
    if (v == showOwnOutput_) return;
    showOwnOutput_ = v;
    if (!showBackups_ && !showHidden_ && !v) libraryOnly_ = 0;
    saveConfig();
    emit libraryChanged();
    QTimer::singleShot(30, this, &LibraryController::rebuildLibraryView);
}
void LibraryController::setLibraryCurrent(int i) {
    int rows = libraryModel_.rowCount();
    // Too large an index lands on the last row. A negative one, or an empty model, where rows - 1
    // is -1, gives -1, meaning no cursor.
    int v = std::min(i, rows - 1);
    if (v < 0) v = -1;
    if (v == libraryCurrent_) return;
    libraryCurrent_ = v;
    emit libraryCurrentChanged();
}

void LibraryController::setTypeFilter(const QString& v) {
    // Accepts a single known type; any other text clears the filter. Combinations such as
    // "zud;pts" come from setTypeShown.
    QString stored = (v == "zud" || v == "ptf" || v == "pts") ? v : QString();
    if (stored == typeFilter_) return;
    typeFilter_ = stored;
    rebuildLibraryView();
}

bool LibraryController::dawShown(const QString& daw) { return !hiddenDaws_.contains(daw); }

bool LibraryController::typeShown(const QString& ext) {
    // With no filter no type counts as picked. setTypeShown builds on that: switching "ptf" on
    // from there gives the filter "ptf" alone.
    if (typeFilter_.isEmpty()) return false;
    // The added semicolons make whole entries match: "zud;pts" becomes ";zud;pts;", which contains
    // ";pts;" but not ";pt;".
    return (";" + typeFilter_ + ";").contains(";" + ext + ";");
}

void LibraryController::setTypeShown(const QString& ext, bool on) {
    QStringList taken;
    for (const char* t : TYPES)
        if (ext == t ? on : typeShown(t)) taken << t;
    // Picking all three types is the same as no filter and is stored as empty. With "pts" set,
    // switching "zud" on gives "zud;pts"; adding "ptf" then clears the filter.
    QString f = taken.size() == 3 ? QString() : taken.join(';');
    if (f == typeFilter_) return;
    typeFilter_ = f;
    rebuildLibraryView();
}
