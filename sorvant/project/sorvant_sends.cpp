// The send planner: every track that holds nothing but receives becomes a stereo aux track fed
// by a bus of its own, and each receive a send on the sending track into that bus, at the level,
// pan, mute and pre- or post-fader mode at which Pro Tools plays what REAPER plays through the
// receive (measured rules). Buses are handed out in the plan's order, sends from aux tracks that
// are not made are pruned, and tracks whose master send is off get their final word.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "common/numbers.hpp"
#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_mix.hpp"
#include "sorvant/session/stripvalues.hpp"

namespace sorvant {

using common::cfmt;
using common::repr_text;

namespace {

const char* mode_word(int mode) { return mode == 0 ? "post-fader" : mode == 1 ? "pre-FX" : "pre-fader"; }

double clamp1(double x) { return std::clamp(x, -1.0, 1.0); }

// A gain in tenths of a dB: the bottom at or below 1e-9 and below the fader's range; above the
// top, the top, with the level it would have had (which may be too large to hold as a number).
struct Tenths {
    int level = 0;
    std::optional<double> over;  // tenths before the cap
};
Tenths tenths_capped(double gain) {
    if (!(gain > 1e-9)) return {stripvalues::BOTTOM, std::nullopt};
    const double q = common::round_half_even(200 * std::log10(gain));
    if (q > stripvalues::VOL_MAX) return {stripvalues::VOL_MAX, q};
    if (q < stripvalues::VOL_MIN) return {stripvalues::BOTTOM, std::nullopt};
    return {static_cast<int>(q), std::nullopt};
}

// A level as the notes give it: "-inf" at or below 0.
std::string level_text(double v) { return v > 0 ? db(v) : std::string("-inf"); }
std::string side_text(double v) { return v > 1e-9 ? db(v) : std::string("-inf"); }

// Whether a not-written line is a bare receive line the track reader filed.
bool bare_receive(const std::string& what) {
    static const std::string head = "receive from track ";
    if (what.size() <= head.size() || what.compare(0, head.size(), head) != 0) return false;
    return std::all_of(what.begin() + static_cast<std::ptrdiff_t>(head.size()), what.end(),
                       [](char ch) { return ch >= '0' && ch <= '9'; });
}

// The shortest decimal form of a knob, as the project would write it.
std::string shortest(double x) {
    for (int prec = 1; prec <= 17; ++prec) {
        std::string s = cfmt("%.*g", prec, x);
        if (std::strtod(s.c_str(), nullptr) == x) {
            if (s.find_first_of(".e") == std::string::npos) s += ".0";
            return s;
        }
    }
    return cfmt("%.17g", x);
}

// A track a receive takes its signal from, as the send rules read it.
struct Source {
    std::string name;
    int width = 1;
    std::optional<int> panmode;
    std::pair<double, double> dual{-1.0, 1.0};
    double pan = 0.0;
    double swidth = 1.0;
    bool mute = false;
    double k = 1.0;
    double law = 1.0;  // the pan law it plays under
    bool aux_src = false;
    bool inst = false;  // an instrument track's audio side
    int plugins = 0;
    bool balenv = false;
    // REAPER's names of the envelopes that take its pan or sides off where the knobs are somewhere.
    std::vector<std::string_view> movers;
    const Mix* mix = nullptr;
    const TrackRec* rec = nullptr;  // the track's record, for a source that is a track
};

// What the envelopes REAPER names do to a stereo source's sides: a pan envelope alone moves it off
// center, and any other moves its sides from where the knobs put them.
std::string moved_names(const std::vector<std::string_view>& names) {
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list.append(i == 0 ? "" : i + 1 == names.size() ? " and " : ", ").append(names[i]);
    return list + (names.size() == 1 ? " envelope" : " envelopes");
}

std::string moved_by(const std::vector<std::string_view>& names) {
    const bool one = names.size() == 1;
    return moved_names(names) + (one ? " moves " : " move ") +
           (one && names[0] == "Pan" ? "it off center" : "its sides from where its knobs put them");
}

// Whether a track's sides are moved only by its dual pan envelopes, and those are written as the
// automation of its two knobs.
bool knob_automated(const Source& s) {
    return s.rec && !s.aux_src && !s.inst && s.panmode == 6 && s.rec->pauto2 && !s.movers.empty() &&
           std::all_of(s.movers.begin(), s.movers.end(),
                       [](std::string_view m) { return m == "Pan (Left)" || m == "Pan (Right)"; });
}

Source track_source(const Plan& p, const TrackRec& t) {
    Source s;
    s.law = p.law_of(t);
    s.name = t.name;
    s.width = t.width;
    s.panmode = t.panmode;
    s.dual = t.dual;
    s.pan = t.envpan.value_or(t.pan);  // a pan envelope's one place is what REAPER plays, not the knob
    s.swidth = t.swidth;
    s.mute = t.mute;
    s.k = t.k;
    s.balenv = t.balenv.has_value();
    // A build of moving sides (made later) names its sends itself.
    if (t.balenv && std::any_of(t.balenv->begin(), t.balenv->end(),
                                [&](const Point& p) { return std::fabs(clamp1(t.pan - p.v)) > 1e-9; }))
        s.movers = {"Pan"};
    else if (!t.stpan_env)
        s.movers = t.sides_moved_by;
    s.mix = &t.mix;
    s.rec = &t;
    return s;
}

// How many of the candidate's plug-ins are not carried onto its aux track: where no insert of
// its chain is planned, all of them.
int dropped_of(const Plan& p, const AuxCand& c) {
    if (c.plugins) return *c.plugins;
    auto it = p.track_fx.find(c.n);
    return it == p.track_fx.end() ? 0 : it->second;
}

Source aux_source(const Plan& p, const AuxCand& c) {
    Source s;
    s.law = p.law_of(c.own_law);
    s.name = c.name;
    s.width = 2;
    s.panmode = c.panmode;
    s.dual = c.dual;
    s.pan = c.pan;
    s.mute = c.mute;
    s.aux_src = true;
    s.plugins = dropped_of(p, c);
    return s;
}

bool centered(const Options& options, const Source& s) {
    if (s.panmode == 6) return s.dual.first == -1.0 && s.dual.second == 1.0;
    if (!(std::fabs(s.pan) < 1e-9)) return false;
    return !(s.panmode == 5 && options.switch_on("SORVANT_WIDTHSEND") && std::fabs(s.swidth - 1.0) > 1e-9);
}

// The values at places 5 to 8 (mono sum, phase, source and destination channels) of a receive of
// more than eight values, where any is not zero.
std::optional<std::string> other_channels(const Recv& r) {
    if (r.f.size() <= 8) return std::nullopt;
    bool any = false;
    for (std::size_t i = 5; i <= 8; ++i) any = any || std::trunc(num(r.f[i], "AUXRECV")) != 0;
    if (!any) return std::nullopt;
    return r.f[5] + " " + r.f[6] + " " + r.f[7] + " " + r.f[8];
}

// Where the project's last item ends, in seconds.
double project_end(const Plan& p) {
    std::int64_t end = 0;
    for (const auto& t : p.tracks)
        for (const auto& it : t.items) end = std::max(end, it.pos + it.len);
    return p.rate > 0 ? static_cast<double>(end) / static_cast<double>(p.rate) : 0.0;
}

bool second_from(const std::vector<SendEntry>& sends, const std::string& name) {
    return std::any_of(sends.begin(), sends.end(), [&](const SendEntry& e) { return e.track == name; });
}

// Whether the track's send slots are all taken by the sends planned into earlier aux tracks.
bool slots_full(const std::vector<AuxRec>& auxes, const std::string& name) {
    std::size_t n = 0;
    for (const auto& a : auxes)
        n += static_cast<std::size_t>(
            std::count_if(a.sends.begin(), a.sends.end(), [&](const SendEntry& e) { return e.track == name; }));
    return n >= static_cast<std::size_t>(blocks::SLOTS);
}

const std::string SLOTS_FULL = cfmt("that track sends into %d aux tracks already, and a Pro Tools track has %d send slots",
                                    blocks::SLOTS, blocks::SLOTS);

// Whether what REAPER plays through a receive follows from the project's pan law: at the laws it
// was measured at, under the tapers measured at any law whose rule holds a mono track's sides,
// and at Pan Depth -6.0 under the linear taper; a receiving track's centre being the law's
// fixed gain.
bool receive_law_ruled(const Plan& p) {
    if (p.law_measured()) return true;
    // At Pan Depth -6.0, written where it is the project's linear taper at -6 dB.
    if (p.depth == "6.0" && p.depth_exact) return reaper_mono(p.panlaw, 0.0, p.panflags).has_value();
    const bool unity_flat = p.panflags == 0 && std::fabs(p.panlaw - 1) < 0.000001;
    return (p.panflags == 0 || p.panflags == 3) && !unity_flat && (!p.depth || *p.depth == "3.0") &&
           reaper_mono(p.panlaw, 0.0, p.panflags).has_value();
}

// What one receive reads, and what the aux track being planned hands its send rules.
struct Recvd {
    const Recv* r = nullptr;
    int src = 0;
    int mode = 0;
    double lev = 0.0, span = 0.0;
    bool smute = false;
    bool layer = false;
};
struct AuxState {
    std::string where;
    double g = 1.0;
    Sides bal{1.0, 1.0};
    bool bal_on = false;
    int bal_stereo = 0;
    std::vector<SendEntry> sends;
};

// The send of a receive from a source at the level: muted where the receive is, or where a
// muted source's send leaves ahead of its fader.
SendEntry entry_of(const Recvd& rv, const Source& st, int level) {
    SendEntry e;
    e.track = st.name;
    e.n = rv.src;
    e.level = level;
    e.pre = rv.mode != 0;
    e.mute = rv.smute || (st.mute && rv.mode != 0 && !(st.rec && st.rec->mauto));
    e.mode = rv.mode;
    return e;
}

// Muted where either lane is.
Lane either_muted(const Lane& a, const Lane& b) {
    auto at = [](const Lane& l, std::int64_t s) {
        int q = l.first;
        for (const auto& [when, v] : l.second)
            if (when <= s) q = v;
        return q;
    };
    std::set<std::int64_t> times;
    for (const Lane* l : {&a, &b})
        for (const auto& bp : l->second) times.insert(bp.first);
    Lane out{a.first == 1 || b.first == 1 ? 1 : 0, {}};
    int prev = out.first;
    for (std::int64_t s : times) {
        const int q = at(a, s) == 1 || at(b, s) == 1 ? 1 : 0;
        if (q != prev) out.second.emplace_back(s, q);
        prev = q;
    }
    return out;
}

// REAPER mutes every send of a track with it, one ahead of the fader too; a Pro Tools send ahead
// of the fader plays through its track's mute: such a send from a track under mute automation
// takes the track's lane on its own mute, beside the receive's own.
void follow_track_mute(Plan& p, SendEntry& sd, const Recvd& rv, const Source& st, const std::string& where) {
    if (rv.mode == 0 || rv.smute || !st.rec || !st.rec->mauto) return;
    const Lane own = sd.mauto.value_or(Lane{sd.mute ? 1 : 0, {}});
    Lane lane = either_muted(own, *st.rec->mauto);
    sd.mute = lane.first == 1;
    const std::size_t nb = lane.second.size();
    if (nb) sd.mauto = std::move(lane);
    else sd.mauto.reset();
    p.notes.push_back(where + ": the receive from " + repr_text(sd.track) +
                      cfmt(" is taken ahead of the fader of a track under mute automation, which REAPER mutes it with: "
                           "written as %zu breakpoint(s) on the send's mute, %s at the session start",
                           nb, sd.mute ? "muted" : "on"));
}

}  // namespace

// ---- the pass over the candidates ----------------------------------------------------------------------------

void Plan::plan_sends() {
    // Sends are counted by the sending track's name: two tracks of one name would share a count.
    std::set<std::string> names;
    for (const auto& t : tracks)
        if (!names.insert(t.name).second) throw std::logic_error("two session tracks are named " + repr_text(t.name));
    for (const auto& c : aux_cands)
        if (!names.insert(c.name).second) throw std::logic_error("two session tracks are named " + repr_text(c.name));

    // A layer sum or a chain split whose aux track is not made is taken back whole.
    auto take_split_back = [&](const AuxCand& c) {
        const AuxCand kept = c;
        if (kept.chainsplit && kept.hop_from) chain_unmake(kept);
        else layer_unsum(kept);
    };
    // Aux tracks fed by an instrument's output take no bus.
    auto no_bus_left = [&] {
        return static_cast<std::size_t>(std::count_if(auxes.begin(), auxes.end(), [](const AuxRec& a) {
                   return !a.plugout;
               })) >= aux_buses.size();
    };
    for (auto& c : aux_cands) {
        if (c.chainsplit && c.hop_from &&
            std::none_of(auxes.begin(), auxes.end(), [&](const AuxRec& a) { return a.name == *c.hop_from; }))
            continue;
        if (no_bus_left() && c.layersum) {
            take_split_back(c);
            continue;
        }
        if (no_bus_left()) {
            const std::string why =
                aux_buses.size() == 13
                    ? std::string(" (a fourteenth track that only receives: the empty session declares thirteen stereo "
                                  "buses, and more are not made with SORVANT_NEWBUS=0)")
                    : cfmt(" (one more track that only receives than the %zu stereo buses this tool writes into a "
                           "session)",
                           aux_buses.size());
            if (c.split) unmake_split(c, why);
            else not_made.push_back(NotMade{c.n, c.name, c.what + why, c.mute, c.where});
            continue;
        }
        aux.reset();
        const std::size_t made = not_made.size();
        plan_one_aux(c);
        if (aux) {
            auxes.push_back(std::move(*aux));
            aux.reset();
            assign_buses();
        } else if (c.layersum) {
            not_made.resize(made);
            take_split_back(c);
        } else if (not_made.size() > made) {
            // The not-made entry names the whole track: its bare receive lines go.
            for (;;) {
                auto it = std::find_if(c.skips.begin(), c.skips.end(), [&](LineRef l) {
                    return l < not_written.size() && bare_receive(not_written[l].second);
                });
                if (it == c.skips.end()) break;
                take_back(*it);
            }
        }
    }
    prune_aux_sends();
    // No aux track is written solo safe: a solo in the session mutes it, where REAPER plays what a
    // soloed track sends into it. A solo-defeated one is named already, by the track reader.
    for (const auto& a : auxes) {
        const bool defeated = std::any_of(aux_cands.begin(), aux_cands.end(),
                                          [&](const AuxCand& c) { return c.name == a.name && c.defeat; });
        std::vector<std::string> soloed;
        for (const auto& s : a.sends)
            if (std::any_of(tracks.begin(), tracks.end(), [&](const TrackRec& t) { return t.name == s.track && t.strip.solo; }) &&
                std::find(soloed.begin(), soloed.end(), repr_text(s.track)) == soloed.end())
                soloed.push_back(repr_text(s.track));
        if (!defeated && !soloed.empty())
            skip(a.where, "it is written as an aux track that is not solo safe: while " + common::join(soloed, ", ") +
                              " stays soloed the session MUTES it, where the project plays the soloed track's send into it");
    }
    // A receive split's aux track that is not made has no output to speak of: its receives are named.
    for (auto& c : aux_cands)
        if (c.mainoff && std::none_of(auxes.begin(), auxes.end(), [&](const AuxRec& a) { return a.name == c.name; }) &&
            (c.split || std::any_of(not_made.begin(), not_made.end(), [&](const NotMade& m) { return m.n == c.n; })))
            take_back(*c.mainoff);

    // The main outputs of the tracks the project plays with their master send off or in a folder.
    std::map<std::string, int> sent;
    for (const auto& a : auxes)
        for (const auto& s : a.sends) ++sent[s.track];
    auto taking = [&](int n) {
        auto it = recv_from.find(n);
        return it == recv_from.end() ? 0 : it->second;
    };
    auto plays = [](int nm, const char* none) {
        return nm ? cfmt(" (it plays through its %d send(s))", nm) : std::string(none);
    };
    // A track that plays to hardware outputs is heard in the project.
    auto unheard = [&](int n) {
        return hw_out_tracks.count(n) ? " (nothing takes from it either)"
                                      : " (nothing takes from it either: it is silent in the project and in the session)";
    };
    // A folder's child whose send into the folder's aux track is written sounds through it: a
    // receive from it that is not written is lost, named on its own, and its main output kept
    // beside the folder would play it twice.
    auto into_folder = [&](const std::string& name, const std::optional<int>& folder) {
        return folder && std::any_of(auxes.begin(), auxes.end(), [&](const AuxRec& a) {
                   return a.n == *folder && std::any_of(a.sends.begin(), a.sends.end(), [&](const SendEntry& s) { return s.track == name; });
               });
    };
    // A track of no master send whose receives not written all go into channels that reach no
    // output is heard nowhere in the project: it stays silent, and what those receives carried to
    // the plug-ins there (a key) is named lost.
    auto unheard_only = [&](int n, int lost, const char* kind) -> std::optional<std::string> {
        const auto u = unheard_lost.find(n);
        if (lost <= 0 || u == unheard_lost.end() || u->second.size() != static_cast<std::size_t>(lost)) return std::nullopt;
        std::vector<std::string> into;
        for (const auto& [id, place] : u->second) into.push_back(place);
        return cfmt("master send OFF, and what takes from it and is not written, %d receive(s), lands on ", lost) +
               common::join(into, ", ") +
               ", which reach no output in REAPER (only a plug-in there can read them, as its key): the " + kind +
               std::string(SILENT_KEY);
    };
    // A track of no master send whose channels 1/2 reach no output (what takes from it takes
    // other channels only) is heard nowhere in REAPER: it stays silent, and the receives not
    // written are named at their own tracks.
    auto own_pair_unheard = [&](int n, int lost, const char* kind) -> std::optional<std::string> {
        if (lost <= 0 || reaches_output(n, 1) != false || reaches_output(n, 2) != false) return std::nullopt;
        return main_off_words(n, true) +
               cfmt(", and what takes from it, %d receive(s) not written, takes none of its channels 1/2, which reach "
                    "no output in REAPER: the %s is written with NO main output, silent as in the project",
                    lost, kind);
    };
    // A track of no master send that plays through a send that is written keeps its main output
    // off: kept on, the session would play it straight to the master beside those sends.
    auto through_sends = [&](int n, int nm, int sent_n, const char* kind) {
        return main_off_words(n, true) +
               cfmt(", and %d of the %d receive(s) that take from it are not written: the %s is written with NO main "
                    "output, as in the project: it plays through its %d send(s) alone, and what those receives carry "
                    "is lost",
                    nm - sent_n, nm, kind, sent_n);
    };
    // A track's layer tracks share its line: each is decided on its own.
    std::vector<bool> off_of;
    for (const auto& t : tracks) off_of.push_back(t.mainoff.has_value());
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        auto& t = tracks[i];
        if (!off_of[i]) continue;
        const std::optional<int> folder = t.infolder;
        if (t.mainoff) take_back(*t.mainoff);
        t.mainoff.reset();
        const int nm = taking(t.n);
        const bool via = folder && std::any_of(auxes.begin(), auxes.end(), [&](const AuxRec& a) {
            return std::any_of(a.sends.begin(), a.sends.end(), [&](const SendEntry& s) { return s.track == t.name && s.viabuild; });
        });
        const bool whole = sent[t.name] == nm || into_folder(t.name, folder);
        if (whole && via) {
            // Its output goes to its build, whose two aux tracks send into the folder's track.
            t.sides_clear = true;
            t.folder_build = true;
            notes.push_back(t.where + cfmt(": it is in the folder of track %d, an aux track in the session: the two aux "
                                           "tracks of its balance play into it, with NO main output of their own",
                                           *folder));
        } else if (whole) {
            t.clear = true;
            notes.push_back(t.where + ": " +
                            (folder ? cfmt("it is in the folder of track %d, an aux track in the session", *folder)
                                    : main_off_words(t.n, false)) +
                            ": written with NO main output" +
                            plays(sent[t.name], unheard(t.n)));
        } else if (const auto key = folder ? std::nullopt : unheard_only(t.n, nm - sent[t.name], "track")) {
            t.clear = true;
            skip(t.where, *key);
        } else if (!folder && sent[t.name] > 0) {
            t.clear = true;
            skip(t.where, through_sends(t.n, nm, sent[t.name], "track"));
        } else if (const auto own = folder ? std::nullopt : own_pair_unheard(t.n, nm - sent[t.name], "track")) {
            t.clear = true;
            skip(t.where, *own);
        } else {
            skip(t.where, (folder ? std::string("it is in a folder (its output goes to the folder's track)") : main_off_words(t.n, true)) +
                              cfmt(", and %d of the %d receive(s) that take from it are not written: the track KEEPS its "
                                   "main output so that it sounds in the session (in the project it is heard only "
                                   "through those receives)",
                                   nm - sent[t.name], nm) +
                              (folder ? louder_without_folders(t.n) : louder_without_wide(t.n, nm - sent[t.name])));
        }
    }
    // The instrument tracks whose master send is off or in a folder.
    for (auto& m : midi_tracks) {
        if (!m.mainoff) continue;
        take_back(*m.mainoff);
        m.mainoff.reset();
        const int nm = taking(m.n);
        if (sent[m.name] == nm || into_folder(m.name, m.infolder)) {
            m.clear = true;
            notes.push_back(m.where + ": " +
                            (m.infolder ? cfmt("it is in the folder of track %d, an aux track in the session", *m.infolder)
                                        : main_off_words(m.n, false)) +
                            ": the instrument track is written with NO main output" +
                            plays(sent[m.name], unheard(m.n)));
        } else if (const auto key = m.infolder ? std::nullopt : unheard_only(m.n, nm - sent[m.name], "instrument track")) {
            m.clear = true;
            skip(m.where, *key);
        } else if (!m.infolder && sent[m.name] > 0) {
            m.clear = true;
            skip(m.where, through_sends(m.n, nm, sent[m.name], "instrument track"));
        } else if (const auto own = m.infolder ? std::nullopt : own_pair_unheard(m.n, nm - sent[m.name], "instrument track")) {
            m.clear = true;
            skip(m.where, *own);
        } else {
            skip(m.where, (m.infolder ? std::string("it is in a folder (its output goes to the folder's track)") : main_off_words(m.n, true)) +
                              cfmt(", and %d of the %d receive(s) that take from it are not written: the "
                                   "instrument track KEEPS its main output so that it sounds in the session (in the project "
                                   "it is heard only through those receives)",
                                   nm - sent[m.name], nm) +
                              (m.infolder ? louder_without_folders(m.n) : louder_without_wide(m.n, nm - sent[m.name])));
        }
    }
    for (auto& a : auxes) {
        if (a.keyaux) {
            a.clear = true;
            notes.push_back(a.where + cfmt(": made for the key of a compressor or gate on track %d, which in the project "
                                           "takes the receive straight into its key channels: written with NO main "
                                           "output (that receive is not heard)",
                                           a.n));
            continue;
        }
        if (!a.mainoff) continue;
        take_back(*a.mainoff);
        a.mainoff.reset();
        const int nm = taking(a.n);
        if (sent[a.name] == nm || into_folder(a.name, a.infolder)) {
            a.clear = true;
            notes.push_back(a.where + ": " +
                            (a.infolder ? cfmt("it is in the folder of track %d, an aux track in the session", *a.infolder)
                                        : main_off_words(a.n, false)) +
                            ": the aux track is written with NO main output" + plays(sent[a.name], " (nothing takes from it either)"));
        } else if (const auto key = a.infolder ? std::nullopt : unheard_only(a.n, nm - sent[a.name], "aux track")) {
            a.clear = true;
            skip(a.where, *key);
        } else if (!a.infolder && sent[a.name] > 0) {
            a.clear = true;
            skip(a.where, through_sends(a.n, nm, sent[a.name], "aux track"));
            a.keep_skip = not_written.size() - 1;
            a.sent = sent[a.name];
            a.want = nm;
        } else {
            skip(a.where, (a.infolder ? std::string("it is in a folder (its output goes to the folder's track)")
                                      : main_off_words(a.n, true)) +
                              cfmt(", and %d of the %d receive(s) that take from it are not written: the aux track KEEPS "
                                   "its main output so that it sounds in the session",
                                   nm - sent[a.name], nm) +
                              (a.infolder ? louder_without_folders(a.n) : std::string()));
            a.keep_skip = not_written.size() - 1;
            a.sent = sent[a.name];
            a.want = nm;
        }
    }
}

