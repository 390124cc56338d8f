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

// The sink console_printf prints through; standard output when none.
inline ZudSink* current_sink = nullptr;
// While set, every console text is also appended here.
inline std::string* console_capture = nullptr;

void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// With pause on (--pause): asks for Enter and reads one character.
void wait_for_enter(bool pause);

}  // namespace zud
