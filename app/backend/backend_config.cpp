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
    h.queue = [this]() -> duzeza::Queue& { return queue_; };
    h.undoStepTaken = [this] {
        settingsEditRedo_ = redoStack_;
        pushUndo();
    };
    h.inGesture = [this] { return inGesture_; };
    h.undoStepDropped = [this] {
        dropLastUndo();
        redoStack_ = settingsEditRedo_;
        emit queueChanged();
    };
    h.undoStepWhole = [this] {
        if (!undoStack_.empty()) undoStack_.back().settings.whole = true;
    };
    h.configLoaded = [this](const duzeza::Config& c) { configLoaded(c); };
    h.configSaving = [this](duzeza::Config& c) { configSaving(c); };
    h.queueStale = [this] { queueStale(); };
    h.resetFailedRows = [this] { resetFailedRows(); };
    h.checkDestinations = [this] { checkDestinations(); };
    h.runChanged = [this] { queueModel_.runChanged_(); };
    h.queueChanged = [this] { emit queueChanged(); };
    h.dawsChanged = [this] {
        ++dawRev_;
        emit dawsChanged();
    };
    h.projectsFolderGuessed = [this] { return projectsFolderGuessed_; };
    h.notifyTurnedOn = [this] { emit notificationsTurnedOn(); };
    h.backupPresets = [this] {
        std::vector<duzeza::BackupPreset> out;
        for (const Preset& p : presets_) out.push_back({p.row, p.name.toStdString(), p.values});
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
            for (const Preset& cur : presets_)
                if (cur.row == p.row && cur.name == p.name) {
                    p.destination = cur.destination;
                    p.reportDir = cur.reportDir;
                }
            list.push_back(std::move(p));
        }
        return list;
    };
    h.presetsDiffer = [this, fromBackup](const std::vector<duzeza::BackupPreset>& held) {
        return fromBackup(held) != presets_;
    };
    h.replacePresets = [this, fromBackup](const std::vector<duzeza::BackupPreset>& held) {
        presets_ = fromBackup(held);
        savePresetsFile();
        ++presetRev_;
    };
    h.imported = [this](const duzeza::Config& c) { library_.readImportedConfig(c); };
    h.importDone = [this] {
        ++dawRev_;
        emit library_.libraryChanged();
        QTimer::singleShot(30, this, [this] { library_.rebuildLibraryView(); });
        queueStale();
        resetFailedRows();
        checkDestinations();
        queueModel_.runChanged_();
        emit presetsChanged();
        emit dawsChanged();
        emit crashOfferChanged();
    };
    h.appVersion = [this] { return appVersion(); };
    return h;
}

void Backend::configLoaded(const duzeza::Config& c) {
    library_.readConfig(c);
    selectAnchors_[0] = selectAnchors_[1] = -1;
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
