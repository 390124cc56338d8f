/*
 * Keeps an ordered list of sessions, grouped by source DAW, and works out from it which rows run,
 * where each project is written and which outputs or media folders coincide. Bucket settings have
 * no store of their own: a copy sits on each row of the bucket, reads take the first row's copy
 * and setters write them all. Many lookups rely on a bucket's rows being contiguous; add and
 * insert_copy choose positions that keep this, while insert_row and put_row take the position they
 * are given. Fold states live beside the rows, so removals and restores end by settling them.
 * Outputs build up from destination to folder to name to full path, and the collision and media
 * checks compare those results for the rows that run.
 */
#include "app/state/duzeza_queue.hpp"

#include <algorithm>

#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_paths.hpp"
#include "app/state/library_entry.hpp"

namespace duzeza {

namespace {

// Only the space separates, and runs of spaces give no empty words, so an empty or blank list
// yields no words at all.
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

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// Reverses split_words for ids that hold no space.
std::string join_words(const std::vector<std::string>& v) {
    std::string out;
    for (const std::string& s : v) out += (out.empty() ? "" : " ") + s;
    return out;
}

// The ids of the source's available destinations that the list names, in catalogue order;
// all of them when the list names none.
std::vector<std::string> pick_dests(const std::string& source, const std::string& list) {
    // Walking the available ids instead of the list fixes the order and drops unknown or repeated
    // words: with "a b c" available, the list "c x a c" gives a, c.
    std::vector<std::string> allowed = destinations_for(source, false);
    std::vector<std::string> words = split_words(list);
    std::vector<std::string> out;
    for (const std::string& id : allowed)
        if (has(words, id)) out.push_back(id);
    return out.empty() ? allowed : out;
}

// Tells a list that names something usable from one that doesn't, which pick_dests hides by
// returning all destinations in both the empty and the unusable case.
bool names_allowed(const std::string& source, const std::string& list) {
    std::vector<std::string> allowed = destinations_for(source, false);
    for (const std::string& w : split_words(list))
        if (has(allowed, w)) return true;
    return false;
}

// Rebuilds the list in catalogue order with one id switched, dropping ids that are no longer
// available. An unavailable `dest` changes nothing.
std::string toggle_dest(const std::vector<std::string>& current, const std::string& source, const std::string& dest,
                        bool on) {
    std::vector<std::string> allowed = destinations_for(source, false);
    if (allowed.empty() || !has(allowed, dest)) return join_words(current);
    std::vector<std::string> next;
    for (const std::string& id : allowed)
        if ((id == dest && on) || (id != dest && has(current, id))) next.push_back(id);
    // Switching off the last destination keeps the current list, since an empty list would be read
    // as all destinations: from "a b", a off gives "b", and b off then still gives "b".
    return join_words(next.empty() ? current : next);
}

// The copy is to be checked again, so its state and note are reset and it is ticked; everything
// else comes along, including the staged flag, the rename and both sets of overrides.
QueueRow fresh_copy(const QueueRow& r) {
    QueueRow c = r;
    c.state = RowPending;
    c.note.clear();
    c.checked = true;
    return c;
}

// Unpacks a fold_snapshot value: the low three bits are the mode and the 8 is the automatic flag,
// so 10 is mode 2 with the flag set. A mode outside 0 to 2 becomes 0.
Fold fold_of(int v) {
    Fold f;
    f.mode = (v & 7) == 1 ? 1 : (v & 7) == 2 ? 2 : 0;
    f.auto_folded = (v & 8) != 0;
    return f;
}

}  // namespace

// Rows keep their relative order within a bucket. `order` must not repeat an id, as the rows of
// that bucket would come out once for each mention; ids without rows add nothing.
std::vector<QueueRow> group_rows(const std::vector<QueueRow>& rows, const std::vector<std::string>& order) {
    std::vector<std::string> buckets = order;
    for (const QueueRow& r : rows)
        if (!has(buckets, r.source)) buckets.push_back(r.source);
    std::vector<QueueRow> out;
    out.reserve(rows.size());
    for (const std::string& b : buckets)
        for (const QueueRow& r : rows)
            if (r.source == b) out.push_back(r);
    return out;
}

// --- Grouping -------------------------------------------------------------------------------

std::vector<std::string> Queue::buckets() const {
    // The order of first appearance is also the order of the buckets in the queue, and the bucket
    // positions of a move are indices into this list.
    std::vector<std::string> out;
    for (const QueueRow& r : rows)
        if (!has(out, r.source)) out.push_back(r.source);
    return out;
}

// Both ends are inclusive. Only the first run of matching rows is found, hence the need for
// contiguous buckets, and when there is none the out parameters keep the values they came with.
bool Queue::bucket_range(const std::string& b, std::size_t& first, std::size_t& last) const {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].source != b) continue;
        first = last = i;
        while (last + 1 < rows.size() && rows[last + 1].source == b) ++last;
        return true;
    }
    return false;
}

