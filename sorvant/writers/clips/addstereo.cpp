/*
 * Puts clips of one two-channel WAV on a stereo track of a session tree and checks the result by
 * reading it back. add_stereo does the edit: it imports the WAV if the session lacks it, finds or
 * makes a left and right clip for each request, then rewrites clip numbers and both lanes. A row
 * names its clip by position in the name-sorted clip list, so numbers are written only after the
 * last insertion into that list. A Run carries the options, the audio and the RunLog from the edit
 * to the checks and the manifest, so its add must come first. main drives this through tool_frame
 * for a file on disk, while run_held works on a session in memory and, inside a batch, leaves the
 * checks that need written bytes for later.
 */
#include "sorvant/writers/clips/addstereo.hpp"

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "common/files.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "container/blocks_names.hpp"
#include "sorvant/writers/clips/addclip2.hpp"
#include "sorvant/session/clipsurvey.hpp"
#include "sorvant/writers/clips/setelastic.hpp"
#include "sorvant/session/tool_frame.hpp"

namespace addstereo {

using namespace blocks::names;
using ptxtree::Raw;

namespace {

// A name decoded from UTF-8 (bad sequences replaced), in quoted form.
std::string text_r(BytesView name) { return common::repr_text(common::utf8_lenient(name)); }

// The length is passed because the second byte is zero, where construction from a plain C string
// would stop. The same two bytes are demanded of the lanes read and written at the end of the
// lanes rebuilt.
const Bytes LANE_END("\x01\x00", 2);

}  // namespace

addclip::Wav stereo_wav(const std::string& path) { return addclip::Wav(path, STEREO); }
addclip::Wav stereo_offline(const std::string& path, const std::string& spec) {
    return addclip::Wav::offline(path, spec, STEREO);
}

// ---- clip records of one channel ------------------------------------------------------------

namespace {

// Gives null instead of refusing, so that each caller can refuse in its own words. The size test
// covers the fixed offsets used on this run: the channel at 4 and the GUID at 23 to 38.
Raw* run48(const Block& blk) {
    if (blk.parts.size() < 2 || !blk.parts[1].is_raw() || blk.parts[1].raw()->data.size() != 48) return nullptr;
    return blk.parts[1].raw();
}

// The returned run begins with the clip's name as a length-prefixed string; in a whole-file clip
// its last 16 bytes are the GUID. Everything between moves when the name changes length, so
// offsets here count from the name's end or from the run's end.
Raw* name_run(const Block& blk) {
    const Block* h = !blk.parts.empty() ? blk.parts[0].block() : nullptr;
    need(h != nullptr, "a 0x2629 does not start with a block");
    return raw_at(h, 0, "0x2628");
}

}  // namespace

// Reads the channel from the block itself, not from a field of Clip, so it follows set_channel at
// once. A clip without a block is refused in the same way as one whose run has another size.
std::uint32_t channel(const Clip& c) {
    const Raw* r = c.blk ? run48(*c.blk) : nullptr;
    need(r != nullptr, "a 0x2629's run after its 0x2628 is not the 48-byte form");
    return u32(r->data, 4);
}

// Works once per clip: the present channel must be 0, so a second call on a clip moved to channel
// 1 is refused. Bytes 4 to 7 are replaced and the rest kept, so the run stays 48 bytes long.
void set_channel(Block& blk, std::uint32_t n) {
    Raw* r = run48(blk);
    need(r && u32(r->data, 4) == 0, "a new clip's run after its 0x2628 is not the 48-byte form on channel 0");
    r->edit() = r->data.substr(0, 4) + p32(n) + r->data.substr(8);
}

// Replaces only the name at the head of the run; q is the offset just past the old one. The Clip's
// own name and its place in the list are untouched, so a caller must change those too.
void rename(Block& blk, BytesView name) {
    Raw* r = name_run(blk);
    const std::size_t q = pstr(r->data, 0).second;
    r->edit() = mkstr(name) + r->data.substr(q);
}

// Copies a whole-file clip under new ids. The GUID stands in two places and the per-save id in
// one, which is what recheck later counts in the written bytes. Name and channel are still those
// of the source, so the caller has to change both before listing the copy. guid must be 16 bytes
// and save_id 12, or the runs would change length.
addclip::BlockPtr regrow(const Block& blk, BytesView guid, BytesView save_id) {
    addclip::BlockPtr b = blocks::clone_block(blk);
    Raw* r = name_run(*b);
    need(r->data.size() >= 16, "a whole-file clip's 0x2628 run is shorter than its GUID");
    const Bytes old = r->data.substr(r->data.size() - 16);
    r->edit() = r->data.substr(0, r->data.size() - 16) + Bytes(guid);
    Raw* r48 = run48(*b);
    // Finding the old GUID at +23 proves the offset before it is overwritten. The copy resumes at
    // 39, which is 23 + 16.
    need(r48 && r48->data.compare(23, 16, old) == 0, "a whole-file clip's run after its 0x2628 does not hold its GUID at +23");
    r48->edit() = r48->data.substr(0, 23) + Bytes(guid) + r48->data.substr(39);
    need(b->parts.size() >= 4 && b->parts[3].is_raw() && b->parts[3].raw()->data.size() == 104,
         "a whole-file clip's last run is not 104 bytes");
    Raw* last = b->parts[3].raw();
    // The id fills bytes 83 to 94, so the last 9 of the 104 bytes are carried over.
    last->edit() = last->data.substr(0, 83) + Bytes(save_id) + last->data.substr(95);
    return b;
}

// ---- the add step ---------------------------------------------------------------------------------

namespace {

// One placement on both lanes at once, covering start up to but not including end. Index 0 is the
// left channel and 1 the right. Both rows are set or both are null, so testing rows[0] is enough
// to tell a held placement from a new one.
struct Span {
    std::int64_t start;
    std::int64_t end;
    const Clip* pair[2];
    Block* rows[2];  // the held rows; none for a new placement
};

// The room left above start is compared with len, so the sum itself cannot overflow. With start
// 9223372036854775800 there is room for 7 more samples, and a len of 8 is refused. start must not
// be negative, or the subtraction would overflow instead.
std::int64_t span_end(std::int64_t start, std::uint64_t len, const std::string& lane_b) {
    need(len <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - start),
         [&] { return "track " + lane_b + " holds a clip that ends beyond 2^63 samples: not taught"; });
    return start + static_cast<std::int64_t>(len);
}

}  // namespace

// Keeps entries and the parts of 0x262a in step: entry i is part i + 1, because part 0 is not a
// clip. The binary search relies on entries being in byte order of their names, and an equal name
// is refused. The count stored in the session is not touched here; add_stereo writes it once after
// the last insertion.
void Listing::insert(const Clip* c, ptxtree::Part blk) {
    const auto it = std::lower_bound(entries.begin(), entries.end(), c->name,
                                     [](const Clip* x, const Bytes& name) { return x->name < name; });
    need(it == entries.end() || (*it)->name != c->name,
         "the clip list already holds a clip named " + common::repr_text(common::latin1(c->name)));
    // The index is taken first because inserting into entries invalidates the iterator, and the
    // same position is needed again for the block's parts.
    const auto at = it - entries.begin();
    entries.insert(it, c);
    b262a->edit().insert(b262a->parts.begin() + at + 1, std::move(blk));
}

