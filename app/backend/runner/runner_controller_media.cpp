// Media copying before a run: the byte counts the window shows, the large-copy question, and
// the copy of each sharing group on a worker thread with progress, found files and cancel.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QVariantMap>
#include <algorithm>

#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_files.hpp"
#include "app/state/duzeza_paths.hpp"
#include "app/platform/fast_search.hpp"
#include "app/runner/runner_find.hpp"
#include "app/runner/runner_media.hpp"
#include "app/backend/runner/runner_controller.hpp"

using namespace runner_detail;

namespace {

// The session's video files: readable, not hidden, in "Video Files" beside the audio folder.
void video_files_of(const std::string& audio, std::vector<std::string>& out) {
    // For audio in "/S/Audio Files" this looks in "/S/Video Files". A session without that folder
    // adds nothing.
    QDir dir(qs(audio));
    if (!dir.cdUp()) return;
    QDir video(dir.filePath("Video Files"));
    if (!video.exists()) return;
    const QStringList names =
        video.entryList({"*.mov", "*.mp4", "*.m4v", "*.avi", "*.mxf", "*.mkv", "*.r3d", "*.braw", "*.wmv"},
                        QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QString& n : names) out.push_back(u8(video.filePath(n)));
}

// Lists what a copy has to bring over: the audio folder, with the lister bounded in depth and
// number, and then the session's videos. A file whose size can't be read stays in the list with
// size -1, so the plan still knows about it.
std::vector<duzeza::MediaItem> media_items(const std::string& audio) {
    std::vector<std::string> files;
    duzeza::RealDirLister lister;
    lister.max_files = 200000;
    lister.max_depth = 2;
    lister.list_files(audio, files);
    video_files_of(audio, files);
    std::vector<duzeza::MediaItem> items;
    for (const std::string& f : files) {
        long long size = -1, mtime = 0;
        if (!duzeza::file_stat(f, size, mtime)) size = -1;
        items.push_back({f, duzeza::path_file(f), size, true});
    }
    return items;
}

// Looks less deep than media_items, because only what already lies in the target folder matters
// for finding files with the same name.
std::vector<std::string> listing_of(const std::string& folder) {
    std::vector<std::string> files;
    duzeza::RealDirLister lister;
    lister.max_files = 200000;
    lister.max_depth = 1;
    lister.list_files(folder, files);
    return files;
}

std::vector<duzeza::ExistingFile> existing_of(const std::vector<std::string>& listing) {
    std::vector<duzeza::ExistingFile> out;
    for (const std::string& f : listing) {
        long long size = 0, mtime = 0;
        // A file that can't be examined is left out here, while media_items keeps it: without a
        // size there is nothing to compare a new file with.
        if (duzeza::file_stat(f, size, mtime)) out.push_back({duzeza::path_file(f), size});
    }
    return out;
}

// The file layer of a copy group: every copy stops at once when the run is cancelled.
class StoppableOps : public duzeza::FileOps {
public:
    StoppableOps(std::shared_ptr<duzeza::FileOps> inner, std::atomic<bool>* stop) : inner_(std::move(inner)), stop_(stop) {}
    // Only copies and moves are refused after a cancel. Creating, removing and writing still pass
    // through, so that clean-up work remains possible once the flag is set.
    bool mkdir_p(const std::string& p) override { return inner_->mkdir_p(p); }
    bool copy_file(const std::string& a, const std::string& b) override {
        // This stops the next file from starting. A copy already under way is stopped through the
        // sink, whose cancelled() reads the same flag.
        return !stop_->load() && inner_->copy_file(a, b);
    }
    bool copy_file_progress(const std::string& a, const std::string& b, duzeza::CopySink* sink, long long done,
                            long long total) override {
        return !stop_->load() && inner_->copy_file_progress(a, b, sink, done, total);
    }
    bool move_file(const std::string& a, const std::string& b) override {
        return !stop_->load() && inner_->move_file(a, b);
    }
    bool remove_file(const std::string& p) override { return inner_->remove_file(p); }
    long long free_space(const std::string& p) override { return inner_->free_space(p); }
    bool write_file(const std::string& p, const std::string& b) override { return inner_->write_file(p, b); }
    bool append_file(const std::string& p, const std::string& b) override { return inner_->append_file(p, b); }
    bool read_file(const std::string& p, duzeza::ByteSink& s) override { return inner_->read_file(p, s); }
    bool stat_file(const std::string& p, long long& size, long long& mtime) override {
        return inner_->stat_file(p, size, mtime);
    }

private:
    std::shared_ptr<duzeza::FileOps> inner_;
    // Not owned. The flag belongs to the controller's state and has to outlive the worker.
    std::atomic<bool>* stop_;
};

// Carries progress from the worker to the window and the cancel the other way. Both values are
// atomic because the two threads use them without a lock.
class TickSink : public duzeza::CopySink {
public:
    TickSink(std::atomic<long long>* done, std::atomic<bool>* stop) : done_(done), stop_(stop) {}
    // The value is a running total and replaces the old one; adding it would count earlier bytes
    // again.
    void progress(long long done, long long) override { done_->store(done); }
    bool cancelled() override { return stop_->load(); }

private:
    std::atomic<long long>* done_;
    std::atomic<bool>* stop_;
};

// Everything the worker needs, taken from the queue beforehand so that it never reads the queue
// from another thread. The raw pointers lead into the controller's state, which therefore must
// stay alive until the thread has ended. Entries of sessions and rows with the same index belong
// together.
struct CopyJob {
    RunnerController* runner = nullptr;
    duzeza::MediaPlan plan;
    bool find_media = false;
    std::vector<std::string> sessions;
    std::vector<int> rows;
    QString converter;
    std::string media_dir;
    std::vector<std::string> places;  // the library's, walked for missing files
    std::vector<duzeza::ExistingFile> existing;
    std::vector<duzeza::MediaItem> items;
    std::shared_ptr<duzeza::FileOps> ops;
    std::atomic<bool>* stop = nullptr;
    std::atomic<long long>* done = nullptr;
    // Guards notes, which the worker writes into the controller's own map.
    std::mutex* notes_mutex = nullptr;
    std::map<std::string, std::vector<std::string>>* notes = nullptr;
};

// The harlune media list of one session, or nothing when it does not answer in time.
std::string media_list_of(const CopyJob& job, const std::string& session) {
    QProcess p;
    // Error output is kept apart so that warnings don't end up in the list that is parsed.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(job.converter, {QDir::toNativeSeparators(QFileInfo(qs(session)).absoluteFilePath()), "--media-list", "--audio-dir",
                            QDir::toNativeSeparators(qs(job.media_dir)), "--no-pause"});
    if (!p.waitForStarted(10000)) return {};
    // Closes the child's input, so a converter that tries to read from it gets an end of file
    // instead of waiting.
    p.closeWriteChannel();
    // Waits in slices of 200 ms, at most 600 of them or about two minutes, so a cancel is noticed
    // within a slice rather than at the end of the wait.
    for (int poll = 0; poll < 600 && !job.stop->load(); ++poll)
        if (p.waitForFinished(200)) return p.readAllStandardOutput().toStdString();
    p.kill();
    // Gives the killed process time to end before the QProcess object is destroyed on return.
    p.waitForFinished(2000);
    return {};
}

