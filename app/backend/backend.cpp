#include "app/backend/backend.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QQmlEngine>
#include <cstdio>

#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_files.hpp"
#include "app/state/duzeza_paths.hpp"
#include "common/version.hpp"

namespace {

// The controllers' types, known to QML once in each process; the Backend hands out the objects.
void register_controller_types() {
    static const bool done = [] {
        qmlRegisterUncreatableType<SettingsController>("Quorvel", 1, 0, "SettingsController",
                                                       "The settings are reached as backend.settings");
        return true;
    }();
    (void)done;
}

}  // namespace

Backend::Backend(QObject* parent)
    : QObject(parent), libraryModel_(this), queueModel_(this),
      settings_(std::make_unique<SettingsController>(settingsHooks())) {
    // 1. Members are initialised in the class; the settings take the text size in force from
    // the environment. The controllers' types are made known to QML, and the controllers stay
    // the Backend's when QML reads them.
    register_controller_types();
    QQmlEngine::setObjectOwnership(settings_.get(), QQmlEngine::CppOwnership);

    // 2. The REAPER-to-Pro Tools converter decides whether that pair can be converted.
    sorvantPath_ = resolveSorvant().toStdString();
    duzeza::set_pair_available("reaper", "protools", !sorvantPath_.empty());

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

    // 7. Mark-read timer.
    markReadTimer_.setSingleShot(true);
    markReadTimer_.setInterval(0);
    connect(&markReadTimer_, &QTimer::timeout, this, &Backend::markSelectedRead);

    // 8, 9. The data folder, moved from older places, and its configuration file.
    settings_->openDataFolder();

    // 10. Anything that may move the library's rows moves its geometry.
    auto layout = [this] {
        ++libraryLayoutRev_;
        emit libraryLayoutChanged();
    };
    connect(&libraryModel_, &QAbstractItemModel::modelReset, this, layout);
    connect(&libraryModel_, &QAbstractItemModel::rowsInserted, this, layout);
    connect(&libraryModel_, &QAbstractItemModel::rowsRemoved, this, layout);
    connect(this, &Backend::foldersChanged, this, layout);
    connect(this, &Backend::libraryChanged, this, layout);

    // 11. The configuration, then the start-up check of the run marker.
    settings_->loadConfig();
    checkLastRunEnded();

    // The mounted drives are probed off this thread once the event loop runs.
    QTimer::singleShot(0, this, &Backend::startDrivesProbe);

    // 12. A library of folder places is scanned shortly after start.
    if (!libraryPlaces_.isEmpty() && libraryMode_ == "folder") {
        scanDelayTimer_.setSingleShot(true);
        scanDelayTimer_.setInterval(150);
        connect(&scanDelayTimer_, &QTimer::timeout, this, &Backend::scanLibraryAsync);
        scanDelayTimer_.start();
    }

    // 13. Presets, the history and its folds.
    loadPresets();
    loadConversions();
    loadConvFolds();
    bool flat = settings_->config().get_bool("conversions.flat", false);
    if (flat != convFlat_) {
        convFlat_ = flat;
        conversionsModel_.rebuild_(false);
    }

    // 14. This build offers no fast file search.
    fastSearchState_ = "unsupported";
    QTimer::singleShot(0, this, &Backend::refreshFastSearch);

    // 15. The queue.
    loadQueue();

    // 16. A first start leaves a complete configuration file behind.
    if (settings_->firstBoot()) settings_->saveConfig();

    // 17. REAPER's default projects folder.
    findReaperProjectsFolder();

    // 18. The remaining timers, none started here.
    copyProgressTimer_.setInterval(100);
    connect(&copyProgressTimer_, &QTimer::timeout, this, [this] {
        if (copyTotal_ <= 0 && copyDone_ <= 0) copyProgressTimer_.stop();
        else emit convertChanged();
    });
    sweepRestartTimer_.setSingleShot(true);
    sweepRestartTimer_.setInterval(0);
    connect(&sweepRestartTimer_, &QTimer::timeout, this, &Backend::restartSweep);
    preflightTimer_.setInterval(420);
    connect(&preflightTimer_, &QTimer::timeout, this, &Backend::preflightTick);
    runWatchdog_.setSingleShot(true);
    runWatchdog_.setInterval(600000);
    connect(&runWatchdog_, &QTimer::timeout, this, &Backend::onProcTimeout);

    // 19. The converter runner: the leftover sweep, the clean-up at quit and the first probes.
    startRunner();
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

std::string Backend::presetsPath() const { return settings_->dataDir() + "/presets.tsv"; }

void Backend::queueStale() {
    ++queueRevision_;
    collisionsFresh_ = false;
}

void Backend::setConvertingForTest(bool on, bool paused) {
    converting_ = on;
    paused_ = on && paused;
    emit convertChanged();
}

// --- Models, application constants and plain members ------------------------------------

QObject* Backend::libraryModel() const { return const_cast<LibraryModel*>(&libraryModel_); }
QObject* Backend::queueModel() const { return const_cast<QueueModel*>(&queueModel_); }
QObject* Backend::conversionsModel() const { return const_cast<ConversionsModel*>(&conversionsModel_); }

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
bool Backend::startSettingsOpen() const { return startSettingsOpen_; }

int Backend::viewNow() const { return viewNow_; }
void Backend::setViewNow(int v) { viewNow_ = v; }
bool Backend::drawerNow() const { return drawerNow_; }
void Backend::setDrawerNow(bool v) { drawerNow_ = v; }

int Backend::dawRev() const { return dawRev_; }
int Backend::bucketRev() const { return bucketRev_; }
int Backend::presetRev() const { return presetRev_; }
int Backend::libraryLayoutRev() const { return libraryLayoutRev_; }
bool Backend::bulkQueueChange() const { return bulkQueueChange_; }

// --- Run state ------------------------------------------------------------------------------

bool Backend::converting() const { return converting_; }
bool Backend::settingsLocked() const { return converting_; }
bool Backend::queueLocked() const { return converting_ && !paused_; }
bool Backend::paused() const { return paused_; }
bool Backend::cancelling() const { return cancelling_; }
QString Backend::converterPath() const { return converterPath_; }
bool Backend::converterFound() const { return !converterPath_.isEmpty(); }
QString Backend::progressText() const { return progressText_; }
double Backend::copyProgress() const {
    if (copyTotal_ <= 0) return 0.0;
    double p = static_cast<double>(copyDone_) / static_cast<double>(copyTotal_);
    return p > 1.0 ? 1.0 : p;
}
QString Backend::sorvantPath() { return QString::fromStdString(sorvantPath_); }
int Backend::lastRunMade() { return lastRunMade_; }
int Backend::lastRunFailed() { return lastRunFailed_; }

// --- Library members ------------------------------------------------------------------------

QString Backend::libraryRoot() const { return libraryRoot_; }
QStringList Backend::libraryPlaces() const { return libraryPlaces_; }
QString Backend::placeFilter() const { return placeFilter_; }
QString Backend::libraryMode() const { return libraryMode_; }
int Backend::hiddenDawCount() const { return static_cast<int>(hiddenDaws_.size()); }
QString Backend::fastSearchState() const { return fastSearchState_; }
bool Backend::showBackups() const { return showBackups_; }
bool Backend::showHidden() const { return showHidden_; }
bool Backend::showOwnOutput() const { return showOwnOutput_; }
int Backend::libraryOnly() const { return libraryOnly_; }
bool Backend::groupByFolder() const { return groupByFolder_; }
int Backend::librarySort() const { return librarySort_; }
int Backend::libraryCurrent() const { return libraryCurrent_; }
QString Backend::typeFilter() const { return typeFilter_; }

void Backend::setShowOwnOutput(bool v) {
    if (v == showOwnOutput_) return;
    showOwnOutput_ = v;
    if (!showBackups_ && !showHidden_ && !v) libraryOnly_ = 0;
    settings_->saveConfig();
    emit libraryChanged();
    QTimer::singleShot(30, this, &Backend::rebuildLibraryView);
}
void Backend::setLibraryCurrent(int i) {
    int rows = libraryModel_.rowCount();
    int v = std::min(i, rows - 1);
    if (v < 0) v = -1;
    if (v == libraryCurrent_) return;
    libraryCurrent_ = v;
    emit libraryCurrentChanged();
}

void Backend::setTypeFilter(const QString& v) {
    QString stored = (v == "zud" || v == "ptf" || v == "pts") ? v : QString();
    if (stored == typeFilter_) return;
    typeFilter_ = stored;
    rebuildLibraryView();
}

// --- Conversions members --------------------------------------------------------------------

int Backend::markedConversionCount() const { return conversionsModel_.markedCount(); }
bool Backend::showAllConversions() const { return conversionsModel_.showAll(); }
QString Backend::conversionFilter() const { return conversionsModel_.filter(); }
int Backend::totalConversionCount() const {
    int n = 0;
    for (const Conversion& c : conversionsModel_.conversions)
        if (!conversionsModel_.offLimits(c)) ++n;
    return n;
}
