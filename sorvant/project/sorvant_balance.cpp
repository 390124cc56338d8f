// The two-sided build planner: balance builds of stereo tracks, static and moving two-sided
// builds, the sends that leave from a build, and the sweep of sends whose build was not made.
#include "sorvant/project/sorvant_balance.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "common/numbers.hpp"
#include "common/text.hpp"
#include "sorvant/project/sorvant_mix.hpp"
#include "sorvant/session/stripvalues.hpp"
#include "sorvant/writers/mix/balsplit.hpp"
#include "sorvant/writers/mix/setauto.hpp"
#include "sorvant/writers/mix/setdepth.hpp"

namespace sorvant {

using common::cfmt;
using common::repr_text;
using common::round_half_even;

namespace {

// Plans how a stereo track whose two sides need places or levels that one fader cannot give
// becomes a build: the track feeds a bus, and two mono aux tracks take a side each.
// plan_balance_sides, plan_stpanenv and plan_dualenv can leave requests on the track records, and
// plan_balance, which has to run after them, turns the requests into builds while buses last and
// rewrites the track's sends. Envelopes are sampled on a grid into lanes, a first value and its
// breakpoints. Records hold indexes into the shared notes and filed lines, which sets the order of
// removals.
double clamp1(double v) { return std::clamp(v, -1.0, 1.0); }
// A value to six decimals, halves to even, -0.0 and 0.0 one key.
double six(double v) { return round_half_even(v * 1e6) / 1e6 + 0.0; }
// A ratio of 2 gives about 6.02 dB; 0 gives minus infinity and a negative value NaN.
double db_of(double v) { return 20.0 * std::log10(v); }

// The points of a curved shape (2 to 5), which are written as straight ramps.
std::size_t curved(const Points& v) {
    return static_cast<std::size_t>(
        std::count_if(v.begin(), v.end(), [](const Point& p) { return p.shape != 0 && p.shape != 1; }));
}

// The sort is stable because two points at one time make a jump: swapping them would turn its
// direction round.
Points by_time(Points v) {
    std::stable_sort(v.begin(), v.end(), [](const Point& a, const Point& b) { return a.t < b.t; });
    return v;
}

// A stereo track's two knob lanes written on the track: the places before their breakpoints
// (a new track's -100 and 100 are not written), and the automation of the knobs that move.
void put_knobs(TrackRec& tr, const Lane& L, const Lane& R) {
    // The places are whole percents, -100 hard left and 100 hard right. The resets in the other
    // branch matter where an earlier plan had set places, which would otherwise stay on the track.
    if (std::make_pair(L.first, R.first) != std::make_pair(-100, 100)) {
        tr.mix.panl = L.first;
        tr.mix.panr = R.first;
    } else {
        tr.mix.panl.reset();
        tr.mix.panr.reset();
    }
    std::map<std::string, Lane> knobs;
    if (!L.second.empty()) knobs.emplace("pan", L);
    if (!R.second.empty()) knobs.emplace("panr", R);
    if (!knobs.empty()) tr.pauto2 = std::move(knobs);
}

// Turns a gain into tenths of a dB: 0.5 gives 200 * log10(0.5) = -60.2, so -60, which is -6.0 dB.
// A gain at or under the floor, or NaN, skips the logarithm and becomes BOTTOM, as does a level
// below VOL_MIN; a level above VOL_MAX is held at VOL_MAX.
int level_of(double gain, double floor) {
    const double q = gain > floor ? round_half_even(200 * std::log10(gain)) : stripvalues::BOTTOM;
    if (q < stripvalues::VOL_MIN) return stripvalues::BOTTOM;
    return static_cast<int>(std::min<double>(q, stripvalues::VOL_MAX));
}

// The sends of a build name the track they leave from, and split_build_sends gives them these two
// names, so another track, aux track or MIDI track of the same name could not be told from the
// build's own.
bool names_taken(const Plan& p, const std::string& name) {
    const std::string l = aux_left(name), r = aux_right(name);
    auto hit = [&](const std::string& n) { return n == l || n == r; };
    return std::any_of(p.tracks.begin(), p.tracks.end(), [&](const TrackRec& t) { return hit(t.name); }) ||
           std::any_of(p.auxes.begin(), p.auxes.end(), [&](const AuxRec& a) { return hit(a.name); }) ||
           std::any_of(p.midi_tracks.begin(), p.midi_tracks.end(), [&](const MidiTrackRec& m) { return hit(m.name); });
}

// A session with no Pan Depth given counts as one the builds can use.
bool other_depth(const Plan& p) { return p.depth && *p.depth != "3.0"; }

// Whether what REAPER plays under the law (the project's where none is given) is no measured rule.
bool law_unruled(const Plan& p, std::optional<double> law = std::nullopt) {
    // Three things refuse a law: a gain that is not above 0 (NaN included), no rule of reaper_mono
    // at the center, and a gain under 0.59 while the lowest bit of the flags is set. The rule is
    // asked at pan 0 here, so a caller that needs another place asks for that too.
    const double g = law.value_or(p.panlaw);
    return !(g > 0) || !reaper_mono(g, 0.0, p.panflags) || ((p.panflags & 1) && g < 0.59);
}

// A track in a folder keeps its main output where the folder is not made, and feeds the folder
// through its build where its balance is built.
bool no_main_output(const TrackRec& t) { return t.clear; }

// A pauto counts by being there, even with no breakpoints, while pauto2 has to hold at least one
// knob.
bool pan_moves(const TrackRec& t) { return t.pauto || (t.pauto2 && !t.pauto2->empty()); }

constexpr const char* NO_MAIN = "it has no main output of its own (it is in a folder's bus, or its master send is off)";
constexpr const char* OTHER_DEPTH = "the session is written at another Pan Depth than -3.0";
constexpr const char* NO_RULE = "what REAPER plays under this project's pan law is not a measured rule";
constexpr const char* PAN_MOVES = "its pan moves (pan automation is written on the track's knobs)";

// The reasons every build shares, after its own: no bus left, its aux names taken.
std::optional<std::string> shared_reason(const Plan& p, const TrackRec& t, std::size_t splits, std::size_t nfree) {
    // Callers go on to read free[splits], so this test is also what keeps that index inside the
    // list. The sentence gives the count of all stereo buses, not of the free ones.
    if (splits >= nfree) return cfmt("no stereo bus is left for it (%zu in all)", p.aux_buses.size());
    if (names_taken(p, t.name))
        return "a track is already named " + repr_text(aux_left(t.name)) + " or " + repr_text(aux_right(t.name));
    return std::nullopt;
}

std::size_t breakpoints(const Lane& l) { return l.second.size(); }

}  // namespace

std::string aux_left(const std::string& name) { return balsplit::names_of(name).first; }
std::string aux_right(const std::string& name) { return balsplit::names_of(name).second; }

std::vector<std::string> free_buses(const Plan& p) {
    // An aux track fed by an instrument's output takes no bus.
    const auto fed = static_cast<std::size_t>(
        std::count_if(p.auxes.begin(), p.auxes.end(), [](const AuxRec& a) { return !a.plugout; }));
    std::vector<std::string> out;
    // Aux tracks take their buses from the front of aux_buses, so the free ones begin after as
    // many as there are aux tracks that need one. With three aux tracks, one of them fed by an
    // instrument, the list starts at index 2. Buses given to builds are still in the list: callers
    // step over them with their count of builds.
    for (std::size_t i = std::min(fed, p.aux_buses.size()); i < p.aux_buses.size(); ++i)
        if (p.aux_buses[i].starts_with("Bus ")) out.push_back(p.aux_buses[i]);
    return out;
}

std::size_t builds_made(const Plan& p) {
    return static_cast<std::size_t>(
        std::count_if(p.tracks.begin(), p.tracks.end(), [](const TrackRec& t) { return t.balsplit.has_value(); }));
}

// Asks whether a balance build could be made now and changes nothing; an empty answer means yes.
// The sends are asked first, so their reason is the one told where several hold.
std::optional<std::string> Plan::wide_balance_why(const TrackRec& t0) const {
    if (auto why = build_send_why(t0, false)) return why;
    if (no_main_output(t0) || t0.mainoff) return std::string(NO_MAIN);
    if (other_depth(*this)) return std::string(OTHER_DEPTH);
    const double law = law_of(t0);
    // The law has to have a rule at the center and also at the track's own pan, where the sides
    // would be read.
    if (law_unruled(*this, law) || !reaper_mono(law, clamp1(t0.pan), panflags)) return std::string(NO_RULE);
    // The builds already on the tracks stand in for the running count that plan_balance keeps.
    return shared_reason(*this, t0, builds_made(*this), free_buses(*this).size());
}

// The two functions differ in the gain from which a level counts as silence: 1e-07 is -140 dB for
// a fader, 1e-09 is -180 dB for a receive.
int gain_tenths(double gain) { return level_of(gain, 1e-07); }
int receive_tenths(double gain) { return level_of(gain, 1e-09); }

// ---- the placement of a stereo pan's two sides ------------------------------------------------------------

StereoPlacement::StereoPlacement(double g, long long flags, double p0, double w0, const Points& pan,
                                 const Points& width)
    : g_(g),
      flags_(flags),
      p0_(p0),
      w0_(w0),
      c_(law_center(g)),
      has_pan_(!pan.empty()),
      has_width_(!width.empty()),
      pan_c_(pan),
      width_c_(width) {}

// The pan envelope is taken from the static pan, while the width envelope scales the static width:
// a pan of 0.25 under an envelope value of 0.5 stands at -0.25, and a width of 0.5 under a value
// of 0.5 at 0.25. Times that give the same pan and width to six decimals share one computed place,
// so a held stretch of the envelope is worked out once.
const StereoPlacement::Place& StereoPlacement::at(double t) {
    const double p = clamp1(p0_ - (has_pan_ ? pan_c_.value_at(t, false) : 0.0));
    const double w = clamp1(w0_ * (has_width_ ? width_c_.value_at(t, false) : 1.0));
    const std::pair<double, double> key{six(p), six(w)};
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    const auto sides = reaper_stereo_pan(g_, p, w, flags_);
    // With no rule for this pan and width the default Place is what gets cached and returned, so a
    // caller has to make sure beforehand that the law has a rule.
    Place got;
    if (sides) {
        // Each side of the file reaches both channels; pt_for turns that left and right pair,
        // relative to the law's center gain, into one knob place and one gain. The larger of the
        // two errors is kept as the miss of the whole placement.
        const PtPan L = pt_for(sides->first.first / c_, sides->first.second / c_);
        const PtPan R = pt_for(sides->second.first / c_, sides->second.second / c_);
        got = {L.pan, R.pan, L.gain, R.gain, std::max(L.error, R.error)};
    }
    return cache_.emplace(key, got).first->second;
}

// ---- the sends of a build ------------------------------------------------------------------------------------

void Plan::drop_note(std::size_t at) {
    if (at >= notes.size()) return;
    // Erasing moves the later notes down by one, so each index held by a send, a track or an
    // envsnap has to follow. Dropping note 3 clears a reference to 3, turns 5 into 4 and leaves 2
    // alone.
    notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(at));
    for (auto& a : auxes)
        for (auto& s : a.sends) {
            if (!s.note_at) continue;
            if (*s.note_at == at) s.note_at.reset();
            else if (*s.note_at > at) --*s.note_at;
        }
    auto follow = [at](std::vector<std::size_t>& refs) {
        // The equal ones go before the others are lowered: the other way round, a reference to the
        // note just after would come down to this index and be erased as well.
        std::erase(refs, at);
        for (auto& r : refs)
            if (r > at) --r;
    };
    for (auto& t : tracks) {
        follow(t.mixnotes);
        if (t.envsnap) follow(t.envsnap->notes);
    }
}

