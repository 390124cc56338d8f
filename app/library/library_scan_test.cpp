// A library scan of a temporary tree: found files, own files, backups, times, repeats
// and the stop flag.
#include <QTest>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_sniff.hpp"
#include "app/state/library_entry.hpp"
#include "app/library/library_scan.hpp"
#include "app/testing/testing.hpp"

using namespace duzeza;

namespace {

// Parent folders are made first, since ofstream does not create them. The stream is a temporary
// and closes at the end of the statement, so the file is complete on return.
void put(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Takes a copy, so the caller's list keeps its order.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// The first byte stands in a literal of its own because a hex escape would also take in the digits
// after it. The zero bytes come from a sized string, as a literal would end at the first one.
const std::string PTX = std::string("\x03") + "00101111" + std::string(40, '\0');
const std::string RPP = "<REAPER_PROJECT 0.1 \"6.80/linux\" 1700000000\n>\n";
const std::string OWN = std::string(QUORVEL_RPP_FIRST_LINE) + "\n>\n";

}  // namespace

// The tests share one tree, built in initTestCase, and only read it, so they do not depend on each
// other's order.
class LibraryScanTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    std::string root_;
    bool wasReadable_ = false;

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // REAPER projects are library files only while the application can convert them.
        wasReadable_ = daw_reads("reaper", false);
        QVERIFY(set_pair_available("reaper", "protools", true));
        root_ = dir_.path().toStdString();
        put(root_ + "/Song/Song.zud", PTX);
        // Where the file system ignores case this writes Song.zud again, leaving one file.
        put(root_ + "/Song/SONG.ZUD", PTX);
        put(root_ + "/Song/Old.ptf", PTX);
        put(root_ + "/Song/Demo.pts", PTX);
        put(root_ + "/Song/Session File Backups/Song.bak.001.zud", PTX);
        put(root_ + "/Song/Audio Files/kick.wav", "RIFF....WAVE");
        put(root_ + "/Mix/Mix.rpp", RPP);
        put(root_ + "/Mix/Mix.rpp-bak", RPP);
        put(root_ + "/Mix/Own.rpp", OWN);
        // The byte order mark comes before the project line, so the head no longer begins as a
        // REAPER project does.
        put(root_ + "/Mix/Bom.rpp", "\xEF\xBB\xBF" + RPP);
        put(root_ + "/Mix/Empty.rpp", "");
        // The name says REAPER but the bytes do not, so this checks that content decides.
        put(root_ + "/Mix/Fake.rpp", PTX);
        put(root_ + "/notes.txt", "hello");
    }

    void scanFindsTheLibraryFiles() {
        ScanOut out;
        scan_places({root_}, true, out, nullptr);
        // Old.ptf and Demo.pts are missing for their extension, and Bom.rpp, Empty.rpp and
        // Fake.rpp for their first bytes.
        std::vector<std::string> want = {
            root_ + "/Song/Song.zud",
            root_ + "/Song/Session File Backups/Song.bak.001.zud",
            root_ + "/Mix/Mix.rpp",
            root_ + "/Mix/Mix.rpp-bak",
            root_ + "/Mix/Own.rpp",
        };
        // Two files that differ only in case are two sessions where the file system says so.
        if (!paths_fold_case()) want.push_back(root_ + "/Song/SONG.ZUD");
        QCOMPARE(sorted(out.foundFiles), sorted(want));
        QCOMPARE(out.ownFiles, std::vector<std::string>{root_ + "/Mix/Own.rpp"});
        // These are Song.bak.001.zud and Mix.rpp-bak.
        QCOMPARE(out.backups, 2);
        QVERIFY(out.limitedPlaces.empty());
        // The files all still exist and have distinct keys, so each has one time.
        QCOMPARE(out.fileTimes.size(), out.foundFiles.size());
        for (const std::string& f : out.foundFiles) {
            long long size = 0, mtime = 0;
            QVERIFY(file_stat(f, size, mtime));
            QCOMPARE(out.fileTimes.at(scan_key(f)), static_cast<std::int64_t>(mtime));
        }
    }

    void nestedPlacesGiveEachFileOnce() {
        ScanOut out;
        // Song is reached three ways: by itself, through its parent, and with a trailing slash.
        scan_places({root_ + "/Song", root_, root_ + "/Song/"}, false, out, nullptr);
        std::vector<std::string> keys;
        // Normalising removes doubled slashes, so one file listed under two spellings would show
        // up as a repeat.
        for (const std::string& f : out.foundFiles) keys.push_back(std::filesystem::path(f).lexically_normal().string());
        std::vector<std::string> unique = sorted(keys);
        unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
        QCOMPARE(sorted(keys), unique);
        QVERIFY(out.fileTimes.empty());
        QCOMPARE(out.ownFiles.size(), std::size_t(1));
    }

    void aWalkStoppedAtItsFileLimitIsNoted() {
        // The default limit is far above the size of this tree, so this is the full count.
        const std::size_t all = gather_library_files({root_}, nullptr).size();
        QVERIFY(all > 2);
        std::vector<std::string> limited;
        // Exactly as many files as the limit is not a stopped walk.
        QCOMPARE(gather_library_files({root_}, nullptr, &limited, all).size(), all);
        QVERIFY(limited.empty());
        // With the limit one lower, the walk returns one file too many; the list is cut and the
        // place noted.
        QCOMPARE(gather_library_files({root_}, nullptr, &limited, all - 1).size(), all - 1);
        QCOMPARE(limited, std::vector<std::string>{root_});
    }

    void aSetStopFlagEndsTheScan() {
        std::atomic<bool> stop{true};
        ScanOut out;
        // The flag is set before the start, so no place is walked and the filter has nothing to
        // keep.
        scan_places({root_}, true, out, &stop);
        QVERIFY(out.foundFiles.empty());
        QVERIFY(out.ownFiles.empty());
        QCOMPARE(out.backups, 0);

        // A flag set after listing ends the filter; what was kept so far still counts.
        std::atomic<bool> later{false};
        // The flag is still false here, so the filter gets a full list and must stop on its own
        // before the first path.
        const std::vector<std::string> listed = gather_library_files({root_}, &later);
        QVERIFY(listed.size() >= 13);
        later = true;
        ScanOut part;
        filter_library_files(listed, part, &later);
        QVERIFY(part.foundFiles.empty());
    }

    void cleanupTestCase() { set_pair_available("reaper", "protools", wasReadable_); }

    void projectsNoConverterReadsAreLeftOut() {
        set_pair_available("reaper", "protools", false);
        ScanOut out;
        scan_places({root_ + "/Mix"}, false, out, nullptr);
        // Turned on again before the check, because a failing QVERIFY returns from the test and
        // would leave the pair off for those that follow.
        set_pair_available("reaper", "protools", true);
        QVERIFY(out.foundFiles.empty());
    }

    // A place that does not exist and an empty list of places both end in an empty result, not an
    // error.
    void missingPlacesAndNoPlacesGiveNothing() {
        ScanOut out;
        scan_places({root_ + "/nowhere"}, true, out, nullptr);
        QVERIFY(out.foundFiles.empty());
        ScanOut none;
        scan_places({}, true, none, nullptr);
        QVERIFY(none.foundFiles.empty());
    }
};

QUORVEL_TEST(LibraryScanTest);
#include "library_scan_test.moc"
