#include "common/text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "common/bytes.hpp"
#include "common/digest.hpp"
#include "common/numbers.hpp"
#include "common/sha256_stream.hpp"
#include "common/text_literals.hpp"
#include "common/unicode_text.hpp"

using namespace common;

TEST(Repr, BytesQuotedForm) {
    struct Case {
        Bytes in;
        std::string out;
    } cases[] = {
        {"Mic 1", "b'Mic 1'"},
        {"", "b''"},
        {"it's", "b\"it's\""},
        {"a'b\"c", "b'a\\'b\"c'"},
        {"back\\slash", "b'back\\\\slash'"},
        {"t\tn\nr\r", "b't\\tn\\nr\\r'"},
        {Bytes("\x00\x7f\xff", 3), "b'\\x00\\x7f\\xff'"},
    };
    for (const auto& c : cases) EXPECT_EQ(repr(c.in), c.out) << c.out;
}

TEST(Repr, TextWithUnicodePrintability) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Mic 1", "'Mic 1'"},
        {"Caf\xc3\xa9", "'Caf\xc3\xa9'"},
        {"it's", "\"it's\""},
        {"a\x01z", "'a\\x01z'"},
        {"nb\xc2\xa0sp", "'nb\\xa0sp'"},            // no-break space is a separator
        {"z\xe2\x80\x8bw", "'z\\u200bw'"},          // zero-width space is a format character
        {"\xf3\xb0\x80\x80", "'\\U000f0000'"},      // private use
        {"bad\xff", "'bad\\udcff'"},
        {"\xe6\x97\xa5\xe6\x9c\xac", "'\xe6\x97\xa5\xe6\x9c\xac'"},
    };
    for (const auto& c : cases) EXPECT_EQ(repr_text(c.in), c.out) << c.out;
    // Printable ASCII goes over eight bytes at a time: what is escaped, or is not ASCII, is found
    // wherever it lies in a word, the last byte of one and the first of the next included.
    struct Odd {
        const char *in, *out;
        char q;
    } odd[] = {
        {"\\", "\\\\", '\''},   {"'", "'", '"'},        {"\"", "\"", '\''},     {"'\"", "\\'\"", '\''},
        {"\x7f", "\\x7f", '\''}, {"\n", "\\n", '\''},   {"\x1f", "\\x1f", '\''}, {"\xc3\xa9", "\xc3\xa9", '\''},
        {"\xff", "\\udcff", '\''}, {"~", "~", '\''},
    };
    for (const auto& [in, out, q] : odd)
        for (std::size_t at = 0; at <= 24; ++at) {
            const std::string head(at, 'a'), tail(24 - at, 'z');
            EXPECT_EQ(repr_text(head + in + tail), q + head + out + tail + q) << at << " " << out;
        }
}

// A message's byte-string literals become text literals of their bytes; a word ending in b, an
// unclosed literal and text literals stay as they are.
TEST(Repr, ByteLiteralsOfAMessageAsText) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"the clip list already holds a clip named b'A.A1'", "the clip list already holds a clip named 'A.A1'"},
        {"track b'\\xd0\\x93\\xd0\\xb8' and b\"it's\"", "track '\xd0\x93\xd0\xb8' and \"it's\""},
        {"names [b'a\\tb', b'c\\\\d']: taken", "names ['a\\tb', 'c\\\\d']: taken"},
        {"a bad byte b'\\xff'", "a bad byte '\\udcff'"},
        {"club'x' and 'y' and b'open", "club'x' and 'y' and b'open"},
    };
    for (const auto& c : cases) EXPECT_EQ(text_literals(c.in), c.out) << c.in;
    EXPECT_EQ(text_literals(repr(common::Bytes("Mic \"1\"\n"))), repr_text("Mic \"1\"\n"));
}

TEST(NumText, ShortestFormThatReadsBack) {
    struct Case {
        double in;
        const char* out;
    } cases[] = {
        {0.0, "0.0"},       {-0.0, "-0.0"},        {1.0, "1.0"},          {0.1, "0.1"},
        {-2.5, "-2.5"},     {1e16, "1e+16"},       {1234567890123456.0, "1234567890123456.0"},
        {0.0001, "0.0001"}, {0.00001, "1e-05"},    {1.5e-7, "1.5e-07"},   {1e100, "1e+100"},
        {0.1 + 0.2, "0.30000000000000004"},        {48000.0, "48000.0"},  {123.456, "123.456"},
    };
    for (const auto& c : cases) EXPECT_EQ(num_text(c.in), c.out) << c.out;
    EXPECT_EQ(num_text(1.0 / 0.0), "inf");
    EXPECT_EQ(num_text(-1.0 / 0.0), "-inf");
}

