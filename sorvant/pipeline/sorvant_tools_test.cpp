// The pipeline's shared steps: clip tool arguments and file groups, the audio files a session
// names, converted copies, REAPER's view of a movie, container names and tools run in process.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <stdexcept>

#include "common/files.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/files/workdirs.hpp"

namespace {

namespace fs = std::filesystem;
using namespace sorvant;
using sorvant_testing::Capture;
using sorvant_testing::TempDir;

PartKey key(std::string name, std::int64_t start, std::int64_t length, std::optional<std::int64_t> slen = {},
            std::vector<std::pair<std::int64_t, std::int64_t>> inner = {}, double pitch = 0.0) {
    return PartKey{std::move(name), start, length, slen, std::move(inner), pitch};
}

TEST(PartArg, Table) {
    struct Case {
        PartKey k;
        std::vector<std::int64_t> places;
        std::string want;
    };
    const std::vector<Case> cases = {
        {key("Kick", 12345, 30011), {100003, 20011}, "Kick=12345+30011@20011,100003"},
        {key("Vox", 0, 48000, 44100, {{12000, 11025}}, 2.0), {96000}, "Vox=0+44100~48000~12000/11025^2.0@96000"},
        {key("Pad", 0, 4800, 9600), {0}, "Pad=0+9600~4800@0"},
        // Into the clip list only; a clip placed twice at one place.
        {key("A", 0, 10), {}, "A=0+10@"},
        {key("A", 0, 10), {100, 100}, "A=0+10@100,100"},
        // The pitch's sign, shortest digits and exponent form; none at 0.
        {key("B", 5, 10, 20, {}, -0.5), {1}, "B=5+20~10^-0.5@1"},
        {key("B", 5, 10, 20, {}, 1.25), {1}, "B=5+20~10^1.25@1"},
        {key("B", 5, 10, 20, {}, 1e-05), {1}, "B=5+20~10^1e-05@1"},
        {key("B", 5, 10, 20, {{1, 2}, {3, 4}}, 0.0), {1}, "B=5+20~10~1/2~3/4@1"},
        // Without a source length nodes and pitch are not written; a source length of 0 counts as none.
        {key("C", 0, 10, std::nullopt, {{1, 2}}, 3.0), {7}, "C=0+10@7"},
        {key("C", 0, 10, 0, {{1, 2}}, 3.0), {7}, "C=0+10@7"},
    };
    for (const auto& c : cases) EXPECT_EQ(part_arg(c.k, c.places), c.want);
}

TEST(OfflineArg, Table) {
    FileRec rec;
    rec.channels = 2;
    rec.frames = 441000;
    EXPECT_TRUE(offline_arg(rec, 48000).empty());
    rec.offline = true;
    EXPECT_EQ(offline_arg(rec, 48000), (std::vector<std::string>{"--offline", "2,48000,24,441000"}));
    rec.bits = 16;
    rec.channels = 1;
    EXPECT_EQ(offline_arg(rec, 44100), (std::vector<std::string>{"--offline", "1,44100,16,441000"}));
}

ItemRec item(std::string file, std::int64_t pos, std::string label = "a", std::int64_t src = 0, std::int64_t len = 10) {
    ItemRec it;
    it.file = std::move(file);
    it.pos = pos;
    it.label = std::move(label);
    it.src = src;
    it.len = len;
    return it;
}

TEST(ClipGroups, FilesInOrderOfFirstUseAndPartsByEarliestPlace) {
    std::vector<ItemRec> items = {item("b", 480000, "one"), item("a", 500), item("b", 48000, "one"),
                                  item("b", 1000, "two", 5), item("c", 500)};
    auto groups = clip_groups(items);
    ASSERT_EQ(groups.size(), 3u);
    // a and c start together: the file met first comes first.
    EXPECT_EQ(groups[0].file, "a");
    EXPECT_EQ(groups[1].file, "c");
    EXPECT_EQ(groups[2].file, "b");
    auto parts = clip_parts(groups[2]);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].first.name, "two");
    EXPECT_EQ(part_arg(parts[1].first, parts[1].second), "one=0+10@48000,480000");
    EXPECT_TRUE(clip_groups({}).empty());
}

