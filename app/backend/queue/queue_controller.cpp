// The queue's per-row texts and caches, output collisions, adding sessions, and the queue
// file "queue.tsv".
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <cstdio>

#include "app/backend/queue/queue_controller.hpp"
#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_files.hpp"
#include "app/backend/history/duzeza_history.hpp"
#include "app/state/duzeza_paths.hpp"
#include "app/state/duzeza_settings.hpp"
#include "app/state/duzeza_sniff.hpp"
#include "app/state/duzeza_queue_file.hpp"

namespace {

// Turns the queue's rows into what the list shows, and carries sessions from the outside into the
// queue and on to disk. Dropped, pasted and handed-in paths all end in addPaths, which looks at
// each file's head, tries the add on a copy and then inserts the rows under the model's notices.
// queueStale marks the derived data as out of date, and it is worked out again only when asked
// for. queueChanged starts the delayed save to queue.tsv, which loadQueue reads back. setPeers has
// to run before anything that uses the run or the host.
std::string u8(const QString& s) { return s.toStdString(); }
QString qs(const std::string& s) { return QString::fromStdString(s); }
QString native(const std::string& s) { return QDir::toNativeSeparators(qs(s)); }

const QString SEP = QStringLiteral(" \u00b7 ");
// Stands between the counts and the note when stateText returns both in one string.
const QChar UNIT(0x1f);

// Only s is lowered, so tail has to be given in lower case. A string shorter than the tail gives
// false.
bool ends_with_ci(const std::string& s, const char* tail) {
    const std::string low = duzeza::ascii_lower(s);
    const std::string t = tail;
    return low.size() >= t.size() && low.compare(low.size() - t.size(), t.size(), t) == 0;
}

// A path in "/" form with doubled separators collapsed after its first two characters.
std::string collapse_separators(const std::string& path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        const bool sep = c == '/' || c == '\\';
        // The first two characters are kept as they are, so a network path keeps its leading pair:
        // "//srv//a" becomes "//srv/a", while "/s//a" becomes "/s/a". Of a mixed pair the first
        // separator stays.
        if (i >= 2 && sep && !out.empty() && (out.back() == '/' || out.back() == '\\')) continue;
        out += c;
    }
    return out;
}

// Gives one spelling per path for adding and for allQueued, which compares by text. Backslashes
// turn into slashes on Windows only; elsewhere they can be part of a file name.
std::string path_form(const QString& p) { return collapse_separators(u8(QDir::fromNativeSeparators(p))); }

// The movie files in the "Video Files" folder beside a session's audio folder.
void video_files_beside(const std::string& audio_dir, std::vector<std::string>& out) {
    static const char* const EXTS[] = {".mov", ".mp4", ".m4v", ".avi", ".mxf", ".mkv", ".r3d", ".braw", ".wmv"};
    const QDir dir(qs(duzeza::path_dir(audio_dir) + "/Video Files"));
    if (!dir.exists()) return;
    // Hidden files count too, but subfolders are not entered. Found files are appended, so what
    // the caller already gathered stays in the list.
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
        const std::string name = duzeza::ascii_lower(u8(fi.fileName()));
        for (const char* e : EXTS)
            if (ends_with_ci(name, e)) {
                out.push_back(u8(fi.filePath()));
                break;
            }
    }
}

}  // namespace

// --- Construction ---------------------------------------------------------------------------

