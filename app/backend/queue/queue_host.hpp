#pragma once
// What the queue asks of the object that holds the controllers: the view and drawer an undo
// step keeps and puts back, the interface's wording, the rows of the queue list in view, the
// sweep started again, and the conversions pane's notices.
#include <QString>
#include <QStringList>
#include <utility>

class QueueHost {
public:
    virtual int viewNow() const = 0;
    virtual bool drawerNow() const = 0;
    // The view and drawer put back, and the notice of that.
    virtual void putView(int view, bool drawer) = 0;
    virtual void tellViewRestored() = 0;
    virtual QString dawName(const QString& id) = 0;
    virtual QString dawNoun(const QString& id, int count) = 0;
    virtual QString libraryNoun(int count, int rev) = 0;
    virtual QString pathNoun(const QString& path, int count) = 0;
    virtual QString rowNoun(int row, int count) = 0;
    virtual QString rowOutNoun(int row, int count) = 0;
    virtual QString capital(const QString& s) = 0;
    virtual QStringList destinationsFor(const QString& from) = 0;
    // The rows the queue list shows now, first and last.
    virtual std::pair<int, int> queueView() const = 0;
    // The checks' waiting count worked out again, once the event loop runs.
    virtual void restartSweepSoon() = 0;
    virtual void showConversionNotice(const QString& text) = 0;

protected:
    ~QueueHost() = default;
};
