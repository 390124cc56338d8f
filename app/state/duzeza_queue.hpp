#pragma once
// The queue of sessions waiting to be converted and the global output settings every
// row's output depends on. A plain value class: the Backend edits it and announces changes.
// Rows are grouped in buckets by source DAW; the rows of one bucket are contiguous.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/state/duzeza_paths.hpp"
#include "app/state/duzeza_sniff.hpp"
#include "common/files.hpp"

namespace duzeza {

// The pin value of "output.suffix" that means no suffix.
inline constexpr const char* SUFFIX_NONE = "<none>";
// The shared media folder beside converted projects.
inline constexpr const char* SHARED_AUDIO_DIRNAME = "Converted Audio";

enum RowState : int {
    RowPending = 0,
    RowChecking = 1,
    RowReady = 2,
    RowAttention = 3,
    RowConverted = 4,
    RowFailed = 5,
    RowConverting = 6,
};

struct QueueRow {
    std::string path;
    std::string name;
    bool checked = true;
    bool staged = false;
    int state = RowPending;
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

// One bucket's fold: mode 0 automatic, 1 opened by hand, 2 folded by hand.
struct Fold {
    int mode = 0;
    bool auto_folded = false;
    bool operator==(const Fold&) const = default;
};

struct AddResult {
    int added = 0;
    int already_queued = 0;
    std::vector<std::string> refused;
    std::vector<std::string> reasons;
    std::vector<std::size_t> new_rows;
    std::vector<std::size_t> new_inputs;
};

// A later running row that would write an output an earlier one already claims.
struct Collision {
    std::size_t first_row = 0;
    std::size_t row = 0;
    std::string output;
};

// One group of rows whose media go to one shared folder.
struct MediaShare {
    std::string audio;
    std::string target;
    std::vector<std::size_t> rows;
};

// An empty folder gives the name; a folder ending in a separator is run together with it.
inline std::string joinPath(const std::string& folder, const std::string& name) { return common::join_path(folder, name); }
// The rows of each bucket in turn: buckets in `order`, then the others by first appearance.
std::vector<QueueRow> group_rows(const std::vector<QueueRow>& rows, const std::vector<std::string>& order);

class Queue {
public:
    // Bucket id to mode + 8 x auto_folded.
    using FoldSnap = std::map<std::string, int>;

    int dest_mode = 1;
    std::string projects_folder;
    std::string dest_path;
    int copy_media = 1;
    std::string name_suffix;
    bool share_audio = true;
    bool reset_folds_on_add = true;
    std::vector<QueueRow> rows;
    std::map<std::string, Fold> folds;
    int room = 0;
    // The names outputs take whose own project folder is already on disk, keyed by that
    // folder's path with its ASCII letters lowered; the Backend fills it from the disk.
    std::map<std::string, std::string> free_names;

    // Grouping.
    std::vector<std::string> buckets() const;
    bool bucket_range(const std::string& b, std::size_t& first, std::size_t& last) const;
    std::size_t bucket_count(const std::string& b) const;
    static std::string source_of(const std::string& path);
    bool plan_bucket_move(const std::string& b, std::size_t to, std::size_t& first, std::size_t& last,
                          std::size_t& at) const;
    bool move_bucket(const std::string& b, std::size_t to);

    // Bucket settings, read from the bucket's first row and written to all of its rows.
    bool bucket_on(const std::string& b) const;
    void set_bucket_on(const std::string& b, bool on);
    bool bucket_has_settings(const std::string& b) const;
    std::map<std::string, std::string> bucket_overrides(const std::string& b) const;
    bool bucket_pins(const std::string& b, const std::string& key) const;
    std::string bucket_override(const std::string& b, const std::string& key) const;
    std::string bucket_folder(const std::string& b) const;
    std::string bucket_report(const std::string& b) const;
    void set_bucket_override(const std::string& b, const std::string& key, const std::string& value);
    void set_bucket_folder(const std::string& b, const std::string& folder);
    void set_bucket_report(const std::string& b, const std::string& folder);
    void set_bucket_settings(const std::string& b, const std::map<std::string, std::string>& map,
                             const std::string& folder, const std::string& report);
    void clear_bucket_settings(const std::string& b);
    void settle_buckets();
    std::map<std::string, std::string> effective_overrides(std::size_t i) const;

    // Rows.
    // A path already queued is counted and left out, unless `repeats` keeps every path given.
    AddResult add(const std::vector<std::string>& paths, const std::vector<SniffResult>& results, bool repeats = false);
    AddResult add_sessions(const std::vector<std::string>& paths, bool repeats = false);
    void insert_row(std::size_t at, const QueueRow& row);
    std::size_t insert_copy(std::size_t i, std::size_t at);
    std::size_t duplicate_row(std::size_t i);
    std::size_t move_target(std::size_t i, std::size_t to) const;
    void move_row(std::size_t i, std::size_t to);
    void put_row(std::size_t i, std::size_t to);
    void remove_at(std::size_t i);
    void clear();
    void set_dest_override(std::size_t i, const std::string& folder);
    void reset_all_overrides();

    // Ticks.
    void set_checked(std::size_t i, bool on);
    void set_checked_all(bool on);
    void set_all_on(bool on);
    void tick_rows(const std::vector<std::size_t>& indices, bool on);
    bool anything_off() const;
    bool anything_on() const;

    // Counts and lookups.
    std::size_t live_count() const;
    bool contains(const std::string& path) const;
    std::size_t count_of(const std::string& path) const;
    std::vector<std::string> queued_paths() const;
    std::size_t checked_count() const;

    // Folds.
    bool folded(const std::string& b) const;
    void set_folded(const std::string& b, bool fold);
    void set_all_folded(bool fold);
    void open_for_run(const std::string& b);
    void fold_to_fit(const std::vector<std::string>& keep = {});
    void settle_folds();
    FoldSnap fold_snapshot() const;
    void set_folds(const FoldSnap& snapshot);
    void take_fold(const std::string& b, const FoldSnap& snapshot);
    void restore(const std::vector<QueueRow>& rows, const FoldSnap& snapshot, const std::vector<std::string>& keep);

    // Destinations and runs.
    std::vector<std::string> row_dests(std::size_t i) const;
    std::vector<std::string> bucket_dests(const std::string& b) const;
    bool row_keeps_own_dests(std::size_t i) const;
    void set_bucket_dest(const std::string& b, const std::string& dest, bool on);
    void set_row_dest(std::size_t i, const std::string& dest, bool on);
    void clear_row_dests(std::size_t i);
    std::string first_dest(std::size_t i) const;
    std::string out_ext(std::size_t i) const;
    bool copy_by_converter(std::size_t i) const;
    static bool pair_runs(const std::string& source, const std::string& dest);
    bool runs(std::size_t i) const;

    // Outputs.
    // The name the row's project gets: its own name, or the free name that stands for it.
    std::string project_name(std::size_t i) const;
    // The row's own name: its rename or its session's name, with the suffix in force.
    std::string own_name(std::size_t i) const;
    // The key of `free_names` for a project folder.
    static std::string free_key(const std::string& folder, const std::string& name);
    std::string resolve_dir(std::size_t i) const;
    std::string resolve_out(std::size_t i) const;
    bool output_taken(std::size_t i, const std::string& candidate) const;
    std::vector<Collision> collisions() const;
    std::vector<MediaShare> media_sharing() const;

private:
    template <class F>
    void each_in_bucket(const std::string& b, F f) {
        for (QueueRow& r : rows)
            if (r.source == b) f(r);
    }
    const QueueRow* first_of(const std::string& b) const;
};

}  // namespace duzeza
