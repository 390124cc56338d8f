// Background checks of queued rows, report previews, remembered verdicts and the private
// temporary folders of both, with the sweep of folders earlier processes left behind.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <unistd.h>

#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_files.hpp"
#include "app/state/duzeza_paths.hpp"
#include "app/runner/runner_find.hpp"
#include "app/runner/runner_notes.hpp"
#include "app/backend/runner/runner_controller.hpp"
#include "app/runner/runner_temp.hpp"

using namespace runner_detail;

namespace {

// The child runs ten steps below the application's priority.
void lower_priority(QProcess* p) {
    // The modifier runs in the child after the fork and before the exec, so the application's own
    // priority is untouched. It must be set before start() to have an effect. A failing nice() is
    // ignored and the check then runs at normal priority.
    p->setChildProcessModifier([] { [[maybe_unused]] int niced = ::nice(10); });
}

// Keeps the preview cache at most 61 entries: emptied whole before an insert when full.
void cache_preview(std::map<std::string, QString>& cache, const std::string& key, const QString& text) {
    // The test comes before the insert, so the 61st entry is still kept beside the others, and the
    // next insert clears all 61 and leaves one. An evicted preview costs only another check run,
    // because previewReport starts one on a miss.
    if (cache.size() >= 61) cache.clear();
    cache[key] = text;
}

}  // namespace

// Builds a file name that is unique within one batch. The caller passes the same list for each
// report, and the chosen name is added to it. Projects "A/B" and "a_b" give
// "A_B-quorvel-report.txt" and "a_b 2-quorvel-report.txt". Only names in the list are compared,
// not files already in the folder.
QString batch_report_name(const QString& project, std::vector<QString>& used) {
    QString stem = project;
    // Replaces the characters that Windows forbids in file names, including both slashes, so a
    // project name can't point into another folder.
    for (QChar& c : stem)
        if (QStringLiteral("\\/:*?\"<>|").contains(c)) c = u'_';
    // A name of nothing but spaces also counts as empty. The untrimmed stem is kept otherwise, so
    // leading spaces survive.
    if (stem.trimmed().isEmpty()) stem = QStringLiteral("report");
    QString name = stem + QStringLiteral("-quorvel-report.txt");
    // Compared in lower case, because two names that differ only in case are one file on a
    // case-insensitive file system and the second report would replace the first.
    for (int n = 2; std::find(used.begin(), used.end(), name.toLower()) != used.end(); ++n)
        name = stem + QStringLiteral(" %1-quorvel-report.txt").arg(n);
    used.push_back(name.toLower());
    return name;
}

// --- Temporary folders ----------------------------------------------------------------------

QString RunnerController::scratchDir() {
    // A fresh folder of this process for each batch, that only this user can enter.
    State& r = state();
    // The previous batch's folder goes first, since its path is about to be overwritten and
    // nothing else would remember it.
    if (!r.reportScratch.isEmpty()) runner_temp::remove_tree(r.reportScratch);
    r.reportScratch = runner_temp::make_private_dir("harlune-preview-");
    return QDir::toNativeSeparators(r.reportScratch);
}

// Deletes leftovers on a worker thread so that a full temp folder doesn't delay the caller. The
// stop flag is shared between the controller, the worker and the quit handler, so it lives as long
// as the last of them needs it.
void RunnerController::sweepTempLeftovers() {
    State& r = state();
    r.sweepStop = std::make_shared<std::atomic<bool>>(false);
    auto stop = r.sweepStop;
    // Both paths are resolved here and copied into the worker, which then touches no controller
    // state.
    const QString temp = QDir::tempPath();
    const QString work = runner_temp::sorvant_work_root();
    QThread* t = QThread::create([temp, work, stop] {
        runner_temp::sweep_temp_folder(temp, false, stop.get());
        if (!stop->load()) runner_temp::sweep_temp_folder(work, true, stop.get());
    });
    connect(t, &QThread::finished, t, &QObject::deleteLater);
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, t, [t, stop] {
            *stop = true;
            t->wait();
        });
    t->start(QThread::LowestPriority);
}

