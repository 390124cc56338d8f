#pragma once
// Pro Tools' own list of the AAX plug-ins of this computer, read from its plug-in cache files,
// over the table of types shipped beside the converter ("sorvant_aaxtypes.tsv").
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/ordered_map.hpp"

namespace ptcache {

// One type of an installed plug-in.
struct TypeRec {
    std::string id;  // plug-in id, four characters (bytes as Latin-1 characters, UTF-8 encoded)
    std::int64_t in = 0, out = 0, stem_in = 0, stem_out = 0;
    bool native = false;
    std::optional<std::string> effect, name;
    std::string source;  // "live", "table" or "guess"
    std::optional<std::int64_t> sc, g41;
    std::optional<std::string> vendor;
    std::string how;  // a guessed type's rule for its id
};

struct PairHash {
    std::size_t operator()(const std::pair<std::string, std::string>& p) const {
        return std::hash<std::string>()(p.first) * 31 + std::hash<std::string>()(p.second);
    }
};
// (manufacturer code, product code) to the plug-in's types, pairs in the order first added.
using List = common::OrderedMap<std::pair<std::string, std::string>, std::vector<TypeRec>, PairHash>;

// The code of a cache line's value: "AVID (1096173892)" gives AVID; without a bracketed number
// below 2^32 at its end, the text before its first " (".
std::string code_of(const std::string& value);
// The cache files' list of these folders; a file or block that does not read is passed over.
List read_live(const std::vector<std::string>& dirs);
// The shipped table's list; empty where the file is absent. Bad rows are skipped.
List read_table(const std::string& path);
// The cache files' list over the table's: a pair the cache files hold takes their records.
List merged(List table, const List& live);

// The cache folders: SORVANT_PTCACHE alone where set, else Pro Tools' Windows and Mac folders.
std::vector<std::string> dirs();
// The table's path: SORVANT_AAXTABLE where set, else sorvant_aaxtypes.tsv beside the program.
std::string table_path();

// One run's plug-in list: the shipped table and the cache files, read at their first use and
// kept with the records callers add.
class PluginList {
   public:
    // The plug-in list, built on first use and kept: callers may add records to it.
    List& types(bool live_only = false);
    // Why the shipped table could not be used (it is then taken as absent), or none.
    const std::optional<std::string>& table_fault();
    // The one real-time type of the pair with these counts and stems (mono for 1, else stereo).
    const TypeRec* find(const std::string& mfr, const std::string& product, int n_in, int n_out);

   private:
    // The shipped table, read once; one that cannot be read is taken as absent and its fault kept.
    struct TableRead {
        List list;
        std::optional<std::string> fault;
    };
    const TableRead& table_read();

    std::optional<TableRead> table_;
    std::map<bool, List> kept_;
};

}  // namespace ptcache
