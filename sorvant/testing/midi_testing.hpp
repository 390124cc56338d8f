#pragma once
// Helpers for the MIDI planner's tests and benchmark: MIDI items and tracks as project text,
// and plans made of them with MIDI planned.
#include <cstdio>
#include <memory>
#include <string>

#include "sorvant/project/sorvant.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"

namespace midi_testing {

// An item of a MIDI source at 960 ticks a quarter note: its lines (POSITION, LENGTH and the
// rest) and its source's event lines, each of the texts one line or more ending in "\n".
inline std::string item(const std::string& lines, const std::string& events,
                        const std::string& header = "HASDATA 1 960 QN") {
    return "    <ITEM\n" + lines + "      <SOURCE MIDI\n        " + header + "\n" + events + "      >\n    >\n";
}

inline std::string at(double pos, double len, const std::string& more = "") {
    char b[96];
    std::snprintf(b, sizeof b, "      POSITION %.17g\n      LENGTH %.17g\n", pos, len);
    return b + more;
}

// One note-on and its note-off.
inline std::string note(int delta, int pitch, int len, int vel = 100) {
    char b[96];
    std::snprintf(b, sizeof b, "        E %d 90 %02x %02x\n        E %d 80 %02x 00\n", delta, pitch, vel, len, pitch);
    return b;
}

inline std::string track(const std::string& name, const std::string& items, const std::string& more = "") {
    return "  <TRACK\n    NAME " + name + "\n" + more + items + "  >\n";
}

inline std::unique_ptr<sorvant::Plan> plan(const std::string& lines, const std::string& tempo = "  TEMPO 120 4 4\n") {
    auto root = sorvant::parse_rpp(reader_testing::rpp(tempo + lines));
    sorvant::PlanArgs a;
    a.midi = true;
    return std::make_unique<sorvant::Plan>("/tmp/midi-test.rpp", *root, 48000, a);
}

// A project of `tracks` tracks, each of `clips` MIDI items of a bar with eight notes and a
// controller sweep, every fourth item overlapping the one before it.
inline std::string many(int tracks, int clips) {
    std::string body;
    for (int t = 0; t < tracks; ++t) {
        std::string items;
        for (int c = 0; c < clips; ++c) {
            const double pos = c * 2.0 - (c % 4 == 3 ? 0.5 : 0.0);
            std::string ev;
            for (int k = 0; k < 8; ++k) ev += note(k == 0 ? 0 : 240, 60 + k, 240);
            for (int k = 0; k < 16; ++k) {
                char b[40];
                std::snprintf(b, sizeof b, "        E 0 b0 07 %02x\n", k * 8 % 128);
                ev += b;
            }
            items += item(at(pos, 2.0), ev);
        }
        body += track("T" + std::to_string(t + 1), items);
    }
    return body;
}

}  // namespace midi_testing
