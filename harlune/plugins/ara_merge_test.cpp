/*
 * Runs the merge on small archives built by the test helpers and reads the result back through
 * split_ara_archive, so the writer is tested along with the joining. The cases cover renumbering,
 * edits linked by position or inside their own archive, a merge without sources, the error texts
 * and inline keys. The last two tests look at the readers of the element model and at renaming
 * within a whole archive.
 */
#include "harlune/plugins/ara_merge.hpp"

#include <gtest/gtest.h>

#include "harlune/testing/testsessions_ara.hpp"

namespace {

using namespace testsessions::ara_docs;

// The check does not stop the test, so after a failed read the caller goes on with whatever was
// parsed.
ara::Archive parsed(const Bytes& bytes) {
    ara::Archive a;
    EXPECT_TRUE(zud::split_ara_archive(a, bytes));
    return a;
}

// Follows one edit from its position in the source to its new id, and checks that the document's
// lists and the persistent IDs are replaced.
TEST(AraMerge, OneSourceAndItsModificationPooledAndRenumbered) {
    const ara::Archive doc = document(), src = source(), mod = modification();
    std::string error;
    const Bytes merged = zud::merge_ara_archives(doc, {{&src, "Audio.wav", {{&mod, "{MOD}"}}}}, error);
    ASSERT_FALSE(merged.empty()) << error;
    EXPECT_TRUE(error.empty());
    const ara::Archive m = parsed(merged);

    // The document keeps 0..2, the source's elements follow from 3, the modification's from 12;
    // the edit's component id, missing from its own archive, is an id without an element.
    ASSERT_EQ(m.class_table.size(), 16u);
    EXPECT_EQ(m.class_table[15], ara::NO_ELEMENT);
    EXPECT_EQ(m.entries.size(), 15u);
    // Ascending keys without duplicates, as finish() sorts them.
    for (std::size_t k = 1; k < m.entries.size(); ++k) EXPECT_LT(m.entries[k - 1].key, m.entries[k].key);
    EXPECT_EQ(m.list(1), (std::vector<std::uint32_t>{3}));
    EXPECT_EQ(m.list(2), (std::vector<std::uint32_t>{12}));
    EXPECT_EQ(m.class_of(3), "MUAudioSource");
    // The empty slot survives the merge, so the positions of the components after it still hold.
    EXPECT_EQ(m.list(9), (std::vector<std::uint32_t>{10, ara::NO_ELEMENT, 11}));
    EXPECT_EQ(m.integer(11, "level"), 2);
    // The edit now points at the source's component it named by position.
    EXPECT_EQ(m.class_of(14), "MUAudioComponent");
    // The edit names component position 2, which is old element 10 of the source; its elements
    // start at 2 and move to 3, so it becomes 11.
    EXPECT_EQ(m.ref(14, "audioSourceComponent"), 11);
    EXPECT_EQ(m.integer(14, "splitArchiveSourceComponentIndex"), 2);
    // Persistent IDs take the project's names, with their length words and a zero byte.
    EXPECT_EQ(m.string_text(4), "Audio.wav");
    EXPECT_EQ(m.string_text(13), "{MOD}");
    // Nine letters and the zero byte make 10, on top of 20 bytes for the rest of the string's
    // layout.
    EXPECT_EQ(m.element(4)->data.size(), 20u + 10u);
    // A class the document declared without fields takes the source's.
    for (const ara::Class& c : m.classes)
        if (c.name == "MUComponent") {
            EXPECT_EQ(c.number, 7u);
            EXPECT_EQ(c.fields.size(), 1u);
        }
}

// The link ends at an element of the modification archive itself, so no alias is made and no extra
// id is drawn: 15 slots, where a link leaving the archive gave 16.
TEST(AraMerge, AnEditIntoItsOwnArchiveIsLeftAlone) {
    const ara::Archive doc = document(), src = source(), mod = modification(0, 2, 4);
    std::string error;
    const ara::Archive m = parsed(zud::merge_ara_archives(doc, {{&src, "a.wav", {{&mod, "{M}"}}}}, error));
    EXPECT_EQ(m.class_table.size(), 15u);
    EXPECT_EQ(m.ref(14, "audioSourceComponent"), 14);
}

// With no sources, the document's three elements are the whole result and both of its lists are
// written empty.
TEST(AraMerge, WithoutSourcesTheListsAreEmptied) {
    const ara::Archive doc = document();
    std::string error;
    const ara::Archive m = parsed(zud::merge_ara_archives(doc, {}, error));
    EXPECT_EQ(m.entries.size(), 3u);
    EXPECT_TRUE(m.list(1).empty());
    EXPECT_TRUE(m.list(2).empty());
    EXPECT_EQ(m.element(2)->data, gn_list({}));  // r = 4: the count 0 alone
}

TEST(AraMerge, FailuresNameTheirReason) {
    // Takes the archive by value and swaps the fixed part and the data of one element, so each
    // case spoils its own copy.
    auto with_entry = [](ara::Archive a, std::uint32_t id, const Bytes& fixed, const Bytes& extra) {
        a.entries[a.entry_of.at(id)].name = fixed;
        a.entries[a.entry_of.at(id)].data = extra;
        return a;
    };
    ara::Archive conflicting = modification();
    // Classes are joined before any element is looked at, so this conflict is reported first.
    conflicting.classes.push_back({"MUComponent", 7, {{"level", 1, 'i', 8}}});
    const struct {
        const char* name;
        ara::Archive doc, src, mod;
        std::string error;
    } cases[] = {
        {"a class of one name with another field size", document(), source(), conflicting, "schema conflict: MUComponent"},
        {"a source list of two", document(), with_entry(source(), 1, "", gn_list({2, 3})), modification(),
         "a source archive without exactly one source"},
        {"an empty modification list", document(), source(), with_entry(modification(), 1, "", gn_list({})),
         "a modification archive without exactly one modification"},
        {"source element 5 of one", document(), source(), modification(5, 0), "an edit links to a missing source element"},
        {"component 7 of three", document(), source(), modification(0, 7), "an edit links to a missing source component"},
        {"the component slot that holds none", document(), source(), modification(0, 1), "an edit links outside its source"},
        {"no modification list in the document", with_entry(document(), 0, ref(1) + null_ref(), ""), source(), modification(),
         "the document archive has no source/modification lists"},
    };
    // A failure must give both an empty result and the exact text.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_TRUE(zud::merge_ara_archives(c.doc, {{&c.src, "a.wav", {{&c.mod, "{M}"}}}}, error).empty()) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    // An inline key outside its archive's name table.
    ara::Archive bad_key = document();
    bad_key.class_table.push_back(2);
    // The entry's index is the size before the push, so this line has to come first.
    bad_key.entry_of[3] = bad_key.entries.size();
    bad_key.entries.push_back({3, 2, "", gn({99}, "", {})});
    // The list must refer to element 3, because copy() meets only elements that the document's
    // closure reaches.
    bad_key.entries[2].data = gn_list({3});
    std::string error;
    EXPECT_TRUE(zud::merge_ara_archives(bad_key, {}, error).empty());
    EXPECT_EQ(error, "a bad inline key");
}

// A name known to the document alone must still be found through the inline key after the tables
// are joined.
TEST(AraMerge, InlineKeysTakeTheMergedNameIndex) {
    ara::Archive doc = document();
    // Taken before the push, the size is the index the new name will get.
    const std::uint32_t level = static_cast<std::uint32_t>(doc.string_table.size());
    doc.string_table.push_back("onlyInTheDocument");
    doc.class_table.push_back(2);
    doc.entry_of[3] = doc.entries.size();
    doc.entries.push_back({3, 2, "", gn({level}, "pay", {})});
    // This makes element 3 reachable. The merge later gives the list the modification's id
    // instead, but element 3 has been copied by then.
    doc.entries[2].data = gn_list({3});
    const ara::Archive src = source(), mod = modification();
    std::string error;
    const ara::Archive m = parsed(zud::merge_ara_archives(doc, {{&src, "a.wav", {{&mod, "{M}"}}}}, error));
    ASSERT_TRUE(error.empty()) << error;
    const ara::Entry* data = m.element(3);
    ASSERT_NE(data, nullptr);
    // The first inline key stands at byte 4; comparing the name and not the number keeps the check
    // independent of where the joined table puts it.
    EXPECT_EQ(m.string_table[common::le32(data->data, 4)], "onlyInTheDocument");
}

// Pins what the merge relies on: -1 for an unknown field or element, closures that include their
// starting element, and layouts refused when the data is cut short.
TEST(AraArchive, ReadersOfTheElementModel) {
    const ara::Archive src = source();
    // The fields ahead of this one take 8 bytes.
    EXPECT_EQ(src.field_offset(2, "customAudioSource").offset, 8);
    EXPECT_EQ(src.field_offset(2, "customAudioSource").type, '^');
    EXPECT_EQ(src.field_offset(2, "nothing").offset, -1);
    EXPECT_EQ(src.field_offset(40, "persistentID").offset, -1);
    EXPECT_EQ(src.ref(2, "persistentID"), 3);
    EXPECT_EQ(src.integer(2, "persistentID"), -1);  // of another type
    EXPECT_EQ(src.integer(9, "level"), 1);
    // The list has an empty slot between these two, which children leaves out.
    EXPECT_EQ(src.children(8), (std::vector<std::uint32_t>{9, 10}));
    EXPECT_EQ(src.closure(2), (std::vector<std::uint32_t>{2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(src.string_text(3), "src-old");
    EXPECT_FALSE(src.string_text(2));
    EXPECT_FALSE(zud::gn_layout(u32(0)));
    EXPECT_FALSE(zud::gn_layout(gn_list({1, 2}).substr(0, 27)));
    // Only the references change; the inline key and the payload stay.
    EXPECT_EQ(zud::gn_set_list(gn({5}, "ab", {1}), {7, 8}), gn({5}, "ab", {7, 8}));
    EXPECT_EQ(zud::gn_string_data(gn_string("old"), "newer"), gn_string("newer"));
    // Through its binary form and back.
    EXPECT_EQ(zud::write_ara_archive(parsed(zud::write_ara_archive(src))), zud::write_ara_archive(src));
}

}  // namespace

namespace {

// Renaming changes the text of matching strings and leaves the keys, fixed parts and class table
// alone.
TEST(AraWhole, AWholeArchiveKeepsItsElementsAndTakesTheProjectsIds) {
    const ara::Archive src = source();
    // The second key matches no string in the archive and must have no effect.
    const Bytes renamed = zud::rename_whole_archive(src, {{"src-old", "Vox.wav"}, {"absent", "x"}});
    const ara::Archive m = parsed(renamed);
    ASSERT_EQ(m.entries.size(), src.entries.size());
    for (std::size_t k = 0; k < m.entries.size(); ++k) {
        EXPECT_EQ(m.entries[k].key, src.entries[k].key);
        EXPECT_EQ(m.entries[k].name, src.entries[k].name);
    }
    EXPECT_EQ(m.string_text(3), "Vox.wav");
    EXPECT_EQ(m.class_table, src.class_table);
    // Nothing to rename: the archive's own bytes.
    EXPECT_EQ(zud::rename_whole_archive(src, {}), zud::write_ara_archive(src));
}

}  // namespace
