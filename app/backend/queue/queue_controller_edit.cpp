// Editing queue rows (removing, moving, sorting, ticking, naming, duplicating), marks, the
// current row and find, the list places of the queue pane, and a row's details.
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <algorithm>
#include <set>
#include <variant>

#include "app/backend/queue/queue_controller.hpp"
#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_files.hpp"
#include "app/state/duzeza_paths.hpp"
#include "app/state/duzeza_sniff.hpp"
#include "app/runner/runner_find.hpp"
#include "app/runner/runner_media.hpp"

namespace {

std::string u8(const QString& s) { return s.toStdString(); }
QString qs(const std::string& s) { return QString::fromStdString(s); }
QString native(const std::string& s) { return QDir::toNativeSeparators(qs(s)); }

// Joins the name and the file extensions, so typing either one finds the row. An unknown id gives
// an empty string, which matches no search word.
QString daw_find_text(const std::string& id) {
    const duzeza::Daw* d = duzeza::daw_by_id(id);
    return d ? QString::fromUtf8(d->name) + " " + QString::fromUtf8(d->exts) : QString();
}

// The 0x1f separator keeps the fields apart: path "ab" with rename "c" must not give the same key
// as "a" with "bc". sortQueue uses the key to recognise a row; rows with equal keys are
// interchangeable there.
std::string identity_key(const duzeza::QueueRow& r) { return r.path + '\x1f' + r.rename + '\x1f' + r.dest_folder; }

bool has(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

}  // namespace

// --- Shared pieces --------------------------------------------------------------------------

bool QueueController::rowMatchesFind(int row, const QString& words) const {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return false;
    const QString w = words.trimmed();
    // A blank search matches nothing. Without this test it would match every row, because
    // contains() is true for an empty string.
    if (w.isEmpty()) return false;
    const std::size_t i = static_cast<std::size_t>(row);
    const duzeza::QueueRow& r = queue_.rows[i];
    if (qs(queue_.project_name(i)).contains(w, Qt::CaseInsensitive)) return true;
    if (qs(duzeza::path_stem(r.path)).contains(w, Qt::CaseInsensitive)) return true;
    if (daw_find_text(r.source).contains(w, Qt::CaseInsensitive)) return true;
    // One matching destination is enough, whichever of the row's destinations it is.
    for (const std::string& d : queue_.row_dests(i))
        if (daw_find_text(d).contains(w, Qt::CaseInsensitive)) return true;
    return false;
}

// Without a find, a row can be marked unless its bucket is folded. With a find, the match alone
// decides, so a matching row inside a folded bucket can be marked too.
bool QueueController::markable(int row) const {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return false;
    if (queueFindText_.isEmpty()) return !queue_.folded(queue_.rows[static_cast<std::size_t>(row)].source);
    return rowMatchesFind(row, queueFindText_);
}

// Removes rows from the highest index down, each inside its own removal notice.
void QueueController::removeRowsNotified(const std::vector<int>& rowsDescending) {
    // The order matters: taking out 5 and then 2 leaves 2 valid, while the other way round 5 would
    // already name a different row. Callers must sort, drop repeats and reverse before calling.
    for (int r : rowsDescending) {
        if (r < 0 || r >= static_cast<int>(queue_.rows.size())) continue;
        queueModel_.beginRemove(r, r);
        queue_.remove_at(static_cast<std::size_t>(r));
        queueModel_.endRemove();
    }
}

// Renumbers the marks and the current row after rows first to last are gone; the arguments use the
// old numbering. Removing 2 to 4 turns marks 1, 3, 6 into 1, 3: mark 3 is dropped and 6 becomes 3.
// It touches only the marks and the current row and sends no signal, so the caller must do that.
void QueueController::removeMarksInRange(int first, int last) {
    const int n = last - first + 1;
    std::vector<int> kept;
    for (int m : queueMarks_) {
        if (m >= first && m <= last) continue;
        kept.push_back(m > last ? m - n : m);
    }
    queueMarks_ = kept;
    if (queueCurrent_ >= first && queueCurrent_ <= last)
        queueCurrent_ = -1;
    else if (queueCurrent_ > last)
        queueCurrent_ -= n;
}

// --- Removing -------------------------------------------------------------------------------

void QueueController::removeRow(int i) {
    if (queueLocked() || i < 0 || i >= static_cast<int>(queue_.rows.size())) return;
    // The undo step is taken before anything changes, and only after the guards above, so a
    // refused call leaves no step behind.
    pushUndo();
    removeRowsNotified({i});
    removeMarksInRange(i, i);
    rebuildPreflight();
    queueStale();
    queueModel_.runChanged_();
    library_.model().refreshQueueMarks();
    emit queueChanged();
}

// An unmarked row is removed alone and the other marks survive, renumbered. A marked row stands
// for the whole selection, which goes in one undo step.
void QueueController::removeRowOrMarked(int row) {
    if (queueLocked()) return;
    if (!queueMarked(row)) {
        removeRow(row);
        return;
    }
    std::vector<int> targets;
    // While a find is active or a bucket is folded, only marks that pass markable() are removed,
    // so a marked row that is out of view is not deleted unnoticed.
    const bool narrowed = !queueFindText_.isEmpty() || anyBucketFolded();
    for (int m : queueMarks_)
        if (!narrowed || markable(m)) targets.push_back(m);
    if (targets.empty()) return;
    // Marks are stored in the order they were made, so they are sorted, stripped of repeats and
    // then reversed for removeRowsNotified. Marks 1, 4, 4 become 4, 1; a repeat left in would also
    // delete the row that slid into its place.
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    pushUndo();
    std::reverse(targets.begin(), targets.end());
    removeRowsNotified(targets);
    rebuildPreflight();
    // Marks on rows that were spared go as well, since their numbers no longer fit the shortened
    // list.
    queueMarks_.clear();
    queueCurrent_ = -1;
    queueStale();
    queueModel_.runChanged_();
    library_.model().refreshQueueMarks();
    emit queueChanged();
}

// With a find active, the row goes only if it is marked or matches, and the selection is not moved
// on. Without one, a neighbouring row is marked and made current afterwards, so the key can be
// pressed again and again.
void QueueController::removeRowKeyboard(int row) {
    if (queueLocked()) return;
    if (!queueFindText_.isEmpty()) {
        if (queueMarked(row) || rowMatchesFind(row, queueFindText_)) removeRowOrMarked(row);
        return;
    }
    removeRowOrMarked(row);
    const int n = static_cast<int>(queue_.rows.size());
    if (n == 0) return;
    // The next row has slid into the same index, so the index is kept, limited to the new last
    // row: removing row 4 of 5 selects min(4, 3) = 3.
    const int r = std::min(row, n - 1);
    if (r < 0) return;
    // The old value is saved and put back, not simply set to false, so a gesture that was already
    // open stays open. The flag covers both mark calls below, each of which can call pushUndo().
    const bool was = inGesture_;
    inGesture_ = true;
    clearQueueMarks();
    setQueueMarked(r, true);
    inGesture_ = was;
    // setQueueMarked() sent its signal while queueCurrent_ still had the old value, so the new
    // current row needs a signal of its own.
    if (queueCurrent_ != r) {
        queueCurrent_ = r;
        emit queueChanged();
    }
}

void QueueController::removeCurrent() {
    // Kept in a local because removeRow() resets queueCurrent_ to -1 through removeMarksInRange().
    const int old = queueCurrent_;
    if (old < 0 || old >= static_cast<int>(queue_.rows.size())) return;
    removeRow(old);
    const int n = static_cast<int>(queue_.rows.size());
    // Stays at the same index, or on the last row if the end was removed. If removeRow() refused
    // because the queue is locked, this gives the old value back unchanged.
    queueCurrent_ = n > 0 ? std::min(old, n - 1) : -1;
    if (n > 0) emit queueChanged();
}

void QueueController::clearQueue() {
    if (queueLocked()) return;
    queueMarks_.clear();
    pushUndo();
    // Counts down from the last check, with the size read once at the start, so stopping one
    // cannot shift the index of another still to be stopped.
    for (std::size_t n = runs_->checkPaths().size(); n > 0; --n) stopCheckAt(static_cast<int>(n) - 1);
    // All waiting preflight work is dropped before the rows go, so none of it can point at a row
    // that no longer exists.
    preflightRows_.clear();
    preflightTimer_.stop();
    preflightCounts_.clear();
    preflightTotal_ = 0;
    const int n = static_cast<int>(queue_.rows.size());
    // An empty queue would give the range 0 to -1, which is not a valid removal notice. The rest
    // of the clearing still runs.
    if (n > 0) queueModel_.beginRemove(0, n - 1);
    queue_.clear();
    if (n > 0) queueModel_.endRemove();
    queueCurrent_ = -1;
    queueStale();
    library_.model().refreshQueueMarks();
    emit queueChanged();
}

// Two rows are duplicates when they resolve to the same output path, ignoring ASCII case, even if
// their source files differ. The first in queue order is kept. Rows for which runs() is false are
// not removed and do not claim a path.
void QueueController::removeDuplicates() {
    if (queueLocked()) return;
    std::set<std::string> seen;
    std::vector<int> dups;
    for (std::size_t i = 0; i < queue_.rows.size(); ++i) {
        if (!queue_.runs(i)) continue;
        // insert() reports false in .second when the path was already in the set, so one call both
        // tests and records it.
        if (!seen.insert(duzeza::ascii_lower(queue_.resolve_out(i))).second) dups.push_back(static_cast<int>(i));
    }
    if (dups.empty()) return;
    pushUndo();
    // The flag goes up before the first removal notice, so listeners already know that several are
    // coming. It is left to bulkEndTimer_ afterwards, which is started whenever the flag is up,
    // even if an earlier call raised it.
    if (dups.size() >= 2 && !bulkQueueChange_) {
        bulkQueueChange_ = true;
        emit bulkQueueChangeChanged();
    }
    // The indices were collected in rising order without repeats, so reversing is enough to meet
    // the order removeRowsNotified needs.
    std::reverse(dups.begin(), dups.end());
    removeRowsNotified(dups);
    if (bulkQueueChange_) bulkEndTimer_.start();
    queueMarks_.clear();
    queueCurrent_ = -1;
    rebuildPreflight();
    queueStale();
    queueModel_.runChanged_();
    library_.model().refreshQueueMarks();
    emit queueChanged();
}

// --- Moving and sorting ---------------------------------------------------------------------

void QueueController::moveRow(int from, int to) {
    const int n = static_cast<int>(queue_.rows.size());
    if (queueLocked() || from < 0 || to < 0 || from == to || from >= n || to >= n) return;
    // The queue may adjust the requested place. The result can equal the starting row, in which
    // case nothing moves and no undo step is made.
    to = static_cast<int>(queue_.move_target(static_cast<std::size_t>(from), static_cast<std::size_t>(to)));
    if (to == from) return;
    pushUndo();
    // Gives a row's number after the move. Moving 2 to 5 sends 2 to 5 and shifts 3, 4, 5 to 2, 3,
    // 4; moving 5 to 2 sends 5 to 2 and shifts 2, 3, 4 to 3, 4, 5. Rows outside that span keep
    // their number.
    auto remap = [&](int x) {
        if (x == from) return to;
        if (from < to && x > from && x <= to) return x - 1;
        if (to < from && x >= to && x < from) return x + 1;
        return x;
    };
    for (int& m : queueMarks_) m = remap(m);
    if (queueCurrent_ != -1) queueCurrent_ = remap(queueCurrent_);
    // Qt's move notice names the row to insert before, in the old numbering, so a downward move
    // passes one more: 2 to 5 passes 6. put_row() takes the final index instead.
    if (queueModel_.beginMove(from, from < to ? to + 1 : to)) {
        queue_.put_row(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
        queueModel_.endMove();
        rebuildPreflight();
        emit queueChanged();
    }
}

// Works out one sort value per row, orders the indices, regroups the rows by bucket, then replays
// the result as single moves so views can follow each row. Marks and the current row are dropped,
// because they hold row numbers.
void QueueController::sortQueue(int key, bool descending) {
    const std::size_t n = queue_.rows.size();
    if (queueLocked() || n < 2) return;
    pushUndo();
    using Value = std::variant<long long, std::string>;
    // Values are worked out once, before sorting. File sizes and times are then not read again for
    // each comparison, and the order stays consistent even if a file changes meanwhile.
    std::vector<Value> values;
    for (std::size_t i = 0; i < n; ++i) {
        const duzeza::QueueRow& r = queue_.rows[i];
        switch (key) {
        case 1: values.emplace_back(mediaBytesFor(r.path)); break;
        case 2: values.emplace_back(u8(native(duzeza::path_dir(r.path)).toLower())); break;
        case 3: values.emplace_back(u8(rowDestination(static_cast<int>(i)).toLower())); break;
        case 4: {
            long long size = 0, mtime = 0;
            // A file that cannot be read counts as time 0, so it comes first within its group in
            // ascending order.
            values.emplace_back(duzeza::file_stat(r.path, size, mtime) ? mtime : 0LL);
            break;
        }
        default: values.emplace_back(u8(qs(queue_.project_name(i)).toLower()));
        }
    }
    auto less = [](const Value& a, const Value& b) {
        // One key fills the whole list with the same kind of value, so checking the kind of the
        // first is enough for both.
        if (a.index() == 0) return std::get<0>(a) < std::get<0>(b);
        return duzeza::natural_less(std::get<1>(a), std::get<1>(b));
    };
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // Descending swaps the arguments instead of reversing the result, so rows with equal
        // values keep their present order in both directions.
        return descending ? less(values[b], values[a]) : less(values[a], values[b]);
    });
    std::vector<duzeza::QueueRow> sorted;
    for (std::size_t i : order) sorted.push_back(queue_.rows[i]);
    // Grouping comes after sorting, so the final order can differ from the plain sorted one where
    // rows of several buckets were mixed.
    const std::vector<duzeza::QueueRow> target = duzeza::group_rows(sorted, queue_.buckets());

