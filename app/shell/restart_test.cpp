// Restart and reset, the text-size fit, the pan, grab and scroll-drag cursors, the
// clipboard and the mail address form.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "app/backend/backend.hpp"
#include "app/shell/shell.hpp"
#include "app/shell/restart.hpp"
#include "app/testing/testing.hpp"

// Where a test needs a Shell, the order of the three locals matters: the TempHome comes first so
// that the Backend works in a throwaway home, and the Shell comes last because it keeps a
// reference to the Backend and must be destroyed before it.
class RestartTest : public QObject {
    Q_OBJECT
private slots:
    void textSizeFit() {
        struct Case {
            int scale, now, w, h;
            bool fits;
        };
        // The rows fit a window of 1280 by 680 at scale 100. Going from 100 to 125 needs 1280 *
        // 1.25 = 1600 by 680 * 1.25 = 850, and one pixel less on either side fails. With 125
        // already in force the screen is measured in scaled units, so 1280 by 680 is enough. A
        // current scale of 0 or -5 counts as 100, which gives 1920 by 1020 for 150.
        const Case cases[] = {
            {100, 100, 10, 10, true},    {125, 100, 1600, 850, true},  {125, 100, 1599, 850, false},
            {125, 100, 1600, 849, false}, {125, 125, 1280, 680, true},  {150, 0, 1920, 1020, true},
            {150, -5, 1919, 1020, false},
        };
        for (const Case& c : cases)
            QCOMPARE(quorvel::text_scale_fits({{"x", 0}, {"y", 0}, {"w", c.w}, {"h", c.h}}, c.scale, c.now), c.fits);
        QVERIFY(quorvel::text_scale_fits({}, 150, 100));  // no screen: nothing to measure against
    }