QueueController::QueueController(SettingsController& settings, HistoryController& history, LibraryController& library,
                                 QObject* parent)
    : QObject(parent),
      settings_(settings),
      history_(history),
      library_(library),
      queueModel_(rowFacts()) {
    // The end of a burst of bulk changes.
    bulkEndTimer_.setSingleShot(true);
    // An interval of 0 fires once control is back in the event loop, so all changes made in one go
    // share a single end.
    bulkEndTimer_.setInterval(0);
    connect(&bulkEndTimer_, &QTimer::timeout, this, [this] {
        bulkQueueChange_ = false;
        emit bulkQueueChangeChanged();
    });

    // A burst of queue changes is saved 600 ms after its first change.
    queueSaveTimer_.setSingleShot(true);
    queueSaveTimer_.setInterval(600);
    connect(&queueSaveTimer_, &QTimer::timeout, this, &QueueController::saveQueue);
    // A running timer is left alone. Restarting it on each change would let a steady stream of
    // changes put the save off without end.
    connect(this, &QueueController::queueChanged, this, [this] {
        if (!queueSaveTimer_.isActive()) queueSaveTimer_.start();
    });

    // Row notices of the model make the collisions stale; every queue change advances the
    // bucket revision and notes the folds.
    auto stale = [this] { collisionsFresh_ = false; };
    connect(&queueModel_, &QAbstractItemModel::rowsAboutToBeInserted, this, stale);
    connect(&queueModel_, &QAbstractItemModel::rowsInserted, this, stale);
    connect(&queueModel_, &QAbstractItemModel::rowsAboutToBeRemoved, this, stale);
    connect(&queueModel_, &QAbstractItemModel::rowsRemoved, this, stale);
    connect(&queueModel_, &QAbstractItemModel::rowsMoved, this, stale);
    connect(&queueModel_, &QAbstractItemModel::modelReset, this, stale);
    connect(this, &QueueController::queueChanged, this, [this] {
        ++bucketRev_;
        QString folds;
        for (const std::string& b : queue_.buckets())
            if (queue_.folded(b)) folds += QString::fromStdString(b) + " ";
        // The names of the folded buckets, joined in bucket order, serve as a fingerprint. The
        // signal goes out only when it differs from the last one, not at each queue change.
        if (folds != notedFolds_) {
            notedFolds_ = folds;
            emit bucketFoldsChanged();
        }
    });

    // The pre-flight sweep, not started here.
    preflightTimer_.setInterval(420);
    connect(&preflightTimer_, &QTimer::timeout, this, &QueueController::preflightTick);
}

QueueController::~QueueController() = default;

// Stores addresses only and takes no ownership. queueBytesText, writeQueueFile, loadQueue and
// openPath use these pointers without a null check, so both peers must be set first and must
// outlive their use here.
void QueueController::setPeers(QueueRuns& runs, QueueHost& host) {
    runs_ = &runs;
    host_ = &host;
}

// --- What the settings, the history, the library and a run ask of the queue ---------------

void QueueController::tellRunChanged() { queueModel_.runChanged_(); }
void QueueController::tellQueueChanged() { emit queueChanged(); }
void QueueController::tellRowChanged(int row) { queueModel_.rowChanged(row); }
void QueueController::showQueueNotice(const QString& text) { emit queueNotice(text); }

// Compares a push counter before and after, because pushUndo may take no step. The result points
// at the trash list of the step just taken, to be filled by the caller before the undo stack
// changes again; null means there is no new step to fill.
std::vector<TrashedItem>* QueueController::takeUndoStep() {
    const long long pushesBefore = undoPushes_;
    pushUndo();
    return undoPushes_ > pushesBefore && canUndo() ? &lastUndoTrash() : nullptr;
}

void QueueController::dropConversionAnchor() { setSelectAnchor(1, -1); }
int QueueController::timesQueued(const std::string& path) const { return static_cast<int>(queue_.count_of(path)); }
void QueueController::schedulePreflightOf(int row) { schedulePreflight(row); }

// Waiting rows, timer and tallies are dropped together, so that a later sweep doesn't go on
// counting from the old totals.
void QueueController::stopPreflight() {
    preflightRows_.clear();
    preflightTimer_.stop();
    preflightCounts_.clear();
    preflightTotal_ = 0;
}

void QueueController::forgetRunWeights() { runWeights_.clear(); }
// The next mediaBytesFor call reads the disk again. Until then queueBytesText, which only looks
// into this cache, counts nothing for these folders.
void QueueController::forgetMediaBytes() { mediaBytesCache_.clear(); }

QObject* QueueController::queueModel() const { return const_cast<QueueModel*>(&queueModel_); }
int QueueController::bucketRev() const { return bucketRev_; }
int QueueController::presetRev() const { return presetRev_; }
bool QueueController::bulkQueueChange() const { return bulkQueueChange_; }
std::string QueueController::presetsPath() const { return settings_.dataDir() + "/presets.tsv"; }

// Takes the complete new list, not a change to it. The file is written before the revision goes
// up, and the signal to listeners is not sent from here.
void QueueController::replacePresets(std::vector<Preset> list) {
    presets_ = std::move(list);
    savePresetsFile();
    ++presetRev_;
}

// Runs in the constructor's initialiser list, before the constructor's body. The functions only
// capture this at that point and must not be called until the controller is fully built.
QueueRowFacts QueueController::rowFacts() {
    QueueRowFacts f;
    f.queue = [this]() -> duzeza::Queue& { return queue_; };
    f.stale = [this] { queueStale(); };
    f.stateText = [this](int row) { return stateText(row); };
    f.bytesText = [this](const std::string& path) { return bytesText(mediaBytesFor(path)); };
    f.collides = [this](int row) { return rowCollides(row); };
    f.seeded = [this](const std::string& path) { return seeded(path); };
    f.sharedCount = [this](int row) { return sharedCount(row); };
    f.overridesText = [this](int row) { return overridesText(row); };
    f.marked = [this](int row) { return queueMarked(row); };
    f.dests = [this](int row) { return rowDests(row); };
    return f;
}


