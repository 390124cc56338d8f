/*
 * Chooses the address that web calls start from, joins paths to it and builds the requests. Both
 * bases go through configured_base, so one rule decides which configured addresses are accepted.
 */
#include "app/backend/shell_state.hpp"

#include <QHostAddress>

#ifndef QUORVEL_WEBSITE
#define QUORVEL_WEBSITE "https://www.quorvel.audio"
#endif
#ifndef QUORVEL_SERVICE
#define QUORVEL_SERVICE "https://service.quorvel.audio"
#endif

namespace quorvel {

namespace {

bool loopback_host(const QString& host) {
    if (host.compare("localhost", Qt::CaseInsensitive) == 0) return true;
    QHostAddress a;
    return a.setAddress(host) && a.isLoopback();
}

QUrl configured_base(const duzeza::Config& config, const char* key, const char* fallback) {
    // An unset key gives an empty URL, which has no host, so the fallback is returned.
    QUrl u(QString::fromStdString(config.get(key, "")), QUrl::StrictMode);
    if (u.isValid() && !u.host().isEmpty()) {
        if (u.scheme() == "https") return u;
        if (u.scheme() == "http" && loopback_host(u.host())) return u;
    }
    return QUrl(QString::fromLatin1(fallback));
}

}  // namespace

QUrl website_base(const duzeza::Config& config) { return configured_base(config, "web.site", QUORVEL_WEBSITE); }
QUrl service_base(const duzeza::Config& config) { return configured_base(config, "web.service", QUORVEL_SERVICE); }

QUrl web_address(const QUrl& base, const QString& path) {
    QUrl u = base;
    // Without its trailing slashes a base path "/api/" plus "/v1/usage" gives "/api/v1/usage", not
    // a double slash. The path has to bring its own leading slash.
    QString p = u.path();
    while (p.endsWith('/')) p.chop(1);
    u.setPath(p + path);
    return u;
}

QByteArray user_agent(const QString& version) {
    return "quorvel/" + version.section(' ', 0, 0, QString::SectionSkipEmpty).toUtf8();
}

QNetworkRequest web_request(const QUrl& url, const QString& version, int timeout_ms) {
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::UserAgentHeader, user_agent(version));
    req.setRawHeader("Accept-Language", "*");
    req.setTransferTimeout(timeout_ms);
    return req;
}

QString run_marker_path(const std::string& data_dir) {
    return QString::fromStdString(data_dir) + "/running.json";
}

}  // namespace quorvel
