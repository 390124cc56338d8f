#pragma once
// A plug-in block's REAPER identity, the teacher library (saved Pro Tools states of plug-ins)
// indexed by that identity, and the signatures that take a block the taught way.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "common/bytes.hpp"
#include "common/ordered_map.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_identity.hpp"

namespace sorvant {

// One teacher: the REAPER plug-in it belongs to, and its Pro Tools types by type key, each a
// map of field names ("type", "file", "in", "out", "name", "from", "state", "chunk") to values.
struct Teacher {
    std::string ident;
    std::string product;
    std::map<common::Bytes, std::map<std::string, addinsert::Value>> types;
};
using Library = common::OrderedMap<std::string, Teacher>;  // signature to teacher, in file order
struct Teachers {
    Library library;
    std::map<std::string, std::string> by_ident;  // identity token to signature
};

// The first identity token of the block's opening line, or none.
std::optional<std::string> fx_ident(const Node& x);
// The library and its index, loaded on first use from the teachers file of the run's tables
// and kept in the run (empty where no library file is found, or where the file cannot be used).
const Teachers& teachers(Run& run);
// The teacher library the taught states and the master planner read: teachers(run), or the
// run's library_given.
const Teachers& taught_library(Run& run);
// The library of the file at path indexed by ident, a later entry of an ident winning; empty
// where there is no such file, and empty with the reason in fault where it cannot be used.
Teachers load_teachers(const std::string& path, std::string* fault = nullptr);
// Why the library of the teachers file cannot be used (it is then treated as absent), or none.
std::optional<std::string> teachers_unusable(Run& run);
// The signature of the teacher that teaches the block, or none.
std::optional<std::string> taught_sig(Run& run, const Node& x);
// The same, looked up in the given library and index.
std::optional<std::string> taught_sig(const Options& options, const Node& x, const Teachers& t);
// The codes (eight or twelve characters) a placeholder of the block carries: the forward
// converter's slot, the teacher's, else the identity Pro Tools' list gives (never a guessed one).
std::optional<std::string> place_sig(Run& run, const Node& x);
// The block's second field and a VST's id (an AU, DX or LV2 block's later fields), as a placeholder
// keeps them: (file, id).
std::pair<std::string, std::string> block_file_id(const Node& x);
// The record keeps what a placeholder of the block keeps of it: its file and id, and the kind its
// tag names.
void keep_block(Insert& q, const Node& x);
// The codes of the placeholder slot harlune writes for a plug-in it has no build of, checked by
// the slot's hash; none for any other block.
std::optional<std::string> fwd_placeholder_sig(Run& run, const Node& x);
// FNV-1a over a code string's bytes (Latin-1), its lowest bit set.
std::uint32_t placeholder_hash(const std::string& code_string);
// CLAP id to (maker code, product code), from sorvant_clapids.tsv beside the program or
// SORVANT_CLAPTABLE, read on first use and kept in the run.
const std::map<std::string, std::pair<std::string, std::string>>& clap_ids(Run& run);
// The teachers whose taught conversion is admitted (only the keys are read).
extern const std::map<std::string, std::string> TAUGHT_ADMITTED;

// The identity of a block that is no CLAP, from Pro Tools' plug-in list or guessed (a guess is
// made once per display name and identity, its types added to the run's list).
Identity pred_ident(Run& run, const Node& x);
// The identity of a CLAP block: by its CLAP id's table row, else by its name.
Identity clap_ident(Run& run, const Node& x);
// A CLAP block taught through the teacher of another build: its signature, its state in the form
// that teacher is read in, and that form ("doc" or another); or no signature and why not.
struct ClapTaught {
    std::optional<std::string> sig;
    std::string state;
    std::string form;  // the why, where there is no signature
};
ClapTaught clap_taught(Run& run, const Node& x);
// A CLAP block's own saved state.
std::string clap_state(const Node& x);

}  // namespace sorvant
