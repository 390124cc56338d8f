#include "harlune/session/console.hpp"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>

namespace zud {

namespace {
constexpr std::size_t STACK_BUFFER = 4096;
constexpr std::size_t MOST = 16u << 20;
}  // namespace

void StdoutSink::print(const char* text) { std::fputs(text, stdout); }

NullSink& null_sink() {
    static NullSink sink;
    return sink;
}

bool StderrProgress::report(int step, int total, const char* label) {
    std::fprintf(stderr, "progress %d/%d %s\n", step, total, label);
    std::fflush(stderr);
    return true;
}

void console_printf(const Console& console, const char* format, ...) {
    char small[STACK_BUFFER];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    small[sizeof small - 1] = '\0';
    const char* text = small;
    std::unique_ptr<char[]> heap;
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof small) {
        std::size_t size = sizeof small;
        while (true) {
            size = n > 0 ? static_cast<std::size_t>(n) + 1 : size * 2;
            heap.reset();
            if (size > MOST) break;  // the stack buffer keeps the first, cut attempt
            heap.reset(new (std::nothrow) char[size]);
            if (!heap) {
                small[0] = '\0';
                break;
            }
            va_list attempt;
            va_copy(attempt, again);
            n = std::vsnprintf(heap.get(), size, format, attempt);
            va_end(attempt);
            if (n >= 0 && static_cast<std::size_t>(n) < size) {
                text = heap.get();
                break;
            }
        }
    }
    va_end(again);
    if (console.capture) console.capture->append(text);
    if (console.sink)
        console.sink->print(text);
    else
        std::fputs(text, stdout);
}

void wait_for_enter(const Console& console, bool pause) {
    if (!pause) return;
    console_printf(console, "\n  Press Enter to close.\n");
    std::fflush(stdout);
    std::getchar();
}

}  // namespace zud
