// Round trips of composed projects: each seed's project is converted by sorvant, read back by
// harlune and compared by what REAPER would play; harlune's project is then converted again and
// read back, which must give the same project. Both converters run as programs.
//
// The long-run form takes its seeds from the environment:
//   QUORVEL_ROUNDTRIP_SEEDS=5000 QUORVEL_ROUNDTRIP_FIRST=1 [QUORVEL_ROUNDTRIP_FEATURES=all,-video]
//   [QUORVEL_ROUNDTRIP_JOBS=3] [QUORVEL_ROUNDTRIP_KEEP=folder for the failing seeds' files]
//   build/bin/roundtrip_tests --gtest_filter='RoundTrip.Composed*'
// Each failing seed prints each invariant that failed, why, and its cause; the last lines count
// the seeds of each cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "common/files.hpp"
#include "common/text.hpp"
#include "tests/readback/testing/readback_testing.hpp"
#include "tests/readback/testing/roundtrip_testing.hpp"

namespace {

namespace fs = std::filesystem;
using common::cfmt;
using readback::Ran;
using readback::run;
using readback::TempDir;
using namespace roundtrip;

const fs::path BIN = QUORVEL_BIN;
const fs::path TESTDATA = QUORVEL_TESTDATA;

// The seeds CI runs: each converts today and fails only for causes in KNOWN_CAUSES, so each must
// pass once those faults are mended.
const std::vector<std::uint64_t> CI_SEEDS = {1,   2,   3,   6,   7,    8,    13,   15,   21,    22,    30,    31,    36,
                                             39,  41,  44,  45,  46,   48,   50,   53,   54,    59,    60,    67,    68,
                                             87,  89,  90,  93,  97,   100,  121,  163,  223,   245,   256,   285,   419,
                                             514, 538, 741, 850, 2216, 2507, 2596, 7144, 8804, 9870, 11413, 15082, 16245,
                                             17406, 22735, 24855};

struct Outcome {
    std::uint64_t seed = 0;
    std::vector<Failure> failures;
};

// The refusal or error line of a converter's output, else its last line.
std::string why(const std::string& out) {
    std::istringstream in(out);
    std::string last, refused;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) last = line;
        if (refused.empty() && (line.find("REFUSED") != std::string::npos || line.find("rror") != std::string::npos)) refused = line;
    }
    return refused.empty() ? last : refused;
}

// A failure of a balance build read back: the second project lost one of its two sides, so that
// what follows from it is of the build too, or the failure names a side or the track it is of.
bool of_balance_build(const Failure& f, const Project& p1, const Project& p2) {
    auto held = [](const Project& p, const std::string& n) {
        return std::any_of(p.tracks.begin(), p.tracks.end(), [&](const Track& t) { return t.name == n; });
    };
    for (const Track& t : p1.tracks) {
        const std::size_t n = t.name.size();
        if (n <= 4 || (t.name.compare(n - 4, 4, " (L)") != 0 && t.name.compare(n - 4, 4, " (R)") != 0)) continue;
        const std::string of = t.name.substr(0, n - 4);
        if (!held(p1, of)) continue;
        if (!held(p2, t.name) || f.detail.find("'" + t.name + "'") != std::string::npos ||
            f.detail.find("'" + of + "': master send") != std::string::npos)
            return true;
    }
    return false;
}

// Whether the second project holds the aux track "T FX" of a track whose chain of ReaEQs grew
// (the EQ3s of its first chain written again as more): its inserts past ten went there.
bool eq3s_overflowed(const Project& p1, const Project& p2) {
    auto held = [](const Project& p, const std::string& n) {
        return std::any_of(p.tracks.begin(), p.tracks.end(), [&](const Track& t) { return t.name == n; });
    };
    return std::any_of(p1.tracks.begin(), p1.tracks.end(), [&](const Track& t) {
        return !held(p1, t.name + " FX") && held(p2, t.name + " FX") &&
               std::count_if(t.fx.begin(), t.fx.end(), [](const std::string& f) { return f.find("ReaEQ") != std::string::npos; }) > 1;
    });
}

// harlune's arguments for a session read back into a project: a tempo that glides is read as
// glides.
std::vector<std::string> read_back_args(const fs::path& zud, const fs::path& rpp, bool ramps) {
    std::vector<std::string> args{zud.string(), "-o", rpp.string()};
    if (ramps) args.insert(args.begin(), "--tempo-ramps");
    return args;
}

// A project read back and its folder.
struct ReadBack {
    fs::path rpp;
    Project project;
    Accounts said;
};

// harlune's project converted again into the session `round` and read back: the fixed point,
// its failures named with `label`; `before` the accounts of the conversion that made the project.
// The second project and its accounts, where both conversions ran.
std::optional<ReadBack> fixed_point(const fs::path& dir, const fs::path& first, const Project& p1, const Accounts& before,
                                    std::vector<Failure>& out, const std::string& round = "again",
                                    const std::string& label = "fixed point") {
    const Ran s = run(BIN / "sorvant", {first.string(), "-o", (dir / round).string()});
    Accounts said{s.out, ""};
    if (s.status != 0) {
        out.push_back({label + ": converts", why(s.out), ""});
        out.back().cause = classify({"converts", "", ""}, p1, p1, said);
        return std::nullopt;
    }
    const fs::path second = dir / (round == "again" ? "second.rpp" : round + ".rpp");
    const Ran h = run(BIN / "harlune", read_back_args(dir / round / (round + ".zud"), second, has_ramps(p1)));
    said.harlune = h.out;
    if (h.status != 0) {
        out.push_back({label + ": reads back", why(h.out), cause::UNEXPLAINED});
        return std::nullopt;
    }
    Project p2 = read_project(common::read_file(second.string()));
    read_audio(p2, second.parent_path());
    for (auto f : compare_fixed_point(as_carried(p1, said, before), p2, moved_tracks(said), round == "third")) {
        f.cause = classify(f, p1, p2, said, true);
        if (f.cause == cause::UNEXPLAINED && stereo_legs(p1)) f.cause = cause::STEREO_AS_TWO_ITEMS;
        // A wide track's return named, other than by its items, which follow the tracks' order.
        const bool return_named = f.detail.find(" item(s) come back as ") == std::string::npos &&
                                  ((f.detail.find(") (") == std::string::npos && f.detail.find(" (1)'") != std::string::npos) ||
                                   f.detail.find(" (2)'") != std::string::npos);
        if (f.cause == cause::UNEXPLAINED && return_named) f.cause = cause::SECOND_WIDE_RETURNS;
        if (f.cause == cause::UNEXPLAINED && f.invariant == "automation") f.cause = classify_second(f, p1, p2, said);
        // A chain grown by the EQ3s past what a track holds, its rest on an aux track of its own.
        if (f.cause == cause::UNEXPLAINED && eq3s_overflowed(p1, p2)) f.cause = cause::EQ3_SPLIT_AGAIN;
        if (f.cause == cause::UNEXPLAINED && of_balance_build(f, p1, p2)) f.cause = cause::SECOND_BALANCE;
        // Overlapping items of no fades in harlune's project, which sorvant puts on layer tracks.
        if (f.cause == cause::UNEXPLAINED && std::any_of(p2.tracks.begin(), p2.tracks.end(), [](const Track& t) {
                return t.name.find(".L") != std::string::npos;
            }))
            f.cause = cause::SECOND_LAYERS;
        if (f.cause == cause::UNEXPLAINED) f.cause = classify_second(f, p1, p2, said);
        f.invariant = label + ": " + f.invariant;
        out.push_back(f);
    }
    return ReadBack{second, p2, said};
}

// Both ways round twice: the project's fixed point (its first read-back converted and read back
// again), then the session's (the session sorvant wrote from that read-back, read back, converted
// and read back again).
void both_ways(const fs::path& dir, const ReadBack& first, std::vector<Failure>& out) {
    if (const auto second = fixed_point(dir, first.rpp, first.project, first.said, out))
        fixed_point(dir, second->rpp, second->project, second->said, out, "third", "session fixed point");
}

// A composed project's round trip in the folder.
Outcome round_trip_of(const fs::path& dir, const Composed& c) {
    Outcome o{c.seed, {}};
    const fs::path media = dir / "media";
    fs::create_directories(media);
    Project sent = read_project(c.text);
    for (const auto& [name, f] : c.files) {
        fs::create_directories((media / name).parent_path());
        common::write_file((media / name).string(), tone_wav(sent.rate, std::llround(f.seconds * sent.rate), f.channels, f.hz));
    }
    read_audio(sent, media);
    for (const auto& [name, bytes] : c.movies) common::write_file((media / name).string(), bytes);
    const fs::path rpp = media / "song.rpp";
    common::write_file(rpp.string(), c.text);
    const Ran s = run(BIN / "sorvant", {rpp.string(), "-o", (dir / "out").string()});
    // The account printed, and its notes in the details file beside the session.
    Accounts said{s.out, ""};
    if (const fs::path details = dir / "out" / "out-quorvel-details.txt"; fs::exists(details))
        said.sorvant += "\n" + common::read_file(details.string());
    if (s.status != 0) {
        Failure f{"converts", why(s.out), ""};
        f.cause = classify(f, sent, sent, said);
        o.failures.push_back(f);
        return o;
    }
    const fs::path first = dir / "first.rpp";
    const Ran h = run(BIN / "harlune", read_back_args(dir / "out" / "out.zud", first, has_ramps(sent)));
    said.harlune = h.out;
    if (h.status != 0) {
        o.failures.push_back({"reads back", why(h.out), cause::UNEXPLAINED});
        return o;
    }
    Project back = read_project(common::read_file(first.string()));
    read_audio(back, first.parent_path());
    for (auto f : compare_round_trip(sent, back, said)) {
        f.cause = classify(f, sent, back, said);
        o.failures.push_back(f);
    }
    both_ways(dir, {first, back, said}, o.failures);
    return o;
}

// One seed's round trip in the folder.
Outcome round_trip_in(const fs::path& dir, std::uint64_t seed, Mask mask) {
    Composed c = compose(seed, mask);
    c.seed = seed;
    return round_trip_of(dir, c);
}

// The folder of a failing seed, copied where asked.
void keep(const fs::path& dir, std::uint64_t seed) {
    const char* to_dir = std::getenv("QUORVEL_ROUNDTRIP_KEEP");
    if (!to_dir || !*to_dir) return;
    const fs::path to = fs::path(to_dir) / cfmt("seed-%llu", static_cast<unsigned long long>(seed));
    std::error_code ec;
    fs::remove_all(to, ec);
    fs::create_directories(to.parent_path(), ec);
    fs::copy(dir, to, fs::copy_options::recursive, ec);
}

// The causes of faults still open, each with its side: their failures are printed and do not fail.
// Take a cause out when its fault is mended.
const std::set<std::string> KNOWN_CAUSES = {
    // The format: a volume lane holds levels down to -120 dB and the bottom; between them the session's fader law
    // plays on down a ramp to the bottom (harlune writes those points), which sorvant, converting again, writes as
    // the bottom from the first sample under -120 dB: the points of the ramp below -120 dB are one at the bottom.
    cause::LANE_BELOW_FLOOR,
    // harlune: a MIDI clip is placed through the session's tempo steps while REAPER reads it through the glide harlune
    // writes with --tempo-ramps; under a glide the item's end is a fraction of a tick off the clip's, so a note cut
    // at the end is a tick shorter once converted again.
    cause::MIDI_END_IN_GLIDE,
};

bool known(const std::string& cause) { return KNOWN_CAUSES.contains(cause); }

Outcome round_trip(std::uint64_t seed, Mask mask) {
    TempDir d;
    Outcome o = round_trip_in(d.path, seed, mask);
    // A seed whose failures are all of known causes is not kept: with a cause that many seeds show,
    // their folders would fill the disk.
    if (std::any_of(o.failures.begin(), o.failures.end(), [](const Failure& f) { return !known(f.cause); })) keep(d.path, seed);
    return o;
}

std::uint64_t env_number(const char* name, std::uint64_t dflt) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : dflt;
}

