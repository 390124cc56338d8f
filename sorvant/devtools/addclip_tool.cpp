/*
 * Puts one mono WAV and its whole-file clip into a session tree that holds no audio, then checks
 * the result by reading the written file again. main hands a set of callbacks to tool_frame::run:
 * edit opens the WAV and calls add_clip, recheck calls check_again on the re-read tree, and
 * manifest prints what was done. They share one Log and one Wav, which edit must fill before the
 * other two use them. add_clip makes its session and track checks before the first edit, but its
 * template and index checks come later and can refuse midway.
 */
#include "sorvant/devtools/addclip_tool.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "container/blocks_names.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/writers/clips/addclip2.hpp"
#include "sorvant/writers/clips/addclip_template.hpp"

namespace addclip_tool {

using addclip2::digits;
using addclip2::le;
using addclip2::list_text;
using addclip2::position;
using addclip2::shape;
using addclip2::u16s;
using addclip::u64;
using addclip::Wav;
using blocks::Block;
using namespace blocks::names;
using blocks::Raw;
using ptxtree::Part;
using ptxtree::Parts;
using ptxtree::Tree;

namespace {

// Stands for an empty count in 0x1004 and 0x103a, and for the zeros ahead of the id in the clip
// template's last run.
const Bytes ZERO4(4, '\0');

}  // namespace

// The order matters: refuse what does not fit, draw the new ids, extend the lists, add volume,
// file and clip, index the volume, place the clip, and at the end search the new blocks for
// leftovers of the templates. A step moved ahead of the checks would edit a session that is then
// refused.
void add_clip(Tree& tree, BytesView plain, BytesView raw_in, const Wav& wav, BytesView track_v, std::int64_t pos, Log& log) {
    const Bytes track(track_v);
    // S is const, but its pointers lead into the tree, so edits made through them change the tree
    // while S keeps the lists and counts from before. S.files and S.clips therefore still read 0
    // further down.
    const addclip::Sess S(tree, plain);
    need(S.files == 0 && S.volumes == 0 && S.clips == 0,
         cfmt("IN already holds %u audio file(s), %u volume(s), %u clip(s): where a new one goes in lists that are not empty was "
              "not taught",
              S.files, S.volumes, S.clips));
    Block* b1004 = S.b1004;
    {
        const char* form = "0x1004 is not the empty form (count, 0x103a, count, 0x103a)";
        // In a shape, -1 is a raw run and any other number a block type. Once this holds, parts 1
        // and 3 can be taken as blocks and part 2 as a raw run.
        need(shape(b1004) == std::vector<int>{-1, 0x103a, -1, 0x103a}, form);
        for (std::size_t k : {std::size_t{1}, std::size_t{3}}) {
            Block* b = b1004->parts[k].block();
            need(b->parts.size() == 1, form);
            need(raw_at(b, 0, "0x103a")->data == ZERO4, form);
        }
        need(b1004->parts[2].raw()->data == ZERO4, form);
    }
    need(wav.rate == S.rate, cfmt("the WAV is %lld Hz and the session %u Hz", static_cast<long long>(wav.rate), S.rate));
    std::vector<const addclip::Track*> named;
    for (const auto& t : S.tracks)
        if (t.name == track) named.push_back(&t);
    // A missing name and a duplicate both refuse. The lanes below are also found by name alone, so
    // two tracks of one name could not be told apart there.
    need(named.size() == 1, cfmt("%zu tracks are named %s", named.size(), tool_frame::quoted(track).c_str()));
    const addclip::Track& t = *named[0];
    need(t.kind == 0, cfmt("track %s is of kind %04x, not an audio track", repr(track).c_str(), t.kind));
    {
        const auto it = S.chans.find(track);
        std::string chans = "None";
        if (it != S.chans.end()) {
            std::vector<std::string> v;
            for (auto c : it->second) v.push_back(std::to_string(c));
            chans = "[" + common::join(v, ", ") + "]";
        }
        // The list must be exactly {1}: a track listed as {1, 2} refuses, and so does one with no
        // entry, which the message shows as None.
        need(it != S.chans.end() && it->second == std::vector<std::uint32_t>{1},
             cfmt("track %s is not one mono 0x1014 (channels: %s)", repr(track).c_str(), chans.c_str()));
    }
    std::vector<const addclip::Lane*> lanes;
    for (const auto& l : S.lanes)
        if (l.name == track) lanes.push_back(&l);
    need(lanes.size() == 1 && lanes[0]->n == 0, cfmt("track %s does not have one empty 0x1052", repr(track).c_str()));
    const addclip::Lane& lane = *lanes[0];
    for (const Raw* r : t.r251a) need(r->data[6] == 0, cfmt("track %s is marked as holding clips in 0x251a", repr(track).c_str()));
    // This width goes into the clip's header as a nibble and sets how many bytes the length takes
    // there. 48000 samples is 0xbb80, so two bytes.
    const int nb = addclip::nbytes(static_cast<std::uint64_t>(wav.samples));
    need(nb >= 1 && nb <= 4, cfmt("the WAV's length takes %d byte(s): 1 to 4 were seen", nb));
    // The upper limit is exclusive: 4294967295 is the last start accepted.
    need(pos >= 0 && pos < (1LL << 32), cfmt("a start of %lld samples takes more than 4 bytes: not taught", static_cast<long long>(pos)));
    const addclip::Invented v = addclip::invent(S, wav, raw_in, track, static_cast<std::uint64_t>(pos));
    // Drops the last four bytes whatever they are, so tone.wav gives tone; a name of fewer than
    // four bytes gives an empty clip name.
    const Bytes clip_name = wav.name.substr(0, wav.name.size() >= 4 ? wav.name.size() - 4 : 0);
    tool_frame::Added added;
    std::vector<std::string> changed;
    // Still ahead of the first edit, but after the rate and track checks, so an AIFF whose rate
    // differs is refused for its rate instead.
    need(!wav.aiff, "addclip, the fourth rung's tool, takes a WAV only (addclips and addstereo take an AIFF)");

    // ---- the kind list, the media run, the volume ------------------------------------------------
    if (std::find(S.kinds.begin(), S.kinds.end(), addclip::WAVE_KIND) == S.kinds.end()) {
        const auto kinds = addclip2::merged(S.kinds, addclip::WAVE_KIND);
        const auto& h = S.head->data;
        // Keeps the first ten bytes and everything from S.count_at on, and writes a new count and
        // list between them. The right side of an assignment is evaluated first in C++17, so h is
        // read in full before edit() opens the run.
        S.head->edit() = h.substr(0, 10) + p32(static_cast<std::int64_t>(kinds.size())) + u16s(kinds) + h.substr(S.count_at);
        changed.push_back("0x2519 header: the u16 list before the track count " + list_text(S.kinds) + " -> " + list_text(kinds));
    }
    const auto depths = addclip2::merged(S.depths, wav.bits);
    const auto widths = addclip2::merged(S.widths, wav.channels);
    // When both values are already listed, the run is left alone and no change is logged.
    if (depths != S.depths || widths != S.widths) {
        // Two counted lists sit back to back after four kept bytes, so a longer depth list moves
        // the channel counts. Both are written anew even if just one grew; each added value takes
        // two bytes.
        S.media->edit() = S.media->data.substr(0, 4) + p32(static_cast<std::int64_t>(depths.size())) + u16s(depths) +
                        p32(static_cast<std::int64_t>(widths.size())) + u16s(widths);
        changed.push_back("0x2519 media run: bit depths " + list_text(S.depths) + " -> " + list_text(depths) + ", channel counts " +
                          list_text(S.widths) + " -> " + list_text(widths));
    }
    Block* vol = nullptr;
    {
        Parts parts;
        parts.push_back(ptxtree::make_raw(-1, mkstr(wav.label) + wav.serial + mkstr(wav.volroot)));
        addclip::BlockPtr rec = addclip::mkblock(1, 0x0f3c, std::move(parts));
        // Taken before rec is moved into the tree. Moving the owner leaves the block where it is,
        // so vol stays good for the index record and the added list.
        vol = rec.get();
        // The count and the block list must agree. The count can be a plain 1 because the first
        // check refused a session with any volume.
        S.c0f3d->edit() = p32(1);
        S.b0f3d->edit().emplace_back(std::move(rec));
        added.emplace_back("0x0f3c volume", vol);
        changed.push_back("0x0f3d count 0 -> 1");
    }

    // ---- the path tree and the file record -----------------------------------------------------------
    const addclip2::FileStep fs = addclip2::file_record(S, wav, v, added, changed);
    {
        // Entries point at their parents, and a parent can come later in the list, so every
        // position is collected before the text is made. For folders A and B under root R the text
        // reads 1:B<3 | 2:x.wav<0 | 0:R<- | 1:A<2: B's parent is entry 3, A's is entry 2, and R
        // has none.
        std::map<const addclip2::Entry*, std::size_t> at;
        for (std::size_t i = 0; i < fs.ent.size(); ++i) at[fs.ent[i].get()] = i;
        std::vector<std::string> shown;
        for (const auto& e : fs.ent)
            shown.push_back(cfmt("%u:%s<%s", e->kind, common::utf8_lenient(e->name).c_str(),
                                 e->parent ? std::to_string(at.at(e->parent)).c_str() : "-"));
        changed.push_back(cfmt("0x1004 count 0 -> 1; its first 0x103a from empty to %zu entries: %s", fs.ent.size(),
                               common::join(shown, " | ").c_str()));
    }

    // ---- the whole-file clip -------------------------------------------------------------------------------
    addclip::BlockPtr clip = addclip::template_(addclip_template::CLIP, "0x2629");
    need(shape(clip.get()) == std::vector<int>{0x2628, -1, 0x4403, -1}, "the template's 0x2629 is not 0x2628, run, 0x4403, run");
    Bytes tpl_name, tpl_guid;
    {
        Raw* r = raw_at(clip->parts[0].block(), 0, "template 0x2628");
        const Bytes d(r->data);
        auto [name, q] = pstr(d, 0);
        // The 30 says that one value of three bytes follows the five head bytes. The kept part
        // then starts at q + 8, runs 39 bytes to q + 47, and the 16-byte GUID ends the run at q +
        // 63.
        need(d.compare(q, 5, Bytes("\x00\x00\x30\x00\x00", 5)) == 0 && d.size() == q + 63, "the template's 0x2628 is not a whole-file clip's");
        tpl_name = name;
        tpl_guid = d.substr(d.size() - 16);
        // The width nibble and the bytes after it must agree, or everything behind them is read at
        // the wrong place. For 48000 samples this writes 00 00 20 00 00 80 bb, one byte shorter
        // than a three-byte length.
        r->edit() = mkstr(clip_name) + Bytes(2, '\0') + Bytes(1, static_cast<char>(nb << 4)) + Bytes(2, '\0') +
                  le(static_cast<std::uint64_t>(wav.samples), nb) + d.substr(q + 8, 39) + v.clip_guid;
    }
    {
        Raw* r = clip->parts[1].raw();
        const Bytes d(r->data);
        // The run repeats the GUID from 0x2628 at byte 23, and both copies must receive the same
        // new one. The layout adds up as 4 + 19 + 16 + 9 = 48.
        need(d.size() == 48 && u32(d, 0) == 0 && d.compare(23, 16, tpl_guid) == 0, "the template's run after 0x2628 is not the 48-byte form");
        r->edit() = p32(S.files) + d.substr(4, 19) + v.clip_guid + d.substr(39, 9);
    }
    {
        Raw* r = clip->parts[3].raw();
        const Bytes d(r->data);
        // The id starts at byte 83, after four zeros, and the kept tail starts at 95, so twelve
        // bytes are replaced: 83 + 12 + 9 = 104.
        need(d.size() == 104 && d.compare(79, 8, ZERO4 + addclip::NEW_ID) == 0, "the template's last run of 0x2629 holds no id at +83");
        r->edit() = d.substr(0, 83) + v.save_id + d.substr(95, 9);
    }
    S.c262a->edit() = p32(1);
    // Remembered before clip gives up ownership; clip itself must not be used after the move
    // below.
    Block* clip_blk = clip.get();
    S.b262a->edit().emplace_back(std::move(clip));
    added.emplace_back("0x2629 clip", clip_blk);
    changed.push_back("0x262a count 0 -> 1");

    // ---- the volume's index record ---------------------------------------------------------------------------
    {
        blocks::Model model = blocks::index_model(tree);
        std::vector<blocks::Entry*> hits;
        for (auto& e : model)
            if (blocks::path_is(e.steps, {{0x0f3d, blocks::five(1, 0)}})) hits.push_back(&e);
        // The new record is added only to the plain form, one entry with one record that names
        // 0x0f3d and nothing else. Several matches, or a fuller entry, refuse.
        need(hits.size() == 1 && hits[0]->records.size() == 1 && hits[0]->records[0].blocks == std::vector<Block*>{S.b0f3d},
             "the index has no single entry for 0x0f3d holding the block alone");
        // vol already sits in 0x0f3d at this point, so the record names a block that is in the
        // tree when the index is installed.
        hits[0]->records.push_back({1, {vol}, blocks::ZERO6});
        blocks::index_install(tree, model);
        changed.push_back("index: the entry for 0x0f3d gains a record for the new 0x0f3c");
    }

    // ---- the clip on the track --------------------------------------------------------------------------------
    addclip2::place_clip(t, lane, track, static_cast<std::uint64_t>(pos), S.clips, added, changed, false);

    // ---- no template identity left ------------------------------------------------------------------------------
    Bytes out;
    // Only the blocks listed in added are searched, not the whole tree, so a new block left out of
    // that list would escape this check.
    for (const auto& a : added) out += templatelib::emit(*a.second);
    const std::vector<std::tuple<std::string, Bytes, Bytes>> left{{"file id", fs.old_id, v.file_id},
                                                                  {"file GUID", fs.old_guid, Bytes()},
                                                                  {"clip GUID", tpl_guid, Bytes()},
                                                                  {"clip name", mkstr(tpl_name), mkstr(clip_name)}};
    for (const auto& [label, old, now] : left)
        need(out.find(old) == Bytes::npos || old == now, "the template's " + label + " is left in the new blocks");

    // The entries are pointers into the tree, so the tree has to outlive any use of log.added.
    log.added = std::move(added);
    log.changed = std::move(changed);
    log.v = v;
    log.clip_name = clip_name;
    log.nb = nb;
    // Counts from log.added because the local list has just been moved from.
    log.blocks_added = tool_frame::block_count(log.added);
}

// Finds the file, the clip and the lane separately and compares each with wav, pos or log. R, C
// and B stay empty unless exactly one candidate exists, and the conditions are ordered so that an
// empty one is not read.
bool check_again(const Tree& tree2, BytesView, const Wav& wav, BytesView track, std::int64_t pos, const Log& log) {
    const auto files = kids(one_top(tree2, 0x1004), 0x1003);
    Bytes R;
    if (files.size() == 1) R = raw_at(files[0]->parts.at(1).block(), 0, "0x1001")->data;
    // The file id is compared with everything from byte 19 on, so extra bytes after it fail as
    // well.
    bool ok = files.size() == 1 && u32(R, 0) == wav.rate && u64(R, 6) == static_cast<std::uint64_t>(wav.samples) &&
              R.substr(19) == log.v.file_id;
    const auto clips = kids(one_top(tree2, 0x262a), 0x2629);
    Bytes C;
    if (clips.size() == 1) C = raw_at(clips[0]->parts.at(0).block(), 0, "0x2628")->data;
    Bytes name;
    std::size_t q = 0;
    if (!C.empty()) std::tie(name, q) = pstr(C, 0);
    if (ok) ok = clips.size() == 1 && name == log.clip_name;
    if (ok) {
        // Mirrors what add_clip wrote: the width in the high nibble at q + 2, the length low byte
        // first from q + 5. With 20 and 80 bb this gives 0xbb80, or 48000. A run that ends too
        // soon makes at() throw.
        const int w = static_cast<unsigned char>(C.at(q + 2)) >> 4;
        std::uint64_t len = 0;
        for (int k = 0; k < w; ++k) len |= static_cast<std::uint64_t>(static_cast<unsigned char>(C.at(q + 5 + k))) << (8 * k);
        ok = len == static_cast<std::uint64_t>(wav.samples);
    }
    std::vector<Block*> lanes;
    for (Block* x : kids(one_top(tree2, 0x1054), 0x1052))
        if (pstr(raw_at(x, 0, "0x1052")->data, 0).first == track) lanes.push_back(x);
    // No lane of that name, or more than one, leaves rows empty, and the final test then answers
    // false.
    const std::vector<Block*> rows = lanes.size() == 1 ? kids(lanes[0], 0x1050) : std::vector<Block*>{};
    Bytes B;
    if (rows.size() == 1) B = raw_at(kids(rows[0], 0x104f).at(0), 0, "0x104f")->data;
    // The start is compared over its full 64 bits at byte 7, although add_clip accepts only starts
    // that fit in four bytes.
    return ok && rows.size() == 1 && u32(B, 2) == 0 && u64(B, 7) == static_cast<std::uint64_t>(pos);
}

// ---- the command ----------------------------------------------------------------------------------------

namespace {

const char* const USAGE =
    "addclip: puts one mono WAV file in a session's clip list and its whole-file clip on a track, by writing the file.\n"
    "\n"
    "  addclip IN.zud OUT.zud AUDIO.wav TRACK POSITION [--manifest FILE]\n"
    "\n"
    "IN must hold no audio file and no clip, and a mono audio track named TRACK. AUDIO is where\n"
    "the audio lies and will stay: the session stores that place, and the tool neither copies\n"
    "nor changes the file. POSITION is the clip's start on the track, in samples.\n"
    "\n"
    "Added: the volume 0x0f3c in 0x0f3d (with its index record), the path tree in 0x1004's\n"
    "first 0x103a, the file record 0x1003, the whole-file clip 0x2629 in 0x262a, and the clip on\n"
    "the track, a 0x1050 in the track's 0x1052; the kind list and media run of 0x2519 and the\n"
    "track's two 0x251a follow. Not written: the selection Pro Tools leaves on a placed clip.\n"
    "\n"
    "Refused (status 1, no file written): a session that holds audio, a track that is not one\n"
    "empty mono audio track, a rate that differs, a file that is not a mono 16- or 24-bit PCM or\n"
    "32-bit float WAV. From the WAV: rate, length, times, the file id (umid chunk) and the UMID\n"
    "(bext chunk); invented where the file has none, and the GUIDs and the clip's save id.\n";

}  // namespace

// log and wav are locals captured by reference, which works because the callbacks are used by the
// run call that ends this function.
int main(const std::vector<std::string>& argv, std::ostream& out) {
    Log log;
    std::optional<Wav> wav;
    tool_frame::Tool tool;
    tool.usage = USAGE;
    // The callbacks index pos[0] to pos[4] directly and depend on this number.
    tool.positionals = 5;
    tool.args_ok = [](const std::vector<std::string>& pos) { return digits(pos[4]); };
    tool.inputs = [](const std::vector<std::string>& pos) { return std::vector<std::string>{pos[2]}; };
    tool.edit = [&](tool_frame::In& in, const std::vector<std::string>& pos) {
        if (!common::is_valid_utf8(pos[3])) throw Refuse("TRACK is not valid UTF-8 text");
        // The path is known only once the arguments are parsed, hence the optional. It stays
        // filled for recheck and manifest, which dereference it.
        wav.emplace(pos[2]);
        add_clip(*in.tree, in.plain, in.raw, *wav, pos[3], position(pos[4]), log);
        // make_pair copies the list, so log.added is still there for the manifest.
        return std::make_pair(log.added, log.blocks_added);
    };
    tool.recheck = [&](const tool_frame::In&, const tool_frame::Back& back, const std::vector<std::string>& pos,
                       std::vector<tool_frame::Check>& checks) {
        bool again = false;
        // A structure that cannot be read becomes a failed check with its reason instead of
        // leaving the callback. again stays false in that case, so the summary check after it
        // fails too.
        try {
            again = check_again(*back.tree2, back.plain2, *wav, pos[3], position(pos[4]), log);
        } catch (const Refuse& e) {
            checks.emplace_back(std::string("re-read failed: ") + e.what(), false);
        } catch (const std::out_of_range& e) {
            checks.emplace_back(std::string("re-read failed: ") + e.what(), false);
        } catch (const common::Fault& e) {
            checks.emplace_back(std::string("re-read failed: ") + e.what(), false);
        }
        checks.emplace_back(cfmt("OUT, read afresh, has one %lld-sample file, one clip %s and that clip on %s at %lld",
                                 static_cast<long long>(wav->samples), tool_frame::quoted(log.clip_name).c_str(),
                                 common::repr_text(pos[3]).c_str(), static_cast<long long>(position(pos[4]))),
                            again);
        // The expected numbers follow from add_clip: the clip GUID goes into 0x2628 and into the
        // run behind it, the save id into the last run alone. Counting over the whole plain text
        // also finds a copy in an unexpected place.
        checks.emplace_back("the file GUID occurs once, the clip GUID twice, the clip's save id once",
                            common::count_of(back.plain2, log.v.file_guid) == 1 &&
                                common::count_of(back.plain2, log.v.clip_guid) == 2 &&
                                common::count_of(back.plain2, log.v.save_id) == 1);
    };
    tool.manifest = [&](const tool_frame::In& in, const tool_frame::Back& back, const std::vector<std::string>& pos) {
        std::vector<std::string> L{"sorvant spike, fourth rung: one audio file and one clip on a track, added by writing the file",
                                   "NOT opened in Pro Tools by this tool. Checked by re-parsing only.", ""};
        for (auto& l : tool_frame::source_lines(pos[0], in)) L.push_back(std::move(l));
        for (auto& l : tool_frame::written_lines(pos[1], back)) L.push_back(std::move(l));
        L.push_back("");
        L.push_back("THE AUDIO (read, not changed)");
        L.push_back("  " + wav->path);
        L.push_back(cfmt("  %lld Hz, %d bit, %d channel, %lld samples (%d length byte(s)); first sample at byte %lld; chunks: %s",
                         static_cast<long long>(wav->rate), wav->bits, wav->channels, static_cast<long long>(wav->samples), log.nb,
                         static_cast<long long>(wav->data_at), common::join(wav->chunks, " ").c_str()));
        // FILETIME values count 100-nanosecond steps from 1601; sixteen hex digits show all 64
        // bits.
        L.push_back(cfmt("  last written %016llx, created %016llx (FILETIME); volume %s, serial %s",
                         static_cast<unsigned long long>(wav->mtime), static_cast<unsigned long long>(wav->ctime),
                         tool_frame::quoted(wav->label).c_str(), hex(wav->serial).c_str()));
        L.push_back("");
        L.push_back(cfmt("ADDED: the file, its whole-file clip %s, and that clip on track %s at sample %lld", tool_frame::quoted(log.clip_name).c_str(),
                         common::repr_text(pos[3]).c_str(), static_cast<long long>(position(pos[4]))));
        for (auto& l : tool_frame::added_lines(log.added, back.place, 26)) L.push_back(std::move(l));
        L.push_back("");
        L.push_back("CHANGED IN PLACE");
        for (const auto& c : log.changed) L.push_back("  " + c);
        L.push_back("");
        L.push_back("FROM THE WAV, OR INVENTED (Pro Tools would have drawn the invented ones itself)");
        L.push_back("  file id      " + hex(log.v.file_id) + "  " + log.v.file_id_from);
        L.push_back("  UMID         " + hex(log.v.umid) + "  " + log.v.umid_from);
        L.push_back("  file GUID    " + hex(log.v.file_guid) + "  INVENTED (version 4, from a hash)");
        L.push_back("  clip GUID    " + hex(log.v.clip_guid) + "  INVENTED (version 4, from a hash)");
        L.push_back("  clip save id " + hex(log.v.save_id) +
                    "  INVENTED (IN's newest save id, counter + 1; Pro Tools re-draws it on every save)");
        L.push_back("");
        L.push_back(
            "NOT WRITTEN: the selection Pro Tools leaves on a clip it has just placed (0x2016, and byte 4 of a run of the strip's "
            "0x2015)");
        L.push_back("");
        for (auto& l : tool_frame::recomputed_lines(back, "enclose a change", "(new)")) L.push_back(std::move(l));
        return L;
    };
    return tool_frame::run(tool, argv, out);
}

}  // namespace addclip_tool
