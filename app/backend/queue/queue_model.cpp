/*
 * Presents the queue's rows to Qt views and announces changes to them. The rows live in the queue
 * reached through facts_, and data() reads them there on each call, along with values facts_ works
 * out. Structural changes run as a begin call, the change to the rows, then an end call, and the
 * begin calls for inserts, removals and block moves also shift shownMarks_. That record holds the
 * mark last told for each row, which lets marksChanged_() announce just the rows that differ.
 */
#include "app/backend/queue/queue_model.hpp"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <utility>

#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_queue.hpp"

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// --- Queue -----------------------------------------------------------------------------------

namespace {

// Values follow from position, and the controller's test uses Qt::UserRole + 20 for QMarkedRole,
// so a role inserted above it would break that. A new role also needs a case in data() and a name
// in roleNames().
enum QueueRole {
    QNameRole = Qt::UserRole + 1,
    QDisplayNameRole,
    QPathRole,
    QCheckedRole,
    QStateRole,
    QStateTextRole,
    QNoteRole,
    QDestRole,
    QDestIsDefaultRole,
    QOverriddenRole,
    QRenamedRole,
    QBytesTextRole,
    QCollidesRole,
    QTracksRole,
    QFxTextRole,
    QHasReportRole,
    QSharedWithRole,
    QOverrideCountRole,
    QOverridesTextRole,
    QMarkedRole,
    QPendingRole,
    QDawRole,
    QBucketOffRole,
    QDestsRole,
    QOwnDestsRole,
    QHasSettingsRole,
    QCustomRole,
};

}  // namespace

int QueueModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(facts_.queue().rows.size());
}

QVariant QueueModel::data(const QModelIndex& index, int role) const {
    // An index from another model, or one past the present rows, gives an empty value.
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.column() < 0) return {};
    const duzeza::Queue& q = facts_.queue();
    if (index.row() >= static_cast<int>(q.rows.size())) return {};
    const int row = index.row();
    const std::size_t i = static_cast<std::size_t>(row);
    const duzeza::QueueRow& r = q.rows[i];
    switch (role) {
    case QNameRole: return qs(r.name);
    case QDisplayNameRole: return qs(q.project_name(i));
    case QPathRole: return qs(r.path);
    case QCheckedRole: return r.checked;
    case QStateRole: return r.state;
    case QStateTextRole: return facts_.stateText(row);
    case QNoteRole: return qs(r.note);
    case QDestRole: return QDir::toNativeSeparators(qs(q.resolve_dir(i)));
    case QDestIsDefaultRole: return r.dest_folder.empty();
    case QOverriddenRole: return !r.dest_folder.empty();
    case QRenamedRole: return !r.rename.empty();
    case QBytesTextRole: return facts_.bytesText(r.path);
    case QCollidesRole: return facts_.collides(row);
    case QTracksRole: {
        SeededReport s = facts_.seeded(r.path);
        // 0 also stands for a report that isn't parsed; QHasReportRole tells the two apart.
        return s.parsed ? s.tracks : 0;
    }
    case QFxTextRole: {
        SeededReport s = facts_.seeded(r.path);
        return s.parsed ? pluginCountText(s.plugins, s.pluginsWithSettings) : QString();
    }
    case QHasReportRole: return facts_.seeded(r.path).parsed;
    case QSharedWithRole: return facts_.sharedCount(row);
    // Each setting pin counts one, and so does an own destination or report folder: two pins and a
    // destination give 3.
    case QOverrideCountRole:
        return static_cast<int>(r.overrides.size()) + (r.dest_folder.empty() ? 0 : 1) +
               (r.report_folder.empty() ? 0 : 1);
    case QOverridesTextRole: return facts_.overridesText(row);
    case QMarkedRole: return facts_.marked(row);
    case QPendingRole: return r.staged;
    case QDawRole: return qs(r.source);
    case QBucketOffRole: return r.bucket_off;
    case QDestsRole: return facts_.dests(row);
    case QOwnDestsRole: return q.row_keeps_own_dests(i);
    // An own destination doesn't count here, unlike in QOverrideCountRole: a row with nothing else
    // has a count of 1 but gives false.
    case QHasSettingsRole:
    case QCustomRole: return !r.overrides.empty() || !r.report_folder.empty();
    default: return {};
    }
}

QHash<int, QByteArray> QueueModel::roleNames() const {
    return {
        {QNameRole, "name"},
        {QDisplayNameRole, "displayName"},
        {QPathRole, "path"},
        {QCheckedRole, "checked"},
        {QStateRole, "state"},
        {QStateTextRole, "stateText"},
        {QNoteRole, "note"},
        {QDestRole, "dest"},
        {QDestIsDefaultRole, "destIsDefault"},
        {QOverriddenRole, "overridden"},
        {QRenamedRole, "renamed"},
        {QBytesTextRole, "bytesText"},
        {QCollidesRole, "collides"},
        {QTracksRole, "tracks"},
        {QFxTextRole, "fxText"},
        {QHasReportRole, "hasReport"},
        {QSharedWithRole, "sharedWith"},
        {QOverrideCountRole, "overrideCount"},
        {QOverridesTextRole, "overridesText"},
        {QMarkedRole, "marked"},
        {QPendingRole, "pending"},
        {QDawRole, "daw"},
        {QBucketOffRole, "bucketOff"},
        {QDestsRole, "dests"},
        {QOwnDestsRole, "ownDests"},
        {QHasSettingsRole, "hasSettings"},
        {QCustomRole, "custom"},
    };
}

