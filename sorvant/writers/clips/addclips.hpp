#pragma once
// The part clip writer: clips that are parts of one mono audio file, put into the clip list
// in the byte order of their names and onto a track's lane in the order of their starts,
// with stretch maps and pitches; its PART grammar, clip list reader, clip header values,
// invented ids, and the tool `addclips` with its written-file checks.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "common/text.hpp"
#include "sorvant/files/audiohead.hpp"
#include "sorvant/files/filestat.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/writers/clips/addalts.hpp"
#include "sorvant/writers/clips/addclip.hpp"
#include "sorvant/writers/clips/addclip2.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"

namespace addclips {

using common::Bytes;
using common::BytesView;
using ptxtree::Block;
using ptxtree::Raw;
using ptxtree::Tree;

// ---- helpers the clip tools share -------------------------------------------------------

// The SHA-256 digest of b, the last two kept with their bytes (a run's OUT is the next's IN).
using addclip::digest_of;
using common::occurrences;
// The number of those occurrences that do not overlap, counted from the start.
std::size_t apart(const std::vector<std::size_t>& at, std::size_t len);
// Where each id occurs in plain, as far as the spans (place, size) of the blocks a run wrote and
// what the session held before tell: the occurrences in the spans and across their edges, and
// for an id held_before, one place past the end of plain.
std::vector<std::vector<std::size_t>> ids_placed(BytesView plain, const std::vector<std::pair<std::int64_t, std::size_t>>& spans,
                                                 const std::vector<Bytes>& ids, const std::vector<bool>& held_before);
// Whether each place is the start of a block of a tree parsed afresh.
bool starts_at(const Tree& t2, const std::vector<std::int64_t>& at);
// s padded with blanks on the right to n characters.
std::string pad(const std::string& s, std::size_t n);
// Whether two paths are one file: by spelling (letter case, "." and ".." aside), or through a
// link or another name of the same file.
bool same_file(const std::string& in, const std::string& out);

// ---- clip header values -------------------------------------------------------------------

inline const Bytes NO_SYNC(8, '\xff');
inline const Bytes PLAIN_TAIL("\x00\x01\x01", 3);
inline const Bytes T_NAME("Part A");
inline constexpr std::uint64_t T_OFFSET = 12345;
inline constexpr std::uint64_t T_LENGTH = 30011;

// Bytes a value takes after a clip's name: 0 for 0, else its bit length rounded up to bytes.
int width(std::uint64_t v);

// What follows a clip's name up to the end of its sync point.
struct Point {
    Bytes head;                           // H0 to H4
    std::vector<std::uint64_t> values;    // offset, length, start, user
    Bytes sync;
    std::size_t end = 0;                  // the offset after the sync point
};
// Reads the stretch from q (right after the name) of a clip header's first run.
Point read_point(BytesView r, std::size_t q);
// The bytes after a new part's name: head, values, NO_SYNC.
Bytes mk_point(bool autoclip, std::uint64_t offset, std::uint64_t length, std::uint64_t start, std::uint64_t user);

// ---- clip records ---------------------------------------------------------------------------

using Nodes = std::vector<std::pair<std::int64_t, std::int64_t>>;

struct Clip {
    Block* blk = nullptr;
    Bytes name;
    Bytes head;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint64_t start = 0;
    std::uint64_t user = 0;
    Bytes sync;
    std::optional<std::uint32_t> fileno;
    Bytes guid;
    std::optional<std::int64_t> played;  // -1: a map whose places are not samples
    Nodes inner;
};

// The clip entries of a clip list (0x262a) after its count, in list order.
std::vector<Clip> read_clips(const Block& b262a);

// Clips in list order, each left where it was read or put in while others are put in before it:
// putting a clip in moves the order, not the clips.
class ClipList {
public:
    ClipList() = default;
    explicit ClipList(std::vector<Clip> clips);
    std::size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }
    const Clip& operator[](std::size_t n) const { return store_[order_[n]]; }
    Clip& operator[](std::size_t n) { return store_[order_[n]]; }
    // The entry of clip n, as its clip names it.
    const Block* block(std::size_t n) const { return blocks_[n]; }
    // Whether c is one of the list's clips, and then its number in the list.
    bool holds(const Clip* c) const;
    std::size_t number(const Clip* c) const { return number_[static_cast<std::size_t>(c - store_.data())]; }
    // The clips put in, each given with its place in the list they make, the places increasing.
    void put(std::vector<std::pair<std::size_t, Clip>> in);

