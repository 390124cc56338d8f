// The project finder: which folders a find reports for the files it counts, the walks of a
// listing run, and Find on this computer through the library controller.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "app/backend/library/library_controller.hpp"
#include "app/state/duzeza_daws.hpp"
#include "app/library/library_finder.hpp"
#include "app/testing/testing.hpp"

using namespace quorvel;

namespace {

// Gathers what one find told its callback: the hits of the latest report, how many reports came,
// and how many of them were marked done.
struct Run {
    std::vector<FindHit> hits;
    int reports = 0, done = 0;
    bool stopped = false;
};

// Feeds ready-made paths to the finder, so no files need to exist. The callback writes to a local
// by reference and the result is read straight after the call, which relies on the reports
// arriving before find_from_paths returns.
Run count_paths(const std::vector<std::string>& files, const std::vector<std::string>& roots = {}) {
    Run r;
    find_from_paths(files, roots, false, [&](const FindProgress& p, const std::vector<FindHit>& hits) {
        ++r.reports;
        if (p.done) ++r.done;
        r.stopped = p.stopped;
        r.hits = hits;
    });
    return r;
}

// Writes hits as "folder=total" joined by spaces, in the order given, so comparing the text checks
// folders, totals and sort order at once. No hits give an empty string.
std::string hits_text(const std::vector<FindHit>& hits) {
    std::string t;
    for (const FindHit& h : hits) t += (t.empty() ? "" : " ") + h.folder + "=" + std::to_string(h.total);
    return t;
}

// Makes the parent folders first, because QFile will not create them. A failed QVERIFY returns
// from this helper only: the test is marked failed, but its caller carries on.
void put(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

}  // namespace

class LibraryFinderTest : public QObject {
    Q_OBJECT
    bool wasReadable_ = false;
    QByteArray oldHome_;

private slots:
    // Runs once before the first test. It changes state that outlives a single test, so each value
    // changed here needs its counterpart in cleanupTestCase.
    void initTestCase() {
        wasReadable_ = duzeza::can_convert("reaper", "protools", false);
        duzeza::set_pair_available("reaper", "protools", true);
        oldHome_ = qgetenv("HOME");
        // The volumes of this machine are no part of these tests: a find walks the home folder.
        mount_folders().clear();
    }
    void cleanupTestCase() {
        duzeza::set_pair_available("reaper", "protools", wasReadable_);
        qputenv("HOME", oldHome_);
        mount_folders() = MOUNT_FOLDERS;
    }

    void placesOfCountedFiles() {
        // The cases below take /Users/ann as the home folder. Only path text is handed over, so
        // that folder need not exist on the machine.
        qputenv("HOME", "/Users/ann");
        qunsetenv("USERPROFILE");
        struct Case {
            std::vector<std::string> files;
            std::vector<std::string> roots;
            std::string hits;
        };
        const std::string P = "/Users/ann/Projects";
        // One file in Song.zud's own-named folder counts for the parent, giving Projects=1, while
        // Mix.zud in Song gives Projects/Song=1. Six files over A, B and C merge into Projects=6,
        // but three over A and B stay A=2 and B=1, and Music's three subfolders stay apart. Files
        // directly in the home folder or under a given root yield no hit. Larger totals come
        // first, and equal ones sort without regard to case: alpha before Beta.
        const std::vector<Case> cases = {
            {{P + "/Song/Song.zud"}, {}, P + "=1"},
            {{"/Users/ann/Music/Song/Song.zud"}, {}, "/Users/ann/Music/Song=1"},
            {{P + "/Song/Mix.zud"}, {}, P + "/Song=1"},
            {{P + "/S/Song.ptf", P + "/S/Song.bak.001.zud", P + "/S/Song.rpp-bak"}, {}, P + "/S=1"},
            {{P + "/A/t1.zud", P + "/A/t2.zud", P + "/B/t3.zud", P + "/C/t4.zud", P + "/C/t5.zud", P + "/C/t6.zud"},
             {},
             P + "=6"},
            {{P + "/A/t1.zud", P + "/A/t2.zud", P + "/B/t3.zud"}, {}, P + "/A=2 " + P + "/B=1"},
            {{"/Users/ann/Music/S1/x.zud", "/Users/ann/Music/S2/x.zud", "/Users/ann/Music/S3/x.zud"},
             {},
             "/Users/ann/Music/S1=1 /Users/ann/Music/S2=1 /Users/ann/Music/S3=1"},
            {{"/Users/ann/a.zud", P + "/A/t1.zud"}, {}, ""},
            {{"/x.zud", "/w/a/a.zud"}, {}, ""},
            {{P + "/A/t1.zud", "/w/B/t2.zud"}, {P}, "/w/B=1"},
            {{"/x/Beta/a.zud", "/x/alpha/b.zud"}, {}, "/x/alpha=1 /x/Beta=1"},
            {{"/x/a b/a.zud", "/x/a/b.zud"}, {}, "/x/a=1 /x/a b=1"},
            {{"/x/Audio Files/a.zud", "noslash.zud", "/x/y/"}, {}, ""},
        };
        for (const Case& c : cases) {
            const Run r = count_paths(c.files, c.roots);
            QCOMPARE(hits_text(r.hits), c.hits);
            // A find over given paths makes a single report, which is also the final one, even
            // when nothing was found.
            QCOMPARE(r.done, 1);
            QCOMPARE(r.reports, 1);
        }
        // One folder can hold projects of several programs: the two .rpp files count under
        // "reaper" and the .zud under "protools", all within a single hit.
        const Run mixed = count_paths({P + "/M/a.rpp", P + "/M/b.zud", P + "/M/c.rpp"});
        QCOMPARE(mixed.hits.size(), std::size_t(1));
        QCOMPARE(mixed.hits[0].by_daw, (std::map<std::string, std::int32_t>{{"protools", 1}, {"reaper", 2}}));
    }

