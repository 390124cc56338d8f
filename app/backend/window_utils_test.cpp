// Window and popup utilities: presses and releases on the main window, presses on popup
// windows, the close guard and the modal block of mini windows, item cursors inside mini
// windows, screen measures, the window state text and the window log.
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "app/backend/backend.hpp"
#include "app/testing/testing.hpp"
#include "app/backend/window_utils.hpp"

namespace {

// Counts the events of one kind that reach an object (after the application's filters).
class Seen : public QObject {
public:
    explicit Seen(QEvent::Type t) : type_(t) {}
    // Returning false lets the event go on to the object, so counting does not alter what is
    // tested.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == type_) ++count;
        return false;
    }
    int count = 0;

private:
    QEvent::Type type_;
};

// Sends a mouse event straight to a window. sendEvent is synchronous and runs the application's
// filters first, so the results can be checked on the next line. A separate global position lets a
// test place the pointer over another window or outside the popup.
void send_mouse(QWindow* w, QEvent::Type t, QPointF local, Qt::MouseButton button, QPointF global = {-1, -1}) {
    // A negative global x means "derive it from the local point", so a position left of the
    // screen's origin cannot be passed in.
    if (global.x() < 0) global = w->mapToGlobal(local.toPoint());
    // Only a press reports its button as held; releases and moves report none.
    const Qt::MouseButtons held = t == QEvent::MouseButtonPress ? button : Qt::NoButton;
    QMouseEvent e(t, local, local, global, button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// Each MiniCursorFilter makes the window its parent, so counting the direct children shows how
// many were installed. The class has no Q_OBJECT, hence dynamic_cast and not qobject_cast.
int mini_filters(QObject* window) {
    int n = 0;
    for (QObject* c : window->children())
        if (dynamic_cast<quorvel::MiniCursorFilter*>(c)) ++n;
    return n;
}

// The left half, x below 200, is a MouseArea that grabs a press; the right half is a Flickable.
// The presses at x 50 and x 300 rely on this split.
const char* const MAIN_QML =
    "import QtQuick\n"
    "import QtQuick.Window\n"
    "Window {\n"
    "    title: \"quorvel\"; x: 100; y: 100; width: 400; height: 300; visible: true\n"
    "    MouseArea { objectName: \"button\"; x: 0; y: 0; width: 200; height: 300 }\n"
    "    Flickable { x: 200; y: 0; width: 200; height: 300; contentHeight: 2000 }\n"
    "}\n";

}  // namespace

class WindowUtilsTest : public QObject {
    Q_OBJECT
private slots:
    void fittingRectangle() {
        // A frame of 28 at the top moves y from 25 to 53 and cuts the height from 875 to 847; the
        // other margins are 0, so x and width stay.
        const QVariantMap r = quorvel::fit_rect(QRect(0, 25, 1440, 875), QMargins(0, 28, 0, 0));
        QCOMPARE(r["x"].toInt(), 0);
        QCOMPARE(r["y"].toInt(), 53);
        QCOMPARE(r["w"].toInt(), 1440);
        QCOMPARE(r["h"].toInt(), 847);
        // Declared before the backend, and so destroyed after it; the other tests keep the same
        // order.
        testing_support::TempHome home;
        Backend b;
        QObject notAWindow;
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // An object that is no window, or a null one, still has to give the primary screen's
        // measures.
        QCOMPARE(b.fitRect(&notAWindow)["w"].toInt(), area.width());
        QCOMPARE(b.screenArea(nullptr)["h"].toInt(), area.height());
    }

    void stateTextAndLog() {
        testing_support::TempHome home;
        Backend b;
        QCOMPARE(b.windowState(nullptr, nullptr), QString("no window"));
        QVERIFY(!b.windowShown(nullptr));
        QWindow w;
        w.setGeometry(10, 20, 300, 200);
        w.setOpacity(0.5);
        w.show();
        QVERIFY(b.windowShown(&w));
        const QString state = b.windowState(&w, nullptr);
        // Exposed, active and the position are left open because the platform decides them; only
        // visibility, size and opacity are fixed.
        QVERIFY2(QRegularExpression("^qt visible=1 exposed=[01] active=[01] at \\d+,\\d+ 300x200 opacity=0.5$")
                     .match(state)
                     .hasMatch(),
                 qPrintable(state));

        const QString log = b.appDataDir() + "/windowlog.txt";
        b.windowNote("first");
        b.windowNote("second");
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        f.close();
        // Each note ends in a newline, so two notes split into three parts, the last of them
        // empty.
        QCOMPARE(lines.size(), 3);
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}  second$")
                    .match(QString::fromUtf8(lines[1]))
                    .hasMatch());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // An oversized log has to be started afresh by the next note, which the checks below see
        // as a single line with none of the old bytes.
        f.write(QByteArray(300000, 'x'));
        f.close();
        b.windowNote("x");
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray after = f.readAll();
        QVERIFY(after.endsWith("  x\n"));
        QCOMPARE(after.count('\n'), 1);
        // 23 characters of date and time with milliseconds, 2 spaces, 1 for the note "x" and 1
        // newline make 27 bytes.
        QCOMPARE(after.size(), 23 + 2 + 1 + 1);
    }

    void pressesAndReleasesOnTheMainWindow() {
        testing_support::TempHome home;
        Backend b;
        QQmlApplicationEngine engine;
        engine.loadData(MAIN_QML);
        auto* win = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
        QVERIFY(win);
        QVERIFY(QTest::qWaitForWindowExposed(win));
        // As a filter on the window the backend sees each event before the Quick items do, so at a
        // release the mouse area still holds its grab.
        win->installEventFilter(&b);

        QSignalSpy pressed(&b, &Backend::pointerPressed), released(&b, &Backend::pointerReleased),
            landed(&b, &Backend::pointerLanded), off(&b, &Backend::pressedOffTheApp);

        QTest::mousePress(win, Qt::LeftButton, Qt::ShiftModifier, QPoint(50, 60));
        QCOMPARE(pressed.size(), 1);
        QCOMPARE(pressed[0][0].toDouble(), 50.0);
        QCOMPARE(pressed[0][1].toDouble(), 60.0);
        QCOMPARE(pressed[0][2].toInt(), int(Qt::LeftButton));
        QCOMPARE(pressed[0][3].toInt(), int(Qt::ShiftModifier));
        QTest::mouseRelease(win, Qt::LeftButton, Qt::ShiftModifier, QPoint(50, 60));
        QCOMPARE(landed.size(), 1);
        QCOMPARE(landed[0][0].toBool(), true);  // the mouse area had grabbed the pointer
        QCOMPARE(released.size(), 1);

        // x 300 lies in the Flickable, which has not grabbed the pointer by the time of a plain
        // release.
        QTest::mousePress(win, Qt::LeftButton, {}, QPoint(300, 60));
        QTest::mouseRelease(win, Qt::LeftButton, {}, QPoint(300, 60));
        QCOMPARE(landed.size(), 2);
        QCOMPARE(landed[1][0].toBool(), false);  // a list, or nothing, under the pointer

        // The middle button is not a press of the interface, but its release still counts.
        send_mouse(win, QEvent::MouseButtonPress, {50, 60}, Qt::MiddleButton);
        send_mouse(win, QEvent::MouseButtonRelease, {50, 60}, Qt::MiddleButton);
        // The left presses account for 2 in each of the first two counts; the middle release
        // raises only the third, from 2 to 3.
        QCOMPARE(pressed.size(), 2);
        QCOMPARE(landed.size(), 2);
        QCOMPARE(released.size(), 3);

        // A press over another window of the application is not the main window's.
        QWindow other;
        // This window covers x 700 to 799 and y 500 to 599, so the global point 710,510 falls
        // inside it although the events are sent to the main window.
        other.setGeometry(700, 500, 100, 100);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        send_mouse(win, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, {710, 510});
        send_mouse(win, QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton, {710, 510});
        QCOMPARE(pressed.size(), 2);
        QCOMPARE(landed.size(), 2);
        // Again only the release counts: 3 becomes 4.
        QCOMPARE(released.size(), 4);

        // A press on the title bar or frame.
        QMouseEvent frame(QEvent::NonClientAreaMouseButtonPress, QPointF(5, -5), QPointF(105, 95), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // The local y of -5 lies above the client area; with the window placed at 100,100 that is
        // the global point 105,95.
        QCoreApplication::sendEvent(win, &frame);
        QCOMPARE(off.size(), 1);
    }

    void popupPressesAndTheModalBlock() {
        testing_support::TempHome home;
        Backend b;
        b.installPopupPressFilter();
        quorvel::PopupPressFilter* filter = quorvel::PopupPressFilter::instance();
        QVERIFY(filter);
        // A second installation has to keep the first filter, or each press would be reported
        // twice.
        b.installPopupPressFilter();
        QCOMPARE(quorvel::PopupPressFilter::instance(), filter);

        QQuickWindow popup;
        popup.setFlags(Qt::Popup);
        popup.setGeometry(200, 200, 100, 80);
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        QSignalSpy pressed(&b, &Backend::windowPressed), outside(&b, &Backend::popupWindowPressedOutside);
        // The popup covers x 200 to 299 and y 200 to 279, so 210,210 is inside and only the
        // general report is expected.
        send_mouse(&popup, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, {210, 210});
        QCOMPARE(pressed.size(), 1);
        QCOMPARE(pressed[0][1].toDouble(), 10.0);
        QCOMPARE(outside.size(), 0);
        // Global x 150 is left of the popup's edge at 200, which makes the local x -50. Both
        // reports are due, so the first count rises to 2 as well.
        send_mouse(&popup, QEvent::MouseButtonPress, {-50, 10}, Qt::LeftButton, {150, 210});
        QCOMPARE(pressed.size(), 2);
        QCOMPARE(outside.size(), 1);

        // While a modal mini window is up, wheel events meant for other windows are consumed.
        QWindow main;
        main.setGeometry(0, 0, 150, 150);
        main.show();
        Seen wheels(QEvent::Wheel), popupWheels(QEvent::Wheel);
        // An object's own filter runs after the application's, so a wheel event consumed by the
        // modal block is not counted here.
        main.installEventFilter(&wheels);
        popup.installEventFilter(&popupWheels);
        auto wheel = [](QWindow* w) {
            QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(w, &e);
        };
        wheel(&main);
        // The popup is visible but not yet modal, so the event passes.
        QCOMPARE(wheels.count, 1);
        // A new modality takes effect only when the window is shown again, hence the hide and show
        // around it.
        popup.hide();
        popup.setModality(Qt::ApplicationModal);
        popup.show();
        wheel(&main);
        // Still 1: the second event was consumed before it reached the window.
        QCOMPARE(wheels.count, 1);
        wheel(&popup);
        QCOMPARE(popupWheels.count, 1);
    }

    void miniWindowsStayOpenWhileAwayAndShowItemCursors() {
        testing_support::TempHome home;
        Backend b;
        b.installPopupPressFilter();

        QQuickWindow mini;
        mini.setFlags(Qt::Popup);
        mini.setGeometry(300, 300, 200, 100);
        auto* hand = new QQuickItem(mini.contentItem());
        // The item covers 0,0 to 50,50 of the mini window: the points 20,20 and 30,30 are on it,
        // 150,80 is not.
        hand->setSize(QSizeF(50, 50));
        hand->setCursor(Qt::PointingHandCursor);
        mini.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mini));

        QWindow plain;
        // A plain QWindow is no Quick popup, so it has to stay unmarked.
        b.markMini(&plain);
        QVERIFY(!plain.property("zudMini").toBool());
        b.markMini(&mini);
        // Marked twice on purpose: two cursor filters on one window would each push a cursor.
        b.markMini(&mini);
        QVERIFY(mini.property("zudMini").toBool());
        QVERIFY(mini.property("zudCursor").toBool());
        QCOMPARE(mini_filters(&mini), 1);

        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
        // Nothing under this point has a cursor of its own, so the shape stays 0 and no override
        // is pushed.
        send_mouse(&mini, QEvent::MouseMove, {150, 80}, Qt::NoButton);
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
        send_mouse(&mini, QEvent::MouseMove, {20, 20}, Qt::NoButton);
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
        // A second move on the same item must not push again. If it did, the single restore on
        // leaving would keep one override in place and the check below would fail.
        send_mouse(&mini, QEvent::MouseMove, {30, 30}, Qt::NoButton);
        send_mouse(&mini, QEvent::MouseMove, {150, 80}, Qt::NoButton);
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
        send_mouse(&mini, QEvent::MouseMove, {20, 20}, Qt::NoButton);
        hand->setOpacity(0);  // hidden items do not count, but the pushed cursor stays until it changes
        QVERIFY(QGuiApplication::overrideCursor());
        hand->setOpacity(1);
        // The Hide event drops the cursor without a further mouse move.
        mini.hide();
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
        mini.show();

        // Closing while the application is not in front is refused, unless the developer
        // switch asks for the old behaviour; in front, it closes.
        {
            // The active window goes away and nothing of the application is active.
            QWindow front;
            front.show();
            front.requestActivate();
            QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
        }
        // The platform reports the loss of activation later, so the test waits for it before
        // trying to close.
        QTRY_VERIFY(QGuiApplication::applicationState() != Qt::ApplicationActive);
        mini.close();
        QVERIFY(mini.isVisible());
        // The filter reads the variable at each Close event, so setting it just for this call is
        // enough; it is removed at once so that later closes meet the guard again.
        qputenv("ZUD_LAB_OLDCLOSE", "1");
        mini.close();
        qunsetenv("ZUD_LAB_OLDCLOSE");
        QVERIFY(!mini.isVisible());
        mini.show();

        // Activating a window of the application brings it to the front, and the same close that
        // was refused above goes through.
        QWindow front;
        front.show();
        front.requestActivate();
        QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
        mini.close();
        QVERIFY(!mini.isVisible());
    }

    void dragScrollingCursor() {
        testing_support::TempHome home;
        Backend b;
        QSignalSpy changed(b.settings(), &SettingsController::dragScrollingChanged);
        b.settings()->setDragScrolling(true);
        // Setting the same value again must neither signal nor push a second cursor; otherwise the
        // single reset below would leave one behind.
        b.settings()->setDragScrolling(true);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);
        b.settings()->setDragScrolling(false);
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
        QCOMPARE(changed.size(), 2);
    }

    void itemCursorSearch() {
        QQuickWindow w;
        auto* under = new QQuickItem(w.contentItem());
        under->setSize(QSizeF(100, 100));
        under->setCursor(Qt::IBeamCursor);
        auto* over = new QQuickItem(w.contentItem());
        over->setSize(QSizeF(50, 50));
        over->setCursor(Qt::PointingHandCursor);
        // 10,10 lies in both items and the later child wins; 80,80 lies only in the 100 by 100
        // item beneath.
        QCOMPARE(quorvel::item_cursor_at(w.contentItem(), {10, 10}), int(Qt::PointingHandCursor));
        QCOMPARE(quorvel::item_cursor_at(w.contentItem(), {80, 80}), int(Qt::IBeamCursor));
        // A disabled item is passed over, so the one beneath it decides at 10,10.
        over->setEnabled(false);
        QCOMPARE(quorvel::item_cursor_at(w.contentItem(), {10, 10}), int(Qt::IBeamCursor));
        under->setVisible(false);
        // With both items out, only the content item is left, and it shows the arrow.
        QCOMPARE(quorvel::item_cursor_at(w.contentItem(), {80, 80}), 0);
    }
};

QUORVEL_TEST(WindowUtilsTest);
#include "window_utils_test.moc"
