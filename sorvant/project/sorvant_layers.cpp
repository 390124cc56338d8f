// Layer tracks and the aux tracks a track is split over: the items one Pro Tools track
// cannot hold together go to layer tracks right after it; a layered track whose chain holds
// plug-ins sums its layers on an aux track; a track that takes receives and holds items gives
// its receives to an aux track beside it; a chain longer than ten inserts goes on over aux
// tracks in a row.
#include <algorithm>
#include <cmath>

#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_inserts.hpp"
#include "sorvant/project/sorvant_reading.hpp"

namespace sorvant {

using common::cfmt;
using common::repr_text;
using namespace reading;

namespace {

bool overlaps(const ItemRec& a, const ItemRec& b) { return a.pos < b.pos + b.len && b.pos < a.pos + a.len; }

bool present(const std::optional<Points>& p) { return p && !p->empty(); }

// A post-fader receive at unity, centre pan and the project's law from track n, of the kind.
Recv unity_receive(std::uint64_t id, int n, const char* kind) {
    return Recv{id, {std::to_string(n - 1), "0", "1", "0", "0", "0", "0", "0", "0", "-1", "0", "-1", kind}};
}

// Whether a written plug-in has a state for a one-channel track: only the Trim's is known here.
bool mono_state(const Insert& i) { return i.sig == TRIM_SIG; }

PartSaved saved_of(const TrackRec& t, bool named) {
    PartSaved s;
    s.n = t.n;
    s.layer = t.layer;
    s.vol = t.vol;
    s.pan = t.pan;
    s.panmode = t.panmode;
    s.dual = t.dual;
    s.mute = t.mute;
    s.volenv = t.volenv;
    s.muteenv = t.muteenv;
    s.mainoff = t.mainoff;
    if (named) {
        s.name = t.name;
        s.where = t.where;
    }
    s.panenv = t.panenv;
    return s;
}

// A part plays at unity, centred, with no envelope and no main output of its own into the aux
// track of the summed track n.
void make_part(TrackRec& t, int n, bool flat) {
    t.vol = 1.0;
    t.pan = 0.0;
    t.panmode = t.panmode == 6 ? 6 : 3;
    t.dual = {-1.0, 1.0};
    t.mute = false;
    t.volenv.reset();
    t.muteenv.reset();
    t.mainoff.reset();
    t.layerpart = n;
    t.clear = true;
    if (flat) t.panenv.reset();
}

}  // namespace

AuxCand aux_cand(const TrackRec& tr, int n, const std::string& name, const std::string& where) {
    AuxCand c;
    c.n = n;
    c.name = name;
    c.where = where;
    c.mute = tr.mute;
    c.vol = tr.vol;
    c.pan = tr.pan;
    c.own_law = tr.own_law;
    c.panmode = tr.panmode;
    c.dual = tr.dual;
    c.volenv = tr.volenv;
    c.muteenv = tr.muteenv;
    c.amode = tr.amode;
    return c;
}

// ---- the layer rule ----------------------------------------------------------------------------------------

std::vector<std::vector<ItemRec>> Plan::split_layers(const TrackRec& tr, std::vector<ItemRec> sorted) const {
    // Items that come in place order already keep their order under the stable sort.
    const auto by_place = [](const ItemRec& a, const ItemRec& b) {
        return std::make_pair(a.pos, -a.len) < std::make_pair(b.pos, -b.len);
    };
    if (!std::is_sorted(sorted.begin(), sorted.end(), by_place)) std::stable_sort(sorted.begin(), sorted.end(), by_place);
    if (sorted.empty()) return {{}};
    const auto chain = reaeq.find(tr.n);
    const bool exact_ok = chain == reaeq.end() || chain->second.second.empty() || layer_sum_ok(tr, tr.n);
    // A layer as places in sorted: its items, and those of them that end after the start of the
    // item being placed (the items come in place order, so an item that ends before one start
    // ends before every later one).
    struct Layer {
        std::vector<std::size_t> items;
        std::vector<std::size_t> live;
    };
    auto holds = [&](Layer& layer, const ItemRec& it) {
        std::erase_if(layer.live, [&](std::size_t k) { return sorted[k].pos + sorted[k].len <= it.pos; });
        const ItemRec* b = nullptr;
        for (std::size_t k : layer.live)
            if (overlaps(sorted[k], it)) {
                if (b) return false;
                b = &sorted[k];
            }
        if (!b) return true;
        return b->pos < it.pos && b->pos + b->len < it.pos + it.len &&
               (xfade_fits(run->options, *b, it, exact_ok) || cut || !fades);
    };
    std::vector<Layer> groups[2];
    const int width = sorted.front().channels;
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        const ItemRec& it = sorted[k];
        auto& group = groups[it.channels == width ? 0 : 1];
        auto home = std::find_if(group.begin(), group.end(), [&](Layer& l) { return holds(l, it); });
        if (home == group.end()) home = group.insert(group.end(), Layer{});
        home->live.push_back(k);
        home->items.push_back(k);
    }
    // The plan keeps each layer's items to the end of the conversion: no spare capacity.
    std::vector<std::vector<ItemRec>> layers;
    if (groups[0].size() == 1 && groups[1].empty() && sorted.capacity() == sorted.size()) {
        layers.push_back(std::move(sorted));
        return layers;
    }
    for (auto& group : groups)
        for (const Layer& l : group) {
            std::vector<ItemRec>& items = layers.emplace_back();
            items.reserve(l.items.size());
            for (std::size_t k : l.items) items.push_back(std::move(sorted[k]));
        }
    return layers;
}

