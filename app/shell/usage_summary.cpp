// Anonymous usage summaries, sent only with the user's consent: the converter's usage record
// (or a short record after a crash or time-out) in an envelope, posted to the web service
// and kept as "usage-last.json" so the user can read what left the computer.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSysInfo>
#include <QUuid>

#include "app/backend/backend.hpp"
#include "app/backend/shell_state.hpp"
#include "app/shell/shell.hpp"
#include "common/version.hpp"

namespace {

// The reader asks for one byte more than this, so a record of exactly 65536 bytes is accepted,
// while a longer one yields 65537 and is dropped.
constexpr qint64 RECORD_LIMIT = 65536;

// The name of the system this build runs on, as the web service counts it.
QString os_name() {
#if defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#elif defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("linux");
#else
    return QSysInfo::kernelType();
#endif
}

QString last_summary_path(const std::string& data_dir) {
    return QString::fromStdString(data_dir) + "/usage-last.json";
}

}  // namespace

// Only the path is kept. sendUsageSummary later takes it and deletes the file, so the record must
// not be needed elsewhere.
void Shell::setPendingUsageRecord(const QString& path) { state_.pendingUsageRecord = path; }

QJsonObject Shell::usageEnvelope() const {
    QJsonObject env;
    env.insert("schema", "quorvel-usage 1");
    env.insert("install", QString::fromStdString(backend_.settings()->config().get("usage.install", "")));
    env.insert("app", QString::fromLatin1(common::VERSION));
    env.insert("app_build", backend_.appBuildNumber());
    env.insert("os", os_name());
    env.insert("os_version", QSysInfo::productVersion());
    return env;
}

void Shell::sendUsageSummary(const QString& result) {
    State& s = state_;
    // Taking the path out clears it, so a record is handled at most once, whichever return is
    // reached below.
    const QString path = std::exchange(s.pendingUsageRecord, QString());
    if (path.isEmpty()) return;

    QByteArray bytes;
    {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            bytes = f.read(RECORD_LIMIT + 1);
            f.close();
        }
        // The file is removed before consent is looked at, so a record that may not be sent does
        // not stay on disk.
        QFile::remove(path);
    }
    if (!backend_.usageShare() || backend_.settings()->config().get("usage.install", "").empty()) return;

    QJsonObject summary;
    if (!bytes.isEmpty()) {
        // A record that is too long or not a JSON object ends the matter. Only a missing or empty
        // file leads to the short record below, and only when a result is given.
        if (bytes.size() > RECORD_LIMIT) return;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes);
        if (!doc.isObject()) return;
        summary = doc.object();
    } else if (!result.isEmpty()) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(backend_.runner()->converterPath(), {"--version"});
        p.closeWriteChannel();
        // This blocks the calling thread for up to 3 seconds, and about half a second more if the
        // converter has to be killed.
        if (!p.waitForFinished(3000)) {
            p.kill();
            p.waitForFinished(500);
        }
        const QString out = QString::fromLocal8Bit(p.readAll()).trimmed();
        static const QRegularExpression line(R"(^harlune (\S+) \(build (\d+)\))");
        const QRegularExpressionMatch m = line.match(out);
        bool fits = false;
        // "harlune 2.1 (build 345)" gives converter "2.1" and build 345. A build number too large
        // for an int leaves fits false and is sent as 0.
        const int build = m.hasMatch() ? m.captured(2).toInt(&fits) : 0;
        summary.insert("schema", "quorvel-usage 1");
        summary.insert("converter", m.hasMatch() ? m.captured(1) : QStringLiteral("unknown"));
        summary.insert("build", fits ? build : 0);
        summary.insert("result", result);
    } else {
        return;
    }
    QJsonObject env = usageEnvelope();
    env.insert("summary", summary);
    postUsage(env);
}

void Shell::postUsage(const QJsonObject& envelope) {
    const QByteArray body = QJsonDocument(envelope).toJson(QJsonDocument::Compact);
    // QSaveFile replaces the old file only on commit, so a failed write keeps the previous summary
    // whole. The file gets the same bytes as the request, whether or not the post succeeds.
    QSaveFile last(last_summary_path(dataDir()));
    if (last.open(QIODevice::WriteOnly)) {
        last.write(body);
        last.commit();
    }
    QNetworkRequest req =
        quorvel::web_request(quorvel::web_address(quorvel::service_base(backend_.settings()->config()), "/v1/usage"), backend_.appVersion(), 15000);
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = network().post(req, body);
    // Nothing reads the answer, so the reply deletes itself once it has finished, after success or
    // error.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    emit backend_.usageChanged();
}

QString Shell::lastUsageSummary() {
    QFile f(last_summary_path(dataDir()));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    // A missing file and one that is not valid JSON both give an empty string.
    if (doc.isNull()) return {};
    return QString::fromUtf8(doc.toJson(QJsonDocument::Indented));
}
