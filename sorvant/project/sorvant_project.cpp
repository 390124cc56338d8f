// The project reader: the project's own settings and the master, the tempo and meter map,
// markers and regions, timecode, hidden tracks, the pre-scan of the tracks, the track pass,
// the planners' passes in their order, the project notes and the closing account.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "common/digest.hpp"
#include "common/env.hpp"
#include "common/numbers.hpp"
#include "common/text.hpp"
#include "sorvant/plugins/reacomp2dyn3.hpp"
#include "sorvant/session/stripvalues.hpp"
#include "sorvant/writers/timeline/addmarkers.hpp"
#include "sorvant/writers/timeline/addnotes.hpp"
#include "sorvant/writers/tracks/ptcolors.hpp"
#include "sorvant/writers/mix/setdepth.hpp"
#include "sorvant/writers/timeline/settc.hpp"
#include "sorvant/writers/timeline/settempo.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_pages.hpp"
#include "sorvant/project/sorvant_reading.hpp"

namespace sorvant {

using common::cfmt;
using common::num_text;
using common::repr_text;
using common::round_half_even;
using namespace reading;

namespace {

// The sentence of a number that does not read, begun with where the number is.
std::string unread_at(const std::string& where, const BadNumber& e) {
    // Comparing the beginnings keeps the place from being told twice: a message that already
    // starts with "tempo point 3" passes as it is, any other gets the place and a colon in front.
    const std::string_view why = e.what();
    return why.starts_with(where) ? std::string(why) : where + ": " + std::string(why);
}

using settempo::TPQ;
// A tempo map is cut into at most this many steps in all; past it the project is refused.
constexpr std::int64_t MAX_TEMPO_STEPS = 1000000;
// Samples, ticks and frames beyond this lie past the end of any session.
constexpr double FAR = 4611686018427387904.0;  // 2^62

std::string base_name(const std::string& p) { return std::filesystem::path(p).filename().string(); }

// k is a pan knob from -1 to 1. The side it leans to would gain more than 1 and is held at 1, the
// other falls in a straight line: k = -0.5 gives 1.5, held at 1, into the left and 0.5 into the
// right.
std::string side_text(double k) {
    auto held = [](double x) { return std::clamp(x, 0.0, 1.0); };
    return db(held(1 - k)) + " into the left, " + db(held(1 + k)) + " into the right";
}

// A shape of 0 glides to the next point, any other holds the tempo. word packs a time signature,
// the numerator in the low 16 bits and the denominator above them: 3/4 is 3 + 4 * 65536 = 262147.
// In flags, bit 1 says the point sets the signature and bit 2 that it does not set the tempo.
struct TempoPoint {
    double t = 0, bpm = 0;
    long long shape = 1, word = 0, flags = 0;
};

std::int64_t ticks_of(double q, double t) {
    // The comparison is written negated so that a value that is not a number is refused too. It
    // has to come before the cast, which has no defined result for a number out of range. t serves
    // the message alone.
    double v = round_half_even(q * static_cast<double>(TPQ));
    if (!(std::fabs(v) < FAR)) throw Refuse(cfmt("a tempo point at %.6f s lies beyond any session's length", t));
    return static_cast<std::int64_t>(v);
}

std::map<int, ptcolors::Rgb> marker_palette() {
    std::map<int, ptcolors::Rgb> pal;
    for (const auto& [n, code_rec] : addmarkers::MARKER_COLORS) {
        // Their records are those of a location whose colour is left unset: a marker written so holds no colour.
        if (n == addmarkers::UNSET_COLOR || n == addmarkers::UNSET_STORED_COLOR) continue;
        const auto c = code_rec.second;
        // Each component is two bytes, the high one first, starting at the second byte of the
        // record, and is capped at 255: bytes 0 and 200 give 200, bytes 1 and 0 give 256 and so
        // 255.
        auto comp = [&](int k) {
            int v = static_cast<unsigned char>(c[k]) * 256 + static_cast<unsigned char>(c[k + 1]);
            return std::min(255, v);
        };
        pal[n] = {comp(1), comp(3), comp(5)};
    }
    return pal;
}

// The low five bits of a MIDI flags field: the text up to its first ":" as a whole decimal
// number (an optional sign and digits, of any length), 31 when it is none.
int midi_bits(const std::string& field) {
    std::string_view s(field);
    s = s.substr(0, s.find(':'));
    bool neg = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        neg = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return 31;
    int m = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return 31;
        // Taking the remainder at each digit leaves the low five bits right and keeps a number of
        // any length from overflowing: "1055" runs through 1, 10, 9 and 31, and 1055 is 32 * 32 +
        // 31.
        m = (m * 10 + (c - '0')) % 32;
    }
    // A negative number gives the low bits of its two's complement form: -1 becomes 31 and -32
    // becomes 0. The outer remainder is there for the second case, where 32 - 0 would not fit five
    // bits.
    return neg ? (32 - m) % 32 : m;
}

// The folders open after track n, as REAPER reads its ISBUS line: by the second field alone, the
// change of the folder depth (above 0 opens a folder at n, -k closes k), whatever the first says.
void follow_folders(std::vector<int>& open, int n, const std::optional<Tokens>& isbus, const std::string& where) {
    // A track without the line leaves the open folders as they were. The first field is still
    // parsed although its value is dropped, so that an unreadable one raises BadNumber like the
    // second.
    if (!isbus || isbus->empty()) return;
    (void)whole((*isbus)[0], "ISBUS", where);
    const long long change = isbus->size() > 1 ? whole((*isbus)[1], "ISBUS", where) : 0;
    // Closing more folders than are open empties the list instead of wrapping the unsigned size:
    // two open folders and a change of -3 take away min(2, 3) = 2.
    if (change > 0) open.push_back(n);
    else if (change < 0) open.resize(open.size() - std::min<std::size_t>(open.size(), static_cast<std::size_t>(-change)));
}

}  // namespace

int midi_flag_bits(const std::string& field) { return midi_bits(field); }

// ---- step 1: the project settings ------------------------------------------------------------

void Plan::read_settings(const Node& root) {
    // The rates have to agree unless follow is set, because no sample rate conversion is done. The
    // check comes first, so a project that cannot be written is refused before anything else is
    // read.
    project_rate = project_rate_of(root);
    if (project_rate != rate && !follow)
        throw Refuse(cfmt("the project is at %lld Hz and the session template at %lld Hz: sample rate conversion is "
                          "not written",
                          static_cast<long long>(project_rate), static_cast<long long>(rate)));
    auto pl = values(root, "PANLAW");
    panlaw = pl ? num((*pl)[0], "PANLAW") : 1.0;
    auto pf = values(root, "PANLAWFLAGS");
    panflags = pf ? whole((*pf)[0], "PANLAWFLAGS", "the project") : 0;
    panlawflags_line = pf ? joined(*pf, " ") : "0";
    // An unset depth means no match was found. It stays so for a pan law of 0 or below, whose
    // logarithm does not exist.
    depth.reset();
    depth_exact = false;
    if (panlaw > 0) {
        // The law is compared in decibels with a tolerance of 0.03: a PANLAW of 0.5 is -6.02 dB
        // and so matches a gain written as 0.501.
        double centre = 20 * std::log10(panlaw);
        bool in_range = panflags >= 0 && panflags <= 8;
        bool linear = (panflags & 3) == 2 && in_range;
        for (const auto& [name, gain] : setdepth::CENTER) {
            if (std::fabs(centre - 20 * std::log10(gain)) > 0.03) continue;
            // A match is exact for one depth per law shape: "6.0" where the low two flag bits are
            // 2, otherwise "3.0". Flags outside 0 to 8 make none exact. A depth that is merely
            // near is taken when the pan_depth option allows it, and depth_exact then stays false.
            bool exact = linear ? name == "6.0" : (name == "3.0" && in_range);
            if (exact || run->options.pan_depth) {
                depth = std::string(name);
                depth_exact = exact;
            }
        }
    }
}

// ---- step 5: the master ----------------------------------------------------------------------------

