#pragma once
// One conversion's own state, made fresh for each and passed along with its plan: the options
// given, the tables the environment chose as it began, where it prints, what its readers have
// learnt of the files and plug-ins, and the steps a test may put its own in place of.

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sorvant/project/sorvant_identity.hpp"
#include "sorvant/project/sorvant_tables.hpp"
#include "sorvant/project/sorvant_wavinfo.hpp"

namespace sorvant {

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
    // ---- the options of the command line ----

    // ---- the tables chosen from the environment as the run begins ----
    Tables tables = Tables::from_environment();

    // ---- where the run prints ----

    // ---- what the readers have learnt ----
    // REAPER's parameter names, read on first use.
    std::optional<ParamNames> param_names;
    // The facts of the audio files read, by path, size and time of change.
    WavCache wav_facts;
    Decodes decodes;
    // The plug-in identities guessed.
    GuessedIdentities guessed;

    // ---- the steps a test may replace ----
};
using RunPtr = std::shared_ptr<Run>;

// A run with no options given, its tables chosen from the environment as it is now.
RunPtr new_run();

}  // namespace sorvant
