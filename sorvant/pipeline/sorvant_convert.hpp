#pragma once
// The session writer pipeline: the empty template session carried through the session tools
// one step after another into a new session folder, written and read back against the Plan;
// and what its steps share: the tools run by their command line, the clip tools' arguments,
// the audio files a session names, converted copies, and REAPER's view of a movie.
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/files/filecopy.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/writers/clips/addara.hpp"
#include "sorvant/writers/tracks/addmaster.hpp"
#include "sorvant/writers/clips/setclips.hpp"
#include "sorvant/writers/routing/setfolder.hpp"

namespace addclips {
class Kept;
}

namespace sorvant {

using common::Bytes;

// ---- the pipeline and the entry points ------------------------------------------------------

// The writer pipeline behind the entry points: the session written into outdir and read back.
Converted convert(const PlanPtr& plan, const std::string& tmpl, const std::string& outdir, const std::string& name,
                  const std::string& work);
// The run's entry points (progress, the pipeline, the check text), read at each call; the
// pipeline and the check text it leaves empty made the converter's own.
EntryPoints& entry(Run& run);
// The audio files the written session names.
std::vector<const FileRec*> session_files(const Plan& plan);

// ---- session tools run by their command line ----------------------------------------------

// The tools the pipeline runs by their command line, in this process.
inline constexpr std::array<std::string_view, 4> CLIP_TOOLS = {"addclips", "addstereo", "addalts", "addfades"};
// The run's entries of the session tools, by name (Run::tools); a tool not built in has none.
// The names the run leaves out are given this converter's own.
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
// "--offline" and CHANNELS,RATE,BITS,FRAMES for a missing file; nothing otherwise.
std::vector<std::string> offline_arg(const FileRec& rec, std::int64_t rate);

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
// The master fader track's name: "Master 1", or "Master N" with the least N from 2 that no
// track, aux or MIDI track of the plan bears.
std::string master_track_name(const Plan& plan);
// The fade tool's FADE arguments of a fade plan, in its order: "in@PLACE+TOTAL:SHAPE",
// "out@PLACE-TOTAL:SHAPE", and for a crossfade "x@PLACE-BEFORE+AFTER:SHAPE".
std::vector<std::string> fade_args(const std::vector<FadeRec>& fades);
// A group's parts with their places, ordered by each part's earliest place.
std::vector<std::pair<PartKey, std::vector<std::int64_t>>> clip_parts(const ClipGroup& g);

// ---- the session's audio files and converted copies ------------------------------------------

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

// ---- the pipeline -------------------------------------------------------------------------

// One call of convert: the running state and the stages in their order. run() makes every
// stage; a test may make them one by one.
class Pipeline {
public:
    Pipeline(PlanPtr plan, std::string tmpl, std::string outdir, std::string name, std::string work);

