#pragma once
// The settings backup file "quorvel-settings.json": which keys travel, their canonical
// values, and the JSON text written and read.
#include <map>
#include <string>
#include <vector>

namespace duzeza {

inline constexpr const char* BACKUP_FORMAT = "quorvel-settings";
inline constexpr int BACKUP_VERSION = 1;
inline constexpr std::size_t BACKUP_MAX_BYTES = 2097152;

struct BackupPreset {
    bool session = false;  // "session" when true, "strip" when false
    std::string name;
    std::map<std::string, std::string> values;
    bool operator==(const BackupPreset&) const = default;
};

struct BackupFile {
    int version = 0;
    std::string app;
    std::string written;
    std::map<std::string, std::string> settings;
    std::vector<BackupPreset> presets;
};

// 0 read, 1 empty, 2 not a settings backup, 3 written by a newer version, 4 a value not accepted.
using BackupStatus = int;

// The keys that never travel (paths, machine-bound choices, notices, consent); null-terminated.
const char* const* backup_excluded_keys();
bool backup_travels(const std::string& key);
bool backup_preset_key(const std::string& key);
bool backup_is_default_name(const std::string& name);
// The canonical form of an accepted value of a travelling key; false otherwise.
bool backup_clean_value(const std::string& key, const std::string& value, std::string& out);
std::string backup_write(const std::map<std::string, std::string>& settings, const std::vector<BackupPreset>& presets,
                         const std::string& app, const std::string& written);
BackupStatus backup_read(const std::string& text, BackupFile& out, std::string& why);
std::string backup_refusal(BackupStatus status);

// The large-copy threshold in GB: 1 for n <= 0, at most 999.
long long copy_ask_gb_clamp(long long n);

}  // namespace duzeza
