#pragma once
// Where the converter prints: the output sinks, the current standard output and error, and
// the printing helpers.

#include <exception>
#include <string>
#include <string_view>

#include "common/text_blocks.hpp"

namespace sorvant {

struct Run;

// ---- output -------------------------------------------------------------------------------

// Where the converter prints. Every text is written as UTF-8, a byte that starts no valid
// sequence written as "?".
class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(std::string_view text) = 0;
    // A text known to be valid UTF-8 (lines as report::shown gives them), written as it stands.
    virtual void write_valid(std::string_view text) { write(text); }
    virtual void flush() {}
};

// A file descriptor (standard output or standard error). A write interrupted by a stop
// request raises that request instead of going on.
class FdSink : public Sink {
public:
    explicit FdSink(int fd) : fd_(fd) {}
    void write(std::string_view text) override;
    void write_valid(std::string_view text) override;

private:
    int fd_;
};

// An in-memory stream that captures what is printed.
class StringSink : public Sink {
public:
    void write(std::string_view text) override { text_ += text; }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// The run's standard output and standard error, the process's own where it sets none; a
// caller may swap in its own.
Sink& out(const Run& run);
Sink& err(const Run& run);
Sink* set_out(Run& run, Sink* s);  // returns the one it replaces
Sink* set_err(Run& run, Sink* s);
// The text with every byte that starts no valid UTF-8 sequence made "?".
std::string printable_utf8(std::string_view text);
// Writes the text to the run's standard output as it is.
void print(const Run& run, std::string_view text);
// The same of a text held in blocks, block by block; its shown blocks are valid UTF-8 as they stand.
void print(const Run& run, const common::TextBlocks& text);
// Writes the text and a line feed to the run's standard output and flushes it.
void print_line(const Run& run, std::string_view text);

// The name of an error's type, for fault lines.
std::string error_kind(const std::exception& e);
// A fault in words: the system's refusal of memory or of a resource as a sentence of what to
// do, any other fault as its kind and its message.
std::string fault_text(const std::exception& e);

}  // namespace sorvant
