#include "common/rpp_tokens.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// The tokens of a line, each marked "(open)" when its quote is not closed.
std::vector<std::string> tokens(std::string_view line) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (const auto t = common::next_rpp_token(line, pos)) out.push_back(std::string(t->text) + (t->closed ? "" : "(open)"));
    EXPECT_EQ(pos, line.size()) << line;
    return out;
}

}  // namespace

TEST(RppTokens, QuotesAndBlanks) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"", {}},
        {" \t\r ", {}},
        {"NAME \"Lead Vox\" 1", {"NAME", "Lead Vox", "1"}},
        {"NAME 'Say \"Hi\"'", {"NAME", "Say \"Hi\""}},
        {"NAME `It's \"Hi\"`", {"NAME", "It's \"Hi\""}},
        {"a\tb\r c", {"a", "b", "c"}},
        {"\"\" ''", {"", ""}},
        {"\"ab\"cd", {"ab", "cd"}},       // no blank needed after a closing quote
        {"ab\"cd\"", {"ab\"cd\""}},       // a quote inside a token is text
        {"x \"a\\\" b", {"x", "a\\", "b"}},  // no escapes
        {"x 'open ended", {"x", "open ended(open)"}},
        {"x \"", {"x", "(open)"}},
    };
    std::vector<std::string_view> all;
    for (const auto& [line, want] : cases) {
        EXPECT_EQ(tokens(line), want) << line;
        // The whole line's walk gives the same texts, an open quote's running to the end.
        std::vector<std::string> texts;
        for (const std::string& w : want) texts.push_back(w.ends_with("(open)") ? w.substr(0, w.size() - 6) : w);
        common::rpp_token_views(line, all);
        EXPECT_EQ(std::vector<std::string>(all.begin(), all.end()), texts) << line;
        // Into room of the line's length, as a parse puts them.
        std::vector<std::string_view> room(line.size());
        room.resize(common::rpp_token_views(line, room.data()));
        EXPECT_EQ(room, all) << line;
    }

    std::vector<std::string_view> views{"left over"};
    common::rpp_token_views("FILE 'a b.wav' \"c", views);
    EXPECT_EQ(views, (std::vector<std::string_view>{"FILE", "a b.wav", "c"}));
}
