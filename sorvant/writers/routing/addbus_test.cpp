/*
 * Checks the bus writer from its records up to its command line. Sessions are built in memory by
 * the testing helpers, run through the add_bus family, and read back with read, or with lists and
 * rows, so that paths, ids, places, channels and the bus table can be compared with known values.
 * Refusals are compared as whole sentences, so rewording one in the writer breaks a test here. The
 * later tests put tracks on such sessions, to hold that strips still name their inputs after a bus
 * is added and that aux returns can be fed from a new bus's one-channel paths.
 */
#include "sorvant/writers/routing/addbus.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/files.hpp"
#include "sorvant/session/stripvalues.hpp"
#include "sorvant/session/tracktable.hpp"
#include "sorvant/testing/bus_testing.hpp"
#include "sorvant/testing/strip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/testing/tool_testing.hpp"
#include "sorvant/writers/routing/addbus_template.hpp"
#include "sorvant/writers/routing/addbus_template71.hpp"
#include "sorvant/writers/routing/addreturns.hpp"
#include "sorvant/writers/tracks/setmute.hpp"

namespace {

using addclip_testing::refusal;
using common::Bytes;
using model::Path;

// The session that many tests start from: 50 paths, 39 of them buses with the last at place 40,
// and nine paths after it. New buses therefore start at place 41, and their channels at 53. It is
// built once and handed out as const, so a test that needs a changed session edits its own tree or
// path list.
const Bytes& fifty() {
    static const Bytes raw = bus_testing::with_paths(addclip_testing::empty48(), bus_testing::fifty_paths());
    return raw;
}

// Keeps the template's order, which the callers rely on: record 0 is the bus itself and record 5
// of the 5.1 template is its left channel.
std::vector<Bytes> template_records(std::span<const std::string_view> texts) {
    std::vector<Bytes> out;
    for (auto t : texts) out.push_back(templatelib::unpack(t));
    return out;
}

// Takes the half-open range from `from` up to but not including `to`; at() throws if the writer
// made fewer paths than a test expects, where plain indexing would read past the end.
std::vector<Bytes> names_of(const std::vector<addbus::Row>& rows, std::size_t from, std::size_t to) {
    std::vector<Bytes> v;
    for (std::size_t p = from; p < to; ++p) v.push_back(rows.at(p).name);
    return v;
}

// Holds parse and build to being exact inverses on both templates. The size formula follows from
// the layout: the name is stored three times and each channel costs four bytes over its two lists,
// on top of 93 fixed bytes. For "5.1.L" with one channel that is 93 + 15 + 4 = 112.
TEST(AddbusRecords, TemplatesParseAndRebuildByteForByte) {
    for (const auto& [texts, first] : {std::pair{addbus_template::RECORDS, 1u}, {addbus_template71::RECORDS, 42u}}) {
        const auto records = template_records(texts);
        for (const Bytes& r : records) {
            const addbus::Fields f = addbus::parse(r, "template record");
            EXPECT_EQ(addbus::build(f), r);
            EXPECT_EQ(r.size(), 93 + 3 * f.name.size() + 4 * f.ch.size());
            EXPECT_EQ(f.fmt2, f.fmt == 10 ? 14u : f.fmt);
        }
        // The templates carry channel numbers of their own, starting at 1 and at 42. They are not
        // what a new bus gets: on the fifty-path session both widths start at 53.
        const auto bus = addbus::parse(records.at(0), "template record 0").ch;
        EXPECT_EQ(bus.front(), first);
    }
}

TEST(AddbusRecords, ParseRefusesWhatTheLayoutDoesNotFix) {
    const Bytes good = template_records(addbus_template::RECORDS).at(5);  // 5.1.L, one channel
    const addbus::Fields f = addbus::parse(good, "t");
    // Every variant made here starts from the same parsed fields and goes through build, so it
    // differs from a valid record only in what the edit touches. build writes the 65-channel
    // record without complaint; it is parse that refuses it.
    auto with = [&](auto edit) {
        addbus::Fields g = f;
        edit(g);
        return addbus::build(g);
    };
    // The offset is counted from the end of the record: 27 bytes of tail (fe ff, 16 zeros, the
    // mark, eight ff), then the 7 bytes that repeat the format and the one channel, then the last
    // byte of the name. It holds only for a one-channel path.
    Bytes third = good;
    third[third.size() - 27 - 7 - 1] = 'X';  // the last byte of the third name
    Bytes ninth = good + "\xff";
    const Bytes wide = with([](addbus::Fields& g) { g.ch.assign(64, 3); });
    const Bytes over = with([](addbus::Fields& g) { g.ch.assign(65, 3); });
    struct Case {
        const char* what;
        Bytes run;
        std::string sentence;
    } cases[] = {
        {"64 channels", wide, "(no refusal)"},
        {"65 channels", over, "t: the record of b'5.1.L' is too short"},
        {"ends right after the six bytes", good.substr(0, 10 + 5 + 2 + 25), "t: the record of b'5.1.L' is too short"},
        {"a third name of its own", third, "t: the three names of b'5.1.L' differ (b'5.1.L', b'5.1.X')"},
        {"format 6 repeated as 14", with([](addbus::Fields& g) { g.fmt = 6, g.fmt2 = 14; }),
         "t: b'5.1.L' does not repeat its format and channels"},
        {"format 10 repeated as 14", with([](addbus::Fields& g) { g.fmt = 10, g.fmt2 = 14; }), "(no refusal)"},
        {"a ninth ff", ninth, "t: b'5.1.L' does not end fe ff, 16 zero bytes, a byte and eight ff"},
        {"a byte short", good.substr(0, good.size() - 1), "t: b'5.1.L' does not end fe ff, 16 zero bytes, a byte and eight ff"},
    };
    // refusal gives back the sentence of the refusal, or "(no refusal)" when the call goes
    // through, so accepted and refused runs share one table. 64 channels is the most that parse
    // accepts.
    for (const Case& c : cases) EXPECT_EQ(refusal([&] { addbus::parse(c.run, "t"); }), c.sentence) << c.what;
    // The mark is carried whatever it holds; a map without fmt2 repeats fmt.
    addbus::Fields m = f;
    m.mark = 0xf3;
    m.fmt2.reset();
    EXPECT_EQ(addbus::parse(addbus::build(m), "t").mark, 0xf3u);
    EXPECT_EQ(addbus::parse(addbus::build(m), "t").fmt2, f.fmt);
}

// Covers the three things lists insists on: one 0x1022 at the top level, the fixed order of counts
// and records, and two lists that agree. The blocks it returns belong to the tree, so editing one
// of them changes what the next call on that tree sees.
TEST(AddbusLists, ShapeAndAgreement) {
    ptxtree::Tree tree(ptxtree::unscramble(fifty()));
    const addbus::Lists l = addbus::lists(tree);
    EXPECT_EQ(l.one.size(), 50u);
    const auto rows = addbus::rows(l.one);
    // Only a bus record has a mark, so an input's is empty, while a bus whose mark byte is 00
    // gives a present zero. The two must not be confused.
    EXPECT_FALSE(rows[0].mark);  // an input
    EXPECT_EQ(rows[3].parent, 2u);
    EXPECT_EQ(rows[40].mark, 0u);
    // A byte of the second list's record differs.
    l.two[7]->parts[0].raw()->edit()[1] ^= 1;
    EXPECT_EQ(refusal([&] { addbus::lists(tree); }), "the two lists of paths differ");
    // A new tree is needed, because the one above now holds differing lists and would be refused
    // for that.
    ptxtree::Tree none(ptxtree::unscramble(fifty()));
    auto& parts = none.parts;
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (parts[i].is_block() && parts[i].block()->ctype == 0x1022) parts.erase(parts.begin() + static_cast<long>(i));
    EXPECT_EQ(refusal([&] { addbus::lists(none); }), "0 top-level 0x1022");
    // A record of the first list left out: an odd number of records.
    ptxtree::Tree odd(ptxtree::unscramble(fifty()));
    ptxtree::Block* list = blocks::one_top(odd, 0x1022);
    // Part 0 is the count, so part 1 is the first path of the first list. Taking it out leaves 99
    // records, which cannot be two equal lists.
    list->edit().erase(list->parts.begin() + 1);
    EXPECT_EQ(refusal([&] { addbus::lists(odd); }), "0x1022 is not a count, the paths, a count, the paths again and four zero bytes");
}

// A stereo bus after the last of 39 buses, 9 paths after it that name each other.
TEST(AddbusStereo, FiftyPaths) {
    // The paths before the change are kept, both to compare places 0 to 40 row for row and to find
    // the highest id.
    const auto have = addbus::read(fifty());
    auto [out, res] = addbus::add_bus2(fifty(), "Bus 27-28");
    EXPECT_EQ(res.log, (std::vector<std::string>{
                           "0x2603 bus table: 39 -> 42 records (the bus and its 2 sub-paths, feeding no output)",
                           "0x1022: 50 -> 53 paths in each list: the stereo bus 'Bus 27-28' (bus channels 53 to 54) and its 2 "
                           "sub-paths, at places 41 to 43, after the last bus; 9 later path(s) moved up by 3"}));
    const auto got = addbus::read(out);
    ASSERT_EQ(got.size(), 53u);
    EXPECT_EQ(names_of(got, 41, 44), (std::vector<Bytes>{"Bus 27-28", "Bus 27", "Bus 28"}));
    EXPECT_EQ(got[41].ch, (std::vector<unsigned>{53, 54}));
    EXPECT_EQ(got[42].ch, (std::vector<unsigned>{53}));
    EXPECT_EQ(got[43].ch, (std::vector<unsigned>{54}));
    EXPECT_FALSE(got[41].parent);
    // A sub-path names its bus by place, not by name or id, so the parent of every later sub-path
    // has to grow with the shift: Out 1 named place 41 before and names 44 now.
    EXPECT_EQ(got[42].parent, 41u);
    EXPECT_EQ(got[43].mark, 0u);
    EXPECT_EQ(got[45].parent, 44u);  // Out 1 of Out 1-2, both moved
    EXPECT_FALSE(got[47].parent);
    for (std::size_t p = 0; p < 41; ++p) EXPECT_EQ(got[p], have[p]) << p;
    // New ids follow the highest of IN's, with its middle word.
    std::uint32_t hi = 0;
    // The counter is the last four bytes of the 12-byte id, little-endian. The bus takes the next
    // value after the highest and its sub-paths the two after that.
    for (const auto& r : have) hi = std::max(hi, common::le32(r.id, 8));
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(common::le32(res.subs[k].second.id, 8), hi + 1 + k);
    EXPECT_EQ(res.id, got[41].id);
    // A counter that would hold a 0x5a steps over it.
    std::vector<Path> high = bus_testing::fifty_paths();
    // The next value, 0x8313c15a, ends in 5a and is passed over, so the three new paths get 5b, 5c
    // and 5d as their last byte.
    high.back().id = model::id12(0x2804, 0x8313c159);
    const auto stepped = addbus::add_bus2(bus_testing::with_paths(addclip_testing::empty48(), high), "Bus 27-28").second;
    EXPECT_EQ(common::le32(stepped.subs[0].second.id, 8), 0x8313c15bu);
    EXPECT_EQ(common::le32(stepped.subs[2].second.id, 8), 0x8313c15du);
    // The rule covers each byte of the counter and not just the lowest: 0x8359ffff plus one is
    // 0x835a0000, and the next value free of 5a is 0x835b0000.
    high.back().id = model::id12(0x2804, 0x8359ffff);
    const auto over = addbus::add_bus2(bus_testing::with_paths(addclip_testing::empty48(), high), "Bus 27-28").second;
    EXPECT_EQ(common::le32(over.subs[0].second.id, 8), 0x835b0000u);
    // Sub-paths are looked up by suffix even for a stereo bus, whose halves are named by number:
    // ".R" finds "Bus 28".
    EXPECT_EQ(res.sub(".R").place, 43u);
    // The bus table's new records stand at its end: the bus with no parent and zeros, each half
    // with the bus's place and id.
    ptxtree::Tree t(ptxtree::unscramble(out));
    const auto recs = blocks::kids(blocks::one_top(t, 0x2603), 0x2602);
    ASSERT_EQ(recs.size(), 42u);
    // A half's head ends in the id of its bus, where the bus itself has twelve zeros. The offset
    // in the check of the place is 2 bytes, then the 4-byte length and 6 letters of "Bus 28", then
    // 6 more bytes, 18 in all, so it fits only a six-letter name.
    const Bytes bus_head(recs[39]->parts[0].raw()->data), half_head(recs[41]->parts[0].raw()->data);
    EXPECT_EQ(bus_head.substr(bus_head.size() - 12), Bytes(12, '\0'));
    EXPECT_EQ(half_head.substr(half_head.size() - 12), res.id);
    EXPECT_EQ(common::le16(half_head, 2 + 4 + 6 + 4 + 2), 41u);
    // Each copy is the internal bus's form: feeding no output.
    EXPECT_EQ(recs[41]->parts[1].block()->parts[0].raw()->data, Bytes(4, '\0'));
}

// On a held session: the same bytes, and the tree of them.
TEST(AddbusStereo, Held) {
    ptxtree::Held s = ptxtree::hold(fifty());
    const addbus::Result res = addbus::add_bus(s, "Bus 27-28", "2");
    EXPECT_EQ(s.raw(), addbus::add_bus2(fifty(), "Bus 27-28").first);
    EXPECT_EQ(s.plain, ptxtree::unscramble(s.raw()));
    EXPECT_EQ(addbus::rows(addbus::lists(*s.tree).one).at(res.place).name, "Bus 27-28");
    // The bus added above is seen by this second call, which shows that the held tree was read
    // back after the write. The check that follows shows that the refusal left the session's plain
    // bytes and file bytes matching.
    EXPECT_EQ(refusal([&] { addbus::add_bus(s, "Bus 27-28", "2"); }), "IN already holds a path named b'Bus 27-28'");
    EXPECT_EQ(s.plain, ptxtree::unscramble(s.raw()));
}

// Several buses on one tree, of every width: the bytes, results and logs that adding each to the
// one before's bytes gives; a refusal of any one refuses them all.
TEST(AddbusStereo, ManyOnOneTree) {
    // The widths are mixed so that each bus depends on the ones before it: on the fifty-path
    // session the first takes places 41 to 43 and the 5.1 bus must start at 44. A place, id or
    // channel kept from before an earlier addition would change the bytes.
    const std::vector<std::pair<Bytes, std::string>> buses{
        {"Bus 27-28", "2"}, {"5.1", "5.1"}, {"Bus 29-30", "2"}, {"7.1", "7.1"}, {"Bus 31-32", "2"}};
    for (const Bytes& in : {fifty(), addclip_testing::empty48()}) {
        Bytes want = in;
        std::vector<addbus::Result> each;
        for (const auto& [name, width] : buses) {
            auto [out, res] = addbus::add_bus(want, name, width);
            want = std::move(out);
            each.push_back(std::move(res));
        }
        auto [held, got] = addbus::add_buses(in, buses);
        // Both the held bytes and the tree written out again must equal the one-at-a-time result,
        // so the tree that callers go on with is the tree of those bytes.
        EXPECT_EQ(held.raw(), want);
        EXPECT_EQ(held.tree->to_file_bytes(), want);
        ASSERT_EQ(got.size(), each.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].log, each[k].log) << k;
            EXPECT_EQ(got[k].id, each[k].id) << k;
            EXPECT_EQ(got[k].place, each[k].place) << k;
        }
    }
    // The second name is free in the input and taken only by the first bus of the same call, so
    // the name check has to run against the tree as it grows.
    EXPECT_EQ(refusal([&] { addbus::add_buses(fifty(), {{"Bus 27-28", "2"}, {"Bus 27-28", "2"}}); }),
              "IN already holds a path named b'Bus 27-28'");
}

