// The library view: the questions the rail asks of buckets, headers and folders, their open
// and closed state, and the exact geometry of the list.
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "app/backend/library/library_controller.hpp"
#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_paths.hpp"
#include "app/library/library_state.hpp"

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

QStringList qlist(const std::vector<std::string>& v) {
    QStringList out;
    for (const std::string& s : v) out << qs(s);
    return out;
}

}  // namespace

// --- Row questions -----------------------------------------------------------------------------

QString LibraryController::libraryRowDaw(int row) const {
    // A list row leads to a bucket number through shownBuckets, which runs parallel to shown. A
    // row outside it gives an empty string.
    const duzeza::LibState& s = lib();
    if (row < 0 || row >= static_cast<int>(s.shownBuckets.size())) return {};
    const std::int32_t b = s.shownBuckets[static_cast<std::size_t>(row)];
    return qs(s.live.view.buckets[static_cast<std::size_t>(b)].daw);
}

QString LibraryController::librarySectionKey(int row) const {
    const duzeza::LibState& s = lib();
    // The model's row count is checked as well, because applyShown changes shown and the model one
    // after the other and a question may come in between.
    if (row < 0 || row >= static_cast<int>(s.shown.size()) || row >= libraryModel_.rowCount()) return {};
    // Three steps: list row to position in the view, position to section number, section number to
    // key.
    const std::int32_t pos = s.shown[static_cast<std::size_t>(row)];
    if (pos < 0 || pos >= static_cast<std::int32_t>(s.rowSections.size())) return {};
    return qs(s.sections[static_cast<std::size_t>(s.rowSections[static_cast<std::size_t>(pos)])].key);
}

// Works out a folder's place once and keeps it in placeCache; the method is const, yet it fills
// the cache and the counters. A hit is returned without asking whether placeCtx() still gives the
// same answer, so a change to that context has to empty the cache.
duzeza::FolderPlace LibraryController::folderPlace(const std::string& folder) const {
    duzeza::LibState& s = lib();
    ++duzeza::lib_counters.placeCalls;
    auto it = s.placeCache.find(folder);
    if (it == s.placeCache.end()) {
        ++duzeza::lib_counters.placesWorkedOut;
        it = s.placeCache.emplace(folder, duzeza::compute_folder_place(placeCtx(), folder)).first;
    }
    return it->second;
}

// --- Folder places and keys --------------------------------------------------------------------

QString LibraryController::folderHeader(const QString& folder) { return qs(folderPlace(folder.toStdString()).header); }
QString LibraryController::folderLabel(const QString& folder) {
    ++duzeza::lib_counters.folderLabel;
    return qs(folderPlace(folder.toStdString()).label);
}
QString LibraryController::folderPath(const QString& folder) { return folder; }
int LibraryController::folderIndent(const QString& folder) {
    const std::string f = folder.toStdString();
    return duzeza::folder_indent(f, folderPlace(f));
}
int LibraryController::headerIndent(const QString& header) { return duzeza::header_indent(header.toStdString()); }
QString LibraryController::headerTrail(const QString& header) { return qs(duzeza::header_trail(placeCtx(), header.toStdString())); }

// Only a two-character header ending in a colon is taken for a drive. Letter case is ignored, so
// "d:" finds a drive labelled "D:"; anything else, or a drive not in the list, gives an empty
// title.
QString LibraryController::driveTitle(const QString& header) {
    if (header.size() != 2 || header[1] != ':') return {};
    for (const duzeza::Drive& d : lib().drives)
        if (qs(d.label).compare(header, Qt::CaseInsensitive) == 0) return qs(d.title);
    return {};
}

// Keys have the form "daw|path", for example "reaper|/lib/A". The fold sets and the counts per
// folder use the same form, so a change here has to reach them and split_section_key too.
QString LibraryController::sectionKeyFor(const QString& daw, const QString& path) { return daw + "|" + path; }
QString LibraryController::sectionDaw(const QString& key) { return qs(duzeza::split_section_key(key.toStdString()).first); }
QString LibraryController::sectionFolder(const QString& key) {
    return qs(duzeza::split_section_key(key.toStdString()).second);
}

// --- Headers, sections and buckets -------------------------------------------------------------

bool LibraryController::folderShown(const QString& folder, int) {
    ++duzeza::lib_counters.folderShown;
    const auto [daw, path] = duzeza::split_section_key(folder.toStdString());
    // headers is a member of the temporary that folderPlace returns, and the loop's reference
    // keeps that temporary alive until the loop ends. The folder's own fold and its bucket's are
    // not asked here.
    for (const std::string& h : folderPlace(path).headers)
        if (headerClosed(daw + "|" + h)) return false;
    return true;
}

