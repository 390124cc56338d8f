// The mix group writer: the group list read and checked, groups written and read back.
#include "sorvant/writers/routing/setgroups.hpp"

#include <algorithm>
#include <iostream>

#include "common/files.hpp"
#include "common/text.hpp"
#include "container/blocks.hpp"
#include "container/blocks_names.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/session/tracktable.hpp"
#include "sorvant/writers/routing/addvca.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace setgroups {

using namespace blocks::names;
using ptxtree::Block;
using ptxtree::Raw;

// Reads the mix groups of a session and writes new ones beside the built-in group named <ALL>.
// parse_group decodes one stored group, and find checks the block that stores the whole list
// twice. set_groups builds each new group from a copy of the <ALL> block, adds it to both lists,
// reinstalls the offset index and reads the result back. Members and VCA masters are stored as
// places, that is, positions in the session's track order, so names are translated on the way in
// and out. main turns arguments into wants and prints groups or results.
Group parse_group(const Block& g, const std::string& what) {
    const auto& p = g.parts;
    need(p.size() == 2 && p[0].is_raw() && p[1].is_block() && p[1].block()->ctype == 0x258e &&
             p[1].block()->parts.size() == 1 && p[1].block()->parts[0].is_raw() &&
             p[1].block()->parts[0].raw()->data.size() == ATTR_BYTES,
         what + ": not one run and a 62-byte 0x258e");
    const auto& d = p[0].raw()->data;
    Group r;
    std::size_t q = 0;
    std::tie(r.name, q) = blocks::pstr(d, 0);
    // q is the offset just past the name, and the fixed fields are counted from it. The size test
    // comes first so that d[q] and the reads up to q + 10 stay inside the run.
    need(d.size() >= q + 11 && d[q] == 2, what + ": no 02 after the name");
    r.num = u32(d, q + 1);
    r.active = d.substr(q + 5, 2);
    const std::uint64_t c = u32(d, q + 7);
    // The size must match exactly before the compare and the later reads use offsets past the
    // members. A group named "Drums" has q at 9, so with two members its run is 9 + 23 + 4 = 36
    // bytes. c has 64 bits, so 2 * c cannot wrap.
    need(d.size() == q + 23 + 2 * c && d.compare(q + 11 + 2 * c, 2, "\xfe\xff") == 0 && u32(d, q + 17 + 2 * c) == 0,
         what + ": the run does not end fe ff, bits, zero, VCA");
    for (std::size_t i = 0; i < c; ++i) r.members.push_back(u16(d, q + 11 + 2 * i));
    r.bits = u32(d, q + 13 + 2 * c);
    // ffff means no VCA master, which is kept as an empty optional.
    if (const std::uint16_t v = u16(d, q + 21 + 2 * c); v != 0xffff) r.vca = v;
    r.raw = p[1].block()->parts[0].raw()->data;
    // attrs holds the offsets of the nonzero bytes, for display; raw keeps the values for
    // comparison.
    for (std::size_t i = 0; i < ATTR_BYTES; ++i)
        if (r.raw[i] != 0) r.attrs.push_back(static_cast<int>(i));
    return r;
}

