// The developer build's synthetic events and pictures: a developer run presses, moves,
// drags, wheels, types and keys on an item of the interface as the pointer and keyboard would, and
// saves pictures of its window. The customer build defines these members as empty stubs instead.
#include "app/shell/shell.hpp"

#ifdef QUORVEL_DEV_TOOLS

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

namespace {

// The item an event for `o` goes to: `o` itself, or for a pointer handler (a wheel or tap
// handler, which is no item) the item that holds it; none while it is not in a window.
QQuickItem* shownItem(QObject* o) {
    auto* item = qobject_cast<QQuickItem*>(o);
    if (!item && o) item = o->property("parent").value<QQuickItem*>();
    return item && item->window() ? item : nullptr;
}

// Synthetic events carry times 16 ms apart, as a pointer moving at a frame a step would: views
// that measure a drag's speed see a real one.
ulong nextStamp() {
    static ulong stamp = 0;
    stamp += 16;
    return stamp;
}

// Mouse and wheel events at `local` (the item's coordinates), delivered through the item's
// window so that whatever lies over the point takes them, as a real pointer's would. The point
// is found once: a press may close what holds the item, and its release still goes to the window.
struct Pointer {
    QPointer<QQuickWindow> window;
    QPointF scene;
    void send(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) const {
        if (!window) return;
        QMouseEvent ev(type, scene, scene, window->mapToGlobal(scene), button, buttons, modifiers,
                       QPointingDevice::primaryPointingDevice());
        ev.setTimestamp(nextStamp());
        QCoreApplication::sendEvent(window, &ev);
    }
    void wheel(QPoint delta, Qt::ScrollPhase phase) const {
        if (!window) return;
        QWheelEvent ev(scene, window->mapToGlobal(scene), delta, delta, Qt::NoButton, Qt::NoModifier, phase, false);
        ev.setTimestamp(nextStamp());
        QCoreApplication::sendEvent(window, &ev);
    }
};
Pointer pointerAt(QQuickItem* item, QPointF local) { return {item->window(), item->mapToScene(local)}; }

// A key event for the item: through the window when the item holds the keyboard (so that it
// travels up to the parents as a real key does), else to the item itself. A key may close what
// holds the item, or delete it: the next key then goes nowhere.
void sendKey(const QPointer<QQuickItem>& item, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
             const QString& text) {
    if (!item || !item->window()) return;
    QKeyEvent ev(type, key, modifiers, text);
    QQuickWindow* window = item->window();
    QObject* to = window->activeFocusItem() == item ? static_cast<QObject*>(window) : item.data();
    QCoreApplication::sendEvent(to, &ev);
}

int keyOf(QChar c) {
    if (c.isLetterOrNumber() && c.unicode() < 128) return c.toUpper().unicode();
    if (c == QLatin1Char(' ')) return Qt::Key_Space;
    return Qt::Key_unknown;
}

}  // namespace

void Shell::devMove(QObject* o, double x, double y) {
    if (QQuickItem* item = shownItem(o)) pointerAt(item, {x, y}).send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
}

// A left-button drag from (x1, y1) to (x2, y2): a press, `steps` equal moves and a release at
// the end, all in the item's coordinates as they stood before the drag began.
void Shell::devDrag(QObject* o, double x1, double y1, double x2, double y2, int steps) {
    QQuickItem* item = shownItem(o);
    if (!item) return;
    const Pointer from = pointerAt(item, {x1, y1});
    const Pointer to = pointerAt(item, {x2, y2});
    const int n = std::max(1, steps);
    from.send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    from.send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    for (int i = 1; i <= n; ++i) {
        const Pointer at{from.window, from.scene + (to.scene - from.scene) * (double(i) / n)};
        at.send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    }
    to.send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
}

