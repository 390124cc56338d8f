/*
 * Checks how a session's blocks are read, refused and made over for a new track. Each test has a
 * described session generated as a scrambled file, unscrambles it and parses the bytes into a
 * Tree, on which Session or one of the list readers then works. Refusals are compared as whole
 * sentences, so a change of wording in a check fails here too. Edits go into a tree's own runs, so
 * a test with several faults either builds a fresh tree for each or puts the run back.
 */
#include "container/blocks_session.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "common/text.hpp"
#include "container/blocks.hpp"
#include "container/testing/made_session.hpp"
#include "container/testing/testing_session.hpp"

namespace {

using blocks::Block;
using blocks::kids;
using blocks::one_top;
using blocks::p32;
using blocks::Refuse;
using blocks::Session;
using common::Bytes;
using common::BytesView;
using ptxtree::Tree;
namespace M = made_session;

// A described session, read after an edit of its tree; the reader's refusal or "ok".
std::string read(const M::Desc& d, const std::function<void(Tree&)>& edit = nullptr) {
    const Bytes p = ptxtree::unscramble(M::file(d));
    Tree t(p);
    if (edit) edit(t);
    // The edited tree is written out and parsed again, so Session meets the fault as it would
    // stand in a file and not as a half-changed tree in memory.
    const Bytes edited = t.serialize();
    Tree t2(edited);
    try {
        Session S(t2, edited);
        // Only a Refuse becomes text. Any other exception leaves this function and fails the
        // calling test, so a fault cannot pass for a refusal.
        return "ok";
    } catch (const Refuse& r) {
        return r.what();
    }
}

using testing_session::refusal;

// The index counts from 0, while the refusal sentences count strips from 1: strip(t, 1) is the one
// reported as "0x261c 2". A missing strip throws from at().
Block* strip(Tree& t, std::size_t i) { return kids(one_top(t, 0x2624), 0x261c).at(i); }

TEST(Session, ReadsGeneratedSessionsWhole) {
    const Bytes p = ptxtree::unscramble(M::file(M::audio({"First", "Second"})));
    Tree t(p);
    Session S(t, p);
    EXPECT_EQ(S.n, 2);
    // ASSERT rather than EXPECT, because the lines below index tracks[1], which would be out of
    // bounds in a shorter list.
    ASSERT_EQ(S.tracks.size(), 2u);
    EXPECT_EQ(S.tracks[1].name, "Second");
    EXPECT_EQ(S.tracks[1].id, M::track_id(1));
    // Both sets hold one 0x251a for each track, so two tracks give four such blocks under 0x2519.
    EXPECT_EQ(S.set1.size(), 2u);
    EXPECT_EQ(S.set2.size(), 2u);
    EXPECT_EQ(S.count2->data, p32(2));
    EXPECT_EQ(S.max_ch, 1);
    EXPECT_EQ(S.ids_1014, (std::vector<Bytes>{M::playlist_id(0), M::playlist_id(1)}));
    ASSERT_EQ(S.strips.size(), 2u);
    EXPECT_EQ(S.strips[1].counters.front(), 111u);
    EXPECT_EQ(S.strips[1].in_name, "In 2");
    EXPECT_EQ(S.strips[1].in_at, 53u);
    EXPECT_EQ(S.strips[1].guids.at(9), M::guid(1, 9));
    EXPECT_EQ(S.groups.size(), 2u);
    EXPECT_EQ(S.inputs.size(), 4u);
}

// One layout fault at a time, each refused with the sentence of the check it breaks.
TEST(Session, RefusesWhatItWasNotTaught) {
    const M::Desc two = M::audio({"First", "Second"});
    // Hands back a reference to the block's first run, so assigning through it changes the tree
    // that read() is about to serialize.
    auto run0 = [](Tree& t, int ctype) -> ptxtree::RunText& { return one_top(t, ctype)->parts[0].raw()->edit(); };
    // Each pair is an edit and the sentence it must cause. Offsets are summed from field sizes and
    // depend on the names: in the first case 2 + 4 + 5 passes the kind, the name's length and the
    // five letters of "First", and 18 more bytes reach the index. Another name length would move
    // the target byte.
    const std::vector<std::pair<std::function<void(Tree&)>, std::string>> cases{
        {[&](Tree& t) { run0(t, 0x2519)[14 + 4 + 2 + 4 + 5 + 18] = 0; }, "0x2519: entry 1 holds index 0"},
        {[&](Tree& t) { run0(t, 0x2519) += "12345678"; }, "0x2519: 8 byte(s) after the name list"},
        {[&](Tree& t) { run0(t, 0x2519)[10] = 64; }, "0x2519: header does not fit"},
        {[&](Tree& t) {
             auto& parts = one_top(t, 0x2519)->edit();
             // Only the blocks change places; the name list in the run before them still has
             // "First" first, so the first block read is the one that disagrees.
             std::swap(parts[1], parts[2]);
         },
         "0x251a: name b'Second', expected b'First'"},
        {[&](Tree& t) { kids(one_top(t, 0x2519), 0x251a)[3]->parts[0].raw()->edit() += "x"; }, "0x251a: first run is 55 bytes"},
        {[&](Tree& t) { run0(t, 0x1054) = p32(3); }, "0x1054: 2 entries for 2 tracks (track kinds or playlists the KVEL files did not teach)"},
        {[&](Tree& t) { kids(one_top(t, 0x1054), 0x1052)[1]->parts[0].raw()->edit()[10] = 1; },
         "0x1052: the last track has regions (tail 010000000100); only an empty track can be copied"},
        {[&](Tree& t) { kids(one_top(t, 0x1015), 0x1014)[1]->parts[0].raw()->edit() += "x"; },
         "0x1014 b'Second': layout does not fit (1 channels, 51 bytes)"},
        {[&](Tree& t) { kids(one_top(t, 0x1015), 0x1014)[1]->parts[0].raw()->edit()[10 + 30] = 2; },
         "0x1014: the two channel fields disagree"},
        {[&](Tree& t) { kids(one_top(t, 0x2107), 0x210b)[1]->parts[0].raw()->edit() += "x"; }, "0x210b: the last entry is not the last track"},
        {[&](Tree& t) { strip(t, 1)->parts[1].raw()->edit()[6] = 2; }, "0x261c 2: the 12-byte run is 01000000010002000000ffff"},
        {[&](Tree& t) { strip(t, 1)->parts[0].block()->parts.back().raw()->edit()[2] = 11; }, "0x261b 2: last run starts 01010b00"},
        {[&](Tree& t) {
             auto& last = strip(t, 0)->parts[0].block()->parts.back().raw()->edit();
             last[last.size() - 8] = '\x5b', last[last.size() - 9] = '\xc0';
         },
         "0x261b 1: the GUIDs are not version 4"},
        {[&](Tree& t) { one_top(t, 0x2624)->edit().push_back(ptxtree::make_block(-1, 1, 2, 0x261e)); },
         "0x2624 holds strips that are not audio tracks (0x261e)"},
        {[&](Tree& t) {
             auto& r = kids(one_top(t, 0x202b), 0x202a)[1]->parts[0].raw()->edit();
             // Five bytes replace five, starting after the four-byte length, so the string still
             // parses and only the letter case differs. This pins the group name check as case
             // sensitive.
             r.replace(4, 5, "<all>");
         },
         "0x202a: a group named b'<all>' (groups other than <ALL> are not handled)"},
        {[&](Tree& t) { kids(one_top(t, 0x202b), 0x202a)[0]->parts[0].raw()->edit()[22] = 0; }, "0x202a: <ALL> does not list tracks 0..1"},
        {[&](Tree& t) {
             // descend_all lists the block itself first and then its insides depth first, so at(3)
             // is the third block found inside 0x2587.
             Block* a = kids(blocks::descend_all(one_top(t, 0x2587)).at(3), 0x2589).back();
             a->parts[0].raw()->edit()[0] = 0;
         },
         "0x2589: the last entry holds index 0"},
    };
    // read() generates the file anew on every call, so no edit carries over into the next case.
    for (const auto& [edit, want] : cases) EXPECT_EQ(read(two, edit), want);
    // The same description without an edit is accepted, which ties the refusals above to their
    // edits.
    EXPECT_EQ(read(two), "ok");
    M::Desc none;
    EXPECT_EQ(read(none), "0x2519: 4 byte(s) after the name list");  // no 0x251a: the count run joins the head
    M::Desc twice = two;
    twice.ids_in_2619 = 2;
    EXPECT_EQ(read(twice), "0x2619 1: the track id occurs 2 times, expected 3");
    M::Desc grouped = two;
    grouped.other_groups = {"Drums"};
    EXPECT_EQ(read(grouped), "0x202a: a group named b'Drums' (groups other than <ALL> are not handled)");
    M::Desc wide = two;
    // A width of 2 on one track and 1 on the other gives 2 + 1 = 3 entries in 0x1054, against two
    // tracks.
    wide.tracks[0].width = 2;
    EXPECT_EQ(read(wide), "0x1054: 3 entries for 2 tracks (track kinds or playlists the KVEL files did not teach)");
}

// A 0x251a run is taken by the name-list reading of a track only where it is exactly the run
// parse_251a takes; the kind and the entry's six bytes are checked on top.
TEST(RepeatsEntry, TakesWhatParse251aTakesAndNothingElse) {
    const Bytes p = ptxtree::unscramble(M::file(M::audio({"First", "Second"})));
    Tree t(p);
    Session S(t, p);
    const blocks::NameList list = blocks::read_name_list(t, "short");
    const blocks::NameRow& row = list.rows.at(1);
    const Bytes good(S.set2.at(1)->parts[0].raw()->data);
    // The offset just past the name: 2 bytes of kind, 4 of length and the 6 letters of "Second"
    // make 12. The offsets in the cases below are counted from here.
    const std::size_t q = 2 + 4 + row.name.size();
    // Changes a single byte and keeps the length, so the length check cannot hide the check the
    // case is meant for.
    auto with = [&](std::size_t at, char c) {
        Bytes r = good;
        r[at] = c;
        return r;
    };
    // The good run is 54 bytes long, so these two are 55 and 53, one to each side of the only
    // length taken.
    Bytes longer = good + '\0', shorter = good.substr(0, good.size() - 1);
    struct Case {
        Bytes run;
        std::string parse;  // parse_251a's sentence, "" where it takes the run
        bool repeats;
    };
    // The two id cases change bytes at q + 6 and q + 39, so a difference in either place must be
    // noticed. In the last four cases the two readers part: parse_251a takes the run and
    // repeats_entry does not.
    const std::vector<Case> cases{
        {good, "", true},
        {longer, "0x251a: first run is 55 bytes", false},
        {shorter, "0x251a: first run is 53 bytes", false},
        {with(2 + 4, 'F'), "0x251a: name b'Fecond', expected b'Second'", false},
        {with(q + 6, '\x2b'), "0x251a: id does not match the name list", false},
        {with(q + 28 + 11, '\x7f'), "0x251a: id does not match the name list", false},
        {with(q + 18, 1), "0x251a: index 1, expected 2", false},
        // What parse_251a does not read: the kind and the entry's six bytes.
        {with(0, 2), "", false},
        {with(q + 1, 1), "", false},
        {with(q + 24, 1), "", false},
        {with(q + 40, 1), "", false},
    };
    for (const auto& c : cases) {
        // Stays empty when parse_251a throws nothing, which is how a case with an empty sentence
        // says that the run is taken.
        std::string got;
        try {
            S.parse_251a(c.run, S.tracks[1], 2);
        } catch (const Refuse& r) {
            got = r.what();
        }
        EXPECT_EQ(got, c.parse) << common::hex(c.run);
        EXPECT_EQ(blocks::repeats_entry(c.run, row.kind, row.name, row.six, row.id, row.shown), c.repeats) << common::hex(c.run);
    }
    // With no shown number asked, any index is taken.
    EXPECT_TRUE(blocks::repeats_entry(with(q + 18, 7), row.kind, row.name, row.six, row.id, std::nullopt));
}

// The list readers hand back the tree's own blocks; each reader's check of the count refuses
// a count run of another length or count.
TEST(CountedList, CountRunsOfTheThreeLists) {
    const Bytes p = ptxtree::unscramble(M::file(M::audio({"First", "Second"})));
    Tree t(p);
    struct Case {
        blocks::CountedList (*read)(const Tree&);
        int ctype;
        std::size_t at;
    };
    // The last number is where the count starts in its run: at once in 0x1015 and 0x2624, but nine
    // bytes in for 0x2107.
    for (const Case& c : {Case{blocks::read_audio_list, 0x1015, 0}, Case{blocks::read_track_list, 0x2107, 9},
                          Case{blocks::read_strip_list, 0x2624, 0}}) {
        const blocks::CountedList l = c.read(t);
        EXPECT_EQ(l.blk, one_top(t, c.ctype));
        EXPECT_EQ(l.count, l.blk->parts[0].raw());
        EXPECT_EQ(l.entries, l.blk->blocks());
        EXPECT_TRUE(l.counts(2));
        EXPECT_FALSE(l.counts(3));
        EXPECT_FALSE(l.holds_count(3));
        auto& run = l.count->edit();
        // A copy taken before the first change, since each later variant and the final restore are
        // built from it.
        const Bytes was(run);
        run[c.at] = 3;
        EXPECT_FALSE(l.counts(2));
        // The block still has two entries here, so holds_count answers from the count run alone.
        EXPECT_TRUE(l.holds_count(3));
        run = was + '\0';
        EXPECT_FALSE(l.holds_count(2));
        run = was.substr(0, was.size() - 1);
        EXPECT_FALSE(l.holds_count(2));
        run = was;
    }
    const blocks::TrackListEntry e = blocks::track_list_entry(kids(one_top(t, 0x2107), 0x210b)[1]);
    EXPECT_TRUE(e.names("Second", M::track_id(1)));
    EXPECT_FALSE(e.names("First", M::track_id(1)));
    EXPECT_FALSE(e.names("Second", M::track_id(0)));
}

// A track's 0x251a and 0x210b made over for a new track hold its name, id and index where the
// readers read them; a 0x210b not wholly the track's is refused.
TEST(MadeOver, A251aAnd210bReadAsTheNewTracks) {
    const Bytes p = ptxtree::unscramble(M::file(M::audio({"First", "Second"})));
    Tree t(p);
    Session S(t, p);
    const Bytes id = M::track_id(7);
    std::size_t q = 0;
    const Bytes run(S.set1.at(1)->parts[0].raw()->data);
    // This call must come before remade_251a: besides saying whether the run fits the track, it
    // fills q, which remade_251a needs to find its way in the old run.
    ASSERT_FALSE(blocks::misfit_251a(run, "Second", M::track_id(1), 2, q));
    const Bytes made = blocks::remade_251a(run, q, "Lead Vox", id, 9);
    EXPECT_FALSE(blocks::misfit_251a(made, "Lead Vox", id, 9, q));
    // The first two and last two bytes belong to no replaced field and must come through from the
    // source run unchanged.
    EXPECT_EQ(made.substr(0, 2), run.substr(0, 2));
    EXPECT_EQ(made.substr(made.size() - 2), run.substr(run.size() - 2));

    Block* b = kids(one_top(t, 0x2107), 0x210b).at(1);
    // remake_210b changes the block in place, so the old bytes have to be copied first to have
    // something to compare with.
    const Bytes was(b->parts[0].raw()->data);
    blocks::remake_210b(b, "Second", M::track_id(1), "Lead Vox", id, "T");
    const blocks::TrackListEntry e = blocks::track_list_entry(b);
    EXPECT_TRUE(e.whole("Lead Vox", id));
    EXPECT_EQ(e.r.substr(0, 4), BytesView(was).substr(0, 4));
    // The old tail starts after 4 + 4 + 6 + 16 = 30 bytes, the 6 being the letters of "Second".
    // "Lead Vox" has eight letters, so in the new run the same tail starts two bytes later, at 32.
    EXPECT_EQ(e.r.substr(e.q + 16), BytesView(was).substr(4 + 4 + 6 + 16));
    // In turn: a byte too many, a changed byte among the 16 after the name, a changed first letter
    // of the name, and a block added beside the run. One such difference is enough for a refusal.
    const std::vector<std::function<void(Block*)>> faults{
        [](Block* x) { x->parts[0].raw()->edit() += "x"; },
        [](Block* x) { x->parts[0].raw()->edit()[4 + 4 + 6 + 4] ^= 1; },
        [](Block* x) { x->parts[0].raw()->edit()[4 + 4] = 'X'; },
        [](Block* x) { x->edit().push_back(ptxtree::make_block(-1, 1, 2, 0x210c)); },
    };
    for (const auto& fault : faults) {
        // A fresh tree for each fault, so that each one is refused on its own account.
        Tree u(p);
        Block* c = kids(one_top(u, 0x2107), 0x210b).at(1);
        fault(c);
        EXPECT_EQ(refusal([&] { blocks::remake_210b(c, "Second", M::track_id(1), "Lead Vox", id, "T"); }), "T: 0x210b is not the track's");
    }
}

// A name list of no track is split into its head, the second count and the rest, byte for
// byte; an empty list is refused with 0x251a blocks or without its second count of 0.
TEST(NameList, AnEmptyListIsSplitIntoItsThreeRuns) {
    // The generated session ends its name list at the second count; a written one holds more.
    Tree made(ptxtree::unscramble(M::file(M::Desc{})));
    one_top(made, 0x2519)->parts[0].raw()->edit() += "media run";
    const Bytes p = made.serialize();
    Tree t(p);
    // Copied before the split, because read_name_list_or_none divides this run into several parts
    // of the tree.
    const Bytes whole(one_top(t, 0x2519)->parts[0].raw()->data);
    // The 13 bytes are the four of the second count and the nine of "media run".
    EXPECT_EQ(refusal([&] { blocks::read_name_list(t, "short"); }), "0x2519: 13 byte(s) after the name list");
    const blocks::NameList l = blocks::read_name_list_or_none(t, "short");
    ASSERT_NE(l.count2, nullptr);
    const auto& parts = l.b2519->parts;
    ASSERT_GE(parts.size(), 3u);
    EXPECT_EQ(l.head, parts[0].raw());
    EXPECT_EQ(l.count2, parts[1].raw());
    EXPECT_EQ(l.head->data.size(), l.count_at + 4);
    EXPECT_EQ(l.count2->data, p32(0));
    EXPECT_EQ(Bytes(l.head->data) + Bytes(l.count2->data) + Bytes(parts[2].raw()->data), whole);
    EXPECT_TRUE(l.rows.empty());
    // The split only moves the borders between runs; the tree must still serialize to the bytes it
    // was parsed from.
    EXPECT_EQ(t.serialize(), p);

    Tree with(p);
    one_top(with, 0x2519)->edit().push_back(ptxtree::make_block(-1, 1, 2, 0x251a));
    EXPECT_EQ(refusal([&] { blocks::read_name_list_or_none(with, "short"); }), "0x2519: a count of 0 and 0x251a blocks");
    Tree counted(p);
    auto& run = one_top(counted, 0x2519)->parts[0].raw()->edit();
    // The head ends at count_at + 4, so this is the low byte of the second count. It becomes 1
    // while the first count stays 0.
    run[l.count_at + 4] = 1;
    EXPECT_EQ(refusal([&] { blocks::read_name_list_or_none(counted, "short"); }),
              "0x2519: no second count of 0 after an empty name list");
    Tree two(ptxtree::unscramble(M::file(M::audio({"First", "Second"}))));
    const blocks::NameList l2 = blocks::read_name_list_or_none(two, "short");
    // With tracks in the list there is no empty list to split, so count2 stays null; callers must
    // test it before use.
    EXPECT_EQ(l2.count2, nullptr);
    ASSERT_EQ(l2.rows.size(), 2u);
    EXPECT_EQ(l2.rows[1].name, "Second");
    EXPECT_EQ(l2.rows[1].at, l2.rows[0].end);
}

TEST(NewIds, CountOnFromTheFamilyAndSkipWhatTheFileHolds) {
    const Bytes p = ptxtree::unscramble(M::file(M::audio({"A", "B"})));
    Tree t(p);
    Session S(t, p);
    auto [tid, cid] = blocks::new_ids(S, p);
    // The highest of the family is B's 0x1014 id; the track id after it is taken by nothing.
    const std::uint32_t top = common::le32(M::playlist_id(1), 8);
    // Both ids come from one counter: the track id takes top + 1 and its partner top + 2.
    EXPECT_EQ(tid, M::NEW_ID + p32(M::CLOCK) + p32(top + 1));
    EXPECT_EQ(cid, M::NEW_ID + p32(M::CLOCK) + p32(top + 2));
    // A file that already holds the pair's track id moves both on by one.
    const Bytes more = p + tid;
    // S is unchanged, so the step comes from the bytes passed alone: with top + 1 found there, the
    // first id becomes top + 2, the former second one.
    EXPECT_EQ(blocks::new_ids(S, more).first, cid);
}

TEST(NextInput, TheOneAfterTheLastTracksWrapping) {
    // Gives the last track's present input and the one chosen after it as "old>new". A Refuse is
    // not caught here, so that the last check can see it.
    auto next = [](unsigned tracks, unsigned inputs) {
        M::Desc d;
        for (unsigned i = 0; i < tracks; ++i) d.tracks.push_back({"T" + std::to_string(i)});
        d.inputs = inputs;
        const Bytes p = ptxtree::unscramble(M::file(d));
        Tree t(p);
        Session S(t, p);
        auto [path, old] = blocks::next_input(S);
        return old.name + ">" + path.name;
    };
    EXPECT_EQ(next(2, 4), "In 2>In 3");
    // Four tracks use up four inputs, so the choice wraps round to the first.
    EXPECT_EQ(next(4, 4), "In 4>In 1");
    // With a single input the wrap lands on the input already in use, so the chosen one may equal
    // the old one.
    EXPECT_EQ(next(1, 1), "In 1>In 1");
    // With no inputs there is nothing to wrap to. The check accepts the refusal from either
    // Session or next_input.
    EXPECT_THROW(next(1, 0), Refuse);
}

}  // namespace
