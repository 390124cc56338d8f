// The Backend's own parts of "quorvel.cfg" and what the settings reach of the Backend.
#include <QDir>
#include <QTimer>
#include <QUuid>

#include "app/backend/backend.hpp"
#include "app/state/duzeza_files.hpp"
#include "app/state/duzeza_settings.hpp"

SettingsHooks Backend::settingsHooks() {
    SettingsHooks h;
    h.running = [this] { return runner_->settingsLocked(); };
    h.queue = [this]() -> duzeza::Queue& { return queue_->queueRows(); };
    h.undoStepTaken = [this] { queue_->settingsStepTaken(); };
    h.inGesture = [this] { return queue_->inGesture(); };
    h.undoStepDropped = [this] { queue_->settingsStepDropped(); };
    h.undoStepWhole = [this] { queue_->settingsStepWhole(); };
    h.configLoaded = [this](const duzeza::Config& c) { configLoaded(c); };
    h.configSaving = [this](duzeza::Config& c) { configSaving(c); };
    h.queueStale = [this] { queue_->queueStale(); };
    h.resetFailedRows = [this] { queue_->resetFailedRows(); };
    h.checkDestinations = [this] { queue_->checkDestinations(); };
    h.runChanged = [this] { queue_->model().runChanged_(); };
    h.queueChanged = [this] { emit queue_->queueChanged(); };
    h.dawsChanged = [this] {
        ++dawRev_;
        emit dawsChanged();
    };
    h.projectsFolderGuessed = [this] { return projectsFolderGuessed_; };
    h.notifyTurnedOn = [this] { emit notificationsTurnedOn(); };
    h.backupPresets = [this] {
        std::vector<duzeza::BackupPreset> out;
        for (const Preset& p : queue_->presets()) out.push_back({p.row, p.name.toStdString(), p.values});
        return out;
    };
    // An import's presets keep the destination and report folder of the kept one of their name.
    auto fromBackup = [this](const std::vector<duzeza::BackupPreset>& held) {
        std::vector<Preset> list;
        for (const duzeza::BackupPreset& bp : held) {
            Preset p;
            p.name = QString::fromStdString(bp.name);
            p.row = bp.session;
            p.values = bp.values;
            for (const Preset& cur : queue_->presets())
                if (cur.row == p.row && cur.name == p.name) {
                    p.destination = cur.destination;
                    p.reportDir = cur.reportDir;
                }
            list.push_back(std::move(p));
        }
        return list;
    };
    h.presetsDiffer = [this, fromBackup](const std::vector<duzeza::BackupPreset>& held) {
        return fromBackup(held) != queue_->presets();
    };
    h.replacePresets = [this, fromBackup](const std::vector<duzeza::BackupPreset>& held) {
        queue_->replacePresets(fromBackup(held));
    };
    h.imported = [this](const duzeza::Config& c) { library_.readImportedConfig(c); };
    h.importDone = [this] {
        ++dawRev_;
        emit library_.libraryChanged();
        QTimer::singleShot(30, this, [this] { library_.rebuildLibraryView(); });
        queue_->queueStale();
        queue_->resetFailedRows();
        queue_->checkDestinations();
        queue_->model().runChanged_();
        emit queue_->presetsChanged();
        emit dawsChanged();
        emit crashOfferChanged();
    };
    h.appVersion = [this] { return appVersion(); };
    return h;
}

void Backend::configLoaded(const duzeza::Config& c) {
    library_.readConfig(c);
    queue_->setSelectAnchor(0, -1);
    queue_->setSelectAnchor(1, -1);
    runner_->resetCancelling();
    viewNow_ = 0;
    drawerNow_ = false;
}

void Backend::configSaving(duzeza::Config& c) {
    library_.writeConfig(c);
    history_.storeConvFolds();

    if (history_.storedFlat())
        c.set("conversions.flat", "true");
    else
        c.erase("conversions.flat");
}

// --- The choice to offer a report after a crash ---------------------------------------------

bool Backend::crashOffer() const { return settings_->flagged("crash.offer", true); }
void Backend::setCrashOffer(bool v) {
    if (v == crashOffer()) return;
    settings_->config().set_bool("crash.offer", v);
    settings_->saveConfig();
    emit crashOfferChanged();
}

// --- The choice to share usage summaries ----------------------------------------------------

bool Backend::usageShare() const { return settings_->flagged("usage.share", false); }
bool Backend::usageAsked() const { return settings_->flagged("usage.asked", false); }
void Backend::setUsageShare(bool v) {
    duzeza::Config& config = settings_->config();
    config.set_bool("usage.asked", true);
    if (v) {
        if (config.get("usage.install", "").empty())
            config.set("usage.install", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString());
        config.set_bool("usage.share", true);
    } else {
        config.set_bool("usage.share", false);
        config.set("usage.install", "");
        duzeza::RealFileOps().remove_file(settings_->dataDir() + "/usage-last.json");
    }
    settings_->saveConfig();
    emit usageChanged();
}
void Backend::answerUsage(bool yes) { setUsageShare(yes); }
