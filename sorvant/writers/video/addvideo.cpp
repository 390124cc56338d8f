/*
 * Adds a video track with its movie to a Pro Tools session held as bytes, and reads the video
 * tracks of a session back. add_video checks the movie and the session, rewrites a stored template
 * track and movie records for the new values, joins them to the session's lists and rebuilds the
 * offset index from a model taken before the first insertion. The first video track brings the
 * path tree, file record and video format; later ones must play the same file and share them.
 * Refusals are thrown, and the result is a new byte string, so the input bytes stay as they were.
 * The command-line tool wraps both directions.
 */
#include "sorvant/writers/video/addvideo.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <bit>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "container/blocks_names.hpp"
#include "container/blocks_session.hpp"
#include "sorvant/files/mp4info.hpp"
#include "sorvant/files/mxfinfo.hpp"
#include "sorvant/files/volpath.hpp"
#include "sorvant/session/tracklists.hpp"
#include "sorvant/writers/clips/addclip.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"
#include "sorvant/writers/video/addvideo_template.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace addvideo {

using namespace blocks::names;

namespace {

// The video kind as the lists reader knows it once taught.
constexpr unsigned VIDEO = 8;
// The format code of a video track's name-list entry.
constexpr unsigned FMT = 0x0c;
// What the template's movie records hold: the template track's 250 frames.
constexpr std::int64_t TPL_FRAMES = 250;
// Both UMIDs in the template's second 0x1002 run must begin with these 13 bytes before mxf_labels
// replaces them. The last one, 0x13, is the length byte that pt_umid asks for at offset 12.
const Bytes UMID_HEAD = common::unhex("060a2b340101010101010f0013");

// kind_refused turns these codecs away in any container but a .mov. The H.264 codes are absent, so
// .mp4 and .m4v stay open to them.
const std::set<std::string> IN_MOV_ONLY = {"apcn", "apch", "apcs", "apco", "ap4h", "AVdn", "AVdh"};

// Changes A to Z alone and does not depend on the locale, so the bytes of a UTF-8 name from 0x80
// up pass through untouched.
std::string lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A path without a slash is returned whole; one that ends in a slash gives an empty name.
std::string last_component(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name decoded as UTF-8, undecodable bytes as U+FFFD.
std::string text_of(BytesView b) { return common::utf8_lenient(std::string(b)); }

// Low byte first: 300 in 2 bytes is 2c 01. Bits above n bytes are dropped without a word, so the
// caller must pick n wide enough; n = 0 gives an empty string, which clip_record relies on for an
// offset of 0.
Bytes le_bytes(std::uint64_t v, int n) {
    Bytes out;
    for (int i = 0; i < n; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    return out;
}

// Stores the bit pattern of the double, not a rounded number, so read_double gets back exactly the
// value written.
Bytes pdouble(double d) { return le_bytes(std::bit_cast<std::uint64_t>(d), 8); }
double read_double(BytesView b, std::size_t at) { return std::bit_cast<double>(common::le_n(b, at, 8)); }

// Throws instead of cutting a value that would not fit, since a truncated count or clip number
// would still look valid in the session. `what` names the value in the message.
Bytes p32_checked(std::int64_t v, const char* what) {
    if (v < 0 || v > 0xffffffffLL) throw std::out_of_range(cfmt("%s %lld does not fit 32 bits", what, static_cast<long long>(v)));
    return p32(v);
}
// The 16-bit counterpart, used for the picture's height and width.
Bytes p16_checked(std::int64_t v, const char* what) {
    if (v < 0 || v > 0xffff) throw std::out_of_range(cfmt("%s %lld does not fit 16 bits", what, static_cast<long long>(v)));
    return p16(v);
}

// 16 bytes drawn from the digest of the parts: holding no 0x5a, which a later parse of the raw
// run could take for the start of a block; a counter is appended until none is held.
Bytes drawn_id(const Bytes& parts) {
    // The first try hashes the parts alone; each retry hashes the same parts with the counter
    // added, not the last digest. The id thus depends on nothing but the parts, and equal parts
    // give equal ids.
    Bytes id = common::sha256(parts).substr(0, 16);
    for (std::uint32_t k = 1; id.find('\x5a') != Bytes::npos; ++k) id = common::sha256(parts + p32(k)).substr(0, 16);
    return id;
}

// Renders (start, offset, length) triples for the log lines, as in "[(0, 0, 250), (300, 25,
// 100)]".
std::string placement_list(const std::vector<std::array<std::int64_t, 3>>& pl) {
    std::vector<std::string> items;
    for (const auto& p : pl) items.push_back(cfmt("(%lld, %lld, %lld)", static_cast<long long>(p[0]), static_cast<long long>(p[1]),
                                                  static_cast<long long>(p[2])));
    return "[" + common::join(items, ", ") + "]";
}

}  // namespace

// ---- movie acceptance, facts and place ------------------------------------------------------

const std::map<std::string, Bytes> TYPES = {{".mp4", "4gpm"}, {".mov", "VooM"}, {".m4v", " V4M"}, {".mxf", "fFXM"}};
// The keys decide which codecs kind_refused lets through; it uses the names in the message about a
// codec outside a .mov. VC-3 is the key expected of an MXF, the others belong to the remaining
// containers.
const std::map<std::string, std::string> CODECS = {
    {"avc1", "H.264"},         {"avc3", "H.264"},          {"apcn", "ProRes 422"},       {"apch", "ProRes 422 HQ"},
    {"apcs", "ProRes 422 LT"}, {"apco", "ProRes 422 Proxy"}, {"ap4h", "ProRes 4444"},   {"AVdn", "DNxHD"},
    {"AVdh", "DNxHR"},         {"VC-3", "DNxHD/DNxHR"}};

// Gives the lower-cased ending with its dot, or an empty string where there is none. A name whose
// only dots lead it has no ending: in ".mp4" the dot is at 0 and the first other character at 1,
// so the result is empty, while "a.MP4" gives ".mp4".
std::string extension(const std::string& path) {
    const std::string comp = last_component(path);
    const std::size_t dot = comp.rfind('.');
    if (dot == std::string::npos || comp.find_first_not_of('.') > dot) return "";
    return lower_ascii(comp.substr(dot));
}

// Returns the reason for a refusal, worded to follow "is", or nullopt where the movie is accepted.
// add_video calls it first without a codec, to refuse by the ending before the movie is opened,
// and again through info_refused once the codec is known.
std::optional<std::string> kind_refused(const std::string& path, const std::optional<std::string>& codec) {
    const std::string ext = extension(path);
    if (TYPES.count(ext) == 0)
        return cfmt("a %s video file (.mp4, .mov, .m4v and .mxf were taught)", ext.empty() ? "nameless" : ext.c_str());
    // With no codec known yet the ending is all there is to judge.
    if (!codec) return std::nullopt;
    const std::string& c = *codec;
    // Tested before the lookup in CODECS, which holds neither code, so that H.265 gets its own
    // reason instead of the general one.
    if (c == "hvc1" || c == "hev1") return std::string("an H.265 video (Pro Tools Studio does not import H.265; Ultimate does)");
    const auto known = CODECS.find(c);
    if (known == CODECS.end())
        return "a video whose codec is " + common::repr_text(c) + " (H.264, ProRes and DNxHD/DNxHR were taught)";
    // This test and the next bind VC-3 and .mxf to each other: an MXF must hold VC-3, and VC-3
    // must lie in an MXF. A ProRes MXF therefore stops here and does not reach the .mov rule.
    if (ext == ".mxf" && c != "VC-3")
        return "an MXF video of another codec than DNxHD/DNxHR (its coding label " + c + "; DNx in MXF was taught)";
    if (c == "VC-3" && ext != ".mxf") return std::string("a VC-3 video outside an MXF");
    if (IN_MOV_ONLY.count(c) && ext != ".mov") return cfmt("a %s video in a %s file (taught in a .mov)", known->second.c_str(), ext.c_str());
    return std::nullopt;
}

// Adds the operational pattern to the checks on ending and codec. A movie without a pattern counts
// as OP1a, which is how .mp4 and .mov files pass, as read_mp4 leaves the pattern unset.
std::optional<std::string> info_refused(const std::string& path, const Facts& info) {
    if (auto why = kind_refused(path, info.codec)) return why;
    const std::string pattern = info.pattern.value_or("OP1a");
    if (pattern != "OP1a")
        return "an MXF of operational pattern " + pattern +
               " (Pro Tools Studio shows no picture for an OP-Atom one, its own import too; OP1a was taught)";
    return std::nullopt;
}

// The three nullopt are the pattern and the two UMIDs that only an MXF has. The unset material
// UMID later tells movie_records to leave the template's 0x1002 labels in their .mp4 form. The
// values are positional, so their order must follow the fields of Facts.
Facts read_mp4(const std::string& path) {
    const mp4info::Movie m = mp4info::read(path);
    return Facts{m.codec,        m.fps,        m.frames,     m.width,  m.height,
                 std::nullopt,   std::nullopt, std::nullopt, m.audio, m.movie_seconds};
}
// Fills the MXF fields and leaves the audio and movie length at their defaults.
Facts read_mxf(const std::string& path) {
    const mxfinfo::Movie m = mxfinfo::read(path);
    return Facts{m.codec, m.fps, m.frames, m.width, m.height, m.pattern, m.material_umid, m.source_umid};
}

// Picks the reader by the last four bytes of the path, whatever their case. Every standard
// exception of a reader comes out as MovieUnread, so a caller has one type to catch for a movie
// that cannot be read.
Facts movie_info(const std::string& path, const MovieReaders& readers) {
    const std::string low = lower_ascii(path);
    const bool mxf = low.size() >= 4 && low.compare(low.size() - 4, 4, ".mxf") == 0;
    try {
        return mxf ? readers.mxf(path) : readers.mp4(path);
    } catch (const MovieUnread&) {
        // Passed on as it is; the handler below would make a new exception from its text alone.
        throw;
    } catch (const std::exception& e) {
        throw MovieUnread(e.what());
    }
}

// Splits the movie's path into volume, folders, name and stem, then adds the volume's label and
// serial.
Location locate_video(const std::string& path) {
    const volpath::Where w = volpath::where(path, "the video file");
    const Bytes& name = w.name;
    // Every key of TYPES is four bytes long, so the last four bytes are the whole ending. The size
    // must exceed 4 because at least one byte has to remain for the stem, which names the first
    // clip.
    need(name.size() > 4 && TYPES.count(lower_ascii(name.substr(name.size() - 4))) == 1,
         "the video file's name does not end in .mp4, .mov or .m4v");
    Location loc{w.root, w.volroot, w.folders, name, name.substr(0, name.size() - 4), {}, {}};
    std::tie(loc.label, loc.serial) = volpath::volume(w);
    return loc;
}

// ---- picture rate and video format ------------------------------------------------------------

std::optional<std::pair<std::int64_t, std::int64_t>> rate_fraction(double fps) {
    // Infinity and NaN have no integer value to convert to below, so they leave first.
    if (!std::isfinite(fps)) return std::nullopt;
    const double whole = std::round(fps);
    // A rate within a millionth of a whole number is kept over 1000: 25 gives 25000/1000.
    if (std::fabs(fps - whole) < 1e-6) return std::make_pair(static_cast<std::int64_t>(whole) * 1000, std::int64_t{1000});
    // Otherwise the rate must be a whole thousand over 1001. 29.97002997 times 1001 rounds to
    // 30000 and gives 30000/1001; a plain 29.97 also rounds to 30000 but lies 0.00003 from
    // 30000/1001, beyond the tolerance, and gives nullopt.
    const auto n = static_cast<std::int64_t>(std::round(fps * 1001));
    if (n % 1000 == 0 && std::fabs(static_cast<double>(n) / 1001 - fps) < 1e-6) return std::make_pair(n, std::int64_t{1001});
    return std::nullopt;
}

// Computes the rates over 1001 as a quotient by 1.001, for instance 30 / 1.001 for 30000/1001. The
// two forms can differ in the last bits of the double, so whatever stores a rate in the session
// goes through here; other rates are returned unchanged.
double pt_rate(double fps) {
    const auto rf = rate_fraction(fps);
    if (rf && rf->second == 1001 && rf->first % 1000 == 0) return static_cast<double>(rf->first / 1000) / 1.001;
    return fps;
}

namespace {

// Size and exact rate fraction together. The defaulted comparison orders the fields in turn, which
// the map needs.
struct FormatKey {
    std::int64_t width, height, num, den;
    auto operator<=>(const FormatKey&) const = default;
};
// The first number of a pair goes to offsets 15 and 31 of the 0x270a run, the second to offset 32.
// Only these exact combinations are written; a near match such as 1920 x 1080 at 50 finds no row.
const std::map<FormatKey, std::pair<int, int>> VFMT = {
    {{720, 576, 25000, 1000}, {0x05, 0x05}},    {{1280, 720, 25000, 1000}, {0x08, 0x08}},
    {{1280, 720, 30000, 1000}, {0x09, 0x1d}},   {{1280, 720, 50000, 1000}, {0x0a, 0x0a}},
    {{1280, 720, 60000, 1001}, {0x0b, 0x0b}},   {{1920, 1080, 24000, 1001}, {0x0c, 0x0c}},
    {{1920, 1080, 24000, 1000}, {0x0d, 0x0d}},  {{1920, 1080, 25000, 1000}, {0x0e, 0x0e}},
    {{1920, 1080, 30000, 1001}, {0x0f, 0x0f}},  {{1920, 1080, 60000, 1000}, {0x0f, 0x1c}},
    {{3840, 2160, 24000, 1000}, {0x0d, 0x1d}},  {{4096, 1728, 24000, 1001}, {0x0c, 0x1d}},
};

}  // namespace

// Writes the video's size and rate into the session's one 0x270a and returns a line for the log. A
// size and rate outside VFMT return nullopt with the tree unchanged, which add_video reports
// without refusing the movie.
std::optional<std::string> set_video_format(Tree& tree, const Facts& info) {
    const auto rf = rate_fraction(info.fps);
    // A rate with no fraction becomes 0/0, which no row holds, so it ends as an unknown format.
    const FormatKey key{info.width, info.height, rf ? rf->first : 0, rf ? rf->second : 0};
    const auto row = VFMT.find(key);
    if (row == VFMT.end()) return std::nullopt;
    const auto [first, second] = row->second;
    std::vector<Block*> found;
    for (Block* top : tree.top_blocks())
        for (Block* b : blocks::descend_all(top))
            if (b->ctype == 0x270a) found.push_back(b);
    // Blocks at any depth were collected, and there must be exactly one: with two, nothing here
    // could tell which one the session uses.
    need(found.size() == 1 && !found[0]->parts.empty() && found[0]->parts[0].is_raw(), cfmt("%zu 0x270a", found.size()));
    Raw* run = found[0]->parts[0].raw();
    // Edited as a copy and stored once at the end, so a refusal on the way leaves the run as it
    // was.
    Bytes d = run->data;
    // The search begins at 16, just past the first enum at 15. The mark has to be found at 28,
    // because the next check wants the byte after it to be 31.
    const std::size_t mark = d.size() > 16 ? d.find(Bytes("\x00\x01\x02", 3), 16) : Bytes::npos;
    if (mark == Bytes::npos) throw std::runtime_error("0x270a: the video format run holds no 00 01 02 from offset 16");
    const std::size_t i = mark + 3;
    // With i = 31 the size must be at least 59, exactly the end of the last field written (55 +
    // 4). The two bytes required to be zero, 49 and 50, lie between the two copies of the rate and
    // are not written.
    need(i == 31 && d.size() >= i + 28 && d[i + 18] == '\0' && d[i + 19] == '\0',
         "0x270a is not the form read (its enums at 15 and 31)");
    d[15] = static_cast<char>(first);
    d[31] = static_cast<char>(first);
    d[32] = static_cast<char>(second);
    d.replace(33, 4, p32(info.width));
    d.replace(37, 4, p32(info.height));
    d.replace(41, 4, p32(key.num));
    d.replace(45, 4, p32(key.den));
    // The same fraction is stored a second time, after the two zero bytes; both copies must agree.
    d.replace(51, 4, p32(key.num));
    d.replace(55, 4, p32(key.den));
    run->edit() = d;
    return cfmt("%lldx%lld at %lld/%lld (format %02x, %02x)", static_cast<long long>(info.width), static_cast<long long>(info.height),
                static_cast<long long>(key.num), static_cast<long long>(key.den), first, second);
}

// ---- MXF identity -------------------------------------------------------------------------------

Bytes guid_order(BytesView m8) {
    // Reverses the first four bytes, then the next two, then the last two: 00 11 22 33 44 55 66 77
    // becomes 33 22 11 00 55 44 77 66. It reads m8[0] to m8[7], so the view must hold eight bytes.
    return Bytes{m8[3], m8[2], m8[1], m8[0], m8[5], m8[4], m8[7], m8[6]};
}

// Brings a 32-byte UMID from the order in the MXF to the stored one: bytes 0 to 15 and 24 to 31
// stay, and 16 to 23 go through guid_order. Any other size or length byte is refused.
Bytes pt_umid(BytesView u) {
    need(u.size() == 32 && static_cast<unsigned char>(u[12]) == 0x13,
         cfmt("a UMID of %zu bytes, length byte %s", u.size(), repr(u.size() >= 13 ? u.substr(12, 1) : BytesView()).c_str()));
    return Bytes(u.substr(0, 16)) + guid_order(u.substr(16, 8)) + Bytes(u.substr(24, 8));
}

// Turns the template's 0x1002 from its .mp4 form into the one for an MXF, using the movie's
// material and source UMIDs.
void mxf_labels(Block* b1002, const Facts& info, const std::string& what) {
    std::vector<Raw*> runs;
    for (const auto& p : b1002->parts)
        if (p.is_raw()) runs.push_back(p.raw());
    need(runs.size() == 2 && runs[0]->data.size() == 40 && runs[1]->data.size() == 80, what + ": 0x1002's runs are not 40 and 80 bytes");
    // Copies, because the new runs are put together from pieces of the old ones.
    const Bytes a(runs[0]->data), b(runs[1]->data);
    // The zero stretches and the two equal UMID heads, at 16 and 48 of the second run, prove the
    // fields are where the offsets below expect them. Without this a changed template would be
    // overwritten in the wrong places.
    need(a[16] == '\0' && a.compare(25, 9, Bytes(9, '\0')) == 0 && b.compare(0, 16, Bytes(16, '\0')) == 0 &&
             b.compare(16, 13, b, 48, 13) == 0 && b.compare(16, 13, UMID_HEAD) == 0,
         what + ": 0x1002 is not the .mp4's form the template holds");
    // A UMID the reader did not give becomes an empty string, which the size checks here and in
    // pt_umid then refuse.
    const Bytes material = info.material_umid.value_or(Bytes()), source = info.source_umid.value_or(Bytes());
    need(source.size() >= 24, cfmt("a UMID of %zu bytes, length byte %s", source.size(),
                                   repr(source.size() >= 13 ? BytesView(source).substr(12, 1) : BytesView()).c_str()));
    // The length stays 40: 16 bytes kept, the byte at 16 set, 8 kept, the byte at 25 set, 8 from
    // the source UMID at 26 to 33, and the last 6 kept.
    runs[0]->edit() = a.substr(0, 16) + Bytes(1, '\x03') + a.substr(17, 8) + Bytes(1, '\x2a') +
                    guid_order(BytesView(source).substr(16, 8)) + a.substr(34, 6);
    const Bytes pm = pt_umid(material);
    // 16 bytes kept and two UMIDs of 32, material before source, make the 80 bytes again.
    runs[1]->edit() = b.substr(0, 16) + pm + pt_umid(source);
}

// ---- template and track blocks ----------------------------------------------------------------

Template template_() {
    // Decoded anew on each call, since add_video edits the blocks and moves them into the
    // session's tree.
    const templatelib::TemplateData data{addvideo_template::SOURCE, addvideo_template::ENTRY, addvideo_template::BLOCKS};
    Template t{Bytes(), templatelib::decode_blocks(data), std::string(addvideo_template::SOURCE)};
    // The order is a contract with the rest of the code, which goes by index: 0 and 1 are the two
    // 0x251a, 2 the 0x210b, 3 the strip, 4 the 0x2589, 5 the placements, 6 the clip and 7 the file
    // record.
    static const int want[] = {0x251a, 0x251a, 0x210b, 0x2623, 0x2589, 0x1053, 0x262d, 0x1005};
    bool eight = t.blocks.size() == 8;
    for (std::size_t i = 0; eight && i < 8; ++i) eight = t.blocks[i]->ctype == want[i];
    need(eight, "the template is not the eight blocks of a video track and its video file");
    t.entry = templatelib::unpack(data.entry);
    return t;
}

// Locates the strip's per-track fields and changes nothing. The pointers returned lead into the
// strip itself, so they hold only while its parts stay in place.
StripParts strip_parts(Block* strip, const std::string& what) {
    StripParts s;
    const auto names = kids(strip, 0x2619);
    need(names.size() == 1, cfmt("%s: %zu 0x2619 in the video strip", what.c_str(), names.size()));
    s.b2619 = names[0];
    // Looked for at any depth, unlike the 0x2619, which must be a direct child of the strip.
    const std::vector<Block*> k2015 = blocks::descend_of(strip, 0x2015);
    need(k2015.size() == 1, cfmt("%s: %zu 0x2015", what.c_str(), k2015.size()));
    Block* b2015 = k2015[0];
    // The first flag run is found by position, as part 1, and the second as the last part. Their
    // sizes, 22 and 13 bytes, are what lets the callers write at fixed offsets.
    s.f1 = raw_at(b2015, 1, "0x2015 flag run");
    s.f2 = b2015->parts.back().raw();
    need(s.f1->data.size() == 22 && s.f2 && s.f2->data.size() == 13,
         what + ": the flag runs of the video strip are not 22 and 13 bytes");
    const auto k2434 = kids(b2015, 0x2434);
    need(k2434.size() == 1, cfmt("%s: %zu 0x2434", what.c_str(), k2434.size()));
    // The track's number has no tag of its own; it is known as the 4-byte run directly behind the
    // 0x2434.
    const std::size_t at = blocks::part_index(b2015, k2434[0]) + 1;
    s.idx = at < b2015->parts.size() ? b2015->parts[at].raw() : nullptr;
    need(s.idx && s.idx->data.size() == 4, what + ": no 4-byte run after 0x2434");
    return s;
}

// Puts the new name, id and numbers into blocks 0 to 4 in place and returns the new name-list
// entry. Blocks 5 to 7 are left to movie_records. Each field is checked against the template's old
// value first, so an edit cannot land on something else.
Bytes rewrite(const Bytes& entry, const templatelib::Blocks& blocks, const Values& V, const std::string& what) {
    need(entry.size() >= 2 && u16(entry, 0) == VIDEO, what + ": the name-list entry is not a video track's");
    // After the name, which ends at q, come 6 bytes of format code and zeros, the 12-byte track id
    // and 3 zeros: 21 in all.
    const auto [tname, q] = pstr(entry, 2);
    need(entry.size() == q + 21 && entry.compare(q, 6, p16(FMT) + Bytes(4, '\0')) == 0 &&
             entry.compare(q + 6, 4, templatelib::NEW_ID) == 0 && entry.compare(q + 18, 3, Bytes(3, '\0')) == 0,
         what + ": not the entry of a video track made by Pro Tools 2026");
    const Bytes tid = entry.substr(q + 6, 12);
    const Bytes new_entry = entry.substr(0, 2) + mkstr(V.name) + entry.substr(q, 6) + V.tid + entry.substr(q + 18);
    // Both 0x251a hold the same run. Counted from the end of the name at s, the track id stands at
    // 6 and again at 28, and two bytes follow the second copy, hence 42.
    for (std::size_t set = 0; set < 2; ++set) {
        Raw* r = raw_at(blocks[set].get(), 0, "0x251a");
        const Bytes d(r->data);
        need(d.size() >= 2 && u16(d, 0) == VIDEO, what + ": 0x251a is not a new video track's");
        const auto [name, s] = pstr(d, 2);
        need(name == tname && d.size() == s + 42 && d.compare(s + 6, 12, tid) == 0 && d.compare(s + 28, 12, tid) == 0,
             what + ": 0x251a is not a new video track's");
        r->edit() = d.substr(0, 2) + mkstr(V.name) + d.substr(s, 6) + V.tid + d.substr(s + 18, 10) + V.tid + d.substr(s + 40);
    }
    {
        Block* b = blocks[2].get();
        blocks::remake_210b(b, tname, tid, V.name, V.tid, what);
    }
    // Found after the checks on the other blocks; the strip's raw runs are then edited through
    // these pointers.
    const StripParts f = strip_parts(blocks[3].get(), what);
    Raw* first = raw_at(f.b2619, 0, "0x2619");
    const auto [sname, s] = pstr(first->data, 0);
    need(sname == tname, cfmt("%s: 0x2619 holds the name %s", what.c_str(), repr(sname).c_str()));
    // The count is taken over the raw runs that the replacement below covers. Anything but 3 means
    // the strip has another layout, and some copy of the old id might be missed or some other
    // bytes changed.
    int ids = 0;
    for (const auto& part : f.b2619->parts)
        if (part.is_raw()) ids += static_cast<int>(common::count_of(part.raw()->data, tid));
    need(ids == 3, cfmt("%s: the track id occurs %d times in 0x2619, expected 3", what.c_str(), ids));
    // The name may change its length, so the rest of the run is cut from s, the end of the old
    // name.
    first->edit() = mkstr(V.name) + first->data.substr(s);
    for (auto& part : f.b2619->parts)
        if (part.is_raw()) part.raw()->edit() = common::replace_all(part.raw()->data, tid, V.tid);
    // Numbered from 1 here, whereas the 0x2589 further down takes the number from 0.
    f.idx->edit() = p32(V.idx210);
    // Both newest-track flags are cleared for every new track; add_video sets them again when the
    // session had no track at all.
    f.f1->edit()[0] = '\0';
    // 9 bytes kept and a u32 of 0 keep the run at 13.
    f.f2->edit() = f.f2->data.substr(0, 9) + p32(0);
    {
        // Bytes 0 and 1 take the track's number from 0; the 1 at offset 2 must be there already
        // and is kept.
        Raw* r = raw_at(blocks[4].get(), 0, "0x2589");
        need(r->data.size() >= 4 && u16(r->data, 2) == 1, what + ": 0x2589 is not a track's");
        r->edit() = p16(V.n) + r->data.substr(2);
    }
    // A last sweep over everything written: entry and five blocks are joined as bytes and must not
    // hold the template's id. A copy left behind would tie the new track to an id that is not its
    // own.
    Bytes blob = new_entry;
    for (std::size_t i = 0; i < 5; ++i) blob += templatelib::emit(*blocks[i]);
    need(blob.find(tid) == Bytes::npos, "the template's own track id is still in the new track");
    return new_entry;
}

// Extends the known kinds by the video track and its strip type, so that the lists reader accepts
// sessions that already hold video tracks.
tracklists::Kinds taught(const tracklists::Kinds& kinds) { return kinds.with(VIDEO, 0x2623, "video", 5); }

// ---- movie file and clip records ------------------------------------------------------------

int nbytes(std::uint64_t v) { return (std::bit_width(v) + 7) / 8; }

// Builds a clip's record in one of two forms, depending on whether the clip is the whole movie.
// Offset, length and frames must not be negative, since they are converted to unsigned;
// movie_records makes sure of that before calling.
Bytes clip_record(BytesView tpl_rest, BytesView name, std::int64_t off, std::int64_t length, std::int64_t frames, BytesView cid) {
    // The last 16 bytes are the template clip's id, which gives way to cid.
    const BytesView tail = tpl_rest.substr(0, tpl_rest.size() - 16);
    // The whole movie stores its length alone, in as few bytes as it needs, with the width in the
    // high half of the third head byte. 250 frames give 00 02 10 00 00 and fa; 300 give 00 02 20
    // 00 00 and 2c 01.
    if (off == 0 && length == frames) {
        const int n = std::max(1, nbytes(static_cast<std::uint64_t>(frames)));
        return mkstr(name) + Bytes{'\x00', '\x02', static_cast<char>(n * 16), '\x00', '\x00'} +
               le_bytes(static_cast<std::uint64_t>(frames), n) + Bytes(tail) + Bytes(cid);
    }
    // A part stores offset, length and the offset twice more, each with its width in the head.
    // Frames 25 to 125 give the head 01 12 10 11 08 and the values 19 64 19 19. An offset of 0 has
    // width 0 and takes no bytes, so a part of 100 frames from the start has 01 02 10 00 08 and a
    // lone 64.
    const int no = nbytes(static_cast<std::uint64_t>(off));
    const int nl = std::max(1, nbytes(static_cast<std::uint64_t>(length)));
    const Bytes o = le_bytes(static_cast<std::uint64_t>(off), no);
    return mkstr(name) + Bytes{'\x01', static_cast<char>(no * 16 + 2), static_cast<char>(nl * 16), static_cast<char>(no * 16 + no), '\x08'} +
           o + le_bytes(static_cast<std::uint64_t>(length), nl) + o + o + Bytes(8, '\xff') + Bytes(tail) + Bytes(cid);
}

// Reads the name, offset and length of either form that clip_record writes. A whole movie has
// width 0 for its offset and so reads as offset 0.
Clip read_clip(BytesView r) {
    const auto [name, q] = pstr(r, 0);
    need(q + 5 <= r.size(), cfmt("video clip %s: the record ends before its head bytes", repr(name).c_str()));
    const auto hi = [&](std::size_t i) { return static_cast<unsigned char>(r[q + i]) >> 4; };
    // The widths of offset, length and two more values, in stored order: three high halves and the
    // low half of the fourth head byte.
    const int widths[] = {hi(1), hi(2), hi(3), static_cast<unsigned char>(r[q + 3]) & 0x0f};
    std::size_t at = q + 5;
    std::uint64_t values[4] = {};
    for (int i = 0; i < 4; ++i) {
        // A width beyond 8 bytes, or values running past the record, is no record this reads.
        need(widths[i] <= 8 && at + static_cast<std::size_t>(widths[i]) <= r.size(),
             cfmt("video clip %s: the record ends before its values", repr(name).c_str()));
        // All four values are walked so that the record is known to hold them, though only the
        // first two are returned.
        values[i] = common::le_n(r, at, widths[i]);
        at += static_cast<std::size_t>(widths[i]);
    }
    return Clip{name, static_cast<std::int64_t>(values[0]), static_cast<std::int64_t>(values[1])};
}

namespace {

// The movie file's last modification as a Windows FILETIME.
std::uint64_t file_time(const std::string& path) {
    // stat follows a symbolic link, so the time is that of the movie itself.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw std::runtime_error("cannot read the modification time of " + path + ": " + std::strerror(errno));
    const std::int64_t ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // Whole units of 100 ns, rounded down on both sides of 1970: -150 ns gives -2, where plain
    // division would give -1.
    const std::int64_t ticks = ns >= 0 ? ns / 100 : -((-ns + 99) / 100);
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(addclip::FILETIME_0) + ticks);
}

}  // namespace

// Turns template blocks 5 to 7 into the movie's records: one clip for each of V.clips, a placement
// list for the track, and the file record. The three are moved out of `blocks`, which is left with
// empty pointers there; blocks 0 to 4 are not touched.
Records movie_records(templatelib::Blocks& blocks, const Values& V, const Facts& info, const std::string& mov, std::size_t nstarts,
                      const std::string& what) {
    need(blocks.size() == 8, "the template is not the eight blocks of a video track and its video file");
    Records out;
    out.b1053 = std::move(blocks[5]);
    templatelib::BlockPtr tpl_clip = std::move(blocks[6]);
    out.b1005 = std::move(blocks[7]);
    Block* b1053 = out.b1053.get();
    Block* b1005 = out.b1005.get();
    // The template track's own name, which its entry carries.
    const Bytes tname = [&] {
        const Raw* r = raw_at(b1053, 0, "0x1053");
        return pstr(r->data, 0).first;
    }();

    const auto k2628 = kids(tpl_clip.get(), 0x2628);
    need(k2628.size() == 1, cfmt("%s: %zu 0x2628 in the clip", what.c_str(), k2628.size()));
    const Bytes r(raw_at(k2628[0], 0, "0x2628")->data);
    // The clip must carry the template track's name and be in the whole-movie form, with zeros
    // around its length width, because the template's tail is reused for every new clip.
    const auto [cname, q] = pstr(r, 0);
    need(cname == tname && q + 5 <= r.size() && r.compare(q, 2, "\x00\x02", 2) == 0 && r.compare(q + 3, 2, "\x00\x00", 2) == 0,
         what + ": the clip is not a whole video file's");
    const unsigned head2 = static_cast<unsigned char>(r[q + 2]);
    // The length's width in bytes, taken from the high half of the third head byte; the value
    // itself starts at q + 5.
    const int m = static_cast<int>(head2 >> 4);
    need((head2 & 0x0f) == 0 && m >= 1 && m <= 4, what + ": the clip's length is not a count of bytes");
    need(q + 5 + static_cast<std::size_t>(m) <= r.size() && common::le_n(r, q + 5, m) == TPL_FRAMES,
         what + ": the template's clip is not its 250 frames");
    // What follows the length: the tail common to the clips and the old 16-byte id, which is why
    // at least 16 bytes are needed.
    const Bytes rest = r.substr(q + 5 + static_cast<std::size_t>(m));
    need(rest.size() >= 16, what + ": the clip's record is too short");
    // Kept as bytes, from which each new clip is parsed as a block of its own.
    const Bytes clip_bytes = templatelib::emit(*tpl_clip);
    for (const Clip& c : V.clips) {
        templatelib::BlockPtr nb = templatelib::parse_bytes(clip_bytes, 0x262d);
        // Name, offset and length go into the id along with the seed, so clips of one movie differ
        // in their parts. The checked conversions also refuse a negative or oversized value before
        // clip_record sees it.
        const Bytes cid = drawn_id(Bytes("video clip") + V.seed + c.name + p32_checked(c.offset, "a clip's offset") +
                                   p32_checked(c.length, "a clip's length"));
        // Called for its refusal alone; the result is not used.
        p32_checked(info.frames, "a frame count");
        kids(nb.get(), 0x2628)[0]->parts[0].raw()->edit() = clip_record(rest, c.name, c.offset, c.length, info.frames, cid);
        out.clips.push_back(std::move(nb));
    }

    const Raw* pr = raw_at(b1053, 0, "0x1053");
    {
        const auto [pname, s] = pstr(pr->data, 0);
        need(pname == tname && pr->data.size() == s + 4 && u32(pr->data, static_cast<std::int64_t>(s)) == 1,
             what + ": 0x1053 is not one track's list of one placement");
    }
    const auto k1051 = kids(b1053, 0x1051);
    need(k1051.size() == 1, cfmt("%s: %zu 0x1051", what.c_str(), k1051.size()));
    // Taken before the parts are cleared, as clearing destroys the template's placement block.
    const Bytes place_bytes = templatelib::emit(*k1051[0]);
    b1053->edit().clear();
    // The count must equal the placements appended below. add_video keeps the two equal by passing
    // one entry in V.placed for each start.
    b1053->edit().push_back(ptxtree::make_raw(-1, mkstr(V.name) + p32_checked(static_cast<std::int64_t>(nstarts), "a count of starts")));
    auto placed = V.placed;
    // Placements are stored by start and, where two starts are equal, by clip number, whatever
    // order they were asked for in.
    std::sort(placed.begin(), placed.end());
    for (const auto& [start, place] : placed) {
        // The start has 5 bytes in the record, so it must stay below 2 to the 40th; a negative
        // start, which the command line lets through, is refused here too.
        need(start >= 0 && start < (std::int64_t{1} << 40), cfmt("%s: a start of %lld frames", what.c_str(), static_cast<long long>(start)));
        templatelib::BlockPtr nb = templatelib::parse_bytes(place_bytes, 0x1051);
        const auto k104f = kids(nb.get(), 0x104f);
        need(!k104f.empty(), what + ": the placement is not clip 0 at 0");
        Raw* d = raw_at(k104f[0], 0, "0x104f");
        const auto& x = d->data;
        need(x.size() == 35 && x.compare(2, 4, Bytes(4, '\0')) == 0 && x.compare(7, 5, Bytes(5, '\0')) == 0 &&
                 x.compare(16, 2, "\xfe\xff", 2) == 0,
             what + ": the placement is not clip 0 at 0");
        // The clip's number goes to bytes 2 to 5 and the start to 7 to 11, low byte first, so the
        // run stays at 35 bytes. A start of 300 is stored as 2c 01 00 00 00.
        d->edit() = x.substr(0, 2) + p32_checked(place, "a clip number") + x.substr(6, 1) + le_bytes(static_cast<std::uint64_t>(start), 5) +
                  x.substr(12);
        b1053->edit().push_back(ptxtree::Part(std::move(nb)));
    }

    // Entry 1, counted from 0, is where path_tree puts the movie, so that order and this number
    // must stay in step.
    need(raw_at(b1005, 0, "0x1005 place")->data == p32(1), what + ": the file record does not name entry 1 of the path tree");
    const auto k1002 = kids(b1005, 0x1002);
    need(k1002.size() == 1, cfmt("%s: %zu 0x1002", what.c_str(), k1002.size()));
    std::vector<Raw*> runs;
    for (const auto& p : b1005->parts)
        if (p.is_raw()) runs.push_back(p.raw());
    need(runs.size() == 2 && runs[1]->data.size() == 52, what + ": the file record's runs are not 4 and 52 bytes");
    const auto& t = runs[1]->data;
    // Checks rate, frames, height and width at their offsets, to be sure the template has the
    // layout that is written next.
    need(read_double(t, 0) == 25.0 && u32(t, 8) == TPL_FRAMES && u16(t, 24) == 720 && u16(t, 26) == 1280,
         what + ": the template's file record is not its 25 fps, 250 frames, 1280 x 720 video");
    const std::uint64_t ft = file_time(mov);
    const Bytes fid = drawn_id(Bytes("video file") + V.seed);
    // Rate 8, frames 4, three zeros of 4, height and width 2 each, time 8 and id 16: 52 bytes as
    // before. Height comes before width.
    runs[1]->edit() = pdouble(pt_rate(info.fps)) + p32_checked(info.frames, "a frame count") + p32(0) + p32(0) + p32(0) +
                    p16_checked(info.height, "a picture height") + p16_checked(info.width, "a picture width") + le_bytes(ft, 8) + fid;
    // Without a material UMID the labels keep the .mp4 form of the template.
    if (info.material_umid) mxf_labels(k1002[0], info, what);
    return out;
}

// ---- the adder -----------------------------------------------------------------------------------

namespace {

// The path tree 0x103a that names the movie at wav (its count, then its entries): the last
// folder, the file with its type code, the volume, the other folders.
Bytes path_tree(const Location& wav, const Bytes& fourcc) {
    // Entries refer to their parent by position, so the order below is fixed: the last folder is
    // 0, the movie 1, the volume 2 and the other folders follow from 3. At least one folder is
    // needed, as the last one is read without a test.
    const std::size_t F = wav.folders.size();
    std::int64_t entries = 0;
    Bytes body;
    const auto add_entry = [&](int kind, std::uint32_t parent, const Bytes& name, const Bytes& tail) {
        body += Bytes(1, static_cast<char>(kind)) + p32(parent) + mkstr(name) + tail;
        ++entries;
    };
    // The last folder hangs off the one before it, at 3 + (F - 2) = F + 1, or off the volume if it
    // is the only one. For folders A, B, C: C is 0 with parent 4, the movie 1 with parent 0, A is
    // 3 with parent 2, B is 4 with parent 3.
    add_entry(1, F > 1 ? static_cast<std::uint32_t>(F + 1) : 2, wav.folders.back(), Bytes(4, '\0'));
    add_entry(2, 0, wav.name, fourcc);
    add_entry(0, 0xffffffffU, wav.root, wav.serial);
    // The first of these hangs off the volume at 2, each later one off the folder just added.
    for (std::size_t j = 0; j + 1 < F; ++j) add_entry(1, static_cast<std::uint32_t>(2 + j), wav.folders[j], Bytes(4, '\0'));
    return p32(entries) + body;
}

}  // namespace

// Returns the new session's bytes and a log of what changed. The phases check the movie and the
// session and work out ids, clips and placements; the steps then edit this call's own tree. Any
// refusal leaves by an exception, so no half-edited session reaches the caller.
std::pair<Bytes, Log> add_video(BytesView raw_in, const Bytes& new_name, const std::string& mov, const std::vector<Placement>& starts,
                                const tracklists::Kinds& known) {
    // Phase 1: the movie and the request.
    if (auto why = kind_refused(mov)) throw Refuse("the video file " + mov + " is " + *why);
    Facts info;
    try {
        info = movie_info(mov);
    } catch (const MovieUnread& e) {
        throw Refuse("the video file " + mov + " was not read (" + e.what() + ")");
    }
    if (auto why = info_refused(mov, info)) throw Refuse("the video file " + mov + " is " + *why);
    // at() finds the ending here, since kind_refused has already turned away every path whose
    // ending is not in TYPES.
    const Bytes fourcc = TYPES.at(extension(mov));
    need(!starts.empty(), "no placement");

    // Phase 2: IN.
    sessiontool::Opened o = sessiontool::open_checked(raw_in, true);
    Tree& tree = *o.tree;
    const BytesView plain = o.plain;
    // Noted before any edit; the closing check compares it with the block count of the result.
    const int blocks_in = tree.nblocks;

    // Phase 3: the lists, video tracks taught and the kinds in any order for this one reading.
    const auto lists = std::make_unique<tracklists::Lists>(tree, plain, taught(known), true);
    tracklists::Lists& S = *lists;
    const int n = S.n;

    // Phase 4: the name and the count.
    tracklists::check_new_name(S, new_name);

    // Phase 5: the video lists.
    const Location wav = locate_video(std::filesystem::absolute(mov).string());
    // Built now because a session with a video track is compared with it, and one without has it
    // written into its 0x1006.
    const Bytes tree_of_movie = path_tree(wav, fourcc);
    Block* b1006 = one_top(tree, 0x1006);
    Block* b262e = one_top(tree, 0x262e);
    Block* b1055 = one_top(tree, 0x1055);
    int k_vid = 0;
    // The number of video tracks already there. It decides whether the movie's path tree and file
    // record are added or shared, and it is the new strip's place among the video tracks.
    for (const auto& t : S.tracks) k_vid += t.kind == VIDEO;
    const std::vector<Block*> old1053 = kids(b1055, 0x1053);
    const std::string file_name = last_component(mov);
    const auto first_clip_run = [&]() -> Raw* {
        const auto k262d = kids(b262e, 0x262d);
        const auto k2628 = k262d.empty() ? std::vector<Block*>{} : kids(k262d[0], 0x2628);
        need(!k2628.empty(), "0x262e: the first video clip holds no 0x2628");
        return raw_at(k2628[0], 0, "0x2628");
    };
    const auto only_zero_count = [](const Block* b) {
        return b->parts.size() == 1 && b->parts[0].is_raw() && b->parts[0].raw()->data == p32(0);
    };
    if (k_vid > 0) {
        need(kids(b1006, 0x1005).size() == 1 && !kids(b262e, 0x262d).empty() && static_cast<int>(old1053.size()) == k_vid,
             "IN's video lists are not one video file, its clips and a list of placements a video track");
        // The first clip has to begin at frame 0, as it is taken for the whole movie.
        need(read_clip(first_clip_run()->data).offset == 0, "IN's first video clip is not the whole video file from its start");
        const auto k103a = kids(b1006, 0x103a);
        need(!k103a.empty(), "0x1006 holds no path tree 0x103a");
        const auto& tree0 = raw_at(k103a[0], 0, "0x103a")->data;
        // One file by its whole path, not its name: a movie of that name in another folder is another file.
        need(tree0 == tree_of_movie,
             "IN's video tracks play another video file than " + file_name + " (two video files were not taught)");
        std::vector<Raw*> runs;
        for (const auto& p : kids(b1006, 0x1005)[0]->parts)
            if (p.is_raw()) runs.push_back(p.raw());
        need(runs.size() >= 2 && runs[1]->data.size() >= 12, "0x1005: the video file record's runs are not 4 and 52 bytes");
        // The path can be the same while the movie behind it was replaced by another, so the frame
        // count stored at offset 8 of the record is compared as well.
        const std::uint32_t stored = u32(runs[1]->data, 8);
        need(stored == info.frames, cfmt("IN's video file of that name holds %u frames, this one %lld", stored,
                                         static_cast<long long>(info.frames)));
    } else {
        // The empty form has two parts, a count of 0 and a path tree that counts 0 entries. The
        // later edits depend on it, as they replace the tree's run and append the file record
        // after it.
        const bool empty1006 = b1006->parts.size() == 2 && b1006->parts[0].is_raw() && b1006->parts[0].raw()->data == p32(0) &&
                               b1006->parts[1].is_block() && b1006->parts[1].block()->ctype == 0x103a &&
                               raw_at(b1006->parts[1].block(), 0, "0x103a")->data == p32(0);
        need(empty1006, "0x1006 is not the empty form (a count of 0 and an empty path tree)");
        need(only_zero_count(b262e), "0x262e is not empty");
        need(only_zero_count(b1055), "0x1055 is not empty");
    }

    // Phase 6: the movie's volume.
    Block* b0f3d = one_top(tree, 0x0f3d);
    Raw* c0f3d = raw_at(b0f3d, 0, "0x0f3d");
    const std::vector<Block*> vols = kids(b0f3d, 0x0f3c);
    // Every child block has to be a volume and be counted, so that a place among the volumes is
    // also a place among the block's parts.
    need(c0f3d->data.size() == 4 && u32(c0f3d->data, 0) == vols.size() && vols.size() == b0f3d->blocks().size(),
         "0x0f3d: the count is not the number of volumes");
    // Serves both to look for the volume among the session's and to make a new one, so what is
    // written is what a later add will find.
    const Bytes vol_run = mkstr(wav.label) + wav.serial + mkstr(wav.volroot);
    templatelib::BlockPtr vol_new;
    std::size_t vol_at = 0;
    const auto new_volume = [&] {
        ptxtree::Parts parts;
        parts.push_back(ptxtree::make_raw(-1, vol_run));
        return addclip::mkblock(1, 0x0f3c, std::move(parts));
    };
    if (vols.empty()) {
        vol_new = new_volume();
    } else if (std::none_of(vols.begin(), vols.end(), [&](Block* v) { return templatelib::emit(*v).find(vol_run) != Bytes::npos; })) {
        std::vector<std::string> roots;
        for (Block* v : vols) {
            const auto& d = raw_at(v, 0, "0x0f3c")->data;
            // The root follows the label and the 4-byte serial.
            const std::size_t after_label = pstr(d, 0).second;
            roots.push_back(lower_ascii(pstr(d, after_label + 4).first));
        }
        const std::string mine = lower_ascii(wav.volroot);
        // A root that is present with another label or serial is refused as well, since its volume
        // did not match the whole run above.
        need(std::is_sorted(roots.begin(), roots.end()) && std::find(roots.begin(), roots.end(), mine) == roots.end(),
             "the video file's volume (" + text_of(wav.volroot) +
                 ") is not among the session's volumes, and they are not in the order of their roots");
        // The number of roots that sort before the movie's keeps the list in order: with roots a
        // and c, b goes to 1.
        vol_at = static_cast<std::size_t>(std::count_if(roots.begin(), roots.end(), [&](const std::string& r) { return r < mine; }));
        vol_new = new_volume();
    }
    const std::size_t nvol_ = vols.size();

    // Phase 7: the picture rate.
    const double fps_now = read_double(S.head->data, 2);
    // 0.0 means no rate is set yet. The small tolerance absorbs the last-bit difference between
    // the movie's own rate and the one pt_rate stored for an earlier video track.
    need(fps_now == 0.0 || std::fabs(fps_now - info.fps) < 1e-09,
         "the session's picture rate is " + common::num_text(fps_now) + " already");

    // Phase 8: ids, seed and placements.
    const Bytes tid = templatelib::new_ids2(tree, plain).first;
    // Session, track name and movie name determine the clip and file ids: the same request on the
    // same bytes draws the same ones.
    const Bytes seed = common::sha256(raw_in) + new_name + wav.name;
    std::vector<std::array<std::int64_t, 3>> pl_;
    for (const Placement& p : starts) {
        need(p.offset.has_value() == p.length.has_value(), "a placement is neither a start nor a start, an offset and a length");
        // A bare start means the whole movie, written out as offset 0 and all its frames so that
        // one rule covers both kinds.
        pl_.push_back({p.start, p.offset.value_or(0), p.offset ? *p.length : info.frames});
    }

    // Step A: placements and clips.
    for (const auto& [start, off, len] : pl_)
        need(off >= 0 && len > 0 && off + len <= info.frames,
             cfmt("a placement of %lld frames from frame %lld of a video of %lld", static_cast<long long>(len),
                  static_cast<long long>(off), static_cast<long long>(info.frames)));
    std::vector<Clip> have_clips;
    if (k_vid > 0)
        for (Block* c : kids(b262e, 0x262d)) {
            const auto k2628 = kids(c, 0x2628);
            need(!k2628.empty(), "0x262e: a video clip holds no 0x2628");
            have_clips.push_back(read_clip(raw_at(k2628[0], 0, "0x2628")->data));
        }
    // Placements name a clip by its position, so this list has to follow the clips' stored order,
    // with new ones at the end. new_clips holds just those still to be written.
    std::vector<Clip> want_clips = have_clips, new_clips;
    if (want_clips.empty()) {
        // The first clip is made as the whole movie even if no start uses it: a later add and the
        // check on IN's first clip expect it in front.
        want_clips.push_back(Clip{wav.stem, 0, info.frames});
        new_clips = want_clips;
    }
    const auto clip_of = [&](std::int64_t off, std::int64_t len) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < want_clips.size(); ++i)
            if (want_clips[i].offset == off && want_clips[i].length == len) return i;
        return std::nullopt;
    };
    for (const auto& [start, off, len] : pl_) {
        // A stretch that some clip already covers is reused, so two starts with the same offset
        // and length share one clip.
        if (clip_of(off, len)) continue;
        int k = 1;
        const auto named = [&](const Bytes& nm) {
            return std::any_of(want_clips.begin(), want_clips.end(), [&](const Clip& c) { return c.name == nm; });
        };
        while (named(wav.stem + cfmt("-%02d", k))) ++k;
        // Numbers start from 1 for each clip and skip the names in use: with movie-01 taken, the
        // next part becomes movie-02.
        want_clips.push_back(Clip{wav.stem + cfmt("-%02d", k), off, len});
        new_clips.push_back(want_clips.back());
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> placed;
    // Every stretch has a clip by now, through the loop above, so the optional holds a value.
    for (const auto& [start, off, len] : pl_) placed.emplace_back(start, static_cast<std::int64_t>(*clip_of(off, len)));

    // Step B: the template and the movie's records.
    Values V{new_name, tid, static_cast<std::uint32_t>(n + 1), static_cast<unsigned>(n), seed, new_clips, placed};
    // Decoded for this call; rewrite and movie_records then change its blocks before they are
    // moved into the tree.
    Template T = template_();
    const std::string what = "template (" + T.source + ")";
    const Bytes entry = rewrite(T.entry, T.blocks, V, what);
    Records rec = movie_records(T.blocks, V, info, mov, starts.size(), what);
    // Plain pointers, taken before ownership goes to the tree. The blocks stay the same objects,
    // and the index entries below need them.
    Block* a1 = T.blocks[0].get();
    Block* a2 = T.blocks[1].get();
    Block* strip = T.blocks[3].get();

    // Step C: the video strip.
    {
        Raw* last = strip->parts.empty() ? nullptr : strip->parts.back().raw();
        need(last && last->data.size() == 10 && u32(last->data, 0) == 1 && u32(last->data, 4) == 0 && last->data[8] == '\x01',
             "the template's video strip does not end in 01000000, 0, and its picture playing");
        // The place among the video tracks, counted from 0, and the byte for the picture playing,
        // which is 1 for the first video track alone.
        last->edit() = p32(1) + p32(k_vid) + Bytes(1, k_vid == 0 ? '\x01' : '\x00') + last->data.substr(9, 1);
        Raw* place = nullptr;
        for (const auto& p : strip->parts)
            if (p.is_raw()) {
                place = p.raw();
                break;
            }
        need(place && place->data == p32(0), "the template's video strip does not begin with its place 0");
        // The strip's first raw run repeats the same place and must agree with its last.
        place->edit() = p32(k_vid);
        const StripParts sp = strip_parts(strip, what);
        // Follows the playing byte in the strip's last run: 1 for the first video track, 0 for
        // later ones.
        sp.f1->edit()[4] = k_vid == 0 ? '\x01' : '\x00';
        // In a session without tracks the new one takes both newest-track flags, which rewrite had
        // cleared.
        if (n == 0) {
            sp.f1->edit()[0] = '\x01';
            need(sp.f2->data.size() == 13 && u32(sp.f2->data, 9) == 0,
                 "the template's video strip does not end its 0x2015 in the 13-byte run");
            sp.f2->edit() = sp.f2->data.substr(0, 9) + p32(1);
        }
    }

    // Step D: the lists.
    Log log;
    log.n = n;
    log.name = new_name;
    log.info = info;
    log.templ = T.source;
    auto& changed = log.changed;
    std::vector<Block*> added;
    // Read before the first insertion, while the index still matches the tree. The loop further
    // down edits this model rather than deriving a new one.
    blocks::Model entries = blocks::index_model(tree);
    // Copies of the lists as they were in IN, against which the index records are compared once
    // the tree itself has grown.
    const std::vector<Block*> set1_in = S.set1, set2_in = S.set2, strips_in = S.strips;
    {
        const auto& h = S.head->data;
        // Replaces the 8-byte rate at offset 2 and the u32 count at count_at, keeps all bytes
        // between and after, and appends the new entry at the end of the run.
        S.head->edit() = h.substr(0, 2) + pdouble(pt_rate(info.fps)) + h.substr(10, S.count_at - 10) + p32(n + 1) +
                       h.substr(S.count_at + 4) + entry;
    }
    // The new block goes behind the last of its set, or behind the run that precedes the set when
    // there is no track yet. The two sets are separate lists, so each gets its own 0x251a.
    blocks::insert_after(S.b2519, n ? static_cast<const void*>(S.set1.back()) : S.head, std::move(T.blocks[0]));
    blocks::insert_after(S.b2519, n ? static_cast<const void*>(S.set2.back()) : S.count2, std::move(T.blocks[1]));
    S.count2->edit() = p32(n + 1);
    added.push_back(a1);
    added.push_back(a2);
    changed.push_back("0x2519 name list: the picture rate " + common::num_text(info.fps) +
                      cfmt(", count %d -> %d, one %zu-byte entry appended", n, n + 1, entry.size()));
    Block* b210b = T.blocks[2].get();
    blocks::insert_after(S.b2107, n ? static_cast<const void*>(S.k210b.back()) : S.c2107, std::move(T.blocks[2]));
    // The count is the last 4 bytes of this run, behind 9 that are kept.
    S.c2107->edit() = S.c2107->data.substr(0, 9) + p32(n + 1);
    added.push_back(b210b);
    blocks::insert_after(S.b2624, n ? static_cast<const void*>(S.strips.back()) : S.c2624, std::move(T.blocks[3]));
    S.c2624->edit() = p32(n + 1);
    added.push_back(strip);
    {
        std::vector<std::string> group_line;  // the <ALL> edit has no line of its own here
        tracklists::join_all_group(S, group_line);
    }
    Block* b2589 = T.blocks[4].get();
    blocks::insert_after(S.b258a, n ? static_cast<const void*>(S.k2589.back()) : S.c258a, std::move(T.blocks[4]));
    S.c258a->edit() = p32(n + 1);
    added.push_back(b2589);

    // Step E: what comes with a new track.
    addtracks::settle_first_track(tree, n, changed);
    addtracks::settle_2553(tree);

    // The movie's records, its volume and the video format.
    const std::size_t n_ent = wav.folders.size() + 2;
    // Taken before the blocks are moved into the tree, for the log's block count and the index
    // records.
    Block* b1053 = rec.b1053.get();
    Block* b1005 = rec.b1005.get();
    Block* vol_block = vol_new.get();
    // A later video track shares the path tree and file record, so the record made for it is
    // dropped with rec.
    if (k_vid == 0) {
        raw_at(kids(b1006, 0x103a)[0], 0, "0x103a")->edit() = tree_of_movie;
        b1006->edit().push_back(ptxtree::Part(std::move(rec.b1005)));
        raw_at(b1006, 0, "0x1006")->edit() = p32(1);
    }
    std::vector<Block*> new262d;
    for (auto& c : rec.clips) {
        new262d.push_back(c.get());
        b262e->edit().push_back(ptxtree::Part(std::move(c)));
    }
    // Counted anew after the appends, which covers both the old clips and the new ones.
    raw_at(b262e, 0, "0x262e")->edit() = p32(static_cast<std::int64_t>(kids(b262e, 0x262d).size()));
    b1055->edit().push_back(ptxtree::Part(std::move(rec.b1053)));
    raw_at(b1055, 0, "0x1055")->edit() = p32(k_vid + 1);
    if (vol_block) {
        // Part 0 is the count, so the volume at vol_at among the volumes is part 1 + vol_at.
        b0f3d->edit().insert(b0f3d->parts.begin() + static_cast<std::ptrdiff_t>(1 + vol_at), ptxtree::Part(std::move(vol_new)));
        c0f3d->edit() = p32(static_cast<std::int64_t>(nvol_ + 1));
        added.push_back(vol_block);
        changed.push_back(cfmt("0x0f3d count %zu -> %zu: the video file's volume ", nvol_, nvol_ + 1) + text_of(wav.root));
    }
    // The format belongs to the session, so only the first video track may write it.
    std::optional<std::string> v = k_vid == 0 ? set_video_format(tree, info) : std::optional<std::string>("as the first video track set it");
    if (!v)
        v = cfmt("NOT written (the video's size and rate, %lldx%lld at ", static_cast<long long>(info.width),
                 static_cast<long long>(info.height)) +
            common::num_text(info.fps) + " fps, were not measured): Pro Tools shows the video track at the session's own format";
    changed.push_back("0x270a, the session's video format: " + *v);
    if (k_vid == 0) added.push_back(b1005);
    // `added` must name each block newly joined to the tree once, since the check at the end
    // compares the sum of their descendants with the block count.
    added.insert(added.end(), new262d.begin(), new262d.end());
    added.push_back(b1053);
    if (k_vid == 0)
        changed.push_back("the video file " + text_of(wav.name) + cfmt(": %lld frames at ", static_cast<long long>(info.frames)) +
                          common::num_text(info.fps) +
                          cfmt(" fps, %lld x %lld; its path tree (%zu entries), file record, clip and %zu placement(s) at ",
                               static_cast<long long>(info.width), static_cast<long long>(info.height), n_ent, starts.size()) +
                          placement_list(pl_));
    else
        changed.push_back(cfmt("video track %d of the video file ", k_vid + 1) + text_of(wav.name) +
                          cfmt(" (its file record and clips shared), its picture NOT playing; %zu placement(s) at ", starts.size()) +
                          placement_list(pl_));
    if (!new_clips.empty() && (k_vid >= 1 || new_clips.size() > 1)) {
        std::vector<std::string> named;
        for (const Clip& c : new_clips)
            if (!(c.offset == 0 && c.length == info.frames))
                named.push_back(text_of(c.name) + cfmt(" (frames %lld to %lld)", static_cast<long long>(c.offset),
                                                       static_cast<long long>(c.offset + c.length)));
        changed.push_back("clips added to the clip list: " + common::join(named, ", "));
    }

    // The offset index.
    const Bytes z = five(0, 0), one0 = five(1, 0), on_n = five(1, n);
    const auto record = [](Block* b) { return blocks::Record{1, {b}, blocks::ZERO6}; };
    const auto with = [](Block* first, const std::vector<Block*>& rest) {
        std::vector<Block*> all{first};
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    // Each block of the second set has an entry of its own, found by its track's number from 1,
    // whereas the first set shares a single record.
    const auto set2_entry = [&](int num) {
        return blocks::Entry{{blocks::Step{0x2519, nullptr, five(1, num)}, blocks::Step{0x251a, S.b2519, z}}, {record(a2)}};
    };
    // Counts how often each edit of the index was made; a kind missed or met twice is refused
    // after the loop.
    std::map<std::string, int> done{{"2519", 0}, {"251a-list", 0}, {"251a-entry", 0}, {"renumbered", 0},
                                    {"2624", 0}, {"1055", 0},      {"0f3d", 0}};
    blocks::Model out;
    for (auto& e : entries) {
        auto& st = e.steps;
        auto& rr = e.records;
        if (blocks::path_is(st, {{0x2519, one0}})) {
            // The records must list exactly IN's blocks in order before one is appended, or the
            // new record would stand for the wrong place.
            need(addtracks::same(addtracks::listed(rr), with(S.b2519, set2_in)),
                 "index: the 0x2519 entry does not list the block and the second set in order");
            rr.push_back(record(a2));
            ++done["2519"];
            // Without tracks the index has no entries for the two 0x251a sets to extend, so both
            // are made here, directly behind the 0x2519 entry.
            if (n == 0) {
                out.push_back(std::move(e));
                out.push_back(blocks::Entry{{blocks::Step{0x2519, nullptr, z}, blocks::Step{0x251a, S.b2519, z}}, {record(a1)}});
                out.push_back(set2_entry(1));
                ++done["251a-list"];
                ++done["251a-entry"];
                continue;
            }
        } else if (blocks::path_is(st, {{0x2519, z}, {0x251a, z}})) {
            need(n > 0 && rr.size() == 1 && addtracks::same(rr[0].blocks, set1_in),
                 "index: the first-set 0x251a record does not list the first set");
            // Joins the one record that lists the whole first set, instead of adding a record.
            rr[0].blocks.push_back(a1);
            ++done["251a-list"];
        } else if (blocks::path_is(st, {{0x2624, one0}})) {
            need(addtracks::same(addtracks::listed(rr), with(S.b2624, strips_in)),
                 "index: the 0x2624 entry does not list the block and its strips in order");
            rr.push_back(record(strip));
            ++done["2624"];
        } else if (vol_block && blocks::path_is(st, {{0x0f3d, one0}})) {
            bool holds = rr.size() == nvol_ + 1 && rr[0].blocks == std::vector<Block*>{b0f3d};
            for (std::size_t i = 0; holds && i < nvol_; ++i) holds = rr[i + 1].blocks == std::vector<Block*>{vols[i]};
            need(holds, "index: the 0x0f3d entry does not hold the block and then its volumes");
            // Inserted at the place the volume has among the block's parts, so index and tree keep
            // the same order.
            rr.insert(rr.begin() + static_cast<std::ptrdiff_t>(1 + vol_at), record(vol_block));
            ++done["0f3d"];
        } else if (blocks::path_is(st, {{0x1055, one0}})) {
            need(addtracks::same(addtracks::listed(rr), with(b1055, old1053)),
                 "index: the 0x1055 entry does not list the block and its 0x1053 in order");
            rr.push_back(record(b1053));
            ++done["1055"];
        } else if (st.size() >= 2 && st[0].ctype == 0x2519 && st[0].value == on_n) {
            // The last track's own 0x251a entry keeps its number, and the new track's follows it.
            // It must be told apart before the renumbering below, which would otherwise move it
            // too.
            if (n > 0 && blocks::path_is(st, {{0x2519, on_n}, {0x251a, z}})) {
                need(rr.size() == 1 && rr[0].blocks.size() == 1 && rr[0].blocks[0] == set2_in.back(),
                     cfmt("index: track %d's 0x251a entry names another block", n));
                out.push_back(std::move(e));
                out.push_back(set2_entry(n + 1));
                ++done["251a-entry"];
                continue;
            }
            // Other entries under the last track's number belong to whatever ends the list, so
            // they move on: with 3 tracks before, the value for 3 becomes the one for 4.
            st[0].value = five(1, n + 1);
            ++done["renumbered"];
        }
        out.push_back(std::move(e));
    }
    std::vector<const char*> kinds = {"2519", "251a-list", "251a-entry", "2624", "1055"};
    // A session that already names the movie's volume has no such edit to count.
    if (vol_block) kinds.push_back("0f3d");
    // Each edit must have happened exactly once; a missing one would leave a new block out of the
    // index.
    for (const char* kind : kinds) need(done[kind] == 1, cfmt("index: %d entr(ies) of kind %s, expected 1", done[kind], kind));
    need(done["renumbered"] == 7, cfmt("index: %d entries hang off track %d's number, expected 7", done["renumbered"], n));
    // The loop moved the elements out of `entries` but not out of the vector, so its size still
    // tells the old count.
    changed.push_back(cfmt("offset index: %zu -> %zu entries", entries.size(), out.size()));
    blocks::index_install(tree, out);
    ptxtree::Findings findings;
    Bytes raw_out = ptxtree::scramble(tree.serialize(&findings));
    {
        int brought = 0;
        // Counts the joined blocks with all they hold, as nblocks of the parsed result does.
        for (Block* b : added) brought += static_cast<int>(blocks::descend_all(b).size());
        // The finished bytes are parsed anew, which tests what was written rather than the tree in
        // memory.
        ptxtree::Tree back(ptxtree::unscramble(raw_out));
        back.coverage();
        need(back.index.has_value() && back.nblocks == blocks_in + brought, "OUT does not parse with the blocks added");
    }
    return {std::move(raw_out), std::move(log)};
}

// ---- the reader and the tool ------------------------------------------------------------------

std::vector<VideoTrack> read(BytesView raw) {
    const ptxtree::Tree tree(ptxtree::unscramble(raw));
    Block* b1055 = nullptr;
    Block* b1006 = nullptr;
    try {
        b1055 = one_top(tree, 0x1055);
        b1006 = one_top(tree, 0x1006);
    } catch (const Refuse&) {
        return {};
    }
    std::vector<std::pair<double, std::uint32_t>> movies;
    for (Block* f : kids(b1006, 0x1005)) {
        std::vector<Raw*> runs;
        for (const auto& p : f->parts)
            if (p.is_raw()) runs.push_back(p.raw());
        need(runs.size() >= 2 && runs[1]->data.size() >= 12, "0x1005: the video file record has no run of its rate and frames");
        // The rate at 0 and the frame count at 8, where movie_records wrote them.
        movies.emplace_back(read_double(runs[1]->data, 0), u32(runs[1]->data, 8));
    }
    std::vector<VideoTrack> out;
    for (Block* b : kids(b1055, 0x1053)) {
        VideoTrack t;
        t.name = pstr(raw_at(b, 0, "0x1053")->data, 0).first;
        // The first file record is given to every track, in line with the single movie add_video
        // accepts.
        if (!movies.empty()) t.movie = movies.front();
        // Collected in stored order, because a placement names its clip by position in this list.
        std::vector<Clip> clips;
        for (Block* c : kids(one_top(tree, 0x262e), 0x262d)) {
            const auto k2628 = kids(c, 0x2628);
            need(!k2628.empty(), "0x262d: a video clip holds no 0x2628");
            clips.push_back(read_clip(raw_at(k2628[0], 0, "0x2628")->data));
        }
        for (Block* p : kids(b, 0x1051)) {
            const auto k104f = kids(p, 0x104f);
            need(!k104f.empty(), "0x1051: a placement holds no 0x104f");
            const auto& d = raw_at(k104f[0], 0, "0x104f")->data;
            // The start ends at byte 11, so 12 bytes are the least that can be read.
            need(d.size() >= 12, cfmt("0x104f: a placement run of %zu bytes", d.size()));
            const std::uint32_t place = u32(d, 2);
            // A clip number past the end would index outside the list.
            need(place < clips.size(), cfmt("0x104f: a placement of clip %u, of %zu clips", place, clips.size()));
            need(!movies.empty(), "0x1053: placements in a session with no video file record");
            const auto start = static_cast<std::int64_t>(common::le_n(d, 7, 5));
            const Clip& c = clips[place];
            // A clip of all the movie's frames is reported as a bare start, the same form
            // add_video takes for it; a part carries its offset and length.
            if (c.offset == 0 && c.length == movies.front().second)
                t.placements.push_back(Placement{start, std::nullopt, std::nullopt});
            else
                t.placements.push_back(Placement{start, c.offset, c.length});
        }
        out.push_back(std::move(t));
    }
    return out;
}

namespace {

const char* const USAGE =
    "addvideo: adds a video track with a video file on it to a Pro Tools session, writing the\n"
    "session file.\n"
    "\n"
    "  addvideo IN.zud OUT.zud NAME MOVIE.mp4 START[,START...]\n"
    "  addvideo --read FILE.zud\n"
    "\n"
    "The video track becomes IN's last track, unselected; the whole video file is placed at each\n"
    "START (frames of the video). MOVIE must already lie where the session will find it (the\n"
    "converter copies it into the session's \"Video Files\" folder), on a volume that IN already\n"
    "names (the volume of its audio). --read lists the session's video tracks with their video\n"
    "file's rate and frames and their placements.\n";

// A START: a decimal whole number, blanks around it and a sign allowed.
std::int64_t parse_start(const std::string& piece) {
    const std::size_t b = piece.find_first_not_of(" \t");
    const std::size_t e = piece.find_last_not_of(" \t");
    const std::string s = b == std::string::npos ? "" : piece.substr(b, e - b + 1);
    // Skips one sign. A lone sign or an empty piece, such as the middle one of "0,,5", leaves no
    // digit and is refused below.
    std::size_t i = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
    bool digits = i < s.size();
    for (std::size_t k = i; k < s.size(); ++k) digits = digits && std::isdigit(static_cast<unsigned char>(s[k]));
    // At most 19 characters, the sign included. A 19-digit number beyond 64 bits still makes stoll
    // throw.
    if (!digits || s.size() > 19) throw std::invalid_argument("a START is not a whole number: " + common::repr_text(piece));
    return std::stoll(s);
}

// Offset and length are set together, so testing the offset is enough.
std::string placement_text(const Placement& p) {
    if (!p.offset) return std::to_string(p.start);
    return cfmt("(%lld, %lld, %lld)", static_cast<long long>(p.start), static_cast<long long>(*p.offset), static_cast<long long>(*p.length));
}

}  // namespace

// Returns 0 when done and 2 for wrong usage or an output path it will not write to. Refusals from
// read and add_video are not caught here and go to the caller.
int main(const std::vector<std::string>& argv) {
    // Drops the program's name and copes with an empty argument list.
    const std::vector<std::string> a(argv.begin() + (argv.empty() ? 0 : 1), argv.end());
    if (a.size() == 2 && a[0] == "--read") {
        for (const VideoTrack& t : read(common::read_file(a[1]))) {
            std::vector<std::string> pl;
            for (const Placement& p : t.placements) pl.push_back(placement_text(p));
            const std::string movie = t.movie ? "video file at " + common::num_text(t.movie->first) + " fps, " +
                                                    std::to_string(t.movie->second) + " frames"
                                              : "no video file record";
            std::cout << "  video track " << sessiontool::quoted(t.name) << ": " << movie << "; placements ["
                      << common::join(pl, ", ") << "]\n";
        }
        return 0;
    }
    if (a.size() != 5) {
        std::cout << USAGE;
        return 2;
    }
    const std::string& in = a[0];
    const std::string& out = a[1];
    // Asked before the session is read, so a wrong pair of paths costs no work.
    if (sessiontool::refused_over_input(in, out, std::nullopt)) return 2;
    std::vector<Placement> starts;
    std::size_t at = 0;
    while (true) {
        const std::size_t comma = a[4].find(',', at);
        // Takes the text up to the next comma, or the rest after the last one. A trailing comma
        // leaves an empty piece, which parse_start refuses.
        starts.push_back(Placement{parse_start(a[4].substr(at, comma == std::string::npos ? std::string::npos : comma - at)),
                                   std::nullopt, std::nullopt});
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    const auto [bytes, log] = add_video(common::read_file(in), Bytes(a[2]), a[3], starts);
    std::error_code ec;
    // Looks at the path itself and does not follow a link, so even a link that leads nowhere
    // counts as present. A status that could not be determined is refused too, as only not_found
    // passes.
    if (std::filesystem::symlink_status(out, ec).type() != std::filesystem::file_type::not_found) {
        std::cout << "refusing to write over " << out << "\n";
        return 2;
    }
    // The callback runs the reader over the bytes it is given, so a record that read refuses shows
    // up as an exception during the write.
    sessiontool::write_checked(out, bytes, [](const Bytes& back) { read(back); });
    for (const std::string& line : log.changed) std::cout << line << "\n";
    return 0;
}

}  // namespace addvideo
