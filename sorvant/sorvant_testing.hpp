#pragma once
// Helpers for the converter's tests: scratch folders, files, captured output, and runs of
// the converter's and the front end's command lines in this process.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "sorvant/sorvant.hpp"

namespace sorvant_testing {

namespace fs = std::filesystem;

// Starts the converter once, with its work folders under a scratch folder of this process.
inline void started() {
    static bool done = [] {
        std::string tmp = (fs::temp_directory_path() / ("sorvant-tests-" + std::to_string(::getpid()))).string();
        fs::create_directories(tmp);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        static std::string keep = tmp;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(keep, ec);
        });
        sorvant::startup();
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

inline std::string project_text(const std::string& head_lines, const std::string& version = "7.22/linux-x86_64") {
    return "<REAPER_PROJECT 0.1 \"" + version + "\" 1700000000\n" + head_lines + ">\n";
}

// Standard output and standard error captured for one scope.
class Capture {
public:
    Capture() : out_(sorvant::set_out(&o)), err_(sorvant::set_err(&e)) {}
    ~Capture() {
        sorvant::set_out(out_);
        sorvant::set_err(err_);
    }
    std::string out() const { return o.text(); }
    std::string err() const { return e.text(); }

private:
    sorvant::StringSink o, e;
    sorvant::Sink* out_;
    sorvant::Sink* err_;
};

// The entry points as they were, put back at the end of the scope.
class EntryGuard {
public:
    EntryGuard() : kept_(sorvant::entry()) {}
    ~EntryGuard() { sorvant::entry() = kept_; }

private:
    sorvant::EntryPoints kept_;
};

struct Ran {
    int status;
    std::string out;
    std::string err;
};

template <class F>
Ran ran(F&& f) {
    Capture c;
    int st = f();
    return Ran{st, c.out(), c.err()};
}

// The work folders of this process left in the parent.
inline std::vector<std::string> own_work_folders(const std::string& kind) {
    std::vector<std::string> v;
    std::error_code ec;
    std::string prefix = kind + "-" + std::to_string(::getpid()) + "-";
    for (fs::directory_iterator it(fs::temp_directory_path() / "quorvel-work" / "sorvant", ec), end; !ec && it != end;
         it.increment(ec))
        if (it->path().filename().string().rfind(prefix, 0) == 0) v.push_back(it->path().string());
    return v;
}

}  // namespace sorvant_testing
