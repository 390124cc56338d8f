/*
 * Finds files by whole name through the macOS Spotlight index, by running mdfind with a built
 * query and reading one path from each line of its output.
 */
#include "app/fast_search.hpp"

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
        // Inside the quoted value a quote would end the string and a star would match anything, so
        // a*b is sent as a\*b.
        if (c == '"' || c == '*' || c == '\\') q += '\\';
        q += c;
    }
    q += "\"c";
    return q;
}

FastResult fast_find(const std::string& name) {
    FastResult r;
    if (name.empty() || name.find_first_of("\n\r/\\") != std::string::npos) return r;
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start("/usr/bin/mdfind", {QString::fromStdString(fast_find_query(name))}, QIODevice::ReadOnly);
    // A tool that can't start leaves ran false, which differs from a search that found nothing.
    if (!p.waitForStarted(10000)) return r;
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
    // A failed run still counts as asked and keeps its paths; ok tells whether to use them.
    r.ran = true;
    r.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return r;
}

}  // namespace quorvel