// A stereo name must be exactly "Bus N-M" with M one above N, since the names of both halves are
// cut from it: 27-29 skips a number, 28-27 runs backwards, and case, a trailing space or a newline
// also count.
TEST(AddbusStereo, Names) {
    for (const char* bad : {"Bus 27-29", "Bus 28-27", "bus 27-28", "Bus 27-28 ", "Bus 27-28\n", "Bus -28", "Bus 27-"})
        EXPECT_EQ(refusal([&] { addbus::add_bus2(fifty(), bad); }),
                  common::repr(Bytes(bad)) + " is not a stereo bus name of the form Bus N-M")
            << bad;
    // The numbers are compared by value but copied as written: 099 and 100 are consecutive, and
    // the left half keeps its zero as "Bus 099".
    auto [out, res] = addbus::add_bus2(fifty(), "Bus 099-100");
    EXPECT_EQ(names_of(addbus::read(out), 41, 44), (std::vector<Bytes>{"Bus 099-100", "Bus 099", "Bus 100"}));
    EXPECT_EQ(refusal([&] { addbus::add_bus2(fifty(), "Bus 1-2"); }), "IN already holds a path named b'Bus 1-2'");
}

TEST(AddbusWide, FiveOneAndSevenOne) {
    // A 5.1 bus makes 11 paths, itself and ten sub-paths, so 50 become 61 and places 41 to 51 are
    // new. Each sub-path takes a choice of the bus's six channels: Quad leaves out the second and
    // the sixth, and LFE is the sixth alone.
    auto [o51, r51] = addbus::add_bus51(fifty());
    auto got = addbus::read(o51);
    ASSERT_EQ(got.size(), 61u);
    EXPECT_EQ(got[41].name, "5.1");
    EXPECT_EQ(got[41].ch, (std::vector<unsigned>{53, 54, 55, 56, 57, 58}));
    EXPECT_EQ(got[43].name, "5.1.Quad");
    EXPECT_EQ(got[43].ch, (std::vector<unsigned>{53, 55, 56, 57}));
    EXPECT_EQ(got[51].ch, (std::vector<unsigned>{58}));  // .LFE
    EXPECT_EQ(r51.subs.size(), 11u);
    EXPECT_EQ(r51.log[0], "0x2603 bus table: 39 -> 50 records (the bus and its 10 sub-paths, feeding no output)");
    // A second one takes the channels above the first's; a name the first's paths begin with is
    // taken already.
    auto [o2, r2] = addbus::add_bus51(o51, "5.1 (2)");
    // The second bus stands at 41 + 11 = 52, and its channels start at 59 because the first used
    // 53 to 58.
    EXPECT_EQ(addbus::read(o2)[52].ch.front(), 59u);
    EXPECT_EQ(refusal([&] { addbus::add_bus51(o51); }), "IN already holds a path named b'5.1'");

    auto [o71, r71] = addbus::add_bus71(fifty());
    got = addbus::read(o71);
    EXPECT_EQ(got[41].ch, (std::vector<unsigned>{53, 54, 55, 56, 57, 58, 59, 60}));
    EXPECT_EQ(got[54].name, "7.1.LFE");
    EXPECT_EQ(got[54].ch, (std::vector<unsigned>{60}));
    ptxtree::Tree t(ptxtree::unscramble(o71));
    const auto one = addbus::lists(t).one;
    // Places 41 and 42 are the bus and its first sub-path, both of format 10 and so both repeated
    // as 14. The bus table differs from the path record here: the two bytes checked below hold 14,
    // not 10.
    for (std::size_t k : {41u, 42u}) {
        const addbus::Fields f = addbus::parse(one[k]->parts[0].raw()->data, "new");
        EXPECT_EQ(f.fmt, 10u);
        EXPECT_EQ(f.fmt2, 14u);
        EXPECT_EQ(f.mark, 0u);  // the template's 2a is not carried
    }
    const auto recs = blocks::kids(blocks::one_top(t, 0x2603), 0x2602);
    EXPECT_EQ(static_cast<unsigned char>(recs[39]->parts[0].raw()->data[1]), 14);
    EXPECT_EQ(static_cast<unsigned char>(recs[39]->parts[2].raw()->data[19]), 14);
}

