#pragma once
// The stereo clip writer: one interleaved two-channel audio file put into a session as the
// whole-file clip pair NAME.L / NAME.R (channels 0 and 1), parts of it as pairs of part clips,
// placed at one start on the two lanes of a stereo track (or of its alternate playlist); its
// clip record operations, its lane read-back and the tool `addstereo` with its checks.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/writers/clips/addclip.hpp"
#include "sorvant/writers/clips/addclips.hpp"

namespace addstereo {

using addclips::Clip;
using addclips::PartSpec;
using common::Bytes;
using common::BytesView;
using ptxtree::Block;
using ptxtree::Tree;

// The suffixes of the clips of channel 0 and channel 1.
inline const Bytes SUFFIX[2] = {Bytes(".L"), Bytes(".R")};
inline const addclip::Widths STEREO{2};

// The stereo audio file reader: a file of two channels alone, from the disk or from the
// statement "CHANNELS,RATE,BITS,FRAMES" of a file that is not there.
addclip::Wav stereo_wav(const std::string& path);
addclip::Wav stereo_offline(const std::string& path, const std::string& spec);

// ---- clip records of one channel ------------------------------------------------------------

// The channel of its file that a clip plays (the u32 at +4 of the run after its 0x2628).
std::uint32_t channel(const Clip& c);
// Sets a fresh record, still on channel 0, to play channel n.
void set_channel(Block& blk, std::uint32_t n);
// Replaces the record's name, every byte after the old name kept.
void rename(Block& blk, BytesView name);
// A copy of a whole-file clip record with another clip GUID and per-save id.
addclip::BlockPtr regrow(const Block& blk, BytesView guid, BytesView save_id);

// ---- the clip list ----------------------------------------------------------------------------------

// The clip list as it grows: the entries in list order with the 0x262a's records.
struct Listing {
    Block* b262a = nullptr;
    std::vector<const Clip*> entries;

    // Puts a new entry, and its record just after the count run, at its place in the byte order
    // of the names; refuses a name the list holds, changing nothing. The numbers of the
    // placement rows are left to the writer.
    void insert(const Clip* c, ptxtree::Part blk);
};

// ---- the add step ---------------------------------------------------------------------------------

struct Placed {
    Bytes left;
    Bytes right;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::int64_t start = 0;
    std::uint32_t fileno = 0;
};

// What add_stereo did, for the manifest and the written-file checks; filled only when every
// step passed.
struct RunLog {
    // Whether the lines of what was added and changed are made: a run on a held session reads
    // only the blocks added.
    bool worded = true;
    std::vector<std::pair<std::string, Block*>> added;
    std::vector<std::string> changed;
    std::optional<addclip::Invented> first;  // the file import's values, when it ran
    std::uint32_t fileno = 0;
    std::vector<Clip> new_clips;
    std::vector<Placed> placed;
    std::vector<Bytes> listing;
    Bytes left_guid;
    long blocks_added = 0;
};

// Puts the stereo file and the requested parts into the clip list and onto the two lanes of
// the track (or of its alternate playlist), editing the tree in place. A refusal may leave
// the tree partly edited: the caller then writes nothing. With kept, the read of the tree the
// caller made for the run (kept up to date here), as the mono clip writer's runs keep it.
void add_stereo(Tree& tree, BytesView plain, const common::DigestOf& raw_in, const addclip::Wav& wav, BytesView track,
                const std::vector<PartSpec>& parts, const addclips::Registries& reg, bool autoclip, RunLog& log,
                const std::optional<Bytes>& playlist = std::nullopt, addclips::Kept* kept = nullptr);

// ---- read-back ------------------------------------------------------------------------------------

struct BackClip {
    Bytes name;
    addclips::Wide offset = 0;
    addclips::Wide length = 0;
    std::uint32_t fileno = 0;
    std::uint32_t channel = 0;
};
struct BackRow {
    Bytes name;
    addclips::Wide offset = 0;
    addclips::Wide length = 0;
    std::uint64_t start = 0;
    std::uint32_t fileno = 0;
    std::uint32_t channel = 0;
};
// The rows of every lane named track, lane by lane in the order of the 0x1054, each with the
// clip it names; and the whole clip list. Refuse, std::out_of_range or common::Fault on a form
// it cannot read.
std::pair<std::vector<std::vector<BackRow>>, std::vector<BackClip>> read_back(const Tree& tree2, BytesView track);

// ---- the tool ------------------------------------------------------------------------------------

// addstereo IN.zud OUT.zud AUDIO.wav TRACK PART [PART ...] [--auto] [--manifest FILE]
// [--playlist NAME] [--offline CHANNELS,RATE,BITS,FRAMES]. Returns 0 (written and checked),
// 1 (refused or a check failed) or 2 (usage, or OUT or FILE is IN).
int main(const std::vector<std::string>& argv);
// The tool's run on a session held in memory, as the writer pipeline makes it: the same words
// (IN, OUT and the manifest name no file here), the clips added to the held tree and the
// session rewritten, then the checks on the written session. A refusal or a failed check
// raises Refuse; the session is then not to be used again.
void run_held(const std::vector<std::string>& argv, ptxtree::Held& s);
// The same for one of the runs of a conversion, what they keep passed from run to run.
void run_held(const std::vector<std::string>& argv, ptxtree::Held& s, addclips::Kept& kept);

}  // namespace addstereo
