#include "sorvant/front/quorvel_sorvant.hpp"
#include "sorvant/front/sorvant_driver.hpp"
#include "sorvant/project/sorvant.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <unicode/uchar.h>

#include "common/files.hpp"
#include "common/heap.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "sorvant/report/report.hpp"
#include "sorvant/report/report_wording.hpp"
#include "sorvant/pipeline/sorvant_check.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/pipeline/sorvant_written.hpp"
#include "sorvant/files/workdirs.hpp"

namespace fs = std::filesystem;

namespace quorvel_sorvant {

using sorvant::norm_text;

using common::cfmt;
using common::join_path;

const std::string USAGE = "sorvant <project.rpp> -o <folder> [--reference] [--check] [--progress] [options]";

namespace {

struct HelpEntry {
    const char* field;
    const char* text;  // " / " marks where a printed line breaks
};

const HelpEntry MAIN_OPTIONS[] = {
    {"-o FOLDER", "the session folder to make. It must not exist yet."},
    {"--check", "answer \"will this project convert?\" and write no / session: the report goes into FOLDER."},
    {"--reference", "do not copy the audio: the session refers to the / project's own files where they are."},
    {"--progress", "for the app: \"progress\" lines on stderr while / converting, then one \"summary\" line."},
    {"--report", "accepted for the app; the report is always written."},
    {"--version", "print the converter's version and build."},
    {"--map FROM=TO", "for the app: an audio file the project names by the / path FROM is read from the path TO "
                      "(repeatable)."},
    {"--media-note TEXT", "for the app: a sentence for the report about an / audio file the app located by name "
                          "(repeatable)."},
};

const HelpEntry TOGGLE_OPTIONS[] = {
    {"--drop-alt-takes", "write only what plays: takes that do not play, / lanes that do not play and muted items "
                         "lying over / other items are left out (by default they go on / alternate playlists). The "
                         "report names each."},
    {"--no-stretch", "ignore play rate, pitch and stretch markers: each / item plays its audio file at the file's own "
                     "speed / and pitch. The report names each item."},
    {"--offline-bypassed-fx", "write a plug-in bypassed in REAPER as an inactive / insert. By default it is inserted "
                              "bypassed."},
    {"--skip-bypassed-fx", "leave out every plug-in that is bypassed or offline / in REAPER. The report names each."},
    {"--no-video-audio", "leave out the audio of the project's videos. By / default it is written on an audio track."},
    {"--keep-frozen", "write a track frozen in REAPER as its freeze render, / without the plug-ins inside the freeze. "
                      "By default / a frozen track is written unfrozen: its original / items and plug-ins."},
    {"--plain-fades", "write every fade as a Pro Tools fade, the nearest / shape where Pro Tools has none of REAPER's "
                      "curve. / By default such a fade is drawn into the clip's / gain line, exact to REAPER."},
    {"--plain-master", "keep the master fader's level on the Pro Tools / master fader. Pro Tools runs master plug-ins "
                       "after / its fader and REAPER before, so a master plug-in / that depends on that level is "
                       "inserted inactive. / By default the level is written as Avid's Trim / after the master's "
                       "plug-ins."},
    {"--no-stand-ins", "do not replace REAPER's stock plug-ins with Avid's. / Each is inserted inactive under its "
                       "REAPER name."},
    {"--no-placeholders", "leave out a plug-in whose settings cannot be written / for Pro Tools. By default each is "
                          "inserted inactive / under its REAPER name, in its place in the chain, / where its track is "
                          "written as one Pro Tools track (an instrument: on / the track that plays it) with an "
                          "insert free and / sound reaches the plug-in. / A ReaEQ or Pro-Q 3 whose settings cannot "
                          "be written, / and a ReaComp or ReaGate at a wet/dry mix, are left / out of a track's chain. "
                          "The report names each."},
    {"--track-colors SCHEME", "reaper (the default: the project's own colors), / none, midi-channels, midi-devices, "
                              "groups or / track-type: Pro Tools' own Color Coding for tracks, / and the project's "
                              "track colors are not written."},
    {"--clip-colors SCHEME", "reaper (the default), none, midi-channels, / midi-devices, groups, track-color, "
                             "marker-locations / or clip-list: the same for clips."},
    {"--no-track-colors", "the same as --track-colors none."},
    {"--no-clip-colors", "the same as --clip-colors track-color: clips take / their track's color."},
    {"--skip-hidden-tracks", "leave out tracks hidden in REAPER (in both the track / panel and the mixer), with their "
                             "items and plug-ins, / even ones that play. A hidden track a written track / needs (one it "
                             "sends to, its key input, MIDI for its / instrument, its folder, its VCA lead) is kept: / "
                             "hidden, or shown where it is written as an aux / track. The report names every track "
                             "left out or / kept."},
};

std::string help_entry(const HelpEntry& e) {
    std::string field = std::string("  ") + e.field;
    if (field.size() < 25) field.append(25 - field.size(), ' ');
    std::string out;
    std::string_view text = e.text;
    bool first = true;
    for (;;) {
        std::size_t cut = text.find(" / ");
        std::string_view part = text.substr(0, cut);
        out += (first ? field : std::string(25, ' ')) + std::string(part) + "\n";
        first = false;
        if (cut == std::string_view::npos) break;
        text.remove_prefix(cut + 3);
    }
    return out;
}

}  // namespace

const std::string HELP = [] {
    std::string s = "quorvel REAPER to Pro Tools converter (sorvant)\n\n  " + USAGE + "\n\n";
    for (const auto& e : MAIN_OPTIONS) s += help_entry(e);
    s += "\n  The options below change the conversion. Each is off by default, and the\n"
         "  report names each one that is on.\n\n";
    for (const auto& e : TOGGLE_OPTIONS) s += help_entry(e);
    return s;
}();

void say(const sorvant::Run& run, std::string_view s) { sorvant::print_line(run, s); }

int fail(const sorvant::Run& run, const std::string& reason, int code) {
    say(run, "Not converted: " + reason);
    return code;
}

namespace {

bool lexists(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}
bool exists(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}
bool is_regular(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
bool is_dir(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool starts(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Removes the folder the session was built in with everything in it, errors ignored; says
// so where something stays.
void remove_session_folder(sorvant::Run& run) {
    if (!run.session_made || run.session_built.empty()) return;
    std::error_code ec;
    fs::remove_all(run.session_built, ec);
    if (lexists(run.session_built)) {
        say(run, "COULD NOT remove " + run.session_built);
        return;
    }
    run.session_made = false;
    run.session_built.clear();
}

}  // namespace

std::string leaf(const std::string& p) {
    std::string n = norm_text(p);
    if (n == "/") return "";
    std::size_t k = n.rfind('/');
    return k == std::string::npos ? n : n.substr(k + 1);
}

std::string dir_part(const std::string& p) {
    std::size_t k = p.rfind('/');
    if (k == std::string::npos) return "";
    std::string head = p.substr(0, k + 1);
    if (head.find_first_not_of('/') != std::string::npos)
        while (!head.empty() && head.back() == '/') head.pop_back();
    return head;
}

// ---- the in-process run ----------------------------------------------------------------------------

namespace {

// Each line of the text that a line end closes, in turn, as a view of it, by the line ends
// split_lines knows; returns where the rest begins. Where more text may follow (ended is false),
// a line end the text ends inside of, or that more text could make longer ("\r" before "\n"),
// is not taken: its line is in the rest.
template <class F>
std::size_t each_ended_line(std::string_view t, bool ended, F&& f) {
    std::size_t i = 0, start = 0, n = t.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(t[i]);
        // Printable ASCII ends no line.
        if (c >= 0x20 && c < 0x80) {
            i = std::max(i + 1, common::printable_ascii_end(t, i));
            continue;
        }
        // Bytes of a line end that may go on past the text.
        if (!ended && ((c == '\r' && i + 1 == n) || (c == 0xc2 && i + 1 == n) ||
                       (c == 0xe2 && (i + 1 == n || (i + 2 == n && static_cast<unsigned char>(t[i + 1]) == 0x80)))))
            break;
        std::size_t len = 0;
        if (c == '\r') len = (i + 1 < n && t[i + 1] == '\n') ? 2 : 1;
        else if (c == '\n' || c == 0x0b || c == 0x0c || c == 0x1c || c == 0x1d || c == 0x1e) len = 1;
        else if (c == 0xc2 && i + 1 < n && static_cast<unsigned char>(t[i + 1]) == 0x85) len = 2;
        else if (c == 0xe2 && i + 2 < n && static_cast<unsigned char>(t[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(t[i + 2]) == 0xa8 || static_cast<unsigned char>(t[i + 2]) == 0xa9))
            len = 3;
        if (len) {
            f(t.substr(start, i - start));
            i += len;
            start = i;
        } else {
            ++i;
        }
    }
    return start;
}

// Each line of the text in turn, as a view of it, by the line ends split_lines knows.
template <class F>
void each_line(std::string_view t, F&& f) {
    const std::size_t rest = each_ended_line(t, true, f);
    if (rest < t.size()) f(t.substr(rest));
}

// What the converter prints, kept as it is written: each line ended by a line feed, its
// progress lines left out. A line not yet ended waits for the text after it.
class KeptLines : public sorvant::KeepingSink {
public:
    // A text of whole lines, each ended by a line feed and none a progress line, is kept as it
    // is handed over, block by block; any other goes as written. Where its lines are shown, the
    // blocks it makes of the kept text are marked so.
    void keep_whole(common::TextBlocks&& text, bool shown) override {
        const bool plain = std::all_of(text.begin(), text.end(), [&](const std::string& block) {
            return shown ? shown_plain(block) : plain_lines(block);
        });
        if (!open_.empty() || !plain) {
            for (const std::string& block : text) write(block);
            return;
        }
        if (text.empty()) return;
        kept_.push_back(std::exchange(text_, std::string()));
        const std::size_t at = kept_.blocks();
        kept_.append(std::move(text));
        if (shown) kept_.mark_shown(at, kept_.blocks());
    }
    void write(std::string_view text) override {
        if (!open_.empty()) {
            open_.append(text);
            const std::string line = std::move(open_);
            open_.clear();
            keep(line, false);
            return;
        }
        keep(text, false);
    }
    // The text, the last line ended too.
    common::TextBlocks take() {
        const std::string line = std::move(open_);
        open_.clear();
        keep(line, true);
        kept_.push_back(std::exchange(text_, std::string()));
        return std::move(kept_);
    }

private:
    static bool plain_lines(std::string_view t) {
        std::size_t next = 0;
        bool plain = true;
        const std::size_t rest = each_ended_line(t, false, [&](std::string_view line) {
            const std::size_t at = static_cast<std::size_t>(line.data() - t.data()), end = at + line.size();
            plain = plain && at == next && end < t.size() && t[end] == '\n' && !is_progress_line(line);
            next = end + 1;
        });
        return plain && rest == t.size();
    }
    // The same for shown lines: a line feed is the only line end they hold.
    static bool shown_plain(std::string_view t) {
        if (!t.empty() && t.back() != '\n') return false;
        for (std::size_t at = 0; at < t.size();) {
            const std::size_t end = t.find('\n', at);
            // A progress line begins with "progress ".
            if (t[at] == 'p' && is_progress_line(t.substr(at, end - at))) return false;
            at = end + 1;
        }
        return true;
    }
    void keep(std::string_view t, bool ended) {
        if (const std::size_t need = text_.size() + t.size() + 1; text_.capacity() < need)
            text_.reserve(std::max(need + 4096, text_.capacity() + text_.capacity() / 2));
        // Kept lines that a line feed ends go over as they stand, a run of them at a time.
        constexpr std::size_t NONE = std::string_view::npos;
        std::size_t run = NONE, run_end = 0;
        auto flush = [&] {
            if (run != NONE) text_.append(t.substr(run, run_end - run));
            run = NONE;
        };
        auto put = [&](std::string_view line) {
            if (is_progress_line(line)) {
                flush();
                return;
            }
            const std::size_t at = static_cast<std::size_t>(line.data() - t.data()), end = at + line.size();
            if (end < t.size() && t[end] == '\n') {
                if (run != NONE && run_end != at) flush();
                if (run == NONE) run = at;
                run_end = end + 1;
                return;
            }
            flush();
            text_ += line;
            text_ += '\n';
        };
        const std::size_t rest = each_ended_line(t, ended, put);
        flush();
        if (rest == t.size()) return;
        if (ended) put(t.substr(rest));
        else open_.assign(t.substr(rest));
    }

    common::TextBlocks kept_;  // the text kept before text_
    std::string text_;
    std::string open_;  // the start of a line the text written so far does not end
};

}  // namespace

std::vector<std::string> split_lines(std::string_view t) {
    std::vector<std::string> out;
    each_line(t, [&](std::string_view line) { out.emplace_back(line); });
    return out;
}

std::vector<std::string> split_lines(const common::TextBlocks& t) {
    std::vector<std::string> out;
    for (const std::string& block : t) each_line(block, [&](std::string_view line) { out.emplace_back(line); });
    return out;
}

bool is_progress_line(std::string_view s) {
    auto digits = [&](std::size_t& i) {
        std::size_t k = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i > k;
    };
    auto all_space = [&](std::size_t i) { return common::strip_space(s.substr(i)).empty(); };
    if (!starts(s, "progress ")) return false;
    std::size_t i = 9;
    if (!digits(i) || i >= s.size() || s[i] != '/') return false;
    ++i;
    if (!digits(i) || i >= s.size() || s[i] != ' ') return false;
    ++i;
    std::size_t w = i;
    while (i < s.size() && s[i] >= 'a' && s[i] <= 'z') ++i;
    if (i == w) return false;
    std::size_t after_word = i;
    if (i < s.size() && s[i] == ' ') {
        std::size_t j = i + 1;
        if (digits(j) && j < s.size() && s[j] == '/') {
            ++j;
            if (!digits(j)) return all_space(after_word);
            if (all_space(j)) return true;
            // The stage's work after its count: " work=DONE/TOTAL".
            if (s.substr(j, 6) == " work=") {
                j += 6;
                if (digits(j) && j < s.size() && s[j] == '/' && digits(++j) && all_space(j)) return true;
            }
        }
    }
    return all_space(after_word);
}

RunResult run_converter(const sorvant::RunPtr& run, const std::vector<std::string>& args, bool progress,
                        const sorvant::ProcessFlags& flags) {
    KeptLines buf;
    sorvant::Sink& real_err = sorvant::err(*run);
    sorvant::EntryPoints kept = sorvant::entry(*run);
    auto info = std::make_shared<Info>();

    // Puts back standard output and the three entry points however the run ends.
    struct Restore {
        sorvant::Run& run;
        sorvant::Sink* out;
        sorvant::EntryPoints entry;
        ~Restore() {
            sorvant::set_out(run, out);
            run.entry = entry;
        }
    };

    sorvant::EntryPoints& e = run->entry;
    e.progress = [&real_err, progress, info](int stage, std::string_view word, std::optional<long long> i,
                                             std::optional<long long> n, std::optional<sorvant::StageWork> work) {
        info->stage = stage;
        if (progress) {
            real_err.write(sorvant::progress_text(stage, word, i, n, work) + "\n");
            real_err.flush();
        }
    };
    e.convert = [kept, info](const sorvant::PlanPtr& plan, const std::string& tmpl, const std::string& outdir,
                             const std::string& name, const std::string& work) {
        info->plan = plan;
        sorvant::Converted done = kept.convert(plan, tmpl, outdir, name, work);
        info->written = done.written;
        return done;
    };
    e.check_text = [kept, info](const sorvant::PlanPtr& plan, const std::string& rpp, const std::string& tmpl) {
        info->plan = plan;
        return kept.check_text(plan, rpp, tmpl);
    };
    Restore restore{*run, sorvant::set_out(*run, &buf), kept};

    std::vector<std::string> argv{"sorvant"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("--progress");
    int status = 0;
    try {
        status = sorvant::main(argv, run, flags);
    } catch (const workdirs::ExitRequest& x) {
        status = x.code().value_or(1);
    } catch (const std::exception& x) {
        // The folder the session was built in is the run's own: the line names the one asked for.
        buf.write("\nERROR: " + run->placed_text(sorvant::fault_text(x)) + "\n");
        status = 70;
    }

    // The output goes back as it was kept, without a copy.
    return RunResult{status, buf.take(), *info};
}

// ---- the lines the application reads -------------------------------------------------------------

std::optional<std::string> problem_line(const Info& info, const std::vector<std::string>& lines, int rc) {
    const std::string* err = nullptr;
    for (const auto& l : lines)
        if (starts(l, "ERROR: ")) err = &l;
    if (err || rc == 70) {
        std::string detail = err ? err->substr(7) : std::to_string(rc);
        if (!err) detail = "exit " + detail;
        return common::cut_code_points("problem kind=error " + detail, 300);
    }
    const std::string* refused = nullptr;
    for (const auto& l : lines)
        if (starts(l, "REFUSED: ")) refused = &l;
    // A template missing beside the converter is a fault of its install, whatever the stage.
    if (refused && (info.stage >= 2 || starts(refused->substr(9), "no session template at ")))
        return common::cut_code_points("problem kind=writer " + refused->substr(9), 300);
    return std::nullopt;
}

std::string summary_line(const Info& info, int tracks, int fx, int fx_written, int needs_look) {
    long long clips = 0, notes = 0;
    if (info.plan) {
        for (const auto& [n, f] : report::track_forms(*info.plan, info.written)) {
            clips += f.clips;
            notes += f.notes;
        }
    }
    return cfmt("summary tracks=%d clips=%lld notes=%lld fx=%d written=%d needs_look=%d", tracks, clips, notes, fx,
                fx_written, needs_look);
}

namespace {

bool word_cp(long cp) { return cp == '_' || (cp >= 0 && cp < 0x80 ? std::isalnum(static_cast<int>(cp)) != 0 : u_isalnum(static_cast<UChar32>(cp))); }
bool digit_cp(long cp) { return cp >= '0' && cp <= '9' ? true : (cp >= 0x80 && u_isdigit(static_cast<UChar32>(cp))); }

// The end of a run of code points that pass test, from i.
std::size_t run_of(std::string_view s, std::size_t i, bool (*test)(long)) {
    while (i < s.size()) {
        std::size_t j = i;
        if (!test(common::next_code_point(s, j))) break;
        i = j;
    }
    return i;
}

// The length of the tool-step prefix at the start of s, or 0: the tool's file name, then
// " refused or failed (exit N): ", then perhaps "REFUSED: ".
std::size_t tool_prefix(std::string_view s) {
    std::size_t w = run_of(s, 0, word_cp);
    if (w == 0) return 0;
    auto rest_from = [&](std::size_t i) -> std::size_t {
        static constexpr std::string_view MID = " refused or failed (exit ";
        if (!starts(s.substr(i), MID)) return 0;
        i += MID.size();
        if (i < s.size() && s[i] == '-') ++i;
        std::size_t d = run_of(s, i, digit_cp);
        if (d == i) return 0;
        i = d;
        if (!starts(s.substr(i), "): ")) return 0;
        i += 3;
        if (starts(s.substr(i), "REFUSED: ")) i += 9;
        return i;
    };
    if (w < s.size() && s[w] == '.') {
        std::size_t x = run_of(s, w + 1, word_cp);
        if (x > w + 1)
            if (std::size_t r = rest_from(x)) return r;
    }
    return rest_from(w);
}

}  // namespace

std::string last_reason(const std::vector<std::string>& lines, int rc) {
    const std::string* refused = nullptr;
    const std::string* err = nullptr;
    for (const auto& l : lines) {
        if (starts(l, "REFUSED: ")) refused = &l;
        if (starts(l, "ERROR: ")) err = &l;
    }
    if (refused) {
        std::string_view t = std::string_view(*refused).substr(9);
        while (std::size_t k = tool_prefix(t)) t.remove_prefix(k);
        return report_wording::formal(t);
    }
    if (err) return "the converter stopped with an error (" + err->substr(7) + ")";
    const std::string* last = nullptr;
    std::string kept;
    for (const auto& l : lines) {
        std::string_view s = common::strip_space(l);
        if (!s.empty()) kept = std::string(s), last = &l;
    }
    if (last) return kept;
    return "no output (exit " + std::to_string(rc) + ")";
}

void remove_empty(const std::vector<std::string>& folders) {
    for (const auto& f : folders)
        if (::rmdir(f.c_str()) != 0) return;
}

namespace {

// The longest file name the session folder holds beyond its own name: its details file.
constexpr std::string_view LONGEST_SUFFIX = "-quorvel-details.txt";
constexpr std::size_t NAME_MAX_BYTES = 255;

// Why the session folder cannot be made or named, said before any work is done: the top
// folder, a name too long for the files named after it or of the converter's own form, a file
// where a folder above it goes.
std::optional<std::string> session_folder_refusal(const std::string& outdir) {
    const std::string name = leaf(outdir);
    if (name.empty())
        return "-o " + outdir + " is the top folder of the system, not a new session folder: give the path of a folder to make, such as " +
               join_path(outdir, "Song");
    // The one path joiner runs a name straight on after a trailing backslash, as on Windows, where
    // here the backslash is the name's own: the session's files would land beside the folder.
    if (name.back() == '\\')
        return "the session folder's name " + name +
               " ends in a backslash, which the converter reads as the end of a folder's path: give the name without it";
    if (name.size() + LONGEST_SUFFIX.size() > NAME_MAX_BYTES)
        return cfmt("the session folder's name is %zu bytes long, and the files made in it take that name with up to %zu bytes "
                    "more, past the %zu bytes a file's name may hold: give a name of at most %zu bytes",
                    name.size(), LONGEST_SUFFIX.size(), NAME_MAX_BYTES, NAME_MAX_BYTES - LONGEST_SUFFIX.size());
    // Such a name is the converter's own, for the folder a session is built in.
    if (workdirs::beside_pid(name))
        return "the session folder's name " + name +
               " ends as the converter's temporary folders do (\".sorvant-\", digits, \"-\" and ten letters): give it another name";
    for (std::string p = dir_part(outdir); !p.empty(); p = dir_part(p)) {
        if (lexists(p)) {
            if (!is_dir(p)) return p + " is a file, not a folder, so the session folder " + name + " cannot be made in it";
            break;
        }
        if (p == dir_part(p)) break;
    }
    return std::nullopt;
}

}  // namespace

// ---- the two runs ----------------------------------------------------------------------------------

namespace {

std::string already_there(const std::string& name, const std::string& parent) {
    std::string where = leaf(parent);
    return "a folder named " + name + " is already in " + (where.empty() ? parent : where) +
           ". A session folder has to be new. Move or rename that folder, or choose another place.";
}

}  // namespace

int do_convert(const sorvant::RunPtr& run, const std::string& src, const std::string& outdir, bool copy_media, bool progress,
               const std::vector<std::string>& extra, const std::vector<std::string>& media_notes) {
    const std::string name = leaf(outdir);
    const std::string parent = dir_part(norm_text(outdir));
    if (lexists(outdir)) return fail(*run, already_there(name, parent));
    std::vector<std::string> to_make;
    for (std::string p = parent; !p.empty() && !exists(p) && p != dir_part(p); p = dir_part(p)) to_make.push_back(p);

    std::vector<std::string> args{src, outdir, "--name", name};
    if (!copy_media) args.push_back("--reference");
    args.insert(args.end(), extra.begin(), extra.end());
    // Every signal that ends the process is a stop from here on, before a folder is made.
    workdirs::answer_term();
    // The converter leaves the session in the folder it built it in; the report goes there too,
    // and the folder takes its name once it is whole.
    run->place_session = false;
    struct Placing {
        sorvant::Run& run;
        ~Placing() { run.place_session = true; }
    } placing{*run};
    RunResult r = run_converter(run, args, progress, {false, !copy_media, progress});
    const std::string session = join_path(outdir, name + ".zud");
    const std::string built = run->session_built;

    if (r.status != 0 || built.empty() || !is_regular(join_path(built, name + ".zud"))) {
        sorvant::print(*run, r.text);
        // The lines are read for the reason of a run that failed.
        const std::vector<std::string> lines = split_lines(r.text);
        std::optional<std::string> pl = problem_line(r.info, lines, r.status);
        if (pl && !pl->empty() && progress) {
            sorvant::err(*run).write(*pl + "\n");
            sorvant::err(*run).flush();
        }
        // Only a folder this run made is taken away again.
        remove_session_folder(*run);
        remove_empty(to_make);
        return fail(*run, last_reason(lines, r.status), r.status > 0 ? r.status : 1);
    }

    std::string summary;
    // A stop before the last line takes the whole folder away: the run ends complete or not at all.
    auto take_away = [&] {
        remove_session_folder(*run);
        remove_empty(to_make);
    };
    try {
        if (!r.info.plan) throw std::runtime_error("the converter recorded no plan");
        workdirs::check_stop();
        // The conversion's sessions are gone: their pages go back before the report is made.
        common::return_free_pages();
        report::Details details;
        const report::Counts counts = report::write_report(
            join_path(built, name + "-quorvel-report.txt"), join_path(built, name + "-quorvel-details.txt"), src, session,
            *r.info.plan, r.text, false, !copy_media, media_notes, r.info.written, &details);
        if (progress) summary = summary_line(r.info, counts.tracks, counts.fx, counts.written, counts.needs_look);
        // The plan goes while the report and the details are still being written.
        r.info = {};
        details.finish();
        workdirs::check_stop();
        // The whole folder takes its name in one step; a folder of that name made meanwhile is
        // left as it is.
        if (const int e = workdirs::place_beside(built, outdir)) {
            take_away();
            if (e == EEXIST) return fail(*run, already_there(name, parent));
            return fail(*run, "the session folder " + outdir + " cannot be made (" + std::strerror(e) + ")");
        }
        run->session_built.clear();
    } catch (const workdirs::ExitRequest& x) {
        take_away();
        throw;
    } catch (const std::exception& e) {
        sorvant::print(*run, r.text);
        take_away();
        std::string cause;
        if (const auto* se = dynamic_cast<const std::system_error*>(&e)) cause = se->code().message();
        else cause = sorvant::fault_text(e);
        return fail(*run, "the conversion report could not be written (" + cause + "), so the session folder was removed");
    }
    // The session is in place: the run succeeded, whether its last lines are read or not. A
    // reader gone from standard output or error ends nothing from here on.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        sorvant::print(*run, r.text);
        say(*run, "Wrote: " + session);
        if (progress) {
            sorvant::err(*run).write(summary + "\n");
            sorvant::err(*run).flush();
        }
    } catch (const workdirs::ExitRequest& x) {
        if (x.code() != 128 + SIGPIPE) throw;
    } catch (const std::system_error& e) {
        if (e.code() != std::errc::broken_pipe) throw;
    }
    return 0;
}

int do_check(const sorvant::RunPtr& run, const std::string& src, const std::string& outdir, bool copy_media, const std::vector<std::string>& extra,
             const std::vector<std::string>& media_notes) {
    const std::string name = leaf(outdir);
    RunResult r;
    std::string check_text;
    {
        struct Scratch {
            std::string path;
            ~Scratch() { workdirs::remove(path); }
        } scratch{workdirs::make("check")};
        const std::string plan_file = join_path(scratch.path, "plan.txt");
        std::vector<std::string> args{src, outdir, "--name", name, "--check", "--report", plan_file};
        if (!copy_media) args.push_back("--reference");
        args.insert(args.end(), extra.begin(), extra.end());
        r = run_converter(run, args, false, {false, !copy_media, false});
        if (is_regular(plan_file)) check_text = common::utf8_lenient(common::read_file(plan_file));
    }
    std::vector<std::string> lines = split_lines(r.text);
    bool checked = std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return starts(l, "Checked: "); });
    if (r.status != 0 || !checked || !r.info.plan) return fail(*run, last_reason(lines, r.status));
    // The folder the check's report goes into, said in one sentence where it cannot be made.
    if (lexists(outdir) && !is_dir(outdir))
        return fail(*run, outdir + " is a file, not a folder, so the check's report cannot be written there");
    std::error_code made;
    fs::create_directories(outdir, made);
    if (made)
        return fail(*run, "the folder " + outdir + " cannot be made (" + made.message() + "), so the check's report is not written");
    // Data files beside the program that cannot be used are named, and treated as absent.
    for (const auto& l : report::data_file_lines(*run)) say(*run, l);
    // What this build's session writer would leave unwritten, as a conversion files it.
    const sorvant::WrittenClipsPtr written = sorvant::written_clips_of(*r.info.plan);
    sorvant::file_check_unwritten(*r.info.plan, written);
    try {
        const common::TextBlocks checked(std::move(check_text));
        report::write_report(join_path(outdir, name + "-quorvel-report.txt"), std::nullopt, src,
                             "(not written: this was a check)", *r.info.plan, checked.empty() ? r.text : checked, true,
                             false, media_notes, written);
    } catch (const std::system_error& e) {
        return fail(*run, "the check's report cannot be written in " + outdir + " (" + e.code().message() + ")");
    }
    say(*run, "Checked: " + src);
    return 0;
}

// ---- the command line --------------------------------------------------------------------------------

int main(const std::vector<std::string>& argv, const sorvant::RunPtr& run) {
    if (argv.size() == 2 && argv[1] == "--version") {
        say(*run, cfmt("sorvant %s (build %d)", VERSION, BUILD));
        return 0;
    }
    {
        bool has_o = false, has_help = false;
        int bare = 0;
        for (std::size_t k = 1; k < argv.size(); ++k) {
            has_o = has_o || argv[k] == "-o";
            has_help = has_help || argv[k] == "--help";
            bare += argv[k].empty() || argv[k][0] != '-';
        }
        if (!has_o && !has_help && bare >= 2) {
            // The converter's own command line: its flags are those its walk reads.
            sorvant::Args a = sorvant::read_args(argv);
            return sorvant::main(argv, run,
                                 {a.flags.count("--pan-depth") != 0, a.flags.count("--reference") != 0,
                                  a.flags.count("--progress") != 0});
        }
    }
    auto refuse = [&](const std::string& why) {
        say(*run, "Could not read the arguments: " + why);
        return 2;
    };
    std::optional<std::string> src, outdir;
    bool check = false, progress = false, copy_media = true;
    std::vector<std::string> toggles, maps, media_notes;
    std::vector<std::pair<std::string, std::string>> schemes;
    auto scheme_of = [&](const std::string& opt) -> const std::string* {
        for (const auto& [k, v] : schemes)
            if (k == opt) return &v;
        return nullptr;
    };
    std::size_t i = 1;
    while (i < argv.size()) {
        const std::string& a = argv[i];
        if (a == "-o" || a == "--track-colors" || a == "--clip-colors" || a == "--map" || a == "--media-note") {
            if (i + 1 >= argv.size()) return refuse(a + " needs a value");
            const std::string& v = argv[i + 1];
            if (a == "--map") {
                std::size_t eq = v.find('=');
                if (eq == std::string::npos || eq == 0 || eq + 1 == v.size())
                    return refuse("--map takes FROM=TO, the path the project gives for an audio file and the path of "
                                  "the file to read for it, not " +
                                  v);
                maps.push_back(v);
            } else if (a == "--media-note") {
                media_notes.push_back(v);
            } else if (a == "-o") {
                outdir = v;
            } else {
                const sorvant::Schemes& table = a == "--track-colors" ? sorvant::TRACK_SCHEMES : sorvant::CLIP_SCHEMES;
                if (!sorvant::scheme_known(table, v))
                    return refuse(a + " takes one of " + sorvant::scheme_names(table) + ", not " + v);
                if (const std::string* earlier = scheme_of(a)) {
                    if (*earlier != v)
                        return refuse(a + " " + *earlier + " and " + a + " " + v +
                                      " are two answers to one question; give one");
                } else {
                    schemes.emplace_back(a, v);
                }
            }
            i += 2;
            continue;
        }
        if (a == "--help") {
            sorvant::print(*run, HELP + "\n");
            return 0;
        }
        if (a == "--check") check = true;
        else if (a == "--reference") copy_media = false;
        else if (a == "--progress") progress = true;
        else if (a == "--report") {
        } else if (sorvant::is_toggle(a)) {
            if (std::find(toggles.begin(), toggles.end(), a) == toggles.end()) toggles.push_back(a);
        } else if (!a.empty() && a[0] == '-') {
            return refuse(a + " is not an option of this converter (sorvant --help lists them)");
        } else if (src) {
            return refuse(*src + " and " + a + " are two projects; give one");
        } else {
            src = a;
        }
        ++i;
    }
    if (!src || src->empty() || !outdir || outdir->empty()) return refuse(USAGE);
    auto has = [&](const char* t) { return std::find(toggles.begin(), toggles.end(), t) != toggles.end(); };
    if (has("--offline-bypassed-fx") && has("--skip-bypassed-fx"))
        return refuse("--offline-bypassed-fx and --skip-bypassed-fx are two answers to one question; give one");
    if (has("--no-track-colors") && scheme_of("--track-colors"))
        return refuse("--no-track-colors and --track-colors are two answers to one question; give one");
    if (has("--no-clip-colors") && scheme_of("--clip-colors"))
        return refuse("--no-clip-colors and --clip-colors are two answers to one question; give one");

    std::vector<std::string> extra = toggles;
    for (const char* opt : {"--track-colors", "--clip-colors"})
        if (const std::string* v = scheme_of(opt)) {
            extra.emplace_back(opt);
            extra.push_back(*v);
        }
    for (const auto& m : maps) {
        extra.emplace_back("--map");
        extra.push_back(m);
    }
    std::string s = sorvant::abs_norm(*src), o = sorvant::abs_norm(*outdir);
    // A line break in the folder's path would break the lines that name it; refused as the
    // session's path writer refuses it.
    if (std::any_of(o.begin(), o.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return fail(*run, "the session folder " + common::repr_text(o) +
                    " holds a control character, which a Pro Tools session does not take");
    if (auto why = session_folder_refusal(o)) return fail(*run, *why);
    try {
        // A data file beside the program that cannot be used is treated as absent from the
        // start, so that no sentence of the run is worded through it.
        (void)report::shipped_data_lines(*run);
        if (check) return do_check(run, s, o, copy_media, extra, media_notes);
        return do_convert(run, s, o, copy_media, progress, extra, media_notes);
    } catch (const std::exception& e) {
        return fail(*run, "the converter stopped with an error (" + sorvant::fault_text(e) + ")");
    }
}

}  // namespace quorvel_sorvant
