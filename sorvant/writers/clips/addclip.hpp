#pragma once
// The clip writers' common base: the facts of an audio file (read from its WAV or AIFF
// header, or stated for a file that is not on the disk) with its place as a session names
// it, the facts of a session found by structure and deterministic invented ids; the making of
// blocks from stored templates is the session base's.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/bytes.hpp"
#include "common/files.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/files/audiohead.hpp"
#include "sorvant/files/filestat.hpp"
#include "sorvant/session/newblock.hpp"
#include "sorvant/session/templatelib.hpp"

namespace addclip {

using blocks::Refuse;
using common::Bytes;
using common::BytesView;
using ptxtree::Block;
using ptxtree::Part;
using ptxtree::Parts;
using ptxtree::Raw;
using ptxtree::Tree;

// ---- module constants ------------------------------------------------------------------------

inline constexpr int WAVE_KIND = 3;
inline constexpr int AIFF_KIND = 4;
inline const Bytes FOURCC("EVAW", 4);
inline const Bytes AIFF_FOURCC("FFIA", 4);
inline constexpr std::uint64_t FILETIME_0 = 116444736000000000ULL;
using templatelib::NEW_ID;
// The first half of every UMID the session tools make.
extern const Bytes UMID_HEAD;
// The UMID that every AIFF file record of Pro Tools' own holds.
extern const Bytes AIFF_UMID;

// ---- audio file facts ------------------------------------------------------------------------------

// The channel counts a reader accepts: a writer of stereo or wide clips passes its own.
using Widths = std::vector<int>;
inline const Widths MONO{1};
// The word for the widths taught, in refusal sentences: "mono", "stereo", "3 to 8 channels".
std::string widths_word(const Widths& widths);

class Wav {
public:
    // Reads the file's header; refuses what it was not taught. A file that exists but
    // cannot be read raises std::system_error.
    explicit Wav(const std::string& path, Widths widths = MONO);
    // The same from a walk of the file's header made earlier, the file being as `now` says.
    Wav(const std::string& path, const audiohead::Head& head, const filestat::Status& now, Widths widths = MONO);
    // A file that is not on the disk, from the statement "CHANNELS,RATE,BITS,FRAMES".
    static Wav offline(const std::string& path, const std::string& spec, Widths widths = MONO);

    Widths widths;
    std::string path;  // absolute
    bool aiff = false;
    bool float_ = false;  // 32-bit IEEE float samples
    bool is_offline = false;
    int channels = 0;
    std::int64_t rate = 0;
    int bits = 0;
    std::int64_t samples = 0;  // sample frames
    std::int64_t data_at = 0;  // byte offset of the first sample
    std::optional<Bytes> umid;  // first 64 bytes of a "umid" chunk
    std::optional<Bytes> bext;  // first 1024 bytes of a WAV's "bext" chunk
    std::vector<std::string> chunks;  // chunk ids in file order, Latin-1
    std::uint64_t mtime = 0;  // FILETIME units
    std::uint64_t ctime = 0;

    // The place as a session stores it.
    Bytes root;
    std::vector<Bytes> folders;
    Bytes name;
    Bytes volroot;
    Bytes stem;
    Bytes label;
    Bytes serial;  // 4 bytes

private:
    Wav() = default;
    void read(const audiohead::Head& head, const filestat::Status& st);
    void read_wav(const audiohead::Head& head);
    void read_aiff(const audiohead::Head& head);
    void times(const filestat::Status& st);
    void locate(const filestat::Status* leaf);
};

int kind_of(const Wav& wav);
const Bytes& fourcc_of(const Wav& wav);

using common::u64;
Bytes p64(std::uint64_t v);

// ---- session facts -----------------------------------------------------------------------------------

struct Track {
    unsigned kind = 0;
    Bytes name;
    std::vector<Raw*> r251a;  // the closing 11-byte run of its 0x251a in the first set, then the second
};
struct Lane {
    Block* blk = nullptr;
    Bytes name;
    std::uint32_t n = 0;  // clips it states, equal to its 0x1050 children
};
// A save id NEW_ID | A | B; the newest is the one of the largest B, then the largest A.
struct Save {
    std::uint32_t b = 0;
    std::uint32_t a = 0;
    auto operator<=>(const Save&) const = default;
};

// Byte strings one after another in one buffer, each read apart from its neighbours: many small
// strings made and dropped together without a heap block each.
class BytesList {
public:
    void push_back(BytesView b) {
        all_.append(b);
        ends_.push_back(all_.size());
    }
    // A string that `write` appends to the buffer it is given.
    template <class W>
    void push_back_with(W&& write) {
        write(all_);
        ends_.push_back(all_.size());
    }
    std::size_t size() const noexcept { return ends_.size(); }
    bool empty() const noexcept { return ends_.empty(); }
    BytesView operator[](std::size_t k) const noexcept {
        const std::size_t from = k ? ends_[k - 1] : 0;
        return BytesView(all_).substr(from, ends_[k] - from);
    }
    void clear() noexcept {
        all_.clear();
        ends_.clear();
    }
    class const_iterator {
    public:
        const_iterator(const BytesList* list, std::size_t k) : list_(list), k_(k) {}
        BytesView operator*() const noexcept { return (*list_)[k_]; }
        const_iterator& operator++() noexcept {
            ++k_;
            return *this;
        }
        bool operator==(const const_iterator&) const = default;

