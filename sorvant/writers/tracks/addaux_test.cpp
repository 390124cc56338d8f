/*
 * Tests the aux adder from its stored templates up to the command. The early tests pin the
 * template bytes, the strip's layout and the rewrite; the later ones add auxes to small sessions
 * built in memory and read the result back through Read. Refusal tests start from good input, make
 * one change and compare the whole sentence, so wording and order of the checks are both fixed.
 * Several tests demand equal bytes from two routes, such as calls on bytes against calls on a held
 * session. The command's tests run main in a temporary folder and look at status, text and files.
 */
#include "sorvant/writers/tracks/addaux.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"
#include "container/testing/made_session.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/strip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/testing/tool_testing.hpp"
#include "sorvant/writers/tracks/addaux_template.hpp"
#include "sorvant/writers/tracks/addtrack2.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"

namespace {

namespace fs = std::filesystem;
namespace A2 = addtrack2;
namespace AT = addtracks;
using blocks::Block;
using blocks::kids;
using blocks::one_top;
using blocks::Raw;
using blocks::Refuse;
using common::Bytes;
using common::hex;
using common::unhex;
using ptxtree::Tree;

using addclip_testing::empty48;
using addclip_testing::refusal;

// The empty session with audio tracks added: "A" mono, "B" stereo, "C" mono, as many as asked.
Bytes with_tracks(int n) {
    // The first n of these are used, so n must lie between 0 and 3; a larger one would run past
    // the end of the list.
    const std::vector<std::pair<std::string, int>> specs{{"A", 1}, {"B", 2}, {"C", 1}};
    return strip_testing::session_of(std::vector<std::pair<std::string, int>>(specs.begin(), specs.begin() + n));
}

using strip_testing::below;
using strip_testing::edited;
using strip_testing::run0;

// The session as the track set reader gives it, aux tracks and hidden tracks let in.
struct Read {
    // Declared before the tree on purpose: members are initialised in the order of their
    // declaration, and the tree is built from these bytes.
    Bytes plain;
    std::unique_ptr<Tree> tree;
    std::unique_ptr<AT::Small> S;
    explicit Read(const Bytes& raw) : plain(ptxtree::unscramble(raw)), tree(std::make_unique<Tree>(plain)) {
        // The tree sits behind a pointer and is complete before the reader gets it. Without aux_ok
        // the reader would refuse the very sessions these tests produce.
        S = std::make_unique<AT::Small>(*tree, plain, trackrows::ReadSwitches{.hidden_ok = true, .aux_ok = true});
    }
};

// ---- the templates ------------------------------------------------------------------------------

// Each stored item holds the bytes of the saves: the digests below are the saves' own.
TEST(Templates, StoredItemsAreTheSavesBytes) {
    // One template set beside the length and digest wanted for each item, in the order of the
    // set's blocks. The two lists are matched by position.
    struct Set {
        std::span<const A2::TemplateItem> items;
        std::vector<std::pair<std::size_t, std::string>> want;
    };
    const std::string s251a = "0b34f23ae184ff422c4c056b18e12b189e889994c51722364c9cc590a7ecb049";
    const std::string m251a = "68dac423e6c5ff74e1858d8630ffbdc6df0d655bc384b6e84a21f0566cd24fca";
    const std::vector<Set> sets{
        {addaux_template::STEREO_BLOCKS,
         {{83, s251a},
          {83, s251a},
          {53, "2d5ad5f87be455f451c8aed701d098e84c1f12e25498f8680e6329009994bd78"},
          {6611, "04d75f0f9e795663a981c39d55a1e8187f3f2722fb7c9530434df0cf2dd9c8f4"},
          {283, "5da6a9a778b1e4ca494ab44c4f5b9e9b48bd0bc111064cd5798d6f083aba4981"}}},
        {addaux_template::MONO_BLOCKS,
         {{87, m251a},
          {87, m251a},
          {57, "84b9d1400eb9f3ef64e0c65113bf5783907c73ebb176187b54b2ff1c30c67ec1"},
          {6615, "0f3addab1c06ff110b611849f4221c9413c47f56c9aaf76305967453261dbb0c"},
          {283, "ce5f6fed38c4969033b6d1ef672411ad62557edd67320838899b97d59be5b17c"}}},
    };
    for (const auto& set : sets) {
        // An assertion and not an expectation, because the loop below indexes both lists up to
        // five.
        ASSERT_EQ(set.items.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) {
            // An item's text is stored in several pieces, which are joined before unpacking.
            std::string text;
            for (auto t : set.items[i].b64) text += t;
            const Bytes bytes = A2::unpack(text);
            EXPECT_EQ(bytes.size(), set.want[i].first) << i;
            EXPECT_EQ(common::sha256_hex(bytes), set.want[i].second) << i;
        }
    }
    EXPECT_EQ(A2::unpack(addaux_template::STEREO_ENTRY),
              unhex("0200 04000000 56657262 0100 00000000 2a000000 3f1c1500 69e6f276 02 0000"));
    EXPECT_EQ(A2::unpack(addaux_template::MONO_ENTRY),
              unhex("0200 08000000 4d6f6e6f20417578 0000 00000000 2a000000 501f1500 72e6f276 03 0000"));
}

TEST(Templates, WidthChoosesTheSetAndEachCallIsFresh) {
    // Widths 3 and 6 show that anything but 2 selects the mono set. The entries differ by four
    // bytes, 31 against 35.
    for (int width : {1, 2, 3, 6}) {
        addaux::Template t = addaux::template_(width);
        EXPECT_EQ(t.source, width == 2 ? "stereo aux save" : "mono aux save");
        EXPECT_EQ(t.entry.size(), width == 2 ? 31u : 35u);
        ASSERT_EQ(t.blocks.size(), 5u);
        // The first two blocks hold equal bytes but must be separate objects, since rewrite edits
        // blocks in place and a shared one would be edited twice.
        EXPECT_NE(t.blocks[0].get(), t.blocks[1].get());
        EXPECT_EQ(A2::emit(*t.blocks[0]), A2::emit(*t.blocks[1]));
    }
    addaux::Template first = addaux::template_(2);
    // Spoils a block of one decoded set. The next call must still give the stored digest, which
    // proves that no decoded block is kept and shared between calls.
    run0(first.blocks[2].get())->edit() = "changed";
    EXPECT_EQ(common::sha256_hex(A2::emit(*addaux::template_(2).blocks[2])),
              "2d5ad5f87be455f451c8aed701d098e84c1f12e25498f8680e6329009994bd78");
}

// The empty send slot is the mono strip's: each of its ten slots is byte for byte EMPTY.
TEST(Templates, EmptySendSlotIsTheMonoStrips) {
    const auto& e = addaux_template::EMPTY;
    std::string text;
    for (auto t : e.b64) text += t;
    const Bytes bytes = A2::unpack(text);
    EXPECT_EQ(e.ctype, 0x260d);
    EXPECT_EQ(bytes.size(), 371u);
    EXPECT_EQ(common::sha256_hex(bytes), e.digest);
    EXPECT_EQ(hex(bytes.substr(0, 9)), "5a06006c0100000d26");
    // Kept in a variable because the slots below are plain pointers into its blocks; taken from a
    // temporary they would dangle.
    addaux::Template mono = addaux::template_(1);
    const auto slots = kids(kids(mono.blocks[3].get(), 0x261b)[0], 0x260d);
    ASSERT_EQ(slots.size(), 11u);
    // Starts at 1: the strip has eleven 0x260d and only the last ten are compared with the stored
    // slot.
    for (std::size_t k = 1; k < slots.size(); ++k) EXPECT_EQ(A2::emit(*slots[k]), bytes) << k;
    // The stereo strip's slots hold the stereo knobs: other bytes, the same length.
    addaux::Template stereo = addaux::template_(2);
    const Bytes st = A2::emit(*kids(kids(stereo.blocks[3].get(), 0x261b)[0], 0x260d)[1]);
    EXPECT_EQ(st.size(), bytes.size());
    EXPECT_NE(st, bytes);
}

// ---- the strip --------------------------------------------------------------------------------

TEST(StripParts, TemplateStripsAndTheirPlaces) {
    for (int width : {1, 2}) {
        addaux::Template t = addaux::template_(width);
        addaux::StripParts s = addaux::strip_parts(t.blocks[3].get(), "T");
        // The first byte is the channel count less one, so 0 for mono and 1 for stereo.
        EXPECT_EQ(static_cast<int>(s.chan->data[0]), width - 1);
        EXPECT_EQ(blocks::u32(s.idx->data, 0), width == 2 ? 2u : 3u);
        // 277 bytes is more than the 249 that the layout test asks for, so bytes past the ten
        // GUIDs are allowed.
        EXPECT_EQ(s.last->data.size(), 277u);
        EXPECT_EQ(s.b2627->ctype, 0x2627);
        EXPECT_EQ(s.b2619->ctype, 0x2619);
        // Byte 4 belongs to the first counter, which the layout test does not look at, so the
        // second strip_parts call still accepts the strip and can show the change.
        s.last->edit()[4] = 9;  // the places are the strip's own runs
        EXPECT_EQ(addaux::strip_parts(t.blocks[3].get(), "T").last->data[4], 9);
    }
}

// Each refusal comes from one change of the stereo template's strip.
TEST(StripParts, RefusalsOfOneChange) {
    using Edit = std::function<void(Block*)>;
    auto b261b = [](Block* s) { return s->parts[0].block(); };
    auto b2015 = [](Block* s) { return below(s, 0x2015); };
    // Gives the part right after the last 0x260d. It relies on that part being there and being a
    // run, which holds for the untouched template.
    auto last_run = [&](Block* s) {
        Block* b = b261b(s);
        return b->parts[blocks::part_index(b, kids(b, 0x260d).back()) + 1].raw();
    };
    // Taking one of the eleven 0x260d away leaves 10, the number that the refusal must name.
    auto drop_slot = [&](Block* s) {
        Block* b = b261b(s);
        b->edit().erase(b->parts.begin() + static_cast<long>(blocks::part_index(b, kids(b, 0x260d)[3])));
    };
    auto add_slot = [&](Block* s) {
        Block* b = b261b(s);
        // The copy goes in before the original and is a clone, so the strip owns two separate
        // blocks and the count becomes 12.
        const std::size_t at = blocks::part_index(b, kids(b, 0x260d)[3]);
        b->edit().insert(b->parts.begin() + static_cast<long>(at), blocks::clone(b->parts[at]));
    };
    // The numbers in the run cases sit on the edges of the layout test. A length of 248 is one
    // byte short of 87 + 2 + 160, byte 53 is the first of the twenty that must be zero, and a
    // count of 9 at GUID_AT is one less than the ten GUIDs required.
    const std::vector<std::pair<Edit, std::string>> cases{
        {[](Block* s) { s->edit().push_back(ptxtree::make_raw(-1, "x")); }, "T: the strip is not 0x261b, 0x200d"},
        {[](Block* s) { std::swap(s->edit()[0], s->edit()[1]); }, "T: the strip is not 0x261b, 0x200d"},
        {[&](Block* s) { b261b(s)->edit().insert(b261b(s)->parts.begin(), ptxtree::make_raw(-1, "x")); }, "T: no 0x102d first"},
        {drop_slot, "T: 10 0x260d"},
        {add_slot, "T: 12 0x260d"},
        {[&](Block* s) { last_run(s)->edit().resize(248); }, "T: the run after the last 0x260d is not counters, no input, ten GUIDs"},
        {[&](Block* s) { last_run(s)->edit()[53] = 1; }, "T: the run after the last 0x260d is not counters, no input, ten GUIDs"},
        {[&](Block* s) { last_run(s)->edit()[addaux::GUID_AT] = 9; },
         "T: the run after the last 0x260d is not counters, no input, ten GUIDs"},
        {[&](Block* s) {
             // Removes the whole run, so that what follows the last 0x260d, if anything, is not
             // the run looked for. The refusal is the same as for a run of wrong content.
             Block* b = b261b(s);
             b->edit().erase(b->parts.begin() + static_cast<long>(blocks::part_index(b, last_run(s))));
         },
         "T: the run after the last 0x260d is not counters, no input, ten GUIDs"},
        {[&](Block* s) { b2015(s)->parts[1].raw()->edit()[0] = 2; }, "T: the flag runs of 0x2015 are not the 62-byte and the 8-byte one"},
        {[&](Block* s) { b2015(s)->parts[1].raw()->edit() += "x"; }, "T: the flag runs of 0x2015 are not the 62-byte and the 8-byte one"},
        {[&](Block* s) { b2015(s)->parts.back().raw()->edit()[4] = 2; },
         "T: the flag runs of 0x2015 are not the 62-byte and the 8-byte one"},
        {[&](Block* s) {
             Block* b = b2015(s);
             // Doubles the 0x2434 by a clone put in front of it; strip_parts accepts a single one
             // and names the count it found.
             const std::size_t at = blocks::part_index(b, kids(b, 0x2434)[0]);
             b->edit().insert(b->parts.begin() + static_cast<long>(at), blocks::clone(b->parts[at]));
         },
         "T: 2 0x2434"},
        {[&](Block* s) {
             Block* b = b2015(s);
             // Cuts the run after 0x2434 from four bytes to three, to show that its length is
             // tested and not just its presence.
             b->parts[blocks::part_index(b, kids(b, 0x2434)[0]) + 1].raw()->edit().resize(3);
         },
         "T: no 4-byte run after 0x2434"},
    };
    for (const auto& [edit, sentence] : cases) {
        // A fresh template for each case, since the edits work in place and one left over would
        // trip an earlier check and hide the sentence wanted.
        addaux::Template t = addaux::template_(2);
        edit(t.blocks[3].get());
        EXPECT_EQ(refusal([&] { addaux::strip_parts(t.blocks[3].get(), "T"); }), sentence);
    }
}

// ---- the rewrite ---------------------------------------------------------------------------------

addaux::Values values(const Bytes& name) {
    // Made-up values that are easy to find again in the output. The counters run from 700 to 709,
    // and the id differs from the stereo template's own after its first four bytes.
    addaux::Values V;
    V.name = name;
    V.tid = unhex("2a000000 11111111 22222222");
    V.shown = 2;
    V.idx210 = 2;
    V.n = 1;
    for (std::uint32_t j = 0; j < 10; ++j) V.counters.push_back(700 + j);
    // Each GUID is one digit repeated 15 times and a closing "g", 16 bytes in all. The ten differ
    // from one another, so counting one of them cannot pick up its neighbour.
    for (int j = 0; j < 10; ++j) V.guids.push_back(Bytes(15, static_cast<char>(0x30 + j)) + "g");
    return V;
}

TEST(Rewrite, EveryFieldOfOneTrackAndNothingElse) {
    // One name is shorter than the template's four bytes and one is longer, at 33, so the blocks
    // have to shrink in one round and grow in the other.
    for (const Bytes& name : {Bytes("V"), Bytes("A longer name than the template's")}) {
        addaux::Template t = addaux::template_(2);
        std::vector<Bytes> before;
        // Emitted before the rewrite, because it changes these same blocks and their old sizes
        // would be lost.
        for (const auto& b : t.blocks) before.push_back(A2::emit(*b));
        const addaux::Values V = values(name);
        auto [entry, sp] = addaux::rewrite(t.entry, t.blocks, 2, V, "T");
        // Spells out the whole new entry. For a four-byte name it comes to 2 + 8 + 6 + 12 + 3 = 31
        // bytes, the length that the adder's change lines report for "Verb".
        EXPECT_EQ(entry, unhex("0200") + blocks::mkstr(name) + unhex("0100 00000000") + V.tid + unhex("02 0000"));
        Bytes all;
        for (const auto& b : t.blocks) all += A2::emit(*b);
        // Counted over the five blocks together; the name-list entry holds the id too but is not
        // part of this sum.
        EXPECT_EQ(common::count_of(all, V.tid), 8u);
        for (const auto& g : V.guids) EXPECT_EQ(common::count_of(all, g), 1u);
        const auto& a1 = run0(t.blocks[0].get())->data;
        // The offset moves with the name: 6 + 1 + 18 = 25 for "V" and 6 + 33 + 18 = 57 for the
        // longer one. A rewrite that kept the template's offsets would fail here.
        EXPECT_EQ(blocks::u32(a1, 6 + name.size() + 18), 2u);
        EXPECT_EQ(blocks::u16(run0(t.blocks[4].get())->data, 0), 1u);
        EXPECT_EQ(blocks::u32(sp.idx->data, 0), 2u);
        // The counters begin at byte 4 of the run, so the first of them, 700, is read there.
        EXPECT_EQ(blocks::u32(sp.last->data, 4), 700u);
        EXPECT_EQ(hex(sp.chan->data), "01ffff01");
        // The blocks differ from the template by the name's length and the fields only: the
        // 0x4301 of 0x2619 and the strip's output path are kept.
        EXPECT_EQ(A2::emit(*below(t.blocks[3].get(), 0x4301)), A2::emit(*below(addaux::template_(2).blocks[3].get(), 0x4301)));
        // Compared with a newly decoded template, since the blocks of t have already been
        // rewritten.
        EXPECT_EQ(A2::emit(*below(t.blocks[3].get(), 0x260e)), A2::emit(*below(addaux::template_(2).blocks[3].get(), 0x260e)));
        // For "V" both sides wrap below zero in the same way, as the arithmetic is unsigned: three
        // bytes fewer on the left equals 1 - 4 on the right. For the longer name both are 29.
        EXPECT_EQ(A2::emit(*t.blocks[0]).size() - before[0].size(), name.size() - 4);
    }
}

TEST(Rewrite, Refusals) {
    using Edit = std::function<void(addaux::Template&)>;
    auto b2619 = [](addaux::Template& t) { return below(t.blocks[3].get(), 0x2619); };
    // The stereo template's own track id, the same twelve bytes as in its stored entry. Planting
    // it where it does not belong makes the rewrite's id checks fail.
    const Bytes stid = unhex("2a000000 3f1c1500 69e6f276");
    struct Case {
        // Kept apart so that a case can ask for a width other than the one its template was
        // decoded for, as in the stereo set rewritten with width 1.
        int template_width, width;
        Edit edit;
        std::string sentence;
    };
    // The name case changes byte 5, which is the second letter because the text follows a
    // four-byte length, hence VXrb. The two leftover cases plant the id or a GUID in 0x4301, which
    // the rewrite leaves as it is, so only the closing search for the template's own values can
    // find them.
    const std::vector<Case> cases{
        {3, 3, nullptr, "T: not the entry of a 3-channel aux made by Pro Tools 2026"},
        {2, 1, nullptr, "T: not the entry of a 1-channel aux made by Pro Tools 2026"},
        {2, 2, [](addaux::Template& t) { t.entry[0] = 0; }, "T: the name-list entry is not an aux track's"},
        {2, 2, [](addaux::Template& t) { run0(t.blocks[1].get())->edit()[0] = 0; }, "T: 0x251a is not an empty new aux's"},
        {2, 2, [](addaux::Template& t) { run0(t.blocks[2].get())->edit() += "x"; }, "T: 0x210b is not the track's"},
        {2, 2, [&](addaux::Template& t) { run0(b2619(t))->edit()[5] = 'X'; }, "T: 0x2619 holds the name b'VXrb'"},
        {2, 2, [&](addaux::Template& t) { b2619(t)->parts.back().raw()->edit() += stid; },
         "T: the track id occurs 4 times in 0x2619, expected 3"},
        {2, 2, [&](addaux::Template& t) { run0(below(t.blocks[3].get(), 0x4301))->edit().replace(0, 12, stid); },
         "the template's own track id is still in the new track"},
        {2, 2, [&](addaux::Template& t) { run0(below(t.blocks[3].get(), 0x4301))->edit().replace(0, 16, unhex("10eb5c55e981074dba9b4555c3fcbe69")); },
         "the template's own GUID is still in the new track"},
        {2, 2, [](addaux::Template& t) { run0(t.blocks[4].get())->edit()[2] = 0; }, "T: 0x2589 is not a shown track's"},
    };
    for (const auto& c : cases) {
        addaux::Template t = addaux::template_(c.template_width);
        // The width cases carry no edit, and calling an empty std::function would throw.
        if (c.edit) c.edit(t);
        EXPECT_EQ(refusal([&] { addaux::rewrite(t.entry, t.blocks, c.width, values("V"), "T"); }), c.sentence);
    }
}

// ---- the adder ---------------------------------------------------------------------------------------

TEST(AddAux, SessionsOfNoneOneAndThreeTracks) {
    // None, one and three tracks cover the first-track path, a single track that is first and last
    // at once, and a session with tracks before the last.
    for (int n : {0, 1, 3}) {
        for (int width : {2, 1}) {
            const Bytes in = with_tracks(n);
            auto [out, info] = addaux::add_aux(in, "Verb", width);
            EXPECT_EQ(info.n, n);
            EXPECT_EQ(info.templ, width == 2 ? "stereo aux save" : "mono aux save");
            Read r(out);
            ASSERT_EQ(r.S->n, n + 1);
            const AT::Track& t = r.S->tracks.back();
            EXPECT_EQ(t.name, "Verb");
            EXPECT_EQ(t.kind, 2u);
            EXPECT_EQ(t.id, info.tid);
            // The flagged track is given by its index from zero, so n means the track just added.
            EXPECT_EQ(r.S->flagged, n);
            // The reader counts the blocks afresh from the bytes, so this proves that blocks_in
            // and blocks_added add up to what was really written.
            EXPECT_EQ(r.tree->nblocks, info.blocks_in + info.blocks_added);
            // The tracks hold ten counters apiece in one unbroken sequence, so with three tracks
            // before it the new one starts 30 above the first.
            EXPECT_EQ(r.S->counters.back().values.front(), r.S->counters.front().values.front() + 10u * n);
            // The index gains the new track's two entries, and the first set's list in a session of none.
            int before = 0, after = 0;
            // Relies on the entry count being the last change line. A reworded or moved line makes
            // the scan return something other than 2 and stops the test.
            ASSERT_EQ(std::sscanf(info.changed.back().c_str(), "offset index: %d -> %d entries", &before, &after), 2);
            EXPECT_EQ(after - before, n == 0 ? 3 : 2);
            // The same session and name give the same bytes.
            EXPECT_EQ(addaux::add_aux(in, "Verb", width).first, out);
        }
    }
}

TEST(AddAux, CountersFlagsAndLogLines) {
    const Bytes in = edited(with_tracks(3), [](Tree& t) {
        Block* b2624 = one_top(t, 0x2624);
        const auto strips = b2624->blocks();
        for (int i = 0; i < 3; ++i) {
            A2::Counters c = A2::find_counters(strips[i], i);
            // Gives the first track 300 to 309, the second 400 to 409 and the third 491 to 500.
            // The gaps show that the tracks are renumbered, and the highest value, 500, decides
            // where the new numbers start.
            for (int j = 0; j < 10; ++j) common::set_le32(c.run->edit(), c.at + 4 * j, static_cast<std::uint32_t>(300 + 100 * i + j - 9 * (i == 2)));
        }
    });
    auto [out, info] = addaux::add_aux(in, "Verb", 2);
    const std::vector<std::string> want{
        "the ten counters of each existing track, renumbered as a save does: 501..530",
        "0x2519 name list: count 3 -> 4, one 31-byte entry appended; the count before the second set too",
        "track 3's two flags in 0x2015: 1,1 -> 0,0 (the new track holds 1,1)",
        "0x2107 count and 0x2624 count: 3 -> 4",
        "0x202a <ALL> member list, 2 cop(ies): count 3 -> 4, u16 3 appended",
        "offset index: 7 entries that hang off track 3's number renumbered",
    };
    // One line more than the list wants: the last one, with the entry counts of the index, is left
    // out of the comparison.
    ASSERT_EQ(info.changed.size(), want.size() + 1);
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_EQ(info.changed[k], want[k]);
    Read r(out);
    // Numbering goes on from the old maximum of 500. The three old tracks take 501 to 530 and the
    // aux takes 531 to 540, the value tested next.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.S->counters[i].values.front(), 501u + 10u * i) << i;
    EXPECT_EQ(r.S->counters[3].values.back(), 540u);

    // A session with no track: counters 1 to 10, the first-track run, no renumbering or flags.
    auto [out0, info0] = addaux::add_aux(empty48(), "Verb", 2);
    EXPECT_EQ(info0.changed.front(), "0x2519 name list: count 0 -> 1, one 31-byte entry appended; the count before the second set too");
    // Looked up anywhere in the list, so this part of the test does not fix the order of the
    // lines.
    EXPECT_NE(std::find(info0.changed.begin(), info0.changed.end(), "first track: 0x201f +48 u32 5 -> ffffffff"), info0.changed.end());
    EXPECT_NE(std::find(info0.changed.begin(), info0.changed.end(),
                        "the last run of 0x2587 > 0x2551 > 0x258b > 0x2553: 000072000000 -> 000000000000"),
              info0.changed.end());
    EXPECT_NE(std::find(info0.changed.begin(), info0.changed.end(), "offset index: 7 entries that hang off track 0's number renumbered"),
              info0.changed.end());
    EXPECT_EQ(Read(out0).S->counters[0].values.front(), 1u);
}

// Two auxes, each on the other's result: the later ones after an aux take any number of
// entries on the last number, and the 0x2553 run stays.
TEST(AddAux, AuxAfterAuxAndTheHeldSession) {
    const Bytes in = with_tracks(1);
    auto [one, i1] = addaux::add_aux(in, "Verb", 2);
    auto [two, i2] = addaux::add_aux(one, "Mono", 1);
    Read r(two);
    ASSERT_EQ(r.S->n, 3);
    EXPECT_EQ(r.S->tracks[1].name, "Verb");
    EXPECT_EQ(r.S->tracks[2].name, "Mono");
    EXPECT_EQ(r.S->flagged, 2);
    // Adding behind an existing aux must report no change to the 0x2553 run; that line belongs to
    // a session's first track.
    for (const auto& l : i2.changed) EXPECT_EQ(l.find("0x2553"), std::string::npos) << l;

    const Bytes fewer = edited(one, [](Tree& t) {
        auto m = blocks::index_model(t);
        for (std::size_t k = 0; k < m.size(); ++k)
            if (m[k].steps.size() == 2 && m[k].steps[0].value == blocks::five(1, 2) && m[k].steps[1].ctype == 0x2716) {
                m.erase(m.begin() + static_cast<long>(k));
                break;
            }
        blocks::index_install(t, m);
    });
    // Six entries are accepted here because the last track is an aux. Behind an audio track the
    // same number is refused, as the case with "expected 7" in the refusal test shows.
    auto [after, i3] = addaux::add_aux(fewer, "Mono", 1);
    EXPECT_NE(std::find(i3.changed.begin(), i3.changed.end(), "offset index: 6 entries that hang off track 2's number renumbered"),
              i3.changed.end());

    // In memory: the same bytes, a refusal leaves the session as it was.
    ptxtree::Held s = ptxtree::hold(in);
    // No seed is passed on either route, so each add draws on the session as it stands at that
    // moment. This is why the two held calls can match the two chained calls on bytes.
    addaux::add_aux(s, "Verb", 2);
    addaux::add_aux(s, "Mono", 1);
    EXPECT_EQ(s.raw(), two);
    const Bytes kept = s.raw();
    EXPECT_EQ(refusal([&] { addaux::add_aux(s, "Verb", 2); }), "IN already has a track named b'Verb'");
    EXPECT_EQ(s.raw(), kept);
    // The bytes alone are not enough: the tree has to be rolled back as well, or the next add
    // would start from a half-edited one.
    EXPECT_EQ(s.tree->to_file_bytes(), kept);
    addaux::add_aux(s, "Third", 2);
    EXPECT_EQ(s.raw(), addaux::add_aux(two, "Third", 2).first);
}

// As many auxes as a plan holds, one after another on the held session.
TEST(AddAux, SixtyFourAuxesOnTheHeldSession) {
    ptxtree::Held s = ptxtree::hold(with_tracks(1));
    addaux::Info last;
    // Odd numbers are stereo and even ones mono, so the two widths keep following each other.
    for (int k = 1; k <= 64; ++k) last = addaux::add_aux(s, "Aux " + std::to_string(k), k % 2 ? 2 : 1);
    Read r(s.raw());
    ASSERT_EQ(r.S->n, 65);
    // Index 0 is the audio track the session began with, so aux k stands at index k.
    for (int k = 1; k <= 64; ++k) EXPECT_EQ(r.S->tracks[k].name, "Aux " + std::to_string(k));
    EXPECT_EQ(r.S->flagged, 64);
    EXPECT_EQ(r.S->counters[64].values.front(), r.S->counters[0].values.front() + 640u);
    Tree t(ptxtree::unscramble(s.raw()));
    // last.n is 64, so the strips check expects 65: one audio strip and then 64 aux strips.
    for (const auto& [sentence, passed] : addaux::check_out(t, s.raw(), s.raw(), last)) EXPECT_TRUE(passed) << sentence;
}

// One pass on the held session: the bytes and the lines of add_aux on bytes one after another,
// each given the digest of the session as the pass began; a refusal leaves the session as it was.
TEST(AddAux, OnePassOnTheHeldSession) {
    struct Case {
        int tracks;
        std::vector<Bytes> names;
        int width;
    };
    const std::vector<Case> cases{
        {0, {"Verb"}, 2},
        {1, {"Verb", "Delay", "Room"}, 2},
        {3, {"A1", "A2", "A3", "A4", "A5"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tracks);
        const Bytes in = with_tracks(c.tracks);
        // The digest of the session before any aux. Without it each chained call would take the
        // digest of its own input, and the GUIDs from the second aux on would differ from those of
        // the single pass.
        const Bytes seed = common::sha256(in);
        Bytes cur = in;
        std::vector<addaux::Info> one_by_one;
        for (const Bytes& name : c.names) {
            auto [next, info] = addaux::add_aux(cur, name, c.width, seed);
            // Moved into cur so that the next call builds on this result, as each track of the
            // pass builds on the one before.
            cur = std::move(next);
            one_by_one.push_back(std::move(info));
        }
        ptxtree::Held s = ptxtree::hold(in);
        const std::vector<addaux::Info> got = addaux::add_auxes(s, c.names, c.width);
        EXPECT_EQ(s.raw(), cur);
        ASSERT_EQ(got.size(), one_by_one.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].changed, one_by_one[k].changed);
            EXPECT_EQ(got[k].tid, one_by_one[k].tid);
            EXPECT_EQ(got[k].guids, one_by_one[k].guids);
            // The pass keeps this number by adding up, while the chained calls start from a newly
            // parsed file each time, so the comparison guards that sum.
            EXPECT_EQ(got[k].blocks_in, one_by_one[k].blocks_in);
            EXPECT_EQ(got[k].blocks_added, one_by_one[k].blocks_added);
        }
        Tree t(ptxtree::unscramble(cur));
        for (const auto& [sentence, passed] : addaux::check_out(t, cur, cur, got.back())) EXPECT_TRUE(passed) << sentence;
    }
    ptxtree::Held s = ptxtree::hold(with_tracks(1));
    addaux::add_auxes(s, {"S1", "S2"}, 2);
    const Bytes kept = s.raw();
    int asked = 0;
    // S3 is added before S2 is refused, so the pass already has work to undo. Afterwards neither
    // the bytes nor the tree may hold S3.
    EXPECT_EQ(refusal([&] { addaux::add_auxes(s, {"S3", "S2"}, 2, [&] { ++asked; }); }), "IN already has a track named b'S2'");
    // before_each runs ahead of the add it announces, so it is counted for the refused name too.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(s.raw(), kept);
    EXPECT_EQ(s.tree->to_file_bytes(), kept);
}