TEST(AddbusWide, NameLengths) {
    // One sentence covers several reasons: a wide bus's name may have up to 23 bytes, and a longer
    // one is refused with the words used for a taken name. So is the empty name, and so is
    // "Surround" once a path called "Surround.Extra" exists.
    EXPECT_EQ(refusal([&] { addbus::add_bus51(fifty(), Bytes(23, 'w')); }), "(no refusal)");
    EXPECT_EQ(refusal([&] { addbus::add_bus51(fifty(), Bytes(24, 'w')); }), "IN already holds a path named b'" + std::string(24, 'w') + "'");
    EXPECT_EQ(refusal([&] { addbus::add_bus51(fifty(), ""); }), "IN already holds a path named b''");
    std::vector<Path> extra = bus_testing::fifty_paths();
    extra.push_back({1, 0, "Surround.Extra", {3}, -1, bus_testing::path_id(99), 0});
    EXPECT_EQ(refusal([&] { addbus::add_bus51(bus_testing::with_paths(addclip_testing::empty48(), extra), "Surround"); }),
              "IN already holds a path named b'Surround'");
}

// What add_bus refuses of IN before it writes anything.
TEST(AddbusRefusals, Sessions) {
    auto edited = [](const std::function<void(std::vector<Path>&)>& edit) {
        std::vector<Path> p = bus_testing::fifty_paths();
        edit(p);
        return bus_testing::with_paths(addclip_testing::empty48(), p);
    };
    // The byte order is told by byte 0x11 of the unscrambled session, so the flag is set there and
    // the result scrambled again to make a file.
    Bytes big = ptxtree::unscramble(fifty());
    big[0x11] = 1;
    struct Case {
        const char* what;
        Bytes raw;
        std::string width;
        std::string sentence;
    } cases[] = {
        {"a width of its own", fifty(), "5", "a bus of width '5' was not taught: only 2, 5.1 and 7.1"},
        {"big-endian", ptxtree::scramble(big), "5.1", "IN is a big-endian session: only little-endian sessions were taught"},
        {"no bus", edited([](auto& p) { std::erase_if(p, [](const Path& x) { return x.kind == 2; });
                              // Taking out 39 buses moves Out 1-2 from place 41 to 2, so its
                              // halves must name 2 for the rest of the setup to stay sound and the
                              // missing bus to be the reason given.
                              for (auto& x : p) x.parent = x.name == "Out 1" || x.name == "Out 2" ? 2 : -1; }),
         "7.1", "IN's I/O setup declares no bus, after the last of which a new one stands"},
        {"no bus, stereo", edited([](auto& p) { std::erase_if(p, [](const Path& x) { return x.kind == 2; });
                                      // The same lack of buses gives another sentence for width 2:
                                      // a stereo bus first needs "Bus 1-2" with its halves right
                                      // after it, and that is checked before the search for a last
                                      // bus.
                                      for (auto& x : p) x.parent = -1; }),
         "2", "IN does not hold the stereo bus \"Bus 1-2\" with its two mono sub-paths after it"},
        {"Bus 1 before Bus 1-2", edited([](auto& p) { std::swap(p[2], p[3]); p[2].parent = -1; p[3].parent = 2; }), "2",
         "IN does not hold the stereo bus \"Bus 1-2\" with its two mono sub-paths after it"},
        {"a stereo Bus 1", edited([](auto& p) { p[3].fmt = 1; }), "2",
         "IN does not hold the stereo bus \"Bus 1-2\" with its two mono sub-paths after it"},
        {"an output after the buses, a half of one before", edited([](auto& p) { p[42].parent = 1; }), "5.1",
         "the paths after IN's last bus are not other kinds whose sub-paths name places among themselves"},
    };
    // The name has to suit the width, since a stereo bus called "Sur" would be refused for its
    // name and not for what the case is about.
    for (const Case& c : cases)
        EXPECT_EQ(refusal([&] { addbus::add_bus(c.raw, c.width == "2" ? "Bus 27-28" : "Sur", c.width); }), c.sentence) << c.what;
}

