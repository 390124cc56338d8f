/*
 * Finds files by name or by extension by asking the system's file name index instead of walking
 * the disk. On Apple platforms the query goes to FAST_TOOL; elsewhere it goes to plocate or locate
 * as a regular expression. Both routes end in ask_index, which runs the tool and blocks until it
 * exits, so callers should expect to wait. Outside Apple platforms, listing also needs a switch
 * file in the home folder, which fast_set_service writes or removes and fast_state reports on.
 */
#include "app/platform/fast_search.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <string_view>

namespace quorvel {

// Fixed at compile time: 2 selects the Spotlight style queries, 1 the locate tools.
int fast_kind() {
#ifdef __APPLE__
    return 2;
#else
    return 1;
#endif
}

// The name a"b becomes kMDItemFSName == "a\"b"c, where the trailing c makes the comparison ignore
// case.
std::string fast_find_query(const std::string& name) {
    std::string q = "kMDItemFSName == \"";
    for (char c : name) {
        // An unescaped quote would end the string early, and an unescaped star would act as a
        // wildcard.
        if (c == '"' || c == '*' || c == '\\') q += '\\';
        q += c;
    }
    q += "\"c";
    return q;
}

namespace {

// Runs the index tool with the arguments (no shell) and collects its non-empty output lines;
// false when the tool cannot be started. The exit code is 0 only for a normal exit with
// status 0.
bool ask_index(const std::string& tool, const QStringList& args, FastResult& r, bool& exited_ok) {
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    // Error text is discarded so that it neither mixes with the paths nor needs reading.
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(QString::fromStdString(tool), args, QIODevice::ReadOnly);
    if (!p.waitForStarted(10000)) return false;
    // No time limit: a long query holds the calling thread until the tool ends.
    p.waitForFinished(-1);
    const QByteArray out = p.readAllStandardOutput();
    std::size_t start = 0;
    const std::string text = out.toStdString();
    // Splits at line feeds, dropping empty lines and keeping a last line that has no line feed.
    // The text "a\n\nb" gives "a" and "b".
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) r.paths.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    exited_ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return true;
}

bool ask_index(const std::string& tool, const std::string& query, FastResult& r, bool& exited_ok) {
    // The query travels as one argument, so its spaces and quotes reach the tool unchanged.
    return ask_index(tool, {QString::fromStdString(query)}, r, exited_ok);
}

bool switched_on() {
    QFile f(QString::fromStdString(locate_switch_file()));
    // Trimming is needed because fast_set_service writes "on" with a line feed. A missing or
    // unreadable file counts as off.
    return f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == "on";
}

}  // namespace

FastResult fast_find(const std::string& name) {
    if (fast_kind() == 2) return fast_find_with(FAST_TOOL, name);
    const std::string tool = locate_tool();
    return tool.empty() ? FastResult{} : locate_find_with(tool, name);
}

FastResult fast_find_with(const std::string& tool, const std::string& name) {
    FastResult r;
    // A name with a slash, backslash or line break is turned down before any process starts; line
    // breaks could not be matched in output that is split by lines.
    if (name.empty() || name.find_first_of("\n\r/\\") != std::string::npos) return r;
    bool exited_ok = false;
    if (!ask_index(tool, fast_find_query(name), r, exited_ok)) return r;
    // The two flags differ: ran says the tool was started, ok says it also exited normally with
    // status 0.
    r.ran = true;
    r.ok = exited_ok;
    return r;
}

// {".zud", ".wav"} gives kMDItemFSName == "*.zud"c || kMDItemFSName == "*.wav"c. Entries that lack
// the leading dot or consist of it alone are left out, so the query can end up empty.
std::string fast_list_query(const std::vector<std::string>& exts) {
    std::string q;
    for (const std::string& e : exts) {
        if (e.size() < 2 || e[0] != '.') continue;
        if (!q.empty()) q += " || ";
        q += "kMDItemFSName == \"*" + e + "\"c";
    }
    return q;
}

FastResult fast_list(const std::vector<std::string>& exts) {
    if (fast_kind() == 2) return fast_list_with(FAST_TOOL, exts);
    const std::string tool = locate_tool();
    // The switch file is consulted only once a tool has been found; without both, the result is a
    // default one and no process runs.
    return tool.empty() || !switched_on() ? FastResult{} : locate_list_with(tool, exts);
}

