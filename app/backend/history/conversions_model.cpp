/*
 * Holds the conversion records in one list and presents a part of them as rows, each row being an
 * index into that list. layout_ picks and orders the rows from the filter, the newest-run setting
 * and the folds, and fills the bucket lists and row heads on the way. Rows change either through a
 * rebuild, which resets the model, or through setFolded and add, which announce inserted or
 * removed rows where one block is enough. Marks are row numbers, so whatever moves the rows has to
 * translate or drop them.
 */
#include "app/backend/history/conversions_model.hpp"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <utility>

#include "app/state/duzeza_daws.hpp"

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The DAW's display name, a space and its extensions; empty for an id the catalogue lacks.
QString daw_find_text(const QString& id) {
    const duzeza::Daw* d = duzeza::daw_by_id(id.toStdString());
    return d ? QString::fromUtf8(d->name) + " " + QString::fromUtf8(d->exts) : QString();
}

bool file_there(const QString& path) { return !path.isEmpty() && QFileInfo::exists(path); }

}  // namespace

// --- Conversions -----------------------------------------------------------------------------

int ConversionsModel::rowCount(const QModelIndex& parent) const {
    // A flat list has no children, so a valid parent gets 0; otherwise a view could take each row
    // for the parent of further rows.
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
}

// Goes from row to index to record and gives null when either is out of range, which lets callers
// pass a selection of -1. The pointer goes into the list itself, so it must not be used after a
// change to `conversions`. as_const keeps the lookup from detaching data shared with an undo
// snapshot.
const Conversion* ConversionsModel::at(int row) const {
    if (row < 0 || row >= static_cast<int>(rows.size())) return nullptr;
    const int k = rows[static_cast<std::size_t>(row)];
    if (k < 0 || k >= conversions.size()) return nullptr;
    return &std::as_const(conversions)[k];
}

QVariant ConversionsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.model() != this || index.column() != 0) return {};
    const Conversion* c = at(index.row());
    if (!c) return {};
    const int row = index.row();
    switch (role) {
    case NameRole: return c->name;
    case OutputRole: return c->output;
    case FolderRole: return c->folder;
    case WhenRole: return c->when;
    case SummaryRole: return c->summary;
    case OkRole: return c->ok;
    case ExistsRole: return c->exists;
    case UnreadRole: return c->unread;
    case RunIdRole: return c->runId;
    case SeverityRole: return c->severity;
    case MarkedRole: return marked(row);
    case RunFirstRole: {
        // A row with bucket heads above it starts a run afresh, even when the last row of the
        // bucket before belongs to the same run. In the flat list the heads are empty, so there
        // only the run ids decide.
        if (row == 0 || !rowHeads[static_cast<std::size_t>(row)].isEmpty()) return true;
        const Conversion* before = at(row - 1);
        return !before || before->runId != c->runId;
    }
    case ProblemRole: return !c->problem.isEmpty();
    case ProblemSentRole: return c->problemSent;
    case ExtRole: return qs(duzeza::ext_lower(c->source.toStdString()));
    case SrcDawRole: return sourceDaw(*c);
    case DestDawRole: return destDaw(*c);
    case HeadsRole: return rowHeads[static_cast<std::size_t>(row)];
    default: return {};
    }
}

QHash<int, QByteArray> ConversionsModel::roleNames() const {
    return {
        {NameRole, "name"},         {OutputRole, "output"},   {FolderRole, "folder"},
        {WhenRole, "when"},         {SummaryRole, "summary"}, {OkRole, "ok"},
        {ExistsRole, "exists"},     {UnreadRole, "unread"},   {RunIdRole, "runId"},
        {SeverityRole, "severity"}, {MarkedRole, "marked"},   {RunFirstRole, "runFirst"},
        {ProblemRole, "problem"},   {ProblemSentRole, "problemSent"}, {ExtRole, "ext"},
        {SrcDawRole, "srcDaw"},     {DestDawRole, "destDaw"}, {HeadsRole, "heads"},
    };
}

// The DAW follows from the source's file name. For an unknown kind of file the first entry of
// sources(false) stands in, and the result is empty only when that list is empty too.
QString ConversionsModel::sourceDaw(const Conversion& c) {
    if (const duzeza::Daw* d = duzeza::daw_of_file(c.source.toStdString())) return QString::fromUtf8(d->id);
    std::vector<std::string> s = duzeza::sources(false);
    return s.empty() ? QString() : qs(s.front());
}

