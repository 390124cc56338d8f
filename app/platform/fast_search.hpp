#pragma once
// The fast file search: files found by name through the system's file index.
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

struct FastResult {
    bool ok = false;   // the paths may be used
    bool ran = false;  // the index was asked
    std::vector<std::string> paths;
};

struct FastState {
    bool on = false;       // switched on
    bool running = false;  // the index may be used only when running and ready are both set
    bool ready = false;
    std::int64_t files = 0;  // project files the index holds
};

// The system's index tool.
inline constexpr const char* FAST_TOOL = "/usr/bin/mdfind";

// The kind of fast search this build offers: 0 none, 1 a service of its own, 2 the system's index.
// The macOS build asks the system's index (2); the others switch the use of the system's file
// name database, "plocate" or "locate", on and off (1).
int fast_kind();

// Every indexed file whose whole name equals `name`, letter case ignored. An empty name or one
// holding a line break or a path separator asks nothing. The index tool is started with an
// argument list, never through a shell; it blocks until the tool ends.
FastResult fast_find(const std::string& name);

// The query the index tool is given for a name.
std::string fast_find_query(const std::string& name);
// fast_find through the given index tool.
FastResult fast_find_with(const std::string& tool, const std::string& name);

// The state of the fast search; the system's index (kind 2) is always on and ready.
FastState fast_state();
// Every indexed file whose name ends in one of the extensions (each with its leading dot,
// letter case ignored). Usable (`ok`) whenever the tool could be started; nothing is asked
// when no extension is usable.
FastResult fast_list(const std::vector<std::string>& exts);
FastResult fast_list_with(const std::string& tool, const std::vector<std::string>& exts);
// The query for a list by extension; empty when no extension is usable.
std::string fast_list_query(const std::vector<std::string>& exts);
// Switches a service of the application's own (kind 1).
bool fast_set_service(bool on, const std::string& app_folder, std::string& message);

// The file name database of the builds of kind 1: the first of "plocate" and "locate" on the
// search path, or empty.
std::string locate_tool();
// Where the switch of kind 1 is kept: "fast-search" in the user's quorvel folder.
std::string locate_switch_file();
// Every existing file of that whole name in the database, letter case ignored; `ok` also when
// the tool found nothing but the database could be read.
FastResult locate_find_with(const std::string& tool, const std::string& name);
// Every existing file whose name ends in one of the extensions; usable whenever the tool ran.
FastResult locate_list_with(const std::string& tool, const std::vector<std::string>& exts);
// Whether the tool can read its database.
bool locate_readable(const std::string& tool);
// The name as an extended regular expression that matches only itself.
std::string regex_literal(const std::string& text);

}  // namespace quorvel
