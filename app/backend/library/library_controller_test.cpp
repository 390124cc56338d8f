// The library controller on its own: its configuration keys read and written back, and
// what it asks of the rest of the application.
#include <QTest>

#include "app/backend/library/library_controller.hpp"
#include "app/library/library_state.hpp"
#include "app/state/duzeza_config.hpp"
#include "app/testing/library_fakes.hpp"
#include "app/testing/testing.hpp"

namespace {

// The library's keys of a configuration.
std::map<std::string, std::string> library_keys(const duzeza::Config& c) {
    std::map<std::string, std::string> out;
    for (const auto& [key, value] : c.values())
        if (key.rfind("library.", 0) == 0) out[key] = value;
    return out;
}

// Puts a found-file list into the live state as a delivered scan would.
void deliver(LibraryController& lib, std::vector<std::string> files) {
    duzeza::LibState& s = lib.lib();
    s.live.foundFiles = std::move(files);
    s.live.generation = ++s.generationCounter;
    s.live.scanned = true;
}

QVariant role_of(LibraryController& lib, int row, int role) {
    return lib.model().data(lib.model().index(row), role);
}

}  // namespace

class LibraryControllerTest : public QObject {
    Q_OBJECT
private slots:
    void theLibraryKeysComeBackAsTheyWereStored() {
        testing_support::TempHome home;
        const std::map<std::string, std::string> common = {
            {"library.group_by_folder", "false"}, {"library.hidden", ""}, {"library.mode", "folder"},
            {"library.only", "0"},  {"library.root", ""},           {"library.show_backups", "false"},
            {"library.sort", "0"},
        };
        struct Case {
            const char* what;
            std::map<std::string, std::string> keys;
        };
        const std::vector<Case> cases = {
            {"nothing chosen", {}},
            {"a folder, its view choices and hidden sessions",
             {{"library.root", "/music/sessions"},
              {"library.group_by_folder", "true"},
              {"library.sort", "2"},
              {"library.only", "1"},
              {"library.show_backups", "true"},
              {"library.hidden", "/music/sessions/Old;/music/sessions/B/B.zud"},
              {"library.hidden.daws", "reaper"}}},
            {"drives, none of them chosen", {{"library.mode", "drives"}, {"library.drives", "none"}}},
            {"drives, two chosen", {{"library.mode", "drives"}, {"library.drives", "/media/a;/media/b"}}},
            {"own output shown, buckets folded and open",
             {{"library.show_own", "true"}, {"library.bucket.reaper", "folded"}, {"library.bucket.protools", "open"}}},
        };
        for (const Case& c : cases) {
            duzeza::Config in;
            std::map<std::string, std::string> want = common;
            for (const auto& [k, v] : c.keys) want[k] = v;
            for (const auto& [k, v] : want) in.set(k, v);
            LibraryController lib;
            lib.readConfig(in);
            duzeza::Config out;
            lib.writeConfig(out);
            QVERIFY2(library_keys(out) == want, c.what);
        }
        // Keys of older versions are dropped at the next write.
        duzeza::Config old;
        old.set("library.places", "/a;/b");
        old.set("library.places.off", "/b");
        LibraryController lib;
        lib.readConfig(old);
        lib.writeConfig(old);
        QVERIFY(!old.has("library.places"));
        QVERIFY(!old.has("library.places.off"));
    }

    void theRowsAndTheChangesGoThroughWhatItAsks() {
        testing_support::TempHome home;
        peer_fakes::LibraryPeers peers;
        QStringList& calls = peers.calls;
        QStringList& outputs = peers.outputs;
        peers.queued = {{"/lib/A/A.zud", 2}};
        LibraryController lib;
        lib.setPeers(peers, peers, peers, peers);
        lib.setLibraryRoot("/lib");
        QCOMPARE(calls, QStringList{"save"});

        deliver(lib, {"/lib/A/A.zud", "/lib/B/B.zud"});
        lib.rebuildLibraryView();
        QCOMPARE(lib.libraryCount(), 2);
        QCOMPARE(lib.model().rowCount(), 2);
        for (int row = 0; row < 2; ++row) {
            const bool a = role_of(lib, row, LibraryModel::PathRole).toString() == "/lib/A/A.zud";
            QCOMPARE(role_of(lib, row, LibraryModel::InQueueRole).toBool(), a);
            QCOMPARE(role_of(lib, row, LibraryModel::QueueCountRole).toInt(), a ? 2 : 0);
            QVERIFY(role_of(lib, row, LibraryModel::QueueableRole).toBool());
        }
        QCOMPARE(lib.ownOutputCount(), 0);

        // A conversion of the history that wrote a listed file makes it own output.
        const std::string before = lib.wantKey();
        outputs << "" << "/lib/B/B.zud";
        QVERIFY(lib.wantKey() != before);
        lib.rebuildLibraryView();
        QCOMPARE(lib.ownOutputCount(), 1);
        QCOMPARE(lib.libraryCount(), 1);

        // Hiding takes an undo step before the choice is saved.
        calls.clear();
        lib.hideSession(0);
        QCOMPARE(calls, (QStringList{"undo", "save"}));
        QCOMPARE(lib.hiddenFiles(), QStringList{"/lib/A/A.zud"});
        QCOMPARE(lib.libraryCount(), 0);

        // Hidden entries put back as they were: the same list does nothing, another is saved and
        // shown, with no undo step of its own.
        calls.clear();
        lib.restoreHidden({"/lib/A/A.zud"});
        QCOMPARE(calls, QStringList());
        lib.restoreHidden({});
        QCOMPARE(calls, QStringList{"save"});
        QCOMPARE(lib.hiddenFiles(), QStringList());
        QCOMPARE(lib.libraryCount(), 1);
    }
};

QUORVEL_TEST(LibraryControllerTest);
#include "library_controller_test.moc"
