// The run record on the runner's side: what is gathered on the interface thread when a run
// begins, when each row starts, is refused or ends, and when the run ends; the worker thread
// that writes every file of the record; and telling the user once when it could not.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_paths.hpp"
#include "app/state/duzeza_run_record.hpp"
#include "app/state/duzeza_settings.hpp"
#include "app/state/library_entry.hpp"
#include "app/runner/runner_find.hpp"
#include "common/version.hpp"
#include "app/backend/runner/runner_controller.hpp"

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
// Used for paths that go into the record as text; code that opens or compares files keeps the
// original spelling.
std::string native(const std::string& s) { return QDir::toNativeSeparators(qs(s)).toStdString(); }

// Turns a time into local calendar fields plus the offset from UTC that applied at that moment. An
// invalid time returns early, before valid is set. The offset is converted from seconds, so
// UTC+5:30 gives 19800 / 60 = 330.
duzeza::Stamp stamp_of(const QDateTime& when) {
    duzeza::Stamp s;
    if (!when.isValid()) return s;
    const QDateTime t = when.toLocalTime();
    s.year = t.date().year();
    s.month = t.date().month();
    s.day = t.date().day();
    s.hour = t.time().hour();
    s.minute = t.time().minute();
    s.second = t.time().second();
    s.utc_offset_minutes = t.offsetFromUtc() / 60;
    s.valid = true;
    return s;
}

// Paths are compared as the file system compares them: folded only where it ignores case.
std::string path_fold(const std::string& p) { return duzeza::paths_fold_case() ? duzeza::ascii_lower(p) : p; }

// Gives an empty string when no DAW is known for the file, so callers need no null check.
std::string daw_name_of(const std::string& path) {
    const duzeza::Daw* d = duzeza::daw_of_file(path);
    return d ? d->name : std::string();
}

// The default of a setting in raw form. runRecordBegin uses it twice: as the fallback when the
// stored switch is read and as the value the current one is compared with. A key not named here
// counts as off.
std::string default_raw(const std::string& key) {
    if (key == "notify.on_finish" || key == "output.reveal_folder" || key == "media.share_audio") return "1";
    if (key == "output.suffix") return "";
    return "0";
}

std::string wording(const std::string& key, const std::string& value) {
    if (key == "clips.pt_theme") return value == "1" ? "Light mode" : value == "2" ? "Dark mode" : "Version default";
    if (key == "fx.no_stand_ins" || key == "fx.no_stand_ins.reaper.protools")
        return value == "1" || value == "true" ? "off" : "on";
    return duzeza::settingValueText(key, value);
}

// What a step posted to the worker thread needs: it holds its own copies and the record.
struct AddWork {
    // Shared ownership keeps this run's record alive for steps still queued after a later run has
    // put a new record in the keeper.
    std::shared_ptr<duzeza::RunRecord> record;
    duzeza::RecordEntry entry;
    std::string audioFolder;
    bool fromReaper = false;
    std::vector<std::string> media;
    int run = 0;
};

// Builds one entry per path, naming each relative to the folder where it can. With byFolder the
// paths come from listing that folder, so the prefix is cut by length alone: folder "/a/b" and
// path "/a/b/c/x.wav" give substr(5), "c/x.wav". Otherwise the prefix is compared first, and a
// file outside the folder keeps its full path.
std::vector<duzeza::AudioFile> listing_of(const std::vector<std::string>& paths, const std::string& folder,
                                          bool byFolder) {
    std::vector<duzeza::AudioFile> out;
    std::string f = folder;
    std::replace(f.begin(), f.end(), '\\', '/');
    for (const std::string& p : paths) {
        duzeza::AudioFile a;
        if (byFolder) {
            a.name = p.size() > folder.size() + 1 ? p.substr(folder.size() + 1) : duzeza::path_file(p);
            std::replace(a.name.begin(), a.name.end(), '\\', '/');
        } else if (!f.empty() && p.size() > f.size() + 1 &&
                   path_fold(p.substr(0, f.size() + 1)) == path_fold(f + "/")) {
            a.name = p.substr(f.size() + 1);
        } else {
            a.name = p;
        }
        long long size = 0, mtime = 0;
        // A file that can't be examined stays in the listing under its name, without a size or
        // time being filled in.
        if (duzeza::RealFileOps().stat_file(p, size, mtime)) {
            a.size = size;
            a.mtime = stamp_of(QDateTime::fromSecsSinceEpoch(mtime));
        }
        out.push_back(std::move(a));
    }
    return out;
}

}  // namespace

