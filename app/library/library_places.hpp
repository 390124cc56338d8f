#pragma once
// Where a folder stands in the library's Folders view: the place it lies under, its drive
// root, its header folders and label, the indents and trails of the rail, and the section
// and header keys. Pure functions; the derivation runs them on its worker thread.
#include <string>
#include <utility>
#include <vector>

namespace duzeza {

// The library's places ("/" separators, trailing "/" removed, empty ones dropped), their
// comparison keys, and the library root used when no place holds a path.
struct PlaceCtx {
    std::vector<std::string> keys;
    std::vector<std::string> places;
    std::string defaultRoot;
};

struct FolderPlace {
    std::string header;                // innermost header folder; empty for none
    std::vector<std::string> headers;  // outermost first; the last equals header
    std::string label;
};

PlaceCtx make_place_ctx(const std::vector<std::string>& places, const std::string& library_root);
// The longest place that is the path or holds it (the first of equal ones); else the root.
std::string root_of_path(const PlaceCtx& ctx, const std::string& path);
// "X:" for a drive-letter path, "/Volumes/Name" for a volume path, else empty.
std::string drive_root_of(const std::string& path);
FolderPlace compute_folder_place(const PlaceCtx& ctx, const std::string& folder);

// DAW id, "|", path.
std::string section_key_for(const std::string& daw, const std::string& path);
// The DAW id and folder of a key; a key whose text before "|" is no known DAW is all folder.
std::pair<std::string, std::string> split_section_key(const std::string& key);

std::string header_trail(const PlaceCtx& ctx, const std::string& header);
int header_indent(const std::string& header);
int folder_indent(const std::string& folder, const FolderPlace& place);

}  // namespace duzeza
