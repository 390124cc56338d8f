// Buckets of the queue (facts, folds, switches, moves, destinations), a row's own settings
// and folders, a bucket's settings and presets, and the copied settings both share.
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <algorithm>

#include "app/backend/backend.hpp"
#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_paths.hpp"
#include "app/state/duzeza_settings.hpp"

namespace {

std::string u8(const QString& s) { return s.toStdString(); }
QString qs(const std::string& s) { return QString::fromStdString(s); }
QString native(const std::string& s) { return QDir::toNativeSeparators(qs(s)); }
// A folder as stored: absolute, with forward slashes; empty stays empty.
std::string slashed(const QString& path) {
    // Trimming comes first, so text made only of blanks counts as empty. A relative path is
    // resolved against the process's working directory, and cleanPath drops "." and ".." parts and
    // a trailing slash: "/out/../mix/" is stored as "/mix". The bucket setters compare this form
    // with the stored folder, so two spellings of one folder do not count as a change.
    const QString t = path.trimmed();
    return t.isEmpty() ? std::string() : u8(QDir::fromNativeSeparators(QDir::cleanPath(QFileInfo(t).absoluteFilePath())));
}

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// Every ";" removed; "<none>" becomes "none".
std::string clean_suffix_text(const QString& text) {
    QString s = text;
    s.remove(';');
    // The marker stands for "pinned to no suffix", so typed text that equals it must become an
    // ordinary word or it would be read as that pin. The test follows the removal of ";", so
    // "<no;ne>" is caught too.
    if (s == duzeza::SUFFIX_NONE) s = "none";
    return u8(s);
}

// Applied when a bucket preset is saved, when it is applied and when the bucket's settings are
// compared with presets, so the skipped keys stay out of all three.
std::map<std::string, std::string> without_skipped(const std::map<std::string, std::string>& m) {
    std::map<std::string, std::string> out;
    for (const auto& [k, v] : m)
        if (!duzeza::presetSkipsKey(k)) out[k] = v;
    return out;
}

// A suffix has three states in these maps: no key means nothing is pinned, an empty value or the
// marker means pinned to none, and other text is the pinned suffix. Only the middle state returns
// true here.
bool suffix_none(const std::map<std::string, std::string>& m) {
    auto it = m.find("output.suffix");
    return it != m.end() && (it->second.empty() || it->second == duzeza::SUFFIX_NONE);
}

// Gives empty text both for "not pinned" and for "pinned to none"; a caller that has to tell them
// apart also needs suffix_none.
QString suffix_text(const std::map<std::string, std::string>& m) {
    auto it = m.find("output.suffix");
    if (it == m.end() || it->second.empty() || it->second == duzeza::SUFFIX_NONE) return {};
    return qs(it->second);
}

}  // namespace

// --- Bucket facts and rules -----------------------------------------------------------------

QStringList Backend::queueBuckets() {
    QStringList out;
    for (const std::string& b : queue_.buckets()) out << qs(b);
    return out;
}

// Works from the queue-wide dest_mode and leaves the bucket's own folder out, which bucketRule
// puts on top. Mode 2 is a custom path, mode 0 the projects folder where one applies, and other
// modes fall through to the source's folder.
QString Backend::stripRule(const QString& key) {
    if (queue_.dest_mode == 2) return QStringLiteral("Custom path");
    if (queue_.dest_mode == 0) {
        const std::vector<std::string> dests = queue_.bucket_dests(u8(key));
        // Only a sole destination without a projects folder changes the rule. With two
        // destinations selected and a projects folder set, the answer is "Default folder" even if
        // one of the two has none.
        if (dests.size() == 1 && !duzeza::daw_has_projects_folder(dests.front())) return QStringLiteral("Beside source");
        return queue_.projects_folder.empty() ? QStringLiteral("Beside source") : QStringLiteral("Default folder");
    }
    return QStringLiteral("Beside source");
}

QString Backend::bucketRule(const QString& key) {
    return queue_.bucket_folder(u8(key)).empty() ? stripRule(key) : QStringLiteral("Custom path");
}