TEST(Cfmt, CLocaleForms) {
    EXPECT_EQ(cfmt("%+.1f", 3.25), "+3.2");
    EXPECT_EQ(cfmt("%+.1f", -0.04), "-0.0");
    EXPECT_EQ(cfmt("%g", 0.5), "0.5");
    EXPECT_EQ(cfmt("%g", 1e20), "1e+20");
    std::string long_text(1000, 'x');
    EXPECT_EQ(cfmt("%s!", long_text.c_str()).size(), 1001u);
}

TEST(CutCodePoints, NeverInsideASequence) {
    EXPECT_EQ(cut_code_points("abc", 2), "ab");
    EXPECT_EQ(cut_code_points("\xc3\xa9t\xc3\xa9", 1), "\xc3\xa9");
    EXPECT_EQ(cut_code_points("\xe6\x97\xa5x", 1), "\xe6\x97\xa5");
    EXPECT_EQ(cut_code_points("ab", 10), "ab");
}

TEST(CutBytes, TheLongestHeadOfWholeCodePoints) {
    const struct {
        std::string text;
        std::size_t n;
        std::string head;
    } cases[] = {
        {"abc", 2, "ab"},
        {"\xc3\xa9\xc3\xa9", 3, "\xc3\xa9"},
        {"\xe6\x97\xa5\xe6\x97\xa5", 5, "\xe6\x97\xa5"},
        {"\xf0\x9f\x8e\xb5x", 3, ""},
        {"\xf0\x9f\x8e\xb5x", 4, "\xf0\x9f\x8e\xb5"},
        {"ab", 10, "ab"},
    };
    for (const auto& c : cases) EXPECT_EQ(cut_bytes(c.text, c.n), c.head) << c.text << " " << c.n;
}

TEST(Latin1, EachByteTheCharacterOfItsNumber) {
    EXPECT_EQ(latin1(Bytes("A\x00\x7f", 3)), Bytes("A\x00\x7f", 3));
    EXPECT_EQ(latin1("\xe9\x80\xff"), "\xc3\xa9\xc2\x80\xc3\xbf");
    EXPECT_EQ(latin1(""), "");
}

TEST(HexInt, PythonForms) {
    EXPECT_EQ(hex_int(-1, 4), "-001");
    EXPECT_EQ(hex_int(0x2519, 4), "2519");
    EXPECT_EQ(hex_int(2, 4), "0002");
    EXPECT_EQ(hex_int(0x12345, 4), "12345");
}

TEST(Numbers, RoundingHalvesToEven) {
    EXPECT_EQ(round_half_even(2.5), 2.0);
    EXPECT_EQ(round_half_even(3.5), 4.0);
    EXPECT_EQ(round_half_even(-2.5), -2.0);
    EXPECT_EQ(round_half_even(2.6), 3.0);
}

TEST(Bytes, BoundsCheckedReadsFault) {
    Bytes b("\x34\x12\x19\x25\x00\x00", 6);
    EXPECT_EQ(le16(b, 0), 0x1234);
    EXPECT_EQ(le32(b, 2), 0x2519u);
    EXPECT_THROW(le16(b, 5), Fault);
    EXPECT_THROW(le32(b, 3), Fault);
    EXPECT_THROW(le32(b, 100), Fault);
    EXPECT_EQ(u16(b, 0), 0x1234);
    EXPECT_EQ(u32(b, 2), 0x2519u);
    EXPECT_THROW(u16(b, -1), Fault);
    EXPECT_THROW(u32(b, -2), Fault);
    EXPECT_THROW(u64(b, -8), Fault);
    EXPECT_THROW(u64(b, 0), Fault);
    // A number of any width up to 8 bytes, in either order.
    EXPECT_EQ(le_n(b, 1, 3), 0x251912u);
    EXPECT_EQ(be_n(b, 1, 3), 0x121925u);
    EXPECT_EQ(le_n(b, 0, 0), 0u);
    EXPECT_THROW(le_n(b, 4, 3), Fault);
    EXPECT_EQ(unhex("5a 01 00"), Bytes("\x5a\x01\x00", 3));
    EXPECT_EQ(hex(Bytes("\x5a\xff", 2)), "5aff");
}

TEST(Digest, Sha256AndBase64) {
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(base64_encode("Mic 1"), "TWljIDE=");
    EXPECT_EQ(base64_decode("TWljIDE="), Bytes("Mic 1"));
    EXPECT_EQ(base64_decode("TWljIDEx"), Bytes("Mic 11"));
    EXPECT_FALSE(base64_decode("abc").has_value());
}