// The bus table without a record that feeds nothing, or short of one for a bus; and a track
// that names a path after the last bus.
TEST(AddbusRefusals, TableAndReferences) {
    // The index is taken from the tree before the edit and installed after it, so it has to be
    // passed across the change; the edit itself sees only the bus table.
    auto table_edited = [](const std::function<void(ptxtree::Block*)>& edit) {
        ptxtree::Tree t(ptxtree::unscramble(fifty()));
        const blocks::Model entries = blocks::index_model(t);
        edit(blocks::one_top(t, 0x2603));
        blocks::index_install(t, entries);
        return t.to_file_bytes();
    };
    // Four zero bytes in this place mean that a record feeds no output. Setting them to 1 in every
    // record leaves none to take the form of a new record from. The length is given because the
    // string holds zero bytes.
    const Bytes all_feed = table_edited([](ptxtree::Block* table) {
        for (ptxtree::Block* r : blocks::kids(table, 0x2602)) r->parts[1].block()->parts[0].raw()->edit() = Bytes("\x01\0\0\0", 4);
    });
    EXPECT_EQ(refusal([&] { addbus::add_bus51(all_feed); }), "IN's bus table holds no internal bus to take the form of a record from");
    // The count is lowered along with the record, so the table agrees with itself and is wrong
    // only against the 39 buses of the path list.
    const Bytes short_one = table_edited([](ptxtree::Block* table) {
        table->edit().pop_back();
        table->parts[0].raw()->edit() = blocks::p32(38);
    });
    EXPECT_EQ(refusal([&] { addbus::add_bus51(short_one); }), "0x2603 is not a count and one 0x2602 for each of IN's 39 busses");

    // A session with a track: its main output names the output path at place 37, before the last
    // bus; moved after it, the strip's reference names a path that would move.
    const Bytes dry = strip_testing::session_of({{"Dry", 1}});
    EXPECT_EQ(refusal([&] { addbus::add_bus2(dry, "Bus 27-28"); }), "(no refusal)");
    // Only the place in the strip's reference is changed. Three new paths before it would move the
    // path at 61 to 64, and the strip would then name another one, which is why the writer
    // refuses.
    const Bytes late = strip_testing::with_strip(dry, 0, [](ptxtree::Block& s) {
        auto* ref = blocks::kids(&strip_testing::main_output(s), 0x260e).at(0);
        ref->parts[0].raw()->edit()[0] = 61;
    });
    EXPECT_EQ(refusal([&] { addbus::add_bus2(late, "Bus 27-28"); }),
              "a track names a path after IN's last bus (a hardware insert, place 61): moving it was not taught");
}

