/*
 * Gives the interface the conversion and application settings as bindable properties and slots,
 * and keeps them in a keyed configuration saved to a file. A few values, among them the name
 * suffix and audio sharing, are worked with in the queue, so a save gathers them from there and a
 * load puts them back. The peers must be set first, then the data folder opened, then the
 * configuration loaded. After that a write passes the run lock, takes an undo step, is saved and
 * is announced by a signal that makes the bindings read again. Undo frames pair the queue's values
 * with the configuration as text, because neither alone describes the settings.
 */
#pragma once
// The settings the interface reads and writes: the configuration file and the data folder,
// the conversion settings and their lanes, the application settings, destinations and the
// name suffix, the changed-settings summary and the settings backup.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <string>
#include <vector>

#include "app/state/duzeza_backup.hpp"
#include "app/state/duzeza_config.hpp"
#include "app/state/duzeza_queue.hpp"
#include "app/state/duzeza_settings.hpp"
#include "app/backend/settings/config_store.hpp"
#include "app/backend/settings/settings_host.hpp"
#include "app/backend/settings/settings_queue.hpp"
#include "app/backend/settings/settings_run.hpp"

// QObject has to stay the first base, as Qt's meta-object compiler requires. The ConfigStore side
// lets other code reach the configuration, the data folder and the save without knowing this
// class. Most properties share settingsChanged, so one emit refreshes all of their bindings; a
// property declared with its own signal refreshes only when that signal is sent.
class SettingsController : public QObject, public ConfigStore {
    Q_OBJECT
    Q_PROPERTY(bool copyMedia READ copyMedia WRITE setCopyMedia NOTIFY settingsChanged)
    Q_PROPERTY(bool shareAudio READ shareAudio WRITE setShareAudio NOTIFY settingsChanged)
    Q_PROPERTY(int destMode READ destMode WRITE setDestMode NOTIFY settingsChanged)
    Q_PROPERTY(QString destPath READ destPath WRITE setDestPath NOTIFY settingsChanged)
    Q_PROPERTY(QString destSource READ destSource NOTIFY settingsChanged)
    Q_PROPERTY(QString nameSuffix READ nameSuffix WRITE setNameSuffix NOTIFY settingsChanged)
    Q_PROPERTY(QString suffixPreview READ suffixPreview NOTIFY settingsChanged)
    Q_PROPERTY(QString suffixFolder READ suffixFolder NOTIFY settingsChanged)
    Q_PROPERTY(QString suffixFile READ suffixFile NOTIFY settingsChanged)
    Q_PROPERTY(QString suffixStem READ suffixStem NOTIFY settingsChanged)
    Q_PROPERTY(QString suffixSanitized READ suffixSanitized NOTIFY settingsChanged)
    Q_PROPERTY(bool revealFolder READ revealFolder WRITE setRevealFolder NOTIFY settingsChanged)
    Q_PROPERTY(bool notifyFinish READ notifyFinish WRITE setNotifyFinish NOTIFY settingsChanged)
    Q_PROPERTY(QString flaggedText READ flaggedText NOTIFY settingsChanged)
    Q_PROPERTY(int flaggedCount READ flaggedCount NOTIFY settingsChanged)
    Q_PROPERTY(bool noClick READ noClick WRITE setNoClick NOTIFY settingsChanged)
    Q_PROPERTY(bool skipHidden READ skipHidden WRITE setSkipHidden NOTIFY settingsChanged)
    Q_PROPERTY(bool skipInactive READ skipInactive WRITE setSkipInactive NOTIFY settingsChanged)
    Q_PROPERTY(bool keepFrozen READ keepFrozen WRITE setKeepFrozen NOTIFY settingsChanged)
    Q_PROPERTY(bool plainFades READ plainFades WRITE setPlainFades NOTIFY settingsChanged)
    Q_PROPERTY(bool plainMaster READ plainMaster WRITE setPlainMaster NOTIFY settingsChanged)
    Q_PROPERTY(bool dropAltTakes READ dropAltTakes WRITE setDropAltTakes NOTIFY settingsChanged)
    Q_PROPERTY(bool noStretch READ noStretch WRITE setNoStretch NOTIFY settingsChanged)
    Q_PROPERTY(bool keepInaudible READ keepInaudible WRITE setKeepInaudible NOTIFY settingsChanged)
    Q_PROPERTY(bool truncateMidi READ truncateMidi WRITE setTruncateMidi NOTIFY settingsChanged)
    Q_PROPERTY(bool noPlaceholders READ noPlaceholders WRITE setNoPlaceholders NOTIFY settingsChanged)
    Q_PROPERTY(bool preferClap READ preferClap WRITE setPreferClap NOTIFY settingsChanged)
    Q_PROPERTY(bool noStandIns READ noStandIns WRITE setNoStandIns NOTIFY settingsChanged)
    Q_PROPERTY(bool tempoRamps READ tempoRamps WRITE setTempoRamps NOTIFY settingsChanged)
    Q_PROPERTY(bool firstBoot READ firstBoot CONSTANT)
    Q_PROPERTY(bool keepRunRecord READ keepRunRecord WRITE setKeepRunRecord NOTIFY settingsChanged)
    Q_PROPERTY(QString runRecordFolder READ runRecordFolder NOTIFY settingsChanged)
    Q_PROPERTY(bool askLargeCopy READ askLargeCopy WRITE setAskLargeCopy NOTIFY askLargeCopyChanged)
    Q_PROPERTY(int askLargeCopyGb READ askLargeCopyGb WRITE setAskLargeCopyGb NOTIFY askLargeCopyGbChanged)
    // Always 0: bindings that ask a function of the lanes read it only for its notify signal,
    // to be asked again when a lane changes.
    Q_PROPERTY(int laneRev READ laneRev NOTIFY settingsChanged)
    Q_PROPERTY(bool noTrackColors READ noTrackColors WRITE setNoTrackColors NOTIFY settingsChanged)
    Q_PROPERTY(bool noClipColors READ noClipColors WRITE setNoClipColors NOTIFY settingsChanged)
    Q_PROPERTY(int ptTheme READ ptTheme WRITE setPtTheme NOTIFY settingsChanged)
    Q_PROPERTY(int commentsMode READ commentsMode WRITE setCommentsMode NOTIFY settingsChanged)
    Q_PROPERTY(int bypassedMode READ bypassedMode WRITE setBypassedMode NOTIFY settingsChanged)
    Q_PROPERTY(bool r2pDropAltTakes READ r2pDropAltTakes WRITE setR2pDropAltTakes NOTIFY settingsChanged)
    Q_PROPERTY(bool r2pNoStretch READ r2pNoStretch WRITE setR2pNoStretch NOTIFY settingsChanged)
    Q_PROPERTY(bool r2pNoVideoAudio READ r2pNoVideoAudio WRITE setR2pNoVideoAudio NOTIFY settingsChanged)
    Q_PROPERTY(bool r2pSkipHidden READ r2pSkipHidden WRITE setR2pSkipHidden NOTIFY settingsChanged)
    Q_PROPERTY(int r2pBypassedMode READ r2pBypassedMode WRITE setR2pBypassedMode NOTIFY settingsChanged)
    Q_PROPERTY(bool r2pNoStandIns READ r2pNoStandIns WRITE setR2pNoStandIns NOTIFY settingsChanged)
    Q_PROPERTY(bool r2pKeepFrozen READ r2pKeepFrozen WRITE setR2pKeepFrozen NOTIFY settingsChanged)
    Q_PROPERTY(bool r2pPlainFades READ r2pPlainFades WRITE setR2pPlainFades NOTIFY settingsChanged)
    Q_PROPERTY(bool r2pPlainMaster READ r2pPlainMaster WRITE setR2pPlainMaster NOTIFY settingsChanged)
    Q_PROPERTY(int r2pTrackScheme READ r2pTrackScheme WRITE setR2pTrackScheme NOTIFY settingsChanged)
    Q_PROPERTY(int r2pClipScheme READ r2pClipScheme WRITE setR2pClipScheme NOTIFY settingsChanged)
    Q_PROPERTY(bool r2pNoPlaceholders READ r2pNoPlaceholders WRITE setR2pNoPlaceholders NOTIFY settingsChanged)
    Q_PROPERTY(bool destinationUnset READ destinationUnset NOTIFY settingsChanged)
    Q_PROPERTY(bool uiDark READ uiDark WRITE setUiDark NOTIFY uiDarkChanged)
    Q_PROPERTY(bool checkUpdatesOnLaunch READ checkUpdatesOnLaunch WRITE setCheckUpdatesOnLaunch NOTIFY settingsChanged)
    Q_PROPERTY(bool tourSeen READ tourSeen WRITE setTourSeen NOTIFY settingsChanged)
    Q_PROPERTY(int startView READ startView WRITE setStartView NOTIFY settingsChanged)
    Q_PROPERTY(QString themeMode READ themeMode WRITE setThemeMode NOTIFY settingsChanged)
    Q_PROPERTY(int textScale READ textScale WRITE setTextScale NOTIFY settingsChanged)
    Q_PROPERTY(int textScaleNow READ textScaleNow CONSTANT)
    Q_PROPERTY(bool dragScrolling READ dragScrolling WRITE setDragScrolling NOTIFY dragScrollingChanged)

public:
    // The peer pointers start null and are followed without a check: resetLane asks run_ for the
    // lock at once, and queue() dereferences queue_. Nothing that reaches them may run before
    // setPeers.
    explicit SettingsController(QObject* parent = nullptr);
    ~SettingsController() override;
    // The queue, the runner and the holder of the controllers, which answer what the settings
    // ask; set once they all stand, before the first load.
    void setPeers(SettingsQueue& queue, SettingsRun& run, SettingsHost& host);

