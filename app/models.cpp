/*
 * Presents the backend's queue and the conversions history as flat list models. The queue model
 * holds no rows of its own: it reads them from the backend on each call, and its notifying methods
 * only tell the views what to read again. The conversions model owns its entries and shows them
 * through a list of indexes, which rebuild_ works out from the text filter and the run choice.
 * Marks are row numbers in that shown list, so they have to be translated whenever it changes.
 */
#include "app/models.hpp"

#include "app/backend.hpp"
#include "app/duzeza_daws.hpp"

// --- Library ---------------------------------------------------------------------------------

int LibraryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 0; }

QVariant LibraryModel::data(const QModelIndex&, int) const { return {}; }

// --- Queue -----------------------------------------------------------------------------------

namespace {
// Starts above Qt::UserRole so the values cannot collide with Qt's built-in roles.
enum QueueRole { PathRole = Qt::UserRole + 1, NameRole, CheckedRole, StateRole, SourceRole };
}

// A valid parent means a view is asking for children of a row, and a flat list has none.
int QueueModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(backend_->queueData().rows.size());
}

QVariant QueueModel::data(const QModelIndex& index, int role) const {
    const auto& rows = backend_->queueData().rows;
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(rows.size())) return {};
    const duzeza::QueueRow& r = rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole: return QString::fromStdString(r.name);
    case PathRole: return QString::fromStdString(r.path);
    case CheckedRole: return r.checked;
    case StateRole: return r.state;
    case SourceRole: return QString::fromStdString(r.source);
    default: return {};
    }
}

QHash<int, QByteArray> QueueModel::roleNames() const {
    return {{PathRole, "path"}, {NameRole, "name"}, {CheckedRole, "checked"}, {StateRole, "state"}, {SourceRole, "source"}};
}

// The cached collisions are made stale before the range check, so this happens even for a row that
// does not exist.
void QueueModel::rowChanged(int row) {
    backend_->queueStale();
    if (row < 0 || row >= rowCount()) return;
    // With no role list given, dataChanged tells views that every role of the row may have
    // changed.
    emit dataChanged(index(row), index(row));
}

void QueueModel::runChanged_() {
    int n = rowCount();
    if (n > 0) emit dataChanged(index(0), index(n - 1));
}

void QueueModel::resetAll() {
    beginResetModel();
    endResetModel();
}

// --- Conversions -----------------------------------------------------------------------------

int ConversionsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

// The view's row is looked up in shown_, which gives the index into conversions. That index is not
// checked, so rebuild_ must follow any change that removes or moves entries.
QVariant ConversionsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(shown_.size())) return {};
    const Conversion& c = conversions[static_cast<std::size_t>(shown_[static_cast<std::size_t>(index.row())])];
    return role == Qt::DisplayRole ? QVariant(c.name) : QVariant();
}

// A source file that daw_of_file matches to nothing is not off limits and stays visible.
bool ConversionsModel::offLimits(const Conversion& c) const {
    const duzeza::Daw* d = duzeza::daw_of_file(c.source.toStdString());
    return d && !duzeza::daw_reads(d->id, false);
}

// With showAll_ off, only entries sharing the runId of the first entry pass, so the order of
// conversions decides which run is shown.
bool ConversionsModel::passes_(const Conversion& c) const {
    if (offLimits(c)) return false;
    if (!showAll_ && !conversions.empty() && c.runId != conversions.front().runId) return false;
    if (filter_.isEmpty()) return true;
    return c.name.contains(filter_, Qt::CaseInsensitive) || c.output.contains(filter_, Qt::CaseInsensitive) ||
           c.when.contains(filter_, Qt::CaseInsensitive);
}

// Marked rows are turned into indexes of conversions before shown_ is rebuilt, then back into
// rows. With shown_ {0, 2, 5} and row 1 marked, index 2 is kept; if the new list is {2, 5}, the
// mark lands on row 0. Marks on entries that no longer pass are dropped. Keeping marks makes sense
// only while the entries hold their positions.
void ConversionsModel::rebuild_(bool keepMarks) {
    beginResetModel();
    std::vector<int> keep;
    if (keepMarks)
        for (int m : marks_)
            if (m >= 0 && m < static_cast<int>(shown_.size())) keep.push_back(shown_[static_cast<std::size_t>(m)]);
    shown_.clear();
    for (std::size_t i = 0; i < conversions.size(); ++i)
        if (passes_(conversions[i])) shown_.push_back(static_cast<int>(i));
    marks_.clear();
    for (int k : keep)
        for (std::size_t r = 0; r < shown_.size(); ++r)
            if (shown_[r] == k) marks_.push_back(static_cast<int>(r));
    endResetModel();
}

void ConversionsModel::setFilter(const QString& text) {
    if (text == filter_) return;
    filter_ = text;
    rebuild_(true);
}

void ConversionsModel::setShowAll(bool on) {
    if (on == showAll_) return;
    showAll_ = on;
    rebuild_(true);
}

bool ConversionsModel::marked(int row) const { return std::find(marks_.begin(), marks_.end(), row) != marks_.end(); }

void ConversionsModel::setMarked(int row, bool on) {
    // Returning when the state already matches prevents duplicate marks and guarantees that the
    // erase below finds its row.
    if (row < 0 || row >= static_cast<int>(shown_.size()) || marked(row) == on) return;
    if (on)
        marks_.push_back(row);
    else
        marks_.erase(std::find(marks_.begin(), marks_.end(), row));
    emit dataChanged(index(row), index(row));
}

// The ends may come in either order and are clamped: with four rows shown, 5 to 2 marks rows 2 and
// 3.
void ConversionsModel::markRange(int from, int to, bool add) {
    if (!add) marks_.clear();
    int lo = std::max(0, std::min(from, to));
    int hi = std::min(static_cast<int>(shown_.size()) - 1, std::max(from, to));
    for (int r = lo; r <= hi; ++r)
        if (!marked(r)) marks_.push_back(r);
    // Announces all rows, since clearing may have changed some outside the range.
    if (!shown_.empty()) emit dataChanged(index(0), index(static_cast<int>(shown_.size()) - 1));
}

void ConversionsModel::clearMarks() {
    marks_.clear();
    if (!shown_.empty()) emit dataChanged(index(0), index(static_cast<int>(shown_.size()) - 1));
}

// With nothing shown the range is 0 to -1, so the loop in markRange does not run.
void ConversionsModel::markAll() { markRange(0, static_cast<int>(shown_.size()) - 1, false); }
