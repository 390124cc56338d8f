#pragma once
// Empty alternate playlists added to audio tracks of a session: a 0x1014 after the last of the
// 0x1015, one empty 0x1052 per channel after the last of the 0x1054, a 0x202c at the end of the
// 0x202d and the new record numbers at the end of the track's playlist list in its strip; and
// the readers of those lists.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/session/tracktable.hpp"

namespace addalts {

using common::Bytes;
using common::BytesView;

// The first four bytes of every id these records hold.
inline const Bytes NEW_ID("\x2a\x00\x00\x00", 4);
// What follows the name in an empty lane: no clips, then 01 00.
inline const Bytes& EMPTY_TAIL = blocks::EMPTY_1052_TAIL;

// ---- readers ---------------------------------------------------------------------------------

// The tracks of the name list and their strips, paired one to one.
struct Lists {
    const ptxtree::Tree* tree = nullptr;
    std::vector<tracktable::TrackEntry> tracks;
    std::vector<ptxtree::Block*> strips;
};
Lists lists(const ptxtree::Tree& tree, BytesView plain);

// An audio strip's playlist list: the run before its one 0x200b (the tree's own), the track's
// place among the audio tracks and the record numbers, the track's own first.
struct StripList {
    ptxtree::Raw* run = nullptr;
    std::uint32_t place = 0;
    std::vector<std::uint32_t> numbers;
};
StripList strip_run(const ptxtree::Block& strip, const std::string& what);

// The offsets inside a mono 0x1014 of the 2026 form: its first number field (the lane and the two
// bytes after it, read as one u32), its id and its second number field, which must agree. Read
// on the session's 0x1014 layout (blocks::layout_1014).
struct Mono1014 {
    Bytes name;
    std::size_t first = 0, id = 0, second = 0;
    bool operator==(const Mono1014&) const = default;
};
Mono1014 lay_1014(BytesView run, const std::string& what);

// The first counter from c on whose four low bytes hold no 0x5a: the highest such byte raised to
// 0x5b and the bytes below it cleared, passing over every counter between.
std::uint64_t past_5a(std::uint64_t c);

// k distinct ids in rising counter order, counted on from the session's next track id: none
// holds a byte 0x5a and none occurs in plain. Refuses "the id counter would wrap" when the
// counters run out first. `also` as templatelib::new_ids2 takes it.
std::vector<Bytes> fresh_ids(const Lists& S, BytesView plain, std::size_t k, const std::vector<BytesView>& also = {});
// The same, the ids the session holds counted by `count`.
std::vector<Bytes> fresh_ids(const Lists& S, BytesView plain, std::size_t k, const templatelib::CountIds& count);

struct Playlist {
    Bytes name;
    std::uint32_t number = 0;
    std::uint64_t clips = 0;
    bool operator==(const Playlist&) const = default;
};
struct TrackPlaylists {
    Bytes track;
    std::vector<Playlist> playlists;
    bool operator==(const TrackPlaylists&) const = default;
};
// Every audio track whose playlist list reads, in track order, with its playlists in the list's
// order: the record's name ("?" past the last record), its number and the clips of the lanes
// of its name.
std::vector<TrackPlaylists> read(BytesView raw);
std::vector<TrackPlaylists> read(const ptxtree::Tree& tree);

// ---- the writer -------------------------------------------------------------------------------

struct Ask {
    Bytes track;
    std::vector<Bytes> names;
};
// The session with the alternates of every ask added, read back, and the log lines.
std::pair<Bytes, std::vector<std::string>> add_alts(BytesView raw_in, const std::vector<Ask>& asks);
struct Carried;
// The same on a session held in memory, which then holds the new session. With `made`, the
// bytes it puts in besides what the session held: each new block's, and the strips' new lists;
// with `carried`, what it leaves for a run after it, as run_unwritten leaves it.
std::vector<std::string> add_alts(ptxtree::Held& s, const std::vector<Ask>& asks, std::vector<Bytes>* made = nullptr,
                                  std::optional<Carried>* carried = nullptr);

// addalts IN.zud OUT.zud TRACK NAME [NAME ...] or addalts --read FILE.zud. Returns 0 (written,
// or listed), 1 (refused, nothing written) or 2 (usage, or OUT is IN).
int main(const std::vector<std::string>& argv);
// The tool's edit on a session held in memory (argv as main's: IN OUT TRACK NAME...; IN and OUT
// unread); Refuse where main refuses. `made` and `carried` as add_alts takes them.
void run_held(const std::vector<std::string>& argv, ptxtree::Held& s, std::vector<Bytes>* made = nullptr,
              std::optional<Carried>* carried = nullptr);

// The tool's edit on a held tree that runs before it have edited and not written, left unwritten
// too, for a caller that writes the tree once with their edits. The ids the tree holds are counted
// by `count` (as templatelib::scanned counts plain and the bytes the tree holds and plain does
// not); the new playlists are read back from the edited tree. IN's checks and those of the written
// session (check_written) are the caller's, made once the tree is written.
struct Unwritten {
    std::vector<const ptxtree::Block*> blocks;  // the blocks added, in order
    std::vector<Bytes> made;                    // as add_alts gives it
    int added = 0;                              // the count of blocks added
};
// The offset index model such a run installed, and the body and slots the tree's index then held;
// the tracks and strips it read, and the name list's run it read the tracks from.
struct Carried {
    blocks::Model model;
    Bytes body;
    ptxtree::Slots slots;
    Lists lists;
    Bytes names;
};
// With `carried`, the one such run left, taken where the tree's index still holds it (its body
// and slots unchanged, or its body as index_model_again finds it) and left as this run installs it;
// its tracks taken where the tree's name list is still the run they were read from.
Unwritten run_unwritten(const std::vector<std::string>& argv, ptxtree::Held& s, const templatelib::CountIds& count,
                        std::optional<Carried>* carried = nullptr);
// The checks of a session written after such runs: those of IN (its bytes walk, its pointer and
// index are usable and round-trip) and that it holds `blocks`.
void check_written(const ptxtree::Tree& t, int blocks);

}  // namespace addalts
