// The session's track lists and what a new last track changes in them.
#include "sorvant/session/tracklists.hpp"

#include "common/text.hpp"
#include "container/blocks.hpp"
#include "container/blocks_names.hpp"
#include "container/blocks_session.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/session/trackrows.hpp"

namespace tracklists {

// Only the name is shortened, never the tail: with the 4-byte tail " Aux" the name keeps at most
// 251 bytes. The comparison stops the unsigned subtraction from wrapping when the tail is 255
// bytes or longer; the name is then cut to nothing.
std::string held_name(const std::string& name, const std::string& tail) {
    return common::cut_bytes(name, tail.size() < NAME_BYTES ? NAME_BYTES - tail.size() : 0) + tail;
}

using namespace blocks::names;

// The keys are the kind numbers of the name-list rows. This table and the two below must hold the
// same keys, because Kinds::knows looks only at the strip table and the readers then call at() on
// the others.
const std::map<unsigned, int> STRIP_OF = {{0, 0x261c}, {2, 0x261e}, {5, 0x261d}, {1, 0x2620}, {7, 0x2621}};
const std::map<unsigned, std::string> KIND_NAME = {{0, "audio"}, {2, "aux"}, {5, "master"}, {1, "MIDI"}, {7, "instrument"}};
// Ranks may repeat but not fall from one track to the next. Kinds 0, 2, 5, 7, 1 rank 0, 1, 2, 3, 3
// and pass, so MIDI and instrument tracks may mix; kind 2 followed by kind 0 is refused.
const std::map<unsigned, int> ORDER = {{0, 0}, {2, 1}, {5, 2}, {1, 3}, {7, 3}};

const std::vector<int> LIST_BLOCKS = {0x2519, 0x2107, 0x2624, 0x202b, 0x2587, 0x1058};

// Works on a copy, so the shared tables stay as they are. Setting all three entries together keeps
// the at() lookups valid for every kind that knows() accepts; a kind already present is
// overwritten.
Kinds Kinds::with(unsigned kind, int strip, const std::string& word, int rank) const {
    Kinds k = *this;
    k.strip_of[kind] = strip;
    k.kind_name[kind] = word;
    k.order[kind] = rank;
    return k;
}

// The name list is read first because each later list is checked against its tracks by position.
// Blocks and runs are kept as pointers into the tree, which must outlive this object; the kinds
// are copied, so the default argument may be a temporary.
Lists::Lists(Tree& tree_, BytesView plain_, const Kinds& kinds_, bool any_order)
    : tree(tree_), plain(plain_), kinds(kinds_) {
    blocks::NameList list = blocks::read_name_list_or_none(tree, "0x2519: no header");
    b2519 = list.b2519;
    head = list.head;
    count_at = list.count_at;
    // A second count marks a session with no track. none() then does all the remaining reading,
    // since the checks below demand exactly one flagged track.
    if (list.count2) {
        none(list.count2);
        return;
    }
    for (blocks::NameRow& row : list.rows) {
        const auto i = static_cast<unsigned>(tracks.size()) + 1;
        const unsigned kind = row.kind;
        const Bytes& name = row.name;
        need(kinds.knows(kind), cfmt("track %u %s is of kind %04x: not one this tool was taught (audio, aux, master, MIDI)",
                                             i, repr(name).c_str(), kind));
        // Comparing each track with the one before it is enough to prove the whole list ordered.
        if (!any_order && !tracks.empty()) {
            const unsigned before = tracks.back().kind;
            need(kinds.order.at(kind) >= kinds.order.at(before),
                 cfmt("track %u %s: %s track after %s track (the order taught is audio, aux, master, MIDI)", i, repr(name).c_str(),
                      kinds.kind_name.at(kind).c_str(), kinds.kind_name.at(before).c_str()));
        }
        // The moves come last because name refers to row.name, which the messages above still use.
        tracks.push_back({std::move(row.name), std::move(row.id), kind, row.shown, std::move(row.entry)});
    }
    const auto count = static_cast<std::uint32_t>(tracks.size());
    n = static_cast<int>(count);
    templatelib::Sets251a sets = templatelib::read_251a_sets(b2519, count);
    blocks::each_251a(sets, [&](std::size_t j, BytesView r) {
        need(r.size() >= 2 && u16(r, 0) == tracks[j].kind && pstr(r, 2).first == tracks[j].name,
             cfmt("0x251a of %s does not name it", repr(tracks[j].name).c_str()));
    });
    keep(std::move(sets));
    blocks::CountedList l2107 = blocks::read_track_list(tree);
    need(l2107.counts(count), cfmt("0x2107: %zu 0x210b for %u tracks", l2107.entries.size(), count));
    keep_track_list(std::move(l2107));
    for (std::size_t j = 0; j < tracks.size(); ++j) {
        const blocks::TrackListEntry e = blocks::track_list_entry(k210b[j]);
        need(e.names(tracks[j].name, tracks[j].id), cfmt("0x210b %s is not track %s's", repr(e.name).c_str(), repr(tracks[j].name).c_str()));
    }
    blocks::CountedList l2624 = blocks::read_strip_list(tree);
    need(l2624.counts(count), cfmt("0x2624: %zu strips for %u tracks", l2624.entries.size(), count));
    // Handed over before its entries are moved into strips on the next line.
    keep_strip_list(l2624);
    strips = std::move(l2624.entries);
    for (std::size_t j = 0; j < tracks.size(); ++j) {
        const Track& t = tracks[j];
        Block* c = strips[j];
        const int num = static_cast<int>(j + 1);
        need(c->ctype == kinds.strip_of.at(t.kind),
             cfmt("strip %d is 0x%04x, not the strip of %s track", num, c->ctype, kinds.kind_name.at(t.kind).c_str()));
        need(templatelib::flat_holds(c, t.id), cfmt("strip %d does not hold the id of track %s", num, repr(t.name).c_str()));
        const std::vector<Block*> k2015 = blocks::descend_of(c, 0x2015);
        need(k2015.size() == 1, cfmt("strip %d: %zu 0x2015", num, k2015.size()));
        Raw* f1 = raw_at(k2015[0], 1, "0x2015 flag run");
        const ptxtree::Part& last = k2015[0]->parts.back();
        // The second flag is the u32 that ends the last run: at offset 9 of 13 bytes here, at
        // offset 4 of 8 bytes for other strips. STRIP_OF has no 0x2623, so this case needs kinds
        // extended through Kinds::with.
        const bool video = c->ctype == 0x2623 && last.is_raw() && last.raw()->data.size() == 13 && u32(last.raw()->data, 9) <= 1;
        need(f1->data.size() >= 22 && static_cast<unsigned char>(f1->data[0]) <= 1 && last.is_raw() &&
                 (video || (last.raw()->data.size() == 8 && u32(last.raw()->data, 4) <= 1)),
             cfmt("strip %d: the flag runs of its 0x2015 are not the ones taught", num));
        flags.emplace_back(f1, last.raw());
    }
    // Counts tracks by the first flag alone. First bytes 0, 1, 0 give on = {1} and flagged = 1, a
    // zero-based index.
    std::vector<int> on;
    for (std::size_t j = 0; j < flags.size(); ++j)
        if (flags[j].first->data[0] != 0) on.push_back(static_cast<int>(j));
    need(on.size() == 1, cfmt("%zu tracks hold the first 0x2015 flag, expected 1", on.size()));
    flagged = on[0];
    templatelib::Groups g = templatelib::read_202b(tree, n);
    groups = std::move(g.groups);
    other_groups = std::move(g.other_groups);
    read_258a();
    read_1058();
}

// Makes the same checks with a count of zero. tracks, strips and flags stay empty, n stays 0 and
// flagged stays unset, which is what lets drop_flags return at once for such a session.
void Lists::none(Raw* second_count) {
    count2 = second_count;
    blocks::CountedList l2107 = blocks::read_track_list(tree);
    need(l2107.counts(0), "0x2107 of a session with no track lists one");
    keep_track_list(std::move(l2107));
    const blocks::CountedList l2624 = blocks::read_strip_list(tree);
    need(l2624.counts(0), "0x2624 of a session with no track holds a strip");
    keep_strip_list(l2624);
    templatelib::Groups g = templatelib::read_202b(tree, 0);
    groups = std::move(g.groups);
    other_groups = std::move(g.other_groups);
    read_258a();
    b1058 = one_top(tree, 0x1058);
    c1058 = raw_at(b1058, 0, "0x1058");
    need(c1058->data.size() == 4 && u32(c1058->data, 0) == 0 && b1058->parts.size() == 1,
         "0x1058 of a session with no track holds a playlist");
}

void Lists::read_258a() {
    trackrows::List258a l = trackrows::read_258a(tree, n);
    keep(std::move(l));
}

// Pairs the 0x1057 blocks with the MIDI and instrument tracks in track order, passing over other
// kinds. For audio, MIDI, instrument the count must be 2, with two 0x1057 and three parts in all.
// The kinds are tested by number, so a kind added through Kinds::with is not counted.
void Lists::read_1058() {
    b1058 = one_top(tree, 0x1058);
    c1058 = raw_at(b1058, 0, "0x1058");
    k1057 = kids(b1058, 0x1057);
    std::vector<const Track*> m;
    for (const auto& t : tracks)
        if (t.kind == 1 || t.kind == 7) m.push_back(&t);
    need(c1058->data.size() == 4 && u32(c1058->data, 0) == m.size() && k1057.size() == m.size(),
         cfmt("0x1058: %zu 0x1057 for %zu MIDI and instrument tracks (playlists not taught)", k1057.size(), m.size()));
    need(b1058->parts.size() == k1057.size() + 1, "0x1058 holds more than its count and its 0x1057");
    for (std::size_t j = 0; j < m.size(); ++j) {
        const Bytes name = pstr(raw_at(k1057[j], 0, "0x1057")->data, 0).first;
        need(name == m[j]->name, cfmt("0x1057 %s is not track %s's", repr(name).c_str(), repr(m[j]->name).c_str()));
    }
    midi = static_cast<int>(m.size());
}

namespace {

std::string names_list(const std::vector<Bytes>& v) {
    std::vector<std::string> parts;
    for (const auto& b : v) parts.push_back(repr(b));
    return "[" + common::join(parts, ", ") + "]";
}

}  // namespace

void drop_flags(const Lists& S, std::vector<std::string>& changed) {
    if (!S.flagged) return;
    auto [f1, f2] = S.flags[static_cast<std::size_t>(*S.flagged)];
    f1->edit()[0] = '\0';
    f2->edit() = f2->data.substr(0, 4) + p32(0);
    changed.push_back(cfmt("track %d's two flags in 0x2015: -> 0,0 (the new track holds 1,1)", *S.flagged + 1));
}

// Names are compared byte for byte, so "Bass" and "bass" are different names. A session of 254
// tracks still passes and reaches 255.
void check_new_name(const Lists& S, const Bytes& name) {
    for (const auto& t : S.tracks) need(t.name != name, cfmt("IN already has a track named %s", repr(name).c_str()));
    need(!name.empty() && name.size() < 256 && S.n + 1 < 256, "name length or track count out of range");
}

// Call it once per reading: S.n does not advance, so a second call would insert the same member
// again.
void join_all_group(const Lists& S, std::vector<std::string>& changed) {
    const int n = S.n;
    for (auto [run, at] : S.groups) {
        const Bytes d(run->data);
        const std::size_t members = 2 * static_cast<std::size_t>(n);
        need(at + 4 + members <= d.size(), "0x202a <ALL>: the member list runs past its run");
        // At offset at stands a u32 count, followed by n u16 members. With n = 3 and at = 10 the
        // members fill bytes 14 to 19; the count becomes 4, the u16 3 goes in at byte 20, and
        // whatever followed moves up by 2. The member is n because tracks are numbered from 0.
        run->edit() = d.substr(0, at) + p32(n + 1) + d.substr(at + 4, members) + p16(n) + d.substr(at + 4 + members);
    }
    changed.push_back(cfmt("0x202a <ALL> member list, %zu cop(ies): count %d -> %d, u16 %d appended", S.groups.size(), n, n + 1, n));
    need(S.other_groups.empty(), cfmt("IN has groups other than <ALL> (%s): not taught", names_list(S.other_groups).c_str()));
}

}  // namespace tracklists
