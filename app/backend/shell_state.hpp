#pragma once
// The requests the application sends to the maker's website and web service, and the run
// marker's file.
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include "app/state/duzeza_config.hpp"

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