// The revision makes sharedCount count again and the flag makes collisionsNow look again. Code
// that changes rows without the model's notices has to call this, or both go on giving old
// answers.
void QueueController::queueStale() {
    ++queueRevision_;
    collisionsFresh_ = false;
}


// Rows in state 5 return to 0, lose their note and are scheduled for another pre-flight. Rows in
// other states are left untouched.
void QueueController::resetFailedRows() {
    for (std::size_t i = 0; i < queue_.rows.size(); ++i) {
        duzeza::QueueRow& r = queue_.rows[i];
        if (r.state != 5) continue;
        r.state = 0;
        r.note.clear();
        queueModel_.rowChanged(static_cast<int>(i));
        schedulePreflight(static_cast<int>(i));
    }
}

QString QueueController::destDisplay() const { return settings_.destDescribe(queue_.dest_mode); }

QString QueueController::queueBytesText() const {
    long long sum = 0;
    // Adds up per group of rows with the same audio folder, not per row: two sessions sharing a
    // folder of 4 GB add 4 GB, not 8. A folder that hasn't been measured yet adds nothing.
    for (const duzeza::MediaShare& g : queue_.media_sharing())
        if (auto it = mediaBytesCache_.find(duzeza::ascii_lower(g.audio)); it != mediaBytesCache_.end()) sum += it->second;
    sum += runs_->converterCopyBytes();
    return bytesText(sum);
}


// --- Per-row texts and caches ---------------------------------------------------------------

QString QueueController::stateText(int row) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return {};
    const duzeza::QueueRow& r = queue_.rows[static_cast<std::size_t>(row)];
    // Tested before the state, so a row whose source can't be read says so whatever its state.
    if (!duzeza::daw_reads(r.source, false)) return "No converter for " + dawName(qs(r.source)) + " yet";
    switch (r.state) {
    case duzeza::RowChecking: return QStringLiteral("Checking\u2026");
    case duzeza::RowReady: {
        QString counts = rowCounts(r.path);
        return counts.isEmpty() ? QStringLiteral("Ready") : counts;
    }
    case duzeza::RowAttention: {
        const QString counts = rowCounts(r.path);
        // A parsed seeded report takes the place of the row's own note; the note is used only
        // without one.
        const SeededReport s = seeded(r.path);
        if (s.parsed) return counts + UNIT + seedNoteText(s);
        return counts.isEmpty() ? qs(r.note) : counts + UNIT + qs(r.note);
    }
    case duzeza::RowConverted: return QStringLiteral("Converted");
    case duzeza::RowFailed: return qs(r.note);
    case duzeza::RowConverting: return QStringLiteral("Converting\u2026");
    default: return {};
    }
}

QString QueueController::bytesText(long long bytes) { return duzeza::bytes_text(bytes); }

long long QueueController::mediaBytesFor(const std::string& path) {
    // REAPER projects are measured by rppMediaBytes and don't use the folder cache below.
    if (const duzeza::Daw* d = duzeza::daw_of_file(path); d && std::string(d->id) == "reaper") return rppMediaBytes(path);
    const std::string audio = duzeza::audio_dir_of(path);
    // The key is the lower-cased audio folder, so sessions that share a folder are measured once,
    // also when they spell it in different case.
    const std::string key = duzeza::ascii_lower(audio);
    if (auto it = mediaBytesCache_.find(key); it != mediaBytesCache_.end()) return it->second;
    std::vector<std::string> files;
    duzeza::RealDirLister lister;
    // The limits keep a huge or deep folder from holding up the program; beyond them the total
    // covers only a part of the files.
    lister.max_files = 200000;
    lister.max_depth = 2;
    lister.list_files(audio, files);
    video_files_beside(audio, files);
    long long total = 0;
    for (const std::string& f : files) {
        long long size = 0, mtime = 0;
        // A file that can't be queried is passed over and the sum goes on without it.
        if (duzeza::file_stat(f, size, mtime) && size > 0) total += size;
    }
    // A total of 0 is stored too. A folder that fills up later keeps showing 0 until the cache is
    // cleared.
    mediaBytesCache_[key] = total;
    return total;
}

bool QueueController::rowCollides(int row) {
    if (settings_.destinationUnset()) return false;
    // Has to come before the range check, because it brings collidingRows_ to the current number
    // of rows.
    collisionsNow();
    if (row < 0 || row >= static_cast<int>(collidingRows_.size())) return false;
    return collidingRows_[static_cast<std::size_t>(row)] != 0;
}

