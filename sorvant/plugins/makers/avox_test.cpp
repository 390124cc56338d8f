// Antares' XML rule: ids renamed and sorted as Pro Tools writes them, the elements joined, the
// teacher's frame and length words, and the refusals in their order.
#include "sorvant/plugins/makers/avox.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "common/bytes.hpp"
#include "sorvant/plugins/makers/avoxmap.hpp"
#include "container/testing/testing_session.hpp"
#include "common/testing/refusal_testing.hpp"

namespace {

using namespace avox;
using common::Bytes;
using testing_session::be32b;
using testing_session::le32b;

std::string refusal(const std::function<void()>& f) { return refusal_testing::refusal_of<std::invalid_argument>(f); }

Bytes par(const std::string& id, const std::string& value) { return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>"; }

Bytes xml(const Bytes& params, const Bytes& pad = "") {
    return "<?xml version=\"1.0\"?><SessionChunkData" + pad + "><Params>" + params + "</Params></SessionChunkData>";
}

// REAPER's chunk around a document.
Bytes chunk(const Bytes& doc) { return "VST3HEAD" + doc + Bytes(3, '\0') + "trailer"; }

// A teacher of the measured form: 128 head bytes with its state's length at 8 (little-endian)
// and its document's at 12 (big-endian), the document's length + 65 at 64, then a tail that
// holds the state's length again.
Bytes teacher(const Bytes& doc) {
    const auto total = static_cast<std::uint32_t>(128 + doc.size() + 8);
    Bytes head = Bytes(8, 'h') + le32b(total) + be32b(static_cast<std::uint32_t>(doc.size()));
    head.append(64 - head.size(), 'h');
    head += be32b(static_cast<std::uint32_t>(doc.size() + 65));
    head.append(128 - head.size(), 'h');
    return head + doc + "tl" + le32b(total) + "ab";
}

TEST(Antares, IdsRenamedSortedAndJoined) {
    const Bytes reaper = xml(par("outg", "0.5") + "\n  " + par("driv", "1") + "\n" + par("bypa", "0") + " " +
                         par("ingn", "0.25") + "\n");
    const Bytes pt = xml(par("but3", "0") + par("bypa", "0.25") + par("sld1", "1") + par("sld2", "0.5") + "\n");
    // The teacher's own document rebuilt from its own chunk gives the teacher back.
    EXPECT_EQ(avox_state(chunk(reaper), teacher(pt), "AntrWarm"), teacher(pt));
}

TEST(Antares, ElementsOfAnotherSpellingAndEmptyIds) {
    // Between the first and last element an element spelled otherwise is dropped; before the
    // first it comes through untouched.
    const Bytes odd = "<PARAM  id=\"zzzz\" value=\"1\"/>";
    const Bytes reaper = xml(odd + par("vocl", "3") + "<PARAM id=\"x\" value=\"1\" />" + par("strc", "2"));
    const Bytes got = avox_state(chunk(reaper), teacher(xml(par("sld1", "0"))), "AntrVDbl");
    EXPECT_NE(got.find(odd + par("revt", "3") + par("sld1", "2") + "</Params>"), Bytes::npos);
    const struct {
        const char* what;
        const char* sig;
        Bytes reaper, teacher_doc, want;
    } cases[] = {
        {"Master Bypass sorts first", "AntrVDbl", xml(par("time", "1") + par("bypa", "0")), xml(par("sld4", "0")),
         xml(par("Master Bypass", "0") + par("sld4", "1"))},
        {"an empty id kept where the teacher holds one", "AntrVChr",
         xml(par("vcnt", "4") + par("Sprd", "2") + par("bypa", "1") + par("VibV", "0")),
         xml(par("", "0") + par("sld1", "0")),
         xml(par("", "1") + par("sld1", "0") + par("sld4bypa", "2") + par("vcnt", "4"))},
        {"an empty id dropped where it does not", "AntrVChr", xml(par("vcnt", "4") + par("bypa", "1")),
         xml(par("sld1", "0")), xml(par("vcnt", "4"))},
        {"only an empty id: no element left", "AntrVMrp", xml(par("bypa", "1")), xml(par("sld1", "0")), xml("")},
        {"digits before capitals before small letters", "AntrHE41",
         xml(par("vrx3", "a") + par("vrx1", "b") + par("str0", "c") + par("XXX1", "d")), xml(par("sld1", "0")),
         xml(par("XXX1", "d") + par("sld0", "b") + par("sldA", "c") + par("sldc", "a"))},
        {"one id twice keeps REAPER's order", "AntrVMax", xml(par("gain", "1") + par("gain", "2")),
         xml(par("sld1", "0")), xml(par("sld1", "1") + par("sld1", "2"))},
        {"values pass unchanged", "AntrMicX", xml(par("bypa", "&amp;\x01") + par("ingn", "x")),
         xml(par("sld1", "0")), xml(par("bypa", "x") + par("driv", "&amp;\x01"))},
    };
    for (const auto& c : cases) {
        const Bytes got_c = avox_state(chunk(c.reaper), teacher(c.teacher_doc), c.sig);
        EXPECT_EQ(got_c.substr(128, c.want.size() + 2), c.want + "tl") << c.what;
        EXPECT_EQ(common::be32(got_c, 64), c.want.size() + 65) << c.what;
    }
}

TEST(Antares, LengthWordsMoveWithTheDocument) {
    const Bytes pad(300, ' ');
    const Bytes t = teacher(xml(par("sld1", "0"), pad));
    const Bytes reaper = xml(par("driv", "0.123456") + par("outg", "1"), pad);
    const Bytes got = avox_state(chunk(reaper), t, "AntrWarm");
    const Bytes doc = xml(par("sld1", "0.123456") + par("sld2", "1"), pad);
    EXPECT_EQ(got, teacher(doc));
    // Under 256 bytes a document's length is no length word; the word at 64 is written all the same.
    const Bytes small_t = teacher(xml(par("sld1", "0")));
    const Bytes small = avox_state(chunk(xml(par("driv", "0.123456"))), small_t, "AntrWarm");
    EXPECT_EQ(common::be32(small, 12), common::be32(small_t, 12));
    EXPECT_EQ(common::be32(small, 64), xml(par("sld1", "0.123456")).size() + 65);
}

TEST(Antares, RefusalsInTheirOrder) {
    const Bytes good = xml(par("driv", "1"));
    Bytes moved = " " + teacher(good);
    Bytes word = teacher(good);
    word[67] ^= 1;
    const std::string form = "the teacher's state is not the form measured (its XML at 128, its length + 65 at 64)";
    const struct {
        const char* what;
        std::string sig;
        Bytes chunk, teacher;
        std::string why;
    } cases[] = {
        {"no table, before the bytes", "AntrNone", "", "", "no id table for AntrNone"},
        {"no document in REAPER's", "AntrWarm", "<?xml", teacher(good), "no <?xml ... </SessionChunkData> document"},
        {"no document in the teacher's", "AntrWarm", chunk(good), "junk", "no <?xml ... </SessionChunkData> document"},
        {"no parameter", "AntrWarm", chunk(xml("<PARAM id=\"driv\" value=\"1\" />")), teacher(good),
         "REAPER's document holds no <PARAM>"},
        {"an id not held", "AntrWarm", chunk(xml(par("driv", "1") + par("ab\x01\xe9", "1"))), teacher(good),
         "REAPER's document names a control the table does not hold: 'ab\\x01\xc3\xa9'"},
        {"an id of another case", "AntrMutr", chunk(xml(par("tmpt", "1"))), teacher(good),
         "REAPER's document names a control the table does not hold: 'tmpt'"},
        {"the teacher's document elsewhere", "AntrWarm", chunk(good), moved, form},
        {"the teacher's word at 64", "AntrWarm", chunk(good), word, form},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal([&] { avox_state(c.chunk, c.teacher, c.sig); }), c.why) << c.what;
    EXPECT_EQ(SIGS.size(), 10u);
    EXPECT_TRUE(SIGS.contains("AntrHE41"));
}

}  // namespace

namespace {

// The id table's size per plug-in, and the entries that are easy to get wrong: ids matched with
// their case, controls without an id of their own, and a VST3 id that names another control.
TEST(Antares, IdTableAsGiven) {
    const std::map<std::string, std::size_t> pairs = {
        {"AntrArti", 19}, {"AntrAspr", 9}, {"AntrHE41", 103}, {"AntrMicX", 12}, {"AntrMutr", 13},
        {"AntrVChr", 6},  {"AntrVDbl", 10}, {"AntrVMax", 4},  {"AntrVMrp", 25}, {"AntrWarm", 6}};
    std::size_t all = 0;
    for (const auto& [sig, ids] : avoxmap::IDMAP) {
        ASSERT_TRUE(pairs.contains(sig)) << sig;
        EXPECT_EQ(ids.size(), pairs.at(sig)) << sig;
        EXPECT_TRUE(SIGS.contains(sig)) << sig;
        all += ids.size();
    }
    EXPECT_EQ(avoxmap::IDMAP.size(), 10u);
    EXPECT_EQ(all, 207u);
    const auto& m = avoxmap::IDMAP;
    EXPECT_EQ(m.at("AntrVChr").at("Sprd"), "sld4bypa");
    EXPECT_EQ(m.at("AntrVChr").at("bypa"), "");
    EXPECT_EQ(m.at("AntrVDbl").at("bypa"), "Master Bypass");
    EXPECT_EQ(m.at("AntrMicX").at("bypa"), "driv");
    EXPECT_EQ(m.at("AntrMicX").at("ingn"), "bypa");
    EXPECT_EQ(m.at("AntrMutr").at("tmpT"), "dil7");
    EXPECT_FALSE(m.at("AntrMutr").contains("tmpt"));
}

}  // namespace
