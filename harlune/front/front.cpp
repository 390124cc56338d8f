/*
 * Turns a command line into one run and its exit status. harlune_main sets up printing and calls
 * run_main inside a try, so a standard exception removes the run's files and ends as a printed
 * sentence with REFUSED. run_main first answers version, help and bad options, then learning, and
 * after that looks for a session to convert. The ordinary path opens a placing scope, converts,
 * writes the usage file if asked, may convert a second time, keeps the run's files and closes the
 * scope before it pauses.
 */
#include "harlune/front/front.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "common/env.hpp"
#include "common/exe_folder.hpp"
#include "common/faults.hpp"
#include "common/json.hpp"
#include "common/text.hpp"
#include "common/files.hpp"
#include "common/made.hpp"
#include "harlune/session/console.hpp"
#include "harlune/front/convert.hpp"
#include "harlune/plugins/learn.hpp"
#include "harlune/stages/options.hpp"
#include "harlune/stages/conversion.hpp"
#include "harlune/front/usage.hpp"
#include "harlune/stages/outputs.hpp"

namespace zud {

namespace {

// Stands in when the conversion left no session part, so the usage record carries these keys even
// then. It has no outer braces and no leading comma, because usage_record supplies both.
constexpr const char* EMPTY_SESSION_PART = "\"session\":{},\"plugins\":[],\"not_converted\":[],\"warnings\":[]";

// Runs the in-process call and compares its report text with the file it wrote.
int self_test(const Console& console, const Options& options) {
    // The report is forced on in a copy: without it there might be no file to compare, and the
    // caller's options must stay as they were given.
    Options copy = options;
    copy.report = true;
    ConversionResult result;
    Conversion s;
    s.console = console;
    int rc = convert_session(s, &copy, &result, nullptr);
    std::string on_disk;
    if (!result.report_path.empty()) {
        if (std::FILE* f = std::fopen(result.report_path.c_str(), "rb")) {
            char buf[8192];
            std::size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) on_disk.append(buf, n);
            std::fclose(f);
        }
    }
    // An empty or unreadable report file counts as DIFFER even when the report text is empty too,
    // so two missing reports cannot pass as equal. The verdict is just printed; the exit status
    // remains that of the conversion.
    const char* verdict = !on_disk.empty() && on_disk == result.report_text ? "IDENTICAL" : "DIFFER";
    console_printf(console, "  API SELFTEST: rc=%d report_text=%d ondisk=%d %s\n", rc, static_cast<int>(result.report_text.size()),
                   static_cast<int>(on_disk.size()), verdict);
    console_printf(console, "  API SELFTEST: console_text=%d bytes\n", static_cast<int>(result.console_text.size()));
    return rc;
}

// A usage file that cannot be written is the run's problem, also on its summary line.
void write_usage_file(Conversion& s, const std::string& path, int result) {
    const std::string& part = s.usage_session_part;
    std::string reason;
    if (!write_whole_file(s, path, usage_record(result, part.empty() ? EMPTY_SESSION_PART : part), reason)) {
        console_printf(s.console, "  could not write the usage summary file\n");
        keep_first_problem(s, "write", "the usage summary file " + path + " could not be written (" + reason + ")");
        // The suffix test keeps the mark from appearing twice when the summary line already ends
        // with it. An empty summary line stays empty, so the mark is never printed alone.
        if (!s.summary_line.empty() && !s.summary_line.ends_with(" problem=1")) s.summary_line += " problem=1";
    }
}

}  // namespace

// session_part goes in unescaped after a comma, so it must be one or more finished JSON members
// without braces around them. With result 0 and "session":{} the line ends in
// "result":"converted","session":{}} and a newline. A result other than 0 reads as failed.
std::string usage_record(int result, const std::string& session_part) {
    return std::string("{\"schema\":\"quorvel-usage 1\",\"converter\":") + common::json_bytes(VERSION) + ",\"build\":" + BUILD +
           ",\"result\":\"" + (result == 0 ? "converted" : "failed") + "\"," + session_part + "}\n";
}

std::string second_pass_output(const std::string& output) { return cut_extension(output) + "-2nd.rpp"; }

namespace {

// Declared here because harlune_main calls it before its definition further down.
int run_main(const Console& console, const std::vector<std::string>& args);

}  // namespace

int harlune_main(const std::vector<std::string>& args) {
    answer_stop();
    // The console holds a pointer to this sink. Both are declared outside the try so that the
    // handler can still print through them.
    StdoutSink sink;
    const Console console{&sink};
    try {
        return run_main(console, args);
    } catch (const std::exception& e) {
        // A run that cannot go on (no memory, no resource under a limit) ends with its sentence,
        // and what it had made goes.
        remove_run_files();
        const std::optional<std::string> words = common::system_fault_words(e);
        // Printing builds strings and may itself throw, for instance when memory has run out. That
        // second failure is swallowed so the caller still gets REFUSED.
        try {
            console_printf(console, "\n  Not converted: %s.\n",
                           words ? words->c_str() : (std::string("the conversion stopped with an error (") + e.what() + ")").c_str());
        } catch (...) {
        }
        return REFUSED;
    }
}

