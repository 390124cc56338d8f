/*
 * Turns the argument list into a CommandLine in one left-to-right pass, where a later switch
 * overwrites an earlier one and a mode other than run returns at once with what was collected so
 * far. Words that are no option gather in positional; find_session_path takes such a list and
 * tries joins of its words against the disk, since an unquoted path with spaces arrives in pieces.
 * options_in_force goes the other way and writes Options back as option names. The functions share
 * no state and report through their results; none of them prints.
 */
#include "harlune/stages/options.hpp"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "common/text.hpp"
#include "harlune/session/console.hpp"
#include "harlune/stages/files.hpp"

namespace zud {

// The raw string opens with a line break, and the + 1 at its end steps the pointer past it, so the
// text starts at "harlune:". The two belong together: dropping only the break would lose the first
// letter. The options test looks up each option named here in its table, so a new one needs a row
// there.
const char* const HELP_TEXT = R"HELP(
harlune: convert a Pro Tools session to a REAPER project

  harlune "My Song.zud" [-o out.rpp] [--tempo N]
          [--audio-dir "Audio Files"] [--drop-alt-takes]
          [--no-fades] [--keep-fade-clips]
          [--no-click] [--report]
          [--vstini reaper-vstplugins64.ini] [--dump-cache]
          [--params harlune-params.tsv ...] [--want-params FILE]
          [--prefer-vst2]
          [--skip-bypassed-fx] [--offline-bypassed-fx]
          [--pt-theme auto|classic|dark]
          [--no-placeholders] [--no-aax-slots]
          [--comments project|item|none]
  harlune --learn chain.RfxChain AAXSIGN

  BEFORE YOU START: Pro Tools does NOT need to be installed, and
  neither do its AAX plug-ins -- this reads the session file. But
  REAPER cannot load an AAX, so for a plug-in to open there you need
  its VST, VST2 or VST3 build installed. Same product, usually the
  same installer with a different box selected. An empty slot in REAPER
  is almost always that, not a failed conversion -- the settings are
  in the project either way and appear once the plug-in is there.

