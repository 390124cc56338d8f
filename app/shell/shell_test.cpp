// The shell's object: its surface as the interface sees it, and the Backend's calls for shell
// work reaching it.
#include <QFile>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QTest>

#include "app/backend/backend.hpp"
#include "app/shell/shell.hpp"
#include "app/testing/shell_test_http.hpp"
#include "app/testing/surface_testing.hpp"
#include "app/testing/testing.hpp"

namespace {

using surface_testing::MethodRow;
using surface_testing::PropertyRow;
using surface_testing::SignalRow;

const PropertyRow PROPERTIES[] = {
    {"lockupAspect", "double", false, ""},
    {"lockupTagRatio", "double", false, ""},
    {"appBuild", "QString", false, ""},
    {"supportEmail", "QString", false, ""},
    {"updateInstallable", "bool", false, "updateStateChanged"},
    {"updateNeedsTerms", "bool", false, "updateStateChanged"},
    {"startSettingsOpen", "bool", false, ""},
};

// Every method the interface can call by name, with its number of arguments.
const MethodRow METHODS[] = {
    {"raiseWindow", 0}, {"devMove", 3}, {"devRightClick", 3}, {"devClick", 3}, {"devClickWith", 5},
    {"devKeyPress", 3}, {"devDrag", 6}, {"devMouse", 4}, {"checkForUpdates", 0}, {"isNewer", 1},
    {"downloadUpdate", 0}, {"cancelUpdateDownload", 0}, {"installUpdate", 0}, {"updateSelfTest", 0},
    {"skippedVersion", 0}, {"skipVersion", 1}, {"fetchUpdateTerms", 0}, {"acceptUpdateTerms", 0},
    {"devMacUpdateTarget", 2}, {"releaseNotes", 0}, {"takeUpgradedFrom", 0}, {"compareVersions", 2},
    {"lastUsageSummary", 0}, {"cursorPos", 0}, {"devPointerY", 1}, {"setPanCursor", 2},
    {"setGrabCursor", 1}, {"setScrollDragCursor", 1}, {"dumpPanCursors", 1}, {"copyText", 1}, {"openUrl", 1},
    {"devMailtoText", 2}, {"devFactoryRestart", 0}, {"openMailTo", 3}, {"clipboardText", 0},
    {"startRestartedCopy", 0}, {"textScaleFits", 2}, {"devGrabFrames", 4}, {"devWheel", 6}, {"devType", 2},
    {"crashDetails", 0}, {"crashDetailsFor", 1}, {"canNotify", 0}, {"takeReopenAppSettings", 0},
};

// Every signal, in declaration order, with its parameter types.
const SignalRow SIGNALS[] = {
    {"updateCheck", "bool,QString,QString,QString,QString"},
    {"lastRunEndedUnexpectedly", ""},
    {"updateStateChanged", ""},
    {"updateDownloadProgress", "qlonglong,qlonglong"},
    {"updateDownloadDone", "bool,QString"},
    {"updateTermsReady", "bool,QString,QString"},
};

}  // namespace

class ShellTest : public QObject {
    Q_OBJECT
private slots:
    void surfaceMatchesTheInterface() {
        surface_testing::checkSurface(Shell::staticMetaObject, PROPERTIES, METHODS, SIGNALS);
    }

    // A row's usage record, asked for by the runner, is sent by the shell when the row ends.
    void aRowsUsageRecordGoesOutThroughTheShell() {
        testing_support::TempHome home;
        shell_test::HttpServer web;
        Backend b;
        Shell shell(b);
        b.settings()->configForTest().set("web.service", web.base().toStdString());
        b.setUsageShare(true);
        const QString record = home.path() + "/record.json";
        {
            QFile f(record);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("{\"schema\":\"quorvel-usage 1\",\"tracks\":3}");
        }
        emit b.runner()->usageRecordAsked(record);
        emit b.runner()->usageSummaryDue(QString());
        QVERIFY(!QFile::exists(record));
        for (int i = 0; i < 100 && web.requests().isEmpty(); ++i) QTest::qWait(50);
        QCOMPARE(web.requests().size(), 1);
        QCOMPARE(web.requests().first().path, QByteArray("/v1/usage"));
        QVERIFY(web.requests().first().body.contains("\"tracks\":3"));
    }
};

QUORVEL_TEST(ShellTest);
#include "shell_test.moc"
