// The settings' construction and data folder, the switch and mode settings, the application
// settings with properties of their own, media copying, destinations and the name suffix, and
// the settings part of an undo frame.
#include "app/backend/settings/settings_controller.hpp"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_files.hpp"
#include "app/state/duzeza_paths.hpp"

namespace fs = std::filesystem;

namespace {

// Chooses the data folder, answers reads of the settings and carries out changes to them. Values
// live in two places: plain keys in config_, and the destination, copying, sharing and suffix
// values in the queue, which saveConfig copies into config_. An undoable change checks the run's
// lock, calls beginSettingsEdit, changes the value, saves, calls endSettingsEdit and then emits
// its signals. The application settings skip the lock and the undo step. captureSettings and
// restoreSettings carry both places through undo. setPeers must come before anything that uses the
// queue, the run or the host.
std::string u8(const QString& s) { return s.toStdString(); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

// An error while looking, such as a missing path or a refused permission, counts as "not a folder"
// and does not throw.
bool is_dir(const std::string& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// Renames without replacing: a file or folder already at the target stays as it is and the
// rename fails (moving an older folder's entries must never overwrite newer ones).
bool rename_path(const std::string& from, const std::string& to) {
    std::error_code ec;
    // symlink_status looks at the link itself, so even a link that points nowhere counts as
    // something already at the target.
    if (fs::exists(fs::symlink_status(to, ec))) return false;
    fs::rename(from, to, ec);
    return !ec;
}

void remove_if_empty(const std::string& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec) && fs::is_empty(folder, ec)) fs::remove(folder, ec);
}

// True when both paths name one folder (as two spellings do on a file system that ignores case).
bool same_folder(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    // Device and inode together identify a folder however its path is spelled. If either path
    // cannot be read the answer is false, so an unknown folder is never taken for the same one.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// QT_SCALE_FACTOR as a percentage, rounded half away from zero; 100 when it is not set.
int text_scale_in_force() {
    const char* v = std::getenv("QT_SCALE_FACTOR");
    if (!v) return 100;
    char* end = nullptr;
    double d = std::strtod(v, &end);
    // Text that is no number, or one that is infinite or not a number, gives 0 and not 100, which
    // keeps it apart from an unset variable. "1.25" gives 125.
    if (end == v || !std::isfinite(d)) d = 0;
    return static_cast<int>(std::round(d * 100));
}

// The destination DAWs of all queue buckets, each once, in bucket order; the destinations of
// the first source DAW for an empty queue.
std::vector<std::string> queue_dest_daws(const duzeza::Queue& q) {
    std::vector<std::string> out;
    for (const std::string& b : q.buckets())
        for (const std::string& d : q.bucket_dests(b))
            if (std::find(out.begin(), out.end(), d) == out.end()) out.push_back(d);
    // An empty queue still gets a list, so callers that must tell it from a filled one have to
    // look at the rows themselves.
    if (out.empty()) {
        std::vector<std::string> s = duzeza::sources(false);
        if (!s.empty()) out = duzeza::destinations_for(s.front(), false);
    }
    return out;
}

// Null unless there is exactly one destination DAW. With an empty queue this can still be
// non-null, when the first source DAW has a single destination.
const duzeza::Daw* sole_dest_daw(const duzeza::Queue& q) {
    std::vector<std::string> d = queue_dest_daws(q);
    return d.size() == 1 ? duzeza::daw_by_id(d.front()) : nullptr;
}

// Separators are made native before shortening, so the result can be compared directly with a
// native path, as destPathFull does.
QString elided_path(const std::string& path) {
    return qs(duzeza::elide_path_middle(u8(QDir::toNativeSeparators(qs(path))), 44));
}

}  // namespace

// The scale in force is read once here. setTextScale changes only the stored choice, so textScale
// and textScaleNow can differ while the program runs.
SettingsController::SettingsController(QObject* parent) : QObject(parent), textScaleNow_(text_scale_in_force()) {}

SettingsController::~SettingsController() = default;

// Only the addresses are kept, so the three objects must outlive their use here.
void SettingsController::setPeers(SettingsQueue& queue, SettingsRun& run, SettingsHost& host) {
    queue_ = &queue;
    run_ = &run;
    host_ = &host;
}

// --- The data folder ------------------------------------------------------------------------

void SettingsController::openDataFolder() {
    // The folder is created only after this call. Creating it first would leave the move in
    // chooseDataFolder no free target, so it could not rename an older folder into place in one
    // go.
    chooseDataFolder();
    duzeza::RealFileOps().mkdir_p(dataDir_);
    // The older configuration name is taken over only when no quorvel.cfg exists, so current
    // settings win when both files are there. This has to happen before loadConfig reads the file.
    if (!duzeza::file_exists(dataDir_ + "/quorvel.cfg") && duzeza::file_exists(dataDir_ + "/harlune.cfg"))
        rename_path(dataDir_ + "/harlune.cfg", dataDir_ + "/quorvel.cfg");
}

// Sets dataDir_, then brings an older data folder over to it and corrects the folder's case. A
// failed move is reported on stderr and does not stop the start.
void SettingsController::chooseDataFolder() {
    dataDir_ = duzeza::app_data_dir(duzeza::env_appdata(), duzeza::running_on_windows(), duzeza::running_on_macos(),
                                    "quorvel");
    const std::string parent = duzeza::path_dir(dataDir_);

    std::string older;
    if (is_dir(parent + "/Quorvel/quorvel"))
        older = parent + "/Quorvel/quorvel";
    else if (is_dir(parent + "/Quorvel/harlune"))
        older = parent + "/Quorvel/harlune";

    // Either configuration file in the data folder means it is already in use, and the older
    // folder is then left alone.
    if (!older.empty() && !duzeza::file_exists(dataDir_ + "/quorvel.cfg") &&
        !duzeza::file_exists(dataDir_ + "/harlune.cfg")) {
        // The older folder is first moved out to a name beside its parent folder. Where case is
        // ignored, "Quorvel" and "quorvel" can be one folder, so the data may lie inside the very
        // folder it is to replace; once it is out, the emptied parent can be removed and the name
        // is free.
        const std::string moving = parent + "/quorvel-moving";
        bool moved = rename_path(older, moving);
        if (moved) {
            remove_if_empty(parent + "/Quorvel");
            // The data folder can still be there, because it is a separate folder or because
            // "Quorvel" held something else. The entries then go over one at a time.
            if (is_dir(dataDir_)) {
                std::error_code ec;
                std::vector<std::string> names;
                // Names are listed before the first rename, since a folder that changes while it
                // is being walked may or may not show the change.
                for (const auto& e : fs::directory_iterator(moving, ec)) names.push_back(e.path().filename().string());
                for (const std::string& n : names)
                    if (!rename_path(moving + "/" + n, dataDir_ + "/" + n)) moved = false;
                remove_if_empty(moving);
            } else {
                // rename_path refuses an existing target, so this whole-folder rename is possible
                // only in the branch where the data folder is absent.
                moved = rename_path(moving, dataDir_);
            }
        }
        std::fprintf(stderr, "data folder: %s %s -> %s\n", moved ? "moved" : "could NOT move", older.c_str(),
                     dataDir_.c_str());
    }

    // A data folder whose name differs only in case is renamed, in two steps because a
    // rename that changes only the case can be refused. Only a folder that is the data
    // folder itself counts (its name reaches it on a file system that ignores case): where
    // case matters, "Quorvel" is another folder, such as the one older versions kept their
    // data in, and stays as it is.
    std::error_code ec;
    // Collected before renaming for the same reason as the entries above. Names such as "Quorvel"
    // or "QUORVEL" qualify here; "quorvel" itself needs no correction.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(parent, ec)) {
        std::string n = e.path().filename().string();
        std::string low = n;
        // The cast to unsigned char matters: std::tolower is undefined for negative values, which
        // bytes of a non-ASCII name can be where char is signed.
        for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (low == "quorvel" && n != "quorvel" && e.is_directory(ec)) names.push_back(n);
    }
    for (const std::string& n : names) {
        const std::string found = parent + "/" + n;
        if (!same_folder(found, dataDir_)) continue;
        const std::string renaming = parent + "/quorvel-renaming";
        // Going straight to dataDir_ would be turned down by rename_path itself, because on a file
        // system that ignores case that path already reaches the folder being renamed.
        bool ok = rename_path(found, renaming) && rename_path(renaming, dataDir_);
        std::fprintf(stderr, "data folder: %s the name %s -> quorvel\n", ok ? "corrected" : "could NOT correct",
                     n.c_str());
    }
}

