// Presets: named statements of conversion settings for the strip or for queued sessions,
// kept in "presets.tsv".
#include <algorithm>

#include "app/backend/queue/queue_controller.hpp"
#include "app/state/duzeza_files.hpp"
#include "app/state/duzeza_paths.hpp"
#include "app/state/duzeza_settings.hpp"

namespace {

// Joins the key=value items inside the third field of a presets.tsv line. A control character is
// used because tabs and line breaks already part the fields and the lines.
const QChar UNIT_SEP(0x1f);
const QString DOT_SEP = QStringLiteral(" \u00b7 ");

// Trims before it measures, so blanks around a name do not use up its 60 UTF-16 units. A name of
// blanks only comes back empty, which savePreset and renamePreset refuse.
QString cut_name(const QString& name) {
    QString t = name.trimmed();
    return t.size() > 60 ? t.left(60) : t;
}

// Turns each tab or line break into one blank, since those characters end a field or a line in
// presets.tsv. A folder "a\tb" is written as "a b"; left as it was, it would push the fields after
// it one place on.
std::string flat_field(std::string s) {
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
}

// Copies the map without the keys that presetSkipsKey names. Those belong to a row itself: they
// are neither stored from a row nor laid over one.
std::map<std::string, std::string> without_run_keys(const std::map<std::string, std::string>& m) {
    std::map<std::string, std::string> out;
    for (const auto& [k, v] : m)
        if (!duzeza::presetSkipsKey(k)) out[k] = v;
    return out;
}

}  // namespace

// "Default" is held back in any letter case and with blanks around it, so " default " is refused
// too. Names are otherwise compared with case, see presetIndex.
bool QueueController::presetNameReserved(const QString& name) {
    return name.trimmed().compare(QStringLiteral("Default"), Qt::CaseInsensitive) == 0;
}

// Exact, case-sensitive search that returns the first hit, or -1. The caller trims the name first;
// a blank left at either end would make the search miss.
int QueueController::presetIndex(const QString& trimmedName) const {
    for (std::size_t i = 0; i < presets_.size(); ++i)
        if (presets_[i].name == trimmedName) return static_cast<int>(i);
    return -1;
}

void QueueController::loadPresets() {
    presets_.clear();
    std::string bytes;
    // The list is already cleared here, so a file that can't be read leaves no presets, and
    // nothing is written back.
    if (!duzeza::read_text_file(presetsPath(), bytes)) return;
    bool rewrite = false;
    for (const QString& line : QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).split('\n')) {
        if (line.isEmpty()) continue;
        QStringList f = line.split('\t');
        // Kind, name and values must be there. The destination and the report folder are optional,
        // so a line of three fields still loads, with both left blank.
        if (f.size() < 3) continue;
        Preset p;
        // Any first field other than "session" is read as a strip preset.
        p.row = f[0] == "session";
        p.name = f[1];
        if (p.name.isEmpty()) continue;
        // A reserved name in the file is changed rather than dropped, so its settings stay
        // reachable. If "Default (saved)" of the same kind has been read already, the next one
        // becomes "Default (saved 2)".
        if (presetNameReserved(p.name)) {
            auto taken = [&](const QString& n) {
                return std::any_of(presets_.begin(), presets_.end(),
                                   [&](const Preset& q) { return q.row == p.row && q.name == n; });
            };
            QString candidate = "Default (saved)";
            for (int n = 2; taken(candidate); ++n) candidate = "Default (saved " + QString::number(n) + ")";
            p.name = candidate;
            rewrite = true;
        }
        for (const QString& item : f[2].split(UNIT_SEP, Qt::SkipEmptyParts)) {
            // Cuts at the first equals sign only, so a value may hold more of them: "a=b=c" gives
            // key "a" and value "b=c". An item with no sign, or with nothing before it, is
            // skipped.
            qsizetype eq = item.indexOf('=');
            if (eq <= 0) continue;
            p.values[item.left(eq).toStdString()] = item.mid(eq + 1).toStdString();
        }
        // Retired keys go from memory only; the file loses them at its next save. erase returns
        // the following iterator, so the loop must not step on by itself after it.
        for (auto it = p.values.begin(); it != p.values.end();)
            it = duzeza::presetKeyRetired(it->first) ? p.values.erase(it) : std::next(it);
        if (f.size() >= 4) p.destination = f[3].toStdString();
        if (f.size() >= 5) p.reportDir = f[4].toStdString();
        presets_.push_back(std::move(p));
    }
    // Written back only when a name was changed, and only after the loop, when the list is
    // complete. An ordinary load leaves the file as it is.
    if (rewrite) savePresetsFile();
}

