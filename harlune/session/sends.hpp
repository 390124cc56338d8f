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
// The track that receives the bus, or empty; count (when given) is 1 for a direct hit, else
// the number of distinct tracks that take one of the bus's channels.
std::string bus_receiver_name(const BusReceivers& receivers, const std::string& bus, int* count = nullptr);

}  // namespace zud
