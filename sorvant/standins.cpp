// The least forms of the parts of the converter that later work replaces: the project
// reader (the project level only: its sample rate, pan taper line and the account of its own
// lines; tracks and items are not read yet), the session writer pipeline (which refuses:
// no session can be written yet), the converter's account and check text over what the
// Plan holds, the audio files a session names, and rate conversion (not available).
#include <algorithm>
#include <sys/stat.h>

#include "common/text.hpp"
#include "sorvant/sorvant.hpp"

namespace sorvant {

using common::cfmt;
using common::repr_text;

void Plan::read_project(const Node& root) {
    project_rate = project_rate_of(root);
    if (project_rate != rate && !follow)
        throw Refuse(cfmt("the project is at %lld Hz and the session template at %lld Hz: sample rate conversion is "
                          "not written",
                          static_cast<long long>(project_rate), static_cast<long long>(rate)));
    if (auto pl = root.first("PANLAWFLAGS")) {
        std::string s;
        for (std::size_t k = 0; k < pl->size(); ++k) s += (k ? " " : "") + (*pl)[k];
        panlawflags_line = s;
    } else {
        panlawflags_line = "0";
    }
    unread("project", root, PROJECT_KEYS, {"TRACK", "TEMPOENVEX", "MASTERFXLIST", "NOTES"});
    assumed("project", root, "the project");
}

bool Plan::makes_no_track() const {
    return tracks.empty() && midi_tracks.empty() && auxes.empty() && wides.empty() && !master;
}

void Plan::drop_locations() {
    if (!markers.empty()) {
        skip("the project", cfmt("its %zu marker(s) are NOT written: the session holds no track, and a marker was "
                                 "taught on sessions with tracks only",
                                 markers.size()));
        markers.clear();
    }
}

Converted convert(const PlanPtr&, const std::string&, const std::string&, const std::string&, const std::string&) {
    throw Refuse("this build of the converter holds no session writer yet, so no session can be written");
}

std::vector<const FileRec*> session_files(const Plan& plan) {
    std::vector<const FileRec*> v;
    for (const auto& [key, rec] : plan.files)
        if (!rec.offline) v.push_back(&rec);
    return v;
}

bool rate_conversion_available() { return false; }

namespace {

std::vector<std::string> what_is_left(const Plan& plan) {
    std::vector<std::string> L;
    L.push_back(cfmt("NOT MADE: %zu track(s)", plan.not_made.size()));
    for (const auto& m : plan.not_made)
        L.push_back(cfmt("  track %d ", m.n) + repr_text(m.name) + ": " + m.why + (m.muted ? "; muted in the project" : ""));
    std::vector<std::string> paths;
    for (const auto& [p, items] : plan.missing) paths.push_back(p);
    std::sort(paths.begin(), paths.end());
    L.push_back(cfmt("MISSING AUDIO: %zu file(s)", paths.size()));
    for (const auto& p : paths) {
        const auto& I = plan.missing.at(p);
        std::vector<std::string> O, rest;
        for (const auto& it : I) (plan.offline_out.contains(it) ? O : rest).push_back(it);
        auto join = [](const std::vector<std::string>& v, auto form) {
            std::string s;
            for (std::size_t k = 0; k < v.size(); ++k) s += (k ? "; " : "") + form(v[k]);
            return s;
        };
        auto same = [](const std::string& x) { return x; };
        if (O.empty()) {
            L.push_back("  " + p + cfmt(": not where the project says; %zu item(s) that play it would be in the session, "
                                        "OFFLINE: ",
                                        I.size()) +
                        join(I, same));
        } else {
            std::string line = "  " + p +
                               cfmt(": not where the project says; %zu item(s) that play it would not be in the "
                                    "session: ",
                                    O.size()) +
                               join(O, [&](const std::string& x) { return x + " (" + plan.offline_out.at(x) + ")"; });
            if (!rest.empty()) line += cfmt("; %zu would be, OFFLINE: ", rest.size()) + join(rest, same);
            L.push_back(line);
        }
    }
    std::vector<std::string> un;
    for (const auto& [p, v] : plan.unsupported) un.push_back(p);
    std::sort(un.begin(), un.end());
    L.push_back(cfmt("AUDIO NOT WRITTEN: %zu file(s)", un.size()));
    for (const auto& p : un) {
        const auto& [why, places] = plan.unsupported.at(p);
        std::string s;
        for (std::size_t k = 0; k < places.size(); ++k) s += (k ? "; " : "") + places[k];
        L.push_back("  " + p + ": " + why + cfmt("; %zu item(s) that play it would not be in the session: ", places.size()) + s);
    }
    L.push_back(cfmt("LEFT OUT: %zu item(s)", plan.left_out.size()));
    for (const auto& t : plan.left_out) L.push_back("  " + t);
    L.push_back(cfmt("NOT WRITTEN: %zu line(s)", plan.not_written.size()));
    for (const auto& [where, what] : plan.not_written) L.push_back("  " + where + ": " + what);
    L.push_back(cfmt("NOTES: %zu line(s)", plan.notes.size()));
    for (const auto& n : plan.notes) L.push_back("  " + n);
    return L;
}

std::string joined(const std::vector<std::string>& L) {
    std::string s;
    for (const auto& l : L) s += l + "\n";
    return s;
}

}  // namespace

std::string check_text(const PlanPtr& planp, const std::string& rpp, const std::string& tmpl) {
    const Plan& plan = *planp;
    std::vector<std::string> L;
    L.push_back("sorvant --check: the project read and planned; NOTHING is written");
    L.push_back("project   " + abs_norm(rpp));
    L.push_back(version_line(plan.reaper_ver));
    L.push_back("template  " + tmpl);
    L.push_back("");
    std::size_t items = 0;
    for (const auto& t : plan.tracks) items += t.items.size();
    auto files = session_files(plan);
    L.push_back(cfmt("WOULD WRITE: %zu audio track(s), %zu MIDI or instrument track(s), %zu aux track(s)%s, %zu "
                     "item(s), %zu audio file(s), %zu marker(s), at %lld Hz",
                     plan.tracks.size(), plan.midi_tracks.size(), plan.auxes.size(),
                     plan.master ? ", a master fader" : "", items, files.size(), plan.markers.size(),
                     static_cast<long long>(plan.rate)));
    for (const auto& t : plan.tracks)
        L.push_back(cfmt("  track %d ", t.n) + repr_text(t.name) + ": " + (t.width == 2 ? "stereo" : "mono") +
                    (t.mute ? ", muted" : "") + cfmt(", %zu item(s)", t.items.size()));
    for (const auto& m : plan.midi_tracks)
        L.push_back(std::string("  ") + (m.inst ? "instrument" : "MIDI") + " track " + repr_text(m.name) +
                    cfmt(" (project track %d): %zu clip(s)", m.n, m.clips.size()));
    for (const auto& a : plan.auxes) L.push_back("  aux track " + repr_text(a.name));
    unsigned long long bytes = 0;
    for (const FileRec* f : files) {
        struct stat st {};
        if (::stat(f->path.c_str(), &st) == 0) bytes += static_cast<unsigned long long>(st.st_size);
    }
    L.push_back(std::string("  audio ") + (OPT_REFERENCE ? "named where it lies (--reference)" : "to copy") +
                cfmt(": %zu file(s), %llu bytes", files.size(), bytes));
    L.push_back("");
    for (auto& l : what_is_left(plan)) L.push_back(std::move(l));
    return joined(L);
}

std::string report(const PlanPtr& planp, const std::string& rpp, const std::string& tmpl, const std::string& session,
                   const std::vector<ToolRun>& runs, const std::vector<std::string>& mix_log) {
    const Plan& plan = *planp;
    std::vector<std::string> L;
    L.push_back("project   " + abs_norm(rpp));
    L.push_back(version_line(plan.reaper_ver));
    L.push_back("template  " + tmpl);
    L.push_back("session   " + session);
    L.push_back("");
    for (auto& l : what_is_left(plan)) L.push_back(std::move(l));
    L.push_back("HOW");
    for (const auto& r : runs) {
        std::string a;
        for (std::size_t k = 0; k < r.args.size(); ++k) a += (k ? "  " : "") + r.args[k];
        L.push_back("  " + r.tool + " " + r.what + " on " + r.track + ": " + a);
    }
    for (const auto& m : mix_log) L.push_back("  " + m);
    return joined(L);
}

}  // namespace sorvant
