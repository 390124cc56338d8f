#pragma once
// One conversion's own state, made fresh for each and passed along with its plan: the options
// given, the tables the environment chose as it began, where it prints, what its readers have
// learnt of the files and plug-ins, and the steps a test may put its own in place of.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/room.hpp"
#include "sorvant/files/decode.hpp"
#include "sorvant/plugins/identity/predguess.hpp"
#include "sorvant/plugins/identity/predident.hpp"
#include "sorvant/plugins/identity/ptcache.hpp"
#include "sorvant/plugins/laneids.hpp"
#include "sorvant/plugins/reaeq2eq3.hpp"
#include "sorvant/project/sorvant_identity.hpp"
#include "sorvant/project/sorvant_options.hpp"
#include "sorvant/project/sorvant_tables.hpp"
#include "sorvant/project/sorvant_wavinfo.hpp"

namespace filecopy {
class Ahead;
}
namespace addinsert {
struct Want;
}

namespace sorvant {

class Plan;
struct Converted;
class Sink;
struct Teachers;
struct PredRecipes;
struct ListdocTable;
struct MasterServices;
struct MmTrimTemplate;
struct MonoSibling;

using PlanPtr = std::shared_ptr<Plan>;
// The audio stage's work in samples, a sample converted to another rate weighing as several
// copied: what the files before this one took, and what all of them take.
struct StageWork {
    long long done = 0;
    long long total = 0;
};
using ProgressFn = std::function<void(int stage, std::string_view word, std::optional<long long> i,
                                      std::optional<long long> n, std::optional<StageWork> work)>;
using ConvertFn = std::function<Converted(const PlanPtr& plan, const std::string& tmpl, const std::string& outdir,
                                          const std::string& name, const std::string& work)>;
using CheckTextFn = std::function<std::string(const PlanPtr& plan, const std::string& rpp, const std::string& tmpl)>;

// The replaceable entry points, read at each call.
struct EntryPoints {
    ProgressFn progress;
    ConvertFn convert;
    CheckTextFn check_text;
};

// What the rate converter answers for one file.
struct RateConverted {
    std::int64_t frames = 0;
    std::int64_t src_rate = 0;
};
// Writes the source again at the rate into the destination, in its own kind and format.
using RateConvertFn = std::function<RateConverted(const std::string& src, const std::string& dst, std::int64_t rate)>;
// The copy behind a stand-in that the pipeline's thread makes of each large file, in order.
using AheadCopyFn = std::function<void(filecopy::Ahead&)>;
// The insert tool step the pipeline runs: session bytes, the wanted inserts and the session
// folder to (new bytes, log lines).
using InsertToolFn = std::function<std::pair<common::Bytes, std::vector<std::string>>(
    common::BytesView, const std::vector<addinsert::Want>&, const std::string&)>;
// n random bytes.
using RandomBytesFn = std::function<common::Bytes(std::size_t n)>;
// A tool's command-line entry: the argument vector, the tool's name first; its status.
using ToolMain = std::function<int(const std::vector<std::string>&)>;


// The WAV copies decoded of compressed sources, by the source's path, kind, size and time of
// change; the folders that hold them are removed with the run.
struct Decodes {
    struct Key {
        std::string path, kind;
        std::uint64_t size;
        long long mtime;
        auto operator<=>(const Key&) const = default;
    };
    struct Entry {
        std::string copy;
        std::uint64_t size;
        long long mtime;
        int channels;
        long long rate;
        long long lead;
    };
    std::map<Key, Entry> copies;
    std::vector<std::string> folders;

    Decodes() = default;
    Decodes(const Decodes&) = delete;
    Decodes& operator=(const Decodes&) = delete;
    ~Decodes();
};

struct Run {
    // The converter's own steps in place, printing on the process's standard output and error.
    Run();
    // The steps hold the run they print through: a run is not copied.
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // ---- the options of the command line ----
    Options options = Options::from_words({});
    // Whether the switch leaves its rule on in this run (Options::switch_on).
    bool on(const char* name) const { return options.switch_on(name); }
    bool off(const char* name) const { return !options.switch_on(name); }

    // ---- the tables chosen from the environment as the run begins ----
    Tables tables = Tables::from_environment();

    // ---- where the run prints ----
    // Standard output and standard error; none: the process's own (sorvant_output.hpp).
    Sink* out = nullptr;
    Sink* err = nullptr;

