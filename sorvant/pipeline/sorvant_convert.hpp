#pragma once
// The session writer pipeline: the empty template session carried through the session tools
// one step after another into a new session folder, written and read back against the Plan;
// the master fader's name and the fade tool's arguments its steps share.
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
#include "common/heap.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/files/filecopy.hpp"
#include "sorvant/pipeline/sorvant_tools.hpp"
#include "sorvant/pipeline/sorvant_written.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/writers/clips/addara.hpp"
#include "sorvant/writers/routing/addsend.hpp"
#include "sorvant/writers/tracks/addmaster.hpp"
#include "sorvant/writers/clips/setclips.hpp"
#include "sorvant/writers/routing/setfolder.hpp"
#include "sorvant/writers/tracks/colorscheme.hpp"

namespace addclips {
class Kept;
}

namespace sorvant {

struct FinalRead;

using common::Bytes;

// ---- the pipeline and the entry points ------------------------------------------------------

// The writer pipeline behind the entry points: the session written into outdir and read back.
Converted convert(const PlanPtr& plan, const std::string& tmpl, const std::string& outdir, const std::string& name,
                  const std::string& work);
// The run's entry points (progress, the pipeline, the check text), read at each call; the
// pipeline and the check text it leaves empty made the converter's own.
EntryPoints& entry(Run& run);

// ---- what the steps share -------------------------------------------------------------------

// The fade tool's FADE arguments of a fade plan, in its order: "in@PLACE+TOTAL:SHAPE",
// "out@PLACE-TOTAL:SHAPE", and for a crossfade "x@PLACE-BEFORE+AFTER:SHAPE".
std::vector<std::string> fade_args(const std::vector<FadeRec>& fades);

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
    // The clip runs of one playlist's items: the track's own, or its alternate playlist `alt`.
    void clip_runs(const TrackRec& tr, const std::vector<ItemRec>& items, const AltRec* alt);
    // The same, of the playlist's clips and parts as playlist_parts gives them.
    void clip_runs(const TrackRec& tr, PlaylistParts pp, const AltRec* alt);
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
    // The mutes, locks and colours of the clip placements and the clip gains, in one edit, of
    // the clips written as the plan stands.
    void clip_state(const WrittenClips& clips);
    // The fades and crossfades of each track's written clips, one fade tool run per track.
    void fades(const WrittenClips& clips);
    // From here on the session lives in memory: the newest step file read whole, the step
    // log begun, and the audio-track snapshot taken where `snapshot` (the strip steps, run next,
    // take their own: a copy taken here would only be freed as they begin, and they make the
    // held session's stored bytes only where they write on those).
    void into_memory(bool snapshot = true);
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
    // What the run wrote, its runs and log handed over: the last of the stages.
    Converted result();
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
    // The snapshot's plain form where no step after it changed the session: the colour scheme's
    // reading holds these bytes, and tracks_raw is empty till the read-back.
    common::SharedBytes tracks_plain;
    // The master fader as the session held it before MIDI and instrument tracks, or what reading
    // it threw: the read-back judges it, so the session need not be kept till then.
    std::optional<addmaster::Master> premidi_master;
    std::exception_ptr premidi_fault;
    // Whether the session before MIDI was the snapshot's very bytes: the master is read from the
    // read-back's parse of the snapshot then, not from a parse of its own.
    bool premidi_in_snapshot = false;
    std::vector<setfolder::Want> folder_wants;  // the routing folders written
    std::vector<addinsert::Want> insert_wants;  // the insert list of the order plan, in its order
    // The clips written of each playlist, worked out once the clip runs are over.
    WrittenClipsPtr clips_written;
    // Those, worked out again where the plan no longer holds what they were worked out from.
    const WrittenClips& written_now();
    // Those worked out beside the last stage's write of its clips, from the plan as it stood.
    WrittenClipsPtr clips_ahead;
    // The clips each playlist's clip runs were handed, until the written clips take them: the
    // steps from the runs to there change nothing of the plan the grouping reads.
    RunClips run_clips;