// What the empty sessions hold for the bus writer: every input before the buses, the strips'
// output path at its place before the last bus, and "Bus 1-2" and "Bus 23-24" with their halves.
TEST(AddbusSessions, EmptySessionLayout) {
    const auto rows = addbus::read(addclip_testing::empty48());
    // first_bus starts above every place so that the first bus found always lowers it.
    std::size_t last_bus = 0, first_bus = rows.size();
    for (const auto& r : rows)
        if (r.kind == 2) last_bus = r.place, first_bus = std::min(first_bus, r.place);
    for (const auto& r : rows)
        if (r.kind == 0) EXPECT_LT(r.place, first_bus) << r.name;
    EXPECT_EQ(rows.at(37).name, model::OUT_NAME);
    EXPECT_LT(37u, last_bus);
    // Gives the number of rows when no path has the name, so a missing bus or half fails the
    // comparisons below.
    auto at = [&](const char* name) {
        return std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.name == name; }) - rows.begin();
    };
    for (const auto& [bus, l, r] : {std::tuple{"Bus 1-2", "Bus 1", "Bus 2"}, {"Bus 23-24", "Bus 23", "Bus 24"}}) {
        EXPECT_EQ(at(l), at(bus) + 1);
        EXPECT_EQ(at(r), at(bus) + 2);
        EXPECT_EQ(rows.at(static_cast<std::size_t>(at(r))).ch.size(), 1u);
    }
}

