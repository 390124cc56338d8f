// The converter runner's spine: finding and probing the converters, planning a row, the run
// driver with its watchdog, the converters' output lines, the verdicts, the end of a run,
// pause, cancel and the time left.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "common/files.hpp"
#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_files.hpp"
#include "app/state/duzeza_paths.hpp"
#include "app/platform/fast_search.hpp"
#include "app/runner/runner_find.hpp"
#include "app/runner/runner_notes.hpp"
#include "app/backend/runner/runner_controller.hpp"
#include "app/runner/runner_temp.hpp"

namespace fs = std::filesystem;
using namespace runner_detail;

namespace runner_detail {

// Works byte by byte, so the length stays the same. The cast to unsigned char matters:
// std::tolower is undefined for negative values, which a plain char can hold for the bytes of
// non-ASCII text.
std::string lower_bytes(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

qint64 now_ms() { return QDateTime::currentMSecsSinceEpoch(); }

// The path is lowered first, so two spellings that differ in ASCII case share one key.
std::string seed_key(const std::string& path) { return "p:" + lower_bytes(path); }

// Joins the absolute path, the size and the modification time, so replacing a program in place
// changes its key. The probes compare keys to decide whether a kept help text still belongs to the
// program on disk.
std::string probe_key(const QString& path) {
    QFileInfo fi(path);
    return u8(fi.absoluteFilePath()) + "|" + std::to_string(fi.size()) + "|" +
           std::to_string(fi.lastModified().toMSecsSinceEpoch());
}

// An empty path comes back empty. startNext relies on that for a row without copied media: turned
// into an absolute path, "no folder" would look like a real one.
std::string absolute_path(const std::string& path) {
    if (path.empty()) return path;
    return u8(QDir::toNativeSeparators(QFileInfo(qs(path)).absoluteFilePath()));
}

// Records what is on disk before a converter starts, so startNext must call it ahead of its
// mkdir_p. symlink_status does not follow links, so a dangling link still counts as something that
// was there before.
RunOutputs run_outputs(const std::vector<std::string>& files, const std::string& folder) {
    RunOutputs o;
    o.files = files;
    std::error_code ec;
    for (const std::string& f : files)
        if (fs::exists(fs::symlink_status(f, ec))) o.existed.insert(f);
    // Walks up from the output folder to the first one that exists and notes the missing ones,
    // deepest first. With only /a on disk, /a/b/c gives /a/b/c and then /a/b. The test on up ends
    // the walk where a path is its own parent.
    for (std::string d = folder; !d.empty() && !fs::exists(fs::symlink_status(d, ec));) {
        o.madeFolders.push_back(d);
        const std::string up = duzeza::path_dir(d);
        if (up == d) break;
        d = up;
    }
    return o;
}

// Deletes what a failed or cancelled conversion left behind, using the record from run_outputs and
// the converter's printed text. A file that was there before the run goes only if the converter
// itself said that it wrote it.
void remove_run_outputs(const RunOutputs& o, const std::string& printed) {
    std::set<std::string> reported;
    std::size_t start = 0;
    while (start < printed.size()) {
        std::size_t end = printed.find('\n', start);
        if (end == std::string::npos) end = printed.size();
        // Trimming drops the carriage return of a CRLF line, which would otherwise become part of
        // the path. The reported path is made absolute so that it compares equal to the recorded
        // one: "Wrote: out/a.x" matches the full path of a.x.
        const std::string line = duzeza::trim_space(printed.substr(start, end - start));
        for (const char* head : {"Wrote: ", "report written: "})
            if (line.rfind(head, 0) == 0) reported.insert(absolute_path(line.substr(std::strlen(head))));
        start = end + 1;
    }
    std::error_code ec;
    // The error_code overloads do not throw, and a file that is not there is no error, so the
    // possible names are simply tried. The name with the process id is tried only when a process
    // was really started, since pid is not above 0 otherwise.
    for (const std::string& f : o.files) {
        fs::remove(common::part_path(f, ".part"), ec);
        if (o.pid > 0) fs::remove(common::part_path(f, ".part-" + std::to_string(o.pid)), ec);
        if (!o.existed.count(f) || reported.count(absolute_path(f))) fs::remove(f, ec);
    }
    // A folder the run made goes with the empty folders it made inside it; anything else in it
    // keeps it.
    for (const std::string& d : o.madeFolders) {
        // The folders are collected first and removed afterwards, because deleting while the
        // recursive iterator is still walking would disturb it. Symlinks to folders are left out,
        // so nothing outside the tree is reached through them.
        std::vector<std::string> inner;
        if (fs::is_directory(fs::symlink_status(d, ec)))
            for (auto it = fs::recursive_directory_iterator(d, fs::directory_options::skip_permission_denied, ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
                if (it->is_directory(ec) && !it->is_symlink(ec)) inner.push_back(it->path().string());
        // A folder's path is longer than its parent's, so sorting by falling length puts children
        // first: /a/b/c goes before /a/b, which may then be empty and can go too.
        std::sort(inner.begin(), inner.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
        for (const std::string& i : inner) fs::remove(i, ec);  // only empty folders go
        fs::remove(d, ec);
    }
}

}  // namespace runner_detail

namespace {

// "%1 track%2" with a grouped number.
QString track_count_text(long long n) {
    // Only 1 takes the singular, so zero reads "0 tracks".
    return qs(duzeza::grouped_number(n)) + " track" + (n == 1 ? "" : "s");
}

QString native(const std::string& p) { return QDir::toNativeSeparators(qs(p)); }

bool same_case_insensitive(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Symlinks are resolved, so the converter lookups can recognise this very program under another
// name. Without that check the program could pick itself as its converter and start itself.
QString app_canonical() { return QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath(); }

}  // namespace

// --- The runner's state ---------------------------------------------------------------------

RunnerState::RunnerState() {
    // Only the intervals are set here. The copy and check timers get their handlers in
    // startRunner, so a start before that would tick without effect.
    copyTimer.setInterval(100);
    checkWatch.setInterval(1000);
    reportWatchdog.setSingleShot(true);
}

// Threads come first, then processes, then folders: a folder removed while something still writes
// into it could be left half there or be made again.
RunnerState::~RunnerState() {
    // The runner is going: nothing of it may outlive it.
    copyStop = true;
    // The stop flag is raised before this wait, so the copy thread can see it while the destructor
    // blocks. The search thread gets no such flag, so the wait for it lasts as long as its search
    // does.
    if (copyThread) copyThread->wait();
    if (findThread) findThread->wait();
    if (sweepStop) *sweepStop = true;
    // Accepts null. The signals are cut before the kill, so the process's end cannot call handlers
    // of objects that are going away. The wait is limited to one second, which bounds how long
    // closing can hang on one process.
    auto stop = [](QProcess* p) {
        if (!p) return;
        QObject::disconnect(p, nullptr, nullptr, nullptr);
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(1000);
        }
    };
    stop(runProc);
    stop(reportProcess);
    // A check's process is stopped before its folder is removed, because a running converter would
    // keep files in there.
    for (RunningCheck& c : runningChecks) {
        stop(c.process);
        runner_temp::remove_tree(c.folder);
    }
    runningChecks.clear();
    runner_temp::remove_tree(checkRoot);
    runner_temp::remove_tree(reportScratch);
    runner_temp::remove_tree(usageFolder);
}

RunnerController::RunnerController(SettingsController& settings, HistoryController& history, QObject* parent)
    : QObject(parent),
      settings_(settings),
      history_(history),
      state_(std::make_unique<State>()) {
    // The REAPER-to-Pro Tools converter decides whether that pair can be converted.
    sorvantPath_ = resolveSorvant().toStdString();
    // The path and the pair's availability must stay in step: wherever sorvantPath_ is set, this
    // call follows. Otherwise the pair would be offered with no program to run it, or withheld
    // although it is there.
    duzeza::set_pair_available("reaper", "protools", !sorvantPath_.empty());

    // The timers, none started here.
    copyProgressTimer_.setInterval(100);
    // The timer ends itself on the first tick where both the total and the done count are zero or
    // less, so whoever resets the counts need not stop it.
    connect(&copyProgressTimer_, &QTimer::timeout, this, [this] {
        if (copyTotal_ <= 0 && copyDone_ <= 0) copyProgressTimer_.stop();
        else emit convertChanged();
    });
    runWatchdog_.setSingleShot(true);
    // Ten minutes in milliseconds. launchRow sets the interval again from watchdogMs before it
    // starts a converter, so this value holds only until then.
    runWatchdog_.setInterval(600000);
    connect(&runWatchdog_, &QTimer::timeout, this, &RunnerController::onProcTimeout);
}

RunnerController::~RunnerController() = default;

// Must be called before startRunner, convert or anything else that touches the queue: the
// constructor does not set these three pointers, and the methods use them without a null test.
// They are not owned here.
void RunnerController::setPeers(RunQueue& queue, PlacesList& places, RunnerHost& host) {
    queue_ = &queue;
    places_ = &places;
    host_ = &host;
}

QString RunnerController::revealTarget() const { return state_->revealTarget; }

ReportSaving RunnerController::reportSaving() const {
    return {state_->reportBusy, state_->reportDone, static_cast<int>(state_->reportRows.size())};
}

std::vector<std::string> RunnerController::checkPaths() const {
    std::vector<std::string> out;
    for (const RunningCheck& c : state_->runningChecks) out.push_back(c.sessionPath);
    return out;
}

// Switches the flags without setting up a run: no order, weights or process. Paused is taken over
// only together with converting.
void RunnerController::setConvertingForTest(bool on, bool paused) {
    converting_ = on;
    paused_ = on && paused;
    emit convertChanged();
}

// --- Run state ------------------------------------------------------------------------------

bool RunnerController::converting() const { return converting_; }
bool RunnerController::settingsLocked() const { return converting_; }
// A pause opens the queue for edits but leaves the settings locked. Rows may therefore move, come
// or go while a run is held, which is why togglePause calls resyncRun before it goes on.
bool RunnerController::queueLocked() const { return converting_ && !paused_; }
bool RunnerController::paused() const { return paused_; }
bool RunnerController::cancelling() const { return cancelling_; }
QString RunnerController::converterPath() const { return converterPath_; }
bool RunnerController::converterFound() const { return !converterPath_.isEmpty(); }
QString RunnerController::progressText() const { return progressText_; }
double RunnerController::copyProgress() const {
    // An unknown or zero total gives 0 and avoids the division. The upper cap covers a done count
    // that overtakes the total.
    if (copyTotal_ <= 0) return 0.0;
    double p = static_cast<double>(copyDone_) / static_cast<double>(copyTotal_);
    return p > 1.0 ? 1.0 : p;
}
QString RunnerController::sorvantPath() { return QString::fromStdString(sorvantPath_); }
int RunnerController::lastRunMade() { return lastRunMade_; }
int RunnerController::lastRunFailed() { return lastRunFailed_; }

// Call once, after setPeers: a second call would connect the timers again, and each tick would
// then be handled twice. The converter is located before the probes are queued, since probeAsync
// reads converterPath_.
void RunnerController::startRunner() {
    State& r = state();
    converterPath_ = locateConverter();
    sweepTempLeftovers();
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &RunnerController::removeOwnTemp);
    connect(&r.copyTimer, &QTimer::timeout, this, [this] {
        State& rr = state();
        // The first tick after the copy has ended stops the timer, and it leaves the texts alone
        // so that the last byte count does not overwrite what the next stage has written.
        if (!rr.copying) {
            rr.copyTimer.stop();
            return;
        }
        copyDone_ = rr.copyDoneBytes.load();
        rr.progressSub = duzeza::bytes_text(copyDone_) + " of " + duzeza::bytes_text(rr.copyTotalBytes) + " copied";
        emit convertChanged();
    });
    connect(&r.checkWatch, &QTimer::timeout, this, [this] {
        // A check that runs past the time limit is stopped and its row settled as it stands.
        const qint64 now = now_ms();
        // The walk goes backwards and works on a copy of the entry, so both the index and c stay
        // valid when stopCheckAt takes the entry out of the list.
        for (int i = static_cast<int>(state_->runningChecks.size()) - 1; i >= 0; --i) {
            const RunningCheck c = state_->runningChecks[static_cast<std::size_t>(i)];
            if (now - c.started < state().watchdogMs) continue;
            stopCheckAt(i);
            // The row is looked up by path and state instead of by a kept index, because rows may
            // have moved since the check began. It leaves the list of waiting checks before it is
            // settled, so it is not checked a second time.
            for (std::size_t k = 0; k < queue().rows.size(); ++k)
                if (queue().rows[k].path == c.sessionPath && queue().rows[k].state == duzeza::RowChecking) {
                    std::erase(queue_->preflightRows(), static_cast<int>(k));
                    settleChecked(static_cast<int>(k));
                }
            // The next check is started from the event loop once this loop is done, so it cannot
            // change runningChecks during the walk. During a run no new check is started from
            // here.
            if (!converting_) QTimer::singleShot(0, this, [this] { queue_->preflightTick(); });
        }
        if (state_->runningChecks.empty()) state().checkWatch.stop();
    });
    connect(&r.reportWatchdog, &QTimer::timeout, this, [this] {
        State& rr = state();
        if (rr.reportProcess && rr.reportProcess->state() != QProcess::NotRunning) rr.reportProcess->kill();
    });
    QTimer::singleShot(0, this, [this] {
        // The first probes run as child processes the event loop waits for, never blocking it.
        probeAsync();
    });
    loadSeeds();
}

// --- Finding and probing the converters -----------------------------------------------------

QString RunnerController::locateConverter() const {
    // The configured path wins, then a converter beside the program, then a build artifact for
    // developers. A configured path whose file is gone is not an error: the search moves on to the
    // next place.
    const std::string set = settings_.config().get("converter.path", "");
    if (!set.empty() && duzeza::file_exists(set)) return native(set);
    const QString dir = QCoreApplication::applicationDirPath();
    const QString self = app_canonical();
    // The order is the preference: harlune-cli is taken when both are there. The canonical path is
    // compared with this program's own, since either name could be a link to it.
    for (const char* name : {"harlune-cli", "harlune"}) {
        QFileInfo fi(dir + "/" + name);
        if (fi.exists() && !same_case_insensitive(fi.canonicalFilePath(), self))
            return QDir::toNativeSeparators(fi.filePath());
    }
    if (devTools()) {
        // Developer builds also take the newest build artifact.
        for (const QString& folder : {dir + "/../../build-artifacts", dir + "/../../../build-artifacts"}) {
            QDir d(folder);
            if (!d.exists()) continue;
            // Starting at -1 lets a name without a readable number, counted as 0, still be chosen
            // when there is nothing better. On a tie the first one listed stays.
            int best = -1;
            QString bestName;
            for (const QString& name : d.entryList({"harlune-v*"}, QDir::Files, QDir::Unsorted)) {
                // Nine characters are "harlune-v", and the rest up to the first dot is the number:
                // harlune-v212.exe gives 212. Comparing as integers puts 100 above 99, which a
                // comparison of the names would not.
                QString rest = name.mid(9);
                rest = rest.left(rest.indexOf('.') < 0 ? rest.size() : rest.indexOf('.'));
                bool ok = false;
                int n = rest.toInt(&ok);
                if (!ok) n = 0;
                if (n > best) {
                    best = n;
                    bestName = name;
                }
            }
            // The second artifact folder is looked at only when the first is missing or holds no
            // match, so a higher number there does not win.
            if (!bestName.isEmpty()) return QDir::toNativeSeparators(d.filePath(bestName));
        }
    }
    return {};
}

QString RunnerController::resolveSorvant() {
    const QString dir = QCoreApplication::applicationDirPath();
    const QString self = app_canonical();
    // Tried in order, with the Resources folder of an application bundle first. isFile is needed
    // and not just exists: in the layout of the second candidate, the third one names the folder
    // that holds the program.
    for (const QString& c : {QDir::cleanPath(dir + "/../Resources/sorvant/sorvant"), dir + "/sorvant/sorvant",
                             dir + "/sorvant"}) {
        QFileInfo fi(c);
        if (fi.isFile() && !same_case_insensitive(fi.canonicalFilePath(), self))
            return QDir::toNativeSeparators(fi.filePath());
    }
    return {};
}

// Repeats the availability call of the constructor, so a test that clears the path also closes the
// pair, and one that sets it opens it.
void RunnerController::setSorvantPathForTest(const QString& path) {
    sorvantPath_ = u8(path);
    state().sorvantSetForTest = true;
    duzeza::set_pair_available("reaper", "protools", !sorvantPath_.empty());
}

void RunnerController::setConverterPathForTest(const QString& path) { converterPath_ = path; }

namespace {

// Everything a program printed for one argument, merged and decoded with the local 8-bit codec.
std::string ask_program(const QString& program, const QString& arg, int wait_ms, int kill_wait_ms) {
    // Blocks the calling thread for up to wait_ms plus kill_wait_ms. Closing the write channel
    // gives a program that reads its input an end of file instead of a wait. After a timeout the
    // text printed so far is returned; a program that cannot start gives an empty text.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, {arg});
    p.closeWriteChannel();
    if (!p.waitForFinished(wait_ms)) {
        p.kill();
        p.waitForFinished(kill_wait_ms);
    }
    return QString::fromLocal8Bit(p.readAll()).toStdString();
}

int build_of(const std::string& version_text) {
    // "(build 123)" gives 123. No match, or a number too large for int, gives 0. The pattern is
    // static, so it is compiled once.
    static const QRegularExpression re(R"(\(build (\d+)\))");
    QRegularExpressionMatch m = re.match(qs(version_text));
    if (!m.hasMatch()) return 0;
    bool ok = false;
    int n = m.captured(1).toInt(&ok);
    return ok ? n : 0;
}

}  // namespace

// The blocking probe, for the moment just before a converter starts. As long as the file's key is
// unchanged it returns at once without starting a process; otherwise it asks for the help and the
// version and keeps both under the new key.
void RunnerController::probeConverter() {
    State& r = state();
    if (converterPath_.isEmpty()) converterPath_ = locateConverter();
    if (!converterPath_.isEmpty() && QFileInfo::exists(converterPath_)) {
        const std::string key = probe_key(converterPath_);
        if (key == r.converterProbeKey) return;
        r.converterHelp = ask_program(converterPath_, "--help", 5000, 1000);
        r.converterProbeKey = key;
        converterBuild_ = build_of(ask_program(converterPath_, "--version", 3000, 500));
        r.converterProbed = true;
        // Queued, so listeners run after the caller has finished. A direct emit would run them in
        // the middle of startNext, between its planning and its launch.
        QMetaObject::invokeMethod(this, &RunnerController::converterProbed, Qt::QueuedConnection);
        return;
    }
    // The signal is sent only if there was an earlier answer to forget. Repeated calls with no
    // converter present therefore stay silent.
    bool known = !r.converterProbeKey.empty() || !r.converterHelp.empty();
    r.converterProbeKey.clear();
    r.converterHelp.clear();
    converterBuild_ = 0;
    r.converterProbed = true;
    if (known) QMetaObject::invokeMethod(this, &RunnerController::converterProbed, Qt::QueuedConnection);
}

// The same scheme as probeConverter, with up to 15 seconds for the help. The key is kept even if
// the answer is empty, so a program that prints nothing is not asked again until its file changes.
void RunnerController::probeSorvant() {
    State& r = state();
    const QString path = sorvantPath();
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        const std::string key = probe_key(path);
        if (key == r.sorvantProbeKey) return;
        r.sorvantHelp = ask_program(path, "--help", 15000, 1000);
        r.sorvantProbeKey = key;
        r.sorvantProbed = true;
        QMetaObject::invokeMethod(this, &RunnerController::converterProbed, Qt::QueuedConnection);
        return;
    }
    bool known = !r.sorvantProbeKey.empty();
    r.sorvantProbeKey.clear();
    r.sorvantHelp.clear();
    r.sorvantProbed = true;
    if (known) QMetaObject::invokeMethod(this, &RunnerController::converterProbed, Qt::QueuedConnection);
}

void RunnerController::probeAsync() {
    // harlune's help and version, then sorvant's help, each a child process whose end the
    // event loop delivers; answers are kept only while the program file stays the same.
    State& r = state();
    // Steps still in the list mean that a chain is running. A second one would overwrite the keys
    // and the position that the first one depends on.
    if (!r.probeSteps.empty()) return;
    const QString harlune = converterPath_;
    if (!harlune.isEmpty() && QFileInfo::exists(harlune)) {
        if (probe_key(harlune) != r.converterProbeKey) {
            // The order of these two is relied on: when the answers are taken over, the version is
            // read from the step right after the help.
            r.probeSteps.push_back({harlune, "--help", 5000, {}});
            r.probeSteps.push_back({harlune, "--version", 3000, {}});
        }
    } else {
        // A converter that is not there counts as probed too: the question has been settled, with
        // nothing to ask.
        r.converterProbed = true;
    }
    const QString sorvant = sorvantPath();
    if (!sorvant.isEmpty() && QFileInfo(sorvant).isFile()) {
        if (probe_key(sorvant) != r.sorvantProbeKey) r.probeSteps.push_back({sorvant, "--help", 15000, {}});
    } else {
        r.sorvantProbed = true;
    }
    r.probeKeys.clear();
    // The keys are taken before any program runs. Comparing them again at the end shows whether a
    // file was replaced while its answer was on the way.
    for (const State::ProbeStep& st : r.probeSteps) r.probeKeys.push_back(probe_key(st.program));
    r.probeNext = 0;
    // With no steps this goes straight to the closing part, which clears the lists and emits
    // nothing.
    probeAsyncStep();
}

// Runs one process at a time: the end of a step stores its answer, moves probeNext on and calls
// this again. Once the steps are used up, the answers are taken over together and the signal goes
// out at most once.
void RunnerController::probeAsyncStep() {
    State& r = state();
    if (r.probeNext >= r.probeSteps.size()) {
        bool changed = false;
        for (std::size_t i = 0; i < r.probeSteps.size(); ++i) {
            const State::ProbeStep& st = r.probeSteps[i];
            // A program replaced meanwhile is asked again by the next probe.
            if (!QFileInfo(st.program).isFile() || probe_key(st.program) != r.probeKeys[i]) continue;
            // The key test also skips an answer that the blocking probe has filled in meanwhile.
            // The size test protects the read of the version at i + 1.
            if (st.program == converterPath_ && st.arg == "--help" && r.converterProbeKey != r.probeKeys[i] &&
                i + 1 < r.probeSteps.size()) {
                r.converterHelp = st.answer;
                converterBuild_ = build_of(r.probeSteps[i + 1].answer);
                r.converterProbeKey = r.probeKeys[i];
                r.converterProbed = true;
                changed = true;
            } else if (st.program == sorvantPath() && st.arg == "--help" && r.sorvantProbeKey != r.probeKeys[i]) {
                r.sorvantHelp = st.answer;
                r.sorvantProbeKey = r.probeKeys[i];
                r.sorvantProbed = true;
                changed = true;
            }
        }
        // Cleared before the signal, so a listener that calls probeAsync finds the chain ended and
        // can start a new one.
        r.probeSteps.clear();
        if (changed) emit converterProbed();
        return;
    }
    // A copy, not a reference: a failed start can be reported from within start(), which runs the
    // following steps and may clear probeSteps while step.wait is still to be read below.
    const State::ProbeStep step = r.probeSteps[r.probeNext];
    auto* p = new QProcess(this);
    p->setProcessChannelMode(QProcess::MergedChannels);
    auto* limit = new QTimer(p);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, p, [p] { p->kill(); });
    auto done = [this, p] {
        // A process's end can be reported by more than one signal. The mark lets the first one
        // count, so probeNext cannot move twice for a single program.
        if (p->property("answered").toBool()) return;
        p->setProperty("answered", true);
        State& rr = state();
        if (rr.probeNext < rr.probeSteps.size())
            rr.probeSteps[rr.probeNext++].answer = QString::fromLocal8Bit(p->readAll()).toStdString();
        p->deleteLater();
        probeAsyncStep();
    };
    connect(p, &QProcess::finished, this, done);
    // A program that does not start sends no finished signal, so the chain would stand still
    // without this. Other errors are left to finished, which follows a crash.
    connect(p, &QProcess::errorOccurred, this, [done](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) done();
    });
    p->start(step.program, {step.arg});
    p->closeWriteChannel();
    // One second is added to the step's own time, so a help request with 5000 ms is killed after
    // 6000. The timer is a child of the process and goes with it. A killed program still ends
    // through finished, with whatever it had printed.
    limit->start(step.wait + 1000);
}

