#pragma once
// Routing helpers of the project writer's routing stage.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "harlune/session/sends.hpp"

namespace zud {

// Adds to out every receive-only destination whose bus shares a channel with the output bus
// of a strip that no track takes: that bus reaches no output in Pro Tools, so its track gets
// no main send.
void add_untaken_output_receivers(const BusReceivers& buses, const std::vector<StripRouting>& slots,
                                  const std::map<std::string, int>& receive_only, std::set<std::string>& out);

}  // namespace zud