TEST(ClipGroups, ASplitItemGivesItsTwoChannelClipsToTheirSides) {
    ItemRec pair = item("l", 100, "Pad");
    pair.split = true;
    pair.file_r = "r";
    pair.parts_lr = std::pair<std::string, std::string>{"Pad.L", "Pad.R"};
    std::vector<ItemRec> items = {item("m", 100), pair, item("l", 50, "early")};
    auto groups = clip_groups(items);
    ASSERT_EQ(groups.size(), 4u);
    // by the earliest place, then the side: the plain use of l at 50, m at 100, then left before right
    EXPECT_EQ(std::make_pair(groups[0].file, groups[0].side), std::make_pair(std::string("l"), std::optional<int>{}));
    EXPECT_EQ(std::make_pair(groups[1].file, groups[1].side), std::make_pair(std::string("m"), std::optional<int>{}));
    EXPECT_EQ(std::make_pair(groups[2].file, groups[2].side), std::make_pair(std::string("l"), std::optional<int>{0}));
    EXPECT_EQ(std::make_pair(groups[3].file, groups[3].side), std::make_pair(std::string("r"), std::optional<int>{1}));
    ASSERT_EQ(groups[2].items.size(), 1u);
    EXPECT_EQ(groups[2].items[0]->label, "Pad.L");
    EXPECT_EQ(groups[3].items[0]->label, "Pad.R");
    EXPECT_EQ(groups[3].items[0]->file, "r");
    EXPECT_EQ(part_arg(clip_parts(groups[3])[0].first, clip_parts(groups[3])[0].second), "Pad.R=0+10@100");
    // the groups own the halves they point to
    const auto moved = std::move(groups);
    EXPECT_EQ(moved[3].items[0]->label, "Pad.R");
}

// Items whose keys differ in one field each are parts of their own; equal keys are one part
// placed at each of their places.
TEST(ClipGroups, APartForEachKeyThatDiffersInAnyField) {
    const ItemRec base = item("f", 100, "Kick", 5, 10);
    const struct {
        const char* what;
        std::function<void(ItemRec&)> change;
    } cases[] = {
        {"the name", [](ItemRec& it) { it.label = "Kicj"; }},
        {"the start in the file", [](ItemRec& it) { it.src = 6; }},
        {"the length", [](ItemRec& it) { it.len = 11; }},
        {"a source length", [](ItemRec& it) { it.slen = 20; }},
        {"the stretch nodes", [](ItemRec& it) { it.inner = {{1, 2}}; }},
        {"the pitch", [](ItemRec& it) { it.pitch = 0.5; }},
    };
    for (const auto& c : cases) {
        ItemRec other = base;
        other.pos = 300;
        c.change(other);
        ItemRec again = base;
        again.pos = 200;
        const std::vector<ItemRec> items{base, other, again};
        const auto parts = clip_parts(clip_groups(items).at(0));
        ASSERT_EQ(parts.size(), 2u) << c.what;
        EXPECT_EQ(parts[0].first, part_key(base)) << c.what;
        EXPECT_EQ(parts[0].second, (std::vector<std::int64_t>{100, 200})) << c.what;
        EXPECT_EQ(parts[1].first, part_key(other)) << c.what;
        EXPECT_EQ(parts[1].second, (std::vector<std::int64_t>{300})) << c.what;
    }
}

