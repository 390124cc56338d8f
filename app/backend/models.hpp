#pragma once
// The list models of the queue and the history the Backend exposes to the interface. Their
// meta-objects declare no properties, methods or signals of their own; the interface sees
// rows through roles.
#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

class Backend;

// One finished or failed conversion of the history.
struct Conversion {
    QString name;
    QString source;
    QString output;
    QString folder;
    QString report;
    QString when;
    QString summary;
    bool ok = true;
    bool exists = false;
    bool reportExists = false;
    int runId = 0;
    int severity = 0;
    bool unread = true;
    QString problem;
    QString problemStage;
    QString problemSent;
    QString problemId;
    // The written project was pointed at again by hand: its folder is not ours to take.
    bool relocated = false;
    bool operator==(const Conversion&) const = default;
};

// The history held whole; copies share their data until one of them changes, so an undo
// frame costs nothing until the history it holds is replaced.
using ConversionList = QList<Conversion>;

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

class ConversionsModel : public QAbstractListModel {
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        OutputRole,
        FolderRole,
        WhenRole,
        SummaryRole,
        OkRole,
        ExistsRole,
        UnreadRole,
        RunIdRole,
        SeverityRole,
        MarkedRole,
        RunFirstRole,
        ProblemRole,
        ProblemSentRole,
        ExtRole,
        SrcDawRole,
        DestDawRole,
        HeadsRole,
    };

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static QString sourceDaw(const Conversion& c);
    static QString destDaw(const Conversion& c);
    static QString keyOf(const Conversion& c);
    bool offLimits(const Conversion& c) const;
    bool passes_(const Conversion& c) const;

    void layout_(std::vector<int>& rows, std::vector<QStringList>& heads);
    void rebuild_(bool keepMarks);
    void rebuildKeepingMarks_();
    void setFolded(const QSet<QString>& set);
    void setShowAll(bool on);
    void setFilter(const QString& text);
    void loadAll(const ConversionList& list);
    void add(const Conversion& c);

    // Marks, read state, files of a record and the problem link.
    bool marked(int row) const;
    int markedCount() const { return static_cast<int>(marks.size()); }
    std::vector<int> markedRows() const { return marks; }
    void setMarked(int row, bool on);
    void markRange(int a, int b, bool add);
    void setMarks(const std::vector<int>& rows);
    void clearMarks();
    void markAll();
    QStringList markKeys() const;
    void setMarkKeys(const QStringList& keys);
    void markRead(int row);
    int markAllRead();
    int unreadCount() const;
    void relocate(int row, const QString& output, const QString& folder);
    void relocateReport(int row, const QString& path);
    void restat(int row);
    const Conversion* byProblemId(const QString& id) const;
    void markProblemSent(const QString& id, const QString& date);

    // The record a list row shows, or none.
    const Conversion* at(int row) const;
    const std::vector<int>& shown() const { return rows; }
    bool showAll() const { return showAll_; }
    QString filter() const { return filterText; }

    ConversionList conversions;
    std::vector<int> rows;
    std::vector<QStringList> rowHeads;
    QSet<QString> folded;
    QStringList bucketDaws;
    QStringList tailBuckets;
    QHash<QString, int> bucketCounts;
    int matchCount = 0;
    bool includeUnavailable = false;
    bool flat = false;
    QString extraReadableDaw;
    QSet<QString> hiddenMarkKeys;
    std::vector<int> marks;

private:
    void allChanged(const QList<int>& roles);
    bool showAll_ = true;
    QString filterText;
};
