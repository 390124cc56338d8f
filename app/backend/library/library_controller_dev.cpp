// The library's developer probes: a clock, the process's memory, the query counters and a
// fingerprint of what the library view holds and shows.
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>

#include "app/backend/library/library_controller.hpp"
#include "app/state/duzeza_paths.hpp"
#include "app/library/library_state.hpp"

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// A figure of /proc/self/status in megabytes; -1 when it cannot be read.
double status_mb(const char* field) {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return -1.0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field)) {
            bool ok = false;
            // The line reads like "VmRSS:   204800 kB": cutting off the field name, trimming and
            // taking the first word leaves "204800", which comes back as 200.0. A first word that
            // is no number gives -1.
            const double kb = line.mid(static_cast<int>(qstrlen(field))).trimmed().split(' ').value(0).toDouble(&ok);
            return ok ? kb / 1024.0 : -1.0;
        }
    return -1.0;
}

}  // namespace

double LibraryController::devNowMs() {
    // The clock is static and starts on the first call, so that call answers close to 0 and later
    // ones count from it, whichever controller asks.
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return static_cast<double>(clock.nsecsElapsed()) / 1000000.0;
}

// The colon belongs to the prefix that status_mb matches, so a longer field name with the same
// beginning is not taken by mistake.
double LibraryController::devWorkingSetMb() { return status_mb("VmRSS:"); }
double LibraryController::devPeakWorkingSetMb() { return status_mb("VmHWM:"); }

void LibraryController::devAddPathsFromFile(const QString&) {}

// Compares each row's folder with the row before it only, so a folder whose rows are not adjacent
// is listed again: rows in A, A, B, A give A, B, A. The first flag lets an empty folder name at
// the very start be listed too.
QStringList LibraryController::devFolders() {
    QStringList out;
    std::string prev;
    bool first = true;
    for (const duzeza::SessionEntry& e : lib().live.view.rows) {
        const std::string g = duzeza::project_dir_of(e.folderPath);
        if (first || g != prev) out << qs(g);
        prev = g;
        first = false;
    }
    return out;
}

// Sorted, because devLibState hashes the headers in this order and its fingerprint must depend on
// their content alone.
QStringList LibraryController::devHeaders() {
    QStringList out;
    for (const std::string& k : lib().live.view.headerKeys) out << qs(k);
    std::sort(out.begin(), out.end());
    return out;
}

// Joins bucket and header into the "bucket|header" key that headerClosed looks up. One closed
// header anywhere above a folder is enough to hide it.
bool LibraryController::anyHeaderClosed(const std::string& bucketKey, const duzeza::FolderPlace& place) const {
    for (const std::string& h : place.headers)
        if (headerClosed(bucketKey + "|" + h)) return true;
    return false;
}

// Adds up the list's height from the whole view and the fold state, without using the model or the
// cached geometry, so it can be set beside libraryExactHeight. Its questions to headerShown and
// isCollapsed raise the counters that devPerfCounters reports.
double LibraryController::devOldHeight() {
    const duzeza::LibDerived& v = lib().live.view;
    const int* m = libraryMetrics_;
    double sum = 0.0;
    std::string prevFolder;
    for (std::size_t r = 0; r < v.rows.size(); ++r) {
        const std::int32_t bi = v.rowBucket[r];
        const duzeza::LibBucket& b = v.buckets[static_cast<std::size_t>(bi)];
        bool run = false;
        if (b.first == static_cast<std::int32_t>(r)) {
            sum += libraryBucketMetrics_[0] + (bi > 0 ? libraryBucketMetrics_[1] : 0);
            run = true;
        }
        // Comes after the bucket heading has been added, since a folded bucket still shows its
        // heading.
        if (!bucketOpenNow(b.daw)) continue;
        const duzeza::SessionEntry& e = v.rows[r];
        if (!groupByFolder_) {
            sum += e.isPrimary ? m[0] : m[1];
            continue;
        }
        const std::string f = duzeza::project_dir_of(e.folderPath);
        const bool closed = anyHeaderClosed(b.daw, folderPlace(f));
        // A new bucket repeats the folder heading even if its first folder is the one the previous
        // bucket ended with, hence the run flag beside the name comparison.
        if (run || f != prevFolder) {
            for (const QString& l : headerLinesAt(qs(b.daw + "|" + f), 0))
                if (headerShown(qs(b.daw) + "|" + l, 0)) sum += m[3];
            // A closed header takes the folder's heading away; a collapsed folder keeps its
            // heading and loses only its rows.
            if (!closed) sum += m[2];
            prevFolder = f;
        }
        if (!closed && !isCollapsed(qs(b.daw + "|" + f))) sum += m[0];
    }
    return sum;
}

