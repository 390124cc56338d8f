#pragma once
// Pieces of the anonymous usage record: JSON strings, harmless names, the plug-in rows,
// the saved-by version and the two word lists.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zud {

struct Conversion;

inline constexpr std::array<const char*, 5> NOT_CONVERTED_WORDS = {
    "aax-only-plugins", "unrecognized-plugins", "surround-panner-lanes", "loops-not-written", "video-not-written"};
inline constexpr std::array<const char*, 5> WARNING_WORDS = {
    "no-plugin-list", "plugins-not-installed", "media-missing", "needs-a-look", "plugins-truncated"};
inline constexpr std::size_t MOST_PLUGIN_ROWS = 400;

// At most 64 bytes of ASCII letters, digits and " .,&+()'!_#-" ("-" for other ASCII,
// non-ASCII dropped), trimmed; "(unnamed)" when nothing is left.
std::string usage_name(std::string_view text);
// The "plugins" array from s.plugin_outcomes; truncated tells whether rows were cut.
std::string usage_plugins_json(const Conversion& s, bool& truncated);
// The saved-by version lower-cased, or "unstated" when it is not a plain version text.
std::string usage_saved_by(const Conversion& s);
// A JSON array of the names whose flag is exactly 1.
std::string usage_lists_json(const std::array<const char*, 5>& names, const std::array<std::uint8_t, 5>& flags);

}  // namespace zud
