// The run marker "running.json": a word naming what the application is doing, kept while it
// runs and removed at a normal quit, so that a marker found at start tells of a run that
// ended unexpectedly; and the offer to report that.
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSysInfo>
#include <QTimer>

#include "app/backend/backend.hpp"
#include "app/backend/shell_state.hpp"
#include "app/shell/shell.hpp"

namespace {

// Accepts the three words that writeRunMarker() writes and turns everything else into "unknown".
// Bytes that do not parse give an empty object, and a value that is not a string gives an empty
// word, so both end there too.
QString word_read_back(const QByteArray& head) {
    const QJsonValue v = QJsonDocument::fromJson(head).object().value("during");
    const QString word = v.isString() ? v.toString() : QString();
    if (word == "converting" || word == "scanning" || word == "idle") return word;
    return QStringLiteral("unknown");
}

}  // namespace

// The old marker has to be read before writeRunMarker() replaces it, since both use the same path.
void Shell::checkLastRunEnded() {
    State& s = state_;
    const QString path = quorvel::run_marker_path(dataDir());

    QFile previous(path);
    if (previous.open(QIODevice::ReadOnly)) {
        // A longer file is cut at 4096 bytes, no longer parses and reads as "unknown".
        const QString word = word_read_back(previous.read(4096));
        previous.close();
        // The event needs both consent and a non-empty install id.
        if (backend_.usageShare() && !backend_.settings()->config().get("usage.install", "").empty()) {
            QJsonObject event = usageEnvelope();
            event.insert("event", "app-ended-unexpectedly");
            event.insert("during", word);
            QTimer::singleShot(3000, this, [this, event] { postUsage(event); });
        }
        // The details are kept even when the offer is switched off.
        crashDetails_ = crashDetailsFor(word);
        // This runs inside the constructor, before the interface is loaded, so a signal sent at
        // once would reach nobody. Having this object as the timer's context drops the call if the
        // Shell goes first.
        if (backend_.crashOffer()) QTimer::singleShot(1500, this, [this] { emit lastRunEndedUnexpectedly(); });
    }

    // An empty last word makes the next call write the marker whatever the state is.
    s.lastRunWord.clear();
    writeRunMarker();

    if (!s.markerTimer) {
        s.markerTimer = new QTimer(this);
        s.markerTimer->setInterval(2000);
        connect(s.markerTimer, &QTimer::timeout, this, &Shell::writeRunMarker);
    }
    s.markerTimer->start();

    // The timer stops before the file is removed, or a later tick could write the marker again.
    auto gone = [this, path] {
        if (state_.markerTimer) state_.markerTimer->stop();
        QFile::remove(path);
    };
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QCoreApplication::aboutToQuit, this, gone);
#if QT_CONFIG(sessionmanager)
        // A session that is ending may kill the process before aboutToQuit arrives, so the marker
        // goes at this request as well.
        connect(app, &QGuiApplication::commitDataRequest, this, gone);
#endif
    }
}

// Runs at start and then every two seconds, touching the disk when the word has changed.
// Converting takes precedence over scanning when both are going on.
void Shell::writeRunMarker() {
    State& s = state_;
    const QString word = backend_.runner()->converting() ? QStringLiteral("converting")
                         : backend_.library()->scanning() ? QStringLiteral("scanning")
                                      : QStringLiteral("idle");
    if (word == s.lastRunWord) return;
    s.lastRunWord = word;
    // QSaveFile puts the new content in place at commit(), so a crash during the write does not
    // leave half a marker.
    QSaveFile f(quorvel::run_marker_path(dataDir()));
    if (!f.open(QIODevice::WriteOnly)) return;
    f.write(QJsonDocument(QJsonObject{{"during", word}}).toJson(QJsonDocument::Compact));
    f.commit();
}

QString Shell::crashDetailsFor(const QString& during) {
    QString phrase;
    if (during == "converting")
        phrase = "while converting";
    else if (during == "scanning")
        phrase = "while scanning the library";
    else if (during == "idle")
        phrase = "with nothing running";
    else
        phrase = "doing something not recorded";
    return QStringLiteral("quorvel %1 (build %2) | %3 | closed unexpectedly %4")
        .arg(backend_.appVersion(), QString::number(backend_.appBuildNumber()), QSysInfo::prettyProductName(), phrase);
}
