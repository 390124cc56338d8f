// The Melodyne take planner: which takes carry their edits across, under which names, and the
// sentence of every take that does not.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sorvant/project/sorvant.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"

namespace {

using sorvant::AraRef;

const std::string MELODYNE = "        <VST \"VST3: Melodyne (Celemony)\" m.vst3 0\n        >\n";
const std::string OTHER = "        <VST \"VST: ReaEQ (Cockos)\" reaeq.dll 0\n        >\n";
const std::string OWN = "      ARAMOD {00000000-0000-0000-0000-000000000002}\n";
const std::string POOLED = "      ARAMOD {00000000-0000-0000-0000-000000000001}\n";
const std::string GUID = "      GUID {ab12cd34-0000-4000-8000-000000000001}\n";
const std::string FILE_VOX = "      <SOURCE WAVE\n        FILE \"C:\\Audio\\Takes\\Vox.wav\"\n      >\n";

struct AraTake : item_testing::EmptyPlan {
    // The item of `lines` whose TAKEFX holds `chain`, asked of a plan whose archive is read.
    std::pair<std::optional<AraRef>, std::optional<std::string>> ask(const std::string& lines, const std::string& chain,
                                                                     bool archive = true) {
        plan->ara_arc = archive ? std::optional<std::string>("GNBKVAi") : std::nullopt;
        auto root = sorvant::parse_rpp("<REAPER_PROJECT 0.1 \"7.0\" 0\n<ITEM\n" + lines + "      <TAKEFX\n" + chain +
                                       "      >\n>\n>\n");
        sorvant::Node& it = *root->kids.at(0);
        return plan->ara_take(it, *it.children("TAKEFX").at(0), "track 1 'Vox', item 1");
    }
};

TEST_F(AraTake, TakesThatAreNotCarried) {
    plan->ara_src = {{"{AB12CD34-0000-4000-8000-000000000001}", "Vox.wav"}};
    struct Case {
        const char* what;
        std::string lines, chain;
        bool archive;
        std::optional<std::string> why;
    };
    const std::vector<Case> cases = {
        {"no Melodyne", OWN + GUID, OTHER, true, std::nullopt},
        {"an empty chain", OWN + GUID, "", true, std::nullopt},
        {"Melodyne after another plug-in", OWN + GUID, OTHER + MELODYNE, true,
         "Melodyne with other take plug-ins: not written"},
        {"Melodyne before another plug-in", OWN + GUID, MELODYNE + OTHER, true,
         "Melodyne with other take plug-ins: not written"},
        {"offline", OWN + GUID, MELODYNE + "        BYPASS 0 1 0\n", true, "Melodyne bypassed or offline: not written"},
        {"bypassed", OWN + GUID, MELODYNE + "        BYPASS 1 0 0\n", true, "Melodyne bypassed or offline: not written"},
        {"no archive, before the kind", "", MELODYNE, false,
         "Melodyne: the project's own Melodyne data (<ARA com.celemony.ara.chunk.13>) was not read: not written"},
        {"no ARAMOD line", GUID, MELODYNE, true, "Melodyne with no ARAMOD line of the item's own edits: not written"},
        {"another kind", "      ARAMOD {00000000-0000-0000-0000-000000000003}\n" + GUID, MELODYNE, true,
         "Melodyne with no ARAMOD line of the item's own edits: not written"},
        {"own edits of no listed take or file", OWN + "      GUID {FF}\n", MELODYNE, true,
         "Melodyne: the project names no source for this take: not written"},
        {"pooled edits of no listed file", POOLED + "      <SOURCE WAVE\n        FILE other.wav\n      >\n", MELODYNE,
         true, "Melodyne (pooled edits): the project names no source for this take: not written"},
    };
    for (const Case& c : cases) {
        const auto [ref, why] = ask(c.lines, c.chain, c.archive);
        EXPECT_FALSE(ref) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
    }
    sorvant_testing::EnvVar pool("SORVANT_ARAPOOL", "0");
    plan->ara_src = {{"X", "Vox.wav"}};
    EXPECT_EQ(ask(POOLED + FILE_VOX, MELODYNE).second,
              "Melodyne with its edits pooled for every item of the file (REAPER's pooled edits): not written");
}

TEST_F(AraTake, TheNamesOfTheModificationAndItsSource) {
    // Own edits: the GUID found upper-cased, its own case kept; a BYPASS of zeros counts as on.
    plan->ara_src = {{"{AB12CD34-0000-4000-8000-000000000001}", "Lead.wav"}};
    EXPECT_EQ(ask(OWN + GUID + FILE_VOX, MELODYNE + "        BYPASS 0 0 0\n").first,
              (AraRef{"{ab12cd34-0000-4000-8000-000000000001}", "Lead.wav"}));
    // The GUID not listed: the file's base name with its case, and only with it.
    plan->ara_src = {{"{OTHER}", "Vox.wav"}};
    EXPECT_EQ(ask(OWN + GUID + FILE_VOX, MELODYNE).first, (AraRef{"{ab12cd34-0000-4000-8000-000000000001}", "Vox.wav"}));
    plan->ara_src = {{"{OTHER}", "vox.WAV"}};
    EXPECT_FALSE(ask(OWN + GUID + FILE_VOX, MELODYNE).first);
    // Pooled edits: the whole path, the path ignoring case, then the base name ignoring case.
    EXPECT_EQ(ask(POOLED + FILE_VOX, MELODYNE).first, (AraRef{"POOL:vox.WAV", "vox.WAV"}));
    plan->ara_src = {{"A", "c:\\audio\\takes\\vox.wav"}, {"B", "Vox.wav"}};
    EXPECT_EQ(ask(POOLED + FILE_VOX, MELODYNE).first,
              (AraRef{"POOL:c:\\audio\\takes\\vox.wav", "c:\\audio\\takes\\vox.wav"}));
    plan->ara_src = {{"A", "C:\\Audio\\Takes\\Vox.wav"}};
    EXPECT_EQ(ask(POOLED + FILE_VOX, MELODYNE).first, (AraRef{"POOL:C:\\Audio\\Takes\\Vox.wav", "C:\\Audio\\Takes\\Vox.wav"}));
    // A source with no FILE line of its own: own edits rest on the GUID alone.
    plan->ara_src = {{"{AB12CD34-0000-4000-8000-000000000001}", "Vox.wav"}};
    EXPECT_TRUE(ask(OWN + GUID + "      <SOURCE WAVE\n      >\n", MELODYNE).first);
}

}  // namespace
