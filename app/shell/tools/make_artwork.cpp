// Draws the application's artwork into a folder: the two application icons (dark and
// light, 256 by 256) and the two lockup documents (the emblem drawing as an embedded PNG
// and the product word as vector paths; the second adds the tagline, its letters as strokes). The same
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

// The tagline, in capitals drawn as strokes under the word: each letter a path on a cap
// height, its advance the letter's width.
constexpr const char* TAGLINE = "SESSIONS BETWEEN DAWS";

// One capital's strokes at x on the baseline b with cap height h; its width, or -1 for a
// letter this drawing does not have.
double capital(char c, double x, double b, double h, QByteArray& d) {
    auto n = [](double v) { return QByteArray::number(v, 'f', 1); };
    const double t = b - h, m = b - h / 2;
    auto M = [&](double px, double py) { d += "M" + n(px) + " " + n(py) + " "; };
    auto L = [&](double px, double py) { d += "L" + n(px) + " " + n(py) + " "; };
    auto A = [&](double rx, double ry, bool sweep, double px, double py) {
        d += "A" + n(rx) + " " + n(ry) + " 0 0 " + (sweep ? "1 " : "0 ") + n(px) + " " + n(py) + " ";
    };
    double w = 0.62 * h;
    switch (c) {
    case 'S':
        M(x + w, t);
        L(x + 0.3 * w, t);
        A(0.3 * w, h / 4, false, x + 0.3 * w, m);
        L(x + 0.7 * w, m);
        A(0.3 * w, h / 4, true, x + 0.7 * w, b);
        L(x, b);
        return w;
    case 'E':
        M(x + w, t); L(x, t); L(x, b); L(x + w, b); M(x, m); L(x + 0.8 * w, m);
        return w;
    case 'I':
        M(x, t); L(x, b);
        return 0;
    case 'O':
        w = 0.9 * h;
        M(x, m); A(w / 2, h / 2, true, x + w, m); A(w / 2, h / 2, true, x, m);
        return w;
    case 'N':
        w = 0.72 * h;
        M(x, b); L(x, t); L(x + w, b); L(x + w, t);
        return w;
    case 'B':
        M(x, b); L(x, t); L(x + 0.62 * w, t); A(0.38 * w, h / 4, true, x + 0.62 * w, m); L(x, m);
        M(x + 0.62 * w, m); A(0.38 * w, h / 4, true, x + 0.62 * w, b); L(x, b);
        return w;
    case 'T':
        M(x, t); L(x + w, t); M(x + w / 2, t); L(x + w / 2, b);
        return w;
    case 'W':
        w = 1.0 * h;
        M(x, t); L(x + 0.25 * w, b); L(x + 0.5 * w, t + 0.3 * h); L(x + 0.75 * w, b); L(x + w, t);
        return w;
    case 'D':
        w = 0.72 * h;
        M(x, t); L(x, b); L(x + 0.35 * w, b); A(0.65 * w, h / 2, false, x + 0.35 * w, t); L(x, t);
        return w;
    case 'A':
        w = 0.78 * h;
        M(x, b); L(x + w / 2, t); L(x + w, b); M(x + 0.22 * w, b - 0.32 * h); L(x + 0.78 * w, b - 0.32 * h);
        return w;
    default:
        return -1;
    }
}

QByteArray tagline_path() {
    const double h = 160, b = 1600, gap = 0.34 * h, space = 0.62 * h;
    QByteArray d;
    double x = 1380;
    for (const char* p = TAGLINE; *p; ++p) {
        if (*p == ' ') {
            x += space;
            continue;
        }
        const double w = capital(*p, x, b, h, d);
        if (w >= 0) x += w + gap;
    }
    return "<path id=\"tagline\" d=\"" + d.trimmed() + "\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"30\" "
                                                     "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n";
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
