// The Backend's own parts of "quorvel.cfg" and what the settings reach of the Backend.
#include <QDir>
#include <QTimer>

#include "app/backend/backend.hpp"
#include "app/state/duzeza_files.hpp"
#include "app/state/duzeza_settings.hpp"

namespace {

// The stored choice of no drive at all, apart from a choice never made.
constexpr const char* NO_DRIVE = "none";

QStringList split_list(const std::string& text, bool trim_parts, bool native) {
    QStringList out;
    for (const QString& part : QString::fromStdString(text).split(';')) {
        QString p = trim_parts ? part.trimmed() : part;
        if (p.isEmpty()) continue;
        out << (native ? QDir::toNativeSeparators(p) : p);
    }
    return out;
}

std::string joined(const QStringList& list) { return list.join(';').toStdString(); }

}  // namespace

SettingsHooks Backend::settingsHooks() {
    SettingsHooks h;
    h.running = [this] { return settingsLocked(); };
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
    h.notifyTurnedOn = [this] { showNotificationsOnNotice(); };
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
    h.imported = [this](const duzeza::Config& c) {
        showBackups_ = c.get_bool("library.show_backups", false);
        showOwnOutput_ = c.get_bool("library.show_own", false);
        groupByFolder_ = c.get_bool("library.group_by_folder", false);
        librarySort_ = duzeza::leading_int(c.get("library.sort", "0"));
        libraryOnly_ = duzeza::leading_int(c.get("library.only", "0"));
        if (!showBackups_ && !showHidden_ && !showOwnOutput_) libraryOnly_ = 0;
    };
    h.importDone = [this] {
        ++dawRev_;
        emit libraryChanged();
        QTimer::singleShot(30, this, [this] { rebuildLibraryView(); });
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
    libraryRoot_ = QDir::toNativeSeparators(QString::fromStdString(c.get("library.root", "")));
    libraryPlaces_.clear();
    placeFilter_.clear();
    libraryMode_ = c.get("library.mode", "folder") == "drives" ? "drives" : "folder";
    drivesOn_.clear();
    // "-" (or nothing) is a choice never made: every drive counts; "none" is a choice of no drive.
    const std::string drives = c.get("library.drives", "-");
    driveChoice_ = !drives.empty() && drives != "-";
    if (driveChoice_ && drives != NO_DRIVE) drivesOn_ = split_list(drives, true, true);
    applyMode();

    hiddenDaws_ = split_list(c.get("library.hidden.daws", ""), false, false);
    groupByFolder_ = c.get_bool("library.group_by_folder", false);
    librarySort_ = duzeza::leading_int(c.get("library.sort", "0"));
    libraryOnly_ = duzeza::leading_int(c.get("library.only", "0"));
    selectAnchors_[0] = selectAnchors_[1] = -1;
    cancelling_ = false;
    viewNow_ = 0;
    drawerNow_ = false;

    showBackups_ = c.get_bool("library.show_backups", false);
    showOwnOutput_ = c.get_bool("library.show_own", false);
    loadBucketFolds();

    hiddenFiles_ = split_list(c.get("library.hidden", ""), false, false);
}

void Backend::configSaving(duzeza::Config& c) {
    c.set("library.root", libraryRoot_.toStdString());
    c.erase("library.places");
    c.erase("library.places.off");
    c.set("library.mode", libraryMode_.toStdString());
    if (driveChoice_)
        c.set("library.drives", drivesOn_.isEmpty() ? std::string(NO_DRIVE) : joined(drivesOn_));
    else
        c.erase("library.drives");
    if (hiddenDaws_.isEmpty())
        c.erase("library.hidden.daws");
    else
        c.set("library.hidden.daws", joined(hiddenDaws_));
    c.set_bool("library.group_by_folder", groupByFolder_);
    c.set("library.sort", std::to_string(librarySort_));
    c.set("library.only", std::to_string(libraryOnly_));
    c.set_bool("library.show_backups", showBackups_);
    if (showOwnOutput_)
        c.set("library.show_own", "true");
    else
        c.erase("library.show_own");
    c.set("library.hidden", joined(hiddenFiles_));

    storeBucketFolds();
    storeConvFolds();

    if (convFlat_)
        c.set("conversions.flat", "true");
    else
        c.erase("conversions.flat");
}