bool SettingsController::firstBoot() const { return firstBoot_; }
int SettingsController::textScaleNow() const { return textScaleNow_; }
int SettingsController::laneRev() const { return 0; }

bool SettingsController::uiDark() const { return uiDark_; }
void SettingsController::setUiDark(bool v) {
    if (v == uiDark_) return;
    uiDark_ = v;
    emit uiDarkChanged();
}

bool SettingsController::dragScrolling() const { return dragScrolling_; }
void SettingsController::setDragScrolling(bool v) {
    // Override cursors form a stack in Qt. This check keeps each push paired with one pop; a
    // repeated true would otherwise leave the closed hand showing after the drag ends.
    if (v == dragScrolling_) return;
    dragScrolling_ = v;
    if (v)
        QGuiApplication::setOverrideCursor(QCursor(Qt::ClosedHandCursor));
    else
        QGuiApplication::restoreOverrideCursor();
    emit dragScrollingChanged();
}

// --- Reads of the switch and mode settings --------------------------------------------------

bool SettingsController::flagged(const char* key, bool fallback) const { return config_.get_bool(key, fallback); }
// A missing key reads as mode 0, so 0 has to remain the default choice of every setting read
// through here.
int SettingsController::modeValue(const char* key) const { return duzeza::leading_int(config_.get(key, "0")); }