int QueueController::sharedCount(int row) {
    // Counts once per queue revision and answers from the list after that. A row outside all
    // groups keeps 1; three rows in one group get 3 each. A row number out of range gives 1 as
    // well.
    if (sharedCountsRevision_ != queueRevision_) {
        sharedCounts_.assign(queue_.rows.size(), 1);
        for (const duzeza::MediaShare& g : queue_.media_sharing())
            for (std::size_t r : g.rows)
                if (r < sharedCounts_.size()) sharedCounts_[r] = static_cast<int>(g.rows.size());
        sharedCountsRevision_ = queueRevision_;
    }
    if (row < 0 || row >= static_cast<int>(sharedCounts_.size())) return 1;
    return sharedCounts_[static_cast<std::size_t>(row)];
}

QString QueueController::overridesText(int row) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return {};
    const duzeza::QueueRow& r = queue_.rows[static_cast<std::size_t>(row)];
    QStringList parts;
    // The row's value and the global one go through the same wording, so they can be compared, as
    // in "Bypassed plug-ins: Left out (global ...)". The folders below have no global part.
    for (const auto& [key, value] : r.overrides)
        parts << qs(duzeza::settingTitle(key)) + ": " + qs(duzeza::settingValueText(key, value)) + " (global " +
                     qs(duzeza::settingValueText(key, u8(settings_.globalSetting(qs(key))))) + ")";
    if (!r.dest_folder.empty()) parts << "Save to: " + native(r.dest_folder);
    if (!r.report_folder.empty()) parts << "Report: " + native(r.report_folder);
    return parts.join(SEP);
}

QStringList QueueController::rowDests(int row) {
    QStringList out;
    // A negative number must stop here, since the cast below would turn it into a huge index.
    if (row < 0) return out;
    for (const std::string& d : queue_.row_dests(static_cast<std::size_t>(row))) out << qs(d);
    return out;
}

// --- Collisions -----------------------------------------------------------------------------

const std::vector<duzeza::Collision>& QueueController::collisionsNow() {
    // The size test also catches rows added or removed without a notice. Both rows of each
    // collision are flagged. The returned reference leads to the cached list, which the next
    // rebuild overwrites.
    if (!collisionsFresh_ || collidingRows_.size() != queue_.rows.size()) {
        collisionList_ = queue_.collisions();
        collidingRows_.assign(queue_.rows.size(), 0);
        for (const duzeza::Collision& c : collisionList_) {
            if (c.first_row < collidingRows_.size()) collidingRows_[c.first_row] = 1;
            if (c.row < collidingRows_.size()) collidingRows_[c.row] = 1;
        }
        collisionsFresh_ = true;
    }
    return collisionList_;
}

// Counts collisions, not rows: collisions of rows 0 and 1 and of rows 0 and 2 make 2 here, while
// collisionRowCount gives 3.
int QueueController::countCollisions() {
    if (settings_.destinationUnset()) return 0;
    return static_cast<int>(collisionsNow().size());
}

int QueueController::collisionCount() const { return const_cast<QueueController*>(this)->countCollisions(); }

int QueueController::collisionRowCount() const {
    // The getter is const, but the answer may first have to be worked out and stored, hence the
    // cast.
    auto* self = const_cast<QueueController*>(this);
    if (settings_.destinationUnset()) return 0;
    self->collisionsNow();
    return static_cast<int>(std::count(collidingRows_.begin(), collidingRows_.end(), 1));
}

// Looks for the nearest colliding row below the given one and wraps round at the end. With rows 2,
// 5 and 9, after 5 comes 9, after 9 comes 2, and -1 starts at 2. The result is -1 when nothing
// collides.
int QueueController::nextCollisionRow(int after) {
    std::vector<int> rows;
    for (const duzeza::Collision& c : collisionsNow()) {
        rows.push_back(static_cast<int>(c.first_row));
        rows.push_back(static_cast<int>(c.row));
    }
    if (rows.empty()) return -1;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int r : rows)
        if (r > after) return r;
    return rows.front();
}

// Replaces the earlier marks instead of adding to them. With no destination set nothing can
// collide, so the marks just end up empty.
void QueueController::markAllCollisions() {
    queueMarks_.clear();
    if (!settings_.destinationUnset()) {
        collisionsNow();
        for (std::size_t i = 0; i < collidingRows_.size(); ++i)
            if (collidingRows_[i]) queueMarks_.push_back(static_cast<int>(i));
    }
    queueModel_.runChanged_();
    queueModel_.marksChanged_();
    emit queueChanged();
}

