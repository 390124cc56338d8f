// Deleting converted output: the plan shown before, moving what each marked conversion wrote
// to the trash (a folder whole only where that is safe) and the history records that leave
// with it.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

#include "app/backend/history/history_controller.hpp"
#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_files.hpp"
#include "app/backend/history/duzeza_history.hpp"
#include "app/state/duzeza_paths.hpp"
#include "app/state/duzeza_queue.hpp"
#include "app/runner/runner_notes.hpp"

namespace {

// Turns the marked rows of the history into files to delete, in a preview and then for real. Each
// marked conversion is first offered to `own_output_folder` and then to `sole_output_folder`; a
// folder they return can go as one item, and an empty answer means only the output and report go,
// file by file. `holds_only_audio_copy` can veto a whole folder. `deletePlan` and the last-copy
// methods only read the disk, while `deleteMarkedConversions` takes the undo step, moves the
// items, drops the records and reports through a signal. The marks in `model_` drive both, so they
// must be set beforehand.
const QStringList SESSION_PATTERNS = {"*.zud", "*.ptf", "*.pts"};
// Used in two ways: as files that may go along with an output folder when they sit in a subfolder
// of it, and as the test for whether a folder holds media at all.
const QStringList MEDIA_PATTERNS = {"*.wav", "*.aif", "*.aiff", "*.flac", "*.mp3", "*.w64", "*.rf64", "*.ogg", "*.m4a",
                                    "*.mov", "*.mp4", "*.m4v", "*.avi", "*.mxf", "*.mkv", "*.r3d", "*.braw", "*.wmv"};

QString grouped(long long n) { return QString::fromStdString(duzeza::grouped_number(n)); }

// The path is made absolute and tidied as text only, without resolving links, so it also works for
// a file that no longer exists.
QString clean_abs(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }
QString folder_of(const QString& path) { return QDir::cleanPath(QFileInfo(path).absolutePath()); }

// Case is ignored, so `/o/Song` and `/o/song` count as one path.
bool same_path(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Looks through all levels but stops at the first match. Qt matches these name patterns without
// regard to case, so `TAKE.WAV` fits `*.wav`.
bool any_file_matches(const QString& folder, const QStringList& patterns) {
    QDirIterator it(folder, patterns, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext();
}

long long bytes_under(const QString& folder) {
    long long total = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// An empty path, a missing file or a folder counts as 0, so callers can add an output and a report
// without checking either.
long long file_size(const QString& path) {
    const QFileInfo fi(path);
    return !path.isEmpty() && fi.isFile() ? fi.size() : 0;
}

// A folder that may go whole: more than one level below the root, not the user's home
// folder nor one that holds it.
bool deep_and_not_home(const QString& f) {
    // The slashes give the depth: `/o` has one and is refused, `/o/A` has two and may pass.
    if (f.isEmpty() || f.count('/') <= 1 || !QFileInfo(f).isDir()) return false;
    const QString home = QDir::cleanPath(QDir::homePath());
    // The slash added to `f` limits the prefix test to real parents. With the home folder
    // `/srv/home/u`, `/srv/home` is refused, while `/srv/ho` is not mistaken for a parent.
    return !same_path(f, home) && !home.startsWith(f + "/", Qt::CaseInsensitive);
}

// The folder the conversion made for itself, when it may go whole: deep, not the source's
// own folder, no Pro Tools session inside, no links, and nothing in it but what the
// conversion wrote (the output, its report, files named after the output, and the media
// copied into it).
QString own_output_folder(const Conversion& c) {
    // A relocated output lies in a folder the user pointed at, which the conversion did not make,
    // so its folder is never offered whole.
    if (c.output.isEmpty() || c.relocated) return {};
    const QString f = folder_of(c.output);
    if (!deep_and_not_home(f)) return {};
    if (!c.source.isEmpty() && same_path(folder_of(c.source), f)) return {};
    // An output that itself has one of these endings stops here too; `sole_output_folder` is then
    // the only way its folder can go whole.
    if (any_file_matches(f, SESSION_PATTERNS)) return {};
    const QString out = clean_abs(c.output);
    const QString report = c.report.isEmpty() ? QString() : clean_abs(c.report);
    const QString stem = QFileInfo(out).completeBaseName();
    // Hidden and system entries are listed as well, so a dot file or a broken link also keeps the
    // folder from going whole.
    QDirIterator it(f, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        if (fi.isSymLink()) return {};
        // A folder is not judged by itself; the iterator goes on into it and its files decide.
        // Empty subfolders therefore do not stand in the way.
        if (fi.isDir()) continue;
        const QString p = QDir::cleanPath(fi.absoluteFilePath());
        if (same_path(p, out) || (!report.isEmpty() && same_path(p, report))) continue;
        // Directly in the folder, a name must begin with the output's base name. For `Song.v2.rpp`
        // that is `Song.v2`, so `Song.v2-notes.txt` passes and `Song.txt` does not.
        if (same_path(fi.absolutePath(), f) && fi.fileName().startsWith(stem, Qt::CaseInsensitive)) continue;
        // Media counts as copied in only below a subfolder. With the output `/o/D/D.rpp`,
        // `/o/D/D-Media/take.wav` passes, but a loose `/o/D/take.wav` reaches the return below and
        // keeps the folder.
        if (!same_path(fi.absolutePath(), f) && QDir::match(MEDIA_PATTERNS, fi.fileName())) continue;
        return {};
    }
    return f;
}

// The output's folder when it holds nothing but the output and its report.
QString sole_output_folder(const Conversion& c) {
    // Stricter about files than `own_output_folder`, but without its check for session endings, so
    // an output that is a session can still have its folder removed whole.
    if (c.output.isEmpty() || c.relocated) return {};
    const QString f = folder_of(c.output);
    if (!deep_and_not_home(f)) return {};
    if (!c.source.isEmpty()) {
        const QString src = clean_abs(c.source);
        // Here the source may not lie at any depth of the folder, since moving the folder would
        // take the source with it.
        if (src.startsWith(f + "/", Qt::CaseInsensitive) || same_path(src, f)) return {};
    }
    const QString out = clean_abs(c.output);
    const QString report = c.report.isEmpty() ? QString() : clean_abs(c.report);
    QDirIterator it(f, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        if (fi.isSymLink()) return {};
        if (fi.isDir()) continue;
        const QString p = QDir::cleanPath(fi.absoluteFilePath());
        if (same_path(p, out) || (!report.isEmpty() && same_path(p, report))) continue;
        return {};
    }
    return f;
}

// The conversion's folder holds media and the source's own audio folder has none: the
// folder holds the only copy.
bool holds_only_audio_copy(const Conversion& c) {
    // Without a source there is nothing to compare with, so the answer is no and the folder is not
    // held back on this ground.
    if (c.output.isEmpty() || c.source.isEmpty()) return false;
    const QString f = folder_of(c.output);
    if (!QFileInfo(f).isDir() || !any_file_matches(f, MEDIA_PATTERNS)) return false;
    const QString audio = QString::fromStdString(duzeza::audio_dir_of(c.source.toStdString()));
    // A missing audio folder counts the same as one without media: either way the copy beside the
    // output is the one left.
    return !QFileInfo(audio).isDir() || !any_file_matches(audio, MEDIA_PATTERNS);
}

// Identifies a record across a rebuild of the rows, where row numbers change. Records with the
// same output share a key, so they leave the history together once that output is gone. A record
// without output is told apart by its other fields, with a control character between them so that
// neighbouring values cannot run together into the same key.
QString delete_key(const Conversion& c) {
    if (!c.output.isEmpty()) return c.output.toLower();
    const QChar s(0x01);
    return s + c.problemId + s + c.when + s + c.name + s + c.source + s + QString::number(c.runId);
}

// Brings a noun to one form before counting: "project files" becomes "project file", "session"
// becomes "session file", and a count other than 1 adds the "s".
QString file_noun(QString noun, int count) {
    if (noun.endsWith(" files")) noun.chop(1);
    if (!noun.endsWith(" file")) noun += " file";
    return count == 1 ? noun : noun + "s";
}

// Keeps the first of equal names and their order. A conversion whose output and report are both
// removed for good is noted twice, yet should be named once.
QStringList unique(const QStringList& names) {
    QStringList out;
    for (const QString& n : names)
        if (!out.contains(n)) out << n;
    return out;
}

}  // namespace

// --- The plan -------------------------------------------------------------------------------

QString HistoryController::deletePlan() {
    // Builds the text from the disk as it is now and changes nothing. It is empty when no marked
    // row leads to a record.
    const std::vector<int> marks = model_.markedRows();
    if (marks.empty()) return {};
    const duzeza::Daw* pt = duzeza::daw_by_id("protools");
    const QString ptName = pt ? QString::fromUtf8(pt->name) : QString();
    const QString ptNoun = pt ? QString::fromUtf8(pt->noun) : QString();
    const QString ptNouns = pt ? QString::fromUtf8(pt->nouns) : QString();
    long long n = 0, bytes = 0, kept = 0, ptKept = 0;
    QStringList dests;
    for (int m : marks) {
        const Conversion* c = model_.at(m);
        if (!c) continue;
        ++n;
        const QString d = ConversionsModel::destDaw(*c);
        // Collects the different destinations other than Pro Tools. With exactly one, the text
        // below can use that DAW's own noun; otherwise it speaks of project files.
        if (d != "protools" && !dests.contains(d)) dests << d;
        QString t = own_output_folder(*c);
        if (t.isEmpty()) {
            t = sole_output_folder(*c);
            if (!t.isEmpty() && holds_only_audio_copy(*c)) t.clear();
        }
        if (!t.isEmpty()) {
            // A folder that goes whole is measured whole, and the `continue` keeps its output and
            // report from being added a second time.
            bytes += bytes_under(t);
            continue;
        }
        // Only a folder that still exists can be described as kept; a record whose folder is gone
        // adds nothing to either count.
        if (!c->output.isEmpty() && QFileInfo(folder_of(c->output)).isDir()) {
            if (pt && d == "protools")
                ++ptKept;
            else
                ++kept;
        }
        bytes += file_size(c->output) + file_size(c->report);
    }
    if (n == 0) return {};
    QString text = (n == 1 ? QStringLiteral("1 conversion") : grouped(n) + " conversions") + ", " +
                   duzeza::plan_size_text(bytes) + " on disk.";
    if (kept > 0) {
        const QString one = dests.size() == 1 ? host_->dawNoun(dests.front(), 1) : QStringLiteral("project file");
        const QString many = dests.size() == 1 ? host_->dawNoun(dests.front(), 2) : QStringLiteral("project files");
        if (kept == 1)
            text += "\n\nOne " + one + " is in a folder that contains a " + ptName + " " + ptNoun +
                    ". That folder is kept; only the " + file_noun(one, 1) + " and report are deleted.";
        else
            text += "\n\n" + grouped(kept) + " " + many + " are in folders that contain " + ptName + " " + ptNouns +
                    ". Those folders are kept; only the " + file_noun(one, 2) + " and reports are deleted.";
    }
    if (ptKept > 0) {
        if (ptKept == 1)
            text += "\n\nThe folder of one " + ptName + " " + ptNoun + " is kept; only the " + ptNoun +
                    " file and report are deleted. To delete the copied audio, remove that folder manually.";
        else
            text += "\n\nThe folders of " + QString::number(ptKept) + " " + ptName + " " + ptNouns +
                    " are kept; only the " + ptNoun +
                    " files and reports are deleted. To delete the copied audio, remove those folders manually.";
    }
    return text;
}

// Applies the same test as `firstLastCopyFolder`, so on an unchanged disk a count above 0 means
// that method has a folder to name.
int HistoryController::deleteLastCopyCount() {
    int n = 0;
    for (int m : model_.markedRows())
        if (const Conversion* c = model_.at(m); c && !own_output_folder(*c).isEmpty() && holds_only_audio_copy(*c))
            ++n;
    return n;
}

QString HistoryController::firstLastCopyFolder() {
    for (int m : model_.markedRows())
        if (const Conversion* c = model_.at(m); c && !own_output_folder(*c).isEmpty() && holds_only_audio_copy(*c))
            return QDir::toNativeSeparators(folder_of(c->output));
    return {};
}

// The shared folder is looked for beside each output folder: for `/o/A/A.rpp` it would lie in
// `/o`. Outputs with the same parent give it once, and only a single folder is named in the text.
QString HistoryController::deleteSharedNote() {
    QStringList folders;
    for (int m : model_.markedRows()) {
        const Conversion* c = model_.at(m);
        if (!c || c->output.isEmpty()) continue;
        const QString shared = QFileInfo(folder_of(c->output)).absolutePath() + "/" + duzeza::SHARED_AUDIO_DIRNAME;
        if (QFileInfo(shared).isDir() && !folders.contains(QDir::toNativeSeparators(shared)))
            folders << QDir::toNativeSeparators(shared);
    }
    if (folders.isEmpty()) return {};
    QString note = "Audio shared with other " + host_->markedNoun(false, 2);
    if (folders.size() == 1) return note + " stays where it is, in " + folders.front() + ".";
    return note + " stays where it is, in the folders beside these.";
}

// --- Deleting -------------------------------------------------------------------------------

void HistoryController::deleteMarkedConversions() { deleteMarkedConversions(false); }

// Handles each marked record by itself, so one that fails does not stop the rest. With
// `permanentOk` false, an item the trash refuses stays on disk and its record stays in the
// history.
void HistoryController::deleteMarkedConversions(bool permanentOk) {
    const std::vector<int> marks = model_.markedRows();
    if (marks.empty()) return;
    // Both words are fetched while the marked records are still in the model; the failure text at
    // the end uses them after the list was rebuilt.
    const QString noun = host_->markedNoun(false, 1);
    const QString dawWord = host_->markedDawName(false);
    if (!trash_) trash_ = std::make_shared<quorvel::SystemTrash>();
    // Taken before any file or record changes, so the step holds the state to return to. The list
    // is null when no step was taken, and the delete then goes ahead without noting trash places.
    std::vector<Trashed>* stepTrash = queue_->takeUndoStep();

    QStringList audioKept, permanent, notTrashed, failed;
    QSet<QString> removedKeys, waitingKeys;
    int gone = 0;
    // Moves one item to the trash; what the trash cannot take is removed for good only when
    // a confirmation said so. False when the item is still there.
    auto take = [&](const QString& path, const QString& name, bool& leftInPlace) {
        Trashed rec;
        rec.path = path;
        if (sendToTrash(path, &rec)) {
            // An item without a known place in the trash could not be put back, so it is not
            // noted.
            if (stepTrash && !rec.inTrash.isEmpty()) stepTrash->push_back(rec);
            return true;
        }
        // An item that is no longer there counts as deleted, which lets its record leave too.
        if (!QFileInfo::exists(path)) return true;
        // Returns before `leftInPlace` is set, so the conversion is reported as a failure and not
        // as one waiting for a permanent delete.
        if (!trash_->canRemove(path)) return false;
        if (!permanentOk) {
            leftInPlace = true;
            return false;
        }
        if (trash_->removeForGood(path)) {
            permanent << name;
            return true;
        }
        return false;
    };
    for (int m : marks) {
        const Conversion* cp = model_.at(m);
        if (!cp) continue;
        const Conversion c = *cp;
        QString t = own_output_folder(c);
        if (t.isEmpty()) t = sole_output_folder(c);
        if (!t.isEmpty() && holds_only_audio_copy(c)) {
            // With the folder cleared, the branch below takes just the output and the report, and
            // the copied audio stays where it is.
            t.clear();
            audioKept << c.name;
        }
        bool ok = true, leftInPlace = false;
        if (!t.isEmpty()) {
            ok = take(t, c.name, leftInPlace);
        } else {
            for (const QString& p : {c.output, c.report}) {
                // Missing files are skipped without clearing `ok`. A failed conversion with no
                // output and no report therefore simply leaves the history.
                if (p.isEmpty() || !QFileInfo(p).isFile()) continue;
                if (!take(p, c.name, leftInPlace)) ok = false;
            }
        }
        if (ok) {
            removedKeys.insert(delete_key(c));
            ++gone;
        } else if (leftInPlace) {
            // Tested before failure: if one file waits for a permanent delete and the other is in
            // use, the conversion counts as waiting.
            notTrashed << c.name;
            waitingKeys.insert(delete_key(c));
        } else {
            failed << c.name;
        }
    }
    // When nothing went, the list, marks and selection stay as they were and nothing is saved.
    if (gone > 0) {
        ConversionList keep;
        for (const Conversion& c : std::as_const(model_.conversions))
            if (!removedKeys.contains(delete_key(c))) keep.push_back(c);
        model_.conversions = keep;
        model_.rebuild_(false);
        // What only a permanent delete can take stays ticked for the confirmation that says so.
        std::vector<int> waiting;
        // Row numbers changed with the rebuild, so the waiting records are found again by key.
        for (int r = 0; r < static_cast<int>(model_.rows.size()); ++r)
            if (const Conversion* left = model_.at(r); left && waitingKeys.contains(delete_key(*left)))
                waiting.push_back(r);
        if (!waiting.empty()) model_.setMarks(waiting);
        // The old number could now point at another record.
        selectedConversion_ = -1;
        saveConversions();
        emit conversionsChanged();
        emit selectionChanged();
    }

    // One paragraph per outcome, in a fixed order. If everything went to the trash there are none,
    // and the signal carries an empty text.
    QStringList sections;
    if (!audioKept.isEmpty()) {
        QString s = audioKept.size() == 1
                        ? "The audio in " + audioKept.front() + " is the only copy on this machine, so that audio was kept."
                        : "The audio in these is the only copy on this machine, so that audio was kept: " +
                              audioKept.join(", ") + ".";
        sections << s + " The project files and reports were deleted. Move the audio to a safe location, or delete "
                        "those folders manually.";
    }
    permanent = unique(permanent);
    if (!permanent.isEmpty())
        sections << "There is no Trash" + QString(permanent.size() == 1 ? " on that drive, so " : " on those drives, so ") +
                        permanent.join(", ") +
                        (permanent.size() == 1 ? " was deleted permanently." : " were deleted permanently.");
    notTrashed = unique(notTrashed);
    if (!notTrashed.isEmpty())
        sections << "There is no Trash" +
                        QString(notTrashed.size() == 1 ? " on that drive, so " : " on those drives, so ") +
                        notTrashed.join(", ") +
                        (notTrashed.size() == 1 ? " was not deleted. It can only be deleted permanently."
                                                : " were not deleted. They can only be deleted permanently.");
    if (!failed.isEmpty()) {
        QString s = (failed.size() == 1 ? "Could not delete " : "Could not delete these: ") + failed.join(", ") +
                    ". Some files are in use. If the " + noun + " is open";
        if (!dawWord.isEmpty()) s += " in " + dawWord;
        sections << s + ", close the " + noun + " and try again.";
    }
    // Sent even when `gone` is 0, so a delete that failed throughout is still reported.
    emit conversionsDeleted(gone, sections.join("\n\n"));
}
