#include "app/state/trash.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quorvel {

bool SystemTrash::moveToTrash(const QString& path, QString* inTrash) {
    QString place;
    if (!QFile::moveToTrash(path, &place)) return false;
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
