// FabFilter's document and Pro Tools' frame: the round trip, the FFEx section added, the
// refusals of each malformed part, and the frame's lengths.
#include "common/fabfdoc.hpp"

#include <gtest/gtest.h>

namespace {

using common::Bytes;
using namespace fabfdoc;

Bytes u32(std::uint32_t v) {
    Bytes b;
    common::put_le32(b, v);
    return b;
}

Bytes str(const Bytes& s) { return u32(static_cast<std::uint32_t>(s.size())) + s; }

struct Doc {
    std::uint32_t version = 1;
    std::uint32_t count = 3;
    Bytes code = "FQ3p";
    std::uint32_t three = 3;
    Bytes preset = "Bright Vocal";
    Bytes after = Bytes("\xff\xff\xff\xff\x01\x00\x00\x00", 8);
    Bytes name = "Vox";
    std::uint32_t mid = 1;
    Bytes cusv = Bytes("CuSV\x01\x00\x00\x00", 8);
    std::vector<std::pair<Bytes, Bytes>> pairs = {{"key", "value"}};
    Bytes tail = Bytes("FFEx\x01\x00\x00\x00", 8) + u32(0);

    Bytes bytes() const {
        Bytes d = "FFBS" + u32(version) + u32(count);
        for (std::uint32_t i = 0; i < count; ++i) d += u32(0x3f800000 + i);
        d += code + u32(three) + str(preset) + after + str(name) + u32(mid) + cusv;
        d += u32(static_cast<std::uint32_t>(pairs.size()));
        for (const auto& [k, v] : pairs) d += str(k) + str(v);
        return d + tail;
    }
};

std::string refusal(const Bytes& d, const Bytes& code = "FQ3p") {
    try {
        parse_doc(d, code);
    } catch (const Refuse& r) {
        return r.what();
    }
    return "<read>";
}

TEST(FabfDoc, ReadAndWrittenAgainIsTheSameDocument) {
    Doc d;
    d.tail = Bytes("FFEx\x01\x00\x00\x00", 8) + u32(7);
    const DocParts p = parse_doc(d.bytes());
    EXPECT_EQ(p.count, 3u);
    EXPECT_EQ(p.floats.size(), 12u);
    EXPECT_EQ(p.preset, "Bright Vocal");
    EXPECT_EQ(p.name, "Vox");
    EXPECT_EQ(p.pairs, (std::vector<std::pair<Bytes, Bytes>>{{"key", "value"}}));
    EXPECT_EQ(p.ffex, 7u);
    EXPECT_EQ(build_doc(p), d.bytes());

    d.mid = 0;
    EXPECT_EQ(parse_doc(d.bytes()).mid, 0u);
    EXPECT_EQ(build_doc(parse_doc(d.bytes())), d.bytes());
}

TEST(FabfDoc, OlderDocumentGainsAnEmptyFfexSection) {
    Doc d;
    d.tail.clear();
    const DocParts p = parse_doc(d.bytes());
    EXPECT_FALSE(p.ffex);
    EXPECT_EQ(build_doc(p), d.bytes() + Bytes("FFEx\x01\x00\x00\x00\x00\x00\x00\x00", 12));
    EXPECT_EQ(doc_head(p), d.bytes());
    DocParts no_mid = p;
    no_mid.mid.reset();
    EXPECT_EQ(build_doc(no_mid).substr(0, 60), build_doc(p).substr(0, 60));
}

TEST(FabfDoc, EachMalformedPartIsRefusedWithItsSentence) {
    const auto with = [](auto change) {
        Doc d;
        change(d);
        return d.bytes();
    };
    Bytes short12 = "FFBS" + u32(1) + u32(0);
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {Bytes("FFBS\x01\x00\x00\x00\x00\x00\x00", 11), "the state does not begin with FFBS"},
        {"XXBS" + with([](Doc&) {}).substr(4), "the state does not begin with FFBS"},
        {with([](Doc& d) { d.version = 2; }), "FFBS version 2, not 1"},
        {short12, "the plug-in code after the 0 values is not b'FQ3p'"},
        {with([](Doc& d) { d.code = "FC2p"; }), "the plug-in code after the 3 values is not b'FQ3p'"},
        {"FFBS" + u32(1) + u32(0xffffffffu) + Bytes(40, 'x'), "the plug-in code after the 4294967295 values is not b'FQ3p'"},
        {with([](Doc& d) { d.three = 4; }), "the number after the plug-in code is not 3"},
        {with([](Doc& d) { d.after[4] = 2; }), "the eight bytes after the preset name are not ff ff ff ff 01 00 00 00"},
        {with([](Doc& d) { d.mid = 2; }), "no CuSV section after the instance name"},
        {with([](Doc& d) { d.cusv = "CuSX" + u32(1); }), "no CuSV section after the instance name"},
        {with([](Doc& d) { d.preset = Bytes(4096, 'p'); }), "a string of 4096 bytes runs past the document's end"},
        {with([](Doc& d) {
             d.pairs.clear();
             d.tail = u32(2) + str("k");
         }).substr(0),
         "after the CuSV list: b'\\x02\\x00\\x00\\x00\\x01\\x00\\x00\\x00k', not an FFEx section"},
        {with([](Doc& d) { d.tail = Bytes("FFEx\x01\x00\x00\x00", 8) + u32(0) + "x"; }),
         "after the CuSV list: b'FFEx\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00x', not an FFEx section"},
        {with([](Doc& d) { d.tail = Bytes(11, 'z'); }), "after the CuSV list: b'zzzzzzzzzzz', not an FFEx section"},
        {with([](Doc& d) { d.tail = Bytes(20, 'z'); }), "after the CuSV list: b'zzzzzzzzzzzzzzzz', not an FFEx section"},
        {with([](Doc& d) { d.tail = "FFEy" + u32(1) + u32(0); }), "after the CuSV list: b'FFEy\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00', not an FFEx section"},
    };
    for (const auto& [doc, sentence] : cases) EXPECT_EQ(refusal(doc), sentence) << sentence;
    // A document of another plug-in is refused under Pro-Q 3's code, read under its own.
    EXPECT_EQ(refusal(with([](Doc& d) { d.code = "FC2p"; }), "FC2p"), "<read>");
}