    class const_iterator {
    public:
        const_iterator(const ClipList* l, std::size_t n) : l_(l), n_(n) {}
        const Clip& operator*() const { return (*l_)[n_]; }
        const Clip* operator->() const { return &(*l_)[n_]; }
        const_iterator& operator++() {
            ++n_;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return n_ == o.n_; }

    private:
        const ClipList* l_;
        std::size_t n_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    std::vector<Clip> store_;             // in the order read or put in
    std::vector<std::uint32_t> order_;    // by number, its clip's place in store_
    std::vector<std::uint32_t> number_;   // by place in store_, its clip's number
    std::vector<const Block*> blocks_;    // by number, its clip's entry
};

// ---- PART arguments ---------------------------------------------------------------------------

struct PartSpec {
    Bytes name;
    std::int64_t start = 0;
    std::int64_t length = 0;
    std::vector<std::int64_t> positions;
    bool operator==(const PartSpec&) const = default;
};

// What the PARTs of one run ask beyond their range, by the part's name: the played length,
// the inner stretch nodes, the pitch (whole semitones, cents). Each run parses into its own.
struct Registries {
    std::map<Bytes, std::int64_t> stretch;
    std::map<Bytes, Nodes> inner;
    std::map<Bytes, std::pair<std::int64_t, std::int64_t>> pitch;
};

// NAME=START+LENGTH[~PLAYED[~PLACE/FILESAMPLE...]][^SEMITONES][@POSITION[,POSITION...]]
PartSpec parse_part(const std::string& s, Registries& reg);

// ---- invented ids -------------------------------------------------------------------------------

// Clip GUIDs and per-save ids for new parts, drawn from a hash of IN, the file's place and
// length, the lane's owner and the parts: the same inputs draw the same values. None holds
// 0x5a, occurs in IN, is one of `taken` or is drawn twice. `wanted`, the GUIDs a run is likely
// to draw, is one a part where it is 0. The parts' text is taken into the hash at the first GUID
// (a run that draws none never writes it): the parts stay as they are until then.
class Draw {
public:
    Draw(const addclip::Sess& S, const common::DigestOf& raw_in, const addclip::Wav& wav, BytesView owner,
         const std::vector<PartSpec>& parts, const std::vector<Bytes>& taken, std::uint32_t wanted = 0);
    Bytes guid();
    Bytes save_id();
    // The file import that ran on the same IN: the Bs of IN's save ids it read serve here too.
    void after_import(const addclip::Invented& v);

private:
    Bytes candidate(std::uint32_t k) const;
    // The digest of IN is asked for at the first GUID, not before: it may still be being made.
    common::DigestOf raw_in_;
    Bytes seed_;  // what follows the digest in the seed, before the parts' text
    std::unique_ptr<common::Sha256Stream> seeded_;  // the seed taken, from the first GUID on
    std::uint32_t k_ = 0;
    BytesView plain_;
    const addclip::Ids* ids_ = nullptr;
    std::set<Bytes> taken_;
    std::uint32_t a_ = 0;
    std::uint32_t b_ = 0;
    std::shared_ptr<const std::unordered_set<std::uint32_t>> used_;
    std::uint32_t wanted_ = 0;  // the GUIDs a run is likely to draw: one per part
    const std::vector<PartSpec>* parts_ = nullptr;  // until the first GUID
    std::vector<std::pair<Bytes, bool>> ahead_;  // candidates from ahead_from_ on, and whether IN holds each
    std::uint32_t ahead_from_ = 0;
};

// ---- blocks of new parts ---------------------------------------------------------------------------

// A new clip entry for a part of file number fileno, from the part template.
addclip::BlockPtr make_part(BytesView name, std::uint64_t offset, std::uint64_t length, std::uint32_t fileno,
                            BytesView guid, BytesView save_id, bool autoclip);
// A new lane row naming clip n at pos, from the place template.
addclip::BlockPtr make_place(std::uint64_t pos, std::uint32_t n = 0);
// The same made in the tree's arena of made nodes (Tree::made_block), for a run that puts it there.
ptxtree::Part make_place(Tree& tree, std::uint64_t pos, std::uint32_t n);
// The clip number of a lane row rewritten in place: bytes 2 to 5 of its 0x104f's first run.
void set_number(Block& place, std::uint32_t n);
// The blocks of b's tree, b with them: what descend_all lists, counted.
long blocks_of(const Block* b);

// The audio file's number in IN's file list, found by its place in the path tree; none
// when IN does not hold it.
std::optional<std::uint32_t> find_file(const addclip::Sess& S, const addclip::Wav& wav);

// ---- the add step ---------------------------------------------------------------------------------

// The channel counts of the 0x1014 entries named name, as "[1, 2]" ("None" without one), and
// whether they are the one count width.
std::string chans_text(const addclip::Sess& S, const Bytes& name);
bool chans_are(const addclip::Sess& S, const Bytes& name, std::uint32_t width);

// The request against the session and the file: the rates, one name a PART, each PART inside
// the file, its starts in 4 bytes, the whole-file clip's name given only as 0+the file's length.
void check_request(const addclip::Sess& S, const addclip::Wav& wav, const std::vector<PartSpec>& parts);

// A lane row's clip-number reference, the clip it names and that number.
struct Named {
    Raw* run;
    const Clip* clip;
    std::uint32_t n;
};
// The references of every plain row of every lane of the session; `other` counts the rows of
// other lists (fades, lanes named ?).
std::vector<Named> read_named(const addclip::Sess& S, const std::vector<Clip>& clips, long& other);
std::vector<Named> read_named(const addclip::Sess& S, const ClipList& clips, long& other);


struct Placed {
    Bytes name;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::int64_t start = 0;
};

// What add_parts did, for the manifest and the written-file checks.
struct RunLog {
    // Whether the lines of what was added and changed are made: a run on a held session reads
    // only the blocks added.
    bool worded = true;
    std::vector<std::pair<std::string, Block*>> added;
    std::vector<std::string> changed;
    std::optional<addclip::Invented> first;  // the values of the file import, when it ran
    std::uint32_t fileno = 0;
    std::vector<Clip> new_clips;
    std::vector<Placed> placed;
    // The clip list planned, by name; in a batch of runs that keep their read, none: the list
    // read (Kept::clips_read) with the new clips at their places (planned_names) is the plan.
    std::vector<Bytes> listing;
    std::size_t listed = 0;           // the count of names planned
    std::vector<std::size_t> new_at;  // each new clip's place in the plan
    long blocks_added = 0;
};

class Places;

// What the runs of one conversion on a held session keep from run to run: the index of the ids
// the session holds and the session's read, each made once and brought up to date by the runs,
// and made again when the session held is not the one the last run left.
class Kept {
public:
    // The read of s, its ids indexed: the one kept where s is the session the last run left.
    addclip::Sess& sess(const ptxtree::Held& s);
    // That read, once made for the run.
    addclip::Sess& read() { return *sess_; }
    // The clips of that read's clip list, read_clips as it stands: the entries kept and those
    // the list holds besides them read.
    const ClipList& clips(const Block& b262a);
    // The same for a run that edits the clips it is given: their order is then checked whole.
    ClipList& clips_to_edit(const Block& b262a);
    // Those clips as the last clips() left them, entries put in since not among them; none
    // before the first.
    const ClipList* clips_read() const { return clips_ ? &*clips_ : nullptr; }
    // The places in that list whose order with their neighbours is not known: the entries the
    // last clips() read anew. None where the order of every entry is to be checked.
    const std::vector<std::size_t>* unchecked() const { return ordered_ ? &fresh_at_ : nullptr; }
    // The list clips() gave found in byte order.
    void ordered() {
        ordered_ = true;
        fresh_at_.clear();
    }
    // Whether the names of the list clips_read() gives were all found in byte order.
    bool read_ordered() const { return clips_ && ordered_ && fresh_at_.empty(); }
    // The file list's records the imports on that read's tree found, for the next import.
    std::vector<addclip2::RecordRead>& records_read() { return records_; }
    // The references of every plain row of that read's lanes, read_named as it stands: those
    // kept and those of the rows the runs since have added, with the numbers the runs gave
    // them, or (imported: a file's import in this run has numbered the list anew) their
    // numbers read again.
    std::vector<Named> named(const addclip::Sess& S, const ClipList& clips, long& other, bool imported);
    // The number a run gives the i-th of those references.
    void numbered(std::size_t i, std::uint32_t n);
    // Whether the numbers the runs gave the kept references are held: a run then takes the
    // count of those references and moves their numbers without named().
    bool numbers_held() const { return refs_.has_value(); }
    // A file's import, its clip put in at place `at`: the kept references at or after it move up
    // by one, written as renumber() writes its moves.
    void imported(std::uint32_t at);
    // The numbers the runs gave the kept references, for the import, and (other) the count of
    // rows of other lists; none before named() made them.
    const std::vector<std::uint32_t>* numbers_read(long& other) const {
        other = other_;
        return refs_ ? &nums_ : nullptr;
    }
    // The count of the kept references, each number checked against the clip list; `other` as
    // named() gives it.
    std::size_t rows(const ClipList& clips, long& other) const;
    // Each kept reference's number set to its clip's new place where that differs; the count of
    // those moved. With `lane`, in a batch, only the rows of that lane take their numbers at once:
    // the others keep theirs here until settle() writes them, which write() does,
    // and a run that reads the rows of a lane asks for that lane first.
    long renumber(const Places& places, const Block* lane = nullptr);
    // The numbers renumber() left to write, written: all of them, or those of the rows of lane.
    void settle();
    void settle(const Block& lane);
    // The new rows a run put on a lane, once they are the lane's.
    void rows_added(const addclip::Lane& lane, const std::vector<const Block*>& rows);
    // What a run added: the values it invented, and its blocks, taken while they are the tree's.
    void added(const RunLog& log, const std::vector<const Block*>& blocks);
    // The same from the file import's values, when it ran, and the new clips.
    void added(const std::optional<addclip::Invented>& first, const std::vector<Clip>& new_clips,
               const std::vector<const Block*>& blocks);
    // The bytes of those blocks, as added() took them.
    const addclip::BytesList& written() const { return blocks_; }
    // After the run's rewrite: the session it left, which holds what it added.
    void ran(const ptxtree::Held& s);
    // A run on s: what it left taken (ran), or all that is kept dropped where it raised.
    void around(const ptxtree::Held& s, const std::function<void()>& run);
    // After another writer's run on the session of plain bytes `was`: s is what it left, holding
    // `made` besides what it held. The ids' index, where it was of `was`, takes those bytes and is
    // then of s; the read is made again, or, where it is of s's tree and no run's edits wait to
    // be written, its playlists and lanes are read again.
    void grew(const std::weak_ptr<const Bytes>& was, const ptxtree::Held& s, const std::vector<Bytes>& made);
    void drop();
    // The audio files the runs read from the disk, as read, by the path they were named by, each
    // with what the file system said of it before the read (`was`): a read-back of the session
    // they wrote takes them in place of reading each file again, and so does a run that names a
    // file the disk still holds as it was. They are the files' facts, not the session's: drop()
    // leaves them. Their chunks' ids, which only the tools' manifests print, are not kept.
    void file_read(const std::string& path, const addclip::Wav& wav, const std::optional<filestat::Status>& was);
    const addclip::Wav* file_read(const std::string& path) const {
        const auto it = files_read_.find(path);
        return it == files_read_.end() ? nullptr : &it->second.wav;
    }
    // The file as read for these widths, where the path still names that file, of the same size
    // and times of change; null where it does not (or cannot be asked), and the file is read again.
    // A file no run read is taken from the headers the project's reader read (heads), as read
    // there, where the disk holds it as it was before that read; the facts are then kept as a
    // run's read, and the header is taken out of heads. A header that does not read as these
    // widths refuses as the file's read does.
    const addclip::Wav* file_unchanged(const std::string& path, const addclip::Widths& widths);
    void heads(std::shared_ptr<audiohead::Reads> read) { heads_ = std::move(read); }
    // For the tests: how many times the ids were indexed from a whole session.
    int indexed() const { return indexed_; }

