// Conversion settings, their lanes, the application settings with properties of their own,
// destinations and the name suffix, the changed-settings summary and the DAW catalogue.
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>
#include <algorithm>

#include "app/backend/backend.hpp"
#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_files.hpp"
#include "app/state/duzeza_paths.hpp"
#include "app/state/duzeza_settings.hpp"

namespace {

std::string u8(const QString& s) { return s.toStdString(); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

QStringList to_list(const std::vector<std::string>& v) {
    QStringList out;
    for (const std::string& s : v) out << qs(s);
    return out;
}

// Pairs a settings key with the words shown for it when the setting is listed as changed.
struct Label {
    const char* key;
    const char* label;
};

// Looked up by dottedLabels. A flagged key without an entry here is still listed, but under its
// raw key, so a new flagged setting needs a line in this table.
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

// A mode key has one entry per value that counts. The configuration holds a single value per key,
// so at most one of them applies: comments.mode at 2 gives "Comments left out", and at 0 neither
// comments entry matches.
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

// Keys that resetFlagged erases on top of the active flagged ones. It has to cover every key in
// FURTHER plus the two color schemes that dottedLabels adds by hand, or a setting could stay in
// the summary after a reset.
const char* const RESET_FURTHER[] = {
    "fx.prefer_clap",     "timeline.tempo_ramps",  "fx.no_stand_ins", "comments.mode",
    "fx.bypassed",        "color.no_track",        "color.no_clip",   "fx.no_stand_ins.reaper.protools",
    "fx.bypassed.reaper", "color.track_scheme.reaper.protools", "color.clip_scheme.reaper.protools",
};

// A middle dot with a space on each side, put between the labels in flaggedText.
const QString SEP = QStringLiteral(" \u00b7 ");

}  // namespace

// --- Reads of the switch and mode settings --------------------------------------------------

bool Backend::flagged(const char* key, bool fallback) const { return config_.get_bool(key, fallback); }
// A missing key reads as 0. The number is passed on as stored, without the range check that
// effectiveValue makes for modes.
int Backend::modeValue(const char* key) const { return duzeza::leading_int(config_.get(key, "0")); }

// This switch and notifyFinish count as on until a value is stored. The other switches in this
// block fall back to off.
bool Backend::revealFolder() const { return flagged("output.reveal_folder", true); }
bool Backend::notifyFinish() const { return flagged("notify.on_finish", true); }
bool Backend::keepRunRecord() const { return flagged("record.keep", false); }
bool Backend::noClick() const { return flagged("content.no_click", false); }
bool Backend::skipHidden() const { return flagged("content.skip_hidden", false); }
bool Backend::skipInactive() const { return flagged("content.skip_inactive", false); }
bool Backend::keepFrozen() const { return flagged("tracks.keep_frozen", false); }
bool Backend::plainFades() const { return flagged("fades.plain", false); }
bool Backend::plainMaster() const { return flagged("master.plain", false); }
bool Backend::dropAltTakes() const { return flagged("content.drop_alt_takes", false); }
bool Backend::noStretch() const { return flagged("content.no_stretch", false); }
bool Backend::keepInaudible() const { return flagged("midi.keep_inaudible", false); }
bool Backend::truncateMidi() const { return flagged("midi.truncate_to_clip", false); }
bool Backend::noPlaceholders() const { return flagged("fx.no_placeholders", false); }
bool Backend::preferClap() const { return flagged("fx.prefer_clap", false); }
bool Backend::noStandIns() const { return flagged("fx.no_stand_ins", false); }
bool Backend::tempoRamps() const { return flagged("timeline.tempo_ramps", false); }
bool Backend::noTrackColors() const { return flagged("color.no_track", false); }
bool Backend::noClipColors() const { return flagged("color.no_clip", false); }
int Backend::ptTheme() const { return modeValue("clips.pt_theme"); }
int Backend::commentsMode() const { return modeValue("comments.mode"); }
int Backend::bypassedMode() const { return modeValue("fx.bypassed"); }
bool Backend::r2pDropAltTakes() const { return flagged("content.drop_alt_takes.reaper", false); }
bool Backend::r2pNoStretch() const { return flagged("content.no_stretch.reaper", false); }
bool Backend::r2pNoVideoAudio() const { return flagged("content.no_video_audio.reaper", false); }
bool Backend::r2pSkipHidden() const { return flagged("content.skip_hidden.reaper", false); }
int Backend::r2pBypassedMode() const { return modeValue("fx.bypassed.reaper"); }
bool Backend::r2pNoStandIns() const { return flagged("fx.no_stand_ins.reaper.protools", false); }
bool Backend::r2pKeepFrozen() const { return flagged("tracks.keep_frozen.reaper.protools", false); }
bool Backend::r2pPlainFades() const { return flagged("fades.plain.reaper.protools", false); }
bool Backend::r2pPlainMaster() const { return flagged("master.plain.reaper.protools", false); }
int Backend::r2pTrackScheme() const { return modeValue("color.track_scheme.reaper.protools"); }
int Backend::r2pClipScheme() const { return modeValue("color.clip_scheme.reaper.protools"); }
bool Backend::r2pNoPlaceholders() const { return flagged("fx.no_placeholders.protools", false); }

// --- Writes ---------------------------------------------------------------------------------

void Backend::setFlag(const QString& key, bool on) {
    // A locked edit returns before anything is touched, so it leaves no undo step and sends no
    // signal.
    if (settingsLocked()) return;
    // Has to run before the value is written, because it keeps the old state for undo and for the
    // comparison in endSettingsEdit.
    beginSettingsEdit();
    config_.set_bool(u8(key), on);
    saveConfig();
    endSettingsEdit();
    // Sent even if the stored value was already the same. Only the undo step is taken back in that
    // case.
    emit settingsChanged();
}

// Follows the same steps as setFlag. The number is stored as decimal text without a range check,
// so limits on a mode are applied when it is read.
void Backend::setInt(const QString& key, int value) {
    if (settingsLocked()) return;
    beginSettingsEdit();
    config_.set(u8(key), std::to_string(value));
    saveConfig();
    endSettingsEdit();
    emit settingsChanged();
}

void Backend::setRevealFolder(bool v) { setFlag("output.reveal_folder", v); }
void Backend::setKeepRunRecord(bool v) { setFlag("record.keep", v); }
void Backend::setNoClick(bool v) { setFlag("content.no_click", v); }
void Backend::setSkipHidden(bool v) { setFlag("content.skip_hidden", v); }
void Backend::setSkipInactive(bool v) { setFlag("content.skip_inactive", v); }
void Backend::setKeepFrozen(bool v) { setFlag("tracks.keep_frozen", v); }
void Backend::setPlainFades(bool v) { setFlag("fades.plain", v); }
void Backend::setPlainMaster(bool v) { setFlag("master.plain", v); }
void Backend::setDropAltTakes(bool v) { setFlag("content.drop_alt_takes", v); }
void Backend::setNoStretch(bool v) { setFlag("content.no_stretch", v); }
void Backend::setKeepInaudible(bool v) { setFlag("midi.keep_inaudible", v); }
void Backend::setTruncateMidi(bool v) { setFlag("midi.truncate_to_clip", v); }
void Backend::setNoPlaceholders(bool v) { setFlag("fx.no_placeholders", v); }
void Backend::setPreferClap(bool v) { setFlag("fx.prefer_clap", v); }
void Backend::setNoStandIns(bool v) { setFlag("fx.no_stand_ins", v); }
void Backend::setTempoRamps(bool v) { setFlag("timeline.tempo_ramps", v); }
void Backend::setNoTrackColors(bool v) { setFlag("color.no_track", v); }
void Backend::setNoClipColors(bool v) { setFlag("color.no_clip", v); }
void Backend::setPtTheme(int v) { setInt("clips.pt_theme", v); }
void Backend::setCommentsMode(int v) { setInt("comments.mode", v); }
void Backend::setBypassedMode(int v) { setInt("fx.bypassed", v); }
void Backend::setR2pDropAltTakes(bool v) { setFlag("content.drop_alt_takes.reaper", v); }
void Backend::setR2pNoStretch(bool v) { setFlag("content.no_stretch.reaper", v); }
void Backend::setR2pNoVideoAudio(bool v) { setFlag("content.no_video_audio.reaper", v); }
void Backend::setR2pSkipHidden(bool v) { setFlag("content.skip_hidden.reaper", v); }
void Backend::setR2pBypassedMode(int v) { setInt("fx.bypassed.reaper", v); }
void Backend::setR2pNoStandIns(bool v) { setFlag("fx.no_stand_ins.reaper.protools", v); }
void Backend::setR2pKeepFrozen(bool v) { setFlag("tracks.keep_frozen.reaper.protools", v); }
void Backend::setR2pPlainFades(bool v) { setFlag("fades.plain.reaper.protools", v); }
void Backend::setR2pPlainMaster(bool v) { setFlag("master.plain.reaper.protools", v); }
void Backend::setR2pTrackScheme(int v) { setInt("color.track_scheme.reaper.protools", v); }
void Backend::setR2pClipScheme(int v) { setInt("color.clip_scheme.reaper.protools", v); }
void Backend::setR2pNoPlaceholders(bool v) { setFlag("fx.no_placeholders.protools", v); }

// Stores the switch, and when it is turned on also sends notificationsTurnedOn once, 200 ms later.
// Turning it off sends no such signal.
void Backend::setNotifyFinish(bool v) {
    setFlag("notify.on_finish", v);
    if (!v) return;
    // The Backend is the parent, so a timer still waiting is destroyed with it. Otherwise the
    // timer deletes itself after firing.
    auto* t = new QTimer(this);
    t->setSingleShot(true);
    connect(t, &QTimer::timeout, this, [this, t] {
        t->deleteLater();
        emit notificationsTurnedOn();
    });
    t->start(200);
}

// Opens an undoable edit. It must be called before the first change and be paired with
// endSettingsEdit. The configuration text and the redo stack are copied before pushUndo, so that
// an edit that turns out to change nothing can be taken back completely.
void Backend::beginSettingsEdit() {
    settingsEditText_ = config_.serialize();
    settingsEditRedo_ = redoStack_;
    pushUndo();
}

// Closes the edit opened by beginSettingsEdit. The callers here run saveConfig first, since the
// test compares the serialized configuration and some of them change only fields of queue_.
void Backend::endSettingsEdit() {
    // During a gesture the undo step is left as it is, even if this one edit changed nothing.
    if (inGesture_) return;
    // Differing text means a real change, and the undo step stays. Equal text means nothing
    // changed: choosing the current value again must not add an empty undo step or cost the user
    // the redo steps, so both stacks go back to how they were.
    if (config_.serialize() != settingsEditText_) return;
    dropLastUndo();
    redoStack_ = settingsEditRedo_;
    emit queueChanged();
}

// --- Application settings -------------------------------------------------------------------

bool Backend::checkUpdatesOnLaunch() const { return flagged("updates.on_launch", true); }
// The setters in this section write directly, without beginSettingsEdit or the settingsLocked
// test, so they open no undo step and are not refused while settings are locked.
void Backend::setCheckUpdatesOnLaunch(bool v) {
    config_.set_bool("updates.on_launch", v);
    saveConfig();
    emit settingsChanged();
}

int Backend::startView() const { return duzeza::leading_int(config_.get("ui.view", "0")); }
// A value other than 1 is stored as 0. No signal is sent, so a view bound to this value is not
// told of the change.
void Backend::setStartView(int v) {
    if (v == startView()) return;
    config_.set("ui.view", v == 1 ? "1" : "0");
    saveConfig();
}

// Reads as dark until a mode has been stored.
QString Backend::themeMode() const { return qs(config_.get("ui.theme", "dark")); }
void Backend::setThemeMode(const QString& v) {
    // A word other than dark or light becomes system. This is done before the comparison, so an
    // unknown word changes nothing when system is already set.
    std::string t = (v == "dark" || v == "light") ? u8(v) : std::string("system");
    if (t == config_.get("ui.theme", "dark")) return;
    config_.set("ui.theme", t);
    saveConfig();
    emit settingsChanged();
}

// The result is one of 100, 125 and 150. Other stored text reads as 100.
int Backend::textScale() const {
    std::string t = config_.get("ui.text_scale", "100");
    return t == "125" ? 125 : t == "150" ? 150 : 100;
}
void Backend::setTextScale(int v) {
    // Rounds to an allowed value before comparing. A request for 130 becomes 100, and if the scale
    // is already 100 nothing is saved or signalled.
    int t = (v == 125 || v == 150) ? v : 100;
    if (t == textScale()) return;
    config_.set("ui.text_scale", std::to_string(t));
    saveConfig();
    emit settingsChanged();
}

bool Backend::tourSeen() const { return tourSeen_; }
// The value is held in tourSeen_ and not set in config_ here, so the member must be updated before
// saveConfig runs.
void Backend::setTourSeen(bool v) {
    if (v == tourSeen_) return;
    tourSeen_ = v;
    saveConfig();
    emit settingsChanged();
}

bool Backend::crashOffer() const { return flagged("crash.offer", true); }
// Has a signal of its own, so settingsChanged listeners are not woken by this switch.
void Backend::setCrashOffer(bool v) {
    if (v == crashOffer()) return;
    config_.set_bool("crash.offer", v);
    saveConfig();
    emit crashOfferChanged();
}

bool Backend::usageShare() const { return flagged("usage.share", false); }
bool Backend::usageAsked() const { return flagged("usage.asked", false); }
// Handles both the first answer and later changes of mind. Either choice marks the question as
// asked, so a refusal counts as an answer too.
void Backend::setUsageShare(bool v) {
    config_.set_bool("usage.asked", true);
    if (v) {
        // The random install id is made only when none is stored, so turning sharing on twice
        // keeps the same id.
        if (config_.get("usage.install", "").empty())
            config_.set("usage.install", u8(QUuid::createUuid().toString(QUuid::WithoutBraces)));
        config_.set_bool("usage.share", true);
    } else {
        config_.set_bool("usage.share", false);
        // Dropping the id means that sharing turned on again later starts under a new one, with no
        // link to the old.
        config_.set("usage.install", "");
        duzeza::RealFileOps().remove_file(dataDir_ + "/usage-last.json");
    }
    saveConfig();
    emit usageChanged();
}
void Backend::answerUsage(bool yes) { setUsageShare(yes); }

bool Backend::askLargeCopy() const { return flagged("ask.large_copy", true); }
void Backend::setAskLargeCopy(bool v) {
    if (v == askLargeCopy()) return;
    config_.set_bool("ask.large_copy", v);
    saveConfig();
    emit askLargeCopyChanged();
}
int Backend::askLargeCopyGb() const {
    // The clamp is applied on reading as well, so a number edited by hand in the configuration
    // cannot leave the allowed range.
    return static_cast<int>(duzeza::copy_ask_gb_clamp(duzeza::leading_int(config_.get("ask.large_copy_gb", "50"))));
}
void Backend::setAskLargeCopyGb(int v) {
    // Clamped before comparing, so asking for more than the upper limit when the limit is already
    // set saves and signals nothing.
    int n = static_cast<int>(duzeza::copy_ask_gb_clamp(v));
    if (n == askLargeCopyGb()) return;
    config_.set("ask.large_copy_gb", std::to_string(n));
    saveConfig();
    emit askLargeCopyGbChanged();
}

// Prefers the folder stored by the user, then a fixed folder name under the Documents location.
// The result is empty when the system reports no Documents location, so callers must allow for
// that.
QString Backend::runRecordFolder() const {
    std::string f = config_.get("record.folder", "");
    if (!f.empty()) return QDir::toNativeSeparators(qs(f));
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return docs.isEmpty() ? QString() : QDir::toNativeSeparators(docs + "/quorvel records");
}

// --- Media copying and sharing --------------------------------------------------------------

bool Backend::copyMedia() const { return queue_.copy_media == 1; }
// Changes the copy choice for the queue and remembers it for the current destination mode. It is
// refused during a conversion.
void Backend::setCopyMedia(bool v) {
    if (converting_) return;
    beginSettingsEdit();
    queue_.copy_media = v ? 1 : 0;
    // The range test guards the index into copyForMode_. With copying turned on in mode 1, moving
    // to mode 2 takes that mode's own choice, and afterDestinationChange turns copying on again on
    // the way back to mode 1.
    if (queue_.dest_mode >= 0 && queue_.dest_mode <= 2) copyForMode_[queue_.dest_mode] = v;
    saveConfig();
    endSettingsEdit();
    // Rows that had failed get another chance under the new copy choice, and the destinations are
    // checked again for the same reason.
    resetFailedRows();
    checkDestinations();
    emit settingsChanged();
    emit queueChanged();
}

bool Backend::shareAudio() const { return queue_.share_audio; }
// An undoable edit of a queue field, refused during a conversion. Unlike setCopyMedia it marks the
// queue stale and leaves failed rows as they are.
void Backend::setShareAudio(bool v) {
    if (converting_) return;
    beginSettingsEdit();
    queue_.share_audio = v;
    queueStale();
    saveConfig();
    endSettingsEdit();
    queueModel_.runChanged_();
    emit settingsChanged();
    emit queueChanged();
}

// --- Lanes ----------------------------------------------------------------------------------

QString Backend::effectiveValue(const duzeza::SettingDef& def) const {
    // Gives the value in force as text in the same form as the definition's default, so callers
    // can find a changed setting by comparing the two strings.
    const std::string key = def.key;
    // This setting and the suffix live in queue_, so they are answered before the lookup in
    // config_.
    if (key == "media.share_audio") return queue_.share_audio ? "1" : "0";
    if (key == "output.suffix") return qs(queue_.name_suffix);
    switch (def.kind) {
    case duzeza::SettingKind::Mode: {
        int v = duzeza::leading_int(config_.get(key, def.def));
        // An out-of-range mode counts as 0. With three choices, 1 and 2 are kept, while 3 and -1
        // both give "0".
        return (v >= 1 && v < def.choices()) ? QString::number(v) : QStringLiteral("0");
    }
    case duzeza::SettingKind::Switch:
        // The definition's default decides when nothing is stored, so a switch whose default is
        // "1" reads as on.
        return config_.get_bool(key, std::string(def.def) == "1") ? "1" : "0";
    case duzeza::SettingKind::Text: break;
    }
    return qs(config_.get(key, def.def));
}

// Counts the settings in one lane that differ from their defaults for this pair of DAWs. Lane 0
// gives 0 here, although resetLane and laneKeys accept it. Keys without a definition are not
// counted.
int Backend::laneChanged(int lane, const QString& from, const QString& to) const {
    if (lane < 1 || lane > 3) return 0;
    int n = 0;
    for (const std::string& key : duzeza::lane_keys(lane, u8(from), u8(to)))
        if (const duzeza::SettingDef* d = duzeza::findSettingDef(key))
            if (effectiveValue(*d) != d->def) ++n;
    return n;
}

// Puts the settings of one lane back to their defaults as a single undoable edit. Lanes 0 to 3 are
// accepted, and a call during a conversion does nothing.
void Backend::resetLane(int lane, const QString& from, const QString& to) {
    if (lane < 0 || lane > 3 || converting_) return;
    std::vector<std::string> keys = duzeza::lane_keys(lane, u8(from), u8(to));
    beginSettingsEdit();
    for (const std::string& key : keys) {
        const duzeza::SettingDef* d = duzeza::findSettingDef(key);
        // Settings already at their default are skipped, so no value is written for a key the user
        // never changed.
        if (!d || effectiveValue(*d) == d->def) continue;
        // The two queue-held settings are reset in queue_, where effectiveValue reads them.
        // Changing config_ alone would not reset them.
        if (key == "media.share_audio")
            queue_.share_audio = std::string(d->def) == "1";
        else if (key == "output.suffix")
            queue_.name_suffix = d->def;
        else if (d->kind == duzeza::SettingKind::Mode)
            config_.erase(key);
        else
            config_.set_bool(key, std::string(d->def) == "1");
    }
    // Comes after the loop, once the new values are in place, and is followed by the save that
    // endSettingsEdit depends on.
    queueStale();
    saveConfig();
    endSettingsEdit();
    queueModel_.runChanged_();
    emit settingsChanged();
    emit queueChanged();
}

// Takes the first row that is not staged and whose path belongs to a known DAW. Rows that match
// none are passed over, and the result is empty if no row qualifies.
QString Backend::queueSourceDaw() const {
    for (const duzeza::QueueRow& r : queue_.rows) {
        if (r.staged) continue;
        if (const duzeza::Daw* d = duzeza::daw_for_path(r.path, false)) return d->id;
    }
    return {};
}

// An unknown lane gives an empty list. Lane 0 is valid here.
QStringList Backend::laneKeys(int lane, const QString& from, const QString& to) {
    if (lane < 0 || lane > 3) return {};
    return to_list(duzeza::lane_keys(lane, u8(from), u8(to)));
}

// Reads what is stored in config_, while effectiveValue takes the suffix from the queue. Use this
// for the stored setting and effectiveValue for the one in force.
QString Backend::globalSetting(const QString& qkey) const {
    const std::string key = u8(qkey);
    if (key == "output.suffix") return qs(config_.get(key, ""));
    // These two modes are returned as stored, without the range check that other modes get below.
    if (key == "comments.mode" || key == "fx.bypassed") return qs(config_.get(key, "0"));
    const duzeza::SettingDef* d = duzeza::findSettingDef(key);
    if (d && d->kind == duzeza::SettingKind::Mode) {
        // Same limits as in effectiveValue: zero, negative numbers and numbers at or above the
        // count of choices all come back as "0".
        int v = duzeza::leading_int(config_.get(key, d->def));
        if (v <= 0) return "0";
        return v < d->choices() ? QString::number(v) : QStringLiteral("0");
    }
    // Remaining keys are read as switches that are off when nothing is stored.
    return config_.get_bool(key, false) ? "1" : "0";
}

// --- Changed-settings summary ---------------------------------------------------------------

bool Backend::settingDiffers(const std::string& key) const {
    const duzeza::SettingDef* d = duzeza::findSettingDef(key);
    // A key without a definition has no default to compare with, so it counts as changed and stays
    // visible in the summary.
    if (!d) return true;
    return effectiveValue(*d) != d->def;
}

// Builds the summary in a fixed order: active flagged settings, then the entries of FURTHER, then
// the two color schemes. flaggedText and flaggedCount both come from this list, so the text and
// the number agree.
QStringList Backend::dottedLabels() const {
    QStringList out;
    for (const std::string& key : config_.active_flagged()) {
        // A flagged key can be active and still equal its default. Such a setting is not a change
        // and is left out.
        if (!settingDiffers(key)) continue;
        // Starts from the raw key, which remains the label when the table has no entry for it.
        QString label = qs(key);
        for (const Label& l : CLASS_B_LABELS)
            if (key == l.key) label = l.label;
        out << label;
    }
    for (const Further& f : FURTHER) {
        // Value 0 marks a switch and asks whether it is on, while other values must equal the
        // stored number. With fx.bypassed stored as 2, the entry for 1 fails and the entry for 2
        // gives "Bypassed plug-ins left out".
        bool holds = f.value == 0 ? config_.get_bool(f.key, false)
                                  : duzeza::leading_int(config_.get(f.key, "0")) == f.value;
        if (holds && settingDiffers(f.key)) out << f.label;
    }
    // The schemes have no fixed label. The name of the chosen scheme is added to the text, which
    // is why they are not in FURTHER.
    if (settingDiffers("color.track_scheme.reaper.protools"))
        out << "Pro Tools track colors: " +
                   qs(duzeza::trackSchemeName(duzeza::leading_int(config_.get("color.track_scheme.reaper.protools", "0"))));
    if (settingDiffers("color.clip_scheme.reaper.protools"))
        out << "Pro Tools clip colors: " +
                   qs(duzeza::clipSchemeName(duzeza::leading_int(config_.get("color.clip_scheme.reaper.protools", "0"))));
    return out;
}

QString Backend::flaggedText() const { return dottedLabels().join(SEP); }
// Builds the whole list for each call, so keep the result if it is needed repeatedly.
int Backend::flaggedCount() const { return static_cast<int>(dottedLabels().size()); }

// Clears the settings shown in the summary as one undoable edit. Only config_ is changed, so audio
// sharing and the name suffix in queue_ keep their values. It does nothing during a conversion.
void Backend::resetFlagged() {
    if (converting_) return;
    beginSettingsEdit();
    for (const std::string& key : config_.active_flagged()) {
        // This key is removed altogether, whereas the other flagged keys are written as off.
        if (key == "tempo.override")
            config_.erase(key);
        else
            config_.set_bool(key, false);
    }
    // Erasing returns these to the fallback used when they are read, for modes and switches alike.
    for (const char* key : RESET_FURTHER) config_.erase(key);
    saveConfig();
    endSettingsEdit();
    emit settingsChanged();
}

// --- Destinations and the name suffix -------------------------------------------------------

void Backend::resetFailedRows() {
    // Moves rows in state 5 back to state 0, clears their note and schedules a new pre-flight for
    // each. Rows in other states keep their result.
    for (std::size_t i = 0; i < queue_.rows.size(); ++i) {
        duzeza::QueueRow& r = queue_.rows[i];
        if (r.state != 5) continue;
        r.state = 0;
        r.note.clear();
        queueModel_.rowChanged(static_cast<int>(i));
        schedulePreflight(static_cast<int>(i));
    }
}

// Shared second half of setDestMode and setDestPath. The caller must already have called
// beginSettingsEdit and changed the destination, because the edit is closed here.
void Backend::afterDestinationChange() {
    saveConfig();
    // The edit is closed before the copy choice is switched below, so the test for a real change
    // covers the destination alone.
    endSettingsEdit();
    int mode = queue_.dest_mode;
    // Brings back the copy choice remembered for this mode. If copying is on and mode 2 was last
    // used without it, copy_media goes from 1 to 0 here and is saved again. A mode outside 0 to 2
    // has no remembered choice and leaves copying alone.
    if (mode >= 0 && mode <= 2 && (copyForMode_[mode] ? 1 : 0) != queue_.copy_media) {
        queue_.copy_media = copyForMode_[mode] ? 1 : 0;
        saveConfig();
        emit settingsChanged();
        emit queueChanged();
    }
    // Runs after the copy choice is settled, so the rows tried again and the destination check
    // work with the final settings.
    queueStale();
    resetFailedRows();
    checkDestinations();
    queueModel_.runChanged_();
    emit settingsChanged();
    emit queueChanged();
}

int Backend::destMode() const { return queue_.dest_mode; }
// The mode is stored without a range check, which is why code that uses it as an index tests for 0
// to 2 first.
void Backend::setDestMode(int v) {
    if (converting_) return;
    beginSettingsEdit();
    queue_.dest_mode = v;
    afterDestinationChange();
}

QString Backend::destPath() const { return QDir::toNativeSeparators(qs(queue_.dest_path)); }
void Backend::setDestPath(const QString& v) {
    if (converting_) return;
    // Blank or all-space input becomes an empty path, which clears the custom folder.
    const QString typed = v.trimmed();
    // A typed relative folder is stored as the absolute one it names from here.
    std::string path = typed.isEmpty() ? std::string()
                                       : u8(QDir::fromNativeSeparators(QDir::cleanPath(QFileInfo(typed).absoluteFilePath())));
    // A folder name holding a line break cannot be stored in the configuration.
    if (duzeza::has_line_break(path)) return;
    // The edit is opened only after the path has passed its check, so a refused path leaves the
    // undo history untouched.
    beginSettingsEdit();
    queue_.dest_path = path;
    afterDestinationChange();
}

QString Backend::nameSuffix() const { return qs(queue_.name_suffix); }
// Stores the suffix as typed, spaces included, apart from the bracketed entry for no suffix, which
// is kept as the plain word none. Text with a line break is refused before an edit is opened.
void Backend::setNameSuffix(const QString& v) {
    if (converting_) return;
    std::string s = v == "<none>" ? std::string("none") : u8(v);
    if (duzeza::has_line_break(s)) return;
    beginSettingsEdit();
    queue_.name_suffix = s;
    saveConfig();
    endSettingsEdit();
    queueStale();
    queueModel_.runChanged_();
    emit settingsChanged();
    emit queueChanged();
}

// Mode 2 is the one that depends on a path chosen by the user, so an empty path matters there
// only.
bool Backend::destinationUnset() const { return queue_.dest_mode == 2 && queue_.dest_path.empty(); }

namespace {

// The destination DAWs of all queue buckets, each once, in bucket order; the destinations of
// the first source DAW for an empty queue.
std::vector<std::string> queue_dest_daws(const duzeza::Queue& q) {
    std::vector<std::string> out;
    for (const std::string& b : q.buckets())
        for (const std::string& d : q.bucket_dests(b))
            if (std::find(out.begin(), out.end(), d) == out.end()) out.push_back(d);
    // Without rows there are no buckets. The fallback gives the destination texts something to
    // describe before the first project is added.
    if (out.empty()) {
        std::vector<std::string> s = duzeza::sources(false);
        if (!s.empty()) out = duzeza::destinations_for(s.front(), false);
    }
    return out;
}

// Gives null when the queue has several destinations or none. Two buckets that both go to the same
// DAW still count as one, since the list holds each destination once.
const duzeza::Daw* sole_dest_daw(const duzeza::Queue& q) {
    std::vector<std::string> d = queue_dest_daws(q);
    return d.size() == 1 ? duzeza::daw_by_id(d.front()) : nullptr;
}

// Separators are made native before shortening, so the 44 limit applies to the text as it will be
// shown.
QString elided_path(const std::string& path) {
    return qs(duzeza::elide_path_middle(u8(QDir::toNativeSeparators(qs(path))), 44));
}

}  // namespace

// Builds the sentence for a given mode, which need not be the current one. The tail about media is
// worked out first because every mode ends with it.
QString Backend::destDescribe(int mode) const {
    const QString noun = "project";
    QString tail;
    if (copyMedia()) {
        std::size_t largest = 0;
        // Looks for the largest group of rows that share media. Groups of 3 and 1 rows give 3, and
        // the text says that 3 originals share one media folder. With no group above 1, each
        // folder is described as holding its own copy.
        for (const duzeza::MediaShare& g : queue_.media_sharing()) largest = std::max(largest, g.rows.size());
        if (largest > 1)
            tail = "Each folder holds the " + noun + " and its report. " + QString::number(largest) +
                   " originals share one media folder.";
        else
            tail = "Each folder holds the " + noun + ", its report and a copy of its media.";
    } else {
        tail = "Each folder holds the " + noun + " and its report. The media stays in place.";
    }
    // Used for a mode other than 0 and 2, and also as the fallback in mode 0 when no default
    // folder can be named.
    const QString beside = "Each " + noun + " gets its own folder beside its original. " + tail;
    if (mode == 0) {
        bool has_default = false;
        for (const std::string& d : queue_dest_daws(queue_))
            if (duzeza::daw_has_projects_folder(d)) has_default = true;
        // The wording about one destination is used only if there is exactly one. Several
        // destinations without a default folder go on to the test of projects_folder below.
        if (!has_default && sole_dest_daw(queue_))
            return "The destination has no default folder that quorvel can find. " + beside;
        // One destination with a projects folder is enough to get this far, so the text names no
        // particular DAW.
        if (!queue_.projects_folder.empty())
            return "Each " + noun + " gets its own folder in the destination DAW's default file path. " + tail;
        return "No default folder was found for the destination. " + beside;
    }
    if (mode == 2) {
        if (!queue_.dest_path.empty())
            return "Each " + noun + " gets its own folder in " + elided_path(queue_.dest_path) + ". " + tail;
        return "No custom path chosen. Each " + noun + " gets its own folder in that path. " + tail;
    }
    return beside;
}

QString Backend::destDisplay() const { return destDescribe(queue_.dest_mode); }

// Gives the full path only when the displayed one was shortened, so an empty result means there is
// nothing more to show.
QString Backend::destPathFull() {
    // Mode 0 uses the projects folder and mode 2 the custom path. Other modes have no single
    // folder to show and end in the empty return.
    std::string folder = queue_.dest_mode == 0 ? queue_.projects_folder
                         : queue_.dest_mode == 2 ? queue_.dest_path
                                                 : std::string();
    if (folder.empty()) return {};
    QString native = QDir::toNativeSeparators(qs(folder));
    return elided_path(folder) == native ? QString() : native;
}

// The mode passed in is ignored. An empty queue gives false even if a projects folder is set,
// because queue_dest_daws would otherwise answer with its fallback destinations.
bool Backend::destFolderKnown(int) {
    if (queue_.rows.empty()) return false;
    bool has_default = false;
    for (const std::string& d : queue_dest_daws(queue_))
        if (duzeza::daw_has_projects_folder(d)) has_default = true;
    return has_default && !queue_.projects_folder.empty();
}

// Gives a note only in mode 0, and only when the projects folder in use was guessed. In other
// cases it is empty.
QString Backend::destSource() const {
    if (queue_.dest_mode != 0) return {};
    // A single destination without a projects folder is already explained by destDescribe, so no
    // second note is given.
    if (const duzeza::Daw* sole = sole_dest_daw(queue_); sole && !duzeza::daw_has_projects_folder(sole->id)) return {};
    if (queue_.projects_folder.empty() || !projectsFolderGuessed_) return {};
    return QStringLiteral("The destination has no folder set, so its default is used.");
}

QString Backend::suffixStem() const { return QStringLiteral("Session"); }
// Stem and suffix are sanitized together, so the result is a valid name as a whole. If sanitizing
// changes nothing, the suffix "-mix" gives "Session-mix", and suffixPreview shows
// "Session-mix/Session-mix.rpp".
QString Backend::suffixFolder() const { return qs(duzeza::sanitize_filename("Session" + queue_.name_suffix)); }
QString Backend::suffixFile() const { return suffixFolder() + ".rpp"; }
QString Backend::suffixPreview() const { return suffixFolder() + "/" + suffixFolder() + ".rpp"; }
QString Backend::suffixSanitized() const {
    QString f = suffixFolder();
    // The 7 is the length of "Session", so the stem here, in suffixFolder and in suffixStem must
    // be changed together. For "Session-mix" the result is "-mix", which shows the user what is
    // left of the suffix after sanitizing.
    return f.startsWith("Session") ? f.mid(7) : QString();
}

// --- The DAW catalogue and its colours ------------------------------------------------------

QStringList Backend::sourceDaws() { return to_list(duzeza::sources(false)); }
QStringList Backend::destinationsFor(const QString& from) { return to_list(duzeza::destinations_for(u8(from), false)); }
// Works from the path through daw_for_path, while dawOfFile uses a separate lookup, so the two may
// differ for the same file. Both give an empty string when no DAW is found.
QString Backend::dawOfPath(const QString& path) {
    const duzeza::Daw* d = duzeza::daw_for_path(u8(path), false);
    return d ? QString(d->id) : QString();
}
QString Backend::dawOfFile(const QString& path) {
    const duzeza::Daw* d = duzeza::daw_of_file(u8(path));
    return d ? QString(d->id) : QString();
}
QString Backend::dawExts(const QString& id) {
    const duzeza::Daw* d = duzeza::daw_by_id(u8(id));
    return d ? QString(d->exts) : QString();
}
QString Backend::extOfPath(const QString& path) { return qs(duzeza::ext_lower(u8(path))); }

QStringList Backend::palette() {
    QStringList out;
    for (int i = 0; i < duzeza::palette_size(); ++i) out << qs(duzeza::palette_at(i));
    return out;
}
// This and paletteHues are fixed numbers, not worked out from palette_size, so check both when the
// palette changes.
int Backend::paletteCols() { return 6; }
int Backend::paletteHues() { return 36; }

// Ignores the stored choice and the preview, so it can serve as the color to go back to.
QString Backend::dawDefaultColor(const QString& id) {
    const duzeza::Daw* d = duzeza::daw_by_id(u8(id));
    return d ? QString(d->color) : QString(duzeza::unknown_daw_color());
}
// A running preview wins over the stored color. Without one, daw_color decides from the stored
// text, which is empty when the user has chosen nothing. An unknown id gets the shared color for
// unknown DAWs.
QString Backend::dawColor(const QString& id) {
    const duzeza::Daw* d = duzeza::daw_by_id(u8(id));
    if (!d) return duzeza::unknown_daw_color();
    if (auto it = dawColorPreview_.find(d->id); it != dawColorPreview_.end()) return qs(it->second);
    return qs(duzeza::daw_color(*d, config_.get(duzeza::daw_color_key(d->id), "")));
}
// Shows a color without saving it. The preview stays in memory until dropDawColorPreview or
// setDawColor removes it.
void Backend::previewDawColor(const QString& id, const QString& hex) {
    const duzeza::Daw* d = duzeza::daw_by_id(u8(id));
    if (!d) return;
    const int i = duzeza::palette_index(u8(hex));
    // A color outside the palette has index -1 or lower and previews as the DAW's default, just as
    // setDawColor would treat it.
    dawColorPreview_[d->id] = i < 0 ? std::string(d->color) : duzeza::palette_at(i);
    // Raised before the signal, so listeners that read the revision already see the new number.
    ++dawRev_;
    emit dawsChanged();
}
void Backend::dropDawColorPreview(const QString& id) {
    const duzeza::Daw* d = duzeza::daw_by_id(u8(id));
    // With no preview to drop, the revision stays the same and no signal is sent.
    if (!d || dawColorPreview_.erase(d->id) == 0) return;
    ++dawRev_;
    emit dawsChanged();
}
void Backend::setDawColor(const QString& id, const QString& hex) {
    const duzeza::Daw* d = duzeza::daw_by_id(u8(id));
    if (!d) return;
    // The preview has to go first, since dawColor would otherwise keep returning it in place of
    // the color stored here.
    dawColorPreview_.erase(d->id);
    const std::string key = duzeza::daw_color_key(d->id);
    int i = duzeza::palette_index(u8(hex));
    // Choosing the default removes the key instead of storing the same color, so the DAW counts as
    // uncustomized and follows its default if that changes.
    if (i < 0 || duzeza::palette_at(i) == d->color)
        config_.erase(key);
    else
        config_.set(key, duzeza::palette_at(i));
    saveConfig();
    ++dawRev_;
    emit dawsChanged();
}
