#pragma once
// The files a run writes: the one check that none of them is the session being converted,
// whole-file writes through a temporary name beside the target, and the answer to the
// signals that end a process, which takes away what the run made so far and ends the process at once.
#include <optional>
#include <string>

#include "common/files.hpp"
#include "common/signals.hpp"
#include "harlune/stages/options.hpp"

namespace zud {

struct Conversion;

// The reason a file may not be written at target: it is the session itself (the same
// path, a link to it, or another name of it). None when it may.
std::optional<std::string> session_target_refusal(const std::string& target, const std::string& session);

// Every file the options ask for, tested before the session is read: an -o that names a
// folder, and a project, report, wanted-parameters or usage file that is the session.
// The sentence that refuses the run, or none.
std::optional<std::string> outputs_refusal(const Options& o);

// The path without its extension: cut at the last '.' after the last '/' or '\\'.
std::string cut_extension(const std::string& path);
// The project a session converts into when -o is not given: its path with ".rpp" for the
// extension, the name's stem cut on a whole letter so that the project's name and its
// report's both fit in a file name.
std::string default_project_path(const std::string& session);
// The project path without its extension (a dot after the last separator), then
// "-quorvel-report.txt".
std::string report_path_for(const std::string& output_path);
// The i-th numbered name beside path: its stem, " (i)", its extension, the stem cut on a
// whole letter so that this name and its report's both fit in a file name.
std::string numbered_path(const std::string& path, int i);
// Something is at the path, a link that leads nowhere included.
bool path_taken(const std::string& path);

// Writes the text to the file, whole or not at all; false with the reason when it cannot
// (also when the file is the session of the run in progress).
// Without replace a file already at the path is left as it is, and the reason says so.
bool write_whole_file(const Conversion& s, const std::string& path, const std::string& text, std::string& reason,
                      bool replace = true);

// Installs the answer to each signal that ends a process, where it has its default
// disposition: every file that the run made and still tracks is removed, and the process ends
// with 128 + the signal. A write past the file-size limit fails rather than ending it.
void answer_stop();
// A temporary file's names tracked as run files while they exist.
common::TempFile::Watch run_file_watch();
// The run kept its promises: what it wrote stays, whatever comes after.
void keep_run_files();
// The run cannot go on: every file it made and still tracks is removed.
void remove_run_files();

// The ending signals held back for a scope, so that a rename and the tracking of its result are one step.
class StopHeld {
public:
    StopHeld();
    ~StopHeld();
    StopHeld(const StopHeld&) = delete;
    StopHeld& operator=(const StopHeld&) = delete;

private:
    std::optional<common::StopsHeld> held_;
};

// A run's placing of its files: once the first of them is in place (`placing_started`), a
// stop waits until the outermost scope ends, so that a stop finds either none of the
// run's files in place or all of them, and never removes one that was put in place.
class PlacingScope {
public:
    PlacingScope();
    ~PlacingScope();
    PlacingScope(const PlacingScope&) = delete;
    PlacingScope& operator=(const PlacingScope&) = delete;
};
// Called just before a file is put in place; holds the stops back while a scope is open.
void placing_started();

}  // namespace zud
