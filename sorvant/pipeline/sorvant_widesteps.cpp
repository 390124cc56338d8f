// The wide tracks' steps: the two pan knobs of each mono track that an insert makes stereo, the
// surround bus of each wide track that is heard with its two mono returns, then each wide track
// with its clips, read back.
#include <algorithm>
#include <map>

#include "common/text.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/pipeline/sorvant_timesteps.hpp"
#include "sorvant/session/stripvalues.hpp"
#include "sorvant/writers/routing/addbus.hpp"
#include "sorvant/writers/routing/addreturns.hpp"
#include "sorvant/writers/tracks/addwide.hpp"
#include "sorvant/writers/mix/balsplit.hpp"
#include "sorvant/writers/routing/clearout.hpp"

namespace sorvant {

using common::cfmt;
using common::repr_text;

void Pipeline::wide_buses() {
    std::map<std::string, int> made;
    for (auto& w : plan->wides) {
        if (w.returns.empty()) continue;
        const std::string kind = w.nch == 8 ? "7.1" : "5.1";
        const int k = ++made[kind];
        const Bytes name = k == 1 ? kind : kind + cfmt(" (%d)", k);
        auto [fresh, info] = w.nch == 8 ? addbus::add_bus71(raw, name) : addbus::add_bus51(raw, name);
        raw = std::move(fresh);
        if (w.sub.empty()) {
            w.bus = WideBus{info.place, info.id, info.name, std::nullopt};
        } else {
            const addbus::NewPath& sub = info.sub(w.sub);
            w.bus = WideBus{sub.place, sub.id, sub.name, info.id};
        }
        std::vector<addbus::Return> specs;
        for (const auto& r : w.returns) specs.push_back(addbus::Return{Bytes(r.name), info.sub(r.suffix).name, r.pan, r.fader, w.mute});
        auto [with_returns, lines] = addbus::add_returns(raw, specs);
        raw = std::move(with_returns);
        for (const auto& l : info.log) mlog.push_back("addbus: " + l);
        for (const auto& l : lines) mlog.push_back("addbus: " + l);
        if (w.clear) {
            auto [out, log] = clearout::clear_outputs(raw, {Bytes(w.returns[0].name), Bytes(w.returns[1].name)});
            raw = std::move(out);
            for (const auto& l : log) mlog.push_back("clearout: " + l);
        }
    }
    // The returns' sends, each a mono send from its aux track.
    for (auto& a : plan->auxes)
        for (const SendEntry& s : a.sends)
            if (s.viawide) write_send(a, s, true);
}

void Pipeline::widened_knobs() {
    std::vector<const TrackRec*> widened;
    for (const auto& t : plan->tracks)
        if (t.widened) widened.push_back(&t);
    if (widened.empty()) return;
    ptxtree::TreePtr tree = balsplit::load(raw);
    const tracktable::Tracks T = tracktable::read_tracks(*tree);
    for (const TrackRec* t : widened) {
        const Bytes name(t->name);
        const auto e = std::find_if(T.tracks.begin(), T.tracks.end(), [&](const auto& x) { return x.name == name; });
        if (e == T.tracks.end() || e->kind != 0 || e->width != 1)
            throw Refuse(common::repr(name) + " is not a mono audio track: its insert was to make it stereo");
        const std::string what = "track " + common::repr(name);
        const stripvalues::Places F = stripvalues::strip_fields(*T.strips[static_cast<std::size_t>(e - T.tracks.begin())], what,
                                                      std::vector<std::string>{"pan", "panr"});
        if (stripvalues::read_value(F, "pan", what) != 0 || stripvalues::read_value(F, "panr", what) != 0)
            throw Refuse(common::repr(name) + " does not hold a mono strip's pans, 0 and 0");
        const auto [l, r] = t->wide_knobs.value_or(std::make_pair(-100, 100));
        stripvalues::write_value(F, "pan", l);
        stripvalues::write_value(F, "panr", r);
        mlog.push_back("track " + repr_text(t->name) + cfmt(": a mono strip after an insert of two outputs: pan knobs %d and %d", l, r));
    }
    ptxtree::Findings ignored;
    raw = ptxtree::scramble(tree->serialize(&ignored));
}

void Pipeline::wide_tracks() {
    for (const auto& w : plan->wides) {
        const FileRec& rec = *plan->wide_files.find(w.file);
        std::optional<addwide::Output> out;
        if (w.bus)
            out = addwide::Output{static_cast<unsigned>(w.bus->place), w.bus->id, w.bus->name, w.bus->bus_id.value_or("")};
        auto [with_track, tlog] = addwide::add_track(raw, Bytes(w.name), w.nch, out);
        raw = std::move(with_track);
        mlog.push_back("addwide: " + w.format + " track " + repr_text(w.name) + ", the session's last track");
        for (const auto& l : tlog.changed) mlog.push_back("addwide: " + l);

        std::vector<addwide::PartSpec> parts;
        std::size_t places = 0;
        for (const auto& p : w.parts) {
            parts.push_back(addwide::PartSpec{Bytes(p.name), p.src, p.len, p.places});
            places += p.places.size();
        }
        addclip::Wav wav = addwide::wide_wav(rec.copy);
        if (const auto name = whole_name(rec)) wav.stem = *name;
        auto [with_clips, clog] = addwide::add_clips(raw, Bytes(w.name), wav, parts);
        raw = std::move(with_clips);
        for (const auto& l : clog.changed) mlog.push_back("addwide: " + l);

        const addwide::Listing got = addwide::read(raw);
        const auto e = std::find_if(got.begin(), got.end(), [&](const auto& t) { return t.first == Bytes(w.name); });
        bool held = e != got.end() && e->second.size() == static_cast<std::size_t>(w.nch);
        if (held)
            for (const auto& playlist : e->second) held = held && playlist.size() == places;
        if (!held)
            throw Refuse("the written session, read back, does not hold the wide track " + repr_text(w.name) +
                         cfmt(" with its clips on each of its %d playlists", w.nch));
    }
    raw = timesteps::tick_wides(*plan, std::move(raw), mlog);
}

}  // namespace sorvant
