#pragma once
// The session's name list (every track, folder and other strip has an entry) and the names
// and audio file numbers of its clip list, read by pattern scans.
#include <cstdint>
#include <string>
#include <vector>

#include "harlune/session/zudread.hpp"

namespace zud {

struct NameListEntry {
    std::string name;
    std::uint16_t type = 0;  // 11 marks a folder entry
    int w = 0;               // the byte right after the name
    bool flag = false;
    std::uint64_t id = 0;
};

struct ClipListName {
    std::string name;
    std::uint32_t file_index = 0;
};

// Every name of every name-list entry, in position order, repeats included (appended).
void find_name_list(BytesView data, std::vector<std::string>& list);
// The entries of the first name list, once each (reading stops where the list repeats).
void find_track_ids(BytesView data, std::vector<NameListEntry>& list);
// The name and audio file number of each clip of the first clip list.
void find_clip_list_names(BytesView data, std::vector<ClipListName>& list);

}  // namespace zud