QVariantMap Backend::bucket(const QString& id) {
    const std::string key = u8(id);
    const std::vector<std::string> bs = queue_.buckets();
    std::size_t first = 0, last = 0;
    const bool exists = queue_.bucket_range(key, first, last);
    const auto place = std::find(bs.begin(), bs.end(), key);
    // One flag per queue row, not per bucket row, because a collision can pair a row of this
    // bucket with one in another. Both sides get marked, and the loop below reads only the flags
    // within this bucket's range.
    std::vector<char> colliding(queue_.rows.size(), 0);
    if (exists && !settings_->destinationUnset())
        for (const duzeza::Collision& c : collisionsNow()) {
            if (c.first_row < colliding.size()) colliding[c.first_row] = 1;
            if (c.row < colliding.size()) colliding[c.row] = 1;
        }
    int count = 0, ready = 0, look = 0, checking = 0, failed = 0, duplicates = 0;
    if (exists)
        for (std::size_t r = first; r <= last; ++r) {
            const duzeza::QueueRow& row = queue_.rows[r];
            // Staged rows lie inside the range but are left out of every tally, so count can be
            // smaller than last - first + 1.
            if (row.staged) continue;
            ++count;
            // Only a ready or attention row can be shown as a duplicate, and it then leaves its
            // own tally. Three ready rows of which two collide, plus one still checking, give
            // count 4, duplicates 2, ready 1 and checking 1. A colliding row that is checking or
            // failed keeps that state.
            const bool ok = row.state == duzeza::RowReady || row.state == duzeza::RowAttention;
            if (colliding[r] && ok) {
                ++duplicates;
                continue;
            }
            if (row.state == duzeza::RowChecking) ++checking;
            if (row.state == duzeza::RowReady) ++ready;
            if (row.state == duzeza::RowAttention) ++look;
            if (row.state == duzeza::RowFailed) ++failed;
        }
    QVariantMap m;
    m["count"] = count;
    m["noun"] = dawNoun(id, count);
    m["on"] = queue_.bucket_on(key);
    // While find text is active each bucket reports itself as open, so matches are not hidden. The
    // stored fold is untouched and shows again once the text is cleared.
    m["folded"] = queueFindText_.isEmpty() ? queue_.folded(key) : false;
    m["index"] = exists ? static_cast<int>(place - bs.begin()) : -1;
    m["of"] = static_cast<int>(bs.size());
    m["first"] = exists ? static_cast<int>(first) : -1;
    m["last"] = exists ? static_cast<int>(last) : -1;
    m["ready"] = ready;
    m["look"] = look;
    m["checking"] = checking;
    m["failed"] = failed;
    m["duplicates"] = duplicates;
    QStringList dests;
    for (const std::string& d : queue_.bucket_dests(key)) dests << qs(d);
    m["dests"] = dests;
    const QString rule = bucketRule(id);
    m["rule"] = rule;
    m["custom"] = queue_.bucket_has_settings(key);
    // The bucket's own folder wins over the queue-wide mode. The path stays empty when output goes
    // beside the source, since there is then no single folder to name for the whole bucket.
    std::string rulePath;
    if (!queue_.bucket_folder(key).empty())
        rulePath = queue_.bucket_folder(key);
    else if (queue_.dest_mode == 0)
        rulePath = rule == "Beside source" ? std::string() : queue_.projects_folder;
    else if (queue_.dest_mode == 2)
        rulePath = queue_.dest_path;
    m["rulePath"] = rulePath.empty() ? QString() : native(rulePath);
    return m;
}

// Joins the keys of the folded buckets in queue order into one text, which noteFolds uses as a
// fingerprint of the fold state.
QString Backend::foldsNow() const {
    QString out;
    for (const std::string& b : queue_.buckets())
        if (queue_.folded(b)) out += qs(b) + " ";
    return out;
}

// Called after each fold change in this code. It compares with the last announced state, so the
// signal goes out only when the set or order of folded buckets really differs, and callers need
// not check for themselves.
void Backend::noteFolds() {
    const QString now = foldsNow();
    if (now == notedFolds_) return;
    notedFolds_ = now;
    emit bucketFoldsChanged();
}

bool Backend::anyBucketFolded() const {
    // Agrees with bucket(), which reports no bucket as folded while find text is active.
    if (!queueFindText_.isEmpty()) return false;
    for (const std::string& b : queue_.buckets())
        if (queue_.folded(b)) return true;
    return false;
}

bool Backend::anyBucketOpen() const {
    for (const std::string& b : queue_.buckets())
        if (!queue_.folded(b)) return true;
    return false;
}

// --- Switches, folds, room, removal and moves -----------------------------------------------

void Backend::setBucketOn(const QString& id, bool on) {
    const std::string key = u8(id);
    std::size_t first = 0, last = 0;
    // All the refusals come before pushUndo, so a locked queue, an unknown bucket or a switch
    // already in the wanted position leaves no empty undo step behind.
    if (runner_->queueLocked() || !queue_.bucket_range(key, first, last) || queue_.bucket_on(key) == on) return;
    pushUndo();
    queue_.set_bucket_on(key, on);
    queueStale();
    queueModel_.runChanged_();
    emit queueChanged();
}

void Backend::setBucketFolded(const QString& id, bool folded) {
    const std::string key = u8(id);
    if (queue_.folded(key) == folded) return;
    pushUndo();
    // Taken after pushUndo, so the depth includes the step pushed for this fold. Opening a bucket
    // sets it to -1, which cannot be a stack depth.
    lastFoldFrame_ = folded ? static_cast<int>(undoStack_.size()) : -1;
    lastFoldBucket_ = key;
    queue_.set_folded(key, folded);
    noteFolds();
}

void Backend::setAllBucketsFolded(bool folded) {
    const std::vector<std::string> bs = queue_.buckets();
    // Also true for an empty queue, so nothing is pushed when there are no buckets.
    if (std::all_of(bs.begin(), bs.end(), [&](const std::string& b) { return queue_.folded(b) == folded; })) return;
    pushUndo();
    queue_.set_all_folded(folded);
    noteFolds();
}

// Opens the bucket that holds a row so the row can be seen. Unlike setBucketFolded it pushes no
// undo step.
void Backend::openBucketOf(int row) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return;
    const std::string& b = queue_.rows[static_cast<std::size_t>(row)].source;
    if (!queue_.folded(b)) return;
    queue_.set_folded(b, false);
    noteFolds();
}