// The keys below must match those in the setters further down, letter for letter, since nothing
// else ties a pair together. This one and notifyFinish are on when nothing is stored; the other
// flags of this block are off.
bool SettingsController::revealFolder() const { return flagged("output.reveal_folder", true); }
bool SettingsController::notifyFinish() const { return flagged("notify.on_finish", true); }
bool SettingsController::keepRunRecord() const { return flagged("record.keep", false); }
bool SettingsController::noClick() const { return flagged("content.no_click", false); }
bool SettingsController::skipHidden() const { return flagged("content.skip_hidden", false); }
bool SettingsController::skipInactive() const { return flagged("content.skip_inactive", false); }
bool SettingsController::keepFrozen() const { return flagged("tracks.keep_frozen", false); }
bool SettingsController::plainFades() const { return flagged("fades.plain", false); }
bool SettingsController::plainMaster() const { return flagged("master.plain", false); }
bool SettingsController::dropAltTakes() const { return flagged("content.drop_alt_takes", false); }
bool SettingsController::noStretch() const { return flagged("content.no_stretch", false); }
bool SettingsController::keepInaudible() const { return flagged("midi.keep_inaudible", false); }
bool SettingsController::truncateMidi() const { return flagged("midi.truncate_to_clip", false); }
bool SettingsController::noPlaceholders() const { return flagged("fx.no_placeholders", false); }
bool SettingsController::preferClap() const { return flagged("fx.prefer_clap", false); }
bool SettingsController::noStandIns() const { return flagged("fx.no_stand_ins", false); }
bool SettingsController::tempoRamps() const { return flagged("timeline.tempo_ramps", false); }
bool SettingsController::noTrackColors() const { return flagged("color.no_track", false); }
bool SettingsController::noClipColors() const { return flagged("color.no_clip", false); }
int SettingsController::ptTheme() const { return modeValue("clips.pt_theme"); }
int SettingsController::commentsMode() const { return modeValue("comments.mode"); }
int SettingsController::bypassedMode() const { return modeValue("fx.bypassed"); }
// The r2p settings have keys of their own and do not fall back to the plain ones:
// content.drop_alt_takes can be on while content.drop_alt_takes.reaper is off.
bool SettingsController::r2pDropAltTakes() const { return flagged("content.drop_alt_takes.reaper", false); }
bool SettingsController::r2pNoStretch() const { return flagged("content.no_stretch.reaper", false); }
bool SettingsController::r2pNoVideoAudio() const { return flagged("content.no_video_audio.reaper", false); }
bool SettingsController::r2pSkipHidden() const { return flagged("content.skip_hidden.reaper", false); }
int SettingsController::r2pBypassedMode() const { return modeValue("fx.bypassed.reaper"); }
bool SettingsController::r2pNoStandIns() const { return flagged("fx.no_stand_ins.reaper.protools", false); }
bool SettingsController::r2pKeepFrozen() const { return flagged("tracks.keep_frozen.reaper.protools", false); }
bool SettingsController::r2pPlainFades() const { return flagged("fades.plain.reaper.protools", false); }
bool SettingsController::r2pPlainMaster() const { return flagged("master.plain.reaper.protools", false); }
int SettingsController::r2pTrackScheme() const { return modeValue("color.track_scheme.reaper.protools"); }
int SettingsController::r2pClipScheme() const { return modeValue("color.clip_scheme.reaper.protools"); }
// This key ends in ".protools" alone, unlike the ".reaper.protools" keys above. Getter and setter
// agree on it, and changing it would lose choices already stored.
bool SettingsController::r2pNoPlaceholders() const { return flagged("fx.no_placeholders.protools", false); }

