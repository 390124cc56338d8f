/*
 * Puts plug-in inserts into a session file, reads them back and can take one out again. A session
 * is unscrambled into a tree of typed blocks, where an insert names its plug-in type and settings
 * file by index into two session-wide lists. Adding one therefore fills a template member, finds
 * or adds both list entries, and renumbers other inserts if a type goes in before theirs.
 * add_inserts() does this for each request, serialises the tree and compares the parsed result
 * with what was asked. The command line adds an insert, lists inserts, or removes and rewrites one
 * to compare bytes.
 */
#include "sorvant/plugins/addinsert.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "common/env.hpp"
#include "common/fabfdoc.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "sorvant/files/volpath.hpp"
#include "sorvant/session/tracktable.hpp"
#include "sorvant/plugins/addinsert_template.hpp"
#include "sorvant/plugins/addinsert_template3.hpp"
#include "sorvant/plugins/plugstate.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace addinsert {

using blocks::need;

// Turns a Fault from the template check into a Refuse that names the part, the type which check()
// and main() catch and print as a refusal.
Bytes unpack(const templatelib::TemplateItem& item, const std::string& what) {
    try {
        return templatelib::checked_template(item, what);
    } catch (const common::Fault&) {
        throw Refuse("the template's " + what + " is damaged");
    }
}

namespace {

// Gives the first raw run of the entry's first child of this type. The pointer leads into the
// entry itself, so set_paths() changes the entry by editing through it.
Raw* record_run(const Block* entry, int ctype) {
    const auto found = blocks::kids(entry, ctype);
    need(!found.empty() && !found[0]->parts.empty() && found[0]->parts[0].is_raw(),
         common::cfmt("a settings file entry holds no 0x%04x record", ctype));
    return found[0]->parts[0].raw();
}

// Skips n strings stored one after another from q and gives the offset behind the last. With n at
// 0 that is q itself.
std::size_t past_strings(BytesView d, std::size_t q, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) q = blocks::pstr(d, q).second;
    return q;
}

// Reads a four-byte little-endian count, refusing one that would run past the end of the run.
std::uint32_t count_at(BytesView d, std::size_t o) {
    need(o + 4 <= d.size(), "a string length runs past its run");
    return common::le32(d, o);
}

}  // namespace

// The 0x1000 run begins with the volume string, and the file's name is the second string.
// add_insert() compares these names to decide whether the session already lists a file.
Bytes file_name(const Block* entry) {
    BytesView d = record_run(entry, 0x1000)->data;
    return blocks::pstr(d, blocks::pstr(d, 0).second).first;
}