    private:
        const BytesList* list_;
        std::size_t k_;
    };
    const_iterator begin() const noexcept { return {this, 0}; }
    const_iterator end() const noexcept { return {this, size()}; }
    void swap(BytesList& o) noexcept {
        all_.swap(o.all_);
        ends_.swap(o.ends_);
    }

private:
    Bytes all_;
    std::vector<std::size_t> ends_;  // where each string ends in all_
};

// The ids a session holds, indexed once for the runs that follow one another on it: every 8-byte
// run of its bytes (where a value's first 8 bytes are one, the bytes themselves are searched), and
// the Bs of its save ids NEW_ID | A | B by A. What a run adds is added here: the values it
// invented, and the blocks it made for their save ids.
class Ids {
public:
    explicit Ids(BytesView plain);
    // Whether v, of 8 bytes or more, occurs in plain: the bytes indexed and those added since;
    // with `unwritten`, in the bytes of blocks added to the tree and not yet written besides.
    bool occurs(BytesView plain, BytesView v, bool unwritten = true) const;
    // Whether v, of 8 bytes or more, may occur there: each of its 8-byte runs is indexed.
    bool may_hold(BytesView v) const;
    // Every B of a save id NEW_ID | a | B in the bytes.
    std::shared_ptr<const std::unordered_set<std::uint32_t>> used(std::uint32_t a) const;
    // The first B from b on (up to 2^32, past the last) that no save id NEW_ID | a | B holds.
    std::uint64_t free_from(std::uint32_t a, std::uint64_t b) const;
    // The highest B of b's family (its upper 16 bits) that a save id of any A holds, or b.
    std::uint32_t highest(std::uint32_t b) const;
    // Bytes the session now holds besides those it held: their 8-byte runs and save ids, or
    // (saves) only their save ids.
    void add(BytesView bytes, bool saves = false);
    // The bytes of a block the tree holds that plain does not yet: searched besides plain until
    // the tree is written (written()).
    void unwritten(BytesView bytes) { unwritten_.push_back(bytes); }
    void written() { BytesList().swap(unwritten_); }
    // Those bytes, in the order they were given.
    const BytesList& unwritten() const { return unwritten_; }

private:
    void put(std::uint64_t key);
    std::vector<std::uint64_t> slots_;  // open addressing; 0 marks a free slot
    std::size_t filled_ = 0;
    bool zero_ = false;  // whether the run of eight zero bytes is one
    std::map<std::uint32_t, std::shared_ptr<std::unordered_set<std::uint32_t>>> bs_;
    std::unordered_map<std::uint32_t, std::uint32_t> tops_;  // by family, its highest B
    // By A, the spans of Bs [from, to) walked through, all taken.
    mutable std::map<std::uint32_t, std::map<std::uint64_t, std::uint64_t>> runs_;
    BytesList unwritten_;
};

// The clip writers' index of a file list's path tree (addclips).
struct FileIndex;

// The facts of a session the clip writers need, read by structure. The blocks and runs are
// the tree's own: the writers edit the session through them. The lists describe the tree
// as read.
class Sess {
public:
    Sess(Tree& tree, BytesView plain);

    Tree& tree;
    BytesView plain;  // the caller keeps the bytes alive while the facts are used
    int bits = 0;
    std::uint32_t rate = 0;
    Block* b2519 = nullptr;
    Raw* head = nullptr;
    std::vector<std::uint16_t> kinds;
    std::size_t count_at = 0;
    std::vector<Track> tracks;
    Raw* media = nullptr;
    std::vector<std::uint16_t> depths;
    std::vector<std::uint16_t> widths;
    std::map<Bytes, std::vector<std::uint32_t>> chans;
    std::vector<Block*> k1052;
    std::vector<Lane> lanes;
    Block* b0f3d = nullptr;
    Raw* c0f3d = nullptr;
    std::uint32_t volumes = 0;
    Block* b1004 = nullptr;
    Raw* c1004 = nullptr;
    std::uint32_t files = 0;
    Block* b262a = nullptr;
    Raw* c262a = nullptr;
    std::uint32_t clips = 0;
    std::vector<Save> saves;

