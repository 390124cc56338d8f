#pragma once
// What the history asks of the runner: a session file's remembered verdict, the folder to
// reveal after a run, and its saving of reports.
#include <QString>
#include <string>

#include "app/backend/history/duzeza_history.hpp"

// The saving of the queue's reports, as the runner holds it.
struct ReportSaving {
    bool busy = false;
    int done = 0;
    int total = 0;
};

class HistoryRuns {
public:
    virtual SeededReport seeded(const std::string& path) const = 0;
    virtual QString revealTarget() const = 0;
    virtual ReportSaving reportSaving() const = 0;

protected:
    ~HistoryRuns() = default;
};
