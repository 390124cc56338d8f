/*
 * Builds the plain-text conversion report from a finished plan and writes it to disk, with the
 * caller's own account in a second file on request. The plan is only read; the text is gathered
 * line by line in memory and written once complete. Tracks are first grouped by project track
 * number, and those groups supply the track total that goes back to the caller with the count of
 * points to look at.
 */
#include "sorvant/report.hpp"

#include <filesystem>

#include "common/files.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"

namespace report {

using common::cfmt;

// Audio and MIDI entries that share a number n fall into one form, so words gains one entry for
// each step of tracks. A project track planned as one stereo and one mono track gives two words
// and tracks = 2.
common::OrderedMap<int, TrackForm> track_forms(const sorvant::Plan& plan) {
    common::OrderedMap<int, TrackForm> forms;
    for (const auto& t : plan.tracks) {
        TrackForm& f = forms[t.n];
        f.words.push_back(t.width == 2 ? "stereo audio" : "mono audio");
        f.clips += static_cast<int>(t.items.size());
        // Clips on alternates count too: 3 items plus alternates of 2 and 1 add 6 to clips.
        if (t.alts)
            for (const auto& a : *t.alts) f.clips += static_cast<int>(a.items.size());
        f.tracks += 1;
    }
    for (const auto& m : plan.midi_tracks) {
        TrackForm& f = forms[m.n];
        f.words.push_back(m.inst ? "instrument" : "MIDI");
        f.clips += static_cast<int>(m.clips.size());
        f.tracks += 1;
    }
    return forms;
}

std::string public_version() {
    // A failed read gives an empty string, so a missing VERSION file does not stop the report; its
    // head then says "(unreleased)".
    try {
        std::string v = common::read_file((std::filesystem::path(sorvant::HERE) / "VERSION").string());
        return std::string(common::strip_space(v));
    } catch (const std::exception&) {
        return {};
    }
}

Counts write_report(const std::string& path, const std::optional<std::string>& details_path, const std::string& src,
                    const std::string& out_line, const sorvant::Plan& plan, const std::string& own_text, bool check,
                    bool copy_off, const std::vector<std::string>& media_notes) {
    Counts c;
    auto forms = track_forms(plan);
    for (const auto& [n, f] : forms) c.tracks += f.tracks;
    // The master has no entry in forms, so it is added here.
    if (plan.master) c.tracks += 1;
    c.needs_look = static_cast<int>(plan.not_written.size() + plan.not_made.size() + plan.missing.size() +
                                    plan.unsupported.size() + plan.left_out.size());

    std::vector<std::string> L;
    std::string version = public_version();
    L.push_back("quorvel conversion report");
    L.push_back(std::string(25, '='));
    L.push_back("");
    L.push_back("made with   quorvel " + (version.empty() ? std::string("(unreleased)") : version));
    L.push_back("conversion  REAPER project (.rpp) to Pro Tools session (.zud)");
    L.push_back("converter   build 318");
    L.push_back("");
    L.push_back("source   " + src);
    L.push_back("output   " + out_line);
    // An empty path counts as no path: no details line and no second file.
    bool details = details_path && !details_path->empty();
    if (details) L.push_back("details  " + *details_path);
    // Keeps what stands before the first slash, so "a/b" gives "a"; with no slash, find returns
    // npos and substr keeps the whole text.
    std::string ver = plan.reaper_ver ? plan.reaper_ver->substr(0, plan.reaper_ver->find('/')) : "(version not stated)";
    L.push_back(cfmt("project  REAPER %s, %lld Hz", ver.c_str(), static_cast<long long>(plan.project_rate)));
    if (plan.rate != plan.project_rate)
        L.push_back(cfmt("The session is at %lld Hz, the sample rate of the project's audio files; the project is at "
                         "%lld Hz",
                         static_cast<long long>(plan.rate), static_cast<long long>(plan.project_rate)));
    if (copy_off && !check) {
        L.push_back("Copy media was off: the session refers to the project's own audio files in");
        L.push_back("their present locations. Pro Tools adds about 2 KB of its own data to each");
        L.push_back("of these files the first time the session is opened");
    }
    L.push_back("");
    L.push_back("NEEDS A LOOK");
    // The size is taken after the heading, so an unchanged size means that neither list added a
    // line.
    std::size_t before = L.size();
    for (const auto& [where, what] : plan.not_written) L.push_back("  " + where + ": " + what);
    for (const auto& t : plan.left_out) L.push_back("  " + t);
    if (L.size() == before) L.push_back("  nothing: everything of the project is in the session as REAPER plays it");
    if (!media_notes.empty()) {
        L.push_back("");
        L.push_back("AUDIO LOCATED BY NAME");
        for (const auto& m : media_notes) L.push_back("  " + m);
    }
    std::string text;
    for (const auto& l : L) text += l + "\n";
    common::write_file(path, text);
    // Written after the report, so an error here leaves the report already on disk.
    if (details) common::write_file(*details_path, own_text);
    return c;
}

}  // namespace report