// A recognised output file decides. A failed conversion may have none, so the first destination
// offered for its source is taken instead, with the second argument set to true only if the first
// list came back empty.
QString ConversionsModel::destDaw(const Conversion& c) {
    if (!c.output.isEmpty())
        if (const duzeza::Daw* d = duzeza::daw_of_file(c.output.toStdString())) return QString::fromUtf8(d->id);
    const std::string src = sourceDaw(c).toStdString();
    std::vector<std::string> d = duzeza::destinations_for(src, false);
    if (d.empty()) d = duzeza::destinations_for(src, true);
    return d.empty() ? QString() : qs(d.front());
}

// Names a record by its contents, so that a mark can be found again after row numbers and indexes
// have changed. Paths are lowered, so case alone makes no difference. The output is part of the
// key: a key taken before relocate() no longer matches afterwards.
QString ConversionsModel::keyOf(const Conversion& c) {
    const QChar sep(0x1f);
    return QString::number(c.runId) + sep + c.source.toLower() + sep + c.output.toLower() + sep + c.name;
}

// True for a record whose source DAW cannot be read under the present settings, unless it is the
// one DAW named in extraReadableDaw. Such records stay in the list and in the saved history, but
// are left out of rows and counts.
bool ConversionsModel::offLimits(const Conversion& c) const {
    const QString daw = sourceDaw(c);
    if (duzeza::daw_reads(daw.toStdString(), includeUnavailable)) return false;
    return extraReadableDaw.isEmpty() || extraReadableDaw != daw;
}

bool ConversionsModel::passes_(const Conversion& c) const {
    if (offLimits(c)) return false;
    // The front record stands for the newest run, which holds as long as the list is ordered by
    // falling run id, as add() keeps it.
    if (!showAll_ && !conversions.isEmpty() && c.runId != conversions.front().runId) return false;
    if (filterText.isEmpty()) return true;
    const QString& f = filterText;
    if (c.name.contains(f, Qt::CaseInsensitive) || c.output.contains(f, Qt::CaseInsensitive) ||
        c.when.contains(f, Qt::CaseInsensitive))
        return true;
    // The DAWs are searched by display name and extensions, so a filter can match a DAW name that
    // appears in none of the record's own texts.
    return daw_find_text(sourceDaw(c)).contains(f, Qt::CaseInsensitive) ||
           daw_find_text(destDaw(c)).contains(f, Qt::CaseInsensitive);
}

// Works out rows and heads into the given vectors without touching `rows`, so that setFolded and
// add can compare old and new before announcing anything. The bucket members and matchCount,
// however, are overwritten at once. matchCount also includes the records inside folded buckets.
void ConversionsModel::layout_(std::vector<int>& out, std::vector<QStringList>& heads) {
    out.clear();
    heads.clear();
    bucketDaws.clear();
    tailBuckets.clear();
    bucketCounts.clear();
    matchCount = 0;
    const ConversionList& all = conversions;
    const int n = static_cast<int>(all.size());
    std::vector<char> pass(static_cast<std::size_t>(n), 0);
    // Worked out once per record, because the bucket loop below compares each record with each DAW
    // of the catalogue.
    std::vector<QString> daw(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        const Conversion& c = all[k];
        pass[static_cast<std::size_t>(k)] = passes_(c) ? 1 : 0;
        daw[static_cast<std::size_t>(k)] = sourceDaw(c);
        if (pass[static_cast<std::size_t>(k)]) ++matchCount;
    }
    if (flat) {
        for (int k = 0; k < n; ++k)
            if (pass[static_cast<std::size_t>(k)]) {
                out.push_back(k);
                heads.emplace_back();
            }
        return;
    }
    // Folded buckets have no row of their own, so their ids wait here until a shown bucket
    // follows. With A folded and B open, B's first row gets the heads [A, B].
    QStringList pending;
    for (int d = 0; d < duzeza::daw_count(); ++d) {
        const QString id = QString::fromUtf8(duzeza::daw_at(d).id);
        int count = 0;
        for (int k = 0; k < n; ++k)
            if (pass[static_cast<std::size_t>(k)] && daw[static_cast<std::size_t>(k)] == id) ++count;
        if (count == 0) continue;
        bucketDaws << id;
        bucketCounts[id] = count;
        // A filter overrides the folds, so that a match is not hidden in a folded bucket; the
        // folds themselves are kept for when the filter is cleared.
        if (filterText.isEmpty() && folded.contains(id)) {
            pending << id;
            continue;
        }
        bool first = true;
        for (int k = 0; k < n; ++k) {
            if (!pass[static_cast<std::size_t>(k)] || daw[static_cast<std::size_t>(k)] != id) continue;
            out.push_back(k);
            if (first) {
                heads.push_back(pending + QStringList{id});
                pending.clear();
                first = false;
            } else {
                heads.emplace_back();
            }
        }
    }
    // Folded buckets after the last shown row have no row to carry their heads, so they are handed
    // over separately. If every bucket is folded, all of them end up here.
    tailBuckets = pending;
}

