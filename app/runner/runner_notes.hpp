#pragma once
// The counts and short notes a converter report yields for queue rows and the history: the
// tracks line, the plug-in instances line, and at most four notes from its NEEDS A LOOK sections.
#include <string>
#include <vector>

namespace duzeza {

// A line whose leading number is the report's track count.
bool report_tracks_line(const std::string& line);
// A line holding the plug-in instances found and written with their settings.
bool report_instances_line(const std::string& line);
// At most four one-line notes; `from_project` for a report of a REAPER project.
std::vector<std::string> report_look_notes(const std::string& text, bool from_project);

// Decimal with a comma between groups of three digits, "-" before a negative number.
std::string grouped_number(long long n);

}  // namespace duzeza
