// Problem reports and feedback: the texts the windows show before anything leaves the
// machine, the hand-off to the mail program, and the one request to the report service with
// its answer handlers.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <functional>

#include "app/backend/backend.hpp"
#include "app/state/duzeza_daws.hpp"
#include "app/backend/shell_state.hpp"

namespace {

// Builds problem reports and feedback as plain text and hands them over in one of three ways: a
// file on the Desktop, a folder with a mail draft, or a request to the report service. The same
// text builders serve the preview and the sending. Conversions are looked up by problem id in the
// history and marked as sent only after the report is written or the service has accepted it.
// Online answers arrive later through signals, as the request does not block.
constexpr qsizetype TEXT_LIMIT = 2097152;
// This is 3 MiB, measured on the file itself. Base64 adds a third, so a file of exactly this size
// takes 4194304 characters in the request.
constexpr qint64 ONLINE_FILE_LIMIT = 3145728;

QString cut_to_limit(QString text) {
    if (text.size() <= TEXT_LIMIT) return text;
    // The note is added after the cut, so a shortened text is a little longer than the limit.
    text.truncate(TEXT_LIMIT);
    return text + "\n\n[report truncated at 2 MiB]\n";
}

QString file_text(const QString& path) {
    QFile f(path);
    // A file that cannot be opened gives the same empty text as an empty file.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString now_line() {
    return QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm") + " -- " + QSysInfo::prettyProductName();
}

}  // namespace

QString Backend::contactEmail() const { return QStringLiteral("hello@quorvel.audio"); }

QString Backend::websiteUrl() const {
    // Trailing slashes are removed, however many there are, so a path can be appended with a
    // single one.
    QString s = quorvel::website_base(settings_->config()).toString();
    while (s.endsWith('/')) s.chop(1);
    return s;
}

QString Backend::problemReportText(const QStringList& ids, const QString& comment, bool includeSession) {
    QString t = "quorvel " + appVersion() + QString(" (build %1)").arg(appBuildNumber()) + " -- problem report\n";
    t += now_line() + "\n";
    // Only the converter's file name goes into the report, not the folder it lies in.
    const QString converter = runner_->converterPath().isEmpty() ? QStringLiteral("(not found yet)")
                                                       : QFileInfo(runner_->converterPath()).fileName();
    t += "converter: " + converter + "\n\n";
    const QString words = comment.trimmed();
    t += "WHAT WAS HAPPENING\n" + (words.isEmpty() ? QStringLiteral("(not described)") : words) + "\n";
    int k = 0;
    for (const QString& id : ids) {
        const Conversion* c = history_.conversionsData().byProblemId(id);
        // An id without a record is passed over. Numbering follows the records found, while the
        // total counts the ids given.
        if (!c) continue;
        ++k;
        t += "\nSESSION " + QString::number(k) + " of " + QString::number(ids.size()) + " -- " + c->name + "\n";
        t += "problem:      " + c->problem + "\n";
        if (!c->problemStage.isEmpty()) t += "while:        " + c->problemStage + "\n";
        t += "converted:    " + QString(c->ok ? "yes" : "no") + "\n";
        // Uses the same test as the senders: the user agreed, and the source still exists as a
        // file.
        const bool attached = includeSession && !c->source.isEmpty() && QFileInfo(c->source).isFile();
        t += "session file: " + (attached ? "attached (" + QFileInfo(c->source).fileName() + ")" : "not attached") + "\n";
        const QString report = c->reportExists && !c->report.isEmpty() ? file_text(c->report) : QString();
        t += "\nREPORT\n" + (report.isEmpty() ? QStringLiteral("(no report was written)\n") : report);
    }
    // The settings come last, so when the text is too long they are cut before the sessions and
    // their reports.
    t += "\nSETTINGS\n" + QString::fromStdString(settings_->config().serialize());
    return cut_to_limit(t);
}

QString Backend::bugReportText(const QString& description, bool includeDetails, bool feedback, bool attachConversion) {
    QString t = "quorvel " + appVersion() + QString(" (build %1)").arg(appBuildNumber()) +
                (feedback ? " -- feedback\n" : " -- problem report\n");
    t += now_line() + "\n\n";
    const QString words = description.trimmed();
    t += (feedback ? "FEEDBACK\n" : "WHAT HAPPENED\n") + (words.isEmpty() ? QStringLiteral("(not described)") : words) +
         "\n";
    if (includeDetails) t += "\nSETTINGS\n" + QString::fromStdString(settings_->config().serialize());
    // Independent of includeDetails: conversions can be attached without the settings. Their text
    // comes from reportTextFor, so one that failed is described even though it has no report.
    if (attachConversion) {
        for (const Conversion* c : history_.attachedConversions())
            t += "\nATTACHED CONVERSION -- " + c->name + "\n" + history_.reportTextFor(c) + "\n";
    }
    return cut_to_limit(t);
}