// Writes the whole list anew in list order, a line per preset: kind, name, values, destination,
// report folder. Blank fields still get their tabs, so loadPresets finds each field at its fixed
// place.
void QueueController::savePresetsFile() {
    std::string out;
    for (const Preset& p : presets_) {
        out += p.row ? "session" : "strip";
        out += '\t';
        out += flat_field(p.name.toStdString());
        out += '\t';
        bool first = true;
        for (const auto& [k, v] : p.values) {
            if (!first) out += "\x1f";
            out += k + "=" + v;
            first = false;
        }
        out += '\t';
        out += flat_field(p.destination);
        out += '\t';
        out += flat_field(p.reportDir);
        out += '\n';
    }
    duzeza::replace_text_file(presetsPath(), out);
}

void QueueController::restorePresets(const std::vector<Preset>& list) {
    // An equal list ends here, without a file write, a new revision or a signal. No undo step is
    // taken in this method either.
    if (list == presets_) return;
    presets_ = list;
    savePresetsFile();
    // Raised before the signal, so a slot that reads the revision while handling it sees the new
    // number.
    ++presetRev_;
    emit presetsChanged();
}

// A name held by more than one preset is listed once. The names are gathered in list order and
// then sorted with natural_less; the flag has no effect.
QStringList QueueController::presetNames(bool) {
    std::vector<std::string> names;
    for (const Preset& p : presets_) {
        std::string n = p.name.toStdString();
        if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    }
    std::stable_sort(names.begin(), names.end(), duzeza::natural_less);
    QStringList out;
    for (const std::string& n : names) out << QString::fromStdString(n);
    return out;
}

bool QueueController::presetExists(const QString& name, bool) { return presetIndex(name.trimmed()) >= 0; }

// Captures either the strip's settings or those of one row under a name. All refusals (blank or
// reserved name, row out of range) come before pushUndo, so a refused save leaves no undo step
// behind.
void QueueController::savePreset(const QString& name, bool row, int rowIndex) {
    QString n = cut_name(name);
    if (n.isEmpty() || presetNameReserved(n)) return;
    Preset p;
    p.name = n;
    p.row = row;
    if (row) {
        if (rowIndex < 0 || rowIndex >= static_cast<int>(queue_.rows.size())) return;
        const duzeza::QueueRow& r = queue_.rows[static_cast<std::size_t>(rowIndex)];
        p.values = without_run_keys(r.overrides);
        p.destination = r.dest_folder;
        p.reportDir = r.report_folder;
    } else {
        // Only keys present in the config are stored. An absent key has a meaning of its own:
        // applyPreset erases it from the strip instead of writing a value.
        for (const std::string& key : duzeza::PRESET_KEYS)
            if (settings_.config().has(key))
                p.values[key] = duzeza::normalizeSettingValue(key, settings_.config().get(key, ""));
    }
    pushUndo();
    // A preset of the same name is replaced at its place in the list, whatever its kind: saving a
    // row as "A" over a strip preset "A" turns that entry into a session preset.
    int at = presetIndex(n);
    if (at >= 0)
        presets_[static_cast<std::size_t>(at)] = std::move(p);
    else
        presets_.push_back(std::move(p));
    savePresetsFile();
    ++presetRev_;
    emit presetsChanged();
}

