#pragma once
// Platform switches, REAPER's settings file, the display of long paths, and the small
// path and name helpers the settings and the queue share.
#include <cstddef>
#include <string>
#include <vector>

namespace duzeza {

bool running_on_windows();
bool running_on_macos();
bool path_too_long_for_windows(const std::string& path);
std::string win_long_path(const std::string& path);

std::vector<std::string> reaper_ini_candidates(const std::string& appdata, const std::string& home);
// The last non-empty "defsavepath" value of a REAPER settings text, trimmed; empty for none.
std::string reaper_default_project_dir(const std::string& ini_text);

// The path shortened in its middle to `max` bytes, whole folder names kept where possible.
std::string elide_path_middle(const std::string& path, std::size_t max);

// Everything before the last "/" or "\"; empty when there is neither.
std::string path_dir(const std::string& path);
// Everything after the last "/" or "\"; the whole path when there is neither.
std::string path_file(const std::string& path);
// The file name without its extension.
std::string path_stem(const std::string& path);
// The folder itself, or its parent when its own name, lowered, is "session file backups".
std::string project_dir_of(const std::string& folder);
// The "Audio Files" folder of a session's project folder.
std::string audio_dir_of(const std::string& path);

// Control bytes and " * / : < > ? \ | become "-", trailing dots and spaces and leading
// spaces go, "untitled" for nothing left, "_" after a reserved device name.
std::string sanitize_filename(const std::string& name);
bool needs_sanitizing(const std::string& name);

// ASCII letters lowered, every other byte as it is.
std::string ascii_lower(std::string s);

// Natural order: digit runs by value (fewer leading zeros first on a tie), other bytes one
// by one with ASCII letters folded; a prefix first.
bool natural_less(const std::string& a, const std::string& b);

}  // namespace duzeza
