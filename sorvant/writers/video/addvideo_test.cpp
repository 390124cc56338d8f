/*
 * Tests the code that adds a video track to a session, from its smallest parts up to the
 * command-line tool. The early tests take the built-in template's blocks, rewrite them in place
 * and read single bytes and fields back at fixed offsets. The later ones pass whole sessions held
 * in memory through add_video and then through read, so that writer and reader check each other.
 * Refusals are compared word for word as text, which makes their wording and the order of the
 * checks part of what is tested. Sessions are built once and shared, while each test writes its
 * movies into a scratch folder of its own.
 */
#include "sorvant/writers/video/addvideo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/session/tracklists.hpp"
#include "sorvant/testing/movie_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/testing/tool_testing.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"
#include "sorvant/writers/video/addvideo_template.hpp"
#include "common/testing/refusal_testing.hpp"

namespace {

namespace fs = std::filesystem;
using blocks::p32;
using blocks::Refuse;
using addvideo::Clip;
using addvideo::Facts;
using addvideo::Placement;
using common::Bytes;
using ptxtree::Block;

// The 12 bytes the template carries as its own track id, at offset 27 of its entry. A rewritten
// track must hold none of them, so the tests search for this value as well as for the new id.
const Bytes TEMPLATE_ID = common::unhex("2a000000e1690200654a0d74");

// Gives the text of the Refuse that f throws, or "(none)" when f ends without one, so that
// acceptance and refusal can both be compared as strings.
std::string refusal(const std::function<void()>& f) { return refusal_testing::refusal_of<Refuse>(f, "(none)"); }

// The track lists of a session read with the kinds given in any order: "(none)", or the refusal.
std::string lists_read(const Bytes& raw, const tracklists::Kinds& kinds) {
    // Unscrambling and parsing stand outside the lambda, so just a refusal by the track lists
    // becomes text. One thrown by these two steps would leave lists_read as an exception and fail
    // the test, not pass for a list refusal.
    const Bytes plain = ptxtree::unscramble(raw);
    ptxtree::Tree t(plain);
    return refusal([&] { tracklists::Lists L(t, plain, kinds, true); });
}

// ---- template and track blocks ----------------------------------------------------------------

TEST(AddvideoTemplate, DecodesTheEightBlocksOfTheirSizes) {
    addvideo::Template t = addvideo::template_();
    ASSERT_EQ(t.entry.size(), 42u);
    EXPECT_EQ(t.entry.substr(27, 12), TEMPLATE_ID);
    // The order matters as much as the types: the other tests reach blocks by position, such as 3
    // for the 0x2623 strip, 4 for the 0x2589, 6 for the 0x262d with the clip record and 7 for the
    // 0x1005. Moving a block in the template means changing those indexes too.
    const int ctypes[] = {0x251a, 0x251a, 0x210b, 0x2623, 0x2589, 0x1053, 0x262d, 0x1005};
    const std::size_t sizes[] = {94, 94, 64, 370, 200, 85, 103, 235};
    ASSERT_EQ(t.blocks.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        const Bytes b = templatelib::emit(*t.blocks[i]);
        EXPECT_EQ(t.blocks[i]->ctype, ctypes[i]) << i;
        EXPECT_EQ(b.size(), sizes[i]) << i;
        EXPECT_EQ(common::sha256_hex(b), addvideo_template::BLOCKS[i].digest) << i;
    }
    EXPECT_EQ(t.source, std::string(addvideo_template::SOURCE));
}

TEST(AddvideoTemplate, DamagedOrReorderedDataIsRefused) {
    // The static vector outlives the lambda, so the data returned stays valid even where it merely
    // refers to the items; the parameter itself is gone on return. Each call replaces the vector's
    // content, so just the latest result may be used.
    const auto data = [](std::vector<templatelib::TemplateItem> items) {
        static std::vector<templatelib::TemplateItem> keep;
        keep = std::move(items);
        return templatelib::TemplateData{addvideo_template::SOURCE, addvideo_template::ENTRY, keep};
    };
    std::vector<templatelib::TemplateItem> items(addvideo_template::BLOCKS.begin(), addvideo_template::BLOCKS.end());
    // Item 3 is the 0x2623 block. A size that is off by one is enough for a refusal, and the
    // message names the block by its type, not by its position.
    items[3].size -= 1;
    EXPECT_EQ(refusal([&] { templatelib::decode_blocks(data(items)); }), "the template's 0x2623 is damaged");
}

// The values of a new track for the rewriting tests. n and idx210 go together, the second one
// higher: with n = 3 the first number of the 0x2589 reads 3 and the strip's index reads 4. The
// seed is fixed so that a failure can be repeated.
addvideo::Values values(unsigned n, const Bytes& name = "Pic") {
    addvideo::Values V;
    V.name = name;
    V.tid = common::unhex("2a000000010000000200aa00");
    V.n = n;
    V.idx210 = n + 1;
    V.seed = "seed";
    return V;
}

TEST(AddvideoRewrite, WritesTheNewTrackUnselectedWithItsIdNineTimes) {
    for (const Bytes& name : {Bytes("Pic"), Bytes()}) {
        // rewrite changes the blocks in place and returns the new entry, so each name needs a
        // fresh template: after one pass the template's id is no longer there to be replaced. The
        // empty name checks the shortest entry, 27 bytes, against 30 for "Pic".
        addvideo::Template t = addvideo::template_();
        const addvideo::Values V = values(3, name);
        const Bytes entry = addvideo::rewrite(t.entry, t.blocks, V, "t");
        EXPECT_EQ(entry.size(), 27 + name.size());
        Bytes blob = entry;
        // The nine ids are counted over the entry and the first five blocks. The last three,
        // 0x1053, 0x262d and 0x1005, belong to the movie's records and are left out of the count.
        for (std::size_t i = 0; i < 5; ++i) blob += templatelib::emit(*t.blocks[i]);
        EXPECT_EQ(common::count_of(blob, V.tid), 9u);
        EXPECT_EQ(blob.find(TEMPLATE_ID), Bytes::npos);
        const addvideo::StripParts s = addvideo::strip_parts(t.blocks[3].get(), "t");
        EXPECT_EQ(s.f1->data[0], '\0');
        EXPECT_EQ(blocks::u32(s.f2->data, 9), 0u);
        EXPECT_EQ(blocks::u32(s.idx->data, 0), 4u);
        EXPECT_EQ(blocks::u16(t.blocks[4]->parts[0].raw()->data, 0), 3u);
    }
    addvideo::Template t = addvideo::template_();
    addvideo::Values V = values(0);
    // Giving the new track the template's own id replaces each id by itself, so the search for
    // leftovers still finds it. This reaches the final check without damaging the template.
    V.tid = TEMPLATE_ID;
    EXPECT_EQ(refusal([&] { addvideo::rewrite(t.entry, t.blocks, V, "t"); }), "the template's own track id is still in the new track");
    addvideo::Template four = addvideo::template_();
    Block* b2619 = addvideo::strip_parts(four.blocks[3].get(), "t").b2619;
    // One more id at the end of the 0x2619 makes four where three are expected. The count per
    // block catches a template whose layout has changed, before ids are put in the wrong places.
    b2619->parts.back().raw()->edit() += TEMPLATE_ID;
    EXPECT_EQ(refusal([&] { addvideo::rewrite(four.entry, four.blocks, values(0), "t"); }),
              "t: the track id occurs 4 times in 0x2619, expected 3");
}

TEST(AddvideoRewrite, TeachLeavesTheTablesWithoutVideo) {
    const tracklists::Kinds taught = addvideo::taught();
    EXPECT_EQ(taught.strip_of.at(8), 0x2623);
    EXPECT_EQ(taught.kind_name.at(8), "video");
    EXPECT_EQ(taught.order.at(8), 5);
    // The kinds it was given keep the others, and the tables stay without video.
    const tracklists::Kinds more = addvideo::taught(tracklists::Kinds().with(9, 0x261f, "VCA", 4));
    EXPECT_EQ(more.strip_of.at(9), 0x261f);
    EXPECT_EQ(more.strip_of.at(8), 0x2623);
    // Teaching kinds that know video already changes nothing, so a caller need not ask first
    // whether it was done.
    EXPECT_EQ(addvideo::taught(taught).strip_of, taught.strip_of);
    // The sum is zero just when none of the three shared tables holds kind 8: taught returns kinds
    // of its own and leaves the tables as they were.
    EXPECT_EQ(tracklists::STRIP_OF.count(8) + tracklists::KIND_NAME.count(8) + tracklists::ORDER.count(8), 0u);
    EXPECT_FALSE(tracklists::Kinds().knows(8));
}

// ---- acceptance, rates, identities ------------------------------------------------------------

TEST(AddvideoAcceptance, JudgesContainerThenCodec) {
    struct Case {
        const char* path;
        std::optional<std::string> codec;
        const char* want;
    };
    // An empty want means accepted. The extension is judged first: clip.AVI is refused for its
    // container although avc1 is a taught codec. Extensions match in either case, but codec labels
    // do not, so AVdn and avdn get different refusals. Without a codec the extension alone
    // decides, and a name that is just ".mp4" counts as having no extension, as in
    // std::filesystem.
    const Case cases[] = {
        {"x/Clip.MP4", std::nullopt, ""},
        {"x/clip", std::nullopt, "a nameless video file (.mp4, .mov, .m4v and .mxf were taught)"},
        {"x/.mp4", std::nullopt, "a nameless video file (.mp4, .mov, .m4v and .mxf were taught)"},
        {"x/clip.AVI", "avc1", "a .avi video file (.mp4, .mov, .m4v and .mxf were taught)"},
        {"a.b.MOV", "hev1", "an H.265 video (Pro Tools Studio does not import H.265; Ultimate does)"},
        {"c.mp4", "mp4v", "a video whose codec is 'mp4v' (H.264, ProRes and DNxHD/DNxHR were taught)"},
        {"c.mp4", "apch", "a ProRes 422 HQ video in a .mp4 file (taught in a .mov)"},
        {"c.mov", "apch", ""},
        {"c.m4v", "avc3", ""},
        {"c.mov", "VC-3", "a VC-3 video outside an MXF"},
        {"c.mxf", "AVdn", "an MXF video of another codec than DNxHD/DNxHR (its coding label AVdn; DNx in MXF was taught)"},
        {"c.mxf", "avdn", "a video whose codec is 'avdn' (H.264, ProRes and DNxHD/DNxHR were taught)"},
        {"c.mxf", "VC-3", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(addvideo::kind_refused(c.path, c.codec).value_or(""), c.want) << c.path;
    // kind_refused sees the path and the codec, while the operational pattern is known once the
    // file was read, so info_refused judges it. Changing the pattern alone lifts the refusal
    // below, which shows that the made-up 32-byte ids play no part in it. A movie without a
    // pattern passes as well.
    Facts mxf{"VC-3", 25, 250, 1920, 1080, "OP-Atom", Bytes(32, 'a'), Bytes(32, 'b')};
    EXPECT_EQ(addvideo::info_refused("m.mxf", mxf).value_or(""),
              "an MXF of operational pattern OP-Atom (Pro Tools Studio shows no picture for an OP-Atom one, its own import too; "
              "OP1a was taught)");
    mxf.pattern = "OP1a";
    EXPECT_FALSE(addvideo::info_refused("m.mxf", mxf));
    EXPECT_FALSE(addvideo::info_refused("m.mp4", Facts{"avc1", 25, 250, 1280, 720, {}, {}, {}}));
}

TEST(AddvideoAcceptance, ReadsFactsByExtensionAndWordsEveryFailureAsUnread) {
    // The readers are replaced by stubs, so none of the paths has to exist. The MXF stub answers
    // and the MP4 stub throws, which tells from the outcome which of them was chosen.
    addvideo::MovieReaders readers;
    readers.mp4 = [](const std::string&) -> Facts { throw std::runtime_error("no moov box (not an MP4 or QuickTime video file)"); };
    readers.mxf = [](const std::string&) { return Facts{"VC-3", 25, 1, 1, 1, "OP1a", {}, {}}; };
    EXPECT_EQ(addvideo::movie_info("a/B.MXF", readers).codec, "VC-3");
    // An .avi goes to the MP4 reader too: movie_info does not judge extensions, as that is
    // kind_refused's part. A runtime_error must come out as MovieUnread with its text unchanged;
    // another type would pass the catch and fail the test.
    for (const char* path : {"a.m4v", "a.mov", "a.avi"}) {
        try {
            addvideo::movie_info(path, readers);
            ADD_FAILURE() << path;
        } catch (const addvideo::MovieUnread& e) {
            EXPECT_STREQ(e.what(), "no moov box (not an MP4 or QuickTime video file)");
        }
    }
}

TEST(AddvideoRates, FractionsAndStoredRates) {
    using F = std::optional<std::pair<std::int64_t, std::int64_t>>;
    // The fraction is not reduced: 25 is 25000/1000, the form the log shows. A rate need not be
    // exact, and 25.0000004, off by 0.0000004, still counts as 25.
    EXPECT_EQ(addvideo::rate_fraction(25.0), F({25000, 1000}));
    EXPECT_EQ(addvideo::rate_fraction(25.0000004), F({25000, 1000}));
    EXPECT_EQ(addvideo::rate_fraction(24000.0 / 1001), F({24000, 1001}));
    EXPECT_EQ(addvideo::rate_fraction(23.976024), F({24000, 1001}));
    EXPECT_EQ(addvideo::rate_fraction(30000.0 / 1001), F({30000, 1001}));
    // Rounded rates are too far off: 29.97 lies about 0.00003 below 30000/1001 and 23.976 about
    // 0.000024 below 24000/1001. They yield no fraction, where 23.976024 above, off by about
    // 0.00000002, does.
    EXPECT_EQ(addvideo::rate_fraction(29.97), F());
    EXPECT_EQ(addvideo::rate_fraction(23.976), F());
    EXPECT_EQ(addvideo::rate_fraction(12.5), F());
    // The doubles are compared exactly on purpose. The stored rate is 30 / 1.001, whose last
    // digits differ from those of 30000.0 / 1001, so a rate worked out the other way would not
    // match byte for byte.
    EXPECT_EQ(addvideo::pt_rate(30000.0 / 1001), 29.970029970029973);
    EXPECT_EQ(common::num_text(addvideo::pt_rate(30000.0 / 1001)), "29.970029970029973");
    EXPECT_EQ(addvideo::pt_rate(60000.0 / 1001), 59.940059940059946);
    EXPECT_EQ(addvideo::pt_rate(24000.0 / 1001), 24000.0 / 1001);
    EXPECT_EQ(addvideo::pt_rate(23.976024), 23.976023976023978);
    // A rate near a whole number is kept as given, although rate_fraction takes it for 25000/1000;
    // the same goes for a rate that matches no fraction.
    EXPECT_EQ(addvideo::pt_rate(25.0000004), 25.0000004);
    EXPECT_EQ(addvideo::pt_rate(29.97), 29.97);
}

TEST(AddvideoIdentity, GuidOrderAndUmids) {
    // The first four bytes are reversed as one group, then two groups of two: 00112233 becomes
    // 33221100, 4455 becomes 5544 and 6677 becomes 7766. In a UMID the last eight bytes stay in
    // their order.
    EXPECT_EQ(common::hex(addvideo::guid_order(common::unhex("0011223344556677"))), common::hex(common::unhex("3322110055447766")));
    // The byte at index 12 is the length: 0x13 is 19, the number of bytes after it in a UMID of
    // 32. pt_umid reorders the second half of 16 bytes.
    Bytes u = common::unhex("060a2b340101010101010f0013000000") + common::unhex("0102030405060708090a0b0c0d0e0f10");
    EXPECT_EQ(common::hex(addvideo::pt_umid(u).substr(16)), common::hex(common::unhex("0403020106050807090a0b0c0d0e0f10")));
    u[12] = '\x12';
    EXPECT_EQ(refusal([&] { addvideo::pt_umid(u); }), "a UMID of 32 bytes, length byte b'\\x12'");
    // Twelve bytes end just before the length byte, so the message shows it as empty. The length
    // has to be taken without reading past the end.
    EXPECT_EQ(refusal([&] { addvideo::pt_umid(u.substr(0, 12)); }), "a UMID of 12 bytes, length byte b''");

    addvideo::Template t = addvideo::template_();
    Block* b1002 = blocks::kids(t.blocks[7].get(), 0x1002)[0];
    // Taken before mxf_labels runs, as that call edits the 0x1002 in place; the 0x4301 inside it
    // must come out byte for byte the same.
    const Bytes before4301 = templatelib::emit(*blocks::kids(b1002, 0x4301)[0]);
    Facts f{"VC-3", 25, 250, 1920, 1080, "OP1a", common::unhex("060a2b340101010101010f0013000000") + Bytes(16, '\x11'),
            common::unhex("060a2b340101010101010f0013000000") + common::unhex("0011223344556677") + Bytes(8, '\x22')};
    addvideo::mxf_labels(b1002, f, "t");
    const Bytes a(b1002->parts[0].raw()->data), b(b1002->parts[2].raw()->data);
    // The expected run is 40 bytes, 16 + 1 + 8 + 1 + 8 + 6, with 0011223344556677 in its reordered
    // form. The zeros are built with Bytes(n, '\0') because a string literal would end at its
    // first zero.
    EXPECT_EQ(common::hex(a), common::hex(Bytes(16, '\0') + "\x03" + Bytes(8, '\0') + "\x2a" + common::unhex("3322110055447766") +
                                          Bytes(6, '\0')));
    EXPECT_EQ(b.substr(16, 32), addvideo::pt_umid(*f.material_umid));
    EXPECT_EQ(b.substr(48, 32), addvideo::pt_umid(*f.source_umid));
    EXPECT_EQ(templatelib::emit(*blocks::kids(b1002, 0x4301)[0]), before4301);
    // A second call on the same block is refused, since the first has turned it from the .mp4's
    // form into the MXF's. This check must therefore stay last.
    EXPECT_EQ(refusal([&] { addvideo::mxf_labels(b1002, f, "t"); }), "t: 0x1002 is not the .mp4's form the template holds");
}

// ---- clip records -------------------------------------------------------------------------------

TEST(AddvideoClips, RecordsInBothFormsReadBack) {
    // The count of bytes a value needs without leading zeros: none for 0, one up to 255, two up to
    // 65535. The clip records store such counts in their head bytes.
    for (auto [v, n] : std::vector<std::pair<std::uint64_t, int>>{{0, 0}, {1, 1}, {255, 1}, {256, 2}, {65535, 2}, {65536, 3}})
        EXPECT_EQ(addvideo::nbytes(v), n) << v;
    addvideo::Template t = addvideo::template_();
    const Bytes tpl(blocks::kids(t.blocks[6].get(), 0x2628)[0]->parts[0].raw()->data);
    // Skips the 4-byte length, the 15 letters of "Sorvant Video 1", and 6 bytes: five head bytes
    // and the length 250 in one byte. What remains ends with the 16-byte id, and clip_record must
    // rebuild the template's record from these pieces.
    const Bytes rest = tpl.substr(4 + 15 + 6);
    const Bytes cid = tpl.substr(tpl.size() - 16);
    EXPECT_EQ(addvideo::clip_record(rest, "Sorvant Video 1", 0, 250, 250, cid), tpl);
    struct Case {
        std::int64_t off, len, frames;
        const char* head;  // the five head bytes and the values after them
    };
    // Read the last case as 01 22 10 22 08: the high half of the second byte says the offset 300
    // takes two bytes (2c01), that of the third says the length 50 takes one (32). The fourth
    // stands for the offset twice more, and 08 for the eight ff bytes. A whole clip starts with 00
    // and has no such tail. A length of 0 still takes one byte, as the first case shows.
    const Case cases[] = {
        {0, 0, 0, "000210000000"},
        {0, 300, 300, "00022000002c01"},
        {0, 100, 250, "010210000864ffffffffffffffff"},
        {300, 50, 400, "01221022082c01322c012c01ffffffffffffffff"},
    };
    for (const Case& c : cases) {
        // The name "c" takes 4 + 1 bytes, so the head bytes start at 5.
        const Bytes r = addvideo::clip_record(rest, "c", c.off, c.len, c.frames, cid);
        const std::string h = common::unhex(c.head);
        EXPECT_EQ(common::hex(r.substr(5, h.size())), common::hex(h)) << c.off << " " << c.len;
        EXPECT_EQ(addvideo::read_clip(r), (Clip{"c", c.off, c.len}));
    }
    const Bytes part = addvideo::clip_record(rest, "c", 300, 50, 400, cid);
    // Each cut ends in another part of the record: 8 bytes leave three of the five head bytes, 12
    // leave two bytes of the values, and 3 end inside the name's length. In the last case no name
    // is known yet, so the message has none.
    EXPECT_EQ(refusal([&] { addvideo::read_clip(part.substr(0, 8)); }), "video clip b'c': the record ends before its head bytes");
    EXPECT_EQ(refusal([&] { addvideo::read_clip(part.substr(0, 12)); }), "video clip b'c': the record ends before its values");
    EXPECT_EQ(refusal([&] { addvideo::read_clip(part.substr(0, 3)); }), "a string length runs past its run");
}

TEST(AddvideoClips, MovieRecordsHoldSortedPlacementsAndDrawnIds) {
    sorvant_testing::TempDir dir;
    const std::string mov = dir.path() + "/clip.mp4";
    // The content is no movie: movie_records takes the rate, size and frames from the facts it is
    // given.
    common::write_file(mov, "movie");
    addvideo::Values V = values(0);
    V.clips = {{"clip", 0, 250}, {"clip-01", 10, 50}, {"clip", 0, 250}};
    // Each pair is a start and a clip's index, given out of order. The records must be sorted by
    // start and then by clip, and are read back below with the clip first: (0, 0), (0, 100), (1,
    // 100).
    V.placed = {{100, 1}, {0, 0}, {100, 0}};
    const Facts f{"avc1", 30000.0 / 1001, 300, 1920, 1080, {}, {}, {}};
    addvideo::Template t = addvideo::template_();
    const addvideo::Records r = addvideo::movie_records(t.blocks, V, f, mov, 3, "t");
    const Bytes head(r.b1053->parts[0].raw()->data);
    EXPECT_EQ(head, blocks::mkstr("Pic") + p32(3));
    std::vector<std::pair<std::uint32_t, std::uint64_t>> placements;
    for (Block* p : blocks::kids(r.b1053.get(), 0x1051)) {
        const auto& d = blocks::kids(p, 0x104f)[0]->parts[0].raw()->data;
        placements.emplace_back(blocks::u32(d, 2), blocks::u32(d, 7));
    }
    EXPECT_EQ(placements, (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{0, 0}, {0, 100}, {1, 100}}));
    ASSERT_EQ(r.clips.size(), 3u);
    const auto cid = [&](std::size_t i) {
        const auto& d = blocks::kids(r.clips[i].get(), 0x2628)[0]->parts[0].raw()->data;
        return d.substr(d.size() - 16);
    };
    // Clips 0 and 2 are the same part of the movie under the same name and so share an id, while
    // clip 1 gets another.
    EXPECT_EQ(cid(0), cid(2));
    EXPECT_NE(cid(0), cid(1));
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(cid(i).find('\x5a'), Bytes::npos);
    const Bytes d52(r.b1005->parts.back().raw()->data);
    EXPECT_EQ(blocks::u32(d52, 8), 300u);
    // The height comes before the width in this record, the reverse of their order in Facts.
    EXPECT_EQ(blocks::u16(d52, 24), 1080u);
    EXPECT_EQ(blocks::u16(d52, 26), 1920u);
    double rate = 0;
    // The rate is copied out because the bytes need not be aligned for a double. This relies on
    // the machine's byte order being that of the record.
    std::memcpy(&rate, d52.data(), 8);
    EXPECT_EQ(rate, 30 / 1.001);
    EXPECT_EQ(d52.substr(36).find('\x5a'), Bytes::npos);

    addvideo::Template t2 = addvideo::template_();
    // A start is stored in 32 bits, so 2 to the power of 40 must be refused, not cut to its low
    // bits. The int64_t is needed for the shift itself, as an int is too narrow for it.
    V.placed = {{std::int64_t{1} << 40, 0}};
    EXPECT_EQ(refusal([&] { addvideo::movie_records(t2.blocks, V, f, mov, 1, "t"); }), "t: a start of 1099511627776 frames");
}

// ---- the adder ----------------------------------------------------------------------------------

Bytes empty48() {
    static const Bytes raw = common::read_file(std::string(QUORVEL_BIN) + "/sorvant_empty_48k24.zud");
    return raw;
}

const Bytes& two_tracks() {
    // Built at the first call and shared by reference afterwards, so a test has to work on the
    // sessions add_video returns and leave this one alone.
    static const Bytes raw = addtracks::add_tracks(empty48(), {{"Kick", 1}, {"Snare", 1}}).first;
    return raw;
}

// A movie of MP4 boxes in Song/Video Files of a scratch folder: one video track of the facts'
// codec, size, rate (25, 24 or 30000 / 1001) and frames.
struct Movie {
    sorvant_testing::TempDir dir;
    std::string path;
    explicit Movie(Facts f = Facts{"avc1", 25, 250, 1280, 720, {}, {}, {}}, const std::string& name = "clip.mp4") {
        fs::create_directories(dir.path() + "/Song/Video Files");
        path = dir.path() + "/Song/Video Files/" + name;
        // Ticks per second and ticks per frame: 12800 / 512 is 25 and 24000 / 1000 is 24. Any
        // other rate in the facts is written as 30000 / 1001, so a new rate needs a branch here.
        const auto [scale, ticks] = f.fps == 25 ? std::pair{12800u, 512u} : f.fps == 24 ? std::pair{24000u, 1000u} : std::pair{30000u, 1001u};
        // In ticks: 250 frames of 512 are 128000, ten seconds at 12800. The cast comes first so
        // that the product is made in 64 bits.
        const std::uint64_t duration = static_cast<std::uint64_t>(f.frames) * ticks;
        common::write_file(path, movie_testing::mp4(scale, duration,
                                                    movie_testing::video_trak(scale, ticks, duration, static_cast<std::uint16_t>(f.width),
                                                                              static_cast<std::uint16_t>(f.height), f.codec)));
    }
};

// Placements with a start alone; the empty offset and length stand for the whole video.
std::vector<Placement> whole(std::initializer_list<std::int64_t> starts) {
    std::vector<Placement> out;
    for (auto s : starts) out.push_back(Placement{s, std::nullopt, std::nullopt});
    return out;
}

TEST(AddvideoAdd, AFirstAndASecondVideoTrackReadBack) {
    Movie m;
    const auto [one, log] = addvideo::add_video(two_tracks(), "Pic", m.path, {{0, {}, {}}, {100, 10, 50}});
    // n is the number of tracks the session held before, so the new track is the third and has
    // index 2.
    EXPECT_EQ(log.n, 2);
    ASSERT_GE(log.changed.size(), 4u);
    EXPECT_EQ(log.changed[0], "0x2519 name list: the picture rate 25.0, count 2 -> 3, one 30-byte entry appended");
    const std::string all = common::join(log.changed, "\n");
    EXPECT_NE(all.find("0x270a, the session's video format: 1280x720 at 25000/1000 (format 08, 08)"), std::string::npos) << all;
    // The path tree: the movie's folder, the file, the volume, then each folder above the movie's.
    std::size_t folders = 0;
    // For a movie in /tmp/x/Song/Video Files this counts 4 folders, and the log then says 6
    // entries: the folders, the file and the volume. Counting them here keeps the test free of
    // where the scratch folder lies.
    for (const auto& c : fs::path(m.path).parent_path().relative_path()) folders += !c.empty();
    EXPECT_NE(all.find(common::cfmt("the video file clip.mp4: 250 frames at 25.0 fps, 1280 x 720; its path tree (%zu entries), "
                                    "file record, clip and 2 placement(s) at [(0, 0, 250), (100, 10, 50)]",
                                    folders + 2)),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("clips added to the clip list: clip-01 (frames 10 to 60)"), std::string::npos) << all;
    EXPECT_EQ(log.changed.back().rfind("offset index: ", 0), 0u);
    // The video track is read where video tracks are taught, and only there.
    EXPECT_EQ(lists_read(one, addvideo::taught()), "(none)");
    EXPECT_EQ(lists_read(one, tracklists::Kinds()),
              "track 3 b'Pic' is of kind 0008: not one this tool was taught (audio, aux, master, MIDI)");
    const auto tracks = addvideo::read(one);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].name, "Pic");
    EXPECT_EQ(tracks[0].movie, (std::pair<double, std::uint32_t>{25.0, 250}));
    EXPECT_EQ(tracks[0].placements, (std::vector<Placement>{{0, {}, {}}, {100, 10, 50}}));
    // The same request writes the same session.
    EXPECT_EQ(addvideo::add_video(two_tracks(), "Pic", m.path, {{0, {}, {}}, {100, 10, 50}}).first, one);

