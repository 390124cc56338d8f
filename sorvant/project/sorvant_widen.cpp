// The widening planner: a mono track whose chain holds a plug-in of one input and two outputs
// plays stereo after it. The conditions under which such a track is written as a mono Pro Tools
// track with a stereo strip, its two knobs and fader, its sends as stereo sends, and the balance
// builds that carry a pan REAPER plays as a balance or a pan that moves.
#include <algorithm>
#include <cmath>
#include <map>

#include "common/numbers.hpp"
#include "common/text.hpp"
#include "sorvant/project/sorvant_balance.hpp"
#include "sorvant/project/sorvant_mix.hpp"
#include "sorvant/session/stripvalues.hpp"
#include "sorvant/writers/mix/balsplit.hpp"
#include "sorvant/plugins/makers/helixnat.hpp"
#include "sorvant/writers/mix/setauto.hpp"

namespace sorvant {

using common::cfmt;
using common::repr_text;
using common::round_half_even;

namespace {

// Tenths of a pan turn are not used here: the knobs are whole percents. widen compares its knobs
// with this pair to tell a plain widened strip from one whose dual pan knobs had to be placed.
constexpr std::pair<int, int> HARD{-100, 100};

double clamp1(double v) { return std::clamp(v, -1.0, 1.0); }
// Rounds to six decimals so that pans differing by floating-point noise share one cache key in
// wide_env_plan. Adding 0.0 turns a negative zero into a plain zero.
double six(double v) { return round_half_even(v * 1e6) / 1e6 + 0.0; }
double db_of(double v) { return 20.0 * std::log10(v); }
// Halves go to the even neighbour: 12.5 becomes 12 and 37.5 becomes 38.
int whole(double v) { return static_cast<int>(round_half_even(v)); }

// A track without a pan mode is treated as mode 3. Mode 6 is dual pan, and a mode that is neither
// falls through to the refusal in widen_why.
bool default_mode(const TrackRec& t) { return !t.panmode || *t.panmode == 3; }
bool dual_mode(const TrackRec& t) { return t.panmode && *t.panmode == 6; }
// The comparison is strict, so a pan of exactly 1e-9 still counts as centred.
bool panned(const TrackRec& t) { return std::fabs(t.pan) > 1e-9; }
bool has_pts(const std::optional<Points>& p) { return p && !p->empty(); }
bool has_lanes(const std::optional<std::map<std::string, Lane>>& m) { return m && !m->empty(); }
// An infolder of 0 means the same as none at all.
bool in_folder(const TrackRec& t) { return t.infolder && *t.infolder != 0; }
bool chain_goes_on(const TrackRec& t) { return t.chainpart && !t.chainpart->empty(); }

bool snap_pan(const TrackRec& t) { return t.envsnap && !t.envsnap->panenv.empty(); }
bool snap_dual(const TrackRec& t) { return t.envsnap && !t.envsnap->dualenv.empty(); }

// The pan envelope, the dual pan envelopes, and the pan automation planned from them.
bool pan_automation(const TrackRec& t) {
    // Looks at the envelopes as read and at the lanes planned from them, since either alone is
    // enough to make the pan move. The two envelope cases that can be built have left widen_why
    // before this is asked.
    return snap_pan(t) || snap_dual(t) || has_pts(t.panenv) || (t.dualenv && !t.dualenv->empty()) || t.pauto ||
           has_lanes(t.pauto2);
}
// Adds volume and mute to the pan sources. It decides only while SORVANT_WIDENAUTO is off;
// otherwise a volume lane is allowed and widen shifts it with the fader.
bool any_automation(const TrackRec& t) {
    return pan_automation(t) || (t.volenv && !t.volenv->pts.empty()) || has_pts(t.muteenv) || t.vauto || t.mauto;
}

// Sorts its own copy, leaving the caller's points alone. The sort is stable because two points at
// the same time form a jump, and swapping them would reverse it.
Points by_time(Points v) {
    std::stable_sort(v.begin(), v.end(), [](const Point& a, const Point& b) { return a.t < b.t; });
    return v;
}

// Shapes 0 and 1 are not counted; the others end up as straight ramps, and widen_env reports how
// many there were.
std::size_t curved(const Points& v) {
    return static_cast<std::size_t>(
        std::count_if(v.begin(), v.end(), [](const Point& p) { return p.shape != 0 && p.shape != 1; }));
}

// The pointers lead into the plan's own sends, so they hold only until a send or an aux track is
// added or removed. This overload lets widen rewrite the sends; the const one below serves the
// checks, which pick it through std::as_const.
std::vector<SendEntry*> sends_of(std::vector<AuxRec>& auxes, const std::string& name) {
    std::vector<SendEntry*> out;
    for (auto& a : auxes)
        for (auto& s : a.sends)
            if (s.track == name) out.push_back(&s);
    return out;
}
std::vector<const SendEntry*> sends_of(const std::vector<AuxRec>& auxes, const std::string& name) {
    std::vector<const SendEntry*> out;
    for (const auto& a : auxes)
        for (const auto& s : a.sends)
            if (s.track == name) out.push_back(&s);
    return out;
}

// A whole number of tenths of a dB held to what a fader writes, the bottom left for none.
int held_tenths(double q) {
    // A value under the range stops at the lowest written level and does not become silence: -1250
    // tenths is held at -1200. Callers must deal with the bottom value before coming here, or it
    // would be lifted to that level.
    return static_cast<int>(std::clamp<double>(q, stripvalues::VOL_MIN, stripvalues::VOL_MAX));
}

// The fader of a gain: the bottom at 0 or below, else its tenths held between -120 and +12 dB.
std::optional<int> fader_of(double vol) {
    // Zero is taken out first because its logarithm has no finite value. A gain of 0.7071 is -3.01
    // dB and gives -30; 1e-7 is -140 dB and is held at -1200. A result of 0 tenths comes back as
    // none, which is how a fader at 0 dB is stored.
    if (vol <= 0) return stripvalues::BOTTOM;
    const int v = held_tenths(round_half_even(20.0 * std::log10(vol) * 10.0));
    return v != 0 ? std::optional<int>(v) : std::nullopt;
}

// The bus the next build takes: builds share the free buses in the order they are planned.
std::string next_bus(const Plan& p) { return free_buses(p).at(builds_made(p)); }

}  // namespace

// ---- the knobs of a widened track in dual pan ------------------------------------------------------------

std::optional<std::array<PtPan, 2>> Plan::wide_dual(const TrackRec& t0) const {
    // Gives the whole-number pan and gain for each dual knob, or none where no rule applies. Two
    // routes lead there: a Pan Depth marked exact takes the knobs over directly at gain 1, and a
    // session without a Pan Depth goes through the measured mono rule, one knob at a time.
    const std::array<double, 2> knobs{clamp1(t0.dual.first), clamp1(t0.dual.second)};
    if (depth && depth_exact && run->on("SORVANT_WIDENEXACT"))
        return std::array<PtPan, 2>{PtPan{whole(100 * knobs[0]), 1.0, 0.0}, PtPan{whole(100 * knobs[1]), 1.0, 0.0}};
    const double law = law_of(t0);
    // A Pan Depth that is set but did not take the exact route ends here, even under a known law.
    // Writing the test as not greater than zero also catches a law that is not a number.
    if (depth || !(law > 0)) return std::nullopt;
    std::array<PtPan, 2> out;
    for (std::size_t i = 0; i < 2; ++i) {
        // Each knob is handled as if it panned a mono track of its own. reaper_mono gives the two
        // side gains there, and pt_for turns them into a whole pan, a gain and the remaining error
        // in dB.
        const auto lr = reaper_mono(law, knobs[i], panflags);
        if (!lr) return std::nullopt;
        out[i] = pt_for(lr->first, lr->second);
    }
    return out;
}

// ---- the envelope build of a widened track ---------------------------------------------------------------

std::optional<std::string> Plan::wide_env_plan(TrackRec& t0) {
    // Plans the build without touching the rest of the track. A returned text is the reason it
    // cannot be built; none means that the plan now lies in t0.wenvplan, where widen finds it
    // later. The caller has to make sure the snapshot holds an envelope, because the grid below
    // runs from the first point time to the last.
    const double g = law_of(t0);
    const long long flags = panflags;
    const EnvSnap snap = t0.envsnap.value_or(EnvSnap{});
    // Comes first because the level functions below dereference the result of reaper_mono
    // unchecked, and this call refuses a pan law that has no measured rule.
    if (auto why = wide_balance_why(t0)) return why;
    if (!snap.panenv.empty() && !snap.dualenv.empty())
        return std::string("it holds a pan envelope beside dual pan envelopes (what REAPER plays of the two together "
                           "was not measured)");
    const bool balance = !snap.panenv.empty();
    const double r = static_cast<double>(rate);
    std::vector<double> times;
    WideEnvPlan plan;

    // The balance case: each side at the mono rule's gain at the knob less the envelope.
    const Points pts = by_time(snap.panenv);
    const volcurve::Curve curve(pts);
    // Caches a level by pan and side. The grid asks for many times at which the envelope rests on
    // one value, and these then cost a single rule lookup.
    std::map<std::pair<double, int>, int> levels;
    // The dual-pan case: each side placed at minus its envelope, then the channels at the knobs.
    auto side_pts = [&](const char* k) {
        const auto it = snap.dualenv.find(k);
        return by_time(it == snap.dualenv.end() ? Points{} : it->second);
    };
    const Points lpts = balance ? Points{} : side_pts("L"), rpts = balance ? Points{} : side_pts("R");
    const volcurve::Curve lcurve(lpts), rcurve(rpts);
    std::optional<panlaw::Sides> kl, kr;
    using At = std::array<double, 5>;  // (left pan, right pan, left gain, right gain, the larger miss in dB)
    std::map<std::pair<double, double>, At> places;
    // Works out both sides' strips at one time, cached by the two places. It reads kl and kr, so
    // it must not be called before the dual branch below has set them. The returned reference
    // stays valid while other places are added, because a std::map does not move its entries.
    auto at = [&](double t) -> const At& {
        // A side without an envelope rests at its own edge, -1 for left and 1 for right. With one,
        // it sits at minus the value: 0.5 on the right side's envelope puts that side at -0.5.
        const double pl = six(lpts.empty() ? -1.0 : clamp1(-lcurve.value_at(t, false)));
        const double pr = six(rpts.empty() ? 1.0 : clamp1(-rcurve.value_at(t, false)));
        const std::pair<double, double> key{pl, pr};
        if (auto it = places.find(key); it != places.end()) return it->second;
        At got{};
        for (std::size_t k = 0; k < 2; ++k) {
            const panlaw::Sides c = *reaper_mono(g, k == 0 ? pl : pr, flags);
            // The placed side reaches the two channels with gains c, and each channel then passes
            // through its own knob. With both knobs hard over under a 0 dB law, kl is (1, 0) and
            // kr is (0, 1), so the sum is c itself; other knobs mix the channels into both
            // outputs.
            const double left = c.first * kl->first + c.second * kr->first;
            const double right = c.first * kl->second + c.second * kr->second;
            const PtPan P = pt_for(left, right);
            got[k] = P.pan;
            got[2 + k] = P.gain;
            got[4] = std::max(got[4], P.error);
        }
        return places.emplace(key, got).first->second;
    };

    std::function<int(double, int)> level;
    std::vector<const volcurve::Curve*> curves;
    if (balance) {
        const double knob = t0.pan, c = law_center(g);
        // The knob and the centre gain are captured by value because they are locals of this
        // branch, while the function is called after the branch has ended. The rest is captured by
        // reference and outlives the calls.
        level = [&, knob, c](double t, int k) {
            // A knob at 0.25 with the envelope at -0.5 gives 0.75 to the right. Under a 0 dB law
            // the left side then plays 0.25 and the right side 1.
            const double p = clamp1(knob - curve.value_at(t, false));
            const std::pair<double, int> key{six(p), k};
            if (auto it = levels.find(key); it != levels.end()) return it->second;
            const panlaw::Sides lr = *reaper_mono(g, p, flags);
            // The centre gain is divided out here and put into plan.law, which goes to the track's
            // fader. Keeping it in both places would apply it twice.
            const int v = balsplit::tenths((k == 0 ? lr.first : lr.second) / c);
            levels.emplace(key, v);
            return v;
        };
        for (const auto& p : pts) times.push_back(p.t);
        plan.curved = curved(pts);
        plan.law = c;
        curves = {&curve};
    } else {
        // Both knob rules must exist before the level function runs, since the lookup of places
        // dereferences them.
        kl = reaper_mono(g, clamp1(t0.dual.first), flags);
        kr = reaper_mono(g, clamp1(t0.dual.second), flags);
        if (!kl || !kr)
            return cfmt("what REAPER plays at the knobs %+.0f%% and %+.0f%% under this project's pan law is not a "
                        "measured rule",
                        100 * t0.dual.first, 100 * t0.dual.second);
        level = [&](double t, int k) { return balsplit::tenths(at(t)[2 + static_cast<std::size_t>(k)]); };
        for (const auto& p : lpts) times.push_back(p.t);
        for (const auto& p : rpts) times.push_back(p.t);
        plan.curved = curved(lpts) + curved(rpts);
        // The gains from pt_for already hold the whole pan law, so the fader gets no factor.
        plan.law = 1.0;
        curves = {&lcurve, &rcurve};
    }

    const auto [lo, hi] = std::minmax_element(times.begin(), times.end());
    // Both sides share one grid. A single point at sample 100 of a 48 kHz project gives the
    // samples 96, 99, 100 and 144, so the point itself and the sample before it are looked at as
    // well as the multiples of 48.
    const std::vector<std::int64_t> grid =
        env_grid(times, static_cast<std::int64_t>(round_half_even(*lo * r)),
                 static_cast<std::int64_t>(round_half_even(*hi * r)), 48, r);
    auto lane = [&](const std::function<int(double, int)>& f, int k) {
        return lane_steps([&](double t) { return f(t, k); }, grid, r, curves);
    };
    plan.vols = {lane(level, 0), lane(level, 1)};
    std::size_t most = std::max(plan.vols.first.second.size(), plan.vols.second.second.size());
    if (!balance) {
        // The array holds pans as doubles beside the gains, but they are whole numbers already, so
        // the cast loses nothing.
        auto place = [&](double t, int k) { return static_cast<int>(at(t)[static_cast<std::size_t>(k)]); };
        plan.pans = std::make_pair(lane(place, 0), lane(place, 1));
        // With no breakpoint in either pan lane the places stand still, and the stricter send
        // check is not needed.
        const std::size_t moves = std::max(plan.pans->first.second.size(), plan.pans->second.second.size());
        if (moves > 0)
            if (auto why = build_send_why(t0, true)) return why;
        most = std::max(most, moves);
        // The worst miss over the grid, for the words that widen_env adds at the end of its note.
        // In the balance case it stays 0, as nothing is placed by a pan there.
        for (std::int64_t s : grid) plan.miss = std::max(plan.miss, at(static_cast<double>(s) / r)[4]);
    }
    // The limit applies to the longest single lane, not to the sum of them.
    if (most > setauto::MAX_POINTS) return cfmt("%zu breakpoints would be needed, more than this tool writes", most);
    // Stored last, so a refusal above leaves no half-made plan behind for widen to act on.
    t0.wenvplan = std::move(plan);
    return std::nullopt;
}

// ---- the widening conditions ------------------------------------------------------------------------------

std::optional<std::string> Plan::wide_send_why(const TrackRec&, const std::vector<const SendEntry*>& sds) const {
    // Asked for dual pan knobs that are not hard over. An empty list passes before the switch is
    // read. Otherwise each send needs its receive gain wk, from which widen computes the stereo
    // send's level, and must have no level envelope.
    if (sds.empty()) return std::nullopt;
    if (!run->on("SORVANT_WIDESENDKNOB")) return std::string("a Pro Tools send leaves the track before its pan, REAPER's after it");
    for (const SendEntry* s : sds) {
        if (!s->wk)
            return std::string("the send has a pan of its own, or the aux track a balance (a widened track's send is "
                               "stereo: not built)");
        if (s->vauto) return std::string("the send has a level envelope (on a widened track's send it was not taught)");
    }
    return std::nullopt;
}

// Returns the reason to keep the track mono, or none to allow the widening. The steps build on
// each other: an earlier one can settle the pan or the sends, and the later ones then let them
// pass. In the envelope case a successful call also leaves t0.wenvplan set, so asking is not free
// of effects.
std::optional<std::string> Plan::widen_why(TrackRec& t0, const Insert& q, const std::vector<Insert*>& qs) {
    const std::string head = "it makes a mono track stereo";
    // 1. Its place in the chain.
    if ((qs.empty() || qs.back() != &q) && !run->on("SORVANT_MIDWIDEN"))
        return head + " and is not the last plug-in of the chain: what follows it would need its stereo form (not "
                      "taught)";
    const bool dual = dual_mode(t0);
    // 3. Pan envelopes go to the envelope build, which settles the whole case.
    if (((snap_pan(t0) && default_mode(t0)) || (snap_dual(t0) && dual)) && run->on("SORVANT_WIDENPANENV")) {
        // Looked up before the build is asked, so that a refusal for this reason leaves no plan on
        // the track.
        const bool trims = std::any_of(qs.begin(), qs.end(), [](const Insert* x) { return x->fadertrim.has_value(); });
        const std::optional<std::string> why =
            trims ? std::optional<std::string>("its level is above the top of a Pro Tools fader (Avid Trims last in its "
                                               "chain)")
                  : wide_env_plan(t0);
        if (!why) return std::nullopt;
        return head + ", and the track's " + (dual ? "dual pan envelope(s)" : "pan envelope") +
               " cannot be built from aux tracks: " + *why;
    }
    // 4, 5. Dual pan knobs.
    bool dual_hard = dual && t0.dual == std::make_pair(-1.0, 1.0) && run->on("SORVANT_WIDENDUAL");
    bool sends_settled = false;
    if (dual && !dual_hard && run->on("SORVANT_WIDENDUALANY")) {
        if (!wide_dual(t0))
            return head + cfmt(", and the track's dual pan knobs %+.0f%% and %+.0f%% are under a pan law whose rule was "
                               "not measured",
                               100 * t0.dual.first, 100 * t0.dual.second);
        if (auto why = wide_send_why(t0, sends_of(std::as_const(auxes), t0.name)))
            return head + ", its dual pan knobs are not hard left and right, and the track has a send: " + *why;
        // From here on dual_hard means that the knobs have a place on the strip, hard or not. That
        // takes the track past steps 6 and 7, and sends_settled lets a send with a pan through
        // step 9, because widen rewrites it.
        dual_hard = sends_settled = true;
    }
    // 6. A pan in the default mode is a balance: built from aux tracks.
    const bool bal_ok = panned(t0) && default_mode(t0) && !dual_hard && run->on("SORVANT_WIDENBAL") &&
                        !pan_automation(t0);
    if (bal_ok) {
        if (auto why = wide_balance_why(t0))
            return head + cfmt(", and the track is panned %+.0f%%: REAPER's pan there is a balance, which is not built "
                               "here: ",
                               100 * t0.pan) +
                   *why;
        sends_settled = true;
    }
    // 7. Any other pan.
    if ((panned(t0) || !default_mode(t0)) && !dual_hard && !bal_ok)
        return head + ", and the track is panned or in another pan mode: the two knobs of such a strip were read hard "
                      "left and right only";
    // 8. Automation.
    const bool all = !run->on("SORVANT_WIDENAUTO");
    if (all ? any_automation(t0) : pan_automation(t0))
        return head + ", and the track holds " + (all ? "an envelope" : "a pan envelope") +
               ": automation on such a strip was not taught";
    // 9. Sends.
    const bool any_send_refuses = !run->on("SORVANT_WIDENSEND");
    for (const SendEntry* s : sends_of(std::as_const(auxes), t0.name))
        if ((s->pan != 0 && !sends_settled) || any_send_refuses)
            return head + ", and the track has a send: a send after such an insert was not taught";
    // 10. The output.
    const bool sendonly = (t0.clear && t0.mainoff && !in_folder(t0) && !t0.balsplit &&
                           run->on("SORVANT_WIDENMAINOFF")) ||
                          (chain_goes_on(t0) && !t0.balsplit);
    if (!sendonly && (t0.clear || in_folder(t0) || t0.balsplit || t0.mainoff))
        return head + ", and the track does not play straight to the main output: not taught";
    return std::nullopt;
}

// ---- the widened track --------------------------------------------------------------------------------------

void Plan::widen_env(TrackRec& t0, const std::string& where) {
    // Carries out the plan made by wide_env_plan. The plan is moved out and cleared first. The
    // track's knobs stay hard over and its fader holds the level common to both sides, while what
    // differs between the sides goes to the two aux tracks.
    const WideEnvPlan plan = std::move(*t0.wenvplan);
    t0.wenvplan.reset();
    const EnvSnap snap = t0.envsnap.value_or(EnvSnap{});

    // The mono plan of the envelopes taken back.
    std::vector<std::size_t> gone = snap.notes;
    // The notes of the envelopes and of the mix reader are dropped in one call, as their positions
    // were taken from the same list.
    gone.insert(gone.end(), t0.mixnotes.begin(), t0.mixnotes.end());
    t0.mixnotes.clear();
    drop_notes(gone);
    std::vector<LineRef> lines = t0.envsnap ? t0.envsnap->nw : std::vector<LineRef>{};
    if (t0.dualskip) lines.push_back(*t0.dualskip);
    // Highest position first, so that a removal does not shift the lines still to be taken back. A
    // line named by both the snapshot and dualskip is taken back once.
    std::sort(lines.rbegin(), lines.rend());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    for (LineRef l : lines) take_back(l);
    t0.pauto.reset();
    t0.pauto2.reset();
    t0.vauto.reset();

    // The fader, and the volume envelope sampled again from it alone.
    const double base = t0.vol * plan.law;
    Mix mix;
    std::string vol_phrase;
    const auto sampled = snap.volenv && !snap.volenv->pts.empty()
                             ? sample_env(base, by_time(snap.volenv->pts), snap.volenv->fader)
                             : std::nullopt;
    if (sampled) {
        auto& [init, bps, step] = *sampled;
        (void)step;
        // A start of 0 leaves the fader unset, as fader_of does. If the envelope comes out as one
        // constant level, the fader alone holds it and no lane is made.
        if (init != 0) mix.vol = init;
        if (!bps.empty()) {
            vol_phrase = cfmt("; its volume envelope of %zu point(s) as %zu volume breakpoint(s), the fader before them ",
                              snap.volenv->pts.size(), bps.size()) +
                         stripvalues::fmt_vol(init);
            t0.vauto = Lane{init, bps};
        }
    } else {
        mix.vol = fader_of(base);
    }
    t0.mix = mix;
    t0.gain = base;
    t0.k = plan.law;
    t0.widened = true;
    t0.wide_knobs = HARD;
    t0.law_pan.reset();

    // The build.
    const bool dual = plan.pans.has_value();
    // The bus is chosen before balsplit is set, so the track does not count itself among the
    // builds already made.
    BuildRec b{next_bus(*this), plan.vols.first, plan.vols.second, std::nullopt, plan.pans, true};
    // The static pans are the starting values of the two pan lanes.
    if (dual) b.pans = std::make_pair(plan.pans->first.first, plan.pans->second.first);
    t0.balsplit = b;
    split_build_sends(t0, b);
    if (plan.curved)
        skip(where,
             cfmt("%s: %zu point(s) of a curved shape (2 to 5), written as straight ramps",
                  dual ? "dual pan envelope(s)" : "pan envelope", plan.curved),
             DIFF);
    const std::string what = dual ? cfmt("dual pan envelope(s), knobs %+.0f%% and %+.0f%%", 100 * t0.dual.first,
                                         100 * t0.dual.second)
                                  : cfmt("pan %+.0f%% with its pan envelope", 100 * t0.pan);
    const std::string rule = dual ? "REAPER places each side at minus its envelope, then the channels at the knobs, by "
                                    "the pan law; measured on stereo tracks"
                                  : "a BALANCE: REAPER lowers one side, by the mono rule at the knob less the envelope; "
                                    "measured on stereo tracks";
    const std::string places =
        dual ? cfmt(" and its place as pan automation (%zu and %zu breakpoint(s))", plan.pans->first.second.size(),
                    plan.pans->second.second.size())
             : std::string();
    notes.push_back(where + ": the plug-in above makes this mono track STEREO, and its " + what + " (" + rule +
                    "): BUILT from two mono aux tracks, " + repr_text(aux_left(t0.name)) + " and " +
                    repr_text(aux_right(t0.name)) + ", fed by the track's stereo send through " + b.bus +
                    cfmt(", each side's level as volume automation (%zu and %zu breakpoint(s))", b.L.second.size(),
                         b.R.second.size()) +
                    places + "; the track itself has no main output, its knobs hard left and right and its fader " +
                    stripvalues::fmt_vol(mix.vol.value_or(0)) + vol_phrase + whole_pan_words(plan.miss));
}

// Turns the planned mono strip into a stereo one, once widen_why has agreed. A planned envelope
// build and a chain that goes on on aux tracks each return early. The remaining cases share the
// end of the method and differ in the factor law, the knobs and whether a balance build is added.
void Plan::widen(TrackRec& t0, const std::string& where) {
    if (t0.wenvplan) {
        widen_env(t0, where);
        return;
    }
    const bool dual_hard = dual_mode(t0) && t0.dual == std::make_pair(-1.0, 1.0);
    const double own = law_of(t0);
    // Hard dual knobs get no pan law factor. Otherwise the track plays at the centre gain of its
    // law, so 0.7071 lowers the fader by 3 dB, and a law of 0 counts as no factor.
    double law = dual_hard ? 1.0 : own > 0 ? law_center(own) : 1.0;
    std::pair<int, int> knobs = HARD;
    double off = 0.0;

    // The chain goes on on aux tracks, which hold the fader and the pan: a plain stereo source.
    if (chain_goes_on(t0)) {
        // The aux track holds the fader and the pan, so leaving a level here would apply it twice.
        // Volume automation is not shifted, because this branch returns before that step.
        t0.mix = Mix{};
        t0.widened = true;
        t0.k = 1.0;
        t0.wide_knobs = knobs;
        t0.law_pan.reset();
        std::vector<std::size_t> gone = t0.mixnotes;
        t0.mixnotes.clear();
        for (SendEntry* s : sends_of(auxes, t0.name)) {
            s->level = 0;
            s->pan = 0;
            s->knobs = HARD;
            if (s->note_at) gone.push_back(*s->note_at);
            s->note.reset();
            s->note_at.reset();
        }
        drop_notes(gone);
        notes.push_back(where + ": the plug-in above makes this mono track STEREO: its two pan knobs are written hard "
                                "left and right, its fader at 0 dB, and its send into " +
                        repr_text(*t0.chainpart) + " a stereo send at 0 dB (the aux track holds the fader and the pan)");
        return;
    }

    // Dual pan knobs not hard: each side where the dual rule places it, one fader for both.
    if (dual_mode(t0) && !dual_hard)
        if (const auto d = wide_dual(t0)) {
            const auto& [L, R] = *d;
            // The geometric mean puts the fader equally far in dB from both sides. Gains of 0.5
            // and 1 give 0.7071: the left side then plays 3.01 dB too loud and the right side 3.01
            // dB too quiet, and off is 3.01.
            law = std::sqrt(L.gain * R.gain);
            knobs = {L.pan, R.pan};
            off = std::fabs(db_of(L.gain / R.gain)) / 2;
            const std::string miss = whole_pan_words(std::max(L.error, R.error));
            const std::string text =
                cfmt("dual pan knobs %+.0f%% and %+.0f%% (the track made stereo by a plug-in): written as knobs %+d and "
                     "%+d with the fader %+.2f dB from the project's (measured rule: each side is panned as a mono track "
                     "at its knob)",
                     100 * t0.dual.first, 100 * t0.dual.second, L.pan, R.pan, db_of(law));
            // Up to 0.05 dB, half of a fader's smallest step, the result is an ordinary note;
            // beyond that it is filed as a difference.
            if (off > 0.05)
                skip(where,
                     text + cfmt("; one Pro Tools fader serves both sides: the left side plays %+.2f dB and the right "
                                 "%+.2f dB from REAPER's",
                                 db_of(law / L.gain), db_of(law / R.gain)) +
                         miss,
                     DIFF);
            else notes.push_back(where + ": " + text + miss);
        }
    t0.wide_knobs = knobs;

    // Sends that carry REAPER's receive gain become stereo sends.
    if (run->on("SORVANT_WIDESENDKNOB"))
        for (auto& a : auxes)
            for (auto& s : a.sends) {
                // Sends without a receive gain stay as they were planned. With the knobs hard
                // over, so do post-fader sends, while pre-fader ones are still rewritten.
                if (s.track != t0.name || !s.wk || (knobs == HARD && !s.pre)) continue;
                s.level = receive_tenths(*s.wk);
                s.pan = 0;
                // A pre-fader send keeps its own knobs, since it leaves ahead of the track's pan.
                if (!s.pre) s.knobs = knobs;
                if (const auto at = note_of(s)) {
                    s.note_at.reset();
                    drop_note(*at);
                }
                s.note_at.reset();
                s.note.reset();
                const std::string how =
                    s.mode == 1 ? std::string("hard left and right (a pre-FX receive in REAPER: named above)")
                    : s.pre     ? std::string("hard left and right (REAPER's pre-fader receive takes the plug-in's two "
                                              "sides ahead of the track's pan)")
                                : cfmt("at %+d and %+d, where the track's are (the sides as the track plays them, as "
                                       "REAPER's post-fader receive carries them%s)",
                                       knobs.first, knobs.second,
                                       off > 0.05 ? "; each side as far from REAPER's as the track's own, above" : "");
                notes.push_back(where + ": its " + (s.pre ? "PRE-fader" : "post-fader") + " send to " +
                                repr_text(a.name) + ": a STEREO send at " + stripvalues::fmt_vol(s.level) +
                                ", its two knobs " + how);
            }

    // The mix reader's notes of the mono track taken back.
    drop_notes(t0.mixnotes);
    t0.mixnotes.clear();

    // A pan in the default mode is a balance: two mono aux tracks, each at its side's level.
    if (default_mode(t0) && panned(t0))
        if (const auto lr = reaper_mono(own, clamp1(t0.pan), panflags)) {
            // The side levels are taken relative to the centre gain, which the fader below
            // carries. A pan of 0.25 under a 0 dB law gives 0.75 on the left and 1 on the right.
            const double c = law_center(own);
            const int sl = balsplit::tenths(lr->first / c), sr = balsplit::tenths(lr->second / c);
            t0.balsplit = BuildRec{next_bus(*this), {sl, {}}, {sr, {}}, std::nullopt, std::nullopt, true};
            split_build_sends(t0, *t0.balsplit);
            notes.push_back(where +
                            cfmt(": its pan %+.0f%% after the plug-in that makes it stereo is a BALANCE (REAPER lowers "
                                 "one side; a Pro Tools strip cannot): BUILT from two mono aux tracks, ",
                                 100 * t0.pan) +
                            repr_text(aux_left(t0.name)) + " and " + repr_text(aux_right(t0.name)) +
                            ", fed by the track through " + t0.balsplit->bus +
                            ", each side at REAPER's level (measured rule): left " + stripvalues::fmt_vol(sl) + ", right " +
                            stripvalues::fmt_vol(sr) + ". The track itself has no main output");
        }
    if (t0.dualskip) take_back(*t0.dualskip);

    // The fader, and the volume automation moved with it.
    const double vol = t0.vol * law;
    Mix mix;
    mix.vol = fader_of(vol);
    t0.widened = true;
    t0.k = law;
    t0.law_pan.reset();
    if (t0.vauto && t0.gain > 0 && vol > 0) {
        // The lane was planned for the gain in t0.gain, so it moves by the ratio of the new fader
        // to that. From 0.5 to 0.7071 is 30 tenths, and -60 becomes -30. Both gains must be above
        // 0 for the logarithm.
        const int dt = whole(200 * std::log10(vol / t0.gain));
        // Silence stays silence; other values are held to the fader's range after the shift.
        auto sh = [dt](int v) { return v == stripvalues::BOTTOM ? v : held_tenths(v + dt); };
        Lane moved{sh(t0.vauto->first), {}};
        for (const auto& [at, v] : t0.vauto->second) moved.second.emplace_back(at, sh(v));
        // The fader must agree with the start of the moved lane, so it replaces the value rounded
        // from the gain.
        if (moved.first != 0) mix.vol = moved.first;
        else mix.vol.reset();
        t0.vauto = std::move(moved);
        notes.push_back(where + cfmt(": its volume automation moved %+.1f dB with the fader (the track made stereo by a "
                                     "plug-in)",
                                     dt / 10.0));
    }
    t0.mix = mix;

    const std::string fader = stripvalues::fmt_vol(mix.vol.value_or(0));
    if (knobs != HARD) {
        notes.push_back(where + cfmt(": the plug-in above makes this mono track STEREO: its two pan knobs are written "
                                     "%+d and %+d and its fader ",
                                     knobs.first, knobs.second) +
                        fader + ", from the track's dual pan knobs (above)");
    } else {
        const std::string centre = dual_hard     ? std::string("0 dB: the track is in dual pan, its knobs hard left and right")
                                   : own > 0 ? db(own)
                                                : std::string("0 dB");
        notes.push_back(where + ": the plug-in above makes this mono track STEREO: its two pan knobs are written hard "
                                "left and right (as Pro Tools has them on such a track), and its fader " +
                        fader + ": REAPER plays the track at the pan law's center gain (" + centre +
                        ") on each side, a Pro Tools strip with its knobs hard over at its fader");
    }
}

// ---- the insert planner's widening cases -------------------------------------------------------------------

void Plan::widen_cases(const InsertPass& p, Insert& q, std::optional<addinsert::Values>& vals,
                       std::optional<std::string>& reason) {
    // One mono audio track, no plug-in before this one made it stereo.
    if (!run->on("SORVANT_WIDEN") || p.audio.size() != 1 || p.targets.size() != 1 || !p.inst.empty() ||
        !p.aux.empty() || p.chain2 || p.audio[0]->width != 1)
        return;
    const auto& stereo_out = helixnat::LINE6_STEREO_OUT;
    // These plug-ins are tried in the widened form even when a mono state was found. For the
    // others the mono form must have failed with a reason first.
    const bool line6 = q.pred && std::find(stereo_out.begin(), stereo_out.end(),
                                           std::get<0>(*q.pred) + std::get<1>(*q.pred)) != stereo_out.end();
    if (!line6 && (vals || !reason)) return;
    // Asked before widen_why, which can store an envelope plan on the track: without a one-in
    // two-out form nothing must be left there, and the reason of the mono form stands.
    auto [wide, why_not] = taught_state(q, 1, 2);
    if (!wide) return;
    static const std::vector<Insert*> none;
    TrackRec& t = *p.audio[0];
    if (auto why = widen_why(t, q, p.chain ? *p.chain : none)) {
        // A plug-in with a mono state of its own is written in it.
        if (!vals) reason = std::move(why);
        return;
    }
    vals = std::move(*wide);
    reason.reset();
    // Marks the insert for widened_at, which does the actual change to the track.
    q.widens = true;
}

void Plan::widened_at(InsertPass& p, Insert& q) {
    if (!q.widens || p.audio.empty()) return;
    // Clearing the mark makes a second call for the same insert do nothing.
    q.widens = false;
    TrackRec& t = *p.audio[0];
    widen(t, t.where);
    // From here the chain counts as stereo, and widen_cases returns at once for the plug-ins that
    // follow, so the track is not widened again.
    p.chain2 = true;
    if (p.chain && !p.chain->empty() && p.chain->back() != &q)
        notes.push_back(t.where + ": the inserts after plug-in " + q.label +
                        " are written in their STEREO forms, as Pro Tools holds a chain that a mono-in stereo-out "
                        "plug-in makes stereo partway");
}

}  // namespace sorvant