void Plan::read_master(const Node& root) {
    // An unset master stands for a fader at 0 dB: a level within 0.05 dB of that is not stored.
    // Otherwise the value is in tenths of a decibel.
    master.reset();
    auto mv = values(root, "MASTER_VOLUME");
    if (mv) {
        double g = num((*mv)[0], "MASTER_VOLUME");
        // A gain of 0 has no logarithm, so it goes straight to the bottom of the fader.
        if (g <= 0) {
            master = stripvalues::BOTTOM;
        } else if (std::fabs(20 * std::log10(g)) >= 0.05) {
            double t = 20 * std::log10(g);
            // A MASTER_VOLUME of 0.5 is -6.0206 dB, rounds to -60 tenths and is written as -6.0
            // dB; the 0.02 dB lost is more than 0.005, so a note tells of it. Values beyond either
            // end of the fader are caught before that note.
            double v = round_half_even(t * 10);
            if (v > stripvalues::VOL_MAX) {
                skip("master",
                     "master fader " + db(g) + cfmt(": above the top of a Pro Tools fader, written as %+.1f dB",
                                                    stripvalues::VOL_MAX / 10.0),
                     DIFF);
                v = stripvalues::VOL_MAX;
            } else if (v < stripvalues::VOL_MIN) {
                v = stripvalues::BOTTOM;
            } else if (std::fabs(v / 10 - t) > 0.005) {
                notes.push_back(cfmt("master fader %+.3f dB written as %+.1f dB (a Pro Tools fader is stored in tenths "
                                     "of a dB)",
                                     t, v / 10));
            }
            master = v;
        }

        master_pan.reset();
        master_pan_skip.reset();
        auto pm = values(root, "MASTER_PANMODE");
        bool has_mode = pm.has_value();
        int mode = pm ? whole_int((*pm)[0], "MASTER_PANMODE", "master") : 3;
        double p = mv->size() > 1 ? num((*mv)[1], "master pan") : 0.0;
        if (mode == 6) {
            // Without the knob fields both knobs count as fully out, -1 and 1, which leaves each
            // side where it is. Just a departure from that is reported.
            double l = -1.0, r = 1.0;
            if (mv->size() >= 5) {
                l = num((*mv)[3], "master dual pan");
                r = num((*mv)[4], "master dual pan");
            }
            if (std::fabs(l + 1) > 1e-9 || std::fabs(r - 1) > 1e-9) {
                skip("master", cfmt("master dual pan, knobs %+.0f and %+.0f of 100 (a Pro Tools master fader has no "
                                    "pan): in REAPER the project's left side goes ",
                                    100 * l, 100 * r) +
                                   side_text(l) + ", its right side " + side_text(r) +
                                   "; in the session each side stays on its own output");
                master_pan = MasterPan{"dual", l, r};
                // The place of the line just added is kept beside the pan it speaks of, so that
                // exactly this line can be found again later. It therefore has to be taken right
                // after skip.
                master_pan_skip = not_written.size() - 1;
            }
        } else if (mode == 3 || mode == -1 || !has_mode) {
            // -1 is the project's own mode, which the converter takes as 3 (and says so where it is not).
            if (std::fabs(p) > 1e-9) {
                // A balance turns down the side it leans away from and leaves the other alone: p =
                // -0.25 plays the right side at 0.75, about -2.5 dB, and the left unchanged.
                skip("master", cfmt("master balance %+.0f of 100 (a Pro Tools master fader has no pan): in REAPER the "
                                    "%s side of the whole mix is ",
                                    100 * p, p < 0 ? "right" : "left") +
                                   db(std::max(0.0, 1 - std::fabs(p))) +
                                   "; in the session both sides are as the tracks leave them");
                master_pan = MasterPan{"bal", std::clamp(p, -1.0, 1.0), std::nullopt};
                master_pan_skip = not_written.size() - 1;
            }
        } else if (std::fabs(p) > 1e-9 || mode != 0) {
            // In the remaining modes a pan off the centre is reported, and so is a mode other than
            // 0 with the pan in the centre, since its sound is not known here. Mode 0 with a
            // centred pan says nothing.
            skip("master", "master pan " + (mv->size() > 1 ? (*mv)[1] : std::string("0")) +
                               cfmt(" in pan mode %d (a Pro Tools master fader has no pan; what REAPER plays in that "
                                    "mode was not worked out)",
                                    mode));
        }
    }

    master_gflags.clear();
    auto mg = values(root, "MASTER_GROUP_FLAGS"), mh = values(root, "MASTER_GROUP_FLAGS_HIGH");
    if ((mg || mh) && run->on("SORVANT_GROUPS"))
        master_gflags = group_words(mg, mh, "MASTER_GROUP_FLAGS", "MASTER_GROUP_FLAGS_HIGH", "master");

    if (auto ms = values(root, "MASTERMUTESOLO"); ms && whole((*ms)[0], "MASTERMUTESOLO", "master") != 0)
        skip("master", "master mute or solo (" + (*ms)[0] + "): a Pro Tools master fader has neither; the session SOUNDS");

    std::vector<NodePtr> chains;
    std::optional<VolEnv> volenv;
    std::string volenv_tag;
    for (const auto& k : root.kids) {
        const std::string& tag = k->tag;
        // A master chain counts when it holds at least one plug-in, so an empty MASTERFXLIST does
        // not set master_has_fx.
        if (tag == "MASTERFXLIST" &&
            std::any_of(k->kids.begin(), k->kids.end(), [](const NodePtr& c) { return fx_tag(c->tag); })) {
            chains.push_back(k);
            continue;
        }
        if (starts_with(tag, "MASTER") && env_tag(tag))
            if (auto line = automation_items_line(*k, "master")) skip("master", std::move(*line));
        std::size_t npts = k->all("PT").size();
        // One kind of envelope can be written, the active MASTERVOLENV2. Its points are kept for
        // after the loop, because they have to be multiplied by the fader. An inactive one falls
        // through to the branch below and is named there with its number of points.
        if (tag == "MASTERVOLENV2" && npts > 0 && active(*k, "master")) {
            auto pts = points(*k, 0, "master");
            if (!pts) {
                skip("master", short_points_line(tag));
                continue;
            }
            volenv = VolEnv{fader_scaled(*k, "master"), std::move(*pts)};
            volenv_tag = tag;
        } else if (starts_with(tag, "MASTER") && env_tag(tag) && npts > 0) {
            skip("master", std::string(ENV_NOTE) + " " + tag + cfmt(" with %zu point(s)", npts));
        }
    }

    master_auto.reset();
    if (volenv) {
        // The breakpoints hold the envelope times the fader, so the gain is read again here as the
        // plain factor, not as the rounded tenths in master. Without a MASTER_VOLUME line it is 1.
        double gain = mv ? std::max(0.0, num((*mv)[0], "MASTER_VOLUME")) : 1.0;
        Points sorted = volenv->pts;
        // The sort is stable because two points at one time form a jump, and their order in the
        // project says which level comes first.
        std::stable_sort(sorted.begin(), sorted.end(), [](const Point& a, const Point& b) { return a.t < b.t; });
        auto got = sample_env(gain, sorted, volenv->fader);
        if (!got) {
            // An envelope that needs more breakpoints than a lane holds is named, not dropped.
            skip("master", std::string(ENV_NOTE) + " " + volenv_tag + cfmt(" with %zu point(s)", sorted.size()));
        } else {
            auto& [start, bps, step] = *got;
            (void)step;
            if (!bps.empty()) {
                // The envelope's first level replaces the fader's own, since the breakpoints
                // already include the fader; keeping both would apply it twice.
                master = start;
                master_auto = std::make_pair(start, bps);
                notes.push_back(cfmt("master: volume envelope of %zu point(s)%s, times the master fader: written as "
                                     "%zu volume breakpoint(s) on the master fader track, the fader before them ",
                                     sorted.size(), volenv->fader ? " with fader scaling" : "", bps.size()) +
                                stripvalues::fmt_vol(start));
            } else if (start != 0) {
                // A flat envelope: the fader takes its level.
                master = start;
            }
        }
    }

    master_has_fx = !chains.empty();
    auto mfx = values(root, "MASTER_FX");
    // A missing MASTER_FX line leaves the chain on; it takes a written 0 to count the whole chain
    // as off.
    bool all_off = mfx && whole((*mfx)[0], "MASTER_FX", "master") == 0;
    plan_master_fx(chains, all_off);
}

// ---- step 6: the Melodyne archive ------------------------------------------------------------------

void Plan::read_ara(const Node& root) {
    // Both results are emptied before any check, so each early return below leaves the project
    // without an archive. read_project then does not list the ARA nodes among those it knows.
    ara_arc.reset();
    ara_src.clear();
    if (run->off("SORVANT_ARA")) return;
    std::vector<NodePtr> aras, srcs;
    for (const auto& k : root.kids) {
        bool celemony = !k->args.empty() && k->args[0] == "com.celemony.ara.chunk.13";
        if (k->tag == "ARA" && celemony) aras.push_back(k);
        if (k->tag == "ARASRC" && celemony) srcs.push_back(k);
    }
    // Exactly one archive and one source node are accepted. With two of either there is no telling
    // here which belongs to which.
    if (aras.size() != 1 || srcs.size() != 1) return;
    auto bins = aras[0]->children("BIN");
    if (bins.size() != 1) return;
    std::string text;
    // The first token of each line carries the encoded text. Lines are joined before decoding
    // because a group of four characters may be split between two of them.
    for (const auto& l : bins[0]->lines)
        if (!l->empty()) text += (*l)[0];
    std::string clean;
    for (unsigned char c : text) {
        if (c >= 0x80) return;  // not ASCII: not decodable
        if (std::isalnum(c) || c == '+' || c == '/' || c == '=') clean += static_cast<char>(c);
    }
    auto bytes = common::base64_decode(clean);
    // Decoding may fail, and text that does decode may still be something else, so the bytes must
    // also begin with the expected mark before they are kept.
    if (!bytes || bytes->compare(0, 7, "GNBKVAi") != 0) return;
    ara_arc = std::move(*bytes);
    for (const auto& l : srcs[0]->lines) {
        if (l->size() < 2) continue;
        std::string key((*l)[0]);
        // Keys are stored in capitals, which makes later lookups independent of how the project
        // spelt them. A key given twice keeps its last value.
        for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ara_src[key] = (*l)[1];
    }
}

// ---- the tempo and meter map ------------------------------------------------------------------------

