// Small accessors of queue rows, their marks, anchors and fold keeps.
#include <QFileInfo>
#include <algorithm>

#include "app/backend/queue/queue_controller.hpp"
#include "app/state/duzeza_paths.hpp"

// --- Queue rows ------------------------------------------------------------------------------

std::vector<int> QueueController::selectionFor(int row) const {
    const int n = static_cast<int>(queue_.rows.size());
    if (row < 0 || row >= n) return {};
    // A row outside the marks stands alone; a marked row brings all marks that are in range, in
    // the order they were marked. With marks {4, 1}, row 1 gives {4, 1} and row 2 gives {2}.
    if (std::find(queueMarks_.begin(), queueMarks_.end(), row) == queueMarks_.end()) return {row};
    std::vector<int> out;
    for (int m : queueMarks_)
        if (m >= 0 && m < n) out.push_back(m);
    return out;
}

int QueueController::queueCount() const { return static_cast<int>(queue_.live_count()); }
int QueueController::checkedCount() const { return static_cast<int>(queue_.checked_count()); }
int QueueController::queueMarkedCount() const { return static_cast<int>(queueMarks_.size()); }
int QueueController::queueBucketCount() const { return static_cast<int>(queue_.buckets().size()); }
int QueueController::queueCurrent() const { return queueCurrent_; }

void QueueController::setQueueCurrent(int i) {
    const int n = static_cast<int>(queue_.rows.size());
    // Too large an index is held to the last row and a negative one means no current row. With
    // three rows 7 becomes 2 and -5 becomes -1; an empty queue gives -1.
    int v = (i < 0 || n == 0) ? -1 : std::min(i, n - 1);
    // No signal when nothing moved, so setting the same row again does not make listeners refresh.
    if (v == queueCurrent_) return;
    queueCurrent_ = v;
    emit queueChanged();
}



bool QueueController::queueRowShown(int i) const {
    if (i < 0 || i >= static_cast<int>(queue_.rows.size())) return false;
    // While there is find text it alone decides, so a match inside a folded bucket is shown.
    // Folding counts only when the text is empty.
    if (!queueFindText_.isEmpty()) return rowMatchesFind(i, queueFindText_);
    return !queue_.folded(queue_.rows[static_cast<std::size_t>(i)].source);
}

bool QueueController::queueAnythingOff() const {
    // Without find text the queue answers for itself. With it, only rows that are shown and not
    // staged count, so an unchecked row hidden by the search does not turn the answer.
    if (queueFindText_.isEmpty()) return queue_.anything_off();
    for (std::size_t i = 0; i < queue_.rows.size(); ++i) {
        const duzeza::QueueRow& r = queue_.rows[i];
        if (r.staged || !queueRowShown(static_cast<int>(i))) continue;
        if (!r.checked) return true;
    }
    return false;
}

// Counterpart of queueAnythingOff with the same choice of rows. Both can be true at once, when the
// shown rows are partly checked, and both are false when the search shows no unstaged row.
bool QueueController::queueAnythingOn() const {
    if (queueFindText_.isEmpty()) return queue_.anything_on();
    for (std::size_t i = 0; i < queue_.rows.size(); ++i) {
        const duzeza::QueueRow& r = queue_.rows[i];
        if (r.staged || !queueRowShown(static_cast<int>(i))) continue;
        if (r.checked) return true;
    }
    return false;
}

bool QueueController::queueMarked(int row) { return std::find(queueMarks_.begin(), queueMarks_.end(), row) != queueMarks_.end(); }

bool QueueController::rowHasSettings(int i) {
    if (i < 0 || i >= static_cast<int>(queue_.rows.size())) return false;
    const duzeza::QueueRow& r = queue_.rows[static_cast<std::size_t>(i)];
    // Overrides or a report folder count as settings here; a destination folder by itself does
    // not.
    return !r.overrides.empty() || !r.report_folder.empty();
}
bool QueueController::rowCustom(int i) { return rowHasSettings(i); }


