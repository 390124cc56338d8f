#pragma once
// The application's settings map ("quorvel.cfg"), the stickiness classes of its keys and
// the setting lanes per conversion direction.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace duzeza {

// An ordered map of dotted keys to single-line UTF-8 values, ordered byte-wise.
class Config {
public:
    // Stores the value under the key. A key or value holding a line break (LF or CR) is
    // refused and nothing changes: the file form has no escaping, so such a value would
    // come back at the next start as a line of its own (a key of its own).
    bool set(const std::string& key, const std::string& value);
    std::string get(const std::string& key, const std::string& fallback) const;
    // "1", "true", "yes", "on" and "0", "false", "no", "off" (trimmed, any case); else fallback.
    bool get_bool(const std::string& key, bool fallback) const;
    void set_bool(const std::string& key, bool on);
    bool has(const std::string& key) const;
    void erase(const std::string& key);

    // The class-1 keys that are on, in key order.
    std::vector<std::string> active_flagged() const;

    // The whole file text: two header lines, then "key = value" per stored key.
    std::string serialize() const;
    // A map from file text; never fails.
    static Config parse(const std::string& text);

    const std::map<std::string, std::string>& values() const { return values_; }
    bool operator==(const Config&) const = default;

private:
    std::map<std::string, std::string> values_;
};

// True when the text holds a line feed or a carriage return.
bool has_line_break(const std::string& s);

// Leading and trailing characters for which isspace is true removed.
std::string trim_spaces(const std::string& s);

// 2: never stored (destructive options); 1: class B (changes what a conversion writes); 0: other.
int stickiness_of(const std::string& key);

// The per-user data folder: base + "/" + name on Windows, base +
// "/Library/Application Support/" + name on macOS, else base + "/.config/" + name; an empty
// base counts as ".".
std::string app_data_dir(const std::string& base, bool on_windows, bool on_macos, const std::string& name);

// Columns of the settings drawer.
enum class Lane : int { Every = 0, Source = 1, Pair = 2, Destination = 3 };

struct LaneRow {
    const char* key;
    int lane;
    const char* source;
    const char* destination;
};

// Every conversion setting with its lane, in the drawer's order.
extern const std::vector<LaneRow> LANE_ROWS;

std::optional<LaneRow> setting_lane(const std::string& key);
// The keys of one lane in table order: lane 0 all of its keys, lane 1 those of source
// `from`, lane 2 those of the pair, lane 3 those of destination `to`; other lanes nothing.
std::vector<std::string> lane_keys(int lane, const std::string& from, const std::string& to);

}  // namespace duzeza
