// The groups, VCAs and fader trims planner: REAPER's track groups as Pro Tools mix groups and
// VCA masters, or folded into the followers' faders and automation and the master's fader;
// levels above the top of a fader as Avid Trims; the strip settings the writers cannot take.
#include "sorvant/project/sorvant_groups.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "common/numbers.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_inserts.hpp"
#include "sorvant/session/stripvalues.hpp"
#include "sorvant/playback/volcurve.hpp"

namespace sorvant {

using common::cfmt;
using common::join;
using common::repr_text;
using common::round_half_even;

namespace {

std::string numbers(const std::vector<int>& ns) {
    std::vector<std::string> parts;
    for (int n : ns) parts.push_back(std::to_string(n));
    return join(parts, ", ");
}

std::string quoted_names(const std::vector<std::string>& names) {
    std::vector<std::string> parts;
    for (const auto& n : names) parts.push_back(repr_text(n));
    return join(parts, ", ");
}

// A gain in whole tenths of a dB, the bottom for a gain of 0 or less.
int tenths_db(double v) { return v <= 0 ? stripvalues::BOTTOM : static_cast<int>(round_half_even(200 * std::log10(v))); }

// A lane is a pair of the value before its first breakpoint and the breakpoints, so one that holds
// just a starting value counts as absent here.
bool present(const std::optional<Lane>& l) { return l && !l->second.empty(); }

}  // namespace

// ---- Avid Trim's gains ------------------------------------------------------------------------------------

std::optional<std::string> trim_gain_word(double db) {
    // Works out the four-byte value for a gain by interpolating in TRIM_GAIN, whose rows pair a
    // gain in dB with a number. The rows must rise by gain: the first and last are taken as the
    // range, and the search below expects d0 to be under d1.
    const double top = TRIM_GAIN.back().first, bottom = TRIM_GAIN.front().first;
    // A gain up to 0.05 dB past either end, half of the tenth that shares are counted in, is
    // pulled back to the end. One 0.03 dB over the top becomes the top; one 0.06 dB over matches
    // no pair of rows and gives no value.
    if (db > top && db <= top + 0.05) db = top;
    else if (db < bottom && db >= bottom - 0.05) db = bottom;
    // Writing the bound as k + 1 < size() rather than k < size() - 1 keeps the unsigned count from
    // wrapping. A gain lying on an inner row matches the pair below it first, and both pairs would
    // give that row's own number.
    for (std::size_t k = 0; k + 1 < TRIM_GAIN.size(); ++k) {
        const auto [d0, r0] = TRIM_GAIN[k];
        const auto [d1, r1] = TRIM_GAIN[k + 1];
        if (!(d0 - 1e-09 <= db && db <= d1 + 1e-09)) continue;
        // The match above allows a billionth of a dB of slack at both ends; clamping takes it out
        // again so that the interpolation never runs outside its two rows.
        const double x = std::clamp(db, d0, d1);
        const auto w = static_cast<std::int32_t>(
            round_half_even((x - d0) * static_cast<double>(r1 - r0) / (d1 - d0) + static_cast<double>(r0)));
        // The shifts are done on the unsigned form, so a negative number gives its two's
        // complement bytes, highest first: -2 becomes ff ff ff fe. The result is four bytes of
        // data that may include zeros, so it has to be handled by its length and not as a C
        // string.
        const auto u = static_cast<std::uint32_t>(w);
        return std::string{static_cast<char>(u >> 24), static_cast<char>((u >> 16) & 0xff),
                           static_cast<char>((u >> 8) & 0xff), static_cast<char>(u & 0xff)};
    }
    // Reached when no pair of rows holds the gain, which includes a NaN, since it fails the
    // comparisons above.
    return std::nullopt;
}

// Splits a level into as few Trims as the range of one allows, in shares that differ by at most a
// tenth of a dB. The negated test refuses a NaN along with levels outside -48 to +24 dB. A level
// of 0 comes back as an empty split, not as a failure, which is why both callers also test for
// empty.
std::optional<TrimSplit> trim_split(double db) {
    if (!(db >= -48.0 && db <= 24.0)) return std::nullopt;
    const double e = db > 0 ? TRIM_GAIN.back().first : TRIM_GAIN.front().first;
    // Dividing by the end of the table on the same side as db and rounding up gives the number of
    // Trims. The small subtraction keeps an exact multiple of one Trim's range from asking for one
    // Trim more through floating-point error.
    const long long n = static_cast<long long>(std::ceil(db / e - 1e-09));
    // The sharing is done in whole tenths so that the shares add up to the rounded level exactly,
    // with no drift from dividing a double.
    const long long t = static_cast<long long>(round_half_even(db * 10));
    const long long a = t < 0 ? -t : t;
    TrimSplit out;
    for (long long i = 0; i < n; ++i) {
        // The tenths left over by the division go one each to the first shares. For 12.5 dB over
        // two Trims, a is 125 and n is 2: the shares are 63 and 62 tenths, so 6.3 and 6.2 dB. The
        // sign is put back afterwards.
        long long part = a / n + (i < a % n ? 1 : 0);
        if (t < 0) part = -part;
        const double gain = static_cast<double>(part) / 10.0;
        auto word = trim_gain_word(gain);
        // One share without a value fails the whole split, because part of a level would be wrong
        // to write.
        if (!word) return std::nullopt;
        out.emplace_back(gain, std::move(*word));
    }
    return out;
}

// ---- fader trims -------------------------------------------------------------------------------------------

namespace {

// A fader Trim's planned record: one share of the excess, labelled with whose level it makes up.
Insert fader_trim_record(const std::string& what, const std::pair<double, std::string>& part) {
    Insert trim;
    trim.plug = "TAUGHT";
    trim.sig = std::string(TRIM_SIG);
    trim.label = "Avid Trim (" + what + " above the top of a Pro Tools fader)";
    trim.after_inst = true;
    // This text is also a key: Plan::fader_trim looks for it in the track's plan to see whether
    // the same excess has been planned before.
    trim.fadertrim = what;
    trim.trimgain = part;
    return trim;
}

// The first "__chain2" entry that holds a bool decides. An entry of that name with another type is
// passed over and the search goes on; with none found the answer is false.
bool chain2_on(const PlannedInsert& i) {
    for (const auto& [k, v] : i.values)
        if (k == "__chain2")
            if (const bool* b = std::get_if<bool>(&v)) return *b;
    return false;
}

}  // namespace

// Plans Trims for a level above the top while the track's inserts are still Insert records to be
// built. excess_t is in tenths of a dB, so 35 means 3.5 dB. A result tells the caller that the
// Trims make up the excess; nothing means it must hold the level at the top. Tracks in pre_src are
// refused because a Trim would also raise the pre-fader send taken from them.
std::optional<TrimSplit> Plan::fader_trim(TrackRec& tr, int excess_t, const std::string& what) {
    if (!run->on("SORVANT_FADERTRIM") || pre_src.count(tr.n) || excess_t <= 0) return std::nullopt;
    auto split = trim_split(excess_t / 10.0);
    if (!split || split->empty()) return std::nullopt;
    // Stays null while the track has no insert plan. A plan is created further down, after the
    // trial builds, so that an early return leaves no empty entry behind.
    InsertPlan* entry = reaeq.count(tr.n) ? &reaeq.at(tr.n) : nullptr;
    if (entry) {
        const auto had = std::find_if(entry->second.begin(), entry->second.end(),
                                      [&](const Insert& i) { return i.fadertrim == what; });
        // A repeated call for the same track and reason adds no second set of Trims. It answers as
        // the first did: the split if the records were planned, nothing if the record carries a
        // refusal.
        if (had != entry->second.end()) return had->why ? std::nullopt : split;
    }
    // A Trim whose state cannot be made for the track is not counted on: the caller holds the
    // level at the top, and the insert planner names the Trim as not written, with the reason.
    std::optional<std::string> refused;
    // The states are built here as a trial and thrown away; what goes into the plan is the unbuilt
    // record. Either a missing state or a stated reason counts as a refusal, and the first one
    // ends the trial.
    for (const auto& part : *split) {
        Insert trim = fader_trim_record(what, part);
        auto [vals, why] = taught_state(trim, tr.width);
        if (!vals || why) {
            refused = why.value_or("its Pro Tools state could not be built");
            break;
        }
    }
    if (!entry) entry = &reaeq.try_emplace(tr.n, tr.where, std::vector<Insert>{}).first->second;
    if (refused) {
        // One record, with the first share, stands for the whole refused split. Its reason also
        // makes a later call for the same level return nothing at the check above.
        Insert trim = fader_trim_record(what, split->front());
        trim.why = refused;
        entry->second.push_back(std::move(trim));
        return std::nullopt;
    }
    for (const auto& part : *split) entry->second.push_back(fader_trim_record(what, part));
    return split;
}

// The counterpart of fader_trim for when the track's chain is already made of finished
// PlannedInsert records: it builds the states itself and puts them straight into r.eq3. It reports
// nothing when it declines, so the caller has to tell the user and keep the level at the top.
std::optional<TrimSplit> Plan::late_trims(TrackRec& r, int excess_t, const std::string& what,
                                          std::map<const void*, TrimSplit>& done) {
    if (!run->on("SORVANT_FADERTRIM") || pre_src.count(r.n) || excess_t <= 0) return std::nullopt;
    auto split = trim_split(excess_t / 10.0);
    if (!split || split->empty()) return std::nullopt;
    // The records of one REAPER track share their list, and the Trims go into it once.
    if (r.eq3)
        if (auto d = done.find(r.eq3.get()); d != done.end()) return d->second;
    // The whole split must fit beside what the chain holds. Filling the budget exactly is allowed;
    // one insert over it refuses all the Trims rather than adding some.
    const std::size_t held = r.eq3 ? r.eq3->size() : 0;
    if (held + split->size() > inserts::INSERT_BUDGET) return std::nullopt;
    if (r.eq3 && std::any_of(r.eq3->begin(), r.eq3->end(), chain2_on)) return std::nullopt;
    // The built Trims are collected aside first, so a failure on the second share leaves the
    // track's chain as it was.
    std::vector<PlannedInsert> kept;
    for (const auto& part : *split) {
        Insert trim = fader_trim_record(what, part);
        auto [vals, why] = taught_state(trim, r.width);
        if (!vals || why) return std::nullopt;
        kept.push_back(PlannedInsert{"TAUGHT", std::move(*vals), trim.flags});
    }
    if (!r.eq3) r.eq3 = std::make_shared<std::vector<PlannedInsert>>();
    // Appending puts the Trims after the inserts already there, which the caller's note to the
    // user states. The list may be shared, so the other records that point to it get the Trims
    // through this one insertion.
    r.eq3->insert(r.eq3->end(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    // Keyed by the list's address, so the next record with the same list gets the split back
    // without a second insertion. The entry is made after r.eq3 is sure to exist, as a track
    // without inserts receives its list just above.
    done[r.eq3.get()] = *split;
    return split;
}

// ---- the master in track groups -------------------------------------------------------------------------------

void Plan::plan_master_groups() {
    // Adds up, in dB, the faders of the VCA leads the master follows and writes the sum into the
    // master's fader. Groups that cannot be taken are reported and left out one by one, while
    // automation or plug-ins on the master stop the whole change. The leads used are kept in
    // master_vca_leads for plan_groups.
    if (master_gflags.empty() || !run->on("SORVANT_MASTERVCA")) return;
    auto place = [&](int n) {
        const std::string* w = where_of.find(n);
        return w ? *w : cfmt("track %d", n);
    };
    double sum = 0.0;
    struct Used {
        int g, lead;
        double v;
    };
    std::vector<Used> used;
    for (int g = 0; g < 64; ++g) {
        // Group g is bit g of a word: word 21 marks a VCA follower and word 20 a VCA lead. The
        // size is tested first because a track or the master may carry fewer words.
        if (!(master_gflags.size() > 21 && ((master_gflags[21] >> g) & 1))) continue;
        std::vector<int> leads;
        for (const auto& [n, words] : gflags)
            if (words.size() > 20 && ((words[20] >> g) & 1)) leads.push_back(n);
        if (leads.size() != 1) {
            skip("master", cfmt("the master follows REAPER's VCA group %d, which has %zu leads: the lead's fader is "
                                "NOT written into the master's",
                                g + 1, leads.size()));
            continue;
        }
        const int lead = leads[0];
        // A lead without a raw state is treated as neither muted nor automated by the default
        // record.
        const RawState raw = raw_of.count(lead) ? raw_of.at(lead) : RawState{};
        // A muted lead adds nothing and is kept out of used, so it is not named among the leads
        // whose faders went into the master.
        if (raw.muted) {
            notes.push_back(cfmt("master: it follows REAPER's VCA group %d, whose lead ", g + 1) + place(lead) +
                            " is muted: REAPER then plays it at its own fader (measured), as written");
            continue;
        }
        if (raw.env) {
            skip("master", cfmt("the master follows REAPER's VCA group %d, whose lead ", g + 1) + place(lead) +
                               " has a volume envelope: NOT written into the master's fader (the session's whole "
                               "mix lacks it)");
            continue;
        }
        const double v = vol_of.count(lead) ? vol_of.at(lead) : 1.0;
        // A lead with no known fader counts as 0 dB, and one at zero or below as -144 dB because
        // its logarithm does not exist. Two leads at a gain of 0.5 add -6.02 dB each, -12.04 dB in
        // all.
        sum += v <= 0 ? -144.0 : 20 * std::log10(v);
        used.push_back({g, lead, v});
    }
    // Each row is the first word of a kind of link, the number of words it takes and its name. The
    // VCA row covers the lead word alone, since following a VCA was dealt with above.
    static const std::array<std::tuple<int, int, const char*>, 6> OTHER{{{0, 2, "volume"},
                                                                          {2, 2, "pan"},
                                                                          {4, 2, "mute"},
                                                                          {6, 2, "solo"},
                                                                          {12, 2, "automation mode"},
                                                                          {20, 1, "VCA lead"}}};
    std::vector<std::string> listed;
    // A kind is listed once if any of its words is nonzero, whatever group the bit belongs to.
    // Words the master does not have are passed over.
    for (const auto& [first, count, name] : OTHER) {
        bool any = false;
        for (int w = first; w < first + count; ++w)
            any = any || (static_cast<std::size_t>(w) < master_gflags.size() && master_gflags[w] != 0);
        if (any) listed.emplace_back(name);
    }
    if (!listed.empty())
        skip("master", "the master is in REAPER track group links of " + join(listed, ", ") +
                           ": a Pro Tools master fader joins no group: not written");
    if (used.empty()) return;
    std::vector<std::string> gs, places, dbs;
    for (const auto& u : used) {
        gs.push_back(std::to_string(u.g + 1));
        places.push_back(place(u.lead));
        dbs.push_back(db(u.v));
    }
    // Returning here leaves the master's fader alone and its leads out of master_vca_leads, so
    // plan_groups will not claim that their faders were written.
    if (master_auto || master_has_fx) {
        skip("master", "the master follows REAPER's VCA group(s) " + join(gs, ", ") + " (" + join(dbs, ", ") +
                           "), and has " +
                           (master_auto ? "volume automation" : "plug-ins (their Trim already holds its fader)") +
                           ": the lead's fader is NOT written into it");
        return;
    }
    // A master already at the bottom stays there: a lead's gain must not make a silent fader
    // sound.
    if (master && static_cast<int>(std::lround(*master)) == stripvalues::BOTTOM) return;
    // The master's fader is kept in tenths of a dB, and an unset one stands for 0 dB.
    const double before = master ? *master / 10.0 : 0.0;
    // Rounding once, after the sum, avoids piling up an error per lead. From an unset master and
    // -12.04 dB of leads, -120.4 becomes -120, written as -12.0 dB. A result above the top is held
    // there and reported; one under the lowest fader step goes to the bottom.
    int t = static_cast<int>(round_half_even((before + sum) * 10));
    if (t > stripvalues::VOL_MAX) {
        skip("master",
             cfmt("the master's fader with its VCA lead's: above the top of a Pro Tools fader, written as %+.1f dB",
                  stripvalues::VOL_MAX / 10.0),
             DIFF);
        t = stripvalues::VOL_MAX;
    } else if (t < stripvalues::VOL_MIN) {
        t = stripvalues::BOTTOM;
    }
    master = t;
    // Read in plan_groups, where a lead in this set that gets no VCA group is explained as written
    // into the master instead of reported as lost.
    master_vca_leads.clear();
    for (const auto& u : used) master_vca_leads.insert(u.lead);
    notes.push_back("master: it follows REAPER's VCA group(s) " + join(gs, ", ") + " (lead " + join(places, ", ") +
                    " at " + join(dbs, ", ") +
                    cfmt("): a Pro Tools master fader joins no group, so the lead's fader is written into the "
                         "master's: %+.1f dB",
                         t / 10.0));
}

// ---- VCA groups folded into their followers ----------------------------------------------------------------------

std::set<int> Plan::vca_flat(const std::set<int>& members, const std::map<int, int>& vca_of,
                             const GroupBit& bit) const {
    // Replaces members that are themselves VCA leads by the followers of their groups, down to
    // tracks that lead none. Turning vca_of round needs each lead to have one group, which
    // plan_groups sees to. With members 2 and 5, where 5 leads a group followed by 7 and 8, the
    // result is 2, 7 and 8.
    std::map<int, int> lead_of;
    for (const auto& [g, lead] : vca_of) lead_of[lead] = g;
    std::set<int> out, seen;
    std::vector<int> work(members.begin(), members.end());
    while (!work.empty()) {
        const int n = work.back();
        work.pop_back();
        // Keeps a track reached by two paths from being handled twice, and ends the walk when
        // groups follow each other in a circle. Leads on such a circle are not put in the result.
        if (!seen.insert(n).second) continue;
        const auto l = lead_of.find(n);
        if (l == lead_of.end()) {
            out.insert(n);
            continue;
        }
        // A track that both leads and follows the group is not its follower; the same test is used
        // wherever followers are gathered, so the sets agree.
        for (const auto& [m, words] : gflags)
            if (bit(m, 21, l->second) && !bit(m, 20, l->second)) work.push_back(m);
    }
    return out;
}

// Does away with the VCA masters when there are several groups. It first sums, per track, the dB
// of the groups that reach it, then moves the faders of the records made for that track, and last
// removes the leads from cands so that plan_groups does not handle them again.
void Plan::vca_fold(const std::map<int, int>& vca_of, std::map<int, VcaCand>& cands, const GroupBit& bit) {
    auto place = [&](int n) {
        const std::string* w = where_of.find(n);
        return w ? *w : cfmt("track %d", n);
    };
    std::map<int, double> gain;
    for (const auto& [g, lead] : vca_of) {
        std::set<int> fol;
        for (const auto& [n, words] : gflags)
            if (bit(n, 21, g) && !bit(n, 20, g)) fol.insert(n);
        // Flattening carries a lead's fader through nested groups. If track 7 follows lead 5 and
        // lead 5 follows lead 4, the group of 4 flattens to 7 as well, so with both leads at a
        // gain of 0.5 track 7 gathers -12.04 dB.
        const std::set<int> F = vca_flat(fol, vca_of, bit);
        const auto c = cands.find(lead);
        const double v = c != cands.end() ? c->second.vol : vol_of.count(lead) ? vol_of.at(lead) : 1.0;
        const bool muted = raw_of.count(lead) && raw_of.at(lead).muted;
        // The mute is tested before the level, so a muted lead adds 0 dB even with its fader at
        // zero, where an unmuted one adds -144 dB.
        const double d = muted ? 0.0 : v <= 0 ? -144.0 : 20 * std::log10(v);
        for (int n : F) gain[n] += d;
        std::vector<std::string> places;
        for (int n : F) places.push_back(place(n));
        notes.push_back(cfmt("REAPER track group %d (VCA, lead ", g + 1) + place(lead) + " at " + db(v) +
                        (muted ? ", muted, so it adds nothing (measured)" : "") +
                        cfmt("): %zu VCA groups in the project, and Pro Tools keeps one VCA master's group "
                             "(measured): no VCA master is made; the lead's fader is written into its followers' "
                             "faders (",
                             vca_of.size()) +
                        (places.empty() ? "none made" : join(places, ", ")) + ")");
    }
    // Every record that carries a follower's number takes the change: the faders of audio,
    // aux and instrument tracks, the two returns that carry a wide track's level, and the
    // audio tracks' gains. vol is a fader in tenths, 0 for a new track's.
    auto fold = [&](const std::string& where, bool automated, std::vector<int*> vols, double* g_of, double s) {
        // Leads that cancel out or sit at 0 dB cause neither a change nor a message, even on an
        // automated track.
        if (std::fabs(s) < 1e-09 || vols.empty()) return;
        if (automated) {
            skip(where, cfmt("its VCA leads' faders (%+.2f dB in all) are NOT written into it: it has volume "
                             "automation",
                             s));
            return;
        }
        bool over = false, moved = false;
        for (int* vol : vols) {
            // A silent fader is not brought back by a lead that raises it, and it does not count
            // as moved, so the gain beside it stays as well.
            if (*vol == stripvalues::BOTTOM) continue;
            moved = true;
            // s is in dB and the fader in tenths, hence the factor of ten: a fader at -30 with
            // -6.02 dB of leads gives -90.2, written as -90 or -9.0 dB.
            int t = static_cast<int>(round_half_even(*vol + 10 * s));
            if (t > stripvalues::VOL_MAX) {
                over = true;
                t = stripvalues::VOL_MAX;
            } else if (t < stripvalues::VOL_MIN) {
                t = stripvalues::BOTTOM;
            }
            *vol = t;
        }
        // Reported once for the record, even when several of its faders went over the top.
        if (over)
            skip(where,
                 cfmt("its fader with its VCA leads' (%+.2f dB): above the top of a Pro Tools fader, written as "
                      "%+.1f dB",
                      s, 12.0),
                 DIFF);
        // The linear gain takes the full change, without the rounding to tenths or the limit put
        // on the fader: -6.02 dB multiplies it by about 0.5.
        if (g_of && moved) *g_of *= std::pow(10.0, s / 20);
    };
    auto fold_mix = [&](const std::string& where, bool automated, Mix& mix, double* g_of, double s) {
        // In a Mix an unset fader means 0 dB, so it is worked on as 0, and a result of 0 is stored
        // as unset again.
        int vol = mix.vol.value_or(0);
        fold(where, automated, {&vol}, g_of, s);
        if (vol != 0) mix.vol = vol;
        else mix.vol.reset();
    };
    // The loops do not stop at the first match, because several records can carry the number of
    // one REAPER track and they must move together.
    for (const auto& [n, s] : gain) {
        for (auto& t : tracks)
            if (t.n == n)
                fold_mix(t.where, present(t.vauto) || present(t.mauto) || (t.volenv && !t.volenv->pts.empty()), t.mix,
                         &t.gain, s);
        for (auto& a : auxes)
            if (a.n == n) fold(a.where, present(a.vauto) || present(a.mauto), {&a.vol}, nullptr, s);
        for (auto& m : midi_tracks) {
            // The size of the change is tested before the message for plain MIDI tracks, so that
            // leads adding up to nothing do not produce a warning.
            if (m.n != n || std::fabs(s) < 1e-09) continue;
            if (!m.inst) {
                skip(m.where, cfmt("its VCA leads' faders (%+.2f dB in all) are not written into it: a MIDI track "
                                   "plays no sound of its own, and REAPER's fader does not change its MIDI",
                                   s));
                continue;
            }
            // An instrument track may have no mix yet; an empty one gives fold_mix a 0 dB fader to
            // start from. The gain to scale belongs to the source, when there is one.
            if (!m.mix) m.mix.emplace();
            fold_mix(m.where, present(m.vauto) || present(m.mauto), *m.mix, m.src ? &m.src->gain : nullptr, s);
        }
        for (auto& w : wides)
            if (w.n == n) {
                // The returns are passed together, so they shift by the same number of dB and keep
                // their balance unless one meets a limit.
                std::vector<int*> vols;
                for (auto& r : w.returns) vols.push_back(&r.fader);
                fold(w.where, false, vols, nullptr, s);
            }
    }
    std::set<int> leads;
    for (const auto& [g, lead] : vca_of) leads.insert(lead);
    for (int lead : leads) {
        // A lead that is no longer a candidate is skipped; the others are reported and erased, so
        // the later pass over cands cannot make or report them.
        const auto c = cands.find(lead);
        if (c == cands.end()) continue;
        skip(c->second.where, "a VCA lead whose fader is written into its followers' (more than one VCA group): the "
                              "track is NOT made",
             DIFF);
        cands.erase(c);
    }
}

// ---- a VCA lead's volume envelope folded into its followers ------------------------------------------------------

std::optional<std::string> Plan::vca_autofold(int g, int lead, const VcaCand& cand, const std::vector<int>& fol,
                                              const GroupBit& bit) {
    // Writes a lead's fader and envelope into its followers' volume automation in place of a VCA
    // master. The return value is the reason it cannot be done, and no value means the lead is
    // dealt with and the caller drops it. Reasons that refuse the group are settled before a
    // follower is changed, so a refusal leaves the tracks untouched.
    Points pts = cand.volenv ? cand.volenv->pts : Points{};
    const bool fader = cand.volenv && cand.volenv->fader;
    // The curve is built from points in time order. A stable sort keeps points at the same time in
    // their saved order, which sets the direction of a jump between them.
    std::stable_sort(pts.begin(), pts.end(), [](const Point& a, const Point& b) { return a.t < b.t; });
    // These are pointers into tracks, so nothing may be added to or removed from that vector while
    // by_n is in use.
    std::map<int, std::vector<TrackRec*>> by_n;
    for (auto& t : tracks) by_n[t.n].push_back(&t);
    const std::string* lw = where_of.find(lead);
    const std::string lplace = lw ? *lw : cfmt("track %d", lead);
    if (fol.empty()) return std::string("it has no follower");
    // A muted lead counts as handled: the followers already hold the right level, so the function
    // ends without a reason and without touching them.
    if (cand.mute) {
        skip(cand.where, "the VCA lead is MUTED: REAPER then plays its followers at their own faders, without the "
                         "lead's fader or its volume envelope (measured); written so, and the lead's track is NOT made",
             DIFF);
        return std::nullopt;
    }
    std::vector<int> not_audio, leading;
    std::optional<std::string> automated;
    for (int n : fol) {
        // The first automated record is enough for the message, while the other two checks gather
        // all the track numbers. A follower with its own envelope is refused because the lane
        // written below would take that automation's place.
        if (!by_n.count(n)) not_audio.push_back(n);
        else
            for (const TrackRec* r : by_n.at(n))
                if (!automated && (present(r->vauto) || present(r->mauto) || present(r->pauto) ||
                                   (r->pauto2 && !r->pauto2->empty()) || (r->volenv && !r->volenv->pts.empty())))
                    automated = r->where;
        bool leads = false;
        // A follower that leads any of the 64 groups is refused, since this function writes to
        // direct followers and does not pass the envelope down through a nested group.
        for (int h = 0; h < 64; ++h) leads = leads || bit(n, 20, h);
        if (leads) leading.push_back(n);
    }
    if (!not_audio.empty())
        return "its lead, " + lplace + ", has a volume envelope, which is written into its followers' own "
                                       "automation, and track(s) " +
               numbers(not_audio) + " are not audio tracks of the session";
    if (automated)
        return "its lead, " + lplace + ", has a volume envelope, and " + *automated +
               " already has volume, mute or pan automation of its own";
    if (!leading.empty())
        return "its lead, " + lplace + ", has a volume envelope, and track(s) " + numbers(leading) +
               " lead groups of their own";
    // The count affects the message alone. Shapes 0 and 1 are let through without one.
    const auto curved = std::count_if(pts.begin(), pts.end(), [](const Point& p) { return p.shape != 0 && p.shape != 1; });
    if (curved)
        skip(cand.where, cfmt("volume envelope: %td point(s) of a curved shape (2 to 5), written as straight ramps", curved),
             DIFF);
    const volcurve::Curve curve(pts);
    std::map<const void*, TrimSplit> done;
    // The top of the fader as a linear gain, with about 0.03 dB of slack so that a level just past
    // it through rounding does not call for a Trim.
    const double limit = std::pow(10.0, stripvalues::VOL_MAX / 200.0) * 1.003;
    for (int n : fol)
        for (TrackRec* r : by_n.at(n)) {
            // The envelope multiplies the track's gain and the lead's fader together, and the
            // loudest product at the envelope's points decides whether the track goes over the
            // top.
            double base = r->gain * cand.vol;
            double top = 0.0;
            for (const auto& p : pts) top = std::max(top, base * curve.value_at(p.t, fader));
            if (top > limit && run->on("SORVANT_VCATRIM")) {
                // The excess is rounded up to a tenth so that the lowered automation fits under
                // the top. A peak gain of 5.0 is 13.98 dB, which counts as 140 tenths, so with the
                // top at 120 the excess is 20, or 2.0 dB. The small subtraction keeps a level
                // exactly on a tenth from going up by one more.
                const int excess =
                    static_cast<int>(std::ceil(200 * std::log10(top) - 0.000001)) - stripvalues::VOL_MAX;
                const std::string what = "its VCA lead's volume envelope's level";
                if (auto trims = late_trims(*r, excess, what, done)) {
                    // The automation is lowered by exactly what the Trims add, so the two cancel
                    // out. It happens only after late_trims has put them into the chain; otherwise
                    // the track would just become quieter.
                    base /= std::pow(10.0, excess / 200.0);
                    notes.push_back(r->where + ": with its VCA lead's fader and volume envelope it reaches " + db(top) +
                                    cfmt(", above the top of a Pro Tools fader: the automation is written %.1f dB "
                                         "lower throughout and that %+.1f dB is in %zu Avid Trim(s) LAST in the "
                                         "track's chain",
                                         excess / 10.0, excess / 10.0, trims->size()));
                } else {
                    skip(r->where,
                         "with its VCA lead's fader and volume envelope it reaches " + db(top) +
                             ", above the top of a Pro Tools fader: written held at +12.0 dB" +
                             (pre_src.count(r->n) ? " (a pre-fader send takes from the track, so the rest is not "
                                                    "written as a Trim, which would raise that send)"
                                                  : ""),
                         DIFF);
                }
            }
            // Must come after the Trim decision, since it samples with the lowered base. When it
            // gives nothing, that record is reported and skipped, and the other followers are
            // still written.
            const auto sampled = sample_env(base, pts, fader);
            if (!sampled) {
                skip(r->where, "its VCA lead's volume envelope would need more breakpoints than this tool writes: "
                               "NOT written into its automation");
                continue;
            }
            const auto& [init, bps, step] = *sampled;
            // init is the fader before the first breakpoint, in tenths, and 0 is stored as unset
            // as elsewhere in a Mix. With no breakpoints the fader alone carries the level and no
            // lane is made.
            if (init != 0) r->mix.vol = init;
            else r->mix.vol.reset();
            if (!bps.empty()) r->vauto = Lane{init, bps};
            notes.push_back(r->where + ": its VCA lead " + lplace +
                            cfmt(" (REAPER track group %d) has a volume envelope of %zu point(s): the lead's fader (",
                                 g + 1, pts.size()) +
                            db(cand.vol) +
                            cfmt(") and envelope are written into this track's own volume automation, %zu "
                                 "breakpoint(s)",
                                 bps.size()) +
                            (step == 48 ? std::string() : cfmt(" (taken every %d samples to keep the count writable)", step)) +
                            ", the fader before them " + stripvalues::fmt_vol(init));
        }
    std::vector<std::string> places;
    for (int n : fol) {
        const std::string* w = where_of.find(n);
        places.push_back(w ? *w : cfmt("track %d", n));
    }
    notes.push_back(cand.where + ": a VCA lead with a volume envelope (Pro Tools' VCA master automation is not "
                                 "taught): no VCA master is made; its fader and envelope are in its followers' volume "
                                 "automation (" +
                    join(places, ", ") + ")");
    // No value tells plan_groups to erase the candidate and to make no VCA group for it.
    return std::nullopt;
}

// ---- track groups -------------------------------------------------------------------------------------------------

void Plan::plan_groups() {
    // Rebuilds groups and vcas from nothing, so results of an earlier call do not remain. The
    // stages depend on their order: the master's links, the choice or folding of VCA groups, the
    // VCA masters, the removal of those without members, and last the groups themselves.
    groups.clear();
    vcas.clear();
    // The candidates are copied by track number, so erasing one below leaves vca_cands as it was.
    // With a repeated number the last entry wins.
    std::map<int, VcaCand> cands;
    for (const auto& c : vca_cands) cands[c.n] = c;
    // Runs before the early return because the master may follow a group even when no track has
    // flags, and before the pass over cands because that pass reads master_vca_leads.
    plan_master_groups();
    if (gflags.empty()) return;

    // Answers false for a track without flags or with too few words, so callers need not check
    // either one.
    const GroupBit bit = [this](int n, int f, int g) {
        const auto it = gflags.find(n);
        return it != gflags.end() && it->second.size() > static_cast<std::size_t>(f) && ((it->second[f] >> g) & 1);
    };
    auto place = [&](int n) {
        const std::string* w = where_of.find(n);
        return w ? *w : cfmt("track %d", n);
    };
    // Maps a REAPER track number to the names it has in the session, which can be several. VCA
    // masters are added later and taken out again when dropped, and groups draw their members from
    // here, so it has to match what is really made.
    std::map<int, std::vector<std::string>> made;
    for (const auto& t : tracks) made[t.n].push_back(t.name);
    for (const auto& a : auxes) made[a.n].push_back(a.name);
    for (const auto& m : midi_tracks) made[m.n].push_back(m.name);
    for (const auto& w : wides) made[w.n].push_back(w.name);

    bool past = false;
    for (const auto& [n, words] : gflags)
        for (std::size_t k = 22; k < words.size(); ++k) past = past || words[k] != 0;
    if (past) skip("project", "track groups: a link of a kind past REAPER's twenty-second (media or razor edits, say): "
                              "not written");

    const bool master_follow_on = run->on("SORVANT_MASTERVCA");
    // Group bit number to the track leading it, for the VCA groups that will get a master.
    // Together with leading it holds a lead for one group at most, as vca_flat requires.
    std::map<int, int> vca_of;
    std::set<int> leading;  // leads of written VCA groups
    for (int g = 0; g < 64; ++g) {
        std::vector<int> leads, fol;
        for (const auto& [n, words] : gflags) {
            // The lead flag wins: a track with both flags is a lead and not a follower of the same
            // group.
            if (bit(n, 20, g)) leads.push_back(n);
            else if (bit(n, 21, g)) fol.push_back(n);
        }
        if (leads.empty() && fol.empty()) continue;
        const bool master_follows =
            master_gflags.size() > 21 && ((master_gflags[21] >> g) & 1) && master_follow_on;
        // A group that only the master follows has been written or reported by plan_master_groups,
        // so calling it a group without followers would be wrong.
        if (!leads.empty() && fol.empty() && master_follows) continue;
        std::optional<std::string> why;
        // The tests build on each other: leads[0] needs a lead to exist, and cands.at below needs
        // the candidate test to have passed. The first reason found is the one reported.
        if (leads.empty() || fol.empty()) why = cfmt("it has no %s", leads.empty() ? "lead" : "follower");
        else if (leads.size() > 1)
            why = cfmt("it has %zu leads (tracks ", leads.size()) + numbers(leads) +
                  "): a Pro Tools group is assigned to one VCA master";
        else if (!cands.count(leads[0]))
            why = "its lead, " + place(leads[0]) +
                  ", holds items, plug-ins, receives or envelopes of its own, or is a folder: a Pro Tools VCA master "
                  "holds none";
        else if (leading.count(leads[0]))
            why = "its lead, " + place(leads[0]) + ", leads another group too: a Pro Tools VCA master is assigned to "
                                                   "one group";
        // A lead with an envelope goes to vca_autofold. When it is dealt with there, the group
        // gets no master, but its other links are still planned further down; a returned reason
        // falls through to the message below.
        if (!why && cands.at(leads[0]).volenv) {
            why = vca_autofold(g, leads[0], cands.at(leads[0]), fol, bit);
            if (!why || why->empty()) {
                cands.erase(leads[0]);
                continue;
            }
        }
        if (why) {
            std::vector<std::string> faders;
            for (int l : leads) faders.push_back(db(vol_of.count(l) ? vol_of.at(l) : 1.0));
            skip("project", cfmt("REAPER track group %d, a VCA group: NOT written (", g + 1) + *why +
                                "). Its follower(s), track(s) " + (fol.empty() ? "none" : numbers(fol)) +
                                ", play WITHOUT the lead's fader in the session" +
                                (leads.empty() ? std::string() : " (" + join(faders, ", ") + " in the project)"));
            continue;
        }
        vca_of[g] = leads[0];
        leading.insert(leads[0]);
    }
    // With more than one group left, and unless SORVANT_VCAMANY is on, the leads go into the
    // followers' faders. Clearing both maps afterwards keeps the steps below from making a VCA set
    // for groups whose level is already in those faders.
    if (vca_of.size() > 1 && !run->on("SORVANT_VCAMANY") && run->on("SORVANT_VCAFOLD")) {
        vca_fold(vca_of, cands, bit);
        vca_of.clear();
        leading.clear();
    }

    for (const auto& [n, c] : cands) {
        // A candidate without a written group gets a plain note if its fader went into the master,
        // and otherwise a report that its track is not made.
        if (!leading.count(n)) {
            if (master_vca_leads.count(n) && !c.volenv)
                notes.push_back(c.where + ": a VCA lead that holds nothing but its fader, which is written into the "
                                          "master fader (the master follows its group): the track itself is not made");
            else
                skip(c.where, std::string("a VCA lead that holds nothing") + (c.volenv ? " but a volume envelope" : "") +
                                  " and leads no group that is written: the track is NOT made");
            continue;
        }
        // A gain of 0.5 gives -60.2 and so -60 tenths. That is 0.02 dB off the real level, more
        // than the 0.005 allowed without a note. A gain of zero goes to the bottom with no
        // message, being silent in both programs.
        int tenths = tenths_db(c.vol);
        if (c.vol > 0 && (tenths > stripvalues::VOL_MAX || tenths < stripvalues::BOTTOM)) {
            skip(c.where, "the VCA lead's fader " + db(c.vol) + ": a Pro Tools fader goes from -144 to +12 dB, written "
                                                                 "at the nearest",
                 DIFF);
            tenths = std::clamp(tenths, stripvalues::BOTTOM, stripvalues::VOL_MAX);
        } else if (c.vol > 0 && std::fabs(tenths / 10.0 - 20 * std::log10(c.vol)) > 0.005) {
            notes.push_back(c.where + ": the VCA lead's fader " + db(c.vol) +
                            cfmt(" is written as %+.1f dB (a Pro Tools fader moves in tenths of a dB)", tenths / 10.0));
        }
        if (c.mute) {
            // Taken before tenths may be set to 0, so the message names the lead's real fader and
            // not the one written.
            const std::string was = db(std::pow(10.0, tenths / 200.0));
            if (!run->on("SORVANT_VCAMUTE")) {
                skip(c.where, "the VCA lead is MUTED: REAPER then plays its followers at their own faders, without the "
                              "lead's (" + was + "); in the session they play at their faders times the VCA master's, "
                              "which is written at the lead's fader",
                     DIFF);
            } else {
                skip(c.where, "the VCA lead is MUTED: REAPER then plays its followers at their own faders, without the "
                              "lead's fader (" + was + "), so the VCA master is written at 0 dB and the lead's fader is "
                              "NOT written",
                     DIFF);
                // At 0 dB the VCA master changes nothing, which matches followers playing at their
                // own faders under a muted lead.
                tenths = 0;
            }
        }
        if (raw_of.count(n) && raw_of.at(n).solo && run->on("SORVANT_VCASOLO")) {
            const std::string head = c.where + ": REAPER solo mode";
            // The earlier notes on this track's solo mode are removed, as the message below
            // replaces them with what the solo means for a VCA lead.
            std::erase_if(notes, [&](const std::string& note) { return note.starts_with(head); });
            skip(c.where, "the VCA lead is SOLOED: in the project that silences every track that is not soloed itself, "
                          "its followers too; the VCA master's solo is NOT written, and the session SOUNDS");
        }
        vcas.push_back(VcaRec{c.name, n, tenths, c.where});
        // Once listed here a VCA master can itself be a member of another group, for instance one
        // whose VCA it follows.
        made[n].push_back(c.name);
    }

    // The members of a set of REAPER tracks, in the made tracks' order.
    auto members_of = [&](const std::set<int>& set) {
        // Names come in rising order of track number, then in the order the records were entered.
        // Numbers with nothing made add no name, so the result may be shorter than the set.
        std::vector<std::string> names;
        for (int n : set)
            if (const auto m = made.find(n); m != made.end()) names.insert(names.end(), m->second.begin(), m->second.end());
        return names;
    };
    auto follower_set = [&](int g) {
        std::set<int> v;
        for (const auto& [n, words] : gflags)
            if (bit(n, 21, g) && !bit(n, 20, g)) v.insert(n);
        return v;
    };
    // A VCA master whose group will hold no member is not made: its name leaves the made tracks
    // with its record, so that no other group lists a track the session does not hold.
    auto drop_vca = [&](const std::string& name, int n, const std::string& where) {
        // Both places must be cleared: vcas so the track is not made, and made so that groups
        // planned after this one do not list it.
        std::erase_if(vcas, [&](const VcaRec& r) { return r.name == name; });
        if (const auto m = made.find(n); m != made.end()) std::erase(m->second, name);
        skip(where, "the VCA lead of a group that is not written: the track is NOT made");
    };
    std::set<int> unmade;  // groups whose VCA follower set holds no made track
    // Dropping one lead can empty the group that lead followed, so the pass repeats until nothing
    // changes. If group 1 has the lead of group 2 as its one follower and group 2 has no made
    // track, the first pass drops group 2's lead and the second drops group 1's. It ends because
    // unmade only grows.
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto& [g, lead] : vca_of)
            if (!unmade.count(g) && members_of(follower_set(g)).empty()) {
                unmade.insert(g);
                std::erase_if(vcas, [&](const VcaRec& r) { return r.name == cands.at(lead).name; });
                if (const auto m = made.find(lead); m != made.end()) std::erase(m->second, cands.at(lead).name);
                changed = true;
            }
    }

    for (int g = 0; g < 64; ++g) {
        std::vector<int> gtracks;
        // A track belongs here if any of its words has the group's bit, which includes kinds of
        // link that are not written but have to be reported.
        for (const auto& [n, words] : gflags)
            if (std::any_of(words.begin(), words.end(), [g](std::int64_t w) { return (w >> g) & 1; })) gtracks.push_back(n);
        if (gtracks.empty()) continue;
        // Links over the same tracks share one group, so the set of tracks is the key and the
        // letters of the links add up. Volume and mute over 1, 2 and 3 with solo over 1 and 2
        // gives two entries.
        std::map<std::set<int>, std::string> sets;
        for (const auto& row : GROUP_ATTRS) {
            std::set<int> both;
            std::vector<int> one;
            for (int n : gtracks) {
                // The lead flag is in the row's word and the follow flag in the one after it. A
                // track needs both to be linked; having one of them is reported. Fewer than two
                // fully linked tracks make no group.
                const bool a = bit(n, row.word, g), b = bit(n, row.word + 1, g);
                if (a && b) both.insert(n);
                else if (a != b) one.push_back(n);
            }
            if (!one.empty())
                skip("project", cfmt("REAPER track group %d: track(s) ", g + 1) + numbers(one) + " only lead or only "
                                "follow its " + row.name + " link (a Pro Tools group links both ways): not linked for " +
                                row.name + " in the session");
            if (both.size() >= 2) sets[both] += row.letter;
        }
        std::vector<std::string> others;
        for (const auto& row : GROUP_OTHER) {
            bool any = false;
            for (int n : gtracks)
                for (int w = row.word; w < row.word + row.count; ++w) any = any || bit(n, w, g);
            if (any) others.emplace_back(row.name);
        }
        if (!others.empty())
            skip("project", cfmt("REAPER track group %d links ", g + 1) + join(others, ", ") +
                                ": not written (only volume, mute, solo and automation mode are)");
        std::vector<std::pair<std::set<int>, std::string>> ordered;
        // The VCA's followers go first, so index 0 is the VCA group whenever vset is set. An
        // attribute set over exactly the same tracks is merged into it and erased, which keeps it
        // from being written twice; otherwise the VCA group starts with no linked attributes.
        std::optional<std::set<int>> vset;
        if (vca_of.count(g)) {
            vset = follower_set(g);
            const auto it = sets.find(*vset);
            ordered.emplace_back(*vset, it == sets.end() ? std::string() : it->second);
            if (it != sets.end()) sets.erase(it);
        }
        for (auto& s : sets) ordered.push_back(s);
        for (std::size_t k = 0; k < ordered.size(); ++k) {
            const auto& [set, text] = ordered[k];
            const bool is_vca = vset && k == 0;
            const std::vector<std::string> names = members_of(set);
            std::vector<int> missing;
            for (int n : set)
                if (!made.count(n) || made.at(n).empty()) missing.push_back(n);
            // The first set takes the plain name and later ones a suffix from 2. Sets sort by
            // track numbers, so in REAPER group 1 the set 1, 2 is "Group 1" and the set 1, 2, 3 is
            // "Group 1.2". A set that ends up not written still uses its number.
            const std::string gname = k == 0 ? cfmt("Group %d", g + 1) : cfmt("Group %d.%zu", g + 1, k + 1);
            if (!missing.empty())
                skip("project", cfmt("REAPER track group %d: its track(s) ", g + 1) + numbers(missing) +
                                    " are not made in the session, so they are not in the group " + repr_text(gname));
            const VcaCand* lead = is_vca ? &cands.at(vca_of.at(g)) : nullptr;
            // One member is enough for a VCA group, as the master is a track apart from it; a
            // plain group needs two. When a VCA group fails here, its master is dropped too.
            if (names.size() < (is_vca ? 1u : 2u)) {
                skip("project", cfmt("REAPER track group %d: %zu of its tracks are made in the session: the group ", g + 1,
                                     names.size()) +
                                    repr_text(gname) + " is not written");
                if (lead) drop_vca(lead->name, lead->n, lead->where);
                continue;
            }
            if (groups.size() >= GROUPS_MAX) {
                skip("project", cfmt("REAPER track group %d: Pro Tools keeps 104 groups; ", g + 1) + repr_text(gname) +
                                    " is not written");
                // A VCA master left without its group is not made either, unless a group already
                // written holds it.
                if (lead && std::none_of(groups.begin(), groups.end(), [&](const GroupRec& w) {
                        return std::find(w.members.begin(), w.members.end(), lead->name) != w.members.end();
                    }))
                    drop_vca(lead->name, lead->n, lead->where);
                continue;
            }
            std::string attrs;
            // Going through a fixed string puts the letters in the order v, m, s, a however they
            // were gathered. A VCA group gets v and m even when REAPER linked neither, while the
            // note below names just the links REAPER had.
            for (char l : std::string("vmsa"))
                if (text.find(l) != std::string::npos || (lead && (l == 'v' || l == 'm'))) attrs += l;
            std::vector<std::string> linked;
            for (const auto& row : GROUP_ATTRS)
                if (text.find(row.letter) != std::string::npos) linked.emplace_back(row.name);
            std::string note = cfmt("REAPER track group %d: written as the Pro Tools group ", g + 1) + repr_text(gname) +
                               " over " + quoted_names(names) + (linked.empty() ? "" : ", linking " + join(linked, ", "));
            std::optional<std::string> vca;
            if (lead) {
                vca = lead->name;
                // The fader is read from the finished record, so the note shows the level after
                // any limit or the change to 0 dB for a muted lead.
                const auto r = std::find_if(vcas.begin(), vcas.end(), [&](const VcaRec& v) { return v.name == lead->name; });
                note += ", assigned to the VCA master " + repr_text(lead->name) +
                        cfmt(" (the project's VCA lead, fader %+.1f dB)", (r == vcas.end() ? 0 : r->vol) / 10.0);
            }
            groups.push_back(GroupRec{gname, names, attrs, vca});
            notes.push_back(std::move(note));
        }
    }
}

// ---- strip limits --------------------------------------------------------------------------------------------------

void Plan::plan_strip_limits() {
    // Changes or reports strip settings that cannot be written as they are: comments of audio
    // tracks are shortened, and automation modes of other tracks are named in a message.
    if (!run->on("SORVANT_STRIPLIMITS")) return;
    for (auto& t : tracks) {
        // The limit is in bytes, so text outside ASCII reaches it with fewer characters. A comment
        // of exactly COMMENT_MAX bytes is left alone.
        if (!t.strip.comment || t.strip.comment->size() <= COMMENT_MAX) continue;
        const std::string& c = *t.strip.comment;
        const std::size_t kept = common::whole_prefix(c, COMMENT_MAX);
        skip(t.where, cfmt("its comment of %zu bytes is cut to its first %zu bytes (the longest this tool writes)",
                           c.size(), kept),
             DIFF);
        // c refers to the very string replaced here, so the message with the old length has to be
        // built before this line.
        t.strip.comment = c.substr(0, kept);
    }
    static const std::map<int, std::string> WORDS = {{2, "Touch"}, {3, "Latch"}};
    auto name_mode = [&](int amode, const std::string& where) {
        // Mode 1 needs no message. Modes missing from the table are reported by number, so 0
        // appears as "mode 0".
        if (amode == 1) return;
        const auto w = WORDS.find(amode);
        skip(where, "its automation mode (" + (w == WORDS.end() ? cfmt("mode %d", amode) : w->second) +
                        " in the session's terms) is NOT written: this tool sets it on audio tracks only; it does not "
                        "change what plays",
             DIFF);
    };
    for (const auto& a : auxes) name_mode(a.amode, a.where);
    for (const auto& m : midi_tracks) name_mode(m.amode, m.where);
    for (const auto& w : wides) name_mode(w.amode, w.where);
}

}  // namespace sorvant
