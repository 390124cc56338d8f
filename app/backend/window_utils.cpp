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

#include "app/backend/backend.hpp"
#include "app/backend/picker_fit.hpp"
#include "app/platform/platform.hpp"

namespace quorvel {

namespace {

PopupPressFilter* the_filter = nullptr;

bool on_cocoa() { return QGuiApplication::platformName() == QLatin1String("cocoa"); }

int rounded(double v) {
    const double r = std::round(v);  // half away from zero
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
    for (auto it = kids.crbegin(); it != kids.crend(); ++it) {
        QQuickItem* k = *it;
        if (!k->isVisible() || !k->isEnabled() || k->opacity() <= 0.01) continue;
        if (int s = item_cursor_at(k, scene)) return s;
    }
    if (item->isVisible() && item->isEnabled() && item->contains(item->mapFromScene(scene)))
        return static_cast<int>(item->cursor().shape());
    return 0;
}

// --- PopupPressFilter -----------------------------------------------------------------------

PopupPressFilter::PopupPressFilter(Backend* backend) : QObject(backend), backend_(backend) { the_filter = this; }

PopupPressFilter::~PopupPressFilter() {
    if (the_filter == this) the_filter = nullptr;
}

PopupPressFilter* PopupPressFilter::instance() { return the_filter; }

bool PopupPressFilter::eventFilter(QObject* o, QEvent* e) {
    const QEvent::Type t = e->type();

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

    if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonDblClick && t != QEvent::Wheel) return false;

    if (o->isWindowType() && !is_quick_popup(o)) {
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->isVisible() && w->modality() != Qt::NonModal && is_quick_popup(w)) return true;
    }

    if (t == QEvent::MouseButtonPress && is_quick_popup(o)) {
        auto* w = static_cast<QWindow*>(static_cast<QQuickWindow*>(o));
        auto* me = static_cast<QMouseEvent*>(e);
        emit backend_->windowPressed(w, me->position().x(), me->position().y());
        if (!w->geometry().contains(rounded_point(me->globalPosition()))) emit backend_->popupWindowPressedOutside(w);
    }
    return false;
}

// --- MiniCursorFilter -----------------------------------------------------------------------

MiniCursorFilter::MiniCursorFilter(QWindow* window) : QObject(window), window_(window) {}

MiniCursorFilter::~MiniCursorFilter() { pop(); }

void MiniCursorFilter::pop() {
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
                shape_ = 0;
            }
            break;
        default: break;
    }
    return false;
}

}  // namespace quorvel

// --- Backend: the main window's filter and the window operations -----------------------------

bool Backend::eventFilter(QObject* o, QEvent* e) {
    const QEvent::Type t = e->type();
    if (t == QEvent::NonClientAreaMouseButtonPress) {
        std::fprintf(stderr, "MENU close: a press on the title bar or frame\n");
        emit pressedOffTheApp();
    }
    if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(e);
        QWindow* there = QGuiApplication::topLevelAt(quorvel::rounded_point(me->globalPosition()));
        const bool on_main = !there || there == o;
        if (t == QEvent::MouseButtonRelease) {
            if (on_main) {
                if (quorvel::left_or_right(me->button()) && me->pointCount() > 0) {
                    QObject* grabber = me->exclusiveGrabber(me->point(0));
                    emit pointerLanded(grabber && !grabber->inherits("QQuickFlickable"));
                }
            }
            emit pointerReleased();
        } else if (on_main && quorvel::left_or_right(me->button())) {
            emit pointerPressed(me->position().x(), me->position().y(), static_cast<int>(me->button()),
                                static_cast<int>(me->modifiers()));
        }
    }
    return QObject::eventFilter(o, e);
}

void Backend::installPopupPressFilter() {
    if (quorvel::PopupPressFilter::instance()) return;
    auto* f = new quorvel::PopupPressFilter(this);
    QCoreApplication::instance()->installEventFilter(f);
    if (QGuiApplication::platformName() != QLatin1String("cocoa")) return;
    zud_mac_watch_presses([this](double x, double y) {
        QPointer<QWindow> w = QGuiApplication::topLevelAt(quorvel::rounded_point({x, y}));
        QMetaObject::invokeMethod(this, [this, w] { emit appPressedOn(w.data()); }, Qt::QueuedConnection);
    });
    zud_mac_watch_activation();
    if (settings_->notifyFinish()) zud_mac_notify_ask();
}