  --check                answer "will this session convert?" and write
                         NOTHING. Same reading, same report, no files.
                         Use it before converting, or to see exactly
                         which plug-ins you are missing.
  --skip-bypassed-fx     leave out every plug-in that was bypassed or
                         made inactive in Pro Tools.
  --prefer-vst2          load the VST2 build wherever your REAPER scan
                         has one, falling back to VST3 when it does
                         not. The default is VST3 where both are
                         installed.
  --offline-bypassed-fx  keep them in the chain but OFFLINE: no DSP,
                         no RAM, one click in REAPER to bring back.
  --pt-theme classic     clip colors as Pro Tools' Classic theme draws
                         them. The default follows the session: Dark
                         from Pro Tools 2020.11 on, Classic before.
  --no-placeholders      do not insert plug-ins whose settings could not
                         be read (they go in offline by default).
  --no-aax-slots         do not leave a named, bypassed slot where an
                         AAX-only plug-in sat. The default leaves one
                         so the chain order survives and you can see
                         exactly where a replacement goes.
  --skip-missing-fx      leave out a plug-in that is not installed for
                         REAPER on this machine (the report names each).
                         The default writes it under its own name.
  --no-click             leave out Click tracks: every track holding
                         only Click II (any number of it), whatever its
                         name, and an empty track named Click. A track
                         holding anything else stays, named in the report.
  --skip-hidden-tracks   leave out tracks hidden in Pro Tools, with their
                         clips and plug-ins, even ones that play. A hidden
                         track a written track needs (an aux it sends or
                         outputs to, a key input, its folder) is kept.
                         The report names every track left out or kept.
  --skip-inactive-tracks leave out tracks made inactive in Pro Tools
                         (silent there; by default written muted). Kept
                         the same way when a written track needs one.
  --comments MODE        where Pro Tools track comments go: project
                         (the project notes window, one line per
                         track; the default), item (a small empty
                         item at the start of each commented track,
                         notes on the item), or none.
  --keep-frozen          deliver a track frozen in Pro Tools frozen in
                         REAPER: Pro Tools' own render plays, locked, and
                         Track > Unfreeze gives back the source clips and
                         plug-ins. Off: frozen tracks convert unfrozen.
  --keep-inaudible-midi  play the MIDI Pro Tools silences: notes and
                         controllers outside a clip's boundary are written
                         unmuted (by default they are kept, muted).
  --truncate-midi-to-clip
                         cut notes at the clip edge. By default a note
                         rings its full length past the edge, as Pro
                         Tools plays it; the notes are not shortened
                         either way, only the item.
  --no-stand-ins         leave Avid's own plug-ins as named, switched-off
                         slots instead of REAPER's stock equivalents: EQ3
                         7-Band, Dyn3 Compressor/Limiter and Expander/Gate,
                         Channel Strip, and Trim's gain and one-sided
                         polarity. Clip Effects are not plug-ins and still
                         carry.
  --progress             for the app: on stderr, one line per stage
                         ("progress 2/6 tracks") while converting, then
                         "progress 6/6 done" and one summary line
                         ("summary tracks=.. clips=.. notes=.. fx=..
                         written=.. needs_look=.."). Stdout is unchanged.
                         When something went wrong on this tool's side,
                         "problem kind=<kind> <detail>" comes just before
                         the summary, which then ends "problem=1".
  --no-track-colors      leave every track in REAPER's default color.
  --plain-master         keep the Pro Tools master fader on REAPER's master,
                         also where the master has plug-ins and its fader is
                         away from 0 dB or automated (the plug-ins then run
                         before the fader, not after it as in Pro Tools).
                         Without it such a master fader is written as a
                         track of its own that every track plays through
  --plain-fades          write every fade as an ordinary REAPER fade, also
                         where no REAPER shape follows Pro Tools' curve
                         (those are otherwise written as an envelope on
                         the item).
  --no-clip-colors       leave clips in their track's color.
  --tempo-ramps [ramps|steps]
                         write each drawn tempo ramp as one REAPER linear
                         tempo point instead of the steps Pro Tools stores.
                         Beat-anchored things after a ramp (bar lines,
                         tick-based items, MIDI notes) move by a few ms,
                         which the report prints; the default (steps)
                         keeps every position exactly as computed.
  --prefer-clap          use a plug-in's CLAP build where REAPER has one AND
                         its settings can be carried to it; otherwise the
                         VST build keeps them and the report says so.
  --usage-json FILE      also write an anonymous summary of this run to
                         FILE (counts, plug-in names and how each one
                         converted; no names of yours, no paths). This
                         program sends nothing; the app sends the file
                         only for people who switched usage summaries on.
  --usage-shared         the report's PRIVACY paragraph says that summary
                         is being shared (the app passes this with it).
  --predict              accepted and ignored: since v194 every plug-in
                         the converter can name is tried, including ones
                         no rule was written for, and the report names
                         every one whose settings were predicted.
  --no-kontakt-state     insert Kontakt without its settings (they are
                         written by default; --kontakt-state is the
                         default spelled out).
  --keep-plugin-midi     keep the MIDI trigger of FabFilter Pro-C 2 and
                         Saturn 2 as saved. By default it is switched
                         off on tracks that carry MIDI, where REAPER
                         would feed the track's notes to the plug-in.
  --no-sidechain         leave out sidechain (key input) routing.
  --no-stretch           ignore elastic audio: clips play unstretched.
  --list                 print the session's tempo, sample rate, tracks
                         and buses.
  --media-list           print every audio file the session lists, one
                         line each: present or missing, the length the
                         session stores, the file's own length, the name
                         and where it was looked for. Writes nothing.
  --media-note TEXT      a sentence for the report about an audio file
                         the app located by name (repeatable).
  --dump-cc              print the decoded MIDI controller streams
                         (for bug reports).
  --pause / --no-pause   hold the window open when finished. On
                         Windows this is on by default (so a
                         drag-and-drop run stays readable); on
                         macOS and Linux it is off.
  --report               also write a conversion report (.txt) next to
                         the .rpp: track list, plug-ins, what needs a look.
  --learn                teach this program a plug-in from a REAPER
                         .RfxChain export holding that one plug-in.
                         AAXSIGN is the 8-character signature this
                         program reports for it. Written to
                         harlune-plugins.txt beside this program.

Or drag a .zud file onto this program.
)HELP" + 1;

namespace {

bool is(const std::string& a, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (a == n) return true;
    return false;
}

}  // namespace

// Each argument is tried first against the options that consume the next word, then against the
// switches. A consumed word is not read as an option itself: "--pt-theme --report" leaves report
// off. Look at mode before using the options, since an early return leaves them only partly
// filled.
CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine cl;
    Options& o = cl.options;
    if (!args.empty()) o.program_path = args[0];
    const std::size_t n = args.size();
    for (std::size_t i = 1; i < n; ++i) {
        const std::string& a = args[i];
        // Asks only whether another word exists, not whether it looks like a value. That is how
        // "--tempo -5" reaches the tempo check and is refused as a bad value, not as a missing
        // one.
        const bool has_value = i + 1 < n;
        // Options that take a value; without one the command line names the option whose value is missing.
        {
            // Empty when there is no next word, so the chain below can assign first and the
            // missing value is caught after it. An empty word that was really given counts as a
            // value.
            const std::string v = has_value ? args[i + 1] : std::string();
            // Assumed true until the closing else finds that no name matched. A new option with a
            // value goes above that else and gets the missing-value check and the index step with
            // it.
            bool took = true;
            // --params and --media-note append, so repeats add up in order; the others keep the
            // last value. An unrecognized word after --pt-theme gives 0 and after --comments gives
            // 1, the same as the defaults, so "--comments Item" means project and raises no error.
            if (a == "-o") o.output = v;
            else if (a == "--tempo") {
                // There are three outcomes: a usable number is stored, a word that is present but
                // unusable ends the parse here, and no word at all falls through with took still
                // true, so the shared check below reports it as missing.
                if (const auto bpm = tempo_value(v)) o.tempo = *bpm;
                else if (has_value) {
                    cl.mode = CommandLine::Mode::bad_value;
                    cl.unknown = a;
                    cl.value = v;
                    return cl;
                }
            }
            else if (a == "--audio-dir") o.audio_dir = v, o.audio_dir_given = true;
            else if (a == "--media-note") o.media_note.push_back(v);
            else if (a == "--vstini") o.vstini = v;
            else if (a == "--params") o.params.push_back(v);
            else if (a == "--want-params") o.want_params = v;
            else if (a == "--usage-json") o.usage_json = v;
            else if (a == "--dump-corpus") o.corpus_folder = v;
            else if (a == "--pt-theme") o.pt_theme = v == "classic" || v == "light" ? 1 : v == "dark" ? 2 : 0;
            else if (a == "--comments") o.comments = v == "item" ? 0 : v == "none" ? 2 : 1;
            else took = false;
            // --learn needs two words and is not part of the chain above, so it has its own bound.
            // For "--learn chain", n is 3 and i is 1: has_value is true, yet 1 + 2 >= 3 holds and
            // the value counts as missing.
            if ((took && !has_value) || (a == "--learn" && i + 2 >= n)) {
                cl.mode = CommandLine::Mode::missing_value;
                cl.unknown = a;
                return cl;
            }
            if (took) {
                // Steps onto the value; the loop's own ++i moves past it. Without the continue the
                // option would reach the switches and be called unknown.
                ++i;
                continue;
            }
        }
        // A missing word has already returned above, so both reads are in range. In "--learn
        // c.RfxChain ABCD1234 --no-pause" the index goes from 1 to 3 here, and the loop then
        // carries on with --no-pause at 4.
        if (a == "--learn" && i + 2 < n) {
            cl.learn = true;
            cl.learn_chain = args[i + 1];
            cl.learn_sign = args[i + 2];
            i += 2;
            continue;
        }
        // The first stop wins: "--version --bogus" is a version request, while "--bogus --version"
        // is an unknown option. Where a value is expected, --version is taken as that value and
        // does not get here.
        if (a == "--version") {
            cl.mode = CommandLine::Mode::version;
            return cl;
        }
        if (a == "-h" || a == "--help") {
            cl.mode = CommandLine::Mode::help;
            return cl;
        }
        if (a == "--tempo-ramps") {
            o.tempo_ramps = true;
            // The word is optional, so it is consumed only when it is one of the two known ones.
            // "--tempo-ramps s.zud" turns ramps on and leaves s.zud to be collected as a
            // positional. "steps" compares as false, which also undoes an earlier --tempo-ramps.
            if (has_value && (args[i + 1] == "ramps" || args[i + 1] == "steps")) o.tempo_ramps = args[++i] == "ramps";
            continue;
        }
        // Where two switches write the same field, the later one wins: "--pause --no-pause" ends
        // false. --check also clears report, so "--report --check" leaves it off and "--check
        // --report" turns it on. Names with an empty branch are accepted without effect instead of
        // being refused as unknown. Empty arguments are dropped too; as positionals they would put
        // stray spaces into a joined path.
        if (a == "--keep-alt-takes") o.keep_alt_takes = true;
        else if (is(a, {"--drop-alt-takes", "--no-alt-takes"})) o.keep_alt_takes = false;
        else if (is(a, {"--ghost-clips", "--recover-deleted", "--predict"})) {}
        else if (a == "--list") o.list = true;
        else if (a == "--media-list") o.media_list = true;
        else if (a == "--check") o.check = true, o.report = false;
        else if (a == "--no-stretch") o.no_stretch = true;
        else if (a == "--keep-fade-clips") o.keep_fade_clips = true;
        else if (a == "--no-fades") o.no_fades = true;
        else if (a == "--dump-cache") o.dump_cache = true;
        else if (a == "--dump-cc") o.dump_cc = true;
        else if (is(a, {"--skip-bypassed-fx", "--skip-muted-fx"})) o.bypassed_fx = 2;
        else if (a == "--offline-bypassed-fx") o.bypassed_fx = 1;
        else if (a == "--no-placeholders") o.placeholders = false;
        else if (a == "--no-aax-slots") o.aax_slots = false;
        else if (a == "--skip-missing-fx") o.skip_missing_fx = true;
        else if (a == "--no-click") o.no_click = true;
        else if (a == "--skip-hidden-tracks") o.skip_hidden_tracks = true;
        else if (a == "--skip-inactive-tracks") o.skip_inactive_tracks = true;
        else if (a == "--no-sidechain") o.no_sidechain = true;
        else if (a == "--prefer-vst3") o.prefer_vst3 = true;
        else if (a == "--prefer-vst2") o.prefer_vst3 = false;
        else if (a == "--prefer-clap") o.prefer_clap = true;
        else if (a == "--usage-shared") o.usage_shared = true;
        else if (a == "--keep-frozen") o.keep_frozen = true;
        else if (a == "--keep-inaudible-midi") o.keep_inaudible_midi = true;
        else if (a == "--truncate-midi-to-clip") o.truncate_midi_to_clip = true;
        else if (a == "--no-track-colors") o.no_track_colors = true;
        else if (a == "--plain-fades") o.plain_fades = true;
        else if (a == "--plain-master") o.plain_master = true;
        else if (a == "--no-clip-colors") o.no_clip_colors = true;
        else if (a == "--no-stand-ins") o.no_stand_ins = true;
        else if (a == "--no-ara") o.no_ara = true;
        else if (a == "--progress") cl.progress = true;
        else if (a == "--no-kontakt-state") o.kontakt_state = false;
        else if (a == "--kontakt-state") o.kontakt_state = true;
        else if (a == "--keep-plugin-midi") o.keep_plugin_midi = true;
        else if (a == "--report") o.report = true;
        else if (a == "--pause") o.pause_at_exit = true;
        else if (a == "--no-pause") o.pause_at_exit = false;
        else if (a == "--overwrite") o.overwrite = true;
        else if (a == "--convert-twice") cl.convert_twice = true;
        else if (a.empty()) {}
        else if (a[0] == '-') {
            // Reached by anything with a leading dash that no branch matched, including a lone "-"
            // and a different case such as "--Report". A session name that starts with a dash has
            // to be given with its folder, as in ./-name, to be collected.
            cl.mode = CommandLine::Mode::unknown_option;
            cl.unknown = a;
            return cl;
        } else cl.positional.push_back(a);
    }
    return cl;
}

