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
        qmlRegisterUncreatableType<QueueController>("Quorvel", 1, 0, "QueueController",
                                                    "The queue is reached as backend.queue");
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
      history_(historyHooks(), this),
      queue_(std::make_unique<QueueController>(queueHooks(), *settings_, history_, library_, this)),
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
    queue_->loadPresets();
    history_.loadConversions();
    history_.loadConvFolds();
    history_.applyStoredFlat(settings_->config().get_bool("conversions.flat", false));

    // 14. This build offers no fast file search.
    QTimer::singleShot(0, &library_, &LibraryController::refreshFastSearch);

    // 15. The queue.
    queue_->loadQueue();

    // 16. A first start leaves a complete configuration file behind.
    if (settings_->firstBoot()) settings_->saveConfig();

    // 17. REAPER's default projects folder.
    findReaperProjectsFolder();

    // 18. The remaining timers, none started here.
    sweepRestartTimer_.setSingleShot(true);
    sweepRestartTimer_.setInterval(0);
    connect(&sweepRestartTimer_, &QTimer::timeout, this, &Backend::restartSweep);

    // 19. The converter runner: the leftover sweep, the clean-up at quit and the first probes.
    // While a run is paused the queue may change; the run list follows it.
    runner_->startRunner();
    connect(queue_.get(), &QueueController::queueChanged, runner_.get(), [this] {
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
            queue_->queueRows().projects_folder = dir;
            return;
        }
    }
    if (!read_any) return;
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty()) return;
    queue_->queueRows().projects_folder = QDir::toNativeSeparators(docs + "/REAPER Media").toStdString();
    projectsFolderGuessed_ = true;
}

LibraryController::Hooks Backend::libraryHooks() {
    LibraryController::Hooks h;
    h.saveConfig = [this] { settings_->saveConfig(); };
    h.pushUndo = [this] { queue_->pushUndo(); };
    h.conversionOutputs = [this] {
        QStringList out;
        for (const Conversion& c : history_.conversionsData().conversions) out << c.output;
        return out;
    };
    h.queueCount = [this](const std::string& path) { return static_cast<int>(queue_->queueData().count_of(path)); };
    h.queueable = [this](const QString& path) { return queue_->libraryQueueable(path); };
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

// --- Models, application constants and plain members ------------------------------------

LibraryController* Backend::library() const { return const_cast<LibraryController*>(&library_); }
HistoryController* Backend::history() const { return const_cast<HistoryController*>(&history_); }

QString Backend::appDataDir() const { return QString::fromStdString(settings_->dataDir()); }
QString Backend::appVersion() const { return QString::fromLatin1(common::VERSION_SHORT); }
int Backend::appBuildNumber() const { return common::BUILD; }
QString Backend::devStartOpen() const { return devTools() ? qEnvironmentVariable("VEZ_ADUV") : QString(); }
bool Backend::previewDaws() const { return false; }
bool Backend::usageFeature() const { return true; }

int Backend::viewNow() const { return viewNow_; }
void Backend::setViewNow(int v) { viewNow_ = v; }
bool Backend::drawerNow() const { return drawerNow_; }
void Backend::setDrawerNow(bool v) { drawerNow_ = v; }

int Backend::dawRev() const { return dawRev_; }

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
        const long long pushesBefore = queue_->undoPushes();
        queue_->pushUndo();
        return queue_->undoPushes() > pushesBefore && queue_->canUndo() ? &queue_->lastUndoTrash() : nullptr;
    };
    h.dropAnchor = [this] { queue_->setSelectAnchor(1, -1); };
    h.queueNotice = [this](const QString& text) { emit queue_->queueNotice(text); };
    h.conversionNotice = [this](const QString& text) { emit conversionNotice(text); };
    h.revealTarget = [this] { return runner_->state().revealTarget; };
    h.reports = [this] {
        const RunnerController::State& r = runner_->state();
        return HistoryController::ReportState{r.reportBusy, r.reportDone, static_cast<int>(r.reportRows.size())};
    };
    return h;
}

// --- What the queue reaches of the rest -----------------------------------------------------

