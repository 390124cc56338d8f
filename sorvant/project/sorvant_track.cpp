// The track reader: one REAPER track block into one track record, in a fixed order of
// stages (name, fader and pan, strip words, polarity, receives and folders, the track's
// own lines, its chains, envelopes and items, the closing passes and the track's form),
// and frozen tracks made what REAPER's Unfreeze leaves.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <unordered_set>

#include "common/text.hpp"
#include "sorvant/writers/tracks/ptcolors.hpp"
#include "sorvant/writers/tracks/setstrip.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_mix.hpp"
#include "sorvant/project/sorvant_pages.hpp"
#include "sorvant/project/sorvant_reading.hpp"

namespace sorvant {

using common::cfmt;
using common::repr_text;
using namespace reading;

namespace {

// The blocks of a track and of an item that their reading reads, for the unread account.
const std::vector<std::string> TRACK_BLOCKS = {"ITEM", "FXCHAIN", "DUALPANENVL"};
// The other takes of an item are lines of the word TAKE within the item, not blocks, so they do
// not stand in this list.
const std::vector<std::string> ITEM_BLOCKS = {"SOURCE", "TAKEFX"};

// Lists the counts that are not zero in the order of HELD_KINDS, joined by commas. A track that
// holds nothing gives an empty string, and read_track uses that emptiness as its test for nothing
// to report.
std::string held_text(const Held& held) {
    std::vector<std::string> parts;
    for (std::size_t k = 0; k < HELD_KINDS.size(); ++k)
        if (held[k]) parts.push_back(cfmt("%d %s", held[k], HELD_KINDS[k]));
    return joined(parts, ", ");
}

// The session name of a track (never empty, no leading "-", no "=", at most 255 bytes, unique
// in names) and the account line of a change.
std::string session_name(Plan& plan, int n, const std::string& project_name, const std::string& where,
                         const std::set<std::string>& names) {
    // The name passes through fixed steps: a fallback for an empty one, the forbidden characters,
    // the length, then the search for a free name. Uniqueness comes last because the earlier steps
    // can make two different names equal: "-a" and "_a" both become "_a".
    std::string asked = plan.pt_name(project_name, where);
    if (asked.empty()) asked = cfmt("Track %d", n);
    std::string safe = asked;
    if (!safe.empty() && safe[0] == '-') safe[0] = '_';
    std::replace(safe.begin(), safe.end(), '=', '_');
    // Measured before the cut. The replacements swap one byte for one byte, so this size is also
    // that of the name asked for, which the message quotes.
    const bool long_name = safe.size() > NAME_BYTES;
    safe = common::cut_bytes(safe, NAME_BYTES);
    std::string unique = safe;
    // Numbering starts at 2, so a second "Bass" becomes "Bass.2" and a third "Bass.3". The loop
    // ends at the first candidate that names does not hold.
    if (names.count(safe))
        for (long long k = 2;; ++k) {
            unique = held_name(safe, cfmt(".%lld", k));
            if (!names.count(unique)) break;
        }
    // The name asked for, cut to the same length but with its characters untouched. Comparing
    // against it keeps a name that was merely too long from also being reported as a duplicate.
    const std::string kept = common::cut_bytes(asked, NAME_BYTES);
    std::vector<std::string> why;
    if (long_name) why.push_back(cfmt("a name of %zu bytes: the session holds %zu at most", asked.size(), NAME_BYTES));
    if (unique != kept) {
        // The name may be an alternate playlist's of a track before it.
        const TrackRec* holder = nullptr;
        // The alternate playlists of tracks already planned share the one set of names, so the
        // clash may come from a playlist; the message then names the track that holds it.
        for (const TrackRec& t : plan.tracks)
            if (t.alts && std::any_of(t.alts->begin(), t.alts->end(), [&](const AltRec& a) { return a.name == safe; }))
                holder = &t;
        // Tells a numbered duplicate from a replaced character. "Bass.2" cut at its first dot
        // equals "Bass", so it is a second one; "_x" made from "-x" equals neither the name asked
        // for nor, normally, one already in names. The second test covers names that contain a dot
        // themselves, such as "a.b".
        const bool second = unique.substr(0, unique.find('.')) == kept || names.count(kept);
        why.push_back(holder   ? "an alternate playlist of " + holder->where + " holds that name: Pro Tools keeps no two"
                      : second ? "a second track of that name: Pro Tools keeps no two"
                               : "a name that starts with - or holds = cannot be handed to the tools");
    }
    if (!why.empty())
        plan.skip(where, "the track is named " + repr_text(unique) + " in the session (" + joined(why, "; ") + ")", DIFF);
    return unique;
}

// An envelope block without a PT line counts as no envelope at all. Empty lines are passed over
// before their first word is looked at.
bool has_points(const Node& k) {
    return std::any_of(k.lines.begin(), k.lines.end(), [](const Line& l) { return !l->empty() && (*l)[0] == "PT"; });
}

}  // namespace

// ---- frozen tracks ------------------------------------------------------------------------------------

void Plan::unfreeze(int n, Node& t) {
    // Rewrites the track node in place, so that whatever reads it afterwards meets the original
    // items and plug-ins as if the track had never been frozen. There are three outcomes: kept as
    // rendered by option, kept as rendered for a reason, or unfrozen. In the first two the node is
    // left untouched.
    auto freezes = t.children("FREEZE");
    if (freezes.empty() || run->off("SORVANT_UNFREEZE")) return;
    auto nm = t.first("NAME");
    std::string where = track_where(n, nm && !nm->empty() ? (*nm)[0] : std::string());
    // The render's items are told from others by a FREEZE line of their own. They are the ones
    // taken out when the track is unfrozen; an item without that line stays.
    std::vector<NodePtr> renders;
    for (const auto& k : t.children("ITEM"))
        if (k->first("FREEZE")) renders.push_back(k);
    auto own = t.children("FXCHAIN");
    // Plug-ins in the track's own chain, outside the freeze block, are those still live after the
    // freeze point. One of them is enough to keep the render, since this code does not join two
    // parts of a chain.
    std::size_t live = 0;
    if (!own.empty())
        for (const auto& k : own[0]->kids)
            if (fx_tag(k->tag)) ++live;
    auto frozen_chains = freezes[0]->children("FXCHAIN");
    NodePtr frozen = frozen_chains.empty() ? nullptr : frozen_chains[0];
    auto plugins_of = [](const NodePtr& chain) {
        std::size_t c = 0;
        if (chain)
            for (const auto& k : chain->kids)
                if (fx_tag(k->tag)) ++c;
        return c;
    };
    // The option is asked before the reasons below, so with it set a track frozen twice or in part
    // is noted as kept by request and not filed as a difference.
    if (toggle_on("--keep-frozen")) {
        // Summed over every freeze of the track, as a track frozen more than once has a chain in
        // each of them.
        std::size_t inside = 0;
        for (const auto& f : freezes) {
            auto ch = f->children("FXCHAIN");
            inside += plugins_of(ch.empty() ? nullptr : ch[0]);
        }
        frozen_kept.push_back(where);
        notes.push_back(where + cfmt(": FROZEN in the project: written as REAPER plays it, the freeze's render (%zu "
                                     "item(s)), as \"Keep frozen tracks as rendered\" asks; the %zu plug-in(s) inside "
                                     "the freeze are not in the session (their sound is in the render)",
                                     renders.size(), inside));
        return;
    }
    std::string reason;
    // The reasons go from the broadest to the narrowest and the first one is named. Past them
    // there is exactly one freeze, no live plug-in, and at least one original item to put back.
    if (freezes.size() > 1) reason = cfmt("it is frozen %zu times over", freezes.size());
    else if (live > 0)
        reason = cfmt("only part of its chain is frozen (%zu plug-in(s) after the freeze point are still live)", live);
    else if (freezes[0]->children("ITEM").empty()) reason = "the freeze holds no item";
    if (!reason.empty()) {
        skip(where,
             cfmt("FROZEN in the project: written as it plays, the freeze's render (%zu item(s)), because ",
                  renders.size()) +
                 reason + "; the plug-ins inside the freeze are not in the session (their sound is in the render)",
             DIFF);
        return;
    }
    // Own pointer to the freeze block: the track's parts are replaced below, and the block's items
    // are still needed for the new list and its note.
    const NodePtr first_freeze = freezes[0];
    std::vector<SeqItem> seq;
    // Lines and blocks are walked together so that everything kept holds its place among its
    // neighbours. Only the freeze block and the render's items are dropped.
    for (const SeqItem& e : t.parts()) {
        if (e.kid) {
            if (e.kid == first_freeze || std::find(renders.begin(), renders.end(), e.kid) != renders.end()) continue;
            // The frozen chain takes the place of the live one, which has no plug-ins at this
            // point. If the freeze holds no chain, the track's own one stays as it is.
            if (frozen && e.kid->tag == "FXCHAIN") {
                seq.push_back(SeqItem{nullptr, frozen});
                continue;
            }
        }
        seq.push_back(e);
    }
    // With no chain on the track there is no place to swap, so the frozen one is added at the end,
    // before the items.
    if (frozen && own.empty()) seq.push_back(SeqItem{nullptr, frozen});
    auto items = first_freeze->children("ITEM");
    for (const auto& it : items) seq.push_back(SeqItem{nullptr, it});
    t.set_parts(seq);
    notes.push_back(where + cfmt(": FROZEN in the project: written UNFROZEN, as REAPER's Unfreeze leaves it: its %zu "
                                 "original item(s) and its %zu plug-in(s), in place of the freeze's render (%zu "
                                 "item(s), not written; REAPER plays the two the same)",
                                 items.size(), plugins_of(frozen), renders.size()));
}

// ---- taking a line back -----------------------------------------------------------------------------

void Plan::take_back(LineRef line) {
    if (line >= not_written.size()) return;
    // Copied before the erase, because the entry itself is the key looked up in nw_kind
    // afterwards.
    const NotWritten gone = not_written[line];
    not_written.erase(not_written.begin() + static_cast<std::ptrdiff_t>(line));
    // An equal line filed elsewhere keeps its kind.
    if (nw_kind.count(gone) && std::find(not_written.begin(), not_written.end(), gone) == not_written.end())
        nw_kind.erase(gone);
    auto follow = [line](LineRef& r) {
        if (r > line) --r;
    };
    // An optional reference to the removed line itself becomes empty, since after the erase its
    // number would point at the line that followed.
    auto follow_opt = [&](std::optional<LineRef>& r) {
        if (r && *r == line) r.reset();
        else if (r) follow(*r);
    };
    follow_opt(master_pan_skip);
    for (auto& tr : tracks) {
        for (auto* r : {&tr.mainoff, &tr.dualskip, &tr.stpanskip, &tr.balskip, &tr.balenvskip}) follow_opt(*r);
        if (tr.envsnap) {
            std::erase(tr.envsnap->nw, line);
            for (auto& r : tr.envsnap->nw) follow(r);
        }
    }
    for (auto& a : auxes) {
        follow_opt(a.mainoff);
        follow_opt(a.keep_skip);
    }
    for (auto& m : midi_tracks) follow_opt(m.mainoff);
    for (auto& k : keyed) follow_opt(k.skip);
    for (auto& c : aux_cands) {
        follow_opt(c.mainoff);
        follow_opt(c.panskip);
        for (auto& s : c.restore) follow_opt(s.mainoff);
        std::erase(c.skips, line);
        for (auto& s : c.skips) follow(s);
    }
    // Erasing while walking: erase returns the next entry, so the iterator is advanced by hand
    // only for entries that stay.
    for (auto it = recv_skip_of.begin(); it != recv_skip_of.end();) {
        if (it->second == line) {
            it = recv_skip_of.erase(it);
            continue;
        }
        follow(it->second);
        ++it;
    }
}

// ---- hardware outputs ---------------------------------------------------------------------------------

namespace {

// The outputs a hardware output line's first value names: a stereo pair from its channel, or
// with 1024 one channel.
std::string hardware_to(const std::string& v0) {
    // A value that is not wholly a number, or too large for one, stays at -1 and is shown as it
    // was written. Otherwise channels count from 0 and outputs from 1: "0" gives outputs 1/2, "2"
    // gives outputs 3/4, "1024" gives output 1 and "1027" gives output 4. The range between 512
    // and 1023 is also shown raw.
    long long v = -1;
    if (std::from_chars(v0.data(), v0.data() + v0.size(), v).ptr != v0.data() + v0.size()) v = -1;
    if (v >= 0 && v < 512) return cfmt("outputs %lld/%lld", v + 1, v + 2);
    if (v >= 1024 && v < 1536) return cfmt("output %lld", v - 1023);
    return "HWOUT " + v0;
}

// Gives the absent value both for a field the line does not have and for one that is not a number
// to its last character, so "1.5x" reads as absent and not as 1.5.
double field_or(const Tokens& f, std::size_t k, double absent) {
    if (f.size() <= k) return absent;
    double v = absent;
    const std::string_view t = f[k];
    if (std::from_chars(t.data(), t.data() + t.size(), v).ptr != t.data() + t.size()) return absent;
    return v;
}

// The master's first output to outputs 1/2 at unity, unpanned and not muted, is the one the
// session's master fader plays through; every other feeds outputs the session does not.
void name_master_outputs(Plan& plan, const Node& root) {
    // Set by the first line that fits the session's own main output. A second identical line is
    // then reported, as the session plays the master there just once.
    bool own = false;
    for (const auto& f : root.all("MASTERHWOUT")) {
        if (f.empty()) continue;
        const bool muted = f.size() > 4 && f[4] == "1";
        // Missing fields count as unity and centre. The small tolerances let a gain or pan that
        // was written out as decimal text still match.
        if (!own && f[0] == "0" && !muted && std::fabs(field_or(f, 2, 1.0) - 1.0) < 1e-9 &&
            std::fabs(field_or(f, 3, 0.0)) < 1e-9) {
            own = true;
            continue;
        }
        std::string to = hardware_to(f[0]);
        // The gain goes into the line because it may be what keeps this output from being the main
        // one: 0.5 reads as -6.0 dB. The floor of 1e-10 shows a gain of zero as -200.0 dB instead
        // of taking its logarithm.
        if (!muted && f[0] == "0") to += cfmt(" at %+.1f dB", 20.0 * std::log10(std::max(field_or(f, 2, 1.0), 1e-10)));
        const std::string what = "a hardware output of the master to " + to + ": NOT written";
        if (muted) plan.skip("master", what + " (it is muted in the project, so it plays nothing there)", SILENT);
        else if (f[0] == "0")
            plan.skip("master", what + ": the session's master plays there at its fader alone");
        else
            plan.skip("master",
                      what + ": the session plays the master through its main output only, NOT also on those outputs");
    }
}

}  // namespace

// Reads what the planning left behind: the records with a cleared output, the receives counted by
// source, and the text of the lines already filed. It therefore has to run after the tracks are
// read and their sends settled.
void Plan::name_hardware_outputs(const Node& root) {
    name_master_outputs(*this, root);
    // A track whose master send is off and that keeps its main output has a line that says so.
    static constexpr std::string_view SOUNDS = "master send OFF";
    int n = 0;
    for (const auto& t : root.kids) {
        if (t->tag != "TRACK") continue;
        // Counted before the tests that pass a track over, so the number stays the track's place
        // in the project, which is the key of hide_out, main_on and recv_from.
        ++n;
        if (hide_out.count(n) ||
            std::any_of(not_made.begin(), not_made.end(), [n](const NotMade& m) { return m.n == n; }))
            continue;
        const auto outs = t->all("HWOUT");
        if (outs.empty()) continue;
        const std::string where = track_where(n, project_track_name(n, *t));
        const auto main = main_on.find(n);
        // A track with no entry in main_on counts as having its main send on.
        const bool main_send = main == main_on.end() || main->second;
        // The same words read_track files for a main send that is off, so a line on this track can
        // be recognised by its beginning below.
        const std::string off = main_off_words(n, true);
        // Written with no main output, it plays through the sends written from it.
        std::optional<std::string> cleared;
        // Finds the record of this track that is written without a main output and keeps its
        // session name, since the sends written from it are listed under that name. It serves
        // three kinds of record that share the fields n, clear and name.
        auto clear_of = [&](const auto& recs) {
            for (const auto& r : recs)
                if (r.n == n && r.clear) cleared = r.name;
        };
        clear_of(tracks);
        clear_of(midi_tracks);
        clear_of(auxes);
        // A track whose receives not written only key channels heard nowhere plays through those
        // written, if any.
        const bool keyed = std::any_of(not_written.begin(), not_written.end(), [&](const NotWritten& nw) {
            // Recognised by how the filed line ends, so the wording of SILENT_KEY and of the lines
            // that carry it must stay the same.
            return nw.first == where && nw.second.ends_with(SILENT_KEY);
        });
        // True when the track still sounds through its main output against the project. A cleared
        // or keyed track is ruled out first; for the rest the evidence is the filed line's opening
        // words, so rewording that line changes what is said here.
        const bool sounds = !cleared && !keyed && std::any_of(not_written.begin(), not_written.end(), [&](const NotWritten& nw) {
            return nw.first == where && (nw.second.starts_with(SOUNDS) || (main_lost.contains(n) && nw.second.starts_with(off)));
        });
        int sends = 0;
        // For a cleared track the sends really planned on the aux tracks are counted. Otherwise
        // the audio receives that name it as source are counted, less those lost for being unheard
        // when it is keyed: 3 receives with 1 lost leave 2.
        if (cleared) {
            for (const auto& a : auxes)
                sends += static_cast<int>(std::count_if(a.sends.begin(), a.sends.end(), [&](const SendEntry& s) { return s.track == *cleared; }));
        } else if (const auto sent = recv_from.find(n); sent != recv_from.end()) {
            const auto lost = unheard_lost.find(n);
            sends = sent->second - (keyed && lost != unheard_lost.end() ? static_cast<int>(lost->second.size()) : 0);
        }
        for (const auto& f : outs) {
            if (f.empty()) continue;
            std::string what = "a hardware output to " + hardware_to(f[0]) + ": NOT written";
            // Mute is asked first, as a muted output plays nothing in the project and its loss is
            // filed as SILENT whatever the track's main send does.
            if (f.size() > 4 && f[4] == "1") {
                skip(where, what + " (it is muted in the project, so it plays nothing there)", SILENT);
                continue;
            }
            // Four outcomes, from least to most lost: the main output plays, the main output
            // stands in for the hardware one, the sends alone are heard, or the track is heard
            // nowhere.
            if (main_send)
                what += ": the session plays the track through its main output only, NOT also on those outputs";
            else if (sounds)
                what += ": " + main_off_words(n, false) +
                        ", so in the project the track is heard there and not through the master; the session plays it "
                        "through its main output in their place";
            else if (sends != 0)
                what += ": " + main_off_words(n, false) +
                        cfmt(", so in the project the track is heard there and not through the master; the session "
                             "writes it with NO main output: it is heard only through its %d send(s)",
                             sends);
            else
                what += ": " + main_off_words(n, false) +
                        ", so in the project the track is heard there and not through the master; the session writes it "
                        "with NO main output: the track plays NOWHERE in the session";
            skip(where, std::move(what));
        }
    }
}

// ---- the track reader -------------------------------------------------------------------------------

void Plan::read_track(int n, const NodePtr& tp, std::set<std::string>& names) {
    // Builds one record by degrees in tr and puts it into tracks at the very end. Several ways out
    // come earlier: a MIDI track, a track with nothing to write, an aux or VCA candidate, and a
    // track not made. Until the end tr is not among tracks, so take_back cannot reach the line
    // numbers it holds, and the code here mends them itself.
    Node& t = *tp;
    // Name and place text.
    const std::string project_name = project_track_name(n, t);
    const std::string where = track_where(n, project_name);
    const std::string name = session_name(*this, n, project_name, where, names);
    // Claimed at once, so that the names made later for this track's own lanes, layers and aux
    // track cannot take it.
    names.insert(name);

    TrackRec tr;
    tr.n = n;
    tr.name = name;
    tr.mute = false;
    tr.where = where;
    tr.k = 1.0;
    track_nodes[n] = tp;

    // Fader, pan and group flags.
    Tokens vp = values(t, "VOLPAN").value_or(Tokens{"1", "0"});
    tr.vol = num(vp[0], "VOLPAN volume");
    // No VOLPAN line at all reads as unity and centre with nothing said; a line that holds a fader
    // but no pan is centred too, but filed as a difference.
    if (vp.size() > 1) {
        tr.pan = num(vp[1], "VOLPAN pan");
    } else {
        tr.pan = 0.0;
        skip(where, "its VOLPAN line holds a fader and no pan: the pan is written centred", DIFF);
    }
    auto gf = values(t, "GROUP_FLAGS");
    auto gh = run->off("SORVANT_GROUPS_HIGH") ? std::nullopt : values(t, "GROUP_FLAGS_HIGH");
    // Either of the two lines is enough: a track that belongs to high groups alone still gets its
    // group words.
    if ((gf || gh) && run->on("SORVANT_GROUPS"))
        gflags[n] = group_words(gf, gh, "GROUP_FLAGS", "GROUP_FLAGS_HIGH", where);
    where_of[n] = where;
    // The project's fader, stored before the later step that may set tr.vol to 1 for a track whose
    // envelope plays alone.
    vol_of[n] = tr.vol;
    {
        Tokens ms = values(t, "MUTESOLO").value_or(Tokens{"0"});
        // A raw picture of mute, solo and volume automation, taken from the text as it stands. An
        // envelope counts here as soon as it has points, whether or not it is active, unlike in
        // the walk further down.
        RawState raw;
        raw.muted = ms[0] != "0";
        raw.solo = ms.size() >= 2 && ms[1] != "0";
        raw.env = std::any_of(t.kids.begin(), t.kids.end(), [](const NodePtr& k) {
            return (k->tag == "VOLENV2" || k->tag == "VOLENV") && has_points(*k);
        });
        raw_of[n] = raw;
    }
    // The two knobs stand in the fourth and fifth values, so a shorter line leaves tr.dual as it
    // was.
    if (vp.size() > 4) tr.dual = {num(vp[3], "VOLPAN left knob"), num(vp[4], "VOLPAN right knob")};
    // The track's own pan law: -1 (or anything not a centre gain) is the project's.
    if (vp.size() > 2) {
        char* end = nullptr;
        const double v = std::strtod(vp[2].c_str(), &end);
        // The whole text must be a finite number above zero. With -1, 0, "nan" or "1x" own_law
        // stays unset.
        if (!vp[2].empty() && end && *end == '\0' && std::isfinite(v) && v > 0) tr.own_law = v;
    }
    if (auto pm = values(t, "PANMODE")) tr.panmode = whole_int((*pm)[0], "PANMODE", where);
    if (auto w = values(t, "WIDTH")) tr.swidth = num((*w)[0], "WIDTH");
    {
        Tokens ms = values(t, "MUTESOLO").value_or(Tokens{"0", "0"});
        tr.mute = whole(ms[0], "MUTESOLO", where) != 0;
        tr.strip = Strip{};
        long long solo = ms.size() >= 2 ? whole(ms[1], "solo", where) : 0;
        if (solo != 0) {
            // Every solo mode but 0 becomes the one solo. Mode 2 is taken as the exact match, so
            // the others get a note.
            tr.strip.solo = true;
            if (solo != 2)
                notes.push_back(where + cfmt(": REAPER solo mode %lld (not solo in place): written as Pro Tools' one solo",
                                             solo));
        }
        if (ms.size() >= 3 && whole(ms[2], "solo defeat", where) != 0) tr.strip.safe = true;
    }

    // Visibility, height, colour and automation mode.
    if (auto sm = t.first("SHOWINMIX"); sm && sm->size() >= 4) {
        // The first value is the mixer's and the fourth the track panel's. Only when both are 0 is
        // the track hidden; with one of them it is written shown and a line says so.
        long long mixer = whole((*sm)[0], "SHOWINMIX", where), panel = whole((*sm)[3], "SHOWINMIX", where);
        if (mixer == 0 && panel == 0) tr.strip.hidden = true;
        else if (mixer == 0 || panel == 0)
            skip(where, std::string("hidden in ") + (mixer == 0 ? "the mixer" : "the track panel") +
                            " only (a Pro Tools track is hidden in both windows or shown in both: written shown)");
    }
    if (auto th = values(t, "TRACKHEIGHT")) {
        long long px = whole((*th)[0], "TRACKHEIGHT", where);
        if (px > 0) {
            // Picks the table entry with the smallest distance in pixels: 60 is 17 from 43 and 37
            // from 97, so it becomes 43. The comparison is strict, so on a tie, such as 70 between
            // 43 and 97, the entry that stands first in the table wins.
            const auto* best = &setstrip::HEIGHT_PX[0];
            for (const auto& h : setstrip::HEIGHT_PX)
                if (std::llabs(h.first - px) < std::llabs(best->first - px)) best = &h;
            // A height of 97 is left unset, so a track at or nearest to it has no height to be
            // named as lost if it becomes an aux or MIDI track.
            if (best->first != 97) tr.strip.height = std::string(best->second);
            if (best->first != px)
                skip(where,
                     cfmt("track height %lld pixels: Pro Tools has 16, 23, 43, 97, 192 and 300; written as the nearest, "
                          "%d (",
                          px, best->first) +
                         capitalised(best->second) + ")",
                     DIFF);
        }
    }
    std::optional<NotWritten> color_line;  // the line of a colour written as the nearest one
    if (auto pc = values(t, "PEAKCOL")) {
        long long v = whole((*pc)[0], "PEAKCOL", where);
        // Only a value with this bit set carries a colour of the track's own; without it the rest
        // of the number is ignored.
        if (v & 0x1000000) {
            // Red is in the lowest byte: 16777471 is the bit above plus 255, which gives red 255,
            // green 0 and blue 0, shown as #ff0000.
            std::array<int, 3> rgb{static_cast<int>(v & 255), static_cast<int>((v >> 8) & 255),
                                   static_cast<int>((v >> 16) & 255)};
            // Kept whichever way colours are to be written. strip.color is set only in the branch
            // below, so later code asks for both before it speaks of a lost colour.
            tr.rgb = rgb;
            auto [number, how, d] = ptcolors::track_color(rgb);
            if (run->options.track_colors == "reaper") {
                if (how == "gray") {
                    notes.push_back(where + cfmt(": its color #%02x%02x%02x is a gray, which Pro Tools' palette lacks: "
                                                 "the track is left uncolored, which Pro Tools draws gray",
                                                 rgb[0], rgb[1], rgb[2]));
                } else {
                    tr.strip.color = number;
                    if (how != "exact") {
                        // Palette numbers start at 1 and the table at 0, hence the subtraction.
                        const auto& p = setstrip::PALETTE[static_cast<std::size_t>(*number - 1)];
                        skip(where,
                             cfmt("track color #%02x%02x%02x: not one of Pro Tools' 69 track colors, written as the "
                                  "nearest by eye, number %d (#%02x%02x%02x, CIEDE2000 %.1f)",
                                  rgb[0], rgb[1], rgb[2], *number, p[0], p[1], p[2], d),
                             DIFF);
                        // Kept as a copy of the entry and not as its number, because lines may be
                        // added or taken back before the colour is known to be dropped.
                        color_line = not_written.back();
                    }
                }
            }
        }
    }
    {
        auto a = values(t, "AUTOMODE");
        // A track without the line counts as mode 0, which the table turns into Read, the same as
        // an unknown mode gets; but the unknown one is reported.
        long long am = a ? whole((*a)[0], "AUTOMODE", where) : 0;
        // Six modes fall onto three: 0 and 1 become 1, 2 and 3 become 2, 4 and 5 become 3. Of
        // these, 3 and 5 lose something of their meaning and get a line below.
        static const std::map<long long, int> MODES = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 3}};
        auto it = MODES.find(am);
        tr.amode = it == MODES.end() ? 1 : it->second;
        if (am == 3)
            skip(where,
                 "its automation mode is WRITE: written as Touch, so that pressing Play in Pro Tools does not record "
                 "over its automation",
                 DIFF);
        else if (am == 5)
            skip(where, "its automation mode is latch preview: written as Latch (Pro Tools has no such mode)", DIFF);
        else if (it == MODES.end())
            skip(where, cfmt("automation mode %lld: not one this tool knows, written as Read", am));
    }

    // Polarity.
    if (auto ip = values(t, "IPHASE"); ip && whole((*ip)[0], "IPHASE", where) != 0) {
        if (run->on("SORVANT_TRIMPOL")) {
            // Polarity is carried by a trim plug-in on the track, since the strip has no field for
            // it here. With the switch off, the loss is filed instead.
            Insert trim;
            trim.plug = "TAUGHT";
            trim.sig = std::string(TRIM_SIG);
            trim.label = "Avid Trim (the track's polarity: REAPER's phase invert)";
            trim.after_inst = true;
            trim.polarity = true;
            // An entry this track already has is kept, and the trim goes in at its front, ahead of
            // the inserts listed so far.
            auto& entry = reaeq.try_emplace(n, where, std::vector<Insert>{}).first->second;
            entry.second.insert(entry.second.begin(), std::move(trim));
        } else {
            skip(where, "phase invert");
        }
    }

    // Main send, receives and their envelopes, folders.
    auto msd = values(t, "MAINSEND");
    // Off either by the project's own MAINSEND 0 or because the track is listed in main_lost; from
    // here on both are treated alike.
    const bool main_send = !(msd && whole((*msd)[0], "MAINSEND", where) == 0) && !main_lost.contains(n);
    std::vector<Recv> recvs_all;
    // Envelope blocks dealt with in this first walk. The later walk over the child blocks passes
    // over them, so none is read or reported twice.
    std::unordered_set<const Node*> taken_envs;
    {
        bool dropped = false;
        // Lines and blocks have to be walked in their common order, because a receive's envelopes
        // are separate blocks tied to it only by standing after its AUXRECV line.
        for (const SeqItem& e : t.parts()) {
            if (e.line) {
                const LineTokens& l = *e.line;
                if (l.empty() || l[0] != "AUXRECV") continue;
                Tokens f(l.begin() + 1, l.end());
                // Cleared at each receive and set when one is not kept. The envelope blocks that
                // follow a dropped receive are then swallowed and do not fall to the receive
                // before it.
                dropped = false;
                if (f.empty()) {
                    skip(where, "a receive line (AUXRECV) without values: NOT written, nor its envelopes");
                    dropped = true;
                    continue;
                }
                // The file counts source tracks from 0 and the plan from 1, so a first value of 2
                // means track 3.
                long long src = whole(f[0], "AUXRECV", where) + 1;
                // A source that is left out as hidden drops its receive without a line here,
                // unlike the three cases that follow or precede it.
                if (src >= 1 && src <= track_count && hide_out.count(static_cast<int>(src))) {
                    dropped = true;
                    continue;
                }
                if (src == n) {
                    skip(where, "a receive from the track itself (AUXRECV " + f[0] +
                                    "): NOT written, nor its envelopes (a track cannot feed itself)");
                    dropped = true;
                    continue;
                }
                if (src < 1 || src > track_count) {
                    skip(where, cfmt("a receive from track %lld, which the project does not have (it has %d track(s)): "
                                     "NOT written, nor its envelopes",
                                     src, track_count));
                    dropped = true;
                    continue;
                }
                // The id comes from one running counter and identifies the receive from now on.
                // Envelopes, skipped lines and unheard receives are all keyed by it, so it holds
                // even if the list is changed.
                recvs_all.push_back(Recv{next_recv_id++, std::move(f)});
                continue;
            }
            const Node& k = *e.kid;
            const bool recv_env_tag = k.tag == "AUXVOLENV" || k.tag == "AUXPANENV" || k.tag == "AUXMUTEENV";
            if (recv_env_tag && dropped) {
                taken_envs.insert(&k);
                continue;
            }
            // A pan envelope of a kept receive is not taken here, nor is an inactive one; both
            // stay for the walk over the child blocks.
            if ((k.tag == "AUXVOLENV" || k.tag == "AUXMUTEENV") && !recvs_all.empty() && has_points(k) &&
                active(k, where)) {
                auto pts = points(k, 0, where);
                // Marked before the result is looked at, so an envelope that cannot be read gets
                // its line once and is not tried again later.
                taken_envs.insert(&k);
                if (!pts) {
                    skip(where, short_points_line(k.tag));
                    continue;
                }
                // Stable, because two points at the same time make a jump, and exchanging them
                // would turn it round.
                std::stable_sort(pts->begin(), pts->end(), [](const Point& a, const Point& b) { return a.t < b.t; });
                // The last receive kept is the one whose line stands before this block; dropped
                // ones were ruled out above.
                RecvEnv& env = recv_env[recvs_all.back().id];
                if (k.tag == "AUXVOLENV") env.vol = VolEnv{fader_scaled(k, where), std::move(*pts)};
                else env.mute = std::move(*pts);
            }
        }
    }
    if (auto fc = folder_children.find(n); fc != folder_children.end())
        for (int c : fc->second) {
            auto mo = main_on.find(c);
            // A child whose main send is off feeds nothing into its folder, so it gives no
            // receive.
            if (mo != main_on.end() && !mo->second) continue;
            // A folder's take from a child is written as an ordinary receive at unity, so one path
            // handles both. The source is c - 1 because readers add 1 again, and the extra last
            // value marks it as a folder's.
            recvs_all.push_back(Recv{next_recv_id++, {std::to_string(c - 1), "0", "1", "0", "0", "0", "0", "0", "0",
                                                      "-1", "0", "-1", "FOLDER"}});
        }
    if (const auto off = main_offs.find(n); main_send && off != main_offs.end() && off->second == 1) {
        const auto fp = folder_parent.find(n);
        const std::string to =
            fp == folder_parent.end() ? std::string("the master's channels 2/3") : cfmt("channels 2/3 of track %d", fp->second);
        skip(where, "its main send goes to " + to +
                        " (MAINSEND 1 1): in the project its left channel plays on the right and its right channel on "
                        "channel 3, past the two the session plays: NOT written, the session plays the track on "
                        "channels 1/2");
    }
    if (auto fp = folder_parent.find(n); main_send && fp != folder_parent.end()) {
        skip(where, cfmt("it is in the folder of track %d, and that folder is not written as a bus: the track KEEPS its "
                         "main output, so the parent's fader, mute and plug-ins do not act on it in the session",
                         fp->second));
        // The number of the line just filed. It must be taken straight after the skip, since one
        // more line in between would make it point at the wrong entry.
        tr.mainoff = not_written.size() - 1;
        tr.infolder = fp->second;
    } else if (!main_send) {
        // The line says the track sounds because at this point its output is still on; the number
        // kept in mainoff lets the line be found and taken back if that changes.
        skip(where, main_off_words(n, true) + " (the track is written with its output on, so it SOUNDS in the session)");
        tr.mainoff = not_written.size() - 1;
    }
    std::vector<LineRef> recv_skips;
    // Each receive is first filed as not written, and the number of its line is kept both by id
    // and in recv_skips. That way nothing is lost without a word if no later stage takes it up.
    for (const Recv& r : recvs_all) {
        long long src = whole(r.f[0], "AUXRECV", where) + 1;
        // A receive of no audio takes nothing a track plays.
        if (carries_audio(r.f)) recv_from[static_cast<int>(src)] += 1;
        if (!r.folder())
            if (const auto ch = receive_channels(r); ch && reaches_output(n, ch->first + 1) == false) {
                // Channels are counted from 0 in the receive and from 1 in the text. A first
                // channel of 2 reads as "channel 3" for a width of one, "channels 3/4" for two and
                // "channels 3-6" for four.
                const int a = ch->first + 1, b = ch->first + ch->second;
                unheard_recvs.emplace(r.id, (b == a       ? cfmt("channel %d", a)
                                             : b == a + 1 ? cfmt("channels %d/%d", a, b)
                                                          : cfmt("channels %d-%d", a, b)) +
                                                " of " + where);
            }
        // The MIDI flags are the eleventh value; a line without it counts as 0. Below, a receive
        // whose five low bits are all set is left out of the MIDI receives.
        int mf = r.f.size() > 10 ? midi_flag_bits(r.f[10]) : 0;
        skip(where, std::string(r.folder() ? "it is a folder: what it takes from its child," : "receive from") +
                        cfmt(" track %lld", src));
        recv_skip_of[r.id] = not_written.size() - 1;
        recv_skips.push_back(not_written.size() - 1);
        if ((mf & 31) != 31)
            midi_recvs.push_back(MidiRecv{static_cast<int>(src), n, where, r.f.size() > 10 ? r.f[10] : "0"});
    }

    // The track's own lines, fixed item lanes and the count of what it holds.
    unread("track", t, TRACK_KEYS, TRACK_BLOCKS);
    assumed("track", t, where, panlawflags_line);
    {
        auto fm = values(t, "FREEMODE"), ls = values(t, "LANESOLO"), il = values(t, "ITEMLANES");
        if (fm && whole((*fm)[0], "FREEMODE", where) == 2 && ls && il) {
            long long lanes_n = whole((*il)[0], "ITEMLANES", where);
            // The lane record is made only with a positive lane count. Without it tr.lanes stays
            // empty, and the items are read as lying in no lane.
            if (lanes_n > 0)
                tr.lanes = std::make_tuple(whole((*ls)[0], "LANESOLO", where), lanes_n,
                                           t.first("LANENAME").value_or(Tokens{}));
        }
        // Fixed lanes of no lane count: which lane an item lies on is not known, so all of them
        // are written as playing, though REAPER plays only the items of the soloed lanes.
        if (fm && ls && !tr.lanes && whole((*fm)[0], "FREEMODE", where) == 2 && !t.children("ITEM").empty())
            skip(where, "its items lie in fixed lanes (FREEMODE 2, LANESOLO) with no lane count (ITEMLANES): every "
                        "item is written as playing, though REAPER plays only the items of the soloed lanes");
        // A lane that plays is on the track's own playlist, which Pro Tools names after the track:
        // a name of its own has no place in the session.
        if (tr.lanes) {
            const auto& [mask, lanes_n, lnames] = *tr.lanes;
            // Bit i stands for lane i + 1, so a mask of 5 says lanes 1 and 3 play. The mask is
            // unsigned and i stays under 64, which keeps the shift defined.
            const auto bits = static_cast<unsigned long long>(mask);
            for (std::size_t i = 0; i < lnames.size() && i < 64 && static_cast<long long>(i) < lanes_n; ++i)
                if (((bits >> i) & 1ULL) != 0 && !lnames[i].empty() && lnames[i] != project_name)
                    skip(where + cfmt(", lane %zu (", i + 1) + repr_text(lnames[i]) + ")",
                         "a lane that plays: its items are on the track's own playlist, which Pro Tools names after "
                         "the track, so the lane's name is NOT written");
        }
    }
    Held held;
    // The track's own envelopes read, by tag and point count.
    std::vector<std::pair<std::string, std::size_t>> own_envs;
    // Folder children count too, as they were added to the same list above.
    held[H_RECV] = static_cast<int>(recvs_all.size());

    // The walk over the child blocks: chains, envelopes and items where they stand.
    const std::vector<NodePtr> kids = t.kids;
    // Reserved before its address is handed on below, as a later growth of the vector would move
    // the items to other memory.
    tr.items.reserve(static_cast<std::size_t>(
        std::count_if(kids.begin(), kids.end(), [](const NodePtr& k) { return k->tag == "ITEM"; })));
    // Room on each take lane: the items that hold more other takes than the lanes before it;
    // and for the take records of the items of several takes.
    lane_room.clear();
    std::size_t with_takes = 0;
    for (const NodePtr& kp : kids)
        if (kp->tag == "ITEM") {
            // An item has one TAKE line for each take after its first, so this is the number of
            // its other takes and 0 for an ordinary item.
            const auto others = static_cast<std::size_t>(std::count_if(
                kp->lines.begin(), kp->lines.end(), [](const Line& l) { return !l->empty() && (*l)[0] == "TAKE"; }));
            if (lane_room.size() < others) lane_room.resize(others, 0);
            // An item with j + 1 other takes or more needs a place on lane j. Items with 1, 3 and
            // 0 others give room for 2, 1 and 1 on three lanes.
            for (std::size_t j = 0; j < others; ++j) ++lane_room[j];
            with_takes += others != 0 ? 1 : 0;
        }
    tr.takemsgs.reserve(tr.takemsgs.size() + with_takes);
    // A track of items of several takes fills fresh memory with their clips: its pages are
    // made present ahead, the take lanes' as each lane is begun.
    if (with_takes != 0) {
        if (!pages_ahead) pages_ahead = std::make_shared<PagesAhead>();
        pages_ahead->ask(tr.items.data(), tr.items.capacity() * sizeof(ItemRec));
        pages_ahead->ask(tr.takemsgs.data(), tr.takemsgs.capacity() * sizeof(TakePending));
    }
    for (const NodePtr& kp : kids) {
        Node& k = *kp;
        const std::string& tag = k.tag;
        if (tag == "FXCHAIN") {
            // Only the blocks that are plug-ins count; what else the chain holds is left to
            // read_chain, which gets the whole block as well as this list.
            std::vector<NodePtr> plugins;
            for (const auto& c : k.kids)
                if (fx_tag(c->tag)) plugins.push_back(c);
            held[H_FX] += static_cast<int>(plugins.size());
            track_fx[n] += static_cast<int>(plugins.size());
            for (const auto& p : plugins) {
                std::string label = p->args.empty() ? std::string() : p->args[0];
                // The first instrument found names the track's instrument, and later ones do not
                // replace it. This also decides further down between an instrument track and a
                // plain MIDI track.
                if (instrument_kind(label) && (!tr.instrument || tr.instrument->empty())) tr.instrument = label;
            }
            read_chain(tr, k, plugins);
            continue;
        }
        // Automation items on an envelope that plays, the track's or a receive's.
        if (env_tag(tag))
            if (auto line = automation_items_line(k, where)) skip(where, std::move(*line));
        // Stands after the automation items check, so a receive's envelope still gets that line
        // though its points were read in the first walk.
        if (taken_envs.count(&k)) continue;
        auto is_active = [&] { return has_points(k) && active(k, where); };
        // Reads an envelope's points, or files a line and gives nothing when the block is too
        // short. The branches below then leave the record as it was. Results worked out ahead are
        // asked for shape 0 only, so the mute envelope is read here each time.
        auto take = [&](int shape) -> std::optional<Points> {
            // A block whose lane is worked out ahead was read there.
            if (shape == 0 && lanes_ahead)
                if (auto read = lanes_ahead->points_of(&k)) return read;
            auto pts = points(k, shape, where);
            if (!pts) skip(where, short_points_line(tag));
            return pts;
        };
        // Notes tag and point count of each envelope that was read, and passes the points through.
        // The list is needed if the track turns out to be a MIDI track, where these envelopes have
        // to be named as lost after all.
        auto own = [&](auto&& pts) {
            if (pts) own_envs.emplace_back(tag, k.all("PT").size());
            return std::move(pts);
        };
        if (tag == "VOLENV2" && is_active()) {
            bool fader = fader_scaled(k, where);
            if (auto pts = own(take(0))) tr.volenv = VolEnv{fader, std::move(*pts)};
        } else if (tag == "PANENV2" && is_active()) {
            if (auto pts = own(take(0))) tr.panenv = std::move(*pts);
        } else if (tag == "WIDTHENV2" && is_active() && tr.panmode == 5 && run->on("SORVANT_STPANENV")) {
            // A width envelope is taken in pan mode 5 alone. In another mode, or with the switch
            // off, it falls through to the branch that reports envelopes not read.
            if (auto pts = own(take(0))) tr.widthenv = std::move(*pts);
        } else if ((tag == "DUALPANENVL" || tag == "DUALPANENV") && is_active()) {
            if (auto pts = own(take(0))) {
                dual_pending[n] = where;
                // Left and right come as two blocks in whatever order, so the map is made by the
                // first of them and a track may end up with just one side.
                if (!tr.dualenv) tr.dualenv.emplace();
                (*tr.dualenv)[tag == "DUALPANENVL" ? "L" : "R"] = std::move(*pts);
            }
        } else if (tag == "MUTEENV" && is_active()) {
            if (auto pts = own(take(1))) tr.muteenv = std::move(*pts);
        } else if (env_tag(tag) && has_points(k)) {
            // Reached by a known envelope with points that no branch above took, for example one
            // that is switched off. It is counted and named, with a tail of its own for the volume
            // envelope.
            held[H_ENV] += 1;
            skip(where, std::string(ENV_NOTE) + " " + tag + cfmt(" with %zu point(s)", k.all("PT").size()) +
                            std::string(tag == "VOLENV2" ? ENV_OFF_TAIL : std::string_view()));
        } else if (tag == "ITEM") {
            unread("item", k, ITEM_KEYS, ITEM_BLOCKS);
            assumed("item", k, where);
            // The sizes before the item is read. read_item may put it among the playing items, the
            // MIDI items, the wide ones or the lanes, and comparing sizes afterwards is how this
            // loop learns where it went.
            const std::size_t before = tr.items.size();
            const std::size_t before_midi = tr.midi ? tr.midi->size() : 0;
            const std::size_t before_wide = tr.wide ? tr.wide->size() : 0;
            auto lane_sum = [&] {
                std::size_t s = 0;
                if (tr.flanes)
                    for (const auto& [lane, items] : *tr.flanes) s += items.size();
                return s;
            };
            const std::size_t before_lanes = lane_sum();
            // These four are members that read_item and what it calls set for the item at hand, so
            // they are cleared for each item to keep one item's result off the next.
            was_missing = false;
            take_pending.reset();
            offline_cur.reset();
            silent_hit = false;
            try {
                read_item(tr, k);
            } catch (const Omit& o) {
                // An item that cannot be written ends here and not the track: its message goes to
                // the list of items left out, and the walk goes on.
                left_out.emplace_back(o.what());
                was_missing = true;
                if (offline_cur) offline_out[*offline_cur] = "left out for another reason (see ITEMS LEFT OUT)";
            }
            offline_cur.reset();
            const bool midi_grew = tr.midi && tr.midi->size() > before_midi;
            const bool wide_grew = tr.wide && tr.wide->size() > before_wide;
            // The item's own: reading its other takes below sets the flag anew for each.
            const bool silent = silent_hit;
            if (take_pending) {
                // Moved out and cleared before take_lanes runs, since reading the other takes uses
                // the same members.
                TakePending p = std::move(*take_pending);
                take_pending.reset();
                p.silent = silent;
                // The three answers tell take_lanes whether the first take gave exactly one
                // playing item, whether it landed anywhere, and whether it landed among the
                // playing items.
                take_lanes(tr, p, tr.items.size() == before + 1, tr.items.size() > before || midi_grew || wide_grew,
                           tr.items.size() > before);
            }
            if (was_missing) {
                // An item left out counts as missing even if part of it had been added before. A
                // track with missing items is not made into an aux or VCA candidate later.
                tr.missing = tr.missing.value_or(0) + 1;
            } else if (midi_grew || wide_grew || lane_sum() > before_lanes) {
            } else if (tr.items.size() == before && !silent) {
                // An item that plays nothing is named on its own line and leaves the track as it
                // would be without it.
                auto srcs = k.children("SOURCE");
                // The kind is taken from the item's first SOURCE block; an item without one counts
                // as other.
                bool midi = !srcs.empty() && !srcs[0]->args.empty() &&
                            (srcs[0]->args[0] == "MIDI" || srcs[0]->args[0] == "MIDIPOOL");
                held[midi ? H_MIDI : H_OTHER] += 1;
            }
        }
    }

    movie_sound_name(tr, names, where);
    take_key_receives(tr, recvs_all, recv_skips, held);

    if (tr.wide && !tr.wide->empty()) {
        // Comes straight before the line that uses wides.back(), so that the record found there is
        // this track's.
        plan_wide(tr, names);
        wide_timebase(wides.back(), t);
    }

    // Outside Trim/Read REAPER's fader follows the volume envelope, which then plays alone.
    if (tr.volenv && !tr.volenv->pts.empty() && std::fabs(tr.vol - 1) > 1e-9) {
        // A missing AUTOMODE line counts as Trim/Read, where fader and envelope both act, so the
        // fader is kept.
        const auto a = values(t, "AUTOMODE");
        if (a && std::strtoll((*a)[0].c_str(), nullptr, 10) != 0) {
            notes.push_back(where + ": its automation mode is not Trim/Read, so REAPER's fader follows its volume envelope: "
                                    "the envelope plays alone, and the project's fader (" +
                            db(tr.vol) + ") is not in the level written");
            // Set after the note, which still quotes the project's fader. With a fader of 0.5 and
            // mode 1 the track is written at unity and its envelope alone sets the level.
            tr.vol = 1.0;
        }
    }

    // Closing passes on the track: the timebase follows the pairs and the muted items' lanes,
    // which it weighs.
    pair_stereo(tr, false);
    muted_lanes(tr);
    plan_timebase(tr, t);
    // Told whether the track has receives, and run before tr is sorted or moved; the layers are
    // held back until the track itself has been added.
    std::vector<TrackRec> layers = plan_layers(tr, names, !recvs_all.empty());
    fit_playlist(tr);
    name_items(tr);
    plan_alts(tr, names);
    {
        // Collects the channel counts of the playing items. Two different ones end the whole track
        // with Refuse, as one track has one width.
        std::set<int> widths;
        for (const auto& it : tr.items) widths.insert(it.channels);
        if (widths.size() > 1)
            throw Refuse(where + " holds items of one-channel and of two-channel files: one track of both was not taught");
        // With no playing item the width comes from the alternate playlists, and failing those it
        // is mono. altwidth is only a carrier for this and is cleared after use.
        tr.width = widths.empty() ? (tr.alts && !tr.alts->empty() ? tr.altwidth.value_or(1) : 1) : *widths.begin();
        tr.altwidth.reset();
    }
    const bool has_midi = plan_midi(tr);
    // Worked out once the counts are final, and used from here on to tell what the track loses if
    // it is not made as an audio track.
    const std::string what = held_text(held);
    const bool no_missing = tr.missing.value_or(0) == 0;
    const bool is_folder = folder_children.count(n) != 0;
    auto present = [](const auto& o) { return o && !o->empty(); };
    // A track written without a colour: the line of the colour's nearest one goes.
    auto drop_color_line = [&] {
        // Looked up by content, as its number may have moved. If the entry is no longer there
        // nothing is taken back.
        if (const auto at = color_line ? std::find(not_written.begin(), not_written.end(), *color_line) : not_written.end();
            at != not_written.end()) {
            const LineRef gone = static_cast<LineRef>(at - not_written.begin());
            take_back(gone);
            // This track is not among the planned ones yet: its own references follow here.
            for (auto& s : recv_skips)
                if (s > gone) --s;
            // The same shift take_back does for planned tracks: numbers above the removed one drop
            // by one, here for a record that is still local.
            for (auto* r : {&tr.mainoff, &tr.dualskip, &tr.stpanskip, &tr.balskip, &tr.balenvskip})
                if (*r && **r > gone) --**r;
            if (tr.envsnap)
                for (auto& r : tr.envsnap->nw)
                    if (r > gone) --r;
        }
        // Emptied so that a second call finds nothing and cannot remove an equal line filed for
        // another reason.
        color_line.reset();
    };
    auto color_text = [&] { return cfmt("its color #%02x%02x%02x", (*tr.rgb)[0], (*tr.rgb)[1], (*tr.rgb)[2]); };
    // The aux track an audio track's receives are split onto is written shown, of no colour of
    // its own and at the height of its kind.
    auto receives_aux_view = [&] {
        // Names aux_cands.back(), so it may be called only once split_receives has added this
        // track's aux track.
        std::vector<std::string> view;
        if (tr.strip.color && tr.rgb) view.push_back(color_text());
        if (tr.strip.hidden) view.push_back("its hidden state (written shown)");
        if (tr.strip.height) view.push_back("its height " + capitalised(*tr.strip.height));
        if (!view.empty())
            skip(where, "its receives are on an aux track " + repr_text(aux_cands.back().name) + ": NOT written on it: " +
                            common::join(view, ", ") +
                            " (this tool sets them on audio tracks only; they do not change what plays)");
    };

    if (has_midi && tr.items.empty()) {
        // A MIDI track plays no envelope of the track's: each is named as an envelope not read is.
        Held kept = held;
        // A copy, as the envelopes counted into it are lost on a MIDI track alone. Those of an
        // instrument track are not added, since their fader, pans and mute are written.
        if (!tr.instrument)
            for (const auto& [tag, count] : own_envs) {
                kept[H_ENV] += 1;
                skip(where, std::string(ENV_NOTE) + " " + tag + cfmt(" with %zu point(s)", count));
            }
        // A MIDI or instrument track is written without a colour: the colour is named with what
        // else is not written.
        std::string also = held_text(kept);
        if (tr.strip.color && tr.rgb) {
            // The line about the nearest colour would be untrue for a track written with no
            // colour, so it goes before the colour is named among the losses.
            drop_color_line();
            also = color_text() + (also.empty() ? std::string() : ", " + also);
        }
        // Nor with a height: it stands at Pro Tools' Medium.
        if (tr.strip.height)
            also = "its height " + capitalised(*tr.strip.height) + " (written Medium)" + (also.empty() ? std::string() : ", " + also);
        if (tr.instrument) {
            skip(where,
                 "a track of MIDI items with a virtual instrument (" + *tr.instrument +
                     "): written as a stereo INSTRUMENT track, in ticks, with its fader, pans and mute. The instrument "
                     "itself: see its own plug-in line (written where Pro Tools' form of it is known and proven; "
                     "otherwise the track plays nothing until one is put on it)" +
                     (tr.strip.solo ? ". NOT written: its solo" + (also.empty() ? std::string() : "; also on the track: " + also)
                                    : also.empty() ? std::string() : ". NOT written: " + also),
                 also.empty() && !tr.strip.solo ? FAITHFUL : std::string_view());
        } else {
            // A plain MIDI track has no main output of audio, so the line that says it sounds
            // through one is taken back. recv_skips is mended here because take_back does not know
            // it.
            if (tr.mainoff) {
                const LineRef gone = *tr.mainoff;
                take_back(gone);
                tr.mainoff.reset();
                for (auto& s : recv_skips)
                    if (s > gone) --s;
            }
            skip(where, std::string("a track of MIDI items and no virtual instrument: written as a MIDI track, in ticks") +
                            (tr.mute ? ", MUTED as in the project" : "") + ". NOT written: its fader (" +
                            (tr.vol > 0 ? db(tr.vol) : std::string("-inf")) + (tr.strip.solo ? "), pan and solo" : ") and pan") +
                            (also.empty() ? std::string() : "; also on the track: " + also));
        }
        // The receives of audio cannot sit on the MIDI track, so they go to an aux track, whose
        // name is then claimed in names.
        if (!recvs_all.empty()) {
            split_receives(tr, recvs_all, recv_skips, "MIDI");
            names.insert(aux_cands.back().name);
        }
        // The record tr is given up here and does not join tracks: from this point plan_midi's
        // result stands for the track.
        return;
    }
    // A track of nothing but video items needs no audio track and no line here. The count of other
    // items may not exceed the video ones, otherwise something unread would go without a word.
    if (tr.items.empty() && tr.video_n != 0 && no_missing && held[H_OTHER] <= tr.video_n && held[H_MIDI] == 0 &&
        held[H_FX] == 0 && held[H_RECV] == 0 && held[H_ENV] == 0)
        return;
    if (tr.items.empty() && tr.wide_alone) {
        // Every item went into the wide track, so no track is made for this record; what else it
        // held is named in one line.
        lost_into_wide(tr, recvs_all);
        if (!what.empty()) skip(where, "also on this track of wide audio, NOT written: " + what);
        return;
    }
    if (tr.items.empty()) {
        bool only_fx_other = held[H_MIDI] == 0 && held[H_RECV] == 0 && held[H_ENV] == 0;
        // Plug-ins, perhaps with unread items, but no MIDI, receives or unread envelopes, and not
        // a folder. With SORVANT_FXENV off, a track whose volume, mute or pan is automated does
        // not qualify either.
        bool fx_track = held[H_FX] != 0 && only_fx_other && !is_folder && run->on("SORVANT_FXTRACK") &&
                        (run->on("SORVANT_FXENV") || !((tr.volenv && !tr.volenv->pts.empty()) ||
                                                         present(tr.muteenv) || present(tr.panenv) ||
                                                         present(tr.dualenv)));
        // Differs from fx_track only when items were left out: that track is made too, but by the
        // more general note below, which counts the missing items.
        bool fxonly = fx_track && no_missing;
        // An instrument gives two channels, so its otherwise empty track is widened from the mono
        // it would get for want of items.
        if (fx_track && tr.instrument && tr.width == 1 && run->on("SORVANT_FXINST")) tr.width = 2;
        // A track of plug-ins whose items are all left out is made as an empty track with them.
        if (!what.empty() && !fx_track) {
            // Receives make an aux track only if nothing else was lost with them: no MIDI, no
            // unread item, none left out. Any other mixture is filed as a track not made.
            if (held[H_RECV] != 0 && held[H_MIDI] == 0 && held[H_OTHER] == 0 && no_missing) {
                // An aux track is written shown, of no colour of its own and at the height of its kind.
                std::vector<std::string> view;
                if (tr.strip.color && tr.rgb) {
                    // Done before the line of losses is filed, so the numbers taken for later
                    // lines are already right.
                    drop_color_line();
                    view.push_back(color_text());
                }
                if (tr.strip.hidden) {
                    view.push_back("its hidden state (written shown)");
                    // A hidden track kept for a written one: its note says it is written shown.
                    if (hidden_shown.insert(n).second)
                        for (auto& note : notes)
                            if (note.size() > where.size() && note.compare(0, where.size(), where) == 0 &&
                                std::string_view(note).substr(where.size()).starts_with(KEPT_HIDDEN)) {
                                // Only the fixed phrase after the track's place is exchanged, the
                                // rest of the note stays. The set hidden_shown makes sure this
                                // happens once for a track.
                                note.replace(where.size(), KEPT_HIDDEN.size(), KEPT_SHOWN);
                                break;
                            }
                }
                if (tr.strip.height) view.push_back("its height " + capitalised(*tr.strip.height));
                if (!view.empty())
                    skip(where, "it is written as an aux track: NOT written: " + common::join(view, ", ") +
                                    " (this tool sets them on audio tracks only; they do not change what plays)");
                // Nor its solo, which does: the strip writer sets audio tracks' solos only.
                if (tr.strip.solo)
                    skip(where, "it is written as an aux track: NOT written: its solo (this tool sets a solo on audio "
                                "tracks only): in the project only the soloed tracks and what plays into them are "
                                "heard, and the session SOUNDS every track");
                // Nor its solo defeat: a solo in the session mutes every aux track that is not solo safe.
                if (tr.strip.safe)
                    skip(where, "it is written as an aux track: NOT written: its solo defeat (this tool sets solo safe "
                                "on audio tracks only): while a track is soloed the session MUTES it, where the project "
                                "plays it");
                AuxCand c = aux_cand(tr, n, name, where);
                c.what = what;
                c.recvs = recvs_all;
                // The numbers of the receives' lines move over to the candidate. Once it is in
                // aux_cands, take_back keeps them right.
                c.skips = recv_skips;
                if (!tr.reaeq.empty()) {
                    // An insert without a reason in why is one that is written. Of 3 plug-ins with
                    // 2 inserts listed, one of them with a reason, 1 is written and 2 are left to
                    // be named.
                    int written = static_cast<int>(std::count_if(tr.reaeq.begin(), tr.reaeq.end(),
                                                                 [](const Insert& i) { return !i.why; }));
                    c.plugins = held[H_FX] - written;
                }
                c.dualenv = tr.dualenv;
                c.panenv = tr.panenv;
                c.mainoff = tr.mainoff;
                c.infolder = tr.infolder;
                c.defeat = tr.strip.safe;
                aux_cands.push_back(std::move(c));
                if (tr.panenv) {
                    skip(where, "pan envelope on a track that becomes an aux track: not written");
                    // Set through back() because c was moved into the list. The line is filed
                    // after that, so its number can be stored where take_back will follow it.
                    aux_cands.back().panskip = not_written.size() - 1;
                }
            } else {
                not_made.push_back(NotMade{n, name, what, tr.mute, where});
                // The level the track would have had, kept though it is not made: 0 when muted,
                // otherwise the fader times its pan law, with no law applied in pan mode 6.
                unmade_level[n] = tr.mute ? 0.0 : tr.vol * (tr.panmode == 6 ? 1.0 : law_of(tr));
            }
            return;
        }
        if (fxonly) {
            notes.push_back(where + " holds plug-ins and no audio (" + what + "): made an EMPTY " +
                            (tr.width == 2 ? "stereo" : "mono") +
                            " track, so that its plug-ins have a track to be on (each is written or named like any "
                            "other)");
        } else {
            auto g = gflags.find(n);
            // Asks for the size first, since a track may have fewer group words than this one
            // needs.
            bool lead = g != gflags.end() && g->second.size() > 20 && g->second[20] != 0;
            // A VCA candidate carries a fader, a mute and a volume envelope and nothing more. A
            // group leader that also has mute or pan automation, MIDI, children or missing items
            // is therefore made as an ordinary track.
            if (lead && no_missing && !is_folder && !present(tr.muteenv) && !present(tr.panenv) &&
                !present(tr.dualenv) && !present(tr.midi) && (!tr.volenv || run->on("SORVANT_VCAAUTO"))) {
                vca_cands.push_back(VcaCand{n, name, where, tr.vol, tr.mute, tr.volenv});
                return;
            }
            // Nothing is returned here: the track goes on to the end and is written without items,
            // so that its place, its strip and its alternate playlists are not lost.
            notes.push_back(where + " holds no audio item that is written" +
                            (tr.missing.value_or(0)
                                 ? cfmt(" (%d item(s) left out: missing audio, audio of a kind not written, or an item "
                                        "this tool does not write)",
                                        *tr.missing)
                                 : std::string()) +
                            ": made a " + (tr.width == 2 ? "stereo" : "mono") + " track" +
                            (tr.alts && !tr.alts->empty() ? ", its own playlist empty, with its lanes as its alternate "
                                                            "playlists"
                                                          : ""));
        }
    }
    if (!tr.items.empty() && !recvs_all.empty()) {
        // The order matters: the split adds the aux track, its name is claimed, and only then can
        // the line about its looks name it.
        split_receives(tr, recvs_all, recv_skips, "audio");
        names.insert(aux_cands.back().name);
        receives_aux_view();
    }
    read_mix(tr);
    const auto by_pos = [](const ItemRec& a, const ItemRec& b) { return a.pos < b.pos; };
    // Items are put in order of time for the record. Those at the same position keep the order in
    // which they were read, and a list already in order is left alone.
    if (!std::is_sorted(tr.items.begin(), tr.items.end(), by_pos)) std::stable_sort(tr.items.begin(), tr.items.end(), by_pos);
    // From here tr is moved from and the record is reachable through tracks alone, where take_back
    // keeps its line numbers in step.
    tracks.push_back(std::move(tr));
    // The layers follow directly behind the track they were made from.
    for (TrackRec& L : layers) tracks.push_back(std::move(L));
}

}  // namespace sorvant
