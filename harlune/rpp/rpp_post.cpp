/*
 * Rewrites a finished project text in three passes: moving a run of video tracks, splitting a
 * master fader track in two, and turning the master fader into a track. Each *_text function works
 * on strings alone and gives nothing when the text lacks the expected shape; its file form reads
 * the file, calls it and hands a complete result to replace_project_file. Tracks are recognised by
 * exact indentation, and AUXRECV lines name their source by track position counted from 0, so a
 * pass that inserts or moves tracks must renumber them through renumber().
 */
#include "harlune/rpp/rpp_post.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "harlune/rpp/rpp_text.hpp"
#include "harlune/stages/outputs.hpp"

namespace zud {

namespace {

// rfind with position 0 can match only at the start, so the rest of the line is not searched.
bool starts(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// Two integers after the prefix, as "%d %d" reads them.
bool two_ints(const std::string& line, std::size_t from, int& a, int& b) {
    // Text after the second number is ignored, but a line with only one number fails.
    return std::sscanf(line.c_str() + from, "%d %d", &a, &b) == 2;
}

// The receive source of an AUXRECV line renumbered by f; false for a line whose index is
// missing or longer than 6 digits.
template <typename F>
bool renumber(std::string& line, std::size_t at, F f) {
    std::size_t e = at;
    while (e < line.size() && line[e] >= '0' && line[e] <= '9') ++e;
    // The limit of 6 digits keeps std::stoi within int, and a minus sign counts as a missing
    // index.
    if (e == at || e - at > 6) return false;
    const int v = std::stoi(line.substr(at, e - at));
    const int nv = f(v);
    // The new number may be longer than the old (9 to 10), so positions after it in the string can
    // shift.
    if (nv != v) line.replace(at, e - at, std::to_string(nv));
    return true;
}

// A final newline adds no empty last line: "a\n>\n" gives "a" and ">". The passes rely on this
// when they test that the last line is ">".
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t p = 0;
    while (p < text.size()) {
        std::size_t q = text.find('\n', p);
        if (q == std::string::npos) q = text.size();
        lines.push_back(text.substr(p, q - p));
        p = q + 1;
    }
    return lines;
}

std::optional<std::string> read_text(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::string text;
    char buf[1 << 16];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    // fread returns 0 both at the end and on an error; without this check a partly read project
    // could be rewritten as if it were complete.
    const bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad) return std::nullopt;
    return text;
}

}  // namespace

