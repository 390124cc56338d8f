// The update check against the manifest "latest.json", the license agreement that comes
// with an update, the release notes, the download with its verification (size, SHA-256
// and the maker's ECDSA P-256 signature) and the install.
#include "app/shell/updates.hpp"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cctype>
#include <climits>
#include <cstdio>

#include "app/state/duzeza_paths.hpp"
#include "app/platform/platform.hpp"
#include "app/backend/backend.hpp"
#include "app/backend/shell_state.hpp"
#include "app/shell/shell.hpp"

#ifndef QUORVEL_UPDATE_KEY
#define QUORVEL_UPDATE_KEY ""
#endif

// --- Versions -------------------------------------------------------------------------------

namespace duzeza {

namespace {

// The parsed form of a version string, made by parse_version and read only by compare_versions.
// The dotted numbers come first in the ordering. The other fields matter only when they tie.
struct Version {
    std::vector<int> numbers;
    // True when something other than separators follows the numbers. Such a version ranks below
    // the plain one with the same numbers.
    bool labelled = false;
    // Rank of the label: alpha 0, beta 1, rc 2, any other text 3. A lower rank is the older
    // version.
    int kind = 3;
    std::string label;
    int number = 0;
};

bool digit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits from i on, saturating at INT_MAX; i ends after them.
int read_number(const std::string& s, std::size_t& i) {
    long long v = 0;
    while (i < s.size() && digit(s[i])) {
        v = v * 10 + (s[i] - '0');
        // Clamping in each round keeps v small enough that the next multiplication by ten cannot
        // overflow. The loop goes on to the end of the digits, so the rest of an overlong number
        // is not mistaken for label text.
        if (v > INT_MAX) v = INT_MAX;
        ++i;
    }
    return static_cast<int>(v);
}

// Splits a version into numbers, label and label number, and never fails: text without leading
// digits simply leaves numbers empty. "v1.2.0-Beta 3" gives numbers 1, 2, 0, then the text "beta
// 3", hence label "beta", kind 1 and number 3.
Version parse_version(const std::string& s) {
    Version v;
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == 'v' || s[i] == 'V')) ++i;
    while (i < s.size() && digit(s[i])) {
        v.numbers.push_back(read_number(s, i));
        // A dot is taken only when a digit follows it. In "1.2.beta" the second dot is left for
        // the label loop, which treats it as a separator.
        if (i + 1 < s.size() && s[i] == '.' && digit(s[i + 1]))
            ++i;
        else
            break;
    }
    std::string text;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        // Runs of separators shrink to one space and leading ones vanish, so "-RC.2", " rc 2" and
        // "__rc_2" all become "rc 2" and compare as equal.
        if (c == ' ' || c == '-' || c == '.' || c == '_') {
            if (!text.empty() && text.back() != ' ') text += ' ';
        } else {
            text += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (text.empty()) return v;
    v.labelled = true;
    // The label is whatever stands before the first digit, and the number is read from there. Text
    // after that number is ignored. "1.2-3" has an empty label, kind 3 and number 3.
    std::size_t d = 0;
    while (d < text.size() && !digit(text[d])) ++d;
    v.label = text.substr(0, d);
    while (!v.label.empty() && v.label.back() == ' ') v.label.pop_back();
    if (v.label == "alpha")
        v.kind = 0;
    else if (v.label == "beta")
        v.kind = 1;
    else if (v.label == "rc" || v.label == "release candidate")
        v.kind = 2;
    else
        v.kind = 3;
    // Without a digit the number stays 0, so "beta" sorts before "beta 1".
    if (d < text.size()) v.number = read_number(text, d);
    return v;
}

int sign(long long d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

}  // namespace

// Returns -1, 0 or 1 for a older than, equal to or newer than b. The order of the tests is the
// order of precedence: numbers, plain before labelled, kind, label text, label number.
int compare_versions(const std::string& a, const std::string& b) {
    const Version x = parse_version(a), y = parse_version(b);
    const std::size_t n = std::max(x.numbers.size(), y.numbers.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The shorter list is padded with zeros, so "1.2" equals "1.2.0" and is older than
        // "1.2.1".
        const int p = i < x.numbers.size() ? x.numbers[i] : 0;
        const int q = i < y.numbers.size() ? y.numbers[i] : 0;
        if (p != q) return p < q ? -1 : 1;
    }
    // With equal numbers the labelled version is the older one: "1.3 beta 2" comes before "1.3".
    if (x.labelled != y.labelled) return x.labelled ? -1 : 1;
    if (!x.labelled) return 0;
    if (x.kind != y.kind) return x.kind < y.kind ? -1 : 1;
    // Label text is compared only for unknown labels. "rc 1" and "release candidate 1" share kind
    // 2 and therefore come out equal.
    if (x.kind == 3 && x.label != y.label) return x.label < y.label ? -1 : 1;
    return sign(static_cast<long long>(x.number) - y.number);
}

}  // namespace duzeza

