#pragma once
// Media a session or project names but cannot find: the converter's media list, the search by
// name, the decision whether one found file can stand in, the report sentences, and the
// arguments that hand found files to sorvant.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace duzeza {

class PathProbe {
public:
    virtual bool exists(const std::string& path) const = 0;
    virtual ~PathProbe() = default;
};

class NameLookup {
public:
    // Every file of that whole name; false when no search could be made (`paths` untouched).
    virtual bool find(const std::string& name, std::vector<std::string>& paths) = 0;
    virtual long long frames(const std::string& path) = 0;
    // The last answer came from walking folders near the file, not from Fast search.
    virtual bool walked() const { return false; }
    virtual ~NameLookup() = default;
};

// The file system.
class DiskProbe : public PathProbe {
public:
    bool exists(const std::string& path) const override;
};

// The files under some folders by their whole name, letter case ignored (`name_key`).
using NameWalk = std::map<std::string, std::vector<std::string>>;

// The fast file search, and audio lengths read from file headers. Where the system's index
// cannot be asked, or knows no file of the name, the folders given are walked instead, once
// for all the names asked, each to a bounded depth and all within a bounded number of entries.
class FastIndex : public NameLookup {
public:
    FastIndex() = default;
    explicit FastIndex(std::vector<std::string> roots) : roots_(std::move(roots)) {}
    bool find(const std::string& name, std::vector<std::string>& paths) override;
    long long frames(const std::string& path) override;
    bool walked() const override { return last_walked_; }

private:
    std::vector<std::string> roots_;
    std::optional<NameWalk> walked_;
    bool last_walked_ = false;
};

// Every file under the roots by name, each list in walk order, at most `max_depth` folders
// below a root; hidden folders and links to folders are not entered, and the walk ends after
// `max_entries` entries in all. A root inside an earlier one is walked once.
NameWalk walk_names(const std::vector<std::string>& roots, int max_depth, std::size_t max_entries);
// The files of that whole name in such a walk.
std::vector<std::string> scan_for_name(const std::string& name, const std::vector<std::string>& roots,
                                       int max_depth, std::size_t max_entries);

// The folders the walk looks through for a missing file of a session or project: the
// library's places, then the folder above the one that holds the file.
std::vector<std::string> find_roots(const std::vector<std::string>& places, const std::string& file);

struct MediaListEntry {
    bool present = false;
    long long recorded_length = -1;
    long long measured_frames = -1;
    std::string name;
    std::string path;
};

struct SessionMedia {
    std::string session;
    std::vector<MediaListEntry> media;
};

struct MissingRef {
    std::string ref;
    std::string name;
};

struct FindCandidate {
    std::string path;
    long long frames = -1;
};

enum class FindKind : std::int32_t { found_one = 0, several = 1, none_found = 2, length_differs = 3, not_searched = 4 };

struct FindDecision {
    FindKind kind = FindKind::not_searched;
    std::string name;
    std::string path;
    std::vector<std::string> candidates;
    long long expected_frames = -1;
    long long found_frames = -1;
    bool walked = false;  // the candidates come from a walk of folders, not from Fast search
};

struct FoundFile {
    std::string name;
    std::string path;
};

struct FoundPlan {
    std::vector<FoundFile> files;
    std::vector<std::vector<std::string>> notes;
    std::int32_t searches = 0;
    bool search_failed = false;
};

std::vector<MediaListEntry> parse_media_list(const std::string& text);
long long audio_file_frames(const std::string& path);
std::vector<MissingRef> rpp_missing_files(const std::vector<std::string>& refs, const std::string& project_path,
                                          const PathProbe& probe);
FindDecision decide_missing(const std::string& name, long long expected_frames, bool search_on,
                            const std::vector<FindCandidate>& candidates, const std::string& skip_folder);
std::string find_note(const FindDecision& decision, const std::string& noun, const std::string& copied_into,
                      std::size_t max_folders);
std::string sorvant_map_value(const std::string& from, const std::string& to, const std::vector<std::string>& refs);
FoundPlan plan_found_for_sessions(const std::vector<SessionMedia>& sessions, const std::vector<std::string>& skip_names,
                                  const std::string& skip_folder, NameLookup& lookup);
std::vector<std::string> sorvant_found_args(const std::string& project_text, const std::string& project_path,
                                            const std::string& skip_folder, const PathProbe& probe,
                                            NameLookup& lookup, std::size_t max_names);
// The compare key of a path: "/" for "\", ASCII lower case, no trailing slashes.
std::string fold_path(const std::string& path);

// The distinct media references of a REAPER project text, in order of first appearance.
std::vector<std::string> rpp_media_refs(const std::string& project_text);
// The absolute path of a media reference of a project in folder `dir`.
std::string rpp_media_path(const std::string& dir, const std::string& ref);

}  // namespace duzeza
