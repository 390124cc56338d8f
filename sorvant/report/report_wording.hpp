#pragma once
// The formal wording of the converter's own sentences in the customer's report. The
// wording tables beside the program ("sorvant_wording*.tsv") hold one row a sentence: a
// pattern and the formal wording to print in its place. A sentence no row matches is
// printed as the converter wrote it.
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sorvant/report/pattern.hpp"

namespace report_wording {

// A table that cannot be read, is not UTF-8, or holds a row that cannot be used.
class TableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The main wording table; every "sorvant_wording*.tsv" of the folder is a wording table.
inline constexpr std::string_view TABLE = "sorvant_wording.tsv";

// One quoted name as the converter writes it, quotes included; no capturing group.
inline constexpr std::string_view REPR = R"((?:'(?:[^'\\]|\\.)*'|\"(?:[^\"\\]|\\.)*\"))";

// The pattern shorthands, each one capturing group, in the order they are written out.
inline const std::vector<std::pair<std::string, std::string>>& SHORT() {
    static const std::vector<std::pair<std::string, std::string>> s = {
        {"{Q}", "(" + std::string(REPR) + ")"},
        {"{N}", R"(([+-]?\d+(?:\.\d+)?))"},
        {"{T}", "(.*?)"},
    };
    return s;
}

// A number macro in a wording: {N:one|many}.
inline constexpr std::string_view MACRO_RE = R"(\{(\d+):([^|{}]*)\|([^|{}]*)\})";

// A verb after a plural count, and its form after a count of 1, in this order.
inline const std::vector<std::pair<std::string, std::string>>& SINGULAR_VERB() {
    static const std::vector<std::pair<std::string, std::string>> v = {
        {"are", "is"},     {"were", "was"},     {"have", "has"},   {"play", "plays"},
        {"take", "takes"}, {"hold", "holds"},   {"do", "does"},    {"sound", "sounds"},
        {"start", "starts"}, {"run", "runs"},   {"lie", "lies"},   {"begin", "begins"},
        {"come", "comes"},
    };
    return v;
}

// The lab report's headings whose entries are converter sentences, in this order.
inline const std::vector<std::string>& SECTIONS() {
    static const std::vector<std::string> s = {
        "NOT WRITTEN", "ITEMS LEFT OUT", "TRACKS NOT MADE", "AUDIO OF A KIND NOT WRITTEN",
        "NOT MADE", "LEFT OUT", "AUDIO NOT WRITTEN"};
    return s;
}

// A plug-in's name at the start of a plug-in sentence.
inline constexpr std::string_view PLUGIN_RE =
    R"(plug-in (?:[A-Za-z0-9]+: )?.*?(?= is | on the master|: | \(REAPER's|, (?:band|its)|$))";

// Words in capitals that are never emphasis.
inline const std::vector<std::string>& CAPS_OK() {
    static const std::vector<std::string> c = {
        "AAX", "AIFF", "ARA", "ASCII", "AU",   "BPM", "CLAP", "CPU",  "DX",   "EQ3", "FLAC", "FX",
        "ID",  "II",   "III", "JS",    "LCR",  "LFE", "LV2",  "MIDI", "MP3",  "MXF", "OGG",  "OTT",
        "PCM", "REAPER", "SMPTE", "UTF", "VCA", "VST", "VST2", "VST3", "VSTi", "WAV"};
    return c;
}

// One row of a wording table.
struct Row {
    pattern::Regex rx;   // anchored to the whole sentence unless inline
    std::string wording;
    std::string place;   // "file:line", the file without its folder
    bool inline_row = false;
};
using Rules = std::vector<Row>;

// The folder beside the running program (links resolved), where the tables are looked for
// first; the current folder when the system cannot tell.
const std::string& here();
// The folder of this module's own source file, the second place the tables are looked for.
std::string module_folder();

// Wording tables of a list of folders: the first folder holding at least one table gives
// them all. The rows are read once and held.
class WordingTables {
public:
    explicit WordingTables(std::vector<std::string> folders);

