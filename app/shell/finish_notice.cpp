// Finish notices: when a run ends, the main window asks for attention when it is not the
// active one, and a notice with the run's outcome is posted (the system's notification
// centre on macOS, else the balloon of a tray icon).
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QSystemTrayIcon>
#include <QWindow>

#include "app/platform/platform.hpp"
#include "app/backend/backend.hpp"
#include "app/shell/shell.hpp"
#include "app/shell/single_instance.hpp"

void Shell::notifyIfAway() {
    if (!backend_.settings()->notifyFinish()) return;
    if (QWindow* w = quorvel::findMainWindow(); w && !w->isActive()) w->alert(0);
    const QString said = backend_.runner()->progressText();
    notifySay("quorvel", said.isEmpty() ? QStringLiteral("The run has finished.") : said);
}

bool Shell::canNotify() {
    if (QGuiApplication::platformName() == QLatin1String("cocoa")) return true;
    return qobject_cast<QApplication*>(QCoreApplication::instance()) && QSystemTrayIcon::isSystemTrayAvailable();
}

void Shell::notifySay(const QString& title, const QString& body) {
    auto forward = [] { quorvel::bring_forward(quorvel::findMainWindow()); };
    if (QGuiApplication::platformName() == QLatin1String("cocoa")) {
        auto refused = [this] {
            emit backend_.queue()->queueNotice("Notifications for quorvel are off in System Settings > Notifications.");
        };
        if (zud_mac_notify(title, body, forward, refused)) return;
    }
    // The tray needs a widgets application and a system tray.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    State& s = state_;
    if (!s.tray) {
        s.tray = new QSystemTrayIcon(QIcon(":/icon-256.png"), this);
        s.tray->setToolTip("quorvel");
        connect(s.tray, &QSystemTrayIcon::messageClicked, this, &Shell::raiseWindow);
        connect(s.tray, &QSystemTrayIcon::activated, this, [forward](QSystemTrayIcon::ActivationReason) { forward(); });
    }
    if (!s.tray->isVisible()) s.tray->show();
    s.tray->showMessage(title, body, QSystemTrayIcon::Information, 10000);
}

void Shell::showNotificationsOnNotice() {
    notifySay("quorvel", "Notifications are on. A message like this appears when a run finishes.");
}
