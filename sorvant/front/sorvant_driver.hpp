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

#include "common/text_blocks.hpp"
#include "sorvant/project/sorvant_options.hpp"
#include "sorvant/project/sorvant_output.hpp"
#include "sorvant/project/sorvant_run.hpp"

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

// A sink that can keep a text handed over whole as it is, its blocks without a copy of them.
// shown: the text is lines each as report::shown gives them and ended by a line feed, so that no
// other line end lies in it.
class KeepingSink : public Sink {
public:
    virtual void keep_whole(common::TextBlocks&& text, bool shown) = 0;
};
// The text printed on the run's standard output, handed over to a sink that keeps it.
void print_taken(const Run& run, common::TextBlocks&& text, bool shown = false);

// The converter's own command line: argv[0] is the program's name, the run made for it the
// one it prints on and whose steps it takes, flags the process's own, which the run's options
// take; what it did with its session folder is left in Run::session_made. Returns 0 done,
// 1 refused, 2 bad arguments; a fault that is no refusal leaves it.
int main(const std::vector<std::string>& argv, const RunPtr& run, const ProcessFlags& flags = {});

}  // namespace sorvant