    // The starts are given as 500, then 0. The log keeps the order of the request, but the session
    // stores them sorted, so read returns the one at 0 first. The new clip is clip-02 because the
    // first track's clip-01 is in the list already.
    const auto [two, log2] = addvideo::add_video(one, "Pic 2", m.path, {{500, {}, {}}, {0, 20, 30}});
    const std::string all2 = common::join(log2.changed, "\n");
    EXPECT_NE(all2.find("0x270a, the session's video format: as the first video track set it"), std::string::npos) << all2;
    EXPECT_NE(all2.find("video track 2 of the video file clip.mp4 (its file record and clips shared), its picture NOT playing; 2 "
                        "placement(s) at [(500, 0, 250), (0, 20, 30)]"),
              std::string::npos)
        << all2;
    EXPECT_NE(all2.find("clips added to the clip list: clip-02 (frames 20 to 50)"), std::string::npos) << all2;
    const auto both = addvideo::read(two);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].placements, (std::vector<Placement>{{0, 20, 30}, {500, {}, {}}}));
    EXPECT_EQ(both[0].placements, tracks[0].placements);
}

TEST(AddvideoAdd, TheSessionsFirstTrack) {
    Movie m(Facts{"avc1", 24, 250, 1280, 720, {}, {}, {}});
    const auto [out, log] = addvideo::add_video(empty48(), "Pic", m.path, whole({50}));
    const std::string all = common::join(log.changed, "\n");
    EXPECT_NE(all.find("first track: 0x201f +48 u32 5 -> ffffffff"), std::string::npos) << all;
    EXPECT_NE(all.find("0x270a, the session's video format: NOT written (the video's size and rate, 1280x720 at 24.0 fps, were not "
                       "measured): Pro Tools shows the video track at the session's own format"),
              std::string::npos)
        << all;
    EXPECT_EQ(all.find("clips added"), std::string::npos);
    EXPECT_EQ(addvideo::read(out), (std::vector<addvideo::VideoTrack>{{"Pic", std::pair<double, std::uint32_t>{24.0, 250}, whole({50})}}));
}