// --- Adding sessions ------------------------------------------------------------------------

void QueueController::addPaths(const QStringList& paths) {
    if (queueLocked()) return;
    QStringList older, refusedLines;
    std::vector<std::string> handed;
    std::vector<duzeza::SniffResult> results;
    for (const QString& given : paths) {
        const std::string path = path_form(given);
        // These endings are not handed to the queue. Their names are collected and reported in one
        // signal at the end.
        if (ends_with_ci(path, ".ptf") || ends_with_ci(path, ".pts")) {
            older << QFileInfo(given).fileName();
            continue;
        }
        // A file of a known program that can't be read yet is passed over without a message.
        if (const duzeza::Daw* of = duzeza::daw_of_file(path); of && !duzeza::daw_reads(of->id, false)) continue;
        unsigned char head[64];
        const std::size_t n = duzeza::read_head(path, head, sizeof head);
        duzeza::SniffResult s;
        bool refuse = false;
        if (const duzeza::Daw* d = duzeza::daw_for_path(path, false)) {
            const std::string id = d->id;
            // Too short or foreign content under a known ending is refused. Unknown content is
            // taken as a match, except for "protools" and "reaper", where Unknown is passed on as
            // it is.
            s = duzeza::sniff_for(id, head, n);
            if (s == duzeza::SniffResult::TooShort || s == duzeza::SniffResult::Foreign)
                refuse = true;
            else if (s == duzeza::SniffResult::Unknown && id != "protools" && id != "reaper")
                s = duzeza::SniffResult::Match;
        } else {
            // Without a known ending the content alone decides, and a head too short to judge
            // counts as Foreign. No refusal line is written for such a file.
            s = duzeza::sniff_session(head, n);
            if (s == duzeza::SniffResult::TooShort || s == duzeza::SniffResult::Foreign) s = duzeza::SniffResult::Foreign;
        }
        if (refuse) {
            long long size = 0, mtime = 0;
            if (!duzeza::file_stat(path, size, mtime)) size = 0;
            refusedLines << QFileInfo(qs(path)).fileName() +
                                (size == 0 ? QStringLiteral(", empty file (0 bytes)")
                                           : QStringLiteral(", damaged or incomplete file"));
            s = duzeza::SniffResult::Foreign;
        }
        // Both lists grow together, so results[i] belongs to handed[i]. A refused file is handed
        // over too, marked Foreign.
        handed.push_back(path);
        results.push_back(s);
    }

    // True when the newest undo step is the folding of a bucket that is still folded. The frame
    // counts from 1: with three steps on the stack it has to be 3. It is worked out before
    // pushUndo, which makes the stack longer.
    const bool handFold = lastFoldFrame_ >= 1 && lastFoldFrame_ == static_cast<int>(undoStack_.size()) &&
                          queue_.folded(lastFoldBucket_);
    const int foldFrameWas = lastFoldFrame_;
    const bool pushed = !handed.empty();
    // The step has to be taken while the queue is still unchanged. Without handed files there is
    // nothing to undo and no step.
    if (pushed) pushUndo();
    lastFoldFrame_ = -1;

    // The add is worked out on a copy first, so the list model hears of each insertion
    // before it happens.
    const std::size_t before = queue_.rows.size();
    duzeza::Queue next = queue_;
    duzeza::AddResult res = next.add(handed, results);
    std::vector<std::size_t> sorted = res.new_rows;
    std::sort(sorted.begin(), sorted.end());
    if (res.added > 0) {
        // If the smallest new index equals the old row count, all new rows stand at the end in one
        // block: 4 rows and 2 added make rows 4 to 5.
        if (sorted.front() == before) {
            queueModel_.beginInsert(static_cast<int>(before), static_cast<int>(before) + res.added - 1);
            queue_.rows = next.rows;
            queue_.folds = next.folds;
            queueModel_.endInsert();
        } else {
            // Otherwise the new rows are announced in runs of neighbouring indexes: 2, 3 and 7
            // become 2 to 3, then 7. Going upwards matters, because an index in the finished list
            // is right only once all new rows before it are in place.
            std::size_t k = 0;
            while (k < sorted.size()) {
                std::size_t e = k;
                while (e + 1 < sorted.size() && sorted[e + 1] == sorted[e] + 1) ++e;
                queueModel_.beginInsert(static_cast<int>(sorted[k]), static_cast<int>(sorted[e]));
                queue_.rows.insert(queue_.rows.begin() + static_cast<std::ptrdiff_t>(sorted[k]),
                                   next.rows.begin() + static_cast<std::ptrdiff_t>(sorted[k]),
                                   next.rows.begin() + static_cast<std::ptrdiff_t>(sorted[e] + 1));
                queueModel_.endInsert();
                k = e + 1;
            }
            // The number and order of rows already agree here. The assignment takes over whatever
            // the add changed in the older rows.
            queue_.rows = next.rows;
            queue_.folds = next.folds;
        }
    }
    // The add has opened the bucket that was folded by hand, so the fold's own step is removed.
    // With the fold as step 3 and the add as step 4, index 2 goes and the add stays newest. The
    // size test makes sure that exactly one step was pushed, or the index would hit another one.
    if (handFold && pushed && res.added > 0 && !queue_.folded(lastFoldBucket_) &&
        static_cast<int>(undoStack_.size()) == foldFrameWas + 1)
        eraseUndoAt(static_cast<std::size_t>(foldFrameWas - 1));

    // Nothing was added, so the step taken above is removed again. Without a push this must not
    // happen, or an older step would be lost.
    if (res.added == 0) {
        if (pushed) dropLastUndo();
    } else {
        queueStale();
        // Rows put in further up shift those below them, and both the marks and the pre-flight
        // list hold row numbers. Rows added at the end shift nothing.
        if (sorted.front() != before) {
            std::vector<int> positions;
            for (std::size_t r : sorted) positions.push_back(static_cast<int>(r));
            marksAfterInsert(positions);
            rebuildPreflight();
        }
        // Measuring here fills the cache that queueBytesText reads, so the new sessions count in
        // its total.
        for (std::size_t r : sorted) {
            mediaBytesFor(queue_.rows[r].path);
            schedulePreflight(static_cast<int>(r));
        }
        noteFolds();
        settleFreeNames();
    }
    library_.model().refreshQueueMarks();
    emit queueChanged();
    // The refusals are reported last, when the queue is complete and its listeners have been told.
    if (!older.isEmpty()) emit olderSessionsRefused(older);
    if (!refusedLines.isEmpty()) emit projectsRefused(refusedLines);
}