// Splits a folder path into the pieces a settings entry stores. C:\Users\me becomes C:\, Users and
// me: the root keeps its backslash, and a doubled or trailing backslash adds no empty piece.
std::vector<Bytes> comps(const std::string& path, const std::string& system) {
    // A drive's folder as a session spells it lists as it stands, whatever system reads it.
    const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && path[2] == '\\';
    if (!drive) return volpath::folder_list(path, system);
    std::vector<Bytes> out{path.substr(0, 3)};
    for (std::size_t at = 3; at < path.size();) {
        // find() gives npos for the last piece, which min() turns into the path's length, so that
        // piece is taken whole and the loop then ends.
        const std::size_t end = std::min(path.find('\\', at), path.size());
        if (end > at) out.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// Rewrites the folders in both path runs of a settings file entry. The 0x1000 run holds volume,
// file name, ten bytes, a count, that many strings and four closing bytes. The 0x102a run holds
// six bytes, a count, the strings and four zero bytes. Anything laid out otherwise is refused.
void set_paths(Block* entry, const std::string& session_dir, const std::string& temp_dir, const std::string& system) {
    Raw* temp_run = record_run(entry, 0x1000);
    Raw* session_run = record_run(entry, 0x102a);
    BytesView d = temp_run->data;
    const std::size_t after_volume = blocks::pstr(d, 0).second;
    auto [name, q] = blocks::pstr(d, after_volume);
    const std::uint32_t n = count_at(d, q + 10);
    // These ten bytes and the closing four are copied out, because d looks into the very run that
    // edit() replaces further down.
    const Bytes ten(d.substr(q, 10));
    const std::size_t end = past_strings(d, q + 14, n);
    need(d.size() - end == 4, "a settings file's 0x1000 run does not end as taught");
    const Bytes closing(d.substr(end));

    std::vector<Bytes> t, s;
    // A refusal of either folder puts the generic one in place of both, so an entry does not mix a
    // real folder with a substitute.
    try {
        t = temp_dir.empty() ? GENERIC_TEMP : comps(temp_dir, system);
        s = comps(session_dir, system);
    } catch (const Refuse&) {
        t = s = GENERIC_TEMP;
    }
    // The file's own name is part of this list and of its count. raw_dirs() drops these three
    // pieces again when it reads the folder back.
    t.insert(t.end(), {"AAX", "Plug-In Settings", name});
    Bytes temp_bytes = blocks::mkstr(volpath::settings_volume(t[0])) + blocks::mkstr(name) + ten;
    temp_bytes += blocks::p32(static_cast<std::int64_t>(t.size()));
    for (const auto& c : t) temp_bytes += blocks::mkstr(c);
    temp_run->edit() = temp_bytes + closing;

    BytesView e = session_run->data;
    const std::size_t session_end = past_strings(e, 10, count_at(e, 6));
    need(e.substr(session_end) == BytesView("\0\0\0\0", 4), "a settings file's 0x102a run does not end as taught");
    // The session's list gets one extra piece and no file name, so raw_dirs() drops just one here.
    s.push_back("Plug-In Settings");
    Bytes session_bytes(e.substr(0, 6));
    session_bytes += blocks::p32(static_cast<std::int64_t>(s.size()));
    for (const auto& c : s) session_bytes += blocks::mkstr(c);
    session_run->edit() = session_bytes + Bytes(4, '\0');
}

}  // namespace addinsert

// ---- adding one insert -------------------------------------------------------------------------


namespace addinsert {

namespace {

using blocks::need;
namespace tpl = addinsert_template;

// The template parts of one stock plug-in. A null st_type means there is no stereo form, and
// st_ids are the characters that replace the mono ids in the state and in the settings file's
// name.
struct StockRow {
    const templatelib::TemplateItem *slot, *type, *file, *st_type;
    const char* st_ids;
};
// Gives null for Q3, TAUGHT and unknown keys, which add_insert() handles on paths of their own.
// The rows are static, so the pointer stays valid.
const StockRow* stock_row(const std::string& key) {
    static const StockRow EQ3{&tpl::EQ3_SLOT, &tpl::EQ3_TYPE, &tpl::EQ3_FILE, &tpl::EQ3ST_TYPE, "Digi47e37esr"};
    static const StockRow EQ1{&tpl::EQ1_SLOT, &tpl::EQ1_TYPE, &tpl::EQ1_FILE, nullptr, nullptr};
    static const StockRow COMP{&tpl::COMP_SLOT, &tpl::COMP_TYPE, &tpl::COMP_FILE, &tpl::COMPST_TYPE, "Digidn3cCSRT"};
    static const StockRow GATE{&tpl::GATE_SLOT, &tpl::GATE_TYPE, &tpl::GATE_FILE, &tpl::GATEST_TYPE, "Digidn3eESRT"};
    if (key == "EQ3") return &EQ3;
    if (key == "EQ1") return &EQ1;
    if (key == "COMP") return &COMP;
    if (key == "GATE") return &GATE;
    return nullptr;
}

std::string name_of(BytesView b) { return common::repr_text(common::utf8_lenient(b)); }

// Removes the first value of that name and hands it over. add_insert() uses it to pull out the
// special instructions, so that what stays in the list can be treated as plug-in controls.
std::optional<Value> take(Values& v, const std::string& key) {
    for (auto it = v.begin(); it != v.end(); ++it)
        if (it->first == key) {
            Value out = it->second;
            v.erase(it);
            return out;
        }
    return std::nullopt;
}

// A missing value, an empty text, a zero and the kinds not tested here count as false.
bool truth(const std::optional<Value>& v) {
    if (!v) return false;
    if (const bool* b = std::get_if<bool>(&*v)) return *b;
    if (const auto* i = std::get_if<std::int64_t>(&*v)) return *i != 0;
    if (const double* d = std::get_if<double>(&*v)) return *d != 0;
    if (const Bytes* s = std::get_if<Bytes>(&*v)) return !s->empty();
    return false;
}

// Gives the part that follows child, or null if child is the last. The pointer leads into b's list
// of parts, so it must not be kept across an insertion into or removal from that list.
ptxtree::Part* part_after(Block* b, const Block* child) {
    const std::size_t i = blocks::part_index(b, child);
    return i + 1 < b->parts.size() ? &b->edit()[i + 1] : nullptr;
}

// What a member holds where the insert's markers and bypass byte are written: the run after
// the state (marker A first), the length of the run after the 0x260e (marker B first) and the
// run before the first 0x2614 (the bypass byte last). A multi-mono member holds 01 00 00 00 after
// its state, 330 bytes after its 0x260e and 02 00 before its first 0x2614.
struct MemberForm {
    Bytes marker;
    std::string marker_text;
    std::size_t tail;
    Bytes before_lanes;
    std::string before_lanes_text;
};

// The byte strings hold zeros, so their lengths are given; without them they would end at the
// first zero. A type other than MULTI gets the single form.
const MemberForm& form_of(int ctype) {
    static const MemberForm used{Bytes("\x01\x00\xff\xff", 4), "01 00 ff ff", 326, Bytes(1, '\0'), "one zero byte"};
    static const MemberForm multi{Bytes("\x01\x00\x00\x00", 4), "01 00 00 00", 330, Bytes("\x02\x00", 2), "02 00"};
    return ctype == MULTI ? multi : used;
}

// Spells a value for the log line only. A kind with no spelling of its own, such as a list of
// lanes, reads None.
std::string value_text(const Value& v) {
    if (const double* d = std::get_if<double>(&v)) return common::cfmt("%.6g", *d);
    if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (const bool* b = std::get_if<bool>(&v)) return *b ? "True" : "False";
    if (const Bytes* s = std::get_if<Bytes>(&v)) return plugstate::repr_bytes(*s);
    return "None";
}

std::string flag_list(const Flags& flags) {
    std::string out = "[";
    for (const auto& f : flags) out += (out.size() > 1 ? ", " : "") + common::repr_text(f);
    return out + "]";
}

}  // namespace

namespace {

// The lanes of the placed insert read back as asked, in their time base, with 01 at +65.
void check_lanes(BytesView bytes, const Want& w, int k, const Value& v, const std::string& which) {
    // Nothing is checked where no lanes were asked for. Otherwise the file's bytes are parsed
    // afresh, so the check covers the serialised result and not the tree that was edited.
    const auto* asked = std::get_if<plugauto::Lanes>(&v);
    if (!asked || asked->empty()) return;
    const ptxtree::Tree tree(ptxtree::unscramble(bytes));
    std::vector<plugauto::InsertEntry> rows;
    for (auto& e : plugauto::inserts(tree))
        if (e.track == w.track && e.member == k) rows.push_back(std::move(e));
    need(rows.size() == 1, which + " is not found for its lanes");
    const std::vector<Block*> got = rows[0].lanes->blocks();
    bool same = got.size() == asked->size();
    bool base = true;
    // Once something differs, same stops both loops. The equal sizes tested before are what keep
    // the index into asked, and into its points, in range.
    for (std::size_t i = 0; same && i < got.size(); ++i) {
        const plugauto::Lane l = plugauto::parse_lane(*got[i]);
        const plugauto::LaneTerms& t = (*asked)[i];
        // The asked values pass through plugauto::value() first and are then compared without
        // tolerance.
        same = l.name == t.name && static_cast<std::int64_t>(l.id) == t.cid && l.ident == t.ident &&
               l.init == plugauto::value(t.init) && l.pts.size() == t.pts.size();
        for (std::size_t j = 0; same && j < l.pts.size(); ++j)
            same = static_cast<std::int64_t>(l.pts[j].first) == t.pts[j].first && l.pts[j].second == plugauto::value(t.pts[j].second);
        base = base && l.flag == (t.ticks ? Bytes("\x01\x00", 2) : Bytes(2, '\0'));
    }
    // The caller's text must begin with "read back, ", as the one built in add_inserts() does. The
    // prefix is cut off here and put at the front of the new messages.
    const std::string of = which.substr(std::string("read back, ").size());
    need(same, "read back, the automation lanes of " + of + " are not the ones asked for");
    need(base, "read back, the automation lanes of " + of + " are not in the time base asked for");
    need(rows[0].run.size() > 65 && rows[0].run[65] == '\x01', "read back, the insert that holds lanes does not hold 01 at +65 of its run");
}

}  // namespace

// Null tells an unknown key. add_insert() tests for that before it makes a string of the name.
const char* shown_name(const std::string& key) {
    for (const auto& p : PLUGS)
        if (key == p.key) return p.shown;
    return nullptr;
}

// Places one insert after the track's last one and returns its member index, counted from 0. Up to
// step 17 the work is done on a detached member, and the session tree changes from step 18 on. A
// throw after that point leaves the tree partly changed, so a caller must drop it, as
// add_inserts() does by writing no bytes.
int add_insert(Tree& tree, BytesView track, const std::string& plug, const Values& values_in,
               const std::string& session_dir, const std::string& temp_dir, std::vector<std::string>& log,
               const Flags& flags) {
    // 1. Instructions.
    const bool taught = plug == "TAUGHT";
    // A copy, because take() erases from it. Once __lanes, __chain2 and __key are out, later steps
    // may treat what remains as the plug-in's own values.
    Values values = values_in;
    const auto lanes_value = take(values, "__lanes");
    plugauto::Lanes lanes;
    // An explicit empty value counts as not given, as it does for __key below.
    if (lanes_value && !std::holds_alternative<std::monostate>(*lanes_value)) {
        const auto* l = std::get_if<plugauto::Lanes>(&*lanes_value);
        need(l != nullptr, "an insert's __lanes is not a list of lanes");
        lanes = *l;
    }
    const bool chain2 = truth(take(values, "__chain2"));
    std::optional<Value> key = take(values, "__key");
    if (key && std::holds_alternative<std::monostate>(*key)) key.reset();

    // 2, 3. The plug-in and the flags.
    if (!taught) {
        // This refusal must come before step 6, which builds a string from shown_name() and could
        // not do so from null.
        std::string keys;
        for (const auto& p : PLUGS) keys += (keys.empty() ? "" : ", ") + std::string(p.key);
        need(shown_name(plug) != nullptr, "no plug-in " + common::repr_text(plug) + " (one of " + keys + ")");
    }
    for (const auto& f : flags)
        need(f == "bypass" || f == "inactive", "an insert's flags are bypass and inactive, not " + flag_list(flags));

    // 4, 5. The track.
    const tracktable::Tracks tracks = tracktable::read_tracks(tree);
    // Names need not be unique in a session, so both none and several are refused instead of
    // taking the first. The index found serves tracks and strips alike.
    int found = 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < tracks.tracks.size(); ++i)
        if (tracks.tracks[i].name == track) found++, at = i;
    need(found == 1, common::cfmt("%d tracks are named ", found) + name_of(track));
    const auto& entry = tracks.tracks[at];
    Block* strip = tracks.strips[at];
    // The track's kind and its strip's type are tested as a pair: a kind of 0 with a 0x261e strip
    // is refused although both numbers occur in the list.
    const std::pair kind_strip{entry.kind, strip->ctype};
    const bool kind_ok = kind_strip == std::pair{0u, 0x261c} || kind_strip == std::pair{2u, 0x261e} ||
                         kind_strip == std::pair{7u, 0x2621} || kind_strip == std::pair{5u, 0x261d};
    need(kind_ok && (entry.width == 1 || entry.width == 2),
         name_of(track) + common::cfmt(" is not an audio, aux, instrument or master track of one or two channels "
                                       "(kind %u, strip 0x%04x, %d channel(s))",
                                       entry.kind, strip->ctype, entry.width));

    // 6. Stereo form.
    const bool stereo = entry.width == 2 || chain2;
    const std::string shown_stock = taught ? "" : shown_name(plug);
    const StockRow* row = stock_row(plug);
    // EQ1 has no stereo type in its row, so this stops it here, before row->st_type is
    // dereferenced in step 12.
    need(!(stereo && row && !row->st_type),
         name_of(track) + " is a stereo track, and the stereo " + shown_stock + " was not cut");
    const bool doc_plug = plug == "Q3";

    // 7. The slot list.
    std::vector<Block*> slot_lists;
    // Returning true keeps the walk going through the whole strip, so a second list is counted and
    // refused. first_slot_list() stops at the first one instead.
    blocks::descend(strip, [&](Block* b) {
        if (b->ctype == SLOTS) slot_lists.push_back(b);
        return true;
    });
    need(slot_lists.size() == 1, "the strip of " + name_of(track) + common::cfmt(" holds %zu 0x2627", slot_lists.size()));
    Block* list = slot_lists[0];
    // The twelve parts are the raw 0b 00 and eleven member blocks. The fixed shape is what lets a
    // member be replaced without touching a count.
    need(list->parts.size() == 12 && list->parts[0].is_raw() && list->parts[0].raw()->data == BytesView("\x0b\x00", 2) &&
             list->blocks().size() == 11,
         "the 0x2627 of " + name_of(track) + " is not 0b 00 and eleven members");

    // 8. The free member.
    const Bytes empty = unpack(tpl::EMPTY, "empty member");
    const auto members = list->blocks();
    int k = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const bool used = members[i]->ctype == USED || members[i]->ctype == MULTI;
        need(used || templatelib::emit(*members[i]) == empty,
             "a member of the 0x2627 of " + name_of(track) + " is neither an insert nor the empty member taught");
        // This is one past the last insert, so gaps stay open: with inserts at 0 and 2, the new
        // one goes to 3.
        if (used) k = static_cast<int>(i) + 1;
    }
    // The list has eleven members, but just the first ten are filled, which also keeps k within
    // the letters a to j of the log line.
    need(k < 10, name_of(track) + " has no free insert after its last one");

    // 9. The member.
    std::string shown = shown_stock;
    if (taught) {
        const auto it = std::find_if(values.begin(), values.end(), [](const auto& p) { return p.first == "__shown"; });
        need(it != values.end() && std::holds_alternative<Bytes>(it->second),
             "a taught plug-in is written from __state, __type, __file and __shown");
        shown = std::get<Bytes>(it->second);
    }
    // __slot is taken out before the names are compared in step 10, which expects exactly four.
    // Giving it as bytes is what makes the insert multi-mono.
    std::optional<Value> slot_given = taught ? take(values, "__slot") : std::nullopt;
    const bool multi = slot_given && std::holds_alternative<Bytes>(*slot_given);
    // Q3, and a taught plug-in without its own slot, borrow the EQ3 member as a carrier. Its state
    // is replaced as a whole in the next step, so the EQ3 controls do not reach the session.
    templatelib::BlockPtr member = multi ? templatelib::parse_bytes(std::get<Bytes>(*slot_given), MULTI)
                                       : templatelib::parse_bytes(unpack(row ? *row->slot : tpl::EQ3_SLOT,
                                                                       (taught ? std::string("TAUGHT") : plug) + " slot"),
                                                                USED);
    // These pointers lead into member, which stays detached until step 22, so the edits through
    // them do not show in the session before then.
    Block* insert = blocks::kids(member.get(), INSERT).at(0);
    Block* settings = blocks::kids(insert, SETTINGS).at(0);
    Block* state_block = blocks::kids(settings, 0x1038).at(0);
    Raw* state_run = blocks::raw_at(state_block, 0, "the template's state");

    // 10, 12. The state.
    std::string detail;
    Bytes type_bytes;
    std::optional<Bytes> file_bytes;
    if (taught) {
        std::vector<std::string> names;
        for (const auto& [n, v] : values) names.push_back(n);
        std::sort(names.begin(), names.end());
        const auto state = std::find_if(values.begin(), values.end(), [](const auto& p) { return p.first == "__state"; });
        const auto type = std::find_if(values.begin(), values.end(), [](const auto& p) { return p.first == "__type"; });
        const auto file = std::find_if(values.begin(), values.end(), [](const auto& p) { return p.first == "__file"; });
        // The comparison of names comes first on purpose of order: only when all four are present
        // are the iterators behind it something to dereference. An unexpected fifth value is
        // refused too.
        need(names == std::vector<std::string>{"__file", "__shown", "__state", "__type"} &&
                 std::holds_alternative<Bytes>(state->second) && std::holds_alternative<Bytes>(type->second) &&
                 (std::holds_alternative<Bytes>(file->second) || std::holds_alternative<std::monostate>(file->second)),
             "a taught plug-in is written from __state, __type, __file and __shown");
        state_run->edit() = std::get<Bytes>(state->second);
        type_bytes = std::get<Bytes>(type->second);
        // An empty __file leaves file_bytes unset, and the insert then gets 65535 in place of a
        // settings file index.
        if (const Bytes* f = std::get_if<Bytes>(&file->second)) file_bytes = *f;
        detail = common::cfmt("; Pro Tools' own state of %zu bytes", state_run->data.size());
    } else if (doc_plug) {
        const bool only_doc = values.size() == 1 && values[0].first == "__doc" && std::holds_alternative<Bytes>(values[0].second);
        need(only_doc, shown + " is written from its own saved document (__doc)");
        const Bytes& doc = std::get<Bytes>(values[0].second);
        state_run->edit() = fabfdoc::pt_state(doc, stereo ? "FQ3p" : "FQ32");
        detail = common::cfmt("; its own saved document of %zu bytes", doc.size());
        type_bytes = unpack(stereo ? addinsert_template3::Q3ST_TYPE : addinsert_template3::Q3_TYPE, plug + " type");
        file_bytes = unpack(stereo ? addinsert_template3::Q3ST_FILE : addinsert_template3::Q3_FILE, plug + " file");
    } else {
        // A stock plug-in starts from the template's state. Named controls are overwritten in the
        // parsed entries and the state is built again, so the ones not named keep the template's
        // values.
        plugstate::State st = plugstate::parse(state_run->data);
        // Kept from before the stereo ids are set, because the settings file template is still
        // named by the mono ids and is searched for them below.
        const Bytes mono_ids = st.ids;
        if (stereo) st.ids = row->st_ids;
        std::string held;
        for (const auto& [n, v] : st.entries) held += (held.empty() ? "" : " ") + n;
        // Names are checked before anything is written, and the message lists the controls that
        // exist.
        for (const auto& [n, v] : values) {
            const bool has = std::any_of(st.entries.begin(), st.entries.end(), [&](const auto& e) { return e.first == n; });
            need(has, shown + " holds no control named " + common::repr_text(n) + " (it holds " + held + ")");
        }
        // Collects the eight stored bytes of the d_ controls that were not named, so that build()
        // has them as they stand in the template beside the parsed numbers.
        std::map<std::string, Bytes> raw;
        for (const auto& [n, off] : plugstate::offsets(state_run->data)) {
            const bool named = std::any_of(values.begin(), values.end(), [&](const auto& v) { return v.first == n; });
            if (n.rfind("d_", 0) == 0 && !named) raw[n] = state_run->data.substr(off, 8);
        }
        for (auto& [n, v] : st.entries)
            for (const auto& [vn, vv] : values)
                if (vn == n) {
                    // The name's prefix decides the stored type: an l_ control takes a 32-bit
                    // integer, so 2.9 is cut to 2, while other names take a double even when given
                    // an integer.
                    if (const double* d = std::get_if<double>(&vv)) v = n.rfind("l_", 0) == 0 ? plugstate::Value(static_cast<std::int32_t>(*d)) : plugstate::Value(*d);
                    else if (const auto* i = std::get_if<std::int64_t>(&vv)) v = n.rfind("l_", 0) == 0 ? plugstate::Value(static_cast<std::int32_t>(*i)) : plugstate::Value(static_cast<double>(*i));
                    else if (const bool* b = std::get_if<bool>(&vv)) v = plugstate::Value(static_cast<std::int32_t>(*b));
                    else throw Refuse(shown + " takes a number for " + common::repr_text(n));
                }
        state_run->edit() = plugstate::build(st.ids, st.entries, st.flags, raw);
        if (values.empty()) {
            detail = " (defaults)";
        } else {
            // Sorted in a copy, so that the log line does not depend on the order in which the
            // values were given.
            Values sorted = values;
            std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            detail = "; ";
            for (std::size_t i = 0; i < sorted.size(); ++i)
                detail += (i ? ", " : "") + sorted[i].first + "=" + value_text(sorted[i].second);
        }
        type_bytes = unpack(stereo ? *row->st_type : *row->type, plug + " type");
        file_bytes = unpack(*row->file, plug + " file");
        if (stereo) {
            const Bytes mono = mono_ids + "Fact.tfx", stereo_name = st.ids + "Fact.tfx";
            std::vector<std::size_t> places;
            // The template names its mono file in two places and both must change. The replacement
            // relies on the two names being equally long; otherwise the second place would shift
            // and the lengths stored before the strings would no longer fit.
            for (std::size_t p = file_bytes->find(mono); p != Bytes::npos; p = file_bytes->find(mono, p + 1)) places.push_back(p);
            need(places.size() == 2, "the template's settings file entry does not name its file twice");
            for (std::size_t p : places) file_bytes->replace(p, mono.size(), stereo_name);
        }
    }

    // 13. Key input.
    if (key) {
        need(plug == "COMP" || plug == "GATE" || taught, "a key input is written on Dyn3 or a taught plug-in only, not " + shown);
        const Bytes* key_name = std::get_if<Bytes>(&*key);
        need(key_name != nullptr, "a key input is named by its path's name");
        std::optional<tracktable::PathEntry> path;
        // The first path of that name is taken, and it must have one channel. A later path with
        // the same name is not looked at.
        for (const auto& pe : tracktable::read_paths(tree))
            if (pe.name == *key_name) {
                path = pe;
                break;
            }
        need(path && path->channels == 1, "the I/O setup declares no MONO path named " + name_of(*key_name));
        const auto fields = blocks::kids(settings, 0x260e);
        need(fields.size() == 1 && fields[0]->parts.size() == 1 && fields[0]->parts[0].is_raw(),
             "the template's insert holds no single 0x260e run");
        Raw* field = fields[0]->parts[0].raw();
        // The form with no key: ff ff where the path's place goes, 01 01, then zeros up to byte
        // 40. The last four of them, from byte 36, are the length of an empty name.
        const Bytes unkeyed_head = Bytes("\xff\xff\x01\x01", 4) + Bytes(36, '\0');
        need(field->data.size() == 59 && field->data.compare(0, 40, unkeyed_head) == 0,
             "the template's key field is not the unkeyed form read (ff ff, no path, no name)");
        // Puts in the path's place at byte 0, its id at byte 8 and its name at byte 36, and keeps
        // the bytes between. With a 12-byte id and a four-letter name the run grows from 59 to 63
        // bytes. key_of() reads these same offsets.
        field->edit() = blocks::p16(static_cast<std::int64_t>(path->place)) + field->data.substr(2, 6) + path->id +
                      field->data.substr(20, 16) + blocks::mkstr(*key_name) + field->data.substr(40);
    }

    // 14. Inactive. A multi-mono member holds its markers and bypass byte in runs of its own form.
    const MemberForm& shape = form_of(member->ctype);
    Block* field_block = blocks::kids(settings, 0x260e).at(0);
    if (flags.count("inactive")) {
        // Marker A must be exactly as the form says before its first byte is cleared. A different
        // run would mean that the template is laid out in another way.
        ptxtree::Part* marker = part_after(settings, state_block);
        need(marker && marker->is_raw() && marker->raw()->data == shape.marker,
             "the run after the template's state is not " + shape.marker_text);
        // Without the variable both markers are cleared. The value first clears marker A alone,
        // tail clears marker B alone, and other values act like both. add_inserts() reads the same
        // variable and skips its inactive check for the two single cases.
        const std::string mode = common::env_value("ADDINSERT_TRY_INACTIVE").value_or("both");
        if (mode != "tail") marker->raw()->edit()[0] = '\0';
        if (mode != "first") {
            ptxtree::Part* tail = part_after(settings, field_block);
            need(tail && tail->is_raw() && tail->raw()->data.size() == shape.tail && tail->raw()->data[0] == '\x01',
                 common::cfmt("the run after the template's 0x260e is not %zu bytes that begin 01", shape.tail));
            tail->raw()->edit()[0] = '\0';
        }
    }

    // 15. Lanes.
    Block* lane_list = blocks::kids(member.get(), 0x2614).at(0);
    if (!lanes.empty()) {
        need(lane_list->parts.size() == 1 && lane_list->parts[0].is_raw() &&
                 lane_list->parts[0].raw()->data == BytesView("\0\0\0\0", 4),
             "the template's 0x2614 is not an empty count");
        std::vector<std::unique_ptr<Block>> made;
        // The lanes are all made before the count and the list are touched, so one that cannot be
        // made leaves both as they were.
        for (const auto& t : lanes) made.push_back(plugauto::make_lane(t));
        ptxtree::Part* tail = part_after(settings, field_block);
        // 326 bytes is the single form's length, so lanes on a multi-mono member, whose run has
        // 330, are refused here.
        need(tail && tail->is_raw() && tail->raw()->data.size() == 326 && tail->raw()->data[65] == '\0',
             "the run after the template's 0x260e is not 326 bytes with 00 at +65");
        // The count must equal the number of blocks added on the next line. The byte at +65 is set
        // along with them, and check_lanes() tests for it.
        lane_list->parts[0].raw()->edit() = blocks::p32(static_cast<std::int64_t>(made.size()));
        for (auto& b : made) lane_list->edit().push_back(ptxtree::Part(std::move(b)));
        tail->raw()->edit()[65] = '\x01';
    }

    // 16. Bypass.
    if (flags.count("bypass")) {
        // The bypass byte closes the run right before the lanes: 00 becomes 01 in the single form,
        // and 02 00 becomes 02 01 in the multi-mono one. bypassed() looks at the same byte.
        const std::size_t li = blocks::part_index(member.get(), lane_list);
        ptxtree::Part* before = li > 0 ? &member->edit()[li - 1] : nullptr;
        need(before && before->is_raw() && before->raw()->data == shape.before_lanes,
             "the run before the template's 0x2614 is not " + shape.before_lanes_text);
        before->raw()->edit().back() = '\x01';
    }

    // 17. The type entry.
    auto [types, files] = lists(tree);
    templatelib::BlockPtr new_type = templatelib::parse_bytes(type_bytes, TYPE_ENTRY);
    {
        // The number of input channels stands 12 bytes behind the type entry's first string, which
        // starts at offset 1. A multi-mono type must take 1 channel even on a stereo track. The
        // number is enforced for taught types only.
        const BytesView d = blocks::raw_at(new_type.get(), 0, "the type entry")->data;
        const std::size_t q = blocks::pstr(d, 1).second;
        need(q + 12 < d.size(), "a string runs past its run");
        const int in = static_cast<std::uint8_t>(d[q + 12]);
        const int want = multi ? 1 : stereo ? 2 : 1;
        need(!taught || in == want, common::cfmt("the type handed over takes %d channel(s) in, and ", in) + name_of(track) +
                                        common::cfmt(" has %d", stereo ? 2 : 1));
    }

    // 18. T.
    const Bytes new_type_bytes = templatelib::emit(*new_type);
    const auto entries = blocks::kids(types, TYPE_ENTRY);
    int t = -1;
    for (std::size_t i = 0; i < entries.size() && t < 0; ++i)
        if (templatelib::emit(*entries[i]) == new_type_bytes) t = static_cast<int>(i);
    std::vector<std::string> notes;
    if (t < 0) {
        // Checked before any change to the list. In an unsorted list, counting the smaller entries
        // would not give a meaningful place.
        for (std::size_t i = 1; i < entries.size(); ++i)
            need(!key_less(order_key(entries[i]), order_key(entries[i - 1])),
                 "the session's list of plug-in types is not in order of name and codes: where a new type goes in "
                 "such a list was not taught");
        const TypeKey mine = order_key(new_type.get());
        // The place is the number of entries that sort before the new one. With A, C and D listed,
        // B gets place 1.
        t = 0;
        for (Block* e : entries)
            if (key_less(order_key(e), mine)) ++t;
        int moved = 0;
        // Inserts refer to types by place, so those at or behind the new place move up by one: in
        // the example above, 1 and 2 become 2 and 3. Left out, they would name the wrong plug-in.
        // The new member is not in the tree yet and gets its own index in step 21.
        for (const Slot& sl : slots_of(tree)) {
            Raw* r = t_run(sl.insert);
            const unsigned old = common::le16(r->data, 0);
            if (static_cast<int>(old) >= t) r->edit() = blocks::p16(old + 1), ++moved;
        }
        Block* placed = new_type.get();
        if (static_cast<std::size_t>(t) < entries.size())
            blocks::insert_before(types, entries[static_cast<std::size_t>(t)], ptxtree::Part(std::move(new_type)));
        else
            types->edit().emplace_back(std::move(new_type));
        (void)placed;
        // The list's first run opens with the number of entries. entries was gathered before the
        // insertion, hence the plus one.
        Raw* count = types->parts[0].raw();
        count->edit().replace(0, 4, blocks::p32(static_cast<std::int64_t>(entries.size() + 1)));
        notes.push_back("plug-in types: " + common::repr_text(shown) + common::cfmt(" added at place %d of %zu", t, entries.size() + 1) +
                        (moved ? common::cfmt("; %d insert(s) that named a later type moved up one", moved) : ""));
    }

    // 19, 20. F.
    int f = 65535;
    if (file_bytes) {
        templatelib::BlockPtr new_file = templatelib::parse_bytes(*file_bytes, FILE_ENTRY);
        const Bytes fname = file_name(new_file.get());
        const auto file_entries = blocks::kids(files, FILE_ENTRY);
        // A file already listed under this name is reused with its folders unchanged. session_dir
        // and temp_dir matter only when a new entry is written.
        for (std::size_t i = 0; i < file_entries.size() && f == 65535; ++i)
            if (file_name(file_entries[i]) == fname) f = static_cast<int>(i);
        if (f == 65535) {
            set_paths(new_file.get(), session_dir, temp_dir);
            f = static_cast<int>(file_entries.size());
            // New files go to the end, so no other insert's file index has to move, unlike with
            // the sorted types. remove_last_file_insert() depends on this order.
            files->edit().emplace_back(std::move(new_file));
            files->parts[0].raw()->edit().replace(0, 4, blocks::p32(f + 1));
            notes.push_back("settings files: " + common::repr_text(fname) + common::cfmt(" added at place %d", f));
        }
    }

    // 21, 22. Indexes and the member in place.
    t_run(insert)->edit() = blocks::p16(t);
    f_run(settings)->edit() = blocks::p16(f);
    // The part index is not k itself, since the raw 0b 00 stands before the members. The
    // assignment on the next line replaces the empty member, so the insert appears in the session
    // complete, with both indexes set.
    const std::size_t place = blocks::part_index(list, members[static_cast<std::size_t>(k)]);
    list->edit()[place] = ptxtree::Part(std::move(member));

    // 23. The log.
    std::string marks;
    if (flags.count("bypass")) marks += ", BYPASSED";
    if (flags.count("inactive")) marks += ", made INACTIVE";
    const std::string form = multi ? "multi-mono " : stereo ? "stereo " : "";
    log.push_back(common::cfmt("insert %c of ", "abcdefghij"[k]) + name_of(track) +
                  ": the empty member replaced by Pro Tools' own " + form + shown + " insert" + marks +
                  common::cfmt(", type %d, settings file %d", t, f) + detail);
    log.insert(log.end(), notes.begin(), notes.end());
    return k;
}

}  // namespace addinsert

