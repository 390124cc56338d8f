#pragma once
// Helpers for the converter's tests: scratch folders, files, captured output, and runs of
// the converter's and the front end's command lines in this process.
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/project/sorvant.hpp"

namespace sorvant_testing {

namespace fs = std::filesystem;

// Starts the converter once, with its work folders under a scratch folder of this process.
inline void started() {
    static bool done = [] {
        scratch();
        sorvant::startup();
        return true;
    }();
    (void)done;
}

// A run of its own with the option words and process flags given.
inline sorvant::RunPtr run_with(const std::vector<std::string>& words, const sorvant::ProcessFlags& flags = {}) {
    sorvant::RunPtr run = sorvant::new_run();
    run->options = sorvant::Options::from_words(words, flags);
    return run;
}

inline std::string project_text(const std::string& head_lines, const std::string& version = "7.22/linux-x86_64") {
    return "<REAPER_PROJECT 0.1 \"" + version + "\" 1700000000\n" + head_lines + ">\n";
}

// A run's standard output and standard error captured for one scope.
class Capture {
public:
    explicit Capture(sorvant::Run& run) : run_(run), out_(sorvant::set_out(run, &o)), err_(sorvant::set_err(run, &e)) {}
    ~Capture() {
        sorvant::set_out(run_, out_);
        sorvant::set_err(run_, err_);
    }
    std::string out() const { return o.text(); }
    std::string err() const { return e.text(); }

private:
    sorvant::Run& run_;
    sorvant::StringSink o, e;
    sorvant::Sink* out_;
    sorvant::Sink* err_;
};

struct Ran {
    int status;
    std::string out;
    std::string err;
};

// f called on the run (a fresh one where none is given), what the run prints captured.
template <class F>
Ran ran(F&& f, const sorvant::RunPtr& run = sorvant::new_run()) {
    Capture c(*run);
    int st = f(run);
    return Ran{st, c.out(), c.err()};
}

// An environment variable set for one scope, and put back after it.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~EnvVar() {
        if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

// The shipped template of a rate, beside the program.
inline std::string template_path(int rate) { return sorvant::program_folder() + "/" + sorvant::TEMPLATES.at(rate); }

// A copy of a template whose 0x1028 run holds other bytes.
inline std::string patched_template(const TempDir& d, const std::string& name, const std::function<void(common::Bytes&)>& edit) {
    ptxtree::Loaded l = ptxtree::load(template_path(48000));
    ptxtree::Raw* r = blocks::raw_at(blocks::one_top(*l.tree, 0x1028), 0, "0x1028");
    common::Bytes run(r->data);
    edit(run);
    r->edit() = run;
    std::string path = d / name;
    put(path, l.tree->to_file_bytes());
    return path;
}

}  // namespace sorvant_testing
