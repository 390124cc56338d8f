#pragma once
// What the runner asks of the object that holds the controllers: a row's wordings, files shown
// in the file manager, a session file's digest, whether usage summaries are shared, the rows
// of the queue list in view, and the sweep started again.
#include <QString>

class RunnerHost {
public:
    virtual QString rowNoun(int row, int count) = 0;
    virtual QString rowOutNoun(int row, int count) = 0;
    virtual QString dawName(const QString& id) = 0;
    virtual void revealPath(const QString& path) = 0;
    virtual QString sessionHash(const QString& path) = 0;
    virtual bool usageShare() const = 0;
    // The rows of the queue list in view, as the developer's check stress scrolls it.
    virtual void setQueueView(int first, int last) = 0;
    // The sweep that counts the waiting checks again, on the next turn of the event loop.
    virtual void restartSweepSoon() = 0;

protected:
    ~RunnerHost() = default;
};
