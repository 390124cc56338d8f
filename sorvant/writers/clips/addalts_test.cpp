/*
 * Checks that empty alternate playlists are added to sessions, read back and refused as expected.
 * Small sessions are built in memory by session_of, passed through the writer as bytes, as a held
 * session or as files, and the result is parsed again so that the records can be compared field by
 * field. The parsed tree gives exact offsets, ids and counts, while addalts::read gives the list a
 * user would see. The carried-run test chains two edits on one tree and compares the result with
 * the same edits made without carrying anything over. The command tests cover exit statuses,
 * printed text and the files left on disk.
 */
#include "sorvant/writers/clips/addalts.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "common/files.hpp"
#include "sorvant/session/trackrows.hpp"
#include "sorvant/testing/strip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/writers/clips/addclips.hpp"

namespace {

using addalts::Ask;
using addalts::Playlist;
using addalts::TrackPlaylists;
using addclip_testing::refusal;
using blocks::kids;
using blocks::one_top;
using blocks::u32;
using common::Bytes;
using strip_testing::session_of;

// Built once and shared by reference, so a test that alters bytes has to copy it first. Its
// playlist records are 0 for A and 1 for B, which is why the first alternate added to it gets
// number 2.
const Bytes& two_mono() {
    static const Bytes raw = session_of({{"A", 1}, {"B", 1}});
    return raw;
}

// Keeps the unscrambled bytes next to the tree parsed from them. The order of the members matters:
// C++ initialises them as declared, and tree is built from plain.
struct Parsed {
    Bytes plain;
    ptxtree::Tree tree;
    explicit Parsed(const Bytes& raw) : plain(ptxtree::unscramble(raw)), tree(plain) {}
    // The children of one type under the single top block of another, in file order, so an index
    // into the result is a record, lane or entry number.
    std::vector<ptxtree::Block*> of(int top, int child) const { return kids(one_top(tree, top), child); }
    // Reads the count stored at the start of the block's first run, not the number of children
    // found, so a writer that adds a child without raising the count fails here.
    std::uint32_t count(int top) const { return u32(one_top(tree, top)->parts.at(0).raw()->data, 0); }
};

// Returns a reference into the tree, so the Parsed it came from must outlive the use.
const ptxtree::RunBytes& run_of(const ptxtree::Block* b) { return b->parts.at(0).raw()->data; }

TEST(AddaltsWriter, TwoAlternatesOnTheFirstOfTwoMonoTracks) {
    const Parsed in(two_mono());
    // Five ids are needed: two for each new playlist (its 0x1014 and its 0x202c) and one for A's
    // own 0x202c, which it lacks so far. Asking for them on the input predicts what the writer
    // will use.
    const auto ids = addalts::fresh_ids(addalts::lists(in.tree, in.plain), in.plain, 5);
    auto [out, log] = addalts::add_alts(two_mono(), {{Bytes("A"), {Bytes("A.01"), Bytes("A.02")}}});
    EXPECT_EQ(log, (std::vector<std::string>{"'A': alternate playlist 'A.01', number 2 (a 0x1014, an empty 0x1052, a 0x202c)",
                                             "'A': alternate playlist 'A.02', number 3 (a 0x1014, an empty 0x1052, a 0x202c)",
                                             "'A': its strip lists playlists [0, 2, 3]"}));
    EXPECT_EQ(in.count(0x1015), 2u);
    EXPECT_EQ(in.count(0x1054), 2u);
    // No track has an alternate yet, so the list of 0x202c is empty. The first add therefore
    // writes three entries, A's own and the two new ones.
    EXPECT_EQ(in.count(0x202d), 0u);
    const Parsed o(out);
    EXPECT_EQ(o.count(0x1015), 4u);
    EXPECT_EQ(o.count(0x1054), 4u);
    EXPECT_EQ(o.count(0x202d), 3u);
    const auto k14 = o.of(0x1015, 0x1014), k52 = o.of(0x1054, 0x1052), k2c = o.of(0x202d, 0x202c);
    for (std::size_t j : {2u, 3u}) {
        const auto l = addalts::lay_1014(run_of(k14[j]), "new");
        EXPECT_EQ(l.name, j == 2 ? "A.01" : "A.02");
        // With mono tracks only, each record has one lane, so lane number and record number are
        // the same here.
        EXPECT_EQ(u32(run_of(k14[j]), static_cast<std::int64_t>(l.first)), j);
        // The ids are handed out from the highest counter down: A's own entry takes ids[4], A.01
        // takes ids[3] for its 0x1014 and ids[2] for its 0x202c, and A.02 takes ids[1] and ids[0].
        EXPECT_EQ(run_of(k14[j]).substr(l.id, 12), ids[j == 2 ? 3 : 1]);
        EXPECT_EQ(run_of(k52[j]), blocks::mkstr(l.name) + addalts::EMPTY_TAIL);
    }
    // (running number, record, id) of the three entries: A's own first.
    const std::vector<std::tuple<std::uint32_t, std::uint32_t, Bytes>> want{{1, 0, ids[4]}, {2, 2, ids[2]}, {3, 3, ids[0]}};
    ASSERT_EQ(k2c.size(), 3u);
    for (std::size_t j = 0; j < 3; ++j) {
        const Bytes& r = run_of(k2c[j]);
        EXPECT_EQ(k2c[j]->btype, 2);
        // An entry is the running number at 0, the record number at 12 and the id from 20 to the
        // end. Comparing the whole rest with a 12-byte id also fixes the length of the run at 32
        // bytes.
        EXPECT_EQ(std::make_tuple(u32(r, 0), u32(r, 12), r.substr(20)), want[j]);
        // The fixed fields around the record number: 0 and 1 in the eight bytes before it, 0 in
        // the four after it.
        EXPECT_EQ(r.substr(4, 8) + r.substr(16, 4), blocks::p32(0) + blocks::p32(1) + blocks::p32(0));
    }
    EXPECT_EQ(addalts::read(out), (std::vector<TrackPlaylists>{
                                      {Bytes("A"), {{Bytes("A"), 0, 0}, {Bytes("A.01"), 2, 0}, {Bytes("A.02"), 3, 0}}},
                                      {Bytes("B"), {{Bytes("B"), 1, 0}}}}));
    // The same reading of the input shows that B's playlist was left as it was and that the
    // numbers 2 and 3 are new.
    EXPECT_EQ(addalts::read(two_mono()),
              (std::vector<TrackPlaylists>{{Bytes("A"), {{Bytes("A"), 0, 0}}}, {Bytes("B"), {{Bytes("B"), 1, 0}}}}));

    // The held session's entry makes the same bytes and holds them.
    ptxtree::Held held = ptxtree::hold(two_mono());
    EXPECT_EQ(addalts::add_alts(held, {{Bytes("A"), {Bytes("A.01"), Bytes("A.02")}}}), log);
    // Both forms in the held session must follow the edit, since a later step may read either the
    // raw or the plain bytes.
    EXPECT_EQ(held.raw(), out);
    EXPECT_EQ(held.plain, ptxtree::unscramble(out));

    // A track with alternates already: no second entry of its own, the running number goes on.
    auto [again, log2] = addalts::add_alts(out, {{Bytes("A"), {Bytes("A.03")}}});
    EXPECT_EQ(log2.back(), "'A': its strip lists playlists [0, 2, 3, 4]");
    const Parsed a(again);
    // Four and not five: A's own entry was written by the first add. The running number and the
    // record number are both 4 here only because the three earlier entries and the four earlier
    // records happen to lead to the same value.
    EXPECT_EQ(a.count(0x202d), 4u);
    EXPECT_EQ(u32(run_of(a.of(0x202d, 0x202c).back()), 0), 4u);
    EXPECT_EQ(u32(run_of(a.of(0x202d, 0x202c).back()), 12), 4u);
}

// Lanes count channels and records count playlists. S holds lanes 0 and 1 and M lane 2, so S.01 is
// record 2 on lanes 3 and 4, and M.01 is record 3 on lane 5.
TEST(AddaltsWriter, StereoTracksTakeTwoLanesAndLaneNumbersRunAheadOfRecords) {
    const Bytes in = session_of({{"S", 2}, {"M", 1}});
    auto [out, log] = addalts::add_alts(in, {{Bytes("S"), {Bytes("S.01")}}, {Bytes("M"), {Bytes("M.01")}}});
    EXPECT_EQ(log[0], "'S': alternate playlist 'S.01', number 2 (a 0x1014, an empty 0x1052, a 0x202c)");
    // Index 2, because log[1] is the line for the strip list of S, which closes the first ask.
    EXPECT_EQ(log[2], "'M': alternate playlist 'M.01', number 3 (a 0x1014, an empty 0x1052, a 0x202c)");
    const Parsed o(out);
    EXPECT_EQ(o.count(0x1054), 6u);
    const auto k14 = o.of(0x1015, 0x1014), k52 = o.of(0x1054, 0x1052);
    // (name, channels, first lane) of the new records, as the track set reader reads them.
    const std::vector<std::tuple<Bytes, unsigned, unsigned>> want{{"S.01", 2, 3}, {"M.01", 1, 5}};
    for (std::size_t j = 0; j < want.size(); ++j) {
        // The reader of trackrows is used because addalts::lay_1014 refuses a stereo record.
        const auto l = trackrows::lay_1014(run_of(k14[2 + j]), "new");
        EXPECT_EQ(std::make_tuple(l.name, l.nch, l.first), want[j]);
    }
    for (std::size_t lane = 3; lane < 6; ++lane)
        EXPECT_EQ(blocks::pstr(run_of(k52[lane]), 0).first, lane < 5 ? "S.01" : "M.01");
    EXPECT_EQ(addalts::read(out)[0].playlists, (std::vector<Playlist>{{Bytes("S"), 0, 0}, {Bytes("S.01"), 2, 0}}));
}

// Each case names the exact refusal. A playlist name must be new among the tracks' own names, the
// alternates already in the session and the names asked for in the same call, whichever track they
// are for.
TEST(AddaltsWriter, Refusals) {
    const Bytes one_alt = addalts::add_alts(two_mono(), {{Bytes("A"), {Bytes("A.01")}}}).first;
    // The two sides of the length limit: 255 bytes are accepted, 256 are refused.
    const Bytes n255(255, 'x'), n256(256, 'x');
    const std::vector<std::pair<std::vector<Ask>, std::string>> cases{
        {{{Bytes("C"), {Bytes("C.01")}}}, "b'C' is not one audio track of IN"},
        {{{Bytes("A"), {Bytes("B")}}}, "the playlist name b'B' is empty, too long or taken"},
        {{{Bytes("A"), {Bytes("")}}}, "the playlist name b'' is empty, too long or taken"},
        {{{Bytes("A"), {n256}}}, "the playlist name b'" + n256 + "' is empty, too long or taken"},
        {{{Bytes("A"), {Bytes("x.1"), Bytes("x.1")}}}, "the playlist name b'x.1' is empty, too long or taken"},
        {{{Bytes("A"), {Bytes("ok")}}, {Bytes("B"), {Bytes("ok")}}}, "the playlist name b'ok' is empty, too long or taken"},
        {{{Bytes("A"), {Bytes("\xff")}}, {Bytes("Q"), {Bytes("q")}}}, "b'Q' is not one audio track of IN"},
        // The second ask appends to the list the first rewrote: the first's names are no longer last.
        {{{Bytes("A"), {Bytes("a1")}}, {Bytes("A"), {Bytes("a2")}}}, "OUT, read afresh, does not list the alternates of b'A'"},
    };
    for (const auto& [asks, why] : cases) EXPECT_EQ(refusal([&] { addalts::add_alts(two_mono(), asks); }), why);
    // The name belongs to an alternate of A, yet it is refused on B as well: names are unique over
    // the session, not per track.
    EXPECT_EQ(refusal([&] { addalts::add_alts(one_alt, {{Bytes("B"), {Bytes("A.01")}}}); }),
              "the playlist name b'A.01' is empty, too long or taken");
    EXPECT_EQ(refusal([&] { addalts::add_alts(two_mono(), {{Bytes("A"), {n255}}}); }), "(no refusal)");
    // A name that is not UTF-8 is taken; its log line shows U+FFFD.
    EXPECT_EQ(addalts::add_alts(two_mono(), {{Bytes("A"), {Bytes("G\xfft")}}}).second[0],
              "'A': alternate playlist 'G\xef\xbf\xbdt', number 2 (a 0x1014, an empty 0x1052, a 0x202c)");
    Bytes big = two_mono();
    // This changes one byte of the raw session, before any unscrambling. Only the start of the
    // message is compared, since the text in the brackets depends on what failed.
    big[0x11] = 1;
    EXPECT_EQ(refusal([&] { addalts::add_alts(big, {{Bytes("A"), {Bytes("A.01")}}}); }).rfind(
                  "the pointer or the offset index of IN is not usable (", 0),
              0u);
}

// Track B renamed E: its name in the name list and its playlist's.
void rename_b(ptxtree::Tree& tree) {
    // The name is searched with its four-byte length in front, so the letter is at offset 4 of the
    // match. One letter replaces another, so no length or offset in the tree changes.
    const Bytes b = blocks::mkstr("B");
    ptxtree::RunText& names = one_top(tree, 0x2519)->parts.at(0).raw()->edit();
    names[names.find(b) + 4] = 'E';
    // The playlist record has to be renamed along with the name list, or the track and its own
    // playlist would no longer share a name.
    for (ptxtree::Block* p : kids(one_top(tree, 0x1015), 0x1014))
        if (p->parts.at(0).raw()->data.starts_with(b)) p->parts.at(0).raw()->edit()[4] = 'E';
}

// A run on a tree left unwritten takes what the run before it left (its index model, its tracks
// and strips) only from the tree that run read, as it stands: on that tree again (left unwritten
// or written by the run before), on it with a track renamed, on another parse of the same bytes
// and on a session of other tracks, it writes what the same runs write each alone.
TEST(AddaltsWriter, ACarriedRunTakesOnlyWhatItsOwnTreeHolds) {
    const Bytes other = session_of({{"C", 1}, {"D", 1}});
    const std::vector<std::string> first{"addalts", "IN", "OUT", "A", "A.01"};
    // One second run after the same first run. The fields say which tree it works on and what
    // happened to that tree in between.
    struct Case {
        const char* what;
        const Bytes* session;  // none: the tree of the first run
        bool written;          // the first run wrote the tree
        bool renamed;
        std::vector<std::string> argv;
    };
    const std::vector<Case> cases{
        {"the same tree", nullptr, false, false, {"addalts", "IN", "OUT", "A", "A.02"}},
        {"the same tree, written", nullptr, true, false, {"addalts", "IN", "OUT", "B", "B.01"}},
        {"the same tree, a track renamed", nullptr, false, true, {"addalts", "IN", "OUT", "E", "E.01"}},
        {"another parse of the same bytes", &two_mono(), false, false, {"addalts", "IN", "OUT", "B", "B.01"}},
        {"a session of other tracks", &other, false, false, {"addalts", "IN", "OUT", "C", "C.01"}},
    };
    auto held_of = [](const Bytes& raw) {
        Bytes plain = ptxtree::unscramble(raw);
        // The tree is parsed before plain is moved into the Held, since the move leaves plain
        // without dependable contents.
        auto tree = std::make_shared<ptxtree::Tree>(plain);
        return ptxtree::Held(raw, std::move(plain), std::move(tree));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ptxtree::Held kept = held_of(two_mono());
        std::optional<addalts::Carried> carried;
        // Stays empty when the first run writes its tree, because its new bytes are then already
        // in kept.plain.
        addalts::Unwritten u;
        if (c.written) addalts::run_held(first, kept, nullptr, &carried);
        else u = addalts::run_unwritten(first, kept, templatelib::scanned(kept.plain), &carried);
        ASSERT_TRUE(carried);
        // The reference session goes through the same edits, but with no Carried passed in, so it
        // shows what each run writes by itself.
        ptxtree::Held alone = held_of(c.session ? *c.session : two_mono());
        // The first run is repeated here only where the second run continues on its tree. A case
        // with its own session starts from that session unedited.
        if (!c.session) addalts::run_held(first, alone);
        if (c.renamed) {
            rename_b(*kept.tree);
            rename_b(*alone.tree);
        }
        addalts::run_held(c.argv, alone);
        ptxtree::Held other_s = c.session ? held_of(*c.session) : ptxtree::Held();
        ptxtree::Held& second = c.session ? other_s : kept;
        // While the first run is unwritten, its new ids are in the tree but not in plain. They are
        // passed to the count separately, or the second run could hand out the same ids again. The
        // views point into u.made, which lives as long as the loop body.
        std::vector<common::BytesView> made;
        if (!c.session)
            for (const Bytes& m : u.made) made.push_back(m);
        // The same carried value is offered in every case, including those where it came from
        // another tree, so the run itself has to notice that it does not fit.
        EXPECT_EQ(refusal([&] { addalts::run_unwritten(c.argv, second, templatelib::scanned(second.plain, made), &carried); }),
                  "(no refusal)");
        // run_unwritten leaves the bytes of the session as they were. They can be compared only
        // after the tree has been written.
        ptxtree::rewrite(second);
        EXPECT_TRUE(Bytes(second.raw()) == Bytes(alone.raw())) << "the sessions differ";
    }
}

// A strip of the first track with its playlist list run given these bytes (or parts changed).
Bytes with_list(const Bytes& raw, const std::function<void(ptxtree::Block&, std::size_t)>& edit) {
    return strip_testing::with_strip(raw, 0, [&](ptxtree::Block& s) {
        for (std::size_t k = 0; k < s.parts.size(); ++k)
            if (s.parts[k].is_block() && s.parts[k].block()->ctype == 0x200b) return edit(s, k);
    });
}

TEST(AddaltsReaders, PlaylistListAndMono1014Forms) {
    const Parsed in(two_mono());
    const auto S = addalts::lists(in.tree, in.plain);
    const auto l = addalts::strip_run(*S.strips[1], "t");
    EXPECT_EQ(std::make_pair(l.place, l.numbers), std::make_pair(1u, std::vector<std::uint32_t>{1}));

    // The list is the part just before the 0x200b, hence k - 1. The bytes are captured by value
    // because the lambda is called after set_run has returned.
    auto set_run = [](Bytes d) {
        return [d](ptxtree::Block& s, std::size_t k) { s.parts[k - 1].raw()->edit() = d; };
    };
    // Place 0, count 0, then the end mark. The layout is complete, but a list without even the
    // track's own number is refused.
    const Bytes zero = Bytes(4, '\0') + Bytes(2, '\0') + "\xff\xff";
    // A valid list of one number takes 4 + 2 + 4 + 2 = 12 bytes. The one byte after the end mark
    // makes it 13, so trailing bytes are refused too.
    const Bytes longer = Bytes(4, '\0') + blocks::p16(1) + Bytes(4, '\0') + "\xff\xff" + Bytes(1, '\0');
    const std::vector<std::pair<Bytes, std::string>> cases{
        {with_list(two_mono(), set_run(zero)), "t: its playlist list is not place, count, numbers, ff ff (000000000000ffff)"},
        {with_list(two_mono(), set_run(Bytes(7, '\0'))), "t: the run before its 0x200b is 7 bytes"},
        {with_list(two_mono(), set_run(longer)),
         "t: its playlist list is not place, count, numbers, ff ff (00000000010000000000ffff00)"},
        {with_list(two_mono(),
                   [](ptxtree::Block& s, std::size_t k) {
                       // With a second 0x200b in the strip it is no longer clear which run is the
                       // list, and the reader refuses although a run does stand before the first
                       // one.
                       s.edit().insert(s.parts.begin() + static_cast<std::ptrdiff_t>(k) + 1,
                                      blocks::clone(s.parts[k]));
                   }),
         "t: no run before its 0x200b"},
    };
    for (const auto& [raw, why] : cases) {
        const Parsed p(raw);
        EXPECT_EQ(refusal([&] { addalts::strip_run(*addalts::lists(p.tree, p.plain).strips[0], "t"); }), why);
        // read leaves the track out and goes on.
        const auto r = addalts::read(raw);
        // Only A's strip was changed, so B must still be listed: one unreadable strip does not
        // stop the reading of the others.
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].track, "B");
    }

    const Bytes mono = run_of(in.of(0x1015, 0x1014)[1]);
    // The offsets follow the length of the name. The name B ends at 4 + 1 = 5, the first number
    // field is at 10, the 12-byte id fills 16 to 27 and the second number field starts at 35.
    EXPECT_EQ(addalts::lay_1014(mono, "m"), (addalts::Mono1014{Bytes("B"), 10, 16, 35}));
    Bytes disagree = mono;
    // Changes the second number field alone, so the record still has the mono form and fails only
    // on the comparison of the two.
    disagree[35] = 5;
    Bytes two = mono;
    two[6] = 2;
    EXPECT_EQ(refusal([&] { addalts::lay_1014(disagree, "m"); }), "m: its two number fields disagree");
    EXPECT_EQ(refusal([&] { addalts::lay_1014(two, "m"); }),
              "m: not a mono 0x1014 of the 2026 form (" + common::hex(two) + ")");
    const Parsed st(session_of({{"S", 2}}));
    EXPECT_EQ(refusal([&] { addalts::lay_1014(run_of(st.of(0x1015, 0x1014)[0]), "m"); }).rfind("m: not a mono", 0), 0u);
}

