#include "common/unicode_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace common;

// The character-by-character readings the counting and trimming must agree with, ASCII or not.
std::size_t count_by_decoding(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) next_code_point(s, i);
    return n;
}
std::string_view rstrip_by_decoding(std::string_view s) {
    std::size_t i = 0, keep = 0;
    while (i < s.size())
        if (!is_space_code_point(next_code_point(s, i))) keep = i;
    return s.substr(0, keep);
}
std::string_view lstrip_by_decoding(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t j = i;
        if (!is_space_code_point(next_code_point(s, j))) break;
        i = j;
    }
    return s.substr(i);
}

TEST(UnicodeText, CountAndStripAgreeWithDecoding) {
    const std::string nbsp = "\xc2\xa0", ideo = "\xe3\x80\x80", e_acute = "\xc3\xa9";
    const std::string cases[] = {
        "",
        "   ",
        "abc",
        "  abc  ",
        "\t\n\x0b\x0c\r\x1c\x1d\x1e\x1f x \t",
        e_acute + "t" + e_acute,
        nbsp + "a" + nbsp,
        "a" + ideo,
        "a" + ideo + "  ",
        "  " + ideo + "a" + nbsp + " \t",
        "ab\xc3",        // a lead byte cut off at the end
        "ab\xc3  ",      // the same before blanks
        "\xe2\x80 x",    // a cut sequence before ASCII
        "x\x80\xbf ",    // continuation bytes alone
        "\xed\xa0\x80 ", // a surrogate's bytes
        "\xf0\x9f\x8e\xb5 \xc2\x85",
        std::string("a\0b ", 4),
        // Runs of eight ASCII bytes and more, a longer character across the eighth byte
        "abcdefg" + e_acute + "hijklmnopqrstuvw",
        "abcdefgh" + ideo + "ijklmnop" + nbsp,
        "abcdefghijklmno\xe2\x80" + std::string(9, 'z'),
        std::string(16, 'q') + "\xc3",
    };
    for (const std::string& s : cases) {
        SCOPED_TRACE(testing::PrintToString(s));
        EXPECT_EQ(code_point_count(s), count_by_decoding(s));
        EXPECT_EQ(rstrip_space(s), rstrip_by_decoding(s));
        EXPECT_EQ(lstrip_space(s), lstrip_by_decoding(s));
        EXPECT_EQ(has_content(s), !lstrip_by_decoding(s).empty());
    }
}

// The run of printable ASCII ends where the first byte of another kind stands, whatever the
// byte, wherever it stands against the blocks read at once, and wherever the run starts.
TEST(UnicodeText, PrintableAsciiEndsAtTheFirstOtherByte) {
    auto by_bytes = [](std::string_view s, std::size_t i) {
        while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x20 && static_cast<unsigned char>(s[i]) < 0x7f) ++i;
        return i;
    };
    const std::string text = "Track 1 'Lead Vox' at 48000, from frame 0 of f00.wav ~ take 2 'Lead Vox' (f00.wav)";
    for (int b = 0; b < 0x100; ++b)
        for (std::size_t at = 0; at < 72; ++at) {
            std::string s = text.substr(0, 72);
            s[at] = static_cast<char>(b);
            // A second odd byte after the first must not move the end either.
            if (at + 9 < s.size()) s[at + 9] = '\x7f';
            for (std::size_t from : {std::size_t{0}, std::size_t{1}, std::size_t{7}, at}) {
                SCOPED_TRACE(testing::Message() << "byte " << b << " at " << at << " from " << from);
                EXPECT_EQ(printable_ascii_end(s, from), by_bytes(s, from));
            }
        }
    for (std::size_t n = 0; n < 72; ++n) EXPECT_EQ(printable_ascii_end(text.substr(0, n), 0), n);
}

// A text is ASCII unless some byte has its high bit set, wherever that byte stands against the
// blocks read at once; the run of valid UTF-8 ends at the first byte that breaks it.
TEST(UnicodeText, AsciiOnlyAndValidUtf8SeeEveryByte) {
    const std::string text(150, 'a');
    for (const unsigned char b : {0x00, 0x7f, 0x80, 0xc3, 0xff})
        for (std::size_t n : {std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{31}, std::size_t{50}, std::size_t{64}, std::size_t{150}})
            for (std::size_t at = 0; at < n; ++at) {
                std::string s = text.substr(0, n);
                s[at] = static_cast<char>(b);
                SCOPED_TRACE(testing::Message() << "byte " << int(b) << " at " << at << " of " << n);
                EXPECT_EQ(ascii_only(s), b < 0x80);
                EXPECT_EQ(valid_utf8_end(s, 0), b < 0x80 ? n : at);
            }
}

// ASCII lowers by its own road: each of its characters as the case map lowers it beside one that
// is not ASCII.
TEST(UnicodeText, LowerCaseOfAsciiAsTheCaseMapGivesIt) {
    const std::string e_acute = "\xc3\xa9", E_acute = "\xc3\x89";
    for (int c = 0; c < 0x80; ++c) {
        const std::string one(1, static_cast<char>(c));
        EXPECT_EQ(unicode_lower(E_acute + one), e_acute + unicode_lower(one)) << c;
    }
    EXPECT_EQ(unicode_lower(".WAV"), ".wav");
    EXPECT_EQ(unicode_lower("@AZ[`az{"), "@az[`az{");
    EXPECT_EQ(unicode_lower("\xc3\x89T\xc3\x89"), "\xc3\xa9t\xc3\xa9");
}

}  // namespace