void Backend::beginBucketDrag() {
    // A second begin during a drag would take its snapshot from the already folded buckets, and
    // the real folds would be lost.
    if (bucketDragging_) return;
    bucketDragging_ = true;
    // The snapshot has to come before the folding. endBucketDrag puts it back, so the folding for
    // the drag is temporary and has no undo step.
    dragFolds_ = queue_.fold_snapshot();
    queue_.set_all_folded(true);
    noteFolds();
}

void Backend::endBucketDrag() {
    if (!bucketDragging_) return;
    bucketDragging_ = false;
    queue_.set_folds(dragFolds_);
    dragFolds_.clear();
    noteFolds();
}

void Backend::setQueueRoom(int rows) {
    queue_.room = rows;
    // The automatic fit happens once, at the first call that reports a positive number of rows.
    // Later calls only store the new room, so resizing does not fold buckets the user has opened.
    if (rows > 0 && !roomFitted_) {
        roomFitted_ = true;
        queue_.fold_to_fit();
        noteFolds();
    }
}

void Backend::removeBucket(const QString& id) {
    const std::string key = u8(id);
    std::size_t first = 0, last = 0;
    if (runner_->queueLocked() || !queue_.bucket_range(key, first, last)) return;
    pushUndo();
    std::vector<int> rows;
    // Collects the rows from last to first, for example 4, 3, 2 for the range 2 to 4, so removing
    // one does not shift those still to go. The test reads r before the decrement, which lets the
    // unsigned counter stop correctly when first is 0.
    for (std::size_t r = last + 1; r-- > first;) rows.push_back(static_cast<int>(r));
    removeRowsNotified(rows);
    rebuildPreflight();
    // Uses the range as it stood before the removal, which is why first and last are not looked up
    // again.
    removeMarksInRange(static_cast<int>(first), static_cast<int>(last));
    queueStale();
    queueModel_.runChanged_();
    queueModel_.marksChanged_();
    library_.model().refreshQueueMarks();
    emit queueChanged();
}

void Backend::moveBucket(const QString& id, int to) {
    if (runner_->queueLocked() || to < 0) return;
    const std::string key = u8(id);
    std::size_t first = 0, last = 0, at = 0;
    // Fills in the bucket's row range and the insertion row, and a false result ends the call
    // before an undo step is made. The insertion row is counted in the numbering before the move,
    // as the remap below relies on.
    if (!queue_.plan_bucket_move(key, static_cast<std::size_t>(to), first, last, at)) return;
    pushUndo();
    const int F = static_cast<int>(first), L = static_cast<int>(last), D = static_cast<int>(at), N = L - F + 1;
    // The queue may change only between beginMoveBlock and endMove. The model has to announce a
    // move before its rows change, or attached views would keep wrong positions.
    if (!queueModel_.beginMoveBlock(F, L, D)) return;
    queue_.move_bucket(key, static_cast<std::size_t>(to));
    queueModel_.endMove();
    // Carries an old row number to its new place, so marks and the current row follow their rows.
    // Moving rows 2-3 down to 6 sends 2, 3 to 4, 5 and pulls 4, 5 up to 2, 3, while row 6 stays.
    // Moving rows 4-5 up to 1 sends them to 1, 2 and pushes 1, 2, 3 to 3, 4, 5.
    auto remap = [&](int x) {
        if (x >= F && x <= L) return D > L ? x + (D - L - 1) : x + (D - F);
        if (D > L && x > L && x < D) return x - N;
        if (D < F && x >= D && x < F) return x + N;
        return x;
    };
    for (int& m : queueMarks_) m = remap(m);
    // A negative value means there is no current row and must stay as it is.
    if (queueCurrent_ >= 0) queueCurrent_ = remap(queueCurrent_);
    rebuildPreflight();
    queueStale();
    queueModel_.marksChanged_();
    emit queueChanged();
}

// --- Destinations ---------------------------------------------------------------------------

bool Backend::destConverts(const QString& from, const QString& to) { return duzeza::can_convert(u8(from), u8(to), false); }

void Backend::setBucketDest(const QString& id, const QString& dest, bool on) {
    if (runner_->queueLocked()) return;
    const std::string key = u8(id), d = u8(dest);
    const std::vector<std::string> current = queue_.bucket_dests(key);
    if (has(current, d) == on) return;
    // A destination has to be among those offered for this bucket, and the last one left cannot be
    // switched off, so this call never empties the list.
    if (!destinationsFor(id).contains(dest) || (!on && current.size() <= 1)) return;
    pushUndo();
    queue_.set_bucket_dest(key, d, on);
    queueStale();
    queueModel_.runChanged_();
    emit queueChanged();
}

void Backend::setRowDest(int row, const QString& dest, bool on) {
    if (runner_->queueLocked() || row < 0 || row >= static_cast<int>(queue_.rows.size())) return;
    const std::size_t i = static_cast<std::size_t>(row);
    const std::string d = u8(dest);
    const std::vector<std::string> current = queue_.row_dests(i);
    if (has(current, d) == on) return;
    // The same two limits as for a bucket; the choices on offer come from the bucket the row
    // belongs to.
    if (!destinationsFor(qs(queue_.rows[i].source)).contains(dest) || (!on && current.size() <= 1)) return;
    pushUndo();
    queue_.set_row_dest(i, d, on);
    queueStale();
    queueModel_.runChanged_();
    emit queueChanged();
}

