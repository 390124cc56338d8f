// Usage summaries: consent, the envelope, the converter's record and its size limit, the
// short record after a crash, and the last summary kept on disk.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/backend/backend.hpp"
#include "app/shell/shell.hpp"
#include "app/testing/shell_test_http.hpp"
#include "app/testing/testing.hpp"
#include "common/json.hpp"

namespace {

// A file that cannot be opened reads as empty, so a caller notices only through its own
// comparison.
QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the content and adds the owner's execute bit. shortRecordAfterACrash needs that bit
// because it writes shell scripts for the runner to start; on the JSON files it does no harm. The
// path comes back so the call can stand inside an expression.
QString put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.setPermissions(f.permissions() | QFile::ExeOwner);
    return path;
}

// A JSON object of exactly n bytes.
QByteArray record_of_size(int n) {
    // The fixed parts take 35 and 2 bytes, so n must be at least 37. For n = 65536 the padding is
    // 65499 letters.
    const QByteArray head = "{\"schema\":\"quorvel-usage 1\",\"pad\":\"";
    const QByteArray tail = "\"}";
    return head + QByteArray(n - head.size() - tail.size(), 'p') + tail;
}

// Member order matters: the temporary home is built before the Backend and outlives it, and the
// Backend in turn outlives the Shell that was constructed with it.
struct Sharing {
    testing_support::TempHome home;
    shell_test::HttpServer web;
    Backend b;
    Shell shell{b};
    Sharing() {
        // The service address is set before sharing is switched on, so that summaries reach the
        // local server whose requests the tests count.
        b.settings()->configForTest().set("web.service", web.base().toStdString());
        b.setUsageShare(true);
    }
    bool recordGone = false;
    QString last() const { return b.appDataDir() + "/usage-last.json"; }
    // Sends after a run with the record given (or none) and the result; the POST, if any.
    const shell_test::Request* send(const QByteArray* record, const QString& result) {
        const QString path = home.path() + "/record.json";
        // Without a record nothing is written, yet the path is still announced as pending. The
        // shell then meets a missing file, as after a run that ended before writing one.
        if (record) put(path, *record);
        shell.setPendingUsageRecord(path);
        // Counted before sending, so a request from an earlier call in the same test is not taken
        // for this one.
        const int before = web.requests().size();
        shell.sendUsageSummary(result);
        // Looked up as soon as the call returns, before the waits below. With no record given it
        // is true whether or not the shell deleted anything.
        recordGone = !QFile::exists(path);
        // Waiting runs the event loop, which the server needs because it lives in this thread. The
        // waits add up to about 1.2 seconds at most (200 ms and 20 times 50 ms), and a test that
        // expects no request spends all of it.
        QTest::qWait(200);
        for (int i = 0; i < 20 && web.requests().size() == before; ++i) QTest::qWait(50);
        // The pointer leads into the server's growing list, so a later request may invalidate it.
        // Read what is needed before calling send again.
        return web.requests().size() > before ? &web.requests().last() : nullptr;
    }
};

}  // namespace

class UsageSummaryTest : public QObject {
    Q_OBJECT
private slots:
    void consent() {
        testing_support::TempHome home;
        Backend b;
        Shell shell(b);
        QVERIFY(!b.usageAsked());
        // Set up before the answer is given, so the count at the end covers the answer and both
        // later switches.
        QSignalSpy changed(&b, &Backend::usageChanged);
        b.answerUsage(true);
        QVERIFY(b.usageAsked());
        QVERIFY(b.usageShare());
        const std::string first = b.settings()->config().get("usage.install", "");
        QVERIFY(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                    .match(QString::fromStdString(first))
                    .hasMatch());
        // Puts a file where the last summary is kept, so that switching sharing off has something
        // to delete.
        put(b.appDataDir() + "/usage-last.json", "{}");
        b.setUsageShare(false);
        QVERIFY(!QFile::exists(b.appDataDir() + "/usage-last.json"));
        // The fallback is not empty, so this passes only when get returns an empty value instead
        // of the fallback.
        QVERIFY(b.settings()->config().get("usage.install", "x").empty());
        // Withdrawing consent must not bring the question back.
        QVERIFY(b.usageAsked());
        b.setUsageShare(true);
        // Sharing again must create a new id; the two periods of sharing have no install id in
        // common.
        QVERIFY(b.settings()->config().get("usage.install", "") != first);
        QCOMPARE(changed.size(), 3);
    }

