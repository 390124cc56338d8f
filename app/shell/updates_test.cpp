// Updates: version order, release notes, the install target and script, the signed text,
// signature checks with a key made here, and the check, terms and download against a
// manifest served on the loopback address.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include "app/backend/backend.hpp"
#include "app/shell/shell.hpp"
#include "app/platform/platform.hpp"
#include "app/testing/shell_test_http.hpp"
#include "app/testing/testing.hpp"
#include "app/shell/updates.hpp"

namespace {

// A P-256 key made for one test: its 64-byte public X and Y, and DER signatures over SHA-256.
class TestKey {
public:
    // One object owns one key handle: the keygen call returns a new EVP_PKEY and the destructor
    // frees it, so pass a TestKey by reference, as Fixture::manifest does.
    TestKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")) {}
    ~TestKey() { EVP_PKEY_free(key_); }
    // OpenSSL hands out the point in uncompressed form, 65 bytes: the marker byte 0x04, then 32
    // bytes of X and 32 of Y. Starting at buf + 1 with len - 1 bytes drops the marker and leaves
    // the 64 bytes verify_p256 takes.
    QByteArray publicXY() const {
        unsigned char buf[65];
        std::size_t len = 0;
        EVP_PKEY_get_octet_string_param(key_, OSSL_PKEY_PARAM_PUB_KEY, buf, sizeof buf, &len);
        return QByteArray(reinterpret_cast<const char*>(buf) + 1, static_cast<int>(len) - 1);
    }
    QByteArray sign(const QByteArray& message) const {
        EVP_MD_CTX* md = EVP_MD_CTX_new();
        EVP_DigestSignInit(md, nullptr, EVP_sha256(), nullptr, key_);
        // EVP_DigestSign runs twice: with a null buffer it only reports the largest size a
        // signature can have, then it signs into a buffer of that size. A DER ECDSA signature
        // varies by a few bytes, so the second call sets len to the real length and the array is
        // cut to it before it is returned.
        std::size_t len = 0;
        auto* m = reinterpret_cast<const unsigned char*>(message.constData());
        EVP_DigestSign(md, nullptr, &len, m, static_cast<std::size_t>(message.size()));
        QByteArray sig(static_cast<int>(len), '\0');
        EVP_DigestSign(md, reinterpret_cast<unsigned char*>(sig.data()), &len, m, static_cast<std::size_t>(message.size()));
        EVP_MD_CTX_free(md);
        sig.resize(static_cast<int>(len));
        return sig;
    }

private:
    EVP_PKEY* key_;
};

QString hex_sha(const QByteArray& b) { return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex()); }

// A manifest for a package, signed with the key over what the manifest says.
struct Fixture {
    // 22 bytes of text and 3000 of filler make 3022, the size the manifest states and the tests
    // compare progress and error messages with.
    QByteArray package = QByteArray("quorvel package bytes ") + QByteArray(3000, 'x');
    QString version = "1.3";
    // Tests that only check or verify never fetch this address. Those that download put the
    // address of their own server here before calling manifest().
    QString url = "https://127.0.0.1:9/downloads/quorvel-1.3.pkg";
    QString termsVersion = "1.1";
    QByteArray terms = "The license agreement, version 1.1.";
    QString signedTermsVersion;  // when set, the signature names this terms version instead

    // The signed text and the JSON differ on purpose. The signature covers the lower-case hash and
    // "1.3", while the manifest carries the hash in upper case and the version as " 1.3 ". A good
    // package therefore verifies only if Shell trims the version and evens out the case of the
    // hash before it rebuilds the signed text.
    QByteArray manifest(const TestKey& key) const {
        const QString sha = hex_sha(package);
        const QByteArray text = quorvel::signed_update_text(
            version, Shell::updatePlatform(), package.size(), sha, signedTermsVersion.isEmpty() ? termsVersion : signedTermsVersion,
            hex_sha(terms));
        QJsonObject pkg{{"url", url}, {"size", package.size()}, {"sha256", sha.toUpper()},
                        {"sig", QString::fromLatin1(key.sign(text).toBase64())}};
        QJsonObject top{{"version", " " + version + " "},
                        {"url", "https://www.quorvel.audio/update"},
                        {"notes", "Better."},
                        {"downloads", QJsonObject{{Shell::updatePlatform(), pkg}}},
                        {"terms", QJsonObject{{"version", termsVersion},
                                              {"url", "https://www.quorvel.audio/terms-1.1.txt"},
                                              {"sha256", hex_sha(terms)}}}};
        return QJsonDocument(top).toJson();
    }
};

