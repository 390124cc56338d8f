#include "sorvant/pipeline/sorvant_written.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string_view>

#include "common/numbers.hpp"
#include "common/parallel.hpp"
#include "common/text.hpp"
#include "sorvant/pipeline/sorvant_tools.hpp"
#include "sorvant/writers/midi/addmidi.hpp"
#include "sorvant/writers/tracks/ptcolors.hpp"

namespace sorvant {

using common::cfmt;
using common::repr_text;

namespace {

std::string yet(const char* what) { return std::string(" (this build of the converter does not write ") + what + " yet)"; }

void track_settings(std::vector<NotWritten>& out, const TrackRec& tr) {
    const std::string& w = tr.where;
    // The strip attributes (solo, solo safe, visibility, height, colour, comment) and the
    // timebase are written by their steps. The mix (fader, pan, knobs, mute, automation mode, and the volume, pan and mute envelopes
    // the planners make lanes of) is written or filed by its planners; a width envelope is not.
    if (tr.widthenv && !tr.widthenv->empty())
        out.emplace_back(w, cfmt("its width envelope of %zu point(s): not written", tr.widthenv->size()) + yet("automation"));
    if (tr.flanes)
        for (const auto& [lane, items] : *tr.flanes)
            for (const auto& it : items)
                out.emplace_back(it.where, cfmt("an item on lane %d of the track, a lane that does not play: not written",
                                                lane + 1) +
                                               yet("alternate playlists"));
}

}  // namespace

namespace {

// The items of a playlist whose clips are written, in the playlist's order: a split item where
// its channel clips are.
std::vector<const ItemRec*> held_items(const PlaylistClips& pc, const std::vector<ItemRec>& items) {
    std::vector<char> held(items.size(), 0);
    for (const auto& g : pc.groups)
        for (const ItemRec* it : g.from) held[static_cast<std::size_t>(it - items.data())] = 1;
    std::vector<const ItemRec*> out;
    for (std::size_t k = 0; k < items.size(); ++k)
        if (held[k]) out.push_back(&items[k]);
    return out;
}

std::vector<const ItemRec*> written_of(const Plan& plan, const std::string& where, const std::vector<ItemRec>& items) {
    return held_items(written_clips(plan, where, items), items);
}

// The sounding clips of a track that do not open on a CC 7 and a CC 10 of their own (one at or
// before the first tick they show), and the sounding clips.
std::pair<std::size_t, std::size_t> open_without_level(const MidiTrackRec& m) {
    std::size_t without = 0, sounding = 0;
    for (const MidiClip& c : m.clips) {
        if (c.mute) continue;
        ++sounding;
        auto opens_on = [&](int number) {
            return std::any_of(c.streams.begin(), c.streams.end(), [&](const MidiStream& s) {
                return s.kind == 2 && s.number == number && !s.points.empty() && s.points.front().first <= c.offset;
            });
        };
        if (!opens_on(7) || !opens_on(10)) ++without;
    }
    return {without, sounding};
}

// What a track's MIDI volume and pan do where REAPER sent none.
std::string level_text(const addmidi::MidiLevel& l, std::size_t without, std::size_t sounding) {
    const std::string pan = l.pan == 64 ? "64 (the centre)" : cfmt("%d (of 0 hard left to 127 hard right)", l.pan);
    const std::string heard =
        l.volume == 0     ? std::string("an instrument that obeys CC 7 is silent")
        : l.volume == 127 ? std::string("an instrument that obeys CC 7 plays at its full level")
                          : cfmt("an instrument that obeys CC 7 plays %.1f dB below its full level (40 log10(%d/127))",
                                 -common::midi_volume_db(l.volume), l.volume);
    return cfmt("MIDI volume %d and pan ", l.volume) + pan +
           ", a new Pro Tools track's: Pro Tools sends them from this track when playback starts, where REAPER sends "
           "none; " +
           heard + cfmt(" until the track's own CC 7 (an item that opens on a CC 7 and a CC 10 of its own plays as in "
                        "the project: %zu of its %zu sounding MIDI item(s) do not)",
                        without, sounding);
}

}  // namespace

std::vector<const ItemRec*> written_items(const Plan& plan, const TrackRec& tr) { return written_of(plan, tr.where, tr.items); }

// ---- the written clips worked out once ---------------------------------------------------------

namespace {

// Four lanes, each mixing its own words in order, so that the texts of an item mix side by side
// rather than one word after another; the lanes are folded into one at the end.
struct Fingerprint {
    enum Lane { numbers, label, file, where, lanes };
    std::uint64_t h[lanes] = {0xcbf29ce484222325ULL, 0x84222325cbf29ce4ULL, 0x9e3779b97f4a7c15ULL, 0x2545f4914f6cdd1dULL};
    static std::uint64_t mix(std::uint64_t h, std::uint64_t v) { return (h ^ v) * 0x9e3779b97f4a7c15ULL + (h >> 29); }
    void add(std::uint64_t v, Lane l = numbers) { h[l] = mix(h[l], v); }
    // Eight bytes at a time, the last eight overlapping the ones before; a shorter text with its length.
    void add(std::string_view s, Lane l = numbers) {
        std::uint64_t w = 0;
        if (s.size() < 8) {
            for (const char c : s) w = w << 8 | static_cast<unsigned char>(c);
            add(w << 8 | s.size(), l);
            return;
        }
        for (std::size_t i = 0; i + 8 < s.size(); i += 8) {
            std::memcpy(&w, s.data() + i, 8);
            add(w, l);
        }
        std::memcpy(&w, s.data() + s.size() - 8, 8);
        add(w, l);
        add(static_cast<std::uint64_t>(s.size()), l);
    }
    void add(const void* p) { add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p))); }
    std::uint64_t value() const {
        std::uint64_t v = h[numbers];
        for (int l = label; l < lanes; ++l) v = mix(v, h[l]);
        return v;
    }
};

