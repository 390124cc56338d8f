/*
 * Gives tracks a MIDI output by adding an entry to the session's destination list and storing the
 * entry's one-based place in the track's 0x2036 run. set_outputs makes an entry from an instrument
 * track's own id, while set_routes repeats the entry of an instrument track so that another track
 * can play into it. Both edit the parsed tree through pointers it owns, write the new count after
 * the last pair, serialize, and parse the result afresh in read_back before returning it. check
 * goes the other way: it rebuilds the stored entries with the same entry function and compares
 * them. The command covers set_outputs and check.
 */
#include "sorvant/writers/midi/setmidiout.hpp"

#include <iostream>
#include <map>
#include <optional>

#include "common/files.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "container/blocks.hpp"
#include "container/blocks_names.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/session/tracktable.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace setmidiout {

using namespace blocks::names;
using ptxtree::Block;
using ptxtree::Raw;

namespace {

std::unique_ptr<Block> block(std::uint16_t btype, int ctype, std::vector<ptxtree::Part> parts) {
    auto b = std::make_unique<Block>(-1, btype, 0, ctype);
    for (auto& p : parts) b->edit().push_back(std::move(p));
    return b;
}

ptxtree::Part run(BytesView data) { return ptxtree::make_raw(-1, data); }

// A name as text in its quoted form: decoded as UTF-8, undecodable bytes as U+FFFD.
std::string text(BytesView name) { return sessiontool::quoted(name); }

// A null block gives null, so calls can be nested down a path and only the final result needs a
// test.
Block* first_kid(const Block* b, int ctype) {
    if (!b) return nullptr;
    const auto k = kids(b, ctype);
    return k.empty() ? nullptr : k[0];
}

// One entry of the list: its name and its 0x2097 run (object number at 1, track id at 13).
struct Dest {
    Bytes name;
    Bytes id_run;
};
Dest read_dest(const Block* e, std::size_t place) {
    const std::string bad = cfmt("the MIDI destination at place %zu is not of the form taught", place);
    Block* b2006 = first_kid(e, 0x2006);
    // A missing 0x2086 or 0x208c on the way also ends as null here, so one check of b2097 covers
    // the whole path.
    Block* b2097 = first_kid(first_kid(first_kid(b2006, 0x2086), 0x208c), 0x2097);
    // 29 bytes is the id's offset 13 plus its 16 bytes. Callers rely on this when they take the id
    // from id_run without a size check of their own.
    need(b2006 && b2097 && !b2006->parts.empty() && b2006->parts[0].is_raw() && !b2097->parts.empty() && b2097->parts[0].is_raw() &&
             b2097->parts[0].raw()->data.size() >= 29,
         bad);
    // The name is read from the 0x2006, after the two bytes that come before it, which is one of
    // the three copies entry writes.
    return Dest{blocks::pstr(b2006->parts[0].raw()->data, 2).first, b2097->parts[0].raw()->data};
}

// The session's one destination list, its count run and its entries.
struct List {
    // These pointers belong to the tree that was read, which must outlive the List.
    Block* b2004 = nullptr;
    Raw* count = nullptr;
    // In stored order, so the entry at place p is entries[p - 1].
    std::vector<Block*> entries;
};
// With count_form the first run must be exactly the four count bytes; without it a longer run
// passes too, and its first four bytes are the count.
List read_list(const ptxtree::Tree& tree, bool count_form) {
    List l;
    int found = 0;
    for (Block* top : tree.top_blocks())
        if (top->ctype == 0x2004) {
            if (!l.b2004) l.b2004 = top;
            ++found;
        }
    // Both none and more than one refuse, since a track stores only a place and nothing that says
    // which list it belongs to.
    need(found == 1, cfmt("%d top-level 0x2004", found));
    need(!l.b2004->parts.empty() && l.b2004->parts[0].is_raw() && (!count_form || l.b2004->parts[0].raw()->data.size() == 4),
         "0x2004 does not begin with a count");
    l.count = l.b2004->parts[0].raw();
    need(l.count->data.size() >= 4, "0x2004 does not begin with a count");
    l.entries = kids(l.b2004, 0x2005);
    // The writers number a new entry as count plus one and append it at the end. Those two agree
    // only while the count equals the number of entries.
    need(u32(l.count->data, 0) == l.entries.size(), "0x2004's count is not its entries");
    return l;
}

// The one track named `name`.
std::size_t named(const tracktable::Tracks& t, BytesView name) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < t.tracks.size(); ++i)
        if (t.tracks[i].name == name) at.push_back(i);
    // The name is the only key a caller gives, so a name shared by two tracks is refused just like
    // an unknown one.
    need(at.size() == 1, cfmt("%zu tracks are named %s", at.size(), repr(name).c_str()));
    return at[0];
}