TEST(AddvideoAdd, RefusesWhatWasNotTaught) {
    Movie m;
    const Bytes& raw = two_tracks();
    const auto add = [&](const Bytes& in, const Bytes& name, const std::vector<Placement>& starts) {
        return refusal([&] { addvideo::add_video(in, name, m.path, starts); });
    };
    // The input is no session at all, yet the refusal is about the placements: they are checked
    // before the session is read.
    EXPECT_EQ(add(Bytes("not a session"), "V", {}), "no placement");
    EXPECT_EQ(add(raw, "V", {{0, 0, 251}}), "a placement of 251 frames from frame 0 of a video of 250");
    EXPECT_EQ(add(raw, "V", {{0, 10, 0}}), "a placement of 0 frames from frame 10 of a video of 250");
    // Frames 200 to 250 end exactly with the video, so this is the last part that fits; one frame
    // more would be refused as above.
    EXPECT_EQ(add(raw, "V", {{0, 200, 50}}), "(none)");
    EXPECT_EQ(add(raw, "Kick", whole({0})), "IN already has a track named b'Kick'");
    EXPECT_EQ(add(raw, "", whole({0})), "name length or track count out of range");
    EXPECT_EQ(add(raw, Bytes(256, 'x'), whole({0})), "name length or track count out of range");
    EXPECT_EQ(add(raw, Bytes(255, 'x'), whole({0})), "(none)");
    EXPECT_EQ(refusal([&] { addvideo::add_video(raw, "V", m.dir.path() + "/clip.avi", whole({0})); }),
              "the video file " + m.dir.path() + "/clip.avi is a .avi video file (.mp4, .mov, .m4v and .mxf were taught)");
    const Bytes one = addvideo::add_video(raw, "Pic", m.path, whole({0})).first;
    {
        Movie other(Facts{"avc1", 25, 250, 1280, 720, {}, {}, {}}, "b.mp4");
        EXPECT_EQ(refusal([&] { addvideo::add_video(one, "V", other.path, whole({0})); }),
                  "IN's video tracks play another video file than b.mp4 (two video files were not taught)");
    }
    {
        // The same movie in another folder is another file of the same name.
        Movie elsewhere;
        EXPECT_EQ(refusal([&] { addvideo::add_video(one, "V", elsewhere.path, whole({0})); }),
                  "IN's video tracks play another video file than clip.mp4 (two video files were not taught)");
    }
    {
        Movie longer(Facts{"avc1", 25, 300, 1280, 720, {}, {}, {}});
        const Bytes before = common::read_file(m.path);
        // Copying over the first movie keeps its path and name, so the frame count is what tells
        // the two apart. The old bytes are put back afterwards for the checks that follow.
        fs::copy_file(longer.path, m.path, fs::copy_options::overwrite_existing);
        EXPECT_EQ(refusal([&] { addvideo::add_video(one, "V", m.path, whole({0})); }),
                  "IN's video file of that name holds 250 frames, this one 300");
        common::write_file(m.path, before);
    }
    {
        Movie h265(Facts{"hvc1", 25, 250, 1280, 720, {}, {}, {}});
        EXPECT_EQ(refusal([&] { addvideo::add_video(raw, "V", h265.path, whole({0})); }),
                  "the video file " + h265.path + " is an H.265 video (Pro Tools Studio does not import H.265; Ultimate does)");
    }
    // Overwrites the movie with one that has no track, so no later check may read it. The last
    // line needs just the session in memory.
    common::write_file(m.path, movie_testing::mp4(1000, 10000, Bytes()));
    EXPECT_EQ(add(raw, "V", whole({0})), "the video file " + m.path + " was not read (no video track)");
    EXPECT_NE(lists_read(one, tracklists::Kinds()), "(none)");
}