// Staged rows are left out here but still lie inside bucket_range, so the count can be smaller
// than the range.
std::size_t Queue::bucket_count(const std::string& b) const {
    return static_cast<std::size_t>(
        std::count_if(rows.begin(), rows.end(), [&](const QueueRow& r) { return r.source == b && !r.staged; }));
}

// A path no DAW claims goes to the first source in the catalogue; the result is empty only when
// there are no sources or an id is itself empty.
std::string Queue::source_of(const std::string& path) {
    if (const Daw* d = daw_for_path(path, false)) return d->id;
    std::vector<std::string> s = sources(false);
    return s.empty() ? std::string() : s.front();
}

// `to` is the place the bucket should end up in among the buckets. `at` is a row index counted
// before the block is taken out, so the caller must correct it after erasing. With false the out
// parameters are not set.
bool Queue::plan_bucket_move(const std::string& b, std::size_t to, std::size_t& first, std::size_t& last,
                             std::size_t& at) const {
    std::vector<std::string> bs = buckets();
    auto it = std::find(bs.begin(), bs.end(), b);
    if (it == bs.end() || bs.size() < 2) return false;
    std::size_t i = static_cast<std::size_t>(it - bs.begin());
    // A place past the end means the last one, so a far drop on the last bucket itself is no move.
    std::size_t t = std::min(to, bs.size() - 1);
    if (t == i) return false;
    bucket_range(b, first, last);
    // Going down, the block must land behind bucket t, which is in front of bucket t + 1; going
    // up, in front of t itself. With A in rows 0-1, B in 2 and C in 3-5, moving A to place 1
    // targets C and gives at = 3.
    std::size_t target = i < t ? t + 1 : t;
    if (target < bs.size()) {
        std::size_t f = 0, l = 0;
        bucket_range(bs[target], f, l);
        at = f;
    } else {
        at = rows.size();
    }
    return true;
}

bool Queue::move_bucket(const std::string& b, std::size_t to) {
    std::size_t first = 0, last = 0, at = 0;
    if (!plan_bucket_move(b, to, first, last, at)) return false;
    // The block is copied out before the erase, which destroys the rows it came from.
    std::vector<QueueRow> block(rows.begin() + static_cast<std::ptrdiff_t>(first),
                                rows.begin() + static_cast<std::ptrdiff_t>(last + 1));
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(first), rows.begin() + static_cast<std::ptrdiff_t>(last + 1));
    // Erasing a block that lay before the target shifts the target up by its size: A's two rows
    // turn at = 3 into 1, giving B, A, A, C, C, C.
    if (last < at) at -= block.size();
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), block.begin(), block.end());
    return true;
}

// --- Bucket settings ------------------------------------------------------------------------

const QueueRow* Queue::first_of(const std::string& b) const {
    // The pointer leads into `rows`, so it must not be held across anything that inserts, erases
    // or replaces rows.
    for (const QueueRow& r : rows)
        if (r.source == b) return &r;
    return nullptr;
}

bool Queue::bucket_on(const std::string& b) const {
    const QueueRow* r = first_of(b);
    // A bucket without rows counts as on.
    return !r || !r->bucket_off;
}

void Queue::set_bucket_on(const std::string& b, bool on) {
    each_in_bucket(b, [&](QueueRow& r) { r.bucket_off = !on; });
}

