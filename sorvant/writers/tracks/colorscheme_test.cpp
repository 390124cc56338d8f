#include "sorvant/writers/tracks/colorscheme.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/files.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/strip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/testing/tool_testing.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace {

using addclip_testing::empty48;
using addclip_testing::refusal;
using common::Bytes;

ptxtree::Block* coding_block(ptxtree::Tree& t) {
    for (ptxtree::Block* b : t.top_blocks())
        if (b->ctype == 0x20a2) return b;
    return nullptr;
}

// The coding run of a session edited in place.
Bytes with_codings(int track, int clip) {
    return strip_testing::edited(empty48(), [&](ptxtree::Tree& t) {
        ptxtree::Block* b = coding_block(t);
        for (std::size_t i = 0; i + 1 < b->parts.size(); ++i)
            if (b->parts[i].is_block()) {
                b->parts[i + 1].raw()->edit()[0] = static_cast<char>(track);
                b->parts[i + 1].raw()->edit()[2] = static_cast<char>(clip);
                return;
            }
    });
}

TEST(ColorScheme, DefaultOnTheEmptySession) {
    EXPECT_EQ(colorscheme::read(empty48()), (std::pair<int, int>{4, 1}));
    auto [out, log] = colorscheme::set_schemes(empty48(), 0, 5);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "Default Track Color Coding Track Type and Default Clip Color Coding Tracks and MIDI Channels -> "
                      "None and Track Color");
    EXPECT_EQ(colorscheme::read(out), (std::pair<int, int>{0, 5}));
    ASSERT_EQ(out.size(), empty48().size());
    EXPECT_EQ(sessiontool::differing(out, empty48()), 2u);
    // The values already stored give the very bytes back.
    auto [same, log2] = colorscheme::set_schemes(empty48(), 4, 1);
    EXPECT_EQ(same, empty48());
    EXPECT_EQ(log2[0], "Default Track Color Coding Track Type and Default Clip Color Coding Tracks and MIDI Channels -> "
                       "Track Type and Tracks and MIDI Channels");
    auto [none, log3] = colorscheme::set_none(with_codings(7, 6));
    EXPECT_EQ(colorscheme::read(none), (std::pair<int, int>{0, 5}));
    EXPECT_EQ(log3[0], "Default Track Color Coding Clip List Color and Default Clip Color Coding Marker Locations -> "
                       "None and Track Color");
}

// The writer's tree views the session's plain bytes, lent or handed over: what it writes is what
// an edit on a tree of copied runs writes, and bytes it is lent are left as they were.
TEST(ColorScheme, WritesWhatATreeOfCopiedRunsWrites) {
    struct Case {
        int from_track, from_clip, track, clip;
    };
    for (const Case& c : std::vector<Case>{{4, 1, 0, 5}, {4, 1, 4, 1}, {7, 6, 3, 7}, {0, 0, 2, 6}}) {
        SCOPED_TRACE(testing::Message() << c.from_track << "," << c.from_clip << " -> " << c.track << "," << c.clip);
        const Bytes in = with_codings(c.from_track, c.from_clip);
        const auto want = with_codings(c.track, c.clip);
        EXPECT_EQ(colorscheme::set_schemes(in, c.track, c.clip).first, want);
        EXPECT_EQ(colorscheme::read(in), (std::pair<int, int>{c.from_track, c.from_clip}));
        // Handed over, the bytes are unscrambled in place: the same session comes out.
        EXPECT_EQ(colorscheme::set_schemes(Bytes(in), c.track, c.clip).first, want);
        // Handed on with its reading: the same session, plain, and a tree that writes it again.
        colorscheme::Written w;
        const auto log = colorscheme::set_schemes(Bytes(in), c.track, c.clip, w);
        EXPECT_EQ(log, colorscheme::set_schemes(in, c.track, c.clip).second);
        ASSERT_TRUE(w.tree);
        EXPECT_EQ(ptxtree::scramble(w.plain), want);
        EXPECT_EQ(w.tree->serialize(), w.plain);
        EXPECT_EQ(w.tree->nblocks, ptxtree::Tree(w.plain).nblocks);
        // On a reading handed over: the tree is handed on edited, unwritten, and writes the same
        // session; its read-back passes the tree of that session and refuses one still unedited.
        const Bytes plain = ptxtree::unscramble(in);
        colorscheme::Written u;
        EXPECT_EQ(colorscheme::set_schemes(ptxtree::Tree::viewing(plain), c.track, c.clip, u), log);
        ASSERT_TRUE(u.tree && u.back);
        EXPECT_TRUE(u.plain.empty());
        EXPECT_EQ(ptxtree::scramble(u.tree->serialize()), want);
        EXPECT_NO_THROW(u.back(ptxtree::Tree(ptxtree::unscramble(want))));
        if (c.from_track != c.track || c.from_clip != c.clip)
            EXPECT_EQ(refusal([&] { u.back(ptxtree::Tree(plain)); }),
                      "read back, the color coding is not " + colorscheme::NAMES[c.track] + " and " +
                          colorscheme::NAMES[c.clip]);
    }
}

