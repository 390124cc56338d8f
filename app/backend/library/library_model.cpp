// The library rail's rows and their roles.
#include "app/backend/library/library_model.hpp"

#include "app/state/duzeza_paths.hpp"
#include "app/library/library_state.hpp"

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// --- List model --------------------------------------------------------------------------------

int LibraryModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is itself a row and has no children, so it answers 0.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// These are the names QML delegates use. A new role needs an entry here, a case in data(), and a
// value between NameRole and FreshRole, because data() turns away roles outside that range.
QHash<int, QByteArray> LibraryModel::roleNames() const {
    return {{NameRole, "name"},           {PathRole, "path"},
            {FolderNameRole, "folderName"}, {FolderPathRole, "folderPath"},
            {IsPrimaryRole, "isPrimary"},   {IsHiddenRole, "isHidden"},
            {IsBackupRole, "isBackup"},     {InQueueRole, "inQueue"},
            {QueueCountRole, "queueCount"}, {GroupPathRole, "groupPath"},
            {GroupNameRole, "groupName"},   {ExtRole, "ext"},
            {AmbiguousRole, "ambiguous"},   {HeaderKeyRole, "headerKey"},
            {HeaderNameRole, "headerName"}, {FolderLabelRole, "folderLabel"},
            {DawRole, "daw"},               {SectionKeyRole, "sectionKey"},
            {QueueableRole, "queueable"},   {OwnRole, "own"},
            {FreshRole, "fresh"}};
}

QVariant LibraryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.column() < 0 ||
        index.row() >= rowCount() || role < NameRole || role > FreshRole)
        return {};
    const int row = index.row();
    const duzeza::SessionEntry& e = rows_[static_cast<std::size_t>(row)];
    switch (role) {
    case NameRole: return qs(e.name);
    case PathRole: return qs(e.path);
    case FolderNameRole: return qs(e.folderName);
    case FolderPathRole: return qs(e.folderPath);
    case IsPrimaryRole: return e.isPrimary;
    case IsHiddenRole: return e.isHidden;
    case IsBackupRole: return e.isBackup;
    // Derived from the same count as QueueCountRole, so the two cannot disagree.
    case InQueueRole: return facts_.queueCount(e.path) > 0;
    case QueueCountRole: return facts_.queueCount(e.path);
    case GroupPathRole: return qs(duzeza::project_dir_of(e.folderPath));
    case GroupNameRole: return qs(duzeza::path_file(duzeza::project_dir_of(e.folderPath)));
    case ExtRole: {
        // Takes what follows the last dot, in lower case: "Song.bak.001.ZUD" gives "zud". Without
        // a dot the result is empty.
        const std::size_t dot = e.path.rfind('.');
        return dot == std::string::npos ? QString() : qs(duzeza::ascii_lower(e.path.substr(dot + 1)));
    }
    // The name is lowered before the lookup, so names differing only in ASCII case are treated as
    // the same.
    case AmbiguousRole: return facts_.lib().live.view.ambiguousNames.count(duzeza::ascii_lower(e.name)) > 0;
    case HeaderKeyRole: return qs(facts_.folderPlace(duzeza::project_dir_of(e.folderPath)).header);
    case HeaderNameRole:
        return qs(duzeza::path_file(facts_.folderPlace(duzeza::project_dir_of(e.folderPath)).header));
    case FolderLabelRole: return qs(facts_.folderPlace(duzeza::project_dir_of(e.folderPath)).label);
    // This role and SectionKeyRole pass the row number rather than the entry, so facts_ must count
    // rows in the same order as rows_.
    case DawRole: return facts_.rowDaw(row);
    case SectionKeyRole: return facts_.sectionKey(row);
    case QueueableRole: return facts_.queueable(qs(e.path));
    case OwnRole: return e.own;
    case FreshRole: {
        const duzeza::LibState& s = facts_.lib();
        // shown is a separate list from rows_ and may be shorter for a moment, so a row beyond its
        // end is simply not fresh.
        if (row >= static_cast<int>(s.shown.size())) return false;
        const int pos = s.shown[static_cast<std::size_t>(row)];
        // The range is half open: with freshFirst 3 and freshEnd 5, positions 3 and 4 are fresh
        // and 5 is not.
        return pos >= s.freshFirst && pos < s.freshEnd;
    }
    default: return {};
    }
}

void LibraryModel::set(const std::vector<duzeza::SessionEntry>& list) {
    beginResetModel();
    // The caller may pass the model's own list. The copy is then skipped, but views are still
    // reset and read every row again.
    if (&list != &rows_) rows_ = list;
    endResetModel();
}

// Removes the rows but leaves the change open, so the caller can bring its own state in line
// before endDrop tells the views. count must be at least 1: first 2 and count 3 remove rows 2 to
// 4.
void LibraryModel::beginDrop(int first, int count) {
    beginRemoveRows(QModelIndex(), first, first + count - 1);
    rows_.erase(rows_.begin() + first, rows_.begin() + first + count);
}

void LibraryModel::endDrop() { endRemoveRows(); }

// The counterpart of beginDrop, closed by endPut. entries must not point into rows_, since
// inserting may move its storage.
void LibraryModel::beginPut(int first, const duzeza::SessionEntry* entries, int count) {
    beginInsertRows(QModelIndex(), first, first + count - 1);
    rows_.insert(rows_.begin() + first, entries, entries + count);
}

void LibraryModel::endPut() { endInsertRows(); }

void LibraryModel::putList(int first, const std::vector<duzeza::SessionEntry>& list) {
    // An empty insert would announce a last row before the first, which Qt does not allow.
    if (list.empty()) return;
    beginPut(first, list.data(), static_cast<int>(list.size()));
    endPut();
}

void LibraryModel::refreshQueueMarks() {
    const int n = rowCount();
    // Names just the two queue roles, so views need not read the others again. An empty list has
    // no last index to report.
    if (n > 0) emit dataChanged(index(0), index(n - 1), {InQueueRole, QueueCountRole});
}

// Gives null for a row out of range. The pointer leads into rows_, so it must not be kept across a
// change to the list.
const duzeza::SessionEntry* LibraryModel::at(int row) const {
    return row < 0 || row >= rowCount() ? nullptr : &rows_[static_cast<std::size_t>(row)];
}