void Plan::read_tempo(const Node& root) {
    auto tl = values(root, "TEMPO");
    // Without a TEMPO line the project plays at 120 BPM in 4/4. A line of fewer than three values
    // gives the tempo and leaves the signature at 4/4.
    Tokens t = tl ? *tl : Tokens{"120", "4", "4"};
    double bpm0 = num(t[0], "TEMPO");
    long long num0 = 4, den0 = 4;
    if (t.size() >= 3) {
        num0 = whole(t[1], "TEMPO", "the project");
        den0 = whole(t[2], "TEMPO", "the project");
    }
    // The reverse of the unpacking further down, with 4/4 giving 262148. The cast to unsigned
    // keeps the shift defined for a negative number read from the project.
    auto word_of = [](long long n, long long d) {
        return static_cast<long long>(static_cast<std::uint64_t>(n) | (static_cast<std::uint64_t>(d) << 16));
    };

    // A point that does not read is left out and named by its place in the envelope; the map is
    // made of the others.
    std::vector<TempoPoint> pts;
    for (const auto& env : root.children("TEMPOENVEX")) {
        std::size_t k = 0;
        for (const auto& f : env->all("PT")) {
            const std::string where = cfmt("tempo point %zu", ++k);
            if (f.size() < 2) {
                skip("project", where + ": a tempo point (PT) of fewer than two values, a time and a tempo");
                continue;
            }
            TempoPoint p;
            try {
                p.t = num(f[0], "tempo point");
                p.bpm = num(f[1], "tempo point");
                p.shape = f.size() >= 3 ? whole(f[2], "tempo point", where) : 1;
                p.word = f.size() >= 4 ? whole(f[3], "tempo point", where) : 0;
                p.flags = f.size() >= 6 ? whole(f[5], "tempo point", where) : 0;
            } catch (const BadNumber& e) {
                skip("project", unread_at(where, e));
                continue;
            }
            // Older REAPER ends a point at its time signature: without the flags the word alone sets it.
            if (f.size() < 6 && p.word != 0) p.flags = 1;
            pts.push_back(p);
        }
    }
    std::stable_sort(pts.begin(), pts.end(), [](const TempoPoint& a, const TempoPoint& b) { return a.t < b.t; });
    // Points before the project's start: the map starts at time 0 with what the envelope holds
    // there, a ramp across it taken at 0 (a ramp read from Pro Tools' steps starts half a step
    // before its first one).
    while (pts.size() >= 2 && pts[0].t < 0 && pts[1].t <= 1e-09) {
        // Before the earlier point is dropped, its time signature passes to the next one if that
        // sets none of its own; otherwise the map would start in the project's default meter.
        if (!(pts[1].flags & 1) && (pts[0].flags & 1)) pts[1].word = pts[0].word, pts[1].flags |= 1;
        pts.erase(pts.begin());
    }
    if (!pts.empty() && pts[0].t < 0) {
        // The tempo the ramp has reached at time 0 becomes the start: from 100 BPM at -1 s to 140
        // BPM at 3 s it is 100 + 40 * 1 / 4 = 110. A point that holds its tempo, or ramps to one
        // that sets none, keeps its own.
        if (pts.size() >= 2 && pts[0].shape == 0 && !(pts[1].flags & 2))
            pts[0].bpm += (pts[1].bpm - pts[0].bpm) * -pts[0].t / (pts[1].t - pts[0].t);
        pts[0].t = 0;
    }
    if (pts.empty() || pts[0].t > 1e-09) {
        // From here on the first point lies at the start and carries a signature, either by this
        // added point or by the branch below. The loops that follow count on it: the first step
        // gives them a tempo and bar 1 a meter.
        pts.insert(pts.begin(), TempoPoint{0.0, bpm0, 1, word_of(num0, den0), 1});
    } else if (!(pts[0].flags & 1) || pts[0].word == 0) {
        pts[0].word = word_of(num0, den0);
        pts[0].flags |= 1;
    }

    std::vector<TempoPoint> steps;
    // A glide's steps: the first's index, how many, and the tempos it glides between.
    struct Glide {
        std::size_t first, count;
        double from, to;
    };
    std::vector<Glide> glide_steps;
    long long ramps = 0, nsteps = 0, total = 0;
    gmap.clear();
    // A point's glide into the next, as REAPER plays it: its tempo rising or falling evenly in time.
    auto played = [&](double t, std::optional<double> bpm, double slope) {
        // The quarter notes up to t come from the previous entry, its tempo and slope integrated
        // over the time between: 2 s from 120 BPM rising 10 a second are 2 * (120 + 10) / 60 =
        // 4.33 quarter notes, and the tempo reached is 140. A point given without a tempo goes on
        // at that one.
        double q = 0.0, reached = bpm.value_or(0.0);
        if (!gmap.empty()) {
            const auto& [t0, q0, b0, s0] = gmap.back();
            q = q0 + (t - t0) * (b0 + s0 * (t - t0) / 2) / 60.0;
            reached = b0 + s0 * (t - t0);
        }
        gmap.push_back({t, q, bpm.value_or(reached), slope});
    };
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const TempoPoint& p = pts[i];
        const TempoPoint* next = i + 1 < pts.size() ? &pts[i + 1] : nullptr;
        // A glide needs a next point, and both ends must set a tempo. Equal tempos or two points
        // at one time are written as a plain step, which also keeps the divisions by the duration
        // and by the slope below away from zero.
        const bool glides = p.shape == 0 && next && !(p.flags & 2) && !(next->flags & 2) && std::fabs(next->bpm - p.bpm) > 1e-09 &&
                            next->t - p.t > 1e-09;
        // A point that sets no tempo plays on at the tempo before it.
        played(p.t, (p.flags & 2) && !gmap.empty() ? std::nullopt : std::optional<double>(p.bpm),
               glides ? (next->bpm - p.bpm) / (next->t - p.t) : 0.0);
        if (glides) {
            double dur = next->t - p.t;
            double slope = (next->bpm - p.bpm) / dur;
            // Within a step of length d the constant tempo strays from the glide by at most slope
            // * d * d / 480 quarter notes, which this length makes 0.0005 unless the 0.01 s floor
            // holds it up. At 10 BPM a second d is 0.155 s, so a glide of 2 s gets 13 steps.
            double d = std::max(0.01, std::min(0.25, std::sqrt(0.24 / std::fabs(slope))));
            // A count a hair over a whole number is that number: a glide read back a few nanoseconds
            // shorter or longer keeps its steps.
            double cnt = std::max(1.0, std::ceil(dur / d - 1e-6));
            // The limit is tested on the floating value before it is cast, and negated, so an
            // endless or undefined count is refused too. Earlier points and glides count towards
            // the same total.
            if (!(cnt + static_cast<double>(total) <= static_cast<double>(MAX_TEMPO_STEPS)))
                throw Refuse(cfmt("the tempo ramp from %.6f s to %.6f s would be written as %.0f steps: a tempo map "
                                  "of more than %lld steps is not written",
                                  p.t, next->t, cnt, static_cast<long long>(MAX_TEMPO_STEPS)));
            long long n = static_cast<long long>(cnt);
            ++ramps;
            nsteps += n;
            total += n;
            glide_steps.push_back({steps.size(), static_cast<std::size_t>(n), p.bpm, next->bpm});
            for (long long k = 0; k < n; ++k) {
                double a0 = p.t + dur * static_cast<double>(k) / static_cast<double>(n);
                // Each step at the glide's tempo in its middle, of the glide's length alone.
                const double mid = (static_cast<double>(k) + 0.5) / static_cast<double>(n);
                // The middle tempos keep the glide's whole length in quarter notes: 100 to 140 BPM
                // in four steps plays 105, 115, 125 and 135, whose mean is 120. The signature and
                // flags go on the first step alone, or the meter would be set again at each one.
                steps.push_back(TempoPoint{a0, p.bpm + (next->bpm - p.bpm) * mid, 1, k == 0 ? p.word : 0, k == 0 ? p.flags : 0});
            }
        } else {
            if (++total > MAX_TEMPO_STEPS)
                throw Refuse(cfmt("the tempo map holds more than %lld points: it is not written",
                                  static_cast<long long>(MAX_TEMPO_STEPS)));
            steps.push_back(TempoPoint{p.t, p.bpm, 1, p.word, p.flags});
            if (p.shape == 0 && next && (next->flags & 2) && std::fabs(next->bpm - p.bpm) > 1e-09)
                skip("project",
                     cfmt("the tempo point at %.6f s ramps to a point whose flags say it sets no tempo: written as a "
                          "step",
                          p.t),
                     DIFF);
        }
    }
    if (ramps)
        notes.push_back(cfmt("%lld tempo ramp(s) written as %lld steps (Pro Tools stores a drawn ramp as steps too): the "
                             "bars and beats are the project's at every step and within 0.001 of a quarter note "
                             "between two (measured against REAPER)",
                             ramps, nsteps));

    // The quarter notes at each step, as the steps play.
    std::vector<double> q_at(steps.size());
    {
        double qn = 0.0, last = 0.0;
        std::optional<double> now;
        for (std::size_t j = 0; j < steps.size(); ++j) {
            // The stretch up to a step is counted at the tempo before it, so the new tempo may be
            // taken up only after q_at is stored. A step flagged as setting no tempo leaves the
            // running one in force.
            if (now) qn += (steps[j].t - last) * *now / 60.0;
            last = steps[j].t;
            q_at[j] = qn;
            if (!(steps[j].flags & 2) || !now) now = steps[j].bpm;
        }
    }
    // A glide's inner steps start on the ticks of the glide's share of its whole ticks, from the
    // tick of its start to that of its end: rounded each on its own, their ticks would follow the
    // glide's length to a fraction of a tick and Pro Tools' time of its end with them, so that the
    // glide read back from the steps would end elsewhere each time round.
    std::vector<std::optional<std::int64_t>> glide_tick(steps.size());
    for (const Glide& g : glide_steps) {
        const std::size_t end = g.first + g.count;
        if (end >= steps.size()) continue;
        // Both ends are rounded once, and the inner steps are then shared out between these two
        // ticks. The first step itself gets no entry, so it keeps the tick it would have had
        // without the glide.
        const std::int64_t from = ticks_of(q_at[g.first], steps[g.first].t), to = ticks_of(q_at[end], steps[end].t);
        for (std::size_t k = 1; k < g.count; ++k) {
            const double x = static_cast<double>(k) / static_cast<double>(g.count);
            // The share is the quarter notes played up to x over those of the whole glide. From
            // 100 to 140 BPM half the time gives (50 + 5) * 2 / 240 = 0.458, less than half,
            // because the slower part comes first.
            const double share = (g.from * x + (g.to - g.from) * x * x / 2) * 2 / (g.from + g.to);
            glide_tick[g.first + k] = from + static_cast<std::int64_t>(round_half_even(static_cast<double>(to - from) * share));
        }
    }

    // tev holds a tick and its tempo, mev a tick, a bar counted from 1, a numerator and a
    // denominator. q runs on unrounded through the loop, so the rounding of one tick does not add
    // up over later ones.
    std::vector<std::pair<std::int64_t, double>> tev;
    std::vector<std::array<std::int64_t, 4>> mev;
    double q = 0.0, prev = 0.0, mq = 0.0;
    std::optional<double> running;
    long long mbar = 1;
    std::optional<std::pair<long long, long long>> msig;
    for (const TempoPoint& s : steps) {
        if (running) q += (s.t - prev) * *running / 60.0;
        prev = s.t;
        // The first step sets the tempo whatever its flags say, since nothing runs before it.
        // Later ones so flagged keep the running tempo and are noted just where the tempo they
        // hold differs.
        if ((s.flags & 2) && running) {
            if (std::fabs(s.bpm - *running) > 1e-09)
                notes.push_back(cfmt("tempo point at %.6f s: its flags (%lld) say it does not set the tempo, so REAPER "
                                     "plays on at %.6g BPM and not at the %.6g the point holds (measured); written so",
                                     s.t, s.flags, *running, s.bpm));
        } else {
            if (!(s.bpm > 5 && s.bpm < 1000))
                throw Refuse("a tempo of " + num_text(s.bpm) + cfmt(" BPM at %.6f s", s.t));
            // A step at the running tempo adds no event. Where two changes round to one tick the
            // later tempo takes the place of the earlier, so tev never holds two neighbouring
            // events at the same tick.
            if (!running || std::fabs(s.bpm - *running) > 1e-09) {
                const std::size_t j = static_cast<std::size_t>(&s - steps.data());
                const std::int64_t tick = glide_tick[j] ? *glide_tick[j] : ticks_of(q, s.t);
                if (!tev.empty() && tev.back().first == tick) tev.back().second = s.bpm;
                else tev.emplace_back(tick, s.bpm);
            }
            running = s.bpm;
        }
        if ((s.flags & 1) && s.word != 0) {
            // For 262147 this gives 262147 & 65535 = 3 and 262147 >> 16 = 4. A signature outside
            // the accepted numbers is reported, and the meter before it stays in force.
            long long n = s.word & 65535, d = s.word >> 16;
            bool known_d = d == 1 || d == 2 || d == 4 || d == 8 || d == 16 || d == 32 || d == 64;
            if (!known_d || n < 1 || n > 99) {
                skip("project", cfmt("time signature %lld/%lld at %.6f s: not one this tool writes", n, d, s.t));
            } else if (!msig) {
                mev.push_back({0, 1, n, d});
                mq = 0.0;
                mbar = 1;
                msig = std::make_pair(n, d);
            } else if (msig->first != n || msig->second != d) {
                // Bars since the last written change: in 4/4, 12 quarter notes are 12 / 4 = 3
                // bars, so a change there falls on bar 1 + 3 = 4. In 6/8 a bar is 6 * 4 / 8 = 3
                // quarter notes.
                double bars = (q - mq) / (static_cast<double>(msig->first) * 4.0 / static_cast<double>(msig->second));
                double rb = round_half_even(bars);
                // A change has to fall on a bar line to within 0.0001 of a bar and at least one
                // bar after the last. When it does not, msig, mq and mbar stay as they are, so the
                // next change is measured from the last one written.
                if (std::fabs(bars - rb) > 0.0001 || rb < 1) {
                    skip("project", cfmt("time signature %lld/%lld at %.6f s: it falls %.4f bars after the last change, "
                                         "in the middle of a bar. REAPER cuts that bar short; a Pro Tools meter change "
                                         "sits on a bar line. NOT written: from there on the session's bars are not "
                                         "the project's",
                                         n, d, s.t, bars));
                } else {
                    if (!(rb < FAR)) throw Refuse(cfmt("a time signature at %.6f s lies beyond any session's length", s.t));
                    mbar += static_cast<long long>(rb);
                    mq = q;
                    msig = std::make_pair(n, d);
                    mev.push_back({ticks_of(q, s.t), mbar, n, d});
                }
            }
        }
    }

    // tmap follows the steps as written: time, quarter notes up to it and the tempo in force.
    // gmap, filled earlier, follows the project's points with their slopes, so the two differ
    // inside a glide.
    tmap.clear();
    double pos = 0.0;
    prev = 0.0;
    std::optional<double> tempo_now;
    for (const TempoPoint& s : steps) {
        if (tempo_now) pos += (s.t - prev) * *tempo_now / 60.0;
        prev = s.t;
        if (!(s.flags & 2) || !tempo_now) tempo_now = s.bpm;
        tmap.push_back({s.t, pos, *tempo_now});
    }

    // A map of nothing but 120 BPM from the start is left unset, and so is a meter of 4/4 from bar
    // 1. Unset therefore means that plain start, not that reading failed.
    if (tev.size() == 1 && tev[0].first == 0 && tev[0].second == 120.0) tempo.reset();
    else tempo = tev;
    if (mev.size() == 1 && mev[0] == std::array<std::int64_t, 4>{0, 1, 4, 4}) meters.reset();
    else meters = mev;
    if (meters)
        for (const auto& m : *meters)
            if (m[3] != 4 && m[3] != 8)
                notes.push_back(cfmt("meter %lld/%lld at bar %lld: Pro Tools' click for it is written as a quarter note "
                                     "(only 4 and 8 as denominators have a click this tool chooses)",
                                     static_cast<long long>(m[2]), static_cast<long long>(m[3]),
                                     static_cast<long long>(m[1])));
}