// The buses go after the last bus, so no input moves: every strip's input still names, by its
// place and by its id, the input it named.
TEST(AddbusSessions, InputsStayWhereTheyStand) {
    const Bytes in = strip_testing::session_of({{"Dry", 1}, {"Wide", 2}, {"Kick", 1}});
    auto [o1, r1] = addbus::add_bus2(in, "Bus 27-28");
    auto [out, r2] = addbus::add_bus51(o1);
    // Pairs each strip's bytes with the row its input place points to. The rows carry place and
    // id, so comparing the pairs before and after catches both a moved input and a changed strip.
    // Copies are returned, because the tree ends with the call.
    auto inputs = [](const Bytes& raw) {
        ptxtree::Tree t(ptxtree::unscramble(raw));
        const auto rows = addbus::rows(addbus::lists(t).one);
        std::vector<std::pair<addbus::Row, Bytes>> v;
        for (ptxtree::Block* strip : tracktable::read_tracks(t).strips) {
            const auto& chan = strip->parts.at(0).block()->parts.at(1).raw()->data;  // width, input place
            // The place is one byte, read as unsigned: with a signed char, a place above 127 would
            // turn into a huge index.
            v.emplace_back(rows.at(static_cast<unsigned char>(chan.at(1))), chan);
        }
        return v;
    };
    const auto before = inputs(in), after = inputs(out);
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(before, after);
    EXPECT_EQ(before[1].first.name, "In 1-2");
    EXPECT_EQ(before[0].first.kind, 0u);
}

