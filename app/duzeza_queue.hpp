#pragma once
// The queue of sessions waiting to be converted and the global output settings every
// row's output depends on. A plain value class: the Backend edits it and announces changes.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace duzeza {

struct QueueRow {
    std::string path;
    std::string name;
    bool checked = true;
    bool staged = false;
    int state = 0;  // 0 pending, 1 checking, 2 ready, 3 attention, 4 converted, 5 failed, 6 converting
    std::string note;
    std::string dest_folder;
    std::string report_folder;
    std::string rename;
    std::map<std::string, std::string> overrides;
    std::int64_t checked_mtime = 0;
    std::int64_t checked_size = 0;
    std::string source;
    bool bucket_off = false;
    std::string bucket_dests;
    std::map<std::string, std::string> bucket_overrides;
    std::string bucket_folder;
    std::string bucket_report;
    std::string dests;
    bool operator==(const QueueRow&) const = default;
};

// One bucket's fold.
struct Fold {
    int mode = 0;
    bool folded = false;
    bool operator==(const Fold&) const = default;
};

// One group of rows whose media go to one shared folder.
struct MediaShare {
    std::string audio;
    std::string target;
    std::vector<std::size_t> rows;
};

class Queue {
public:
    using FoldSnap = std::map<std::string, Fold>;

    int dest_mode = 1;
    std::string projects_folder;
    std::string dest_path;
    int copy_media = 1;
    std::string name_suffix;
    bool share_audio = true;
    bool reset_folds_on_add = true;
    std::vector<QueueRow> rows;
    FoldSnap folds;
    int room = 0;

    std::vector<std::string> buckets() const;
    bool bucket_range(const std::string& b, std::size_t& first, std::size_t& last) const;
    static std::string source_of(const std::string& path);
    bool folded(const std::string& b) const;

    std::size_t live_count() const;
    bool anything_off() const;
    bool anything_on() const;
    std::size_t checked_count() const;

    std::map<std::string, std::string> effective_overrides(std::size_t i) const;

    std::vector<std::string> row_dests(std::size_t i) const;
    std::vector<std::string> bucket_dests(const std::string& b) const;
    bool row_keeps_own_dests(std::size_t i) const;
    std::string first_dest(std::size_t i) const;
    std::string out_ext(std::size_t i) const;
    bool runs(std::size_t i) const;

    std::string project_name(std::size_t i) const;
    std::string resolve_dir(std::size_t i) const;
    std::string resolve_out(std::size_t i) const;
    bool output_taken(std::size_t i, const std::string& candidate) const;
    std::vector<MediaShare> media_sharing() const;

    void remove_at(std::size_t i);
};

}  // namespace duzeza