    // Rows before p are already in place, so the wanted row is looked for only after p and pulled
    // up. Turning A B C into C A B takes one move: C goes from 2 to 0, and A and B then fit.
    for (std::size_t p = 0; p < n; ++p) {
        const std::string want = identity_key(target[p]);
        if (identity_key(queue_.rows[p]) == want) continue;
        for (std::size_t k = p + 1; k < n; ++k) {
            if (identity_key(queue_.rows[k]) != want) continue;
            if (queueModel_.beginMove(static_cast<int>(k), static_cast<int>(p))) {
                queue_.put_row(k, p);
                queueModel_.endMove();
            }
            break;
        }
    }
    // The moves match rows by identity_key() only. Rows with equal keys may still differ in other
    // fields, so the exact target is stored here and every row is announced as changed below.
    queue_.rows = target;
    queue_.settle_folds();
    queueMarks_.clear();
    queueCurrent_ = -1;
    queueModel_.runChanged_();
    for (std::size_t i = 0; i < n; ++i) queueModel_.rowChanged(static_cast<int>(i));
    queueStale();
    rebuildPreflight();
    library_.model().refreshQueueMarks();
    saveQueue();
    emit queueChanged();
}

// --- Ticks ----------------------------------------------------------------------------------

void QueueController::setChecked(int i, bool on) {
    if (queueLocked()) return;
    pushUndo();
    if (i >= 0) queue_.tick_rows({static_cast<std::size_t>(i)}, on);
    queueStale();
    queueModel_.runChanged_();
    emit queueChanged();
}

