#pragma once
// The insert writer, on its view of the session's insert lists: template items, settings-file
// entries, the adding of one insert, and reading inserts back with the tool step.
#include <cstdint>
#include <ostream>
#include <optional>
#include <set>
#include <variant>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/files/volpath.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/session/tracktable.hpp"
#include "sorvant/plugins/identity/teachlib.hpp"
#include "sorvant/plugins/addinsert_view.hpp"
#include "sorvant/plugins/plugauto.hpp"
#include "sorvant/plugins/plugstate.hpp"

namespace addinsert {

using blocks::Refuse;
using common::Bytes;
using common::BytesView;
using ptxtree::Block;
using ptxtree::Raw;
using ptxtree::Tree;

// The plain block bytes of a template item; refuses "the template's WHAT is damaged" when they
// are not of its byte count and digest.
Bytes unpack(const templatelib::TemplateItem& item, const std::string& what);

// ---- settings-file entries ------------------------------------------------------------------

// The folder list of the generic temporary folder.
inline const std::vector<Bytes> GENERIC_TEMP = {"c:\\", "quorvel"};
// The settings file an entry (0x2064) names: the second string of its 0x1000 record.
Bytes file_name(const Block* entry);
// A folder as a session lists it, a drive's folder (c:\...) as it is spelled; volpath's refusals
// pass through.
std::vector<Bytes> comps(const std::string& path, const std::string& system = volpath::own_system());
// Rewrites an entry's two records for the session's folder and the temporary folder (empty for
// the generic one); where either folder cannot be listed both records name the generic folder.
void set_paths(Block* entry, const std::string& session_dir, const std::string& temp_dir,
               const std::string& system = volpath::own_system());

// ---- adding one insert ----------------------------------------------------------------------

// A value of a wanted insert: a control's number, an instruction's truth or bytes, the
// automation lanes, or none.
using Value = std::variant<std::monostate, bool, std::int64_t, double, Bytes, plugauto::Lanes>;
// The values in the order given: control names ("d_", "l_") and the instructions "__lanes",
// "__chain2", "__key" and, for "TAUGHT", "__slot", "__shown", "__state", "__type" and "__file".
using Values = std::vector<std::pair<std::string, Value>>;
using Flags = std::set<std::string>;

// The stock plug-in keys, sorted, with their shown names.
struct Plug {
    const char* key;
    const char* shown;
};
inline constexpr Plug PLUGS[] = {{"COMP", "Dyn3 Compressor/Limiter"}, {"EQ1", "EQ3 1-Band"}, {"EQ3", "EQ3 7-Band"},
                                 {"GATE", "Dyn3 Expander/Gate"}, {"Q3", "FabFilter Pro-Q 3"}};
const char* shown_name(const std::string& key);

// Writes one insert into the member after the track's last used insert, with its type entry and
// settings-file entry put into the session's lists where they are missing; its lines go to log.
// Returns the member's place. Refuses every form it was not taught; the tree may then be left
// half edited and must not be written.
int add_insert(Tree& tree, BytesView track, const std::string& plug, const Values& values,
               const std::string& session_dir, const std::string& temp_dir, std::vector<std::string>& log,
               const Flags& flags = {});

// ---- reading inserts back and the tool step ----------------------------------------------------

struct InsertRecord {
    Bytes track;
    int member;
    Bytes type_name;
    Bytes state_ids;
    std::optional<plugstate::Entries> values;  // none where the state is not of the stock form
    bool bypassed, inactive;
};
// Every used insert of a session file (as stored), strip by strip in track order.
std::vector<InsertRecord> read(BytesView raw);

// One row per used insert of a parsed session, its inactive markers apart; an insert that does
// not read keeps the fields read before the failure and names it in error.
struct InsertRow {
    int track;  // 1-based place in the track name list
    int slot;
    std::optional<TypeInfo> type;
    std::optional<std::string> settings_file;  // none where F is 0xffff
    std::string state_ids;                     // one character per byte
    bool bypassed = false, inactive = false, inactive_b = false;
    std::size_t run_len = 0;
    std::optional<std::string> error;
};
std::vector<InsertRow> read_ext(const Tree& tree, const tracktable::Tracks& tracks);

// The key input of member k of the one track named track: (path place, 12-byte id, name).
struct KeyInput {
    unsigned place;
    Bytes id;
    Bytes name;
    bool operator==(const KeyInput&) const = default;
};
std::optional<KeyInput> key_of(const Tree& tree, BytesView track, int k);

// Takes out the insert whose settings file stands last in the session's list, where a stock
// plug-in of PLUGS holds it as the last ordinary insert of its slot: its member made empty, its
// settings file and, unless another insert uses it, its type entry removed, the other inserts'
// type indexes kept true. Returns (track, plug key, the state's controls), the track empty
// where no strip holds the slot; none, with the tree unchanged, where no such insert is there.
struct Removed {
    std::optional<Bytes> track;
    std::string plug;
    Values values;
};
std::optional<Removed> remove_last_file_insert(Tree& tree);
// The container tree of a session file's bytes, parsed afresh.
ptxtree::TreePtr tree_of(BytesView raw);
// (session folder, temporary folder) as the last settings-file entry spells them: a drive's
// folders joined by backslashes, a volume's below its mount point.
std::pair<std::string, std::string> raw_dirs(const Tree& tree);

struct Want {
    Bytes track;
    std::string plug;
    Values values;
    Flags flags;
};
// Every wanted insert written on one tree, the file written and each insert read back; the new
// file's bytes and the log. Refuses as a whole: the bytes given are never changed.
std::pair<Bytes, std::vector<std::string>> add_inserts(BytesView raw, const std::vector<Want>& wants,
                                                       const std::string& session_dir, const std::string& temp_dir = "");

// An insert of a session as stored: its track's name, its place in the track's insert list,
// its type name and codes, and its state.
struct SessionInsert {
    Bytes track;
    int member = 0;
    Bytes type_name;
    Bytes codes;
    Bytes state;
};
// Every insert of a session file (as stored) whose type name holds word.
std::vector<SessionInsert> session_inserts(BytesView raw, BytesView word);

// addinsert IN.zud OUT.zud TRACK PLUG [--bypass] [--inactive] [name=value ...] | --read FILE.zud
//   | --check FILE.zud ...
int main(const std::vector<std::string>& argv, std::ostream& out);

}  // namespace addinsert

namespace teachlib {

// A field's value as the insert writer takes it: a text as its UTF-8 bytes.
addinsert::Value as_value(const Value& v);

}  // namespace teachlib
