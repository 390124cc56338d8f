#pragma once
// What a file is, judged from its name and its first bytes: Pro Tools and REAPER heads,
// the application's own REAPER output and automatic backups. Pure functions: none opens a
// file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace duzeza {

// The verdict on a file head.
enum class SniffResult : std::int32_t {
    Match = 0,     // the asked DAW's own format (for sniff_session: a Pro Tools session)
    TooShort = 1,  // fewer than 2 bytes
    Foreign = 2,   // another known format
    Unknown = 3,   // nothing known
};

// The first line harlune writes into every REAPER project it makes.
inline constexpr const char* QUORVEL_RPP_FIRST_LINE = "<REAPER_PROJECT 0.1 \"7.0\" 0";

SniffResult sniff_session(const unsigned char* head, std::size_t n);
SniffResult sniff_for(const std::string& daw, const unsigned char* head, std::size_t n);
bool is_quorvel_rpp_head(const unsigned char* head, std::size_t n);
bool is_auto_backup(const std::string& path);
bool is_backup_for(const std::string& daw, const std::string& path);

}  // namespace duzeza