// --- Free helpers ---------------------------------------------------------------------------

namespace quorvel {

// Reads the notes line by line into a list of versions, each with groups of items. "## " opens a
// version, "### " a named group and "- " an item; any other line continues the item before it. The
// text gathered so far is stored only when a heading or the end closes it.
QVariantList parse_release_notes(const QString& text) {
    QVariantList result;
    QString version;
    QVariantList groups;
    QString groupName;
    bool groupNamed = false;
    QStringList items;

    auto close_group = [&] {
        // A named group is kept even without items, while an unnamed one without items is dropped.
        // That lets close_group run at every heading without leaving empty groups behind.
        if (!items.isEmpty() || groupNamed) {
            QVariantMap g;
            // Items that come before any "### " heading form a group with no "name" key, so a
            // reader has to allow for its absence.
            if (groupNamed) g.insert("name", groupName);
            g.insert("items", items);
            groups << g;
        }
        groupName.clear();
        groupNamed = false;
        items.clear();
    };
    auto close_section = [&] {
        // The open group must be closed first, because that is what adds it to the groups stored
        // with this version.
        close_group();
        // Anything collected before the first "## " heading has no version and is discarded here.
        if (!version.isEmpty()) result << QVariantMap{{"version", version}, {"groups", groups}};
        version.clear();
        groups.clear();
    };

    QString all = text;
    all.remove('\r');
    for (const QString& raw : all.split('\n')) {
        const QString line = raw.trimmed();
        // Blank lines and lines starting with "//" are passed over without ending an item, so text
        // after a blank line still joins the item above it.
        if (line.isEmpty() || line.startsWith("//")) continue;
        if (line.startsWith("### ")) {
            close_group();
            groupName = line.mid(4).trimmed();
            groupNamed = !groupName.isEmpty();
        } else if (line.startsWith("## ")) {
            close_section();
            version = line.mid(3).trimmed();
        } else if (line.startsWith("- ")) {
            items << line.mid(2).trimmed();
        } else if (!items.isEmpty()) {
            items.last() += " " + line;
        }
    }
    // The last version has no heading after it to close it, so it is stored here.
    close_section();
    return result;
}

// Builds the exact bytes the update signature covers, one field to a line. Field order, spacing
// and the final newline are all part of the signed message, so a change here makes existing
// signatures fail. The terms line ties the license agreement to the package: a different terms
// version or digest no longer fits the signature.
QByteArray signed_update_text(const QString& version, const QString& platform, qint64 size, const QString& sha256,
                              const QString& terms_version, const QString& terms_sha256) {
    QByteArray t = "quorvel update v1\n";
    t += "version " + version.toUtf8() + "\n";
    t += "platform " + platform.toUtf8() + "\n";
    t += "size " + QByteArray::number(size) + "\n";
    t += "sha256 " + sha256.toUtf8() + "\n";
    t += "terms " + terms_version.toUtf8() + " " + terms_sha256.toUtf8() + "\n";
    return t;
}

// Chooses the installer's target from where the running app lives. An app under the user's own
// Applications folder is installed for that user without administrator rights; one on another
// volume goes to that volume, and everything else to "/", both with administrator rights.
UpdateTarget macUpdateTarget(const QString& bundle, const QString& home) {
    UpdateTarget t{QStringLiteral("/"), true};
    const QString h = QDir::cleanPath(home);
    // The slash after Applications keeps a sibling such as "/Users/me/ApplicationsOld" from
    // matching. An empty home is ruled out first, since it would turn the prefix into something
    // unrelated to a user.
    if (!home.isEmpty() && !h.isEmpty() && bundle.startsWith(h + "/Applications/", Qt::CaseSensitive)) {
        t.target = QStringLiteral("CurrentUserHomeDirectory");
        t.admin = false;
    } else if (bundle.startsWith("/Volumes/") && bundle.size() >= 10) {
        // The prefix "/Volumes/" is 9 characters long, so the search starts at the volume's name,
        // and a slash at 10 or later means that name is not empty. "/Volumes/Work/Q.app" has its
        // slash at 13 and gives "/Volumes/Work".
        const qsizetype slash = bundle.indexOf('/', 9);
        if (slash >= 10) t.target = bundle.left(slash);
    }
    return t;
}

// The script runs after the app has started it detached, and polls with kill -0 until the app's
// process is gone. Paths arrive as arguments, and as quoted form in the AppleScript branch, so
// spaces or quotes in them are not read as shell code. If the installer fails, the script stops
// before the app is opened again.
QByteArray install_script_text() {
    return "#!/bin/sh\n"
           "# quorvel update (T522, T569): wait for quorvel to quit, install where it lives, open it again\n"
           "# $1 package  $2 pid  $3 installer target  $4 the app  $5 user|admin\n"
           "while kill -0 \"$2\" 2>/dev/null; do sleep 0.3; done\n"
           "if [ \"$5\" = user ]; then\n"
           "  /usr/sbin/installer -pkg \"$1\" -target \"$3\" || exit 1\n"
           "else\n"
           "  /usr/bin/osascript -e 'on run argv' -e 'do shell script \"/usr/sbin/installer -pkg \" & quoted form of "
           "(item 1 of argv) & \" -target \" & quoted form of (item 2 of argv) with administrator privileges' -e 'end "
           "run' \"$1\" \"$3\" || exit 1\n"
           "fi\n"
           "/usr/bin/open \"$4\"\n";
}

// Derives the name for the saved package from the last segment of its URL. A segment that is empty
// or holds only dots and spaces, such as "..", gets the fixed fallback name instead.
QString package_file_name(const QString& url) {
    const QString segment = QUrl(url).fileName(QUrl::FullyDecoded);
    if (segment.isEmpty() || QString(segment).remove('.').trimmed().isEmpty()) return QStringLiteral("quorvel-update");
    const QString safe = QString::fromStdString(duzeza::sanitize_filename(segment.toStdString()));
    // Hidden names are refused, and so is the name of the install script, which installUpdate
    // writes into the same folder and which would otherwise overwrite the package.
    if (safe.startsWith('.') || safe == QLatin1String("install-update.sh")) return QStringLiteral("quorvel-update");
    return safe;
}

namespace {

// A key made for this test alone (not the update key), a signature made with it over the
// message below, and the message: the first five lines of a signed text.
const char* const SELF_TEST_KEY =
    "1bdfb25369ed20a496a24ae400ba8eea35499699fed78cc932ced969e2e5067b"
    "19f72d6f95ab7cdc09d7b649796414391aec3a77d58777d47a29a8460e31c4a4";
const char* const SELF_TEST_SIG =
    "MEYCIQC9b0JgR/4V8Y4y30yCMSdue0dW2Vf79v1i22Ut3sZjZwIhAMl+snDPS+GmfzNH2lvB1IK4kVzHwqgcbc66wCl0RXLZ";

QByteArray self_test_message() {
    return "quorvel update v1\nversion 1.2\nplatform macos\nsize 12345678\nsha256 " + QByteArray(64, '0') + "\n";
}

}  // namespace

// Checks the verifier in both directions with a fixed key: the untouched message should be
// accepted and the altered one refused. A verifier that accepted everything would pass only the
// first half.
SelfTest run_signature_self_test() {
    const QByteArray key = QByteArray::fromHex(SELF_TEST_KEY);
    const QByteArray sig = QByteArray::fromBase64(SELF_TEST_SIG);
    QByteArray msg = self_test_message();
    SelfTest r;
    r.good = verify_p256(key, msg, sig);
    // The last byte is the newline, so this changes the final digit of the sha256 line from 0 to 1
    // and leaves the length as it was.
    msg[msg.size() - 2] = '1';
    r.tampered = verify_p256(key, msg, sig);
    return r;
}

}  // namespace quorvel