TEST(AddAux, ShownNumberSkipsHiddenTracks) {
    const Bytes in = edited(with_tracks(3), [](Tree& t) {
        auto& head = run0(one_top(t, 0x2519))->edit();
        // The length is given because the pattern has zero bytes in it; built from the bare
        // literal it would end at the first one.
        const std::size_t at = head.find(Bytes("\x01\0\0\0B", 5));
        ASSERT_NE(at, Bytes::npos);
        // The 5 steps over the length and the letter, 6 over the bytes behind the name and 12 over
        // the id, which leads to B's shown number.
        head[at + 5 + 6 + 12] = 0;  // B's shown number: after its name, six bytes and its id
    });
    auto [out, info] = addaux::add_aux(in, "Verb", 2);
    Read r(out);
    const Bytes& e = r.S->tracks.back().entry;
    // The shown number is the third byte from the entry's end. Two of the three old tracks are
    // still shown, so the aux gets 3.
    EXPECT_EQ(static_cast<int>(e[e.size() - 3]), 3);
}

TEST(AddAux, SwitchesAreScoped) {
    // The writer reads with aux tracks let in, also when it refuses; a reading that does not ask
    // for them refuses the aux.
    EXPECT_NE(refusal([] { addaux::add_aux(with_tracks(1), "A", 2); }), "(no refusal)");
    const Bytes out = addaux::add_aux(empty48(), "Verb", 2).first;
    EXPECT_EQ(Read(out).S->tracks.size(), 1u);
    // Allowing hidden tracks must not let aux tracks in as well, so both settings without aux_ok
    // are tried and must give the same refusal.
    for (const trackrows::ReadSwitches sw : {trackrows::ReadSwitches{}, trackrows::ReadSwitches{.hidden_ok = true}}) {
        const Bytes plain = ptxtree::unscramble(out);
        Tree t(plain);
        EXPECT_EQ(refusal([&] { AT::Small S(t, plain, sw); }),
                  "track 1 b'Verb' is of kind 0002: this tool takes a session of audio tracks only (addtrack2 takes the others)");
    }
}

