#include "harlune/stages/counts.hpp"

#include <algorithm>

#include "harlune/stages/conversion.hpp"

namespace zud {

void count_inverting_trims(Conversion& s, const std::string& strip, const std::string& track, int& whole, int& left,
                           int& right) {
    whole = left = right = 0;
    auto trims = s.inverting_trims_by_strip.find(strip);
    if (trims == s.inverting_trims_by_strip.end()) return;
    if (!s.inserts_by_track || s.trim_gains.empty() || s.options.no_stand_ins) return;
    for (const InsertRecord* trim : trims->second) {
        if (!s.trim_gains.count(trim)) continue;
        if (auto ch = s.track_channels.find(track); ch != s.track_channels.end() && ch->second > 2) continue;
        auto on_track = s.inserts_by_track->find(track);
        if (on_track == s.inserts_by_track->end() ||
            std::find(on_track->second.begin(), on_track->second.end(), trim) == on_track->second.end())
            continue;
        if (!s.per_side_trims.count(trim)) {
            ++whole;
            continue;
        }
        int sides = s.trim_polarities[trim];
        if (sides & 1) ++left;
        if (sides & 2) ++right;
    }
}

void count_midi_clip_groups(common::BytesView d, std::map<std::string, int>& out) {
    out.clear();
    const std::size_t n = d.size();
    if (n < 14) return;
    auto byte = [&](std::size_t o) { return static_cast<unsigned char>(d[o]); };
    auto ctype = [&](std::size_t o) { return common::le16(d, o + 7); };
    auto size = [&](std::size_t o) { return common::le32(d, o + 3); };
    std::size_t p = 0;
    while (p + 14 <= n) {
        // A whole block header: the scan goes on after the playlist, and a 0x5a with its type
        // among another block's bytes would else pass over the playlists themselves.
        if (!rd::header_at(d, p) || ctype(p) != 0x1057) {
            ++p;
            continue;
        }
        std::size_t end = p + 7 + size(p);
        std::uint32_t len = common::le32(d, p + 9);
        if (len == 0 || len > rd::LONGEST_NAME || p + 13 + len > end) {
            p = end;
            continue;
        }
        std::string name(d.substr(p + 13, len));
        for (std::size_t q = p + 13 + len; q + 9 < end;) {
            if (byte(q) != 0x5a || ctype(q) != 0x1056) {
                ++q;
                continue;
            }
            std::size_t place_end = q + 7 + size(q);
            if (place_end > end) break;
            for (std::size_t r = q + 9; r + 28 <= place_end; ++r) {
                if (byte(r) != 0x5a || ctype(r) != 0x104f) continue;
                if (byte(r + 27) == 1) ++out[name];
                break;
            }
            q = place_end;
        }
        p = end;
    }
}

unsigned count_written_plugins(const Conversion& s) {
    const auto& outcomes = s.plugin_outcomes;
    return static_cast<unsigned>(std::count_if(outcomes.begin(), outcomes.end(),
                                               [](const PluginOutcome& o) { return o.code == OutcomeCode::settings; }));
}

}  // namespace zud