bool Queue::bucket_has_settings(const std::string& b) const {
    const QueueRow* r = first_of(b);
    // The on switch and the destinations don't count as settings here, matching what
    // clear_bucket_settings leaves alone.
    return r && (!r->bucket_overrides.empty() || !r->bucket_folder.empty() || !r->bucket_report.empty());
}

std::map<std::string, std::string> Queue::bucket_overrides(const std::string& b) const {
    const QueueRow* r = first_of(b);
    return r ? r->bucket_overrides : std::map<std::string, std::string>{};
}

bool Queue::bucket_pins(const std::string& b, const std::string& key) const {
    const QueueRow* r = first_of(b);
    return r && r->bucket_overrides.count(key) > 0;
}

// An empty result can mean no bucket, no pin or a pin with an empty value; bucket_pins tells a
// present key from a missing one.
std::string Queue::bucket_override(const std::string& b, const std::string& key) const {
    const QueueRow* r = first_of(b);
    if (!r) return "";
    auto it = r->bucket_overrides.find(key);
    return it == r->bucket_overrides.end() ? std::string() : it->second;
}

std::string Queue::bucket_folder(const std::string& b) const {
    const QueueRow* r = first_of(b);
    return r ? r->bucket_folder : std::string();
}

std::string Queue::bucket_report(const std::string& b) const {
    const QueueRow* r = first_of(b);
    return r ? r->bucket_report : std::string();
}

void Queue::set_bucket_override(const std::string& b, const std::string& key, const std::string& value) {
    each_in_bucket(b, [&](QueueRow& r) {
        // An empty value removes the pin, so a bucket that wants no suffix has to store
        // SUFFIX_NONE instead.
        if (value.empty())
            r.bucket_overrides.erase(key);
        else
            r.bucket_overrides[key] = value;
    });
}

void Queue::set_bucket_folder(const std::string& b, const std::string& folder) {
    each_in_bucket(b, [&](QueueRow& r) { r.bucket_folder = folder; });
}

void Queue::set_bucket_report(const std::string& b, const std::string& folder) {
    each_in_bucket(b, [&](QueueRow& r) { r.bucket_report = folder; });
}

// Replaces the whole override map along with both folders; pins missing from `map` are gone
// afterwards.
void Queue::set_bucket_settings(const std::string& b, const std::map<std::string, std::string>& map,
                                const std::string& folder, const std::string& report) {
    each_in_bucket(b, [&](QueueRow& r) {
        r.bucket_overrides = map;
        r.bucket_folder = folder;
        r.bucket_report = report;
    });
}

void Queue::clear_bucket_settings(const std::string& b) { set_bucket_settings(b, {}, "", ""); }

// Makes the copies agree again after rows have changed places or come from elsewhere: the first
// row of each source wins. The five fields are the ones add() hands to a new row, and a new bucket
// setting has to be added in both places.
void Queue::settle_buckets() {
    for (QueueRow& r : rows) {
        const QueueRow* f = first_of(r.source);
        if (!f || f == &r) continue;
        r.bucket_off = f->bucket_off;
        r.bucket_dests = f->bucket_dests;
        r.bucket_overrides = f->bucket_overrides;
        r.bucket_folder = f->bucket_folder;
        r.bucket_report = f->bucket_report;
    }
}

std::map<std::string, std::string> Queue::effective_overrides(std::size_t i) const {
    if (i >= rows.size()) return {};
    std::map<std::string, std::string> out = rows[i].bucket_overrides;
    // The row's own value is written last and so beats the bucket's for the same key; the keys
    // only one side has are kept from both.
    for (const auto& [k, v] : rows[i].overrides) out[k] = v;
    return out;
}

// --- Rows -----------------------------------------------------------------------------------

