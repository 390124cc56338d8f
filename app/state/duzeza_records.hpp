#pragma once
// A plain history of finished conversions in its own tab-separated text, the verdict on
// what stands at an output path, report file names and the old reports to delete. Pure:
// no file is read or written here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace duzeza {

// One converted output. Negative numbers are unknown; text fields hold no TAB or LF.
struct ConversionRecord {
    std::string source;
    std::string output;
    std::int64_t size = -1;
    std::int64_t mtime = -1;
    std::string when;
    std::int64_t srcsize = -1;
    std::int64_t srcmtime = -1;
    std::string settings;
    std::string version;

    bool operator==(const ConversionRecord&) const = default;
};

// Records in the order they were added, oldest first.
class History {
public:
    void add(const ConversionRecord& record);
    // The newest record whose output equals the path without regard to case; null if none.
    const ConversionRecord* find_by_output(const std::string& path) const;
    // Keeps the newest `max` records.
    void trim(std::size_t max);
    std::string serialize() const;
    // Never fails: lines it cannot use are skipped.
    static History parse(const std::string& text);

    const std::vector<ConversionRecord>& records() const { return records_; }

private:
    std::vector<ConversionRecord> records_;
};

// The inputs of a conversion about to run, as they are now.
struct CurrentInputs {
    std::int64_t srcsize = -1;
    std::int64_t srcmtime = -1;
    std::string settings;
    std::string version;
};

enum class OutState : int { NoOutput = 0, UpToDate = 1, OursUnchanged = 2, EditedSince = 3, NotOurs = 4 };

OutState classify_output(bool exists, std::int64_t size, std::int64_t mtime,
                         const ConversionRecord* record, const CurrentInputs* now);
// The sentence shown for a verdict; static storage.
const char* out_state_text(OutState state);

// "first second" made safe as a file name, with ".txt".
std::string report_filename(const std::string& first, const std::string& second);
// Of the names sorted byte by byte, all but the last `keep`, in ascending order.
std::vector<std::string> reports_to_prune(std::vector<std::string> names, std::size_t keep);

}  // namespace duzeza