// Each refusal comes from one change of a good session.
TEST(AddAux, RefusalsOfOneChange) {
    const Bytes three = with_tracks(3);
    // A session that ends in an aux, so that the name test is also tried against the name of an
    // aux.
    const Bytes aux = addaux::add_aux(three, "Verb", 2).first;
    // Passes the offset index through a change and puts it back, which leaves the rest of the
    // session good and pins the refusal on the index.
    auto index_edit = [](const Bytes& raw, const std::function<void(blocks::Model&)>& f) {
        return edited(raw, [&](Tree& t) {
            auto m = blocks::index_model(t);
            f(m);
            blocks::index_install(t, m);
        });
    };
    // Gives the last track the ten counters from top - 9 to top, so that top is the highest in the
    // session.
    auto counters_top = [&](std::uint32_t top) {
        return edited(three, [&](Tree& t) {
            A2::Counters c = A2::find_counters(one_top(t, 0x2624)->blocks()[2], 2);
            for (int j = 0; j < 10; ++j) common::set_le32(c.run->edit(), c.at + 4 * j, top - 9 + static_cast<std::uint32_t>(j));
        });
    };
    struct Case {
        const char* what;
        Bytes in;
        Bytes name;
        std::string sentence;
    };
    // Names are limited to 255 bytes and must not be empty. The counters are refused from a
    // highest value of 2147483598 on; the calls after the loop show that 2147483597 and a name of
    // 255 bytes still pass.
    const std::vector<Case> cases{
        {"an audio track's name", three, "B", "IN already has a track named b'B'"},
        {"an aux track's name", aux, "Verb", "IN already has a track named b'Verb'"},
        {"an empty name", three, "", "name length or track count out of range"},
        {"a name of 256 bytes", three, Bytes(256, 'x'), "name length or track count out of range"},
        {"counters at the top", counters_top(2147483648u - 50), "Verb", "the counters would run out"},
        {"a second group", edited(three, [](Tree& t) { run0(kids(one_top(t, 0x202b), 0x202a)[1])->edit()[7] = 'X'; }), "Verb",
         "IN has groups other than <ALL> ([b'<ALX>']): not taught"},
        {"the output path renamed",
         edited(three, [](Tree& t) {
             for (Block* rec : kids(one_top(t, 0x1022), 0x1021)) {
                 // Position 9 in the pattern is the digit between the brackets, so the path turns
                 // into one ending in (3) and the template's own path can no longer be found.
                 auto& r = run0(rec)->edit();
                 if (r.find("1- / 1-2(2)") != Bytes::npos) r[r.find("1- / 1-2(2)") + 9] = '3';
             }
         }),
         "Verb", "the template's output path b'1- / 1-2(2)' is not in IN's I/O setup"},
        {"0x201f +48 holds 6", edited(empty48(), [](Tree& t) { run0(one_top(t, 0x201f))->edit()[48] = 6; }), "Verb",
         "0x201f: the 108-byte run does not hold 5 at +48 as an empty session's does"},
        {"0x2553 byte 2 is 0x73", edited(empty48(), [](Tree& t) { run0(below(one_top(t, 0x2587), 0x2553))->edit()[2] = 0x73; }), "Verb",
         "0x2587 > 0x2551 > 0x258b > 0x2553 ends in neither 00 00 72 00 00 00 nor six zero bytes"},
        {"the last block is not the index", edited(three, [](Tree& t) { t.top_blocks().back()->ctype = 3; }), "Verb",
         "the pointer or the offset index of IN is not usable (the last block is content 0x0003, not 0x0002)"},
        {"six entries on the last audio track's number",
         index_edit(three, [](blocks::Model& m) {
             // Hangs one entry on number 9 instead of 3 and stops, which leaves six of the seven
             // that the adder expects behind an audio track.
             for (auto& e : m)
                 if (e.steps.size() == 2 && e.steps[0].value == blocks::five(1, 3) && e.steps[1].ctype == 0x2716) {
                     e.steps[0].value = blocks::five(1, 9);
                     break;
                 }
         }),
         "Verb", "index: 6 entries hang off track 3's number, expected 7"},
        {"no first-set list entry",
         index_edit(three,
                    [](blocks::Model& m) {
                        // Removes the list entry of the first set, so the search finds none where
                        // exactly one is needed.
                        std::erase_if(m, [](const blocks::Entry& e) {
                            return blocks::path_is(e.steps, {{0x2519, blocks::five(0, 0)}, {0x251a, blocks::five(0, 0)}});
                        });
                    }),
         "Verb", "index: 0 entr(ies) of kind 251a-list, expected 1"},
        {"the name-list entry's second set swapped",
         index_edit(three,
                    [](blocks::Model& m) {
                        for (auto& e : m)
                            if (blocks::path_is(e.steps, {{0x2519, blocks::five(1, 0)}})) std::swap(e.records[1], e.records[2]);
                    }),
         "Verb", "index: the 0x2519 entry does not list the block and the second set in order"},
        {"the last track's strip entry names the aux strip kind",
         index_edit(three,
                    [](blocks::Model& m) {
                        for (auto& e : m)
                            if (e.steps.size() >= 2 && e.steps[0].ctype == 0x2624 && e.steps[0].value == blocks::five(1, 3))
                                e.steps[1].ctype = 0x261e;
                    }),
         "Verb", "index: track 3's strip entry is not the last strip's"},
    };
    // The label is printed on a mismatch, since several cases share a name and would be hard to
    // tell apart.
    for (const auto& c : cases) EXPECT_EQ(refusal([&] { addaux::add_aux(c.in, c.name, 2); }), c.sentence) << c.what;
    // The bounds themselves pass.
    EXPECT_NO_THROW(addaux::add_aux(counters_top(2147483648u - 51), "Verb", 2));
    EXPECT_NO_THROW(addaux::add_aux(three, Bytes(255, 'x'), 2));
    // Names are compared by exact case, so "b" is free although "B" is taken.
    EXPECT_NO_THROW(addaux::add_aux(three, "b", 2));
}

