// The generators' checks of the layout of real saves: a top-level order, or a block-type word,
// that no real save holds is refused, naming the block.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "data/model.hpp"
#include "common/testing/refusal_testing.hpp"

namespace {

using model::B;
using model::Kind;

std::string refusal(const std::function<void()>& f) { return refusal_testing::refusal_of<std::runtime_error>(f, ""); }

TEST(SessionLayout, AnOrderOrAWordNoRealSaveHoldsIsRefusedNamingTheBlock) {
    const struct {
        std::vector<Kind> tops;
        std::string sentence;
    } cases[] = {
        {{{0x2067, 10}, {0x2519, 7}, {0x1028, 10}, {0x0002, 2}}, ""},
        {{{0x1028, 10}, {0x2067, 10}}, "s.zud: block 0x2067 stands after block 0x1028, where real saves hold it before"},
        {{{0x2067, 1}}, "s.zud: block 0x2067 has the block-type word 1 where real saves give it 10"},
        {{{0x2067, 10}, {0x251b, 2}}, "s.zud: block 0x251b stands at the top level, where no real save holds it"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal([&] { model::check_top_order(c.tops, "s.zud"); }), c.sentence);

    // Below the top level too; retyped, a tree passes.
    model::Node n = B(0x2519, 1, {B(0x2716, 2)});
    EXPECT_EQ(refusal([&] { model::check_btypes(n, "s.zud"); }),
              "s.zud: block 0x2519 has the block-type word 1 where real saves give it 7");
    model::retype(n);
    EXPECT_EQ(refusal([&] { model::check_btypes(n, "s.zud"); }), "");
    EXPECT_EQ(n.parts[0].btype, 1);
    // A content type no real save at hand holds keeps its word.
    model::Node own = B(0x251b, 2);
    model::retype(own);
    EXPECT_EQ(own.btype, 2);
    // Laid-out bytes: the headers of the blocks found get their words.
    common::Bytes laid = model::emit(B(0x2519, 1, {B(0x2716, 2, {model::R("\x01\x02")})}));
    model::retype_bytes(laid, 0, laid.size());
    EXPECT_EQ(laid[1], 7);
    EXPECT_EQ(laid[10], 1);
}

}  // namespace
