#pragma once
// The fade writer, on the fade records of the session's fade list (0x2630 > 0x262f): the FADE
// and SHAPE argument grammar, the reader of a track's lane rows, the writer that puts fades and
// crossfades on a track's clips, and the tool `addfades` with its written-file checks.
#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/writers/clips/addclips.hpp"
#include "sorvant/writers/clips/faderecord.hpp"

namespace addfades {

using common::Bytes;
using common::BytesView;
using ptxtree::Block;
using ptxtree::Raw;
using ptxtree::Tree;

// Fade words and kinds (3 fade in, 2 fade out, 1 crossfade), slope words and slopes
// (1 equal power, 2 equal gain).
extern const std::map<std::string, int, std::less<>> KIND;
extern const std::map<int, std::string> KIND_NAME;
extern const std::map<std::string, int> SLOPE;
extern const std::map<int, std::string> SLOPE_NAME;

// ---- the argument grammar -------------------------------------------------------------------

// One fade asked for: anchor is the place of its row (the clip's start, the clip's end or the
// splice), pre the samples of it before the anchor, total its length.
struct Fade {
    int kind = 0;
    std::int64_t anchor = 0;
    std::int64_t pre = 0;
    std::int64_t total = 0;
    int slope = 1;
    Shape out{0, 0};
    Shape in{0, 0};
    bool operator==(const Fade&) const = default;
};
struct ShapeSpec {
    int slope = 1;
    Shape out{0, 0};
    Shape in{0, 0};
    bool operator==(const ShapeSpec&) const = default;
};
// in@START+LENGTH[:SHAPE], out@END-LENGTH[:SHAPE], x@SPLICE-PRE+POST[:SHAPE]; refuses.
Fade parse_fade(const std::string& s);
// SLOPE[,OUT[,IN]], each field TYPE.VALUE or s; refuses.
ShapeSpec parse_shape(const std::string& s);

// ---- the lane rows ----------------------------------------------------------------------------

inline const Bytes CLIP_TAIL("\x00\x01\x01", 3);
inline const Bytes FADE_TAIL("\x01\x01\x01", 3);

struct Row {
    Block* blk = nullptr;
    int what = 0;  // 3 a clip row, 1 a fade row
    std::uint32_t num = 0;
    std::int64_t pos = 0;
    const addclips::Clip* clip = nullptr;  // a clip row's clip
    std::optional<Record> fade;            // a fade row's record
    bool fresh = false;                    // put in by this run
};
// The entries of the fade list in order, each decoded or none.
using FadeList = std::vector<std::optional<Record>>;

// The rows of one lane of the track, each with its clip or fade; refuses any other lane form.
std::vector<Row> read_lane(const Block& lane, BytesView track, const std::vector<addclips::Clip>& clips, const FadeList& flist);
// How long a clip is on the track: the span of its stretch map, else its length.
std::int64_t shown(const addclips::Clip& c);
// The length in samples of each file of the file list, in its order.
std::vector<std::uint64_t> file_lengths(const Tree& tree);

// ---- the writer ---------------------------------------------------------------------------------

struct Said {
    int lane = 0;
    Fade fade;
    std::uint32_t number = 0;
};
struct Log {
    bool texts = true;  // the labels of what was added and the lines of what changed, else left empty
    std::vector<std::pair<std::string, Block*>> added;
    std::vector<std::string> changed;
    std::vector<Said> said;
    int lanes = 0;
    int blocks_added = 0;
};
// Puts the fades on the clips of the track (its stored name) in every lane of it: one record
// in the fade list and one row beside its clip's row for each fade and lane. Refuses what it
// was not taught; a refusal may leave the tree partly edited, and the caller drops it.
void add_fades(Tree& tree, BytesView track, const std::vector<Fade>& fades, Log& log);
// What the writer reads of a session before it edits one track: the fade list and its records,
// the clips, the files' lengths and the lanes by name. Read once, it serves one track after
// another on the same tree, kept up to date by each.
struct Index {
    explicit Index(Tree& tree);
    Tree* tree = nullptr;  // whose arena the new records and rows are made in
    Block* list = nullptr;
    Raw* count = nullptr;
    FadeList flist;
    std::vector<addclips::Clip> clips;
    std::vector<std::uint64_t> flen;
    std::unordered_map<Bytes, std::vector<Block*>> lanes;  // each name's lanes in file order
    // The last record written of each kind (in slot kind % 4), with the fade it was written for:
    // the next fade of that kind alike in slope, lengths and shapes takes its bytes, neither
    // written nor read back again. Most fades of a session are alike.
    struct Made {
        Fade fade;
        RecordBytes body{};
        std::size_t size = 0;
        Record back;
    };
    std::array<std::optional<Made>, 4> made;
};
void add_fades(Index& ix, BytesView track, const std::vector<Fade>& fades, Log& log);

// ---- the tool -------------------------------------------------------------------------------------

// addfades IN.zud OUT.zud TRACK FADE [FADE ...] [--manifest FILE]: 0 written and every check
// passed, 1 refused or a check failed (no OUT), 2 the usage or a clash of files.
int main(const std::vector<std::string>& argv);
// The tool's edit and checks on a session held in memory (argv as main's), the session settled
// in place; Refuse where main would refuse or a check fails.
void run_held(const std::vector<std::string>& argv, ptxtree::Held& s);
// Many runs (argv each as main's) on the held session in turn, written and checked once: the
// same session as the runs one by one.
void run_held(std::vector<std::vector<std::string>> runs, ptxtree::Held& s);
// One run's track (its name as TRACK) and its fades, read.
struct Asked {
    std::string track;
    std::vector<Fade> fades;
};
// The same for runs whose FADEs are read already.
void run_held(std::vector<Asked> runs, ptxtree::Held& s);
// The FADE `text` read, given the parts it was made of: WORD (in, out or x), the PLACE and its
// lengths (LENGTH for in and out, PRE and POST for x) and its SHAPE read as `shape`. Where every
// number is from 0 to 10^18 the parts are the fade; else the text is read, and refused as
// parse_fade refuses it.
Fade fade_from(const std::string& text, std::string_view word, std::int64_t place, std::int64_t a, std::int64_t b,
               const ShapeSpec& shape);
// The same, printing to out; `written` (tests only) sees OUT's bytes on disk before they are
// read back.
int run(const std::vector<std::string>& argv, std::ostream& out,
        const std::function<void(const std::string&)>& written = nullptr);

}  // namespace addfades
