// The hand-made state converters and the pin header's input pin 2.
#include "sorvant/project/sorvant_handmade.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "common/digest.hpp"
#include "common/reafx.hpp"
#include "container/testing/testing_session.hpp"

namespace {

using namespace sorvant;
using common::Bytes;

// Checks the three state converters and the pin header reader on inputs built byte by byte. For
// each converter, one helper makes a teacher's state and another makes REAPER's; the test compares
// the result with offsets and lengths worked out by hand, then runs a table of malformed inputs
// through error_of and compares the exact sentence. Filler bytes in the teachers are not zero, so
// copied bytes can be told from bytes the converter sets to zero.
Bytes le32(std::uint32_t v) { return testing_session::le32b(v); }
Bytes be32(std::uint32_t v) { return testing_session::be32b(v); }

std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const StateError& e) {
        return e.what();
    }
    return "<none>";
}

// The default of 68 is the shortest teacher bt_state accepts. Both marks replace as many bytes as
// they hold, 12 and 24, so the size stays n.
Bytes bt_teacher(std::size_t n = 68) {
    Bytes t(n, '\x07');
    t.replace(16, 12, "iZtpZBT0ZBT0");
    t.replace(32, 24, "\x17" "Complete Controls State");
    return t;
}

Bytes bt_chunk(const Bytes& body, const Bytes& preset) { return le32(body.size()) + body + le32(preset.size()) + preset; }