// Marks are carried over as record indexes, which is right only while `conversions` itself is
// unchanged. A caller that has replaced or extended the list passes false, and the marks are
// dropped.
void ConversionsModel::rebuild_(bool keepMarks) {
    hiddenMarkKeys.clear();
    beginResetModel();
    std::vector<int> records;
    if (keepMarks)
        for (int m : marks)
            if (m >= 0 && m < static_cast<int>(rows.size())) records.push_back(rows[static_cast<std::size_t>(m)]);
    marks.clear();
    layout_(rows, rowHeads);
    for (int k : records) {
        auto it = std::find(rows.begin(), rows.end(), k);
        if (it != rows.end()) marks.push_back(static_cast<int>(it - rows.begin()));
    }
    endResetModel();
}

// Used when the filter or the run setting changes. A marked record that drops out of the rows
// keeps its key in hiddenMarkKeys and is marked again when it reappears: mark a row, filter it
// away, clear the filter, and the mark is back.
void ConversionsModel::rebuildKeepingMarks_() {
    QSet<QString> keys = hiddenMarkKeys;
    for (int m : marks)
        if (const Conversion* c = at(m)) keys.insert(keyOf(*c));
    beginResetModel();
    layout_(rows, rowHeads);
    marks.clear();
    QSet<QString> shownKeys;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const QString key = keyOf(std::as_const(conversions)[rows[static_cast<std::size_t>(r)]]);
        shownKeys.insert(key);
        if (keys.contains(key)) marks.push_back(r);
    }
    // Keys now shown are held as marks again. Left in the hidden set, they would bring a mark back
    // after the user had removed it.
    for (const QString& k : shownKeys) keys.remove(k);
    hiddenMarkKeys = keys;
    endResetModel();
}

void ConversionsModel::setFolded(const QSet<QString>& set) {
    if (set == folded) return;
    QSet<QString> changed = (set - folded) + (folded - set);
    // Only the change of a single bucket in the grouped, unfiltered list is one block of rows. In
    // the other cases a reset is simpler than several announcements.
    if (!filterText.isEmpty() || flat || changed.size() > 1) {
        folded = set;
        rebuild_(true);
        return;
    }
    const QString d = *changed.begin();
    const bool folding = set.contains(d);
    std::vector<int> records;
    for (int m : marks)
        if (m >= 0 && m < static_cast<int>(rows.size())) records.push_back(rows[static_cast<std::size_t>(m)]);
    folded = set;
    std::vector<int> newRows;
    std::vector<QStringList> newHeads;
    layout_(newRows, newHeads);

    // The bucket's rows exist only in the longer of the two layouts: the old one when folding, the
    // new one when unfolding. Their position and number are read from there.
    const std::vector<int>& longer = folding ? rows : newRows;
    int p = -1, count = 0;
    for (int r = 0; r < static_cast<int>(longer.size()); ++r)
        if (sourceDaw(std::as_const(conversions)[longer[static_cast<std::size_t>(r)]]) == d) {
            if (p < 0) p = r;
            ++count;
        }
    if (count > 0) {
        const int old = static_cast<int>(rows.size());
        for (int k = 0; k < old; ++k) {
            if (folding && k >= p && k < p + count) continue;
            // Maps an old row to its new place. Take A in rows 0 to 2, B in 3 and 4, C in 5.
            // Folding B gives p = 3 and count = 2, so row 5 becomes 3 and its heads change from
            // [C] to [B, C].
            int from = k < p ? k : (folding ? k - count : k + count);
            if (from < 0 || from >= static_cast<int>(newHeads.size())) continue;
            if (newHeads[static_cast<std::size_t>(from)] != rowHeads[static_cast<std::size_t>(k)]) {
                rowHeads[static_cast<std::size_t>(k)] = newHeads[static_cast<std::size_t>(from)];
                emit dataChanged(index(k), index(k), {HeadsRole, RunFirstRole});
            }
        }
        // Qt wants the begin call before the rows change and the end call after it, so the swap
        // and the new marks lie between the two.
        if (folding)
            beginRemoveRows(QModelIndex(), p, p + count - 1);
        else
            beginInsertRows(QModelIndex(), p, p + count - 1);
    }
    rows.swap(newRows);
    rowHeads.swap(newHeads);
    marks.clear();
    for (int k : records) {
        auto it = std::find(rows.begin(), rows.end(), k);
        if (it != rows.end()) marks.push_back(static_cast<int>(it - rows.begin()));
    }
    if (count > 0) {
        if (folding)
            endRemoveRows();
        else
            endInsertRows();
    }
    allChanged({HeadsRole, RunFirstRole, MarkedRole});
}

