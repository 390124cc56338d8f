// The undo history: frames of the queue, its marks, the settings, the conversions and their
// marks, the view, the presets, the library's hidden entries, the folds and the trashed
// output; taking, trimming and putting frames back, gestures and row edits.
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <map>

#include "app/backend/queue/queue_controller.hpp"
#include "app/state/duzeza_daws.hpp"

namespace {

// Counted in rows summed over the frames of one stack. Three frames of 90000 rows hold 270000, so
// the oldest goes and 180000 stay; a lone frame of 300000 stays whole.
constexpr std::size_t ROW_BUDGET = 200000;

// The separator keeps fields apart, so "ab" with "c" and "a" with "bc" give different keys. Must
// cover the same three fields as same_identity.
std::string identity_key(const duzeza::QueueRow& r) { return r.path + '\x1f' + r.rename + '\x1f' + r.dest_folder; }

bool same_identity(const duzeza::QueueRow& a, const duzeza::QueueRow& b) {
    return a.path == b.path && a.rename == b.rename && a.dest_folder == b.dest_folder;
}

// Oldest frames go while two or more hold more rows than the budget; the newest stays.
template <class Frame>
void trim_to_budget(std::vector<Frame>& stack) {
    std::size_t rows = 0;
    for (const Frame& f : stack) rows += f.rows.size();
    std::size_t drop = 0;
    while (stack.size() - drop >= 2 && rows > ROW_BUDGET) rows -= stack[drop++].rows.size();
    if (drop > 0) stack.erase(stack.begin(), stack.begin() + static_cast<std::ptrdiff_t>(drop));
}

}  // namespace

// --- Frames ---------------------------------------------------------------------------------

QueueController::Frame QueueController::captureFrame() const {
    Frame f;
    f.rows = queue_.rows;
    f.marks = queueMarks_;
    f.settings = settings_.captureSettings();
    f.history = history_.capture();
    f.view = host_->viewNow();
    f.drawer = host_->drawerNow();
    f.presets = presets_;
    f.hidden = library_.hiddenFiles();
    f.folds = queue_.fold_snapshot();
    return f;
}

// The frame must be taken before the edit it covers. Inside a gesture nothing is pushed, so the
// frame from beginGesture stands for the whole of it.
void QueueController::pushUndo() {
    if (inGesture_) return;
    ++undoPushes_;
    // A new step discards the redo frames, so steps undone in this row edit can't return and move
    // into the base. With base 10, 13 pushes and 2 undone, one step is live; after this push it is
    // 14 - 12 - 0 = 2.
    if (rowEditOpen_ && rowEditUndone_ > 0) {
        rowEditBase_ += rowEditUndone_;
        rowEditUndone_ = 0;
    }
    undoStack_.push_back(captureFrame());
    trim_to_budget(undoStack_);
    clearRedoFrames();
    emit queueChanged();
}

void QueueController::pushUndoForView() { pushUndo(); }

// The redo frames are copied first because pushUndo clears them; settingsStepDropped puts them
// back when the step is dropped.
void QueueController::settingsStepTaken() {
    settingsEditRedo_ = redoStack_;
    pushUndo();
}

void QueueController::settingsStepDropped() {
    dropLastUndo();
    redoStack_ = settingsEditRedo_;
    emit queueChanged();
}

void QueueController::settingsStepWhole() {
    if (!undoStack_.empty()) undoStack_.back().settings.whole = true;
}

void QueueController::dropLastUndo() {
    if (!undoStack_.empty()) undoStack_.pop_back();
}

// Depth counts from the oldest frame, which is 0; a depth past the end does nothing.
void QueueController::eraseUndoAt(std::size_t depth) {
    if (depth < undoStack_.size()) undoStack_.erase(undoStack_.begin() + static_cast<std::ptrdiff_t>(depth));
}

void QueueController::clearRedoFrames() { redoStack_.clear(); }

void QueueController::clearUndoHistory() {
    undoStack_.clear();
    redoStack_.clear();
}

bool QueueController::canUndo() const { return !undoStack_.empty(); }
bool QueueController::canRedo() const { return !redoStack_.empty(); }
int QueueController::devUndoPushes() { return static_cast<int>(undoPushes_); }

