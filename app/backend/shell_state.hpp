#pragma once
// What the application shell keeps beside the Backend: the update record, the download in
// flight, the pending usage record, the tray icon, the cursor flags and the run marker; and
// the requests every part of the shell sends to the maker's website and web service.
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "app/backend/backend.hpp"

class QSystemTrayIcon;

struct Backend::Shell {
    // One network access manager per Backend, made on first use.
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

namespace quorvel {

// The base address of the maker's website ("web.site") or web service ("web.service"): the
// configured value when it is an https address, or an http address on the loopback
// interface (a local test server); otherwise the build's own address.
QUrl website_base(const duzeza::Config& config);
QUrl service_base(const duzeza::Config& config);
// The base with a path appended ("/latest.json", "/v1/usage").
QUrl web_address(const QUrl& base, const QString& path);

// "quorvel/" and the first word of the version.
QByteArray user_agent(const QString& version);
// A request with the User-Agent, "Accept-Language: *" and a transfer time-out.
QNetworkRequest web_request(const QUrl& url, const QString& version, int timeout_ms);

// The marker file of a data folder.
QString run_marker_path(const std::string& data_dir);

}  // namespace quorvel
