// The computed pictures: the wash and its dither, the lockup with its tile, emblem and
// antenna colours, the tagline lockup and the application icon.
#include <QImage>
#include <QTest>
#include <cmath>

#include "app/shell/image_providers.hpp"
#include "app/testing/testing.hpp"

namespace {

QRgb pixel(const QImage& img, int x, int y) { return img.pixel(x, y); }

// The tolerance is inclusive: with 2, channel values 30 and 32 still match.
bool near(int a, int b, int tolerance) { return std::abs(a - b) <= tolerance; }

// Every clearly opaque pixel in the rectangle, unpremultiplied, has the colour.
bool opaque_pixels_are(const QImage& img, const QRect& area, QColor c, int* count = nullptr) {
    // Straight alpha is needed for the comparison: in a premultiplied format a translucent pixel's
    // channels would be scaled down by its alpha.
    const QImage plain = img.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = plain.pixel(x, y);
            // Softened edge pixels are skipped, so an area with no opaque pixel also passes, with
            // a count of 0. Callers that need something to be drawn there check `count`, which is
            // written only on success.
            if (qAlpha(p) < 250) continue;
            ++n;
            if (!near(qRed(p), c.red(), 2) || !near(qGreen(p), c.green(), 2) || !near(qBlue(p), c.blue(), 2)) return false;
        }
    if (count) *count = n;
    return true;
}

}  // namespace

class ImageProvidersTest : public QObject {
    Q_OBJECT
private slots:
    void washSizes() {
        // Four fields are one short of width, height, two colours and strength, and give a null
        // image. A field that is present but unreadable still gives a picture, as the cases below
        // show.
        QVERIFY(quorvel::wash_image("10/10/000000/ffffff").isNull());
        struct Case {
            const char* id;
            QSize size;
        };
        // Sides are held between 1 and 8000: 0 and "abc" become 1, 9000 becomes 8000. A number too
        // large for an int counts as unreadable, so 99999999999 gives 1 and not 8000.
        const Case cases[] = {
            {"0/3/000000/ffffff/0.5", {1, 3}},      {"abc/3/000000/ffffff/0.5", {1, 3}},
            {"9000/2/000000/ffffff/0.5", {8000, 2}}, {"4/99999999999/000000/ffffff/1", {4, 1}},
            {"40/30/zz/ffffff/x", {40, 30}},
        };
        for (const Case& c : cases) QCOMPARE(quorvel::wash_image(c.id).size(), c.size);
        QImage provided;
        QSize size;
        quorvel::WashImageProvider provider;
        // The wash takes its size from the identifier alone: the requested 100 by 100 is ignored
        // and 7 by 5 is reported through `size`.
        provided = provider.requestImage("7/5/101010/202020/1", &size, QSize(100, 100));
        QCOMPARE(size, QSize(7, 5));
    }

    void washTintAndDither() {
        // Strength 0 leaves the first colour everywhere; the tolerance of 1 is the room the dither
        // may take. The steps of 9 and 7 sample rows and columns all over the picture.
        const QImage plain = quorvel::wash_image("64/100/204060/e0c0a0/0");
        for (int y = 0; y < 100; y += 9)
            for (int x = 0; x < 64; x += 7) {
                const QRgb p = pixel(plain, x, y);
                QVERIFY(near(qRed(p), 0x20, 1) && near(qGreen(p), 0x40, 1) && near(qBlue(p), 0x60, 1));
            }
        // At strength 1 the top row has the second colour and the bottom row has come back to the
        // first, so red falls from 0xe0 to 0x20 on the way down and row 20 must be redder than row
        // 40.
        const QImage tinted = quorvel::wash_image("64/100/204060/e0c0a0/1");
        const QRgb top = pixel(tinted, 10, 0), bottom = pixel(tinted, 10, 99);
        QVERIFY(near(qRed(top), 0xe0, 1) && near(qGreen(top), 0xc0, 1) && near(qBlue(top), 0xa0, 1));
        QVERIFY(near(qRed(bottom), 0x20, 2) && near(qBlue(bottom), 0x60, 2));
        QVERIFY(qRed(pixel(tinted, 10, 20)) > qRed(pixel(tinted, 10, 40)));
        QCOMPARE(quorvel::wash_image("64/100/204060/e0c0a0/1"), tinted);  // the dither starts afresh
        QVERIFY(quorvel::wash_image("8/8/000000/000000/0").hasAlphaChannel() == false);
    }

