// Take lanes and alternate playlists: the other takes of an item read onto the track's take
// lanes, then every lane that does not play made an alternate playlist of the track, with a
// line for each item of several takes that says where each take went.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "common/numbers.hpp"
#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_pages.hpp"
#include "sorvant/project/sorvant_reading.hpp"

namespace sorvant {

using common::cfmt;
using namespace reading;
using namespace std::string_view_literals;

namespace {

// A lane record of the track: a copy of it with no clips, lanes or takes of its own.
TrackRec lane_record(const TrackRec& tr, int lane, std::string where) {
    TrackRec lr = tr;
    lr.items.clear();
    lr.midi.emplace();
    lr.wide.emplace();
    lr.lane = lane;
    lr.where = std::move(where);
    lr.is_lane = true;
    lr.lanes.reset();
    lr.alts.reset();
    lr.flanes.reset();
    lr.lane_recs.reset();
    lr.alt_lanes.clear();
    lr.takemsgs.clear();
    return lr;
}

}  // namespace

bool take_audible(const Node& node, std::int64_t rate) {
    bool source = false;
    for (const auto& s : node.children("SOURCE"))
        if (s->args.empty() || s->args[0] != "EMPTY") source = true;
    if (!source) return false;
    double len = 1.0;
    if (auto l = node.first("LENGTH"); l && !l->empty()) {
        try {
            len = num((*l)[0], "LENGTH");
        } catch (const Refuse&) {
            len = 1.0;  // unsure counts as audible
        }
    }
    return common::round_half_even(len * static_cast<double>(rate)) >= 1;
}

void Plan::take_lanes(TrackRec& tr, TakePending& take, bool wrote, bool written, bool clips) {
    TakePending& pend = tr.takemsgs.emplace_back(std::move(take));
    pend.id = ++next_take_id;
    const bool new_rules = !toggle_on("--drop-alt-takes") && item_on("SORVANT_TAKES317");
    const bool alts = item_on("SORVANT_ALTS");
    pend.empty_act = !wrote && !written && pend.active_empty && new_rules && item_on("SORVANT_EMPTYACT");
    const bool placed = wrote || (clips && new_rules) || pend.empty_act;
    for (std::size_t j = 0; j < pend.others.size(); ++j) {
        TakePending::Other& o = pend.others[j];
        // A take's node holds its own blocks: whether it has a source is read off its parts, and
        // the node is made only for a take that is read whole.
        const std::span<const SeqItem> parts = take_parts.of(take_parts.other(j));
        const bool no_source = std::none_of(parts.begin(), parts.end(),
                                            [](const SeqItem& e) { return !e.line && e.kid->tag == "SOURCE"sv; });
        if ((placed || new_rules) && alts && no_source) {
            o.empty = true;
            continue;
        }
        if (!placed || !alts || no_source) continue;
        Node* node = pend.empty_act ? &other_take(j) : nullptr;
        if (node && !take_audible(*node, rate)) continue;
        while (tr.alt_lanes.size() <= j) {
            const int n = static_cast<int>(tr.alt_lanes.size()) + 1;
            tr.alt_lanes.push_back(lane_record(tr, n, tr.where + cfmt(", take lane %d", n)));
            if (const std::size_t at = tr.alt_lanes.size() - 1; at < lane_room.size()) {
                std::vector<ItemRec>& room = tr.alt_lanes.back().items;
                room.reserve(lane_room[at]);
                if (pages_ahead) pages_ahead->ask(room.data(), room.capacity() * sizeof(ItemRec));
            }
        }
        TrackRec& lane = tr.alt_lanes[j];
        const std::size_t before = lane.items.size();
        const std::size_t before_midi = lane.midi ? lane.midi->size() : 0;
        const std::size_t before_wide = lane.wide ? lane.wide->size() : 0;
        offline_cur.reset();
        silent_hit = false;
        if (!read_plain_take(lane, tr, pend, j)) {
            // What the reading below changes the later takes are not read plainly after.
            plain_active.reset();
            if (!node) node = &other_take(j);
            take_name.emplace(o.name, pend.shown(j));
            try {
                read_item(lane, *node);
            } catch (const Omit& om) {
                left_out.emplace_back(om.what());
                if (offline_cur) offline_out[*offline_cur] = "left out for another reason (see ITEMS LEFT OUT)";
            }
            take_name.reset();
            offline_cur.reset();
        }
        if (silent_hit) o.silent = true;
        if (lane.midi) lane.midi->resize(std::min(lane.midi->size(), before_midi));
        if (lane.wide) lane.wide->resize(std::min(lane.wide->size(), before_wide));
        const std::size_t added = lane.items.size() - before;
        const bool widths_ok = std::all_of(lane.items.begin() + static_cast<std::ptrdiff_t>(before), lane.items.end(),
                                           [](const ItemRec& c) { return c.channels == 1 || c.channels == 2; });
        if ((added == 1 && widths_ok) || (added > 1 && new_rules && widths_ok)) {
            for (std::size_t k = before; k < lane.items.size(); ++k) {
                lane.items[k].take = static_cast<std::uint32_t>(j + 1);
                lane.items[k].take_of = pend.id;
            }
            o.lane = j;
        } else {
            lane.items.resize(before);
        }
    }
    plain_active.reset();
    pend.wrote = wrote;
    pend.written = written;
    if (!(wrote || written) && pend.silent)
        for (std::size_t j = 0; j < pend.others.size() && !pend.some_audible; ++j)
            pend.some_audible = take_audible(other_take(j), rate);
}

void Plan::plan_alts(TrackRec& tr, std::set<std::string>& names) {
    // 1. The lanes: the fixed lanes by number, then the take and muted items' lanes. Each
    // lane is known by its place in `lanes`; `alt_of` maps a take lane's index to it.
    std::vector<TrackRec> lanes;
    std::vector<std::size_t> fixed;
    std::map<std::size_t, std::size_t> alt_of;
    if (tr.flanes && tr.lane_recs)
        for (auto& [li, items] : *tr.flanes) {
            if (items.empty()) continue;
            auto rec = tr.lane_recs->find(li);
            if (rec == tr.lane_recs->end()) continue;
            TrackRec lr = rec->second;
            lr.items = std::move(items);
            fixed.push_back(lanes.size());
            lanes.push_back(std::move(lr));
        }
    for (std::size_t k = 0; k < tr.alt_lanes.size(); ++k) {
        if (tr.alt_lanes[k].items.empty()) continue;
        alt_of[k] = lanes.size();
        lanes.push_back(std::move(tr.alt_lanes[k]));
    }
    tr.flanes.reset();
    tr.lane_recs.reset();
    tr.alt_lanes = std::vector<TrackRec>();  // its room too: the track's record is kept to the end
    std::vector<TakePending> takemsgs = std::move(tr.takemsgs);
    tr.takemsgs.clear();
    std::vector<bool> gone(lanes.size(), false);  // lanes left empty by the filters

    // 2. Stereo pairs on each lane.
    for (TrackRec& lane : lanes) {
        try {
            pair_stereo(lane);
        } catch (const Refuse& e) {
            skip(lane.where, std::string("its items were not paired as a stereo clip (") + e.what() + ")");
        }
    }
    // 3. One Elastic Audio plug-in per track: a lane of another keeps its unstretched clips.
    for (TrackRec& lane : lanes) {
        if (std::none_of(lane.items.begin(), lane.items.end(), [](const ItemRec& c) { return c.slen.has_value(); }))
            continue;
        if (!tr.elastic) tr.elastic = lane.elastic;
        if (tr.elastic != lane.elastic)
            std::erase_if(lane.items, [](const ItemRec& c) { return c.slen.has_value(); });
    }
    auto live = [&] {
        std::vector<std::size_t> v;
        for (std::size_t k = 0; k < lanes.size(); ++k)
            if (!gone[k] && !lanes[k].items.empty()) v.push_back(k);
            else gone[k] = true;
        return v;
    };
    // 4.-8. The track's width, and whether its lanes can be written.
    std::vector<std::size_t> order = live();
    std::set<int> widths;
    for (const ItemRec& c : tr.items) widths.insert(c.channels);
    if (widths.empty() && !order.empty() && !(tr.wide && !tr.wide->empty()) && !(tr.midi && !tr.midi->empty()) &&
        run->on("SORVANT_ALTWIDTH")) {
        std::map<int, int> count;
        for (std::size_t k : order)
            for (const ItemRec& c : lanes[k].items) ++count[c.channels];
        const int first = lanes[order[0]].items[0].channels;
        int best = first;
        for (const auto& [w, c] : count)
            if (c > count[best]) best = w;
        widths = {best};
        tr.altwidth = best;
    }
    bool can = !order.empty() && widths.size() == 1;
    if (can) {
        const int w = *widths.begin();
        for (std::size_t k : order) std::erase_if(lanes[k].items, [w](const ItemRec& c) { return c.channels != w; });
        order = live();
        can = !order.empty();
    }
    // 9. The reason the track's lanes are not written.
    std::optional<std::string> why;
    if (!can && !takemsgs.empty()) why = "its takes are of another width than the track's own items, or the track holds none";
    if (why && toggle_on("--drop-alt-takes")) why = "\"Drop alternate takes\" is on: only the take that plays is written";

    // 10.-11. Clips that would lie inside or over two others move to another lane.
    const bool spill = run->on("SORVANT_ALTSPILL");
    std::map<std::size_t, std::string> made;
    std::map<std::size_t, std::size_t> alt_at;  // a lane's place in tr.alts
    if (can && spill) {
        int last = 0;
        for (std::size_t k : order) last = std::max(last, lanes[k].lane);
        for (std::size_t i = 0; i < order.size(); ++i) {
            const std::size_t k = order[i];
            std::vector<ItemRec> moved = spill_overlaps(lanes[k]);
            if (moved.empty()) continue;
            ++last;
            TrackRec copy = lanes[k];
            copy.items = std::move(moved);
            copy.lane = last;
            copy.lname.reset();
            copy.fades.reset();
            copy.where = tr.where + cfmt(", take lane %d (clips that lie over others on ", last) +
                         (lanes[k].lane != 0 ? cfmt("lane %d", lanes[k].lane) : lanes[k].where) + ")";
            notes.push_back(lanes[k].where + cfmt(": %zu clip(s) that would lie inside or over two others on this "
                                                  "lane's playlist are on another alternate playlist (take lane %d)",
                                                  copy.items.size(), last));
            lanes.push_back(std::move(copy));
            gone.push_back(false);
            order.push_back(lanes.size() - 1);
        }
    }
    // 12. Plan each lane as a track's clips are planned.
    std::vector<std::size_t> playlists;
    if (can) {
        for (std::size_t k : order) {
            TrackRec& lane = lanes[k];
            try {
                cut_overlaps(lane);
                try {
                    if (run->off("SORVANT_ALTFADES")) throw Refuse("SORVANT_ALTFADES=0");
                    plan_fades(lane);
                } catch (const Refuse& e) {
                    lane.fades = std::vector<FadeRec>{};
                    skip(lane.where, std::string("the fades of the items on this lane (") + e.what() +
                                         "): not written on its alternate playlist");
                }
                name_items(lane);
            } catch (const Refuse& e) {
                why = cfmt("its take lane %d was not planned (", lane.lane) + e.what() + ")";
                if (!spill) {
                    playlists.clear();
                    break;
                }
                skip(lane.where, cfmt("this lane's %zu clip(s) are NOT in the session (", lane.items.size()) +
                                     e.what() + ")");
                continue;
            }
            // Most lanes are read in place order already: their items are not moved about.
            const auto before = [](const ItemRec& a, const ItemRec& b) { return a.pos < b.pos; };
            if (!std::is_sorted(lane.items.begin(), lane.items.end(), before))
                std::stable_sort(lane.items.begin(), lane.items.end(), before);
            playlists.push_back(k);
        }
        // 13. Playlist names: the lane's own where it is free, else "Name.NN".
        int counter = 0;
        for (std::size_t k : playlists) {
            TrackRec& lane = lanes[k];
            std::string own = lane.lname && !lane.lname->empty() ? common::cut_bytes(pt_name(*lane.lname, lane.where), NAME_BYTES)
                                                                 : std::string();
            std::string nm;
            if (!own.empty() && !names.count(own) && own != tr.name) {
                nm = own;
            } else {
                ++counter;
                int j = counter;
                do nm = held_name(tr.name, cfmt(".%02d", j++));
                while (names.count(nm));
                // A name the project gives the lane that another track or playlist holds already.
                if (!own.empty())
                    skip(lane.where, "its playlist is named " + common::repr_text(nm) + " in the session (a track or " +
                                         "playlist of the session is named " + common::repr_text(own) +
                                         " already: Pro Tools keeps no two)",
                         DIFF);
            }
            names.insert(nm);
            lane.name = nm;
            made[k] = nm;
        }
        if (!playlists.empty()) {
            tr.alts.emplace();
            for (std::size_t k : playlists) {
                alt_at[k] = tr.alts->size();
                tr.alts->push_back(
                    AltRec{lanes[k].name, std::move(lanes[k].items), lanes[k].fades.value_or(std::vector<FadeRec>{})});
            }
        }
    }
    // A lane's items, on its playlist once it has one.
    auto items_of = [&](std::size_t k) -> const std::vector<ItemRec>& {
        auto at = alt_at.find(k);
        return at == alt_at.end() ? lanes[k].items : (*tr.alts)[at->second].items;
    };
    // 14. A line for each fixed lane.
    for (std::size_t k : fixed) {
        const TrackRec& lane = lanes[k];
        const std::vector<ItemRec>& items = items_of(k);
        if (items.empty()) continue;
        if (auto m = made.find(k); m != made.end())
            skip(lane.where,
                 cfmt("a lane that does not play: written as the ALTERNATE PLAYLIST %s of the track, its %zu item(s) as "
                      "clips at their places (an alternate playlist does not sound)",
                      common::repr_text(m->second).c_str(), items.size()),
                 FAITHFUL);
        else
            skip(lane.where, cfmt("a lane that does not play, %zu item(s): NOT in the session (", items.size()) +
                                 why.value_or("its items are of another width than the track's own, or the track "
                                              "holds none") +
                                 ")");
    }
    // 15.-16. Where each take went.
    // Each take's playlist, by the place of its item's record and its place among the other
    // takes: the last playlist to hold the take, which holds. The records are in the order of
    // their numbers, and a playlist's items mostly in that order too: each item's record is
    // looked for from the one before it.
    std::vector<std::size_t> take_base(takemsgs.size() + 1, 0);
    for (std::size_t i = 0; i < takemsgs.size(); ++i) take_base[i + 1] = take_base[i] + takemsgs[i].others.size();
    std::vector<std::optional<std::string_view>> take_at;
    if (spill && tr.alts) {
        take_at.resize(take_base.back());
        for (const AltRec& a : *tr.alts) {
            std::size_t i = 0;
            for (const ItemRec& c : a.items) {
                if (c.take_of == 0 || c.take == 0) continue;
                if (i >= takemsgs.size() || takemsgs[i].id != c.take_of) {
                    if (i + 1 < takemsgs.size() && takemsgs[i + 1].id == c.take_of) {
                        ++i;
                    } else {
                        auto p = std::lower_bound(takemsgs.begin(), takemsgs.end(), c.take_of,
                                                  [](const TakePending& t, std::uint64_t id) { return t.id < id; });
                        if (p == takemsgs.end() || p->id != c.take_of) continue;
                        i = static_cast<std::size_t>(p - takemsgs.begin());
                    }
                }
                if (c.take <= takemsgs[i].others.size()) take_at[take_base[i] + c.take - 1] = a.name;
            }
        }
    }
    // A clip's take label, none where it comes from no take (the records are in the order of
    // their numbers).
    auto take_label = [&takemsgs](const ItemRec& c) -> std::optional<std::string_view> {
        if (c.take == 0) return std::nullopt;
        auto p = std::lower_bound(takemsgs.begin(), takemsgs.end(), c.take_of,
                                  [](const TakePending& t, std::uint64_t id) { return t.id < id; });
        if (p == takemsgs.end() || p->id != c.take_of || c.take > p->others.size()) return std::nullopt;
        return p->label(c.take - 1);
    };
    // The i-th record's j-th other take's playlist.
    auto placed = [&](std::size_t i, std::size_t j) -> std::optional<std::string_view> {
        const TakePending& pend = takemsgs[i];
        if (!take_at.empty() && take_at[take_base[i] + j]) return take_at[take_base[i] + j];
        const TakePending::Other& o = pend.others[j];
        if (!o.lane) return std::nullopt;
        auto at = alt_of.find(*o.lane);
        if (at == alt_of.end()) return std::nullopt;
        auto m = made.find(at->second);
        if (m == made.end()) return std::nullopt;
        const std::string_view label = pend.label(j);
        for (const ItemRec& c : items_of(at->second))
            if (take_label(c) == label) return m->second;
        return std::nullopt;
    };
    // 17. The line of each item of several takes. A playlist's name is shown once.
    std::map<std::string, std::string, std::less<>> shown_names;
    auto shown = [&shown_names](std::string_view name) -> const std::string& {
        auto at = shown_names.find(name);
        if (at == shown_names.end()) at = shown_names.emplace(std::string(name), common::repr_text(name)).first;
        return at->second;
    };
    // Each take's words: its label, what became of it and a playlist's shown name.
    struct Said {
        std::string_view label, what, name;
        std::size_t size() const { return label.size() + what.size() + name.size(); }
    };
    std::vector<Said> said;
    for (std::size_t i = 0; i < takemsgs.size(); ++i) {
        const TakePending& p = takemsgs[i];
        said.clear();
        // A take lost; every take lost or empty (a shown name ends in its quote, so the words of
        // a take on a playlist end neither way).
        bool on_alt = false, faithful_rest = true, lost = false, nothing_kept = true;
        for (std::size_t j = 0; j < p.others.size(); ++j) {
            const TakePending::Other& o = p.others[j];
            const std::string_view label = p.label(j);
            if (o.empty) {
                said.push_back({label, " is empty (nothing to keep)", {}});
            } else if (auto nm = placed(i, j)) {
                said.push_back({label, " on the alternate playlist ", shown(*nm)});
                on_alt = true;
                nothing_kept = false;
            } else {
                said.push_back({label, " NOT in the session", {}});
                lost = true;
                if (!o.silent) faithful_rest = false;
            }
        }
        nothing_kept = nothing_kept && lost;
        const std::string_view state =
            p.wrote ? "and that one is on the track"
            : p.written ? "and that one is on the track (as more than one clip, or as MIDI)"
            : p.empty_act
                ? "and that one is EMPTY: REAPER plays silence there, and the track's own playlist holds nothing there"
                : "and that one is NOT written (its own line gives the reason), so the item is not in the session";
        std::string tail_own;
        std::string_view tail;
        if (nothing_kept)
            tail = tail_own = " (" +
                   why.value_or(p.written && !p.wrote
                                    ? "the active take is written as more than one clip or as MIDI, and the other "
                                      "takes are not set beside it on a playlist"
                                    : "a take that is not written as a clip, or whose item is not written, has no "
                                      "place on a playlist") +
                   ")";
        else if (on_alt)
            tail = ". An alternate playlist holds the take as a clip at the item's place, with its own start in its "
                   "file, its gain and the item's fades; the item's mute and lock are on the track's own playlist only";
        std::string_view kind;
        if ((p.wrote || p.written || p.empty_act) && faithful_rest) {
            kind = FAITHFUL;
        } else if (!(p.wrote || p.written) && p.silent) {
            if (!p.some_audible) kind = SILENT;
        }
        // The active take's label up to a NUL it may hold, as "%s" formats it.
        const std::string_view active = p.active().substr(0, p.active().find('\0'));
        const std::string count = std::to_string(p.n);
        std::size_t size = 64 + count.size() + active.size() + state.size() + tail.size();
        for (const Said& s : said) size += s.size() + 2;
        std::string line;
        line.reserve(size);
        line.append("the item holds "sv).append(count).append(" takes; REAPER plays the active one, "sv).append(active);
        line.append(", "sv).append(state).append(". "sv);
        for (std::size_t j = 0; j < said.size(); ++j) {
            if (j) line.append("; "sv);
            line.append(said[j].label).append(said[j].what).append(said[j].name);
        }
        line.append(tail);
        skip(p.where(), std::move(line), kind);
    }
}

}  // namespace sorvant

