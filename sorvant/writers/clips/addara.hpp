#pragma once
// The Melodyne (ARA) writer: REAPER's ARA archive taken out of its "GNBKVAi" container, parsed
// into its classes, head and object frames and packed again; the persistent ids of its audio
// sources and modifications renamed; the taught Melodyne records decoded; the clip records of a
// session found by name and those that carry Melodyne read back; and the session step that
// writes the renamed archive into "ARA Data/Melodyne" and ties the session, its clips and their
// tracks to it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/session/templatelib.hpp"

namespace addara {

using blocks::Refuse;
using common::Bytes;
using common::BytesView;

// ---- the archive and its container -------------------------------------------------------------

// The archive inside a container as REAPER stores it; refuses a container that does not begin
// "GNBKVAi" or is shorter than its 20-byte header, and fails on a stream that does not inflate.
Bytes arc_open(BytesView blob);
// The archive in a container: "GNBKVAi", 0, u32 6, u32 1, the stream's length, the stream
// deflated at level 9.
Bytes arc_wrap(BytesView u);

// A reader over an archive's bytes. u32 and u8 fail, leaving i as it was, when too few bytes
// remain; raw(n) returns what there is of the n bytes and moves i on by n in every case.
class R {
public:
    explicit R(BytesView u, std::size_t i = 0) : u(u), i(i) {}
    std::uint32_t u32();
    std::uint8_t u8();
    Bytes raw(std::size_t n);
    BytesView u;
    std::size_t i;
};

// One object frame: its number, its class number, its fixed and its variable part.
struct Obj {
    std::uint32_t number = 0;
    std::uint32_t cls = 0;
    Bytes fixed, var;
    bool operator==(const Obj&) const = default;
};
struct Archive {
    std::vector<std::string> classes;  // class names, one character per byte
    Bytes head;                        // every byte before the first object frame
    std::vector<Obj> objs;             // the frames in stream order
};
// Refuses "REAPER's ARA archive does not parse to its end" unless the last frame ends the bytes.
Archive arc_parse(BytesView u);
// The head, then every object framed again: the archive's bytes.
Bytes arc_build(const Archive& a);

// ---- persistent-id renaming --------------------------------------------------------------------

// Old id text to new, in the caller's order; the keys are distinct.
using IdMap = std::vector<std::pair<Bytes, Bytes>>;
// ((kind "src" or "mod", old id text), string objects renamed under it), in map order.
using IdHits = std::vector<std::pair<std::pair<std::string, Bytes>, int>>;
struct Renamed {
    Bytes archive;
    IdHits hits;
};
// Each MUAraAudioSource record's own id string renamed by src_map, then each
// MUAraAudioModification record's by mod_map.
Renamed arc_rename_ids(BytesView u, const IdMap& src_map, const IdMap& mod_map);
// Every well-formed GNString whose text is a key of mapping renamed; (key, count) in map order.
std::pair<Bytes, std::vector<std::pair<Bytes, int>>> arc_rename(BytesView u, const IdMap& mapping);

// ---- templates, clip records and read-back -----------------------------------------------------

using BlockPtr = std::unique_ptr<ptxtree::Block>;

// The block a template item holds, a fresh copy at each call; refuses "the Melodyne template's
// 0x%04x is damaged" unless the bytes have the item's count and digest.
BlockPtr template_(const templatelib::TemplateItem& item);
// The u32 length of b, then b.
Bytes pstr(BytesView b);
// The clip records (0x2629) named `name` (UTF-8 bytes), in file order.
std::vector<ptxtree::Block*> clip_named(const ptxtree::Tree& tree, BytesView name);

// One clip that carries Melodyne edits: its track's and its own name in the session, the
// archive's ids of its modification (the take) and its source, and 1 or 2 channels.
struct Item {
    std::string track, clip, take, source;
    int channels = 1;
    std::string where;  // carried for the report
};
// (side, record name): ("", clip) for a mono item; ("L", clip.L) and ("R", clip.R) for a stereo one.
std::vector<std::pair<std::string, std::string>> channel_clips(const Item& it);
// (clip name, modification id as 32 hex digits) of every clip record that carries Melodyne, in
// file order, from the session's stored bytes.
std::vector<std::pair<std::string, std::string>> read(BytesView raw);
// Refuses "the written session, read back, does not hold Melodyne on the clips %s" unless the
// records of `raw` that carry Melodyne are exactly the items' records.
void read_back(BytesView raw, const std::vector<Item>& items);

// ---- the session step --------------------------------------------------------------------------

// n random bytes; the step draws its version-4 UUIDs from one.
using RandomBytes = std::function<Bytes(std::size_t)>;
// The system's randomness.
Bytes system_random(std::size_t n);
// A version-4 UUID in canonical lower-case text from the source; one whose 16 bytes hold 0x5a
// is drawn again, so that no id can pass for a block's start.
std::string uuid4(const RandomBytes& random);
// The 16 bytes of a UUID text.
Bytes uuid_bytes(const std::string& text);

struct Result {
    Bytes bytes;
    std::vector<std::string> log;
};
// The session (stored bytes) holds the one top-level Melodyne list (0x4820) that the step
// writes its chain record under.
bool holds_ara_list(BytesView raw);
// The session (stored bytes) with the items' Melodyne edits: the renamed archive written under
// every name the session gives it into outdir/"ARA Data"/"Melodyne" (before any record is
// edited), the chain record, the type entries, the clip records and their tracks.
Result add_ara(BytesView raw, BytesView archive, const std::vector<Item>& items, const std::string& outdir,
               const RandomBytes& random = system_random);

}  // namespace addara
