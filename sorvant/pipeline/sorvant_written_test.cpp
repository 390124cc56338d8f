// The written clips worked out once: held for a plan only while it holds what they were worked
// out from.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "sorvant/pipeline/sorvant_written.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"

namespace {

using sorvant::ItemRec;
using sorvant::Plan;

// Checks when a plan's written clips may be reused and when they must be worked out again. The
// fixture builds a small plan that the tests alter by one change at a time. One group passes
// earlier clips back to written_clips_of and compares pointers, then the clip lists and the
// not-written lines. Another compares WrittenClips::stamp before and after each change, on one
// detailed track and on forty tracks. The last asks for tracks and playlists that are not the
// plan's own and expects a throw.
std::vector<std::string> labels(const std::vector<const ItemRec*>& items) {
    std::vector<std::string> out;
    for (const ItemRec* it : items) out.push_back(it->label);
    return out;
}

// A change made to a plan, and what it changes.
struct Change {
    // Printed when an expectation fails, as the only sign of which case in the table broke.
    const char* what;
    std::function<void(Plan&)> change;
};

// Inside this namespace the bare name WrittenClips means this fixture, so the class under test has
// to be written sorvant::WrittenClips.
struct WrittenClips : item_testing::EmptyPlan {
    // Also called from the test bodies to start each case over. The cases reach for tracks[0], so
    // they count on the base SetUp leaving a plan with no tracks before this one is added.
    void SetUp() override {
        EmptyPlan::SetUp();
        for (const std::string name : {"g", "h"}) {
            sorvant::FileRec f;
            f.path = d / (name + ".wav");
            f.base = name + ".wav";
            f.stem = name;
            f.channels = 1;
            f.frames = 10000;
            // Items name their file by this key. Both clips use g and none uses h, so a case can
            // make a clip name collide with h's stem without touching the clips' own file.
            plan->files.set(name, f);
        }
        sorvant::TrackRec tr;
        tr.n = 1, tr.name = "T", tr.where = "track 1 'T'";
        // The two clips meet without overlapping: A covers 0..1000 and C covers 1000..1500, so
        // both are written until a case changes something.
        tr.items = {clip("A", 0, 1000), clip("C", 1000, 500)};
        plan->tracks.push_back(std::move(tr));
    }
    // The plan make() makes gives the same fingerprint twice, and each change made to it another.
    void expect_each_change_told(const std::function<void()>& make, const std::vector<Change>& cases) {
        make();
        const std::uint64_t same = sorvant::WrittenClips::stamp(*plan);
        EXPECT_EQ(sorvant::WrittenClips::stamp(*plan), same) << "nothing changed, the same fingerprint";
        for (const auto& c : cases) {
            // Rebuilt for every case so changes don't pile up; each fingerprint is compared with
            // one taken from the same build just before the change.
            make();
            const std::uint64_t before = sorvant::WrittenClips::stamp(*plan);
            c.change(*plan);
            EXPECT_NE(sorvant::WrittenClips::stamp(*plan), before) << c.what;
        }
    }
    static ItemRec clip(const std::string& label, std::int64_t pos, std::int64_t len) {
        ItemRec c;
        c.file = "g", c.label = label, c.pos = pos, c.len = len, c.where = "item " + label;
        return c;
    }
};

TEST_F(WrittenClips, HeldOnlyWhileThePlanHoldsWhatTheyWereWorkedOutFrom) {
    const sorvant::WrittenClipsPtr held = sorvant::written_clips_of(*plan);
    // The same pointer coming back is the proof of reuse; equal contents alone would not show it.
    EXPECT_EQ(sorvant::written_clips_of(*plan, held).get(), held.get()) << "nothing changed: the clips are not worked out again";
    EXPECT_EQ(labels(held->playlists(*plan, plan->tracks[0]).front().second), (std::vector<std::string>{"A", "C"}));

    // Each change to what the clips are worked out from, made after they were: the ones held go,
    // and the not-written list says what the plan now holds.
    const struct {
        const char* what;
        std::function<void(Plan&)> change;
        std::vector<std::string> written;
        std::string unwritten;  // the line now filed, in part
    } cases[] = {
        {"a clip moved onto the one before it", [](Plan& p) { p.tracks[0].items[1].pos = 500; }, {"A"},
         "its clip 'C' (500..1000 on the track) overlaps the clip 'A'"},
        {"a clip renamed after another file's whole-file clip", [](Plan& p) { p.tracks[0].items[1].label = "h"; },
         {"A"}, "its clip 'h': not written, as the whole-file clip of the audio file h.wav"},
        {"a file's stem now a clip's name", [](Plan& p) { p.files.at("h").stem = "C"; },
         {"A"}, "its clip 'C': not written, as the whole-file clip of the audio file h.wav"},
        {"a clip added, the items moved in memory",
         [](Plan& p) {
             // Spare capacity is given up first so that the push has to move the items to new
             // storage, leaving any pointer to the old ones dangling. B at 200..300 lies within A,
             // so the written list stays A and C while a new line is filed.
             p.tracks[0].items.shrink_to_fit();
             p.tracks[0].items.push_back(clip("B", 200, 100));
         },
         {"A", "C"}, "its clip 'B' (200..300 on the track) overlaps the clip 'A'"},
        {"a clip without a name", [](Plan& p) { p.tracks[0].items[0].label.clear(); }, {},
         "its clips of g.wav (a clip without a name is not handed on to the clip writer)"},
    };
    for (const auto& c : cases) {
        SetUp();
        const sorvant::WrittenClipsPtr before = sorvant::written_clips_of(*plan);
        c.change(*plan);
        // The earlier clips are offered although the plan has changed, and they stay held here, so
        // a new object can't turn up at the same address and pass for the old one.
        const sorvant::WrittenClipsPtr now = sorvant::written_clips_of(*plan, before);
        EXPECT_NE(now.get(), before.get()) << c.what;
        // In the nameless case the expected list is empty: C still has its name, yet one clip
        // without a name keeps the others of its playlist out too.
        EXPECT_EQ(labels(now->playlists(*plan, plan->tracks[0]).front().second), c.written) << c.what;
        // The held result must also agree with written_items, asked directly for the same track.
        EXPECT_EQ(labels(now->playlists(*plan, plan->tracks[0]).front().second),
                  labels(sorvant::written_items(*plan, plan->tracks[0])))
            << c.what;
        // Given the outdated clips on purpose: the line searched for below describes the changed
        // plan, so it can't come from what they hold.
        sorvant::file_unwritten(*plan, before);
        bool filed = false;
        for (const auto& [where, line] : plan->not_written) filed = filed || line.find(c.unwritten) != std::string::npos;
        EXPECT_TRUE(filed) << c.what;
    }
}

TEST_F(WrittenClips, TheFingerprintTellsEachChangeOfWhatTheClipsAreWorkedOutFrom) {
    // Texts long enough to take several words, a track with an alternate playlist, and a split item.
    auto make = [this] {
        SetUp();
        auto& tr = plan->tracks[0];
        // 31 characters, so the case that sets byte 12 turns the space after the comma into a j,
        // well away from both ends.
        tr.items[0].where = "track 1 'T', item 1 at 0:00.000";
        tr.items[1].label = "C with a longer name";
        tr.items[1].split = true;
        tr.items[1].file_r = "h";
        // The optional pair must be filled here, since a case reaches through it to alter the
        // right channel's name.
        tr.items[1].parts_lr.emplace("C with a longer name.L", "C with a longer name.R");
        tr.alts.emplace();
        // Cases index this playlist directly: items[0] is D at 0..700 and items[1] is E at
        // 800..900.
        tr.alts->push_back({"T.01", {clip("D", 0, 700), clip("E", 800, 100)}, {}});
    };
    const std::vector<Change> cases = {
        {"a short label's last byte", [](Plan& p) { p.tracks[0].items[0].label = "B"; }},
        {"a long label's last byte", [](Plan& p) { p.tracks[0].items[1].label.back() = 'f'; }},
        {"a byte in the middle of a long where", [](Plan& p) { p.tracks[0].items[0].where[12] = 'j'; }},
        {"an item's file", [](Plan& p) { p.tracks[0].items[0].file = "h"; }},
        {"the labels of two items swapped", [](Plan& p) { std::swap(p.tracks[0].items[0].label, p.tracks[0].items[1].label); }},
        {"an item's label and where swapped", [](Plan& p) { std::swap(p.tracks[0].items[0].label, p.tracks[0].items[0].where); }},
        {"an item's label and file swapped", [](Plan& p) { std::swap(p.tracks[0].items[0].label, p.tracks[0].items[0].file); }},
        {"an item's place", [](Plan& p) { ++p.tracks[0].items[0].pos; }},
        {"an item's length", [](Plan& p) { --p.tracks[0].items[0].len; }},
        {"an item's start in its file", [](Plan& p) { p.tracks[0].items[1].src = 7; }},
        {"an item's source length", [](Plan& p) { p.tracks[0].items[1].slen = 9000; }},
        {"an item muted", [](Plan& p) { p.tracks[0].items[0].mute = true; }},
        {"an item locked", [](Plan& p) { p.tracks[0].items[1].lock = true; }},
        {"an item no longer split", [](Plan& p) { p.tracks[0].items[1].split = false; }},
        {"a split item's right file", [](Plan& p) { p.tracks[0].items[1].file_r = "g"; }},
        {"a split item's channel clip's name", [](Plan& p) { p.tracks[0].items[1].parts_lr->second.back() = 'X'; }},
        {"an alternate playlist's item's label", [](Plan& p) { p.tracks[0].alts->front().items[1].label = "F"; }},
        {"an alternate playlist's item's file", [](Plan& p) { p.tracks[0].alts->front().items[0].file = "h"; }},
        {"an alternate playlist's name", [](Plan& p) { p.tracks[0].alts->front().name = "T.02"; }},
        {"an alternate playlist's item added",
         [](Plan& p) {
             auto& items = p.tracks[0].alts->front().items;
             // As with the clip added in the first test, this makes the push move the items.
             items.shrink_to_fit();
             items.push_back(clip("G", 2000, 10));
         }},
        {"the track renamed", [](Plan& p) { p.tracks[0].name = "U"; }},
        {"a file's stem", [](Plan& p) { p.files.at("g").stem = "G"; }},
        {"a file's base", [](Plan& p) { p.files.at("h").base = "h2.wav"; }},
    };
    expect_each_change_told(make, cases);
}

TEST_F(WrittenClips, TheFingerprintOfManyTracksTellsAChangeOnAnyOfThemAndTheirOrder) {
    // Enough tracks that their fingerprints are made on several threads.
    auto make = [this] {
        SetUp();
        for (int n = 2; n <= 40; ++n) {
            // A full copy is taken before the push, so growth of the vector can't invalidate it.
            // All forty tracks carry the same items and differ only in number, name and where;
            // tracks[20] is therefore T21.
            sorvant::TrackRec tr = plan->tracks[0];
            tr.n = n, tr.name = "T" + std::to_string(n), tr.where = "track " + std::to_string(n) + " 'T'";
            plan->tracks.push_back(std::move(tr));
        }
    };
    const std::vector<Change> cases = {
        {"an item's label on the last track", [](Plan& p) { p.tracks.back().items[1].label = "D"; }},
        {"an item's place on a track in the middle", [](Plan& p) { ++p.tracks[20].items[0].pos; }},
        {"two tracks' names swapped", [](Plan& p) { std::swap(p.tracks[3].name, p.tracks[30].name); }},
    };
    expect_each_change_told(make, cases);
}

TEST_F(WrittenClips, AskedOnlyForThePlansOwnTracks) {
    const sorvant::WrittenClipsPtr held = sorvant::written_clips_of(*plan);
    // Equal to the plan's track in every value but a separate object, so the throw shows that
    // tracks are told by identity, not by content.
    const sorvant::TrackRec other = plan->tracks[0];
    EXPECT_THROW(held->clips(*plan, other), std::logic_error);
    // The plan's track has no alternate playlists here, so this one can't belong to it even though
    // the track does.
    sorvant::AltRec alt;
    EXPECT_THROW(held->clips(*plan, plan->tracks[0], alt), std::logic_error);
}

}  // namespace