List find(const ptxtree::Tree& tree) {
    std::vector<Block*> tops;
    for (Block* b : tree.top_blocks())
        if (b->ctype == 0x202b) tops.push_back(b);
    // Only top-level blocks are counted, and exactly one list must be there.
    need(tops.size() == 1, cfmt("%zu top-level 0x202b", tops.size()));
    const auto& p = tops[0]->parts;
    need(p.size() >= 5 && p[0].is_raw() && p[0].raw()->data.size() == 4, "0x202b does not start with a count");
    const std::uint64_t n = u32(p[0].raw()->data, 0);
    // The parts are count, n groups, count, n groups and two zero bytes, so 2n + 3 in all; the
    // minimum of 5 above is the case n = 1. Everything after this line depends on ok, which keeps
    // the indexes up to 2n + 1 inside the vector.
    bool ok = p.size() == 2 * n + 3;
    auto group_at = [&](std::size_t k) { return p[k].is_block() && p[k].block()->ctype == 0x202a; };
    for (std::size_t k = 1; ok && k <= n; ++k) ok = group_at(k) && group_at(n + 1 + k);
    ok = ok && p[n + 1].is_raw() && p[n + 1].raw()->data == p32(static_cast<std::int64_t>(n));
    ok = ok && p.back().is_raw() && p.back().raw()->data == Bytes(2, '\0');
    need(ok, cfmt("0x202b is not a count, %llu groups, the count, %llu groups and two zero bytes",
                  static_cast<unsigned long long>(n), static_cast<unsigned long long>(n)));
    List l{tops[0], static_cast<std::size_t>(n), {}};
    std::vector<Group> second;
    for (std::size_t k = 1; k <= n; ++k) l.groups.push_back(parse_group(*p[k].block(), cfmt("group %zu", k)));
    // The second list starts at part n + 2, just after the repeated count.
    for (std::size_t k = 1; k <= n; ++k)
        second.push_back(parse_group(*p[n + 1 + k].block(), cfmt("group %zu of the second list", k)));
    // The lists must agree before one is returned, because callers see only the first.
    for (std::size_t k = 0; k < n; ++k) {
        const Group &a = l.groups[k], &b = second[k];
        need(a.name == b.name && a.num == b.num && a.members == b.members && a.bits == b.bits && a.vca == b.vca &&
                 a.raw == b.raw,
             "the two group lists differ");
    }
    // set_groups relies on this: it takes groups[0] as <ALL> and the block at part 1 as its
    // template.
    need(n >= 1 && l.groups[0].name == "<ALL>" && l.groups[0].num == ALL_NUM, "the first group is not <ALL>");
    return l;
}

std::vector<Group> read_groups(BytesView raw) {
    const Bytes plain = ptxtree::unscramble(raw);
    ptxtree::Tree tree(plain);
    return find(tree).groups;
}

// The order of this list defines the places: entry k is the track that a stored place k refers to.
std::vector<std::pair<unsigned, Bytes>> read_tracks(const ptxtree::Tree& tree) {
    std::vector<std::pair<unsigned, Bytes>> v;
    for (const auto& t : tracktable::read_tracks(tree).tracks) v.emplace_back(t.kind, t.name);
    return v;
}

namespace {

// Gives null for an unknown letter, which set_groups uses to refuse it before any lookup is
// dereferenced.
const Attr* attr_of(char c) {
    for (const Attr& a : ATTR)
        if (a.letter == c) return &a;
    return nullptr;
}

std::string list_of(const std::vector<std::string>& items) {
    std::string s = "[";
    for (std::size_t k = 0; k < items.size(); ++k) s += (k ? ", " : "") + items[k];
    return s + "]";
}

}  // namespace

