// Klevgrand's rule: REAPER's floats into the teacher's list as widened doubles and into its
// tail as they are, the list walk, and the refusals.
#include "sorvant/plugins/makers/klevjuce.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "container/testing/testing_session.hpp"
#include "common/testing/refusal_testing.hpp"

namespace {

using namespace klevjuce;
using common::Bytes;
using testing_session::le32b;

std::string refusal(const std::function<void()>& f) { return refusal_testing::refusal_of<std::invalid_argument>(f); }

Bytes entry(const std::string& name, const Bytes& value = Bytes(8, '\x77')) {
    Bytes e = "d_" + name;
    e.append(4 - e.size() % 4, '\0');
    return e + value;
}

// A teacher state: a head, the list of the entries, more frame, the float row and four zero bytes.
Bytes teacher(const std::vector<std::string>& names, const Bytes& row, const Bytes& before = "") {
    Bytes s = "HEAD" + Bytes("elckComplete Controls State") + Bytes(9, '\0') + before;
    for (const auto& n : names) s += entry(n);
    return s + "l_xx" + Bytes(4, '\0') + "FRAME" + row + Bytes(4, '\0');
}

// REAPER's chunk: a head, the float row, eight zero bytes and JUCE's data.
Bytes reaper(const Bytes& row, const Bytes& head = Bytes(8, 'H')) {
    return head + row + Bytes(8, '\0') + "JUCEPrivateData" + "\x01\x02";
}

const Bytes HALF("\x00\x00\x00\x3f", 4), NEAR_07("\x33\x33\x33\x3f", 4);

TEST(Klevgrand, FloatsGoIntoTheListAndTheTail) {
    const Bytes old_row = Bytes(4, '\x01') + Bytes(4, '\x02');
    const Bytes t = teacher({"0Drive", "X"}, old_row);
    const Bytes got = kj_state(reaper(HALF + NEAR_07), t);
    ASSERT_EQ(got.size(), t.size());
    const auto list = list_of(t);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].second, "0Drive");
    EXPECT_EQ(list[0].first, 40u + 12u);  // "d_0Drive" takes 12 bytes with its padding
    EXPECT_EQ(list[1].first, 40u + 20u + 4u);  // "d_X" and one zero byte
    EXPECT_EQ(got.substr(list[0].first, 8), Bytes("\x3f\xe0\x00\x00\x00\x00\x00\x00", 8));
    EXPECT_EQ(got.substr(list[1].first, 8), Bytes("\x3f\xe6\x66\x66\x60\x00\x00\x00", 8));
    EXPECT_EQ(got.substr(got.size() - 12), HALF + NEAR_07 + Bytes(4, '\0'));
    Bytes only_values = got;
    for (const auto& [at, name] : list) only_values.replace(at, 8, t.substr(at, 8));
    only_values.replace(got.size() - 12, 8, old_row);
    EXPECT_EQ(only_values, t);
    // The chunk made from the teacher gives the teacher's row back; its list then holds the widened row.
    const Bytes own = teacher_chunk(reaper(Bytes(8, '\0'), Bytes(20, 'D')), t);
    EXPECT_EQ(own, reaper(old_row, Bytes(20, 'D')));
    EXPECT_EQ(kj_state(own, t).substr(t.size() - 12), t.substr(t.size() - 12));
}

TEST(Klevgrand, ListWalk) {
    // The walk starts at the first "d_" after the list's name and stops at another kind.
    const Bytes t = teacher({"A", "B"}, Bytes(8, '\0'), "l_aa" + Bytes(4, '\0'));
    EXPECT_EQ(list_of(t).size(), 2u);
    EXPECT_EQ(list_of(t)[0].second, "A");
    const struct {
        const char* what;
        Bytes state;
        std::string why;
    } cases[] = {
        {"no list", "no list here", "no named control list"},
        {"no entry", "Complete Controls State l_ only", "an empty control list"},
        {"a name without its zero byte", "Complete Controls State d_abc", "the list's last name has no zero byte after it"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal([&] { list_of(c.state); }), c.why) << c.what;
}

TEST(Klevgrand, Refusals) {
    const Bytes t = teacher({"A", "B"}, Bytes(8, '\0'));
    Bytes end_one = t;
    end_one.back() = 1;
    const std::string reaper_form = "not REAPER's form of it (floats, eight zero bytes, JUCE data)";
    Bytes dirty = reaper(HALF + HALF);
    dirty[8 + 8 + 3] = 1;
    const struct {
        const char* what;
        Bytes chunk, teacher;
        std::string why;
    } cases[] = {
        {"teacher ends 00 00 00 01", reaper(HALF + HALF), end_one, "the teacher does not end as measured"},
        {"teacher too short", reaper(HALF + HALF), Bytes("Complete Controls State") + entry("A") + entry("B"),
         "the teacher does not end as measured"},
        {"a row starting before offset 8", reaper(HALF + HALF, Bytes(7, 'H')), t, reaper_form},
        {"no JUCE data", Bytes(40, '\0'), t, reaper_form},
        {"a byte among the eight", dirty, t, reaper_form},
        {"the teacher's failure first", "junk", "junk", "no named control list"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal([&] { kj_state(c.chunk, c.teacher); }), c.why) << c.what;
    EXPECT_EQ(kj_state(reaper(HALF + HALF, Bytes(8, 'H')), t).size(), t.size());
}

}  // namespace
