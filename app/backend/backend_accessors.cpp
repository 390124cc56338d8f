// Small accessors of queue rows, conversion marks, the library's type filter, paths and URLs,
// and the members the interface reads and sets directly.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "app/backend/backend.hpp"
#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_paths.hpp"
#include "app/state/sha256.hpp"

// --- Queue rows ------------------------------------------------------------------------------

std::vector<int> Backend::selectionFor(int row) const {
    const int n = static_cast<int>(queue_.rows.size());
    if (row < 0 || row >= n) return {};
    if (std::find(queueMarks_.begin(), queueMarks_.end(), row) == queueMarks_.end()) return {row};
    std::vector<int> out;
    for (int m : queueMarks_)
        if (m >= 0 && m < n) out.push_back(m);
    return out;
}

int Backend::queueCount() const { return static_cast<int>(queue_.live_count()); }
int Backend::checkedCount() const { return static_cast<int>(queue_.checked_count()); }
int Backend::queueMarkedCount() const { return static_cast<int>(queueMarks_.size()); }
int Backend::queueBucketCount() const { return static_cast<int>(queue_.buckets().size()); }
int Backend::queueCurrent() const { return queueCurrent_; }

void Backend::setQueueCurrent(int i) {
    const int n = static_cast<int>(queue_.rows.size());
    int v = (i < 0 || n == 0) ? -1 : std::min(i, n - 1);
    if (v == queueCurrent_) return;
    queueCurrent_ = v;
    emit queueChanged();
}



bool Backend::queueRowShown(int i) const {
    if (i < 0 || i >= static_cast<int>(queue_.rows.size())) return false;
    if (!queueFindText_.isEmpty()) return rowMatchesFind(i, queueFindText_);
    return !queue_.folded(queue_.rows[static_cast<std::size_t>(i)].source);
}

bool Backend::queueAnythingOff() const {
    if (queueFindText_.isEmpty()) return queue_.anything_off();
    for (std::size_t i = 0; i < queue_.rows.size(); ++i) {
        const duzeza::QueueRow& r = queue_.rows[i];
        if (r.staged || !queueRowShown(static_cast<int>(i))) continue;
        if (!r.checked) return true;
    }
    return false;
}

bool Backend::queueAnythingOn() const {
    if (queueFindText_.isEmpty()) return queue_.anything_on();
    for (std::size_t i = 0; i < queue_.rows.size(); ++i) {
        const duzeza::QueueRow& r = queue_.rows[i];
        if (r.staged || !queueRowShown(static_cast<int>(i))) continue;
        if (r.checked) return true;
    }
    return false;
}

bool Backend::queueMarked(int row) { return std::find(queueMarks_.begin(), queueMarks_.end(), row) != queueMarks_.end(); }

bool Backend::rowHasSettings(int i) {
    if (i < 0 || i >= static_cast<int>(queue_.rows.size())) return false;
    const duzeza::QueueRow& r = queue_.rows[static_cast<std::size_t>(i)];
    return !r.overrides.empty() || !r.report_folder.empty();
}
bool Backend::rowCustom(int i) { return rowHasSettings(i); }


void Backend::requestRename(int row) {
    if (row >= 0 && row < static_cast<int>(queue_.rows.size())) emit renameRequested(row);
}

QString Backend::rowPathAt(int row) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return {};
    return QString::fromStdString(queue_.rows[static_cast<std::size_t>(row)].path);
}

QString Backend::rowDisplayName(int row) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return {};
    return QString::fromStdString(queue_.project_name(static_cast<std::size_t>(row)));
}

QString Backend::rowBaseName(int row) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return {};
    const duzeza::QueueRow& r = queue_.rows[static_cast<std::size_t>(row)];
    return QString::fromStdString(r.rename.empty() ? r.name : r.rename);
}

bool Backend::rowRenamed(int row) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return false;
    return !queue_.rows[static_cast<std::size_t>(row)].rename.empty();
}

QString Backend::rowNameWithSuffix(int row, const QString& suffix) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return {};
    return QString::fromStdString(duzeza::sanitize_filename(rowBaseName(row).toStdString() + suffix.toStdString()));
}

QString Backend::rowDaw(int row) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return {};
    return QString::fromStdString(queue_.rows[static_cast<std::size_t>(row)].source);
}

