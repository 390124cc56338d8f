#include "common/placeholder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using common::PlaceholderOrigin;

// A block's name, file and id come back from its document whatever characters they hold.
TEST(PlaceholderDoc, TheBlockComesBackFromItsDocument) {
    const std::vector<PlaceholderOrigin> cases = {
        {"VST3: Zephyr Smear (Long Tail) (Nimbus Audio)", "Zephyr Smear.vst3", "1315{5A657068797253C6D6561722D4C5401}"},
        {"VST: Grit & \"Box\" <x64>", "Grit'Box.dll", "1198678604<56535447726974626F78>"},
        {"JS: loser/3BandEQ", "", ""},
        {"VST3: Tab\there, line\nend &amp; \xc3\xa9", "a\rb", "7"},
    };
    for (const auto& o : cases) {
        const std::string doc = common::placeholder_doc(o);
        EXPECT_EQ(doc.substr(0, 4), "VC2!");
        EXPECT_EQ(doc.back(), '\0');
        EXPECT_EQ(common::placeholder_origin(doc), o) << o.label;
    }
}

// A document that is not one of ours, or is cut short, holds no block.
TEST(PlaceholderDoc, OtherDocumentsHoldNone) {
    const std::string ours = common::placeholder_doc({"VST: A", "a.dll", "1"});
    const std::string xml = ours.substr(8, ours.size() - 9);
    auto juce = [](const std::string& text) {
        std::string d = "VC2!";
        for (int k = 0; k < 4; ++k) d += static_cast<char>((text.size() >> (8 * k)) & 0xff);
        return d + text + '\0';
    };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"cut short", ours.substr(0, ours.size() - 3)},
        {"no closing zero", ours.substr(0, ours.size() - 1) + "x"},
        {"another plug-in's document", juce("<PLUGIN gain=\"0.5\"/>")},
        {"an entity not written", juce("<QuorvelPlaceholder label=\"A &apos; B\" file=\"\" id=\"\"/>")},
        {"a field missing", juce("<QuorvelPlaceholder label=\"A\" file=\"\"/>")},
        {"no name", juce("<QuorvelPlaceholder label=\"\" file=\"\" id=\"\"/>")},
        {"more after", juce(xml.substr(0, xml.size() - 2) + " more=\"1\"/>")},
    };
    for (const auto& [what, doc] : cases) EXPECT_FALSE(common::placeholder_origin(doc)) << what;
}

}  // namespace
