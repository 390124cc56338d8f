#pragma once
// Stand-ins for what each controller asks of the others and of the Backend, for the
// controllers' own tests: answers a test sets, and the calls it was asked for written down.
#include <QString>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "app/backend/history/conversion_outputs.hpp"
#include "app/backend/history/history_host.hpp"
#include "app/backend/history/history_queue.hpp"
#include "app/backend/history/history_runs.hpp"
#include "app/backend/library/library_host.hpp"
#include "app/backend/library/library_queue.hpp"
#include "app/backend/library/places_list.hpp"
#include "app/backend/queue/queue_host.hpp"
#include "app/backend/queue/queue_runs.hpp"
#include "app/backend/queue/run_queue.hpp"
#include "app/backend/runner/runner_host.hpp"
#include "app/backend/settings/config_store.hpp"
#include "app/backend/settings/settings_host.hpp"
#include "app/backend/settings/settings_queue.hpp"
#include "app/backend/settings/settings_run.hpp"

namespace peer_fakes {

inline QString counted(int count, const char* one, const char* many) { return QString(count == 1 ? one : many); }

// What the settings ask: a queue of its own, whether a run holds the settings, and the
// holder's parts of the configuration.
struct SettingsPeers : SettingsQueue, SettingsRun, SettingsHost {
    duzeza::Queue queue;
    // The rows the settings read and write: this queue's, or those of a test's own queue.
    duzeza::Queue* rows = &queue;
    bool running = false;
    bool gesture = false;
    QStringList calls;

    duzeza::Queue& queueRows() override { return *rows; }
    void settingsStepTaken() override { calls << "undo"; }
    bool inGesture() const override { return gesture; }
    void settingsStepDropped() override { calls << "dropped"; }
    void settingsStepWhole() override { calls << "whole"; }
    void queueStale() override { calls << "stale"; }
    void resetFailedRows() override { calls << "failed"; }
    void checkDestinations() override { calls << "destinations"; }
    void tellRunChanged() override { calls << "run"; }
    void tellQueueChanged() override { calls << "queue"; }
    std::vector<duzeza::BackupPreset> backupPresets() const override { return {}; }
    bool backupPresetsDiffer(const std::vector<duzeza::BackupPreset>&) const override { return false; }
    void replaceBackupPresets(const std::vector<duzeza::BackupPreset>&) override {}
    bool settingsLocked() const override { return running; }
    void configLoaded(const duzeza::Config&) override {}
    void configSaving(duzeza::Config&) override {}
    void configImported(const duzeza::Config&) override {}
    void importDone() override { calls << "imported"; }
    void dawColorsChanged() override { calls << "daws"; }
    bool projectsFolderGuessed() const override { return false; }
    void notifyTurnedOn() override {}
    QString appVersion() const override { return QStringLiteral("1.0"); }
};

// A configuration and data folder of their own; a save is written down.
struct ConfigFake : ConfigStore {
    duzeza::Config held;
    std::string dir;
    QStringList calls;

    duzeza::Config& config() override { return held; }
    void saveConfig() override { calls << "save"; }
    const std::string& dataDir() const override { return dir; }
};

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

// What the library asks: the configuration, undo steps written down, how often the queue holds
// a file (`queued`), which files it takes (those ending in `takes`), and the history's outputs.
struct LibraryPeers : ConfigFake, LibraryQueue, ConversionOutputs, LibraryHost {
    std::vector<std::pair<std::string, int>> queued;
    QString takes = QStringLiteral(".zud");
    QStringList outputs;

    void pushUndo() override { calls << "undo"; }
    int timesQueued(const std::string& path) const override {
        for (const auto& [p, n] : queued)
            if (p == path) return n;
        return 0;
    }
    bool libraryQueueable(const QString& path) override { return path.endsWith(takes); }
    QStringList conversionOutputs() const override { return outputs; }
    void installPopupPressFilter() override {}
    QString perfMarksText() override { return {}; }
    void clearPerfMarks() override {}
};

// What the queue asks: a run that holds the queue while `locked`, no verdicts or checks, the
// view an undo step keeps and puts back, and plain wordings.
struct QueuePeers : QueueRuns, QueueHost {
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
    void putView(int v, bool d) override {
        view = v;
        drawer = d;
    }
    void tellViewRestored() override { ++viewsRestored; }
    QString dawName(const QString& id) override { return id; }
    QString dawNoun(const QString&, int count) override { return counted(count, "session", "sessions"); }
    QString libraryNoun(int count, int) override { return counted(count, "session", "sessions"); }
    QString pathNoun(const QString&, int count) override { return counted(count, "session", "sessions"); }
    QString rowNoun(int, int count) override { return counted(count, "session", "sessions"); }
    QString rowOutNoun(int, int count) override { return counted(count, "project", "projects"); }
    QString capital(const QString& s) override { return s; }
    QStringList destinationsFor(const QString&) override { return {QStringLiteral("reaper")}; }
    std::pair<int, int> queueView() const override { return {0, -1}; }
    void restartSweepSoon() override {}
    void showConversionNotice(const QString&) override {}
};

// What a run asks: a queue of its own whose row and change notices are written down, its
// checks' waiting rows and timer, the rows `marks` holds marked, and nothing else done.
struct RunnerPeers : RunQueue, PlacesList, RunnerHost {
    duzeza::Queue queue;
    std::vector<int> preflight;
    QTimer timer;
    std::vector<int> marks;
    std::vector<duzeza::Collision> collisions;
    QStringList places;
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
    bool queueMarked(int row) override { return std::find(marks.begin(), marks.end(), row) != marks.end(); }
    QString rowDestination(int) override { return {}; }
    void showQueueNotice(const QString& text) override { calls << "notice: " + text; }
    void openPath(const QString&) override {}
    bool canOpenFiles() override { return false; }
    void addPaths(const QStringList&) override {}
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
