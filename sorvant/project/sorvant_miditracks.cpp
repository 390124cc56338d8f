// A track's MIDI clips as the session's MIDI tracks: overlapping clips cut or moved to MIDI
// layer tracks, the track's MIDI or instrument track record with its names, mix and patch,
// and, once every track is read, the MIDI outputs and the MIDI routes to instrument tracks.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/numbers.hpp"
#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_midi.hpp"
#include "sorvant/project/sorvant_reading.hpp"

namespace sorvant {

using common::cfmt;
using common::repr_text;

namespace {

bool set_text(const std::optional<std::string>& s) { return s && !s->empty(); }

// The earlier clip prev ends where c starts, `cut` ticks after its own start; what it would
// have played under c moves into c's events. Returns what c's not-written line says of it: the
// earlier clip is written shorter than its item.
std::string cut_at(const Options& options, MidiClip& prev, MidiClip& c, std::int64_t cut) {
    const std::int64_t edge = prev.offset + cut, shift = c.offset - cut - prev.offset,
                       pend = prev.offset + prev.length, cend = c.offset + c.length;
    auto under = [&](std::int64_t t) { return edge <= t && t < pend; };
    auto moves = [&](std::int64_t t) { return under(t) && t + shift < cend; };
    const bool keep_lost_ = options.switch_on("SORVANT_HIDDENNOTES");

    std::vector<MidiNote> moved, stay;
    std::size_t lost = 0;
    for (const MidiNote& n : prev.notes) {
        if (moves(n.start)) {
            moved.push_back(n);
            moved.back().start += shift;
        } else if (under(n.start)) {
            ++lost;
            if (keep_lost_) stay.push_back(n);
        } else {
            stay.push_back(n);
        }
    }
    prev.notes = std::move(stay);

    std::vector<MidiNote> pm;
    for (const MidiNote& n : prev.mnotes) {
        if (moves(n.start)) {
            c.mnotes.push_back(n);
            c.mnotes.back().start += shift;
        } else if (!under(n.start) || keep_lost_) {
            pm.push_back(n);
        }
    }
    std::sort(pm.begin(), pm.end());
    prev.mnotes = std::move(pm);
    std::sort(c.mnotes.begin(), c.mnotes.end());
    const std::size_t nmoved = moved.size();
    c.notes.insert(c.notes.end(), moved.begin(), moved.end());
    std::sort(c.notes.begin(), c.notes.end());

    // The streams keep their order, the clip's own first: it is the order of one tick's controllers.
    std::map<std::pair<int, int>, std::map<std::int64_t, int>> cs;
    std::vector<std::pair<int, int>> order;
    for (const MidiStream& s : c.streams) {
        order.emplace_back(s.kind, s.number);
        cs[{s.kind, s.number}].insert(s.points.begin(), s.points.end());
    }
    long long mcc = 0;
    std::vector<MidiStream> keep_streams;
    for (MidiStream& s : prev.streams) {
        std::vector<std::pair<std::int64_t, int>> ev2;
        for (const auto& [t, v] : s.points) {
            if (moves(t)) {
                if (!cs.count({s.kind, s.number})) order.emplace_back(s.kind, s.number);
                cs[{s.kind, s.number}].emplace(t + shift, v);
                ++mcc;
            } else if (!under(t)) {
                ev2.emplace_back(t, v);
            }
        }
        if (!ev2.empty()) keep_streams.push_back({s.kind, s.number, std::move(ev2)});
    }
    prev.streams = std::move(keep_streams);
    c.streams.clear();
    for (const auto& key : order) {
        const auto& pts = cs[key];
        c.streams.push_back({key.first, key.second, {pts.begin(), pts.end()}});
    }

    std::vector<MidiSysex> keep_sx;
    std::size_t msx = 0;
    for (MidiSysex& m : prev.sysex) {
        if (m.first < edge) keep_sx.push_back(std::move(m));
        else if (m.first + shift < cend) {
            c.sysex.emplace_back(m.first + shift, std::move(m.second));
            ++msx;
        }
    }
    prev.sysex = std::move(keep_sx);
    std::stable_sort(c.sysex.begin(), c.sysex.end(), [](const MidiSysex& a, const MidiSysex& b) { return a.first < b.first; });

    const auto ring = std::count_if(prev.notes.begin(), prev.notes.end(), [&](const MidiNote& n) {
        return prev.offset <= n.start && n.start < edge && n.start + n.length > edge;
    });
    prev.length = cut;
    std::string tail;
    if (lost)
        tail = keep_lost_ ? cfmt("; %zu note(s) that start after this item's end are kept, unheard, in the earlier "
                                 "clip's events after its new end",
                                 lost)
                          : cfmt("; %zu note(s) that start after this item's end are left out", lost);
    return cfmt("it overlaps the MIDI item ahead of it. A Pro Tools track holds one clip at a place: the "
                          "earlier clip ends where this one starts, %ld of its note(s) ring on past that edge as they "
                          "do in REAPER, and %zu note(s), %lld controller event(s) and %zu sysex message(s) it starts "
                          "under this item are in this item's clip",
                          static_cast<long>(ring), nmoved, mcc, msx) +
           tail;
}

}  // namespace

std::int64_t Plan::tick_at(std::int64_t sample) const {
    return static_cast<std::int64_t>(common::round_half_even(
        qn(static_cast<double>(sample) / static_cast<double>(rate)) * static_cast<double>(settempo::TPQ)));
}

std::optional<Lane> Plan::in_ticks(const std::optional<Lane>& au) const {
    if (!au) return std::nullopt;
    Lane out = *au;
    to_ticks(out.second);
    return out;
}

bool Plan::plan_midi(TrackRec& tr) {
    // ---- the clips in start order, overlaps cut ----
    std::vector<MidiClip*> clips, keep, layered;
    if (tr.midi)
        for (MidiClip& c : *tr.midi) clips.push_back(&c);
    std::stable_sort(clips.begin(), clips.end(), [](const MidiClip* a, const MidiClip* b) { return a->start < b->start; });
    for (MidiClip* c : clips) {
        if (keep.empty() || c->start >= keep.back()->start + keep.back()->length) {
            keep.push_back(c);
            continue;
        }
        MidiClip& prev = *keep.back();
        const std::int64_t cut = c->start - prev.start;
        if (cut <= 0 || c->mute != prev.mute) {
            if (run->on("SORVANT_MIDILAYER")) layered.push_back(c);
            else
                left_out.push_back(c->where + ": a MIDI item that starts with the one ahead of it, or overlaps one of "
                                              "the other mute state: left out");
            continue;
        }
        skip(c->where, cut_at(run->options, prev, *c, cut), DIFF);
        keep.push_back(c);
    }
    if (keep.empty()) return false;

    // ---- names ----
    std::set<std::string> audio_names;
    for (const TrackRec& t : tracks) audio_names.insert(t.name);
    auto taken = [&](const std::string& s) { return midi_names.count(s) != 0 || audio_names.count(s) != 0; };
    std::string name = tr.name;
    if (!tr.items.empty() || taken(name)) {
        const std::string base = name + " MIDI";
        name = base;
        for (int i = 2; taken(name); ++i) name = base + " " + std::to_string(i);
        if (!tr.items.empty())
            notes.push_back(tr.where + ": it holds audio items and MIDI items; a Pro Tools track holds one kind, so the "
                                       "MIDI items are on a track of their own, " +
                            repr_text(name));
    }
    midi_names.insert(name);
    std::set<std::string> used;
    for (const MidiTrackRec& m : midi_tracks)
        for (const MidiClip& c : m.clips) used.insert(c.name);
    auto name_clips = [&](const std::vector<MidiClip*>& list, const std::string& track) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string base = list[i]->label.empty() ? track + cfmt("-%02zu", i + 1) : list[i]->label;
            std::string cand = base;
            for (int k = 2; used.count(cand); ++k) cand = base + "." + std::to_string(k);
            list[i]->name = cand;
            used.insert(cand);
        }
    };
    auto copies = [](const std::vector<MidiClip*>& list) {
        std::vector<MidiClip> v;
        v.reserve(list.size());
        for (const MidiClip* c : list) v.push_back(*c);
        return v;
    };
    name_clips(keep, name);

    // ---- the track's own record ----
    MidiTrackRec rec;
    rec.n = tr.n;
    rec.name = name;
    rec.where = tr.where;
    rec.clips = copies(keep);
    if (set_text(tr.instrument)) rec.inst = tr.instrument;
    rec.midimute = tr.mute && !rec.inst;
    rec.patch = plan_patch(tr, clips, keep);
    if (tr.items.empty()) rec.amode = tr.amode;
    if (rec.inst) {
        auto sh = std::make_shared<TrackRec>();
        sh->where = tr.where;
        sh->vol = tr.vol;
        sh->pan = tr.pan;
        sh->panmode = tr.panmode;
        sh->dual = tr.dual;
        sh->width = 2;
        sh->name = name;
        sh->mute = tr.mute;
        sh->k = 1.0;
        sh->n = tr.n;
        const bool alone = tr.items.empty();
        if (tr.panenv && !tr.panenv->empty() && alone)
            skip(tr.where, "pan envelope on a track that becomes an instrument track: not written");
        if (tr.dualenv && !tr.dualenv->empty() && alone) {
            sh->dualenv = std::move(tr.dualenv);
            tr.dualenv.reset();
        }
        if (tr.volenv && !tr.volenv->pts.empty()) {
            sh->volenv = tr.volenv;
            if (alone) tr.volenv.reset();
        }
        if (tr.muteenv && !tr.muteenv->empty()) {
            sh->muteenv = tr.muteenv;
            if (alone) tr.muteenv.reset();
        }
        read_mix(*sh);
        rec.src = sh;
        if (tr.mainoff && alone && run->on("SORVANT_INSTOFF")) {
            rec.mainoff = tr.mainoff;
            rec.infolder = tr.infolder;
        }
        rec.mix = sh->mix;
        rec.mute = sh->mute;
        rec.vauto = in_ticks(sh->vauto);
        rec.mauto = in_ticks(sh->mauto);
        if (sh->pauto2 && !sh->pauto2->empty()) {
            rec.pauto2.emplace();
            for (const auto& [side, lane] : *sh->pauto2) (*rec.pauto2)[side] = *in_ticks(lane);
        }
    }
    const bool midimute = rec.midimute;
    midi_tracks.push_back(std::move(rec));

    // ---- MIDI layer tracks: each clip in the first lane it fits ----
    std::stable_sort(layered.begin(), layered.end(),
                     [](const MidiClip* a, const MidiClip* b) { return a->start < b->start; });
    std::vector<std::vector<MidiClip*>> lanes;
    for (MidiClip* c : layered) {
        auto fits = std::find_if(lanes.begin(), lanes.end(), [&](const std::vector<MidiClip*>& l) {
            return l.back()->start + l.back()->length <= c->start;
        });
        if (fits == lanes.end()) lanes.push_back({c});
        else fits->push_back(c);
    }
    for (std::size_t j = 0; j < lanes.size(); ++j) {
        int number = static_cast<int>(j) + 2;
        std::string lname = held_name(name, cfmt(".L%d", number));
        while (taken(lname)) lname = held_name(name, cfmt(".L%d", ++number));
        midi_names.insert(lname);
        name_clips(lanes[j], lname);
        MidiTrackRec L;
        L.n = tr.n;
        L.name = lname;
        L.where = tr.where + ", its MIDI layer track " + repr_text(lname);
        L.clips = copies(lanes[j]);
        L.midimute = midimute;
        L.layer_of = name;
        std::vector<std::string> shown;
        bool muted = false;
        for (std::size_t i = 0; i < lanes[j].size(); ++i) {
            if (i < 6) shown.push_back(lanes[j][i]->name);
            muted = muted || lanes[j][i]->mute;
        }
        notes.push_back(tr.where +
                        cfmt(": %zu MIDI item(s) that start with the one ahead of them or overlap one of the other "
                             "mute state (",
                             lanes[j].size()) +
                        common::join(shown, ", ") + (lanes[j].size() > 6 ? " ..." : "") +
                        ") are on a MIDI LAYER track " + repr_text(lname) + " right after it" +
                        (muted ? ", its clips MUTED as the items are" : "") +
                        ". REAPER plays every MIDI item of a track together; a Pro Tools track holds one clip at a "
                        "place");
        midi_tracks.push_back(std::move(L));
    }
    return true;
}

