#pragma once
// Readers that work from the strip table: the session's master fader records and hardware
// I/O inserts with the track that holds each, the track number of every strip's display record, and the colour index of
// every track display record tied to a strip name.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "harlune/session/strips.hpp"
#include "harlune/session/zudread.hpp"

namespace zud {


// Colour indexes 25 to 95 that are not multiples of 24.
bool on_track_palette(std::int32_t colour);

// Appends (path name, track name) per master fader record (0x2612), in file order;
// "<unnamed>" and "<unknown track>" stand in for what cannot be read.
void find_master_faders(BytesView data, const std::vector<StripBlock>& strips, std::vector<std::pair<std::string, std::string>>& faders);
// Appends (path name, track name) per hardware I/O insert, in file order, with the same
// stand-ins: an insert (0x2615) of a strip's insert list (0x2627) that holds a path
// reference (0x260e) but no plug-in state (0x1038); a plug-in's path reference is its key
// input.
void find_hardware_inserts(BytesView data, const std::vector<StripBlock>& strips, std::vector<std::pair<std::string, std::string>>& inserts);
// One track number per strip, 0 where a strip has no display record.
void find_track_numbers(BytesView data, const std::vector<StripBlock>& strips, std::vector<std::uint32_t>& numbers);
// Appends (strip display name, colour index) per display record tied to a strip.
// off_palette counts the display records whose colour is not on the track palette (not
// counting video tracks).
void find_track_colors(BytesView data, std::vector<std::pair<std::string, std::int32_t>>& colours, std::uint32_t& off_palette);
// The tying half of find_track_colors: entries are (display record index, colour).
void tie_track_colors(BytesView data, const std::vector<StripBlock>& strips, const std::vector<std::pair<std::uint64_t, std::int32_t>>& entries,
                      std::uint64_t record_count, std::vector<std::pair<std::string, std::int32_t>>& colours,
                      std::uint32_t& off_palette);

}  // namespace zud
