#pragma once
// What the settings ask of the runner: whether a run is going, when settings writes are
// ignored.
class SettingsRun {
public:
    virtual bool settingsLocked() const = 0;

protected:
    ~SettingsRun() = default;
};