AddResult Queue::add(const std::vector<std::string>& paths, const std::vector<SniffResult>& results, bool repeats) {
    AddResult res;
    std::vector<std::string> received;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        // Results are matched to paths by index, and a path without a result is taken as a match.
        SniffResult s = i < results.size() ? results[i] : SniffResult::Match;
        if (s == SniffResult::Foreign) {
            // `refused` and `reasons` grow together, so one index serves both.
            res.refused.push_back(path);
            res.reasons.push_back("not a Pro Tools session");
            continue;
        }
        // Rows added earlier in this same call are already in `rows`, so a path given twice in one
        // list is caught as well.
        if (!repeats && contains(path)) {
            ++res.already_queued;
            continue;
        }
        QueueRow row;
        row.path = path;
        row.name = path_stem(path);
        row.source = source_of(path);
        if (!has(received, row.source)) received.push_back(row.source);
        std::size_t first = 0, last = 0, at = rows.size();
        // A row joining an existing bucket goes behind its last row and takes over the bucket's
        // settings, which keeps the bucket contiguous and its copies equal. The fields are copied
        // before the insert, which may invalidate `f`. A new bucket starts at the end with default
        // settings.
        if (bucket_range(row.source, first, last)) {
            const QueueRow& f = rows[first];
            row.bucket_off = f.bucket_off;
            row.bucket_dests = f.bucket_dests;
            row.bucket_overrides = f.bucket_overrides;
            row.bucket_folder = f.bucket_folder;
            row.bucket_report = f.bucket_report;
            at = last + 1;
        }
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(row));
        // An insert in the middle pushes rows recorded earlier down by one. With x1, y1 queued,
        // adding y2 records 2; adding x2 then goes in at 1, so the 2 becomes 3 and the list reads
        // 3, 1.
        for (std::size_t& n : res.new_rows)
            if (n >= at) ++n;
        res.new_rows.push_back(at);
        // Runs parallel to `new_rows` and says which input path each new row came from.
        res.new_inputs.push_back(i);
        ++res.added;
    }
    if (res.added > 0) {
        // Settling comes first and the reset last, so a bucket that received a row ends up
        // automatic and open, even if it was folded by hand.
        settle_folds();
        if (reset_folds_on_add)
            for (const std::string& b : received) folds[b] = Fold{0, false};
    }
    return res;
}

AddResult Queue::add_sessions(const std::vector<std::string>& paths, bool repeats) {
    return add(paths, std::vector<SniffResult>(paths.size(), SniffResult::Match), repeats);
}

// The position is only limited to the end of the list, not to the row's bucket, and the bucket
// settings stay as the row brings them. The caller has to pick a fitting place or regroup and
// settle afterwards.
void Queue::insert_row(std::size_t at, const QueueRow& row) {
    QueueRow r = row;
    if (r.source.empty()) r.source = source_of(r.path);
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(std::min(at, rows.size())), std::move(r));
}

// Returns where the copy landed. For a bad `i` nothing is inserted and the result is the row
// count, which is no valid index.
std::size_t Queue::insert_copy(std::size_t i, std::size_t at) {
    if (i >= rows.size()) return rows.size();
    QueueRow c = fresh_copy(rows[i]);
    std::size_t first = 0, last = 0;
    at = std::min(at, rows.size());
    // The place is held within the bucket, with the slot just behind its last row allowed: for a
    // bucket in rows 2-4, a wish for 0 becomes 2 and one for 9 becomes at most 5.
    if (bucket_range(c.source, first, last)) at = std::clamp(at, first, last + 1);
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(c));
    return at;
}

std::size_t Queue::duplicate_row(std::size_t i) { return i < rows.size() ? insert_copy(i, i + 1) : rows.size(); }

// Gives the nearest place inside the row's own bucket, or `i` itself, meaning no move, when an
// index is out of range. In a bucket of rows 2-4, a wish for 7 becomes 4 if row 7 exists.
std::size_t Queue::move_target(std::size_t i, std::size_t to) const {
    if (i >= rows.size() || to >= rows.size()) return i;
    std::size_t first = 0, last = 0;
    if (!bucket_range(rows[i].source, first, last)) return i;
    return std::clamp(to, first, last);
}

void Queue::move_row(std::size_t i, std::size_t to) {
    if (i == to) return;
    put_row(i, move_target(i, to));
}

// `to` is the row's index after the move, so it needs no correction for the erase. The bucket
// bounds are not checked here; move_row does that through move_target.
void Queue::put_row(std::size_t i, std::size_t to) {
    if (i == to || i >= rows.size() || to >= rows.size()) return;
    QueueRow r = std::move(rows[i]);
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(to), std::move(r));
}

