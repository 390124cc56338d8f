#pragma once
// What the settings ask of the object that holds the controllers: the parts of the
// configuration others keep, an import's aftermath, the DAW colours, REAPER's projects folder,
// finish notices and the version a settings backup records.
#include <QString>

#include "app/state/duzeza_config.hpp"

class SettingsHost {
public:
    // The parts of the configuration kept by others: read after a load, written before a save.
    virtual void configLoaded(const duzeza::Config& c) = 0;
    virtual void configSaving(duzeza::Config& c) = 0;
    // An import replaced the settings: the library reads its own again; then the rest of the
    // application is told.
    virtual void configImported(const duzeza::Config& c) = 0;
    virtual void importDone() = 0;
    // The DAW colours may have changed with the configuration.
    virtual void dawColorsChanged() = 0;
    // REAPER's projects folder is the guessed one, not the one its settings name.
    virtual bool projectsFolderGuessed() const = 0;
    // Finish notices were turned on.
    virtual void notifyTurnedOn() = 0;
    // The version written into a settings backup.
    virtual QString appVersion() const = 0;

protected:
    ~SettingsHost() = default;
};