// Two mono returns of a 5.1 bus's left and right, hard left and right at the track's fader.
TEST(AddbusReturns, FedByOneChannelPaths) {
    const Bytes wide = addbus::add_bus51(strip_testing::session_of({{"Wide", 2}})).first;
    // With no returns asked for, the input comes back byte for byte with an empty log.
    EXPECT_EQ(addbus::add_returns(wide, {}), (std::pair<Bytes, std::vector<std::string>>{wide, {}}));
    // After the name and the input path come the pan, then the fader in tenths of a decibel, so
    // -60 is logged as -6.0 dB. The mute is left out for an unmuted return.
    auto [out, log] = addbus::add_returns(wide, {{"Return L", "5.1.L", -100, -60, true}, {"Return R", "5.1.L", 0, 0}});
    EXPECT_EQ(log, (std::vector<std::string>{"aux 'Return L': input '5.1.L', pan -100, fader -6.0 dB, MUTED",
                                             "aux 'Return R': input '5.1.L', pan 0, fader +0.0 dB"}));
    ptxtree::Tree t(ptxtree::unscramble(out));
    const auto tracks = tracktable::read_tracks(t);
    ASSERT_EQ(tracks.tracks.size(), 3u);
    const auto rows = addbus::read(wide);
    // Both returns are fed from the same path, so this one id is expected in each. The path is
    // sure to be found, as the 5.1 bus was added just above.
    const Bytes id = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.name == "5.1.L"; })->id;
    for (std::size_t k : {1u, 2u}) {
        EXPECT_EQ(tracks.tracks[k].kind, 2u);
        EXPECT_EQ(tracks.tracks[k].width, 1);
        ptxtree::Block* o = blocks::kids(tracks.strips[k], 0x261b).at(0);
        // The input reference is the raw part right after the last 0x260d. The offsets run on from
        // the name: 53 plus a 4-byte length and 5 letters is 62, four zero bytes reach 66, and the
        // 12-byte id reaches 78. A name of another length would move all that follows it.
        const auto& r = o->parts.at(blocks::part_index(o, blocks::kids(o, 0x260d).back()) + 1).raw()->data;
        EXPECT_EQ(r.substr(53, 4 + 5), blocks::mkstr("5.1.L"));
        EXPECT_EQ(r.substr(62, 4), Bytes(4, '\0'));
        EXPECT_EQ(r.substr(66, 12), id);
        EXPECT_EQ(r.substr(78, 2), Bytes("\x00\x01", 2));
    }
    // The state lists the fader before the pan, the other way round from the request.
    EXPECT_EQ(stripvalues::strip_state(*tracks.strips[1], 1, "L"), (std::tuple<int, int, int>{-60, -100, 0}));
    const auto muted = setmute::mute_fields(*tracks.strips[1], "L");
    EXPECT_EQ(muted.value, 1);
    EXPECT_EQ(setmute::mute_fields(*tracks.strips[2], "R").value, 0);

    struct Case {
        std::vector<addbus::Return> rows;
        std::string sentence;
    } cases[] = {
        {{{"Return", "Bus 1-2", 0, 0}}, "the I/O setup declares no one-channel path b'Bus 1-2'"},
        {{{"Return", "5.1.Stereo", 0, 0}}, "the I/O setup declares no one-channel path b'5.1.Stereo'"},
        {{{"Return", "5.1.L", 0, 0}, {"Return", "5.1.R", 0, 0}}, "IN already has a track named b'Return'"},
    };
    // A one-channel input is required, so a stereo bus and a two-channel sub-path are both
    // refused. In the last case the second "Return" meets the track made by the first, and the
    // whole call is refused.
    for (const Case& c : cases) EXPECT_EQ(refusal([&] { addbus::add_returns(wide, c.rows); }), c.sentence);
}