// Blocking cleanup, unlike stopBackgroundCheck: processes are killed and waited for, at most a
// second each, because a later timer or finished signal can't be relied on here. The folders are
// removed after the processes, which could otherwise still be writing into them.
void RunnerController::removeOwnTemp() {
    State& r = state();
    // Walks backwards so that erasing an entry doesn't shift the ones still to be visited.
    for (int i = static_cast<int>(state_->runningChecks.size()) - 1; i >= 0; --i) {
        RunningCheck c = state_->runningChecks[static_cast<std::size_t>(i)];
        state_->runningChecks.erase(state_->runningChecks.begin() + i);
        if (!c.process) continue;
        // Without this the kill would deliver finished to onBackgroundCheckDone while the loop is
        // still clearing the list.
        disconnect(c.process, nullptr, this, nullptr);
        if (c.process->state() != QProcess::NotRunning) {
            c.process->kill();
            c.process->waitForFinished(1000);
        }
    }
    if (r.reportProcess && r.reportProcess->state() != QProcess::NotRunning) {
        disconnect(r.reportProcess, nullptr, this, nullptr);
        r.reportProcess->kill();
        r.reportProcess->waitForFinished(1000);
    }
    // Removes the folder of each check at once, since startBackgroundCheck creates them all below
    // this root. Clearing the path makes a later check create a new root.
    runner_temp::remove_tree(r.checkRoot);
    r.checkRoot.clear();
    runner_temp::remove_tree(r.reportScratch);
    r.reportScratch.clear();
    runner_temp::sweep_temp_folder(runner_temp::sorvant_work_root(), true, nullptr);
}

// --- Remembered verdicts --------------------------------------------------------------------

void RunnerController::rememberReport(const std::string& path, const SeededReport& report) {
    const std::string key = seed_key(path);
    seeds_[key] = report;
    long long size = 0, mtime = 0;
    if (duzeza::file_stat(path, size, mtime)) seedStamps_[key] = std::to_string(size) + "|" + std::to_string(mtime);
    else seedStamps_.erase(key);
}

void RunnerController::rememberReportOf(const std::string& path, const std::string& report, const std::string& printed) {
    SeededReport s = HistoryController::parseReportText(report);
    const std::string damage = duzeza::read_converter_output(printed).damage;
    // The damage message comes from the converter's printed output, not from the report. Put first
    // among the notes, it makes settleChecked mark the row for attention even if the report itself
    // has no notes. A report that didn't parse gets no note.
    if (s.parsed && !damage.empty()) s.notes.prepend(qs(damage));
    rememberReport(path, s);
}

// The exact session key wins. The fallback by lower-case file stem serves reports stored under a
// bare name, so two sessions with the same stem in different folders can both match such an entry.
// An unknown session yields a default report, which callers detect through parsed.
SeededReport RunnerController::seeded(const std::string& path) const {
    if (auto it = seeds_.find(seed_key(path)); it != seeds_.end()) return it->second;
    if (auto it = seeds_.find(lower_bytes(duzeza::path_stem(path))); it != seeds_.end()) return it->second;
    return {};
}

// Tells whether the remembered report still describes the file on disk. Without a parsed report
// the answer is no. With a report but no stamp, as after loadSeeds, or with a file that can't be
// examined, the report counts as fresh, because there is nothing to compare.
bool RunnerController::seedFresh(const std::string& path) const {
    if (!seeded(path).parsed) return false;
    auto it = seedStamps_.find(seed_key(path));
    if (it == seedStamps_.end()) return true;
    long long size = 0, mtime = 0;
    if (!duzeza::file_stat(path, size, mtime)) return true;
    return it->second == std::to_string(size) + "|" + std::to_string(mtime);
}

// A parsed report gives the counts text. Without one the text kept in keptCounts_ is used, and
// failing that an empty string.
QString RunnerController::rowCounts(const std::string& path) const {
    const SeededReport s = seeded(path);
    if (s.parsed)
        return qs(duzeza::grouped_number(s.tracks)) + " track" + (s.tracks == 1 ? "" : "s") + QString::fromUtf8(" \u00b7 ") +
               pluginCountText(s.plugins, s.pluginsWithSettings);
    if (auto it = keptCounts_.find(seed_key(path)); it != keptCounts_.end()) return it->second;
    return {};
}