const std::string& RunnerController::converterHelp() const { return state().converterHelp; }
const std::string& RunnerController::sorvantHelp() const { return state().sorvantHelp; }

QStringList RunnerController::missingFlags() const {
    // Read from the kept answers only: the probes run before converters start and at start-up.
    const State& r = state();
    QStringList out;
    // No help text means that nothing is known yet, so no flag is reported missing. Without this,
    // every flag could be listed before the first probe has answered.
    if (r.converterHelp.empty()) return out;
    for (const char* const* f = duzeza::GATED_FLAGS; *f; ++f)
        if (!duzeza::help_lists_flag(r.converterHelp, *f)) out << *f;
    return out;
}

QStringList RunnerController::missingSorvantFlags() const {
    const State& r = state();
    QStringList out;
    // Unlike missingFlags, this goes by whether the probe is done and not by the text: a sorvant
    // that was asked and printed nothing is still searched for its flags.
    if (sorvantPath_.empty() || !r.sorvantProbed) return out;
    for (const char* const* f = duzeza::SORVANT_GATED_FLAGS; *f; ++f)
        if (!duzeza::help_lists_flag(r.sorvantHelp, *f)) out << *f;
    return out;
}

std::string RunnerController::standInFor(const std::string&, const std::string&) { return {}; }

