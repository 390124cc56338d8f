/*
 * Builds the text of one REAPER project from the conversion state and puts it on disk in one step.
 * write_project drives the work: it settles the theme and the output name, lets the writers append
 * to one RppOut in file order, runs the passes that rearrange the finished text, and hands the
 * result to commit_file. The steps share ConversionState and its ProjectState. A stop flag, set by
 * SIGTERM or request_project_stop, is polled between tracks and between blocks of output, so a
 * stopped conversion puts no new project under the output name.
 */
#include "harlune/rpp_project.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "harlune/media.hpp"
#include "harlune/rpp_colors.hpp"
#include "harlune/rpp_envelope.hpp"
#include "harlune/rpp_lines.hpp"
#include "harlune/rpp_post.hpp"
#include "harlune/views.hpp"

namespace zud {

namespace {

// A signal handler writes this, hence volatile sig_atomic_t and a handler that does nothing but
// set it.
volatile std::sig_atomic_t stop_flag = 0;

extern "C" void on_terminate(int) { stop_flag = 1; }

// SIGTERM asks the write to stop while the project is being made; the earlier handling
// comes back afterwards.
class TerminateGuard {
public:
    TerminateGuard() {
        // Clearing the flag here means that a stop requested before the guard exists is forgotten.
        stop_flag = 0;
        // The empty braces leave sa_flags at 0, without SA_RESTART, so a blocked write can return
        // EINTR and commit_file gets to see the flag.
        struct sigaction sa {};
        sa.sa_handler = on_terminate;
        sigemptyset(&sa.sa_mask);
        installed_ = ::sigaction(SIGTERM, &sa, &old_) == 0;
    }
    ~TerminateGuard() {
        if (installed_) ::sigaction(SIGTERM, &old_, nullptr);
    }
    TerminateGuard(const TerminateGuard&) = delete;
    TerminateGuard& operator=(const TerminateGuard&) = delete;

private:
    struct sigaction old_ {};
    bool installed_ = false;
};

bool readable(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// Reads the version text as year.month: "2020.11" and "2021.3" count as later, "2020.9" does not,
// and an empty text counts as later. A pt_theme of 1 or 2 overrides this for the colours, but
// saved_by_2020_11_or_later still follows the version.
void set_theme(ConversionState& s, const Options& o) {
    ProjectState& ps = s.project;
    const std::string& v = s.pt_version_text;
    bool later = true;
    if (!v.empty()) {
        const int year = std::atoi(v.c_str());
        int month = 0;
        if (std::size_t dot = v.find('.'); dot != std::string::npos) month = std::atoi(v.c_str() + dot + 1);
        later = year >= 2021 || (year == 2020 && month >= 11);
    }
    ps.saved_by_2020_11_or_later = later;
    ps.dark_theme_colors = o.pt_theme == 2 ? true : o.pt_theme == 1 ? false : later;
}

// Writes text to a temporary file beside path and renames it into place; without
// overwrite an existing file is never replaced. An empty result, or the reason.
std::string commit_file(const std::string& path, const std::string& text, bool overwrite) {
    // The process id keeps two running conversions apart, and the shared directory keeps the
    // rename within one file system.
    const std::string tmp = path + ".part-" + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::strerror(errno);
    std::string reason;
    std::size_t done = 0;
    while (done < text.size() && reason.empty()) {
        if (stop_flag) {
            reason = "stopped";
            break;
        }
        // Pieces of at most 1 MiB bring the loop back to the stop flag regularly; a short write
        // just advances done by what was taken.
        const std::size_t piece = std::min<std::size_t>(text.size() - done, 1 << 20);
        const ssize_t w = ::write(fd, text.data() + done, piece);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0)
            reason = w < 0 ? std::strerror(errno) : "the disk is full";
        else
            done += static_cast<std::size_t>(w);
    }
    // The data has to reach the disk before the rename, or a crash could leave the final name on
    // an incomplete file.
    if (reason.empty() && ::fsync(fd) != 0) reason = std::strerror(errno);
    if (::close(fd) != 0 && reason.empty()) reason = std::strerror(errno);
    // Last look at the flag: past this point the file takes its final name. write_project compares
    // this exact word to tell a stop from an error.
    if (reason.empty() && stop_flag) reason = "stopped";
    if (reason.empty()) {
        if (overwrite) {
            if (std::rename(tmp.c_str(), path.c_str()) != 0) reason = std::strerror(errno);
        } else if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EINVAL || errno == ENOSYS) {
                // No exclusive rename here: a hard link fails when the name exists.
                if (::link(tmp.c_str(), path.c_str()) != 0) reason = std::strerror(errno);
            } else {
                reason = std::strerror(errno);
            }
        }
    }
    ::unlink(tmp.c_str());  // after a rename the name is gone already
    return reason;
}

}  // namespace

// Sets the same flag as SIGTERM, so it takes effect at the next poll of a running write_project.
void request_project_stop() { stop_flag = 1; }
bool project_stop_requested() { return stop_flag != 0; }