// ---- markers and regions ------------------------------------------------------------------------------

void Plan::read_markers(const std::vector<Tokens>& lines) {
    markers.clear();
    // A marker or a region on its way into the session. kind comes first in the key and is 0 for
    // markers, so sorting puts every marker before every region, each group in the order of ids.
    struct Row {
        int kind;
        long long id;
        double start, end;
        std::string name;
        long long colour;
        auto key() const { return std::tie(kind, id, start, end, name, colour); }
    };
    // One of the two lines that make a region: they share an id, and one gives the start and the
    // other the end.
    struct RegionLine {
        double pos;
        std::string name;
        long long colour;
    };
    std::map<long long, std::vector<RegionLine>> regions;
    std::vector<Row> rows;
    // A line that does not read is left out and named by its place among the MARKER lines, with
    // its id and position where those read; the other lines are read on.
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const auto& f = lines[k];
        if (f.size() < 2) continue;
        std::optional<long long> id;
        std::optional<double> pos;
        // Built anew at each call from what has been read so far. A line that fails at its flags
        // is therefore named with id and position, one that fails at its id by its number alone.
        auto where = [&] {
            std::string w = cfmt("MARKER line %zu", k + 1);
            if (id) w += cfmt(" (id %lld", *id) + (pos ? " at " + num_text(*pos) + " s)" : std::string(")"));
            return w;
        };
        try {
            id = whole(f[0], "MARKER id", where());
            pos = num(f[1], "MARKER position");
            std::string name = f.size() > 2 ? f[2] : std::string();
            long long flags = f.size() > 3 ? whole(f[3], "MARKER flags", where()) : 0;
            long long colour = f.size() > 4 ? whole(f[4], "MARKER color", where()) : 0;
            // Bit 1 of the flags marks a line as belonging to a region; it waits under its id
            // until its partner is found. A marker is complete with one line and has its end at
            // its start.
            if (flags & 1) regions[*id].push_back({*pos, name, colour});
            else rows.push_back({0, *id, *pos, *pos, name, colour});
        } catch (const BadNumber& e) {
            skip("project", unread_at(where(), e));
        }
    }
    for (const auto& [id, ls] : regions) {
        std::vector<std::string> names;
        std::vector<long long> colours;
        // Either line may carry the name and the colour, so the first that is given is taken.
        // Start and end come from the smaller and the larger position, whichever order the lines
        // stand in.
        double lo = ls[0].pos, hi = ls[0].pos;
        for (const auto& l : ls) {
            if (!l.name.empty()) names.push_back(l.name);
            if (l.colour != 0) colours.push_back(l.colour);
            lo = std::min(lo, l.pos);
            hi = std::max(hi, l.pos);
        }
        // A lone line, a third line of the same id or two at one position make no region. It is
        // reported with its lines counted and takes no memory location number.
        if (ls.size() != 2 || !(hi > lo)) {
            skip("project", cfmt("region %lld ", id) + repr_text(names.empty() ? "" : names[0]) +
                                cfmt(": %zu line(s) from ", ls.size()) + num_text(lo) + " s to " + num_text(hi) +
                                " s (not a start and an end)");
            continue;
        }
        rows.push_back({1, id, lo, hi, names.empty() ? "" : names[0], colours.empty() ? 0 : colours[0]});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key() < b.key(); });
    const double r = static_cast<double>(rate);
    for (const Row& row : rows) {
        std::string word = row.kind ? "region" : "marker";
        std::string where = word + cfmt(" %lld ", row.id) + repr_text(row.name) + " at " + num_text(row.start) + " s";
        if (row.start < 0) {
            skip("project", where + ": before the session's start");
            continue;
        }
        std::string fallback = std::string(row.kind ? "Region" : "Marker") + cfmt(" %lld", row.id);
        std::string name = row.name;
        if (name.empty()) {
            name = fallback;
            notes.push_back(where + ": no name, named " + repr_text(name) + " in the session");
        }
        // The name is tested again after pt_name, which may leave nothing of it; the fallback then
        // stands in. The limit afterwards is in bytes, so a name in another script can reach it
        // with fewer characters.
        name = pt_name(name, where);
        if (name.empty()) name = fallback;
        if (name.size() > addmarkers::NAME_BYTES) {
            const std::string cut = common::cut_bytes(name, addmarkers::NAME_BYTES);
            skip("project",
                 where + cfmt(": a name of %zu bytes: the session holds %zu at most; written as ", name.size(),
                              addmarkers::NAME_BYTES) +
                     repr_text(cut),
                 DIFF);
            name = cut;
        }
        // At 48000 Hz a marker at 1.00001 s lies at 48000.48 samples and is written at 48000, with
        // a note, as it moves by more than 0.001 of a sample. The comparison with FAR protects the
        // cast.
        double v = row.start * r;
        if (!(v < FAR)) throw Refuse(where + ": it lies beyond any session's length");
        double s = round_half_even(v);
        if (std::fabs(v - s) > 0.001)
            notes.push_back(where + cfmt(": %.4f samples, written as %lld", v, static_cast<long long>(s)));
        std::optional<std::int64_t> end;
        if (row.kind) {
            double ve = row.end * r;
            if (!(ve < FAR)) throw Refuse(where + ": it lies beyond any session's length");
            double e = round_half_even(ve);
            // Start and end are compared after rounding: a region whose ends fall on one sample
            // would have no length in the session. Leaving the row here means it uses up no
            // number.
            if (!(e > s)) {
                skip("project", where + ": shorter than a sample");
                continue;
            }
            end = static_cast<std::int64_t>(e);
        }
        std::optional<int> colour;
        // The bit above the three colour bytes says that a colour was chosen; without it the
        // marker has none. Red is the lowest byte: 0x1FF8000 is red 0, green 128 and blue 255.
        if (row.colour & 0x1000000) {
            ptcolors::Rgb rgb{static_cast<int>(row.colour & 255), static_cast<int>((row.colour >> 8) & 255),
                              static_cast<int>((row.colour >> 16) & 255)};
            auto pal = marker_palette();
            auto [number, d] = ptcolors::marker_color(rgb, pal);
            const auto& pc = pal.at(number);
            if (pc != rgb)
                skip("project",
                     where + cfmt(": color #%02x%02x%02x is not one of Pro Tools' 16 marker colors, written as the "
                                  "nearest by eye, number %d (#%02x%02x%02x, CIEDE2000 %.1f)",
                                  rgb[0], rgb[1], rgb[2], number, pc[0], pc[1], pc[2], d),
                     DIFF);
            colour = number;
        }
        MarkerRec m;
        m.id = row.id;
        m.name = name;
        m.sample = static_cast<std::int64_t>(s);
        m.end = end;
        m.color = colour;
        m.region = row.kind == 1;
        markers.push_back(std::move(m));
    }
    // Numbers are given after the loop, to the markers that were kept, so they run from 1 without
    // gaps. A marker whose id is its number already gets no note.
    for (std::size_t k = 0; k < markers.size(); ++k) {
        MarkerRec& m = markers[k];
        m.number = static_cast<int>(k) + 1;
        if (m.id != m.number || m.region)
            notes.push_back(std::string(m.region ? "region" : "marker") + cfmt(" %lld ", m.id) + repr_text(m.name) +
                            cfmt(" is memory location %d in the session (markers in the order of their ids, then "
                                 "regions in the order of theirs)",
                                 m.number));
    }
}

