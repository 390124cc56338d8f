/*
 * Keeps the list of finished conversions and uses it to judge what stands at an output path. A
 * caller parses the history text, looks up the newest record for a path and hands it to the
 * classifier with the file's present size and time; the resulting verdict has a sentence to show.
 * Two separate helpers build report file names and choose which reports to delete.
 */
#include "app/state/duzeza_records.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace duzeza {

namespace {

std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(sep, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::string lower(std::string s) {
    // The cast to unsigned char matters: tolower is undefined for negative values, which bytes
    // above 0x7F can be where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

void History::add(const ConversionRecord& record) { records_.push_back(record); }

// Searches from the back, so a path converted twice yields its later record. The pointer leads
// into the vector and must not be used after a later add or trim.
const ConversionRecord* History::find_by_output(const std::string& path) const {
    const std::string want = lower(path);
    for (auto it = records_.rbegin(); it != records_.rend(); ++it)
        if (lower(it->output) == want) return &*it;
    return nullptr;
}

void History::trim(std::size_t max) {
    if (records_.size() > max)
        records_.erase(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(records_.size() - max));
}

std::string History::serialize() const {
    std::string out =
        "# quorvel conversion history\n"
        "# when\tsource\toutput\tsize\tmtime\tsrcsize\tsrcmtime\tsettings\tversion\n";
    for (const ConversionRecord& r : records_) {
        out += r.when + '\t' + r.source + '\t' + r.output + '\t' + std::to_string(r.size) + '\t' +
               std::to_string(r.mtime) + '\t' + std::to_string(r.srcsize) + '\t' +
               std::to_string(r.srcmtime) + '\t' + r.settings + '\t' + r.version + '\n';
    }
    return out;
}

History History::parse(const std::string& text) {
    History h;
    for (const std::string& line : split(text, '\n')) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> col = split(line, '\t');
        // Five columns reach as far as mtime, the least a verdict needs. Source size and time
        // missing from a shorter line stay at -1, and settings and version stay empty, which
        // classify_output treats as unknown.
        if (col.size() < 5) continue;
        const auto num = [](const std::string& s) { return static_cast<std::int64_t>(std::atoll(s.c_str())); };
        ConversionRecord r;
        r.when = col[0];
        r.source = col[1];
        r.output = col[2];
        r.size = num(col[3]);
        r.mtime = num(col[4]);
        if (col.size() >= 6) r.srcsize = num(col[5]);
        if (col.size() >= 7) r.srcmtime = num(col[6]);
        if (col.size() >= 8) r.settings = col[7];
        if (col.size() >= 9) r.version = col[8];
        h.records_.push_back(std::move(r));
    }
    return h;
}

// The order of the tests matters. A record must first match the file on disk: recorded as size 100
// and time 50, a file now at time 60 is EditedSince, whatever the inputs are. UpToDate needs known
// and equal values for source size, source time, settings and version; an unknown one falls back
// to OursUnchanged.
OutState classify_output(bool exists, std::int64_t size, std::int64_t mtime,
                         const ConversionRecord* record, const CurrentInputs* now) {
    if (!exists) return OutState::NoOutput;
    if (!record || record->size < 0 || record->mtime < 0) return OutState::NotOurs;
    if (size != record->size || mtime != record->mtime) return OutState::EditedSince;
    if (!now) return OutState::OursUnchanged;
    if (now->srcsize < 0 || now->srcmtime < 0 || record->srcsize < 0 || record->srcmtime < 0)
        return OutState::OursUnchanged;
    if (now->settings.empty() || record->settings.empty() || now->version.empty() || record->version.empty())
        return OutState::OursUnchanged;
    if (now->srcsize == record->srcsize && now->srcmtime == record->srcmtime &&
        now->settings == record->settings && now->version == record->version)
        return OutState::UpToDate;
    return OutState::OursUnchanged;
}

const char* out_state_text(OutState state) {
    switch (state) {
    case OutState::NoOutput:
        return "";
    case OutState::UpToDate:
        return "Already up to date. The session, the settings and this app are all unchanged since it was converted.";
    case OutState::OursUnchanged:
        return "Replacing the project this app made last time. Nothing you have edited is affected.";
    case OutState::EditedSince:
        return "You have edited this project since converting it. Replacing it would lose those edits.";
    default:
        return "A project already exists here and this app did not write it.";
    }
}

std::string report_filename(const std::string& first, const std::string& second) {
    std::string name = first + ' ' + second;
    for (char& c : name) {
        const auto b = static_cast<unsigned char>(c);
        // Control bytes and characters that Windows forbids in file names become "-", so "A/B" and
        // "C" give "A-B C.txt". Bytes of UTF-8 letters are 0x80 or more and pass through.
        if (b < 0x20 || std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) c = '-';
    }
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    // Two empty parts leave a single space, which the trimming removes, so the result is
    // "report.txt".
    if (name.empty()) name = "report";
    return name + ".txt";
}

std::vector<std::string> reports_to_prune(std::vector<std::string> names, std::size_t keep) {
    // This test also keeps the subtraction below from wrapping around. With five names and keep 3,
    // the first two in byte order are returned.
    if (names.size() <= keep) return {};
    std::sort(names.begin(), names.end());
    names.resize(names.size() - keep);
    return names;
}

}  // namespace duzeza
