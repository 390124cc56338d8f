#pragma once
// One conversion's own state, made fresh for each and passed along with its plan: the options
// given, the tables the environment chose as it began, where it prints, what its readers have
// learnt of the files and plug-ins, and the steps a test may put its own in place of.

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "sorvant/files/decode.hpp"
#include "sorvant/plugins/identity/predguess.hpp"
#include "sorvant/plugins/identity/predident.hpp"
#include "sorvant/plugins/identity/ptcache.hpp"
#include "sorvant/plugins/laneids.hpp"

#include "sorvant/project/sorvant_options.hpp"

namespace sorvant {

struct Run {
    // ---- the options of the command line ----
    Options options = Options::from_words({});
    // Whether the switch leaves its rule on in this run (Options::switch_on).
    bool on(const char* name) const { return options.switch_on(name); }
    bool off(const char* name) const { return !options.switch_on(name); }

    // ---- the tables chosen from the environment as the run begins ----

    // ---- where the run prints ----

    // ---- what the readers have learnt ----
    laneids::PtControls ptcontrols;     // Pro Tools' own control lists
    decode::MovieRecords movies;        // what each movie's decode or copy found
    ptcache::PluginList plugin_list;    // Pro Tools' plug-in list of this computer, guessed types added
    predident::KeptIndex plugin_index;  // the list's index
    predguess::KeptVendors vendors;     // the list's makers by vendor
    // The identity guessed for a block, by display name and identity token, made once a run.
    std::map<std::pair<std::string, std::string>, predident::Resolution> guessed;

    // ---- the steps a test may replace ----
};
using RunPtr = std::shared_ptr<Run>;

// A run with no options given, its tables chosen from the environment as it is now.
RunPtr new_run();

}  // namespace sorvant
