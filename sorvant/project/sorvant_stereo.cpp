// Stereo pairs: two items x.L and x.R at one place, panned fully left and right, taken back
// as one stereo clip x, of one two-channel file or of two mono files.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"

namespace sorvant {

namespace {

// Tolerance for take pans alone; same_place and the gain test compare exactly.
constexpr double EPS = 1e-9;

// Case counts, so x.l is no half. A true result also means two characters can be cut off the end,
// which mate_name and the merging code rely on.
bool half_name(const std::string& asked) {
    return asked.size() >= 2 && (asked.ends_with(".L") || asked.ends_with(".R"));
}

// True for either side; whether the side agrees with the name is tested later against `side`.
bool full_side(double tpan) { return std::fabs(std::fabs(tpan) - 1.0) < EPS; }

// Gain, mute and lock are left out here: the two-mono-file search adds them itself, the one-file
// search does without.
bool same_place(const ItemRec& a, const ItemRec& b) {
    return a.pos == b.pos && a.len == b.len && a.src == b.src && a.slen == b.slen && a.inner == b.inner &&
           a.pitch == b.pitch;
}

// Call only on a name that passed half_name: x.L gives x.R, and the other suffix gives .L.
std::string mate_name(const std::string& asked) {
    return asked.substr(0, asked.size() - 2) + (asked.ends_with(".L") ? ".R" : ".L");
}

}  // namespace

// Builds the new list in `out` and replaces the track's items at the very end, so a Refuse leaves
// them as they were. A pair takes the position of whichever half comes first.
void Plan::pair_stereo(TrackRec& tr, bool lone_refuses) {
    std::vector<ItemRec>& items = tr.items;
    // Items of which none is named as a half nor is a pair with take plug-ins stay as they are.
    if (std::none_of(items.begin(), items.end(), [](const ItemRec& it) {
            return (half_name(it.asked) && full_side(it.tpan)) || (it.paired && it.ara);
        }))
        return;
    std::vector<bool> merged(items.size(), false);
    std::vector<ItemRec> out;
    std::vector<std::pair<std::string, std::string>> lone;  // (where, what) of halves left out
    auto frames_of = [&](const ItemRec& it) -> std::int64_t {
        const FileRec* f = files.find(it.file);
        return f ? f->frames : -1;
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (merged[i]) continue;
        const ItemRec& a = items[i];
        const bool named = half_name(a.asked) && full_side(a.tpan);
        const bool two = a.channels == 2 && named;
        // The pan the name calls for, -1 for .L and +1 for .R. A mate must sit at -side, so
        // `b.tpan + side` is near 0 for it: for x.L, 1 + -1 = 0.
        const double side = a.asked.ends_with(".L") ? -1.0 : 1.0;
        if (!two && a.channels == 1 && named && run->on("SORVANT_SPLIT")) {
            const std::string other = mate_name(a.asked);
            std::optional<std::size_t> mate;
            for (std::size_t j = 0; j < items.size() && !mate; ++j) {
                const ItemRec& b = items[j];
                // One clip has one gain, mute and lock, so mono halves must agree on them, and
                // their files must differ yet have equally many frames. A mono half that finds no
                // mate is kept as an ordinary clip, not refused.
                if (j == i || merged[j] || b.channels != 1 || b.asked != other || std::fabs(b.tpan + side) >= EPS ||
                    b.file == a.file || std::fabs(a.tpan - side) >= EPS || !same_place(a, b) || b.gain != a.gain ||
                    b.mute != a.mute || b.lock != a.lock || frames_of(b) != frames_of(a))
                    continue;
                mate = j;
            }
            if (mate) {
                // Sides go by name, not item order, because `file` must hold the left channel and
                // `file_r` the right.
                const ItemRec& left = side < 0 ? a : items[*mate];
                const ItemRec& right = side < 0 ? items[*mate] : a;
                ItemRec m = left;
                m.asked = a.asked.substr(0, a.asked.size() - 2);
                m.tpan = 0.0;
                m.paired = true;
                m.split = true;
                m.channels = 2;
                m.file_r = right.file;
                m.ara = left.ara ? left.ara : right.ara;
                merged[i] = merged[*mate] = true;
                out.push_back(std::move(m));
                continue;
            }
        }
        if (!two) {
            out.push_back(a);
            continue;
        }
        const std::string other = mate_name(a.asked);
        std::optional<std::size_t> mate;
        for (std::size_t j = 0; j < items.size() && !mate; ++j) {
            const ItemRec& b = items[j];
            if (j != i && !merged[j] && b.asked == other && std::fabs(b.tpan + side) < EPS && same_place(a, b) &&
                b.file == a.file)
                mate = j;
        }
        // A half panned against its name is turned down even with a mate present: x.L at +1 gives
        // |1 - -1| = 2.
        if (std::fabs(a.tpan - side) > EPS || !mate) {
            std::string what = common::cfmt(
                "it looks like one half of a stereo pair (a two-channel file, a name ending in %s, take pan %+.0f) and "
                "the other half is not at its place: one channel of a stereo file alone was not taught",
                a.asked.substr(a.asked.size() - 2).c_str(), a.tpan);
            if (lone_refuses) throw Refuse(a.where + ": " + what);
            lone.emplace_back(a.where, std::move(what));
            merged[i] = true;
            continue;
        }
        // Here the first half in item order is the base, so its gain, mute and `where` win over
        // the mate's.
        ItemRec m = a;
        m.asked = a.asked.substr(0, a.asked.size() - 2);
        m.tpan = 0.0;
        m.paired = true;
        if (!m.ara) m.ara = items[*mate].ara;
        merged[i] = merged[*mate] = true;
        out.push_back(std::move(m));
    }
    for (auto& [where, what] : lone) skip(where, what);
    // Also reaches pairs that came in already merged, which is why the early return above lets a
    // paired item with take plug-ins through.
    for (ItemRec& m : out)
        if (m.paired && m.ara) {
            skip(m.where,
                 "take plug-ins (Melodyne, NOT written on the two halves of a stereo pair, each its own Melodyne item: "
                 "a stereo clip carries one; the clip is written without its Melodyne edits)");
            m.ara.reset();
        }
    items = std::move(out);
}

}  // namespace sorvant