void Plan::unmake_split(AuxCand& c, const std::string& why) {
    const std::string head = c.where + ": it takes ", aux = "so its receives are on an aux track " + repr_text(c.name);
    for (std::size_t at = notes.size(); at-- > 0;)
        if (notes[at].starts_with(head) && notes[at].find(aux) != std::string::npos) drop_note(at);
    if (!why.empty()) {
        skip(c.where, cfmt("its %zu receive(s) NOT written: the aux track beside its items that would hold them is not made",
                           c.recvs.size()) +
                          why);
        return;
    }
    // Each receive names why on its own line: the bare ones go.
    for (;;) {
        auto it = std::find_if(c.skips.begin(), c.skips.end(), [&](LineRef l) {
            return l < not_written.size() && bare_receive(not_written[l].second);
        });
        if (it == c.skips.end()) break;
        take_back(*it);
    }
}

void Plan::assign_buses() {
    std::size_t k = 0;
    for (auto& a : auxes) a.bus = a.plugout ? std::string() : k < aux_buses.size() ? aux_buses[k++] : std::string();
}

void Plan::prune_aux_sends() {
    for (;;) {
        std::set<std::string> made;
        for (const auto& a : auxes) made.insert(a.name);
        for (auto& a : auxes) {
            std::vector<std::string> gone;
            std::vector<std::string> heads;
            std::erase_if(a.sends, [&](const SendEntry& s) {
                if (!s.aux_src || made.count(s.track)) return false;
                heads.push_back(a.where + cfmt(": receive from stereo track %d ", s.n) + repr_text(s.track) + " (");
                heads.push_back(a.where + ": the receive from " + repr_text(s.track) + " ");
                // A receive split's aux track that is not made has its receives named at its track:
                // the send from it goes without a word, as it would carry nothing the session holds.
                if (std::none_of(aux_cands.begin(), aux_cands.end(), [&](const AuxCand& c) { return c.split && c.name == s.track; }))
                    gone.push_back(repr_text(s.track));
                return true;
            });
            // The notes of the sends that went say they were written.
            for (std::size_t i = notes.size(); i-- > 0;)
                if (std::any_of(heads.begin(), heads.end(), [&](const std::string& h) { return notes[i].starts_with(h); }))
                    drop_note(i);
            if (!gone.empty())
                skip("aux track " + repr_text(a.name),
                     "receive(s) from " + common::join(gone, ", ") + ": that aux track was not made, so the send is not in "
                                                                     "the session");
        }
        auto kept_one = [](const AuxRec& a) { return !a.sends.empty() || a.plugout || a.widesends; };
        const auto kept = std::count_if(auxes.begin(), auxes.end(), kept_one);
        if (static_cast<std::size_t>(kept) == auxes.size()) break;
        for (const auto& a : auxes) {
            if (kept_one(a) || !run->on("SORVANT_PRUNENAME")) continue;
            std::string w = a.where;
            if (w.empty())
                if (auto it = where_of.find(a.n)) w = *it;
            // A receive split's aux track stands at its track's place, whose notes are the track's own.
            const bool split = std::any_of(aux_cands.begin(), aux_cands.end(), [&](const AuxCand& c) { return c.split && c.name == a.name; });
            if (!w.empty() && !split) {
                const std::string head = w + ": ";
                std::erase_if(notes, [&](const std::string& n) { return n.compare(0, head.size(), head) == 0; });
            }
            not_made.push_back(NotMade{a.n, a.name,
                                       "a track that only receives, and every receive it had comes from an aux track that "
                                       "is not made (named)",
                                       a.mute, a.where});
        }
        std::erase_if(auxes, [&](const AuxRec& a) { return !kept_one(a); });
    }
    assign_buses();
}