struct CheckResult {
    bool ok = false;
    QString latest, url, notes, error;
};

// QSignalSpy::wait counts only signals that arrive while it runs, so this helper relies on
// updateCheck coming later from the event loop, not from inside checkForUpdates. After five silent
// seconds it returns the default result, with ok false and an empty error; a test that expects a
// failure should therefore look at the error text too.
CheckResult check(Shell& shell) {
    QSignalSpy spy(&shell, &Shell::updateCheck);
    shell.checkForUpdates();
    if (!spy.wait(5000)) return {};
    const QList<QVariant> a = spy.takeFirst();
    // The order follows the signal's arguments: success, version, page address, notes, error.
    return {a[0].toBool(), a[1].toString(), a[2].toString(), a[3].toString(), a[4].toString()};
}

// Replaces what the file held before. The bytes are flushed and the file closed when f goes out of
// scope, before the caller gets to use the returned path, so the call can stand directly inside
// verifyUpdateFile(...).
QString write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

}  // namespace

// Qt Test runs the private slots one by one. A slot that needs the application makes a TempHome
// first, then Backend, then Shell. Keep that order: locals are destroyed in reverse, so Shell goes
// before the Backend it was given, and the temporary home goes last.
class UpdatesTest : public QObject {
    Q_OBJECT
private slots:
    void versionsCompareInOrder() {
        struct Case {
            const char* a;
            const char* b;
            int want;
        };
        // Numbers compare as numbers, not text: 1.10 is above 1.9 and beta 10 above beta 2. A
        // label without a number is older than the same label with one. In "1.2.x" the x counts as
        // a label, so it sorts before plain 1.2. "preview" and "nightly" are outside the known
        // labels and rank above rc; two such labels compare as text, which puts "nightly" after
        // "night".
        const Case cases[] = {
            {"1.2", "1.2.0", 0},           {"1.2", "v1.2", 0},
            {"1.10", "1.9", 1},            {"1.2 beta", "1.2 beta 1", -1},
            {"1.2 beta 1", "1.2-Beta.2", -1}, {"1.2 beta 1", "1.2 rc 1", -1},
            {"1.2 rc 1", "1.2", -1},       {"1.2 release candidate 3", "1.2 rc 3", 0},
            {"1.2.x", "1.2", -1},          {"1.2 beta 2", "1.2 beta 10", -1},
            {"1.2 RC1", "1.2 rc 1", 0},    {"1.2 preview", "1.2 rc", 1},
            {"2", "1.99.99", 1},           {"1.2 alpha", "1.2 beta", -1},
            {"1.2 nightly", "1.2 night", 1}, {"", "0", 0},
        };
        for (const Case& c : cases) {
            QCOMPARE(duzeza::compare_versions(c.a, c.b), c.want);
            // Swapping the arguments must flip the sign, and equal pairs stay 0, so each row
            // checks both directions.
            QCOMPARE(duzeza::compare_versions(c.b, c.a), -c.want);
        }
    }

    void isNewerAgainstTheRunningVersion() {
        testing_support::TempHome home;
        Backend b;
        Shell shell(b);
        // These answers assume that the running version is 1.2: 1.3 is newer, while 1.2.0 is equal
        // because a missing component counts as 0.
        QVERIFY(shell.isNewer("1.3"));
        QVERIFY(!shell.isNewer("1.2.0"));
        QCOMPARE(shell.compareVersions("1.2 beta 2", "1.2 beta 10"), -1);
    }