void QueueController::handIn(const QStringList& paths) {
    if (paths.isEmpty()) return;
    addPaths(paths);
    // Sent for each non-empty list, even when addPaths took none of it.
    emit pathsHandedIn();
}

void QueueController::addBatch(const QStringList& paths) {
    // 500 paths are added at once; from 501 on they wait in pendingBigAdd_ for confirmBigAdd or
    // cancelBigAdd, and a second large batch replaces the first. A locked queue isn't asked about:
    // the paths go to addPaths, which returns at once.
    if (paths.size() >= 501 && !queueLocked()) {
        pendingBigAdd_ = paths;
        emit bigAddAsked(static_cast<int>(paths.size()), libraryNoun(static_cast<int>(paths.size()), 0));
        return;
    }
    addPaths(paths);
}

void QueueController::confirmBigAdd() {
    // The waiting list is emptied before the add starts, so a second confirmation adds nothing.
    QStringList paths = pendingBigAdd_;
    pendingBigAdd_.clear();
    if (!paths.isEmpty()) addPaths(paths);
}

void QueueController::cancelBigAdd() { pendingBigAdd_.clear(); }

void QueueController::addUrls(const QList<QUrl>& urls) {
    QStringList list;
    for (const QUrl& url : urls) {
        const QString local = url.toLocalFile();
        if (local.isEmpty()) continue;
        // A file given directly goes on unfiltered and is judged in addPaths. The filters below
        // apply only to what is found inside a folder.
        if (!QFileInfo(local).isDir()) {
            list << local;
            continue;
        }
        duzeza::RealDirLister lister;
        lister.max_files = 200000;
        lister.max_depth = 32;
        std::vector<std::string> files;
        lister.list_files(u8(local), files);
        for (const std::string& f : files) {
            const duzeza::Daw* d = duzeza::daw_for_path(f, false);
            if (!d) continue;
            const std::string id = d->id;
            // Inside a folder only the .zud files among the "protools" ones are taken.
            if (id == "protools" && !ends_with_ci(f, ".zud")) continue;
            if (duzeza::is_backup_for(id, f)) continue;
            // Projects whose head is_quorvel_rpp_head recognises are left out, so that a folder
            // holding them beside sessions doesn't bring them into the queue.
            if (id == "reaper") {
                unsigned char head[64];
                const std::size_t n = duzeza::read_head(f, head, sizeof head);
                if (duzeza::is_quorvel_rpp_head(head, n)) continue;
            }
            list << qs(f);
        }
    }
    if (list.size() > 1) {
        struct Keyed {
            std::string folder, name;
            QString path;
        };
        std::vector<Keyed> keyed;
        for (const QString& p : list) {
            QFileInfo fi(p);
            keyed.push_back({duzeza::ascii_lower(u8(QDir::fromNativeSeparators(fi.absolutePath()))),
                             duzeza::ascii_lower(u8(fi.completeBaseName())), p});
        }
        // Orders by folder, then by name without the last ending, with numbers by value: "Mix 2"
        // before "Mix 10". Two files that differ only in their ending compare equal, and the
        // stable sort keeps them in the order they came.
        std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
            if (a.folder != b.folder) return duzeza::natural_less(a.folder, b.folder);
            return duzeza::natural_less(a.name, b.name);
        });
        list.clear();
        for (const Keyed& k : keyed) list << k.path;
    }
    addBatch(list);
}

