// The settings controller: its surface as the interface sees it, and its writes, saves and
// loads against the queue and undo history it is handed.
#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

#include "app/backend/settings/settings_controller.hpp"
#include "app/testing/settings_fakes.hpp"
#include "app/testing/surface_testing.hpp"
#include "app/testing/testing.hpp"

namespace {


QByteArray slurp(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A controller over a queue of its own, with stand-ins that write down what they were asked
// and carry a part of the configuration that another keeps.
struct Harness : peer_fakes::SettingsPeers {
    std::string savedExtra;
    SettingsController settings;

    Harness() { settings.setPeers(*this, *this, *this); }
    void configLoaded(const duzeza::Config& c) override { savedExtra = c.get("library.root", ""); }
    void configSaving(duzeza::Config& c) override { c.set("library.root", savedExtra); }
};

}  // namespace

class SettingsControllerTest : public QObject {
    Q_OBJECT
private slots:
    void surfaceMatchesTheInterface() {
        surface_testing::checkQmlSurface(SettingsController::staticMetaObject, "backend.settings");
    }

    // The configuration file carries the queue's choices and the parts others add, and a
    // load hands those parts back.
    void savesAndLoadsThroughWhatItAsks() {
        testing_support::TempHome home;
        Harness h;
        h.settings.openDataFolder();
        h.settings.loadConfig();
        QVERIFY(h.settings.firstBoot());
        h.queue.dest_mode = 2;
        h.queue.dest_path = "/Volumes/Out";
        h.queue.name_suffix = "_v2";
        h.savedExtra = "/Music";
        h.settings.saveConfig();
        const QByteArray text = slurp(QString::fromStdString(h.settings.cfgPath()));
        for (const char* line : {"dest.mode = 2", "dest.path = /Volumes/Out", "output.suffix = _v2", "library.root = /Music"})
            QVERIFY2(text.contains(line), line);

        Harness again;
        again.settings.openDataFolder();
        again.settings.loadConfig();
        QVERIFY(!again.settings.firstBoot());
        QCOMPARE(again.settings.destMode(), 2);
        QCOMPARE(again.settings.destPath(), QString("/Volumes/Out"));
        QCOMPARE(again.settings.nameSuffix(), QString("_v2"));
        QCOMPARE(again.savedExtra, std::string("/Music"));
    }

    // A write while a run holds the queue changes nothing; otherwise it takes one undo step,
    // which an edit that stores nothing new gives back, unless a gesture holds it.
    void writesTakeOneUndoStepUnlessARunIsGoing() {
        testing_support::TempHome home;
        Harness h;
        h.settings.openDataFolder();
        h.settings.loadConfig();
        QSignalSpy changed(&h.settings, &SettingsController::settingsChanged);

        h.running = true;
        h.settings.setNoClick(true);
        h.settings.setNameSuffix("_x");
        h.settings.resetLane(1, "protools", "");
        QVERIFY(!h.settings.noClick());
        QCOMPARE(h.queue.name_suffix, std::string());
        QCOMPARE(changed.count(), 0);
        QVERIFY(h.calls.isEmpty());

        h.running = false;
        h.settings.setNoClick(true);
        QVERIFY(h.settings.noClick());
        QCOMPARE(h.calls, QStringList{"undo"});
        QCOMPARE(changed.count(), 1);
        // The lanes' revision stays 0: what reads it is asked again through its notify signal.
        QCOMPARE(h.settings.laneRev(), 0);
        const QMetaObject* mo = h.settings.metaObject();
        QCOMPARE(mo->property(mo->indexOfProperty("laneRev")).notifySignal().name(), QByteArray("settingsChanged"));

        h.calls.clear();
        h.settings.setNoClick(true);
        QCOMPARE(h.calls, (QStringList{"undo", "dropped"}));

        h.calls.clear();
        h.gesture = true;
        h.settings.setNoClick(true);
        QCOMPARE(h.calls, QStringList{"undo"});
        h.gesture = false;

        h.calls.clear();
        h.settings.setNameSuffix("_x");
        QCOMPARE(h.queue.name_suffix, std::string("_x"));
        QCOMPARE(h.calls, (QStringList{"undo", "stale", "run", "queue"}));
    }

    // Undo puts the queue's choices and the configuration back, but keeps the start pane, the
    // tour and the theme as they are now, unless the step was a settings import.
    void restoresWhatUndoTakesBack() {
        testing_support::TempHome home;
        Harness h;
        h.settings.openDataFolder();
        h.settings.loadConfig();
        const SettingsController::Snap before = h.settings.captureSettings();
        h.queue.dest_mode = 0;
        h.settings.setThemeMode("light");
        h.settings.setPtTheme(2);
        h.settings.setTourSeen(true);

        h.settings.restoreSettings(before);
        QCOMPARE(h.settings.destMode(), before.dest_mode);
        QCOMPARE(h.settings.ptTheme(), 0);
        QCOMPARE(h.settings.themeMode(), QString("light"));
        QVERIFY(h.settings.tourSeen());

        SettingsController::Snap whole = before;
        whole.whole = true;
        h.settings.restoreSettings(whole);
        QCOMPARE(h.settings.themeMode(), QString("dark"));
        QVERIFY(h.settings.tourSeen());
    }

    // An import waits for the run to end; then it is one whole undo step that replaces the
    // travelling settings, keeps the presets when they are the same, and tells the rest.
    void importsAsOneWholeStep() {
        testing_support::TempHome home;
        const QString file = QDir::homePath() + "/backup.json";
        {
            Harness from;
            from.settings.openDataFolder();
            from.settings.loadConfig();
            from.settings.setNoClick(true);
            from.settings.setThemeMode("light");
            QVERIFY(from.settings.exportSettings(file)["ok"].toBool());
            QVERIFY(QFile::remove(QString::fromStdString(from.settings.cfgPath())));
        }
        Harness h;
        h.settings.openDataFolder();
        h.settings.loadConfig();
        QVERIFY(h.settings.prepareSettingsImport(file)["ok"].toBool());
        h.running = true;
        QVERIFY(!h.settings.applySettingsImport()["ok"].toBool());
        QVERIFY(!h.settings.noClick());
        h.running = false;
        QVERIFY(h.settings.applySettingsImport()["ok"].toBool());
        QVERIFY(h.settings.noClick());
        QCOMPARE(h.settings.themeMode(), QString("light"));
        QVERIFY(h.calls.contains("whole"));
        QVERIFY(!h.calls.contains("dropped"));
        QCOMPARE(h.calls.last(), QString("queue"));
        QVERIFY(h.calls.indexOf("imported") < h.calls.indexOf("queue"));
        // Held once: a second apply has nothing to import.
        QVERIFY(!h.settings.applySettingsImport()["ok"].toBool());
    }
};

QUORVEL_TEST(SettingsControllerTest);
#include "settings_controller_test.moc"
