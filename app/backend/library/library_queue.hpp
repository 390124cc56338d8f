#pragma once
// What the library asks of the queue: an undo step before a change of the hidden sessions,
// how often a session file stands in the queue, and whether the queue takes a file.
#include <QString>
#include <string>

class LibraryQueue {
public:
    virtual void pushUndo() = 0;
    virtual int timesQueued(const std::string& path) const = 0;
    virtual bool libraryQueueable(const QString& path) = 0;

protected:
    ~LibraryQueue() = default;
};
