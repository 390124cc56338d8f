#pragma once
// Background library scans, one at a time per mode: start, note a rescan while one runs,
// cancel, and hand each finished scan's result to the event-loop thread.
#include <QObject>
#include <QString>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/library/library_scan.hpp"

class QThread;

namespace duzeza {

class LibraryScans : public QObject {
    Q_OBJECT
public:
    explicit LibraryScans(QObject* parent = nullptr);
    ~LibraryScans() override;

    // Starts a scan of the mode's places on a thread of its own; while one of the mode runs
    // (and is not cancelled) only notes that another is wanted. "drives" scans note no times.
    void start(const QString& mode, const std::vector<std::string>& roots);
    // Stops the mode's running scan; its result is dropped.
    void cancel(const QString& mode);
    // A scan of the mode runs and is not cancelled.
    bool running(const QString& mode) const;
    bool anyInFlight() const { return !inFlight_.empty(); }
    bool rescanPending() const { return rescanPending_; }

signals:
    // A scan of the mode finished unstopped; `out` holds its result.
    void delivered(const QString& mode, std::shared_ptr<duzeza::ScanOut> out);
    // A scan started, was cancelled or ended.
    void scanningChanged();
    // A scan was asked for while one ran; the owner starts it again now.
    void rescanWanted();

private:
    void finish(const QString& mode, QThread* thread, std::shared_ptr<ScanOut> out,
                std::shared_ptr<std::atomic<bool>> stop);

    std::set<QString> inFlight_;
    std::set<QString> cancelled_;
    std::map<QString, std::shared_ptr<std::atomic<bool>>> stops_;
    bool rescanPending_ = false;
};

}  // namespace duzeza