// If the row is marked, the new tick state goes to all marked rows in one undo step; otherwise
// only this row changes.
void QueueController::setCheckedRowOrMarked(int row, bool on) {
    if (queueLocked()) return;
    if (!queueMarked(row)) {
        setChecked(row, on);
        return;
    }
    pushUndo();
    std::vector<std::size_t> rows;
    for (int m : queueMarks_)
        if (m >= 0 && m < static_cast<int>(queue_.rows.size())) rows.push_back(static_cast<std::size_t>(m));
    queue_.tick_rows(rows, on);
    queueStale();
    queueModel_.runChanged_();
    emit queueChanged();
}

void QueueController::toggleCheckedSelection() {
    if (queueLocked()) return;
    // The marks come first; the current row is used only when nothing is marked.
    std::vector<int> targets = queueMarks_;
    if (targets.empty() && queueCurrent_ != -1) targets.push_back(queueCurrent_);
    if (targets.empty()) return;
    const int n = static_cast<int>(queue_.rows.size());
    // One unticked row is enough to turn the whole selection on; it is turned off only when all
    // its rows are ticked. A mix of on, off, on therefore becomes all on first.
    bool on = false;
    for (int t : targets)
        if (t >= 0 && t < n && !queue_.rows[static_cast<std::size_t>(t)].checked) on = true;
    pushUndo();
    for (int t : targets)
        if (t >= 0 && t < n) queue_.set_checked(static_cast<std::size_t>(t), on);
    queueStale();
    queueModel_.runChanged_();
    emit queueChanged();
}

void QueueController::toggleCurrent() {
    if (queueCurrent_ < 0 || queueCurrent_ >= static_cast<int>(queue_.rows.size())) return;
    setChecked(queueCurrent_, !queue_.rows[static_cast<std::size_t>(queueCurrent_)].checked);
}

void QueueController::setCheckedRange(int a, int b, bool on) {
    const int n = static_cast<int>(queue_.rows.size());
    if (queueLocked() || n == 0) return;
    pushUndo();
    // The ends may come in either order and may lie outside the list: 7 and 2 in a queue of 6 rows
    // give 2 to 5.
    const int lo = std::max(std::min(a, b), 0), hi = std::min(std::max(a, b), n - 1);
    for (int r = lo; r <= hi; ++r) queue_.set_checked(static_cast<std::size_t>(r), on);
    queueStale();
    queueModel_.runChanged_();
    library_.model().refreshQueueMarks();
    emit queueChanged();
}

void QueueController::setAllChecked(bool on) {
    if (queueLocked()) return;
    if (queueFindText_.isEmpty()) {
        pushUndo();
        queue_.set_all_on(on);
    } else {
        // With a find active, only matching rows that are not staged are changed. If there are
        // none, the method returns before an undo step is made.
        std::vector<std::size_t> rows;
        for (std::size_t i = 0; i < queue_.rows.size(); ++i)
            if (!queue_.rows[i].staged && rowMatchesFind(static_cast<int>(i), queueFindText_)) rows.push_back(i);
        if (rows.empty()) return;
        pushUndo();
        queue_.tick_rows(rows, on);
    }
    queueStale();
    queueModel_.runChanged_();
    emit queueChanged();
}

// --- Naming and copying paths ---------------------------------------------------------------