    void releaseNotesParse() {
        // The text packs the edge cases together: words before the first "## " heading, a carriage
        // return after a version, a "//" line, an indented line that continues an item, a heading
        // with no items, and a stray line that belongs to no item. Only the continuation adds text
        // to an item, joined with one space; the other odd lines leave no trace.
        const QVariantList notes = quorvel::parse_release_notes(
            "before the first version\n"
            "## 1.2\r\n"
            "// a note for writers\n"
            "- first item\n"
            "  continued here\n"
            "### Fixed\n"
            "- a fix\n"
            "### Known issues\n"
            "\n"
            "## 1.1 beta 1\n"
            "stray line with no item\n"
            "- plain item\n");
        QCOMPARE(notes.size(), 2);
        const QVariantMap first = notes[0].toMap();
        QCOMPARE(first["version"].toString(), QString("1.2"));
        const QVariantList groups = first["groups"].toList();
        // Items that come before any "###" heading form a group of their own, so 1.2 has three:
        // the unnamed one, Fixed and Known issues. The unnamed group has no "name" key at all, and
        // a heading without items still yields a group with an empty list.
        QCOMPARE(groups.size(), 3);
        QVERIFY(!groups[0].toMap().contains("name"));
        QCOMPARE(groups[0].toMap()["items"].toStringList(), QStringList{"first item continued here"});
        QCOMPARE(groups[1].toMap()["name"].toString(), QString("Fixed"));
        QCOMPARE(groups[2].toMap()["name"].toString(), QString("Known issues"));
        QVERIFY(groups[2].toMap()["items"].toStringList().isEmpty());
        const QVariantMap second = notes[1].toMap();
        QCOMPARE(second["version"].toString(), QString("1.1 beta 1"));
        QCOMPARE(second["groups"].toList()[0].toMap()["items"].toStringList(), QStringList{"plain item"});

        testing_support::TempHome home;
        Backend b;
        Shell shell(b);
        const QVariantList shipped = shell.releaseNotes();
        QVERIFY(!shipped.isEmpty());
        // The shipped notes must open with a section for the running version, so raising the
        // version without adding its notes at the top fails here.
        QCOMPARE(shipped[0].toMap()["version"].toString(), b.appVersion());
    }

    void installTargets() {
        struct Case {
            const char* bundle;
            const char* home;
            const char* target;
            bool admin;
        };
        // The home folder may end in a slash. A bundle at /Volumes/Studio/Apps/quorvel.app gives
        // the volume /Volumes/Studio, but /Volumes/quorvel.app names no volume folder and falls
        // back to the startup disk. The match on Applications is case-sensitive, and an empty home
        // never counts as the user's own folder, so both of those cases need an administrator.
        const Case cases[] = {
            {"/Users/ann/Applications/quorvel.app", "/Users/ann/", "CurrentUserHomeDirectory", false},
            {"/Volumes/Studio/Apps/quorvel.app", "/Users/ann", "/Volumes/Studio", true},
            {"/Applications/quorvel.app", "/Users/ann", "/", true},
            {"/Volumes/quorvel.app", "/Users/ann", "/", true},
            {"/Users/ann/applications/quorvel.app", "/Users/ann", "/", true},
            {"/Users/ann/Applications/quorvel.app", "", "/", true},
        };
        for (const Case& c : cases) {
            const quorvel::UpdateTarget t = quorvel::macUpdateTarget(c.bundle, c.home);
            QCOMPARE(t.target, QString(c.target));
            QCOMPARE(t.admin, c.admin);
        }
        testing_support::TempHome home;
        Backend b;
        Shell shell(b);
        QCOMPARE(shell.devMacUpdateTarget("/Users/ann/Applications/q.app", "/Users/ann"),
                 QString("CurrentUserHomeDirectory  (as the user)"));
        QCOMPARE(shell.devMacUpdateTarget("/Applications/q.app", "/Users/ann"), QString("/  (administrator)"));
    }

    void installScriptText() {
        const QList<QByteArray> lines = quorvel::install_script_text().split('\n');
        QCOMPARE(lines.size(), 11);  // ten lines, each ending in a line feed
        QVERIFY(lines[10].isEmpty());
        QCOMPARE(lines[0], QByteArray("#!/bin/sh"));
        // kill -0 sends no signal and only tells whether the process still exists, so the script
        // waits here until the application has ended and its bundle can be replaced. The arguments
        // are $1 the package, $2 the process id, $3 the target, $4 what to open afterwards and $5
        // the word "user" for an install without an administrator.
        QCOMPARE(lines[3], QByteArray("while kill -0 \"$2\" 2>/dev/null; do sleep 0.3; done"));
        QCOMPARE(lines[4], QByteArray("if [ \"$5\" = user ]; then"));
        QCOMPARE(lines[5], QByteArray("  /usr/sbin/installer -pkg \"$1\" -target \"$3\" || exit 1"));
        // The paths reach AppleScript as arguments and go through "quoted form of", so a space or
        // quote in a path stays part of one shell word. "|| exit 1" ends the script when the
        // installer fails or the prompt is refused, before the application is opened again.
        QVERIFY(lines[7].startsWith("  /usr/bin/osascript -e 'on run argv' -e 'do shell script \"/usr/sbin/installer -pkg \""
                                    " & quoted form of (item 1 of argv)"));
        QVERIFY(lines[7].endsWith("with administrator privileges' -e 'end run' \"$1\" \"$3\" || exit 1"));
        QCOMPARE(lines[8], QByteArray("fi"));
        QCOMPARE(lines[9], QByteArray("/usr/bin/open \"$4\""));
    }