    void lockupMeasures() {
        QVERIFY(std::abs(quorvel::lockup_aspect() - 4707.3 / 1270) < 1e-9);
        QVERIFY(std::abs(quorvel::lockup_tag_ratio() - 1780.0 / 1270) < 1e-9);
    }

    void plainLockup() {
        // "zzz" is no colour, so the default ink #e6e6ea is used, and without a size the height is
        // 128. The width follows from the aspect: 128 * 3.7065 + 0.5 is cut to 474.
        const QImage unsized = quorvel::lockup_image("zzz", QSize());
        QCOMPARE(unsized.height(), 128);
        QCOMPARE(unsized.width(), static_cast<int>(128 * quorvel::lockup_aspect() + 0.5));
        int opaque = 0;
        QVERIFY(opaque_pixels_are(unsized, unsized.rect(), QColor("#e6e6ea"), &opaque));
        QVERIFY(opaque > 500);

        // A width of 0 counts as not given and follows from the height.
        const QImage red = quorvel::lockup_image("ff0000", QSize(0, 254));
        QCOMPARE(red.height(), 254);
        QVERIFY(opaque_pixels_are(red, red.rect(), Qt::red));
        // Anything other than the word "tile" in the second field gives the plain lockup, even
        // with all six values after it; so does "tile" with only five values.
        QCOMPARE(quorvel::lockup_image("ff0000/notile/1/2/3/4/5/6", QSize(0, 254)), red);
        QCOMPARE(quorvel::lockup_image("ff0000/tile/1/2/3/4/5", QSize(0, 254)), red);

        // The emblem drawing is drawn too: its ring sits left of the word.
        int ring = 0;
        QVERIFY(opaque_pixels_are(red, QRect(36, 150, 160, 20), Qt::red, &ring));
        QVERIFY(ring > 0);
    }

    void lockupWithTile() {
        // Height 254: 0.2 pixels per unit. The tile covers the "o" of the word.
        const QSize size(0, 254);
        const QString base = "ff0000/tile/0000ff/FF0000/2600/620/600/0.2";
        const QImage tiled = quorvel::lockup_image(base, size);
        // Tile from x 2300 to 2900 units, y 320 to 920: pixels 460..580, 64..184.
        const QRect inside(470, 74, 100, 100);
        // The rectangle stays 10 pixels inside the tile's edges, so each pixel in it must be fully
        // opaque.
        const QImage plain = tiled.convertToFormat(QImage::Format_ARGB32);
        int blue = 0, red = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QRgb p = plain.pixel(x, y);
                QCOMPARE(qAlpha(p), 255);
                // Only nearly pure colours are counted; blends along the drawn edges fall into
                // neither count.
                if (qBlue(p) > 250 && qRed(p) < 5) ++blue;
                if (qRed(p) > 250 && qBlue(p) < 5) ++red;
            }
        QVERIFY(blue > 1000);  // the tile colour
        QVERIFY(red > 100);    // the lockup drawn in the art colour (the ink, given in capitals)