// One mouse event of the left button at (x, y): `kind` 0 a move with the button up, 1 a press,
// 2 a move with the button held, 3 a release. Any other kind does nothing.
void Shell::devMouse(QObject* o, double x, double y, int kind) {
    QQuickItem* item = shownItem(o);
    if (!item) return;
    const Pointer p = pointerAt(item, {x, y});
    switch (kind) {
    case 0: p.send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, Qt::NoModifier); break;
    case 1: p.send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier); break;
    case 2: p.send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, Qt::NoModifier); break;
    case 3: p.send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, Qt::NoModifier); break;
    default: break;
    }
}

// One wheel turn at (x, y) of `px`, `py` pixels (the angle delta the same), in the scroll phase
// `phase` (0 none, as a mouse wheel's; 1 begin, 2 update, 3 end, 4 momentum, as a trackpad's).
void Shell::devWheel(QObject* o, double x, double y, int px, int py, int phase) {
    QQuickItem* item = shownItem(o);
    if (!item || phase < Qt::NoScrollPhase || phase > Qt::ScrollMomentum) return;
    pointerAt(item, {x, y}).wheel(QPoint(px, py), Qt::ScrollPhase(phase));
}

void Shell::devClickWith(QObject* o, double x, double y, int modifiers, bool right) {
    QQuickItem* item = shownItem(o);
    if (!item) return;
    const Pointer p = pointerAt(item, {x, y});
    const Qt::MouseButton button = right ? Qt::RightButton : Qt::LeftButton;
    const auto mods = Qt::KeyboardModifiers(modifiers);
    p.send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, mods);
    p.send(QEvent::MouseButtonPress, button, button, mods);
    p.send(QEvent::MouseButtonRelease, button, Qt::NoButton, mods);
}

void Shell::devClick(QObject* o, double x, double y) { devClickWith(o, x, y, 0, false); }
void Shell::devRightClick(QObject* o, double x, double y) { devClickWith(o, x, y, 0, true); }

void Shell::devKeyPress(QObject* o, int key, int modifiers) {
    QPointer<QQuickItem> item = shownItem(o);
    if (!item) return;
    item->forceActiveFocus();
    const auto mods = Qt::KeyboardModifiers(modifiers);
    sendKey(item, QEvent::KeyPress, key, mods, QString());
    sendKey(item, QEvent::KeyRelease, key, mods, QString());
}

void Shell::devType(QObject* o, const QString& text) {
    QPointer<QQuickItem> item = shownItem(o);
    if (!item) return;
    item->forceActiveFocus();
    for (const QChar c : text) {
        sendKey(item, QEvent::KeyPress, keyOf(c), Qt::NoModifier, QString(c));
        sendKey(item, QEvent::KeyRelease, keyOf(c), Qt::NoModifier, QString(c));
    }
}

// `count` pictures of the item's window, `everyMs` apart, as PREFIX-01.png, PREFIX-02.png...
void Shell::devGrabFrames(QObject* o, int count, int everyMs, const QString& prefix) {
    QQuickItem* item = shownItem(o);
    if (!item || count <= 0 || prefix.isEmpty()) return;
    QPointer<QQuickWindow> window = item->window();
    for (int n = 1; n <= count; ++n) {
        const QString file = prefix + QStringLiteral("-%1.png").arg(n, 2, 10, QLatin1Char('0'));
        QTimer::singleShot(std::max(0, everyMs) * (n - 1), this, [window, file] {
            if (window) window->grabWindow().save(file);
        });
    }
}

#else
// A customer build has no synthetic events.
void Shell::devMove(QObject*, double, double) {}
void Shell::devRightClick(QObject*, double, double) {}
void Shell::devClick(QObject*, double, double) {}
void Shell::devClickWith(QObject*, double, double, int, bool) {}
void Shell::devKeyPress(QObject*, int, int) {}
void Shell::devDrag(QObject*, double, double, double, double, int) {}
void Shell::devMouse(QObject*, double, double, int) {}
void Shell::devWheel(QObject*, double, double, int, int, int) {}
void Shell::devType(QObject*, const QString&) {}
void Shell::devGrabFrames(QObject*, int, int, const QString&) {}
#endif
