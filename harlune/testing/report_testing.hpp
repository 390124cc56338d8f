#pragma once
// Reading a report the tests wrote: it wraps its sentences to the page.
#include <string>

namespace report_testing {

// Every run of blanks and line breaks as one blank.
inline std::string squeezed(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n';
        if (!blank || out.empty() || out.back() != ' ') out += blank ? ' ' : c;
    }
    return out;
}

}  // namespace report_testing