void QueueController::setRowName(int i, const QString& name) {
    if (refusedWhileLocked("a name")) return;
    pushUndo();
    if (i < 0 || i >= static_cast<int>(queue_.rows.size())) return;
    duzeza::QueueRow& r = queue_.rows[static_cast<std::size_t>(i)];
    QString t = name.trimmed();
    // The limit counts UTF-16 units, as QString does, so some characters use up two of the 100.
    if (t.size() > 100) t = t.left(100);
    const std::string v = u8(t);
    // A blank name, or one equal to the row's own, clears the rename. So rename holds a value from
    // here only when it really differs from r.name.
    if (v.empty() || v == r.name)
        r.rename.clear();
    else
        r.rename = v;
    queueStale();
    queueModel_.runChanged_();
    emit queueChanged();
    emit rowUpdated(i);
}

// Marks win over ticks. Marked paths are sorted first, so they come out in queue order and not in
// the order they were marked. With nothing to copy, the clipboard keeps its content.
void QueueController::copyCheckedPaths() {
    QStringList paths;
    const int n = static_cast<int>(queue_.rows.size());
    if (queueMarks_.empty()) {
        for (const duzeza::QueueRow& r : queue_.rows)
            if (r.checked) paths << native(r.path);
    } else {
        std::vector<int> marks = queueMarks_;
        std::sort(marks.begin(), marks.end());
        for (int m : marks)
            if (m >= 0 && m < n) paths << native(queue_.rows[static_cast<std::size_t>(m)].path);
    }
    if (paths.isEmpty()) return;
    if (QClipboard* cb = QGuiApplication::clipboard()) cb->setText(paths.join('\n'));
}

// --- Marks and the current row --------------------------------------------------------------

void QueueController::moveQueueCurrent(int delta, bool extend) {
    const int n = static_cast<int>(queue_.rows.size());
    if (n == 0) return;
    int row = 0;
    if (queueCurrent_ >= 0) {
        row = queueCurrent_ + delta;
        if (row < 0) row = n - 1;
        if (row >= n) row = 0;
    }
    if (queueFindText_.isEmpty()) {
        // Rows in folded buckets are passed over in the direction of travel. The tries counter
        // stops the loop after one full round, which matters when every bucket is folded; the
        // check after the loop then leaves marks and current row alone.
        const int dir = delta < 0 ? -1 : 1;
        int tries = 0;
        while (queue_.folded(queue_.rows[static_cast<std::size_t>(row)].source) && tries < n) {
            row += dir;
            if (row < 0) row = n - 1;
            if (row >= n) row = 0;
            ++tries;
        }
        if (queue_.folded(queue_.rows[static_cast<std::size_t>(row)].source)) return;
    }
    // When extending, the earlier marks stay and the new row is added to them.
    if (!extend) clearQueueMarks();
    setQueueMarked(row, true);
    const int v = std::min(row, n - 1);
    if (v != queueCurrent_) {
        queueCurrent_ = v;
        emit queueChanged();
    }
}

void QueueController::clearQueueMarks() {
    // The anchor is reset even when there are no marks to clear, so it must come before the early
    // return.
    selectAnchors_[0] = -1;
    if (queueMarks_.empty()) return;
    pushUndo();
    // The old marks are copied so the list can be emptied first: a view that redraws on
    // rowChanged() then already finds the row unmarked.
    const std::vector<int> old = queueMarks_;
    queueMarks_.clear();
    for (int r : old)
        if (r >= 0 && r < static_cast<int>(queue_.rows.size())) queueModel_.rowChanged(r);
    queueModel_.marksChanged_();
    emit queueChanged();
}

void QueueController::setQueueMarked(int row, bool on) {
    // Returning when the state already fits keeps a row from being entered twice, and makes sure
    // the find() below has an entry to erase.
    if (row < 0 || row >= static_cast<int>(queue_.rows.size()) || queueMarked(row) == on) return;
    pushUndo();
    if (on)
        queueMarks_.push_back(row);
    else
        queueMarks_.erase(std::find(queueMarks_.begin(), queueMarks_.end(), row));
    queueModel_.rowChanged(row);
    emit queueChanged();
}

// Replaces the selection with the markable rows between a and b, in either order. In an empty
// queue hi is -1, so the range is empty.
void QueueController::markQueueRange(int a, int b) {
    const int n = static_cast<int>(queue_.rows.size());
    const int lo = std::max(std::min(a, b), 0), hi = std::min(std::max(a, b), n - 1);
    std::vector<int> next;
    for (int r = lo; r <= hi; ++r)
        if (markable(r)) next.push_back(r);
    std::vector<int> old = queueMarks_;
    // next is built in rising order, so the old marks are sorted for the comparison. The same rows
    // marked in another order then do not cost an undo step.
    std::vector<int> sortedOld = old;
    std::sort(sortedOld.begin(), sortedOld.end());
    if (sortedOld != next) pushUndo();
    queueMarks_ = next;
    // Only rows whose state differs are announced: going from 2, 3 to 3, 4 reports 2 and 4, not 3.
    for (int r : old)
        if (!has(next, r)) queueModel_.rowChanged(r);
    for (int r : next)
        if (!has(old, r)) queueModel_.rowChanged(r);
    queueModel_.marksChanged_();
    emit queueChanged();
}

// Unlike markQueueRange(), this keeps the existing marks. Rows already marked are left out, so
// queueMarks_ gets no repeats, and a call that adds nothing makes no undo step.
void QueueController::markQueueRangeAdd(int a, int b) {
    const int n = static_cast<int>(queue_.rows.size());
    const int lo = std::max(std::min(a, b), 0), hi = std::min(std::max(a, b), n - 1);
    if (hi < lo) return;
    std::vector<int> add;
    for (int r = lo; r <= hi; ++r)
        if (markable(r) && !queueMarked(r)) add.push_back(r);
    if (add.empty()) return;
    pushUndo();
    for (int r : add) {
        queueMarks_.push_back(r);
        queueModel_.rowChanged(r);
    }
    queueModel_.marksChanged_();
    emit queueChanged();
}

// With a find active this marks just the matches, since markable() decides. If exactly those rows
// are marked already, nothing happens, and the anchor stays too.
void QueueController::markAllQueue() {
    std::vector<int> next;
    for (int r = 0; r < static_cast<int>(queue_.rows.size()); ++r)
        if (markable(r)) next.push_back(r);
    std::vector<int> sortedOld = queueMarks_;
    std::sort(sortedOld.begin(), sortedOld.end());
    if (sortedOld == next) return;
    pushUndo();
    selectAnchors_[0] = -1;
    queueMarks_ = next;
    queueModel_.runChanged_();
    queueModel_.marksChanged_();
    emit queueChanged();
}