void QueueController::undo() {
    if (queueLocked() || undoStack_.empty()) return;
    if (rowEditOpen_) {
        // An open row edit can undo no further than its own start. With base 5 and 7 pushes, two
        // undos pass and the third finds 7 - 5 - 2 = 0 and stops.
        if (undoPushes_ - rowEditBase_ - rowEditUndone_ < 1) return;
        ++rowEditUndone_;
    }
    Frame present = captureFrame();
    // The trash list and the whole flag belong to the step and not to the present state, so they
    // travel with it from one stack to the other.
    present.history.trash = undoStack_.back().history.trash;
    present.settings.whole = undoStack_.back().settings.whole;
    redoStack_.push_back(std::move(present));
    const Frame f = undoStack_.back();
    restorePresets(f.presets);
    // Saving the configuration and rebuilding the library view are done only when the hidden
    // entries differ.
    if (f.hidden != library_.hiddenFiles()) {
        library_.setHiddenFiles(f.hidden);
        settings_.saveConfig();
        library_.rebuildLibraryView();
    }
    // The list comes from the redo frame just pushed, which is the one redo() reads it from later.
    history_.putBackTrash(redoStack_.back().history.trash);
    history_.restoreConversions(f.history.convs);
    restoreSnapshot(f.rows, f.marks, &f.folds);
    settings_.restoreSettings(f.settings);
    history_.restoreMarks(f.history.marks);
    host_->putView(f.view, f.drawer);
    dropLastUndo();
    emit history_.conversionsChanged();
    host_->tellViewRestored();
    emit queueChanged();
}

void QueueController::redo() {
    if (queueLocked() || redoStack_.empty()) return;
    if (rowEditOpen_) {
        // In a row edit only steps undone since it opened can be redone, so older redo frames stay
        // out of reach.
        if (rowEditUndone_ < 1) return;
        --rowEditUndone_;
    }
    Frame present = captureFrame();
    present.history.trash = redoStack_.back().history.trash;
    present.settings.whole = redoStack_.back().settings.whole;
    undoStack_.push_back(std::move(present));
    // The frame just pushed can take the stack over the budget, as in pushUndo.
    trim_to_budget(undoStack_);
    const Frame f = redoStack_.back();
    restoreSnapshot(f.rows, f.marks, &f.folds);
    settings_.restoreSettings(f.settings);
    restorePresets(f.presets);
    if (f.hidden != library_.hiddenFiles()) {
        library_.setHiddenFiles(f.hidden);
        settings_.saveConfig();
        library_.rebuildLibraryView();
    }
    history_.trashAgain(undoStack_.back().history.trash);
    history_.restoreConversions(f.history.convs);
    history_.restoreMarks(f.history.marks);
    host_->putView(f.view, f.drawer);
    redoStack_.pop_back();
    emit history_.conversionsChanged();
    host_->tellViewRestored();
    emit queueChanged();
}

void QueueController::undoKey() { undo(); }
void QueueController::redoKey() { redo(); }
void QueueController::keyedUndo(bool redoIt) { redoIt ? redo() : undo(); }

// --- Gestures and row edits -----------------------------------------------------------------

void QueueController::beginGesture() {
    // Must come before the flag is set, since pushUndo returns at once during a gesture.
    pushUndo();
    inGesture_ = true;
}

// Rows left staged by the gesture become ordinary rows here: each is unstaged, told to the views
// and given a new preflight. The queue is saved even when none was staged.
void QueueController::endGesture() {
    inGesture_ = false;
    bool changed = false;
    for (std::size_t i = 0; i < queue_.rows.size(); ++i) {
        if (!queue_.rows[i].staged) continue;
        queue_.rows[i].staged = false;
        queueModel_.rowChanged(static_cast<int>(i));
        schedulePreflight(static_cast<int>(i));
        changed = true;
    }
    if (changed) {
        queueStale();
        library_.model().refreshQueueMarks();
    }
    saveQueue();
    emit queueChanged();
}

// The undo goes back to the frame from beginGesture but leaves the abandoned state on the redo
// stack; clearing that stack keeps redo from bringing it back.
void QueueController::cancelGesture() {
    inGesture_ = false;
    undo();
    clearRedoFrames();
}

// Pushes no frame. It keeps its own copy of rows and marks for cancelRowEdit, and the push count
// from which the edit's steps are reckoned.
void QueueController::beginRowEdit() {
    rowEditOpen_ = true;
    rowEditRows_ = queue_.rows;
    rowEditMarks_ = queueMarks_;
    rowEditBase_ = undoPushes_;
    rowEditUndone_ = 0;
}

// Steps made during the edit stay on the undo stack as ordinary steps; only the means to cancel is
// given up.
void QueueController::endRowEdit() {
    rowEditOpen_ = false;
    rowEditUndone_ = 0;
    rowEditRows_.clear();
    rowEditMarks_.clear();
}

