#include "harlune/session/console.hpp"

#include <gtest/gtest.h>

using namespace zud;

namespace {

struct Collect : ZudSink {
    std::vector<std::string> texts;
    void print(const char* text) override { texts.emplace_back(text); }
};

}  // namespace

TEST(Console, PrintsThroughTheSinkAndCaptures) {
    Collect sink;
    std::string capture;
    Console console{&sink, &capture};
    console_printf(console, "a %d", 1);
    console_printf(console, " and %s\n", "b");
    const std::string stack_sized(4095, 'x'), heap_sized(4096, 'y'), help_sized(10000, 'z');
    for (const std::string* s : {&stack_sized, &heap_sized, &help_sized}) console_printf(console, "%s", s->c_str());
    console.capture = nullptr;
    console_printf(console, "not kept");
    ASSERT_EQ(sink.texts.size(), 6u);
    EXPECT_EQ(sink.texts[0], "a 1");
    EXPECT_EQ(sink.texts[1], " and b\n");
    EXPECT_EQ(sink.texts[2], stack_sized);
    EXPECT_EQ(sink.texts[3], heap_sized);
    EXPECT_EQ(sink.texts[4], help_sized);
    EXPECT_EQ(capture, "a 1 and b\n" + stack_sized + heap_sized + help_sized);
}

TEST(Console, NullSinkAndNoSink) {
    {
        const Console console{&null_sink()};
        testing::internal::CaptureStdout();
        console_printf(console, "silent\n");
        std::fputs("direct\n", stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "direct\n");
    }
    {
        const Console console;
        testing::internal::CaptureStdout();
        console_printf(console, "to stdout");
        console_printf(console, " on one line\n");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "to stdout on one line\n");
    }
    StdoutSink out;
    const Console console{&out};
    testing::internal::CaptureStdout();
    console_printf(console, "%s", "via the stdout sink\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "via the stdout sink\n");
    EXPECT_EQ(&null_sink(), &null_sink());
}

TEST(Console, ProgressLinesGoToStandardError) {
    StderrProgress p;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(p.report(2, 6, "tracks"));
    EXPECT_TRUE(p.report(6, 6, "done"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "progress 2/6 tracks\nprogress 6/6 done\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Console, WaitForEnterOnlyWhenPausing) {
    Collect sink;
    wait_for_enter(Console{&sink}, false);
    EXPECT_TRUE(sink.texts.empty());
}
