#pragma once
// Plug-in knowledge: the rows that tie a Pro Tools plug-in key to a REAPER plug-in (built-in,
// learned with --learn, and resolved for the current conversion), REAPER's own plug-in cache,
// and the parameter-name tables. The tables are process-wide; the conversion resets them.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "harlune/records.hpp"
#include "harlune/zudread.hpp"

namespace zud {

// One plug-in knowledge row. A key matches the row when it begins with prefix.
struct PluginRow {
    std::string prefix;
    std::string product;  // the name the report prints
    std::string target;   // the REAPER plug-in, beginning with its format ("VST3", "CLAP", "VST", "JS"); empty for none
    std::string file;
    std::string ident;  // the REAPER identity; empty in built-in rows that only name a plug-in
    std::uint32_t inputs = 2, outputs = 2, header_word = 0;
    std::string preset;
};

// One entry of REAPER's plug-in cache: the plug-in file, its identity and its shown name.
struct CacheEntry {
    std::string file;
    std::string ident;
    std::string name;
};

// Plug-in name -> parameter index -> parameter name, and the same kept apart by file.
using ParamNames = std::map<std::string, std::map<int, std::string>>;
using ParamNamesByFile = std::map<std::string, std::map<std::string, std::map<int, std::string>>>;

struct PluginTables {
    std::vector<PluginRow> resolved;  // added for the current conversion
    std::vector<PluginRow> learned;   // from the learned plug-ins file
    std::vector<CacheEntry> cache;
    ParamNames param_names;
    ParamNamesByFile param_names_by_file;
    ParamNames merged_param_names;  // per plug-in, the entries all its builds share
};
PluginTables& plugin_tables();
// Empties every table (the built-in rows are part of the program and stay).
void reset_plugin_tables();

const std::vector<PluginRow>& builtin_plugin_rows();

// The row for a key: resolved rows, then built-in rows with an identity, then learned rows,
// then any built-in row; nullptr when none matches.
const PluginRow* find_plugin_row(const std::string& key);
// The key of an insert: its signature, with its sub-component appended when its state is of
// kind 9 and the sub-component has four characters.
std::string insert_key(const InsertRecord& insert);

// Reads "harlune-plugins.txt" beside the program into the learned rows; the rows added.
int load_learned_plugins(const std::string& program_path);

// Reads one parameter-name table file into both tables; the rows stored, -1 when the file
// does not open.
int read_param_table(const std::string& path);
// Per plug-in listed under several files, the index -> name entries all of them share.
void merge_param_names();

// Reads REAPER's plug-in cache: the vstini file when given, else the first cache file found
// beside the session, beside the program or in REAPER's resource folder. The entries read,
// with the path read in path_read; 0 when none could be read.
int load_plugin_cache(const std::string& vstini, const std::string& session_dir, const std::string& program_dir,
                      std::string& path_read);
// The identity and format columns of an entry for the cache dump.
void describe_cache_entry(const CacheEntry& entry, std::string& identity, std::string& format);

// Ties each insert to a cache entry of the same plug-in name, as a resolved row (VST3 builds
// before VST2 ones when prefer_vst3).
void resolve_plugins(const std::vector<InsertRecord>& inserts, bool prefer_vst3);

}  // namespace zud
