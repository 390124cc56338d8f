/*
 * Runs one command line from its words to its exit code: the arguments are read, an empty session
 * and a sample rate are chosen, the project is planned, and the plan goes to the run's entry for a
 * check text or a conversion. What can be refused from the plan alone is refused before a folder
 * is made. A session is built under a temporary name recorded in the Run, and moves to the folder
 * asked for only once the account has been written. The Run's record of that temporary folder is
 * what the clean-up goes by, so it is set as soon as the folder is made and cleared once the
 * folder is removed or in place.
 */
#include "sorvant/front/sorvant_driver.hpp"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <locale.h>
#include <sys/stat.h>
#include <system_error>
#include <typeinfo>
#include <unistd.h>

#include "common/small_pool.hpp"
#include "common/exe_folder.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "common/text_literals.hpp"
#include "common/unicode_text.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/pipeline/sorvant_check.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/pipeline/sorvant_written.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/report/report.hpp"
#include "sorvant/report/sorvant_account.hpp"
#include "sorvant/writers/midi/addmidi.hpp"
#include "sorvant/files/workdirs.hpp"

namespace fs = std::filesystem;

namespace sorvant {

using common::cfmt;
using common::repr_text;

namespace {

// The most tracks a session holds.
constexpr std::size_t MAX_SESSION_TRACKS = 255;

// The tracks the plan makes in any case: those of the audio, MIDI, aux and VCA tracks, each
// wide track with its returns, the two aux tracks of each balance build, the master fader and
// the video tracks.
std::size_t planned_tracks(const Plan& plan) {
    // A balance build adds its two aux tracks to the track already counted, and a wide track
    // counts itself and its returns. With 200 audio tracks, 10 of them balance builds, one wide
    // track of 3 returns and a master, the sum is 200 + 4 + 20 + 1 = 225 before the video tracks.
    std::size_t n = plan.tracks.size() + plan.midi_tracks.size() + plan.auxes.size() + plan.vcas.size();
    for (const auto& w : plan.wides) n += 1 + w.returns.size();
    for (const auto& t : plan.tracks) n += t.balsplit ? 2 : 0;
    if (plan.master) ++n;
    return n + video_tracks(plan);
}

// The base name without its last extension; leading dots are no extension.
std::string stem_of(const std::string& path) {
    // A path without a slash is taken whole; one that ends in a slash gives an empty name, which
    // main() refuses.
    std::string b = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    std::size_t lead = 0;
    while (lead < b.size() && b[lead] == '.') ++lead;
    std::size_t dot = b.rfind('.');
    // "song.v2.rpp" gives "song.v2". For ".rpp" the only dot is at 0 and lead is 1, so the name
    // stays whole instead of becoming empty.
    if (dot != std::string::npos && dot >= lead) return b.substr(0, dot);
    return b;
}

// lstat does not follow a link, so a dangling link counts as existing and its name as taken. A
// failed call of whatever kind reads as absent.
bool lexists(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

// stat follows links, so a link to a regular file passes too.
bool is_regular(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_folder(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Removes the folder the session was being built in, errors ignored; false where it stays.
bool remove_built(Run& run) {
    // No folder recorded means there is nothing to remove, which counts as success.
    if (run.session_built.empty()) return true;
    std::error_code ec;
    fs::remove_all(run.session_built, ec);
    // The answer comes from looking for the folder again, not from the error code. Where it stays,
    // session_built keeps its path so that main() can name it in its message.
    if (lexists(run.session_built)) return false;
    run.session_built.clear();
    run.session_made = false;
    return true;
}

}  // namespace

// ---- template and sample rate ----------------------------------------------------------------------

namespace {

// The session file and the plan made at its rate. They belong together: when the rate changes,
// both are replaced.
struct Chosen {
    std::string tmpl;
    PlanPtr plan;
};

std::string here_file(const Run& run, const std::string& name) { return (fs::path(run.tables.here) / name).string(); }

// Takes the template given, else the one for the project's exact rate, else one for a rate the
// files will be converted to; with none of these the project is refused. A first plan is then made
// at the template's rate. Its counts of file rates can call for another template, in which case a
// second plan replaces the first.
Chosen choose_template(const RunPtr& run, const std::string& project, const Node& root, std::int64_t prate,
                       const Args& a) {
    const auto tmpl_opt = a.record.find("--template");
    std::string tmpl;
    std::optional<std::int64_t> odd;
    if (tmpl_opt != a.record.end()) {
        tmpl = tmpl_opt->second;
    } else if (auto it = TEMPLATES.find(static_cast<int>(std::clamp<std::int64_t>(prate, INT32_MIN, INT32_MAX)));
               it != TEMPLATES.end() && it->first == prate) {
        // The clamp keeps the cast to int in range for a rate beyond 32 bits, and the comparison
        // with prate keeps the clamped value from passing as a match.
        tmpl = here_file(*run, it->second);
    } else if (rate_conversion_available() && run->on("SORVANT_SRC")) {
        // A set odd has three effects below: the plan is made with follow on, a note on the change
        // of rate is added, and the rate of the audio is no longer considered.
        std::int64_t best = odd_rate(prate);
        odd = best;
        tmpl = here_file(*run, TEMPLATES.at(static_cast<int>(best)));
    } else {
        throw Refuse(cfmt("the project is at %lld Hz and an empty session is kept for %s Hz only: sample rate "
                          "conversion is not written",
                          static_cast<long long>(prate), rate_list().c_str()));
    }
    if (!is_regular(tmpl)) throw Refuse("no session template at " + tmpl);
    // The plan runs at the rate read from the template, not at the project's, so a template given
    // by hand also decides the rate.
    auto [srate, bits] = template_format(tmpl);
    if (bits != 24) throw Refuse(cfmt("the session template is %d bit: only a 24-bit session was taught", bits));
    bool cut = a.flags.count("--cut-overlaps") != 0;
    bool fades = a.flags.count("--no-fades") == 0;
    // Both plans are made through this one place, so they differ in rate and follow only, and the
    // maps, search folders and overlap rules stay the same.
    auto make_plan = [&](std::int64_t rate, bool follow) {
        return std::make_shared<Plan>(project, root, rate, PlanArgs{a.maps, a.finds, cut, fades, follow, true, run});
    };
    PlanPtr plan = make_plan(srate, odd.has_value());
    if (odd) {
        NotWritten nw{"the project",
                      cfmt("THE SESSION IS AT %lld Hz: the project's own %lld Hz is a rate this program keeps no "
                           "empty session for (it keeps %s Hz). Every file is converted to %lld Hz (libsoxr); every "
                           "place and length is the project's, to the second",
                           static_cast<long long>(plan->rate), static_cast<long long>(prate), rate_list().c_str(),
                           static_cast<long long>(plan->rate))};
        // The note goes in front of whatever the planner listed. The same value is the key of its
        // kind in nw_kind, so a changed text has to reach both.
        plan->not_written.insert(plan->not_written.begin(), nw);
        plan->nw_kind[nw] = std::string(DIFF);
    }

    // Counted on the first plan and kept, because the note below still quotes the counts after
    // that plan has been replaced.
    RateCounts counts = rate_counts(*plan);
    // The session may leave the project's rate for that of its audio only when there are files to
    // count, the project's own rate has a template, none was given by hand and the toggle is on.
    std::optional<std::int64_t> follow;
    if (!counts.by_rate.empty() && !odd && tmpl_opt == a.record.end() && run->on("SORVANT_FOLLOWRATE"))
        follow = follow_rate(counts);
    if (follow) {
        // The iterator is used as it is, so follow_rate has to return a rate that TEMPLATES holds.
        auto t = TEMPLATES.find(static_cast<int>(*follow));
        std::int64_t best = *follow;
        // Saved before the plan is replaced; the note names both rates.
        std::int64_t first_rate = plan->rate;
        tmpl = here_file(*run, t->second);
        if (!is_regular(tmpl)) throw Refuse("no session template at " + tmpl);
        auto [srate2, bits2] = template_format(tmpl);
        (void)bits2;
        // Nothing of the first plan carries over, so the note on the rate has to be added after
        // this.
        plan = make_plan(srate2, true);
        std::string tail;
        if (!plan->rate_miss.empty()) {
            std::vector<std::int64_t> rates;
            for (const auto& [r, c] : plan->rate_miss) rates.push_back(r);
            // Sorted so that the sentence lists the rates in rising order: misses at 96000 and
            // 44100 read "44100 Hz, 96000 Hz".
            std::sort(rates.begin(), rates.end());
            tail = ". NOT in the session: the item(s) of files at ";
            for (std::size_t k = 0; k < rates.size(); ++k)
                tail += (k ? ", " : "") + cfmt("%lld Hz", static_cast<long long>(rates[k]));
            tail += " (each named)";
        }
        NotWritten nw{"the project",
                      cfmt("THE SESSION IS AT %lld Hz, the rate of the project's audio, and not at the project's "
                           "own %lld Hz: ",
                           static_cast<long long>(plan->rate), static_cast<long long>(first_rate)) +
                          rate_counts_text(counts, best, first_rate) +
                          ". REAPER converts a file's rate as it plays; a Pro Tools session plays files of its own "
                          "rate. Every place and length is the project's, to the second" +
                          tail};
        plan->not_written.insert(plan->not_written.begin(), nw);
        plan->nw_kind[nw] = std::string(FAITHFUL);
    }
    return {tmpl, plan};
}

}  // namespace


// ---- the converter's command line --------------------------------------------------------------------

namespace {

// Each of these takes the next word as its value, whatever it looks like: "--name --check" sets
// the name to "--check" and asks for no check.
const std::vector<std::string> VALUED = {"--name", "--template", "--report", "--spec",       "--work",
                                         "--map",  "--find",     "--track-colors", "--clip-colors"};
// The fixed flags only; the customer toggles are recognised by is_toggle() and share the same
// branch of read_args().
const std::vector<std::string> FLAGS = {"--cut-overlaps", "--no-fades", "--pan-depth",
                                        "--reference",    "--check",    "--progress"};

bool one_of(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

}  // namespace

// The toggles and the color schemes are read from their tables, so an entry added there appears
// here without a change to this text.
const std::string USAGE_TEXT = [] {
    std::string s =
        "usage: sorvant PROJECT.rpp OUTDIR [--name NAME] [--template EMPTY.zud] [--report FILE] [--spec FILE]\n"
        "               [--work DIR] [--map FROM=TO ...] [--find DIR ...] [--cut-overlaps] [--pan-depth]\n"
        "               [--no-fades] [--reference] [--check] [--progress] [--track-colors SCHEME]\n"
        "               [--clip-colors SCHEME]";
    std::string line = "              ";
    for (const auto& t : TOGGLE_FLAGS) {
        // The 3 stands for the space and the two brackets around each toggle. At 78 characters a
        // toggle of 20 would make 101 and starts a new line; at 77 it makes 100 and still fits.
        if (line.size() + t.size() + 3 > 100) {
            s += "\n" + line;
            line = "              ";
        }
        line += " [" + t + "]";
    }
    // The loop writes a line out only when the next toggle does not fit, so the last one is added
    // here.
    s += "\n" + line + "\n\n";
    s += "Converts one REAPER project (.rpp, or a REAPER backup .rpp-bak) into a new Pro Tools session folder.\n"
         "OUTDIR is a new folder: it becomes the session folder, and NAME.zud and \"Audio Files\", with a copy of\n"
         "every audio file the session plays, lie in it. The project and its audio are read and never written.\n\n"
         "  --name NAME           the session's name: NAME.zud in OUTDIR (default: the project's file name\n"
         "                        without its extension)\n"
         "  --template EMPTY.zud  an empty session to start from instead of the one kept for the project's rate\n"
         "  --report FILE         the run's account (the check text, or the conversion's account) is also\n"
         "                        written to FILE\n"
         "  --spec FILE           after a conversion, the mix specification is written to FILE as JSON\n"
         "  --work DIR            the work folder to use: made if missing, never removed\n"
         "  --map FROM=TO         a path in the project that starts with FROM is read as starting with TO: it\n"
         "                        only says where the audio is read (repeatable)\n"
         "  --find DIR            a folder to look in, by file name, for an audio file that is not where the\n"
         "                        project says (repeatable)\n"
         "  --cut-overlaps        two items that overlap on a track are written as a hard cut in the middle of\n"
         "                        the overlap, and listed; without it the overlap is a crossfade\n"
         "  --pan-depth           the project's pan law is written as Pro Tools' Pan Depth instead of being\n"
         "                        made up in the tracks' faders\n"
         "  --no-fades            no fade and no crossfade is written; each is listed, and an overlap is\n"
         "                        refused unless --cut-overlaps is given\n"
         "  --reference           no audio is copied: the session names the project's own audio files where\n"
         "                        they lie\n"
         "  --check               check only: the project is read and planned, and nothing of a session is\n"
         "                        written\n"
         "  --progress            progress lines as the work goes\n"
         "  --track-colors SCHEME the session's default track color coding: " +
         scheme_names(TRACK_SCHEMES) +
         "\n"
         "  --clip-colors SCHEME  the session's default clip color coding: " +
         scheme_names(CLIP_SCHEMES) +
         "\n"
         "  the customer toggles  each turns one rule of the conversion off or on; all are off by default\n";
    return s;
}();

// Starts at 1 to pass over the program's name and stops at the first error. A word it does not
// know is not an error here but a positional: a misspelled option beside both paths makes three of
// them, and main() answers with the usage text.
Args read_args(const std::vector<std::string>& argv) {
    Args a;
    std::size_t i = 1;
    while (i < argv.size()) {
        const std::string& arg = argv[i];
        if (one_of(VALUED, arg)) {
            if (i + 1 >= argv.size()) {
                a.error = arg + " needs a value";
                return a;
            }
            const std::string& v = argv[i + 1];
            if (arg == "--find") {
                a.finds.push_back(v);
            } else if (arg == "--track-colors" || arg == "--clip-colors") {
                const Schemes& table = arg == "--track-colors" ? TRACK_SCHEMES : CLIP_SCHEMES;
                // Tested while the words are read, so an unknown scheme ends as a command line
                // error with exit code 2 and not as a refused project.
                if (!scheme_known(table, v)) {
                    a.error = arg + " takes one of: " + scheme_names(table);
                    return a;
                }
                // Kept twice: record answers lookups by name, and words is what
                // Options::from_words() gets. Given twice, the last value stands in record while
                // words holds both.
                a.record[arg] = v;
                a.words.push_back(arg);
                a.words.push_back(v);
            } else if (arg == "--map") {
                // The first equals sign divides the two, so "/old=/new=x" maps "/old" to "/new=x".
                // FROM may not be empty, but TO may.
                std::size_t eq = v.find('=');
                if (eq == std::string::npos || eq == 0) {
                    a.error = "--map takes FROM=TO, the start of a path as the project holds it and what stands for "
                              "it here";
                    return a;
                }
                a.maps.emplace_back(v.substr(0, eq), v.substr(eq + 1));
            } else {
                // A repeated option overwrites its earlier value, unlike --find and --map, which
                // collect theirs.
                a.record[arg] = v;
            }
            i += 2;
        } else if (one_of(FLAGS, arg) || is_toggle(arg)) {
            a.flags.insert(arg);
            a.words.push_back(arg);
            ++i;
        } else {
            a.positional.push_back(arg);
            ++i;
        }
    }
    return a;
}

// Hands the blocks over whole when the run's output is a KeepingSink, and prints them otherwise.
// The caller must not use the text afterwards, and shown matters only to the KeepingSink.
void print_taken(const Run& run, common::TextBlocks&& text, bool shown) {
    auto* k = dynamic_cast<KeepingSink*>(&out(run));
    if (!k) return print(run, text);
    k->keep_whole(std::move(text), shown);
    k->flush();
}

// Returns 0 for a finished check or conversion, 1 for a refusal and 2 for a command line it cannot
// use. A stop request, and an exception that is not a refusal, pass through to the caller.
int main(const std::vector<std::string>& argv, const RunPtr& run, const ProcessFlags& flags) {
    // Cleared before anything can fail: in a Run used a second time, a path left here would let
    // remove_built() delete the folder of the earlier session.
    run->session_made = false;
    run->session_built.clear();
    run->session_home.clear();
    Args a = read_args(argv);
    if (a.error) {
        print_line(*run, *a.error);
        return 2;
    }
    if (a.positional.size() != 2) {
        print(*run, USAGE_TEXT);
        return 2;
    }
    // Set before the project is read, so the planning, the check and the conversion all see the
    // same options.
    run->options = Options::from_words(a.words, flags);
    const std::string project = a.positional[0];
    const std::string outdir = a.positional[1];
    const auto name_opt = a.record.find("--name");
    const std::string name = name_opt != a.record.end() ? name_opt->second : stem_of(project);
    const bool checking = a.flags.count("--check") != 0;
    // Null where the option was not given; otherwise a pointer into a.record, good as long as that
    // entry is left alone.
    auto opt = [&](const char* k) -> const std::string* {
        auto it = a.record.find(k);
        return it == a.record.end() ? nullptr : &it->second;
    };

    // The run's own work folder goes whatever way the run ends.
    struct Work {
        std::string path;
        // True only for a folder made by this run. One named with --work stays, whatever happens.
        bool own = false;
        ~Work() {
            if (own) workdirs::remove(path);
        }
    } work;

    // Declared outside the try block because the account below is made from all three.
    Converted done;
    PlanPtr plan;
    std::string tmpl;
    try {
        // Asked before the test for a regular file, which would also fail for a folder but could
        // only say that no project was found.
        if (is_folder(project)) throw Refuse(project + " is a folder, not a project file: give the .rpp file in it");
        if (!is_regular(project)) throw Refuse("no project file found at " + project);
        // A check makes no session folder, so it may name one that exists.
        if (!checking && lexists(outdir)) throw Refuse(outdir + " exists: the session folder must be new");
        entry(*run).progress(0, "reading", std::nullopt, std::nullopt, std::nullopt);
        // The name becomes a file name in the session folder, so path separators and the
        // characters Windows forbids are refused. The default name passes the same test: "a:b.rpp"
        // needs a --name.
        if (name.empty() || name.find_first_of("\\/:*?\"<>|") != std::string::npos)
            throw Refuse(repr_text(name) + " is not a file name");
        std::string text = read_project_text(project);
        workdirs::check_stop();
        NodePtr root = parse_rpp(std::move(text));  // the parsed project holds the text
        std::int64_t prate = project_rate_of(*root);
        workdirs::check_stop();
        Chosen c = choose_template(run, project, *root, prate, a);
        tmpl = c.tmpl;
        plan = c.plan;
        // The plan holds what the writers need and the report what it reads of the project: the
        // project's own tree goes once the plan is made, and what the report reads of it is taken
        // only for a run that goes on to a check or a session.
        plan->track_nodes.clear();
        // Called once on either way forward, after the refusals that need only the plan. It
        // empties root, so nothing after it may read the project's tree.
        auto keep_report_part = [&] {
            plan->project_root = report::report_root(*root);
            root.reset();
        };
        // This refusal was stored in the plan instead of being thrown, and it ends the run here,
        // for a check as well.
        if (plan->deferred_refusal) throw Refuse(*plan->deferred_refusal);
        // Ending separators are taken off and one slash is put back, so that "/a/out" matches
        // "/a/out/x.wav" but not "/a/output/x.wav". The root stays a single "/".
        std::string prefix = abs_norm(outdir);
        while (prefix.size() > 1 && (prefix.back() == '/' || prefix.back() == '\\')) prefix.pop_back();
        if (prefix != "/") prefix += '/';
        for (const auto& [key, rec] : plan->files)
            if (abs_norm(rec.path).compare(0, prefix.size(), prefix) == 0)
                throw Refuse(rec.path + " lies inside the session folder to be made");
        workdirs::check_stop();

        // A session holds at most 255 tracks: a project that needs more is refused by the check as
        // by the conversion, before any folder is made or file copied.
        if (const std::size_t need = planned_tracks(*plan); need > MAX_SESSION_TRACKS)
            throw Refuse(cfmt("the session would need %zu tracks where Pro Tools holds %zu", need, MAX_SESSION_TRACKS));
        // The MIDI writer's limit, asked of the plan as the writer asks it of the session before
        // each MIDI or instrument track it adds to the empty one.
        if (const std::size_t midi = plan->midi_tracks.size(); midi > 0 && !addmidi::takes_midi(static_cast<long long>(midi) - 1))
            throw Refuse(cfmt("the project has %zu MIDI and instrument tracks where a session holds %d", midi, addmidi::MAX_MIDI));

        if (checking) {
            keep_report_part();
            if (plan->makes_no_track()) plan->drop_locations();
            // The check names what the conversion would leave unwritten, as the conversion does.
            file_check_unwritten(*plan);
            std::string ct = entry(*run).check_text(plan, project, tmpl);
            // Written before the text is printed, so a report file that cannot be written ends the
            // check as a refusal without "Checked:".
            if (const std::string* r = opt("--report")) common::write_file(*r, ct);
            print(*run, ct);
            print_line(*run, "Checked: " + project);
            return 0;
        }

        keep_report_part();
        const std::string* w = opt("--work");
        // An empty --work value counts as none given.
        if (w && !w->empty()) {
            work.path = *w;
        } else {
            work.path = workdirs::make("work");
            // Set only once the folder exists, so the destructor has a path of the run's own to
            // remove.
            work.own = true;
        }
        fs::create_directories(work.path);
        fs::path op(outdir);
        // A bare name such as "song" has no parent to make. For "new/a/song" the folders "new" and
        // "new/a" are made here, and a later refusal leaves them, since only the session's own
        // folder is removed.
        if (op.has_parent_path() && !op.parent_path().empty()) {
            std::error_code made;
            fs::create_directories(op.parent_path(), made);
            if (made)
                throw Refuse("the folder " + op.parent_path().string() + " cannot be made (" + made.message() +
                             "), so the session folder " + name + " cannot be made in it: choose a folder you may write in");
        }
        // The session is built under a temporary name beside its folder, which a kill leaves
        // absent; what killed runs left goes first.
        workdirs::sweep_beside();
        // Asked again because reading and planning take time, in which the folder may have
        // appeared. As a system_error it is caught below and reported as a refusal.
        if (lexists(outdir))
            throw std::system_error(EEXIST, std::generic_category(), "cannot make the session folder " + outdir);
        // The path is recorded before session_made is set. If making the folder throws, both stay
        // unset and the handler below has no started session to speak of.
        run->session_built = workdirs::make_beside(outdir);
        run->session_home = outdir;
        run->session_made = true;
        done = entry(*run).convert(plan, tmpl, run->session_built, name, work.path);
    } catch (const workdirs::ExitRequest&) {
        // A stop is not a refusal: the half-built folder goes, nothing is printed, and the work
        // folder is removed by its destructor as the stack unwinds.
        remove_built(*run);
        throw;
    } catch (const std::exception& e) {
        // System errors count as refusals, which takes in the filesystem library's own exceptions,
        // such as a full disk or a denied folder. Other exceptions go on to the caller with
        // session_built still set.
        bool refusal = dynamic_cast<const Refuse*>(&e) || dynamic_cast<const DecodeError*>(&e) ||
                       dynamic_cast<const std::system_error*>(&e);
        if (!refusal) throw;
        // The folder the session was built in is the run's own: the sentence names the one asked
        // for, and speaks of names as texts, whatever form the tool that refused gave them.
        print_line(*run, "REFUSED: " + common::text_literals(run->placed_text(e.what())));
        if (work.own) {
            workdirs::remove(work.path);
            // Keeps the destructor from removing the same path a second time.
            work.own = false;
        }
        // Tested first because remove_built() clears the flag when it succeeds. A project refused
        // during planning made no folder and gets only the last line.
        if (run->session_made) {
            if (remove_built(*run)) print_line(*run, "The session folder that had been started was removed again.");
            else print_line(*run, "COULD NOT remove " + run->session_built);
        }
        print_line(*run, "No session written.");
        return 1;
    }

    common::TextBlocks account = report(plan, project, tmpl, done.session, done.runs, done.mix_log, done.written);
    // Has to come before print_taken(), which takes the blocks away. They are written one by one,
    // without being joined into one string first.
    if (const std::string* r = opt("--report"))
        common::write_file(*r, [&](const std::function<void(common::BytesView)>& put) {
            for (const std::string& block : account) put(block);
        });
    if (const std::string* s = opt("--spec")) common::write_file(*s, common::json_text(mix_spec(*plan)));
    // Its lines are shown as they were made.
    print_taken(*run, std::move(account), true);
    // The session then stays under its temporary name, and session_built stays set so that the
    // caller can find it and put it in place.
    if (!run->place_session) return 0;
    // The converter's own command line puts the whole folder in place itself.
    if (const int e = workdirs::place_beside(run->session_built, outdir)) {
        remove_built(*run);
        print_line(*run, "REFUSED: " + outdir +
                             (e == EEXIST ? std::string(" exists: the session folder must be new")
                                          : " cannot be made (" + std::string(std::strerror(e)) + ")"));
        print_line(*run, "No session written.");
        return 1;
    }
    // The session now lies at outdir, so the temporary path is forgotten and a later clean-up has
    // nothing to act on.
    run->session_built.clear();
    return 0;
}

}  // namespace sorvant