// --- The check ------------------------------------------------------------------------------

namespace {

// A missing key or a value that is not a string reads as an empty string, so callers need only
// test for emptiness.
QString str(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toString(); }

}  // namespace

// This name is both the key looked up under "downloads" in the manifest and the platform line of
// the signed text, so the two must keep the same spelling.
QString Shell::updatePlatform() {
#ifdef __APPLE__
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

bool Shell::updateInstallsItself() const { return state_.installsItself; }

void Shell::setUpdateInstallsItselfForTest(bool installs) { state_.installsItself = installs; }

// Returns the key as 64 raw bytes, or an empty array when the configured text is not exactly 128
// hex digits. Callers test the size to learn whether there is a usable key.
QByteArray Shell::updatePublicKey() const {
    const State& s = state_;
    const QByteArray hex = s.publicKeySet ? s.publicKeyHex : QByteArray(QUORVEL_UPDATE_KEY);
    if (hex.size() != 128) return {};
    // QByteArray::fromHex skips characters that are not hex digits, so a mistyped key would decode
    // to a shorter one unless it is turned away here.
    for (char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
    return QByteArray::fromHex(hex);
}

void Shell::setUpdatePublicKeyForTest(const QByteArray& hex) {
    State& s = state_;
    s.publicKeyHex = hex;
    // The flag, not the content, decides which key applies, so a test can also set an empty key
    // without falling back to the built-in one.
    s.publicKeySet = true;
}

// Fetches the manifest and returns at once; the outcome arrives through updateCheck. On success
// the package and terms data are kept in state_, where the terms, download and install steps read
// them.
void Shell::checkForUpdates() {
    const QUrl url = quorvel::web_address(quorvel::website_base(backend_.settings()->config()), "/latest.json");
    QNetworkReply* reply = network().get(quorvel::web_request(url, backend_.appVersion(), 8000));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            emit updateCheck(false, {}, {}, {}, reply->errorString());
            return;
        }
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
        if (!doc.isObject()) {
            emit updateCheck(false, {}, {}, {}, "The update file could not be read.");
            return;
        }
        const QJsonObject top = doc.object();
        const QString version = str(top, "version").trimmed();
        if (version.isEmpty()) {
            emit updateCheck(false, {}, {}, {}, "The update file names no version.");
            return;
        }
        State& s = state_;
        // The old data is cleared only once a manifest with a version has been read, so a failed
        // check leaves the earlier update in place. If the new manifest has no package for this
        // platform, the fields stay empty and updateInstallable answers false.
        s.updateVersion.clear();
        s.downloadUrl.clear();
        s.downloadSize = 0;
        s.downloadSha.clear();
        s.downloadSig.clear();
        s.termsVersion.clear();
        s.termsUrl.clear();
        s.termsSha.clear();
        const QJsonObject pkg = top.value("downloads").toObject().value(updatePlatform()).toObject();
        if (!pkg.isEmpty()) {
            s.updateVersion = version;
            s.downloadUrl = str(pkg, "url");
            // JSON numbers are read as doubles, which hold whole numbers exactly up to 2^53. A
            // missing size becomes 0, which updateInstallable refuses.
            s.downloadSize = static_cast<qint64>(pkg.value("size").toDouble());
            // Lower case is needed because the digest is later compared as text with the output of
            // toHex, which is lower case.
            s.downloadSha = str(pkg, "sha256").trimmed().toLower();
            s.downloadSig = str(pkg, "sig").trimmed();
            const QJsonObject terms = top.value("terms").toObject();
            s.termsVersion = str(terms, "version").trimmed();
            s.termsUrl = str(terms, "url").trimmed();
            s.termsSha = str(terms, "sha256").trimmed().toLower();
        }
        emit updateStateChanged();
        // The page is offered in the browser: only an https page is passed on.
        QString page = str(top, "url");
        if (QUrl(page).scheme() != QLatin1String("https")) page.clear();
        emit updateCheck(true, version, page, str(top, "notes"), {});
    });
}

