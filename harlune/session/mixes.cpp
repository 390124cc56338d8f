/*
 * Finds fader records in the raw session bytes, ties them to tracks and reads the automation lanes
 * stored with them. find_track_mixes makes one TrackMix per track name and keeps the level word's
 * offset in fader_pos; find_automation locates strip and output from that offset, so it must run
 * second, on the same bytes. index_lanes locates lanes and read_lane decodes them; strip_width
 * uses both when a strip's channel byte is 0. Blocks share one layout: marker 0x5a, block type at
 * 1, size at 3, content type at 7, the size counted from offset 7.
 */
#include "harlune/session/mixes.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "harlune/session/strips.hpp"
#include "harlune/session/enclosing.hpp"

namespace zud {

namespace {

// Content types, compared with the u16 at offset 7 of a block header.
constexpr std::uint16_t FADER = 0x1029;
constexpr std::uint16_t OUTPUT = 0x260d;
constexpr std::uint16_t PATH_REF = 0x260e;
constexpr std::uint16_t LANE = 0x260a;
constexpr std::uint16_t LANE_GROUP = 0x260c;

// A marker and content type ct at s, the block type's high byte not tested.
bool loose_header(BytesView d, std::uint64_t s, std::uint16_t ct) {
    // The length test comes first because the reads after it reach offset 8.
    return rd::fits(d, s, 9) && static_cast<std::uint8_t>(d[s]) == 0x5a && rd::u16(d, s + 7) == ct;
}
// The same with the high byte of the block type 0.
bool strict_header(BytesView d, std::uint64_t s, std::uint16_t ct) { return loose_header(d, s, ct) && d[s + 2] == 0; }

// One accepted fader record, its words kept as stored. level_pos is the offset of the level word,
// not of the marker. track is an index into track_names; when the strips do not line up with the
// names it is only where the search for a free track starts.
struct FaderHit {
    std::uint64_t level_pos;
    std::size_t track;
    std::int32_t level;
    std::int32_t stereo;
    std::int32_t pan;
    std::int32_t right;
    bool stereo_strip;  // the channel strip around the record holds two channels
    bool strip_known;   // a channel strip is around the record, so its width is read there
};

// The 0x1029 at i is the first child of an output that names no path.
bool unassigned_output(BytesView d, std::uint64_t i) {
    // A header is nine bytes long, so an output whose first child is at i has its marker at i - 9.
    if (i < 9) return false;
    const std::uint64_t out = i - 9;
    if (!strict_header(d, out, OUTPUT)) return false;
    const std::uint64_t out_end = std::min<std::uint64_t>(out + 7 + rd::u32(d, out + 3), d.size());
    // Starts behind the fader block, so bytes of its payload cannot pass for a path reference.
    for (std::uint64_t p = rd::block_end(d, i); p + 9 <= out_end; ++p)
        if (strict_header(d, p, PATH_REF)) return false;
    return true;
}

// The bus name nearest to the level word at k, or empty when none lies within 1500 bytes.
std::string nearest_bus(BytesView d, std::uint64_t k, const std::vector<std::string>& buses) {
    // Takes off at most k, because k - 1500 would wrap near the start of the data.
    const std::uint64_t from = k - std::min<std::uint64_t>(k, 1500);
    const std::uint64_t to = std::min<std::uint64_t>(k + 1500, d.size());
    const std::string* best = nullptr;
    std::uint64_t best_distance = 0;
    for (const std::string& b : buses) {
        if (b.empty()) continue;
        for (std::uint64_t o = from; o + b.size() <= to; ++o) {
            // find may land beyond the window, so the end is tested again. The step of one byte
            // afterwards lets overlapping occurrences count too.
            o = d.find(b, o);
            if (o == BytesView::npos || o + b.size() > to) break;
            const std::uint64_t dist = o > k ? o - k : k - o;
            // At equal distance the longer name wins: where "Bus 1-2" is stored, a bus named "Bus
            // 1" matches at the same offset. At equal length the earlier one in the list stays.
            if (!best || dist < best_distance || (dist == best_distance && b.size() > best->size())) {
                best = &b;
                best_distance = dist;
            }
        }
    }
    return best ? *best : std::string();
}

}  // namespace

// The point count is at 25, the first value at 35, and from 37 each point takes six bytes: a u32
// position and an i16 value. Points are appended without clearing, so the lane passed in should be
// fresh.
void read_lane(BytesView d, std::uint64_t pos, AutomationLane& lane) {
    const std::uint64_t size = rd::u32(d, pos + 3);
    // A size of 32 makes a block of 39 bytes, which covers the value at 35. Smaller or cut-off
    // blocks return before the lane is touched.
    if (size < 32 || pos + size + 7 > d.size()) return;
    lane.ticks = false;
    for (std::uint64_t k = 27; k <= 31; ++k)
        if (d[pos + k] != 0) lane.ticks = true;
    lane.initial = rd::i16(d, pos + 35);
    const std::uint64_t count = rd::u16(d, pos + 25);
    // initial and ticks are set by now and stay; only the points are given up when the count
    // exceeds what the block can hold. Two points need 39 + 12 = 51 bytes, so a size of at least
    // 44.
    if (count == 0 || 39 + 6 * count > size + 7) return;
    for (std::uint64_t k = 0; k < count; ++k)
        lane.points.push_back({static_cast<double>(rd::u32(d, pos + 37 + 6 * k)), static_cast<double>(rd::i16(d, pos + 41 + 6 * k))});
}

// Collects the groups first, so that the second pass can put each lane into the group enclosing
// it. Offsets rise in every list, which lets callers pick lanes by position. direct and several
// are not reset here, hence the need for a fresh index.
void index_lanes(BytesView d, std::uint64_t range_start, std::uint64_t range_end, LaneIndex& index) {
    const std::uint64_t e = std::min<std::uint64_t>(range_end, d.size());
    std::vector<std::pair<std::uint64_t, std::uint64_t>> groups;
    for (std::uint64_t i = range_start; i + 17 < e; ++i) {
        if (!loose_header(d, i, LANE_GROUP)) continue;
        const std::uint64_t size = rd::u32(d, i + 3);
        // A group of size 0 or one running past the range is ignored; its lanes count as direct
        // unless another group encloses them.
        if (size != 0 && i + size + 7 <= range_end) groups.emplace_back(i, i + size + 7);
    }
    index.groups.assign(groups.size(), {});
    for (std::uint64_t s = range_start; s + 17 < e; ++s) {
        if (!loose_header(d, s, LANE)) continue;
        // Groups are in offset order, so with nested groups the outer one takes the lane.
        auto g = std::find_if(groups.begin(), groups.end(), [s](auto r) { return r.first < s && s < r.second; });
        if (g == groups.end())
            index.direct.push_back(s);
        else
            index.groups[static_cast<std::size_t>(g - groups.begin())].push_back(s);
    }
    // Groups of a single lane leave several false, and find_automation then uses the plain list in
    // offset order.
    for (const auto& g : index.groups)
        if (g.size() > 1) index.several = true;
}

// Steps over the strip's first child block and reads the byte behind it: above 1 gives 2, 1 gives
// 1, and 0 leaves the decision to the right knob's lane. A strip running past the data or without
// a usable child counts as stereo.
std::int32_t strip_width(BytesView d, std::uint64_t strip_start, std::uint64_t strip_end) {
    if (d.size() < strip_end) return 1;
    std::uint64_t child_end = 0;
    bool found = false;
    for (std::uint64_t h = strip_start + 9; h + 9 < strip_end; ++h) {
        if (static_cast<std::uint8_t>(d[h]) != 0x5a || d[h + 2] != 0) continue;
        const std::uint64_t size = rd::u32(d, h + 3);
        // The child must end before strip_end, so the byte at child_end still belongs to the
        // strip.
        if (size != 0 && h + 7 + size < strip_end) {
            child_end = h + 7 + size;
            found = true;
            break;
        }
    }
    if (!found) return 1;
    const std::uint8_t b = rd::u8(d, child_end);
    if (b > 1) return 2;
    if (b == 1) return 1;
    for (std::uint64_t s = strip_start; s + 17 < strip_end; ++s) {
        // Only the first output decides, since every path after this test returns.
        if (!loose_header(d, s, OUTPUT)) continue;
        const std::uint64_t size = rd::u32(d, s + 3);
        if (size == 0 || s + size + 7 > strip_end) return 0;
        LaneIndex index;
        index_lanes(d, s, s + size + 7, index);
        // The second group's first lane is the right knob: an initial of 100 gives stereo, 0 gives
        // mono. A lane that read_lane refuses keeps its initial of 0 and so counts as mono.
        if (index.groups.size() < 2 || index.groups[1].empty()) return 0;
        AutomationLane lane;
        read_lane(d, index.groups[1].front(), lane);
        return lane.initial != 0 ? 1 : 0;
    }
    return 0;
}

// Locates strips and stored names, collects the accepted fader records in file order, then cuts
// them into runs. The first record of a run is a track's main fader, the later ones are its sends.
void find_track_mixes(BytesView d, const std::vector<std::string>& track_names, const std::vector<std::string>& bus_names,
                      std::vector<TrackMix>& mixes) {
    const std::uint64_t length = d.size();
    std::vector<StripBlock> strips;
    find_strip_blocks(d, strips);
    // When strips and names agree in number and order, a strip's index is its track's index. One
    // difference switches the whole session to the search by stored name.
    bool lined_up = strips.size() == track_names.size();
    for (std::size_t k = 0; lined_up && k < strips.size(); ++k) lined_up = strips[k].list_name == track_names[k];

    // Where each name is stored: its length as a u32, then its bytes. One pass: the length
    // word at a place says which name alone could follow it.
    std::unordered_map<std::string_view, std::vector<std::size_t>> tracks_by_name;
    std::uint64_t longest = 0;
    for (std::size_t k = 0; k < track_names.size(); ++k) {
        // The keys are views into track_names; tracks of one name share an entry listing all their
        // indices.
        tracks_by_name[track_names[k]].push_back(k);
        longest = std::max<std::uint64_t>(longest, track_names[k].size());
    }
    // Filled in rising order of offset, then index, as the lower_bound below requires.
    std::vector<std::pair<std::uint64_t, std::size_t>> occurrences;
    for (std::uint64_t o = 0; !tracks_by_name.empty() && o + 4 <= length; ++o) {
        const std::uint64_t n = rd::u32(d, o);
        // The sum is 64 bits wide, so even a length word of 0xffffffff cannot wrap it.
        if (n > longest || o + 4 + n > length) continue;
        if (auto it = tracks_by_name.find(d.substr(o + 4, n)); it != tracks_by_name.end())
            for (std::size_t k : it->second) occurrences.emplace_back(o, k);
    }
    // The strip around each fader record, found in one sweep as the records rise.
    std::vector<EnclosingRanges::Range> strip_ranges;
    // Ranges keep the order of strips, so an index from around_strips is valid in strips too.
    for (const StripBlock& b : strips) strip_ranges.emplace_back(b.start, b.end);
    EnclosingRanges around_strips(std::move(strip_ranges));

    std::vector<FaderHit> hits;
    std::vector<bool> has_record(track_names.size(), false);
    for (std::uint64_t i = 0; i + 26 <= length; ++i) {
        if (static_cast<std::uint8_t>(d[i]) != 0x5a || d[i + 2] != 0 || rd::u16(d, i + 7) != FADER || rd::head_block(d, i)) continue;
        const std::uint64_t size = rd::u32(d, i + 3);
        // A size of 157 covers all the words read below, the last of which ends at offset 54.
        if (size < 157 || i + 7 + size > length) continue;
        if (rd::u8(d, i + 9) > 1) continue;
        const std::int32_t level = rd::i32(d, i + 10);
        // In tenths of a dB: -145.0 to 12.5, both included.
        if (level < -1450 || level > 125) continue;
        const std::uint64_t g = i + 10;
        const bool unassigned = unassigned_output(d, i);
        std::size_t f = track_names.size();
        bool have = false;
        around_strips.move_to(g);
        const std::optional<std::size_t> strip = around_strips.first();
        const StripBlock* around = strip ? &strips[*strip] : nullptr;
        if (lined_up && around) {
            f = *strip;
            have = true;
        }
        if (!have) {
            // Takes the last name stored before the level word. Tracks of one name share the
            // offset, so the highest index is chosen: 1 for the names Gtr, Gtr.
            auto after = std::lower_bound(occurrences.begin(), occurrences.end(), std::make_pair(g, std::size_t{0}));
            if (after == occurrences.begin()) continue;
            f = std::prev(after)->second;
        }
        // The fader of an output without a path counts only as a track's first record; a later one
        // would otherwise become a send.
        if (unassigned && f < has_record.size() && has_record[f]) continue;
        // The stereo word is not written by every version (Pro Tools 12 leaves it 0 on a
        // stereo track, and its low byte is the strip's mute); the strip's channel count is,
        // and it decides wherever the record lies in a channel or an instrument strip.
        const bool strip_known = around && (around->type == STRIP_CHANNEL || around->type == STRIP_INSTRUMENT);
        // Width 2 means more than two channels and is not stereo, hence the test for exactly 1.
        const bool stereo_strip = strip_known && strip_width(d, around->start, around->end) == 1;
        hits.push_back({g, f, level, rd::i32(d, i + 14), rd::i32(d, i + 22), rd::i32(d, i + 50), stereo_strip, strip_known});
        if (f < has_record.size()) has_record[f] = true;
    }

    mixes.clear();
    for (const std::string& n : track_names) {
        TrackMix m;
        m.name = n;
        mixes.push_back(std::move(m));
    }

    // A run ends at another track or after a gap of more than 2700 bytes, measured from the
    // previous record and not from the run's start.
    for (std::size_t r = 0; r < hits.size();) {
        std::size_t next = r + 1;
        while (next < hits.size() && hits[next].level_pos - hits[next - 1].level_pos <= 2700 && hits[next].track == hits[r].track)
            ++next;
        std::size_t f = hits[r].track;
        bool skip = false;
        // A run whose track is taken moves to the next free one: with two runs for track 1, the
        // second goes to track 2. Lower indices are not tried.
        if (!lined_up && f < mixes.size()) {
            while (f < mixes.size() && mixes[f].matched) ++f;
            if (f == mixes.size()) skip = true;
        }
        // With lined-up strips, a second run for the same track is dropped here together with its
        // sends.
        if (!skip && (f >= mixes.size() || mixes[f].matched)) skip = true;
        if (!skip) {
            TrackMix& m = mixes[f];
            const FaderHit& h = hits[r];
            m.matched = true;
            m.fader_pos = h.level_pos;
            m.fader_db = h.level / 10.0;
            m.stereo = h.strip_known ? h.stereo_strip : h.stereo == 1;
            m.pan = h.pan;
            m.pan_right = h.right;
            for (std::size_t s = r + 1; s < next; ++s) {
                std::string dest = nearest_bus(d, hits[s].level_pos, bus_names);
                if (dest.empty()) continue;
                SendSlot send;
                send.destination = std::move(dest);
                send.level_db = hits[s].level / 10.0;
                send.post_fader = 1;
                m.sends.push_back(std::move(send));
            }
        }
        r = next;
    }
}

// For each matched track, goes from the smallest strip around the fader to the first output in it,
// lists the lanes there and assigns their roles by position and count. by_fader points into mixes,
// so that vector must not be resized meanwhile.
void find_automation(BytesView d, std::vector<TrackMix>& mixes) {
    const std::uint64_t length = d.size();
    struct Container {
        std::uint64_t start, end;
        std::uint16_t type;
    };
    std::vector<Container> containers;
    for (std::uint64_t i = 0; i + 17 < length; ++i) {
        // A whole block header: one read from a strip's own bytes would be the smallest around its fader.
        if (!rd::header_at(d, i) || static_cast<std::uint8_t>(d[i + 8]) != 0x26) continue;
        const std::uint8_t lo = static_cast<std::uint8_t>(d[i + 7]);
        if (lo != 0x1b && lo != 0x1d && lo != 0x20 && lo != 0x21) continue;
        const std::uint64_t size = rd::u32(d, i + 3);
        containers.push_back({i, i + size + 7, static_cast<std::uint16_t>(0x2600 | lo)});
    }

    // The smallest container around each fader record, in one sweep over the records in
    // file order.
    std::vector<EnclosingRanges::Range> ranges;
    for (const Container& k : containers) ranges.emplace_back(k.start, k.end);
    EnclosingRanges around(std::move(ranges));
    std::vector<TrackMix*> by_fader;
    for (TrackMix& m : mixes)
        if (m.matched && m.fader_pos != 0) by_fader.push_back(&m);
    std::stable_sort(by_fader.begin(), by_fader.end(), [](const TrackMix* a, const TrackMix* b) { return a->fader_pos < b->fader_pos; });
    for (TrackMix* mix : by_fader) {
        TrackMix& m = *mix;
        around.move_to(m.fader_pos);
        const std::optional<std::size_t> smallest = around.shortest();
        // Without a container the track keeps the values of its fader record and has no lanes.
        if (!smallest) continue;
        const Container* c = &containers[*smallest];

        std::uint64_t range_start = c->start, range_end = c->end;
        for (std::uint64_t s = c->start; s + 17 < c->end; ++s) {
            // Only the first output header is considered. Narrowing to it keeps the lanes of later
            // outputs out; if its size does not fit, the whole strip is searched.
            if (!loose_header(d, s, OUTPUT)) continue;
            const std::uint64_t size = rd::u32(d, s + 3);
            if (size != 0 && s + size + 7 <= c->end) range_start = s, range_end = s + size + 7;
            break;
        }

        // Every lane in offset order, grouped or not; the branch for several lanes in a group may
        // replace this list.
        std::vector<std::uint64_t> lanes;
        for (std::uint64_t s = range_start; s + 17 < range_end; ++s)
            if (loose_header(d, s, LANE)) lanes.push_back(s);
        LaneIndex index;
        index_lanes(d, range_start, range_end, index);

        if (index.several) {
            if (index.direct.size() >= 3) {
                m.third_direct_lane = {};
                read_lane(d, index.direct[2], m.third_direct_lane);
                m.has_third_direct_lane = true;
            }
            for (std::size_t g = 0; g < 2 && g < index.groups.size(); ++g) {
                if (index.groups[g].size() < 7) continue;
                m.panner_lanes[g].assign(7, AutomationLane{});
                for (std::size_t k = 0; k < 7; ++k) read_lane(d, index.groups[g][k], m.panner_lanes[g][k]);
            }
            if (index.direct.size() >= 2) {
                const std::int32_t w = c->type == STRIP_MASTER ? -1 : strip_width(d, c->start, c->end);
                // Stereo takes the first lane of two groups, mono that of one, wider strips and
                // masters none. With trim the list has five entries for stereo and four for mono.
                const std::size_t knobs = w == 1 ? 2 : w == 0 ? 1 : 0;
                lanes = {index.direct[0], index.direct[1]};
                for (std::size_t k = 0; k < knobs && k < index.groups.size(); ++k)
                    if (!index.groups[k].empty()) lanes.push_back(index.groups[k].front());
                if (w >= 0 && index.direct.size() >= 3) lanes.push_back(index.direct.back());
            }
        }

        // The count decides the roles: the fourth of four is trim, while five mean left, right and
        // trim; of six or more only the first three are read. On a wide strip the third of three
        // is trim but still lands in pan_lane, which three_lanes_wide tells the reader.
        m.lane_count = static_cast<std::int32_t>(lanes.size());
        if (lanes.size() == 3 && c->type != STRIP_MASTER) m.three_lanes_wide = strip_width(d, c->start, c->end) == 2;
        if (lanes.size() > 0) read_lane(d, lanes[0], m.volume_lane);
        if (lanes.size() > 1) read_lane(d, lanes[1], m.mute_lane);
        if (lanes.size() > 2) read_lane(d, lanes[2], m.pan_lane);
        if (lanes.size() == 4) read_lane(d, lanes[3], m.trim_lane);
        if (lanes.size() == 5) {
            m.two_knobs = true;
            read_lane(d, lanes[3], m.right_lane);
            read_lane(d, lanes[4], m.trim_lane);
        }

        if (m.two_knobs) {
            const auto& p1 = m.pan_lane.points;
            const auto& p2 = m.right_lane.points;
            const bool moved = std::any_of(p1.begin(), p1.end(), [](const LanePoint& p) { return p.value != -100; }) ||
                               std::any_of(p2.begin(), p2.end(), [](const LanePoint& p) { return p.value != 100; });
            // The knobs of a stereo track rest at -100 on the left and 100 on the right.
            const bool defaults = m.pan_lane.initial == -100 && m.right_lane.initial == 100;
            if (p1.empty() && p2.empty() && !defaults) {
                // A mark rather than a count, as there are no points; the knob positions are in
                // the initials of pan_lane and right_lane.
                m.dual_pan_points = 2;
            } else if (moved) {
                m.dual_pan_points = static_cast<std::int32_t>(p1.size() + p2.size());
                // The copy must come before the clear, or the left knob's points would be lost.
                m.left_lane = m.pan_lane;
                m.pan_lane.points.clear();
            } else {
                // Points that never leave the sides say nothing new, so both lanes are emptied and
                // dual_pan_points stays 0.
                m.pan_lane.points.clear();
                m.right_lane.points.clear();
            }
        }

        // A volume lane without points overrides the record: level 60 with a lane value of 120
        // gives 12.0 dB. With points the record's 6.0 stays.
        if (!lanes.empty() && m.volume_lane.points.empty()) m.fader_db = rd::i16(d, lanes[0] + 35) / 10.0;
    }
}

}  // namespace zud