void QueueController::cancelRowEdit() {
    if (!rowEditOpen_) return;
    rowEditOpen_ = false;
    // Frames undone during the edit hold states from inside it, so redo must not reach them after
    // the cancel.
    if (rowEditUndone_ > 0) clearRedoFrames();
    // The edit's steps still on the undo stack: with base 4, 7 pushes and 1 undone, two frames are
    // dropped.
    long long n = undoPushes_ - rowEditUndone_ - rowEditBase_;
    rowEditUndone_ = 0;
    for (; n > 0 && !undoStack_.empty(); --n) dropLastUndo();
    const std::vector<duzeza::QueueRow> rows = std::move(rowEditRows_);
    const std::vector<int> marks = std::move(rowEditMarks_);
    rowEditRows_.clear();
    rowEditMarks_.clear();
    restoreSnapshot(rows, marks, nullptr);
    queueStale();
    queueModel_.runChanged_();
    emit queueChanged();
}

QString QueueController::devUndoSizes() {
    auto depths = [](std::size_t n) {
        QString s;
        for (int i = 0; i < 11; ++i) s += (i ? " " : "") + QString::number(n);
        return s;
    };
    // Every frame holds all eleven parts, so each part has its side's depth.
    return "undo [rows marks settings convMarks view drawer presets hidden folds convs trash] = " +
           depths(undoStack_.size()) + " | redo = " + depths(redoStack_.size()) + " | in step";
}

void QueueController::devNoopSettingsEdit() {
    settings_.beginSettingsEdit();
    settings_.endSettingsEdit();
}

// --- Putting the parts back -----------------------------------------------------------------

