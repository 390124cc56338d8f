/*
 * Hands the running application over to a fresh copy of itself, moves the data folder aside, draws
 * and switches the pointer's cursors, and passes text, links and mail to the desktop. A restart
 * saves first, then launches the copy, and only then leaves the event loop, with a timer that
 * forces the end if the loop holds on. The pan, grab and scroll-drag cursors share Qt's stack of
 * override cursors; a flag for each in `state_` keeps every push matched by one pop. The free
 * functions work without a `Shell`, whose methods add the settings, the cache and the window.
 */
#include "app/shell/restart.hpp"

#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <unistd.h>

#include "app/state/duzeza_config.hpp"
#include "app/state/duzeza_files.hpp"
#include "app/state/duzeza_paths.hpp"
#include "app/backend/backend.hpp"
#include "app/backend/shell_state.hpp"
#include "app/shell/shell.hpp"

namespace quorvel {

namespace {

QPen pan_pen(const QColor& c) {
    QPen p(c, 1.25, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    return p;
}

// A triangle pointing down from the centre (tip at `tip`, base at `base`, `width` wide),
// turned by `degrees`.
QPainterPath triangle(double tip, double base, double width, double degrees) {
    // y grows downwards, so a tip value above the base value points down. The turn is about the
    // origin, clockwise on screen, which swings the triangle around the cursor's centre as well:
    // 90 points left, 180 up, 270 right.
    QPainterPath path;
    path.moveTo(-width / 2, base);
    path.lineTo(width / 2, base);
    path.lineTo(0, tip);
    path.closeSubpath();
    QTransform t;
    t.rotate(degrees);
    return t.map(path);
}

// The 27 pan cursors, each drawn when first needed; released with the application object.
using PanCache = std::array<std::optional<QCursor>, 27>;
// A plain pointer, because cursors with pixmaps must go while the application object still exists;
// a static object would be destroyed too late.
PanCache* pan_cache = nullptr;

std::optional<QCursor>& pan_cache_slot(int axes, int direction) {
    if (!pan_cache) {
        pan_cache = new PanCache;
        // Clearing the pointer lets a later application object in the same process start a new
        // cache with its own clean-up.
        qAddPostRoutine([] {
            delete pan_cache;
            pan_cache = nullptr;
        });
    }
    // Nine slots for each axes value: axes 1 with direction 0 is slot 0, axes 3 with direction 8
    // is slot 26. Nothing is checked here, so the caller must keep both in range.
    return (*pan_cache)[static_cast<std::size_t>((axes - 1) * 9 + direction)];
}

}  // namespace

QPixmap draw_pan_cursor(int direction, int axes) {
    const qreal ratio = QGuiApplication::instance() ? qGuiApp->devicePixelRatio() : 1.0;
    // The side is in device pixels, for instance 48 at a ratio of 1.5. Setting the ratio on the
    // pixmap lets all drawing below stay in a 32 by 32 point square.
    const int side = static_cast<int>(std::floor(32 * ratio));
    QPixmap pm(side, side);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Puts the origin on the hot spot, which `triangle` relies on for its turns.
    p.translate(16, 16);
    if (direction == 0) {
        p.setPen(pan_pen(Qt::black));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(0, 0), 12.5, 12.5);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        // `axes` is read as bits, 1 for the vertical pair and 2 for the horizontal pair, so 3
        // draws all four triangles.
        if (axes & 1) {
            p.drawPath(triangle(9.5, 4.5, 8, 180));
            p.drawPath(triangle(9.5, 4.5, 8, 0));
        }
        if (axes & 2) {
            p.drawPath(triangle(9.5, 4.5, 8, 90));
            p.drawPath(triangle(9.5, 4.5, 8, 270));
        }
        p.drawEllipse(QPointF(0, 0), 1.9, 1.9);
    } else {
        // Indexed by direction - 1, clockwise from up: direction 1 turns the downward triangle by
        // 180, direction 3 by 270 to the right. `axes` plays no part in this branch.
        static const double turn[8] = {180, 225, 270, 315, 0, 45, 90, 135};
        p.setPen(pan_pen(Qt::white));
        p.setBrush(Qt::black);
        p.drawPath(triangle(12, 5.5, 10, turn[direction - 1]));
        p.drawEllipse(QPointF(0, 0), 2.6, 2.6);
    }
    // Finishes the drawing before the pixmap is handed out.
    p.end();
    return pm;
}

bool dump_pan_cursors(const QString& folder) {
    QDir().mkpath(folder);
    // A failed file does not stop the others. The result of `mkpath` is not looked at, since a
    // folder that could not be made shows up as failed saves.
    bool all = true;
    for (int a = 1; a <= 3; ++a)
        for (int d = 0; d <= 8; ++d)
            if (!draw_pan_cursor(d, a).save(folder + QStringLiteral("/pan_ax%1_%2.png").arg(a).arg(d))) all = false;
    return all;
}

bool text_scale_fits(const QVariantMap& fit, int scale, int scale_now) {
    if (scale <= 100) return true;
    // Without a measured rectangle there is nothing to hold the size against, so it is allowed.
    if (!fit.contains("w")) return true;
    const double now = scale_now > 0 ? scale_now : 100;
    const double w = fit.value("w").toDouble(), h = fit.value("h").toDouble();
    // The rectangle is in points of the current scale, so both sides are multiplied by 100 instead
    // of dividing. With 1440 by 800 measured at 125, scale 140 fits (95200 <= 100000 and 179200 <=
    // 180000), while 150 needs 102000 in height and does not. The 0.5 absorbs rounding.
    return scale * 680.0 <= h * now + 0.5 && scale * 1280.0 <= w * now + 0.5;
}

void end_process_now(const QByteArray& marker_path) {
    ::unlink(marker_path.constData());
    ::_exit(0);
}

QByteArray mailto_bytes(const QString& to, const QString& subject, const QString& body) {
    // Encoding turns "a b&c" into "a%20b%26c", so an ampersand in the text cannot begin a new
    // field. The recipient goes in as it is and must already be valid in an address.
    QByteArray out = "mailto:" + to.toUtf8() + "?subject=" + subject.toUtf8().toPercentEncoding();
    if (!body.isEmpty()) out += "&body=" + body.toUtf8().toPercentEncoding();
    return out;
}

}  // namespace quorvel

