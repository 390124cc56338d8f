/*
 * Writes a plan's strip attributes, timecode, memory locations, tempo and meter maps and
 * tick-based tracks into a session's bytes, then proves them by reading the bytes back. Each
 * writing step takes the bytes by value and returns the new ones, or hands them back untouched
 * when the plan asks for nothing of its kind. The writers' log lines go into the caller's log,
 * prefixed with the writer's name. The two checks change nothing and throw Refuse at the first
 * difference from the plan. Tempo and meter wants are built by the same helpers for writing and
 * for checking, so both sides compare like with like.
 */
#include "sorvant/pipeline/sorvant_timesteps.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/writers/timeline/addmarkers.hpp"
#include "sorvant/writers/timeline/settc.hpp"
#include "sorvant/writers/timeline/settempo.hpp"
#include "sorvant/writers/clips/settick.hpp"
#include "sorvant/writers/tracks/setstrip.hpp"

namespace sorvant::timesteps {

using common::cfmt;
using common::repr_text;

namespace {

// The result is this function's own copy, so its bytes can be moved out; without the move,
// returning a member would copy the whole session.
template <class R>
Bytes taken(R got, Log& log, const char* tool) {
    for (const auto& l : got.second) log.push_back(std::string(tool) + ": " + l);
    return std::move(got.first);
}

// Dereferences the plan's tempo map unchecked: callers first make sure that it is there and not
// empty.
std::vector<settempo::Tempo> tempo_wants(const Plan& plan) {
    std::vector<settempo::Tempo> out;
    for (const auto& [tick, bpm] : *plan.tempo) out.push_back({tick, bpm});
    return out;
}

// The click is derived from the meter's last value, not held in the plan. As the check builds its
// wants here too, the click is compared along with the rest.
std::vector<settempo::Meter> meter_wants(const Plan& plan) {
    std::vector<settempo::Meter> out;
    for (const auto& m : *plan.meters) out.push_back({m[0], m[1], m[2], m[3], settempo::click_for(m[3])});
    return out;
}

// A strip with no height of its own is expected to read back as "medium", since strip_attributes
// writes no height for it.
std::string height_of(const Strip& s) { return s.height.value_or("medium"); }

}  // namespace

// Only what the plan sets is put into a want: a flag that is off is left out rather than written
// as off, and a track with nothing set gets no want at all.
Bytes strip_attributes(const Plan& plan, Bytes raw, Log& log) {
    std::vector<setstrip::Want> wants;
    for (const auto& t : plan.tracks) {
        setstrip::Words w;
        const Strip& s = t.strip;
        if (s.solo) w.solo = true;
        if (s.safe) w.safe = true;
        if (s.hidden) w.hidden = true;
        // This tests for presence, not value, so a color of 0 is still written.
        if (s.color) w.color = std::optional<int>(*s.color);
        if (s.height && !s.height->empty()) w.height = *s.height;
        if (s.comment && !s.comment->empty()) w.comment = *s.comment;
        if (w.solo || w.safe || w.hidden || w.color || w.height || w.comment) wants.push_back({Bytes(t.name), w});
    }
    if (wants.empty()) return raw;
    return taken(setstrip::set_strips(raw, wants), log, "setstrip");
}

namespace {

bool holds_track(const Bytes& raw) { return addmarkers::track_count(*ptxtree::tree_of(raw)) > 0; }

Bytes write_markers(const Plan& plan, Bytes raw, Log& log) {
    if (plan.markers.empty()) return raw;
    std::vector<addmarkers::Want> wants;
    for (const auto& m : plan.markers) {
        // The end is passed on as the plan has it, unset for a single point; check_time then
        // expects such a marker to end at its own start.
        addmarkers::Want w{Bytes(m.name), m.sample, m.end, std::nullopt};
        if (m.color) w.color = *m.color;
        wants.push_back(std::move(w));
    }
    auto got = addmarkers::add_markers(raw, wants);
    for (const auto& l : got.log) log.push_back("addmarkers: " + l);
    return std::move(got.bytes);
}

}  // namespace

Bytes timecode(const Plan& plan, Bytes raw, Log& log) {
    if (plan.tc && !plan.tc->first.empty()) raw = taken(settc::set_tc(raw, plan.tc->first, plan.tc->second), log, "settc");
    return raw;
}

Bytes markers(Plan& plan, Bytes raw, Log& log) {
    if (plan.markers.empty()) return raw;
    // A session without tracks gets no memory locations. The plan itself is told so, which is why
    // it is not const here: check_time looks for whatever markers the plan still lists.
    if (!holds_track(raw)) {
        plan.drop_locations();
        return raw;
    }
    return write_markers(plan, std::move(raw), log);
}

// An absent map and an empty one both count as not asked for. Both maps go into one call, with the
// one not asked for passed as unset.
Bytes tempo_and_meter(const Plan& plan, Bytes raw, Log& log) {
    const bool tempo = plan.tempo && !plan.tempo->empty(), meters = plan.meters && !plan.meters->empty();
    if (!tempo && !meters) return raw;
    std::optional<std::vector<settempo::Tempo>> t;
    std::optional<std::vector<settempo::Meter>> m;
    if (tempo) t = tempo_wants(plan);
    if (meters) m = meter_wants(plan);
    return taken(settempo::set_maps(raw, t, m), log, "settempo");
}

// Finds the last tempo step starting at or before the sample and counts quarters on from it. At
// rate 48000 with steps (0 s, quarter 0, 120) and (2 s, quarter 4, 60), sample 144000 is at 3 s: 4
// + 1 * 60 / 60 = 5 quarters, returned as 5 * TPQ ticks. Before any step applies, 120 bpm from
// zero is used.
std::int64_t ticks_at(const Plan& plan, std::int64_t sample) {
    const double t = static_cast<double>(sample) / static_cast<double>(plan.rate);
    double sec = 0.0, q = 0.0, bpm = 120.0;
    for (const auto& step : plan.tmap) {
        // Stopping here relies on the steps being in ascending order of time. A step that starts
        // exactly at the sample already applies.
        if (step[0] > t) break;
        sec = step[0];
        q = step[1];
        bpm = step[2];
    }
    const double quarters = q + (t - sec) * bpm / 60.0;
    // Rounds to the nearest tick instead of cutting off, so a product just below a whole tick does
    // not lose one.
    return static_cast<std::int64_t>(std::nearbyint(quarters * static_cast<double>(settick::TPQ)));
}

namespace {

// The tick step of the named tracks, under the plan's tempo map.
Bytes ticks_of(const Plan& plan, Bytes raw, Log& log, const std::vector<std::string>& names) {
    if (names.empty()) return raw;
    // With one tempo or none, a single ticks-per-sample rate holds for the whole session; no tempo
    // means 120 bpm.
    const bool constant = !plan.tempo || plan.tempo->size() <= 1;
    std::optional<double> tps;
    if (constant) {
        const double bpm = plan.tempo && !plan.tempo->empty() ? plan.tempo->front().second : 120.0;
        // For example, 120 bpm at rate 48000 is 2 quarters a second, so TPQ / 24000 ticks per
        // sample.
        tps = bpm / 60.0 * static_cast<double>(settick::TPQ) / static_cast<double>(plan.rate);
    }
    std::vector<settick::Ask> asks;
    for (const auto& name : names) {
        settick::Ask a;
        a.track = Bytes(name);
        a.tps = tps;
        // Under several tempos no single rate fits, so each position is looked up through
        // ticks_at. The lambda holds the plan by reference, so an ask must not outlive it; here
        // the asks are gone when the function returns.
        if (tps) a.ticks = settick::constant(*tps);
        else a.ticks = [&plan](std::int64_t s) { return ticks_at(plan, s); };
        asks.push_back(std::move(a));
    }
    return taken(settick::set_ticks(raw, asks), log, "settick");
}

}  // namespace

Bytes tick_tracks(const Plan& plan, Bytes raw, Log& log) {
    std::vector<std::string> names;
    for (const auto& t : plan.tracks)
        if (t.ticks) names.push_back(t.name);
    return ticks_of(plan, std::move(raw), log, names);
}

Bytes tick_wides(const Plan& plan, Bytes raw, Log& log) {
    std::vector<std::string> names;
    for (const auto& w : plan.wides)
        if (w.ticks) names.push_back(w.name);
    return ticks_of(plan, std::move(raw), log, names);
}

// Skipped when every track has a default strip. Once one differs, all tracks are compared, so an
// attribute that strayed onto a plain track is refused too.
void check_strips(const Plan& plan, const Bytes& tracks_raw) {
    bool any = false;
    for (const auto& t : plan.tracks) any = any || !(t.strip == Strip{});
    if (!any) return;
    const auto got = setstrip::read_strips(tracks_raw);
    // No track is written inactive: one that reads back so plays nothing.
    for (const auto& e : got)
        if (e.state.inactive)
            throw Refuse("the written session, read back, holds track " + repr_text(common::utf8_lenient(e.name)) +
                         " INACTIVE");
    for (const auto& t : plan.tracks) {
        // The strip is found by name alone and the first match is taken, so track names need to be
        // distinct.
        const auto e = std::find_if(got.begin(), got.end(), [&](const setstrip::Entry& x) { return x.name == Bytes(t.name); });
        if (e == got.end()) throw Refuse("the written session, read back, holds no strip of track " + repr_text(t.name));
        // Unlike the wants for writing, this is the full state, with defaults filled in: medium
        // height and an empty comment where the plan sets none.
        setstrip::State want;
        want.solo = t.strip.solo;
        want.safe = t.strip.safe;
        want.hidden = t.strip.hidden;
        want.color = t.strip.color;
        want.height = height_of(t.strip);
        want.comment = t.strip.comment.value_or("");
        setstrip::State have = e->state;
        have.inactive = false;
        if (have != want)
            throw Refuse("the written session, read back, holds the strip of track " + repr_text(t.name) + " as " +
                         setstrip::line(0, e->name, e->width, e->state) + ", not " +
                         setstrip::line(0, e->name, e->width, want));
    }
}

void check_time(const Plan& plan, const Bytes& raw) {
    const bool tempo = plan.tempo && !plan.tempo->empty(), meters = plan.meters && !plan.meters->empty();
    if (tempo || meters) {
        const auto [t, m] = settempo::read_maps(raw);
        // Compared entry by entry, in order. The message gives only the counts, so two equal
        // counts in it mean that some entry's values differ.
        if (tempo && t != tempo_wants(plan))
            throw Refuse(cfmt("the written session, read back, holds a tempo map of %zu tempo(s), not the %zu asked for",
                              t.size(), plan.tempo->size()));
        if (meters && m != meter_wants(plan))
            throw Refuse(cfmt("the written session, read back, holds a meter map of %zu meter(s), not the %zu asked for",
                              m.size(), plan.meters->size()));
    }
    if (plan.tc && !plan.tc->first.empty()) {
        const auto tc = settc::read_tc(raw);
        if (tc != *plan.tc)
            throw Refuse("the written session, read back, holds timecode rate " + tc.first +
                         cfmt(" from %lld frame(s), not ", static_cast<long long>(tc.second)) + plan.tc->first +
                         cfmt(" from %lld", static_cast<long long>(plan.tc->second)));
    }
    if (!plan.markers.empty()) {
        const auto listed = addmarkers::read_markers(raw);
        for (const auto& m : plan.markers) {
            // A marker without an end reads back with its end at its start: one at sample 48000 is
            // looked for as 48000 to 48000.
            const auto end = static_cast<std::uint64_t>(m.end.value_or(m.sample));
            const addmarkers::Listed want{m.number, Bytes(m.name), static_cast<std::uint64_t>(m.sample), end};
            if (std::find(listed.begin(), listed.end(), want) == listed.end())
                throw Refuse(cfmt("the written session, read back, holds no memory location %d ", m.number) +
                             repr_text(m.name) + cfmt(" at sample %lld", static_cast<long long>(m.sample)));
        }
        // Keyed by marker number, so the order in which colors are read does not matter. Markers
        // without a color in the plan are not compared.
        std::map<int, std::optional<int>> colors;
        for (const auto& [n, c] : addmarkers::read_colors(raw)) colors[n] = c;
        for (const auto& m : plan.markers) {
            if (!m.color) continue;
            const auto c = colors.find(m.number);
            if (c == colors.end() || c->second != m.color) {
                std::vector<std::string> parts;
                for (const auto& [n, col] : colors)
                    parts.push_back(cfmt("%d: ", n) + (col ? std::to_string(*col) : std::string("None")));
                throw Refuse("the written session, read back, holds marker colors {" + common::join(parts, ", ") +
                             "}, not the ones asked for");
            }
        }
    }
    bool ticks = false;
    for (const auto& t : plan.tracks) ticks = ticks || t.ticks;
    if (!ticks) return;
    const auto bases = settick::read(raw);
    for (const auto& t : plan.tracks) {
        if (!t.ticks) continue;
        for (const auto& [name, tb] : bases)
            if (name == Bytes(t.name) && tb != "ticks")
                throw Refuse("the written session, read back, holds track " + repr_text(t.name) + "'s playlist in " +
                             tb + ", not in ticks");
    }
}

}  // namespace sorvant::timesteps