// Works from the final fields, not from the words typed. Aliases therefore come out under one name
// (--skip-muted-fx shows as --skip-bypassed-fx), and an option that only restates its default is
// left out. Some fields, such as output, report and pause_at_exit, add no name when set.
std::string options_in_force(const Options& o) {
    // Supplies the defaults of the number-coded fields. The plain flags do not use it: they test
    // the value itself, with a ! where the default is true, so changing such a default in the
    // struct means changing its line here as well.
    const Options d;
    std::vector<std::string> on;
    auto flag = [&](bool set, const char* name) {
        if (set) on.emplace_back(name);
    };
    // Zero means no tempo was given, and a parsed one is at least LOWEST_TEMPO, so the two cannot
    // be confused. %g drops trailing zeros: 120 gives "--tempo 120" and 98.5 gives "--tempo 98.5".
    if (o.tempo > 0) on.push_back(common::cfmt("--tempo %g", o.tempo));
    // Looks at the flag and not at the folder name, so giving the default name explicitly still
    // counts. Only the option is named, without its value, as for the other options that take a
    // path or free text.
    flag(o.audio_dir_given, "--audio-dir");
    flag(!o.keep_alt_takes, "--drop-alt-takes");
    flag(o.no_fades, "--no-fades");
    flag(o.keep_fade_clips, "--keep-fade-clips");
    flag(o.no_click, "--no-click");
    flag(!o.vstini.empty(), "--vstini");
    flag(o.dump_cache, "--dump-cache");
    flag(!o.params.empty(), "--params");
    flag(!o.want_params.empty(), "--want-params");
    flag(!o.prefer_vst3, "--prefer-vst2");
    flag(o.bypassed_fx == 2, "--skip-bypassed-fx");
    flag(o.bypassed_fx == 1, "--offline-bypassed-fx");
    // The outer test rules out 0, so of the codes the parser stores only 1 and 2 reach the choice.
    // The comments line works the same way: 1 is ruled out, leaving 0 for item and 2 for none.
    if (o.pt_theme != d.pt_theme) on.emplace_back(o.pt_theme == 1 ? "--pt-theme classic" : "--pt-theme dark");
    flag(!o.placeholders, "--no-placeholders");
    flag(!o.aax_slots, "--no-aax-slots");
    if (o.comments != d.comments) on.emplace_back(o.comments == 0 ? "--comments item" : "--comments none");
    flag(o.check, "--check");
    flag(o.skip_missing_fx, "--skip-missing-fx");
    flag(o.skip_hidden_tracks, "--skip-hidden-tracks");
    flag(o.skip_inactive_tracks, "--skip-inactive-tracks");
    flag(o.keep_frozen, "--keep-frozen");
    flag(o.keep_inaudible_midi, "--keep-inaudible-midi");
    flag(o.truncate_midi_to_clip, "--truncate-midi-to-clip");
    flag(o.no_stand_ins, "--no-stand-ins");
    flag(o.no_track_colors, "--no-track-colors");
    flag(o.plain_master, "--plain-master");
    flag(o.plain_fades, "--plain-fades");
    flag(o.no_clip_colors, "--no-clip-colors");
    flag(o.tempo_ramps, "--tempo-ramps");
    flag(o.prefer_clap, "--prefer-clap");
    flag(!o.usage_json.empty(), "--usage-json");
    flag(o.usage_shared, "--usage-shared");
    flag(!o.kontakt_state, "--no-kontakt-state");
    flag(o.keep_plugin_midi, "--keep-plugin-midi");
    flag(o.no_sidechain, "--no-sidechain");
    flag(o.no_stretch, "--no-stretch");
    flag(o.list, "--list");
    flag(o.media_list, "--media-list");
    flag(!o.media_note.empty(), "--media-note");
    flag(o.dump_cc, "--dump-cc");
    flag(o.no_ara, "--no-ara");
    flag(o.overwrite, "--overwrite");
    std::string text;
    // The space goes in front of each name except the first, which is recognized by text still
    // being empty. This relies on no name being empty, and it gives an empty string when
    // everything is at its default.
    for (const std::string& name : on) text += (text.empty() ? "" : " ") + name;
    return text;
}

