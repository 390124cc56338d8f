/*
 * Pins the exact text of the usage pieces: filtered names, plug-in rows with their order and
 * counts, the saved-by version and the word lists. The tests build their input in memory, with
 * outcome() making the plug-in outcomes, and mostly compare whole strings, so a change of key
 * order, sorting or escaping shows up here. One Conversion is reused within a test, and its fields
 * are replaced between the cases.
 */
#include "harlune/front/usage.hpp"

#include <gtest/gtest.h>

#include "harlune/stages/conversion.hpp"

using namespace zud;

namespace {

// The defaults describe an active VST3 plug-in that is not missing, so a case names just what
// differs.
PluginOutcome outcome(const std::string& name, OutcomeCode code, const std::string& maker = "FabFilter",
                      const std::string& family = "vst3", std::uint8_t missing = 0, std::uint8_t inactive = 0) {
    PluginOutcome o;
    o.name = name;
    o.code = code;
    o.maker = maker;
    o.family = family;
    o.missing = missing;
    o.inactive = inactive;
    return o;
}

}  // namespace

TEST(Usage, Names) {
    EXPECT_EQ(usage_name("Pro-Q 3 (Mono)"), "Pro-Q 3 (Mono)");
    EXPECT_EQ(usage_name("EQ/Comp"), "EQ-Comp");
    EXPECT_EQ(usage_name("   "), "(unnamed)");
    EXPECT_EQ(usage_name(std::string(100, 'a')), std::string(64, 'a'));
    // Six non-ASCII bytes are all dropped, and the empty rest gets the placeholder.
    EXPECT_EQ(usage_name("\xe6\x97\xa5\xe6\x9c\xac"), "(unnamed)");
    EXPECT_EQ(usage_name("  Caf\xc3\xa9 Verb  "), "Caf Verb");
}

TEST(Usage, PluginRows) {
    Conversion s;
    auto& outcomes = s.plugin_outcomes;
    outcomes.clear();
    // Starts as true to show that the call clears it even when there are no outcomes.
    bool truncated = true;
    EXPECT_EQ(usage_plugins_json(s, truncated), "[]");
    EXPECT_FALSE(truncated);

    // Given unsorted, to come back ordered by product name. The equal Pro-Q 3 settings rows merge
    // into a count of 2, Gone shows missing beating its bypass code, Off shows inactive beating
    // settings, and Verb has its empty maker left out and its empty family written as "none".
    outcomes = {outcome("Pro-Q 3", OutcomeCode::settings), outcome("Pro-Q 3", OutcomeCode::settings),
                outcome("Pro-Q 3", OutcomeCode::skipped_bypassed), outcome("Verb", OutcomeCode::defaults, "", ""),
                outcome("Gone", OutcomeCode::skipped_bypassed, "X", "vst2", 1),
                outcome("Off", OutcomeCode::settings, "X", "clap", 0, 1),
                outcome("AAX", OutcomeCode::aax_only, "Avid", "none")};
    EXPECT_EQ(usage_plugins_json(s, truncated),
              "[{\"product\":\"AAX\",\"maker\":\"Avid\",\"result\":\"unsupported\",\"as\":\"none\",\"count\":1},"
              "{\"product\":\"Gone\",\"maker\":\"X\",\"result\":\"missing\",\"as\":\"vst2\",\"count\":1},"
              "{\"product\":\"Off\",\"maker\":\"X\",\"result\":\"inactive\",\"as\":\"clap\",\"count\":1},"
              "{\"product\":\"Pro-Q 3\",\"maker\":\"FabFilter\",\"result\":\"left-out\",\"as\":\"vst3\",\"count\":1},"
              "{\"product\":\"Pro-Q 3\",\"maker\":\"FabFilter\",\"result\":\"settings\",\"as\":\"vst3\",\"count\":2},"
              "{\"product\":\"Verb\",\"result\":\"default\",\"as\":\"none\",\"count\":1}]");
    EXPECT_FALSE(truncated);

    // The family is the one text of a row that is not filtered: a byte of it that starts no
    // character is written as the character of its value, so the record stays UTF-8 and the
    // application's reader takes it.
    outcomes = {outcome("Verb", OutcomeCode::settings, "", "vst\xff")};
    EXPECT_EQ(usage_plugins_json(s, truncated), "[{\"product\":\"Verb\",\"result\":\"settings\",\"as\":\"vst\\u00ff\",\"count\":1}]");

    for (std::size_t rows : {400u, 401u}) {
        outcomes.clear();
        // Numbering from 1000 gives each outcome its own name, so no two merge and there are as
        // many distinct rows as outcomes.
        for (std::size_t i = 0; i < rows; ++i) outcomes.push_back(outcome("P" + std::to_string(1000 + i), OutcomeCode::settings));
        std::string json = usage_plugins_json(s, truncated);
        EXPECT_EQ(truncated, rows == 401) << rows;
        EXPECT_EQ(static_cast<std::size_t>(std::count(json.begin(), json.end(), '{')), 400u) << rows;
    }
}

TEST(Usage, SavedByAndLists) {
    struct Case {
        const char* text;
        const char* value;
    } cases[] = {{"2024.10.1", "2024.10.1"}, {"12.8.3", "12.8.3"}, {"2023.3 HD", "unstated"}, {"", "unstated"},
                 {"2020.11-Beta+X", "2020.11-beta+x"}, {".5", "unstated"}, {"Caf\xc3\xa9", "unstated"}};
    Conversion s;
    for (const auto& c : cases) {
        s.pt_version_text = c.text;
        EXPECT_EQ(usage_saved_by(s), c.value) << c.text;
    }
    // One byte past the longest text accepted, which is 40.
    s.pt_version_text = std::string(41, '1');
    EXPECT_EQ(usage_saved_by(s), "unstated");
    s.pt_version_text.clear();

    EXPECT_EQ(usage_lists_json(NOT_CONVERTED_WORDS, {0, 0, 0, 0, 0}), "[]");
    EXPECT_EQ(usage_lists_json(WARNING_WORDS, {1, 0, 2, 1, 1}), "[\"no-plugin-list\",\"needs-a-look\",\"plugins-truncated\"]");
}
