#include "harlune/stages/outputs.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <vector>

#include "common/files.hpp"
#include "common/signals.hpp"
#include "common/text.hpp"
#include "harlune/stages/conversion.hpp"

namespace zud {

namespace {

bool is_folder_text(const std::string& path) {
    if (path.empty()) return false;
    if (path.back() == '/' || path.back() == '\\') return true;
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

std::string leaf_stem(const std::string& session) {
    std::string name = session.substr(session.find_last_of("/\\") == std::string::npos ? 0 : session.find_last_of("/\\") + 1);
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    return name.empty() ? std::string("Session") : name;
}

}  // namespace

std::optional<std::string> session_target_refusal(const std::string& target, const std::string& session) {
    if (target.empty() || session.empty() || !common::same_file(target, session)) return std::nullopt;
    return std::string("it is the session being converted, which is left as it is");
}

std::optional<std::string> outputs_refusal(const Options& o) {
    if (is_folder_text(o.output)) {
        std::string folder = o.output;
        while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
        return common::cfmt("-o names the folder %s, not a project file: give the file to write, such as %s/%s.rpp",
                            o.output.c_str(), folder.c_str(), leaf_stem(o.session).c_str());
    }
    const std::string project = o.output.empty() ? default_project_path(o.session) : o.output;
    struct Target {
        const char* what;
        std::string path;
    };
    std::vector<Target> targets{{"project", o.check ? std::string() : project},
                                {"report", o.report && !o.check ? report_path_for(project) : std::string()},
                                {"wanted-parameters file", o.want_params},
                                {"usage summary file", o.check || o.list ? std::string() : o.usage_json}};
    for (const Target& t : targets)
        if (auto why = session_target_refusal(t.path, o.session))
            return common::cfmt("the %s %s would be written over the session being converted; give it another name",
                                t.what, t.path.c_str());
    return std::nullopt;
}

std::string cut_extension(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return path.substr(0, dot);
    return path;
}

namespace {

constexpr std::size_t NAME_BYTES = 255;  // the longest file name the file systems hold
constexpr std::string_view REPORT_TAIL = "-quorvel-report.txt";

// The path with its file name cut to at most `room` bytes, never inside a letter's bytes.
std::string leaf_cut(const std::string& path, std::size_t room) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t from = slash == std::string::npos ? 0 : slash + 1;
    if (path.size() - from <= room) return path;
    std::size_t end = from + room;
    while (end > from && (static_cast<unsigned char>(path[end]) & 0xC0) == 0x80) --end;
    return path.substr(0, end);
}

// The stem and the extension (from the last '.' after the last separator).
std::pair<std::string, std::string> split_extension(const std::string& path) {
    const std::string stem = cut_extension(path);
    return {stem, path.substr(stem.size())};
}

// The stem cut so that stem + tail + extension and stem + tail + the report's tail both fit.
std::string fitted(const std::string& stem, const std::string& tail, const std::string& ext) {
    const std::size_t longest = tail.size() + std::max(ext.size(), REPORT_TAIL.size());
    return leaf_cut(stem, longest < NAME_BYTES ? NAME_BYTES - longest : 0) + tail + ext;
}

}  // namespace

std::string default_project_path(const std::string& session) { return fitted(cut_extension(session), "", ".rpp"); }

std::string report_path_for(const std::string& output_path) { return cut_extension(output_path) + std::string(REPORT_TAIL); }

std::string numbered_path(const std::string& path, int i) {
    const auto [stem, ext] = split_extension(path);
    return fitted(stem, common::cfmt(" (%d)", i), ext);
}

bool path_taken(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

common::TempFile::Watch run_file_watch() { return common::removal_watch(); }

bool write_whole_file(const Conversion& s, const std::string& path, const std::string& text, std::string& reason, bool replace) {
    if (auto why = session_target_refusal(path, s.options.session)) {
        reason = *why;
        return false;
    }
    common::TempFile file(path, 0666, run_file_watch());
    int e = file.write(text);
    if (e == 0) e = file.close();
    if (e == 0) {
        placing_started();
        StopHeld held;
        if ((e = file.place(replace)) == 0) return true;
    }
    reason = e == ENOSPC ? "the disk is full" : e == EEXIST ? "a file of that name is already there" : std::strerror(e);
    return false;
}

void answer_stop() { common::answer_stops_by_removal(); }

void keep_run_files() { common::keep_tracked(); }

void remove_run_files() { common::remove_tracked(); }

namespace {
// They follow the process's signal mask, which is the process's own, not a conversion's.
int placing_depth = 0;
bool placing_holds = false;
}  // namespace

StopHeld::StopHeld() : held_(std::in_place) {}

StopHeld::~StopHeld() {
    // A placing that started in the scope keeps the stops held until it ends.
    if (placing_holds) held_->keep_held();
}

PlacingScope::PlacingScope() { ++placing_depth; }

PlacingScope::~PlacingScope() {
    if (--placing_depth == 0 && placing_holds) {
        placing_holds = false;
        common::block_stops(false);  // a stop that came meanwhile is answered here
    }
}

void placing_started() {
    if (placing_depth == 0 || placing_holds) return;
    common::block_stops(true);
    placing_holds = true;
}

}  // namespace zud