// --- Planning a row -------------------------------------------------------------------------

duzeza::ConversionPlan RunnerController::planFor(int row, duzeza::PlanKind kind, const std::string& session,
                                        const std::string& out, const std::string& audioDir) const {
    // The row must be a valid index; nothing here tests it. A row without a recorded source has it
    // worked out from its path, and a protools row without a destination is planned for reaper.
    // Other rows pass their empty destination on, and the plan says whether it works.
    const std::size_t i = static_cast<std::size_t>(row);
    std::string src = queue().rows[i].source;
    if (src.empty()) src = duzeza::Queue::source_of(queue().rows[i].path);
    std::string dst = queue().first_dest(i);
    if (dst.empty() && src == "protools") dst = "reaper";
    return duzeza::plan_conversion(src, dst, kind, settings_.config(), queue(), session, out, audioDir,
                                   queue().effective_overrides(i), sorvantPath_);
}

bool RunnerController::rowHasConverter(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= queue().rows.size()) return false;
    return duzeza::daw_reads(queue().rows[static_cast<std::size_t>(row)].source, false);
}

std::string RunnerController::copiedAudioDir(const std::string& session, const std::string& out) const {
    // The entry for this exact session and output comes first, then the one for the session alone.
    // The \x01 between the two keeps pairs apart that would join to the same text, such as "a"
    // with "bc" and "ab" with "c". Both lookups use the paths as the caller spells them, with no
    // conversion to absolute ones.
    const State& r = state();
    if (auto it = r.mediaDirByOutput.find(session + '\x01' + out); it != r.mediaDirByOutput.end()) return it->second;
    if (auto it = r.mediaDirBySession.find(session); it != r.mediaDirBySession.end()) return it->second;
    return {};
}