void Backend::fitPickers(QObject* theme) {
    quorvel::PickerFit* fit = quorvel::PickerFit::instance();
    if (!fit) {
        fit = new quorvel::PickerFit(this);
        QCoreApplication::instance()->installEventFilter(fit);
    }
    fit->setTheme(theme);
}

void Backend::markMini(QObject* window) {
    if (!quorvel::is_quick_popup(window)) return;
    window->setProperty("zudMini", true);
    if (window->property("zudCursor").toBool()) return;
    window->setProperty("zudCursor", true);
    auto* w = qobject_cast<QWindow*>(window);
    w->installEventFilter(new quorvel::MiniCursorFilter(w));
}

void Backend::unmarkMini(QObject*) {}
void Backend::setMiniEdge(QObject*, const QColor&) {}
void Backend::setWindowBackdrop(QObject*, const QColor&) {}

bool Backend::windowShown(QObject* window) {
    auto* w = qobject_cast<QWindow*>(window);
    return w && w->isVisible();
}

void Backend::windowForceShow(QObject* window) {
    if (auto* w = qobject_cast<QWindow*>(window)) {
        w->raise();
        w->requestUpdate();
    }
}

QString Backend::windowState(QObject* window, QObject*) {
    auto* w = qobject_cast<QWindow*>(window);
    if (!w) return QStringLiteral("no window");
    const QRect g = w->geometry();
    return QStringLiteral("qt visible=%1 exposed=%2 active=%3 at %4,%5 %6x%7 opacity=%8")
        .arg(w->isVisible() ? 1 : 0)
        .arg(w->isExposed() ? 1 : 0)
        .arg(w->isActive() ? 1 : 0)
        .arg(g.x())
        .arg(g.y())
        .arg(g.width())
        .arg(g.height())
        .arg(QString::number(w->opacity(), 'g', QLocale::FloatingPointShortest));
}

void Backend::windowNote(const QString& line) {
    const QString path = QString::fromStdString(settings_->dataDir()) + "/windowlog.txt";
    if (QFileInfo(path).size() > 262144) QFile::remove(path);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    f.write((QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss.zzz") + "  " + line + "\n").toUtf8());
}

QVariantMap Backend::screenArea(QObject* window) {
    auto* w = qobject_cast<QWindow*>(window);
    QScreen* s = (w && w->screen()) ? w->screen() : QGuiApplication::primaryScreen();
    if (!s) return {};
    const QRect a = s->availableGeometry();
    return {{"w", a.width()}, {"h", a.height()}};
}

QVariantMap Backend::fitRect(QObject* window) {
    auto* w = qobject_cast<QWindow*>(window);
    QScreen* s = (w && w->screen()) ? w->screen() : QGuiApplication::primaryScreen();
    if (!s) return {};
    return quorvel::fit_rect(s->availableGeometry(), w ? w->frameMargins() : QMargins());
}

void Backend::perfMark(const QString& what, double ms) {
    static const bool on = qEnvironmentVariableIsSet("ZUD_PERF");
    if (!on) return;
    quorvel::PerfMark& m = quorvel::perf_marks()[what];
    ++m.count;
    m.total_ms += ms;
}

QString Backend::licenseFilesDir() {
    const QFileInfo fi(QDir(QCoreApplication::applicationDirPath()).filePath("../Resources/LICENSES"));
    const QString path = QDir::cleanPath(fi.absoluteFilePath());
    return QFileInfo(path).isDir() ? path : QString();
}

void Backend::macTakeZoomButton(QObject* window) {
    if (QGuiApplication::platformName() != QLatin1String("cocoa")) return;
    zud_mac_take_zoom_button(qobject_cast<QWindow*>(window), [this] { emit zoomRequested(); });
}

void Backend::devHideNative(QObject*) {}
void Backend::devPressOn(QObject*) {}