// ---- the command ---------------------------------------------------------------------------------------

strip_testing::Ran run(const std::vector<std::string>& args) { return strip_testing::run(addaux::main, "addaux", args); }

// A temporary folder for each test of the command.
class Command : public testing::Test {
protected:
    std::string at(const std::string& name) const { return dir / name; }
    std::string put(const std::string& name, const Bytes& bytes) const {
        common::write_file(at(name), bytes);
        return at(name);
    }
    sorvant_testing::TempDir dir;
};

TEST_F(Command, SevenChecksOnSessionsOfNoneOneAndThreeTracks) {
    for (int n : {0, 1, 3}) {
        const std::string in = put("in.zud", with_tracks(n));
        for (const std::string spec : {"Verb", "Verb:mono"}) {
            const std::string out = at("out.zud"), m = at("m.txt");
            // The two specs share one output path, so the file of the round before is removed and
            // cannot pass for a new one.
            fs::remove(out);
            // The manifest option stands first here, which shows that its file name is not counted
            // among the three positionals.
            strip_testing::Ran r = run({"--manifest", m, in, out, spec});
            ASSERT_EQ(r.status, 0) << r.out;
            // The manifest must be byte for byte what the command printed.
            EXPECT_EQ(common::read_file(m), r.out);
            const auto L = tool_testing::lines(r.out);
            // Protects the reads from the end below, the furthest of which goes back eight lines.
            ASSERT_GT(L.size(), 8u);
            EXPECT_EQ(L[0], "sorvant spike, fifteenth rung: an empty aux track added by writing the file");
            EXPECT_EQ(L[3], common::cfmt("source   %s (%zu bytes, %d blocks)", in.c_str(), common::read_file(in).size(),
                                         Tree(ptxtree::unscramble(common::read_file(in))).nblocks));
            EXPECT_EQ(L[4].rfind("written  " + out + " (", 0), 0u) << L[4];
            EXPECT_NE(L[4].find("sha256 " + ptxtree::sha(common::read_file(out))), std::string::npos);
            EXPECT_EQ(L[6], common::cfmt("ADDED: aux track %d 'Verb', %s, from the template (%s aux save)", n + 1,
                                         spec == "Verb" ? "stereo" : "mono", spec == "Verb" ? "stereo" : "mono"));
            EXPECT_EQ(L[7].rfind("  track id 2a000000", 0), 0u) << L[7];
            // The checks are the last seven lines of the account and their heading is the line
            // before, so anything printed after them would break this test.
            const std::vector<std::string> checks(L.end() - 7, L.end());
            for (const auto& c : checks) EXPECT_EQ(c.substr(0, 8), "  ok    ") << c;
            EXPECT_EQ(checks.back(), common::cfmt("  ok    OUT's strips: %d audio (0x261c), then 1 aux (0x261e), the new one last", n));
            EXPECT_EQ(*(L.end() - 8), "CHECKS ON THE WRITTEN FILE (read back from disk, parsed afresh)");
            EXPECT_EQ(r.out.back(), '\n');
        }
    }
}