std::optional<std::size_t> Plan::note_of(const SendEntry& s) const {
    if (!s.note_at) return std::nullopt;
    // The index is taken as it stands where the send keeps no words to check it by, or where the
    // words agree.
    if (!s.note || (*s.note_at < notes.size() && notes[*s.note_at] == *s.note)) return s.note_at;
    // Where the index no longer names the send's note (a note dropped since moved it), its
    // own words find it.
    const auto it = std::find(notes.rbegin(), notes.rend(), *s.note);
    if (it == notes.rend()) return std::nullopt;
    // Turns the reverse position into a forward index: among 5 notes, a hit on the last one is at
    // rbegin, and 5 - 1 gives 4. The search runs from the back, so of several notes with the same
    // words the latest is meant.
    return static_cast<std::size_t>(notes.rend() - it - 1);
}

void Plan::drop_notes(std::vector<std::size_t> ats) {
    // Sorted from high to low and without repeats, because each drop shifts what lies above it.
    // For 5, 5 and 2 a second drop of 5 would take the note that had just moved into its place.
    std::sort(ats.rbegin(), ats.rend());
    ats.erase(std::unique(ats.begin(), ats.end()), ats.end());
    for (std::size_t at : ats) drop_note(at);
}

// Tells why the sends of a track stand in the way of a build, or nothing where they do not. A
// track without sends passes whatever the settings, and moving says that the two sides' places
// would be automated.
std::optional<std::string> Plan::build_send_why(const TrackRec& tr, bool moving) const {
    std::vector<const SendEntry*> own;
    for (const auto& a : auxes)
        for (const auto& s : a.sends)
            if (s.track == tr.name) own.push_back(&s);
    if (own.empty()) return std::nullopt;
    if (!run->on("SORVANT_BUILDSEND"))
        return "the track has a send (a Pro Tools send leaves the track before its pan, REAPER's after it)";
    for (const SendEntry* s : own) {
        // The level in wk is what split_build_sends works from, so a send without it is refused
        // even when it is pre-fader.
        if (!s->wk)
            return "the track has a send with a pan of its own, or into an aux track with a balance (a Pro Tools send "
                   "leaves the track before its pan, REAPER's after it)";
        // A pre-fader send leaves ahead of the track's fader and pan, so neither moving places nor
        // the viabuild test below concern it.
        if (s->pre) continue;
        if (moving)
            return "the track has a post-fader send, and its two sides' places move: such a send leaves from the "
                   "build's two aux tracks, and a send that follows their automated pan was not taught";
        if (s->vauto && !s->viabuild)
            return "the track has a send with a level envelope (on a send of a track a plug-in makes stereo it was not "
                   "taught)";
    }
    return std::nullopt;
}

// Rewrites the track's sends for a build just made: a pre-fader send stays on the track as one
// stereo send, a post-fader send becomes two mono sends from the two aux tracks, and a send with
// no wk is left as it was. Clearing wk marks a send as carried, which the sweep at the end of
// plan_balance depends on.
void Plan::split_build_sends(const TrackRec& tr, const BuildRec& b) {
    const auto [lpan, rpan] = b.pans.value_or(std::make_pair(-100, 100));
    const std::string lname = aux_left(tr.name), rname = aux_right(tr.name);
    // The notes of the sends rewritten go first, the later ones first so the earlier keep their places.
    std::vector<std::size_t> ats;
    // The notes are gathered from all the aux tracks before the first is dropped, while the sends
    // still hold the words and indexes that note_of needs; the loop further down clears both.
    for (const auto& a : auxes)
        for (const auto& s : a.sends)
            if (s.track == tr.name && s.wk && s.note_at)
                if (const auto at = note_of(s)) ats.push_back(*at);
    drop_notes(std::move(ats));
    for (auto& a : auxes) {
        std::vector<SendEntry> out;
        for (auto& s : a.sends) {
            if (s.track != tr.name || !s.wk) {
                out.push_back(std::move(s));
                continue;
            }
            // Read before the reset, because a pre-fader send gets a new note just where it had
            // one. A post-fader send gets one in either case.
            const bool had_note = s.note.has_value();
            s.note.reset();
            s.note_at.reset();
            const double wk = *s.wk;
            const int level = receive_tenths(wk);
            s.wk.reset();
            // A send under level automation starts at the automation's value; a side's send moves
            // it by that side's share.
            auto moved = [&](SendEntry& e, int to) {
                // Shifts the whole automation by the difference of two levels in tenths of a dB.
                // With a level of -20 and a side at -80, the shift is -60, and a breakpoint at 10
                // goes to -50.
                if (!e.vauto) return;
                for (auto& [at, tenths] : e.vauto->second) tenths += to - level;
                e.vauto->first += to - level;
                e.level = e.vauto->first;
            };
            if (s.pre) {
                s.level = level;
                // The shift is 0 here; the call is made for its last step, which sets the level to
                // the automation's starting value.
                moved(s, level);
                s.pan = 0;
                s.knobs = {-100, 100};
                s.viabuild = false;
                out.push_back(std::move(s));
                if (had_note)
                    notes.push_back(tr.where + ": its PRE-fader send to " + repr_text(a.name) +
                                    ": from the track itself, a STEREO send at " + stripvalues::fmt_vol(level) +
                                    ", its knobs hard left and right (REAPER's pre-fader receive takes the two sides "
                                    "ahead of the balance)");
                continue;
            }
            // The shares of the receiving track's balance multiply the receive's gain: wk 1.0 with
            // shares 1.0 and 0.5 gives levels 0 and -60, the right side 6.0 dB down. Without
            // shares both sides keep the one level.
            const auto [bl, br] = s.sides.value_or(std::make_pair(1.0, 1.0));
            const int llevel = s.sides ? receive_tenths(wk * bl) : level, rlevel = s.sides ? receive_tenths(wk * br) : level;
            for (const auto& [name, pan, at] : {std::make_tuple(lname, lpan, llevel), std::make_tuple(rname, rpan, rlevel)}) {
                // A copy for each side, not a move, since the second round and the note below
                // still read the send.
                SendEntry e = s;
                e.track = name;
                e.pan = pan;
                e.level = at;
                // Comes after the plain level is set, because a send with automation has to end up
                // with the automation's own start instead.
                moved(e, at);
                e.viabuild = true;
                e.knobs = {-100, 100};
                // The two senders are mono aux tracks, so a send that was stereo on the track
                // cannot stay so.
                e.stereo = false;
                e.sides.reset();
                out.push_back(std::move(e));
            }
            notes.push_back(tr.where + ": its post-fader send to " + repr_text(a.name) + ": from the two aux tracks of "
                            "its build, " + repr_text(lname) + cfmt(" (pan %+d) and ", lpan) + repr_text(rname) +
                            cfmt(" (pan %+d), each a MONO send at ", rpan) +
                            (llevel == rlevel ? stripvalues::fmt_vol(level)
                                              : stripvalues::fmt_vol(llevel) + " and " + stripvalues::fmt_vol(rlevel) +
                                                    " (the receiving track's balance on each side)") +
                            (s.mute ? ", MUTED" : "") +
                            " (REAPER's post-fader receive carries the sides as the track plays them, which only those "
                            "aux tracks hold)");
        }
        a.sends = std::move(out);
    }
}

