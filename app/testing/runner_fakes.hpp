/*
 * Lets a run work on a real queue held in memory while the calls around it are either logged or
 * ignored. The queue, the waiting rows and the timer are handed out by reference, so what the run
 * changes stays in the fields for the test to inspect. Row changes, queue changes and notices go
 * into one list, which keeps their order relative to each other.
 */
#pragma once
// Stand-ins for what the runner asks of the queue, the library and the Backend.
#include <QString>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <string>
#include <vector>

#include "app/backend/library/places_list.hpp"
#include "app/backend/queue/run_queue.hpp"
#include "app/backend/runner/runner_host.hpp"
#include "app/testing/queue_fakes.hpp"

namespace peer_fakes {

// What a run asks: a queue of its own whose row and change notices are written down, its
// checks' waiting rows and timer, the rows `marks` holds marked, and nothing else done.
struct RunnerPeers : RunQueue, PlacesList, RunnerHost {
    duzeza::Queue queue;
    std::vector<int> preflight;
    // A real QTimer, so it fires only while an event loop runs. Nothing here connects its timeout,
    // and preflightTick() does nothing. Being a QObject, it also makes the struct impossible to
    // copy.
    QTimer timer;
    std::vector<int> marks;
    std::vector<duzeza::Collision> collisions;
    QStringList places;
    // Entries are plain text to compare against: a change to row 2 followed by a queue change
    // reads "row 2", "queue".
    QStringList calls;

    duzeza::Queue& queueRows() override { return queue; }
    void tellRowChanged(int row) override { calls << QString("row %1").arg(row); }
    void tellQueueChanged() override { calls << "queue"; }
    std::vector<int>& preflightRows() override { return preflight; }
    QTimer& preflightTimer() override { return timer; }
    void preflightTick() override {}
    void schedulePreflightOf(int) override {}
    void rebuildPreflight() override {}
    void stopPreflight() override {}
    void retryFailedRows() override {}
    void checkDestinations() override {}
    long long runWeight(int) override { return 0; }
    void forgetRunWeights() override {}
    long long mediaBytesFor(const std::string&) override { return 0; }
    void forgetMediaBytes() override {}
    const std::vector<duzeza::Collision>& collisionsNow() override { return collisions; }
    void removeConvertedRow(int) override {}
    void settleAfterRun() override {}
    void noteFolds() override {}
    // Looks the row number up in `marks`: with {1, 3}, row 3 is marked and row 2 is not. An empty
    // list marks nothing, and the order of entries does not matter.
    bool queueMarked(int row) override { return std::find(marks.begin(), marks.end(), row) != marks.end(); }
    QString rowDestination(int) override { return {}; }
    void showQueueNotice(const QString& text) override { calls << "notice: " + text; }
    void openPath(const QString&) override {}
    bool canOpenFiles() override { return false; }
    void addPaths(const QStringList&) override {}
    // Leaves `queue` as it is and logs nothing, as do clearQueue() and undo(), so a test cannot
    // see from here that they were called.
    void removeRow(int) override {}
    void clearQueue() override {}
    void undo() override {}
    QStringList libraryPlaces() const override { return places; }
    QString rowNoun(int, int count) override { return counted(count, "session", "sessions"); }
    QString rowOutNoun(int, int count) override { return counted(count, "project", "projects"); }
    QString dawName(const QString& id) override { return id; }
    void revealPath(const QString&) override {}
    QString sessionHash(const QString&) override { return {}; }
    bool usageShare() const override { return false; }
    void setQueueView(int, int) override {}
    void restartSweepSoon() override {}
};

}  // namespace peer_fakes