void Queue::remove_at(std::size_t i) {
    if (i >= rows.size()) return;
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
    // The removed row may have been the last of its bucket, whose fold entry must then go too.
    settle_folds();
}

void Queue::clear() {
    rows.clear();
    settle_folds();
}

void Queue::set_dest_override(std::size_t i, const std::string& folder) {
    if (i < rows.size()) rows[i].dest_folder = folder;
}

// Clears the rows' own output folders only; their setting overrides and the bucket folders stay.
void Queue::reset_all_overrides() {
    for (QueueRow& r : rows) r.dest_folder.clear();
}

// --- Ticks ----------------------------------------------------------------------------------

void Queue::set_checked(std::size_t i, bool on) {
    if (i < rows.size()) rows[i].checked = on;
}

void Queue::set_checked_all(bool on) {
    for (QueueRow& r : rows) r.checked = on;
}

// A row runs only with both its tick and its bucket on, so both are set together.
void Queue::set_all_on(bool on) {
    for (QueueRow& r : rows) {
        r.checked = on;
        r.bucket_off = !on;
    }
}

// Ticking a row also switches its bucket on if the bucket was off and had no ticked live row. An
// off bucket that still had ticks was switched off as a whole and stays off.
void Queue::tick_rows(const std::vector<std::size_t>& indices, bool on) {
    std::vector<std::string> wake;
    // Decided before any tick changes: the first new tick would otherwise make its bucket look as
    // if it had ticks already.
    if (on)
        for (const std::string& b : buckets()) {
            if (bucket_on(b)) continue;
            bool ticked = std::any_of(rows.begin(), rows.end(),
                                      [&](const QueueRow& r) { return r.source == b && r.checked && !r.staged; });
            if (!ticked) wake.push_back(b);
        }
    for (std::size_t i : indices) {
        if (i >= rows.size()) continue;
        rows[i].checked = on;
        if (on && has(wake, rows[i].source)) set_bucket_on(rows[i].source, true);
    }
}

// With anything_on this tells whether set_all_on would change a live row. Both are true for a
// ticked row in an off bucket, and both are false for a queue without live rows.
bool Queue::anything_off() const {
    return std::any_of(rows.begin(), rows.end(), [](const QueueRow& r) { return !r.staged && (!r.checked || r.bucket_off); });
}

bool Queue::anything_on() const {
    return std::any_of(rows.begin(), rows.end(), [](const QueueRow& r) { return !r.staged && (r.checked || !r.bucket_off); });
}

// --- Counts and lookups ---------------------------------------------------------------------

std::size_t Queue::live_count() const {
    return static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [](const QueueRow& r) { return !r.staged; }));
}

bool Queue::contains(const std::string& path) const { return count_of(path) > 0; }

// Queued paths are compared as the file system compares names: folded only where it ignores case.
static std::string queue_key(const std::string& path) { return paths_fold_case() ? ascii_lower(path) : path; }

std::size_t Queue::count_of(const std::string& path) const {
    // The wanted path is folded once, outside the loop. Staged rows count too, so their paths are
    // taken as queued.
    const std::string key = queue_key(path);
    return static_cast<std::size_t>(
        std::count_if(rows.begin(), rows.end(), [&](const QueueRow& r) { return queue_key(r.path) == key; }));
}

std::vector<std::string> Queue::queued_paths() const {
    std::vector<std::string> out;
    for (const QueueRow& r : rows) {
        // The result holds the comparison keys, lowered where the file system ignores case, so a
        // caller must fold a path the same way before looking it up.
        std::string low = queue_key(r.path);
        if (!has(out, low)) out.push_back(low);
    }
    return out;
}

// Counts the rows that would really run, not just the ticked ones.
std::size_t Queue::checked_count() const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (runs(i)) ++n;
    return n;
}

// --- Folds ----------------------------------------------------------------------------------

bool Queue::folded(const std::string& b) const {
    auto it = folds.find(b);
    if (it == folds.end()) return false;
    // A choice by hand beats the automatic flag: mode 1 is open even with the flag set, and the
    // flag matters only in mode 0.
    return it->second.mode == 2 || (it->second.mode == 0 && it->second.auto_folded);
}