// Cuts out the n tracks whose identifiers run on from 70000 + first and puts them back before the
// destination track, or before the first track when destination is empty. The destination is
// compared with the raw rest of the NAME line, so it must be quoted as it is there. Offsets point
// at the newline before a "  <TRACK" line, so the pieces join without adding or losing a line
// break.
std::optional<std::string> move_video_tracks_text(const std::string& text, int n, const std::string& destination, int first) {
    if (n <= 0) return std::nullopt;
    const std::string head = "\n  <TRACK ";
    const std::size_t T = text.find(head);
    if (T == std::string::npos) return std::nullopt;
    std::size_t S = 0, E = 0;
    for (int i = 0; i < n; ++i) {
        const std::string h = head + guid_text(70000u + static_cast<unsigned>(first + i)) + "\n";
        const std::size_t at = text.find(h);
        // A missing or doubled identifier leaves the run ambiguous, so the pass gives up.
        if (at == std::string::npos || text.find(h, at + 1) != std::string::npos) return std::nullopt;
        const std::size_t close = text.find("\n  >\n", at);
        if (close == std::string::npos) return std::nullopt;
        if (i == 0)
            S = at;
        else if (at != E)
            return std::nullopt;
        // close + 4 is the newline after "  >", which is also where a following track's head
        // begins.
        E = close + 4;
    }
    // The run already comes first, so there is nothing to move.
    if (S == T) return std::nullopt;
    int B = 0;
    // B counts the tracks before the run, which is also the index of the run's first track.
    for (std::size_t p = text.find(head, T); p != std::string::npos && p < S; p = text.find(head, p + 1)) ++B;
    std::size_t P = T;
    int D = 0;
    if (!destination.empty()) {
        bool found = false;
        int depth = 0, k = 0;
        // Walks the tracks before the run, with k as the track index and depth as the number of
        // folders open around it. The depth changes only after the name was compared, so a
        // folder's own track can be the destination but a track inside it cannot.
        for (std::size_t p = T; p < S; ++k) {
            std::size_t next = text.find(head, p + 1);
            if (next == std::string::npos || next > S) next = S;
            if (depth == 0) {
                const std::size_t nm = text.find("\n    NAME ", p);
                if (nm != std::string::npos && nm < next) {
                    const std::size_t from = nm + 10;
                    const std::size_t eol = text.find('\n', from);
                    if (text.compare(from, eol - from, destination) == 0 && eol - from == destination.size()) {
                        P = p;
                        D = k;
                        found = true;
                        break;
                    }
                }
            }
            const std::size_t ib = text.find("\n    ISBUS ", p);
            if (ib != std::string::npos && ib < next) {
                int a = 0, b = 0;
                const std::size_t eol = text.find('\n', ib + 1);
                // The second ISBUS number is the change in depth: "1 1" opens a folder and "2 -1"
                // closes one after that track.
                if (two_ints(text.substr(ib + 11, eol - ib - 11), 0, a, b)) depth += b;
            }
            p = next;
        }
        if (!found) return std::nullopt;
    }
    std::string out = text.substr(0, P) + text.substr(S, E - S) + text.substr(P, S - P) + text.substr(E);
    const std::string aux = "\n    AUXRECV ";
    // Tracks from the destination up to the run are pushed down by n. With D = 0, B = 4 and n = 2,
    // source 3 becomes 5 and source 0 becomes 2. One unreadable index drops the whole pass.
    for (std::size_t p = out.find(aux); p != std::string::npos; p = out.find(aux, p + 1))
        if (!renumber(out, p + aux.size(), [&](int v) { return v >= D && v < B ? v + n : v; })) return std::nullopt;
    return out;
}

