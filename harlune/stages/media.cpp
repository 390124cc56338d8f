#include "harlune/stages/media.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "harlune/stages/conversion.hpp"
#include "harlune/stages/files.hpp"

namespace zud {

std::string locate_media_file(Conversion& s, const std::string& name) {
    if (auto hit = s.media_cache.find(name); hit != s.media_cache.end()) return hit->second;
    std::string first = s.audio_folder + "/" + name;
    std::string found = first;
    // A name from the session that is not a plain file name could lead out of the folders
    // searched: it is kept as written and not looked up.
    // The path the session records for the file, where it was when the session was written:
    // its volume as this machine's root, or as a volume mounted beside it.
    if (auto p = s.media_paths.find(name); plain_name(name) && !file_exists(first) && p != s.media_paths.end() &&
                                            p->second.size() >= 2 &&
                                            std::all_of(p->second.begin(), p->second.end(), plain_name)) {
        std::string below;
        for (std::size_t k = 1; k < p->second.size(); ++k) below += "/" + p->second[k];
        for (const std::string& candidate : {below, "/Volumes/" + p->second.front() + below})
            if (file_exists(candidate)) {
                s.media_cache[name] = candidate;
                return candidate;
            }
    }
    if (plain_name(name) && !file_exists(first) && !s.session_folder.empty()) {
        std::vector<std::string> folders;
        if (auto f = s.media_folders.find(name); f != s.media_folders.end() && plain_name(f->second)) folders.push_back(f->second);
        for (const char* f : {"Rendered Files", "Bounced Files", "Audio Files"}) folders.emplace_back(f);
        for (const std::string& folder : folders) {
            std::string candidate = s.session_folder + "/" + folder + "/" + name;
            if (!file_exists(candidate)) continue;
            found = candidate;
            ++s.fallback_folder_files;
            ++s.fallback_folder_counts[folder];
            break;
        }
    }
    s.media_cache[name] = found;
    return found;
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
