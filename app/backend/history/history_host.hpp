#pragma once
// What the history asks of the object that holds the controllers: the DAW wordings and the
// conversions pane's notices.
#include <QString>

class HistoryHost {
public:
    virtual QString dawName(const QString& id) = 0;
    virtual QString dawNoun(const QString& id, int count) = 0;
    virtual QString markedNoun(bool source, int count) = 0;
    virtual QString markedDawName(bool source) = 0;
    // A sentence the conversions pane shows for a moment.
    virtual void showConversionNotice(const QString& text) = 0;

protected:
    ~HistoryHost() = default;
};