TEST(BreakTweaker, HeadOfTheTeacherAndReapersBody) {
    // Longer than the 64 bytes that are copied, which shows that the teacher's later bytes are
    // left behind: the result is 68 bytes and ends in zeros, not in 0x07.
    const Bytes teacher = bt_teacher(80);
    const Bytes empty = bt_state(bt_chunk("", ""), teacher);
    ASSERT_EQ(empty.size(), 68u);
    EXPECT_EQ(empty.substr(0, 4), teacher.substr(0, 4));
    EXPECT_EQ(empty.substr(4, 8), le32(56) + be32(56));
    EXPECT_EQ(empty.substr(12, 52), teacher.substr(12, 52));
    EXPECT_EQ(empty.substr(64), Bytes(4, '\0'));

    const Bytes made = bt_state(bt_chunk("BODY!", "My preset"), teacher);
    // 64 bytes of head, 5 of body and 4 zeros; the 9 characters of the preset name add nothing.
    EXPECT_EQ(made.size(), 73u);
    EXPECT_EQ(made.substr(4, 8), le32(61) + be32(61));
    EXPECT_EQ(made.substr(64, 5), "BODY!");

    const std::string shape = "REAPER's state is not a length, a body and a preset name";
    // The row with a teacher of 67 bytes also has a byte too many in its chunk, which fixes the
    // order of the checks: the head sizes are tested before the shape.
    struct Case {
        const char* what;
        Bytes chunk, teacher;
        std::string error;
    } cases[] = {
        {"a byte after the preset name", bt_chunk("ab", "p") + "x", teacher, shape},
        {"a body past the end", le32(99) + "abcd", teacher, shape},
        {"no preset length after the body", le32(4) + "abcd" + "xy", teacher, shape},
        {"REAPER's state of 7 bytes", Bytes(7, '\0'), teacher, "a state shorter than its head"},
        {"a teacher of 67 bytes", bt_chunk("ab", "p") + "x", bt_teacher(67), "a state shorter than its head"},
        {"another teacher", bt_chunk("ab", "p"), Bytes(68, '\0'),
         "the teacher's state does not begin as BreakTweaker's does"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of([&] { bt_state(c.chunk, c.teacher); }), c.error) << c.what;
}

// OTT's teacher: the control list of n entries "d_ctlK", each with a double, after a run of
// four 0x01 bytes, then the given tail.
Bytes ott_teacher(int n, const Bytes& tail = Bytes(8, '\0')) {
    // Puts the list's mark at byte 28, where ott_state looks for it. The mark ends at byte 55, the
    // run of 0x01 fills bytes 56 to 59 and the first entry starts at 60.
    Bytes t(28, '\x09');
    t += "elckComplete Controls State";
    t += Bytes("\x05\x01\x01\x01\x01", 5);
    for (int k = 0; k < n; ++k) {
        // From entry 10 on the name has two digits, so an entry grows from 16 to 17 bytes and a
        // fixed stride would lose its place.
        t += "d_ctl" + std::to_string(k) + Bytes(2, '\0');
        t += Bytes(8, '\x33');
    }
    return t + tail;
}

Bytes ott_chunk(const std::vector<float>& values, std::uint32_t first = 80, std::uint32_t second = 1,
                std::size_t size = 96) {
    Bytes c = le32(first) + le32(second);
    // Two words and 22 floats make 96 bytes, so the resize changes something only when a case asks
    // for another size.
    for (std::size_t k = 0; k < 22; ++k) common::put_f32le(c, k < values.size() ? values[k] : 0.0f);
    c.resize(size, '\0');
    return c;
}

TEST(Ott, ControlValuesReplaceTheTeachersDoubles) {
    std::vector<float> v(19);
    // Multiples of a quarter are exact as float and as double, so widening them does not round.
    for (int k = 0; k < 19; ++k) v[static_cast<std::size_t>(k)] = 0.25f * static_cast<float>(k);
    const Bytes teacher = ott_teacher(19);
    const Bytes made = ott_state(ott_chunk(v), teacher);
    ASSERT_EQ(made.size(), teacher.size());
    // Entry 3 ("d_ctl3") holds 0.75 as a big-endian double; its name is the teacher's.
    const std::size_t at = teacher.find("d_ctl3");
    EXPECT_EQ(made.substr(0, teacher.find("d_ctl0") + 8), teacher.substr(0, teacher.find("d_ctl0") + 8));
    // 0.75 is 1.5 times 2^-1: the exponent field is 1023 - 1 = 0x3fe and the half gives the 8
    // after it.
    EXPECT_EQ(common::hex(made.substr(at + 8, 8)), "3fe8000000000000");
    std::size_t differ = 0;
    for (std::size_t i = 0; i < made.size(); ++i) differ += made[i] != teacher[i];
    // An upper bound of 152, not an exact count, because a new byte may equal the filler it
    // replaces.
    EXPECT_LE(differ, 19u * 8);

    std::vector<float> neg = v;
    neg.resize(22, 0.0f);
    // Its sign bit is set, so a test of the raw bytes would refuse it.
    neg[20] = -0.0f;
    EXPECT_NO_THROW(ott_state(ott_chunk(neg), teacher)) << "a negative zero counts as zero";

    const std::string head = "REAPER's state is not 96 bytes beginning 80, 1";
    // The same sentence serves a wrong count, a value left over and a byte after the list, so a
    // row with 19 entries fails for one of the last two.
    const auto entries = [](int k) {
        return "the list holds " + std::to_string(k) +
               " entries (19 read), or REAPER's last values are not zero, or something follows the list";
    };
    std::vector<float> v19 = v;
    v19.resize(20, 0.0f);
    v19[19] = 1.0f;
    Bytes tail(8, '\0');
    tail[5] = 1;
    struct Case {
        const char* what;
        Bytes chunk, teacher;
        std::string error;
    } cases[] = {
        {"97 bytes", ott_chunk(v, 80, 1, 97), teacher, head},
        {"beginning 80, 2", ott_chunk(v, 80, 2), teacher, head},
        {"a value 19 not zero", ott_chunk(v19), teacher, entries(19)},
        {"a list of 18", ott_chunk(v), ott_teacher(18), entries(18)},
        {"a byte after the list", ott_chunk(v), ott_teacher(19, tail), entries(19)},
        {"a list of 23", ott_chunk(v), ott_teacher(23), "the list holds more entries than REAPER's state holds values"},
        {"no list", ott_chunk(v), Bytes(80, '\0'), "the teacher's state is not a Complete Controls State list"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of([&] { ott_state(c.chunk, c.teacher); }), c.error) << c.what;
}

// Exactly the 64 bytes ll_state asks for. Bytes 56 to 63 are 0x0b here but must come out as zeros,
// since only the first 56 are copied.
Bytes ll_teacher() {
    Bytes t(64, '\x0b');
    t.replace(16, 24, "AAS LLZ4AASNVST VST data");
    return t;
}

Bytes ll_chunk(const Bytes& text, std::uint32_t second = 1) { return le32(text.size()) + le32(second) + text + Bytes(8, '\0'); }

TEST(LoungeLizard, PatchTextInTheTeachersFrame) {
    const Bytes teacher = ll_teacher();
    const Bytes empty = ll_state(ll_chunk(""), teacher);
    // With no text this is the fixed part of the size; the length at byte 4 leaves out the first
    // 12 bytes, which gives 131128.
    ASSERT_EQ(empty.size(), 131140u);
    EXPECT_EQ(empty.substr(0, 4), teacher.substr(0, 4));
    EXPECT_EQ(empty.substr(4, 8), le32(131128) + be32(56));
    EXPECT_EQ(empty.substr(12, 44), teacher.substr(12, 44));
    EXPECT_EQ(empty.find_first_not_of('\0', 56), Bytes::npos);

    const Bytes made = ll_state(ll_chunk("patch"), teacher);
    // Each byte of text adds two to the whole: 131140 + 2 * 5. The big-endian length grows by one
    // for each, from 56 to 61.
    EXPECT_EQ(made.size(), 131150u);
    EXPECT_EQ(made.substr(4, 8), le32(131138) + be32(61));
    EXPECT_EQ(made.substr(64, 5), "patch");

    const std::string shape = "REAPER's state is not a length, 1, the patch's text and eight zero bytes";
    // The size still agrees with the length, so only the test for eight zero bytes can refuse this
    // one.
    Bytes tail_set = ll_chunk("ab");
    tail_set.back() = 1;
    struct Case {
        const char* what;
        Bytes chunk, teacher;
        std::string error;
    } cases[] = {
        {"a second word of 2", ll_chunk("ab", 2), teacher, shape},
        {"a length off by one", ll_chunk("ab") + "x", teacher, shape},
        {"a last byte set", tail_set, teacher, shape},
        {"15 bytes", Bytes(15, '\0'), teacher, "a state shorter than its head"},
        {"another teacher", ll_chunk("ab"), Bytes(64, '\0'), "the teacher's state does not begin as Lounge Lizard's does"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of([&] { ll_state(c.chunk, c.teacher); }), c.error) << c.what;
}

TEST(PinHeader, InputPin2FedNothing) {
    const auto line = [](std::uint32_t magic, const std::vector<std::uint64_t>& ins) {
        return common::base64_encode(common::pin_header("abcd", magic, ins, {3}, 0, 0, 0));
    };
    // Ends right after the first input's mask. It passes the tests of magic and count, so the
    // later test for 28 bytes has to turn it down.
    const Bytes short_head = common::pin_header("abcd", common::PIN_MAGIC, {3, 0}, {}, 0, 0, 0).substr(0, 20);
    // The row with one input is refused by its count although the bytes read for input 2 are zero,
    // and the row that is not ASCII holds an otherwise good header after two high bytes.
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        bool cut;
    } cases[] = {
        {"masks 3 and 0", {line(common::PIN_MAGIC, {3, 0})}, true},
        {"masks 1 and 2", {line(common::PIN_MAGIC, {1, 2})}, false},
        {"one input, bytes 20 to 27 zero",
         {common::base64_encode(common::pin_header("abcd", common::PIN_MAGIC, {3}, {}, 0, 0, 0))}, false},
        {"another magic", {line(0x12345678, {3, 0})}, false},
        {"no lines", {}, false},
        {"not base64", {"abc"}, false},
        {"not ASCII", {"\xc3\xa9" + line(common::PIN_MAGIC, {3, 0})}, false},
        {"a header of 20 bytes", {common::base64_encode(short_head)}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(pin2_cut(c.lines), c.cut) << c.what;
}

}  // namespace
