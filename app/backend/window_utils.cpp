/*
 * Handles the events and geometry of popup windows. PopupPressFilter can refuse a close, consumes
 * presses and wheel turns meant for other windows while a modal popup is visible, and otherwise
 * reports popup presses and lets them pass. MiniCursorFilter watches one window, asks
 * item_cursor_at for the shape under the pointer and keeps at most one override cursor pushed. The
 * filter in use is held in the_filter, set by the constructor and cleared by the destructor.
 */
#include "app/backend/window_utils.hpp"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QWindow>
#include <climits>
#include <cmath>
#include <cstdio>

#include "app/backend/picker_fit.hpp"
#include "app/platform/platform.hpp"

namespace quorvel {

namespace {

PopupPressFilter* the_filter = nullptr;

bool on_cocoa() { return QGuiApplication::platformName() == QLatin1String("cocoa"); }

int rounded(double v) {
    const double r = std::round(v);  // half away from zero
    // The limits are applied before the cast, since converting a double outside the int range is
    // undefined behaviour.
    if (r >= INT_MAX) return INT_MAX;
    if (r <= INT_MIN) return INT_MIN;
    return static_cast<int>(r);
}


}  // namespace

bool left_or_right(Qt::MouseButton b) { return b == Qt::LeftButton || b == Qt::RightButton; }

QPoint rounded_point(const QPointF& p) { return {rounded(p.x()), rounded(p.y())}; }

bool is_quick_popup(QObject* o) {
    auto* w = qobject_cast<QQuickWindow*>(o);
    return w && w->type() == Qt::Popup;
}

std::map<QString, PerfMark>& perf_marks() {
    static std::map<QString, PerfMark> marks;
    return marks;
}

QVariantMap fit_rect(const QRect& area, const QMargins& m) {
    return {{"x", area.x() + m.left()},
            {"y", area.y() + m.top()},
            {"w", area.width() - m.left() - m.right()},
            {"h", area.height() - m.top() - m.bottom()}};
}

int item_cursor_at(QQuickItem* item, const QPointF& scene) {
    if (!item) return 0;
    const QList<QQuickItem*> kids = item->childItems();
    // At equal z a later sibling is painted over an earlier one, hence the walk from the end.
    for (auto it = kids.crbegin(); it != kids.crend(); ++it) {
        QQuickItem* k = *it;
        // Skipping an item skips its whole subtree as well.
        if (!k->isVisible() || !k->isEnabled() || k->opacity() <= 0.01) continue;
        if (int s = item_cursor_at(k, scene)) return s;
    }
    // The item itself is tried after its children. A child showing the arrow returns 0, so the
    // search goes on to the siblings below it and then comes here.
    if (item->isVisible() && item->isEnabled() && item->contains(item->mapFromScene(scene)))
        return static_cast<int>(item->cursor().shape());
    return 0;
}

// --- PopupPressFilter -----------------------------------------------------------------------

PopupPressFilter::PopupPressFilter(QObject* owner, Reports reports) : QObject(owner), reports_(std::move(reports)) {
    the_filter = this;
}

PopupPressFilter::~PopupPressFilter() {
    // A newer filter may have taken the pointer over; only the current one clears it.
    if (the_filter == this) the_filter = nullptr;
}

PopupPressFilter* PopupPressFilter::instance() { return the_filter; }

bool PopupPressFilter::eventFilter(QObject* o, QEvent* e) {
    const QEvent::Type t = e->type();

    // Ignoring the event tells the caller that the close was refused, and returning true keeps it
    // from the window. An inactive application refuses at once; an active one only on cocoa, when
    // zud_mac_app_leaving() says so.
    if (t == QEvent::Close && o->isWindowType() && o->property("zudMini").toBool()) {
        const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
        const bool leaving = active && on_cocoa() && zud_mac_app_leaving();
        if ((!active || leaving) && !qEnvironmentVariableIsSet("ZUD_LAB_OLDCLOSE")) {
            e->ignore();
            return true;
        }
    }

    if (qEnvironmentVariableIsSet("ZUD_LAB_EVENTS") && is_quick_popup(o) &&
        (t == QEvent::Show || t == QEvent::Hide || t == QEvent::Close || t == QEvent::WindowActivate ||
         t == QEvent::WindowDeactivate || t == QEvent::HideToParent || t == QEvent::ApplicationDeactivate))
        std::fprintf(stderr, "LABEV popup window event %d (app state %d)\n", static_cast<int>(t),
                     static_cast<int>(QGuiApplication::applicationState()));

    // Closes and the logged event kinds end here, so their handling has to stand above this line.
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonDblClick && t != QEvent::Wheel) return false;

    // Popup windows are exempt, so the modal one still gets its own input.
    if (o->isWindowType() && !is_quick_popup(o)) {
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->isVisible() && w->modality() != Qt::NonModal && is_quick_popup(w)) return true;
    }

    if (t == QEvent::MouseButtonPress && is_quick_popup(o)) {
        auto* w = static_cast<QWindow*>(static_cast<QQuickWindow*>(o));
        auto* me = static_cast<QMouseEvent*>(e);
        if (reports_.pressed) reports_.pressed(w, me->position().x(), me->position().y());
        // geometry() is in screen coordinates, so the global position is compared, not the local
        // one. The press is passed on either way.
        if (!w->geometry().contains(rounded_point(me->globalPosition())) && reports_.pressedOutside)
            reports_.pressedOutside(w);
    }
    return false;
}

// --- MiniCursorFilter -----------------------------------------------------------------------

MiniCursorFilter::MiniCursorFilter(QWindow* window) : QObject(window), window_(window) {}

MiniCursorFilter::~MiniCursorFilter() { pop(); }

void MiniCursorFilter::pop() {
    // The override stack belongs to the whole application; without the flag this could take off a
    // cursor pushed elsewhere.
    if (pushed_) QGuiApplication::restoreOverrideCursor();
    pushed_ = false;
}

bool MiniCursorFilter::eventFilter(QObject* o, QEvent* e) {
    if (o != window_) return false;
    switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: {
            auto* qw = qobject_cast<QQuickWindow*>(window_);
            if (!qw) break;
            const int s = item_cursor_at(qw->contentItem(), static_cast<QMouseEvent*>(e)->scenePosition());
            // Moves within one shape change nothing. On a change the old cursor is popped before
            // the new one is pushed, and shape 0 pushes none.
            if (s != shape_) {
                pop();
                shape_ = s;
                if (s != 0) {
                    QGuiApplication::setOverrideCursor(QCursor(static_cast<Qt::CursorShape>(s)));
                    pushed_ = true;
                }
            }
            break;
        }
        case QEvent::Leave:
        case QEvent::Hide:
        case QEvent::Close:
            if (shape_ != 0) {
                pop();
                // Back to 0, so that coming in again over the same item counts as a change and
                // pushes its cursor.
                shape_ = 0;
            }
            break;
        default: break;
    }
    return false;
}

}  // namespace quorvel
