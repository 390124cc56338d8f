#pragma once
// What a run asks of the queue: its rows and their notices, its checks, what a run needs of it
// before it starts and after a row is done, a row's marks and destination, the files it opens,
// and the queue edits the developer's check stress drives.
#include <QString>
#include <QStringList>
#include <QTimer>
#include <vector>

#include "app/state/duzeza_queue.hpp"

class RunQueue {
public:
    // The queue's rows and settings; a row's notice to its list; the queue's change notice.
    virtual duzeza::Queue& queueRows() = 0;
    virtual void tellRowChanged(int row) = 0;
    virtual void tellQueueChanged() = 0;
    // The queue's checks: the rows waiting for one, the timer that paces them, the next step,
    // a row's check scheduled, the waiting list counted again from the rows, and all of it
    // dropped when a run starts.
    virtual std::vector<int>& preflightRows() = 0;
    virtual QTimer& preflightTimer() = 0;
    virtual void preflightTick() = 0;
    virtual void schedulePreflightOf(int row) = 0;
    virtual void rebuildPreflight() = 0;
    virtual void stopPreflight() = 0;
    // What a run asks before it starts: failed rows tried again, the destinations checked; a
    // row's run weight and the weights dropped; a row's media bytes measured and the measures
    // dropped; the collisions as they stand.
    virtual void retryFailedRows() = 0;
    virtual void checkDestinations() = 0;
    virtual long long runWeight(int row) = 0;
    virtual void forgetRunWeights() = 0;
    virtual long long mediaBytesFor(const std::string& path) = 0;
    virtual void forgetMediaBytes() = 0;
    virtual const std::vector<duzeza::Collision>& collisionsNow() = 0;
    // A converted row leaves the queue (its marks, the current row, the undo history and the
    // library's marks follow); the rows left take the names the run leaves free.
    virtual void removeConvertedRow(int row) = 0;
    virtual void settleAfterRun() = 0;
    virtual void noteFolds() = 0;
    virtual bool queueMarked(int row) = 0;
    virtual QString rowDestination(int row) = 0;
    virtual void showQueueNotice(const QString& text) = 0;
    // Files opened, and whether this system can do so.
    virtual void openPath(const QString& path) = 0;
    virtual bool canOpenFiles() = 0;
    // Queue edits the developer's check stress drives.
    virtual void addPaths(const QStringList& paths) = 0;
    virtual void removeRow(int row) = 0;
    virtual void clearQueue() = 0;
    virtual void undo() = 0;

protected:
    ~RunQueue() = default;
};
