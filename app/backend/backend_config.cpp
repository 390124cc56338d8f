// The Backend's own parts of "quorvel.cfg" and what the settings ask of the Backend.
#include <QDir>
#include <QTimer>
#include <QUuid>

#include "app/backend/backend.hpp"
#include "app/state/duzeza_files.hpp"
#include "app/state/duzeza_settings.hpp"

// Reads the Backend's parts of the configuration after a load or an import, writes them before a
// save, and passes the news on to the library, queue and interface. The crash and usage choices
// are kept in the configuration alone, so their setters change it, save it and only then signal.
void Backend::configImported(const duzeza::Config& c) { library_.readImportedConfig(c); }

void Backend::importDone() {
    // Raised before dawsChanged goes out, so that bindings reading dawRev see a new number and ask
    // for the colours again.
    ++dawRev_;
    emit library_.libraryChanged();
    QTimer::singleShot(30, this, [this] { library_.rebuildLibraryView(); });
    queue_->queueStale();
    queue_->resetFailedRows();
    queue_->checkDestinations();
    queue_->tellRunChanged();
    emit queue_->presetsChanged();
    emit dawsChanged();
    emit crashOfferChanged();
}

void Backend::dawColorsChanged() {
    ++dawRev_;
    emit dawsChanged();
}

bool Backend::projectsFolderGuessed() const { return projectsFolderGuessed_; }
void Backend::notifyTurnedOn() { emit notificationsTurnedOn(); }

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

    // Only true is stored: the constructor reads a missing key as false, so erasing it records the
    // flat view as off.
    if (history_.storedFlat())
        c.set("conversions.flat", "true");
    else
        c.erase("conversions.flat");
}

// --- The choice to offer a report after a crash ---------------------------------------------

bool Backend::crashOffer() const { return settings_->flagged("crash.offer", true); }
void Backend::setCrashOffer(bool v) {
    // The comparison is with the value in force, default included: setting true while no key is
    // stored writes nothing.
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
    // Either answer counts as having been asked, so a refusal is remembered too.
    config.set_bool("usage.asked", true);
    if (v) {
        // An id already stored is kept. Turning sharing off empties it, so turning sharing on
        // again later makes a fresh one.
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