// The worker's body. It places the planned files, then, if asked, looks for media the sessions
// lack and copies what it finds. It ends by posting onCopyDone to the controller. The search is an
// extra: if it fails, the group still counts as copied.
void copy_group_job(CopyJob job) {
    StoppableOps ops(job.ops, job.stop);
    TickSink sink(job.done, job.stop);
    duzeza::PlacementResult placed = duzeza::place_media(job.plan, ops, &sink);
    int files = placed.files;
    if (placed.ok && job.find_media && !job.stop->load()) {
        std::vector<std::string> skip;
        // Names already in the target folder or just copied aren't searched for, so a found file
        // can't collide with one of them.
        for (const auto& e : job.existing) skip.push_back(duzeza::name_key(e.name));
        for (const auto& i : job.items) skip.push_back(duzeza::name_key(i.name.empty() ? duzeza::path_file(i.path) : i.name));
        std::vector<duzeza::SessionMedia> lists;
        for (const std::string& s : job.sessions) {
            // The loop is left early only on a cancel, and the test below then skips the rest.
            // Past that test there is thus one list per session, in the same order.
            if (job.stop->load()) break;
            lists.push_back({s, duzeza::parse_media_list(media_list_of(job, s))});
        }
        if (!job.stop->load()) {
            std::vector<std::string> roots = job.places;
            for (const std::string& s : job.sessions)
                for (const std::string& r : duzeza::find_roots({}, s)) roots.push_back(r);
            duzeza::FastIndex index(std::move(roots));
            duzeza::FoundPlan found = duzeza::plan_found_for_sessions(lists, skip, job.media_dir, index);
            bool keep = true;
            if (!found.files.empty()) {
                std::vector<duzeza::MediaItem> items;
                for (const duzeza::FoundFile& f : found.files) {
                    long long size = -1, mtime = 0;
                    if (!duzeza::file_stat(f.path, size, mtime)) size = -1;
                    items.push_back({f.path, f.name, size, true});
                }
                duzeza::MediaPlan plan = duzeza::plan_media(items, job.media_dir, duzeza::PlacementMode::Copy, {});
                // No sink is passed, because the byte total shown covers only the first plan and a
                // second count would overwrite its progress. A cancel still takes effect between
                // files through ops.
                duzeza::PlacementResult second = duzeza::place_media(plan, ops, nullptr);
                if (second.ok) files += second.files;
                else keep = false;
            }
            // Notes are published only if the found files were really copied, so no session is
            // given a note about media that isn't in the folder.
            if (keep && !job.stop->load()) {
                std::lock_guard<std::mutex> lock(*job.notes_mutex);
                for (std::size_t i = 0; i < job.rows.size() && i < found.notes.size(); ++i)
                    if (!found.notes[i].empty()) (*job.notes)[job.sessions[i]] = found.notes[i];
            }
        }
    }
    const bool ok = placed.ok;
    const QString error = qs(placed.error);
    RunnerController* b = job.runner;
    // Queued, so onCopyDone runs on the controller's thread, where it may touch the queue and
    // start the next group.
    QMetaObject::invokeMethod(
        b, [b, ok, error, files] { b->onCopyDone(ok, error, files); }, Qt::QueuedConnection);
}

}  // namespace

