#pragma once
// What the pipeline's steps share: the tools run by their command line, the clip tools'
// arguments, the audio files a session names, converted copies, and REAPER's view of a movie.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sorvant/project/sorvant.hpp"

namespace sorvant {

// ---- session tools run by their command line ----------------------------------------------

// The tools the pipeline runs by their command line, in this process.
inline constexpr std::array<std::string_view, 4> CLIP_TOOLS = {"addclips", "addstereo", "addalts", "addfades"};
// The run's entries of the session tools, by name (Run::tools): the names the run leaves out
// are given this converter's own; a clip tool with an empty entry is a fault (logic_error).
std::map<std::string, ToolMain>& tool_entries(Run& run);

// Runs the tool in process on the arguments, everything it prints (on both streams) kept in
// out_txt; refuses when its status is not 0, naming the tool, the status and up to three
// lines that hold "REFUSED", "Error" or "FAIL". A name outside CLIP_TOOLS is a fault.
//
// The pipeline hands a tool its options first, then "--", then the session files, the
// audio file, the track and the parts: a value is the word after its option whatever it
// begins with, and nothing after "--" is read as an option, so no name from the project
// can pass for one.
void run_tool(Run& run, const std::string& tool, const std::vector<std::string>& args, const std::string& out_txt);

// ---- clip tool arguments ------------------------------------------------------------------

// One part of an audio file: items with equal keys are one clip placed several times.
struct PartKey {
    std::string name;  // the clip's name (label)
    std::int64_t start = 0;
    std::int64_t length = 0;
    std::optional<std::int64_t> slen;  // the file's samples a stretched clip covers
    std::vector<std::pair<std::int64_t, std::int64_t>> inner;
    double pitch = 0.0;
    bool operator==(const PartKey&) const = default;
};
PartKey part_key(const ItemRec& it);
// NAME=START+LENGTH[~PLAYED[~PLACE/FILESAMPLE]...[^SEMITONES]]@POSITION,...
std::string part_arg(const PartKey& key, std::vector<std::int64_t> places);
// The same, appended to s.
void append_part_arg(std::string& s, const PartKey& key, std::vector<std::int64_t> places);
// "--offline" and CHANNELS,RATE,BITS,FRAMES for a missing file; nothing otherwise.
std::vector<std::string> offline_arg(const FileRec& rec, std::int64_t rate);
// The name of a file's whole-file clip where the file the clip runs read is not the one the
// session's Audio Files would hold under base (a file named where it lies, or missing): the
// record's stem, which the plan made free of the stems of the session's other files. None where
// the file read bears that name itself.
std::optional<std::string> whole_name(const FileRec& rec);

// The file keys that items play, on the tracks' own and alternate playlists.
std::set<std::string> used_files(const Plan& plan);

// The items of one playlist that play one file (on one side of a split stereo item).
struct ClipGroup {
    std::string file;
    std::optional<int> side;
    std::vector<const ItemRec*> items;
    // The channel clips of split items, which the group's items point into.
    std::vector<std::shared_ptr<const ItemRec>> halves;
    // The playlist's item each of items is or is a channel of.
    std::vector<const ItemRec*> from;
};
// The groups of a playlist in the order their clips are added: by the earliest place of a
// group's items, then by side; ties keep the order the groups were met.
std::vector<ClipGroup> clip_groups(const std::vector<ItemRec>& items);
// Why this build leaves the clips of a group unwritten (its sentence for the not-written
// list: no clip tool for the file, or a clip without a name to hand on), or none.
std::optional<std::string> clips_unwritten(const Plan& plan, const ClipGroup& g);
// The clips of one playlist as this build writes them, the one rule the session writer, its
// read-back, the account and the check follow: the groups the clip tools are run on, and the
// not-written lines of the rest: the groups clips_unwritten leaves out (under the playlist's
// where), then each clip named after the whole-file clip of another file, then each clip that
// overlaps one before it on the lane (each under the clip's where).
struct PlaylistClips {
    std::vector<ClipGroup> groups;
    std::vector<NotWritten> unwritten;
};
PlaylistClips written_clips(const Plan& plan, const std::string& where, const std::vector<ItemRec>& items);
// A group's parts with their places, ordered by each part's earliest place.
std::vector<std::pair<PartKey, std::vector<std::int64_t>>> clip_parts(const ClipGroup& g);
// A playlist's clips as written_clips gives them, with the PART arguments of each of its groups
// (part_arg of clip_parts), in the groups' order: what the playlist's clip runs are handed. The
// arguments are held as one text, so that whoever works them out allocates none of the strings
// the runs keep.
struct PlaylistParts {
    PlaylistClips clips;
    std::string text;                 // every PART, one after another
    std::vector<std::size_t> ends;    // where each ends in text
    std::vector<std::size_t> groups;  // the count of PARTs up to the end of each group
    // The PARTs of the group'th group.
    std::vector<std::string> parts(std::size_t group) const;
};
PlaylistParts playlist_parts(const Plan& plan, const std::string& where, const std::vector<ItemRec>& items);

// ---- the session's audio files and converted copies ------------------------------------------

// The audio files the written session names.
std::vector<const FileRec*> session_files(const Plan& plan);
// Whether a file key names a render (a looped, reversed or flipped copy), not a plain file.
bool render_key(std::string_view key);

// The record's file written at the rate into its copy by the run's rate converter, its frames
// checked against the plan.
void convert_copy(const Run& run, FileRec& rec, std::int64_t rate);

// ---- video items as one video track -----------------------------------------------------------

using Placement = VideoPlacement;
// What REAPER shows of the movie's items on several tracks (track number, its items in
// order), as the placements of one track.
std::vector<Placement> reaper_view(const std::vector<std::pair<int, std::vector<Placement>>>& tracks);
// The placements of the view track the session puts first where the movie lies on two or more
// tracks and the run's switch allows it; none where the top track, which then plays, already
// holds what REAPER shows.
std::optional<std::vector<Placement>> view_track(const Plan& plan);
// The video tracks the session gets: the project's, and the view track where one is written.
std::size_t video_tracks(const Plan& plan);

}  // namespace sorvant
