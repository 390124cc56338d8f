// Whether a video item's own sound is written as an audio clip of the item, and, where it is
// not for a reason the user should know, the line that names it, once per movie.
#include <cmath>
#include <filesystem>
#include <string>

#include "common/text.hpp"
#include "sorvant/files/decode.hpp"
#include "sorvant/project/sorvant.hpp"

namespace sorvant {

namespace {

// The largest difference from 1.0 that still plays the movie at its own rate.
constexpr double RATE_TOLERANCE = 1e-09;

}  // namespace

// Returns true when the item's sound is to be written. A false answer comes without a line when no
// movie was found, it has no sound or the decoder cannot read it; otherwise the first reason that
// fits is named.
bool Plan::movie_sound(Node& it, const std::string& where) {
    // Takes the record away from the plan so that the next item cannot answer for this one's
    // movie. The reset is needed because a moved-from optional still holds a value.
    std::optional<MovieSeen> seen = std::move(vid_last);
    vid_last.reset();
    if (!seen || seen->path.empty()) return false;
    const std::string& path = seen->path;
    movie_cur = seen->info;
    if (seen->info && !seen->info->audio) return false;
    const std::string ext_of = addvideo::extension(path);
    bool ext = false;
    for (const auto& t : decode::MOVIE_TYPES)
        if (ext_of == t) ext = true;
    if (!seen->info && !ext) return false;

    const auto rate = it.first("PLAYRATE");
    double soffs = 0;
    // Read before a reason is chosen, so an offset that is no number refuses the item even where
    // the option leaves the sound out. A missing or empty one counts as 0.
    if (const auto so = it.first("SOFFS"); so && !so->empty()) soffs = num((*so)[0], "source offset");

    std::string reason;
    const char* keep = "export the video's audio to a WAV beside it and put that on a track";
    // The first branch that holds gives the reason: a video at rate 2 with the option on is named
    // for the option, not for its rate.
    if (const bool* no_audio = run->options.toggles.find("--no-video-audio"); no_audio && *no_audio) {
        reason = "REAPER plays it with the picture; NOT written, as \"Leave out the video's audio\" asks";
    } else if (!run->on("SORVANT_MOVIESOUND")) {
        reason = std::string("REAPER plays it with the picture; NOT written (Pro Tools' own import puts it on an "
                               "audio track; ") + keep + ")";
    } else if (!ext) {
        reason = std::string("REAPER plays it with the picture; NOT written (the audio of .mp4, .mov and .m4v "
                               "videos is decoded; ") + keep + ")";
    } else if (!decode::available(run->movie_decoder, "VIDEO")) {
        reason = std::string("REAPER plays it with the picture; NOT written (this system carries no decoder quorvel "
                               "uses for a video's audio; on Windows, Media Foundation decodes it; ") + keep + ")";
    } else if (rate && !rate->empty() && std::fabs(num((*rate)[0], "PLAYRATE") - 1.0) > RATE_TOLERANCE) {
        reason = "the video item plays at rate " + (*rate)[0] +
                   ": NOT written (where REAPER plays a video's audio at another rate was not measured)";
    } else if (soffs < 0) {
        reason = "the video item starts before its video file: NOT written (where REAPER starts a video's audio "
                   "then was not measured)";
    } else {
        // A movie not read before is tried here. Only whether the call throws matters, its result
        // is dropped.
        if (!seen->info) {
            try {
                (void)decode::info(run->movie_decoder, path, "VIDEO");
            } catch (const decode::ValueError&) {
                return false;
            }
        }
        return true;
    }
    // Keyed by the whole path, so files of one name in two folders each get a line. A later item
    // of the same movie adds none, even for another reason.
    if (movie_named.count(path)) return false;
    movie_named.insert(path);
    skip(where, "the AUDIO of its video " + std::filesystem::path(path).filename().string() + ": " + reason);
    return false;
}

void Plan::movie_sound_name(TrackRec& tr, std::set<std::string>& names, const std::string& where) {
    if (tr.items.empty()) return;
    // One item without a movie keeps the track's name. Past this loop the first item's movie can
    // be read without a check.
    for (const auto& r : tr.items)
        if (!r.movie || r.movie->empty()) return;
    if (tr.video_n == 0) return;
    if ((tr.midi && !tr.midi->empty()) || (tr.wide && !tr.wide->empty()) || (tr.flanes && !tr.flanes->empty()))
        return;
    if (!run->on("SORVANT_MOVIESOUND_NAME")) return;
    const std::string& movie = *tr.items.front().movie;
    std::string file = movie.substr(movie.rfind('/') == std::string::npos ? 0 : movie.rfind('/') + 1);
    const std::size_t lead = file.find_first_not_of('.');
    // A dot ends the name only after a character that is no dot: "clip.mp4" becomes "clip", while
    // ".hidden" stays whole.
    if (const std::size_t dot = file.rfind('.'); dot != std::string::npos && lead != std::string::npos && dot > lead)
        file.erase(dot);
    const std::string want = pt_name(file + ".1", where);
    if (want.empty()) return;
    std::string got = want;
    // Counts from 2 until a name is free: with "clip.1" taken, the track becomes "clip.1.2".
    for (int k = 2; names.count(got); ++k) got = want + "." + std::to_string(k);
    names.insert(got);
    // Made before the track is renamed, since it quotes the old name.
    notes.push_back(where + " holds the video only: its audio is written on an audio track named " + common::repr_text(got) +
                    ", as Pro Tools' own import names a video's audio, with the track's fader, pan, mute, plug-ins "
                    "and sends; its video track keeps the name " + common::repr_text(tr.name));
    tr.name = got;
}

}  // namespace sorvant