// Splits the first top-level track named fader_name so that the signal runs from its receives
// through a new fader track into the old track, which keeps the plug-ins and its main send. The
// new track goes directly before the old one and takes over its level, receives and volume
// envelope. It uses two identifiers, h for the track and h + 1 for its TRACKID, so both must be
// free.
std::optional<std::string> split_master_fader_text(const std::string& text, const std::string& fader_name,
                                                   const std::string& plugins_name, unsigned h) {
    if (text.size() < 16 || text.compare(text.size() - 2, 2, ">\n") != 0) return std::nullopt;
    std::vector<std::string> lines = split_lines(text);
    const std::string want = "    NAME " + rpp_quote(fader_name);
    int tracks = -1, depth = 0, M = -1;
    long S = -1, E = -1;
    bool inside = false, top = false, named = false, match = false;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string& l = lines[k];
        if (starts(l, "  <TRACK ")) {
            ++tracks;
            inside = true;
            // Taken before this track's own ISBUS is counted, so a folder's parent still counts as
            // top level.
            top = depth == 0;
            named = false;
            match = false;
            continue;
        }
        if (!inside) continue;
        if (l == "  >") {
            if (match) E = static_cast<long>(k);
            inside = false;
            continue;
        }
        if (starts(l, "    NAME ") && !named) {
            named = true;
            // M stays at the first match; a later track of the same name is left as it is.
            if (M < 0 && top && l == want) {
                M = tracks;
                match = true;
                for (long q = static_cast<long>(k); q >= 0; --q)
                    if (starts(lines[static_cast<std::size_t>(q)], "  <TRACK ")) {
                        S = q;
                        break;
                    }
            }
        }
        if (starts(l, "    ISBUS ")) {
            int a = 0, b = 0;
            if (two_ints(l, 10, a, b) && (a == 1 || a == 2)) depth += b;
            if (depth < 0) return std::nullopt;
        }
    }
    // Folders that do not close evenly make the top-level test unreliable, so the text is refused.
    if (M < 0 || E < 0 || depth != 0) return std::nullopt;
    long name_line = -1, vol_line = -1, send_line = -1, v1 = -1, v2 = -1;
    std::string peak = "    PEAKCOL 16576", mode = "    AUTOMODE 0", nch = "    NCHAN 2";
    std::vector<long> receives;
    bool fx = false;
    for (long k = S + 1; k < E; ++k) {
        const std::string& l = lines[static_cast<std::size_t>(k)];
        // Lines inside the envelope are passed over up to its "    >", so none of them is taken
        // for a property of the track.
        if (v1 >= 0 && v2 < 0) {
            if (l == "    >") v2 = k;
            continue;
        }
        if (starts(l, "    NAME ") && name_line < 0) name_line = k;
        else if (starts(l, "    VOLPAN ") && vol_line < 0) vol_line = k;
        else if (starts(l, "    PEAKCOL ")) peak = l;
        else if (starts(l, "    AUTOMODE ")) mode = l;
        else if (starts(l, "    NCHAN ")) nch = l;
        else if (starts(l, "    MAINSEND ")) send_line = k;
        else if (starts(l, "    AUXRECV ")) receives.push_back(k);
        else if (l == "    <VOLENV2" && v1 < 0) v1 = k;
        else if (l == "    <FXCHAIN") fx = true;
    }
    // A track without plug-ins has nothing to split off, and an envelope that never closed cannot
    // be moved whole.
    if (!fx || name_line < 0 || vol_line < 0 || send_line < 0 || (v1 >= 0) != (v2 >= 0)) return std::nullopt;
    // The new track takes index M, so sources from M on rise by one, and sends from the old track
    // now come from the plug-ins track. This must precede the copying of the receives below, so
    // that the copies carry the new numbers.
    for (std::string& l : lines)
        if (starts(l, "    AUXRECV ") && !renumber(l, 12, [&](int v) { return v >= M ? v + 1 : v; })) return std::nullopt;
    std::string track;
    auto add = [&](const std::string& l) {
        track += l;
        track += '\n';
    };
    add("  <TRACK " + guid_text(h));
    add(lines[static_cast<std::size_t>(name_line)]);
    add(peak);
    add("    BEAT -1");
    add(mode);
    // Copied before the old track's level is reset below; the other way round, the fader's level
    // would be lost.
    add(lines[static_cast<std::size_t>(vol_line)]);
    for (const char* l : {"    MUTESOLO 0 0 0", "    IPHASE 0", "    ISBUS 0 0", "    PANMODE 6"}) add(l);
    add(nch);
    add("    FX 1");
    add("    TRACKID " + guid_text(h + 1));
    for (const char* l : {"    PERF 0", "    MIDIOUT -1 -1", "    MAINSEND 0 0"}) add(l);
    for (long r : receives) add(lines[static_cast<std::size_t>(r)]);
    if (v1 >= 0)
        for (long k = v1; k <= v2; ++k) add(lines[static_cast<std::size_t>(k)]);
    add("  >");
    std::string& vol = lines[static_cast<std::size_t>(vol_line)];
    // "    VOLPAN " is 11 characters, so this finds the space after the level. "0.500000 0 -1 -1
    // 1" becomes "1.000000 0 -1 -1 1", and the level is not applied twice.
    const std::size_t sp = vol.find(' ', 11);
    if (sp == std::string::npos) return std::nullopt;
    vol = "    VOLPAN 1.000000" + vol.substr(sp);
    lines[static_cast<std::size_t>(name_line)] = "    NAME " + rpp_quote(plugins_name);
    {
        RppOut r;
        r.print("\n    AUXRECV %d 0 1.0000000000 0 0 0 0 0 0 -1:U 4177951 -1 ''", M);
        // The receive is appended to the text of the main send line instead of being inserted as a
        // line of its own, so the line numbers in S, drop, v1 and v2 stay valid.
        lines[static_cast<std::size_t>(send_line)] += r.text();
    }
    if (lines.back() != ">") return std::nullopt;
    std::string out;
    std::vector<bool> drop(lines.size(), false);
    // The receives and the envelope now live in the fader track; left here as well, they would act
    // twice.
    for (long r : receives) drop[static_cast<std::size_t>(r)] = true;
    if (v1 >= 0)
        for (long k = v1; k <= v2; ++k) drop[static_cast<std::size_t>(k)] = true;
    for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
        if (static_cast<long>(k) == S) out += track;
        if (drop[k]) continue;
        out += lines[k];
        out += '\n';
    }
    out += ">\n";
    return out;
}