std::string RunnerController::scratchOutPath(int row, const std::string& folder) const {
    // With the folder /t and a project called Song this gives /t/Song plus the extension, or
    // /t/Song/Song plus the extension when the destination makes a folder of its own. The row must
    // be a valid index.
    const std::size_t i = static_cast<std::size_t>(row);
    const std::string name = queue().project_name(i);
    std::string out = folder + "/" + name;
    if (duzeza::dest_makes_own_folder(queue().first_dest(i))) out += "/" + name;
    return out + queue().out_ext(i);
}

// --- The run driver -------------------------------------------------------------------------

void RunnerController::convert() {
    // Up to the large-copy gate this only asks questions and may return with the queue as it was.
    // After the gate it stops the checks, fixes the order and weights, resets the run's counters
    // and hands over to beginCopyGroup. It starts no converter itself.
    State& r = state();
    if (converting_ || cancelling_ || r.copying) return;
    if (queue().checked_count() == 0) return;
    if (settings_.destinationUnset() || !queue_->collisionsNow().empty()) return;
    // Located again for each run, because the file or the setting may have changed since start-up.
    converterPath_ = locateConverter();
    // The refusal names the converter that a ticked row needs and that is not there.
    bool needsHarlune = false, needsSorvant = false;
    // Rows from reaper need sorvant, all others harlune. Looking at the ticked rows first means
    // that a missing program does not stop a run that has no use for it.
    for (std::size_t i = 0; i < queue().rows.size(); ++i) {
        if (!queue().runs(i)) continue;
        std::string src = queue().rows[i].source;
        if (src.empty()) src = duzeza::Queue::source_of(queue().rows[i].path);
        (src == "reaper" ? needsSorvant : needsHarlune) = true;
    }
    QString missing;
    if (needsHarlune && converterPath_.isEmpty())
        missing = "No converter found. Put harlune beside this program, or set converter.path in quorvel.cfg.";
    else if (needsSorvant && (sorvantPath_.empty() || !duzeza::file_exists(sorvantPath_)))
        missing = "No converter found. Put sorvant beside this program.";
    if (!missing.isEmpty()) {
        progressText_ = missing;
        r.progressSub.clear();
        emit convertChanged();
        return;
    }
    if (!largeCopyGate()) return;

    // Both calls can change row states, so they come before the order is built from runs(). A row
    // that is marked failed by then is counted and skipped in startNext.
    queue_->retryFailedRows();
    queue_->checkDestinations();
    stopBackgroundCheck();
    queue_->stopPreflight();
    // The checks were just stopped, so no result will come for a row still marked as checking. It
    // goes back to pending instead of staying stuck.
    for (std::size_t i = 0; i < queue().rows.size(); ++i)
        if (queue().rows[i].state == duzeza::RowChecking) {
            queue().rows[i].state = duzeza::RowPending;
            queue_->tellRowChanged(static_cast<int>(i));
        }

    // The run works on row indexes in a fixed order. The old weights are dropped before they are
    // summed again, because totalWeight is what the progress is divided by and must fit this run's
    // rows.
    r.runOrder.clear();
    queue_->forgetRunWeights();
    r.totalWeight = 0;
    for (std::size_t i = 0; i < queue().rows.size(); ++i)
        if (queue().runs(i)) {
            r.runOrder.push_back(static_cast<int>(i));
            r.totalWeight += queue_->runWeight(static_cast<int>(i));
        }

    r.rowFraction = 0;
    r.failedCount = 0;
    r.madeCount = 0;
    r.runPos = 0;
    r.doneWeight = 0;
    // Starts true and is cleared by retireRow at the first output that lies elsewhere.
    // finishConvert reads it to decide whether there is one folder to show.
    r.oneOutputFolder = true;
    r.commonOutputFolder.clear();
    r.lastOutput.clear();
    r.mediaDirByOutput.clear();
    r.mediaDirBySession.clear();
    r.lastFailReason.clear();
    {
        // The lock is also taken in startNext where the notes are read.
        std::lock_guard<std::mutex> lock(r.foundNotesMutex);
        r.foundNotes.clear();
    }
    // Comes before the first row ends, since the history entries of this run take their run id
    // from it.
    history_.beginRun();
    r.problemCount = 0;
    converting_ = true;
    r.copying = false;
    r.progress = 0;
    paused_ = false;
    r.runStartMs = now_ms();
    r.pausedMs = 0;
    r.copyStop = false;
    r.copyRemoveFolder.clear();
    cancelling_ = false;
    r.runOutputs.clear();
    r.runningPath.clear();
    r.runningOutput.clear();

    emit convertChanged();
    runRecordBegin();

    // The shared media is dealt with before the rows, because startNext later asks copiedAudioDir
    // where a row's audio went.
    r.copyGroups = queue().media_sharing();
    r.copyGroupIndex = 0;
    beginCopyGroup();
}

void RunnerController::startNext() {
    // Starts at most one converter and is called again after each verdict. It returns if one is
    // running, holds here during a pause, skips rows that have already failed, and ends the run
    // when none are left.
    State& r = state();
    if (!converting_ || r.runProc) return;
    if (paused_) {
        progressText_ = "Paused";
        r.progressSub = heldLine();
        emit convertChanged();
        return;
    }
    // Counts rows that failed without a converter running, such as one with no plan, and moves
    // past them. The loop stops at the first row that can really be started.
    while (r.runPos < r.runOrder.size()) {
        const int row = r.runOrder[r.runPos];
        if (row < 0 || static_cast<std::size_t>(row) >= queue().rows.size()) {
            ++r.runPos;
            continue;
        }
        if (queue().rows[static_cast<std::size_t>(row)].state != duzeza::RowFailed) break;
        runRecordRowRefused(row);
        ++r.failedCount;
        ++r.runPos;
    }
    if (r.runPos >= r.runOrder.size()) {
        finishConvert();
        return;
    }

    const int row = r.runOrder[r.runPos];
    const std::size_t i = static_cast<std::size_t>(row);
    duzeza::QueueRow& qr = queue().rows[i];
    qr.state = duzeza::RowConverting;
    qr.note.clear();
    queue_->tellRowChanged(row);
    runRecordRowStarted(row);
    queue().open_for_run(qr.source);
    queue_->noteFolds();

    // The unconverted spellings are kept for the lookup in copiedAudioDir; the converter gets
    // absolute paths, which do not depend on the folder it is started in.
    const std::string out_raw = queue().resolve_out(i);
    const std::string media_raw = copiedAudioDir(qr.path, out_raw);
    const std::string out = absolute_path(out_raw);
    const std::string media = absolute_path(media_raw);
    const std::string source = absolute_path(qr.path);
    // What the converter is told to write: a cancel removes only that.
    const std::string out_folder = duzeza::path_dir(out);
    // Taken before the folders are made below. The other way round, the run's own new folders
    // would count as old ones and stay behind after a cancel.
    r.runOutputs[out] = run_outputs({out, duzeza::report_path_for(out), duzeza::legacy_report_path_for(out)}, out_folder);
    r.runningOutput = out;
    const bool own_folder = duzeza::dest_makes_own_folder(queue().first_dest(i));
    // For a destination that makes its own folder only the parent is created: for /x/Song/Song
    // that is /x, and Song is left to the converter.
    duzeza::RealFileOps().mkdir_p(own_folder ? duzeza::path_dir(out_folder) : out_folder);

    duzeza::ConversionPlan plan = planFor(row, duzeza::PlanKind::convert, source, out, media);
    if (!plan.ok) {
        std::string dst = queue().first_dest(i);
        // The row is only marked here. The next startNext finds it failed, counts it and moves on,
        // so counting it here as well would count it twice.
        qr.state = duzeza::RowFailed;
        qr.note = u8("No converter for " + host_->dawName(qs(qr.source)) + " to " + host_->dawName(qs(dst)) + " yet");
        queue_->tellRowChanged(row);
        // Goes through the event loop, so a long list of rows without a plan does not nest one
        // call inside the other.
        QTimer::singleShot(0, this, &RunnerController::startNext);
        return;
    }

    duzeza::Args args = plan.args;
    // Has to come before the flags are filtered, because the filter works on the kept help text.
    // If the program was replaced since the last row, the new one's flags count.
    probeConverter();
    if (plan.runs_harlune) duzeza::drop_unlisted_flags(args, r.converterHelp);
    if (plan.runs_sorvant) {
        probeSorvant();
        duzeza::drop_unlisted_sorvant_flags(args, r.sorvantHelp);
    }
    // Each note becomes a pair of its own: the flag, then the text. An older converter that does
    // not list the flag gets none of them and still runs.
    if (plan.runs_harlune && duzeza::help_lists_flag(r.converterHelp, "--media-note")) {
        std::lock_guard<std::mutex> lock(r.foundNotesMutex);
        if (auto it = r.foundNotes.find(qr.path); it != r.foundNotes.end())
            for (const std::string& s : it->second) {
                args.push_back("--media-note");
                args.push_back(s);
            }
    }
    // The search runs only when its results can be used: the row goes through sorvant, media is to
    // be copied, the help lists both flags and an index tool is present. Otherwise the row starts
    // at once.
    const bool find_for_sorvant = plan.runs_sorvant && queue().copy_media == 1 && queue().runs(i) &&
                                  duzeza::help_lists_flag(r.sorvantHelp, "--media-note") &&
                                  duzeza::help_lists_flag(r.sorvantHelp, "--map") && quorvel::fast_kind() != 0;
    if (find_for_sorvant) {
        // The search waits for the index tool once per name: it runs on a thread of its own and
        // the row starts when it reports.
        const std::string skip = duzeza::path_dir(out) + "/Audio Files";
        // Turned into plain strings on this thread. The search works on copies of all it needs, so
        // edits to the list of places cannot reach it.
        std::vector<std::string> places;
        for (const QString& p : places_->libraryPlaces()) places.push_back(p.toStdString());
        auto* t = QThread::create([this, source, skip, row, plan, args, places]() mutable {
            std::vector<std::string> extra;
            long long size = 0, mtime = 0;
            std::string text;
            // A session of 64 MiB or more, or one that cannot be read, is converted without the
            // search. extra then stays empty and the arguments are as planned.
            if (duzeza::file_stat(source, size, mtime) && size < 67108864 && duzeza::read_text_file(source, text)) {
                duzeza::DiskProbe probe;
                duzeza::FastIndex index(duzeza::find_roots(places, source));
                extra = duzeza::sorvant_found_args(text, source, skip, probe, index, 2000);
            }
            for (std::string& a : extra) args.push_back(std::move(a));
            // Brings the launch back to the controller's thread, where the run's state and the
            // process belong. The run may have been cancelled meanwhile, which launchRow checks
            // first.
            QMetaObject::invokeMethod(
                this, [this, row, plan, args] { launchRow(row, plan, args); }, Qt::QueuedConnection);
        });
        connect(t, &QThread::finished, t, &QObject::deleteLater);
        // Set while there is no process yet, so resyncRun can still tell which row is under way if
        // the run is paused and resumed during the search.
        r.runningPath = qr.path;
        r.findThread = t;
        t->start();
        return;
    }
    launchRow(row, plan, args);
}