// Belongs to the interface thread, except for what record points to: once a run has begun, the
// record's contents are touched only by steps on the worker thread, which send back copies of the
// folder and problem text. That split is why there is no lock, so don't read the record directly
// from the controller.
struct RunnerController::RunRecordKeeper {
    QThread* thread = nullptr;
    QObject* worker = nullptr;
    std::shared_ptr<duzeza::RunRecord> record;
    bool keep = false;
    // Sent along with each step and compared when its answer arrives, so that answers from an
    // earlier run can be told apart.
    int runNumber = 0;
    bool said = false;
    QString firstTrouble;
    // Not cleared when a run begins, so the previous record can still be revealed until a new
    // folder is reported.
    QString lastFolder;
    // True from the moment a row's entry is filled in until it is posted; runRecordRowEnded does
    // nothing without it.
    bool pending = false;
    duzeza::RecordEntry entry;
    std::string audioFolder;
    bool fromReaper = false;
    std::vector<std::string> media;

    // The loop has to end before the deletes, because a QThread must not be destroyed while it
    // runs. The thread is null if no run has kept a record.
    ~RunRecordKeeper() {
        if (!thread) return;
        finishQueued();
        delete worker;
        delete thread;
    }
    // Ends the worker's loop from a step queued behind the others, so every record step
    // already posted is carried out first, and waits for it.
    void finishQueued() {
        // Makes a second call harmless: the destructor may come here after the application's quit
        // signal has already ended the thread.
        if (!thread->isRunning()) return;
        QMetaObject::invokeMethod(worker, [] { QThread::currentThread()->quit(); }, Qt::QueuedConnection);
        thread->wait();
    }
    // Everything goes to one object on one thread, so steps run in the order they were posted:
    // begin, then the rows, then finish.
    template <class F>
    void post(F f) {
        QMetaObject::invokeMethod(worker, std::move(f), Qt::QueuedConnection);
    }
};

// --- Settings -------------------------------------------------------------------------------

void RunnerController::chooseRunRecordFolder(const QUrl& folder) {
    const QString path = folder.toLocalFile();
    // toLocalFile is empty for a URL that isn't a local file. The folder also stays as it is while
    // a conversion runs.
    if (path.isEmpty() || converting_) return;
    settings_.beginSettingsEdit();
    settings_.config().set("record.folder", QDir::cleanPath(QDir::fromNativeSeparators(path)).toStdString());
    settings_.saveConfig();
    settings_.endSettingsEdit();
    emit settings_.settingsChanged();
}

QString RunnerController::lastRunRecordFolder() { return recordKeeper_ ? recordKeeper_->lastFolder : QString(); }

void RunnerController::revealLastRunRecord() {
    const QString f = lastRunRecordFolder();
    if (!f.isEmpty()) queue_->openPath(f);
}

// --- The run's steps ------------------------------------------------------------------------