std::vector<int> QueueController::presetTargets(int rowIndex) const { return selectionFor(rowIndex); }

// Lays a preset over the strip, or over the row and the rows marked with it. The flag picks the
// target; the preset's own kind is not checked, so one saved from the strip can be put on rows.
void QueueController::applyPreset(const QString& name, bool row, int rowIndex) {
    int at = presetIndex(name.trimmed());
    if (at < 0) return;
    // A copy, so the values do not depend on presets_ staying unchanged during the calls below.
    const Preset p = presets_[static_cast<std::size_t>(at)];
    if (!row) {
        if (converting()) return;
        // Opens the edit that settingsPresetWritten closes. The converting check has to stay above
        // it, or an early return would leave the edit open.
        settings_.beginSettingsEdit();
        for (const std::string& key : duzeza::PRESET_KEYS) {
            auto it = p.values.find(key);
            // Keys the preset lacks are erased, so the strip ends up with the preset's settings
            // and not a mix with its earlier ones.
            if (it == p.values.end()) {
                settings_.config().erase(key);
                continue;
            }
            const duzeza::SettingDef* d = duzeza::findSettingDef(key);
            // Switches go through set_bool, with their text normalized first and only "1" counting
            // as on. Other kinds are set as the stored text.
            if (d && d->kind == duzeza::SettingKind::Switch)
                settings_.config().set_bool(key, duzeza::normalizeSettingValue(key, it->second) == "1");
            else
                settings_.config().set(key, it->second);
        }
        settingsPresetWritten();
        return;
    }
    if (queueLocked() || rowIndex < 0 || rowIndex >= static_cast<int>(queue_.rows.size())) return;
    std::vector<int> targets = presetTargets(rowIndex);
    pushUndo();
    const std::map<std::string, std::string> values = duzeza::normalizedSettings(without_run_keys(p.values));
    for (int t : targets) {
        if (t < 0 || t >= static_cast<int>(queue_.rows.size())) continue;
        duzeza::QueueRow& r = queue_.rows[static_cast<std::size_t>(t)];
        // Starts from the preset and then brings back the row's own skipped keys. With preset
        // {a=1} and row {a=2, b=3, s=x}, where s is a skipped key, the row ends as {a=1, s=x}: b
        // is gone, s stays.
        std::map<std::string, std::string> own = values;
        for (const auto& [k, v] : r.overrides)
            if (duzeza::presetSkipsKey(k)) own[k] = v;
        r.overrides = std::move(own);
        // Both folders are replaced even when the preset's are blank, so a preset without a
        // destination clears the row's.
        r.dest_folder = p.destination;
        r.report_folder = p.reportDir;
        queueModel_.rowChanged(t);
    }
    queueStale();
    queueModel_.runChanged_();
    saveQueue();
    emit queueChanged();
}

// Takes the strip or the targeted rows back to having nothing pinned, with the same locks and the
// same closing calls as applyPreset.
void QueueController::clearPreset(bool row, int rowIndex) {
    if (!row) {
        if (converting()) return;
        settings_.beginSettingsEdit();
        for (const std::string& key : duzeza::PRESET_KEYS) settings_.config().erase(key);
        settingsPresetWritten();
        return;
    }
    if (queueLocked() || rowIndex < 0 || rowIndex >= static_cast<int>(queue_.rows.size())) return;
    std::vector<int> targets = presetTargets(rowIndex);
    auto in_range = [this](int t) { return t >= 0 && t < static_cast<int>(queue_.rows.size()); };
    // A first pass looks for anything to clear in the targets. If there is nothing, the method
    // ends without an undo step, a save or a signal.
    bool pins = false;
    for (int t : targets) {
        if (!in_range(t)) continue;
        const duzeza::QueueRow& r = queue_.rows[static_cast<std::size_t>(t)];
        if (!without_run_keys(r.overrides).empty() || !r.dest_folder.empty() || !r.report_folder.empty()) pins = true;
    }
    if (!pins) return;
    pushUndo();
    for (int t : targets) {
        if (!in_range(t)) continue;
        duzeza::QueueRow& r = queue_.rows[static_cast<std::size_t>(t)];
        // Skipped keys are stepped over and stay with the row; the rest are erased. The iterator
        // comes from next or erase, because an erased one can't be advanced.
        for (auto it = r.overrides.begin(); it != r.overrides.end();)
            it = duzeza::presetSkipsKey(it->first) ? std::next(it) : r.overrides.erase(it);
        r.dest_folder.clear();
        r.report_folder.clear();
        queueModel_.rowChanged(t);
    }
    queueStale();
    queueModel_.runChanged_();
    saveQueue();
    emit queueChanged();
}

