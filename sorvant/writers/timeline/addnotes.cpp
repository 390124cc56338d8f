// The project notes writer.
#include "sorvant/writers/timeline/addnotes.hpp"

#include <algorithm>
#include <iostream>
#include <set>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/writers/clips/addclip.hpp"
#include "sorvant/writers/timeline/addmarkers.hpp"
#include "sorvant/writers/timeline/addnotes_template.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace addnotes {

using blocks::need;
using common::cfmt;
using ptxtree::Block;
using ptxtree::Part;
using ptxtree::Tree;

namespace {

bool blank(std::string_view s) { return !common::has_content(s); }

// The content types of a 0x2077's child blocks, as "%04x" joined by blanks.
std::string child_types(const Block& m) {
    // The result serves only the refusal sentences, to show what was found in place of the
    // expected children.
    std::vector<std::string> hex;
    for (const Block* b : m.blocks()) hex.push_back(cfmt("%04x", b->ctype));
    return common::join(hex, " ");
}

// Whether the child blocks are t times 0x2506, then the marker's three.
bool per_track_then_rest(const Block& m, int& t) {
    // Counts the 0x2506 wherever they stand, then compares the whole sequence with that many
    // 0x2506 followed by REST, so a 0x2506 out of place fails. t is set even when the answer is
    // false.
    std::vector<int> types;
    for (const Block* b : m.blocks()) types.push_back(b->ctype);
    t = static_cast<int>(std::count(types.begin(), types.end(), 0x2506));
    std::vector<int> expect(static_cast<std::size_t>(t), 0x2506);
    expect.insert(expect.end(), addmarkers::REST.begin(), addmarkers::REST.end());
    return types == expect;
}

// Looks at the kind alone, bytes 2 to 5 of the first run; the full check is left to read_note. The
// size test comes first because substr throws when its start lies past the end.
bool is_note(const Block& m) {
    return !m.parts.empty() && m.parts[0].is_raw() && m.parts[0].raw()->data.size() >= 6 &&
           m.parts[0].raw()->data.substr(2, 4) == addmarkers::NOTE_KIND;
}

}  // namespace

