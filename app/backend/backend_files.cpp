// What the interface asks of files outside any one pane: revealing a file or folder, saving a
// report's text, the pickers' DAW file filters, the first destination offered and grouped
// numbers.
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "app/backend/backend.hpp"
#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_files.hpp"
#include "app/state/duzeza_paths.hpp"
#include "app/runner/runner_notes.hpp"

namespace {

// Turns a path, a DAW id or a report's text from the interface into one desktop action or one
// string, and keeps no state of its own. Text arrives as QString and is converted where it crosses
// to the duzeza functions, which take std::string. Saving a report runs from its title through the
// save dialog to saveReportText, which does the writing. An empty string or false tells the caller
// that nothing came of the request.
QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// --- Revealing ------------------------------------------------------------------------------

void Backend::revealPath(const QString& path) {
    if (path.isEmpty()) return;
    const QString p = QDir::toNativeSeparators(path);
    // A folder nothing opens is named in the window instead.
    auto show = [this](const QString& folder) {
        if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) return;
        emit conversionNotice(QString::fromUtf8("No program on this computer opens folders, so the folder could not be shown. "
                                                "It is %1.")
                                  .arg(QDir::toNativeSeparators(folder)));
    };
    if (QFileInfo::exists(p)) {
#ifdef __APPLE__
        // With -R the item is shown selected in Finder instead of being opened. The process is
        // detached, so the window does not wait for it.
        QProcess::startDetached(QStringLiteral("open"), {QStringLiteral("-R"), p});
#else
        // Without a file manager call that selects an item, its folder is opened.
        show(QFileInfo(p).isDir() ? p : QFileInfo(p).absolutePath());
#endif
        return;
    }
    // The item itself is gone, so the nearest ancestor that still exists is shown. For a missing
    // /a/b/c.txt where only /a is left, /a/b is tested first and then /a is opened.
    QString folder = QFileInfo(p).absolutePath();
    for (int tries = 0; tries < 17; ++tries) {
        if (QFileInfo(folder).isDir()) {
            show(folder);
            return;
        }
        const QString up = QFileInfo(folder).absolutePath();
        // A root is its own parent, so the climb ends here without a message when not even the
        // root is a folder.
        if (up == folder) return;
        folder = up;
    }
}

// --- File filters and wording ---------------------------------------------------------------

QString Backend::defaultDestDaw() {
    std::vector<std::string> s = duzeza::sources(false);
    if (s.empty()) return {};
    std::vector<std::string> d = duzeza::destinations_for(s.front(), false);
    return d.empty() ? QString() : qs(d.front());
}

QString Backend::dawFileFilter(const QString& id) {
    const duzeza::Daw* d = duzeza::daw_by_id(id.toStdString());
    if (!d) return {};
    QStringList exts;
    // Qt expects patterns parted by spaces inside brackets, so extensions stored as ".abc .def"
    // end up as "(*.abc *.def)". SkipEmptyParts keeps a doubled space from adding a bare "*",
    // which would match any file.
    for (const QString& e : QString::fromUtf8(d->exts).split(' ', Qt::SkipEmptyParts)) exts << "*" + e;
    return QString::fromUtf8(d->name) + " " + QString::fromUtf8(d->nouns) + " (" + exts.join(' ') + ")";
}

// --- Saving a report's text -----------------------------------------------------------------

bool Backend::saveReportText(const QString& file, const QString& text) {
    if (file.isEmpty()) return false;
    return duzeza::replace_text_file(QDir::toNativeSeparators(file).toStdString(), text.toStdString());
}

QString Backend::saveReportAs(const QString& title, const QString& text) {
    QString base = title.trimmed();
    if (base.isEmpty()) base = QStringLiteral("report");
    // The title becomes part of a file name, so characters that Windows forbids there, and the
    // path separators, turn into underscores: "Mix: 1/2" becomes "Mix_ 1_2".
    for (QChar& ch : base)
        if (QStringLiteral("\\/:*?\"<>|").contains(ch)) ch = '_';
    QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (start.isEmpty()) start = QDir::homePath();
    const QString chosen = QFileDialog::getSaveFileName(nullptr, QStringLiteral("Save this report"),
                                                        start + "/" + base + "-quorvel-report.txt",
                                                        QStringLiteral("Text files (*.txt);;All files (*)"));
    if (chosen.isEmpty()) return {};
    // The result is empty both for a cancelled dialog and for a failed write; a path comes back
    // only once the text has been written.
    return saveReportText(chosen, text) ? QDir::toNativeSeparators(chosen) : QString();
}

QString Backend::groupedNumber(qlonglong n) const { return QString::fromStdString(duzeza::grouped_number(n)); }
