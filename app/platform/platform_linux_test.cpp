// This build's platform layer: the press watcher, the application leaving the front, and
// notices without a notification centre.
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>

#include "app/platform/platform.hpp"
#include "app/testing/testing.hpp"

// Checks the platform functions on real Qt windows and on events sent by hand. The slots run in
// the order written, and the first needs a program that has not yet been active.
class PlatformLinuxTest : public QObject {
    Q_OBJECT
private slots:
    // Run first: no window of the test program has been active yet.
    void leavingFollowsTheFront() {
        zud_mac_watch_activation();
        QVERIFY(QGuiApplication::applicationState() != Qt::ApplicationActive);
        // No change of state has been signalled yet, so this answer comes from asking the current
        // state.
        QVERIFY(zud_mac_app_leaving());
        QWindow w;
        w.show();
        w.requestActivate();
        // Activation arrives through the event loop, so the state is polled.
        QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
        QVERIFY(!zud_mac_app_leaving());
    }

    void oneWatcherForEveryPress() {
        QList<QPointF> first;
        int second = 0;
        zud_mac_watch_presses([&](double x, double y) { first << QPointF(x, y); });
        zud_mac_watch_presses([&](double, double) { ++second; });
        QWindow w;
        w.setGeometry(40, 50, 200, 100);
        w.show();
        auto press = [&](Qt::MouseButton button, QPointF global) {
            QMouseEvent e(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), global, button, button, Qt::NoModifier);
            // sendEvent delivers at once, so the watcher has run when press returns. The local
            // position stays (1, 1), which shows that the global one is reported.
            QCoreApplication::sendEvent(&w, &e);
        };
        press(Qt::LeftButton, {0, 0});
        press(Qt::RightButton, {45.5, 60});
        press(Qt::MiddleButton, {1, 1});
        QCOMPARE(first, (QList<QPointF>{{0, 0}, {45.5, 60}}));
        QCOMPARE(second, 0);
    }

    void noNotificationCentre() {
        int refused = 0, clicked = 0;
        QVERIFY(!zud_mac_notify("quorvel", "The run has finished.", [&] { ++clicked; }, [&] { ++refused; }));
        // Gives a callback queued by mistake time to arrive before the counts are checked.
        QTest::qWait(50);
        QCOMPARE(refused, 0);
        QCOMPARE(clicked, 0);
        zud_mac_take_zoom_button(nullptr, [] {});
        zud_mac_notify_ask();
    }
};

QUORVEL_TEST(PlatformLinuxTest);
#include "platform_linux_test.moc"
