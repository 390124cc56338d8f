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
        // 0x7f, a whole UTF-8 character and a byte that starts none pass as they are.
        {"\x7f\xc3\xa9\x80", "\"\x7f\xc3\xa9\x80\"", "\"\x7f\xc3\xa9\x80\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(common::json_bytes(c.text), c.four_digit) << c.text;
        EXPECT_EQ(common::json_bytes(c.text, true), c.short_forms) << c.text;
    }
}
