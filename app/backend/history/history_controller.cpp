// The history of conversions: "conversions.tsv", its buckets and folds, reading reports, the
// selected conversion, its report text, locating moved files, marks, problem ids, the undo
// step's part and the trash.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "app/backend/history/history_controller.hpp"
#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_files.hpp"
#include "app/backend/history/duzeza_history.hpp"
#include "app/state/duzeza_paths.hpp"
#include "app/state/duzeza_queue.hpp"
#include "app/runner/runner_notes.hpp"

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
// Separates a conversion's summary from the report notes appended to it.
const QChar UNIT(0x1f);

bool file_there(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

// The text after the first ": ", or the whole text when it has none.
QString after_colon(const QString& problem) {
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

// --- Reading reports ------------------------------------------------------------------------

SeededReport HistoryController::parseReportText(const std::string& text, std::string* sourceStem) {
    SeededReport r;
    r.parsed = true;
    r.text = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    std::string stem;
    bool look = false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nl = text.find('\n', start);
        const std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (line.rfind("source   ", 0) == 0) {
            std::string value = line.substr(9);
            // The prefix is nine characters long, so the rest of the line is the path. Trailing
            // blanks and a carriage return are taken off before the DAW is looked up, as they
            // would otherwise count as part of the extension.
            stem = duzeza::ascii_lower(duzeza::path_stem(value));
            while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
            const duzeza::Daw* d = duzeza::daw_of_file(value);
            r.joinNotes = d && std::string(d->id) != "protools";
        } else if (!look && duzeza::report_tracks_line(line)) {
            r.tracks = leading_number(line);
        } else if (duzeza::report_instances_line(line)) {
            // The number need not open the line, so reading starts at the first digit.
            const std::size_t digit = line.find_first_of("0123456789");
            if (digit != std::string::npos) r.plugins = leading_number(line.substr(digit));
            const std::size_t found = line.find("found, ");
            // The 7 is the length of "found, ": in "found, 12 with settings" the number is read
            // from the 12.
            if (found != std::string::npos) r.pluginsWithSettings = leading_number(line.substr(found + 7));
        } else if (line == "NEEDS A LOOK") {
            look = true;
        } else {
            // The look section lasts as long as its lines are indented; an empty line or one that
            // starts at the margin ends it.
            look = look && !line.empty() && line[0] == ' ';
        }
        // Checked after the line has been handled, so a last line without a line break still
        // counts.
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    for (const std::string& n : duzeza::report_look_notes(text, r.joinNotes)) r.notes << qs(n);
    if (sourceStem) *sourceStem = stem;
    return r;
}

// --- Loading and saving ---------------------------------------------------------------------

void HistoryController::loadConversions() {
    std::string text;
    if (!duzeza::read_text_file(config_->dataDir() + "/conversions.tsv", text)) return;
    ConversionList records = duzeza::parse_history(text);
    int highest = 0;
    for (qsizetype k = 0; k < records.size(); ++k) {
        Conversion& c = records[k];
        c.exists = file_there(c.output);
        c.reportExists = file_there(c.report);
        highest = std::max(highest, c.runId);
    }
    int qualifying = 0;
    for (qsizetype k = records.size(); k-- > 0 && qualifying < 300;) {
        Conversion& c = records[k];
        // Only a successful conversion with severity 1 and an existing report is read. A separator
        // in the summary shows that its notes are already there; since the summary is saved with
        // them, a later load can skip that report.
        if (c.severity != 1 || !c.ok || c.summary.contains(UNIT) || !c.reportExists) continue;
        // Counted before the read, so a report that cannot be opened also uses up one of the 300.
        // The limit keeps a long history from slowing the start with file reads.
        ++qualifying;
        std::string report;
        if (!duzeza::read_text_file(c.report.toStdString(), report)) continue;
        const SeededReport s = parseReportText(report);
        if (!s.notes.isEmpty()) c.summary += UNIT + seedNoteText(s);
    }
    model_.loadAll(records);
    currentRunId_ = highest;
}

// Writes the whole history anew. The user is told only of the first failure in a row; a success
// resets the flag, so a later failure is announced again. The records stay in memory either way.
void HistoryController::saveConversions() {
    const bool ok = duzeza::replace_text_file(config_->dataDir() + "/conversions.tsv",
                                              duzeza::history_text(model_.conversions));
    if (ok) {
        historySaveFailed_ = false;
        return;
    }
    const std::string dataDir = config_->dataDir();
    std::fprintf(stderr, "history: could not write %s/conversions.tsv\n", dataDir.c_str());
    if (historySaveFailed_) return;
    historySaveFailed_ = true;
    queue_->showQueueNotice("The history of conversions could not be saved in " +
                       QDir::toNativeSeparators(QString::fromStdString(dataDir)) +
                       "; it will be saved again at the next change.");
}

// Needs the conversions loaded first, because bucketDaws comes from the model's layout. With fewer
// than two buckets nothing is folded, so a single bucket starts open whatever the config says.
void HistoryController::loadConvFolds() {
    QSet<QString> set;
    const duzeza::Config& config = config_->config();
    if (model_.bucketDaws.size() >= 2)
        for (int i = 0; i < duzeza::daw_count(); ++i) {
            const std::string id = duzeza::daw_at(i).id;
            if (config.get("conversions.bucket." + id, "") == "folded") set.insert(qs(id));
        }
    model_.setFolded(set);
}

// Stores folded buckets only and erases the key of the others, as an absent key already reads as
// open in loadConvFolds. It does not ask for the config to be saved.
void HistoryController::storeConvFolds() {
    duzeza::Config& config = config_->config();
    for (int i = 0; i < duzeza::daw_count(); ++i) {
        const std::string id = duzeza::daw_at(i).id;
        if (model_.folded.contains(qs(id)))
            config.set("conversions.bucket." + id, "folded");
        else
            config.erase("conversions.bucket." + id);
    }
}

// --- Buckets, folds and the flat list -------------------------------------------------------

namespace {

// The record a row shows, to find it again after the rows change.
int record_of(const ConversionsModel& m, int row) {
    return row >= 0 && row < static_cast<int>(m.rows.size()) ? m.rows[static_cast<std::size_t>(row)] : -1;
}

}  // namespace

void HistoryController::applyConvFolds(const QSet<QString>& f) {
    if (f == model_.folded) return;
    const int before = selectedConversion_;
    // The record must be noted before setFolded, because afterwards the same row number can belong
    // to another record.
    const int record = record_of(model_, before);
    model_.setFolded(f);
    regrouped(before, record);
}

void HistoryController::setConvBucketFolded(const QString& daw, bool folded) {
    // Folds have no effect under a filter or in the flat list, so a request to change them there
    // is ignored rather than stored unseen.
    if (!model_.filter().isEmpty() || model_.flat) return;
    QSet<QString> set = model_.folded;
    if (folded)
        set.insert(daw);
    else
        set.remove(daw);
    applyConvFolds(set);
}

void HistoryController::setAllConvBucketsFolded(bool folded) {
    if (!model_.filter().isEmpty() || model_.flat) return;
    // Opening all buckets is simply the empty set. Folding takes the buckets that have matching
    // records now.
    QSet<QString> set;
    if (folded)
        for (const QString& d : model_.bucketDaws) set.insert(d);
    applyConvFolds(set);
}

bool HistoryController::convFlat() const { return model_.flat; }

// Switches between the grouped and the flat list. The model's flag has to be set before the
// rebuild, which reads it. The marks are dropped, while the selection follows its record to its
// new row.
void HistoryController::setConvFlat(bool v) {
    if (v == model_.flat) return;
    const int before = selectedConversion_;
    const int record = record_of(model_, before);
    model_.flat = v;
    convFlat_ = v;
    model_.rebuild_(false);
    regrouped(before, record);
}

// Called after the rows have been rearranged, with the old row and the record it showed. If that
// record has no row now, for example inside a folded bucket, the selection is cleared and the
// pending read timer stopped. The queue's conversion anchor is dropped as well, since row numbers
// have moved.
void HistoryController::regrouped(int before, int record) {
    auto it = std::find(model_.rows.begin(), model_.rows.end(), record);
    if (record < 0 || it == model_.rows.end()) {
        selectedConversion_ = -1;
        markReadTimer_.stop();
    } else {
        selectedConversion_ = static_cast<int>(it - model_.rows.begin());
    }
    queue_->dropConversionAnchor();
    config_->saveConfig();
    emit conversionsChanged();
    if (selectedConversion_ != before) emit selectionChanged();
}

// Describes the buckets in catalogue order, folded ones included, as these have a heading but no
// rows. Under a filter or in the flat list `folded` and `canFold` are both false, matching what
// the layout does.
QVariantList HistoryController::convBuckets() const {
    QVariantList out;
    const bool canFold = model_.filter().isEmpty() && !model_.flat;
    bool first = true;
    for (const QString& d : model_.bucketDaws) {
        const int count = model_.bucketCounts.value(d, 0);
        QVariantMap m;
        m["daw"] = d;
        m["count"] = count;
        m["noun"] = host_->dawNoun(d, count);
        m["folded"] = canFold && model_.folded.contains(d);
        m["canFold"] = canFold;
        m["leads"] = first;
        first = false;
        out << m;
    }
    return out;
}

QStringList HistoryController::convTailBuckets() const { return model_.tailBuckets; }
int HistoryController::conversionMatchCount() const { return model_.matchCount; }
int HistoryController::unreadCount() const { return model_.unreadCount(); }
bool HistoryController::conversionMarked(int i) { return model_.marked(i); }

QString HistoryController::selectedSourceDaw() const {
    const Conversion* c = model_.at(selectedConversion_);
    return c ? ConversionsModel::sourceDaw(*c) : QString();
}

QString HistoryController::selectedDestDaw() const {
    const Conversion* c = model_.at(selectedConversion_);
    return c ? ConversionsModel::destDaw(*c) : QString();
}

// Lists the shown conversions of the same source file, one for each destination DAW. Paths are
// compared with uniform separators and in lower case. Folded or filtered records are not found,
// because only the rows are searched.
QVariantList HistoryController::convSiblings() {
    QVariantList out;
    const Conversion* sel = model_.at(selectedConversion_);
    if (!sel || sel->source.isEmpty()) return out;
    const QString key = QDir::fromNativeSeparators(sel->source).toLower();
    QStringList ids;
    for (int r = 0; r < static_cast<int>(model_.rows.size()); ++r) {
        const Conversion* c = model_.at(r);
        if (QDir::fromNativeSeparators(c->source).toLower() != key) continue;
        const QString daw = ConversionsModel::destDaw(*c);
        if (daw.isEmpty()) continue;
        QVariantMap m;
        m["daw"] = daw;
        m["row"] = r;
        m["selected"] = r == selectedConversion_;
        // Failure outweighs the severity: a conversion that is not ok is "failed" even with
        // severity 1, and severity 2 is "failed" even if ok is set.
        m["status"] = c->severity == 2 || !c->ok ? "failed" : c->severity == 1 ? "look" : "ok";
        const int at = static_cast<int>(ids.indexOf(daw));
        if (at < 0) {
            ids << daw;
            out << m;
        } else if (r == selectedConversion_) {
            // The first row for a destination stays, unless the selected conversion is a later one
            // for the same DAW; then that one takes its place, so the selection is always among
            // the entries.
            out[at] = m;
        }
    }
    return out;
}

// --- The selected conversion ----------------------------------------------------------------

int HistoryController::conversionCount() const { return static_cast<int>(model_.rows.size()); }
int HistoryController::selectedConversion() const { return selectedConversion_; }

// A negative row clears the selection, and a row past the end is ignored. The file states are
// refreshed before selectionChanged goes out, so receivers read current values.
void HistoryController::setSelectedConversion(int v) {
    if (v == selectedConversion_) return;
    if (v < 0) {
        selectedConversion_ = -1;
        markReadTimer_.stop();
        emit selectionChanged();
        return;
    }
    if (v >= static_cast<int>(model_.rows.size()) || model_.conversions.isEmpty()) return;
    selectedConversion_ = v;
    // Part of the report cache key, so choosing a conversion again reads its report from disk
    // again.
    ++selectionTurn_;
    model_.restat(v);
    // With an interval of 0 the record is marked read once control is back in the event loop, not
    // inside this call. Clearing the selection before then stops it.
    markReadTimer_.start();
    emit selectionChanged();
}

void HistoryController::markSelectedRead() {
    model_.markRead(selectedConversion_);
    saveConversions();
    emit conversionsChanged();
}

void HistoryController::markAllRead() {
    if (model_.markAllRead() <= 0) return;
    saveConversions();
    emit conversionsChanged();
}

namespace {
// Lets the getters below return a reference's fields when nothing is selected, without a null
// check in each.
const Conversion empty_conversion{};
// A report above this size is named and revealed, not read into the window.
constexpr qint64 kMaxShownReport = 8LL * 1024 * 1024;
}

// Declares `sel` and `c` in the calling method. The reference goes into the history list, so it is
// good only until the list changes.
#define SELECTED_OR_EMPTY()                                              \
    const Conversion* sel = model_.at(selectedConversion_);   \
    const Conversion& c = sel ? *sel : empty_conversion

QString HistoryController::selectedReportTitle() const {
    SELECTED_OR_EMPTY();
    return c.name;
}
QString HistoryController::selectedOutput() const {
    SELECTED_OR_EMPTY();
    return c.output;
}
QString HistoryController::selectedReportPath() const {
    SELECTED_OR_EMPTY();
    return c.report;
}
QString HistoryController::selectedSource() const {
    SELECTED_OR_EMPTY();
    return c.source;
}
bool HistoryController::selectedExists() const {
    const Conversion* sel = model_.at(selectedConversion_);
    return sel && sel->exists;
}
bool HistoryController::selectedReportExists() const {
    const Conversion* sel = model_.at(selectedConversion_);
    return sel && sel->reportExists;
}
// Looks at the disk on each call, unlike the output and the report, whose state is stored in the
// record.
bool HistoryController::selectedSourceExists() const {
    const Conversion* sel = model_.at(selectedConversion_);
    return sel && file_there(sel->source);
}
bool HistoryController::selectedConverted() const {
    const Conversion* sel = model_.at(selectedConversion_);
    return sel && sel->ok;
}
QString HistoryController::selectedProblem() const {
    SELECTED_OR_EMPTY();
    return c.problem;
}
QString HistoryController::selectedProblemSent() const {
    SELECTED_OR_EMPTY();
    return c.problemSent;
}
QString HistoryController::selectedProblemId() const {
    SELECTED_OR_EMPTY();
    return c.problemId;
}
// The text is kept until its key changes, so repeated reads of the property do not open the file
// each time. The key covers the selection turn, the record, the report's path and whether it
// exists; a report rewritten in place shows up after the next selection.
QString HistoryController::selectedReportText() const {
    const Conversion* c = model_.at(selectedConversion_);
    if (!c) return {};
    const QChar sep(0x1f);
    const QString key = QString::number(selectionTurn_) + sep + ConversionsModel::keyOf(*c) + sep + c->report + sep +
                        (c->reportExists ? "1" : "0");
    if (key != reportCacheKey_) {
        reportCache_ = reportTextFor(c);
        reportCacheKey_ = key;
    }
    return reportCache_;
}

#undef SELECTED_OR_EMPTY

// Follows the same choice as attachedConversions(): marks come before the selection. With several
// marks no single name fits, so the title is empty.
QString HistoryController::attachReportTitle() const {
    const std::vector<int> marks = model_.markedRows();
    if (marks.size() == 1) {
        const Conversion* c = model_.at(marks.front());
        return c ? c->name : QString();
    }
    if (!marks.empty()) return {};
    const Conversion* c = model_.at(selectedConversion_);
    return c ? c->name : QString();
}

// Gives the problems of the current run that have not been sent; markProblemsSent() sets the date
// that takes them off this list.
QStringList HistoryController::runProblemIds() {
    QStringList out;
    for (const Conversion& c : std::as_const(model_.conversions))
        if (c.runId == currentRunId_ && !c.problem.isEmpty() && c.problemSent.isEmpty()) out << c.problemId;
    return out;
}

// For a successful conversion the report file comes first, then a report the runner's side holds
// for the source, and last a hint on how to find it. A failed one gets a text composed from its
// problem fields.
QString HistoryController::reportTextFor(const Conversion* c) const {
    if (!c) return {};
    const QString srcNoun = host_->dawNoun(ConversionsModel::sourceDaw(*c), 1);
    const QString destNoun = host_->dawNoun(ConversionsModel::destDaw(*c), 1);
    if (c->ok) {
        if (c->reportExists && !c->report.isEmpty()) {
            // The size is checked before the file is opened, so an oversized report is never read
            // into memory.
            if (QFileInfo(c->report).size() > kMaxShownReport)
                return "This report is larger than 8 MiB, too large to show here. Use Reveal report to open it in a "
                       "text editor.\n\n" + QDir::toNativeSeparators(c->report) + "\n";
            QFile f(c->report);
            if (f.open(QIODevice::ReadOnly)) return QString::fromUtf8(f.readAll());
        }
        const SeededReport s = runs_->seeded(c->source.toStdString());
        if (s.parsed) return s.text;
        return "No report was found for this conversion.\n\nThe report is saved next to the " + destNoun +
               " as <name>-quorvel-report.txt. If the report was moved, use Find the report\u2026 to locate the file.";
    }
    QString t = "This " + srcNoun + " did not convert.\n\n";
    if (!c->problem.isEmpty()) t += "What happened:  " + after_colon(c->problem) + "\n";
    if (!c->problemStage.isEmpty()) t += "While:          " + c->problemStage + "\n";
    // Padding to 16 characters lines the path up with the two labels above, which are 16
    // characters long with their blanks. A longer noun is not cut.
    t += (first_upper(srcNoun) + ":").leftJustified(16, ' ') + QDir::toNativeSeparators(c->source) + "\n\n";
    t += "The " + srcNoun + " is still in the queue. Send a problem report to have the problem fixed.\n";
    return t;
}

// --- Locating moved files -------------------------------------------------------------------

void HistoryController::relocateSelected(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) return;
    const Conversion* sel = model_.at(selectedConversion_);
    if (!sel) return;
    const QString want = ConversionsModel::destDaw(*sel);
    const duzeza::Daw* got = duzeza::daw_of_file(path.toStdString());
    // The new file must belong to the destination DAW the record had before. If no destination is
    // known, any existing file is accepted.
    if (!want.isEmpty() && (!got || QString::fromUtf8(got->id) != want)) {
        host_->showConversionNotice(QFileInfo(path).fileName() + " is not a " + host_->dawName(want) + " " +
                                host_->dawNoun(want, 1) + ", so the conversion still points where it did.");
        return;
    }
    model_.relocate(selectedConversion_, QDir::toNativeSeparators(path),
                               QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
    saveConversions();
    emit conversionsChanged();
    emit selectionChanged();
}

void HistoryController::relocateSelectedReport(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) return;
    // The new turn changes the cache key even if the same path is chosen again, so the text is
    // read afresh.
    ++selectionTurn_;
    model_.relocateReport(selectedConversion_, QDir::toNativeSeparators(path));
    saveConversions();
    emit conversionsChanged();
    emit selectionChanged();
}

// --- Construction, counts and the runner's side ---------------------------------------------

HistoryController::HistoryController(QObject* parent) : QObject(parent) {
    markReadTimer_.setSingleShot(true);
    markReadTimer_.setInterval(0);
    connect(&markReadTimer_, &QTimer::timeout, this, &HistoryController::markSelectedRead);
    // Each selectionChanged also renews the watch, so code that changes the selected record's
    // paths needs only to emit that signal.
    connect(this, &HistoryController::selectionChanged, this, &HistoryController::watchSelected);
    connect(&selectedWatch_, &QFileSystemWatcher::directoryChanged, this, &HistoryController::selectedFilesMoved);
}

// Watches the folders of the selected conversion's output, report and source. The old folders are
// removed first, so folders of an earlier selection raise no further signals.
void HistoryController::watchSelected() {
    if (!selectedWatch_.directories().isEmpty()) selectedWatch_.removePaths(selectedWatch_.directories());
    const Conversion* sel = model_.at(selectedConversion_);
    if (!sel) return;
    watchedSourceExists_ = file_there(sel->source);
    QStringList folders;
    for (const QString& path : {sel->output, sel->report, sel->source}) {
        if (path.isEmpty()) continue;
        QString dir = QFileInfo(path).absolutePath();
        // A folder that is gone cannot be watched, so the nearest existing one above it is taken:
        // for /a/b/c with b missing, that is /a. The loop ends at the root, whose parent path is
        // itself.
        while (!QFileInfo(dir).isDir()) {
            const QString up = QFileInfo(dir).absolutePath();
            if (up == dir) break;
            dir = up;
        }
        // The folder above too: a folder moved away as a whole changes its parent, not itself.
        for (const QString& d : {dir, QFileInfo(dir).absolutePath()})
            if (QFileInfo(d).isDir() && !folders.contains(d)) folders << d;
    }
    if (!folders.isEmpty()) selectedWatch_.addPaths(folders);
}

// Runs when a watched folder changes, which may concern quite different files. selectionChanged
// goes out only if the output, the report or the source has appeared or vanished.
void HistoryController::selectedFilesMoved() {
    const Conversion* sel = model_.at(selectedConversion_);
    if (!sel) return;
    const bool exists = sel->exists, reportExists = sel->reportExists;
    model_.restat(selectedConversion_);
    // Fetched again because restat may write to the list, and a write can move shared data to a
    // new copy, leaving the old pointer behind.
    sel = model_.at(selectedConversion_);
    if (sel->exists != exists || sel->reportExists != reportExists || file_there(sel->source) != watchedSourceExists_)
        emit selectionChanged();
    else
        watchSelected();  // a folder that came back is watched in place of the one above it
}

HistoryController::~HistoryController() = default;

QObject* HistoryController::conversionsModel() const { return const_cast<ConversionsModel*>(&model_); }

int HistoryController::markedConversionCount() const { return model_.markedCount(); }
bool HistoryController::showAllConversions() const { return model_.showAll(); }
QString HistoryController::conversionFilter() const { return model_.filter(); }
// Counts over all runs and regardless of filter and folds, leaving out only the off-limits
// records.
int HistoryController::totalConversionCount() const {
    int n = 0;
    for (const Conversion& c : model_.conversions)
        if (!model_.offLimits(c)) ++n;
    return n;
}
// Keeps only the addresses, so the four objects must outlive their use here.
void HistoryController::setPeers(ConfigStore& config, HistoryHost& host, HistoryRuns& runs, HistoryQueue& queue) {
    config_ = &config;
    host_ = &host;
    runs_ = &runs;
    queue_ = &queue;
}

// Gives one entry for each record, off-limits ones included; a conversion without an output
// contributes an empty string.
QStringList HistoryController::conversionOutputs() const {
    QStringList out;
    for (const Conversion& c : model_.conversions) out << c.output;
    return out;
}

QString HistoryController::revealTarget() const { return runs_->revealTarget(); }
bool HistoryController::reportBusy() const { return runs_->reportSaving().busy; }
int HistoryController::reportDone() const { return runs_->reportSaving().done; }
int HistoryController::reportTotal() const { return runs_->reportSaving().total; }

void HistoryController::applyStoredFlat(bool flat) {
    if (flat != convFlat_) {
        convFlat_ = flat;
        model_.rebuild_(false);
    }
}

// Adds a record and tries to keep the same conversion selected, since its row number may shift. It
// emits no selection or list signal itself; announce() sends both.
void HistoryController::addConversion(const Conversion& c, bool keepFailed) {
    const Conversion* selected = model_.at(selectedConversion_);
    // Copied before the add, because `selected` points into the list that is about to grow. A
    // failed conversion without an output can be found again only by its problem id, and only with
    // keepFailed.
    const QString keepOut = selected ? selected->output : QString();
    const QString keepId = selected && keepFailed ? selected->problemId : QString();
    model_.add(c);
    if (!keepFailed) saveConversions();
    selectedConversion_ = -1;
    // The first row that matches by output or problem id is taken. With both texts empty the loop
    // does not run, and nothing is selected.
    for (std::size_t k = 0; k < model_.shown().size() && (!keepOut.isEmpty() || !keepId.isEmpty()); ++k) {
        const Conversion* x = model_.at(static_cast<int>(k));
        if (x && ((!keepOut.isEmpty() && x->output == keepOut) || (!keepId.isEmpty() && x->problemId == keepId))) {
            selectedConversion_ = static_cast<int>(k);
            break;
        }
    }
    if (keepFailed) saveConversions();
}

void HistoryController::announce() {
    emit conversionsChanged();
    emit selectionChanged();
}

// The counter keeps two ids apart that are made within the same millisecond.
QString HistoryController::newProblemId() {
    return QString::number(QDateTime::currentMSecsSinceEpoch()) + "-" + QString::number(++problemSeq_);
}

// Unknown ids are skipped, so the result can be shorter than the request, and callers should match
// by "id" rather than by position.
QVariantList HistoryController::problemInfo(const QStringList& ids) {
    QVariantList out;
    for (const QString& id : ids) {
        const Conversion* c = model_.byProblemId(id);
        if (!c) continue;
        const QString src = ConversionsModel::sourceDaw(*c);
        QVariantMap m;
        m["id"] = c->problemId;
        m["name"] = c->name;
        m["detail"] = after_colon(c->problem);
        m["converted"] = c->ok;
        m["hasSession"] = !c->source.isEmpty() && QFileInfo(c->source).isFile();
        m["noun"] = host_->dawNoun(src, 1);
        m["nouns"] = host_->dawNoun(src, 2);
        m["outNoun"] = host_->dawNoun(ConversionsModel::destDaw(*c), 1);
        m["ext"] = QString::fromStdString(duzeza::ext_lower(c->source.toStdString()));
        out << m;
    }
    return out;
}

// The marked conversions, or the selected one when nothing is marked. The pointers go into the
// history list and must be used before it changes.
std::vector<const Conversion*> HistoryController::attachedConversions() const {
    std::vector<const Conversion*> attach;
    for (int m : model_.markedRows())
        if (const Conversion* c = model_.at(m)) attach.push_back(c);
    if (model_.markedRows().empty())
        if (const Conversion* c = model_.at(selectedConversion_)) attach.push_back(c);
    return attach;
}

// All ids get the same local date, and the history is saved once after the loop rather than for
// each id.
void HistoryController::markProblemsSent(const QStringList& ids) {
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    for (const QString& id : ids) model_.markProblemSent(id, today);
    saveConversions();
    emit conversionsChanged();
    emit selectionChanged();
}

// --- Marks and the list shown ---------------------------------------------------------------

void HistoryController::markConversion(int i, bool on) {
    if (model_.marked(i) == on) return;
    // Comes before the change, as a capture() taken afterwards would already contain the new mark.
    // The check above avoids an undo step that undoes nothing.
    queue_->takeUndoStep();
    model_.setMarked(i, on);
    emit conversionsChanged();
}

void HistoryController::markConversionRange(int a, int b) {
    queue_->takeUndoStep();
    model_.markRange(a, b, false);
    emit conversionsChanged();
}

void HistoryController::markConversionRangeAdd(int a, int b) {
    queue_->takeUndoStep();
    model_.markRange(a, b, true);
    emit conversionsChanged();
}

// Returns before the undo step when there are no marks, so the earlier step is not displaced by an
// empty one.
void HistoryController::clearConversionMarks() {
    if (model_.markedCount() == 0) return;
    queue_->takeUndoStep();
    queue_->dropConversionAnchor();
    model_.clearMarks();
    emit conversionsChanged();
}

void HistoryController::markAllConversions() {
    if (model_.markedCount() == static_cast<int>(model_.shown().size())) return;
    queue_->takeUndoStep();
    queue_->dropConversionAnchor();
    model_.markAll();
    emit conversionsChanged();
}

void HistoryController::setShowAllConversions(bool v) {
    model_.setShowAll(v);
    clampSelection();
}

void HistoryController::setConversionFilter(const QString& q) {
    model_.setFilter(q);
    clampSelection();
}

// A row at or past the new end would name no record, so the selection is cleared. Both signals go
// out in any case, since the rows behind the counts may have changed.
void HistoryController::clampSelection() {
    const int shown = static_cast<int>(model_.shown().size());
    if (shown == 0 || selectedConversion_ >= shown) selectedConversion_ = -1;
    emit conversionsChanged();
    emit selectionChanged();
}

// --- The undo step's part -------------------------------------------------------------------

HistoryController::Snap HistoryController::capture() const {
    Snap s;
    s.marks = model_.markKeys();
    // Shares the history's data: nothing is copied until one side changes.
    s.convs = model_.conversions;
    return s;
}

void HistoryController::putBackTrash(std::vector<Trashed>& list) { restoreFromTrash(list); }

// Sends the files off once more when a step is redone. A new record replaces the old one only on
// success, as the place in the trash can differ from the first time.
void HistoryController::trashAgain(std::vector<Trashed>& list) {
    for (Trashed& t : list) {
        Trashed again;
        if (sendToTrash(t.path, &again)) t = again;
    }
}

// Has to follow restoreConversions() when both are used: that method's rebuild drops the marks,
// and the keys can match only records already back in the rows.
void HistoryController::restoreMarks(const QStringList& keys) { model_.setMarkKeys(keys); }

// Puts back an earlier list, but keeps the present read state of conversions that are still there,
// so undoing a removal does not turn read ones unread. Selection and marks are cleared, as their
// row numbers belong to the old list.
void HistoryController::restoreConversions(const ConversionList& list) {
    std::map<QString, bool> unread;
    for (const Conversion& c : std::as_const(model_.conversions)) unread.emplace(c.output, c.unread);
    ConversionList copy = list;
    for (qsizetype k = 0; k < copy.size(); ++k) {
        auto it = unread.find(std::as_const(copy)[k].output);
        // Written only where the state differs, so that the copy goes on sharing its data with the
        // snapshot when nothing needs changing.
        if (it != unread.end() && std::as_const(copy)[k].unread != it->second) copy[k].unread = it->second;
    }
    std::map<QString, int> live, back;
    for (const Conversion& c : std::as_const(model_.conversions)) ++live[ConversionsModel::sourceDaw(c)];
    for (const Conversion& c : std::as_const(copy)) ++back[ConversionsModel::sourceDaw(c)];
    bool unfolded = false;
    // A bucket that gains records is opened so that they can be seen: with 3 live and 4 in the
    // snapshot it unfolds, with equal numbers it stays folded. A DAW absent from the live list
    // counts as 0.
    for (const auto& [daw, count] : back)
        if (count > live[daw] && model_.folded.remove(daw)) unfolded = true;
    if (unfolded) config_->saveConfig();
    model_.conversions = copy;
    model_.rebuild_(false);
    selectedConversion_ = -1;
    saveConversions();
    emit conversionsChanged();
    emit selectionChanged();
}

// --- The trash ------------------------------------------------------------------------------

void HistoryController::setTrashForTest(std::shared_ptr<quorvel::Trash> trash) { trash_ = std::move(trash); }

// Moves a file to the trash and, with a record, notes where it went. A path already in the record
// takes precedence over `path`. After a failure the record's inTrash is empty, so it cannot point
// to an older place.
bool HistoryController::sendToTrash(const QString& path, Trashed* record) {
    QString p = path;
    if (record) {
        p = record->path.isEmpty() ? path : record->path;
        record->path = p;
        record->inTrash.clear();
    }
    const QFileInfo fi(p);
    // Nothing to remove counts as success, with inTrash left empty. The link check is needed
    // because exists() follows a link and is false for one whose target is gone.
    if (p.isEmpty() || (!fi.exists() && !fi.isSymLink())) return true;
    if (!trash_) trash_ = std::make_shared<quorvel::SystemTrash>();
    QString place;
    if (!trash_->moveToTrash(p, &place)) return false;
    if (record) record->inTrash = place;
    return true;
}

// Tries every entry even after a failure and returns true only if all were put back.
bool HistoryController::restoreFromTrash(std::vector<Trashed>& list) {
    if (!trash_) trash_ = std::make_shared<quorvel::SystemTrash>();
    bool all = true;
    for (Trashed& t : list) {
        if (t.inTrash.isEmpty() || t.path.isEmpty() || !QFileInfo::exists(t.inTrash)) {
            all = false;
            continue;
        }
        // The original folder may have been removed in the meantime, so it is created again before
        // the file returns.
        QDir().mkpath(QFileInfo(t.path).absolutePath());
        // Clearing the place after success keeps a second call from putting the same file back
        // again; that call then returns false for the entry.
        if (trash_->putBack(t.inTrash, t.path))
            t.inTrash.clear();
        else
            all = false;
    }
    return all;
}
