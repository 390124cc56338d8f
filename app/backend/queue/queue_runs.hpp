#pragma once
// What the queue asks of the runner: whether a run is on and holds the queue, the verdicts
// it keeps of checked sessions, the build it probed, the sizes of media a conversion copies,
// and its background checks.
#include <QString>
#include <string>
#include <vector>

#include "app/backend/history/duzeza_history.hpp"

class QueueRuns {
public:
    // Whether a run is on, and whether it holds the queue (a run on and not paused).
    virtual bool converting() const = 0;
    virtual bool queueLocked() const = 0;
    virtual SeededReport seeded(const std::string& path) const = 0;
    virtual bool seedFresh(const std::string& path) const = 0;
    virtual QString rowCounts(const std::string& path) const = 0;
    virtual void keepCounts(const std::string& key, const QString& counts) = 0;
    virtual void probeConverter() = 0;
    virtual int converterBuild() const = 0;
    virtual long long rppMediaBytes(const std::string& path) = 0;
    virtual long long mediaCopyBytes(const std::string& audio, const std::string& mediaFolder,
                                     const std::vector<std::string>& listing) const = 0;
    virtual long long converterCopyBytes() const = 0;
    // The background checks: the session files of those running, in order; starting one,
    // stopping the one at an index, and their verdicts.
    virtual std::vector<std::string> checkPaths() const = 0;
    virtual void startBackgroundCheck(int row) = 0;
    virtual void stopCheckAt(int index) = 0;
    virtual void settleChecked(int row) = 0;
    virtual void failRow(int row, const QString& text) = 0;

protected:
    ~QueueRuns() = default;
};
