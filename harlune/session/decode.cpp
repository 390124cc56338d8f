#include "harlune/session/decode.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "common/text.hpp"
#include "harlune/session/blocks.hpp"

namespace zud {

namespace {

// Stored text at position p: empty when p + 4 lies beyond the data.
std::string text(BytesView d, std::uint64_t p) { return rd::text_at(d, p); }

struct Triple {
    std::uint64_t first = 0, second = 0, third = 0;
};

// The packed triple of a region position record at u.
Triple packed_triple(BytesView d, std::uint64_t u) {
    Triple t;
    if (u + 5 > d.size()) return t;
    const unsigned a = rd::u8(d, u + 1), b = rd::u8(d, u + 2), c = rd::u8(d, u + 3);
    auto value = [&](unsigned desc, std::uint64_t at) -> std::uint64_t {
        if (desc < 0x10 || desc > 0x5f) return 0;
        return rd::uint(d, at, desc >> 4);
    };
    std::uint64_t p1 = u + 5;
    std::uint64_t p2 = p1 + (a >> 4) + (b & 0x0f);
    std::uint64_t p3 = p2 + (b >> 4);
    t.first = value(a, p1);
    t.second = value(b, p2);
    t.third = value(c, p3);
    return t;
}

std::string notice_for(std::size_t count, const char* what) {
    return common::cfmt("The session holds %zu %s, more than the 65535 that clip numbers tell apart: the "
                        "placements of the clips beyond them were left out.",
                        count, what);
}

// Region lookup by the number a placement stores: the first region of that number.
// Numbers from 0xffff on name no region the model can tell apart; they bind to nothing
// rather than to a wrapped number.
class RegionNumbers {
public:
    explicit RegionNumbers(const std::vector<Region>& regions) : regions_(regions) {
        for (std::size_t k = 0; k < regions.size(); ++k) first_.emplace(regions[k].index, k);
    }
    const Region* find(std::uint32_t r, std::uint32_t& unnumbered) const {
        if (r >= NO_REGION) {
            ++unnumbered;
            return nullptr;
        }
        auto it = first_.find(static_cast<std::uint16_t>(r));
        return it == first_.end() ? nullptr : &regions_[it->second];
    }

private:
    const std::vector<Region>& regions_;
    std::unordered_map<std::uint16_t, std::size_t> first_;
};

// A placement record (0x1050) that holds a fade rather than a clip: the byte right after
// its nested placement block is 1 (the record's last byte when that block runs to its end).
bool holds_fade(BytesView d, const SessionBlock& rec) {
    std::uint64_t flag = rec.end() - 1;
    for (const SessionBlock& c : rec.children)
        if (c.content_type == 0x104f) {
            if (c.end() < rec.end()) flag = c.end();
            break;
        }
    return flag < d.size() && rd::u8(d, flag) == 1;
}

struct TrackIndex {
    // First entry of tracks with a given index.
    std::unordered_map<std::uint16_t, std::size_t> first;
    void add(const std::vector<Track>& tracks, std::size_t at) { first.emplace(tracks[at].index, at); }
    const Track* find(const std::vector<Track>& tracks, std::uint32_t index) const {
        if (index > 0xffff) return nullptr;
        auto it = first.find(static_cast<std::uint16_t>(index));
        return it == first.end() ? nullptr : &tracks[it->second];
    }
};

struct MidiChunk {
    std::uint64_t origin = 0;
    std::uint64_t end = 0;
    std::vector<MidiNote> notes;
};

// The MIDI chunks of one 0x2000 block.
void read_chunks(BytesView d, const SessionBlock& blk, std::vector<MidiChunk>& chunks) {
    const std::uint64_t n_data = d.size();
    std::uint64_t k = blk.offset;
    static constexpr std::string_view TAG = "MdNLB";
    while (k + 35 < blk.end()) {
        if (k + 5 >= n_data) return;
        std::size_t q = d.find(TAG, k);
        // A record after the block's end is another block's.
        if (q == BytesView::npos || q >= blk.end() || q + 5 >= n_data) return;
        if (q + 20 > n_data) return;
        const std::uint32_t n = rd::u32(d, q + 11);
        MidiChunk chunk;
        chunk.origin = rd::u40(d, q + 15);
        std::uint64_t e = q + 15;
        std::uint64_t r = q + 15;
        bool cut = false;
        for (std::uint32_t i = 0; i < n; ++i, e += 35) {
            if (e + 18 > n_data) {
                cut = true;
                break;
            }
            MidiNote note;
            note.position = rd::u40(d, e) - chunk.origin;
            note.note = rd::u8(d, e + 8);
            note.length = rd::u40(d, e + 9);
            note.velocity = rd::u8(d, e + 17);
            if (e + 19 <= n_data) note.release = rd::u8(d, e + 18);
            chunk.end = std::max(chunk.end, note.position + note.length);
            chunk.notes.push_back(note);
        }
        r = cut ? n_data : (n == 0 ? q + 15 : e);
        // The muted-note table after the events.
        if (n != 0 && !cut && chunk.notes.size() == n && r + 8 <= n_data && rd::u32(d, r) == n && rd::u32(d, r + 4) == 11) {
            const std::uint64_t t = r + 8 + 11ULL * n;
            if (t + 18ULL * n + 10 <= n_data && rd::u32(d, t) == n && rd::u32(d, t + 4) == 0x120003 && rd::u16(d, t + 8) == 0) {
                std::vector<bool> muted(n);
                bool ok = true;
                for (std::uint32_t i = 0; i < n && ok; ++i) {
                    const std::uint64_t rec = t + 10 + 18ULL * i;
                    const std::uint8_t first = rd::u8(d, rec);
                    if (first > 1) ok = false;
                    for (unsigned z = 1; z < 18 && ok; ++z)
                        if (rd::u8(d, rec + z) != 0) ok = false;
                    muted[i] = first == 1;
                }
                if (ok)
                    for (std::uint32_t i = 0; i < n; ++i) chunk.notes[i].muted = muted[i];
            }
        }
        chunks.push_back(std::move(chunk));
        if (r <= k) return;  // no progress: nothing more can be read
        k = r;
    }
}

}  // namespace

void SessionModel::clear() {
    regions.clear();
    midi_regions.clear();
    tracks.clear();
    midi_tracks.clear();
    unnumbered_placements = 0;
    notice.clear();
}

bool decode_session(BytesView d, const std::vector<AudioFileRef>& audio_files, SessionModel& model) {
    model.clear();
    if (d.size() < 65 || d[17] != 0) return false;
    std::vector<SessionBlock> top;
    walk_blocks(d, top);

    // Audio regions.
    std::unordered_map<std::uint16_t, const AudioFileRef*> file_by_index;
    for (const AudioFileRef& f : audio_files) file_by_index.emplace(f.index, &f);
    std::size_t region_count = 0;
    for (const SessionBlock& list : top) {
        if (list.content_type != 0x262a && list.content_type != 0x100b) continue;
        for (const SessionBlock& c : list.children) {
            if (c.content_type != 0x2629 && c.content_type != 0x1008) continue;
            const std::uint64_t o = c.offset;
            Region g;
            g.index = static_cast<std::uint16_t>(region_count++);
            g.name = o + 15 <= d.size() ? text(d, o + 11) : std::string();
            Triple t = packed_triple(d, o + 15 + g.name.size());
            g.source_offset = static_cast<std::int64_t>(t.first);
            g.length = static_cast<std::int64_t>(t.second);
            g.start = static_cast<std::int64_t>(t.third);
            if (!c.children.empty()) {
                const std::uint64_t at = c.children.front().end();
                if (at + 4 <= d.size()) g.file_index = rd::u16(d, at);
                // The channel of the file, behind its number.
                if (at + 8 <= d.size()) g.channel = rd::u32(d, at + 4);
            }
            // Only the file of that number: an unnamed entry binds no clip.
            if (auto it = file_by_index.find(g.file_index); it != file_by_index.end()) {
                g.file_name = it->second->name;
                g.file_channels = it->second->channels;
            }
            g.file_position = g.start;
            g.file_length = g.length;
            model.regions.push_back(std::move(g));
        }
    }
    if (region_count > NO_REGION) model.notice = notice_for(region_count, "audio clips");

    // Audio tracks: one entry per channel id not yet taken.
    std::vector<Track>& tracks = model.tracks;
    std::unordered_set<std::uint16_t> ids;
    for (const SessionBlock& list : top) {
        if (list.content_type != 0x1015) continue;
        for (const SessionBlock& c : list.children) {
            if (c.content_type != 0x1014) continue;
            const std::uint64_t o = c.offset;
            std::string name = o + 6 <= d.size() ? text(d, o + 2) : std::string();
            const std::uint64_t len = name.size();
            if (o + 11 + len > d.size()) continue;
            std::uint32_t n = std::min<std::uint32_t>(rd::u32(d, o + 7 + len), 1024);
            for (std::uint32_t k = 0; k < n; ++k) {
                const std::uint64_t at = o + 11 + len + 2ULL * k;
                if (at + 2 > d.size()) break;
                const std::uint16_t id = rd::u16(d, at);
                if (!ids.insert(id).second) continue;
                Track t;
                t.name = name;
                t.index = id;
                tracks.push_back(std::move(t));
            }
        }
    }

    // Strip kinds, from a byte scan.
    std::vector<std::uint16_t> strip_kinds;
    {
        struct Hit {
            std::uint64_t pos;
            std::uint16_t ct;
        };
        std::vector<Hit> hits;
        for (std::uint64_t j = 0; j + 10 <= d.size(); ++j) {
            if (static_cast<std::uint8_t>(d[j]) != 0x5a || !rd::header_at(d, j)) continue;
            const std::uint16_t ct = rd::u16(d, j + 7);
            if (ct != 0x261b && ct != 0x261d && ct != 0x261f && ct != 0x2620 && ct != 0x2621 && ct != 0x2623) continue;
            hits.push_back({j, ct});
        }
        // Hits come in position order, masters among them: a channel strip lies inside a
        // master when a master that starts before it ends after it.
        std::uint64_t master_end = 0;
        for (const Hit& h : hits) {
            if (h.ct == 0x261b && master_end > h.pos) continue;
            strip_kinds.push_back(h.ct);
            if (h.ct == 0x261d) master_end = std::max(master_end, rd::block_end(d, h.pos));
        }
    }

    // MIDI tracks.
    for (const SessionBlock& list : top) {
        if (list.content_type != 0x2519) continue;
        std::size_t e = 0;
        std::uint16_t m = 0;
        for (const SessionBlock& c : list.children) {
            if (c.content_type != 0x251a) continue;
            Track t;
            t.name = c.offset + 8 <= d.size() ? text(d, c.offset + 4) : std::string();
            t.index = m;
            if (e < strip_kinds.size() && (strip_kinds[e] == 0x2620 || strip_kinds[e] == 0x2621)) {
                model.midi_tracks.push_back(std::move(t));
                ++m;
            }
            ++e;
        }
    }

    // Placements on audio tracks.
    TrackIndex by_index;
    std::set<std::pair<std::uint16_t, std::string>> named;  // (index, name) of every track
    for (std::size_t k = 0; k < tracks.size(); ++k) {
        by_index.add(tracks, k);
        named.emplace(tracks[k].index, tracks[k].name);
    }
    std::uint32_t& unnumbered = model.unnumbered_placements;
    const RegionNumbers audio_numbers(model.regions);
    auto place = [&](Track copy, const Region& g) {
        copy.region = g;
        return copy;
    };
    std::vector<Track> placed;
    for (const SessionBlock& top_block : top) {
        if (top_block.content_type == 0x1012) {
            std::uint32_t c = 0;
            for (const SessionBlock& t : top_block.children) {
                if (t.content_type != 0x1011) continue;
                for (const SessionBlock& g : t.children) {
                    if (g.content_type != 0x100f) continue;
                    for (const SessionBlock& pl : g.children) {
                        if (pl.content_type != 0x100e || pl.offset + 8 > d.size()) continue;
                        const std::uint32_t r = rd::u32(d, pl.offset + 4);
                        const Track* track = by_index.find(tracks, c);
                        if (!track) continue;
                        const Region* region = audio_numbers.find(r, unnumbered);
                        if (!region) continue;
                        tracks.push_back(place(*track, *region));
                        // by_index keeps the first entry of each index; appending does not move it
                        // (indices into the vector stay valid).
                    }
                }
                ++c;
            }
        } else if (top_block.content_type == 0x1054) {
            std::uint32_t c = 0;
            for (const SessionBlock& lane : top_block.children) {
                if (lane.content_type != 0x1052) continue;
                for (const SessionBlock& rec : lane.children) {
                    if (rec.content_type != 0x1050) continue;
                    if (holds_fade(d, rec)) continue;
                    const bool muted = rec.offset + 11 < d.size() && rd::u8(d, rec.offset + 11) == 1;
                    for (const SessionBlock& pl : rec.children) {
                        if (pl.content_type != 0x104f || pl.offset + 13 > d.size()) continue;
                        const std::uint32_t r = rd::u32(d, pl.offset + 4);
                        const std::uint32_t position = rd::u32(d, pl.offset + 9);
                        const Track* track = by_index.find(tracks, c);
                        if (!track) {
                            if (c == 0) continue;
                            std::string name = lane.offset + 6 <= d.size() ? text(d, lane.offset + 2) : std::string();
                            if (c > 0xffff || !named.count({static_cast<std::uint16_t>(c - 1), name})) continue;
                            Track fresh;
                            fresh.name = name;
                            fresh.index = static_cast<std::uint16_t>(c);
                            tracks.push_back(std::move(fresh));
                            by_index.add(tracks, tracks.size() - 1);
                            named.emplace(static_cast<std::uint16_t>(c), name);
                            track = &tracks.back();
                        }
                        const Region* region = audio_numbers.find(r, unnumbered);
                        if (!region) continue;
                        Track copy = place(*track, *region);
                        copy.region.start = position;
                        copy.region.muted = muted;
                        tracks.push_back(std::move(copy));
                    }
                }
                ++c;
            }
        }
    }

    // Tidy: drop the entries without a region, sort, make the indices dense.
    std::erase_if(tracks, [](const Track& t) { return t.region.index == NO_REGION; });
    std::stable_sort(tracks.begin(), tracks.end(), [](const Track& a, const Track& b) { return a.index < b.index; });
    {
        std::uint16_t dense = 0;
        std::uint16_t previous = 0;
        for (std::size_t k = 0; k < tracks.size(); ++k) {
            const std::uint16_t original = tracks[k].index;
            if (k > 0 && original != previous) ++dense;
            previous = original;
            tracks[k].index = dense;
        }
    }

    // MIDI chunks and MIDI regions, in top-level order.
    std::vector<MidiChunk> chunks;
    for (const SessionBlock& b : top) {
        if (b.content_type == 0x2000) {
            read_chunks(d, b, chunks);
        } else if (b.content_type == 0x2002 || b.content_type == 0x2634) {
            for (const SessionBlock& c : b.children) {
                if (c.content_type != 0x2001 && c.content_type != 0x2633) continue;
                for (const SessionBlock& g : c.children) {
                    if (g.content_type != 0x2628 && g.content_type != 0x1007) continue;
                    std::string name = g.offset + 6 <= d.size() ? text(d, g.offset + 2) : std::string();
                    Triple t = packed_triple(d, g.offset + 6 + name.size());
                    const std::uint64_t at = g.end();
                    if (at + 4 > d.size()) continue;
                    const std::uint32_t chunk = rd::u32(d, at);
                    if (chunk >= chunks.size()) continue;
                    Region r;
                    r.index = static_cast<std::uint16_t>(model.midi_regions.size());
                    r.name = std::move(name);
                    r.start = static_cast<std::int64_t>(ORIGIN);
                    r.source_offset = static_cast<std::int64_t>(chunks[chunk].origin - t.first);
                    r.length = static_cast<std::int64_t>(t.second);
                    r.notes = chunks[chunk].notes;
                    r.chunk = static_cast<std::int32_t>(chunk);
                    model.midi_regions.push_back(std::move(r));
                }
            }
        }
    }

    // MIDI regions of the compound list.
    for (const SessionBlock& b : top) {
        if (b.content_type != 0x262c) continue;
        for (const SessionBlock& c : b.children) {
            if (c.content_type != 0x262b) continue;
            for (const SessionBlock& g : c.children) {
                if (g.content_type != 0x2628) continue;
                bool ara = false;
                for (const SessionBlock& x : g.children)
                    if (x.content_type == 0x2523) ara = true;
                if (ara) continue;
                if (g.end() + 4 > d.size()) continue;
                const std::uint16_t chunk = rd::u16(d, g.end() + 2);
                if (chunk >= chunks.size()) continue;
                Region r;
                r.index = chunk;
                r.name = g.offset + 6 <= d.size() ? text(d, g.offset + 2) : std::string();
                r.start = static_cast<std::int64_t>(ORIGIN);
                r.source_offset = 0;
                r.length = static_cast<std::int64_t>(chunks[chunk].end);
                r.notes = chunks[chunk].notes;
                r.chunk = chunk;
                model.midi_regions.push_back(std::move(r));
            }
        }
    }
    if (model.midi_regions.size() > NO_REGION && model.notice.empty())
        model.notice = notice_for(model.midi_regions.size(), "MIDI clips");

    // Placements on MIDI tracks.
    std::vector<Track>& midi = model.midi_tracks;
    const std::size_t listed = midi.size();
    std::unordered_map<std::string, std::uint16_t> index_by_name;
    std::unordered_map<std::uint16_t, std::size_t> first_by_index;
    for (std::size_t k = 0; k < listed; ++k) {
        index_by_name.emplace(midi[k].name, midi[k].index);
        first_by_index.emplace(midi[k].index, k);
    }
    const RegionNumbers midi_numbers(model.midi_regions);
    for (const SessionBlock& b : top) {
        if (b.content_type != 0x1058) continue;
        std::uint32_t c = 0;
        for (const SessionBlock& lane : b.children) {
            if (lane.content_type != 0x1057) continue;
            std::string name = lane.offset + 6 <= d.size() ? text(d, lane.offset + 2) : std::string();
            std::uint32_t target = c;
            if (auto it = index_by_name.find(name); it != index_by_name.end()) target = it->second;
            const auto track = target <= 0xffff ? first_by_index.find(static_cast<std::uint16_t>(target)) : first_by_index.end();
            for (const SessionBlock& rec : lane.children) {
                if (rec.content_type != 0x1056) continue;
                const bool muted = rec.offset + 11 < d.size() && rd::u8(d, rec.offset + 11) == 1;
                for (const SessionBlock& pl : rec.children) {
                    if (pl.content_type != 0x104f || pl.offset + 14 > d.size()) continue;
                    const std::uint32_t r = rd::u32(d, pl.offset + 4);
                    const std::uint64_t position = rd::u40(d, pl.offset + 9);
                    if (track == first_by_index.end()) continue;
                    const Region* region = midi_numbers.find(r, unnumbered);
                    if (!region) continue;
                    Track copy = midi[track->second];
                    copy.region = *region;
                    copy.region.start = static_cast<std::int64_t>(position >= ORIGIN ? position - ORIGIN : ORIGIN - position);
                    copy.region.muted = muted;
                    midi.push_back(std::move(copy));
                }
            }
            ++c;
        }
    }
    std::erase_if(midi, [](const Track& t) { return t.region.index == NO_REGION; });
    return true;
}

Region region_from_ptf(const ptformat::Region& r) {
    Region g;
    g.index = r.index;
    g.name = r.name;
    g.start = r.start;
    g.source_offset = r.sample_offset;
    g.length = r.length;
    g.file_name = r.file.name;
    g.file_index = r.file.index;
    g.file_channels = r.file.channels;
    g.file_position = r.file.position;
    g.file_length = r.file.length;
    for (const auto& e : r.midi) g.notes.push_back(MidiNote{e.position, e.length, e.note, e.velocity, false});
    return g;
}

Track track_from_ptf(const ptformat::Track& t) {
    Track k;
    k.name = t.name;
    k.index = t.index;
    k.playlist = t.playlist;
    k.region = region_from_ptf(t.region);
    return k;
}

std::vector<AudioFileRef> audio_file_refs(const ptformat::PTFFormat& ptf) {
    std::vector<AudioFileRef> refs;
    for (const auto& f : ptf.audiofiles) refs.push_back(AudioFileRef{f.name, f.index, f.channels});
    return refs;
}

std::string read_session_model(const ptformat::PTFFormat& ptf, SessionModel& model) {
    if (decode_session(ptf.blocks(), audio_file_refs(ptf), model)) return {};
    for (const auto& r : ptf.regions) model.regions.push_back(region_from_ptf(r));
    for (const auto& t : ptf.tracks) model.tracks.push_back(track_from_ptf(t));
    for (const auto& t : ptf.miditracks) model.midi_tracks.push_back(track_from_ptf(t));
    if (!model.tracks.empty() || !model.midi_tracks.empty() || ptf.listed_tracks == 0) return {};
    const bool one = ptf.listed_tracks == 1;
    return common::cfmt("the session names %u %s, but no clip placed on %s could be read", ptf.listed_tracks,
                        one ? "track" : "tracks", one ? "it" : "them");
}

}  // namespace zud
