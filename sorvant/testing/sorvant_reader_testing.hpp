#pragma once
// Helpers for the tests of the project and track readers: plans made from inline project
// text, switches set for one scope, and the lines a plan filed.
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sorvant/project/sorvant.hpp"
#include "sorvant/testing/sorvant_testing.hpp"

namespace reader_testing {

// The project text of the head lines (SAMPLERATE 48000 first unless the lines name one).
inline std::string rpp(const std::string& lines) {
    std::string head = lines.find("SAMPLERATE") == std::string::npos ? "  SAMPLERATE 48000 0 0\n" : "";
    return sorvant_testing::project_text(head + lines);
}

// A plan of the lines, for the run given or a run of its own.
inline std::unique_ptr<sorvant::Plan> plan_of(const std::string& lines, std::int64_t rate = 48000,
                                              sorvant::RunPtr run = nullptr) {
    auto root = sorvant::parse_rpp(rpp(lines));
    sorvant::PlanArgs a;
    a.run = std::move(run);
    return std::make_unique<sorvant::Plan>("/tmp/reader-test.rpp", *root, rate, a);
}

// The refusal sentence of planning the lines, or nothing when they plan.
inline std::optional<std::string> refusal_of(const std::string& lines) {
    try {
        plan_of(lines);
    } catch (const sorvant::Refuse& r) {
        return std::string(r.what());
    }
    return std::nullopt;
}

inline std::vector<std::string> whats(const sorvant::Plan& p) {
    std::vector<std::string> v;
    for (const auto& [w, what] : p.not_written) v.push_back(what);
    return v;
}

inline std::string kind_of(const sorvant::Plan& p, const sorvant::NotWritten& line) {
    const std::string* k = p.nw_kind.find(line);
    return k ? *k : std::string();
}

inline bool has_note(const sorvant::Plan& p, const std::string& note) {
    for (const auto& n : p.notes)
        if (n == note) return true;
    return false;
}

// A TRACK block of the given lines.
inline std::string track(const std::string& lines) { return "  <TRACK\n" + lines + "  >\n"; }

// The switches that customer toggles set in the process environment, put back as they were.
class SwitchesKept {
public:
    SwitchesKept() {
        for (const auto& [flag, name] : sorvant::SWITCH_OF_FLAG) {
            const char* v = std::getenv(name.c_str());
            kept_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    ~SwitchesKept() {
        for (const auto& [name, v] : kept_) {
            if (v) ::setenv(name.c_str(), v->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> kept_;
};

}  // namespace reader_testing