// A track whose MIDI output can still be set: its 0x2036 run, longer than 30 bytes, at 0.
Raw* free_run(Block* strip, BytesView name) {
    Raw* r = run2036(strip, repr(name));
    // Places start at 1, so a zero in byte 12 means no output is set. The size test comes first
    // and also covers byte 30, which point writes.
    need(r->data.size() > 30 && r->data[12] == 0, cfmt("%s has a MIDI output already", repr(name).c_str()));
    return r;
}

// Expects a run that free_run has accepted and a place that next_place has bounded, since the
// place is stored in a single byte.
void point(Raw* r, unsigned place) {
    r->edit()[12] = static_cast<char>(place);
    r->edit()[30] = '\x40';
}

// Takes the present count and returns the place after it. Testing n below MAX_PLACE keeps the
// result at MAX_PLACE or less.
unsigned next_place(std::uint32_t n) {
    need(n < MAX_PLACE, cfmt("a MIDI destination at place %u: a track's MIDI output holds places up to %u", n + 1, MAX_PLACE));
    return n + 1;
}

// What a writer asked for of one track: it plays into `place`, the entry named `name` that
// names `id`.
struct Pointed {
    Bytes track;
    unsigned place;
    Bytes name;
    Bytes id;
};

// The written session read back: the list's count is its entries and each track asked for
// points at its entry (bytes 12 and 30) and the entry is the one made for it.
void read_back(BytesView raw_out, const std::vector<Pointed>& want) {
    const ptxtree::Tree tree(ptxtree::unscramble(raw_out));
    const List list = read_list(tree, true);
    const tracktable::Tracks t = tracktable::read_tracks(tree);
    for (const Pointed& p : want) {
        const Raw* r = run2036(t.strips[named(t, p.track)], repr(p.track));
        // The order matters: the run's size is tested before its bytes are read, and the place is
        // held within 1 and the entry count before it serves as an index below.
        bool ok = r->data.size() > 30 && static_cast<unsigned char>(r->data[12]) == p.place && r->data[30] == '\x40' && p.place >= 1 &&
                  p.place <= list.entries.size();
        if (ok) {
            const Dest d = read_dest(list.entries[p.place - 1], p.place);
            ok = d.name == p.name && d.id_run.compare(13, 16, p.id) == 0;
        }
        need(ok, cfmt("OUT read back: %s does not play into its MIDI destination at place %u", repr(p.track).c_str(), p.place));
    }
}

// Cuts at the last marker, so "Keys MIDI In 2" gives "Keys", and a plugin name that itself holds
// the marker loses only its final number. A name without the marker is returned whole.
std::string base_name(const Bytes& name) {
    const std::string s = common::utf8_lenient(std::string(name));
    const std::size_t at = s.rfind(" MIDI In ");
    return at == std::string::npos ? s : s.substr(0, at);
}

}  // namespace

// Built from the innermost block outwards, because each block is moved into the parts of the one
// around it. The name is stored three times, in 0x2006, 0x2086 and 0x208c, each with different
// bytes around it, so a change of name has to reach all three.
std::unique_ptr<Block> entry(BytesView name, unsigned objnum, BytesView track_id) {
    std::vector<ptxtree::Part> p2097;
    // One byte, two of object number and ten zeros make 13, which puts the track id at the offset
    // where read_dest's callers look for it.
    p2097.push_back(run(Bytes(1, '\x01') + p16(objnum) + Bytes(10, '\0') + Bytes(track_id)));
    std::vector<ptxtree::Part> p208c;
    p208c.push_back(run(Bytes(2, '\0') + mkstr(name) + Bytes(1, '\x01')));
    p208c.push_back(ptxtree::Part(block(4, 0x2097, std::move(p2097))));
    std::vector<ptxtree::Part> p2086;
    p2086.push_back(run(Bytes(1, '\0') + mkstr(name) + Bytes(4, '\0')));
    p2086.push_back(ptxtree::Part(block(1, 0x208c, std::move(p208c))));
    std::vector<ptxtree::Part> p2006;
    p2006.push_back(run(Bytes("\xff\xff", 2) + mkstr(name) + Bytes(1, '\0')));
    p2006.push_back(ptxtree::Part(block(2, 0x2086, std::move(p2086))));
    p2006.push_back(run(Bytes(4, '\0')));
    std::vector<ptxtree::Part> p2005;
    p2005.push_back(run(p32(0) + p32(1)));
    p2005.push_back(ptxtree::Part(block(3, 0x2006, std::move(p2006))));
    return block(1, 0x2005, std::move(p2005));
}

