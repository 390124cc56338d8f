// Projects of files of three to eight channels converted through the front end's command line:
// each heard wide track's bus named by its kind and count, its returns, its clips read back,
// and its file copied, converted or named where it lies.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/files.hpp"
#include "sorvant/front/quorvel_sorvant.hpp"
#include "sorvant/testing/pipeline_testing.hpp"
#include "sorvant/testing/sorvant_item_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/writers/tracks/addwide.hpp"

namespace {

namespace fs = std::filesystem;
using common::Bytes;

// Builds the text of one project track holding a single item, placed at second 1 and one second
// long. The extra lines land between NAME and ITEM, so they count as the track's own, and each
// must bring its own indent and line end, as "    MUTESOLO 1 0 0\n" does.
std::string wide_track(const std::string& name, const std::string& file, const std::string& lines = "") {
    return "  <TRACK\n    NAME \"" + name + "\"\n" + lines + "    <ITEM\n      POSITION 1\n      LENGTH 1\n" +
           "      <SOURCE WAVE\n        FILE \"" + file + "\"\n      >\n    >\n  >\n";
}

struct WideConversions : sorvant_testing::ClipConversions {
    // Writes the tracks as P.rpp beside the WAV files the test has put down, then calls the
    // command line's own main in this process and captures its status and output. The result goes
    // to folder F, and options in more are appended after the output argument.
    sorvant_testing::Ran convert(const std::string& tracks, const std::vector<std::string>& more = {}) {
        const std::string rpp = d / "P.rpp";
        sorvant_testing::put(rpp, reader_testing::rpp("  PANLAW 1\n  PANLAWFLAGS 3\n" + tracks));
        std::vector<std::string> args{"sorvant", rpp, "-o", d / "F"};
        args.insert(args.end(), more.begin(), more.end());
        return sorvant_testing::ran([&](const sorvant::RunPtr& run) { return quorvel_sorvant::main(args, run); });
    }
};

// The bus names count up by bus, not by track kind: the second six-channel track gets '5.1 (2)',
// and the three-channel track takes an LCR path on a third one, '5.1 (3).LCR'. The seven-channel
// track gets no output, yet its clips are still written.
TEST_F(WideConversions, BusesByKindAndCountAndTheReturnsOfEach) {
    sorvant_testing::put(d / "six.wav", item_testing::wav(6, 48000, 24, 48000));
    sorvant_testing::put(d / "eight.wav", item_testing::wav(8, 48000, 24, 48000));
    sorvant_testing::put(d / "three.wav", item_testing::wav(3, 48000, 24, 48000));
    sorvant_testing::put(d / "seven.wav", item_testing::wav(7, 48000, 24, 48000));
    const auto r = convert(wide_track("A", "six.wav") + wide_track("B", "six.wav", "    MUTESOLO 1 0 0\n") +
                           wide_track("C", "eight.wav") + wide_track("D", "three.wav") + wide_track("E", "seven.wav"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Each text is searched for as a fragment, so one that stops short leaves the rest of its line
    // unchecked. Return 2 reads the C path: the channels follow the order L, C, not L, R.
    for (const char* line : {
             "  wide track 'A' (project track 1): 5.1, 6 channels; output '5.1'; 1 clip(s) on each of its 6 playlists\n",
             "     return 'A (1)': a mono AUX track, input '5.1.L', pan -100, fader +0.0 dB\n",
             "  wide track 'B' (project track 2): 5.1, 6 channels; output '5.1 (2)'; 1 clip(s)",
             "     return 'B (2)': a mono AUX track, input '5.1 (2).C', pan 100, fader +0.0 dB, MUTED\n",
             "  wide track 'C' (project track 3): 7.1, 8 channels; output '7.1'; ",
             "  wide track 'D' (project track 4): LCR, 3 channels; output '5.1 (3).LCR'; ",
             "     return 'D (2)': a mono AUX track, input '5.1 (3).C'",
             "  wide track 'E' (project track 5): 7.0, 7 channels; NO output; 1 clip(s) on each of its 7 playlists\n",
         })
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    // The session is read back with one entry for each wide track, in project order, so index 4 is
    // 'E'. Its seven entries, one for each channel, show that a track without an output keeps its
    // playlists.
    const addwide::Listing got = addwide::read(common::read_file(d / "F/F.zud"));
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[4].first, Bytes("E"));
    EXPECT_EQ(got[4].second.size(), 7u);
    // One file played by two tracks is copied once.
    std::size_t copies = 0;
    for (const auto& e : fs::directory_iterator(d / "F/Audio Files")) copies += e.path().filename() == "six.wav";
    EXPECT_EQ(copies, 1u);
}

TEST_F(WideConversions, AFileIsConvertedNamedWhereItLiesOrCopied) {
    sorvant_testing::put(d / "six.wav", item_testing::wav(6, 48000, 24, 48000));
    sorvant_testing::put(d / "slow.wav", item_testing::wav(4, 44100, 24, 44100));
    {
        // Under --reference a file that fits the session is left where it lies, so six.wav must
        // not turn up in the output. slow.wav is at 44100 Hz and has to be converted, which needs
        // a new file even here.
        const auto r = convert(wide_track("A", "six.wav") + wide_track("Q", "slow.wav"), {"--reference"});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_FALSE(fs::exists(d / "F/Audio Files/six.wav"));
        ASSERT_TRUE(fs::exists(d / "F/Audio Files/slow.wav"));
        EXPECT_EQ(sorvant::wav_info(sorvant::new_run()->wav_facts, d / "F/Audio Files/slow.wav").rate, 48000);
    }
    // The first run's output goes away, so the copy checked below can only come from the second
    // run.
    fs::remove_all(d / "F");
    const auto r = convert(wide_track("A", "six.wav"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(common::read_file(d / "F/Audio Files/six.wav"), common::read_file(d / "six.wav"));
}

}  // namespace
