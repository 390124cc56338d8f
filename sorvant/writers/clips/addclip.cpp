/*
 * Gathers what is needed to add an audio clip to a session: the facts of one WAV or AIFF file, the
 * tables of a parsed session, and new ids that clash with neither. Wav takes its facts from a
 * parsed header, or from a typed description for a file that is not on the disk, and then works
 * out times and volume. Sess walks the session's block tree, checks each stored count against the
 * blocks it counts, and keeps pointers so that counts can be reread after an edit. Ids indexes the
 * session's 8-byte windows and save ids, and Sess uses it in place of scans when it is set. invent
 * comes last: it needs a filled Sess and Wav, and hashes their facts so that the same input gives
 * the same ids. Input outside the supported shapes is refused with a message, not repaired.
 */
#include "sorvant/writers/clips/addclip.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/sha256_stream.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "container/blockcodes.hpp"
#include "container/blocks_names.hpp"
#include "container/blocks_session.hpp"
#include "sorvant/files/audiohead.hpp"
#include "sorvant/files/filestat.hpp"
#include "sorvant/files/volpath.hpp"

namespace addclip {

using namespace blocks::names;

// The length is given because the bytes contain zeros, at which a plain C string would end. invent
// puts this in front of 16 more bytes to make a 32-byte UMID, and compares only its first four
// bytes to recognise one in a bext chunk.
const Bytes UMID_HEAD("\x06\x0a\x2b\x34\x01\x01\x01\x05\x01\x01\x0f\x10\x13\x00\x00\x00", 16);
const Bytes AIFF_UMID(
    "\x06\x0a\x2b\x34\x01\x01\x01\x01\x01\x01\x0f\x00\x13\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x06\x0e\x2b\x34\x7f\x7f\x2a\x80",
    32);

namespace {

namespace fs = std::filesystem;

// The result is normal by text alone: "/a//b/../c" becomes "/a/c", and symbolic links are not
// followed. A relative path is taken from the current directory.
std::string absolute(const std::string& path) {
    // A full path of plain names is its own normal form.
    const bool plain = path.starts_with('/') && !path.ends_with('/') && path.find("//") == std::string::npos &&
                       path.find("/./") == std::string::npos && path.find("/../") == std::string::npos &&
                       !path.ends_with("/.") && !path.ends_with("/..");
    return plain ? path : fs::absolute(fs::path(path)).lexically_normal().string();
}

bool is_file(const std::string& path) { return filestat::is_file(path); }

// An empty list matches no channel count, so a Wav built with one is refused.
bool taught(const Widths& widths, int channels) {
    for (int w : widths)
        if (w == channels) return true;
    return false;
}

// FILETIME units of a time in nanoseconds since 1970.
std::uint64_t filetime(long long ns) {
    // Division drops toward zero, so -150 ns gives -1 here and the next line makes it -2. The
    // 128-bit type keeps the later addition of FILETIME_0 from overflowing.
    __int128 t = ns / 100;
    if (ns < 0 && ns % 100 != 0) t -= 1;  // rounded down
    return static_cast<std::uint64_t>(t + static_cast<__int128>(FILETIME_0));
}

bool has_5a(BytesView b) { return b.find('\x5a') != BytesView::npos; }

// A decimal integer with blanks around it, or nothing.
std::optional<std::int64_t> read_int(std::string_view s) {
    s = common::strip_space(s);
    if (s.empty()) return std::nullopt;
    bool neg = false;
    std::size_t i = 0;
    if (s[0] == '+' || s[0] == '-') {
        neg = s[0] == '-';
        i = 1;
    }
    if (i == s.size()) return std::nullopt;
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        // Tested before the multiplication, because signed overflow is undefined. The digits are
        // gathered as a positive number, so the lowest int64 value, whose magnitude is one above
        // the maximum, is refused as well.
        if (v > (std::numeric_limits<std::int64_t>::max() - (s[i] - '0')) / 10) return std::nullopt;
        v = v * 10 + (s[i] - '0');
    }
    return neg ? -v : v;
}

}  // namespace

// Words for the refusal messages: {1, 2, 3} gives "1 to 3 channels", {1, 2, 6} gives "1, 2, 6
// channels" and {6} gives "6 channels". A run is recognised only when the list is in rising order.
std::string widths_word(const Widths& widths) {
    if (widths == Widths{1}) return "mono";
    if (widths == Widths{2}) return "stereo";
    if (widths.empty()) return "no width";
    bool run = true;
    for (std::size_t i = 1; i < widths.size(); ++i) run = run && widths[i] == widths[i - 1] + 1;
    if (run && widths.size() > 1) return cfmt("%d to %d channels", widths.front(), widths.back());
    std::string out;
    for (std::size_t i = 0; i < widths.size(); ++i) out += (i ? ", " : "") + std::to_string(widths[i]);
    return out + " channels";
}

// ---- audio file facts ------------------------------------------------------------------------------

Wav::Wav(const std::string& path_, Widths widths_) : widths(std::move(widths_)) {
    // The path is made absolute first, since the status, the header read, the messages and locate
    // all use it. One status serves for both the size and the times.
    path = absolute(path_);
    const std::optional<filestat::Status> st = filestat::of(path);
    need(st && st->regular(), "no audio file at " + path);
    read(audiohead::read(path, st->size), *st);
}

// For a caller that already has the header and the status: the checks are the same as in the other
// constructor, but neither is fetched again.
Wav::Wav(const std::string& path_, const audiohead::Head& head, const filestat::Status& now, Widths widths_)
    : widths(std::move(widths_)) {
    path = absolute(path_);
    read(head, now);
}

