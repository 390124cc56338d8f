#pragma once
// Console output: the sinks the account goes through, the progress lines for the
// application, and the one formatted print for texts meant for a person.
#include <string>

namespace duzeza {

// Receives the conversion's stage reports; the result is not used by any caller.
class Progress {
public:
    virtual bool report(int step, int total, const char* label) = 0;
    virtual ~Progress() = default;
};

}  // namespace duzeza

namespace zud {

class ZudSink {
public:
    virtual void print(const char* text) = 0;
    virtual ~ZudSink() = default;
};

// Writes each text to standard output unchanged, without flushing.
class StdoutSink : public ZudSink {
public:
    void print(const char* text) override;
};

class NullSink : public ZudSink {
public:
    void print(const char*) override {}
};

// The one null sink, built on first use.
NullSink& null_sink();

// Writes "progress %d/%d %s\n" to standard error and flushes it.
class StderrProgress : public duzeza::Progress {
public:
    bool report(int step, int total, const char* label) override;
};

// Where the texts for a person go: the sink (standard output when none) and, while set, a
// text every one of them is also appended to. A copy prints to the same places.
struct Console {
    ZudSink* sink = nullptr;
    std::string* capture = nullptr;
};

void console_printf(const Console& console, const char* format, ...) __attribute__((format(printf, 2, 3)));
// With pause on (--pause): asks for Enter and reads one character.
void wait_for_enter(const Console& console, bool pause);

}  // namespace zud