// --- Writes ---------------------------------------------------------------------------------

void SettingsController::setFlag(const QString& key, bool on) {
    if (run_->settingsLocked()) return;
    beginSettingsEdit();
    config_.set_bool(u8(key), on);
    saveConfig();
    endSettingsEdit();
    emit settingsChanged();
}

void SettingsController::setInt(const QString& key, int value) {
    if (run_->settingsLocked()) return;
    beginSettingsEdit();
    config_.set(u8(key), std::to_string(value));
    // Saving comes before endSettingsEdit because it also settles config_, whose text is compared
    // there to decide whether the undo step stays.
    saveConfig();
    endSettingsEdit();
    emit settingsChanged();
}

void SettingsController::setRevealFolder(bool v) { setFlag("output.reveal_folder", v); }
void SettingsController::setKeepRunRecord(bool v) { setFlag("record.keep", v); }
void SettingsController::setNoClick(bool v) { setFlag("content.no_click", v); }
void SettingsController::setSkipHidden(bool v) { setFlag("content.skip_hidden", v); }
void SettingsController::setSkipInactive(bool v) { setFlag("content.skip_inactive", v); }
void SettingsController::setKeepFrozen(bool v) { setFlag("tracks.keep_frozen", v); }
void SettingsController::setPlainFades(bool v) { setFlag("fades.plain", v); }
void SettingsController::setPlainMaster(bool v) { setFlag("master.plain", v); }
void SettingsController::setDropAltTakes(bool v) { setFlag("content.drop_alt_takes", v); }
void SettingsController::setNoStretch(bool v) { setFlag("content.no_stretch", v); }
void SettingsController::setKeepInaudible(bool v) { setFlag("midi.keep_inaudible", v); }
void SettingsController::setTruncateMidi(bool v) { setFlag("midi.truncate_to_clip", v); }
void SettingsController::setNoPlaceholders(bool v) { setFlag("fx.no_placeholders", v); }
void SettingsController::setPreferClap(bool v) { setFlag("fx.prefer_clap", v); }
void SettingsController::setNoStandIns(bool v) { setFlag("fx.no_stand_ins", v); }
void SettingsController::setTempoRamps(bool v) { setFlag("timeline.tempo_ramps", v); }
void SettingsController::setNoTrackColors(bool v) { setFlag("color.no_track", v); }
void SettingsController::setNoClipColors(bool v) { setFlag("color.no_clip", v); }
void SettingsController::setPtTheme(int v) { setInt("clips.pt_theme", v); }
void SettingsController::setCommentsMode(int v) { setInt("comments.mode", v); }
void SettingsController::setBypassedMode(int v) { setInt("fx.bypassed", v); }
void SettingsController::setR2pDropAltTakes(bool v) { setFlag("content.drop_alt_takes.reaper", v); }
void SettingsController::setR2pNoStretch(bool v) { setFlag("content.no_stretch.reaper", v); }
void SettingsController::setR2pNoVideoAudio(bool v) { setFlag("content.no_video_audio.reaper", v); }
void SettingsController::setR2pSkipHidden(bool v) { setFlag("content.skip_hidden.reaper", v); }
void SettingsController::setR2pBypassedMode(int v) { setInt("fx.bypassed.reaper", v); }
void SettingsController::setR2pNoStandIns(bool v) { setFlag("fx.no_stand_ins.reaper.protools", v); }
void SettingsController::setR2pKeepFrozen(bool v) { setFlag("tracks.keep_frozen.reaper.protools", v); }
void SettingsController::setR2pPlainFades(bool v) { setFlag("fades.plain.reaper.protools", v); }
void SettingsController::setR2pPlainMaster(bool v) { setFlag("master.plain.reaper.protools", v); }
void SettingsController::setR2pTrackScheme(int v) { setInt("color.track_scheme.reaper.protools", v); }
void SettingsController::setR2pClipScheme(int v) { setInt("color.clip_scheme.reaper.protools", v); }
void SettingsController::setR2pNoPlaceholders(bool v) { setFlag("fx.no_placeholders.protools", v); }