// widths has to be set before this runs, because both readers test the channel count against it.
// locate comes after them because aiff decides which file extension it accepts.
void Wav::read(const audiohead::Head& head, const filestat::Status& st) {
    for (std::size_t k = 0; k < head.ids.size(); k += 4) chunks.push_back(common::latin1(head.ids.substr(k, 4)));
    if (head.kind == audiohead::Kind::aiff) {
        read_aiff(head);
    } else {
        need(head.kind == audiohead::Kind::wave,
             "the audio is not a RIFF WAVE file nor an AIFF (RF64, AIFF-C and other containers were not taught)");
        read_wav(head);
    }
    times(st);
    locate(&st);
}

void Wav::read_wav(const audiohead::Head& head) {
    const auto size = static_cast<std::int64_t>(head.size);
    std::optional<std::int64_t> data_len;
    if (head.data) {
        const auto p = static_cast<std::int64_t>(head.data->at);
        // The chunk's position is that of its 8-byte header, so the samples begin 8 bytes on. The
        // declared length is cut to what the file really holds: in a file of 1000 bytes, a chunk
        // at 36 declaring 2000 has 956.
        data_at = p + 8;
        data_len = std::min<std::int64_t>(static_cast<std::int64_t>(head.data->n), size - p - 8);
    }
    umid = head.umid;
    bext = head.bext;
    const std::optional<Bytes>& fmt = head.fmt;
    need(fmt && fmt->size() >= 16 && data_len, "the WAV has no fmt or no data chunk");
    const Bytes& r = *fmt;
    int tag = common::le16(r, 0);
    channels = common::le16(r, 2);
    rate = common::le32(r, 4);
    const int align = common::le16(r, 12);
    bits = common::le16(r, 14);
    // Tag 65534 is the extensible form of fmt, in which the real tag is the first two bytes of the
    // sub-format GUID at offset 24. A fmt chunk too short to hold them keeps 65534 and is refused
    // by the next check.
    if (tag == 65534 && r.size() >= 26) tag = common::le16(r, 24);
    need(tag == 1 || tag == 3, [&] { return cfmt("the WAV's format tag is %d: not PCM and not float", tag); });
    float_ = tag == 3;
    need((tag == 1 && (bits == 16 || bits == 24)) || (tag == 3 && bits == 32),
         [&] { return cfmt("the WAV is format tag %d, %d bit: only 16- and 24-bit PCM and 32-bit float were taught", tag, bits); });
    // The frame size must be exactly the packed one: 24-bit stereo has to say 6. A file that pads
    // each 24-bit sample to four bytes says 8 and is refused.
    need(taught(widths, channels) && align == bits / 8 * channels,
         [&] {
             return cfmt("the WAV is %d channel(s), %d bit: only %s was taught here", channels, bits,
                         widths_word(widths).c_str());
         });
    // align is at least 2 here: channels is a taught width and bits at least 16. A recording
    // cut inside a frame keeps the whole frames it holds.
    need(*data_len >= align, "the WAV's data is not a whole number of samples");
    // Integer division drops a partial last frame: 1003 bytes at 6 bytes a frame give 167 samples,
    // with one byte left over. Samples are counted per channel.
    samples = *data_len / align;
}

void Wav::read_aiff(const audiohead::Head& head) {
    aiff = true;
    float_ = false;
    const auto size = static_cast<std::int64_t>(head.size);
    std::optional<std::int64_t> data_len;
    if (head.data) {
        const std::int64_t offset = head.ssnd_offset;
        // SSND has an 8-byte chunk header, then a 4-byte offset and a 4-byte block size, then as
        // many unused bytes as the offset says. The declared length covers the last two fields and
        // the unused bytes, so they come off below, and the result is again limited to the file's
        // end.
        data_at = static_cast<std::int64_t>(head.data->at) + 16 + offset;
        data_len = std::min<std::int64_t>(static_cast<std::int64_t>(head.data->n) - 8 - offset, size - data_at);
    }
    umid = head.umid;
    const std::optional<Bytes>& comm = head.fmt;
    need(comm && comm->size() >= 18 && data_len, "the AIFF has no COMM or no SSND chunk");
    const Bytes& c = *comm;
    channels = static_cast<std::int16_t>(common::be16(c, 0));
    const std::int64_t frames = common::be32(c, 2);
    bits = static_cast<std::int16_t>(common::be16(c, 6));
    // COMM stores the rate as an 80-bit extended float: a sign bit, masked off here, an exponent
    // biased by 16383, and a 64-bit mantissa with an explicit leading bit. The value is the
    // mantissa over 2^(63 - e). For 48000 the exponent field is 0x400e, so e is 15, and 0xbb80
    // followed by 48 zero bits is divided by 2^48.
    const int e = static_cast<int>(common::be16(c, 8) & 0x7fff) - 16383;
    const std::uint64_t mant = static_cast<std::uint64_t>(common::be32(c, 10)) << 32 | common::be32(c, 14);
    need(0 < e && e < 63, "the AIFF's sample rate does not read");
    const double r = static_cast<double>(mant) / std::ldexp(1.0, 63 - e);
    // The rate is kept as a whole number, so one with a fraction is refused and not rounded.
    need(r == std::floor(r), "the AIFF's sample rate is " + common::num_text(r));
    // Below 2^63 by the exponent test, but rounding may reach it.
    need(r < 9.2e18, "the AIFF's sample rate does not read");
    rate = static_cast<std::int64_t>(r);
    need(bits == 16 || bits == 24, cfmt("the AIFF is %d bit: only 16 and 24 were taught", bits));
    const std::int64_t align = static_cast<std::int64_t>(bits / 8) * channels;
    need(taught(widths, channels),
         cfmt("the AIFF is %d channel(s): only %s was taught here", channels, widths_word(widths).c_str()));
    // A recording cut short holds fewer frames than COMM counts: the whole ones it holds.
    need(frames > 0 && *data_len >= align,
         cfmt("the AIFF says %lld frames and holds %lld bytes of samples", static_cast<long long>(frames),
              static_cast<long long>(*data_len)));
    samples = std::min(frames, *data_len / align);
}