    void panCursors() {
        testing_support::TempHome home;
        Backend b;
        Shell shell(b);
        // This wait cursor stands for an override pushed by other code. The pan cursor has to sit
        // on top of it and uncover it again when it ends.
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        shell.setPanCursor(3, 1);
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BitmapCursor);
        const QImage first = QGuiApplication::overrideCursor()->pixmap().toImage();
        shell.setPanCursor(5, 1);  // changed in place
        QVERIFY(QGuiApplication::overrideCursor()->pixmap().toImage() != first);
        // Direction -1 ends panning and takes the pan cursor off the override stack.
        shell.setPanCursor(-1, 0);
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        shell.setPanCursor(-1, 0);  // nothing left of ours to restore
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        shell.setPanCursor(12, 7);  // out of range: direction 0, axes 1
        QCOMPARE(QGuiApplication::overrideCursor()->pixmap().toImage(), quorvel::draw_pan_cursor(0, 1).toImage());
        // The hot spot is the centre of the 32 by 32 image.
        QCOMPARE(QGuiApplication::overrideCursor()->hotSpot(), QPoint(16, 16));
        shell.setPanCursor(-1, 0);
        // The test pops its own wait cursor. A null override after that proves that the pan calls
        // left no entry behind, which would otherwise leak into later tests, as the stack belongs
        // to the whole application.
        QGuiApplication::restoreOverrideCursor();
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    }

    void panCursorDrawing() {
        auto alpha = [](const QImage& img, int x, int y) { return qAlpha(img.pixel(x, y)); };
        // Both conditions are needed: a fully transparent black pixel has gray 0 and would pass
        // for ink if alpha were not tested as well.
        auto dark = [](const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 60 && qAlpha(img.pixel(x, y)) > 200; };
        const QImage vertical = quorvel::draw_pan_cursor(0, 1).toImage();
        // The second argument works as a set of bits: 1 draws the vertical triangles, 2 the
        // horizontal ones and 3 both.
        const QImage both = quorvel::draw_pan_cursor(0, 3).toImage();
        QCOMPARE(vertical.size(), QSize(32, 32));
        QVERIFY(dark(vertical, 16, 16));       // the centre dot
        QVERIFY(dark(vertical, 16, 9));        // the upward triangle
        QVERIFY(!dark(vertical, 23, 16));      // no sideways triangle
        QVERIFY(dark(both, 23, 16));
        QCOMPARE(alpha(vertical, 1, 1), 0);    // outside the circle
        // With a direction given, the ink lies on that side and the opposite side stays
        // transparent: direction 1 is up, direction 3 is right.
        const QImage up = quorvel::draw_pan_cursor(1, 1).toImage();
        QVERIFY(dark(up, 16, 7));
        QCOMPARE(alpha(up, 16, 26), 0);
        const QImage right = quorvel::draw_pan_cursor(3, 2).toImage();
        QVERIFY(dark(right, 25, 16));
        QCOMPARE(alpha(right, 6, 16), 0);

        QTemporaryDir out;
        // The "pan" folder does not exist yet, so the dump has to create it.
        QVERIFY(quorvel::dump_pan_cursors(out.path() + "/pan"));
        QCOMPARE(QDir(out.path() + "/pan").entryList(QDir::Files).size(), 27);
        // A plain file where the folder should go makes the dump fail, and it must report that by
        // returning false.
        QFile blocker(out.path() + "/file");
        blocker.open(QIODevice::WriteOnly);
        blocker.close();
        QVERIFY(!quorvel::dump_pan_cursors(out.path() + "/file"));
    }

    void grabAndScrollDragCursors() {
        testing_support::TempHome home;
        Backend b;
        Shell shell(b);
        shell.setGrabCursor(true);
        // The repeated call must not push a second closed hand, or the single release further down
        // would leave one on the stack.
        shell.setGrabCursor(true);
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);
        // The scroll-drag cursor stacks above the grab cursor, so the two are released in the
        // reverse order of their setting.
        shell.setScrollDragCursor(true);
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
        shell.setScrollDragCursor(false);
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);
        shell.setGrabCursor(false);
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
        shell.setGrabCursor(false);
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    }

    void mailAddress() {
        // An empty body leaves the whole body parameter out of the address.
        QCOMPARE(quorvel::mailto_bytes("help@quorvel.audio", "Hello world", ""),
                 QByteArray("mailto:help@quorvel.audio?subject=Hello%20world"));
        // Letters, digits and - . _ ~ pass unchanged. Other bytes are escaped one by one, so the
        // newline becomes %0A and the two UTF-8 bytes C3 A9 become %C3%A9.
        QCOMPARE(quorvel::mailto_bytes("a@b.c", "x-y_z.~", "line 1\nl\xC3\xA9 & =?"),
                 QByteArray("mailto:a@b.c?subject=x-y_z.~&body=line%201%0Al%C3%A9%20%26%20%3D%3F"));
        testing_support::TempHome home;
        Backend b;
        Shell shell(b);
        QCOMPARE(shell.devMailtoText("Hi there", ""), "mailto:" + shell.supportEmail() + "?subject=Hi%20there");
    }

    void clipboard() {
        testing_support::TempHome home;
        Backend b;
        Shell shell(b);
        shell.copyText("/a/session.zud");
        QCOMPARE(shell.clipboardText(), QString("/a/session.zud"));
    }

    void dataReset() {
        testing_support::TempHome home;
        Backend b;
        Shell shell(b);
        const QString dir = b.appDataDir();
        QVERIFY(QFileInfo(dir).isDir());
        const QString aside = shell.factoryResetDataFolder();
        // The path is escaped because it can hold characters with a meaning in a pattern, such as
        // the dot of ".config". After it come a date and six digits, and the name found is printed
        // if the match fails.
        QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(dir) + "-reset-\\d{4}-\\d\\d-\\d\\d-\\d{6}$")
                     .match(aside)
                     .hasMatch(),
                 qPrintable(aside));
        QVERIFY(QFileInfo(aside + "/quorvel.cfg").isFile());
        // The folder is moved, not copied, so the old path is gone.
        QVERIFY(!QFileInfo::exists(dir));
        // With no data folder left to move, a second reset returns an empty path.
        QVERIFY(shell.factoryResetDataFolder().isEmpty());
    }

    void noRestartDuringARun() {
        testing_support::TempHome home;
        Backend b;
        Shell shell(b);
        // A run is simulated through the flag alone, as a restart in the middle of a conversion
        // must be refused.
        b.runner()->setConvertingForTest(true);
        QVERIFY(!shell.startRestartedCopy());
        b.runner()->setConvertingForTest(false);
    }
};

QUORVEL_TEST(RestartTest);
#include "restart_test.moc"
