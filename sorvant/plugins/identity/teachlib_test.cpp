// The teacher library file: its round trip, every refusal of the reader, and the library
// command's --list and --ship.
#include "sorvant/plugins/identity/teachlib.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <sstream>

#include "common/files.hpp"
#include "sorvant/testing/temp_testing.hpp"

namespace {

using namespace teachlib;
using common::Bytes;
using reader_testing::Switch;
using sorvant_testing::TempDir;
namespace fs = std::filesystem;

// Starts from an empty buffer, so the tests can build a file by hand by joining pieces with +.
Bytes le32s(std::uint32_t v) {
    Bytes b;
    common::put_le32(b, v);
    return b;
}
// The prefix counts bytes, not characters. An empty string is still four zero bytes, which the
// offsets in the damaged-file cases count on.
Bytes str(const Bytes& s) { return le32s(static_cast<std::uint32_t>(s.size())) + s; }

// Avid Trim's teacher of the 84-byte layout, mono, with no chunk.
Library trim_library() {
    Library lib;
    Entry& e = lib["DigiTrim"];
    e.ident = "DigiTrim";
    e.product = "Trim";
    Bytes state(84, '\x01');
    // Eight bytes replace eight, so the state keeps its 84 bytes, the size that --list is expected
    // to print.
    state.replace(16, 8, "DigiTrim");
    Fields& f = e.types[Bytes("DigiTrimTRI1")];
    f.set("state", state);
    f.set("in", std::int64_t{1});
    f.set("out", std::int64_t{1});
    f.set("name", Text{"Trim"});
    return lib;
}

// Parses under the path "LIB", so the expected sentences begin with that word. A file that is
// accepted gives "(loaded)", which matches no expected sentence, and a DecodeError is not caught
// here because it is not a Refuse.
std::string refusal(const Bytes& file_bytes) {
    try {
        parse(file_bytes, "LIB");
    } catch (const Refuse& e) {
        return e.what();
    }
    return "(loaded)";
}

int run(const std::vector<std::string>& words, std::string* text = nullptr) {
    // The command's own word stands first, so the option under test is the second argument.
    std::vector<std::string> args{"teachlib"};
    args.insert(args.end(), words.begin(), words.end());
    std::ostringstream out;
    const int rc = teachlib::main(args, out);
    // The caller's string is replaced, not added to, so one string can serve several runs.
    if (text) *text = out.str();
    return rc;
}

TEST(TeacherLibrary, RoundTripInAscendingOrder) {
    TempDir d;
    Library lib;
    // The signatures go in from last to first, so the ascending order checked below has to come
    // from the writer or the reader and not from the insertion.
    for (const char* sig : {"zzzz", "FabFFS2a", "Aubn@s13"}) {
        Entry& e = lib[sig];
        e.ident = std::string(sig) + " ident";
        e.product = "Product é";
        // The key FF 01 is added before 01 for the same reason. Both keys are given with their
        // length, as is the state below, whose first byte is zero and would otherwise end the
        // literal.
        Fields& b = e.types[Bytes("\xff\x01", 2)];
        b.set("state", Bytes("\0\1\2", 3));
        Fields& a = e.types[Bytes("\x01", 1)];
        a.set("z", std::int64_t{-1});
        a.set("min", std::numeric_limits<std::int64_t>::min());
        a.set("max", std::numeric_limits<std::int64_t>::max());
        a.set("none", Value());
        a.set("zero", std::int64_t{0});
        a.set("text", Text{""});
        a.set("bytes", Bytes());
    }
    dump(lib, d / "lib.qtl");
    const Library back = load(d / "lib.qtl");
    EXPECT_TRUE(same(back, lib));
    std::vector<std::string> sigs;
    for (const auto& [s, e] : back) sigs.push_back(s);
    EXPECT_EQ(sigs, (std::vector<std::string>{"Aubn@s13", "FabFFS2a", "zzzz"}));
    std::vector<Bytes> keys;
    for (const auto& [k, f] : back.at("zzzz").types) keys.push_back(k);
    // Keys compare as unsigned bytes: 01 comes before FF, where a signed comparison would put FF
    // (-1) first.
    EXPECT_EQ(keys, (std::vector<Bytes>{Bytes("\x01", 1), Bytes("\xff\x01", 2)}));
    const Fields& a = back.at("zzzz").types.at(Bytes("\x01", 1));
    EXPECT_EQ(std::get<std::int64_t>(*a.find("z")), -1);
    EXPECT_EQ(std::get<std::int64_t>(*a.find("min")), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(std::get<std::int64_t>(*a.find("max")), std::numeric_limits<std::int64_t>::max());
    // Nothing, 0, the empty text and the empty byte string stay four different values.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(*a.find("none")));
    EXPECT_TRUE(std::holds_alternative<Text>(*a.find("text")));
    EXPECT_TRUE(std::holds_alternative<Bytes>(*a.find("bytes")));
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(*a.find("zero")));
    // -1 is eight bytes FF after the kind byte 1.
    EXPECT_NE(common::read_file(d / "lib.qtl").find(str("z") + "\x01" + Bytes(8, '\xff')), Bytes::npos);
}

TEST(TeacherLibrary, FieldRecordsAsWritten) {
    Library lib;
    Fields& f = lib["s"].types[Bytes("k")];
    f.set("in", std::int64_t{2});
    f.set("name", Value());
    const Bytes b = encode(lib);
    // Fifteen bytes: the name's length (4), "in" (2), the kind byte 1, and the value 2 as eight
    // little-endian bytes.
    EXPECT_NE(b.find(Bytes("\x02\x00\x00\x00in\x01\x02\x00\x00\x00\x00\x00\x00\x00", 15)), Bytes::npos);
    // A field holding nothing ends with its kind byte 0: 4 + 4 + 1 = 9 bytes, with no value after
    // it.
    EXPECT_NE(b.find(Bytes("\x04\x00\x00\x00name\x00", 9)), Bytes::npos);
}

TEST(TeacherLibrary, EmptyLibraryIsFourteenBytes) {
    TempDir d;
    dump(Library{}, d / "e.qtl");
    // Ten magic bytes and a plug-in count of zero in four bytes.
    EXPECT_EQ(common::read_file(d / "e.qtl"), MAGIC + Bytes(4, '\0'));
    EXPECT_EQ(load(d / "e.qtl").size(), 0u);
}

TEST(TeacherLibrary, DamagedFilesAreRefused) {
    // One plug-in with an empty signature and two empty texts: 10 + 4 + 3 * 4 = 26 bytes.
    const Bytes head = MAGIC + le32s(1) + str("") + str("") + str("");
    // A field whose kind byte stands at offset 42 (the first place one can stand).
    const Bytes kind4 = head + le32s(1) + str("") + le32s(1) + str("") + "\x04";
    // After the 26 bytes of head come the type count, the empty key, the field count and the empty
    // name, four bytes each, so the kind byte is at 42. The refusal says byte 43 because the
    // reader has already stepped past it.
    ASSERT_EQ(kind4.size(), 43u);
    // The offset in a sentence is where the reader stood when the next piece did not fit: 10 with
    // no plug-in count, 14 after a count with nothing behind it, 18 after the first length word.
    struct Case {
        Bytes file;
        std::string said;
    } cases[] = {
        {MAGIC, "LIB: a length runs past the end of the file, at byte 10"},
        {MAGIC.substr(0, 9), "LIB is not a teacher library (it does not begin with QRVTEACH1)"},
        {"QRVTEACH1\r" + Bytes(4, '\0'), "LIB is not a teacher library (it does not begin with QRVTEACH1)"},
        {MAGIC + Bytes(4, '\0') + "x", "LIB: 1 byte(s) left over after the last plug-in"},
        {kind4, "LIB: a field of kind 4, at byte 43"},
        // A text length that claims more than remains: the offset after that length word.
        {MAGIC + le32s(1) + le32s(5) + "abc", "LIB: a length runs past the end of the file, at byte 18"},
        // Counts and lengths far past the file never make the reader allocate them.
        {MAGIC + le32s(0xffffffff), "LIB: a length runs past the end of the file, at byte 14"},
        {MAGIC + le32s(1) + le32s(0xfffffff0), "LIB: a length runs past the end of the file, at byte 18"},
        {MAGIC + le32s(2) + str("A") + str("") + str("") + le32s(0) + str("A") + str("") + str("") + le32s(0),
         "LIB: plug-in 'A' twice"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.file), c.said) << c.said;
    // A repeated key or field name is no refusal: the later one wins.
    const Bytes twice = head + le32s(2) + str("k") + le32s(2) + str("f") + "\x01" + Bytes(8, '\x01') + str("f") +
                        Bytes(1, '\0') + str("k") + le32s(0);
    // The second "k" has no fields and replaces the first one whole. Were the two merged, "f"
    // would still be there and the size would be 1.
    const Library lib = parse(twice, "LIB");
    EXPECT_EQ(lib.at("").types.at("k").size(), 0u);
    // Text that is not UTF-8 is a decoding error, not a refusal.
    EXPECT_THROW(parse(MAGIC + le32s(1) + str("\xff") + str("") + str("") + le32s(0), "LIB"), DecodeError);
}

TEST(TeacherLibraryCommand, ListsEachType) {
    TempDir d;
    dump(trim_library(), d / "lib.qtl");
    std::string text;
    EXPECT_EQ(run({"--list", d / "lib.qtl"}, &text), 0);
    // The type has no "chunk" field at all, and the listing shows that as 0 bytes.
    EXPECT_EQ(text, "DigiTrim   Trim                               b'DigiTrimTRI1'  state      84 bytes, chunk       0 "
                    "bytes, 1 in 1 out\n");
    dump(Library{}, d / "e.qtl");
    EXPECT_EQ(run({"--list", d / "e.qtl"}, &text), 0);
    EXPECT_EQ(text, "");
    // Missing words, surplus words, an unknown option and an option that does not come first all
    // give status 2 and the usage text.
    for (const auto& words : std::vector<std::vector<std::string>>{
             {}, {"--list"}, {"--list", "a", "b"}, {"--ship", "a", "b"}, {"--from-pickle", "a", "b"}, {"x", "--list"}}) {
        EXPECT_EQ(run(words, &text), 2);
        EXPECT_NE(text.find("teachlib --list"), std::string::npos);
    }
}

TEST(TeacherLibraryCommand, ShipsTheNamedPlugins) {
    TempDir d;
    Library full = trim_library();
    Fields& trim = full.at("DigiTrim").types.at(Bytes("DigiTrimTRI1"));
    // This path holds another user name than the one scrubbed below. It does not matter, since
    // "from" is left out of the shipped library altogether.
    trim.set("from", Text{"C:\\Users\\Jo\\Sessions\\x.ptx"});
    trim.set("file", Text{"Trim.tfx"});
    Entry& bt = full["iZtpZBT0"];
    bt.product = "BreakTweaker";
    Fields& f = bt.types[Bytes("iZtpZBT0ZBT0")];
    f.set("state", Bytes(200, '\x07'));
    f.set("chunk", Bytes("sample path"));
    Entry& yl = full["gtuYurbY"];
    yl.product = "Youlean";
    const Bytes path = "C:\\Users\\Maria\\Desktop\\";
    // The four bytes on either side of the path show that the scrubbing changes nothing around it.
    yl.types[Bytes("k")].set("state", "head" + path + "tail");
    dump(full, d / "full.qtl");

    Switch user("SORVANT_SCRUB_USER", "Maria");
    std::string text;
    // DigiTrim is named twice and still counted once: three plug-ins with one type each.
    EXPECT_EQ(run({"--ship", d / "full.qtl", d / "ship.qtl", "iZtpZBT0", "DigiTrim", "gtuYurbY", "DigiTrim"}, &text), 0);
    EXPECT_EQ(text,
              "iZtpZBT0: its teachers HEAD ONLY (their settings hold paths of the PC that saved them)\n"
              "gtuYurbY: the saving PC's user name scrubbed from its teacher's settings\n"
              "3 plug-in(s), 3 type(s) written to " + (d / "ship.qtl") +
                  " without their \"from\" and \"file\"; read back the same\n");
    const Library ship = load(d / "ship.qtl");
    const Fields& t = ship.at("DigiTrim").types.at(Bytes("DigiTrimTRI1"));
    EXPECT_EQ(t.find("from"), nullptr);
    ASSERT_NE(t.find("file"), nullptr);
    // "from" disappears, but "file" keeps its name and holds nothing, so code that looks the field
    // up still finds it.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(*t.find("file")));
    const Fields& b = ship.at("iZtpZBT0").types.at(Bytes("iZtpZBT0ZBT0"));
    // The 200-byte state is cut to its 64-byte head with four zero bytes after it.
    EXPECT_EQ(std::get<Bytes>(*b.find("state")).size(), 68u);
    EXPECT_EQ(std::get<Bytes>(*b.find("chunk")), Bytes(8, '\0'));
    // "Maria" has five letters, so the replacement is the first five of "quorvel", and the length
    // words around such a text stay true.
    EXPECT_EQ(std::get<Bytes>(*ship.at("gtuYurbY").types.at("k").find("state")),
              "headC:\\Users\\quorv\\Desktop\\tail");

    // Named twice is written once; a missing one writes nothing.
    EXPECT_EQ(run({"--ship", d / "full.qtl", d / "none.qtl", "NoSuch", "DigiTrim", "Other"}, &text), 1);
    // The sentence names both absent signatures, in the order given, not just the first.
    EXPECT_EQ(text, "not in the library: NoSuch, Other\n");
    EXPECT_FALSE(fs::exists(d / "none.qtl"));
}

TEST(TeacherLibraryCommand, RefusesWhereTheUserNameStillStands) {
    TempDir d;
    Library full = trim_library();
    // The name in another mixture of case, and in a Unix home folder.
    for (const Bytes& held : {Bytes("C:\\Users\\mArIa\\Desktop"), Bytes("/home/maria/x")}) {
        // Neither form is scrubbed: "mArIa" is not the name as given, nor all lower or all upper
        // case, and "/home/" is not "Users". The final look for the name ignores case and folder,
        // so it finds both.
        full.at("DigiTrim").types.at(Bytes("DigiTrimTRI1")).set("chunk", held);
        dump(full, d / "full.qtl");
        Switch user("SORVANT_SCRUB_USER", "Maria");
        std::string text;
        EXPECT_EQ(run({"--ship", d / "full.qtl", d / "ship.qtl", "DigiTrim"}, &text), 1);
        EXPECT_NE(text.find("DigiTrim: the saving PC's user name still stands in its teacher's 'chunk'"),
                  std::string::npos)
            << text;
        EXPECT_FALSE(fs::exists(d / "ship.qtl"));
    }
    // Written over IN, also through a link: refused, IN untouched.
    const Bytes before = common::read_file(d / "full.qtl");
    fs::create_symlink(d / "full.qtl", d / "link.qtl");
    Switch none("SORVANT_SCRUB_USER", "");
    std::string text;
    EXPECT_EQ(run({"--ship", d / "full.qtl", d / "link.qtl", "DigiTrim"}, &text), 1);
    // full.qtl still holds the chunk naming maria from the loop's last pass. That refusal also
    // gives status 1, so the sentence has to be checked to know which refusal this is.
    EXPECT_NE(text.find("OUT is IN"), std::string::npos);
    EXPECT_EQ(common::read_file(d / "full.qtl"), before);
}

TEST(TeacherLibraryCommand, ScrubsTheUserNameKeepingLengths) {
    EXPECT_EQ(replacement_name(3), "quo");
    // Seven letters of "quorvel", then two from its start again.
    EXPECT_EQ(replacement_name(9), "quorvelqu");
    // Eleven characters of two bytes each; the length is given because every second byte is zero.
    const Bytes wide = Bytes("U\0s\0e\0r\0s\0/\0J\0O\0H\0N\0/\0", 22);
    struct Case {
        Bytes in, out;
    } cases[] = {
        {"C:\\Users\\John\\x", "C:\\Users\\quor\\x"},
        {"/Users/john/ and /Users/JOHN/", "/Users/quor/ and /Users/quor/"},
        {wide, Bytes("U\0s\0e\0r\0s\0/\0q\0u\0o\0r\0/\0", 22)},
        {"C:\\users\\John\\x", "C:\\users\\John\\x"},  // a lower-case users folder is left
        {"C:\\Users\\Johnny", "C:\\Users\\Johnny"},    // no separator after the name
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scrub_user(c.in, "John"), c.out) << c.in;
        // The replacement never changes the size, so offsets and lengths stored elsewhere in a
        // state keep their meaning.
        EXPECT_EQ(scrub_user(c.in, "John").size(), c.in.size());
    }
    // With no name there is nothing to replace, and the bytes come back as they were.
    EXPECT_EQ(scrub_user("C:\\Users\\John\\", ""), "C:\\Users\\John\\");
    // Unlike scrub_user, this look needs no "Users" folder before the name.
    EXPECT_TRUE(holds_user("x/jOhN/", "John"));
    EXPECT_TRUE(holds_user(wide, "john"));
    EXPECT_FALSE(holds_user("x/quor/", "John"));
}

TEST(TeacherLibraryCommand, HeadOnlyTeacher) {
    Bytes st(200, '\x05');
    auto [s, c] = bt_head_only(st, "ignored");
    ASSERT_EQ(s.size(), 68u);
    EXPECT_EQ(s.substr(0, 4), st.substr(0, 4));
    // 0x38 is 56, written once little-endian in bytes 4 to 7 and once big-endian in bytes 8 to 11.
    // The bytes before and after are kept from the input.
    EXPECT_EQ(s.substr(4, 8), Bytes("\x38\0\0\0\0\0\0\x38", 8));
    EXPECT_EQ(s.substr(12, 52), st.substr(12, 52));
    EXPECT_EQ(s.substr(64), Bytes(4, '\0'));
    EXPECT_EQ(c, Bytes(8, '\0'));
    // A state shorter than the head is kept at its full length, plus the four zero bytes: 40 + 4 =
    // 44.
    EXPECT_EQ(bt_head_only(Bytes(40, '\x05'), "").first.size(), 44u);
    // Eleven bytes cannot hold both length words, which end at byte 12.
    EXPECT_THROW(bt_head_only(Bytes(11, '\x05'), ""), std::invalid_argument);
}

}  // namespace
