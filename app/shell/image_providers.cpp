/*
 * Draws the pictures the interface asks for by id: the lockup in chosen colours, with or without
 * its tagline, a noisy colour wash, and the application icon. An id is a row of fields split at
 * slashes, which the drawing functions parse before they build a `QImage`; the provider classes
 * only pass the request on and report the size. The lockup pictures start from SVG resources whose
 * view boxes give the proportions, and positions on them are counted in units of 1/1270 of the
 * lockup's height. Only constants outlive a call, so each request is drawn afresh.
 */
#include "app/shell/image_providers.hpp"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "app/shell/shell.hpp"

namespace quorvel {

namespace {

const char* const LOCKUP = ":/logos/quorvel-lockup.svg";
const char* const LOCKUP_TAGLINE = ":/logos/quorvel-lockup-tagline.svg";

// An empty array stands for a resource that cannot be opened; callers test for that instead of an
// error.
QByteArray resource(const char* path) {
    QFile f(QString::fromLatin1(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct ViewBox {
    bool found = false;
    double width = 0;
    double height = 0;
};

// The four numbers must be separated by white space. The first two, the origin, are matched but
// not kept: "0 0 4000 1000" gives width 4000 and height 1000.
ViewBox view_box(const QString& head) {
    static const QRegularExpression re(R"re(viewBox="\s*([-0-9.]+)\s+([-0-9.]+)\s+([0-9.]+)\s+([0-9.]+))re");
    const QRegularExpressionMatch m = re.match(head);
    ViewBox v;
    if (!m.hasMatch()) return v;
    v.found = true;
    v.width = m.captured(3).toDouble();
    v.height = m.captured(4).toDouble();
    return v;
}

// Only the first 600 bytes are searched, so the view box has to stand near the start of the
// document.
ViewBox view_box_of(const QByteArray& doc) { return view_box(QString::fromLatin1(doc.left(600))); }

// The field is hex digits without the "#", which is added here; an empty or malformed field gives
// the fallback.
QColor colour(const QString& field, const QColor& fallback) {
    const QColor c = QColor::fromString(QString("#" + field));
    return c.isValid() ? c : fallback;
}

const QColor INK_FALLBACK(0xe6, 0xe6, 0xea);
const QColor TAG_FALLBACK(0xa3, 0xa3, 0xab);

// Half away from zero.
int round_away(double v) { return static_cast<int>(std::round(v)); }

// A side asked for, or 0 when not given.
int asked_side(int v) { return v >= 1 ? v : 0; }

// SourceIn keeps the alpha already in the image and replaces its colour, so shapes keep their soft
// edges.
void fill_source_in(QImage& img, const QColor& c) {
    QPainter p(&img);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(img.rect(), c);
}

QImage render_svg(const QByteArray& doc, const QSize& size) {
    QBuffer buf;
    buf.setData(doc);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf, "svg");
    // The drawing is stretched to exactly this size, so callers must work out the proportions
    // themselves.
    reader.setScaledSize(size);
    QImage img = reader.read();
    return img.isNull() ? img : img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The lockup drawn in one colour at the asked-for size.
QImage ink_rendering(const QString& ink_field, const QSize& asked) {
    QByteArray doc = resource(LOCKUP);
    const double aspect = lockup_aspect();
    if (doc.isEmpty() || aspect <= 0) return {};

    // A missing side follows from the other through the aspect. With aspect 4, no size at all
    // gives 512 by 128, and a width of 400 alone gives a height of 100. The limits are applied
    // afterwards, so an extreme request can lose its proportions.
    int w = asked_side(asked.width()), h = asked_side(asked.height());
    if (!w) w = static_cast<int>((h ? h : 128) * aspect + 0.5);
    if (!h) h = static_cast<int>(w / aspect + 0.5);
    w = std::clamp(w, 1, 8000);
    h = std::clamp(h, 1, 4000);

    // The PNG embedded in the SVG is cut out of the text, so that the SVG renderer draws only the
    // rest and the emblem can be shrunk by `halve_to` and drawn on top. If the pattern does not
    // match, the text is rendered whole.
    QString text = QString::fromUtf8(doc);
    static const QRegularExpression emblem_re(
        R"re(<image\s+href="data:image/png;base64,([A-Za-z0-9+/=]+)"\s+x="([-0-9.]+)"\s+y="([-0-9.]+)"\s+width="([0-9.]+)"\s+height="([0-9.]+)"\s*/>)re");
    const QRegularExpressionMatch m = emblem_re.match(text);
    QImage emblem;
    double ex = 0, ey = 0, ew = 0, eh = 0;
    if (m.hasMatch()) {
        emblem = QImage::fromData(QByteArray::fromBase64(m.captured(1).toLatin1()), "PNG");
        ex = m.captured(2).toDouble();
        ey = m.captured(3).toDouble();
        ew = m.captured(4).toDouble();
        eh = m.captured(5).toDouble();
        text.remove(m.capturedStart(0), m.capturedLength(0));
    }

    QImage img = render_svg(text.toUtf8(), QSize(w, h));
    // A failed rendering becomes a transparent canvas, so the emblem can still be drawn.
    if (img.isNull()) {
        img = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
    }

    if (!emblem.isNull()) {
        ViewBox vb = view_box_of(doc);
        const double v = (vb.found && vb.height > 0) ? vb.height : 1;
        // `aspect * v` is the view box's width, so `sx` and `sy` are pixels per unit. They differ
        // when the asked-for size does not have the lockup's proportions.
        const double sx = w / (aspect * v), sy = h / v;
        const QRectF target(ex * sx, ey * sy, ew * sx, eh * sy);
        const QSize to(std::max(1, round_away(ew * sx)), std::max(1, round_away(eh * sy)));
        QPainter p(&img);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, halve_to(emblem, to));
    }
    // Tinting comes last so that the emblem and the rest get the same ink; of both, only the alpha
    // survives.
    fill_source_in(img, colour(ink_field, INK_FALLBACK));
    return img;
}

// The emblem's antenna in colour c: the shape reached from a seed column, outside the tile.
void recolour_antenna(QImage& p, const QImage& mask, const QColor& c, double k) {
    const int w = p.width(), h = p.height();
    const int x0 = std::clamp(round_away(575 * k), 0, w - 1);
    const int y0 = std::max(0, round_away(70 * k));
    const int y1 = std::min(h, round_away(200 * k) + 1);
    if (y0 >= y1) return;
    auto alpha = [](const QImage& img, int x, int y) { return qAlpha(reinterpret_cast<const QRgb*>(img.constScanLine(y))[x]); };
    // A pixel belongs to the shape when it is at least faintly visible (alpha 13 of 255) and less
    // than half covered by the tile.
    auto qualifies = [&](int x, int y) { return alpha(p, x, y) >= 13 && alpha(mask, x, y) < 128; };

    int seed = -1;
    for (int y = y0; y < y1; ++y)
        if (qualifies(x0, y)) {
            seed = y;
            break;
        }
    if (seed < 0) return;

    std::vector<std::uint8_t> marked(static_cast<std::size_t>(w) * h, 0);
    std::vector<std::pair<int, int>> todo{{x0, seed}};
    marked[static_cast<std::size_t>(seed) * w + x0] = 1;
    // A flood fill over the four direct neighbours, with its own stack instead of recursion.
    // Pixels are marked when pushed, so none is pushed twice.
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        const int nx[4] = {x - 1, x + 1, x, x};
        const int ny[4] = {y, y, y - 1, y + 1};
        for (int i = 0; i < 4; ++i) {
            if (nx[i] < 0 || ny[i] < 0 || nx[i] >= w || ny[i] >= h) continue;
            std::uint8_t& m = marked[static_cast<std::size_t>(ny[i]) * w + nx[i]];
            if (m || !qualifies(nx[i], ny[i])) continue;
            m = 1;
            todo.emplace_back(nx[i], ny[i]);
        }
    }

    // Marked pixels grown by 2 in each direction.
    std::vector<std::uint8_t> across(marked.size(), 0), near(marked.size(), 0);
    // Growing along rows and then along columns covers a 5 by 5 square around each marked pixel.
    // This reaches edge pixels too faint for the fill, which would otherwise keep the old colour
    // as a fringe.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool any = false;
            for (int d = std::max(0, x - 2); d <= std::min(w - 1, x + 2) && !any; ++d)
                any = marked[static_cast<std::size_t>(y) * w + d];
            across[static_cast<std::size_t>(y) * w + x] = any;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool any = false;
            for (int d = std::max(0, y - 2); d <= std::min(h - 1, y + 2) && !any; ++d)
                any = across[static_cast<std::size_t>(d) * w + x];
            near[static_cast<std::size_t>(y) * w + x] = any;
        }

    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(p.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = qAlpha(row[x]);
            if (a == 0 || alpha(mask, x, y) >= 128 || !near[static_cast<std::size_t>(y) * w + x]) continue;
            // The pixels are premultiplied, so each channel is scaled by the alpha: red 230 at
            // alpha 128 is stored as 115. The alpha itself stays.
            row[x] = qRgba(round_away(c.red() * a / 255.0), round_away(c.green() * a / 255.0),
                           round_away(c.blue() * a / 255.0), a);
        }
    }
}

}  // namespace