// Foretells whether a post-fader send may count on the track's build, judging by the pan and the
// requests on the record before plan_balance has run. A yes is no promise: free buses are not
// counted here, and the sweep takes back the sends of a build that does not come about.
bool Plan::balance_send_ok(const TrackRec& st, double span, bool bal_on) const {
    // A folder's child may feed it through its build; a track whose master send is off may not.
    if (!run->on("SORVANT_BUILDSEND") || st.width != 2 || std::fabs(span) > 1e-9 || st.stpan_env || pan_moves(st) ||
        no_main_output(st) || (st.mainoff && !st.infolder) || other_depth(*this))
        return false;
    // Taken names would refuse the build later through shared_reason, so they are asked here
    // already.
    if (names_taken(*this, st.name)) return false;
    // The receiving track's balance is carried in the two sides' sends, which a build of two hard
    // sides holds apart.
    if (st.stpan_build)
        return (!bal_on || (st.stpan_build->first.place == -100 && st.stpan_build->second.place == 100)) &&
               run->on("SORVANT_STPANBUILD");
    // A balance build needs the mode that plays pan as a balance and something to build: a pan
    // away from the center or an envelope. The same limit of 1e-9 decides in the balance pass of
    // plan_balance.
    return (!st.panmode || *st.panmode == 3) && (std::fabs(st.pan) > 1e-9 || st.balenv) &&
           run->on("SORVANT_BALANCE") && !law_unruled(*this);
}

// ---- the builds ------------------------------------------------------------------------------------------------

std::optional<Lane> Plan::side_pan_lane(const AuxCand& c) {
    // Borrows plan_panenv for one side of a build: the candidate is dressed as a mono track,
    // planned like any other, and its lane is taken from the result. An empty answer means that no
    // lane could be had, and the side then stays at its static place.
    if (!depth || !depth_exact) return std::nullopt;
    TrackRec probe;
    probe.n = c.n;
    probe.name = c.name;
    probe.where = c.where;
    probe.width = 1;
    probe.panmode = c.panmode;
    probe.pan = c.pan;
    probe.own_law = c.own_law;
    // A static level of 1 keeps the probe's level out of the matter; the side's fader is worked
    // out by plan_balance_sides.
    probe.k = 1.0;
    probe.panenv = c.panenv;
    // Under the exact law the planner moves no level; it says what it wrote in a note, and files
    // only a line of why where it writes nothing.
    const std::size_t kept_notes = notes.size(), kept_lines = not_written.size();
    const auto level = plan_panenv(probe);
    // No level to write together with a fresh note is the sign of success. The lane is then the
    // automation, or the resting place where the pan does not move, with 0 for a place left unset
    // at the center.
    if (!level && notes.size() > kept_notes)
        return probe.pauto ? std::move(*probe.pauto) : Lane{probe.mix.pan.value_or(0), {}};
    // A failed try leaves no trace: notes go back to their old count, and lines are taken back
    // from the end, so the count comes down to where it was.
    notes.resize(kept_notes);
    while (not_written.size() > kept_lines) take_back(not_written.size() - 1);
    return std::nullopt;
}

// A stereo track whose master send is off, taken after its fader by two tracks named as a build's
// aux tracks that each receive one side of it (a mono receive of its channel 1 or 2) and play it
// at a knob's place (its pre-fader sends, and its sends of a pan of their own, are its own, before
// the build): the two tracks are the
// build's sides, made again by the static pass at their
// faders (or their volume envelopes) and places (or their pan envelopes), and the track keeps no
// main output of its own. The two
// sides' post-fader sends into a track, alike in pan and mute (their levels may differ by the
// balance of the track they feed), are the track's own send through its build; sides whose
// master sends are off make the build's aux tracks without one.
void Plan::plan_balance_sides() {
    if (!run->on("SORVANT_BALANCE") || other_depth(*this) || law_unruled(*this)) return;
    // The candidate that takes side k (0 left, 1 right) of track n as a build's aux track does.
    auto side_of = [&](const TrackRec& tr, int k) -> std::optional<std::size_t> {
        const std::string name = k == 0 ? aux_left(tr.name) : aux_right(tr.name);
        for (std::size_t i = 0; i < aux_cands.size(); ++i) {
            const AuxCand& c = aux_cands[i];
            // The first candidate with the name settles the question: if it fails a test below, no
            // later one of the same name is tried.
            if (c.name != name) continue;
            // Anything beyond a level, a place and their envelopes refuses the candidate, since
            // the aux track made for the build would lose it. The pan has to be a whole percent:
            // 0.33 passes, 0.335 gives 33.5 and does not.
            if (c.recvs.size() != 1 || c.mute || c.muteenv || c.dualenv || c.infolder ||
                c.split || c.layersum || c.chainsplit || c.keyaux || (c.plugins && *c.plugins != 0) || c.fxcount != 0 ||
                (c.panmode && *c.panmode != 3) || std::fabs(c.pan * 100 - std::round(c.pan * 100)) > 1e-6)
                return std::nullopt;
            const Recv& r = c.recvs[0];
            // The field count is checked first because the test below reads up to the ninth field.
            if (r.folder() || r.f.size() < 9 || recv_env.contains(r.id)) return std::nullopt;
            auto at = [&](std::size_t j) { return num(r.f[j], "AUXRECV"); };
            // The receive must be a plain post-fader one from this track: the first field counts
            // tracks from 0, the eighth holds 1024 for mono plus the channel, so 1024 for the left
            // and 1025 for the right. The gain in the third field has to be above 0, and the other
            // fields at 0.
            if (at(0) + 1 != tr.n || at(1) != 0 || std::fabs(at(3)) > 1e-9 || at(4) != 0 || at(5) != 0 || at(6) != 0 ||
                at(7) != 1024 + k || at(8) != 0 || !(at(2) > 0))
                return std::nullopt;
            return i;
        }
        return std::nullopt;
    };
    for (TrackRec& tr : tracks) {
        // The track's own pan has to be at rest, with no envelope and no request of another kind,
        // so that the two tracks receive the file's sides unchanged. In dual pan that means knobs
        // at -1 and 1.
        if (tr.width != 2 || !tr.mainoff || tr.infolder || tr.layer != 0 || tr.layerpart || tr.stpan_build ||
            tr.stpan_env || tr.balenv || pan_moves(tr) || std::fabs(tr.pan) > 1e-9 ||
            (tr.panmode == 6 && tr.dual != std::make_pair(-1.0, 1.0)) || receives_taken_from(tr.n, true) < 2)
            continue;
        const auto l = side_of(tr, 0), r = side_of(tr, 1);
        if (!l || !r) continue;
        const AuxCand& L = aux_cands[*l];
        const AuxCand& R = aux_cands[*r];
        // Both master sends on or both off: sides_clear is one flag for the pair and could not
        // tell them apart.
        if (L.mainoff.has_value() != R.mainoff.has_value()) continue;
        const auto sends = paired_sends(L, R);
        if (!sends) continue;
        // Each side at its place and fader, or along its volume envelope, times its receive.
        SidePlace sides[2] = {{static_cast<int>(std::lround(L.pan * 100)), 1.0, std::nullopt},
                              {static_cast<int>(std::lround(R.pan * 100)), 1.0, std::nullopt}};
        bool held = true;
        // Marks to fall back to, since side_pan_lane may file notes and lines before the other
        // side turns out not to work.
        const std::size_t notes_at = notes.size(), lines_at = not_written.size();
        for (int k = 0; k < 2; ++k) {
            const AuxCand& c = k == 0 ? L : R;
            // The side's fader and its receive act one after the other, so their gains multiply:
            // 0.5 and 0.5 give 0.25, written as -12.0 dB.
            sides[k].gain = c.vol * num(c.recvs[0].f[2], "AUXRECV");
            if (c.panenv && !c.panenv->empty()) {
                sides[k].pan = side_pan_lane(c);
                // The static place follows the lane's start, so the note and the sends made later
                // name the place where the automation begins.
                if (sides[k].pan) sides[k].place = sides[k].pan->first;
            }
            if (!c.volenv || c.volenv->pts.empty()) continue;
            Points pts = by_time(c.volenv->pts);
            // A volume envelope that cannot be sampled, or that stands over a silent side, gives
            // up the whole build: one side without its envelope would play at the wrong level.
            const auto got = sides[k].gain > 1e-9 ? sample_env(sides[k].gain, pts, c.volenv->fader) : std::nullopt;
            if (!got) held = false;
            else sides[k].lane = Lane{std::get<0>(*got), std::get<1>(*got)};
        }
        if (!held) {
            // What the pan lanes filed goes with the build not made.
            notes.resize(notes_at);
            while (not_written.size() > lines_at) take_back(not_written.size() - 1);
            continue;
        }
        const bool hard = sides[0].place == -100 && sides[1].place == 100;
        const double gl = sides[0].gain, gr = sides[1].gain;
        auto moves = [](const SidePlace& s) {
            return s.lane && !s.lane->second.empty() ? cfmt(" (%zu volume breakpoint(s))", s.lane->second.size())
                                                     : std::string();
        };
        // Collected now, while the indexes in sends still fit; the two candidates are erased
        // further down and the ones behind them move.
        std::string also;
        for (const auto& [d, ja, jb] : *sends) also += ", " + aux_cands[d].where;
        notes.push_back(tr.where + ": " + main_off_words(tr.n, false) + ", and " + L.where + " and " + R.where +
                        " each take one side of it, played " +
                        (hard ? std::string("hard left and right") : cfmt("at %+d and %+d", sides[0].place, sides[1].place)) +
                        ": they are the two mono aux tracks of its build, at " + stripvalues::fmt_vol(gain_tenths(gl)) + moves(sides[0]) + " and " +
                        stripvalues::fmt_vol(gain_tenths(gr)) + moves(sides[1]) +
                        (also.empty() ? std::string()
                                      : "; their post-fader sends into " + also.substr(2) + " are the track's own, "
                                                                                            "through its build"));
        tr.stpan_build = std::make_pair(std::move(sides[0]), std::move(sides[1]));
        // With the reference gone as well, the track counts as one with a main output, which is
        // what balance_send_ok asks when it judges the sends.
        take_back(*tr.mainoff);
        tr.mainoff.reset();
        // The two sides' sends become one of the track's own, which the build carries again.
        for (const auto& [d, ja, jb] : *sends) {
            std::vector<Recv>& rs = aux_cands[d].recvs;
            const double la = num(rs[ja].f[2], "AUXRECV"), lb = num(rs[jb].f[2], "AUXRECV");
            // The merged receive keeps the left side's gain, so the left share is 1 and the right
            // one the ratio: gains of 0.8 and 0.4 give 1.0 and 0.5. split_build_sends multiplies
            // them in again. Gains that agree to one part in 1e9 store no shares.
            if (std::fabs(la - lb) > 1e-9 * std::max(la, lb)) build_sides[rs[ja].id] = std::make_pair(1.0, lb / la);
            // The receive now names the stereo track itself, counted from 0, and the added word
            // marks it as one that goes through the build. The right side's twin is erased last,
            // after its gain has been read.
            rs[ja].f[0] = std::to_string(tr.n - 1);
            rs[ja].f.push_back("BUILD");
            rs.erase(rs.begin() + static_cast<std::ptrdiff_t>(jb));
        }
        // The lines filed for the two tracks while they were read as plain ones; with their master
        // sends off, the build's aux tracks are written with no main output.
        for (const std::size_t i : {*l, *r})
            while (!aux_cands[i].skips.empty()) take_back(aux_cands[i].skips.front());
        // sides was moved from above, but an optional that was moved from still tells whether it
        // held a value, and no more is asked of it here.
        for (int k = 0; k < 2; ++k)
            if (const auto& skip_at = aux_cands[k == 0 ? *l : *r].panskip; skip_at && sides[k].pan) take_back(*skip_at);
        // The flag stands for both sides, which were found alike above.
        if (L.mainoff) {
            tr.sides_clear = true;
            for (const std::size_t i : {*l, *r}) {
                const AuxCand& c = aux_cands[i];
                if (!c.mainoff) continue;
                take_back(*c.mainoff);
                notes.push_back(c.where + ": " + main_off_words(c.n, false) + ": the build's aux track is written with NO main output" +
                                (sends->empty() ? std::string(" (nothing takes from it either)")
                                                : cfmt(" (it plays through its %zu send(s))", sends->size())));
            }
        }
        // The higher index goes first: with 4 and 2, erasing 2 first would put another candidate
        // at 4. It is also the last step, because L and R refer to elements of this vector.
        aux_cands.erase(aux_cands.begin() + static_cast<std::ptrdiff_t>(std::max(*l, *r)));
        aux_cands.erase(aux_cands.begin() + static_cast<std::ptrdiff_t>(std::min(*l, *r)));
    }
}

