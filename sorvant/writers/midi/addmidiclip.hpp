#pragma once
// The MIDI clip writer: MIDI clips of notes, controllers and system exclusive messages added
// to the tick-based MIDI and instrument tracks of a session by writing the session file; the
// placed MIDI clips of a session read back; the rebuild check of clip records and placements
// against a save; and the command line of the three.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/session/tracklists.hpp"
#include "sorvant/writers/midi/midichunk.hpp"

namespace addmidiclip {

using common::Bytes;
using common::BytesView;
using midichunk::Note;
using midichunk::Stream;
using midichunk::Sysex;
using midichunk::TICK;
using midichunk::ZERO;

// The fixed bytes between a clip record's fourth value and its GUID.
extern const Bytes TAIL;

// ---- encoders ----------------------------------------------------------------------------------

// The 0x2628 run of a clip. Refuses a length or start of more than 5 bytes, or a GUID of other
// than 16; a negative start or length, an `a` past a byte or an offset whose ZERO-based form
// does not fit 5 bytes is a common::Fault.
Bytes record(BytesView name, std::int64_t start, std::int64_t length, BytesView guid, std::int64_t a = 0, std::int64_t offset = 0,
             bool ticks = true);
// The 35-byte 0x104f run of a placement; a value that does not fit its field is a common::Fault.
Bytes placement(std::int64_t index, std::int64_t start, bool ticks = true, bool mute = false, std::int64_t color = -2);
// A version-4 GUID from SHA-256 of seed and a counter: no 0x5a, not in plain, not in taken.
Bytes guid_for(BytesView seed, BytesView plain, const std::vector<Bytes>& taken);

// ---- windows and flags ---------------------------------------------------------------------------

// What a clip that shows its chunk from off for length holds of the chunk's events, each at its
// position less off, sorted; streams left without events dropped.
struct Shown {
    std::vector<Note> notes;
    std::vector<Stream> streams;
    std::vector<Sysex> sysex;
    bool operator==(const Shown&) const = default;
};
Shown visible(const std::vector<Note>& notes, const std::vector<Stream>& streams, const std::vector<Sysex>& sysex, std::int64_t off,
              std::int64_t length);
// The 11-byte runs of track i's two 0x251a blocks whose byte 6 says the track holds clips (the
// tree's own runs).
std::array<ptxtree::Raw*, 2> flag_runs(const tracklists::Lists& S, std::size_t i);

// ---- the adder ---------------------------------------------------------------------------------

// One clip wanted: its track and name as stored, its start and length in ticks, its events
// with positions from its chunk's start, where in the chunk it begins, its mute, its muted
// notes (each one of its notes) and its colour (-2 for none).
struct Want {
    Bytes track;
    Bytes name;
    std::int64_t start = 0;
    std::int64_t length = 0;
    std::vector<Note> notes;
    std::vector<Stream> streams;
    std::vector<Sysex> sysex;
    std::int64_t off = 0;
    bool muted = false;
    std::vector<Note> mnotes;
    std::int64_t color = -2;
};

// The new session file and one log line a clip, every clip written and read back as asked.
// Raises Refuse; raw_in is never changed.
std::pair<Bytes, std::vector<std::string>> add_clips(const Bytes& raw_in, const std::vector<Want>& wants);

// ---- the reader --------------------------------------------------------------------------------

// One placement of a clip. The events are absent where the clip's chunk is of a form the chunk
// reader does not take.
struct Placed {
    Bytes name;
    Bytes track;
    std::int64_t start = 0;
    std::int64_t length = 0;
    std::int64_t offset = 0;
    bool ticks = true;
    std::optional<std::vector<Note>> notes;
    std::optional<std::vector<Stream>> streams;
    std::optional<std::vector<Sysex>> sysex;
    bool mute = false;
    std::optional<std::vector<Note>> mnotes;
    int color = -2;
};
// Every placement of the session, playlist by playlist as stored. Refuses a placement naming a
// clip past the list, a clip naming a chunk past the block and a placement run too short.
std::vector<Placed> read(const Bytes& raw);

// ---- the rebuild check -------------------------------------------------------------------------

// Every clip record and placement of the save built again by the encoders and compared; prints
// what differs and a summary line; the number that differ.
int check(const std::string& path);

// addmidiclip IN OUT TRACK NAME START LENGTH NOTE ... | --check FILE ... | --read FILE.
int main(const std::vector<std::string>& argv);

}  // namespace addmidiclip
