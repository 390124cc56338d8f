#pragma once
// The queue file "queue.tsv": one queue row a line, eighteen tab-separated columns. Tabs,
// line feeds and carriage returns inside a field are escaped (ESC and a letter), so names
// holding them come back as they were; files of older versions hold no ESC and read as
// they are.
#include <cstddef>
#include <string>
#include <vector>

#include "app/state/duzeza_queue.hpp"

namespace duzeza {

// A field with tab, line feed, carriage return and ESC written as ESC followed by t, n, r, e.
std::string escape_field(const std::string& s);
std::string unescape_field(const std::string& s);

// One line of the file: the row's stored fields, the kept counts text and converter build,
// and how many columns the line had when read.
struct QueueLine {
    QueueRow row;
    std::string counts;
    int build = 0;
    std::size_t columns = 0;
};

// The lines with their verdict written only for ready and attention rows.
std::string queue_file_text(const std::vector<QueueLine>& lines);
// Blank lines and lines of fewer than 5 columns are left out; unreadable numbers read as 0.
std::vector<QueueLine> parse_queue_file(const std::string& text);

// "key=value" pairs joined by ";"; and back, empty parts and parts without a key dropped.
std::string settings_column(const std::map<std::string, std::string>& map);
std::map<std::string, std::string> parse_settings_column(const std::string& text);

}  // namespace duzeza