// ---- reading inserts back and the tool step ------------------------------------------------------


namespace addinsert {

namespace {

// The walk ends as soon as a list is found. Gives null for a strip without one, which each_used()
// skips and key_of() reports.
Block* first_slot_list(Block* strip) {
    Block* found = nullptr;
    blocks::descend(strip, [&](Block* b) {
        if (b->ctype == SLOTS) found = b;
        return found == nullptr;
    });
    return found;
}

// Raises a Fault and not a Refuse, and read_ext() keeps the two apart in the error text of a row.
Block* first_kid(const Block* b, int ctype, const char* what) {
    const auto k = blocks::kids(b, ctype);
    if (k.empty()) throw common::Fault(std::string("an insert holds no ") + what);
    return k[0];
}

// A missing neighbour, a block or an empty run gives false, so a marker that is absent does not
// count as switched off.
bool byte_after(Block* parent, const Block* child, char want) {
    ptxtree::Part* p = part_after(parent, child);
    return p && p->is_raw() && !p->raw()->data.empty() && p->raw()->data[0] == want;
}

// Every used member of every strip's insert list: (track place, member place, member).
void each_used(const tracktable::Tracks& tracks, const std::function<void(std::size_t, std::size_t, Block*)>& visit) {
    // The shorter of the two lists bounds the walk. Both places passed on count from 0, and
    // inserts come in track order and then member order, which is the order of the readers'
    // results.
    for (std::size_t i = 0; i < tracks.tracks.size() && i < tracks.strips.size(); ++i) {
        Block* list = first_slot_list(tracks.strips[i]);
        if (!list) continue;
        const auto members = list->blocks();
        for (std::size_t k = 0; k < members.size(); ++k)
            if (members[k]->ctype == USED || members[k]->ctype == MULTI) visit(i, k, members[k]);
    }
}

// The bypass byte: the last byte of the raw run right before the member's first 0x2614.
bool bypassed(const Block* m) {
    const auto lanes = blocks::kids(m, 0x2614);
    if (lanes.empty()) return false;
    const std::size_t li = blocks::part_index(m, lanes[0]);
    return li > 0 && m->parts[li - 1].is_raw() && !m->parts[li - 1].raw()->data.empty() &&
           m->parts[li - 1].raw()->data.back() == '\x01';
}

// A used member's insert and its 0x2613, and T and F as they stand there.
struct Used {
    Block* insert;
    Block* settings;
    unsigned t, f;
};

// Does not test the indexes against the lists. The readers do that themselves, because one of them
// raises on a bad index and the other notes it in the row.
Used used(Block* m) {
    Block* insert = first_kid(m, INSERT, "0x2615");
    Block* settings = first_kid(insert, SETTINGS, "0x2613");
    return {insert, settings, common::le16(t_run(insert)->data, 0), common::le16(f_run(settings)->data, 0)};
}

// What both readers take of a used insert past its indexes, each as the member holds it.
struct Marks {
    BytesView state;        // the state run
    bool bypassed;
    bool a_off;             // marker A: the run right after the state begins 00
    bool b_off;             // marker B: the run right after the first 0x260e begins 00
    const Raw* last;        // the 0x2613's last raw run; none where it holds none
};

// The state is a view into the tree, so the tree must outlive the result. Marker B is filled in
// afterwards, since a member may hold no 0x260e at all.
Marks marks(Block* m, const Used& u) {
    Block* state_block = first_kid(u.settings, 0x1038, "0x1038");
    Marks k{blocks::raw_at(state_block, 0, "an insert's state")->data.view(), bypassed(m), byte_after(u.settings, state_block, '\0'),
            false, nullptr};
    const auto fields = blocks::kids(u.settings, 0x260e);
    k.b_off = !fields.empty() && byte_after(u.settings, fields[0], '\0');
    // Runs through to the end, so that last is the final raw run whatever blocks stand between or
    // behind.
    for (const auto& part : u.settings->parts)
        if (part.is_raw()) k.last = part.raw();
    return k;
}

// Bytes 16 to 27 of the state run, fewer where it is shorter.
Bytes state_ids(BytesView state) { return state.size() <= 16 ? Bytes() : Bytes(state.substr(16, 12)); }

}  // namespace

// Lists the inserts of a scrambled file. One insert with an index outside the lists stops the
// whole reading, whereas read_ext() goes on and notes the error in that insert's row.
std::vector<InsertRecord> read(BytesView raw) {
    Tree tree(ptxtree::unscramble(raw));
    const tracktable::Tracks tracks = tracktable::read_tracks(tree);
    auto [types, files] = lists(tree);
    std::vector<TypeKey> keys;
    for (Block* e : blocks::kids(types, TYPE_ENTRY)) keys.push_back(type_key(e));
    const std::size_t n_files = blocks::kids(files, FILE_ENTRY).size();
    std::vector<InsertRecord> out;
    each_used(tracks, [&](std::size_t i, std::size_t k, Block* m) {
        const Used u = used(m);
        const Bytes& name = tracks.tracks[i].name;
        // Must come before keys is indexed below. A file index of 0xffff passes because it means
        // no file.
        need(u.t < keys.size() && (u.f < n_files || u.f == 0xffff),
             "an insert of " + plugstate::repr_bytes(name) +
                 common::cfmt(" names type %u of %zu or file %u of %zu", u.t, keys.size(), u.f, n_files));
        const Marks x = marks(m, u);
        // Pro Tools plays an insert as inactive only where both markers read 00.
        InsertRecord r{name, static_cast<int>(k), std::get<0>(keys[u.t]), state_ids(x.state), std::nullopt, x.bypassed,
                       x.a_off && x.b_off};
        // Not every plug-in's state has the form parse() knows. A refused one leaves values unset,
        // and the insert is still listed with its ids.
        try {
            r.values = plugstate::parse(x.state).entries;
        } catch (const Refuse&) {
        }
        out.push_back(std::move(r));
    });
    return out;
}

// Gives one row per insert, however damaged. The row is added before anything is read, so a
// failure leaves it in place with the track, the slot and an error text.
std::vector<InsertRow> read_ext(const Tree& tree, const tracktable::Tracks& tracks) {
    auto [types, files] = lists(tree);
    std::vector<TypeInfo> infos;
    for (Block* e : blocks::kids(types, TYPE_ENTRY)) infos.push_back(type_info(e));
    std::vector<Bytes> names;
    for (Block* e : blocks::kids(files, FILE_ENTRY)) names.push_back(file_name(e));
    std::vector<InsertRow> out;
    each_used(tracks, [&](std::size_t i, std::size_t k, Block* m) {
        InsertRow& row = out.emplace_back();
        // Tracks count from 1 in these rows, while slots count from 0.
        row.track = static_cast<int>(i) + 1;
        row.slot = static_cast<int>(k);
        try {
            const Used u = used(m);
            if (u.t >= infos.size() || (u.f >= names.size() && u.f != 0xffff)) {
                row.error = common::cfmt("type %u of %zu, file %u of %zu", u.t, infos.size(), u.f, names.size());
                return;
            }
            row.type = infos[u.t];
            if (u.f != 0xffff) row.settings_file = common::utf8_lenient(names[u.f]);
            const Marks x = marks(m, u);
            // Each byte becomes the code point of the same number, so the text is valid UTF-8
            // whatever the state holds there.
            for (const char c : state_ids(x.state)) common::append_utf8(row.state_ids, static_cast<std::uint8_t>(c));
            row.bypassed = x.bypassed;
            // The two markers are reported apart, while read() wants both. The second is taken
            // here from the last raw run of the 0x2613, not from the run after the 0x260e.
            row.inactive = x.a_off;
            row.inactive_b = x.last && !x.last->data.empty() && x.last->data[0] == '\0';
            row.run_len = x.last ? x.last->data.size() : 0;
        } catch (const Refuse& r) {
            row.error = std::string("Refuse: ") + r.what();
        } catch (const common::Fault& e) {
            row.error = std::string("Fault: ") + e.what();
        }
    });
    return out;
}

// Reads which path keys the insert at member k of a track. Gives nothing where the key field is
// missing or begins ff ff, the unkeyed form.
std::optional<KeyInput> key_of(const Tree& tree, BytesView track, int k) {
    const tracktable::Tracks tracks = tracktable::read_tracks(tree);
    int found = 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < tracks.tracks.size(); ++i)
        if (tracks.tracks[i].name == track) ++found, at = i;
    need(found == 1, common::cfmt("%d tracks are named ", found) + plugstate::repr_bytes(track));
    Block* list = first_slot_list(tracks.strips.at(at));
    if (!list) throw common::Fault("the strip of " + plugstate::repr_bytes(track) + " holds no insert list");
    Block* m = list->blocks().at(static_cast<std::size_t>(k));
    need(m->ctype == USED || m->ctype == MULTI, common::cfmt("member %d of ", k) + plugstate::repr_bytes(track) + " is not an insert");
    Block* settings = first_kid(first_kid(m, INSERT, "0x2615"), SETTINGS, "0x2613");
    const auto fields = blocks::kids(settings, 0x260e);
    if (fields.empty()) return std::nullopt;
    Bytes field;
    // The raw runs are joined before they are read, so the offsets hold even if the field is split
    // into several parts.
    for (const auto& part : fields[0]->parts)
        if (part.is_raw()) field += part.raw()->data;
    if (field.size() >= 2 && field.substr(0, 2) == BytesView("\xff\xff", 2)) return std::nullopt;
    // Twenty bytes cover the place at 0 and the id from 8 to 19. The name follows at 36.
    need(field.size() >= 20, "a string length runs past its run");
    return KeyInput{common::le16(field, 0), field.substr(8, 12), blocks::pstr(field, 36).first};
}

