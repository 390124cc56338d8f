// The history of conversions: "conversions.tsv", its buckets and folds, the remembered
// report verdicts, the selected conversion, its report text and locating moved files.
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/backend/backend.hpp"
#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_files.hpp"
#include "app/backend/duzeza_history.hpp"
#include "app/state/duzeza_paths.hpp"
#include "app/state/duzeza_queue.hpp"
#include "app/runner/runner_notes.hpp"

namespace {

// Keeps the list of past conversions in step with its file, its rows on screen and the one
// selected row. Loading parses the file, checks which outputs and reports still exist, adds notes
// from older reports and only then fills the model. Folding or flattening changes the rows but not
// the records, so the selection is carried over by record and not by row number. Changes to
// records go to the model first, then to disk, and then signals tell the interface. The text of
// the selected report is cached under a key that changes with each new selection.
QString qs(const std::string& s) { return QString::fromStdString(s); }
// Separates a record's summary from the note added to it when the history is loaded. Its presence
// also marks a summary that already has its note, so none is added twice.
const QChar UNIT(0x1f);

// A folder at the path does not count as the file.
bool file_there(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

// The text after the first ": ", or the whole text when it has none.
QString after_colon(const QString& problem) {
    // Cuts at the first ": " only, so "a: b: c" gives "b: c".
    const int at = problem.indexOf(": ");
    return at < 0 ? problem : problem.mid(at + 2);
}

QString first_upper(QString s) {
    if (!s.isEmpty()) s[0] = s[0].toUpper();
    return s;
}

// The leading decimal number of a text: leading white space and a sign allowed, 0 for none.
int leading_number(const std::string& s) { return std::atoi(s.c_str()); }

}  // namespace

// --- Remembered verdicts and reading reports ------------------------------------------------

SeededReport Backend::parseReportText(const std::string& text, std::string* sourceStem) {
    // Walks the text line by line and fills in the counts, then collects the notes in a second
    // pass. The result is marked as parsed whatever the text holds; counts whose lines are missing
    // keep their defaults.
    SeededReport r;
    r.parsed = true;
    r.text = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    std::string stem;
    bool look = false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nl = text.find('\n', start);
        // The last line may lack a newline: nl is then npos, the rest of the text is taken and the
        // loop ends below. An empty text is handled as one empty line.
        const std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (line.rfind("source   ", 0) == 0) {
            // The label "source" with its three spaces is 9 characters long, so the value starts
            // at index 9.
            std::string value = line.substr(9);
            stem = duzeza::ascii_lower(duzeza::path_stem(value));
            while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
            const duzeza::Daw* d = duzeza::daw_of_file(value);
            // Set only when the source file belongs to a known DAW other than protools. It is
            // handed to report_look_notes after the loop, so the source line has to be read first.
            r.joinNotes = d && std::string(d->id) != "protools";
        } else if (!look && duzeza::report_tracks_line(line)) {
            // Lines met while look is set are not taken for the track count, so an indented note
            // that resembles a track line cannot overwrite it.
            r.tracks = leading_number(line);
        } else if (duzeza::report_instances_line(line)) {
            // Two numbers are read from one line: the first one in it, and the one right after
            // "found, ", which is 7 characters long. A line such as "12 instances found, 9 with
            // settings" would give 12 and 9. A number that is missing leaves its field as it was.
            const std::size_t digit = line.find_first_of("0123456789");
            if (digit != std::string::npos) r.plugins = leading_number(line.substr(digit));
            const std::size_t found = line.find("found, ");
            if (found != std::string::npos) r.pluginsWithSettings = leading_number(line.substr(found + 7));
        } else if (line == "NEEDS A LOOK") {
            look = true;
        } else {
            // The section lasts as long as its lines are indented; a blank line or one that starts
            // at the margin ends it.
            look = look && !line.empty() && line[0] == ' ';
        }
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    // Runs after the loop because it needs joinNotes, which is known only once the source line has
    // been seen.
    for (const std::string& n : duzeza::report_look_notes(text, r.joinNotes)) r.notes << qs(n);
    if (sourceStem) *sourceStem = stem;
    return r;
}

// --- Loading and saving ---------------------------------------------------------------------

void Backend::loadConversions() {
    std::string text;
    // Without a readable file the model and the run number stay as they are.
    if (!duzeza::read_text_file(settings_->dataDir() + "/conversions.tsv", text)) return;
    ConversionList records = duzeza::parse_history(text);
    int highest = 0;
    for (qsizetype k = 0; k < records.size(); ++k) {
        Conversion& c = records[k];
        // Whether the files exist is asked again at each load, since outputs and reports can be
        // moved or deleted between sessions.
        c.exists = file_there(c.output);
        c.reportExists = file_there(c.report);
        highest = std::max(highest, c.runId);
    }
    int qualifying = 0;
    // Goes from the end of the list backwards and stops after 300 matching records, which bounds
    // the number of reports opened at start. Records that do not match cost nothing towards the
    // 300.
    for (qsizetype k = records.size(); k-- > 0 && qualifying < 300;) {
        Conversion& c = records[k];
        // Only converted records with severity 1, an existing report and no note yet are taken.
        // One that already holds the separator had its note added earlier.
        if (c.severity != 1 || !c.ok || c.summary.contains(UNIT) || !c.reportExists) continue;
        // Counted before the report is read, so a report that cannot be opened, or that yields no
        // notes, still uses up one of the 300.
        ++qualifying;
        std::string report;
        if (!duzeza::read_text_file(c.report.toStdString(), report)) continue;
        const SeededReport s = parseReportText(report);
        if (!s.notes.isEmpty()) c.summary += UNIT + seedNoteText(s);
    }
    // The model gets the records last, when their summaries and file flags are complete.
    conversionsModel_.loadAll(records);
    // Problems of the highest stored run count as those of the current run until a new run changes
    // the number; runProblemIds compares against it.
    currentRunId_ = highest;
}

void Backend::saveConversions() {
    const bool ok = duzeza::replace_text_file(settings_->dataDir() + "/conversions.tsv",
                                              duzeza::history_text(conversionsModel_.conversions));
    // A success clears the flag, so a later failure is announced again.
    if (ok) {
        historySaveFailed_ = false;
        return;
    }
    std::fprintf(stderr, "history: could not write %s/conversions.tsv\n", settings_->dataDir().c_str());
    // Each failed write goes to stderr, but the window hears only of the first in a row. This is
    // called after many small changes, and a full disk would otherwise bring up the same notice
    // each time.
    if (historySaveFailed_) return;
    historySaveFailed_ = true;
    emit queueNotice("The history of conversions could not be saved in " +
                     QDir::toNativeSeparators(QString::fromStdString(settings_->dataDir())) +
                     "; it will be saved again at the next change.");
}

void Backend::loadConvFolds() {
    QSet<QString> set;
    // Folds are restored only when there are at least two buckets; otherwise the set stays empty
    // and nothing is hidden. The model's buckets must therefore be filled before this runs.
    if (conversionsModel_.bucketDaws.size() >= 2)
        for (int i = 0; i < duzeza::daw_count(); ++i) {
            const std::string id = duzeza::daw_at(i).id;
            if (settings_->config().get("conversions.bucket." + id, "") == "folded") set.insert(qs(id));
        }
    conversionsModel_.setFolded(set);
}

void Backend::storeConvFolds() {
    for (int i = 0; i < duzeza::daw_count(); ++i) {
        const std::string id = duzeza::daw_at(i).id;
        // Only folded buckets have a key in the settings. An open one has its key erased, which
        // loadConvFolds reads as not folded.
        if (conversionsModel_.folded.contains(qs(id)))
            settings_->config().set("conversions.bucket." + id, "folded");
        else
            settings_->config().erase("conversions.bucket." + id);
    }
}

// --- Buckets, folds and the flat list -------------------------------------------------------

namespace {

// The record a row shows, to find it again after the rows change.
int record_of(const ConversionsModel& m, int row) {
    // The model's rows hold indexes into its records. A row outside the list, such as -1 for no
    // selection, gives -1.
    return row >= 0 && row < static_cast<int>(m.rows.size()) ? m.rows[static_cast<std::size_t>(row)] : -1;
}

}  // namespace

void Backend::applyConvFolds(const QSet<QString>& f) {
    if (f == conversionsModel_.folded) return;
    const int before = selectedConversion_;
    // Taken before setFolded, because afterwards the same row number may show another record. If
    // row 5 shows record 9 and three rows above it are folded away, record 9 is found again at row
    // 2.
    const int record = record_of(conversionsModel_, before);
    conversionsModel_.setFolded(f);
    auto it = std::find(conversionsModel_.rows.begin(), conversionsModel_.rows.end(), record);
    // The selected record now lies in a folded bucket, or nothing was selected. The timer is
    // stopped too, so that it does not fire for a selection that no longer exists.
    if (record < 0 || it == conversionsModel_.rows.end()) {
        selectedConversion_ = -1;
        markReadTimer_.stop();
    } else {
        selectedConversion_ = static_cast<int>(it - conversionsModel_.rows.begin());
    }
    // The anchor is a row number in the old layout and would point at a different conversion now.
    selectAnchors_[1] = -1;
    settings_->saveConfig();
    emit conversionsChanged();
    // Sent only when the row number changed, so a fold below the selection does not announce a new
    // one.
    if (selectedConversion_ != before) emit selectionChanged();
}

void Backend::setConvBucketFolded(const QString& daw, bool folded) {
    // While a filter is set or the list is flat, folds cannot be changed; convBuckets reports the
    // same condition as canFold.
    if (!conversionsModel_.filter().isEmpty() || conversionsModel_.flat) return;
    QSet<QString> set = conversionsModel_.folded;
    if (folded)
        set.insert(daw);
    else
        set.remove(daw);
    // The change is made on a copy, since applyConvFolds compares the new set with the model's and
    // does nothing when they are equal.
    applyConvFolds(set);
}

void Backend::setAllConvBucketsFolded(bool folded) {
    if (!conversionsModel_.filter().isEmpty() || conversionsModel_.flat) return;
    QSet<QString> set;
    if (folded)
        for (const QString& d : conversionsModel_.bucketDaws) set.insert(d);
    applyConvFolds(set);
}

bool Backend::convFlat() const { return conversionsModel_.flat; }

void Backend::setConvFlat(bool v) {
    if (v == conversionsModel_.flat) return;
    const int before = selectedConversion_;
    // As with folding, the record is noted before the rebuild and looked up afterwards, so the
    // same conversion stays selected where it is still shown.
    const int record = record_of(conversionsModel_, before);
    conversionsModel_.flat = v;
    // The flag is held both here and in the model; the two are set together and have to stay
    // equal.
    convFlat_ = v;
    conversionsModel_.rebuild_(false);
    auto it = std::find(conversionsModel_.rows.begin(), conversionsModel_.rows.end(), record);
    if (record < 0 || it == conversionsModel_.rows.end()) {
        selectedConversion_ = -1;
        markReadTimer_.stop();
    } else {
        selectedConversion_ = static_cast<int>(it - conversionsModel_.rows.begin());
    }
    selectAnchors_[1] = -1;
    settings_->saveConfig();
    emit conversionsChanged();
    if (selectedConversion_ != before) emit selectionChanged();
}

QVariantList Backend::convBuckets() const {
    QVariantList out;
    const bool canFold = conversionsModel_.filter().isEmpty() && !conversionsModel_.flat;
    bool first = true;
    for (const QString& d : conversionsModel_.bucketDaws) {
        const int count = conversionsModel_.bucketCounts.value(d, 0);
        QVariantMap m;
        m["daw"] = d;
        m["count"] = count;
        // dawNoun is not a const member, hence the cast. The count goes along so that the noun can
        // fit the number.
        m["noun"] = const_cast<Backend*>(this)->dawNoun(d, count);
        // With a filter or in the flat list a bucket is reported as open even if its fold is
        // remembered; the fold shows again once the filter is cleared.
        m["folded"] = canFold && conversionsModel_.folded.contains(d);
        m["canFold"] = canFold;
        m["leads"] = first;
        first = false;
        out << m;
    }
    return out;
}

QStringList Backend::convTailBuckets() const { return conversionsModel_.tailBuckets; }
int Backend::conversionMatchCount() const { return conversionsModel_.matchCount; }
int Backend::unreadCount() const { return conversionsModel_.unreadCount(); }
bool Backend::conversionMarked(int i) { return conversionsModel_.marked(i); }

QString Backend::selectedSourceDaw() const {
    const Conversion* c = conversionsModel_.at(selectedConversion_);
    return c ? ConversionsModel::sourceDaw(*c) : QString();
}

QString Backend::selectedDestDaw() const {
    const Conversion* c = conversionsModel_.at(selectedConversion_);
    return c ? ConversionsModel::destDaw(*c) : QString();
}

QVariantList Backend::convSiblings() {
    QVariantList out;
    const Conversion* sel = conversionsModel_.at(selectedConversion_);
    // Gathers the visible conversions made from the same source as the selected one, one entry for
    // each destination DAW. Without a selection or a source path there is nothing to compare.
    if (!sel || sel->source.isEmpty()) return out;
    // Separators and letter case are evened out, so the same file still matches when its path was
    // recorded in two spellings.
    const QString key = QDir::fromNativeSeparators(sel->source).toLower();
    QStringList ids;
    for (int r = 0; r < static_cast<int>(conversionsModel_.rows.size()); ++r) {
        const Conversion* c = conversionsModel_.at(r);
        if (QDir::fromNativeSeparators(c->source).toLower() != key) continue;
        const QString daw = ConversionsModel::destDaw(*c);
        if (daw.isEmpty()) continue;
        QVariantMap m;
        m["daw"] = daw;
        m["row"] = r;
        m["selected"] = r == selectedConversion_;
        // A failure outranks a warning: severity 2 or a record that did not convert is "failed",
        // then severity 1 is "look", and the rest is "ok".
        m["status"] = c->severity == 2 || !c->ok ? "failed" : c->severity == 1 ? "look" : "ok";
        const int at = static_cast<int>(ids.indexOf(daw));
        // The first row for a DAW sets its place in the list. Only the selected row may replace
        // it: with rows 2 and 5 going to the same DAW and row 5 selected, the entry keeps the
        // place of row 2 but describes row 5.
        if (at < 0) {
            ids << daw;
            out << m;
        } else if (r == selectedConversion_) {
            out[at] = m;
        }
    }
    return out;
}

QString Backend::defaultDestDaw() {
    std::vector<std::string> s = duzeza::sources(false);
    // Takes the first destination of the first source; if either list is empty, so is the result.
    if (s.empty()) return {};
    std::vector<std::string> d = duzeza::destinations_for(s.front(), false);
    return d.empty() ? QString() : qs(d.front());
}

QString Backend::dawFileFilter(const QString& id) {
    const duzeza::Daw* d = duzeza::daw_by_id(id.toStdString());
    // An unknown id gives an empty filter and not one that matches all files.
    if (!d) return {};
    QStringList exts;
    for (const QString& e : QString::fromUtf8(d->exts).split(' ', Qt::SkipEmptyParts)) exts << "*" + e;
    return QString::fromUtf8(d->name) + " " + QString::fromUtf8(d->nouns) + " (" + exts.join(' ') + ")";
}

// --- The selected conversion ----------------------------------------------------------------

int Backend::conversionCount() const { return static_cast<int>(conversionsModel_.rows.size()); }
int Backend::selectedConversion() const { return selectedConversion_; }

void Backend::setSelectedConversion(int v) {
    if (v == selectedConversion_) return;
    // Any negative value means no selection and is stored as -1.
    if (v < 0) {
        selectedConversion_ = -1;
        markReadTimer_.stop();
        emit selectionChanged();
        return;
    }
    // A row past the end is ignored and the present selection stays.
    if (v >= static_cast<int>(conversionsModel_.rows.size()) || conversionsModel_.conversions.isEmpty()) return;
    selectedConversion_ = v;
    // Part of the cache key in selectedReportText. Raised before the signal, so bindings that
    // react to it read the report from disk again, even when a row is selected a second time.
    ++selectionTurn_;
    // The row's files are looked up again before the signal goes out, so the interface sees their
    // present state.
    conversionsModel_.restat(v);
    markReadTimer_.start();
    emit selectionChanged();
}

void Backend::markSelectedRead() {
    conversionsModel_.markRead(selectedConversion_);
    saveConversions();
    emit conversionsChanged();
}

void Backend::markAllRead() {
    // When nothing was unread, the file is not rewritten and no signal is sent.
    if (conversionsModel_.markAllRead() <= 0) return;
    saveConversions();
    emit conversionsChanged();
}

namespace {
// Has to outlive the calls, because the macro below binds a reference to it when there is no
// selection.
const Conversion empty_conversion{};
// A report above this size is named and revealed, not read into the window.
constexpr qint64 kMaxShownReport = 8LL * 1024 * 1024;
}

// Gives the getters below a record in any case: the selected one, or an empty one whose texts are
// empty. Getters that answer true or false test the pointer themselves.
#define SELECTED_OR_EMPTY()                                              \
    const Conversion* sel = conversionsModel_.at(selectedConversion_);   \
    const Conversion& c = sel ? *sel : empty_conversion

QString Backend::selectedReportTitle() const {
    SELECTED_OR_EMPTY();
    return c.name;
}
QString Backend::selectedOutput() const {
    SELECTED_OR_EMPTY();
    return c.output;
}
QString Backend::selectedReportPath() const {
    SELECTED_OR_EMPTY();
    return c.report;
}
QString Backend::selectedSource() const {
    SELECTED_OR_EMPTY();
    return c.source;
}
bool Backend::selectedExists() const {
    const Conversion* sel = conversionsModel_.at(selectedConversion_);
    return sel && sel->exists;
}
bool Backend::selectedReportExists() const {
    const Conversion* sel = conversionsModel_.at(selectedConversion_);
    return sel && sel->reportExists;
}
bool Backend::selectedSourceExists() const {
    const Conversion* sel = conversionsModel_.at(selectedConversion_);
    // Asked from the disk at each call, whereas the output and the report use flags stored in the
    // record.
    return sel && file_there(sel->source);
}
bool Backend::selectedConverted() const {
    const Conversion* sel = conversionsModel_.at(selectedConversion_);
    return sel && sel->ok;
}
QString Backend::selectedProblem() const {
    SELECTED_OR_EMPTY();
    return c.problem;
}
QString Backend::selectedProblemSent() const {
    SELECTED_OR_EMPTY();
    return c.problemSent;
}
QString Backend::selectedProblemId() const {
    SELECTED_OR_EMPTY();
    return c.problemId;
}
QString Backend::selectedReportText() const {
    const Conversion* c = conversionsModel_.at(selectedConversion_);
    if (!c) return {};
    const QChar sep(0x1f);
    // The text is built again only when the selection turn, the record, the report's path or its
    // existence changes. A report rewritten on disk while it stays selected is therefore shown in
    // its old form until the row is selected anew.
    const QString key = QString::number(selectionTurn_) + sep + ConversionsModel::keyOf(*c) + sep + c->report + sep +
                        (c->reportExists ? "1" : "0");
    if (key != reportCacheKey_) {
        reportCache_ = reportTextFor(c);
        reportCacheKey_ = key;
    }
    return reportCache_;
}

#undef SELECTED_OR_EMPTY

QString Backend::attachReportTitle() const {
    const std::vector<int> marks = conversionsModel_.markedRows();
    // A single marked row wins over the selection. With several marks there is no one title to
    // give, so the result is empty; with none the selected conversion is used.
    if (marks.size() == 1) {
        const Conversion* c = conversionsModel_.at(marks.front());
        return c ? c->name : QString();
    }
    if (!marks.empty()) return {};
    const Conversion* c = conversionsModel_.at(selectedConversion_);
    return c ? c->name : QString();
}

QStringList Backend::runProblemIds() {
    QStringList out;
    // Goes through the records and not the rows, so problems in folded buckets or hidden by a
    // filter are included. Those already sent are left out.
    for (const Conversion& c : std::as_const(conversionsModel_.conversions))
        if (c.runId == currentRunId_ && !c.problem.isEmpty() && c.problemSent.isEmpty()) out << c.problemId;
    return out;
}

QString Backend::reportTextFor(const Conversion* c) const {
    if (!c) return {};
    auto* self = const_cast<Backend*>(this);
    const QString srcNoun = self->dawNoun(ConversionsModel::sourceDaw(*c), 1);
    const QString destNoun = self->dawNoun(ConversionsModel::destDaw(*c), 1);
    if (c->ok) {
        // Three sources are tried in turn for a converted file: the report on disk, then the text
        // seeded for its source, then a hint on how to find the report.
        if (c->reportExists && !c->report.isEmpty()) {
            // The size is checked before the file is opened, so a huge report never gets into
            // memory. Exactly 8388608 bytes is still shown.
            if (QFileInfo(c->report).size() > kMaxShownReport)
                return "This report is larger than 8 MB, too large to show here. Use Reveal report to open it in a "
                       "text editor.\n\n" + QDir::toNativeSeparators(c->report) + "\n";
            QFile f(c->report);
            if (f.open(QIODevice::ReadOnly)) return QString::fromUtf8(f.readAll());
        }
        const SeededReport s = seeded(c->source.toStdString());
        if (s.parsed) return s.text;
        return "No report was found for this conversion.\n\nThe report is saved next to the " + destNoun +
               " as <name>-quorvel-report.txt. If the report was moved, use Find the report\u2026 to locate the file.";
    }
    QString t = "This " + srcNoun + " did not convert.\n\n";
    if (!c->problem.isEmpty()) t += "What happened:  " + after_colon(c->problem) + "\n";
    if (!c->problemStage.isEmpty()) t += "While:          " + c->problemStage + "\n";
    // Padded to 16 characters, the width of "What happened:  " above, so the values line up in one
    // column.
    t += (first_upper(srcNoun) + ":").leftJustified(16, ' ') + QDir::toNativeSeparators(c->source) + "\n\n";
    t += "The " + srcNoun + " is still in the queue. Send a problem report to have the problem fixed.\n";
    return t;
}

// --- Revealing and locating -----------------------------------------------------------------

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
        QProcess::startDetached(QStringLiteral("open"), {QStringLiteral("-R"), p});
#else
        // Without a file manager call that selects an item, its folder is opened.
        show(QFileInfo(p).isDir() ? p : QFileInfo(p).absolutePath());
#endif
        return;
    }
    // Starts at the missing item's parent and climbs until a folder exists, for at most 17 levels.
    QString folder = QFileInfo(p).absolutePath();
    for (int tries = 0; tries < 17; ++tries) {
        if (QFileInfo(folder).isDir()) {
            show(folder);
            return;
        }
        const QString up = QFileInfo(folder).absolutePath();
        // At the root the parent is the folder itself, and climbing further would only repeat the
        // test.
        if (up == folder) return;
        folder = up;
    }
}

