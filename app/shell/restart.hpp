#pragma once
// Restarting in place, the data reset, the text-size fit, the application's cursors and the
// mail address form.
#include <QByteArray>
#include <QPixmap>
#include <QString>
#include <QVariantMap>

namespace quorvel {

// The pan cursor of a direction (0 none yet, 1-8 up, up-right ... up-left) for axes 1
// (vertical), 2 (horizontal) or 3 (both), 32 by 32 points with its hot spot in the centre.
QPixmap draw_pan_cursor(int direction, int axes);
// Every pan cursor as "pan_ax<axes>_<direction>.png" in the folder (made when missing);
// true when all 27 files were written.
bool dump_pan_cursors(const QString& folder);

// Whether a text size (percent) still fits: the fitting rectangle of the window's screen,
// measured at 100 %, must hold 1280 by 680 points enlarged by the scale.
bool text_scale_fits(const QVariantMap& fit, int scale, int scale_now);

// Ends the process at once with status 0, without any clean-up, after removing the run
// marker (so the next start does not take the end for a crash).
[[noreturn]] void end_process_now(const QByteArray& marker_path);

// "mailto:" + recipient + "?subject=" + subject and, when not empty, "&body=" + body, both
// percent-encoded except ASCII letters, digits and "-._~".
QByteArray mailto_bytes(const QString& to, const QString& subject, const QString& body);

}  // namespace quorvel
