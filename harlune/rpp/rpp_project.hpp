#pragma once
// The REAPER project of a conversion: the stages that write its text from the converted
// session (head, tempo, markers, master, routing, track blocks with their items, video,
// receive-only and solo tracks, close and post-passes) and the writing of the file, which
// lands under its name only when it is whole.
#include <string>

#include "harlune/stages/options.hpp"
#include "harlune/rpp/rpp_text.hpp"
#include "harlune/stages/conversion.hpp"

namespace zud {

// The file the project goes to: the -o path, else the session path with ".rpp" for its
// extension; without overwrite, an existing file's first free "stem (i).ext" instead (the
// message says so). Empty when every numbered name is taken.
std::string choose_output_path(const Conversion& s, const Options& o);

// The stages, in the order the project is written.
void write_project_head(Conversion& s, const Options& o, RppOut& out);
void write_tempo_envelope(Conversion& s, const Options& o, RppOut& out);
void write_markers(Conversion& s, RppOut& out);
void write_master(Conversion& s, RppOut& out);
void build_routing_maps(Conversion& s);
void build_keys_widths_folders(Conversion& s, const Options& o);
// Writes track i of out_tracks (head, routing, effects, envelopes, items, close).
void write_track(Conversion& s, const Options& o, RppOut& out, std::size_t i);
void write_video_tracks(Conversion& s, const Options& o, RppOut& out);
void write_receive_only_tracks(Conversion& s, RppOut& out);
// The Melodyne block (when its archives can be pooled) and the project's closing line.
void write_project_close(Conversion& s, RppOut& out);
// The post-passes on the finished text: video tracks to their place, master fader tracks.
void run_post_passes(Conversion& s, std::string& text);
// Whether the Pro Tools master fader becomes a track of its own, which every top-level track
// plays through (its plug-ins then run after its fader, as in Pro Tools); on a written
// project the track is made and its feeders counted.
void settle_master_track(Conversion& s, const Options& o);

// Writes the whole project for the converted session: CONVERTED, or REFUSED with the
// sentence printed when the file could not be written (nothing is left under its name).
int write_project(Conversion& s, const Options& o);

}  // namespace zud
