/*
 * Judges files by their leading bytes and by the text of their path. sniff_session holds the
 * signatures, and sniff_for reuses it for REAPER with the Pro Tools verdict turned round, so a
 * change to the signature list reaches both. The backup checks look at the path alone.
 */
#include "app/state/duzeza_sniff.hpp"

#include <cstring>

#include "app/state/duzeza_paths.hpp"

namespace duzeza {

namespace {

bool starts(const unsigned char* head, std::size_t n, const char* sig, std::size_t len) {
    return n >= len && std::memcmp(head, sig, len) == 0;
}

}  // namespace

SniffResult sniff_session(const unsigned char* head, std::size_t n) {
    if (!head || n < 2) return SniffResult::TooShort;
    // A match needs the 0x03 byte and at least eight '0' or '1' characters after it, so nine bytes
    // are the least that can match.
    if (head[0] == 0x03) {
        std::size_t run = 0;
        while (1 + run < n && (head[1 + run] == '0' || head[1 + run] == '1')) ++run;
        if (run >= 8) return SniffResult::Match;
    }
    struct Sig {
        const char* bytes;
        std::size_t len;
    };
    // The ELF literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7F escape.
    static const Sig FOREIGN[] = {
        {"RIFF", 4}, {"FORM", 4}, {"ID3", 3},       {"\xFF\xFB", 2}, {"OggS", 4},
        {"fLaC", 4}, {"PK\x03\x04", 4}, {"%PDF", 4}, {"\x89PNG", 4},  {"\xFF\xD8\xFF", 3},
        {"GIF8", 4}, {"<REAPER_PROJECT", 15}, {"<VST", 4}, {"MThd", 4}, {"\x7F" "ELF", 4},
        {"MZ", 2},
    };
    for (const Sig& s : FOREIGN)
        if (starts(head, n, s.bytes, s.len)) return SniffResult::Foreign;
    return SniffResult::Unknown;
}

SniffResult sniff_for(const std::string& daw, const unsigned char* head, std::size_t n) {
    if (daw == "protools") return sniff_session(head, n);
    if (!head || n < 2) return SniffResult::TooShort;
    if (daw != "reaper") return SniffResult::Unknown;
    // This test has to come before sniff_session, which lists the same bytes as foreign.
    if (starts(head, n, "<REAPER_PROJECT", 15)) return SniffResult::Match;
    SniffResult s = sniff_session(head, n);
    if (s == SniffResult::Match) return SniffResult::Foreign;
    if (s == SniffResult::TooShort) return SniffResult::Unknown;
    return s;
}

bool is_quorvel_rpp_head(const unsigned char* head, std::size_t n) {
    if (!head || n < 28) return false;
    if (std::memcmp(head, QUORVEL_RPP_FIRST_LINE, 27) != 0) return false;
    // The byte after the 27 compared ones must end the line, so a longer first line with the same
    // beginning is refused.
    return head[27] == '\r' || head[27] == '\n';
}

bool is_auto_backup(const std::string& path) {
    const std::string name = ascii_lower(path_file(path));
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // In "song.bak.001.zud" the match is at 5, the digits fill 9 to 11 and the dot at 12 confirms
    // a backup; "song.bak.zud" has no digits and does not count.
    for (std::size_t at = name.find("bak."); at != std::string::npos; at = name.find("bak.", at + 1)) {
        if (at == 0) continue;
        char before = name[at - 1];
        if (before != '.' && before != '-' && before != '_' && before != ' ') continue;
        std::size_t d = at + 4, e = d;
        while (e < name.size() && digit(name[e])) ++e;
        if (e > d && e < name.size() && name[e] == '.') return true;
    }
    const std::string low = ascii_lower(path);
    std::size_t start = 0;
    for (;;) {
        // Either separator splits the path, and a piece must equal the folder name in full.
        std::size_t sep = low.find_first_of("/\\", start);
        std::string piece = low.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
        if (piece == "session file backups") return true;
        if (sep == std::string::npos) return false;
        start = sep + 1;
    }
}

bool is_backup_for(const std::string& daw, const std::string& path) {
    if (daw == "protools") return is_auto_backup(path);
    if (daw == "reaper") {
        // REAPER backups are told by the end of the file name, in any letter case.
        const std::string name = ascii_lower(path_file(path));
        return name.ends_with(".rpp-bak") || name.ends_with(".rpp-undo") || name.ends_with(".rpp-prox");
    }
    return false;
}

}  // namespace duzeza