void SettingsController::setNotifyFinish(bool v) {
    setFlag("notify.on_finish", v);
    if (!v) return;
    // The host is told from the event loop 200 ms later, not from inside the setter. The timer is
    // a child of this object, so it cannot fire after the controller is gone; after firing it
    // deletes itself.
    auto* t = new QTimer(this);
    t->setSingleShot(true);
    connect(t, &QTimer::timeout, this, [this, t] {
        t->deleteLater();
        host_->notifyTurnedOn();
    });
    t->start(200);
}

// Opens an undoable change: keeps the present configuration text for comparison and has the queue
// take a step. Call it before touching config_ or the queue, and follow it with endSettingsEdit
// once the change is saved.
void SettingsController::beginSettingsEdit() {
    settingsEditText_ = config_.serialize();
    queue_->settingsStepTaken();
}

// Drops the step again when the edit changed nothing, as when a setting is given the value already
// stored, so undo has no empty steps. During a gesture the step is left to stand.
void SettingsController::endSettingsEdit() {
    if (queue_->inGesture()) return;
    if (config_.serialize() != settingsEditText_) return;
    queue_->settingsStepDropped();
}

// --- Application settings -------------------------------------------------------------------

bool SettingsController::checkUpdatesOnLaunch() const { return flagged("updates.on_launch", true); }
// This setter and the others of this section work without the run lock and without an undo step,
// so they also take effect while settingsLocked is true.
void SettingsController::setCheckUpdatesOnLaunch(bool v) {
    config_.set_bool("updates.on_launch", v);
    saveConfig();
    emit settingsChanged();
}

int SettingsController::startView() const { return duzeza::leading_int(config_.get("ui.view", "0")); }
void SettingsController::setStartView(int v) {
    if (v == startView()) return;
    // Only 0 and 1 are ever written; another number becomes 0. No signal is emitted for this
    // setting.
    config_.set("ui.view", v == 1 ? "1" : "0");
    saveConfig();
}

QString SettingsController::themeMode() const { return qs(config_.get("ui.theme", "dark")); }
void SettingsController::setThemeMode(const QString& v) {
    // Normalised before the comparison, so any text other than "dark" or "light" is stored as
    // "system". With nothing stored the theme is "dark", not "system".
    std::string t = (v == "dark" || v == "light") ? u8(v) : std::string("system");
    if (t == config_.get("ui.theme", "dark")) return;
    config_.set("ui.theme", t);
    saveConfig();
    emit settingsChanged();
}

int SettingsController::textScale() const {
    std::string t = config_.get("ui.text_scale", "100");
    // Only the exact texts "125" and "150" count; anything else in the file reads as 100. The
    // setter does the same with numbers, so 130 is stored as 100.
    return t == "125" ? 125 : t == "150" ? 150 : 100;
}
void SettingsController::setTextScale(int v) {
    int t = (v == 125 || v == 150) ? v : 100;
    if (t == textScale()) return;
    config_.set("ui.text_scale", std::to_string(t));
    saveConfig();
    emit settingsChanged();
}

bool SettingsController::tourSeen() const { return tourSeen_; }
void SettingsController::setTourSeen(bool v) {
    // tourSeen_ is the value that counts: saveConfig writes it into config_, so setting the key
    // directly would not last.
    if (v == tourSeen_) return;
    tourSeen_ = v;
    saveConfig();
    emit settingsChanged();
}