std::vector<TrackRec> Plan::plan_layers(TrackRec& tr, std::set<std::string>& names, bool receives) {
    auto layers = split_layers(tr, std::move(tr.items));
    tr.items = std::move(layers.front());
    const int n = tr.n;
    const std::string name = tr.name, where = tr.where;
    std::vector<TrackRec> extra;
    for (std::size_t g = 1; g < layers.size(); ++g) {
        const int k = static_cast<int>(g) + 1;
        std::string lname = held_name(name, cfmt(".L%d", k));
        for (int j = k + 1; names.count(lname); ++j) lname = held_name(name, cfmt(".L%d", j));
        names.insert(lname);
        TrackRec L = tr;
        // A layer track plays its own items only: the track's playlists, lanes and other
        // kinds of item stay with the track.
        L.alts.reset();
        L.alt_lanes.clear();
        L.takemsgs.clear();
        L.flanes.reset();
        L.lane_recs.reset();
        L.midi.reset();
        L.wide.reset();
        L.fades.reset();
        for (ItemRec& it : layers[g])
            if (it.tick) it.tick = lname;
        L.name = lname;
        L.where = where + ", layer track " + repr_text(lname);
        L.items = std::move(layers[g]);
        L.layer = k;
        L.strip.comment.reset();
        std::vector<std::string> shown;
        for (std::size_t i = 0; i < L.items.size() && i < 6; ++i) shown.push_back(repr_text(L.items[i].asked));
        skip(where,
             cfmt("%zu item(s) of this track are on a LAYER track %s of the same settings, right after it: %s%s. REAPER "
                  "plays all the items of a track together (measured: they add up); a Pro Tools track plays one clip "
                  "at a place and files of one width",
                  L.items.size(), repr_text(lname).c_str(), joined(shown, ", ").c_str(),
                  L.items.size() > 6 ? " ..." : ""),
             FAITHFUL);
        extra.push_back(std::move(L));
    }
    const auto chain = reaeq.find(n);
    const bool has_chain = chain != reaeq.end() && !chain->second.second.empty();
    if (!extra.empty() && has_chain && !receives && run->on("SORVANT_LAYERAUX"))
        layer_sum(tr, extra, n, name, where, names);
    if (extra.empty() && !receives && !(tr.wide && !tr.wide->empty()) && run->on("SORVANT_CHAINAUX") &&
        chain_count(n) > 10)
        chain_split(tr, n, name, where, names);
    for (TrackRec& L : extra) {
        fit_playlist(L);
        name_items(L);
        L.width = L.items.front().channels;
        read_mix(L);
        const auto by_pos = [](const ItemRec& a, const ItemRec& b) { return a.pos < b.pos; };
        if (!std::is_sorted(L.items.begin(), L.items.end(), by_pos))
            std::stable_sort(L.items.begin(), L.items.end(), by_pos);
    }
    return extra;
}

// ---- the layer sum on an aux track --------------------------------------------------------------------------

bool Plan::law_measured() const {
    const double g = panlaw;
    const bool law = (panflags == 3 && (std::fabs(g - 0.7071312) < 0.0002 || std::fabs(g - 1) < 0.000001)) ||
                     (panflags == 0 && std::fabs(g - 0.7075) < 0.0006) ||
                     (panflags == 0 && std::fabs(g - 1) < 0.000001 && run->on("SORVANT_RECV_LAW1F0"));
    return law && (!depth || *depth == "3.0");
}

