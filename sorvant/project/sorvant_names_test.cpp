// The naming pass and the session's clip names.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "common/files.hpp"
#include "sorvant/writers/clips/addclips.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"

namespace {

namespace fs = std::filesystem;
using common::Bytes;
using sorvant::ClipMark;
using sorvant::FileRec;
using sorvant::ItemRec;
using sorvant::Plan;
using sorvant::TrackRec;

struct Names : item_testing::EmptyPlan {
    void file(const std::string& key, const std::string& path, const std::string& stem) {
        FileRec r;
        r.path = path;
        r.stem = stem;
        r.base = stem + ".wav";
        r.channels = 1;
        r.frames = 480000;
        plan->files.set(key, r);
    }
    static ItemRec clip(const std::string& key, const std::string& asked, std::int64_t src, std::int64_t len,
                        std::int64_t pos = 0) {
        ItemRec c;
        c.file = key;
        c.asked = asked;
        c.src = src;
        c.len = len;
        c.pos = pos;
        c.where = "track 1 'T', item '" + asked + "' at 0 s";
        return c;
    }
    // The lines of what the session holds in a changed form, each "where: what".
    std::vector<std::string> differently() const {
        std::vector<std::string> v;
        for (const auto& line : plan->not_written)
            if (const std::string* k = plan->nw_kind.find(line); k && *k == sorvant::DIFF)
                v.push_back(line.first + ": " + line.second);
        return v;
    }
    std::vector<std::string> what_not_written() const {
        std::vector<std::string> v;
        for (const auto& [w, what] : plan->not_written) v.push_back(what);
        return v;
    }
};

TEST_F(Names, StretchedSpansFollowTheCut) {
    file("k", "/a/k.wav", "k");
    const std::vector<std::pair<std::int64_t, std::int64_t>> map{{0, 1000}, {48000, 25000}, {96000, 49000}};
    using Inner = std::vector<std::pair<std::int64_t, std::int64_t>>;
    struct Case {
        std::vector<std::pair<std::int64_t, std::int64_t>> map;
        std::int64_t pos, len;
        std::int64_t src, slen;
        Inner inner;
    };
    const Case cases[] = {
        {map, 0, 96000, 1000, 48000, {{48000, 24000}}},       // unchanged: the map's own ends
        {map, 24000, 72000, 13000, 36000, {{24000, 12000}}},  // cut at its start
        {map, 0, 48000, 1000, 24000, {}},                     // shortened: a marker at the end is not inside
        {{{0, 0}, {4, 2}}, 1, 3, 0, 2, {}},                   // 0.5 frames rounds to 0
        {{{0, 0}, {4, 6}}, 1, 3, 2, 4, {}},                   // 1.5 frames rounds to 2
    };
    for (const auto& c : cases) {
        TrackRec tr;
        ItemRec it = clip("k", "S", 999, c.len, c.pos);
        it.wmap = c.map;
        it.wpos = 0;
        it.slen = 1;
        tr.items.push_back(it);
        plan->name_items(tr);
        const ItemRec& got = tr.items[0];
        EXPECT_EQ(got.src, c.src) << c.pos << "+" << c.len;
        EXPECT_EQ(got.slen, c.slen) << c.pos << "+" << c.len;
        EXPECT_EQ(got.inner, c.inner) << c.pos << "+" << c.len;
    }
    // Cut past the map's end: nothing of the file is left, and the clips before it are named.
    TrackRec tr;
    tr.items.push_back(clip("k", "First", 0, 100));
    ItemRec late = clip("k", "S", 0, 1000, 96000);
    late.wmap = map;
    tr.items.push_back(late);
    tr.items.push_back(clip("k", "After", 0, 100));
    try {
        plan->name_items(tr);
        ADD_FAILURE() << "no refusal";
    } catch (const sorvant::Refuse& e) {
        EXPECT_EQ(std::string(e.what()), "track 1 'T', item 'S' at 0 s: cut for an overlap, nothing of its file is left "
                                         "under its stretch map");
    }
    EXPECT_EQ(tr.items[0].label, "First");
    EXPECT_EQ(tr.items[2].label, "");
}

TEST_F(Names, ClipNamesAreOnePerClip) {
    file("kick", "/a/Kick.wav", "Kick");
    file("kick2", "/A/KICK.WAV", "KICK");
    file("snare", "/a/Snare.wav", "Snare");
    const FileRec& kick = *plan->files.find("kick");
    const FileRec& upper = *plan->files.find("kick2");
    // The item's own name where it is free; the same part again gets it whatever its own name, and
    // an item of a name of its own is told so.
    EXPECT_EQ(plan->clip_name("Verse", kick, 100, 200, "w1"), "Verse");
    EXPECT_EQ(plan->clip_name("Other", kick, 100, 200, "w2", 0.0), "Verse");
    EXPECT_EQ(plan->clip_name("", upper, 100, 200, "w3"), "Verse") << "paths that differ in case share a key";
    EXPECT_EQ(plan->clip_name("Verse", kick, 100, 200, "w3"), "Verse");
    EXPECT_EQ(differently(), (std::vector<std::string>{"w2: named 'Verse' in the session, the name of the clip of the same part "
                                                       "of its file that an item before it plays (the session holds one clip "
                                                       "of the part, of one name)"}));
    EXPECT_TRUE(plan->notes.empty());
    plan->not_written.clear();
    plan->nw_kind.clear();
    // Another gain or further key is another clip.
    EXPECT_EQ(plan->clip_name("Verse", kick, 100, 200, "w4", -3.0), "Kick-01");
    EXPECT_EQ(plan->clip_name("Verse", kick, 100, 200, "w5", 0.0, ClipMark{400.0}), "Kick-02");
    EXPECT_EQ(plan->clip_name("Verse", kick, 100, 200, "w6", 0.0, ClipMark{400.0}), "Kick-02");
    // Names that are taken or cannot be handed on are numbered from the smallest free number.
    struct Case {
        std::string label;
        std::string name;
    };
    const Case cases[] = {
        {"Kick-03", "Kick-03"}, {"Kick", "Kick-04"}, {"Snare", "Kick-05"}, {"A=B", "Kick-06"},
        {"a@b", "Kick-07"},     {"Take.L", "Kick-08"}, {"Guitar.R", "Kick-09"}, {"-dry", "Kick-10"},
        {"Take.l", "Take.l"},   {"kick", "kick"},      {"", "Kick-11"},
    };
    std::int64_t start = 1000;
    for (const auto& c : cases) EXPECT_EQ(plan->clip_name(c.label, kick, start++, 10, "w"), c.name) << c.label;
    EXPECT_EQ(differently(), (std::vector<std::string>{
                               "w4: named 'Kick-01' in the session (the name 'Verse' is taken, or cannot be handed on)",
                               "w5: named 'Kick-02' in the session (the name 'Verse' is taken, or cannot be handed on)",
                               "w6: named 'Kick-02' in the session, the name of the clip of the same part of its file that "
                               "an item before it plays (the session holds one clip of the part, of one name)",
                               "w: named 'Kick-04' in the session (the name 'Kick' is taken, or cannot be handed on)",
                               "w: named 'Kick-05' in the session (the name 'Snare' is taken, or cannot be handed on)",
                               "w: named 'Kick-06' in the session (the name 'A=B' is taken, or cannot be handed on)",
                               "w: named 'Kick-07' in the session (the name 'a@b' is taken, or cannot be handed on)",
                               "w: named 'Kick-08' in the session (the name 'Take.L' is taken, or cannot be handed on)",
                               "w: named 'Kick-09' in the session (the name 'Guitar.R' is taken, or cannot be handed on)",
                               "w: named 'Kick-10' in the session (the name '-dry' is taken, or cannot be handed on)",
                           }));
    // An item of no name loses none: it is a note.
    EXPECT_EQ(plan->notes, (std::vector<std::string>{"w: an item with no name, named 'Kick-11' in the session"}));
    // A name of characters Pro Tools does not keep: numbered, and the dropped characters told.
    plan->notes.clear();
    plan->not_written.clear();
    plan->nw_kind.clear();
    EXPECT_EQ(plan->clip_name("\x01\x02", kick, 5000, 10, "wx"), "Kick-12");
    EXPECT_EQ(plan->notes, (std::vector<std::string>{"wx: an item with no name, named 'Kick-12' in the session"}));
    ASSERT_EQ(plan->not_written.size(), 1u);
    EXPECT_EQ(plan->not_written[0].first, "wx");
    // Up to 99 with two digits, then three.
    for (int k = 13; k <= 99; ++k) plan->clip_name("", kick, 10000 + k, 10, "w");
    EXPECT_EQ(plan->clip_name("", kick, 20000, 10, "w"), "Kick-100");
}

// On a volume that tells case apart, Kick.wav and kick.wav are two files and so two clips.
TEST_F(Names, PathsThatDifferInCaseOnACaseSensitiveVolume) {
    const std::string a = d.path() + "/Kick.wav", b = d.path() + "/kick.wav";
    sorvant_testing::put(a, "one");
    sorvant_testing::put(b, "two");
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0 || sa.st_ino == sb.st_ino)
        GTEST_SKIP() << "the scratch folder's volume folds case";
    file("upper", a, "Kick");
    file("lower", b, "kick");
    EXPECT_EQ(plan->clip_name("Verse", *plan->files.find("upper"), 100, 200, "w1"), "Verse");
    EXPECT_EQ(plan->clip_name("Verse", *plan->files.find("lower"), 100, 200, "w2"), "kick-01");
}