// Positions must be in rising order and count the rows inserted before them. With inserts at 1 and
// 3, marks 1 and 2 become 2 and 3 after the first, then 2 and 4 after the second. A current row of
// -1 stays -1.
void QueueController::marksAfterInsert(const std::vector<int>& positions) {
    for (int p : positions) {
        for (int& m : queueMarks_)
            if (m >= p) ++m;
        if (queueCurrent_ >= p) ++queueCurrent_;
    }
    queueModel_.marksChanged_();
}

void QueueController::toggleLibraryCurrent() {
    const int current = library_.libraryCurrent();
    if (current >= 0 && current < library_.model().rowCount()) toggleInQueue(current);
}

// --- Find, attention and custom rows --------------------------------------------------------

namespace {

template <class Test>
int next_row(int n, int row, Test test) {
    // Looks after the given row first, then wraps round to the top. With 5 rows and row 3 the
    // order is 4, 0, 1, 2, 3, so the starting row comes last and is found again if it is the only
    // match. With row -1 this loop already covers everything.
    for (int r = std::max(row + 1, 0); r < n; ++r)
        if (test(r)) return r;
    if (n == 0 || row < 0) return -1;
    for (int r = 0; r <= std::min(row, n - 1); ++r)
        if (test(r)) return r;
    return -1;
}

}  // namespace

int QueueController::queueFindCount(const QString& text) {
    if (text.trimmed().isEmpty()) return 0;
    int count = 0;
    for (int r = 0; r < static_cast<int>(queue_.rows.size()); ++r)
        if (rowMatchesFind(r, text)) ++count;
    return count;
}

// Returns a flat list of pairs, first row and length, one pair per unbroken run of matches.
// Matches at rows 1, 2 and 5 give 1, 2, 5, 1.
QVariantList QueueController::queueFindRuns(const QString& text) {
    QVariantList out;
    if (text.trimmed().isEmpty()) return out;
    const int n = static_cast<int>(queue_.rows.size());
    for (int r = 0; r < n;) {
        if (!rowMatchesFind(r, text)) {
            ++r;
            continue;
        }
        int e = r;
        while (e + 1 < n && rowMatchesFind(e + 1, text)) ++e;
        out << r << (e - r + 1);
        r = e + 1;
    }
    return out;
}

int QueueController::queueFindNext(const QString& text, int after) {
    if (text.trimmed().isEmpty()) return -1;
    return next_row(static_cast<int>(queue_.rows.size()), after, [&](int r) { return rowMatchesFind(r, text); });
}

int QueueController::attentionRowCount() const {
    return static_cast<int>(std::count_if(queue_.rows.begin(), queue_.rows.end(),
                                          [](const duzeza::QueueRow& r) { return r.state == duzeza::RowAttention; }));
}

int QueueController::nextAttentionRow(int after) {
    return next_row(static_cast<int>(queue_.rows.size()), after, [&](int r) {
        return queue_.rows[static_cast<std::size_t>(r)].state == duzeza::RowAttention;
    });
}

// Narrower than attentionRowCount(): the row must also be one that runs, so this number can be
// smaller.
int QueueController::attentionCount() const {
    int n = 0;
    for (std::size_t i = 0; i < queue_.rows.size(); ++i)
        if (queue_.rows[i].state == duzeza::RowAttention && queue_.runs(i)) ++n;
    return n;
}

namespace {
// A row counts as custom through setting overrides or its own destination or report folder. A
// rename alone does not count, and staged copies never do.
bool is_custom(const duzeza::QueueRow& r) {
    return !r.staged && (!r.overrides.empty() || !r.dest_folder.empty() || !r.report_folder.empty());
}
}  // namespace

int QueueController::customRowCount() const {
    return static_cast<int>(std::count_if(queue_.rows.begin(), queue_.rows.end(), is_custom));
}

int QueueController::nextCustomRow(int after) {
    return next_row(static_cast<int>(queue_.rows.size()), after,
                    [&](int r) { return is_custom(queue_.rows[static_cast<std::size_t>(r)]); });
}

// Gives the row's share of the work in bytes, never below FLOOR, so a row with little or nothing
// to copy still counts. The result is stored by path, and later calls for that path return it
// without listing folders again.
long long QueueController::runWeight(int row) {
    constexpr long long FLOOR = 8388608;
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return FLOOR;
    const std::size_t i = static_cast<std::size_t>(row);
    const std::string& path = queue_.rows[i].path;
    if (auto it = runWeights_.find(path); it != runWeights_.end()) return it->second;
    long long weight = FLOOR;
    if (queue_.copy_media == 1 && queue_.runs(i)) {
        weight = 0;
        for (const duzeza::MediaShare& g : queue_.media_sharing()) {
            // When several rows share media, only the first of the group carries the bytes. For a
            // group of rows 2 and 5, row 2 gets the media size and row 5 drops to FLOOR, so the
            // same files are not counted twice.
            if (g.rows.empty() || g.rows.front() != i) continue;
            // A row that shares with no other uses the media folder derived from its own
            // destination and name; a shared group uses the group's target.
            const std::string folder = g.rows.size() == 1
                                           ? duzeza::media_dir_for(queue_.resolve_dir(i), queue_.project_name(i))
                                           : g.target;
            // The full media size is the starting figure. If the target folder already holds
            // files, the figure is replaced by one that mediaCopyBytes() works out from the
            // listing.
            weight = mediaBytesFor(path);
            duzeza::RealDirLister lister;
            lister.max_files = 200000;
            lister.max_depth = 1;
            std::vector<std::string> listing;
            if (lister.list_files(folder, listing) && !listing.empty())
                weight = runs_->mediaCopyBytes(g.audio, folder, listing);
            break;
        }
        weight = std::max(weight, FLOOR);
        // A converter that copies the media itself spends its time on the bytes it copies.
        if (queue_.copy_by_converter(i) && queue_.rows[i].source == "reaper") weight = FLOOR + rppMediaBytes(path);
    }
    runWeights_[path] = weight;
    return weight;
}

// --- List places ----------------------------------------------------------------------------