TEST(AddbusTool, CommandLine) {
    sorvant_testing::TempDir dir;
    const std::string in = dir / "in.zud", out = dir / "out.zud";
    common::write_file(in, fifty());
    auto run = [](std::vector<std::string> a) { return strip_testing::run(addbus::main, "addbus", std::move(a)); };
    // Without a width option the tool adds a 5.1 bus. Leaving out the name as well is allowed, as
    // the runs with two paths further down show.
    auto r = run({in, out, "Surround"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("  0x1022: 50 -> 61 paths in each list: the 5.1 bus 'Surround' (bus channels 53 to 58)"), std::string::npos);
    EXPECT_NE(r.out.find("written " + out + " ("), std::string::npos);
    // The name after the file narrows the listing to the new bus and its ten sub-paths, at places
    // 41 to 51.
    r = run({"--read", out, "Surround"});
    const auto lines = tool_testing::lines(r.out);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "   41  bus    format 6  'Surround'         channels [53, 54, 55, 56, 57, 58], last byte 00");
    EXPECT_EQ(lines[10], "   51  bus    format 0  'Surround.LFE'     channels [58], a sub-path of 41, last byte 00");
    EXPECT_EQ(tool_testing::lines(run({"--read", in}).out)[0], "    0  input  format 0  'In 1'             channels [0]");

    // Wrong use of the command line ends with status 2, as does an output that is the source; a
    // session or name the writer refuses ends with 1.
    EXPECT_EQ(run({"--read"}).status, 2);
    EXPECT_EQ(run({in}).status, 2);
    EXPECT_EQ(run({"--x", in, out}).status, 2);
    // OUT naming IN, by another spelling or through a link.
    std::filesystem::create_symlink(in, dir / "link.zud");
    // Comparing the two arguments as text would miss three of these: a name that differs only in
    // case, a symbolic link, and a path with "/./" in it.
    for (const std::string& same : {in, dir / "IN.zud", dir / "link.zud", dir.path() + "/./in.zud"}) {
        r = run({in, same});
        EXPECT_EQ(r.status, 2) << same;
        EXPECT_EQ(r.out, "refusing to write over the source\n");
    }
    // A refused run writes nothing and leaves OUT as it was.
    common::write_file(out, Bytes("keep"));
    r = run({in, out, "Stem 3"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "REFUSED: IN already holds a path named b'Stem 3'\n");
    EXPECT_EQ(common::read_file(out), Bytes("keep"));
}

}  // namespace
