// Draws the application's artwork into a folder: the two application icons (dark and
// light, 256 by 256) and the two lockup documents (the emblem drawing as an embedded PNG
// and the product word as vector paths; the second adds the tagline path). The same
// program always draws the same bytes.
//
//   make_artwork OUT_FOLDER
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <cstdio>

namespace {

// The emblem, in lockup units: a ring with a tail (the "q") and, apart from it above, the
// antenna: a stick with a ball on top, centred on x 575.
constexpr double EMBLEM_X = 0, EMBLEM_Y = 80, EMBLEM_W = 1162.6, EMBLEM_H = 1100;

QPainterPath emblem_path() {
    QPainterPath ring;
    ring.addEllipse(QPointF(581, 760), 400, 400);
    QPainterPath hole;
    hole.addEllipse(QPointF(581, 760), 230, 230);
    QPainterPath body = ring.subtracted(hole);
    QPainterPath tail;
    tail.addRoundedRect(QRectF(811, 760, 170, 420), 60, 60);
    body = body.united(tail);
    QPainterPath antenna;
    antenna.addEllipse(QPointF(575, 135), 55, 55);
    antenna.addRoundedRect(QRectF(552, 150, 46, 170), 20, 20);
    return body.united(antenna);
}

// The emblem drawn white on transparent at half the lockup's resolution.
QImage emblem_picture() {
    const double scale = 0.5;
    QImage img(qRound(EMBLEM_W * scale), qRound(EMBLEM_H * scale), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.translate(-EMBLEM_X, -EMBLEM_Y);
    p.fillPath(emblem_path(), Qt::white);
    return img;
}

QByteArray png_bytes(const QImage& img) {
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

// The product word as stroked paths: letters of radius 190 on a baseline at 1000.
QByteArray word_paths() {
    const double r = 190, top = 1000 - 2 * r, mid = 1000 - r;
    QByteArray d;
    auto num = [](double v) { return QByteArray::number(v, 'f', 1); };
    auto circle = [&](double cx) {
        d += "M" + num(cx - r) + " " + num(mid) + " a" + num(r) + " " + num(r) + " 0 1 0 " + num(2 * r) + " 0 a" +
             num(r) + " " + num(r) + " 0 1 0 " + num(-2 * r) + " 0 ";
    };
    double x = 1380;
    // q
    circle(x + r);
    d += "M" + num(x + 2 * r) + " " + num(top) + " V1220 ";
    x += 2 * r + 90;
    // u
    d += "M" + num(x) + " " + num(top) + " V" + num(mid) + " a" + num(r) + " " + num(r) + " 0 0 0 " + num(2 * r) +
         " 0 V" + num(top) + " M" + num(x + 2 * r) + " " + num(mid) + " V1000 ";
    x += 2 * r + 90;
    // o
    circle(x + r);
    x += 2 * r + 90;
    // r
    d += "M" + num(x) + " 1000 V" + num(top) + " M" + num(x) + " " + num(mid) + " a" + num(r) + " " + num(r) +
         " 0 0 1 " + num(r) + " " + num(-r) + " ";
    x += r + 90;
    // v
    d += "M" + num(x) + " " + num(top) + " L" + num(x + r) + " 1000 L" + num(x + 2 * r) + " " + num(top) + " ";
    x += 2 * r + 90;
    // e
    d += "M" + num(x) + " " + num(mid) + " H" + num(x + 2 * r) + " a" + num(r) + " " + num(r) + " 0 1 0 " +
         num(-r * 0.3) + " " + num(r * 0.75) + " ";
    x += 2 * r + 90;
    // l
    d += "M" + num(x) + " 240 V1000";
    return "<path d=\"" + d + "\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"110\" stroke-linecap=\"round\" "
                              "stroke-linejoin=\"round\"/>\n";
}

// The tagline as a row of blocks under the word.
QByteArray tagline_path() {
    QByteArray d;
    double x = 1380;
    const int widths[] = {120, 90, 150, 60, 130, 100, 0, 140, 80, 120, 0, 110, 150, 70};
    for (int w : widths) {
        if (w == 0) {
            x += 90;
            continue;
        }
        d += "M" + QByteArray::number(x) + " 1480 h" + QByteArray::number(w) + " v140 h-" + QByteArray::number(w) +
             " Z ";
        x += w + 40;
    }
    return "<path id=\"tagline\" d=\"" + d.trimmed() + "\" fill=\"#ffffff\"/>\n";
}

QByteArray lockup_document(bool tagline) {
    const QByteArray height = tagline ? "1780" : "1270";
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 4707.3 " +
                     height + "\" width=\"4707.3\" height=\"" + height + "\">\n";
    doc += "<image href=\"data:image/png;base64," + png_bytes(emblem_picture()).toBase64() + "\" x=\"0\" y=\"80\" " +
           "width=\"1162.6\" height=\"1100\"/>\n";
    doc += word_paths();
    if (tagline) doc += tagline_path();
    doc += "</svg>\n";
    return doc;
}

// The icon: a rounded tile with the emblem on it.
QImage icon(const QColor& tile, const QColor& ink) {
    QImage img(256, 256, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath t;
    t.addRoundedRect(QRectF(8, 8, 240, 240), 54, 54);
    p.fillPath(t, tile);
    const double s = 176.0 / EMBLEM_H;
    p.translate(128 - (EMBLEM_X + EMBLEM_W / 2) * s, 128 - (EMBLEM_Y + EMBLEM_H / 2) * s);
    p.scale(s, s);
    p.fillPath(emblem_path(), ink);
    return img;
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_artwork OUT_FOLDER\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(out + "/logos")) {
        std::fprintf(stderr, "make_artwork: cannot make %s/logos\n", argv[1]);
        return 1;
    }
    bool ok = write(out + "/icon-256.png", png_bytes(icon(QColor("#1d1d24"), QColor("#e6e6ea")))) &&
              write(out + "/icon-light-256.png", png_bytes(icon(QColor("#f2f2f5"), QColor("#24242c")))) &&
              write(out + "/logos/quorvel-lockup.svg", lockup_document(false)) &&
              write(out + "/logos/quorvel-lockup-tagline.svg", lockup_document(true));
    if (!ok) std::fprintf(stderr, "make_artwork: cannot write into %s\n", argv[1]);
    return ok ? 0 : 1;
}