    // The index of the ids in plain, when the caller keeps one; else plain is searched.
    const Ids* ids = nullptr;
    // The clip writers' index of the file list, made at the first look-up of a file on this read
    // and kept with it: none before.
    mutable std::shared_ptr<FileIndex> file_index;

    // The newest of saves (never empty once constructed).
    Save newest() const;
    // Whether v occurs in plain, and the Bs of plain's save ids under a.
    bool holds(BytesView v) const;
    std::shared_ptr<const std::unordered_set<std::uint32_t>> used(std::uint32_t a) const;
    // The counts and lists an import or a run of parts changes read again from the runs that
    // hold them: the media lists, the volume, file and clip counts, and the clips of lane.
    void reread(const Block* lane = nullptr);
    // The playlists and lanes read again after another writer added playlists (their 0x1014 and
    // empty 0x1052 at the ends of their lists): the lanes read before are kept where they still
    // begin the list, the new ones read.
    void reread_playlists();

private:
    void read_2519();
    void read_kinds();
    void read_media();
    void read_1015(std::size_t from = 0);
    void read_1054(std::size_t from = 0);
    std::vector<Block*> k1014_;  // the 0x1014 chans was read from
    void read_files();
    void read_saves();
};

// The one 0x104f of a 0x1050 row of lane, or nullptr where the row is of another list (a lane
// named ?, or a 3-byte run that does not begin with 0). Refuses a row that is not one 0x104f
// and a 3-byte run.
Block* lane_row_ref(const Lane& lane, const Block* row);

// Calls f with the 0x104f of each 0x1050 row of the lanes, in order; returns how many rows are of
// other lists.
template <class F>
long each_row_ref(const std::vector<Lane>& lanes, F&& f) {
    long other = 0;
    for (const Lane& lane : lanes)
        for (const Part& p : lane.blk->parts) {
            const Block* row = p.block();
            if (!row || row->ctype != 0x1050) continue;
            if (Block* ref = lane_row_ref(lane, row)) f(ref);
            else ++other;
        }
    return other;
}

// ---- deterministic ids ------------------------------------------------------------------------------

struct Invented {
    Bytes file_guid;  // 16
    Bytes clip_guid;  // 16
    Bytes save_id;    // 12
    Bytes file_id;    // 12
    std::string file_id_from;
    Bytes umid;  // 32
    std::string umid_from;
    // The Bs of the save ids IN holds under the save id's A, as read to draw it.
    std::shared_ptr<const std::unordered_set<std::uint32_t>> used;
};
// The SHA-256 digest of b, the last two kept with their bytes (a run's OUT is the next's IN,
// and a step that adds a file and its clips hashes its IN once).
Bytes digest_of(BytesView b);
// The digest a clip tool draws its invented values from in place of IN's: the one given after
// --seed, 64 hexadecimal digits (a writer that makes several clip runs on one session gives each
// the digest of the session they began from); none without it. A seed of another form is refused.
std::optional<common::DigestOf> seed_digest(const std::optional<std::string>& seed);
// The name given after --whole-name, which a clip tool gives the whole-file clip of its file in
// place of the file's own name without its extension: a name that is empty or not UTF-8 is refused.
Bytes whole_name(const std::string& name);
// The values a new file and its whole-file clip need, drawn from IN's bytes as stored
// (raw_in), the file, the track's name and the clip's start: the same inputs give the same
// values, none holds 0x5a and none occurs in IN. Only the digest of raw_in is read.
Invented invent(const Sess& S, const Wav& wav, const common::DigestOf& raw_in, BytesView track, std::uint64_t pos);
// Every B of a save id NEW_ID | a | B anywhere in plain.
std::unordered_set<std::uint32_t> used_bs(BytesView plain, std::uint32_t a);
// The number of bytes that hold v, at least 1.
int nbytes(std::uint64_t v);

// ---- block templates (sorvant/session/newblock.hpp) --------------------------------------------------

using BlockPtr = std::unique_ptr<Block>;
using newblock::mkblock;
using newblock::Stored;
using newblock::template_;

}  // namespace addclip
