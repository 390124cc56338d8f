// A developer's churn of the queue that watches the background checks for rows left
// checking, waiting entries pointing at the wrong row, stalls and a blocked event loop.
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <map>
#include <memory>
#include <random>

#include "app/state/duzeza_paths.hpp"
#include "app/backend/runner/runner_controller.hpp"

using namespace runner_detail;

namespace {

// Drives the queue with seeded random adds, removals, clears, undos and view changes while a
// second timer inspects it. One StressRun, shared by both timers' slots, carries the random
// source, the phase and the findings. beginSeed resets the per-seed state and starts the
// single-shot churn timer, which does one operation per shot and re-arms itself until the churn
// time is spent. The 25 ms watch timer then waits for the queue to settle or a deadline to pass,
// clears the queue, and begins the next seed or prints the totals and quits.
struct StressRun {
    QStringList seedList;
    long long churnMs = 20000;
    std::vector<std::string> sessions;
    std::map<std::string, std::vector<std::string>> folders;
    std::mt19937 rng{5489u};
    int seedIndex = 0;
    // 0 between seeds, 1 churning, 2 waiting for the queue to settle, 3 seed finished, 4 totals
    // printed. The churn slot moves 1 to 2; the watch slot makes the later moves.
    int phase = 0;
    qint64 churnEnd = 0;
    qint64 deadline = 0;
    // When a path not yet in the queue was handed over. The entry goes once its row leaves
    // checking or the path leaves the queue, so a row is timed once per stamp.
    std::map<std::string, qint64> added;
    std::vector<std::string> removed;
    // When a checking path was first seen with too few waiting or running checks to account for
    // it.
    std::map<std::string, qint64> suspects;
    int timed = 0;
    long long worstMs = 0;
    std::string worstPath;
    int leaks = 0, stalls = 0, drift = 0, fails = 0;
    qint64 stallSince = 0, lastTick = 0;
    QTimer* watch = nullptr;
    QTimer* churn = nullptr;
    // A seed fixes the sequence of numbers, but the operations use up draws according to the
    // queue's state at that moment, so two runs of one seed can still part ways.
    unsigned next() { return static_cast<unsigned>(rng()); }
};

std::string stem(const std::string& p) { return duzeza::path_stem(p); }

// Text that is not a number, or one above 32 bits, becomes 0 and so runs the same seed as "0".
unsigned seed_number(const QString& s) {
    bool ok = false;
    unsigned long v = s.trimmed().toULong(&ok);
    return ok && v <= 0xFFFFFFFFul ? static_cast<unsigned>(v) : 0u;
}

}  // namespace