TEST_F(Names, TheNamingPass) {
    file("kick", "/a/Kick.wav", "Kick");
    file("l", "/a/Gtr.L.wav", "Gtr.L");
    file("r", "/a/Gtr.R.wav", "Gtr.R");
    file("o", "/a/Other.R.wav", "Other.R");
    TrackRec tr;
    auto whole = [&](const std::string& asked, std::int64_t pos) {
        ItemRec c = clip("kick", asked, 0, 480000, pos);
        c.whole = true;
        return c;
    };
    tr.items.push_back(whole("Take 1", 0));       // 0: the file's own clip, its name not kept
    tr.items.push_back(whole("Kick", 1));         // 1: its name is the stem: no note
    tr.items.push_back(whole("", 2));             // 2: no name: no note
    ItemRec pan = clip("kick", "Pan", 10, 20);
    for (double p : {0.5, -1.0, -0.004, 1e-10}) {  // 3..6: take pans
        pan.tpan = p;
        tr.items.push_back(pan);
    }
    ItemRec lr = whole("", 7);  // 7: a whole pair of Gtr.L and Gtr.R
    lr.file = "l", lr.file_r = "r", lr.split = true;
    tr.items.push_back(lr);
    lr.file_r = "o";  // 8: the right file is not its twin
    tr.items.push_back(lr);
    ItemRec env = clip("l", "Env", 0, 100);  // 9: a pair with a take volume envelope
    env.split = true, env.file_r = "r";
    env.cgenv = sorvant::ClipGainEnv{false, {}, 0.5, 0, -6.0};
    tr.items.push_back(env);
    ItemRec ticks = whole("", 10);  // 10: stretched on a tick-based track
    ticks.slen = 240000;
    ticks.tick = "T";
    tr.items.push_back(ticks);
    ItemRec ara = clip("kick", "", 0, 100);  // 11: Melodyne
    ara.ara = sorvant::AraRef{"{guid}", "Kick.wav"};
    tr.items.push_back(ara);
    tr.items.push_back(whole("Kick.wav", 12));  // 12: the file's name with its extension: written without it
    plan->name_items(tr);
    const auto& c = tr.items;
    EXPECT_EQ(c[0].label, "Kick");
    EXPECT_EQ(c[1].label, "Kick");
    EXPECT_EQ(c[2].label, "Kick");
    EXPECT_EQ(c[3].label, "Pan");
    EXPECT_EQ(c[6].label, "Pan");
    EXPECT_EQ(c[7].label, "Gtr");
    EXPECT_EQ(c[7].parts_lr, std::make_pair(std::string("Gtr.L"), std::string("Gtr.R")));
    EXPECT_TRUE(c[7].whole);
    EXPECT_EQ(c[8].label, "Gtr.L-01");
    EXPECT_EQ(c[8].parts_lr, std::make_pair(std::string("Gtr.L-01.L"), std::string("Gtr.L-01.R")));
    EXPECT_FALSE(c[8].whole);
    EXPECT_EQ(c[9].label, "Env");
    EXPECT_EQ(c[9].gain, -6.0);
    EXPECT_FALSE(c[9].cgenv);
    EXPECT_FALSE(c[9].gline);
    EXPECT_FALSE(c[10].whole);
    EXPECT_EQ(c[10].label, "Kick-01");
    EXPECT_EQ(c[11].label, "Kick-02");
    EXPECT_EQ(plan->clip_names.at("Kick-02").mark, (ClipMark{std::string("ara"), std::string("{guid}")}));
    EXPECT_EQ(plan->clip_names.at("Kick-01").mark,
              (ClipMark{240000.0, std::string("ticks"), std::string("T"), std::monostate{}}));
    EXPECT_EQ(what_not_written(),
              (std::vector<std::string>{"plays its whole file, so it is the file's own clip 'Kick' (the item's name is not kept)",
                                        "take pan +50%", "take pan -100%", "take pan -0%",
                                        "take envelope VOLENV (NOT written on a stereo clip of two mono files: its "
                                        "static gain is written)",
                                         "plays its whole file, so it is the file's own clip 'Kick' (the item's name is "
                                         "not kept)"}));
    EXPECT_EQ(c[12].label, "Kick");
    const auto& renamed = plan->not_written.back();
    const std::string* kind = plan->nw_kind.find(renamed);
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(*kind, sorvant::DIFF) << "said where the report names what is written differently";
    ASSERT_FALSE(differently().empty());
    EXPECT_EQ(differently()[0], "track 1 'T', item 'Take 1' at 0 s: plays its whole file, so it is the file's own clip "
                                "'Kick' (the item's name is not kept)");
    for (const auto& n : plan->notes) EXPECT_EQ(n.find("whole file"), std::string::npos) << n;
}