bool Plan::layer_sum_ok(const TrackRec& tr, int n) const {
    if (!law_measured()) return false;
    if (auto g = gflags.find(n); g != gflags.end())
        if (std::any_of(g->second.begin(), g->second.end(), [](std::int64_t w) { return w != 0; })) return false;
    if (present(tr.panenv) && !flat_pan(tr)) return false;
    if (tr.dualenv && !tr.dualenv->empty()) return false;
    if (tr.infolder) return false;
    if (folder_children.count(n)) return false;
    return !(tr.instrument && !tr.instrument->empty());
}

std::optional<double> Plan::flat_pan(const TrackRec& tr) const {
    if (!present(tr.panenv)) return std::nullopt;
    if (tr.panmode && *tr.panmode != 3) return std::nullopt;
    if (run->off("SORVANT_LAYERFLATPAN")) return std::nullopt;
    auto rounded = [](double v) { return std::round(v * 1e9) / 1e9; };
    const double first = rounded(tr.panenv->front().v);
    for (const Point& p : *tr.panenv)
        if (rounded(p.v) != first) return std::nullopt;
    return tr.panenv->front().v;
}

bool Plan::layer_sum(TrackRec& tr, std::vector<TrackRec>& extra, int n, const std::string& name,
                     const std::string& where, std::set<std::string>& names) {
    if (!layer_sum_ok(tr, n)) return false;
    std::string main = name + ".L1";
    while (names.count(main)) main += "_";
    names.insert(main);
    const std::size_t parts = extra.size() + 1;
    AuxCand c = aux_cand(tr, n, name, where);
    c.plugins = 0;
    c.restore.push_back(saved_of(tr, true));
    for (const TrackRec& L : extra) c.restore.push_back(saved_of(L, true));
    const std::optional<double> fp = flat_pan(tr);
    double pan = tr.pan;
    if (fp) {
        pan = std::clamp(tr.pan - *fp, -1.0, 1.0);
        notes.push_back(where + cfmt(": its pan envelope holds one value throughout: the summing aux track's pan is the "
                                     "knob less it, %+.0f%%",
                                     100 * pan));
    }
    c.what = cfmt("the sum of its %zu layer track(s)", parts);
    c.pan = pan;
    c.recvs = {unity_receive(next_recv_id++, n, "LAYER")};
    const auto chain = reaeq.find(n);
    c.fxcount = chain == reaeq.end() ? 0 : static_cast<int>(chain->second.second.size());
    c.mainoff = tr.mainoff;
    c.layersum = true;
    make_part(tr, n, fp.has_value());
    for (TrackRec& L : extra) make_part(L, n, fp.has_value());
    tr.name = main;
    tr.where = where + ", its own items as track " + repr_text(main);
    aux_cands.push_back(std::move(c));
    notes.push_back(where + cfmt(": its items are on %zu tracks (layers) and its chain holds plug-ins: the track's name, "
                                 "plug-ins, fader, pan and mute are on an AUX track %s, and the %zu tracks play into it "
                                 "at unity with no output of their own (in REAPER the items add up ahead of the "
                                 "plug-ins)",
                                 parts, repr_text(name).c_str(), parts));
    return true;
}

void Plan::layer_unsum(const AuxCand& c) {
    for (const PartSaved& s : c.restore) {
        auto t = std::find_if(tracks.begin(), tracks.end(),
                              [&](const TrackRec& r) { return r.n == s.n && r.layer == s.layer; });
        if (t == tracks.end()) continue;
        t->vol = s.vol;
        t->pan = s.pan;
        t->panmode = s.panmode;
        t->dual = s.dual;
        t->mute = s.mute;
        t->volenv = s.volenv;
        t->muteenv = s.muteenv;
        t->mainoff = s.mainoff;
        if (s.name) t->name = *s.name;
        if (s.where) t->where = *s.where;
        t->panenv = s.panenv;
        t->layerpart.reset();
        t->chainpart.reset();
        t->chainhops.clear();
        t->clear = false;
        read_mix(*t);
    }
    skip(c.where, c.chainsplit ? "its chain could not go on past ten inserts onto an aux track (no stereo bus was left): "
                                 "the track keeps its own output, and the plug-ins past the tenth insert are not written"
                               : "its parts could not be summed on an aux track (no stereo bus was left): each keeps its "
                                 "own output, and the plug-ins are not written");
}

