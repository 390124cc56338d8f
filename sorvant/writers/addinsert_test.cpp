// The insert slot lists, the plug-in type list and settings-file list of a session, and the
// keys of type entries, on small made sessions.
#include <gtest/gtest.h>

#include <algorithm>

#include "container/ptxtree.hpp"
#include "container/testing/testing_session.hpp"
#include "sorvant/writers/addinsert.hpp"
#include "sorvant/writers/predstate.hpp"

namespace {

using common::Bytes;
using namespace addinsert;
using testing_session::blk;
using testing_session::le16b;
using testing_session::le32b;

// Builds one filled slot member. t goes into the two bytes right after the FIXED block, where
// t_run looks, and f into the first run of the settings block, where f_run looks; the remaining
// blocks and runs are filler that these tests do not read.
Bytes member_used(unsigned t, unsigned f, int ctype = USED, unsigned btype = 1) {
    const Bytes settings = blk(SETTINGS, le16b(f) + blk(0x1038, Bytes(8, 's'), 2) + Bytes("\x01\x00\xff\xff", 4) +
                                             blk(0x260e, Bytes(59, '\0'), 9) + Bytes(326, '\x01'),
                               10);
    return blk(ctype, blk(INSERT, blk(FIXED, "") + le16b(t) + settings) + Bytes(1, '\0') + blk(0x2614, Bytes(4, '\0')),
               btype);
}

// Pads with EMPTY_MEMBER up to eleven slots, so the count written in front is true for a short
// list as well. Members past the eleventh would be dropped.
Bytes slot_list(const std::vector<Bytes>& members) {
    Bytes body = le16b(11);
    for (std::size_t i = 0; i < 11; ++i) body += i < members.size() ? members[i] : EMPTY_MEMBER;
    return blk(SLOTS, body);
}

// Has the writer's own predstate::type_entry build the entry, so the readers are tried on what
// that code produces.
Bytes type_block(const std::string& name, const Bytes& codes, int in = 2, int kind = 3) {
    predstate::TypeRecord r;
    r.name = name;
    r.effect = "com.example." + name;
    r.in = r.out = in;
    r.stem_in = r.stem_out = in == 2 ? 1 : 0;
    r.sc = -100;
    r.g41 = 0;
    Bytes e = *predstate::type_entry(r, codes).first;
    // Byte 9 of the whole block is the first byte of its content, the one that type_info and
    // type_key report as the kind.
    e[9] = static_cast<char>(kind);
    return e;
}

// n is given apart from the entries so that a test can write a count that disagrees with them.
Bytes counted(unsigned ctype, const std::vector<Bytes>& entries, std::uint32_t n) {
    Bytes body = le32b(n);
    for (const auto& e : entries) body += e;
    return blk(ctype, body);
}

// The tree must stay in a variable for as long as blocks or slots found in it are used, since
// those are plain pointers into it.
std::unique_ptr<ptxtree::Tree> tree_of(const std::vector<Bytes>& blocks) {
    return std::make_unique<ptxtree::Tree>(testing_session::session(blocks));
}

// Puts the slot list one block deeper than the strip, so slots_of has to descend to find it.
Bytes strip(const Bytes& inside, int ctype = 0x261c) { return blk(ctype, blk(0x2628, inside)); }

TEST(InsertSlots, UsedAndMultiMonoMembersInOrder) {
    // Three strips: one with an empty member between two filled ones, one with nothing but empty
    // members, and one of the other strip type. Only the three filled members may come out, in
    // file order.
    const auto tree = tree_of({blk(STRIPS, strip(slot_list({member_used(1, 0), EMPTY_MEMBER, member_used(2, 0xffff, MULTI, 3)})) +
                                               strip(slot_list({})) + strip(slot_list({member_used(0, 1)}), 0x261e))});
    const auto slots = slots_of(*tree);
    ASSERT_EQ(slots.size(), 3u);
    std::vector<std::pair<unsigned, unsigned>> tf;
    for (const auto& s : slots) tf.push_back({common::le16(t_run(s.insert)->data, 0), common::le16(f_run(s.settings)->data, 0)});
    EXPECT_EQ(tf, (std::vector<std::pair<unsigned, unsigned>>{{1, 0}, {2, 0xffff}, {0, 1}}));
    EXPECT_EQ(slots[1].member->ctype, MULTI);
    // Both come from the first strip, so they must name the same list block.
    EXPECT_EQ(slots[0].list, slots[1].list);

    EXPECT_TRUE(slots_of(*tree_of({blk(STRIPS, strip(slot_list({})))})).empty());
}

// Covers the two stages of refusal: slots_of counts blocks, and the run readers look at the bytes.
TEST(InsertSlots, RefusedForms) {
    const Bytes good = member_used(0, 0);
    const Bytes fixed = blk(FIXED, "");
    const Bytes set = blk(SETTINGS, le16b(0) + blk(0x1038, "s", 2), 10);
    struct Case {
        const char* what;
        Bytes strips;
        const char* why;
    };
    // Each case breaks one of the two counts: two inserts, no settings, two settings. The first
    // also holds a good member, which does not save the tree.
    const Case cases[] = {
        {"two inserts", blk(STRIPS, strip(slot_list({good, blk(USED, blk(INSERT, fixed + le16b(0) + set) +
                                                                        blk(INSERT, fixed + le16b(0) + set))}))),
         "an insert that is not one 0x2615 holding one 0x2613"},
        {"no settings", blk(STRIPS, strip(slot_list({blk(USED, blk(INSERT, fixed + le16b(0)))}))),
         "an insert that is not one 0x2615 holding one 0x2613"},
        {"two settings", blk(STRIPS, strip(slot_list({blk(USED, blk(INSERT, fixed + le16b(0) + set + set))}))),
         "an insert that is not one 0x2615 holding one 0x2613"},
    };
    for (const auto& c : cases) {
        const auto tree = tree_of({c.strips});
        try {
            slots_of(*tree);
            // Reached only when nothing was thrown; it records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << c.what;
        } catch (const Refuse& r) {
            EXPECT_EQ(std::string(r.what()), c.why) << c.what;
        }
    }
    try {
        slots_of(*tree_of({blk(0x1111, "")}));
        ADD_FAILURE();
    } catch (const Refuse& r) {
        EXPECT_EQ(std::string(r.what()), "expected one top-level 0x2624, found 0");
    }

    // The index runs, where they are not of the taught form.
    const auto bad = tree_of({blk(STRIPS, strip(slot_list({blk(USED, blk(INSERT, fixed + Bytes("\0\0\0", 3) +
                                                                             blk(SETTINGS, blk(0x1038, "s", 2), 10)))})))});
    // Three bytes follow the FIXED block and the settings begin with a block. slots_of still
    // accepts this, as it has one insert with one settings block, so the refusals below come from
    // t_run and f_run.
    const auto slots = slots_of(*bad);
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_THROW(t_run(slots[0].insert), Refuse);
    EXPECT_THROW(f_run(slots[0].settings), Refuse);
}

TEST(SessionLists, CountsAndRefusals) {
    const Bytes eq = type_block("EQ3 7-Band", "Digi47e37esr");
    const Bytes files = counted(FILES, {blk(FILE_ENTRY, "x")}, 1);
    // Gives the refusal's message, or an empty string when lists accepts the tree.
    auto refusal = [](const std::vector<Bytes>& blocks) -> std::string {
        const auto tree = tree_of(blocks);
        try {
            lists(*tree);
            return "";
        } catch (const Refuse& r) {
            return r.what();
        }
    };
    EXPECT_EQ(refusal({counted(TYPES, {eq}, 1), files}), "");
    // Empty lists are valid as long as they count 0.
    EXPECT_EQ(refusal({counted(TYPES, {}, 0), counted(FILES, {}, 0)}), "");
    EXPECT_EQ(refusal({counted(TYPES, {eq}, 1)}), "expected one top-level 0x2027, found 0");
    EXPECT_EQ(refusal({counted(TYPES, {eq}, 3), files}), "the list of plug-in types does not count its members");
    // The count of 1 matches the one type entry, but the list holds two blocks in all.
    EXPECT_EQ(refusal({counted(TYPES, {eq, blk(0x1111, "")}, 1), files}),
              "the list of plug-in types does not count its members");
    EXPECT_EQ(refusal({counted(TYPES, {eq}, 1), counted(FILES, {blk(FILE_ENTRY, "x")}, 2)}),
              "the list of settings files does not count its members");
}

TEST(TypeEntries, InfoAndKey) {
    const auto tree = tree_of({counted(TYPES, {type_block("EQ3 7-Band", "Digi47e37esr")}, 1)});
    const Block* entry = addtrack::one_top(*tree, TYPES)->blocks()[0];
    const TypeInfo info = type_info(entry);
    EXPECT_EQ(info.kind, 3);
    EXPECT_EQ(info.name, "EQ3 7-Band");
    EXPECT_EQ(info.maker, "Digi");
    EXPECT_EQ(info.product, "47e3");
    EXPECT_EQ(info.plugin, "7esr");
    EXPECT_EQ(info.in_ch, 2);
    EXPECT_EQ(info.out_ch, 2);
    // The key holds each code reversed, as stored, where type_info gives it in reading order.
    EXPECT_EQ(type_key(entry), (TypeKey{"EQ3 7-Band", "igiD3e74rse7", 3}));
    EXPECT_EQ(order_key(entry), (TypeKey{"eq3 7-band", "igiD3e74rse7", 3}));
}

TEST(TypeEntries, OrderKeys) {
    // The tree ends with this call; the key can be returned because it owns copies of its bytes.
    auto key = [](const std::string& name, const Bytes& codes, int kind = 3) {
        const auto tree = tree_of({counted(TYPES, {type_block(name, codes, 2, kind)}, 1)});
        return order_key(addtrack::one_top(*tree, TYPES)->blocks()[0]);
    };
    EXPECT_EQ(std::get<0>(key("MiXeD", "MakrProdTyp1")), std::get<0>(key("mixed", "MakrProdTyp1")));
    // Lowered, a comes before z; with the capital kept, Z (0x5a) would sort before a (0x61).
    EXPECT_TRUE(key_less(key("apple", "MakrProdTyp1"), key("Zebra", "MakrProdTyp1")));
    // The capital is not lowered, so the second byte decides: 0x89 is below 0xa9.
    EXPECT_TRUE(key_less(key("\xc3\x89t\xc3\xa9", "MakrProdTyp1"), key("\xc3\xa9t\xc3\xa9", "MakrProdTyp1")));
    // A lowered z is 0x7a, below 0xc3; as a signed char 0xc3 would be negative and sort first.
    EXPECT_TRUE(key_less(key("Zeta", "MakrProdTyp1"), key("\xc3\x89t\xc3\xa9", "MakrProdTyp1")));  // unsigned bytes
    // Codes compare as stored: reading BAAA stores AAAB, which sorts before the stored BAAA of AAAB.
    EXPECT_TRUE(key_less(key("Same", "MakrProdBAAA"), key("same", "MakrProdAAAB")));
    // With name and codes equal, the kind decides.
    EXPECT_TRUE(key_less(key("Same", "MakrProdAAAB", 3), key("Same", "MakrProdAAAB", 4)));
}

}  // namespace
