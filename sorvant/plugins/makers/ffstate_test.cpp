// FabFilter's newer plug-ins: REAPER's document and metadata in the teacher's frame, its length
// words moved, and the refusals of each side's form.
#include "sorvant/plugins/makers/ffstate.hpp"
#include "container/testing/testing_session.hpp"

#include <gtest/gtest.h>

namespace {

using common::Bytes;
using ffstate::ff_state;

Bytes le(std::uint32_t v) { return testing_session::le32b(v); }
Bytes be(std::uint32_t v) { return testing_session::be32b(v); }

const Bytes META = Bytes("FQ4p\x03\x00\x00\x00", 8);

// Pro Tools' form: a head of 61 bytes whose words give the given lengths, the document, the
// metadata and the end.
Bytes teacher(const Bytes& doc, const Bytes& meta, bool end = true) {
    const Bytes tail = end ? Bytes("FFEx\x01") + Bytes(7, '\0') : Bytes();
    const auto total = static_cast<std::uint32_t>(61 + doc.size() + meta.size() + tail.size());
    Bytes head = le(1) + le(total - 8) + be(total - 8) + Bytes(4, '\0') + "FabFFQ4pFQ4p" + be(0x00010203);
    head += Bytes(61 - head.size(), '\0');
    return head + doc + meta + tail;
}

Bytes chunk(const Bytes& doc, const Bytes& meta) {
    const Bytes body = doc + "FFpr" + le(1) + le(0) + meta + "FFed" + Bytes(8, '\0');
    return le(static_cast<std::uint32_t>(body.size())) + le(1) + body;
}

std::string refusal(const Bytes& c, const Bytes& t, const std::string& sig = "FabFFQ4p") {
    try {
        ff_state(c, t, sig);
    } catch (const ffstate::Invalid& e) {
        return e.what();
    }
    return "<built>";
}

TEST(FfState, ReapersDocumentAndMetadataInTheTeachersFrame) {
    const Bytes doc = "FFBS" + Bytes(300, 'd'), meta = META + "preset track author -1";
    const Bytes t = teacher(doc, meta);
    // The teacher's own settings give the teacher back.
    EXPECT_EQ(ff_state(chunk(doc, meta), t, "FabFFQ4p"), t);

    const Bytes doc2 = "FFBS" + Bytes(305, 'e'), meta2 = META + "preset track author -1 xxxx";
    const Bytes out = ff_state(chunk(doc2, meta2), t, "FabFFQ4p");
    ASSERT_EQ(out.size(), t.size() + 10);
    EXPECT_EQ(common::le32(out, 4), common::le32(t, 4) + 10);
    EXPECT_EQ(common::be32(out, 8), common::be32(t, 8) + 10);
    EXPECT_EQ(out.substr(12, 49), t.substr(12, 49));  // a word far from both lengths stays
    EXPECT_EQ(out.substr(61, doc2.size() + meta2.size()), doc2 + meta2);
    EXPECT_EQ(out.substr(out.size() - 12), t.substr(t.size() - 12));
    EXPECT_EQ(out.find("FFpr"), Bytes::npos);
    EXPECT_EQ(out.find("FFed"), Bytes::npos);
}

TEST(FfState, EachFormItWasNotTaughtIsRefused) {
    const Bytes doc = "FFBS" + Bytes(300, 'd'), meta = META + "m";
    const Bytes t = teacher(doc, meta), c = chunk(doc, meta);
    const Bytes c3_meta = Bytes("FC3p\x03\x00\x00\x00", 8) + "m";
    const std::vector<std::tuple<Bytes, Bytes, std::string, std::string>> cases = {
        {c, t, "FabFFQ3p", "not one of FabFilter's newer plug-ins: FabFFQ3p"},
        {c, teacher(doc, meta, false), "FabFFQ4p", "the teacher's state is not FFBS, FQ4p metadata and FFEx"},
        {doc + c3_meta + "FFed", teacher(doc, c3_meta), "FabFFC3p", "REAPER's state is not FFBS, FFpr, FC3p metadata and FFed"},
        {c, teacher("FFBS FFEx" + Bytes(300, 'd'), meta, false), "FabFFQ4p", "the teacher's state is out of order"},
        {"FFBSFFed" + Bytes("FFpr") + meta, t, "FabFFQ4p", "REAPER's state is out of order"},
        // Both malformed: the teacher's sentence.
        {"none", "none", "FabFFQ4p", "the teacher's state is not FFBS, FQ4p metadata and FFEx"},
    };
    for (const auto& [ch, st, sig, sentence] : cases) EXPECT_EQ(refusal(ch, st, sig), sentence) << sentence;
}

}  // namespace