// ---- one aux track -----------------------------------------------------------------------------------------

void Plan::plan_one_aux(AuxCand& c) {
    AuxState A;
    A.where = c.where;
    // The aux track's own pan law, where it has one: its centre and its balance.
    A.g = law_of(c.own_law);
    const double g = A.g;
    const std::string whose = g != panlaw ? "the track's own pan law" : "the project's pan law";
    if (!receive_law_ruled(*this)) {
        // A folder not made leaves its children on their own outputs, without its fader and the
        // law's gain at its centre.
        const auto folder = std::count_if(c.recvs.begin(), c.recvs.end(), [](const Recv& r) { return r.folder(); });
        const auto child = std::find_if(c.recvs.begin(), c.recvs.end(), [](const Recv& r) { return r.folder(); });
        const double lost =
            child == c.recvs.end() ? 0.0 : folder_gain(static_cast<int>(std::trunc(num(child->f[0], "AUXRECV"))) + 1);
        const std::string louder =
            folder == 0 ? std::string()
            : lost > 1e-9
                ? cfmt("; its %zu child track(s) keep their own outputs and each plays %+.2f dB louder than in the "
                       "project (the folder's fader ",
                       static_cast<std::size_t>(folder), -20 * std::log10(lost)) +
                      level_text(c.vol) +
                      (c.panmode == 6 || std::fabs(20 * std::log10(g)) <= 0.005 ? std::string(" is")
                                                                              : " and the pan law's " + db(g) + " at its center are") +
                      " not in their path" + (folder_parent.count(c.n) ? ", nor those of the folders above it)" : ")")
                : cfmt("; its %zu child track(s) keep their own outputs and SOUND, where their folders silence them in "
                       "the project",
                       static_cast<std::size_t>(folder));
        const std::string why = " (what REAPER plays through a receive was measured at PANLAWFLAGS 3 and a pan law of "
                                "-3.01 or 0 dB, and at flags 0 and -3 dB, only; this project is at " +
                                db(g) + cfmt(", flags %lld)", panflags) + louder;
        if (c.split) unmake_split(c, why);
        else not_made.push_back(NotMade{c.n, c.name, c.what + why, c.mute, c.where});
        return;
    }
    // The aux track's fader.
    const double gain = c.vol * (c.panmode == 6 || c.nolaw ? 1.0 : g);
    const Tenths fader = tenths_capped(gain);
    int aux_vol = fader.level;
    if (fader.over)
        skip(A.where,
             cfmt("its fader would be %+.1f dB, above the top of a Pro Tools fader: written as %+.1f dB", *fader.over / 10,
                  stripvalues::VOL_MAX / 10.0),
             DIFF);
    // The receiving track's pan, as a balance on what it receives.
    if (c.panmode != 6 && std::fabs(c.pan) > 1e-9)
        if (auto lr = reaper_mono(g, clamp1(c.pan), panflags)) {
            A.bal = {lr->first / g, lr->second / g};
            A.bal_on = true;
        }
    // A receive refused alike for each of its sources (a track and the aux track beside its items)
    // is named once.
    std::set<std::pair<std::uint64_t, std::string>> refused;
    auto no = [&](const Recvd& rv, const std::string& why) {
        if (!refused.emplace(rv.r->id, why).second) return;
        skip(A.where, cfmt("receive from track %d: ", rv.src) + why);
        if (const auto u = unheard_recvs.find(rv.r->id); u != unheard_recvs.end()) unheard_lost[rv.src].insert(*u);
    };
    // A second receive from a track that already sends into this one (a folder's child heard
    // through the folder and through a send of its own into it): REAPER plays the track through
    // both, so where both leave it at one point, unmuted and unautomated, one send carries their
    // sum. Each send that a later receive may join, with what it carries so far: a mono source's
    // two sides, a stereo source's level (in left), and the note that names it.
    struct Joinable {
        std::size_t at = 0;
        int mode = 0;
        double left = 0, right = 0;
        std::size_t note = 0;
        std::string what;
    };
    std::vector<Joinable> joinable;
    // A receive and a send of neither mute nor automation nor a build between: what may join.
    auto plain = [&](const Recvd& rv, const Recv& r, const SendEntry& e) {
        return !rv.smute && !rv.layer && !recv_env.contains(r.id) && !e.mute && !e.vauto && !e.mauto && !e.viabuild;
    };
    auto join_of = [&](const Recvd& rv, const Recv& r, const Source& st) -> Joinable* {
        for (Joinable& j : joinable) {
            const SendEntry& e = A.sends[j.at];
            if (e.track == st.name && j.mode == rv.mode && plain(rv, r, e)) return &j;
        }
        return nullptr;
    };
    auto joinable_send = [&](const Recvd& rv, const Recv& r, double left, double right, std::string what) {
        if (plain(rv, r, A.sends.back()))
            joinable.push_back({A.sends.size() - 1, rv.mode, left, right, notes.size() - 1, std::move(what)});
    };
    // The note of each wide track's receive, by the track's number, with the receive's level.
    std::map<int, std::pair<std::size_t, double>> wide_notes;
    // How a note names a receive that joins another.
    auto joined_words = [&](const Recvd& rv, const Recv& r) {
        return r.folder() ? std::string("its path through this folder (its main send)")
                          : "its receive (" + std::string(mode_word(rv.mode)) + ", " + level_text(rv.lev) +
                                cfmt(", pan %+.0f%%", 100 * rv.span) + ")";
    };
    // The refusals both kinds of source share, after their own.
    auto shared_refusal = [&](const Recv& r, const Source& st, bool joins) -> std::optional<std::string> {
        if (auto ch = other_channels(r)) return "mono sum, phase or other channels than 1 and 2 (" + *ch + ")";
        if (!joins && second_from(A.sends, st.name))
            return std::string("a second receive from the same track") +
                   (r.folder() ? ": its path through this folder (its main send, at 0 dB) is NOT written, only its "
                                 "other receive into the folder"
                               : "");
        if (slots_full(auxes, st.name)) return SLOTS_FULL;
        return std::nullopt;
    };
    auto capped = [&](const Recvd& rv, const Tenths& t) {
        if (t.over)
            skip(A.where,
                 cfmt("receive from track %d: needs a send at %+.1f dB, above the top of a Pro Tools send; written at "
                      "%+.1f dB",
                      rv.src, *t.over / 10, stripvalues::VOL_MAX / 10.0),
                 DIFF);
    };

    // The candidate's one receive may take an instrument's extra outputs: its input is then that
    // output path, and no receive becomes a send.
    std::optional<PlugOut> plugout;
    if (run->on("SORVANT_PLUGOUT")) plugout = plugout_recv(c, A.where);
    const std::vector<Recv> no_recvs;
    for (const Recv& r : plugout ? no_recvs : c.recvs) {
        Recvd rv;
        rv.r = &r;
        rv.src = static_cast<int>(std::clamp(std::trunc(num(r.f[0], "AUXRECV")), -2e9, 2e9)) + 1;
        if (r.f.size() < 5) {
            no(rv, cfmt("a receive line of %zu value(s), where its track, mode, level, pan and mute are five: not "
                        "written",
                        r.f.size()));
            continue;
        }
        rv.mode = static_cast<int>(std::clamp(std::trunc(num(r.f[1], "AUXRECV")), -2e9, 2e9));
        rv.lev = num(r.f[2], "AUXRECV");
        rv.span = num(r.f[3], "AUXRECV");
        rv.smute = std::trunc(num(r.f[4], "AUXRECV")) != 0;
        rv.layer = r.f.back() == "LAYER";
        // The receive's own pan law.
        const std::string law = r.f.size() > 9 ? r.f[9].substr(0, r.f[9].find(':')) : std::string("-1");
        double law_v = -1;
        {
            char* end = nullptr;
            const double v = std::strtod(law.c_str(), &end);
            if (!law.empty() && end && *end == '\0' && std::isfinite(v)) law_v = v;
        }
        if (law_v != -1 && law_v != 0 && std::fabs(rv.span) > 1e-9 && run->on("SORVANT_SENDLAW"))
            skip(A.where,
                 cfmt("receive from track %d: its own pan law (%s; -1 is the project's) on a send panned %+.0f%%: REAPER "
                      "plays a panned send louder or softer by that law (a law of 31 plays a send panned hard 29.8 dB "
                      "louder on its side); the send is written at the session's pan law",
                      rv.src, law.c_str(), 100 * rv.span),
                 DIFF);
        // The tracks the receive takes its signal from.
        // A layer receive takes every part of the track; a chain receive the aux before; any
        // other the track's own records, else the aux track that stands for it.
        std::vector<Source> sts;
        const bool chain = r.f.back() == "CHAIN";
        if (!chain)
            for (const auto& t : tracks)
                if (t.n == rv.src && (rv.layer || !t.layerpart)) sts.push_back(track_source(*this, t));
        if (sts.empty() && !chain)
            for (const auto& m : midi_tracks)
                if (m.n == rv.src && m.src) {
                    sts.push_back(track_source(*this, *m.src));
                    sts.back().inst = true;
                }
        // A receive takes from its track what the track's receives play too (a folder's, its
        // children): the aux track they are split onto, whose pan is a balance carried in the
        // sends into it.
        if (!sts.empty() && !rv.layer)
            for (const auto& other : aux_cands)
                if (other.split && other.n == rv.src && &other != &c) {
                    sts.push_back(aux_source(*this, other));
                    if (other.panmode != 6) sts.back().pan = 0.0;
                }
        if (sts.empty())
            for (const auto& other : aux_cands)
                if (chain ? c.hop_from && other.name == *c.hop_from
                          : other.n == rv.src && &other != &c && !other.split && !other.hop_mid && !other.keyaux)
                    sts.push_back(aux_source(*this, other));
        // A wide track in the folder, or a receive of its channels 1 and 2 at its pan: its two
        // returns, which play those channels at its fader, send into it once they are made, each
        // under the receive's level and mute envelopes; post-fader after the returns' faders,
        // pre-fader ahead of them (the wide track itself is at 0 dB), muted with the track.
        const auto w = sts.empty() ? std::find_if(wides.begin(), wides.end(), [&](const WideRec& x) { return x.n == rv.src; })
                                   : wides.end();
        if (w != wides.end() && !r.folder()) {
            std::optional<std::string> why;
            if (w->returns.empty())
                why = "that track is a wide track written with NO OUTPUT (see its own line), so nothing of it is sent";
            else if (rv.mode != 0 && rv.mode != 1 && rv.mode != 3)
                why = cfmt("receive mode %d", rv.mode);
            else if (auto ch = other_channels(r))
                why = "other channels of a wide track than 1 and 2 (" + *ch + "), which its two returns do not play";
            else if (std::any_of(w->sends.begin(), w->sends.end(), [&](const WideRec::Send& s) { return s.to == c.name; }))
                why = "a second receive from the same track";
            else if (w->sends.size() >= static_cast<std::size_t>(blocks::SLOTS))
                why = SLOTS_FULL;
            if (why) {
                no(rv, *why);
                continue;
            }
        }
        if (w != wides.end() && !w->returns.empty() && (!r.folder() || (rv.mode == 0 && !rv.smute))) {
            // Each return carries one side of the receiving track's balance.
            const Sides sides = A.bal_on ? A.bal : Sides{1.0, 1.0};
            const double left = w->returns.front().pan < 0 ? sides.first : sides.second;
            const double right = w->returns.back().pan > 0 ? sides.second : sides.first;
            // A wide track in the folder that also sends into it: its returns carry both paths as
            // one send each where the send leaves after the fader, unmuted and unautomated; else
            // its path through the folder is lost, and named so.
            if (const auto own = std::find_if(w->sends.begin(), w->sends.end(),
                                              [&](const WideRec::Send& s) { return s.to == c.name; });
                r.folder() && own != w->sends.end()) {
                const auto note = wide_notes.find(w->n);
                w->folder_aux = c.name;
                if (own->mode != 0 || own->muted || own->recv || note == wide_notes.end()) {
                    no(rv, "a second receive from the same track: its path through this folder (its main send, at 0 dB) "
                           "is NOT written, only its other receive into the folder");
                    continue;
                }
                own->first += left;
                own->second += right;
                const double lev = note->second.second + 1.0;
                notes[note->second.first] = A.where + cfmt(": receive from wide track %d ", rv.src) + repr_text(w->name) +
                                            " (post-fader, " + level_text(note->second.second) + ") and " +
                                            joined_words(rv, r) + ": REAPER plays the track through both, " +
                                            level_text(lev) + " in all: written as post-fader sends from its two "
                                            "returns, which play its channels 1 and 2 after its fader";
                continue;
            }
            if (r.folder()) w->folder_aux = c.name;
            const double lev = r.folder() ? 1.0 : rv.lev;
            const bool pre = rv.mode != 0;
            w->sends.push_back({c.name, lev * left, lev * right,
                                rv.smute || (pre && w->mute),
                                !r.folder() && recv_env.contains(r.id) ? std::optional<std::uint64_t>(r.id) : std::nullopt,
                                rv.mode});
            // The returns play its channels 1 and 2 hard left and right, as a stereo source's knobs:
            // the receive is made, and its pan is named.
            if (!r.folder() && std::fabs(rv.span) > 1e-9)
                skip(A.where, cfmt("receive from track %d: the send's pan %+.0f%% on a wide track (its two returns' sends "
                                   "play its channels 1 and 2 hard left and right, and nothing plays REAPER's pan of "
                                   "them): the sends are written CENTERED",
                                   rv.src, 100 * rv.span));
            if (!r.folder())
                notes.push_back(A.where + cfmt(": receive from wide track %d ", rv.src) + repr_text(w->name) + " (" +
                                mode_word(rv.mode) + ", " + level_text(rv.lev) + (rv.smute ? ", muted" : "") + "): written as " +
                                (pre ? "PRE-fader sends from its two returns, which take its channels 1 and 2 ahead of "
                                       "their faders, where the track's fader is"
                                     : "post-fader sends from its two returns, which play its channels 1 and 2 after its "
                                       "fader") +
                                (rv.smute || (pre && w->mute) ? ", MUTED" : ""));
            if (!r.folder()) wide_notes[w->n] = {notes.size() - 1, rv.lev};
            c.widesends = true;
            continue;
        }
        if (sts.empty()) {
            const bool midi = std::any_of(midi_tracks.begin(), midi_tracks.end(), [&](const MidiTrackRec& m) {
                return m.n == rv.src;
            }) && std::none_of(aux_cands.begin(), aux_cands.end(), [&](const AuxCand& o) { return o.n == rv.src; });
            no(rv, midi ? "that track is written as a MIDI track (it has no virtual instrument), and a Pro Tools MIDI "
                          "track has no sends"
                        : "that track is not one the session has (an aux track, a MIDI track or a track that was not "
                          "made)");
            continue;
        }
        for (const Source& st : sts) {
            if (st.width == 2) {
                // ---- a stereo source ----
                if (rv.mode != 0 && rv.mode != 1 && rv.mode != 3) {
                    no(rv, cfmt("receive mode %d", rv.mode));
                    continue;
                }
                // An aux track's balance is in the sends into it: what leaves it after its fader is
                // what REAPER's post-fader receive takes after its pan.
                const bool mid = centered(run->options, st) || (st.aux_src && rv.mode == 0 && st.panmode != 6);
                if (st.aux_src && rv.mode != 0 &&
                    !(run->on("SORVANT_AUXPRE") && mid && (rv.mode == 3 || st.plugins == 0))) {
                    const char* why =
                        !mid ? "REAPER sends what that track receives, ahead of its pan, and its pan is not centered (in "
                               "the session its balance is in the sends into it)"
                        : rv.mode == 1 && st.plugins != 0
                            ? "REAPER sends what that track receives ahead of its plug-ins, and a Pro Tools send leaves "
                              "after them"
                            : "REAPER sends what that track receives (measured); SORVANT_AUXPRE=0 leaves it out";
                    no(rv, cfmt("a %s receive from a track that only receives (an aux track): %s",
                                rv.mode == 1 ? "pre-FX" : "pre-fader", why));
                    continue;
                }
                std::pair<int, int> knobs{-100, 100};
                const bool via = rv.mode == 0 && (!mid || st.balenv || r.build()) && st.rec && !st.aux_src && !st.inst &&
                                 balance_send_ok(*st.rec, rv.span, A.bal_on);
                // A balance that moves is off center wherever its envelope takes it: a post-fader send
                // the build does not carry leaves before it, as it does from a static one.
                // Dual pan envelopes written as the knobs' automation: the send leaves the track ahead
                // of them at the knobs' rest, as it does from a width envelope written so.
                const bool unmoved = rv.mode == 0 && mid && !via && knob_automated(st);
                if (rv.mode == 0 && (!mid || !st.movers.empty()) && !via && !unmoved) {
                    if (!mid && st.movers.empty() && run->on("SORVANT_STSENDPAN") && (st.panmode == 5 || st.panmode == 6) && !st.aux_src &&
                        st.mix && !(st.rec && st.rec->stpan_build) && (st.mix->panl || st.mix->panr)) {
                        knobs = {st.mix->panl.value_or(-100), st.mix->panr.value_or(100)};
                    } else {
                        no(rv, std::string("a post-fader send from a stereo track ") +
                                   (mid ? "whose " + moved_by(st.movers) : std::string("that is panned off center")) +
                                   " (REAPER sends what the pan leaves; a Pro Tools send leaves the track before its "
                                   "pan): not written");
                        continue;
                    }
                }
                const bool hard = knobs == std::pair<int, int>{-100, 100};
                Joinable* join = !via && hard ? join_of(rv, r, st) : nullptr;
                if (join && !(A.sends[join->at].stereo && A.sends[join->at].knobs == knobs)) join = nullptr;
                if (auto why = shared_refusal(r, st, join != nullptr)) {
                    no(rv, *why);
                    continue;
                }
                if (unmoved)
                    skip(st.rec->where, "its post-fader send to " + repr_text(c.name) +
                                            " leaves the track itself with its two knobs hard left and right: the aux "
                                            "receives the two sides as they are, NOT moved by its " +
                                            moved_names(st.movers) + " (a send that follows automated pan was not taught)",
                         DIFF);
                if (std::fabs(rv.span) > 1e-9) {
                    skip(A.where, cfmt("receive from track %d: the send's pan %+.0f%% on a stereo source (Pro Tools' send "
                                       "has two pan knobs and nothing that plays REAPER's pan of a stereo signal): the "
                                       "send is written CENTERED, its knobs hard left and right",
                                       rv.src, 100 * rv.span));
                    if (A.bal_on && !join) ++A.bal_stereo;
                }
                if (join) {
                    const double lev = join->left + rv.lev;
                    const Tenths t = tenths_capped(lev);
                    capped(rv, t);
                    A.sends[join->at].level = t.level;
                    join->left = lev;
                    join->what += " and " + joined_words(rv, r);
                    notes[join->note] = A.where + ": " + join->what + ": REAPER plays the track through both, " +
                                        level_text(lev) + " in all: written as one " + mode_word(rv.mode) +
                                        " send at " + stripvalues::fmt_vol(t.level) + ", its two knobs hard left and right";
                    continue;
                }
                const Tenths t = tenths_capped(rv.lev);
                capped(rv, t);
                SendEntry e = entry_of(rv, st, t.level);
                e.stereo = true;
                e.aux_src = st.aux_src;
                e.inst = st.inst;
                e.knobs = knobs;
                const bool muted = e.mute;
                const int level = e.level;
                A.sends.push_back(std::move(e));
                send_env(A.sends.back(), r.id, rv.lev, A.where);
                follow_track_mute(*this, A.sends.back(), rv, st, A.where);
                if (st.inst) {
                    // The instrument track is tick-based: its send's lanes count in ticks.
                    SendEntry& sd = A.sends.back();
                    sd.vauto = in_ticks(sd.vauto);
                    sd.mauto = in_ticks(sd.mauto);
                    sd.ticks = true;
                }
                if (via) {
                    A.sends.back().viabuild = true;
                    A.sends.back().wk = rv.lev;
                    A.sends.back().recv = rv.src;
                    const auto built = build_sides.find(r.id);
                    if (A.bal_on || built != build_sides.end()) {
                        const auto [bl, br] = built == build_sides.end() ? std::make_pair(1.0, 1.0) : built->second;
                        A.sends.back().sides = A.bal_on ? std::make_pair(A.bal.first * bl, A.bal.second * br) : std::make_pair(bl, br);
                    }
                } else if (A.bal_on && std::fabs(rv.span) <= 1e-9) {
                    ++A.bal_stereo;
                }
                if (st.aux_src && !run->on("SORVANT_SRCSENDENV") && (A.sends.back().vauto || A.sends.back().mauto)) {
                    A.sends.back().vauto.reset();
                    A.sends.back().mauto.reset();
                    skip(A.where, cfmt("receive from aux track %d: its level or mute envelope is not written (send "
                                       "automation on such a track was not taught)",
                                       rv.src));
                }
                notes.push_back(A.where + cfmt(": receive from stereo track %d ", rv.src) + repr_text(st.name) + " (" +
                                mode_word(rv.mode) + ", " + level_text(rv.lev) + (rv.smute ? ", muted" : "") +
                                "): written as a " + (rv.mode != 0 ? "PRE-fader" : "post-fader") + " send at " +
                                stripvalues::fmt_vol(level) + ", its two knobs " +
                                (knobs == std::pair<int, int>{-100, 100}
                                     ? std::string("hard left and right")
                                     : cfmt("at %+d and %+d, where the track's are (the sides as the track plays them, "
                                            "as REAPER's post-fader receive carries them)",
                                            knobs.first, knobs.second)) +
                                (muted ? ", MUTED" : ""));
                if (!via && hard)
                    joinable_send(rv, r, rv.lev, 0.0,
                                  cfmt("receive from stereo track %d ", rv.src) + repr_text(st.name) + " (" +
                                      mode_word(rv.mode) + ", " + level_text(rv.lev) + ")");
                if (via) {
                    A.sends.back().note = notes.back();
                    A.sends.back().note_at = notes.size() - 1;
                }
                continue;
            }
            // ---- a mono source ----
            std::optional<Sides> dual_lr;
            if (st.panmode == 6 && st.dual.first == -1.0 && st.dual.second == 1.0 && run->on("SORVANT_SEND6")) {
                dual_lr = Sides{1.0, 1.0};
            } else if (st.panmode == 6 && run->on("SORVANT_SEND6") && run->on("SORVANT_DUALMONO")) {
                const auto a = reaper_mono(st.law, clamp1(st.dual.first), panflags);
                const auto b = reaper_mono(st.law, clamp1(st.dual.second), panflags);
                if (a && b) dual_lr = Sides{a->first + b->first, a->second + b->second};
            }
            if (rv.layer) dual_lr = Sides{1.0, 1.0};
            if (st.panmode && *st.panmode != 3 && !dual_lr) {
                no(rv, cfmt("the sending track's pan mode is %d, not measured", *st.panmode));
                continue;
            }
            if (rv.mode != 0 && rv.mode != 1 && rv.mode != 3) {
                no(rv, cfmt("receive mode %d", rv.mode));
                continue;
            }
            Joinable* join = join_of(rv, r, st);
            if (join && A.sends[join->at].stereo) join = nullptr;
            if (auto why = shared_refusal(r, st, join != nullptr)) {
                no(rv, *why);
                continue;
            }
            // The sending track's pan under its own law.
            const auto placed = dual_lr ? dual_lr : reaper_mono(st.law, clamp1(st.pan), panflags);
            if (rv.mode == 0 && !placed) {
                no(rv, "what REAPER plays of that track at its pan under its own pan law (" + db(st.law) +
                           " at the center) is not a measured rule");
                continue;
            }
            const Sides bb = *reaper_mono(1.0, clamp1(rv.span), panflags);
            double left = 0, right = 0;
            if (rv.mode == 0) {
                const Sides lr = *placed;
                left = lr.first * bb.first * rv.lev / st.k;
                right = lr.second * bb.second * rv.lev / st.k;
            } else {
                left = bb.first * rv.lev;
                right = bb.second * rv.lev;
            }
            left *= A.bal.first;
            right *= A.bal.second;
            if (join) {
                left += join->left;
                right += join->right;
            }
            int pan = 0;
            double sgain = 0.0;
            Tenths t{stripvalues::BOTTOM, std::nullopt};
            if (left > 1e-9 || right > 1e-9) {
                const PtPan P = depth == "6.0" ? panlaw::pt_for_linear(left, right) : pt_for(left, right);
                pan = P.pan;
                sgain = P.gain;
                t = tenths_capped(sgain);
            }
            capped(rv, t);
            const bool centred = std::fabs(rv.span) <= 1e-9 && std::fabs(A.bal.first - 1.0) <= 1e-9 &&
                                 std::fabs(A.bal.second - 1.0) <= 1e-9 && !rv.layer;
            const double back = rv.mode == 0 ? st.k : 1.0;
            if (join) {
                SendEntry& sd = A.sends[join->at];
                sd.level = t.level;
                sd.pan = pan;
                if (sd.wk && centred) {
                    *sd.wk += rv.lev;
                } else {
                    sd.wk.reset();
                    sd.note.reset();
                    sd.note_at.reset();
                }
                join->left = left;
                join->right = right;
                join->what += " and " + joined_words(rv, r);
                notes[join->note] = A.where + ": " + join->what + ": REAPER plays " + side_text(left * back) +
                                    " left and " + side_text(right * back) +
                                    " right of the two through this track (measured rule); written as one " +
                                    mode_word(rv.mode) + " send at " + stripvalues::fmt_vol(t.level) + cfmt(", pan %d", pan);
                if (sd.note) sd.note = notes[join->note];
                continue;
            }
            SendEntry e = entry_of(rv, st, t.level);
            e.pan = pan;
            if (centred) e.wk = rv.lev;
            const bool muted = e.mute;
            A.sends.push_back(std::move(e));
            send_env(A.sends.back(), r.id, sgain, A.where);
            follow_track_mute(*this, A.sends.back(), rv, st, A.where);
            // REAPER's post-fader receive follows the track's pan envelope; a Pro Tools send
            // leaves the track before its pan, and a send's pan is not automated here.
            if (rv.mode == 0 && !dual_lr && st.rec && (st.rec->pauto || st.rec->pauto2))
                skip(A.where,
                     cfmt("receive from track %d: the sending track's pan automation is NOT followed (a Pro Tools "
                          "send leaves the track before its pan): the send stays at pan %d throughout",
                          rv.src, pan),
                     DIFF);
            notes.push_back(A.where + cfmt(": receive from track %d ", rv.src) + repr_text(st.name) + " (" +
                            mode_word(rv.mode) + ", " + level_text(rv.lev) + cfmt(", pan %+.0f%%", 100 * rv.span) +
                            (rv.smute ? ", muted" : "") + "): REAPER plays " +
                            (left > 1e-9 ? db(left * back) : std::string("-inf")) + " left and " +
                            (right > 1e-9 ? db(right * back) : std::string("-inf")) +
                            " right of it through this track (measured rule); written as a " +
                            (rv.mode != 0 ? "PRE-fader" : "post-fader") + " send at " + stripvalues::fmt_vol(t.level) +
                            cfmt(", pan %d", pan) +
                            (muted ? std::string(", MUTED") +
                                         (rv.smute ? "" : " (the sending track is muted and the send is pre-fader)")
                                   : std::string()));
            joinable_send(rv, r, left, right,
                          cfmt("receive from track %d ", rv.src) + repr_text(st.name) + " (" + mode_word(rv.mode) + ", " +
                              level_text(rv.lev) + cfmt(", pan %+.0f%%", 100 * rv.span) + ")");
            if (A.sends.back().wk) {
                A.sends.back().note = notes.back();
                A.sends.back().note_at = notes.size() - 1;
            }
        }
    }
    if (A.sends.empty() && !plugout && !c.widesends) {
        if (c.split) {
            unmake_split(c, "");
            return;
        }
        not_made.push_back(NotMade{c.n, c.name, c.what + " (none of its receives is one this tool writes)", c.mute, c.where});
        return;
    }
    // The lines filed for the track while it was read as a plain one.
    while (!c.skips.empty()) take_back(c.skips.front());

    // ---- the aux track's own mix ----
    std::optional<std::pair<int, int>> knobs;
    if (c.panmode != 6) {
        if (std::fabs(20 * std::log10(g)) > 0.005 && c.vol > 0)
            notes.push_back(A.where + ": REAPER plays a centered stereo track at " + whose + " (" + db(g) +
                            "): that is in the aux track's fader, written " + stripvalues::fmt_vol(aux_vol) +
                            " for the project's " + db(c.vol));
        if (A.bal_on && A.bal_stereo == 0) {
            notes.push_back(A.where + cfmt(": its pan %+.0f%% is a balance on what it receives (REAPER multiplies the "
                                           "left side by %.4f and the right by %.4f of what it plays centered, "
                                           "measured); a Pro Tools aux track has no balance, so it is in the level and "
                                           "pan of each send into it",
                                           100 * c.pan, A.bal.first, A.bal.second));
        } else if (std::fabs(c.pan) > 1e-9) {
            skip(A.where,
                 cfmt("its pan %+.0f%%, a balance on what it receives: ", 100 * c.pan) +
                     (A.bal_on ? cfmt("it is in the level and pan of the sends from mono tracks; the %d send(s) from "
                                      "stereo tracks play both sides evenly (a Pro Tools stereo send cannot lower one "
                                      "side): their left side %+.2f dB and their right %+.2f dB from REAPER's",
                                      A.bal_stereo, -20 * std::log10(A.bal.first), -20 * std::log10(A.bal.second))
                               : std::string("not written, the aux returns both sides evenly")));
        }
    } else if (!(c.dual.first == -1.0 && c.dual.second == 1.0)) {
        // Dual pan knobs: each side panned as a mono track at its knob.
        std::optional<std::pair<PtPan, PtPan>> table;
        if (run->on("SORVANT_AUXDUAL") && gain > 1e-9) {
            if (depth) {
                table = std::make_pair(PtPan{static_cast<int>(common::round_half_even(100 * clamp1(c.dual.first))), 1.0, 0.0},
                                       PtPan{static_cast<int>(common::round_half_even(100 * clamp1(c.dual.second))), 1.0, 0.0});
            } else if (g > 0) {
                const auto a = reaper_mono(g, clamp1(c.dual.first), panflags);
                const auto b = reaper_mono(g, clamp1(c.dual.second), panflags);
                if (a && b) table = std::make_pair(pt_for(a->first, a->second), pt_for(b->first, b->second));
            }
        }
        if (table && std::fabs(20 * std::log10(table->first.gain / table->second.gain)) / 2 <= 0.05 + 1e-12) {
            const double kmean = std::sqrt(table->first.gain * table->second.gain);
            aux_vol = tenths_capped(gain * kmean).level;
            knobs = std::make_pair(table->first.pan, table->second.pan);
            notes.push_back(A.where + cfmt(": its dual pan knobs %+.0f%% and %+.0f%% under ", 100 * c.dual.first,
                                           100 * c.dual.second) +
                            whose + " (" + db(g) +
                            cfmt(" at the center, PANLAWFLAGS %lld): written as the aux track's knobs %+d and %+d with "
                                 "its fader %+.2f dB from the project's (each side panned as a mono track at its knob, "
                                 "measured)",
                                 panflags, knobs->first, knobs->second, 20 * std::log10(kmean)));
        } else {
            skip(A.where, "its dual pan knobs " + shortest(c.dual.first) + " and " + shortest(c.dual.second) +
                              " (not written: the aux track's knobs are hard left and right)");
        }
    }
    std::optional<std::map<std::string, Lane>> pauto2;
    if (c.dualenv) {
        dual_pending.erase(c.n);
        TrackRec probe;
        probe.where = A.where;
        probe.width = 2;
        probe.panmode = c.panmode;
        probe.dual = c.dual;
        probe.k = 1.0;
        probe.n = c.n;
        const std::size_t kept_notes = notes.size();
        const auto level = plan_dualenv(probe, *c.dualenv);
        double worst = 0.0;
        if (level && !level->times.empty()) {
            const auto [lo, hi] = std::minmax_element(level->times.begin(), level->times.end());
            // The walk is bounded by the project's length (the end of its last item), so a point far
            // beyond it cannot hold the walk up.
            const double from = std::max(*lo, 0.0), end = std::min(*hi, std::max(from, project_end(*this)));
            for (long long i = 0;; ++i) {
                const double t = from + 0.01 * static_cast<double>(i);
                if (!(t <= end + 1e-9)) break;
                worst = std::max(worst, std::fabs(20 * std::log10(std::max(level->level(t), 1e-9))));
            }
        }
        if (probe.pauto2 && worst <= 0.05) {
            pauto2 = probe.pauto2;
        } else if (probe.pauto2) {
            notes.resize(kept_notes);
            static const std::string head = "dual pan envelope(s) under the project's pan law";
            for (std::size_t i = not_written.size(); i-- > 0;)
                if (not_written[i].first == A.where && not_written[i].second.compare(0, head.size(), head) == 0)
                    take_back(i);
            skip(A.where, cfmt("dual pan envelope(s) on a track that becomes an aux track, under a pan law that is not "
                               "Pro Tools' curve (the level would have to follow the pan by up to %.1f dB): not written",
                               worst));
        }
    }
    const int dropped = dropped_of(*this, c);
    if (dropped != 0)
        skip(A.where, cfmt("IT RETURNS THE SENDS DRY: its %d plug-in(s) are not written (named above), so where the "
                           "project plays their output the session plays what was sent, unchanged",
                           dropped));
    int last = 0;
    for (const auto& t : tracks) last = std::max(last, t.n);
    if (last > c.n && !c.keyaux)
        notes.push_back(A.where + cfmt(": made the session's LAST track (the tools make an aux track last); in the "
                                       "project it is track %d",
                                       c.n));

    AuxRec rec;
    rec.name = c.name;
    rec.n = c.n;
    rec.sends = std::move(A.sends);
    rec.vol = aux_vol;
    rec.mute = c.mute;
    rec.bal = A.bal_on;
    rec.dropped = dropped;
    rec.envs = (c.volenv && !c.volenv->pts.empty()) || (c.muteenv && !c.muteenv->empty()) || c.dualenv.has_value();
    rec.amode = c.amode;
    rec.keyaux = c.keyaux;
    rec.widesends = c.widesends;
    if (plugout) {
        const PlugOut& po = *plugout;
        rec.plugout = po;
        notes.push_back(A.where + ": its one receive, from track " + repr_text(po.inst) +
                        cfmt("'s outputs %d-%d, is written as Pro Tools holds a multi-output instrument: the aux "
                             "track's INPUT is that output of the instrument (a plug-in output path 'Aux %d', matched "
                             "by its id), and no send",
                             2 * po.k + 1, 2 * po.k + 2, po.k));
        if (std::fabs(po.fader - 1.0) > 1e-9 && gain > 1e-9) {
            int fv = stripvalues::BOTTOM;
            if (po.fader > 1e-9) fv = static_cast<int>(common::round_half_even(200 * std::log10(gain * po.fader)));
            if (fv != stripvalues::BOTTOM && fv > stripvalues::VOL_MAX) {
                skip(A.where,
                     cfmt("its fader with the instrument track's would be %+.1f dB, above the top of a Pro Tools "
                          "fader: written as %+.1f dB",
                          fv / 10.0, stripvalues::VOL_MAX / 10.0),
                     DIFF);
                fv = stripvalues::VOL_MAX;
            } else if (fv != stripvalues::BOTTOM && fv < stripvalues::VOL_MIN) {
                fv = stripvalues::BOTTOM;
            }
            rec.vol = fv;
            notes.push_back(A.where + ": the receive is post-fader, and the instrument track " + repr_text(po.inst) +
                            "'s fader (" + db(po.fader) +
                            ") acts on it in REAPER; a plug-in output leaves ahead of the track's fader, so the aux "
                            "track's fader carries it: " +
                            stripvalues::fmt_vol(fv));
        }
        if (po.muted) {
            rec.mute = true;
            notes.push_back(A.where + ": the receive is post-fader and the instrument track " + repr_text(po.inst) +
                            " is MUTED, so REAPER sends nothing; a plug-in output leaves ahead of the track's mute, so "
                            "the aux track is written MUTED");
        }
    }
    if (pauto2) rec.pauto2 = std::move(pauto2);
    else if (knobs) rec.knobs = knobs;
    rec.mainoff = c.mainoff;
    rec.infolder = c.infolder;
    rec.where = A.where;
    rec.chainsplit = c.chainsplit;
    rec.hops = c.hops;
    if (c.hop_mid) rec.clear = true;
    if (c.volenv && !c.volenv->pts.empty() && gain > 1e-9) {
        Points pts = c.volenv->pts;
        std::stable_sort(pts.begin(), pts.end(), [](const Point& a, const Point& b) { return a.t < b.t; });
        if (auto got = sample_env(gain, pts, c.volenv->fader)) {
            auto& [start, bps, step] = *got;
            rec.vol = start;
            const std::size_t nb = bps.size();
            if (!bps.empty()) rec.vauto = Lane{start, std::move(bps)};
            notes.push_back(A.where + cfmt(": its volume envelope of %zu point(s), times its fader: written as %zu volume "
                                           "breakpoint(s) on the aux track, the fader before them ",
                                           pts.size(), nb) +
                            stripvalues::fmt_vol(start));
        } else {
            skip(A.where, cfmt("its volume envelope of %zu point(s): not written (its points lie where no lane of the "
                               "session can hold them)",
                               pts.size()));
        }
    }
    if (c.muteenv && !c.muteenv->empty() && !c.mute) {
        Points pts = *c.muteenv;
        std::stable_sort(pts.begin(), pts.end(), [](const Point& a, const Point& b) { return a.t < b.t; });
        Lane lane = mute_points(pts);
        rec.mute = lane.first == 1;
        const std::size_t nb = lane.second.size();
        if (!lane.second.empty()) rec.mauto = std::move(lane);
        notes.push_back(A.where + cfmt(": its mute envelope: written as %zu mute breakpoint(s) on the aux track, %s at "
                                       "the session start",
                                       nb, rec.mute ? "muted" : "sounding"));
    }
    aux = std::move(rec);
}

