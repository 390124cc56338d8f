#pragma once
// The template track: the mono template, the real-session reader `Real` and the rewrite of the
// mono template into a new track; the template library it builds on, for its users.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/blocks.hpp"
#include "container/blocks_session.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/session/templatelib.hpp"

namespace addtrack2 {

using common::Bytes;
using common::BytesView;
using ptxtree::Block;
using ptxtree::Part;
using ptxtree::Parts;
using ptxtree::Raw;
using ptxtree::Tree;

// The template library (sorvant/session/templatelib.hpp).
using templatelib::Sets251a;
using templatelib::read_251a_sets;
using templatelib::BlockPtr;
using templatelib::Blocks;
using templatelib::NEW_ID;
using templatelib::KINDS;
using templatelib::emit;
using templatelib::flat;
using templatelib::flat_holds;
using templatelib::mklist;
using templatelib::strlist;
using templatelib::parse_bytes;
using templatelib::TemplateItem;
using templatelib::TemplateData;
using templatelib::inflate_zlib;
using templatelib::unpack;
using templatelib::checked_template;
using templatelib::decode_blocks;
using templatelib::StripFields;
using templatelib::strip_fields;
using templatelib::flags_of;
using templatelib::Counters;
using templatelib::find_counters;
using templatelib::Groups;
using templatelib::read_202b;
using templatelib::read_paths;
using templatelib::session_folder;
using templatelib::new_ids2;

using blocks::EMPTY_1052_TAIL;
using blocks::PATH_TAIL;
using blocks::SLOTS;

// The mono template data (module addtrack_template).
const TemplateData& TPL();

// The name-list entry and the seven blocks of one empty mono audio track.
struct Empty {
    Bytes entry;
    Blocks blocks;
    std::string what;
    Bytes name;
    Bytes tid;
    Empty(Bytes entry, Blocks blocks, std::string what);
};
// The mono template decoded and checked afresh.
Empty template_();

// ---- the real-session reader ----------------------------------------------------------------------

struct RealTrack {
    unsigned kind = 0;
    Bytes name;
    Bytes six;
    Bytes id;
    unsigned shown = 0;
    Bytes entry;
};
struct RealAudio {
    int i = 0;
    Raw* mid = nullptr;
    std::uint32_t main = 0;
    std::vector<std::uint32_t> ords;
    Raw* f1 = nullptr;
    Raw* f2 = nullptr;
};
struct Playlist {
    Bytes name;
    std::size_t q = 0;
    unsigned nch = 0;
    unsigned first = 0;
    Bytes id;
    bool loose = false;
};

// A real session (audio, instrument, aux and master tracks) read strictly by structure.
class Real : public blocks::TrackBlocks {
public:
    Real(const Tree& tree, BytesView plain);

    const Tree& tree;
    BytesView plain;  // the caller keeps the bytes alive while the reader is used
    Block* b2519 = nullptr;
    std::size_t count_at = 0;
    std::vector<RealTrack> tracks;
    unsigned shown = 0;
    int n = 0;
    std::vector<Block*> strips;
    std::vector<RealAudio> audio;
    std::vector<Counters> counters;
    std::size_t flagged = 0;  // index into audio
    std::vector<std::uint32_t> objnums;
    Block* b1015 = nullptr;
    Raw* c1015 = nullptr;
    std::vector<Block*> k1014;
    std::vector<Playlist> a1014;
    unsigned channels = 0;
    std::size_t ins = 0;
    unsigned new_ch = 0;
    Block* b1054 = nullptr;
    Raw* c1054 = nullptr;
    std::vector<Block*> k1052;
    std::vector<Bytes> other_groups;
    std::vector<unsigned> order2589;
    std::vector<blocks::MonoInput> inputs;
    std::map<Bytes, Bytes> paths;
    std::vector<Bytes> folder;

private:
    void read_2519();
    void read_2624();
    void read_1015();
    void read_1054();
    void read_2107();
    void read_258a();
};

// ---- the template track rewrite -------------------------------------------------------------------

// The name, ids, numbers and places of a new track.
struct TrackIds {
    Bytes name;
    Bytes tid;
    Bytes cid;
    unsigned shown = 0;
    unsigned ch = 0;
    std::uint32_t ord = 0;
    std::uint32_t idx210 = 0;
    unsigned n = 0;
};

// The new mono track's values.
struct RealValues : TrackIds {
    Bytes path_name;
    Bytes path_id;
    unsigned path_chan = 0;
    std::vector<std::uint32_t> counters;
    std::vector<Bytes> guids;
    std::vector<Bytes> folder;
};
struct Rewritten {
    Bytes entry;
    Blocks blocks;
    StripFields places;
};
// The entry and seven blocks of a new empty mono track from E, every per-track field from V.
Rewritten rewrite(const Empty& E, const RealValues& V);

}  // namespace addtrack2