// The strip's raw runs are joined with its child blocks left out, and ID_AT counts within that
// joined text. The exact size is demanded because a fixed offset holds only for that layout.
Bytes track_id(const Block* strip) {
    Bytes joined;
    for (const auto& p : strip->parts)
        if (p.is_raw()) joined += p.raw()->data;
    need(joined.size() == 334, "the instrument track's 0x2621 runs are not the 334 bytes read");
    return joined.substr(ID_AT, 16);
}

// `what` is put into the message as given, so callers pass the track name already quoted.
Raw* run2036(Block* strip, const std::string& what) {
    Block* b2036 = first_kid(first_kid(strip, 0x2611), 0x2036);
    need(b2036 && !b2036->parts.empty() && b2036->parts[0].is_raw(), what + " has no MIDI record (0x2611 > 0x2036)");
    return b2036->parts[0].raw();
}

// Pairs are handled in order, and each takes the next place. A refusal at any pair leaves before
// serializing, so the caller gets either all outputs set or none.
std::pair<Bytes, Log> set_outputs(BytesView raw_in, const std::vector<std::pair<Bytes, std::string>>& pairs) {
    ptxtree::Tree tree(ptxtree::unscramble(raw_in));
    const List list = read_list(tree, true);
    std::uint32_t n = u32(list.count->data, 0);
    const tracktable::Tracks t = tracktable::read_tracks(tree);
    // Counts the entries per plugin so that new names carry on the numbering. With "Keys MIDI In
    // 1" and "Keys MIDI In 2" in the list, the next is "Keys MIDI In 3". The number comes from how
    // many there are, not from the numbers in their names.
    std::map<std::string, int> instances;
    for (std::size_t k = 0; k < list.entries.size(); ++k) ++instances[base_name(read_dest(list.entries[k], k + 1).name)];
    Log log;
    std::vector<Pointed> want;
    for (const auto& [track, instrument] : pairs) {
        Block* strip = t.strips[named(t, track)];
        need(strip->ctype == 0x2621, cfmt("%s is not an instrument track", repr(track).c_str()));
        Raw* r = free_run(strip, track);
        // The count is raised in the map itself, so two pairs naming the same plugin get
        // successive numbers.
        const int k = ++instances[instrument];
        const Bytes name = cfmt("%s MIDI In %d", instrument.c_str(), k);
        n = next_place(n);
        const Bytes id = track_id(strip);
        // n serves both as the entry's object number and as its place, and point must store the
        // same n in the track.
        list.b2004->edit().push_back(ptxtree::Part(entry(name, n, id)));
        point(r, n);
        log.push_back(cfmt("%s: MIDI output -> %s, place %u in the session's MIDI destinations", text(track).c_str(),
                           text(name).c_str(), n));
        want.push_back({track, n, name, id});
    }
    // n has moved on by one for each appended entry, so it is the new total.
    list.count->edit() = p32(n);
    ptxtree::Findings findings;
    Bytes out = ptxtree::scramble(tree.serialize(&findings));
    read_back(out, want);
    return {std::move(out), std::move(log)};
}

