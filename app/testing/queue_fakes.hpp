/*
 * Answers the queue's questions about runs and about its host from a few plain fields, so a test
 * needs neither a converter nor a window. A test sets a field, lets the queue call in through
 * either base, then reads the fields back. Only the view calls change state here; the check, probe
 * and notice calls do nothing and leave no trace.
 */
#pragma once
// Stand-ins for what the queue asks of the runner and the Backend.
#include <QString>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

#include "app/backend/queue/queue_host.hpp"
#include "app/backend/queue/queue_runs.hpp"
#include "app/testing/library_fakes.hpp"

namespace peer_fakes {

// What the queue asks: a run that holds the queue while `locked`, no verdicts or checks, the
// view an undo step keeps and puts back, and plain wordings.
struct QueuePeers : QueueRuns, QueueHost {
    // Feeds both converting() and queueLocked(), so a test cannot have one true without the other.
    bool locked = false;
    int view = 0;
    bool drawer = false;
    int viewsRestored = 0;

    bool converting() const override { return locked; }
    bool queueLocked() const override { return locked; }
    SeededReport seeded(const std::string&) const override { return {}; }
    bool seedFresh(const std::string&) const override { return false; }
    QString rowCounts(const std::string&) const override { return {}; }
    void keepCounts(const std::string&, const QString&) override {}
    void probeConverter() override {}
    int converterBuild() const override { return 0; }
    long long rppMediaBytes(const std::string&) override { return 0; }
    long long mediaCopyBytes(const std::string&, const std::string&, const std::vector<std::string>&) const override {
        return 0;
    }
    long long converterCopyBytes() const override { return 0; }
    std::vector<std::string> checkPaths() const override { return {}; }
    void startBackgroundCheck(int) override {}
    void stopCheckAt(int) override {}
    void settleChecked(int) override {}
    void failRow(int, const QString&) override {}
    int viewNow() const override { return view; }
    bool drawerNow() const override { return drawer; }
    // Overwrites the same fields viewNow() and drawerNow() read, so a restored view is what the
    // next undo step would keep. The count grows only in tellViewRestored(), which keeps storing
    // and announcing apart.
    void putView(int v, bool d) override {
        view = v;
        drawer = d;
    }
    void tellViewRestored() override { ++viewsRestored; }
    QString dawName(const QString& id) override { return id; }
    QString dawNoun(const QString&, int count) override { return counted(count, "session", "sessions"); }
    // The count comes first here, unlike in the other wordings: 1 gives "session", 0 or 2 gives
    // "sessions".
    QString libraryNoun(int count, int) override { return counted(count, "session", "sessions"); }
    QString pathNoun(const QString&, int count) override { return counted(count, "session", "sessions"); }
    QString rowNoun(int, int count) override { return counted(count, "session", "sessions"); }
    QString rowOutNoun(int, int count) override { return counted(count, "project", "projects"); }
    QString capital(const QString& s) override { return s; }
    QStringList destinationsFor(const QString&) override { return {QStringLiteral("reaper")}; }
    // A fixed pair, not tied to `view` or `drawer`.
    std::pair<int, int> queueView() const override { return {0, -1}; }
    void restartSweepSoon() override {}
    void showConversionNotice(const QString&) override {}
};

}  // namespace peer_fakes
