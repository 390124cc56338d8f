// The queue list's own asks of the Backend: the rows in view, the pre-flight count worked out
// again, the list's developer dump and a bucket's copy size.
#include "app/backend/backend.hpp"
#include "app/state/duzeza_files.hpp"
#include "app/state/duzeza_paths.hpp"

void Backend::setQueueView(int first, int last) {
    queueViewFirst_ = first;
    queueViewLast_ = last;
}

std::pair<int, int> Backend::queueView() const { return {queueViewFirst_, queueViewLast_}; }

// Starts a timer rather than counting at once. What the timer runs when it fires is wired up
// elsewhere.
void Backend::restartSweepSoon() { sweepRestartTimer_.start(); }

// Rebuilds the counts from nothing, so entries for paths that left the pre-flight rows go too. Two
// listed rows with the same path give that path a count of 2 and add 2 to the total.
void Backend::restartSweep() {
    std::map<std::string, int>& counts = queue_->preflightCounts();
    const duzeza::Queue& q = queue_->queueData();
    counts.clear();
    int total = 0;
    for (int row : queue_->preflightRows()) {
        // A row number outside the current queue is skipped and adds to neither the count nor the
        // total.
        if (row < 0 || static_cast<std::size_t>(row) >= q.rows.size()) continue;
        ++counts[q.rows[static_cast<std::size_t>(row)].path];
        ++total;
    }
    queue_->setPreflightTotal(total);
    emit queue_->queueChanged();
}

QString Backend::writeGapDump(const QString& text) {
    // An empty result means either that developer tools are off or that the write failed.
    if (!devTools()) return {};
    const QString path = appDataDir() + QStringLiteral("/queue-gaps.txt");
    return duzeza::write_text_file(path.toStdString(), text.toStdString()) ? path : QString();
}

QString Backend::bucketCopyText(const QString& daw) {
    const duzeza::Queue& q = queue_->queueData();
    if (q.copy_media != 1) return {};
    const std::string id = daw.toStdString();
    const std::map<std::string, long long>& sizes = queue_->mediaBytesCache();
    long long sum = 0;
    // A media group counts once, under the source of its first row, and a group without a cached
    // size adds nothing.
    for (const duzeza::MediaShare& g : q.media_sharing())
        if (!g.rows.empty() && g.rows[0] < q.rows.size() && q.rows[g.rows[0]].source == id)
            if (auto it = sizes.find(duzeza::ascii_lower(g.audio)); it != sizes.end()) sum += it->second;
    if (id == "reaper")
        for (std::size_t i = 0; i < q.rows.size(); ++i)
            if (q.rows[i].source == id && q.runs(i) && q.copy_by_converter(i))
                sum += runner_->rppMediaBytes(q.rows[i].path);
    // A sum of zero gives an empty string, not a zero size.
    return sum < 1 ? QString() : QueueController::bytesText(sum);
}
