#include "harlune/session/melodyne.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include "harlune/testing/testsessions_mixer.hpp"

namespace {

using namespace testsessions;
using namespace testsessions::mixer;
using zud::AraItem;

struct Found {
    std::vector<AraItem> items;
    std::map<std::string, std::int32_t> clips;
};
Found found(const std::vector<Bytes>& blocks) {
    Found f;
    f.items.resize(2);
    f.clips["stale"] = 1;
    zud::find_ara_items(decoded_session(blocks), f.items, f.clips);
    return f;
}

TEST(AraItems, ArchivesPluginsOuterAndInnerRecords) {
    const std::string kind = "com.celemony.ara.chunk.13";
    Bytes first = ara_archive(kind, {ara_outer(id_of(1), "Early", {ara_inner(id_of(2), "e1")}), ara_plugin("Melodyne"),
                                     ara_outer(id_of(3), "Doc", {ara_inner(id_of(4), "Take 1"), ara_inner(id_of(5), "Take 2")}), ara_plugin("Other"),
                                     ara_outer(id_of(6), "", {ara_inner(id_of(7), "unseen")})},
                              "");
    Bytes second = ara_archive(kind, {ara_plugin("Melodyne")}, "ds_doc_7");
    Bytes other = ara_archive("other.kind", {ara_outer(id_of(8), "X", {ara_inner(id_of(9), "x")})}, "ds_other");
    Found f = found({first, second, other});
    ASSERT_EQ(f.items.size(), 4u);
    EXPECT_EQ(f.items[0].plugin, "");  // before every plug-in record of its archive
    EXPECT_EQ(f.items[0].outer_name, "Early");
    EXPECT_EQ(f.items[1].plugin, "Melodyne");
    EXPECT_EQ(f.items[1].inner_name, "Take 1");
    EXPECT_EQ(f.items[1].outer_id, id_of(3));
    EXPECT_EQ(f.items[2].inner_id, id_of(5));
    EXPECT_EQ(f.items[2].plugin, "Melodyne");  // the first plug-in name of the archive stays
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(f.items[k].archive_kind, kind);
        EXPECT_EQ(f.items[k].document, "ds_doc_7") << k;  // from the later archive of the same kind
    }
    EXPECT_EQ(f.items[3].document, "ds_other");
    EXPECT_TRUE(f.clips.empty());
}

TEST(AraItems, ClipsMapToTheFirstItemTheirRecordHolds) {
    Bytes archive = ara_archive("k", {ara_outer(id_of(1), "Doc", {ara_inner(id_of(2), "a"), ara_inner(id_of(3), "b"), ara_inner(id_of(4), "c")})}, "ds_x");
    Found f = found({archive, ara_clip("Vox_01", {id_of(4), id_of(2)}), ara_clip("Plain", {id_of(9)}), ara_clip("Gtr", {id_of(3)}),
                     ara_clip("Gtr", {id_of(4)})});
    EXPECT_EQ(f.clips, (std::map<std::string, std::int32_t>{{"Vox_01", 0}, {"Gtr", 2}}));
    EXPECT_TRUE(found({ara_clip("Vox_01", {id_of(4)})}).clips.empty());  // no items: no map
}

Bytes blob(const Bytes& archive, int cut = 0, const char* tag = "GNBKVAi") {
    uLongf n = compressBound(archive.size());
    Bytes z(n, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(archive.data()), archive.size(), 6), Z_OK);
    z.resize(n);
    Bytes b = Bytes(tag, 7) + Bytes(1, '\0') + Bytes(8, '\x55') + le32b(static_cast<std::uint32_t>(z.size())) + z;
    return b.substr(0, b.size() - cut);
}

// An unpacked archive: strings, classes of (name, number, fields of name indexes), the class
// table, then the entries of (key, name, data).
struct Entry {
    std::uint32_t key;
    std::string name, data;
};
Bytes archive_bytes(const std::vector<std::string>& strings, const std::vector<std::pair<std::string, std::vector<std::uint32_t>>>& classes,
                    const std::vector<std::uint32_t>& table, const std::vector<Entry>& entries) {
    Bytes b = le32b(static_cast<std::uint32_t>(strings.size()));
    for (const auto& s : strings) b += counted(s);
    b += le32b(static_cast<std::uint32_t>(classes.size()));
    std::uint32_t number = 100;
    for (const auto& [name, fields] : classes) {
        b += counted(name) + le32b(number++) + le32b(static_cast<std::uint32_t>(fields.size()));
        for (auto f : fields) b += le32b(f) + le32b(1) + byte('i') + le32b(4);
    }
    b += le32b(static_cast<std::uint32_t>(table.size()));
    for (auto t : table) b += le32b(t);
    b += le32b(static_cast<std::uint32_t>(entries.size()));
    for (const auto& e : entries) b += le32b(e.key);
    for (const auto& e : entries) b += le32b(static_cast<std::uint32_t>(4 + e.name.size() + e.data.size())) + counted(e.name) + e.data;
    return b;
}