void RunnerController::runRecordBegin() {
    if (!recordKeeper_) recordKeeper_ = std::make_shared<RunRecordKeeper>();
    RunRecordKeeper& k = *recordKeeper_;
    // Read once here, so changing the setting during a run doesn't start or stop its record. The
    // remaining fields are reset even when no record is kept, so nothing carries over from the run
    // before.
    k.keep = settings_.config().get_bool("record.keep", false);
    k.runNumber = history_.currentRunId();
    k.said = false;
    k.firstTrouble.clear();
    k.pending = false;
    if (!k.keep) return;
    // The thread is made for the first run that keeps a record and reused by later ones, so the
    // quit connection is also made only once.
    if (!k.thread) {
        k.thread = new QThread;
        k.worker = new QObject;
        k.worker->moveToThread(k.thread);
        k.thread->start();
        if (auto* app = QCoreApplication::instance()) {
            // Weak, so that the connection doesn't keep the keeper alive. At quit it waits for the
            // queued steps, so that the last rows and the finish are written before the program
            // ends.
            std::weak_ptr<RunRecordKeeper> weak = recordKeeper_;
            connect(app, &QCoreApplication::aboutToQuit, this, [weak] {
                if (auto keeper = weak.lock(); keeper && keeper->thread) keeper->finishQueued();
            });
        }
    }

    duzeza::RunInfo info;
    info.started = stamp_of(QDateTime::fromMSecsSinceEpoch(state().runStartMs));
    info.app_version = (QString::fromLatin1(common::VERSION_SHORT) + QString(" (build %1)").arg(common::BUILD)).toStdString();
    // Comes before converterBuild_ is read; a build number that isn't positive is left out of the
    // record.
    probeConverter();
    if (converterBuild_ > 0) info.converter_build = std::to_string(converterBuild_);
    info.planned = static_cast<int>(state().runOrder.size());
    const std::string folder = queue().dest_mode == 0 ? queue().projects_folder
                               : queue().dest_mode == 2 ? queue().dest_path
                                                      : std::string();
    info.settings.push_back({"Save to", folder.empty() ? std::string("beside source") : native(folder), "", false});
    info.settings.push_back({"Copy media into project", queue().copy_media == 1 ? "on" : "off", "", false});
    std::vector<std::string> keys = duzeza::lane_keys(0, "", "");
    // The distinct source and destination pairs of the run, in order of first appearance. A DAW
    // that isn't recognised counts as an empty id, and row numbers outside the queue are skipped.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int r : state().runOrder) {
        if (r < 0 || r >= static_cast<int>(queue().rows.size())) continue;
        const duzeza::Daw* s = duzeza::daw_of_file(queue().rows[static_cast<std::size_t>(r)].path);
        const duzeza::Daw* d = duzeza::daw_of_file(queue().resolve_out(static_cast<std::size_t>(r)));
        const std::pair<std::string, std::string> p{s ? s->id : "", d ? d->id : ""};
        if (std::find(pairs.begin(), pairs.end(), p) == pairs.end()) pairs.push_back(p);
    }
    for (const auto& [from, to] : pairs)
        for (int lane = 1; lane <= 3; ++lane)
            for (const std::string& key : duzeza::lane_keys(lane, from, to)) keys.push_back(key);
    // Different pairs can yield the same key; only its first appearance is recorded.
    std::vector<std::string> seen;
    for (const std::string& key : keys) {
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        std::string raw;
        // The suffix and audio sharing are taken from the queue, not from the settings. Mode
        // settings keep their stored text, since they can have more than two values; everything
        // else is reduced to "0" or "1".
        if (key == "output.suffix")
            raw = queue().name_suffix;
        else if (key == "media.share_audio")
            raw = queue().share_audio ? "1" : "0";
        else if (const duzeza::SettingDef* d = duzeza::findSettingDef(key);
                 key == "clips.pt_theme" || (d && d->kind == duzeza::SettingKind::Mode))
            raw = settings_.config().get(key, "0");
        else
            raw = settings_.config().get_bool(key, default_raw(key) == "1") ? "1" : "0";
        // Compared as wording, not as raw text. With fx.no_stand_ins switched on, raw "1" reads
        // "off" against a default of "on", so it is marked as changed.
        const std::string now = wording(key, raw), def = wording(key, default_raw(key));
        info.settings.push_back({duzeza::settingTitle(key), now, def, now != def});
    }

    k.record = std::make_shared<duzeza::RunRecord>();
    std::string parent = QDir::fromNativeSeparators(settings_.runRecordFolder()).toStdString();
    auto record = k.record;
    const int run = k.runNumber;
    // The controller may be gone by the time an answer comes back. The pointer is only carried
    // through the worker and is tested on the application's thread.
    QPointer<RunnerController> self(this);
    k.post([self, record, parent, info, run] {
        duzeza::RealFileOps ops;
        record->begin(ops, parent, info);
        // Copied here on the worker, so the answer carries its own strings and the interface
        // thread never looks into the record.
        const QString folder = qs(record->folder), trouble = qs(record->problem);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, run, folder, trouble] {
                if (self) self->runRecordHeard(run, folder, trouble);
            },
            Qt::QueuedConnection);
    });
}