// For rows that have already been changed. The facts go stale first, because views may read again
// as soon as the reset ends.
void QueueModel::resetAll() {
    facts_.stale();
    beginResetModel();
    endResetModel();
    shownResync();
}

void QueueModel::endReset() {
    endResetModel();
    shownResync();
}

// Tells neighbouring rows in one signal. If the marks go from 1 and 4 to 2, 3 and 4, rows 1 to 3
// differ and row 4 closes the run, giving one signal for 1 to 3.
void QueueModel::marksChanged_() {
    const int n = rowCount();
    // Rows without a record become Unknown, which equals neither mark, so they are told.
    shownMarks_.resize(static_cast<std::size_t>(n), Unknown);
    int runFirst = -1;
    // Runs one place past the last row, so that a run reaching the end is closed and sent too.
    for (int row = 0; row <= n; ++row) {
        bool differs = false;
        if (row < n) {
            const char now = facts_.marked(row) ? Marked : Unmarked;
            char& shown = shownMarks_[static_cast<std::size_t>(row)];
            differs = shown != now;
            shown = now;
        }
        if (differs && runFirst < 0) runFirst = row;
        if (!differs && runFirst >= 0) {
            emit dataChanged(index(runFirst), index(row - 1), {QMarkedRole});
            runFirst = -1;
        }
    }
}

void QueueModel::runChanged_() {
    const int n = rowCount();
    if (n > 0)
        emit dataChanged(index(0), index(n - 1),
                         {QCheckedRole, QSharedWithRole, QBytesTextRole, QDestRole, QDestIsDefaultRole, QOverriddenRole,
                          QRenamedRole, QDisplayNameRole, QCollidesRole, QBucketOffRole, QDestsRole, QOwnDestsRole,
                          QOverrideCountRole, QOverridesTextRole, QHasSettingsRole, QCustomRole});
}

// The signal names no roles, which in Qt means all of them, the mark included. The record is
// therefore brought up to date, or marksChanged_() would tell the same mark again.
void QueueModel::rowChanged(int row) {
    facts_.stale();
    if (row < 0 || row >= rowCount()) return;
    if (static_cast<std::size_t>(row) < shownMarks_.size())
        shownMarks_[static_cast<std::size_t>(row)] = facts_.marked(row) ? Marked : Unmarked;
    emit dataChanged(index(row), index(row));
}

void QueueModel::rowsInserted_(int first, int last) {
    beginInsert(first, last);
    endInsertRows();
}

void QueueModel::rowsRemoved_(int first, int last) {
    beginRemove(first, last);
    endRemoveRows();
}

bool QueueModel::rowMoved_(int from, int to) {
    // Qt wants the row to land before, numbered as it was before the move: from 1 to 3 passes 4,
    // from 3 to 1 passes 1. A move to the same place is refused and gives false.
    if (!beginMove(from, from < to ? to + 1 : to)) return false;
    facts_.queue().put_row(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
    endMoveRows();
    return true;
}

void QueueModel::beginInsert(int first, int last) {
    beginInsertRows(QModelIndex(), first, last);
    shownInsert(first, last - first + 1);
}

void QueueModel::beginRemove(int first, int last) {
    beginRemoveRows(QModelIndex(), first, last);
    shownErase(first, last - first + 1);
}

bool QueueModel::beginMoveBlock(int first, int last, int before) {
    // When Qt refuses the move the record stays as it was, in step with the unmoved rows.
    if (!beginMoveRows(QModelIndex(), first, last, QModelIndex(), before)) return false;
    shownMove(first, last, before);
    return true;
}

// New rows are read afresh by the views; their mark is told again at the next change.
void QueueModel::shownInsert(int first, int count) {
    // A place that doesn't fit empties the record; marksChanged_() then refills it with Unknown
    // and tells the rows again.
    if (first < 0 || count <= 0 || static_cast<std::size_t>(first) > shownMarks_.size()) {
        shownMarks_.clear();
        return;
    }
    shownMarks_.insert(shownMarks_.begin() + first, static_cast<std::size_t>(count), Unknown);
}

void QueueModel::shownErase(int first, int count) {
    // Both ends are held within the record, which may be shorter than the rows or empty.
    const std::size_t a = static_cast<std::size_t>(std::max(first, 0));
    const std::size_t b = std::min(shownMarks_.size(), a + static_cast<std::size_t>(std::max(count, 0)));
    if (a < b) shownMarks_.erase(shownMarks_.begin() + static_cast<std::ptrdiff_t>(a),
                                 shownMarks_.begin() + static_cast<std::ptrdiff_t>(b));
}

void QueueModel::shownMove(int first, int last, int before) {
    const int n = static_cast<int>(shownMarks_.size());
    if (first < 0 || last >= n || before < 0 || before > n) {
        shownMarks_.clear();
        return;
    }
    std::vector<char> block(shownMarks_.begin() + first, shownMarks_.begin() + last + 1);
    shownMarks_.erase(shownMarks_.begin() + first, shownMarks_.begin() + last + 1);
    // Taking the block out shifts later places down by its length: of five entries, moving 1 to 2
    // before 5 leaves three and inserts at 5 - 2 = 3, the end.
    const int at = before > last ? before - static_cast<int>(block.size()) : before;
    shownMarks_.insert(shownMarks_.begin() + at, block.begin(), block.end());
}

// After a reset the views read the rows anew, so the present marks are recorded as told without a
// signal.
void QueueModel::shownResync() {
    const int n = rowCount();
    shownMarks_.assign(static_cast<std::size_t>(n), Unmarked);
    for (int row = 0; row < n; ++row)
        if (facts_.marked(row)) shownMarks_[static_cast<std::size_t>(row)] = Marked;
}