std::pair<Bytes, std::vector<std::string>> set_groups(BytesView raw_in, const std::vector<Want>& wants,
                                                      const Assign& assign) {
    const Bytes plain = ptxtree::unscramble(raw_in);
    ptxtree::Tree tree(plain);
    tree.coverage();
    need(tree.index && tree.tail_ptr && !tree.big_endian,
         "the offset index of IN is not usable (" + tree.index_error.value_or("None") + ")");
    const blocks::Model model = blocks::index_model(tree);
    blocks::index_install(tree, model);
    // Installing the model in the unedited tree must give back the input exactly. This shows the
    // model describes this file before the same model is installed again after the edits.
    need(tree.to_file_bytes() == raw_in, "IN does not round-trip through the index model");

    const List list = find(tree);
    // The rebuild below assumes a list of one group, with its parts at fixed positions.
    if (list.n != 1) {
        std::vector<std::string> others;
        for (std::size_t k = 1; k < list.groups.size(); ++k) others.push_back(common::repr(list.groups[k].name));
        need(false, "IN holds group(s) besides <ALL>: " + list_of(others));
    }
    const auto tracks = read_tracks(tree);
    std::vector<Bytes> order;
    for (const auto& t : tracks) order.push_back(t.second);
    const std::size_t T = order.size();
    // <ALL> must list each track once in order, so for three tracks its members are 0, 1, 2. The
    // limit on T keeps the highest place at fffe, clear of the ffff that stands for no VCA master.
    std::vector<std::uint16_t> every(T);
    for (std::size_t k = 0; k < T; ++k) every[k] = static_cast<std::uint16_t>(k);
    need(T <= 0xffff && list.groups[0].members == every, cfmt("<ALL> does not hold the session's %zu tracks", T));
    need(!wants.empty() && wants.size() <= MAX_GROUPS, cfmt("%zu groups: Pro Tools keeps 104", wants.size()));
    // Strips are gathered in stored order. Their number must equal the track count, because
    // strips[place] is used below to reach a VCA master's strip.
    std::vector<Block*> strips;
    for (Block* b : tree.top_blocks())
        if (b->ctype == 0x2624)
            for (Block* s : b->blocks()) strips.push_back(s);
    need(strips.size() == T, cfmt("%zu strips for %zu tracks", strips.size(), T));

    auto place = [&](BytesView name) -> std::optional<std::size_t> {
        auto it = std::find(order.begin(), order.end(), name);
        if (it == order.end()) return std::nullopt;
        return static_cast<std::size_t>(it - order.begin());
    };
    // The serialized <ALL> block is the pattern for new groups, so parts of the block that are not
    // overwritten below carry over from it.
    const Bytes all = templatelib::emit(*list.block->parts[1].block());
    std::vector<templatelib::BlockPtr> first, second;
    std::vector<Bytes> names;
    std::vector<std::string> log;
    // What was actually written for each want, kept for the comparison after reading back.
    struct Asked {
        std::vector<std::uint16_t> places;
        Bytes raw;
        std::uint32_t bits = 0;
        std::uint16_t vca = 0xffff;
    };
    std::vector<Asked> asked;
    // k is also the stored group number, counted from 1 in the order the wants are given.
    for (std::size_t k = 1; k <= wants.size(); ++k) {
        const Want& w = wants[k - 1];
        const std::string label = "group " + sessiontool::quoted(w.name);
        need(!w.name.empty() && w.name.size() <= 31 && w.name != "<ALL>" &&
                 std::find(names.begin(), names.end(), w.name) == names.end(),
             label + ": the name is empty, too long, <ALL> or given twice");
        names.push_back(w.name);
        // An empty attribute list passes only when a VCA master is named. Repeats fail because
        // find gives the first position of a letter: in "vv" the second v is at 1 but is found at
        // 0.
        bool letters = !w.attrs.empty() || w.vca.has_value();
        for (std::size_t i = 0; letters && i < w.attrs.size(); ++i)
            letters = attr_of(w.attrs[i]) && w.attrs.find(w.attrs[i]) == i;
        need(letters, label + ": attributes " + common::repr_text(w.attrs));
        std::vector<std::string> unknown;
        // Starts out true for an empty member list, so a group without members is refused by the
        // same check as a repeated one.
        bool twice = w.members.empty();
        for (std::size_t i = 0; i < w.members.size(); ++i) {
            if (!place(w.members[i])) unknown.push_back(common::repr(w.members[i]));
            if (std::find(w.members.begin(), w.members.begin() + i, w.members[i]) != w.members.begin() + i) twice = true;
        }
        need(!twice && unknown.empty(), label + ": a member is named twice or is no track of IN (" + list_of(unknown) + ")");
        Asked a;
        // Dereferencing place is sound here, since the check above has refused names that are not
        // tracks.
        for (const Bytes& m : w.members) a.places.push_back(static_cast<std::uint16_t>(*place(m)));
        // Members are stored in track order, whatever order they were named in.
        std::sort(a.places.begin(), a.places.end());
        if (w.vca) {
            const auto v = place(*w.vca);
            // Track kind 9 is what counts as a VCA master.
            need(v && tracks[*v].first == 9, label + ": " + common::repr(*w.vca) + " is no VCA master of IN");
            need(std::find(w.members.begin(), w.members.end(), *w.vca) == w.members.end(),
                 label + ": its VCA master is one of its members");
            need(static_cast<bool>(assign), label + ": no VCA master writer to assign " + common::repr(*w.vca));
            a.vca = static_cast<std::uint16_t>(*v);
            // Edits the master's strip in the tree, so the strip and the group's own VCA field
            // name each other.
            assign(*strips[*v], w.name, static_cast<int>(k), "VCA master " + common::repr(*w.vca));
        }
        a.raw.assign(ATTR_BYTES, '\0');
        std::vector<std::string> shown;
        for (char c : w.attrs) {
            // One table entry gives both the byte and the bit, which keeps the two stored forms of
            // an attribute in step.
            const Attr* t = attr_of(c);
            a.raw[t->byte] = 1;
            a.bits |= 1u << t->bit;
            shown.push_back(t->name);
        }
        // Writes the fields in the order parse_group reads them: name, 02, number, on, member
        // count, places, fe ff, bits, zero and VCA place.
        Bytes run = blocks::mkstr(w.name) + '\x02' + p32(static_cast<std::int64_t>(k)) + Bytes("\x01\x01", 2) +
                    p32(static_cast<std::int64_t>(a.places.size()));
        for (std::uint16_t pl : a.places) run += p16(pl);
        run += Bytes("\xfe\xff", 2) + p32(a.bits) + p32(0) + p16(a.vca);
        // Each list needs a block of its own, so the template is parsed once per copy and not
        // shared.
        for (auto* copy : {&first, &second}) {
            templatelib::BlockPtr b = templatelib::parse_bytes(all, 0x202a);
            need(b->parts.size() == 2 && b->parts[0].is_raw() && b->parts[1].is_block() &&
                     b->parts[1].block()->parts.size() == 1 && b->parts[1].block()->parts[0].is_raw(),
                 "group 1: not one run and a 62-byte 0x258e");
            b->parts[0].raw()->edit() = run;
            b->parts[1].block()->parts[0].raw()->edit() = a.raw;
            copy->push_back(std::move(b));
        }
        std::string members;
        for (std::size_t i = 0; i < a.places.size(); ++i) members += (i ? ", " : "") + sessiontool::quoted(order[a.places[i]]);
        std::string attrs;
        for (std::size_t i = 0; i < shown.size(); ++i) attrs += (i ? ", " : "") + shown[i];
        log.push_back(cfmt("group %zu ", k) + sessiontool::quoted(w.name) + ": " + members + "; attributes " +
                      (shown.empty() ? "none" : attrs) +
                      (w.vca ? "; assigned to the VCA master " + sessiontool::quoted(*w.vca) : std::string()));
        asked.push_back(std::move(a));
    }

    auto& parts = list.block->edit();
    const Bytes count = p32(static_cast<std::int64_t>(wants.size() + 1));
    // With <ALL> as the only group, the counts are parts 0 and 2. The new count includes <ALL>, so
    // two wants give 3.
    parts[0].raw()->edit() = count;
    parts[2].raw()->edit() = count;
    // parts: count, <ALL>, count, <ALL>, 00 00
    std::vector<ptxtree::Part> rebuilt;
    // New groups go in right after <ALL> in each list. Two wants give nine parts: count, three
    // groups, count, three groups and the zero bytes, which fits the 2n + 3 that find expects.
    for (std::size_t k = 0; k < parts.size(); ++k) {
        rebuilt.push_back(std::move(parts[k]));
        if (k == 1 || k == 3)
            for (auto& b : k == 1 ? first : second) rebuilt.emplace_back(std::move(b));
    }
    // parts refers to the block's own vector, so the rebuilt parts are moved back into it.
    parts.clear();
    for (auto& p : rebuilt) parts.push_back(std::move(p));
    // The groups just added shift what follows them, so the offsets have to be installed again
    // before serializing.
    blocks::index_install(tree, model);
    Bytes out = ptxtree::scramble(tree.serialize());

    const std::vector<Group> back = read_groups(out);
    bool same = back.size() == wants.size() + 1;
    for (std::size_t k = 0; same && k < wants.size(); ++k) {
        // Group 0 is <ALL>, so want k is read back as group k + 1. Its members are compared with
        // the sorted places, not with the names as given.
        const Group& g = back[k + 1];
        same = g.name == wants[k].name && g.members == asked[k].places && g.raw == asked[k].raw &&
               g.bits == asked[k].bits && g.vca.value_or(0xffff) == asked[k].vca;
    }
    need(same, "the groups read back are not the ones asked for");
    const Bytes plain2 = ptxtree::unscramble(out);
    // Parses the output once more from its bytes, to see that its offset index can still be read.
    ptxtree::Tree t2(plain2);
    t2.coverage();
    need(t2.index.has_value(), "the offset index of OUT does not parse (" + t2.index_error.value_or("None") + ")");
    return {std::move(out), std::move(log)};
}