void QueueController::requestRename(int row) {
    if (row >= 0 && row < static_cast<int>(queue_.rows.size())) emit renameRequested(row);
}

QString QueueController::rowPathAt(int row) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return {};
    return QString::fromStdString(queue_.rows[static_cast<std::size_t>(row)].path);
}

QString QueueController::rowDisplayName(int row) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return {};
    return QString::fromStdString(queue_.project_name(static_cast<std::size_t>(row)));
}

QString QueueController::rowBaseName(int row) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return {};
    const duzeza::QueueRow& r = queue_.rows[static_cast<std::size_t>(row)];
    // The name given by the user wins, and an empty rename means there is none. rowRenamed rests
    // on the same rule.
    return QString::fromStdString(r.rename.empty() ? r.name : r.rename);
}

bool QueueController::rowRenamed(int row) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return false;
    return !queue_.rows[static_cast<std::size_t>(row)].rename.empty();
}

QString QueueController::rowNameWithSuffix(int row, const QString& suffix) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return {};
    // The suffix is joined on before cleaning, so the finished name is sanitized as a whole.
    return QString::fromStdString(duzeza::sanitize_filename(rowBaseName(row).toStdString() + suffix.toStdString()));
}

QString QueueController::rowDaw(int row) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return {};
    return QString::fromStdString(queue_.rows[static_cast<std::size_t>(row)].source);
}

// The name is trimmed before the queue is asked; a row out of range counts as not taken.
bool QueueController::outputTaken(int src, const QString& name) {
    if (src < 0 || src >= static_cast<int>(queue_.rows.size())) return false;
    return queue_.output_taken(static_cast<std::size_t>(src), name.trimmed().toStdString());
}

// Finds a name for the row whose output folder is neither on disk nor claimed by another row. It
// returns the name without storing it: the row keeps the rename it had.
QString QueueController::freeRowName(int row, const QString& name) {
    QString t = name.trimmed();
    if (t.size() > 100) t = t.left(100);
    // Without a valid row or a name there is no folder to test, so the trimmed and shortened text
    // goes back unchecked.
    if (row < 0 || row >= static_cast<int>(queue_.rows.size()) || t.isEmpty()) return t;
    const std::size_t at = static_cast<std::size_t>(row);
    duzeza::QueueRow& r = queue_.rows[at];
    // The search writes each candidate into the row, so its old rename is kept here and must be
    // put back before the method returns.
    const std::string keep = r.rename;
    const std::string dir = queue_.resolve_dir(at);
    auto taken = [&](const std::string& candidate) {
        // own_name works from the row, so the candidate has to stand in it while the folder path
        // is built.
        r.rename = candidate;
        const std::string folder = duzeza::joinPath(dir, queue_.own_name(at));
        // exists() follows links and is false for one whose target is gone, so the link itself is
        // asked about as well.
        if (QFileInfo(QString::fromStdString(folder)).exists() || QFileInfo(QString::fromStdString(folder)).isSymLink())
            return true;
        // Paths are compared in ASCII lower case, so "Mix" and "mix" in one folder clash. The row
        // itself is left out, or it would always clash with its own candidate.
        const std::string lower = duzeza::ascii_lower(folder);
        for (std::size_t k = 0; k < queue_.rows.size(); ++k)
            if (k != at && duzeza::ascii_lower(duzeza::joinPath(queue_.resolve_dir(k), queue_.project_name(k))) == lower)
                return true;
        return false;
    };
    const std::string base = t.toStdString();
    std::string pick = base;
    // Numbers start at 2: if "Mix" and "Mix 2" are taken, "Mix 3" is picked. The bound on n makes
    // the search end.
    for (int n = 2; taken(pick) && n < 10000; ++n) pick = base + " " + std::to_string(n);
    r.rename = keep;
    return QString::fromStdString(pick);
}

QString QueueController::fileNameFor(const QString& name) {
    QString t = name.trimmed();
    if (t.size() > 100) t = t.left(100);
    return QString::fromStdString(duzeza::sanitize_filename(t.toStdString()));
}