// --- Byte counts ----------------------------------------------------------------------------

long long RunnerController::mediaCopyBytes(const std::string& audio, const std::string& mediaFolder,
                                  const std::vector<std::string>& listing) const {
    duzeza::MediaPlan plan =
        duzeza::plan_media(media_items(audio), mediaFolder, duzeza::PlacementMode::Copy, existing_of(listing));
    // A folder with conflicts counts as zero because beginCopyGroup fails such a group without
    // copying anything.
    return plan.has_conflicts ? 0 : plan.bytes_to_write;
}

// --- The large-copy question ----------------------------------------------------------------

QVariantMap RunnerController::largeCopyDriveWords(const std::string& root, const std::string& label, long long bytes,
                                         long long free) const {
    const bool win = duzeza::running_on_windows();
    QVariantMap m;
    m["name"] = qs(duzeza::volume_phrase(root, label, win, false));
    m["nameStart"] = qs(duzeza::volume_phrase(root, label, win, true));
    m["label"] = qs(duzeza::volume_label(root, label, win));
    m["bytes"] = duzeza::bytes_text(bytes);
    // Negative free space means unknown and gives empty texts. Zero is known and is written out as
    // "0 KiB".
    m["free"] = free < 0 ? QString() : free == 0 ? QString("0 KiB") : duzeza::bytes_text(free);
    // What is left after the copy: 50 free and 20 to copy leaves 30, while 60 to copy gives "0
    // KiB" instead of a negative amount.
    m["after"] = free < 0 ? QString() : bytes < free ? duzeza::bytes_text(free - bytes) : QString("0 KiB");
    return m;
}

