// The teacher predictor: the shared document, the length words, the declared-length cut, the
// header-word rule, JUCE's frame word, and the scoring command on generated corpus folders.
#include "sorvant/plugins/revpredict.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "common/files.hpp"
#include "common/text.hpp"
#include "container/testing/testing_session.hpp"
#include "sorvant/testing/temp_testing.hpp"

namespace {

using namespace revpredict;
using common::Bytes;
using reader_testing::Switch;
using sorvant_testing::TempDir;

const auto le = testing_session::le32b;
const auto be = testing_session::be32b;

// n bytes that repeat no 16-byte run, from the seed.
Bytes noise(std::size_t n, std::uint32_t seed) {
    Bytes b;
    std::uint32_t x = seed * 2654435761u + 12345;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345;
        b.push_back(static_cast<char>((x >> 16) & 0xff));
    }
    return b;
}

// A state of the document form: 1, the length after these eight bytes, the length after twelve
// (big-endian), the codes, the document's length (big-endian), the document, four zero bytes.
Bytes state_of(const Bytes& doc, const Bytes& codes = "MakrProdType") {
    const auto total = static_cast<std::uint32_t>(16 + 12 + 4 + doc.size() + 4);
    return le(1) + le(total - 8) + be(total - 12) + le(7) + codes + be(static_cast<std::uint32_t>(doc.size())) + doc +
           Bytes(4, '\0');
}
// REAPER's chunk of the same document: its own length, a version word, the document.
Bytes chunk_of(const Bytes& doc) { return le(static_cast<std::uint32_t>(doc.size() + 8)) + le(7) + doc; }

