// sorvantdev: the developer commands beside the converter, which the converter never runs:
// scoring the plug-in state predictor and translators on a corpus folder (harlune
// --dump-corpus), and the self-checks of the plug-in tables.
#include <exception>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "sorvant/plugins/makers/alab.hpp"
#include "sorvant/plugins/makers/helixnat.hpp"
#include "sorvant/plugins/laneids.hpp"
#include "sorvant/plugins/identity/predident.hpp"
#include "sorvant/plugins/predwidth.hpp"
#include "sorvant/plugins/revpredict.hpp"
#include "sorvant/plugins/makers/ttcc.hpp"
#include "sorvant/plugins/makers/vinyl.hpp"

namespace {

using Command = std::function<int(const std::vector<std::string>&, std::ostream&)>;

// Each command takes the words from its own name on. One line a command.
struct Entry {
    // Called with the command's own name at index 0 and its arguments after it; the result becomes
    // the exit status.
    Command run;
    const char* args;
    const char* what;
};
// The map sorts by name, so the usage text lists the commands alphabetically, whatever their order
// here.
const std::map<std::string, Entry> COMMANDS = {
    {"alab", {alab::main, "FOLDER", "Analog Lab 4's rule built with one teacher on a folder of pairs"}},
    {"helix", {helixnat::main, "FOLDER", "Helix Native's rule rebuilding a folder of pairs"}},
    {"revpredict", {revpredict::main, "CORPUS_DIR [SIG ...]", "the teacher predictor scored on a corpus"}},
    {"ttcc", {ttcc::main, "CORPUS_DIR", "Tube-Tech Classic Channel's translator scored on a corpus"}},
    {"vinyl", {vinyl::main, "CORPUS_DIR", "Vinyl's translator scored on a corpus"}},
    {"widths",
     {[](const std::vector<std::string>& a, std::ostream& out) {
          ptcache::PluginList list;
          // The name at index 0 is skipped, leaving the library words. Status is 0 whenever check
          // returns, so only an exception makes this command fail.
          predwidth::check(std::vector<std::string>(a.begin() + 1, a.end()), predwidth::load_library, list, out);
          return 0;
      },
      "LIBRARY ...", "the other-width prediction checked on teacher libraries"}},
    {"laneids", {laneids::main, "LANES.tsv PARAMS.tsv", "the control id rules held against lanes Pro Tools wrote"}},
    {"listcheck",
     {[](const std::vector<std::string>& a, std::ostream& out) { return predident::self_check_main(a, out); },
      "LIBRARY ...", "Pro Tools' plug-in list held against teacher libraries"}},
};

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    // The size is tested first, so args[1] is read only when it exists. A missing word and an
    // unknown one both give end() and lead to the usage text.
    const auto it = args.size() >= 2 ? COMMANDS.find(args[1]) : COMMANDS.end();
    if (it == COMMANDS.end()) {
        std::cout << "usage: sorvantdev COMMAND ...\n";
        for (const auto& [name, c] : COMMANDS) {
            const std::string words = name + " " + c.args;
            // Descriptions line up after 34 characters: "alab FOLDER" has 11, so it gets 23
            // spaces. Longer words get one space, because the unsigned subtraction would wrap
            // round.
            std::cout << "  sorvantdev " << words << std::string(words.size() < 34 ? 34 - words.size() : 1, ' ') << c.what
                      << '\n';
        }
        return 2;
    }
    try {
        // Drops the program name, so "sorvantdev vinyl DIR" reaches the command as "vinyl", "DIR".
        return it->second.run(std::vector<std::string>(args.begin() + 1, args.end()), std::cout);
    } catch (const std::exception& e) {
        // Results already printed come out before the error message.
        std::cout.flush();
        std::cerr << "sorvantdev " << args[1] << ": " << e.what() << '\n';
        return 3;
    }
}
