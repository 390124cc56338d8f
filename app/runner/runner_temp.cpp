/*
 * Makes, names and clears away temporary folders whose names carry the id of the process that owns
 * them. A sweep lists one folder, reads the process id out of each name, asks the system whether
 * that process still runs, and lets a verdict decide what goes. The verdict functions take plain
 * values and touch no files, while the `runner_temp` functions do the disk work. Nothing is kept
 * between calls.
 */
#include "app/runner/runner_temp.hpp"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace duzeza {

namespace {

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool word_bytes(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// Eighteen digits cannot overflow a `long long`, so longer input is refused rather than wrapped.
// Since -1 marks failure, a sign or any other non-digit fails too.
long long digits_value(const std::string& d) {
    if (d.empty() || d.size() > 18) return -1;
    long long v = 0;
    for (char c : d) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

}  // namespace

long long temp_leftover_pid(const std::string& name, bool in_work_root) {
    if (!in_work_root) {
        std::string rest;
        if (starts_with(name, "harlune-check-"))
            rest = name.substr(14);
        else if (starts_with(name, "harlune-preview-"))
            rest = name.substr(16);
        else
            return -1;
        // This build names its folders prefix, pid, "-" and a random part; older ones prefix and pid.
        std::size_t dash = rest.find('-');
        // From "harlune-check-4711-aB3" the rest is "4711-aB3": the part after the dash must be
        // word bytes, and 4711 is returned. A second dash in the rest makes the name foreign.
        if (dash != std::string::npos) {
            if (!word_bytes(rest.substr(dash + 1))) return -1;
            rest.erase(dash);
        }
        return digits_value(rest);
    }
    // In the work root the form is lowercase letters, pid, word: "run-4711-aB3" has its dashes at
    // 3 and 8, so the digits are taken from 4 to 7.
    std::size_t first = name.find('-');
    if (first == std::string::npos || first == 0) return -1;
    std::size_t second = name.find('-', first + 1);
    if (second == std::string::npos || second + 1 >= name.size()) return -1;
    for (std::size_t i = 0; i < first; ++i)
        if (name[i] < 'a' || name[i] > 'z') return -1;
    if (!word_bytes(name.substr(second + 1))) return -1;
    return digits_value(name.substr(first + 1, second - first - 1));
}

int temp_leftover_verdict(const std::string& name, bool in_work_root, long long age_seconds, long long own_pid,
                          bool running) {
    long long pid = temp_leftover_pid(name, in_work_root);
    // Without a pid only age can decide, so these names are kept for their first hour.
    if (pid < 0) {
        if (in_work_root) return 0;
        if (!starts_with(name, "sorvant-") && !starts_with(name, "quorvel-sorvant-check-")) return 0;
        return age_seconds > 3600 ? 2 : 1;
    }
    if (pid == own_pid) return 1;
    if (!running) return 2;
    // Process ids are reused, so a running process may not be the folder's owner; after two days
    // (172800 seconds) the folder goes anyway.
    return age_seconds > 172800 ? 2 : 1;
}

bool process_running(long long pid) {
    if (pid < 1) return false;
    // Signal 0 delivers nothing and only checks that the process exists. EPERM means it exists but
    // belongs to another user.
    if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
    return errno == EPERM;
}

}  // namespace duzeza

namespace runner_temp {

QString sorvant_work_root() {
    return QDir::tempPath() + "/quorvel-work-" + QString::number(static_cast<qulonglong>(::getuid())) + "/sorvant";
}

bool remove_tree(const QString& path) {
    if (path.isEmpty()) return true;
    const std::string p = QFile::encodeName(path).toStdString();
    std::error_code ec;
    fs::file_status st = fs::symlink_status(p, ec);
    if (ec || !fs::exists(st)) return true;
    if (fs::is_symlink(st)) return false;
    // remove_all removes links found inside as links and never descends through them.
    fs::remove_all(p, ec);
    // Errors from `remove_all` are not examined; what is left at the path decides the result.
    return !fs::exists(fs::symlink_status(p, ec));
}

QString make_private_dir(const QString& prefix) {
    QByteArray templ = QFile::encodeName(QDir::tempPath() + "/" + prefix +
                                         QString::number(QCoreApplication::applicationPid()) + "-XXXXXX");
    // `mkdtemp` replaces the X's in `templ` itself, so the finished name is read back from the
    // same buffer.
    if (!::mkdtemp(templ.data())) return {};
    return QFile::decodeName(templ);
}

int sweep_temp_folder(const QString& folder, bool in_work_root, std::atomic<bool>* stop) {
    const long long own = QCoreApplication::applicationPid();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QDir dir(folder);
    QStringList filters;
    if (!in_work_root) filters << "harlune-check-*" << "harlune-preview-*" << "sorvant-*" << "quorvel-sorvant-check-*";
    dir.setNameFilters(filters);
    dir.setFilter(QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);  // filters ignore case
    dir.setSorting(QDir::NoSort);
    int removed = 0;
    for (const QFileInfo& fi : dir.entryInfoList()) {
        if (stop && stop->load()) break;
        if (fi.isSymLink() || fi.isJunction()) continue;
        // The name filters ignore case but the verdict does not, so a name that differs in case is
        // listed here and then kept.
        const std::string name = fi.fileName().toStdString();
        long long pid = duzeza::temp_leftover_pid(name, in_work_root);
        long long age = fi.lastModified().toUTC().secsTo(now);
        bool running = pid > 0 && duzeza::process_running(pid);
        if (duzeza::temp_leftover_verdict(name, in_work_root, age, own, running) != 2) continue;
        const QString path = fi.absoluteFilePath();
        remove_tree(path);
        // Only folders that are really gone count, so a partial removal adds nothing.
        if (!QFileInfo::exists(path)) ++removed;
    }
    return removed;
}

}  // namespace runner_temp