// The seeds run on a few threads, each outcome kept in the seed's order.
std::vector<Outcome> run_seeds(const std::vector<std::uint64_t>& seeds, Mask mask, unsigned jobs) {
    std::vector<Outcome> out(seeds.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned k = 0; k < std::max(1u, jobs); ++k)
        pool.emplace_back([&] {
            for (std::size_t i; (i = next++) < seeds.size();) out[i] = round_trip(seeds[i], mask);
        });
    for (auto& t : pool) t.join();
    return out;
}

TEST(RoundTrip, ComposedProjectsComeBackAsTheyPlay) {
    std::vector<std::uint64_t> seeds = CI_SEEDS;
    if (const std::uint64_t count = env_number("QUORVEL_ROUNDTRIP_SEEDS", 0)) {
        const std::uint64_t first = env_number("QUORVEL_ROUNDTRIP_FIRST", 1);
        seeds.clear();
        for (std::uint64_t k = 0; k < count; ++k) seeds.push_back(first + k);
    }
    Mask mask = ALL_FEATURES;
    if (const char* f = std::getenv("QUORVEL_ROUNDTRIP_FEATURES"); f && *f) {
        const auto m = mask_of(f);
        ASSERT_TRUE(m) << "QUORVEL_ROUNDTRIP_FEATURES: an unknown feature in '" << f << "'";
        mask = *m;
    }
    const auto outcomes = run_seeds(seeds, mask, static_cast<unsigned>(env_number("QUORVEL_ROUNDTRIP_JOBS", 3)));
    std::map<std::string, std::vector<std::uint64_t>> by_cause;
    std::size_t converted = 0;
    for (const Outcome& o : outcomes) {
        bool refused = false;
        std::set<std::string> causes;
        for (const Failure& f : o.failures) {
            refused = refused || f.invariant == "converts";
            std::cout << cfmt("seed %llu: ", static_cast<unsigned long long>(o.seed)) << f.invariant << ": " << f.detail << " ["
                      << f.cause << "]\n";
            causes.insert(f.cause);
            EXPECT_TRUE(known(f.cause)) << "seed " << o.seed << " (features " << names_of(mask) << "): " << f.invariant << ": "
                                        << f.detail;
        }
        if (!refused) ++converted;
        for (const auto& c : causes) by_cause[c].push_back(o.seed);
    }
    std::cout << cfmt("%zu seed(s) from %llu, features %s: %zu converted\n", seeds.size(),
                      static_cast<unsigned long long>(seeds.front()), names_of(mask).c_str(), converted);
    for (const auto& [cause, list] : by_cause) {
        std::string s;
        for (std::size_t k = 0; k < list.size() && k < 40; ++k) s += cfmt(" %llu", static_cast<unsigned long long>(list[k]));
        std::cout << cfmt("  %zu seed(s): ", list.size()) << cause << ":" << s << (list.size() > 40 ? " ..." : "") << "\n";
    }
}

// The real sessions go round both ways: read back, converted and read back again, then the
// session that wrote converted and read back once more, each read-back the same as the one before.
TEST(RoundTrip, RealSessionsReachAFixedPointBothWays) {
    for (const std::string name : {"RegionTest.zud"}) {
        SCOPED_TRACE(name);
        TempDir d;
        const fs::path first = d.path / "first.rpp";
        const Ran h = run(BIN / "harlune", {(TESTDATA / "protools" / name).string(), "-o", first.string()});
        ASSERT_EQ(h.status, 0) << h.out;
        Project p1 = read_project(common::read_file(first.string()));
        read_audio(p1, first.parent_path());
        ASSERT_FALSE(p1.tracks.empty());
        std::vector<Failure> failures;
        both_ways(d.path, {first, p1}, failures);
        for (const Failure& f : failures) {
            std::cout << name << ": " << f.invariant << ": " << f.detail << " [" << f.cause << "]\n";
            EXPECT_TRUE(known(f.cause)) << f.invariant << ": " << f.detail;
        }
    }
}