    std::string work_file(int k, std::string_view tail) const;

private:
    // One send into an aux track written and read back, then its automation; a build's send is
    // a mono send from one of its aux tracks.
    // An instrument's send leaves its automation to the caller; the slot written.
    int write_send(AuxRec& a, const SendEntry& s, bool build);
    // A send written into the tree, to be read back once the tree is written.
    struct SendDue {
        AuxRec* aux = nullptr;
        const SendEntry* send = nullptr;
        bool build = false;
        bool first = false;  // the aux's input set by it
        addsend::SendLog info;
    };
    SendDue put_send(ptxtree::Tree& tree, AuxRec& a, const SendEntry& s, bool build,
                     const std::vector<addsend::PathEntry>* paths = nullptr);
    // The tree the sends went into written as the session, read back, and each send found there.
    void sends_written(ptxtree::Tree& tree, const std::vector<SendDue>& due);
    // A written send's automation, on the session's bytes.
    void send_automation(const SendEntry& s, int slot);
    // The sends in their order: where the session is held in memory, those up to one with
    // automation written on one tree and read back together; else each as write_send writes it.
    void write_sends(const std::vector<std::pair<AuxRec*, const SendEntry*>>& list, bool build);
    // The stages after the audio copies.
    Converted session_steps();
    Converted steps_after_copies();
    // One clip tool run of the held session: in memory for the built-in part and stereo clip writers,
    // else through the tool's command line on a step file written for it.
    void run_held(const std::string& tool, std::vector<std::string> args, const std::string& next,
                  const std::string& what);
    // One stage of clip runs: every run draws its new ids from the digest of the session as the
    // stage began, so nothing a run writes depends on the bytes the run before it left. On the
    // held session the clip runs edit the one tree and it is written once, before another tool
    // runs and as the stage ends.
    // With clips_beside, the written clips are worked out beside the stage's write, for the steps
    // after the clip stages.
    void clip_stage(const std::function<void()>& stage, bool clips_beside = false);
    // The held tree the clip runs have edited since it was last written, written and checked.
    void write_clips(bool clips_beside = false);
    // That digest, in hexadecimal, made when the stage's first run asks for it.
    const std::string& stage_seed();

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
    // A held tree let go, its nodes ended on a thread of their own while the steps go on.
    std::future<void> dropping;
    // What the part clip runs on the held session keep from one run to the next.
    std::shared_ptr<addclips::Kept> clip_kept;
    // Once the clip runs are over, their keeping emptied of all but the audio files they read,
    // for the read-back.
    std::shared_ptr<addclips::Kept> clips_read;
    void clip_runs_over();
    std::string clip_seed;  // stage_seed's, while a clip stage runs
    // The plain bytes the held session held as the clip stage began: a session the stage wrote
    // holds others, and no digest was begun of them.
    std::weak_ptr<const Bytes> stage_plain;
    // Whether the process has grown enough since the heap's free pages were last counted.
    common::PeakGrowth free_pages_due{std::size_t(4) << 20};
    // The step file of step 0 as the adder's check parsed it.
    Bytes checked_raw;
    ptxtree::TreePtr checked_tree;
    // The read-back's reading of the final file, made from what the session paths' own read-back
    // read of it.
    std::shared_ptr<const FinalRead> final_read;
    // The session colorscheme wrote, plain, with its reading, for the session paths to write on.
    std::optional<colorscheme::Written> schemed;
    // A parse of the session kept for a step after the one that made it: the lanes' tree for the
    // master's reading (where `raw` still stores its plain bytes), and the colour scheme's for the
    // session paths, which write on the bytes it views.
    struct Reading {
        common::SharedBytes plain;  // the plain bytes parsed, which the tree views
        ptxtree::TreePtr tree;
    };
    std::optional<Reading> reading;
};

}  // namespace sorvant
