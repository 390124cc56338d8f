// The taught plug-in reader: the record it opens, an empty state, the bank cut to its current
// program, the wet/dry test, input pin 2 and the side-chain key rules.
#include "sorvant/project/sorvant_taughtfx.hpp"

#include <gtest/gtest.h>

#include "common/digest.hpp"
#include "common/reafx.hpp"
#include "sorvant/project/fabf.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"

namespace {

using namespace sorvant;
using common::Bytes;
using sorvant_testing::EnvVar;

// Each number is a bit mask for one input pin, bit 0 being track channel 1. The mask 3 joins a pin
// to channels 1 and 2, 0 joins it to nothing, and 4 and 8 join pins 3 and 4 to channels 3 and 4.
const std::vector<std::uint64_t> TWO_IN = {3, 3};
const std::vector<std::uint64_t> PIN2_CUT = {3, 0};
const std::vector<std::uint64_t> KEYED_34 = {1, 2, 4, 8};  // key pins on channels 3/4

// A VST block of REAPER's pin header and the state, with the annotation given.
NodePtr block(const Bytes& state, const std::vector<std::uint64_t>& ins = TWO_IN, std::uint32_t current = 0,
              std::optional<FxInfo> info = std::nullopt, const std::string& ident = "1234<56785678>",
              const std::string& tag = "VST") {
    // The header must be the first body line, because header_token takes the first token of
    // lines[0] for both the bank cut and the side-chain key. The state follows as a line of its
    // own.
    auto x = std::make_shared<Node>();
    x->tag = tag;
    x->args = {"VST: Thing (Maker)", "thing.so", "0", ident};
    // The current program goes into the header and not into the state; cut_bank reads it back from
    // the header's last four bytes.
    const Bytes head = common::pin_header("abcd", common::PIN_MAGIC, ins, {3, 3},
                                          static_cast<std::int32_t>(state.size()), 0, current);
    x->add_line(Tokens{common::base64_encode(head)});
    // An empty state adds no line at all, so the block keeps only its header. That is the form the
    // empty-state cases need, and it leaves the pins readable.
    if (!state.empty()) x->add_line(Tokens{common::base64_encode(state)});
    if (info) x->fxinfo = std::make_shared<FxInfo>(*info);
    return x;
}

FxInfo fields(std::vector<std::string> bypass, std::optional<std::string> wet = std::nullopt, int envs = 0) {
    FxInfo a;
    a.bypass = std::move(bypass);
    a.wet = std::move(wet);
    a.envs = envs;
    return a;
}

// Pro-C 2's state: "FabF", a preset name, and 20 values with value 16 as given.
Bytes c2_state(float v16) {
    // The four bytes ahead of "FabF" make c2_values search for the mark. From its place at 4, the
    // name length is read at 12, the name ends at 20, the zero word stands at 20, the count at 24
    // and the values at 28, which gives 108 bytes in all.
    Bytes s = "head" + Bytes("FabF") + Bytes(4, '\0');
    common::put_le32(s, 4);
    s += "Name";
    common::put_le32(s, 0);
    common::put_le32(s, 20);
    // Index 16 is the one the key rule compares with 0.5; the 0.1 elsewhere would fail that test
    // if a wrong index were read.
    for (int i = 0; i < 20; ++i) common::put_f32le(s, i == 16 ? v16 : 0.1f);
    return s;
}

// A bank of n programs, each opened by the bytes given and followed by its number.
Bytes bank(std::size_t n, const std::string& open = "MonoFury_2.3.1") {
    // The first four bytes are what read_taught tests before it cuts a bank. The head must not
    // contain the opening, or cut_bank would count one program too many.
    Bytes s = "tffp-bank-head";
    for (std::size_t i = 0; i < n; ++i) s += open + "#" + std::to_string(i) + ";";
    return s;
}

// Gives each test a new plan, and a read() that goes through read_taught with a fixed label. With
// no chunk given, read_taught decodes the block's own lines.
struct TaughtReader : ::testing::Test {
    void SetUp() override {
        sorvant_testing::started();
        plan = reader_testing::plan_of("");
    }
    Insert read(const NodePtr& x, const std::string& sig = "MakrThng", std::optional<std::string> chunk = {}) {
        return plan->read_taught(*x, "VST: Thing (Maker)", sig, chunk);
    }
    std::unique_ptr<Plan> plan;
};

TEST_F(TaughtReader, RecordOfAWritablePlugIn) {
    const Insert q = read(block("STATE"));
    EXPECT_EQ(q.plug, "TAUGHT");
    EXPECT_EQ(q.sig, "MakrThng");
    EXPECT_EQ(q.label, "VST: Thing (Maker)");
    EXPECT_FALSE(q.why);
    EXPECT_EQ(q.chunk, "STATE");
    EXPECT_TRUE(q.flags.empty());
    EXPECT_EQ(q.envs, 0);
    EXPECT_TRUE(q.envnodes.empty());
    // One empty value set marks a record that passed the wet/dry test; the refusals return before
    // eqs is filled.
    ASSERT_EQ(q.eqs.size(), 1u);
    EXPECT_TRUE(q.eqs[0].empty());
    EXPECT_FALSE(q.pin2cut);
    EXPECT_FALSE(q.keyk);
    EXPECT_TRUE(read(block("STATE", PIN2_CUT)).pin2cut);
    // A state the caller gives is taken whole; its pin 2 is never read as cut.
    const Insert given = read(block("STATE", PIN2_CUT), "MakrThng", Bytes("CLAP"));
    EXPECT_EQ(given.chunk, "CLAP");
    EXPECT_FALSE(given.pin2cut);
}

TEST_F(TaughtReader, FlagsEmptyStateAndWetMix) {
    // The sentence is kept in two parts, as the offline clause appears only with the inactive
    // flag. The cases add the closing bracket themselves.
    const std::string empty = "the project holds NO settings for it (REAPER saved an empty state";
    const std::string offline = "; it is OFFLINE in REAPER, so it plays nothing there either";
    const std::string wet = "its wet/dry mix in REAPER is 0.5, which Pro Tools has no control for";
    struct Case {
        const char* what;
        Bytes state;
        FxInfo info;
        std::set<std::string> flags;
        std::string why;
        bool empty;
    } cases[] = {
        {"empty, bypassed and offline", "", fields({"1", "1"}), {"bypass", "inactive"}, empty + offline + ")", true},
        {"empty, bypassed", "", fields({"1", "0"}), {"bypass"}, empty + ")", true},
        {"one field 1", "S", fields({"1"}), {"bypass"}, "", false},
        {"one field 0", "S", fields({"0"}), {}, "", false},
        {"wet 1", "S", fields({}, "1"), {}, "", false},
        {"wet within 1e-09", "S", fields({}, "1.0000000001"), {}, "", false},
        {"wet 0.5", "S", fields({"1", "0"}, "0.5", 2), {"bypass"}, wet, false},
    };
    for (const auto& c : cases) {
        const Insert q = read(block(c.state, PIN2_CUT, 0, c.info));
        // Flags are set on the empty path and also ahead of the wet/dry test, so a plug-in that is
        // refused for either reason still carries its bypass.
        EXPECT_EQ(q.flags, c.flags) << c.what;
        EXPECT_EQ(q.why.value_or(""), c.why) << c.what;
        EXPECT_EQ(q.empty, c.empty) << c.what;
        EXPECT_EQ(q.eqs.size(), c.why.empty() ? 1u : 0u) << c.what;
        // Envelopes are copied after the wet/dry test, so the 0.5 case gives 2 envelopes and the
        // record still shows 0.
        EXPECT_EQ(q.envs, c.why.empty() ? c.info.envs : 0) << c.what;
        // An empty state read from the lines still has its pin header read.
        if (c.empty) EXPECT_TRUE(q.pin2cut) << c.what;
    }
    // Envelopes come over with a plug-in that can be written.
    EXPECT_EQ(read(block("S", TWO_IN, 0, fields({}, std::nullopt, 3))).envs, 3);
    // A wet token that is no number names the plug-in; it never ends the conversion.
    EXPECT_EQ(read(block("S", TWO_IN, 0, fields({}, "x"))).why.value_or("").rfind("its wet/dry mix was not read (", 0),
              0u);
}

TEST_F(TaughtReader, SettingsThatAreNotReadNameThePlugIn) {
    auto x = block("STATE");
    // Only the header line is spoiled; the state line stays good. The reason in brackets belongs
    // to the decoder, so only the start of the sentence is compared.
    x->lines[0] = x->make_line(Tokens{"!!!"});
    EXPECT_EQ(read(x).why.value_or("").rfind("its settings were not read (", 0), 0u);

    // Pro-C 2 as a VST2 whose state is not REAPER's plain value list: the list's refusal names it.
    const Insert c2 = read(block(c2_state(1.0f), KEYED_34, 0, {}, std::string(fabf::C2_VST2_IDENT)), "FabFFC2p");
    // The ident alone sends the state to the VST2 list translator, which refuses a state already
    // in the "FabF" container.
    EXPECT_EQ(c2.why, "its settings were not read (its state is not the plain list of values REAPER keeps for this VST2)");
    // Value 16 and the pins would both give a key here, but the refusal returns before the key
    // rules run.
    EXPECT_FALSE(c2.keyk);
}

TEST_F(TaughtReader, TubeTechVst2ListAsItsVst3Chunk) {
    // Eight opening bytes and 28 values of four bytes make 120 bytes, the length the translator
    // accepts; one byte more is refused below.
    const Bytes params = Bytes("\xef\xbe\xad\xde\x0d\xf0\xad\xde", 8) + Bytes(112, '\x01');
    const Insert q = read(block(params), "sftbTTCC");
    EXPECT_FALSE(q.why);
    EXPECT_EQ(q.chunk.size(), 129u);
    EXPECT_EQ(q.notes, std::vector<std::string>{"its VST2's settings are written as its VST3's (REAPER saves the two "
                                                "with the same 28 values, measured)"});
    // Another length names the translator's refusal; another plug-in or the rule off keeps it.
    EXPECT_EQ(read(block(params + "x"), "sftbTTCC").why.value_or(""),
              "its settings were not read (REAPER's VST2 state is not its 28 parameters)");
    EXPECT_EQ(read(block(params), "MakrThng").chunk, params);
    // The plan already exists when the variable is set, so the switch has to be looked up during
    // the read. It holds to the end of the test, so reads that need the rule on must come before
    // it.
    EnvVar xfmt("SORVANT_XFMT", "0");
    EXPECT_EQ(read(block(params), "sftbTTCC").chunk, params);
}

// A program runs from its opening to the next one, and the last runs to the end of the chunk,
// which is why program 63 has a case of its own. Programs count from 0, so a current program of 64
// is refused even when 64 are found.
TEST_F(TaughtReader, BankCutToItsCurrentProgram) {
    struct Case {
        const char* what;
        Bytes state;
        std::uint32_t current;
        std::string chunk, why;
    } cases[] = {
        {"program 0", bank(64), 0, "MonoFury_2.3.1#0;", ""},
        {"program 63, to the end", bank(64), 63, "MonoFury_2.3.1#63;", ""},
        {"63 programs", bank(63), 0, "", "its saved bank is not the 64 programs measured (63 found, program 0 current)"},
        {"program 64", bank(64), 64, "", "its saved bank is not the 64 programs measured (64 found, program 64 current)"},
    };
    for (const auto& c : cases) {
        const Insert q = read(block(c.state, TWO_IN, c.current), "FuBu1416");
        EXPECT_EQ(q.why.value_or(""), c.why) << c.what;
        if (c.why.empty()) {
            EXPECT_EQ(q.chunk, c.chunk) << c.what;
            ASSERT_EQ(q.notes.size(), 1u) << c.what;
            EXPECT_EQ(q.notes[0], "its current program (" + std::to_string(c.current) +
                                      " of the bank of 64 REAPER saves) is written, as Pro Tools holds one");
        } else {
            // cut_bank checks the count and the current program before it changes the chunk, so a
            // refused bank stays whole in the record.
            EXPECT_EQ(q.chunk, c.state) << c.what;
        }
    }
    // Not a bank, another plug-in, or the rule switched off: the state is kept whole.
    EXPECT_EQ(read(block("x" + bank(64), TWO_IN, 1), "FuBu1416").chunk, "x" + bank(64));
    // This signature is not in FB_BANK, so the opening bytes of the state are not even looked at.
    EXPECT_EQ(read(block(bank(64), TWO_IN, 1), "MakrThng").chunk, bank(64));
    EnvVar off("SORVANT_FBBANK", "0");
    EXPECT_EQ(read(block(bank(64), TWO_IN, 1), "FuBu1416").chunk, bank(64));
}

// Pro-C 2's signature takes its own branch while SORVANT_C2KEY is on, so at 0.49 its keyed pins
// count for nothing. With that rule off the general pin rule sees the same block and finds the
// key, marked by anykey. With the side chain on and no key pins, keyk is still 2 but keypair stays
// empty.
TEST_F(TaughtReader, SideChainKey) {
    struct Case {
        const char* what;
        NodePtr x;
        std::string sig;
        const char* c2key;
        const char* anykey;
        std::optional<int> keyk, keypair;
        bool anykey_found;
    } cases[] = {
        {"Pro-C 2 with its side chain on", block(c2_state(1.0f), KEYED_34), "FabFFC2p", nullptr, nullptr, 2, 2, false},
        {"Pro-C 2 at 0.49, pins keyed", block(c2_state(0.49f), KEYED_34), "FabFFC2p", nullptr, nullptr, {}, {}, false},
        {"Pro-C 2 at 0.49, its rule off", block(c2_state(0.49f), KEYED_34), "FabFFC2p", "0", nullptr, 2, 2, true},
        {"Pro-C 2 on, pins not read", block(c2_state(1.0f), TWO_IN), "FabFFC2p", nullptr, nullptr, 2, {}, false},
        {"any plug-in keyed by its pins", block("S", KEYED_34), "MakrThng", nullptr, nullptr, 2, 2, true},
        {"any plug-in, its rule off", block("S", KEYED_34), "MakrThng", nullptr, "0", {}, {}, false},
        {"pins of no key", block("S", TWO_IN), "MakrThng", nullptr, nullptr, {}, {}, false},
        {"a CLAP block", block("S", KEYED_34, 0, {}, "x", "CLAP"), "MakrThng", nullptr, nullptr, {}, {}, false},
    };
    for (const auto& c : cases) {
        // Both switches are set afresh for each case and must stand before the read, which looks
        // them up.
        EnvVar c2("SORVANT_C2KEY", c.c2key);
        EnvVar any("SORVANT_ANYKEY", c.anykey);
        const Insert q = read(c.x, c.sig);
        EXPECT_FALSE(q.why) << c.what;
        EXPECT_EQ(q.keyk, c.keyk) << c.what;
        EXPECT_EQ(q.keypair, c.keypair) << c.what;
        EXPECT_EQ(q.anykey, c.anykey_found) << c.what;
    }
}

TEST(ProC2Values, FromItsState) {
    const auto v = c2_values(c2_state(0.75f));
    ASSERT_TRUE(v);
    ASSERT_EQ(v->size(), 20u);
    EXPECT_EQ((*v)[16], 0.75f);
    Bytes few = c2_state(0.75f);
    // The name's four bytes and the zero word put the low byte of the count 8 bytes after "Name".
    // A count of 16 is refused because index 16 needs at least 17 values.
    few[few.find("Name") + 8] = 16;  // a count of 16 values
    EXPECT_FALSE(c2_values(few));
    // The count still says 20 at this length, but 28 + 80 = 108 bytes are needed and only 60
    // remain, so the bounds test refuses it.
    EXPECT_FALSE(c2_values(c2_state(0.75f).substr(0, 60)));
    EXPECT_FALSE(c2_values("no container here"));
}

}  // namespace
