#include "app/backend/backend.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QtQml/qqml.h>
#include <cmath>
#include <QQmlEngine>
#include <cstdio>

#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_files.hpp"
#include "app/state/duzeza_paths.hpp"
#include "app/backend/window_utils.hpp"
#include "common/version.hpp"

namespace {

// The controllers' types, known to QML once in each process; the Backend hands out the objects.
void register_controller_types() {
    static const bool done = [] {
        qmlRegisterUncreatableType<SettingsController>("Quorvel", 1, 0, "SettingsController",
                                                       "The settings are reached as backend.settings");
        qmlRegisterUncreatableType<HistoryController>("Quorvel", 1, 0, "HistoryController",
                                                      "The history is reached as backend.history");
        qmlRegisterUncreatableType<LibraryController>("Quorvel", 1, 0, "LibraryController",
                                                      "The library is reached as backend.library");
        qmlRegisterUncreatableType<RunnerController>("Quorvel", 1, 0, "RunnerController",
                                                     "The runner is reached as backend.runner");
        return true;
    }();
    (void)done;
}

}  // namespace

Backend::Backend(QObject* parent)
    : QObject(parent),
      settings_(std::make_unique<SettingsController>(settingsHooks())),
      library_(libraryHooks(), this),
      queueModel_(this),
      history_(historyHooks(), this),
      runner_(std::make_unique<RunnerController>(runnerHooks(), *settings_, history_)) {
    // 1. Members are initialised in the class; the settings take the text size in force from
    // the environment. The controllers' types are made known to QML, and the controllers stay
    // the Backend's when QML reads them.
    register_controller_types();
    QQmlEngine::setObjectOwnership(settings_.get(), QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(runner_.get(), QQmlEngine::CppOwnership);

    // 2. The REAPER-to-Pro Tools converter, found by the runner as it is made, decides whether
    // that pair can be converted.

    // 3. The application leaving the front counts as a press off the application.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            if (s == Qt::ApplicationActive) return;
            std::fprintf(stderr, "MENU close: the app is no longer in front\n");
            emit pressedOffTheApp();
        });
    }

    // 4. Bulk-end timer.
    bulkEndTimer_.setSingleShot(true);
    bulkEndTimer_.setInterval(0);
    connect(&bulkEndTimer_, &QTimer::timeout, this, [this] {
        bulkQueueChange_ = false;
        emit bulkQueueChangeChanged();
    });

    // 5. A burst of queue changes is saved 600 ms after its first change.
    queueSaveTimer_.setSingleShot(true);
    queueSaveTimer_.setInterval(600);
    connect(&queueSaveTimer_, &QTimer::timeout, this, &Backend::saveQueue);
    connect(this, &Backend::queueChanged, this, [this] {
        if (!queueSaveTimer_.isActive()) queueSaveTimer_.start();
    });

    // 6. Row notices of the queue model make the collisions stale; every queue change
    // advances the bucket revision and notes the folds.
    auto stale = [this] { collisionsFresh_ = false; };
    connect(&queueModel_, &QAbstractItemModel::rowsAboutToBeInserted, this, stale);
    connect(&queueModel_, &QAbstractItemModel::rowsInserted, this, stale);
    connect(&queueModel_, &QAbstractItemModel::rowsAboutToBeRemoved, this, stale);
    connect(&queueModel_, &QAbstractItemModel::rowsRemoved, this, stale);
    connect(&queueModel_, &QAbstractItemModel::rowsMoved, this, stale);
    connect(&queueModel_, &QAbstractItemModel::modelReset, this, stale);
    connect(this, &Backend::queueChanged, this, [this] {
        ++bucketRev_;
        QString folds;
        for (const std::string& b : queue_.buckets())
            if (queue_.folded(b)) folds += QString::fromStdString(b) + " ";
        if (folds != notedFolds_) {
            notedFolds_ = folds;
            emit bucketFoldsChanged();
        }
    });

    // 8, 9. The data folder, moved from older places, and its configuration file.
    settings_->openDataFolder();

    // 11. The configuration (the shell's object checks the run marker once this stands).
    settings_->loadConfig();

    // The mounted drives are probed off this thread once the event loop runs.
    QTimer::singleShot(0, &library_, &LibraryController::startDrivesProbe);

    // 12. A library of folder places is scanned shortly after start.
    if (!library_.libraryPlaces().isEmpty() && library_.libraryMode() == "folder") {
        scanDelayTimer_.setSingleShot(true);
        scanDelayTimer_.setInterval(150);
        connect(&scanDelayTimer_, &QTimer::timeout, &library_, &LibraryController::scanLibraryAsync);
        scanDelayTimer_.start();
    }

    // 13. Presets, the history and its folds.
    loadPresets();
    history_.loadConversions();
    history_.loadConvFolds();
    history_.applyStoredFlat(settings_->config().get_bool("conversions.flat", false));

    // 14. This build offers no fast file search.
    QTimer::singleShot(0, &library_, &LibraryController::refreshFastSearch);

    // 15. The queue.
    loadQueue();

    // 16. A first start leaves a complete configuration file behind.
    if (settings_->firstBoot()) settings_->saveConfig();

    // 17. REAPER's default projects folder.
    findReaperProjectsFolder();

    // 18. The remaining timers, none started here.
    sweepRestartTimer_.setSingleShot(true);
    sweepRestartTimer_.setInterval(0);
    connect(&sweepRestartTimer_, &QTimer::timeout, this, &Backend::restartSweep);
    preflightTimer_.setInterval(420);
    connect(&preflightTimer_, &QTimer::timeout, this, &Backend::preflightTick);

    // 19. The converter runner: the leftover sweep, the clean-up at quit and the first probes.
    // While a run is paused the queue may change; the run list follows it.
    runner_->startRunner();
    connect(this, &Backend::queueChanged, runner_.get(), [this] {
        if (runner_->converting() && runner_->paused()) runner_->resyncRun();
    });
}