void ConversionsModel::setShowAll(bool on) {
    if (on == showAll_) return;
    showAll_ = on;
    rebuildKeepingMarks_();
}

void ConversionsModel::setFilter(const QString& text) {
    if (text == filterText) return;
    filterText = text;
    rebuildKeepingMarks_();
}

void ConversionsModel::loadAll(const ConversionList& list) {
    conversions = list;
    rebuild_(false);
}

// Inserts by falling run id and, within a run, by name without regard to case; an equal name goes
// after the ones already there. Marks are dropped in every case.
void ConversionsModel::add(const Conversion& c) {
    int at = 0;
    for (; at < conversions.size(); ++at) {
        const Conversion& o = std::as_const(conversions)[at];
        if (o.runId < c.runId) break;
        if (o.runId == c.runId && QString::compare(o.name, c.name, Qt::CaseInsensitive) > 0) break;
    }
    conversions.insert(at, c);
    // A new record opens its folded bucket, since it would otherwise arrive unseen.
    if (folded.remove(sourceDaw(c))) {
        rebuild_(false);
        return;
    }
    // The new record as one inserted row, so that the list sees it arrive; any other change of
    // the layout rebuilds.
    std::vector<int> newRows;
    std::vector<QStringList> newHeads;
    layout_(newRows, newHeads);
    // Old rows at or after the insertion point now mean an index one higher. With rows 0, 1, 2 and
    // a record inserted at 1 they become 0, 2, 3, which must equal the new layout without the new
    // record.
    std::vector<int> shifted = rows;
    for (int& r : shifted)
        if (r >= at) ++r;
    const auto hit = std::find(newRows.begin(), newRows.end(), at);
    const bool shown = hit != newRows.end();
    const int row = static_cast<int>(hit - newRows.begin());
    std::vector<int> others = newRows;
    if (shown) others.erase(others.begin() + row);
    // Differs, for example, when only the newest run is shown and the record begins a new run: the
    // rows of the run before all vanish.
    if (others != shifted) {
        rebuild_(false);
        return;
    }
    hiddenMarkKeys.clear();
    marks.clear();
    if (shown) beginInsertRows(QModelIndex(), row, row);
    rows.swap(newRows);
    rowHeads.swap(newHeads);
    if (shown) endInsertRows();
    allChanged({HeadsRole, RunFirstRole, MarkedRole});
}

void ConversionsModel::allChanged(const QList<int>& roles) {
    if (!rows.empty()) emit dataChanged(index(0), index(static_cast<int>(rows.size()) - 1), roles);
}

// --- Marks -----------------------------------------------------------------------------------

bool ConversionsModel::marked(int row) const { return std::find(marks.begin(), marks.end(), row) != marks.end(); }

void ConversionsModel::setMarked(int row, bool on) {
    if (row < 0 || row >= static_cast<int>(rows.size()) || marked(row) == on) return;
    if (on)
        marks.push_back(row);
    else
        marks.erase(std::find(marks.begin(), marks.end(), row));
    emit dataChanged(index(row), index(row), {MarkedRole});
}

// The ends may come in either order and are clamped to the rows: 7 and 3 in a list of 6 rows mark
// 3 to 5. Without `add` the range replaces the earlier marks.
void ConversionsModel::markRange(int a, int b, bool add) {
    if (rows.empty()) return;
    const int lo = std::max(std::min(a, b), 0);
    const int hi = std::min(std::max(a, b), static_cast<int>(rows.size()) - 1);
    if (!add) marks.clear();
    for (int r = lo; r <= hi; ++r)
        if (!marked(r)) marks.push_back(r);
    allChanged({MarkedRole});
}