void QueueController::pasteFromClipboard() {
    if (queueLocked()) return;
    QClipboard* cb = QGuiApplication::clipboard();
    const QString text = cb ? cb->text().trimmed() : QString();
    if (text.isEmpty()) return;
    QStringList paths;
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    // One path per line. A run of line breaks counts as one, so blank lines and both styles of
    // line end are fine.
    for (QString part : text.split(breaks, Qt::SkipEmptyParts)) {
        part = part.trimmed();
        // Some file managers copy a path in double quotes. One pair is removed; the size test
        // keeps a lone quote character from being taken for both ends.
        if (part.size() > 1 && part.startsWith('"') && part.endsWith('"')) part = part.mid(1, part.size() - 2);
        if (!part.isEmpty()) paths << part;
    }
    // Goes straight to addPaths, so a long pasted list is added without the question that addBatch
    // asks.
    if (!paths.isEmpty()) addPaths(paths);
}

bool QueueController::allQueued(const QStringList& paths) {
    if (paths.isEmpty()) return false;
    // Only where the file system ignores case are two spellings one file.
    const bool fold = duzeza::running_on_macos() || duzeza::running_on_windows();
    auto key = [fold](const std::string& p) { return fold ? duzeza::ascii_lower(p) : p; };
    std::vector<std::string> queued;
    for (const duzeza::QueueRow& r : queue_.rows) queued.push_back(key(r.path));
    for (const QString& p : paths) {
        // A folder counts as not queued, because its contents aren't looked through here. An empty
        // list gives false as well.
        if (QFileInfo(p).isDir()) return false;
        if (std::find(queued.begin(), queued.end(), key(path_form(p))) == queued.end()) return false;
    }
    return true;
}

bool QueueController::canOpenFiles() {
#if defined(__APPLE__) || defined(_WIN32)
    return true;
#else
    // Files and folders are handed to the desktop's opener; without it nothing opens.
    return !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty();
#endif
}

void QueueController::openPath(const QString& path) {
    if (path.isEmpty()) return;
    const QString p = QDir::fromNativeSeparators(path);
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(p))) return;
    const QFileInfo f(p);
    // Passing both texts to one arg call fills %1 and %2 in a single pass, so a "%2" in the file
    // name isn't replaced by the folder.
    host_->showConversionNotice(f.isDir() ? QString::fromUtf8("No program on this computer opens folders, so %1 could not be opened.")
                                          .arg(QDir::toNativeSeparators(p))
                                    : QString::fromUtf8("No program on this computer opens \u201c%1\u201d. The file is in %2.")
                                          .arg(f.fileName(), QDir::toNativeSeparators(f.absolutePath())));
}

// --- The queue file -------------------------------------------------------------------------

bool QueueController::writeQueueFile() {
    std::vector<duzeza::QueueLine> lines;
    for (const duzeza::QueueRow& r : queue_.rows) {
        // Staged rows are not written, so they are gone after the next start.
        if (r.staged) continue;
        duzeza::QueueLine l;
        l.row = r;
        // Only these two states carry a result worth keeping. The counts and the converter's build
        // go with them, since loadQueue needs both to decide whether the result still applies.
        if (r.state == duzeza::RowReady || r.state == duzeza::RowAttention) {
            l.counts = u8(rowCounts(r.path));
            l.build = runs_->converterBuild();
        }
        lines.push_back(std::move(l));
    }
    return duzeza::replace_text_file(settings_.dataDir() + "/queue.tsv", duzeza::queue_file_text(lines));
}

void QueueController::saveQueue() {
    if (writeQueueFile()) {
        queueSaveFailed_ = false;
        return;
    }
    std::fprintf(stderr, "queue: could not write %s/queue.tsv\n", settings_.dataDir().c_str());
    // The notice appears once per run of failures, while stderr gets a line each time. A save that
    // works clears the flag, so a later failure is announced again.
    if (queueSaveFailed_) return;
    queueSaveFailed_ = true;
    emit queueNotice("The queue could not be saved in " + native(settings_.dataDir()) +
                     "; it will be saved again at the next change.");
}