// ---- timecode, play rate and session start ------------------------------------------------------

void Plan::read_timecode(const Node& root) {
    if (auto pr = values(root, "PLAYRATE"); pr && std::fabs(num((*pr)[0], "PLAYRATE") - 1.0) > 1e-09)
        skip("project", "REAPER's playback rate is x" + (*pr)[0] +
                            " (the transport's rate): not written; the session plays at the project's own speed");
    if (auto nch = values(root, "MASTER_NCH"); nch && whole((*nch)[0], "MASTER_NCH", "project") != 2)
        skip("project", "the project's master has " + (*nch)[0] +
                            " channels: the session's master is stereo, and what REAPER plays on the master's channels "
                            "past the first two is not in it");
    // An unset tc means 30 frames a second from 0, and it is stored when either differs.
    tc.reset();
    auto po = values(root, "PROJOFFS");
    double offset = po ? num((*po)[0], "PROJOFFS") : 0.0;
    std::string tok = po ? (*po)[0] : std::string("0");
    std::string name = "30";
    if (auto tm = root.first("TIMEMODE"); tm && tm->size() >= 5) {
        int fr = whole_int((*tm)[3], "TIMEMODE rate", "project");
        int flag = whole_int((*tm)[4], "TIMEMODE flag", "project");
        auto it = TC_RATES.find({fr, flag});
        if (it == TC_RATES.end()) {
            skip("project", cfmt("frame rate %d with flag %d (not a timecode rate Pro Tools has, or one REAPER shows "
                                 "another way: the session is at 30 frames a second and its start at 0)",
                                 fr, flag));
            // Without a known frame rate the start cannot be counted in frames, so it is dropped
            // and reported, unless it was 0 to begin with.
            if (std::fabs(offset) > 1e-09) skip("project", "project start " + tok + " s (not written without its frame rate)");
            return;
        }
        name = it->second;
    }
    if (offset < 0) {
        skip("project", "project start " + tok + " s: before zero");
        offset = 0.0;
    }
    const settc::Rate* rate = settc::rate_of(name);
    if (!rate) throw Refuse("not a timecode rate: " + repr_text(name));
    const long long fn = rate->fps_num, fd = rate->fps_den;
    // Seconds become frames by the rate's exact fraction: 3600 s at 30000/1001 is 107892.108
    // frames, written as 107892 with a line about the difference. The upper limit is what 32 bits
    // hold without a sign.
    double exact = offset * static_cast<double>(fn) / static_cast<double>(fd);
    double frames = round_half_even(exact);
    if (frames > 4294967295.0)
        throw Refuse("project start " + tok + " s is " + cfmt("%.0f frames at ", frames) + name +
                     ": more than a session start holds (4294967295 frames)");
    if (std::fabs(exact - frames) > 0.001)
        skip("project", "project start " + tok + cfmt(" s is %.4f frames at ", exact) + name +
                            cfmt(": written as %lld frames", static_cast<long long>(frames)),
             DIFF);
    if (name != "30" || frames != 0) tc = std::make_pair(name, static_cast<std::int64_t>(frames));
}

// ---- hidden tracks ------------------------------------------------------------------------------------

void Plan::plan_hidden(const Node& root) {
    // All results are emptied before the switch is looked at, so with it off later steps find no
    // hidden track at all.
    hide_out.clear();
    hidden_out.clear();
    hidden_kept.clear();
    hidden_shown.clear();
    kept_for_key.clear();
    hidden_keys.clear();
    if (!toggle_on("--skip-hidden-tracks")) return;
    std::set<std::string> hook;
    {
        // The variable holds track names between commas; blanks around a name and empty pieces are
        // dropped. A name is compared after the default is filled in, so "Track 3" also matches a
        // third track without a name.
        std::string v = common::env_text("SORVANT_DEBUG_HIDE");
        std::size_t start = 0;
        while (start <= v.size()) {
            std::size_t c = v.find(',', start);
            std::string piece = v.substr(start, c == std::string::npos ? std::string::npos : c - start);
            std::size_t a = piece.find_first_not_of(" \t\r\n\f\v"), b = piece.find_last_not_of(" \t\r\n\f\v");
            if (a != std::string::npos) hook.insert(piece.substr(a, b - a + 1));
            if (c == std::string::npos) break;
            start = c + 1;
        }
    }
    auto blocks = root.children("TRACK");
    const int N = static_cast<int>(blocks.size());
    // All these lists run from 1, the number a track has in the report. Entry 0 is unused, which
    // leaves 0 free to mean no track.
    std::vector<std::string> name(N + 1), label(N + 1);
    std::vector<char> hidden(N + 1, 0), midi(N + 1, 0), inst(N + 1, 0);
    std::vector<long long> lead(N + 1, 0), follow_mask(N + 1, 0);
    for (int n = 1; n <= N; ++n) {
        const Node& t = *blocks[n - 1];
        std::string where = cfmt("track %d", n);
        auto nm = t.first("NAME");
        name[n] = nm && !nm->empty() && !(*nm)[0].empty() ? (*nm)[0] : cfmt("Track %d", n);
        label[n] = cfmt("track %d \"", n) + name[n] + "\"";
        // A track is hidden when the first and the fourth value of the line are both 0. A shorter
        // line says too little and leaves the track shown.
        if (auto sm = t.first("SHOWINMIX"); sm && sm->size() >= 4 && whole((*sm)[0], "SHOWINMIX", where) == 0 &&
                                            whole((*sm)[3], "SHOWINMIX", where) == 0)
            hidden[n] = 1;
        if (hook.count(name[n])) hidden[n] = 1;
        auto words = group_words(t.first("GROUP_FLAGS"), t.first("GROUP_FLAGS_HIGH"), "GROUP_FLAGS",
                                 "GROUP_FLAGS_HIGH", where);
        // Words 20 and 21 hold one bit per group: those the track leads as a VCA and those it
        // follows. A track follows another where a bit of its second mask is set in the other's
        // first.
        lead[n] = words.size() > 20 ? words[20] : 0;
        follow_mask[n] = words.size() > 21 ? words[21] : 0;
        for (const auto& it : t.children("ITEM"))
            for (const auto& src : it->children("SOURCE"))
                if (!src->args.empty() && (src->args[0] == "MIDI" || src->args[0] == "MIDIPOOL")) midi[n] = 1;
        for (const auto& ch : t.children("FXCHAIN"))
            for (const auto& fx : ch->kids) {
                if (!fx_tag(fx->tag) || fx->args.empty()) continue;
                std::string kind = fx->args[0].substr(0, fx->args[0].find(':'));
                if (kind == "VSTi" || kind == "VST3i" || kind == "CLAPi" || kind == "AUi" || kind == "LV2i" ||
                    kind == "DXi")
                    inst[n] = 1;
            }
    }
    if (std::none_of(hidden.begin(), hidden.end(), [](char h) { return h != 0; })) return;

    auto reads_key = [](const Node& t, int pair) {
        // True when a plug-in of the track takes the given pair of channels as its side-chain
        // input. Sends into any other channel past the first two do not make the sender needed.
        for (const auto& ch : t.children("FXCHAIN"))
            for (const auto& fx : ch->kids)
                if (fx_tag(fx->tag) && !fx->lines.empty() && fx->lines[0] && !fx->lines[0]->empty() &&
                    reacomp2dyn3::key_pair((*fx->lines[0])[0]) == pair)
                    return true;
        return false;
    };
    // What each track needs kept: (track, why, whether for a side-chain key).
    std::vector<std::vector<std::tuple<int, std::string, bool>>> needs(N + 1);
    for (int r = 1; r <= N; ++r) {
        const Node& t = *blocks[r - 1];
        std::string where = cfmt("track %d", r);
        for (const auto& f : t.all("AUXRECV")) {
            if (f.empty()) continue;
            // Receives count source tracks from 0, this code from 1. A receive from the track
            // itself or from a number no track has asks for nothing.
            long long s = whole(f[0], "AUXRECV", where) + 1;
            if (s == r || s < 1 || s > N) continue;
            int S = static_cast<int>(s);
            long long dst = f.size() >= 9 ? whole(f[8], "AUXRECV", where) : 0;
            std::string dtext;
            // A destination of 2 is the pair 3/4. From 1024 on it is a single channel: 1026 & 1023
            // = 2 means channel 3. An empty text afterwards means the send arrives on the track's
            // first channels as ordinary sound.
            if (dst > 0 && dst < 1024) dtext = cfmt("into channels %lld/%lld of ", dst + 1, dst + 2) + label[r];
            else if (dst >= 1024 && (dst & 1023) > 0) dtext = cfmt("into channel %lld of ", (dst & 1023) + 1) + label[r];
            int mf = f.size() >= 11 ? midi_bits(f[10]) : 0;
            bool plays = (mf & 31) != 31 && midi[S] && inst[r];
            if (!dtext.empty()) {
                // A key is written only where a plug-in of the track reads that pair as its key.
                if (dst < 1024 && reads_key(t, static_cast<int>(dst))) {
                    if (hidden[S]) hidden_keys[S].emplace_back(r, static_cast<int>(dst));
                    if (!unkeyed.count(S))
                        needs[r].emplace_back(S, "it sends " + dtext + ", the channels a side-chain key arrives on", true);
                }
            } else {
                // The need runs from sender to receiver: a written track must have the track that
                // plays what it sends. For MIDI it holds the other way as well, since an
                // instrument without its items would stay silent.
                needs[S].emplace_back(r,
                                      plays ? "its virtual instrument plays the MIDI items of " + label[S]
                                            : "it receives from " + label[S],
                                      false);
                if (plays) needs[r].emplace_back(S, "its MIDI items play the virtual instrument on " + label[r], false);
            }
        }
    }
    std::vector<int> open;
    for (int n = 1; n <= N; ++n) {
        const Node& t = *blocks[n - 1];
        std::string where = cfmt("track %d", n);
        // Just the innermost folder is asked for; the outer ones follow as that folder's own
        // needs. This has to come before follow_folders, which would otherwise make a folder track
        // its own parent.
        if (!open.empty()) needs[n].emplace_back(open.back(), "it is the folder holding " + label[n], false);
        follow_folders(open, n, t.first("ISBUS"), where);
    }
    for (int F = 1; F <= N; ++F)
        for (int L = 1; L <= N; ++L)
            if (L != F && follow_mask[F] != 0 && (lead[L] & follow_mask[F]) != 0)
                needs[F].emplace_back(L, "it is the VCA lead of " + label[F], false);
    std::map<int, std::string> reason;
    {
        auto words = group_words(root.first("MASTER_GROUP_FLAGS"), root.first("MASTER_GROUP_FLAGS_HIGH"),
                                 "GROUP_FLAGS", "GROUP_FLAGS_HIGH", "master");
        long long mfol = words.size() > 21 ? words[21] : 0;
        for (int L = 1; L <= N; ++L)
            if (hidden[L] && mfol != 0 && (lead[L] & mfol) != 0) reason[L] = "it is the VCA lead the master follows";
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (int W = 1; W <= N; ++W) {
            // Needs count when they come from a track that will be written, a shown one or a
            // hidden one already kept. So hidden track 5 needed by hidden track 4 alone is left
            // out, but is kept once something written needs track 4. Rounds go on until one adds
            // nothing; each adds at least one reason, so they end.
            if (hidden[W] && !reason.count(W)) continue;
            for (const auto& [M, why, key] : needs[W])
                if (hidden[M] && !reason.count(M)) {
                    reason[M] = why;
                    if (key) kept_for_key.insert(M);
                    changed = true;
                }
        }
    }
    for (int H = 1; H <= N; ++H) {
        if (!hidden[H]) continue;
        if (auto it = reason.find(H); it != reason.end()) {
            hidden_kept.emplace_back(H, name[H], it->second);
            notes.push_back(cfmt("track %d ", H) + repr_text(name[H]) + std::string(KEPT_HIDDEN) +
                            "\"Leave out hidden tracks\" is on: a written track needs it (" + it->second + ")");
            continue;
        }
        // prescan and the track pass both leave out the tracks in this set, so it must be complete
        // before either runs.
        hide_out.insert(H);
        hidden_out.emplace_back(H, name[H]);
        const Node& t = *blocks[H - 1];
        std::size_t fx = 0;
        for (const auto& ch : t.children("FXCHAIN"))
            for (const auto& k : ch->kids)
                if (fx_tag(k->tag)) ++fx;
        notes.push_back(cfmt("track %d ", H) + repr_text(name[H]) +
                        cfmt(": hidden in REAPER: NOT written, with its %zu item(s) and %zu plug-in(s), as \"Leave out "
                             "hidden tracks\" asks%s",
                             t.children("ITEM").size(), fx,
                             hook.count(name[H]) ? " (taken as hidden by SORVANT_DEBUG_HIDE, a test hook)" : ""));
    }
}

