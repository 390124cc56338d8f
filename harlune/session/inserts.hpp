#pragma once
// Plug-in inserts of the session (every 0x1038 block, with its saved state, strip, key input,
// flags, preset and parameter lanes), the session's list of plug-in types, and the Avid Trim
// readers (gain and polarity of each channel of a Trim insert).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "harlune/session/records.hpp"
#include "harlune/session/zudread.hpp"

namespace zud {

// Appends one record per plug-in insert block, in block order.
void find_inserts(BytesView data, std::vector<InsertRecord>& out);
// Signature -> type name of each plug-in type entry; the first name of a signature stays. With
// effects, also signature -> the entry's EffectID, where it holds one.
void find_plugin_types(BytesView data, std::map<std::string, std::string>& types, std::map<std::string, std::string>* effects = nullptr);

// The gain word of every Trim record in [from, min(to, length)) (out is cleared first).
void find_trim_gains(BytesView data, std::uint64_t from, std::uint64_t to, std::vector<std::int32_t>& out);
// 1 (inverted) or 0 for every Trim record in the range.
void find_trim_polarities(BytesView data, std::uint64_t from, std::uint64_t to, std::vector<std::int32_t>& out);
// The polarity of the first Trim record in the range; false when there is none.
bool trim_state_at(BytesView data, std::uint64_t from, std::uint64_t to);
// The gain in dB of a Trim gain word; below is set when the word lies under the table's
// lowest point (-12 dB), where the first segment is extended.
double trim_gain_db(std::int32_t word, bool& below);

}  // namespace zud