namespace {

// 0 not in the list, 1 in it, 2 the fold row of a folded bucket.
std::vector<int> shown_map(const QueueController& b, const duzeza::Queue& q, const QString& filter,
                           const std::vector<std::pair<int, int>>& keep) {
    const int n = static_cast<int>(q.rows.size());
    std::vector<int> marks(static_cast<std::size_t>(n), 0);
    const QString t = filter.trimmed();
    if (!t.isEmpty()) {
        // A find ignores folding: each row is either 1 or 0, and no fold row appears.
        for (int r = 0; r < n; ++r) marks[static_cast<std::size_t>(r)] = b.rowMatchesFind(r, t) ? 1 : 0;
        return marks;
    }
    // The first row of a folded bucket that is not staged gets 2 and stands for the bucket; the
    // others stay 0.
    std::set<std::string> foldRowDone;
    for (int r = 0; r < n; ++r) {
        const duzeza::QueueRow& row = q.rows[static_cast<std::size_t>(r)];
        if (!q.folded(row.source)) {
            marks[static_cast<std::size_t>(r)] = 1;
        } else if (!row.staged && foldRowDone.insert(row.source).second) {
            marks[static_cast<std::size_t>(r)] = 2;
        }
    }
    // Rows in a kept range are shown at full height even if their bucket is folded, which also
    // overrides a fold row's 2. Ranges are cut to the list, and empty ones are skipped.
    for (const auto& [first, last] : keep) {
        const int start = std::max(first, 0);
        if (start < n && start <= last)
            for (int r = start; r <= std::min(last, n - 1); ++r) marks[static_cast<std::size_t>(r)] = 1;
    }
    return marks;
}

// Holds the pane's layout. Slots number the bucket headers and full-height rows in one sequence
// from the top. The four vectors have one entry per queue row, hidden rows included; spans has one
// entry per header drawn.
struct Walk {
    std::vector<int> slot;  // the slot of each full-height row, -1 for others
    std::vector<int> headerOf;  // the header slot of the bucket being drawn at each row
    std::vector<std::string> bucketOf;  // the bucket being drawn at each row
    std::vector<int> counter;  // the slot counter as the walk reaches each row
    int total = 0;
    struct Span {
        std::string key;
        // The first slot below the header, which is always the header's slot plus one.
        int under = 0;
        int rows = 0;
    };
    std::vector<Span> spans;
};

// For rows A, A, B, all shown and none staged, the headers take slots 0 and 3 and the rows 1, 2
// and 4. The total is 5, and the spans are A, 1, 2 and B, 4, 1.
Walk walk_list(const duzeza::Queue& q, const std::vector<int>& marks) {
    Walk w;
    const std::size_t n = q.rows.size();
    w.slot.assign(n, -1);
    w.headerOf.assign(n, -1);
    w.bucketOf.assign(n, std::string());
    w.counter.assign(n, 0);
    bool drawing = false;
    std::string bucket;
    int header = -1;
    for (std::size_t r = 0; r < n; ++r) {
        const duzeza::QueueRow& row = q.rows[r];
        // Only a shown row can open a header, so a bucket whose rows are all hidden gets none, and
        // hidden rows in between do not break up the bucket being drawn.
        if (marks[r] != 0 && (!drawing || row.source != bucket)) {
            drawing = true;
            bucket = row.source;
            header = w.total++;
            w.spans.push_back({bucket, w.total, 0});
        }
        w.headerOf[r] = drawing ? header : -1;
        w.bucketOf[r] = drawing ? bucket : std::string();
        w.counter[r] = w.total;
        // Fold rows and staged rows take no slot of their own. They can still open a header, and
        // their counter entry tells where the walk stood.
        if (marks[r] == 1 && !row.staged) {
            w.slot[r] = w.total++;
            ++w.spans.back().rows;
        }
    }
    return w;
}

}  // namespace

// Uses the same pairs of first row and length as queueFindRuns(). Fold rows count as shown. The
// filter comes from the caller, while the methods below use the stored find text.
QVariantList QueueController::queueShownRuns(const QString& filter) {
    const std::vector<int> marks = shown_map(*this, queue_, filter, foldKeep_);
    QVariantList out;
    const int n = static_cast<int>(marks.size());
    for (int r = 0; r < n;) {
        if (marks[static_cast<std::size_t>(r)] == 0) {
            ++r;
            continue;
        }
        int e = r;
        while (e + 1 < n && marks[static_cast<std::size_t>(e + 1)] != 0) ++e;
        out << r << (e - r + 1);
        r = e + 1;
    }
    return out;
}

// Counts list entries, not slots: fold rows and shown staged rows count, headers do not. With
// marks 1, 0, 2, 1, row 3 has index 2. A hidden or invalid row gives -1.
int QueueController::queueListIndexOf(int row) {
    const std::vector<int> marks = shown_map(*this, queue_, queueFindText_, foldKeep_);
    if (row < 0 || row >= static_cast<int>(marks.size()) || marks[static_cast<std::size_t>(row)] == 0) return -1;
    int index = 0;
    for (int r = 0; r < row; ++r)
        if (marks[static_cast<std::size_t>(r)] != 0) ++index;
    return index;
}

// Falls back step by step: the row's own slot, then the header of its bucket if that is being
// drawn there, then the slot the walk had reached. A row outside the list gives the total, which
// is the place after the last slot.
int QueueController::queueSlotOf(int row) {
    const std::vector<int> marks = shown_map(*this, queue_, queueFindText_, foldKeep_);
    const Walk w = walk_list(queue_, marks);
    if (row < 0 || row >= static_cast<int>(marks.size())) return w.total;
    const std::size_t r = static_cast<std::size_t>(row);
    if (w.slot[r] >= 0) return w.slot[r];
    if (w.headerOf[r] >= 0 && w.bucketOf[r] == queue_.rows[r].source) return w.headerOf[r];
    return w.counter[r];
}

// Slots rise with the rows, so the first slot at or past the wanted one is the answer. A header's
// slot therefore leads to the first full-height row after it, and a slot beyond the end leads to
// the last such row. With no full-height rows the result is -1.
int QueueController::queueRowAtSlot(int slot) {
    const std::vector<int> marks = shown_map(*this, queue_, queueFindText_, foldKeep_);
    const Walk w = walk_list(queue_, marks);
    int last = -1;
    for (std::size_t r = 0; r < w.slot.size(); ++r) {
        if (w.slot[r] < 0) continue;
        if (w.slot[r] >= slot) return static_cast<int>(r);
        last = static_cast<int>(r);
    }
    return last;
}