TEST_F(Command, SpecForms) {
    const std::vector<std::pair<std::string, std::pair<std::string, int>>> cases{
        {"Verb", {"Verb", 2}},       {"Verb:mono", {"Verb", 1}},  {"Verb:stereo", {"Verb", 2}},   {"A:B", {"A:B", 2}},
        {"A:B:mono", {"A:B", 1}},    {"Verb:Mono", {"Verb:Mono", 2}}, {"Verb:", {"Verb:", 2}},
    };
    for (const auto& [spec, want] : cases) EXPECT_EQ(addaux::parse_spec(spec), want) << spec;
}

TEST_F(Command, ArgumentsAndFilesItWillNotWrite) {
    const std::string in = put("In.zud", empty48());
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{in, at("o.zud")}, {in, at("o.zud"), "A", "B"}, {in, at("o.zud"), "A", "--manifest"}}) {
        // Too few words, too many, and a "--manifest" with no file after it are answered alike,
        // with the help text and status 2.
        strip_testing::Ran r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out.rfind("addaux: adds one empty aux track", 0), 0u);
    }
    // The folder has to exist, or the path that goes through it and back would not lead to the
    // source.
    fs::create_directory(at("sub"));
    fs::create_symlink(in, at("link.zud"));
    fs::create_hard_link(in, at("hard.zud"));
    // Five ways to reach the source: its own path, the name in another letter case, a detour
    // through a folder, a symbolic link and a hard link. Each has to be caught before anything is
    // written.
    for (const auto& out : {in, at("in.ZUD"), at("sub/.././In.zud"), at("link.zud"), at("hard.zud")}) {
        strip_testing::Ran r = run({in, out, "Verb"});
        EXPECT_EQ(r.status, 2) << out;
        EXPECT_EQ(r.out, "refusing to write over the source\n") << out;
    }
    strip_testing::Ran m = run({in, at("o.zud"), "Verb", "--manifest", at("link.zud")});
    EXPECT_EQ(m.status, 2);
    EXPECT_EQ(m.out, "refusing to write the manifest over the source\n");
    // Checked after the refused runs, so one that touched the source despite its message would
    // show here.
    EXPECT_EQ(common::read_file(in), empty48());
    EXPECT_FALSE(fs::exists(at("o.zud")));
    // Other "--" words are dropped wherever they stand.
    EXPECT_EQ(run({"--quiet", in, at("o.zud"), "--fast", "Verb"}).status, 0);
}

