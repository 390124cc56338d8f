/*
 * Checks the Melodyne block from files on disk to printed text. Pooled builds a session folder,
 * runs the Melodyne stage on it and sets up two items that share one source; the tests then print
 * the block, decode it again and compare it with a merge made directly from the pool. Two further
 * tests cover the cases where nothing may be printed: a merge that fails and a project without
 * items.
 */
#include "harlune/rpp/rpp_melodyne.hpp"

#include <gtest/gtest.h>

#include "common/digest.hpp"
#include "harlune/stages/stage_clipedits.hpp"
#include "harlune/testing/testsessions.hpp"
#include "harlune/testing/testsessions_ara.hpp"

using namespace zud;

namespace {

using namespace testsessions::ara_docs;

// A session folder whose "ARA Data/Melodyne" holds one document, one source and two
// modifications of it, read by the Melodyne stage as the conversion reads them.
struct Pooled {
    Conversion s;
    testsessions::TempDir dir;
    // The order matters: the files and the session path must exist before the stage runs, since it
    // finds the documents through them.
    Pooled() {
        std::filesystem::create_directories(dir.path() / "ARA Data" / "Melodyne");
        auto put = [&](const std::string& name, const ara::Archive& a) {
            dir.write("ARA Data/Melodyne/" + name, document_file(write_ara_archive(a)));
        };
        put("ds_doc", document());
        put("as_src", source());
        put("am_one", modification());
        put("am_two", modification(0, 0));
        s.options.session = dir.file("Song.zud");
        // Both records name the same source and document and differ only in the modification,
        // which is what makes the pool fold them into one source.
        for (const char* mod : {"am_one", "am_two"}) {
            AraItem item;
            item.plugin = "Melodyne";
            item.archive_kind = "com.celemony.ara.chunk.13";
            item.outer_name = "as_src";
            item.inner_name = mod;
            item.document = "ds_doc";
            s.ara_documents.push_back(item);
        }
        // One flag per record, cleared first, so the first test can tell that the stage itself set
        // both.
        s.ara_document_read.assign(2, false);
        melodyne_documents_stage(s, s.options);
        // The first number of each item is its index into s.ara_documents.
        s.project.melodyne_items = {{0, guid_text(0x41520001), "Vox.wav"}, {1, guid_text(0x41520002), "Vox.wav"}};
    }
};

TEST(MelodyneBlock, OneArchiveForTheItemsOfOneSource) {
    Pooled p;
    Conversion& s = p.s;
    ASSERT_EQ(s.ara_document_read, (std::vector<bool>{true, true})) << ::testing::PrintToString(s.ara_problems);
    RppOut out;
    write_melodyne_block(s, out);
    const std::string& t = out.text();
    EXPECT_TRUE(s.project.ara_merge_error.empty()) << s.project.ara_merge_error;
    ASSERT_EQ(t.rfind("  <ARA com.celemony.ara.chunk.13 4\n    <BIN\n", 0), 0u) << t;
    // Two items share the source, so a single ARASRC line is expected, with the GUID of the first.
    const std::string tail = "    >\n  >\n  <ARASRC com.celemony.ara.chunk.13 4\n    " + guid_text(0x41520001) + " \"Vox.wav\"\n  >\n  ARA_POOLED_EDITS\n";
    ASSERT_GE(t.size(), tail.size());
    EXPECT_EQ(t.substr(t.size() - tail.size()), tail);

    // The base64 lines are 128 characters but the last, and hold the packed merge.
    std::string text;
    std::size_t at = t.find("<BIN\n") + 5;
    // Six spaces mark a data line; the closing "    >" has only four, which ends the loop.
    for (std::size_t e; (e = t.find('\n', at)) != std::string::npos && t.compare(at, 6, "      ") == 0; at = e + 1) {
        const std::string line = t.substr(at + 6, e - at - 6);
        // Before a further line is added, the text so far must be a multiple of 128, so a short
        // line can only be the last.
        if (!text.empty()) EXPECT_EQ(text.size() % 128, 0u);
        EXPECT_LE(line.size(), 128u);
        text += line;
    }
    const auto blob = common::base64_decode(text);
    ASSERT_TRUE(blob);
    Bytes merged;
    ASSERT_TRUE(unpack_ara_blob(*blob, merged));
    const AraPool pool = gather_ara_pool(s);
    ASSERT_EQ(pool.sources.size(), 1u);
    ASSERT_EQ(pool.sources[0].modifications.size(), 2u);
    EXPECT_EQ(pool.sources[0].persistent_id, "Vox.wav");
    EXPECT_EQ(pool.sources[0].modifications[1].persistent_id, guid_text(0x41520002));
    std::string error;
    // Equality with a direct merge also shows that the block took the merging path and not the
    // renaming one.
    EXPECT_EQ(merged, merge_ara_archives(*pool.document, pool.sources, error));
    ara::Archive m;
    ASSERT_TRUE(split_ara_archive(m, merged));
    EXPECT_EQ(m.list(2).size(), 2u);  // both modifications
}

TEST(MelodyneBlock, AFailedMergeWritesNoBlockAndKeepsItsReason) {
    Pooled p;
    Conversion& s = p.s;
    // All archives are equal now, so only the lack of source records in the document keeps whole()
    // false and leads to the merge that reports the reason.
    for (auto& [path, a] : s.ara_archives) a = document();  // no path holds a source now
    RppOut out;
    write_melodyne_block(s, out);
    EXPECT_TRUE(out.text().empty());
    EXPECT_EQ(s.project.ara_merge_error, "a source archive without exactly one source");
}

TEST(MelodyneBlock, NoItemsNoBlock) {
    Conversion s;
    RppOut out;
    // A default Conversion has no items, so the call returns before it gathers a pool, and no
    // error is recorded.
    write_melodyne_block(s, out);
    EXPECT_TRUE(out.text().empty());
    EXPECT_TRUE(s.project.ara_merge_error.empty());
}

}  // namespace
