// Adding one insert to a session made by the track adder: the member taken, the state, the
// markers, the type and settings-file lists, and the refusals.
#include <gtest/gtest.h>

#include "container/ptxtree.hpp"
#include "common/files.hpp"
#include "sorvant/plugins/addinsert.hpp"
#include "sorvant/plugins/addtrim_mm_template.hpp"
#include "sorvant/plugins/plugstate.hpp"
#include "sorvant/session/templatelib.hpp"

namespace {

using common::Bytes;
using namespace addinsert;

// A session Pro Tools saved: mono "Audio 1", stereo "Audio 2", with its settings-file list.
const Bytes& two_tracks() {
    static const Bytes raw = common::read_file(std::string(QUORVEL_TESTDATA) + "/protools/RegionTest.zud");
    return raw;
}

struct Session {
    std::unique_ptr<Tree> tree = std::make_unique<Tree>(ptxtree::unscramble(two_tracks()));
    std::vector<std::string> log;
    int add(const std::string& track, const std::string& plug, const Values& v = {}, const Flags& f = {}) {
        return add_insert(*tree, track, plug, v, "/tmp", "", log, f);
    }
};

TEST(AddInsert, StockInsertsInChainOrder) {
    Session s;
    const auto [types0, files0] = lists(*s.tree);
    const std::size_t n_types = blocks::kids(types0, TYPE_ENTRY).size();
    EXPECT_EQ(s.add("Audio 1", "EQ3", {{"d_gai2", 3.0}}, {"bypass"}), 0);
    ASSERT_GE(s.log.size(), 2u);
    EXPECT_EQ(s.log[0].substr(0, 90), std::string("insert a of 'Audio 1': the empty member replaced by Pro Tools' own EQ3 7-Band insert, BYPASSED").substr(0, 90));
    EXPECT_NE(s.log[0].find("; d_gai2=3"), std::string::npos) << s.log[0];
    EXPECT_EQ(s.add("Audio 1", "COMP", {}, {"inactive"}), 1);
    const std::size_t stereo_line = s.log.size();
    EXPECT_EQ(s.add("Audio 2", "EQ3"), 0);
    EXPECT_EQ(s.log[stereo_line].substr(0, 84),
              "insert a of 'Audio 2': the empty member replaced by Pro Tools' own stereo EQ3 7-Band");
    // The second EQ3 of the mono form finds its type and file: its line stands alone.
    const std::size_t before = s.log.size();
    EXPECT_EQ(s.add("Audio 1", "EQ3"), 2);
    EXPECT_EQ(s.log.size(), before + 1);
    EXPECT_NE(s.log.back().find(" (defaults)"), std::string::npos);

    const auto [types, files] = lists(*s.tree);
    EXPECT_EQ(blocks::kids(types, TYPE_ENTRY).size(), n_types + 3);
    const auto slots = slots_of(*s.tree);
    ASSERT_EQ(slots.size(), 4u);
    const auto entries = blocks::kids(types, TYPE_ENTRY);
    for (std::size_t i = 1; i < entries.size(); ++i) EXPECT_FALSE(key_less(order_key(entries[i]), order_key(entries[i - 1])));
    for (const auto& sl : slots) {
        const unsigned t = common::le16(t_run(sl.insert)->data, 0);
        ASSERT_LT(t, entries.size());
        const auto& state = blocks::kids(sl.settings, 0x1038)[0]->parts[0].raw()->data;
        const auto info = type_info(entries[t]);
        EXPECT_EQ(state.substr(16, 12), info.maker + info.product + info.plugin);
    }
    // The mono EQ3 with d_gai2 = 3, bypassed; the COMP made inactive (both markers).
    const auto st = plugstate::parse(blocks::kids(slots[0].settings, 0x1038)[0]->parts[0].raw()->data);
    for (const auto& [n, v] : st.entries)
        if (n == "d_gai2") EXPECT_EQ(std::get<double>(v), 3.0);
    EXPECT_EQ(slots[0].member->parts[1].raw()->data, Bytes(1, '\x01'));
    EXPECT_EQ(slots[1].settings->parts[2].raw()->data, Bytes("\x00\x00\xff\xff", 4));
    EXPECT_EQ(slots[1].settings->parts.back().raw()->data[0], '\0');
    // The tree writes and parses again into the same inserts.
    const Bytes plain = s.tree->serialize();
    Tree again(plain);
    EXPECT_EQ(slots_of(again).size(), 4u);
}

// The multi-mono Trim member bypassed, made inactive, or both: its bypass byte is the last of the
// run before its first lane list (after its channel count), its markers the first bytes of the
// runs after its state and after its 0x260e; the reader takes each back as written.
TEST(AddInsert, MultiMonoTrimBypassedAndInactive) {
    const Bytes slot = templatelib::unpack(addtrim_mm_template::SLOT);
    const Values trim = {{"__state", slot.substr(slot.find(Bytes("\x02\0\0\0\x48\0\0\0", 8)), 160)},
                         {"__type", templatelib::unpack(addtrim_mm_template::TYPE)},
                         {"__file", std::monostate{}},
                         {"__shown", Bytes("Trim")},
                         {"__slot", slot}};
    struct Case {
        Flags flags;
        Bytes before_lanes, marker;
        char tail;
    } cases[] = {
        {{"bypass"}, Bytes("\x02\x01", 2), Bytes("\x01\0\0\0", 4), '\x01'},
        {{"inactive"}, Bytes("\x02\0", 2), Bytes(4, '\0'), '\0'},
        {{"bypass", "inactive"}, Bytes("\x02\x01", 2), Bytes(4, '\0'), '\0'},
    };
    for (const Case& c : cases) {
        Session s;
        EXPECT_EQ(s.add("Audio 2", "TAUGHT", trim, c.flags), 0);
        const auto slots = slots_of(*s.tree);
        ASSERT_EQ(slots.size(), 1u);
        const Block* m = slots[0].member;
        EXPECT_EQ(m->ctype, MULTI);
        const std::size_t lanes = blocks::part_index(m, blocks::kids(m, 0x2614).at(0));
        EXPECT_EQ(m->parts[lanes - 1].raw()->data, c.before_lanes);
        EXPECT_EQ(slots[0].settings->parts[2].raw()->data, c.marker);
        const auto& tail = slots[0].settings->parts.back().raw()->data;
        EXPECT_EQ(tail.size(), 330u);
        EXPECT_EQ(tail[0], c.tail);
        const auto back = read(ptxtree::scramble(s.tree->serialize()));
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].bypassed, c.flags.count("bypass") > 0);
        EXPECT_EQ(back[0].inactive, c.flags.count("inactive") > 0);
    }
}

