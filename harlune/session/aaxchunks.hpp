#pragma once
// Taking a plug-in's saved state apart: the sub-records of an AAX chunk container, the one
// after the "elck" record, control value lists, the text of an XML element, and, when no
// known tag marks the state, scoring positions to find the state chunk anyway.
#include <cstdint>
#include <string>
#include <vector>

#include "harlune/session/records.hpp"
#include "harlune/session/zudread.hpp"

namespace zud {

struct AaxSubRecord {
    std::string tag;  // four characters as stored
    std::uint64_t offset = 0;  // of the payload
    std::uint32_t length = 0;
};

// True when [s + 17, end) splits cleanly into at least one sub-record (out is cleared first).
bool split_aax_chunk(BytesView data, std::uint64_t s, std::uint64_t end, std::vector<AaxSubRecord>& out);
// The first sub-record after the "elck" one that holds non-text data, and how many do.
bool find_elck_chunk(BytesView data, std::uint64_t s, std::uint64_t end, std::uint64_t& offset, std::uint32_t& length,
                     std::int32_t* count = nullptr);
// The "l_"/"d_" entries from pos with their values stride bytes after each entry's start.
bool read_value_list(BytesView data, std::uint64_t pos, std::uint64_t end, std::int32_t stride, std::vector<float>& out);
// The bytes between <name> and </name> within [from, to); empty when either is missing.
std::string xml_tag_text(BytesView data, std::uint64_t from, std::uint64_t to, const std::string& name);
// The state format that begins at pos ("VC2!", "zlib", "text" ...), or nullptr.
const char* guess_signature(BytesView data, std::uint64_t pos, std::uint64_t end);
// Scores positions of [s, end) for the state chunk of an untagged state; sets the record's
// chunk fields and kind 13 when one is chosen.
void locate_state_chunk(BytesView data, std::uint64_t s, std::uint64_t end, InsertRecord& record);

// From p, the end of the brace group that starts there (quotes and backslashes respected),
// or 0 when end comes first.
std::uint64_t brace_group_end(BytesView data, std::uint64_t p, std::uint64_t end);

}  // namespace zud