// A flat list of three values per header: the bucket key, the first slot below it and the number
// of full-height rows.
QVariantList QueueController::queueLineSpans() {
    const std::vector<int> marks = shown_map(*this, queue_, queueFindText_, foldKeep_);
    const Walk w = walk_list(queue_, marks);
    QVariantList out;
    for (const Walk::Span& s : w.spans) out << qs(s.key) << s.under << s.rows;
    return out;
}

// --- Duplicating rows -----------------------------------------------------------------------

namespace {

std::string trimmed_text(const QVariant& v) { return v.toString().trimmed().toStdString(); }
std::string folder_text(const QVariant& v) { return QDir::fromNativeSeparators(v.toString().trimmed()).toStdString(); }

}  // namespace

// Brings the number of staged copies directly below each original to count, so it can be called
// again as the number changes. Copies already there keep their name and folder; only new ones read
// the lists. The result is the index of every staged row in the queue, even if nothing changed.
QVariantList QueueController::duplicateStage(const QVariantList& originals, int count, const QVariantList& names,
                                     const QVariantList& dests) {
    QVariantList out;
    if (queueLocked()) return out;
    const int want = count < 1 ? 0 : count;
    bool added = false, removed = false;
    for (int q = 0; q < static_cast<int>(originals.size()); ++q) {
        const int j = liveRowAt(originals[q].toInt());
        if (j < 0) continue;
        // Counts the unbroken run of staged rows below the original, which are the copies already
        // made.
        int k = 0;
        while (j + 1 + k < static_cast<int>(queue_.rows.size()) && queue_.rows[static_cast<std::size_t>(j + 1 + k)].staged)
            ++k;
        while (k < want) {
            // insert_copy() settles both the content and the final place, but without a notice. So
            // the copy is taken out again, filled in, and put back at the same place between
            // beginInsert() and endInsert().
            const std::size_t at = queue_.insert_copy(static_cast<std::size_t>(j), static_cast<std::size_t>(j + 1 + k));
            duzeza::QueueRow copy = queue_.rows[at];
            queue_.rows.erase(queue_.rows.begin() + static_cast<std::ptrdiff_t>(at));
            copy.staged = true;
            copy.state = duzeza::RowPending;
            // The lists run original by original, with want entries for each. With want 3, the
            // first copy of the second original reads entry 3. Missing or blank entries leave the
            // copied value as it is.
            const int slot = q * want + k;
            if (slot < names.size() && !trimmed_text(names[slot]).empty()) copy.rename = trimmed_text(names[slot]);
            if (slot < dests.size() && !folder_text(dests[slot]).empty()) copy.dest_folder = folder_text(dests[slot]);
            queueModel_.beginInsert(static_cast<int>(at), static_cast<int>(at));
            queue_.rows.insert(queue_.rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(copy));
            queueModel_.endInsert();
            ++k;
            added = true;
        }
        while (k > want) {
            // j + k is the last of the k copies, so the surplus goes from the bottom up: with j 2
            // and k 3 the copies are rows 3, 4, 5 and row 5 goes first.
            removeRowsNotified({j + k});
            --k;
            removed = true;
        }
    }
    // Collected only now, because each insert or removal above shifts the rows below it.
    for (int r = 0; r < static_cast<int>(queue_.rows.size()); ++r)
        if (queue_.rows[static_cast<std::size_t>(r)].staged) out << r;
    if (added || removed) {
        // The marks and the current row still hold numbers from before the inserts and removals,
        // so they are dropped.
        queueMarks_.clear();
        queueCurrent_ = -1;
        if (removed) rebuildPreflight();
        queueStale();
        library_.model().refreshQueueMarks();
        emit queueChanged();
    }
    return out;
}

// Makes one staged copy per entry; the three lists must be equally long. All copies share one undo
// step, and the result lists where each one went in.
QVariantList QueueController::duplicatePlan(const QVariantList& sources, const QVariantList& names, const QVariantList& dests) {
    QVariantList out;
    if (queueLocked() || sources.isEmpty() || sources.size() != names.size() || sources.size() != dests.size())
        return out;
    pushUndo();
    const bool was = inGesture_;
    inGesture_ = true;
    int made = 0, previous = -1, lastCopy = -1;
    for (int e = 0; e < static_cast<int>(sources.size()); ++e) {
        const int row = sources[e].toInt();
        // Sources use the numbering from before the call, so the copies made so far are added. For
        // sources 1 and 3, the copy of row 1 pushes row 3 down to 4.
        const int h = row + made;
        if (h < 0 || h >= static_cast<int>(queue_.rows.size())) {
            previous = row;
            continue;
        }
        // Another copy of the same source goes below the previous one, so the copies stand in the
        // order of the entries.
        const int place = (row == previous && lastCopy >= 0) ? lastCopy + 1 : h + 1;
        const std::size_t at = queue_.insert_copy(static_cast<std::size_t>(h), static_cast<std::size_t>(place));
        duzeza::QueueRow copy = queue_.rows[at];
        queue_.rows.erase(queue_.rows.begin() + static_cast<std::ptrdiff_t>(at));
        copy.staged = true;
        copy.state = duzeza::RowPending;
        if (!trimmed_text(names[e]).empty()) copy.rename = trimmed_text(names[e]);
        if (!folder_text(dests[e]).empty()) copy.dest_folder = folder_text(dests[e]);
        queueModel_.beginInsert(static_cast<int>(at), static_cast<int>(at));
        queue_.rows.insert(queue_.rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(copy));
        queueModel_.endInsert();
        out << static_cast<int>(at);
        lastCopy = static_cast<int>(at);
        previous = row;
        ++made;
    }
    inGesture_ = was;
    if (made > 0) {
        queueMarks_.clear();
        queueStale();
        library_.model().refreshQueueMarks();
        saveQueue();
        emit queueChanged();
    } else {
        // No copy was made, so the undo step taken at the start is withdrawn and undo does not
        // gain an empty step.
        dropLastUndo();
    }
    return out;
}

