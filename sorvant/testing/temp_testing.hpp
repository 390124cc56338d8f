#pragma once
// What tests of every stage share that needs no Plan: a temporary folder, a file put in place,
// the work folders this process left, and an environment switch set for one scope.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "sorvant/files/workdirs.hpp"

namespace sorvant_testing {

namespace fs = std::filesystem;

// The lines of a printout that begin with a prefix.
inline std::vector<std::string> lines_with(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

// Puts this process's temporary folders (and so its work folders) under a scratch folder of
// its own, removed when the process ends.
inline void scratch() {
    static bool done = [] {
        std::string tmp = (fs::temp_directory_path() / ("sorvant-tests-" + std::to_string(::getpid()))).string();
        fs::create_directories(tmp);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        static std::string keep = tmp;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(keep, ec);
        });
        return true;
    }();
    (void)done;
}

class TempDir {
public:
    TempDir() {
        std::string pat = (fs::temp_directory_path() / "sorvant-test-XXXXXX").string();
        std::vector<char> buf(pat.begin(), pat.end());
        buf.push_back('\0');
        path_ = ::mkdtemp(buf.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void put(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    common::write_file(path, text);
}

// The work folders of this process left in the parent.
inline std::vector<std::string> own_work_folders(const std::string& kind) {
    std::vector<std::string> v;
    std::error_code ec;
    std::string prefix = kind + "-" + std::to_string(::getpid()) + "-";
    for (fs::directory_iterator it(fs::path(workdirs::parent()), ec), end; !ec && it != end;
         it.increment(ec))
        if (it->path().filename().string().rfind(prefix, 0) == 0) v.push_back(it->path().string());
    return v;
}

}  // namespace sorvant_testing

namespace reader_testing {

// An environment switch set for one scope.
class Switch {
public:
    Switch(const char* name, const char* value) : name_(name) {
        if (const char* v = std::getenv(name)) kept_ = v;
        ::setenv(name, value, 1);
    }
    ~Switch() {
        if (kept_) ::setenv(name_, kept_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> kept_;
};

}  // namespace reader_testing