    // ---- what the readers have learnt ----
    laneids::PtControls ptcontrols;     // Pro Tools' own control lists
    decode::MovieRecords movies;        // what each movie's decode or copy found
    mfdecode::Decoder movie_decoder;    // the decoder of movies' sound: the system's unless a test gives one
    ptcache::PluginList plugin_list;    // Pro Tools' plug-in list of this computer, guessed types added
    predident::KeptIndex plugin_index;  // the list's index
    predguess::KeptVendors vendors;     // the list's makers by vendor
    // REAPER's parameter names, read on first use.
    std::optional<ParamNames> param_names;
    // The facts of the audio files read, by path, size and time of change.
    WavCache wav_facts;
    Decodes decodes;
    // The plug-in identities guessed.
    GuessedIdentities guessed;
    // The EQ3s taken back from harlune's ReaEQs.
    reaeq2eq3::Refits eq3_refits;
    // The teacher library of tables.teachers_file, read on first use (teachers(Run&)), and why
    // it cannot be used (it is then empty).
    std::shared_ptr<const Teachers> teachers;
    std::string teachers_fault;
    // The tables read off the library the taught states read, on first use.
    std::shared_ptr<PredRecipes> pred_table;
    std::shared_ptr<const ListdocTable> listdoc_table;
    // CLAP id to (maker code, product code), read on first use.
    std::optional<std::map<std::string, std::pair<std::string, std::string>>> clap_table;
    // The report's lines on the data files beside the program, and where the plug-in type
    // table's line goes among them; worked out on first use.
    std::optional<std::vector<std::string>> data_lines;
    std::size_t data_table_at = 0;

    // ---- the steps a test may replace ----
    // The entry points: progress, the pipeline, the check text. The pipeline and the check
    // text left empty are the converter's own (entry(Run&) in sorvant_convert.hpp).
    EntryPoints entry;
    // The literal step discipline: every step of the session writer takes the step file the one
    // before wrote and writes its own (the track adder's too, track by track). Off, the steps
    // hand one session on in memory and files are written only where they must exist: for a
    // session tool that is not run in memory, and for the session itself. Both give the same
    // session, report and account. Read when a Pipeline is made.
    bool literal_steps = false;
    // The converter's rate conversion; empty in a build without one.
    RateConvertFn rate_converter;
    // The copy behind each stand-in.
    AheadCopyFn ahead_copy;
    // The insert tool step.
    InsertToolFn insert_tool;
    // The session tools' entries by name; a name left out is given the converter's own
    // (tool_entries(Run&) in sorvant_tools.hpp).
    std::map<std::string, ToolMain> tools;
    // The source of the bytes the Melodyne step draws its ids from.
    RandomBytesFn ara_uuids;
    // The teacher library the taught states and the master planner read in place of teachers
    // (set before the tables read off it are made); none: teachers.
    std::shared_ptr<const Teachers> library_given;
    // The multi-mono Trim template in place of the build's own; mm_none: none at all, as a
    // build without the template.
    std::shared_ptr<const MmTrimTemplate> mm_given;
    bool mm_none = false;
    // The lookup of a maker's mono build of a stereo plug-in; empty: Pro Tools' plug-in list.
    std::function<std::optional<MonoSibling>(const std::string&, const std::string&)> mono_sibling_lookup;
    // The services the master planner hands plug-ins to; none: the plan's own.
    std::shared_ptr<const MasterServices> master_services;

    // ---- the memory its session steps hand on ----
    // The chunks of the session trees' arenas, kept from step to step while the writer runs.
    std::shared_ptr<ptxtree::Room> room = std::make_shared<ptxtree::Room>();

    // ---- what the run has made ----
    // The session folder: made by this run and not removed again.
    bool session_made = false;
    // The folder the session is built in, under a temporary name beside the session folder,
    // while it is not yet whole (empty when none is); it takes the session folder's name at the
    // end, by the converter's own command line or, where place_session is off, by its caller,
    // which writes its report into it first.
    std::string session_built;
    bool place_session = true;
    // The session folder the session names as its own while it is built elsewhere.
    std::string session_home;
    // A path in the folder the session is built in, as it will be once that folder has its name.
    std::string placed(const std::string& path) const {
        if (session_built.empty() || session_home.empty() || path.compare(0, session_built.size(), session_built) != 0 ||
            (path.size() > session_built.size() && path[session_built.size()] != '/'))
            return path;
        return session_home + path.substr(session_built.size());
    }
    // A sentence with each path in the folder the session is built in named as placed() names it.
    std::string placed_text(const std::string& text) const;
};
using RunPtr = std::shared_ptr<Run>;

// A run with no options given, its tables chosen from the environment as it is now.
RunPtr new_run();

// The module's own progress line on the run's output, written only when the run's options
// hold --progress.
// A stage's work, when given with a total above 0, follows the count as " work=DONE/TOTAL".
void progress(const Run& run, int stage, std::string_view word, std::optional<long long> i = std::nullopt,
              std::optional<long long> n = std::nullopt, std::optional<StageWork> work = std::nullopt);
std::string progress_text(int stage, std::string_view word, std::optional<long long> i, std::optional<long long> n,
                          std::optional<StageWork> work = std::nullopt);

}  // namespace sorvant