ptxtree::TreePtr tree_of(BytesView raw) { return std::make_shared<Tree>(ptxtree::unscramble(raw)); }

namespace {

// The settings-file template of a PLUGS key.
const templatelib::TemplateItem& file_item(const std::string& key) {
    if (const StockRow* row = stock_row(key)) return *row->file;
    return addinsert_template3::Q3_FILE;
}

}  // namespace

// Undoes add_insert() for the insert that uses the last settings file, so that check() can write
// it again. Gives nothing, with the tree untouched, when that file has no user or several, when no
// template matches it, or when the insert does not stand where add_insert() would put it back.
std::optional<Removed> remove_last_file_insert(Tree& tree) {
    auto [types, files] = lists(tree);
    const auto file_entries = blocks::kids(files, FILE_ENTRY);
    const std::size_t n = file_entries.size();
    const std::vector<Slot> used = slots_of(tree);
    const Slot* candidate = nullptr;
    int matches = 0;
    for (const Slot& sl : used)
        if (static_cast<std::size_t>(common::le16(f_run(sl.settings)->data, 0)) + 1 == n) ++matches, candidate = &sl;
    if (matches != 1) return std::nullopt;

    Block* state_block = first_kid(candidate->settings, 0x1038, "0x1038");
    const Bytes state(blocks::raw_at(state_block, 0, "an insert's state")->data);
    // The settings file is named after the twelve ids at byte 16 of the state, so the name tells
    // which template the insert came from. A state shorter than 28 bytes leaves just the ending.
    const Bytes wanted_file = (state.size() >= 28 ? state.substr(16, 12) : Bytes()) + "Fact.tfx";
    std::optional<std::string> key;
    for (const auto& p : PLUGS) {
        const Bytes bytes = unpack(file_item(p.key), p.key);
        if (file_name(templatelib::parse_bytes(bytes, FILE_ENTRY).get()) == wanted_file && !key) key = p.key;
    }
    if (!key) return std::nullopt;
    const std::size_t place = blocks::part_index(candidate->list, candidate->member);
    // add_insert() fills the member behind the last used one, so an insert with another USED
    // member after it could not return to its place.
    std::size_t last_used = 0;
    for (std::size_t i = 0; i < candidate->list->parts.size(); ++i) {
        const auto& part = candidate->list->parts[i];
        if (part.is_block() && part.block()->ctype == USED) last_used = i;
    }
    if (candidate->member->ctype != USED || place != last_used) return std::nullopt;

    Removed out;
    out.plug = *key;
    for (const auto& [name, v] : plugstate::parse(state).entries) {
        const Value value = std::holds_alternative<double>(v) ? Value(std::get<double>(v))
                                                              : Value(static_cast<std::int64_t>(std::get<std::int32_t>(v)));
        // If the state holds a name twice, the later value replaces the earlier one and the first
        // position in the list is kept.
        auto same = std::find_if(out.values.begin(), out.values.end(), [&](const auto& e) { return e.first == name; });
        if (same != out.values.end()) same->second = value;
        else out.values.emplace_back(name, value);
    }
    const unsigned t = common::le16(t_run(candidate->insert)->data, 0);
    const auto type_entries = blocks::kids(types, TYPE_ENTRY);
    // The last test that can refuse the type index, placed before the changes so that a bad one
    // leaves the tree whole.
    need(t < type_entries.size(), common::cfmt("the insert to take out names type %u of %zu", t, type_entries.size()));
    const tracktable::Tracks tracks = tracktable::read_tracks(tree);
    for (std::size_t i = 0; i < tracks.tracks.size() && i < tracks.strips.size(); ++i) {
        const auto below = blocks::descend_all(tracks.strips[i]);
        if (std::find(below.begin(), below.end(), candidate->list) != below.end()) out.track = tracks.tracks[i].name;
    }

    // The tree changes from here.
    candidate->list->edit()[place] = ptxtree::Part(templatelib::parse_bytes(unpack(tpl::EMPTY, "empty member"), 0x2625));
    files->edit().erase(files->parts.begin() + static_cast<std::ptrdiff_t>(blocks::part_index(files, file_entries[n - 1])));
    files->parts[0].raw()->edit().replace(0, 4, blocks::p32(static_cast<std::int64_t>(n - 1)));
    bool shared = false;
    // A type that another insert still names has to stay. The comparison with candidate comes
    // first, so its old insert is not read.
    for (const Slot& sl : used)
        if (&sl != candidate && common::le16(t_run(sl.insert)->data, 0) == t) shared = true;
    if (!shared) {
        types->edit().erase(types->parts.begin() + static_cast<std::ptrdiff_t>(blocks::part_index(types, type_entries[t])));
        types->parts[0].raw()->edit().replace(0, 4, blocks::p32(static_cast<std::int64_t>(type_entries.size() - 1)));
        // The reverse of step 18 in add_insert(): with type 1 gone, inserts that named 2 and 3 now
        // name 1 and 2.
        for (const Slot& sl : used) {
            if (&sl == candidate) continue;
            Raw* r = t_run(sl.insert);
            const unsigned other = common::le16(r->data, 0);
            if (other > t) r->edit() = blocks::p16(other - 1);
        }
    }
    return out;
}