bool Backend::outputTaken(int src, const QString& name) {
    if (src < 0 || src >= static_cast<int>(queue_.rows.size())) return false;
    return queue_.output_taken(static_cast<std::size_t>(src), name.trimmed().toStdString());
}

QString Backend::fileNameFor(const QString& name) {
    QString t = name.trimmed();
    if (t.size() > 100) t = t.left(100);
    return QString::fromStdString(duzeza::sanitize_filename(t.toStdString()));
}

int Backend::stagedAfter(int place) {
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

int Backend::selectionCountFor(int row) { return static_cast<int>(selectionFor(row).size()); }

int Backend::firstMarkedQueueRow() {
    int best = -1;
    for (int m : queueMarks_)
        if (m >= 0 && (best < 0 || m < best)) best = m;
    return best;
}

QVariantList Backend::queueMarkedRows() {
    std::vector<int> marks = queueMarks_;
    std::sort(marks.begin(), marks.end());
    QVariantList out;
    for (int m : marks)
        if (m >= 0 && m < static_cast<int>(queue_.rows.size())) out << m;
    return out;
}

bool Backend::bucketFolded(const QString& id) {
    if (!queueFindText_.isEmpty()) return false;
    return queue_.folded(id.toStdString());
}

void Backend::setQueueFilterText(const QString& text) { queueFindText_ = text.trimmed(); }

void Backend::setFoldKeep(const QVariantList& ranges) {
    foldKeep_.clear();
    for (qsizetype i = 0; i + 1 < ranges.size(); i += 2) foldKeep_.emplace_back(ranges[i].toInt(), ranges[i + 1].toInt());
}

void Backend::clearFoldKeep() { foldKeep_.clear(); }

int Backend::selectAnchor(int pane) { return selectAnchors_[pane == 1 ? 1 : 0]; }
void Backend::setSelectAnchor(int pane, int row) { selectAnchors_[pane == 1 ? 1 : 0] = row; }

bool Backend::rowChecked(int row) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return false;
    return queue_.rows[static_cast<std::size_t>(row)].checked;
}
bool Backend::devRowTicked(int i) { return rowChecked(i); }

int Backend::liveRowAt(int place) {
    if (place < 0) return -1;
    int live = -1;
    for (std::size_t i = 0; i < queue_.rows.size(); ++i)
        if (!queue_.rows[i].staged && ++live == place) return static_cast<int>(i);
    return -1;
}

bool Backend::rowsStaged(int first, int last) {
    if (first < 0 || last < first || last >= static_cast<int>(queue_.rows.size())) return false;
    for (int i = first; i <= last; ++i)
        if (!queue_.rows[static_cast<std::size_t>(i)].staged) return false;
    return true;
}

bool Backend::rowKeepsOwnDests(int row) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return false;
    return queue_.row_keeps_own_dests(static_cast<std::size_t>(row));
}

void Backend::askBucketSettings(const QString& daw) { emit bucketSettingsAsked(daw); }
void Backend::setNativeWindow(quintptr h) { nativeWindow_ = h; }

// --- Paths and developer hooks -------------------------------------------------------------------

QString Backend::localPath(const QUrl& url) { return url.isLocalFile() ? url.toLocalFile() : url.toString(); }

QString Backend::fileUrl(const QString& path) {
    if (path.isEmpty()) return {};
    return QUrl::fromLocalFile(QDir::fromNativeSeparators(path)).toString();
}

void Backend::devPointerPress(double x, double y) {
    if (!devTools()) return;
    emit pointerPressed(x, y, 1, 0);
    emit pointerReleased();
}

// --- Digests of session files ----------------------------------------------------------------

QString Backend::sessionHash(const QString& path) {
    QFileInfo fi(path);
    if (!fi.exists()) return {};
    const std::string key = path.toStdString() + "|" + std::to_string(fi.size()) + "|" +
                            std::to_string(fi.lastModified().toMSecsSinceEpoch());
    if (auto it = sessionHashCache_.find(key); it != sessionHashCache_.end()) return QString::fromStdString(it->second);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    zud::Sha256 sha;
    for (;;) {
        QByteArray piece = f.read(65536);
        if (piece.isEmpty()) break;
        sha.update(piece.constData(), static_cast<std::size_t>(piece.size()));
    }
    std::string hex = zud::to_hex(sha.digest());
    sessionHashCache_[key] = hex;
    return QString::fromStdString(hex);
}
