/*
 * Builds small MXF files byte by byte in memory, writes each to a temporary folder and checks what
 * the reader returns or which sentence it refuses with. Small helpers nest: items go into sets,
 * sets into key-length-value packets, and a parameter struct picks one deviation from a good file.
 * The sets refer to each other by 16-byte ids, each one letter repeated, so a changed letter
 * breaks a link.
 */
#include "sorvant/files/mxfinfo.hpp"

#include <gtest/gtest.h>

#include "common/files.hpp"
#include "sorvant/testing/movie_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"

namespace {

using common::Bytes;
using movie_testing::be;
using sorvant_testing::TempDir;

Bytes klv(const Bytes& key, const Bytes& value) {
    // Below 128 bytes the length is a single byte; from there on a marker byte announces three
    // length bytes, so 200 becomes 83 00 00 c8 and a value must stay under 16 MiB.
    Bytes len = value.size() < 0x80 ? be(value.size(), 1) : "\x83" + be(value.size(), 3);
    return key + len + value;
}

// The length field has two bytes, so a value may hold at most 65535.
Bytes item(std::uint16_t tag, const Bytes& v) { return be(tag, 2) + be(v.size(), 2) + v; }

Bytes set(std::uint8_t kind, const Bytes& items) {
    // The 14 fixed bytes, the kind and a zero make up the 16-byte key.
    return klv(Bytes("\x06\x0e\x2b\x34\x02\x53\x01\x01\x0d\x01\x01\x01\x01\x01", 14) + static_cast<char>(kind) + '\0', items);
}

Bytes uid(char c) { return Bytes(16, c); }

// The two arguments land in bytes 12 and 13 of the pattern label, which starts 64 bytes into the
// value. The packet's size is the same for every pattern, and tests rely on that to swap one
// partition for another.
Bytes partition(std::uint8_t p12 = 1, std::uint8_t p13 = 1) {
    Bytes value(64, '\0');
    value += Bytes("\x06\x0e\x2b\x34\x04\x01\x01\x01\x0d\x01\x02\x01", 12) + static_cast<char>(p12) +
             static_cast<char>(p13) + Bytes(2, '\x09');
    return klv(Bytes("\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x02\x01\x01\x02\x04\x00", 16), value);
}

// The explicit length keeps the trailing zero bytes, which a plain C string would lose.
const Bytes PICTURE("\x06\x0e\x2b\x34\x04\x01\x01\x01\x01\x03\x02\x02\x01\x00\x00\x00", 16);
const Bytes VC3_UL("\x06\x0e\x2b\x34\x04\x01\x01\x0a\x04\x01\x02\x02\x71\x01\x02\x03", 16);

struct Parts {
    std::int32_t num = 25, den = 1;
    std::int64_t frames = 250;
    Bytes coding = VC3_UL;
    // Each flag adds one surplus element that the reader must refuse.
    bool rgba_too = false, second_picture = false, second_file = false;
};

Bytes file(const Parts& p) {
    // A reference array is a count, the item size 16, then the ids.
    Bytes tracks = be(p.second_picture ? 2 : 1, 4) + be(16, 4) + uid('T') + (p.second_picture ? uid('U') : Bytes());
    Bytes f = partition();
    f += set(0x36, item(0x3c0a, uid('M')) + item(0x4401, Bytes(32, 'm')) + item(0x4403, tracks));
    f += set(0x3b, item(0x3c0a, uid('T')) + item(0x4803, uid('S')) + item(0x4b01, be(static_cast<std::uint32_t>(p.num), 4) +
                                                                                     be(static_cast<std::uint32_t>(p.den), 4)));
    // This track is always in the file, but the package lists it only with second_picture. Its
    // 3-byte rate is malformed, so the default file also shows that an unlisted track's rate does
    // no harm.
    f += set(0x3b, item(0x3c0a, uid('U')) + item(0x4803, uid('S')) + item(0x4b01, Bytes(3, 'x')));
    f += set(0x0f, item(0x3c0a, uid('S')) + item(0x0201, PICTURE) + item(0x0202, be(static_cast<std::uint64_t>(p.frames), 8)));
    f += set(0x37, item(0x3c0a, uid('F')) + item(0x4401, Bytes(32, 'f')) + item(0x4701, uid('D')));
    if (p.second_file) f += set(0x37, item(0x3c0a, uid('G')) + item(0x4401, Bytes(32, 'g')) + item(0x4701, uid('D')));
    // A source package without a descriptor: its UMID is listed, but it does not count as a file
    // package.
    f += set(0x37, item(0x3c0a, uid('P')) + item(0x4401, Bytes(32, 'p')));
    f += set(0x28, item(0x3c0a, uid('D')) + (p.coding.empty() ? Bytes() : item(0x3201, p.coding)) +
                       item(0x3202, be(1080, 4)) + item(0x3203, be(1920, 4)));
    // Nothing refers to this descriptor; it is counted merely by being present.
    if (p.rgba_too) f += set(0x29, item(0x3c0a, uid('R')) + item(0x3202, be(1, 4)) + item(0x3203, be(1, 4)));
    return f;
}

class Mxf : public ::testing::Test {
protected:
    TempDir dir;
    mxfinfo::Movie read(const Bytes& b) {
        const std::string p = dir / "movie.mxf";
        common::write_file(p, b);
        return mxfinfo::read(p);
    }
    std::string refusal(const Bytes& b) {
        try {
            read(b);
        } catch (const mxfinfo::Refuse& e) {
            return e.what();
        }
        // Returned when the read succeeds, so a missing refusal shows up as a mismatched sentence.
        return "no refusal";
    }
};

TEST_F(Mxf, ReadsTheHeaderMetadata) {
    // A second material package behind the essence would be refused if seen, so success proves
    // that the walk stops at the essence.
    auto m = read(file({}) + klv(Bytes("\x06\x0e\x2b\x34\x01\x02\x01\x01\x0d\x01\x03\x01\x15\x01\x05\x01", 16), "essence") +
                  set(0x36, item(0x3c0a, uid('X')) + item(0x4401, Bytes(32, 'x'))));
    EXPECT_EQ(m.codec, "VC-3");
    EXPECT_EQ(m.coding_ul, VC3_UL);
    EXPECT_EQ(m.pattern, "OP1a");
    EXPECT_EQ(m.fps, 25.0);
    EXPECT_EQ(m.rate, std::make_pair(25, 1));
    EXPECT_EQ(m.frames, 250);
    EXPECT_EQ(m.seconds, 10.0);
    EXPECT_EQ(m.width, 1920u);
    EXPECT_EQ(m.height, 1080u);
    EXPECT_EQ(m.material_umid, Bytes(32, 'm'));
    EXPECT_EQ(m.source_umid, Bytes(32, 'f'));
    EXPECT_EQ(m.source_umids, (std::vector<Bytes>{Bytes(32, 'f'), Bytes(32, 'p')}));
    // 300 frames at 30000/1001 last 300 * 1001 / 30000 = 10.01 seconds. The empty coding leaves
    // its item out, which gives an empty codec and no refusal.
    auto ntsc = read(file({.num = 30000, .den = 1001, .frames = 300, .coding = {}}));
    EXPECT_EQ(ntsc.fps, 29.97002997002997);
    EXPECT_EQ(ntsc.seconds, 10.01);
    EXPECT_EQ(ntsc.codec, "");
    // One byte too many, 17 in all, and the label is no longer taken for VC-3 but shown in
    // hexadecimal.
    EXPECT_EQ(read(file({.coding = VC3_UL + "z"})).codec, common::hex(VC3_UL + "z"));
    struct {
        std::uint8_t a, b;
        const char* name;
    } patterns[] = {{1, 1, "OP1a"}, {0x10, 3, "OP-Atom"}, {2, 1, "OP 0201"}};
    for (auto p : patterns) EXPECT_EQ(read(partition(p.a, p.b) + file({}).substr(partition().size())).pattern, p.name);
}

TEST_F(Mxf, Refusals) {
    const Bytes key = partition().substr(0, 16);
    struct Case {
        const char* name;
        Bytes file;
        std::string sentence;
    } cases[] = {
        {"not MXF", Bytes(40, 'x'), "not an MXF file (no header partition pack at its start)"},
        {"length 0x80", key + "\x80" + Bytes(90, '\0'), "a KLV length of 0 bytes"},
        {"length 0x89", key + "\x89" + Bytes(90, '\0'), "a KLV length of 9 bytes"},
        {"no pattern", key + "\x10", "the header partition names no operational pattern ()"},
        {"no package", partition(), "0 material package(s), not one"},
        {"essence first", partition() + klv(Bytes("\x06\x0e\x2b\x34\x01\x02\x01\x01\x0d\x01\x03\x01\x15\x01\x05\x01", 16), "e") +
                              file({}).substr(partition().size()),
         "0 material package(s), not one"},
        {"bad rate", file({.num = 25, .den = 0}), "a picture track of rate 25/0 and 250 frames"},
        {"negative rate", file({.num = -25}), "a picture track of rate -25/1 and 250 frames"},
        {"no frames", file({.frames = -1}), "a picture track of rate 25/1 and -1 frames"},
        {"two descriptors", file({.rgba_too = true}), "2 picture descriptor(s), not one"},
        {"two pictures", file({.second_picture = true}), "more than one picture track"},
        {"two file packages", file({.second_file = true}), "2 file source package(s), not one"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.file), c.sentence) << c.name;
    // A long-form length of 0 bytes met in the walk ends it: what lies behind is not seen.
    Bytes cut = partition() + key + "\x80" + file({}).substr(partition().size());
    // In the first packet the same length byte is refused, as the case "length 0x80" shows.
    EXPECT_EQ(refusal(cut), "0 material package(s), not one");
    // A reference array whose count its value cannot hold is refused, not read past.
    Bytes f = file({});
    const Bytes good = be(1, 4) + be(16, 4) + uid('T');
    const Bytes bad = be(9, 4) + be(16, 4) + uid('T');
    // Both arrays are 24 bytes long, so the enclosing lengths stay right and only the count is
    // wrong: 9 ids need 144 bytes where 16 are left.
    f.replace(f.find(good), good.size(), bad);
    EXPECT_EQ(refusal(f), "a reference array of 9 items of 16 bytes in 24 bytes");
    // A file cut inside its partition pack's head is a fault, not a refusal.
    EXPECT_THROW(read(key.substr(0, 14)), common::Fault);
}

TEST(MxfForms, BerAndVc3) {
    EXPECT_EQ(mxfinfo::ber("\x05", 0), std::make_pair(std::uint64_t{5}, std::size_t{1}));
    EXPECT_EQ(mxfinfo::ber(Bytes("\x83\x01\x00\x00", 4), 0), std::make_pair(std::uint64_t{0x10000}, std::size_t{4}));
    // Four length bytes are announced but one is there: the value comes from that one, and the
    // index, 5, lies past the 2 bytes of input. A caller must check it before use.
    EXPECT_EQ(mxfinfo::ber(Bytes("\x84\x01", 2), 0), std::make_pair(std::uint64_t{1}, std::size_t{5}));
    EXPECT_TRUE(mxfinfo::is_vc3(VC3_UL));
    EXPECT_FALSE(mxfinfo::is_vc3(VC3_UL.substr(0, 15)));
    EXPECT_FALSE(mxfinfo::is_vc3(PICTURE));
}

}  // namespace