TEST_F(Command, RefusedRunsWriteNothing) {
    const std::string in = put("in.zud", with_tracks(1)), out = at("out.zud"), m = at("m.txt");
    for (const auto& [spec, why] : std::vector<std::pair<std::string, std::string>>{
             {"A", "IN already has a track named b'A'"},
             {"R\xc3\xa9verb", "the name 'R\xc3\xa9verb' holds a character outside ASCII; an aux's name is written in ASCII"}}) {
        // One name is refused by the adder and one by the command's own ASCII test, and both have
        // to come out in the same form.
        strip_testing::Ran r = run({in, out, spec, "--manifest", m});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "REFUSED: " + why + "\nNo file written.\n");
        EXPECT_FALSE(fs::exists(out));
        // The manifest must be missing too, since it is written only once the output has been read
        // back.
        EXPECT_FALSE(fs::exists(m));
    }
    // The sentence is not compared here, because its ending comes from the system's own error
    // text.
    strip_testing::Ran missing = run({at("missing.zud"), out, "Verb"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_FALSE(fs::exists(out));
}

// A fault after OUT is written (here the manifest cannot be written) leaves no OUT.
TEST_F(Command, FaultAfterWritingLeavesNoOut) {
    const std::string in = put("in.zud", empty48()), out = at("out.zud");
    // A directory stands where the manifest should go, so writing it fails at a point where the
    // output has already been written and checked.
    fs::create_directory(at("m"));
    strip_testing::Ran r = run({in, out, "Verb", "--manifest", at("m")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Error: "), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(out));
    // No temporary file with .part in its name may stay behind either.
    for (const auto& e : fs::directory_iterator(dir.path())) EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos);
}

// The strips check on sessions of several strip orders.
TEST(CheckOut, StripsAudioThenAuxTheNewOneLast) {
    struct Case {
        std::vector<unsigned> kinds;
        // The number of tracks before the add, so a passing case holds n + 1 strips.
        int n;
        bool passes;
        std::string sentence;
    };
    // The third case has an audio strip behind an aux. The fourth has three strips where n = 3
    // asks for four. The fifth has the right number but no aux strip at all, which an order test
    // alone would let through.
    const std::vector<Case> cases{
        {{0, 0, 0, 2}, 3, true, "OUT's strips: 3 audio (0x261c), then 1 aux (0x261e), the new one last"},
        {{0, 2, 2}, 2, true, "OUT's strips: 1 audio (0x261c), then 2 aux (0x261e), the new one last"},
        {{0, 2, 0}, 2, false, "OUT's strips: 2 audio (0x261c), then 1 aux (0x261e), the new one last"},
        {{0, 0, 2}, 3, false, "OUT's strips: 2 audio (0x261c), then 1 aux (0x261e), the new one last"},
        {{0, 0, 0}, 2, false, "OUT's strips: 3 audio (0x261c), then 0 aux (0x261e), the new one last"},
    };
    for (const auto& c : cases) {
        made_session::Desc d;
        // Kind 0 makes an audio strip and kind 2 an aux strip, as the counts in the sentences
        // show.
        for (std::size_t i = 0; i < c.kinds.size(); ++i) d.tracks.push_back({"T" + std::to_string(i), c.kinds[i]});
        const Bytes raw = made_session::file(d);
        Tree t(ptxtree::unscramble(raw));
        addaux::Info info;
        info.n = c.n;
        // Just a filler of the right length. The other six checks may pass or fail, since only the
        // last one is compared.
        info.tid = Bytes(12, '\x01');
        const auto checks = addaux::check_out(t, raw, raw, info);
        ASSERT_EQ(checks.size(), 7u);
        EXPECT_EQ(checks.back(), (blocks::Check{c.sentence, c.passes}));
    }
}

}  // namespace
