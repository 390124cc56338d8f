#pragma once
// The parameter-name list that harlune ships, "harlune-params.tsv": one row a parameter, its
// tab-separated fields plug-in label, plug-in file, parameter index and parameter name.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace paramlist {

inline constexpr const char* FILE_NAME = "harlune-params.tsv";

// The first four fields of one line, as written.
struct Row {
    std::string plugin, file, index, name;
};
// Every line of the text that holds at least four fields, in order; a line ends at a line
// feed, a carriage return or the two together; fields after the fourth are dropped.
std::vector<Row> rows(std::string_view text);
// The whole file, or none where it does not open.
std::optional<std::string> read(const std::string& path);
// Whether an index field is a parameter index: one or more decimal digits.
bool is_index(std::string_view s);

}  // namespace paramlist
