// The Backend: its surface as the interface sees it, construction and the data folder,
// the configuration file, settings writes with their undo steps, lanes, destinations and
// the changed-settings summary.
#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QWindow>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <span>
#include <unistd.h>

#include "app/backend/backend.hpp"
#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_files.hpp"
#include "app/testing/surface_testing.hpp"
#include "app/testing/testing.hpp"

namespace {

// Looked up afresh on each call, since every TempHome is a new home folder and a path kept from
// one would point at the wrong file in the next.
QString cfgPath() { return QDir::homePath() + "/.config/quorvel/quorvel.cfg"; }

// A file that cannot be opened gives the same empty bytes as an empty file. A check that some text
// is absent therefore also passes when the file is missing, so pair it with a check that something
// is there.
QByteArray slurp(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The parent folders are made first because QFile::open creates the file but not its folders.
// Opening write-only truncates what was there, and the bytes are on disk once f is destroyed at
// the return, so a Backend built next reads them all. A failed QVERIFY here leaves only this
// helper; the calling test runs on.
void spit(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// What a function writes to standard error.
QString stderrOf(const std::function<void()>& fn) {
    // Anything still buffered belongs to the real standard error and would otherwise land in the
    // capture.
    std::fflush(stderr);
    QTemporaryFile capture;
    capture.open();
    // The swap is done on descriptor 2 itself, so it catches C stdio, C++ streams and direct
    // writes alike. The duplicate keeps the real standard error reachable for putting it back
    // afterwards.
    int saved = ::dup(2);
    ::dup2(capture.handle(), 2);
    // It has to return normally, because descriptor 2 is put back by the statements after it.
    fn();
    // What fn left in the stdio buffer must reach the capture file before descriptor 2 points
    // elsewhere again.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    // Descriptors made by dup2 share one file offset, so after the writes the capture stands at
    // its end; without the rewind the read would return nothing.
    capture.seek(0);
    return QString::fromLocal8Bit(capture.readAll());
}


}  // namespace

// Qt Test runs each private slot as a test of its own. Apart from the one that reads a planted
// document, each slot makes a TempHome and then its Backend. That order matters twice: the Backend
// reads and writes its configuration as it is built, and reverse destruction ends it while its
// home still exists. Files seeded for a start must be written between the two. The slots then
// drive the controllers and check getters, signal counts, the undo history and the bytes of the
// configuration file against each other.
class BackendTest : public QObject {
    Q_OBJECT
private slots:
    void surfaceMatchesTheInterface() {
        // The second argument is the expression by which the interface's documents reach the
        // object, so each controller is checked under its own path.
        surface_testing::checkQmlSurface(Backend::staticMetaObject, "backend");
        // A failed check inside a helper returns only from the helper, so the test has to ask and
        // stop by itself.
        if (QTest::currentTestFailed()) return;
        surface_testing::checkQmlSurface(HistoryController::staticMetaObject, "backend.history");
        if (QTest::currentTestFailed()) return;
        surface_testing::checkQmlSurface(LibraryController::staticMetaObject, "backend.library");
        if (QTest::currentTestFailed()) return;
        surface_testing::checkQmlSurface(QueueController::staticMetaObject, "backend.queue");
        if (QTest::currentTestFailed()) return;
        // The list models add nothing of their own to what the interface sees.
        testing_support::TempHome home;
        Backend b;
        for (QObject* model : {b.library()->libraryModel(), b.queue()->queueModel(), b.history()->conversionsModel()}) {
            const QMetaObject* m = model->metaObject();
            // These counts include inherited members, so being equal to the superclass proves that
            // the model's class declares no signal, slot, invokable or property of its own.
            QCOMPARE(m->methodCount(), m->superClass()->methodCount());
            QCOMPARE(m->propertyCount(), m->superClass()->propertyCount());
        }
    }

    // A name the documents use and the controller does not expose, in each way a document
    // uses one, is named with its file; a reordering of either side is not.
    void theDocumentsAreReadForEachUse() {
        QTemporaryDir dir;
        QFile doc(dir.filePath("Pane.qml"));
        QVERIFY(doc.open(QIODevice::WriteOnly));
        // Right and wrong uses are mixed on purpose. nameSuffix and the assignment to copyMedia
        // must pass. The first laneChanged call has three arguments, as the comma inside f(2, 3)
        // does not separate any of its own; the second has two, as the comma in "a, b" is part of
        // a string. onNotAHandler sits in a nested Item and the last Connections has another
        // target, so neither counts as a handler for this controller.
        doc.write("Item {\n"
                  "    property string a: backend.settings.nameSuffix + backend.settings.suffixPreveiw\n"
                  "    property int b: backend.settings.laneChanged(1, \"protools\", f(2, 3))\n"
                  "    property int c: backend.settings.laneChanged(1, \"a, b\")\n"
                  "    function d() { backend.settings.laneRev = 2; backend.settings.copyMedia = true }\n"
                  "    Connections {\n"
                  "        target: backend.settings\n"
                  "        function onSettingsChanged() { }\n"
                  "        function onLaneMoved(i) { }\n"
                  "        Item { function onNotAHandler() { } }\n"
                  "    }\n"
                  "    Connections { target: backend.queue; function onSomethingElse() { } }\n"
                  "}\n");
        // Closing writes out the buffer; the scan opens the file by its path and would otherwise
        // miss text.
        doc.close();
        // The folder is scanned, not the one file, which is why each message starts with the
        // file's name.
        const QStringList faults = surface_testing::qmlFaults(SettingsController::staticMetaObject, dir.path(), "backend.settings");
        // Comparing the whole list also proves that the accepted uses are not reported.
        QCOMPARE(faults, (QStringList{
                             "Pane.qml: suffixPreveiw of SettingsController is not exposed",
                             "Pane.qml: laneChanged of SettingsController is not callable with 2 arguments",
                             "Pane.qml: laneRev of SettingsController is not a writable property",
                             "Pane.qml: laneMoved of SettingsController is not a signal",
                         }));
    }

    void firstStartWritesTheConfiguration() {
        testing_support::TempHome home;
        {
            // The inner scope ends the first Backend before a second one starts on the same home,
            // as a restart would.
            Backend b;
            QVERIFY(b.settings()->firstBoot());
            QCOMPARE(b.appDataDir(), home.path() + "/.config/quorvel");
            // The file is compared whole, so the header, the sorted order of the keys and the set
            // of defaults are all fixed here. A new default written at the first start has to be
            // added to this text at its sorted place.
            QCOMPARE(slurp(cfgPath()),
                     QByteArray("# quorvel configuration. Written by the app; safe to edit by hand.\n"
                                "# Destructive options are never stored here -- see OPTIONS.md 6.\n"
                                "dest.mode = 1\n"
                                "dest.path = \n"
                                "help.tour_seen = false\n"
                                "library.group_by_folder = false\n"
                                "library.hidden = \n"
                                "library.mode = folder\n"
                                "library.only = 0\n"
                                "library.root = \n"
                                "library.show_backups = false\n"
                                "library.sort = 0\n"
                                "media.copy = false\n"
                                "media.copy.beside = false\n"
                                "media.copy.folder = true\n"
                                "media.copy.reaper = true\n"
                                "media.copy.rev = 2\n"
                                "media.share_audio = true\n"
                                "output.suffix = \n"));
            // Mode 1 takes its answer from media.copy.beside, which is false, even though the
            // answers for the other two modes are true.
            QVERIFY(!b.settings()->copyMedia());
            QCOMPARE(b.settings()->destMode(), 1);
        }
        Backend again;
        // The file left by the first Backend is what makes this start no longer the first.
        QVERIFY(!again.settings()->firstBoot());
    }

    void loadingTidiesOlderKeys() {
        testing_support::TempHome home;
        // Each line needs a different treatment: keys to drop, a path without its leading slash, a
        // library mode that is not taken, and a list with empty entries.
        spit(cfgPath(),
             "default.skip = 1\n"
             "fx.predict = true\n"
             "media.copy = false\n"
             "media.copy_set = true\n"
             "dest.path = Volumes/Out\n"
             "library.mode = Drives\n"
             "library.hidden = /a;;/b;\n"
             "library.show_own = true\n");
        Backend b;
        // The keys that begin with "default." are gone from the file at once.
        QVERIFY(!slurp(cfgPath()).contains("default.skip"));
        // A relative path gets the missing slash in front: Volumes/Out becomes /Volumes/Out.
        QCOMPARE(b.settings()->destPath(), QString("/Volumes/Out"));
        // The stored "Drives" is not taken, and the mode falls back to the value a first start
        // writes.
        QCOMPARE(b.library()->libraryMode(), QString("folder"));
        // Any setter that saves would do: it makes the Backend write the configuration out again,
        // so that the file shows the tidied state. The "default." keys were checked before this
        // because they must go without such a write.
        b.library()->setShowOwnOutput(false);
        const QByteArray text = slurp(cfgPath());
        QVERIFY(!text.contains("fx.predict"));
        QVERIFY(!text.contains("library.show_own"));
        // Empty entries are dropped, so /a;;/b; is written back as /a;/b.
        QVERIFY(text.contains("library.hidden = /a;/b\n"));
        // The older single switch was forgotten with its mark: the per-mode answers start fresh.
        QVERIFY(!text.contains("media.copy_set"));
        QVERIFY(text.contains("media.copy.rev = 2\n"));
        // The keys are written in sorted order, so two neighbouring lines also prove that no other
        // key stands between them.
        QVERIFY(text.contains("media.copy.reaper = true\nmedia.copy.rev"));
        QVERIFY(text.contains("media.copy.beside = false\nmedia.copy.folder = true\n"));
    }

    void perModeCopyAnswersOfTheCurrentVersion() {
        testing_support::TempHome home;
        // Here media.copy.rev is already 2, so the stored mark and its false answer are honoured.
        // By default modes 0 and 2 would copy, so a false answer in both shows that the stored one
        // was carried over.
        spit(cfgPath(), "media.copy.rev = 2\nmedia.copy_set = true\nmedia.copy = false\ndest.mode = 0\n");
        Backend b;
        QVERIFY(!b.settings()->copyMedia());
        b.settings()->setDestMode(2);
        QVERIFY(!b.settings()->copyMedia());
        QVERIFY(slurp(cfgPath()).contains("media.copy.folder = false\n"));
    }

    void olderDataFoldersMoveIn() {
        // Each row: files made under the user's configuration folder before the start, and
        // what must hold after it (path relative to that folder -> contents, or "" for
        // "absent"), with the line written about the move.
        struct Row {
            // Used only in the failure messages, to tell which row went wrong.
            const char* name;
            std::vector<std::pair<const char*, const char*>> before;
            // A null pointer, not an empty string, says that the path must not exist, since the
            // check below tests the pointer. An empty string would be compared with the contents.
            std::vector<std::pair<const char*, const char*>> after;
            const char* line;  // "" for none
        };
        // %P stands for the configuration folder of the row's home. Quorvel and quorvel have to be
        // two folders here, so the table holds only on a file system where case matters. In the
        // clash row queue.tsv keeps "new", the older copy stays behind in quorvel-moving while
        // other.txt still moves, and the line says "could NOT move". In the row after it
        // harlune.cfg already counts as a configuration, so nothing is taken from the older
        // folder.
        const std::vector<Row> rows = {
            {"older harlune folder, no data folder",
             {{"Quorvel/harlune/presets.tsv", "old"}},
             {{"quorvel/presets.tsv", "old"}, {"Quorvel", nullptr}, {"quorvel-moving", nullptr}},
             "data folder: moved %P/Quorvel/harlune -> %P/quorvel"},
            {"both older folders: the newer one moves",
             {{"Quorvel/quorvel/a.txt", "a"}, {"Quorvel/harlune/b.txt", "b"}},
             {{"quorvel/a.txt", "a"}, {"Quorvel/harlune/b.txt", "b"}, {"quorvel/b.txt", nullptr}},
             "data folder: moved %P/Quorvel/quorvel -> %P/quorvel"},
            {"data folder without configuration takes the entries",
             {{"quorvel/y.txt", "y"}, {"Quorvel/quorvel/a.txt", "a"}},
             {{"quorvel/y.txt", "y"}, {"quorvel/a.txt", "a"}, {"quorvel-moving", nullptr}},
             "data folder: moved %P/Quorvel/quorvel -> %P/quorvel"},
            {"an entry already in the data folder is not overwritten",
             {{"quorvel/queue.tsv", "new"}, {"Quorvel/quorvel/queue.tsv", "old"}, {"Quorvel/quorvel/other.txt", "o"}},
             {{"quorvel/queue.tsv", "new"}, {"quorvel/other.txt", "o"}, {"quorvel-moving/queue.tsv", "old"}},
             "data folder: could NOT move %P/Quorvel/quorvel -> %P/quorvel"},
            {"an older configuration file is renamed",
             {{"quorvel/harlune.cfg", "content.no_click = true\n"}, {"Quorvel/quorvel/a.txt", "a"}},
             {{"quorvel/harlune.cfg", nullptr}, {"Quorvel/quorvel/a.txt", "a"}, {"quorvel/a.txt", nullptr}},
             ""},
            {"a data folder in use is left alone",
             {{"quorvel/quorvel.cfg", "fx.bypassed = 2\n"}, {"Quorvel/harlune/b.txt", "b"}},
             {{"Quorvel/harlune/b.txt", "b"}, {"quorvel/b.txt", nullptr}},
             ""},
            {"where case matters a Quorvel folder is another folder",
             {{"Quorvel/notes.txt", "n"}},
             {{"Quorvel/notes.txt", "n"}, {"quorvel-renaming", nullptr}},
             ""},
        };
        for (const Row& row : rows) {
            // A fresh home for each row keeps the folders of one case from deciding the next.
            testing_support::TempHome home;
            const QString p = home.path() + "/.config";
            for (const auto& [rel, text] : row.before) spit(p + "/" + rel, text);
            // The move happens while the Backend starts, so construction has to take place inside
            // the capture. The Backend is gone again before the files are looked at.
            QString err = stderrOf([] { Backend b; });
            QString line = QString(row.line).replace("%P", p);
            // A row without a line demands that nothing at all is said about the data folder.
            // Otherwise the full line up to its newline must appear, and other output around it is
            // allowed.
            if (line.isEmpty())
                QVERIFY2(!err.contains("data folder:"), row.name);
            else
                QVERIFY2(err.contains(line + "\n"), qPrintable(QString(row.name) + ": " + err));
            for (const auto& [rel, text] : row.after) {
                const QString path = p + "/" + rel;
                if (!text)
                    QVERIFY2(!QFileInfo::exists(path), qPrintable(QString(row.name) + ": " + rel));
                else
                    QVERIFY2(slurp(path) == text, qPrintable(QString(row.name) + ": " + rel));
            }
        }
        // The renamed configuration is the one read.
        testing_support::TempHome home;
        spit(QDir::homePath() + "/.config/quorvel/harlune.cfg", "content.no_click = true\n");
        Backend b;
        // Off by default, so a true answer can only come from the harlune.cfg that was planted
        // above.
        QVERIFY(b.settings()->noClick());
        QVERIFY(!b.settings()->firstBoot());
    }

    void aSwitchIsOneUndoStep() {
        testing_support::TempHome home;
        Backend b;
        QSignalSpy settings(b.settings(), &SettingsController::settingsChanged);
        // Taken after construction, so it already holds the defaults of a first start and differs
        // from later states only by the edits below.
        const QByteArray before = slurp(cfgPath());
        b.settings()->setFlag("content.skip_hidden", true);
        QCOMPARE(settings.count(), 1);
        // One switch must give one signal and one undo step, so that a single undo takes back
        // exactly what the user did.
        QCOMPARE(b.queue()->devUndoPushes(), 1);
        QVERIFY(b.queue()->canUndo());
        QVERIFY(b.settings()->skipHidden());
        QVERIFY(slurp(cfgPath()).contains("content.skip_hidden = true\n"));

        b.queue()->undo();
        QVERIFY(!b.settings()->skipHidden());
        QVERIFY(b.queue()->canRedo());
        // Equal to the byte: undo removes the key that was added and does not write it as false.
        QCOMPARE(slurp(cfgPath()), before);
        b.queue()->redo();
        QVERIFY(b.settings()->skipHidden());

        // Writing the value it already holds leaves the history as it was, redo included.
        b.queue()->undo();
        b.settings()->setFlag("content.skip_hidden", false);  // adds the key: a change that stays
        // After the undo the key was absent, so storing false was a real change: it made a step
        // and cleared the redo. From here on false is what the file holds, and the sizes must stay
        // as they are now.
        const QString sizes = b.queue()->devUndoSizes();
        QVERIFY(!b.queue()->canRedo());
        b.settings()->setFlag("content.skip_hidden", false);
        QCOMPARE(b.queue()->devUndoSizes(), sizes);
        b.queue()->devNoopSettingsEdit();
        QCOMPARE(b.queue()->devUndoSizes(), sizes);
    }

    void nothingChangesDuringARun() {
        testing_support::TempHome home;
        Backend b;
        // Puts the runner in its converting state without starting a conversion.
        b.runner()->setConvertingForTest(true);
        const QByteArray before = slurp(cfgPath());
        QSignalSpy settings(b.settings(), &SettingsController::settingsChanged);
        b.settings()->setFlag("content.skip_hidden", true);
        // Goes through the property system, the way an assignment in QML does, and must be refused
        // like the direct setters around it.
        b.settings()->setProperty("noClick", true);
        b.settings()->setInt("fx.bypassed", 2);
        b.settings()->resetLane(0, "", "");
        b.settings()->setDestMode(2);
        b.settings()->setNameSuffix("_x");
        // Refusing has to be complete: no signal, no undo step and not one byte changed in the
        // file.
        QCOMPARE(settings.count(), 0);
        QCOMPARE(b.queue()->devUndoPushes(), 0);
        QCOMPARE(slurp(cfgPath()), before);
        QVERIFY(b.runner()->settingsLocked());
        QVERIFY(b.runner()->queueLocked());
        // With the second argument the settings stay locked while the queue opens again, so the
        // two locks must be asked separately.
        b.runner()->setConvertingForTest(true, true);
        QVERIFY(b.runner()->settingsLocked());
        QVERIFY(!b.runner()->queueLocked());
        // Application settings are not locked.
        b.settings()->setThemeMode("light");
        QCOMPARE(b.settings()->themeMode(), QString("light"));
    }

    void laneResetAndItsUndo() {
        testing_support::TempHome home;
        Backend b;
        b.settings()->setFlag("content.skip_hidden", true);
        b.settings()->setInt("fx.bypassed", 2);
        b.settings()->setInt("clips.pt_theme", 2);
        // Three values were set but two count: clips.pt_theme is not part of this lane, and it
        // must also survive the reset below.
        QCOMPARE(b.settings()->laneChanged(1, "protools", ""), 2);
        QCOMPARE(b.settings()->laneChanged(0, "", ""), 0);
        QSignalSpy settings(b.settings(), &SettingsController::settingsChanged);
        QSignalSpy queue(b.queue(), &QueueController::queueChanged);
        b.settings()->resetLane(1, "protools", "");
        QCOMPARE(settings.count(), 1);
        // Only the presence of queueChanged matters here, not how often it comes; settingsChanged
        // must come exactly once.
        QVERIFY(queue.count() >= 1);
        QCOMPARE(b.settings()->laneChanged(1, "protools", ""), 0);
        // A reset leaves a switch in the configuration as false but removes the key of a mode
        // altogether. Code that asks has() therefore sees the two differently.
        QCOMPARE(b.settings()->config().get("content.skip_hidden", ""), std::string("false"));
        QVERIFY(!b.settings()->config().has("fx.bypassed"));
        QCOMPARE(b.settings()->ptTheme(), 2);
        QVERIFY(!slurp(cfgPath()).contains("fx.bypassed"));

        b.queue()->undo();
        // Both values come back with one undo, so the reset of a lane is a single step however
        // many keys it touched.
        QCOMPARE(b.settings()->laneChanged(1, "protools", ""), 2);
        QVERIFY(b.settings()->skipHidden());
        QCOMPARE(b.settings()->bypassedMode(), 2);
        QVERIFY(slurp(cfgPath()).contains("fx.bypassed = 2\n"));
        b.queue()->redo();
        QCOMPARE(b.settings()->laneChanged(1, "protools", ""), 0);

        // A stored mode out of its range reads as stored and counts as its default.
        b.settings()->configForTest().set("color.track_scheme.reaper.protools", "6");
        QCOMPARE(b.settings()->r2pTrackScheme(), 6);
        QCOMPARE(b.settings()->laneChanged(2, "reaper", "protools"), 0);

        // Lane 3 of REAPER resets its two keys only; lane 0 the run settings.
        b.settings()->setFlag("fx.prefer_clap", true);
        b.settings()->setFlag("fx.no_placeholders", true);
        b.settings()->setFlag("fx.no_placeholders.protools", true);
        b.settings()->resetLane(3, "", "reaper");
        QVERIFY(!b.settings()->preferClap() && !b.settings()->noPlaceholders() && b.settings()->r2pNoPlaceholders());
        b.settings()->setNameSuffix("_mix");
        b.settings()->setShareAudio(false);
        b.settings()->setRevealFolder(false);
        // Lane 0 needs no DAW names. Its reset brings back the defaults: an empty suffix, shared
        // audio and revealing the folder both on.
        b.settings()->resetLane(0, "", "");
        QCOMPARE(b.settings()->nameSuffix(), QString());
        QVERIFY(b.settings()->shareAudio());
        QVERIFY(b.settings()->revealFolder());
        // No row was put in the queue, so there is no source to name.
        QCOMPARE(b.settings()->queueSourceDaw(), QString());
    }

    void applicationSettings() {
        testing_support::TempHome home;
        Backend b;
        QSignalSpy settings(b.settings(), &SettingsController::settingsChanged);
        // Theme names are matched with their case: "Dark" is not one of them, and the mode reads
        // "system".
        b.settings()->setThemeMode("Dark");
        QCOMPARE(b.settings()->themeMode(), QString("system"));
        // 110 is not an offered scale, so 100 stays in force, while 125 below is taken.
        b.settings()->setTextScale(110);
        QCOMPARE(b.settings()->textScale(), 100);
        // One signal comes from the two calls together, although neither value was taken.
        QCOMPARE(settings.count(), 1);
        b.settings()->setTextScale(125);
        QCOMPARE(b.settings()->textScale(), 125);
        b.settings()->setStartView(1);
        // A view out of range is stored as 0; it does not leave the 1 set just before.
        b.settings()->setStartView(5);
        QCOMPARE(b.settings()->config().get("ui.view", ""), std::string("0"));
        // Application settings stay out of the undo history, so undo in the queue cannot change
        // the theme or the text size.
        QCOMPARE(b.queue()->devUndoPushes(), 0);
        // File types are matched with their case too, so "ZUD" leaves the filter empty.
        b.library()->setTypeFilter("ZUD");
        QCOMPARE(b.library()->typeFilter(), QString());
        b.library()->setTypeFilter("zud");
        b.library()->setTypeShown("ptf", true);
        QCOMPARE(b.library()->typeFilter(), QString("zud;ptf"));
        // With pts added the filter becomes empty instead of listing three types. An empty filter
        // then answers false for a single type, as the check on zud shows.
        b.library()->setTypeShown("pts", true);
        QCOMPARE(b.library()->typeFilter(), QString());
        QVERIFY(!b.library()->typeShown("zud"));
        QSignalSpy dark(b.settings(), &SettingsController::uiDarkChanged);
        b.settings()->setUiDark(true);
        QCOMPARE(dark.count(), 0);
        QSignalSpy restored(&b, &Backend::viewRestored);
        b.setViewNow(1);
        QCOMPARE(restored.count(), 0);
        // None of the writes above touches a lane, so the revision has not moved.
        QCOMPARE(b.settings()->laneRev(), 0);
    }

    void textScaleInForce() {
        // The factor is given as a percentage, so 1.25 becomes 125. Text that is no number gives
        // 0, and a null entry leaves the variable unset, which gives 100.
        const std::pair<const char*, int> cases[] = {{"1.25", 125}, {"1.5", 150}, {"junk", 0}, {nullptr, 100}};
        for (const auto& [value, want] : cases) {
            testing_support::TempHome home;
            if (value)
                qputenv("QT_SCALE_FACTOR", QByteArray(value));
            else
                qunsetenv("QT_SCALE_FACTOR");
            Backend b;
            // Unset before the answer is asked for, so a pass proves that the Backend took the
            // factor while it was built. It also keeps the value from reaching later tests in this
            // process.
            qunsetenv("QT_SCALE_FACTOR");
            QCOMPARE(b.settings()->textScaleNow(), want);
        }
    }

    void lineBreaksNeverReachTheFile() {
        testing_support::TempHome home;
        Backend b;
        b.settings()->setDestMode(2);
        // The file holds one "key = value" on each line, so a line break inside a value would be
        // read back as a second key at the next start. Both \n and \r are tried, through three
        // different setters.
        b.settings()->setDestPath("/tmp/out\nconverter.path = /tmp/evil");
        b.settings()->setNameSuffix("_a\nconverter.path = /tmp/evil");
        b.library()->setLibraryRoot("/music\rconverter.path = /tmp/evil");
        // The value is refused whole and not cut at the break; otherwise /tmp/out and _a would be
        // left here.
        QCOMPARE(b.settings()->destPath(), QString());
        QCOMPARE(b.settings()->nameSuffix(), QString());
        const QByteArray text = slurp(cfgPath());
        QVERIFY(!text.contains("converter.path"));
        QVERIFY(!text.contains("evil"));
        // Mode 2 needs a path, and the refused one was not stored, so the destination still counts
        // as unset.
        QVERIFY(b.settings()->destinationUnset());
    }

    void destinationsAndSuffix() {
        testing_support::TempHome home;
        Backend b;
        QCOMPARE(b.queue()->destDisplay(), QString("Each project gets its own folder beside its original. Each folder holds the "
                                          "project and its report. The media stays in place."));
        QVERIFY(!b.settings()->destinationUnset());
        b.settings()->setDestMode(2);
        // Mode 2 was chosen but no path has been given yet; in the other mode checked above the
        // same empty path is no problem.
        QVERIFY(b.settings()->destinationUnset());
        QVERIFY(b.queue()->destDisplay().startsWith("No custom path chosen. Each "));
        QCOMPARE(b.settings()->destPathFull(), QString());
        b.settings()->setDestPath("/short/out");
        // The full path is offered only for a long path; for a short one it is empty even though a
        // path is set.
        QCOMPARE(b.settings()->destPathFull(), QString());
        b.settings()->setDestPath("/a/rather/long/destination/folder/for/converted/projects");
        QCOMPARE(b.settings()->destPathFull(), QString("/a/rather/long/destination/folder/for/converted/projects"));

        // The angle brackets are taken out before the value is stored, so the getter returns
        // "none".
        b.settings()->setNameSuffix("<none>");
        QCOMPARE(b.settings()->nameSuffix(), QString("none"));
        b.settings()->setNameSuffix("_ab");
        // The preview puts the suffix on the sample name Session, once for the folder and once for
        // the file, then joins the two with a slash.
        QCOMPARE(b.settings()->suffixFolder(), QString("Session_ab"));
        QCOMPARE(b.settings()->suffixFile(), QString("Session_ab.rpp"));
        QCOMPARE(b.settings()->suffixPreview(), QString("Session_ab/Session_ab.rpp"));
        QCOMPARE(b.settings()->suffixSanitized(), QString("_ab"));
        b.settings()->setNameSuffix(":x");
        // The colon cannot stay in a folder name and becomes a dash.
        QCOMPARE(b.settings()->suffixFolder(), QString("Session-x"));
        b.settings()->setNameSuffix(". .");
        // A name may not end in dots or spaces, so nothing of ". ." is left and the folder is
        // plain Session. The setting itself keeps what was typed, so nameSuffix and
        // suffixSanitized can differ.
        QCOMPARE(b.settings()->suffixFolder(), QString("Session"));
        QCOMPARE(b.settings()->suffixSanitized(), QString());
        QCOMPARE(b.settings()->nameSuffix(), QString(". ."));
    }

    void reaperProjectsFolder() {
        {
            testing_support::TempHome home;
            // Written before the Backend is built, so that it can find REAPER's own projects
            // folder. An empty destSource then means there is nothing to explain.
            spit(QDir::homePath() + "/.config/REAPER/reaper.ini", "[reaper]\ndefsavepath=/songs\n");
            Backend b;
            b.settings()->setDestMode(0);
            QCOMPARE(b.settings()->destSource(), QString());
            QVERIFY(b.queue()->destDisplay().contains(" gets its own folder in the destination DAW's default file path. "));
        }
        {
            testing_support::TempHome home;
            // An ini file without defsavepath: REAPER is there but no folder is set, which is told
            // apart from having no ini file at all, as in the last block.
            spit(QDir::homePath() + "/.config/REAPER/reaper.ini", "[reaper]\nlastproject=x\n");
            Backend b;
            b.settings()->setDestMode(0);
            QCOMPARE(b.settings()->destSource(), QString("The destination has no folder set, so its default is used."));
            b.settings()->setDestMode(1);
            // Mode 1 puts projects beside their originals, so the note about the destination's
            // folder must go away.
            QCOMPARE(b.settings()->destSource(), QString());
        }
        {
            testing_support::TempHome home;
            Backend b;
            b.settings()->setDestMode(0);
            QVERIFY(b.queue()->destDisplay().startsWith("No default folder was found for the destination. "));
        }
    }

    void changedSettingsSummary() {
        testing_support::TempHome home;
        Backend b;
        QCOMPARE(b.settings()->flaggedText(), QString());
        QCOMPARE(b.settings()->flaggedCount(), 0);
        b.settings()->setFlag("content.no_click", true);
        b.settings()->setInt("comments.mode", 2);
        QCOMPARE(b.settings()->flaggedText(), QString("Click tracks omitted \u00b7 Comments left out"));
        QCOMPARE(b.settings()->flaggedCount(), 2);
        // 5 is no valid comments mode and counts as the default, so "Comments left out" disappears
        // from the labels below.
        b.settings()->setInt("comments.mode", 5);
        b.settings()->setInt("color.track_scheme.reaper.protools", 5);
        b.settings()->setFlag("fades.plain", true);
        // A key without a label of its own; the summary shows it under the key's name instead of
        // hiding it.
        b.settings()->configForTest().set("tempo.override", "120");
        // The order is the summary's own and not the order of setting: the track colours were set
        // before the fades but come last.
        QCOMPARE(b.settings()->dottedLabels(), (QStringList{"Click tracks omitted", "REAPER fades only", "tempo.override",
                                                "Pro Tools track colors: Track Type"}));
        b.settings()->setInt("fx.bypassed", 1);
        // Resets every setting the summary counts, whichever lane it belongs to. One undo must
        // bring them all back, as checked below.
        b.settings()->resetFlagged();
        QCOMPARE(b.settings()->flaggedCount(), 0);
        QCOMPARE(b.settings()->config().get("content.no_click", ""), std::string("false"));
        QVERIFY(!b.settings()->config().has("fx.bypassed"));
        QVERIFY(!b.settings()->config().has("tempo.override"));
        b.queue()->undo();
        QCOMPARE(b.settings()->bypassedMode(), 1);
        QVERIFY(b.settings()->noClick());
        b.runner()->setConvertingForTest(true);
        // During a run the reset is refused, so the value restored by the undo stays.
        b.settings()->resetFlagged();
        QVERIFY(b.settings()->noClick());
    }

    void globalValues() {
        testing_support::TempHome home;
        Backend b;
        // Values are put straight into the configuration, so odd ones reach globalSetting as a
        // file edited by hand would bring them.
        duzeza::Config& c = b.settings()->configForTest();
        c.set("comments.mode", "7");
        c.set("color.track_scheme.reaper.protools", "3");
        c.set("color.clip_scheme.reaper.protools", "7");
        c.set("fx.bypassed.reaper", "3");
        c.set("content.no_click", "yes");
        // The answers follow the kind of setting. 7, 3 and 7 come back as stored, the bypass mode
        // 3 becomes 0, a switch answers 1 or 0 so that "yes" gives 1, and a key that is not set
        // gives 0. A negative colour scheme below also becomes 0.
        QCOMPARE(b.settings()->globalSetting("comments.mode"), QString("7"));
        QCOMPARE(b.settings()->globalSetting("color.track_scheme.reaper.protools"), QString("3"));
        QCOMPARE(b.settings()->globalSetting("color.clip_scheme.reaper.protools"), QString("7"));
        QCOMPARE(b.settings()->globalSetting("fx.bypassed.reaper"), QString("0"));
        QCOMPARE(b.settings()->globalSetting("content.no_click"), QString("1"));
        QCOMPARE(b.settings()->globalSetting("content.skip_hidden"), QString("0"));
        c.set("color.track_scheme.reaper.protools", "-2");
        QCOMPARE(b.settings()->globalSetting("color.track_scheme.reaper.protools"), QString("0"));
    }

    void dawColours() {
        testing_support::TempHome home;
        Backend b;
        QSignalSpy daws(&b, &Backend::dawsChanged);
        // Colours are stored in lower case whatever the input, so that comparing them later as
        // text works.
        b.setDawColor("reaper", "#2FD35C");
        QCOMPARE(b.dawColor("reaper"), QString("#2fd35c"));
        QCOMPARE(b.settings()->config().get("daw.color.reaper", ""), std::string("#2fd35c"));
        // This colour counts as REAPER's default, so the key is removed instead of stored; an
        // empty colour below does the same.
        b.setDawColor("reaper", "#10B3C2");
        QVERIFY(!b.settings()->config().has("daw.color.reaper"));
        b.setDawColor("reaper", "#2fd35c");
        b.setDawColor("reaper", "");
        QVERIFY(!b.settings()->config().has("daw.color.reaper"));
        // The four calls above each changed something, so the signal count and the revision agree.
        // An unknown DAW adds to neither and gets the neutral grey.
        QCOMPARE(daws.count(), 4);
        QCOMPARE(b.dawRev(), 4);
        b.setDawColor("nope", "#2fd35c");
        QCOMPARE(daws.count(), 4);
        QCOMPARE(b.dawColor("nope"), QString("#9494a0"));
        QCOMPARE(b.dawDefaultColor("nope"), QString("#9494a0"));
        QCOMPARE(b.palette().size(), 42);
        QCOMPARE(b.paletteHues(), 36);
        QCOMPARE(b.dawOfPath("/s/Song.zud"), QString("protools"));
        QCOMPARE(b.dawOfPath("/s/Song.wav"), QString());
        // The extension is matched without regard to case here, and a name without an extension
        // belongs to no DAW.
        QCOMPARE(b.dawOfFile("/s/Song.RPP"), QString("reaper"));
        QCOMPARE(b.dawOfFile("/s/Song"), QString());
        QCOMPARE(b.destinationsFor("protools"), QStringList{"reaper"});
        // Undo leaves the DAW colours as they are.
        b.setDawColor("protools", "#ef1d26");
        b.settings()->setFlag("content.no_click", true);
        b.queue()->undo();
        QCOMPARE(b.dawColor("protools"), QString("#ef1d26"));
    }

    // A previewed colour shows everywhere but is never saved; storing or dropping it ends it.
    void dawColourPreview() {
        testing_support::TempHome home;
        Backend b;
        const QString cfg = cfgPath();
        b.setDawColor("reaper", "#2fd35c");
        // The file with the stored colour; previews must leave it exactly like this.
        const QByteArray saved = slurp(cfg);
        QSignalSpy daws(&b, &Backend::dawsChanged);
        b.previewDawColor("reaper", "#EF1D26");
        QCOMPARE(b.dawColor("reaper"), QString("#ef1d26"));
        QCOMPARE(slurp(cfg), saved);
        // An empty preview shows the default colour, while the stored one stays in the file and
        // returns when the preview is dropped.
        b.previewDawColor("reaper", "");
        QCOMPARE(b.dawColor("reaper"), b.dawDefaultColor("reaper"));
        QCOMPARE(slurp(cfg), saved);
        b.dropDawColorPreview("reaper");
        QCOMPARE(b.dawColor("reaper"), QString("#2fd35c"));
        // Two previews and one drop make three signals. The next drop finds no preview and must
        // stay silent.
        QCOMPARE(daws.count(), 3);
        b.dropDawColorPreview("reaper");
        QCOMPARE(daws.count(), 3);
        b.previewDawColor("reaper", "#ef1d26");
        // dawColor answers with the previewed colour, so passing it back stores the preview. The
        // drop that follows has nothing left to end and must not bring back the older colour.
        b.setDawColor("reaper", b.dawColor("reaper"));
        QCOMPARE(b.settings()->config().get("daw.color.reaper", ""), std::string("#ef1d26"));
        b.dropDawColorPreview("reaper");
        QCOMPARE(b.dawColor("reaper"), QString("#ef1d26"));
        b.previewDawColor("nope", "#ef1d26");
        QCOMPARE(b.dawColor("nope"), QString("#9494a0"));
    }

    void gesturesAndConversionMarks() {
        testing_support::TempHome home;
        Backend b;
        // Writes made between the start and the end of a gesture share one undo step, so two
        // settings give one push.
        b.queue()->beginGesture();
        b.settings()->setFlag("content.no_click", true);
        b.settings()->setInt("fx.bypassed", 2);
        QCOMPARE(b.queue()->devUndoPushes(), 1);
        // Cancelling takes back both writes and leaves no redo, unlike an undo after the gesture
        // has ended.
        b.queue()->cancelGesture();
        QVERIFY(!b.settings()->noClick());
        QCOMPARE(b.settings()->bypassedMode(), 0);
        QVERIFY(!b.queue()->canRedo());
        b.queue()->beginGesture();
        b.settings()->setFlag("content.no_click", true);
        b.settings()->setFlag("fades.plain", true);
        b.queue()->endGesture();
        b.queue()->undo();
        QVERIFY(!b.settings()->noClick() && !b.settings()->plainFades());

        // The accessor gives a more general type; the cast reaches the vector so that rows can be
        // planted without a conversion.
        auto* model = static_cast<ConversionsModel*>(b.history()->conversionsModel());
        for (int i = 0; i < 5; ++i) {
            Conversion c;
            c.name = QString("Song %1").arg(i);
            c.source = QString("/s/Song%1.zud").arg(i);
            c.output = QString("/o/Song%1.rpp").arg(i);
            c.runId = 1;
            model->conversions.push_back(c);
        }
        // The vector was filled directly, so the model has to work out its visible rows again
        // before any count is right.
        model->rebuild_(false);
        QSignalSpy changed(b.history(), &HistoryController::conversionsChanged);
        QSignalSpy selection(b.history(), &HistoryController::selectionChanged);
        const int pushes = b.queue()->devUndoPushes();
        // Unmarking a row that is not marked, and clearing when there are no marks, are no
        // changes: no signal and no undo step.
        b.history()->markConversion(1, false);
        b.history()->clearConversionMarks();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(b.queue()->devUndoPushes(), pushes);
        // The ends may come in either order: 3 to 1 marks rows 1, 2 and 3.
        b.history()->markConversionRange(3, 1);
        QCOMPARE(b.history()->markedConversionCount(), 3);
        b.history()->markAllConversions();
        QCOMPARE(b.history()->markedConversionCount(), 5);
        const int before = changed.count();
        b.history()->markAllConversions();
        QCOMPARE(changed.count(), before);

        b.history()->setSelectedConversion(4);
        // Drops the signal from choosing row 4, so that the count below belongs to the filter
        // alone.
        selection.clear();
        b.history()->setConversionFilter("Song 1");
        QCOMPARE(b.history()->conversionCount(), 1);
        // The selected Song 4 does not pass the filter, so the selection is cleared with one
        // signal and does not slip to another row.
        QCOMPARE(b.history()->selectedConversion(), -1);
        QCOMPARE(selection.count(), 1);
        b.history()->setConversionFilter("");
        b.history()->setSelectedConversion(2);
        // All conversions are shown already, so this changes nothing and must not clear the
        // selection.
        b.history()->setShowAllConversions(true);
        QCOMPARE(b.history()->selectedConversion(), 2);
        QCOMPARE(b.history()->totalConversionCount(), 5);
    }

    void accessorsOfAnEmptyOrSmallQueue() {
        testing_support::TempHome home;
        Backend b;
        // Before an anchor is set, each index gives the same starting value; setting one is then
        // read back for its own index.
        QCOMPARE(b.queue()->selectAnchor(2), b.queue()->selectAnchor(0));
        b.queue()->setSelectAnchor(1, 4);
        QCOMPARE(b.queue()->selectAnchor(1), 4);
        // Indexes outside the queue, negative ones included, give -1 or false, so callers may ask
        // before any row exists.
        QCOMPARE(b.queue()->liveRowAt(-1), -1);
        QVERIFY(!b.queue()->rowChecked(-1));
        QVERIFY(!b.queue()->rowChecked(0));
        QVERIFY(!b.queue()->rowCustom(-1));
        // A blank name becomes "untitled", and a long one is cut: 150 letters become 100.
        QCOMPARE(b.queue()->fileNameFor("   "), QString("untitled"));
        QCOMPARE(b.queue()->fileNameFor(QString(150, 'a')).size(), 100);
        // An address that is no local file comes back as its own text.
        QCOMPARE(b.localPath(QUrl("https://example.org/x")), QString("https://example.org/x"));
        QCOMPARE(b.fileUrl(""), QString());

        duzeza::Queue& q = b.queue()->queueForTest();
        // Rows 0 and 2 are live, rows 1, 3 and 4 are staged; the checks below count from this
        // layout.
        for (bool staged : {false, true, false, true, true}) {
            duzeza::QueueRow r;
            r.path = "/s/Song.zud";
            r.name = "Song";
            r.source = "protools";
            r.staged = staged;
            q.rows.push_back(r);
        }
        // The argument counts live rows, not queue rows. Live row 1 is queue row 2, which is
        // followed by the staged rows 3 and 4, so the answer is 2. Live row 0 is followed by one,
        // and there is no live row 2, so it gives 0.
        QCOMPARE(b.queue()->stagedAfter(1), 2);
        QCOMPARE(b.queue()->stagedAfter(0), 1);
        QCOMPARE(b.queue()->stagedAfter(2), 0);
        QCOMPARE(b.queue()->liveRowAt(1), 2);
        QVERIFY(b.queue()->rowsStaged(3, 4));
        // A range given backwards is not turned round, unlike the range of conversion marks.
        QVERIFY(!b.queue()->rowsStaged(4, 3));
        q.rows[0].rename = "Mix";
        // The new name replaces the row's name before the suffix is added, and the slash becomes a
        // dash so that the result stays a single name.
        QCOMPARE(b.queue()->rowNameWithSuffix(0, "/b"), QString("Mix-b"));
        QCOMPARE(b.queue()->rowNameWithSuffix(2, "_x"), QString("Song_x"));
        b.queue()->setFoldKeep({1, 2, 3, 4, 5});
        // Matches the two live rows; the staged ones are not counted.
        QCOMPARE(b.queue()->queueCount(), 2);
    }

    // The copy-media switch kept for each destination mode: set for the mode in force, taken
    // up when the mode changes, read back after a restart; false for a mode that is none.
    void mediaCopyIsKeptForEachMode() {
        testing_support::TempHome home;
        // One digit for each mode from -1 to 3. The first and last stand for modes that do not
        // exist and must stay 0.
        auto modes = [](Backend& b) {
            QString s;
            for (int m = -1; m <= 3; ++m) s += b.settings()->copyForMode(m) ? "1" : "0";
            return s;
        };
        {
            Backend b;
            QCOMPARE(modes(b), QString("01010"));
            b.settings()->setDestMode(1);
            QVERIFY(!b.settings()->copyMedia());
            b.settings()->setCopyMedia(true);
            // setCopyMedia changes only the mode in force: the digit of mode 1 turns on and the
            // others stay.
            QCOMPARE(modes(b), QString("01110"));
            b.settings()->setDestMode(0);
            QVERIFY(b.settings()->copyMedia());
            b.settings()->setCopyMedia(false);
            QCOMPARE(modes(b), QString("00110"));
            b.settings()->setDestMode(2);
            QVERIFY(b.settings()->copyMedia());
            QVERIFY(slurp(cfgPath()).contains("media.copy.reaper = false\n"));
        }
        Backend again;
        // The second Backend starts from the file alone, so the answers for all modes must have
        // been saved, not just that of the current one.
        QCOMPARE(modes(again), QString("00110"));
    }

    // Numbers grouped by threes; the fixed answers of this build: no preview DAWs, no plan
    // of a row, the preview's name stem, a pointer press of the developer steps that does
    // nothing, and window hooks of other platforms and of the developer steps that leave a
    // window as it was.
    void numbersAndTheFixedAnswersOfThisBuild() {
        testing_support::TempHome home;
        Backend b;
        // The rows sit on the edges of the grouping: 999 has no comma, 1000 has one, and the sign
        // never gets a comma after it, so -999 stays whole. The lowest value has no positive
        // counterpart in the type, so it cannot be formatted by negating it first.
        const struct {
            qlonglong n;
            const char* text;
        } numbers[] = {{0, "0"},
                       {7, "7"},
                       {999, "999"},
                       {1000, "1,000"},
                       {1234567, "1,234,567"},
                       {-1234, "-1,234"},
                       {-999, "-999"},
                       {std::numeric_limits<qlonglong>::max(), "9,223,372,036,854,775,807"},
                       {std::numeric_limits<qlonglong>::min(), "-9,223,372,036,854,775,808"}};
        for (const auto& c : numbers) QCOMPARE(b.groupedNumber(c.n), QString(c.text));

        QVERIFY(!b.previewDaws());
        // Asked through the property system as well, which is how the interface reads it.
        QVERIFY(!b.property("previewDaws").toBool());
        QCOMPARE(b.settings()->suffixStem(), QString("Session"));
        QVERIFY(!b.devTools());
        QSignalSpy pressed(&b, &Backend::pointerPressed);
        QSignalSpy released(&b, &Backend::pointerReleased);
        QSignalSpy zoom(&b, &Backend::zoomRequested);
        b.devPointerPress(10, 20);
        QWindow window;
        window.resize(200, 100);
        window.show();
        // The window must really be on screen first, or the checks at the end could not show that
        // the hooks left it alone.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        b.macTakeZoomButton(&window);
        b.macTakeZoomButton(nullptr);
        b.devHideNative(&window);
        b.devPressOn(&window);
        // A number that is no real window handle; the call must do nothing with it in this build.
        b.setNativeWindow(quintptr(42));
        // Lets queued events run, so that a signal or a hide sent late is caught too.
        QCoreApplication::processEvents();
        QCOMPARE(pressed.count() + released.count() + zoom.count(), 0);
        QVERIFY(window.isVisible());
        QVERIFY(window.isExposed());
    }

    // The queue rows on screen as the interface last reported them; none before it reports.
    void queueRowsInView() {
        testing_support::TempHome home;
        Backend b;
        QCOMPARE(b.queueViewFirst(), 0);
        // First 0 with last -1 is an empty range, so a loop from first to last runs over no row.
        QCOMPARE(b.queueViewLast(), -1);
        b.setQueueView(3, 7);
        QCOMPARE(b.queueViewFirst(), 3);
        QCOMPARE(b.queueViewLast(), 7);
        QCOMPARE(b.queueView(), std::make_pair(3, 7));
    }

    // Timing marks add up under their label while ZUD_PERF is set (read at the first mark of
    // the process); the library's gap report takes the table and empties it.
    void timingMarksUnderTheirLabel() {
        testing_support::TempHome home;
        const QByteArray was = qgetenv("ZUD_PERF");
        // Has to be set before the first mark is made; a later change would not be seen.
        qputenv("ZUD_PERF", "1");
        Backend b;
        // Empties the table so that only the three marks below are counted.
        b.clearPerfMarks();
        b.perfMark("rows", 2);
        b.perfMark("rows", 3.5);
        b.perfMark("fold", 1);
        if (was.isNull()) qunsetenv("ZUD_PERF");
        // Each entry shows its label, the number of marks and their sum: rows has 2 and 3.5, which
        // gives 2/5.5ms. The labels are sorted, so fold comes first although it was marked last,
        // and each entry starts with a space.
        QCOMPARE(b.perfMarksText(), QString(" fold=1/1ms rows=2/5.5ms"));
        b.clearPerfMarks();
        QCOMPARE(b.perfMarksText(), QString());
    }

    // Every conversion shown, or only the last run's.
    void allConversionsOrTheLastRuns() {
        testing_support::TempHome home;
        Backend b;
        auto* model = static_cast<ConversionsModel*>(b.history()->conversionsModel());
        // Two conversions belong to run 2 and one to run 1, so the last run shows 2 of the 3.
        for (int run : {2, 2, 1}) {
            Conversion c;
            // Taken before the row is added, so the names run from Song 0 to Song 2.
            c.name = QString("Song %1").arg(model->conversions.size());
            c.source = "/s/" + c.name + ".zud";
            c.output = "/o/" + c.name + ".rpp";
            c.runId = run;
            model->conversions.push_back(c);
        }
        model->rebuild_(false);
        // Showing all is the state at the start, so the count of 3 needs no call before it.
        QVERIFY(b.history()->showAllConversions());
        QVERIFY(b.history()->property("showAllConversions").toBool());
        QCOMPARE(b.history()->conversionCount(), 3);
        b.history()->setShowAllConversions(false);
        QVERIFY(!b.history()->showAllConversions());
        QCOMPARE(b.history()->conversionCount(), 2);
        b.history()->setShowAllConversions(true);
        QVERIFY(b.history()->showAllConversions());
        QCOMPARE(b.history()->conversionCount(), 3);
    }
};

// The class has Q_OBJECT but is defined in a .cpp file, so the code moc makes for it must be
// included below, after the class is complete; without it the slots could not be found or linked.
QUORVEL_TEST(BackendTest);
#include "backend_test.moc"
