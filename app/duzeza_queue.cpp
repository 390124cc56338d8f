/*
 * Answers, for the rows of the queue, whether a row will convert, to which DAWs, and where its
 * output lands. Choices are looked up from narrow to wide: the row's own value, then the one the
 * row holds for its bucket, then a queue-wide setting or default. An output path grows from
 * first_dest through resolve_dir, project_name and out_ext to resolve_out, which output_taken and
 * the callers build on. Results are worked out from the rows at each call and not cached, so an
 * edit shows at the next call.
 */
#include "app/duzeza_queue.hpp"

#include <algorithm>

#include "app/duzeza_daws.hpp"
#include "app/duzeza_paths.hpp"

namespace duzeza {

namespace {

// Folds ASCII letters alone; the bytes of other UTF-8 characters pass unchanged, so "É" and "é"
// stay different.
std::string lowered(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::vector<std::string> split_words(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == ' ') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// The result follows the order of destinations_for, not that of the list, and drops ids the source
// can't go to. If nothing is left, as with an empty list, all allowed destinations are returned.
std::vector<std::string> pick_dests(const std::string& source, const std::string& list) {
    std::vector<std::string> allowed = destinations_for(source, false);
    std::vector<std::string> words = split_words(list);
    std::vector<std::string> out;
    for (const std::string& id : allowed)
        if (std::find(words.begin(), words.end(), id) != words.end()) out.push_back(id);
    return out.empty() ? allowed : out;
}

// Tells a list with at least one usable id from one where pick_dests would fall back to
// everything; row_dests needs that difference to turn to the bucket's list instead.
bool names_allowed(const std::string& source, const std::string& list) {
    std::vector<std::string> allowed = destinations_for(source, false);
    for (const std::string& w : split_words(list))
        if (std::find(allowed.begin(), allowed.end(), w) != allowed.end()) return true;
    return false;
}

std::string join_path(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/' || folder.back() == '\\') return folder + name;
    return folder + "/" + name;
}

}  // namespace

// Sources come in order of first appearance, and one whose rows are split into several runs is
// still listed once.
std::vector<std::string> Queue::buckets() const {
    std::vector<std::string> out;
    for (const QueueRow& r : rows)
        if (std::find(out.begin(), out.end(), r.source) == out.end()) out.push_back(r.source);
    return out;
}

// Finds the first unbroken run of the bucket. With sources A A B A, asking for A gives 0 to 1 and
// leaves row 3 out. Both outputs stay untouched when false is returned.
bool Queue::bucket_range(const std::string& b, std::size_t& first, std::size_t& last) const {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].source != b) continue;
        first = last = i;
        while (last + 1 < rows.size() && rows[last + 1].source == b) ++last;
        return true;
    }
    return false;
}

std::string Queue::source_of(const std::string& path) {
    if (const Daw* d = daw_for_path(path, false)) return d->id;
    std::vector<std::string> s = sources(false);
    return s.empty() ? std::string() : s.front();
}

// A bucket without an entry counts as open, and the lookup does not add one.
bool Queue::folded(const std::string& b) const {
    auto it = folds.find(b);
    return it != folds.end() && it->second.folded;
}

std::size_t Queue::live_count() const {
    return static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [](const QueueRow& r) { return !r.staged; }));
}

bool Queue::anything_off() const {
    return std::any_of(rows.begin(), rows.end(), [](const QueueRow& r) { return !r.staged && (!r.checked || r.bucket_off); });
}

bool Queue::anything_on() const {
    return std::any_of(rows.begin(), rows.end(), [](const QueueRow& r) { return !r.staged && (r.checked || !r.bucket_off); });
}

// Counts rows that would convert, so a ticked row in a switched-off bucket is left out.
std::size_t Queue::checked_count() const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (runs(i)) ++n;
    return n;
}

std::map<std::string, std::string> Queue::effective_overrides(std::size_t i) const {
    if (i >= rows.size()) return {};
    std::map<std::string, std::string> out = rows[i].bucket_overrides;
    // The row wins key by key: bucket {a:1, b:2} with row {b:3} gives a=1, b=3.
    for (const auto& [k, v] : rows[i].overrides) out[k] = v;
    return out;
}

std::vector<std::string> Queue::row_dests(std::size_t i) const {
    if (i >= rows.size()) return {};
    const QueueRow& r = rows[i];
    // A row's list that names no allowed destination is passed over for the bucket's list, rather
    // than widening to all destinations at once.
    if (!r.dests.empty() && names_allowed(r.source, r.dests)) return pick_dests(r.source, r.dests);
    return pick_dests(r.source, r.bucket_dests);
}

std::vector<std::string> Queue::bucket_dests(const std::string& b) const {
    std::size_t first = 0, last = 0;
    if (!bucket_range(b, first, last)) return pick_dests(b, "");
    // The bucket's list is stored on its rows, and the first row of the run speaks for the bucket.
    return pick_dests(b, rows[first].bucket_dests);
}