void RunnerController::loadSeeds() {
    // Seeds from a sweep folder beside a developer's build only.
    if (!devTools()) return;
    const QString dir = QCoreApplication::applicationDirPath();
    // The two candidates allow for different build folder depths. The first one that exists is
    // used and the second is then not looked at, even if the first holds no reports.
    for (const QString& folder : {dir + "/../../out/sweep", dir + "/../../../out/sweep"}) {
        QDir d(folder);
        if (!d.exists()) continue;
        for (const QString& name : d.entryList({"*-report.txt"}, QDir::Files, QDir::Unsorted)) {
            std::string text, key;
            if (!duzeza::read_text_file(u8(d.filePath(name)), text)) continue;
            SeededReport s = HistoryController::parseReportText(text, &key);
            // No stamp is stored, so seedFresh treats these reports as fresh whatever the
            // session's size and time are. A report without a key can't be matched to a session
            // and is skipped.
            if (!key.empty()) seeds_[key] = s;
        }
        return;
    }
}

// Sums the sizes of the media files a project refers to. The result is cached under path, size and
// time, so saving the project gives a new key and a new count. A change to the media alone
// doesn't, which is why checkQueueAgain clears the cache.
long long RunnerController::rppMediaBytes(const std::string& path) {
    long long size = 0, mtime = 0;
    if (!duzeza::file_stat(path, size, mtime)) return 0;
    State& r = state();
    const std::string key = lower_bytes(path) + "|" + std::to_string(size) + "|" + std::to_string(mtime);
    if (auto it = r.rppBytesCache.find(key); it != r.rppBytesCache.end()) return it->second;
    long long total = 0;
    std::string text;
    // Projects of 64 MiB or more aren't parsed. They count as zero bytes, and that zero is cached
    // too.
    if (size <= 67108863 && duzeza::read_text_file(path, text)) {
        const std::string dir = duzeza::path_dir(path);
        std::set<std::string> counted;
        for (const std::string& ref : duzeza::rpp_media_refs(text)) {
            std::string p = duzeza::rpp_media_path(dir, ref);
            // Slashes are unified before the lookup so that "Audio\a.wav" and "audio/A.wav" count
            // once. The same form is used to find the file, and references to missing files add
            // nothing.
            std::replace(p.begin(), p.end(), '\\', '/');
            if (!counted.insert(lower_bytes(p)).second) continue;
            long long s = 0, m = 0;
            if (duzeza::file_stat(p, s, m) && s > 0) total += s;
        }
    }
    r.rppBytesCache[key] = total;
    return total;
}

// Counts only rows that will run, whose media the converter copies itself and which come from
// "reaper". The cast is needed because rppMediaBytes fills its cache while this method is const.
long long RunnerController::converterCopyBytes() const {
    if (queue().rows.empty() || queue().copy_media != 1) return 0;
    long long total = 0;
    for (std::size_t i = 0; i < queue().rows.size(); ++i)
        if (queue().runs(i) && queue().copy_by_converter(i) && queue().rows[i].source == "reaper")
            total += const_cast<RunnerController*>(this)->rppMediaBytes(queue().rows[i].path);
    return total;
}

bool RunnerController::rowCopiesMedia(std::size_t row) const { return queue().copy_media == 1 && queue().runs(row); }

// --- Background checks ----------------------------------------------------------------------

int RunnerController::checkSlots() const {
    const int n = QThread::idealThreadCount();
    const int half = n / 2;
    if (n >= 6) return 3;
    return half >= 2 ? half : 1;
}

bool RunnerController::bgRunning(QProcess* process) const {
    return std::any_of(state_->runningChecks.begin(), state_->runningChecks.end(),
                       [process](const RunningCheck& c) { return c.process == process; });
}