// Fills the entry with what is known before conversion: the original's size, time and hash, the
// planned output and the row's own settings. Nothing is posted yet; the entry waits for
// runRecordRowEnded, or is posted at once for a refused row.
void RunnerController::runRecordRowStarted(int row) {
    if (!recordKeeper_ || row < 0 || row >= static_cast<int>(queue().rows.size()) || !recordKeeper_->keep) return;
    RunRecordKeeper& k = *recordKeeper_;
    const std::size_t i = static_cast<std::size_t>(row);
    const duzeza::QueueRow& r = queue().rows[i];
    duzeza::RecordEntry e;
    e.original = native(r.path);
    e.name = r.name;
    // Starts at -1 so that a failed file_stat can be recognised further down, where the project
    // text is read only if size is at least 0.
    long long size = -1, mtime = -1;
    if (duzeza::file_stat(r.path, size, mtime)) {
        e.original_size = size;
        e.original_mtime = stamp_of(QDateTime::fromSecsSinceEpoch(mtime));
    }
    e.original_sha256 = host_->sessionHash(qs(r.path)).toStdString();
    // This is the planned path; after a successful conversion runRecordRowEnded replaces it with
    // the path actually written.
    const std::string out = queue().resolve_out(i);
    e.project = native(out);
    e.source_daw = daw_name_of(r.path);
    e.dest_daw = daw_name_of(out);
    // Each override is set beside the run-wide value, and flagged only if the two read
    // differently.
    for (const auto& [key, value] : r.overrides) {
        const std::string mine = wording(key, value),
                          run = wording(key, settings_.globalSetting(qs(key)).toStdString());
        e.own_settings.push_back({duzeza::settingTitle(key), mine, run, mine != run});
    }
    if (!r.rename.empty()) e.own_settings.push_back({"Name", r.rename, "", false});
    if (!r.dest_folder.empty()) e.own_settings.push_back({"Project goes to", native(r.dest_folder), "", false});
    if (!r.report_folder.empty()) e.own_settings.push_back({"Report goes to", native(r.report_folder), "", false});
    k.entry = e;
    k.pending = true;
    k.audioFolder = duzeza::audio_dir_of(r.path);
    k.fromReaper = false;
    k.media.clear();
    if (r.source == "reaper") {
        // A project names its media file by file; they are listed against its own folder.
        k.fromReaper = true;
        k.audioFolder = duzeza::path_dir(r.path);
        std::string text;
        // The limit is one byte under 64 MiB (64 * 1024 * 1024 = 67108864). A larger project isn't
        // read for its media.
        if (size >= 0 && size <= 67108863 && duzeza::read_text_file(r.path, text)) {
            std::vector<std::string> lows;
            for (const std::string& ref : duzeza::rpp_media_refs(text)) {
                std::string p = duzeza::rpp_media_path(duzeza::path_dir(r.path), ref);
                std::replace(p.begin(), p.end(), '\\', '/');
                // The folded form serves only to find duplicates, so a file referenced several
                // times is listed once, in the spelling met first.
                const std::string low = path_fold(p);
                if (std::find(lows.begin(), lows.end(), low) != lows.end()) continue;
                lows.push_back(low);
                k.media.push_back(p);
            }
        }
    }
}

void RunnerController::runRecordRowRefused(int row) {
    if (!recordKeeper_ || row < 0 || row >= static_cast<int>(queue().rows.size()) || !recordKeeper_->keep) return;
    // A refused row has had no start step, so its entry is gathered here before the result and
    // reason are set; the other order would lose both, because the start step replaces the whole
    // entry.
    runRecordRowStarted(row);
    recordKeeper_->entry.result = duzeza::Failed;
    recordKeeper_->entry.reason = queue().rows[static_cast<std::size_t>(row)].note;
    runRecordPost();
}

// Hands the current entry to the worker. Files are listed there and not here, so a large audio
// folder doesn't hold up the interface.
void RunnerController::runRecordPost() {
    if (!recordKeeper_) return;
    RunRecordKeeper& k = *recordKeeper_;
    k.pending = false;
    // The values must follow the member order of AddWork. They are copies, so the next row can
    // overwrite the keeper's fields while this step still waits.
    AddWork w{k.record, k.entry, k.audioFolder, k.fromReaper, k.media, k.runNumber};
    QPointer<RunnerController> self(this);
    k.post([self, w] {
        std::vector<duzeza::AudioFile> files;
        // Separates "no listing" from "listed but empty": the record gets a null pointer in the
        // first case and an empty list in the second.
        bool listed = false;
        if (w.record && w.record->begun) {
            if (w.fromReaper) {
                files = listing_of(w.media, w.audioFolder, false);
                listed = true;
            } else {
                long long size = 0, mtime = 0;
                if (!w.audioFolder.empty() && duzeza::file_stat(w.audioFolder, size, mtime)) {
                    duzeza::RealDirLister lister;
                    lister.max_files = 200000;
                    lister.max_depth = 2;
                    std::vector<std::string> paths;
                    if (lister.list_files(w.audioFolder, paths)) {
                        // Gives the listing a fixed order that doesn't depend on how the file
                        // system returns the names.
                        std::sort(paths.begin(), paths.end());
                        files = listing_of(paths, w.audioFolder, true);
                        listed = true;
                    }
                }
            }
        }
        if (!w.record) return;
        duzeza::RealFileOps ops;
        w.record->add(ops, w.entry, native(w.audioFolder), listed ? &files : nullptr);
        // A row that went well sends no answer. When there is trouble, the folder is sent empty,
        // which leaves lastFolder as it was.
        if (w.record->problem.empty()) return;
        const QString trouble = qs(w.record->problem);
        const int run = w.run;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, run, trouble] {
                if (self) self->runRecordHeard(run, QString(), trouble);
            },
            Qt::QueuedConnection);
    });
}