bool Queue::row_keeps_own_dests(std::size_t i) const {
    if (i >= rows.size() || rows[i].dests.empty()) return false;
    // Compares the resolved lists, not the text, so a list that picks the same destinations in
    // another order is not the row's own choice.
    return row_dests(i) != pick_dests(rows[i].source, rows[i].bucket_dests);
}

std::string Queue::first_dest(std::size_t i) const {
    if (i >= rows.size()) return "";
    const QueueRow& r = rows[i];
    // With no choice at either level, the first convertible DAW in catalogue order wins. If none
    // converts, the code falls through to the allowed list.
    if (r.dests.empty() && r.bucket_dests.empty()) {
        for (int k = 0; k < daw_count(); ++k)
            if (can_convert(r.source, daw_at(k).id, false)) return daw_at(k).id;
    }
    std::vector<std::string> d = row_dests(i);
    return d.empty() ? std::string() : d.front();
}

std::string Queue::out_ext(std::size_t i) const {
    std::string e = daw_out_ext(first_dest(i));
    return e.empty() ? ".rpp" : e;
}

bool Queue::runs(std::size_t i) const {
    if (i >= rows.size()) return false;
    const QueueRow& r = rows[i];
    if (!r.checked || r.staged || r.bucket_off) return false;
    // One convertible destination is enough; the others don't hold the row back.
    for (const std::string& d : row_dests(i))
        if (can_convert(r.source, d, false)) return true;
    return false;
}

std::string Queue::project_name(std::size_t i) const {
    if (i >= rows.size()) return "";
    const QueueRow& r = rows[i];
    std::string base = r.rename.empty() ? r.name : r.rename;
    std::map<std::string, std::string> eff = effective_overrides(i);
    std::string suffix = name_suffix;
    if (auto it = eff.find("output.suffix"); it != eff.end())
        suffix = (it->second == "<none>" || it->second.empty()) ? std::string() : it->second;
    return sanitize_filename(base + suffix);
}

std::string Queue::resolve_dir(std::size_t i) const {
    if (i >= rows.size()) return "";
    const QueueRow& r = rows[i];
    if (!r.dest_folder.empty()) return r.dest_folder;
    if (!r.bucket_folder.empty()) return r.bucket_folder;
    // Mode 0 uses the projects folder, but falls back to the session's own folder if that setting
    // is empty or the first destination is a known DAW without a projects folder.
    if (dest_mode == 0) {
        std::string d = first_dest(i);
        if (!d.empty() && daw_by_id(d) && !daw_has_projects_folder(d)) return path_dir(r.path);
        return projects_folder.empty() ? path_dir(r.path) : projects_folder;
    }
    if (dest_mode == 2) return dest_path;
    return path_dir(r.path);
}

std::string Queue::resolve_out(std::size_t i) const {
    if (i >= rows.size()) return "";
    std::string name = project_name(i);
    // The project gets a folder of its own name: "/out", "Song" and ".rpp" give
    // "/out/Song/Song.rpp".
    return join_path(join_path(resolve_dir(i), name), name + out_ext(i));
}

bool Queue::output_taken(std::size_t i, const std::string& candidate) const {
    if (i >= rows.size()) return false;
    // Both sides are folded, so outputs that differ only in ASCII case collide, as they would on a
    // file system that ignores case.
    std::string target = lowered(join_path(join_path(resolve_dir(i), candidate), candidate + out_ext(i)));
    for (std::size_t k = 0; k < rows.size(); ++k)
        if (lowered(resolve_out(k)) == target) return true;
    return false;
}

std::vector<MediaShare> Queue::media_sharing() const {
    std::vector<MediaShare> groups;
    if (copy_media != 1) return groups;
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!runs(i) || dest_converter_makes_copy(first_dest(i))) continue;
        std::string audio = audio_dir_of(rows[i].path);
        std::string folder = resolve_dir(i);
        // The control character keeps the two folders apart, so different pairs don't run together
        // into one key.
        std::string key = lowered(audio) + '\x1f' + lowered(folder);
        auto it = std::find(keys.begin(), keys.end(), key);
        if (it == keys.end()) {
            // keys and groups grow in step, so a position in one is valid in the other. The push
            // can invalidate iterators, which is why it is set anew below.
            keys.push_back(key);
            groups.push_back(MediaShare{audio, folder + "/" + "Converted Audio", {}});
            it = keys.end() - 1;
        }
        groups[static_cast<std::size_t>(it - keys.begin())].rows.push_back(i);
    }
    if (share_audio) return groups;
    std::vector<MediaShare> single;
    // Without sharing, each group is split into one-row groups that keep its audio folder and
    // target.
    for (const MediaShare& g : groups)
        for (std::size_t r : g.rows) single.push_back(MediaShare{g.audio, g.target, {r}});
    return single;
}

// Later rows move down by one, so indices held from before are stale; remove several from the
// highest down.
void Queue::remove_at(std::size_t i) {
    if (i >= rows.size()) return;
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
}

}  // namespace duzeza
