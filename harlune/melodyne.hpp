#pragma once
// Melodyne (ARA) edits: the session's records that tie clips to Melodyne documents, the
// unpacking of a document file ("GNBKVAi" header and a zlib stream) and the parse of the
// unpacked archive into its string table, classes and entries. Document files are looked up
// only inside the session's own "ARA Data" folder.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "harlune/zudread.hpp"

namespace ara {

struct Field {
    std::string name;  // from the string table
    std::uint32_t a = 0;
    std::uint8_t b = 0;
    std::uint32_t c = 0;
};

struct Class {
    std::string name;
    std::uint32_t number = 0;
    std::vector<Field> fields;
};

struct Entry {
    std::uint32_t key = 0;
    std::uint32_t cls = 0;  // the class table's value for the key: an index into classes
    std::string name;
    std::string data;
};

// A parsed Melodyne document.
struct Archive {
    std::vector<std::string> string_table;
    std::vector<Class> classes;
    std::vector<std::uint32_t> class_table;
    std::vector<Entry> entries;
    std::map<std::uint32_t, std::size_t> entry_of;  // key -> index into entries

    // The name of the class of that number; empty when there is none.
    std::string cname(std::uint32_t number) const;
};

}  // namespace ara

namespace zud {

using AraId = std::array<std::uint8_t, 16>;

// One inner record of an ARA archive of the session.
struct AraItem {
    std::string plugin;  // the first plug-in name read in the archive before this record
    std::string archive_kind;
    std::string outer_name, inner_name;
    std::string document;  // the "ds_" text of the archive; empty when none
    AraId outer_id{}, inner_id{};
};

// The folder the session keeps Melodyne documents in, beside the session file.
inline constexpr const char* ARA_FOLDER = "ARA Data";

// Clears both and fills them: the items in archive order, and clip name -> index of the
// first item whose inner identity the clip's record holds.
void find_ara_items(BytesView data, std::vector<AraItem>& items, std::map<std::string, std::int32_t>& clips);
// The inflated archive of a document file; false, with out unchanged, when the file is not
// one or does not inflate.
bool unpack_ara_blob(const Bytes& file, Bytes& out);
// Appends the parsed archive; true only when the bytes parse to their very end.
bool split_ara_archive(ara::Archive& archive, const Bytes& bytes);

// session_folder (empty or ending in a separator) + "ARA Data/" + the document's folder name
// ("Melodyne" when empty) + "/" + file_name. Names taken from the session must stay inside
// that folder: one that holds a separator or ".." gives an empty path and a sentence in error.
std::string ara_document_path(const std::string& session_folder, const std::string& folder_name, const std::string& file_name,
                              std::string& error);

}  // namespace zud