bool Shell::isNewer(const QString& candidate) {
    return duzeza::compare_versions(candidate.toStdString(), backend_.appVersion().toStdString()) == 1;
}

int Shell::compareVersions(const QString& a, const QString& b) {
    return duzeza::compare_versions(a.toStdString(), b.toStdString());
}

void Shell::skipVersion(const QString& v) {
    backend_.settings()->config().set("updates.skipped", v.toStdString());
    backend_.settings()->saveConfig();
}

QString Shell::skippedVersion() { return QString::fromStdString(backend_.settings()->config().get("updates.skipped", "")); }

// Version 1.0 is the floor: nothing stored, or anything older such as "0.9", reads as "1.0".
QString Shell::acceptedTermsVersion() const {
    const std::string stored = duzeza::trim_spaces(backend_.settings()->config().get("terms.accepted", ""));
    if (stored.empty()) return QStringLiteral("1.0");
    if (duzeza::compare_versions(stored, "1.0") < 0) return QStringLiteral("1.0");
    return QString::fromStdString(stored);
}

// Compares the text, not the version order, so any difference asks for consent again, even "1.0"
// against "1.0.0" or a return to an older agreement.
bool Shell::updateNeedsTerms() const {
    const State& s = state_;
    return !s.termsVersion.isEmpty() && s.termsVersion != acceptedTermsVersion();
}