// Adds a track that carries the master fader's level and envelope, and feeds it from every
// top-level track whose main send line is exactly "MAINSEND 1 0", silent ones excepted. Those main
// sends are turned off, and the master itself goes to unity. destination is given quoted, as on
// the NAME line, while the names in silent are plain. Without a matching destination the track
// goes last.
std::optional<std::string> patch_master_text(const std::string& text, const std::string& track_name, unsigned long color,
                                             const std::string& destination, double gain_db, int& rerouted,
                                             const std::set<std::string>& silent) {
    rerouted = 0;
    if (text.size() < 16 || text.compare(text.size() - 2, 2, ">\n") != 0) return std::nullopt;
    std::vector<std::string> lines = split_lines(text);
    int tracks = -1, depth = 0, M = -1, master_mode = -1;
    long S = -1, vol_line = -1, v1 = -1, v2 = -1;
    bool inside = false, top = false, named = false, any_track = false, quiet = false;
    std::vector<int> routed;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::string& l = lines[k];
        if (starts(l, "  <TRACK ")) {
            ++tracks;
            any_track = true;
            inside = true;
            top = depth == 0;
            named = false;
            quiet = false;
            // S follows the current track until the destination is found, and then stays at that
            // track's first line.
            if (M < 0) S = static_cast<long>(k);
            continue;
        }
        if (inside) {
            if (l == "  >") {
                inside = false;
                continue;
            }
            if (starts(l, "    NAME ") && !named) {
                named = true;
                if (M < 0 && top && !destination.empty() && l.compare(9, std::string::npos, destination) == 0) M = tracks;
                quiet = std::any_of(silent.begin(), silent.end(), [&](const std::string& n) { return l.compare(9, std::string::npos, rpp_quote(n)) == 0; });
            }
            if (starts(l, "    ISBUS ")) {
                int a = 0, b = 0;
                if (two_ints(l, 10, a, b) && (a == 1 || a == 2)) depth += b;
                if (depth < 0) return std::nullopt;
            }
            // Tracks inside a folder keep their send, as they reach the master through their
            // parent. The NAME line must come before this one for quiet to be known.
            if (top && !quiet && l == "    MAINSEND 1 0") {
                l = "    MAINSEND 0 0";
                routed.push_back(tracks);
            }
            continue;
        }
        // The master's own lines are taken only from before the first track.
        if (any_track) continue;
        if (starts(l, "  MASTER_VOLUME ")) vol_line = static_cast<long>(k);
        else if (starts(l, "  MASTERAUTOMODE ")) master_mode = std::atoi(l.c_str() + 17);
        else if (l == "  <MASTERVOLENV2" && v1 < 0) v1 = static_cast<long>(k);
        else if (v1 >= 0 && v2 < 0 && l == "  >") v2 = static_cast<long>(k);
    }
    if (M < 0) S = -1;
    // With no track to reroute the new one would be silent, so the text is left alone.
    if (routed.empty() || vol_line < 0 || depth != 0 || (v1 >= 0) != (v2 >= 0)) return std::nullopt;
    std::string& vol = lines[static_cast<std::size_t>(vol_line)];
    const std::size_t sp = vol.find(' ', 16);
    if (sp == std::string::npos) return std::nullopt;
    vol = "  MASTER_VOLUME 1.000000000" + vol.substr(sp);
    std::vector<std::string> env;
    if (v1 >= 0)
        for (long k = v1; k <= v2; ++k) {
            // The envelope moves one level deeper, from the project into a track, so its lines
            // gain two spaces and its first line takes the track form of the name.
            std::string l = "  " + lines[static_cast<std::size_t>(k)];
            if (k == v1) l = "    <VOLENV2";
            if ((master_mode == 1 || master_mode == 2 || master_mode == 4) && l == "      ARM 0") l = "      ARM 1";
            env.push_back(l);
        }
    RppOut t;
    t.print("  <TRACK %s\n    NAME %s\n", guid_text(72000).c_str(), rpp_quote(track_name).c_str());
    t.print("    PEAKCOL %lu\n    BEAT -1\n", color);
    t.print("    AUTOMODE %d\n", v1 >= 0 && master_mode >= 0 ? master_mode : 0);
    // An envelope already carries the level, so the fader stays at 1. Otherwise the gain is
    // converted from dB: -6 gives 10^(-6/20) = 0.501187234.
    t.print("    VOLPAN %.9f 0 -1 -1.000000 1.000000\n", v1 >= 0 ? 1.0 : std::pow(10.0, gain_db / 20));
    t.print("    MUTESOLO 0 0 0\n    IPHASE 0\n    ISBUS 0 0\n    PANMODE 6\n    NCHAN 2\n    FX 1\n");
    t.print("    TRACKID %s\n    PERF 0\n    MIDIOUT -1 -1\n    MAINSEND 1 0\n", guid_text(72001).c_str());
    // Sources are given in the new numbering: with M = 3, the routed tracks 0, 1 and 3 become 0, 1
    // and 4.
    for (int r : routed) t.print("    AUXRECV %d 0 1.0000000000 0 0 0 0 0 0 -1:U 4177951 -1 ''\n", M >= 0 && r >= M ? r + 1 : r);
    for (const std::string& l : env) t.print("%s\n", l.c_str());
    t.print("  >\n");
    if (lines.back() != ">") return std::nullopt;
    if (M >= 0)
        for (std::string& l : lines)
            if (starts(l, "    AUXRECV ") && !renumber(l, 12, [&](int v) { return v >= M ? v + 1 : v; })) return std::nullopt;
    std::string out;
    for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
        if (static_cast<long>(k) == S) out += t.text();
        if (v1 >= 0 && static_cast<long>(k) >= v1 && static_cast<long>(k) <= v2) continue;
        out += lines[k];
        out += '\n';
    }
    if (S < 0) out += t.text();
    out += ">\n";
    // Set only on success, so every refusal reports 0.
    rerouted = static_cast<int>(routed.size());
    return out;
}

