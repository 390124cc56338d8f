// The insert templates: every item unpacks to its byte count and digest, and holds the blocks
// the insert writer takes it for.
#include <gtest/gtest.h>

#include "container/blocks.hpp"
#include "container/ptxtree.hpp"
#include "container/testing/testing_session.hpp"
#include "sorvant/plugins/addinsert.hpp"
#include "sorvant/plugins/addinsert_template.hpp"
#include "sorvant/plugins/addinsert_template3.hpp"
#include "sorvant/plugins/plugstate.hpp"
#include "sorvant/plugins/predstate.hpp"

namespace {

using common::Bytes;
namespace t = addinsert_template;
namespace t3 = addinsert_template3;

// The one block of a template item, parsed in a session of its own.
struct Parsed {
    std::unique_ptr<ptxtree::Tree> tree;
    // Points into the tree held beside it, so the Parsed value has to stay alive for as long as
    // this block or anything reached through it is in use.
    ptxtree::Block* block;
};
Parsed parsed(const Bytes& bytes) {
    auto tree = std::make_unique<ptxtree::Tree>(testing_session::session({bytes}));
    // The given bytes come second among the top-level blocks, hence index 1. The pointer survives
    // the move below, since moving a unique_ptr leaves the Tree where it is.
    ptxtree::Block* b = tree->top_blocks().at(1);
    return {std::move(tree), b};
}

TEST(InsertTemplates, EveryItemUnpacksToItsBytes) {
    struct Case {
        const templatelib::TemplateItem& item;
        // Passed to unpack as the item's name, which its refusal quotes. A stereo item carries the
        // same name as its mono one, so a failure message alone does not tell the two apart.
        const char* what;
        int ctype;
        std::size_t size;
    };
    const Case cases[] = {
        {t::EQ3_SLOT, "EQ3 slot", 0x2616, 1073},   {t::EQ3_TYPE, "EQ3 type", 0x1017, 87},
        {t::COMP_SLOT, "COMP slot", 0x2616, 733},  {t::COMP_TYPE, "COMP type", 0x1017, 100},
        {t::GATE_SLOT, "GATE slot", 0x2616, 745},  {t::GATE_TYPE, "GATE type", 0x1017, 93},
        {t::EQ1_SLOT, "EQ1 slot", 0x2616, 645},    {t::EQ1_TYPE, "EQ1 type", 0x1017, 87},
        {t::EMPTY, "empty member", 0x2625, 18},    {t::EQ3ST_TYPE, "EQ3 type", 0x1017, 87},
        {t::COMPST_TYPE, "COMP type", 0x1017, 100}, {t::GATEST_TYPE, "GATE type", 0x1017, 93},
        {t3::Q3_TYPE, "Q3 type", 0x1017, 91},      {t3::Q3ST_TYPE, "Q3 type", 0x1017, 91},
        {t::EQ3_FILE, "EQ3 file", 0x2064, 289},    {t::COMP_FILE, "COMP file", 0x2064, 289},
        {t::GATE_FILE, "GATE file", 0x2064, 289},  {t::EQ1_FILE, "EQ1 file", 0x2064, 291},
        {t3::Q3_FILE, "Q3 file", 0x2064, 242},     {t3::Q3ST_FILE, "Q3 file", 0x2064, 242},
    };
    for (const auto& c : cases) {
        const Bytes b = addinsert::unpack(c.item, c.what);
        EXPECT_EQ(b.size(), c.size) << c.what;
        EXPECT_EQ(c.item.ctype, c.ctype) << c.what;
        // The block's type stands little-endian at offset 7: a slot of type 0x2616 has 0x16 at
        // byte 7 and 0x26 at byte 8. This ties the type declared in the item to the one in its
        // bytes.
        EXPECT_EQ(common::le16(b, 7), c.ctype) << c.what;
    }
    // The generated empty member has to equal the constant that the slot lists are filled and
    // compared with.
    EXPECT_EQ(addinsert::unpack(t::EMPTY, "empty member"), addinsert::EMPTY_MEMBER);
}

TEST(InsertTemplates, DamageIsRefused) {
    templatelib::TemplateItem wrong_size = t::EQ3_TYPE;
    // One less than the 87 bytes the item unpacks to, with text and digest left as they were, so
    // the byte count alone is at odds.
    wrong_size.size = 86;
    templatelib::TemplateItem wrong_digest = t::EQ3_TYPE;
    const std::string digest(64, '0');
    wrong_digest.digest = digest;
    const std::string_view garbage[] = {"not base64!"};
    templatelib::TemplateItem not_text = t::EQ3_TYPE;
    // The space and the exclamation mark are outside the base64 alphabet, so this item fails as
    // text, before a size or digest could matter.
    not_text.b64 = garbage;
    // Each kind of damage gives the same message, built from the name passed in; it does not say
    // which check failed.
    for (const auto& item : {wrong_size, wrong_digest, not_text}) {
        try {
            addinsert::unpack(item, "EQ3 type");
            ADD_FAILURE();
        } catch (const addinsert::Refuse& r) {
            EXPECT_EQ(std::string(r.what()), "the template's EQ3 type is damaged");
        }
    }
}

TEST(InsertTemplates, StockMembersHoldTheirDefaults) {
    struct Case {
        const templatelib::TemplateItem& slot;
        const templatelib::TemplateItem& type;
        const templatelib::TemplateItem& file;
        // The type index and settings-file index the member carries in its own bytes. They are no
        // positions in this table: EQ3 and EQ1 both hold file 2.
        unsigned t, f;
        std::size_t state_len, entries;
        const char* ids;
    };
    const Case cases[] = {
        {t::EQ3_SLOT, t::EQ3_TYPE, t::EQ3_FILE, 3, 2, 612, 38, "Digi47e37emr"},
        {t::COMP_SLOT, t::COMP_TYPE, t::COMP_FILE, 1, 3, 272, 14, "Digidn3cCMRT"},
        {t::GATE_SLOT, t::GATE_TYPE, t::GATE_FILE, 2, 1, 284, 15, "Digidn3eEMRT"},
        {t::EQ1_SLOT, t::EQ1_TYPE, t::EQ1_FILE, 5, 2, 184, 8, "Digi1be31emr"},
    };
    // Hold the previous member's runs. Both are empty in the first round, so nothing is compared
    // then; after that each member is checked against the one before it, which makes all four
    // equal.
    Bytes tail, key;
    for (const auto& c : cases) {
        const auto slot = parsed(addinsert::unpack(c.slot, "slot"));
        const auto insert = blocks::kids(slot.block, addinsert::INSERT).at(0);
        const auto settings = blocks::kids(insert, addinsert::SETTINGS).at(0);
        EXPECT_EQ(common::le16(addinsert::t_run(insert)->data, 0), c.t) << c.ids;
        EXPECT_EQ(common::le16(addinsert::f_run(settings)->data, 0), c.f) << c.ids;
        const auto& state = blocks::kids(settings, 0x1038).at(0)->parts.at(0).raw()->data;
        ASSERT_EQ(state.size(), c.state_len) << c.ids;
        const plugstate::State st = plugstate::parse(state);
        EXPECT_EQ(st.ids, c.ids);
        EXPECT_EQ(st.entries.size(), c.entries) << c.ids;
        // Building from the parsed parts has to return the same bytes, which shows that parse
        // drops nothing build would need.
        EXPECT_EQ(plugstate::build(st.ids, st.entries, st.flags), state) << c.ids;
        // Marker A, the unkeyed key field, marker B, no lanes, not bypassed, no automation.
        EXPECT_EQ(settings->parts.at(2).raw()->data, Bytes("\x01\x00\xff\xff", 4));
        const auto& k = blocks::kids(settings, 0x260e).at(0)->parts.at(0).raw()->data;
        ASSERT_EQ(k.size(), 59u);
        // Covers the first 40 of the 59 bytes; the remaining 19 are held only by the comparison
        // with the previous member below.
        EXPECT_EQ(k.substr(0, 40), Bytes("\xff\xff\x01\x01", 4) + Bytes(36, '\0'));
        const auto& run = settings->parts.back().raw()->data;
        ASSERT_EQ(run.size(), 326u);
        // Marker B is the first byte of this run: 01 for an active insert, 00 for one made
        // inactive.
        EXPECT_EQ(run[0], '\x01');
        EXPECT_EQ(run[65], '\0');
        if (!tail.empty()) EXPECT_EQ(run, tail) << "the run after the key field is the same in every member";
        if (!key.empty()) EXPECT_EQ(k, key);
        tail = run, key = k;
        // The byte after the insert block is the bypass flag, 01 when bypassed.
        EXPECT_EQ(slot.block->parts.at(1).raw()->data, Bytes(1, '\0'));
        EXPECT_EQ(blocks::kids(slot.block, 0x2614).at(0)->parts.at(0).raw()->data, Bytes(4, '\0'));

        // The type entry names the state's codes; the settings file is named after them.
        const auto type = parsed(addinsert::unpack(c.type, "type"));
        const addinsert::TypeInfo info = addinsert::type_info(type.block);
        // Maker, product and plug-in codes are four characters each: "Digi", "47e3" and "7emr"
        // join to "Digi47e37emr", the ids already found in the state.
        EXPECT_EQ(info.maker + info.product + info.plugin, c.ids);
        EXPECT_EQ(info.in_ch, 1);
        const auto file = parsed(addinsert::unpack(c.file, "file"));
        EXPECT_EQ(addinsert::file_name(file.block), std::string(c.ids) + "Fact.tfx");
    }
}

TEST(InsertTemplates, StereoTypesAgainstMono) {
    struct Case {
        const templatelib::TemplateItem &mono, &stereo;
        // The last four of the twelve codes in the stereo entry. Name, maker and product stay as
        // in mono, so this is the code that tells the forms apart: 7emr becomes 7esr, CMRT becomes
        // CSRT.
        const char* plugin;
    };
    const Case cases[] = {{t::EQ3_TYPE, t::EQ3ST_TYPE, "7esr"},
                          {t::COMP_TYPE, t::COMPST_TYPE, "CSRT"},
                          {t::GATE_TYPE, t::GATEST_TYPE, "ESRT"},
                          {t3::Q3_TYPE, t3::Q3ST_TYPE, "FQ3p"}};
    for (const auto& c : cases) {
        const auto mono = parsed(addinsert::unpack(c.mono, "type"));
        const auto stereo = parsed(addinsert::unpack(c.stereo, "type"));
        const auto m = addinsert::type_info(mono.block), s = addinsert::type_info(stereo.block);
        EXPECT_EQ(m.name, s.name);
        EXPECT_EQ(m.maker + m.product, s.maker + s.product);
        EXPECT_EQ(s.plugin, c.plugin);
        EXPECT_EQ(s.in_ch, 2);
        EXPECT_EQ(s.out_ch, 2);
    }
    // The entries are those the writer's own type entry builder makes of their records.
    predstate::TypeRecord eq3_rec{"EQ3 7-Band", "com.digidesign.aax.eq3.7band", 1, 1, 0, 0, -100, 0};
    // The builder's first result is an optional, so a record it builds no entry for fails here as
    // unequal instead of being dereferenced.
    EXPECT_EQ(predstate::type_entry(eq3_rec, "Digi47e37emr").first, addinsert::unpack(t::EQ3_TYPE, "EQ3 type"));
    predstate::TypeRecord comp{"Dyn3 Compressor/Limiter", "com.avid.aax.dyn3.Compressor", 2, 2, 1, 1, 0, 0};
    EXPECT_EQ(predstate::type_entry(comp, "Digidn3cCSRT").first, addinsert::unpack(t::COMPST_TYPE, "COMP type"));

    const auto q3 = parsed(addinsert::unpack(t3::Q3ST_FILE, "Q3 file"));
    EXPECT_EQ(addinsert::file_name(q3.block), "FabFFQ3pFQ3pFact.tfx");
    const auto eq3 = parsed(addinsert::unpack(t::EQ3ST_TYPE, "EQ3 type"));
    // A type key holds each four-character code reversed: "Digi", "47e3", "7esr" become "igiD",
    // "3e74", "rse7".
    EXPECT_EQ(std::get<1>(addinsert::type_key(eq3.block)), "igiD3e74rse7");
}

}  // namespace