// Returns true if the run may go on. Otherwise it has sent one of two signals, a question or a
// refusal, and returns false. The bytes are added up per drive, since several copies that fit one
// by one may not fit together.
bool RunnerController::largeCopyGate() {
    State& r = state();
    std::vector<std::pair<std::string, long long>> copies;
    if (queue().copy_media == 1) {
        for (const duzeza::MediaShare& g : queue().media_sharing()) {
            // The first row stands for its whole sharing group, so shared media is counted once
            // and not once per session.
            if (g.rows.empty() || g.rows[0] >= queue().rows.size() || !queue().runs(g.rows[0])) continue;
            const std::size_t R = g.rows[0];
            const std::string folder = g.rows.size() == 1 ? duzeza::media_dir_for(queue().resolve_dir(R), queue().project_name(R))
                                                          : g.target;
            long long bytes = queue_->mediaBytesFor(queue().rows[R].path);
            const std::vector<std::string> listing = listing_of(folder);
            // With files already in the target, the plan is worked out against them so that only
            // bytes still to be written count. An empty folder needs no such comparison and uses
            // the row's measured size.
            if (!listing.empty()) bytes = mediaCopyBytes(g.audio, folder, listing);
            if (bytes > 0) copies.emplace_back(folder, bytes);
        }
        for (std::size_t i = 0; i < queue().rows.size(); ++i)
            if (queue().runs(i) && queue().copy_by_converter(i) && queue().rows[i].source == "reaper") {
                long long bytes = rppMediaBytes(queue().rows[i].path);
                if (bytes > 0) copies.emplace_back(queue().resolve_dir(i), bytes);
            }
    }
    std::vector<duzeza::DriveCopy> drives;
    long long total = 0;
    for (const auto& [folder, bytes] : copies) {
        total += bytes;
        QString path = QDir::cleanPath(qs(folder));
        // The target often doesn't exist yet, so the nearest existing parent is used to ask for
        // the drive. "/media/x/new/Audio" ends at "/media/x" if "new" is missing. The loop stops
        // at a root, which is its own parent, and at "." for relative paths.
        while (!QFileInfo::exists(path)) {
            const QString up = QFileInfo(path).path();
            if (up == path || up == ".") break;
            path = up;
        }
        std::string root, label;
        long long free = -1;
        if (QFileInfo::exists(path)) {
            free = duzeza::RealFileOps().free_space(u8(path));
            QStorageInfo info(path);
            if (info.isValid() && !info.rootPath().isEmpty()) {
                root = u8(info.rootPath());
                label = u8(info.name());
            }
        }
        if (root.empty()) {
            const QString clean = QDir::cleanPath(qs(folder));
            // Reached when no volume could be found, for instance for a drive that isn't
            // connected. "d:/Mix" then gives "D:/", so copies to that drive are still added
            // together.
            if (clean.size() >= 2 && clean[0].isLetter() && clean[1] == ':') root = u8(clean.left(1).toUpper() + ":/");
            else root = u8(path);
        }
        auto it = std::find_if(drives.begin(), drives.end(), [&](const duzeza::DriveCopy& d) {
            return duzeza::name_key(d.root) == duzeza::name_key(root);
        });
        if (it == drives.end()) {
            drives.push_back({root, label, 0, free});
            // Fetched again because push_back may move the vector's elements and leave the old
            // iterator invalid.
            it = drives.end() - 1;
        }
        it->bytes += bytes;
    }
    if (total < 1) return true;
    const long long threshold = duzeza::copy_ask_gb_bytes(settings_.askLargeCopyGb());
    const int verdict = duzeza::copy_ask_worst(drives, threshold);
    if (verdict == 0) return true;
    // Only the question can be skipped, by an answer already given or by the setting. A verdict of
    // 2, where the copy can't fit, goes on to the signal regardless.
    if (verdict == 1 && (r.largeCopyConfirmed || !settings_.askLargeCopy())) return true;
    QVariantList shown;
    for (const duzeza::DriveCopy& d : drives)
        if (duzeza::copy_ask(d.bytes, d.free, threshold) == verdict)
            shown << largeCopyDriveWords(d.root, d.label, d.bytes, d.free);
    const bool several = drives.size() > 1;
    if (verdict == 2) emit largeCopyCannotFit(duzeza::bytes_text(total), shown, several);
    else emit largeCopyAsked(duzeza::bytes_text(total), shown, several);
    return false;
}