Backend::~Backend() = default;

void Backend::findReaperProjectsFolder() {
    bool read_any = false;
    for (const std::string& candidate : duzeza::reaper_ini_candidates(duzeza::env_appdata(), duzeza::env_home())) {
        std::string text;
        if (!duzeza::read_text_file(candidate, text)) continue;
        read_any = true;
        std::string dir = duzeza::reaper_default_project_dir(text);
        if (!dir.empty()) {
            queue_.projects_folder = dir;
            return;
        }
    }
    if (!read_any) return;
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty()) return;
    queue_.projects_folder = QDir::toNativeSeparators(docs + "/REAPER Media").toStdString();
    projectsFolderGuessed_ = true;
}

LibraryController::Hooks Backend::libraryHooks() {
    LibraryController::Hooks h;
    h.saveConfig = [this] { settings_->saveConfig(); };
    h.pushUndo = [this] { pushUndo(); };
    h.conversionOutputs = [this] {
        QStringList out;
        for (const Conversion& c : history_.conversionsData().conversions) out << c.output;
        return out;
    };
    h.queueCount = [this](const std::string& path) { return static_cast<int>(queue_.count_of(path)); };
    h.queueable = [this](const QString& path) { return libraryQueueable(path); };
    h.installPopupPressFilter = [this] { installPopupPressFilter(); };
    h.perfMarksText = [] {
        QString table;
        for (const auto& [label, m] : quorvel::perf_marks())
            table += QStringLiteral(" %1=%2/%3ms").arg(label).arg(m.count).arg(m.total_ms, 0, 'g');
        return table;
    };
    h.clearPerfMarks = [] { quorvel::perf_marks().clear(); };
    return h;
}

std::string Backend::presetsPath() const { return settings_->dataDir() + "/presets.tsv"; }

void Backend::queueStale() {
    ++queueRevision_;
    collisionsFresh_ = false;
}

// --- Models, application constants and plain members ------------------------------------

LibraryController* Backend::library() const { return const_cast<LibraryController*>(&library_); }
QObject* Backend::queueModel() const { return const_cast<QueueModel*>(&queueModel_); }
HistoryController* Backend::history() const { return const_cast<HistoryController*>(&history_); }

QString Backend::appDataDir() const { return QString::fromStdString(settings_->dataDir()); }
QString Backend::appVersion() const { return QString::fromLatin1(common::VERSION_SHORT); }
int Backend::appBuildNumber() const { return common::BUILD; }
#ifdef QUORVEL_DEV_TOOLS
bool Backend::devTools() const { return true; }
#else
bool Backend::devTools() const { return false; }
#endif
QString Backend::devStartOpen() const { return devTools() ? qEnvironmentVariable("VEZ_ADUV") : QString(); }
bool Backend::previewDaws() const { return false; }
bool Backend::usageFeature() const { return true; }

int Backend::viewNow() const { return viewNow_; }
void Backend::setViewNow(int v) { viewNow_ = v; }
bool Backend::drawerNow() const { return drawerNow_; }
void Backend::setDrawerNow(bool v) { drawerNow_ = v; }

int Backend::dawRev() const { return dawRev_; }
int Backend::bucketRev() const { return bucketRev_; }
int Backend::presetRev() const { return presetRev_; }
bool Backend::bulkQueueChange() const { return bulkQueueChange_; }

// --- What the history reaches of the rest ---------------------------------------------------