TEST(AddvideoAdd, AnOlderSaveIsRefusedNotWritten) {
    // A Pro Tools 12 save: its strips' flag runs are not the ones taught.
    Movie m;
    const Bytes real = common::read_file(std::string(QUORVEL_TESTDATA) + "/protools/RegionTest.zud");
    EXPECT_EQ(refusal([&] { addvideo::add_video(real, "Pic", m.path, whole({50})); }),
              "strip 1: the flag runs of its 0x2015 are not the ones taught");
}

TEST(AddvideoAdd, TheSessionsPictureRateIsTheMoviesOrNone) {
    const Facts ntsc{"avc1", 30000.0 / 1001, 300, 1920, 1080, {}, {}, {}};
    Movie m(ntsc);
    const auto [one, log] = addvideo::add_video(two_tracks(), "Pic", m.path, whole({0}));
    EXPECT_NE(common::join(log.changed, "\n").find("1920x1080 at 30000/1001 (format 0f, 0f)"), std::string::npos);
    // The stored rate, 30 / 1.001, is taken for a second track of the movie whose rate is 30000 / 1001.
    EXPECT_EQ(addvideo::read(one)[0].movie->first, 30 / 1.001);
    EXPECT_EQ(addvideo::read(addvideo::add_video(one, "Pic 2", m.path, whole({0})).first).size(), 2u);
    // The movie's file at another rate.
    Movie pal(Facts{"avc1", 25, 300, 1920, 1080, {}, {}, {}});
    // Same path, size and 300 frames as before, so the rate is the one difference and the refusal
    // must come from it.
    fs::copy_file(pal.path, m.path, fs::copy_options::overwrite_existing);
    EXPECT_EQ(refusal([&] { addvideo::add_video(one, "Pic 2", m.path, whole({0})); }),
              "the session's picture rate is 29.970029970029973 already");
}