void QueueController::loadQueue() {
    std::string text;
    if (!duzeza::read_text_file(settings_.dataDir() + "/queue.tsv", text)) return;
    std::vector<duzeza::QueueLine> lines = duzeza::parse_queue_file(text);
    std::vector<std::string> paths;
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string& path = lines[i].row.path;
        path = collapse_separators(path);
        if (const duzeza::Daw* d = duzeza::daw_of_file(path); d && !duzeza::daw_reads(d->id, false)) continue;
        paths.push_back(path);
        kept.push_back(i);
    }
    if (paths.empty()) return;
    // Comes before the build number is read, so that the number compared below is that of the
    // converter found now.
    runs_->probeConverter();
    const int build = runs_->converterBuild();
    const bool reset = queue_.reset_folds_on_add;
    // Switched off for this add only and restored right after it, so that bringing rows back
    // doesn't reset folds.
    queue_.reset_folds_on_add = false;
    // Every row the file held comes back, a duplicated one with its own name and settings.
    duzeza::AddResult res = queue_.add_sessions(paths, true);
    queue_.reset_folds_on_add = reset;

    int verdicts = 0;
    for (std::size_t k = 0; k < res.new_rows.size(); ++k) {
        duzeza::QueueRow& row = queue_.rows[res.new_rows[k]];
        const duzeza::QueueLine& line = lines[kept[res.new_inputs[k]]];
        const duzeza::QueueRow& from = line.row;
        row.checked = from.checked;
        row.rename = from.rename;
        row.dest_folder = from.dest_folder;
        row.overrides = from.overrides;
        // An empty suffix in the file is turned into the explicit SUFFIX_NONE value.
        if (auto it = row.overrides.find("output.suffix"); it != row.overrides.end() && it->second.empty())
            it->second = duzeza::SUFFIX_NONE;
        // These keys are dropped from rows on loading, so they neither take effect nor show up in
        // overridesText.
        for (const char* gone : {"fx.no_predict", "content.no_fades", "routing.no_sidechain", "fx.keep_plugin_midi",
                                 "fx.prefer_vst2", "clips.recover_deleted"})
            row.overrides.erase(gone);
        if (line.columns >= 6) row.report_folder = from.report_folder;
        // A stored result is kept only if the line is long enough, its counts aren't blank and the
        // row was ready or needed attention.
        bool keep = line.columns >= 11 && !duzeza::trim_spaces(line.counts).empty() &&
                    (from.state == duzeza::RowReady || from.state == duzeza::RowAttention);
        // With a known build the stored one must be equal: a result from build 7 is dropped under
        // build 8. If the build isn't known, the test above decides alone.
        if (build > 0) keep = keep && line.columns >= 12 && line.build == build;
        if (keep) {
            row.state = from.state;
            row.note = from.note;
            row.checked_mtime = from.checked_mtime;
            row.checked_size = from.checked_size;
            runs_->keepCounts("p:" + duzeza::ascii_lower(row.path), qs(duzeza::trim_spaces(line.counts)));
            ++verdicts;
        }
        // Shorter lines lack these columns, and their rows keep what add_sessions gave them. The
        // same holds for the three fields from 18 columns on.
        if (line.columns >= 15) {
            row.bucket_off = from.bucket_off;
            row.bucket_dests = from.bucket_dests;
            row.dests = from.dests;
        }
        if (line.columns >= 18) {
            row.bucket_overrides = from.bucket_overrides;
            row.bucket_folder = from.bucket_folder;
            row.bucket_report = from.bucket_report;
        }
    }
    // Has to wait until each row has its bucket fields back.
    queue_.settle_buckets();
    std::fprintf(stderr, "queue: %d rows restored, %d verdicts kept, %d to check (converter build %d)\n", res.added,
                 verdicts, res.added - verdicts, build);
    // The rows went into the queue without insert notices, so the model has to start afresh before
    // anyone reads from it.
    queueModel_.resetAll();
    for (std::size_t r : res.new_rows) {
        mediaBytesFor(queue_.rows[r].path);
        // Every row is checked again at start, one with a kept verdict too: what an earlier
        // start said of it may no longer hold.
        schedulePreflight(static_cast<int>(r), true);
    }
    settleFreeNames();
    library_.model().refreshQueueMarks();
    // Also starts the save timer, so the restored queue is soon written back, without the lines
    // and keys dropped above.
    emit queueChanged();
}