// ---- a receive's envelopes on its send --------------------------------------------------------------------------

void Plan::send_env(SendEntry& sd, std::uint64_t recv_id, double k, const std::string& where) {
    auto it = recv_env.find(recv_id);
    if (it == recv_env.end()) return;
    const RecvEnv& env = it->second;
    if (env.vol && !env.vol->pts.empty() && k > 0) {
        if (auto got = sample_env(k, env.vol->pts, env.vol->fader)) {
            auto& [start, bps, step] = *got;
            sd.level = start;
            if (!bps.empty()) {
                const std::size_t nb = bps.size();
                sd.vauto = Lane{start, std::move(bps)};
                notes.push_back(where + ": the receive from " + repr_text(sd.track) +
                                cfmt(" has a level envelope of %zu point(s): written as %zu breakpoint(s) on the send's "
                                     "level, ",
                                     env.vol->pts.size(), nb) +
                                stripvalues::fmt_vol(start) + " at the session start");
            }
        } else {
            skip(where, "the receive from " + repr_text(sd.track) +
                            cfmt(": its level envelope of %zu point(s) is not written (its points lie where no lane of "
                                 "the session can hold them)",
                                 env.vol->pts.size()));
        }
    }
    if (env.mute && !env.mute->empty() && !sd.mute) {
        Lane lane = mute_points(*env.mute);
        sd.mute = lane.first == 1;
        if (!lane.second.empty()) {
            const std::size_t nb = lane.second.size();
            const bool muted = lane.first == 1;
            sd.mauto = std::move(lane);
            notes.push_back(where + ": the receive from " + repr_text(sd.track) +
                            cfmt(" has a mute envelope: written as %zu breakpoint(s) on the send's mute, %s at the "
                                 "session start",
                                 nb, muted ? "muted" : "on"));
        }
    }
}

