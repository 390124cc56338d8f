#pragma once
// Melodyne (ARA) edits: the session's records that tie clips to Melodyne documents, the
// unpacking of a document file ("GNBKVAi" header and a zlib stream) and the parse of the
// unpacked archive into its string table, classes and entries. Document files are looked up
// only inside the session's own "ARA Data" folder.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harlune/session/zudread.hpp"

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

// The null reference's element id.
inline constexpr std::uint32_t NO_ELEMENT = 0xffffffffu;

// A parsed Melodyne document. Each entry is an element: its key is the element id, its name
// the fixed fields (the class's fields in order, count x size bytes each) and its data the
// extra data.
struct Archive {
    std::vector<std::string> string_table;
    std::vector<Class> classes;
    std::vector<std::uint32_t> class_table;
    std::vector<Entry> entries;
    std::map<std::uint32_t, std::size_t> entry_of;  // key -> index into entries

    // The name of the class of that number; empty when there is none.
    std::string cname(std::uint32_t number) const;

    // The element of that id, or none.
    const Entry* element(std::uint32_t id) const;
    // The name of the element's class; empty when the archive has no element of that id.
    std::string class_of(std::uint32_t id) const;
    // Where a field sits in the element's fixed fields and its type character; offset -1
    // when the element or the field does not exist.
    struct FieldAt {
        std::int64_t offset = -1;
        char type = 0;
    };
    FieldAt field_offset(std::uint32_t id, std::string_view field) const;
    // The element id a "^" field holds; -1 when missing, of another type or null.
    std::int64_t ref(std::uint32_t id, std::string_view field) const;
    // The value of an "i" field; -1 when missing or of another type.
    std::int64_t integer(std::uint32_t id, std::string_view field) const;
    // The entries of the element's reference block (NO_ELEMENT included); empty when the
    // element is missing or its extra data is not of the list form.
    std::vector<std::uint32_t> list(std::uint32_t id) const;
    // The non-null references of the element's fields, then a GNList's entries.
    std::vector<std::uint32_t> children(std::uint32_t id) const;
    // Depth first from id, first child first; ids without an element are listed too.
    std::vector<std::uint32_t> closure(std::uint32_t id) const;
    // The text of a GNString element, without its terminating zero.
    std::optional<std::string> string_text(std::uint32_t id) const;
};

}  // namespace ara

namespace zud {

using AraId = std::array<std::uint8_t, 16>;

// One inner record of an ARA archive of the session: a modification of an audio source.
// Its three document files are the source's archive (the outer name), the modification's
// edits (the inner name) and the base document (the "ds_" text).
struct AraItem {
    std::string plugin;  // the first plug-in name read in the archive before this record
    std::string archive_kind;
    std::string outer_name, inner_name;
    std::string document;  // the "ds_" text of the archive; empty when none
    AraId outer_id{}, inner_id{};

    const std::string& first_file() const { return outer_name; }
    const std::string& second_file() const { return inner_name; }
    const std::string& third_file() const { return document; }
};

// The layout of the extra data of the GN classes (GNList, GNData, GNString): u32 n, n - 1
// inline descriptors of 13 bytes, then at 13(n - 1) + 12 u32 r, u32 r + p, the payload and
// the reference block of r bytes (u32 count and the element ids).
struct GnLayout {
    std::size_t keys = 0;        // n - 1 inline keys, at 4, 17, 30, ...
    std::size_t r_at = 0;        // offset of r
    std::size_t payload_at = 0;  // offset of the payload
    std::size_t payload = 0;     // its length p
    std::size_t refs_at = 0;     // offset of the reference block
    std::size_t refs = 0;        // its length r
};
std::optional<GnLayout> gn_layout(std::string_view extra);
// The extra data with the reference block replaced by ids; unchanged when the layout does
// not read.
std::string gn_set_list(const std::string& extra, const std::vector<std::uint32_t>& ids);
// The text of GNString extra data (12 head bytes, twice u32 t, t bytes ending in a zero),
// without its zero.
std::optional<std::string> gn_string_text(std::string_view extra);
// The GNString form of text over the first 12 bytes of the old extra data.
std::string gn_string_data(std::string_view old_extra, std::string_view text);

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
