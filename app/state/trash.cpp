#include "app/state/trash.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace quorvel {

bool SystemTrash::moveToTrash(const QString& path, QString* inTrash) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The desktop trash lives in the data folder; without that folder Qt "trashes" into a
    // "files" folder under the working directory.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
#endif
    QString place;
    if (!QFile::moveToTrash(path, &place)) return false;
    if (QDir::isRelativePath(place)) {
        // Not a trash: put the item back where it was and say it could not go.
        QFile::rename(place, path);
        return false;
    }
    if (inTrash) *inTrash = place;
    return true;
}

bool SystemTrash::putBack(const QString& inTrash, const QString& path) { return QFile::rename(inTrash, path); }

bool SystemTrash::removeForGood(const QString& path) {
    QFileInfo fi(path);
    if (fi.isDir() && !fi.isSymLink()) return QDir(path).removeRecursively();
    return QFile::remove(path);
}

bool SystemTrash::canRemove(const QString& path) {
    const QFileInfo fi(path);
    return QFileInfo(fi.absolutePath()).isWritable() && (!fi.isDir() || fi.isWritable());
}

}  // namespace quorvel
