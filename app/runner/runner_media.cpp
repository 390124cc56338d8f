/*
 * Plans where each media file goes, carries the plan out and words the large-copy question. A plan
 * comes from plan_media, which weighs the items against a listing of the target folder; open
 * conflicts are settled one by one through resolve_conflict, and place_media then copies, refusing
 * a plan that still holds a conflict or a move. The plan's totals are shared state:
 * resolve_conflict keeps them in step, and place_media uses bytes_to_write for its space check and
 * its progress. The copy question and the volume wording work apart from the plan, on plain
 * numbers and strings.
 */
#include "app/runner/runner_media.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "app/state/duzeza_paths.hpp"
#include "common/text.hpp"

namespace duzeza {

namespace {

// " (N)" before the last "." of the name, or at its end when the dot is missing or first.
std::string numbered_name(const std::string& name, int n) {
    const std::string tag = common::cfmt(" (%d)", n);
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name + tag;
    return name.substr(0, dot) + tag + name.substr(dot);
}

// Accepts just "X:", "X:/" and "X:\" and gives the letter in upper case. For any other root, such
// as a network share, it returns false and leaves `letter` alone.
bool drive_letter_root(const std::string& root, char& letter) {
    if (root.size() < 2 || root.size() > 3) return false;
    char c = root[0];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) || root[1] != ':') return false;
    if (root.size() == 3 && root[2] != '/' && root[2] != '\\') return false;
    letter = static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
    return true;
}

}  // namespace

std::string media_dir_for(const std::string& folder, const std::string& project_name) {
    return join_path(join_path(folder, project_name), project_name + "-Media");
}

std::string name_key(const std::string& name) {
    std::string k = name;
    // Bytes outside A-Z pass through, so UTF-8 names stay intact and "É" and "é" remain different
    // keys.
    for (char& c : k)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return k;
}

MediaPlan plan_media(const std::vector<MediaItem>& items, const std::string& media_dir, PlacementMode mode,
                     const std::vector<ExistingFile>& existing) {
    MediaPlan plan;
    std::map<std::string, long long> there;
    // Listed names that differ only in case share one key, and the later size wins.
    for (const ExistingFile& e : existing) there[name_key(e.name)] = e.size;
    // Keys that a new file may not use: the names in the folder, plus each name given out below.
    std::set<std::string> taken;
    for (const auto& [k, size] : there) taken.insert(k);
    std::set<std::string> seen_paths;

    for (const MediaItem& item : items) {
        MediaPlanEntry e;
        e.path = item.path;
        e.name = item.name;
        e.size = item.size;
        e.present = item.present;
        if (mode == PlacementMode::InPlace) {
            if (!item.present) {
                e.action = MediaAction::Missing;
                ++plan.missing;
            }
            plan.entries.push_back(std::move(e));
            continue;
        }
        if (!item.present || item.path.empty()) {
            e.action = MediaAction::Missing;
            ++plan.missing;
            plan.entries.push_back(std::move(e));
            continue;
        }
        // Paths are compared exactly. A repeat keeps the default action Keep and an empty dest, so
        // its bytes are counted once.
        if (!seen_paths.insert(item.path).second) {
            plan.entries.push_back(std::move(e));  // an earlier entry places this file
            continue;
        }
        const std::string name = item.name.empty() ? path_file(item.path) : item.name;
        const std::string key = name_key(name);
        // Only names that were in the folder beforehand lead here; a clash with a name given out
        // by this plan gets a number instead.
        if (auto it = there.find(key); it != there.end()) {
            e.existing_size = it->second;
            e.dest = join_path(media_dir, name);
            // Equal known sizes count as the same file, without a look at the contents. A size of
            // -1 on either side makes a conflict, even when both are unknown.
            if (item.size >= 0 && it->second >= 0 && item.size == it->second) {
                e.action = MediaAction::AlreadyThere;
                ++plan.already_there;
                plan.bytes_present += item.size;
            } else {
                e.action = MediaAction::Conflict;
                ++plan.conflicts;
                plan.has_conflicts = true;
            }
            plan.entries.push_back(std::move(e));
            continue;
        }
        std::string used = name;
        if (taken.count(key)) {
            used.clear();
            // The plain name counts as number 1. With "Kick.wav" given out and "Kick (2).wav" in
            // the folder, the next Kick becomes "Kick (3).wav".
            for (int n = 2; n <= 9999; ++n) {
                std::string candidate = numbered_name(name, n);
                if (!taken.count(name_key(candidate))) {
                    used = candidate;
                    break;
                }
            }
            if (used.empty()) {
                // Every numbered name is taken: refuse the entry rather than give two files one name.
                e.dest = join_path(media_dir, name);
                e.action = MediaAction::Conflict;
                ++plan.conflicts;
                plan.has_conflicts = true;
                plan.entries.push_back(std::move(e));
                continue;
            }
            e.action = MediaAction::Numbered;
            ++plan.numbered;
            // Numbered entries count here too, so `numbered` overlaps with copies or moves and
            // must not be added to them.
            if (mode == PlacementMode::Copy) ++plan.copies;
            else ++plan.moves;
        } else if (mode == PlacementMode::Copy) {
            e.action = MediaAction::Copy;
            ++plan.copies;
        } else {
            e.action = MediaAction::Move;
            ++plan.moves;
        }
        taken.insert(name_key(used));
        e.dest = join_path(media_dir, used);
        // An unknown size adds nothing, and size_unknown then marks the total as a lower bound.
        if (item.size >= 0) plan.bytes_to_write += item.size;
        else plan.size_unknown = true;
        plan.entries.push_back(std::move(e));
    }
    return plan;
}