std::optional<double> tempo_value(const std::string& text) {
    // strtod skips leading white space, so " 120" would pass the checks below if it were not
    // refused here. The empty test must come first because front() needs a character, and the cast
    // is needed because isspace is undefined for negative char values.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    char* end = nullptr;
    const double bpm = std::strtod(text.c_str(), &end);
    // end is the first character strtod did not use: for "98.5x" it stops at the x, and for "abc"
    // it stays at the start. "nan" and "inf" are read whole, so isfinite is needed; a NaN compares
    // false with both bounds and would slip through. "1e9" fails the upper bound, while 1 and 960
    // themselves pass.
    if (end != text.c_str() + text.size() || !std::isfinite(bpm) || bpm < LOWEST_TEMPO || bpm > HIGHEST_TEMPO) return std::nullopt;
    return bpm;
}

// Tries contiguous runs from n words down to one and returns the first that exists. For a, b and c
// the order is "a b c", "a b", "b c", "a", "b", "c", so a file named by fewer words cannot hide
// the longer name. The cost is at most n(n+1)/2 file checks, 6 for three words.
std::string find_session_path(const std::vector<std::string>& positional) {
    const std::size_t n = positional.size();
    auto join = [&](std::size_t start, std::size_t len) {
        std::string s = positional[start];
        for (std::size_t k = start + 1; k < start + len; ++k) s += " " + positional[k];
        return s;
    };
    // len is unsigned, so the loop has to end at 1; a test for len >= 0 would not become false.
    // With no words the body is not entered.
    for (std::size_t len = n; len >= 1; --len)
        for (std::size_t start = 0; start + len <= n; ++start) {
            std::string candidate = join(start, len);
            if (file_exists(candidate)) return candidate;
        }
    // Without a match the caller still gets the text as typed, so the result alone does not prove
    // that a file exists. The test of n protects join, which reads its first word unconditionally.
    return n ? join(0, n) : std::string();
}

std::string audio_folder_beside(const std::string& session) {
    // Either separator counts on every platform, and the last one wins: "C:\s\My Song.zud" is cut
    // at its second backslash and gives "C:\s/Audio Files".
    std::size_t cut = session.find_last_of("/\\");
    // A bare file name has no folder part, so "." stands for the current directory. For "/a.zud"
    // the cut is 0 and the empty prefix still gives "/Audio Files". Nothing here checks that the
    // folder exists.
    return (cut == std::string::npos ? std::string(".") : session.substr(0, cut)) + "/Audio Files";
}

}  // namespace zud
