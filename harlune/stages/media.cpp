#include "harlune/stages/media.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "harlune/stages/conversion.hpp"
#include "harlune/stages/files.hpp"
#include "harlune/session/ptformat.hpp"

namespace zud {

namespace {

// The path the session records for a file, where it opens: from its volume as this machine's
// root, or as a volume mounted beside it. Empty when it opens at neither, or when a part of it
// is no plain name.
std::string recorded_file(const std::vector<std::string>& path) {
    if (path.size() < 2 || !std::all_of(path.begin(), path.end(), plain_name)) return {};
    std::string below;
    for (std::size_t k = 1; k < path.size(); ++k) below += "/" + path[k];
    for (const std::string& candidate : {below, "/Volumes/" + path.front() + below})
        if (file_exists(candidate)) return candidate;
    return {};
}

// Where a file is found by its name: the audio folder, then the path recorded for it (when
// given), then the folders beside the session.
std::string find_by_name(Conversion& s, const std::string& name, const std::vector<std::string>* recorded) {
    std::string first = s.audio_folder + "/" + name;
    // A name from the session that is not a plain file name could lead out of the folders
    // searched: it is kept as written and not looked up.
    if (!plain_name(name) || file_exists(first)) return first;
    if (recorded)
        if (std::string at = recorded_file(*recorded); !at.empty()) return at;
    if (s.session_folder.empty()) return first;
    std::vector<std::string> folders;
    if (auto f = s.media_folders.find(name); f != s.media_folders.end() && plain_name(f->second)) folders.push_back(f->second);
    for (const char* f : {"Rendered Files", "Bounced Files", "Audio Files"}) folders.emplace_back(f);
    for (const std::string& folder : folders) {
        std::string candidate = s.session_folder + "/" + folder + "/" + name;
        if (!file_exists(candidate)) continue;
        ++s.fallback_folder_files;
        ++s.fallback_folder_counts[folder];
        return candidate;
    }
    return first;
}

}  // namespace

std::string locate_media_file(Conversion& s, const std::string& name) {
    if (auto hit = s.media_cache.find(name); hit != s.media_cache.end()) return hit->second;
    auto p = s.media_paths.find(name);
    std::string found = find_by_name(s, name, p != s.media_paths.end() ? &p->second : nullptr);
    s.media_cache[name] = found;
    return found;
}

std::string locate_media_file(Conversion& s, const std::string& name, std::int32_t file) {
    if (file < 0 || static_cast<std::size_t>(file) >= s.file_paths.size() || !s.shared_file_names.contains(name)) return locate_media_file(s, name);
    const std::vector<std::string>& own = s.file_paths[static_cast<std::size_t>(file)];
    if (own.empty() || own.back() != name) return locate_media_file(s, name);
    if (auto hit = s.shared_file_cache.find(file); hit != s.shared_file_cache.end()) return hit->second;
    // Where its own path does not open, the path recorded for the name is another file's.
    std::string found = plain_name(name) ? recorded_file(own) : std::string();
    if (found.empty()) found = find_by_name(s, name, nullptr);
    s.shared_file_cache[file] = found;
    return found;
}

std::string file_identity(Conversion& s, const std::string& name, std::int32_t file) {
    if (!s.shared_file_names.contains(name)) return name;
    return name + '\0' + locate_media_file(s, name, file);
}

void take_file_paths(Conversion& s, const std::vector<ptformat::AudioFile>& files) {
    s.file_paths.assign(files.size(), {});
    std::map<std::string, const std::vector<std::string>*> first;
    for (const ptformat::AudioFile& f : files) {
        if (f.index >= s.file_paths.size()) s.file_paths.resize(f.index + 1u);
        s.file_paths[f.index] = f.path;
        if (f.name.empty()) continue;
        if (auto [at, fresh] = first.emplace(f.name, &f.path); !fresh && *at->second != f.path) s.shared_file_names.insert(f.name);
    }
}

std::string project_media_path(const std::string& found, const std::string& project_path) {
    namespace fs = std::filesystem;
    const fs::path file(found);
    if (found.empty() || file.is_absolute()) return found;
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    if (ec) return found;
    const fs::path whole = (here / file).lexically_normal();
    const fs::path project(project_path);
    const fs::path folder = ((project.is_absolute() ? project : here / project).parent_path()).lexically_normal();
    const fs::path inside = whole.lexically_relative(folder);
    if (!inside.empty() && *inside.begin() != ".." && !inside.is_absolute()) return inside.string();
    return whole.string();
}

}  // namespace zud