void Backend::clearRowDests(int row) {
    if (runner_->queueLocked() || row < 0 || row >= static_cast<int>(queue_.rows.size())) return;
    // An empty list means the row has no destinations of its own, so there is nothing to clear and
    // no undo step is needed.
    if (queue_.rows[static_cast<std::size_t>(row)].dests.empty()) return;
    pushUndo();
    queue_.clear_row_dests(static_cast<std::size_t>(row));
    queueStale();
    queueModel_.runChanged_();
    emit queueChanged();
}

// --- A row's own settings -------------------------------------------------------------------

std::vector<int> Backend::targetsOf(int row) const { return selectionFor(row); }

// Returns true when the caller must stop. Besides blocking the edit it logs the refusal and emits
// a signal naming the action, which the plain queueLocked() checks elsewhere do silently.
bool Backend::refusedWhileLocked(const char* what) {
    if (!runner_->queueLocked()) return false;
    std::fprintf(stderr, "QUEUE refused: %s while a run holds the queue\n", what);
    emit queueEditRefused(QString::fromUtf8(what));
    return true;
}

// Empty when the row is out of range or does not pin the key. The value is normalized on the way
// out only; the stored text is left alone.
QString Backend::rowOverride(int row, const QString& key) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return {};
    const auto& o = queue_.rows[static_cast<std::size_t>(row)].overrides;
    auto it = o.find(u8(key));
    return it == o.end() ? QString() : qs(duzeza::normalizeSettingValue(it->first, it->second));
}

// The value the row falls back on without a pin of its own: the bucket's pin if there is one,
// otherwise the global setting. With global "a", bucket "b" and the row's own pin "c" it returns
// "b".
QString Backend::rowFollowValue(int row, const QString& key) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return settings_->globalSetting(key);
    const std::string& b = queue_.rows[static_cast<std::size_t>(row)].source;
    if (queue_.bucket_pins(b, u8(key))) return bucketOverride(qs(b), key);
    return settings_->globalSetting(key);
}

bool Backend::rowFollowsBucket(int row, const QString& key) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return false;
    return queue_.bucket_pins(queue_.rows[static_cast<std::size_t>(row)].source, u8(key));
}

// Each pinned key counts as one, and so does each of the two folders: three pins and a destination
// folder give 4. The row's own list of destinations is not counted.
int Backend::rowOverrideCount(int row) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return 0;
    const duzeza::QueueRow& r = queue_.rows[static_cast<std::size_t>(row)];
    return static_cast<int>(r.overrides.size()) + (r.dest_folder.empty() ? 0 : 1) + (r.report_folder.empty() ? 0 : 1);
}

bool Backend::rowSuffixPinned(int row) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return false;
    return queue_.rows[static_cast<std::size_t>(row)].overrides.count("output.suffix") > 0;
}

bool Backend::rowSuffixNone(int row) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return false;
    return suffix_none(queue_.rows[static_cast<std::size_t>(row)].overrides);
}

QString Backend::rowSuffixText(int row) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return {};
    return suffix_text(queue_.rows[static_cast<std::size_t>(row)].overrides);
}

// For a marked row the question covers all marked rows, so one customized row among them is
// enough. For an unmarked row only that row is looked at.
bool Backend::anySettingsIn(int row) {
    const int n = static_cast<int>(queue_.rows.size());
    if (row < 0 || row >= n) return false;
    auto custom = [&](int r) {
        const duzeza::QueueRow& q = queue_.rows[static_cast<std::size_t>(r)];
        return !q.overrides.empty() || !q.dest_folder.empty() || !q.report_folder.empty();
    };
    if (!queueMarked(row)) return custom(row);
    for (int m : queueMarks_)
        if (m >= 0 && m < n && custom(m)) return true;
    return false;
}

QString Backend::rowDestination(int row) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return {};
    return native(queue_.resolve_dir(static_cast<std::size_t>(row)));
}

bool Backend::rowDestOverridden(int row) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return false;
    return !queue_.rows[static_cast<std::size_t>(row)].dest_folder.empty();
}

bool Backend::rowReportOverridden(int row) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return false;
    return !queue_.rows[static_cast<std::size_t>(row)].report_folder.empty();
}

QString Backend::rowReportDir(int row) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return {};
    return native(queue_.rows[static_cast<std::size_t>(row)].report_folder);
}

// Looks at the bucket's folder as held on the row, not at the row's own dest_folder, which
// rowDestOverridden tests.
bool Backend::rowBucketFolderSet(int row) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return false;
    return !queue_.rows[static_cast<std::size_t>(row)].bucket_folder.empty();
}

bool Backend::rowBucketReportSet(int row) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return false;
    return !queue_.rows[static_cast<std::size_t>(row)].bucket_report.empty();
}

QString Backend::rowBucketReportDir(int row) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return {};
    return native(queue_.rows[static_cast<std::size_t>(row)].bucket_report);
}