void add_stereo(Tree& tree, BytesView plain, const common::DigestOf& raw_in, const addclip::Wav& wav, BytesView track_v,
                const std::vector<PartSpec>& parts, const addclips::Registries& reg, bool autoclip, RunLog& log,
                const std::optional<Bytes>& playlist, addclips::Kept* kept) {
    // Refusals can still come after the import has changed the tree, and nothing in this function
    // undoes those changes. The log, by contrast, is filled only at the very end, so a refused run
    // leaves it as it was.
    const Bytes track(track_v);
    std::optional<addclip::Sess> own;
    // S points at the kept session or at own, which is why own is declared outside the expression.
    // After an import S is refreshed or replaced, so pointers taken from it earlier must not be
    // used beyond that point.
    addclip::Sess* S = kept ? &kept->read() : &own.emplace(tree, plain);
    // The rows' numbers are read from the tree here, and by an import: the runs' are written.
    if (kept) kept->settle();
    addclips::check_request(*S, wav, parts);
    const Bytes base = wav.stem;
    std::vector<std::pair<std::string, Block*>> added;
    std::vector<std::string> changed;
    std::vector<Bytes> taken;

    // The track, its channels and the lanes the clips go on.
    std::vector<const addclip::Track*> hits;
    for (const auto& t : S->tracks)
        if (t.name == track) hits.push_back(&t);
    // Tracks are found by name alone, so two tracks of the same name would make the target
    // ambiguous and are refused just like none.
    need(hits.size() == 1, cfmt("%zu tracks are named %s", hits.size(), text_r(track).c_str()));
    need(hits[0]->kind == 0,
         "track " + common::repr(track) + " is of kind " + common::hex_int(hits[0]->kind, 4) + ", not an audio track");
    need(addclips::chans_are(*S, track, 2), "track " + common::repr(track) + " is not one two-channel 0x1014 (channels: " +
                                                addclips::chans_text(*S, track) + ")");
    Bytes lane_name = track;
    // Only the lane name changes for a playlist. The track is still looked up under its own name,
    // and the playlist must also have two channels, since its lanes are filled in the same way.
    if (playlist) {
        bool tracks_own = *playlist == track;
        for (const auto& x : S->tracks) tracks_own = tracks_own || x.name == *playlist;
        need(!tracks_own, "the playlist " + common::repr(*playlist) + " is a track's own");
        need(addclips::chans_are(*S, *playlist, 2), "the playlist " + common::repr(*playlist) +
                                                        " is not one two-channel 0x1014 (channels: " +
                                                        addclips::chans_text(*S, *playlist) + ")");
        lane_name = *playlist;
    }
    const std::string lane_b = common::repr(lane_name);
    const std::string lane_t = text_r(lane_name);
    {
        // The two channels of a stereo track have one lane each under the same name. They are
        // counted before the import, so that a wrong number is refused while the tree is still
        // unchanged.
        std::size_t n = 0;
        for (const auto& l : S->lanes) n += l.name == lane_name;
        need(n == 2, "track " + lane_b + " does not have two 0x1052");
    }
    // The rows of lanes named "?" belong to other lists: such lanes never take clips.
    need(lane_name != "?", "the lane " + lane_b + " is named ?, whose rows belong to other lists: not taught");

    // The file, imported when the session does not hold it.
    std::optional<std::uint32_t> found = addclips::find_file(*S, wav);
    std::uint32_t fileno = 0;
    std::optional<addclip::Invented> first;
    if (!found) {
        // The import gets a log of its own, so that its entries can be sorted before they reach
        // this run's log.
        addclip2::Log imp;
        addclip2::add_clip(tree, *S, raw_in, wav, std::nullopt, std::nullopt, imp);
        std::vector<Block*> files;
        for (auto& a : imp.added) {
            if (a.first == "0x1003 audio file") files.push_back(a.second);
            // The imported clip is held back because it is about to be renamed. It is logged
            // further down under its final name, as the left half of the pair.
            if (a.first != "0x2629 clip") added.push_back(a);
        }
        for (auto& c : imp.changed) changed.push_back(c);
        const auto b2106 = files.size() == 1 ? blocks::kids(files[0], 0x2106) : std::vector<Block*>{};
        need(b2106.size() == 1, "addclip2 did not add one 0x1003 with a 0x2106");
        auto& p = b2106[0]->parts;
        // The run sizes cover the offsets 103, 17 and 57, and the three zeros show the block is in
        // the form this step expects. All of it is tested before the first of the three bytes is
        // changed.
        const bool mono = p.size() == 3 && p[0].is_raw() && p[1].is_block() && p[1].block()->ctype == 0x4301 &&
                          p[2].is_raw() && p[0].raw()->data.size() == 138 && p[2].raw()->data.size() == 65 &&
                          p[0].raw()->data[103] == 0 && p[2].raw()->data[17] == 0 && p[2].raw()->data[57] == 0;
        need(mono, "the new file's 0x2106 is not the 138- and 65-byte form with the three bytes 0");
        p[0].raw()->edit()[103] = 1;
        p[2].raw()->edit()[17] = 1;
        p[2].raw()->edit()[57] = 1;
        changed.push_back("the new file's 0x2106: +103 of its first run and +17 and +57 of its last set to 1 (a two-channel file) [SI]");
        // The ids drawn by the import are handed to this run's own Draw below, together with the
        // import's record.
        taken = {imp.v.file_guid, imp.v.clip_guid, imp.v.save_id};
        first = imp.v;
        fileno = imp.files;
        // The import changed the tree, so the session's view of it is brought up to date. Without
        // a Kept the old Sess is destroyed here, and with it the tracks that hits points to.
        if (kept) S->reread();
        else S = &own.emplace(tree, plain);
        need(addclips::find_file(*S, wav) == fileno, cfmt("after addclip2 the WAV is not file %u", fileno));
    } else {
        fileno = *found;
        changed.push_back(cfmt("IN holds the WAV already, as file %u of the 0x1003 list: nothing added for it", fileno));
    }
    // The lanes are collected again from the refreshed session. Their order matters: the first is
    // treated as channel 0 and the second as channel 1, and a lane that already holds clips has
    // this confirmed by each clip's own channel.
    std::vector<Block*> lanes;
    for (const auto& l : S->lanes)
        if (l.name == lane_name) lanes.push_back(l.blk);
    need(lanes.size() == 2, "track " + lane_b + " does not have two 0x1052");
    // Looked up again for the same reason as the lanes. The track's 0x251a runs are read and
    // changed through this pointer.
    const addclip::Track* t = nullptr;
    for (const auto& x : S->tracks)
        if (x.name == track) t = &x;
    need(t != nullptr, cfmt("0 tracks are named %s", text_r(track).c_str()));

    // The clip list and every clip reference of the session.
    addclips::ClipList own_clips;
    // The kept list's entries are the run's own: the whole-file clip renamed below is renamed there too.
    addclips::ClipList& clips =
        kept ? kept->clips_to_edit(*S->b262a) : (own_clips = addclips::ClipList(addclips::read_clips(*S->b262a)));
    need(clips.size() == S->clips, cfmt("0x262a: %zu clips read for a count of %u", clips.size(), S->clips));
    // Listing::insert searches by halving, which gives a right place only in a sorted list. Equal
    // neighbours pass this test; only a name smaller than the one before it is refused.
    for (std::size_t i = 1; i < clips.size(); ++i)
        need(!(clips[i].name < clips[i - 1].name), "the clip list is not in the byte order of its names");
    // With the kept numbers of the references (no file imported), a row's number is its clip.
    long other = 0;
    // An import has added a clip to the list, so kept numbers serve only when there was none. In
    // the other case each reference is read as a Named, which ties its run to a clip by pointer
    // and so survives changes of position.
    const bool held_numbers = kept && !first && kept->numbers_held();
    std::vector<addclips::Named> named;
    std::size_t refs = 0;
    if (held_numbers) {
        refs = kept->rows(clips, other);
    } else {
        named = kept ? kept->named(*S, clips, other, first.has_value()) : addclips::read_named(*S, clips, other);
        refs = named.size();
    }
    // Rows found in the lanes are matched by the address of their run. With held numbers named is
    // empty, and so is this map; the row's number is then used as an index.
    std::unordered_map<const Raw*, const Clip*> by_raw;
    for (const auto& x : named) by_raw[x.run] = x.clip;

    // The entries point into clips, so clips must not grow or shrink from here on. New clips go
    // into fresh instead.
    Listing listing{S->b262a, {}};
    for (const auto& c : clips) listing.entries.push_back(&c);
    // One Draw serves the whole run, so the order of the calls decides which clip gets which id:
    // the right whole-file clip first, then the left and right clip of each part in turn. Changing
    // that order changes the ids written for the same input.
    addclips::Draw draw(*S, raw_in, wav, lane_name, parts, taken);
    if (first) draw.after_import(*first);
    // A deque keeps its elements at their addresses when it grows at the end. The listing, the
    // pairs and new_clips all hold pointers into it.
    std::deque<Clip> fresh;
    std::vector<const Clip*> new_clips;
    const Clip* whole[2] = {nullptr, nullptr};
    if (first) {
        // The import leaves one clip for the file, named after it without a channel suffix. It is
        // found by file number and name, then checked for the whole-file form, where head[4] is 0;
        // parts carry 8 there.
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < listing.entries.size(); ++i) {
            const Clip* c = listing.entries[i];
            if (c->fileno == fileno && c->name == base) at.push_back(i);
        }
        need(at.size() == 1 && listing.entries[at[0]]->head[4] == 0 &&
                 listing.entries[at[0]]->length == static_cast<std::uint64_t>(wav.samples),
             "addclip2 did not leave one whole-file clip named " + common::repr(base));
        // The left clip stays the same object in clips and keeps its ids. References already
        // resolved to it therefore remain right after it is renamed and moved in the list.
        Clip* left = const_cast<Clip*>(listing.entries[at[0]]);
        // The clip is taken out and put back because its new name can sort elsewhere. In a list
        // with Kick and Kick 2.L, renaming Kick to Kick.L moves it behind Kick 2.L, since a space
        // sorts before a dot. The part is moved out before its slot is erased, so the block itself
        // lives on.
        listing.entries.erase(listing.entries.begin() + static_cast<std::ptrdiff_t>(at[0]));
        ptxtree::Part left_part = std::move(S->b262a->edit()[at[0] + 1]);
        S->b262a->edit().erase(S->b262a->parts.begin() + static_cast<std::ptrdiff_t>(at[0] + 1));
        Clip& right = fresh.emplace_back();
        right.head = left->head;
        right.offset = left->offset;
        right.length = left->length;
        right.start = left->start;
        right.user = left->user;
        right.fileno = left->fileno;
        // The per-save id first: its search of IN needs no digest, which may still be being made.
        right.sync = draw.save_id();
        right.guid = draw.guid();
        // Copied before the left clip is renamed and while its channel is still 0, as set_channel
        // requires of the copy below. right.blk keeps pointing at the block after ownership passes
        // to the listing.
        addclip::BlockPtr rblk = regrow(*left->blk, right.guid, right.sync);
        right.blk = rblk.get();
        // The name exists twice, in the Clip and in its block. Both are changed before the
        // insertion, which chooses the place by the Clip's name.
        left->name = base + SUFFIX[0];
        right.name = base + SUFFIX[1];
        rename(*left->blk, left->name);
        rename(*right.blk, right.name);
        set_channel(*right.blk, 1);
        listing.insert(left, std::move(left_part));
        listing.insert(&right, ptxtree::Part(std::move(rblk)));
        // Only the right clip counts as new here. The left one's ids were drawn by the import and
        // are reported through log.first.
        new_clips.push_back(&right);
        added.emplace_back("0x2629 whole-file clip " + text_r(left->name), left->blk);
        added.emplace_back("0x2629 whole-file clip " + text_r(right.name), right.blk);
        changed.push_back("the whole-file clip addclip2 made is the left one, " + text_r(left->name) +
                          " on channel 0; a second, " + text_r(right.name) +
                          " on channel 1, is its copy with its own GUID and per-save id [SI]");
        whole[0] = left;
        whole[1] = &right;
    } else {
        // When the file is already held, its whole-file clips are recognised by what they cover:
        // head[4] 0, offset 0 and the full length of the WAV. Names are compared only afterwards,
        // so a pair that was renamed is refused instead of being doubled.
        std::vector<const Clip*> w;
        for (const Clip* c : listing.entries)
            if (c->fileno == fileno && c->head[4] == 0 && c->offset == 0 && c->length == static_cast<std::uint64_t>(wav.samples))
                w.push_back(c);
        // Sorting by the stored channel puts left before right regardless of the names.
        std::stable_sort(w.begin(), w.end(), [](const Clip* a, const Clip* b) { return channel(*a) < channel(*b); });
        // Each loop stops as soon as ok is false, so w[0] and w[1] are read only when there are
        // exactly two clips.
        bool ok = w.size() == 2;
        for (std::uint32_t ch = 0; ok && ch < 2; ++ch) ok = channel(*w[ch]) == ch;
        for (std::uint32_t ch = 0; ok && ch < 2; ++ch) ok = w[ch]->name == base + SUFFIX[ch];
        for (std::uint32_t ch = 0; ok && ch < 2; ++ch) ok = w[ch]->start == 0 && w[ch]->user == 0;
        need(ok, "the WAV's whole-file clips are not " + common::repr(base + SUFFIX[0]) + " on channel 0 and " +
                     common::repr(base + SUFFIX[1]) + " on channel 1: not taught");
        whole[0] = w[0];
        whole[1] = w[1];
    }

    // What the two lanes hold.
    std::vector<Block*> held[2];
    // A lane is accepted only as a name and count, plain rows and the end bytes. The rebuild below
    // writes just these pieces, so anything else in a lane would be lost.
    for (int ch = 0; ch < 2; ++ch) {
        Block* lane = lanes[static_cast<std::size_t>(ch)];
        // With no rows between them, the head and the end bytes form a single run. held[ch] then
        // stays empty.
        if (lane->parts.size() == 1) {
            need(raw_at(lane, 0, "0x1052")->data == mkstr(lane_name) + p32(0) + LANE_END,
                 "an empty 0x1052 of " + lane_b + " is not name, a count of 0, 01 00: not taught");
            continue;
        }
        // Clearing form also ends the loop, so nothing is collected after the first part that is
        // not a 0x1050.
        bool form = lane->parts.size() >= 2 && lane->parts.front().is_raw() && lane->parts.back().is_raw();
        for (std::size_t i = 1; form && i + 1 < lane->parts.size(); ++i) {
            const Block* g = lane->parts[i].block();
            form = g && g->ctype == 0x1050;
            if (form) held[ch].push_back(const_cast<Block*>(g));
        }
        need(form, "a 0x1052 of " + lane_b + " is not name and count, 0x1050s, a run");
        // The first and last part are runs, so the rows number two fewer than the parts. A lane of
        // three rows has five parts and must state a count of 3.
        need(lane->parts.front().raw()->data == mkstr(lane_name) + p32(static_cast<std::int64_t>(lane->parts.size() - 2)) &&
                 lane->parts.back().raw()->data == LANE_END,
             "a 0x1052 of " + lane_b + ": the count is not the number of 0x1050, or it does not end 01 00");
    }
    // Equal numbers let row i of one lane be paired with row i of the other. Whether the two
    // really match is tested row by row further down.
    need(held[0].size() == held[1].size(), "the two 0x1052 of " + lane_b + " do not hold the same number of clips");
    // Byte 6 must agree with whether the track's own lanes hold clips. The size test also covers
    // the later write to that byte. A playlist is left out because the 0x251a runs are taken from
    // the track.
    if (!playlist)
        for (const Raw* r : t->r251a)
            need(r->data.size() > 6 && r->data[6] == (held[0].empty() ? 0 : 1),
                 "the 0x251a of " + lane_b + " do not say whether it holds clips");
    std::vector<Span> spans;
    for (std::size_t i = 0; i < held[0].size(); ++i) {
        Span s{};
        std::uint64_t starts[2] = {0, 0};
        for (int ch = 0; ch < 2; ++ch) {
            Block* g = held[ch][i];
            // Rows with another tail are refused, as their fades or links to other playlists are
            // not followed by the renumbering and overlap rules used here.
            need(g->parts.back().raw()->data == addclips::PLAIN_TAIL,
                 [&] { return "track " + lane_b + " holds a fade or a clip of another playlist: not taught"; });
            const auto refs = blocks::kids(g, 0x104f);
            need(!refs.empty(), "a 0x1050 is not one 0x104f and a 3-byte run");
            const Raw* rr = raw_at(refs[0], 0, "0x104f");
            // In this 35-byte form the clip number is at 2 to 5 and the start at 7 to 14. The
            // fixed bytes around them, at 0, 1, 6 and 15, are tested before either field is
            // believed.
            need(rr->data.size() == 35 && rr->data[0] == 0 && rr->data[1] == 0 && rr->data[6] == 0 && rr->data[15] == 3,
                 [&] { return "track " + lane_b + " holds a clip that is not a plain one: not taught"; });
            // Stays null for a number past the end of the list or a run that was not resolved to a
            // clip, and both cases are refused below.
            const Clip* c = nullptr;
            if (held_numbers) {
                const std::uint32_t n = u32(rr->data, 2);
                if (n < clips.size()) c = &clips[n];
            } else if (const auto it = by_raw.find(rr); it != by_raw.end()) {
                c = it->second;
            }
            need(c != nullptr, [&] { return "track " + lane_b + " holds a row that names no clip of the list: not taught"; });
            const std::uint32_t plays = channel(*c);
            // This ties the order of the lanes to the channels: the first lane may hold only
            // channel 0 and the second only channel 1.
            need(plays == static_cast<std::uint32_t>(ch), [&] {
                return cfmt("a clip on channel %d of %s plays channel %u of its file: not taught", ch, lane_b.c_str(), plays);
            });
            s.pair[ch] = c;
            s.rows[ch] = g;
            starts[ch] = addclip::u64(rr->data, 7);
        }
        // A Span has one start and one end for both channels, so the two rows have to agree on
        // everything these are derived from.
        need(starts[0] == starts[1] && s.pair[0]->length == s.pair[1]->length && s.pair[0]->played == s.pair[1]->played,
             [&] { return "the two 0x1052 of " + lane_b + " do not hold the same starts and lengths"; });
        // The overlap test needs an end, and a played length of zero or less gives none.
        need(!s.pair[0]->played || *s.pair[0]->played > 0,
             [&] { return "track " + lane_b + " holds a stretched clip whose map is not two places in samples: not taught"; });
        // Tested before the conversion to a signed number, which would turn a larger start
        // negative.
        need(starts[0] <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()),
             [&] { return "track " + lane_b + " holds a clip that ends beyond 2^63 samples: not taught"; });
        s.start = static_cast<std::int64_t>(starts[0]);
        const Clip* c = s.pair[0];
        // A stretched clip occupies its played length on the track, not the length it takes from
        // the file. A clip of 48000 frames played over 96000 and starting at 1000 ends at 97000.
        s.end = span_end(s.start, c->played && *c->played ? static_cast<std::uint64_t>(*c->played) : c->length, lane_b);
        spans.push_back(s);
    }

    // The requested parts, found or made as pairs.
    std::vector<std::string> said;
    // Stretch, inner nodes and pitch are looked up by the part's name, without channel suffix, so
    // both channels get the same values. A name not registered means no stretch, no nodes and a
    // pitch of 0.
    for (const auto& p : parts) {
        const auto st = reg.stretch.find(p.name);
        const std::optional<std::int64_t> played = st == reg.stretch.end() ? std::nullopt : std::optional(st->second);
        const auto in = reg.inner.find(p.name);
        const addclips::Nodes inner = in == reg.inner.end() ? addclips::Nodes{} : in->second;
        const auto pi = reg.pitch.find(p.name);
        const std::pair<std::int64_t, std::int64_t> pitch = pi == reg.pitch.end() ? std::make_pair(0L, 0L) : pi->second;
        const Clip* pair[2] = {nullptr, nullptr};
        // A part that carries the file's own name stands for the existing whole-file pair; no clip
        // is made for it, only placements.
        if (p.name == base) {
            pair[0] = whole[0];
            pair[1] = whole[1];
            said.push_back(text_r(p.name) + " is the whole-file clip");
            need(!played || *played == 0, "the whole-file clip cannot be the stretched one");
        } else {
            // Each channel is looked up on its own, so one clip of a pair can be found while the
            // other is made. The search also covers clips added by earlier passes of the outer
            // loop.
            for (std::uint32_t ch = 0; ch < 2; ++ch) {
                const Bytes name = p.name + SUFFIX[ch];
                const Clip* got = nullptr;
                for (const Clip* c : listing.entries)
                    if (c->name == name) {
                        got = c;
                        break;
                    }
                if (got) {
                    const auto has = setelastic::read_pitch(*got->blk);
                    // A clip without pitch is read as 0 and 0.0, so that it compares equal to a
                    // request that names none.
                    const std::pair<std::int64_t, double> hp =
                        has ? std::make_pair<std::int64_t, double>(has->first, has->second)
                            : std::make_pair<std::int64_t, double>(0, 0.0);
                    // A name can stand in the list only once, so a clip already bearing it is
                    // reused only if file, form, range, channel, stretch, nodes and pitch all
                    // agree. Any difference is a refusal, never a change to the clip that is
                    // there.
                    const bool same = got->fileno == fileno && got->head[4] == 8 &&
                                      got->offset == static_cast<std::uint64_t>(p.start) &&
                                      got->length == static_cast<std::uint64_t>(p.length) && channel(*got) == ch &&
                                      got->played == played && got->inner == inner &&
                                      hp == std::make_pair(pitch.first, static_cast<double>(pitch.second));
                    need(same, "the clip list already holds a clip named " + text_r(name) + " that is not this part");
                    said.push_back(text_r(name) + " is in the clip list already");
                    pair[ch] = got;
                    continue;
                }
                Clip& n = fresh.emplace_back();
                n.name = name;
                // For a new part the offset in the file, the start and the user value are all the
                // requested start.
                n.offset = n.start = n.user = static_cast<std::uint64_t>(p.start);
                n.length = static_cast<std::uint64_t>(p.length);
                n.fileno = fileno;
                // The per-save id is drawn before the GUID, in the same order as for the
                // whole-file clip.
                n.sync = draw.save_id();
                n.guid = draw.guid();
                const auto s0 = static_cast<std::uint64_t>(p.start), l = static_cast<std::uint64_t>(p.length);
                // Only the first five bytes of the point record are kept, which is as far as the
                // tests on head[4] reach.
                n.head = addclips::mk_point(autoclip, s0, l, s0, s0).substr(0, 5);
                addclip::BlockPtr blk = addclips::make_part(name, s0, l, fileno, n.guid, n.sync, autoclip);
                // set_channel accepts only a block still on channel 0, so the left clip needs no
                // call and the right one gets exactly one.
                if (ch == 1) set_channel(*blk, 1);
                n.played = played;
                n.inner = inner;
                // A played length of 0 is treated as no stretch, and pitch is written only on a
                // clip that is stretched.
                if (played && *played != 0) {
                    setelastic::stretch(*blk, p.start, p.length, *played, inner);
                    if (pi != reg.pitch.end()) setelastic::set_pitch(*blk, pitch.first, pitch.second);
                }
                // The plain pointer is taken before ownership passes to the listing in the next
                // statement.
                n.blk = blk.get();
                listing.insert(&n, ptxtree::Part(std::move(blk)));
                new_clips.push_back(&n);
                added.emplace_back("0x2629 part " + text_r(name), n.blk);
                pair[ch] = &n;
            }
        }
        // The same rule as for held rows: a stretched part takes up its played length on the
        // track. A part without positions adds no span and ends up in the clip list only.
        const std::uint64_t len = played && *played != 0 ? static_cast<std::uint64_t>(*played) : static_cast<std::uint64_t>(p.length);
        for (std::int64_t pos : p.positions)
            spans.push_back(Span{pos, span_end(pos, len, lane_b), {pair[0], pair[1]}, {nullptr, nullptr}});
    }

    // The count, and every clip reference brought to its clip's new place.
    const addclips::Places places(clips, listing.entries);
    // The list is final from here on. Another insertion would shift the places this returns and
    // make the numbers written below wrong.
    auto place_of = [&](const Clip* c) { return places.of(c); };
    S->c262a->edit() = p32(static_cast<std::int64_t>(listing.entries.size()));
    {
        std::string mine;
        for (std::size_t i = 0; i < listing.entries.size(); ++i)
            if (listing.entries[i]->fileno == fileno)
                mine += (mine.empty() ? "" : ", ") + cfmt("%zu ", i) + common::utf8_lenient(listing.entries[i]->name);
        // clips was read after the import and already includes the clip it made, so one is taken
        // off to give the number in the input.
        changed.push_back(cfmt("0x262a: %zu clips in IN, %zu in OUT: ", clips.size() - (first ? 1 : 0),
                               listing.entries.size()) + mine);
    }
    for (auto& s : said) changed.push_back(std::move(s));
    // With held numbers the Kept rewrites the references itself and named is empty, so the loop
    // below does nothing. Otherwise the loop does the whole job.
    long moved = held_numbers ? kept->renumber(places) : 0;
    for (std::size_t i = 0; i < named.size(); ++i) {
        const addclips::Named& x = named[i];
        const std::size_t to = place_of(x.clip);
        // Only references whose clip really moved are edited. If two new names sort before clip 5,
        // its references change from 5 to 7, while those to clips ahead of the new names stay as
        // they are.
        if (to != x.n) {
            x.run->edit() = x.run->data.substr(0, 2) + p32(static_cast<std::int64_t>(to)) + x.run->data.substr(6);
            if (kept) kept->numbered(i, static_cast<std::uint32_t>(to));
            ++moved;
        }
    }
    if (refs > 0 || other > 0)
        changed.push_back(cfmt("0x104f clip numbers already in IN: %ld moved, %ld left, %ld of other lists left", moved,
                               static_cast<long>(refs) - moved, other));

    // Overlaps, then both lanes in the order of the starts.
    std::stable_sort(spans.begin(), spans.end(),
                     [](const Span& a, const Span& b) { return std::tie(a.start, a.end) < std::tie(b.start, b.end); });
    // In sorted order it is enough to compare neighbours: if each span ends by the start of the
    // next, no two can overlap. A clip may begin exactly where the one before it ends. Held rows
    // are compared with each other as well.
    for (std::size_t k = 0; k + 1 < spans.size(); ++k) {
        const Span &a = spans[k], &b = spans[k + 1];
        need(a.end <= b.start, [&] {
            return cfmt("clips would overlap on %s (%lld..%lld and %lld..%lld): not taught", lane_t.c_str(),
                        static_cast<long long>(a.start), static_cast<long long>(a.end), static_cast<long long>(b.start),
                        static_cast<long long>(b.end));
        });
    }
    // When the request only adds clips to the list, the lanes need no rebuild. Renumbering has
    // already changed their references where that was due.
    const bool any_new = std::any_of(spans.begin(), spans.end(), [](const Span& s) { return s.rows[0] == nullptr; });
    if (any_new) {
        std::vector<const Block*> added_rows[2];
        for (int ch = 0; ch < 2; ++ch) {
            Block* lane = lanes[static_cast<std::size_t>(ch)];
            // The old parts are moved out and found again by address, because sorting may have put
            // new rows between the held ones. Held rows return as the same blocks, with all their
            // content; the old head and end runs are dropped and written anew.
            ptxtree::Parts old = std::move(lane->edit());
            std::unordered_map<const void*, std::size_t> old_at;
            for (std::size_t i = 0; i < old.size(); ++i) old_at[old[i].node()] = i;
            ptxtree::Parts now;
            // The count covers held and new rows together: two held and one new give 3.
            now.push_back(ptxtree::make_raw(-1, mkstr(lane_name) + p32(static_cast<std::int64_t>(spans.size()))));
            for (const Span& s : spans) {
                if (s.rows[0]) {
                    now.push_back(std::move(old[old_at.at(s.rows[ch])]));
                    continue;
                }
                const Clip* c = s.pair[ch];
                // The row is built with the clip's final number, so it needs no renumbering
                // afterwards.
                ptxtree::Part g =
                    addclips::make_place(tree, static_cast<std::uint64_t>(s.start), static_cast<std::uint32_t>(place_of(c)));
                added_rows[ch].push_back(g.block());
                // The block is logged even when its label is left empty, because the block count
                // and the written places are worked out from this list.
                added.emplace_back(log.worded ? "0x1050 " + text_r(c->name) + " at " +
                                                    std::to_string(static_cast<long long>(s.start))
                                              : std::string(),
                                   g.block());
                now.emplace_back(std::move(g));
            }
            now.push_back(ptxtree::make_raw(-1, LANE_END));
            lane->edit() = std::move(now);
            // The Kept is told of the new rows only, lane by lane, once the lane has its final
            // parts.
            if (kept) {
                std::vector<const Block*> fresh_rows;
                for (const Block* g : added_rows[ch]) fresh_rows.push_back(g);
                kept->rows_added(addclip::Lane{lane, lane_name}, fresh_rows);
            }
        }
        if (log.worded) {
            std::string items;
            for (std::size_t k = 0; k < spans.size(); ++k) {
                const Span& s = spans[k];
                const std::string left = common::utf8_lenient(s.pair[0]->name);
                if (k) items += "; ";
                if (!s.rows[0]) items += '+';
                items += std::to_string(static_cast<long long>(s.start));
                items += ' ';
                // The last two characters, where the channel suffix stands, are cut, so the pair
                // Kick.L and Kick.R is listed once as Kick. A plus sign in front marks a placement
                // made by this run.
                items.append(left, 0, left.size() >= 2 ? left.size() - 2 : left.size());
                items += " (clips ";
                items += std::to_string(place_of(s.pair[0]));
                items += " and ";
                items += std::to_string(place_of(s.pair[1]));
                items += ')';
            }
            changed.push_back(cfmt("both 0x1052 of %s: count %zu -> %zu, in the order of their start: ", lane_t.c_str(),
                                   held[0].size(), spans.size()) +
                              items);
        }
        // The byte changes only when the track's own lanes were empty and have now received their
        // first clip. The earlier test has already shown that it exists and was 0.
        if (!playlist && held[0].empty()) {
            for (Raw* x : t->r251a) x->edit()[6] = 1;
            changed.push_back("0x251a of " + lane_t + ", both sets: byte 6 of the last run 0 -> 1");
        }
    }

    // The lanes' parts may have been replaced, so the kept session reads both again before a later
    // run uses it.
    if (kept)
        for (Block* lane : lanes) S->reread(lane);
    log.added = std::move(added);
    log.changed = std::move(changed);
    log.first = std::move(first);
    log.fileno = fileno;
    log.new_clips.clear();
    // The Clip objects are copied because those in fresh end with this function.
    for (const Clip* c : new_clips) log.new_clips.push_back(*c);
    log.placed.clear();
    log.placed.reserve(spans.size());
    // Held placements are recorded along with the new ones, in lane order, since the read-back
    // compares each lane from its first row to its last.
    for (const Span& s : spans)
        log.placed.push_back(Placed{s.pair[0]->name, s.pair[1]->name, s.pair[0]->offset, s.pair[0]->length, s.start,
                                    s.pair[0]->fileno.value_or(0)});
    log.listing.clear();
    for (const Clip* c : listing.entries) log.listing.push_back(c->name);
    log.left_guid = whole[0]->guid;
    // Nested blocks are counted through blocks_of. The total is later compared with the tree's own
    // count, so a block added but not logged would fail that check.
    log.blocks_added = 0;
    for (const auto& [label, b] : log.added) log.blocks_added += addclips::blocks_of(b);
}

