// Exporting the settings and presets to a backup file, and importing one.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include "app/backend/backend.hpp"
#include "app/state/duzeza_backup.hpp"
#include "app/state/duzeza_files.hpp"
#include "app/state/duzeza_settings.hpp"

namespace {

// Writes the settings and presets to one backup file and brings such a file back in two steps.
// prepareSettingsImport checks a file, holds its contents in importHeld_ and sets importPending_;
// applySettingsImport then puts them in force, or dropSettingsImport withdraws them. Export and
// both import steps answer with an ok flag and a message for the user.
QVariantMap result(bool ok, const QString& message) { return {{"ok", ok}, {"message", message}}; }

}  // namespace

QUrl Backend::settingsBackupDefault() {
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty()) docs = QDir::homePath();
    return QUrl::fromLocalFile(docs + "/quorvel-settings.json");
}

QString Backend::devSettingsFile() { return {}; }

QVariantMap Backend::exportSettings(const QString& path) {
    if (path.isEmpty()) return result(false, QString());
    // Saving first lets the values that are gathered only at a save reach the configuration before
    // it is copied into the backup.
    saveConfig();
    std::vector<duzeza::BackupPreset> presets;
    for (const Preset& p : presets_) presets.push_back({p.row, p.name.toStdString(), p.values});
    QString written = QDateTime::currentDateTimeUtc().toString("yyyy-MM-ddTHH:mm:ssZ");
    std::string text = duzeza::backup_write(config_.values(), presets, appVersion().toStdString(), written.toStdString());

    // QSaveFile puts the new file in place only at commit, so a failed open, a short write or a
    // failed commit leaves an earlier backup at this path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit())
        return result(false, "quorvel could not write that file.");
    return result(true, "Saved " + QFileInfo(path).fileName() + ".");
}

QVariantMap Backend::prepareSettingsImport(const QString& path) {
    // Cleared before the checks, so that a refused file cannot leave the previous one waiting to
    // be applied.
    importPending_ = false;
    QFileInfo fi(path);
    if (path.isEmpty() || !fi.isFile()) return result(false, "quorvel could not read that file.");
    // The size is checked before reading, so an oversized file is turned down without being loaded
    // into memory.
    if (fi.size() > static_cast<qint64>(duzeza::BACKUP_MAX_BYTES)) return result(false, QString::fromStdString(duzeza::backup_refusal(2)));
    std::string text;
    if (!duzeza::read_text_file(path.toStdString(), text)) return result(false, "quorvel could not read that file.");
    duzeza::BackupFile file;
    std::string why;
    duzeza::BackupStatus status = duzeza::backup_read(text, file, why);
    if (status != 0) return result(false, QString::fromStdString(duzeza::backup_refusal(status)));
    // Values under keys outside PRESET_KEYS are dropped here; the preset itself stays, even if few
    // of its values remain.
    for (duzeza::BackupPreset& p : file.presets) {
        std::map<std::string, std::string> kept;
        for (const std::string& key : duzeza::PRESET_KEYS)
            if (auto it = p.values.find(key); it != p.values.end()) kept[key] = it->second;
        p.values = std::move(kept);
    }
    importHeld_ = std::move(file);
    importName_ = fi.fileName();
    importPending_ = true;
    auto theme = importHeld_.settings.find("ui.theme");
    QVariantMap out = result(true, QString());
    out["name"] = importName_;
    out["settings"] = static_cast<int>(importHeld_.settings.size());
    out["presets"] = static_cast<int>(importHeld_.presets.size());
    out["theme"] = theme == importHeld_.settings.end() ? QStringLiteral("dark") : QString::fromStdString(theme->second);
    return out;
}

void Backend::dropSettingsImport() { importPending_ = false; }

QVariantMap Backend::applySettingsImport() {
    if (!importPending_) return result(false, QString());
    // This refusal comes before importPending_ is cleared, so the same import can still be applied
    // once the conversion has ended.
    if (converting_) return result(false, "Finish or cancel the conversion to import settings.");
    importPending_ = false;
    const duzeza::BackupFile held = std::move(importHeld_);
    importHeld_ = duzeza::BackupFile();

    std::vector<Preset> list;
    for (const duzeza::BackupPreset& bp : held.presets) {
        Preset p;
        p.name = QString::fromStdString(bp.name);
        p.row = bp.session;
        p.values = bp.values;
        // The destination and report folder do not come from the backup. A preset takes them from
        // the present one with the same row and name; without such a match they keep what a new
        // Preset starts with.
        for (const Preset& cur : presets_)
            if (cur.row == p.row && cur.name == p.name) {
                p.destination = cur.destination;
                p.reportDir = cur.reportDir;
            }
        list.push_back(std::move(p));
    }
    const bool presetsDiffer = list != presets_;

    saveConfig();
    beginSettingsEdit();
    if (!undoStack_.empty()) undoStack_.back().settings.whole = true;
    // The keys are gathered first so that nothing is erased while the values are being walked.
    // Erasing them all before the file's settings are set means a travelling setting the file
    // lacks does not survive the import, while settings that do not travel are left alone.
    std::vector<std::string> travelling;
    for (const auto& [key, value] : config_.values())
        if (duzeza::backup_travels(key)) travelling.push_back(key);
    for (const std::string& k : travelling) config_.erase(k);
    for (const auto& [key, value] : held.settings) config_.set(key, value);

    queue_.dest_mode = duzeza::leading_int(config_.get("dest.mode", "1"));
    // Mode 2 needs a destination path: a file with dest.mode 2, brought in while dest_path is
    // empty, ends up in mode 1.
    if (queue_.dest_mode == 2 && queue_.dest_path.empty()) queue_.dest_mode = 1;
    copyForMode_[0] = config_.get_bool("media.copy.reaper", true);
    copyForMode_[1] = config_.get_bool("media.copy.beside", false);
    copyForMode_[2] = config_.get_bool("media.copy.folder", true);
    // The copy choice follows the mode just read: in mode 1 with media.copy.beside absent,
    // copyForMode_[1] is false and copy_media becomes 0. A mode outside 0 to 2 has no entry, so
    // copy_media keeps its value.
    if (queue_.dest_mode >= 0 && queue_.dest_mode <= 2) queue_.copy_media = copyForMode_[queue_.dest_mode] ? 1 : 0;
    queue_.name_suffix = config_.get("output.suffix", "");
    queue_.share_audio = config_.get_bool("media.share_audio", true);
    library_.readImportedConfig(config_);

    if (presetsDiffer) {
        presets_ = std::move(list);
        savePresetsFile();
        ++presetRev_;
    }
    saveConfig();
    if (!presetsDiffer) endSettingsEdit();

    ++dawRev_;
    emit library_.libraryChanged();
    QTimer::singleShot(30, this, [this] { library_.rebuildLibraryView(); });
    queueStale();
    resetFailedRows();
    checkDestinations();
    queueModel_.runChanged_();
    emit presetsChanged();
    emit dawsChanged();
    emit askLargeCopyChanged();
    emit askLargeCopyGbChanged();
    emit crashOfferChanged();
    emit settingsChanged();
    emit queueChanged();

    // Each count picks its own noun, so 1 and 3 give "Imported 1 setting and 3 presets."
    const std::size_t s = held.settings.size(), p = held.presets.size();
    return result(true, QString("Imported %1 %2 and %3 %4.")
                            .arg(s)
                            .arg(s == 1 ? "setting" : "settings")
                            .arg(p)
                            .arg(p == 1 ? "preset" : "presets"));
}