    void aStoppedFindReportsOnceAndWalksNothing() {
        // The flag is set before the find begins, so the outcome does not depend on timing. Even
        // then a final report must come, marked both done and stopped, with no folders walked, so
        // that a waiting caller learns of the end.
        const std::atomic<bool> stop{true};
        Run r;
        find_project_folders({}, false, stop, [&](const FindProgress& p, const std::vector<FindHit>& hits) {
            ++r.reports;
            r.done += p.done;
            r.stopped = p.stopped;
            r.hits = hits;
            QCOMPARE(p.folders, std::uint64_t(0));
        });
        QCOMPARE(r.reports, 1);
        QCOMPARE(r.done, 1);
        QVERIFY(r.stopped);
        QVERIFY(r.hits.empty());
    }

    void aListingRunCollectsUnderThePlaces() {
        QTemporaryDir dir;
        const QString root = dir.path();
        put(root + "/p/Song/Song.zud");
        put(root + "/p/Song/Old.ptf");
        put(root + "/p/Song/Song.rpp-bak");
        put(root + "/p/Samples/x.zud");        // a listing run enters samples
        put(root + "/p/Plug-Ins/y.rpp");       // and still skips plug-ins
        put(root + "/p/Library/z.zud");        // library is skipped only at the top
        put(root + "/p/.hidden/h.zud");
        put(root + "/p/notes.txt");
        const std::atomic<bool> stop{false};
        std::vector<std::string> files = project_files_on({(root + "/p").toStdString()}, false, stop);
        // Sorted so the comparison does not depend on the order in which the walk meets the
        // folders.
        std::sort(files.begin(), files.end());
        const std::string p = (root + "/p").toStdString();
        QCOMPARE(files, (std::vector<std::string>{p + "/Library/z.zud", p + "/Samples/x.zud", p + "/Song/Old.ptf",
                                                  p + "/Song/Song.rpp-bak", p + "/Song/Song.zud"}));
        // The same folder gave five files above, so an empty list here can only come from the stop
        // flag.
        const std::atomic<bool> stopped{true};
        QVERIFY(project_files_on({p}, false, stopped).empty());
    }

    // Follows the whole path a user takes: start a find, wait for its results, add them as places,
    // clear the find, then see the library scan those places.
    void findOnThisComputerThroughTheLibrary() {
        testing_support::TempHome home;
        put(home.path() + "/Projects/A/x.zud");
        put(home.path() + "/Projects/B/y.zud");
        LibraryController lib;
        QSignalSpy changed(&lib, &LibraryController::findChanged);
        lib.startFind();
        QVERIFY(lib.finding());
        QCOMPARE(lib.findStatus(), QString::fromUtf8("Starting\u2026"));
        // A second start while a find is running must change nothing, shown by the findChanged
        // count staying the same.
        const int after = changed.count();
        lib.startFind();
        QCOMPARE(changed.count(), after);
        // Keeps handling events while it waits, for up to 60 seconds, so the find's results can
        // reach the controller.
        QTRY_VERIFY_WITH_TIMEOUT(!lib.finding(), 60000);
        QVERIFY(lib.findDone());
        QCOMPARE(lib.findStatus(), QString("Done"));
        QCOMPARE(lib.findFiles(), 2);
        const QVariantList results = lib.findResults();
        // A and B hold one project each and stay separate hits, as in the two-folder case of
        // placesOfCountedFiles.
        QCOMPARE(results.size(), 2);
        const QVariantMap first = results[0].toMap();
        QCOMPARE(first["path"].toString(), QDir::toNativeSeparators(home.path() + "/Projects/A"));
        QCOMPARE(first["what"].toString(), QString("1 Pro Tools"));
        QCOMPARE(lib.addPlaces({first["path"].toString(), results[1].toMap()["path"].toString()}), 2);
        // Stopping after the find has ended is harmless here. Clearing then resets results, done
        // flag and status, while the places already added stay and are scanned.
        lib.stopFind();
        lib.clearFind();
        QVERIFY(lib.findResults().isEmpty());
        QVERIFY(!lib.findDone());
        QCOMPARE(lib.findStatus(), QString());
        // Waits for a scan to have finished with none still running, since the count is final only
        // then. The two projects are the ones put in A and B.
        QTRY_VERIFY_WITH_TIMEOUT(lib.scanned() && !lib.scanning(), 10000);
        QCOMPARE(lib.libraryCount(), 2);
    }
};

QUORVEL_TEST(LibraryFinderTest);
#include "library_finder_test.moc"