// ---- read-back ------------------------------------------------------------------------------------

std::pair<std::vector<std::vector<BackRow>>, std::vector<BackClip>> read_back(const Tree& tree2, BytesView track) {
    // Reads the tree without the Sess or the log, so that the checks do not rest on what the edit
    // believed. Clips are kept in list order, which lets a row's number serve directly as an
    // index. Malformed input throws, and reread turns that into a failed check.
    std::vector<BackClip> clips;
    const Block* b262a = blocks::one_top(tree2, 0x262a);
    for (const Block* e : blocks::kids(b262a, 0x2629)) {
        if (e->parts.size() < 2) throw std::out_of_range("a 0x2629 has no part after its 0x2628");
        const Block* h = e->parts[0].block();
        if (!h) throw common::Fault("a 0x2629 does not start with a block");
        const auto runs = clipsurvey::raws(h);
        if (runs.empty()) throw std::out_of_range("a 0x2628 holds no raw run");
        const auto& d = runs[0]->data;
        auto [name, p] = clipsurvey::pstr(d, 0);
        if (p + 4 > d.size()) throw std::out_of_range("a clip record ends inside the four bytes after its name");
        // The point record starts right after the name; its first two values are the clip's offset
        // in the file and its length.
        const clipsurvey::ThreePoint tp = clipsurvey::three_point(d, p);
        const Raw* after = e->parts[1].raw();
        if (!after) throw common::Fault("a 0x2629's part after its 0x2628 is not a raw run");
        // The run after the 0x2628 gives the file number in its first four bytes and the channel
        // in the next four.
        clips.push_back(BackClip{std::move(name), tp.values[0], tp.values[1], u32(after->data, 0), u32(after->data, 4)});
    }
    std::vector<std::vector<BackRow>> out;
    const Block* b1054 = blocks::one_top(tree2, 0x1054);
    for (const Block* l : blocks::kids(b1054, 0x1052)) {
        // Lanes of other names are skipped and the rest keep their order, so the first entry of
        // the result is the left channel.
        if (pstr(raw_at(l, 0, "0x1052")->data, 0).first != track) continue;
        std::vector<BackRow> rows;
        for (const Block* g : blocks::kids(l, 0x1050)) {
            const auto refs = blocks::kids(g, 0x104f);
            if (refs.empty()) throw std::out_of_range("a 0x1050 without a 0x104f");
            const auto& r = raw_at(refs[0], 0, "0x104f")->data;
            // at throws for a number beyond the clip list, so a wrong reference ends as a failed
            // check and not as a read outside the vector.
            const BackClip& c = clips.at(u32(r, 2));
            rows.push_back(BackRow{c.name, c.offset, c.length, addclip::u64(r, 7), c.fileno, c.channel});
        }
        out.push_back(std::move(rows));
    }
    return {std::move(out), std::move(clips)};
}

