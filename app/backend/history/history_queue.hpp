#pragma once
// What the history asks of the queue: an undo step for a delete, the conversions pane's
// selection anchor, and the queue's notices.
#include <QString>
#include <vector>

// One file or folder a delete of converted output moved to the trash.
struct TrashedItem {
    QString path;
    QString inTrash;
    bool operator==(const TrashedItem&) const = default;
};

class HistoryQueue {
public:
    // Takes an undo step; the list its trashed items go to, or null when no step was taken.
    virtual std::vector<TrashedItem>* takeUndoStep() = 0;
    // The conversions pane's selection anchor is dropped.
    virtual void dropConversionAnchor() = 0;
    virtual void showQueueNotice(const QString& text) = 0;

protected:
    ~HistoryQueue() = default;
};
