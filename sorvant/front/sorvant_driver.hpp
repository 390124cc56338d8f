#pragma once
// The converter's own command line and its stage driver: the arguments, the template chosen
// by the project's sample rate, the check or the conversion through the entry points, and
// the account.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sorvant/project/sorvant_options.hpp"

namespace sorvant {

// The converter's arguments as its walk reads them.
struct Args {
    std::vector<std::string> positional;
    std::map<std::string, std::string> record;  // valued options, the last one kept
    std::vector<std::pair<std::string, std::string>> maps;
    std::vector<std::string> finds;
    std::set<std::string> flags;       // flags and toggles given at option places
    std::vector<std::string> words;    // option words for Options::from_words, in order
    std::optional<std::string> error;  // the line that refuses the list
};
Args read_args(const std::vector<std::string>& argv);
extern const std::string USAGE_TEXT;

// What the last run of main did with its session folder.
struct RunState {
    bool session_made = false;  // made by this run and not removed again
};
RunState& last_run();

// The converter's own command line: argv[0] is the program's name; flags are the process's
// own, which the run's options take. Returns 0 done, 1 refused, 2 bad arguments; a fault that
// is no refusal leaves it.
int main(const std::vector<std::string>& argv, const ProcessFlags& flags = {});

}  // namespace sorvant