void Backend::relocateSelected(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) return;
    const Conversion* sel = conversionsModel_.at(selectedConversion_);
    if (!sel) return;
    const QString want = ConversionsModel::destDaw(*sel);
    const duzeza::Daw* got = duzeza::daw_of_file(path.toStdString());
    // The picked file must belong to the DAW the conversion was made for; otherwise the record is
    // left alone and a notice says why. When the record names no destination DAW, any file is
    // accepted.
    if (!want.isEmpty() && (!got || QString::fromUtf8(got->id) != want)) {
        emit conversionNotice(QFileInfo(path).fileName() + " is not a " + dawName(want) + " " + dawNoun(want, 1) +
                              ", so the conversion still points where it did.");
        return;
    }
    // The output and its folder are changed together, so both point to the same place.
    conversionsModel_.relocate(selectedConversion_, QDir::toNativeSeparators(path),
                               QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
    saveConversions();
    emit conversionsChanged();
    emit selectionChanged();
}

void Backend::relocateSelectedReport(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) return;
    // Raised so that the cached text is dropped even when the same path is picked again, for
    // example after the report was restored there.
    ++selectionTurn_;
    conversionsModel_.relocateReport(selectedConversion_, QDir::toNativeSeparators(path));
    saveConversions();
    emit conversionsChanged();
    emit selectionChanged();
}