    void signedTextLines() {
        QCOMPARE(quorvel::signed_update_text("1.3", "macos", 1024, QString(64, 'a'), "1.1", QString(64, 'b')),
                 QByteArray("quorvel update v1\nversion 1.3\nplatform macos\nsize 1024\nsha256 " + QByteArray(64, 'a') +
                            "\nterms 1.1 " + QByteArray(64, 'b') + "\n"));
        // With empty terms the last line is still written, as "terms" and two spaces, so the text
        // keeps its six lines whatever the values are.
        QVERIFY(quorvel::signed_update_text("1.3", "macos", 1, "", "", "").endsWith("\nterms  \n"));
    }

    void p256Signatures() {
        TestKey key;
        const QByteArray msg = "quorvel update v1\nversion 9\n";
        const QByteArray sig = key.sign(msg);
        // The intact signature has to pass first, or the refusals below would prove nothing. Each
        // of them changes one thing: the message, the key, the key's length (65 bytes with the
        // 0x04 marker in front), a point off the curve, or a signature that is not DER.
        QVERIFY(quorvel::verify_p256(key.publicXY(), msg, sig));
        QVERIFY(!quorvel::verify_p256(key.publicXY(), msg + "x", sig));
        QVERIFY(!quorvel::verify_p256(TestKey().publicXY(), msg, sig));
        QVERIFY(!quorvel::verify_p256('\x04' + key.publicXY(), msg, sig));
        QVERIFY(!quorvel::verify_p256(QByteArray(64, '\x01'), msg, sig));  // not a point of the curve
        QVERIFY(!quorvel::verify_p256(key.publicXY(), msg, "not a signature"));
        QVERIFY(quorvel::can_verify_updates());
    }

    void selfTestPasses() {
        const quorvel::SelfTest r = quorvel::run_signature_self_test();
        QVERIFY(r.good);
        // tampered holds the verdict on the altered message, so false is the wanted value, and
        // pass() needs good without it.
        QVERIFY(!r.tampered);
        testing_support::TempHome home;
        Backend b;
        Shell shell(b);
        QVERIFY(shell.updateSelfTest());
    }

    void packageNamesAreSafe() {
        struct Case {
            const char* url;
            const char* name;
        };
        // Percent escapes are decoded before the last segment is taken:
        // "..%2F..%2Fetc%2Fcron.d%2Fjob" becomes "../../etc/cron.d/job" and leaves "job".
        // Characters such as backslash, colon and star turn into dashes, so "a\b:*.pkg" becomes
        // "a-b--.pkg", and the query is dropped. Names that start with a dot, the name
        // install-update.sh and empty segments fall back to the default.
        const Case cases[] = {
            {"https://h/dl/quorvel-1.3.pkg", "quorvel-1.3.pkg"},
            {"https://h/dl/quorvel%201.3.pkg?x=1", "quorvel 1.3.pkg"},
            {"https://h/dl/..%2F..%2Fetc%2Fcron.d%2Fjob", "job"},
            {"https://h/dl/a%2Fb.pkg", "b.pkg"},
            {"https://h/dl/a%5Cb%3A%2A.pkg", "a-b--.pkg"},
            {"https://h/dl/..", "quorvel-update"},
            {"https://h/dl/.hidden", "quorvel-update"},
            {"https://h/dl/install-update.sh", "quorvel-update"},
            {"https://h/", "quorvel-update"},
            {"https://h", "quorvel-update"},
        };
        for (const Case& c : cases) QCOMPARE(quorvel::package_file_name(c.url), QString(c.name));
    }