// Projects of one element each come back as they play and reach a fixed point: what the second
// conversion names NOT written by its own limit is left out of what the first project plays.
TEST(RoundTrip, SmallProjectsComeBackAndReachAFixedPoint) {
    auto project = [](const std::string& track, const std::string& head = "") {
        return "<REAPER_PROJECT 0.1 \"7.22/linux-x86_64\" 1700000000\n  SAMPLERATE 48000 0 0\n" + head +
               "  <TRACK\n    NAME \"Vox\"\n" + track + "  >\n>\n";
    };
    auto item = [](const std::string& lines, const std::string& file = "Tone.wav") {
        return "    <ITEM\n      POSITION 0.5\n      LENGTH 2\n      NAME \"Vox take\"\n      SOFFS 0.5\n" + lines +
               "      <SOURCE WAVE\n        FILE \"" + file + "\"\n      >\n    >\n";
    };
    std::vector<std::pair<std::string, std::string>> rows = {
        {"a take at half speed whose fade out is drawn into its gain line",
         project(item("      FADEOUT 4 0.456 0 1 0 -1.0 0\n      PLAYRATE 0.5 1 0 -1 0 0.0025\n"))},
        {"a take whose fades in and out are of curves the session holds none of, drawn into its gain line",
         project(item("      FADEIN 5 0.75 0 5 0 0.6 0\n      FADEOUT 6 0.1 0 6 0 0 0\n", "Tone st.wav"))},
        {"a take at 1.25 times its speed with a take envelope",
         project(item("      PLAYRATE 1.25 1 0 -1 0 0.0025\n      <VOLENV\n        ACT 1 -1\n        PT 0 0.25 0\n"
                      "        PT 1.5 1 0\n      >\n"))},
        {"a mute envelope that holds the track muted until 2.868 s",
         project("    <MUTEENV\n      ACT 1 -1\n      PT 0.56 0 1\n      PT 2.868 1 1\n    >\n" + item(""))},
        {"a track muted by its button under a mute envelope",
         project("    MUTESOLO 1 0 0\n    <MUTEENV\n      ACT 1 -1\n      PT 0.56 0 1\n      PT 2.868 1 1\n    >\n" + item(""))},
        {"a stereo track panned 40% left, a balance built from two mono aux tracks",
         project("    VOLPAN 0.8 -0.4 -1 -1 1\n" + item("", "Tone st.wav"))},
        {"a stereo track at +2 dB panned 70% right", project("    VOLPAN 1.26 0.7 -1 -1 1\n" + item("", "Tone st.wav"))},
        {"a stereo track panned 40% left, its balance built, with a pre-fader send of its own",
         project("    VOLPAN 0.8 -0.4 -1 -1 1\n" + item("", "Tone st.wav") +
                 "  >\n  <TRACK\n    NAME \"Verb\"\n    AUXRECV 0 3 0.5 0 0 0 0 0 0 -1:U 0 -1 ''\n")},
        {"a stereo track whose balance moves by a pan envelope, its post-fader sends into two aux tracks: the one of a pan of its own "
         "named not written",
         project("    <PANENV2\n      ACT 1 -1\n      PT 0.5 0 0\n      PT 2 -0.6 0\n    >\n" + item("", "Tone st.wav") +
                 "  >\n  <TRACK\n    NAME \"Verb\"\n    AUXRECV 0 0 0.5 0.2 0 0 0 0 0 -1:U 0 -1 ''\n  >\n  <TRACK\n    NAME \"Room\"\n"
                 "    AUXRECV 0 0 0.5 0 0 0 0 0 0 -1:U 0 -1 ''\n")},
        {"a track of a 6-channel file at -4 dB, heard through two returns",
         project("    VOLPAN 0.63 0 -1 -1 1\n" + item("", "Tone ch6.wav"))},
        {"a muted track whose pre-fader send is switched off, and a VSTi on an instrument track",
         project("    MUTESOLO 1 0 0\n" + item("") + "  >\n  <TRACK\n    NAME \"Keys\"\n    <FXCHAIN\n      <VST \"VSTi: Synth (Maker)\" "
                 "synth.so 0\n      >\n    >\n    <ITEM\n      POSITION 0\n      LENGTH 1\n      NAME \"Keys part\"\n      <SOURCE MIDI\n"
                 "        HASDATA 1 960 QN\n        E 0 90 3c 60\n        E 960 80 3c 00\n        E 960 b0 7b 00\n      >\n    >\n"
                 "  >\n  <TRACK\n    NAME \"Verb\"\n    AUXRECV 0 3 0.5 0 1 0 0 0 0 -1:U 0 -1 ''\n")},
        {"a locked item of a 6-channel file, whose lock the session does not hold", project(item("      LOCK 1\n", "Tone ch6.wav"))},
        {"volume and pan envelopes whose ramps reach a tenth or a step just before the sample of a point",
         project("    <VOLENV2\n      ACT 1 -1\n      PT 0.123 0.5 0\n      PT 0.777 1 0\n      PT 1.3331 0.25 0\n"
                 "      PT 2.71 0.8 0\n    >\n    <PANENV2\n      ACT 1 -1\n      PT 0.3 0.5 0\n      PT 1.91 -0.5 0\n    >\n" +
                 item(""))},
        {"a volume envelope across the fader law's bends between close levels, and one that falls steeply to -30 dB",
         project("    <VOLENV2\n      ACT 1 -1\n      PT 0.2 0.1059 0\n      PT 0.9 0.0944 0\n      PT 1.3 0.0105 0\n      PT 1.6 0.0095 0\n"
                 "      PT 2.0 0.2317 0\n      PT 2.001 0.0988 0\n      PT 2.0015 0.0804 0\n      PT 2.0019 0.0316 0\n"
                 "      PT 2.3 0.0316 0\n    >\n" +
                 item(""))},
        {"a volume envelope that falls steeply to -30 dB and on to -80 dB",
         project("    <VOLENV2\n      ACT 1 -1\n      PT 2.0 0.2317 0\n      PT 2.007 0.0316 0\n      PT 2.4 0.001 0\n"
                 "      PT 2.4021 0.0001 0\n    >\n" +
                 item(""))},
        {"a tempo that glides from 100 to 140 BPM over four seconds, read back as a glide",
         project(item(""), "  TEMPO 100 4 4\n  <TEMPOENVEX\n    ACT 1 -1\n    PT 0 100 0\n    PT 4 140 1\n  >\n")},
        {"a tempo that glides from a change to 6/8 at the fifth bar, read back as a glide",
         project(item(""), "  TEMPO 103 4 4\n  <TEMPOENVEX\n    ACT 1 -1\n    PT 0 103 1\n    PT 2.3300970873786406 105 0 524294 0 1\n"
                           "    PT 3.7363470873786406 151 1\n  >\n")},
        {"a tempo that glides on into another glide from a change to 3/4, read back as glides",
         project(item(""), "  TEMPO 81 4 4\n  <TEMPOENVEX\n    ACT 1 -1\n    PT 0 81 0\n    PT 8 99 0 262147 0 1\n"
                           "    PT 9.506276150627615 140 1\n  >\n")},
        {"a locked, coloured item whose second take is written on an alternate playlist",
         project("    <ITEM\n      POSITION 0.5\n      LENGTH 2\n      LOCK 1\n      COLOR 33488896 B\n      NAME \"Vox take\"\n"
                 "      SOFFS 0.5\n      <SOURCE WAVE\n        FILE \"Tone.wav\"\n      >\n      TAKE\n      NAME \"Vox take 2\"\n"
                 "      SOFFS 0.25\n      <SOURCE WAVE\n        FILE \"Tone.wav\"\n      >\n    >\n")},
        {"an item of one colour and one of another whose second take plays, all of one file",
         project("    <ITEM\n      POSITION 0.1\n      LENGTH 1\n      COLOR 29287449 B\n      NAME \"Vox one\"\n      <SOURCE WAVE\n"
                 "        FILE \"Tone.wav\"\n      >\n    >\n    <ITEM\n      POSITION 2\n      LENGTH 1.2\n      COLOR 28070528 B\n"
                 "      NAME \"Vox two\"\n      SOFFS 0.6\n      <SOURCE WAVE\n        FILE \"Tone.wav\"\n      >\n      TAKE SEL\n"
                 "      NAME \"Vox two take 2\"\n      SOFFS 0.2\n      <SOURCE WAVE\n        FILE \"Tone.wav\"\n      >\n    >\n")},
        {"a coloured item, and two whose second takes play, their first on alternate playlists, one of another file",
         project("    PEAKCOL 18228092\n    <ITEM\n      POSITION 0.1\n      LENGTH 1\n      COLOR 32818685 B\n      NAME \"Vox one\"\n      <SOURCE WAVE\n"
                 "        FILE \"Tone.wav\"\n      >\n    >\n    <ITEM\n      POSITION 2\n      LENGTH 1\n      NAME \"Vox two\"\n"
                 "      <SOURCE WAVE\n        FILE \"Tone 2.wav\"\n      >\n      TAKE SEL\n      NAME \"Vox two take 2\"\n"
                 "      <SOURCE WAVE\n        FILE \"Tone.wav\"\n      >\n    >\n    <ITEM\n      POSITION 3.5\n      LENGTH 1\n"
                 "      NAME \"Vox three\"\n      SOFFS 0.3\n      <SOURCE WAVE\n        FILE \"Tone.wav\"\n      >\n      TAKE SEL\n"
                 "      NAME \"Vox three take 2\"\n      SOFFS 0.7\n      <SOURCE WAVE\n        FILE \"Tone.wav\"\n      >\n    >\n")},
        {"a locked, muted and coloured item on a lane that does not play, beside one of another colour",
         project("    FREEMODE 2\n    LANESOLO 1\n    ITEMLANES 2\n" + item("      COLOR 16777471 B\n      YPOS 0 0.5\n") +
                 "    <ITEM\n      POSITION 3\n      LENGTH 1\n      LOCK 1\n      MUTE 1 0\n      COLOR 33488896 B\n"
                 "      YPOS 0.5 0.5\n      NAME \"Vox lane\"\n      <SOURCE WAVE\n        FILE \"Tone.wav\"\n      >\n    >\n")},
        {"a MIDI item of four quarter notes that loops its source of four, under a glide from 150 to 86 BPM",
         project("    <ITEM\n      POSITION 0.8815038011242563\n      LENGTH 2.318481621408809\n      NAME \"Vox part\"\n"
                 "      <SOURCE MIDI\n        HASDATA 1 960 QN\n        E 0 90 44 64\n        E 960 80 44 00\n"
                 "        E 2880 b0 7b 00\n      >\n    >\n",
                 "  TEMPO 150 4 4\n  <TEMPOENVEX\n    ACT 1 -1\n    PT 0 150 0\n    PT 2.0338983050847457 86 0\n"
                 "    PT 4.102863822326125 146 1\n  >\n")},
        {"a tempo that glides down from 150 to 90 BPM after a bar, read back as a glide",
         project(item(""), "  TEMPO 150 4 4\n  <TEMPOENVEX\n    ACT 1 -1\n    PT 0 150 1\n    PT 1.6 150 0\n    PT 5.6 90 1\n  >\n")},
        {"a tempo that glides from 90 to 130 BPM across a change to 3/4 at the third bar, read back as glides",
         project(item(""), "  TEMPO 90 4 4\n  <TEMPOENVEX\n    ACT 1 -1\n    PT 0 90 0 262148 0 1\n"
                           "    PT 4.853482861553162 107.79610382569493 0 262147 0 1\n    PT 10.909090909090908 130 1\n  >\n")},
        {"a tempo that glides down from 120 to 60 BPM over six seconds, an item across its end, read back as a glide",
         project("    <ITEM\n      POSITION 1\n      LENGTH 5.5\n      NAME \"Vox take\"\n      SOFFS 0.1\n"
                 "      <SOURCE WAVE\n        FILE \"Tone.wav\"\n      >\n    >\n",
                 "  TEMPO 120 4 4\n  <TEMPOENVEX\n    ACT 1 -1\n    PT 0 120 0\n    PT 6 60 1\n  >\n")},
        {"a tempo that glides from 98 to 147 BPM over four beats, its steps' count a whole number, read back as a glide",
         project(item(""), "  TEMPO 99.225 4 4\n  <TEMPOENVEX\n    ACT 1 -1\n    PT 0 98 0\n    PT 1.9591836734693877 147 1\n"
                           "    PT 8.489795918367347 104 1\n  >\n")},
        {"a tempo held, then a glide from a change to 5/4 at that tempo, read back as a glide",
         project(item(""), "  TEMPO 143 4 4\n  <TEMPOENVEX\n    ACT 1 -1\n    PT 0 143 1\n    PT 1.6783216783216783 143 0 262149 0 1\n"
                           "    PT 10.011655011655012 73 1 524295 0 1\n  >\n")},
        {"markers of #ffb300, the colour Pro Tools stores for a marker left unset, and of the amber #ffaf00",
         project(item(""), "  MARKER 1 1 \"Unset\" 0 16823295\n  MARKER 2 1.5 \"Amber\" 0 16822271\n")},
        {"a marker and a region of names of 255 and 200 bytes",
         project(item(""), "  MARKER 1 1.5 \"" + std::string(255, 'M') + "\" 0 0\n  MARKER 2 2 \"" + std::string(200, 'R') +
                               "\" 1 0\n  MARKER 2 3 \"\" 1\n")},
    };
    // Folders: the children heard once, through every folder above them.
    auto tracks = [](const std::string& head, const std::vector<std::string>& blocks) {
        std::string text = "<REAPER_PROJECT 0.1 \"7.22/linux-x86_64\" 1700000000\n  SAMPLERATE 48000 0 0\n" + head;
        for (const auto& b : blocks) text += "  <TRACK\n" + b + "  >\n";
        return text + ">\n";
    };
    auto audio = [&](const std::string& name, const std::string& lines, const std::string& file = "Tone.wav") {
        return "    NAME \"" + name + "\"\n" + lines + "    <ITEM\n      POSITION 0.5\n      LENGTH 2\n      NAME \"" + name +
               " take\"\n      <SOURCE WAVE\n        FILE \"" + file + "\"\n      >\n    >\n";
    };
    const std::string keys = "    NAME \"Keys\"\n    ISBUS 2 -1\n    <FXCHAIN\n      <VST \"VSTi: Synth (Maker)\" synth.so 0\n      >\n    >\n"
                             "    <ITEM\n      POSITION 0\n      LENGTH 2\n      NAME \"Keys part\"\n      <SOURCE MIDI\n"
                             "        HASDATA 1 960 QN\n        E 0 90 3c 64\n        E 960 80 3c 00\n        E 2880 b0 7b 00\n"
                             "      >\n    >\n";
    const std::string bus = "    NAME \"Bus\"\n    VOLPAN 0.5 0 -1 -1 1\n    ISBUS 1 1\n";
    const std::vector<std::pair<std::string, std::string>> folders = {
        {"an instrument track in a folder at -6 dB", tracks("", {bus, keys})},
        {"a folder of an item of its own inside a folder at -6 dB",
         tracks("", {"    NAME \"Outer\"\n    VOLPAN 0.5 0 -1 -1 1\n    ISBUS 1 1\n", audio("Inner", "    ISBUS 1 1\n"),
                     audio("Deep", "    ISBUS 2 -2\n")})},
        {"a folder of an item of its own and its master send off, inside a folder",
         tracks("", {"    NAME \"Outer\"\n    VOLPAN 0.5 0 -1 -1 1\n    ISBUS 1 1\n",
                     audio("Inner", "    ISBUS 1 1\n    MAINSEND 0 0\n"), audio("Deep", "    ISBUS 2 -2\n")})},
        {"a folder at -6 dB under a pan law of -6 dB", tracks("  PANLAW 0.5\n", {bus, audio("Vox", "    ISBUS 2 -1\n")})},
        {"a stereo track panned 50% left in a folder at -6 dB panned 40% right, a balance built into the folder",
         tracks("", {"    NAME \"Bus\"\n    VOLPAN 0.5 0.4 -1 -1 1\n    ISBUS 1 1\n",
                     audio("Gtr", "    VOLPAN 1 -0.5 -1 -1 1\n    ISBUS 2 -1\n", "Tone st.wav")})},
        {"a track of a 6-channel file in a folder at -6 dB panned 40% right, heard through its returns",
         tracks("", {"    NAME \"Bus\"\n    VOLPAN 0.5 0.4 -1 -1 1\n    ISBUS 1 1\n", audio("Surround", "    ISBUS 2 -1\n", "Tone ch6.wav")})},
        {"a mono track panned 30% left in a folder panned 50% right",
         tracks("", {"    NAME \"Bus\"\n    VOLPAN 1 0.5 -1 -1 1\n    ISBUS 1 1\n", audio("Vox", "    VOLPAN 1 -0.3 -1 -1 1\n    ISBUS 2 -1\n")})},
    };
    rows.insert(rows.end(), folders.begin(), folders.end());
    // A panned stereo child named beyond ASCII: its balance built into its folder, of a one-letter
    // name or of a long one of several scripts, the child's name so long that its aux tracks' names
    // are cut on a whole letter.
    std::string long_folder, long_child;
    for (int k = 0; k < 20; ++k) long_folder += k % 3 == 0 ? "\u05d3\u05dd\u05e3C " : k % 3 == 1 ? "\u8553\u0416\u0443\u043a" : "\u2661\u00e9";
    for (int k = 0; k < 84; ++k) long_child += "\u306c";
    long_child += "qg";
    const std::vector<std::pair<std::string, std::string>> named = {
        {"a stereo track named beyond ASCII panned 48% right in a folder 'w' at -6 dB",
         tracks("", {"    NAME \"w\"\n    VOLPAN 0.5 0 -1 -1 1\n    ISBUS 1 1\n",
                     audio("\u05dc\u05db\u05e7v", "    VOLPAN 1 0.48 -1 -1 1\n    ISBUS 2 -1\n", "Tone st.wav")})},
        {"a stereo track of a 254-byte name panned 47% left, last of two in a folder of a long name in several scripts",
         tracks("", {"    NAME \"" + long_folder + "\"\n    VOLPAN 0.5 0.3 -1 -1 1\n    ISBUS 1 1\n", audio("Vox", ""),
                     audio(long_child, "    VOLPAN 1 -0.47 -1 -1 1\n    ISBUS 2 -1\n", "Tone st.wav")})},
        {"a muted track of a 6-channel file in a folder 'w', its returns muted for it",
         tracks("", {"    NAME \"w\"\n    VOLPAN 0.5 0 -1 -1 1\n    ISBUS 1 1\n", audio("Vox", ""),
                     audio("\u05dc\u05db\u05e7v", "    MUTESOLO 1 0 0\n    ISBUS 2 -1\n", "Tone ch6.wav")})},
    };
    rows.insert(rows.end(), named.begin(), named.end());
    // Sends: each track heard through the aux track that receives from it, at its level; a second
    // track's send keeps the aux track made.
    auto into_verb = [&](const std::string& first, const std::string& recv) {
        return tracks("", {first, audio("Vox", ""), "    NAME \"Verb\"\n    AUXRECV 0 " + recv + " 0 0 0 0 0 0 -1:U 0 -1 ''\n"
                                                    "    AUXRECV 1 0 0.5 0 0 0 0 0 0 -1:U 0 -1 ''\n"});
    };
    // A receive (mode, level, pan) under a level envelope of the points, which REAPER multiplies its level by.
    auto under_envelope = [&](const std::string& first, const std::string& recv, const std::string& points) {
        return tracks("", {first, audio("Vox", ""), "    NAME \"Verb\"\n    AUXRECV 0 " + recv + " 0 0 0 0 0 -1:U 0 -1 ''\n"
                                                    "    <AUXVOLENV\n      ACT 1 -1\n" + points + "    >\n"
                                                    "    AUXRECV 1 0 0.5 0 0 0 0 0 0 -1:U 0 -1 ''\n"});
    };
    const std::string cyrillic = "\xd0\x93\xd0\xb8\xd1\x82\xd0\xb0\xd1\x80\xd0\xb0";
    const std::vector<std::pair<std::string, std::string>> sends = {
        {"a stereo track named beyond ASCII panned 40% left, its post-fader send into an aux track leaving from its build",
         into_verb(audio(cyrillic, "    VOLPAN 0.8 -0.4 -1 -1 1\n", "Tone st.wav"), "0 0.5 0")},
        {"a stereo track of a 254-byte name panned 40% left, its balance built from aux tracks of names cut to fit",
         into_verb(audio(std::string(254, 'G'), "    VOLPAN 0.8 -0.4 -1 -1 1\n", "Tone st.wav"), "0 0.5 0")},
        {"a track of a 6-channel file, its post-fader send into an aux track at -6 dB leaving from its returns",
         into_verb(audio("Surround", "    VOLPAN 0.63 0 -1 -1 1\n", "Tone ch6.wav"), "0 0.5 0")},
        {"a stereo track panned 40% left under a pan law of -6 dB, where no balance is built: its send into an aux track named not written",
         tracks("  PANLAW 0.5\n  PANLAWFLAGS 2\n", {audio("Gtr st", "    VOLPAN 0.8 -0.4 -1 -1 1\n", "Tone st.wav"), audio("Vox", ""),
                                    "    NAME \"Verb\"\n    AUXRECV 0 0 0.5 0 0 0 0 0 0 -1:U 0 -1 ''\n"
                                    "    AUXRECV 1 0 0.5 0 0 0 0 0 0 -1:U 0 -1 ''\n"})},
        {"a mono track's pre-fader send into an aux track at -6 dB, centred",
         into_verb(audio("Gtr", ""), "3 0.5 0")},
        {"a mono track's pre-fader send into an aux track at -6 dB, panned 30% right",
         into_verb(audio("Gtr", ""), "3 0.5 0.3")},
        {"a mono track's post-fader send at -10 dB under a level envelope to -20 dB, centred",
         under_envelope(audio("Gtr", ""), "0 0.316227766 0", "      PT 0 1 0\n      PT 2 0.316227766 0\n")},
        {"a mono track's pre-fader send under a level envelope from -6 to -12 dB, panned 40% left",
         under_envelope(audio("Gtr", "    VOLPAN 1 0.5 -1 -1 1\n"), "3 1 -0.4", "      PT 0.5 0.5 0\n      PT 2.5 0.25 0\n")},
        {"a mono track panned 30% right, its post-fader send under a level envelope panned 50% left",
         under_envelope(audio("Gtr", "    VOLPAN 1 0.3 -1 -1 1\n"), "0 1 -0.5", "      PT 0 0.7 0\n      PT 3 0.35 0\n")},
        {"a stereo track in stereo pan at a width of 0.5 panned 30% left, its sides built from two mono aux tracks",
         tracks("", {audio("Gtr", "    VOLPAN 0.8 -0.3 -1 -1 1\n    PANMODE 5\n    WIDTH 0.5\n", "Tone st.wav"), audio("Vox", "")})},
        {"a stereo track in dual pan, its knobs at -30% and +80%, its sides built from two mono aux tracks",
         tracks("", {audio("Gtr", "    VOLPAN 0.8 0 -1 -0.3 0.8\n    PANMODE 6\n", "Tone st.wav"), audio("Vox", "")})},
        {"a panned stereo instrument track in a panned folder of an item of its own inside a folder, named outside them",
         tracks("", {"    NAME \"Outer\"\n    ISBUS 1 1\n", audio("Inner", "    VOLPAN 1 -0.32 -1 -1 1\n    ISBUS 1 1\n"),
                     common::replace_all(common::replace_all(keys, "ISBUS 2 -1", "ISBUS 2 -2"), "    NAME \"Keys\"\n",
                                         "    NAME \"Keys\"\n    VOLPAN 0.54 0.46 -1 -1 1\n")})},
    };
    rows.insert(rows.end(), sends.begin(), sends.end());
    // Folders with items and sends of their own, wide tracks sharing one part of a file, folders
    // hidden and coloured: each heard once, named as it was and shown as it was.
    const std::string verb_of_middle = "    NAME \"Verb\"\n    AUXRECV 1 0 0.5 0 0 0 0 0 0 -1:U 0 -1 ''\n";
    const std::vector<std::pair<std::string, std::string>> shared = {
        {"a folder of an item of its own and a send of its own, inside a folder",
         tracks("", {"    NAME \"Outer\"\n    ISBUS 1 1\n", audio("Middle", "    ISBUS 1 1\n"), audio("Deep", "    ISBUS 2 -2\n"),
                     verb_of_middle})},
        {"a folder at -6 dB of an item of its own and a pre-fader send of its own, inside a folder of a send",
         tracks("", {"    NAME \"Outer\"\n    ISBUS 1 1\n", audio("Middle", "    VOLPAN 0.5 0 -1 -1 1\n    ISBUS 1 1\n"),
                     audio("Deep", "    ISBUS 2 -2\n"),
                     "    NAME \"Verb\"\n    AUXRECV 0 0 0.5 0 0 0 0 0 0 -1:U 0 -1 ''\n    AUXRECV 1 3 0.5 0 0 0 0 0 0 -1:U 0 -1 ''\n"})},
        {"a hidden folder of a colour of its own, of an item of its own and a send of its own, inside a folder",
         tracks("", {"    NAME \"Outer\"\n    ISBUS 1 1\n",
                     audio("Middle", "    PEAKCOL 23016723\n    SHOWINMIX 0 0.6667 0.5 0 0.5 0 0 0\n    ISBUS 1 1\n"),
                     audio("Deep", "    ISBUS 2 -2\n"), verb_of_middle})},
        {"a hidden folder of a colour of its own", tracks("", {"    NAME \"Bus\"\n    PEAKCOL 23016723\n    SHOWINMIX 0 0.6667 0.5 0 0.5 0 0 0\n"
                                                             "    ISBUS 1 1\n",
                                                             audio("Vox", "    ISBUS 2 -1\n")})},
        {"two tracks of a 6-channel file that play the same part of it, one at another place",
         tracks("", {audio("Surround", "", "Tone ch6.wav"), audio("Bed", "", "Tone ch6.wav"),
                     common::replace_all(audio("Rear", "", "Tone ch6.wav"), "POSITION 0.5", "POSITION 3")})},
    };
    rows.insert(rows.end(), shared.begin(), shared.end());
    // A side-chain key of no master send on channels 3/4 of a 4-channel track, which the master does
    // not play: heard nowhere, and so back; the track it keys is made with its item.
    const std::string into34 = "    NCHAN 4\n    AUXRECV 0 3 1 0 0 0 0 0 2 -1:U 0 -1 ''\n";
    rows.emplace_back("a key of no master send into the key channels of a gate, heard nowhere",
                      tracks("", {audio("Kick Key", "    MAINSEND 0 0\n"),
                                  audio("Bass", into34 + "    <FXCHAIN\n      <JS Liteon/sidechaingate \"\"\n        0 0 0 0\n      >\n    >\n",
                                        "Tone 2.wav")}));
    rows.emplace_back("a key of no master send into channels 3/4 of a track that passes its first two on to a master of four",
                      tracks("  MASTER_NCH 4\n", {audio("Kick Key", "    MAINSEND 0 0\n"),
                                                 audio("Bass", into34 + "    MAINSEND_NCH 2\n", "Tone 2.wav")}));
    for (const auto& [what, text] : rows) {
        SCOPED_TRACE(what);
        TempDir d;
        const Outcome o =
            round_trip_of(d.path, Composed{0, 0, text, {{"Tone.wav", File{6.0, 1, 440}}, {"Tone 2.wav", File{6.0, 1, 550}}, {"Tone st.wav", File{6.0, 2, 330}}, {"Tone ch6.wav", File{6.0, 6, 220}}}, {}});
        for (const Failure& f : o.failures) ADD_FAILURE() << f.invariant << ": " << f.detail << " [" << f.cause << "]";
        const fs::path first = d.path / "first.rpp";
        ASSERT_TRUE(fs::exists(first));
        // Where no balance is built, the track plays outside its folders or without its send, as its account says.
        if (what.starts_with("a panned stereo instrument track") || what.ends_with("named not written")) continue;
        for (const Failure& f : compare_round_trip(read_project(text), read_project(common::read_file(first.string())), {}))
            if (f.invariant == "routing" && (f.detail.find("': it plays through ") != std::string::npos ||
                                             f.detail.find(": through its folders and sends it plays at ") != std::string::npos))
                ADD_FAILURE() << "heard otherwise, whatever the account says: " << f.detail;
    }
}

