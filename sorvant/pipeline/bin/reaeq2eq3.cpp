// reaeq2eq3 PROJECT.rpp [RATE]: every ReaEQ of a REAPER project, its bands and its EQ3 plan.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/plugins/reaeq2eq3.hpp"

namespace {

constexpr const char* HELP =
    "usage: reaeq2eq3 PROJECT.rpp [RATE]\n"
    "every ReaEQ of the project: its bands, and the plan\n"
    "\n"
    "Reads the saved state of every ReaEQ in the tracks' effect chains and plans it as the\n"
    "converter does, at RATE Hz (48000 when not given): each band is taken as the digital\n"
    "filter ReaEQ plays, an EQ3 band of the same kind is moved until its analog curve follows\n"
    "it from 20 Hz to 20 kHz, and the bands are placed in the slots of EQ3 7-Band inserts\n"
    "(HPF, LF, LMF, MF, HMF, HF, LPF), the global gain spread over their output gains.\n"
    "Prints each ReaEQ's bands, how far each planned band stays from REAPER's curve, the\n"
    "controls of every insert and a note for every band not carried across. Writes nothing.\n";

// The text goes out through fputs and not as a format, so a percent sign in a track name prints as
// it stands.
void print(const std::string& s) { std::fputs((s + "\n").c_str(), stdout); }

// Returns 2 after printing the usage for a wrong argument count and 0 once the project has been
// gone through. Other failures leave as exceptions, which main turns into status 1.
int run(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fputs(HELP, stdout);
        return 2;
    }
    // stod stops at the first character it can't use and reports how many it took. For "48000Hz"
    // that is 5 of 7, so the rate is refused instead of being cut to 48000; text with no number at
    // the start makes stod itself throw.
    std::size_t used = 0;
    const double rate = argc == 3 ? std::stod(argv[2], &used) : 48000.0;
    if (argc == 3 && used != std::string(argv[2]).size()) throw std::invalid_argument("the rate is not a number");
    const auto root = sorvant::parse_rpp(common::utf8_lenient(common::read_file(argv[1])));
    for (const auto& track : root->children("TRACK")) {
        const auto name_line = track->first("NAME");
        const std::string name = name_line && !name_line->empty() ? name_line->front() : "";
        for (const auto& chain : track->children("FXCHAIN")) {
            for (const auto& fx : chain->kids) {
                // The test for empty arguments has to stand before the look at args[0].
                if (fx->tag != "VST" || fx->args.empty() || fx->args[0].find("ReaEQ") == std::string::npos) continue;
                std::vector<std::string> lines;
                // Only the first token of each line is state text; blank lines are passed over
                // because front() needs an element.
                for (const auto& l : fx->lines)
                    if (!l->empty()) lines.emplace_back(l->front());
                reaeq2eq3::Bands read;
                // Only the reading is guarded here: a ReaEQ whose state is refused is reported
                // under its track's name and the loop goes on. An exception from the planning
                // below ends the whole run.
                try {
                    read = reaeq2eq3::parse_reaeq(reaeq2eq3::read_state(lines));
                } catch (const reaeq2eq3::Refuse& r) {
                    print(name + ": ReaEQ not read: " + r.what());
                    continue;
                }
                print(common::cfmt("%s: ReaEQ, %zu band(s), global gain %+.2f dB", name.c_str(), read.bands.size(), read.gain_db));
                // The fourth argument may be absent, so the count is checked before it is read.
                const bool of_eq3 = fx->args.size() > 3 && reaeq2eq3::stands_for_eq3(fx->args[3]);
                const reaeq2eq3::Plan p = reaeq2eq3::plan(read.bands, read.gain_db, rate, false, of_eq3);
                for (const auto& f : p.fits)
                    print(common::cfmt("   band %d as %s: %s, furthest %.3f dB", f.n, f.kind.c_str(),
                                       f.moved ? "moved to follow REAPER's curve" : "as copied", f.worst));
                for (std::size_t i = 0; i < p.eqs.size(); ++i)
                    print(common::cfmt("   EQ3 %zu: ", i + 1) + reaeq2eq3::controls_text(p.eqs[i]));
                for (const auto& note : p.notes) print("   " + note);
            }
        }
    }
    return 0;
}

}  // namespace

// Standard output is flushed before the error is written, so the lines already printed come ahead
// of the message when both streams go to one place.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "reaeq2eq3: %s\n", e.what());
        return 1;
    }
}