        // No emblem colour: nothing left of the tile's centre changes.
        const QImage withEmpty = quorvel::lockup_image(base + "/", size);
        // The trailing slash adds an emblem field that is present but empty, which must act like a
        // missing one.
        QCOMPARE(withEmpty, tiled);
        // An emblem colour repaints the lockup left of the tile's centre only.
        const QImage green = quorvel::lockup_image(base + "/00ff00", size);
        // The tile's centre is at pixel 2600 * 0.2 = 520. The two areas stop short of the tile's
        // own 460 to 580, so its colours cannot disturb the check.
        QVERIFY(opaque_pixels_are(green, QRect(0, 0, 400, 254), Qt::green));
        QVERIFY(opaque_pixels_are(green, QRect(600, 0, green.width() - 600, 254), Qt::red));
    }

    void antennaColour() {
        const QSize size(0, 254);
        const QString base = "ff0000/tile/0000ff/ff0000/2600/620/600/0.2/";
        const QImage before = quorvel::lockup_image(base, size);
        // The base ends in a slash, so the appended "/ffff00" leaves the emblem field empty and
        // fills the antenna field after it.
        const QImage after = quorvel::lockup_image(base + "/ffff00", size);
        // The ball and stick around x 575, y 80 to 320 units: pixels 115, 16 to 64.
        int antenna = 0;
        QVERIFY(opaque_pixels_are(after, QRect(105, 14, 20, 50), Qt::yellow, &antenna));
        QVERIFY(antenna > 100);
        // Guards against an empty proof: without the antenna field, opaque pixels of another
        // colour must be found here.
        QVERIFY(!opaque_pixels_are(before, QRect(105, 14, 20, 50), Qt::yellow));
        // The ring below keeps the ink.
        QVERIFY(opaque_pixels_are(after, QRect(36, 80, 200, 170), Qt::red));
        QVERIFY(after != before);
        // A tile over the antenna leaves no pixel to start from: nothing changes.
        const QString covered = "ff0000/tile/0000ff/ff0000/575/135/400/0.1/";
        // This tile spans 375 to 775 units across and -65 to 335 down, which is pixels 75 to 155
        // and -13 to 67, so it hides the whole antenna.
        QCOMPARE(quorvel::lockup_image(covered + "/ffff00", size), quorvel::lockup_image(covered, size));
    }

    void taglineLockup() {
        const QImage tag = quorvel::lockup_tag_image("00ff00/ff0000", QSize());
        QCOMPARE(tag.height(), 256);
        // The lockup part is 256 / 1.4016 = 182.65 pixels high, and its aspect gives a width of
        // 677.
        QCOMPARE(tag.width(),
                 static_cast<int>(256 / quorvel::lockup_tag_ratio() * quorvel::lockup_aspect() + 0.5));
        const int lockupHeight = static_cast<int>(std::round(256 / quorvel::lockup_tag_ratio()));
        int green = 0, red = 0;
        // The first colour paints the tagline and the second the lockup above it. With the lockup
        // 183 pixels high, rows 188 to 255 are checked for green and rows 0 to 152 for red,
        // leaving out the zone where the two meet.
        QVERIFY(opaque_pixels_are(tag, QRect(0, lockupHeight + 5, tag.width(), 256 - lockupHeight - 5), Qt::green, &green));
        QVERIFY(opaque_pixels_are(tag, QRect(0, 0, tag.width(), lockupHeight - 30), Qt::red, &red));
        QVERIFY(green > 100);
        QVERIFY(red > 100);
        quorvel::LockupImageProvider provider(true);
        QSize size;
        // With both sides given the picture has exactly that size, even when it does not match the
        // lockup's proportions.
        provider.requestImage("x/y", &size, QSize(400, 100));
        QCOMPARE(size, QSize(400, 100));
    }

    void applicationIcon() {
        const QImage light = quorvel::app_icon_image("light", QSize(64, 64));
        QCOMPARE(light.size(), QSize(64, 64));
        QCOMPARE(light, quorvel::halve_to(QImage(":/icon-light-256.png"), QSize(64, 64)));
        // A missing side is taken from the other one; with neither the icon is 256 pixels, and
        // larger requests stop at 1024.
        QCOMPARE(quorvel::app_icon_image("light", QSize(300, 0)).size(), QSize(300, 300));
        QCOMPARE(quorvel::app_icon_image("", QSize()).size(), QSize(256, 256));
        QCOMPARE(quorvel::app_icon_image("dark", QSize(2000, 5000)).size(), QSize(1024, 1024));
        QVERIFY(quorvel::app_icon_image("dark", QSize(64, 64)) != light);
        // One halving to 128 by 128 still covers the target; the next would give 64, below the
        // width of 100, so the last step scales straight to 100 by 30. The pixels are never set,
        // as only the size matters.
        QCOMPARE(quorvel::halve_to(QImage(256, 256, QImage::Format_RGB32), QSize(100, 30)).size(), QSize(100, 30));
    }
};

QUORVEL_TEST(ImageProvidersTest);
#include "image_providers_test.moc"
