/*
 * Turns the conversion list into tab-separated text and back, and words notes, plug-in counts and
 * sizes for display. Text fields are escaped on writing and unescaped on reading, so a tab or line
 * break inside one cannot split a record. Nothing here touches the disk.
 */
#include "app/backend/history/duzeza_history.hpp"

#include <cmath>

#include "app/state/duzeza_queue_file.hpp"
#include "app/runner/runner_notes.hpp"

namespace {

QString field(const QString& s) { return QString::fromStdString(duzeza::escape_field(s.toStdString())); }
QString text_of(const QString& s) { return QString::fromStdString(duzeza::unescape_field(s.toStdString())); }

// Gives 0 for text that is no whole number, so a damaged field does not cost the whole record.
int int_field(const QString& s) {
    bool ok = false;
    int v = s.toInt(&ok);
    return ok ? v : 0;
}

}  // namespace

QString seedNoteText(const SeededReport& report) {
    if (report.notes.isEmpty()) return {};
    if (report.joinNotes && report.notes.size() >= 2) return report.notes.join(", ");
    return report.notes.front();
}

QString pluginCountText(long long plugins, long long withSettings) {
    return QString::fromStdString(duzeza::grouped_number(plugins)) + " plug-in" + (plugins == 1 ? "" : "s") + ", " +
           QString::fromStdString(duzeza::grouped_number(withSettings)) + " with settings";
}

namespace duzeza {

// Writes sixteen fields a record. parse_history reads them by position, so a new field belongs at
// the end.
std::string history_text(const ConversionList& records) {
    QString out;
    for (const Conversion& c : records) {
        QStringList f;
        f << QString::number(c.runId) << field(c.when) << field(c.name) << field(c.source) << field(c.output)
          << field(c.folder) << field(c.report) << field(c.summary) << (c.ok ? "1" : "0") << QString::number(c.severity)
          << (c.unread ? "1" : "0") << field(c.problem) << field(c.problemStage) << field(c.problemSent)
          << field(c.problemId) << (c.relocated ? "1" : "0");
        out += f.join('\t') + '\n';
    }
    return out.toStdString();
}

ConversionList parse_history(const std::string& text) {
    ConversionList out;
    for (const QString& line : QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).split('\n')) {
        if (line.isEmpty()) continue;
        const QStringList f = line.split('\t');
        if (f.size() < 11) continue;
        Conversion c;
        c.runId = int_field(f[0]);
        c.when = text_of(f[1]);
        c.name = text_of(f[2]);
        c.source = text_of(f[3]);
        c.output = text_of(f[4]);
        c.folder = text_of(f[5]);
        c.report = text_of(f[6]);
        c.summary = text_of(f[7]);
        c.ok = f[8] == "1";
        c.severity = int_field(f[9]);
        c.unread = f[10] == "1";
        // Shorter lines are accepted: 11 to 14 fields leave the problem fields at their defaults,
        // and `relocated` needs a sixteenth.
        if (f.size() >= 15) {
            c.problem = text_of(f[11]);
            c.problemStage = text_of(f[12]);
            c.problemSent = text_of(f[13]);
            c.problemId = text_of(f[14]);
        }
        c.relocated = f.size() >= 16 && f[15] == "1";
        // Whether files exist is not stored; loadConversions looks at the disk for each record.
        c.exists = false;
        c.reportExists = false;
        out.push_back(c);
    }
    return out;
}

QString bytes_text(long long bytes) {
    if (bytes <= 0) return {};
    const double b = static_cast<double>(bytes);
    // Adding 0.5 before the cut rounds to the nearest whole: 1536 bytes are 1.5 KiB and give 2.
    auto grouped = [](double v) { return QString::fromStdString(grouped_number(static_cast<long long>(v + 0.5))); };
    if (bytes < 1048576LL) return grouped(b / 1024.0) + " KiB";
    if (bytes < 1073741824LL) return grouped(b / 1048576.0) + " MiB";
    return QString::number(b / 1073741824.0, 'f', 1) + " GiB";
}

QString plan_size_text(long long bytes) {
    if (bytes <= 0) return "0 KiB";
    // bytes_text would round 500 bytes down to 0 KiB, so sizes below 1 KiB get their own wording.
    if (bytes <= 1023) return "under 1 KiB";
    return bytes_text(bytes);
}

}  // namespace duzeza