QStringList LibraryController::headerLinesAt(const QString& folder, int) {
    const auto& lines = lib().live.view.headerLines;
    auto it = lines.find(folder.toStdString());
    return it == lines.end() ? QStringList() : qlist(it->second);
}

int LibraryController::sessionsUnderHeader(const QString& header, int) {
    if (header.isEmpty()) return 0;
    const auto& counts = lib().live.view.headerCounts;
    // headerCounts is looked up by the result of header_key_form, so the header as displayed must
    // be converted first.
    auto it = counts.find(duzeza::header_key_form(header.toStdString()));
    return it == counts.end() ? 0 : it->second;
}

int LibraryController::sessionsUnderHeaderIn(const QString& daw, const QString& header, int) {
    if (header.isEmpty()) return 0;
    const auto& counts = lib().live.view.headerCountsIn;
    // The same count within one bucket: only the header part goes through header_key_form, and the
    // bucket is put in front of it afterwards.
    auto it = counts.find(daw.toStdString() + "|" + duzeza::header_key_form(header.toStdString()));
    return it == counts.end() ? 0 : it->second;
}

int LibraryController::sessionsInFolder(const QString& folder, int) {
    ++duzeza::lib_counters.counts;
    const auto& counts = lib().live.view.folderCounts;
    auto it = counts.find(folder.toStdString());
    return it == counts.end() ? 0 : it->second;
}

QStringList LibraryController::libraryBuckets(int) {
    QStringList out;
    for (const duzeza::LibBucket& b : lib().live.view.buckets) out << qs(b.daw);
    return out;
}

int LibraryController::bucketCount(const QString& daw, int) {
    for (const duzeza::LibBucket& b : lib().live.view.buckets)
        if (b.daw == daw.toStdString()) return b.count;
    return 0;
}

// Also true when there are no buckets at all.
bool LibraryController::bucketLeads(const QString& daw, int) {
    const auto& buckets = lib().live.view.buckets;
    return buckets.empty() || buckets.front().daw == daw.toStdString();
}

bool LibraryController::bucketStartsAt(const QString& key, int) {
    return lib().live.view.bucketStarts.count(key.toStdString()) > 0;
}

// Goes through the whole table and not just the buckets in view, so entries with no sessions and
// hidden ones are listed as well. Only those that daw_reads turns down are left out.
QVariantList LibraryController::libraryDawList(int) {
    QVariantList out;
    const auto& counts = lib().live.view.dawCounts;
    for (int i = 0; i < duzeza::daw_count(); ++i) {
        const duzeza::Daw& d = duzeza::daw_at(i);
        if (!duzeza::daw_reads(d.id, false)) continue;
        QVariantMap m;
        m["id"] = QString::fromUtf8(d.id);
        m["name"] = QString::fromUtf8(d.name);
        auto it = counts.find(d.id);
        m["count"] = it == counts.end() ? 0 : it->second;
        m["shown"] = !hiddenDaws_.contains(QString::fromUtf8(d.id));
        out << m;
    }
    return out;
}

void LibraryController::setDawShown(const QString& daw, bool shown) {
    // There is something to do only if the entry is hidden and should show, or is not hidden and
    // should be. In both cases contains() equals shown; otherwise the call ends without saving or
    // rebuilding.
    if (hiddenDaws_.contains(daw) != shown) return;
    if (shown)
        hiddenDaws_.removeAll(daw);
    else
        hiddenDaws_ << daw;
    saveConfig();
    rebuildLibraryView();
    emit libraryChanged();
}

// --- Open and closed state ---------------------------------------------------------------------

int LibraryController::folderRev() const { return lib().folderRev; }
bool LibraryController::allExpanded() const { return lib().allExpanded; }

// Decides in three steps. While a filter is set a bucket is open unless filterFolds lists it;
// without one the stored choice counts, 1 for open; with no choice it is open only if the view has
// fewer than two kinds. Two kinds and no stored choice therefore give a folded bucket.
bool LibraryController::bucketOpenNow(const std::string& daw) const {
    const duzeza::LibState& s = lib();
    if (!s.filter.empty()) return !s.filterFolds.count("b:" + daw);
    auto it = libraryBucketFolds_.find(daw);
    if (it != libraryBucketFolds_.end()) return it->second == 1;
    return s.live.view.dawKinds < 2;
}

bool LibraryController::bucketOpen(const QString& daw, int) {
    ++duzeza::lib_counters.bucketOpen;
    return bucketOpenNow(daw.toStdString());
}