namespace {

int run_main(const Console& console, const std::vector<std::string>& args) {
    CommandLine cl = parse_command_line(args);
    // The data files beside the program are found where the system says the program is: a
    // bare name started through the search path would put them in the current folder.
    if (const std::string own = common::exe_folder(); !own.empty()) cl.options.program_path = own + "/harlune";
    switch (cl.mode) {
        case CommandLine::Mode::version:
            std::printf("harlune %s (build %s)\n", VERSION, BUILD);
            std::fflush(stdout);
            return 0;
        case CommandLine::Mode::help:
            console_printf(console, "%s", HELP_TEXT);
            return 0;
        case CommandLine::Mode::unknown_option:
        case CommandLine::Mode::missing_value:
        case CommandLine::Mode::bad_value: {
            const std::string& a = cl.unknown;
            std::string said, short_said;
            if (cl.mode == CommandLine::Mode::unknown_option) {
                said = "Unknown option: " + a;
                short_said = a + " is not an option of this version";
            } else if (cl.mode == CommandLine::Mode::bad_value) {
                said = common::cfmt("Bad value: %s takes a tempo REAPER can hold, %g to %g BPM, and \"%s\" is none.", a.c_str(),
                                    LOWEST_TEMPO, HIGHEST_TEMPO, cl.value.c_str());
                short_said = common::cfmt("%s %s is not a tempo from %g to %g BPM", a.c_str(), cl.value.c_str(), LOWEST_TEMPO, HIGHEST_TEMPO);
            } else if (a == "--learn") {
                said = "Missing value: --learn takes two values, CHAIN and SIGN.";
                short_said = "--learn needs two values, CHAIN and SIGN";
            } else {
                said = "Missing value: " + a + " takes a value, and none follows it.";
                short_said = a + " needs a value, and none was given";
            }
            // The long wording tells the user what was wrong with the option, and the short one
            // completes the closing "Not converted" line. These three modes return 2, which sets
            // them apart from the 1 returned when no session is found.
            console_printf(console, "\n  %s\n\n  Run  harlune --help  for the options this version understands.\n  Not converted: %s.\n",
                           said.c_str(), short_said.c_str());
            wait_for_enter(console, cl.options.pause_at_exit);
            return 2;
        }
        case CommandLine::Mode::run:
            break;
    }
    Options& o = cl.options;
    // Learning comes before the search for a session because it needs none: it works from the
    // chain and sign values and the program path set above.
    if (cl.learn) {
        int rc = learn_plugin(console, cl.learn_chain, cl.learn_sign, o.program_path);
        wait_for_enter(console, cl.options.pause_at_exit);
        return rc;
    }
    std::string session = find_session_path(cl.positional);
    // A folder named by the user wins. Otherwise it is derived from the session path, which is why
    // the session has to be found first.
    if (!o.audio_dir_given && !session.empty()) o.audio_dir = audio_folder_beside(session);
    if (session.empty()) {
        console_printf(console, "harlune: drag a .zud file onto this program.\n");
        wait_for_enter(console, cl.options.pause_at_exit);
        return 1;
    }
    o.session = session;
    // The self test returns here, before the placing scope is opened, so the usage file, the
    // second pass and the pause do not apply to it.
    if (common::env_value("ZUD_API_SELFTEST")) return self_test(console, o);

    // What killed runs left (their temporary files) goes before this run makes its own.
    common::made::start("harlune");
    // The project, the report and the run's other files are placed as one: see PlacingScope.
    std::optional<PlacingScope> placing(std::in_place);
    int status;
    // Check and list runs write no usage record, even when a path for one was given.
    const bool usage = !o.usage_json.empty() && !o.check && !o.list;
    if (cl.progress) {
        StderrProgress progress;
        Conversion s;
        s.console = console;
        status = convert_session(s, &o, nullptr, &progress);
        // This must come before the problem and summary lines are printed below, since a failed
        // write can set the first and add to the second.
        if (usage) write_usage_file(s, o.usage_json, status);
        // The closing step is reported for status 0 alone, so whoever reads the progress does not
        // see "done" after a failed run.
        if (status == 0) progress.report(6, 6, "done");
        if (!s.problem_kind.empty()) {
            std::fprintf(stderr, "problem kind=%s %s\n", s.problem_kind.c_str(), s.problem_detail.c_str());
            std::fflush(stderr);
        }
        if (!s.summary_line.empty()) {
            std::fprintf(stderr, "%s\n", s.summary_line.c_str());
            std::fflush(stderr);
        }
    } else {
        Conversion s;
        s.console = console;
        status = convert_session(s, &o, nullptr, nullptr);
        if (usage) write_usage_file(s, o.usage_json, status);
    }

    // The second pass runs after a successful first one, and its status then replaces the first.
    // It takes a fresh Conversion, so no state carries over from the first pass, and its own
    // output path: /x/song.rpp gives /x/song-2nd.rpp.
    if (cl.convert_twice && status == 0) {
        if (o.output.empty()) {
            console_printf(console, "  --convert-twice needs -o: both passes would write the same file.\n");
            status = 1;
        } else {
            Options second = o;
            second.output = second_pass_output(o.output);
            // A second-pass project left by an earlier run would otherwise stand in the way.
            second.overwrite = true;
            Conversion again;
            again.console = console;
            status = convert_session(again, &second, nullptr, nullptr);
        }
    }
    keep_run_files();
    // Ending the scope by hand closes it before the wait for Enter instead of at the return, which
    // is why it is held in an optional.
    placing.reset();
    wait_for_enter(console, cl.options.pause_at_exit);
    return status;
}

}  // namespace

}  // namespace zud
