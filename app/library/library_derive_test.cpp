// The derivation of the library view from found files: switches, filters, order, counts
// and the entry cache.
#include <QTest>

#include "app/state/duzeza_daws.hpp"
#include "app/library/library_derive.hpp"
#include "app/testing/testing.hpp"

using namespace duzeza;

namespace {

// A minimal record with one place that is also the root. Its scan and place keys differ from the
// empty cached keys, so the entries and place counts are computed afresh.
LibInputs inputs(std::vector<std::string> found) {
    LibInputs in;
    in.found = std::move(found);
    in.places = {"/p"};
    in.root = "/p";
    in.scanKey = "k";
    in.placeKey = "pk";
    return in;
}

std::vector<std::string> paths(const LibDerived& d) {
    std::vector<std::string> out;
    for (const SessionEntry& e : d.rows) out.push_back(e.path);
    return out;
}

// Takes the record by value because compute_library moves the caches out of it; the caller's copy
// stays usable.
LibDerived derive(LibInputs in) {
    LibDerived d;
    compute_library(in, d);
    return d;
}

}  // namespace

// Each slot builds its own records, so the slots don't rely on each other; what they share is the
// conversion pair switched on at the start.
class LibraryDeriveTest : public QObject {
    Q_OBJECT
    bool wasReadable_ = false;

private slots:
    void initTestCase() {
        // The earlier state is read before it is changed, so that cleanupTestCase can put it back
        // for whatever runs next in the process.
        wasReadable_ = can_convert("reaper", "protools", false);
        set_pair_available("reaper", "protools", true);
    }
    void cleanupTestCase() { set_pair_available("reaper", "protools", wasReadable_); }

    void switchesDecideTheEntries() {
        // One file for each rule: A and B are ordinary, C lies in the hidden folder, D is in the
        // history, A.bak.001 is a backup, and ._A.zud must not appear in any case.
        const std::vector<std::string> found = {"/p/A/A.zud", "/p/B/B.zud", "/p/C/C.zud", "/p/A/A.bak.001.zud",
                                                "/p/A/._A.zud", "/p/D/D.rpp"};
        struct Case {
            bool backups, hidden, own, only;
            std::vector<std::string> want;
        };
        // The flags stand for backups, hidden, own and only. Backups alone add a row to the
        // ordinary ones; together with only, they leave nothing but the backup.
        const std::vector<Case> cases = {
            {false, false, false, false, {"/p/A/A.zud", "/p/B/B.zud"}},
            {true, false, false, false, {"/p/A/A.zud", "/p/A/A.bak.001.zud", "/p/B/B.zud"}},
            {true, false, false, true, {"/p/A/A.bak.001.zud"}},
            {false, true, false, true, {"/p/C/C.zud"}},
            {false, false, true, false, {"/p/A/A.zud", "/p/B/B.zud", "/p/D/D.rpp"}},
            {false, false, true, true, {"/p/D/D.rpp"}},
        };
        for (const Case& c : cases) {
            LibInputs in = inputs(found);
            in.convOutputs = {"/p/D/D.rpp"};
            in.options.hidden = {"/p/C"};
            in.options.showBackups = c.backups;
            in.options.showHidden = c.hidden;
            in.options.showOwn = c.own;
            in.options.only = c.only;
            const LibDerived d = derive(std::move(in));
            QCOMPARE(paths(d), c.want);
            // Both counts stay at 1 in all six cases, as they don't depend on what the switches
            // show.
            QCOMPARE(d.hiddenCount, 1);
            QCOMPARE(d.ownOutputCount, 1);
        }
        // An output the history holds with "\\" separators is the same file.
        LibInputs in = inputs({"/p/D/D.rpp"});
        in.convOutputs = {"\\p\\D\\D.rpp"};
        in.options.showOwn = true;
        const LibDerived d = derive(std::move(in));
        QCOMPARE(d.ownOutputCount, 1);
        QVERIFY(d.rows.at(0).own);
    }

    void filtersKeepOrder() {
        // Four of the five files belong to one DAW and Mix.rpp to another. The upper-case
        // extension of Mix.ZUD checks that case is ignored.
        const std::vector<std::string> found = {"/p/a/Song.zud", "/p/a/Song.ptf", "/p/b/Mix.rpp", "/q/x/Take.pts",
                                                "/p/b/Mix.ZUD"};
        struct Case {
            std::string type, filter, place;
            std::vector<std::string> hiddenDaws;
            std::size_t rows;
        };
        // The first case keeps Song.zud, Mix.ZUD and Take.pts despite the empty piece. "rpp-bak"
        // finds Mix.rpp through the DAW's extension list, not through its file name.
        const std::vector<Case> cases = {
            {"zud;;pts", "", "", {}, 3},
            {"", "reaper", "", {}, 1},
            {"", "rpp-bak", "", {}, 1},
            {"", "song", "", {}, 2},
            {"", "", "/p", {}, 4},
            {"", "", "/p/", {}, 4},
            {"", "", "", {"protools"}, 1},
        };
        for (const Case& c : cases) {
            LibInputs in = inputs(found);
            in.root = "/r";  // /q lies in no place, so its place is the root
            in.typeFilter = c.type;
            in.filter = c.filter;
            in.placeFilter = c.place;
            in.hiddenDaws = c.hiddenDaws;
            const LibDerived d = derive(std::move(in));
            QCOMPARE(d.rows.size(), c.rows);
            // Stays at 4 even where the filters leave one row, because it is counted before them.
            QCOMPARE(d.dawCounts.at("protools"), 4);
        }
        LibInputs all = inputs(found);
        all.root = "/r";
        const LibDerived d = derive(std::move(all));
        // Song.zud and Song.ptf are one DAW's; Mix.rpp and Mix.ZUD belong to two.
        QCOMPARE(d.ambiguousNames, (std::set<std::string>{"song"}));
        QCOMPARE(d.placeCounts.at("/p"), 4);
        // Take.pts under /q is counted at the root, since no place contains it.
        QCOMPARE(d.placeCounts.at("/r"), 1);
        QCOMPARE(d.dawKinds, 2);
    }

