#pragma once
// The history of conversions as the interface sees it: its list model, the selected
// conversion and its report, buckets, folds, filters, marks, the unread count, deletes of
// converted output through the trash, and problem ids. What it asks of the settings, the
// runner, the queue and the holder of the controllers goes through the interfaces of those asks.
#include <QFileSystemWatcher>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <memory>
#include <string>
#include <vector>

#include "app/backend/history/conversion_outputs.hpp"
#include "app/backend/history/conversions_model.hpp"
#include "app/backend/history/duzeza_history.hpp"
#include "app/backend/history/history_host.hpp"
#include "app/backend/history/history_queue.hpp"
#include "app/backend/history/history_runs.hpp"
#include "app/backend/settings/config_store.hpp"
#include "app/state/duzeza_config.hpp"
#include "app/state/trash.hpp"

class HistoryController : public QObject, public ConversionOutputs {
    Q_OBJECT
    Q_PROPERTY(QObject* conversionsModel READ conversionsModel CONSTANT)
    Q_PROPERTY(int conversionCount READ conversionCount NOTIFY conversionsChanged)
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY conversionsChanged)
    Q_PROPERTY(int markedConversionCount READ markedConversionCount NOTIFY conversionsChanged)
    Q_PROPERTY(bool showAllConversions READ showAllConversions WRITE setShowAllConversions NOTIFY conversionsChanged)
    Q_PROPERTY(QString conversionFilter READ conversionFilter WRITE setConversionFilter NOTIFY conversionsChanged)
    Q_PROPERTY(int totalConversionCount READ totalConversionCount NOTIFY conversionsChanged)
    Q_PROPERTY(QString revealTarget READ revealTarget NOTIFY conversionsChanged)
    Q_PROPERTY(QVariantList convBuckets READ convBuckets NOTIFY conversionsChanged)
    Q_PROPERTY(QStringList convTailBuckets READ convTailBuckets NOTIFY conversionsChanged)
    Q_PROPERTY(bool convFlat READ convFlat WRITE setConvFlat NOTIFY conversionsChanged)
    Q_PROPERTY(int conversionMatchCount READ conversionMatchCount NOTIFY conversionsChanged)
    Q_PROPERTY(QString selectedSourceDaw READ selectedSourceDaw NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedDestDaw READ selectedDestDaw NOTIFY selectionChanged)
    Q_PROPERTY(int selectedConversion READ selectedConversion WRITE setSelectedConversion NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedReportTitle READ selectedReportTitle NOTIFY selectionChanged)
    Q_PROPERTY(QString attachReportTitle READ attachReportTitle NOTIFY conversionsChanged)
    Q_PROPERTY(QString selectedReportText READ selectedReportText NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedOutput READ selectedOutput NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedReportPath READ selectedReportPath NOTIFY selectionChanged)
    Q_PROPERTY(bool selectedExists READ selectedExists NOTIFY selectionChanged)
    Q_PROPERTY(bool selectedReportExists READ selectedReportExists NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedProblem READ selectedProblem NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedProblemSent READ selectedProblemSent NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedProblemId READ selectedProblemId NOTIFY selectionChanged)
    Q_PROPERTY(bool selectedConverted READ selectedConverted NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedSource READ selectedSource NOTIFY selectionChanged)
    Q_PROPERTY(bool selectedSourceExists READ selectedSourceExists NOTIFY selectionChanged)
    Q_PROPERTY(bool reportBusy READ reportBusy NOTIFY reportProgress)
    Q_PROPERTY(int reportDone READ reportDone NOTIFY reportProgress)
    Q_PROPERTY(int reportTotal READ reportTotal NOTIFY reportProgress)

public:
    using Trashed = TrashedItem;
    // What an undo step keeps of the history: the marks, the records and what the step's
    // delete moved to the trash.
    struct Snap {
        QStringList marks;
        ConversionList convs;
        std::vector<Trashed> trash;
    };
    using ReportState = ReportSaving;

    explicit HistoryController(QObject* parent = nullptr);
    ~HistoryController() override;
    // The settings, the holder of the controllers, the runner and the queue, which answer what
    // the history asks; set once they all stand, before the history is loaded.
    void setPeers(ConfigStore& config, HistoryHost& host, HistoryRuns& runs, HistoryQueue& queue);
    QStringList conversionOutputs() const override;

    // Property reads; those also callable by name are invokable.
    QObject* conversionsModel() const;
    int conversionCount() const;
    Q_INVOKABLE int unreadCount() const;
    Q_INVOKABLE int markedConversionCount() const;
    Q_INVOKABLE bool showAllConversions() const;
    Q_INVOKABLE QString conversionFilter() const;
    Q_INVOKABLE int totalConversionCount() const;
    QString revealTarget() const;
    Q_INVOKABLE QVariantList convBuckets() const;
    Q_INVOKABLE QStringList convTailBuckets() const;
    Q_INVOKABLE bool convFlat() const;
    Q_INVOKABLE int conversionMatchCount() const;
    Q_INVOKABLE QString selectedSourceDaw() const;
    Q_INVOKABLE QString selectedDestDaw() const;
    int selectedConversion() const;
    QString selectedReportTitle() const;
    QString attachReportTitle() const;
    QString selectedReportText() const;
    QString selectedOutput() const;
    QString selectedReportPath() const;
    bool selectedExists() const;
    bool selectedReportExists() const;
    QString selectedProblem() const;
    QString selectedProblemSent() const;
    QString selectedProblemId() const;
    bool selectedConverted() const;
    QString selectedSource() const;
    bool selectedSourceExists() const;
    Q_INVOKABLE bool reportBusy() const;
    Q_INVOKABLE int reportDone() const;
    Q_INVOKABLE int reportTotal() const;

    void setSelectedConversion(int v);