void RunnerController::convertAfterLargeCopyAsk(bool dontAskAgain) {
    if (dontAskAgain) settings_.setAskLargeCopy(false);
    State& r = state();
    // Holds for this one call of convert() and is reset right after it, so a later run asks again
    // unless the setting was turned off above.
    r.largeCopyConfirmed = true;
    convert();
    r.largeCopyConfirmed = false;
}

// --- The copy of each sharing group ---------------------------------------------------------

void RunnerController::setCopyFileOpsForTest(std::shared_ptr<duzeza::FileOps> ops) { state().copyOps = std::move(ops); }

// Moves through the sharing groups until one needs a worker, starts that worker and returns.
// onCopyDone advances the index and calls this again. When the groups are used up, startNext
// begins the conversions, so no session is converted before the copying is over.
void RunnerController::beginCopyGroup() {
    State& r = state();
    // A loop, not a call per group: a queue can hold thousands of groups that need nothing.
    while (converting_) {
        while (r.copyGroupIndex < r.copyGroups.size()) {
            const duzeza::MediaShare& g = r.copyGroups[r.copyGroupIndex];
            // Rows that have left the queue count as failed, so a group is passed over once none
            // of its sessions can still be converted.
            const bool all_failed = std::all_of(g.rows.begin(), g.rows.end(), [&](std::size_t i) {
                return i >= queue().rows.size() || queue().rows[i].state == duzeza::RowFailed;
            });
            if (!g.rows.empty() && !all_failed) break;
            ++r.copyGroupIndex;
        }
        if (r.copyGroupIndex >= r.copyGroups.size()) {
            startNext();
            return;
        }
        const duzeza::MediaShare g = r.copyGroups[r.copyGroupIndex];
        const std::size_t R = g.rows[0];
        const std::string media =
            g.rows.size() == 1 ? duzeza::media_dir_for(queue().resolve_dir(R), queue().project_name(R)) : g.target;
        std::vector<duzeza::MediaItem> items = media_items(g.audio);
        const std::vector<duzeza::ExistingFile> existing = existing_of(listing_of(media));
        duzeza::MediaPlan plan = duzeza::plan_media(items, media, duzeza::PlacementMode::Copy, existing);

        // One conflicting file fails every session of the group before anything is written, and
        // the message names the first conflict found. The other groups still get their turn.
        if (plan.has_conflicts) {
            std::string name;
            for (const duzeza::MediaPlanEntry& e : plan.entries)
                if (e.action == duzeza::MediaAction::Conflict) {
                    name = e.name.empty() ? duzeza::path_file(e.path) : e.name;
                    break;
                }
            const std::string message = "The media folder already contains a different " + name +
                                        ". Nothing was overwritten. Choose another destination, or empty that folder.";
            for (std::size_t i : g.rows)
                if (i < queue().rows.size()) {
                    queue().rows[i].state = duzeza::RowFailed;
                    queue().rows[i].note = message;
                    queue_->tellRowChanged(static_cast<int>(i));
                }
            ++r.copyGroupIndex;
            continue;
        }
        for (std::size_t i : g.rows) {
            if (i >= queue().rows.size()) continue;
            // Recorded before the test for an empty plan, so the folder is known for these
            // sessions even if all their media is already there and no copy runs.
            r.mediaDirByOutput[queue().rows[i].path + '\x01' + queue().resolve_out(i)] = media;
            r.mediaDirBySession[queue().rows[i].path] = media;
        }
        // Has to come before the next lines, which read the help text to see whether the converter
        // knows both options.
        probeConverter();
        const bool find_media = quorvel::fast_kind() != 0 && duzeza::help_lists_flag(r.converterHelp, "--media-list") &&
                                duzeza::help_lists_flag(r.converterHelp, "--media-note");
        // Nothing to copy and nothing to search for, so no thread is started. If a search is
        // possible the worker runs even with zero bytes.
        if (plan.bytes_to_write == 0 && !find_media) {
            ++r.copyGroupIndex;
            continue;
        }

        // The copy takes back the files it wrote when stopped; a cancel removes the folders it
        // made for them.
        const std::string remove_folder = g.rows.size() == 1 && R < queue().rows.size()
                                              ? duzeza::path_dir(absolute_path(queue().resolve_out(R)))
                                              : absolute_path(g.target);
        r.runOutputs[remove_folder] = run_outputs({}, remove_folder);

        r.copying = true;
        // The counters are reset before the worker starts, since it writes copyDoneBytes from its
        // own thread as soon as it copies.
        r.copyDoneBytes = 0;
        copyDone_ = 0;
        r.copyTotalBytes = plan.bytes_to_write;
        copyTotal_ = plan.bytes_to_write;
        r.copyTimer.start();
        progressText_ = "Copying media for " + qs(queue().project_name(R));
        // For a group of three sessions the text reads "Copying media for" the first project,
        // followed by "and 2 more".
        if (g.rows.size() > 1) progressText_ += QString(" and %1 more").arg(g.rows.size() - 1);
        progressText_ += QChar(0x2026);
        r.progressSub = duzeza::bytes_text(0) + " of " + duzeza::bytes_text(r.copyTotalBytes) + " copied";
        emit convertChanged();

        CopyJob job;
        job.runner = this;
        // The plan is moved out here, so its byte count had to be read above. The same goes for
        // items further down.
        job.plan = std::move(plan);
        job.find_media = find_media;
        for (std::size_t i : g.rows)
            if (i < queue().rows.size()) {
                // Pushed in pairs, because the worker uses one index for both lists when it stores
                // its notes.
                job.sessions.push_back(queue().rows[i].path);
                job.rows.push_back(static_cast<int>(i));
            }
        job.converter = converterPath_;
        job.media_dir = media;
        for (const QString& p : places_->libraryPlaces()) job.places.push_back(p.toStdString());
        job.existing = existing;
        job.items = std::move(items);
        job.ops = r.copyOps ? r.copyOps : std::make_shared<duzeza::RealFileOps>();
        job.stop = &r.copyStop;
        job.done = &r.copyDoneBytes;
        job.notes_mutex = &r.foundNotesMutex;
        job.notes = &r.foundNotes;
        QThread* t = QThread::create(copy_group_job, std::move(job));
        r.copyThread = t;
        connect(t, &QThread::finished, t, &QObject::deleteLater);
        if (QCoreApplication* app = QCoreApplication::instance())
            connect(app, &QCoreApplication::aboutToQuit, t, [this, t] {
                state().copyStop = true;
                t->wait();
            });
        t->start();
        return;
    }
}