    // Property reads; those also callable by name are invokable.
    bool copyMedia() const;
    // The working value of audio sharing is the queue's: effectiveValue answers media.share_audio
    // from there, not from the configuration, and rereadCachedSettings refreshes that copy.
    bool shareAudio() const;
    int destMode() const;
    QString destPath() const;
    QString destSource() const;
    QString nameSuffix() const;
    QString suffixPreview() const;
    QString suffixFolder() const;
    QString suffixFile() const;
    QString suffixStem() const;
    QString suffixSanitized() const;
    bool revealFolder() const;
    bool notifyFinish() const;
    QString flaggedText() const;
    int flaggedCount() const;
    bool noClick() const;
    bool skipHidden() const;
    bool skipInactive() const;
    bool keepFrozen() const;
    bool plainFades() const;
    bool plainMaster() const;
    bool dropAltTakes() const;
    bool noStretch() const;
    bool keepInaudible() const;
    bool truncateMidi() const;
    bool noPlaceholders() const;
    bool preferClap() const;
    bool noStandIns() const;
    bool tempoRamps() const;
    // True after a load in a home that has no configuration yet, false once a saved file is found.
    // The property is CONSTANT, so bindings do not follow a later change and the load has to come
    // before the interface reads it.
    bool firstBoot() const;
    bool keepRunRecord() const;
    QString runRecordFolder() const;
    bool askLargeCopy() const;
    int askLargeCopyGb() const;
    // A constant is enough because a QML binding is evaluated again on the notify signal, whether
    // or not the value differs. A lane change must therefore emit settingsChanged, as resetLane
    // does.
    Q_INVOKABLE int laneRev() const;
    bool noTrackColors() const;
    bool noClipColors() const;
    int ptTheme() const;
    int commentsMode() const;
    int bypassedMode() const;
    bool r2pDropAltTakes() const;
    bool r2pNoStretch() const;
    bool r2pNoVideoAudio() const;
    bool r2pSkipHidden() const;
    int r2pBypassedMode() const;
    bool r2pNoStandIns() const;
    bool r2pKeepFrozen() const;
    bool r2pPlainFades() const;
    bool r2pPlainMaster() const;
    int r2pTrackScheme() const;
    int r2pClipScheme() const;
    bool r2pNoPlaceholders() const;
    bool destinationUnset() const;
    bool uiDark() const;
    bool checkUpdatesOnLaunch() const;
    bool tourSeen() const;
    int startView() const;
    QString themeMode() const;
    int textScale() const;
    // Declared CONSTANT, unlike textScale: a binding to this one does not follow when the chosen
    // scale is changed.
    int textScaleNow() const;
    bool dragScrolling() const;

