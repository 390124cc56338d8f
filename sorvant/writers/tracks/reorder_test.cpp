/*
 * Checks the reordering on a four-track session built in memory: a move must leave names, numbers
 * and index in agreement, and undoing it must give back the exact bytes. The session is built once
 * and shared unchanged, so a test works on results or copies of it. Refusals are compared by their
 * text, with "(no refusal)" standing for a call that went through. The command line is run on
 * files in a temporary directory, where its output, its exit status and the files it leaves are
 * checked.
 */
#include "sorvant/writers/tracks/reorder.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/files.hpp"
#include "sorvant/session/tracklists.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/strip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/testing/tool_testing.hpp"
#include "sorvant/writers/tracks/addaux.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace {

using addclip_testing::refusal;
using common::Bytes;

// Audio tracks Kick and Bass, then the aux tracks Keys and FX.
const Bytes& four() {
    // Built at the first call and then shared; being const, it cannot carry changes from one test
    // into another. Each add_aux works on the session the step before returned.
    static const Bytes raw = [] {
        Bytes s = strip_testing::session_of({{"Kick", 1}, {"Bass", 1}});
        s = addaux::add_aux(s, Bytes("Keys"), 2).first;
        return addaux::add_aux(s, Bytes("FX"), 1).first;
    }();
    return raw;
}

// Goes through reorder::read, so the order compared is the one the tool itself would list.
std::vector<Bytes> names_of(const Bytes& raw) {
    std::vector<Bytes> v;
    for (const auto& r : reorder::read(raw)) v.push_back(r.name);
    return v;
}