// ---- the tool ------------------------------------------------------------------------------------

namespace {

using Check = std::pair<std::string, bool>;

const char* const USAGE =
    "usage: addstereo IN.zud OUT.zud AUDIO.wav TRACK PART [PART ...] [--auto] [--manifest FILE]\n"
    "       [--playlist NAME] [--offline CHANNELS,RATE,BITS,FRAMES] [--seed DIGEST] [--whole-name NAME]\n"
    "PART = NAME=START+LENGTH[@POSITION[,POSITION...]]\n"
    "\n"
    "IN is a session that holds a stereo audio track named TRACK (this tool does not make the\n"
    "track). AUDIO is a 24-bit stereo WAV at the session's rate, where it lies and stays. START,\n"
    "LENGTH and POSITION count sample frames. Each PART becomes two clips, NAME.L on channel 0\n"
    "and NAME.R on channel 1, put at each POSITION on the track's two lanes (no position: in the\n"
    "clip list only). A PART whose NAME is the file's own name without its extension is the\n"
    "whole-file clip and must be given as 0+the file's length; --whole-name gives the whole-file\n"
    "clip another name than the file's (as where the session holds another file of that name).\n"
    "--playlist puts the clips on the track's alternate playlist NAME; --auto writes new parts\n"
    "as the clips Pro Tools makes by itself when a clip on a track is trimmed. The new ids are\n"
    "drawn from IN's digest, or from DIGEST (64 hexadecimal digits) where --seed gives one.\n"
    "Words after -- are never options.\n";

// The options of this tool beside --manifest; `rest` is the command line without them (and
// without their values), for the frame's own reading of the words.
struct Options {
    // An empty value is treated like no value at all: the WAV is then read from its path.
    std::optional<std::string> offline;
    std::optional<std::string> seed;
    // Replaces the WAV's stem, and with it the name a PART must have to mean the whole-file clip.
    std::optional<std::string> whole;
    std::optional<Bytes> playlist;
    bool autoclip = false;
    std::vector<std::string> rest;
};

// The first word is never taken as an option. A second --offline, --playlist, --seed or
// --whole-name finds its slot filled and goes into rest, so the first one counts and the frame's
// parser sees the repeat.
Options read_options(const std::vector<std::string>& argv) {
    Options o;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string& w = argv[i];
        // The marker is copied along with what follows, so the frame's parser also knows that the
        // remaining words are not options.
        if (w == "--") {
            o.rest.insert(o.rest.end(), argv.begin() + static_cast<std::ptrdiff_t>(i), argv.end());
            break;
        }
        if (i > 0 && w == "--auto") o.autoclip = true;
        std::optional<std::string>* slot = nullptr;
        // Takes the value first as plain text, so that its UTF-8 form can be tested before it
        // becomes the Bytes in Options.
        std::optional<std::string> playlist;
        if (i > 0 && w == "--offline" && !o.offline) slot = &o.offline;
        if (i > 0 && w == "--playlist" && !o.playlist) slot = &playlist;
        if (i > 0 && w == "--seed" && !o.seed) slot = &o.seed;
        if (i > 0 && w == "--whole-name" && !o.whole) slot = &o.whole;
        if (!slot) {
            o.rest.push_back(w);
            continue;
        }
        // The next word is taken as the value whatever it looks like; only the end of the command
        // line is an error.
        if (i + 1 >= argv.size()) throw std::invalid_argument(w + " wants a value");
        *slot = argv[++i];
        if (playlist) {
            if (!common::is_valid_utf8(*playlist)) throw std::invalid_argument("--playlist: the name is not UTF-8");
            o.playlist = *playlist;
        }
    }
    return o;
}