// --- Restart and reset ----------------------------------------------------------------------

bool Shell::startRestartedCopy() {
    // Refused before anything is saved or started, so a run in progress is left untouched.
    if (backend_.runner()->converting()) return false;
    backend_.settings()->saveConfig();
    backend_.queue()->saveQueue();

    QDir bundle(QCoreApplication::applicationDirPath());
    bool started = false;
    // Two levels above the executable's folder is the bundle itself when it lies in
    // Name.app/Contents/MacOS. There `open -n` is used, which starts a new instance although one
    // is running.
    if (bundle.cdUp() && bundle.cdUp() && bundle.dirName().endsWith(".app"))
        started = QProcess::startDetached("/usr/bin/open",
                                          {"-n", bundle.absolutePath(), "--args", "--reopen-app-settings"});
    else
        started = QProcess::startDetached(QCoreApplication::applicationFilePath(), {"--reopen-app-settings"});
    std::fprintf(stderr, "RESTART new copy %s\n", started ? "started" : "did NOT start");
    if (!started) return false;

    // Comes after the launch check, so that a failed restart leaves this copy working with its
    // check still running.
    backend_.runner()->stopBackgroundCheck();

    QCoreApplication* app = QCoreApplication::instance();
    // Delayed until control is back in the event loop, so the caller still gets its result.
    QTimer::singleShot(0, app, [] { QCoreApplication::exit(0); });

    // A process that ends at once leaves no run marker behind: the next start must not
    // offer a report of a crash that did not happen.
    const QByteArray marker = QFile::encodeName(quorvel::run_marker_path(dataDir()));
    static int ticks = 0;
    auto* watchdog = new QTimer(app);
    watchdog->setInterval(250);
    QObject::connect(watchdog, &QTimer::timeout, app, [marker] {
        // With a tick each 250 ms, the first five ask the loop to stop again and the sixth, after
        // about 1.5 s, ends the process. If the loop does stop, the timer goes with the
        // application object, its parent.
        if (ticks >= 5) {
            std::fprintf(stderr, "RESTART the event loop did not stop; ending the process\n");
            std::fflush(stderr);
            quorvel::end_process_now(marker);
        }
        ++ticks;
        // An open modal window may be what keeps the loop from ending, so these are closed before
        // the next request to exit.
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->isVisible() && w->modality() != Qt::NonModal) w->close();
        QCoreApplication::exit(0);
    });
    watchdog->start();
    return true;
}