// Starts a check of one row, which converts into a scratch folder and is picked up by
// onBackgroundCheckDone. If no check can be started, settleChecked gives the row its state from
// what is remembered, so it doesn't stay in the checking state. The row must be a valid index, as
// it isn't tested here.
void RunnerController::startBackgroundCheck(int row) {
    State& r = state();
    if (converterPath_.isEmpty()) converterPath_ = locateConverter();
    if (converterPath_.isEmpty()) {
        settleChecked(row);
        return;
    }
    // The root is made again if something removed it while the application was running.
    if (r.checkRoot.isEmpty() || !QFileInfo(r.checkRoot).isDir()) r.checkRoot = runner_temp::make_private_dir("harlune-check-");
    if (r.checkRoot.isEmpty()) {
        settleChecked(row);
        return;
    }
    // The counter only grows here, so parallel checks get different folders, r1, r2 and so on, and
    // one can be deleted without touching another.
    ++r.checkCount;
    const QString folder = r.checkRoot + "/r" + QString::number(r.checkCount);
    QDir().mkpath(folder);

    const std::size_t i = static_cast<std::size_t>(row);
    const std::string session = queue().rows[i].path;
    const std::string out = queue().resolve_out(i);
    // The audio folder is worked out from the real destination, while the output path points into
    // the scratch folder. The plan thus refers to the media as the conversion would, but its
    // output is deleted with the folder.
    const std::string audio = copiedAudioDir(session, out);
    const std::string check_out = scratchOutPath(row, u8(folder));
    duzeza::ConversionPlan plan = planFor(row, duzeza::PlanKind::check, absolute_path(session), check_out, audio);
    if (!plan.ok) {
        runner_temp::remove_tree(folder);
        settleChecked(row);
        return;
    }
    dropUnlistedFlags(plan);
    QProcess* p = new QProcess(this);
    p->setProcessChannelMode(QProcess::MergedChannels);
    lower_priority(p);
    connect(p, &QProcess::finished, this, [this, p] { onBackgroundCheckDone(p); });
    // A process that never started emits no finished signal, so this error has to end the check.
    // Other errors, such as a crash, are followed by finished and are left to it.
    connect(p, &QProcess::errorOccurred, this, [this, p](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) onBackgroundCheckDone(p);
    });
    // The record must exist before start(), because a failed start can be signalled from inside
    // that call and onBackgroundCheckDone ignores processes it can't find in the list.
    state_->runningChecks.push_back(RunningCheck{p, now_ms(), session, check_out, row, folder, plan.to_protools});
    QStringList args;
    for (const std::string& a : plan.args) args << qs(a);
    // The watch runs four times per time limit, held between 10 ms and one second. A limit of 2000
    // ms gives 500 ms, and one of 60000 ms gives 1000 ms.
    r.checkWatch.setInterval(std::clamp(r.watchdogMs / 4, 10, 1000));
    if (!r.checkWatch.isActive()) r.checkWatch.start();
    p->start(plan.program.empty() ? converterPath_ : qs(plan.program), args, QIODevice::ReadWrite);
}