std::pair<Bytes, Log> set_routes(BytesView raw_in, const std::vector<std::pair<Bytes, Bytes>>& pairs) {
    ptxtree::Tree tree(ptxtree::unscramble(raw_in));
    const List list = read_list(tree, false);
    std::uint32_t n = u32(list.count->data, 0);
    const tracktable::Tracks t = tracktable::read_tracks(tree);
    // A copy that grows with the appended entries. The place check below goes by the growing n, so
    // the index has to reach entries added earlier in the same call.
    std::vector<Block*> entries = list.entries;
    Log log;
    std::vector<Pointed> want;
    for (const auto& [src, dst] : pairs) {
        const std::size_t si = named(t, src), di = named(t, dst);
        Block* ds = t.strips[di];
        Block* ss = t.strips[si];
        // Tested before track_id is used on it, as that reads the layout of a 0x2621.
        need(ds->ctype == 0x2621, cfmt("%s is not an instrument track", repr(dst).c_str()));
        need(ss->ctype == 0x2620 || ss->ctype == 0x2621, cfmt("%s is not a MIDI or instrument track", repr(src).c_str()));
        const Raw* dr = run2036(ds, repr(dst));
        // A run too short to hold byte 12 counts as place 0 and is then refused as having no
        // output.
        const unsigned place = dr->data.size() > 12 ? static_cast<unsigned char>(dr->data[12]) : 0;
        need(place >= 1 && place <= n, cfmt("%s has no MIDI output to share", repr(dst).c_str()));
        const Dest de = read_dest(entries[place - 1], place);
        const Bytes id = de.id_run.substr(13, 16);
        // The destination must play into its own instrument. If its entry carried another track's
        // id, the source would end up on that other instrument and not on the one named.
        need(id == track_id(ds), cfmt("the entry of %s is not that track's instrument", repr(dst).c_str()));
        Raw* r = free_run(ss, src);
        n = next_place(n);
        // The source gets a second entry with the same name and id but its own object number and
        // place, so the destination's entry stays as it was.
        auto e = entry(de.name, n, id);
        // The pointer is taken before the move below empties e; the block itself then lives on in
        // the tree.
        entries.push_back(e.get());
        list.b2004->edit().push_back(ptxtree::Part(std::move(e)));
        point(r, n);
        log.push_back(cfmt("%s: MIDI output -> %s on %s, an entry of its own at place %u", text(src).c_str(), text(de.name).c_str(),
                           text(dst).c_str(), n));
        want.push_back({src, n, de.name, id});
        // The destination is checked too, although nothing was set on it, to show that its output
        // still leads to the same entry.
        want.push_back({dst, place, de.name, id});
    }
    list.count->edit() = p32(n);
    ptxtree::Findings findings;
    Bytes out = ptxtree::scramble(tree.serialize(&findings));
    read_back(out, want);
    return {std::move(out), std::move(log)};
}

namespace {

// The text padded with blanks to `width` characters (a longer one whole).
std::string padded(const std::string& s, std::size_t width) {
    // Characters are counted by leaving out UTF-8 continuation bytes, as a byte count would pad
    // accented names too little.
    std::size_t chars = 0;
    for (unsigned char c : s) chars += (c & 0xc0) != 0x80;
    return chars >= width ? s : s + std::string(width - chars, ' ');
}

// `form` turns one value into text; an empty vector gives "[]".
template <typename T, typename F>
std::string list_of(const std::vector<T>& v, F form) {
    std::vector<std::string> parts;
    for (const T& x : v) parts.push_back(form(x));
    return "[" + common::join(parts, ", ") + "]";
}

}  // namespace

