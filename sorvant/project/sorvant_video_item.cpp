// The video item planner: an item that plays a movie becomes one placement of the session's
// one movie on its video track, in whole frames of the movie at its own rate.
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/writers/video/addvideo.hpp"
#include "sorvant/writers/timeline/settc.hpp"

namespace sorvant {

namespace {

namespace fs = std::filesystem;
using common::cfmt;

// The error_code overload makes a path that cannot be examined count as not regular instead of
// throwing.
bool regular(const std::string& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

std::string file_name(const std::string& p) { return fs::path(p).filename().string(); }

// The first token of a line, "0" where the line or its token is missing.
std::string token_or_zero(const Node& n, std::string_view key) {
    // first() drops the key itself, so index 0 is the first value after it.
    auto t = n.first(key);
    return t && !t->empty() ? (*t)[0] : std::string("0");
}

// To the nearest whole frame, ties to even.
std::int64_t frame(double v) { return static_cast<std::int64_t>(std::nearbyint(v)); }

}  // namespace

// Ends in one of three ways: Omit is thrown for an item that cannot be written, a file that is not
// found is recorded and the call returns, or one placement is added under tr.n. Every Omit comes
// before the first change to video, so a refused item leaves neither a movie nor an empty track
// behind.
void Plan::read_video_item(TrackRec& tr, Node& it, Node& src, const std::string& where, const std::string&) {
    auto file = src.first("FILE");
    if (!file || file->empty() || (*file)[0].empty()) throw Omit(where + ": a video item with no FILE");
    std::string path = media_path((*file)[0]);
    if (!regular(path))
        for (const std::string& dir : finds) {
            // Only the file's name is looked for, directly in each directory of finds, and the
            // first match wins. With no match path stays as media_path gave it, and that is the
            // path recorded as missing.
            const fs::path cand = fs::path(dir) / file_name(path);
            if (regular(cand.string())) {
                path = fs::absolute(cand).string();
                break;
            }
        }
    if (!regular(path)) {
        // Items that need the same absent file gather under one path.
        missing[path].push_back(where);
        offline_out[where] =
            "the item is not in the session: a video file is copied into the session's Video Files folder, which "
            "needs the file";
        was_missing = true;
        return;
    }
    // Set before the checks below, so a refused item's file is still known here; its facts stay
    // empty until movie_info has returned.
    vid_last = LastMovie{path, std::nullopt};
    const std::string name = file_name(path);
    if (auto why = addvideo::kind_refused(path)) throw Omit(where + ": a video item of " + name + ", " + *why + ": not written");
    addvideo::Facts info;
    try {
        info = addvideo::movie_info(path);
    } catch (const addvideo::MovieUnread& e) {
        throw Omit(where + ": a video item whose video file " + name + " was not read (" + e.what() + ")");
    }
    vid_last->info = info;
    if (auto why = addvideo::info_refused(path, info)) throw Omit(where + ": a video item of " + name + ", " + *why + ": not written");
    // video is set only by an item that passed every check, so a refused first item does not fix
    // which file is the session's movie.
    if (video && video->path != path)
        throw Omit(where + ": a second video file, " + name + " (one video file a session was taught; " +
                   file_name(video->path) + " is on the video track)");
    if (auto rate = it.first("PLAYRATE"); rate && !rate->empty() && std::fabs(num((*rate)[0], "PLAYRATE") - 1.0) > 1e-9)
        throw Omit(where + ": a video item played at rate " + (*rate)[0] + " (not written)");
    // The cast drops any fraction, so only a value of 1 or more, or -1 or less, counts as muted.
    if (auto m = it.first("MUTE"); m && !m->empty() && static_cast<long long>(num((*m)[0], "item MUTE")) != 0)
        throw Omit(where + ": a MUTED video item (not written: a muted video clip was not taught)");

    const double pos = num(token_or_zero(it, "POSITION"), "position");
    const double len_s = num(token_or_zero(it, "LENGTH"), "length");
    const double soffs = num(token_or_zero(it, "SOFFS"), "source offset");
    const double fps = info.fps;
    const std::int64_t frames = info.frames;
    // At 25 fps an offset of 0.5 s is 12.5 frames and becomes 12, while 1.5 s is 37.5 and becomes
    // 38.
    const std::int64_t offset = frame(soffs * fps);
    std::int64_t length = frame(len_s * fps);
    // An offset equal to frames has no picture left to show, and a length of 0.01 s at 25 fps
    // rounds to 0 frames. Past this check at least one frame remains, so the trim below cannot
    // give an empty clip.
    if (offset < 0 || offset >= frames || length <= 0)
        throw Omit(where + cfmt(": a video item that plays %.3f s from %.3f s of a %.3f s video (before its start or past "
                                "its end: not written)",
                                len_s, soffs, static_cast<double>(frames) / fps));
    // With 100 frames, offset 90 and length 25, the item runs 15 frames over and the clip keeps
    // 10.
    if (offset + length > frames) {
        skip(where,
             cfmt("the video item runs %lld frame(s) past its video's end: the clip ends with the video",
                  static_cast<long long>(offset + length - frames)),
             DIFF);
        length = frames - offset;
    }
    // The length is rounded afresh here because length may have been trimmed above, which would
    // otherwise look like a length between two frames.
    if (std::fabs(soffs * fps - static_cast<double>(offset)) > 1e-6 ||
        std::fabs(len_s * fps - std::nearbyint(len_s * fps)) > 1e-6)
        skip(where,
             cfmt("the video item's offset or length lies between two frames: the clip is the nearest whole frames "
                  "(%lld from %lld)",
                  static_cast<long long>(length), static_cast<long long>(offset)),
             DIFF);
    // A position just below zero can still round to frame 0 and pass: -0.01 s at 25 fps is -0.25
    // frames.
    const std::int64_t start = frame(pos * fps);
    if (start < 0) throw Omit(where + ": a video item before the session's start");

    // Only the first accepted item gets here, so the notes on the file and its rate appear once a
    // session.
    if (!video) {
        video = VideoRec{path, info, {}};
        notes.push_back(where + cfmt(": its video file %s (%lld x %lld, %g fps, %lld frames) is written on a VIDEO track, "
                                     "the session's last track, named after this track (%s, or %s where an audio or MIDI "
                                     "track has that name), the video file copied into the session's Video Files",
                                     name.c_str(), static_cast<long long>(info.width),
                                     static_cast<long long>(info.height), fps, static_cast<long long>(frames),
                                     common::repr_text(tr.name).c_str(), common::repr_text(tr.name + " video").c_str()));
        // Without a project timecode the rate is looked up as "30", and a name that rate_of does
        // not know counts as 30 fps.
        const settc::Rate* r = settc::rate_of(tc ? tc->first : std::string("30"));
        const double tc_fps = r ? static_cast<double>(r->fps_num) / static_cast<double>(r->fps_den) : 30.0;
        if (std::fabs(fps - tc_fps) > 0.005 && run->on("SORVANT_VIDEOTCNOTE"))
            notes.push_back(where + cfmt(": the video runs at %g fps and the project's timecode at %.3f fps: the session "
                                         "keeps the project's timecode rate, as REAPER does, and places the video in its "
                                         "own frames; Pro Tools shows the video's rate in red where the two differ",
                                         fps, tc_fps));
    }
    // Asked before the next line, since operator[] adds the entry and the track would then never
    // look new.
    const bool is_new = !video->tracks.contains(tr.n);
    VideoTrack& entry = video->tracks[tr.n];
    if (is_new) entry.name = tr.name;
    // starts is empty only until the track's first placement is pushed below, so this is reported
    // once for each further track and must stay ahead of the push.
    if (video->tracks.size() > 1 && entry.starts.empty() && !run->on("SORVANT_VIDEOVIEW"))
        skip(where,
             "a second REAPER track with the video: written as another VIDEO track whose picture does NOT play (Pro "
             "Tools plays one video track's picture; Pro Tools Studio shows that track only and keeps this one in the "
             "session)",
             DIFF);
    entry.starts.push_back({start, offset, length});
    tr.video_n += 1;
    // An item at 1.01 s and 25 fps lies at frame 25.25: it is placed at frame 25, which is
    // 1.000000 s, and the shift is reported.
    if (std::fabs(pos * fps - static_cast<double>(start)) > 1e-6)
        skip(where,
             cfmt("the video placed at frame %lld (%.6f s): the item starts at %.6f s, between two frames",
                  static_cast<long long>(start), static_cast<double>(start) / fps, pos),
             DIFF);
}

}  // namespace sorvant