// Returns 0 when the resource or a usable view box is missing; `ink_rendering` then draws nothing.
double lockup_aspect() {
    const QByteArray doc = resource(LOCKUP);
    if (doc.isEmpty()) return 0;
    const ViewBox v = view_box_of(doc);
    return (v.found && v.height > 0) ? v.width / v.height : 0;
}

// The height of the lockup with its tagline, relative to the lockup alone: a view box 1905 high
// gives 1.5. The result is above zero in each case, as `lockup_tag_image` divides by it.
double lockup_tag_ratio() {
    const QByteArray doc = resource(LOCKUP_TAGLINE);
    if (doc.isEmpty()) return 1;
    const ViewBox v = view_box_of(doc);
    return ((v.found && v.height > 0) ? v.height : 1) / 1270.0;
}

// Halves the image while both halves still cover the target, then makes one last scaling to the
// exact size. From 256 to 48 square it goes through 128 and 64, then to 48. A target larger than
// the image skips the loop.
QImage halve_to(const QImage& image, const QSize& target) {
    QImage img = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    while (img.width() / 2 >= target.width() && img.height() / 2 >= target.height() && img.width() > 1 &&
           img.height() > 1)
        img = img.scaled(img.width() / 2, img.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (img.size() == target) return img;
    return img.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The id holds width, height, ground colour, tint colour and strength, as in
// "640/200/101014/ffffff/0.5". Fewer than five fields give a null image; a side that is no number
// becomes 1, and such a strength becomes 0.
QImage wash_image(const QString& id) {
    const QStringList f = id.split('/', Qt::KeepEmptyParts);
    if (f.size() < 5) return {};
    auto side = [](const QString& t) {
        bool ok = false;
        int v = t.toInt(&ok, 10);
        if (!ok) return 1;
        v = std::min(v, 8000);
        return v < 2 ? 1 : v;
    };
    const int w = side(f[0]), h = side(f[1]);
    const QColor ground = colour(f[2], Qt::black), tint = colour(f[3], Qt::black);
    bool ok = false;
    double strength = f[4].toDouble(&ok);
    if (!ok) strength = 0;

    QImage img(w, h, QImage::Format_RGB32);
    // The tint fades down the rows as half a bell curve, strongest at the top. For a height of 200
    // sigma is 32.24, so at row 32 about 61% of the strength is left.
    const double sigma = h * 0.62 * 0.26;
    const int g[3] = {ground.red(), ground.green(), ground.blue()};
    const int t[3] = {tint.red(), tint.green(), tint.blue()};
    // The fixed start value makes the noise repeat exactly, so the same id gives the same picture.
    std::uint32_t s = 0x9E3779B9u;
    for (int r = 0; r < h; ++r) {
        const double e = std::exp(-0.5 * (r / sigma) * (r / sigma)) * strength;
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(r));
        for (int x = 0; x < w; ++x) {
            const std::uint32_t u1 = s * 1664525u + 1013904223u;
            const std::uint32_t u2 = u1 * 1664525u + 1013904223u;
            // The upper 24 bits of two successive random numbers add up to noise from -1 to just
            // under 1, mostly near 0. Added before rounding, it breaks up the bands a slow
            // gradient would show. One value serves all three channels, so the noise does not
            // shift the hue.
            const double n = (u1 >> 8) / 16777216.0 + (u2 >> 8) / 16777216.0 - 1;
            s = u2;
            int c[3];
            for (int i = 0; i < 3; ++i)
                c[i] = std::clamp(static_cast<int>(std::floor(e * (t[i] - g[i]) + g[i] + n + 0.5)), 0, 255);
            row[x] = qRgb(c[0], c[1], c[2]);
        }
    }
    return img;
}

QImage app_icon_image(const QString& id, const QSize& asked) {
    QImage icon(id == QLatin1String("light") ? ":/icon-light-256.png" : ":/icon-256.png");
    if (icon.isNull()) return {};
    // Sides are capped at 1024. A missing width means the icon's own, and a missing height means a
    // square.
    const int tw = asked.width() >= 1 ? std::min(asked.width(), 1024) : icon.width();
    const int th = asked.height() >= 1 ? std::min(asked.height(), 1024) : tw;
    if (tw < icon.width()) return halve_to(icon, QSize(tw, th));
    return icon.scaled(tw, th, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage lockup_image(const QString& id, const QSize& asked) {
    const QStringList f = id.split('/', Qt::KeepEmptyParts);
    // Field 0 is the ink, and without "tile" in field 1 and at least eight fields the plain lockup
    // is the answer. Fields 2 and 3 are the colours of the tile and of the ink on it, 4 and 5 the
    // tile's centre, 6 its side, 7 the corner radius as a share of the side.
    QImage P = ink_rendering(f.value(0), asked);
    if (P.isNull() || f.size() < 8 || f[1] != QLatin1String("tile")) return P;

    // At a height of 635, `k` is 0.5: a centre x of 600 and a side of 400 give a tile 200 pixels
    // wide starting at x 200.
    const double k = P.height() / 1270.0;
    const double side = f[6].toDouble() * k;
    const double left = f[4].toDouble() * k - side / 2;
    const double top = f[5].toDouble() * k - side / 2;
    const double radius = side * f[7].toDouble();
    QPainterPath tile;
    tile.addRoundedRect(QRectF(left, top, side, side), radius, radius);

    // `A` is the artwork seen on the tile, at the same size as `P` so that the two line up. It
    // must be taken before `P` is recoloured below.
    QImage A = f[3].compare(f[0], Qt::CaseInsensitive) == 0 ? P.copy() : ink_rendering(f[3], P.size());

    QImage M(P.size(), QImage::Format_ARGB32_Premultiplied);
    M.fill(Qt::transparent);
    {
        QPainter p(&M);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(tile, Qt::white);
    }
    if (!A.isNull()) {
        QPainter p(&A);
        // DestinationIn keeps `A` only where the mask is opaque, which cuts it to the tile's
        // rounded outline.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, M);
    }

    if (f.size() > 8 && !f[8].isEmpty() && f[8].compare(f[0], Qt::CaseInsensitive) != 0) {
        const QImage E = ink_rendering(f[8], P.size());
        if (!E.isNull()) {
            QPainter p(&P);
            // Optional field 8 gives another ink from the left edge to the tile's centre. Source
            // mode replaces the pixels; blending would leave the old ink showing in soft edges.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            const QRectF band(0, 0, left + side / 2, P.height());
            p.drawImage(band, E, band);
        }
    }
    // This has to follow the band above, which would otherwise paint over the antenna's colour.
    if (f.size() > 9 && !f[9].isEmpty()) recolour_antenna(P, M, colour(f[9], INK_FALLBACK), k);

    QPainter p(&P);
    p.setRenderHint(QPainter::Antialiasing);
    // The tile covers the ink beneath it, and the cut-out artwork then goes on top.
    p.fillPath(tile, colour(f[2], INK_FALLBACK));
    if (!A.isNull()) p.drawImage(0, 0, A);
    return P;
}

QImage lockup_tag_image(const QString& id, const QSize& asked) {
    // `H` is the height of the whole picture and `h` the lockup's share of it. With a ratio of
    // 1.5, an aspect of 4 and no size asked for, `H` is 256, `W` 683 and `h` 171.
    const double T = lockup_tag_ratio(), a = lockup_aspect();
    int H = asked.height() >= 1 ? asked.height() : 256;
    int W = asked.width() >= 1 ? asked.width() : static_cast<int>(H / T * a + 0.5);
    H = std::min(H, 5600);
    int h = round_away(H / T);
    if (h < 2) h = 1;
    W = std::min(W, 8000);
    if (W < 2) W = 1;

    // The first field of the id is the tagline's colour; what follows the first slash is a
    // complete id for `lockup_image`.
    const qsizetype slash = id.indexOf('/');
    const QImage L = lockup_image(slash < 0 ? QString() : id.mid(slash + 1), QSize(W, h));
    QImage R(W, H, QImage::Format_ARGB32_Premultiplied);
    R.fill(Qt::transparent);
    QPainter p(&R);
    if (!L.isNull()) p.drawImage(0, 0, L);

    const QString doc = QString::fromUtf8(resource(LOCKUP_TAGLINE));
    static const QRegularExpression path_re(R"re(<path id="tagline"[^>]*/>)re");
    static const QRegularExpression box_re(R"re(viewBox="[^"]*")re");
    const QRegularExpressionMatch pm = path_re.match(doc);
    const QRegularExpressionMatch bm = box_re.match(doc.left(600));
    if (pm.hasMatch() && bm.hasMatch()) {
        // A small SVG is built from the tagline's path alone with the original view box, so the
        // path keeps its place when drawn over the whole picture.
        const QString svg =
            "<svg xmlns=\"http://www.w3.org/2000/svg\" " + bm.captured(0) + ">" + pm.captured(0) + "</svg>";
        QImage tag = render_svg(svg.toUtf8(), QSize(W, round_away(T * h)));
        if (!tag.isNull()) {
            fill_source_in(tag, colour(id.section('/', 0, 0), TAG_FALLBACK));
            p.drawImage(0, 0, tag);
        }
    }
    // Painting has to end before the image is handed out.
    p.end();
    return R;
}

// The requested size is ignored because the id already carries one. For a null image `size` is
// left untouched.
QImage WashImageProvider::requestImage(const QString& id, QSize* size, const QSize&) {
    QImage img = wash_image(id);
    if (size && !img.isNull()) *size = img.size();
    return img;
}

QImage LockupImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    QImage img = tagline_ ? lockup_tag_image(id, requestedSize) : lockup_image(id, requestedSize);
    if (size) *size = img.size();
    return img;
}

QImage AppIconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    QImage img = app_icon_image(id, requestedSize);
    if (size && !img.isNull()) *size = img.size();
    return img;
}

}  // namespace quorvel

// Can be 0 when the lockup could not be read, so check it before dividing by it.
double Shell::lockupAspect() const { return quorvel::lockup_aspect(); }
double Shell::lockupTagRatio() const { return quorvel::lockup_tag_ratio(); }