void ConversionsModel::setMarks(const std::vector<int>& list) {
    marks = list;
    allChanged({MarkedRole});
}

void ConversionsModel::clearMarks() {
    if (marks.empty()) return;
    marks.clear();
    allChanged({MarkedRole});
}

void ConversionsModel::markAll() {
    marks.clear();
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) marks.push_back(r);
    allChanged({MarkedRole});
}

QStringList ConversionsModel::markKeys() const {
    QStringList out;
    for (int m : marks)
        if (const Conversion* c = at(m)) out << keyOf(*c);
    return out;
}

void ConversionsModel::setMarkKeys(const QStringList& keys) {
    const QSet<QString> set(keys.begin(), keys.end());
    std::vector<int> list;
    if (!set.isEmpty())
        for (int r = 0; r < static_cast<int>(rows.size()); ++r)
            if (set.contains(keyOf(std::as_const(conversions)[rows[static_cast<std::size_t>(r)]]))) list.push_back(r);
    setMarks(list);
}

// --- Read state, files and the problem link --------------------------------------------------

void ConversionsModel::markRead(int row) {
    const Conversion* c = at(row);
    if (!c || !c->unread) return;
    // Only here is the list accessed for writing, after the checks, because non-const access
    // copies data that an undo snapshot still shares.
    conversions[rows[static_cast<std::size_t>(row)]].unread = false;
    emit dataChanged(index(row), index(row), {UnreadRole});
}

// Goes through all records, not just the rows shown, so unread ones in folded buckets or older
// runs are included. Off-limits records stay unread, in step with unreadCount().
int ConversionsModel::markAllRead() {
    int changed = 0;
    for (int k = 0; k < conversions.size(); ++k) {
        const Conversion& c = std::as_const(conversions)[k];
        if (!c.unread || offLimits(c)) continue;
        conversions[k].unread = false;
        ++changed;
    }
    if (changed > 0) allChanged({UnreadRole});
    return changed;
}

int ConversionsModel::unreadCount() const {
    int n = 0;
    for (const Conversion& c : conversions)
        if (c.unread && !offLimits(c)) ++n;
    return n;
}

// Sets `exists` without looking at the disk; the caller has to have checked that the file is
// there.
void ConversionsModel::relocate(int row, const QString& output, const QString& folder) {
    if (!at(row)) return;
    Conversion& c = conversions[rows[static_cast<std::size_t>(row)]];
    c.output = output;
    c.folder = folder;
    c.exists = true;
    c.relocated = true;
    emit dataChanged(index(row), index(row), {OutputRole, FolderRole, ExistsRole});
}

void ConversionsModel::relocateReport(int row, const QString& path) {
    if (!at(row)) return;
    Conversion& c = conversions[rows[static_cast<std::size_t>(row)]];
    c.report = path;
    c.reportExists = true;
    // No role carries the report's path, so the signal names none, which in Qt means that anything
    // in the row may have changed.
    emit dataChanged(index(row), index(row));
}

void ConversionsModel::restat(int row) {
    const Conversion* c = at(row);
    if (!c) return;
    const bool exists = file_there(c->output);
    const bool reportExists = file_there(c->report);
    // Returning here when nothing changed avoids both a needless signal and a copy of shared list
    // data.
    if (exists == c->exists && reportExists == c->reportExists) return;
    Conversion& w = conversions[rows[static_cast<std::size_t>(row)]];
    w.exists = exists;
    w.reportExists = reportExists;
    emit dataChanged(index(row), index(row), {ExistsRole});
}

// An empty id finds nothing, because records without a problem have an empty id as well and the
// first of them would match.
const Conversion* ConversionsModel::byProblemId(const QString& id) const {
    if (id.isEmpty()) return nullptr;
    for (const Conversion& c : conversions)
        if (c.problemId == id) return &c;
    return nullptr;
}

// Updates the record even when it has no row at present; the signal goes out only if one shows it.
void ConversionsModel::markProblemSent(const QString& id, const QString& date) {
    if (id.isEmpty()) return;
    int k = 0;
    for (; k < conversions.size(); ++k)
        if (std::as_const(conversions)[k].problemId == id) break;
    if (k == conversions.size()) return;
    conversions[k].problemSent = date;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        if (rows[static_cast<std::size_t>(r)] == k) emit dataChanged(index(r), index(r), {ProblemSentRole});
}