// What one run read and did, for its checks and its manifest.
struct Run {
    Options opt;
    // Filled by add, which appends to it, so a Run serves for one add.
    std::vector<PartSpec> parts;
    // Empty until add has opened the audio; the manifest reads it without a test and so needs add
    // to have run.
    std::optional<addclip::Wav> wav;
    RunLog log;

    // The lane to read back: the playlist if one was named, else the track's own.
    Bytes lane(const std::vector<std::string>& pos) const { return opt.playlist ? *opt.playlist : Bytes(pos[3]); }

    // The PARTs and the audio file read, and the clips added to the tree; their ids drawn from
    // the seed given, else from raw's digest.
    void add(Tree& tree, BytesView plain, const common::DigestOf& raw, const std::vector<std::string>& pos,
             addclips::Kept* kept = nullptr) {
        const std::string& track_text = pos[3];
        need(common::is_valid_utf8(track_text), "the track's name is not UTF-8: " + common::repr_text(track_text));
        addclips::Registries reg;
        // The words before are IN, OUT, the audio and the track, so the PARTs start at index 4.
        // parse_part also fills reg, which add_stereo later looks up by part name.
        for (auto p = pos.begin() + 4; p != pos.end(); ++p) {
            need(common::is_valid_utf8(*p), "a PART is not UTF-8: " + common::repr_text(*p));
            parts.push_back(addclips::parse_part(*p, reg));
        }
        if (opt.offline && !opt.offline->empty()) wav.emplace(stereo_offline(pos[2], *opt.offline));
        else wav.emplace(stereo_wav(pos[2]));
        // Set before add_stereo, which takes the names of the whole-file clips from the stem.
        if (opt.whole) wav->stem = addclip::whole_name(*opt.whole);
        // A seed replaces the digest of the input as the source of the ids, so the same seed can
        // be used to repeat them.
        const std::optional<common::DigestOf> seed = addclip::seed_digest(opt.seed);
        add_stereo(tree, plain, seed ? *seed : raw, *wav, track_text, parts, reg, opt.autoclip, log, opt.playlist, kept);
    }

