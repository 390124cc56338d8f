// Pre-flight checks of the queue: which rows are due, in which order and how many at a
// time, the two verdicts the queue gives itself (file missing, folder write-protected), and
// handing the rest to the converter runner's background checks.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <map>
#include <sys/stat.h>

#include "app/backend/queue/queue_controller.hpp"
#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_files.hpp"
#include "app/state/duzeza_paths.hpp"

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// At most 3 checks at a time; half the ideal thread count on smaller machines, at least 1.
int check_limit() {
    // Integer division rounds down: 5 threads allow 2 checks, and a single thread gives 0, which
    // is raised to 1.
    const int ideal = QThread::idealThreadCount();
    if (ideal >= 6) return 3;
    return std::max(1, ideal / 2);
}

// A path made absolute against the working folder.
std::string absolute_path(const std::string& path) {
    if (path.empty()) return path;
    return QDir::toNativeSeparators(QFileInfo(qs(path)).absoluteFilePath()).toStdString();
}

// The size and time read here are thrown away; only whether the file could be read for them
// counts.
bool path_exists(const std::string& path) {
    long long size = 0, mtime = 0;
    return duzeza::file_stat(path, size, mtime);
}

// Whether a file and a folder can be made in the folder (and removed again).
bool folder_writable(const QString& folder) {
    QFile probe(folder + "/.quorvel-write-test");
    if (!probe.open(QIODevice::WriteOnly)) return false;
    probe.close();
    probe.remove();
    // A folder is tried as well as a file, since a place may accept one and refuse the other.
    QDir dir(folder);
    if (!dir.mkdir(".quorvel-write-test-dir")) return false;
    dir.rmdir(".quorvel-write-test-dir");
    return true;
}

}  // namespace

// The rows of the sweep not yet checked: those waiting and the one being read.
int QueueController::preflightPending() const {
    // With nothing waiting and nothing running the answer is 0, even if a row still carries the
    // checking state.
    if (preflightRows_.empty() && runs_->checkPaths().empty()) return 0;
    const int waiting = static_cast<int>(std::count_if(queue_.rows.begin(), queue_.rows.end(),
        [](const duzeza::QueueRow& r) { return r.state == duzeza::RowChecking; }));
    // The cap keeps the pending number from exceeding the total while a total is set: 7 waiting
    // rows against a total of 5 read as 5.
    return preflightTotal_ > 0 ? std::min(waiting, preflightTotal_) : waiting;
}

int QueueController::preflightTotal() const { return preflightTotal_; }

void QueueController::schedulePreflight(int row, bool afresh) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return;
    duzeza::QueueRow& r = queue_.rows[static_cast<std::size_t>(row)];
    if (!duzeza::daw_reads(r.source, false)) return;
    long long size = 0, mtime = 0;
    // A verdict is kept only for a ready or attention row whose file still has the size and time
    // noted at its check. A failed row is therefore checked again, as is one with no noted time.
    if (!afresh && r.checked_mtime != 0 && duzeza::file_stat(r.path, size, mtime) && mtime == r.checked_mtime &&
        size == r.checked_size && (r.state == duzeza::RowReady || r.state == duzeza::RowAttention))
        return;
    r.state = duzeza::RowChecking;
    queueModel_.rowChanged(row);
    preflightRows_.push_back(row);
    host_->restartSweepSoon();
    if (!preflightTimer_.isActive()) preflightTimer_.start();
}