QueueController::Hooks Backend::queueHooks() {
    QueueController::Hooks h;
    h.converting = [this] { return runner_ && runner_->converting(); };
    h.queueLocked = [this] { return runner_ && runner_->queueLocked(); };
    h.viewNow = [this] { return viewNow_; };
    h.drawerNow = [this] { return drawerNow_; };
    h.putView = [this](int view, bool drawer) {
        viewNow_ = view;
        drawerNow_ = drawer;
    };
    h.viewRestored = [this] { emit viewRestored(); };
    h.dawName = [this](const QString& id) { return dawName(id); };
    h.dawNoun = [this](const QString& id, int count) { return dawNoun(id, count); };
    h.libraryNoun = [this](int count, int rev) { return libraryNoun(count, rev); };
    h.pathNoun = [this](const QString& path, int count) { return pathNoun(path, count); };
    h.rowNoun = [this](int row, int count) { return rowNoun(row, count); };
    h.rowOutNoun = [this](int row, int count) { return rowOutNoun(row, count); };
    h.capital = [this](const QString& s) { return capital(s); };
    h.destinationsFor = [this](const QString& from) { return destinationsFor(from); };
    h.seeded = [this](const std::string& path) { return runner_->seeded(path); };
    h.seedFresh = [this](const std::string& path) { return runner_->seedFresh(path); };
    h.rowCounts = [this](const std::string& path) { return runner_->rowCounts(path); };
    h.keepCounts = [this](const std::string& key, const QString& counts) { runner_->keepCounts(key, counts); };
    h.probeConverter = [this] { runner_->probeConverter(); };
    h.converterBuild = [this] { return runner_->converterBuild(); };
    h.rppMediaBytes = [this](const std::string& path) { return runner_->rppMediaBytes(path); };
    h.mediaCopyBytes = [this](const std::string& audio, const std::string& mediaFolder,
                              const std::vector<std::string>& listing) {
        return runner_->mediaCopyBytes(audio, mediaFolder, listing);
    };
    h.converterCopyBytes = [this] { return runner_->converterCopyBytes(); };
    h.checkPaths = [this] {
        std::vector<std::string> out;
        for (const RunningCheck& c : runner_->runningChecks()) out.push_back(c.sessionPath);
        return out;
    };
    h.startBackgroundCheck = [this](int row) { runner_->startBackgroundCheck(row); };
    h.stopCheckAt = [this](int index) { runner_->stopCheckAt(index); };
    h.settleChecked = [this](int row) { runner_->settleChecked(row); };
    h.failRow = [this](int row, const QString& text) { runner_->failRow(row, text); };
    h.queueView = [this] { return std::make_pair(queueViewFirst_, queueViewLast_); };
    h.restartSweep = [this] { sweepRestartTimer_.start(); };
    h.conversionNotice = [this](const QString& text) { emit conversionNotice(text); };
    return h;
}

// --- What the runner reaches of the rest ----------------------------------------------------

RunnerController::Hooks Backend::runnerHooks() {
    RunnerController::Hooks h;
    h.queue = [this]() -> duzeza::Queue& { return queue_->queueRows(); };
    h.rowUpdated = [this](int row) { queue_->model().rowChanged(row); };
    h.queueChanged = [this] { emit queue_->queueChanged(); };
    h.preflightRows = [this]() -> std::vector<int>& { return queue_->preflightRows(); };
    h.preflightTimer = [this]() -> QTimer& { return queue_->preflightTimer(); };
    h.preflightTick = [this] { queue_->preflightTick(); };
    h.schedulePreflight = [this](int row) { queue_->schedulePreflight(row); };
    h.rebuildPreflight = [this] { queue_->rebuildPreflight(); };
    h.stopPreflight = [this] {
        queue_->preflightRows().clear();
        queue_->preflightTimer().stop();
        queue_->preflightCounts().clear();
        queue_->setPreflightTotal(0);
    };
    h.restartSweep = [this] { sweepRestartTimer_.start(); };
    h.retryFailedRows = [this] { queue_->retryFailedRows(); };
    h.checkDestinations = [this] { queue_->checkDestinations(); };
    h.runWeight = [this](int row) { return queue_->runWeight(row); };
    h.forgetRunWeights = [this] { queue_->runWeights().clear(); };
    h.mediaBytesFor = [this](const std::string& path) { return queue_->mediaBytesFor(path); };
    h.forgetMediaBytes = [this] { queue_->mediaBytesCache().clear(); };
    h.collisionsNow = [this]() -> const std::vector<duzeza::Collision>& { return queue_->collisionsNow(); };
    h.removeConvertedRow = [this](int row) {
        queue_->removeConvertedRow(row);
    };
    h.settleAfterRun = [this] {
        queue_->settleAfterRun();
    };
    h.noteFolds = [this] { queue_->noteFolds(); };
    h.queueMarked = [this](int row) { return queue_->queueMarked(row); };
    h.rowDestination = [this](int row) { return queue_->rowDestination(row); };
    h.rowNoun = [this](int row, int count) { return rowNoun(row, count); };
    h.rowOutNoun = [this](int row, int count) { return rowOutNoun(row, count); };
    h.dawName = [this](const QString& id) { return dawName(id); };
    h.bytesText = [](long long bytes) { return QueueController::bytesText(bytes); };
    h.queueNotice = [this](const QString& text) { emit queue_->queueNotice(text); };
    h.libraryPlaces = [this] { return library_.libraryPlaces(); };
    h.revealPath = [this](const QString& path) { revealPath(path); };
    h.openPath = [this](const QString& path) { queue_->openPath(path); };
    h.canOpenFiles = [this] { return queue_->canOpenFiles(); };
    h.sessionHash = [this](const QString& path) { return sessionHash(path); };
    h.usageShare = [this] { return usageShare(); };
    h.addPaths = [this](const QStringList& paths) { queue_->addPaths(paths); };
    h.removeRow = [this](int row) { queue_->removeRow(row); };
    h.clearQueue = [this] { queue_->clearQueue(); };
    h.undo = [this] { queue_->undo(); };
    h.setQueueView = [this](int first, int last) { setQueueView(first, last); };
    return h;
}
