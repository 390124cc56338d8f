#pragma once
// What the other controllers ask of the settings: the configuration, its saving and the data
// folder.
#include <string>

#include "app/state/duzeza_config.hpp"

class ConfigStore {
public:
    virtual duzeza::Config& config() = 0;
    virtual void saveConfig() = 0;
    virtual const std::string& dataDir() const = 0;

protected:
    ~ConfigStore() = default;
};