    // "Audio Files" made and every file record given its copy.
    void audio_copies();
    // The template read and the plan's audio tracks added: step 0, checked by the adder.
    void audio_tracks();
    // The part clips of each track's own playlist, one clip tool run per file.
    void part_clips();
    // The clip runs of one playlist's items: the track's own, or one of its alternate playlists.
    void clip_runs(const TrackRec& tr, const std::vector<ItemRec>& items, const std::optional<std::string>& playlist);
    // Each track's alternate playlists made, then their clips put on them.
    void alt_playlists();
    // The main outputs of the tracks and aux tracks the plan writes without one taken away.
    void clear_outputs();
    // The 5.1 and 7.1 buses of the wide tracks that are heard, and their two returns each.
    void wide_buses();
    // The master fader track, with its fader and volume lane, as the session's last track.
    void master_fader();
    // Each wide track as the session's last track, its output the bus made for it, with its
    // clips; read back, then made tick-based where asked.
    void wide_tracks();
    // The two pan knobs of each mono track that an insert of two outputs makes stereo.
    void widened_knobs();
    // Elastic Audio on each track that holds a stretched clip, before any clip is added.
    void elastic_audio();
    // The mutes, locks and colours of the clip placements and the clip gains, in one edit.
    void clip_state();
    // The fades and crossfades of each track's written clips, one fade tool run per track.
    void fades();
    // From here on the session lives in memory: the newest step file read whole, the step
    // log begun, and the audio-track snapshot taken.
    void into_memory();
    // The strip steps: the mutes, the faders and pans and the Pan Depth; then the audio-track
    // snapshot the read-back proves them on.
    void strip_steps();
    // The buses beyond the empty session's that the aux tracks use, then the aux tracks.
    void buses_and_auxes();
    // The sends into the aux tracks with their automation, and the aux step file.
    void sends();
    // The sends that leave from the balance builds' aux tracks, once the builds have made them.
    void build_sends();
    // The tracks with a balance build: each sends into its bus and two mono aux tracks play the
    // bus's halves at their sides' places and levels.
    void balance_splits();
    // The master's pan built from "Bus 23-24" and two mono aux tracks, where nothing stands
    // against it; else the reason is named.
    void master_pan();
    // Each aux track's fader, knobs and mute, read back, then its automation.
    void aux_strips();
    // The audio tracks' automation: modes, mute lanes, the pan lanes of tracks without volume
    // automation, and the volume lanes with the pans of their tracks.
    void automation();
    // The pre-MIDI snapshot.
    void before_midi();
    // Each MIDI and instrument track as the session's last track, tick-based, with its strip,
    // patch and automation lanes.
    void midi_tracks();
    // The sends from instrument tracks, read back, then the main outputs of the MIDI tracks that
    // play through their sends only.
    void inst_sends();
    // Every MIDI clip in one call, read back against the plan; the colours of MIDI items told.
    void midi_clips();
    // Every planned insert, the master fader's last, in one run of the insert tool step, which
    // reads each back; no run where none is planned.
    void inserts();
    // Each instrument track's extra outputs into the aux tracks they feed, in name order.
    void plug_outputs();
    // Each instrument track's MIDI output at its own instrument, then the MIDI routes.
    void midi_outputs();
    // The display order every track is to stand in when the conversion ends.
    void order_plan();
    // The VCA masters added, then the session put in the planned order: one unit, the VCA
    // teaching undone on every exit.
    void vcas_and_order();
    // Each planned VCA master added as the session's last track.
    void vca_masters();
    // REAPER folders written as aux tracks made routing folders over the tracks after them.
    void folders();
    // The plan's mix groups, each with the VCA master it is assigned to.
    void groups();
    // The movie into "Video Files" and its video tracks, read back.
    void video();
    // The project's Melodyne edits into "ARA Data" and onto their clips, read back.
    void melodyne();
    // The session's colour coding.
    void color_scheme();
    // The session's folder lists made the session folder's.
    void session_paths();
    // The session file written and read back byte for byte; beside its name while audio is
    // still being copied.
    void write_session();
    // The copies made behind the steps awaited, then the session put under its name.
    void place_session();
    // The written session read back against the plan.
    void read_back();
    // The pre-MIDI snapshot's last track read as the master fader the plan asks for, or as none.
    void check_master() const;
    Converted result() const;
    // Every stage. A refusal while the session is held in memory drops the held session and
    // runs the session's stages again through their step files, which refuse as they always
    // have: the sentence is the literal steps' own.
    Converted run();

    const PlanPtr plan;
    const std::string tmpl, outdir, name, work;
    const std::string home;   // the folder the session names as its own: outdir, or where it goes when whole
    const std::string dst;    // the session file
    const std::string audio;  // the session's "Audio Files"

    Bytes raw;
    int step = 0;
    std::string cur;
    std::vector<ToolRun> runs;
    std::vector<std::string> mlog;
    std::vector<std::string> elog, clog;        // the Elastic Audio and clip state steps' lines
    std::vector<setclips::GainWant> gains;      // the clip gains asked of the clip state step
    Bytes tracks_raw;  // as the audio tracks stand, before any other kind of track
    // The master fader as the session held it before MIDI and instrument tracks, or what reading
    // it threw: the read-back judges it, so the session need not be kept till then.
    std::optional<addmaster::Master> premidi_master;
    std::exception_ptr premidi_fault;
    std::vector<setfolder::Want> folder_wants;  // the routing folders written
    std::vector<addinsert::Want> insert_wants;  // the insert list of the order plan, in its order

    std::string work_file(int k, std::string_view tail) const;

private:
    // One send into an aux track written and read back, then its automation; a build's send is
    // a mono send from one of its aux tracks.
    // An instrument's send leaves its automation to the caller; the slot written.
    int write_send(AuxRec& a, const SendEntry& s, bool build);
    // The stages after the audio copies.
    Converted session_steps();
    Converted steps_after_copies();
    // One clip tool run of the held session: in memory for the built-in part and stereo clip writers,
    // else through the tool's command line on a step file written for it.
    void run_held(const std::string& tool, const std::vector<std::string>& args, const std::string& next,
                  const std::string& what);

    bool literal;        // every step through its step file
    bool said = false;   // the writing stage's progress line sent
    // The large plain copies, made on a thread of their own behind stand-ins while the session's
    // steps run; the writing stage's progress line waits for them, as the steps did.
    std::vector<filecopy::Ahead> ahead;
    std::future<void> copying;
    bool writing_owed = false;
    std::string waiting;  // the written session beside its name, till the copies are whole
    // The copies behind the steps awaited: their failure thrown, else the owed progress line sent.
    void settle_copies();
    ptxtree::Held held;  // the session between the steps, when not literal
    // What the part clip runs on the held session keep from one run to the next.
    std::shared_ptr<addclips::Kept> clip_kept;
    // The step file of step 0 as the adder's check parsed it.
    Bytes checked_raw;
    ptxtree::TreePtr checked_tree;
};

}  // namespace sorvant
