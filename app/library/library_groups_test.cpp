// Grouping of ordered library entries: buckets in catalogue order, counts per section and
// header, header lines over runs of sections, and bucket starts.
#include <QTest>

#include "app/state/duzeza_daws.hpp"
#include "app/library/library_groups.hpp"
#include "app/testing/testing.hpp"

using namespace duzeza;

namespace {

// Order is kept, as group_library relies on the order it is given within a bucket.
std::vector<SessionEntry> rows(const std::vector<std::string>& paths) {
    std::vector<SessionEntry> out;
    for (const std::string& p : paths) out.push_back(classify(p));
    return out;
}

using Lines = std::vector<std::string>;

}  // namespace

// The REAPER to Pro Tools pair is turned on for the whole suite, because the expected buckets
// include REAPER projects.
class LibraryGroupsTest : public QObject {
    Q_OBJECT
    bool wasReadable_ = false;

private slots:
    void initTestCase() {
        // Read before the pair is changed, so that cleanupTestCase can put the earlier state back.
        wasReadable_ = daw_reads("reaper", false);
        QVERIFY(set_pair_available("reaper", "protools", true));
    }
    void cleanupTestCase() { set_pair_available("reaper", "protools", wasReadable_); }

    void bucketsFollowTheCatalogue() {
        const PlaceCtx ctx = make_place_ctx({"/P"}, "");
        const LibGroups g = group_library(rows({"/P/a/Mix.rpp", "/P/b/Song.zud", "/P/c/notes.txt", "/P/a/Two.rpp"}), true, ctx);
        QCOMPARE(g.buckets.size(), std::size_t(3));
        QCOMPARE(g.buckets[0].daw, std::string("protools"));
        QCOMPARE(g.buckets[1].daw, std::string("reaper"));
        QCOMPARE(g.buckets[2].daw, std::string());
        // The single Pro Tools file takes row 0, so the REAPER bucket begins at row 1.
        QCOMPARE(g.buckets[1].first, 1);
        QCOMPARE(g.buckets[1].count, 2);
        // Mix.rpp stays ahead of Two.rpp as in the input, although other entries stood between
        // them.
        QCOMPARE(g.rows[1].path, std::string("/P/a/Mix.rpp"));
        QCOMPARE(g.rows[2].path, std::string("/P/a/Two.rpp"));
        QCOMPARE(g.rowBucket, (std::vector<std::int32_t>{0, 1, 1, 2}));
        QCOMPARE(g.folderCounts.at("reaper|/P/a"), 2);
        QVERIFY(g.bucketStarts.count("protools|/P/b") && g.bucketStarts.count("|/P/c"));

        // Ungrouped, the folder part of a bucket's start key is empty, so the key ends at the bar.
        const LibGroups all = group_library(rows({"/P/a/Mix.rpp", "/P/b/Song.zud"}), false, ctx);
        QCOMPARE(all.bucketStarts, (std::set<std::string>{"protools|", "reaper|"}));

        const LibGroups none = group_library({}, true, ctx);
        QVERIFY(none.rows.empty() && none.buckets.empty() && none.folderCounts.empty() && none.headerLines.empty() &&
                none.bucketStarts.empty() && none.headerKeys.empty());
    }

    // The Pro Tools rows run a/x, a/x, a/y, b/z, c and then the backup, which opens a second run
    // of section a/x.
    void headerLinesOverRunsOfSections() {
        const PlaceCtx ctx = make_place_ctx({"/P"}, "");
        const LibGroups g = group_library(
            rows({"/P/a/x/1.zud", "/P/a/x/2.zud", "/P/a/y/3.zud", "/P/b/z/4.zud", "/P/c/5.zud",
                  "/P/a/x/Session File Backups/1.bak.001.zud", "/P/a/x/6.rpp"}),
            true, ctx);
        // Written by both runs of a/x with the same value: nothing precedes the first, and /P/c
        // before the second has no headers to share.
        QCOMPARE(g.headerLines.at("protools|/P/a/x"), Lines{"/P/a"});
        // This section follows a/x and shares its only header, so no line is left to draw.
        QVERIFY(!g.headerLines.count("protools|/P/a/y"));
        QCOMPARE(g.headerLines.at("protools|/P/b/z"), Lines{"/P/b"});
        // The folder lies directly under the place and so has no header.
        QVERIFY(!g.headerLines.count("protools|/P/c"));
        // The backup belongs to its project folder, the same section; a new bucket draws its headers again.
        QCOMPARE(g.folderCounts.at("protools|/P/a/x"), 3);
        QCOMPARE(g.headerLines.at("reaper|/P/a/x"), Lines{"/P/a"});
        // Three files in a/x and one in a/y for Pro Tools, plus one REAPER file in a/x, make 5
        // over both buckets.
        QCOMPARE(g.headerCounts.at(header_key_form("/P/a")), 5);
        QCOMPARE(g.headerCountsIn.at("protools|" + header_key_form("/P/a")), 4);
        QCOMPARE(g.headerCountsIn.at("reaper|" + header_key_form("/P/a")), 1);
        QVERIFY(g.headerKeys.count("protools|/P/a") && g.headerKeys.count("reaper|/P/a") && g.headerKeys.count("protools|/P/b"));
    }

    // Two neighbouring sections whose header folders are /P/a and /P/A.
    void headersThatDifferInCase() {
        const PlaceCtx ctx = make_place_ctx({"/P"}, "");
        const LibGroups g = group_library(rows({"/P/a/x/1.zud", "/P/A/y/2.zud"}), true, ctx);
        // One header where the file system ignores case, two folders where it does not.
        QCOMPARE(g.headerLines.count("protools|/P/A/y") == 0, paths_fold_case());
        // The count keys are folded as well, so both spellings add to one entry where case is
        // ignored.
        QCOMPARE(g.headerCounts.size(), paths_fold_case() ? std::size_t(1) : std::size_t(2));
    }
};

QUORVEL_TEST(LibraryGroupsTest);
#include "library_groups_test.moc"
