#pragma once
// A plug-in block's REAPER identity, the teacher library (saved Pro Tools states of plug-ins)
// indexed by that identity, and the signatures that take a block the taught way.
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "common/bytes.hpp"
#include "common/ordered_map.hpp"
#include "sorvant/project/sorvant.hpp"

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
// The library and its index, loaded once per run from TEACHERS_FILE (empty where no library
// file is found, or where the file cannot be used).
const Teachers& teachers();
// The library of the file at path indexed by ident, a later entry of an ident winning; empty
// where there is no such file, and empty with the reason in fault where it cannot be used.
Teachers load_teachers(const std::string& path, std::string* fault = nullptr);
// Why the library of TEACHERS_FILE cannot be used (it is then treated as absent), or none.
std::optional<std::string> teachers_unusable();
// The signature of the teacher that teaches the block, or none.
std::optional<std::string> taught_sig(const Node& x);
// The same, looked up in the given library and index.
std::optional<std::string> taught_sig(const Node& x, const Teachers& t);
// The maker and product codes (eight characters) a placeholder of the block may carry.
std::optional<std::string> place_sig(const Node& x);
// The teachers whose taught conversion is admitted (only the keys are read).
extern const std::map<std::string, std::string> TAUGHT_ADMITTED;

// A plug-in's Pro Tools identity: maker and product codes and how they were found, or no codes
// and why not.
struct Identity {
    std::optional<std::string> maker, product;
    std::string how;
};
// The identity of a block that is no CLAP, from Pro Tools' plug-in list or guessed.
Identity pred_ident(const Node& x);
// The identity of a CLAP block.
Identity clap_ident(const Node& x);
// A CLAP block taught through the teacher of another build: its signature, its state in the form
// that teacher is read in, and that form ("doc" or another); or no signature and why not.
struct ClapTaught {
    std::optional<std::string> sig;
    std::string state;
    std::string form;  // the why, where there is no signature
};
ClapTaught clap_taught(const Node& x);
// A CLAP block's own saved state.
std::string clap_state(const Node& x);

}  // namespace sorvant
