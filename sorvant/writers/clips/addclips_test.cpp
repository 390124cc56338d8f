#include "sorvant/writers/clips/addclips.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "sorvant/files/audiohead.hpp"
#include "sorvant/files/filestat.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/writers/clips/addalts.hpp"
#include "sorvant/writers/clips/addclip_template.hpp"
#include "sorvant/writers/clips/addclips_template.hpp"
#include "sorvant/writers/clips/setelastic.hpp"
#include "container/testing/testing_session.hpp"

namespace {

using addclips::PartSpec;
using blocks::Refuse;
using common::Bytes;
using common::unhex;
using testing_session::blk;

template <class F>
std::string refusal(F&& f) {
    try {
        f();
    } catch (const Refuse& e) {
        return e.what();
    }
    return "(no refusal)";
}

// ---- the part template ---------------------------------------------------------------------

TEST(PartTemplate, HoldsThe293BytesOfItsDigest) {
    const auto& item = addclips_template::PART;
    std::string text;
    for (auto piece : item.b64) text += piece;
    const Bytes bytes = templatelib::unpack(text);
    EXPECT_EQ(item.ctype, 0x2629);
    EXPECT_EQ(bytes.size(), 293u);
    EXPECT_EQ(item.size, 293u);
    EXPECT_EQ(common::sha256_hex(bytes), "5afaad63c0f88e038adb4ee5eeda3ba22189415869ab5093e30a4d5d7615fa2f");
    EXPECT_EQ(item.digest, "5afaad63c0f88e038adb4ee5eeda3ba22189415869ab5093e30a4d5d7615fa2f");
    // The 48-byte run: file number, then 1.0, 1.0 at +6 and ff at +22, the GUID at +23.
    EXPECT_EQ(bytes.substr(104, 24), unhex("00 00 00 00 00 00 00 00 80 3f 00 00 80 3f 00 00 00 00 00 00 00 00 ff 0e"));
}

// ---- clip header values -------------------------------------------------------------------

TEST(ClipValues, WidthsAndWrittenForms) {
    EXPECT_EQ(addclips::width(0), 0);
    EXPECT_EQ(addclips::width(255), 1);
    EXPECT_EQ(addclips::width(256), 2);
    EXPECT_EQ(addclips::width(~std::uint64_t{0}), 8);
    struct Case {
        bool autoclip;
        std::uint64_t offset, length;
        const char* hex;
    };
    const Case cases[] = {
        {false, 12345, 30011, "00 20 20 22 08 39 30 3b 75 39 30 39 30"},
        {false, 0, 200, "00 00 10 00 08 c8"},
        {true, 0, 200, "01 00 10 00 08 c8"},
        {false, 256, ~std::uint64_t{0}, "00 20 80 22 08 00 01 ff ff ff ff ff ff ff ff 00 01 00 01"},
    };
    for (const auto& c : cases) {
        const Bytes b = addclips::mk_point(c.autoclip, c.offset, c.length, c.offset, c.offset);
        EXPECT_EQ(b, unhex(c.hex) + addclips::NO_SYNC) << c.hex;
        const Bytes run = blocks::mkstr("x") + b + "tail";
        const auto pt = addclips::read_point(run, 5);
        EXPECT_EQ(pt.head, b.substr(0, 5));
        EXPECT_EQ(pt.values, (std::vector<std::uint64_t>{c.offset, c.length, c.offset, c.offset}));
        EXPECT_EQ(pt.sync, addclips::NO_SYNC);
        EXPECT_EQ(pt.end, run.size() - 4);
    }
    EXPECT_EQ(refusal([] { addclips::mk_point(false, 5, 0, 5, 5); }), "a value after a clip's name does not fit");
}

TEST(ClipValues, ReadingIsLenientButNeverPastTheRun) {
    // A whole-file clip: no sync point; low nibbles of H1 and H2 are not read.
    const auto whole = addclips::read_point(unhex("00 0f 3f 00 00 f1 49 02"), 0);
    EXPECT_EQ(whole.values, (std::vector<std::uint64_t>{0, 150001, 0, 0}));
    EXPECT_TRUE(whole.sync.empty());
    EXPECT_EQ(whole.end, 8u);
    struct Bad {
        const char* hex;
        const char* why;
    };
    const Bad bad[] = {
        {"00 20 20", "a 0x2628 ends inside the five bytes after its name"},
        {"00 20 20 22 08 39 30 3b", "a 0x2628 ends inside its values"},
        {"00 00 10 00 08 c8 ff ff", "a 0x2628 ends inside its sync point"},
        // Nine bytes of length with a high byte set: wider than any field holds.
        {"00 00 90 00 00 01 00 00 00 00 00 00 00 01", "a 0x2628 holds a value wider than 8 bytes: not taught"},
    };
    for (const auto& b : bad) EXPECT_EQ(refusal([&] { addclips::read_point(unhex(b.hex), 0); }), b.why) << b.hex;
    // Nine bytes whose high byte is 0 still read.
    EXPECT_EQ(addclips::read_point(unhex("00 00 90 00 00 05 00 00 00 00 00 00 00 00"), 0).values[1], 5u);
}

// ---- PART arguments ---------------------------------------------------------------------------

TEST(PartGrammar, Forms) {
    struct Case {
        const char* text;
        PartSpec want;
    };
    const Case cases[] = {
        {"A=12345+30011@20011", {"A", 12345, 30011, {20011}}},
        {"A=12345+30011", {"A", 12345, 30011, {}}},
        {"A=12345+30011@", {"A", 12345, 30011, {}}},
        {"B=70007+70003@100003,170006,100003", {"B", 70007, 70003, {100003, 170006, 100003}}},
        {"x=y=0+200", {"x=y", 0, 200, {}}},
        {"A=0+0", {"A", 0, 0, {}}},
        {"A=0+200@9223372036854775807,007", {"A", 0, 200, {9223372036854775807, 7}}},
    };
    for (const auto& c : cases) {
        addclips::Registries reg;
        EXPECT_EQ(addclips::parse_part(c.text, reg), c.want) << c.text;
        EXPECT_TRUE(reg.stretch.empty() && reg.inner.empty() && reg.pitch.empty()) << c.text;
    }
}

TEST(PartGrammar, StretchNodesAndPitchGoToTheRegistries) {
    addclips::Registries reg;
    EXPECT_EQ(addclips::parse_part("S=0+48000~96000@0", reg), (PartSpec{"S", 0, 48000, {0}}));
    addclips::parse_part("W=0+48000~96000~24000/12000~72000/36000@0", reg);
    addclips::parse_part("P=0+48000~96000^-2.5@0", reg);
    EXPECT_EQ(reg.stretch, (std::map<Bytes, std::int64_t>{{"P", 96000}, {"S", 96000}, {"W", 96000}}));
    EXPECT_EQ(reg.inner.at("S"), addclips::Nodes{});
    EXPECT_EQ(reg.inner.at("W"), (addclips::Nodes{{24000, 12000}, {72000, 36000}}));
    EXPECT_EQ(reg.pitch, (std::map<Bytes, std::pair<std::int64_t, std::int64_t>>{{"P", {-2, -50}}}));
    // Another run's registries start empty.
    addclips::Registries next;
    EXPECT_TRUE(next.stretch.empty() && next.inner.empty() && next.pitch.empty());
}

TEST(PartGrammar, Refusals) {
    const std::string general = "a PART is NAME=START+LENGTH[@POSITION[,POSITION...]]: ";
    struct Case {
        const char* text;
        std::string why;
    };
    const Case cases[] = {
        {"A0+200", general + "'A0+200'"},
        {"=0+200", general + "'=0+200'"},
        {"A=0", general + "'A=0'"},
        {"A=+200", general + "'A=+200'"},
        {"A=0+", general + "'A=0+'"},
        {"A=0+200@1,,2", general + "'A=0+200@1,,2'"},
        {"A=0+200@1,", general + "'A=0+200@1,'"},
        {"A=-1+200", general + "'A=-1+200'"},
        {"A=0+2x", general + "'A=0+2x'"},
        {"P=0+48000^2@0", "a PART with a pitch is a stretched one (NAME=START+LENGTH~PLAYED^SEMITONES): 'P=0+48000^2@0'"},
        {"P=0+48000^up@0", "a PART's pitch is ^SEMITONES: 'P=0+48000^up@0'"},
        {"P=0+48000~96000^inf@0", "a PART's pitch is ^SEMITONES: 'P=0+48000~96000^inf@0'"},
        {"S=0+48000~0@0", "a stretched PART is NAME=START+LENGTH~PLAYED[@POSITION...]: 'S=0+48000~0@0'"},
        {"S=0+48000~@0", "a stretched PART is NAME=START+LENGTH~PLAYED[@POSITION...]: 'S=0+48000~@0'"},
        {"W=0+48000~96000~24000@0", "a node of a warped PART is PLACE/FILESAMPLE: '24000'"},
        // Digits beyond 64 bits are refused, never wrapped.
        {"A=0+18446744073709551617@0", "a PART holds a number beyond 64 bits: 'A=0+18446744073709551617@0'"},
        {"A=0+200@99999999999999999999", "a PART holds a number beyond 64 bits: 'A=0+200@99999999999999999999'"},
        {"A=0+200@1,9223372036854775808", "a PART holds a number beyond 64 bits: 'A=0+200@1,9223372036854775808'"},
        // The form is refused before a number is.
        {"A=0+200@99999999999999999999,x", general + "'A=0+200@99999999999999999999,x'"},
        {"A=0+200~99999999999999999999", "a PART holds a number beyond 64 bits: 'A=0+200~99999999999999999999'"},
    };
    for (const auto& c : cases) {
        addclips::Registries reg;
        EXPECT_EQ(refusal([&] { addclips::parse_part(c.text, reg); }), c.why) << c.text;
    }
}

// ---- clip list reader ---------------------------------------------------------------------------

// A clip entry: its header run (name, values, 39 bytes, GUID), a 48-byte run of file number fileno.
Bytes entry(const Bytes& name, const Bytes& values, std::uint32_t fileno, char g, const Bytes& map = "") {
    const Bytes tail39 = unhex("fe ff 00 00 00 00 ff ff 04 00 04 00") + Bytes(21, '\0') + unhex("ff ff ff ff 00 00");
    Bytes head = blocks::mkstr(name) + values;
    if (map.empty()) head = blk(0x2628, head + tail39 + Bytes(16, g), 5);
    else head = blk(0x2628, head + tail39.substr(0, 3) + "\x01" + map + tail39.substr(4) + Bytes(16, g), 5);
    Bytes r48 = testing_session::le32b(fileno) + Bytes(44, '\0');
    return blk(0x2629, head + r48 + blk(0x4403, Bytes(3, '\0')) + Bytes(104, '\0'), 11);
}

TEST(ClipList, ReadsEntriesInListOrder) {
    const Bytes map2 = blk(0x2636, setelastic::map_block(12345, 30011, 48000)->parts[0].raw()->data);
    auto m3 = setelastic::map_block(0, 48000, 96000, {{12000, 30000}});
    Bytes bad = m3->parts[0].raw()->data;
    bad[25] = 1;
    const Bytes body = testing_session::le32b(4) +
                       entry("Audio 1", unhex("00 00 30 00 00 f1 49 02"), 0, 'a') +
                       entry("Part A", addclips::mk_point(false, 12345, 30011, 12345, 12345), 0, 'b', map2) +
                       entry("W", addclips::mk_point(true, 0, 48000, 0, 0), 1, 'c',
                             blk(0x2636, m3->parts[0].raw()->data)) +
                       entry("X", addclips::mk_point(false, 0, 48000, 0, 0), 2, 'd', blk(0x2636, bad));
    auto list = templatelib::parse_bytes(blk(0x262a, body), 0x262a);
    const auto clips = addclips::read_clips(*list);
    ASSERT_EQ(clips.size(), 4u);
    EXPECT_EQ(clips[0].name, "Audio 1");
    EXPECT_EQ(clips[0].head, unhex("00 00 30 00 00"));
    EXPECT_EQ(clips[0].length, 150001u);
    EXPECT_TRUE(clips[0].sync.empty());
    EXPECT_FALSE(clips[0].played);
    EXPECT_EQ(clips[0].guid, Bytes(16, 'a'));
    EXPECT_EQ(clips[1].offset, 12345u);
    EXPECT_EQ(clips[1].user, 12345u);
    EXPECT_EQ(clips[1].sync, addclips::NO_SYNC);
    EXPECT_EQ(clips[1].played, 48000);
    EXPECT_TRUE(clips[1].inner.empty());
    EXPECT_EQ(clips[1].guid, Bytes(16, 'b'));
    EXPECT_EQ(clips[2].head[0], 1);
    EXPECT_EQ(clips[2].fileno, 1u);
    EXPECT_EQ(clips[2].played, 96000);
    EXPECT_EQ(clips[2].inner, (addclips::Nodes{{12000, 30000}}));
    EXPECT_EQ(clips[3].played, -1);
    EXPECT_TRUE(clips[3].inner.empty());
    EXPECT_EQ(clips[3].guid, Bytes(16, 'd'));
    EXPECT_EQ(clips[3].blk, list->parts[4].block());
}

TEST(ClipList, RefusesForeignForms) {
    const Bytes count = testing_session::le32b(1);
    const Bytes good = entry("A", addclips::mk_point(false, 0, 200, 0, 0), 0, 'a');
    struct Case {
        Bytes body;
        const char* why;
    };
    const Case cases[] = {
        {count + blk(0x2628, ""), "0x262a holds something other than 0x2629 after its count"},
        {count + blk(0x2629, blk(0x4403, "xx"), 11), "a 0x2629 does not start with 0x2628"},
        {count + blk(0x2629, blk(0x2628, blk(0x4403, "xx"), 5), 11), "0x2628: part 0 is not a raw run"},
        {count + blk(0x2629, blk(0x2628, blocks::p32(9) + "abc", 5), 11), "a string runs past its run"},
        {count + blk(0x2629, blk(0x2628, blocks::mkstr("A") + "\x00\x10", 5), 11),
         "a 0x2628 ends inside the five bytes after its name"},
    };
    for (const auto& c : cases) {
        auto list = templatelib::parse_bytes(blk(0x262a, c.body), 0x262a);
        EXPECT_EQ(refusal([&] { addclips::read_clips(*list); }), c.why);
    }
    // Only the count: no clips. A record ending with its header: no file number.
    EXPECT_TRUE(addclips::read_clips(*templatelib::parse_bytes(blk(0x262a, count), 0x262a)).empty());
    auto short_entry = templatelib::parse_bytes(
        blk(0x262a, count + blk(0x2629, blk(0x2628, blocks::mkstr("A") + addclips::mk_point(false, 0, 200, 0, 0) +
                                                        Bytes(55, '\0'), 5) + "abc", 11)),
        0x262a);
    EXPECT_FALSE(addclips::read_clips(*short_entry).at(0).fileno);
    EXPECT_EQ(addclips::read_clips(*templatelib::parse_bytes(blk(0x262a, count + good), 0x262a)).at(0).fileno, 0u);
}

TEST(ClipList, ACountWhoseFirstByteIs5aIsNoBlock) {
    // 90 clips of block type 0 after the count 5a 00 00 00: read as a header, the count and
    // the first clip would make a block of 0x5a00 bytes, which this list is long enough to hold.
    Bytes body = testing_session::le32b(90);
    for (int k = 0; k < 90; ++k) body += blk(0x2629, blk(0x2628, blocks::mkstr("c") + Bytes(300, '\x01'), 0), 0);
    const Bytes plain = testing_session::session({blk(0x262a, body)});
    const ptxtree::Tree tree(plain);
    const ptxtree::Block* list = blocks::one_top(tree, 0x262a);
    ASSERT_TRUE(list->parts[0].is_raw());
    EXPECT_EQ(list->parts[0].raw()->data, testing_session::le32b(90));
    EXPECT_EQ(blocks::kids(list, 0x2629).size(), 90u);
}

// ---- sessions and audio files -----------------------------------------------------------------

namespace fs = std::filesystem;

using addclip_testing::empty48;
using addclip_testing::one_track;

struct Parsed {
    Bytes raw;
    Bytes plain;
    std::unique_ptr<ptxtree::Tree> tree;
    explicit Parsed(const Bytes& r) : raw(r), plain(ptxtree::unscramble(r)), tree(std::make_unique<ptxtree::Tree>(plain)) {}
};

using addclip_testing::wav24;

using sorvant_testing::TempDir;

// ---- invented ids ---------------------------------------------------------------------------------

TEST(Draw, SameInputsSameValuesAndEveryValueFree) {
    TempDir d;
    common::write_file(d / "Audio 1.wav", wav24(150001));
    const addclip::Wav w(d / "Audio 1.wav");
    Parsed s(one_track());
    const addclip::Sess S(*s.tree, s.plain);
    const std::vector<PartSpec> parts{{"B", 5, 6, {7}}, {"A", 1, 2, {3, 4}}};
    auto draw = [&](const Bytes& raw, std::vector<PartSpec> ps, std::vector<Bytes> taken = {}) {
        addclips::Draw dr(S, raw, w, "Audio 1", ps, taken);
        std::vector<Bytes> v;
        for (int k = 0; k < 3; ++k) {
            v.push_back(dr.guid());
            v.push_back(dr.save_id());
        }
        return v;
    };
    const auto v1 = draw(s.raw, parts);
    EXPECT_EQ(v1, draw(s.raw, {parts[1], parts[0]}));  // the parts enter the seed sorted
    EXPECT_NE(v1[0], draw(s.raw + "x", parts)[0]);
    EXPECT_NE(v1[0], draw(s.raw, {{"B", 5, 6, {8}}, parts[1]})[0]);  // and each part's positions
    std::set<Bytes> seen;
    for (std::size_t k = 0; k < v1.size(); ++k) {
        const Bytes& x = v1[k];
        EXPECT_TRUE(seen.insert(x).second);
        EXPECT_EQ(x.find('\x5a'), Bytes::npos);
        EXPECT_EQ(s.plain.find(x), Bytes::npos);
        if (k % 2 == 0) {
            ASSERT_EQ(x.size(), 16u);
            EXPECT_EQ(static_cast<std::uint8_t>(x[7]) >> 4, 4);
            EXPECT_EQ(static_cast<std::uint8_t>(x[8]) & 0xc0, 0x80);
        }
    }
    // Per-save ids: the newest save's A, and the first Bs above its B that IN does not use.
    std::pair<std::uint32_t, std::uint32_t> newest{0, 0};
    for (const auto& sv : S.saves) newest = std::max(newest, std::make_pair(sv.a, sv.b));
    const auto used = addclip::used_bs(s.plain, newest.first);
    std::uint32_t b = newest.second;
    for (int k : {1, 3}) {
        do ++b;
        while (used.count(b) || blocks::p32(b).find('\x5a') != Bytes::npos);
        EXPECT_EQ(v1[static_cast<std::size_t>(k)], templatelib::NEW_ID + blocks::p32(newest.first) + blocks::p32(b));
    }
    // A value handed in is never drawn.
    const auto v2 = draw(s.raw, parts, {v1[0], v1[1]});
    EXPECT_NE(v2[0], v1[0]);
    EXPECT_EQ(v2[0], v1[2]);
    EXPECT_EQ(v2[1], v1[3]);
}

// The per-save ids drawn after a file import use the Bs of IN's save ids the import read, and
// only a read under the A they are drawn under.
TEST(Draw, PerSaveIdsAfterAnImportUseItsReadOfIn) {
    TempDir d;
    common::write_file(d / "Audio 1.wav", wav24(150001));
    const addclip::Wav w(d / "Audio 1.wav");
    Parsed s(one_track());
    const addclip::Sess S(*s.tree, s.plain);
    const std::vector<PartSpec> parts{{"A", 1, 2, {3}}};
    std::pair<std::uint32_t, std::uint32_t> newest{0, 0};
    for (const auto& sv : S.saves) newest = std::max(newest, std::make_pair(sv.a, sv.b));
    const auto used = addclip::used_bs(s.plain, newest.first);
    auto free_after = [&](std::uint32_t b, const std::unordered_set<std::uint32_t>& taken) {
        do ++b;
        while (taken.count(b) || blocks::p32(b).find('\x5a') != Bytes::npos);
        return b;
    };
    const std::uint32_t first = free_after(newest.second, used);
    // A read that holds the first free B as well: the draw passes over it only when it takes the read.
    auto more = used;
    more.insert(first);
    const struct {
        std::uint32_t a;
        std::uint32_t want;
    } cases[] = {{newest.first, free_after(first, more)}, {newest.first + 1, first}};
    for (const auto& c : cases) {
        addclip::Invented v;
        v.save_id = templatelib::NEW_ID + blocks::p32(c.a) + blocks::p32(0x11111111);
        v.used = std::make_shared<const std::unordered_set<std::uint32_t>>(more);
        addclips::Draw dr(S, s.raw, w, "Audio 1", parts, {});
        dr.after_import(v);
        EXPECT_EQ(dr.save_id(), templatelib::NEW_ID + blocks::p32(newest.first) + blocks::p32(c.want)) << c.a;
    }
}

// ---- blocks of new parts ----------------------------------------------------------------------------

TEST(MakePart, RewritesTheTemplatesOwnFields) {
    const Bytes guid(16, '\x11'), sid = templatelib::NEW_ID + Bytes(8, '\x22');
    auto b = addclips::make_part("Kick", 0, 200, 101, guid, sid, false);
    const Bytes bytes = templatelib::emit(*b);
    const auto& head = b->parts[0].block()->parts[0].raw()->data;
    EXPECT_EQ(head.substr(0, 8 + 6), blocks::mkstr("Kick") + unhex("00 00 10 00 08 c8"));
    EXPECT_EQ(head.size(), 4u + 4 + 5 + 1 + 8 + 39 + 16);
    EXPECT_EQ(head.substr(head.size() - 16), guid);
    const auto& r48 = b->parts[1].raw()->data;
    EXPECT_EQ(r48.substr(0, 4), unhex("65 00 00 00"));
    EXPECT_EQ(r48.substr(23, 16), guid);
    const auto& r104 = b->parts[3].raw()->data;
    EXPECT_EQ(r104.substr(83, 12), sid);
    EXPECT_EQ(r104.substr(96, 4), unhex("65 00 00 00"));
    EXPECT_EQ(common::count_of(bytes, guid), 2u);
    // The automatic form differs in H0 alone.
    Bytes other = templatelib::emit(*addclips::make_part("Kick", 0, 200, 101, guid, sid, true));
    ASSERT_EQ(other.size(), bytes.size());
    std::size_t diffs = 0;
    for (std::size_t k = 0; k < bytes.size(); ++k) diffs += bytes[k] != other[k];
    EXPECT_EQ(diffs, 1u);
    // A 40-byte name grows both blocks by 40.
    auto longer = addclips::make_part(Bytes(40, 'n'), 0, 200, 101, guid, sid, false);
    EXPECT_EQ(templatelib::emit(*longer).size(), bytes.size() + 36);
    // The template's own name is a name like any other.
    EXPECT_NO_THROW(addclips::make_part("Part A", 12345, 30011, 0, guid, sid, false));
    EXPECT_EQ(refusal([&] { addclips::make_part("K", 0, 0, 0, guid, sid, false); }), "a value after a clip's name does not fit");
}

TEST(MakePlace, EachRowHoldsItsOwnPositionAndNumber) {
    // The template's bytes with the 0x104f's clip number at +2 and its position at +7, both
    // little endian.
    const Bytes tpl = templatelib::checked_template(addclip_template::PLACE, "0x1050");
    auto row = [&](std::uint32_t n, std::uint64_t pos) {
        Bytes out = tpl;
        const std::size_t run = 9 + 9;
        common::set_le32(out, run + 2, n);
        for (int k = 0; k < 8; ++k) out[run + 7 + k] = static_cast<char>((pos >> (8 * k)) & 0xff);
        return out;
    };
    const std::uint64_t far = 0x0123456789abcdefULL;
    auto a = addclips::make_place(far, 0x01020304u);
    auto b = addclips::make_place(48000);
    auto c = addclips::make_place(48000, 7);
    EXPECT_EQ(templatelib::emit(*a), row(0x01020304u, far));
    EXPECT_EQ(templatelib::emit(*b), row(0, 48000));
    EXPECT_EQ(templatelib::emit(*c), row(7, 48000));
    addclips::set_number(*c, 0x01020304u);
    EXPECT_EQ(templatelib::emit(*c), row(0x01020304u, 48000));
    EXPECT_EQ(templatelib::emit(*addclips::make_place(0)), row(0, 0));
}

// ---- the tool ------------------------------------------------------------------------------------

// Runs the tool, keeping what it prints.
struct Ran {
    int status = -1;
    std::string out;
};
Ran run(std::vector<std::string> args) {
    args.insert(args.begin(), "addclips");
    std::stringstream buf;
    std::streambuf* old = std::cout.rdbuf(buf.rdbuf());
    Ran r;
    try {
        r.status = addclips::main(args);
    } catch (...) {
        std::cout.rdbuf(old);
        throw;
    }
    std::cout.rdbuf(old);
    r.out = buf.str();
    return r;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::stringstream ss(text);
    for (std::string l; std::getline(ss, l);) v.push_back(l);
    return v;
}

// A work folder with the one-track session as IN and a mono file "Audio 1.wav" of 150001 samples.
struct Tool : ::testing::Test {
    TempDir d;
    std::string in = d / "in.zud", out = d / "out.zud", audio = d / "Audio 1.wav";
    void SetUp() override {
        common::write_file(in, one_track());
        common::write_file(audio, wav24(150001));
    }
    // IN with the file and its whole-file clip already in the clip list (and on no track).
    void import_file() {
        const Ran r = run({in, d / "imported.zud", audio, "Audio 1", "Audio 1=0+150001"});
        ASSERT_EQ(r.status, 0) << r.out;
        fs::rename(d / "imported.zud", in);
    }
};

TEST_F(Tool, CommandLineFaultsAndTheSource) {
    // Four positional words: the usage text, nothing read.
    Ran r = run({"--manifest", "m.txt", "no-such.zud", out, audio, "Audio 1"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("PART = NAME=START+LENGTH[@POSITION[,POSITION...]]"), std::string::npos);
    EXPECT_THROW(run({in, out, audio, "Audio 1", "A=0+1", "--manifest"}), std::invalid_argument);
    EXPECT_THROW(run({in, out, audio, "Audio 1", "A=0+1", "--side", "--auto"}), std::invalid_argument);
    EXPECT_THROW(run({in, out, audio, "Audio 1", "A=0+1", "--side", "x"}), std::invalid_argument);
    // IN and OUT that are one file, however spelt or linked.
    fs::create_symlink(in, d / "link.zud");
    fs::create_hard_link(in, d / "hard.zud");
    const std::string dotted = (fs::path(d.path()) / "sub" / ".." / "IN.ZUD").string();
    for (const std::string& o : {in, dotted, d / "link.zud", d / "hard.zud"}) {
        r = run({in, o, audio, "Audio 1", "A=0+1"});
        EXPECT_EQ(r.status, 2) << o;
        EXPECT_EQ(r.out, "refusing to write over the source\n");
        // The manifest is never written over IN either.
        r = run({in, out, audio, "Audio 1", "A=0+1", "--manifest", o});
        EXPECT_EQ(r.status, 2) << o;
        EXPECT_EQ(r.out, "refusing to write over the source\n");
        EXPECT_FALSE(fs::exists(out)) << o;
    }
    EXPECT_EQ(common::read_file(in), one_track());
}

TEST_F(Tool, RefusalsWriteNothing) {
    common::write_file(d / "other.wav", wav24(100, 44100));
    struct Case {
        std::vector<std::string> args;
        std::string why;
    };
    const Case cases[] = {
        {{in, out, audio, "Audio 1", "A=0+200@1", "A=0+300@9"}, "two PARTs have one name"},
        {{in, out, audio, "Audio 1", "A=0+0@1"}, "part 'A', 0+0, does not lie inside the file (150001 samples)"},
        {{in, out, audio, "Audio 1", "A=149901+101"}, "part 'A', 149901+101, does not lie inside the file (150001 samples)"},
        {{in, out, audio, "Audio 1", "A=0+200@4294967296"}, "a start on the track takes more than 4 bytes: not taught"},
        {{in, out, audio, "Audio 1", "Audio 1=0+200"}, "'Audio 1' is the name of the whole-file clip: give it as 0+150001"},
        {{in, out, d / "other.wav", "Audio 1", "A=0+10"}, "the WAV is 44100 Hz and the session 48000 Hz"},
        {{in, out, audio, "Audio 1", "A=0+10", "--offline", "1,48000,24,150001"},
         "--offline names a file that IS on the disk: " + audio},
        {{in, out, audio, "Audio 1", "A=0+99999999999999999999"},
         "a PART holds a number beyond 64 bits: 'A=0+99999999999999999999'"},
        {{in, out, audio, "Audio\xff", "A=0+10"}, "the track's name is not UTF-8: 'Audio\\udcff'"},
        {{in, out, audio, "Audio 1", "A=0+10", "--seed", "12ab"},
         "--seed wants a digest of 64 hexadecimal digits, not '12ab'"},
        {{in, out, audio, "Audio 1", "A=0+10", "--seed", std::string(63, '0') + "g"},
         "--seed wants a digest of 64 hexadecimal digits, not '" + std::string(63, '0') + "g'"},
    };
    for (const auto& c : cases) {
        const Ran r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.why;
        EXPECT_EQ(r.out, "REFUSED: " + c.why + "\nNo file written.\n");
        EXPECT_FALSE(fs::exists(out)) << c.why;
    }
}

TEST_F(Tool, TheWorkedCase) {
    import_file();
    const std::string m = d / "m.txt";
    Ran r = run({in, out, audio, "Audio 1", "Part A=12345+30011@20011", "tail part B=70007+70003@100003", "--manifest", m});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(common::read_file(m), r.out);
    const auto l = lines_of(r.out);
    auto at = [&](const std::string& head) { return std::find(l.begin(), l.end(), head) - l.begin(); };
    const auto changed = static_cast<std::size_t>(at("CHANGED IN PLACE"));
    ASSERT_LT(changed + 4, l.size());
    EXPECT_EQ(l[changed + 1], "  IN holds the WAV already, as file 0 of the 0x1003 list: nothing added for it");
    EXPECT_EQ(l[changed + 2], "  0x262a count 1 -> 3; new clips at places 1 (Part A), 2 (tail part B) of the list");
    EXPECT_EQ(l[changed + 3], "  0x1052 of 'Audio 1': count 0 -> 2, in the order of their start: +20011 'Part A' (clip 1); "
                              "+100003 'tail part B' (clip 2)");
    EXPECT_EQ(l[changed + 4], "  0x251a of 'Audio 1', both sets: byte 6 of the last run 0 -> 1");
    const auto checks = static_cast<std::size_t>(at("CHECKS ON THE WRITTEN FILE (read back from disk, parsed afresh)"));
    ASSERT_EQ(l.size(), checks + 13);
    for (std::size_t k = checks + 1; k < l.size(); ++k) EXPECT_EQ(l[k].substr(0, 6), "  ok  ") << l[k];
    EXPECT_EQ(l[checks + 8], "  ok    OUT, read afresh: 'Audio 1' holds 2 clip(s), each the part asked for at its start: "
                             "Part A 12345+30011 at 20011; tail part B 70007+70003 at 100003");
    EXPECT_EQ(l[checks + 10], "  ok    OUT's clip 'Part A' is samples 12345 to 42356 of file 0");
    EXPECT_NE(std::find(l.begin(), l.end(), "  'Part A'                 samples 12345 to 42356 of the file (30011 long), at 20011"),
              l.end());
    // The same inputs give the same file byte for byte.
    const Bytes first = common::read_file(out);
    fs::remove(out);
    ASSERT_EQ(run({in, out, audio, "Audio 1", "Part A=12345+30011@20011", "tail part B=70007+70003@100003"}).status, 0);
    EXPECT_TRUE(common::read_file(out) == first);
    // Part A again, where tail part B ends: no new clip, the renumbering line, the lane in start order.
    fs::rename(out, in);
    r = run({in, out, audio, "Audio 1", "Part A=12345+30011@170006"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("  'Part A' is in the clip list already\n  0x104f clip numbers already in IN: 0 moved up, 2 left, 0 of "
                         "other lists (fades, lanes named ?) left\n  0x1052 of 'Audio 1': count 2 -> 3, in the order of their "
                         "start: 20011 'Part A' (clip 1); 100003 'tail part B' (clip 2); +170006 'Part A' (clip 1)\n"),
              std::string::npos)
        << r.out;
}

// A clip's name in the log is in its quoted form: other quotes around a single quote, a backslash
// doubled, a name beyond ASCII as it decodes.
TEST_F(Tool, TheLogQuotesEachClipsName) {
    import_file();
    const Ran r = run({in, out, audio, "Audio 1", "it's=0+10@0", "a\\b=10+10@100", "\xc3\x9cber=20+10@200", "B=30+10@300"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("  0x1052 of 'Audio 1': count 0 -> 4, in the order of their start: +0 \"it's\" (clip 3); +100 "
                         "'a\\\\b' (clip 2); +200 '\xc3\x9cber' (clip 4); +300 'B' (clip 1)\n"),
              std::string::npos)
        << r.out;
}

// A seed given stands where IN's digest stood: IN's own writes what no seed writes, another one
// other ids (and nothing else), and the run on the held session what the command line writes.
TEST_F(Tool, ASeedGivenDrawsTheNewIdsInPlaceOfInsDigest) {
    import_file();
    const std::vector<std::string> words{audio, "Audio 1", "Part A=12345+30011@20011", "B=70007+70003@100003"};
    auto written = [&](const std::vector<std::string>& seed) {
        std::vector<std::string> args{in, out};
        args.insert(args.end(), words.begin(), words.end());
        args.insert(args.end(), seed.begin(), seed.end());
        fs::remove(out);
        const Ran r = run(args);
        EXPECT_EQ(r.status, 0) << r.out;
        return common::read_file(out);
    };
    const Bytes unseeded = written({});
    const std::string own = common::hex(common::sha256(common::read_file(in)));
    const std::string other(64, 'e');
    struct Case {
        std::string seed;
        bool same;
    };
    for (const Case& c : {Case{own, true}, Case{other, false}}) {
        SCOPED_TRACE(c.seed);
        const Bytes seeded = written({"--seed", c.seed});
        EXPECT_EQ(seeded == unseeded, c.same);
        ASSERT_EQ(seeded.size(), unseeded.size());
        ptxtree::Held s = ptxtree::hold(common::read_file(in));
        std::vector<std::string> argv{"addclips", "--seed", c.seed, "--", "IN", "OUT"};
        argv.insert(argv.end(), words.begin(), words.end());
        addclips::run_held(argv, s);
        EXPECT_TRUE(s.raw() == seeded);
    }
    // Only the two new clips' GUIDs (each written twice) and per-save ids differ.
    const Bytes a = ptxtree::unscramble(unseeded), b = ptxtree::unscramble(written({"--seed", other}));
    std::size_t differ = 0;
    for (std::size_t k = 0; k < a.size(); ++k) differ += a[k] != b[k];
    EXPECT_GT(differ, 0u);
    EXPECT_LE(differ, 2 * (2 * 16 + 12));
}

TEST_F(Tool, OverlapsAreRefused) {
    import_file();
    struct Case {
        std::vector<std::string> parts;
        std::string why;
    };
    const Case cases[] = {
        {{"Part A=12345+30011@20011", "B=0+100@40000"}, "clips would overlap on 'Audio 1' (20011..50022 and 40000..40100): not taught"},
        {{"Part A=12345+30011@20011,50021"}, "clips would overlap on 'Audio 1' (20011..50022 and 50021..80032): not taught"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{in, out, audio, "Audio 1"};
        args.insert(args.end(), c.parts.begin(), c.parts.end());
        const Ran r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "REFUSED: " + c.why + "\nNo file written.\n");
        EXPECT_FALSE(fs::exists(out));
    }
    // Touching clips are accepted.
    EXPECT_EQ(run({in, out, audio, "Audio 1", "Part A=12345+30011@20011,50022"}).status, 0);
}

TEST_F(Tool, SidesOfAStereoTrackAutoPartsAndTheLaneNamedQuestionMark) {
    common::write_file(in, tracks_testing::with_tracks(empty48(), {{Bytes("St"), 2}, {Bytes("?"), 1}}));
    // The two lanes of a stereo track, one mono file on each side.
    Ran r = run({in, d / "one.zud", audio, "St", "L=0+100@0", "--side", "0", "--auto"});
    ASSERT_EQ(r.status, 0) << r.out;
    r = run({d / "one.zud", out, audio, "St", "R=0+100@0", "--side", "1"});
    ASSERT_EQ(r.status, 0) << r.out;
    const Bytes plain = ptxtree::unscramble(common::read_file(out));
    const ptxtree::Tree tree(plain);
    EXPECT_EQ(addclips::read_back(tree, "St", 0).first.at(0).name, "L");
    EXPECT_EQ(addclips::read_back(tree, "St", 1).first.at(0).name, "R");
    for (const auto& c : addclips::read_clips(*blocks::one_top(tree, 0x262a)))
        if (c.name == "L" || c.name == "R") EXPECT_EQ(c.head[0], c.name == "L" ? 1 : 0) << c.name;
    struct Case {
        std::vector<std::string> args;
        std::string why;
    };
    const Case cases[] = {
        {{in, d / "x.zud", audio, "St", "A=0+100@0", "--side", "2"}, "--side is 0 or 1"},
        {{in, d / "x.zud", audio, "St", "A=0+100@0"}, "track b'St' is not one mono 0x1014 (channels: [2])"},
        {{in, d / "x.zud", audio, "?", "A=0+100@0"}, "the lane b'?' is named ?, whose rows belong to other lists: not taught"},
        {{in, d / "x.zud", audio, "Nope", "A=0+100@0"}, "0 tracks are named 'Nope'"},
    };
    for (const auto& c : cases) {
        r = run(c.args);
        EXPECT_EQ(r.out, "REFUSED: " + c.why + "\nNo file written.\n");
        EXPECT_FALSE(fs::exists(d / "x.zud"));
    }
}

TEST_F(Tool, StretchedAndPitchedPartsAndPartsTheListHolds) {
    import_file();
    Ran r = run({in, out, audio, "Audio 1", "S=0+48000~96000^-2.5@0", "W=0+48000~72000~24000/12000@100000"});
    ASSERT_EQ(r.status, 0) << r.out;
    {
        const Bytes plain = ptxtree::unscramble(common::read_file(out));
        const ptxtree::Tree tree(plain);
        std::map<Bytes, addclips::Clip> by;
        for (const auto& c : addclips::read_clips(*blocks::one_top(tree, 0x262a))) by[c.name] = c;
        EXPECT_EQ(by.at("S").played, 96000);
        EXPECT_EQ(by.at("S").length, 48000u);
        EXPECT_EQ(setelastic::read_pitch(*by.at("S").blk), (std::pair<std::int32_t, float>{-2, -50.0f}));
        EXPECT_EQ(by.at("W").inner, (addclips::Nodes{{24000, 12000}}));
        EXPECT_FALSE(setelastic::read_pitch(*by.at("W").blk)->first);
    }
    fs::rename(out, in);
    // A stretched clip spans its played length on the track; the same part again is the one the
    // list holds, and the same name with another range or pitch is refused.
    r = run({in, out, audio, "Audio 1", "S=0+48000~96000^-2.5"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("  'S' is in the clip list already\n"), std::string::npos);
    fs::remove(out);
    struct Case {
        std::vector<std::string> parts;
        std::string why;
    };
    const Case cases[] = {
        {{"A=0+10@50000"}, "clips would overlap on 'Audio 1' (0..96000 and 50000..50010): not taught"},
        {{"S=0+48000~96000^-2@200000"}, "the clip list already holds a clip named 'S' that is not this part"},
        {{"S=0+48000@200000"}, "the clip list already holds a clip named 'S' that is not this part"},
        {{"Audio 1=0+150001~300002@200000"}, "the whole-file clip cannot be the stretched one"},
        {{"P=0+100~200^30@200000"}, "a pitch shift of 30 semitones and 0 cents: beyond +-24 semitones was not taught"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{in, out, audio, "Audio 1"};
        args.insert(args.end(), c.parts.begin(), c.parts.end());
        r = run(args);
        EXPECT_EQ(r.out, "REFUSED: " + c.why + "\nNo file written.\n");
        EXPECT_FALSE(fs::exists(out));
    }
}


// ---- what the runs of a conversion keep ------------------------------------------------------------

void expect_same_read(const addclip::Sess& kept, const addclip::Sess& fresh) {
    EXPECT_EQ(kept.kinds, fresh.kinds);
    EXPECT_EQ(kept.count_at, fresh.count_at);
    EXPECT_EQ(kept.depths, fresh.depths);
    EXPECT_EQ(kept.widths, fresh.widths);
    EXPECT_EQ(kept.volumes, fresh.volumes);
    EXPECT_EQ(kept.files, fresh.files);
    EXPECT_EQ(kept.clips, fresh.clips);
    EXPECT_EQ(kept.saves, fresh.saves);
    ASSERT_EQ(kept.lanes.size(), fresh.lanes.size());
    for (std::size_t i = 0; i < kept.lanes.size(); ++i) {
        EXPECT_EQ(kept.lanes[i].blk, fresh.lanes[i].blk);
        EXPECT_EQ(kept.lanes[i].n, fresh.lanes[i].n) << kept.lanes[i].name;
    }
    for (const auto& [b, r] : {std::pair{kept.b1004, fresh.b1004}, {kept.b262a, fresh.b262a}, {kept.b0f3d, fresh.b0f3d}})
        EXPECT_EQ(b, r);
}

// The kept rows' references are those a walk of every lane finds, each with its number.
void expect_same_refs(addclips::Kept& kept, const addclip::Sess& S, const addclips::ClipList& list) {
    long other_kept = -1, other_fresh = -1;
    auto refs = [](const std::vector<addclips::Named>& named) {
        std::vector<std::pair<const ptxtree::Raw*, std::uint32_t>> out;
        for (const auto& x : named) out.emplace_back(x.run, x.n);
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(refs(kept.named(S, list, other_kept, false)), refs(addclips::read_named(S, list, other_fresh)));
    EXPECT_EQ(other_kept, other_fresh);
}

// Runs one after another on a held session, with what they keep and each afresh, write the same
// bytes: a file imported, another part of a file the session holds, a 16-bit file (new depths),
// files in other folders (each folder's chain put in before the last), a file of the first folder
// after them, ten parts of a file into the list alone (their names among all the others'), a
// session held anew between runs.
TEST(ClipRunsKept, RunsThatKeepTheirReadWriteWhatFreshRunsWrite) {
    TempDir d;
    std::filesystem::create_directories(d / "more");
    std::filesystem::create_directories(d / "other/deep");
    const std::string a = d / "A1.wav", b = d / "B1.wav", c = d / "more/C1.wav", e = d / "more/E1.wav";
    const std::string f = d / "other/deep/F1.wav", g = d / "G1.wav", h = d / "other/H1.wav";
    common::write_file(a, wav24(48000));
    common::write_file(b, wav24(24000));
    for (const std::string& x : {f, g, h}) common::write_file(x, wav24(3000));
    using addclip_testing::chunk, addclip_testing::le;
    const Bytes fmt16 = le(1, 2) + le(1, 2) + le(48000, 4) + le(96000, 4) + le(2, 2) + le(16, 2);
    common::write_file(c, addclip_testing::riff(chunk("fmt ", fmt16) + chunk("data", Bytes(24000, '\x02'))));
    common::write_file(e, wav24(9000));
    const Bytes in = tracks_testing::with_tracks(addclip_testing::one_track(), {{Bytes("B"), 1}, {Bytes("C"), 1}});
    struct Run {
        std::vector<std::string> words;
        bool hold_anew;  // the session held anew from its bytes before the run
    };
    const std::vector<Run> runs = {
        {{a, "Audio 1", "a1=0+1000@0", "a2=1000+500@2000"}, false},
        {{b, "B", "b1=0+100@0"}, false},
        {{a, "B", "a3=0+10@500"}, false},
        {{c, "C", "c1=0+10@0", "C1=0+12000@100"}, false},
        {{e, "C", "e1=0+10@20000"}, true},
        {{b, "Audio 1", "b2=5+5@5000"}, false},
        {{f, "B", "f1=0+10@30000"}, false},
        {{h, "C", "h1=0+10@40000"}, false},
        {{g, "Audio 1", "g1=0+10@60000"}, false},
        {{a, "C", "0m=0+5", "Am=5+5", "a0=10+5", "b10=15+5", "cz=20+5", "d=25+5", "f0=30+5", "g0=35+5", "h0=40+5",
          "zz=45+5"},
         false},
        {{e, "B", "e2=1+10@50000"}, false},
    };
    ptxtree::Held kept_s = ptxtree::hold(in), fresh_s = ptxtree::hold(in);
    addclips::Kept kept;
    for (const Run& r : runs) {
        SCOPED_TRACE(r.words[1] + " " + r.words[2]);
        std::vector<std::string> argv{"addclips", "IN", "OUT"};
        argv.insert(argv.end(), r.words.begin(), r.words.end());
        if (r.hold_anew) kept_s = ptxtree::hold(Bytes(kept_s.raw()));
        addclips::run_held(argv, kept_s, kept);
        addclips::run_held(argv, fresh_s);
        ASSERT_EQ(Bytes(kept_s.raw()), Bytes(fresh_s.raw()));
        const addclip::Sess& S = kept.sess(kept_s);
        expect_same_read(S, addclip::Sess(*kept_s.tree, kept_s.plain));
        const addclips::ClipList& list = kept.clips(*S.b262a);
        const std::vector<addclips::Clip> fresh = addclips::read_clips(*S.b262a);
        ASSERT_EQ(list.size(), fresh.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].blk, fresh[i].blk);
            EXPECT_EQ(std::tie(list[i].name, list[i].head, list[i].offset, list[i].length, list[i].fileno, list[i].guid),
                      std::tie(fresh[i].name, fresh[i].head, fresh[i].offset, fresh[i].length, fresh[i].fileno, fresh[i].guid));
        }
        expect_same_refs(kept, S, list);
    }
    // A refused run leaves nothing kept that the next run would use.
    std::vector<std::string> bad{"addclips", "IN", "OUT", a, "Audio 1", "a1=0+1@0"};
    EXPECT_NE(refusal([&] { addclips::run_held(bad, kept_s, kept); }), "(no refusal)");
}

// An import refused once it has entered its file into the path tree (a clip of its name is in the
// list already) leaves no read of the tree behind: a run on the same session after it writes what
// the same run wrote before it.
TEST(ClipRunsKept, AnImportRefusedInItsClipListLeavesTheNextItsPathTree) {
    TempDir d;
    std::filesystem::create_directories(d / "sub");
    const std::string k = d / "K.wav", k2 = d / "sub/K.wav", l = d / "L.wav";
    for (const std::string& x : {k, k2, l}) common::write_file(x, wav24(3000));
    ptxtree::Held s = ptxtree::hold(addclip_testing::one_track());
    addclips::run_held({"addclips", "IN", "OUT", k, "Audio 1", "k=0+10@0"}, s);
    const Bytes with_k(s.raw());
    const std::vector<std::string> then_l{"addclips", "IN", "OUT", l, "Audio 1", "l=0+10@100"};
    ptxtree::Held before = ptxtree::hold(with_k);
    addclips::run_held(then_l, before);
    ptxtree::Held refused = ptxtree::hold(with_k);
    EXPECT_EQ(refusal([&] { addclips::run_held({"addclips", "IN", "OUT", k2, "Audio 1", "k2=0+10@200"}, refused); }),
              "the clip list already holds a clip named 'K': not taught");
    ptxtree::Held after = ptxtree::hold(with_k);
    addclips::run_held(then_l, after);
    EXPECT_EQ(Bytes(after.raw()), Bytes(before.raw()));
}

// A file's record the runs found is read again once another block stands in its place: one that
// starts with another entry's place is refused as a run without the kept reads refuses it.
TEST(ClipRunsKept, AFileRecordPutInPlaceOfOneTheRunsFoundIsReadAgain) {
    TempDir d;
    const std::string a = d / "A.wav", b = d / "B.wav", c = d / "C.wav";
    for (const std::string& x : {a, b, c}) common::write_file(x, wav24(3000));
    const std::string why = "a 0x1003 does not start with the place of its entry in 0x103a";
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "fresh");
        ptxtree::Held s = ptxtree::hold(addclip_testing::one_track());
        addclips::Kept kept;
        auto run = [&](const std::string& wav, const std::string& part) {
            const std::vector<std::string> argv{"addclips", "IN", "OUT", wav, "Audio 1", part};
            if (keep) addclips::run_held(argv, s, kept);
            else addclips::run_held(argv, s);
        };
        run(a, "a=0+10@0");
        run(b, "b=0+10@100");
        ptxtree::Block* list = blocks::one_top(*s.tree, 0x1004);
        addclip::BlockPtr other = blocks::clone_block(*list->parts[2].block());
        auto& head = other->parts[0].raw()->edit();
        common::set_le32(head, 0, common::le32(head, 0) + 1);
        list->edit()[2] = ptxtree::Part(std::move(other));
        EXPECT_EQ(refusal([&] { run(c, "c=0+10@200"); }), why);
    }
}

// The files the runs read are kept for the read-back, through drop(), and find the file where a
// fresh read of it does: a WAV with a broadcast header and a UMID, and a plain one.
TEST(ClipRunsKept, TheFilesReadFindTheirFilesAsAFreshReadDoes) {
    TempDir d;
    using addclip_testing::chunk, addclip_testing::le;
    const Bytes fmt = le(1, 2) + le(1, 2) + le(48000, 4) + le(144000, 4) + le(3, 2) + le(24, 2);
    const std::string a = d / "A.wav", b = d / "B.wav";
    common::write_file(a, addclip_testing::riff(chunk("bext", Bytes(602, 'x')) + chunk("umid", Bytes(64, '\x07')) +
                                                chunk("fmt ", fmt) + chunk("data", Bytes(3000, '\0'))));
    common::write_file(b, wav24(2000));
    ptxtree::Held s = ptxtree::hold(addclip_testing::one_track());
    addclips::Kept kept;
    addclips::run_held({"addclips", "IN", "OUT", a, "Audio 1", "a=0+10@0"}, s, kept);
    addclips::run_held({"addclips", "IN", "OUT", b, "Audio 1", "b=0+10@100"}, s, kept);
    kept.drop();
    const addclip::Sess S(*s.tree, s.plain);
    EXPECT_EQ(kept.file_read(d / "C.wav"), nullptr);
    for (const auto& [path, n] : {std::pair{a, 0u}, {b, 1u}}) {
        SCOPED_TRACE(path);
        const addclip::Wav* got = kept.file_read(path);
        ASSERT_NE(got, nullptr);
        const addclip::Wav fresh(path);
        EXPECT_EQ(std::tie(got->root, got->folders, got->name, got->rate, got->channels, got->bits, got->samples),
                  std::tie(fresh.root, fresh.folders, fresh.name, fresh.rate, fresh.channels, fresh.bits, fresh.samples));
        EXPECT_EQ(addclips::find_file(S, *got), std::optional<std::uint32_t>(n));
        EXPECT_EQ(addclips::find_file(S, fresh), std::optional<std::uint32_t>(n));
    }
}

// A file the project's reader read is taken from its header as read there: the runs write what runs
// that read the file write, and keep the facts a read of it finds (a broadcast header and a UMID,
// an AIFF's, a header past the first read's bytes).
TEST(ClipRunsKept, AHeaderTheReaderReadWritesWhatAReadOfTheFileWrites) {
    TempDir d;
    using addclip_testing::be, addclip_testing::chunk, addclip_testing::form, addclip_testing::le;
    const Bytes fmt = le(1, 2) + le(1, 2) + le(48000, 4) + le(144000, 4) + le(3, 2) + le(24, 2);
    const Bytes umid(64, '\x07');
    const std::vector<std::pair<std::string, Bytes>> files{
        {"bext.wav", addclip_testing::riff(chunk("bext", Bytes(602, 'x')) + chunk("umid", umid) + chunk("fmt ", fmt) +
                                           chunk("data", Bytes(3000, '\0')))},
        {"far.wav", addclip_testing::riff(chunk("LIST", Bytes(9000, 'l')) + chunk("fmt ", fmt) + chunk("data", Bytes(3000, '\0')))},
        {"umid.aif", form("AIFF", chunk("COMM", addclip_testing::comm(1, 1000, 24, addclip_testing::x80(0x400e, 0xbb80000000000000ULL)), true) + chunk("umid", umid, true) +
                                      chunk("SSND", be(0, 4) + be(0, 4) + Bytes(3000, '\0'), true))},
    };
    ptxtree::Held kept_s = ptxtree::hold(addclip_testing::one_track()), fresh_s = ptxtree::hold(addclip_testing::one_track());
    addclips::Kept kept;
    auto heads = std::make_shared<audiohead::Reads>();
    for (const auto& [name, bytes] : files) {
        const std::string path = d / name;
        common::write_file(path, bytes);
        const std::optional<filestat::Status> was = filestat::of(path);
        ASSERT_TRUE(was);
        const common::ReadFd f(path);
        heads->emplace(path, audiohead::Read{*was, audiohead::walk(common::HeadReads(f.fd, path), was->size)});
    }
    kept.heads(heads);
    std::int64_t at = 0;
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const std::string path = d / name;
        const std::vector<std::string> argv{"addclips", "IN", "OUT", path, "Audio 1", common::cfmt("c%lld=0+10@%lld", static_cast<long long>(at), static_cast<long long>(at += 100))};
        addclips::run_held(argv, fresh_s);
        addclips::run_held(argv, kept_s, kept);
        EXPECT_TRUE(Bytes(kept_s.raw()) == Bytes(fresh_s.raw())) << "the sessions differ";
        const addclip::Wav* got = kept.file_read(path);
        ASSERT_NE(got, nullptr);
        const addclip::Wav read(path);
        EXPECT_EQ(std::tie(got->path, got->aiff, got->rate, got->channels, got->bits, got->samples, got->data_at, got->umid,
                           got->bext, got->mtime, got->ctime, got->root, got->folders, got->name, got->label, got->serial),
                  std::tie(read.path, read.aiff, read.rate, read.channels, read.bits, read.samples, read.data_at, read.umid,
                           read.bext, read.mtime, read.ctime, read.root, read.folders, read.name, read.label, read.serial));
    }
}

// A run that names a file an earlier run read, or the project's reader read before the runs, takes
// that read where the disk holds the file as it was, and reads it again where it does not: each
// run refuses or writes what a fresh run does.
TEST(ClipRunsKept, AFileChangedBetweenTheRunsIsReadAgain) {
    TempDir d;
    struct Case {
        const char* what;
        std::function<void(const std::string&)> change;
        std::string why;       // the second run's refusal: it asks for more than the first file holds
        std::string why_read;  // the first run's, the file having changed after the reader's read
    };
    const std::string other = "IN holds a file at the WAV's place that is not this WAV (rate, channels, bits or length differ)";
    const std::string stereo = "the WAV is 2 channel(s), 24 bit: only mono was taught here";
    const std::vector<Case> cases{
        {"as it was", [](const std::string&) {}, "part 'b', 0+25000, does not lie inside the file (20000 samples)",
         "(no refusal)"},
        {"made longer", [](const std::string& p) { common::write_file(p, wav24(30000)); }, other, "(no refusal)"},
        {"another put in its place, of as many bytes",
         [](const std::string& p) {
             common::write_file(p + ".new", wav24(10000, 48000, 2));
             std::filesystem::rename(p + ".new", p);
         },
         stereo, stereo},
        {"written again in place, of as many bytes, its time of change put back",
         [](const std::string& p) {
             const auto was = std::filesystem::last_write_time(p);
             common::write_file(p, wav24(10000, 48000, 2));
             std::filesystem::last_write_time(p, was);
         },
         stereo, stereo},
        {"taken away", [](const std::string& p) { std::filesystem::remove(p); }, "no audio file at ", "no audio file at "},
    };
    for (const Case& c : cases) {
        for (const bool reader : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (reader ? ", after the reader's read" : ", after a run"));
            const std::string wav = d / (std::string(c.what) + (reader ? " read" : "") + ".wav");
            common::write_file(wav, wav24(20000));
            ptxtree::Held kept_s = ptxtree::hold(addclip_testing::one_track()), fresh_s = ptxtree::hold(addclip_testing::one_track());
            addclips::Kept kept;
            auto both = [&](const std::string& part) {
                const std::vector<std::string> argv{"addclips", "IN", "OUT", wav, "Audio 1", part};
                const std::string fresh = refusal([&] { addclips::run_held(argv, fresh_s); });
                EXPECT_EQ(refusal([&] { addclips::run_held(argv, kept_s, kept); }), fresh);
                EXPECT_TRUE(Bytes(kept_s.raw()) == Bytes(fresh_s.raw())) << "the sessions differ";
                return fresh;
            };
            auto said = [&](const std::string& why) { return why + (why.ends_with(" at ") ? wav : ""); };
            if (reader) {
                // What the reader keeps: the file's status, then the walk of its header.
                auto heads = std::make_shared<audiohead::Reads>();
                const std::optional<filestat::Status> was = filestat::of(wav);
                ASSERT_TRUE(was);
                const common::ReadFd f(wav);
                heads->emplace(wav, audiohead::Read{*was, audiohead::walk(common::HeadReads(f.fd, wav), was->size)});
                kept.heads(heads);
                c.change(wav);
                EXPECT_EQ(both("a=0+20000@0"), said(c.why_read));
            } else {
                EXPECT_EQ(both("a=0+20000@0"), "(no refusal)");
                c.change(wav);
                EXPECT_EQ(both("b=0+25000@100000"), said(c.why));
            }
        }
    }
}

// An alternate playlist made between the runs: the runs go on with their index of the ids, given
// what the playlist run put in, and write what runs afresh write, on the new playlist and off it.
TEST(ClipRunsKept, AnAlternatePlaylistBetweenTheRunsKeepsTheIndexOfTheIds) {
    TempDir d;
    const std::string a = d / "A1.wav", b = d / "B1.wav";
    common::write_file(a, wav24(48000));
    common::write_file(b, wav24(24000));
    const Bytes in = tracks_testing::with_tracks(addclip_testing::one_track(), {{Bytes("B"), 1}});
    ptxtree::Held kept_s = ptxtree::hold(in), fresh_s = ptxtree::hold(in);
    addclips::Kept kept;
    auto both = [&](std::vector<std::string> words, const std::vector<std::string>& options = {}) {
        std::vector<std::string> argv{"addclips"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {"--", "IN", "OUT"});
        argv.insert(argv.end(), words.begin(), words.end());
        addclips::run_held(argv, kept_s, kept);
        addclips::run_held(argv, fresh_s);
        ASSERT_TRUE(Bytes(kept_s.raw()) == Bytes(fresh_s.raw())) << "the sessions differ";
    };
    both({a, "Audio 1", "a1=0+1000@0", "a2=1000+500@2000"});
    const std::vector<std::string> alts{"addalts", "IN", "OUT", "Audio 1", "Audio 1.01", "Audio 1.02"};
    const std::weak_ptr<const Bytes> was = kept_s.plain.share();
    std::vector<Bytes> made;
    addalts::run_held(alts, kept_s, &made);
    kept.grew(was, kept_s, made);
    addalts::run_held(alts, fresh_s);
    ASSERT_TRUE(Bytes(kept_s.raw()) == Bytes(fresh_s.raw())) << "the sessions differ";
    both({a, "Audio 1", "a1=0+1000@0", "a3=0+10@1500"}, {"--playlist", "Audio 1.01"});
    both({b, "Audio 1", "b1=0+100@3000"}, {"--playlist", "Audio 1.02"});
    both({b, "B", "b2=5+5@0"});
    EXPECT_EQ(kept.indexed(), 1);
    expect_same_read(kept.sess(kept_s), addclip::Sess(*kept_s.tree, kept_s.plain));
    // Told of a run on a session other than the one it kept, it indexes the next one afresh.
    ptxtree::Held third = ptxtree::hold(Bytes(fresh_s.raw()));
    const std::vector<std::string> alt_b{"addalts", "IN", "OUT", "B", "B.01"};
    const std::weak_ptr<const Bytes> other = fresh_s.plain.share();
    made.clear();
    addalts::run_held(alt_b, fresh_s, &made);
    kept.grew(other, fresh_s, made);
    addalts::run_held(alt_b, third);
    const std::vector<std::string> on_b{"addclips", "--playlist", "B.01", "--", "IN", "OUT", a, "B", "a4=0+10@100"};
    addclips::run_held(on_b, fresh_s, kept);
    addclips::run_held(on_b, third);
    ASSERT_TRUE(Bytes(fresh_s.raw()) == Bytes(third.raw())) << "the sessions differ";
    EXPECT_EQ(kept.indexed(), 2);
}

// In a batch a run writes the moved numbers of its own lane's rows; the other rows' wait until
// they are read: by a run on their lane, by a file's import, by the write. Each finds the numbers
// the same runs write each in turn.
TEST(ClipRunsKept, TheRowsABatchMovesHoldTheirNumbersWhenRead) {
    TempDir d;
    const std::string a = d / "A1.wav", b = d / "B1.wav", a0 = d / "A0.wav", z = d / "0Z.wav";
    common::write_file(a, wav24(48000));
    common::write_file(b, wav24(24000));
    common::write_file(a0, wav24(3000));
    common::write_file(z, wav24(3000));
    const Bytes in = tracks_testing::with_tracks(addclip_testing::one_track(), {{Bytes("B"), 1}, {Bytes("C"), 1}});
    ptxtree::Held kept_s = ptxtree::hold(in), fresh_s = ptxtree::hold(in);
    addclips::Kept kept;
    kept.batch(true);
    // The runs of one batch draw from one digest, as a stage's do.
    const std::string seed = common::hex(common::sha256(in));
    const std::vector<std::vector<std::string>> runs = {
        {a, "Audio 1", "m=0+100@0", "n=100+100@1000"},
        {a, "B", "c=0+10@0"},                           // before m and n: the rows of Audio 1 move
        {a, "Audio 1", "b=0+10@5000", "m=0+100@6000"},  // on those rows; B's move
        {a, "C", "a=5+5@0"},                            // every row moves
        {b, "B", "b1=0+10@100"},                        // the import's whole-file clip goes before them all
        {a, "Audio 1", "c=0+10@7000", "d=1+1@8000"},
        {a, "C", "a0=2+2@100"},                         // the rows of Audio 1 and B move, and wait for the write
        {a0, "B", "z1=0+10@9000"},                      // an import on those numbers: every row moves again
        {z, "Audio 1", "z2=0+10@9000"},                 // and another at once, its clip before them all
        {a, "B", "e=0+10@9100"},
    };
    for (const auto& words : runs) {
        SCOPED_TRACE(words[1] + " " + words[2]);
        std::vector<std::string> argv{"addclips", "--seed", seed, "IN", "OUT"};
        argv.insert(argv.end(), words.begin(), words.end());
        addclips::run_held(argv, kept_s, kept);
        addclips::run_held(argv, fresh_s);
    }
    kept.write(kept_s);
    ASSERT_TRUE(Bytes(kept_s.raw()) == Bytes(fresh_s.raw())) << "the sessions differ";
    const addclip::Sess& S = kept.sess(kept_s);
    expect_same_refs(kept, S, kept.clips(*S.b262a));
}

// A clip list wrong only in an entry no run names (one renamed behind the runs' backs): a run
// alone is refused at once; the same runs in a batch are refused at the batch's write, in the words
// of the last run's plan. An entry the run before in the batch put in, renamed so, is not the
// name that run planned: the batch is refused, where a run alone reads the list as it finds it.
TEST(ClipRunsKept, AClipListWrongOnlyInAnEarlierEntryIsRefusedAtTheWrite) {
    TempDir d;
    const std::string a = d / "A1.wav", b = d / "B1.wav";
    common::write_file(a, wav24(48000));
    common::write_file(b, wav24(24000));
    const Bytes in = tracks_testing::with_tracks(addclip_testing::one_track(), {{Bytes("B"), 1}});
    auto words = [](std::vector<std::string> w) {
        w.insert(w.begin(), {"addclips", "IN", "OUT"});
        return w;
    };
    const auto first = words({a, "Audio 1", "a1=0+1000@0", "a2=1000+500@2000"});
    const auto second = words({b, "B", "b1=0+100@0"});
    const auto third = words({a, "B", "b0=0+10@500"});
    const auto fourth = words({b, "B", "c1=5+5@5000"});
    // The entry named a2 (b1) named a5 (b5): the list is no longer the names planned, though in
    // byte order.
    auto rename = [](ptxtree::Held& s, std::string_view name) {
        for (const auto& part : blocks::one_top(*s.tree, 0x262a)->parts) {
            const ptxtree::Block* e = part.block();
            if (!e || e->ctype != 0x2629) continue;
            for (const auto& q : e->parts[0].block()->parts) {
                auto* run = const_cast<ptxtree::Raw*>(q.raw());
                if (!run) continue;
                const std::size_t at = std::string_view(run->data).find(name);
                if (at != std::string_view::npos) run->edit()[at + 1] = '5';
                break;
            }
        }
    };
    struct Case {
        const char* what;
        const char* renamed;
        std::vector<std::vector<std::string>> after;  // the runs after the renaming
        bool alone_refused;
    };
    const Case cases[] = {
        {"the next run", "a2", {third}, true},
        {"two runs", "a2", {third, fourth}, true},
        {"an entry the run before put in", "b1", {third}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ptxtree::Held alone_s = ptxtree::hold(in), batch_s = ptxtree::hold(in);
        addclips::Kept alone, batch;
        batch.batch(true);
        addclips::run_held(first, alone_s, alone);
        addclips::run_held(first, batch_s, batch);
        batch.write(batch_s);
        // The first run after a write reads the whole list, the runs after it the clips they name.
        addclips::run_held(second, alone_s, alone);
        addclips::run_held(second, batch_s, batch);
        rename(alone_s, c.renamed);
        rename(batch_s, c.renamed);
        const std::string said = refusal([&] { addclips::run_held(third, alone_s, alone); });
        if (c.alone_refused) EXPECT_EQ(said.rfind("FAIL  OUT's clip list is the ", 0), 0u) << said;
        else EXPECT_EQ(said, "(no refusal)");
        for (const auto& argv : c.after) EXPECT_EQ(refusal([&] { addclips::run_held(argv, batch_s, batch); }), "(no refusal)");
        ASSERT_NE(batch.listing(), nullptr);
        const std::string last =
            "FAIL  OUT's clip list is the " + std::to_string(batch.listing()->size()) + " names planned, in byte order";
        if (c.alone_refused && c.after.size() == 1) EXPECT_EQ(last, said);
        const int writes = ptxtree::Held::writes();
        EXPECT_EQ(refusal([&] { batch.write(batch_s); }), last);
        EXPECT_FALSE(batch.unwritten());
        EXPECT_EQ(batch.listing(), nullptr);
        EXPECT_EQ(ptxtree::Held::writes(), writes + 1);
    }
}

// The new ids found by the places of the blocks a run wrote: an occurrence in a block, across its
// edge, or (by the index of what the session held) before the run is counted; one elsewhere is
// the index's to tell.
TEST(ClipRunsKept, TheNewIdsFoundByTheBlocksWritten) {
    const Bytes g = "0123456789abcdef", x = "GHIJKLMNOPQR";
    const Bytes pad(40, '.');
    // Two blocks written: [40, 72) and [112, 140).
    const Bytes block1 = g + g, block2 = Bytes(16, '-') + x;
    const Bytes plain = pad + block1 + pad + block2 + pad;
    const std::vector<std::pair<std::int64_t, std::size_t>> spans{{40, 32}, {112, 28}};
    struct Case {
        const char* what;
        Bytes plain;
        std::vector<bool> held;
        std::vector<std::size_t> g_at, x_at;
    };
    Bytes edge = plain;
    edge.replace(100, 16, g);  // ends 4 bytes into the second block
    Bytes far = plain;
    far.replace(0, 16, g);
    // The blocks are looked in with what an id across their edges takes, [25, 87) and [97, 155):
    // a GUID whose halves end the one and begin the other is not in the session.
    Bytes split = plain;
    split.replace(79, 8, g.substr(0, 8));
    split.replace(97, 8, g.substr(8));
    const Case cases[] = {
        {"each where it was written", plain, {false, false}, {40, 56}, {128}},
        {"a GUID's halves at the ends of two places looked in", split, {false, false}, {40, 56}, {128}},
        {"the GUID across the second block's edge", edge, {false, false}, {40, 56, 100}, {128}},
        {"the per-save id held before the run", plain, {false, true}, {40, 56}, {128, plain.size() + 16}},
        {"the GUID away from the blocks: the index's to tell", far, {false, false}, {40, 56}, {128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto at = addclips::ids_placed(c.plain, spans, {g, x}, c.held);
        EXPECT_EQ(at.at(0), c.g_at);
        EXPECT_EQ(at.at(1), c.x_at);
    }
    // Ids that end alike, and one that overlaps itself, each found at every place it starts.
    const Bytes tail = "ENDSALIKE", p = "p" + tail, q = "qq" + tail, a(10, 'A');
    const Bytes alike = pad + p + q + "q" + q + Bytes(12, 'A') + pad;
    const std::vector<Bytes> ids{p, q, a};
    const auto at = addclips::ids_placed(alike, {{40, alike.size() - 80}}, ids, {false, false, false});
    for (std::size_t k = 0; k < ids.size(); ++k) {
        std::vector<std::size_t> where;
        for (auto i = alike.find(ids[k]); i != Bytes::npos; i = alike.find(ids[k], i + 1)) where.push_back(i);
        EXPECT_EQ(at.at(k), where) << ids[k];
    }
}

}  // namespace