// Makes the builds in three passes, balance, static and envelope, and then sweeps up sends whose
// build did not come about. One count of builds runs through all three and picks the bus, so an
// earlier pass and an earlier track are served first: with two free buses and three tracks, the
// third is refused.
void Plan::plan_balance() {
    const double g = panlaw;
    const long long flags = panflags;
    std::size_t splits = 0;

    // The balance pass.
    for (std::size_t ti = 0; ti < tracks.size(); ++ti) {
        TrackRec& tr = tracks[ti];
        // Taken off the record at once, so that whatever the outcome no request remains after the
        // pass.
        const std::optional<Points> env = std::move(tr.balenv);
        tr.balenv.reset();
        // The two lines stay on the record while other lines may be taken back, so they follow.
        auto drop_refs = [&] {
            tr.balskip.reset();
            tr.balenvskip.reset();
        };
        const bool has_env = env && !env->empty();
        // Without an envelope, a pan within 1e-09 of the center is no balance at all, and the
        // track is left as it is with nothing reported.
        if (!run->on("SORVANT_BALANCE") || tr.width != 2 || (tr.panmode && *tr.panmode != 3) ||
            (std::fabs(tr.pan) <= 1e-09 && !has_env)) {
            drop_refs();
            continue;
        }
        const std::string& where = tr.where;
        // Reported before the build is decided, and the plan goes on: the sides are computed with
        // the project's g.
        if (const double own = law_of(tr); own != g)
            skip(where, "its own pan law (" + db(own) + " at the center) is NOT carried into its balance: the sides "
                            "are planned under the project's (" + db(g) + ")",
                 DIFF);
        const std::vector<std::string> free = free_buses(*this);
        std::optional<std::string> why;
        if (no_main_output(tr)) why = NO_MAIN;
        else if (other_depth(*this)) why = OTHER_DEPTH;
        else if (law_unruled(*this)) why = NO_RULE;
        else why = shared_reason(*this, tr, splits, free.size());
        if (why) {
            // The lines filed earlier about the balance stay in the report; what drop_refs clears
            // is just the track's hold on them.
            skip(where, "its balance is NOT built from aux tracks: " + *why);
            drop_refs();
            continue;
        }
        const Points pts = by_time(env.value_or(Points{}));
        const volcurve::Curve curve(pts);
        const double knob = tr.pan;
        std::map<std::pair<double, int>, int> cache;
        // Level of one side at a time, 0 for left and 1 for right. The envelope is taken from the
        // knob and the result held within -1 and 1: a knob of 0.5 with an envelope of -0.8 gives
        // 1.3, so 1. The level is relative to the law's center gain and kept by place and side, as
        // many times share a place.
        auto side = [&](double t, int k) {
            const double e = pts.empty() ? 0.0 : curve.value_at(t, false);
            const double p = std::max(-1.0, std::min(1.0, knob - e));
            const std::pair<double, int> key{six(p), k};
            if (auto it = cache.find(key); it != cache.end()) return it->second;
            const Sides lr = *reaper_mono(g, p, flags);
            const int level = balsplit::tenths((k == 0 ? lr.first : lr.second) / law_center(g));
            cache.emplace(key, level);
            return level;
        };
        const double r = static_cast<double>(rate);
        std::vector<double> times;
        for (const auto& p : pts) times.push_back(p.t);
        auto lane_of = [&](int k) -> Lane {
            // With no envelope the side is one level with no breakpoints, and the grid, which
            // needs a first and a last point, is not asked for.
            if (pts.empty()) return {side(0.0, k), {}};
            // Times become samples, halves to even: 0.5 s at 48000 is sample 24000. The grid runs
            // from the first point to the last.
            const auto s0 = static_cast<std::int64_t>(round_half_even(pts.front().t * r));
            const auto s1 = static_cast<std::int64_t>(round_half_even(pts.back().t * r));
            return lane_steps([&](double t) { return side(t, k); }, env_grid(times, s0, s1, 48, r), r, std::nullopt);
        };
        Lane L = lane_of(0), R = lane_of(1);
        // Checked before anything is written to the track, so a refusal leaves its sends and lines
        // as they were.
        if (std::max(breakpoints(L), breakpoints(R)) > setauto::MAX_POINTS) {
            skip(where, "its balance is NOT built from aux tracks: its pan envelope would need more breakpoints than "
                        "this tool writes");
            drop_refs();
            continue;
        }
        // No places are given, so split_build_sends takes the sides as hard left and right. The
        // bus is used up just by a build that is made, as the count rises after this.
        tr.balsplit = BuildRec{free[splits], std::move(L), std::move(R), std::nullopt, std::nullopt, false};
        split_build_sends(tr, *tr.balsplit);
        ++splits;
        // The later of the two lines first, so the earlier keeps its place.
        std::vector<LineRef> gone;
        for (const auto& ref : {tr.balskip, tr.balenvskip})
            if (ref) gone.push_back(*ref);
        // The references are copied and then cleared from the record before the lines go, so that
        // taking back one line does not have to adjust a reference to the other.
        std::sort(gone.rbegin(), gone.rend());
        drop_refs();
        for (LineRef l : gone) take_back(l);
        if (const std::size_t c = curved(pts))
            skip(where, cfmt("pan envelope: %zu point(s) of a curved shape (2 to 5), written as straight ramps", c),
                 DIFF);
        const BuildRec& b = *tr.balsplit;
        auto moves = [](const Lane& l) {
            return l.second.empty() ? std::string() : cfmt(" and %zu volume breakpoint(s)", l.second.size());
        };
        notes.push_back(where + cfmt(": its pan %+.0f%%", 100 * knob) +
                        (pts.empty() ? std::string() : cfmt(" with a pan envelope of %zu point(s)", pts.size())) +
                        " is a BALANCE (REAPER lowers one side of the file; a Pro Tools stereo track cannot): BUILT from "
                        "two mono aux tracks, " +
                        repr_text(aux_left(tr.name)) + " and " + repr_text(aux_right(tr.name)) +
                        ", fed by the track through " + b.bus + ", each side at REAPER's level (measured rule): left " +
                        stripvalues::fmt_vol(b.L.first) + moves(b.L) + ", right " + stripvalues::fmt_vol(b.R.first) + moves(b.R) +
                        ". The track itself has no main output");
    }

    // The static pass: two sides that want gains one fader cannot give.
    for (auto& tr : tracks) {
        const auto req = std::move(tr.stpan_build);
        tr.stpan_build.reset();
        // Kept aside and taken back just once the build stands, so that after a refusal the
        // earlier line still tells what the track does without it.
        const std::optional<LineRef> line = tr.stpanskip;
        tr.stpanskip.reset();
        if (!req || !run->on("SORVANT_STPANBUILD")) continue;
        const std::vector<std::string> free = free_buses(*this);
        std::optional<std::string> why;
        // The pan law is not asked for here, unlike in the balance pass: the request already holds
        // gains and places. Instead a track whose own knobs move is refused, because the request's
        // places are static.
        if (no_main_output(tr)) why = NO_MAIN;
        else if (other_depth(*this)) why = OTHER_DEPTH;
        else if (pan_moves(tr)) why = PAN_MOVES;
        else why = shared_reason(*this, tr, splits, free.size());
        if (why) {
            skip(tr.where, "its two sides are NOT built from aux tracks: " + *why);
            continue;
        }
        const auto [ls, rs] = *req;
        // A side without a volume lane plays at one level, its gain in tenths of a dB: 0.5 becomes
        // -60 with no breakpoints.
        auto lane = [](const SidePlace& s) { return s.lane.value_or(Lane{gain_tenths(s.gain), {}}); };
        std::optional<std::pair<Lane, Lane>> pans;
        // Pan lanes are made as a pair or not at all: if one side moves, the other gets a lane
        // with its place and no breakpoints.
        if (ls.pan || rs.pan)
            pans = std::make_pair(ls.pan.value_or(Lane{ls.place, {}}), rs.pan.value_or(Lane{rs.place, {}}));
        tr.balsplit = BuildRec{free[splits], lane(ls), lane(rs), std::make_pair(ls.place, rs.place), std::move(pans), false};
        split_build_sends(tr, *tr.balsplit);
        ++splits;
        if (line) take_back(*line);
        const BuildRec& b = *tr.balsplit;
        notes.push_back(tr.where + ": its two sides want different gains at their places (one Pro Tools fader cannot): "
                                   "BUILT from two mono aux tracks, " +
                        repr_text(aux_left(tr.name)) + cfmt(" panned %+d at ", ls.place) + stripvalues::fmt_vol(b.L.first) +
                        " and " + repr_text(aux_right(tr.name)) + cfmt(" panned %+d at ", rs.place) +
                        stripvalues::fmt_vol(b.R.first) + ", fed by the track through " + b.bus +
                        "; the track itself has no main output" + whole_pan_words(std::max(ls.miss, rs.miss)));
    }

    // The envelope pass: two sides whose places and levels move. The track's post-fader sends
    // leave it at their own knobs, built or not.
    auto unmoved_sends = [&](const TrackRec& tr, const std::string& what) {
        for (const auto& a : auxes)
            for (const auto& s : a.sends)
                if (s.track == tr.name && !s.pre)
                    skip(tr.where, "its post-fader send to " + repr_text(a.name) + " leaves the track itself with its two knobs " +
                                       (s.knobs == std::make_pair(-100, 100) ? std::string("hard left and right")
                                                                             : cfmt("at %+d and %+d", s.knobs.first, s.knobs.second)) +
                                       ": the aux receives the two sides as they are, NOT moved by " + what +
                                       " (a send that follows automated pan was not taught)",
                         DIFF);
    };
    for (auto& tr : tracks) {
        const auto req = std::move(tr.stpan_env);
        tr.stpan_env.reset();
        if (!req) continue;
        const std::string mode = req->mode.value_or("stereo pan (PANMODE 5)");
        const std::vector<std::string> free = free_buses(*this);
        // The Pan Depth and the law are not asked again, because plan_stpanenv and plan_dualenv
        // leave a request just where both have passed.
        std::optional<std::string> why = no_main_output(tr) ? std::optional<std::string>(NO_MAIN)
                                                             : shared_reason(*this, tr, splits, free.size());
        const auto& [lk, rk] = req->pans;
        if (why) {
            // The request carries its own way out: the same two pan lanes go onto the track's
            // knobs, and the fader stays at the static level. The figure in fb_off, the largest
            // distance of a side from that level, tells how far this is from REAPER.
            put_knobs(tr, lk, rk);
            skip(tr.where, mode + " with " + req->what + ": its two sides are NOT built from aux tracks: " + *why +
                               cfmt("; written as automation of the track's two knobs with its fader at the static "
                                    "level, so a side plays up to %.2f dB from REAPER's",
                                    req->fb_off) +
                               whole_pan_words(req->miss),
                 DIFF);
            unmoved_sends(tr, req->what);
            continue;
        }
        // The places handed over beside the lanes are where each lane starts; split_build_sends
        // pans the two sends by them.
        tr.balsplit = BuildRec{free[splits], req->vols.first, req->vols.second, std::make_pair(lk.first, rk.first),
                               req->pans, false};
        split_build_sends(tr, *tr.balsplit);
        ++splits;
        notes.push_back(tr.where + ": " + mode + " with " + req->what + " (" +
                        req->rule.value_or("REAPER plays the static pan less the pan envelope and the static width "
                                           "times the width envelope, by its stereo pan rule; measured") +
                        "): BUILT from two mono aux tracks, " + repr_text(aux_left(tr.name)) + " and " +
                        repr_text(aux_right(tr.name)) + ", fed by the track through " + tr.balsplit->bus +
                        cfmt(", each at its side's place (pan automation: %zu and %zu breakpoint(s)) and level (volume "
                             "automation: %zu and %zu breakpoint(s)); the track itself has no main output",
                             lk.second.size(), rk.second.size(), req->vols.first.second.size(),
                             req->vols.second.second.size()) +
                        whole_pan_words(req->miss));
        // Comes after the split, which gave the sends it carried to the aux tracks by name, so
        // what is reported here is the post-fader sends it had to leave.
        unmoved_sends(tr, req->what);
    }

    // The sweep: sends planned to leave from a build that was not made.
    for (auto& a : auxes) {
        std::vector<SendEntry> gone;
        std::vector<SendEntry> kept;
        // A send carried by a build has lost its wk in split_build_sends, so one that was to go
        // through a build and still has it belongs to a build that was not made.
        for (auto& s : a.sends) (s.viabuild && s.wk ? gone : kept).push_back(std::move(s));
        a.sends = std::move(kept);
        if (gone.empty()) continue;
        // Later notes first, so the earlier keep their places.
        std::vector<std::size_t> ats;
        // These sends have already been taken out of the aux track, so drop_note does not shift
        // their indexes; they are collected first and dropped from the highest down.
        for (const auto& s : gone)
            if (s.note_at) ats.push_back(*s.note_at);
        std::sort(ats.rbegin(), ats.rend());
        for (std::size_t at : ats) drop_note(at);
        std::string place;
        if (const std::string* w = where_of.find(a.n)) place = *w;
        else place = "aux track " + repr_text(a.name);
        for (const auto& s : gone) {
            skip(place, cfmt("receive from track %d: a post-fader send from a stereo track that is panned off center "
                             "(REAPER sends what the pan leaves; a Pro Tools send leaves the track before its pan, and "
                             "the track's balance was not built from aux tracks): not written",
                             s.recv) +
                            (a.sends.empty() ? "; the aux track is left with no send" : ""));
            // A folder's child that was to feed it through its build keeps its own output.
            for (auto& t : tracks)
                if (t.name == s.track && t.infolder && t.folder_build) {
                    // The track gets its main output back, or it would be heard neither through
                    // the folder nor by itself. Clearing folder_build also keeps a second swept
                    // send of the same track from filing the line again.
                    t.folder_build = false;
                    t.sides_clear = false;
                    skip(t.where, cfmt("it is in the folder of track %d, and its balance was not built from aux tracks: "
                                       "the track KEEPS its main output, so the folder's fader, pan and plug-ins do not "
                                       "act on it in the session",
                                       *t.infolder) +
                                      louder_without_folders(t.n));
                }
        }
    }
}

}  // namespace sorvant