void Queue::set_folded(const std::string& b, bool fold) {
    // Without this check an unknown id would leave a fold entry for a bucket that has no rows.
    if (!first_of(b)) return;
    folds[b].mode = fold ? 2 : 1;
}

void Queue::set_all_folded(bool fold) {
    for (const std::string& b : buckets()) set_folded(b, fold);
}

void Queue::open_for_run(const std::string& b) {
    auto it = folds.find(b);
    // Mode 1 also keeps fold_to_fit from folding the bucket again. A bucket that is already open
    // keeps its automatic mode.
    if (it != folds.end() && folded(b)) it->second.mode = 1;
}

// Folds automatic buckets, largest first, until the list fits in `room` lines. Buckets opened by
// hand or named in `keep` are left alone, and nothing is unfolded here.
void Queue::fold_to_fit(const std::vector<std::string>& keep) {
    // A room of zero or less switches the fitting off, and a lone bucket stays open however long
    // it is.
    if (room <= 0 || buckets().size() < 2) return;
    for (;;) {
        long long lines = 0;
        std::string candidate;
        std::size_t most = 0;
        for (const std::string& b : buckets()) {
            if (folded(b)) {
                ++lines;
                continue;
            }
            std::size_t n = bucket_count(b);
            // An open bucket takes its live rows plus a header line, a folded one just the header.
            // With room 8 and buckets of 5 and 3 rows, 6 + 4 = 10 is too much; folding the larger
            // leaves 1 + 4 = 5.
            lines += static_cast<long long>(n) + 1;
            auto it = folds.find(b);
            bool eligible = (it == folds.end() || it->second.mode == 0) && !has(keep, b);
            // The strict comparison gives a tie to the earlier bucket and passes over a bucket
            // whose rows are all staged.
            if (eligible && n > most) {
                most = n;
                candidate = b;
            }
        }
        if (lines <= room || candidate.empty()) return;
        // Each pass folds one more bucket, which then no longer qualifies, so the loop ends at the
        // latest when no candidate is left.
        folds[candidate].auto_folded = true;
    }
}

// Drops the folds of buckets that have no rows left, and reopens an automatically folded bucket
// once it is the only one, as fold_to_fit would not fold it either.
void Queue::settle_folds() {
    std::vector<std::string> bs = buckets();
    for (auto it = folds.begin(); it != folds.end();)
        it = has(bs, it->first) ? std::next(it) : folds.erase(it);
    if (bs.size() == 1) {
        auto it = folds.find(bs.front());
        if (it != folds.end() && it->second.mode == 0) it->second.auto_folded = false;
    }
}

Queue::FoldSnap Queue::fold_snapshot() const {
    FoldSnap s;
    // Must stay in step with fold_of, which reads the value back: mode 1 with the flag set is
    // stored as 9.
    for (const auto& [b, f] : folds) s[b] = f.mode + 8 * (f.auto_folded ? 1 : 0);
    return s;
}

void Queue::set_folds(const FoldSnap& snapshot) {
    folds.clear();
    for (const auto& [b, v] : snapshot) folds[b] = fold_of(v);
    settle_folds();
}

// A bucket the snapshot doesn't know goes back to the default, automatic and open.
void Queue::take_fold(const std::string& b, const FoldSnap& snapshot) {
    auto it = snapshot.find(b);
    if (it == snapshot.end())
        folds.erase(b);
    else
        folds[b] = fold_of(it->second);
}

// Replaces all rows and takes the folds from the snapshot, except for the buckets in `keep`, which
// hold on to their present fold.
void Queue::restore(const std::vector<QueueRow>& target, const FoldSnap& snapshot, const std::vector<std::string>& keep) {
    rows = target;
    settle_folds();
    for (const std::string& b : buckets())
        if (!has(keep, b)) take_fold(b, snapshot);
    // Settled again because the snapshot may have brought an automatic fold to a bucket that is
    // now alone.
    settle_folds();
}

// --- Destinations and runs ------------------------------------------------------------------

