#pragma once
// The queue's list model the Backend exposes to the interface. Its meta-object declares no
// properties, methods or signals of its own; the interface sees rows through roles.
#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

#include "app/backend/history/conversions_model.hpp"

class Backend;

class QueueModel : public QAbstractListModel {
public:
    explicit QueueModel(Backend* backend) : backend_(backend) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The rows were replaced wholesale.
    void resetAll();
    // Only the "marked" role of every row changed.
    void marksChanged_();
    // Every row's run-dependent values changed.
    void runChanged_();
    // One row changed (every role); the queue's derived values go stale in any case.
    void rowChanged(int row);
    void rowsInserted_(int first, int last);
    void rowsRemoved_(int first, int last);
    // Moves one row through the queue when the views accept; whether it moved.
    bool rowMoved_(int from, int to);

    // Notices around a change the Backend makes itself.
    void beginInsert(int first, int last) { beginInsertRows(QModelIndex(), first, last); }
    void endInsert() { endInsertRows(); }
    void beginRemove(int first, int last) { beginRemoveRows(QModelIndex(), first, last); }
    void endRemove() { endRemoveRows(); }
    // Row `from` to go before row `before`; false when the views refuse.
    bool beginMove(int from, int before) { return beginMoveRows(QModelIndex(), from, from, QModelIndex(), before); }
    // Rows `first` to `last` to go before row `before`.
    bool beginMoveBlock(int first, int last, int before) {
        return beginMoveRows(QModelIndex(), first, last, QModelIndex(), before);
    }
    void endMove() { endMoveRows(); }
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }

private:
    Backend* backend_;
};
