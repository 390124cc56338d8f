#pragma once
// Stand-ins for what the history asks of the settings, the runner, the queue and the Backend.
#include <QString>
#include <QStringList>
#include <deque>
#include <string>
#include <vector>

#include "app/backend/history/history_host.hpp"
#include "app/backend/history/history_queue.hpp"
#include "app/backend/history/history_runs.hpp"
#include "app/testing/settings_fakes.hpp"

namespace peer_fakes {

// What the history asks: the configuration, plain wordings, undo steps that hold their trashed
// items when `takesSteps`, and the notices it was asked to show.
struct HistoryPeers : ConfigFake, HistoryHost, HistoryRuns, HistoryQueue {
    bool takesSteps = false;
    std::deque<std::vector<TrashedItem>> steps;
    int pushes = 0;
    QStringList notices;

    QString dawName(const QString& id) override { return id; }
    QString dawNoun(const QString&, int count) override { return counted(count, "project", "projects"); }
    QString markedNoun(bool, int count) override { return counted(count, "project", "projects"); }
    QString markedDawName(bool) override { return {}; }
    void showConversionNotice(const QString& text) override { notices << text; }
    SeededReport seeded(const std::string&) const override { return {}; }
    QString revealTarget() const override { return {}; }
    ReportSaving reportSaving() const override { return {}; }
    std::vector<TrashedItem>* takeUndoStep() override {
        ++pushes;
        if (!takesSteps) return nullptr;
        steps.emplace_back();
        return &steps.back();
    }
    void dropConversionAnchor() override {}
    void showQueueNotice(const QString& text) override { notices << text; }
};

}  // namespace peer_fakes