TEST(LengthWords, Relength) {
    struct Case {
        Bytes frame;
        std::uint64_t from, to;
        Bytes want;
    } cases[] = {
        {le(364), 300, 500, le(564)},
        {le(236), 300, 500, le(436)},
        {le(365), 300, 500, le(365)},
        {le(235), 300, 500, le(235)},
        {be(300), 300, 500, be(500)},
        {le(250), 300, 10, Bytes("\xd8\xff\xff\xff", 4)},
        {le(300).substr(0, 3), 300, 500, le(300).substr(0, 3)},  // too short to hold a word
        {le(200), 200, 500, le(200)},                            // old lengths below 256 are skipped
        // Matching words at i and i + 2: only the first moves.
        {Bytes("\x2c\x01\x00\x00\x01\x2c", 6), 300, 500, Bytes("\xf4\x01\x00\x00\x01\x2c", 6)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(relength(c.frame, 0, {c.from}, {c.to}), c.want) << common::hex(c.frame);
    // The earlier pair wins even through the other byte order (00 00 01 2C: 300 big-endian).
    EXPECT_EQ(relength(be(300), 0, {300, 0x2c010000}, {500, 0x2c010001}), be(500));
    EXPECT_EQ(relength(be(300), 0, {0x2c010000, 300}, {0x2c010001, 500}), le(0x2c010001));
}

TEST(LengthWords, Declared) {
    EXPECT_EQ(declared(Bytes(7, '\xff')), std::nullopt);
    auto chunk = [](std::uint32_t v) { return le(v) + Bytes(296, 'x'); };
    EXPECT_EQ(declared(chunk(255)), std::nullopt);
    EXPECT_EQ(declared(chunk(300)), 300u);
    EXPECT_EQ(declared(chunk(301)), std::nullopt);
}

TEST(SharedDocument, LongestShared) {
    const Bytes c16 = noise(16, 1);
    EXPECT_EQ(longest_shared("xx" + c16 + "yy", c16), Shared{});
    const Bytes c17 = noise(17, 2);
    EXPECT_EQ(longest_shared("ab" + c17, c17), (Shared{2, 0, 17}));
    EXPECT_EQ(longest_shared("short", noise(40, 3)), Shared{});
    EXPECT_EQ(longest_shared(noise(100, 4), noise(100, 5)), Shared{});
    // An anchor met first where it grows 40 bytes, then where it grows 100: the 100 wins.
    const Bytes run = noise(100, 6);
    const Bytes b = run.substr(0, 40) + "!!!!" + run;
    EXPECT_EQ(longest_shared(b, run), (Shared{44, 0, 100}));
    // A run longer than the growth block ends at its exact byte.
    const Bytes big = noise(9000, 7);
    EXPECT_EQ(longest_shared("<<" + big + "X>", "(" + big + "Y)"), (Shared{2, 1, 9000}));
}

TEST(Predictor, BuildsFromATeacher) {
    const Bytes d1 = noise(301, 10), d2 = noise(517, 11);
    const Bytes bt = state_of(d1), ct = chunk_of(d1);
    EXPECT_EQ(build(ct, bt, ct), bt);
    EXPECT_EQ(build(chunk_of(d2), bt, ct), state_of(d2));
    // A document under 256 bytes keeps its length words (relength skips short lengths).
    const Bytes d3 = noise(100, 12);
    EXPECT_EQ(build(chunk_of(d3), bt, ct)->size(), state_of(d3).size());
    // A chunk shorter than the teacher's head and tail: no block; exactly as long: an empty document.
    EXPECT_EQ(build(Bytes(7, 'x'), bt, ct), std::nullopt);
    EXPECT_EQ(build(Bytes(8, 'x'), bt, ct)->size(), bt.size() - d1.size());
}

TEST(Predictor, ShortestDocument) {
    for (std::size_t n : {31u, 32u}) {
        const Bytes doc = noise(n, 20);
        const Bytes bt = "\x09\x09" + doc + "\x08\x08", ct = "\x07" + doc + "\x06";
        EXPECT_EQ(build(ct, bt, ct).has_value(), n == 32) << n;
    }
}

TEST(Predictor, DeclaredLengthCut) {
    // The teacher's chunk declares 300 and its document begins at 308; the new chunk declares 420.
    const Bytes doc = noise(64, 30), doc2 = noise(64, 31);
    const Bytes ct = le(300) + noise(296, 32) + Bytes(8, 'h') + doc + "tail";
    const Bytes chunk = le(420) + noise(416, 33) + Bytes(8, 'h') + doc2 + "tail";
    const Bytes bt = Bytes("\x02\x00\x00\x00", 4) + doc + Bytes(4, '\0');
    EXPECT_EQ(build(chunk, bt, ct)->substr(4, 64), doc2);
    Switch off("SORVANT_DECLCUT", "0");
    EXPECT_EQ(build(chunk, bt, ct)->substr(4, 64), chunk.substr(308, 64));
}

TEST(Predictor, HeaderWordsAreWholeWords) {
    // A length word straddling the fourth header word and the codes moves only without the rule.
    const Bytes doc = noise(400, 40), doc2 = noise(450, 41);
    const Bytes bt = le(1) + le(0) + le(0) + Bytes("\0\0", 2) + le(400).substr(0, 2) + Bytes("\0\0", 2) + "cd" + doc +
                     Bytes(4, '\0');
    const Bytes ct = "hd" + doc;
    const Bytes got = *build("hd" + doc2, bt, ct);
    EXPECT_EQ(got.substr(12, 6), bt.substr(12, 6));
    Switch off("SORVANT_RELEN16", "0");
    EXPECT_NE(build("hd" + doc2, bt, ct)->substr(12, 6), bt.substr(12, 6));
}

// A state whose first chunk is JUCE's "juce" chunk: frame word at 8, chunk id at 28.
Bytes juce_state(const Bytes& doc, std::uint32_t frame) {
    Bytes s = le(1) + le(0) + be(frame) + Bytes(4, '\0') + "MakrProd" + "Type" + "juce" + doc + Bytes(4, '\0');
    return s;
}

TEST(Predictor, JuceFrameWord) {
    const Bytes doc = noise(100, 50);
    const Bytes st = juce_state(doc, static_cast<std::uint32_t>(32 + doc.size() + 4 - 12));
    EXPECT_EQ(juce_frame(st), 8u);
    EXPECT_EQ(juce_frame(Bytes("xxxxjuce") + Bytes(40, '\0')), std::nullopt);  // before offset 28
    // A "juce" whose codes ahead are not the state's is passed over.
    const Bytes other = st.substr(0, 28) + "xxxx" + Bytes(4, '\0') + "OtherMkrType" + "juce" + doc;
    EXPECT_EQ(juce_frame(other), std::nullopt);
    EXPECT_EQ(juce_frame(other + Bytes(4, '\0') + "MakrProdType" + "juce"), other.size() - 4);
    Bytes nonzero = st;
    nonzero[12] = 1;
    EXPECT_EQ(juce_frame(nonzero), std::nullopt);
    // A document under 256 bytes: the frame word comes from the rule alone.
    const Bytes doc2 = noise(150, 51);
    const Bytes got = *build(doc2, st, doc);
    EXPECT_EQ(common::be32(got, 8), got.size() - 12);
    {
        Switch off("SORVANT_JUCEFRAME", "0");
        EXPECT_EQ(common::be32(*build(doc2, st, doc), 8), common::be32(st, 8));
    }
    // A teacher whose own frame word is not by the rule leaves the block as relength made it.
    Bytes bad = st;
    bad.replace(8, 4, be(5));
    EXPECT_EQ(juce_fix(got, bad), got);
}

int score(const std::vector<std::string>& words, std::string& text) {
    std::vector<std::string> args{"revpredict"};
    args.insert(args.end(), words.begin(), words.end());
    std::ostringstream out;
    const int rc = revpredict::main(args, out);
    text = out.str();
    return rc;
}

const std::string HEADER =
    "plug-in    cases  reach  first  typed  the teacher's document: bytes of the block it is, bytes of frame ahead "
    "and after\n";
const std::string ZERO =
    "\n0 case(s) with a teacher: reach 0 (0.0%), first teacher 0 (0.0%), first teacher of the same type 0 (0.0%); 0 "
    "case(s) of plug-ins seen once\n";

void put_case(const TempDir& d, const std::string& stem, const Bytes& doc, const Bytes& codes = "MakrProdType") {
    const Bytes st = state_of(doc, codes);
    Bytes head("\x5a\x38\x10", 3);
    common::put_le32(head, static_cast<std::uint32_t>(st.size() + 2));
    head += Bytes("\x01\x00", 2);
    sorvant_testing::put(d / (stem + ".block"), head + st);
    sorvant_testing::put(d / (stem + ".chunk"), chunk_of(doc));
}

TEST(PredictorScoring, GeneratedCorpus) {
    TempDir d;
    put_case(d, "MakrProd.0001", noise(600, 60));
    put_case(d, "MakrProd.0002", noise(640, 61));
    // Of another type: its nearest teachers copy the other type's codes.
    put_case(d, "MakrProd.0003", noise(720, 62), "MakrProdTyp2");
    put_case(d, "LoneOne1.0001", noise(600, 63));
    put_case(d, "Mk.Dot00.0001", noise(600, 64));  // a signature with a full stop groups under "Mk"
    put_case(d, "Mk.Dot00.0002", noise(600, 65));
    sorvant_testing::put(d / "Orphan00.0001.block", "no chunk");
    sorvant_testing::put(d / "index.tsv", "name\tsig\n");
    std::string text;
    ASSERT_EQ(score({d.path()}, text), 0);
    const std::string shape = "600 of 645, 41 ahead, 4 after; chunk frame 8 and 0";
    EXPECT_EQ(text, HEADER + "MakrProd       3      2      2      2  " + shape +
                        "   | first teacher wrong: bytes differ at [36] x1\n" + "Mk             2      2      2      2  " +
                        shape + "\n" + "LoneOne1       1      -      -  one instance: no teacher\n" +
                        "\n5 case(s) with a teacher: reach 4 (80.0%), first teacher 4 (80.0%), first teacher of the "
                        "same type 4 (80.0%); 1 case(s) of plug-ins seen once\n");
    // The filter takes signatures as cut at the first full stop.
    ASSERT_EQ(score({d.path(), "Mk", "NoSuch"}, text), 0);
    EXPECT_EQ(text.substr(HEADER.size(), 3), "Mk ");
}

TEST(PredictorScoring, WrongFirstTeacher) {
    TempDir d;
    put_case(d, "MakrProd.0001", noise(600, 70));
    put_case(d, "MakrProd.0002", noise(600, 71));
    // The second case's block carries a byte its chunk does not explain.
    Bytes b = common::read_file(d / "MakrProd.0002.block");
    b[30] ^= 0x55;
    common::write_file(d / "MakrProd.0002.block", b);
    std::string text;
    ASSERT_EQ(score({d.path()}, text), 0);
    EXPECT_NE(text.find("MakrProd       2      0      0      0  "), std::string::npos) << text;
    EXPECT_NE(text.find("   | first teacher wrong: bytes differ at [30] x2\n"), std::string::npos) << text;
}

TEST(PredictorScoring, EmptyFolderAndNoFolder) {
    TempDir d;
    std::string text;
    EXPECT_EQ(score({d.path()}, text), 0);
    EXPECT_EQ(text, HEADER + ZERO);
    EXPECT_EQ(score({}, text), 2);
    EXPECT_NE(text.find("revpredict CORPUS_DIR [SIG ...]"), std::string::npos);
}

}  // namespace