// Returns the session folder first and the temporary one second, read from the last settings file
// entry. They are spelled so that comps() splits them into the same pieces again.
std::pair<std::string, std::string> raw_dirs(const Tree& tree) {
    Block* files = blocks::one_top(tree, FILES);
    const auto entries = blocks::kids(files, FILE_ENTRY);
    need(!entries.empty(), "the session lists no settings file");
    const Block* entry = entries.back();
    // The folders leave here as text, so a name that is not valid UTF-8 raises a Fault instead of
    // being altered on the way.
    auto strict = [](const Bytes& b) {
        if (!common::is_valid_utf8(b)) throw common::Fault("a folder of a settings file is not UTF-8");
        return std::string(b);
    };
    // A drive root spells a Windows folder; a volume's name a folder below its mount point, so
    // that the folder lists again as it stands.
    auto spell = [&](const std::vector<Bytes>& comps, std::size_t drop) {
        std::string root = comps.empty() ? "" : strict(comps[0]);
        const bool drive = root.find('\\') != std::string::npos || root.find(':') != std::string::npos;
        if (!drive) root = root == volpath::mac_volume_name("/") ? "" : "/Volumes/" + root;
        while (!root.empty() && root.back() == '\\') root.pop_back();
        const char* sep = drive ? "\\" : "/";
        // Written as a sum so that a list shorter than drop ends the loop at once; a subtraction
        // would wrap around.
        for (std::size_t i = 1; i + drop < comps.size(); ++i) root += sep + strict(comps[i]);
        return root.empty() ? std::string("/") : root;
    };
    auto strings = [](BytesView d, std::size_t q, std::uint32_t count) {
        std::vector<Bytes> out;
        for (std::uint32_t i = 0; i < count; ++i) {
            auto [s, next] = blocks::pstr(d, q);
            out.push_back(std::move(s));
            q = next;
        }
        return out;
    };
    BytesView d = record_run(entry, 0x1000)->data;
    // Skips the volume and the file name. Ten bytes and the count stand between them and the
    // folder strings, as laid out in set_paths().
    const std::size_t q = past_strings(d, 0, 2);
    const std::string temp = spell(strings(d, q + 14, count_at(d, q + 10)), 3);
    BytesView e = record_run(entry, 0x102a)->data;
    const std::string session = spell(strings(e, 10, count_at(e, 6)), 1);
    return {session, temp};
}

