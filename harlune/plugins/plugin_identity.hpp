#pragma once
// Which REAPER build (VST3, VST2 or CLAP) stands for each Pro Tools plug-in of a session:
// the rules that match an insert key to an entry of REAPER's plug-in cache, the identity
// pass that turns matches into rows, the CLAP preference, and the pass that names JUCE
// plug-ins from the codes the session stores. Each decision prints one console line.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "harlune/plugins/pluginrows.hpp"
#include "harlune/session/console.hpp"

namespace zud {

// Lower case, only a-z and 0-9 kept.
std::string normalize_name(std::string_view text);
// The normalised text between the last "(" and the last ")"; empty when they do not pair.
std::string vendor_of(std::string_view display);
// A file name after its last "/" or "\", before its last ".", normalised.
std::string file_stem_key(std::string_view file);
// The cache's spelling of a file name ("_" for characters REAPER replaced) turned back into
// the real one from the short name, when the two line up.
std::string restore_file_name(std::string_view file, std::string_view short_name);
// The maker code is Avid's ("Digi", "AVID", "Avid", "BFD ", "TrLn").
bool is_avid_maker(std::string_view sig);
// A 32-digit class id as its 16 bytes; empty when it is not 32 hexadecimal digits.
std::string decode_class_id(std::string_view class_id);

// The cache index of the build of key (a product name helps the name rules), with the label
// of the rule that matched; -1 when none does.
int match_cache_entry(const PluginTables& t, const std::string& key, const std::string& product, std::string& label);
// Every insert of key holds a state of kind 1 or 10 (true when there is none); count is the
// number of inserts of key.
bool vst2_can_take(const std::vector<InsertRecord>& inserts, const std::string& key, int& count);
// The VST2 build of a built-in VST3 identity row; -1 when there is none.
int find_vst2_build(const PluginTables& t, const std::string& key, const PluginRow& row);

// The identity pass: one row per distinct insert key that the cache holds a build of.
void resolve_plugins(const Console& console, PluginTables& t, const std::vector<InsertRecord>& inserts, const std::map<std::string, std::string>& plugin_types);
// With --prefer-clap: moves plug-ins to their CLAP build where their settings can be carried.
void prefer_clap(const Console& console, PluginTables& t, const std::vector<InsertRecord>& inserts, BytesView session);
// Names JUCE plug-ins without an identity from their codes.
void resolve_by_codes(const Console& console, PluginTables& t, const std::vector<InsertRecord>& inserts, BytesView session,
                      const std::map<std::string, std::string>& plugin_types);
// The placeholder names of plug-ins without an identity: the name Pro Tools stores; and the
// kind of REAPER plug-in a placeholder insert stands for, where its type's EffectID names one.
void name_placeholder_slots(PluginTables& t, const std::vector<InsertRecord>& inserts, const std::map<std::string, std::string>& plugin_types,
                            const std::map<std::string, std::string>& plugin_effects = {});

}  // namespace zud