// Without a given path, "/x/Song.ptx" becomes "/x/Song.rpp", and if that can be opened, "/x/Song
// (1).rpp". A dot before the last slash belongs to a directory and is not taken as an extension.
// An empty result means that the numbers 1 to 9999 are used up.
std::string choose_output_path(const ConversionState& s, const Options& o) {
    std::string path = s.output_path;
    if (path.empty()) {
        path = o.session;
        const std::size_t slash = path.find_last_of("/\\");
        const std::size_t dot = path.rfind('.');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
        path += ".rpp";
    }
    // This test merely picks a name; a file that appears later is still protected by the exclusive
    // rename in commit_file.
    if (o.overwrite || !readable(path)) return path;
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    std::string stem = path, ext;
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        stem = path.substr(0, dot);
        ext = path.substr(dot);
    }
    for (int i = 1; i <= 9999; ++i) {
        char num[32];
        std::snprintf(num, sizeof num, " (%d)", i);
        const std::string candidate = stem + num + ext;
        if (readable(candidate)) continue;
        console_printf("\n  %s already exists - writing %s instead\n  (--overwrite to replace it)\n", path.c_str(), candidate.c_str());
        return candidate;
    }
    return {};
}

void write_project_close(ConversionState& s, RppOut& out) {
    // The pooled Melodyne archive needs the archive merge of the plug-in conversions; until
    // then the items keep their ARAMOD lines and the project carries no ARA block.
    (void)s;
    out.print(">\n");
}

// Edits the finished text, since the moves and splits need complete tracks. A helper that returns
// nothing leaves the text as it was, and its move or split is not recorded.
void run_post_passes(ConversionState& s, std::string& text) {
    ProjectState& ps = s.project;
    if (!s.video_track_names.empty()) {
        if (!s.video_not_first) {
            if (auto moved = move_video_tracks_text(text, static_cast<int>(s.video_track_names.size()), "", 0)) {
                text = std::move(*moved);
                ++ps.video_moves;
            }
        } else {
            // Takes the video tracks one at a time and looks for the first written view with a
            // higher number. With a video track numbered 3 and written views 1, 2, 4 and 5, the
            // name passed on is that of view 4; without a higher number the track stays put.
            for (std::size_t i = 0; i < s.video_track_names.size(); ++i) {
                const TrackView* v = track_view(s.video_track_names[i], s.video_track_names[i]);
                if (!v || v->track_number < 1) continue;
                for (const auto& [name, number] : ps.written_track_views)
                    if (number > v->track_number) {
                        if (auto moved = move_video_tracks_text(text, 1, name, static_cast<int>(i))) {
                            text = std::move(*moved);
                            ++ps.video_moves;
                        }
                        break;
                    }
            }
        }
    }
    for (std::size_t i = 0; i < ps.master_faders_as_tracks.size(); ++i) {
        const std::string& f = ps.master_faders_as_tracks[i];
        // The seed steps by two per fader, 73000 and then 73002, so neighbouring faders do not
        // share one.
        if (auto split = split_master_fader_text(text, f + " (Pro Tools master fader)", f + " (Pro Tools master fader plug-ins)",
                                                 73000u + 2u * static_cast<unsigned>(i))) {
            text = std::move(*split);
            ps.split_master_tracks.push_back(f);
        }
    }
}

// Returns 0 on success, and 1 when stopped, when no name is free or when the file cannot be
// written.
int write_project(ConversionState& s, const Options& o) {
    ProjectState& ps = s.project;
    // Keeps a pointer, not a copy, so the options must outlive every use through ProjectState.
    ps.options = &o;
    set_theme(s, o);
    if (s.progress) s.progress->report(3, 6, "writing");
    TerminateGuard guard;
    ps.project_file_real = !o.check;
    if (o.check) {
        s.output_path = "/dev/null";
    } else {
        s.output_path = choose_output_path(s, o);
        if (s.output_path.empty()) {
            console_printf("\nCould not write %s: every numbered name beside it is taken.\n", o.output.c_str());
            return 1;
        }
    }
    RppOut out;
    out.text().reserve(1 << 20);
    write_project_head(s, o, out);
    write_tempo_envelope(s, o, out);
    write_markers(s, out);
    write_master(s, out);
    build_routing_maps(s);
    build_keys_widths_folders(s, o);
    ps.audio_item_serial = 0;
    auto stopped = [&] {
        console_printf("\n  Stopped: the conversion was ended before the project was complete, and no project was written.\n");
        return 1;
    };
    for (std::size_t i = 0; i < s.out_tracks.size(); ++i) {
        if (stop_flag) return stopped();
        write_track(s, o, out, i);
    }
    write_video_tracks(s, o, out);
    write_receive_only_tracks(s, out);
    write_project_close(s, out);
    if (stop_flag) return stopped();
    std::string text = out.take();
    // A check run has gone through all the writers by now, but ends before the post passes and
    // touches no file.
    if (!ps.project_file_real) return 0;
    run_post_passes(s, text);
    const std::string reason = commit_file(s.output_path, text, o.overwrite);
    if (reason == "stopped") return stopped();
    if (!reason.empty()) {
        console_printf("\nCould not write %s (%s); no project was written.\n", s.output_path.c_str(), reason.c_str());
        return 1;
    }
    return 0;
}

}  // namespace zud
