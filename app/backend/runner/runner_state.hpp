#pragma once
// What the converter runner keeps: the converters' probe answers, the run, the background
// checks and their folder, the report previews, the media copy and the private temporary folders.
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/runner/runner_media.hpp"
#include "app/state/duzeza_queue.hpp"

// One background check of a queued row, running as a child process.
// The record of what one converter run (or media copy) may write: the files named to it, and
// which of them were there before; the folders made for it that were not there, innermost
// first; the converter's process id, which its temporary names carry.
struct RunOutputs {
    std::vector<std::string> files;
    std::set<std::string> existed;
    std::vector<std::string> madeFolders;
    qint64 pid = 0;
};

struct RunningCheck {
    QProcess* process = nullptr;
    qint64 started = 0;
    std::string sessionPath;
    std::string outputPath;
    int row = -1;
    QString folder;
    bool toProtools = false;
};

struct RunnerState {
    RunnerState();
    ~RunnerState();
    RunnerState(const RunnerState&) = delete;
    RunnerState& operator=(const RunnerState&) = delete;

    // Probe answers, kept by the probe key (path, size and modification time) of each program.
    std::string converterProbeKey;
    std::string converterHelp;
    bool converterProbed = false;
    std::string sorvantProbeKey;
    std::string sorvantHelp;
    bool sorvantProbed = false;
    bool sorvantSetForTest = false;
    // The probes at start-up, run one after another without blocking the event loop.
    struct ProbeStep {
        QString program;
        QString arg;
        int wait = 0;
        std::string answer;
    };
    std::vector<ProbeStep> probeSteps;
    std::vector<std::string> probeKeys;
    std::size_t probeNext = 0;

    // The run.
    std::vector<int> runOrder;
    std::size_t runPos = 0;
    long long totalWeight = 0;
    long long doneWeight = 0;
    long long rowWeight = 0;
    double rowFraction = 0.0;
    // The media the running row's converter copies itself, and the share of that work done.
    long long rowCopyBytes = 0;
    double rowCopyShare = 0.0;
    int rowCopyStep = -1;
    double progress = 0.0;
    QString progressSub;
    int failedCount = 0;
    int madeCount = 0;
    int problemCount = 0;
    bool oneOutputFolder = true;
    std::string commonOutputFolder;
    std::string lastOutput;
    QString lastFailReason;
    qint64 runStartMs = 0;
    // While paused, when the pause began; and the time the run has spent paused before it.
    qint64 pauseStartMs = 0;
    qint64 pausedMs = 0;
    QProcess* runProc = nullptr;
    std::string outText;
    std::string errText;
    std::map<std::string, long long> summaryValues;
    std::string problemLine;
    QString stageLabel;
    bool timedOut = false;
    bool startFailed = false;
    QString usageJsonPath;
    QString pendingProblem;
    QString revealTarget;
    // The session path of the row whose converter runs; its row is found again by it (and by
    // its converting state) after the queue was edited during a pause.
    std::string runningPath;
    // That row's output path as its run was started: the key of its `runOutputs`.
    std::string runningOutput;
    // What a row's converter (or a copy group) was told to write, under its output path (or
    // the group's folder): only these files, their temporary names and the folders it made
    // are ever removed when the row is cancelled or fails.
    std::map<std::string, RunOutputs> runOutputs;
    int watchdogMs = 600000;

    // The media copy.
    std::vector<duzeza::MediaShare> copyGroups;
    std::size_t copyGroupIndex = 0;
    bool copying = false;
    std::atomic<bool> copyStop{false};
    std::atomic<long long> copyDoneBytes{0};
    long long copyTotalBytes = 0;
    QTimer copyTimer;
    std::string copyRemoveFolder;
    QPointer<QThread> copyThread;
    // The search for a REAPER project's missing media before its row starts.
    QPointer<QThread> findThread;
    std::map<std::string, std::string> mediaDirByOutput;
    std::map<std::string, std::string> mediaDirBySession;
    // The missing-media sentences of each session path.
    std::map<std::string, std::vector<std::string>> foundNotes;
    std::mutex foundNotesMutex;
    bool largeCopyConfirmed = false;
    std::shared_ptr<duzeza::FileOps> copyOps;

    // Background checks.
    std::vector<RunningCheck> runningChecks;
    QString checkRoot;
    int checkCount = 0;
    std::set<std::string> unreadablePaths;
    QTimer checkWatch;  // stops checks that run past the time limit

    // Report previews.
    std::vector<int> reportRows;
    std::size_t reportPos = 0;
    int reportDone = 0;
    int reportWritten = 0;
    std::vector<QString> reportNames;  // the file names this batch has written, lower case
    bool reportBusy = false;
    QString reportSaveFolder;
    QString reportScratch;
    QProcess* reportProcess = nullptr;
    QTimer reportWatchdog;
    std::map<std::string, QString> previewCache;

    // Remembered media bytes of REAPER projects, by lower-cased path, size and time.
    mutable std::map<std::string, long long> rppBytesCache;

    // The private folder of usage records, made on first use.
    QString usageFolder;

    // The start sweep's stop flag.
    std::shared_ptr<std::atomic<bool>> sweepStop;
};

namespace runner_detail {

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline std::string u8(const QString& s) { return s.toStdString(); }
std::string lower_bytes(std::string s);
qint64 now_ms();
// "p:" + the lower-cased path.
std::string seed_key(const std::string& path);
// The probe key of a program file: absolute path, size and modification time in ms.
std::string probe_key(const QString& path);
// A path made absolute against the working folder, so it never starts with "-".
std::string absolute_path(const std::string& path);
// The record for `files` and the folder `folder`, which the run creates where missing.
RunOutputs run_outputs(const std::vector<std::string>& files, const std::string& folder);
// Removes of a run what it wrote: each file's temporary names (".part", ".part-" and the pid),
// the file itself when it was not there before or the converter's `printed` lines name it
// ("Wrote: ", "report written: "), then the folders it made once they are empty.
void remove_run_outputs(const RunOutputs& o, const std::string& printed);

}  // namespace runner_detail
