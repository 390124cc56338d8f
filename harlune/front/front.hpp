#pragma once
// The program harlune: the command line's run modes, the lines for the application, the
// usage record file and the second pass.
#include <string>
#include <vector>

namespace zud {

// The whole program; args[0] is the program path. Returns the exit status.
int harlune_main(const std::vector<std::string>& args);

// The usage record's one line of JSON for a run that ended with result.
std::string usage_record(int result, const std::string& session_part);

// The project path of the second pass: the output without its extension, then "-2nd.rpp".
std::string second_pass_output(const std::string& output);

}  // namespace zud
