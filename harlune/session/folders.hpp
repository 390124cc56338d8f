#pragma once
// The session's folder tree: which folder tracks hold which members, by name-list id.
#include <cstdint>
#include <map>
#include <vector>

#include "harlune/session/zudread.hpp"

namespace zud {

// Folder id -> member ids in stored order (ids of the name list entries).
using FolderTree = std::map<std::uint64_t, std::vector<std::uint64_t>>;

// True when the folder tree block (0x210c) was read to its very end; the tree is empty
// whenever the result is false.
bool find_folder_tree(BytesView data, FolderTree& tree);

}  // namespace zud
