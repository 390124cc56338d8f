/*
 * Presents the backend's queue to item views as a flat list of rows. The model keeps no rows of
 * its own: each read goes through the backend pointer to the live queue, so a view sees whatever
 * the queue holds at that moment. The remaining methods tell views what to read again after a
 * change. Where derived values may have changed with the rows, they are marked stale before the
 * notice goes out, because views can read back while the notice is being delivered.
 */
#include "app/backend/models.hpp"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <utility>

#include "app/backend/backend.hpp"
#include "app/state/duzeza_daws.hpp"
#include "app/backend/history/duzeza_history.hpp"

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// --- Queue -----------------------------------------------------------------------------------

namespace {

enum QueueRole {
    // Starting above Qt::UserRole keeps these clear of Qt's built-in roles. A new role needs both
    // a case in data() and a name in roleNames().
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
};

}  // namespace

int QueueModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(backend_->queueData().rows.size());
}

QVariant QueueModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.column() < 0) return {};
    const duzeza::Queue& q = backend_->queueData();
    // Checked against the live queue, since an index can outlive the row it was made for.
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
    case QStateTextRole: return backend_->stateText(row);
    case QNoteRole: return qs(r.note);
    case QDestRole: return QDir::toNativeSeparators(qs(q.resolve_dir(i)));
    // An empty dest_folder means the row has no folder of its own, so this role and the next are
    // exact opposites.
    case QDestIsDefaultRole: return r.dest_folder.empty();
    case QOverriddenRole: return !r.dest_folder.empty();
    case QRenamedRole: return !r.rename.empty();
    case QBytesTextRole: return Backend::bytesText(backend_->mediaBytesFor(r.path));
    case QCollidesRole: return backend_->rowCollides(row);
    case QTracksRole: {
        SeededReport s = backend_->runner()->seeded(r.path);
        // Zero also stands for a report not parsed yet; the hasReport role tells the two apart.
        return s.parsed ? s.tracks : 0;
    }
    case QFxTextRole: {
        SeededReport s = backend_->runner()->seeded(r.path);
        return s.parsed ? pluginCountText(s.plugins, s.pluginsWithSettings) : QString();
    }
    case QHasReportRole: return backend_->runner()->seeded(r.path).parsed;
    case QSharedWithRole: return backend_->sharedCount(row);
    case QOverrideCountRole:
        // Two overrides plus an own destination folder and no report folder give 2 + 1 + 0 = 3. A
        // rename is not counted.
        return static_cast<int>(r.overrides.size()) + (r.dest_folder.empty() ? 0 : 1) +
               (r.report_folder.empty() ? 0 : 1);
    case QOverridesTextRole: return backend_->overridesText(row);
    case QMarkedRole: return backend_->queueMarked(row);
    case QPendingRole: return r.staged;
    case QDawRole: return qs(r.source);
    case QBucketOffRole: return r.bucket_off;
    case QDestsRole: return backend_->rowDests(row);
    case QOwnDestsRole: return q.row_keeps_own_dests(i);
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
    };
}

void QueueModel::resetAll() {
    backend_->queueStale();
    beginResetModel();
    endResetModel();
}

// With no rows there is no last index to name, so nothing is emitted. Naming the single role
// spares views from reading the others again.
void QueueModel::marksChanged_() {
    const int n = rowCount();
    if (n > 0) emit dataChanged(index(0), index(n - 1), {QMarkedRole});
}

// State, note, report and pending roles are not in this list; a change to those has to go through
// rowChanged().
void QueueModel::runChanged_() {
    const int n = rowCount();
    if (n > 0)
        emit dataChanged(index(0), index(n - 1),
                         {QCheckedRole, QSharedWithRole, QBytesTextRole, QDestRole, QDestIsDefaultRole, QOverriddenRole,
                          QRenamedRole, QDisplayNameRole, QCollidesRole, QBucketOffRole, QDestsRole, QOwnDestsRole,
                          QOverrideCountRole, QOverridesTextRole});
}

void QueueModel::rowChanged(int row) {
    // Comes before the range check, so even a row outside the queue invalidates the derived
    // values.
    backend_->queueStale();
    if (row < 0 || row >= rowCount()) return;
    emit dataChanged(index(row), index(row));
}

// Both ends are inclusive: 2 and 4 announce three rows.
void QueueModel::rowsInserted_(int first, int last) {
    beginInsertRows(QModelIndex(), first, last);
    endInsertRows();
}

void QueueModel::rowsRemoved_(int first, int last) {
    beginRemoveRows(QModelIndex(), first, last);
    endRemoveRows();
}

bool QueueModel::rowMoved_(int from, int to) {
    // Qt wants the row to insert before, counted before the move, while `to` is the final
    // position. Moving 1 to 3 therefore passes 4, and moving 3 to 1 passes 1. Qt refuses a move
    // onto the same row, which returns false with the queue untouched.
    if (!beginMoveRows(QModelIndex(), from, from, QModelIndex(), from < to ? to + 1 : to)) return false;
    // The queue must change between the begin and end calls, so that views keep their selection
    // and persistent indexes on the right rows.
    backend_->queueRows().put_row(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
    endMoveRows();
    return true;
}