// Ends a check: takes its record off the list, reads the report, deletes the folder, and then
// updates the row if it is still waiting for this result. A second signal for the same process
// finds no record and returns.
void RunnerController::onBackgroundCheckDone(QProcess* process) {
    auto it = std::find_if(state_->runningChecks.begin(), state_->runningChecks.end(),
                           [process](const RunningCheck& c) { return c.process == process; });
    if (it == state_->runningChecks.end()) return;
    // Copied because the erase on the next line destroys the element.
    const RunningCheck c = *it;
    state_->runningChecks.erase(it);
    disconnect(process, nullptr, this, nullptr);
    const std::string output = process->readAll().toStdString();
    // Exit code 1 is accepted only from a process that really ran and ended by itself. A crash, a
    // kill or a failed start therefore doesn't mark the session unreadable below.
    const bool exited_one = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 1 &&
                            process->error() != QProcess::FailedToStart;
    process->deleteLater();

    std::string report;
    // harlune's --check prints its report; sorvant's writes it.
    report = duzeza::read_converter_output(output).report;
    // The file is read only if the output held no report, and it has to be read before the folder
    // is removed on the next line.
    const bool have_report = !report.empty() || duzeza::read_text_file(duzeza::existing_report_path(c.outputPath), report);
    runner_temp::remove_tree(c.folder);
    if (have_report) rememberReportOf(c.sessionPath, report, output);

    int row = -1;
    // Rows may have been moved or removed during the check, so the old index is trusted only if it
    // still holds the same session in the checking state. Otherwise the loop below looks for that
    // session, and if it finds none the row update is skipped while the report stays remembered.
    if (c.row >= 0 && static_cast<std::size_t>(c.row) < queue().rows.size() &&
        queue().rows[static_cast<std::size_t>(c.row)].path == c.sessionPath &&
        queue().rows[static_cast<std::size_t>(c.row)].state == duzeza::RowChecking)
        row = c.row;
    for (std::size_t k = 0; k < queue().rows.size() && row < 0; ++k)
        if (queue().rows[k].path == c.sessionPath && queue().rows[k].state == duzeza::RowChecking) row = static_cast<int>(k);

    if (row >= 0) {
        std::erase(queue_->preflightRows(), row);
        std::string sentence;
        if (have_report) {
            // Stored under the key previewReport looks up, so opening the preview later needs no
            // second run unless the file, destination or settings change.
            cache_preview(state().previewCache, previewKey(row), previewBody(row, report));
        } else if (exited_one && c.toProtools) {
            duzeza::ConverterOutput o = duzeza::read_converter_output(output);
            // The reason counts as a failure only if the converter names no written file.
            // Otherwise the sentence stays empty and the row is settled as usual.
            if (o.written_path.empty()) sentence = o.reason;
        } else if (exited_one) {
            sentence = duzeza::check_unreadable_reason(output);
        }
        duzeza::QueueRow& qr = queue().rows[static_cast<std::size_t>(row)];
        if (!sentence.empty()) {
            long long size = 0, mtime = 0;
            if (duzeza::file_stat(c.sessionPath, size, mtime)) {
                qr.checked_size = size;
                qr.checked_mtime = mtime;
            }
            // Marks the failure as one found by a check, which lets checkQueueAgain try this row
            // again while it leaves other failures alone.
            state().unreadablePaths.insert(lower_bytes(c.sessionPath));
            qr.state = duzeza::RowFailed;
            qr.note = sentence;
            queue_->tellRowChanged(row);
        } else {
            state().unreadablePaths.erase(lower_bytes(c.sessionPath));
            settleChecked(row);
        }
    }
    if (!converting_) {
        // A slot is free now, so the queue is asked to go on. The tick runs from the event loop
        // after this handler has returned, not from inside it. During a conversion nothing new is
        // started.
        if (!queue_->preflightTimer().isActive()) queue_->preflightTimer().start();
        if (!queue_->preflightRows().empty()) QTimer::singleShot(0, this, [this] { queue_->preflightTick(); });
    }
    queue_->tellQueueChanged();
}

// Gives a checked row its final state from the remembered report: attention if it has notes,
// otherwise ready. No report at all also means ready, so a missing converter or a failed check
// doesn't block the row. The file's size and time are noted on the row as the version that was
// checked.
void RunnerController::settleChecked(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= queue().rows.size()) return;
    duzeza::QueueRow& qr = queue().rows[static_cast<std::size_t>(row)];
    const SeededReport v = seeded(qr.path);
    if (v.parsed && !v.notes.isEmpty()) {
        qr.state = duzeza::RowAttention;
        qr.note = u8(seedNoteText(v));
    } else {
        qr.state = duzeza::RowReady;
        qr.note.clear();
    }
    long long size = 0, mtime = 0;
    if (duzeza::file_stat(qr.path, size, mtime)) {
        qr.checked_size = size;
        qr.checked_mtime = mtime;
    }
    queue_->tellRowChanged(row);
    queue_->tellQueueChanged();
}

void RunnerController::failRow(int row, const QString& text) {
    if (row < 0 || static_cast<std::size_t>(row) >= queue().rows.size()) return;
    duzeza::QueueRow& qr = queue().rows[static_cast<std::size_t>(row)];
    qr.state = duzeza::RowFailed;
    qr.note = u8(text);
    queue_->tellRowChanged(row);
}

void RunnerController::stopBackgroundCheck() {
    while (!state_->runningChecks.empty()) stopCheckAt(static_cast<int>(state_->runningChecks.size()) - 1);
}

// Stops one check without blocking. Its record goes first and the controller is disconnected, so
// onBackgroundCheckDone never sees this process. The row's state isn't changed here; that is left
// to the caller.
void RunnerController::stopCheckAt(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= state_->runningChecks.size()) return;
    const RunningCheck c = state_->runningChecks[static_cast<std::size_t>(index)];
    state_->runningChecks.erase(state_->runningChecks.begin() + index);
    QProcess* p = c.process;
    if (!p) return;
    disconnect(p, nullptr, this, nullptr);
    const QString folder = c.folder;
    if (p->state() != QProcess::NotRunning) {
        auto clean = [p, folder] {
            runner_temp::remove_tree(folder);
            p->deleteLater();
        };
        // The folder is removed only once the process has ended, since it may write there until
        // then. The process itself is the context object, so this cleanup doesn't depend on the
        // record that was just erased.
        connect(p, &QProcess::finished, p, clean);
        connect(p, &QProcess::errorOccurred, p, [clean](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart) clean();
        });
        p->terminate();
        // Gives the converter 1.5 seconds to end by itself before it is killed. If the process
        // object is deleted sooner, the timer is dropped with it.
        QTimer::singleShot(1500, p, [p] {
            if (p->state() != QProcess::NotRunning) p->kill();
        });
    } else {
        runner_temp::remove_tree(folder);
        p->deleteLater();
    }
}