std::vector<Bytes> bytes_of(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

TEST(Reorder, AuxTracksMoveAnywhereAndBack) {
    // Kick stays before Bass in all three, as the rule for audio tracks demands, while the aux
    // tracks go between them, trade places and go in front.
    const std::vector<std::vector<std::string>> orders = {
        {"FX", "Kick", "Keys", "Bass"}, {"Kick", "Bass", "FX", "Keys"}, {"Keys", "FX", "Kick", "Bass"}};
    for (const auto& order : orders) {
        auto [out, log] = reorder::reorder(four(), bytes_of(order));
        ASSERT_EQ(out.size(), four().size());
        EXPECT_EQ(names_of(out), bytes_of(order));
        const auto rows = reorder::read(out);
        for (std::size_t j = 0; j < rows.size(); ++j) {
            EXPECT_EQ(rows[j].number, static_cast<int>(j) + 1);
            // No track is hidden, so the shown number equals the place; a hidden one would have 0
            // here.
            EXPECT_EQ(rows[j].shown, static_cast<int>(j) + 1);
            EXPECT_EQ(rows[j].kind, rows[j].name == Bytes("Kick") || rows[j].name == Bytes("Bass") ? "audio" : "aux");
        }
        // The tree reads the rewritten session back as it was written, its index included.
        EXPECT_NO_THROW(sessiontool::load(out));
        // Put back, the very bytes of the session come back.
        auto [again, log2] = reorder::reorder(out, names_of(four()));
        // Equality of the whole file covers what the rows do not show: the strip numbers, both
        // 0x251a sets and the index must have been turned back as well.
        EXPECT_EQ(again, four());
        EXPECT_EQ(log2[0], "4 tracks reordered: 1 'Kick', 2 'Bass', 3 'Keys', 4 'FX'");
    }
    // The order of kinds is let go for the writer's own readings only.
    const Bytes fx_first = reorder::reorder(four(), bytes_of({"FX", "Kick", "Bass", "Keys"})).first;
    const Bytes fx_plain = ptxtree::unscramble(fx_first);
    ptxtree::Tree fx_tree(fx_plain);
    // The default reading has to refuse an aux track ahead of the audio tracks. Any wording will
    // do, as the text is just compared with the one for no refusal.
    EXPECT_NE(refusal([&] { tracklists::Lists L(fx_tree, fx_plain); }), "(no refusal)");
    auto [same, log] = reorder::reorder(four(), names_of(four()));
    EXPECT_EQ(same, four());
    EXPECT_EQ(log, std::vector<std::string>{"the tracks are in that order already; nothing written"});
    // No tracks and no names count as an order already in place, so the empty session comes back
    // as it was.
    auto [none, log0] = reorder::reorder(addclip_testing::empty48(), {});
    EXPECT_EQ(none, addclip_testing::empty48());
}

TEST(Reorder, StripNumbersFollowTheirTracks) {
    auto [out, log] = reorder::reorder(four(), bytes_of({"FX", "Kick", "Bass", "Keys"}));
    ptxtree::Tree t(ptxtree::unscramble(out));
    ptxtree::Block* b2624 = blocks::one_top(t, 0x2624);
    int k = 0;
    // The strips are visited as they stand in the rewritten file, so their numbers must read 1, 2,
    // 3, 4. The count after the loop catches a walk that met fewer strips and so checked less.
    for (ptxtree::Block* strip : b2624->blocks())
        if (reorder::STRIP_STEPS.count(static_cast<unsigned>(strip->ctype)))
            EXPECT_EQ(blocks::u32(reorder::idx_run(strip, "strip")->data, 0), static_cast<std::uint32_t>(++k));
    EXPECT_EQ(k, 4);
}

TEST(Reorder, Refusals) {
    // Returns a function instead of calling at once, so that the refusal is raised inside
    // refusal(). The order is captured by copy because the list it came from is gone by then.
    auto call = [](const std::vector<std::string>& order) { return [=] { reorder::reorder(four(), bytes_of(order)); }; };
    // Three cases fail the same check for different reasons: a name left out, a name given twice,
    // and Fx for FX, which differs just in case. The last one looks for a strip's number in a
    // 0x2519, which holds no 0x2015, and shows that the message starts with the given label.
    struct Case {
        std::function<void()> f;
        std::string sentence;
    } cases[] = {
        {call({"Bass", "Kick", "Keys", "FX"}), "the audio tracks would change their order among themselves: not taught"},
        {call({"Kick", "Bass", "Keys"}), "the names given are not IN's 4 tracks, each once"},
        {call({"Kick", "Bass", "Keys", "Keys"}), "the names given are not IN's 4 tracks, each once"},
        {call({"Kick", "Bass", "Keys", "Fx"}), "the names given are not IN's 4 tracks, each once"},
        {[] { reorder::idx_run(blocks::one_top(*ptxtree::tree_of(four()), 0x2519), "strip 3"); }, "strip 3: 0 0x2015"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.f), c.sentence);
}

// The track list read from the blocks the lists are read from, on a copy and in place, against
// the lists of the whole parse: sound sessions, one whose reading was not taught aux tracks, one
// whose 0x210b names another track. A reading that refuses refuses in the same words, and in
// place it hands the bytes back scrambled as they came.
TEST(Reorder, ReadingsOfTheTrackListAreThoseOfTheWholeSession) {
    tracklists::Kinds no_aux;
    no_aux.strip_of.erase(2);
    const Bytes misnamed = [] {
        Bytes plain = ptxtree::unscramble(four());
        ptxtree::Tree t(plain);
        const auto at = static_cast<std::size_t>(blocks::read_track_list(t).entries[0]->pos);
        // Changes the last letter, so Kick reads Kicj in this one place and keeps its spelling
        // elsewhere. The length stays the same, so no offset shifts.
        plain[plain.find("Kick", at) + 3] = 'j';
        return ptxtree::scramble(plain);
    }();
    const struct Case {
        Bytes raw;
        tracklists::Kinds kinds;
    } cases[] = {{four(), {}}, {addclip_testing::empty48(), {}}, {four(), no_aux}, {misnamed, {}}};
    for (const auto& c : cases) {
        std::vector<Bytes> whole;
        // The yardstick is a full parse; `said` holds its refusal or "(no refusal)", and both
        // readers must answer with the same text.
        const std::string said = refusal([&] {
            const Bytes plain = ptxtree::unscramble(c.raw);
            ptxtree::Tree t(plain);
            for (const auto& tr : tracklists::Lists(t, plain, c.kinds, true).tracks) whole.push_back(tr.name);
        });
        std::vector<reorder::Row> copied, in_place;
        EXPECT_EQ(refusal([&] { copied = reorder::read(c.raw, c.kinds); }), said);
        // A copy of its own, because read_in_place rewrites the bytes it is given.
        Bytes held = c.raw;
        EXPECT_EQ(refusal([&] { in_place = reorder::read_in_place(held, c.kinds); }), said);
        std::vector<Bytes> names;
        for (const auto& r : copied) names.push_back(r.name);
        // After a refusal none of the lists has been filled, so these comparisons then hold
        // between empty ones.
        EXPECT_EQ(names, whole);
        EXPECT_EQ(in_place, copied);
        EXPECT_EQ(held, c.raw);
    }
    // Makes sure the misnamed session really is refused; if all the readings accepted it, the loop
    // above would pass without having tested a refusal.
    EXPECT_NE(refusal([&] { reorder::read(misnamed); }), "(no refusal)");
}

TEST(Reorder, CommandLine) {
    sorvant_testing::TempDir dir;
    const std::string in = dir / "in.zud", out = dir / "out.zud";
    common::write_file(in, four());
    auto run = [](const std::vector<std::string>& words) {
        return tool_testing::run_printing([](const std::vector<std::string>& a) { return reorder::main(a); }, "reorder",
                                          words);
    };
    auto r = run({in, out, "Keys", "Kick", "FX", "Bass"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(tool_testing::lines(r.out).at(0), "4 tracks reordered: 1 'Keys', 2 'Kick', 3 'FX', 4 'Bass'");
    EXPECT_EQ(tool_testing::lines(r.out).at(1),
              "written " + out + " (" + std::to_string(four().size()) +
                  " bytes); read back: the tracks are in the order asked for");
    // The kind is padded to ten columns and followed by a space, which puts eight spaces after aux
    // and six after audio.
    EXPECT_EQ(run({"--read", out}).out,
              "  track 1  aux        'Keys'\n  track 2  audio      'Kick'\n  track 3  aux        'FX'\n"
              "  track 4  audio      'Bass'\n");
    r = run({in, dir / "bad.zud", "Bass", "Kick", "Keys", "FX"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "REFUSED: the audio tracks would change their order among themselves: not taught\n");
    // A refusal must come before OUT is created, so no file is left behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.zud"));
    std::filesystem::create_symlink(in, dir / "link.zud");
    // Three ways of naming IN itself: through a link, in other letter case and with a detour in
    // the path. The second must be refused even where the file system tells the two spellings
    // apart.
    for (const std::string& target : {dir / "link.zud", dir / "IN.zud", dir / "./in.zud"}) {
        r = run({in, target, "Keys", "Kick", "FX", "Bass"});
        EXPECT_EQ(r.status, 2) << target;
        EXPECT_EQ(r.out, "refusing to write over the source\n");
    }
    EXPECT_EQ(common::read_file(in), four());
    // In turn: --read without a file, --read with two, no track names, and an unknown option.
    for (const auto& words : std::vector<std::vector<std::string>>{{"--read"}, {"--read", in, out}, {in, out}, {"--x", in, out, "A"}})
        EXPECT_EQ(run(words).status, 2);
}

}  // namespace