    // The checks of this tool after the container's: each channel's lane and the clip list
    // read afresh, and the new ids.
    void recheck(const Tree& t2, BytesView plain2, const std::string& track_text, const Bytes& lane,
                 std::vector<Check>& checks) const {
        // The search for ids runs over plain2, so this must be called on the written bytes. reread
        // needs only the tree.
        reread(t2, track_text, lane, checks);
        const std::vector<Bytes> ids = new_ids();
        const auto at = addclips::occurrences(plain2, ids);
        bool ok = true;
        // new_ids gives a GUID and a save id by turns, hence the step of 2. A GUID has to be found
        // twice and a save id once, the places in which regrow puts them.
        for (std::size_t k = 0; k < ids.size(); k += 2)
            ok = ok && addclips::apart(at[k], ids[k].size()) == 2 && addclips::apart(at[k + 1], ids[k + 1].size()) == 1;
        checks.emplace_back(IDS_TEXT, ok);
    }

    // Each new clip's GUID, then its per-save id.
    std::vector<Bytes> new_ids() const {
        std::vector<Bytes> ids;
        for (const auto& c : log.new_clips) {
            ids.push_back(c.guid);
            ids.push_back(c.sync);
        }
        return ids;
    }

    // Each channel's lane and the clip list read from t2.
    void reread(const Tree& t2, const std::string& track_text, const Bytes& lane, std::vector<Check>& checks) const {
        // Errors from reading become a failed check with their text, so they appear in the list
        // beside the other checks instead of ending the run here.
        try {
            auto [got, clips2] = read_back(t2, lane);
            for (std::uint32_t ch = 0; ch < 2; ++ch) {
                const std::vector<BackRow> none;
                // If fewer than two lanes of the name exist, the empty list stands in and the
                // check fails without indexing past the end.
                const std::vector<BackRow>& rows = got.size() > ch ? got[ch] : none;
                // The equal sizes are what permits reading log.placed[k] for each row below.
                bool ok = got.size() > ch && rows.size() == log.placed.size();
                for (std::size_t k = 0; ok && k < rows.size(); ++k) {
                    const Placed& w = log.placed[k];
                    const BackRow& r = rows[k];
                    // The sign of w.start is tested before the conversion, since a negative value
                    // would wrap to a large one.
                    ok = r.name == (ch ? w.right : w.left) && r.offset == w.offset && r.length == w.length &&
                         w.start >= 0 && r.start == static_cast<std::uint64_t>(w.start) && r.fileno == w.fileno &&
                         r.channel == ch;
                }
                // The rows are listed where the log is worded, or where they fail: a run on a held
                // session reads a check's words only then.
                std::string text;
                for (std::size_t k = 0; (log.worded || !ok) && k < rows.size(); ++k) {
                    if (k) text += "; ";
                    text += common::latin1(rows[k].name);
                    text += ' ';
                    text += clipsurvey::dec(rows[k].offset);
                    text += '+';
                    text += clipsurvey::dec(rows[k].length);
                    text += " at ";
                    text += std::to_string(static_cast<unsigned long long>(rows[k].start));
                }
                checks.emplace_back(cfmt("OUT, read afresh: channel %u of %s holds %zu clip(s), each the clip asked for "
                                         "(of file %u) or one the track held, of channel %u of its file, at its start: ",
                                         ch, common::repr_text(track_text).c_str(), rows.size(), log.fileno, ch) + text,
                                    ok);
            }
            std::vector<Bytes> names;
            for (const auto& c : clips2) names.push_back(c.name);
            checks.emplace_back(cfmt("OUT's clip list is the %zu names planned, in byte order", log.listing.size()),
                                names == log.listing && std::is_sorted(log.listing.begin(), log.listing.end()));
        } catch (const Refuse& e) {
            checks.emplace_back(std::string("re-read failed: ") + e.what(), false);
        } catch (const std::out_of_range& e) {
            checks.emplace_back(std::string("re-read failed: ") + e.what(), false);
        } catch (const common::Fault& e) {
            checks.emplace_back(std::string("re-read failed: ") + e.what(), false);
        }
    }