void RunnerController::resumeChecks() {
    if (converting_) return;
    for (std::size_t i = 0; i < queue().rows.size(); ++i)
        if (queue().rows[i].state == duzeza::RowPending && !queue().rows[i].staged) queue_->schedulePreflightOf(static_cast<int>(i));
}

// Forgets what is known about the queue and schedules its checks anew. Running checks are stopped
// first, because a late result would otherwise store a report that was just erased.
void RunnerController::checkQueueAgain() {
    if (converting_ || queue().rows.empty()) return;
    stopBackgroundCheck();
    State& r = state();
    r.previewCache.clear();
    // Files found since the last measure change what a copy writes: every row is measured again.
    queue_->forgetMediaBytes();
    r.rppBytesCache.clear();
    for (std::size_t i = 0; i < queue().rows.size(); ++i) {
        duzeza::QueueRow& qr = queue().rows[i];
        queue_->mediaBytesFor(qr.path);
        queue_->tellRowChanged(static_cast<int>(i));
        // Staged rows are measured again but keep their report and state.
        if (qr.staged) continue;
        seeds_.erase(seed_key(qr.path));
        seedStamps_.erase(seed_key(qr.path));
        qr.checked_mtime = 0;
        qr.checked_size = 0;
        if (qr.state == duzeza::RowConverted || qr.state == duzeza::RowConverting) continue;
        // A failure that didn't come from a check, such as one from a conversion, stays visible
        // with its note.
        if (qr.state == duzeza::RowFailed && !r.unreadablePaths.count(lower_bytes(qr.path))) continue;
        qr.state = duzeza::RowPending;
        qr.note.clear();
        queue_->schedulePreflightOf(static_cast<int>(i));
    }
    queue_->rebuildPreflight();
    host_->restartSweepSoon();
    queue_->tellQueueChanged();
}

QString RunnerController::devRowState(int) { return {}; }

// --- Report previews ------------------------------------------------------------------------

std::string RunnerController::previewKey(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= queue().rows.size()) return {};
    const std::string& path = queue().rows[static_cast<std::size_t>(row)].path;
    long long size = -1, mtime = -1;
    if (!duzeza::file_stat(path, size, mtime)) size = mtime = -1;
    std::string key = path + "|" + std::to_string(size) + "|" + std::to_string(mtime) + "|" +
                      u8(queue_->rowDestination(row));
    for (const std::string& a : planFor(row, duzeza::PlanKind::convert, path, "", "").args) key += "|" + a;
    return key;
}

QString RunnerController::previewBody(int row, const std::string& reportText) const {
    QString text = "PREVIEW. Nothing has been converted.\n"
                   "This report shows the result of converting with the current settings.\n"
                   "The output line below names a temporary file. ";
    const QString dest = queue_->rowDestination(row);
    if (!dest.isEmpty()) text += "The file will be written to:\n\n    " + dest + "\n\n";
    else text += "No destination folder\nis chosen yet.\n\n";
    qsizetype longest = 0;
    for (const QString& line : text.split('\n')) longest = std::max(longest, line.size());
    // The line under the heading is as long as its longest text line, but no longer than 72. With
    // a destination the third line has 74 characters, so the rule gets 72. Without one the second
    // line is the longest and gives 69.
    qsizetype rule = std::min<qsizetype>(longest, 72);
    if (rule < 9) rule = 8;
    text += QString(rule, QChar(0x2500)) + "\n\n";
    return text + QString::fromUtf8(reportText.data(), static_cast<qsizetype>(reportText.size()));
}


