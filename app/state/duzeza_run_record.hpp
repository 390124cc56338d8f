#pragma once
// The run record: one folder per run of the queue with a summary, a manifest of checksums
// and one folder per finished conversion (its report, its own settings and a listing of
// its original's audio). The records, names, texts and the writer; all file work goes
// through `FileOps`.
#include <cstdint>
#include <string>
#include <vector>

#include "app/state/duzeza_files.hpp"

namespace duzeza {

inline constexpr const char* RUN_SUMMARY_FILE = "Run summary.txt";
inline constexpr const char* RUN_MANIFEST_FILE = "manifest.csv";
inline constexpr const char* ROW_SETTINGS_FILE = "settings.txt";
inline constexpr const char* ROW_AUDIO_FILE = "audio files.csv";

// A calendar time as the user's clock showed it; the default is not known.
struct Stamp {
    std::int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::int32_t utc_offset_minutes = 0;
    bool valid = false;
};

enum RunState : int { Running = 0, Finished = 1, Cancelled = 2 };
enum RecordResult : int { Converted = 0, NeedsLook = 1, Failed = 2 };

struct RecordSetting {
    std::string label;
    std::string value;
    std::string reference;
    bool changed = false;
};

struct RunInfo {
    Stamp started;
    std::string app_version;
    std::string converter_build;
    std::int32_t planned = 0;
    std::vector<RecordSetting> settings;
};

struct RecordEntry {
    std::string original;
    std::string name;
    std::int64_t original_size = -1;
    Stamp original_mtime;
    std::string original_sha256;
    std::string source_daw;
    std::string dest_daw;
    std::string project;
    std::int64_t project_size = -1;
    std::string project_sha256;
    RecordResult result = Converted;
    std::string reason;
    std::string report;
    std::vector<RecordSetting> own_settings;
    std::string folder;
    std::string report_file;
};

struct AudioFile {
    std::string name;
    std::int64_t size = -1;
    Stamp mtime;
};

std::string stamp_iso(const Stamp& s);
std::string stamp_text(const Stamp& s);
std::string run_folder_name(const Stamp& s);
std::string record_folder_name(const std::string& name);
std::string unique_name(const std::string& name, const std::vector<std::string>& used);
std::string report_file_name(const std::string& name, const std::string& dest_daw);
std::string csv_field(const std::string& text);
std::string csv_line(const std::vector<std::string>& fields);
const char* record_result_text(RecordResult r);
std::string manifest_header();
std::string manifest_line(const RunInfo& info, const RecordEntry& e);

std::string summary_text(const RunInfo& info, const std::vector<RecordEntry>& entries, RunState state,
                         const Stamp& ended, int not_reached, const std::string& trouble);
std::string own_settings_text(const RecordEntry& e);
std::string audio_listing_text(const std::string& audio_folder, const std::vector<AudioFile>& files);
std::string failed_report_text(const RecordEntry& e);

// The writer of one run's folder.
class RunRecord {
public:
    bool begun = false;
    std::string folder;
    std::string problem;
    RunInfo info;
    std::vector<RecordEntry> entries;
    std::vector<std::string> used_names;

    bool begin(FileOps& ops, const std::string& parent, const RunInfo& run);
    bool add(FileOps& ops, const RecordEntry& entry, const std::string& audio_folder,
             const std::vector<AudioFile>* audio);
    bool finish(FileOps& ops, RunState state, const Stamp& ended, int not_reached);
    bool put(FileOps& ops, const std::string& path, const std::string& text, bool append);
    void trouble(const std::string& where);
};

}  // namespace duzeza