bool LibraryController::rowInOpenBucket(int row) const {
    const duzeza::LibState& s = lib();
    // A row not covered by shownBuckets counts as open.
    if (row < 0 || row >= static_cast<int>(s.shownBuckets.size())) return true;
    return bucketOpenNow(s.live.view.buckets[static_cast<std::size_t>(s.shownBuckets[static_cast<std::size_t>(row)])].daw);
}

// A filter has its own set of folds, so folding during a search leaves closedHeaders as it was for
// when the filter is cleared. That one set holds buckets, headers and folders, told apart by the
// prefixes "b:", "h:" and "f:".
bool LibraryController::headerClosed(const std::string& key) const {
    const duzeza::LibState& s = lib();
    if (!s.filter.empty()) return s.filterFolds.count("h:" + key) > 0;
    return s.closedHeaders.count(key) > 0;
}

bool LibraryController::isHeaderCollapsed(const QString& header) {
    ++duzeza::lib_counters.headerCollapsed;
    return headerClosed(header.toStdString());
}

// Says whether a header is visible, which depends on the headers above it and not on its own fold.
// It climbs the path one folder at a time and stops at the first closed one.
bool LibraryController::headerShown(const QString& header, int) {
    ++duzeza::lib_counters.headerShown;
    const duzeza::LibState& s = lib();
    const bool filtering = !s.filter.empty();
    // With nothing folded there is no need to climb. While filtering, a folded bucket or folder
    // also makes the set non-empty, and the climb is then made without finding a closed header.
    if ((filtering ? s.filterFolds : s.closedHeaders).empty()) return true;
    const auto [daw, path0] = duzeza::split_section_key(header.toStdString());
    std::string path = path0;
    const std::string drive = duzeza::drive_root_of(path);
    // The climb ends at the drive, or at the library root if the path has no drive. Trailing
    // slashes are cut from it, since the loop compares a slash position with its length.
    std::string top = drive.empty() ? rootOfPath(path) : drive;
    while (top.size() > 1 && top.back() == '/') top.pop_back();
    // With the root "/lib", the path "/lib/A/B" is cut to "/lib/A", which is asked; the next slash
    // sits at 4, the length of the root, so the loop ends without asking the root itself.
    for (;;) {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash <= top.size()) break;
        path.resize(slash);
        if (headerClosed(daw + "|" + path)) return false;
    }
    // Without a drive the climb has already settled the answer, and a path that is itself the
    // drive has nothing above it. Otherwise the drive's own header is asked last.
    if (drive.empty() || path == drive) return true;
    return !headerClosed(daw + "|" + drive);
}

// The set consulted depends on the mode, because each holds exceptions. With a filter folders are
// open unless listed in filterFolds; with allExpanded they are open unless in closedFolders;
// otherwise they are closed unless in openedFolders.
bool LibraryController::isCollapsed(const QString& folder) {
    ++duzeza::lib_counters.collapsed;
    const duzeza::LibState& s = lib();
    const std::string key = folder.toStdString();
    if (!s.filter.empty()) return s.filterFolds.count("f:" + key) > 0;
    if (s.allExpanded) return s.closedFolders.count(key) > 0;
    return !s.openedFolders.count(key);
}

// False for an empty view, where allOpen is true. The cast is needed because isCollapsed is not
// const, and each folder asked raises its counter.
bool LibraryController::anyOpen() const {
    const duzeza::LibState& s = lib();
    LibraryController* self = const_cast<LibraryController*>(this);
    for (const duzeza::LibBucket& b : s.live.view.buckets)
        if (bucketOpenNow(b.daw)) return true;
    for (const std::string& k : s.live.view.headerKeys)
        if (!headerClosed(k)) return true;
    for (const auto& [k, n] : s.live.view.folderCounts)
        if (!self->isCollapsed(qs(k))) return true;
    return false;
}

// Stops at the first closed bucket, header or folder. Headers and folders are asked even inside a
// folded bucket, so one closed folder there makes the answer false.
bool LibraryController::allOpen() const {
    const duzeza::LibState& s = lib();
    LibraryController* self = const_cast<LibraryController*>(this);
    for (const duzeza::LibBucket& b : s.live.view.buckets)
        if (!bucketOpenNow(b.daw)) return false;
    for (const std::string& k : s.live.view.headerKeys)
        if (headerClosed(k)) return false;
    for (const auto& [k, n] : s.live.view.folderCounts)
        if (self->isCollapsed(qs(k))) return false;
    return true;
}

namespace {

void toggle_in(std::set<std::string>& set, const std::string& key) {
    // erase returns how many keys it removed, so 0 means the key was absent and has to be added.
    if (!set.erase(key)) set.insert(key);
}

}  // namespace