TEST(FabfDoc, StringLimitsAndMissingPairs) {
    Doc d;
    d.preset = Bytes(4095, 'p');
    EXPECT_EQ(parse_doc(d.bytes()).preset.size(), 4095u);
    EXPECT_EQ(mkstr(Bytes(4096, 'x')).size(), 4100u);
    // More pairs announced than present: the first missing string refuses.
    Doc more;
    more.pairs.clear();
    more.tail.clear();
    Bytes b = more.bytes();
    b.replace(b.size() - 4, 4, u32(2));
    EXPECT_EQ(refusal(b), "a string's length lies past the document's end");
    // A document that stops inside its pair count.
    Doc cut;
    cut.pairs.clear();
    cut.tail.clear();
    const Bytes c = cut.bytes();
    EXPECT_EQ(refusal(c.substr(0, c.size() - 2)), "no CuSV section after the instance name");
}

TEST(FabfDoc, FrameAroundTheDocumentAndBack) {
    const Bytes doc = Doc().bytes();
    const Bytes st = pt_state(doc, "FQ32");
    ASSERT_EQ(st.size(), doc.size() + 68);
    EXPECT_EQ(common::le32(st, 0), 1u);
    EXPECT_EQ(common::le32(st, 4), doc.size() + 56);
    EXPECT_EQ(common::be32(st, 8), doc.size() + 56);
    EXPECT_EQ(st.substr(16, 38), "FabFFQ3pFQ32FFPsFabFilter Plugin State");
    EXPECT_EQ(st.substr(54, 10), Bytes(10, '\0'));
    EXPECT_EQ(st.substr(st.size() - 4), Bytes(4, '\0'));
    for (const Bytes type : {"FQ32", "FQ3p"}) EXPECT_EQ(pt_doc(pt_state(doc, type)), std::make_pair(doc, type));

    Bytes renamed = st;
    renamed.replace(32, 22, Bytes(22, 'n'));
    EXPECT_EQ(pt_doc(renamed).first, doc);

    const auto refused = [](const Bytes& s) {
        try {
            pt_doc(s);
        } catch (const Refuse& r) {
            return std::string(r.what());
        }
        return std::string("<read>");
    };
    Bytes be = st;
    be[11] = static_cast<char>(be[11] + 1);
    Bytes tail = st;
    tail.back() = '\x01';
    EXPECT_EQ(refused(pt_state("", "FQ3p")), "not Pro-Q 3's Pro Tools state");
    EXPECT_EQ(refused(pt_state(doc, "FC2p", "FC2p")), "not Pro-Q 3's Pro Tools state");
    EXPECT_EQ(refused(be), "the state's lengths are not its own");
    EXPECT_EQ(refused(tail), "the state does not end in four zero bytes");
}

}  // namespace