// Starts at most one check per call. The timer keeps calling it, and it stops that timer itself
// once no row waits and no check runs.
void QueueController::preflightTick() {
    const std::vector<std::string> running = runs_->checkPaths();
    if (static_cast<int>(running.size()) >= check_limit()) return;
    if (preflightRows_.empty()) {
        // The counts and the total are cleared only after the last running check has ended, so
        // progress keeps its total until then.
        if (running.empty()) {
            preflightTimer_.stop();
            preflightCounts_.clear();
            preflightTotal_ = 0;
            emit queueChanged();
        }
        return;
    }
    // Rows sharing a path that is being read are passed over, so one file is not read twice at
    // once. An index out of range counts as not busy, which lets it be chosen and dropped below.
    auto busy = [&](int row) {
        if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return false;
        const std::string& p = queue_.rows[static_cast<std::size_t>(row)].path;
        return std::find(running.begin(), running.end(), p) != running.end();
    };
    const auto [viewFirst, viewLast] = host_->queueView();
    int chosen = -1;
    for (std::size_t k = 0; k < preflightRows_.size(); ++k) {
        const int row = preflightRows_[k];
        if (busy(row)) continue;
        // The first free row in view wins, else the first free row of the list. With rows 4, 9 and
        // 20 waiting and 15 to 25 in view, entry 0 is held until row 20 replaces it.
        if (row >= viewFirst && row <= viewLast) {
            chosen = static_cast<int>(k);
            break;
        }
        if (chosen < 0) chosen = static_cast<int>(k);
    }
    if (chosen < 0) return;
    const int row = preflightRows_[static_cast<std::size_t>(chosen)];
    preflightRows_.erase(preflightRows_.begin() + chosen);
    // The list holds indexes, and the queue may have changed since they were stored, so a stale
    // entry is dropped without a check.
    if (row < 0 || row >= static_cast<int>(queue_.rows.size()) ||
        queue_.rows[static_cast<std::size_t>(row)].state != duzeza::RowChecking) {
        emit queueChanged();
        return;
    }
    const std::string path = queue_.rows[static_cast<std::size_t>(row)].path;
    if (!path_exists(path)) {
        failRow(row, capital(rowNoun(row, 1)) +
                         " file not found (moved, renamed or deleted, or on a drive that is not connected).");
        emit queueChanged();
        return;
    }
    // During a run, or when the runner already has a fresh result for the path, the row is settled
    // at once and takes no check slot.
    if (converting() || seedFresh(path)) {
        settleChecked(row);
        return;
    }
    startBackgroundCheck(row);
    // Free slots are filled from the event loop without waiting for the next timer tick; the
    // running checks are counted again because one was just started.
    if (static_cast<int>(runs_->checkPaths().size()) < check_limit() && !preflightRows_.empty())
        QTimer::singleShot(0, this, &QueueController::preflightTick);
}

void QueueController::rebuildPreflight() {
    // Indexes shift when rows move or leave, so the list is built anew from the row states.
    preflightRows_.clear();
    std::map<std::string, int> rowsOfPath;
    for (std::size_t i = 0; i < queue_.rows.size(); ++i) {
        if (queue_.rows[i].state == duzeza::RowChecking) preflightRows_.push_back(static_cast<int>(i));
        ++rowsOfPath[queue_.rows[i].path];
    }
    if (preflightTotal_ > 0) {
        int total = 0;
        for (auto it = preflightCounts_.begin(); it != preflightCounts_.end();) {
            auto n = rowsOfPath.find(it->first);
            if (n == rowsOfPath.end()) {
                it = preflightCounts_.erase(it);
                continue;
            }
            // A path counts no more often than it has rows: if one of its two counted rows was
            // removed, min(2, 1) lowers the total by one.
            it->second = std::min(it->second, n->second);
            total += it->second;
            ++it;
        }
        preflightTotal_ = total;
    }
    // More rows waiting than the total allows means new ones joined, so counting restarts from the
    // waiting rows: a total of 3 with 5 waiting becomes 5.
    if (preflightTotal_ < static_cast<int>(preflightRows_.size())) {
        preflightCounts_.clear();
        preflightTotal_ = 0;
        for (int r : preflightRows_) {
            ++preflightCounts_[queue_.rows[static_cast<std::size_t>(r)].path];
            ++preflightTotal_;
        }
    }
    if (preflightRows_.empty()) {
        preflightTimer_.stop();
        preflightCounts_.clear();
        preflightTotal_ = 0;
    } else if (!preflightTimer_.isActive()) {
        preflightTimer_.start();
    }
    bool stopped = false;
    const std::vector<std::string> running = runs_->checkPaths();
    // Walked from the end, so that stopping one check cannot shift the indexes still to be
    // visited.
    for (int k = static_cast<int>(running.size()) - 1; k >= 0; --k) {
        const std::string& p = running[static_cast<std::size_t>(k)];
        const bool wanted = std::any_of(queue_.rows.begin(), queue_.rows.end(), [&](const duzeza::QueueRow& r) {
            return r.state == duzeza::RowChecking && r.path == p;
        });
        if (!wanted) {
            stopCheckAt(k);
            stopped = true;
        }
    }
    if (stopped && !converting() && !preflightRows_.empty()) QTimer::singleShot(0, this, &QueueController::preflightTick);
}