// A folder track whose items are all left out (a file named as one before in other letter case, a
// file that is no audio file) is not made: the tracks inside it keep their main outputs, and the account says
// how much louder than through their folders they play, that folder's fader among the rest; a send
// of that folder's is not written with it.
TEST(RoundTrip, TracksOfAFolderNotMadeSayHowMuchLouderTheyPlay) {
    auto folder = [](const std::string& name, const std::string& lines, const std::string& file) {
        std::string t = "  <TRACK\n    NAME \"" + name + "\"\n" + lines + "    ISBUS 1 1\n";
        if (!file.empty())
            t += "    <ITEM\n      POSITION 0.5\n      LENGTH 2\n      NAME \"" + name + " take\"\n      <SOURCE WAVE\n        FILE \"" +
                 file + "\"\n      >\n    >\n";
        return t + "  >\n";
    };
    const std::string deep = "  <TRACK\n    NAME \"Deep\"\n    ISBUS 2 -%d\n    <ITEM\n      POSITION 0.5\n      LENGTH 2\n"
                             "      NAME \"Deep take\"\n      <SOURCE WAVE\n        FILE \"Tone.wav\"\n      >\n    >\n  >\n";
    auto project = [&](const std::vector<std::string>& folders) {
        std::string text = "<REAPER_PROJECT 0.1 \"7.22/linux-x86_64\" 1700000000\n  SAMPLERATE 48000 0 0\n";
        for (const auto& f : folders) text += f;
        return text + common::cfmt(deep.c_str(), static_cast<int>(folders.size())) + ">\n";
    };
    const std::string outer = folder("Outer", "    VOLPAN 0.5 0 -1 -1 1\n", "Tone.wav");
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"a folder at -3 dB whose one item is of a file named as one before in other letter case, inside a folder at -6 dB",
         project({outer, folder("Middle", "    VOLPAN 0.7 0 -1 -1 1\n", "tone.WAV")})},
        {"a folder at -3 dB whose one item is of a file that is no audio file, inside a folder at -6 dB",
         project({outer, folder("Middle", "    VOLPAN 0.7 0 -1 -1 1\n", "Bad.wav")})},
        {"a muted folder whose one item is of a file named as one before in other letter case, inside a folder at -6 dB",
         project({outer, folder("Middle", "    MUTESOLO 1 0 0\n", "tone.WAV")})},
        {"a folder of no item at -3 dB inside two folders at -4.6 and -1.6 dB whose items are of files named as one before in "
         "other letter case",
         project({folder("Lead", "", "Tone.wav"), folder("Tier 1", "    VOLPAN 0.588843655 0 -1 -1 1\n", "tone.WAV"),
                  folder("Tier 2", "    VOLPAN 0.831763771 0 -1 -1 1\n", "TONE.wav"), folder("Tier 3", "    VOLPAN 0.691830971 0 -1 -1 1\n", "")})},
        // Its send goes with it: the tracks inside play through the rest of their routes.
        {"a folder whose one item is of a file that is no audio file, of a send of its own, around a folder of an item",
         common::replace_all(project({folder("Outer", "", "Bad.wav"), folder("Middle", "", "Tone.wav")}), "  >\n>\n",
                             "  >\n  <TRACK\n    NAME \"Verb\"\n    AUXRECV 0 0 0.5 0 0 0 0 0 0 -1:U 0 -1 ''\n  >\n>\n")},
    };
    for (const auto& [what, text] : rows) {
        SCOPED_TRACE(what);
        TempDir d;
        const Outcome o = round_trip_of(d.path, Composed{0, 0, text, {{"Tone.wav", File{6.0, 1, 440}}, {"tone.WAV", File{5.0, 1, 550}},
                                                                       {"TONE.wav", File{4.0, 1, 660}}},
                                                        {{"Bad.wav", std::string(300, 'x')}}});
        for (const Failure& f : o.failures) ADD_FAILURE() << f.invariant << ": " << f.detail << " [" << f.cause << "]";
    }
}