// Gathers lines into cur for as long as they fit, counting the line break between them. Lines of
// 600 and 398 bytes make exactly 999 and stay together, while 600 and 500 would make 1101 and
// become two parts. Text without content gives no parts.
std::vector<std::string> chunks(std::string_view text) {
    while (!text.empty() && text.front() == '\n') text.remove_prefix(1);
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    std::vector<std::string> parts;
    std::string cur;
    auto close = [&] {
        parts.push_back(cur);
        cur.clear();
    };
    std::size_t start = 0;
    while (true) {
        std::size_t nl = text.find('\n', start);
        std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        // What was gathered before an over-long line is closed first, to keep the order of the
        // text. A line of 2000 plain ASCII bytes gives two parts of 999, and its last 2 bytes go
        // on as an ordinary line that later lines can join.
        while (line.size() > LIMIT) {
            if (!cur.empty()) close();
            std::size_t k = common::whole_prefix(line, LIMIT);
            // At least one byte has to be taken, or remove_prefix would leave the line as it was
            // and the loop would never end.
            if (k == 0) k = 1;  // a byte that starts no character of its own
            parts.emplace_back(line.substr(0, k));
            line.remove_prefix(k);
        }
        // An empty cur takes the line without a break before it, so empty lines at the head of a
        // part vanish. The line is at most LIMIT bytes by now, so the close below is reached only
        // when cur holds something.
        std::string cand = cur.empty() ? std::string(line) : cur + "\n" + std::string(line);
        if (cand.size() > LIMIT) {
            close();
            cur = std::string(line);
        } else {
            cur = std::move(cand);
        }
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    if (!blank(cur)) parts.push_back(cur);
    // Blank parts are dropped before anyone counts them, so the "1 of N" names made in notes_wants
    // have no gaps.
    std::vector<std::string> out;
    for (auto& p : parts)
        if (!blank(p)) out.push_back(std::move(p));
    return out;
}

// ---- reading ---------------------------------------------------------------------------------

std::pair<Bytes, std::size_t> split_comment(BytesView run, std::size_t at, const std::string& what) {
    // A count of 3 at offset 10 gives the text at 14 to 16 and returns 17. The sum is made in 64
    // bits so that a huge count cannot wrap round and pass the check.
    const std::uint32_t n = blocks::u32(run, static_cast<std::int64_t>(at));
    need(at + 4 + static_cast<std::uint64_t>(n) <= run.size(), cfmt("%s: a comment of %u bytes runs past its run", what.c_str(), n));
    return {Bytes(run.substr(at + 4, n)), at + 4 + n};
}

// The first run holds the number (2 bytes), the kind (4), the counted name, 16 bytes, PRE bytes,
// the track count t, t bytes, MID_HEAD, the comment's first copy and, as its last 4 bytes, t
// again. The second run begins with RUN2_HEAD and the whole comment. The checks go from the
// outside in, since each offset depends on the one before.
Note read_note(const Block& m, const std::string& what) {
    int t = 0;
    need(per_track_then_rest(m, t), what + ": a 0x2077 holds " + child_types(m));
    // Part 0 is the first run and parts 1 to t are the 0x2506, so the second run is part 1 + t, or
    // part 2 for one track.
    const std::size_t second = 1 + static_cast<std::size_t>(t);
    need(m.parts.size() > second && m.parts[0].is_raw() && m.parts[second].is_raw(),
         what + ": a 0x2077 is not run, its 0x2506, run");
    const auto& r = m.parts[0].raw()->data;
    const auto& r2 = m.parts[second].raw()->data;
    // A run too short to hold a kind yields the bytes it has, for the refusal to print; min keeps
    // substr from starting past the end.
    const Bytes kind = r.size() >= 6 ? r.substr(2, 4) : Bytes(r.substr(std::min<std::size_t>(2, r.size())));
    need(kind == addmarkers::NOTE_KIND, what + ": not a None location (" + common::hex(kind) + ")");
    const std::size_t q = blocks::pstr(r, 6).second;
    const std::size_t c = q + 16 + addmarkers::PRE;
    const std::uint32_t c1 = blocks::u32(r, static_cast<std::int64_t>(c));
    // The kind matched above, so the run has at least 6 bytes and this subtraction cannot go below
    // zero.
    const std::uint32_t c2 = blocks::u32(r, static_cast<std::int64_t>(r.size() - 4));
    need(c1 == static_cast<std::uint32_t>(t) && c2 == static_cast<std::uint32_t>(t),
         cfmt("%s: %d 0x2506 against the counts %u and %u", what.c_str(), t, c1, c2));
    const std::size_t m0 = c + 4 + static_cast<std::size_t>(t);
    need(r.size() >= m0 + 5 && r.substr(m0, 5) == MID_HEAD && r2.substr(0, 4) == RUN2_HEAD,
         what + ": the comment's places are not of the form taught");
    const Bytes first = split_comment(r, m0 + 5, what).first;
    const Bytes whole = split_comment(r2, 4, what).first;
    // The first copy is cut at 255 bytes, which may fall inside a character. That is why only the
    // whole comment is tested for UTF-8 below.
    need(first == whole.substr(0, FIRST), what + ": the comment's two copies differ");
    need(common::is_valid_utf8(whole), what + ": a comment is not UTF-8");
    return Note{blocks::u16(r, 0), blocks::pstr(r, 6).first, whole};
}

std::vector<Note> read_notes(BytesView raw) {
    const Bytes plain = ptxtree::unscramble(raw);
    Tree tree(plain);
    return read_notes(tree);
}

std::vector<Note> read_notes(const Tree& tree) {
    std::vector<Note> out;
    // Locations of other kinds are passed over unread, but one of kind None in an unexpected form
    // refuses the whole listing.
    for (const Block* b : blocks::kids(blocks::one_top(tree, 0x2030), 0x2077))
        if (is_note(*b)) out.push_back(read_note(*b, "the session"));
    return out;
}

// ---- writing -----------------------------------------------------------------------------------

Result add_notes(BytesView raw_in, const std::vector<Want>& wants) {
    sessiontool::Opened o = sessiontool::open_checked(raw_in, true);
    Tree& tree = *o.tree;
    auto [list, marks] = addmarkers::markers_of(tree);
    std::vector<int> numbers;
    std::set<Bytes> used;
    for (const Block* b : marks) {
        // Markers and None locations share one numbering, so the numbers of both are collected.
        if (is_note(*b)) {
            numbers.push_back(read_note(*b, "IN").number);
        } else {
            const addmarkers::Marker m = addmarkers::read_marker(*b, "IN");
            numbers.push_back(m.number);
            used.insert(m.guid);
        }
    }
    const int T = addmarkers::track_count(tree);
    need(T > 0, "IN holds no track: a memory location's per-track part was taught on sessions with tracks only");
    int number = numbers.empty() ? 0 : *std::max_element(numbers.begin(), numbers.end());
    // New locations go in before the list's last part. Each insert moves that part along by one,
    // and raising `at` with it keeps the wants in their order.
    std::size_t at = list->parts.size() - 1;
    const Bytes digest = common::sha256(raw_in);
    Result res;
    for (const auto& [name, comment] : wants) {
        const Bytes& text = comment;
        need(!name.empty() && name.size() <= 255 && text.size() <= LIMIT,
             cfmt("a location named %zu bytes holding a comment of %zu bytes", name.size(), text.size()));
        // The number is stored in two bytes, so 65535 is the largest that fits.
        need(++number < 65536, "more than 65535 memory locations");
        addclip::BlockPtr tpl = addclip::template_(addnotes_template::NOTE, "0x2077");
        int tt = 0;
        // Exactly one 0x2506 is required because the lines below take part 1 as that block and
        // part 2 as the second run.
        need(per_track_then_rest(*tpl, tt) && tt == 1, "the template's 0x2077 holds " + child_types(*tpl));
        read_note(*tpl, "the template");
        const Bytes r(tpl->parts[0].raw()->data);
        const Bytes r2(tpl->parts[2].raw()->data);
        const std::size_t q = blocks::pstr(r, 6).second;
        const std::size_t c = q + 16 + addmarkers::PRE;
        // Past the count at c come its 4 bytes, the single track's 1 byte and the 5 of MID_HEAD,
        // and there the template's comment begins. e1 and e2 are the offsets just past its two
        // copies, from which the template's remaining bytes are kept.
        const std::size_t e1 = split_comment(r, c + 4 + 1 + 5, "the template").second;
        const std::size_t e2 = split_comment(r2, 4, "the template").second;
        // The GUID is found from the end of the run, 16 bytes with 12 after them, because the
        // comment before it varies in length.
        const Bytes own = r2.substr(r2.size() - 28, 16);

        // Hashing the input, name and comment makes a rerun give the same GUID. Two equal wants in
        // one call still differ, because the first one's GUID is in `used` by then.
        const Bytes g = addmarkers::hashed_guid("note" + digest + name + text, used, own, addmarkers::GUID_TRIES, "a memory location");
        used.insert(g);

        // Joins new fields with the template's own bytes between them. The track count stands
        // twice, with one zero byte per track after the first: for three tracks 03 00 00 00, then
        // 00 00 00, and 03 00 00 00 again at the very end. read_note refuses a location whose
        // counts differ from its 0x2506.
        Bytes first = r.substr(0, 6) + blocks::mkstr(name) + r.substr(q, c - q) + blocks::p32(T) +
                      Bytes(static_cast<std::size_t>(T), '\0') + MID_HEAD + blocks::mkstr(text.substr(0, FIRST)) +
                      r.substr(e1, r.size() - 4 - e1) + blocks::p32(T);
        first.replace(0, 2, blocks::p16(number));
        Bytes second = RUN2_HEAD + blocks::mkstr(text) + r2.substr(e2);
        // Replaced once the run is complete, so that counting back 28 bytes from the end lands on
        // the GUID whatever the comment's length.
        second.replace(second.size() - 28, 16, g);
        // Both runs are set before the 0x2506 are multiplied, since the inserts move the second
        // run: with three tracks it ends up as part 4.
        tpl->parts[0].raw()->edit() = std::move(first);
        tpl->parts[2].raw()->edit() = std::move(second);
        // The template's single block is kept as bytes and parsed once per track, which gives each
        // track a block of its own.
        const Bytes one = templatelib::emit(tpl->parts[1]);
        tpl->edit().erase(tpl->parts.begin() + 1);
        for (int i = 0; i < T; ++i) tpl->edit().insert(tpl->parts.begin() + 1 + i, Part(templatelib::parse_bytes(one, 0x2506)));
        // Searches the whole emitted location, so a copy of the template's GUID in some other
        // place would be caught too.
        need(templatelib::emit(*tpl).find(own) == Bytes::npos, "the template's own GUID is still in the new location");
        list->edit().insert(list->parts.begin() + static_cast<std::ptrdiff_t>(at++), Part(std::move(tpl)));

        res.made.push_back(Note{number, name, comment});
        res.log.push_back(cfmt("memory location %d ", number) + sessiontool::quoted(name) +
                          cfmt(", kind None, comment of %zu bytes in %zu line(s); GUID ", text.size(),
                               static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1) +
                          common::hex(g) + "  INVENTED");
    }
    // Counts the locations held and those added, whatever their kind.
    list->parts[0].raw()->edit() = blocks::p32(static_cast<std::int64_t>(marks.size() + wants.size()));
    res.log.push_back(cfmt("0x2030: %zu memory location(s) in IN, %zu in OUT; each new one holds one 0x2506 for each of IN's "
                           "%d track(s)",
                           marks.size(), marks.size() + wants.size(), T));
    ptxtree::Findings findings;
    res.bytes = tree.to_file_bytes(&findings);
    return res;
}

std::vector<Want> notes_wants(std::string_view text) {
    // One part is named "Project notes"; three are named "Project notes 1 of 3" to "Project notes
    // 3 of 3". Blank notes give no wants, and add_notes then adds no location.
    const std::vector<std::string> parts = chunks(text);
    std::vector<Want> out;
    for (std::size_t k = 0; k < parts.size(); ++k)
        out.emplace_back(parts.size() == 1 ? Bytes("Project notes") : cfmt("Project notes %zu of %zu", k + 1, parts.size()), parts[k]);
    return out;
}

// ---- the command line --------------------------------------------------------------------------

namespace {

const char* USAGE =
    "addnotes: REAPER's project notes written into a Pro Tools session as memory locations of\n"
    "kind None, each holding a part of the notes as its comment.\n"
    "\n"
    "Pro Tools has no project notes. A memory location of kind None has no time: it is listed in\n"
    "Pro Tools' Memory Locations window and on no ruler, and holds a name and a comment. Pro Tools\n"
    "refuses a None location that stores no property, so the one written stores the pre-roll and\n"
    "post-roll times. Pro Tools refuses a comment of more than 999 characters, so longer notes go\n"
    "into several locations, \"Project notes 1 of N\" and on, split at line ends, each at most 999\n"
    "bytes of UTF-8. The record is a marker's record but for its kind (23 00 00 00 where a marker\n"
    "has 03 01 00 00), a few stored values and its comment, which stands twice as a u32 count of\n"
    "bytes and the UTF-8 text, the line break a lone 0a. Nothing else in the session changes but\n"
    "the count of the top-level 0x2030.\n"
    "\n"
    "  addnotes IN.zud OUT.zud NOTES.txt      the file's text as the notes\n"
    "  addnotes --read FILE.zud              each None location's number, name and comment\n"
    "\n"
    "From IN the tool takes the numbers in use (new locations are numbered after the largest), the\n"
    "GUIDs in use and the number of tracks; the record is a fixed template of one None location;\n"
    "each location gets one invented GUID, version 4, from a hash of IN, its name and its comment,\n"
    "so that a rerun gives the same file. It refuses a session with no track, and IN holding a\n"
    "memory location of another form. OUT is written through a temporary file, and never over IN.\n";

// The notes file's text: UTF-8, its line ends made LF.
std::string notes_text(const std::string& path) {
    const Bytes b = common::read_file(path);
    need(common::is_valid_utf8(b), "NOTES is not UTF-8: " + path);
    std::string out;
    for (std::size_t i = 0; i < b.size(); ++i) {
        // A CR directly followed by LF becomes one line break, and so does a CR alone:
        // "a\r\n\r\nb" turns into "a\n\nb". The scan by bytes cannot hit the inside of a
        // character, since no byte of a multi-byte UTF-8 character equals CR.
        if (b[i] == '\r') {
            out += '\n';
            if (i + 1 < b.size() && b[i + 1] == '\n') ++i;
        } else {
            out += b[i];
        }
    }
    return out;
}

}  // namespace

int main(const std::vector<std::string>& argv) {
    // argv[0] is the program's name, so a listing has three entries and a write has four.
    const bool listing = argv.size() == 3 && argv[1] == "--read";
    if (!listing && argv.size() != 4) {
        std::cout << USAGE << "\n";
        return 2;
    }
    if (listing) {
        try {
            for (const Note& n : read_notes(common::read_file(argv[2])))
                std::cout << n.number << " " << sessiontool::quoted(n.name) << ": " << common::repr_text(n.comment) << "\n";
            return 0;
        } catch (const Refuse& e) {
            std::cout << "REFUSED: " << e.what() << "\n";
            return 1;
        }
    }
    const std::string &in = argv[1], &out = argv[2];
    // Tested before anything is read or written: OUT may be neither the session nor the notes
    // file.
    if (sessiontool::refused_over_input(in, out, std::nullopt) || sessiontool::over_input(argv[3], out, std::nullopt)) return 2;
    try {
        const std::vector<Want> wants = notes_wants(notes_text(argv[3]));
        const Result r = add_notes(common::read_file(in), wants);
        sessiontool::write_checked(out, r.bytes, [&](const Bytes& back) {
            // IN may hold None locations of its own, which come first, so only the last ones read
            // are compared: with 5 read and 2 made, the fourth and fifth. The size test must stand
            // first, or the iterator would be moved to before the beginning.
            const std::vector<Note> got = read_notes(back);
            need(got.size() >= r.made.size() && std::equal(r.made.begin(), r.made.end(), got.end() - static_cast<std::ptrdiff_t>(r.made.size())),
                 "OUT, read afresh, does not hold the notes asked for");
        });
        // The log is printed only after the written file has been read back and compared.
        std::cout << common::join(r.log, "\n") << "\n";
        return 0;
    } catch (const Refuse& e) {
        std::cout << "REFUSED: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace addnotes
