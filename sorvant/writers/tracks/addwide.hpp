#pragma once
// The wide track writer: an empty audio track of 3 to 8 channels (LCR, Quad, 5.0, 5.1, 7.0,
// 7.1) appended as a session's last track from its template, its main output pointed at a
// path where one is given; the clips of one interleaved file of that many channels put on
// it, clip k on the track's k-th playlist; the reader of every such track's playlists; and
// the tool `addwide`.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/writers/clips/addclip.hpp"
#include "sorvant/writers/clips/addclips.hpp"
#include "sorvant/writers/tracks/addtrack2.hpp"
#include "sorvant/writers/tracks/addwide_template.hpp"

namespace addwide {

using common::Bytes;
using common::BytesView;
using ptxtree::Block;

// Channel count to the layout written for it and the session's number for that layout.
struct Format {
    std::string name;
    unsigned number;
};
extern const std::map<int, Format> FORMATS;
// The channel counts of FORMATS, ascending: what the wide file reader accepts.
extern const addclip::Widths WIDTHS;

// The wide file reader: an interleaved audio file of 3 to 8 channels.
addclip::Wav wide_wav(const std::string& path);

// The clip-name suffix of channel k (from 0): ".A1" to ".A8".
Bytes suffix(int k);

// ---- templates ----------------------------------------------------------------------------------

struct Template {
    Bytes entry;
    templatelib::Blocks blocks;  // 0x251a, 0x251a, nch x 0x1052, 0x1014, 0x210b, 0x261c, 0x2589
    std::string what;          // "SOURCE, track 'NAME'"
};
// The template of an nch-channel track, with a main output or without, decoded, checked
// against its sizes and digests and parsed afresh on every call.
Template template_(int nch, bool out = false);
// The same from one stored template.
Template decode(const addwide_template::Template& t, int nch, std::string_view source);

// ---- the track's records ------------------------------------------------------------------------

// An I/O path: place, id, name, and for a sub-path the id of the path it belongs to (empty
// for none).
struct Output {
    unsigned place = 0;
    Bytes id;
    Bytes name;
    Bytes parent;
};
// Points a template strip's main output, and the copy of its path record, at `out`; the
// path id the template held.
Bytes set_output(Block* strip, const Output& out, unsigned fmt, const std::string& what);

// A channel list record (0x1014) in the plain form of nch channels.
struct Lay1014 {
    Bytes name;
    std::size_t q = 0;
    unsigned first = 0;
    Bytes id;
};
Lay1014 lay_1014(BytesView r, int nch, const std::string& what);

// The new track's values.
struct Values : addtrack2::TrackIds {
    std::vector<std::uint32_t> counters;
    std::vector<Bytes> guids;
    Bytes folder;  // a string list, as a strip's folder run holds it after its first four bytes
    std::optional<Output> out;
};
// Turns a template's entry and blocks (edited in place) into the new track's: the new
// name-list entry and the new strip's fields.
std::pair<Bytes, templatelib::StripFields> rewrite(const Bytes& entry, const templatelib::Blocks& blocks, int nch, const Values& V,
                                                 const std::string& what);

// ---- the track adder ------------------------------------------------------------------------------

struct TrackLog {
    int n = 0;  // IN's tracks
    Bytes name;
    int nch = 0;
    std::string format;
    std::vector<std::string> changed;
    std::string templ;
};
// The session with an empty nch-channel track appended as its last track. Raises Refuse;
// raw_in is never changed.
std::pair<Bytes, TrackLog> add_track(const Bytes& raw_in, const Bytes& new_name, int nch,
                                     const std::optional<Output>& out = std::nullopt);

// ---- the clip writer ------------------------------------------------------------------------------

using addclips::PartSpec;
struct ClipsLog {
    std::vector<std::string> changed;
    std::uint32_t fileno = 0;
    int nch = 0;
};
// The file's clips on the wide track: the file and its whole-file clips NAME.A1.. where the
// session does not hold it, the parts one clip a channel, placed on the track's playlists.
std::pair<Bytes, ClipsLog> add_clips(const Bytes& raw_in, const Bytes& track, const addclip::Wav& wav,
                                     const std::vector<PartSpec>& parts, bool autoclip = true);

// ---- the reader ------------------------------------------------------------------------------------

struct Row {
    Bytes name;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint64_t start = 0;
    std::uint32_t channel = 0;
    bool operator==(const Row&) const = default;
};
using Playlists = std::vector<std::vector<Row>>;
// Track name to its playlists, in the order of the channel list records.
using Listing = std::vector<std::pair<Bytes, Playlists>>;
// Every audio track of more than two channels with the rows of each playlist. Every length,
// count and number is checked against what holds it: a session it cannot read is refused.
Listing read(const Bytes& raw);
// Playlists as the refusals show them.
std::string playlists_text(const Playlists& p);

// ---- the tool ------------------------------------------------------------------------------------

// NAME=START+LENGTH[@POSITION[,POSITION...]]; none where a number is not whole.
std::optional<PartSpec> parse_part(const std::string& s);
// addwide IN.zud OUT.zud NAME AUDIO.wav PART [PART ...] [--manifest FILE] | --read FILE.zud;
// 0 written or listed, 1 refused, 2 usage or OUT that is IN.
int main(const std::vector<std::string>& argv);

}  // namespace addwide