TEST(AddvideoAdd, KeepsTheTaughtStateItFound) {
    Movie m;
    // Runs once with plain kinds and once with kinds that know video already, as add_video must
    // work from either. The session cut to 40 bytes checks that a failing run refuses in both
    // cases too.
    for (const tracklists::Kinds& kinds : {tracklists::Kinds(), addvideo::taught()}) {
        const Bytes one = addvideo::add_video(two_tracks(), "Pic", m.path, whole({0}), kinds).first;
        EXPECT_EQ(lists_read(one, addvideo::taught(kinds)), "(none)");
        EXPECT_NE(refusal([&] { addvideo::add_video(empty48().substr(0, 40), "Pic", m.path, whole({0}), kinds); }), "(none)");
    }
}

// ---- the reader and the tool ------------------------------------------------------------------

TEST(AddvideoTool, AddsReadsAndRefusesToWriteOverItsInput) {
    Movie m;
    const std::string in = m.dir.path() + "/in.zud", out = m.dir.path() + "/out.zud";
    common::write_file(in, two_tracks());
    auto r = tool_testing::run_printing(addvideo::main, "addvideo", {"--read", in});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // The list of starts may hold spaces and plus signs; "0, 250,+500" reads back as 0, 250 and
    // 500.
    r = tool_testing::run_printing(addvideo::main, "addvideo", {in, out, "Pic", m.path, "0, 250,+500"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(tool_testing::first_line(r.out), "0x2519 name list: the picture rate 25.0, count 2 -> 3, one 30-byte entry appended");
    r = tool_testing::run_printing(addvideo::main, "addvideo", {"--read", out});
    EXPECT_EQ(r.out, "  video track 'Pic': video file at 25.0 fps, 250 frames; placements [0, 250, 500]\n");
    const Bytes written = common::read_file(out);
    r = tool_testing::run_printing(addvideo::main, "addvideo", {in, out, "Pic", m.path, "0"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "refusing to write over " + out + "\n");
    EXPECT_EQ(common::read_file(out), written);
    const std::string link = m.dir.path() + "/link.zud";
    fs::create_symlink(in, link);
    const Bytes kept = common::read_file(in);
    // The source is recognised by its own path, through a link, and under a name that differs in
    // case alone, which on some file systems is the same file. The last is refused even where no
    // such file exists.
    for (const std::string& to : {in, link, m.dir.path() + "/IN.zud"}) {
        r = tool_testing::run_printing(addvideo::main, "addvideo", {in, to, "Pic", m.path, "0"});
        EXPECT_EQ(r.status, 2) << to;
        EXPECT_EQ(r.out, "refusing to write over the source\n") << to;
    }
    EXPECT_EQ(common::read_file(in), kept);
    // A gap in the list of starts leaves main as an exception, not as a status, and it must do so
    // before the output file is made.
    EXPECT_THROW(tool_testing::run_printing(addvideo::main, "addvideo", {in, m.dir.path() + "/x.zud", "Pic", m.path, "0,,500"}),
                 std::invalid_argument);
    EXPECT_FALSE(fs::exists(m.dir.path() + "/x.zud"));
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{{"--read"}, {"--read", in, "x"}, {"--x", in}})
        EXPECT_EQ(tool_testing::run_printing(addvideo::main, "addvideo", words).status, 2);
}

}  // namespace