TEST_F(Names, TakeEnvelopesAndDrawnFadesBecomeClipGainLines) {
    file("k", "/a/k.wav", "k");
    TrackRec tr;
    // A drawn fade in and a gain of -6 dB, no envelope: the line holds both.
    ItemRec faded = clip("k", "Faded", 0, 48000);
    faded.whole = true;
    faded.gain = -6.0;
    faded.cgfades.push_back(sorvant::DrawnFade{"in", 4800, [](double u) { return 3 * u * u - 2 * u * u * u; },
                                               "fade in of shape 5, curvature 0"});
    tr.items.push_back(faded);
    // A take envelope in fader scaling, from 1.0 to 0.5 over its first tenth of a second, on a
    // clip that starts a second after the envelope's origin.
    ItemRec env = clip("k", "Env", 48000, 48000, 96000);
    env.cgenv = sorvant::ClipGainEnv{true, {{1.0, 1.0, 0}, {1.1, 0.5, 0}}, 1.0, 48000, 0.0};
    tr.items.push_back(env);
    plan->name_items(tr);
    const ItemRec& f = tr.items[0];
    ASSERT_TRUE(f.gline && f.gline->size() > 2);
    EXPECT_FALSE(f.gain);
    EXPECT_FALSE(f.whole);
    EXPECT_EQ(f.label, "Faded");
    EXPECT_EQ(std::get<std::string>(plan->clip_names.at("Faded").mark[0]), "cgenv");
    EXPECT_EQ(f.gline->front().first, 0);
    EXPECT_LT(f.gline->front().second, -100.0);  // silent at the clip's start
    EXPECT_NEAR(f.gline->back().second, -6.0, 0.05);
    const ItemRec& e = tr.items[1];
    ASSERT_TRUE(e.gline);
    EXPECT_NEAR(e.gline->front().second, 0.0, 0.05);
    EXPECT_NEAR(e.gline->back().second, -6.0, 0.1);
    std::vector<std::string> lines;
    for (const auto& n : plan->notes)
        if (n.find("clip gain line") != std::string::npos || n.find("gain line") != std::string::npos) lines.push_back(n);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, lines[0].find("DRAWN")),
              "track 1 'T', item 'Faded' at 0 s: its fade in of shape 5, curvature 0 is a curve Pro Tools holds no fade "
              "of: ");
    EXPECT_NE(lines[1].find("item 'Env' at 0 s: its take volume envelope (2 point(s), VOLTYPE 1) is written as a clip "
                            "gain line of "),
              std::string::npos)
        << lines[1];
}