// Strip and preset match when each preset key is missing from both, or held by both with equal
// normalized values. A key on one side only is a mismatch, even if its value equals the default.
bool QueueController::stripMatches(const Preset& p) const {
    for (const std::string& key : duzeza::PRESET_KEYS) {
        auto it = p.values.find(key);
        bool in_preset = it != p.values.end();
        bool in_config = settings_.config().has(key);
        if (!in_preset && !in_config) continue;
        if (in_preset != in_config) return false;
        // Both sides hold the key from here on, so the iterator points at an entry. Normalizing
        // both lets two spellings of one value count as equal.
        if (duzeza::normalizeSettingValue(key, it->second) !=
            duzeza::normalizeSettingValue(key, settings_.config().get(key, "")))
            return false;
    }
    return true;
}

// The row must be in range; activePresetPreferring checks that before calling. The row's skipped
// keys are left out of the comparison, while both folders must be equal as text.
bool QueueController::rowMatches(const Preset& p, int row) const {
    const duzeza::QueueRow& r = queue_.rows[static_cast<std::size_t>(row)];
    return without_run_keys(r.overrides) == duzeza::normalizedSettings(p.values) && r.dest_folder == p.destination &&
           r.report_folder == p.reportDir;
}

// Several presets can hold the same settings, so a preferred name wins if it is among the matches;
// otherwise the first match in list order is taken. If A and B match, preferring "B" gives B and
// preferring "C" gives A. No match gives an empty string.
QString QueueController::activePresetPreferring(bool row, int rowIndex, const QString& prefer) {
    if (presets_.empty()) return {};
    if (row && (rowIndex < 0 || rowIndex >= static_cast<int>(queue_.rows.size()))) return {};
    QString first;
    for (const Preset& p : presets_) {
        bool match = row ? rowMatches(p, rowIndex) : stripMatches(p);
        if (!match) continue;
        if (prefer.isEmpty() || p.name == prefer) return p.name;
        if (first.isEmpty()) first = p.name;
    }
    return first;
}

QString QueueController::activePreset(bool row, int rowIndex) { return activePresetPreferring(row, rowIndex, QString()); }

QString QueueController::presetSummary(const QString& name, bool) {
    int at = presetIndex(name.trimmed());
    if (at < 0) return {};
    const Preset& p = presets_[static_cast<std::size_t>(at)];
    QStringList items;
    for (const auto& [k, v] : p.values) {
        // An empty suffix is not worth a mention. presetChangeCount skips it too, so its number
        // agrees with the items listed here.
        if (k == "output.suffix" && v.empty()) continue;
        items << QString::fromStdString(duzeza::settingTitle(k) + ": " + duzeza::settingValueText(k, v));
    }
    // Folders are named in general words; their paths are not shown.
    if (!p.destination.empty()) items << "a destination";
    if (!p.reportDir.empty()) items << "a report folder";
    return items.isEmpty() ? QStringLiteral("nothing pinned") : items.join(DOT_SEP);
}

