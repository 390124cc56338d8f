// REAPER's chunk lifted to a plug-in's document, and the VST3 pair.
#include <gtest/gtest.h>

#include "common/bytes.hpp"
#include "sorvant/plugins/predstate.hpp"
#include "container/testing/testing_session.hpp"

namespace {

using common::Bytes;
using namespace predstate;

// The container lengths these tests write are little-endian except for the two inside the FXB and
// Waves components, which need be().
Bytes le(std::uint32_t v) { return testing_session::le32b(v); }
Bytes be(std::uint32_t v) { return testing_session::be32b(v); }
// REAPER's VST3 chunk of a component and a controller.
Bytes vst3(const Bytes& comp, const Bytes& ctl = "", std::uint32_t flag = 1) {
    // Component length, flag word, component, controller length, a zero word, controller:
    // vst3("comp", "ctl") is 8 + 4 + 8 + 3 = 23 bytes.
    return le(static_cast<std::uint32_t>(comp.size())) + le(flag) + comp + le(static_cast<std::uint32_t>(ctl.size())) +
           le(0) + ctl;
}

TEST(Lift, EachContainer) {
    // The FXB's big-endian length stands at 172 and its data at 176, so "after" has to be dropped.
    // Cut to 175 bytes, the component lacks the last byte of that length and is taken whole.
    Bytes fxb = "VstW" + Bytes(12, '\x01') + "CcnK" + be(0) + "FBCh";
    fxb.resize(172, '\0');
    fxb += be(5) + "hello" + "after";
    // The data starts at 28 and its length says 3, so "zz" is left out; cut to 29 bytes, only one
    // of the three is there and the chunk is refused.
    Bytes waves = Bytes(16, '\0') + "setA" + be(3) + "XPst" + "abc" + "zz";
    // The length is given because the literal holds zero bytes, which would end it early.
    const Bytes ffpr("FFpr\x01\0\0\0\0\0\0\0", 12);
    const Bytes ffed("FFed\0\0\0\0\0\0\0\0", 12);
    const Bytes ff_chunk = vst3("COMP" + ffpr, "CTL" + ffed);
    const Bytes dplug = Bytes(2, '\0') + DPLUG_MAGIC + "doc";
    const Bytes counted = le(3) + "abc" + "tail";  // n = 11 = 3 + 8
    // The document ends at the first marker, not the last. A component that is nothing but the
    // marker is kept whole.
    const Bytes juce = Bytes("settings") + "JUCEPrivateData" + "xx" + "JUCEPrivateData";
    struct Case {
        Bytes chunk;
        bool vst3;
        std::optional<Bytes> doc;
        std::string how;
    };
    // No document means refused, while empty Bytes means accepted with nothing in it: seven zero
    // bytes are refused, eight are a component of length 0. In the last row the spaces put <Bank>
    // at offset 206, and the chunk then comes back whole instead of being refused for its unclosed
    // program.
    const Case cases[] = {
        {"", false, Bytes(), "VST2 chunk"},
        {"plain", false, Bytes("plain"), "VST2 chunk"},
        {Bytes(7, '\0'), true, std::nullopt, "the VST3 chunk is shorter than its own header"},
        {Bytes(8, '\0'), true, Bytes(), "VST3 component"},
        {le(9) + le(1) + "abc", true, std::nullopt, "the VST3 chunk's component is shorter than it says"},
        {le(4) + le(7) + "abcd", true, Bytes("abcd"), "VST3 component"},  // the word at 4 is not read
        {vst3(fxb), true, Bytes("hello"), "VST3 component wrapping an FXB"},
        {vst3(fxb.substr(0, 175)), true, fxb.substr(0, 175), "VST3 component"},  // too short to be an FXB
        {vst3(waves), true, Bytes("abc"), "VST3 component of Waves' form"},
        {vst3(waves.substr(0, 29)), true, std::nullopt, "the Waves component is shorter than it says"},
        {ff_chunk, true, Bytes("COMPCTL") + Bytes("FFEx\x01\0\0\0\0\0\0\0", 12),
         "VST3 component and controller of FabFilter's form"},
        {vst3(dplug), true, Bytes(DPLUG_MAGIC + "doc"), "VST3 component of dplug's form"},
        {vst3(counted), true, Bytes("abc"), "VST3 component, counted"},
        {vst3(juce), true, Bytes("settings"), "VST3 component less JUCE's private block"},
        {vst3("JUCEPrivateData"), true, Bytes("JUCEPrivateData"), "VST3 component"},
        {"VC2!" + le(5) + "<a/>x" + Bytes(1, '\0') + "rest", false, "VC2!" + le(5) + "<a/>x" + Bytes(1, '\0'),
         "VST2 chunk"},
        {"VC2!" + le(5) + "<a/>xy", false, std::nullopt, "a JUCE document shorter than it says"},
        {"#pgm=Init", false, std::nullopt, "a #pgm= line with no end"},
        {"#pgm=Init\n<?xml v?><Bank><Program a/></Program><Program b/></Program></Bank>", false,
         Bytes("<?xml v?><Program a/></Program>") + Bytes(1, '\0'), "VST2 chunk, its #pgm= line cut, the bank's first program"},
        {"<?xml v?><Bank><Program a/>", false, std::nullopt, "IK's bank holds no closed program"},
        {"<?xml" + Bytes(200, ' ') + "><Bank><Program a/></Program>", false,
         "<?xml" + Bytes(200, ' ') + "><Bank><Program a/></Program>", "VST2 chunk"},
    };
    for (const auto& c : cases) {
        // The third argument is left to dplug_vst3(), so the dplug row holds only where
        // SORVANT_DPLUGVST3 is not "0".
        const Lifted got = lift(c.chunk, c.vst3);
        EXPECT_EQ(got.doc, c.doc) << c.how;
        EXPECT_EQ(got.how, c.how);
    }
    // A controller length one more than the bytes that follow is not FabFilter's form.
    Bytes off = ff_chunk;
    // "COMP" and its 12-byte trailer, which puts the controller length at 8 + 16 = 24.
    const std::size_t n = 4 + 12;
    // The length goes from 15 to 16 while 15 bytes follow; lift then falls back to the plain
    // component and does not refuse the chunk.
    common::set_le32(off, 8 + n, common::le32(off, 8 + n) + 1);
    EXPECT_EQ(lift(off, true).how, "VST3 component");
    // Without the switch dplug's component is taken whole.
    EXPECT_EQ(lift(vst3(dplug), true, false).how, "VST3 component");
}

TEST(Lift, Vst3Pair) {
    const Bytes c = vst3("comp", "ctl");
    EXPECT_EQ(vst3_pair(c), (std::pair{Bytes("comp"), Bytes("ctl")}));
    // The two lengths must account for the chunk exactly: one byte over or one byte short gives no
    // pair.
    EXPECT_FALSE(vst3_pair(c + "x"));
    EXPECT_FALSE(vst3_pair(c.substr(0, c.size() - 1)));
    // Unlike lift, which takes a component whose flag word is 7, the pair is refused for it.
    EXPECT_FALSE(vst3_pair(vst3("comp", "ctl", 7)));
}

}  // namespace
