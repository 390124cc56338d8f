#pragma once
// REAPER's plug-in cache on this computer: the VST cache file (VST2 and VST3 builds) and the
// CLAP cache file beside it, read into one ordered list of installed builds, and the REAPER
// identity and name of each build as a project names it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.hpp"

namespace zud {

// One plug-in build known to REAPER.
struct CacheEntry {
    std::string file;        // as the cache spells it (CLAP: the section name)
    std::string display;     // without the instrument mark
    std::string short_name;  // display up to its last " ("
    std::string class_id;    // the VST3 class id, normally 32 hexadecimal digits; empty when none
    std::uint32_t vst2_id = 0;
    bool instrument = false;
    bool is_vst3 = false;
    bool is_clap = false;
    std::string clap_id;
};

// The display up to, not including, its last " ("; the whole display without one.
std::string short_name(std::string_view display);

// The entry a VST cache line gives; false for a line that gives none.
bool read_vst_cache_line(std::string_view line, CacheEntry& entry);

// Reads the first VST cache file that yields entries (the --vstini file, then the standard
// names beside the session, beside the program, in the current folder and in REAPER's
// resource folders) and the first CLAP cache file beside it that yields entries, into out
// (emptied first). The entries read; path_read is the VST file used, unchanged when none.
int load_plugin_cache(const std::string& vstini, const std::string& session_dir, const std::string& program_dir,
                      std::string& path_read, std::vector<CacheEntry>& out);

// The REAPER identity text and name (with its format prefix) under which a project names
// the build.
void describe_cache_entry(const CacheEntry& entry, std::string& ident, std::string& name);

// Each byte as two upper-case hexadecimal digits.
std::string hex_upper(common::BytesView bytes);
// "VST", the 4-character id and the first nine characters of the name in lower case (zero
// bytes for those it lacks), in hexadecimal: the class id of a VST2 plug-in's VST3 build.
std::string vst3_compat_id(std::string_view id, std::string_view name);
// A 32-bit code as its four characters, most significant byte first.
std::string four_cc(std::uint32_t code);

}  // namespace zud