int QueueController::presetChangeCount(const QString& name, bool) {
    int at = presetIndex(name.trimmed());
    if (at < 0) return 0;
    const Preset& p = presets_[static_cast<std::size_t>(at)];
    int n = 0;
    for (const auto& [k, v] : p.values)
        if (!(k == "output.suffix" && v.empty())) ++n;
    return n + (p.destination.empty() ? 0 : 1) + (p.reportDir.empty() ? 0 : 1);
}

void QueueController::deletePreset(const QString& name, bool) {
    if (presetNameReserved(name)) return;
    int at = presetIndex(name.trimmed());
    if (at < 0) return;
    // Taken after the checks and before the erase, so the step holds the list with the preset
    // still in it.
    pushUndo();
    presets_.erase(presets_.begin() + at);
    savePresetsFile();
    ++presetRev_;
    emit presetsChanged();
}

// Returns true when the preset bears the new name at the end, including when it had it already. A
// blank or reserved name, an unknown preset or a name used by another preset gives false.
bool QueueController::renamePreset(const QString& from, const QString& to, bool) {
    QString n = cut_name(to);
    if (n.isEmpty() || presetNameReserved(n) || presetNameReserved(from) || presets_.empty()) return false;
    const QString f = from.trimmed();
    int last = -1;
    for (std::size_t i = 0; i < presets_.size(); ++i) {
        // The second test lets a preset be renamed to its own name: that is no clash, and it ends
        // below as a success without an undo step or a write.
        if (presets_[i].name == n && presets_[i].name != f) return false;
        if (presets_[i].name == f) last = static_cast<int>(i);
    }
    if (last < 0) return false;
    if (presets_[static_cast<std::size_t>(last)].name == n) return true;
    pushUndo();
    presets_[static_cast<std::size_t>(last)].name = n;
    savePresetsFile();
    ++presetRev_;
    emit presetsChanged();
    return true;
}

// Shared ending of applyPreset and clearPreset for the strip. Call it once after beginSettingsEdit
// and the config writes: it rereads the cached settings, saves, closes the edit and only then
// sends the signals.
void QueueController::settingsPresetWritten() {
    settings_.rereadCachedSettings();
    settings_.saveConfig();
    settings_.endSettingsEdit();
    queueStale();
    queueModel_.runChanged_();
    emit settings_.settingsChanged();
    emit queueChanged();
}

// --- The presets of the settings backup --------------------------------------------------

namespace {

// An import's presets keep the destination and report folder of the kept one of their name.
std::vector<Preset> from_backup(const std::vector<duzeza::BackupPreset>& held, const std::vector<Preset>& kept) {
    std::vector<Preset> list;
    for (const duzeza::BackupPreset& bp : held) {
        Preset p;
        p.name = QString::fromStdString(bp.name);
        p.row = bp.session;
        p.values = bp.values;
        // Kind and name must both agree, so a session preset does not pick up the folders of a
        // strip preset of the same name. With no such preset the folders stay blank.
        for (const Preset& cur : kept)
            if (cur.row == p.row && cur.name == p.name) {
                p.destination = cur.destination;
                p.reportDir = cur.reportDir;
            }
        list.push_back(std::move(p));
    }
    return list;
}

}  // namespace

// Hands out kind, name and values only. The two folders are left out, which is why from_backup has
// to fill them in again.
std::vector<duzeza::BackupPreset> QueueController::backupPresets() const {
    std::vector<duzeza::BackupPreset> out;
    for (const Preset& p : presets_) out.push_back({p.row, p.name.toStdString(), p.values});
    return out;
}

// Compares after the kept folders are filled in, so folders alone do not make a difference. The
// lists are compared in order: the same presets in another order count as different.
bool QueueController::backupPresetsDiffer(const std::vector<duzeza::BackupPreset>& held) const {
    return from_backup(held, presets_) != presets_;
}

void QueueController::replaceBackupPresets(const std::vector<duzeza::BackupPreset>& held) {
    replacePresets(from_backup(held, presets_));
}