// ---- the pre-scan of the tracks ----------------------------------------------------------------------

namespace {

// A whole number as REAPER writes one, or none for any other token.
std::optional<long long> plain_int(std::string_view tok) {
    // The whole token has to be a number: "2.0", "+2" and a number too large for the type all give
    // none instead of the part that could be read.
    long long v = 0;
    const auto [end, ec] = std::from_chars(tok.data(), tok.data() + tok.size(), v);
    if (ec != std::errc() || end != tok.data() + tok.size()) return std::nullopt;
    return v;
}

// The first value of a line as a whole number, or none.
std::optional<long long> first_int(const Node& t, std::string_view key) {
    auto v = values(t, key);
    return v && !v->empty() ? plain_int((*v)[0]) : std::nullopt;
}

// How many channels a receive takes from its source channel value: its low ten bits the first,
// the rest 0 for two, 1 for one, n for 2n.
long long source_width(long long chan) {
    // Example values: 0 gives 2 channels, 1024 gives 1, 2048 gives 4 and 3072 gives 6. The result
    // is held at 1024.
    const long long code = chan >> 10;
    return std::min(code == 1 ? 1 : code == 0 ? 2 : 2 * code, 1024LL);
}

}  // namespace

std::optional<std::pair<int, int>> receive_channels(const Recv& r) {
    // Gives the first channel a receive arrives on, counted from 0, and how many it fills: source
    // 0 into destination 2 is {2, 2}. Bit 1024 of the destination mixes down to one channel
    // whatever the source's width. Negative or unreadable fields give none.
    if (r.f.size() <= 8) return std::nullopt;
    const auto src = plain_int(r.f[7]), dst = plain_int(r.f[8]);
    if (!src || !dst || *src < 0 || *dst < 0) return std::nullopt;
    return std::make_pair(static_cast<int>(*dst & 1023), static_cast<int>((*dst & 1024) ? 1 : source_width(*src)));
}

bool carries_audio(const std::vector<std::string>& f) {
    // A negative source channel marks a receive of MIDI alone. A short line counts as channel 0,
    // and a value that cannot be read counts as sound, so that no audible receive is overlooked.
    const auto s = f.size() > 7 ? plain_int(f[7]) : std::optional<long long>(0);
    return !s || *s >= 0;
}

void Plan::prescan(const Node& root) {
    // The folders open at the current track, the innermost last. It is updated at the foot of the
    // loop, hidden tracks included, because they still open and close folders.
    std::vector<int> open;
    int n = 0;
    const long long N = track_count;
    for (const auto& t : root.kids) {
        if (t->tag != "TRACK") continue;
        ++n;
        const std::string where = cfmt("track %d", n);
        auto ms = values(*t, "MAINSEND");
        main_on[n] = !(ms && whole((*ms)[0], "MAINSEND", where) == 0);
        main_offs[n] = ms && ms->size() > 1 ? static_cast<int>(std::clamp(whole((*ms)[1], "MAINSEND", where), 0LL, 1024LL)) : 0;
        nchan_of[n] = 2;
        if (auto nc = values(*t, "NCHAN")) {
            long long c = 0;
            const std::string& tok = (*nc)[0];
            // A channel count that cannot be read in full, or of 2 and less, leaves the 2 set
            // above; larger ones are held at 128.
            if (std::from_chars(tok.data(), tok.data() + tok.size(), c).ptr == tok.data() + tok.size() && c > 2)
                nchan_of[n] = static_cast<int>(std::min(c, 128LL));
        }
        if (t->first("HWOUT")) hw_out_tracks.insert(n);
        for (const auto& f : t->all("AUXRECV")) {
            if (f.size() < 2) continue;
            // What a track takes, left out of the session or not, REAPER plays.
            const auto from = plain_int(f[0]);
            const auto s = f.size() > 7 ? plain_int(f[7]) : std::optional<long long>(0);
            if (from && *from >= 0 && *from < N && carries_audio(f)) {
                // The run is stored from 1, first and last channel included: source 2 with two
                // channels is {3, 4}. A source that cannot be read is taken as every channel, so
                // that nothing is declared unheard by mistake.
                taken[static_cast<int>(*from + 1)].push_back(
                    s ? std::pair((*s & 1023) + 1, (*s & 1023) + source_width(*s))
                      : std::pair(1LL, static_cast<long long>(std::numeric_limits<int>::max())));
            }
            // Here receives to or from tracks left out no longer matter, and a second value of 0
            // is passed over. What remains are the sources of the other send modes, collected in
            // pre_src.
            if (f[1] == "0" || hide_out.count(n)) continue;
            long long src = whole(f[0], "AUXRECV", where) + 1;
            // A receive from the track itself or from no track is filed by the track reader.
            if (src < 1 || src > N || src == n || hide_out.count(static_cast<int>(src))) continue;
            pre_src.insert(static_cast<int>(src));
        }
        const long long nch = nchan_of[n];
        const auto lim = first_int(*t, "MAINSEND_NCH").value_or(0);
        // How many channels go up to the parent: none with the main send off, otherwise the
        // track's count or the smaller limit of MAINSEND_NCH. Tracks with a hardware output,
        // hidden ones and those with a negative limit get no entry, which reaches_output reads as
        // not known.
        if (!hw_out_tracks.count(n) && !hide_out.count(n) && lim >= 0)
            sent_up[n] = !main_on[n] ? 0 : lim > 0 ? std::min(nch, lim) : nch;
        if (lim > 0 && lim < nch) send_cap[n] = static_cast<int>(lim);
        if (!open.empty() && !hide_out.count(n)) {
            folder_parent[n] = open.back();
            folder_children[open.back()].push_back(n);
        }
        follow_folders(open, n, values(*t, "ISBUS"), where);
    }
    master_nch = 2;
    if (auto nch = values(root, "MASTER_NCH")) master_nch = std::max(2, whole_int((*nch)[0], "MASTER_NCH", "project"));
    // A main send past the parent's channels 1 and 2 plays nothing the session holds: the track
    // is taken as one of no master send, each decided before any is changed.
    // A track under a folder heard nowhere is left to that folder's own decision.
    std::vector<int> lost;
    for (const auto& [k, off] : main_offs) {
        if (off == 0 || !main_on[k] || hide_out.count(k) || heard(k, 1) || heard(k, 2)) continue;
        const auto fp = folder_parent.find(k);
        if (fp == folder_parent.end() || !main_on[fp->second] || heard(fp->second, 1)) lost.push_back(k);
    }
    for (int k : lost) {
        // A send that ends on the master past its first two channels does play in REAPER, on other
        // outputs, so the track is counted with those that have a hardware output.
        const Landing end = landing(k, 1);
        if (end.track == 0 && end.channel > 2) hw_out_tracks.insert(k);
        // The sentence is kept for the report, and the entry itself has a use: main_send_off looks
        // here to tell a send found lost from one the project had switched off.
        main_lost[k] = main_send_words(k);
    }
    for (int k : lost) main_on[k] = false;
}