TEST(AddaltsReaders, FreshIdsSkipWhatTheFileHolds) {
    const Parsed in(two_mono());
    const auto S = addalts::lists(in.tree, in.plain);
    const auto ids = addalts::fresh_ids(S, in.plain, 3);
    ASSERT_EQ(ids.size(), 3u);
    for (const auto& id : ids) {
        EXPECT_EQ(id.substr(0, 4), addalts::NEW_ID);
        EXPECT_EQ(id.find('\x5a'), Bytes::npos);
        EXPECT_EQ(in.plain.find(id), Bytes::npos);
    }
    // The counter is the last four bytes of the 12-byte id, at offset 8.
    EXPECT_LT(u32(ids[0], 8), u32(ids[1], 8));
    // An id the file holds already is passed over.
    const auto skipped = addalts::fresh_ids(S, in.plain + ids[0], 2);
    // Adding ids[0] to the searched bytes moves the result on by one: the two ids that followed it
    // come out, in the same order.
    EXPECT_EQ(skipped, (std::vector<Bytes>{ids[1], ids[2]}));
    EXPECT_TRUE(addalts::fresh_ids(S, in.plain, 0).empty());
}

// The ids counted over bytes given one run after another, asked between the runs, are those a
// pass over all of them counts; the counts handed out before a run keep what they were given.
TEST(AddaltsReaders, IdsCountedRunByRunAsInOnePass) {
    const std::uint32_t a = 0x01020304, b = 0x00070000;
    // Builds 12-byte ids that differ in their middle and last words, each followed by two filler
    // bytes so that they do not sit back to back.
    auto ids = [&](std::initializer_list<std::uint32_t> bs, std::uint32_t clock) {
        Bytes out;
        for (const std::uint32_t v : bs) out += addalts::NEW_ID + blocks::p32(clock) + blocks::p32(v) + "..";
        return out;
    };
    // The runs cover a repeated value (9), an id with another middle word (a + 1), an empty run
    // and values on both sides of b.
    const std::vector<Bytes> runs{ids({5, 9, 3, 9}, a), ids({0x00070010}, a + 1) + ids({1, 12, 7, 5}, a), ids({}, a),
                                  ids({2, 0x00070008}, a)};
    templatelib::IdScan scan(a, b);
    std::vector<templatelib::IdCounts> asked;
    Bytes all;
    for (const Bytes& r : runs) {
        scan.scan(r);
        all += r;
        asked.push_back(scan.counts());
        const templatelib::IdCounts once = templatelib::scanned(all)(a, b);
        // After each run the running scan is compared with a fresh pass over the bytes so far, so
        // a difference shows at the run that caused it.
        EXPECT_EQ(asked.back().highest, once.highest);
        for (std::uint32_t v = 0; v < 16; ++v) EXPECT_EQ(asked.back().held(v), once.held(v)) << v << " after " << asked.size();
        EXPECT_EQ(asked.back().held(0x00070008), once.held(0x00070008));
    }
    // This value occurs only in the id written with a + 1, so the highest counter is taken over
    // ids with other middle words too.
    EXPECT_EQ(asked.back().highest, 0x00070010u);
    // Value 1 arrives in the second run and 2 in the fourth. Counts taken earlier must not show
    // them, even though the scan has gone on since.
    EXPECT_TRUE(asked[0].held(3) && asked[0].held(9) && !asked[0].held(1) && !asked[0].held(4));
    EXPECT_TRUE(asked[1].held(1) && asked[1].held(7) && !asked[1].held(2));
}

