#include "common/env.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

// The two kinds of switch: on unless exactly "0", off unless exactly "1"; a value is the
// variable's text, none when it is not set (an empty one is set).
TEST(Env, SwitchesAndValues) {
    const char* name = "QUORVEL_ENV_TEST_SWITCH";
    struct Case {
        const char* value;  // nullptr: not set
        bool on, one;
    } cases[] = {
        {nullptr, true, false}, {"", true, false},   {"0", false, false}, {"1", true, true},
        {"00", true, false},    {" 0", true, false}, {"1 ", true, false}, {"yes", true, false},
    };
    for (const auto& c : cases) {
        if (c.value) ::setenv(name, c.value, 1);
        else ::unsetenv(name);
        const std::string shown = c.value ? c.value : "(not set)";
        EXPECT_EQ(common::env_on(name), c.on) << shown;
        EXPECT_EQ(common::env_one(name), c.one) << shown;
        EXPECT_EQ(common::env_value(name).has_value(), c.value != nullptr) << shown;
        EXPECT_EQ(common::env_text(name), c.value ? c.value : "") << shown;
    }
    ::unsetenv(name);
}