// The clips of a playlist as written: their groups, the items each group was made of, and the
// lines of the clips left out, for playlists in and out of lane order, with and without a clip
// named as a file's stem.
TEST(PlaylistClips, GroupsAndLinesOfEachPlaylist) {
    auto root = parse_rpp(sorvant_testing::project_text("  SAMPLERATE 48000 0 0\n"));
    Plan plan("/tmp/tools-test.rpp", *root, 48000);
    for (const auto& [key, stem] : std::vector<std::pair<std::string, std::string>>{
             {"a", "Drum"}, {"b", "Bass"}, {"c", "Drum"}, {"l", "l"}, {"r", "r"}}) {
        FileRec r;
        r.path = "/a/" + key + ".wav";
        r.base = key + ".wav";
        r.stem = stem;
        r.channels = 1;
        plan.files.set(key, r);
    }
    auto at = [](std::string file, std::string label, std::int64_t pos, std::int64_t len = 10) {
        ItemRec it = item(std::move(file), pos, label, 0, len);
        it.where = "item " + label;
        return it;
    };
    ItemRec pair = at("l", "Pad", 40);
    pair.split = true;
    pair.file_r = "r";
    pair.parts_lr = std::pair<std::string, std::string>{"Pad.L", "Pad.R"};
    // A group's file and side, then the labels of its clips.
    using Group = std::pair<std::string, std::vector<std::string>>;
    const struct {
        const char* what;
        std::vector<ItemRec> items;
        std::vector<Group> groups;
        std::vector<std::string> unwritten;  // the wheres of the lines
    } cases[] = {
        {"every clip held, in lane order", {at("a", "A", 0), at("b", "B", 10), pair, at("a", "C", 60)},
         {{"a", {"A", "C"}}, {"b", {"B"}}, {"l0", {"Pad.L"}}, {"r1", {"Pad.R"}}}, {}},
        {"every clip held, out of lane order", {at("b", "B", 50), at("a", "A", 0), at("a", "C", 20)},
         {{"a", {"A", "C"}}, {"b", {"B"}}}, {}},
        {"a stem as long as a name, another name", {at("a", "Dram", 0), at("b", "Bas", 10)},
         {{"a", {"Dram"}}, {"b", {"Bas"}}}, {}},
        {"a clip named as the stem of its own file", {at("a", "Drum", 0)}, {{"a", {"Drum"}}}, {}},
        {"a clip named as the stem of a file before its own", {at("c", "Drum", 0), at("c", "K", 20)},
         {{"c", {"K"}}}, {"item Drum"}},
        {"a clip named as the stem of another file", {at("a", "Bass", 0), at("b", "B", 20)},
         {{"b", {"B"}}}, {"item Bass"}},
        {"an overlap met out of lane order, its group gone", {at("b", "B", 5), at("a", "A", 0), at("a", "C", 30)},
         {{"a", {"A", "C"}}}, {"item B"}},
        {"an overlap on a channel of a split item", {at("l", "L", 30, 20), pair},
         {{"l", {"L"}}}, {"item Pad"}},
    };
    for (const auto& c : cases) {
        const PlaylistClips pc = written_clips(plan, "track 1 'T'", c.items);
        std::vector<Group> groups;
        for (const auto& g : pc.groups) {
            Group got{g.file + (g.side ? std::to_string(*g.side) : ""), {}};
            for (const ItemRec* it : g.items) got.second.push_back(it->label);
            groups.push_back(std::move(got));
            // Each clip points to the item it was made of, in this playlist.
            ASSERT_EQ(g.from.size(), g.items.size()) << c.what;
            for (const ItemRec* from : g.from) EXPECT_TRUE(from >= c.items.data() && from < c.items.data() + c.items.size()) << c.what;
        }
        EXPECT_EQ(groups, c.groups) << c.what;
        std::vector<std::string> wheres;
        for (const auto& [where, line] : pc.unwritten) wheres.push_back(where);
        EXPECT_EQ(wheres, c.unwritten) << c.what;
    }
}

