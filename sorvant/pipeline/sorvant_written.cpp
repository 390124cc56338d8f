#include "sorvant/pipeline/sorvant_written.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "common/text.hpp"
#include "sorvant/pipeline/sorvant_tools.hpp"

namespace sorvant {

using common::cfmt;
using common::repr_text;

namespace {

std::string yet(const char* what) { return std::string(" (this build of the converter does not write ") + what + " yet)"; }

bool built(const Plan& plan, const char* tool) {
    const auto& tools = tool_entries(*plan.run);
    const auto e = tools.find(tool);
    return e != tools.end() && e->second;
}

void track_settings(std::vector<NotWritten>& out, const Plan& plan, const TrackRec& tr) {
    const std::string& w = tr.where;
    // The strip attributes (solo, solo safe, visibility, height, colour, comment) and the
    // timebase are written by their steps. The mix (fader, pan, knobs, mute, automation mode, and the volume, pan and mute envelopes
    // the planners make lanes of) is written or filed by its planners; a width envelope is not.
    if (tr.widthenv && !tr.widthenv->empty())
        out.emplace_back(w, cfmt("its width envelope of %zu point(s): not written", tr.widthenv->size()) + yet("automation"));
    if (tr.alts && !built(plan, "addalts"))
        for (const auto& a : *tr.alts)
            out.emplace_back(w, "its alternate playlist " + repr_text(a.name) +
                                    cfmt(" of %zu item(s): not written", a.items.size()) + yet("alternate playlists"));
    if (tr.flanes)
        for (const auto& [lane, items] : *tr.flanes)
            for (const auto& it : items)
                out.emplace_back(it.where, cfmt("an item on lane %d of the track, a lane that does not play: not written",
                                                lane + 1) +
                                               yet("alternate playlists"));
}

// A written clip's mute, lock, colour and gain are the clip state step's; its fades are the fade
// tool's, where it is built.
void clip_settings(std::vector<NotWritten>& out, const Plan& plan, const ItemRec& c) {
    const std::string& w = c.where;
    const std::string clip = "its clip " + repr_text(c.label);
    if (built(plan, "addfades")) return;
    if (c.xout)
        out.emplace_back(w, clip + cfmt(": its crossfade of %lld samples into the clip after it: not written, the two "
                                        "clips meet hard",
                                        static_cast<long long>(c.xout->pre + c.xout->post)) +
                                yet("fades"));
    auto fade = [&](const std::optional<ItemFade>& f, const char* what, const char* hard) {
        if (!f || (f->len <= 0 && !f->autofade)) return;
        out.emplace_back(w, clip + ": its " + what +
                                (f->autofade ? std::string(" (REAPER's automatic one)")
                                             : cfmt(" of %lld samples", static_cast<long long>(f->len))) +
                                ": not written, the clip " + hard + yet("fades"));
    };
    fade(c.fin, "fade in", "starts hard");
    fade(c.fout, "fade out", "ends hard");
}

}  // namespace

namespace {

std::vector<const ItemRec*> written_of(const Plan& plan, const std::string& where, const std::vector<ItemRec>& items) {
    std::set<const ItemRec*> held;
    // A split item is written when its channel clips are.
    for (const auto& g : written_clips(plan, where, items).groups) held.insert(g.from.begin(), g.from.end());
    std::vector<const ItemRec*> out;
    for (const auto& it : items)
        if (held.count(&it)) out.push_back(&it);
    return out;
}

}  // namespace

std::vector<const ItemRec*> written_items(const Plan& plan, const TrackRec& tr) { return written_of(plan, tr.where, tr.items); }

std::vector<const ItemRec*> written_items(const Plan& plan, const TrackRec& tr, const AltRec& alt) {
    if (!built(plan, "addalts")) return {};
    return written_of(plan, tr.where, alt.items);
}

PlaylistItems written_playlists(const Plan& plan, const TrackRec& tr) {
    PlaylistItems lists{{tr.name, written_items(plan, tr)}};
    if (tr.alts)
        for (const auto& a : *tr.alts) lists.emplace_back(a.name, written_items(plan, tr, a));
    return lists;
}

std::optional<int> written_color(const PlaylistItems& lists, std::size_t list, const ItemRec& it) {
    if (!it.color || it.color->index == -2) return std::nullopt;
    if (list == 0) return it.color->index;
    std::map<int, int> tally;
    for (const ItemRec* c : lists.front().second)
        if (c->file == it.file && c->color && c->color->index != -2) ++tally[c->color->index];
    const auto shown = std::max_element(tally.begin(), tally.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    if (shown != tally.end() && shown->first == it.color->index) return std::nullopt;
    return it.color->index;
}

namespace {

// The fades of a playlist's fade plan that lie on its written clips.
std::vector<FadeRec> fades_on(const Plan& plan, const std::string& where, const std::vector<ItemRec>& items,
                              const std::vector<FadeRec>& fades) {
    std::vector<FadeRec> out;
    if (fades.empty() || !built(plan, "addfades")) return out;
    // The clips' starts and ends, sorted, each searched for a fade's place.
    std::vector<std::int64_t> starts, ends;
    for (const auto& g : written_clips(plan, where, items).groups)
        for (const ItemRec* it : g.items) {
            starts.push_back(it->pos);
            ends.push_back(it->pos + it->len);
        }
    std::sort(starts.begin(), starts.end());
    std::sort(ends.begin(), ends.end());
    auto holds = [](const std::vector<std::int64_t>& v, std::int64_t x) {
        return std::binary_search(v.begin(), v.end(), x);
    };
    for (const FadeRec& f : fades) {
        const bool on = f.what == "in"    ? holds(starts, f.place)
                        : f.what == "out" ? holds(ends, f.place)
                                          : holds(starts, f.place) && holds(ends, f.place);
        if (on) out.push_back(f);
    }
    return out;
}

}  // namespace

std::vector<FadeRec> written_fades(const Plan& plan, const TrackRec& tr) {
    if (!tr.fades) return {};
    return fades_on(plan, tr.where, tr.items, *tr.fades);
}

std::vector<FadeRec> written_fades(const Plan& plan, const TrackRec& tr, const AltRec& alt) {
    return fades_on(plan, tr.where, alt.items, alt.fades);
}

std::set<std::string> written_files(const Plan& plan) {
    std::set<std::string> out;
    for (const auto& tr : plan.tracks)
        for (const auto& g : written_clips(plan, tr.where, tr.items).groups) out.insert(g.file);
    return out;
}

std::vector<NotWritten> settings_unwritten(const Plan& plan) {
    std::vector<NotWritten> out;
    for (const auto& tr : plan.tracks) {
        track_settings(out, plan, tr);
        for (const ItemRec* c : written_items(plan, tr)) clip_settings(out, plan, *c);
    }
    return out;
}

void file_unwritten(Plan& plan) {
    std::vector<NotWritten> lines;
    for (const auto& tr : plan.tracks)
        for (auto& nw : written_clips(plan, tr.where, tr.items).unwritten) lines.push_back(std::move(nw));
    for (auto& nw : settings_unwritten(plan)) lines.push_back(std::move(nw));
    for (auto& nw : lines)
        if (std::find(plan.not_written.begin(), plan.not_written.end(), nw) == plan.not_written.end())
            plan.not_written.push_back(std::move(nw));
}

void skip_once(Plan& p, const std::string& where, const std::string& what, std::string_view kind) {
    if (std::find(p.not_written.begin(), p.not_written.end(), NotWritten{where, what}) == p.not_written.end())
        p.skip(where, what, kind);
}

void note_once(Plan& p, const std::string& text) {
    if (std::find(p.notes.begin(), p.notes.end(), text) == p.notes.end()) p.notes.push_back(text);
}

void tell_colors(Plan& p, const std::string& where, const std::vector<const ClipColor*>& cols, std::string_view noun) {
    int gray = 0, from = 0, exact = 0, nearest = 0;
    double far = -1.0;
    for (const ClipColor* c : cols) {
        if (c->how == "gray") ++gray;
        else if (c->how == "from Pro Tools") ++from;
        else if (c->how == "exact") ++exact;
        else if (c->how == "nearest") {
            ++nearest;
            far = std::max(far, c->distance);
        }
    }
    const std::string n(noun);
    if (gray != 0)
        skip_once(p, where,
                  cfmt("%d ", gray) + n + " of a gray color: Pro Tools has no gray clip color, so they take the track's color",
                  DIFF);
    note_once(p, where + cfmt(": %d ", static_cast<int>(cols.size()) - gray) + n +
                     cfmt(" with a color of their own, written as their clips' colors (%d as the Pro Tools color they came "
                          "from, %d a Pro Tools color exactly, %d as the nearest by eye%s)",
                          from, exact, nearest, nearest ? cfmt(", at most CIEDE2000 %.1f away", far).c_str() : ""));
}

}  // namespace sorvant
