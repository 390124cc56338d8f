#pragma once
// The tests' fake converters and the world they run in: HOME in a temporary folder, a folder
// of sessions, a fake harlune (a shell script) and a Backend that uses it.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <sys/stat.h>

#include "app/backend/backend.hpp"
#include "app/testing/testing.hpp"

namespace runner_testing {

// A fake harlune: "--help" prints help.txt beside it, "--version" its build; a run records its
// arguments beside the session and does what the session file's first line says. The modes
// that keep running record their process id beside the session ("<session>.pid").
inline const char* FAKE_HARLUNE = R"SH(#!/bin/bash
here="$(cd "$(dirname "$0")" && pwd)"
case "$1" in
  --help) echo "help" >> "$here/calls.log"; cat "$here/help.txt"; exit 0;;
  --version) echo "harlune 1.2.0 (build 340)"; exit 0;;
esac
session="$1"; shift
out=""; check=0; progress=0; list=0; all="$session"
while [ $# -gt 0 ]; do
  all="$all|$1"
  case "$1" in
    -o) out="$2"; all="$all|$2"; shift;;
    --check) check=1;;
    --progress) progress=1;;
    --media-list) list=1;;
  esac
  shift
done
echo "$all" >> "$session.args"
mode=$(head -n1 "$session")
report="${out%.*}-quorvel-report.txt"
write_report() {
  mkdir -p "$(dirname "$out")"
  printf 'source   %s\n3 tracks (3 audio/aux, 0 instrument), 1 clips\n  2 instances found, 1 written with their settings\n' "$session" > "$report"
  if [ "$1" = look ]; then printf 'NEEDS A LOOK\n  MISSING AUDIO - 2 files\n    a.wav\n    b.wav\n' >> "$report"; fi
}
if [ $check = 1 ]; then
  touch "$here/run.$$"; ls "$here"/run.* | wc -l >> "$here/concurrency"; sleep 0.3
  rm -f "$here/run.$$"
  case "$mode" in
    look) write_report look;;
    unreadable) printf 'Could not read: %s\nReason: the file is damaged.  (code 4)\n\nDecryption: none\n' "$session"; exit 1;;
    hang) echo $$ > "$session.pid"; exec sleep 30;;
    *) write_report plain;;
  esac
  exit 0
fi
case "$mode" in
  convert|look)
    if [ $progress = 1 ]; then
      echo "progress 0/6 reading" >&2; sleep 0.2
      printf 'progress 2/6 tra' >&2; sleep 0.1; echo "cks" >&2; sleep 0.2
    fi
    write_report $mode; echo project > "$out"
    echo "summary tracks=3 clips=1 notes=0 fx=2 written=1 needs_look=0" >&2
    echo "  Wrote: $out"; exit 0;;
  slow) sleep 1.2; write_report plain; echo project > "$out"; echo "Wrote: $out"; exit 0;;
  copying) echo $$ > "$session.pid"; echo "progress 0/3 reading" >&2; echo "progress 1/3 audio 6/20" >&2; exec sleep 30;;
  rated) echo $$ > "$session.pid"; echo "progress 0/3 reading" >&2; echo "progress 1/3 audio 14/20 work=14/74" >&2; exec sleep 30;;
  refused) echo "Not converted: the session holds no tracks"; exit 1;;
  silent) exit 0;;
  crash) kill -SEGV $$;;
  hang) echo $$ > "$session.pid"; exec sleep 30;;
  unwritable) d="$(dirname "$out")"; rm -rf "$d"; echo x > "$d"; echo "Could not write $out"; exit 1;;
  partial) echo $$ > "$session.pid"; mkdir -p "$(dirname "$out")"; echo half > "$out"; exec sleep 30;;
  parted) echo $$ > "$session.pid"; mkdir -p "$(dirname "$out")"; echo half > "$out.part-$$"; echo half > "$report.part"; exec sleep 30;;
  stubborn) trap '' TERM; echo $$ > "$session.pid"; mkdir -p "$(dirname "$out")"; echo half > "$out"; exec sleep 30;;
esac
exit 2
)SH";

inline const char* FULL_HELP =
    "usage\n  --progress\n  --media-note TEXT\n  --keep-inaudible-midi\n  --truncate-midi-to-clip\n"
    "  --no-track-colors\n  --no-clip-colors\n  --no-stand-ins\n  --skip-missing-fx\n  --skip-hidden-tracks\n"
    "  --skip-inactive-tracks\n  --plain-master\n";

inline bool write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    return f.write(bytes) == bytes.size();
}

// Sets a file's modification time.
inline bool touch(const QString& path, const QDateTime& when) {
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime);
}

inline QString read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The fake converter and its help text in `bin` (made when missing); returns its path.
inline QString install_fake_harlune(const QString& bin, const char* help = FULL_HELP) {
    QDir().mkpath(bin);
    write_file(bin + "/harlune", FAKE_HARLUNE);
    ::chmod(QFile::encodeName(bin + "/harlune").constData(), 0755);
    write_file(bin + "/help.txt", help);
    return bin + "/harlune";
}

// A Backend that runs the fake converter and writes beside the sessions, without media.
inline void use_fake_harlune(Backend& b, const QString& harlune) {
    b.settings()->configForTest().set("converter.path", harlune.toStdString());
    b.runner()->setConverterPathForTest(harlune);
    b.queue()->queueForTest().dest_mode = 1;
    b.queue()->queueForTest().copy_media = 0;
}

// Appends a queue row of that session; returns its index.
inline int add_row(Backend& b, const QString& path, int state = duzeza::RowReady) {
    duzeza::QueueRow r;
    r.path = path.toStdString();
    r.name = QFileInfo(path).completeBaseName().toStdString();
    r.source = QFileInfo(path).suffix() == "RPP" || QFileInfo(path).suffix() == "rpp" ? "reaper" : "protools";
    r.state = state;
    b.queue()->queueForTest().rows.push_back(r);
    static_cast<QueueModel*>(b.queue()->queueModel())->resetAll();
    return static_cast<int>(b.queue()->queueData().rows.size()) - 1;
}

// One test's world: HOME, a folder of sessions, the fake converter and a Backend using it.
struct World {
    testing_support::TempHome home;
    QTemporaryDir dir;
    QString bin;
    std::unique_ptr<Backend> b;

    explicit World(const char* help = FULL_HELP) {
        bin = dir.path() + "/bin";
        const QString harlune = install_fake_harlune(bin, help);
        b = std::make_unique<Backend>();
        use_fake_harlune(*b, harlune);
    }

    // A session whose first line tells the fake converter what to do.
    QString session(const QString& name, const QString& mode) {
        QDir().mkpath(dir.path() + "/s");
        const QString p = dir.path() + "/s/" + name + ".zud";
        write_file(p, (mode + "\n").toUtf8());
        return p;
    }

    int add(const QString& path, int state = duzeza::RowReady) { return add_row(*b, path, state); }

    const duzeza::QueueRow& row(int i) { return b->queue()->queueData().rows[static_cast<std::size_t>(i)]; }

    QString args_of(const QString& session) { return read_file(session + ".args"); }

    bool run_to_end(int ms = 20000) {
        QSignalSpy done(b->runner(), &RunnerController::conversionsFinished);
        b->runner()->convert();
        return done.count() > 0 || done.wait(ms);
    }
};

inline bool wait_for(const std::function<bool()>& cond, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms) return false;
        QTest::qWait(20);
    }
    return true;
}

}  // namespace runner_testing