// Places the wanted inserts in order in one tree, so a later one sees those before it, then
// serialises once. No bytes are returned unless each insert reads back as asked.
std::pair<Bytes, std::vector<std::string>> add_inserts(BytesView raw, const std::vector<Want>& wants,
                                                       const std::string& session_dir, const std::string& temp_dir) {
    ptxtree::TreePtr tree = sessiontool::load(raw);
    std::vector<std::string> log;
    if (wants.empty()) return {Bytes(raw), log};
    // The pointers lead into wants, which the caller keeps alive, and the number beside each is
    // the member it was given.
    std::vector<std::pair<const Want*, int>> placed;
    for (const Want& w : wants) placed.emplace_back(&w, add_insert(*tree, w.track, w.plug, w.values, session_dir, temp_dir, log, w.flags));
    Bytes bytes = tree->to_file_bytes();

    const std::vector<InsertRecord> back = read(bytes);
    std::optional<std::vector<SessionInsert>> states;  // read once, where a document asks for it
    // With one marker written by request, read() does not report the insert as inactive, so that
    // comparison has to be left out.
    const std::string mode = common::env_text("ADDINSERT_TRY_INACTIVE");
    const bool one_marker = mode == "first" || mode == "tail";
    for (const auto& [w, k] : placed) {
        const InsertRecord* got = nullptr;
        for (const auto& r : back)
            if (r.track == w->track && r.member == k) got = &r;
        const std::string which = common::cfmt("read back, insert %d of ", k) + plugstate::repr_bytes(w->track);
        // The special instructions are taken out again here, as in add_insert(), so that the loop
        // over the values further down meets controls only.
        Values values = w->values;
        take(values, "__chain2");
        if (const auto lv = take(values, "__lanes")) check_lanes(bytes, *w, k, *lv, which);
        if (auto key = take(values, "__key"); key && std::holds_alternative<Bytes>(*key)) {
            const std::optional<KeyInput> got_key = key_of(*tree_of(bytes), w->track, k);
            std::optional<tracktable::PathEntry> path;
            for (const auto& pe : tracktable::read_paths(*tree_of(bytes)))
                if (pe.name == std::get<Bytes>(*key)) {
                    path = pe;
                    break;
                }
            // The place, the id and the name must all agree. They are looked up in the new file's
            // own path list.
            const bool keyed = path && got_key && *got_key == KeyInput{static_cast<unsigned>(path->place), path->id, path->name};
            need(keyed, which + " is not keyed from " + plugstate::repr_bytes(std::get<Bytes>(*key)));
        }
        const bool is_taught = w->plug == "TAUGHT";
        // For a taught plug-in the name comes from the type entry handed over. The search needs no
        // test for a missing __type, because add_insert() has already refused such a request.
        const Bytes expected = is_taught ? std::get<0>(type_key(templatelib::parse_bytes(std::get<Bytes>(std::find_if(values.begin(), values.end(), [](const auto& p) { return p.first == "__type"; })->second), TYPE_ENTRY).get()))
                                         : Bytes(shown_name(w->plug));
        if (is_taught) {
            need(got && got->type_name == expected, which + " is not " + plugstate::repr_bytes(expected) + " with the state handed over");
        } else if (const auto doc = std::find_if(values.begin(), values.end(), [](const auto& p) { return p.first == "__doc"; });
                   doc != values.end()) {
            if (!states) states = session_inserts(bytes, "");
            const SessionInsert* st = nullptr;
            for (const auto& r : *states)
                if (r.track == w->track && r.member == k) st = &r;
            // The document is taken out of the stored state again and compared byte for byte with
            // the one given.
            need(got && got->type_name == expected && st && fabfdoc::pt_doc(st->state).first == std::get<Bytes>(doc->second),
                 which + " is not " + plugstate::repr_bytes(expected) + " with the document handed over");
        } else {
            need(got && got->type_name == expected && got->values, which + " is not " + plugstate::repr_bytes(expected));
            for (const auto& [n, v] : values) {
                bool same = false;
                for (const auto& [rn, rv] : *got->values) {
                    if (rn != n) continue;
                    const double have = std::holds_alternative<double>(rv) ? std::get<double>(rv) : std::get<std::int32_t>(rv);
                    const double asked = std::holds_alternative<double>(v) ? std::get<double>(v)
                                         : std::holds_alternative<std::int64_t>(v) ? static_cast<double>(std::get<std::int64_t>(v))
                                                                                   : -1e300;
                    // An l_ control is also compared after cutting to an integer, because
                    // add_insert() stores it that way: 2.9 asked for and 2 held count as the same.
                    same = same || have == asked || (n.rfind("l_", 0) == 0 && have == static_cast<std::int32_t>(asked));
                }
                need(same, which + " does not hold the values asked for");
            }
        }
        // got cannot be null here, as each branch above has refused that case.
        const bool bypass_ok = got->bypassed == (w->flags.count("bypass") > 0);
        const bool inactive_ok = one_marker || got->inactive == (w->flags.count("inactive") > 0);
        need(bypass_ok && inactive_ok, which + " is not bypassed or inactive as asked");
    }
    return {bytes, log};
}