// Names where the row would go by its bucket or the queue; the row's own destination folder is
// deliberately not consulted. The bucket's folder comes first, then the queue-wide rule.
QString Backend::rowStripDestWord(int row) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return {};
    const duzeza::QueueRow& r = queue_.rows[static_cast<std::size_t>(row)];
    if (!r.bucket_folder.empty()) return QStringLiteral("Custom path\u2026");
    const QString rule = stripRule(qs(r.source));
    return rule == "Custom path" ? QStringLiteral("Custom path\u2026") : rule;
}

void Backend::setRowOverride(int row, const QString& key, const QString& value) {
    if (refusedWhileLocked("a setting pin")) return;
    const std::vector<int> targets = targetsOf(row);
    if (targets.empty()) return;
    pushUndo();
    for (int t : targets) {
        auto& o = queue_.rows[static_cast<std::size_t>(t)].overrides;
        // An empty value removes the pin instead of storing an empty one, so the row goes back to
        // what rowFollowValue gives.
        if (value.isEmpty())
            o.erase(u8(key));
        else
            o[u8(key)] = u8(value);
        queueModel_.rowChanged(t);
    }
    emit queueChanged();
}

void Backend::pinRowSuffix(int row, const QString& text) {
    if (refusedWhileLocked("a name suffix")) return;
    const std::vector<int> targets = targetsOf(row);
    if (targets.empty()) return;
    std::string s = clean_suffix_text(text);
    // Empty text depends on the queue-wide suffix. If one is set, erasing the pin would let it
    // apply again, so the "none" marker is pinned. If there is none, s stays empty and the branch
    // below erases the pins.
    if (s.empty() && !queue_.name_suffix.empty()) s = duzeza::SUFFIX_NONE;
    auto pin = [&](int t) -> std::map<std::string, std::string>& { return queue_.rows[static_cast<std::size_t>(t)].overrides; };
    if (!s.empty()) {
        // The edit is dropped only when all the targets already hold this exact value; a single
        // differing row is enough to write them all under one undo step.
        if (std::all_of(targets.begin(), targets.end(), [&](int t) {
                auto it = pin(t).find("output.suffix");
                return it != pin(t).end() && it->second == s;
            }))
            return;
        pushUndo();
        for (int t : targets) {
            pin(t)["output.suffix"] = s;
            queueModel_.rowChanged(t);
        }
    } else {
        if (std::none_of(targets.begin(), targets.end(), [&](int t) { return pin(t).count("output.suffix") > 0; }))
            return;
        pushUndo();
        for (int t : targets) {
            pin(t).erase("output.suffix");
            queueModel_.rowChanged(t);
        }
    }
    emit queueChanged();
}

void Backend::pinRowNoSuffix(int row) {
    if (refusedWhileLocked("a name suffix")) return;
    const std::vector<int> targets = targetsOf(row);
    if (targets.empty()) return;
    // Rows pinned with an empty value count as "none" here as well, so they alone do not cause a
    // rewrite to the marker.
    if (std::all_of(targets.begin(), targets.end(), [&](int t) { return rowSuffixNone(t); })) return;
    pushUndo();
    for (int t : targets) {
        queue_.rows[static_cast<std::size_t>(t)].overrides["output.suffix"] = duzeza::SUFFIX_NONE;
        queueModel_.rowChanged(t);
    }
    emit queueChanged();
}

void Backend::setRowDestination(int i, const QString& dir) {
    if (runner_->queueLocked()) return;
    const std::vector<int> targets = targetsOf(i);
    if (targets.empty()) return;
    pushUndo();
    const std::string p = slashed(dir);
    // An empty path clears the row's own folder, which is how clearRowDestination works. The
    // folders are written before checkDestinations runs, so the check sees the new ones.
    for (int t : targets) queue_.set_dest_override(static_cast<std::size_t>(t), p);
    // Failed rows are left as they are while a conversion is under way.
    if (!runner_->converting()) resetFailedRows();
    checkDestinations();
    queueStale();
    queueModel_.runChanged_();
    emit queueChanged();
    for (int t : targets) emit rowUpdated(t);
}

void Backend::clearRowDestination(int i) { setRowDestination(i, QString()); }

// Changes only where the report goes, so neither the destination check nor queueStale is called,
// unlike in setRowDestination.
void Backend::setRowReportDir(int i, const QString& dir) {
    if (refusedWhileLocked("a report folder")) return;
    const std::vector<int> targets = targetsOf(i);
    if (targets.empty()) return;
    pushUndo();
    const std::string p = slashed(dir);
    for (int t : targets) {
        queue_.rows[static_cast<std::size_t>(t)].report_folder = p;
        queueModel_.rowChanged(t);
    }
    emit queueChanged();
    for (int t : targets) emit rowUpdated(t);
}

void Backend::clearRowReportDir(int i) { setRowReportDir(i, QString()); }

void Backend::clearRowOverrides(int row) {
    if (refusedWhileLocked("clearing the pins")) return;
    const std::vector<int> targets = targetsOf(row);
    // Also true for an empty target list, so that case needs no check of its own.
    if (std::none_of(targets.begin(), targets.end(),
                     [&](int t) { return !queue_.rows[static_cast<std::size_t>(t)].overrides.empty(); }))
        return;
    pushUndo();
    for (int t : targets) {
        queue_.rows[static_cast<std::size_t>(t)].overrides.clear();
        queueModel_.rowChanged(t);
    }
    emit queueChanged();
}