QString Shell::factoryResetDataFolder() {
    const QString dir = QString::fromStdString(
        duzeza::app_data_dir(duzeza::env_appdata(), duzeza::running_on_windows(), duzeza::running_on_macos(), "quorvel"));
    if (!QFileInfo::exists(dir)) return {};
    // The folder is renamed beside itself and nothing is deleted. The new path is returned; an
    // empty string means either that there was no folder or that the rename failed.
    const QString aside = dir + "-reset-" + QDateTime::currentDateTime().toString("yyyy-MM-dd-HHmmss");
    return QDir().rename(dir, aside) ? aside : QString();
}

void Shell::devFactoryRestart() {}

bool Shell::textScaleFits(QObject* window, int scale) {
    if (scale <= 100) return true;
    return quorvel::text_scale_fits(backend_.fitRect(window), scale, backend_.settings()->textScaleNow());
}

// --- Cursors --------------------------------------------------------------------------------

void Shell::setPanCursor(int dir, int axes) {
    State& s = state_;
    if (dir < 0) {
        if (s.panActive) {
            QGuiApplication::restoreOverrideCursor();
            s.panActive = false;
        }
        return;
    }
    // Out-of-range values become the neutral picture and the vertical axis, which also keeps the
    // cache slot within 0 to 26.
    const int d = dir > 8 ? 0 : dir;
    const int a = (axes < 1 || axes > 3) ? 1 : axes;
    std::optional<QCursor>& slot = quorvel::pan_cache_slot(a, d);
    if (!slot) slot = QCursor(quorvel::draw_pan_cursor(d, a), 16, 16);
    // Only the first call pushes onto the override stack; later ones replace its top entry, so the
    // single restore on a negative `dir` is enough.
    if (s.panActive) {
        QGuiApplication::changeOverrideCursor(*slot);
    } else {
        QGuiApplication::setOverrideCursor(*slot);
        s.panActive = true;
    }
}

void Shell::setGrabCursor(bool on) {
    State& s = state_;
    // Repeated calls with the same value must do nothing: a second push would leave the hand
    // showing after one release, and an extra restore would pop another cursor's entry.
    if (on == s.grabActive) return;
    if (on)
        QGuiApplication::setOverrideCursor(QCursor(Qt::ClosedHandCursor));
    else
        QGuiApplication::restoreOverrideCursor();
    s.grabActive = on;
}

void Shell::setScrollDragCursor(bool on) {
    State& s = state_;
    if (on == s.scrollDragActive) return;
    if (on)
        QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    else
        QGuiApplication::restoreOverrideCursor();
    s.scrollDragActive = on;
}

bool Shell::dumpPanCursors(const QString& folder) { return quorvel::dump_pan_cursors(folder); }

QPointF Shell::cursorPos() { return QCursor::pos(); }

// --- Clipboard and outside links ------------------------------------------------------------

void Shell::copyText(const QString& text) {
    if (QClipboard* c = QGuiApplication::clipboard()) c->setText(text);
}

QString Shell::clipboardText() {
    QClipboard* c = QGuiApplication::clipboard();
    return c ? c->text() : QString();
}

void Shell::openMailTo(const QString& to, const QString& subject, const QString& body) {
    // The bytes are already percent-encoded, so they are parsed as an encoded address and not
    // encoded again.
    QDesktopServices::openUrl(QUrl::fromEncoded(quorvel::mailto_bytes(to, subject, body), QUrl::StrictMode));
}

QString Shell::devMailtoText(const QString& subject, const QString& body) {
    // Takes the same road as `openMailTo` but returns the final address as text without opening
    // it.
    return QUrl::fromEncoded(quorvel::mailto_bytes(supportEmail(), subject, body), QUrl::StrictMode)
        .toString(QUrl::FullyEncoded);
}

void Shell::openUrl(const QString& url) { QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode)); }

QString Shell::supportEmail() const { return QStringLiteral("support@quorvel.audio"); }

void Shell::devPointerY(double) {}