// ---- key receives left bare ------------------------------------------------------------------------------------

void Plan::name_bare_receives() {
    for (const auto& [n, recvs] : keyrecvs)
        for (const Recv& r : recvs) {
            auto it = recv_skip_of.find(r.id);
            if (it == recv_skip_of.end() || it->second >= not_written.size()) continue;
            NotWritten& ph = not_written[it->second];
            ph.second += ": a key into a compressor or gate of this track that is not written (see its own line), so "
                         "the key is not written either";
        }
}

std::optional<std::vector<Plan::SendPair>> Plan::paired_sends(const AuxCand& a, const AuxCand& b, bool hard_pre) const {
    // Post-fader and centred; or, where asked, ahead of the fader and panned hard to the side.
    auto plain = [&](const Recv& r, double side) {
        if (r.folder() || r.build() || r.f.size() < 9) return false;
        auto at = [&](std::size_t j) { return num(r.f[j], "AUXRECV"); };
        const bool post = at(1) == 0 && std::fabs(at(3)) <= 1e-9;
        const bool pre = hard_pre && (at(1) == 1 || at(1) == 3) && at(3) == side;
        return (post || pre) && at(5) == 0 && at(6) == 0 && at(7) == 0 && at(8) == 0;
    };
    std::vector<SendPair> out;
    for (std::size_t i = 0; i < aux_cands.size(); ++i) {
        const AuxCand& d = aux_cands[i];
        if (&d == &a || &d == &b) continue;
        std::vector<std::size_t> from_a, from_b;
        for (std::size_t j = 0; j < d.recvs.size(); ++j) {
            const Recv& r = d.recvs[j];
            if (r.f.empty()) continue;
            const double src = num(r.f[0], "AUXRECV") + 1;
            if (src == a.n) from_a.push_back(j);
            if (src == b.n) from_b.push_back(j);
        }
        if (from_a.empty() && from_b.empty()) continue;
        if (from_a.size() != 1 || from_b.size() != 1) return std::nullopt;
        const Recv& ra = d.recvs[from_a[0]];
        const Recv& rb = d.recvs[from_b[0]];
        // Their levels may differ: a receiving track's balance on the two sides.
        if (!plain(ra, -1.0) || !plain(rb, 1.0) || ra.f[4] != rb.f[4] || num(ra.f[1], "AUXRECV") != num(rb.f[1], "AUXRECV") ||
            !(num(ra.f[2], "AUXRECV") > 0) || !(num(rb.f[2], "AUXRECV") > 0))
            return std::nullopt;
        // Under level or mute envelopes the two are one send where their envelopes and levels are alike.
        const auto ea = recv_env.find(ra.id), eb = recv_env.find(rb.id);
        if (ea != recv_env.end() || eb != recv_env.end()) {
            auto same = [](const RecvEnv& x, const RecvEnv& y) {
                return x.vol.has_value() == y.vol.has_value() && (!x.vol || (x.vol->fader == y.vol->fader && x.vol->pts == y.vol->pts)) &&
                       x.mute == y.mute;
            };
            if (ea == recv_env.end() || eb == recv_env.end() || !same(ea->second, eb->second) ||
                num(ra.f[2], "AUXRECV") != num(rb.f[2], "AUXRECV"))
                return std::nullopt;
        }
        out.emplace_back(i, from_a[0], from_b[0]);
    }
    return out;
}