// Cuts from the right-hand marks inward. "Drums=Kick,Snare:m@V" first loses V at the @, then m at
// the colon, and leaves Kick and Snare. The first equals sign ends the name, so later ones belong
// to the rest.
Want parse_want(const std::string& arg) {
    const std::size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    std::string rest = eq == std::string::npos ? std::string() : arg.substr(eq + 1);
    std::string vca;
    if (const std::size_t at = rest.find('@'); at != std::string::npos) {
        vca = rest.substr(at + 1);
        rest.resize(at);
    }
    std::string attrs;
    if (const std::size_t c = rest.find(':'); c != std::string::npos) {
        attrs = rest.substr(c + 1);
        rest.resize(c);
    }
    // A lone dash means no attributes, and leaving them out, or writing nothing after the colon,
    // means "vm".
    Want w{name, {}, attrs == "-" ? "" : attrs.empty() ? "vm" : attrs, std::nullopt};
    for (std::size_t a = 0;;) {
        const std::size_t c = rest.find(',', a);
        // Empty pieces are kept as empty names, so "A,,B" gives three members and set_groups looks
        // up the empty one like any other.
        w.members.push_back(rest.substr(a, c == std::string::npos ? std::string::npos : c - a));
        if (c == std::string::npos) break;
        a = c + 1;
    }
    // An @ with nothing after it counts as no VCA master.
    if (!vca.empty()) w.vca = vca;
    return w;
}