QString Backend::writeReportFile(const QString& description, bool includeDetails, bool feedback, bool attachConversion) {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty()) return {};
    const QString name = QString("quorvel-%1-%2.txt")
                             .arg(feedback ? "feedback" : "report", QDateTime::currentDateTime().toString("yyyyMMdd-HHmm"));
    const QString path = desktop + "/" + name;
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed write
    // leaves no half report under the final name.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) return {};
    f.write(bugReportText(description, includeDetails, feedback, attachConversion).toUtf8());
    if (!f.commit()) return {};
    return QDir::toNativeSeparators(path);
}

void Backend::openMail(const QString& subject, const QString& body) { emit mailAsked(subject, body); }

namespace {

QString report_subject(const ConversionsModel& model, const QStringList& ids) {
    QString name;
    // The first id that still has a record gives the name; the rest are only counted. Three ids
    // give that name followed by " and 2 more".
    for (const QString& id : ids)
        if (const Conversion* c = model.byProblemId(id)) {
            name = c->name;
            break;
        }
    QString s = "quorvel problem report: " + name;
    if (ids.size() >= 2) s += QString(" and %1 more").arg(ids.size() - 1);
    return s;
}

}  // namespace

QString Backend::sendProblemReport(const QStringList& ids, const QString& comment, bool includeSession) {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // An empty result means no folder was made or the report could not be written; in both cases
    // no mail is opened and nothing is marked as sent.
    if (desktop.isEmpty() || ids.isEmpty()) return {};
    const QString folderName = "quorvel problem report " + QDateTime::currentDateTime().toString("yyyy-MM-dd HHmm");
    const QString folder = desktop + "/" + folderName;
    if (!QDir().mkpath(folder)) return {};
    const QString text = problemReportText(ids, comment, includeSession);
    QSaveFile f(folder + "/problem-report.txt");
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(text.toUtf8());
    if (!f.commit()) return {};
    if (includeSession)
        for (int i = 0; i < ids.size(); ++i) {
            const Conversion* c = history_.conversionsData().byProblemId(ids[i]);
            if (!c || c->source.isEmpty() || !QFileInfo(c->source).isFile()) continue;
            const QString name = QFileInfo(c->source).fileName();
            QString target = folder + "/" + name;
            // Two sessions from different folders can share a file name, and QFile::copy does not
            // overwrite. The later one gets its position in front: a second "Song.abc" becomes "2
            // Song.abc".
            if (QFileInfo::exists(target)) target = folder + "/" + QString::number(i + 1) + " " + name;
            QFile::copy(c->source, target);
        }
    // Comes after the report file has been committed, so a failed write leaves the problems unsent
    // and they can be tried again.
    history_.markProblemsSent(ids);
    // A mail draft cannot carry the files by itself, so the body names the folder and asks for
    // them to be attached. It quotes only the first 1200 characters, which keeps the draft short.
    QString body = "The report is in the folder \u201c" + folderName +
                   "\u201d on the Desktop. Please attach the files in that folder to this email.\n\n" + text.left(1200);
    if (text.size() > 1200) body += "\n[the full report is in the folder]";
    openMail(report_subject(history_.conversionsData(), ids), body);
    revealPath(folder + "/problem-report.txt");
    return QDir::toNativeSeparators(folder);
}