void Wav::times(const filestat::Status& st) {
    mtime = filetime(st.mtime);
    ctime = filetime(st.born);
    // Contents are not made after they were last written: a copy that keeps its source's
    // modification time is as old as that, however late the copy itself was made.
    ctime = std::min(ctime, mtime);
}

// Builds a Wav for a file that is not there, from a text such as "2,48000,24,96000": stereo, 48000
// Hz, 24 bit, 96000 samples. It applies the same width test as the readers, but takes integer
// samples of 16 or 24 bit only.
Wav Wav::offline(const std::string& path_, const std::string& spec, Widths widths_) {
    Wav w;
    w.widths = std::move(widths_);
    std::vector<std::int64_t> nums;
    bool reads = true;
    std::size_t from = 0;
    // Each piece between commas is read on its own. An empty piece, as a trailing comma leaves,
    // does not read as a number, so "2,48000,24," is refused just as a list of three or five is.
    while (true) {
        const std::size_t comma = spec.find(',', from);
        const std::string_view piece = std::string_view(spec).substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        auto v = read_int(piece);
        if (!v) reads = false;
        else nums.push_back(*v);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    if (!reads || nums.size() != 4)
        throw Refuse("--offline wants CHANNELS,RATE,BITS,FRAMES, not " + common::repr_text(spec));
    w.path = absolute(path_);
    need(!is_file(w.path), "--offline names a file that IS on the disk: " + w.path);
    w.is_offline = true;
    std::string lower = w.path;
    for (char& ch : lower)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    // With no header to look at, the extension alone decides between AIFF and WAVE. locate then
    // refuses a name that ends in neither.
    w.aiff = lower.ends_with(".aif") || lower.ends_with(".aiff");
    w.float_ = false;
    // The range is tested before the cast to int, so a huge number cannot wrap round to a channel
    // count that is in the list.
    need(nums[0] >= 0 && nums[0] <= std::numeric_limits<int>::max() && taught(w.widths, static_cast<int>(nums[0])),
         cfmt("an offline file of %lld channel(s): only %s was taught here", static_cast<long long>(nums[0]),
              widths_word(w.widths).c_str()));
    w.channels = static_cast<int>(nums[0]);
    need((nums[2] == 16 || nums[2] == 24) && nums[1] > 0 && nums[3] > 0,
         cfmt("an offline file of %lld bit, %lld Hz, %lld samples", static_cast<long long>(nums[2]),
              static_cast<long long>(nums[1]), static_cast<long long>(nums[3])));
    w.rate = nums[1];
    w.bits = static_cast<int>(nums[2]);
    w.samples = nums[3];
    // Where samples begin in a file with the plainest header. WAV: 12 bytes of RIFF, 24 of fmt and
    // 8 of data header make 44. AIFF: 12 of FORM, 26 of COMM and 16 of SSND make 54.
    w.data_at = w.aiff ? 54 : 44;
    w.mtime = w.ctime = 0;
    w.locate(nullptr);
    return w;
}

// Splits the path into volume, folders and name, and takes the volume's label and serial. leaf is
// the file's status, or null for an offline file, which has none. The extension is compared
// without regard to ASCII case, but name keeps its own spelling.
void Wav::locate(const filestat::Status* leaf) {
    volpath::Where w = volpath::where(path, "the audio", is_offline, volpath::own_system(), leaf);
    root = std::move(w.root);
    folders = std::move(w.folders);
    name = std::move(w.name);
    volroot = std::move(w.volroot);
    std::string lower = name;
    for (char& ch : lower)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    const bool ok = aiff ? ((lower.ends_with(".aif") || lower.ends_with(".aiff")) && name.size() > 4)
                         : (lower.ends_with(".wav") && name.size() > 4);
    need(ok, std::string("the audio's name does not end in ") + (aiff ? ".aif or .aiff" : ".wav"));
    // Only the last extension goes: "a.b.wav" has the stem "a.b". The check above has made sure
    // that there is a dot to find.
    stem = name.substr(0, name.rfind('.'));
    auto [lab, ser] = volpath::volume(w, is_offline);
    label = std::move(lab);
    serial = std::move(ser);
}

int kind_of(const Wav& wav) { return wav.aiff ? AIFF_KIND : WAVE_KIND; }
const Bytes& fourcc_of(const Wav& wav) { return wav.aiff ? AIFF_FOURCC : FOURCC; }

// Eight bytes, lowest first, whatever the machine's own byte order: 258 gives 02 01 and six zeros.
// invent hashes these, so the order is part of what makes its ids repeatable.
Bytes p64(std::uint64_t v) {
    Bytes out;
    for (int k = 0; k < 8; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
    return out;
}

// ---- session facts -----------------------------------------------------------------------------------

Sess::Sess(Tree& tree_, BytesView plain_) : tree(tree_), plain(plain_) {
    // The bit depth is byte 1 of this run and the rate is the 32-bit value at offset 2, hence the
    // minimum of 6 bytes.
    const auto& r = blocks::raw_at(blocks::one_top(tree, 0x1028), 0, "0x1028")->data;
    need(r.size() >= 6, "0x1028 is too short to hold the session's rate");
    bits = static_cast<unsigned char>(r[1]);
    rate = u32(r, 2);
    read_2519();
    read_1015();
    read_1054();
    read_files();
    read_saves();
}

// read_saves refuses a session without save ids, so once the constructor has finished there is a
// first one to start from.
Save Sess::newest() const {
    Save top = saves.at(0);
    for (const Save& s : saves) top = std::max(top, s);
    return top;
}

// Builds the track list and ties each track to its two 0x251a blocks. The j-th block of either set
// must repeat the kind and name of the j-th track; if the order differs anywhere, the session is
// refused, because edits made by position would reach the wrong track.
void Sess::read_2519() {
    blocks::NameList list = blocks::read_name_list_or_none(tree, "0x2519: no track list");
    b2519 = list.b2519;
    head = list.head;
    read_kinds();
    for (blocks::NameRow& row : list.rows) {
        Track t;
        t.kind = row.kind;
        t.name = std::move(row.name);
        tracks.push_back(std::move(t));
    }
    const auto count = static_cast<std::uint32_t>(tracks.size());

    const auto& parts = b2519->parts;
    const templatelib::Sets251a sets = templatelib::read_251a_sets(b2519, count);
    const std::vector<Block*>& set1 = sets.set1;
    const std::vector<Block*>& set2 = sets.set2;
    // The media run follows the second set.
    std::size_t i = blocks::part_index(b2519, sets.count2) + 1 + set2.size();
    for (std::size_t j = 0; j < count; ++j) {
        Track& t = tracks[j];
        for (Block* b : {set1[j], set2[j]}) {
            const auto& d = blocks::raw_at(b, 0, "0x251a")->data;
            bool match = u16(d, 0) == t.kind;
            if (match) match = pstr(d, 2).first == t.name;
            // The message is put together only on a mismatch, which spares a string for each block
            // that fits.
            if (!(match)) need(false, "0x251a of " + common::repr(t.name) + " does not match the name list");
            Raw* last = b->parts.empty() ? nullptr : b->parts.back().raw();
            // Bytes 9 and 10 hold the track's colour: none (-2) or a stored palette value.
            auto coloured = [](const Bytes& r) {
                const auto lo = static_cast<unsigned char>(r[9]), hi = static_cast<unsigned char>(r[10]);
                return (lo == 0xfe && hi == 0xff) || (hi == 0 && lo >= 25 && lo <= 95);
            };
            if (!(last && last->data.size() == 11 && coloured(last->data) && static_cast<unsigned char>(last->data[6]) <= 1))
                need(false, "0x251a of " + common::repr(t.name) + " does not end in the 11-byte run");
            // Each track ends up with two entries, the closing run of its block in the first set
            // and then that in the second. They point into the tree, so a change made through them
            // changes the session.
            t.r251a.push_back(last);
        }
    }
    media = blocks::raw_at(b2519, i, "0x2519 media run");
    need(i + 1 < parts.size() && parts[i + 1].is_block() && parts[i + 1].block()->ctype == 0x2716,
         "0x2519: no 0x2716 after the media run");
    read_media();
}

// The kinds are 16-bit values from offset 14 up to the place of the name count. They are rebuilt
// from nothing, since reread calls this again after an edit.
void Sess::read_kinds() {
    const auto& h = head->data;
    need(h.size() >= 18 && u32(h, 0) == 1, "0x2519: no track list");
    count_at = blocks::name_list_count_at(h, "0x2519: no track list");
    kinds.clear();
    for (std::size_t o = 14; o < count_at; o += 2) kinds.push_back(u16(h, o));
}

// The run is 4 bytes, a count, that many 16-bit depths, a second count, and that many 16-bit
// widths, with nothing after. Two depths and one width put the second count at offset 12 and make
// the run 18 bytes; two empty lists make the minimum of 12. Each count must be below 16 and fit
// the run before its list is read.
void Sess::read_media() {
    const auto& m = media->data;
    if (!(m.size() >= 12)) need(false, cfmt("0x2519: the media run is %zu bytes", m.size()));
    const std::uint32_t n = u32(m, 4);
    need(n < 16 && 8 + 2 * static_cast<std::size_t>(n) + 4 <= m.size(), "0x2519: the media run's first list does not fit");
    depths.clear();
    for (std::uint32_t j = 0; j < n; ++j) depths.push_back(u16(m, 8 + 2 * j));
    const std::size_t o = 8 + 2 * static_cast<std::size_t>(n);
    const std::uint32_t m2 = u32(m, o);
    need(m2 < 16 && m.size() == o + 4 + 2 * static_cast<std::size_t>(m2), "0x2519: the media run's second list does not fit");
    widths.clear();
    for (std::uint32_t j = 0; j < m2; ++j) widths.push_back(u16(m, o + 4 + 2 * j));
}

// Refreshes the stored numbers after the tree was edited. It uses the pointers found at
// construction, so those blocks must still be in place, and it trusts the counts written in the
// runs without comparing them with the blocks again. Only the given lane has its rows recounted;
// tracks and the other lanes stay as they were.
void Sess::reread(const Block* lane) {
    read_kinds();
    read_media();
    volumes = u32(c0f3d->data, 0);
    files = u32(c1004->data, 0);
    clips = u32(c262a->data, 0);
    for (Lane& l : lanes)
        if (l.blk == lane) {
            std::uint32_t n = 0;
            for (const auto& part : l.blk->parts)
                if (const Block* g = part.block()) n += g->ctype == blockcode::LANE_ROW;
            l.n = n;
        }
}

// Uses the index when there is one and otherwise searches the whole session.
bool Sess::holds(BytesView v) const { return ids ? ids->occurs(plain, v) : plain.find(v) != BytesView::npos; }

std::shared_ptr<const std::unordered_set<std::uint32_t>> Sess::used(std::uint32_t a) const {
    if (ids) return ids->used(a);
    return std::make_shared<const std::unordered_set<std::uint32_t>>(used_bs(plain, a));
}

// Reads the entries from position from onward. Channel counts are appended under the name, so
// reading an entry twice would record it twice; two entries with the same name leave two counts.
void Sess::read_1015(std::size_t from) {
    k1014_ = blocks::read_audio_list(tree).entries;
    for (std::size_t i = from; i < k1014_.size(); ++i) {
        const blocks::Layout1014 l = blocks::layout_1014(blocks::raw_at(k1014_[i], 0, "0x1014")->data);
        if (!l.counted()) need(false, "0x1014 " + common::repr(l.name) + " is too short");
        chans[l.name].push_back(l.nch);
    }
}

void Sess::reread_playlists() {
    // As the lanes: the playlists read before are kept where they still begin the list.
    const std::vector<Block*> was = std::move(k1014_);
    const std::vector<Block*> names = blocks::read_audio_list(tree).entries;
    // Entries are compared by pointer. If the list was a, b and is now a, b, c, only c is read; if
    // it is a, c, b, the earlier results are dropped and all three are read again.
    const bool kept14 = names.size() >= was.size() && std::equal(was.begin(), was.end(), names.begin());
    if (!kept14) chans.clear();
    read_1015(kept14 ? was.size() : 0);
    const std::vector<Block*> now = blocks::kids(blocks::one_top(tree, 0x1054), 0x1052);
    // read_1054 stores the block list before it checks the blocks, so a refusal partway leaves
    // fewer lanes than blocks. The first comparison catches that and forces a full read. Lanes
    // that are kept also keep their old row count, which reread renews one lane at a time.
    const bool kept = lanes.size() == k1052.size() && now.size() >= k1052.size() && std::equal(k1052.begin(), k1052.end(), now.begin());
    if (!kept) lanes.clear();
    read_1054(kept ? k1052.size() : 0);
}

void Sess::read_1054(std::size_t from) {
    Block* b1054 = blocks::one_top(tree, 0x1054);
    const auto& c = blocks::raw_at(b1054, 0, "0x1054")->data;
    k1052 = blocks::kids(b1054, 0x1052);
    need(c.size() == 4 && u32(c, 0) == k1052.size(), "0x1054: the count is not the number of 0x1052");
    for (std::size_t i = from; i < k1052.size(); ++i) {
        Block* x = k1052[i];
        const auto& d = blocks::raw_at(x, 0, "0x1052")->data;
        auto [nm, q] = pstr(d, 0);
        if (!(q + 4 <= d.size())) need(false, "0x1052 " + common::repr(nm) + " is too short");
        const std::uint32_t n = u32(d, q);
        std::size_t rows = 0, blocks = 0;
        for (const auto& part : x->parts)
            if (const Block* g = part.block()) {
                ++blocks;
                rows += g->ctype == blockcode::LANE_ROW;
            }
        // Both tests are needed: the rows must match the stored count, and there must be no child
        // block of another type among them.
        if (rows != n || blocks != n) need(false, "0x1052 " + common::repr(nm) + ": the count is not the number of 0x1050");
        if (n == 0 && !(x->parts.size() == 1 && BytesView(d).substr(q + 4) == BytesView("\x01\x00", 2)))
            need(false, "0x1052 " + common::repr(nm) + ": an empty one does not end 01 00");
        lanes.push_back(Lane{x, std::move(nm), n});
    }
}

// Keeps the three count runs as well as their values, so that reread can fetch the numbers later.
// 0x0f3d and 0x262a count each of their blocks, while 0x1004 counts only its 0x1003 children and
// may hold others.
void Sess::read_files() {
    b0f3d = blocks::one_top(tree, 0x0f3d);
    c0f3d = blocks::raw_at(b0f3d, 0, "0x0f3d");
    need(c0f3d->data.size() == 4 && u32(c0f3d->data, 0) == b0f3d->blocks().size(),
         "0x0f3d: the count is not the number of blocks");
    volumes = static_cast<std::uint32_t>(b0f3d->blocks().size());
    b1004 = blocks::one_top(tree, 0x1004);
    c1004 = blocks::raw_at(b1004, 0, "0x1004");
    need(c1004->data.size() == 4, "0x1004 does not start with a count");
    files = u32(c1004->data, 0);
    need(blocks::kids(b1004, 0x1003).size() == files, "0x1004: the count is not the number of 0x1003");
    b262a = blocks::one_top(tree, blockcode::CLIP_LIST);
    c262a = blocks::raw_at(b262a, 0, "0x262a");
    need(c262a->data.size() == 4 && u32(c262a->data, 0) == b262a->blocks().size(),
         "0x262a: the count is not the number of blocks");
    clips = static_cast<std::uint32_t>(b262a->blocks().size());
}

void Sess::read_saves() {
    Bytes d;
    // The raw runs are joined before the search, so an id that is split between two of them is
    // still found.
    for (const Part& p : blocks::one_top(tree, 0x2067)->parts)
        if (p.is_raw()) d += p.raw()->data;
    static const Bytes pat("\x00\x00\x00\x00\x2a\x00\x00\x00", 8);
    // A match is 8 bytes of pattern, then A at offset 8 and B at offset 12. One with fewer than 16
    // bytes left is passed over. The search resumes one byte on, so overlapping matches are seen
    // too.
    for (std::size_t p = d.find(pat); p != Bytes::npos; p = d.find(pat, p + 1))
        if (p + 16 <= d.size()) saves.push_back(Save{u32(d, p + 12), u32(d, p + 8)});
    need(!saves.empty(), "0x2067: no save id of the form 2a000000 A B (a session last saved by an older Pro Tools?)");
}

// Gives the 0x104f block of a row, or null when the lane is named "?" or the first byte of the
// row's closing run is not zero. The shape of the row is checked first, so a malformed row is
// refused even in a lane whose answer would be null.
Block* lane_row_ref(const Lane& lane, const Block* row) {
    Block* ref = nullptr;
    std::size_t refs = 0;
    // refs is raised only for 0x104f children, as the earlier conditions stop the others. The
    // first one is kept, and a second one makes the check below fail.
    for (const Part& q : row->parts)
        if (Block* k = q.block(); k && k->ctype == 0x104f && refs++ == 0) ref = k;
    const Raw* end = row->parts.empty() ? nullptr : row->parts.back().raw();
    if (!(refs == 1 && end && end->data.size() == 3)) throw Refuse("a 0x1050 is not one 0x104f and a 3-byte run");
    return lane.name == "?" || end->data[0] != '\0' ? nullptr : ref;
}

// ---- deterministic ids ------------------------------------------------------------------------------

namespace {

// Every bit of the key moves the low bits: windows of the session that differ only in their
// last bytes (counters, the Bs of save ids) fall apart instead of into one run of slots.
std::size_t slot_of(std::uint64_t key, std::size_t mask) {
    // The mask works as a remainder only if the number of slots is a power of two. Ids::put keeps
    // to that by starting at 1024 and doubling.
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    return static_cast<std::size_t>(key) & mask;
}

// Puts a key other than 0 in open-addressed slots (mask + 1 of them, one free at least):
// whether it is new.
inline bool insert(std::uint64_t* slots, std::size_t mask, std::uint64_t key) {
    for (std::size_t i = slot_of(key, mask);; i = (i + 1) & mask) {
        if (slots[i] == key) return false;
        if (slots[i] == 0) {
            slots[i] = key;
            return true;
        }
    }
}
inline bool insert(std::vector<std::uint64_t>& slots, std::uint64_t key) { return insert(slots.data(), slots.size() - 1, key); }

// The eight bytes at q as le64 reads them, without its bounds check: the caller's are in bounds.
std::uint64_t window(const char* q) {
    if constexpr (std::endian::native != std::endian::little) return common::le64(BytesView(q, 8), 0);
    std::uint64_t v;
    std::memcpy(&v, q, 8);
    return v;
}

}  // namespace

Ids::Ids(BytesView plain) { add(plain); }

// Zero marks an empty slot, so a key of zero cannot be stored there and has its own flag.
void Ids::put(std::uint64_t key) {
    if (key == 0) {
        zero_ = true;
        return;
    }
    // At least half the slots stay empty, which keeps the probes short and makes sure that each
    // one ends. 1024 slots take 512 keys; the next call doubles them to 2048, and every key is
    // placed again because its slot depends on the mask.
    if (2 * (filled_ + 1) > slots_.size()) {
        std::vector<std::uint64_t> old(std::max<std::size_t>(1024, 2 * slots_.size()), 0);
        old.swap(slots_);
        for (std::uint64_t k : old)
            if (k) insert(slots_, k);
    }
    if (insert(slots_, key)) ++filled_;
}

// Indexes each 8-byte window of b and then the save ids in it; with saves set, only the ids.
// Windows that run from one call's bytes into the next call's are not indexed, so a value must lie
// inside one of the added pieces to be found.
void Ids::add(BytesView b, bool saves) {
    // A window equal to the one before it (within a run of one byte) is in already.
    if (!saves && b.size() >= 8) {
        std::uint64_t last = common::le64(b, 0);
        put(last);
        // put(key), its common case here: the slots and their count held in locals until a key
        // needs more room than they have.
        std::uint64_t* slots = slots_.data();
        // If the first window was zero, there may be no slots yet. The size is then 0, the room
        // test below fails, and put makes the table.
        std::size_t filled = filled_, size = slots_.size();
        for (std::size_t p = 1; p + 8 <= b.size(); ++p) {
            const std::uint64_t key = window(b.data() + p);
            if (key == last) continue;
            last = key;
            if (key != 0 && 2 * (filled + 1) <= size) {
                filled += insert(slots, size - 1, key);
                continue;
            }
            // put reads and changes the member count, so the local one is written back first.
            // Afterwards all three locals are fetched again, since growing moves the slots.
            filled_ = filled;
            put(key);
            slots = slots_.data();
            filled = filled_;
            size = slots_.size();
        }
        filled_ = filled;
    }
    for (std::size_t p = b.find(NEW_ID); p != BytesView::npos; p = b.find(NEW_ID, p + 1)) {
        // The later matches lie still nearer the end, so none of them would be complete either.
        if (p + 12 > b.size()) break;
        auto& set = bs_[u32(b, static_cast<std::int64_t>(p + 4))];
        // A set handed out is left as it was read.
        if (!set || set.use_count() > 1) set = set ? std::make_shared<std::unordered_set<std::uint32_t>>(*set)
                                                   : std::make_shared<std::unordered_set<std::uint32_t>>();
        const std::uint32_t v = u32(b, static_cast<std::int64_t>(p + 8));
        set->insert(v);
        // The highest B for each value of its upper 16 bits, whatever A it came with. highest
        // looks here.
        auto& top = tops_[v >> 16];
        top = std::max(top, v);
    }
}

// Considers only the Bs that share the upper 16 bits of b: with 0x00120005 given and 0x001200ff
// seen, the answer is 0x001200ff. It is never below b.
std::uint32_t Ids::highest(std::uint32_t b) const {
    const auto it = tops_.find(b >> 16);
    return it == tops_.end() ? b : std::max(b, it->second);
}

// The index can only rule a value out, because its windows may all occur but in different places;
// a real search confirms the rest. A 16-byte value has 9 windows, and one that is missing settles
// the matter without touching the session. Values under 8 bytes have no window and are searched
// for directly.
bool Ids::occurs(BytesView plain, BytesView v, bool unwritten) const {
    auto found = [&](BytesView hay) { return ::memmem(hay.data(), hay.size(), v.data(), v.size()) != nullptr; };
    auto elsewhere = [&] {
        if (unwritten)
            for (BytesView b : unwritten_)
                if (found(b)) return true;
        return false;
    };
    if (v.size() < 8) return plain.find(v) != BytesView::npos || elsewhere();
    // Every 8-byte window of the bytes is indexed, so v can occur only where each of its windows does.
    return may_hold(v) && (found(plain) || elsewhere());
}

// A value shorter than 8 bytes yields true, as nothing is tested. The check for an empty table has
// to come before the mask, which would otherwise wrap round from 0 - 1.
bool Ids::may_hold(BytesView v) const {
    auto indexed = [&](std::uint64_t key) {
        if (key == 0) return zero_;
        if (slots_.empty()) return false;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = slot_of(key, mask); slots_[i] != 0; i = (i + 1) & mask)
            if (slots_[i] == key) return true;
        return false;
    };
    for (std::size_t p = 0; p + 8 <= v.size(); ++p)
        if (!indexed(common::le64(v, p))) return false;
    return true;
}

// The first B from b upward that is not taken with this A. Walked stretches are kept in runs_ as
// start and exclusive end: with 5, 6 and 7 taken, a call from 5 returns 8 and records 5 to 8, and
// a later call from 6 jumps straight to 8. The method is const but writes runs_. If all is taken
// to the top, it returns 0x100000000, which the caller must test for.
std::uint64_t Ids::free_from(std::uint32_t a, std::uint64_t b) const {
    const auto it = bs_.find(a);
    if (it == bs_.end()) return b;
    // The spans walked before are all taken, and stay so: the sets only grow.
    auto& spans = runs_[a];
    const std::uint64_t start = b;
    while (true) {
        const auto s = spans.upper_bound(b);
        // upper_bound gives the first stretch starting after b, so the one before it is the only
        // one that can contain b.
        if (s != spans.begin() && std::prev(s)->second > b) {
            b = std::prev(s)->second;
        } else if (b <= 0xffffffffULL && it->second->count(static_cast<std::uint32_t>(b))) {
            ++b;
        } else {
            break;
        }
    }
    // Joins the new stretch to the one it touches and removes those it covers. With 5 to 8
    // recorded and a walk from 8 to 10, the earlier one ends at the start, so the two become 5 to
    // 10.
    if (b > start) {
        auto s = spans.upper_bound(start);
        std::uint64_t from = start;
        if (s != spans.begin() && std::prev(s)->second >= start) from = (--s)->first;
        spans.erase(s, spans.upper_bound(b));
        spans[from] = b;
    }
    return b;
}

std::shared_ptr<const std::unordered_set<std::uint32_t>> Ids::used(std::uint32_t a) const {
    const auto it = bs_.find(a);
    // The set itself is shared, not copied. While the caller holds it, add sees the extra owner
    // and changes a copy, so the caller's view stays fixed.
    if (it != bs_.end()) return it->second;
    return std::make_shared<const std::unordered_set<std::uint32_t>>();
}

// Finds the same Bs as the index does, by a scan of the whole session, for a Sess without one. An
// id cut off by the end of the bytes is left out.
std::unordered_set<std::uint32_t> used_bs(BytesView plain, std::uint32_t a) {
    Bytes pre = NEW_ID + blocks::p32(a);
    std::unordered_set<std::uint32_t> out;
    for (std::size_t p = plain.find(pre); p != BytesView::npos; p = plain.find(pre, p + 1))
        if (p + 12 <= plain.size()) out.insert(u32(plain, static_cast<std::int64_t>(p + 8)));
    return out;
}

// How many bytes v takes without its leading zeros: 255 takes one and 256 takes two. Zero still
// counts as one.
int nbytes(std::uint64_t v) {
    int bits = 0;
    while (v >> bits && bits < 64) ++bits;
    return std::max(1, (bits + 7) / 8);
}

// The SHA-256 digest of a session's bytes. A run's OUT is the next run's IN: the last two
// digests are kept with the bytes they were made from.
Bytes digest_of(BytesView b) { return common::sha256_kept(b); }

// No seed is a valid answer and leaves the choice to the caller. The digits are checked before
// unhex, in either case, so a mistyped seed is refused with the text that was given.
std::optional<common::DigestOf> seed_digest(const std::optional<std::string>& seed) {
    if (!seed) return std::nullopt;
    const bool hex = seed->size() == 64 && std::all_of(seed->begin(), seed->end(), [](char c) {
                         return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
                     });
    if (!hex) throw Refuse("--seed wants a digest of 64 hexadecimal digits, not " + common::repr_text(*seed));
    return common::DigestOf::of(common::unhex(*seed));
}

Bytes whole_name(const std::string& name) {
    if (name.empty() || !common::is_valid_utf8(name))
        throw Refuse("--whole-name wants a name in UTF-8, not " + common::repr_text(name));
    return Bytes(name);
}

// Every drawn value is a hash of the session's digest, the lower-cased path, the sample count, the
// track and the position, followed by a counter. Equal arguments therefore give equal ids, and a
// change in any of them gives different ones. The counter runs on through all draws, so adding or
// reordering a draw changes the ones after it.
Invented invent(const Sess& S, const Wav& wav, const common::DigestOf& raw_in, BytesView track, std::uint64_t pos) {
    // IN's save ids are read before the digest is asked for: it may still be being made.
    const Save top = S.newest();
    const auto used = S.used(top.a);
    Bytes seed = raw_in.get();
    seed += common::unicode_lower(volpath::placed(wav.path));
    seed += p64(static_cast<std::uint64_t>(wav.samples));
    seed += Bytes(track);
    seed += p64(pos);
    common::Sha256Stream seeded;
    seeded.update(seed.data(), seed.size());
    std::uint32_t k = 0;
    // A value that holds 0x5a or occurs in IN is drawn again; a run of such draws long
    // enough to stop here does not happen with a digest for a source.
    constexpr int MAX_DRAWS = 4096;
    auto draw = [&](std::size_t n, bool guid) {
        for (int tries = 0; tries < MAX_DRAWS; ++tries) {
            Bytes g = seeded.digest_with(blocks::p32(k)).substr(0, n);
            ++k;
            if (guid) {
                // Sets the marks of a random (version 4) GUID: the high half of byte 7 becomes 4,
                // and the top two bits of byte 8 become 10. So 0xc3 turns into 0x43 and 0xff into
                // 0xbf. This comes before the tests below, which must judge the final bytes.
                g[7] = static_cast<char>(0x40 | (static_cast<unsigned char>(g[7]) & 0x0f));
                g[8] = static_cast<char>(0x80 | (static_cast<unsigned char>(g[8]) & 0x3f));
            }
            if (!has_5a(g) && !S.holds(g)) return g;
        }
        throw Refuse(cfmt("no %zu-byte value free of 0x5a and new to IN was found in %d draws", n, MAX_DRAWS));
    };
    Invented v;
    v.file_guid = draw(16, true);
    v.clip_guid = draw(16, true);

    const Bytes pa = blocks::p32(top.a);
    need(!has_5a(pa),
         [&] { return cfmt("the newest save id's A (0x%08x) holds the byte 0x5a: no new save id can avoid it", top.a); });
    // B is held in 64 bits so that stepping past 0xffffffff gives a larger number, which ends the
    // loop, and not 0.
    std::uint64_t b = static_cast<std::uint64_t>(top.b) + 1;
    while (b <= 0xffffffffULL) {
        int high = -1;
        for (int j = 3; j >= 0 && high < 0; --j)
            if (((b >> (8 * j)) & 0xff) == 0x5a) high = j;
        if (high >= 0) {
            // Every B up to the next value of the byte above holds the same 0x5a.
            b = ((b >> (8 * high)) + 1) << (8 * high);
            continue;
        }
        if (S.ids) {
            // b has already passed the 0x5a test, so if it comes back unchanged it meets both
            // conditions. A different value has not been tested for 0x5a and goes round again.
            const std::uint64_t f = S.ids->free_from(top.a, b);
            if (f == b) break;
            b = f;
            continue;
        }
        if (!used->count(static_cast<std::uint32_t>(b))) break;
        ++b;
    }
    need(b <= 0xffffffffULL,
         [&] {
             return cfmt("no save id after the newest (B 0x%08x) is free: every B up to 0xffffffff is taken or holds 0x5a",
                         top.b);
         });
    v.save_id = NEW_ID + pa + blocks::p32(static_cast<std::int64_t>(b));
    v.used = used;

    // Twelve zero bytes in the umid chunk count as no stamp, so such a file gets an invented id.
    const bool stamped = wav.umid && wav.umid->size() >= 16 && wav.umid->substr(4, 12) != Bytes(12, '\0');
    if (stamped) {
        v.file_id = wav.umid->substr(4, 12);
        v.file_id_from = "the WAV's umid chunk (Pro Tools stamped this file)";
    } else {
        // Four fixed bytes and eight drawn ones make 12, the same length as a stamped id.
        v.file_id = Bytes("\x00\x00\x00\x2a", 4) + draw(8, false);
        v.file_id_from = "INVENTED (the WAV has no umid chunk)";
    }
    // The UMID field of a bext chunk begins at offset 348, and its first 32 bytes are the basic
    // UMID, hence the minimum of 380. A field that does not begin with the UMID label is treated
    // as absent.
    if (wav.bext && wav.bext->size() >= 380 && wav.bext->substr(348, 4) == UMID_HEAD.substr(0, 4)) {
        v.umid = wav.bext->substr(348, 32);
        v.umid_from = "the WAV's bext chunk";
    } else if (wav.aiff) {
        v.umid = AIFF_UMID;
        v.umid_from = "the 32 bytes every AIFF record of Pro Tools' own holds there [AIFF]";
    } else {
        // 16 bytes of head, 8 from the file id and 8 drawn make the 32 bytes. Taking part of the
        // file id ties the two together, so v.file_id must be set before this.
        v.umid = UMID_HEAD + v.file_id.substr(4, 8) + draw(8, false);
        v.umid_from = "INVENTED (no UMID in a bext chunk)";
    }
    return v;
}

}  // namespace addclip