bool SettingsController::askLargeCopy() const { return flagged("ask.large_copy", true); }
void SettingsController::setAskLargeCopy(bool v) {
    if (v == askLargeCopy()) return;
    config_.set_bool("ask.large_copy", v);
    saveConfig();
    emit askLargeCopyChanged();
}
int SettingsController::askLargeCopyGb() const {
    // Clamped on reading as well as on writing, so a number edited into the file by hand is held
    // to the same range as one set here.
    return static_cast<int>(duzeza::copy_ask_gb_clamp(duzeza::leading_int(config_.get("ask.large_copy_gb", "50"))));
}
void SettingsController::setAskLargeCopyGb(int v) {
    // Comparing after the clamp means that a request beyond the limit does nothing when the limit
    // is already stored.
    int n = static_cast<int>(duzeza::copy_ask_gb_clamp(v));
    if (n == askLargeCopyGb()) return;
    config_.set("ask.large_copy_gb", std::to_string(n));
    saveConfig();
    emit askLargeCopyGbChanged();
}

// A stored folder wins; otherwise a folder under Documents is named, and the result is empty when
// the system gives no such location. Nothing is created here.
QString SettingsController::runRecordFolder() const {
    std::string f = config_.get("record.folder", "");
    if (!f.empty()) return QDir::toNativeSeparators(qs(f));
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return docs.isEmpty() ? QString() : QDir::toNativeSeparators(docs + "/quorvel records");
}

// --- Media copying and sharing --------------------------------------------------------------

bool SettingsController::copyMedia() const { return queue().copy_media == 1; }
void SettingsController::setCopyMedia(bool v) {
    if (run_->settingsLocked()) return;
    beginSettingsEdit();
    duzeza::Queue& q = queue();
    q.copy_media = v ? 1 : 0;
    // The choice is also remembered for the destination mode in use, so it returns with that mode.
    // In mode 2, turning copying off changes copyForMode_[2] and leaves modes 0 and 1 alone.
    if (q.dest_mode >= 0 && q.dest_mode <= 2) copyForMode_[q.dest_mode] = v;
    saveConfig();
    endSettingsEdit();
    queue_->resetFailedRows();
    queue_->checkDestinations();
    emit settingsChanged();
    queue_->tellQueueChanged();
}

bool SettingsController::shareAudio() const { return queue().share_audio; }
void SettingsController::setShareAudio(bool v) {
    if (run_->settingsLocked()) return;
    beginSettingsEdit();
    // The value lives in the queue; it reaches config_ through saveConfig, which must therefore
    // run before endSettingsEdit compares the texts.
    queue().share_audio = v;
    queue_->queueStale();
    saveConfig();
    endSettingsEdit();
    queue_->tellRunChanged();
    emit settingsChanged();
    queue_->tellQueueChanged();
}

// --- Destinations and the name suffix -------------------------------------------------------

void SettingsController::afterDestinationChange() {
    saveConfig();
    endSettingsEdit();
    duzeza::Queue& q = queue();
    int mode = q.dest_mode;
    // Each mode has its own copying choice, so a new mode can bring a different one. With copying
    // off for mode 1 and on for mode 0, going from 1 to 0 turns copy_media from 0 to 1, which
    // needs a second save.
    if (mode >= 0 && mode <= 2 && (copyForMode_[mode] ? 1 : 0) != q.copy_media) {
        q.copy_media = copyForMode_[mode] ? 1 : 0;
        saveConfig();
        emit settingsChanged();
        queue_->tellQueueChanged();
    }
    queue_->queueStale();
    queue_->resetFailedRows();
    queue_->checkDestinations();
    queue_->tellRunChanged();
    emit settingsChanged();
    queue_->tellQueueChanged();
}

int SettingsController::destMode() const { return queue().dest_mode; }
void SettingsController::setDestMode(int v) {
    if (run_->settingsLocked()) return;
    beginSettingsEdit();
    // Stored without a range check. Code that indexes copyForMode_ by this value must test for 0
    // to 2 first, as the existing uses do.
    queue().dest_mode = v;
    afterDestinationChange();
}