namespace {

// Developer runs: the frames drawn in the 800 ms after a fold action, with their gaps.
void frame_probe(QObject* owner, const QString& label) {
    static const bool perf = qEnvironmentVariableIsSet("ZUD_PERF");
    if (!perf) return;
    static QElapsedTimer clock;
    static std::mutex guard;
    static bool recording = false;
    static std::vector<qint64> frames;
    // The clock's validity also marks that the windows have been connected, so this happens once,
    // for the windows that exist at the first probe.
    if (!clock.isValid()) {
        clock.start();
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (auto* q = qobject_cast<QQuickWindow*>(w))
                QObject::connect(
                    q, &QQuickWindow::frameSwapped, q,
                    [] {
                        // With a threaded render loop frameSwapped is emitted on the render
                        // thread, and the direct connection runs this function there. The mutex
                        // therefore covers both the flag and the list.
                        std::lock_guard<std::mutex> lock(guard);
                        if (recording) frames.push_back(clock.elapsed());
                    },
                    Qt::DirectConnection);
    }
    qint64 start = 0;
    {
        std::lock_guard<std::mutex> lock(guard);
        frames.clear();
        recording = true;
        start = clock.elapsed();
    }
    QTimer::singleShot(800, owner, [label, start] {
        std::vector<qint64> seen;
        {
            // The times are copied under the lock and printed after it is released, so drawing
            // does not wait for the output.
            std::lock_guard<std::mutex> lock(guard);
            recording = false;
            seen = frames;
        }
        QString gaps;
        // The first gap counts from the fold itself: a start at 1000 with frames at 1016 and 1033
        // prints "+16 +17".
        qint64 prev = start;
        for (qint64 t : seen) {
            gaps += " +" + QString::number(t - prev);
            prev = t;
        }
        std::fprintf(stderr, "PERF frames after %s: %d drawn, gaps(ms):%s\n", label.toUtf8().constData(),
                     static_cast<int>(seen.size()), gaps.toUtf8().constData());
        std::fflush(stderr);
    });
}

}  // namespace

// The common end of toggleHeader and toggleFolder, called once the fold set has changed. The rows
// are brought up to date first, then folderRev goes up, which makes the cached geometry out of
// date, and only then are listeners told. folderRev must rise even if applyShown puts off the
// removal, since geometryNow gives the waiting rows no height.
void LibraryController::foldTail(const QString& key, const char* name) {
    static const bool perf = qEnvironmentVariableIsSet("ZUD_PERF");
    QElapsedTimer timer;
    timer.start();
    // Taken before the work, so the printed figures are the differences caused by this one fold.
    const std::int64_t calls = duzeza::lib_counters.placeCalls, worked = duzeza::lib_counters.placesWorkedOut;
    applyShown(true, -1);
    ++lib().folderRev;
    emit foldersChanged();
    if (perf) {
        std::fprintf(stderr, "PERF %s %s: %lld ms, %ld folderPlace calls, %ld worked out\n", name,
                     key.toUtf8().constData(), static_cast<long long>(timer.elapsed()),
                     static_cast<long>(duzeza::lib_counters.placeCalls - calls),
                     static_cast<long>(duzeza::lib_counters.placesWorkedOut - worked));
        std::fflush(stderr);
    }
    frame_probe(this, QString::fromLatin1(name) == QLatin1String("toggleHeader") ? "header" : "folder");
}

void LibraryController::toggleHeader(const QString& header) {
    duzeza::LibState& s = lib();
    const std::string key = header.toStdString();
    if (!s.filter.empty())
        toggle_in(s.filterFolds, "h:" + key);
    else
        toggle_in(s.closedHeaders, key);
    foldTail(header, "toggleHeader");
}

void LibraryController::toggleFolder(const QString& folder) {
    duzeza::LibState& s = lib();
    const std::string key = folder.toStdString();
    if (!s.filter.empty())
        toggle_in(s.filterFolds, "f:" + key);
    else
        toggle_in(s.allExpanded ? s.closedFolders : s.openedFolders, key);
    foldTail(folder, "toggleFolder");
}

void LibraryController::toggleBucket(const QString& daw) {
    duzeza::LibState& s = lib();
    const std::string id = daw.toStdString();
    // Read before the change, because afterwards bucketOpenNow gives the new state. The old state
    // decides both the stored value and whether a folding bucket is passed on.
    const bool open = bucketOpenNow(id);
    if (!s.filter.empty()) {
        if (open)
            s.filterFolds.insert("b:" + id);
        else
            s.filterFolds.erase("b:" + id);
    } else {
        // Only a choice made without a filter is stored and saved; folds made while filtering stay
        // in filterFolds.
        libraryBucketFolds_[id] = open ? 0 : 1;
        saveConfig();
    }
    // Stays -1 when the bucket opens. When it folds, its number lets applyShown clear the current
    // row if that lies inside.
    int index = -1;
    if (open)
        for (std::size_t b = 0; b < s.live.view.buckets.size(); ++b)
            if (s.live.view.buckets[b].daw == id) index = static_cast<int>(b);
    applyShown(false, index);
    ++s.folderRev;
    emit foldersChanged();
}