void RunnerController::previewReport(int row) {
    State& r = state();
    if (row < 0 || static_cast<std::size_t>(row) >= queue().rows.size() || r.reportBusy) return;
    if (auto it = r.previewCache.find(previewKey(row)); it != r.previewCache.end()) {
        emit reportReady(row, qs(queue().project_name(static_cast<std::size_t>(row))), queue_->rowDestination(row), it->second);
        return;
    }
    r.reportRows = {row};
    // An empty save folder is what tells onReportFinished to show the report instead of writing it
    // to a file.
    r.reportSaveFolder.clear();
    beginReports();
}

void RunnerController::saveReports(const QString& folder) {
    State& r = state();
    if (r.reportBusy || folder.isEmpty()) return;
    r.reportRows.clear();
    for (std::size_t i = 0; i < queue().rows.size(); ++i)
        if (queue_->queueMarked(static_cast<int>(i))) r.reportRows.push_back(static_cast<int>(i));
    // Marked rows take precedence. Only if there are none are all rows that will run reported, and
    // reportableCount follows the same rule: two marked among five running rows gives 2, none
    // marked gives 5.
    if (r.reportRows.empty())
        for (std::size_t i = 0; i < queue().rows.size(); ++i)
            if (queue().runs(i)) r.reportRows.push_back(static_cast<int>(i));
    if (r.reportRows.empty()) return;
    r.reportSaveFolder = QDir::toNativeSeparators(folder);
    beginReports();
}

int RunnerController::reportableCount() {
    int marked = 0, runs = 0;
    for (std::size_t i = 0; i < queue().rows.size(); ++i) {
        if (queue_->queueMarked(static_cast<int>(i))) ++marked;
        if (queue().runs(i)) ++runs;
    }
    return marked ? marked : runs;
}

// Runs the reports one after another. Each ends in onReportFinished, which advances reportPos and
// calls back here, until finishReports closes the batch. Rows that are no longer in the queue are
// passed over.
void RunnerController::startNextReport() {
    State& r = state();
    while (r.reportPos < r.reportRows.size() &&
           (r.reportRows[r.reportPos] < 0 || static_cast<std::size_t>(r.reportRows[r.reportPos]) >= queue().rows.size()))
        ++r.reportPos;
    if (r.reportPos >= r.reportRows.size()) {
        finishReports();
        return;
    }
    if (converterPath_.isEmpty()) converterPath_ = locateConverter();
    if (converterPath_.isEmpty()) {
        finishReports();
        return;
    }
    const int row = r.reportRows[r.reportPos];
    const std::size_t i = static_cast<std::size_t>(row);
    const std::string out = queue().resolve_out(i);
    const std::string audio = copiedAudioDir(queue().rows[i].path, out);
    const std::string scratch_out = scratchOutPath(row, u8(r.reportScratch));
    duzeza::ConversionPlan plan =
        planFor(row, duzeza::PlanKind::check, absolute_path(queue().rows[i].path), scratch_out, audio);
    // Released before the plan is tested, so that for a failed plan onReportFinished finds no
    // process and doesn't take the previous row's output for this one.
    if (r.reportProcess) {
        r.reportProcess->deleteLater();
        r.reportProcess = nullptr;
    }
    if (!plan.ok) {
        onReportFinished();
        return;
    }
    dropUnlistedFlags(plan);
    QProcess* p = new QProcess(this);
    r.reportProcess = p;
    p->setProcessChannelMode(QProcess::MergedChannels);
    connect(p, &QProcess::finished, this, [this] { onReportFinished(); });
    connect(p, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) onReportFinished();
    });
    QStringList args;
    for (const std::string& a : plan.args) args << qs(a);
    // Previews have the conversions' time limit, so a hanging converter never keeps the report busy.
    r.reportWatchdog.setInterval(r.watchdogMs);
    // Started before the process, because a failed start may call onReportFinished from inside
    // start(), and that call must be able to stop the timer.
    r.reportWatchdog.start();
    p->start(plan.program.empty() ? converterPath_ : qs(plan.program), args, QIODevice::ReadWrite);
}

