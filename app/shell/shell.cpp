/*
 * Ties the Shell to its Backend: requests that the Backend and its runner raise as signals are
 * passed to the Shell's methods, and the start-up flags and crash details are held for the
 * interface to read.
 */
#include "app/shell/shell.hpp"

#include "app/backend/backend.hpp"

Shell::Shell(Backend& backend, QObject* parent) : QObject(parent), backend_(backend) {
    connect(backend_.runner(), &RunnerController::usageRecordAsked, this, &Shell::setPendingUsageRecord);
    connect(backend_.runner(), &RunnerController::usageSummaryDue, this, &Shell::sendUsageSummary);
    connect(backend_.runner(), &RunnerController::finishNoticeDue, this, &Shell::notifyIfAway);
    connect(&backend_, &Backend::notificationsTurnedOn, this, &Shell::showNotificationsOnNotice);
    connect(&backend_, &Backend::mailAsked, this,
            [this](const QString& subject, const QString& body) { openMailTo(supportEmail(), subject, body); });
    // Comes last because it works through backend_ and can already start timers on this object.
    checkLastRunEnded();
}

Shell::~Shell() = default;

std::string Shell::dataDir() const { return backend_.appDataDir().toStdString(); }

QNetworkAccessManager& Shell::network() {
    // Made on first use and owned by this object, which deletes it.
    if (!state_.net) state_.net = new QNetworkAccessManager(this);
    return *state_.net;
}

void Shell::setStartSettingsOpen(bool on) { startSettingsOpen_ = on; }
void Shell::setReopenAppSettings(bool on) { reopenAppSettings_ = on; }
bool Shell::startSettingsOpen() const { return startSettingsOpen_; }

// Reading clears the flag: after it is set, the first call returns true and later ones false until
// it is set again.
bool Shell::takeReopenAppSettings() {
    bool was = reopenAppSettings_;
    reopenAppSettings_ = false;
    return was;
}

QString Shell::crashDetails() { return crashDetails_; }