// ---- the receive split -------------------------------------------------------------------------------------

void Plan::split_receives(TrackRec& tr, const std::vector<Recv>& recvs, const std::vector<LineRef>& skips,
                          const std::string& kind) {
    auto taken = [&](const std::string& s) {
        return s == tr.name || midi_names.count(s) ||
               std::any_of(tracks.begin(), tracks.end(), [&](const TrackRec& t) { return t.name == s; }) ||
               std::any_of(aux_cands.begin(), aux_cands.end(), [&](const AuxCand& a) { return a.name == s; });
    };
    std::string name = held_name(tr.name, " Aux");
    for (int k = 2; taken(name); ++k) name = held_name(tr.name, cfmt(" Aux %d", k));
    AuxCand c = aux_cand(tr, tr.n, name, tr.where);
    c.plugins = 0;
    c.what = cfmt("%zu receive(s) beside its own %s item(s)", recvs.size(), kind.c_str());
    c.recvs = recvs;
    c.skips = skips;
    c.split = true;
    // In a folder, or with its master send off, the aux track plays as the track does: into the
    // folder's track, or nowhere.
    const auto parent = folder_parent.find(tr.n);
    const auto on = main_on.find(tr.n);
    if (on != main_on.end() && !on->second) {
        skip(tr.where, main_off_words(tr.n, true) + " (its aux track " + repr_text(name) + " is written with its output on, so it "
                       "SOUNDS in the session)");
        c.mainoff = not_written.size() - 1;
    } else if (parent != folder_parent.end()) {
        skip(tr.where, cfmt("it is in the folder of track %d, and that folder is not written as a bus: its aux track ",
                            parent->second) +
                           repr_text(name) + " KEEPS its main output, so the parent's fader, mute and plug-ins do not "
                                             "act on what it receives in the session");
        c.mainoff = not_written.size() - 1;
        c.infolder = parent->second;
    }
    aux_cands.push_back(std::move(c));
    notes.push_back(tr.where + cfmt(": it takes %zu receive(s) and holds %s item(s) of its own; a Pro Tools aux track "
                                    "holds no clips, so its receives are on an aux track %s of the same fader, pan and "
                                    "mute, right after it",
                                    recvs.size(), kind.c_str(), repr_text(name).c_str()));
}

// ---- the chain split over aux tracks -----------------------------------------------------------------------

int Plan::chain_count(int n) const {
    const auto chain = reaeq.find(n);
    if (chain == reaeq.end()) return 0;
    int total = 0;
    for (const Insert& i : chain->second.second) {
        const bool refused = i.why && !i.why->empty();
        if (i.plug == "PLACE" || i.plug == "TAUGHT") total += 1;
        // A Dyn3 whose state was not read keeps its place as a placeholder, so it takes an insert.
        else if (i.plug == "GATE" || i.plug == "COMP")
            total += !refused || (i.why->starts_with(inserts::NOT_READ) && run->on("SORVANT_PLACEHOLDER")) ? 1 : 0;
        else if (i.plug == "Q3") total += refused ? 0 : 1;
        else if (!refused) total += static_cast<int>(i.eqs.size());
    }
    return total;
}