TEST(Digest, AStreamGoesOnFromWhatItTookForEachTail) {
    // A seed across a block's end, its candidates' tails each digested from the one state.
    const Bytes seed(100, 's');
    Sha256Stream taken;
    taken.update(seed.data(), seed.size());
    for (const Bytes tail : {Bytes("\x00\x00\x00\x00", 4), Bytes("\x01\x00\x00\x00", 4), Bytes(), Bytes(70, 't')})
        EXPECT_EQ(taken.digest_with(tail), sha256(seed + tail));
    taken.update("more", 4);
    EXPECT_EQ(taken.digest_with("!"), sha256(seed + "more!"));
    EXPECT_EQ(taken.digest(), sha256(seed + "more"));
    EXPECT_THROW(taken.digest_with("x"), Fault);
}

TEST(Digest, KeptDigestsAndDigestsBegunAhead) {
    const Bytes one(300000, 'a'), two(300000, 'b'), other(300000, 'c');
    // Kept: the same bytes again, a copy of them, and bytes of the same length that differ.
    EXPECT_EQ(sha256_kept(one), sha256(one));
    EXPECT_EQ(sha256_kept(Bytes(one)), sha256(one));
    EXPECT_EQ(sha256_kept(other), sha256(other));
    EXPECT_EQ(sha256_kept(two), sha256(two));
    EXPECT_EQ(sha256_kept(one), sha256(one));
    // Begun ahead: made in the order asked, each of the bytes its maker was given, while the
    // caller holds the bytes anew.
    SharedBytes held(one);
    const DigestOf first(begin_digest([b = held.share()] { return sha256(*b); }));
    const SharedBytes before = held;
    held = two;
    EXPECT_NE(held.data(), before.data());
    const DigestOf second(begin_digest([b = held.share()] { return sha256(*b); }));
    EXPECT_EQ(second.get(), sha256(two));
    EXPECT_EQ(first.get(), sha256(one));
    EXPECT_EQ(DigestOf(other).get(), sha256(other));
    // Handed over: copied while another holds the buffer, and left empty.
    const SharedBytes another = held;
    const char* at = held.data();
    const Bytes taken = held.take();
    EXPECT_EQ(taken, two);
    EXPECT_NE(taken.data(), at);
    EXPECT_TRUE(held.empty());
    SharedBytes alone(one);
    at = alone.data();
    EXPECT_EQ(alone.take().data(), at);
}

// The digests' thread held up by the one before: the next, asked for, is made by the thread that
// asks rather than waited for. (The one before is let go after a while in any case, so that a
// thread that only waits still ends the test, with the wrong maker.)
TEST(Digest, OneAskedForBeforeItsThreadBeginsItIsMadeByTheAsker) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor: every digest is made where asked";
    std::promise<void> go;
    std::shared_future<void> let_go = go.get_future().share();
    const DigestOf held_up(begin_digest([let_go] {
        let_go.wait_for(std::chrono::seconds(20));
        return sha256("first");
    }));
    std::thread::id maker;
    const DigestOf next(begin_digest([&maker] {
        maker = std::this_thread::get_id();
        return sha256("next");
    }));
    EXPECT_EQ(next.get(), sha256("next"));
    EXPECT_EQ(maker, std::this_thread::get_id());
    go.set_value();
    EXPECT_EQ(held_up.get(), sha256("first"));
}

// A thread that ends once it has made the last digest it began itself, the digests' thread still
// on an earlier one: its end waits for that one too (the library that makes it may be shut down
// right after, at the process's end).
TEST(Digest, AThreadEndsOnlyOnceEveryDigestItBeganIsMade) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor: every digest is made where asked";
    std::promise<void> go;
    std::shared_future<void> let_go = go.get_future().share();
    std::atomic<bool> made{false};
    std::thread([&] {
        const DigestOf held_up(begin_digest([let_go, &made] {
            let_go.wait_for(std::chrono::seconds(20));
            // Long enough after the last one is made for the thread to end first, if it could.
            const Bytes digest = sha256(Bytes(std::size_t{64} << 20, 'x'));
            made = true;
            return digest;
        }));
        const DigestOf next(begin_digest([] { return sha256("next"); }));
        EXPECT_EQ(next.get(), sha256("next"));
        go.set_value();
    }).join();
    EXPECT_TRUE(made);
}