namespace {

const char* USAGE =
    "setgroups: mix groups written into a session, by writing the session file\n"
    "\n"
    "  setgroups IN.zud OUT.zud \"NAME=TRACK,TRACK[,...][:ATTRS][@VCA]\" [...]\n"
    "  setgroups --read FILE.zud\n"
    "\n"
    "ATTRS are letters of v (Main Volume), m (Mute), s (Solos) and a (Automation Mode), \"vm\"\n"
    "when left out, \"-\" for none (with a VCA master only). VCA is the name of a VCA master track\n"
    "of IN that the group is assigned to. IN holds no group but Pro Tools' own <ALL>.\n"
    "\n"
    "The group list 0x202b holds a u32 count, the groups (0x202a, <ALL> first), the count again,\n"
    "the same groups again and 00 00. A group's 0x202a is a run (u32 name length, the name, 02,\n"
    "u32 number, 01 01 when on, u32 member count, a u16 place per member, fe ff, u32 bits, u32 0,\n"
    "u16 VCA master place or ffff) and a 0x258e of 62 attribute bytes. The bits word repeats the\n"
    "attribute bytes: byte 0 bit 15, byte 1 bit 16, byte 7 bit 3, byte 8 bit 4, byte 4 bit 0.\n"
    "\n"
    "Written: attribute bytes 0, 1, 7 and 8 with their bits, never byte 4; and, when VCA is given,\n"
    "the group on the VCA master's strip as well, since a VCA master's strip names its group.\n";

// Falls back to the number when the place has no name, as happens when the tracks could not be
// read.
std::string place_shown(std::uint16_t p, const std::vector<std::string>& names) {
    return p < names.size() ? names[p] : std::to_string(p);
}

}  // namespace