    // Used both by recheck and by the check handed to the Kept in a batch, so that a failure reads
    // the same either way.
    static constexpr const char* IDS_TEXT = "each clip this tool made holds its GUID twice and its per-save id once";

    // The manifest's lines before its checks.
    std::vector<std::string> manifest(const tool_frame::In& in, const tool_frame::Back& back,
                                      const std::vector<std::string>& pos) const {
        // Builds its text from what add left in wav, parts and log, and from the read-back, so it
        // comes last in a run.
        std::vector<std::string> m{"sorvant spike, sixth rung: clips of one stereo audio file on a stereo track, by writing the file",
                                   "NOT opened in Pro Tools by this tool. Checked by re-parsing only.", ""};
        for (auto& l : tool_frame::source_lines(pos[0], in)) m.push_back(std::move(l));
        for (auto& l : tool_frame::written_lines(pos[1], back)) m.push_back(std::move(l));
        m.push_back("");
        m.push_back("THE AUDIO (read, not changed)");
        m.push_back("  " + wav->path);
        std::string chunks;
        for (std::size_t k = 0; k < wav->chunks.size(); ++k) chunks += (k ? " " : "") + wav->chunks[k];
        m.push_back(cfmt("  %lld Hz, %d bit, %d channels in one file, %lld sample frames; first sample at byte %lld; chunks: ",
                         static_cast<long long>(wav->rate), wav->bits, wav->channels, static_cast<long long>(wav->samples),
                         static_cast<long long>(wav->data_at)) + chunks);
        m.push_back("");
        m.push_back("ASKED FOR, on stereo track " + common::repr_text(pos[3]) + " (new parts written as " +
                    (opt.autoclip ? "clips Pro Tools trimmed by itself, H0 = 1" : "clips made on request, H0 = 0") + ")");
        for (auto& l : addclips::asked_lines(parts, "sample frames")) m.push_back(std::move(l));
        m.push_back("");
        m.push_back("ADDED");
        for (auto& l : tool_frame::added_lines(log.added, back.place, 42)) m.push_back(std::move(l));
        m.push_back("");
        m.push_back("CHANGED IN PLACE");
        for (const auto& c : log.changed) m.push_back("  " + c);
        m.push_back("");
        for (auto& l : addclips::invented_lines(log.first, log.new_clips, "the left whole-file clip's")) m.push_back(std::move(l));
        m.push_back("");
        m.push_back("NOT WRITTEN: the selection Pro Tools leaves on a clip it has just placed, and the 0x2038 of the strip's 0x2015");
        m.push_back("");
        m.push_back("RECOMPUTED BY THE TREE");
        std::size_t sizes = 0;
        for (const auto& f : back.findings) {
            // A finding labelled with a number is a block's size; the pointer carries a text label
            // and gets a line of its own below.
            if (std::holds_alternative<int>(f.label)) ++sizes;
        }
        m.push_back(cfmt("  %zu block size(s) of blocks that enclose a change", sizes));
        for (const auto& f : back.findings)
            if (!std::holds_alternative<int>(f.label) && std::get<std::string>(f.label) == "pointer")
                m.push_back(cfmt("  the pointer at 0x1b to the last top-level block: 0x%08llx -> 0x%08llx",
                                 static_cast<unsigned long long>(f.stored), static_cast<unsigned long long>(f.derived)));
        m.push_back(cfmt("  every offset in the index (%zu), from where each named block now sits",
                         back.tree2->index ? back.tree2->index->size() : 0));
        m.push_back("  NOT recomputed: the xor value (IN's is kept), the save ids and file name in 0x2067");
        return m;
    }
};

}  // namespace