namespace sorvant {

// ---- the stereo pan mode's envelopes --------------------------------------------------------------------------

std::shared_ptr<Plan::PanLevel> Plan::plan_stpanenv(TrackRec& tr, const Points& pan_in, const Points& width_in) {
    // Answers the level for the volume automation where the knobs of the track are automated. An
    // empty answer means either that nothing was written, with a line saying why, or that
    // stpan_env holds a request and the levels go to the build's aux tracks.
    const std::string& where = tr.where;
    std::vector<std::string> parts;
    if (!pan_in.empty()) parts.push_back(cfmt("a pan envelope of %zu point(s)", pan_in.size()));
    if (!width_in.empty()) parts.push_back(cfmt("a width envelope of %zu point(s)", width_in.size()));
    // At least one of the two envelopes must have points: with both empty, at(0) throws, and the
    // grid below would have no first and last time.
    const std::string what = parts.size() == 2 ? parts[0] + " and " + parts[1] : parts.at(0);
    const std::string head = "stereo pan (PANMODE 5) with " + what;
    const double g = law_of(tr);
    if (other_depth(*this) || !(g > 0) || !reaper_stereo_pan(g, 0.0, 1.0, panflags)) {
        skip(where, head + ": what REAPER plays under this project's pan law (" + (g > 0 ? db(g) : std::string("none")) +
                        cfmt(" at the center, PANLAWFLAGS %lld) is not a rule yet, so the envelope(s) are not written",
                             panflags));
        return nullptr;
    }
    // A time or value that is not a number, or a time past what a lane counts to, names no place.
    const double limit = 4294967296.0 / static_cast<double>(rate);
    auto lane_ok = [&](const Points& v) {
        return std::all_of(v.begin(), v.end(), [&](const Point& p) {
            return std::isfinite(p.t) && std::isfinite(p.v) && std::fabs(p.t) < limit;
        });
    };
    // The level each side wants over the fader is a ratio to the static level.
    const double kstat = tr.k;
    if (!lane_ok(pan_in) || !lane_ok(width_in) || !(kstat > 0) || !std::isfinite(kstat)) {
        skip(where, head + ": a time or value is not a number, lies beyond the last sample a lane holds, or the track's "
                           "static level is 0, so the envelope(s) are not written");
        return nullptr;
    }
    const Points pts = by_time(pan_in), wenv = by_time(width_in);
    if (const std::size_t c = curved(pts) + curved(wenv))
        skip(where, cfmt("stereo pan envelope(s): %zu point(s) of a curved shape (2 to 5), written as straight ramps", c),
             DIFF);
    // Shared, because the returned level function asks it for places long after this call has
    // ended.
    auto at = std::make_shared<StereoPlacement>(g, panflags, tr.pan, tr.swidth, pts, wenv);
    const std::vector<const volcurve::Curve*> curves{&at->pan_curve(), &at->width_curve()};
    std::vector<double> times;
    for (const auto& p : pts) times.push_back(p.t);
    for (const auto& p : wenv) times.push_back(p.t);
    const double r = static_cast<double>(rate);
    const auto [lo, hi] = std::minmax_element(times.begin(), times.end());
    const std::vector<std::int64_t> grid =
        env_grid(times, static_cast<std::int64_t>(round_half_even(*lo * r)),
                 static_cast<std::int64_t>(round_half_even(*hi * r)), 48, r);
    // One lane for each side's knob over the same grid. The placement remembers each pan and
    // width, so the right lane, the loop and the volume lanes reuse what the left lane worked out.
    const Lane L = lane_steps([&](double t) { return at->at(t).pl; }, grid, r, curves);
    const Lane R = lane_steps([&](double t) { return at->at(t).pr; }, grid, r, curves);
    if (const std::size_t n = std::max(breakpoints(L), breakpoints(R)); n > setauto::MAX_POINTS) {
        skip(where, head + cfmt(": %zu breakpoints would be needed, more than this tool writes; not written", n));
        return nullptr;
    }
    double mean_off = 0.0, fb_off = 0.0, miss = 0.0;
    for (std::int64_t s : grid) {
        const auto& P = at->at(static_cast<double>(s) / r);
        miss = std::max(miss, P.miss);
        // One fader set to the mean lies half the difference away from each side: gains in the
        // ratio 2 to 1 are 6.02 dB apart, so each side is 3.01 dB off. fb_off measures against the
        // static level instead, for the case that the fader does not move at all.
        mean_off = std::max(mean_off, std::fabs(20 * std::log10(P.kl / P.kr)) / 2);
        fb_off = std::max({fb_off, std::fabs(20 * std::log10(P.kl / kstat)), std::fabs(20 * std::log10(P.kr / kstat))});
    }
    // The static plan gives way.
    tr.stpan_build.reset();
    if (const auto line = tr.stpanskip) {
        tr.stpanskip.reset();
        take_back(*line);
    }
    if (run->on("SORVANT_STPANENVBUILD")) {
        // Each side's level is a ratio to the static level. Should these lanes need too many
        // breakpoints, the plan goes on below with knobs and a mean level instead of giving up.
        const Lane VL = lane_steps([&](double t) { return balsplit::tenths(at->at(t).kl / kstat); }, grid, r, curves);
        const Lane VR = lane_steps([&](double t) { return balsplit::tenths(at->at(t).kr / kstat); }, grid, r, curves);
        if (std::max(breakpoints(VL), breakpoints(VR)) <= setauto::MAX_POINTS) {
            tr.stpan_env = StpanEnv{{L, R}, {VL, VR}, what, fb_off, std::nullopt, std::nullopt, miss};
            return nullptr;
        }
    }
    put_knobs(tr, L, R);
    notes.push_back(where + ": " + head +
                    cfmt(" (REAPER plays the static pan less the pan envelope and the static width times the width "
                         "envelope, by its stereo pan rule; measured): written as automation of the two knobs (left %zu "
                         "breakpoint(s), before them %+d; right %zu, before them %+d), the level in the volume automation",
                         L.second.size(), L.first, R.second.size(), R.first) +
                    whole_pan_words(miss));
    // Levels are written in tenths of a dB, so 0.05 dB is half a step, and a smaller difference is
    // not worth a line.
    if (mean_off > 0.05)
        skip(where, cfmt("stereo pan (PANMODE 5) envelope(s): each side of the file wants a level of its own at its place "
                         "and one Pro Tools fader serves both: the mean is written, and a side plays up to %.2f dB from "
                         "REAPER's",
                         mean_off),
             DIFF);
    auto out = std::make_shared<PanLevel>();
    out->level = [at, kstat](double t) {
        const auto& P = at->at(t);
        // The geometric mean, which is the middle in dB: gains of 1 and 0.25 give 0.5, so about -6
        // dB between 0 and -12. It is relative to the static level.
        return std::sqrt(P.kl * P.kr) / kstat;
    };
    // These pointers aim at the curves inside the placement but share ownership of the whole
    // placement, so the curves live as long as either is held.
    out->curves = {std::shared_ptr<const volcurve::Curve>(at, &at->pan_curve()),
                   std::shared_ptr<const volcurve::Curve>(at, &at->width_curve())};
    out->times = std::move(times);
    return out;
}

}  // namespace sorvant