void RunnerController::runRecordRowEnded(bool converted, const duzeza::ConverterOutput& out) {
    if (!recordKeeper_ || !recordKeeper_->keep || !recordKeeper_->pending) return;
    duzeza::RecordEntry& e = recordKeeper_->entry;
    const ConversionList& all = history_.conversionsData().conversions;
    if (converted) {
        e.project = native(out.written_path);
        e.result = duzeza::Converted;
        // Searches from the end of the history for this run's successful conversion with the same
        // output path. If none matches, the row stays Converted with no report.
        for (qsizetype k = all.size(); k-- > 0;) {
            const Conversion& c = all[k];
            if (c.runId != history_.currentRunId() || !c.ok || c.output != qs(e.project)) continue;
            e.report = c.report.toStdString();
            if (c.severity == 1) {
                e.result = duzeza::NeedsLook;
                // The reason is the part of the summary after the first 0x1f character; without
                // that character the reason isn't set.
                const int at = c.summary.indexOf(QChar(0x1f));
                if (at >= 0) e.reason = c.summary.mid(at + 1).toStdString();
            }
            break;
        }
    } else {
        e.result = duzeza::Failed;
        // A fallback, overwritten if the history holds a failed conversion of this source in the
        // same run with a problem text.
        e.reason = state().lastFailReason.toStdString();
        for (qsizetype k = all.size(); k-- > 0;) {
            const Conversion& c = all[k];
            if (c.runId != history_.currentRunId() || c.ok || c.problem.isEmpty() ||
                QDir::toNativeSeparators(c.source).toStdString() != e.original)
                continue;
            // Drops everything up to the first ": " and capitalises the rest, so "Reading: file is
            // empty" becomes "File is empty". Text without ": " is used whole.
            const int at = c.problem.indexOf(": ");
            QString reason = at < 0 ? c.problem : c.problem.mid(at + 2);
            if (!reason.isEmpty()) reason[0] = reason[0].toUpper();
            e.reason = reason.toStdString();
            break;
        }
    }
    runRecordPost();
}

void RunnerController::runRecordEnd(bool cancelled) {
    if (!recordKeeper_ || !recordKeeper_->keep) return;
    RunRecordKeeper& k = *recordKeeper_;
    // From here on, row steps are ignored until the next run begins. The count and end time are
    // taken now, because the worker may reach this step later.
    k.keep = false;
    k.pending = false;
    const duzeza::RunState state = cancelled ? duzeza::Cancelled : duzeza::Finished;
    const int planned = static_cast<int>(state_->runOrder.size());
    const int ended = static_cast<int>(state_->runPos);
    // A run of 10 rows cancelled at position 4 gives 6 not reached; a finished run gives 0.
    const int notReached = cancelled ? std::max(0, planned - ended) : 0;
    const duzeza::Stamp now = stamp_of(QDateTime::currentDateTime());
    auto record = k.record;
    const int run = k.runNumber;
    QPointer<RunnerController> self(this);
    k.post([self, record, state, now, notReached, run] {
        if (!record) return;
        duzeza::RealFileOps ops;
        record->finish(ops, state, now, notReached);
        const QString folder = qs(record->folder), trouble = qs(record->problem);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, run, folder, trouble] {
                if (self) self->runRecordHeard(run, folder, trouble);
            },
            Qt::QueuedConnection);
    });
    runRecordSay();
}

void RunnerController::runRecordHeard(int run, const QString& folder, const QString& trouble) {
    // Answers arrive late by nature; one from an earlier run must not change the folder or trouble
    // of the current one.
    if (!recordKeeper_ || run != recordKeeper_->runNumber) return;
    RunRecordKeeper& k = *recordKeeper_;
    if (!folder.isEmpty()) k.lastFolder = QDir::toNativeSeparators(folder);
    // Only the first trouble of a run is kept and printed, even if each later row reports one too.
    if (!trouble.isEmpty() && k.firstTrouble.isEmpty()) {
        k.firstTrouble = QDir::toNativeSeparators(trouble);
        std::fprintf(stderr, "run record: %s\n", k.firstTrouble.toLocal8Bit().constData());
        std::fflush(stderr);
    }
    // During a conversion the trouble is only stored, and runRecordEnd shows it. An answer
    // arriving after the conversion is shown from here.
    if (!converting_) runRecordSay();
}

void RunnerController::runRecordSay() {
    if (!recordKeeper_) return;
    RunRecordKeeper& k = *recordKeeper_;
    // Both callers may come here for the same trouble; said lets the notice through once per run.
    if (k.said || k.firstTrouble.isEmpty()) return;
    k.said = true;
    queue_->showQueueNotice(k.firstTrouble);
}
