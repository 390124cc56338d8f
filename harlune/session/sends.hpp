#pragma once
// Buses, sends and send paths: the session's stereo bus names, each channel and instrument
// strip's main output, sends (level, pre/post, lanes, pan) and input path, the path names by
// path number, and which track receives a bus.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "harlune/session/mixes.hpp"
#include "harlune/session/zudread.hpp"

namespace zud {

struct StripRouting {
    std::string name;
    std::string input_name;  // empty when none was found
    std::vector<SendSlot> sends;
    std::string output_name;  // the main output's path; may be empty
    bool output_unassigned = false;
    std::uint64_t start = 0, end = 0;
    std::int32_t input_id[2] = {0, 0};
    std::int32_t input_kind = -1;
    std::uint64_t input_offset = 0;  // the input reference's length word; 0 when none
};

// Appends the bus names in ascending byte order: a default pair "Bus X-Y" whose halves are
// both stored, or a name also stored with ".L" and ".R" after it.
void find_bus_names(BytesView data, std::vector<std::string>& out);
// "Bus X-Y" with decimal X and Y: first = "Bus X", second = "Bus Y".
bool split_bus_pair(const std::string& name, std::string& first, std::string& second);
// Appends one record per named channel or instrument strip, in strip offset order.
void find_sends(BytesView data, std::vector<StripRouting>& out);
// Path number -> path name, from the path references (0x260e); adds or replaces.
void find_send_paths(BytesView data, std::map<std::int32_t, std::string>& paths);

struct BusReceivers {
    std::map<std::string, std::vector<std::int32_t>> channels_by_bus;  // buses declared once
    std::map<std::string, std::string> receiver_by_bus;                 // input bus name -> track
    std::map<std::int32_t, std::string> receiver_by_channel;           // channel -> track
};

// Ties each bus to the track whose input it is. names parallels routings (each routing's
// display name; an entry may be missing or empty).
void find_bus_receivers(BytesView data, const std::vector<StripRouting>& routings, const std::vector<std::string>& names,
                        BusReceivers& receivers);
// A track taking part of a bus through its input (a half or a sub-path): the bus's channels
// from first (counted from 0 in the bus's order) it takes, and how many.
struct BusTaker {
    std::string track;
    int first = 0;
    int channels = 1;
};
// The tracks whose inputs take channels of the bus, in the order of the bus's channels; none
// when one of them takes all of its channels.
std::vector<BusTaker> bus_takers(const BusReceivers& receivers, const std::string& bus);
// REAPER's source channel field of a receive of the taker's channels from the track that
// feeds the bus: 1024 + first for one channel, first for a pair, and in units of two
// channels (1024 each) from the first for more.
int bus_taker_channels(const BusTaker& taker);
// The track that receives the bus, or empty; count (when given) is 1 for a direct hit, else
// the number of distinct tracks that take one of the bus's channels.
std::string bus_receiver_name(const BusReceivers& receivers, const std::string& bus, int* count = nullptr);

}  // namespace zud