void RunnerController::onReportFinished() {
    State& r = state();
    r.reportWatchdog.stop();
    if (r.reportPos >= r.reportRows.size()) return;
    // Keeps a second signal of the same process from advancing the batch twice.
    if (r.reportProcess) disconnect(r.reportProcess, nullptr, this, nullptr);
    const int row = r.reportRows[r.reportPos];
    const std::size_t i = static_cast<std::size_t>(row);
    const std::string printed = r.reportProcess ? r.reportProcess->readAll().toStdString() : std::string();
    std::string report;
    report = duzeza::read_converter_output(printed).report;
    const bool read = static_cast<std::size_t>(row) < queue().rows.size() &&
                      (!report.empty() || duzeza::read_text_file(duzeza::existing_report_path(scratchOutPath(row, u8(r.reportScratch))), report));
    // The queue may have shrunk while the converter ran. The result is then dropped, but the
    // position still moves on below.
    if (static_cast<std::size_t>(row) < queue().rows.size()) {
        if (r.reportSaveFolder.isEmpty()) {
            QString text;
            if (read) {
                text = previewBody(row, report);
                const std::string path = queue().rows[i].path;
                rememberReportOf(path, report, printed);
                duzeza::QueueRow& qr = queue().rows[i];
                // Only rows already settled take the new verdict. Pending, converting, converted
                // or failed rows keep their state.
                if (qr.state == duzeza::RowReady || qr.state == duzeza::RowAttention) {
                    const SeededReport v = seeded(path);
                    if (v.parsed && !v.notes.isEmpty()) {
                        qr.state = duzeza::RowAttention;
                        qr.note = u8(seedNoteText(v));
                    } else {
                        qr.state = duzeza::RowReady;
                        qr.note.clear();
                    }
                    queue_->tellRowChanged(row);
                    queue_->tellQueueChanged();
                }
            } else {
                text = "The converter did not produce a report for this session.\n\nWhat it printed:\n\n";
                text += QString::fromStdString(printed);
            }
            // The message about a missing report is cached too, so asking again shows it without
            // another run until the key changes.
            cache_preview(r.previewCache, previewKey(row), text);
            emit reportReady(row, qs(queue().project_name(i)), queue_->rowDestination(row), text);
        } else if (read) {
            const QString target = r.reportSaveFolder + "/" + batch_report_name(qs(queue().project_name(i)), r.reportNames);
            // Only files really written are counted, so the number sent by reportsFinished can be
            // lower than the number of rows processed.
            if (duzeza::write_text_file(u8(target), report)) ++r.reportWritten;
        }
    }
    ++r.reportPos;
    ++r.reportDone;
    emit history_.reportProgress();
    startNextReport();
}

void RunnerController::finishReports() {
    State& r = state();
    r.reportWatchdog.stop();
    if (r.reportProcess) {
        disconnect(r.reportProcess, nullptr, this, nullptr);
        if (r.reportProcess->state() != QProcess::NotRunning) r.reportProcess->kill();
        r.reportProcess->deleteLater();
        r.reportProcess = nullptr;
    }
    runner_temp::remove_tree(r.reportScratch);
    r.reportScratch.clear();
    // Cleared before the signals below, so a slot that reacts to them can already start another
    // batch.
    r.reportBusy = false;
    r.reportRows.clear();
    emit history_.reportProgress();
    if (!r.reportSaveFolder.isEmpty()) emit reportsFinished(r.reportWritten, r.reportSaveFolder);
}

// Removes arguments that the installed converter's help doesn't list, so that an older one isn't
// given options it doesn't know. The probe has to come first, since the help text is read right
// after it. A plan that runs neither program is left unchanged.
void RunnerController::dropUnlistedFlags(duzeza::ConversionPlan& plan) {
    RunnerState& r = *state_;
    if (plan.runs_harlune) {
        probeConverter();
        duzeza::drop_unlisted_flags(plan.args, r.converterHelp);
    }
    if (plan.runs_sorvant) {
        probeSorvant();
        duzeza::drop_unlisted_sorvant_flags(plan.args, r.sorvantHelp);
    }
}

// Expects reportRows and reportSaveFolder to be set by the caller. The counters and used names are
// reset here, and the busy flag makes previewReport and saveReports return early until
// finishReports clears it.
void RunnerController::beginReports() {
    State& r = state();
    r.reportPos = 0;
    r.reportDone = 0;
    r.reportWritten = 0;
    r.reportNames.clear();
    r.reportBusy = true;
    scratchDir();
    emit history_.reportProgress();
    startNextReport();
}