TEST(SessionFiles, LoopedOnlySourcesAreLeftOut) {
    auto root = parse_rpp(sorvant_testing::project_text("  SAMPLERATE 48000 0 0\n"));
    Plan plan("/tmp/tools-test.rpp", *root, 48000);
    auto add = [&](const std::string& key, const std::string& path, bool offline = false) {
        FileRec r;
        r.path = path;
        r.offline = offline;
        plan.files.set(key, r);
    };
    add("/a/plain.wav", "/a/Plain.wav");
    add("/a/looped.wav", "/a/looped.wav");
    add("/a/looped.wav|loop|0|100", "/a/looped.wav");
    add("/a/both.wav", "/a/both.wav");
    add("/a/both.wav|loop|5|100", "/a/both.wav");
    add("/a/rev.wav", "/a/rev.wav");
    add("/a/rev.wav|rev", "/a/rev.wav");
    add("/a/alt.wav", "/a/alt.wav");
    add("/a/alt.wav|loop|0|9", "/a/alt.wav");
    add("/a/gone.wav", "/a/gone.wav", true);
    TrackRec t;
    t.items = {item("/a/plain.wav", 0), item("/a/looped.wav|loop|0|100", 0), item("/a/both.wav", 0),
               item("/a/both.wav|loop|5|100", 0), item("/a/rev.wav|rev", 0), item("/a/gone.wav", 0)};
    t.alts = std::vector<AltRec>{AltRec{"Take 2", {item("/a/alt.wav", 0)}}};
    plan.tracks.push_back(t);
    std::vector<std::string> kept;
    for (const FileRec* r : session_files(plan))
        for (const auto& [k, rec] : plan.files)
            if (&rec == r) kept.push_back(k);
    EXPECT_EQ(kept, (std::vector<std::string>{"/a/plain.wav", "/a/looped.wav|loop|0|100", "/a/both.wav",
                                              "/a/both.wav|loop|5|100", "/a/rev.wav", "/a/rev.wav|rev", "/a/alt.wav",
                                              "/a/alt.wav|loop|0|9", "/a/gone.wav"}));
    EXPECT_TRUE(render_key("/a/x.wav|rev|inv"));
    EXPECT_FALSE(render_key("/a/x.wav"));
}

TEST(ConvertCopy, RefusesWithoutAConverterAndOnOtherFrames) {
    FileRec rec;
    rec.path = "/a/x.wav";
    rec.copy = "/b/x.wav";
    rec.frames = 48000;
    // The build's own converter: a file it cannot open is a refusal with the system's words.
    sorvant::Run run;
    try {
        convert_copy(run, rec, 48000);
        FAIL();
    } catch (const Refuse& r) {
        EXPECT_STREQ(r.what(), "/a/x.wav: not converted to 48000 Hz (cannot open /a/x.wav: No such file or directory)");
    }
    run.rate_converter = nullptr;
    try {
        convert_copy(run, rec, 48000);
        FAIL();
    } catch (const Refuse& r) {
        EXPECT_STREQ(r.what(), "/a/x.wav: not converted to 48000 Hz (sample-rate conversion is not part of this build)");
    }
    run.rate_converter = [](const std::string&, const std::string&, std::int64_t) { return RateConverted{47999, 44100}; };
    try {
        convert_copy(run, rec, 48000);
        FAIL();
    } catch (const Refuse& r) {
        EXPECT_STREQ(r.what(), "/a/x.wav: converted to 47999 frames where 48000 were planned");
    }
    run.rate_converter = [](const std::string&, const std::string&, std::int64_t) -> RateConverted {
        throw std::invalid_argument("8-bit samples are not read");
    };
    try {
        convert_copy(run, rec, 48000);
        FAIL();
    } catch (const Refuse& r) {
        EXPECT_STREQ(r.what(), "/a/x.wav: not converted to 48000 Hz (8-bit samples are not read)");
    }
    run.rate_converter = [](const std::string&, const std::string&, std::int64_t) { return RateConverted{48000, 44100}; };
    EXPECT_NO_THROW(convert_copy(run, rec, 48000));
}

