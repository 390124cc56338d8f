#pragma once
// The clip stages of a conversion between the placements and the track rows: which clip
// plays where several share a start, fades and crossfades onto clips, clip gain, Clip
// Effects and Melodyne links, the Melodyne documents beside the session, Elastic Audio and
// stretch markers, looped clips and overlapping clips.
#include "harlune/stages/options.hpp"
#include "harlune/stages/conversion.hpp"

namespace zud {

// One clip chosen per millisecond of start where no placement order settles it.
void clip_choice_stage(Conversion& s);
// Fade placements stored on the clips they sit on; crossfades lengthen both clips.
void fades_stage(Conversion& s);
// Clip gain levels and lines, group gain, Clip Effects and the Melodyne item of each clip.
void clip_gain_stage(Conversion& s);
// Reads and unpacks the Melodyne documents the session's records name (skipped with no_ara).
void melodyne_documents_stage(Conversion& s, const Options& o);

// Elastic Audio, step 1: the warp maps and the length each warped clip covers.
void warped_length_stage(Conversion& s);
// Steps 2 and 3, the placement copy and step 4 (common rate).
void stretch_markers_stage(Conversion& s);
void clip_pitch_stage(Conversion& s);
void placement_copy_stage(Conversion& s);
void common_rate_stage(Conversion& s, const Options& o);

// Looped clips: passes of clips looped a number of times and the lines of loops not
// carried (steps 1 and 2); loop lengths after the overlap stage (step 3).
void loop_passes_stage(Conversion& s);
void loop_length_stage(Conversion& s);

// Overlapping clips cut or muted as Pro Tools plays them.
void overlaps_stage(Conversion& s);
// The two cuts of the overlap stage.
void head_cut(Conversion& s, ClipItem& c, double x);
void tail_cut(ClipItem& c, double y);

}  // namespace zud