    void orderOfTheTwoViews() {
        LibInputs in = inputs({"/p/b/Take 10.zud", "/p/a/Take 2.zud", "/p/b/Take 2.zud"});
        // The two "Take 2" sessions tie by name and are ordered by folder; "Take 10" follows them
        // by its number, where plain text order would put it first.
        QCOMPARE(paths(derive(in)), (std::vector<std::string>{"/p/a/Take 2.zud", "/p/b/Take 2.zud", "/p/b/Take 10.zud"}));

        in = inputs({"/p/S/Session File Backups/S.bak.001.zud", "/p/S/Other.zud", "/p/S/S.zud", "/p/R/R.zud"});
        in.grouped = true;
        in.options.showBackups = true;
        // Within S, the session named like its folder leads, Other follows and the backup closes
        // the project.
        QCOMPARE(paths(derive(in)), (std::vector<std::string>{"/p/R/R.zud", "/p/S/S.zud", "/p/S/Other.zud",
                                                              "/p/S/Session File Backups/S.bak.001.zud"}));

        in = inputs({"/p/Old/Old.zud", "/p/New/New.zud", "/p/None/None.zud"});
        in.grouped = true;
        in.sort = 1;
        in.fileTimes = {{"/p/Old/Old.zud", 100}, {"/p/New/New.zud", 200}};
        // None has no time and counts as 0, so it ends last although its name comes before Old.
        QCOMPARE(paths(derive(in)), (std::vector<std::string>{"/p/New/New.zud", "/p/Old/Old.zud", "/p/None/None.zud"}));

        in = inputs({"/p/a.zud", "/p/b.zud"});
        in.sort = 1;
        in.fileTimes = {{"/p/a.zud", 1}, {"/p/b.zud", 2}};
        // By name a would come first; the newer time puts b ahead.
        QCOMPARE(paths(derive(in)), (std::vector<std::string>{"/p/b.zud", "/p/a.zud"}));
    }

    void theEntryCacheServesAFilterChange() {
        // The repeated path collapses into one entry, while a.zud differs in case and stays, which
        // makes two rows.
        LibInputs in = inputs({"/p/A/A.zud", "/p/A/A.zud", "/p/A/a.zud"});
        LibDerived first;
        compute_library(in, first);
        QCOMPARE(first.rows.size(), std::size_t(2));
        QVERIFY(first.entriesValid);
        // Entries handed back with the same scan key are not built again.
        LibInputs again = inputs({"/p/Z/Z.zud"});
        // The found list names Z alone, so two rows in the result can only come from the cached
        // entries. The filter still runs over them.
        again.entries = first.entries;
        again.entriesKey = first.entriesKey;
        again.entriesValid = true;
        again.filter = "a";
        LibDerived second;
        compute_library(again, second);
        QCOMPARE(second.rows.size(), std::size_t(2));
        again = inputs({"/p/Z/Z.zud"});
        again.entries = first.entries;
        // A key that differs from "k" makes the cached entries stale, so the result is built from
        // the found list again.
        again.entriesKey = "other";
        again.entriesValid = true;
        LibDerived third;
        compute_library(again, third);
        QCOMPARE(paths(third), std::vector<std::string>{"/p/Z/Z.zud"});
    }

    void scanKeysFollowTheirInputs() {
        ScanOptions o;
        const std::string base = scan_key_of(3, o, {u"/a.rpp"});
        // Generation 3 followed by four switches that are off.
        QCOMPARE(base.substr(0, 6), std::string("3----|"));
        QVERIFY(base != scan_key_of(3, o, {u"/b.rpp"}));
        // An empty output changes neither the count nor the hash.
        QCOMPARE(scan_key_of(3, o, {u"/a.rpp", u""}), base);
        o.hidden = {"/x"};
        QVERIFY(scan_key_of(3, o, {u"/a.rpp"}).ends_with("\nh/x"));
    }
};

// The class is declared in a .cpp file, so the moc output has to be included below it, or its
// meta-object code would be missing at link time.
QUORVEL_TEST(LibraryDeriveTest);
#include "library_derive_test.moc"
