// Exporting the settings and presets to a backup file, and importing one.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "app/backend/settings/settings_controller.hpp"
#include "app/state/duzeza_backup.hpp"
#include "app/state/duzeza_files.hpp"
#include "app/state/duzeza_settings.hpp"

namespace {

QVariantMap result(bool ok, const QString& message) { return {{"ok", ok}, {"message", message}}; }

}  // namespace

// Offers a starting path for the save dialog; when the platform reports no documents folder, the
// home folder stands in so the URL still has a directory.
QUrl SettingsController::settingsBackupDefault() {
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty()) docs = QDir::homePath();
    return QUrl::fromLocalFile(docs + "/quorvel-settings.json");
}

QString SettingsController::devSettingsFile() { return {}; }

// An empty path gives a failed result with an empty message, so there is no error text to show.
QVariantMap SettingsController::exportSettings(const QString& path) {
    if (path.isEmpty()) return result(false, QString());
    saveConfig();
    std::vector<duzeza::BackupPreset> presets = queue_->backupPresets();
    // The time is taken in UTC because the format ends in a Z.
    QString written = QDateTime::currentDateTimeUtc().toString("yyyy-MM-ddTHH:mm:ssZ");
    std::string text =
        duzeza::backup_write(config_.values(), presets, host_->appVersion().toStdString(), written.toStdString());

    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // or short write leaves an existing backup as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit())
        return result(false, "quorvel could not write that file.");
    return result(true, "Saved " + QFileInfo(path).fileName() + ".");
}

// First half of an import: the file is checked and held while the configuration stays untouched
// until applySettingsImport. Clearing importPending_ first means a failed attempt also cancels an
// import prepared earlier.
QVariantMap SettingsController::prepareSettingsImport(const QString& path) {
    importPending_ = false;
    QFileInfo fi(path);
    if (path.isEmpty() || !fi.isFile()) return result(false, "quorvel could not read that file.");
    // Checked before reading, so an oversized file is not loaded into memory.
    if (fi.size() > static_cast<qint64>(duzeza::BACKUP_MAX_BYTES)) return result(false, QString::fromStdString(duzeza::backup_refusal(2)));
    std::string text;
    if (!duzeza::read_text_file(path.toStdString(), text)) return result(false, "quorvel could not read that file.");
    duzeza::BackupFile file;
    std::string why;
    duzeza::BackupStatus status = duzeza::backup_read(text, file, why);
    if (status != 0) return result(false, QString::fromStdString(duzeza::backup_refusal(status)));
    // Presets keep only the keys listed in PRESET_KEYS; a listed key the preset lacks stays absent
    // instead of becoming empty.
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
    // The fallback to dark goes only into this summary; the held settings are not given a theme.
    out["theme"] = theme == importHeld_.settings.end() ? QStringLiteral("dark") : QString::fromStdString(theme->second);
    return out;
}

// Lowering the flag is enough, since applySettingsImport checks it first; the held data stays
// until the next successful prepare replaces it.
void SettingsController::dropSettingsImport() { importPending_ = false; }

QVariantMap SettingsController::applySettingsImport() {
    if (!importPending_) return result(false, QString());
    // Refused before the flag is cleared, so the same import can be applied once the settings
    // unlock.
    if (run_->settingsLocked()) return result(false, "Finish or cancel the conversion to import settings.");
    importPending_ = false;
    const duzeza::BackupFile held = std::move(importHeld_);
    // A moved-from object has unspecified contents, so the member is reset to a known empty state.
    importHeld_ = duzeza::BackupFile();

    // Compared before anything changes, because the answer decides below whether presets are
    // replaced and whether endSettingsEdit is called.
    const bool presetsDiffer = queue_->backupPresetsDiffer(held.presets);

    saveConfig();
    beginSettingsEdit();
    queue_->settingsStepWhole();
    // Keys are collected first because erasing from config_ while looping over its values could
    // invalidate the loop.
    std::vector<std::string> travelling;
    for (const auto& [key, value] : config_.values())
        if (duzeza::backup_travels(key)) travelling.push_back(key);
    // Erasing before setting makes a travelling key that the backup lacks fall back to its default
    // instead of keeping its old value. Keys that do not travel survive unless the backup sets
    // them.
    for (const std::string& k : travelling) config_.erase(k);
    for (const auto& [key, value] : held.settings) config_.set(key, value);

    duzeza::Queue& q = queue();
    q.dest_mode = duzeza::leading_int(config_.get("dest.mode", "1"));
    // Mode 2 needs a destination path. With dest.mode "2" and an empty path the mode becomes 1, so
    // copy_media below comes from copyForMode_[1], which is 0 unless media.copy.beside is on.
    if (q.dest_mode == 2 && q.dest_path.empty()) q.dest_mode = 1;
    copyForMode_[0] = config_.get_bool("media.copy.reaper", true);
    copyForMode_[1] = config_.get_bool("media.copy.beside", false);
    copyForMode_[2] = config_.get_bool("media.copy.folder", true);
    // The mode comes from imported text, so it is range-checked before indexing; outside 0 to 2,
    // copy_media keeps its previous value.
    if (q.dest_mode >= 0 && q.dest_mode <= 2) q.copy_media = copyForMode_[q.dest_mode] ? 1 : 0;
    q.name_suffix = config_.get("output.suffix", "");
    q.share_audio = config_.get_bool("media.share_audio", true);
    host_->configImported(config_);

    if (presetsDiffer) queue_->replaceBackupPresets(held.presets);
    saveConfig();
    if (!presetsDiffer) endSettingsEdit();

    host_->importDone();
    emit askLargeCopyChanged();
    emit askLargeCopyGbChanged();
    emit settingsChanged();
    queue_->tellQueueChanged();

    // Counts what the backup held, not what changed: one setting and three presets read "Imported
    // 1 setting and 3 presets."
    const std::size_t s = held.settings.size(), p = held.presets.size();
    return result(true, QString("Imported %1 %2 and %3 %4.")
                            .arg(s)
                            .arg(s == 1 ? "setting" : "settings")
                            .arg(p)
                            .arg(p == 1 ? "preset" : "presets"));
}