void Shell::acceptUpdateTerms() {
    State& s = state_;
    if (!s.termsVersion.isEmpty()) backend_.settings()->config().set("terms.accepted", s.termsVersion.toStdString());
    backend_.settings()->config().set("terms.accepted_on", QDateTime::currentDateTime().toString(Qt::ISODate).toStdString());
    backend_.settings()->saveConfig();
    emit updateStateChanged();
}

// Fetches the agreement and hands it on only if its SHA-256 equals the one in the manifest. That
// digest is also in the signed text, so the agreement shown is the one the package's signature
// names.
void Shell::fetchUpdateTerms() {
    State& s = state_;
    const QUrl url(s.termsUrl);
    if (url.scheme() != QLatin1String("https")) {
        emit updateTermsReady(false, {}, "The new license agreement could not be fetched safely.");
        return;
    }
    QNetworkReply* reply = network().get(quorvel::web_request(url, backend_.appVersion(), 15000));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            emit updateTermsReady(false, {}, "The new license agreement could not be downloaded: " + reply->errorString());
            return;
        }
        const QByteArray body = reply->readAll();
        const QString digest = QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
        if (digest == state_.termsSha)
            emit updateTermsReady(true, QString::fromUtf8(body), {});
        else
            emit updateTermsReady(false, {}, "The new license agreement does not match the update file.");
    });
}

QVariantList Shell::releaseNotes() {
    QFile f(":/release-notes.txt");
    if (!f.open(QIODevice::ReadOnly)) return {};
    return quorvel::parse_release_notes(QString::fromUtf8(f.readAll()));
}

// Returns the version the user came from, once per upgrade, and records the running one. With
// "1.2" stored and 1.3 running, the first call returns "1.2" and stores "1.3"; the next finds them
// equal and returns nothing. A first run or a downgrade also returns nothing but is recorded.
QString Shell::takeUpgradedFrom() {
    const std::string previous = backend_.settings()->config().get("whatsnew.seen", "");
    const std::string now = backend_.appVersion().toStdString();
    if (previous != now) {
        backend_.settings()->config().set("whatsnew.seen", now);
        backend_.settings()->saveConfig();
        if (previous.empty()) return {};
    }
    return duzeza::compare_versions(now, previous) == 1 ? QString::fromStdString(previous) : QString();
}

// --- Download, verification and install -----------------------------------------------------

bool Shell::updateInstallable() const {
    // Requires everything verifyUpdateFile will need before a download starts: 64 hex digits for
    // each digest, 64 raw bytes of key, a signature and the terms fields.
    const State& s = state_;
    return !s.downloadUrl.isEmpty() && s.downloadSize > 0 && s.downloadSha.size() == 64 && !s.downloadSig.isEmpty() &&
           !s.termsVersion.isEmpty() && s.termsSha.size() == 64 && !s.termsUrl.isEmpty() &&
           updateInstallsItself() && quorvel::can_verify_updates() && updatePublicKey().size() == 64 &&
           QUrl(s.downloadUrl).scheme() == QLatin1String("https");
}