    // Property writes not called by name.
    void setCopyMedia(bool v);
    void setShareAudio(bool v);
    void setDestMode(int v);
    void setDestPath(const QString& v);
    // Besides its undo step, a changed suffix marks the queue stale and tells the run and the
    // queue, since the queue holds the value. A plain switch such as setNoClick takes the undo
    // step and involves neither.
    void setNameSuffix(const QString& v);
    void setRevealFolder(bool v);
    void setNotifyFinish(bool v);
    void setNoClick(bool v);
    void setSkipHidden(bool v);
    void setSkipInactive(bool v);
    void setKeepFrozen(bool v);
    void setPlainFades(bool v);
    void setPlainMaster(bool v);
    void setDropAltTakes(bool v);
    void setNoStretch(bool v);
    void setKeepInaudible(bool v);
    void setTruncateMidi(bool v);
    void setNoPlaceholders(bool v);
    void setPreferClap(bool v);
    void setNoStandIns(bool v);
    void setTempoRamps(bool v);
    void setKeepRunRecord(bool v);
    void setAskLargeCopy(bool v);
    void setAskLargeCopyGb(int v);
    void setNoTrackColors(bool v);
    void setNoClipColors(bool v);
    void setPtTheme(int v);
    void setCommentsMode(int v);
    void setBypassedMode(int v);
    void setR2pDropAltTakes(bool v);
    void setR2pNoStretch(bool v);
    void setR2pNoVideoAudio(bool v);
    void setR2pSkipHidden(bool v);
    void setR2pBypassedMode(int v);
    void setR2pNoStandIns(bool v);
    void setR2pKeepFrozen(bool v);
    void setR2pPlainFades(bool v);
    void setR2pPlainMaster(bool v);
    void setR2pTrackScheme(int v);
    void setR2pClipScheme(int v);
    void setR2pNoPlaceholders(bool v);
    void setUiDark(bool v);
    void setCheckUpdatesOnLaunch(bool v);
    // Having seen the tour is not undoable: restoreSettings keeps the current value even for a
    // whole snapshot.
    void setTourSeen(bool v);
    void setStartView(int v);
    // An ordinary undo leaves the theme as it is now; only undoing or redoing a settings import
    // puts an earlier one back.
    void setThemeMode(const QString& v);
    void setTextScale(int v);
    void setDragScrolling(bool v);

public slots:
    // The changed settings
    void resetFlagged();
    QString globalSetting(const QString& key) const;
    // Destinations
    QString destPathFull();
    bool destFolderKnown(int rev);
    QString destDescribe(int mode) const;
    // Settings backup
    QUrl settingsBackupDefault();
    QString devSettingsFile();
    // The outcome is in the returned map under "ok", which callers have to check. The backup
    // carries application settings such as the theme along with the conversion switches.
    QVariantMap exportSettings(const QString& path);
    // Only reads and holds the backup: the current settings stay as they are until
    // applySettingsImport.
    QVariantMap prepareSettingsImport(const QString& path);
    // While a run is going this answers with "ok" false and keeps the held backup, so the same
    // import can be applied once the run ends. A successful import uses the backup up, and a
    // second call finds nothing to apply. The queue is told last, after the others have heard of
    // the import.
    QVariantMap applySettingsImport();
    void dropSettingsImport();
    // Setting lanes
    QStringList laneKeys(int lane, const QString& from, const QString& to);
    QString queueSourceDaw() const;
    int laneChanged(int lane, const QString& from, const QString& to) const;
    void resetLane(int lane, const QString& from, const QString& to);

signals:
    // Emit this after the values are in place, because directly connected bindings read the
    // properties again during the emit.
    void settingsChanged();
    void uiDarkChanged();
    void dragScrollingChanged();
    void askLargeCopyChanged();
    void askLargeCopyGbChanged();

public:
    // --- C++ operations the rest of the application calls (not reached by name) -------