void RunnerController::launchRow(int row, const duzeza::ConversionPlan& plan, duzeza::Args args) {
    State& r = state();
    // A launch may arrive late from the search thread. After a cancel, or with a converter already
    // running, it is dropped.
    if (!converting_ || r.runProc) return;
    if (row < 0 || static_cast<std::size_t>(row) >= queue().rows.size()) return;
    const std::size_t i = static_cast<std::size_t>(row);

    r.usageJsonPath.clear();
    if (plan.runs_harlune && host_->usageShare() && duzeza::help_lists_flag(r.converterHelp, "--usage-json")) {
        // The usage record goes into a folder of this process that only this user can enter.
        if (r.usageFolder.isEmpty() || !QFileInfo(r.usageFolder).isDir())
            r.usageFolder = runner_temp::make_private_dir("quorvel-usage-");
        if (!r.usageFolder.isEmpty()) {
            r.usageJsonPath = r.usageFolder + QString("/quorvel-usage-%1-%2.json")
                                                  .arg(QCoreApplication::applicationPid())
                                                  .arg(static_cast<qulonglong>(r.runPos));
            // The name is built from the process id and the place in the run, and resyncRun sets
            // that place back to 0, so a name can come round again. Removing the file keeps an
            // earlier row's record from being taken for this one's.
            QFile::remove(r.usageJsonPath);
            args.push_back("--usage-json");
            args.push_back(u8(QDir::toNativeSeparators(r.usageJsonPath)));
            args.push_back("--usage-shared");
            emit usageRecordAsked(r.usageJsonPath);
        }
    }
    QStringList qargs;
    for (const std::string& a : args) qargs << qs(a);
    // Progress lines arrive on the error channel, which must then be read apart from the normal
    // output. Without progress the two are merged, and all text goes to outText.
    bool separate = false;
    if (plan.runs_harlune && duzeza::help_lists_flag(r.converterHelp, "--progress")) {
        qargs << "--progress";
        separate = true;
    }
    // For sorvant the plan decides about the flag, and the filter may have taken it out again, so
    // the final argument list is what is searched.
    if (plan.runs_sorvant && std::find(args.begin(), args.end(), "--progress") != args.end()) separate = true;
    const QString program = plan.program.empty() ? converterPath_ : qs(plan.program);

    r.outText.clear();
    r.errText.clear();
    r.summaryValues.clear();
    r.problemLine.clear();
    r.stageLabel.clear();
    r.timedOut = false;
    r.startFailed = false;
    r.rowFraction = 0;
    // Kept for the length of the row: if the row is removed while its converter runs, its weight
    // can no longer be asked of the queue but still has to be added to the work done.
    r.rowWeight = queue_->runWeight(row);
    // Capped at the row's weight, so that the row's remaining work, computed in onProcStderr as
    // weight minus copy bytes, cannot become negative.
    r.rowCopyBytes = queue().copy_media == 1 && queue().copy_by_converter(i) && queue().rows[i].source == "reaper"
                         ? std::min(rppMediaBytes(queue().rows[i].path), r.rowWeight)
                         : 0;
    r.rowCopyShare = 0;
    // -1 means that no audio step has been seen. Only after one can a later step count the copying
    // as finished.
    r.rowCopyStep = -1;
    r.runningPath = queue().rows[i].path;

    QProcess* p = new QProcess(this);
    // Stored before start(), because a failed start can be reported from within it and its handler
    // looks at runProc.
    r.runProc = p;
    p->setProcessChannelMode(separate ? QProcess::SeparateChannels : QProcess::MergedChannels);
    connect(p, &QProcess::readyReadStandardOutput, this, [this] {
        State& rr = state();
        if (rr.runProc) rr.outText += rr.runProc->readAllStandardOutput().toStdString();
    });
    if (separate)
        connect(p, &QProcess::readyReadStandardError, this, [this] {
            State& rr = state();
            if (!rr.runProc) return;
            rr.errText += rr.runProc->readAllStandardError().toStdString();
            onProcStderr(false);
        });
    connect(p, &QProcess::finished, this, &RunnerController::onProcFinished);
    connect(p, &QProcess::errorOccurred, this, [this, program](QProcess::ProcessError e) {
        State& rr = state();
        // A failed start brings no finished signal, so the verdict is called by hand. startFailed
        // keeps it from being described as a crash, and the added line puts the program's path
        // into the output text.
        if (e != QProcess::FailedToStart || !rr.runProc) return;
        rr.outText += "\nCould not start the converter at " + u8(program) + "\n";
        rr.startFailed = true;
        onProcFinished(-1, QProcess::CrashExit);
    });
    runWatchdog_.setInterval(r.watchdogMs);
    p->start(program, qargs, QIODevice::ReadWrite);
    // The id is known only after the start. It lets remove_run_outputs find the part file that
    // carries it in its name; a value of 0 is passed over there.
    if (auto o = r.runOutputs.find(r.runningOutput); o != r.runOutputs.end()) o->second.pid = p->processId();
    // If the start failed, the verdict has already run and runProc is null or belongs to the next
    // row. Comparing with p keeps this code from acting for a process that is gone.
    if (r.runProc == p) runWatchdog_.start();

    const std::size_t n = r.runOrder.size();
    if (r.runProc == p) {
        progressText_ = "Converting " + qs(duzeza::grouped_number(static_cast<long long>(std::min(r.runPos + 1, n)))) +
                        " of " + qs(duzeza::grouped_number(static_cast<long long>(n))) + ": " +
                        qs(queue().project_name(i));
        r.progressSub = r.failedCount ? QString("%1 failed").arg(r.failedCount) : QString();
        emit convertChanged();
    }
}

void RunnerController::onProcTimeout() {
    // Only marks and kills; the verdict comes through onProcFinished as for any other end. The
    // mark is set before the kill, so the end is read as a timeout and not as a crash.
    State& r = state();
    if (r.runProc && converting_) {
        r.timedOut = true;
        r.runProc->kill();
    }
}

void RunnerController::setWatchdogForTest(int ms) { state().watchdogMs = ms; }

void RunnerController::devLargeCopy(const QString&, bool) {}

// --- What the converter prints --------------------------------------------------------------