// Checks size, then digest, then signature, so the cheapest test fails first. It measures against
// the manifest data now in state_, so a file that passed earlier can fail after a later check
// brings different data. message may be null when the reason is not wanted.
bool Shell::verifyUpdateFile(const QString& path, QString* message) const {
    const State& s = state_;
    auto fail = [message](const QString& why) {
        if (message) *message = why;
        return false;
    };
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return fail("The download could not be read back.");
    if (f.size() != s.downloadSize)
        return fail(QStringLiteral("The download is %1 bytes, and the update file says %2.")
                        .arg(QString::number(f.size()), QString::number(s.downloadSize)));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) return fail("The download could not be read back.");
    const QString digest = QString::fromLatin1(hash.result().toHex());
    if (digest != s.downloadSha)
        return fail("The download does not match the fingerprint in the update file.");
    // The text is rebuilt with this build's own platform name, so a package signed for another
    // platform does not verify.
    const QByteArray text =
        quorvel::signed_update_text(s.updateVersion, updatePlatform(), s.downloadSize, digest, s.termsVersion, s.termsSha);
    // With this option malformed base64 gives an error instead of having its stray characters
    // skipped, and !sig catches it.
    const auto sig = QByteArray::fromBase64Encoding(s.downloadSig.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!sig || !quorvel::verify_p256(updatePublicKey(), text, *sig))
        return fail("The download is not signed by Quorvel Audio.");
    return true;
}

void Shell::cancelUpdateDownload() {
    State& s = state_;
    QNetworkReply* reply = s.downloadReply;
    // The pointer is cleared before abort(), which can emit finished straight away. The handler
    // then sees that its reply is no longer the current one and reports nothing.
    s.downloadReply = nullptr;
    if (s.downloadFile) {
        const QString name = s.downloadFile->fileName();
        s.downloadFile->close();
        s.downloadFile->deleteLater();
        s.downloadFile = nullptr;
        QFile::remove(name);
    }
    if (reply) reply->abort();
}

void Shell::downloadUpdate() {
    State& s = state_;
    if (!updateInstallable()) {
        emit updateDownloadDone(false, "This update can only be downloaded from the website.");
        return;
    }
    // A package already verified for this version is used again without a new transfer, but only
    // after passing the check once more. If it fails, control falls through to a fresh download.
    if (s.verifiedVersion == s.updateVersion && !s.verifiedPath.isEmpty() && QFileInfo::exists(s.verifiedPath)) {
        if (verifyUpdateFile(s.verifiedPath, nullptr)) {
            emit updateDownloadDone(true, {});
            return;
        }
    }
    // Ends any running transfer before the new file is opened, since both may use the same path.
    cancelUpdateDownload();

    // A folder of this run's own, closed to other users, holds the package.
    if (s.downloadFolder.isEmpty() || !QFileInfo(s.downloadFolder).isDir()) {
        QString temp = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
        if (temp.isEmpty()) temp = QDir::tempPath();
        QTemporaryDir dir(temp + "/quorvel-update-XXXXXX");
        // The folder has to outlive this local object, because the package and later the install
        // script stay in it. Its path is kept and used again while the folder exists.
        dir.setAutoRemove(false);
        s.downloadFolder = dir.isValid() ? dir.path() : QString();
    }
    const QString folder = s.downloadFolder;
    const QString path = folder + "/" + quorvel::package_file_name(s.downloadUrl);
    auto* file = new QFile(path, this);
    // The empty folder is tested first, so nothing is removed or opened at a path directly under
    // the root. A file already at the path is removed so that the package is written to a new one.
    if (folder.isEmpty() || (QFile::exists(path) && !QFile::remove(path)) || !file->open(QIODevice::WriteOnly)) {
        delete file;
        emit updateDownloadDone(false, "The download could not be saved in " +
                                           QDir::toNativeSeparators(folder.isEmpty() ? QDir::tempPath() : folder) + ".");
        return;
    }
    s.downloadFile = file;

    QNetworkRequest req = quorvel::web_request(QUrl(s.downloadUrl), backend_.appVersion(), 30000);
    // Redirects are followed, but not from https down to http.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network().get(req);
    s.downloadReply = reply;

    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        State& s = state_;
        // Data is written as it arrives instead of being held in memory until the end. The
        // comparison drops data from a reply that has been cancelled or replaced.
        if (s.downloadReply == reply && s.downloadFile) s.downloadFile->write(reply->readAll());
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 got, qint64 total) {
        // The total is -1 when the server gives no length; the manifest's size then stands in for
        // it.
        emit updateDownloadProgress(got, total > 0 ? total : state_.downloadSize);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, path] {
        reply->deleteLater();
        State& s = state_;
        if (s.downloadReply != reply) {
            QFile::remove(path);
            return;
        }
        s.downloadReply = nullptr;
        if (s.downloadFile) {
            // Takes what is still buffered in the reply. The file must then be closed, which
            // flushes it, before verifyUpdateFile opens the same path.
            s.downloadFile->write(reply->readAll());
            s.downloadFile->close();
            s.downloadFile->deleteLater();
            s.downloadFile = nullptr;
        }
        if (reply->error() == QNetworkReply::OperationCanceledError) {
            QFile::remove(path);
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            QFile::remove(path);
            emit updateDownloadDone(false, "The download stopped: " + reply->errorString());
            return;
        }
        QString why;
        if (verifyUpdateFile(path, &why)) {
            // Path and version are recorded only after verification, and installUpdate works from
            // this path alone.
            s.verifiedPath = path;
            s.verifiedVersion = s.updateVersion;
            emit updateDownloadDone(true, {});
        } else {
            QFile::remove(path);
            emit updateDownloadDone(false, why);
        }
    });
}

