#pragma once
// The rows the library rail shows now, with their named roles. The model holds copies of
// the derived entries on screen; every table a role reads belongs to its controller, which
// hands the model the facts below.
#include <QAbstractListModel>
#include <functional>
#include <string>
#include <vector>

#include "app/library/library_places.hpp"
#include "app/state/library_entry.hpp"

namespace duzeza {
struct LibState;
}

// What the roles read beside the rows themselves.
struct LibraryRowFacts {
    std::function<const duzeza::LibState&()> lib;
    std::function<duzeza::FolderPlace(const std::string& folder)> folderPlace;
    std::function<QString(int row)> rowDaw;
    std::function<QString(int row)> sectionKey;
    std::function<int(const std::string& path)> queueCount;
    std::function<bool(const QString& path)> queueable;
};

class LibraryModel : public QAbstractListModel {
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        PathRole,
        FolderNameRole,
        FolderPathRole,
        IsPrimaryRole,
        IsHiddenRole,
        IsBackupRole,
        InQueueRole,
        QueueCountRole,
        GroupPathRole,
        GroupNameRole,
        ExtRole,
        AmbiguousRole,
        HeaderKeyRole,
        HeaderNameRole,
        FolderLabelRole,
        DawRole,
        SectionKeyRole,
        QueueableRole,
        OwnRole,
        FreshRole,
    };

    explicit LibraryModel(LibraryRowFacts facts) : facts_(std::move(facts)) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Replaces every row inside one reset.
    void set(const std::vector<duzeza::SessionEntry>& list);
    // Announces and erases rows first .. first + count - 1; endDrop ends the removal.
    void beginDrop(int first, int count);
    void endDrop();
    // Announces and inserts `count` entries at `first`; endPut ends the insertion.
    void beginPut(int first, const duzeza::SessionEntry* entries, int count);
    void endPut();
    void putList(int first, const std::vector<duzeza::SessionEntry>& list);
    // The rows' queue marks may have changed.
    void refreshQueueMarks();
    const duzeza::SessionEntry* at(int row) const;
    const std::vector<duzeza::SessionEntry>& rows() const { return rows_; }

private:
    LibraryRowFacts facts_;
    std::vector<duzeza::SessionEntry> rows_;
};