TEST(ReaperView, Table) {
    using P = Placement;
    using Tracks = std::vector<std::pair<int, std::vector<P>>>;
    struct Case {
        Tracks tracks;
        std::vector<P> want;
    };
    const std::vector<Case> cases = {
        {{}, {}},
        {{{1, {}}}, {}},
        {{{1, {{10, 3, 20}}}}, {{10, 3, 20}}},
        {{{1, {{10, 3, 0}}}}, {}},
        {{{1, {{0, 0, 100}}}, {2, {{40, 500, 20}}}}, {{0, 0, 40}, {40, 500, 20}, {60, 60, 40}}},
        {{{1, {{0, 0, 50}}}, {2, {{50, 50, 50}}}}, {{0, 0, 100}}},
        {{{1, {{0, 0, 100}, {30, 200, 40}}}}, {{0, 0, 30}, {30, 200, 40}, {70, 70, 30}}},
        {{{3, {{100, 0, 10}}}, {1, {{0, 0, 50}}}}, {{0, 0, 50}, {100, 0, 10}}},
        {{{1, {{0, 7, 10}, {0, 9, 10}}}}, {{0, 7, 10}}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) EXPECT_EQ(reaper_view(cases[k].tracks), cases[k].want) << k;
}

TEST(ContainerName, Table) {
    auto named = [](std::vector<std::string> args) {
        Node n;
        n.tag = "CONTAINER";
        n.args = std::move(args);
        return container_name(n);
    };
    EXPECT_EQ(named({"Container", "Drums bus", ""}), "Drums bus");
    EXPECT_EQ(named({"Other", "Mine"}), "Mine");
    EXPECT_EQ(named({"Container", "", ""}), "Container");
    EXPECT_EQ(named({"Container"}), "Container");
    EXPECT_EQ(named({}), "unnamed");
}

// ---- tools run in process -------------------------------------------------------------------

struct RunTool : ::testing::Test {
    TempDir d;
    sorvant::Run run;
    std::string out = d / "step01.out.txt";
    void tool(ToolMain f) { tool_entries(run)["addclips"] = std::move(f); }
    std::optional<std::string> refusal(const std::vector<std::string>& args = {}) {
        try {
            run_tool(run, "addclips", args, out);
        } catch (const Refuse& r) {
            return std::string(r.what());
        }
        return std::nullopt;
    }
};

TEST_F(RunTool, StatusAndTellingLines) {
    std::vector<std::string> seen;
    tool([&](const std::vector<std::string>& argv) {
        seen = argv;
        std::cout << "a line that holds FAIL\n";
        print_line(run, "through the converter's own output");
        return 0;
    });
    Capture outer(run);
    EXPECT_EQ(refusal({"in.zud", "--", "--x"}), std::nullopt);
    EXPECT_EQ(seen, (std::vector<std::string>{"addclips", "in.zud", "--", "--x"}));
    EXPECT_EQ(common::read_file(out), "a line that holds FAIL\nthrough the converter's own output\n");
    EXPECT_EQ(outer.out(), "");  // nothing reaches the run's own capture

    tool([](const std::vector<std::string>&) { return 2; });
    EXPECT_EQ(refusal(), "addclips refused or failed (exit 2): see " + out);
    EXPECT_EQ(common::read_file(out), "");  // rewritten by every call

    tool([](const std::vector<std::string>&) {
        std::cout << "REFUSED: one\nok\nan Error here\nERROR: not this one\nFAIL two\nREFUSED: three\nFAIL four\n";
        std::cerr << "REFUSED: on the other stream\n";
        return 1;
    });
    EXPECT_EQ(refusal(), "addclips refused or failed (exit 1): REFUSED: one; an Error here; FAIL two");
}

TEST_F(RunTool, ExitRequestsFaultsAndUnknownTools) {
    tool([](const std::vector<std::string>&) -> int { throw workdirs::ExitRequest(std::nullopt); });
    EXPECT_EQ(refusal(), std::nullopt);
    tool([](const std::vector<std::string>&) -> int { throw workdirs::ExitRequest(3); });
    EXPECT_EQ(refusal(), "addclips refused or failed (exit 3): see " + out);
    tool([](const std::vector<std::string>&) -> int {
        std::cout << "reading\n";
        throw std::out_of_range("index 9 past the end");
    });
    EXPECT_EQ(refusal(), "addclips refused or failed (exit 1): Error: addclips stopped on a fault");
    EXPECT_NE(common::read_file(out).find("reading\nError: addclips stopped on a fault\n"), std::string::npos);

    EXPECT_THROW(run_tool(run, "addtracks", {}, out), std::logic_error);
    // An output file that cannot be written is the system's error.
    tool([](const std::vector<std::string>&) { return 1; });
    EXPECT_THROW(run_tool(run, "addclips", {}, d / "no/such/folder/out.txt"), std::system_error);
}

}  // namespace
