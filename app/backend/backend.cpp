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
      settings_(std::make_unique<SettingsController>()),
      library_(this),
      history_(this),
      queue_(std::make_unique<QueueController>(*settings_, history_, library_, this)),
      runner_(std::make_unique<RunnerController>(*settings_, history_)) {
    // 1. Members are initialised in the class; the settings take the text size in force from
    // the environment. Each controller is told which of the others, or the Backend, answers
    // what it asks. The controllers' types are made known to QML, and the controllers stay the
    // Backend's when QML reads them.
    settings_->setPeers(*queue_, *runner_, *this);
    history_.setPeers(*settings_, *this, *runner_, *queue_);
    library_.setPeers(*settings_, *queue_, history_, *this);
    queue_->setPeers(*runner_, *this);
    runner_->setPeers(*queue_, library_, *this);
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

// --- What the library asks of the Backend ---------------------------------------------------

QString Backend::perfMarksText() {
    QString table;
    for (const auto& [label, m] : quorvel::perf_marks())
        table += QStringLiteral(" %1=%2/%3ms").arg(label).arg(m.count).arg(m.total_ms, 0, 'g');
    return table;
}

void Backend::clearPerfMarks() { quorvel::perf_marks().clear(); }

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

// --- What the history, the queue and the runner ask of the Backend --------------------------

void Backend::showConversionNotice(const QString& text) { emit conversionNotice(text); }

void Backend::putView(int view, bool drawer) {
    viewNow_ = view;
    drawerNow_ = drawer;
}

void Backend::tellViewRestored() { emit viewRestored(); }
