#pragma once
// What the written session holds, by the rules the pipeline's steps follow: the clips written
// on each track and the files they play, and every setting the plan read that no step of
// this build writes, filed as not written. The pipeline, the check and the account all count
// and tell from here, so that each says the same.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sorvant/pipeline/sorvant_tools.hpp"
#include "sorvant/project/sorvant.hpp"

namespace addmidi {
struct MidiLevel;
}

namespace sorvant {

// The items of the track's own playlist that are written as clips, in the playlist's order.
std::vector<const ItemRec*> written_items(const Plan& plan, const TrackRec& tr);
// The written items of a track's playlists by the playlist's name: its own first, then its
// alternate ones (none of theirs where they are not written).
using PlaylistItems = std::vector<std::pair<std::string, std::vector<const ItemRec*>>>;
// The clips of every playlist of the plan's tracks as written_clips gives them, with the items
// of each that are written, worked out once after the clip runs for the steps that read them
// again: the clip state step, the fades, the not-written list, the read-back, the account and
// the report. It keeps the fingerprint of what it was worked out from (each playlist's items,
// the files, whether the alternate playlists are written), and holds for a plan only while
// that is the same.
// The clips the clip runs were handed, by track: its own playlist's, then each alternate one's;
// none for a playlist no clip run was made for.
using RunClips = std::vector<std::vector<std::optional<PlaylistClips>>>;
class WrittenClips {
public:
    // With `runs`, the clips of the plan as it stands that the clip runs were handed: those are
    // taken as they are, the rest worked out.
    explicit WrittenClips(const Plan& plan, RunClips runs = {});
    // Whether the plan's tracks, items and files are still those this was worked out from.
    bool made_from(const Plan& plan) const { return stamp_ == stamp(plan); }
    // Of the track's own playlist, or of one of its alternate playlists (tr and alt the plan's own).
    const PlaylistClips& clips(const Plan& plan, const TrackRec& tr) const;
    const PlaylistClips& clips(const Plan& plan, const TrackRec& tr, const AltRec& alt) const;
    // The written items of the track's playlists.
    const PlaylistItems& playlists(const Plan& plan, const TrackRec& tr) const;

    // What the grouping reads of the plan, hashed.
    static std::uint64_t stamp(const Plan& plan);

private:
    struct Track {
        std::vector<PlaylistClips> clips;  // its own playlist's, then each alternate one's
        PlaylistItems lists;
    };
    const Track& track(const Plan& plan, const TrackRec& tr) const;
    std::vector<Track> tracks_;
    std::uint64_t stamp_ = 0;
};
using WrittenClipsPtr = std::shared_ptr<const WrittenClips>;
// held, where it was worked out from the plan as it stands; else the plan's written clips
// worked out now.
WrittenClipsPtr written_clips_of(const Plan& plan, WrittenClipsPtr held = {}, RunClips runs = {});

// The palette index written for a clip of playlist `list` of them: none for a clip of no colour
// of its own, nor, on an alternate playlist, for one in the colour Pro Tools shows it in without
// one: the most frequent own colour of the clips of its file on the track's own playlist (the
// smallest of equal counts).
std::optional<int> written_color(const PlaylistItems& lists, std::size_t list, const ItemRec& it);
// The fades of the track's fade plan whose clips are written: a fade in on a written clip that
// starts at its place, a fade out on one that ends there, a crossfade between two written clips
// that meet there.
std::vector<FadeRec> written_fades(const Plan& plan, const TrackRec& tr);
// The keys of the audio files that the written clips play.
std::set<std::string> written_files(const Plan& plan);
// The same by the written clips worked out once; with alt, for one of the track's alternate
// playlists.
std::vector<FadeRec> written_fades(const Plan& plan, const WrittenClips& w, const TrackRec& tr);
std::vector<FadeRec> written_fades(const Plan& plan, const WrittenClips& w, const TrackRec& tr, const AltRec& alt);
std::set<std::string> written_files(const Plan& plan, const WrittenClips& w);

// The number of the last mono or stereo track: wide tracks stand no higher.
int last_audio_track(const Plan& plan);
// (where, what) of each wide track that the order puts below the last mono or stereo track, away
// from its place in the project.
std::vector<std::pair<std::string, std::string>> moved_wides(const Plan& plan);
// Why the master's pan is not built, from the plan alone; none where it may be.
inline constexpr std::string_view MASTER_PAN_NOT_BUILT = "its pan is NOT built from aux tracks: ";
std::optional<std::string> master_pan_reason(const Plan& p);
// Files the lines of what this build does not write into the plan's not-written list, each
// once: the clips the session writer leaves out, the master fader, and the settings the plan
// read that no step of this build writes (the mix and views of each track, its automation, the
// items of its other takes and of lanes that do not play, and the project's memory locations, tempo, meter and timecode; each
// line names what stays as a new session has it), the wide tracks the order moves down and a
// master's pan that is not built;
// the plan's lines that say such a setting is written in a changed form are taken out.
// held is used where it was worked out from the plan as it stands.
void file_unwritten(Plan& plan, const WrittenClipsPtr& held = {});
// The same with the clips written, worked out from the plan as it stands.
void file_unwritten(Plan& plan, const WrittenClips& clips);

// A MIDI or instrument track whose strip sends `level` when playback starts (none where the strip
// is not of the form taught): where a sounding clip of it does not open on a CC 7 and a CC 10 of
// its own, the line of that volume and pan, filed once as written differently.
void file_midi_level(Plan& plan, const MidiTrackRec& m, const std::optional<addmidi::MidiLevel>& level);

// The line, or the note, filed once: a step run again on the literal road files nothing twice.
void skip_once(Plan& p, const std::string& where, const std::string& what, std::string_view kind = {});
void note_once(Plan& p, const std::string& text);
// An item's own colour as its clip's, with the item's place text.
struct OwnColor {
    const std::string* where;
    const ClipColor* color;
};
// The own colours of one track's written items (`noun` "item(s)" or "MIDI item(s)"): the gray
// ones filed as written differently, each written farther than ptcolors::NAMED_DE from its
// item's colour filed as written differently under its item, and a note of how all were written.
void tell_colors(Plan& p, const std::string& where, const std::vector<OwnColor>& cols, std::string_view noun);

// The master fader track's name: "Master 1", or "Master N" with the least N from 2 that no
// track, aux or MIDI track of the plan bears.
std::string master_track_name(const Plan& plan);

}  // namespace sorvant