public slots:
    bool conversionMarked(int i);
    void markAllRead();
    QString deletePlan();
    int deleteLastCopyCount();
    QString firstLastCopyFolder();
    QString deleteSharedNote();
    void deleteMarkedConversions();
    // With `permanentOk` (a second confirmation that said so) what the trash cannot take is
    // removed for good, else it stays where it is, still ticked.
    Q_INVOKABLE void deleteMarkedConversions(bool permanentOk);
    void saveConversions();
    void loadConversions();
    QVariantList convSiblings();
    void setConvBucketFolded(const QString& daw, bool folded);
    void setAllConvBucketsFolded(bool folded);
    void setConvFlat(bool v);
    void loadConvFolds();
    void storeConvFolds();
    void applyConvFolds(const QSet<QString>& f);
    void markSelectedRead();
    QStringList runProblemIds();
    QVariantList problemInfo(const QStringList& ids);
    void relocateSelected(const QString& path);
    void relocateSelectedReport(const QString& path);
    void markConversion(int i, bool on);
    void markConversionRange(int a, int b);
    void markConversionRangeAdd(int a, int b);
    void clearConversionMarks();
    void markAllConversions();
    void setShowAllConversions(bool v);
    void setConversionFilter(const QString& q);
    void clampSelection();

signals:
    void conversionsChanged();
    void selectionChanged();
    void conversionsDeleted(int gone, const QString& trouble);
    void reportProgress();

public:
    // --- C++ operations the rest of the application calls (not reached by name) -------

    // The flat list as the configuration keeps it: read at start, written with the rest.
    void applyStoredFlat(bool flat);
    bool storedFlat() const { return convFlat_; }

    // The runner's side: a run begins under a new number; a finished or failed conversion
    // joins the history (the selection stays on the record it showed; `keepFailed` also
    // finds a selected failure again by its problem id) and is saved.
    void beginRun() { ++currentRunId_; }
    int currentRunId() const { return currentRunId_; }
    void addConversion(const Conversion& c, bool keepFailed);
    // conversionsChanged, then selectionChanged.
    void announce();
    Q_INVOKABLE QString newProblemId();

    // The report of a conversion as the pane shows it.
    QString reportTextFor(const Conversion* c) const;
    // The records a message attaches: the marked ones, else the selected one.
    std::vector<const Conversion*> attachedConversions() const;
    // A problem report was sent for these ids today: noted, saved and announced.
    void markProblemsSent(const QStringList& ids);

    // The undo step's part: taken with the trash list empty, put back in two halves.
    Snap capture() const;
    // The items an undo puts back from the trash, or a redo sends there again.
    void putBackTrash(std::vector<Trashed>& list);
    void trashAgain(std::vector<Trashed>& list);
    void restoreConversions(const ConversionList& list);
    void restoreMarks(const QStringList& keys);

    bool sendToTrash(const QString& path, Trashed* record);
    bool restoreFromTrash(std::vector<Trashed>& list);
    // The trash the deletes go through; the system's unless a test puts another in place.
    void setTrashForTest(std::shared_ptr<quorvel::Trash> trash);
    const ConversionsModel& conversionsData() const { return model_; }
    ConversionsModel& conversionsForTest() { return model_; }

    // What a converter report says; with `sourceStem`, the lower-cased stem of its source.
    static SeededReport parseReportText(const std::string& text, std::string* sourceStem = nullptr);

private:
    // After the rows were grouped anew: the selection follows its record (`before` was its
    // row, `record` the record there), the folds are saved and the change is told.
    void regrouped(int before, int record);
    ConfigStore* config_ = nullptr;
    HistoryHost* host_ = nullptr;
    HistoryRuns* runs_ = nullptr;
    HistoryQueue* queue_ = nullptr;
    ConversionsModel model_;
    int selectedConversion_ = -1;
    // The selected report's text, read once for each selection of a conversion.
    mutable QString reportCacheKey_;
    mutable QString reportCache_;
    long long selectionTurn_ = 0;
    // The flat list as the configuration keeps it.
    bool convFlat_ = false;
    bool historySaveFailed_ = false;
    // The history's run number, problem ids and trash.
    int currentRunId_ = 0;
    int problemSeq_ = 0;
    std::shared_ptr<quorvel::Trash> trash_;
    QTimer markReadTimer_;
    // The folders nearest to the selected conversion's project, report and original that
    // exist, and the folders above them: a file moved away or put back shows in its head at
    // once.
    QFileSystemWatcher selectedWatch_;
    bool watchedSourceExists_ = false;
    void watchSelected();
    void selectedFilesMoved();
};