    void checkGoesThroughItsStates() {
        testing_support::TempHome home;
        shell_test::HttpServer web;
        Backend b;
        Shell shell(b);
        TestKey key;
        // The key is passed as hex text. Setting the key, the install switch and the site by hand
        // makes the results independent of how this build was configured, and sends the check to
        // the loopback server.
        shell.setUpdatePublicKeyForTest(key.publicXY().toHex());
        shell.setUpdateInstallsItselfForTest(true);
        b.settings()->configForTest().set("web.site", web.base().toStdString());

        // Nothing there: the network layer's reason.
        CheckResult r = check(shell);
        QVERIFY(!r.ok);
        QVERIFY(!r.error.isEmpty());
        QCOMPARE(web.requests().size(), 1);
        QCOMPARE(web.requests()[0].path, QByteArray("/latest.json"));
        QCOMPARE(web.requests()[0].headers.value("user-agent"), QByteArray("quorvel/1.2"));
        // Qt adds an Accept-Language header with the system's locale when a request sets none, so
        // "*" keeps the user's language out of the request.
        QCOMPARE(web.requests()[0].headers.value("accept-language"), QByteArray("*"));

        web.answer("/latest.json", 200, "not json");
        QCOMPARE(check(shell).error, QString("The update file could not be read."));
        web.answer("/latest.json", 200, "[1, 2]");
        QCOMPARE(check(shell).error, QString("The update file could not be read."));
        // The version is trimmed before it is tested, so blanks alone count as no version.
        web.answer("/latest.json", 200, "{\"version\": \"   \", \"notes\": \"x\"}");
        QCOMPARE(check(shell).error, QString("The update file names no version."));

        // A version without a package for this platform: offered as a page only.
        QSignalSpy state(&shell, &Shell::updateStateChanged);
        web.answer("/latest.json", 200, "{\"version\": \" 1.3 \", \"url\": \"https://www.quorvel.audio/u\", \"notes\": \"n\"}");
        r = check(shell);
        QVERIFY(r.ok);
        QCOMPARE(r.latest, QString("1.3"));
        QCOMPARE(r.url, QString("https://www.quorvel.audio/u"));
        QCOMPARE(r.notes, QString("n"));
        QVERIFY(r.error.isEmpty());
        // The spy was made after the failed checks above, so the one signal comes from this
        // successful check.
        QCOMPARE(state.size(), 1);
        QVERIFY(!shell.updateInstallable());
        QVERIFY(!shell.updateNeedsTerms());

        // A page that is not https is not passed on.
        web.answer("/latest.json", 200, "{\"version\": \"1.3\", \"url\": \"http://www.quorvel.audio/u\"}");
        r = check(shell);
        QVERIFY(r.ok);
        QVERIFY(r.url.isEmpty());

        // A signed package: installable, with new terms to accept.
        Fixture f;
        web.answer("/latest.json", 200, f.manifest(key));
        QVERIFY(check(shell).ok);
        QVERIFY(shell.updateInstallable());
        // Nothing has been accepted in this fresh home, so the accepted version is the built-in
        // 1.0 and the manifest's 1.1 is new.
        QVERIFY(shell.updateNeedsTerms());

        // A plain-http package, or no terms, cannot be installed in place.
        Fixture plain;
        plain.url = "http://127.0.0.1:9/quorvel-1.3.pkg";
        web.answer("/latest.json", 200, plain.manifest(key));
        QVERIFY(check(shell).ok);
        QVERIFY(!shell.updateInstallable());
        // The manifest starts out complete and correctly signed and loses only its terms, so their
        // absence is the one possible reason for the refusal.
        QJsonObject noTerms = QJsonDocument::fromJson(f.manifest(key)).object();
        noTerms.remove("terms");
        web.answer("/latest.json", 200, QJsonDocument(noTerms).toJson());
        QVERIFY(check(shell).ok);
        QVERIFY(!shell.updateInstallable());

        // A failed check leaves the record as it was.
        web.answer("/latest.json", 200, f.manifest(key));
        QVERIFY(check(shell).ok);
        web.answer("/latest.json", 500, "down");
        QVERIFY(!check(shell).ok);
        // The answer still comes from the manifest stored by the check before the failed one. That
        // is why a complete manifest was loaded again first: the one before it had no terms.
        QVERIFY(shell.updateInstallable());

        // A build that does not install updates itself offers the page instead.
        shell.setUpdateInstallsItselfForTest(false);
        QVERIFY(!shell.updateInstallable());
        shell.setUpdateInstallsItselfForTest(true);

        // Without an update key nothing is installable.
        shell.setUpdatePublicKeyForTest("");
        QVERIFY(!shell.updateInstallable());
    }