void RunnerController::onProcStderr(bool atEnd) {
    // Takes whole lines off errText and sorts them: progress, summary values, a problem, and the
    // rest as ordinary output. Text without a line end stays for the next call: "ab\ncd" yields
    // "ab" and keeps "cd". With atEnd the remainder is taken as a last line.
    State& r = state();
    bool progressed = false;
    for (;;) {
        std::string line;
        std::size_t lf = r.errText.find('\n');
        if (lf != std::string::npos) {
            line = r.errText.substr(0, lf);
            r.errText.erase(0, lf + 1);
        } else if (atEnd && !r.errText.empty()) {
            // The swap empties errText as it fills line, so the loop ends on the next round.
            line.swap(r.errText);
        } else {
            break;
        }
        duzeza::ConverterProgress pr;
        if (duzeza::parse_progress_line(line, pr)) {
            r.rowFraction = pr.fraction();
            // While the audio step runs, its own share is taken. Once a later step shows up the
            // copying counts as complete, even if its last message said less.
            if (pr.word == "audio") {
                r.rowCopyStep = pr.step;
                r.rowCopyShare = pr.within();
            } else if (r.rowCopyStep >= 0 && pr.step > r.rowCopyStep) {
                r.rowCopyShare = 1.0;
            }
            const int row = r.runPos < r.runOrder.size() ? r.runOrder[r.runPos] : -1;
            const bool valid = row >= 0 && static_cast<std::size_t>(row) < queue().rows.size();
            // The index starts at 0, so index 0 of 12 reads "1 of 12". The minimum keeps an index
            // past the end from reading "13 of 12".
            const int n = pr.count, shown = std::min(pr.index + 1, pr.count);
            QString stage;
            if (pr.word == "reading") stage = "Reading " + (valid ? host_->rowNoun(row, 1) : QString());
            else if (pr.word == "clips") stage = "Placing clips";
            else if (pr.word == "tracks") stage = "Building tracks";
            else if (pr.word == "writing")
                stage = n >= 1 ? "Writing track " + qs(duzeza::grouped_number(shown)) + " of " +
                                     qs(duzeza::grouped_number(n))
                               : "Writing " + (valid ? host_->rowOutNoun(row, 1) : QString());
            else if (pr.word == "media") stage = "Checking audio";
            else if (pr.word == "audio")
                stage = n >= 1 ? "Copying audio file " + qs(duzeza::grouped_number(shown)) + " of " +
                                     qs(duzeza::grouped_number(n))
                               : QString("Copying audio");
            else if (pr.word == "report") stage = "Writing report";
            QStringList parts;
            if (!stage.isEmpty()) {
                parts << stage;
                // Kept after the line has gone from view: when the row ends with a problem, the
                // history entry names the last stage reached.
                r.stageLabel = stage;
            }
            if (r.failedCount) parts << QString("%1 failed").arg(r.failedCount);
            // During a pause the converter goes on with its row, but the line that says so must
            // stay, so progress does not overwrite it.
            if (!paused_) r.progressSub = parts.join(QString::fromUtf8(" \u00b7 "));
            progressed = true;
            continue;
        }
        if (duzeza::parse_summary_line(line, r.summaryValues)) continue;
        if (line.rfind("problem kind=", 0) == 0) {
            // The 13 characters are "problem kind=". "problem kind=x some text" becomes "x: some
            // text". If there are several such lines, the last one stands.
            QString text = qs(line.substr(13));
            int sp = text.indexOf(' ');
            if (sp >= 0) text = text.left(sp) + ": " + text.mid(sp + 1);
            r.problemLine = u8(text.trimmed());
            continue;
        }
        // What is not recognised joins the normal output, so read_converter_output sees it just as
        // it would with merged channels.
        r.outText += line + "\n";
    }
    if (progressed && converting_ && !paused_) {
        if (r.totalWeight > 0) {
            // The row's own work by the converter's steps, the media it copies by the share of the
            // copying's work done (its files by their count when the converter does not tell it).
            const long long work = r.rowWeight - r.rowCopyBytes;
            // For a row of weight 100 that copies 80 bytes, with half its steps done and a quarter
            // copied, this is 20 * 0.5 + 80 * 0.25 = 30. With 70 done before and a total of 200,
            // the progress becomes 0.5.
            const long long part = static_cast<long long>(static_cast<double>(work) * r.rowFraction +
                                                          static_cast<double>(r.rowCopyBytes) * r.rowCopyShare);
            r.progress = std::min(1.0, static_cast<double>(part + r.doneWeight) / static_cast<double>(r.totalWeight));
        } else {
            r.progress = r.rowFraction;
        }
        emit convertChanged();
    }
}

double RunnerController::progress() const { return state().progress; }
QString RunnerController::progressSub() const { return state().progressSub; }
bool RunnerController::copying() const { return state().copying; }

// --- Verdicts -------------------------------------------------------------------------------

void RunnerController::onProcFinished(int exitCode, QProcess::ExitStatus status) {
    // Reads the last output, finds the row that ran, decides between converted and failed, settles
    // the row and calls startNext. It is reached from the process's end and, for a program that
    // did not start, directly from the error handler.
    State& r = state();
    runWatchdog_.stop();
    if (QProcess* p = r.runProc) {
        // Output may still be waiting when the process ends, and the verdict depends on it.
        // Passing true below also takes a last line that has no line end.
        r.outText += p->readAllStandardOutput().toStdString();
        if (p->processChannelMode() == QProcess::SeparateChannels) r.errText += p->readAllStandardError().toStdString();
        onProcStderr(true);
        disconnect(p, nullptr, this, nullptr);
        p->deleteLater();
        // Must be null before startNext is called at the end, which otherwise returns at once and
        // leaves the run standing.
        r.runProc = nullptr;
    }
    if (!converting_ || r.runPos >= r.runOrder.size()) return;

    // The row whose converter ran: at the current place unless an edit during a pause moved it.
    int row = r.runOrder[r.runPos];
    // Path and state together identify the row, because its index may have changed with an edit
    // during a pause.
    auto is_running_row = [&](int k) {
        return k >= 0 && static_cast<std::size_t>(k) < queue().rows.size() &&
               queue().rows[static_cast<std::size_t>(k)].state == duzeza::RowConverting &&
               queue().rows[static_cast<std::size_t>(k)].path == r.runningPath;
    };
    // Stays true when the row stands at the current place, which is then used up. Otherwise the
    // place belongs to a row that has not run yet, so runPos must not move past it.
    bool advance = true;
    if (!is_running_row(row)) {
        row = -1;
        for (std::size_t k = 0; k < queue().rows.size() && row < 0; ++k)
            if (is_running_row(static_cast<int>(k))) row = static_cast<int>(k);
        // A row removed while its converter ran gets no verdict, and no other row takes it.
        advance = false;
    }
    r.runningPath.clear();
    const std::string ran_out = std::exchange(r.runningOutput, std::string());

    const duzeza::ConverterOutput out = duzeza::read_converter_output(r.outText);
    const bool normal = status == QProcess::NormalExit;
    // An exit code of 0 is not enough: the converter must also have named the file it wrote, and
    // that file must exist.
    const bool converted = normal && exitCode == 0 && !out.written_path.empty() && duzeza::file_exists(out.written_path);

    QString problem = qs(r.problemLine);
    if (problem.isEmpty() && !r.startFailed) {
        // The timeout is tested before the crash, because the watchdog's kill also shows as an
        // abnormal exit. A problem named by the converter itself goes before all of these.
        if (r.timedOut)
            problem = "hang: the converter stopped responding and was stopped after 10 minutes";
        else if (!normal)
            problem = QString("crash: the converter stopped unexpectedly (code 0x%1)")
                          .arg(static_cast<quint32>(exitCode), 8, 16, QChar('0'));
        else if (!converted && out.reason.empty())
            problem = QString("no-reason: the converter stopped without saying why (exit %1)").arg(exitCode);
    }
    if (!problem.isEmpty()) ++r.problemCount;

    emit usageSummaryDue(r.timedOut ? QString("timed-out") : !normal ? QString("crashed") : QString());

    // A row that is gone from the queue adds the weight kept at its launch, so the work done can
    // still reach the total.
    r.doneWeight += row >= 0 ? queue_->runWeight(row) : r.rowWeight;
    r.progress = r.totalWeight < 1 ? 1.0
                                   : std::min(1.0, static_cast<double>(r.doneWeight) / static_cast<double>(r.totalWeight));

    if (row >= 0 && converted) {
        // A converted row can carry a problem too, when the converter printed one. retireRow reads
        // it from here, and it is cleared at once so the next row does not inherit it.
        r.pendingProblem = problem;
        retireRow(row, out);
        r.pendingProblem.clear();
        // retireRow takes the row out of the queue, so later rows move up by one: after row 2
        // goes, places holding 3 and 5 become 2 and 4. If the current place was not used up, it is
        // corrected as well.
        for (std::size_t k = advance ? r.runPos + 1 : r.runPos; k < r.runOrder.size(); ++k)
            if (r.runOrder[k] > row) --r.runOrder[k];
    } else if (row >= 0) {
        std::string text = out.reason;
        // The converter's reason is a sentence of the row's own.
        if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
        if (text.empty()) text = "The converter stopped without saying why (exit " + std::to_string(exitCode) + ").";
        if (!normal) text = u8("The converter crashed on this " + host_->rowNoun(row, 1) + ".");
        const std::string out_path = queue().resolve_out(static_cast<std::size_t>(row));
        // Above 240 characters a failed write is put down to the length of the path, and the
        // folder is not tested.
        if (out_path.size() > 240 && text.find("Could not write") != std::string::npos) {
            text = "The name is too long. Shorten the name and convert again.";
        } else if (text.find("Could not write") != std::string::npos) {
            std::string folder = duzeza::path_dir(absolute_path(out_path));
            // The output folder may not exist, so the walk goes up to the nearest one that does.
            // That is the folder whose write access decides, and the one worth naming.
            while (!folder.empty() && !QFileInfo(qs(folder)).exists()) {
                std::string up = duzeza::path_dir(folder);
                if (up == folder) break;
                folder = up;
            }
            if (!folder.empty() && QFileInfo::exists(qs(folder))) {
                // Whether the folder can be written to is found out by opening a file in it. If
                // that works the file is removed again, and the converter's own sentence stays.
                QFile probe(qs(folder) + "/.quorvel-write-test");
                if (!probe.open(QIODevice::WriteOnly)) {
                    QString name = QFileInfo(qs(folder)).fileName();
                    if (name.isEmpty()) name = QDir::toNativeSeparators(qs(folder));
                    text = u8(QString::fromUtf8("The folder %1 is write-protected. Change the destination of this row, "
                                                "or change \u201c%2\u201d below.")
                                  .arg(name, "Save to"));
                } else {
                    probe.close();
                    probe.remove();
                }
            }
        }
        // The converter's line stands as the row's sentence: it ends as one.
        if (!text.empty() && text.back() != '.' && text.back() != '!' && text.back() != '?') text += '.';
        // What the failed conversion began to write goes; what was there before stays.
        removeRunOutput(ran_out);
        duzeza::QueueRow& qr = queue().rows[static_cast<std::size_t>(row)];
        qr.state = duzeza::RowFailed;
        qr.note = text;
        queue_->tellRowChanged(row);
        // A row goes into the history as failed only when there is a problem to record. If the
        // converter ended normally and gave its reason, the sentence on the row is all there is.
        if (!problem.isEmpty()) addFailedConversion(row, problem);
        ++r.failedCount;
        r.lastFailReason = qs(text);
    } else {
        // Without a row there is nothing to mark, but the failure still counts in the result. A
        // successful output of a removed row counts neither as made nor as failed.
        if (!converted) ++r.failedCount;
    }
    runRecordRowEnded(converted, out);
    if (advance) ++r.runPos;
    startNext();
}