// Every start of each needle, overlapping ones included, found by the search as a
// plain search at every offset finds them: needles of several lengths and shared heads, a
// needle repeated, overlapping runs, matches at both ends, a needle longer than the bytes, and
// needles that end in zeros among runs of zeros. Searched within windows of the bytes, those
// that lie wholly within one, none that runs over a window's edge.
TEST(Occurrences, FindEveryStartAsAPlainSearchDoes) {
    using Windows = std::vector<std::pair<std::size_t, std::size_t>>;
    auto plain = [](const Bytes& hay, const std::vector<Bytes>& needles, const Windows& windows = {}) {
        std::vector<std::vector<std::size_t>> at(needles.size());
        for (std::size_t k = 0; k < needles.size(); ++k)
            for (std::size_t i = 0; i + needles[k].size() <= hay.size(); ++i)
                if (hay.compare(i, needles[k].size(), needles[k]) == 0 &&
                    (windows.empty() || std::any_of(windows.begin(), windows.end(), [&](const auto& w) {
                         return w.first <= i && i + needles[k].size() <= w.second;
                     })))
                    at[k].push_back(i);
        return at;
    };
    // Three windows apart, the first at the start, the last at the end, and an empty one.
    auto windows_of = [](const Bytes& hay) {
        const std::size_t n = hay.size();
        return Windows{{0, n / 3}, {n / 3 + 1, n / 3 + 1}, {n / 3 + 2, 2 * n / 3 + 1}, {2 * n / 3 + 3, n}};
    };
    Bytes noise;
    std::uint32_t x = 12345;
    for (int i = 0; i < 20000; ++i) {
        x = x * 1103515245u + 12345u;
        noise.push_back(static_cast<char>("abcZ\x00\xff"[(x >> 16) % 6]));
    }
    const Bytes guid = unhex("5a 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f");
    const Bytes zeros(300, '\0');
    const Bytes id = unhex("2a 00 00 00 17 c3 9e 41 05 02 00 00");  // a per-save id: a small B ends in zeros
    // Per-save ids whose B runs on from 0x205, some twice, some followed by one cut short, beside
    // GUIDs that differ in their last byte only, some cut short.
    std::vector<Bytes> ids;
    Bytes ids_hay = zeros;
    for (unsigned k = 0; k < 40; ++k) {
        Bytes v = id;
        v[8] = static_cast<char>(0x05 + k);
        ids.push_back(v);
        Bytes g = guid;
        g[15] = static_cast<char>(k);
        ids.push_back(g);
        ids_hay += (k % 3 ? v : v + v) + zeros.substr(0, k % 5) + (k % 4 ? g : g.substr(0, 12)) + (k % 7 ? "" : v.substr(0, 11));
    }
    const struct {
        const char* what;
        Bytes hay;
        std::vector<Bytes> needles;
    } cases[] = {
        {"overlapping runs", "aaaaaaa", {"aa", "aaa", "aaaaaaaa"}},
        {"both ends", "abXXXXab", {"ab", "XXab", "abX"}},
        {"repeated needle", "xyzxyzxyz", {"xyz", "xyz", "zx"}},
        {"shared heads", Bytes("ab") + guid + "ab" + guid.substr(0, 15) + "ab", {"ab" + guid, "ab" + guid.substr(0, 15), guid}},
        {"too short", "abc", {"abcd"}},
        {"noise", noise + guid + noise.substr(0, 999) + guid,
         {guid, "ab", "cZa", noise.substr(1000, 16), noise.substr(19990, 10), Bytes("\x00\xff", 2)}},
        {"needles longer than the longest move", noise + noise.substr(7000, 600), {noise.substr(7000, 600), noise.substr(300, 400)}},
        {"needles that end in runs, among runs", zeros + id + zeros.substr(0, 3) + id + id.substr(0, 10) + zeros + id,
         {id, Bytes(3, '\0') + id.substr(0, 9), id.substr(0, 10) + zeros.substr(0, 30)}},
        {"needles of one byte neither 00 nor ff, and of none", zeros + id + zeros + id.substr(0, 6) + "\xff\xff",
         {id, Bytes("\0\0\0\x2a", 4), Bytes("\0\xff\xff", 3)}},        {"per-save ids of one save, which share all but their last bytes", ids_hay, ids},
    };
    // Few needles are searched one at a time, many together: each case is searched both ways.
    for (const auto& c : cases) {
        EXPECT_EQ(occurrences(c.hay, c.needles), plain(c.hay, c.needles)) << c.what;
        std::vector<Bytes> many = c.needles;
        for (const char* more : {"ab", "Zc", "ba", "yx", "\x01\x02"}) many.push_back(more);
        EXPECT_EQ(occurrences(c.hay, many), plain(c.hay, many)) << c.what << ", among more needles";
        if (c.hay.size() < 6) continue;
        const Windows w = windows_of(c.hay);
        EXPECT_EQ(occurrences(c.hay, w, c.needles), plain(c.hay, c.needles, w)) << c.what << ", within windows";
        EXPECT_EQ(occurrences(c.hay, w, many), plain(c.hay, many, w)) << c.what << ", within windows, among more needles";
    }
    EXPECT_THROW(occurrences("abc", {"a"}), std::logic_error);
    EXPECT_TRUE(occurrences("", {"ab"})[0].empty());
}