std::vector<std::string> Queue::row_dests(std::size_t i) const {
    if (i >= rows.size()) return {};
    const QueueRow& r = rows[i];
    // The row's own list counts only if it names an available destination. Without this test a
    // stale list would make pick_dests return all destinations and bypass the bucket's choice.
    if (!r.dests.empty() && names_allowed(r.source, r.dests)) return pick_dests(r.source, r.dests);
    return pick_dests(r.source, r.bucket_dests);
}

std::vector<std::string> Queue::bucket_dests(const std::string& b) const {
    const QueueRow* r = first_of(b);
    return pick_dests(b, r ? r->bucket_dests : std::string());
}

bool Queue::row_keeps_own_dests(std::size_t i) const {
    if (i >= rows.size() || rows[i].dests.empty()) return false;
    // Compares the resulting destinations, not the stored text, so a row whose list comes to the
    // same as its bucket's is not reported as different.
    return row_dests(i) != pick_dests(rows[i].source, rows[i].bucket_dests);
}

void Queue::set_bucket_dest(const std::string& b, const std::string& dest, bool on) {
    // The toggle starts from the destinations in force, not the stored text: with a, b and c
    // available and nothing stored, switching b off stores "a c".
    const std::string stored = toggle_dest(bucket_dests(b), b, dest, on);
    each_in_bucket(b, [&](QueueRow& r) { r.bucket_dests = stored; });
}

void Queue::set_row_dest(std::size_t i, const std::string& dest, bool on) {
    if (i >= rows.size()) return;
    // The first toggle on a row copies the bucket's destinations into the row's own list, and
    // later bucket changes no longer reach it until clear_row_dests empties that list.
    rows[i].dests = toggle_dest(row_dests(i), rows[i].source, dest, on);
}

void Queue::clear_row_dests(std::size_t i) {
    if (i < rows.size()) rows[i].dests.clear();
}

std::string Queue::first_dest(std::size_t i) const {
    if (i >= rows.size()) return "";
    const QueueRow& r = rows[i];
    // With no choice stored on either level, the first catalogue entry the source converts to is
    // the answer, without building a list.
    if (r.dests.empty() && r.bucket_dests.empty())
        for (int k = 0; k < daw_count(); ++k)
            if (can_convert(r.source, daw_at(k).id, false)) return daw_at(k).id;
    std::vector<std::string> d = row_dests(i);
    return d.empty() ? std::string() : d.front();
}

std::string Queue::out_ext(std::size_t i) const {
    // A row without a destination, or one whose destination has no extension, is named as a REAPER
    // project.
    std::string e = daw_out_ext(first_dest(i));
    return e.empty() ? ".rpp" : e;
}

bool Queue::copy_by_converter(std::size_t i) const { return dest_converter_makes_copy(first_dest(i)); }

bool Queue::pair_runs(const std::string& source, const std::string& dest) { return can_convert(source, dest, false); }

bool Queue::runs(std::size_t i) const {
    if (i >= rows.size()) return false;
    const QueueRow& r = rows[i];
    // Untick, staging and a switched-off bucket each stop the row on their own; beyond that, one
    // destination that can be converted to is enough.
    if (!r.checked || r.staged || r.bucket_off) return false;
    for (const std::string& d : row_dests(i))
        if (pair_runs(r.source, d)) return true;
    return false;
}

// --- Outputs --------------------------------------------------------------------------------

std::string Queue::free_key(const std::string& folder, const std::string& name) {
    // Lowered on every platform, unlike queue_key. Entries of `free_names` must be built with this
    // key or project_name won't find them.
    return ascii_lower(joinPath(folder, name));
}

std::string Queue::project_name(std::size_t i) const {
    std::string own = own_name(i);
    if (own.empty() || free_names.empty()) return own;
    // The lookup uses the row's own name in its resolved folder, so changing the folder, suffix or
    // rename makes an old entry stop applying.
    auto it = free_names.find(free_key(resolve_dir(i), own));
    return it == free_names.end() ? own : it->second;
}

