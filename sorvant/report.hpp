#pragma once
// The customer report of a conversion or a check, and its details file, in their least
// form: the report's head, what the session lacks and the converter's account beside it.
#include <optional>
#include <string>
#include <vector>

#include "common/ordered_map.hpp"
#include "sorvant/sorvant.hpp"

namespace report {

struct Counts {
    int tracks = 0;
    int fx = 0;
    int written = 0;
    int needs_look = 0;
};

// The Pro Tools tracks made of one REAPER track.
struct TrackForm {
    std::vector<std::string> words;
    int clips = 0;
    int notes = 0;
    int tracks = 0;
};

// Project track number to the tracks made of it.
common::OrderedMap<int, TrackForm> track_forms(const sorvant::Plan& plan);

// The version of the product, from the "VERSION" file beside the program; empty when none.
std::string public_version();

// Writes the report to path and, where details_path is given, the details file made of
// own_text. Errors of making or writing either file reach the caller.
Counts write_report(const std::string& path, const std::optional<std::string>& details_path, const std::string& src,
                    const std::string& out_line, const sorvant::Plan& plan, const std::string& own_text, bool check,
                    bool copy_off, const std::vector<std::string>& media_notes);

}  // namespace report