int Plan::main_offset(int n) const {
    const auto it = main_offs.find(n);
    return it == main_offs.end() ? 0 : it->second;
}

int Plan::parent_of(int n) const {
    // 0 stands for the master, to which a track in no folder sends. walk ends its way up on that
    // value.
    const auto it = folder_parent.find(n);
    return it == folder_parent.end() ? 0 : it->second;
}

int Plan::channels_of(int n) const {
    const auto it = nchan_of.find(n);
    return it == nchan_of.end() ? 2 : it->second;
}

// A track whose main send the pre-scan found lost had it on in the project.
bool Plan::main_send_off(int n) const {
    const auto it = main_on.find(n);
    return it != main_on.end() && !it->second && !main_lost.contains(n);
}

Plan::Walk Plan::walk(int n, int ch) const {
    // Follows one channel up through the folders. At each track the send's limit is tested on the
    // track's own channel, then the offset is added, and the result is tested against the parent.
    // With an offset of 2, channel 1 arrives on channel 3, past the end of a parent of 2 channels.
    // The limit of 256 hops ends a chain that does not reach the master.
    Walk r;
    for (int at = n; r.hops.size() < 256;) {
        if (const auto cap = send_cap.find(at); cap != send_cap.end() && ch > cap->second) {
            // No hop is added here, so the last one in the list is the track whose send stopped
            // the channel, not its parent.
            r.end = Walk::End::PastSend;
            return r;
        }
        const int to = parent_of(at);
        ch += main_offset(at);
        r.hops.push_back({to, ch});
        if (to == 0) {
            r.end = ch <= master_nch ? Walk::End::Master : Walk::End::PastMaster;
            return r;
        }
        if (ch > channels_of(to)) {
            r.end = Walk::End::PastTrack;
            return r;
        }
        if (main_send_off(to)) {
            r.end = Walk::End::SendOff;
            return r;
        }
        at = to;
    }
    return r;
}

Plan::Landing Plan::landing(int n, int ch) const {
    const Walk r = walk(n, ch);
    // A channel of 0 in the result means the sound arrives on no channel of that track. Without
    // any hop the channel never left track n, so that track is named.
    if (r.hops.empty()) return {n, 0};
    switch (r.end) {
    case Walk::End::Master:
    case Walk::End::SendOff: return r.hops.back();
    case Walk::End::PastMaster:
    case Walk::End::PastTrack:
    case Walk::End::PastSend: return {r.hops.back().track, 0};
    case Walk::End::Loop: break;
    }
    return {n, 0};
}

std::optional<bool> Plan::reaches_output(int n, int ch) const {
    // Three answers: true once a receive takes the channel on its way or it arrives on the master,
    // false where it stops, and none where a track on the way has no entry in sent_up. Receives
    // are asked first, since they take the sound even from a track that sends nothing upwards.
    const Walk r = walk(n, ch);
    Hop at{n, ch};
    for (std::size_t i = 0;; ++i) {
        if (const auto t = taken.find(at.track);
            t != taken.end() && std::any_of(t->second.begin(), t->second.end(), [&](const auto& run) {
                return at.channel >= run.first && at.channel <= run.second;
            }))
            return true;
        const auto up = sent_up.find(at.track);
        if (up == sent_up.end()) return std::nullopt;
        // The index reaches the end of the hops when the walk stopped at the current track, so
        // there is nowhere further to go. Testing it here also keeps the next line within the
        // list.
        if (at.channel > up->second || i == r.hops.size()) return false;
        at = r.hops[i];
        if (at.track == 0) return r.end == Walk::End::Master;
        if (i + 1 == r.hops.size() && r.end == Walk::End::PastTrack) return false;
    }
}

// Where track n's main send takes its channels 1 and 2, hop by hop, to where they end.
std::string Plan::main_send_words(int n) const {
    auto pair_of = [&](const Hop& h) {
        return h.track == 0 ? cfmt("the master's channels %d/%d", h.channel, h.channel + 1)
                            : cfmt("channels %d/%d of track %d", h.channel, h.channel + 1, h.track);
    };
    // Taking the first hop needs a list that is not empty. For channel 1 it holds at least one,
    // since send_cap stores limits above 0 only and so cannot stop that channel at the first
    // track.
    const Walk r = walk(n, 1);
    std::string s = "its main send goes to " + pair_of(r.hops.front()) + cfmt(" (MAINSEND 1 %d)", main_offset(n));
    for (std::size_t i = 1; i < r.hops.size(); ++i) s += ", which passes them on to " + pair_of(r.hops[i]);
    const Hop& end = r.hops.back();
    switch (r.end) {
    case Walk::End::Master:
        s += cfmt(", which the master plays on its outputs %d/%d, not in the stereo mix the session holds", end.channel,
                  end.channel + 1);
        break;
    case Walk::End::PastMaster:
        s += cfmt(", which the project's master, of %d channels, does not have: nothing of it plays there", master_nch);
        break;
    case Walk::End::PastTrack:
        s += cfmt(", which that track, of %d channels, does not have: nothing of it plays there", channels_of(end.track));
        break;
    case Walk::End::PastSend:
        // The last hop is the track whose limit stopped the channel, so it has an entry in
        // send_cap and the lookup cannot fail.
        s += cfmt(", which that track's main send does not pass on (it passes its first %d channels, MAINSEND_NCH): "
                  "nothing of it plays there",
                  send_cap.at(end.track));
        break;
    case Walk::End::SendOff: s += ", past the two channels the session plays of that track (its master send is off)"; break;
    case Walk::End::Loop: break;
    }
    return s;
}

std::string Plan::main_off_words(int n, bool head) const {
    // A send taken off by the pre-scan is explained by its route, one the project had off by a
    // short phrase. head picks the form that opens a line over the one used inside a sentence.
    if (const auto it = main_lost.find(n); it != main_lost.end()) return it->second;
    return head ? "master send OFF" : "its master send is off";
}

// ---- the project notes -------------------------------------------------------------------------------

void Plan::read_project_notes(const Node& root) {
    project_notes.clear();
    const bool write = run->on("SORVANT_NOTES");
    // The track whose comment was begun last, as long as its indented lines go on. Any other line
    // ends the comment.
    TrackRec* current = nullptr;
    for (const auto& block : root.children("NOTES"))
        for (const std::string& line : *block->notes) {
            TrackRec* found = nullptr;
            for (auto& tr : tracks)
                if (starts_with(line, tr.name + ": ") && (!found || tr.name.size() > found->name.size())) found = &tr;
            // Of several names that fit, the longest wins: with tracks "Vox" and "Vox: Lead", the
            // line "Vox: Lead: dry" is the comment "dry" of the second. A track that has its
            // comment already takes no other, and the line goes on to the tests below.
            if (found && !found->strip.comment) {
                found->strip.comment = line.substr(found->name.size() + 2);
                current = found;
                continue;
            }
            if (current && starts_with(line, "    ")) {
                *current->strip.comment += "\n" + line.substr(4);
                continue;
            }
            current = nullptr;
            if (write) {
                project_notes.push_back(line);
            } else if (line.find_first_not_of(" \t\r\n\f\v") != std::string::npos) {
                skip("project", "a line of the project notes that is no track's comment: " +
                                    repr_text(common::cut_code_points(line, 80)));
            }
        }
    std::string text = joined(project_notes, "\n");
    std::size_t a = text.find_first_not_of('\n');
    // Empty lines before and after are cut, those within stay. If nothing but blanks is left, no
    // memory location is asked for.
    text = a == std::string::npos ? std::string() : text.substr(a, text.find_last_not_of('\n') - a + 1);
    notes_wants.clear();
    if (text.find_first_not_of(" \t\r\n\f\v") == std::string::npos) return;
    auto parts = addnotes::chunks(text);
    if (parts.empty()) return;
    const std::size_t N = parts.size();
    // Notes that fit one part keep the plain title; longer ones are numbered, "Project notes 1 of
    // 3" and so on, which keeps their order readable in the list of locations.
    for (std::size_t k = 0; k < N; ++k)
        notes_wants.emplace_back(N == 1 ? std::string("Project notes") : cfmt("Project notes %zu of %zu", k + 1, N),
                                 parts[k]);
    std::size_t nlines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    std::string as = N == 1 ? std::string("the comment of the memory location 'Project notes', which has no time")
                            : cfmt("the comments of %zu memory locations, 'Project notes 1 of %zu' to '%zu of %zu', "
                                   "which have no time",
                                   N, N, N, N);
    notes.push_back(cfmt("project: its notes (%zu line(s), %zu byte(s)) are written as ", nlines, text.size()) + as +
                    " (Pro Tools' Window > Memory Locations)" +
                    (N == 1 ? "" : ": a Pro Tools comment holds at most 999 characters"));
}

// ---- a session without tracks ------------------------------------------------------------------------

bool Plan::makes_no_track() const {
    return tracks.empty() && midi_tracks.empty() && auxes.empty() && !master && wides.empty() &&
           (!video || video->tracks.empty()) && vcas.empty();
}

void Plan::drop_locations() {
    if (!markers.empty()) {
        // The remarks on how each marker was to be written go with them.
        auto telling = [](const std::string& t) {
            return t.find(" written as ") != std::string::npos || t.find(" is memory location ") != std::string::npos;
        };
        std::erase_if(not_written, [&](const NotWritten& nw) {
            return nw.first == "project" && starts_with(nw.second, "its marker") && telling(nw.second) &&
                   nw.second.find("not written") == std::string::npos;
        });
        std::erase_if(notes, [&](const std::string& n) { return (starts_with(n, "marker ") || starts_with(n, "region ")) && telling(n); });
        skip("project", cfmt("its %zu marker(s) are NOT written: the session holds no track, and a marker was taught "
                             "on sessions with tracks only",
                             markers.size()));
        markers.clear();
    }
    drop_notes();
}

