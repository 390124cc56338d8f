#pragma once
// Pictures the interface asks for by address and that are computed rather than stored: the
// colour wash behind the work area ("image://wash/"), the brand lockup ("image://lockup/",
// with its tagline "image://lockuptag/") and the application icon at an exact size
// ("image://appicon/"). The providers keep no state and cache nothing, so the engine may
// call them on its image-loading thread.
#include <QImage>
#include <QQuickImageProvider>
#include <QSize>
#include <QString>

namespace quorvel {

// The lockup's width over its height, from its viewBox; 0 when it cannot be read.
double lockup_aspect();
// The tagline lockup's height in lockup units (1270 to the lockup's height); 1 without it.
double lockup_tag_ratio();

// Reduces by halving while both halves still reach the target, then scales to it exactly.
QImage halve_to(const QImage& image, const QSize& target);

// The providers' pictures for an identifier and an asked-for size (a side below 1 is not
// given).
QImage wash_image(const QString& id);
QImage app_icon_image(const QString& id, const QSize& asked);
QImage lockup_image(const QString& id, const QSize& asked);
QImage lockup_tag_image(const QString& id, const QSize& asked);

class WashImageProvider : public QQuickImageProvider {
public:
    WashImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

class LockupImageProvider : public QQuickImageProvider {
public:
    explicit LockupImageProvider(bool tagline) : QQuickImageProvider(QQuickImageProvider::Image), tagline_(tagline) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    bool tagline_;
};

class AppIconProvider : public QQuickImageProvider {
public:
    AppIconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace quorvel