TEST(ColorScheme, Refusals) {
    auto without = [](const std::function<void(ptxtree::Block*, ptxtree::Tree&)>& edit) {
        return strip_testing::edited(empty48(), [&](ptxtree::Tree& t) { edit(coding_block(t), t); });
    };
    auto set = [](const Bytes& raw, int t, int c) { return [=] { colorscheme::set_schemes(raw, t, c); }; };
    const Bytes junk("not a session");
    struct Case {
        std::function<void()> call;
        std::string sentence;
    } cases[] = {
        {set(junk, 5, 5), "a track scheme 5 or a clip scheme 5 that is not on its menu"},
        {set(junk, 0, 4), "a track scheme 0 or a clip scheme 4 that is not on its menu"},
        {set(with_codings(8, 1), 0, 5), "the color coding bytes read 8 and 1, not values of the enum"},
        {[&] { colorscheme::set_none(with_codings(1, 9)); }, "the color coding bytes read 1 and 9, not values of the enum"},
        {[&] {
             const Bytes plain = ptxtree::unscramble(with_codings(8, 1));
             colorscheme::Written w;
             colorscheme::set_schemes(ptxtree::Tree::viewing(plain), 0, 5, w);
         },
         "the color coding bytes read 8 and 1, not values of the enum"},
        {[&] {
             const Bytes plain = ptxtree::unscramble(empty48());
             colorscheme::Written w;
             colorscheme::set_schemes(ptxtree::Tree::viewing(plain), 4, 4, w);
         },
         "a track scheme 4 or a clip scheme 4 that is not on its menu"},
        {set(without([](ptxtree::Block* b, ptxtree::Tree&) { b->ctype = 0x20a3; }), 0, 5),
         "the session holds 0 color coding blocks (0x20a2), not one"},
        {set(without([](ptxtree::Block* b, ptxtree::Tree&) {
                 for (auto& p : b->parts)
                     if (p.is_block()) p.block()->ctype = 0x2012;
             }),
             0, 5),
         "the color coding block is not 0x2011 and a run after it"},
        {set(without([](ptxtree::Block* b, ptxtree::Tree&) {
                 for (std::size_t i = 0; i + 1 < b->parts.size(); ++i)
                     if (b->parts[i].is_block()) {
                         b->parts[i + 1].raw()->edit().resize(2);
                         return;
                     }
             }),
             0, 5),
         "the color coding block is not 0x2011 and a run after it"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.call), c.sentence);
    // read alone gives a stored value off the enum without complaint.
    EXPECT_EQ(colorscheme::read(with_codings(8, 1)), (std::pair<int, int>{8, 1}));
}

TEST(ColorScheme, CommandLine) {
    sorvant_testing::TempDir dir;
    const std::string in = dir / "in.zud", out = dir / "out.zud";
    common::write_file(in, empty48());
    auto run = [](const std::vector<std::string>& words) {
        return tool_testing::run_printing([](const std::vector<std::string>& a) { return colorscheme::main(a); }, "colorscheme", words);
    };
    auto r = run({in, out, "0", "5"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(colorscheme::read(common::read_file(out)), (std::pair<int, int>{0, 5}));
    EXPECT_EQ(run({"--read", out}).out, "Default Track Color Coding None, Default Clip Color Coding Track Color\n");
    r = run({in, dir / "bad.zud", "0", "4"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "REFUSED: a track scheme 0 or a clip scheme 4 that is not on its menu\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.zud"));
    std::filesystem::create_symlink(in, dir / "link.zud");
    r = run({in, dir / "link.zud", "0", "5"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "refusing to write over the source\n");
    EXPECT_EQ(common::read_file(in), empty48());
    EXPECT_EQ(run({in, out, "0"}).status, 2);
    EXPECT_EQ(run({"--read"}).status, 2);
}

}  // namespace
