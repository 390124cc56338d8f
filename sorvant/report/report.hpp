#pragma once
// The customer report of a conversion or a check, and the details file beside it: the
// header facts, the Pro Tools tracks made of each REAPER track, every plug-in instance of
// the project held against what the converter says of it, the toggle paragraphs, and the
// writer of both files.
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "common/ordered_map.hpp"
#include "common/text_blocks.hpp"
#include "sorvant/pipeline/sorvant_written.hpp"
#include "sorvant/project/sorvant.hpp"

namespace report {

// The counts the front end puts on its summary line.
struct Counts {
    int tracks = 0;
    int fx = 0;
    int written = 0;
    int needs_look = 0;
    long long clips = 0;
    long long notes = 0;
};

// ---- Track forms ----

// The Pro Tools tracks made of one REAPER track.
struct TrackForm {
    std::vector<std::string> words;
    long long clips = 0;
    long long notes = 0;
    int tracks = 0;
};

// Project track number to the tracks made of it, in the order the numbers first got a track.
// Clips count only where the session writer of this build writes them (as written gives them,
// where it still holds for the plan).
common::OrderedMap<int, TrackForm> track_forms(const sorvant::Plan& plan, const sorvant::WrittenClipsPtr& written = {});
// "stereo audio + 2 layers + aux".
std::string form_words(const std::vector<std::string>& words);


// ---- Header facts ----

// A file extension (lower case, with its dot) to its audio kind.
const std::vector<std::pair<std::string, std::string>>& AUDIO_EXT();

struct TcLabel {
    std::string label;
    int nominal = 30;
    bool drop = false;
};
// A timecode rate key ("2997drop") to its label, frames in a timecode second and drop flag.
const std::map<std::string, TcLabel>& TC_LABEL();

// The product's public version from the "VERSION" file beside the program, or in the
// folder above it; empty when neither can be read or one that is not UTF-8 is met.
std::string public_version();
// The same over the given candidate files, tried in order; the first that opens ends the
// search. fault, where given, receives why a file that opened could not be used.
std::string public_version(const std::vector<std::string>& candidates, std::string* fault = nullptr);
// "1.0.0-beta.1" as people read it: "1.0 beta 1".
std::string version_for_people(std::string_view text);
// The candidates public_version() tries: beside the running program, then one folder up.
std::vector<std::string> version_candidates();

// Frames as they pass, as timecode text; drop-frame numbering where drop is set.
std::string tc_string(long long frames, int nominal, bool drop);
// The kinds of audio file the project's items play, as one phrase ("WAV and MP3").
std::string audio_kinds(const sorvant::Node& root);

// ---- Project plug-in chains ----

// The six plug-in tags of a REAPER chain.
const std::vector<std::string>& FX_TAGS();

struct FxPair {
    std::string label;
    std::string kind;  // "track", "container" or "take"
};
struct ChainEntry {
    int n = 0;  // 0 for the master
    std::string where;
    std::string name;
    std::vector<FxPair> fx;
};
struct Chains {
    sorvant::NodePtr root;
    std::vector<ChainEntry> chains;  // project tracks in order, the master last
};
// Reads the project file again and lists every plug-in instance as REAPER shows it.
Chains project_chains(const std::string& src);
Chains project_chains_of(const sorvant::NodePtr& root);
// The little of the project the report reads, in a tree of the same form: the sample rate, each
// track's name, its plug-ins (its chain's, its containers' and its takes') and a file of each kind
// of audio it plays, and the master's plug-ins. The report of it is the report of the project.
sorvant::NodePtr report_root(const sorvant::Node& root);

// ---- Plug-in outcomes and the ledger ----

// A plug-in's label shortened to the name people know it by.
std::string plain_fx(std::string_view label);

struct FxLine {
    std::string where;
    std::string text;
    std::optional<std::size_t> index;  // in not_written; none for a note
};
std::vector<FxLine> fx_lines(const sorvant::Plan& plan);

struct Written {
    std::string shown;
    bool bypassed = false;
    bool inactive = false;
};
struct Outcomes {
    std::vector<Written> written;
    std::vector<std::string> place;
    std::vector<std::pair<std::string, std::size_t>> dropped;
    // Why a placeholder was not made for each of the last ones dropped, with its line's index.
    std::vector<std::pair<std::string, std::size_t>> unplaced;
    int pred = 0;
    int pred_open = 0;
    long long autopts = 0;
    std::vector<std::string> parts;
};
Outcomes outcomes_for(const std::vector<FxLine>& lines, std::string_view where, std::string_view label);

struct Entry {
    int slot = 0;
    std::string label;
    std::string name;
    std::string kind;
    std::string mark;  // "settings", "predict", "inactive", "dropped" or "unknown"
    std::string why;
    std::optional<std::string> shown;
    bool take = false;
    bool bypass = false;
    bool inactive = false;
    bool opened = false;
    std::optional<std::size_t> nw;
    long long autopts = 0;
    int parts = 0;
};
struct LedgerRow {
    int n = 0;
    std::string name;
    std::vector<Entry> entries;
};
// Every plug-in instance of the chains with what the plan says of it; used receives the
// not-written lines the entries already tell.
std::vector<LedgerRow> ledger(const sorvant::Plan& plan, const std::vector<ChainEntry>& chains,
                              std::set<std::size_t>& used);

// ---- Customer toggle lines ----

// One paragraph for every toggle that is on and every colour scheme but the project's own.
std::vector<std::string> toggle_lines(const sorvant::Plan& plan, const std::vector<LedgerRow>& led);

// ---- The report ----

inline constexpr const char* SUPPORT = "support@quorvel.app";

// The text with its control characters (line ends, tabs and the like) written as
// backslash escapes, so that a name cannot break a line or begin one of its own; a byte
// that is not UTF-8 becomes the replacement character.
std::string shown(std::string_view text);
// The same appended to out.
void append_shown(std::string& out, std::string_view text);

// The data files beside the program that cannot be used, one line each saying which and
// why; such a file is treated as absent. Worked out at the run's first call, kept in the run.
const std::vector<std::string>& shipped_data_lines(sorvant::Run& run);
// The same with the run's plug-in type table among them.
std::vector<std::string> data_file_lines(sorvant::Run& run);

// The report and the details file, each being written on a thread of its own. finish() waits
// for them, raises their fault and puts them in place, the report first; let go unfinished,
// they leave nothing behind.
class Details {
public:
    Details();
    ~Details();
    Details(const Details&) = delete;
    Details& operator=(const Details&) = delete;
    // Starts the file at path: the head lines, then own_text's account, of which the blocks
    // marked shown are shown already. own_text stays as it is until the file is finished or let go.
    void start(std::vector<std::string> head, const std::string& path, const common::TextBlocks& own_text);
    // Starts writing the report's text to path, to be placed before the details.
    void report(const std::string& path, std::string text);
    // Places the report, then the details; a fault of the report's comes first, and leaves no details.
    void finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Writes the report to path and, where details_path is given, the details file made of
// own_text; the lines of the blocks of own_text marked shown are shown already. Errors of making
// or writing either file reach the caller. The details are written while the report is made and
// placed once the report is; where pending is given both files are left in it being written, for
// the caller to finish.
Counts write_report(const std::string& path, const std::optional<std::string>& details_path, const std::string& src,
                    const std::string& out_line, const sorvant::Plan& plan, const common::TextBlocks& own_text,
                    bool check, bool copy_off, const std::vector<std::string>& media_notes,
                    const sorvant::WrittenClipsPtr& written = {}, Details* pending = nullptr);

}  // namespace report