TEST(AddInsert, Refusals) {
    struct Case {
        std::string track, plug;
        Values values;
        Flags flags;
        std::string why;
    };
    const Case cases[] = {
        {"Audio 1", "EQ4", {}, {}, "no plug-in 'EQ4' (one of COMP, EQ1, EQ3, GATE, Q3)"},
        {"Audio 2", "EQ1", {}, {}, "'Audio 2' is a stereo track, and the stereo EQ3 1-Band was not cut"},
        {"Audio 1", "EQ1", {{"__chain2", true}}, {}, "'Audio 1' is a stereo track, and the stereo EQ3 1-Band was not cut"},
        {"Nobody", "EQ3", {}, {}, "0 tracks are named 'Nobody'"},
        {"Audio 1", "EQ3", {{"d_nope", 1.0}}, {}, "EQ3 7-Band holds no control named 'd_nope' (it holds "},
        {"Audio 1", "EQ3", {}, {"mute"}, "an insert's flags are bypass and inactive, not ['mute']"},
        {"Audio 1", "EQ3", {{"__key", Bytes("Key")}}, {}, "a key input is written on Dyn3 or a taught plug-in only, not EQ3 7-Band"},
        {"Audio 1", "COMP", {{"__key", Bytes("No Such Path")}}, {}, "the I/O setup declares no MONO path named 'No Such Path'"},
        {"Audio 1", "TAUGHT", {{"__shown", Bytes("X")}}, {}, "a taught plug-in is written from __state, __type, __file and __shown"},
    };
    for (const auto& c : cases) {
        Session s;
        try {
            s.add(c.track, c.plug, c.values, c.flags);
            ADD_FAILURE() << c.why;
        } catch (const Refuse& r) {
            EXPECT_EQ(std::string(r.what()).substr(0, c.why.size()), c.why);
        }
    }
    // A type list out of order takes no new type.
    Session unordered;
    unordered.add("Audio 1", "EQ3");
    Block* types = lists(*unordered.tree).first;
    std::swap(types->edit()[1], types->edit()[2]);
    try {
        unordered.add("Audio 1", "COMP");
        ADD_FAILURE();
    } catch (const Refuse& r) {
        EXPECT_EQ(std::string(r.what()).rfind("the session's list of plug-in types is not in order of name and codes", 0), 0u);
    }
    // The tenth member is the last an insert goes into.
    Session full;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(full.add("Audio 1", "GATE"), i);
    try {
        full.add("Audio 1", "GATE");
        ADD_FAILURE();
    } catch (const Refuse& r) {
        EXPECT_EQ(std::string(r.what()), "'Audio 1' has no free insert after its last one");
    }
}

}  // namespace