namespace {

using Answer = std::function<void(bool ok, const QJsonObject& reply, const QString& message)>;

// One POST of a JSON object to the report service; the answer handler hears the outcome.
void post_report(Backend* b, QNetworkAccessManager* net, const QUrl& base, const QString& version,
                 const QJsonObject& body, Answer answer) {
    // The last argument limits the wait to 30000 ms, if web_request takes it in the unit Qt uses
    // for timeouts.
    QNetworkRequest req = quorvel::web_request(quorvel::web_address(base, "/v1/report"), version, 30000);
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = net->post(req, QJsonDocument(body).toJson(QJsonDocument::Compact));
    const QString host = base.host();
    // The Backend is the context object, so the handler is dropped if it is destroyed before the
    // answer arrives. Each path through the handler calls answer once.
    QObject::connect(reply, &QNetworkReply::finished, b, [reply, host, answer] {
        // Deleted later and not at once, because the reply is still sending its own signal and is
        // read just below.
        reply->deleteLater();
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
        // The body is read whatever the HTTP status was, so a refusal from the service can give
        // its own reason. With no connection the body is empty, does not parse as an object and
        // leads to the general message at the end.
        if (doc.isObject()) {
            const QJsonObject o = doc.object();
            if (o.value("ok").toBool(false)) {
                answer(true, o, QString());
                return;
            }
            const QString message = o.value("message").toString();
            if (!message.isEmpty()) {
                answer(false, o, message);
                return;
            }
        }
        answer(false, QJsonObject(), host + " could not be reached. Check the connection and try again.");
    });
}

QString id_text(const QJsonValue& v) {
    if (v.isString()) return v.toString();
    // JSON numbers are doubles, and the default of 6 digits would turn 1234567 into 1.23457e+06.
    // With 17 digits it stays 1234567.
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
    return {};
}

}  // namespace

void Backend::sendProblemReportOnline(const QStringList& ids, const QString& comment, bool includeSession,
                                      const QString& replyTo) {
    const QString text = problemReportText(ids, comment, includeSession);
    QJsonArray files;
    QStringList omitted;
    for (const QString& id : ids) {
        const Conversion* c = history_.conversionsData().byProblemId(id);
        // Without the user's consent nothing is attached, and nothing is listed as omitted either.
        if (!includeSession || !c || c->source.isEmpty() || !QFileInfo(c->source).isFile()) continue;
        const QString name = QFileInfo(c->source).fileName();
        QFile f(c->source);
        // A file that is too large or cannot be opened is left out by name and does not stop the
        // report.
        if (QFileInfo(c->source).size() <= ONLINE_FILE_LIMIT && f.open(QIODevice::ReadOnly)) {
            files.append(QJsonObject{{"name", name}, {"data", QString::fromLatin1(f.readAll().toBase64())}});
        } else {
            omitted << name;
        }
    }
    QJsonObject body{{"subject", report_subject(history_.conversionsData(), ids)},
                     {"version", appVersion() + QString(" (build %1)").arg(appBuildNumber())},
                     {"text", text}};
    if (!replyTo.trimmed().isEmpty()) body.insert("replyTo", replyTo.trimmed());
    // The keys for files and for the reply address are added only when there is something to put
    // in them.
    if (!files.isEmpty()) body.insert("files", files);
    // Made at the first request and then kept for later ones; as a child of the Backend it is
    // deleted with it.
    if (!net_) net_ = new QNetworkAccessManager(this);
    post_report(this, net_, quorvel::service_base(settings_->config()), appVersion(), body,
                [this, ids, omitted](bool ok, const QJsonObject& reply, const QString& message) {
                    if (!ok) {
                        emit problemReportSent(false, QString(), QStringList(), message);
                        return;
                    }
                    // Files left out here and those the service says it dropped are joined, so the
                    // window can name them all.
                    QStringList left = omitted;
                    for (const QJsonValue& v : reply.value("omitted").toArray()) left << v.toString();
                    // Only an accepted report marks its problems as sent; after a failure they can
                    // be sent again.
                    history_.markProblemsSent(ids);
                    emit problemReportSent(true, id_text(reply.value("id")), left, QString());
                });
}

void Backend::sendMessageOnline(const QString& description, bool includeDetails, bool feedback, bool attachConversion,
                                const QString& replyTo) {
    // Only text is sent this way: attached conversions are written into it and no session files go
    // along. No conversion is marked as sent.
    QJsonObject body{{"subject", feedback ? "quorvel feedback" : "quorvel problem report (from Help)"},
                     {"version", appVersion() + QString(" (build %1)").arg(appBuildNumber())},
                     {"text", bugReportText(description, includeDetails, feedback, attachConversion)}};
    if (!replyTo.trimmed().isEmpty()) body.insert("replyTo", replyTo.trimmed());
    if (!net_) net_ = new QNetworkAccessManager(this);
    post_report(this, net_, quorvel::service_base(settings_->config()), appVersion(), body,
                [this](bool ok, const QJsonObject& reply, const QString& message) {
                    if (ok)
                        emit messageSent(true, id_text(reply.value("id")), QString());
                    else
                        emit messageSent(false, QString(), message);
                });
}
