#pragma once
// The conversion settings: their definitions, the keys presets hold, canonical values, and
// the titles and value words that describe them outside the settings screens.
#include <map>
#include <string>
#include <vector>

namespace duzeza {

enum class SettingKind { Switch, Mode, Text };

struct SettingDef {
    const char* key;
    SettingKind kind;
    const char* def;  // the default as text, the form defaults are compared in
    int count;        // values of a mode; 0 means 3
    int choices() const { return count == 0 ? 3 : count; }
};

// The settings table: every lane setting but "clips.pt_theme".
extern const std::vector<SettingDef> SETTING_DEFS;
const SettingDef* findSettingDef(const std::string& key);

// The thirty keys a strip preset holds, in the order they are walked.
extern const std::vector<std::string> PRESET_KEYS;
// Keys a session preset never takes from a row.
bool presetSkipsKey(const std::string& key);
// Keys dropped from every preset read from the file.
bool presetKeyRetired(const std::string& key);

using SettingMap = std::map<std::string, std::string>;

// Switch values as "1" or "0" when they are one of the switch words; everything else as given.
std::string normalizeSettingValue(const std::string& key, const std::string& value);
SettingMap normalizedSettings(const SettingMap& values);

// The short title of a setting; the key itself for a key the table lacks.
std::string settingTitle(const std::string& key);
// The short wording of a setting's value.
std::string settingValueText(const std::string& key, const std::string& value);

// The track and clip colour scheme names of the REAPER-to-Pro Tools direction.
std::string trackSchemeName(int n);
std::string clipSchemeName(int n);

// C atoi: leading white space, a sign and leading digits; 0 for anything else.
int leading_int(const std::string& s);

}  // namespace duzeza