std::optional<int> Plan::plan_patch(const TrackRec& tr, const std::vector<MidiClip*>& clips,
                                    const std::vector<MidiClip*>& keep) {
    std::vector<const MidiClip*> sounding;
    std::vector<std::pair<const MidiClip*, const MidiProg*>> evs;
    long long muted = 0;
    for (const MidiClip* c : clips) {
        if (c->mute) {
            muted += static_cast<long long>(c->progs.size());
            continue;
        }
        sounding.push_back(c);
        for (const MidiProg& p : c->progs) evs.emplace_back(c, &p);
    }
    if (muted > 0)
        notes.push_back(tr.where + cfmt(": %lld program change(s) in muted MIDI item(s): not written (REAPER does not "
                                        "play them)",
                                        muted));
    if (evs.empty()) return std::nullopt;
    std::set<int> programs, chans;
    long long after = 0, ahead = 0;
    for (const auto& [c, p] : evs) {
        programs.insert(p->program);
        chans.insert(p->channel);
        after += p->tick > 0;
        ahead += p->tick < 0;
    }
    auto listed = [](const std::set<int>& v) {
        std::vector<std::string> s;
        for (int x : v) s.push_back(std::to_string(x + 1));
        return common::join(s, ", ");
    };
    // Every reason that holds is named, so the line is true of each program change it counts.
    std::vector<std::string> why;
    if (programs.size() > 1)
        why.push_back(cfmt("they are of %zu programs (", programs.size()) + listed(programs) +
                      ") and a Pro Tools track holds one");
    if (after > 0) why.push_back(cfmt("%lld of them lie(s) after the first tick of an item", after));
    if (ahead > 0) why.push_back(cfmt("%lld of them lie(s) ahead of an item's start, where REAPER does not play", ahead));
    if (sounding.front()->progs.empty())
        why.emplace_back("the track's earliest item holds none, and Pro Tools sends a track's patch when play starts");
    if (std::any_of(sounding.begin(), sounding.end(), [](const MidiClip* c) { return c->progs.size() > 1; }))
        why.emplace_back("an item holds more than one");
    if (std::any_of(evs.begin(), evs.end(), [&](const auto& e) {
            return std::find(keep.begin(), keep.end(), e.first) == keep.end();
        }))
        why.emplace_back("an item that holds one is left out");
    if (!why.empty()) {
        skip(tr.where,
             cfmt("MIDI items: %zu program change(s) (not written: ", evs.size()) + common::join(why, "; ") + ")");
        return std::nullopt;
    }
    const int prog = *programs.begin();
    notes.push_back(tr.where +
                    cfmt(": its %zu MIDI item(s) hold a program change to program %d at their first tick (%zu of "
                         "them): written as the track's patch, which Pro Tools sends when play starts",
                         sounding.size(), prog + 1, evs.size()) +
                    (chans == std::set<int>{0}
                         ? std::string()
                         : "; on channel " + listed(chans) + " in the project (a Pro Tools track sends on its output's "
                                                             "channel)"));
    return prog;
}

