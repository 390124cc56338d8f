/*
 * Pins the text primitives to exact results: quoting, GUID texts, base64, channel masks, note
 * lines and number formatting. The formatting test compares fixed with print, so vsnprintf is the
 * reference for the quicker paths. The locale test changes a process-wide setting and has to put
 * it back.
 */
#include "harlune/rpp/rpp_text.hpp"

#include <clocale>
#include <gtest/gtest.h>

using namespace zud;

TEST(RppText, QuoteChoosesTheFirstQuoteCharacterTheNameLacks) {
    struct Case {
        std::string name, quoted;
    };
    // The fifth name holds all three quote characters, so its double quote is replaced; in the
    // sixth, carriage return and line feed each become a space.
    const Case cases[] = {
        {"Mic 1", "\"Mic 1\""},
        {"", "\"\""},
        {"12\" Snare", "'12\" Snare'"},
        {"Bob's \"kick\"", "`Bob's \"kick\"`"},
        {"a\"b'c`d", "\"a_b'c`d\""},
        {"two\tlines\r\nhere", "\"two\tlines  here\""},
        {"Gr\xc3\xbcn", "\"Gr\xc3\xbcn\""},
    };
    for (const Case& c : cases) EXPECT_EQ(rpp_quote(c.name), c.quoted) << c.name;
}

TEST(RppText, GuidsAreStableHashesOfTheirNumber) {
    // For 0 the hash is just its added constant, 9E3779B9; for 1 the sum 13C6EF36A wraps to
    // 3C6EF36A.
    EXPECT_EQ(guid_text(0), "{9E3779B9-2BA8-8EFF-A3A9-64C3B21480CD}");
    EXPECT_EQ(guid_text(1), "{3C6EF36A-27F2-CA46-3B01-C6AE80CD33F2}");
    EXPECT_EQ(guid_text(70000), guid_text(70000));
    EXPECT_NE(guid_text(70000), guid_text(70001));
    EXPECT_EQ(guid_text(0xFFFFFFFFu).size(), 38u);
}

TEST(RppText, Base64AndLittleEndianPacking) {
    EXPECT_EQ(base64_encode(""), "");
    EXPECT_EQ(base64_encode("a"), "YQ==");
    EXPECT_EQ(base64_encode("ab"), "YWI=");
    EXPECT_EQ(base64_encode("abc"), "YWJj");
    EXPECT_EQ(base64_encode(std::string("\xff\xfe\0", 3)), "//4A");

    struct Mask {
        int channel;
        std::string bytes;
    };
    // 31 and 32 lie on either side of the word boundary; 64 and -1 are out of range and set no
    // bit.
    const Mask masks[] = {
        {0, std::string("\x01\0\0\0\0\0\0\0", 8)},
        {31, std::string("\0\0\0\x80\0\0\0\0", 8)},
        {32, std::string("\0\0\0\0\x01\0\0\0", 8)},
        {33, std::string("\0\0\0\0\x02\0\0\0", 8)},
        {64, std::string(8, '\0')},
        {-1, std::string(8, '\0')},
    };
    for (const Mask& m : masks) {
        common::Bytes out;
        put_channel_mask(out, m.channel);
        EXPECT_EQ(out, m.bytes) << m.channel;
    }
}

TEST(RppText, NoteLinesOfAComment) {
    using L = std::vector<std::string>;
    // Carriage returns vanish and trailing empty lines go, while an empty line in the middle
    // stays, as the fourth case shows.
    EXPECT_EQ(split_note_lines("a\r\nb\n\n"), (L{"a", "b"}));
    EXPECT_EQ(split_note_lines("\n\n\n"), L{});
    EXPECT_EQ(split_note_lines(""), L{});
    EXPECT_EQ(split_note_lines(">\nx\n\ny"), (L{" >", "x", "", "y"}));
    EXPECT_EQ(split_note_lines("tab\there\x01"), (L{"tab\there"}));
}

TEST(RppText, NumbersUseThePointWhateverTheLocale) {
    const char* was = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, since a later setlocale call may overwrite the string it returned.
    const std::string saved = was ? was : "C";
    // A locale with a decimal comma, when the machine has one.
    const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    RppOut out;
    out.print("%.6f %g", 0.5, 1.25);
    out.print("%s", std::string(600, 'x').c_str());  // past the small buffer
    // Put back before the checks, so they no longer run under the changed locale.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(out.text().substr(0, 13), "0.500000 1.25");
    EXPECT_EQ(out.text().size(), 13u + 600u);
    if (!comma) GTEST_LOG_(INFO) << "no decimal-comma locale installed; checked in the C locale only";
}

TEST(RppText, FixedPointFormattingMatchesPrintf) {
    std::vector<double> values = {0, -0.0, 0.5, 1.5, 2.5, 1e-10, 5e-11, 2.5e-10, -2.5e-10, 0.1, 0.3, 123456.7890123456,
                                   9999999.9999999999, 1e7, 1e12, 1e20, -1.25, 0.0000097656, 3.0e-9, 60.0907029478};
    // A fixed nonzero seed makes the sequence repeatable; zero would stay zero under these shifts.
    std::uint64_t x = 88172645463325252ull;
    for (int k = 0; k < 20000; ++k) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        const double scale = static_cast<double>(1ull << (x % 40)) / 1e6;
        values.push_back((static_cast<double>(x % 1000000007) / 1000000007.0 - 0.3) * scale);
        // 1/1024 is 0.0009765625, a tie at precision 9, which drives fixed into its fallback.
        values.push_back(static_cast<double>(x % 100000) / 1024.0);  // exact binary fractions: ties
    }
    // 10 and 9 are the precisions point uses for time and value.
    for (int precision : {0, 6, 9, 10}) {
        for (double v : values) {
            RppOut a, b;
            a.fixed(v, precision);
            b.print("%.*f", precision, v);
            ASSERT_EQ(a.text(), b.text()) << v << " at " << precision;
        }
    }
}