double Plan::folder_gain(int n) const {
    double gain = 1.0;
    for (int depth = 0, at = n; depth < 64; ++depth) {
        const auto fp = folder_parent.find(at);
        if (fp == folder_parent.end()) break;
        const int f = fp->second;
        const auto on = main_on.find(f);
        if (on != main_on.end() && !on->second) return 0.0;
        const auto c = std::find_if(aux_cands.begin(), aux_cands.end(), [&](const AuxCand& x) {
            return x.n == f && !x.split && !x.layersum && !x.keyaux;
        });
        const auto t = std::find_if(tracks.begin(), tracks.end(), [&](const TrackRec& x) { return x.n == f && x.layer == 0; });
        if (c != aux_cands.end()) gain *= c->mute ? 0.0 : c->vol * (c->panmode == 6 ? 1.0 : law_of(c->own_law));
        else if (t != tracks.end()) gain *= t->mute ? 0.0 : t->vol * (t->panmode == 6 ? 1.0 : law_of(*t));
        else if (const auto u = unmade_level.find(f); u != unmade_level.end()) gain *= u->second;
        at = f;
    }
    return gain;
}

std::string Plan::louder_without_wide(int n, int lost) const {
    const auto it = lost_wide.find(n);
    if (lost <= 0 || it == lost_wide.end() || it->second.size() != static_cast<std::size_t>(lost)) return {};
    double gain = 0.0;
    for (const auto& [wide, level] : it->second) {
        if (!level) return {};
        gain += *level * folder_gain(wide);
    }
    if (!(gain > 1e-9)) return ", so it SOUNDS, where the project does not play it through them";
    return cfmt(", so it plays %+.2f dB louder than in the project (the receives' levels and the faders of the track "
                "of wide audio and its folders are not in its path)",
                -20 * std::log10(gain));
}

std::string Plan::louder_without_folders(int n) const {
    const double gain = folder_gain(n);
    if (!(gain > 1e-9)) return ", so it SOUNDS, where its folders silence it in the project";
    if (std::fabs(20 * std::log10(gain)) <= 0.005)
        return folder_parent.contains(n) ? ", so it plays outside its folders at the level it has in the project (their "
                                           "faders and pan law come to +0.00 dB; their pans are not in its path)"
                                         : "";
    return cfmt(", so it plays %+.2f dB louder than in the project (its folders' faders and pan law are not in its path)",
                -20 * std::log10(gain));
}

int Plan::receives_taken_from(int n, bool post_fader_only) const {
    int k = 0;
    for (const AuxCand& c : aux_cands)
        for (const Recv& r : c.recvs)
            if (!r.f.empty() && num(r.f[0], "AUXRECV") + 1 == n && (!post_fader_only || (r.f.size() > 1 && num(r.f[1], "AUXRECV") == 0)))
                ++k;
    return k;
}

}  // namespace sorvant
