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

class ShellTest : public QObject {
    Q_OBJECT
private slots:
    void surfaceMatchesTheInterface() {
        surface_testing::checkQmlSurface(Shell::staticMetaObject, "shell");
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
