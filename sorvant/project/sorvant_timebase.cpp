// The track reader's timebase stage: a track whose REAPER timebase is beats becomes a
// tick-based track, unless a reason keeps it sample-based.
#include <algorithm>
#include <cmath>

#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_reading.hpp"

namespace sorvant {

using namespace reading;

namespace {

// An item with no slen and one whose slen is 0 both count as unstretched, so a value of 0 cannot
// hold a track back from ticks.
bool stretched(const ItemRec& it) { return it.slen && *it.slen != 0; }

}  // namespace

// Decides tr.ticks and then stamps or clears the tick name of each item. It reads tr.items,
// tr.alt_lanes and tr.flanes as they stand, so read_track calls it once the stages that fill them
// have run.
void Plan::plan_timebase(TrackRec& tr, const Node& t) {
    double beat = 0.0;
    if (auto b = t.first("BEAT"); b && !b->empty()) beat = num((*b)[0], "BEAT");
    // The fraction is cut off toward zero: 1.7 gives 1 and 2.9 gives 2, both beats, while 0.9
    // gives 0 and -1 stays -1, which leave the track in samples without a line.
    const long long beats = static_cast<long long>(std::trunc(beat));
    tr.ticks = false;
    if ((beats == 1 || beats == 2) && !tr.items.empty()) {
        // Recorded before the reasons are weighed: a track kept in samples still has its beats
        // value, which tells it from one whose timebase was not beats.
        tr.beats = static_cast<int>(beats);
        const bool any_stretched = std::any_of(tr.items.begin(), tr.items.end(), stretched);
        std::string reason;
        // The first reason that holds is the one named, so the switch hides the other two. An
        // empty reason is what lets the track become ticks.
        if (run->off("SORVANT_TICKS")) {
            reason = "SORVANT_TICKS=0";
        } else if (any_stretched && tempo && tempo->size() > 1 && run->off("SORVANT_TICKRAMP")) {
            reason = "it holds a stretched item and the project's tempo changes: a stretch map in ticks under a "
                     "changing tempo was not read";
        } else if (std::any_of(tr.alt_lanes.begin(), tr.alt_lanes.end(), [](const TrackRec& l) { return !l.items.empty(); }) ||
                   (tr.flanes && std::any_of(tr.flanes->begin(), tr.flanes->end(), [](const auto& l) { return !l.second.empty(); }))) {
            reason = "it holds take lanes or lanes that do not play, written as alternate playlists: alternate "
                     "playlists in ticks were not read";
        }
        if (!reason.empty()) {
            skip(tr.where, "its timebase is beats in the project (a tick-based track in Pro Tools): written "
                           "SAMPLE-based (" +
                               reason + "), so its clips stay where they are when the tempo is changed in Pro Tools");
        } else {
            tr.ticks = true;
            notes.push_back(tr.where +
                            ": its timebase is beats in the project: written as a TICK-based track, its clips placed "
                            "in bars and beats through the project's tempo map" +
                            (any_stretched ? ", its stretched clips with their maps in ticks (Elastic Audio: they "
                                             "follow a change of tempo in Pro Tools)"
                                           : ""));
        }
    }
    // The items follow the final choice: in ticks each carries the track's session name, otherwise
    // the mark is cleared so that none is left from an earlier stage.
    for (auto& it : tr.items) {
        if (tr.ticks) it.tick = tr.name;
        else it.tick.reset();
    }
}

}  // namespace sorvant