bool replace_project_file(const std::string& path, const std::string& text) {
    common::TempFile file(path, 0666, run_file_watch());
    // place() runs only after write() has succeeded, so an incomplete text does not take the
    // project's name.
    return file.write(text) == 0 && file.place() == 0;
}

bool move_video_tracks(const std::string& path, int count, const std::string& destination, int first) {
    if (count <= 0) return false;
    const auto text = read_text(path);
    if (!text) return false;
    const auto out = move_video_tracks_text(*text, count, destination, first);
    // False means either that the pass did not apply or that the file could not be replaced; the
    // caller cannot tell which.
    return out && replace_project_file(path, *out);
}

bool split_master_fader_tracks(const std::string& path, const std::string& fader_name, const std::string& plugins_name, unsigned h) {
    const auto text = read_text(path);
    if (!text) return false;
    const auto out = split_master_fader_text(*text, fader_name, plugins_name, h);
    return out && replace_project_file(path, *out);
}

// A pass that does not apply returns 0 and leaves failed alone. failed is never cleared here, so
// the caller has to start it at false.
int patch_master(const std::string& path, const std::string& track_name, unsigned long color, const std::string& destination,
                 double gain_db, bool* failed, const std::set<std::string>& silent) {
    const auto text = read_text(path);
    if (!text) {
        if (failed) *failed = true;
        return 0;
    }
    int n = 0;
    const auto out = patch_master_text(*text, track_name, color, destination, gain_db, n, silent);
    if (!out) return 0;
    if (replace_project_file(path, *out)) return n;
    if (failed) *failed = true;
    return 0;
}

}  // namespace zud
