#pragma once
// Copying a session's media into the converted project's media folder: the plan of where
// each file goes, carrying it out with progress and roll-back, and the large-copy question.
#include <cstdint>
#include <string>
#include <vector>

#include "app/state/duzeza_files.hpp"
#include "common/files.hpp"

namespace duzeza {

struct MediaItem {
    std::string path;
    std::string name;  // empty: the file name of `path`
    long long size = -1;
    bool present = false;
};

struct ExistingFile {
    std::string name;
    long long size = -1;
};

enum class PlacementMode : int { InPlace = 0, Copy = 1, Move = 2 };
enum class MediaAction : int { Keep = 0, Copy = 1, Move = 2, AlreadyThere = 3, Conflict = 4, Missing = 5, Numbered = 6 };

struct MediaPlanEntry {
    std::string path;
    std::string name;
    long long size = -1;
    bool present = false;
    std::string dest;
    MediaAction action = MediaAction::Keep;
    long long existing_size = -1;
};

struct MediaPlan {
    std::vector<MediaPlanEntry> entries;
    long long bytes_to_write = 0;
    long long bytes_present = 0;
    std::int32_t copies = 0;
    std::int32_t moves = 0;
    std::int32_t already_there = 0;
    std::int32_t conflicts = 0;
    std::int32_t missing = 0;
    std::int32_t numbered = 0;
    bool has_conflicts = false;
    bool size_unknown = false;
};

struct PlacementResult {
    bool ok = false;
    std::string error;
    std::int32_t files = 0;
    long long bytes = 0;
    std::vector<std::string> written;
};

// The name alone for an empty folder; folder and name run together after a separator; else "/".
using common::join_path;
// folder/project/project-Media
std::string media_dir_for(const std::string& folder, const std::string& project_name);
// Names compared without regard to ASCII case.
std::string name_key(const std::string& name);

MediaPlan plan_media(const std::vector<MediaItem>& items, const std::string& media_dir, PlacementMode mode,
                     const std::vector<ExistingFile>& existing);
void resolve_conflict(MediaPlan& plan, std::size_t index, bool overwrite);
PlacementResult place_media(const MediaPlan& plan, FileOps& ops, CopySink* sink);

// One drive a run copies to.
struct DriveCopy {
    std::string root;
    std::string label;
    long long bytes = 0;
    long long free = -1;
};

// 0 nothing to say, 1 ask, 2 cannot fit.
int copy_ask(long long bytes, long long free, long long threshold);
int copy_ask_worst(const std::vector<DriveCopy>& drives, long long threshold);
long long copy_ask_gb_bytes(long long n);
std::string volume_phrase(const std::string& root, const std::string& label, bool windows, bool capital);
std::string volume_label(const std::string& root, const std::string& label, bool windows);
std::string clip_volume_label(const std::string& label);

}  // namespace duzeza
