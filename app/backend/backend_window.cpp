// The Backend's window operations: the main window's press filter, popups, pickers and
// window geometry, built on the window utilities.
#include "app/backend/backend.hpp"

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
#include "app/backend/window_utils.hpp"
#include "app/platform/platform.hpp"

// Turns mouse events on the watched window into Backend signals and gives the interface helpers
// for popups, pickers, screen areas and a log file. This filter reports presses and releases,
// while installPopupPressFilter and fitPickers each look for an existing filter before adding one
// to the application object. The press path depends on the picker fitter: while its picker shows,
// a press does not count as one on the main window. Window arguments arrive as QObject pointers
// and are cast where they are used.
bool Backend::eventFilter(QObject* o, QEvent* e) {
    const QEvent::Type t = e->type();
    if (t == QEvent::NonClientAreaMouseButtonPress) {
        std::fprintf(stderr, "MENU close: a press on the title bar or frame\n");
        emit pressedOffTheApp();
    }
    if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(e);
        // The window is looked up from the global position because an event delivered to o, for
        // example during a mouse grab, can lie over another window.
        QWindow* there = QGuiApplication::topLevelAt(quorvel::rounded_point(me->globalPosition()));
        // Qt Quick's own picker stands in for the platform's dialog window: a press on it is
        // not one on the main window.
        const quorvel::PickerFit* fit = quorvel::PickerFit::instance();
        // With no window of this application under the pointer the event still counts as the main
        // window's, so a drag released outside can report where it landed.
        const bool on_main = (!there || there == o) && !(fit && fit->pickerShown());
        if (t == QEvent::MouseButtonRelease) {
            if (on_main) {
                if (quorvel::left_or_right(me->button()) && me->pointCount() > 0) {
                    // A grabber means some item took the press. A Flickable holding the grab means
                    // scrolling, so that case and no grabber at all both report false.
                    QObject* grabber = me->exclusiveGrabber(me->point(0));
                    emit pointerLanded(grabber && !grabber->inherits("QQuickFlickable"));
                }
            }
            // Sent for each release, wherever it falls and whichever button it was, so a listener
            // that tracks a held pointer is not left waiting.
            emit pointerReleased();
        } else if (on_main && quorvel::left_or_right(me->button())) {
            emit pointerPressed(me->position().x(), me->position().y(), static_cast<int>(me->button()),
                                static_cast<int>(me->modifiers()));
        }
    }
    // The base filter returns false, so events are only observed here and still reach their
    // receiver.
    return QObject::eventFilter(o, e);
}

void Backend::installPopupPressFilter() {
    if (quorvel::PopupPressFilter::instance()) return;
    auto* f = new quorvel::PopupPressFilter(
        this, {[this](QWindow* w, double x, double y) { emit windowPressed(w, x, y); },
               [this](QWindow* w) { emit popupWindowPressedOutside(w); }});
    QCoreApplication::instance()->installEventFilter(f);
    if (QGuiApplication::platformName() != QLatin1String("cocoa")) return;
    zud_mac_watch_presses([this](double x, double y) {
        // The signal is queued, and the window can be destroyed before it is sent. The QPointer
        // then turns null, so listeners must expect a null window.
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
    // The zudCursor property marks a window that already has its cursor filter, so marking it
    // again does not stack a second one.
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
    // The size is checked before the append, so the log can pass 256 KiB by one line. It is then
    // deleted whole, not trimmed, and the next line starts a new file.
    if (QFileInfo(path).size() > 262144) QFile::remove(path);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    f.write((QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss.zzz") + "  " + line + "\n").toUtf8());
}

QVariantMap Backend::screenArea(QObject* window) {
    auto* w = qobject_cast<QWindow*>(window);
    // A null object, a non-window or a window without a screen falls back to the primary screen.
    // The result is an empty map only when there is no screen at all.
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
    // The variable is read once, on the first call, so changing it later in the process has no
    // effect.
    static const bool on = qEnvironmentVariableIsSet("ZUD_PERF");
    if (!on) return;
    quorvel::PerfMark& m = quorvel::perf_marks()[what];
    ++m.count;
    m.total_ms += ms;
}

QString Backend::licenseFilesDir() {
    // The folder is found relative to the executable: from X/Contents/MacOS the cleaned path is
    // X/Contents/Resources/LICENSES. A missing folder gives an empty string.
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