void LibraryController::setAllExpanded(bool expanded) {
    duzeza::LibState& s = lib();
    const duzeza::LibDerived& v = s.live.view;
    if (!s.filter.empty()) {
        // An empty set means that all is open, so expanding under a filter is done here;
        // collapsing must list each bucket, header and folder.
        s.filterFolds.clear();
        if (!expanded) {
            for (const duzeza::LibBucket& b : v.buckets) s.filterFolds.insert("b:" + b.daw);
            for (const std::string& k : v.headerKeys) s.filterFolds.insert("h:" + k);
            for (const auto& [k, n] : v.folderCounts) s.filterFolds.insert("f:" + k);
        }
    } else {
        s.allExpanded = expanded;
        // Both sets hold exceptions to allExpanded, so they are emptied when it is set anew.
        // Folders need no entries of their own: with both sets empty, allExpanded alone decides.
        s.openedFolders.clear();
        s.closedFolders.clear();
        // Buckets have stored choices that come before the default, so each bucket in view gets an
        // explicit 1 or 0.
        for (const duzeza::LibBucket& b : v.buckets) libraryBucketFolds_[b.daw] = expanded ? 1 : 0;
        saveConfig();
        // Headers are open unless listed, so collapsing copies the keys of the present view; a
        // header outside that view is not closed by this.
        if (expanded)
            s.closedHeaders.clear();
        else
            s.closedHeaders = v.headerKeys;
    }
    applyShown(false, -1);
    ++s.folderRev;
    emit foldersChanged();
    if (s.filter.empty()) frame_probe(this, expanded ? "Expand all" : "Collapse all");
}