    // With batch on, a run edits the tree and leaves its writing to write(): the runs of a stage
    // edit the one tree run after run, and it is written once. Each run's checks of its lanes and
    // the clip list are made on the edited tree; those that need the written bytes are left here.
    void batch(bool on) { batch_ = on; }
    bool batching() const { return batch_; }
    // What a run leaves to be checked once its edits are written.
    struct Due {
        int blocks_in = 0;               // the blocks of the tree the run began from
        long blocks_added = 0;
        std::vector<const Block*> blocks;  // the blocks it added
        std::vector<std::size_t> sizes;    // their bytes' count as written
        std::vector<Bytes> ids;            // each new clip's GUID, then its per-save id
        std::vector<bool> held_before;     // whether the session written last held each
        std::string ids_text;              // the check of those ids
        // Another writer's check of the written session, given the count of blocks it is to hold.
        void (*on_written)(const Tree&, int) = nullptr;
        // A run of addclips: the count of the names it planned for the clip list, and whether
        // they were in byte order and held the list planned before it. The list as written is
        // compared with the last plan by write().
        std::optional<std::size_t> listed;
        bool listed_ok = true;
    };
    void due(Due d) { due_.push_back(std::move(d)); }
    // The clip list the last run of addclips since the tree was written planned (none before
    // the first).
    const std::vector<Bytes>* listing();
    bool planned() const { return listing_ || plan_ || plan_carried_; }
    // The plan of a run of addclips in a batch: the list clips() gave it with its new clips.
    void listed(const RunLog& log);
    // Whether the names of the last plan are all in the plan of this run, in their order.
    bool carried(const RunLog& log);
    // Whether runs have edited the tree since it was last written.
    bool unwritten() const { return !due_.empty(); }
    // The bytes those runs put in the tree that plain does not hold: their new blocks' and the
    // values they invented. None where the runs kept no index of the ids.
    std::optional<std::vector<BytesView>> unwritten_bytes() const;
    // The ids of the session written last and of those bytes, counted as templatelib::scanned
    // counts them, each byte scanned once however many runs ask.
    templatelib::CountIds id_counts(const ptxtree::Held& s);
    // Whether runs left edits unwritten with the ids they hold indexed: another writer may edit on.
    bool edits_counted() const { return ids_ && !due_.empty(); }
    // The offset index model the last of those writers installed, for the next to carry.
    std::optional<addalts::Carried>& index_carried() { return index_; }
    // After another writer's edit of the tree, left unwritten in a batch: `made`, the bytes it put
    // in (the last of them its new blocks', `blocks`), taken by the ids' index; its checks of the
    // written session left to write() (on_written). The read is made again; the clips kept and the
    // lanes' references are the read's still, as that writer adds no lane row.
    void edited(const ptxtree::Held& s, const std::vector<Bytes>& made, const std::vector<const Block*>& blocks,
                int blocks_in, long blocks_added, void (*on_written)(const Tree&, int));
    // The tree those runs edited written once, and their checks of the written session made:
    // the pointer, the index, the count of blocks, the added blocks at their places and the new
    // ids, and the clip list's names as the runs planned them. A failed check raises Refuse
    // ("FAIL  " and its text), and all that is kept goes.
    void write(ptxtree::Held& s);

private:
    // write()'s checks of the clip runs' own, of the tree as w wrote it with the blocks added.
    // The runs' ids are moved into the one list searched: the runs are done with once written.
    void own_checks(const ptxtree::Held& s, const ptxtree::Rewritten& w, const std::vector<const Block*>& added,
                    long blocks_added);
    std::optional<addclip::Ids> ids_;
    std::optional<addclip::Sess> sess_;
    std::optional<ClipList> clips_;  // of sess_'s tree
    std::vector<std::size_t> fresh_at_;  // the places of the entries the last clips() read anew
    bool ordered_ = false;  // whether every pair of neighbours of clips_ but those was found in order
    std::optional<std::vector<Raw*>> refs_;   // the rows' 0x104f runs, of sess_'s tree
    std::vector<std::uint32_t> nums_;         // the clip numbers they hold, as the runs left them
    std::uint64_t nums_above_ = 0;            // none of them is this or more
    std::vector<std::size_t> to_;             // renumber's new place of each number it moves
    std::vector<addclip2::RecordRead> records_;  // of sess_'s tree
    std::vector<char> late_;                  // whether the run's bytes do not hold that number yet
    std::size_t lates_ = 0;                   // how many do not
    std::vector<std::size_t> late_at_;        // their places, and of some written since by settle(lane)
    // The place in refs_ of each run, as settle(lane) asked: open addressing, a free slot null.
    std::vector<std::pair<const Raw*, std::size_t>> ref_at_;
    std::size_t ref_at_n_ = 0;  // the runs of refs_ put in it
    std::size_t ref_place(const Raw* r);
    void forget_refs();
    long other_ = 0;                          // the rows of other lists there
    std::weak_ptr<const Bytes> plain_;  // the bytes the index is of
    std::weak_ptr<Tree> tree_;          // the tree the read is of
    addclip::BytesList values_;  // what the run invented
    addclip::BytesList blocks_;  // the bytes of the blocks it made
    int indexed_ = 0;
    bool batch_ = false;
    std::vector<Due> due_;  // the runs since the tree was last written
    addclip::BytesList values_unwritten_;  // what they invented, and runs they edited, since
    bool refs_hold_ = false;  // the read alone is to be made again: the clips and references hold
    std::optional<std::vector<Bytes>> listing_;
    // The last plan while clips_ is the list it was made from: its new clips' entries, names and
    // places; and, once the next run's clips() found those entries in the list with those names,
    // that it is carried in the next.
    struct Plan {
        std::vector<const Block*> blocks;
        std::vector<Bytes> names;
        std::vector<std::size_t> at;
    };
    std::optional<Plan> plan_;
    bool plan_carried_ = false;
    void plan_names();  // plan_ put into listing_
    struct FileRead {
        addclip::Wav wav;
        std::optional<filestat::Status> was;
    };
    std::map<std::string, FileRead> files_read_;
    std::shared_ptr<audiohead::Reads> heads_;
    struct IdsSeen {
        std::uint32_t a, b;
        std::weak_ptr<const Bytes> plain;
        std::size_t blocks = 0, values = 0;  // of the unwritten bytes, those scanned
        templatelib::IdScan scan;
    };
    std::optional<IdsSeen> seen_;
    std::optional<addalts::Carried> index_;
};

// Each clip's place in a clip list made anew: the clips of the list as read by their number,
// the new ones by their entry.
class Places {
public:
    // The new list in the order `listing` gives.
    Places(const ClipList& clips, const std::vector<const Clip*>& listing);
    // The new list the clips read with new ones put in: each new clip and its place in the new
    // list, the places increasing.
    Places(const ClipList& clips, std::vector<std::pair<const Clip*, std::size_t>> put);
    std::size_t of(const Clip* c) const;
    // The new place of the clip read as number n.
    std::size_t of_number(std::size_t n) const;
    // The number of the first clip read whose place is not its number (the count read if none).
    std::size_t first_moved() const { return first_moved_; }
    // The count of the clips read.
    std::size_t read_count() const { return clips_.size(); }

private:
    const ClipList& clips_;
    std::optional<std::vector<std::size_t>> read_;  // by number, where a listing gave the order
    std::vector<std::pair<const Clip*, std::size_t>> new_;
    std::size_t first_moved_ = 0;
};

// The names of the list the clips read with the new ones at their places (new_at).
std::vector<Bytes> planned_names(const ClipList& clips, const std::vector<Clip>& new_clips,
                                 const std::vector<std::size_t>& new_at);

// Puts the parts of one mono file into the clip list and onto the lane of the track (or of
// its alternate playlist, or one side of a stereo track), editing the tree in place. A
// refusal may leave the tree partly edited: the caller then writes nothing. With kept, the
// read of the tree the caller made for the run (kept up to date here) and its clip list.
void add_parts(Tree& tree, BytesView plain, const common::DigestOf& raw_in, const addclip::Wav& wav, BytesView track,
               const std::vector<PartSpec>& parts, const Registries& reg, bool autoclip, RunLog& log,
               const std::optional<Bytes>& playlist = std::nullopt, std::optional<std::int64_t> side = std::nullopt,
               Kept* kept = nullptr);

// ---- read-back ------------------------------------------------------------------------------------

using Wide = unsigned __int128;
struct BackRow {
    Bytes name;
    Wide offset = 0;
    Wide length = 0;
    std::uint64_t start = 0;
    std::uint32_t fileno = 0;
};
struct BackClip {
    Bytes name;
    Wide offset = 0;
    Wide length = 0;
    std::uint32_t fileno = 0;
};
// The rows of the lane named track (side 1: the second of two) and the whole clip list,
// read leniently from a tree as parsed.
std::pair<std::vector<BackRow>, std::vector<BackClip>> read_back(const Tree& tree2, BytesView track,
                                                                 std::optional<std::int64_t> side = std::nullopt);
// The two halves of read_back: the whole clip list, and the rows of one lane with the clips
// they name taken from that list (a fade's row is passed over).
std::vector<BackClip> read_clip_list(const Tree& tree2);
std::vector<BackRow> read_lane(const Tree& tree2, const std::vector<BackClip>& clips, BytesView track,
                               std::optional<std::int64_t> side = std::nullopt);
// The lanes (0x1052) of a tree as parsed by their names, each name's in file order: read once
// for the rows of many lanes. The tree must outlive it.
class LaneNames {
public:
    explicit LaneNames(const Tree& tree2);
    const std::vector<const Block*>& named(BytesView track) const;

private:
    std::unordered_map<BytesView, std::vector<const Block*>> by_name_;
};
// read_lane of a lane found among them.
std::vector<BackRow> read_lane(const LaneNames& lanes, const std::vector<BackClip>& clips, BytesView track,
                               std::optional<std::int64_t> side = std::nullopt);

// ---- manifest pieces -------------------------------------------------------------------------------

// One line per PART: its name, its range of the file (counted in `unit`), where it goes.
std::vector<std::string> asked_lines(const std::vector<PartSpec>& parts, const std::string& unit);
// The FROM THE WAV, OR INVENTED section: the file import's ids (`whole` names whose the clip
// ids are), then each new clip's.
std::vector<std::string> invented_lines(const std::optional<addclip::Invented>& first, const std::vector<Clip>& new_clips,
                                        const std::string& whole);

// ---- the tool ------------------------------------------------------------------------------------

// addclips IN.zud OUT.zud AUDIO.wav TRACK PART [PART ...] [--auto] [--manifest FILE]
// [--playlist NAME] [--side 0|1] [--offline CHANNELS,RATE,BITS,FRAMES]; words after "--" are
// never options. Returns 0 (written and checked), 1 (refused or a check failed) or 2.
int main(const std::vector<std::string>& argv);
// The tool's run on a session held in memory, as the writer pipeline makes it: the same words
// (IN, OUT and the manifest name no file here; nothing is read or written), the parts added to
// the held tree and the session rewritten, then the checks on the written session. A refusal or
// a failed check raises Refuse; the session is then not to be used again.
void run_held(const std::vector<std::string>& argv, ptxtree::Held& s);
// The same for one of the runs of a conversion, what they keep passed from run to run.
void run_held(const std::vector<std::string>& argv, ptxtree::Held& s, Kept& kept);

}  // namespace addclips