namespace {

// Runs one command on a session in memory. The edit and the check of the tree are common to both
// ways; then a batch hands the remaining checks to the Kept, while a single run rewrites the
// session and checks it at once. The first failed check is a refusal.
void run_kept(const std::vector<std::string>& argv, ptxtree::Held& s, addclips::Kept* kept) {
    Run run;
    run.opt = read_options(argv);
    const std::optional<tool_frame::Args> args = tool_frame::parse_args(run.opt.rest);
    need(args && args->pos.size() >= 5, "addstereo: fewer than five words after the options");
    const std::vector<std::string>& pos = args->pos;
    Tree& tree = *s.tree;
    // Switches off the row labels and listings, which only a reader of the manifest needs; the
    // blocks themselves are still logged.
    run.log.worded = false;
    // A tree that runs before this one have edited and not written is theirs: its written form is
    // checked once written.
    const bool batched = kept && kept->batching();
    // Skipped only in a batch with edits still unwritten, when the tree no longer matches the
    // bytes it was read from.
    if (!batched || !kept->unwritten()) {
        need(tree.index && tree.tail_ptr && !tree.big_endian,
             "the pointer or the offset index of IN is not usable (" + tree.index_error.value_or("None") + ")");
        need(blocks::index_round_trips(tree), "IN does not round-trip through the index model");
    }
    // Taken before the edit, as the base for comparing the block count afterwards.
    const int blocks_in = tree.nblocks;
    if (kept) kept->sess(s);
    // With a seed given, the held session's digest is not asked for.
    run.add(tree, s.plain, run.opt.seed ? common::DigestOf(BytesView()) : s.digest(), pos, kept);
    std::vector<const Block*> added;
    for (const auto& [label, b] : run.log.added) added.push_back(b);
    if (kept) kept->added(run.log.first, run.log.new_clips, added);
    // Nothing is written yet in a batch, so only the tree can be read back here. The checks on
    // block counts, added blocks and ids are passed on as a Due.
    if (batched) {
        std::vector<Check> checks;
        run.reread(tree, pos[3], run.lane(pos), checks);
        for (const auto& [text, ok] : checks) need(ok, "FAIL  " + text);
        addclips::Kept::Due due{blocks_in, run.log.blocks_added, added, {}, run.new_ids(), {}, Run::IDS_TEXT};
        for (BytesView b : kept->written()) due.sizes.push_back(b.size());
        // s.plain still holds the bytes from before the write, so this records what was found of
        // each id at that stage.
        for (const Bytes& v : due.ids) due.held_before.push_back(kept->read().ids->occurs(s.plain, v, false));
        kept->due(std::move(due));
        return;
    }
    // The checks after this read s.plain and s.tree as rewrite leaves them, so they judge the new
    // bytes and not the edited tree.
    const ptxtree::Rewritten w = ptxtree::rewrite(s, nullptr, added);
    std::vector<Check> checks{
        {cfmt("blocks: %d in IN + %ld added = %d in OUT", blocks_in, run.log.blocks_added, s.tree->nblocks),
         s.tree->nblocks == blocks_in + run.log.blocks_added},
        // A settled tree holds the added blocks themselves at their places, and its copy holds them
        // at the same places.
        {"each added block starts where the plan put it", w.settled || w.copied || addclips::starts_at(*s.tree, w.at)}};
    // Run only after rewrite, because the new ids are searched for in s.plain.
    run.recheck(*s.tree, s.plain, pos[3], run.lane(pos), checks);
    for (const auto& [text, ok] : checks) need(ok, "FAIL  " + text);
}

}  // namespace

// Without a Kept the command parses the session itself and writes and checks its result before
// returning.
void run_held(const std::vector<std::string>& argv, ptxtree::Held& s) { run_kept(argv, s, nullptr); }

void run_held(const std::vector<std::string>& argv, ptxtree::Held& s, addclips::Kept& kept) {
    kept.around(s, [&] { run_kept(argv, s, &kept); });
}

// The three callbacks share one Run by reference; it lives until tool_frame::run returns. edit
// fills the log and the audio that recheck and manifest read, so it has to be called before them.
int main(const std::vector<std::string>& argv) {
    Run run;
    run.opt = read_options(argv);
    tool_frame::Tool tool;
    tool.usage = USAGE;
    // IN, OUT, the audio, the track and one PART are required; more allows further PARTs after
    // them.
    tool.positionals = 5;
    tool.more = true;
    tool.inputs = [](const std::vector<std::string>& pos) { return std::vector<std::string>{pos[2]}; };
    tool.edit = [&run](tool_frame::In& in, const std::vector<std::string>& pos) {
        run.add(*in.tree, in.plain, in.raw, pos);
        return std::make_pair(run.log.added, static_cast<int>(run.log.blocks_added));
    };
    tool.recheck = [&run](const tool_frame::In&, const tool_frame::Back& back, const std::vector<std::string>& pos,
                          std::vector<Check>& checks) { run.recheck(*back.tree2, back.plain2, pos[3], run.lane(pos), checks); };
    tool.manifest = [&run](const tool_frame::In& in, const tool_frame::Back& back, const std::vector<std::string>& pos) {
        return run.manifest(in, back, pos);
    };
    return tool_frame::run(tool, run.opt.rest, std::cout);
}

}  // namespace addstereo