bool Plan::chain_split(TrackRec& tr, int n, const std::string& name, const std::string& where,
                       std::set<std::string>& names) {
    if (!layer_sum_ok(tr, n)) return false;
    const std::optional<double> fp = flat_pan(tr);
    const double p = fp ? std::clamp(tr.pan - *fp, -1.0, 1.0) : tr.pan;
    const bool plain_mode = !tr.panmode || *tr.panmode == 3;
    const int total = chain_count(n);
    if (plain_mode && std::fabs(p) > 1e-9) {
        const auto chain = reaeq.find(n);
        const bool stereo =
            std::any_of(tr.items.begin(), tr.items.end(), [](const ItemRec& it) { return it.channels != 1; }) ||
            (chain != reaeq.end() &&
             std::any_of(chain->second.second.begin(), chain->second.second.end(), [](const Insert& i) {
                 return i.plug == "TAUGHT" && !(i.why && !i.why->empty()) && !mono_state(i);
             }));
        if (stereo) {
            skip(where, cfmt("its chain takes %d inserts, more than the ten a Pro Tools track holds, and it is panned "
                             "%+.0f%% where its sound is stereo: the inserts past the tenth were not carried onto an aux "
                             "track (its pan, a balance, would have to be in a stereo send)",
                             total, 100 * p));
            return false;
        }
    }
    const bool centered = (plain_mode && std::fabs(p) <= 1e-9) ||
                          (tr.panmode == 6 && tr.dual.first == -1.0 && tr.dual.second == 1.0);
    int h = 1;
    if (centered && run->on("SORVANT_CHAINAUX2")) {
        const int free_buses = static_cast<int>(aux_buses.size()) - static_cast<int>(aux_cands.size());
        h = std::max(1, std::min((total - 1) / 10, free_buses));
    }
    std::vector<std::string> hops;
    for (int j = 0; j < h; ++j) {
        const std::string more = j == 0 ? std::string() : cfmt(" %d", j + 1);
        std::string aux = name + " FX" + more;
        for (int k = 2; names.count(aux); ++k) aux = cfmt("%s FX%s %d", name.c_str(), more.c_str(), k);
        names.insert(aux);
        hops.push_back(aux);
    }
    PartSaved kept = saved_of(tr, false);
    if (fp)
        notes.push_back(where + cfmt(": its pan envelope holds one value throughout: the aux track's pan is the knob "
                                     "less it, %+.0f%%",
                                     100 * p));
    for (int j = 0; j < h; ++j) {
        const bool last = j == h - 1;
        const int a = 10 * (j + 1) + 1, b = std::min(total, 10 * (j + 2));
        AuxCand c = aux_cand(tr, n, hops[static_cast<std::size_t>(j)], where);
        c.plugins = 0;
        c.what = cfmt("inserts %d to %d of its chain", a, last ? total : b);
        c.mute = last && tr.mute;
        c.vol = last ? tr.vol : 1.0;
        c.pan = j == 0 ? p : 0.0;
        c.recvs = {unity_receive(next_recv_id++, n, j == 0 ? "LAYER" : "CHAIN")};
        c.fxcount = std::max(0, b - a + 1);
        if (last) c.mainoff = tr.mainoff;
        else {
            c.volenv.reset();
            c.muteenv.reset();
        }
        c.layersum = true;
        c.chainsplit = true;
        if (j == 0) c.restore = {kept};
        c.nolaw = !last;
        if (j > 0) c.hop_from = hops[static_cast<std::size_t>(j - 1)];
        c.hop_mid = !last;
        c.hops = hops;
        aux_cands.push_back(std::move(c));
    }
    make_part(tr, n, fp.has_value());
    tr.chainpart = hops.front();
    tr.chainhops = hops;
    std::string part;
    if (h == 1) {
        part = cfmt("an AUX track %s, which holds inserts 11 to %d and the track's fader, pan and mute",
                    repr_text(hops.front()).c_str(), std::min(total, 20));
    } else {
        std::vector<std::string> quoted;
        for (const auto& x : hops) quoted.push_back(repr_text(x));
        part = cfmt("%d AUX tracks in a row (%s), ten inserts each, the last with the track's fader, pan and mute", h,
                    joined(quoted, ", ").c_str());
    }
    std::string tail;
    if (total > 10 * (h + 1))
        tail = "; the inserts past the " +
               (centered ? cfmt("%dth: no more stereo buses", 10 * (h + 1))
                         : std::string("twentieth: an aux track after the aux is made only where the track is centered")) +
               " are not written (named below)";
    notes.push_back(where + cfmt(": its chain takes %d inserts, more than the ten a Pro Tools track holds: the track keeps "
                                 "inserts 1 to 10 and plays them at unity with no output of its own into %s (REAPER plays "
                                 "the whole chain, then the fader, then the pan)%s",
                                 total, part.c_str(), tail.c_str()));
    return true;
}

void Plan::chain_unmake(const AuxCand& c) {
    std::erase_if(auxes, [&](const AuxRec& a) {
        return a.chainsplit && std::find(c.hops.begin(), c.hops.end(), a.name) != c.hops.end();
    });
    assign_buses();
    for (const AuxCand& first : aux_cands)
        if (first.chainsplit && !c.hops.empty() && first.name == c.hops.front() && !first.restore.empty()) {
            const AuxCand kept = first;  // layer_unsum files a line, which may move aux_cands' lines
            layer_unsum(kept);
            break;
        }
}

}  // namespace sorvant