    // verifyUpdateFile reports the first test that fails, in this order: reading the file, size,
    // fingerprint, signature. Each case below passes the earlier tests and fails at the next one,
    // so the exact message shows which step refused it. It compares against the manifest of the
    // last successful check, which therefore has to come first.
    void verificationRefusesAlteredFiles() {
        testing_support::TempHome home;
        shell_test::HttpServer web;
        Backend b;
        Shell shell(b);
        TestKey key;
        shell.setUpdatePublicKeyForTest(key.publicXY().toHex());
        shell.setUpdateInstallsItselfForTest(true);
        b.settings()->configForTest().set("web.site", web.base().toStdString());
        Fixture f;
        web.answer("/latest.json", 200, f.manifest(key));
        QVERIFY(check(shell).ok);

        const QString dir = home.path();
        QString why;
        QVERIFY(shell.verifyUpdateFile(write_file(dir + "/good.pkg", f.package), &why));

        QVERIFY(!shell.verifyUpdateFile(dir + "/missing.pkg", &why));
        QCOMPARE(why, QString("The download could not be read back."));

        QVERIFY(!shell.verifyUpdateFile(write_file(dir + "/long.pkg", f.package + "!"), &why));
        QCOMPARE(why, QString("The download is %1 bytes, and the update file says %2.")
                          .arg(f.package.size() + 1)
                          .arg(f.package.size()));

        // One byte changes and the length stays 3022, so the size test passes and the fingerprint
        // is what refuses the file.
        QByteArray altered = f.package;
        altered[5] = 'X';
        QVERIFY(!shell.verifyUpdateFile(write_file(dir + "/altered.pkg", altered), &why));
        QCOMPARE(why, QString("The download does not match the fingerprint in the update file."));

        // The manifest names other terms than the maker signed.
        Fixture changed;
        // Size and fingerprint still fit the package. The signature was made over "terms 1.0", but
        // the text rebuilt from the manifest says "terms 1.1", so only the signature fails.
        changed.signedTermsVersion = "1.0";
        web.answer("/latest.json", 200, changed.manifest(key));
        QVERIFY(check(shell).ok);
        QVERIFY(!shell.verifyUpdateFile(dir + "/good.pkg", &why));
        QCOMPARE(why, QString("The download is not signed by Quorvel Audio."));

        // Signed by another key.
        shell.setUpdatePublicKeyForTest(TestKey().publicXY().toHex());
        web.answer("/latest.json", 200, f.manifest(key));
        QVERIFY(check(shell).ok);
        QVERIFY(!shell.verifyUpdateFile(dir + "/good.pkg", &why));
        QCOMPARE(why, QString("The download is not signed by Quorvel Audio."));
    }

    void termsAndTheirAcceptance() {
        testing_support::TempHome home;
        shell_test::HttpServer web;
        Backend b;
        Shell shell(b);
        TestKey key;
        b.settings()->configForTest().set("web.site", web.base().toStdString());
        QCOMPARE(shell.acceptedTermsVersion(), QString("1.0"));
        // A stored version older than the built-in 1.0 does not lower the answer.
        b.settings()->configForTest().set("terms.accepted", "0.9");
        QCOMPARE(shell.acceptedTermsVersion(), QString("1.0"));

        // The terms address must be https.
        QSignalSpy terms(&shell, &Shell::updateTermsReady);
        // No check has run, so there is no terms address. The refusal is emitted inside the call,
        // which is why the spy is read without waiting.
        shell.fetchUpdateTerms();
        QCOMPARE(terms.size(), 1);
        QCOMPARE(terms[0][0].toBool(), false);
        QCOMPARE(terms[0][2].toString(), QString("The new license agreement could not be fetched safely."));

        Fixture f;
        web.answer("/latest.json", 200, f.manifest(key));
        QVERIFY(check(shell).ok);
        QVERIFY(shell.updateNeedsTerms());
        QSignalSpy state(&shell, &Shell::updateStateChanged);
        shell.acceptUpdateTerms();
        QCOMPARE(state.size(), 1);
        QVERIFY(!shell.updateNeedsTerms());
        QCOMPARE(shell.acceptedTermsVersion(), QString("1.1"));
        QVERIFY(b.settings()->config().has("terms.accepted_on"));

        // 1.1.0 equals 1.1 in version order, yet it asks for acceptance again: accepted terms are
        // matched by their exact text.
        f.termsVersion = "1.1.0";
        web.answer("/latest.json", 200, f.manifest(key));
        QVERIFY(check(shell).ok);
        QVERIFY(shell.updateNeedsTerms());
    }