// Brings the list model from the rows it holds to those computeShown asks for, touching only the
// stretches that differ. Both lists are view positions and must be ascending, as the comparison
// and the search for the current row rely on it. With markFresh a small removal is put off and a
// small insertion is marked as fresh. foldingBucket is the bucket being folded, or -1.
void LibraryController::applyShown(bool markFresh, int foldingBucket) {
    duzeza::LibState& s = lib();
    duzeza::LibDerived& v = s.live.view;
    // This call compares the full lists again, so it takes over whatever removal was still
    // waiting.
    if (s.settleTimer) s.settleTimer->stop();
    std::vector<std::int32_t> want;
    computeShown(want);

    // One stretch of difference: at is an index into the old list, remove counts the rows to drop
    // from there, and insert holds the view positions to put in their place.
    struct Hunk {
        std::size_t at = 0;
        std::size_t remove = 0;
        std::vector<std::int32_t> insert;
    };
    std::vector<Hunk> hunks;
    std::size_t removed = 0, inserted = 0;
    {
        const std::vector<std::int32_t>& cur = s.shown;
        std::size_t i = 0, j = 0;
        while (i < cur.size() || j < want.size()) {
            // Walks both lists side by side. Old 0 1 2 5 and wanted 0 2 3 5 give two hunks: at 1
            // remove one row, and at 3 insert position 3.
            if (i < cur.size() && j < want.size() && cur[i] == want[j]) {
                ++i;
                ++j;
                continue;
            }
            Hunk h;
            h.at = i;
            while (i < cur.size() && (j >= want.size() || cur[i] < want[j])) {
                ++i;
                ++h.remove;
            }
            while (j < want.size() && (i >= cur.size() || want[j] < cur[i])) h.insert.push_back(want[j++]);
            removed += h.remove;
            inserted += h.insert.size();
            hunks.push_back(std::move(h));
        }
    }
    // A folding bucket goes on even if no row changes, because the current row may still have to
    // be cleared.
    if (hunks.empty() && foldingBucket < 0) return;

    // The current row is remembered as a view position, since its row number shifts when rows
    // above it come or go. Inside the folding bucket it is forgotten.
    std::int32_t cursorEntry = -1;
    if (libraryCurrent_ >= 0 && libraryCurrent_ < static_cast<int>(s.shown.size())) {
        cursorEntry = s.shown[static_cast<std::size_t>(libraryCurrent_)];
        if (foldingBucket >= 0 && v.rowBucket[static_cast<std::size_t>(cursorEntry)] == foldingBucket)
            cursorEntry = -1;
    }
    s.freshFirst = s.freshEnd = 0;
    // Only small changes get this treatment: at most 4 hunks and 80 rows.
    if (markFresh && !hunks.empty() && hunks.size() <= 4) {
        // Rows that only disappear stay in the model for another 260 ms, during which geometryNow
        // gives those under a closed folder or header no height. If the fold is undone in that
        // time, the next call stops the timer and finds nothing to change.
        if (inserted == 0 && removed <= 80) {
            if (!s.settleTimer) {
                s.settleTimer = new QTimer(this);
                s.settleTimer->setSingleShot(true);
                s.settleTimer->setInterval(260);
                connect(s.settleTimer, &QTimer::timeout, this, [this] {
                    // markFresh is false here, so the removal is carried out and not put off
                    // again.
                    applyShown(false, -1);
                    ++lib().folderRev;
                    emit foldersChanged();
                });
            }
            s.settleTimer->start();
            return;
        }
        if (removed == 0 && inserted <= 80) {
            std::int32_t lo = INT32_MAX, hi = INT32_MIN;
            for (const Hunk& h : hunks)
                for (std::int32_t p : h.insert) {
                    lo = std::min(lo, p);
                    hi = std::max(hi, p);
                }
            // A half-open range of view positions, not of list rows: inserting 12, 13 and 20 gives
            // 12 to 21, with the positions in between included. The timer empties it after 400 ms.
            s.freshFirst = lo;
            s.freshEnd = hi + 1;
            if (!s.freshTimer) {
                s.freshTimer = new QTimer(this);
                s.freshTimer->setSingleShot(true);
                s.freshTimer->setInterval(400);
                connect(s.freshTimer, &QTimer::timeout, this, [this] { lib().freshFirst = lib().freshEnd = 0; });
            }
            s.freshTimer->start();
        }
    }

    // With more than 40 separate stretches the model is refilled in one go instead of being told
    // of each.
    if (hunks.size() > 40) {
        s.shown = want;
        std::vector<duzeza::SessionEntry> rows;
        rows.reserve(want.size());
        for (std::int32_t p : want) rows.push_back(v.rows[static_cast<std::size_t>(p)]);
        libraryModel_.set(rows);
    } else {
        // Worked from back to front, because each at counts in the old list: a change at 3 leaves
        // index 1 where it was, but not the other way round.
        for (auto h = hunks.rbegin(); h != hunks.rend(); ++h) {
            if (h->remove > 0) {
                const auto first = static_cast<std::ptrdiff_t>(h->at);
                const auto n = static_cast<std::ptrdiff_t>(h->remove);
                libraryModel_.beginDrop(static_cast<int>(h->at), static_cast<int>(h->remove));
                s.shown.erase(s.shown.begin() + first, s.shown.begin() + first + n);
                // Dropped here too, so that the entries before this stretch stay in step with
                // shown. Inserted rows get their bucket only after the loop, so until then the two
                // lists may differ in length, which geometryNow checks.
                if (static_cast<std::ptrdiff_t>(s.shownBuckets.size()) >= first + n)
                    s.shownBuckets.erase(s.shownBuckets.begin() + first, s.shownBuckets.begin() + first + n);
                libraryModel_.endDrop();
            }
            if (!h->insert.empty()) {
                std::vector<duzeza::SessionEntry> put;
                for (std::int32_t p : h->insert) put.push_back(v.rows[static_cast<std::size_t>(p)]);
                libraryModel_.beginPut(static_cast<int>(h->at), put.data(), static_cast<int>(put.size()));
                s.shown.insert(s.shown.begin() + static_cast<std::ptrdiff_t>(h->at), h->insert.begin(),
                               h->insert.end());
                libraryModel_.endPut();
            }
        }
    }
    s.shownBuckets.resize(s.shown.size());
    for (std::size_t i = 0; i < s.shown.size(); ++i) {
        const std::int32_t b = v.rowBucket[static_cast<std::size_t>(s.shown[i])];
        s.shownBuckets[i] = b;
        // firstRow is the list row of a bucket's first entry, and is written only if that entry is
        // among the shown ones.
        if (v.buckets[static_cast<std::size_t>(b)].first == s.shown[i])
            v.buckets[static_cast<std::size_t>(b)].firstRow = static_cast<std::int32_t>(i);
    }
    // The geometry key holds the number of rows but not which rows they are, so swapping one for
    // another would pass unnoticed without this.
    s.geomKey.clear();

    int cursor = -1;
    if (cursorEntry >= 0) {
        // The remembered position is looked up in the new list; if it is no longer shown, there is
        // no current row.
        auto it = std::lower_bound(s.shown.begin(), s.shown.end(), cursorEntry);
        if (it != s.shown.end() && *it == cursorEntry) cursor = static_cast<int>(it - s.shown.begin());
    }
    if (cursor != libraryCurrent_) {
        libraryCurrent_ = cursor;
        emit libraryCurrentChanged();
    }
}