void Backend::restoreRowDefaults(int i) {
    if (refusedWhileLocked("restoring the defaults")) return;
    if (i < 0 || i >= static_cast<int>(queue_.rows.size())) return;
    pushUndo();
    // The undo step is pushed before the flag is raised, and the three clears then run with it
    // set. The former value is put back instead of plain false, so a gesture that was already open
    // stays open.
    const bool was = inGesture_;
    inGesture_ = true;
    // Returns early when no setting is pinned, but that ends only this part; the two folders are
    // still cleared.
    clearRowOverrides(i);
    clearRowDestination(i);
    clearRowReportDir(i);
    inGesture_ = was;
}

void Backend::clearRowSettingsOrMarked(int row) {
    if (runner_->queueLocked() || row < 0 || row >= static_cast<int>(queue_.rows.size())) return;
    const std::vector<int> targets = targetsOf(row);
    if (!anySettingsIn(row)) return;
    pushUndo();
    for (int t : targets) {
        duzeza::QueueRow& r = queue_.rows[static_cast<std::size_t>(t)];
        // Marked rows without settings of their own are passed over, so the model gets no change
        // notice for them.
        if (r.overrides.empty() && r.dest_folder.empty() && r.report_folder.empty()) continue;
        r.overrides.clear();
        r.dest_folder.clear();
        r.report_folder.clear();
        queueModel_.rowChanged(t);
    }
    queueStale();
    queueModel_.runChanged_();
    saveQueue();
    emit queueChanged();
}

void Backend::clearAllCustom() {
    if (runner_->queueLocked()) return;
    // Staged rows are excluded from both the test and the clearing, so they keep their settings.
    auto custom = [](const duzeza::QueueRow& r) {
        return !r.staged && (!r.overrides.empty() || !r.dest_folder.empty() || !r.report_folder.empty());
    };
    if (std::none_of(queue_.rows.begin(), queue_.rows.end(), custom)) return;
    pushUndo();
    for (std::size_t i = 0; i < queue_.rows.size(); ++i) {
        duzeza::QueueRow& r = queue_.rows[i];
        if (!custom(r)) continue;
        r.overrides.clear();
        r.dest_folder.clear();
        r.report_folder.clear();
        queueModel_.rowChanged(static_cast<int>(i));
    }
    queueStale();
    queueModel_.runChanged_();
    saveQueue();
    emit queueChanged();
}

void Backend::resetAllOverrides() {
    queue_.reset_all_overrides();
    queueStale();
    queueModel_.runChanged_();
    emit queueChanged();
}

// --- Copied settings ------------------------------------------------------------------------

void Backend::copyRowSettings(int row) {
    if (row < 0 || row >= static_cast<int>(queue_.rows.size())) return;
    const duzeza::QueueRow& r = queue_.rows[static_cast<std::size_t>(row)];
    copiedOverrides_ = r.overrides;
    copiedDestFolder_ = r.dest_folder;
    copiedReportFolder_ = r.report_folder;
    copiedFrom_ = qs(queue_.project_name(static_cast<std::size_t>(row)));
    // A flag of its own is needed because a row with nothing pinned is still a valid copy: pasting
    // it clears the targets' settings.
    settingsCopied_ = true;
    emit queueChanged();
}

void Backend::pasteRowSettings(int row) {
    if (!settingsCopied_ || runner_->queueLocked() || row < 0 || row >= static_cast<int>(queue_.rows.size())) return;
    const std::vector<int> targets = targetsOf(row);
    pushUndo();
    for (int t : targets) {
        duzeza::QueueRow& r = queue_.rows[static_cast<std::size_t>(t)];
        // Replaces the whole map and does not merge. If the target pins two keys and the copy
        // holds only one of them, the other pin is gone afterwards.
        r.overrides = copiedOverrides_;
        r.dest_folder = copiedDestFolder_;
        r.report_folder = copiedReportFolder_;
        queueModel_.rowChanged(t);
    }
    queueStale();
    queueModel_.runChanged_();
    saveQueue();
    emit queueChanged();
}

// Works on exactly the rows in the list and does not widen them through targetsOf. Rows outside
// the queue are skipped, and the whole batch shares one undo step.
void Backend::pasteRowSettingsMany(const QVariantList& rows) {
    if (!settingsCopied_ || runner_->queueLocked() || rows.isEmpty()) return;
    pushUndo();
    for (const QVariant& v : rows) {
        const int t = v.toInt();
        if (t < 0 || t >= static_cast<int>(queue_.rows.size())) continue;
        duzeza::QueueRow& r = queue_.rows[static_cast<std::size_t>(t)];
        r.overrides = copiedOverrides_;
        r.dest_folder = copiedDestFolder_;
        r.report_folder = copiedReportFolder_;
        queueModel_.rowChanged(t);
    }
    queueStale();
    queueModel_.runChanged_();
    saveQueue();
    emit queueChanged();
}