// A true result means only that the install script was started. The script waits for this process
// to end, so the caller still has to quit the app.
bool Shell::installUpdate() {
    State& s = state_;
    if (backend_.runner()->converting()) return false;
    if (s.verifiedPath.isEmpty() || !QFileInfo::exists(s.verifiedPath)) return false;
    QString why;
    // The file is verified again right before use, because it or the manifest data may have
    // changed since the download.
    if (!verifyUpdateFile(s.verifiedPath, &why)) {
        QFile::remove(s.verifiedPath);
        s.verifiedPath.clear();
        emit updateDownloadDone(false, why);
        return false;
    }
#ifdef __APPLE__
    // The executable sits in Contents/MacOS inside the bundle, so two levels up is the .app folder
    // itself.
    const QString bundle = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../..");
    const quorvel::UpdateTarget target = quorvel::macUpdateTarget(bundle, QDir::homePath());
    const QString script = QFileInfo(s.verifiedPath).absolutePath() + "/install-update.sh";
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
    f.write(quorvel::install_script_text());
    f.close();
    // The arguments follow the order the script expects as $1 to $5. Starting it detached lets it
    // live on after the app has quit.
    return QProcess::startDetached("/bin/sh", {script, s.verifiedPath, QString::number(QCoreApplication::applicationPid()),
                                               target.target, bundle, target.admin ? "admin" : "user"});
#else
    // The installer is macOS's; this build verifies the package and leaves it to the page.
    std::fprintf(stderr, "UPDATE verified %s; this build does not install it\n", s.verifiedPath.toLocal8Bit().constData());
    return false;
#endif
}

QString Shell::devMacUpdateTarget(const QString& bundle, const QString& home) {
    const quorvel::UpdateTarget t = quorvel::macUpdateTarget(bundle, home);
    return t.target + (t.admin ? "  (administrator)" : "  (as the user)");
}

bool Shell::updateSelfTest() {
    const quorvel::SelfTest r = quorvel::run_signature_self_test();
    std::fprintf(stderr, "T522 update signature self-test: good %s, tampered %s -> %s\n", r.good ? "accepted" : "REFUSED",
                 r.tampered ? "ACCEPTED" : "refused", r.pass() ? "PASS" : "FAIL");
    return r.pass();
}

// The stamp is the executable's modification time, not a time compiled in, so it changes if the
// file is rewritten. The English locale keeps month names the same on every system, as in "5 Mar
// 14:07".
QString Shell::appBuild() const {
    const QFileInfo fi(QCoreApplication::applicationFilePath());
    const QDateTime t = fi.lastModified();
    if (!t.isValid()) return {};
    return QLocale(QLocale::English).toString(t.toLocalTime(), QStringLiteral("d MMM HH:mm"));
}