// --- Geometry ----------------------------------------------------------------------------------

namespace {

// Developer runs: every stall of the event loop longer than 80 ms, with the geometry work done
// meanwhile. Started once; runs until the application quits.
void start_gap_watcher(QObject* owner, LibraryHost* host) {
    static bool started = false;
    if (started) return;
    started = true;
    static QElapsedTimer clock;
    clock.start();
    static qint64 last = 0;
    auto* timer = new QTimer(owner);
    timer->setInterval(50);
    // Measures the time from one 50 ms tick to the next, so the gap includes the normal wait. host
    // is kept as a plain pointer and must live as long as owner.
    QObject::connect(timer, &QTimer::timeout, owner, [host] {
        const qint64 now = clock.elapsed();
        const qint64 gap = now - last;
        last = now;
        duzeza::LibCounters& c = duzeza::lib_counters;
        if (gap > 80) {
            QString table;
            if (host) table = host->perfMarksText();
            std::fprintf(stderr, "PERF gap %lld ms at %lld: geomBuilds=%ld rowTops=%ld collapsedAsks=%ld%s\n",
                         static_cast<long long>(gap), static_cast<long long>(now), static_cast<long>(c.geomBuilds),
                         static_cast<long>(c.rowTops), static_cast<long>(c.collapsed), table.toUtf8().constData());
            std::fflush(stderr);
        }
        // Zeroed at each tick, reported or not, so that a report covers only the work since the
        // tick before.
        c.geomBuilds = c.rowTops = c.collapsed = 0;
        if (host) host->clearPerfMarks();
    });
    timer->start();
}

}  // namespace

void LibraryController::setLibraryMetrics(int oneLine, int twoLine, int section, int header) {
    // Done before the comparison below, so it is asked for even when the sizes are unchanged.
    if (host_) host_->installPopupPressFilter();
    static const bool perf = qEnvironmentVariableIsSet("ZUD_PERF");
    if (perf) start_gap_watcher(this, host_);
    int* m = libraryMetrics_;
    if (m[0] == oneLine && m[1] == twoLine && m[2] == section && m[3] == header) return;
    // The order of the four sizes is relied on elsewhere: 0 a one-line row, 1 a two-line row, 2 a
    // folder heading, 3 a header line.
    m[0] = oneLine;
    m[1] = twoLine;
    m[2] = section;
    m[3] = header;
    lib().geomKey.clear();
    ++libraryLayoutRev_;
    emit libraryLayoutChanged();
}

void LibraryController::setLibraryBucketMetrics(int header, int gap) {
    if (libraryBucketMetrics_[0] == header && libraryBucketMetrics_[1] == gap) return;
    libraryBucketMetrics_[0] = header;
    libraryBucketMetrics_[1] = gap;
    // The bucket sizes are not spelled out in the geometry key; clearing it and raising
    // libraryLayoutRev_ is what makes them count.
    lib().geomKey.clear();
    ++libraryLayoutRev_;
    emit libraryLayoutChanged();
}