namespace {

void usage(std::ostream& out) {
    out << "usage:\n"
           "  addinsert IN.zud OUT.zud TRACK PLUG [--bypass] [--inactive] [name=value ...]\n"
           "  addinsert --read FILE.zud\n"
           "  addinsert --check FILE.zud [FILE.zud ...]\n"
           "PLUG is the plug-in key: EQ3 for \"EQ3 7-Band\", EQ1 for \"EQ3 1-Band\", COMP for \"Dyn3 Compressor/Limiter\",\n"
           "GATE for \"Dyn3 Expander/Gate\". name=value sets a control of the plug-in's saved state by its stored name,\n"
           "in the control's own unit; controls not named keep Pro Tools' defaults. --bypass writes the insert\n"
           "bypassed and --inactive makes it inactive. TRACK is an audio, aux or instrument track, mono or stereo.\n";
}

// Counts code points and not bytes, so names with accents still line up. A text already as wide as
// the column is left uncut.
std::string pad(const std::string& s, std::size_t width) {
    const std::size_t n = common::code_point_count(s);
    return n >= width ? s : s + std::string(width - n, ' ');
}

// Each file's insert with the last settings file taken out and written back, compared with the
// file byte for byte; status 1 when any file was refused or came out otherwise.
int check(const std::vector<std::string>& argv, std::ostream& out) {
    bool failed = false;
    for (std::size_t i = 2; i < argv.size(); ++i) {
        const std::string file = std::filesystem::path(argv[i]).filename().string();
        // Stands outside the try, so a file that cannot be read ends the run instead of counting
        // as one refusal.
        const Bytes saved = common::read_file(argv[i]);
        try {
            ptxtree::TreePtr tree = sessiontool::load(saved);
            const std::optional<Removed> removed = remove_last_file_insert(*tree);
            if (!removed) {
                // A file with nothing to test does not count as failed.
                out << file << ": no insert this tool writes holds the last settings file: nothing to check\n";
                continue;
            }
            Bytes without = tree->to_file_bytes();
            // The folders come from the saved bytes, because the tree has just lost the entry that
            // holds them. The same folders are needed to get the same bytes back.
            const auto [session_dir, temp_dir] = raw_dirs(*tree_of(saved));
            const Bytes track = removed->track.value_or(Bytes());
            const Bytes back = add_inserts(without, {{track, removed->plug, removed->values, {}}}, session_dir, temp_dir).first;
            const bool same = back == saved;
            const std::string track_text = removed->track ? common::repr_text(common::utf8_lenient(track)) : "None";
            out << file << ": " << shown_name(removed->plug) << " on " << track_text << " taken out ("
                << static_cast<long long>(saved.size()) - static_cast<long long>(without.size()) << " bytes shorter) and written back: "
                << (same ? std::string("the file byte for byte")
                         : common::cfmt("NOT the file (%zu bytes against %zu)", back.size(), saved.size()))
                << "\n";
            failed = failed || !same;
        } catch (const Refuse& r) {
            out << file << ": REFUSED: " << r.what() << "\n";
            failed = true;
        }
    }
    return failed ? 1 : 0;
}

}  // namespace