    void downloadRefusalsAndFailures() {
        testing_support::TempHome home;
        shell_test::HttpServer web;
        Backend b;
        Shell shell(b);
        TestKey key;
        shell.setUpdatePublicKeyForTest(key.publicXY().toHex());
        shell.setUpdateInstallsItselfForTest(true);
        b.settings()->configForTest().set("web.site", web.base().toStdString());

        QSignalSpy done(&shell, &Shell::updateDownloadDone);
        shell.downloadUpdate();
        QCOMPARE(done.size(), 1);
        QCOMPARE(done[0][1].toString(), QString("This update can only be downloaded from the website."));

        // An https address whose server does not speak TLS: the download stops, nothing is kept.
        Fixture f;
        f.url = QStringLiteral("https://127.0.0.1:%1/dl/quorvel-1.3.pkg").arg(web.port());
        web.answer("/latest.json", 200, f.manifest(key));
        QVERIFY(check(shell).ok);
        QVERIFY(shell.updateInstallable());
        QDir tmp(QDir::tempPath());
        // Earlier runs may have left folders with this prefix. The names present before the
        // download are taken out of the later list, and exactly one new folder must remain.
        const QStringList before = tmp.entryList({"quorvel-update-*"}, QDir::Dirs);
        done.clear();
        shell.downloadUpdate();
        QVERIFY(done.wait(10000));
        QCOMPARE(done[0][0].toBool(), false);
        QVERIFY(done[0][1].toString().startsWith("The download stopped: "));

        // The package went to a folder of its own, closed to other users, and was removed.
        QStringList made = tmp.entryList({"quorvel-update-*"}, QDir::Dirs);
        for (const QString& name : before) made.removeAll(name);
        QCOMPARE(made.size(), 1);
        const QString folder = tmp.filePath(made[0]);
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
        // The octal mask 077 picks the rights of group and others. A folder with mode 0700 gives
        // 0, while 0755 would give 055.
        QCOMPARE(st.st_mode & 077, 0u);

        // Cancelling a download in flight emits nothing.
        done.clear();
        shell.downloadUpdate();
        shell.cancelUpdateDownload();
        // The wait runs the event loop, so a late signal from the cancelled download would be
        // delivered and counted.
        QTest::qWait(300);
        QCOMPARE(done.size(), 0);

        // Installing needs a verified file and no run going.
        QVERIFY(!shell.installUpdate());
        b.runner()->setConvertingForTest(true);
        QVERIFY(!shell.installUpdate());
        b.runner()->setConvertingForTest(false);
        QDir(folder).removeRecursively();
    }

    void downloadOverHttps() {
        testing_support::TempHome home;
        shell_test::TestCertificate cert;
        cert.trust();
        // The first server speaks TLS with the test certificate; the second has none and serves
        // plain http, as the target of the redirect at the end.
        shell_test::HttpServer site(&cert), plain;
        Backend b;
        Shell shell(b);
        TestKey key;
        shell.setUpdatePublicKeyForTest(key.publicXY().toHex());
        shell.setUpdateInstallsItselfForTest(true);
        b.settings()->configForTest().set("web.site", site.base().toStdString());

        Fixture f;
        f.url = site.base() + "/dl/quorvel-1.3.pkg";
        site.answer("/latest.json", 200, f.manifest(key));
        shell_test::Answer pkg{200, f.package, false, {}};  // no length: the manifest's size is the total
        site.answer("/dl/quorvel-1.3.pkg", pkg);
        QVERIFY(check(shell).ok);
        QVERIFY(shell.updateInstallable());

        QSignalSpy done(&shell, &Shell::updateDownloadDone), progress(&shell, &Shell::updateDownloadProgress);
        shell.downloadUpdate();
        QVERIFY(done.wait(10000));
        QVERIFY2(done[0][0].toBool(), qPrintable(done[0][1].toString()));
        QVERIFY(done[0][1].toString().isEmpty());
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last()[0].toLongLong(), qlonglong(f.package.size()));
        QCOMPARE(progress.last()[1].toLongLong(), qlonglong(f.package.size()));

