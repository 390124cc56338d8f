#pragma once
// A project for the envelope benchmarks.
#include <cmath>
#include <string>

#include "common/text.hpp"

namespace sorvant_testing {

// 20 mono tracks of four items under the -3 dB law, with or without a volume and a
// pan envelope of 125 points each: 5,000 points of ramps and holds over ten minutes.
inline std::string enveloped_project(bool envelopes) {
    std::string s = "<REAPER_PROJECT 0.1 \"7.22/linux-x86_64\" 1700000000\n  SAMPLERATE 48000 0 0\n"
                    "  PANLAW 0.70794578\n  PANLAWFLAGS 3\n";
    for (int t = 0; t < 20; ++t) {
        s += common::cfmt("  <TRACK\n    NAME \"T%d\"\n    VOLPAN 0.8 0 -1 -1 1\n", t);
        if (envelopes) {
            s += "    <VOLENV2\n      ACT 1 -1\n";
            for (int p = 0; p < 125; ++p)
                s += common::cfmt("      PT %.4f %.6f %d\n", p * 4.8, 0.5 + 0.45 * std::sin(p * 0.7 + t), p % 5 == 0 ? 1 : 0);
            s += "    >\n    <PANENV2\n      ACT 1 -1\n";
            for (int p = 0; p < 125; ++p) s += common::cfmt("      PT %.4f %.6f 0\n", p * 4.8 + 0.3, 0.9 * std::sin(p * 0.5 + t));
            s += "    >\n";
        }
        for (int i = 0; i < 4; ++i)
            s += common::cfmt("    <ITEM\n      POSITION %d\n      LENGTH 1\n      <SOURCE WAVE\n        FILE \"f%02d.wav\"\n"
                      "      >\n    >\n",
                      i * 30, (t + i) % 4);
        s += "  >\n";
    }
    return s + ">\n";
}

}  // namespace sorvant_testing