namespace sorvant {

void Plan::muted_lanes(TrackRec& tr) {
    auto over = [](const ItemRec& a, const ItemRec& b) { return a.pos < b.pos + b.len && b.pos < a.pos + a.len; };
    std::vector<bool> lies_over(tr.items.size(), false);
    bool any = false;
    for (std::size_t i = 0; i < tr.items.size(); ++i) {
        const ItemRec& a = tr.items[i];
        for (std::size_t j = 0; j < tr.items.size() && a.mute && !lies_over[i]; ++j)
            lies_over[i] = j != i && over(a, tr.items[j]);
        any = any || lies_over[i];
    }
    if (!any) return;
    std::vector<ItemRec> keep, muted;
    for (std::size_t i = 0; i < tr.items.size(); ++i) (lies_over[i] ? muted : keep).push_back(std::move(tr.items[i]));
    tr.items = std::move(keep);
    if (run->off("SORVANT_MUTEALT") || run->off("SORVANT_ALTS")) {
        const bool drop = toggle_on("--drop-alt-takes");
        for (const ItemRec& a : muted)
            skip(a.where, std::string("a MUTED item that lies over another item (left out: it is silent in the project, "
                                      "and on a Pro Tools track it would cut the item under it)") +
                              (drop ? "; \"Drop alternate takes\" is on, so no alternate playlist keeps it" : ""));
        return;
    }
    std::stable_sort(muted.begin(), muted.end(), [](const ItemRec& a, const ItemRec& b) { return a.pos < b.pos; });
    const std::size_t base = tr.alt_lanes.size();
    for (ItemRec& a : muted) {
        const std::string where = a.where;
        auto fits = std::find_if(tr.alt_lanes.begin() + static_cast<std::ptrdiff_t>(base), tr.alt_lanes.end(),
                                 [&](const TrackRec& l) {
                                     return std::none_of(l.items.begin(), l.items.end(),
                                                         [&](const ItemRec& b) { return over(a, b); });
                                 });
        if (fits != tr.alt_lanes.end()) {
            fits->items.push_back(std::move(a));
        } else {
            const std::size_t made = tr.alt_lanes.size() - base;
            TrackRec lr = lane_record(tr, static_cast<int>(base + made + 1),
                                      tr.where + cfmt(", its muted items' lane %zu", made + 1));
            lr.items = {std::move(a)};
            tr.alt_lanes.push_back(std::move(lr));
        }
        notes.push_back(where + ": a MUTED item that lies over another item: kept on an ALTERNATE PLAYLIST of the "
                                "track, which does not play (a Pro Tools playlist holds one clip at a place; its mute "
                                "is not written there)");
    }
}

}  // namespace sorvant
