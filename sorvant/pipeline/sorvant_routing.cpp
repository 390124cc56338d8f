// The routing steps of the session writer pipeline: the buses beyond the empty session's that
// the aux tracks use, the aux tracks themselves, the sends into them with their automation (the
// aux step file written after the last), and each aux track's own fader, knobs, mute and
// automation. Every step works on the working bytes in memory and reads its result back.
#include <algorithm>
#include <set>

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
    for (std::size_t i = 13; i < p.aux_buses.size(); ++i) {
        if (!used.count(p.aux_buses[i])) continue;
        auto [fresh, info] = addbus::add_bus2(raw, Bytes(p.aux_buses[i]));
        raw = std::move(fresh);
        for (const auto& l : info.log) mlog.push_back("addbus: " + l);
    }
    for (const auto& a : p.auxes) {
        workdirs::check_stop();
        auto [fresh, info] = addaux::add_aux(raw, Bytes(a.name), 2);
        raw = std::move(fresh);
        mlog.push_back("addaux: stereo aux track " + repr_text(a.name) + ", the session's last track");
        for (const auto& l : info.changed) mlog.push_back("addaux: " + l);
    }
}

int Pipeline::write_send(AuxRec& a, const SendEntry& s, bool build) {
    workdirs::check_stop();
    const bool first = !a.fed;
    a.fed = true;
    ptxtree::TreePtr tree = round_trip(raw, build    ? "the session with its balance builds does not round-trip through the "
                                                       "index model"
                                            : s.inst ? "the session with its instrument tracks does not round-trip through "
                                                       "the index model"
                                                     : "the session with its aux track does not round-trip through the "
                                                       "index model");
    addsend::SendLog info;
    addsend::SendOptions o;
    o.pre = s.pre;
    o.mute = s.mute;
    o.pan = s.pan;
    // A send from a build's mono aux track is a mono send; one from a mono track that an insert
    // makes stereo is a stereo send.
    if (!build) o.pans = s.knobs;
    o.wide = !build && std::any_of(plan->tracks.begin(), plan->tracks.end(),
                                   [&](const TrackRec& t) { return t.widened && t.name == s.track; });
    addsend::add_send(*tree, Bytes(s.track), Bytes(a.bus), first ? std::optional<Bytes>(Bytes(a.name)) : std::nullopt,
                      s.level ? std::optional<int>(s.level) : std::nullopt, info, o);
    raw = written(*tree);
    for (const auto& l : info.changed) mlog.push_back("addsend: " + l);
    ptxtree::TreePtr back = ptxtree::tree_of(raw);
    const auto [got, input] = addsend::read_back(*back, info.ti, info.ai);
    ptxtree::keep(raw, back);
    const addsend::Sent want{info.slot, static_cast<unsigned>(info.n), info.pid, Bytes(a.bus), s.level};
    if (std::find(got.begin(), got.end(), want) == got.end())
        throw Refuse((build    ? "the send from the build's aux track "
                      : s.inst ? "the send from the instrument track "
                               : "the send from ") +
                     repr_text(s.track) +
                     ", read back, is " + sends_text(got));
    if (first && !(input && *input == addsend::Input{Bytes(a.bus), info.pid, 2}))
        throw Refuse("the aux track's input, read back, is " +
                     (input ? addsend::input_text(*input) : std::string("None")));
    if (!s.inst && (s.vauto || s.mauto)) {
        auto [fresh, log] = setauto::set_send(raw, Bytes(s.track), info.slot, s.vauto, s.mauto, s.ticks);
        raw = std::move(fresh);
        for (const auto& l : log) mlog.push_back("setauto: " + l);
    }
    return info.slot;
}

void Pipeline::sends() {
    Plan& p = *plan;
    if (p.auxes.empty()) return;
    // A second run of the steps (after the held session was dropped) begins with no input set.
    for (auto& a : p.auxes) a.fed = false;
    for (auto& a : p.auxes)
        for (const SendEntry& s : a.sends)
            if (!s.inst && !s.viabuild && !s.viawide) write_send(a, s, false);
    ++step;
    common::write_file(work_file(step, "-aux.zud"), raw);
}

void Pipeline::build_sends() {
    for (auto& a : plan->auxes)
        for (const SendEntry& s : a.sends)
            if (s.viabuild) write_send(a, s, true);
}

void Pipeline::aux_strips() {
    for (const AuxRec& a : plan->auxes) {
        const bool knobs = a.knobs.has_value();
        if (!(a.vol != 0 || a.mute || a.vauto || a.mauto || (a.pauto2 && !a.pauto2->empty()) || knobs)) continue;
        workdirs::check_stop();
        ptxtree::TreePtr tree = round_trip(raw, "the session with its aux tracks does not round-trip through the index model");
        ptxtree::Block* strip = aux_strip(*tree, a.name);
        const std::string label = "aux " + repr_text(a.name);
        const stripvalues::Places F = stripvalues::strip_fields(*strip, label);
        if (a.vol != 0) stripvalues::write_value(F, "vol", a.vol);
        if (knobs) {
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
        raw = written(*tree);
        const ptxtree::TreePtr back = ptxtree::tree_of(raw);
        const ptxtree::Block* bs = aux_strip(*back, a.name);
        const auto state = stripvalues::strip_state(*bs, 2, "aux");
        if (std::get<0>(state) != a.vol)
            throw Refuse("the aux track " + repr_text(a.name) + ", read back, holds fader " +
                         cfmt("(%d, %d, %d)", std::get<0>(state), std::get<1>(state), std::get<2>(state)));
        if (knobs) {
            const stripvalues::Places K = stripvalues::strip_fields(*bs, label, std::vector<std::string>{"pan", "panr"});
            const std::pair<int, int> got{stripvalues::read_value(K, "pan", "aux"), stripvalues::read_value(K, "panr", "aux")};
            if (got != *a.knobs)
                throw Refuse("the aux track " + repr_text(a.name) + ", read back, holds knobs other than " +
                             cfmt("(%d, %d)", a.knobs->first, a.knobs->second));
        }
        mlog.push_back("setmix's places on the aux " + repr_text(a.name) + ": fader " + stripvalues::fmt_vol(a.vol) +
                       (a.mute ? ", MUTED" : "") +
                       (knobs ? cfmt(", knobs %+d and %+d", a.knobs->first, a.knobs->second) : std::string()));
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
