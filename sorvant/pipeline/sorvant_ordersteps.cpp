// The track order: planned, then put in once every track adder has run; the routing folders
// and the colour coding that read it.
#include "sorvant/pipeline/sorvant_ordersteps.hpp"

#include <algorithm>
#include <tuple>

#include "common/text.hpp"
#include "sorvant/project/sorvant_balance.hpp"
#include "sorvant/pipeline/sorvant_written.hpp"
#include "sorvant/writers/video/addvideo.hpp"
#include "sorvant/writers/routing/addvca.hpp"
#include "sorvant/writers/tracks/colorscheme.hpp"
#include "sorvant/writers/tracks/reorder.hpp"

namespace sorvant {

namespace ordersteps {

using common::cfmt;
using common::join;
using common::repr_text;

namespace {

// A list of texts as the messages show one: ['Kick', 'Snare'].
std::string texts_list(const std::vector<std::string>& names) {
    std::vector<std::string> q;
    for (const auto& n : names) q.push_back(repr_text(n));
    return "[" + join(q, ", ") + "]";
}

// The sort key of one planned track: project number, kind rank, place in its list, name.
struct Key {
    // Compared first, so the project's own order leads and the other fields only settle ties.
    int number = 0;
    // For equal numbers, 0 (audio tracks and what belongs to them) comes before 1 (aux), 2 (MIDI
    // and instrument) and 3 (VCA).
    int rank = 0;
    // A fraction, so that made tracks fit between two neighbours of a list without renumbering it.
    double index = 0;
    std::string name;
    bool operator<(const Key& o) const {
        return std::tie(number, rank, index, name) < std::tie(o.number, o.rank, o.index, o.name);
    }
};

}  // namespace

// The VCA kind is added only when the plan has VCAs. Every reading of the track list for the order
// must use these same kinds.
tracklists::Kinds kinds(const Plan& plan) { return plan.vcas.empty() ? tracklists::Kinds() : addvca::taught(); }

namespace {

// The highest project number of a mono or stereo track.

}  // namespace

// Builds one key per track the session should hold, sorts them and keeps the names; the plan
// itself is not changed. The master tracks stay out of the sort and are appended, as they stand
// last whatever their number.
OrderPlan plan_order(const Plan& plan) {
    OrderPlan out;
    std::vector<Key> keys;
    const int last = last_audio_track(plan);
    for (std::size_t i = 0; i < plan.tracks.size(); ++i) {
        const TrackRec& t = plan.tracks[i];
        const double at = static_cast<double>(i);
        keys.push_back({t.n, 0, at, t.name});
        // Before the balance step has made them, a built balance's aux tracks by the names it gives.
        if (const auto b = plan.bal_names.find(t.name); b != plan.bal_names.end()) {
            // The two aux tracks of a balance share their track's number and rank and follow it
            // directly: for the track at index 4 the keys are 4, 4.3 and 4.6, all before 5.
            keys.push_back({t.n, 0, at + 0.3, b->second.first});
            keys.push_back({t.n, 0, at + 0.6, b->second.second});
        } else if (t.balsplit) {
            keys.push_back({t.n, 0, at + 0.3, aux_left(t.name)});
            keys.push_back({t.n, 0, at + 0.6, aux_right(t.name)});
        }
    }
    for (std::size_t i = 0; i < plan.auxes.size(); ++i)
        keys.push_back({plan.auxes[i].n, 1, static_cast<double>(i), plan.auxes[i].name});
    for (std::size_t i = 0; i < plan.midi_tracks.size(); ++i)
        keys.push_back({plan.midi_tracks[i].n, 2, static_cast<double>(i), plan.midi_tracks[i].name});
    for (std::size_t i = 0; i < plan.vcas.size(); ++i)
        keys.push_back({plan.vcas[i].n, 3, static_cast<double>(i), plan.vcas[i].name});
    for (std::size_t i = 0; i < plan.wides.size(); ++i) {
        const WideRec& w = plan.wides[i];
        // A wide track is never placed before the last mono or stereo track. With last 7, a wide
        // track numbered 3 sorts as 7, and one numbered 9 keeps 9.
        const int number = std::max(w.n, last);
        // The large base puts it behind the plain tracks that share its number, whose indexes are
        // mere list positions.
        const double at = 1'000'000.0 + static_cast<double>(i);
        keys.push_back({number, 0, at, w.name});
        for (std::size_t j = 0; j < w.returns.size(); ++j)
            keys.push_back({number, 0, at + 0.3 * static_cast<double>(j + 1), w.returns[j].name});
    }
    // The name is the last part of the key, so only keys alike in all four parts are left in the
    // order they were added.
    std::stable_sort(keys.begin(), keys.end());
    out.moved = moved_wides(plan);
    for (const auto& m : out.moved) out.log.push_back(m.second);
    for (const auto& k : keys) out.order.push_back(k.name);
    // These two go after everything sorted but before the master fader, which has to be the
    // session's last track.
    if (plan.master_pan_built) {
        out.order.emplace_back("Master L");
        out.order.emplace_back("Master R");
    }
    const bool master = plan.master_name && !plan.master_name->empty();
    if (master) out.order.push_back(*plan.master_name);

    // The inserts the insert planner left on the tracks, then the master's, last.
    auto gather = [&](const std::string& name, const InsertList& eq3) {
        if (eq3)
            for (const auto& ins : *eq3) out.inserts.push_back({Bytes(name), ins});
    };
    // The inserts are listed by kind of track, not in the session's order; each carries its
    // track's name to be found by.
    for (const auto& t : plan.tracks) gather(t.name, t.eq3);
    for (const auto& m : plan.midi_tracks) gather(m.name, m.eq3);
    for (const auto& a : plan.auxes) gather(a.name, a.eq3);
    if (master)
        for (const auto& ins : plan.master_ins) out.inserts.push_back({Bytes(*plan.master_name), ins});
    return out;
}

// Moves the tracks only after proving that the session holds exactly the planned ones. It needs
// plan.order filled, and every track adder must have run, or the names differ and it refuses.
Bytes put_order(Plan& plan, Bytes raw, Log& log) {
    std::vector<std::string> have;
    for (const auto& row : reorder::read_in_place(raw, kinds(plan))) have.push_back(row.name);
    // Sorted copies are compared, so position does not matter but repeats do: B, A matches A, B,
    // while A, A, B does not. The unsorted lists are kept for the message and the next test.
    std::vector<std::string> held = have, planned = plan.order;
    std::sort(held.begin(), held.end());
    std::sort(planned.begin(), planned.end());
    if (held != planned)
        throw Refuse("the session's tracks " + texts_list(have) + " are not the ones planned " + texts_list(plan.order));
    // Kept in the plan; it is false when the tracks already stood in order, and then the bytes are
    // returned as they came.
    plan.reordered = have != plan.order;
    if (plan.reordered) {
        std::vector<Bytes> names(plan.order.begin(), plan.order.end());
        auto [fresh, lines] = reorder::reorder(raw, names, kinds(plan));
        for (const auto& l : lines) log.push_back("reorder: " + l);
        raw = std::move(fresh);
    }
    // Runs even when nothing moved, since the notes about an aux track made last do not describe
    // the planned order.
    drop_last_track_notes(plan);
    return raw;
}

void drop_last_track_notes(Plan& plan) {
    for (const auto& a : plan.auxes) {
        // The note is found by its whole text, so this wording must stay identical to the one that
        // files it, or the note remains. One matching note at most is dropped per aux track.
        const std::string last = a.where + cfmt(": made the session's LAST track (the tools make an aux track last); "
                                                "in the project it is track %d",
                                                a.n);
        if (const auto at = std::find(plan.notes.begin(), plan.notes.end(), last); at != plan.notes.end())
            plan.drop_note(static_cast<std::size_t>(at - plan.notes.begin()));
    }
}

// ---- routing folders ---------------------------------------------------------------------------

Folders::Folders(const Plan& p) : plan(p) {
    // A child whose master send is off stands in its folder too, with no main output.
    for (const auto& t : plan.tracks) {
        const auto parent = plan.folder_parent.find(t.n);
        // A track's own infolder wins. Only when it has none and its clear is set does the parent
        // from folder_parent stand in; otherwise the value stays empty and the track joins no
        // folder.
        const std::optional<int> in = t.infolder || !t.clear || parent == plan.folder_parent.end()
                                          ? t.infolder
                                          : std::optional<int>(parent->second);
        by_name[t.name] = Entry{t.n, in, t.clear, nullptr};
    }
    // An aux track is entered only if it is cleared and has a folder number other than 0. It
    // replaces a track of the same name, and its pointer into the plan is what marks it as a
    // possible inner folder.
    for (const auto& a : plan.auxes)
        if (a.clear && a.infolder && *a.infolder) by_name[a.name] = Entry{a.n, a.infolder, a.clear, &a};
}

// Null for an unknown name. The pointer leads into by_name and holds as long as that entry does.
const Folders::Entry* Folders::entry(const std::string& name) const {
    const auto e = by_name.find(name);
    return e == by_name.end() ? nullptr : &e->second;
}

// Returns the folder's direct members and the number of tracks it spans, inner folders' contents
// included. With the order F, A, G, B, C, where F holds A, G and C, and G holds B, the members of
// F are A, G, C and its span is 4.
std::pair<std::vector<std::string>, std::size_t> Folders::members_of(const AuxRec& folder) {
    std::vector<std::string> members;
    const auto kids = plan.folder_children.find(folder.n);
    const auto first = std::find(plan.order.begin(), plan.order.end(), folder.name);
    // A folder without children, or one not in the order, has no members and spans nothing.
    if (kids == plan.folder_children.end() || first == plan.order.end()) return {members, 0};
    const std::set<int> children(kids->second.begin(), kids->second.end());
    // Marks this folder as being walked, so that an inner walk that meets its name again does not
    // recurse without end. The mark is taken off before returning, so later calls can walk it
    // anew.
    walking.insert(folder.name);
    const std::size_t start = static_cast<std::size_t>(first - plan.order.begin()) + 1;
    std::size_t k = start;
    while (k < plan.order.size()) {
        const std::string& name = plan.order[k];
        const Entry* e = entry(name);
        // The members must form one unbroken run right after the folder. The first track that is
        // unknown, no child, in another folder or not cleared ends it, and children further on are
        // left out.
        if (!e || !children.count(e->n) || e->infolder != folder.n || !e->clear) break;
        members.push_back(name);
        ++k;
        // A folder inside this one: its own members are left to its own entry. One whose walk
        // is under way already (a name met twice) adds nothing more.
        if (e->aux && plan.folder_children.count(e->n) && !plan.folder_children.at(e->n).empty() &&
            !walking.count(name)) {
            // Steps over the inner folder's contents so the walk goes on with the next track at
            // this level. The stored span saves walking the same folder again.
            const auto cached = spans.find(name);
            k += cached != spans.end() ? cached->second : span_of(*e->aux);
        }
    }
    walking.erase(folder.name);
    // Inner spans are added without looking at the end of the order, so k is held to its size
    // before the span is counted.
    return {members, std::min(k, plan.order.size()) - start};
}

// Calls members_of, which calls back here for inner folders, so the innermost spans are stored
// first.
std::size_t Folders::span_of(const AuxRec& folder) {
    const std::size_t span = members_of(folder).second;
    spans[folder.name] = span;
    return span;
}

// Builds the folder requests and files the notes and skip lines that go with them. It reads
// plan.order, so that must be filled; a folder missing from the order, or one left with no
// members, makes no request.
std::vector<setfolder::Want> plan_folders(Plan& plan) {
    std::vector<setfolder::Want> wants;
    if (!plan.run->on("SORVANT_FOLDERS")) return wants;
    Folders F(plan);
    for (const auto& a : plan.auxes) {
        const auto kids = plan.folder_children.find(a.n);
        if (kids == plan.folder_children.end() || kids->second.empty()) continue;
        if (std::find(plan.order.begin(), plan.order.end(), a.name) == plan.order.end()) continue;
        const auto members = F.members_of(a).first;
        if (!members.empty()) {
            std::vector<Bytes> names;
            std::vector<std::string> quoted;
            for (const auto& m : members) {
                names.emplace_back(m);
                quoted.push_back(repr_text(m));
            }
            wants.emplace_back(Bytes(a.name), std::move(names));
            note_once(plan, cfmt("track %d ", a.n) + repr_text(a.name) +
                                ": the folder is a ROUTING FOLDER in the session and holds " + join(quoted, ", "));
        }
    }
    // Covers the children the walk left out, also those of folders that got no request above.
    for (const auto& [where, what] : children_outside(plan)) skip_once(plan, where, what);
    return wants;
}

// Files the folder lines without writing any folder: the requests from plan_folders are thrown
// away.
void file_unwritten_order(Plan& plan) {
    const bool ordered = !plan.order.empty();
    // The walk needs an order, so a computed one is lent to the plan and taken out again at the
    // end. An order that was already there is kept.
    if (!ordered) plan.order = plan_order(plan).order;
    plan_folders(plan);
    drop_last_track_notes(plan);
    if (!ordered) plan.order.clear();
}

std::vector<std::pair<std::string, std::string>> children_outside(Plan& plan) {
    std::vector<std::pair<std::string, std::string>> lines;
    if (!plan.run->on("SORVANT_FOLDERS")) return lines;
    const bool ordered = !plan.order.empty();
    if (!ordered) plan.order = plan_order(plan).order;
    Folders F(plan);
    for (const auto& a : plan.auxes) {
        const auto kids = plan.folder_children.find(a.n);
        if (kids == plan.folder_children.end() || kids->second.empty()) continue;
        if (std::find(plan.order.begin(), plan.order.end(), a.name) == plan.order.end()) continue;
        std::set<int> inside;
        // The entry cannot be null here, because members_of ends its walk at a name that has none.
        for (const auto& m : F.members_of(a).first) inside.insert(F.entry(m)->n);
        std::vector<std::string> nums;
        // Going through a set gives each number once, in rising order: children 5, 3, 4 with 3
        // inside are named as 4, 5.
        for (int c : std::set<int>(kids->second.begin(), kids->second.end()))
            if (!inside.count(c)) nums.push_back(std::to_string(c));
        if (!nums.empty())
            lines.emplace_back(cfmt("track %d ", a.n) + repr_text(a.name),
                               "the folder's child track(s) " + join(nums, ", ") +
                                   " are NOT inside the folder in the session (only audio tracks that feed the folder and "
                                   "stand right after it are put inside)");
    }
    if (!ordered) plan.order.clear();
    return lines;
}

// ---- colour coding ---------------------------------------------------------------------------------

namespace {

// An empty result means a word the table knows but gives no code, which the caller reads as no
// scheme asked for. An unknown word throws instead, so the two cases cannot be confused.
std::optional<int> scheme_of(const Schemes& table, const std::string& option) {
    for (const auto& [word, code] : table)
        if (word == option) return code;
    throw Refuse("no colour scheme " + repr_text(option));
}

}  // namespace

// With written given, the result goes there and the returned bytes are empty; without it they are
// the new session. With the option off, raw comes back and written is not touched.
Bytes color_scheme(Plan& plan, Bytes raw, Log& log, colorscheme::Written* written,
                   const std::function<ptxtree::TreePtr()>& parsed) {
    if (!plan.run->on("SORVANT_SCHEME")) return raw;
    const std::optional<int> track = scheme_of(TRACK_SCHEMES, plan.run->options.track_colors);
    const std::optional<int> clip = scheme_of(CLIP_SCHEMES, plan.run->options.clip_colors);
    Bytes fresh;
    std::vector<std::string> lines;
    // Works on the tree the caller already has when parsed is given too; the other two ways start
    // from raw. Where no scheme is asked for, 0 and 5 are set: the None and Track Color that the
    // note below names.
    if (written && parsed) lines = colorscheme::set_schemes(parsed(), track.value_or(0), clip.value_or(5), *written);
    else if (written) lines = colorscheme::set_schemes(std::move(raw), track.value_or(0), clip.value_or(5), *written);
    else std::tie(fresh, lines) = colorscheme::set_schemes(std::move(raw), track.value_or(0), clip.value_or(5));
    for (const auto& l : lines) log.push_back("colorscheme: " + l);
    if (!track && !clip) {
        note_once(
            plan,
            "the session: its Default Track Color Coding is None and its Default Clip Color Coding Track Color "
            "(Preferences > Display > Color Coding), so a track with no color of its own is gray and a clip with none "
            "takes its track's color, as REAPER draws them");
    } else {
        // Only the side with a scheme loses its project colors, so a track scheme alone names the
        // tracks' colors and not the items'.
        std::vector<std::string> lost;
        if (track) lost.emplace_back("the tracks' colors");
        if (clip) lost.emplace_back("the items' colors");
        note_once(plan, "the session: its Default Track Color Coding is " + colorscheme::NAMES.at(track.value_or(0)) +
                            " and its Default Clip Color Coding " + colorscheme::NAMES.at(clip.value_or(5)) +
                            " (Preferences > Display > Color Coding); " + join(lost, " and ") +
                            " of the project are not written: Pro Tools colors them by its scheme (as asked)");
    }
    return std::move(fresh);
}

// ---- the read-back -----------------------------------------------------------------------------------

std::vector<std::string> read_order(const Plan& plan, ptxtree::Tree& tree, common::BytesView plain) {
    // Gives the names in the session's order without the video tracks, which plan.order does not
    // hold and which would make every comparison fail.
    std::vector<std::string> have;
    // The video tracks stand after the tracks the order names.
    const bool video = plan.video.has_value();
    // The tracks as the reorder step's reading lists them.
    const tracklists::Lists L(tree, plain, video ? addvideo::taught(kinds(plan)) : kinds(plan), true);
    for (const auto& t : L.tracks) {
        // A kind without a known word is kept, so an unexpected track shows up as a difference.
        const auto word = L.kinds.kind_name.find(t.kind);
        if (word == L.kinds.kind_name.end() || word->second != "video") have.push_back(t.name);
    }
    return have;
}

// An empty order or an empty folder list skips its own half of the check, so a plan without an
// order still has its folders compared.
void check_order(const Plan& plan, const std::vector<std::string>& have, const Bytes& raw,
                 const std::vector<setfolder::Want>& folders) {
    if (!plan.order.empty()) {
        if (have != plan.order)
            throw Refuse("the written session, read back, holds its tracks in the order " + texts_list(have) + ", not " +
                         texts_list(plan.order));
    }
    if (folders.empty()) return;
    const setfolder::Read r = setfolder::read(raw);
    std::map<std::string, std::string> id_of, name_of;
    for (const auto& row : r.listing) {
        // Both maps are needed because the folder contents are listed by id while the requests go
        // by name. For a repeated name the first row counts, as emplace does not replace.
        id_of.emplace(row.name, row.id);
        name_of.emplace(row.id, row.name);
    }
    for (const auto& [folder, members] : folders) {
        std::vector<std::string> got, asked(members.begin(), members.end());
        const auto id = id_of.find(folder);
        // A folder that is not found, or has no contents, leaves got empty; that is refused, since
        // plan_folders makes no request without members. A member id without a name is shown as
        // the id itself.
        if (id != id_of.end())
            if (const auto k = r.kids.find(id->second); k != r.kids.end())
                for (const auto& m : k->second) got.push_back(name_of.count(m) ? name_of.at(m) : m);
        // The order inside the folder counts, not just which tracks it holds.
        if (got != asked)
            throw Refuse("the written session, read back, holds in the routing folder " + repr_text(folder) + " " +
                         texts_list(got) + ", not " + texts_list(asked));
    }
}

void check_order(const Plan& plan, const Bytes& raw, const std::vector<setfolder::Want>& folders) {
    std::vector<std::string> have;
    // The session is unscrambled and parsed here only when there is an order to compare.
    // read_order needs both the tree and the plain bytes filled in beside it.
    if (!plan.order.empty()) {
        Bytes plain;
        const ptxtree::TreePtr tree = ptxtree::Tree::unscrambled(raw, plain);
        have = read_order(plan, *tree, plain);
    }
    check_order(plan, have, raw, folders);
}

}  // namespace ordersteps

}  // namespace sorvant
