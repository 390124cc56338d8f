/*
 * Gives back empty text for any settings, zeroes a non-null count and leaves both sets untouched.
 */
#include "harlune/rpp_standins.hpp"

namespace zud {

std::string channel_strip_standins(const ChannelStripSettings&, bool, int, std::uint32_t, int* count, std::set<std::string>&,
                                   std::set<std::string>&) {
    if (count) *count = 0;
    return {};
}

}  // namespace zud
