// The settings' lanes, their effective values, the global value a row falls back to, and the
// changed-settings summary.
#include "app/backend/settings/settings_controller.hpp"
#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_settings.hpp"

namespace {

std::string u8(const QString& s) { return s.toStdString(); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

QStringList to_list(const std::vector<std::string>& v) {
    QStringList out;
    for (const std::string& s : v) out << qs(s);
    return out;
}

struct Label {
    const char* key;
    const char* label;
};

// dottedLabels looks a flagged key up here and shows the bare key when it finds no entry, so a new
// flagged switch needs a line to read well in the summary.
const Label CLASS_B_LABELS[] = {
    {"content.no_click", "Click tracks omitted"},
    {"content.skip_hidden", "Hidden tracks left out"},
    {"content.skip_inactive", "Inactive tracks left out"},
    {"tracks.keep_frozen", "Frozen tracks kept frozen"},
    {"fades.plain", "REAPER fades only"},
    {"master.plain", "Master fader kept on REAPER's master"},
    {"content.drop_alt_takes", "Alternate takes dropped"},
    {"content.no_stretch", "Elastic audio ignored"},
    {"midi.keep_inaudible", "Silenced MIDI notes played"},
    {"midi.truncate_to_clip", "MIDI notes cut at clip edge"},
    {"fx.no_placeholders", "Plug-ins REAPER lacks left out"},
    {"fx.skip_bypassed", "Bypassed plug-ins skipped"},
    {"content.drop_alt_takes.reaper", "REAPER alternate takes dropped"},
    {"content.no_stretch.reaper", "REAPER play rate and stretch markers ignored"},
    {"content.no_video_audio.reaper", "Video audio left out"},
    {"content.skip_hidden.reaper", "Hidden REAPER tracks left out"},
    {"tracks.keep_frozen.reaper.protools", "Frozen REAPER tracks kept as rendered"},
    {"fades.plain.reaper.protools", "Pro Tools fades only"},
    {"master.plain.reaper.protools", "Master fader kept on Pro Tools' master"},
    {"fx.no_placeholders.protools", "Plug-ins that do not transfer to Pro Tools left out"},
};

// Further settings that change what a conversion writes: key, the value that counts
// (0 means "on" for a switch), and the label.
struct Further {
    const char* key;
    int value;
    const char* label;
};

// A mode has one row for each value that counts, and at most one of them can match. With
// comments.mode at 2, the row for 1 fails and the row for 2 adds "Comments left out"; at 0 neither
// does.
const Further FURTHER[] = {
    {"fx.prefer_clap", 0, "CLAP preferred"},
    {"timeline.tempo_ramps", 0, "Keep tempo ramps as gradual tempo changes"},
    {"fx.no_stand_ins", 0, "Avid plug-ins not replaced"},
    {"comments.mode", 1, "Comments as items"},
    {"comments.mode", 2, "Comments left out"},
    {"fx.bypassed", 1, "Bypassed plug-ins offline"},
    {"fx.bypassed", 2, "Bypassed plug-ins left out"},
    {"color.no_track", 0, "Track colors left out"},
    {"color.no_clip", 0, "Clip colors left out"},
    {"fx.no_stand_ins.reaper.protools", 0, "REAPER stock plug-ins not replaced"},
    {"fx.bypassed.reaper", 1, "Bypassed REAPER plug-ins inactive"},
    {"fx.bypassed.reaper", 2, "Bypassed REAPER plug-ins left out"},
};

// Names every key in FURTHER once, plus the two color schemes that dottedLabels handles
// separately. A key added there must be added here too, or a reset would leave it in the summary.
const char* const RESET_FURTHER[] = {
    "fx.prefer_clap",     "timeline.tempo_ramps",  "fx.no_stand_ins", "comments.mode",
    "fx.bypassed",        "color.no_track",        "color.no_clip",   "fx.no_stand_ins.reaper.protools",
    "fx.bypassed.reaper", "color.track_scheme.reaper.protools", "color.clip_scheme.reaper.protools",
};

const QString SEP = QStringLiteral(" \u00b7 ");

}  // namespace

// --- Lanes ----------------------------------------------------------------------------------

QString SettingsController::effectiveValue(const duzeza::SettingDef& def) const {
    // The suffix and audio sharing are answered from the queue before the configuration is looked
    // at, because the queue holds their current values.
    const std::string key = def.key;
    if (key == "media.share_audio") return queue().share_audio ? "1" : "0";
    if (key == "output.suffix") return qs(queue().name_suffix);
    switch (def.kind) {
    case duzeza::SettingKind::Mode: {
        // Out-of-range numbers fall back to "0". With three choices, "2" stays "2", while "3" and
        // "-1" both give "0".
        int v = duzeza::leading_int(config_.get(key, def.def));
        return (v >= 1 && v < def.choices()) ? QString::number(v) : QStringLiteral("0");
    }
    case duzeza::SettingKind::Switch:
        // Reduced to exactly "1" or "0", so that callers can compare it with the default as text.
        return config_.get_bool(key, std::string(def.def) == "1") ? "1" : "0";
    case duzeza::SettingKind::Text: break;
    }
    return qs(config_.get(key, def.def));
}

int SettingsController::laneChanged(int lane, const QString& from, const QString& to) const {
    // Lane 0 counts as unchanged here, although laneKeys and resetLane accept it.
    if (lane < 1 || lane > 3) return 0;
    int n = 0;
    // Keys without a definition have no default to compare with and are left out of the count.
    for (const std::string& key : duzeza::lane_keys(lane, u8(from), u8(to)))
        if (const duzeza::SettingDef* d = duzeza::findSettingDef(key))
            if (effectiveValue(*d) != d->def) ++n;
    return n;
}

void SettingsController::resetLane(int lane, const QString& from, const QString& to) {
    // Refused before the edit begins, so no undo step is left open.
    if (lane < 0 || lane > 3 || run_->settingsLocked()) return;
    std::vector<std::string> keys = duzeza::lane_keys(lane, u8(from), u8(to));
    beginSettingsEdit();
    duzeza::Queue& q = queue();
    for (const std::string& key : keys) {
        const duzeza::SettingDef* d = duzeza::findSettingDef(key);
        // Settings already at their default are passed over, so no entry is written for them.
        if (!d || effectiveValue(*d) == d->def) continue;
        // These two have to be reset in the queue, where effectiveValue reads them; changing only
        // the configuration would leave the old value in use.
        if (key == "media.share_audio")
            q.share_audio = std::string(d->def) == "1";
        else if (key == "output.suffix")
            q.name_suffix = d->def;
        else if (d->kind == duzeza::SettingKind::Mode)
            config_.erase(key);
        else
            config_.set_bool(key, std::string(d->def) == "1");
    }
    queue_->queueStale();
    // Saved before the edit ends, because the save carries the queue's suffix into the
    // configuration, and ending the edit drops the undo step when nothing stored has changed.
    saveConfig();
    endSettingsEdit();
    queue_->tellRunChanged();
    emit settingsChanged();
    queue_->tellQueueChanged();
}

// The first unstaged row whose path a DAW recognizes decides. Staged rows and unrecognized paths
// are passed over, and the answer is empty when no row is left.
QString SettingsController::queueSourceDaw() const {
    for (const duzeza::QueueRow& r : queue().rows) {
        if (r.staged) continue;
        if (const duzeza::Daw* d = duzeza::daw_for_path(r.path, false)) return d->id;
    }
    return {};
}

QStringList SettingsController::laneKeys(int lane, const QString& from, const QString& to) {
    if (lane < 0 || lane > 3) return {};
    return to_list(duzeza::lane_keys(lane, u8(from), u8(to)));
}

QString SettingsController::globalSetting(const QString& qkey) const {
    const std::string key = u8(qkey);
    // Read from the configuration, unlike effectiveValue, which takes the queue's suffix.
    if (key == "output.suffix") return qs(config_.get(key, ""));
    if (key == "comments.mode" || key == "fx.bypassed") return qs(config_.get(key, "0"));
    const duzeza::SettingDef* d = duzeza::findSettingDef(key);
    if (d && d->kind == duzeza::SettingKind::Mode) {
        // The same range rule as in effectiveValue: zero, negative numbers and numbers past the
        // last choice all give "0".
        int v = duzeza::leading_int(config_.get(key, d->def));
        if (v <= 0) return "0";
        return v < d->choices() ? QString::number(v) : QStringLiteral("0");
    }
    return config_.get_bool(key, false) ? "1" : "0";
}

// --- Changed-settings summary ---------------------------------------------------------------

bool SettingsController::settingDiffers(const std::string& key) const {
    const duzeza::SettingDef* d = duzeza::findSettingDef(key);
    // A key without a definition counts as different, so dottedLabels still lists it when it is
    // flagged.
    if (!d) return true;
    return effectiveValue(*d) != d->def;
}

QStringList SettingsController::dottedLabels() const {
    QStringList out;
    for (const std::string& key : config_.active_flagged()) {
        // A flagged key can still equal its default; only real departures from it are listed.
        if (!settingDiffers(key)) continue;
        QString label = qs(key);
        for (const Label& l : CLASS_B_LABELS)
            if (key == l.key) label = l.label;
        out << label;
    }
    for (const Further& f : FURTHER) {
        // A row with value 0 is read as a switch, so this table cannot express "mode 0 counts".
        // Other rows compare the stored number, with a missing entry read as 0.
        bool holds = f.value == 0 ? config_.get_bool(f.key, false)
                                  : duzeza::leading_int(config_.get(f.key, "0")) == f.value;
        if (holds && settingDiffers(f.key)) out << f.label;
    }
    // The schemes are not in FURTHER because their label contains the name of the chosen scheme
    // and has to be built here.
    if (settingDiffers("color.track_scheme.reaper.protools"))
        out << "Pro Tools track colors: " +
                   qs(duzeza::trackSchemeName(duzeza::leading_int(config_.get("color.track_scheme.reaper.protools", "0"))));
    if (settingDiffers("color.clip_scheme.reaper.protools"))
        out << "Pro Tools clip colors: " +
                   qs(duzeza::clipSchemeName(duzeza::leading_int(config_.get("color.clip_scheme.reaper.protools", "0"))));
    return out;
}

QString SettingsController::flaggedText() const { return dottedLabels().join(SEP); }
// Counts the same freshly built list that flaggedText joins, so the number and the text agree.
int SettingsController::flaggedCount() const { return static_cast<int>(dottedLabels().size()); }

void SettingsController::resetFlagged() {
    if (run_->settingsLocked()) return;
    beginSettingsEdit();
    for (const std::string& key : config_.active_flagged()) {
        // tempo.override is removed rather than set to false, so no entry for it stays behind.
        if (key == "tempo.override")
            config_.erase(key);
        else
            config_.set_bool(key, false);
    }
    // Erasing, rather than writing a value, lets switches and modes alike fall back to their
    // defaults when next read.
    for (const char* key : RESET_FURTHER) config_.erase(key);
    saveConfig();
    endSettingsEdit();
    emit settingsChanged();
}
