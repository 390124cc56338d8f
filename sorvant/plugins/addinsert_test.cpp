// The insert slot lists, the plug-in type list and settings-file list of a session, and the
// keys of type entries, on small made sessions.
#include <gtest/gtest.h>

#include <algorithm>

#include "container/ptxtree.hpp"
#include "container/testing/testing_session.hpp"
#include "sorvant/plugins/addinsert.hpp"
#include "sorvant/files/volpath.hpp"
#include "sorvant/plugins/predstate.hpp"

namespace {

using common::Bytes;
using namespace addinsert;
using testing_session::blk;
using testing_session::le16b;
using testing_session::le32b;

// Builds one used member with type index t and file index f. The defaults give a mono form, while
// MULTI with block type 3 gives the multi-mono one. Neither index is checked against a list, so a
// test can pass 0xffff.
Bytes member_used(unsigned t, unsigned f, int ctype = USED, unsigned btype = 1) {
    // The order fixes the part numbers: the file index is part 0, the state block part 1, the
    // marker run part 2, the 0x260e block part 3, and the 326-byte run comes last.
    const Bytes settings = blk(SETTINGS, le16b(f) + blk(0x1038, Bytes(8, 's'), 2) + Bytes("\x01\x00\xff\xff", 4) +
                                             blk(0x260e, Bytes(59, '\0'), 9) + Bytes(326, '\x01'),
                               10);
    return blk(ctype, blk(INSERT, blk(FIXED, "") + le16b(t) + settings) + Bytes(1, '\0') + blk(0x2614, Bytes(4, '\0')),
               btype);
}

// The list declares and holds eleven members whatever is passed: three given members are followed
// by eight empty ones, and members past the eleventh are left out.
Bytes slot_list(const std::vector<Bytes>& members) {
    Bytes body = le16b(11);
    for (std::size_t i = 0; i < 11; ++i) body += i < members.size() ? members[i] : EMPTY_MEMBER;
    return blk(SLOTS, body);
}

Bytes type_block(const std::string& name, const Bytes& codes, int in = 2, int kind = 3) {
    predstate::TypeRecord r;
    r.name = name;
    r.effect = "com.example." + name;
    r.in = r.out = in;
    // The stem value follows the channel count: 1 for two channels, 0 otherwise.
    r.stem_in = r.stem_out = in == 2 ? 1 : 0;
    r.sc = -100;
    r.g41 = 0;
    Bytes e = *predstate::type_entry(r, codes).first;
    // Byte 9 is the first after the two type bytes at offset 7, and holds the kind. Overwriting it
    // in the finished entry keeps the length, so the block's written size still fits.
    e[9] = static_cast<char>(kind);
    return e;
}

// The count n is given apart from the entries so that a test can write one that disagrees with
// them, such as 3 over a single entry.
Bytes counted(unsigned ctype, const std::vector<Bytes>& entries, std::uint32_t n) {
    Bytes body = le32b(n);
    for (const auto& e : entries) body += e;
    return blk(ctype, body);
}

std::unique_ptr<ptxtree::Tree> tree_of(const std::vector<Bytes>& blocks) {
    return std::make_unique<ptxtree::Tree>(testing_session::session(blocks));
}

// Wraps a slot list in the two outer blocks it is looked for in. The outer type can be 0x261c or
// 0x261e, and slots_of finds inserts under both.
Bytes strip(const Bytes& inside, int ctype = 0x261c) { return blk(ctype, blk(0x2628, inside)); }

TEST(InsertSlots, UsedAndMultiMonoMembersInOrder) {
    // Three strips: one with members at places 0 and 2 around an empty one, one with no insert,
    // and one of the other outer type. Slots are expected in strip order, then member order, with
    // the empty members skipped.
    const auto tree = tree_of({blk(STRIPS, strip(slot_list({member_used(1, 0), EMPTY_MEMBER, member_used(2, 0xffff, MULTI, 3)})) +
                                               strip(slot_list({})) + strip(slot_list({member_used(0, 1)}), 0x261e))});
    const auto slots = slots_of(*tree);
    ASSERT_EQ(slots.size(), 3u);
    std::vector<std::pair<unsigned, unsigned>> tf;
    for (const auto& s : slots) tf.push_back({common::le16(t_run(s.insert)->data, 0), common::le16(f_run(s.settings)->data, 0)});
    // The file index 0xffff comes back unchanged, and this session has no type or file list at
    // all: slots_of finds inserts without resolving their indices.
    EXPECT_EQ(tf, (std::vector<std::pair<unsigned, unsigned>>{{1, 0}, {2, 0xffff}, {0, 1}}));
    EXPECT_EQ(slots[1].member->ctype, MULTI);
    // Both inserts come from the first strip, so they share one list block, not two equal ones.
    EXPECT_EQ(slots[0].list, slots[1].list);

    EXPECT_TRUE(slots_of(*tree_of({blk(STRIPS, strip(slot_list({})))})).empty());
}

TEST(InsertSlots, RefusedForms) {
    const Bytes good = member_used(0, 0);
    const Bytes fixed = blk(FIXED, "");
    // A smallest settings block: file index 0 and a one-byte state. The cases below repeat it or
    // leave it out to break the rule of one insert with one settings block.
    const Bytes set = blk(SETTINGS, le16b(0) + blk(0x1038, "s", 2), 10);
    struct Case {
        const char* what;
        Bytes strips;
        const char* why;
    };
    const Case cases[] = {
        {"two inserts", blk(STRIPS, strip(slot_list({good, blk(USED, blk(INSERT, fixed + le16b(0) + set) +
                                                                        blk(INSERT, fixed + le16b(0) + set))}))),
         "an insert that is not one 0x2615 holding one 0x2613"},
        {"no settings", blk(STRIPS, strip(slot_list({blk(USED, blk(INSERT, fixed + le16b(0)))}))),
         "an insert that is not one 0x2615 holding one 0x2613"},
        {"two settings", blk(STRIPS, strip(slot_list({blk(USED, blk(INSERT, fixed + le16b(0) + set + set))}))),
         "an insert that is not one 0x2615 holding one 0x2613"},
    };
    // In the first case a well-formed member stands before the broken one, and the reading is
    // refused all the same: no partial list is returned.
    for (const auto& c : cases) {
        const auto tree = tree_of({c.strips});
        try {
            slots_of(*tree);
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
    // Finding the slots does not read the index runs, so this member passes here and is refused
    // only when an index is asked for.
    const auto slots = slots_of(*bad);
    ASSERT_EQ(slots.size(), 1u);
    // The type index run is three bytes long where an index takes two.
    EXPECT_THROW(t_run(slots[0].insert), Refuse);
    // The settings block begins with its 0x1038 block, so there is no run in front to hold the
    // file index.
    EXPECT_THROW(f_run(slots[0].settings), Refuse);
}

TEST(SessionLists, CountsAndRefusals) {
    const Bytes eq = type_block("EQ3 7-Band", "Digi47e37esr");
    const Bytes files = counted(FILES, {blk(FILE_ENTRY, "x")}, 1);
    // Gives the refusal's text, or an empty string when lists accepts the session.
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
    EXPECT_EQ(refusal({counted(TYPES, {}, 0), counted(FILES, {}, 0)}), "");
    EXPECT_EQ(refusal({counted(TYPES, {eq}, 1)}), "expected one top-level 0x2027, found 0");
    EXPECT_EQ(refusal({counted(TYPES, {eq}, 3), files}), "the list of plug-in types does not count its members");
    // The count of 1 agrees with the one type entry, but a block of another type stands in the
    // list as well, and that too is refused.
    EXPECT_EQ(refusal({counted(TYPES, {eq, blk(0x1111, "")}, 1), files}),
              "the list of plug-in types does not count its members");
    // The type list is in order here, so the refusal has to come from the count of the settings
    // files.
    EXPECT_EQ(refusal({counted(TYPES, {eq}, 1), counted(FILES, {blk(FILE_ENTRY, "x")}, 2)}),
              "the list of settings files does not count its members");
}

TEST(TypeEntries, InfoAndKey) {
    const auto tree = tree_of({counted(TYPES, {type_block("EQ3 7-Band", "Digi47e37esr")}, 1)});
    const Block* entry = blocks::one_top(*tree, TYPES)->blocks()[0];
    const TypeInfo info = type_info(entry);
    EXPECT_EQ(info.kind, 3);
    EXPECT_EQ(info.name, "EQ3 7-Band");
    EXPECT_EQ(info.maker, "Digi");
    EXPECT_EQ(info.product, "47e3");
    EXPECT_EQ(info.plugin, "7esr");
    EXPECT_EQ(info.in_ch, 2);
    EXPECT_EQ(info.out_ch, 2);
    EXPECT_EQ(type_key(entry), (TypeKey{"EQ3 7-Band", "igiD3e74rse7", 3}));
    // The order key differs from the type key in the name alone, which is lowercased; the reversed
    // codes and the kind are the same.
    EXPECT_EQ(order_key(entry), (TypeKey{"eq3 7-band", "igiD3e74rse7", 3}));
}

TEST(TypeEntries, OrderKeys) {
    // The tree is gone once this returns, so a key has to own its strings and not point into the
    // entry.
    auto key = [](const std::string& name, const Bytes& codes, int kind = 3) {
        const auto tree = tree_of({counted(TYPES, {type_block(name, codes, 2, kind)}, 1)});
        return order_key(blocks::one_top(*tree, TYPES)->blocks()[0]);
    };
    EXPECT_EQ(std::get<0>(key("MiXeD", "MakrProdTyp1")), std::get<0>(key("mixed", "MakrProdTyp1")));
    // Compared as raw bytes, "Z" (0x5a) would come before "a" (0x61); lowercasing the names first
    // puts apple ahead.
    EXPECT_TRUE(key_less(key("apple", "MakrProdTyp1"), key("Zebra", "MakrProdTyp1")));
    // Only ASCII letters are folded. The two names differ in their second byte, 0x89 against 0xa9;
    // were they folded to one name, the keys would tie and key_less would be false.
    EXPECT_TRUE(key_less(key("\xc3\x89t\xc3\xa9", "MakrProdTyp1"), key("\xc3\xa9t\xc3\xa9", "MakrProdTyp1")));
    EXPECT_TRUE(key_less(key("Zeta", "MakrProdTyp1"), key("\xc3\x89t\xc3\xa9", "MakrProdTyp1")));  // unsigned bytes
    // Codes compare as stored: reading BAAA stores AAAB, which sorts before the stored BAAA of AAAB.
    EXPECT_TRUE(key_less(key("Same", "MakrProdBAAA"), key("same", "MakrProdAAAB")));
    // With name and codes equal, the kind decides: 3 before 4.
    EXPECT_TRUE(key_less(key("Same", "MakrProdAAAB", 3), key("Same", "MakrProdAAAB", 4)));
}

// A string is stored as a four-byte little-endian length and its bytes: "AAX" becomes 03 00 00 00
// 41 41 58.
Bytes str(const Bytes& s) { return le32b(static_cast<std::uint32_t>(s.size())) + s; }

// Builds a settings-file entry with its two folder records: the temporary one in 0x1000 and the
// session one in 0x102a. Each lists its path as a count and that many strings. The closing bytes
// are parameters so that a test can spoil either end.
Bytes settings_entry(const std::vector<Bytes>& temp, const std::vector<Bytes>& session, const Bytes& temp_close,
                     const Bytes& session_close) {
    const Bytes file = "Digi47e37emrFact.tfx";
    // The ten digits, like the six letters in the session record, are filler that a rewrite has to
    // carry over untouched.
    Bytes t = str("C:") + str(file) + Bytes("0123456789", 10) + le32b(static_cast<std::uint32_t>(temp.size()));
    for (const auto& c : temp) t += str(c);
    Bytes s = Bytes("abcdef", 6) + le32b(static_cast<std::uint32_t>(session.size()));
    for (const auto& c : session) s += str(c);
    return blk(FILE_ENTRY, blk(0x1000, t + temp_close, 2) + Bytes(1, '\0') + blk(0x102a, s + session_close), 2);
}

TEST(SettingsFiles, FoldersRewrittenGeneric) {
    const Bytes close4("\x53\x8c\xfa\xee", 4);
    const std::vector<Bytes> temp = {"d:\\", "Temp", "AAX", "Plug-In Settings", "Digi47e37emrFact.tfx"};
    const std::vector<Bytes> session = {"e:\\", "Old", "Plug-In Settings"};
    auto tree = tree_of({counted(FILES, {settings_entry(temp, session, close4, Bytes(4, '\0'))}, 1)});
    Block* entry = blocks::one_top(*tree, FILES)->blocks()[0];
    EXPECT_EQ(file_name(entry), "Digi47e37emrFact.tfx");
    // A system that names no folder a session can hold: both records name the generic one.
    set_paths(entry, "/tmp/Song", "/tmp", "other");
    // Only the folder part changes: "d:\" and "Temp" give way to "c:\" and "quorvel", while the
    // lead, the last three components and the closing bytes stay. The count is 5 before and after.
    const Bytes want_temp = str("C:") + str("Digi47e37emrFact.tfx") + Bytes("0123456789", 10) + le32b(5) + str("c:\\") +
                            str("quorvel") + str("AAX") + str("Plug-In Settings") + str("Digi47e37emrFact.tfx") + close4;
    EXPECT_EQ(blocks::kids(entry, 0x1000)[0]->parts[0].raw()->data, want_temp);
    EXPECT_EQ(blocks::kids(entry, 0x102a)[0]->parts[0].raw()->data,
              Bytes("abcdef", 6) + le32b(3) + str("c:\\") + str("quorvel") + str("Plug-In Settings") + Bytes(4, '\0'));
    EXPECT_EQ(file_name(entry), "Digi47e37emrFact.tfx");
    // The written sizes follow the new contents: the tree reads back as it was edited.
    const Bytes plain = tree->serialize();
    ptxtree::Tree again(plain);
    EXPECT_EQ(blocks::kids(blocks::one_top(again, FILES)->blocks()[0], 0x1000)[0]->parts[0].raw()->data, want_temp);

    // A listable session folder with no temporary folder: only the temporary record is generic.
    const std::vector<Bytes> listed = comps(testing::TempDir());
    // The entry was rewritten once above, so this also runs set_paths on its own output. With the
    // temporary folder empty, that record has to come out the same as before.
    set_paths(entry, testing::TempDir(), "");
    EXPECT_EQ(blocks::kids(entry, 0x1000)[0]->parts[0].raw()->data, want_temp);
    // The one added is for "Plug-In Settings", appended after the folder's own components: a
    // folder of three components gives a count of 4.
    Bytes want_session = Bytes("abcdef", 6) + le32b(static_cast<std::uint32_t>(listed.size() + 1));
    for (const auto& c : listed) want_session += str(c);
    EXPECT_EQ(blocks::kids(entry, 0x102a)[0]->parts[0].raw()->data, want_session + str("Plug-In Settings") + Bytes(4, '\0'));
}

TEST(SettingsFiles, RecordsThatDoNotEndAsTaught) {
    const std::vector<Bytes> temp = {"c:\\", "AAX"};
    const std::vector<Bytes> session = {"c:\\"};
    struct Case {
        Bytes temp_close, session_close;
        const char* why;
        // The 0x1000 run is rewritten before the end of 0x102a is checked, so a refusal over the
        // second record leaves the first already changed. A caller that catches it does not have
        // the old entry back.
        bool temp_untouched;
    };
    // The temporary record has to close with exactly four bytes, so three and five are refused.
    // The session record needs four zero bytes: a fifth zero, or a last byte of 01, is refused.
    const Case cases[] = {
        {Bytes(3, 'x'), Bytes(4, '\0'), "a settings file's 0x1000 run does not end as taught", true},
        {Bytes(5, 'x'), Bytes(4, '\0'), "a settings file's 0x1000 run does not end as taught", true},
        {Bytes(4, 'x'), Bytes(5, '\0'), "a settings file's 0x102a run does not end as taught", false},
        {Bytes(4, 'x'), Bytes("\0\0\0\x01", 4), "a settings file's 0x102a run does not end as taught", false},
    };
    for (const auto& c : cases) {
        auto tree = tree_of({counted(FILES, {settings_entry(temp, session, c.temp_close, c.session_close)}, 1)});
        Block* entry = blocks::one_top(*tree, FILES)->blocks()[0];
        // A copy, not a reference: set_paths edits the entry in place, and a reference would be
        // compared with itself.
        const Bytes before(blocks::kids(entry, 0x1000)[0]->parts[0].raw()->data);
        try {
            set_paths(entry, "/tmp", "");
            ADD_FAILURE() << c.why;
        } catch (const Refuse& r) {
            EXPECT_EQ(std::string(r.what()), c.why);
        }
        EXPECT_EQ(blocks::kids(entry, 0x1000)[0]->parts[0].raw()->data == before, c.temp_untouched) << c.why;
    }
}

}  // namespace