    // The tables of the first folder that has any, sorted by name; empty where none has.
    std::vector<std::string> table_paths() const;
    // The rows of table_paths(), read at the first call and held; a TableError where a
    // table cannot be used, and then nothing is held.
    const Rules& rules();
    // As rules(), but a table that cannot be used is treated as absent: no rows are held
    // and the reason is returned (a sentence naming the table and its fault).
    std::optional<std::string> rules_or_absent();

private:
    std::vector<std::string> folders_;
    std::optional<Rules> held_;
};

// The process's tables: the program's folder, then the module's folder.
WordingTables& default_tables();

std::vector<std::string> table_paths();
// Every shorthand of SHORT written out.
std::string expand(std::string_view pat);
// The rows of the default tables, held for the life of the process.
const Rules& load();
// The rows of the given tables, read every time.
Rules load(const std::vector<std::string>& paths);
// The wording with its number macros and group references filled from m; a TableError for
// a group the row's pattern lacks.
std::string fill(std::string_view wording, const pattern::Match& m);

// The highest group number a wording names, in a macro or a "$N"; -1 where it names none.
long highest_group(std::string_view wording);

// The formal wording of one converter sentence (rules: the default tables where null).
std::string formal(std::string_view text, const Rules* rules = nullptr);
// The place of the whole-sentence row that words the sentence, "inline" where only inline
// rows change it, none where no row applies.
std::optional<std::string> matched(std::string_view text, const Rules* rules = nullptr);
// Every "N word(s)" given the number of its count, the verb after a count of 1 agreeing.
std::string plural_fix(std::string_view text);
// What the customer's report prints for a sentence: formal, "this tool" made "the
// converter", then plural_fix.
std::string reported(std::string_view text, const Rules* rules = nullptr);
// A lab report line without its place, or none where it names no place.
std::optional<std::string> split_where(std::string_view line);

// ---- Sentence shapes, facts and style faults ----

// The sentence with its plug-in name made "plug-in P", its quoted names "Q", its numbers "N".
std::string shape(std::string_view text);
// The quoted names (with their quotes) and the numbers that a wording may never drop.
std::pair<std::vector<std::string>, std::vector<std::string>> facts(std::string_view text);
// What a formal wording may never hold: "(s)", "this tool", "dash", "macro left" and
// "capitals: " with the emphasised words (those whose lower case is in vocab).
std::vector<std::string> style_faults(std::string_view out, std::string_view src,
                                      const std::set<std::string>& vocab = {});

// ---- Sentences of lab reports ----

// The kind of each sentence met, by the sentence: "file reason", "reason", "plug-in line" or
// the section's heading in lower case.
using SentenceKinds = std::map<std::string, std::string>;

// Every sentence of the lab reports (folders: their "*.txt" files but "*.out.txt") that the
// customer's report shows, with the report it came from, handed to each in turn; the kind of
// each gathered into kinds where given.
void sentences(const std::vector<std::string>& paths,
               const std::function<void(const std::string& report, const std::string& sentence)>& each,
               SentenceKinds* kinds = nullptr);

// ---- Developer commands ----

// The sentences of lab reports by shape, most common first, with the row that words each
// shape; "--unmatched" lists only the shapes no row words; dump names a JSON file to write.
int survey(const std::vector<std::string>& paths, bool only_unmatched, const std::optional<std::string>& dump,
           const Rules& rules, std::ostream& out);
// The fact check: every matched sentence keeps its numbers and quoted names and has no
// style fault. 1 when any sentence fails, else 0.
int check(const std::vector<std::string>& paths, const Rules& rules, std::ostream& out);
// Customer reports: the lines of NEEDS A LOOK and EVERY PLUG-IN still in the converter's
// own form. 1 when any was found, else 0; a report that cannot be read is a std::system_error.
int lint(const std::vector<std::string>& paths, std::ostream& out);

// "survey", "check" or "lint" with their arguments (argv[0] the program's name); the exit
// status.
int main(const std::vector<std::string>& argv, std::ostream& out);

}  // namespace report_wording