// How far ahead of the item hashed its record's words are fetched, and the texts they point
// to: those lie apart, and each would otherwise be waited for in turn.
constexpr std::size_t ahead = 8;

void fetch_record(const ItemRec& it) {
    // What is read of a record, but for a split item's, lies from its label to its where.
    const char* end = reinterpret_cast<const char*>(&it.where + 1);
    for (const char* p = reinterpret_cast<const char*>(&it); p < end; p += 64) __builtin_prefetch(p);
}

void fetch_texts(const ItemRec& it) {
    __builtin_prefetch(it.label.data());
    __builtin_prefetch(it.file.data());
    __builtin_prefetch(it.where.data());
}

// The items as the grouping reads them, and where they lie: the groups point into them. A
// split item's channel clips are copies of it, so what the readers take of a clip counts too.
void add_items(Fingerprint& into, const std::vector<ItemRec>& items) {
    Fingerprint f = into;  // a copy of the lanes the texts' bytes cannot alias
    f.add(items.data());
    f.add(static_cast<std::uint64_t>(items.size()));
    const std::size_t n = items.size();
    for (std::size_t k = 0; k < std::min(2 * ahead, n); ++k) fetch_record(items[k]);
    for (std::size_t k = 0; k < std::min(ahead, n); ++k) fetch_texts(items[k]);
    for (std::size_t k = 0; k < n; ++k) {
        if (k + 2 * ahead < n) fetch_record(items[k + 2 * ahead]);
        if (k + ahead < n) fetch_texts(items[k + ahead]);
        const ItemRec& it = items[k];
        f.add(it.label, Fingerprint::label);
        f.add(it.file, Fingerprint::file);
        f.add(it.where, Fingerprint::where);
        f.add(static_cast<std::uint64_t>(it.pos));
        f.add(static_cast<std::uint64_t>(it.len));
        f.add(static_cast<std::uint64_t>(it.src));
        f.add(static_cast<std::uint64_t>(it.slen.value_or(-1)));
        f.add(static_cast<std::uint64_t>(it.split) | static_cast<std::uint64_t>(it.mute) << 1 |
              static_cast<std::uint64_t>(it.lock) << 2);
        // The channel clips' names and right file are read only of a split item; they lie at the
        // record's far end, which the others are not fetched for.
        if (it.split) {
            f.add(static_cast<std::uint64_t>(it.parts_lr.has_value()));
            f.add(it.file_r.value_or(std::string()));
            if (it.parts_lr) {
                f.add(it.parts_lr->first);
                f.add(it.parts_lr->second);
            }
        }
    }
    into = f;
}

}  // namespace