QString SettingsController::destPath() const { return QDir::toNativeSeparators(qs(queue().dest_path)); }
void SettingsController::setDestPath(const QString& v) {
    if (run_->settingsLocked()) return;
    // Trimming comes first so that blanks alone count as no folder. The path then becomes empty,
    // which destinationUnset reports in mode 2, and is not resolved to the current directory.
    const QString typed = v.trimmed();
    // A typed relative folder is stored as the absolute one it names from here.
    std::string path = typed.isEmpty() ? std::string()
                                       : u8(QDir::fromNativeSeparators(QDir::cleanPath(QFileInfo(typed).absoluteFilePath())));
    // A folder name holding a line break cannot be stored in the configuration.
    if (duzeza::has_line_break(path)) return;
    beginSettingsEdit();
    queue().dest_path = path;
    afterDestinationChange();
}

QString SettingsController::nameSuffix() const { return qs(queue().name_suffix); }
void SettingsController::setNameSuffix(const QString& v) {
    if (run_->settingsLocked()) return;
    std::string s = v == "<none>" ? std::string("none") : u8(v);
    // Tested before beginSettingsEdit, so a refused suffix leaves no undo step behind and the old
    // one stays.
    if (duzeza::has_line_break(s)) return;
    beginSettingsEdit();
    queue().name_suffix = s;
    saveConfig();
    endSettingsEdit();
    queue_->queueStale();
    queue_->tellRunChanged();
    emit settingsChanged();
    queue_->tellQueueChanged();
}

bool SettingsController::destinationUnset() const {
    const duzeza::Queue& q = queue();
    // Mode 2 is the only one that needs a path from the user; modes 0 and 1 find their folder
    // without it.
    return q.dest_mode == 2 && q.dest_path.empty();
}

// Builds the sentence shown for a mode, which need not be the one in use: 0 is the DAW's default
// folder, 2 the chosen path, and anything else a folder beside the original. The part about media
// follows the present copying choice in each case.
QString SettingsController::destDescribe(int mode) const {
    const duzeza::Queue& q = queue();
    const QString noun = "project";
    QString tail;
    if (copyMedia()) {
        std::size_t largest = 0;
        // Only the largest sharing group is mentioned. Groups of 1 and 3 rows give "3 originals
        // share one media folder."; if no group exceeds 1, each project is said to have its own
        // copy.
        for (const duzeza::MediaShare& g : q.media_sharing()) largest = std::max(largest, g.rows.size());
        if (largest > 1)
            tail = "Each folder holds the " + noun + " and its report. " + QString::number(largest) +
                   " originals share one media folder.";
        else
            tail = "Each folder holds the " + noun + ", its report and a copy of its media.";
    } else {
        tail = "Each folder holds the " + noun + " and its report. The media stays in place.";
    }
    const QString beside = "Each " + noun + " gets its own folder beside its original. " + tail;
    if (mode == 0) {
        bool has_default = false;
        for (const std::string& d : queue_dest_daws(q))
            if (duzeza::daw_has_projects_folder(d)) has_default = true;
        // This wording is for a single destination DAW without a default folder. With several, the
        // text depends only on whether projects_folder is filled.
        if (!has_default && sole_dest_daw(q))
            return "The destination has no default folder that quorvel can find. " + beside;
        if (!q.projects_folder.empty())
            return "Each " + noun + " gets its own folder in the destination DAW's default file path. " + tail;
        return "No default folder was found for the destination. " + beside;
    }
    if (mode == 2) {
        if (!q.dest_path.empty())
            return "Each " + noun + " gets its own folder in " + elided_path(q.dest_path) + ". " + tail;
        return "No custom path chosen. Each " + noun + " gets its own folder in that path. " + tail;
    }
    return beside;
}

// Gives the full path only when the displayed one was shortened. It is empty when the path fits,
// when no folder is set and in mode 1, so an empty result means there is nothing more to show.
QString SettingsController::destPathFull() {
    const duzeza::Queue& q = queue();
    std::string folder = q.dest_mode == 0 ? q.projects_folder : q.dest_mode == 2 ? q.dest_path : std::string();
    if (folder.empty()) return {};
    QString native = QDir::toNativeSeparators(qs(folder));
    return elided_path(folder) == native ? QString() : native;
}