    // The data folder, moved from older places, and its configuration file.
    void openDataFolder();
    const std::string& dataDir() const override { return dataDir_; }
    std::string cfgPath() const;

    // Settings writes: ignored while a run is going; otherwise one undo step, saved at once,
    // then settingsChanged.
    void setFlag(const QString& key, bool on);
    // The readers decide the range: for a mode setting effectiveValue turns a number outside its
    // choices into "0", so storing one looks like choosing mode 0.
    void setInt(const QString& key, int value);
    // A grouped settings edit: one undo step, dropped again when nothing stored changed.
    void beginSettingsEdit();
    // Each begin needs its end, so refusals belong before the begin, as in resetLane. Setting a
    // switch to the value it already has takes a step and gives it back here, but while a gesture
    // holds the step it is left in place.
    void endSettingsEdit();

    // Passes the loaded configuration to the host through configLoaded, so that controllers
    // keeping a part of it pick up their own keys. Needs the peers and an opened data folder.
    void loadConfig();
    // Before writing, the queue's destination and suffix are copied in and the host adds its parts
    // through configSaving. A key that another controller keeps has to be changed there: a value
    // put straight into config() is overwritten by the next save.
    void saveConfig() override;

    QStringList dottedLabels() const;

    const duzeza::Config& config() const { return config_; }
    // Hands out the live object: a change made through it bypasses the run lock, the undo step,
    // the save and the signal, so the caller has to see to those.
    duzeza::Config& config() override { return config_; }
    duzeza::Config& configForTest() { return config_; }

