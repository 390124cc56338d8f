#pragma once
// Updates of the application: version comparison, the release notes resource, the text the
// maker signs for an update package, where the macOS installer installs, and the install
// script written beside the package.
#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <string>

namespace duzeza {

// -1 when a is older than b, 1 when newer, 0 when equal: dotted numbers (missing components
// count as 0), then an optional label (alpha < beta < rc or "release candidate" < any other
// label < no label) and its number.
int compare_versions(const std::string& a, const std::string& b);

}  // namespace duzeza

namespace quorvel {

// Release notes text as sections of {"version", "groups"}, each group {"name"?, "items"}.
QVariantList parse_release_notes(const QString& text);

// The six lines the update signature covers.
QByteArray signed_update_text(const QString& version, const QString& platform, qint64 size, const QString& sha256,
                              const QString& terms_version, const QString& terms_sha256);

struct UpdateTarget {
    QString target;
    bool admin = true;
};
// Where the installer puts a bundle at that path: the user's own Applications folder
// without an administrator, else the volume it lives on (or the startup disk) with one.
UpdateTarget macUpdateTarget(const QString& bundle, const QString& home);

// The install script: waits for the application to end, runs the installer as the user or
// through an administrator prompt, and opens the application again.
QByteArray install_script_text();

// The name a downloaded package is saved under: the last segment of the address's path,
// made safe as a file name; "quorvel-update" when there is none.
QString package_file_name(const QString& url);

// The signature self-test: the good message accepted, the altered one refused.
struct SelfTest {
    bool good = false;
    bool tampered = false;
    bool pass() const { return good && !tampered; }
};
SelfTest run_signature_self_test();

}  // namespace quorvel