std::uint64_t WrittenClips::stamp(const Plan& plan) {
    // Each track's fingerprint is its own, made on a few threads, and the tracks' are added in
    // their order.
    std::vector<std::uint64_t> of(plan.tracks.size());
    common::each_of(plan.tracks.size(), [&](std::size_t k) {
        const TrackRec& tr = plan.tracks[k];
        Fingerprint t;
        t.add(tr.name);
        t.add(tr.where);
        add_items(t, tr.items);
        t.add(static_cast<std::uint64_t>(tr.alts ? tr.alts->size() + 1 : 0));
        if (tr.alts) {
            t.add(tr.alts->data());
            for (const AltRec& a : *tr.alts) {
                t.add(a.name);
                add_items(t, a.items);
            }
        }
        of[k] = t.value();
    });
    Fingerprint f;
    f.add(plan.tracks.data());
    f.add(static_cast<std::uint64_t>(plan.tracks.size()));
    for (const std::uint64_t t : of) f.add(t);
    f.add(static_cast<std::uint64_t>(plan.files.size()));
    for (const auto& [key, rec] : plan.files) {
        f.add(key);
        f.add(rec.stem);
        f.add(rec.base);
    }
    return f.value();
}

WrittenClips::WrittenClips(const Plan& plan, RunClips runs) : stamp_(stamp(plan)) {
    tracks_.reserve(plan.tracks.size());
    for (std::size_t k = 0; k < plan.tracks.size(); ++k) {
        const TrackRec& tr = plan.tracks[k];
        Track& t = tracks_.emplace_back();
        t.clips.reserve(1 + (tr.alts ? tr.alts->size() : 0));
        // The j-th playlist's clips, as the clip runs were handed them where they were.
        auto clips_of = [&](std::size_t j, const std::vector<ItemRec>& items) {
            if (k < runs.size() && j < runs[k].size() && runs[k][j]) return std::move(*runs[k][j]);
            return written_clips(plan, tr.where, items);
        };
        t.clips.push_back(clips_of(0, tr.items));
        t.lists.emplace_back(tr.name, held_items(t.clips.back(), tr.items));
        if (tr.alts)
            for (std::size_t j = 0; j < tr.alts->size(); ++j) {
                const AltRec& a = (*tr.alts)[j];
                t.clips.push_back(clips_of(j + 1, a.items));
                t.lists.emplace_back(a.name, held_items(t.clips.back(), a.items));
            }
    }
}

const WrittenClips::Track& WrittenClips::track(const Plan& plan, const TrackRec& tr) const {
    const auto k = static_cast<std::size_t>(&tr - plan.tracks.data());
    if (&tr < plan.tracks.data() || k >= plan.tracks.size() || k >= tracks_.size())
        throw std::logic_error("the written clips are asked for " + tr.where + ", a track of another plan");
    return tracks_[k];
}

const PlaylistClips& WrittenClips::clips(const Plan& plan, const TrackRec& tr) const { return track(plan, tr).clips.front(); }

const PlaylistClips& WrittenClips::clips(const Plan& plan, const TrackRec& tr, const AltRec& alt) const {
    const Track& t = track(plan, tr);
    const auto k = static_cast<std::size_t>(&alt - (tr.alts ? tr.alts->data() : nullptr));
    if (!tr.alts || &alt < tr.alts->data() || k >= tr.alts->size() || k + 1 >= t.clips.size())
        throw std::logic_error("the written clips are asked for an alternate playlist that " + tr.where + " does not hold");
    return t.clips[k + 1];
}

