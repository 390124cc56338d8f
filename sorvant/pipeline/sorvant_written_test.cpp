// The written clips worked out once: held for a plan only while it holds what they were worked
// out from.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sorvant/pipeline/sorvant_written.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"

namespace {

using sorvant::ItemRec;
using sorvant::Plan;

std::vector<std::string> labels(const std::vector<const ItemRec*>& items) {
    std::vector<std::string> out;
    for (const ItemRec* it : items) out.push_back(it->label);
    return out;
}

struct WrittenClips : item_testing::EmptyPlan {
    void SetUp() override {
        EmptyPlan::SetUp();
        for (const std::string name : {"g", "h"}) {
            sorvant::FileRec f;
            f.path = d / (name + ".wav");
            f.base = name + ".wav";
            f.stem = name;
            f.channels = 1;
            f.frames = 10000;
            plan->files.set(name, f);
        }
        sorvant::TrackRec tr;
        tr.n = 1, tr.name = "T", tr.where = "track 1 'T'";
        tr.items = {clip("A", 0, 1000), clip("C", 1000, 500)};
        plan->tracks.push_back(std::move(tr));
    }
    static ItemRec clip(const std::string& label, std::int64_t pos, std::int64_t len) {
        ItemRec c;
        c.file = "g", c.label = label, c.pos = pos, c.len = len, c.where = "item " + label;
        return c;
    }
};

TEST_F(WrittenClips, HeldOnlyWhileThePlanHoldsWhatTheyWereWorkedOutFrom) {
    const sorvant::WrittenClipsPtr held = sorvant::written_clips_of(*plan);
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
        const sorvant::WrittenClipsPtr now = sorvant::written_clips_of(*plan, before);
        EXPECT_NE(now.get(), before.get()) << c.what;
        EXPECT_EQ(labels(now->playlists(*plan, plan->tracks[0]).front().second), c.written) << c.what;
        EXPECT_EQ(labels(now->playlists(*plan, plan->tracks[0]).front().second),
                  labels(sorvant::written_items(*plan, plan->tracks[0])))
            << c.what;
        sorvant::file_unwritten(*plan, before);
        bool filed = false;
        for (const auto& [where, line] : plan->not_written) filed = filed || line.find(c.unwritten) != std::string::npos;
        EXPECT_TRUE(filed) << c.what;
    }
}

TEST_F(WrittenClips, AskedOnlyForThePlansOwnTracks) {
    const sorvant::WrittenClipsPtr held = sorvant::written_clips_of(*plan);
    const sorvant::TrackRec other = plan->tracks[0];
    EXPECT_THROW(held->clips(*plan, other), std::logic_error);
    sorvant::AltRec alt;
    EXPECT_THROW(held->clips(*plan, plan->tracks[0], alt), std::logic_error);
}

}  // namespace
