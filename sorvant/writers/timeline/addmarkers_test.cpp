/*
 * Checks the marker writer at three levels: the packed template, the add and read functions on
 * sessions held in memory, and the command line on files in a temporary directory. Most tests
 * start from one small session, write markers into it, then read the result back with the module's
 * own readers. The refusal tests instead damage a written session through the parsed tree and
 * compare the exact sentence that comes out. Much of the expected text is pinned word for word, so
 * a change of wording in the writer shows up here as well.
 */
#include "sorvant/writers/timeline/addmarkers.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "container/blocks.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/testing/strip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/writers/clips/addclip.hpp"
#include "sorvant/writers/timeline/addmarkers_template.hpp"

namespace {

using addclip_testing::refusal;
using addmarkers::Want;
using common::Bytes;
using strip_testing::edited;
using strip_testing::session_of;

// Built on the first call and then shared by the tests. It is returned as const, so a test that
// needs a damaged session has to make its own copy through edited().
const Bytes& dry() {
    static const Bytes raw = session_of({{"Dry", 1}});
    return raw;
}

// One want with neither end nor colour and one with both, so a single write covers a point marker,
// a range, the unset colour and a chosen one.
std::vector<Want> verse_and_region() { return {{Bytes("Verse"), 48000, std::nullopt, std::nullopt}, {Bytes("Region A"), 200000, 300000, 3}}; }

TEST(MarkerTemplate, UnpacksToTheSavedRecord) {
    auto a = addclip::template_(addmarkers_template::MARKER, "0x2077");
    const Bytes bytes = templatelib::emit(*a);
    // Size and digest pin the unpacked template byte for byte; the field checks below then show
    // that the reader finds the right places in it.
    EXPECT_EQ(bytes.size(), 295u);
    EXPECT_EQ(common::sha256_hex(bytes), "8142f3a266bce09b49eae26d652b7d212a9b342c5209d43e35b3449247afbd70");
    EXPECT_EQ(a->parts.size(), 7u);
    const addmarkers::Marker m = addmarkers::read_marker(*a, "the template");
    EXPECT_EQ(m.number, 1);
    EXPECT_EQ(m.name, "Verse");
    EXPECT_EQ(m.start, 48000u);
    EXPECT_EQ(m.end, 48000u);
    // q is the offset just past the counted name: 2 bytes of number, 4 of kind, 4 of count and the
    // 5 of "Verse" make 15.
    EXPECT_EQ(m.q, 15u);
    EXPECT_EQ(m.t, 1);
    EXPECT_EQ(m.first.size(), 141u);
    EXPECT_EQ(m.second.size(), 51u);
    EXPECT_EQ(common::hex(m.guid), "6a11d606aa86a54cba18cae522b94913");
    // Each call is a fresh copy.
    auto b = addclip::template_(addmarkers_template::MARKER, "0x2077");
    // The first byte of the first run belongs to the marker's number. If two calls shared storage,
    // this edit would show up in what b emits.
    a->parts[0].raw()->edit()[0] = 9;
    EXPECT_EQ(templatelib::emit(*b), bytes);
}

TEST(MarkerWriter, WritesMarkersAndSelectionsAfterThoseHeld) {
    const auto r = addmarkers::add_markers(dry(), verse_and_region());
    // One line for each of the two markers, one for the flag byte in the ruler and one for the
    // count in the list.
    ASSERT_EQ(r.log.size(), 4u);
    // The text is cut before the GUID, which is hashed from the input and so is no part of the
    // wording tested here.
    EXPECT_EQ(r.log[0].substr(0, r.log[0].find("; GUID")), "marker 1 'Verse' at sample 48000");
    EXPECT_EQ(r.log[1].substr(0, r.log[1].find("; GUID")), "selection 2 'Region A' at sample 200000 to 300000, color 3");
    EXPECT_EQ(r.log[0].substr(r.log[0].size() - 10), "  INVENTED");
    EXPECT_EQ(r.log[2], "0x2519 > 0x251b, the first 0x251c: byte 6 of its run 0 -> 1 (the session holds a marker)");
    EXPECT_EQ(r.log[3], "0x2030: 0 marker(s) in IN, 2 in OUT; each new marker holds one 0x2506 for each of IN's 1 track(s)");
    // A want without an end reads back with its end equal to its start, as 48000 and 48000 for
    // "Verse".
    EXPECT_EQ(addmarkers::read_markers(r.bytes),
              (std::vector<addmarkers::Listed>{{1, Bytes("Verse"), 48000, 48000}, {2, Bytes("Region A"), 200000, 300000}}));
    // No colour asked leaves the colour unset (14), not the template's colour 3.
    EXPECT_EQ(addmarkers::read_colors(r.bytes), (std::vector<std::pair<int, std::optional<int>>>{{1, 14}, {2, 3}}));
    // GUIDs come from a hash and not from a random source, so the same session and wants must give
    // the same bytes again.
    EXPECT_EQ(addmarkers::add_markers(dry(), verse_and_region()).bytes, r.bytes);
    for (const auto& m : r.made) {
        // 0x5a is the letter Z, the byte with which a block header begins. A GUID holding it could
        // be taken for the start of a block when the record is parsed again.
        EXPECT_EQ(m.guid.find('\x5a'), Bytes::npos);
        // The high half of byte 6 is the GUID's version, 4, and the top two bits of byte 8 are
        // binary 10, the standard variant.
        EXPECT_EQ(static_cast<unsigned char>(m.guid[6]) >> 4, 4);
        EXPECT_EQ(static_cast<unsigned char>(m.guid[8]) >> 6, 2);
    }
    // The search is bounded: with every candidate taken it refuses.
    const Want x{Bytes("X"), 5};
    const Bytes d = common::sha256(dry());
    // g0 is the first candidate for this input. With a limit of one try, the search must fail
    // whether g0 stands in the set of used GUIDs or is passed as the fourth argument.
    const Bytes g0 = addmarkers::invent_guid(d, x, {}, "");
    EXPECT_NE(addmarkers::invent_guid(d, x, {g0}, ""), g0);
    EXPECT_EQ(refusal([&] { addmarkers::invent_guid(d, x, {g0}, "", 1); }), "no free GUID for a marker after 1 tries");
    EXPECT_EQ(refusal([&] { addmarkers::invent_guid(d, x, {}, g0, 1); }), "no free GUID for a marker after 1 tries");
    // The same name and sample twice: two GUIDs.
    const auto twice = addmarkers::add_markers(dry(), {{Bytes("X"), 5}, {Bytes("X"), 5}});
    // Equal wants hash to the same first candidate, so only the record of GUIDs already used keeps
    // the two apart.
    EXPECT_NE(twice.made[0].guid, twice.made[1].guid);

    // A session that holds locations: numbering goes on, the ruler is left alone, colours apply.
    const auto more = addmarkers::add_markers(r.bytes, {{Bytes("Out"), 0, std::nullopt, 16}});
    // Two lines, one for the marker and one for the list count. The flag line is absent because
    // the first write already set that byte to 1.
    EXPECT_EQ(more.log.size(), 2u);
    EXPECT_EQ(more.made.at(0).number, 3);
    EXPECT_EQ(addmarkers::read_colors(more.bytes).back(), (std::pair<int, std::optional<int>>{3, 16}));
    // An empty list gives IN back.
    EXPECT_EQ(addmarkers::add_markers(r.bytes, {}).bytes, r.bytes);

    // Three tracks: three 0x2506 in the new record, and a longer first run.
    const Bytes three = session_of({{"A", 1}, {"B", 2}, {"C", 1}});
    // The writer returns the bytes as stored in a file, which have to be unscrambled before a tree
    // can be parsed from them.
    ptxtree::Tree t(ptxtree::unscramble(addmarkers::add_markers(three, {{Bytes("Verse"), 1}}).bytes));
    const addmarkers::Marker m = addmarkers::read_marker(*blocks::kids(blocks::one_top(t, 0x2030), 0x2077).at(0), "x");
    EXPECT_EQ(m.t, 3);
    // The template's run is 141 bytes for one track and the same five-letter name. Two more tracks
    // add one byte each, which gives 143.
    EXPECT_EQ(m.first.size(), 138u + 5);
}

TEST(MarkerWriter, NamesWhoseBytesReadAsABlockAreWrittenAndReadBack) {
    // A name's last bytes with the start after them, or a start or end alone, read as a block
    // header: these once swallowed the record's blocks, and the written session's read-back refused it.
    const Bytes three = session_of({{"A", 1}, {"B", 2}, {"C", 1}});
    // In the first case 72192 is 0x11a00, stored low byte first as 00 1a 01 00. After "ZZ" that
    // gives 5a, then 5a 00, then 1a 01 00 00, and the last four bytes are the size 282. In the
    // last two cases 33558618 is 0x0200105a, so the number itself begins with 5a.
    const std::vector<Want> cases = {
        {Bytes("ZZZZ"), 72192},  // a block of 282 bytes, as the marker of 1.504 s at 48 kHz reads
        {Bytes("abcZ"), 131136},
        {Bytes("ZZ"), 4096, 9000},
        {Bytes("Late"), 33558618},  // the start alone: 699.137875 s at 48 kHz
        {Bytes("Out"), 1000, 33558618},
    };
    for (const Want& w : cases) {
        const auto r = addmarkers::add_markers(three, {w});
        ASSERT_EQ(r.made.size(), 1u) << w.name;
        // The reader reports an end for every location, so a want without one is compared as
        // ending at its start.
        const auto start = static_cast<std::uint64_t>(w.start), end = static_cast<std::uint64_t>(w.end.value_or(w.start));
        EXPECT_EQ(addmarkers::read_markers(r.bytes), (std::vector<addmarkers::Listed>{{1, w.name, start, end}})) << w.name;
    }
}

TEST(MarkerWriter, Refusals) {
    const Bytes held = addmarkers::add_markers(dry(), verse_and_region()).bytes;
    // Applies f to a copy of the first location's first run and stores the result through edit().
    // The session passed in is left alone, so one base can serve several kinds of damage.
    auto first_run = [](const Bytes& raw, const std::function<void(Bytes&)>& f) {
        return edited(raw, [&](ptxtree::Tree& t) {
            ptxtree::Raw* r = blocks::kids(blocks::one_top(t, 0x2030), 0x2077).at(0)->parts.at(0).raw();
            Bytes run(r->data);
            f(run);
            r->edit() = run;
        });
    };
    // Bytes 2 to 5 hold the kind. This changes the kind of "Verse" while its start and end stay
    // equal, so kind and length no longer agree.
    const Bytes kind_sel = first_run(held, [](Bytes& r) { r[3] = 2; });
    // Only the kind is replaced, four bytes for four, so the offsets after it still hold.
    const Bytes note = first_run(held, [](Bytes& r) { r.replace(2, 4, addmarkers::NOTE_KIND); });
    const Bytes block_first = edited(held, [](ptxtree::Tree& t) {
        ptxtree::Block* b = blocks::kids(blocks::one_top(t, 0x2030), 0x2077).at(0);
        std::swap(b->edit()[0], b->edit()[1]);
    });
    // A location of kind None that holds two tracks' records where the session holds one track.
    const Bytes note_long = edited(note, [](ptxtree::Tree& t) {
        ptxtree::Block* b = blocks::kids(blocks::one_top(t, 0x2030), 0x2077).at(0);
        // Emitting the one 0x2506 and parsing it again makes a second, independent block to
        // insert. The location then counts 2 where the session has 1 track.
        const Bytes one = templatelib::emit(*b->parts[1].block());
        b->edit().insert(b->parts.begin() + 1, ptxtree::Part(templatelib::parse_bytes(one, 0x2506)));
    });
    const Bytes unflagged = edited(held, [](ptxtree::Tree& t) { addmarkers::ruler_flag(t)->edit()[6] = 0; });
    // The count is stored low byte first, so writing 3 into its first byte gives 03000000, as the
    // expected sentence prints it.
    const Bytes miscounted = edited(held, [](ptxtree::Tree& t) { blocks::one_top(t, 0x2030)->parts[0].raw()->edit()[0] = 3; });
    const Bytes big = Bytes(256, 'n');
    // Each case pairs a call with its exact sentence. Damaged sessions are given an empty list of
    // wants, which shows that IN is checked even when nothing is to be added. The end
    // 4611686018427387904 is 2 to the power 62 and still fits a signed 64-bit number, so it tests
    // the range check and not an overflow.
    const struct {
        std::function<void()> run;
        std::string sentence;
    } cases[] = {
        {[&] { addmarkers::add_markers(addclip_testing::empty48(), {}); },
         "IN holds no track: a marker's per-track part was taught on sessions with tracks only"},
        {[&] { addmarkers::add_markers(dry(), {{Bytes(), 1}}); }, "a marker name of 0 bytes"},
        {[&] { addmarkers::add_markers(dry(), {{big, 1}}); }, "a marker name of 256 bytes"},
        {[&] { addmarkers::add_markers(dry(), {{Bytes("x"), 200, 100}}); }, "a marker at sample 200 to 100"},
        {[&] { addmarkers::add_markers(dry(), {{Bytes("x"), -1}}); }, "a marker at sample -1 to -1"},
        {[&] { addmarkers::add_markers(dry(), {{Bytes("x"), 0, 4611686018427387904LL}}); },
         "a marker at sample 0 to 4611686018427387904"},
        {[&] { addmarkers::add_markers(dry(), {{Bytes("x"), 1, std::nullopt, 0}}); }, "a marker color is 1 to 16, not 0"},
        {[&] { addmarkers::add_markers(dry(), {{Bytes("x"), 1, std::nullopt, 17}}); }, "a marker color is 1 to 16, not 17"},
        {[&] { addmarkers::add_markers(kind_sel, {}); }, "IN holds a memory location whose kind and length disagree"},
        {[&] { addmarkers::add_markers(note_long, {}); },
         "IN holds 1 track(s) and a memory location of kind None that counts 2"},
        {[&] { addmarkers::add_markers(unflagged, {}); }, "the first 0x251c holds 0 at +6 in a session of 2 marker(s)"},
        {[&] { addmarkers::add_markers(miscounted, {}); }, "0x2030 counts 03000000 for 2 markers"},
        // The readers skip the project notes' kind, and refuse a record whose first part is a block.
        {[&] { addmarkers::read_markers(block_first); }, "the session: a 0x2077 is not run, its 0x2506, run"},
        {[&] { addmarkers::read_colors(block_first); }, "the session: a 0x2077 is not run, its 0x2506, run"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.run), c.sentence);
    // Of the two locations held, the first now has the notes' kind, so each reader returns only
    // "Region A".
    EXPECT_EQ(addmarkers::read_markers(note).size(), 1u);
    EXPECT_EQ(addmarkers::read_colors(note).size(), 1u);
}

TEST(MarkerWriter, WritesBesideALocationOfKindNone) {
    // The first location of two made the project notes' kind: the new marker is numbered after
    // both, and the list counts all three.
    const Bytes held = addmarkers::add_markers(dry(), verse_and_region()).bytes;
    const Bytes note = edited(held, [](ptxtree::Tree& t) {
        ptxtree::Raw* r = blocks::kids(blocks::one_top(t, 0x2030), 0x2077).at(0)->parts.at(0).raw();
        Bytes run(r->data);
        run.replace(2, 4, addmarkers::NOTE_KIND);
        r->edit() = run;
    });
    const auto r = addmarkers::add_markers(note, {{Bytes("Out"), 0}});
    ASSERT_EQ(r.made.size(), 1u);
    // Numbers 1 and 2 are both in use, although the marker reader no longer lists number 1.
    EXPECT_EQ(r.made[0].number, 3);
    EXPECT_EQ(addmarkers::read_markers(r.bytes),
              (std::vector<addmarkers::Listed>{{2, Bytes("Region A"), 200000, 300000}, {3, Bytes("Out"), 0, 0}}));
    ptxtree::Tree t(ptxtree::unscramble(r.bytes));
    // The list's count covers locations of either kind, so it is 3 while read_markers returns two.
    EXPECT_EQ(blocks::u32(blocks::one_top(t, 0x2030)->parts[0].raw()->data, 0), 3u);
}

TEST(MarkerCommand, WritesListsAndRefuses) {
    namespace fs = std::filesystem;
    sorvant_testing::TempDir dir;
    const std::string in = dir / "in.zud", out = dir / "out.zud", out2 = dir / "out2.zud", link = dir / "link.zud";
    common::write_file(in, dry());
    auto r = strip_testing::run(addmarkers::main, "addmarkers", {in, out, "Verse@48000", "Region A@200000-300000:c3", "--manifest", dir / "m.txt"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "sorvant spike, thirteenth rung: markers written into a session file");
    EXPECT_NE(r.out.find("\n  marker 1 'Verse' at sample 48000; GUID "), std::string::npos);
    // The listing printed after a write gives the start alone; the --read listing tested further
    // down also gives the end of a range.
    EXPECT_NE(r.out.find("OUT, read back from disk by the same reading:\n  marker 1 'Verse' at sample 48000\n  marker 2 "
                         "'Region A' at sample 200000\n\n--mine "),
              std::string::npos);
    // The manifest holds exactly the text that was printed.
    EXPECT_EQ(common::read_file(dir / "m.txt"), r.out);
    const Bytes first = common::read_file(out);
    // Another OUT path and no manifest must still give the same bytes, since neither may enter the
    // hash behind the GUIDs.
    ASSERT_EQ(strip_testing::run(addmarkers::main, "addmarkers", {in, out2, "Verse@48000", "Region A@200000-300000:c3"}).status, 0);
    EXPECT_EQ(common::read_file(out2), first);

    r = strip_testing::run(addmarkers::main, "addmarkers", {"--read", out});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "  marker 1 'Verse' at sample 48000\n  marker 2 'Region A' at sample 200000 to 300000\n  2 marker(s)\n");
    EXPECT_EQ(strip_testing::run(addmarkers::main, "addmarkers", {"--read", in}).out, "  0 marker(s)\n");

    fs::create_symlink(in, link);
    // Status 1 is a refusal of the operands or their values, status 2 a refusal to write over the
    // source. The source is recognised through a symbolic link, under a name that differs only in
    // letter case, and as the manifest's target.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
    } cases[] = {
        {{in, out, "x@100:c"}, 1, "REFUSED: not NAME@SAMPLE[-END][:cN]: 'x@100:c'\nNo file kept.\n"},
        {{in, out, "x@1", "@100"}, 1, "REFUSED: not NAME@SAMPLE[-END][:cN]: '@100'\nNo file kept.\n"},
        {{in, out, "x@-5"}, 1, "REFUSED: not NAME@SAMPLE[-END][:cN]: 'x@-5'\nNo file kept.\n"},
        {{in, out, "x@ 100"}, 1, "REFUSED: not NAME@SAMPLE[-END][:cN]: 'x@ 100'\nNo file kept.\n"},
        {{in, out, "x@1:c2:c3"}, 1, "REFUSED: not NAME@SAMPLE[-END][:cN]: 'x@1:c2:c3'\nNo file kept.\n"},
        {{in, out, "x@100:c17"}, 1, "REFUSED: a marker color is 1 to 16, not 17\nNo file kept.\n"},
        {{in, out, "x@200-100"}, 1, "REFUSED: a marker at sample 200 to 100\nNo file kept.\n"},
        {{in, link, "x@1"}, 2, "refusing to write over the source\n"},
        {{in, dir / "IN.zud", "x@1"}, 2, "refusing to write over the source\n"},
        {{in, out, "x@1", "--manifest", link}, 2, "refusing to write over the source\n"},
    };
    for (const auto& c : cases) {
        r = strip_testing::run(addmarkers::main, "addmarkers", c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(common::read_file(out), first) << "a refusal leaves OUT as it stood";
    }
    // Checked after the attempts through the link and the other spelling, which would have changed
    // this file had one of them been let through.
    EXPECT_EQ(common::read_file(in), dry());
    r = strip_testing::run(addmarkers::main, "addmarkers", {"--read", dir / "missing.zud"});
    EXPECT_EQ(r.status, 1);
    // Only the heading is compared, so the reason given for a missing file is not pinned.
    EXPECT_EQ(r.out.substr(0, 9), "REFUSED: ");
    EXPECT_EQ(strip_testing::run(addmarkers::main, "addmarkers", {"--read", in, "extra"}).status, 2);
    // A name that ends like a colour keeps it: only the text after the last "@" is split.
    const Want w = addmarkers::parse_operand("a@b:c1-2@007-");
    EXPECT_EQ(w.name, "a@b:c1-2");
    EXPECT_EQ(w.start, 7);
    EXPECT_EQ(w.end, 7);
    EXPECT_FALSE(w.color);
}

}  // namespace
