#pragma once
// The audio file and whole-file clip import: one audio file into a loaded session's media
// facts, volume list, path tree, file list and clip list, with its whole-file clip and,
// when a track is named, that clip on the track; its read-back check and the developer's
// command `addclip2`.
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "sorvant/writers/clips/addclip.hpp"
#include "container/ptxtree.hpp"

namespace addclip2 {

using addclip::Wav;
using blocks::Refuse;
using common::Bytes;
using common::BytesView;
using ptxtree::Block;
using ptxtree::Tree;

// ---- helpers ---------------------------------------------------------------------------------

// The content type of each part, -1 for a raw run.
std::vector<int> shape(const Block* b);
// The low n bytes of v, least significant first.
Bytes le(std::uint64_t v, int n);
// The values as u16, one after another.
Bytes u16s(const std::vector<std::uint16_t>& v);
// The values with add among them, sorted, each once.
std::vector<std::uint16_t> merged(const std::vector<std::uint16_t>& old, int add);
// The numbers in list form: "[1, 2, 3]".
template <class T>
std::string list_text(const std::vector<T>& v) {
    std::string out = "[";
    for (std::size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + std::to_string(v[i]);
    return out + "]";
}

// ---- the path tree ---------------------------------------------------------------------------

inline constexpr std::uint32_t NONE = 0xffffffff;

// One entry of the path tree: 0 volume, 1 folder, 2 file. Entries have identity: a parent
// is a reference, numbered only when the run is written.
struct Entry {
    unsigned kind = 0;
    Entry* parent = nullptr;
    Bytes name;
    Bytes tail;  // 4 bytes: a volume's serial, a folder's zeros, a file's type code
};
using EntryList = std::vector<std::shared_ptr<Entry>>;

struct PathTree {
    EntryList ent;
    std::vector<Entry*> folders;              // the front folders, in run order
    std::vector<std::vector<Entry*>> chains;  // each a volume entry and its folders
    std::size_t front_end = 0;
    // Where in the run the front ends and each front folder's entry starts (0: not known).
    std::size_t front_at = 0;
    std::vector<std::size_t> folder_at;
};
// The run of the file list's first 0x103a; refuses any run that is not a front of folders
// and files followed by chains.
PathTree read_tree(BytesView data);
// The run of the list, every parent numbered by its place in the list.
Bytes write_tree(const EntryList& ent);
// The names from the volume down to the entry, lower-cased (ASCII letters only).
std::vector<Bytes> group_path(const Entry* folder);

// ---- the import --------------------------------------------------------------------------------

using Added = std::pair<std::string, Block*>;

// What entering one audio file made: the template's file id and GUID, which the new record no
// longer holds; the path tree as written, its size before, the place of the file's entry in
// it, and how that entry went in.
struct FileStep {
    Bytes old_id;
    Bytes old_guid;
    EntryList ent;
    std::vector<Entry*> folders;              // the tree's front folders and chains as written
    std::vector<std::vector<Entry*>> chains;
    std::size_t front_end = 0;
    std::size_t front_at = 0;
    std::vector<std::size_t> folder_at;
    std::size_t before = 0;
    std::size_t mine_at = 0;
    std::string how;
};

// A read of the clip list made before: its entries in list order, each with its name as read. An
// entry of the list that is the next of them is not read again.
class ListRead {
public:
    virtual ~ListRead() = default;
    virtual std::size_t size() const = 0;
    // How many of list's parts from part i on are the read's entries from entry j on, one after
    // another.
    virtual std::size_t same(std::size_t j, const Block& list, std::size_t i) const = 0;
    // Entry j's name as read.
    virtual BytesView name(std::size_t j) const = 0;
    // Whether each entry's name was found not to come before the one before it: the order is then
    // checked only beside the entries read anew.
    virtual bool ordered() const = 0;
};

// A file's record (0x1003) as an import found it: the block, and the place of its file's entry it
// starts with.
struct RecordRead {
    const Block* blk = nullptr;
    std::size_t at = 0;
};

// A read of the path tree made before: the run it was read from, the tree, and the place of each
// file entry among its entries, in list order. With `take`, the tree itself, which the import
// may take in place of a copy: the read is then the caller's to bring up to date or to drop.
// With `by_name`, the file entries of that read by lower-cased name (ASCII letters only), each
// as its number among them. With `records`, the file list's records (0x1003) imports on the tree
// found, in list order, each starting with its entry's place: those the list still holds first,
// at the places the read has for them, are not read again, and the import brings them up to date
// with those it read and its own. With `list`, a read of the clip list; with `numbers`, the clip
// numbers of every plain row of the session's lanes as the caller holds them, and `other_rows` the
// count of rows of other lists: the lanes are not walked again, and their rows are not renumbered
// here: the caller moves the numbers at or after the new clip's place up by one, and writes them.
struct TreeRead {
    BytesView run;
    const PathTree* tree = nullptr;
    const std::vector<std::size_t>* file_at = nullptr;
    PathTree* take = nullptr;
    const std::unordered_multimap<Bytes, std::size_t>* by_name = nullptr;
    std::vector<RecordRead>* records = nullptr;
    const ListRead* list = nullptr;
    const std::vector<std::uint32_t>* numbers = nullptr;
    long other_rows = 0;
};

// Enters the audio file into the path tree of 0x1004's first 0x103a and puts its 0x1003, made
// from the template, after the session's own; the 0x1004 count follows. Refuses a 0x1004 of
// another form and a tree it was not taught to extend. What changed in place is told in
// changed, except the 0x1004 count and the tree, which the caller tells from the FileStep.
// With known, a read of the run as it stands, the tree is not read again.
FileStep file_record(const addclip::Sess& S, const Wav& wav, const addclip::Invented& v, std::vector<Added>& added,
                     std::vector<std::string>& changed, const TreeRead* known = nullptr);
// The two halves of file_record: the path tree, which reads no invented value (the FileStep's
// tree, size before, place and how), then the 0x1003 made from the template with v.
FileStep file_tree(const addclip::Sess& S, const Wav& wav, const TreeRead* known = nullptr);
void file_entry(const addclip::Sess& S, const Wav& wav, const addclip::Invented& v, FileStep& fs, std::vector<Added>& added,
                std::vector<std::string>& changed);

// Puts the whole-file clip, number at of the clip list, on the track's empty lane at pos, and
// marks the track's two 0x251a as holding clips; tell_number names the number in changed.
void place_clip(const addclip::Track& t, const addclip::Lane& lane, BytesView track, std::uint64_t pos, std::uint32_t at,
                std::vector<Added>& added, std::vector<std::string>& changed, bool tell_number);

// What one import made and changed; the blocks are the tree's own.
struct Log {
    // Given before the import: whether the lines of what changed are made.
    bool worded = true;
    std::vector<Added> added;
    std::vector<std::string> changed;
    addclip::Invented v;
    Bytes clip_name;
    int nb = 0;
    std::uint32_t at = 0;
    int blocks_added = 0;
    std::uint32_t files = 0;  // before the import: the new file's number
    std::uint32_t clips = 0;  // before the import
    PathTree tree;            // the path tree as written
    std::size_t entry_at = 0;  // the place of the file's entry in it
};

// Puts the audio file and its whole-file clip into the session in place and, with a track
// (and a start in samples), the clip on that track's empty lane. The log is filled only at
// the end; after a refusal the tree is half edited and must be dropped.
void add_clip(Tree& tree, BytesView plain, const common::DigestOf& raw_in, const Wav& wav, const std::optional<Bytes>& track,
              std::optional<std::int64_t> pos, Log& log);
// The same with the read of the tree the caller made, the tree not edited since, and a read of
// the path tree it may have made.
void add_clip(Tree& tree, const addclip::Sess& S, const common::DigestOf& raw_in, const Wav& wav, const std::optional<Bytes>& track,
              std::optional<std::int64_t> pos, Log& log, const TreeRead* known = nullptr);

// Whether the written session, read afresh, holds the file, the clip at its place and,
// with a track, that clip on the track at pos. A read that cannot be made throws.
bool check_again(const Tree& tree2, const Wav& wav, const std::optional<Bytes>& track, std::optional<std::int64_t> pos,
                 const Log& log);

// Whether a word is all decimal digits, and at least one.
bool digits(const std::string& s);
// A POSITION of digits as a number; more digits than any start that fits gives the largest
// number, which the import refuses as too large.
std::int64_t position(const std::string& s);

// addclip2 IN.zud OUT.zud AUDIO.wav [TRACK POSITION] [--manifest FILE]
int main(const std::vector<std::string>& argv, std::ostream& out = std::cout);

}  // namespace addclip2