int main(const std::vector<std::string>& argv) {
    const std::vector<std::string> w(argv.begin() + (argv.empty() ? 0 : 1), argv.end());
    if (w.size() == 2 && w[0] == "--read") {
        const Bytes raw = common::read_file(w[1]);
        std::vector<std::string> names;
        // Failing to read the tracks only costs the names: the groups are still listed, with
        // places as numbers.
        try {
            const Bytes plain = ptxtree::unscramble(raw);
            ptxtree::Tree tree(plain);
            for (const auto& t : read_tracks(tree)) names.push_back(sessiontool::quoted(t.second));
        } catch (const Refuse& e) {
            std::cout << "  (the tracks were not read: " << std::string(e.what()).substr(0, 160) << ")\n";
        }
        for (const Group& g : read_groups(raw)) {
            std::vector<std::string> members, attrs;
            for (std::uint16_t m : g.members) members.push_back(place_shown(m, names));
            for (int a : g.attrs) attrs.push_back(std::to_string(a));
            // The number of <ALL> is left blank, and <ALL> is never marked OFF below.
            const std::string num = g.num == ALL_NUM ? "" : std::to_string(g.num);
            std::cout << cfmt("  %-3s %-14s %s; attribute bytes %s, bits %08x", num.c_str(),
                              sessiontool::quoted(g.name).c_str(), list_of(members).c_str(), list_of(attrs).c_str(),
                              g.bits)
                      << (g.vca ? "; VCA master " + place_shown(*g.vca, names) : std::string())
                      << (g.active != Bytes("\x01\x01", 2) && g.num != ALL_NUM ? "; OFF" : "") << "\n";
        }
        return 0;
    }
    // A leading "--" in the first argument is never taken as an input path, so --read with the
    // wrong number of arguments also ends here.
    if (w.size() < 3 || w[0].rfind("--", 0) == 0) {
        std::cout << USAGE;
        return 2;
    }
    const std::string &in = w[0], &out = w[1];
    if (sessiontool::refused_over_input(in, out, std::nullopt)) return 2;
    std::vector<Want> wants;
    for (std::size_t k = 2; k < w.size(); ++k) wants.push_back(parse_want(w[k]));
    const Bytes raw = common::read_file(in);
    std::pair<Bytes, std::vector<std::string>> done;
    try {
        // A group assigned to a VCA master is named on the master's strip too, as a conversion does.
        const Assign assign = [](ptxtree::Block& strip, BytesView group, int number, const std::string& what) {
            addvca::assign(&strip, group, static_cast<std::uint32_t>(number), what);
        };
        done = set_groups(raw, wants, assign);
        // The callback parses the group list again from the bytes it is given, on top of the
        // comparison set_groups has made.
        sessiontool::write_checked(out, done.first, [](const Bytes& b) { read_groups(b); });
    } catch (const Refuse& e) {
        std::cout << "REFUSED: " << e.what() << "\n";
        return 1;
    }
    for (const std::string& l : done.second) std::cout << l << "\n";
    std::cout << "written " << out << " (" << done.first.size() << " bytes); read back: the groups are the ones asked for\n";
    return 0;
}

}  // namespace setgroups
