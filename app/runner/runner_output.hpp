#pragma once
// What the converters print: progress, summary and result lines, the reason a session could
// not be read, and the names of the report beside a converted project.
#include <map>
#include <string>

namespace duzeza {

struct ConverterProgress {
    int step = 0;
    int steps = 1;
    int index = 0;
    int count = 0;
    std::string word;
    // The step's work, when the line gives it after the count ("work=DONE/TOTAL"): what was
    // done and what there is in all; 0 and 0 when it does not.
    long long work = 0;
    long long work_total = 0;
    // How far the converter is, 0 to 1; within a step by its work when given, else by its count.
    double fraction() const;
    // The share of the step done: by its work when given, else by its count; 0 with neither.
    double within() const;
};

struct ConverterOutput {
    std::string written_path;  // after the last "Wrote: "
    std::string reason;        // why nothing was written, when something says so
    // The note for a session file the converter found cut short or broken partway (its
    // "THIS SESSION FILE LOOKS INCOMPLETE" or "IS DAMAGED" banner); empty for a sound one.
    std::string damage;
    // The report a --check run printed in place of writing its file; empty for none.
    std::string report;
};

// "progress STEP/STEPS WORD[ INDEX/COUNT[ work=DONE/TOTAL]]"; `out` is written only for a
// progress line. Other text after the count is passed over.
bool parse_progress_line(const std::string& line, ConverterProgress& out);
// "summary KEY=N ..."; `out` is replaced only when at least one value counts.
bool parse_summary_line(const std::string& line, std::map<std::string, long long>& out);
ConverterOutput read_converter_output(const std::string& text);
// Without spaces, tabs, carriage returns and line feeds at both ends.
std::string trim_space(const std::string& s);

// The sentence a queue row shows for a session the converter could not read; empty for none.
std::string check_unreadable_reason(const std::string& text);

// The path up to its last "." when that dot is in the file name; else the whole path.
std::string path_without_extension(const std::string& path);
std::string report_path_for(const std::string& output);
std::string legacy_report_path_for(const std::string& output);
// The current report name when that file exists, else the older one when it exists, else the current.
std::string existing_report_path(const std::string& output);

}  // namespace duzeza