        // The same version again: answered at once from the verified file.
        const int requests = site.requests().size();
        done.clear();
        shell.downloadUpdate();
        // The spy is read without waiting, so the signal must come from inside the call, and the
        // unchanged request count shows that nothing was fetched.
        QCOMPARE(done.size(), 1);
        QVERIFY(done[0][0].toBool());
        QCOMPARE(site.requests().size(), requests);

        // This build verifies the package but leaves installing it to the page; a package
        // that changed since is removed and reported.
        QVERIFY(!shell.installUpdate());
        QDir tmp(QDir::tempPath());
        QString file;
        // Shell does not reveal where it saved the package, so the test looks for it by name in
        // the temporary folders.
        for (const QString& d : tmp.entryList({"quorvel-update-*"}, QDir::Dirs))
            if (QFile::exists(tmp.filePath(d) + "/quorvel-1.3.pkg")) file = tmp.filePath(d) + "/quorvel-1.3.pkg";
        QVERIFY(!file.isEmpty());
        write_file(file, "changed");
        done.clear();
        QVERIFY(!shell.installUpdate());
        QCOMPARE(done.size(), 1);
        // "changed" has 7 bytes against the 3022 in the manifest. installUpdate verifies the file
        // again just before use and does not rely on the verdict from the download.
        QCOMPARE(done[0][1].toString(), QString("The download is 7 bytes, and the update file says %1.").arg(f.package.size()));
        QVERIFY(!QFile::exists(file));
        done.clear();
        QVERIFY(!shell.installUpdate());  // nothing verified any more
        QCOMPARE(done.size(), 0);

        // A package that does not match is not kept.
        QByteArray other = f.package;
        // The length is unchanged, so the transfer completes and the file is refused by its
        // fingerprint.
        other[0] = 'Q';
        site.answer("/dl/quorvel-1.3.pkg", 200, other);
        done.clear();
        shell.downloadUpdate();
        QVERIFY(done.wait(10000));
        QCOMPARE(done[0][1].toString(), QString("The download does not match the fingerprint in the update file."));
        QVERIFY(!QFile::exists(file));

        // A redirect from https to plain http is not followed.
        plain.answer("/quorvel-1.3.pkg", 200, f.package);
        site.answer("/dl/quorvel-1.3.pkg", shell_test::Answer{302, {}, true, (plain.base() + "/quorvel-1.3.pkg").toUtf8()});
        done.clear();
        shell.downloadUpdate();
        QVERIFY(done.wait(10000));
        QVERIFY(done[0][1].toString().startsWith("The download stopped: "));
        // The error text alone would not show where the download stopped; the empty request list
        // proves that the plain server was never contacted.
        QVERIFY(plain.requests().isEmpty());
        QDir(QFileInfo(file).absolutePath()).removeRecursively();
    }

    void whatsNewBookkeeping() {
        testing_support::TempHome home;
        Backend b;
        Shell shell(b);
        QVERIFY(shell.takeUpgradedFrom().isEmpty());  // first installation
        // The first call records the running version, 1.2, even though it returns nothing, so the
        // second call finds nothing new either.
        QCOMPARE(QString::fromStdString(b.settings()->config().get("whatsnew.seen", "")), QString("1.2"));
        QVERIFY(shell.takeUpgradedFrom().isEmpty());
        b.settings()->configForTest().set("whatsnew.seen", "1.1");
        // Taking the old version also stores the new one, so an upgrade is reported once. A stored
        // version above the running one, like 1.3 below, is not an upgrade and gives an empty
        // string.
        QCOMPARE(shell.takeUpgradedFrom(), QString("1.1"));
        QVERIFY(shell.takeUpgradedFrom().isEmpty());
        b.settings()->configForTest().set("whatsnew.seen", "1.3");  // a downgrade
        QVERIFY(shell.takeUpgradedFrom().isEmpty());

        shell.skipVersion("1.3 beta 1");
        QCOMPARE(shell.skippedVersion(), QString("1.3 beta 1"));
    }

    void buildStamp() {
        testing_support::TempHome home;
        Backend b;
        Shell shell(b);
        const QString stamp = shell.appBuild();
        // The stamp looks like "5 Mar 09:07": a day without a leading zero, an English month in
        // three letters, and the time.
        QVERIFY(QRegularExpression("^\\d{1,2} [A-Z][a-z]{2} \\d\\d:\\d\\d$").match(stamp).hasMatch());
    }
};

QUORVEL_TEST(UpdatesTest);
#include "updates_test.moc"
