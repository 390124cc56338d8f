#pragma once
// What the settings ask of the queue: its rows, whose destination, media and suffix choices
// are settings too; the undo step of a settings edit; what a change of those settings sets
// off; and the presets of the settings backup.
#include <vector>

#include "app/state/duzeza_backup.hpp"
#include "app/state/duzeza_queue.hpp"

class SettingsQueue {
public:
    virtual duzeza::Queue& queueRows() = 0;
    // The undo step of a settings edit: taken at its start; dropped again when nothing stored
    // changed, unless a gesture holds it; marked whole by an import.
    virtual void settingsStepTaken() = 0;
    virtual bool inGesture() const = 0;
    virtual void settingsStepDropped() = 0;
    virtual void settingsStepWhole() = 0;
    // What a change of the queue's settings sets off in the queue.
    virtual void queueStale() = 0;
    virtual void resetFailedRows() = 0;
    virtual void checkDestinations() = 0;
    virtual void tellRunChanged() = 0;
    virtual void tellQueueChanged() = 0;
    // The presets of the settings backup: those to write; whether an import's differ from
    // those kept; putting an import's in their place.
    virtual std::vector<duzeza::BackupPreset> backupPresets() const = 0;
    virtual bool backupPresetsDiffer(const std::vector<duzeza::BackupPreset>& held) const = 0;
    virtual void replaceBackupPresets(const std::vector<duzeza::BackupPreset>& held) = 0;

protected:
    ~SettingsQueue() = default;
};
