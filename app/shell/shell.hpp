#pragma once
// The application shell's object beside the Backend: the update record and its download, usage
// summaries, the run marker and the crash offer, finish notices, restart and reset, cursors,
// the clipboard and outside links, the start-up flags and the developer build's synthetic
// events. The interface reaches it as the context property "shell".
#include <QFile>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <string>

class Backend;
class QSystemTrayIcon;

class Shell : public QObject {
    Q_OBJECT
    Q_PROPERTY(double lockupAspect READ lockupAspect CONSTANT)
    Q_PROPERTY(double lockupTagRatio READ lockupTagRatio CONSTANT)
    Q_PROPERTY(QString appBuild READ appBuild CONSTANT)
    Q_PROPERTY(QString supportEmail READ supportEmail CONSTANT)
    Q_PROPERTY(bool updateInstallable READ updateInstallable NOTIFY updateStateChanged)
    Q_PROPERTY(bool updateInstallsItself READ updateInstallsItself CONSTANT)
    Q_PROPERTY(bool updateNeedsTerms READ updateNeedsTerms NOTIFY updateStateChanged)
    Q_PROPERTY(bool startSettingsOpen READ startSettingsOpen CONSTANT)

public:
    // Connects to the Backend's calls for shell work, then makes the start-up check of the
    // run marker.
    explicit Shell(Backend& backend, QObject* parent = nullptr);
    ~Shell() override;

    double lockupAspect() const;
    double lockupTagRatio() const;
    QString appBuild() const;
    QString supportEmail() const;
    bool updateInstallable() const;
    // Whether this build installs a downloaded update itself (only the macOS build does).
    bool updateInstallsItself() const;
    bool updateNeedsTerms() const;
    bool startSettingsOpen() const;

public slots:
    // Window utilities of the single instance and finish notices
    void raiseWindow();
    bool canNotify();
    // Developer events
    void devMove(QObject* item, double x, double y);
    void devRightClick(QObject* item, double x, double y);
    void devClick(QObject* item, double x, double y);
    void devClickWith(QObject* item, double x, double y, int modifiers, bool right);
    void devKeyPress(QObject* item, int key, int modifiers);
    void devDrag(QObject* item, double x1, double y1, double x2, double y2, int steps);
    void devMouse(QObject* item, double x, double y, int kind);
    // Updates
    void checkForUpdates();
    bool isNewer(const QString& candidate);
    void downloadUpdate();
    void cancelUpdateDownload();
    bool installUpdate();
    bool updateSelfTest();
    QString skippedVersion();
    void skipVersion(const QString& v);
    void fetchUpdateTerms();
    void acceptUpdateTerms();
    QString devMacUpdateTarget(const QString& bundle, const QString& home);
    QVariantList releaseNotes();
    QString takeUpgradedFrom();
    int compareVersions(const QString& a, const QString& b);
    // Usage summaries
    QString lastUsageSummary();
    // Restart, cursors, clipboard and outside links
    QPointF cursorPos();
    void devPointerY(double globalY);
    void setPanCursor(int dir, int axes);
    void setGrabCursor(bool on);
    void setScrollDragCursor(bool on);
    bool dumpPanCursors(const QString& folder);
    void copyText(const QString& text);
    void openUrl(const QString& url);
    QString devMailtoText(const QString& subject, const QString& body);
    void devFactoryRestart();
    void openMailTo(const QString& to, const QString& subject, const QString& body);
    QString clipboardText();
    bool startRestartedCopy();
    bool textScaleFits(QObject* window, int scale);
    void devGrabFrames(QObject* item, int count, int everyMs, const QString& prefix);
    void devWheel(QObject* item, double x, double y, int px, int py, int phase);
    void devType(QObject* item, const QString& text);
    // Crash offer
    QString crashDetails();
    QString crashDetailsFor(const QString& during);
    // Start-up flags
    bool takeReopenAppSettings();

signals:
    void updateCheck(bool ok, const QString& latest, const QString& url, const QString& notes, const QString& error);
    void lastRunEndedUnexpectedly();
    void updateStateChanged();
    void updateDownloadProgress(qlonglong got, qlonglong total);
    void updateDownloadDone(bool ok, const QString& message);
    void updateTermsReady(bool ok, const QString& text, const QString& message);

public:
    // --- C++ operations (not reached by name) ------------------------------------------

    // Start-up flags that main sets from the command line.
    void setStartSettingsOpen(bool on);
    void setReopenAppSettings(bool on);
    // The run marker: the start-up check, then its upkeep.
    void checkLastRunEnded();
    // Usage summaries.
    QJsonObject usageEnvelope() const;
    void sendUsageSummary(const QString& result);
    void postUsage(const QJsonObject& envelope);
    void setPendingUsageRecord(const QString& path);
    // Finish notices.
    void notifyIfAway();
    void notifySay(const QString& title, const QString& body);
    // The update record.
    // The platform whose package the manifest is asked for: "macos" or "linux".
    static QString updatePlatform();
    QByteArray updatePublicKey() const;
    void setUpdatePublicKeyForTest(const QByteArray& hex);
    void setUpdateInstallsItselfForTest(bool installs);
    QString acceptedTermsVersion() const;
    bool verifyUpdateFile(const QString& path, QString* message) const;
    // Moves the data folder aside; its new path, or empty.
    QString factoryResetDataFolder();

private:
    // What the shell keeps: the update record, the download in flight, the pending usage
    // record, the tray icon, the cursor flags and the run marker.
    struct State {
        // One network access manager, made on first use.
        QNetworkAccessManager* net = nullptr;

        // The update record, from the last manifest that named a version.
        QString updateVersion;
        QString downloadUrl;
        qint64 downloadSize = 0;
        QString downloadSha;
        QString downloadSig;
        QString termsVersion;
        QString termsUrl;
        QString termsSha;
        // The download in flight and the last verified one.
        QPointer<QNetworkReply> downloadReply;
        QFile* downloadFile = nullptr;
        QString verifiedPath;
        QString verifiedVersion;
        // The private folder this run downloads into; made on first use.
        QString downloadFolder;
        // The update public key as hex; the build's own unless a test replaced it.
        QByteArray publicKeyHex;
        bool publicKeySet = false;
#ifdef __APPLE__
        bool installsItself = true;
#else
        bool installsItself = false;
#endif

        // The usage record the converter was asked to write for the run going on.
        QString pendingUsageRecord;

        // The fallback for finish notices.
        QSystemTrayIcon* tray = nullptr;

        // Application cursors pushed by the interface.
        bool panActive = false;
        bool grabActive = false;
        bool scrollDragActive = false;

        // The run marker.
        QString lastRunWord;
        QTimer* markerTimer = nullptr;
    };

    void writeRunMarker();
    void showNotificationsOnNotice();
    QNetworkAccessManager& network();
    std::string dataDir() const;

    Backend& backend_;
    State state_;
    bool reopenAppSettings_ = false;
    bool startSettingsOpen_ = false;
    QString crashDetails_;
};
