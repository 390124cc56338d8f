#pragma once
// Plug-in knowledge: the rows that tie a Pro Tools plug-in key to a REAPER plug-in (built-in,
// learned with --learn and by the identity passes, and the override rows that win over
// them), REAPER's own plug-in cache, the parameter-name tables and what the identity passes
// found. The conversion holds the tables; the built-in rows are copied in when they are made.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "harlune/plugins/reaper_cache.hpp"
#include "harlune/session/records.hpp"
#include "harlune/session/zudread.hpp"

namespace zud {

// One plug-in knowledge row. A key matches the row when it begins with prefix.
struct PluginRow {
    std::string prefix;
    std::string product;  // the name the report prints
    std::string target;   // the REAPER plug-in, beginning with its format ("VST3", "CLAP", "VST", "JS"); empty for none
    std::string file;
    std::string ident;  // the REAPER identity; empty in rows that only name a plug-in
    std::uint32_t inputs = 2, outputs = 2, header_word = 0;
    std::string preset;
    // How the build takes its state (built-in rows only; learned and identity rows leave them
    // empty): the length the plain form cuts the state to, the bytes put around a rebuilt
    // "HXMC" state (head_form: the row serves only those), and a bare float list.
    std::uint32_t state_length = 0;
    Bytes state_head, state_tail;
    bool head_form = false;
    bool list_form = false;
    std::uint32_t list_count = 0, list_lead = 0;
};

// Plug-in name -> parameter index -> parameter name, and the same kept apart by file.
using ParamNames = std::map<std::string, std::map<int, std::string>>;
using ParamNamesByFile = std::map<std::string, std::map<std::string, std::map<int, std::string>>>;

// The built-in rows: Avid's own plug-ins by name, no identities.
const std::vector<PluginRow>& builtin_plugin_rows();

struct PluginTables {
    std::vector<PluginRow> builtin = builtin_plugin_rows();  // the program's own rows
    std::vector<PluginRow> resolved;  // override rows of the current conversion; they win over every other row
    std::vector<PluginRow> learned;   // the learned plug-ins file, then the rows the identity passes add
    std::vector<CacheEntry> cache;
    ParamNames param_names;
    ParamNamesByFile param_names_by_file;

    // Run switches of the identity and state passes.
    bool prefer_vst3 = true;
    bool prefer_clap = false;
    bool keep_plugin_midi = false;
    bool kontakt_state = true;

    // What the identity passes found, for the report and the writers.
    std::set<std::string> sidechain_keys;
    std::set<std::string> marker_only_keys;
    std::set<std::string> overridden_keys;
    std::map<std::string, std::pair<std::string, int>> kept_on_vst3;
    int kontakt_moved = 0;
    std::string kontakt_build;
    bool kontakt_predicted = false;
    std::uint32_t clap_written = 0;
    std::vector<std::string> clap_kept;
    std::vector<std::string> code_named;
    std::map<std::string, std::string> slot_names;  // insert key -> placeholder name
    std::map<std::string, std::string> slot_kinds;  // insert key -> the REAPER kind a placeholder stands for
    std::uint32_t midi_trigger_switched = 0;
    std::vector<std::string> midi_trigger_list;
};

// The row for a key: override rows, then built-in rows with an identity, then learned rows,
// then any built-in row; nullptr when none matches.
const PluginRow* find_plugin_row(const PluginTables& t, const std::string& key);
// The key of an insert: its signature, with its sub-component appended when its state is of
// kind 9 and the sub-component has four characters.
std::string insert_key(const InsertRecord& insert);

// Reads "harlune-plugins.txt" beside the program into the learned rows; the rows added.
int load_learned_plugins(PluginTables& t, const std::string& program_path);

// Reads one parameter-name table file into both tables; the rows stored, -1 when the file
// does not open.
int read_param_table(PluginTables& t, const std::string& path);
// Per plug-in listed under several files, the index -> name entries all of them share
// replace its names.
void merge_param_names(PluginTables& t);

}  // namespace zud
