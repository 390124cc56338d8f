#pragma once
// Project text primitives: the buffer the project is printed into (numbers always in the C
// locale), quoting of names, stable GUID texts, base64 of plug-in states, little-endian
// packing, the note lines of a comment and the track-writing progress line.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.hpp"
#include "common/digest.hpp"

namespace zud {

struct Conversion;

// A growing project text. print formats like printf, in the C locale whatever the
// process's locale is.
class RppOut {
public:
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void put(std::string_view text) { text_.append(text); }
    // A double as "%.<precision>f" prints it, without going through printf.
    void fixed(double value, int precision);
    // indent + "PT <time %.10f> <value %.9f> <shape>\n", the envelope point line.
    void point(std::string_view indent, double time, double value, int shape);
    const std::string& text() const { return text_; }
    std::string& text() { return text_; }
    std::string take() { return std::move(text_); }
    // With a sink set, drain hands the text made so far to it and starts afresh once it
    // holds at least `at_least` bytes.
    void set_sink(std::function<void(std::string_view)> sink) { sink_ = std::move(sink); }
    void drain(std::size_t at_least = 0) {
        if (sink_ && text_.size() >= at_least && !text_.empty()) {
            sink_(text_);
            text_.clear();
        }
    }

private:
    std::string text_;
    std::function<void(std::string_view)> sink_;
};

// The text between the first quote character it does not hold (", ', `; " when it holds
// all three); that character inside becomes "_", line feed and carriage return a space (a tab
// stays: REAPER reads a quoted token up to its closing quote).
std::string rpp_quote(std::string_view text);
// "{%08X-%04X-%04X-%04X-%04X%08X}" derived from n by fixed multiplicative hashing.
std::string guid_text(std::uint32_t n);
// Standard base64 with "=" padding, no line breaks.
using common::base64_encode;
void put_u32le(common::Bytes& out, std::uint32_t value);
// The 64-bit mask of one channel as two little-endian words, low word first.
void put_channel_mask(common::Bytes& out, int channel);
// The lines of a comment as the notes writers print them.
std::vector<std::string> split_note_lines(std::string_view text);
// "writing i/n" to the conversion's progress receiver, as step 3 of 6.
void report_writing_progress(const Conversion& s, unsigned long index, unsigned long count);

}  // namespace zud
