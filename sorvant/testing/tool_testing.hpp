#pragma once
// Running a developer session tool's command line in process, for the tests only.
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tool_testing {

struct Run {
    int status;
    std::string out;
};

// The tool's main on the words after its name; its status and what it printed.
inline Run run(const std::function<int(const std::vector<std::string>&, std::ostream&)>& main, const std::string& name,
               const std::vector<std::string>& words) {
    std::vector<std::string> argv{name};
    argv.insert(argv.end(), words.begin(), words.end());
    std::ostringstream out;
    const int status = main(argv, out);
    return {status, out.str()};
}

// A tool's main that prints to standard output, on the words after its name.
inline Run run_printing(const std::function<int(const std::vector<std::string>&)>& main, const std::string& name,
                        const std::vector<std::string>& words) {
    std::vector<std::string> argv{name};
    argv.insert(argv.end(), words.begin(), words.end());
    std::ostringstream out;
    std::streambuf* old = std::cout.rdbuf(out.rdbuf());
    int status = -1;
    try {
        status = main(argv);
    } catch (...) {
        std::cout.rdbuf(old);
        throw;
    }
    std::cout.rdbuf(old);
    return {status, out.str()};
}

// A run of a tool: its words, and the status and first printed line it should give.
struct Expected {
    std::vector<std::string> args;
    int status;
    std::string first_line;
};
inline std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// The lines of a text.
inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

}  // namespace tool_testing
