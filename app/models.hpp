#pragma once
// The three list models the Backend exposes to the interface. Their meta-objects declare
// no properties, methods or signals of their own; the interface sees rows through roles.
#include <QAbstractListModel>
#include <QString>
#include <vector>

class Backend;

// One entry of the conversions history.
struct Conversion {
    QString name;
    QString source;
    QString output;
    QString folder;
    QString report;
    QString when;
    QString summary;
    bool ok = false;
    bool exists = false;
    bool reportExists = false;
    int runId = 0;
    int severity = 0;
    bool unread = true;
    QString problem;
    QString problemStage;
    QString problemSent;
    QString problemId;
    bool operator==(const Conversion&) const = default;
};

class LibraryModel : public QAbstractListModel {
public:
    explicit LibraryModel(Backend* backend) : backend_(backend) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    Backend* backend_;
};

class QueueModel : public QAbstractListModel {
public:
    explicit QueueModel(Backend* backend) : backend_(backend) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // One row changed (every role); also makes the queue's cached collisions stale.
    void rowChanged(int row);
    // Every row's run-dependent values changed.
    void runChanged_();
    // The rows were replaced wholesale.
    void resetAll();

private:
    Backend* backend_;
};

class ConversionsModel : public QAbstractListModel {
public:
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    std::vector<Conversion> conversions;

    // Rows shown: each maps to an index of `conversions`.
    const std::vector<int>& shown() const { return shown_; }
    void rebuild_(bool keepMarks);
    void setFilter(const QString& text);
    void setShowAll(bool on);
    bool showAll() const { return showAll_; }
    QString filter() const { return filter_; }
    bool offLimits(const Conversion& c) const;

    bool marked(int row) const;
    void setMarked(int row, bool on);
    void markRange(int from, int to, bool add);
    void clearMarks();
    void markAll();
    int markedCount() const { return static_cast<int>(marks_.size()); }
    const std::vector<int>& markedRows() const { return marks_; }

private:
    bool passes_(const Conversion& c) const;
    std::vector<int> shown_;
    std::vector<int> marks_;
    QString filter_;
    bool showAll_ = true;
};
