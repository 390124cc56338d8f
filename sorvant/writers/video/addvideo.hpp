#pragma once
// The video track writer: which movies are written (container, codec, MXF pattern), the
// movie's facts and place, the picture rate and the session's video format, the MXF identity
// of a file record, the video track template and its rewrite, the movie's file, clip and
// placement records, the adder that puts one video track playing one movie into a session,
// the reader of a session's video tracks and the addvideo tool.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/session/tracklists.hpp"

namespace addvideo {

using blocks::Refuse;
using common::Bytes;
using common::BytesView;
using ptxtree::Block;
using ptxtree::Raw;
using ptxtree::Tree;

// ---- movie acceptance, facts and place ------------------------------------------------------

// A movie that could not be read: the reason, which each caller words its own sentence around.
class MovieUnread : public std::runtime_error {
public:
    explicit MovieUnread(const std::string& reason) : std::runtime_error(reason) {}
};

// What the session's records need of a movie. The MXF fields are set for an MXF movie only.
struct Facts {
    std::string codec;
    double fps = 0;
    std::int64_t frames = 0;
    std::int64_t width = 0, height = 0;
    std::optional<std::string> pattern;
    std::optional<Bytes> material_umid, source_umid;
    // The movie holds a sound track (the MP4/QuickTime reader's finding; MXF: never).
    bool audio = false;
    double movie_seconds = 0;
};

// The containers taught, by lower-case extension, with the file type code of the path tree.
extern const std::map<std::string, Bytes> TYPES;
// The codecs taught, by code, with the name sentences give them.
extern const std::map<std::string, std::string> CODECS;

// The extension of a path's last component from its last "." on, lower-cased; empty when the
// component has none (dots at its very start begin none).
std::string extension(const std::string& path);
// Why the container (and the codec, when one is given) is not one written; none when it is.
std::optional<std::string> kind_refused(const std::string& path, const std::optional<std::string>& codec = std::nullopt);
// Why a movie that was read is not written (its codec, its MXF pattern); none when it is.
std::optional<std::string> info_refused(const std::string& path, const Facts& info);

// The readers of movie facts: the MP4/QuickTime boxes' and the MXF header metadata's. A failure
// to read is any error, whose text is the reason.
using FactsReader = std::function<Facts(const std::string& path)>;
Facts read_mp4(const std::string& path);
Facts read_mxf(const std::string& path);
struct MovieReaders {
    FactsReader mp4 = read_mp4;
    FactsReader mxf = read_mxf;
};
// The facts of the movie at path (the MXF reader for a ".mxf" path in any case, else the MP4
// one); any failure of the reader becomes MovieUnread with its text.
Facts movie_info(const std::string& path, const MovieReaders& readers = {});

// Where the movie's file lies as a session names it.
struct Location {
    Bytes root, volroot;
    std::vector<Bytes> folders;
    Bytes name, stem;
    Bytes label, serial;  // serial: 4 bytes
};
Location locate_video(const std::string& path);

// ---- picture rate and video format ------------------------------------------------------------

// (numerator, denominator) of a whole rate (over 1000) or of the 1001 family; none otherwise.
std::optional<std::pair<std::int64_t, std::int64_t>> rate_fraction(double fps);
// The double a session stores for a picture rate: k / 1.001 for the 1001 family, else fps.
double pt_rate(double fps);
// The session's video format (0x270a) set from the movie's size and rate; what was written,
// none when the format is not one whose codes are known (nothing is looked at then).
std::optional<std::string> set_video_format(Tree& tree, const Facts& info);

// ---- MXF identity -------------------------------------------------------------------------------

// 8 bytes b0..b7 as b3 b2 b1 b0 b5 b4 b7 b6.
Bytes guid_order(BytesView m8);
// A 32-byte basic UMID with the first half of its material number in GUID order.
Bytes pt_umid(BytesView u);
// The template's .mp4 form of 0x1002 rewritten as an MXF movie's, from its two package UMIDs.
void mxf_labels(Block* b1002, const Facts& info, const std::string& what);

// ---- template and track blocks ----------------------------------------------------------------

// The template decoded afresh: the name-list entry, the eight blocks 0x251a, 0x251a, 0x210b,
// 0x2623, 0x2589, 0x1053, 0x262d, 0x1005 (the caller's to edit) and the label of its save.
struct Template {
    Bytes entry;
    templatelib::Blocks blocks;
    std::string source;
};
Template template_();

// The runs of a video strip that hold one track's fields; the strip's own objects.
struct StripParts {
    Block* b2619 = nullptr;
    Raw* f1 = nullptr;   // the 22-byte flag run
    Raw* f2 = nullptr;   // the 13-byte flag run
    Raw* idx = nullptr;  // the track's position from 1
};
StripParts strip_parts(Block* strip, const std::string& what);

// A clip of the movie: its name and its range in frames.
struct Clip {
    Bytes name;
    std::int64_t offset = 0, length = 0;
    bool operator==(const Clip&) const = default;
};

// A new video track's values.
struct Values {
    Bytes name;
    Bytes tid;  // 12 bytes
    std::uint32_t idx210 = 0;
    unsigned n = 0;
    Bytes seed;
    std::vector<Clip> clips;
    std::vector<std::pair<std::int64_t, std::int64_t>> placed;  // (start, clip number)
};
// Rewrites the template's five track blocks in place for the new track, unselected; its
// name-list entry.
Bytes rewrite(const Bytes& entry, const templatelib::Blocks& blocks, const Values& V, const std::string& what);

// The kinds given with video tracks taught (kind 8, strip 0x2623, after every other kind).
tracklists::Kinds taught(const tracklists::Kinds& kinds = tracklists::Kinds());

// ---- movie file and clip records ------------------------------------------------------------

// The bytes that hold v (0 for 0).
int nbytes(std::uint64_t v);
// A video clip's record run, in the whole-movie form or the part form.
Bytes clip_record(BytesView tpl_rest, BytesView name, std::int64_t off, std::int64_t length, std::int64_t frames, BytesView cid);
// (name, offset, length) of a clip record run.
Clip read_clip(BytesView r);

// The three records of one movie on one track.
struct Records {
    templatelib::BlockPtr b1053;
    templatelib::Blocks clips;  // one new 0x262d per clip of V.clips
    templatelib::BlockPtr b1005;
};
// Built from the template's last three blocks (taken out of `blocks`).
Records movie_records(templatelib::Blocks& blocks, const Values& V, const Facts& info, const std::string& mov,
                      std::size_t nstarts, const std::string& what);

// ---- the adder -----------------------------------------------------------------------------------

// A placement in the movie's frames: the whole movie at `start`, or the part of `length` frames
// from `offset` (both set or neither).
struct Placement {
    std::int64_t start = 0;
    std::optional<std::int64_t> offset, length;
    bool operator==(const Placement&) const = default;
};

// What adding one video track did.
struct Log {
    int n = 0;  // IN's tracks; the new track's number from 0
    Bytes name;
    Facts info;
    std::vector<std::string> changed;
    std::string templ;
};
// The session file with one video track playing the movie at `mov` at `starts` as its last
// track; IN's lists are read with the kinds given and video tracks.
std::pair<Bytes, Log> add_video(BytesView raw_in, const Bytes& name, const std::string& mov, const std::vector<Placement>& starts,
                                const tracklists::Kinds& kinds = tracklists::Kinds());

// ---- the reader and the tool ------------------------------------------------------------------

// One video track: its name, (rate, frames) of the session's first movie record, and its
// placements in stored order, a whole-movie one as its bare start.
struct VideoTrack {
    Bytes name;
    std::optional<std::pair<double, std::uint32_t>> movie;
    std::vector<Placement> placements;
    bool operator==(const VideoTrack&) const = default;
};
std::vector<VideoTrack> read(BytesView raw);

// The addvideo tool: argv with the program's name first; the exit status.
int main(const std::vector<std::string>& argv);

}  // namespace addvideo