TEST(AddaltsReaders, CountersPastTheMarkerByte) {
    // In 0x5aff5a the top 5a byte decides: it becomes 5b and the two below are cleared, giving
    // 0x5b0000 and passing over 166 counters. 0x59 has no such byte and stays, and 0x100000000
    // stays because its four low bytes are zero.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> cases{
        {0x59, 0x59}, {0x5a, 0x5b}, {0x5a00, 0x5b00}, {0x12345a, 0x12345b}, {0x5aff5a, 0x5b0000},
        {0xff5affff, 0xff5b0000}, {0x5affffff, 0x5b000000}, {0xffffff5a, 0xffffff5b}, {0x100000000, 0x100000000}};
    for (const auto& [c, want] : cases) EXPECT_EQ(addalts::past_5a(c), want) << std::hex << c;
}

TEST(AddaltsCommand, AddReadAndRefuse) {
    sorvant_testing::TempDir dir;
    const std::string in = dir / "in.zud", out = dir / "out.zud", link = dir / "link.zud";
    common::write_file(in, two_mono());
    auto r = strip_testing::run(addalts::main, "addalts", {in, out, "A", "A.01", "A.02"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out,
              "'A': alternate playlist 'A.01', number 2 (a 0x1014, an empty 0x1052, a 0x202c)\n"
              "'A': alternate playlist 'A.02', number 3 (a 0x1014, an empty 0x1052, a 0x202c)\n"
              "'A': its strip lists playlists [0, 2, 3]\n");
    r = strip_testing::run(addalts::main, "addalts", {"--read", out});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "'A'                      'A' (number 0, 0 clip(s)), 'A.01' (number 2, 0 clip(s)), 'A.02' (number 3, 0 clip(s))\n"
              "'B'                      'B' (number 1, 0 clip(s))\n");

    // A refused add leaves an OUT that stood there as it was.
    const Bytes before = common::read_file(out);
    // B is the name of a track, so this add fails after its arguments were accepted: status 1, not
    // the 2 given for wrong usage.
    r = strip_testing::run(addalts::main, "addalts", {in, out, "A", "B"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "REFUSED: the playlist name b'B' is empty, too long or taken\n");
    EXPECT_EQ(common::read_file(out), before);

    // OUT that is IN, by its name, through a link or by another spelling.
    std::filesystem::create_symlink(in, link);
    // Status 2 for each spelling shows that the two paths are compared as files and not as text.
    // IN is read back each time to show that it was not written.
    for (const std::string& o : {in, link, dir / "./in.zud"}) {
        r = strip_testing::run(addalts::main, "addalts", {in, o, "A", "A.01"});
        EXPECT_EQ(r.status, 2) << o;
        EXPECT_EQ(common::read_file(in), two_mono());
    }

    // Too few arguments for either form: no file after --read, no playlist name after the track,
    // and nothing at all. Each prints the usage text, of which the first line is compared.
    for (const std::vector<std::string>& a : std::vector<std::vector<std::string>>{{"--read"}, {in, out, "A"}, {}}) {
        r = strip_testing::run(addalts::main, "addalts", a);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "addalts: ALTERNATE PLAYLISTS added to a mono or stereo audio track, empty");
    }

    // Files that do not read or are no session are refusals of the read form.
    common::write_file(dir / "junk.zud", Bytes("not a session"));
    // A path that does not exist, a directory and a file with other contents each end in a printed
    // refusal with status 1.
    for (const std::string& f : {dir / "missing.zud", dir.path(), dir / "junk.zud"}) {
        r = strip_testing::run(addalts::main, "addalts", {"--read", f});
        EXPECT_EQ(r.status, 1) << f;
        EXPECT_EQ(r.out.rfind("REFUSED: ", 0), 0u) << r.out;
    }
    r = strip_testing::run(addalts::main, "addalts", {dir / "missing.zud", out, "A", "x"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("REFUSED: cannot read ", 0), 0u);
}

// The part clip tool's --playlist puts clips on an alternate this writer made.
TEST(AddaltsCommand, PartClipsGoOntoTheAlternate) {
    sorvant_testing::TempDir dir;
    const std::string in = dir / "in.zud", alt = dir / "alt.zud", out = dir / "out.zud", audio = dir / "a.wav";
    common::write_file(in, session_of({{"Gtr", 1}, {"Bass", 1}}));
    common::write_file(audio, addclip_testing::wav24(48000));
    ASSERT_EQ(strip_testing::run(addalts::main, "addalts", {in, alt, "Gtr", "Gtr.01"}).status, 0);
    const auto r = strip_testing::run(addclips::main, "addclips", {alt, out, audio, "Gtr", "part=0+24000@0", "--playlist", "Gtr.01"});
    ASSERT_EQ(r.status, 0) << r.out;
    // The clip is counted on Gtr.01, number 2, and the track's own playlist stays at 0, so the
    // clip tool found the lane of the alternate by its name.
    EXPECT_EQ(addalts::read(common::read_file(out))[0].playlists,
              (std::vector<Playlist>{{Bytes("Gtr"), 0, 0}, {Bytes("Gtr.01"), 2, 1}}));
}

}  // namespace