// Takes the result of one group. While a run is active, success and failure both move on to the
// next group. If converting_ was cleared in the meantime, the method finishes the cancel instead.
void RunnerController::onCopyDone(bool ok, const QString& error, int) {
    State& r = state();
    if (r.copyThread) {
        // The worker posts this call just before it ends, so the wait is short. After it no other
        // thread uses the copy state that is changed below.
        r.copyThread->wait();
        r.copyThread = nullptr;
    }
    r.copying = false;
    r.copyTimer.stop();
    if (ok) {
        // Sets the display to the full amount, since the last progress tick may have come before
        // the end.
        r.copyDoneBytes = r.copyTotalBytes;
        copyDone_ = r.copyTotalBytes;
        if (converting_) {
            // Advanced before the call, or beginCopyGroup would take the same group again.
            ++r.copyGroupIndex;
            beginCopyGroup();
            return;
        }
    } else if (converting_) {
        if (r.copyGroupIndex < r.copyGroups.size())
            for (std::size_t i : r.copyGroups[r.copyGroupIndex].rows)
                if (i < queue().rows.size()) {
                    // A failed copy fails only the sessions of this group. beginCopyGroup then
                    // goes on with the others.
                    queue().rows[i].state = duzeza::RowFailed;
                    queue().rows[i].note = u8("Copying the media failed: " + error + " No partial files were left.");
                    queue_->tellRowChanged(static_cast<int>(i));
                }
        ++r.copyGroupIndex;
        beginCopyGroup();
        return;
    }
    // Done only after the wait above, when the worker can no longer write into the folder.
    // Clearing the path keeps a later cancel from removing it again.
    if (!r.copyRemoveFolder.empty()) {
        removeRunOutput(r.copyRemoveFolder);
        r.copyRemoveFolder.clear();
    }
    cancelling_ = false;
    emit convertChanged();
}
