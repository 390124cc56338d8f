// Paths and URLs, the native window, and the digests of session files.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "app/backend/backend.hpp"
#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_paths.hpp"
#include "app/state/sha256.hpp"

// Converts between URLs and file paths, keeps the native window handle, replays a press and
// release for developers, and digests session files. Digests stay in sessionHashCache_, so a file
// that has not changed is not read again.
void Backend::setNativeWindow(quintptr h) { nativeWindow_ = h; }

// --- Paths and developer hooks -------------------------------------------------------------------

QString Backend::localPath(const QUrl& url) { return url.isLocalFile() ? url.toLocalFile() : url.toString(); }

QString Backend::fileUrl(const QString& path) {
    if (path.isEmpty()) return {};
    return QUrl::fromLocalFile(QDir::fromNativeSeparators(path)).toString();
}

void Backend::devPointerPress(double x, double y) {
    if (!devTools()) return;
    emit pointerPressed(x, y, 1, 0);
    emit pointerReleased();
}

// --- Digests of session files ----------------------------------------------------------------

QString Backend::sessionHash(const QString& path) {
    QFileInfo fi(path);
    if (!fi.exists()) return {};
    // A new size or modification time makes a new key, so an edited session misses the cache and
    // is digested afresh.
    const std::string key = path.toStdString() + "|" + std::to_string(fi.size()) + "|" +
                            std::to_string(fi.lastModified().toMSecsSinceEpoch());
    if (auto it = sessionHashCache_.find(key); it != sessionHashCache_.end()) return QString::fromStdString(it->second);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    zud::Sha256 sha;
    // Reading in pieces keeps a large session from filling memory: 150000 bytes come as 65536,
    // 65536 and 18928, and the empty piece after them ends the loop.
    for (;;) {
        QByteArray piece = f.read(65536);
        if (piece.isEmpty()) break;
        sha.update(piece.constData(), static_cast<std::size_t>(piece.size()));
    }
    std::string hex = zud::to_hex(sha.digest());
    sessionHashCache_[key] = hex;
    return QString::fromStdString(hex);
}
