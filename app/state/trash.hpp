#pragma once
// The system trash as the deletes of converted output use it: move an item there and back,
// or remove it for good. One implementation uses the desktop's trash; tests put their own.
#include <QString>

namespace quorvel {

class Trash {
public:
    virtual ~Trash() = default;
    // Moves a file or folder to the trash; true with the place the trash gave it.
    virtual bool moveToTrash(const QString& path, QString* inTrash) = 0;
    // Moves an item back from its place in the trash; the parent folder exists already.
    virtual bool putBack(const QString& inTrash, const QString& path) = 0;
    // Removes a file, or a folder with everything in it, for good.
    virtual bool removeForGood(const QString& path) = 0;
    // Whether the item could be removed at all (its folder lets it go).
    virtual bool canRemove(const QString& path) = 0;
};

// The desktop's trash (QFile::moveToTrash), plain renames and removals.
class SystemTrash : public Trash {
public:
    bool moveToTrash(const QString& path, QString* inTrash) override;
    bool putBack(const QString& inTrash, const QString& path) override;
    bool removeForGood(const QString& path) override;
    bool canRemove(const QString& path) override;
};

}  // namespace quorvel