void QueueController::duplicateRowN(int i, int count, const QString& base, const QString& dest) {
    if (queueLocked() || i < 0 || i >= static_cast<int>(queue_.rows.size()) || count < 1) return;
    pushUndo();
    // One call makes at most 50 copies.
    count = std::min(count, 50);
    const std::string name = u8(base.trimmed());
    const std::string baseName = name.empty() ? queue_.project_name(static_cast<std::size_t>(i)) : name;
    const std::string folder = u8(QDir::fromNativeSeparators(dest.trimmed()));
    // Numbering starts at 2, as the original counts as the first: two copies with base "Mix" are
    // named "Mix 2" and "Mix 3". A single copy gets the base name without a number, or no new name
    // if the base is blank.
    for (int c = 2; c <= count + 1; ++c) {
        queueModel_.beginInsert(i + 1, i + 1);
        // The reference points into queue_.rows, which the next insert may move in memory, so it
        // is fetched again on each pass and not used after it.
        duzeza::QueueRow& copy = queue_.rows[queue_.duplicate_row(static_cast<std::size_t>(i))];
        if (count == 1) {
            if (!name.empty()) copy.rename = name;
        } else {
            copy.rename = baseName + " " + std::to_string(c);
        }
        if (!folder.empty()) copy.dest_folder = folder;
        queueModel_.endInsert();
        schedulePreflight(i + 1);
    }
    queueMarks_.clear();
    queueStale();
    library_.model().refreshQueueMarks();
    emit queueChanged();
    emit rowUpdated(i);
}

void QueueController::duplicateRow(int i) { duplicateRowN(i, 1, QString(), QString()); }

// --- Row details ----------------------------------------------------------------------------

QVariantMap QueueController::rowDetails(int row) {
    QVariantMap m;
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return m;
    const std::size_t i = static_cast<std::size_t>(row);
    const duzeza::QueueRow& r = queue_.rows[i];
    const QString path = qs(r.path);
    const QFileInfo fi(path);
    long long size = -1, mtime = -1;
    const bool exists = duzeza::file_stat(r.path, size, mtime);
    // A fixed locale keeps the number and date style the same whatever the system language is.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    m["name"] = qs(queue_.project_name(i));
    m["session"] = qs(r.name);
    m["fileName"] = fi.fileName();
    const QString fileName = fi.fileName();
    const int dot = fileName.lastIndexOf('.');
    // Takes what follows the last dot: "Song.v2.RPP" gives "rpp". A name without a dot gives an
    // empty format.
    m["format"] = dot >= 0 ? fileName.mid(dot + 1).toLower() : QString();
    m["folder"] = QDir::toNativeSeparators(fi.absolutePath());
    m["path"] = QDir::toNativeSeparators(path);
    m["exists"] = exists;
    m["size"] = exists ? bytesText(size) : QString();
    m["sizeExact"] = exists ? english.toString(static_cast<qlonglong>(size)) + " bytes" : QString();
    m["modified"] = exists ? english.toString(QDateTime::fromSecsSinceEpoch(mtime), "d MMM yyyy, h:mm AP") : QString();

    const std::string audio = duzeza::audio_dir_of(r.path);
    m["audioFolder"] = native(audio);
    int files = 0;
    long long total = 0;
    bool audioExists = false;
    if (QFileInfo(qs(audio)).isDir()) {
        duzeza::RealDirLister lister;
        lister.max_files = 200000;
        lister.max_depth = 2;
        std::vector<std::string> listing;
        audioExists = lister.list_files(audio, listing);
        for (const std::string& f : listing) {
            long long s = 0, t = 0;
            // Empty files are left out of both the count and the total.
            if (duzeza::file_stat(f, s, t) && s > 0) {
                ++files;
                total += s;
            }
        }
    }
    m["audioExists"] = audioExists;
    m["audioFiles"] = files;
    m["audioSize"] = bytesText(total);
    m["noun"] = pathNoun(path, 1);
    m["outNoun"] = rowOutNoun(row, 1);
    m["mediaByFile"] = false;
    // These projects name their media file by file, so the folder figures set above are
    // overwritten with figures for the referenced files. The audioMissing entry exists only for
    // these rows.
    if (r.source == "reaper") {
        int present = 0, missing = 0;
        long long bytes = 0;
        std::string text;
        // A project that is missing, too large or unreadable leaves all three figures at zero.
        if (exists && size < 67108864 && duzeza::read_text_file(r.path, text)) {
            std::vector<std::string> seen;
            for (const std::string& ref : duzeza::rpp_media_refs(text)) {
                std::string p = duzeza::rpp_media_path(duzeza::path_dir(r.path), ref);
                // Slashes and ASCII letter case are evened out before comparing, so
                // "Audio\Kick.wav" and "audio/kick.wav" count as one file.
                std::replace(p.begin(), p.end(), '\\', '/');
                const std::string low = duzeza::ascii_lower(p);
                if (std::find(seen.begin(), seen.end(), low) != seen.end()) continue;
                seen.push_back(low);
                long long s = 0, t = 0;
                // A referenced file that exists but is empty counts as missing.
                if (duzeza::file_stat(p, s, t) && s > 0) {
                    ++present;
                    bytes += s;
                } else {
                    ++missing;
                }
            }
        }
        m["mediaByFile"] = true;
        m["audioFolder"] = QString();
        m["audioExists"] = present > 0;
        m["audioFiles"] = present;
        m["audioMissing"] = missing;
        m["audioSize"] = bytesText(bytes);
    }
    m["sharedWith"] = sharedCount(row) - 1;
    m["destFolder"] = native(queue_.resolve_dir(i));
    m["destIsDefault"] = r.dest_folder.empty();
    m["output"] = native(queue_.resolve_out(i));
    m["reportOverridden"] = !r.report_folder.empty();
    m["reportFolder"] = r.report_folder.empty() ? QString() : rowReportDir(row);
    // The state text can carry 0x1f as a separator between its parts; it is turned into a visible
    // middle dot here.
    m["state"] = stateText(row).replace(QChar(0x1f), QStringLiteral(" \u00b7 "));
    m["ticked"] = r.checked;
    m["pinnedCount"] = static_cast<int>(r.overrides.size());
    m["pinned"] = overridesText(row);
    const SeededReport s = seeded(r.path);
    // -1 says the session has not been parsed, which keeps it apart from a parsed session with 0
    // tracks.
    m["tracks"] = s.parsed ? s.tracks : -1;
    m["plugins"] = s.parsed ? pluginCountText(s.plugins, s.pluginsWithSettings) : QString();
    return m;
}