    // The media copy chosen for a destination mode (0 to 2).
    bool copyForMode(int mode) const { return mode >= 0 && mode <= 2 && copyForMode_[mode]; }

    // The settings part of an undo frame.
    struct Snap {
        // The fields from here to share_audio hold values the queue works with; config_text holds
        // the configuration. Both halves have to be restored together, or the queue and the file
        // would disagree.
        int dest_mode = 1;
        std::string projects_folder;
        std::string dest_path;
        int copy_media = 1;
        std::string name_suffix;
        bool share_audio = true;
        std::string config_text;
        // A settings import replaced the theme and the DAW colours too: its undo and redo
        // put those back with the rest.
        bool whole = false;
    };
    // Take it before the change it should undo. The result is an ordinary snapshot; whoever
    // records an import sets whole on it.
    Snap captureSettings() const;
    // Say the theme becomes light and ptTheme goes from 0 to 2 after the capture. An ordinary
    // restore gives ptTheme 0 and leaves the theme light; with whole set, the theme returns to
    // dark too.
    void restoreSettings(const Snap& snap);

    // The queue's name suffix and audio sharing read again from the configuration.
    void rereadCachedSettings();

    // Settings helpers.
    QString effectiveValue(const duzeza::SettingDef& def) const;
    bool settingDiffers(const std::string& key) const;
    bool flagged(const char* key, bool fallback) const;
    int modeValue(const char* key) const;

private:
    void chooseDataFolder();
    void afterDestinationChange();
    // Being const protects only this controller: the queue handed back can be changed, even from a
    // const method.
    duzeza::Queue& queue() const { return queue_->queueRows(); }

    // The three peers are borrowed, not owned, and must outlive their use here. SettingsHost even
    // has a protected destructor, so it cannot be deleted through its pointer.
    SettingsQueue* queue_ = nullptr;
    SettingsRun* run_ = nullptr;
    SettingsHost* host_ = nullptr;

    // Configuration and data folder.
    duzeza::Config config_;
    std::string dataDir_;
    bool firstBoot_ = false;

    // Indexed by destination mode. At first modes 0 and 2 copy the media and mode 1 does not;
    // copyForMode answers false for an index outside the array, such as -1 or 3.
    bool copyForMode_[3] = {true, false, true};
    bool tourSeen_ = false;
    std::string settingsEditText_;

    // The settings backup held between its check and its import.
    bool importPending_ = false;
    // Means something only while importPending_ is set.
    duzeza::BackupFile importHeld_;
    QString importName_;

    bool uiDark_ = true;
    bool dragScrolling_ = false;
    int textScaleNow_ = 100;
};