bool SettingsController::destFolderKnown(int) {
    const duzeza::Queue& q = queue();
    // Needed before the loop, because queue_dest_daws answers for an empty queue too and could
    // report a folder although no project is waiting.
    if (q.rows.empty()) return false;
    bool has_default = false;
    for (const std::string& d : queue_dest_daws(q))
        if (duzeza::daw_has_projects_folder(d)) has_default = true;
    return has_default && !q.projects_folder.empty();
}

// Explains a guessed default folder, and is empty in every other case: another mode, a sole
// destination without a projects folder, no folder found, or a folder the host did not guess.
QString SettingsController::destSource() const {
    const duzeza::Queue& q = queue();
    if (q.dest_mode != 0) return {};
    if (const duzeza::Daw* sole = sole_dest_daw(q); sole && !duzeza::daw_has_projects_folder(sole->id)) return {};
    if (q.projects_folder.empty() || !host_->projectsFolderGuessed()) return {};
    return QStringLiteral("The destination has no folder set, so its default is used.");
}

QString SettingsController::suffixStem() const { return QStringLiteral("Session"); }
QString SettingsController::suffixFolder() const {
    // The joined name is sanitized as a whole, and the other previews build on it. If
    // "Session_new" passes unchanged, the file is "Session_new.rpp" and the preview
    // "Session_new/Session_new.rpp".
    return qs(duzeza::sanitize_filename("Session" + queue().name_suffix));
}
QString SettingsController::suffixFile() const { return suffixFolder() + ".rpp"; }
QString SettingsController::suffixPreview() const { return suffixFolder() + "/" + suffixFolder() + ".rpp"; }
QString SettingsController::suffixSanitized() const {
    QString f = suffixFolder();
    // 7 is the length of "Session", so "Session_new" gives "_new". This number, suffixStem and the
    // stem in suffixFolder have to change together.
    return f.startsWith("Session") ? f.mid(7) : QString();
}

// --- The settings part of an undo frame -----------------------------------------------------

SettingsController::Snap SettingsController::captureSettings() const {
    const duzeza::Queue& q = queue();
    Snap s;
    s.dest_mode = q.dest_mode;
    s.projects_folder = q.projects_folder;
    s.dest_path = q.dest_path;
    s.copy_media = q.copy_media;
    s.name_suffix = q.name_suffix;
    s.share_audio = q.share_audio;
    s.config_text = config_.serialize();
    return s;
}

// Puts a captured state back and saves it, without taking an undo step of its own. The queue must
// be filled before saveConfig runs, since that writes the queue's values over the keys in config_.
void SettingsController::restoreSettings(const Snap& snap) {
    duzeza::Queue& q = queue();
    q.dest_mode = snap.dest_mode;
    q.projects_folder = snap.projects_folder;
    q.dest_path = snap.dest_path;
    q.copy_media = snap.copy_media;
    q.name_suffix = snap.name_suffix;
    q.share_audio = snap.share_audio;

    duzeza::Config c = duzeza::Config::parse(snap.config_text);
    // The start pane, the tour and the converter chosen are not part of what undo takes back;
    // nor are the theme and the DAW colours, except after a settings import.
    std::vector<std::string> kept = {"ui.view", "help.tour_seen", "converter.path"};
    // With snap.whole set, the theme and the DAW colours come back from the snapshot as well;
    // otherwise their present values are kept.
    if (!snap.whole) {
        kept.push_back("ui.theme");
        for (int i = 0; i < duzeza::daw_count(); ++i) kept.push_back(duzeza::daw_color_key(duzeza::daw_at(i).id));
    }
    for (const std::string& k : kept) {
        // Keeping the present state includes absence: a key not in config_ now is also removed
        // from the restored text, or undo would bring back an old value.
        if (config_.has(k))
            c.set(k, config_.get(k, ""));
        else
            c.erase(k);
    }
    config_ = c;
    // Has to come before saveConfig, which would otherwise write the choices from before the undo
    // over the restored keys. A key missing from the snapshot leaves its present choice standing.
    copyForMode_[0] = config_.get_bool("media.copy.reaper", copyForMode_[0]);
    copyForMode_[1] = config_.get_bool("media.copy.beside", copyForMode_[1]);
    copyForMode_[2] = config_.get_bool("media.copy.folder", copyForMode_[2]);

    saveConfig();
    host_->dawColorsChanged();
    queue_->queueStale();
    queue_->tellRunChanged();
    emit settingsChanged();
}