const Bytes GOOD = archive_bytes({"gain", "pitch"}, {{"GNNote", {0, 1}}, {"GNList", {}}}, {0, 1, 0}, {{2, "n1", "abcd"}, {1, "list", ""}});

TEST(AraDocuments, UnpackAndSplit) {
    Bytes unpacked = "kept";
    ASSERT_TRUE(zud::unpack_ara_blob(blob(GOOD), unpacked));
    EXPECT_EQ(unpacked, GOOD);
    ara::Archive a;
    ASSERT_TRUE(zud::split_ara_archive(a, unpacked));
    EXPECT_EQ(a.string_table, (std::vector<std::string>{"gain", "pitch"}));
    ASSERT_EQ(a.classes.size(), 2u);
    EXPECT_EQ(a.classes[0].fields[1].name, "pitch");
    EXPECT_EQ(a.classes[0].fields[1].b, 'i');
    EXPECT_EQ(a.classes[1].name, "GNList");
    EXPECT_EQ(a.classes[1].number, 101u);
    ASSERT_EQ(a.entries.size(), 2u);
    EXPECT_EQ(a.entries[0].cls, 0u);
    EXPECT_EQ(a.entries[0].data, "abcd");
    EXPECT_EQ(a.entries[1].name, "list");
    EXPECT_EQ(a.entry_of.at(1), 1u);
    // A second archive appends, its entries indexed after the first's.
    ASSERT_TRUE(zud::split_ara_archive(a, archive_bytes({}, {{"GNDoc", {}}}, {0}, {{0, "doc", "z"}})));
    EXPECT_EQ(a.entries.size(), 3u);
    EXPECT_EQ(a.entry_of.at(0), 2u);
}

TEST(AraDocuments, FilesThatAreNotDocuments) {
    Bytes exact = blob(GOOD);
    Bytes out = "kept";
    EXPECT_TRUE(zud::unpack_ara_blob(exact, out));  // exactly L + 20 bytes
    Bytes bad_check = exact;
    bad_check[21] = '\x9d';
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"one byte short of L + 20", blob(GOOD, 1)},
        {"another tag", blob(GOOD, 0, "GNBKVAj")},
        {"21 bytes", exact.substr(0, 21)},
        {"a zlib header that fails its check", bad_check},
    };
    for (const auto& [what, file] : cases) {
        Bytes kept = "kept";
        EXPECT_FALSE(zud::unpack_ara_blob(file, kept)) << what;
        EXPECT_EQ(kept, "kept") << what;
    }
}

TEST(AraDocuments, ArchivesThatDoNotParseToTheirEnd) {
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"one byte after the last entry", GOOD + Bytes(1, '\0')},
        {"the last entry one byte short", GOOD.substr(0, GOOD.size() - 1)},
        {"bytes after an empty key list", archive_bytes({}, {}, {}, {}) + Bytes(1, '\0')},
        {"a field naming no string", archive_bytes({"a"}, {{"C", {1}}}, {}, {})},
        {"a key beyond the class table", archive_bytes({}, {{"C", {}}}, {0}, {{1, "e", ""}})},
        {"a class beyond the classes", archive_bytes({}, {{"C", {}}}, {1}, {{0, "e", ""}})},
    };
    for (const auto& [what, bytes] : cases) {
        ara::Archive a;
        EXPECT_FALSE(zud::split_ara_archive(a, bytes)) << what;
        EXPECT_TRUE(a.entries.empty() && a.classes.empty() && a.string_table.empty()) << what;
    }
    ara::Archive empty;
    EXPECT_TRUE(zud::split_ara_archive(empty, archive_bytes({}, {}, {}, {})));
    // An entry whose total is below its name length plus four.
    const Bytes shorter = le32b(0) + le32b(1) + counted("C") + le32b(1) + le32b(0) + le32b(1) + le32b(0) + le32b(1) + le32b(0) + le32b(3) + counted("ab");
    ara::Archive a;
    EXPECT_FALSE(zud::split_ara_archive(a, shorter));
}

TEST(AraDocuments, PathsStayInsideTheSessionsAraDataFolder) {
    std::string error;
    EXPECT_EQ(zud::ara_document_path("/s/", "Doc", "a.mdd", error), "/s/ARA Data/Doc/a.mdd");
    EXPECT_EQ(zud::ara_document_path("", "", "a.mdd", error), "ARA Data/Melodyne/a.mdd");
    EXPECT_TRUE(error.empty());
    for (auto [folder, file] : std::vector<std::pair<std::string, std::string>>{
             {"..", "a"}, {"Doc", "../../etc/passwd"}, {"a/b", "c"}, {"Doc", "x\\y"}, {"Doc", "..hidden"}}) {
        error.clear();
        EXPECT_EQ(zud::ara_document_path("/s/", folder, file, error), "") << folder << " " << file;
        EXPECT_NE(error.find("reaches outside the session's \"ARA Data\" folder"), std::string::npos) << error;
    }
}

}  // namespace