bool Backend::hasCopiedSettings() const { return settingsCopied_; }

// Two pins and a destination folder copied from Demo read: 2 settings, a destination, from “Demo”.
// Without pins or folders the first part becomes "nothing pinned".
QString Backend::copiedSettingsText() const {
    if (!settingsCopied_) return {};
    QStringList parts;
    const int n = static_cast<int>(copiedOverrides_.size());
    if (n > 0) parts << QString::number(n) + (n == 1 ? " setting" : " settings");
    if (!copiedDestFolder_.empty()) parts << QStringLiteral("a destination");
    if (!copiedReportFolder_.empty()) parts << QStringLiteral("a report folder");
    if (parts.isEmpty()) parts << QStringLiteral("nothing pinned");
    return parts.join(", ") + QStringLiteral(", from \u201c") + copiedFrom_ + QStringLiteral("\u201d");
}

QString Backend::devPlanArgs(int) { return {}; }

// --- A bucket's settings and presets --------------------------------------------------------

void Backend::bucketEnding(bool stale) {
    if (stale) {
        queueStale();
        queueModel_.runChanged_();
    }
    saveQueue();
    emit queueChanged();
}

// An empty result can mean "not pinned" or a pinned value that is empty, which is why
// rowFollowValue asks bucket_pins before calling this.
QString Backend::bucketOverride(const QString& daw, const QString& key) {
    const std::string k = u8(key);
    if (!queue_.bucket_pins(u8(daw), k)) return {};
    return qs(duzeza::normalizeSettingValue(k, queue_.bucket_override(u8(daw), k)));
}

int Backend::bucketOverrideCount(const QString& daw) {
    const std::string b = u8(daw);
    return static_cast<int>(queue_.bucket_overrides(b).size()) + (queue_.bucket_folder(b).empty() ? 0 : 1) +
           (queue_.bucket_report(b).empty() ? 0 : 1);
}

bool Backend::bucketHasSettings(const QString& daw) { return queue_.bucket_has_settings(u8(daw)); }
QString Backend::bucketFolder(const QString& daw) { return native(queue_.bucket_folder(u8(daw))); }
QString Backend::bucketReportFolder(const QString& daw) { return native(queue_.bucket_report(u8(daw))); }

QString Backend::bucketStripDestWord(const QString& daw) {
    const QString rule = stripRule(daw);
    return rule == "Custom path" ? QStringLiteral("Custom path\u2026") : rule;
}

// Follows the same order as rulePath in bucket(): the bucket's folder, then the queue-wide mode.
// Empty means beside the source, where the folder depends on each row.
QString Backend::bucketDestination(const QString& daw) {
    const std::string b = u8(daw);
    if (!queue_.bucket_folder(b).empty()) return native(queue_.bucket_folder(b));
    if (queue_.dest_mode == 0) return stripRule(daw) == "Beside source" ? QString() : native(queue_.projects_folder);
    if (queue_.dest_mode == 2) return native(queue_.dest_path);
    return {};
}

bool Backend::bucketSuffixPinned(const QString& daw) { return queue_.bucket_pins(u8(daw), "output.suffix"); }
bool Backend::bucketSuffixNone(const QString& daw) { return suffix_none(queue_.bucket_overrides(u8(daw))); }
QString Backend::bucketSuffixText(const QString& daw) { return suffix_text(queue_.bucket_overrides(u8(daw))); }

void Backend::setBucketOverride(const QString& daw, const QString& key, const QString& value) {
    if (refusedWhileLocked("a bucket setting pin")) return;
    const std::string b = u8(daw), k = u8(key), v = u8(value);
    // Nothing happens when the pin already has this value, or when an empty value arrives for a
    // key that is not pinned. Both cases return before the undo step.
    if (queue_.bucket_pins(b, k)) {
        if (queue_.bucket_override(b, k) == v) return;
    } else if (v.empty()) {
        return;
    }
    pushUndo();
    queue_.set_bucket_override(b, k, v);
    bucketEnding(true);
}

void Backend::setBucketFolder(const QString& daw, const QString& dir) {
    if (refusedWhileLocked("a bucket folder")) return;
    const std::string b = u8(daw), p = slashed(dir);
    if (p == queue_.bucket_folder(b)) return;
    pushUndo();
    queue_.set_bucket_folder(b, p);
    bucketEnding(true);
}

void Backend::setBucketReportFolder(const QString& daw, const QString& dir) {
    if (refusedWhileLocked("a bucket report folder")) return;
    const std::string b = u8(daw), p = slashed(dir);
    if (p == queue_.bucket_report(b)) return;
    pushUndo();
    queue_.set_bucket_report(b, p);
    // Not stale, because the report folder does not affect where the converted projects go.
    bucketEnding(false);
}

void Backend::pinBucketSuffix(const QString& daw, const QString& text) {
    if (refusedWhileLocked("a bucket name suffix")) return;
    const std::string b = u8(daw);
    std::string s = clean_suffix_text(text);
    // Without a queue-wide suffix, empty text just drops the pin, and an unpinned bucket needs no
    // change. With one set, the code below pins the "none" marker so that the queue-wide suffix
    // does not come back.
    if (s.empty() && queue_.name_suffix.empty()) {
        if (!queue_.bucket_pins(b, "output.suffix")) return;
        pushUndo();
        queue_.set_bucket_override(b, "output.suffix", "");
        bucketEnding(true);
        return;
    }
    if (s.empty()) s = duzeza::SUFFIX_NONE;
    if (queue_.bucket_pins(b, "output.suffix") && queue_.bucket_override(b, "output.suffix") == s) return;
    pushUndo();
    queue_.set_bucket_override(b, "output.suffix", s);
    bucketEnding(true);
}