// Prints one line for each entry and returns whether all passed. The stored count is not compared
// here, and an empty list passes, as 0 of 0.
bool check(const std::string& path) {
    const ptxtree::Tree tree(ptxtree::unscramble(common::read_file(path)));
    Block* b2004 = nullptr;
    for (Block* top : tree.top_blocks())
        if (top->ctype == 0x2004) {
            b2004 = top;
            break;
        }
    need(b2004 != nullptr, "0 top-level 0x2004");
    const tracktable::Tracks t = tracktable::read_tracks(tree);
    const auto entries = kids(b2004, 0x2005);
    std::size_t passed = 0;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const unsigned place = static_cast<unsigned>(k + 1);
        const Dest d = read_dest(entries[k], place);
        const unsigned objnum = blocks::u16(d.id_run, 1);
        const Bytes id = d.id_run.substr(13, 16);
        // Instrument tracks whose own id is the one in the entry. Finding none is no error here,
        // but the entry then fails the test at the end.
        std::vector<Bytes> owners;
        for (std::size_t i = 0; i < t.tracks.size(); ++i)
            if (t.strips[i]->ctype == 0x2621 && track_id(t.strips[i]) == id) owners.push_back(t.tracks[i].name);
        // Name, object number and id are the only inputs to the rebuilt entry, so equal bytes show
        // that everything else in the stored one is what entry would write.
        const bool whole = templatelib::emit(*entry(d.name, objnum, id)) == templatelib::emit(*entries[k]);
        std::vector<unsigned> b12, b30;
        for (std::size_t i = 0; i < t.tracks.size(); ++i)
            for (const Bytes& o : owners)
                if (t.tracks[i].name == o) {
                    const Raw* r = run2036(t.strips[i], repr(o));
                    need(r->data.size() > 30, repr(o) + ": the 0x2036 run is not 31 bytes or more");
                    b12.push_back(static_cast<unsigned char>(r->data[12]));
                    b30.push_back(static_cast<unsigned char>(r->data[30]));
                    // Leaves the loop over owners at the first match, so a track is listed once
                    // even when two owners share its name.
                    break;
                }
        std::cout << "  " << place << " " << padded(common::utf8_lenient(std::string(d.name)), 34) << " track "
                  << list_of(owners, [](const Bytes& b) { return repr(b); }) << ", its byte 12 "
                  << list_of(b12, [](unsigned v) { return std::to_string(v); }) << ", 30 "
                  << list_of(b30, [](unsigned v) { return "'" + common::hex_int(v, 2) + "'"; }) << "; rebuilt whole: " << (whole ? "True" : "False")
                  << "\n";
        // Comparing with one-element vectors demands exactly one track as well as the right bytes.
        // At place 3 they must be [3] and [0x40]. An entry made by set_routes does not pass: at
        // place 2 it carries the id of an instrument whose byte 12 is, say, 1.
        if (whole && b12 == std::vector<unsigned>{place} && b30 == std::vector<unsigned>{0x40}) ++passed;
    }
    std::cout << passed << " of " << entries.size() << " entries rebuilt and pointed to by their tracks\n";
    return passed == entries.size();
}

namespace {

const char* const USAGE =
    "setmidiout: sets an instrument track's MIDI output to its own instrument, as Pro Tools does\n"
    "when an instrument is put on the track by hand.\n"
    "\n"
    "  setmidiout IN.zud OUT.zud TRACK=PLUGIN [TRACK=PLUGIN ...]\n"
    "  setmidiout --check FILE.zud\n"
    "\n"
    "An instrument track without a MIDI output plays silently: its clips reach nothing. A MIDI\n"
    "output is an entry of the session's MIDI destination list, \"PLUGIN MIDI In N\", naming the\n"
    "track, and the track's bytes 12 (the entry's place) and 30 (0x40) of its MIDI record.\n"
    "--check rebuilds every entry of FILE and reads the bytes of the tracks that hold them.\n"
    "OUT is put in place only when it reads back with every output set.\n";

}  // namespace

// Status 0 is success, 1 a refusal or a failed check, and 2 wrong usage or an output path turned
// down before anything is read.
int main(const std::vector<std::string>& argv) {
    if (argv.size() == 3 && argv[1] == "--check") {
        try {
            return check(argv[2]) ? 0 : 1;
        } catch (const blocks::Refuse& e) {
            std::cout << "REFUSED: " << e.what() << "\n";
            return 1;
        }
    }
    if (argv.size() < 4) {
        std::cout << USAGE;
        return 2;
    }
    const std::string& in = argv[1];
    const std::string& out = argv[2];
    if (sessiontool::refused_over_input(in, out, std::nullopt)) return 2;
    std::vector<std::pair<Bytes, std::string>> pairs;
    for (std::size_t i = 3; i < argv.size(); ++i) {
        // Split at the first equals sign, so "Lead=A=B" means track "Lead" and plugin "A=B".
        const std::size_t eq = argv[i].find('=');
        pairs.emplace_back(Bytes(argv[i].substr(0, eq)), eq == std::string::npos ? std::string() : argv[i].substr(eq + 1));
    }
    std::pair<Bytes, Log> made;
    try {
        // All pairs are set and read back in memory first, so a refusal there comes before OUT is
        // touched.
        made = set_outputs(common::read_file(in), pairs);
        // The result is proved by the writer's read-back; OUT is read back once more from disk.
        sessiontool::write_checked(out, made.first, [](const Bytes& back) { read_list(ptxtree::Tree(ptxtree::unscramble(back)), true); });
    } catch (const blocks::Refuse& e) {
        std::cout << "REFUSED: " << e.what() << "\n";
        return 1;
    }
    std::cout << common::join(made.second, "\n") << "\n";
    return 0;
}

}  // namespace setmidiout