// The place counts unstaged rows from 0, and the result is the length of the staged run right
// after that row. For live, staged, staged, live, place 0 gives 2 and place 1 gives 0. An unknown
// place gives 0.
int QueueController::stagedAfter(int place) {
    int live = -1;
    for (std::size_t i = 0; i < queue_.rows.size(); ++i) {
        if (queue_.rows[i].staged) continue;
        if (++live != place) continue;
        int n = 0;
        for (std::size_t k = i + 1; k < queue_.rows.size() && queue_.rows[k].staged; ++k) ++n;
        return n;
    }
    return 0;
}

int QueueController::selectionCountFor(int row) { return static_cast<int>(selectionFor(row).size()); }

// The marks are not kept sorted, so all are looked at for the lowest. With no marks the result is
// -1.
int QueueController::firstMarkedQueueRow() {
    int best = -1;
    for (int m : queueMarks_)
        if (m >= 0 && (best < 0 || m < best)) best = m;
    return best;
}

QVariantList QueueController::queueMarkedRows() {
    // Sorts a copy, because selectionFor hands the marks on in their own order.
    std::vector<int> marks = queueMarks_;
    std::sort(marks.begin(), marks.end());
    QVariantList out;
    for (int m : marks)
        if (m >= 0 && m < static_cast<int>(queue_.rows.size())) out << m;
    return out;
}

bool QueueController::bucketFolded(const QString& id) {
    // A search opens every bucket, in step with queueRowShown; the stored fold state is untouched
    // and counts again once the text is empty.
    if (!queueFindText_.isEmpty()) return false;
    return queue_.folded(id.toStdString());
}

// Stored trimmed, so text of blanks only counts as no search. No signal is sent from here.
void QueueController::setQueueFilterText(const QString& text) { queueFindText_ = text.trimmed(); }

void QueueController::setFoldKeep(const QVariantList& ranges) {
    foldKeep_.clear();
    // The flat list is read in pairs: [2, 5, 9, 12] becomes (2, 5) and (9, 12). The bound i + 1
    // drops a last number without a partner.
    for (qsizetype i = 0; i + 1 < ranges.size(); i += 2) foldKeep_.emplace_back(ranges[i].toInt(), ranges[i + 1].toInt());
}

void QueueController::clearFoldKeep() { foldKeep_.clear(); }

// Two slots are kept: pane 1 has its own, and any other number shares slot 0, so the index stays
// within the two.
int QueueController::selectAnchor(int pane) { return selectAnchors_[pane == 1 ? 1 : 0]; }
void QueueController::setSelectAnchor(int pane, int row) { selectAnchors_[pane == 1 ? 1 : 0] = row; }

bool QueueController::rowChecked(int row) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return false;
    return queue_.rows[static_cast<std::size_t>(row)].checked;
}
bool QueueController::devRowTicked(int i) { return rowChecked(i); }

// Turns a place among the unstaged rows into an index in the full list. For staged, live, live,
// place 1 gives index 2; a place past the end gives -1.
int QueueController::liveRowAt(int place) {
    if (place < 0) return -1;
    int live = -1;
    for (std::size_t i = 0; i < queue_.rows.size(); ++i)
        if (!queue_.rows[i].staged && ++live == place) return static_cast<int>(i);
    return -1;
}

// Both ends are included, so first equal to last tests one row. A reversed or out-of-range span
// gives false.
bool QueueController::rowsStaged(int first, int last) {
    if (first < 0 || last < first || last >= static_cast<int>(queue_.rows.size())) return false;
    for (int i = first; i <= last; ++i)
        if (!queue_.rows[static_cast<std::size_t>(i)].staged) return false;
    return true;
}

bool QueueController::rowKeepsOwnDests(int row) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return false;
    return queue_.row_keeps_own_dests(static_cast<std::size_t>(row));
}

void QueueController::askBucketSettings(const QString& daw) { emit bucketSettingsAsked(daw); }
