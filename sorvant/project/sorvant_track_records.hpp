#pragma once
// A track as the track reader reads it and the planners complete it, its fader and pan,
// and a track left out.

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "sorvant/project/sorvant_item_records.hpp"
#include "sorvant/project/sorvant_midi.hpp"
#include "sorvant/project/sorvant_records.hpp"

namespace sorvant {

// A track's fader and pan, holding only what differs from a new track.
struct Mix {
    std::optional<int> vol;  // tenths of a dB
    std::optional<int> pan, panl, panr;
};

struct TrackRec {
    int n = 0;
    std::string name;
    int width = 1;
    bool mute = false;
    Mix mix;
    std::optional<std::vector<FadeRec>> fades;
    std::vector<ItemRec> items;
    std::optional<std::vector<AltRec>> alts;
    bool ticks = false;          // written tick-based
    std::optional<int> beats;    // REAPER's beats timebase, 1 or 2, of a track with items
    // As the track reader reads the project; the planners turn them into the above.
    std::string where;
    double k = 1.0;  // the factor by which the pan law moves the fader
    double vol = 1.0, pan = 0.0;
    // The track's own pan law (VOLPAN field 2, a centre gain); none where it takes the project's.
    std::optional<double> own_law;
    std::pair<double, double> dual{-1.0, 1.0};
    std::optional<int> panmode;
    double swidth = 1.0;
    Strip strip;
    std::optional<std::array<int, 3>> rgb;
    int amode = 1;
    std::optional<LineRef> mainoff;
    std::optional<int> infolder;
    std::optional<std::tuple<long long, long long, std::vector<std::string>>> lanes;
    std::optional<std::string> instrument;
    std::vector<Insert> reaeq;
    std::optional<VolEnv> volenv;
    std::optional<Points> panenv, widthenv, muteenv;
    std::optional<std::map<std::string, Points>> dualenv;
    std::optional<std::vector<MidiClip>> midi;
    std::optional<std::vector<ItemRec>> wide;
    std::optional<std::map<int, std::vector<ItemRec>>> flanes;  // lanes that do not play
    std::optional<int> missing;
    int video_n = 0;
    bool wide_alone = false;
    std::optional<int> altwidth;
    // The item reader's: the track's Elastic Audio plug-in, and what a lane record carries.
    std::optional<std::string> elastic;
    bool is_lane = false;
    int lane = 0;
    std::optional<std::string> lname;
    std::shared_ptr<std::map<int, TrackRec>> lane_recs;  // the lane records behind flanes
    // Take lanes and muted items' lanes in the order made, and the items of several takes.
    std::vector<TrackRec> alt_lanes;
    std::vector<TakePending> takemsgs;
    // The mix planners': the gain the fader plays, the automation lanes (volume, one pan knob,
    // two pan knobs, mute), the pan written in place of REAPER's, and the not-written lines
    // that later planners may take back.
    double gain = 1.0;
    std::optional<Lane> vauto, pauto, mauto;
    std::optional<std::map<std::string, Lane>> pauto2;
    std::optional<int> law_pan;
    std::optional<double> envpan;  // the one pan a pan envelope holds throughout, as REAPER's
    std::optional<LineRef> dualskip, stpanskip, balskip, balenvskip;
    std::optional<Points> balenv;
    // REAPER's names of the stereo pan, width or dual pan envelopes that move its sides from where
    // the knobs put them ("Pan", "Width", "Pan (Left)", "Pan (Right)"); none where they hold still.
    std::vector<std::string_view> sides_moved_by;
    bool clear = false;  // the session writer removes its main output
    InsertList eq3;      // the inserts the insert planner gives the track
    // A layer track's number (2 on); the summed track's number on a part that plays into an aux
    // track; the chain split's aux tracks of a part whose chain goes on there.
    int layer = 0;
    std::optional<int> layerpart;
    std::optional<std::string> chainpart;
    std::vector<std::string> chainhops;
    // The two-sided build planner's: the build made, and the static and moving requests.
    std::optional<BuildRec> balsplit;
    std::optional<std::pair<SidePlace, SidePlace>> stpan_build;
    bool sides_clear = false;  // the build's two aux tracks are written with no main output
    bool folder_build = false;  // in a folder, which it feeds through its build's two aux tracks
    std::optional<StpanEnv> stpan_env;
    // The widening planner's: the notes the mix reader filed for a mono track, its envelope
    // snapshot and the plan of a widened track's envelope build; the stereo strip once widened.
    std::vector<std::size_t> mixnotes;
    std::optional<EnvSnap> envsnap;
    std::optional<WideEnvPlan> wenvplan;
    bool widened = false;
    std::optional<std::pair<int, int>> wide_knobs;
};

// An aux candidate for the track under the name: its fader, pan, mute, automation mode and
// volume and mute lanes.
AuxCand aux_cand(const TrackRec& tr, int n, const std::string& name, const std::string& where);

struct NotMade {
    int n = 0;
    std::string name;  // as the session would have named it
    std::string why;
    bool muted = false;
    std::string where;  // the track as the project names it
};

}  // namespace sorvant
