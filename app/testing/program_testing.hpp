#pragma once
// The quorvel program under test in a world of its own: HOME whose configuration points at
// the fake converter, a private runtime folder for the instance socket and a temporary folder
// for its scratch folders; starting it in a given folder, signalling it and reading its queue.
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <vector>

#include "app/state/duzeza_files.hpp"
#include "app/state/duzeza_queue_file.hpp"
#include "app/testing/runner_testing.hpp"

namespace program_testing {

inline const QString PROGRAM = QStringLiteral(QUORVEL_BIN "/quorvel");

// A path with every link resolved; the folder a process started there reports as its own.
inline QString real(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

inline bool exits_within(QProcess& p, int ms) {
    return runner_testing::wait_for([&] { return p.state() == QProcess::NotRunning; }, ms);
}

// Sends the signal and tells whether the program then ended with status 0 by itself.
inline bool ends_cleanly_on(QProcess& p, int sig, int ms = 15000) {
    if (p.state() == QProcess::NotRunning) return false;
    ::kill(static_cast<pid_t>(p.processId()), sig);
    return exits_within(p, ms) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A process that is gone (a zombie waiting for its parent counts as gone).
inline bool process_gone(long long pid) {
    if (pid <= 0) return true;
    if (::kill(static_cast<pid_t>(pid), 0) != 0) return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && text.mid(close + 2, 1) == "Z";
}

inline long long pid_in(const QString& file) { return runner_testing::read_file(file).trimmed().toLongLong(); }

struct AppWorld {
    testing_support::TempHome home;
    QTemporaryDir runtime, temp, tools;
    std::vector<std::unique_ptr<QProcess>> started;

    AppWorld() {
        ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
        const QString harlune = runner_testing::install_fake_harlune(tools.path());
        QDir().mkpath(dataDir());
        runner_testing::write_file(dataDir() + "/quorvel.cfg", ("converter.path = " + harlune + "\n").toUtf8());
    }
    ~AppWorld() {
        for (auto& p : started)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
    }

    QString dataDir() const { return home.path() + "/.config/quorvel"; }
    QString socket() const { return runtime.path() + "/quorvel.instance"; }
    QString marker() const { return dataDir() + "/running.json"; }

    QProcessEnvironment env() const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("HOME", home.path());
        e.insert("XDG_RUNTIME_DIR", runtime.path());
        e.insert("TMPDIR", temp.path());
        e.insert("QT_QPA_PLATFORM", "offscreen");
        e.remove("ZUD_SHOT");
        return e;
    }

    // Starts the program (or another one) with these arguments in that folder.
    QProcess& start(const QStringList& args, const QString& folder = {}, const QString& program = PROGRAM,
                    const QProcessEnvironment& environment = {}) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment.isEmpty() ? env() : environment);
        if (!folder.isEmpty()) p->setWorkingDirectory(folder);
        p->start(program, args);
        p->waitForStarted(10000);
        started.push_back(std::move(p));
        return *started.back();
    }

    // A running copy that has taken the instance socket and written its run marker.
    bool running(QProcess& p, int ms = 15000) const {
        return runner_testing::wait_for(
            [&] { return p.state() == QProcess::Running && QFile::exists(socket()) && QFile::exists(marker()); }, ms);
    }

    std::vector<duzeza::QueueLine> queue() const {
        std::string text;
        if (!duzeza::read_text_file((dataDir() + "/queue.tsv").toStdString(), text)) return {};
        return duzeza::parse_queue_file(text);
    }
    QStringList queuePaths() const {
        QStringList out;
        for (const duzeza::QueueLine& l : queue()) out << QString::fromStdString(l.row.path);
        return out;
    }

    // The scratch folders of background checks left in the program's temporary folder.
    QStringList checkFolders() const { return QDir(temp.path()).entryList({"harlune-check-*"}, QDir::Dirs); }
};

}  // namespace program_testing