// Does nothing unless the variable holds three parts split by '|': seeds, churn milliseconds, and
// a file naming one session per line. "7,8|5000|list.txt" churns twice, for five seconds each.
void RunnerController::devCheckStress() {
    const QString spec = qEnvironmentVariable("ZUD_CHECKSTRESS");
    const QStringList parts = spec.split('|');
    if (spec.isEmpty() || parts.size() < 3) return;
    auto run = std::make_shared<StressRun>();
    run->seedList = parts[0].split(',');
    bool ok = false;
    run->churnMs = parts[1].toLongLong(&ok);
    // With 0 the first churn shot is already past its end, so the seed goes to settling without an
    // operation.
    if (!ok) run->churnMs = 0;
    QFile list(parts[2]);
    // A list that cannot be opened leaves both pools empty, and the adding operations then fall
    // through to later ones.
    if (list.open(QIODevice::ReadOnly)) {
        for (const QByteArray& raw : list.readAll().split('\n')) {
            const std::string line = raw.trimmed().toStdString();
            if (line.empty()) continue;
            run->sessions.push_back(line);
            run->folders[u8(QFileInfo(qs(line)).absolutePath())].push_back(line);
        }
    }
    const QString conv = qEnvironmentVariable("ZUD_CHECKSTRESS_CONV");
    if (!conv.isEmpty()) {
        settings_.config().set("converter.path", u8(conv));
        converterPath_.clear();
    }
    std::fprintf(stderr, "CHKSTRESS start: %d seeds, %lld ms churn each, %d sessions in %d folders\n",
                 static_cast<int>(run->seedList.size()), run->churnMs, static_cast<int>(run->sessions.size()),
                 static_cast<int>(run->folders.size()));
    std::fflush(stderr);

    run->watch = new QTimer(this);
    run->watch->setInterval(25);
    run->churn = new QTimer(this);
    run->churn->setSingleShot(true);
    // beginSeed can be waiting in a delayed call when the timers go. The run holds bare pointers
    // to them, so the helpers must find it gone rather than keep it alive.
    std::weak_ptr<StressRun> weak = run;

    // Clears what belongs to one seed; the timed, leak, stall, drift and fail totals carry on,
    // since the closing line covers the whole seed list.
    auto beginSeed = [this, weak] {
        auto r = weak.lock();
        if (!r) return;
        const unsigned seed = seed_number(r->seedList.value(r->seedIndex));
        r->rng.seed(seed);
        r->churnEnd = now_ms() + r->churnMs;
        r->phase = 1;
        r->added.clear();
        r->removed.clear();
        r->suspects.clear();
        std::fprintf(stderr, "CHKSTRESS seed %u begins\n", seed);
        std::fflush(stderr);
        r->churn->start(0);
    };

    // Stamps before adding, so the time includes the add itself. A path already queued keeps its
    // earlier stamp, or none if it has settled.
    auto addPicked = [this, weak](const std::vector<std::string>& picked) {
        auto r = weak.lock();
        if (!r) return;
        QStringList paths;
        for (const std::string& p : picked) {
            if (!queue().contains(p)) r->added[p] = now_ms();
            paths << qs(p);
        }
        queue_->addPaths(paths);
    };

    connect(run->churn, &QTimer::timeout, this, [this, run, addPicked] {
        if (run->phase != 1) return;
        const qint64 started = now_ms();
        if (started >= run->churnEnd) {
            run->phase = 2;
            run->deadline = 0;
            return;
        }
        int op = static_cast<int>(run->next() % 100);
        const int op_shown = op;
        // The path must be copied out before removeRow, because index i no longer names this row
        // afterwards.
        auto remove_at = [&](std::size_t i) {
            run->removed.push_back(queue().rows[i].path);
            run->added.erase(queue().rows[i].path);
            queue_->removeRow(static_cast<int>(i));
        };
        auto clear_all = [&] {
            for (const duzeza::QueueRow& qr : queue().rows) run->removed.push_back(qr.path);
            run->added.clear();
            queue_->clearQueue();
        };
        // An operation with nothing to act on raises op to a later band and goes round again. As
        // op only rises, and clearing and undo need nothing, the loop ends: a draw of 35 with no
        // folders becomes 40, then 72 if the queue is empty, which clears.
        for (bool done = false; !done;) {
            done = true;
            if (op < 30) {
                if (run->sessions.empty()) { op = 30; done = false; continue; }
                std::vector<std::string> picked;
                const unsigned n = 1 + run->next() % 4;
                // Picks may repeat, so one add can name the same session twice.
                for (unsigned k = 0; k < n; ++k) picked.push_back(run->sessions[run->next() % run->sessions.size()]);
                addPicked(picked);
            } else if (op < 40) {
                if (run->folders.empty()) { op = 40; done = false; continue; }
                auto it = run->folders.begin();
                std::advance(it, static_cast<long>(run->next() % run->folders.size()));
                std::vector<std::string> picked(it->second.begin(),
                                                it->second.begin() + std::min<std::size_t>(25, it->second.size()));
                addPicked(picked);
            } else if (op < 62) {
                if (queue().rows.empty()) { op = 72; done = false; continue; }
                remove_at(run->next() % queue().rows.size());
            } else if (op < 72) {
                // The queue's size stands for "not found". This aims at the row whose check is
                // running now; without one the operation becomes a clear.
                std::size_t hit = queue().rows.size();
                if (!state_->runningChecks.empty())
                    for (std::size_t i = 0; i < queue().rows.size() && hit == queue().rows.size(); ++i)
                        if (queue().rows[i].path == state_->runningChecks.front().sessionPath) hit = i;
                if (queue().rows.empty() || hit == queue().rows.size()) { op = 72; done = false; continue; }
                remove_at(hit);
            } else if (op < 76) {
                clear_all();
            } else if (op < 90) {
                if (run->removed.empty()) { op = 90; done = false; continue; }
                std::vector<std::string> picked;
                const unsigned n = 1 + run->next() % 5;
                // Picked paths stay in the removed list, so a path can be added again while it is
                // already back in the queue.
                for (unsigned k = 0; k < n; ++k) picked.push_back(run->removed[run->next() % run->removed.size()]);
                addPicked(picked);
            } else if (op < 95) {
                queue_->undo();
                // Rows put back by undo do not pass through addPicked, so a row without a stamp
                // gets one here; otherwise the watch would not time it.
                for (const duzeza::QueueRow& qr : queue().rows)
                    if (!run->added.count(qr.path)) run->added[qr.path] = now_ms();
            } else {
                const int v = static_cast<int>(run->next() % 20);
                host_->setQueueView(v, v + 14);
            }
        }
        std::fprintf(stderr, "OP %d took %lld ms queue=%d pending=%d running=%s\n", op_shown,
                     static_cast<long long>(now_ms() - started), static_cast<int>(queue().rows.size()),
                     static_cast<int>(queue_->preflightRows().size()), state_->runningChecks.empty() ? "no" : "yes");
        // The next operation comes 20 to 300 ms after this one ends.
        run->churn->start(20 + static_cast<int>(run->next() % 281));
    });

    connect(run->watch, &QTimer::timeout, this, [this, run, beginSeed] {
        const qint64 now = now_ms();
        // A zero lastTick marks the first tick, which has nothing to compare with.
        if (run->lastTick && now - run->lastTick > 300)
            std::fprintf(stderr, "LOOPSTALL the event loop was away %lld ms\n", static_cast<long long>(now - run->lastTick));
        run->lastTick = now;
        for (const duzeza::QueueRow& qr : queue().rows) {
            auto it = run->added.find(qr.path);
            // State is sampled once a tick, so a time runs up to the tick that noticed the change,
            // not the change itself.
            if (qr.state == duzeza::RowChecking || it == run->added.end()) continue;
            const long long elapsed = now - it->second;
            ++run->timed;
            if (elapsed > run->worstMs) {
                run->worstMs = elapsed;
                run->worstPath = qr.path;
            }
            std::fprintf(stderr, "ROWTIME %lld ms state=%d %s\n", elapsed, qr.state, stem(qr.path).c_str());
            run->added.erase(it);
        }
        // A stamp left for a path no longer queued would be taken up again if the row came back,
        // and would count its absence as checking time.
        for (auto it = run->added.begin(); it != run->added.end();)
            it = queue().contains(it->first) ? std::next(it) : run->added.erase(it);
        // Counted per path, not flagged, so two checking rows of one path with a single waiting
        // entry show as 1 covered against 2.
        std::map<std::string, int> covered, checking;
        // Drift counts sightings, not distinct entries: one wrong entry that lasts four ticks adds
        // four.
        for (int i : queue_->preflightRows()) {
            if (i < 0 || static_cast<std::size_t>(i) >= queue().rows.size()) {
                ++run->drift;
                std::fprintf(stderr, "CHKSTRESS DRIFT pending index %d outside queue of %d\n", i,
                             static_cast<int>(queue().rows.size()));
                continue;
            }
            const duzeza::QueueRow& qr = queue().rows[static_cast<std::size_t>(i)];
            if (qr.state != duzeza::RowChecking) {
                ++run->drift;
                std::fprintf(stderr, "CHKSTRESS DRIFT pending row %d (%s) is state %d\n", i, stem(qr.path).c_str(),
                             qr.state);
            }
            ++covered[qr.path];
        }
        for (const RunningCheck& c : state_->runningChecks) ++covered[c.sessionPath];
        for (const duzeza::QueueRow& qr : queue().rows)
            if (qr.state == duzeza::RowChecking) ++checking[qr.path];
        for (const auto& [path, c] : checking) {
            const int cov = covered[path];
            if (cov >= c) {
                run->suspects.erase(path);
                continue;
            }
            auto s = run->suspects.find(path);
            if (s == run->suspects.end()) {
                // The path gets 1.5 s of grace, and being covered again in that time drops the
                // suspicion.
                run->suspects[path] = now;
            } else if (now - s->second > 1500) {
                ++run->leaks;
                std::fprintf(stderr, "CHKSTRESS LEAK %s is checking, not waiting, not running (%d checking, %d covered)\n",
                             stem(path).c_str(), c, cov);
                // Moving the mark an hour ahead keeps the same leak from being reported on the
                // following ticks.
                s->second = now + 3600000;
            }
        }
        // Waiting entries are a stall only when nothing is left to move them on: no running check,
        // no armed timer and no conversion under way.
        if (!queue_->preflightRows().empty() && state_->runningChecks.empty() && !queue_->preflightTimer().isActive() && !converting_) {
            if (!run->stallSince) {
                run->stallSince = now;
            } else if (now - run->stallSince > 1500) {
                ++run->stalls;
                std::fprintf(stderr, "CHKSTRESS STALL %d pending, no check, no timer\n",
                             static_cast<int>(queue_->preflightRows().size()));
                // The clock starts afresh, so a lasting stall is counted again about every 1.5 s.
                run->stallSince = 0;
            }
        } else {
            run->stallSince = 0;
        }
        if (run->phase == 2) {
            int checkingRows = 0;
            for (const duzeza::QueueRow& qr : queue().rows)
                if (qr.state == duzeza::RowChecking) ++checkingRows;
            if (!run->deadline) {
                // Three seconds a row, and at least one row's worth: 10 rows get 30 s, an empty
                // queue 3 s.
                const long long allowance = 3000LL * std::max<std::size_t>(1, queue().rows.size());
                run->deadline = now + allowance;
                std::fprintf(stderr, "CHKSTRESS churn over: %d rows in the queue, %d checking, %d pending, deadline %lld ms\n",
                             static_cast<int>(queue().rows.size()), checkingRows, static_cast<int>(queue_->preflightRows().size()),
                             allowance);
            }
            // Both must hold, as a check can still be running when no row is checking; the failure
            // below can therefore report 0 rows.
            if (!checkingRows && state_->runningChecks.empty()) {
                std::fprintf(stderr, "CHKSTRESS seed settled %lld ms after the churn ended\n",
                             static_cast<long long>(now - run->churnEnd));
                std::fflush(stderr);
                run->phase = 3;
            } else if (now > run->deadline) {
                ++run->fails;
                std::fprintf(stderr, "CHKSTRESS FAIL:%d rows still checking after the deadline (pending %d, running %s)\n",
                             checkingRows, static_cast<int>(queue_->preflightRows().size()),
                             state_->runningChecks.empty() ? "none" : stem(state_->runningChecks.front().sessionPath).c_str());
                std::fflush(stderr);
                run->phase = 3;
            }
        }
        if (run->phase == 3) {
            queue_->clearQueue();
            ++run->seedIndex;
            if (run->seedIndex < run->seedList.size()) {
                // Phase 0 keeps the watch from settling or finishing a seed again during the pause
                // before the next one.
                run->phase = 0;
                QTimer::singleShot(1500, this, beginSeed);
                return;
            }
            std::fprintf(stderr,
                         "CHKSTRESS done: %d settled rows timed, worst %lld ms (%s), leaks %d, stalls %d, drift %d, "
                         "fails %d, QProcess children %d\n",
                         run->timed, run->worstMs, stem(run->worstPath).c_str(), run->leaks, run->stalls, run->drift,
                         run->fails, static_cast<int>(findChildren<QProcess*>().size()));
            std::fflush(stderr);
            run->watch->stop();
            run->phase = 4;
            QTimer::singleShot(1500, qApp, &QCoreApplication::quit);
        }
    });
    run->watch->start();
    // The timers' slots hold the run; it goes with them.
    beginSeed();
}