// Each reading covers the asks since the previous one, because the text is built before the
// counters go back to zero. With ZUD_PERF set and the gap watcher running, collapsed, geomBuilds
// and rowTops are also zeroed at each of its ticks.
QString LibraryController::devPerfCounters() {
    duzeza::LibCounters& c = duzeza::lib_counters;
    const QString text =
        QStringLiteral("asks: collapsed=%1 bucketOpen=%2 folderShown=%3 headerShown=%4 headerCollapsed=%5 "
                       "folderLabel=%6 counts=%7 geomBuilds=%8 rowTops=%9")
            .arg(c.collapsed)
            .arg(c.bucketOpen)
            .arg(c.folderShown)
            .arg(c.headerShown)
            .arg(c.headerCollapsed)
            .arg(c.folderLabel)
            .arg(c.counts)
            .arg(c.geomBuilds)
            .arg(c.rowTops);
    c.collapsed = c.bucketOpen = c.folderShown = c.headerShown = c.headerCollapsed = c.folderLabel = c.counts =
        c.geomBuilds = c.rowTops = 0;
    return text;
}

// Writes the view, its fold state, its rows and its height into one text and returns counts plus a
// short hash of that text. Rows go in by view order, so a mere change of sorting changes the hash
// as well.
QString LibraryController::devLibState() {
    const duzeza::LibState& s = lib();
    const duzeza::LibDerived& v = s.live.view;
    QString dump = QStringLiteral("view=") + (groupByFolder_ ? "folders" : "all") +
                   (s.allExpanded ? " expanded" : " collapsed") + " filter=[" + qs(s.filter) + "]\n";
    int folded = 0, closedHeaders = 0, closedFolders = 0, showing = 0;
    for (const duzeza::LibBucket& b : v.buckets) {
        const bool open = bucketOpenNow(b.daw);
        if (!open) ++folded;
        dump += "bucket " + qs(b.daw) + " " + QString::number(bucketCount(qs(b.daw), 0)) + (open ? " open" : " folded") + "\n";
    }
    const QStringList headers = devHeaders();
    for (const QString& h : headers) {
        const bool closed = headerClosed(h.toStdString());
        if (closed) ++closedHeaders;
        dump += "header " + h + (closed ? " closed" : " open") + "\n";
    }
    QStringList folders;
    for (const auto& [k, n] : v.folderCounts) folders << qs(k);
    // Sorted for the same reason as the headers: the hash must not depend on how the map is
    // walked.
    std::sort(folders.begin(), folders.end());
    for (const QString& f : folders) {
        const bool closed = isCollapsed(f);
        if (closed) ++closedFolders;
        dump += "folder " + f + " " + QString::number(v.folderCounts.at(f.toStdString())) +
                (closed ? " closed" : " open") + "\n";
    }
    for (std::size_t r = 0; r < v.rows.size(); ++r) {
        const duzeza::LibBucket& b = v.buckets[static_cast<std::size_t>(v.rowBucket[r])];
        // Worked out from the fold state and not from the list model, so "showing" and "modelRows"
        // are independent figures. They can differ, for instance while applyShown keeps rows of a
        // just closed folder until its settle timer fires.
        bool shows = bucketOpenNow(b.daw);
        if (shows && groupByFolder_) {
            const std::string f = duzeza::project_dir_of(v.rows[r].folderPath);
            shows = !isCollapsed(qs(b.daw + "|" + f)) && !anyHeaderClosed(b.daw, folderPlace(f));
        }
        if (shows) ++showing;
        dump += qs(v.rows[r].path) + (shows ? " 1" : " 0") + "\n";
    }
    const double height = libraryExactHeight();
    dump += "height " + QString::number(height, 'f', 1) + "\n";
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(dump.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
    // QString::arg fills the lowest numbered marker left, so the arguments must stay in the order
    // of the numbers.
    return QStringLiteral("buckets=%1 (folded %2) headers=%3 (closed %4) folders=%5 (closed %6) sessions=%7 "
                          "showing=%8 modelRows=%9 height=%10 hash=%11")
        .arg(v.buckets.size())
        .arg(folded)
        .arg(headers.size())
        .arg(closedHeaders)
        .arg(folders.size())
        .arg(closedFolders)
        .arg(v.rows.size())
        .arg(showing)
        .arg(libraryModel_.rowCount())
        .arg(QString::number(height, 'f', 1))
        .arg(hash);
}