// Works out the top and height of each row and the total height, but only if something has changed
// since the last time; the questions below call it first. It is const, yet it writes its results
// into the shared state.
void LibraryController::geometryNow() const {
    duzeza::LibState& s = lib();
    LibraryController* self = const_cast<LibraryController*>(this);
    const int n = libraryModel_.rowCount();
    const int* m = libraryMetrics_;
    // Names what the layout depends on. A new input must either be added here or clear geomKey
    // when it changes, as applyShown does, or old positions will be handed out.
    const std::string key = std::to_string(libraryLayoutRev_) + "/" + std::to_string(s.folderRev) + "/" +
                            std::to_string(n) + "/" + (groupByFolder_ ? "1" : "0") + "/" +
                            (s.allExpanded ? "1" : "0") + "/" + std::to_string(m[0]) + "/" + std::to_string(m[1]) +
                            "/" + std::to_string(m[2]) + "/" + std::to_string(m[3]);
    if (key == s.geomKey) return;
    s.geomKey = key;
    ++duzeza::lib_counters.geomBuilds;
    s.rowTops.assign(static_cast<std::size_t>(n), 0.0);
    s.rowHeights.assign(static_cast<std::size_t>(n), 0.0);
    s.exactHeight = 0.0;
    if (n == 0) return;
    const duzeza::LibDerived& v = s.live.view;
    const std::vector<duzeza::SessionEntry>& rows = libraryModel_.rows();
    // In the folder view only own output takes the two-line height; in the flat list a session
    // that is not primary takes it as well.
    auto line = [&](const duzeza::SessionEntry& e) -> double {
        if (groupByFolder_) return e.own ? m[1] : m[0];
        return (!e.isPrimary || e.own) ? m[1] : m[0];
    };
    // While applyShown is changing the model, the row lists may not match it yet. The rows are
    // then simply stacked without headings, since looking up their buckets could read past the
    // end.
    const bool complete = static_cast<int>(s.shownBuckets.size()) == n && s.shown.size() == s.shownBuckets.size();
    double y = 0.0;
    if (!complete) {
        for (int r = 0; r < n; ++r) {
            s.rowTops[static_cast<std::size_t>(r)] = y;
            const double h = line(rows[static_cast<std::size_t>(r)]);
            s.rowHeights[static_cast<std::size_t>(r)] = h;
            y += h;
        }
        s.exactHeight = y;
        return;
    }
    // Asked once per bucket and not once per row.
    std::vector<char> open(v.buckets.size());
    for (std::size_t b = 0; b < v.buckets.size(); ++b) open[b] = bucketOpenNow(v.buckets[b].daw);
    int lastSection = -1;
    bool closedAbove = false, folderClosed = false;
    for (int r = 0; r < n; ++r) {
        const std::size_t ri = static_cast<std::size_t>(r);
        const std::int32_t pos = s.shown[ri];
        const std::int32_t bi = s.shownBuckets[ri];
        const duzeza::LibBucket& b = v.buckets[static_cast<std::size_t>(bi)];
        const bool starts = b.first == pos;
        // The heading belongs to the bucket's first entry and is added before that row's top is
        // taken. The gap comes from the second bucket on.
        if (starts) y += libraryBucketMetrics_[0] + (bi > 0 ? libraryBucketMetrics_[1] : 0);
        double h = 0.0;
        // Rows of a folded bucket keep their place in the lists with no height, so row numbers
        // still match the model.
        if (!open[static_cast<std::size_t>(bi)]) {
            h = 0.0;
        } else if (!groupByFolder_) {
            h = line(rows[ri]);
        } else {
            const int sec = s.rowSections[static_cast<std::size_t>(pos)];
            // A section's header lines and heading are counted once, at its first shown row;
            // closedAbove and folderClosed then hold for the rows that follow it.
            if (starts || sec != lastSection) {
                const duzeza::LibSection& ls = s.sections[static_cast<std::size_t>(sec)];
                const std::string prefix = b.daw + "|";
                for (const std::string& l : ls.headerLines)
                    if (self->headerShown(qs(prefix + l), 0)) y += m[3];
                // headerLines are the lines drawn at this section, while headers are those the
                // folder lies under; any closed one of the latter hides heading and rows.
                closedAbove = std::any_of(ls.headers.begin(), ls.headers.end(),
                                          [&](const std::string& hd) { return headerClosed(prefix + hd); });
                if (!closedAbove) y += m[2];
                folderClosed = self->isCollapsed(qs(ls.key));
                lastSection = sec;
            }
            h = closedAbove || folderClosed ? 0.0 : line(rows[ri]);
        }
        // The top excludes the headings above it. With a bucket heading of 30, one header line of
        // 20, a folder heading of 24 and rows of 18, the first row starts at 74 and the second at
        // 92.
        s.rowTops[ri] = y;
        s.rowHeights[ri] = h;
        y += h;
    }
    s.exactHeight = y;
}

double LibraryController::libraryExactHeight() {
    geometryNow();
    return lib().exactHeight;
}

double LibraryController::libraryRowTop(int row) {
    ++duzeza::lib_counters.rowTops;
    geometryNow();
    const auto& tops = lib().rowTops;
    // A row outside the list answers 0, the same value as a row at the very top.
    return row < 0 || row >= static_cast<int>(tops.size()) ? 0.0 : tops[static_cast<std::size_t>(row)];
}

int LibraryController::libraryRowAt(double y) {
    geometryNow();
    const auto& tops = lib().rowTops;
    if (tops.empty()) return -1;
    // Finds the first top beyond y and goes one back. With tops 0, 0, 18 a y of 5 gives row 1, so
    // of rows sharing a top the last is taken, passing over those with no height before it. A y
    // above the first top gives row 0, one past the end gives the last row, and an empty list
    // gives -1.
    const auto it = std::upper_bound(tops.begin(), tops.end(), y);
    const int r = static_cast<int>(it - tops.begin()) - 1;
    return std::max(r, 0);
}