// Under a crossfade each clip plays its file beyond its edge: the take envelope's line reaches
// over the later clip's head before the two meet and the earlier clip's tail after, where the
// fades play it.
TEST_F(Names, TakeEnvelopeLinesReachUnderTheirCrossfade) {
    file("k", "/a/k.wav", "k");
    TrackRec tr;
    // The two items overlapped from 21600 to 26400 and were cut to meet at 24000.
    ItemRec out = clip("k", "Out", 0, 24000, 0);
    out.xout = sorvant::XMark{24000, 2400, 2400, "ep"};
    out.cgenv = sorvant::ClipGainEnv{false, {{0.0, 1.0, 0}, {0.55, 0.25, 0}}, 1.0, 0, 0.0};
    tr.items.push_back(out);
    ItemRec in = clip("k", "In", 50000, 24000, 24000);
    in.xin = 2400;
    in.cgenv = sorvant::ClipGainEnv{false, {{0.0, 0.25, 0}, {0.1, 1.0, 0}}, 1.0, 21600, 0.0};
    tr.items.push_back(in);
    plan->name_items(tr);
    const ItemRec& a = tr.items[0];
    const ItemRec& b = tr.items[1];
    ASSERT_TRUE(a.gline && b.gline);
    EXPECT_EQ(a.gline->front().first, 0);
    EXPECT_EQ(a.gline->back().first, 26400);  // its tail: 2400 samples after its last
    EXPECT_NEAR(a.gline->back().second, -12.04, 0.01);
    EXPECT_EQ(b.gline->front().first, -2400);  // its head: 2400 samples before its first
    EXPECT_NEAR(b.gline->front().second, -12.04, 0.01);
    EXPECT_EQ(b.gline->back().first, 24000);
    // Each holds a point at its clip's edges, where the envelope plays.
    const auto at = [](const ItemRec& c, std::int64_t s) {
        return std::find_if(c.gline->begin(), c.gline->end(), [&](const auto& p) { return p.first == s; }) != c.gline->end();
    };
    EXPECT_TRUE(at(a, 24000));
    EXPECT_TRUE(at(b, 0));
}

}  // namespace