// A plug-in kept as a placeholder comes back as it went, under its name (a bracket of its own
// before the maker's too), its file and its id, on a track and on the master, and stays so.
TEST(RoundTrip, APlaceholderComesBackAsItWent) {
    const std::string chain = "      BYPASS 0 0 0\n      <VST \"VST3: Zephyr Smear (Long Tail) (Nimbus Audio)\" \"Zephyr Smear.vst3\" 0 \"\" "
                              "1315{5A657068797253C6D6561722D4C5401} \"\"\n      >\n"
                              "      BYPASS 0 0 0\n      <VST \"VST: Grit Box (x64) (Old Maker)\" GritBox.dll 0 \"\" "
                              "1198678604<56535447726974626F78> \"\"\n      >\n"
                              "      BYPASS 0 0 0\n      <JS \"loser/3BandEQ (fast)\" \"Three bands\"\n        0 200 0 2000 0 0\n      >\n"
                              "      BYPASS 0 0 0\n      <CLAP \"CLAP: Surge XT Effects (Surge Synth Team)\" "
                              "org.surge-synth-team.surge-xt-fx \"\"\n        CFG 4 0 0 \"\"\n        <STATE\n"
                              "          AQIDBAUGBwgJCgsMDQ4PEA==\n        >\n      >\n"
                              "      BYPASS 0 0 0\n      <VIDEO_EFFECT \"Video processor\" \"Titles\"\n        <CODE\n"
                              "          |// Title: \"<1>\" & '2'\n          |\n          |\tgfx_blit(0, 1);\n        >\n"
                              "        CODEPARM 0.05 0.5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n      >\n";
    const std::string text = "<REAPER_PROJECT 0.1 \"7.22/linux-x86_64\" 1700000000\n  SAMPLERATE 48000 0 0\n"
                             "  <MASTERFXLIST\n      BYPASS 0 0 0\n      <VST \"VST3: Halo Bus (Wide) (Nimbus Audio)\" \"Halo Bus.vst3\" 0 \"\" "
                             "1316{48616C6F20427573C6D6561722D4C5401} \"\"\n      >\n  >\n"
                             "  <TRACK\n    NAME \"Vox\"\n    <FXCHAIN\n" + chain +
                             "    >\n    <ITEM\n      POSITION 0.5\n      LENGTH 2\n      NAME \"Vox take\"\n"
                             "      <SOURCE WAVE\n        FILE \"Tone.wav\"\n      >\n    >\n  >\n>\n";
    TempDir d;
    const Outcome o = round_trip_of(d.path, Composed{0, 0, text, {{"Tone.wav", File{6.0, 1, 440}}}, {}});
    for (const Failure& f : o.failures) ADD_FAILURE() << f.invariant << ": " << f.detail << " [" << f.cause << "]";
    const Project sent = read_project(text);
    for (const char* back : {"first.rpp", "second.rpp", "third.rpp"}) {
        SCOPED_TRACE(back);
        ASSERT_TRUE(fs::exists(d.path / back));
        const Project p = read_project(common::read_file((d.path / back).string()));
        ASSERT_EQ(p.tracks.size(), 1u);
        EXPECT_EQ(p.tracks[0].fx_heads, sent.tracks[0].fx_heads);
        EXPECT_EQ(p.master_fx_heads, sent.master_fx_heads);
    }
}

// Every ReaEQ of a project as the plan command plans it: per ReaEQ, per EQ3, its controls.
using Eq3Controls = std::map<std::string, double>;
std::vector<std::vector<Eq3Controls>> eq3_plans(const fs::path& rpp, int rate) {
    const Ran r = run(BIN / "reaeq2eq3", {rpp.string(), std::to_string(rate)});
    EXPECT_EQ(r.status, 0) << r.out;
    std::vector<std::vector<Eq3Controls>> out;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        if (line.find(": ReaEQ, ") != std::string::npos) out.emplace_back();
        if (line.rfind("   EQ3 ", 0) != 0 || out.empty()) continue;
        // "name=value" entries two blanks apart (a name may hold one blank).
        Eq3Controls c;
        std::string rest = line.substr(line.find(": ") + 2);
        for (std::size_t at = 0; at < rest.size();) {
            const auto end = std::min(rest.find("  ", at), rest.size());
            const std::string entry = rest.substr(at, end - at);
            const auto eq = entry.rfind('=');
            if (eq != std::string::npos) c[entry.substr(0, eq)] = std::atof(entry.c_str() + eq + 1);
            at = end + 2;
        }
        out.back().push_back(c);
    }
    return out;
}

// The state of every ReaEQ block of a project, in order.
std::vector<std::string> reaeq_states(const fs::path& rpp) {
    std::istringstream in(common::read_file(rpp.string()));
    std::vector<std::string> out;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        const std::string t = line.substr(std::min(line.find_first_not_of(' '), line.size()));
        if (t.starts_with("<VST \"VST: ReaEQ (Cockos)\"")) {
            inside = true;
            out.emplace_back();
        } else if (t == ">") {
            inside = false;
        } else if (inside) {
            out.back() += t + "\n";
        }
    }
    return out;
}

// A ReaEQ that harlune fitted to an EQ3 plans back to that EQ3: the session's EQ3s come back as
// they went, one plug-in each with the same bands and values, on every round both ways. Where
// harlune writes each EQ3 band by its mapping alone (settles), the sessions from the second trip
// on hold the first's EQ3 values, so harlune writes the same ReaEQ.
TEST(RoundTrip, TheReaEqOfAnEq3PlansBackToThatEq3) {
    using Bands = std::vector<common::ReaEqState>;
    const std::vector<std::tuple<std::string, int, Bands, bool>> rows = {
        {"a bell at 7.9 kHz, as EQ3 1-Band", 48000, {{8, true, 7900, 3, 1}}, false},
        {"four bells up to 8 kHz", 48000, {{8, true, 500, 3, 1}, {8, true, 2000, 3, 1}, {8, true, 6000, 3, 1}, {8, true, 8000, 3, 1}}, false},
        {"a high shelf at 10 kHz of +6 dB, which EQ3 plays with a resonance", 48000, {{1, true, 10000, 6, 1}}, false},
        {"two peaks near half the rate", 48000, {{8, true, 16000, 4, 0.5}, {8, true, 12000, -3, 2}}, false},
        {"a bell at 15 kHz at 44.1 kHz", 44100, {{8, true, 15000, 5, 1}}, false},
        {"four bells, one of whose added bands plays nothing", 48000,
         {{8, true, 4811, 3, 1}, {8, true, 78, 3, 1}, {8, true, 7449, 3, 1}, {8, true, 6196, 3, 1}}, false},
        {"three bells from 4.3 to 7.7 kHz, one of whose added bells past 20 kHz plays nothing below it", 48000,
         {{8, true, 7652, 3, 1}, {8, true, 4301, 3, 1}, {8, true, 7461, 3, 1}}, false},
        {"three bells from 3.6 to 6.8 kHz, one of whose added bells plays a hundredth of a dB", 48000,
         {{8, true, 4718, 3, 1}, {8, true, 6847, 3, 1}, {8, true, 3566, 3, 1}}, false},
        {"a high shelf at 16 kHz at 44.1 kHz, which EQ3 plays with a resonance, its fit adding bands", 44100,
         {{1, true, 15934, -10.2, 0.7}}, false},
        {"a low shelf, three bells and a high shelf", 48000,
         {{0, true, 150, -4, 1}, {8, true, 900, 2, 1.5}, {8, true, 3000, -3, 0.7}, {8, true, 7000, 3, 1}, {1, true, 12000, 4, 1}}, false},
        {"a bell at 3 kHz, as EQ3 1-Band of a bell its fit adds a high shelf to", 48000, {{8, true, 3000, 2.5, 1}}, false},
        {"a low shelf, a bell at 2.5 kHz and a high shelf", 48000,
         {{0, true, 100, -2, 1}, {8, true, 2500, 3, 0.8}, {1, true, 10000, 1.5, 1}}, false},
        {"a bell at 500 Hz and a low shelf at 100 Hz", 48000, {{8, true, 500, 3, 1}, {0, true, 100, -2, 1}}, true},
        {"a steep low shelf at 200 Hz of +6 dB, which EQ3 plays with a resonance", 48000, {{0, true, 200, 6, 0.5}}, true},
        {"a steep low shelf at 150 Hz of -6 dB, which EQ3 plays with a resonance", 44100, {{0, true, 150, -6, 0.6}}, true},
    };
    for (const auto& [what, rate, bands, settles] : rows) {
        SCOPED_TRACE(what);
        const std::string text = cfmt("<REAPER_PROJECT 0.1 \"7.22/linux-x86_64\" 1700000000\n  SAMPLERATE %d 0 0\n", rate) +
                                 "  <TRACK\n    NAME \"Vox\"\n    <FXCHAIN\n" + readback::reaeq_block(bands) +
                                 "    >\n    <ITEM\n      POSITION 0.5\n      LENGTH 2\n      NAME \"Vox take\"\n"
                                 "      <SOURCE WAVE\n        FILE \"Tone.wav\"\n      >\n    >\n  >\n>\n";
        TempDir d;
        const Outcome o = round_trip_of(d.path, Composed{0, 0, text, {{"Tone.wav", File{6.0, 1, 440}}}, {}});
        for (const Failure& f : o.failures) ADD_FAILURE() << f.invariant << ": " << f.detail << " [" << f.cause << "]";
        // The EQ3s of the first read-back, then of each read-back after it.
        const auto first = eq3_plans(d.path / "first.rpp", rate);
        ASSERT_EQ(first.size(), 1u);
        const std::vector<std::string> states = reaeq_states(d.path / "first.rpp");
        ASSERT_EQ(states.size(), 1u);
        for (const char* again : {"second.rpp", "third.rpp"}) {
            SCOPED_TRACE(again);
            if (settles) EXPECT_EQ(reaeq_states(d.path / again), states);
            const auto back = eq3_plans(d.path / again, rate);
            ASSERT_EQ(back.size(), first.size());
            ASSERT_EQ(back[0].size(), first[0].size());
            for (std::size_t k = 0; k < first[0].size(); ++k) {
                const Eq3Controls &a = first[0][k], &b = back[0][k];
                ASSERT_EQ(b.size(), a.size());
                for (const auto& [name, v] : a) {
                    ASSERT_TRUE(b.contains(name)) << name;
                    const double w = b.at(name);
                    if (name.rfind("d_gai", 0) == 0 || name == "d_outp")
                        EXPECT_NEAR(w, v, 0.05) << name;
                    else if (name.rfind("d_", 0) == 0)
                        EXPECT_NEAR(w / v, 1.0, 0.01) << name;
                    else
                        EXPECT_EQ(w, v) << name;
                }
            }
        }
    }
}

// Each feature the catalogue holds appears in some project of every feature, and never in one
// composed without it; a seed composes the same project each time.
TEST(RoundTrip, TheMaskDecidesWhatAProjectHolds) {
    const std::vector<std::pair<Feature, std::string>> marks = {
        {STEREO, " st.wav\""},       {WIDE, " ch"},               {PLAYRATE, "PLAYRATE"},     {TAKE_ENVELOPES, "<VOLENV\n"},
        {ITEM_MUTE, "MUTE 1 0"},     {ITEM_LOCK, "LOCK 1"},       {ITEM_COLOUR, "COLOR "},    {TAKES, "      TAKE"},
        {LANES, "FREEMODE 2"},       {PHASE, "IPHASE 1"},         {TRACK_COLOUR, "PEAKCOL"},  {TRACK_ENVELOPES, "\n      ACT 1 -1"},
        {FOLDERS, "ISBUS"},          {SENDS, "AUXRECV"},          {GROUPS, "GROUP_FLAGS 2"},  {VCAS, "\"Lead\""},
        {MARKERS, "\"Mark "},        {REGIONS, "\"Region "},                                   {MIDI, "SOURCE MIDI"},
        {INSTRUMENTS, "VSTi"},       {REAEQ, "ReaEQ"},            {REACOMP, "ReaComp"},       {UNKNOWN_FX, "3BandEQ"},
        {MASTER, "MASTER_VOLUME"},   {VIDEO, "SOURCE VIDEO"},     {NOTES, "<NOTES"},          {NESTED_FOLDERS, "\"Outer\""},
        {PAN_LAW, "PANLAW "},        {FOLDER_SENDS, "\"Tier verb\""}, {SHARED_WIDE, "\"Surround 1\""},
        {FOLDER_VIEWS, "SHOWINMIX"},  {OLD_REACOMP, common::base64_encode(readback::reacomp_v6_header())},
        {SEND_ENVELOPES, "<AUXVOLENV"}, {PLACED_SIDES, "    WIDTH "},  {MOVING_SIDES, "<WIDTHENV2"}, {MOVING_SIDES, "<DUALPANENV"},
        {STANDINS_OFF, "BYPASS 0 1 0"},
        {UNREAD_FILES, "\"Noise "}, {KEYS, "    NCHAN 4\n"},
        {AUTOMATION_ITEMS, "POOLEDENVINST"}, {SAME_NAMES, "FILE \"Day "}};
    for (const auto& [feature, mark] : marks) {
        SCOPED_TRACE(feature_name(feature));
        bool seen = false;
        for (std::uint64_t seed = 1; seed <= 300; ++seed) {
            seen = seen || compose(seed, ALL_FEATURES).text.find(mark) != std::string::npos;
            EXPECT_EQ(compose(seed, ALL_FEATURES & ~(Mask{1} << feature)).text.find(mark), std::string::npos) << seed;
        }
        EXPECT_TRUE(seen);
    }
    EXPECT_EQ(compose(77, ALL_FEATURES).text, compose(77, ALL_FEATURES).text);
    EXPECT_EQ(mask_of("all,-stereo"), ALL_FEATURES & ~(Mask{1} << STEREO));
    EXPECT_EQ(mask_of("fades,takes"), (Mask{1} << FADES) | (Mask{1} << TAKES));
    EXPECT_FALSE(mask_of("all,-stereophonic"));
}

