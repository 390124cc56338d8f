#include "app/library/library_scans.hpp"

#include <QCoreApplication>
#include <QThread>
#include <unordered_set>

#include "app/library/library_finder.hpp"

namespace duzeza {

LibraryScans::LibraryScans(QObject* parent) : QObject(parent) {}

LibraryScans::~LibraryScans() {
    // Threads still running are stopped and joined so none outlives its receiver.
    for (auto& [mode, stop] : stops_) stop->store(true);
    for (QThread* t : findChildren<QThread*>()) t->wait();
}

bool LibraryScans::running(const QString& mode) const {
    return inFlight_.count(mode) && !cancelled_.count(mode);
}

void LibraryScans::start(const QString& mode, const std::vector<std::string>& roots) {
    if (running(mode)) {
        rescanPending_ = true;
        return;
    }
    cancelled_.erase(mode);
    inFlight_.insert(mode);
    emit scanningChanged();

    auto out = std::make_shared<ScanOut>();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    stops_[mode] = stop;
    const bool times = mode != QLatin1String("drives");
    QThread* thread = QThread::create([roots, times, out, stop] {
        if (times) {
            scan_places(roots, times, *out, stop.get());
            return;
        }
        // Whole drives are answered by the project finder: the file index where it covers a
        // drive, else a walk that keeps out of system and cache folders.
        std::vector<std::string> listed;
        std::unordered_set<std::string> seen;
        for (std::string& p : quorvel::project_files_on(roots, false, *stop))
            if (seen.insert(scan_key(p)).second) listed.push_back(std::move(p));
        filter_library_files(listed, *out, stop.get());
        count_backups(*out);
    });
    thread->setParent(this);
    connect(thread, &QThread::finished, this, [this, mode, thread, out, stop] { finish(mode, thread, out, stop); },
            Qt::QueuedConnection);
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, thread, [thread, stop] {
            stop->store(true);
            thread->wait();
        });
    thread->start(QThread::InheritPriority);
}

void LibraryScans::cancel(const QString& mode) {
    auto it = stops_.find(mode);
    if (it == stops_.end() || !running(mode)) return;
    it->second->store(true);
    cancelled_.insert(mode);
    rescanPending_ = false;
    emit scanningChanged();
}

void LibraryScans::finish(const QString& mode, QThread* thread, std::shared_ptr<ScanOut> out,
                          std::shared_ptr<std::atomic<bool>> stop) {
    auto it = stops_.find(mode);
    const bool stopped = stop->load();
    if (stopped && it != stops_.end() && it->second != stop) {
        // A newer scan of the mode started after this one was cancelled; it keeps the mode.
        thread->deleteLater();
        return;
    }
    inFlight_.erase(mode);
    if (it != stops_.end() && it->second == stop) stops_.erase(it);
    if (stopped)
        cancelled_.erase(mode);
    else
        emit delivered(mode, out);
    emit scanningChanged();
    if (rescanPending_) {
        rescanPending_ = false;
        emit rescanWanted();
    }
    thread->deleteLater();
}

}  // namespace duzeza