void Backend::pinBucketNoSuffix(const QString& daw) {
    if (refusedWhileLocked("a bucket name suffix")) return;
    // An empty stored value already counts as none, so it is not rewritten to the marker.
    if (bucketSuffixNone(daw)) return;
    pushUndo();
    queue_.set_bucket_override(u8(daw), "output.suffix", duzeza::SUFFIX_NONE);
    bucketEnding(true);
}

void Backend::restoreBucketDefaults(const QString& daw) {
    if (refusedWhileLocked("restoring the bucket defaults")) return;
    if (!bucketHasSettings(daw)) return;
    pushUndo();
    queue_.clear_bucket_settings(u8(daw));
    bucketEnding(true);
}

void Backend::clearBucketPreset(const QString& daw) { restoreBucketDefaults(daw); }

void Backend::copyBucketSettings(const QString& daw) {
    const std::string b = u8(daw);
    // Uses the same copy fields as copyRowSettings, so a bucket's settings can be pasted onto rows
    // and a row's onto a bucket. Each new copy replaces the one before, whichever kind it was.
    copiedOverrides_ = queue_.bucket_overrides(b);
    copiedDestFolder_ = queue_.bucket_folder(b);
    copiedReportFolder_ = queue_.bucket_report(b);
    // The count of 2 asks dawNoun for the plural form; it is not the number of rows in the bucket.
    copiedFrom_ = dawName(daw) + " " + dawNoun(daw, 2);
    settingsCopied_ = true;
    emit queueChanged();
}

void Backend::pasteBucketSettings(const QString& daw) {
    if (!settingsCopied_ || runner_->queueLocked()) return;
    pushUndo();
    // Replaces all of the bucket's settings and both folders at once, so pins missing from the
    // copy do not survive.
    queue_.set_bucket_settings(u8(daw), copiedOverrides_, copiedDestFolder_, copiedReportFolder_);
    bucketEnding(true);
}

void Backend::saveBucketPreset(const QString& name, const QString& daw) {
    QString n = name.trimmed();
    // Cut to 60 UTF-16 units before the checks, so the reserved-name test sees the name that is
    // really stored.
    if (n.size() > 60) n = n.left(60);
    if (n.isEmpty() || presetNameReserved(n)) return;
    const std::string b = u8(daw);
    Preset p;
    p.name = n;
    p.row = true;
    p.values = without_skipped(queue_.bucket_overrides(b));
    p.destination = queue_.bucket_folder(b);
    p.reportDir = queue_.bucket_report(b);
    pushUndo();
    // A preset with the same name, compared case by case, is overwritten where it stands and keeps
    // its place in the list; a new name goes to the end. The place matters to
    // activeBucketPresetPreferring, which falls back on the first match.
    auto it = std::find_if(presets_.begin(), presets_.end(), [&](const Preset& q) { return q.name == n; });
    if (it != presets_.end())
        *it = std::move(p);
    else
        presets_.push_back(std::move(p));
    savePresetsFile();
    // Raised before the signal, so its handlers already see the new number.
    ++presetRev_;
    emit presetsChanged();
}

void Backend::applyBucketPreset(const QString& name, const QString& daw) {
    if (runner_->queueLocked()) return;
    const QString n = name.trimmed();
    auto it = std::find_if(presets_.begin(), presets_.end(), [&](const Preset& q) { return q.name == n; });
    if (it == presets_.end()) return;
    // A copy, so the values used below do not depend on the iterator staying valid through the
    // calls in between.
    const Preset p = *it;
    pushUndo();
    // The values are normalized first and the skipped keys dropped, then the result replaces the
    // bucket's pins and both folders together. Settings the preset does not hold are therefore
    // cleared.
    queue_.set_bucket_settings(u8(daw), without_skipped(duzeza::normalizedSettings(p.values)), p.destination,
                               p.reportDir);
    bucketEnding(true);
}

// Finds the preset whose values and both folders equal the bucket's present ones; no match gives
// empty text. Several can match: if A and B are alike, preferring "B" returns B, while preferring
// "C" or nothing returns A, the earlier in the list.
QString Backend::activeBucketPresetPreferring(const QString& daw, const QString& prefer) {
    const std::string b = u8(daw);
    const std::map<std::string, std::string> m = without_skipped(queue_.bucket_overrides(b));
    QString first;
    for (const Preset& p : presets_) {
        const bool match = duzeza::normalizedSettings(p.values) == m && p.destination == queue_.bucket_folder(b) &&
                           p.reportDir == queue_.bucket_report(b);
        if (!match) continue;
        if (prefer.isEmpty()) return p.name;
        if (p.name == prefer) return p.name;
        if (first.isEmpty()) first = p.name;
    }
    return first;
}