// Rows of (what, the text changed, what it is changed to, the invariant that fails first): each
// change of the project fails its fixed point against the project itself.
using Changes = std::vector<std::tuple<std::string, std::string, std::string, std::string>>;
void each_change_fails(const std::string& base, const Changes& rows) {
    const Project a = read_project(base);
    for (const auto& [what, from, to, invariant] : rows) {
        SCOPED_TRACE(what);
        std::string changed = base;
        const auto at = changed.find(from);
        ASSERT_NE(at, std::string::npos);
        changed.replace(at, from.size(), to);
        const auto failures = compare_fixed_point(a, read_project(changed));
        ASSERT_FALSE(failures.empty());
        EXPECT_EQ(failures.front().invariant, invariant) << failures.front().detail;
    }
}

// The invariants catch what a converter could get wrong: a project against itself changed.
TEST(RoundTrip, TheComparisonFindsWhatDiffers) {
    const std::string base =
        "<REAPER_PROJECT 0.1 \"7.22\" 0\n  SAMPLERATE 48000 0 0\n  TEMPO 120 4 4\n  MARKER 1 2 \"Verse\" 0 0\n"
        "  <TRACK\n    NAME \"Gtr\"\n    VOLPAN 0.5 0 -1 -1 1\n    <ITEM\n      POSITION 1\n      LENGTH 2\n"
        "      FADEIN 1 0.1 0 1 0 0 0\n      VOLPAN 1 0 1 -1\n      SOFFS 0.5\n      <SOURCE WAVE\n"
        "        FILE \"/x/a.wav\"\n      >\n      <VOLENV\n        PT 0 0.5 0\n        PT 2 1 0\n      >\n    >\n"
        "    <ITEM\n      POSITION 4\n      LENGTH 1\n      <SOURCE MIDI\n        HASDATA 1 960 QN\n"
        "        E 0 90 3c 64\n        <X 240 0\n          8H5/CQH3\n        >\n        E 240 80 3c 00\n      >\n    >\n"
        "    <FXCHAIN\n      <JS IX/StereoPhaseInvert \"\"\n      >\n      <JS utility/volume \"\"\n        0 150\n      >\n    >\n  >\n>\n";
    const Changes rows = {
        {"an item two samples late", "POSITION 1\n", "POSITION 1.0000417\n", "items"},
        {"an item of another offset", "SOFFS 0.5\n", "SOFFS 0.6\n", "items"},
        {"a gain line played twice", "VOLPAN 1 0 1 -1", "VOLPAN 0.5 0 1 -1", "gain"},
        {"a fader 0.2 dB off", "VOLPAN 0.5 0 -1", "VOLPAN 0.488 0 -1", "mix"},
        {"a fade of another shape", "FADEIN 1 0.1", "FADEIN 2 0.1", "fades"},
        {"an item locked", "SOFFS 0.5\n", "SOFFS 0.5\n      LOCK 1\n", "items"},
        {"an item shifted in pitch", "SOFFS 0.5\n", "SOFFS 0.5\n      PLAYRATE 1 1 2 -1 0 0.0025\n", "items"},
        {"a marker moved", "MARKER 1 2 ", "MARKER 1 2.5 ", "markers"},
        {"a tempo changed", "TEMPO 120", "TEMPO 121", "tempo"},
        {"a note's velocity", "90 3c 64", "90 3c 63", "midi"},
        {"a note's release velocity", "80 3c 00", "80 3c 7f", "midi"},
        {"a sysex message at the tick of the event before it", "<X 240 0\n          8H5/CQH3\n        >\n        E 240",
         "<X 0 0\n          8H5/CQH3\n        >\n        E 480", "midi"},
        {"a plug-in more in the chain", "        0 150\n      >\n", "        0 150\n      >\n      <JS utility/volume \"\"\n      >\n", "mix"},
        {"the chain in another order", "<JS IX/StereoPhaseInvert \"\"\n      >\n      <JS utility/volume \"\"\n        0 150\n      >\n",
         "<JS utility/volume \"\"\n        0 150\n      >\n      <JS IX/StereoPhaseInvert \"\"\n      >\n", "mix"},
    };
    const Project a = read_project(base);
    EXPECT_TRUE(compare_fixed_point(a, a).empty());
    // The mute button holds a track muted whatever its mute envelope says.
    const std::string enveloped = std::string(base).insert(base.find("    VOLPAN 0.5"), "    <MUTEENV\n      PT 0 0 1\n      PT 2 1 1\n    >\n");
    const auto muted = compare_fixed_point(read_project(enveloped), read_project(std::string(enveloped).insert(enveloped.find("    <MUTEENV"), "    MUTESOLO 1 0 0\n")));
    ASSERT_FALSE(muted.empty());
    EXPECT_EQ(muted.front().invariant, "mix") << muted.front().detail;
    each_change_fails(base, rows);
}

// At a fixed point what moves again is found: a colour, a height, an envelope's point a sample
// off, a take envelope's value in its last decimal, a glide whose end moves; an item of no colour of its own, and a track of no height, may
// take the session's.
TEST(RoundTrip, TheFixedPointFindsWhatMovesAgain) {
    const std::string base =
        "<REAPER_PROJECT 0.1 \"7.22\" 0\n  SAMPLERATE 48000 0 0\n  TEMPO 100 4 4\n  <TEMPOENVEX\n    PT 0 100 0\n"
        "    PT 4 140 1\n  >\n  <TRACK\n    NAME \"Gtr\"\n    PEAKCOL 23016723\n    TRACKHEIGHT 97 0 0 0 0 0 0\n"
        "    <VOLENV2\n      ACT 1 -1\n      PT 0.129 0.668343918 0\n      PT 0.13 0.676082975 0\n    >\n"
        "    <ITEM\n      POSITION 1\n      LENGTH 2\n      COLOR 28995899 R\n      <VOLENV\n        PT 0 0.5 0\n        PT 1 0.25 0\n"
        "      >\n      <SOURCE WAVE\n        FILE \"/x/a.wav\"\n      >\n    >\n    <ITEM\n      POSITION 4\n      LENGTH 1\n      <SOURCE WAVE\n        FILE \"/x/a.wav\"\n"
        "      >\n    >\n  >\n  <TRACK\n    NAME \"Bass\"\n    <ITEM\n      POSITION 4\n      LENGTH 1\n      <SOURCE MIDI\n"
        "        HASDATA 1 960 QN\n        E 0 90 3c 64\n        E 0 b0 07 60\n        E 480 80 3c 00\n      >\n    >\n  >\n>\n";
    const Changes rows = {
        {"an item of another colour", "COLOR 28995899", "COLOR 33504983", "colours"},
        {"a track of another colour", "PEAKCOL 23016723", "PEAKCOL 23016724", "colours"},
        {"a track of another height", "TRACKHEIGHT 97", "TRACKHEIGHT 43", "view"},
        {"a volume point a sample earlier", "PT 0.13 0.676", "PT 0.1299791667 0.676", "automation"},
        {"a volume point more", "PT 0.13 0.676082975 0\n", "PT 0.13 0.676082975 0\n      PT 0.2 0.676082975 0\n", "automation"},
        {"a take envelope's value a billionth higher", "PT 1 0.25 0", "PT 1 0.250000001 0", "automation"},
        {"a glide's end a sixteenth later", "PT 4 140 1", "PT 4.0625 140 1", "tempo"},
        {"a glide read back as its steps' first", "PT 0 100 0", "PT 0 100 1", "tempo"},
        {"two events of one tick in another order", "E 0 90 3c 64\n        E 0 b0 07 60", "E 0 b0 07 60\n        E 0 90 3c 64", "midi"},
    };
    const Project a = read_project(base);
    const auto same = compare_fixed_point(a, a);
    EXPECT_TRUE(same.empty()) << same.front().detail;
    each_change_fails(base, rows);
    // Between two sessions written from harlune's projects a glide's end a twentieth of a tick later.
    const auto later = compare_fixed_point(a, read_project(common::replace_all(base, "PT 4 140 1", "PT 4.0000000284 140 1")), {}, true);
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(later.front().invariant, "tempo") << later.front().detail;
    std::string shaded = base;
    shaded.insert(shaded.find("      <SOURCE WAVE\n        FILE \"/x/a.wav\"\n      >\n    >\n  >"), "      COLOR 28995899 R\n");
    shaded.insert(shaded.find("  >\n>\n"), "    TRACKHEIGHT 97 0 0 0 0 0 0\n");
    const auto taken = compare_fixed_point(a, read_project(shaded));
    EXPECT_TRUE(taken.empty()) << taken.front().detail;
}

// A receive is silent where its source's mute envelope mutes, taken sample by sample: a mute
// point moved by far less than a sample from one trip to the next leaves the receive as it was,
// one moved by a hundredth of a second does not.
TEST(RoundTrip, AReceiveIsMutedByItsSourcesEnvelopeAtItsSamples) {
    const std::string base =
        "<REAPER_PROJECT 0.1 \"7.22\" 0\n  SAMPLERATE 48000 0 0\n  TEMPO 120 4 4\n  <TRACK\n    NAME \"Keys\"\n"
        "    MAINSEND 0 0\n    <MUTEENV\n      ACT 1 -1\n      PT 0 1 1\n      PT 2.9180002718 0 1\n    >\n  >\n"
        "  <TRACK\n    NAME \"Bus\"\n    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 4177951 -1 ''\n  >\n>\n";
    const Project a = read_project(base);
    const auto nudged = compare_fixed_point(a, read_project(common::replace_all(base, "PT 2.9180002718", "PT 2.9180002667")));
    EXPECT_TRUE(nudged.empty()) << nudged.front().detail;
    const auto moved = compare_fixed_point(a, read_project(common::replace_all(base, "PT 2.9180002718", "PT 2.9280002718")));
    ASSERT_FALSE(moved.empty());
    EXPECT_TRUE(std::any_of(moved.begin(), moved.end(), [](const auto& f) { return f.detail.find("receive from 'Keys'") != std::string::npos; }));
}