namespace sorvant {

// ---- dual pan envelopes ---------------------------------------------------------------------------------------

using volcurve::Curve;

namespace {

// Both sides' points in time order, a side without an envelope empty.
struct SideEnvs {
    Points L, R;
    std::shared_ptr<const Curve> cl, cr;
    std::vector<double> times;  // the left side's, then the right side's
    // A side that has no envelope gets an empty list and a curve of no points, which places does
    // not ask for a value. The curves are shared so that a returned PanLevel can keep them.
    explicit SideEnvs(const std::map<std::string, Points>& dual) {
        if (auto it = dual.find("L"); it != dual.end()) L = by_time(it->second);
        if (auto it = dual.find("R"); it != dual.end()) R = by_time(it->second);
        cl = std::make_shared<const Curve>(L);
        cr = std::make_shared<const Curve>(R);
        for (const auto& p : L) times.push_back(p.t);
        for (const auto& p : R) times.push_back(p.t);
    }
    // The two sides' places at a time, each to six decimals: minus its envelope, or its rest place.
    std::pair<double, double> places(double t) const {
        // A left envelope value of 0.3 puts the left side at -0.3. The rounding makes the places
        // fit as cache keys.
        return {six(L.empty() ? -1.0 : clamp1(-cl->value_at(t, false))),
                six(R.empty() ? 1.0 : clamp1(-cr->value_at(t, false)))};
    }
    std::vector<std::int64_t> grid(double rate) const {
        // At least one side must have a point, as the smallest and largest time are read without a
        // test.
        const auto [lo, hi] = std::minmax_element(times.begin(), times.end());
        return env_grid(times, static_cast<std::int64_t>(round_half_even(*lo * rate)),
                        static_cast<std::int64_t>(round_half_even(*hi * rate)), 48, rate);
    }
};

std::size_t bent(const std::map<std::string, Points>& dual) {
    std::size_t n = 0;
    for (const auto& [side, pts] : dual)
        n += curved(pts);
    return n;
}

// The points a lane can take: finite, and within what a lane counts to.
bool finite_points(const std::map<std::string, Points>& dual, std::int64_t rate) {
    const double limit = 4294967296.0 / static_cast<double>(rate);
    for (const auto& [side, pts] : dual)
        for (const auto& p : pts)
            if (!std::isfinite(p.t) || !std::isfinite(p.v) || !(std::fabs(p.t) < limit)) return false;
    return true;
}

}  // namespace

// Sorts the case: a mono track in dual pan goes to plan_dualmono, a stereo track with its knobs at
// rest gets knob automation or a build, and one with its knobs elsewhere can just be built. An
// empty answer means that the caller has no level to put into the volume automation.
std::shared_ptr<Plan::PanLevel> Plan::plan_dualenv(TrackRec& tr, const std::map<std::string, Points>& dual) {
    const std::string& where = tr.where;
    std::vector<std::string> parts;
    for (const auto& [key, pts] : dual)
        parts.push_back(cfmt("%s (%zu point(s))", key == "L" ? "DUALPANENVL" : "DUALPANENV", pts.size()));
    const std::string sides = common::join(parts, " and ");
    if (!finite_points(dual, rate)) {
        skip(where, "dual pan envelope(s) " + sides + ": a time or value is not a number, or lies beyond the last sample "
                                                      "a lane holds, so they are not written");
        return nullptr;
    }
    // The answer has two layers: no value means that the mono plan does not apply and the line
    // below is filed, while a value, even an empty pointer, means that the matter is settled.
    if (tr.width == 1 && tr.panmode == 6 && run->on("SORVANT_DUALENVBUILD"))
        if (auto got = plan_dualmono(tr, dual, sides)) return *got;
    if (tr.width != 2 || tr.panmode != 6) {
        skip(where, "dual pan envelope(s) " + sides + " on " +
                        (tr.width != 2 ? std::string("a mono track")
                                       : "a stereo track that is not in dual pan (PANMODE " +
                                             (tr.panmode ? std::to_string(*tr.panmode) : std::string("None")) + ")") +
                        ": not written (what REAPER plays of them there was not measured)");
        return nullptr;
    }
    const double g = law_of(tr);
    const long long flags = panflags;
    // The rule has to hold at the center and at both knobs, because plan_dualbuild reads the two
    // knobs' gains without testing them again.
    const bool build_ok = run->on("SORVANT_DUALENVBUILD") && (!depth || *depth == "3.0") && g > 0 &&
                          reaper_mono(g, 0.0, flags) && reaper_mono(g, clamp1(tr.dual.first), flags) &&
                          reaper_mono(g, clamp1(tr.dual.second), flags);
    const bool at_rest = tr.dual == std::make_pair(-1.0, 1.0);
    if (!at_rest && !build_ok) {
        skip(where, "dual pan envelope(s) " + sides +
                        cfmt(" with the track's knobs at %+.0f%% and %+.0f%%: REAPER places each side of the file by its "
                             "envelope and THEN the two channels by the knobs (measured), so a side lies in both "
                             "channels; a Pro Tools stereo track has one knob for each side and cannot play that. The "
                             "envelopes are NOT written: the track plays at its knobs throughout",
                             100 * tr.dual.first, 100 * tr.dual.second));
        return nullptr;
    }
    // The session's Pan Depth plays the project's law, not a track's own.
    const bool exact = depth && depth_exact && g == panlaw;
    // A Pan Depth that is given has to match the law exactly; with none given, a measured rule at
    // the center is enough.
    if (!(g > 0) || (depth && !exact) || (!exact && !reaper_mono(g, 0.0, flags))) {
        skip(where, "dual pan envelope(s) " + sides + ": what REAPER plays under this project's pan law (" +
                        (g > 0 ? db(g) : std::string("none")) +
                        cfmt(" at the center, PANLAWFLAGS %lld) is not a rule yet, so they are not written", flags));
        return nullptr;
    }
    // Under the exact law no level is written, so a silent track matters just in the other case,
    // where it would be the divisor.
    if (!exact && !(tr.k > 0)) {
        skip(where, "dual pan envelope(s) " + sides + ": the track's static level is silent, so the level each side "
                                                      "wants over it is not a number; they are not written");
        return nullptr;
    }
    if (const std::size_t c = bent(dual))
        skip(where, cfmt("dual pan envelope(s): %zu point(s) of a curved shape (2 to 5), written as straight ramps", c),
             DIFF);
    const auto env = std::make_shared<const SideEnvs>(dual);
    std::map<std::string, Points> sorted{{"L", env->L}, {"R", env->R}};
    if (!at_rest) {
        // Reached just where build_ok holds, as the earlier test has turned away knobs off their
        // rest without it.
        plan_dualbuild(tr, sorted, sides);
        return nullptr;
    }
    // Each side's knob place and level by its place alone, one cache for both sides.
    auto cache = std::make_shared<std::map<double, std::pair<int, double>>>();
    auto pk = [cache, exact, g, flags](double p) -> std::pair<int, double> {
        if (auto it = cache->find(p); it != cache->end()) return it->second;
        return cache->emplace(p, mono_place(g, p, flags, exact)).first->second;
    };
    const double r = static_cast<double>(rate);
    const std::vector<std::int64_t> grid = env->grid(r);
    const Lane L = lane_steps([&](double t) { return pk(env->places(t).first).first; }, grid, r,
                              std::vector<const Curve*>{env->cl.get()});
    const Lane R = lane_steps([&](double t) { return pk(env->places(t).second).first; }, grid, r,
                              std::vector<const Curve*>{env->cr.get()});
    if (const std::size_t n = std::max(L.second.size(), R.second.size()); n > setauto::MAX_POINTS) {
        skip(where, cfmt("dual pan envelope(s): %zu breakpoints would be needed, more than this tool writes; they are not "
                         "written",
                         n));
        return nullptr;
    }
    // Stays 0 under the exact law, where the session's Pan Depth gives each side its own level.
    double off = 0.0;
    if (!exact)
        for (std::int64_t s : grid) {
            const auto [pl, pr] = env->places(static_cast<double>(s) / r);
            off = std::max(off, std::fabs(db_of(pk(pl).second / pk(pr).second)) / 2);
        }
    // Sides that want levels more than 0.05 dB apart are better built. If plan_dualbuild then
    // refuses, its line stands and the knobs are not automated in its place.
    if (off > 0.05 && build_ok) {
        plan_dualbuild(tr, sorted, sides);
        return nullptr;
    }
    put_knobs(tr, L, R);
    if (L.second.empty() && R.second.empty()) {
        notes.push_back(where + cfmt(": its dual pan envelope(s) hold one place throughout: written as the knobs, %+d and "
                                     "%+d",
                                     L.first, R.first));
    } else {
        notes.push_back(where + ": dual pan envelope(s) " + sides +
                        cfmt(" (REAPER plays each side of the file at - its envelope while the knobs are at rest, "
                             "measured): written as pan automation of the left knob (%zu breakpoint(s), before them %+d) "
                             "and of the right knob (%zu breakpoint(s), before them %+d)",
                             L.second.size(), L.first, R.second.size(), R.first) +
                        (exact ? "" : "; the level REAPER's pan law gives is in the volume automation"));
    }
    if (off > 0.05)
        skip(where, "dual pan envelope(s) under the project's pan law (" + db(g) +
                        cfmt(" at the center, PANLAWFLAGS %lld): each side of the file wants a level of its own at its "
                             "place and one Pro Tools fader serves both: the mean is written, and a side plays up to "
                             "%.2f dB from REAPER's where the two envelopes stand at unlike distances from the center",
                             flags, off),
             DIFF);
    // Under the exact law the knobs alone do the work: a level from here would apply the pan law
    // twice.
    if (exact) return nullptr;
    const double kstat = tr.k;
    auto out = std::make_shared<PanLevel>();
    out->level = [env, pk, kstat](double t) {
        // The mean of the two sides in dB over the static level, as in plan_stpanenv; kstat is
        // above 0 here because the exact case has returned.
        const auto [pl, pr] = env->places(t);
        return std::sqrt(pk(pl).second * pk(pr).second) / kstat;
    };
    out->curves = {env->cl, env->cr};
    out->times = env->times;
    return out;
}

// Files a build request for two sides that are placed twice, first by their envelopes and then by
// the knobs. Either all four lanes fit and the request is filed, or a line is and the track's
// static plan stays.
void Plan::plan_dualbuild(TrackRec& tr, const std::map<std::string, Points>& sorted, const std::string& sides) {
    const std::string& where = tr.where;
    const double g = law_of(tr);
    const long long flags = panflags;
    // Read unchecked, so a caller has to have found a rule at both knobs, as build_ok does.
    const Sides a = *reaper_mono(g, clamp1(tr.dual.first), flags), b = *reaper_mono(g, clamp1(tr.dual.second), flags);
    const SideEnvs env(sorted);
    struct Placed {
        int pl = 0, pr = 0;
        double kl = 0, kr = 0, miss = 0;
    };
    std::map<std::pair<double, double>, Placed> cache;
    // Hands out references into the map, which stay valid while it grows, since inserting into a
    // std::map does not move its elements.
    auto at = [&](double t) -> const Placed& {
        const auto key = env.places(t);
        if (auto it = cache.find(key); it != cache.end()) return it->second;
        auto side = [&](double p) {
            const Sides c = *reaper_mono(g, p, flags);
            // A side at p reaches channel 1 by c.first and channel 2 by c.second; the knobs then
            // spread channel 1 by a and channel 2 by b. The left sum takes both first parts, the
            // right sum both second parts. With knobs of (1, 0) and (0, 1) the sums are c itself.
            return pt_for(c.first * a.first + c.second * b.first, c.first * a.second + c.second * b.second);
        };
        const PtPan L = side(key.first), R = side(key.second);
        return cache.emplace(key, Placed{L.pan, R.pan, L.gain, R.gain, std::max(L.error, R.error)}).first->second;
    };
    const double r = static_cast<double>(rate);
    const std::vector<std::int64_t> grid = env.grid(r);
    const double kstat = tr.k;
    // The level each side wants is a ratio to the static level, and a logarithm of it.
    bool silent = !(kstat > 0);
    // Done before the lanes, whose levels are logarithms. It stops at the first silent place and,
    // on the way, fills the cache that the lanes use.
    for (std::size_t i = 0; !silent && i < grid.size(); ++i) {
        const Placed& P = at(static_cast<double>(grid[i]) / r);
        silent = !(P.kl > 0) || !(P.kr > 0);
    }
    if (silent) {
        skip(where, "dual pan envelope(s) " + sides + ": a side, or the track's static level, is silent, so the level "
                                                      "each side wants over it is not a number; they are not written");
        return;
    }
    const Lane PL = lane_steps([&](double t) { return at(t).pl; }, grid, r, std::nullopt);
    const Lane PR = lane_steps([&](double t) { return at(t).pr; }, grid, r, std::nullopt);
    const Lane VL = lane_steps([&](double t) { return balsplit::tenths(at(t).kl / kstat); }, grid, r, std::nullopt);
    const Lane VR = lane_steps([&](double t) { return balsplit::tenths(at(t).kr / kstat); }, grid, r, std::nullopt);
    // One limit for all four lanes: a build with places but no levels, or the reverse, would play
    // neither pan law nor envelope.
    const std::size_t n = std::max({PL.second.size(), PR.second.size(), VL.second.size(), VR.second.size()});
    if (n > setauto::MAX_POINTS) {
        skip(where, "dual pan envelope(s) " + sides +
                        cfmt(": %zu breakpoints would be needed, more than this tool writes; they are not written", n));
        return;
    }
    double fb_off = 0.0, miss = 0.0;
    for (std::int64_t s : grid) {
        const Placed& P = at(static_cast<double>(s) / r);
        fb_off = std::max({fb_off, std::fabs(db_of(P.kl / kstat)), std::fabs(db_of(P.kr / kstat))});
        miss = std::max(miss, P.miss);
    }
    // Now that the request is certain, the static one and its line go, so that plan_balance makes
    // one build of this track.
    tr.stpan_build.reset();
    if (const auto line = tr.stpanskip) {
        tr.stpanskip.reset();
        take_back(*line);
    }
    // Given its own mode and rule in words, which plan_balance would otherwise fill with those of
    // the stereo pan mode.
    tr.stpan_env = StpanEnv{{PL, PR},
                            {VL, VR},
                            "dual pan envelope(s) " + sides,
                            fb_off,
                            std::string("dual pan (PANMODE 6)"),
                            cfmt("REAPER places each side of the file between the track's two channels at minus its "
                                 "envelope, then the channels at the knobs, %+.0f%% and %+.0f%%, each by its pan law; "
                                 "measured",
                                 100 * tr.dual.first, 100 * tr.dual.second),
                            miss};
}

// Three answers: no value where the rule or the Pan Depth does not fit and the caller goes on, an
// empty pointer where a line was filed and nothing is written, and a PanLevel where the pan was
// written and the volume automation needs its level.
std::optional<std::shared_ptr<Plan::PanLevel>> Plan::plan_dualmono(TrackRec& tr, const std::map<std::string, Points>& dual,
                                                                   const std::string& sides) {
    const std::string& where = tr.where;
    const double g = law_of(tr);
    const long long flags = panflags;
    if ((depth && *depth != "3.0") || !(g > 0) || !reaper_mono(g, 0.0, flags)) return std::nullopt;
    const auto ka = reaper_mono(g, clamp1(tr.dual.first), flags), kb = reaper_mono(g, clamp1(tr.dual.second), flags);
    if (!ka || !kb) return std::nullopt;
    if (!(tr.k > 0)) {
        skip(where, "dual pan envelope(s) " + sides + ": the track's static level is silent, so the level each place "
                                                      "wants over it is not a number; they are not written");
        // A value holding an empty pointer, not an empty optional, or the caller would file a
        // second line about the same envelopes.
        return std::shared_ptr<PanLevel>();
    }
    if (const std::size_t c = bent(dual))
        skip(where, cfmt("dual pan envelope(s): %zu point(s) of a curved shape (2 to 5), written as straight ramps", c),
             DIFF);
    const auto env = std::make_shared<const SideEnvs>(dual);
    const Sides a = *ka, b = *kb;
    auto cache = std::make_shared<std::map<std::pair<double, double>, std::pair<int, double>>>();
    auto pk = [env, cache, a, b, g, flags](double t) -> std::pair<int, double> {
        const auto key = env->places(t);
        if (auto it = cache->find(key); it != cache->end()) return it->second;
        double l = 0.0, r = 0.0;
        // The one mono file feeds both inputs, so the two sides carry the same signal and their
        // gains add before anything is squared. Each goes through its own envelope's place and
        // then through both knobs.
        for (double p : {key.first, key.second}) {
            const Sides c = *reaper_mono(g, p, flags);
            l += c.first * a.first + c.second * b.first;
            r += c.first * a.second + c.second * b.second;
        }
        // The ratio of the two sums gives the knob's place, their combined power the level: sums
        // of 0.6 and 0.8 have a hypot of 1.0. The level is then taken relative to pt_c.
        return cache->emplace(key, std::make_pair(pt_for(l, r).pan, std::hypot(l, r) / pt_c())).first->second;
    };
    const double r = static_cast<double>(rate);
    const Lane lane = lane_steps([&](double t) { return pk(t).first; }, env->grid(r), r,
                                 std::vector<const Curve*>{env->cl.get(), env->cr.get()});
    if (lane.second.size() > setauto::MAX_POINTS) {
        skip(where, "dual pan envelope(s) " + sides +
                        cfmt(": %zu breakpoints would be needed, more than this tool writes; they are not written",
                             lane.second.size()));
        return std::shared_ptr<PanLevel>();
    }
    // A start at the center is left unset, so a place set earlier is cleared. The automation is
    // written just where the pan moves.
    if (lane.first != 0) tr.mix.pan = lane.first;
    else tr.mix.pan.reset();
    if (!lane.second.empty()) tr.pauto = lane;
    notes.push_back(where + ": dual pan envelope(s) " + sides +
                    cfmt(" on a track that plays a mono file (REAPER feeds the file to both knobs' inputs and places "
                         "each by its own side's envelope, then by the knobs, %+.0f%% and %+.0f%%; measured): written as ",
                         100 * tr.dual.first, 100 * tr.dual.second) +
                    (lane.second.empty() ? cfmt("the pan, %+d (it holds one place throughout)", lane.first)
                                         : cfmt("%zu pan breakpoint(s), the pan before them %+d", lane.second.size(),
                                                lane.first)) +
                    ", the level REAPER's pan law gives at each place in the volume automation");
    const double kstat = tr.k;
    auto out = std::make_shared<PanLevel>();
    // A copy of pk keeps the envelopes and the cache alive after the return. One pan knob places
    // the mono sum, so there is one level here and no mean of two.
    out->level = [pk, kstat](double t) { return pk(t).second / kstat; };
    out->curves = {env->cl, env->cr};
    out->times = env->times;
    return out;
}

}  // namespace sorvant
