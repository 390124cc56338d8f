#pragma once
// The few system services the application takes from the platform beyond Qt: every mouse
// press inside the application, knowing that it is about to lose the front, the main
// window's zoom button, and user notifications. The shipped build has them from the
// macOS frameworks; this build carries its own layer of the same functions, called only
// where the platform integration is macOS's ("cocoa").
#include <QString>
#include <functional>

class QWindow;

// Every left or right press in the application, at its global position measured from the
// top left of the primary screen. Installed once; later calls keep the first callable.
void zud_mac_watch_presses(std::function<void(double x, double y)> on_press);
// Follows the application giving up and taking back the front; once per process.
void zud_mac_watch_activation();
// True from the notice that the application is giving up the front until it takes it
// back, or while it is not the active application.
bool zud_mac_app_leaving();
// Takes over the window's zoom button so that it calls the action.
void zud_mac_take_zoom_button(QWindow* window, std::function<void()> action);
// Asks once for permission to show notifications.
void zud_mac_notify_ask();
// Posts a notification; false when no notification centre is available (nothing is posted
// and neither action is ever called).
bool zud_mac_notify(const QString& title, const QString& body, std::function<void()> on_click,
                    std::function<void()> on_refused);

namespace quorvel {

// Verifies an ECDSA P-256 signature (X9.62 DER over SHA-256 of the message) with a public
// key given as its 64 bytes X and Y; false for a key of any other length or one not on the
// curve, and for a signature that does not verify.
bool verify_p256(const QByteArray& key, const QByteArray& message, const QByteArray& signature);
// Whether this build can verify update signatures.
bool can_verify_updates();

}  // namespace quorvel