// A take envelope that a second conversion names not written is left out of what its read-back
// is held to only where the conversion before named it not written too: a later trip that loses
// a take envelope the first kept fails.
TEST(RoundTrip, ATakeEnvelopeLostOnALaterTripIsExcusedOnlyWhereTheTripBeforeLostItToo) {
    const std::string item = "    <ITEM\n      POSITION 1\n      LENGTH 2\n      PLAYRATE 2 1 0 -1 0 0.0025\n      NAME \"v\"\n";
    const std::string env = "      <VOLENV\n        ACT 1 -1\n        PT 0 1 0\n        PT 1 0.5 0\n      >\n";
    const std::string tail = "      <SOURCE WAVE\n        FILE \"/x/a.wav\"\n      >\n    >\n  >\n>\n";
    const std::string head = "<REAPER_PROJECT 0.1 \"7.22\" 0\n  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME \"Vox\"\n" + item;
    const Project first = read_project(head + env + tail), second = read_project(head + tail);
    ASSERT_FALSE(first.tracks.at(0).items.at(0).env.empty());
    const Accounts lost{"track 'Vox', item 'v' at 1.0000000000 s: take envelope VOLENV (NOT written on a take played at another speed)\n", ""};
    const Accounts other{"track 'Vox', item 'w' at 1.0000000000 s: take envelope VOLENV (NOT written on a take played at another speed)\n", ""};
    EXPECT_TRUE(compare_fixed_point(as_carried(first, lost, lost), second).empty());
    for (const Accounts& before : {Accounts{}, other}) {
        const auto failures = compare_fixed_point(as_carried(first, lost, before), second);
        EXPECT_FALSE(failures.empty()) << before.sorvant;
    }
}

// One clip on the lane that plays and on a silent one, muted on the first only: each item is
// compared with its own lane's, and a mute lost where it plays is found.
TEST(RoundTrip, TheComparisonKeepsAClipOfTwoLanesOnItsLane) {
    auto project = [](int played_mute) {
        std::string text = "<REAPER_PROJECT 0.1 \"7.22\" 0\n  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME \"Gtr\"\n"
                           "    FREEMODE 2\n    LANESOLO 1\n    ITEMLANES 2\n";
        for (const auto& [ypos, mute] : {std::pair{"0", played_mute}, std::pair{"0.5", 0}})
            text += std::string("    <ITEM\n      POSITION 1\n      LENGTH 2\n      MUTE ") + std::to_string(mute) +
                    " 0\n      YPOS " + ypos + " 0.5 2\n      NAME \"Take\"\n      <SOURCE WAVE\n        FILE \"/x/a.wav\"\n"
                    "      >\n    >\n";
        return read_project(text + "  >\n>\n");
    };
    const Project muted = project(1);
    const auto same = compare_fixed_point(muted, muted);
    EXPECT_TRUE(same.empty()) << same.front().detail;
    const auto unmuted = compare_fixed_point(muted, project(0));
    ASSERT_FALSE(unmuted.empty());
    EXPECT_EQ(unmuted.front().invariant, "items") << unmuted.front().detail;
}

// What the account names as not written is not a failure of the read-back: an item's envelope
// named with its lane, the markers and regions of a session that holds no track.
TEST(RoundTrip, TheComparisonTakesWhatTheAccountNames) {
    const std::string sent_text =
        "<REAPER_PROJECT 0.1 \"7.22\" 0\n  SAMPLERATE 48000 0 0\n  TEMPO 120 4 4\n  MARKER 1 2 \"Verse\" 1 0\n"
        "  MARKER 1 3 \"\" 1\n  <TRACK\n    NAME \"Gtr\"\n    <ITEM\n      POSITION 1\n      LENGTH 2\n      NAME \"Solo\"\n"
        "      <SOURCE WAVE\n        FILE \"/x/a.wav\"\n      >\n      <VOLENV\n        PT 0 0.5 0\n        PT 2 1 0\n      >\n"
        "    >\n  >\n>\n";
    std::string back_text = sent_text;
    back_text.erase(back_text.find("  MARKER"), back_text.find("  <TRACK") - back_text.find("  MARKER"));
    back_text.erase(back_text.find("      <VOLENV"), back_text.find("    >\n  >") - back_text.find("      <VOLENV"));
    const Project sent = read_project(sent_text), back = read_project(back_text);
    const std::string written = "WRITTEN: 1 track(s), 1 clip(s) of 1 audio file(s)\n";
    auto invariants = [&](const std::string& account) {
        std::set<std::string> out;
        for (const auto& f : compare_round_trip(sent, back, {"\n" + written + account, ""})) out.insert(f.invariant);
        return out;
    };
    const std::set<std::string> unnamed = invariants("");
    EXPECT_TRUE(unnamed.contains("markers"));
    EXPECT_TRUE(unnamed.contains("gain"));
    const std::set<std::string> named = invariants(
        "NOT WRITTEN (the session differs from the project in each of these):\n"
        "  track 1 'Gtr', lane 2, item 'Solo' at 1 s: take envelope VOLENV (NOT written on a take played at another\n"
        "    speed)\n"
        "  project: its 1 marker(s) are NOT written: the session holds no track, and a marker was taught on sessions\n"
        "    with tracks only\n");
    EXPECT_FALSE(named.contains("markers"));
    EXPECT_FALSE(named.contains("gain"));
}

