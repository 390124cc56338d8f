#pragma once
// The project notes writer: REAPER's project notes cut into comments, written into a session as
// memory locations of kind None (no time, on no ruler; a name and a comment held twice) behind
// the session's other memory locations, read back, and the tool's command line.
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"

namespace addnotes {

using blocks::Refuse;
using common::Bytes;
using common::BytesView;

// The most bytes of UTF-8 one Pro Tools comment takes.
inline constexpr std::size_t LIMIT = 999;
// The bytes before the comment's first copy in a location's first run.
inline const Bytes MID_HEAD("\x01\x00\x00\x00\x00", 5);
// The most bytes of the comment's first copy.
inline constexpr std::size_t FIRST = 255;
// The bytes that begin a location's second run, before the comment's second copy.
inline const Bytes RUN2_HEAD(4, '\0');

// The notes text cut at line ends into parts of at most LIMIT bytes; a longer line is cut
// at whole characters; blank parts are dropped.
std::vector<std::string> chunks(std::string_view text);

// The counted comment at `at` of a run and the offset just past it; refuses "%s: a comment of
// %d bytes runs past its run" (`what` first).
std::pair<Bytes, std::size_t> split_comment(BytesView run, std::size_t at, const std::string& what);

// One None location as read: its number, its name's bytes and its comment.
struct Note {
    int number = 0;
    Bytes name;
    std::string comment;
    bool operator==(const Note&) const = default;
};
// The None location of a 0x2077; refuses any other form, `what` heading the sentence.
Note read_note(const ptxtree::Block& m, const std::string& what);
// Every None location of a session file (stored bytes), in the order of the 0x2030's children.
std::vector<Note> read_notes(BytesView raw);
// The same of a session parsed already.
std::vector<Note> read_notes(const ptxtree::Tree& tree);

// A wanted location: its name's bytes and its comment.
using Want = std::pair<Bytes, std::string>;
struct Result {
    Bytes bytes;
    std::vector<std::string> log;
    std::vector<Note> made;
};
// The session (stored bytes) with one None location per want, numbered after the largest
// number in use, behind every memory location it holds.
Result add_notes(BytesView raw_in, const std::vector<Want>& wants);

// The wanted locations of a notes text: "Project notes", or "Project notes %d of %d" for several.
std::vector<Want> notes_wants(std::string_view text);

// The command line: "addnotes IN.zud OUT.zud NOTES.txt" and "addnotes --read FILE.zud".
int main(const std::vector<std::string>& argv);

}  // namespace addnotes