void Plan::drop_notes() {
    if (!notes_wants.empty()) {
        // The earlier note says the notes are written as memory locations. It has to go before the
        // line that they are not, or the report would say both.
        std::erase_if(notes, [](const std::string& s) { return starts_with(s, "project: its notes ("); });
        skip("project", cfmt("its notes (%zu part(s)) are NOT written: the session holds no track, and a memory "
                             "location was taught on sessions with tracks only",
                             notes_wants.size()));
        notes_wants.clear();
    }
}

// ---- the reading order -----------------------------------------------------------------------------------

void Plan::read_project(const Node& root) {
    // The rule switches are read once through the reading; what follows it asks them anew. The
    // take nodes and the last item's parts, which hold the project's tree, go with the reading.
    read_switches.emplace();
    // Its destructor clears what belongs to this one reading on every way out, the refusals thrown
    // further down included.
    struct Asked {
        Plan& plan;
        ~Asked() {
            plan.read_switches.reset();
            plan.active_room.reset();
            plan.other_room.reset();
            plan.take_parts = {};
        }
    } asked{*this};
    read_settings(root);
    read_tempo(root);
    read_markers(root.all("MARKER"));
    read_timecode(root);
    read_master(root);
    read_ara(root);
    std::vector<std::string> known = {"TRACK", "TEMPOENVEX", "MASTERFXLIST", "NOTES"};
    // The archive's nodes count as known just when read_ara could take the archive; otherwise
    // unread is left to deal with them.
    if (ara_arc) {
        known.emplace_back("ARA");
        known.emplace_back("ARASRC");
    }
    // The master's hardware outputs are read where the tracks' are named.
    static const std::vector<std::string> project_keys = [] {
        std::vector<std::string> keys = PROJECT_KEYS;
        keys.emplace_back("MASTERHWOUT");
        return keys;
    }();
    unread("project", root, project_keys, known);
    assumed("project", root, "the project");

    // The pre-scan adds to these lists and does not replace them, so what an earlier reading left
    // would be mixed with this project's tracks.
    main_on.clear();
    main_offs.clear();
    nchan_of.clear();
    main_lost.clear();
    hw_out_tracks.clear();
    sent_up.clear();
    taken.clear();
    send_cap.clear();
    folder_parent.clear();
    folder_children.clear();
    fx_on.clear();
    pre_src.clear();
    // The count is needed before the pre-scan starts, because a receive may name a track further
    // down and is checked against this number.
    track_count = 0;
    for (const auto& k : root.kids)
        if (k->tag == "TRACK") ++track_count;
    reading_root = &root;
    present_by_case.reset();
    // This order matters: the pre-scan passes over the tracks that plan_hidden decided to leave
    // out.
    plan_hidden(root);
    prescan(root);

    // Each item of several takes adds a line of where its takes went and its kind, and each of
    // its takes written as a clip may add one of the clip's name: room for the lines, so that
    // the list does not grow as the tracks are read, and for the lines' kinds: the clips'
    // names are of a kind too.
    std::size_t take_items = 0, take_lines = 0;
    for (const auto& t : root.kids)
        if (t->tag == "TRACK")
            for (const auto& k : t->kids) {
                if (k->tag != "ITEM") continue;
                const auto takes = std::count_if(k->lines.begin(), k->lines.end(),
                                                 [](const Line& l) { return !l->empty() && (*l)[0] == "TAKE"; });
                if (takes == 0) continue;
                ++take_items;
                // The first take has no TAKE line, so three such lines mean four takes: one line
                // for where they went and four names make 5, which is 2 + 3.
                take_lines += 2 + static_cast<std::size_t>(takes);
            }
    if (take_items != 0) {
        not_written.reserve(not_written.size() + take_lines + 16 * static_cast<std::size_t>(track_count));
        nw_kind.reserve(take_lines);
    }

    std::set<std::string> names;
    plan_lanes_ahead(root);
    int n = 0;
    for (const auto& t : root.kids) {
        if (t->tag != "TRACK") continue;
        // Tracks left out are counted too, so the numbers in the report remain those the user sees
        // in the project.
        ++n;
        if (hide_out.count(n)) continue;
        unfreeze(n, *t);
        // A number of the track itself that cannot be read refuses the project, naming the track.
        try {
            read_track(n, t, names);
        } catch (const BadNumber& e) {
            throw Refuse(unread_at(track_where(n, project_track_name(n, *t)), e));
        }
    }
    lanes_ahead.reset();
    pages_ahead.reset();
    reading_root = nullptr;

    // The empty-project rules.
    const bool empty_project = missing.empty() && unsupported.empty() && rate_miss.empty() &&
                               run->on("SORVANT_EMPTYPROJECT");
    const bool others = !midi_tracks.empty() || video.has_value() || !wides.empty();
    const bool audio_free = (others || empty_project) && run->on("SORVANT_MIDIFIRST");
    if (tracks.empty() && !audio_free && (others || empty_project) && run->on("SORVANT_FIRSTAUDIO")) {
        // The added track gets the number after the project's last and a name not yet taken,
        // underscores being added until it is free. It goes through read_track like any other, so
        // the later passes need no special case for it.
        const int number = track_count + 1;
        std::string name = "Audio 1";
        while (names.count(name)) name += "_";
        NodePtr doc = parse_rpp("<REAPER_PROJECT 0.1 \"7.0\" 0\n  <TRACK\n    NAME \"" + name + "\"\n  >\n>\n");
        NodePtr block = doc->children("TRACK").at(0);
        read_track(number, block, names);
        if (run->on("SORVANT_EMPTYPROJECT"))
            for (auto& tr : tracks)
                if (tr.n == number) tr.mix = Mix{};
        // The general remark on a track without audio would repeat what the line below says about
        // this one, so it is removed first.
        const std::string own = cfmt("track %d ", number) + repr_text(name) + " holds no audio item";
        std::erase_if(notes, [&](const std::string& s) { return starts_with(s, own); });
        skip("project",
             "the project holds no mono or stereo audio track: an EMPTY audio track " + repr_text(name) +
                 " is added as the session's last track (this program builds every session from an audio track on). "
                 "Delete it in Pro Tools if it is in the way",
             DIFF);
    }

    plan_key_auxes();
    plan_balance_sides();
    plan_wide_returns();
    plan_sends();
    place_wide_sends();
    plan_balance();
    trim_written.clear();
    plan_inserts();
    note_prepolarity();
    if (run->on("SORVANT_PREFXNOTE")) note_prefx();
    plan_plugout_check();
    plan_keys();
    name_bare_receives();
    note_midiout();
    plan_midi_routes();
    plan_groups();
    // The notes give tracks their comments, which the strip limits then hold to their length.
    read_project_notes(root);
    plan_strip_limits();
    for (const auto& [k, where] : dual_pending) skip(where, "dual pan envelope(s): not written");
    // A track the session does not hold has no name in it: of the lines that name a track, as
    // places in not_written kept as lines are taken back, those of each such track go.
    if (!not_made.empty()) {
        std::vector<std::size_t> naming;
        for (std::size_t k = 0; k < not_written.size(); ++k)
            if (starts_with(not_written[k].second, "the track is named ")) naming.push_back(k);
        for (const auto& m : not_made) {
            const std::string at = cfmt("track %d ", m.n),
                              named = "the track is named " + repr_text(m.name) + " in the session (";
            // Going from the back lets an entry be erased without disturbing those still to be
            // looked at.
            for (std::size_t c = naming.size(); c-- > 0;) {
                const std::size_t k = naming[c];
                if (!starts_with(not_written[k].first, at) || !starts_with(not_written[k].second, named)) continue;
                take_back(k);
                naming.erase(naming.begin() + static_cast<std::ptrdiff_t>(c));
                // Taking a line back moves the later ones up by one, so their stored places must
                // follow: with places 4, 9 and 12, taking back 9 leaves 4 and 11.
                for (std::size_t d = c; d < naming.size(); ++d) --naming[d];
            }
        }
    }

    name_hardware_outputs(root);

    // The closing account of a project that gives the session nothing to hold.
    if (!tracks.empty() || audio_free) return;
    // Tells why there is no audio, in a form that can be hung on either sentence below. Paths are
    // sorted so that the same project gives the same text, and at most four missing files are
    // named before the rest are counted.
    std::string miss;
    if (!missing.empty()) {
        std::vector<std::string> paths;
        for (const auto& [p, v] : missing) paths.push_back(p);
        std::sort(paths.begin(), paths.end());
        std::vector<std::string> firsts;
        for (std::size_t k = 0; k < paths.size() && k < 4; ++k) firsts.push_back(base_name(paths[k]));
        miss = "; its audio is NOT where the project says: " + joined(firsts, ", ");
        if (paths.size() > 4) miss += cfmt(" and %zu more", paths.size() - 4);
    }
    {
        std::vector<std::string> paths;
        for (const auto& [p, v] : unsupported) paths.push_back(p);
        std::sort(paths.begin(), paths.end());
        for (std::size_t k = 0; k < paths.size() && k < 3; ++k) {
            const auto& why = unsupported.at(paths[k]).first;
            miss += "; " + base_name(paths[k]) + ": " + why;
        }
    }
    std::string sentence;
    if (not_made.empty()) {
        sentence = "the project holds no track";
    } else {
        std::vector<std::string> names8;
        for (std::size_t k = 0; k < not_made.size() && k < 8; ++k) names8.push_back(repr_text(not_made[k].name));
        sentence = cfmt("the project holds no track that plays an audio file (%zu track(s) of other kinds: ",
                        not_made.size()) +
                   joined(names8, ", ") + ")";
    }
    sentence += miss;
    // With files at another rate the sentence is stored and the reading ends normally, leaving the
    // decision to the caller. In the other cases the project is refused here.
    if (!rate_miss.empty() && !follow) {
        deferred_refusal = sentence;
        return;
    }
    throw Refuse(sentence);
}

}  // namespace sorvant
