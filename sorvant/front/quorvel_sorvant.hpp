#pragma once
// The front end of sorvant that the application starts: its command line, the conversion
// and check runs, the in-process run of the converter with its progress, and the summary,
// problem and result lines the application reads.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_blocks.hpp"
#include "sorvant/front/sorvant_driver.hpp"
#include "sorvant/pipeline/sorvant_written.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/report/build.hpp"

namespace quorvel_sorvant {

extern const std::string USAGE;
extern const std::string HELP;

// The run of the converter in progress: the last stage it reported and its Plan.
struct Info {
    int stage = 0;
    sorvant::PlanPtr plan;
    sorvant::WrittenClipsPtr written;  // the clips the conversion wrote, as its writer worked them out
};

// One line and a line end on standard output, flushed at once.
void say(const sorvant::Run& run, std::string_view s);
// Says "Not converted: " and the reason; returns code.
int fail(const sorvant::Run& run, const std::string& reason, int code = 1);
// The last component of the path after lexical normalisation; empty for the root.
std::string leaf(const std::string& p);
// The directory part of a path: everything before its last component.
std::string dir_part(const std::string& p);

// The lines of a text, split at every line boundary, line ends dropped.
std::vector<std::string> split_lines(std::string_view text);
// The same of a text held in blocks, no line end crossing two of them.
std::vector<std::string> split_lines(const common::TextBlocks& text);
// Whether a line is one of the converter's progress lines.
bool is_progress_line(std::string_view line);

struct RunResult {
    int status = 0;
    // What the converter printed, progress lines left out, held as it was handed over; the blocks
    // of its account, whose lines the converter printed shown, are marked so.
    common::TextBlocks text;
    Info info;  // the last stage it reported and its Plan
};
// Runs the converter's own command line in this process on "sorvant", args and
// "--progress", on the run: its output kept, its entry points put back after; progress lines
// go to the run's standard error only where progress is true. flags are the process flags the
// run's options take.
RunResult run_converter(const sorvant::RunPtr& run, const std::vector<std::string>& args, bool progress,
                        const sorvant::ProcessFlags& flags = {});

std::optional<std::string> problem_line(const Info& info, const std::vector<std::string>& lines, int rc);
std::string summary_line(const Info& info, int tracks, int fx, int fx_written, int needs_look);
// The one sentence that says why the converter did not convert.
std::string last_reason(const std::vector<std::string>& lines, int rc);
// Removes each folder while it is empty, innermost first; stops at the first that stays.
void remove_empty(const std::vector<std::string>& folders);

int do_convert(const sorvant::RunPtr& run, const std::string& src, const std::string& outdir, bool copy_media, bool progress,
               const std::vector<std::string>& extra, const std::vector<std::string>& media_notes);
int do_check(const sorvant::RunPtr& run, const std::string& src, const std::string& outdir, bool copy_media, const std::vector<std::string>& extra,
             const std::vector<std::string>& media_notes);

// The program's command line, argv[0] its own path, on the run made for it; returns the exit
// status.
int main(const std::vector<std::string>& argv, const sorvant::RunPtr& run);

}  // namespace quorvel_sorvant