// Returns 0 on success, 1 for a refusal or a failed check and 2 for a wrong call. The two reading
// modes are recognised by the first argument only; otherwise the arguments are taken as a request
// to add an insert.
int main(const std::vector<std::string>& argv, std::ostream& out) {
    namespace fs = std::filesystem;
    if (argv.size() >= 3 && argv[1] == "--read") {
        for (const auto& r : read(common::read_file(argv[2]))) {
            std::string controls;
            if (!r.values) controls = "state not read";
            for (const auto& [n, v] : r.values ? *r.values : plugstate::Entries{}) {
                const std::string text = std::holds_alternative<double>(v) ? common::cfmt("%.6g", std::get<double>(v))
                                                                         : std::to_string(std::get<std::int32_t>(v));
                controls += (controls.empty() ? "" : "  ") + n + "=" + text;
            }
            out << pad(common::utf8_lenient(r.track), 20) << " insert " << "abcdefghij"[r.member] << "  "
                << pad(common::utf8_lenient(r.type_name), 26) << " " << plugstate::repr_bytes(r.state_ids)
                << (r.bypassed ? " BYPASSED" : "") << (r.inactive ? " INACTIVE" : "") << "  " << controls << "\n";
        }
        return 0;
    }
    if (argv.size() >= 3 && argv[1] == "--check") return check(argv, out);
    Flags flags;
    std::vector<std::string> pos;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        // The flags may stand anywhere among the arguments. Without the two dashes they are the
        // very names that add_insert() accepts.
        if (argv[i] == "--bypass" || argv[i] == "--inactive") flags.insert(argv[i].substr(2));
        else pos.push_back(argv[i]);
    }
    if (pos.size() < 4) {
        usage(out);
        return 2;
    }
    const std::string& in = pos[0];
    const std::string& output = pos[1];
    // Compares the paths absolute, normalised and in lower case, so Song.zud and ./song.zud count
    // as one file. On a disk that tells case apart this also refuses two different files.
    auto folded = [](const std::string& p) {
        std::string s = fs::absolute(fs::path(p)).lexically_normal().string();
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    if (sessiontool::over_input(in, output, std::nullopt) || folded(in) == folded(output)) {
        out << "refusing to write over the source\n";
        return 2;
    }
    Values values;
    for (std::size_t i = 4; i < pos.size(); ++i) {
        // Without an equals sign the whole argument is the name and the text stays empty, which is
        // refused below as not a number.
        const std::size_t eq = pos[i].find('=');
        const std::string name = pos[i].substr(0, eq);
        const std::string text = eq == std::string::npos ? "" : pos[i].substr(eq + 1);
        std::size_t used = 0;
        Value v;
        try {
            // used tells how much of the text was read, and it must be the whole. For an l_
            // control 2.5 stops after one of three characters and is refused instead of being cut
            // to 2.
            if (name.rfind("l_", 0) == 0) v = static_cast<std::int64_t>(std::stoll(text, &used));
            else v = std::stod(text, &used);
        } catch (const std::exception&) {
            used = std::string::npos;
        }
        if (used != text.size() || text.empty()) throw common::Fault(common::repr_text(text) + " does not read as a number");
        // A control named twice keeps the last value given.
        auto same = std::find_if(values.begin(), values.end(), [&](const auto& p) { return p.first == name; });
        if (same != values.end()) same->second = v;
        else values.emplace_back(name, v);
    }
    const Bytes raw = common::read_file(in);
    // The folder of the output, not of the input, goes into a new settings file entry, since that
    // is where the written session will stand.
    const std::string folder = fs::absolute(fs::path(output)).parent_path().string();
    std::pair<Bytes, std::vector<std::string>> result;
    try {
        // Reading back and comparing happen inside this call, so a refusal there comes before
        // anything is written.
        result = add_inserts(raw, {{Bytes(pos[2]), pos[3], values, flags}}, folder);
        sessiontool::write_checked(output, result.first, [](const Bytes&) {});
    } catch (const Refuse& r) {
        out << "REFUSED: " << r.what() << "\nNo file written.\n";
        return 1;
    }
    // Printed only after the file has been written, so the log does not report an insert that
    // never reached the disk.
    for (const auto& line : result.second) out << line << "\n";
    out << "wrote " << output << " (" << result.first.size() << " bytes)\n";
    return 0;
}

}  // namespace addinsert

namespace addinsert {

namespace {

// Does the work of first_kid(), but fails through fabfdoc::need(), so these errors come from that
// module's check.
ptxtree::Block* insert_kid(const ptxtree::Block* b, int ctype, const char* what) {
    const auto k = blocks::kids(b, ctype);
    fabfdoc::need(!k.empty(), std::string("an insert holds no ") + what);
    return k[0];
}

}  // namespace

// Gives the raw state of the inserts whose type name contains word, together with the type's
// codes. add_inserts() uses it to get at a stored document, which read() does not hand out.
std::vector<SessionInsert> session_inserts(BytesView raw, BytesView word) {
    const ptxtree::Tree tree(ptxtree::unscramble(raw));
    const tracktable::Tracks tracks = tracktable::read_tracks(tree);
    ptxtree::Block* types = lists(tree).first;
    std::vector<TypeKey> table;
    for (ptxtree::Block* e : blocks::kids(types, TYPE_ENTRY)) table.push_back(type_key(e));
    std::vector<SessionInsert> out;
    for (std::size_t i = 0; i < tracks.tracks.size() && i < tracks.strips.size(); ++i) {
        ptxtree::Block* list = nullptr;
        blocks::descend(tracks.strips[i], [&](ptxtree::Block* b) {
            if (b->ctype == SLOTS) list = b;
            return list == nullptr;
        });
        if (!list) continue;
        const auto members = list->blocks();
        for (std::size_t k = 0; k < members.size(); ++k) {
            const ptxtree::Block* m = members[k];
            if (m->ctype != USED && m->ctype != MULTI) continue;
            const ptxtree::Block* insert = insert_kid(m, INSERT, "0x2615");
            const ptxtree::Block* settings = insert_kid(insert, SETTINGS, "0x2613");
            const unsigned t = common::le16(t_run(insert)->data, 0);
            // Tested before the name is looked at, so a bad index is refused even on an insert
            // that word would have passed over.
            fabfdoc::need(t < table.size(), common::cfmt("an insert names type %u of %zu", t, table.size()));
            const auto& [name, codes, kind] = table[t];
            if (name.find(word) == Bytes::npos) continue;
            const ptxtree::Block* state_block = insert_kid(settings, 0x1038, "0x1038");
            fabfdoc::need(!state_block->parts.empty() && state_block->parts[0].is_raw(), "an insert's state is empty");
            out.push_back({tracks.tracks[i].name, static_cast<int>(k), name, codes, state_block->parts[0].raw()->data});
        }
    }
    return out;
}

}  // namespace addinsert

namespace teachlib {

// Carries a value over into this tool's own type, with a text becoming its bytes. Other kinds turn
// into the empty value, which add_insert() takes as not given for __lanes, __key and __file.
addinsert::Value as_value(const Value& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (const auto* x = std::get_if<Text>(&v)) return Bytes(x->s);
    if (const auto* b = std::get_if<Bytes>(&v)) return *b;
    return std::monostate{};
}

}  // namespace teachlib
