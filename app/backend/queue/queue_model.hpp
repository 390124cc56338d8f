#pragma once
// The queue's list model the interface sees. Its meta-object declares no properties, methods
// or signals of its own; the interface sees rows through roles. Every table a role reads
// belongs to the queue's owner, which hands the model the facts below.
#include <QAbstractListModel>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "app/backend/history/duzeza_history.hpp"

namespace duzeza {
struct Queue;
}

// What the roles read beside the rows themselves.
struct QueueRowFacts {
    std::function<duzeza::Queue&()> queue;
    // The queue's derived values are to be worked out again.
    std::function<void()> stale;
    std::function<QString(int row)> stateText;
    std::function<QString(const std::string& path)> bytesText;
    std::function<bool(int row)> collides;
    std::function<SeededReport(const std::string& path)> seeded;
    std::function<int(int row)> sharedCount;
    std::function<QString(int row)> overridesText;
    std::function<bool(int row)> marked;
    std::function<QStringList(int row)> dests;
};

class QueueModel : public QAbstractListModel {
public:
    explicit QueueModel(QueueRowFacts facts) : facts_(std::move(facts)) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The rows were replaced wholesale.
    void resetAll();
    // The marks changed: the "marked" role of the rows whose mark is not the one last shown.
    void marksChanged_();
    // Every row's run-dependent values changed.
    void runChanged_();
    // One row changed (every role); the queue's derived values go stale in any case.
    void rowChanged(int row);
    void rowsInserted_(int first, int last);
    void rowsRemoved_(int first, int last);
    // Moves one row through the queue when the views accept; whether it moved.
    bool rowMoved_(int from, int to);

    // Notices around a change the owner makes itself.
    void beginInsert(int first, int last);
    void endInsert() { endInsertRows(); }
    void beginRemove(int first, int last);
    void endRemove() { endRemoveRows(); }
    // Row `from` to go before row `before`; false when the views refuse.
    bool beginMove(int from, int before) { return beginMoveBlock(from, from, before); }
    // Rows `first` to `last` to go before row `before`.
    bool beginMoveBlock(int first, int last, int before);
    void endMove() { endMoveRows(); }
    void beginReset() { beginResetModel(); }
    void endReset();

private:
    // Whether row is marked as the views were last told; grown to the row count as needed.
    enum Shown : char { Unmarked, Marked, Unknown };
    void shownInsert(int first, int count);
    void shownErase(int first, int count);
    void shownMove(int first, int last, int before);
    void shownResync();

    QueueRowFacts facts_;
    std::vector<char> shownMarks_;
};