FastResult fast_list_with(const std::string& tool, const std::vector<std::string>& exts) {
    FastResult r;
    const std::string query = fast_list_query(exts);
    if (query.empty()) return r;
    bool exited_ok = false;
    if (!ask_index(tool, query, r, exited_ok)) return r;
    r.ok = true;
    r.ran = true;
    return r;
}

// Each flag depends on the one before: without the switch no tool is looked for, and without a
// tool the database is not probed. On Apple platforms all three are set without any check.
FastState fast_state() {
    FastState s;
    if (fast_kind() == 2) {
        s.on = s.running = s.ready = true;
        return s;
    }
    s.on = switched_on();
    if (!s.on) return s;
    const std::string tool = locate_tool();
    s.running = !tool.empty();
    s.ready = s.running && locate_readable(tool);
    return s;
}

bool fast_set_service(bool on, const std::string&, std::string& message) {
    if (fast_kind() != 1) {
        message = "Fast search is not available on this computer.";
        return false;
    }
    const QString file = QString::fromStdString(locate_switch_file());
    const QString folder = QFileInfo(file).absolutePath();
    auto refused = [&] {
        message = "The fast search setting could not be changed in " + QDir::toNativeSeparators(folder).toStdString() + ".";
        return false;
    };
    // Off means that the file is absent, so a missing file is already success. Only a failed
    // removal reaches refused, which sets the message and returns false.
    if (!on) return !QFile::exists(file) || QFile::remove(file) || refused();
    if (locate_tool().empty()) {
        message = "Fast search needs the system's file name database (plocate or locate), which is not installed.";
        return false;
    }
    QFile f(file);
    // The folder is created first, since opening the file does not create it. The text "on\n" is 3
    // bytes, so any other count is a failed write.
    if (!QDir().mkpath(folder) || !f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write("on\n") != 3)
        return refused();
    return true;
}

std::string locate_tool() {
    // The order is the preference: locate is used only when plocate is not found.
    for (const char* name : {"plocate", "locate"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty()) return path.toStdString();
    }
    return {};
}

std::string locate_switch_file() {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to the current folder.
    return std::string(home && *home ? home : ".") + "/.config/quorvel/fast-search";
}

// Puts a backslash before each character special to a regular expression, so "Mix (1).zud" becomes
// "Mix \(1\)\.zud" and matches only itself.
std::string regex_literal(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::string_view(".[]()*+?{}|^$\\").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

bool locate_readable(const std::string& tool) {
    // A count is printed only when the database could be read, whatever it holds.
    FastResult r;
    bool exited_ok = false;
    // The option -c asks for a count instead of paths, so a readable database yields one line of
    // digits, even if that is "0".
    if (!ask_index(tool, {"-c", "-b", "--regex", "^quorvel index probe$"}, r, exited_ok)) return false;
    if (r.paths.size() != 1 || r.paths[0].empty()) return false;
    return r.paths[0].find_first_not_of("0123456789") == std::string::npos;
}

FastResult locate_find_with(const std::string& tool, const std::string& name) {
    FastResult r;
    if (name.empty() || name.find_first_of("\n\r/\\") != std::string::npos) return r;
    bool exited_ok = false;
    // The option -b matches against the file name alone, and the anchors demand the whole of it:
    // "Mix.zud" is sent as ^Mix\.zud$ and does not find "Old Mix.zud".
    if (!ask_index(tool, {"-i", "-e", "-b", "--regex", QString::fromStdString("^" + regex_literal(name) + "$")}, r,
                   exited_ok))
        return r;
    r.ran = true;
    // The tools exit with 1 both when nothing matched and when the database could not be read.
    r.ok = exited_ok || (r.paths.empty() && locate_readable(tool));
    return r;
}

FastResult locate_list_with(const std::string& tool, const std::vector<std::string>& exts) {
    FastResult r;
    std::string alternatives;
    for (const std::string& e : exts) {
        if (e.size() < 2 || e[0] != '.') continue;
        if (!alternatives.empty()) alternatives += '|';
        // The dot is cut off here because the pattern supplies it once for the group: {".zud",
        // ".wav"} gives \.(zud|wav)$.
        alternatives += regex_literal(e.substr(1));
    }
    if (alternatives.empty()) return r;
    bool exited_ok = false;
    if (!ask_index(tool, {"-i", "-e", "--regex", QString::fromStdString("\\.(" + alternatives + ")$")}, r, exited_ok))
        return r;
    r.ok = true;
    r.ran = true;
    return r;
}

}  // namespace quorvel