void Plan::note_midiout() {
    if (run->off("SORVANT_MIDIOUT")) return;
    for (const MidiTrackRec& m : midi_tracks)
        if (set_text(m.inst) && set_text(m.inst_shown))
            notes.push_back(cfmt("track %d ", m.n) + repr_text(m.name) + ": its MIDI output is its instrument, " +
                            *m.inst_shown + " (as Pro Tools sets it when an instrument is put on a track)");
}

void Plan::plan_midi_routes() {
    midi_routes.emplace();
    std::set<int> done;
    std::map<int, std::vector<int>> routed_to;
    const bool routes_on = run->on("SORVANT_MIDIROUTE");

    // ---- receives that carry MIDI ----
    for (const MidiRecv& r : midi_recvs) {
        const auto sm = std::find_if(midi_tracks.begin(), midi_tracks.end(),
                                     [&](const MidiTrackRec& m) { return m.n == r.src; });
        if (sm == midi_tracks.end()) continue;
        const auto dm = std::find_if(midi_tracks.begin(), midi_tracks.end(),
                                     [&](const MidiTrackRec& m) { return m.n == r.n && set_text(m.inst); });
        const bool dsts = dm != midi_tracks.end();
        std::optional<std::string> why;
        if (!routes_on) why = "its MIDI routing is not written by this tool here";
        else if (!dsts || !set_text(dm->inst_shown)) why = "the receiving track holds no instrument that is written";
        else if (set_text(sm->inst))
            why = "the sending track has an instrument of its own (a Pro Tools track has one MIDI output)";
        else if (r.field != "0")
            why = "the receive maps MIDI channels (" + r.field + "; only all channels as they are is written)";
        else if (done.count(r.src))
            why = "the sending track already feeds another instrument (a Pro Tools track has one MIDI output)";
        if (why) {
            const auto fx = track_fx.find(r.n);
            if ((fx != track_fx.end() && fx->second != 0) || dsts)
                skip(r.where, cfmt("it receives MIDI from track %d ", r.src) + repr_text(sm->name) +
                                  ": in REAPER that track's MIDI items also play what is on THIS track. Not written (" +
                                  *why + "): in the session " + repr_text(sm->name) + " plays only its own track");
            continue;
        }
        done.insert(r.src);
        midi_routes->emplace_back(sm->name, dm->name);
        routed_to[r.n].push_back(r.src);
        const std::string bare = cfmt("receive from track %d", r.src);
        for (std::size_t i = not_written.size(); i-- > 0;) {
            const auto& [w, what] = not_written[i];
            if (w == r.where && (what == bare || what.starts_with(bare + ":"))) take_back(i);
        }
        notes.push_back(cfmt("track %d ", r.src) + repr_text(sm->name) +
                        cfmt(": its MIDI items also play the instrument on track %d ", r.n) + repr_text(dm->name) +
                        " (REAPER routes its MIDI there): its MIDI output is that instrument, " + *dm->inst_shown +
                        ", as Pro Tools sets a MIDI track that plays another track's instrument");
    }

    // ---- MIDI layer tracks of instrument tracks ----
    for (const MidiTrackRec& lm : midi_tracks) {
        if (!lm.layer_of) continue;
        const auto mm = std::find_if(midi_tracks.begin(), midi_tracks.end(),
                                     [&](const MidiTrackRec& m) { return m.name == *lm.layer_of; });
        if (mm == midi_tracks.end() || !set_text(mm->inst)) continue;
        if (!set_text(mm->inst_shown) || !routes_on) {
            skip(lm.where, "its MIDI output: NOT written (the instrument of " + repr_text(mm->name) +
                               " is not written), so its clips sound nowhere in the session");
            continue;
        }
        midi_routes->emplace_back(lm.name, mm->name);
        notes.push_back(lm.where + ": its MIDI output is the instrument of " + repr_text(mm->name) + ", " +
                        *mm->inst_shown + ", so its clips play that instrument as the items do in REAPER");
    }

    // ---- aux tracks that were to carry MIDI only ----
    for (const AuxCand& c : aux_cands) {
        const auto routed = routed_to.find(c.n);
        if (!c.name.ends_with(" Aux") || routed == routed_to.end() || c.recvs.size() != routed->second.size()) continue;
        std::erase_if(not_made, [&](const NotMade& m) { return m.n == c.n && m.name == c.name; });
        const std::string* w = where_of.find(c.n);
        if (w && !w->empty())
            for (std::size_t i = notes.size(); i-- > 0;)
                if (notes[i].starts_with(*w + ": it takes ") && notes[i].find(c.name) != std::string::npos) drop_note(i);
        notes.push_back(cfmt("track %d: its %zu receive(s) carry MIDI only and are written as MIDI outputs (above): no "
                             "aux track ",
                             c.n, c.recvs.size()) +
                        repr_text(c.name) + " is made");
    }
}

}  // namespace sorvant
