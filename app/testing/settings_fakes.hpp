#pragma once
// Stand-ins for what the settings ask of the queue, the runner and the Backend, and for the
// configuration the other controllers ask of the settings, for the controllers' own tests:
// answers a test sets, and the calls it was asked for written down.
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "app/backend/settings/config_store.hpp"
#include "app/backend/settings/settings_host.hpp"
#include "app/backend/settings/settings_queue.hpp"
#include "app/backend/settings/settings_run.hpp"

namespace peer_fakes {

// A wording of `count` things.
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

}  // namespace peer_fakes