HistoryController::Hooks Backend::historyHooks() {
    HistoryController::Hooks h;
    h.config = [this]() -> duzeza::Config& { return settings_->config(); };
    h.saveConfig = [this] { settings_->saveConfig(); };
    h.dataDir = [this] { return settings_->dataDir(); };
    h.dawName = [this](const QString& id) { return dawName(id); };
    h.dawNoun = [this](const QString& id, int count) { return dawNoun(id, count); };
    h.markedNoun = [this](bool source, int count) { return markedNoun(source, count); };
    h.markedDawName = [this](bool source) { return markedDawName(source); };
    h.seeded = [this](const std::string& path) { return runner_->seeded(path); };
    h.pushUndo = [this]() -> std::vector<Trashed>* {
        const long long pushesBefore = undoPushes_;
        pushUndo();
        return undoPushes_ > pushesBefore && !undoStack_.empty() ? &undoStack_.back().history.trash : nullptr;
    };
    h.dropAnchor = [this] { selectAnchors_[1] = -1; };
    h.queueNotice = [this](const QString& text) { emit queueNotice(text); };
    h.conversionNotice = [this](const QString& text) { emit conversionNotice(text); };
    h.revealTarget = [this] { return runner_->state().revealTarget; };
    h.reports = [this] {
        const RunnerController::State& r = runner_->state();
        return HistoryController::ReportState{r.reportBusy, r.reportDone, static_cast<int>(r.reportRows.size())};
    };
    return h;
}

// --- What the runner reaches of the rest ----------------------------------------------------

RunnerController::Hooks Backend::runnerHooks() {
    RunnerController::Hooks h;
    h.queue = [this]() -> duzeza::Queue& { return queue_; };
    h.rowUpdated = [this](int row) { queueModel_.rowChanged(row); };
    h.queueChanged = [this] { emit queueChanged(); };
    h.preflightRows = [this]() -> std::vector<int>& { return preflightRows_; };
    h.preflightTimer = [this]() -> QTimer& { return preflightTimer_; };
    h.preflightTick = [this] { preflightTick(); };
    h.schedulePreflight = [this](int row) { schedulePreflight(row); };
    h.rebuildPreflight = [this] { rebuildPreflight(); };
    h.stopPreflight = [this] {
        preflightRows_.clear();
        preflightTimer_.stop();
        preflightCounts_.clear();
        preflightTotal_ = 0;
    };
    h.restartSweep = [this] { sweepRestartTimer_.start(); };
    h.retryFailedRows = [this] { retryFailedRows(); };
    h.checkDestinations = [this] { checkDestinations(); };
    h.runWeight = [this](int row) { return runWeight(row); };
    h.forgetRunWeights = [this] { runWeights_.clear(); };
    h.mediaBytesFor = [this](const std::string& path) { return mediaBytesFor(path); };
    h.forgetMediaBytes = [this] { mediaBytesCache_.clear(); };
    h.collisionsNow = [this]() -> const std::vector<duzeza::Collision>& { return collisionsNow(); };
    h.removeConvertedRow = [this](int row) {
        queueModel_.beginRemove(row, row);
        queue_.remove_at(static_cast<std::size_t>(row));
        queueModel_.endRemove();
        std::erase(queueMarks_, row);
        for (int& m : queueMarks_)
            if (m > row) --m;
        if (queueCurrent_ == row) queueCurrent_ = -1;
        else if (queueCurrent_ > row) --queueCurrent_;
        queueStale();
        clearUndoHistory();
        library_.model().refreshQueueMarks();
        emit queueChanged();
    };
    h.settleAfterRun = [this] {
        collisionsFresh_ = false;
        settleFreeNames();
        queueModel_.resetAll();
    };
    h.noteFolds = [this] { noteFolds(); };
    h.queueMarked = [this](int row) { return queueMarked(row); };
    h.rowDestination = [this](int row) { return rowDestination(row); };
    h.rowNoun = [this](int row, int count) { return rowNoun(row, count); };
    h.rowOutNoun = [this](int row, int count) { return rowOutNoun(row, count); };
    h.dawName = [this](const QString& id) { return dawName(id); };
    h.bytesText = [](long long bytes) { return bytesText(bytes); };
    h.queueNotice = [this](const QString& text) { emit queueNotice(text); };
    h.libraryPlaces = [this] { return library_.libraryPlaces(); };
    h.revealPath = [this](const QString& path) { revealPath(path); };
    h.openPath = [this](const QString& path) { openPath(path); };
    h.canOpenFiles = [this] { return canOpenFiles(); };
    h.sessionHash = [this](const QString& path) { return sessionHash(path); };
    h.usageShare = [this] { return usageShare(); };
    h.addPaths = [this](const QStringList& paths) { addPaths(paths); };
    h.removeRow = [this](int row) { removeRow(row); };
    h.clearQueue = [this] { clearQueue(); };
    h.undo = [this] { undo(); };
    h.setQueueView = [this](int first, int last) { setQueueView(first, last); };
    return h;
}
