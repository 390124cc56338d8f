#include "common/json.hpp"

#include <gtest/gtest.h>

// The two forms of a JSON string the files written take: every control byte in four digits
// (the usage record), or TAB, LF and CR in their short forms (the settings backup).
TEST(JsonBytes, BothFormsOfControlBytesAndBytesBeyondAscii) {
    struct Case {
        std::string text;
        std::string four_digit, short_forms;
    } cases[] = {
        {"", "\"\"", "\"\""},
        {"a\tb", "\"a\\u0009b\"", "\"a\\tb\""},
        {"say \"hi\" \\ ok\n", "\"say \\\"hi\\\" \\\\ ok\\u000a\"", "\"say \\\"hi\\\" \\\\ ok\\n\""},
        {"\r\x01\x1f", "\"\\u000d\\u0001\\u001f\"", "\"\\r\\u0001\\u001f\""},
        // 0x7f and a whole UTF-8 character pass as they are.
        {"\x7f\xc3\xa9", "\"\x7f\xc3\xa9\"", "\"\x7f\xc3\xa9\""},
        // A byte that starts no character (a lone continuation byte, a cut sequence, an
        // encoded surrogate, a Latin-1 letter) as the character of its value, so the text
        // stays UTF-8.
        {"\x80", "\"\\u0080\"", "\"\\u0080\""},
        {"a\xc3", "\"a\\u00c3\"", "\"a\\u00c3\""},
        {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\"", "\"\\u00ed\\u00a0\\u0080\""},
        {"caf\xe9 \xff", "\"caf\\u00e9 \\u00ff\"", "\"caf\\u00e9 \\u00ff\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(common::json_bytes(c.text), c.four_digit) << c.text;
        EXPECT_EQ(common::json_bytes(c.text, true), c.short_forms) << c.text;
    }
}

// The indented form writes every character beyond ASCII as an escape, by the same rule for a
// byte that starts no character.
TEST(JsonText, StringsInAsciiOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\"\\\n\r\t\b\f\x01", "\"a\\\"\\\\\\n\\r\\t\\b\\f\\u0001\""},
        {"\x7f\xc3\xa9\xf0\x9f\x98\x80", "\"\\u007f\\u00e9\\ud83d\\ude00\""},
        {"bad\xff", "\"bad\\u00ff\""},
    };
    for (const auto& [text, json] : cases) EXPECT_EQ(common::json_text(common::Json(text)), json) << text;
    EXPECT_EQ(common::json_text(common::Json::Object{{"k\x80", 1}}), "{\n \"k\\u0080\": 1\n}");
}