void resolve_conflict(MediaPlan& plan, std::size_t index, bool overwrite) {
    // Ignoring entries that are not in conflict keeps a second call for the same index from
    // changing the totals twice.
    if (index >= plan.entries.size() || plan.entries[index].action != MediaAction::Conflict) return;
    MediaPlanEntry& e = plan.entries[index];
    if (overwrite) {
        e.action = MediaAction::Copy;
        ++plan.copies;
        if (e.size >= 0) plan.bytes_to_write += e.size;
        else plan.size_unknown = true;
    } else {
        e.action = MediaAction::AlreadyThere;
        ++plan.already_there;
        if (e.existing_size >= 0) plan.bytes_present += e.existing_size;
    }
    --plan.conflicts;
    // Other entries may still be in conflict, so the flag is worked out again from the whole list.
    plan.has_conflicts = false;
    for (const MediaPlanEntry& x : plan.entries)
        if (x.action == MediaAction::Conflict) plan.has_conflicts = true;
}

PlacementResult place_media(const MediaPlan& plan, FileOps& ops, CopySink* sink) {
    PlacementResult r;
    if (plan.has_conflicts) {
        r.error = "unresolved conflicts: some files already exist and differ";
        return r;
    }
    for (const MediaPlanEntry& e : plan.entries)
        if (e.action == MediaAction::Move) {
            r.error = "move must be performed explicitly, per file, after the typed confirmation OPTIONS §1 requires";
            return r;
        }
    auto copies = [](const MediaPlanEntry& e) {
        return e.action == MediaAction::Copy || e.action == MediaAction::Numbered;
    };
    // plan_media builds each dest from one media folder, so the first copy's folder serves for
    // all. If there is no copy, the call succeeds without asking for space or creating a folder.
    std::string folder;
    for (const MediaPlanEntry& e : plan.entries)
        if (copies(e) && !e.dest.empty()) {
            folder = path_dir(e.dest);
            break;
        }
    if (folder.empty()) {
        r.ok = true;
        return r;
    }
    long long free = ops.free_space(folder);
    // Negative free space means unknown and does not stop the copy. Both figures are rounded down
    // to whole MiB, so they can print alike when only a few bytes are lacking.
    if (free >= 0 && free < plan.bytes_to_write) {
        r.error = common::cfmt("not enough space: need %lld MiB, %lld MiB free", plan.bytes_to_write / 1048576,
                               free / 1048576);
        return r;
    }
    if (!ops.mkdir_p(folder)) {
        r.error = "could not create the media folder: " + folder;
        return r;
    }
    // Bytes of the files already finished, handed to each copy so that progress runs over the
    // whole plan.
    long long done = 0;
    for (const MediaPlanEntry& e : plan.entries) {
        if (!copies(e)) continue;
        bool ok = sink ? ops.copy_file_progress(e.path, e.dest, sink, done, plan.bytes_to_write)
                       : ops.copy_file(e.path, e.dest);
        if (!ok) {
            // Files finished earlier in this call are removed and the totals cleared, so a failed
            // result lists nothing as written.
            for (const std::string& w : r.written) ops.remove_file(w);
            r.written.clear();
            r.files = 0;
            r.bytes = 0;
            r.error = "copy failed: " + e.path;
            return r;
        }
        r.written.push_back(e.dest);
        ++r.files;
        if (e.size > 0) {
            r.bytes += e.size;
            done += e.size;
        }
        if (sink) sink->progress(done, plan.bytes_to_write);
    }
    r.ok = true;
    return r;
}

int copy_ask(long long bytes, long long free, long long threshold) {
    // Zero or less selects the default of 50 GiB.
    if (threshold <= 0) threshold = 53687091200LL;
    if (bytes <= 0) return 0;
    // A drive whose free space cannot be read may be too small: ask rather than copy blind.
    if (free < 0) return 1;
    if (free < bytes) return 2;
    if (bytes >= threshold) return 1;
    // Also asks when less would stay free than the copy takes: 40 GiB onto 70 GiB leaves 30.
    if (free >= 0 && free - bytes < bytes) return 1;
    return 0;
}

int copy_ask_worst(const std::vector<DriveCopy>& drives, long long threshold) {
    int worst = 0;
    // The verdicts rise with severity, so the maximum is the worst one; an empty list gives 0.
    for (const DriveCopy& d : drives) worst = std::max(worst, copy_ask(d.bytes, d.free, threshold));
    return worst;
}

long long copy_ask_gb_bytes(long long n) {
    const long long gb = 1LL << 30;
    if (n <= 0) return gb;
    // Capping at 999 before multiplying keeps a huge n from overflowing.
    return (n < 999 ? n : 999) * gb;
}

std::string volume_phrase(const std::string& root, const std::string& label, bool windows, bool capital) {
    if (windows) {
        char letter = 0;
        if (drive_letter_root(root, letter)) return std::string(capital ? "Drive " : "drive ") + letter;
        return root;
    }
    return label.empty() ? root : label;
}

std::string volume_label(const std::string& root, const std::string& label, bool windows) {
    if (windows) {
        char letter = 0;
        if (!drive_letter_root(root, letter)) return root;
        std::string out = std::string(1, letter) + ":";
        if (!label.empty()) out += " (" + clip_volume_label(label) + ")";
        return out;
    }
    return label.empty() ? root : clip_volume_label(label);
}

std::string clip_volume_label(const std::string& label) {
    if (label.size() <= 32) return label;
    // 29 bytes plus three dots make the limit of 32. The cut then moves back over UTF-8
    // continuation bytes, so a character is not split: one at bytes 28 and 29 moves it to 28.
    std::size_t cut = 29;
    while (cut > 0 && (static_cast<unsigned char>(label[cut]) & 0xC0) == 0x80) --cut;
    return label.substr(0, cut) + "...";
}

}  // namespace duzeza