    void recordIsSentInItsEnvelope() {
        Sharing s;
        const QByteArray record = "{\"schema\":\"quorvel-usage 1\",\"tracks\":12}";
        // Created after Sharing has switched sharing on, so the single signal expected below
        // belongs to the send.
        QSignalSpy changed(&s.b, &Backend::usageChanged);
        const shell_test::Request* r = s.send(&record, "");
        QVERIFY(r);
        QVERIFY(s.recordGone);
        QCOMPARE(r->path, QByteArray("/v1/usage"));
        QCOMPARE(r->headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(r->headers.value("user-agent"), QByteArray("quorvel/1.2"));
        QCOMPARE(r->body, read(s.last()));  // byte for byte what was posted
        // The posted form is compact, on one line. The indented form appears only in what
        // lastUsageSummary returns, checked further down.
        QVERIFY(!r->body.contains('\n'));
        const QJsonObject env = QJsonDocument::fromJson(r->body).object();
        QCOMPARE(env["schema"].toString(), QString("quorvel-usage 1"));
        QCOMPARE(env["install"].toString(), QString::fromStdString(s.b.settings()->config().get("usage.install", "")));
        QCOMPARE(env["app"].toString(), QString("1.2.0"));
        QCOMPARE(env["app_build"].toInt(), 340);
        #if defined(Q_OS_LINUX)
        QCOMPARE(env["os"].toString(), QString("linux"));
#elif defined(Q_OS_MACOS)
        QCOMPARE(env["os"].toString(), QString("macos"));
#endif
        // The value depends on the machine running the test, so only its presence is checked.
        QVERIFY(env.contains("os_version"));
        QCOMPARE(env["summary"].toObject()["tracks"].toInt(), 12);
        QCOMPARE(changed.size(), 1);

        const QString shown = s.shell.lastUsageSummary();
        QVERIFY(shown.contains("\n    \"app\": \"1.2.0\""));
        // Indenting may change the white space only: parsed again, the shown text must equal the
        // posted object.
        QCOMPARE(QJsonDocument::fromJson(shown.toUtf8()).object(), env);
    }

    // The converter escapes the record's texts with common::json_bytes: a byte that starts no
    // character reaches the summary as the character of its value, and the summary is sent.
    void recordWithAByteThatStartsNoCharacter() {
        Sharing s;
        // The byte 0xFF can begin no UTF-8 sequence, so it is expected back as U+00FF. The line
        // feed at the end of the record must not prevent sending either.
        const QByteArray record = QByteArray::fromStdString("{\"schema\":\"quorvel-usage 1\",\"plugins\":[{\"as\":" +
                                                            common::json_bytes("vst\xff") + "}]}\n");
        const shell_test::Request* r = s.send(&record, "");
        QVERIFY(r);
        const QJsonObject summary = QJsonDocument::fromJson(r->body).object()["summary"].toObject();
        QCOMPARE(summary["plugins"].toArray().at(0).toObject()["as"].toString(), QString::fromUtf8("vst\u00ff"));
        QVERIFY(s.shell.lastUsageSummary().contains(QString::fromUtf8("vst\u00ff")));
    }

    void recordsThatAreNotSent() {
        Sharing s;
        // The limit is inclusive: 65536 bytes are sent, one more is not. The list is valid JSON
        // but no object, and is refused for that.
        const QByteArray exact = record_of_size(65536), over = record_of_size(65537), list = "[1, 2]";
        QVERIFY(s.send(&exact, ""));
        QVERIFY(!s.send(&over, ""));
        QVERIFY(s.recordGone);
        QVERIFY(!s.send(&list, ""));
        QVERIFY(s.recordGone);
        QVERIFY(!s.send(nullptr, ""));  // a run that left no record and did not fail
        // Nothing was asked of the converter (no pending record): nothing is sent.
        const int before = s.web.requests().size();
        // The path from the last send must be used up by now. If it lingered, this result would
        // produce a short record, as it does in shortRecordAfterACrash.
        s.shell.sendUsageSummary("crashed");
        QTest::qWait(300);
        QCOMPARE(s.web.requests().size(), before);
        s.b.setUsageShare(false);
        const QByteArray record = "{\"a\":1}";
        QVERIFY(!s.send(&record, ""));
        // With sharing off the record is not posted, but it must not stay on disk either.
        QVERIFY(s.recordGone);
    }

    void shortRecordAfterACrash() {
        Sharing s;
        QTemporaryDir bin;
        // The script prints a name, a version and a build on one line; the short record must take
        // "1.2.0" and 334 from it.
        const QString converter = put(bin.path() + "/harlune", "#!/bin/sh\necho 'harlune 1.2.0 (build 334)'\n");
        s.b.runner()->setConverterPathForTest(converter);
        const shell_test::Request* r = s.send(nullptr, "crashed");
        QVERIFY(r);
        const QJsonObject summary = QJsonDocument::fromJson(r->body).object()["summary"].toObject();
        // Compares the whole object, so an additional field would fail the test too.
        QCOMPARE(summary, (QJsonObject{{"schema", "quorvel-usage 1"}, {"converter", "1.2.0"}, {"build", 334},
                                       {"result", "crashed"}}));

        // The new build number does not fit a 32-bit int and must become 0 without stopping the
        // summary. The path stays the same, so the shell has to ask the converter again: a
        // remembered answer would still give 334.
        put(converter, "#!/bin/sh\necho 'harlune 1.2.0 (build 99999999999)'\n");
        r = s.send(nullptr, "timed-out");
        QVERIFY(r);
        QCOMPARE(QJsonDocument::fromJson(r->body).object()["summary"].toObject()["build"].toInt(), 0);

        // A converter that cannot be started still yields a summary, with "unknown" and 0 in place
        // of its version and build.
        s.b.runner()->setConverterPathForTest(bin.path() + "/missing");
        r = s.send(nullptr, "timed-out");
        QVERIFY(r);
        const QJsonObject unknown = QJsonDocument::fromJson(r->body).object()["summary"].toObject();
        QCOMPARE(unknown["converter"].toString(), QString("unknown"));
        QCOMPARE(unknown["build"].toInt(), 0);
        QCOMPARE(unknown["result"].toString(), QString("timed-out"));
    }

    void damagedLastSummary() {
        testing_support::TempHome home;
        Backend b;
        Shell shell(b);
        QVERIFY(shell.lastUsageSummary().isEmpty());
        // A file that does not parse must give the same empty text as the absent file just before
        // it.
        put(b.appDataDir() + "/usage-last.json", "{not json");
        QVERIFY(shell.lastUsageSummary().isEmpty());
    }
};

QUORVEL_TEST(UsageSummaryTest);
#include "usage_summary_test.moc"