void RunnerController::retireRow(int row, const duzeza::ConverterOutput& out) {
    // Builds the history entry for a converted row, moves its report if a folder is set, and
    // removes the row. The row's index is no longer valid afterwards, which is why the caller then
    // corrects the run order.
    State& r = state();
    const std::size_t i = static_cast<std::size_t>(row);
    const duzeza::QueueRow qr = queue().rows[i];
    Conversion c;
    c.name = qs(queue().project_name(i));
    c.source = qs(qr.path);
    c.output = native(out.written_path);
    c.folder = native(duzeza::path_dir(out.written_path));
    std::string report = duzeza::existing_report_path(out.written_path);
    c.report = native(report);
    c.when = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm");
    c.ok = true;
    c.unread = true;

    // The row's own report folder goes before the one of its bucket. With neither, the report
    // stays where the converter put it.
    const std::string report_dir = !qr.report_folder.empty() ? qr.report_folder : qr.bucket_report;
    if (!report_dir.empty()) {
        duzeza::RealFileOps().mkdir_p(report_dir);
        const QString target = qs(report_dir) + "/" + QFileInfo(qs(report)).fileName();
        if (QFileInfo::exists(qs(report)) &&
            QFileInfo(qs(report)).absoluteFilePath() != QFileInfo(target).absoluteFilePath()) {
            // The new report is moved beside any older one first; only then does it replace it.
            const QString staged = target + ".incoming";
            // QFile::rename does not overwrite, so a staged file left from earlier has to go
            // first, and so does the old report before the last step. If that last step fails, the
            // new report is moved back to where it came from.
            QFile::remove(staged);
            if (QFile::rename(qs(report), staged)) {
                if (QFile::exists(target)) QFile::remove(target);
                if (QFile::rename(staged, target)) {
                    report = u8(target);
                    c.report = QDir::toNativeSeparators(target);
                } else {
                    QFile::rename(staged, qs(report));
                }
            }
        }
    }
    std::string text;
    // Comes before seeded() below, so the summary and notes can draw on the new report. report may
    // have been moved by then, which is why it and not the first path is read.
    if (duzeza::read_text_file(report, text)) rememberReportOf(qr.path, text, r.outText);
    const SeededReport seed = seeded(qr.path);
    if (seed.parsed)
        c.summary = track_count_text(seed.tracks) + " \u00b7 " + pluginCountText(seed.plugins, seed.pluginsWithSettings);
    else
        c.summary = "Converted";
    c.exists = duzeza::file_exists(out.written_path);
    c.reportExists = duzeza::file_exists(report);
    c.severity = seed.parsed && !seed.notes.isEmpty() ? 1 : 0;
    const auto& sv = r.summaryValues;
    // The converter's own counts replace the summary made from the report, but only when all three
    // are there; a partial set is ignored.
    if (sv.count("tracks") && sv.count("fx") && sv.count("written")) {
        c.summary = track_count_text(sv.at("tracks")) + QString::fromUtf8(" \u00b7 ") +
                    pluginCountText(sv.at("fx"), sv.at("written"));
        // A count of 1 or more marks the entry, unless the report was read and has no notes. In
        // that case there would be nothing to show for the mark.
        if (sv.count("needs_look"))
            c.severity = sv.at("needs_look") >= 1 && (!seed.parsed || !seed.notes.isEmpty()) ? 1 : 0;
    }
    // A session file cut short or broken converts as far as it reads: never a clean result.
    if (!out.damage.empty()) c.severity = 1;
    // The control character 0x1F separates the summary from the note in one string, since it does
    // not turn up in ordinary text. The report's notes go before the damage text, and only one of
    // the two is added.
    if (c.severity == 1 && seed.parsed && !seed.notes.isEmpty()) c.summary += QChar(0x1F) + seedNoteText(seed);
    else if (!out.damage.empty()) c.summary += QChar(0x1F) + qs(out.damage);

    r.lastOutput = out.written_path;
    // Two levels up: for /out/Song/Song.x this is /out. The first output sets the common folder,
    // and a later one elsewhere, compared without regard to ASCII case, clears oneOutputFolder for
    // the rest of the run.
    const std::string above = duzeza::path_dir(duzeza::path_dir(out.written_path));
    if (r.commonOutputFolder.empty()) r.commonOutputFolder = above;
    else if (lower_bytes(r.commonOutputFolder) != lower_bytes(above)) r.oneOutputFolder = false;
    ++r.madeCount;

    c.runId = history_.currentRunId();
    if (!r.pendingProblem.isEmpty()) {
        c.problem = r.pendingProblem;
        c.problemStage = r.stageLabel;
        c.problemId = history_.newProblemId();
    }
    history_.addConversion(c, false);

    // The removal comes after the last use of the row's index, and the history is announced only
    // then, so listeners do not find the project in both lists.
    queue_->removeConvertedRow(row);
    history_.announce();
}

void RunnerController::addFailedConversion(int row, const QString& problem) {
    // The counterpart of retireRow for a failure: severity 2, no output and no report. The row
    // stays in the queue.
    if (row < 0 || static_cast<std::size_t>(row) >= queue().rows.size()) return;
    const std::size_t i = static_cast<std::size_t>(row);
    Conversion c;
    c.name = qs(queue().project_name(i));
    c.source = qs(queue().rows[i].path);
    c.when = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm");
    c.summary = QString::fromUtf8("Didn\u2019t convert");
    c.ok = false;
    c.severity = 2;
    c.unread = true;
    c.runId = history_.currentRunId();
    c.problem = problem;
    c.problemStage = state().stageLabel;
    c.problemId = history_.newProblemId();
    history_.addConversion(c, true);
    history_.announce();
}

// --- The end of a run -----------------------------------------------------------------------

