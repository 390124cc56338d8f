#include "sorvant/pipeline/sorvant_check.hpp"

#include <algorithm>
#include <cmath>
#include <sys/stat.h>
#include <utility>

#include "common/numbers.hpp"
#include "common/text.hpp"
#include "sorvant/pipeline/sorvant_ordersteps.hpp"
#include "sorvant/pipeline/sorvant_tools.hpp"
#include "sorvant/pipeline/sorvant_written.hpp"
#include "sorvant/writers/midi/addmidi.hpp"

namespace sorvant {

using common::cfmt;
using common::repr_text;

namespace {

using common::join;

}  // namespace

std::vector<std::string> lacks_lines(const Plan& plan) {
    std::vector<std::string> L;
    L.push_back(cfmt("NOT MADE: %zu track(s)", plan.not_made.size()));
    for (const auto& m : plan.not_made)
        L.push_back("  " + m.where + ": " + m.why + (m.muted ? "; muted in the project" : ""));
    std::vector<std::string> paths;
    for (const auto& [p, items] : plan.missing) paths.push_back(p);
    std::sort(paths.begin(), paths.end());
    L.push_back(cfmt("MISSING AUDIO: %zu file(s)", paths.size()));
    for (const auto& p : paths) {
        const auto& I = plan.missing.at(p);
        std::vector<std::string> O, rest;
        for (const auto& it : I) {
            if (const std::string* why = plan.offline_out.find(it)) O.push_back(it + " (" + *why + ")");
            else rest.push_back(it);
        }
        if (O.empty()) {
            L.push_back("  " + p +
                        cfmt(": not where the project says; %zu item(s) that play it would be in the session, OFFLINE: ",
                             I.size()) +
                        join(I, "; "));
        } else {
            std::string line =
                "  " + p +
                cfmt(": not where the project says; %zu item(s) that play it would not be in the session: ", O.size()) +
                join(O, "; ");
            if (!rest.empty()) line += cfmt("; %zu would be, OFFLINE: ", rest.size()) + join(rest, "; ");
            L.push_back(line);
        }
    }
    std::vector<std::string> un;
    for (const auto& [p, v] : plan.unsupported) un.push_back(p);
    std::sort(un.begin(), un.end());
    L.push_back(cfmt("AUDIO NOT WRITTEN: %zu file(s)", un.size()));
    for (const auto& p : un) {
        const auto& [why, places] = plan.unsupported.at(p);
        L.push_back("  " + p + ": " + why +
                    cfmt("; %zu item(s) that play it would not be in the session: ", places.size()) + join(places, "; "));
    }
    L.push_back(cfmt("LEFT OUT: %zu item(s)", plan.left_out.size()));
    for (const auto& t : plan.left_out) L.push_back("  " + t);
    L.push_back(cfmt("NOT WRITTEN: %zu line(s)", plan.not_written.size()));
    for (const auto& [where, what] : plan.not_written) L.push_back("  " + where + ": " + what);
    L.push_back(cfmt("NOTES: %zu line(s)", plan.notes.size()));
    for (const auto& n : plan.notes) L.push_back("  " + n);
    return L;
}

std::string check_text(const PlanPtr& planp, const std::string& rpp, const std::string& tmpl) {
    const Plan& plan = *planp;
    std::vector<std::string> L;
    L.push_back("sorvant --check: the project read and planned; NOTHING is written");
    L.push_back("project   " + abs_norm(rpp));
    L.push_back(version_line(plan.reaper_ver));
    L.push_back("template  " + tmpl);
    L.push_back("");
    // What the session would hold: the clips the steps write and the files they play.
    std::size_t clips = 0;
    std::vector<std::size_t> track_clips;
    for (const auto& t : plan.tracks) clips += track_clips.emplace_back(written_items(plan, t).size());
    auto files = session_files(plan);
    L.push_back(cfmt("WOULD WRITE: %zu audio track(s), %zu MIDI or instrument track(s), %zu aux track(s)%s, %zu "
                     "clip(s) of %zu audio file(s), %zu marker(s), at %lld Hz",
                     plan.tracks.size(), plan.midi_tracks.size(), plan.auxes.size(),
                     plan.master ? ", a master fader" : "", clips, written_files(plan).size(), plan.markers.size(),
                     static_cast<long long>(plan.rate)));
    for (std::size_t k = 0; k < plan.tracks.size(); ++k) {
        const TrackRec& t = plan.tracks[k];
        L.push_back(cfmt("  track %d ", t.n) + repr_text(t.name) + ": " + (t.width == 2 ? "stereo" : "mono") +
                    (t.mute ? ", muted" : "") + cfmt(", %zu clip(s)", track_clips[k]));
    }
    for (const auto& m : plan.midi_tracks)
        L.push_back(std::string("  ") + (m.inst ? "instrument" : "MIDI") + " track " + repr_text(m.name) +
                    cfmt(" (project track %d): %zu clip(s)", m.n, m.clips.size()));
    for (const auto& a : plan.auxes) L.push_back("  aux track " + repr_text(a.name));
    for (const auto& w : plan.wides) {
        std::size_t places = 0;
        for (const auto& part : w.parts) places += part.places.size();
        L.push_back("  wide track " + repr_text(w.name) +
                    cfmt(" (project track %d): %s, %d channels, %zu clip(s) on each of its playlists", w.n, w.format.c_str(), w.nch,
                         places));
    }
    for (const auto& v : plan.vcas) L.push_back("  VCA master " + repr_text(v.name) + cfmt(" (project track %d)", v.n));
    if (plan.video)
        for (const auto& [n, v] : plan.video->tracks) L.push_back("  video track " + repr_text(v.name) + cfmt(" (project track %d)", n));
    unsigned long long bytes = 0;
    for (const FileRec* f : files) {
        struct stat st {};
        if (::stat(f->path.c_str(), &st) == 0) bytes += static_cast<unsigned long long>(st.st_size);
    }
    L.push_back(std::string("  audio ") +
                (plan.run->options.reference ? "named where it lies (--reference)" : "to copy") +
                cfmt(": %zu file(s), %llu bytes", files.size(), bytes));
    L.push_back("");
    for (auto& l : lacks_lines(plan)) L.push_back(std::move(l));
    std::string s;
    for (const auto& l : L) s += l + "\n";
    return s;
}

void file_check_unwritten(Plan& plan, const WrittenClipsPtr& held) {
    // The master fader the master step would make, which the order and the report's head name.
    if (plan.master && !plan.master_name) plan.master_name = master_track_name(plan);
    file_unwritten(plan, held);
    ordersteps::file_unwritten_order(plan);
    // The level each new MIDI or instrument track sends, as the MIDI step files it (its
    // instrument tracks are stereo).
    for (const MidiTrackRec& m : plan.midi_tracks) file_midi_level(plan, m, addmidi::new_level(m.inst ? 2 : 0));
}

}  // namespace sorvant