// Placed sides that move are heard side by side: a dual pan track whose left knob's envelope takes
// its left side from hard left to the centre, read back as a build's two aux tracks, each taking one
// channel of the track, the left under a pan envelope. The read-back that plays as REAPER does
// passes; one that loses that pan envelope, runs it the other way, takes the right channel for the
// left side or plays a side or the track 0.3 dB low fails, but where the account says a side plays
// that far off. A post-fader send from the track itself is excused where the account names it. At a
// fixed point a knob's or the width's envelope point that moves is found.
TEST(RoundTrip, PlacedSidesThatMoveAreHeardSideBySide) {
    const std::string head = "<REAPER_PROJECT 0.1 \"7.22\" 0\n  SAMPLERATE 48000 0 0\n  TEMPO 120 4 4\n  PANLAW 0.7071312\n";
    const std::string item =
        "    <ITEM\n      POSITION 0\n      LENGTH 4\n      NAME \"Pad\"\n      <SOURCE WAVE\n        FILE \"/x/st.wav\"\n      >\n    >\n";
    const std::string pan_lane = "    <PANENV2\n      ACT 1 -1\n      PT 0 1 0\n      PT 4 0 0\n    >\n";
    const Project sent = read_project(head + "  <TRACK\n    NAME \"Pad\"\n    VOLPAN 0.5 0 -1 -1 1\n    PANMODE 6\n"
                                             "    <DUALPANENVL\n      ACT 1 -1\n      PT 0 1 0\n      PT 4 0 0\n    >\n" +
                                      item + "  >\n>\n");
    const std::string back = head + "  <TRACK\n    NAME \"Pad\"\n    VOLPAN 0.5 0 -1 -1 1\n    PANMODE 6\n    MAINSEND 0 0\n" + item +
                             "  >\n  <TRACK\n    NAME \"Pad (L)\"\n    AUXRECV 0 0 1 0 0 0 0 1024 0 -1:U 0 -1 ''\n" + pan_lane +
                             "  >\n  <TRACK\n    NAME \"Pad (R)\"\n    VOLPAN 1 1 -1 -1 1\n    AUXRECV 0 0 1 0 0 0 0 1025 0 -1:U 0 -1 ''\n  >\n>\n";
    const std::string written = "\nWRITTEN: 3 track(s), 1 clip(s) of 1 audio file(s)\n";
    auto sides_fail = [&](const std::string& text, const std::string& account) {
        const auto failures = compare_round_trip(sent, read_project(text), {written + account, ""});
        return std::any_of(failures.begin(), failures.end(), [](const Failure& f) { return f.invariant == "sides"; });
    };
    EXPECT_FALSE(sides_fail(back, ""));
    const std::string off_by = "NOT WRITTEN (the session differs from the project in each of these):\n"
                               "  track 1 'Pad': dual pan envelope(s): one Pro Tools fader serves both: the mean is\n"
                               "    written, and a side plays up to 0.30 dB from REAPER's\n";
    const struct {
        const char* what;
        std::string from, to;
        bool named;  // the account's line says a side plays that far off
    } rows[] = {
        {"the left side's pan envelope lost", pan_lane, "", false},
        {"the left side's pan envelope run the other way", "PT 0 1 0\n      PT 4 0 0\n    >\n  >", "PT 0 -1 0\n      PT 4 0 0\n    >\n  >", false},
        {"the left side's aux track taking the right channel", "1024 0 -1:U", "1025 0 -1:U", false},
        {"the right side 0.3 dB low", "VOLPAN 1 1 -1", "VOLPAN 0.966 1 -1", false},
        {"the track 0.3 dB low", "VOLPAN 0.5 0 -1 -1 1\n    PANMODE 6\n    MAINSEND", "VOLPAN 0.483 0 -1 -1 1\n    PANMODE 6\n    MAINSEND", false},
        {"the right side 0.3 dB low, as the account says", "VOLPAN 1 1 -1", "VOLPAN 0.966 1 -1", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        std::string changed = back;
        const auto at = changed.find(r.from);
        ASSERT_NE(at, std::string::npos);
        changed.replace(at, r.from.size(), r.to);
        EXPECT_EQ(sides_fail(changed, r.named ? off_by : ""), !r.named);
    }
    // A post-fader receive from the track comes back from the track itself, ahead of the build: a
    // failure but where the account names the send that does not follow the sides.
    const std::string verb = "  <TRACK\n    NAME \"Verb\"\n    AUXRECV 0 0 0.5 0 0 0 0 0 0 -1:U 0 -1 ''\n  >\n>\n";
    const Project sent_verb = read_project(common::replace_all(
        head + "  <TRACK\n    NAME \"Pad\"\n    VOLPAN 0.5 0 -1 -1 1\n    PANMODE 6\n    <DUALPANENVL\n      ACT 1 -1\n      PT 0 1 0\n"
               "      PT 4 0 0\n    >\n" + item + "  >\n>\n", "  >\n>\n", "  >\n" + verb));
    const Project back_verb = read_project(common::replace_all(back, "  >\n>\n", "  >\n" + verb));
    auto ahead = [&](const std::string& account) {
        const auto failures = compare_round_trip(sent_verb, back_verb, {written + account, ""});
        return std::any_of(failures.begin(), failures.end(), [](const Failure& f) {
            return f.detail.find("comes back from that track itself, ahead of the balance its build plays") != std::string::npos;
        });
    };
    EXPECT_TRUE(ahead(""));
    EXPECT_FALSE(ahead("NOT WRITTEN (the session differs from the project in each of these):\n"
                       "  track 1 'Pad': its post-fader send to 'Verb' leaves the track itself with its two knobs hard left and\n"
                       "    right: the aux receives the two sides as they are, NOT moved by dual pan envelope(s) (a send that\n"
                       "    follows automated pan was not taught)\n"));
    const std::string moving = head +
                               "  <TRACK\n    NAME \"Pad\"\n    PANMODE 6\n    <DUALPANENVL\n      ACT 1 -1\n      PT 0 1 0\n      PT 4 0 0\n    >\n"
                               "    <DUALPANENV\n      ACT 1 -1\n      PT 1 -1 0\n      PT 3 0.5 0\n    >\n" + item +
                               "  >\n  <TRACK\n    NAME \"Wide\"\n    PANMODE 5\n    WIDTH 0.5\n"
                               "    <WIDTHENV2\n      ACT 1 -1\n      PT 0.5 1 0\n      PT 2 -0.5 1\n    >\n  >\n>\n";
    each_change_fails(moving, {{"a left knob's point a sample later", "PT 4 0 0", "PT 4.0000208333 0 0", "automation"},
                               {"a right knob's point of another value", "PT 3 0.5 0", "PT 3 0.51 0", "automation"},
                               {"a width point more", "PT 2 -0.5 1\n", "PT 2 -0.5 1\n      PT 3 1 0\n", "automation"}});
}

// A folder not made takes its send with it: a track inside plays back at its level through the
// rest of its routes where the account names that folder not made, and fails where it does not, or
// where the rest of its routes play it otherwise.
TEST(RoundTrip, AFolderNotMadeExcusesOnlyTheLevelOfItsOwnSend) {
    auto track = [](const std::string& name, const std::string& lines, bool item) {
        return "  <TRACK\n    NAME \"" + name + "\"\n" + lines +
               (item ? "    <ITEM\n      POSITION 1\n      LENGTH 2\n      <SOURCE WAVE\n        FILE \"/x/a.wav\"\n      >\n    >\n" : "") +
               "  >\n";
    };
    auto recv = [](int from, const std::string& vol) { return "    AUXRECV " + std::to_string(from) + " 0 " + vol + " 0 0 0 0 0 0 -1:U 0 -1 ''\n"; };
    const std::string head = "<REAPER_PROJECT 0.1 \"7.22\" 0\n  SAMPLERATE 48000 0 0\n";
    const Project sent = read_project(head + track("Outer", "    ISBUS 1 1\n", true) + track("Middle", "    ISBUS 1 1\n", true) +
                                      track("Deep", "    ISBUS 2 -2\n", true) + track("Verb", recv(0, "0.5") + recv(1, "0.5"), false) + ">\n");
    const std::string written = "\nWRITTEN: 3 track(s), 2 clip(s) of 1 audio file(s)\n";
    const std::string unmade = "TRACKS NOT MADE: 1 of the project's 4 track(s). Each plays no audio file this tool writes and is not empty either\n"
                               "  track 1 'Outer': 1 receive(s)\n";
    const struct {
        const char* what;
        std::string account, middle_send;
        bool fails;
    } rows[] = {
        {"the folder named not made", unmade, "0.5", false},
        {"the folder not named", "", "0.5", true},
        {"the folder named not made, and the send of the folder inside it lower", unmade, "0.25", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Project back = read_project(head + track("Middle", "    ISBUS 1 1\n", true) + track("Deep", "    ISBUS 2 -1\n", true) +
                                          track("Verb", recv(0, row.middle_send), false) + ">\n");
        bool deep = false;
        for (const auto& f : compare_round_trip(sent, back, {written + row.account, ""}))
            deep = deep || f.detail.starts_with("track 'Deep': through its folders and sends it plays at ");
        EXPECT_EQ(deep, row.fails);
    }
}

// The automation items of an envelope that plays are each named with it, on the track, the take
// and the receive that hold them (not those of one switched off), and the line that names them
// names nothing else away: a take envelope's points lost beside them fail.
TEST(RoundTrip, EveryAutomationItemThatPlaysIsNamedAndExcusesNothingElse) {
    const std::string inst = "POOLEDENVINST 1 0.5 1 0 1 0 0 1 1 0 0 0 0\n";
    const std::string take_points = "        PT 0 0.5 0\n        PT 2 1 0\n";
    // harlune's receive carries audio alone: its MIDI field is off.
    auto project = [&](const std::string& item_inst, const std::string& points, const std::string& midi = "0") {
        return read_project("<REAPER_PROJECT 0.1 \"7.22\" 0\n  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME \"Gtr\"\n"
                            "    <VOLENV2\n      ACT 1 -1\n      " + item_inst + "      PT 0 1 0\n    >\n"
                            "    <PANENV2\n      ACT 0 -1\n      " + item_inst + "    >\n"
                            "    <ITEM\n      POSITION 1\n      LENGTH 2\n      NAME \"Solo\"\n      <SOURCE WAVE\n"
                            "        FILE \"/x/a.wav\"\n      >\n      <VOLENV\n        ACT 1 -1\n        " + item_inst + points +
                            "      >\n    >\n  >\n  <TRACK\n    NAME \"Verb\"\n    AUXRECV 0 0 0.5 0 0 0 0 0 0 -1:U " + midi + " -1 ''\n"
                            "    <AUXVOLENV\n      ACT 1 -1\n      " + item_inst + "    >\n  >\n>\n");
    };
    const Project sent = project(inst, take_points), back = project("", take_points, "4177951"), lost = project("", "", "4177951");
    const std::string held = " holds 1 automation item(s) (POOLEDENVINST): NOT written, and what they play is lost\n";
    const std::string track = "  track 1 'Gtr': envelope VOLENV2" + held, take = "  track 1 'Gtr', item 'Solo' at 1 s: take envelope VOLENV" + held,
                      receive = "  track 2 'Verb': envelope AUXVOLENV" + held;
    auto invariants = [&](const Project& b, const std::string& account) {
        std::set<std::string> out;
        for (const auto& f : compare_round_trip(sent, b, {"\nWRITTEN: 2 track(s), 1 clip(s) of 1 audio file(s)\n"
                                                             "NOT WRITTEN (the session differs from the project in each of these):\n" + account,
                                                             ""}))
            out.insert(f.invariant);
        return out;
    };
    EXPECT_EQ(invariants(back, track + take + receive), std::set<std::string>{});
    for (const std::string& account : {take + receive, track + receive, track + take})
        EXPECT_EQ(invariants(back, account), std::set<std::string>{"automation"}) << account;
    EXPECT_EQ(invariants(lost, track + take + receive), std::set<std::string>{"gain"});
    // Between read-backs automation items come back as they were.
    ASSERT_FALSE(compare_fixed_point(sent, back).empty());
    EXPECT_EQ(compare_fixed_point(sent, back).front().invariant, "automation");
}

// Items are matched by the audio they play: files of one name in two folders come back under
// names of their own, each item playing its own file's audio; two items that swap their audio
// under the same names fail.
TEST(RoundTrip, ItemsAreMatchedByTheAudioTheyPlay) {
    TempDir d;
    for (const auto& [name, hz] : {std::pair{"a/Kick.wav", 440}, std::pair{"b/Kick.wav", 550}}) {
        fs::create_directories((d.path / name).parent_path());
        common::write_file((d.path / name).string(), tone_wav(48000, 48000, 1, hz));
    }
    auto project = [](const std::string& first, const std::string& second) {
        std::string text = "<REAPER_PROJECT 0.1 \"7.22\" 0\n  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME \"Drums\"\n";
        for (const auto& [at, file] : {std::pair{"0.5", first}, std::pair{"2", second}})
            text += std::string("    <ITEM\n      POSITION ") + at + "\n      LENGTH 0.5\n      NAME \"Kick\"\n      <SOURCE WAVE\n"
                    "        FILE \"" + file + "\"\n      >\n    >\n";
        return read_project(text + "  >\n>\n");
    };
    Project sent = project("a/Kick.wav", "b/Kick.wav");
    read_audio(sent, d.path);
    ASSERT_NE(sent.tracks[0].items[0].audio, sent.tracks[0].items[1].audio);
    fs::create_directories(d.path / "out");
    fs::copy_file(d.path / "a/Kick.wav", d.path / "out/Kick.wav");
    fs::copy_file(d.path / "b/Kick.wav", d.path / "out/Kick-01.wav");
    Project renamed = project("out/Kick.wav", "out/Kick-01.wav"), swapped = project("b/Kick.wav", "a/Kick.wav");
    read_audio(renamed, d.path);
    read_audio(swapped, d.path);
    const auto same = compare_fixed_point(sent, renamed);
    EXPECT_TRUE(same.empty()) << same.front().detail;
    const auto other = compare_fixed_point(sent, swapped);
    ASSERT_FALSE(other.empty());
    EXPECT_EQ(other.front().invariant, "items") << other.front().detail;
}

// A volume lane's change on the second conversion is of the lane's floor only where, with every
// level under -120 dB taken as -120 dB, the two lanes play alike at each of their points: a ramp up
// from the bottom started again where it reaches -120 dB is; one whose level above it moved is not.
TEST(RoundTrip, TheLaneFloorTakesOnlyWhatPlaysAlikeAboveIt) {
    auto project = [](const std::vector<std::pair<long long, double>>& points) {
        std::string text = "<REAPER_PROJECT 0.1 \"7.22\" 0\n  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME \"T\"\n    <VOLENV2\n";
        for (const auto& [at, db] : points)
            text += cfmt("      PT %.10f %.12g 0\n", static_cast<double>(at) / 48000, db < -200 ? 0.0 : std::pow(10.0, db / 20));
        return read_project(text + "    >\n  >\n>\n");
    };
    const std::vector<std::pair<long long, double>> ramp = {{0, -144}, {1000, -144}, {1001, -132}, {1002, -124},
                                                            {1003, -118}, {1004, -112}, {1100, 0}};
    const double a = std::pow(10.0, -112.0 / 20), on_line = 20 * std::log10(a + (1 - a) * 48 / 96);
    const struct {
        const char* what;
        std::vector<std::pair<long long, double>> back;
        bool floor;
    } rows[] = {
        {"the ramp started again at -120 dB, a point on its line above", {{0, -144}, {1002, -144}, {1003, -118}, {1004, -112}, {1052, on_line}, {1100, 0}}, true},
        {"the points under -120 dB held as the bottom", {{0, -144}, {1000, -144}, {1001, -250}, {1002, -250}, {1003, -118}, {1004, -112}, {1100, 0}}, true},
        {"a point above -120 dB moved", {{0, -144}, {1002, -144}, {1003, -117}, {1004, -112}, {1100, 0}}, false},
    };
    const Project sent = project(ramp);
    for (const auto& r : rows)
        EXPECT_EQ(classify_second({"automation", "track 'T': its volume envelope's 7 point(s) come back as 5", ""}, sent,
                                  project(r.back), {}) == cause::LANE_BELOW_FLOOR,
                  r.floor)
            << r.what;
}

// A route that loses a receive is of the open cause; one that loses a folder the track plays
// into is of none, whatever else it loses.
TEST(RoundTrip, NoOpenCauseTakesALostFolder) {
    const Project sent = read_project(
        "<REAPER_PROJECT 0.1 \"7.22\" 0\n  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME \"Outer w\"\n    ISBUS 1 1\n  >\n"
        "  <TRACK\n    NAME \"w\"\n    ISBUS 1 1\n  >\n  <TRACK\n    NAME \"Vox\"\n    ISBUS 2 -2\n  >\n"
        "  <TRACK\n    NAME \"Verb\"\n    AUXRECV 2 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n  >\n>\n");
    const struct {
        std::string detail, cause;
    } cases[] = {
        {"track 'Vox': it plays through Verb, w, Outer w, back through w, Outer w", cause::LEVEL_THROUGH_ROUTES},
        {"track 'Vox': it plays through w, Outer w, back through Outer w", cause::UNEXPLAINED},
        {"track 'Vox': it plays through Verb, w, Outer w, back through nothing", cause::UNEXPLAINED},
        {"track 'Vox': it plays through Verb, w, Outer w, back through w", cause::UNEXPLAINED},
    };
    for (const auto& c : cases) EXPECT_EQ(classify({"routing", c.detail, ""}, sent, sent, {}), c.cause) << c.detail;
}

// The second conversion puts a video track last and a wide track after the last mono or stereo
// track, as its account says: their place alone may differ, and only theirs.
TEST(RoundTrip, TheFixedPointTakesTheMovesTheAccountNames) {
    auto project = [](const std::vector<std::string>& names) {
        std::string text = "<REAPER_PROJECT 0.1 \"7.22\" 0\n  SAMPLERATE 48000 0 0\n";
        for (const auto& n : names)
            text += "  <TRACK\n    NAME \"" + n + "\"\n    <ITEM\n      POSITION 1\n      LENGTH 2\n      <SOURCE WAVE\n" +
                    "        FILE \"/x/" + n + ".wav\"\n      >\n    >\n  >\n";
        return read_project(text + ">\n");
    };
    const Project first = project({"A", "Surround", "Surround (1)", "Pic", "B", "Solo"});
    const Accounts said{"  track 2 'Surround': the wide track 'Surround' stands after the last mono or stereo track in the\n"
                        "    session, not at its place in the project\n"
                        "  track 4 'Pic', item 'clip' at 1 s: its video file clip.mp4 (1280 x 720, 25 fps, 250 frames)\n"
                        "    is written on a VIDEO track, the session's last track, named after this track ('Pic', or\n"
                        "    'Pic video' where an audio or MIDI track has that name)\n",
                        ""};
    const auto moved = moved_tracks(said);
    EXPECT_EQ(moved, (std::set<std::string>{"Surround", "Surround (1)", "Surround (2)", "Pic"}));
    const Project second = project({"A", "B", "Surround", "Surround (1)", "Solo", "Pic"});
    EXPECT_TRUE(compare_fixed_point(first, second, moved).empty());
    ASSERT_FALSE(compare_fixed_point(first, second).empty());
    EXPECT_EQ(compare_fixed_point(first, second).front().invariant, "tracks");
    // Another track out of its place is no move the account names.
    const auto other = compare_fixed_point(first, project({"B", "A", "Surround", "Surround (1)", "Solo", "Pic"}), moved);
    ASSERT_FALSE(other.empty());
    EXPECT_EQ(other.front().invariant, "tracks");
}

}  // namespace