void RunnerController::finishConvert() {
    // Reached from startNext when no row is left. The state is settled before the signals go out,
    // so listeners already see converting() false and the final counts.
    State& r = state();
    runWatchdog_.stop();
    converting_ = false;
    r.progress = 1.0;
    // The rows left take the names the outputs just written leave free.
    queue_->settleAfterRun();
    // A folder is offered only if something was made and all outputs share it; otherwise the
    // target is empty.
    r.revealTarget = r.oneOutputFolder && !r.commonOutputFolder.empty() && r.madeCount > 0
                         ? native(r.commonOutputFolder)
                         : QString();
    if (settings_.revealFolder() && r.madeCount > 0 && QGuiApplication::platformName() != "offscreen" &&
        queue_->canOpenFiles()) {
        // With exactly one output the file itself is shown, with more than one the common folder.
        // Both are copied into the delayed call, because a new run could change the state within
        // those 700 ms.
        const QString single = r.madeCount == 1 && !r.lastOutput.empty() ? native(r.lastOutput) : QString();
        const QString target = r.revealTarget;
        QTimer::singleShot(700, this, [this, single, target] {
            if (!single.isEmpty()) host_->revealPath(single);
            else if (!target.isEmpty()) queue_->openPath(target);
        });
    }
    progressText_ = QString("%1 converted").arg(r.madeCount);
    if (r.failedCount) progressText_ += QString::fromUtf8(" \u00b7 ") + QString("%1 failed").arg(r.failedCount);
    r.progressSub.clear();
    lastRunMade_ = r.madeCount;
    lastRunFailed_ = r.failedCount;
    emit convertChanged();
    queue_->tellQueueChanged();
    history_.announce();
    history_.saveConversions();
    emit finishNoticeDue();
    // The checks were stopped when the run began, so rows still pending get theirs scheduled
    // again.
    for (std::size_t i = 0; i < queue().rows.size(); ++i)
        if (queue().rows[i].state == duzeza::RowPending && !queue().rows[i].staged) queue_->schedulePreflightOf(static_cast<int>(i));
    runRecordEnd(false);
    emit conversionsFinished();
    if (r.problemCount > 0) emit problemsFound(r.problemCount);
}

void RunnerController::removeRunOutput(const std::string& key) {
    // The key is the absolute output path that startNext used. The record is erased after use, so
    // a second call for the same output does nothing.
    State& r = state();
    auto known = r.runOutputs.find(key);
    // Without a record of what the run was told to write nothing can be told apart from the
    // user's files.
    if (known == r.runOutputs.end()) return;
    remove_run_outputs(known->second, r.outText);
    r.runOutputs.erase(known);
}

// --- Pause, cancel and the time left --------------------------------------------------------

void RunnerController::cancel() {
    // Stops the converter, removes what it wrote, tells a running copy to stop and gives the rows
    // their earlier standing. A copy ends later on its own, so the cancel can outlast this call.
    State& r = state();
    if (!converting_) return;
    runWatchdog_.stop();
    // Cleared before anything else is stopped: a late launch from the search thread or a late
    // process end checks it and returns.
    converting_ = false;
    cancelling_ = true;
    emit convertChanged();
    if (QProcess* p = r.runProc) {
        int row = -1;
        for (std::size_t k = 0; k < queue().rows.size() && row < 0; ++k)
            if (queue().rows[k].state == duzeza::RowConverting && queue().rows[k].path == r.runningPath)
                row = static_cast<int>(k);
        // With the pointer cleared and the signals cut, the end of the process brings no verdict.
        // The row is neither counted as failed nor followed by the next one.
        r.runProc = nullptr;
        disconnect(p, nullptr, this, nullptr);
        // The converter is first asked to end, then killed after 1.5 seconds, with one more second
        // to go. The call can therefore block for about 2.5 seconds.
        p->terminate();
        if (!p->waitForFinished(1500)) {
            p->kill();
            p->waitForFinished(1000);
        }
        p->deleteLater();
        // Done only after the process has been stopped, since it could write the files again. If
        // the row has left the queue, its output is left in place.
        if (row >= 0) removeRunOutput(r.runningOutput);
    }
    r.runningPath.clear();
    r.runningOutput.clear();
    if (r.copying && r.copyGroupIndex < r.copyGroups.size()) {
        r.copyStop = true;
        const duzeza::MediaShare& g = r.copyGroups[r.copyGroupIndex];
        // A copy for a single row is undone by its output folder, one shared by several rows by
        // the shared target. Only the path is noted here, as the copy may still be writing.
        r.copyRemoveFolder =
            g.rows.size() == 1 && g.rows[0] < queue().rows.size() ? duzeza::path_dir(absolute_path(queue().resolve_out(g.rows[0])))
                                                                  : absolute_path(g.target);
    }
    for (std::size_t k = r.runPos; k < r.runOrder.size(); ++k) {
        const int row = r.runOrder[k];
        if (row < 0 || static_cast<std::size_t>(row) >= queue().rows.size()) continue;
        duzeza::QueueRow& qr = queue().rows[static_cast<std::size_t>(row)];
        if (qr.state != duzeza::RowConverting && qr.state != duzeza::RowChecking) continue;
        const SeededReport s = seeded(qr.path);
        // A row that was cut off returns to what its last report says: attention if that had
        // notes, otherwise ready.
        qr.state = s.parsed && !s.notes.isEmpty() ? duzeza::RowAttention : duzeza::RowReady;
        queue_->tellRowChanged(row);
    }
    r.progress = 0;
    for (std::size_t i = 0; i < queue().rows.size(); ++i)
        if (queue().rows[i].state == duzeza::RowPending && !queue().rows[i].staged) queue_->schedulePreflightOf(static_cast<int>(i));
    // While a copy is still stopping, this stays set, and convert refuses to start until it is
    // cleared.
    if (!r.copying) cancelling_ = false;
    runRecordEnd(true);
    emit convertChanged();
    queue_->tellQueueChanged();
}

void RunnerController::togglePause() {
    // A pause takes effect between rows: the converter that is running finishes, and startNext
    // then holds.
    State& r = state();
    if (!converting_) return;
    paused_ = !paused_;
    if (paused_) {
        r.pauseStartMs = now_ms();
        progressText_ = "Paused";
        r.progressSub = r.runPos >= r.runOrder.size() ? QString()
                      : r.runProc || r.copying           ? QString("Finishing the project being written, then holding")
                                                         : heldLine();
        emit convertChanged();
        return;
    }
    // The time on hold is added up, so etaText can take it out of the elapsed time. Counted as
    // work, a long pause would inflate the estimate.
    r.pausedMs += now_ms() - r.pauseStartMs;
    // Must come before startNext: after edits during the pause, the old order could point at the
    // wrong rows.
    resyncRun();
    emit convertChanged();
    startNext();
}

void RunnerController::resyncRun() {
    // Rebuilds the order and the total from the queue as it is now. What is done stays in
    // doneWeight, so the progress goes on from there and does not begin again.
    State& r = state();
    if (!converting_) return;
    std::vector<int> order;
    int running = -1;
    if (r.runProc || !r.runningPath.empty())
        for (std::size_t k = 0; k < queue().rows.size() && running < 0; ++k)
            if (queue().rows[k].state == duzeza::RowConverting && queue().rows[k].path == r.runningPath)
                running = static_cast<int>(k);
    // The row whose converter still runs keeps the current place, so its verdict finds it.
    if (running >= 0) order.push_back(running);
    // The running row is already in front, and adding it again would convert it twice. Failed rows
    // are left out, since they have had their verdict.
    for (std::size_t i = 0; i < queue().rows.size(); ++i)
        if (static_cast<int>(i) != running && queue().runs(i) && queue().rows[i].state != duzeza::RowFailed)
            order.push_back(static_cast<int>(i));
    r.runOrder = std::move(order);
    r.runPos = 0;
    long long total = r.doneWeight;
    // With 300 done, a running row of 100 and 200 still to come, the total is 600 and the progress
    // 0.5. The running row counts with the weight from its launch, the same one that onProcStderr
    // works with.
    for (int i : r.runOrder)
        if (i != running) total += queue_->runWeight(i);
    if (running >= 0) total += r.rowWeight;
    r.totalWeight = total;
    r.progress = r.totalWeight > 0 ? std::min(1.0, static_cast<double>(r.doneWeight) / static_cast<double>(r.totalWeight))
                                   : 1.0;
    emit convertChanged();
}

QString RunnerController::heldLine() { return QStringLiteral("Held: nothing converts until you resume"); }

QString RunnerController::etaText() const {
    // Assumes that the rest goes as fast as the part done: 60 seconds for a quarter leaves 0.75 *
    // 60 / 0.25 = 180 seconds, "about 3 minutes left". Below 2 percent or 4 seconds no time is
    // given, as the ratio would jump about.
    const State& r = state();
    // A held run is not on its way: no time is said for it.
    if (!converting_ || paused_ || r.progress <= 0.02) return {};
    const qint64 elapsed = now_ms() - r.runStartMs - r.pausedMs;
    if (elapsed < 4000) return {};
    const long long s = static_cast<long long>((1.0 - r.progress) * static_cast<double>(elapsed) / r.progress / 1000.0 + 0.5);
    if (s <= 10) return "almost done";
    // Rounds up to the next multiple of five, so 41 and 43 both read 45 and the text does not
    // change every second.
    if (s < 60) return QString("about %1 seconds left").arg((s + 4) / 5 * 5);
    if (s < 90) return "about a minute left";
    // Rounds to the nearest minute: 100 seconds read as 2 minutes. From 5400 seconds on, the next
    // line does the same with hours, where 5400 itself reads as 2.
    if (s < 5400) return QString("about %1 minutes left").arg((s + 30) / 60);
    return QString("about %1 hours left").arg((s + 1800) / 3600);
}
