// The routing steps of the session writer pipeline: the buses beyond the empty session's that
// the aux tracks use, the aux tracks themselves, the sends into them with their automation (the
// aux step file written after the last), and each aux track's own fader, knobs, mute and
// automation. Every step works on the working bytes in memory and reads its result back; where
// the session is held in memory, a step's items go into one tree and are read back together.
#include <algorithm>
#include <set>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/files/workdirs.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/session/stripvalues.hpp"
#include "sorvant/writers/tracks/addaux.hpp"
#include "sorvant/writers/routing/addbus.hpp"
#include "sorvant/writers/routing/addsend.hpp"
#include "sorvant/writers/mix/setauto.hpp"

namespace sorvant {

using common::cfmt;
using common::repr_text;

namespace {

// The working bytes parsed, their coverage checked and their offset index rebuilt from its
// model, refused with `sentence` unless they come out as they went in.
ptxtree::TreePtr round_trip(const Bytes& raw, const std::string& sentence) {
    ptxtree::TreePtr tree = ptxtree::tree_of(raw);
    tree->coverage();
    blocks::index_install(*tree, blocks::index_model(*tree));
    if (tree->to_file_bytes() != raw) throw Refuse(sentence);
    return tree;
}

Bytes written(ptxtree::Tree& tree) {
    ptxtree::Findings ignored;
    return ptxtree::scramble(tree.serialize(&ignored));
}

std::string sends_text(const std::vector<addsend::Sent>& v) {
    std::string s = "[";
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + addsend::sent_text(v[i]);
    return s + "]";
}

// The aux's strip: the strip of the first track of its name.
ptxtree::Block* aux_strip(const ptxtree::Tree& tree, const std::string& name) {
    const addsend::Tracks T = addsend::read_tracks(tree);
    for (std::size_t i = 0; i < T.tracks.size(); ++i)
        if (T.tracks[i].name == name) {
            if (T.strips[i]->ctype != 0x261e) throw Refuse(repr_text(name) + " is not an aux strip");
            return T.strips[i];
        }
    throw Refuse(repr_text(name) + " is not an aux strip");
}

}  // namespace

void Pipeline::buses_and_auxes() {
    Plan& p = *plan;
    std::set<std::string> used;
    for (const auto& a : p.auxes)
        if (!a.bus.empty()) used.insert(a.bus);
    // A balance build past the empty session's buses needs its bus too.
    for (const auto& t : p.tracks)
        if (t.balsplit) used.insert(t.balsplit->bus);
    std::vector<std::pair<Bytes, std::string>> buses;
    for (std::size_t i = 13; i < p.aux_buses.size(); ++i)
        if (used.count(p.aux_buses[i])) buses.emplace_back(p.aux_buses[i], "2");
    auto bus_said = [&](const addbus::Result& info) {
        for (const auto& l : info.log) mlog.push_back("addbus: " + l);
    };
    auto aux_said = [&](const AuxRec& a, const addaux::Info& info) {
        mlog.push_back("addaux: stereo aux track " + repr_text(a.name) + ", the session's last track");
        for (const auto& l : info.changed) mlog.push_back("addaux: " + l);
    };
    // Every aux track draws its GUIDs from the digest of the session as the aux tracks began,
    // so nothing one writes depends on the bytes the one before it left.
    if (literal) {
        for (const auto& [name, width] : buses) {
            auto [fresh, info] = addbus::add_bus2(raw, name);
            raw = std::move(fresh);
            bus_said(info);
        }
        if (p.auxes.empty()) return;
        const Bytes seed = common::sha256(raw);
        for (const auto& a : p.auxes) {
            workdirs::check_stop();
            auto [fresh, info] = addaux::add_aux(raw, Bytes(a.name), 2, seed);
            raw = std::move(fresh);
            aux_said(a, info);
        }
        return;
    }
    if (buses.empty() && p.auxes.empty()) return;
    // On the session held in memory: the buses written on one tree and read back, then the aux
    // tracks on the tree that write settled, written once after the last.
    auto [s, added] = addbus::add_buses(raw, buses);
    Bytes().swap(raw);
    for (const auto& info : added) bus_said(info);
    // The aux tracks seed from the digest the buses' write began; no step after them seeds from
    // the session's digest.
    s.digest_ahead = false;
    std::vector<Bytes> names;
    for (const auto& a : p.auxes) names.emplace_back(a.name);
    const std::vector<addaux::Info> made = addaux::add_auxes(s, names, 2, [] { workdirs::check_stop(); });
    for (std::size_t i = 0; i < made.size(); ++i) aux_said(p.auxes[i], made[i]);
    raw = s.take_raw();
    // The sends parse no session of their own: they prove this tree round-trips to the bytes.
    ptxtree::keep(raw, std::move(s.tree));
}

namespace {

// The sentence of a session that does not round-trip before a send is written into it.
const char* send_round_trip(const SendEntry& s, bool build) {
    return build    ? "the session with its balance builds does not round-trip through the index model"
           : s.inst ? "the session with its instrument tracks does not round-trip through the index model"
                    : "the session with its aux track does not round-trip through the index model";
}

}  // namespace

Pipeline::SendDue Pipeline::put_send(ptxtree::Tree& tree, AuxRec& a, const SendEntry& s, bool build,
                                     const std::vector<addsend::PathEntry>* paths) {
    workdirs::check_stop();
    SendDue due{&a, &s, build, !a.fed, {}};
    a.fed = true;
    addsend::SendOptions o;
    o.pre = s.pre;
    o.mute = s.mute;
    o.pan = s.pan;
    // A send from a build's mono aux track is a mono send; one from a mono track that an insert
    // makes stereo is a stereo send.
    if (!build) o.pans = s.knobs;
    o.wide = !build && std::any_of(plan->tracks.begin(), plan->tracks.end(),
                                   [&](const TrackRec& t) { return t.widened && t.name == s.track; });
    addsend::add_send(tree, Bytes(s.track), Bytes(a.bus), due.first ? std::optional<Bytes>(Bytes(a.name)) : std::nullopt,
                      s.level ? std::optional<int>(s.level) : std::nullopt, due.info, o, paths);
    due.info.slot_block = nullptr;
    for (const auto& l : due.info.changed) mlog.push_back("addsend: " + l);
    return due;
}

void Pipeline::sends_written(ptxtree::Tree& tree, const std::vector<SendDue>& due) {
    raw = written(tree);
    ptxtree::TreePtr back = ptxtree::tree_of(raw);
    for (const SendDue& d : due) {
        const AuxRec& a = *d.aux;
        const SendEntry& s = *d.send;
        const addsend::SendLog& info = d.info;
        const auto [got, input] = addsend::read_back(*back, info.ti, info.ai);
        const addsend::Sent want{info.slot, static_cast<unsigned>(info.n), info.pid, Bytes(a.bus), s.level};
        if (std::find(got.begin(), got.end(), want) == got.end())
            throw Refuse((d.build  ? "the send from the build's aux track "
                          : s.inst ? "the send from the instrument track "
                                   : "the send from ") +
                         repr_text(s.track) + ", read back, is " + sends_text(got));
        if (d.first && !(input && *input == addsend::Input{Bytes(a.bus), info.pid, 2}))
            throw Refuse("the aux track's input, read back, is " +
                         (input ? addsend::input_text(*input) : std::string("None")));
    }
    ptxtree::keep(raw, back);
}

void Pipeline::send_automation(const SendEntry& s, int slot) {
    if (s.inst || !(s.vauto || s.mauto)) return;
    auto [fresh, log] = setauto::set_send(raw, Bytes(s.track), slot, s.vauto, s.mauto, s.ticks);
    raw = std::move(fresh);
    for (const auto& l : log) mlog.push_back("setauto: " + l);
}

int Pipeline::write_send(AuxRec& a, const SendEntry& s, bool build) {
    workdirs::check_stop();
    ptxtree::TreePtr tree = round_trip(raw, send_round_trip(s, build));
    const SendDue due = put_send(*tree, a, s, build);
    sends_written(*tree, {due});
    send_automation(s, due.info.slot);
    return due.info.slot;
}

void Pipeline::write_sends(const std::vector<std::pair<AuxRec*, const SendEntry*>>& list, bool build) {
    if (literal) {
        for (const auto& [a, s] : list) write_send(*a, *s, build);
        return;
    }
    // On one tree: the sends up to one with automation (which writes on the session's bytes) or
    // the last, written once and read back together. A send leaves the offset index as it was:
    // the tree round-trips through the index model for every send after the first as for it.
    for (std::size_t k = 0; k < list.size();) {
        workdirs::check_stop();
        ptxtree::TreePtr tree = round_trip(raw, send_round_trip(*list[k].second, build));
        std::vector<SendDue> due;
        const std::vector<addsend::PathEntry> paths = addsend::read_paths(*tree);
        while (k < list.size()) {
            const SendEntry& s = *list[k].second;
            due.push_back(put_send(*tree, *list[k].first, s, build, &paths));
            ++k;
            if (!s.inst && (s.vauto || s.mauto)) break;
        }
        sends_written(*tree, due);
        tree.reset();
        send_automation(*due.back().send, due.back().info.slot);
    }
}

void Pipeline::sends() {
    Plan& p = *plan;
    if (p.auxes.empty()) return;
    // A second run of the steps (after the held session was dropped) begins with no input set.
    for (auto& a : p.auxes) a.fed = false;
    std::vector<std::pair<AuxRec*, const SendEntry*>> list;
    for (auto& a : p.auxes)
        for (const SendEntry& s : a.sends)
            if (!s.inst && !s.viabuild && !s.viawide) list.emplace_back(&a, &s);
    write_sends(list, false);
    ++step;
    common::write_file(work_file(step, "-aux.zud"), raw);
}

void Pipeline::build_sends() {
    std::vector<std::pair<AuxRec*, const SendEntry*>> list;
    for (auto& a : plan->auxes)
        for (const SendEntry& s : a.sends)
            if (s.viabuild) list.emplace_back(&a, &s);
    write_sends(list, true);
}

namespace {

bool strip_written(const AuxRec& a) {
    return a.vol != 0 || a.mute || a.vauto || a.mauto || (a.pauto2 && !a.pauto2->empty()) || a.knobs.has_value();
}

// The aux's fader, knobs and mute written into its strip in the tree.
void put_strip(ptxtree::Tree& tree, const AuxRec& a) {
    ptxtree::Block* strip = aux_strip(tree, a.name);
    const stripvalues::Places F = stripvalues::strip_fields(*strip, "aux " + repr_text(a.name));
    if (a.vol != 0) stripvalues::write_value(F, "vol", a.vol);
    if (a.knobs) {
        stripvalues::write_value(F, "pan", a.knobs->first);
        stripvalues::write_value(F, "panr", a.knobs->second);
    }
    if (a.mute) {
        Bytes rec = F.rec->data;
        rec[5] = rec[91] = 1;
        F.rec->edit() = std::move(rec);
        const auto bodies = blocks::kids(strip, 0x261b);
        const auto outs = blocks::kids(bodies.at(0), 0x260d);
        const auto lanes = blocks::kids(outs.at(0), 0x260a);
        ptxtree::Raw* run = lanes.at(1)->parts.at(0).raw();
        Bytes d = run->data;
        d[26] = 1;
        d[27] = 0;
        run->edit() = std::move(d);
    }
}

// The aux's strip in the session read back: its fader and knobs as written.
void check_strip(const ptxtree::Tree& back, const AuxRec& a) {
    const ptxtree::Block* bs = aux_strip(back, a.name);
    const auto state = stripvalues::strip_state(*bs, 2, "aux");
    if (std::get<0>(state) != a.vol)
        throw Refuse("the aux track " + repr_text(a.name) + ", read back, holds fader " +
                     cfmt("(%d, %d, %d)", std::get<0>(state), std::get<1>(state), std::get<2>(state)));
    if (a.knobs) {
        const stripvalues::Places K =
            stripvalues::strip_fields(*bs, "aux " + repr_text(a.name), std::vector<std::string>{"pan", "panr"});
        const std::pair<int, int> got{stripvalues::read_value(K, "pan", "aux"), stripvalues::read_value(K, "panr", "aux")};
        if (got != *a.knobs)
            throw Refuse("the aux track " + repr_text(a.name) + ", read back, holds knobs other than " +
                         cfmt("(%d, %d)", a.knobs->first, a.knobs->second));
    }
}

bool has_automation(const AuxRec& a) { return a.vauto || a.mauto || (a.pauto2 && !a.pauto2->empty()); }

}  // namespace

void Pipeline::aux_strips() {
    std::vector<const AuxRec*> todo;
    for (const AuxRec& a : plan->auxes)
        if (strip_written(a)) todo.push_back(&a);
    // Each aux's strip written and read back, then its automation, which writes on the session's
    // bytes. Where the session is held in memory, the strips up to one with automation or the
    // last go into one tree, written once and read back together.
    for (std::size_t k = 0; k < todo.size();) {
        workdirs::check_stop();
        ptxtree::TreePtr tree = round_trip(raw, "the session with its aux tracks does not round-trip through the index model");
        std::vector<const AuxRec*> batch;
        while (k < todo.size()) {
            const AuxRec& a = *todo[k++];
            if (!batch.empty()) workdirs::check_stop();
            put_strip(*tree, a);
            batch.push_back(&a);
            if (literal || has_automation(a)) break;
        }
        raw = written(*tree);
        tree.reset();
        {
            const ptxtree::TreePtr back = ptxtree::tree_of(raw);
            for (const AuxRec* a : batch) {
                check_strip(*back, *a);
                mlog.push_back("setmix's places on the aux " + repr_text(a->name) + ": fader " + stripvalues::fmt_vol(a->vol) +
                               (a->mute ? ", MUTED" : "") +
                               (a->knobs ? cfmt(", knobs %+d and %+d", a->knobs->first, a->knobs->second) : std::string()));
            }
        }
        const AuxRec& a = *batch.back();
        auto take = [&](setauto::Result got) {
            raw = std::move(got.first);
            for (const auto& l : got.second) mlog.push_back("setauto: " + l);
        };
        const Bytes name(a.name);
        if (a.mauto) take(setauto::set_mute(raw, {setauto::LaneWant{name, a.mauto->first, a.mauto->second}}));
        const bool pans = a.pauto2 && !a.pauto2->empty();
        if (a.vauto) {
            std::optional<std::map<Bytes, setauto::PanSpec>> spec;
            if (pans) spec = std::map<Bytes, setauto::PanSpec>{{name, setauto::Knobs(*a.pauto2)}};
            take(setauto::set_volume(raw, {setauto::LaneWant{name, a.vauto->first, a.vauto->second}}, spec));
        } else if (pans) {
            take(setauto::set_pan(raw, {setauto::PanWant{name, setauto::Knobs(*a.pauto2)}}));
        }
    }
}

}  // namespace sorvant