void QueueController::settleFreeNames() {
    if (converting()) return;
    std::map<std::string, std::string> names;
    // The old names are held for the comparison at the end, which skips the refresh when nothing
    // changed.
    const std::map<std::string, std::string> was = std::move(queue_.free_names);
    queue_.free_names.clear();
    auto taken = [](const std::string& folder) {
        struct stat st;
        // lstat does not follow links, so even a link with a missing target counts as taken.
        return ::lstat(absolute_path(folder).c_str(), &st) == 0;
    };
    for (std::size_t i = 0; i < queue_.rows.size(); ++i) {
        const std::string own = queue_.own_name(i);
        const std::string dir = queue_.resolve_dir(i);
        if (own.empty()) continue;
        const std::string key = duzeza::Queue::free_key(dir, own);
        // Rows with the same folder and name share one entry, so the disk is searched once for
        // them.
        if (names.count(key) || !taken(duzeza::joinPath(dir, own))) continue;
        // If "Song" and "Song (2)" exist, the result is "Song (3)". Should every number up to 9999
        // be taken, no entry is made.
        for (int n = 2; n < 10000; ++n) {
            const std::string candidate = own + " (" + std::to_string(n) + ")";
            if (!taken(duzeza::joinPath(dir, candidate))) {
                names[key] = candidate;
                break;
            }
        }
    }
    queue_.free_names = std::move(names);
    if (queue_.free_names == was) return;
    queueStale();
    for (std::size_t i = 0; i < queue_.rows.size(); ++i) queueModel_.rowChanged(static_cast<int>(i));
    emit queueChanged();
}

void QueueController::checkDestinations() {
    // Names are settled first because the output paths tested below are resolved from the queue
    // afterwards.
    settleFreeNames();
    if (converting() || settings_.destinationUnset()) return;
    std::map<QString, bool> tested;
    for (std::size_t i = 0; i < queue_.rows.size(); ++i) {
        duzeza::QueueRow& r = queue_.rows[i];
        if (!queue_.runs(i) || r.state == duzeza::RowFailed) continue;
        const std::string out = queue_.resolve_out(i);
        if (out.empty()) continue;
        QString folder = QFileInfo(qs(out)).absolutePath();
        // Climbs to the nearest folder that exists: for /out/a/b with only /out present, /out is
        // tested. A root is its own parent, which ends the climb.
        while (!QFileInfo::exists(folder)) {
            const QString up = QFileInfo(folder).absolutePath();
            if (up == folder) {
                folder.clear();
                break;
            }
            folder = up;
        }
        if (folder.isEmpty()) continue;
        auto it = tested.find(folder);
        // Each folder is probed once per call, however many rows write beneath it.
        if (it == tested.end()) it = tested.emplace(folder, folder_writable(folder)).first;
        if (it->second) continue;
        // The row fails here, so it leaves the sweep and no check is spent on it.
        preflightRows_.erase(std::remove(preflightRows_.begin(), preflightRows_.end(), static_cast<int>(i)),
                             preflightRows_.end());
        const QString name = QFileInfo(folder).fileName();
        r.state = duzeza::RowFailed;
        r.note = ("The folder " + (name.isEmpty() ? QDir::toNativeSeparators(folder) : name) +
                  " is write-protected. Change the destination of this row, or change \u201cSave to\u201d below.")
                     .toStdString();
        queueModel_.rowChanged(static_cast<int>(i));
    }
}

void QueueController::retryFailedRows() {
    if (converting()) return;
    resetFailedRows();
}

void QueueController::removeConvertedRow(int row) {
    queueModel_.beginRemove(row, row);
    queue_.remove_at(static_cast<std::size_t>(row));
    queueModel_.endRemove();
    // The row's own mark goes first, then higher ones move down: removing row 5 turns marks 2, 5,
    // 7 into 2, 6.
    std::erase(queueMarks_, row);
    for (int& m : queueMarks_)
        if (m > row) --m;
    if (queueCurrent_ == row) queueCurrent_ = -1;
    else if (queueCurrent_ > row) --queueCurrent_;
    queueStale();
    clearUndoHistory();
    library_.model().refreshQueueMarks();
    emit queueChanged();
}

void QueueController::settleAfterRun() {
    // Set here because settling the names returns early, without marking anything stale, when they
    // are unchanged.
    collisionsFresh_ = false;
    settleFreeNames();
    queueModel_.resetAll();
}