std::string Queue::own_name(std::size_t i) const {
    if (i >= rows.size()) return "";
    const QueueRow& r = rows[i];
    std::string base = r.rename.empty() ? r.name : r.rename;
    std::map<std::string, std::string> eff = effective_overrides(i);
    std::string suffix = name_suffix;
    if (auto it = eff.find("output.suffix"); it != eff.end())
        suffix = (it->second == SUFFIX_NONE || it->second.empty()) ? std::string() : it->second;
    // Cleaned after the suffix is added, because the suffix can itself bring forbidden characters
    // or a trailing dot or space.
    return sanitize_filename(base + suffix);
}

// The most specific folder wins: the row's, then the bucket's, then the global mode. Any mode
// other than 0 and 2 writes beside the session.
std::string Queue::resolve_dir(std::size_t i) const {
    if (i >= rows.size()) return "";
    const QueueRow& r = rows[i];
    if (!r.dest_folder.empty()) return r.dest_folder;
    if (!r.bucket_folder.empty()) return r.bucket_folder;
    if (dest_mode == 0) {
        std::string d = first_dest(i);
        // A known destination without a projects folder is written beside the session, as is any
        // row while `projects_folder` is empty.
        if (!d.empty() && daw_by_id(d) && !daw_has_projects_folder(d)) return path_dir(r.path);
        return projects_folder.empty() ? path_dir(r.path) : projects_folder;
    }
    if (dest_mode == 2) return dest_path;
    return path_dir(r.path);
}

std::string Queue::resolve_out(std::size_t i) const {
    if (i >= rows.size()) return "";
    std::string name = project_name(i);
    // Each project gets a folder of its own name: "Song" with ".rpp" becomes Song.rpp inside a
    // folder Song in the resolved folder.
    return joinPath(joinPath(resolve_dir(i), name), name + out_ext(i));
}

bool Queue::output_taken(std::size_t i, const std::string& candidate) const {
    if (i >= rows.size()) return false;
    std::string target = ascii_lower(joinPath(joinPath(resolve_dir(i), candidate), candidate + out_ext(i)));
    // Checks against the outputs of all rows, whether they run or not, and row `i` is among them,
    // so its own present name counts as taken.
    for (std::size_t k = 0; k < rows.size(); ++k)
        if (ascii_lower(resolve_out(k)) == target) return true;
    return false;
}

std::vector<Collision> Queue::collisions() const {
    std::vector<Collision> out;
    std::map<std::string, std::size_t> seen;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!runs(i)) continue;
        std::string output = resolve_out(i);
        // emplace keeps the first claimant, so later rows are all paired with it: if rows 0, 2 and
        // 5 share an output, the pairs are 0 with 2 and 0 with 5. The lowered key makes names that
        // differ only in ASCII case collide.
        auto [it, fresh] = seen.emplace(ascii_lower(output), i);
        if (!fresh) out.push_back(Collision{it->second, i, output});
    }
    return out;
}

// Groups running rows by audio folder and output folder. There are no groups unless `copy_media`
// is 1, and rows whose converter makes the copy itself are passed over.
std::vector<MediaShare> Queue::media_sharing() const {
    std::vector<MediaShare> groups;
    if (copy_media != 1) return groups;
    std::map<std::string, std::size_t> by_key;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!runs(i) || dest_converter_makes_copy(first_dest(i))) continue;
        std::string audio = audio_dir_of(rows[i].path);
        std::string folder = resolve_dir(i);
        // The control byte between the two parts keeps different pairs apart that would read the
        // same when simply run together, such as "a" + "bc" and "ab" + "c".
        std::string key = ascii_lower(audio) + '\x1f' + ascii_lower(folder);
        // The map holds an index into `groups` rather than a pointer, since the vector may move
        // its elements as it grows.
        auto [it, fresh] = by_key.emplace(key, groups.size());
        if (fresh) groups.push_back(MediaShare{audio, folder + "/" + SHARED_AUDIO_DIRNAME, {}});
        groups[it->second].rows.push_back(i);
    }
    if (share_audio) return groups;
    // Without sharing, each row becomes a group of its own with the same audio and target folders,
    // listed group by group and so not always in row order.
    std::vector<MediaShare> single;
    for (const MediaShare& g : groups)
        for (std::size_t r : g.rows) single.push_back(MediaShare{g.audio, g.target, {r}});
    return single;
}

}  // namespace duzeza
