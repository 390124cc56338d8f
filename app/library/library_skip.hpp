#pragma once
// The folders a disk walk never enters, the folders too general to report as a place, and
// the path functions of the project finder. Paths use "/"; a three-character drive root
// such as "C:/" counts as a root.
#include <array>
#include <string>
#include <string_view>

namespace duzeza {

// Folder names (lower case) a find run never enters.
extern const std::array<std::string_view, 85> SKIP_FOLDERS;
// Names of SKIP_FOLDERS that a listing run does enter.
extern const std::array<std::string_view, 16> LISTING_KEEPS;
// Names a listing run skips only directly under "/".
extern const std::array<std::string_view, 3> TOP_ONLY;
// Endings of package and disk image folders, never entered.
extern const std::array<std::string_view, 11> SKIP_EXTENSIONS;
// Folders directly in the home folder too general to report as a place.
extern const std::array<std::string_view, 8> GENERAL_NAMES;

std::string trim_slashes(const std::string& path);
// USERPROFILE when set and not empty, else HOME, else empty; trimmed.
std::string home_folder();
std::string parent_folder(const std::string& path);
std::string last_component(const std::string& path);
// True when folder a is b or lies inside b.
bool same_or_inside(const std::string& a, const std::string& b);
bool too_general(const std::string& folder, const std::string& home);
// `name` is one lower-cased folder name; `at_top` says the folder being listed is "/".
bool skip_folder(const std::string& name, bool listing, bool at_top);
// True when some component of the folder is one skip_folder skips.
bool skips_path(const std::string& folder, bool listing);

}  // namespace duzeza
