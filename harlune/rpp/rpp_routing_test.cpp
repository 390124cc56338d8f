#include "harlune/rpp/rpp_routing.hpp"

#include <gtest/gtest.h>

namespace {

using namespace zud;

StripRouting out_to(const std::string& output) {
    StripRouting r;
    r.output_name = output;
    return r;
}

TEST(Routing, ReceiveOnlyBusesSharingAChannelWithAnUntakenOutputGetNoMainSend) {
    BusReceivers buses;
    buses.channels_by_bus = {{"FX", {1, 2}}, {"FX.L", {1}}, {"Verb", {3, 4}}, {"Keys", {5, 6}}, {"Keys.R", {6}}, {"Spare", {7}}};
    buses.receiver_by_channel = {{5, "Keys Aux"}, {6, "Keys Aux"}};
    const std::vector<StripRouting> slots = {out_to("FX"), out_to("Keys"), out_to(""), out_to("Out 1-2")};
    const std::map<std::string, int> receive_only = {{"FX.L", 4}, {"Verb", 5}, {"Keys.R", 6}, {"Nowhere", 7}};
    std::set<std::string> out = {"Already"};
    add_untaken_output_receivers(buses, slots, receive_only, out);
    // FX is nobody's input, and FX.L is one of its legs; Keys is taken by its aux.
    EXPECT_EQ(out, (std::set<std::string>{"Already", "FX.L"}));

    std::set<std::string> none;
    add_untaken_output_receivers(buses, {out_to("Keys")}, receive_only, none);
    EXPECT_TRUE(none.empty());
}

}  // namespace
