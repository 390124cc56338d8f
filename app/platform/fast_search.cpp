#include "app/platform/fast_search.hpp"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace quorvel {

int fast_kind() {
#ifdef __APPLE__
    return 2;
#else
    return 0;
#endif
}

std::string fast_find_query(const std::string& name) {
    std::string q = "kMDItemFSName == \"";
    for (char c : name) {
        if (c == '"' || c == '*' || c == '\\') q += '\\';
        q += c;
    }
    q += "\"c";
    return q;
}

namespace {

// Runs the index tool with the query as its one argument (no shell) and collects its
// non-empty output lines; false when the tool cannot be started. The exit code is 0 only
// for a normal exit with status 0.
bool ask_index(const std::string& tool, const std::string& query, FastResult& r, bool& exited_ok) {
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(QString::fromStdString(tool), {QString::fromStdString(query)}, QIODevice::ReadOnly);
    if (!p.waitForStarted(10000)) return false;
    p.waitForFinished(-1);
    const QByteArray out = p.readAllStandardOutput();
    std::size_t start = 0;
    const std::string text = out.toStdString();
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) r.paths.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    exited_ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return true;
}

}  // namespace

FastResult fast_find(const std::string& name) { return fast_find_with(FAST_TOOL, name); }

FastResult fast_find_with(const std::string& tool, const std::string& name) {
    FastResult r;
    if (name.empty() || name.find_first_of("\n\r/\\") != std::string::npos) return r;
    bool exited_ok = false;
    if (!ask_index(tool, fast_find_query(name), r, exited_ok)) return r;
    r.ran = true;
    r.ok = exited_ok;
    return r;
}

std::string fast_list_query(const std::vector<std::string>& exts) {
    std::string q;
    for (const std::string& e : exts) {
        if (e.size() < 2 || e[0] != '.') continue;
        if (!q.empty()) q += " || ";
        q += "kMDItemFSName == \"*" + e + "\"c";
    }
    return q;
}

FastResult fast_list(const std::vector<std::string>& exts) { return fast_list_with(FAST_TOOL, exts); }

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

FastState fast_state() {
    FastState s;
    if (fast_kind() == 2) s.on = s.running = s.ready = true;
    return s;
}

bool fast_set_service(bool, const std::string&, std::string& message) {
    message = "Fast search is not available on this computer.";
    return false;
}

}  // namespace quorvel
