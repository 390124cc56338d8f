/*
 * Checks the template-track code from the bottom up: byte writing and string lists first, then
 * template decoding, strip and counter lookup, id making, the session reader, and finally the
 * rewrite of the mono template. Most tests build tiny blocks by hand, or damage a valid one, and
 * compare exact bytes or the exact refusal text, so rewording a message breaks them. The reader
 * tests start from an empty session file on disk, which is unscrambled before a tree is made from
 * it. Trees, blocks and strings are local to each test; only that file's bytes are shared.
 */
#include "sorvant/writers/tracks/addtrack2.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "container/blocks.hpp"
#include "container/blocks_names.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"
#include "container/ptxtree.hpp"

namespace {

using blocks::Block;
using namespace blocks::names;
using common::Bytes;
using common::unhex;
using ptxtree::Tree;
namespace A2 = addtrack2;

// The file is read once, on first use, and the static keeps it for the rest of the run, so the
// returned reference stays valid. The bytes are still scrambled; callers unscramble them or hand
// them to add_tracks as they are.
const Bytes& empty48() {
    static const Bytes raw = common::read_file(std::string(QUORVEL_BIN) + "/sorvant_empty_48k24.zud");
    return raw;
}

// Turns the outcome of a call into text that can be compared: "ok" when it returns, the message
// when it throws Refuse. Exceptions that are not a Refuse pass through and fail the calling test.
template <class F>
std::string refusal(F&& f) {
    try {
        f();
        return "ok";
    } catch (const Refuse& r) {
        return r.what();
    }
}

// The stored size counts the two type bytes plus the content, so an empty block writes 2 and one
// holding "ab" writes 4. The 999 given at creation must not reach the output, and neither may it
// after a clone. The empty run adds no bytes.
TEST(Emit, SizesComeFromTheParts) {
    auto b = ptxtree::make_block(-1, 3, 999, 0x1050);  // a stale stored size
    EXPECT_EQ(A2::emit(b), unhex("5a 0300 02000000 5010"));
    b.block()->edit().push_back(ptxtree::make_raw(-1, ""));
    b.block()->edit().push_back(ptxtree::make_raw(-1, "ab"));
    EXPECT_EQ(A2::emit(b), unhex("5a 0300 04000000 5010 6162"));
    auto copy = blocks::clone(b);
    EXPECT_EQ(A2::emit(copy), A2::emit(b));
}

// The child sits between the two runs, yet flat gives R1 and R3 before R2. Anything that searches
// flat bytes therefore sees a block's own runs as joined, even where a child splits them in the
// file.
TEST(Flat, RunsOfABlockComeBeforeItsChildren) {
    auto b = ptxtree::make_block(-1, 1, 0, 0x1000);
    auto c = ptxtree::make_block(-1, 1, 0, 0x1001);
    c.block()->edit().push_back(ptxtree::make_raw(-1, "R2"));
    b.block()->edit().push_back(ptxtree::make_raw(-1, "R1"));
    b.block()->edit().push_back(std::move(c));
    b.block()->edit().push_back(ptxtree::make_raw(-1, "R3"));
    EXPECT_EQ(A2::flat(b.block()), "R1R3R2");
}

// flat_holds answers as a search of flat() does, for needles within a run, across runs and
// across the seam between a block's runs and its children's.
TEST(Flat, HoldsAsTheJoinedBytesDo) {
    auto b = ptxtree::make_block(-1, 1, 0, 0x1000);
    auto c = ptxtree::make_block(-1, 1, 0, 0x1001);
    auto d = ptxtree::make_block(-1, 1, 0, 0x1002);
    d.block()->edit().push_back(ptxtree::make_raw(-1, "gh"));
    c.block()->edit().push_back(ptxtree::make_raw(-1, "ef"));
    c.block()->edit().push_back(std::move(d));
    b.block()->edit().push_back(ptxtree::make_raw(-1, "abc"));
    b.block()->edit().push_back(std::move(c));
    b.block()->edit().push_back(ptxtree::make_raw(-1, ""));
    b.block()->edit().push_back(ptxtree::make_raw(-1, "d"));
    ASSERT_EQ(A2::flat(b.block()), "abcdefgh");
    // "cd" has to match across the empty run, "bcde" across the seam into the child, and
    // "abcdefgh" through all three levels. "ce" and "ba" use letters that are present but not
    // adjacent in that order, and "abcdefghi" runs one byte past the end. The empty needle is
    // found, as find gives position 0 for it.
    for (const char* needle : {"", "a", "abc", "cd", "bcde", "abcdefgh", "cdefg", "fg", "h", "dx", "ba", "abcdefghi", "ce"})
        EXPECT_EQ(A2::flat_holds(b.block(), needle), A2::flat(b.block()).find(needle) != Bytes::npos) << needle;
}

// A list is a 32-bit count, then a 32-bit length and the bytes for each string, so {"ab"} takes 4
// + 4 + 2 = 10 bytes, the end offset returned. Writing takes any list here, while reading accepts
// 1 to 32 strings of 1 to 255 bytes and refuses a tab. That is why mklist can build the bad cases
// itself.
TEST(StringLists, WrittenAndReadWithinLimits) {
    EXPECT_EQ(A2::mklist({"ab"}), unhex("01000000 02000000 6162"));
    EXPECT_EQ(A2::mklist({}), unhex("00000000"));
    auto [parts, end] = A2::strlist(A2::mklist({"ab"}), 0);
    EXPECT_EQ(parts, std::vector<Bytes>{"ab"});
    EXPECT_EQ(end, 10u);
    EXPECT_EQ(A2::strlist(A2::mklist(std::vector<Bytes>(32, Bytes(255, 'x'))), 0).first.size(), 32u);
    const std::vector<std::pair<Bytes, std::string>> cases{
        {A2::mklist({}), "a string list of 0"},
        {A2::mklist(std::vector<Bytes>(33, "x")), "a string list of 33"},
        {A2::mklist({""}), "not a path part"},
        {A2::mklist({Bytes(256, 'x')}), "not a path part"},
        {A2::mklist({"a\tb"}), "not a path part"},
        {unhex("010000"), "a string list runs past its run"},
        {unhex("01000000 05000000 61"), "a string runs past its run"},
    };
    for (const auto& [bytes, want] : cases) EXPECT_EQ(refusal([&] { A2::strlist(bytes, 0); }), want) << common::hex(bytes);
}

// The sample's size 4 covers the type 0x251a, stored low byte first, and two zero bytes. A
// trailing byte, another type and empty input all give the same message, which names the type
// asked for and not the one found.
TEST(ParseBytes, ExactlyOneBlockOfTheType) {
    const Bytes one = unhex("5a 0100 04000000 1a25 0000");
    EXPECT_EQ(A2::parse_bytes(one, 0x251a)->pos, -1);
    EXPECT_EQ(refusal([&] { A2::parse_bytes(one + "x", 0x251a); }), "the template's 0x251a does not parse as one block");
    EXPECT_EQ(refusal([&] { A2::parse_bytes(one, 0x1052); }), "the template's 0x1052 does not parse as one block");
    EXPECT_EQ(refusal([&] { A2::parse_bytes("", 0x251a); }), "the template's 0x251a does not parse as one block");
}

TEST(TemplateData, DigestsSizesAndSplitTexts) {
    const auto& tpl = A2::TPL();
    const auto& item = tpl.blocks[0];
    std::string text;
    for (auto t : item.b64) text += t;
    // The text is cut after 10 characters, which is not a multiple of base64's four-character
    // group. Decoding gives the right block only if the pieces are joined before they are decoded.
    const std::string_view halves[] = {std::string_view(text).substr(0, 10), std::string_view(text).substr(10)};
    const A2::TemplateItem split[] = {{item.ctype, item.size, item.digest, halves}};
    EXPECT_EQ(A2::emit(*A2::decode_blocks({tpl.source, tpl.entry, split})[0]), A2::unpack(text));
    const std::string other = common::sha256_hex("x");
    // Size and digest are each wrong in one item while the text stays good, so either check has to
    // refuse on its own. The loop variable is a plain pointer, hence the explicit span length of
    // 1.
    const A2::TemplateItem bad_digest[] = {{item.ctype, item.size, other, item.b64}};
    const A2::TemplateItem bad_size[] = {{item.ctype, item.size + 1, item.digest, item.b64}};
    for (auto* items : {bad_digest, bad_size})
        EXPECT_EQ(refusal([&] { A2::decode_blocks({tpl.source, tpl.entry, std::span(items, 1)}); }),
                  "the template's 0x251a is damaged");
    EXPECT_THROW(A2::unpack("not base64!"), common::Fault);
}

TEST(Empty, TheTemplateAndItsEntryTests) {
    A2::Empty e = A2::template_();
    EXPECT_EQ(e.what, "template (an empty mono audio track, generated)");
    EXPECT_EQ(e.tid.substr(0, 4), A2::NEW_ID);
    // Builds an Empty from a changed entry and cloned blocks. The constructor takes its blocks by
    // value and they are moved in, so cloning leaves e whole for the next attempt.
    auto make = [&](Bytes entry) {
        return refusal([&] {
            A2::Blocks blocks;
            for (const auto& b : e.blocks) blocks.push_back(blocks::clone_block(*b));
            A2::Empty(std::move(entry), std::move(blocks), "T");
        });
    };
    EXPECT_EQ(make(e.entry), "ok");
    EXPECT_EQ(make(e.entry.substr(0, 6)), "T: the name-list entry is not an audio track's");
    EXPECT_EQ(make(p16(2) + e.entry.substr(2)), "T: the name-list entry is not an audio track's");
    EXPECT_EQ(make(e.entry + "x"), "T: the name-list entry is " + std::to_string(e.entry.size() + 1) + " bytes");
    Bytes other = e.entry;
    // The entry holds a 2-byte kind, a 4-byte name length, the name, six more bytes and then the
    // id. For "Audio 1" the id starts at 6 + 7 + 6 = 19, so this changes the first byte of its
    // fixed 2a000000 prefix.
    other[6 + e.name.size() + 6] = 0x2b;
    EXPECT_EQ(make(other), "T: the track's id is not one made by Pro Tools 2026 (0000 00000000 2a000000 A B)");
}

// The pointers in s lead into the strip itself, so edits made through them are seen by the next
// strip_fields call on the same block. The name comparison is case-sensitive: "audio 1" does not
// match "Audio 1".
TEST(StripFields, TheTemplateStripAndChanges) {
    A2::Empty e = A2::template_();
    Block* strip = e.blocks[5].get();
    auto s = A2::strip_fields(strip, e.name, e.tid, e.what);
    EXPECT_EQ(s.in_at, 53u);
    EXPECT_EQ(s.guid_at, 89u + s.in_name.size());
    EXPECT_EQ(s.guids.size(), 10u);
    EXPECT_EQ(refusal([&] { A2::strip_fields(strip, "audio 1", e.tid, "T"); }),
              "T: 0x2619 holds the name b'Audio 1', expected b'audio 1'");
    const Bytes mid(s.mid->data);
    s.mid->edit() = unhex("00000000 0200 00000000 05000000 ffff");
    EXPECT_EQ(refusal([&] { A2::strip_fields(strip, e.name, e.tid, "T"); }),
              "T: the run after 0x261b is 0000000002000000000005000000ffff");
    // The run is put back before the next change; otherwise the next call could refuse for this
    // run and never reach the counters. The change after it turns the count in 01010a00 from ten
    // to nine.
    s.mid->edit() = mid;
    s.last->edit()[2] = 9;
    EXPECT_EQ(refusal([&] { A2::strip_fields(strip, e.name, e.tid, "T"); }), "T: the counters' run starts 01010900");
}

TEST(FindCounters, TheTwoFormsAndTheirLimits) {
    // Makes ten 32-bit counters: the first stands alone and the other nine rise by one from rest.
    // counters(7, 20) gives 7, 20, 21 up to 28, so a gap after the first is allowed.
    auto counters = [](unsigned first, unsigned rest) {
        Bytes b = p32(first);
        for (unsigned j = 0; j < 9; ++j) b += p32(rest + j);
        return b;
    };
    auto strip = [](std::vector<Bytes> runs) {
        auto b = ptxtree::make_block(-1, 1, 0, 0x261c);
        for (auto& r : runs) b.block()->edit().push_back(ptxtree::make_raw(-1, r));
        return b;
    };
    auto found = [&](std::vector<Bytes> runs) -> std::string {
        auto b = strip(std::move(runs));
        try {
            auto c = A2::find_counters(b.block(), 2);
            return std::to_string(c.at) + ":" + std::to_string(c.values[0]) + "," + std::to_string(c.values[1]);
        } catch (const Refuse& r) {
            return r.what();
        }
    };
    // The counters start after a 4-byte header in this form and after a 6-byte one in the next,
    // which is what the 4 and the 6 before the colon report. The index 2 passed in appears as
    // "strip 3" in messages, counted from one.
    EXPECT_EQ(found({unhex("0101 0a00") + counters(7, 20)}), "4:7,20");
    EXPECT_EQ(found({unhex("0000 0100 0a00") + counters(1, 2)}), "6:1,2");
    EXPECT_EQ(found({unhex("0101 0a00") + counters(1, 2).substr(0, 39)}), "strip 3: 0 runs look like the ten counters, expected 1");
    EXPECT_EQ(found({unhex("0102 0a00") + counters(1, 2)}), "strip 3: 0 runs look like the ten counters, expected 1");
    EXPECT_EQ(found({unhex("0101 0900") + counters(1, 2)}), "strip 3: 0 runs look like the ten counters, expected 1");
    Bytes broken = unhex("0101 0a00") + counters(1, 2);
    // Offset 4 + 16 skips the header and four counters. The values begin 1, 2, 3, 4, 5, so the
    // fifth becomes 4 and the run no longer rises strictly.
    common::set_le32(broken, 4 + 16, 4);  // the fifth equal to the fourth
    EXPECT_EQ(found({broken}), "strip 3: 0 runs look like the ten counters, expected 1");
    // The second run starts 0100 and not 0101, but still counts as a match. Two candidates are
    // refused, so the first is not simply taken.
    EXPECT_EQ(found({unhex("0101 0a00") + counters(1, 2), unhex("0100 0a00") + counters(1, 2)}),
              "strip 3: 2 runs look like the ten counters, expected 1");
}

// A session whose save history holds the given ids, with other ids elsewhere in the file.
struct IdSession {
    Bytes plain;
    std::unique_ptr<Tree> tree;
    // Each save is four zero bytes, NEW_ID, then two 32-bit numbers, all inside one 0x2067 block
    // whose size includes its two type bytes. The bytes of elsewhere follow that block, outside
    // the save history. The tree is made only after plain is complete.
    IdSession(std::vector<std::pair<std::uint32_t, std::uint32_t>> saves, Bytes elsewhere) {
        Bytes body;
        for (auto [a, b] : saves) body += Bytes(4, '\0') + A2::NEW_ID + p32(a) + p32(b);
        Bytes blk = unhex("5a 0100") + p32(body.size() + 2) + unhex("6720") + body;
        plain = Bytes(20, '\0') + blk + elsewhere;
        tree = std::make_unique<Tree>(plain);
    }
};

TEST(NewIds, NewestSaveAndItsFamily) {
    // Keeps the part of the first id after its 4-byte prefix: the clock, then the counter, both
    // low byte first. "050000000a001000" is clock 5 and counter 0x0010000a.
    auto ids = [](IdSession s) { return common::hex(A2::new_ids2(*s.tree, s.plain).first.substr(4)); };
    // The newest save is the one with the highest counter, not the highest clock: 0x00100009 with
    // clock 5 wins over 0x00100008 with clock 7. On equal counters, the next case takes clock 7.
    EXPECT_EQ(ids(IdSession({{5, 0x00100009}, {7, 0x00100008}}, "")), "050000000a001000");
    EXPECT_EQ(ids(IdSession({{5, 0x00100009}, {7, 0x00100009}}, "")), "070000000a001000");
    // An id found elsewhere with counter 0x00110000 is outside the family and is ignored, giving
    // 6. In the next case 0x00100020 belongs to it and moves the result to 0x21, even though its
    // clock is 9 and the save's is 5; the result keeps clock 5.
    EXPECT_EQ(ids(IdSession({{5, 0x00100005}}, A2::NEW_ID + p32(9) + p32(0x00110000))), "0500000006001000");
    EXPECT_EQ(ids(IdSession({{5, 0x00100005}}, A2::NEW_ID + p32(9) + p32(0x00100020))), "0500000021001000");
    // An id of the family above the newest save counts on from there.
    EXPECT_EQ(ids(IdSession({{5, 0x00100005}}, A2::NEW_ID + p32(5) + p32(0x00100007))), "0500000008001000");
    EXPECT_EQ(refusal([] { IdSession s({}, ""); A2::new_ids2(*s.tree, s.plain); }), "0x2067: no save id found to count on from");
    EXPECT_EQ(refusal([] { IdSession s({{5, 0xfffffffe}}, ""); A2::new_ids2(*s.tree, s.plain); }), "the id counter would wrap");
    // The counter steps over every value that holds 0x5a, for the id and the one after it;
    // a clock that holds one makes no id.
    EXPECT_EQ(ids(IdSession({{5, 0x00100058}}, "")), "050000005b001000");
    EXPECT_EQ(ids(IdSession({{5, 0x0059ffff}}, "")), "0500000000005b00");
    EXPECT_EQ(refusal([] { IdSession s({{0x5a, 5}}, ""); A2::new_ids2(*s.tree, s.plain); }),
              "0x2067: the newest save id's clock holds 0x5a, which no id may hold");
}

TEST(SharedReaders, PathsFolderAndGroupsOfTheEmptySession) {
    const Bytes plain = ptxtree::unscramble(empty48());
    Tree t(plain);
    auto paths = A2::read_paths(t);
    EXPECT_EQ(paths.at(unhex("2a000000 04280000 1eb51383")), "1- / 1-2(2)");
    EXPECT_EQ(A2::session_folder(t, plain), (std::vector<Bytes>{"e:\\", "Sorvant", "Templates"}));
    auto g = A2::read_202b(t, 0);
    EXPECT_EQ(g.groups.size(), 2u);
    EXPECT_TRUE(g.other_groups.empty());
    auto inputs = blocks::read_inputs(t);
    ASSERT_EQ(inputs.size(), 8u);
    for (unsigned k = 0; k < 8; ++k) EXPECT_EQ(inputs[k].chan, k);
}

TEST(Real, ReadsWrittenSessionsAndRefuses) {
    const Bytes three = addtracks::add_tracks(empty48(), {{"A", 1}, {"B", 2}, {"C", 1}}).first;
    // Applies one edit, writes the tree to file bytes, then unscrambles and parses them again, so
    // Real meets the edit as it would in a saved file. The edited bytes must outlive the reader,
    // which keeps only a view of them.
    auto read = [&](const Bytes& raw, const std::function<void(Tree&)>& f) -> std::string {
        const Bytes plain = ptxtree::unscramble(raw);
        Tree t(plain);
        f(t);
        const Bytes edited = ptxtree::unscramble(t.to_file_bytes());
        Tree t2(edited);
        try {
            A2::Real r(t2, edited);
            return "ok " + std::to_string(r.n) + " " + std::to_string(r.channels) + " " + std::to_string(r.ins);
        } catch (const Refuse& e) {
            return e.what();
        }
    };
    // Three tracks of 1, 2 and 1 channels give n = 3 and channels = 4.
    EXPECT_EQ(read(three, [](Tree&) {}), "ok 3 4 3");
    EXPECT_EQ(read(empty48(), [](Tree&) {}), "0x2519: 16 byte(s) after the name list");
    // A's first 0x251a run: its name ends at 7, its id at 13 and 35.
    for (const auto& f : std::vector<std::function<void(ptxtree::RunText&)>>{
             [](ptxtree::RunText& r) { r += '\0'; }, [](ptxtree::RunText& r) { r.pop_back(); }, [](ptxtree::RunText& r) { r[13] = '\x2b'; }})
        EXPECT_EQ(read(three, [&](Tree& t) { f(kids(one_top(t, 0x2519), 0x251a)[0]->parts[0].raw()->edit()); }),
                  "0x251a of b'A' does not match the name list");
    EXPECT_EQ(read(three, [](Tree& t) { one_top(t, 0x2624)->blocks()[0]->ctype = 0x261e; }),
              "strip 1 is 0x261e, track b'A' is of kind 0000");
    // The 0x1052 blocks go by channel, not by track: A has the first, B the next two and C the
    // fourth, at index 3. Byte 4 follows the name's length, so C becomes X and disagrees with the
    // 0x1014.
    EXPECT_EQ(read(three, [](Tree& t) { kids(one_top(t, 0x1054), 0x1052)[3]->parts[0].raw()->edit()[4] = 'X'; }),
              "0x1052 4 is b'X', the 0x1014 of that channel is b'C'");
    EXPECT_EQ(read(three, [](Tree& t) { kids(one_top(t, 0x202b), 0x202a)[1]->parts[0].raw()->edit()[20] = 2; }),
              "0x202a: <ALL> does not list tracks 0..2");
}

// The mono template rewritten for a new track holds the new ids where planned only.
TEST(RealRewrite, NewValuesLandWherePlanned) {
    A2::Empty E = A2::template_();
    A2::RealValues V;
    V.name = "Lead Vox";
    V.tid = A2::NEW_ID + unhex("01020304 05060708");
    // Differs from tid in the last byte only, so the counts below can tell the two ids apart.
    V.cid = A2::NEW_ID + unhex("01020304 05060709");
    V.shown = 4;
    V.ch = 6;
    V.ord = 3;
    V.idx210 = 4;
    V.n = 3;
    V.path_name = "In 4";
    V.path_id = unhex("2a000000 0a0b0c0d 0e0f1011");
    V.path_chan = 3;
    // Ten counters and ten guids, one for each slot in the template strip. Each guid repeats its
    // own byte 15 times before the "g", so finding one cannot be mistaken for finding another.
    for (unsigned j = 0; j < 10; ++j) V.counters.push_back(31 + j), V.guids.push_back(Bytes(15, static_cast<char>(0x60 + j)) + "g");
    V.folder = {"e:\\", "Songs"};
    auto out = A2::rewrite(E, V);
    Bytes all = out.entry;
    for (const auto& b : out.blocks) all += A2::emit(*b);
    auto count = [&](const Bytes& needle) {
        std::size_t n = 0;
        for (auto at = all.find(needle); at != Bytes::npos; at = all.find(needle, at + needle.size())) ++n;
        return n;
    };
    // The new track id has to replace the template's in all nine places across the entry and
    // blocks. A zero count for the old id shows that none was left behind.
    EXPECT_EQ(count(V.tid), 9u);
    EXPECT_EQ(count(E.tid), 0u);
    EXPECT_EQ(count(V.cid), 1u);
    for (const auto& g : V.guids) EXPECT_EQ(count(g), 1u);
    EXPECT_EQ(out.places.chan->data[1], 3);
    EXPECT_EQ(out.places.flag1->data[0], 1);
    EXPECT_EQ(A2::strlist(out.places.folder->data, 4).first, V.folder);
    // Another rewrite from the same E must leave its first block unchanged, so one decoded
    // template can serve several tracks.
    const Bytes before = A2::emit(*E.blocks[0]);
    A2::rewrite(E, V);
    EXPECT_EQ(A2::emit(*E.blocks[0]), before);
}

}  // namespace