const PlaylistItems& WrittenClips::playlists(const Plan& plan, const TrackRec& tr) const { return track(plan, tr).lists; }

WrittenClipsPtr written_clips_of(const Plan& plan, WrittenClipsPtr held, RunClips runs) {
    if (held && held->made_from(plan)) return held;
    return std::make_shared<const WrittenClips>(plan, std::move(runs));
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

// The fades of a playlist's fade plan that lie on its written clips (clips() gives them).
template <class Clips>
std::vector<FadeRec> fades_on(const Plan& plan, const std::vector<FadeRec>& fades, Clips&& clips) {
    std::vector<FadeRec> out;
    if (fades.empty()) return out;
    // The clips' starts and ends, sorted, each searched for a fade's place.
    out.reserve(fades.size());
    std::vector<std::int64_t> starts, ends;
    const PlaylistClips& pc = clips();
    for (const auto& g : pc.groups)
        for (const ItemRec* it : g.items) {
            starts.push_back(it->pos);
            ends.push_back(it->pos + it->len);
        }
    // Mostly in order already, the clips lying one after another: sorted where they are not.
    for (std::vector<std::int64_t>* v : {&starts, &ends})
        if (!std::is_sorted(v->begin(), v->end())) std::sort(v->begin(), v->end());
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
    return fades_on(plan, *tr.fades, [&] { return written_clips(plan, tr.where, tr.items); });
}

std::vector<FadeRec> written_fades(const Plan& plan, const WrittenClips& w, const TrackRec& tr) {
    if (!tr.fades) return {};
    return fades_on(plan, *tr.fades, [&]() -> const PlaylistClips& { return w.clips(plan, tr); });
}

std::vector<FadeRec> written_fades(const Plan& plan, const WrittenClips& w, const TrackRec& tr, const AltRec& alt) {
    return fades_on(plan, alt.fades, [&]() -> const PlaylistClips& { return w.clips(plan, tr, alt); });
}

std::set<std::string> written_files(const Plan& plan) {
    std::set<std::string> out;
    for (const auto& tr : plan.tracks)
        for (const auto& g : written_clips(plan, tr.where, tr.items).groups) out.insert(g.file);
    return out;
}

std::set<std::string> written_files(const Plan& plan, const WrittenClips& w) {
    std::set<std::string> out;
    for (const auto& tr : plan.tracks)
        for (const auto& g : w.clips(plan, tr).groups) out.insert(g.file);
    return out;
}

int last_audio_track(const Plan& plan) {
    int last = 0;
    for (const auto& t : plan.tracks) last = std::max(last, t.n);
    return last;
}

std::vector<std::pair<std::string, std::string>> moved_wides(const Plan& plan) {
    std::vector<std::pair<std::string, std::string>> moved;
    const int last = last_audio_track(plan);
    for (const auto& w : plan.wides)
        if (w.n < last)
            moved.emplace_back(w.where, "the wide track " + repr_text(w.name) +
                                            " stands after the last mono or stereo track in the session, not at its "
                                            "place in the project");
    return moved;
}

std::optional<std::string> master_pan_reason(const Plan& p) {
    if (std::any_of(p.tracks.begin(), p.tracks.end(), [](const TrackRec& t) { return t.balsplit.has_value(); }))
        return std::string("a stereo track's balance is built from aux tracks in this session, and the two builds "
                           "beside each other were not bounced");
    if (!p.auxes.empty() || !p.midi_tracks.empty()) {
        std::string held;
        if (!p.auxes.empty()) held = "return or folder tracks";
        if (!p.midi_tracks.empty()) held += std::string(held.empty() ? "" : " and ") + "MIDI or instrument tracks";
        return "the session holds " + held + ", and taking an aux or instrument track off the main output was not taught";
    }
    if (p.master)
        return std::string("the session also holds a master fader track (the master's level, envelope or plug-ins), "
                           "and the two beside each other were not bounced yet");
    return std::nullopt;
}

void file_unwritten(Plan& plan, const WrittenClipsPtr& held) { file_unwritten(plan, *written_clips_of(plan, held)); }

void file_unwritten(Plan& plan, const WrittenClips& clips) {
    std::vector<NotWritten> lines;
    for (const auto& tr : plan.tracks)
        for (const auto& nw : clips.clips(plan, tr).unwritten) lines.push_back(nw);
    for (const auto& tr : plan.tracks) track_settings(lines, tr);
    for (auto& nw : lines)
        if (std::find(plan.not_written.begin(), plan.not_written.end(), nw) == plan.not_written.end())
            plan.not_written.push_back(std::move(nw));
    for (const auto& [where, what] : moved_wides(plan)) skip_once(plan, where, what);
    if (plan.master_pan)
        if (const auto why = master_pan_reason(plan)) skip_once(plan, "master", std::string(MASTER_PAN_NOT_BUILT) + *why);
}

void file_midi_level(Plan& plan, const MidiTrackRec& m, const std::optional<addmidi::MidiLevel>& level) {
    if (const auto [without, sounding] = open_without_level(m); level && without > 0)
        skip_once(plan, m.where, level_text(*level, without, sounding), DIFF);
}

void skip_once(Plan& p, const std::string& where, const std::string& what, std::string_view kind) {
    if (std::find(p.not_written.begin(), p.not_written.end(), NotWritten{where, what}) == p.not_written.end())
        p.skip(where, what, kind);
}

void note_once(Plan& p, const std::string& text) {
    if (std::find(p.notes.begin(), p.notes.end(), text) == p.notes.end()) p.notes.push_back(text);
}

void tell_colors(Plan& p, const std::string& where, const std::vector<OwnColor>& cols, std::string_view noun) {
    int gray = 0, from = 0, exact = 0, nearest = 0;
    double far = -1.0;
    const std::string n(noun), one = n.substr(0, n.find("(s)"));  // "item(s)": "item"
    for (const auto& [at, c] : cols) {
        if (c->how == "gray") ++gray;
        else if (c->how == "from Pro Tools") ++from;
        else if (c->how == "exact") ++exact;
        else if (c->how == "nearest") {
            ++nearest;
            far = std::max(far, c->distance);
            if (c->distance > ptcolors::NAMED_DE) {
                const auto& [r, g, b] = c->rgb;
                const ptcolors::Rgb s = ptcolors::fwd_2026(c->index).value_or(ptcolors::Rgb{});
                skip_once(p, *at,
                          one + cfmt(" color #%02x%02x%02x: farther than CIEDE2000 %.1f from every clip color Pro Tools "
                                   "draws, written as the nearest by eye, index %d (#%02x%02x%02x, CIEDE2000 %.1f)",
                                   r, g, b, ptcolors::NAMED_DE, c->index, s[0], s[1], s[2], c->distance),
                          DIFF);
            }
        }
    }
    if (gray != 0)
        skip_once(p, where,
                  cfmt("%d ", gray) + n + " of a gray color: Pro Tools has no gray clip color, so they take the track's color",
                  DIFF);
    note_once(p, where + cfmt(": %d ", static_cast<int>(cols.size()) - gray) + n +
                     cfmt(" with a color of their own, written as their clips' colors (%d as the Pro Tools color they came "
                          "from, %d a Pro Tools color exactly, %d as the nearest by eye%s)",
                          from, exact, nearest, nearest ? cfmt(", at most CIEDE2000 %.1f away", far).c_str() : ""));
}

std::string master_track_name(const Plan& plan) {
    std::set<std::string> taken;
    for (const auto& t : plan.tracks) taken.insert(t.name);
    for (const auto& a : plan.auxes) taken.insert(a.name);
    for (const auto& m : plan.midi_tracks) taken.insert(m.name);
    for (const auto& w : plan.wides) {
        taken.insert(w.name);
        for (const auto& r : w.returns) taken.insert(r.name);
    }
    std::string name = "Master 1";
    for (int k = 2; taken.count(name); ++k) name = common::cfmt("Master %d", k);
    return name;
}

}  // namespace sorvant