void QueueController::restoreSnapshot(const std::vector<duzeza::QueueRow>& target, const std::vector<int>& marks,
                              const duzeza::Queue::FoldSnap* folds) {
    // Taken before any row changes, so a bucket that the restore brings in can be told from one
    // that was already there.
    const std::vector<std::string> before = queue_.buckets();
    const std::size_t m = target.size();
    bool bulk = false;

    // A pure reordering is shown as moves.
    if (queue_.rows.size() >= 2 && queue_.rows.size() == m) {
        std::vector<std::string> live, want;
        for (const duzeza::QueueRow& r : queue_.rows) live.push_back(identity_key(r));
        for (const duzeza::QueueRow& r : target) want.push_back(identity_key(r));
        std::vector<std::string> ls = live, ws = want;
        // Sorted copies that match mean the same rows, duplicates included, in whatever order.
        std::sort(ls.begin(), ls.end());
        std::sort(ws.begin(), ws.end());
        if (ls == ws && live != want) {
            // Places before p are already settled, so the wanted row is looked for below p and
            // moved up. From A B C to C A B, C moves from 2 to 0 and the rest already match.
            for (std::size_t p = 0; p < m; ++p) {
                if (identity_key(queue_.rows[p]) == want[p]) continue;
                for (std::size_t k = p + 1; k < m; ++k) {
                    if (identity_key(queue_.rows[k]) != want[p]) continue;
                    if (queueModel_.beginMove(static_cast<int>(k), static_cast<int>(p))) {
                        queue_.put_row(k, p);
                        queueModel_.endMove();
                    }
                    break;
                }
            }
        }
    }

    const std::size_t n = queue_.rows.size();
    // Rows to remove when the target is shorter: those the target does not match in order.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::size_t removing = 0;
    if (m < n) {
        // Walks both lists once, keeping a live row when it matches the next unmatched target row.
        // Live A B C D with target A D marks B and C, which become the single run 1 to 2.
        std::size_t j = 0;
        std::vector<char> gone(n, 0);
        for (std::size_t r = 0; r < n; ++r) {
            if (j < m && same_identity(queue_.rows[r], target[j]))
                ++j;
            else
                gone[r] = 1;
        }
        for (std::size_t r = 0; r < n;) {
            if (!gone[r]) {
                ++r;
                continue;
            }
            std::size_t e = r;
            while (e + 1 < n && gone[e + 1]) ++e;
            runs.emplace_back(r, e);
            removing += e - r + 1;
            r = e + 1;
        }
    }
    // True when the run begins and ends where the source changes, so it cuts no stretch of rows
    // with the same source in two.
    auto whole = [&](const std::pair<std::size_t, std::size_t>& run) {
        const auto& rows = queue_.rows;
        const bool startOk = run.first == 0 || rows[run.first - 1].source != rows[run.first].source;
        const bool endOk = run.second + 1 >= rows.size() || rows[run.second + 1].source != rows[run.second].source;
        return startOk && endOk;
    };
    // A difference of one row is animated. A larger removal is too, if at most 60 rows go and each
    // run is whole; adding two or more rows counts as bulk.
    const std::size_t diff = m > n ? m - n : n - m;
    bool animated = diff < 2;
    if (!animated && m < n && removing < 61)
        animated = std::all_of(runs.begin(), runs.end(), whole);
    if (!animated) {
        bulk = true;
        if (!bulkQueueChange_) {
            bulkQueueChange_ = true;
            emit bulkQueueChangeChanged();
        }
    }

    if (n < m) {
        for (std::size_t k = 0; k < m; ++k) {
            // A place that doesn't match gets the target's row inserted: live A C with target A B
            // C inserts B at 1, and C then matches at 2.
            if (k < queue_.rows.size() && same_identity(queue_.rows[k], target[k])) continue;
            queueModel_.beginInsert(static_cast<int>(k), static_cast<int>(k));
            queue_.insert_row(k, target[k]);
            const std::string& b = queue_.rows[k].source;
            // A bucket that wasn't there before takes its fold from the snapshot before endInsert
            // tells the views of the row.
            if (folds && std::find(before.begin(), before.end(), b) == before.end()) queue_.take_fold(b, *folds);
            queueModel_.endInsert();
            if (folds) noteFolds();
        }
    } else if (m < n) {
        std::size_t removed = 0;
        for (const auto& run : runs) {
            // Runs were numbered before any removal, so each shifts up by the rows already gone:
            // after run 1 to 2 goes, run 5 to 5 is at 3.
            const std::size_t first = run.first - removed, last = run.second - removed;
            if (whole({run.first, run.second})) {
                for (std::size_t r = last + 1; r-- > first;) {
                    queueModel_.beginRemove(static_cast<int>(r), static_cast<int>(r));
                    queue_.rows.erase(queue_.rows.begin() + static_cast<std::ptrdiff_t>(r));
                    queueModel_.endRemove();
                }
            } else {
                for (std::size_t c = first; c <= last; ++c) {
                    queueModel_.beginRemove(static_cast<int>(first), static_cast<int>(first));
                    queue_.rows.erase(queue_.rows.begin() + static_cast<std::ptrdiff_t>(first));
                    queueModel_.endRemove();
                }
            }
            removed += run.second - run.first + 1;
        }
    }
    if (bulk && bulkQueueChange_) bulkEndTimer_.start();

    // Whatever the notices did, the rows become the target exactly.
    const bool sameCount = m == n;
    // Matching in order can miss when rows were both reordered and removed. Live A B C with target
    // C B keeps only C, one row instead of two, so the views are reset.
    if (queue_.rows.size() != m) {
        queueModel_.beginReset();
        queue_.rows = target;
        queueModel_.endReset();
    }
    // Without a fold snapshot, as from cancelRowEdit, the rows are replaced and the present folds
    // settled to fit them.
    if (folds) {
        queue_.restore(target, *folds, before);
        if (sameCount) queue_.set_folds(*folds);
    } else {
        queue_.rows = target;
        queue_.settle_folds();
    }
    noteFolds();
    queueMarks_.clear();
    // Checked against the restored rows, so this must follow them: with three rows, marks 1 and 3
    // leave just 1.
    for (int mk : marks)
        if (mk >= 0 && mk < static_cast<int>(queue_.rows.size())) queueMarks_.push_back(mk);
    queueCurrent_ = -1;
    rebuildPreflight();
    queueStale();
    // Checks, overrides and other fields outside the identity can differ without an insert, move
    // or removal, so each row is told.
    for (std::size_t i = 0; i < queue_.rows.size(); ++i) queueModel_.rowChanged(static_cast<int>(i));
    library_.model().refreshQueueMarks();
}

// --- Bulk changes and reveal ----------------------------------------------------------------

void QueueController::beginBulk() {
    if (bulkQueueChange_) return;
    bulkQueueChange_ = true;
    emit bulkQueueChangeChanged();
}

void QueueController::endBulk() {
    // Starts the timer and leaves the flag up, so bulkQueueChange_ is still true when this
    // returns.
    if (bulkQueueChange_) bulkEndTimer_.start();
}

void QueueController::revealRow(int i) {
    if (i >= 0 && i < static_cast<int>(queue_.rows.size())) emit rowRevealed(i);
}
