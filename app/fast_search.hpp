#pragma once
// The fast file search: files found by name through the system's file index.
#include <string>
#include <vector>

namespace quorvel {

struct FastResult {
    bool ok = false;   // the paths may be used
    bool ran = false;  // the index was asked
    std::vector<std::string> paths;
};

// The kind of fast search this build offers: 0 none, 1 a service of its own, 2 the system's index.
int fast_kind();

// Every indexed file whose whole name equals `name`, letter case ignored. An empty name or one
// holding a line break or a path separator asks nothing. The index tool is started with an
// argument list, never through a shell; it blocks until the tool ends.
FastResult fast_find(const std::string& name);

// The query the index tool is given for a name.
std::string fast_find_query(const std::string& name);

}  // namespace quorvel
