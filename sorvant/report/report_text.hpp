#pragma once
// The text pieces of the customer report: plan lines split into place and sentence,
// wrapping and folding at the report width, omissions grouped by kind, audio files listed
// by folder, and the converter's account as the customer reads it.
#include <compare>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text_blocks.hpp"
#include "sorvant/report/pattern.hpp"
#include "sorvant/report/report_wording.hpp"

namespace report_text {

using report_wording::REPR;

// ---- Report entries ----

// A project track as a place names it: its number and its quoted name as written.
struct TrackKey {
    unsigned long long n = 0;
    std::string q;
    auto operator<=>(const TrackKey&) const = default;
};

// A plan line ("where: what") as its place and its sentence.
std::pair<std::string, std::string> split_entry(std::string_view entry);
// A place as the track it names (none where it names no track) and the rest of the place.
std::pair<std::optional<TrackKey>, std::string> split_where(std::string_view where);
// A quoted name back as the name.
std::string unrepr(std::string_view r);

// ---- Wrapping and counts ----

inline constexpr std::size_t WIDTH = 80;

std::vector<std::string> wrap(std::string_view text, std::string_view first = "",
                              std::string_view rest = "", std::size_t width = WIDTH);
// "1 track", "3 tracks"; plural where given and not empty, else word + "s".
std::string nof(long long n, std::string_view word, std::string_view plural = "");
std::vector<std::string> wrap_items(const std::vector<std::string>& items, std::string_view first = "",
                                    std::string_view rest = "", std::size_t width = WIDTH);

// ---- Folding at the report width ----

// Line heads that name a path and are never broken.
inline const std::vector<std::string>& EXEMPT() {
    static const std::vector<std::string> e = {"source   ", "output   ", "details  ", "report     "};
    return e;
}

std::vector<std::string> fold_lines(const std::vector<std::string>& lines, std::size_t width = WIDTH);
// The same lines as one text, each ended by a line end.
std::string folded_text(const std::vector<std::string_view>& lines, std::size_t width = WIDTH);
std::string folded_text(const std::vector<std::string>& lines, std::size_t width = WIDTH);
// The same text handed to put in pieces, in order, a few pieces held at a time; the lines are as
// report::shown gives them.
void fold_out(const std::vector<std::string_view>& lines, const std::function<void(std::string_view)>& put,
              std::size_t width = WIDTH);
std::vector<std::string> fold_one(std::string_view ln, std::string_view rest, std::size_t width = WIDTH);

// ---- Kinds table ----

inline constexpr std::string_view KINDS_TABLE = "sorvant_kinds.tsv";

struct KindRow {
    pattern::Regex rx;
    std::string line;
};

// The kinds table of the first of a list of folders that holds one, read once and held.
class KindsTable {
public:
    explicit KindsTable(std::vector<std::string> folders);
    // The rows, read at the first call. A table that cannot be used fails that call with a
    // report_wording::TableError and is held as empty (absent) from then on.
    const std::vector<KindRow>& rows();
    // As rows(), the failure returned as a reason instead.
    std::optional<std::string> rows_or_absent();

private:
    std::vector<std::string> folders_;
    std::optional<std::vector<KindRow>> held_;
};

KindsTable& default_kinds();
const std::vector<KindRow>& kind_rows();
// The filled kind line of the first row matching the whole sentence; none where no row does.
std::optional<std::string> kind_line(std::string_view what);
std::optional<std::string> kind_line(std::string_view what, const std::vector<KindRow>& rows);
// The sentence with its quoted names made "Q", then its numbers "N".
std::string template_of(std::string_view text);

// ---- Grouping by kind ----

// A member's place and sentence are views of the entry it was grouped from, which outlives it.
struct Member {
    std::optional<TrackKey> tk;
    std::string_view rest;
    std::string_view what;
    std::optional<std::string> src;  // the sending track of a MIDI-receive sentence
};

struct Group {
    std::string text;
    std::vector<Member> members;
    std::string kind;  // "k", "inst", "midi", "recv", "height" or "t"
};

// A (where, what) pair.
using Entry = std::pair<std::string, std::string>;
std::vector<Group> grouped(const std::vector<Entry>& entries);
// The same of entries held elsewhere.
std::vector<Group> grouped(const std::vector<const Entry*>& entries);
std::vector<Group> grouped(const std::vector<Entry>& entries, const std::vector<KindRow>& kinds);
// details: the words with which the lines name the details file, "the details file", or "the
// details file a conversion writes" in the report of a check run.
std::vector<std::string> group_lines(std::string_view text, const std::vector<Member>& members,
                                     std::string_view indent = "    ", std::string_view kind = "t",
                                     std::string_view details = "the details file");

// ---- Files by folder ----

struct FileEntry {
    std::string path;
    std::optional<std::string> why;
    std::vector<std::string> entries;
};

std::vector<std::string> files_lines(const std::vector<FileEntry>& files, std::string_view indent = "    ");

// ---- The account as the customer reads it ----

// The lines of the account the customer reads, as views of the converter's text: the lab lines
// and the HOW section left out, and the blank lines before the first that holds content.
std::vector<std::string_view> account_lines(std::string_view text);
// The same put after the lines kept holds.
void account_lines(std::string_view text, std::vector<std::string_view>& kept);
// The same of a text held in blocks, read where they lie.
void account_lines(const common::TextBlocks& text, std::vector<std::string_view>& kept);
// Those lines as one text, a line end between each two.
std::string account(std::string_view text);

// ---- Tables at run time ----

// Reads the wording tables and the kinds table once; a table that cannot be used is
// treated as absent, with one account line for each such table saying which and why.
std::vector<std::string> prepare_tables();

}  // namespace report_text
