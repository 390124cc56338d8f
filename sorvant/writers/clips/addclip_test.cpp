/*
 * Checks the addclip helpers from the outside: reading WAV and AIFF facts, taking stated facts for
 * offline files, reading a session's tracks and lanes, drawing new ids and unpacking block
 * templates. Audio cases are built byte by byte, written by put() into one temporary directory per
 * process, and read back through Wav. Session cases go from raw bytes through Loaded, which
 * unscrambles and parses them, into Sess, and from there into invent(). Bad input must end in a
 * refusal whose whole sentence is compared, so rewording a message breaks a test here. Tests that
 * edit a tree or a Sess load their own first, so no edit reaches another test.
 */
#include "sorvant/writers/clips/addclip.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <tuple>
#include <string>
#include <vector>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/testing/wav_testing.hpp"
#include "sorvant/testing/addclip_testing.hpp"

namespace {

namespace fs = std::filesystem;
using addclip::Invented;
using addclip::Sess;
using addclip::Wav;
using addclip_testing::be;
using addclip_testing::chunk;
using addclip_testing::comm;
using addclip_testing::form;
using addclip_testing::le;
using addclip_testing::R44100;
using addclip_testing::refusal;
using addclip_testing::riff;
using addclip_testing::x80;
using blocks::Refuse;
using common::Bytes;
using ptxtree::Block;
using ptxtree::Tree;

// The process id in the name keeps test processes running at the same time out of each other's
// files. The destructor removes the directory with everything in it, so nothing else may be kept
// there.
struct Dir {
    fs::path p;
    Dir() : p(fs::temp_directory_path() / ("addclip_test_" + std::to_string(::getpid()))) { fs::create_directories(p); }
    ~Dir() { fs::remove_all(p); }
    // Gives a string, not a path, so it can be joined to a message. As / binds tighter than +, "no
    // audio file at " + dir() / "none.wav" builds the path first and needs no parentheses.
    std::string operator/(const std::string& f) const { return (p / f).string(); }
};
// The static is made at the first call and destroyed at normal process exit, so files written by
// one test stay on disk for the later ones. A test that needs an absent path must pick a name no
// other test writes.
const Dir& dir() {
    static const Dir d;
    return d;
}

// The 16-byte body of a plain fmt chunk: 2+2+4+4+2+2. The byte rate is worked out as rate times
// align, so a case with a wrong align also carries a matching wrong byte rate.
Bytes fmt(int tag, int ch, int rate, int align, int bits) {
    return le(tag, 2) + le(ch, 2) + le(rate, 4) + le(static_cast<std::uint64_t>(rate) * align, 4) + le(align, 2) +
           le(bits, 2);
}
// The extensible form is 40 bytes: the 16 of fmt(), a 2-byte count, and the 22 bytes it counts (2
// valid bits, 4 speaker mask, 2 sub-format, 14 filler). That puts the samples at 12 + 8 + 40 + 8 =
// 68 instead of 44.
Bytes ext(int sub, int ch, int rate, int align, int bits) {
    return fmt(65534, ch, rate, align, bits) + le(22, 2) + le(bits, 2) + le(4, 4) + le(sub, 2) + Bytes(14, 'g');
}
// An SSND body opens with two 4-byte fields, the offset and the block size, and the samples start
// offset bytes after them. The 'o' filler stands in that gap, so a reader that ignores the offset
// would count it as sound.
Bytes ssnd(const Bytes& samples, std::uint32_t offset = 0) { return be(offset, 4) + be(0, 4) + Bytes(offset, 'o') + samples; }

// Returns the path, so a case can be written and opened in one expression. Two cases that use the
// same name share one file.
std::string put(const std::string& name, const Bytes& b) {
    const std::string p = dir() / name;
    common::write_file(p, b);
    return p;
}

// ---- audio file facts ------------------------------------------------------------------------------

TEST(AddclipWav, ReadsTheTaughtForms) {
    // data_at is the place of the first sample counted from the start of the file, samples counts
    // frames, and chunks lists the chunk names in file order, repeats included.
    struct Case {
        std::string name;
        Bytes bytes;
        bool aiff, flt;
        int rate, bits;
        std::int64_t samples, data_at;
        std::vector<std::string> chunks;
    };
    // 76 bytes: 4 of lead, a 12-byte id, then filler. It is longer than the 64 bytes Wav keeps, so
    // the comparison below also checks where the chunk is cut.
    const Bytes umid = Bytes(4, 'u') + "ABCDEFGHIJKL" + Bytes(60, 'v');
    // A plain WAV has its samples at 12 (RIFF header) + 8 + 16 (fmt) + 8 (data header) = 44. In
    // odd.wav the 3-byte junk chunk takes 8 + 3 + 1 pad, giving 12 + 12 + 24 + 8 = 56. A plain
    // AIFF gives 12 + 8 + 18 (COMM) + 8 + 8 (SSND header and its two fields) = 54. In a24.aiff the
    // 30 bytes hold 10 frames of 3 bytes, but COMM says 2, and 2 is the answer.
    const std::vector<Case> cases = {
        {"m16.wav", riff(chunk("fmt ", fmt(1, 1, 48000, 2, 16)) + chunk("data", Bytes(20, '\1'))), false, false, 48000,
         16, 10, 44, {"fmt ", "data"}},
        {"m24.wav", riff(chunk("fmt ", fmt(1, 1, 44100, 3, 24)) + chunk("data", Bytes(9, '\1'))), false, false, 44100,
         24, 3, 44, {"fmt ", "data"}},
        {"f32.wav", riff(chunk("fmt ", fmt(3, 1, 96000, 4, 32)) + chunk("data", Bytes(16, '\0'))), false,
         true, 96000, 32, 4, 44, {"fmt ", "data"}},
        // Extensible, the sub-format naming PCM and float.
        {"x1.wav", riff(chunk("fmt ", ext(1, 1, 48000, 3, 24)) + chunk("data", Bytes(6, '\0'))), false, false, 48000,
         24, 2, 68, {"fmt ", "data"}},
        {"x3.wav", riff(chunk("fmt ", ext(3, 1, 48000, 4, 32)) + chunk("data", Bytes(8, '\0'))), false, true, 48000,
         32, 2, 68, {"fmt ", "data"}},
        // An odd chunk and its pad byte; two data chunks (the first counts); a RIFF size that lies.
        {"odd.wav", riff(chunk("junk", Bytes(3, 'j')) + chunk("fmt ", fmt(1, 1, 48000, 2, 16)) +
                         chunk("data", Bytes(4, '\0')) + chunk("data", Bytes(40, '\0'))),
         false, false, 48000, 16, 2, 56, {"junk", "fmt ", "data", "data"}},
        {"liar.wav", "RIFF" + le(7, 4) + "WAVE" + chunk("fmt ", fmt(1, 1, 48000, 2, 16)) + chunk("data", Bytes(6, '\0')),
         false, false, 48000, 16, 3, 44, {"fmt ", "data"}},
        // A data chunk that claims more than the file holds is measured by what it holds.
        {"short.wav", riff(chunk("fmt ", fmt(1, 1, 48000, 2, 16)) + chunk("data", Bytes(8, '\0'), false, 1000)), false,
         false, 48000, 16, 4, 44, {"fmt ", "data"}},
        {"chunks.wav", riff(chunk("umid", umid) + chunk("bext", Bytes(1100, 'b')) + chunk("fmt ", fmt(1, 1, 48000, 2, 16)) +
                            chunk("data", Bytes(2, '\0'))),
         false, false, 48000, 16, 1, 12 + 8 + 76 + 8 + 1100 + 24 + 8, {"umid", "bext", "fmt ", "data"}},
        {"a16.aif", form("AIFF", chunk("COMM", comm(1, 5, 16), true) + chunk("SSND", ssnd(Bytes(10, '\0')), true)), true,
         false, 44100, 16, 5, 12 + 8 + 18 + 16, {"COMM", "SSND"}},
        // The SSND offset moves the first sample; more samples than COMM says are allowed.
        {"a24.aiff", form("AIFF", chunk("umid", umid, true) + chunk("COMM", comm(1, 2, 24), true) +
                                      chunk("SSND", ssnd(Bytes(30, '\0'), 4), true) + chunk("bext", Bytes(400, 'b'), true)),
         true, false, 44100, 24, 2, 12 + 84 + 26 + 16 + 4, {"umid", "COMM", "SSND", "bext"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Wav w(put(c.name, c.bytes));
        EXPECT_EQ(w.aiff, c.aiff);
        EXPECT_EQ(w.float_, c.flt);
        EXPECT_EQ(w.channels, 1);
        EXPECT_EQ(w.rate, c.rate);
        EXPECT_EQ(w.bits, c.bits);
        EXPECT_EQ(w.samples, c.samples);
        EXPECT_EQ(w.data_at, c.data_at);
        EXPECT_EQ(w.chunks, c.chunks);
        EXPECT_EQ(w.path, dir() / c.name);
        EXPECT_EQ(w.name, c.name);
        EXPECT_EQ(w.stem, c.name.substr(0, c.name.rfind('.')));
        EXPECT_FALSE(w.is_offline);
        EXPECT_EQ(w.serial, Bytes(4, '\0'));
        // Stops the case here if the list is empty, because back() on an empty vector is
        // undefined.
        ASSERT_FALSE(w.folders.empty());
        EXPECT_EQ(w.folders.back(), dir().p.filename().string());
        // These two are the cases built with a umid chunk, one WAV and one AIFF; in the others the
        // optional must stay empty.
        if (c.name == "chunks.wav" || c.name == "a24.aiff") {
            ASSERT_TRUE(w.umid);
            EXPECT_EQ(*w.umid, umid.substr(0, 64));
        } else {
            EXPECT_FALSE(w.umid);
        }
        if (c.name == "chunks.wav") {
            ASSERT_TRUE(w.bext);
            // The chunk holds 1100 bytes and the first 1024 are kept.
            EXPECT_EQ(*w.bext, Bytes(1024, 'b'));
        } else {
            EXPECT_FALSE(w.bext);  // never for an AIFF
        }
        // The kind number and the four letters both follow the container, not the sample format.
        // The letters are stored backwards: "FFIA" is AIFF and "EVAW" is WAVE.
        EXPECT_EQ(addclip::kind_of(w), c.aiff ? 4 : 3);
        EXPECT_EQ(addclip::fourcc_of(w), c.aiff ? "FFIA" : "EVAW");
    }
}

TEST(AddclipWav, RefusesWithItsSentences) {
    const Bytes f16 = fmt(1, 1, 48000, 2, 16);
    // The order of checks shows in the sentences: format tag, then bit depth, then channels
    // together with block align, then the data length. So mono 24-bit with align 4 gets the
    // channel sentence, since align must be channels times 3. For the AIFF rates, exponent 0x3fff
    // means 2^0 and gives 1 Hz, 0x403e gives 2^63, and 0x400d with 0xac45 (44101) on top gives
    // 44101 / 2 = 22050.5. The last case holds 8 - 8 - 0x7fffffff = -2147483647 bytes, so the
    // count must be signed.
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {Bytes("RIFF", 4), "the audio is not a RIFF WAVE file nor an AIFF (RF64, AIFF-C and other containers were not taught)"},
        {form("AIFC", chunk("COMM", comm(1, 1, 16), true)), "the audio is not a RIFF WAVE file nor an AIFF (RF64, AIFF-C and other containers were not taught)"},
        {wav_testing::rf64_file(1, 48000, 16, 4), "the audio is not a RIFF WAVE file nor an AIFF (RF64, AIFF-C and other containers were not taught)"},
        {riff(chunk("data", Bytes(4, '\0'))), "the WAV has no fmt or no data chunk"},
        {riff(chunk("fmt ", f16)), "the WAV has no fmt or no data chunk"},
        {riff(chunk("fmt ", f16.substr(0, 14)) + chunk("data", Bytes(4, '\0'))), "the WAV has no fmt or no data chunk"},
        {riff(chunk("fmt ", fmt(2, 1, 48000, 2, 16)) + chunk("data", Bytes(4, '\0'))), "the WAV's format tag is 2: not PCM and not float"},
        {riff(chunk("fmt ", ext(1, 1, 48000, 2, 16).substr(0, 24)) + chunk("data", Bytes(4, '\0'))), "the WAV's format tag is 65534: not PCM and not float"},
        {riff(chunk("fmt ", fmt(1, 1, 48000, 1, 8)) + chunk("data", Bytes(4, '\0'))), "the WAV is format tag 1, 8 bit: only 16- and 24-bit PCM and 32-bit float were taught"},
        {riff(chunk("fmt ", fmt(1, 1, 48000, 4, 32)) + chunk("data", Bytes(4, '\0'))), "the WAV is format tag 1, 32 bit: only 16- and 24-bit PCM and 32-bit float were taught"},
        {riff(chunk("fmt ", fmt(3, 1, 48000, 8, 64)) + chunk("data", Bytes(8, '\0'))), "the WAV is format tag 3, 64 bit: only 16- and 24-bit PCM and 32-bit float were taught"},
        {riff(chunk("fmt ", fmt(3, 1, 48000, 3, 24)) + chunk("data", Bytes(6, '\0'))), "the WAV is format tag 3, 24 bit: only 16- and 24-bit PCM and 32-bit float were taught"},
        {riff(chunk("fmt ", fmt(1, 2, 48000, 6, 24)) + chunk("data", Bytes(6, '\0'))), "the WAV is 2 channel(s), 24 bit: only mono was taught here"},
        {riff(chunk("fmt ", fmt(1, 1, 48000, 4, 24)) + chunk("data", Bytes(8, '\0'))), "the WAV is 1 channel(s), 24 bit: only mono was taught here"},
        // Block align 0 and no channels: refused before anything divides by them.
        {riff(chunk("fmt ", fmt(1, 1, 48000, 0, 16)) + chunk("data", Bytes(4, '\0'))), "the WAV is 1 channel(s), 16 bit: only mono was taught here"},
        {riff(chunk("fmt ", fmt(1, 0, 48000, 0, 16)) + chunk("data", Bytes(4, '\0'))), "the WAV is 0 channel(s), 16 bit: only mono was taught here"},
        {riff(chunk("fmt ", f16) + chunk("data", Bytes())), "the WAV's data is not a whole number of samples"},
        {riff(chunk("fmt ", f16) + chunk("data", Bytes(1, '\0'))), "the WAV's data is not a whole number of samples"},
        // A chunk whose size runs past the end of the file ends the walk.
        {riff(chunk("junk", Bytes(4, '\0'), false, 0xfffffff0) + chunk("fmt ", f16) + chunk("data", Bytes(2, '\0'))), "the WAV has no fmt or no data chunk"},
        {form("AIFF", chunk("COMM", comm(1, 1, 16), true)), "the AIFF has no COMM or no SSND chunk"},
        {form("AIFF", chunk("COMM", comm(1, 1, 16).substr(0, 17), true) + chunk("SSND", ssnd(Bytes(2, '\0')), true)), "the AIFF has no COMM or no SSND chunk"},
        {form("AIFF", chunk("COMM", comm(1, 1, 16), true) + "SSND" + be(8, 4) + be(0, 2)), "the AIFF has no COMM or no SSND chunk"},
        {form("AIFF", chunk("COMM", comm(1, 1, 16, x80(0x3fff, 1ULL << 63)), true) + chunk("SSND", ssnd(Bytes(2, '\0')), true)), "the AIFF's sample rate does not read"},
        {form("AIFF", chunk("COMM", comm(1, 1, 16, x80(0x403e, 1ULL << 63)), true) + chunk("SSND", ssnd(Bytes(2, '\0')), true)), "the AIFF's sample rate does not read"},
        // 22050.5 = 0x5623.8 : exponent 14, mantissa 0xac47 << 48.
        {form("AIFF", chunk("COMM", comm(1, 1, 16, x80(0x400d, 0xac45ULL << 48)), true) + chunk("SSND", ssnd(Bytes(2, '\0')), true)), "the AIFF's sample rate is 22050.5"},
        {form("AIFF", chunk("COMM", comm(1, 1, 8), true) + chunk("SSND", ssnd(Bytes(2, '\0')), true)), "the AIFF is 8 bit: only 16 and 24 were taught"},
        {form("AIFF", chunk("COMM", comm(2, 1, 16), true) + chunk("SSND", ssnd(Bytes(4, '\0')), true)), "the AIFF is 2 channel(s): only mono was taught here"},
        {form("AIFF", chunk("COMM", comm(1, 0, 16), true) + chunk("SSND", ssnd(Bytes(4, '\0')), true)), "the AIFF says 0 frames and holds 4 bytes of samples"},
        // An SSND offset past its chunk: nothing is held, and nothing is read there.
        {form("AIFF", chunk("COMM", comm(1, 1, 16), true) + chunk("SSND", be(0x7fffffff, 4) + be(0, 4), true)), "the AIFF says 1 frames and holds -2147483647 bytes of samples"},
    };
    int i = 0;
    for (const auto& [bytes, why] : cases) {
        SCOPED_TRACE(i);
        // The AIFF cases get a .wav name as well and are still refused for their contents, which
        // shows that the name is checked after those facts.
        const std::string p = put("bad" + std::to_string(i++) + ".wav", bytes);
        EXPECT_EQ(refusal([&] { Wav w(p); }), why);
    }
    // A missing file and a directory get the same sentence, so existing is not enough: the path
    // has to be a file.
    EXPECT_EQ(refusal([] { Wav w(dir() / "none.wav"); }), "no audio file at " + dir() / "none.wav");
    EXPECT_EQ(refusal([] { Wav w(dir().p.string()); }), "no audio file at " + dir().p.string());
    // The ending asked for depends on the container found in the bytes: RIFF contents named .mp3
    // must end in .wav, while the AIFF contents named .wav below must end in .aif or .aiff.
    EXPECT_EQ(refusal([] { Wav w(put("take.mp3", riff(chunk("fmt ", fmt(1, 1, 48000, 2, 16)) + chunk("data", Bytes(2, '\0'))))); }),
              "the audio's name does not end in .wav");
    EXPECT_EQ(refusal([] { Wav w(put("take.wav", form("AIFF", chunk("COMM", comm(1, 1, 16), true) + chunk("SSND", ssnd(Bytes(2, '\0')), true)))); }),
              "the audio's name does not end in .aif or .aiff");
}

// A recording that stopped short: its whole frames count, whatever its header says.
TEST(AddclipWav, CutRecordingsKeepTheirWholeFrames) {
    // At 2 bytes a frame, the bytes present are divided and the rest dropped: 3 give 1 frame and 5
    // give 2. For an AIFF the smaller of COMM's count and the frames present wins, so 3 stated
    // with 5 bytes held gives 2. In longcomm.aif COMM claims 0xffffffff bytes, and the SSND after
    // it must still be found. Data shorter than one frame is refused instead, as in the test
    // above.
    const Bytes f16 = fmt(1, 1, 48000, 2, 16);
    const struct {
        const char* name;
        Bytes bytes;
        std::int64_t samples;
    } cases[] = {
        {"mid-sample.wav", riff(chunk("fmt ", f16) + chunk("data", Bytes(3, '\0'))), 1},
        {"unfinished.wav", riff(chunk("fmt ", f16) + "data" + le(0xffffffff, 4) + Bytes(5, '\0')), 2},
        {"short.aif", form("AIFF", chunk("COMM", comm(1, 3, 16), true) + chunk("SSND", ssnd(Bytes(5, '\0')), true)), 2},
        {"unfinished.aif", form("AIFF", chunk("COMM", comm(1, 0xffffffff, 16), true) + chunk("SSND", ssnd(Bytes(6, '\0')), true)), 3},
        {"longcomm.aif", form("AIFF", chunk("COMM", comm(1, 4, 16), true, 0xffffffff) + chunk("SSND", ssnd(Bytes(8, '\0')), true)), 4},
    };
    for (const auto& c : cases) {
        const Wav w(put(c.name, c.bytes));
        EXPECT_EQ(w.samples, c.samples) << c.name;
    }
}

// The second argument of Wav lists the channel counts the caller accepts, and the refusal names
// that list rather than mono. Stereo 24-bit needs align 2 * 3 = 6, so 12 bytes are 2 frames.
TEST(AddclipWav, ReaderClassesOfOtherWidths) {
    const std::string p = put("st.wav", riff(chunk("fmt ", fmt(1, 2, 48000, 6, 24)) + chunk("data", Bytes(12, '\0'))));
    const Wav w(p, {2});
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.samples, 2);
    EXPECT_EQ(refusal([&] { Wav m(put("m.wav", riff(chunk("fmt ", fmt(1, 1, 48000, 3, 24)) + chunk("data", Bytes(3, '\0')))), {2}); }),
              "the WAV is 1 channel(s), 24 bit: only stereo was taught here");
    // A run of neighbouring counts is worded as a range, so a refusal does not have to list them
    // one by one.
    EXPECT_EQ(addclip::widths_word({3, 4, 5, 6, 7, 8}), "3 to 8 channels");
}

TEST(AddclipWav, FileTimes) {
    const std::string p = put("t.wav", riff(chunk("fmt ", fmt(1, 1, 48000, 2, 16)) + chunk("data", Bytes(2, '\0'))));
    // The first entry is the access time and the second the modification time. Both are set to the
    // same value, so the test needs no care about which is which.
    const struct timespec ts[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), ts, 0), 0);
    const Wav w(p);
    // The unit is 100 nanoseconds: 1700000000 s becomes 17000000000000000 ticks, and 123456789 ns
    // becomes 1234567 ticks with the last 89 ns cut, not rounded.
    EXPECT_EQ(w.mtime, addclip::FILETIME_0 + 17000000001234567ULL);
    // utimensat cannot set the change time, so there is no exact value to expect and a lower bound
    // has to do.
    EXPECT_GE(w.ctime, addclip::FILETIME_0 + 17000000000000000ULL);
}

// ---- offline files --------------------------------------------------------------------------------

TEST(AddclipOffline, StatedFacts) {
    // This directory is not created, because an offline path must not exist on disk.
    const std::string gone = dir() / "gone";
    // The facts are stated in the order channels, rate, bits, frames. With no bytes to read,
    // whatever the text does not state is filled in: the plain WAV start of 44, zero times, no
    // umid or bext, and an empty chunk list.
    const Wav w = Wav::offline(gone + "/Kick.wav", "1,48000,24,96000");
    EXPECT_TRUE(w.is_offline);
    EXPECT_FALSE(w.aiff);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.rate, 48000);
    EXPECT_EQ(w.bits, 24);
    EXPECT_EQ(w.samples, 96000);
    EXPECT_EQ(w.data_at, 44);
    EXPECT_EQ(w.mtime, 0u);
    EXPECT_EQ(w.ctime, 0u);
    EXPECT_FALSE(w.umid);
    EXPECT_FALSE(w.bext);
    EXPECT_TRUE(w.chunks.empty());
    EXPECT_EQ(w.name, "Kick.wav");
    EXPECT_EQ(w.folders.back(), "gone");
    // Blanks around the numbers are accepted, at the ends and after the commas.
    const Wav b = Wav::offline(gone + "/Kick.wav", " 1, 48000, 24, 96000 ");
    EXPECT_EQ(b.samples, 96000);

    // The name's ending decides the container here, in either letter case, and with it the sample
    // start: 54 for an AIFF, the same place as in a16.aif above.
    const Wav a = Wav::offline(gone + "/Take.AIFF", "1,44100,16,10");
    EXPECT_TRUE(a.aiff);
    EXPECT_EQ(a.data_at, 54);
    EXPECT_EQ(a.stem, "Take");
    // The stem is cut at the last dot, so "my.take.wav" keeps its inner dot, and the ending is
    // recognised in capitals too.
    for (auto [file, stem] : std::vector<std::pair<std::string, std::string>>{
             {"a.wav", "a"}, {"my.take.wav", "my.take"}, {"LOUD.WAV", "LOUD"}}) {
        EXPECT_EQ(Wav::offline(gone + "/" + file, "1,48000,16,1").stem, stem);
    }
}

TEST(AddclipOffline, Refusals) {
    const std::string gone = dir() / "gone";
    // One byte is no audio file, yet the path is refused for being on the disk: existing alone is
    // enough.
    const std::string here = put("here.wav", Bytes("x"));
    // The text must be exactly four whole numbers, and one too large for 64 bits, such as the
    // 20-digit frame count, is refused as malformed rather than wrapped. 32 bit is refused here
    // although a 32-bit float WAV on disk is read; the text has no field to say float. Zero rate
    // and zero frames are refused too, and so is a name that is nothing but its ending.
    const std::vector<std::tuple<std::string, std::string, std::string, addclip::Widths>> cases = {
        {gone + "/k.wav", "1,48000,24", "--offline wants CHANNELS,RATE,BITS,FRAMES, not '1,48000,24'", addclip::MONO},
        {gone + "/k.wav", "1,48000,24,96000,1", "--offline wants CHANNELS,RATE,BITS,FRAMES, not '1,48000,24,96000,1'", addclip::MONO},
        {gone + "/k.wav", "1,48k,24,96000", "--offline wants CHANNELS,RATE,BITS,FRAMES, not '1,48k,24,96000'", addclip::MONO},
        {gone + "/k.wav", "1,48000,24,99999999999999999999", "--offline wants CHANNELS,RATE,BITS,FRAMES, not '1,48000,24,99999999999999999999'", addclip::MONO},
        {here, "1,48000,24,96000", "--offline names a file that IS on the disk: " + here, addclip::MONO},
        {gone + "/k.wav", "2,48000,24,96000", "an offline file of 2 channel(s): only mono was taught here", addclip::MONO},
        {gone + "/k.wav", "1,48000,24,96000", "an offline file of 1 channel(s): only stereo was taught here", addclip::Widths{2}},
        {gone + "/k.wav", "1,48000,32,96000", "an offline file of 32 bit, 48000 Hz, 96000 samples", addclip::MONO},
        {gone + "/k.wav", "1,0,24,96000", "an offline file of 24 bit, 0 Hz, 96000 samples", addclip::MONO},
        {gone + "/k.wav", "1,48000,24,0", "an offline file of 24 bit, 48000 Hz, 0 samples", addclip::MONO},
        {gone + "/take.mp3", "1,48000,24,1", "the audio's name does not end in .wav", addclip::MONO},
        {gone + "/.wav", "1,48000,24,1", "the audio's name does not end in .wav", addclip::MONO},
    };
    for (const auto& [path, spec, why, widths] : cases) {
        SCOPED_TRACE(spec);
        EXPECT_EQ(refusal([&] { Wav::offline(path, spec, widths); }), why);
    }
}

TEST(AddclipBytes, U64AndFriends) {
    // The length is passed because a literal with zero bytes in it would otherwise end at the
    // first one. The value is little-endian, so the 1 comes first.
    EXPECT_EQ(addclip::u64(Bytes("\x01\0\0\0\0\0\0\0", 8), 0), 1u);
    EXPECT_EQ(addclip::p64(1), Bytes("\x01\0\0\0\0\0\0\0", 8));
    EXPECT_EQ(addclip::u64(addclip::p64(0x0102030405060708ULL), 0), 0x0102030405060708ULL);
    // One byte short of eight must throw, not read past the end.
    EXPECT_THROW(addclip::u64(Bytes(7, '\0'), 0), common::Fault);
    // The pairs sit on both sides of each step: 255 fits one byte, 256 needs two. Zero still takes
    // one byte, not none.
    for (auto [v, n] : std::vector<std::pair<std::uint64_t, int>>{
             {0, 1}, {255, 1}, {256, 2}, {65535, 2}, {65536, 3}, {16777215, 3}, {16777216, 4}, {0xffffffffULL, 4}}) {
        EXPECT_EQ(addclip::nbytes(v), n) << v;
    }
}

// ---- session facts -----------------------------------------------------------------------------------

using addclip_testing::empty48;
using addclip_testing::one_track;

// Holds a session's unscrambled bytes together with the tree parsed from them. plain is declared
// before tree because members are built in that order and the tree is made from plain; swapping
// them would parse a string that does not exist yet.
struct Loaded {
    Bytes plain;
    std::unique_ptr<Tree> tree;
    explicit Loaded(const Bytes& raw) : plain(ptxtree::unscramble(raw)), tree(std::make_unique<Tree>(plain)) {}
};

TEST(AddclipSess, ReadsTheGeneratedSessions) {
    {
        Loaded L(empty48());
        const Sess S(*L.tree, L.plain);
        EXPECT_EQ(S.rate, 48000u);
        EXPECT_EQ(S.bits, 24);
        EXPECT_TRUE(S.tracks.empty());
        EXPECT_TRUE(S.lanes.empty());
        EXPECT_EQ(S.files, 0u);
        EXPECT_EQ(S.clips, 0u);
        EXPECT_EQ(S.volumes, 0u);
        EXPECT_FALSE(S.saves.empty());
        // The track count follows 14 bytes and two bytes for each of the kinds: with 3 kinds it
        // would stand at 20. It is 4 bytes wide, and the head run ends right after it.
        EXPECT_EQ(S.count_at, 14 + 2 * S.kinds.size());
        // With no track the header, the second count and the media run are told apart in
        // the tree; the bytes stay as they were.
        EXPECT_EQ(S.head->data.size(), S.count_at + 4);
        // Reading a Sess may split a raw run in the tree into several, but writing the tree back
        // must give the same bytes.
        EXPECT_EQ(L.tree->serialize(), L.plain);
    }
    Loaded L(one_track());
    const Sess S(*L.tree, L.plain);
    ASSERT_EQ(S.tracks.size(), 1u);
    EXPECT_EQ(S.tracks[0].name, "Audio 1");
    EXPECT_EQ(S.tracks[0].kind, 0u);
    // 0x2519 carries two sets of 0x251a with one per track in each, so a single track has two
    // runs, and each must be the 11-byte kind.
    ASSERT_EQ(S.tracks[0].r251a.size(), 2u);
    EXPECT_EQ(S.tracks[0].r251a[0]->data.size(), 11u);
    ASSERT_EQ(S.lanes.size(), 1u);
    EXPECT_EQ(S.lanes[0].name, "Audio 1");
    EXPECT_EQ(S.lanes[0].n, 0u);
    EXPECT_EQ(S.chans.at(Bytes("Audio 1")), std::vector<std::uint32_t>{1});
    // The facts are the tree's own runs, not copies.
    EXPECT_EQ(S.head, S.b2519->parts[0].raw());
}

// The first child of that type. at() throws when there is none, so a changed sample session fails
// loudly instead of handing out a bad pointer.
Block* child(Block* b, int ctype) { return blocks::kids(b, ctype).at(0); }

TEST(AddclipSess, RefusesWhatItWasNotTaught) {
    using Edit = std::function<void(Tree&)>;
    auto top = [](Tree& t, int ct) { return blocks::one_top(t, ct); };
    // Each entry names a sample session, one edit that breaks one rule, and the sentence expected.
    // The sessions are held by address, as the sample functions give references that outlive the
    // table. An edit is kept as small as it can be, such as one byte in the 11-byte run or one
    // byte more after it, so that no earlier check refuses first.
    const std::vector<std::tuple<const Bytes*, Edit, std::string>> cases = {
        {&empty48(), [&](Tree& t) { top(t, 0x1028)->parts[0].raw()->edit().resize(5); }, "0x1028 is too short to hold the session's rate"},
        {&one_track(), [&](Tree& t) { top(t, 0x2519)->parts[0].raw()->edit() += 'x'; }, "0x2519: 1 byte(s) after the name list"},
        {&one_track(),
         [&](Tree& t) {
             Block* b = top(t, 0x2519);
             auto& ps = b->edit();
             // Walks from the back so that the last 0x251a goes, which empties the second set and
             // leaves the first whole: "1 and 0" for 1 track. The test i-- > 0 stops at index 0
             // without the unsigned counter wrapping, and the loop breaks after the erase because
             // the positions have moved.
             for (std::size_t i = ps.size(); i-- > 0;)
                 if (ps[i].is_block() && ps[i].block()->ctype == 0x251a) {
                     ps.erase(ps.begin() + static_cast<long>(i));
                     break;
                 }
         },
         "0x2519: 1 and 0 0x251a for 1 tracks"},
        {&one_track(), [&](Tree& t) { child(top(t, 0x2519), 0x251a)->parts.back().raw()->edit()[6] = 2; }, "0x251a of b'Audio 1' does not end in the 11-byte run"},
        {&one_track(), [&](Tree& t) { child(top(t, 0x2519), 0x251a)->parts.back().raw()->edit() += 'x'; }, "0x251a of b'Audio 1' does not end in the 11-byte run"},
        {&one_track(), [&](Tree& t) { child(top(t, 0x2519), 0x251a)->parts.back().raw()->edit()[9] = '\xff'; }, "0x251a of b'Audio 1' does not end in the 11-byte run"},
        {&one_track(), [&](Tree& t) { child(top(t, 0x1054), 0x1052)->parts[0].raw()->edit() += '\0'; }, "0x1052 b'Audio 1': an empty one does not end 01 00"},
        {&empty48(), [&](Tree& t) { top(t, 0x1004)->parts[0].raw()->edit() += Bytes(4, '\0'); }, "0x1004 does not start with a count"},
        {&empty48(),
         [&](Tree& t) { top(t, 0x262a)->edit().push_back(ptxtree::make_block(-1, 1, 2, 0x1234)); },
         "0x262a: the count is not the number of blocks"},
        {&empty48(),
         [&](Tree& t) {
             // Fills every raw run with 0x01 but keeps its length, so what disappears is the
             // 2a000000 mark and not the shape of the block.
             for (auto& p : top(t, 0x2067)->parts)
                 if (p.is_raw()) p.raw()->edit() = Bytes(p.raw()->data.size(), '\x01');
         },
         "0x2067: no save id of the form 2a000000 A B (a session last saved by an older Pro Tools?)"},
    };
    int i = 0;
    for (const auto& [raw, edit, why] : cases) {
        SCOPED_TRACE(i++);
        // A new load for each case, so one edit does not carry over into the next.
        Loaded L(*raw);
        edit(*L.tree);
        // L.plain is not rebuilt after the edit, so a refusal here comes from what Sess finds in
        // the tree.
        EXPECT_EQ(refusal([&] { Sess S(*L.tree, L.plain); }), why);
    }
}

// ---- deterministic ids ------------------------------------------------------------------------------

struct Fixture {
    // L has to come before S: S is built from L's tree and bytes and keeps pointers into that
    // tree. Members are destroyed in reverse order, so S goes first.
    Loaded L{one_track()};
    Sess S{*L.tree, L.plain};
};

// 300 bytes at 3 a frame make 100 samples. With no umid and no bext chunk, the file brings no id
// of its own and invent() has to draw them.
Wav kick() {
    return Wav(put("Kick.wav", riff(chunk("fmt ", fmt(1, 1, 48000, 3, 24)) + chunk("data", Bytes(300, '\x11')))));
}

// The drawn ids depend on the inputs and not on a clock or a random source: the same session,
// file, track name and number give the same ids again, and changing the name or the number changes
// them.
TEST(AddclipInvent, DeterministicAndFree) {
    Fixture F;
    const Wav w = kick();
    const Invented a = addclip::invent(F.S, w, one_track(), Bytes("Audio 1"), 0);
    const Invented b = addclip::invent(F.S, w, one_track(), Bytes("Audio 1"), 0);
    EXPECT_EQ(a.file_guid, b.file_guid);
    EXPECT_EQ(a.clip_guid, b.clip_guid);
    EXPECT_EQ(a.file_id, b.file_id);
    EXPECT_EQ(a.umid, b.umid);
    EXPECT_EQ(a.save_id, b.save_id);
    // A path in other letter case seeds alike.
    Wav upper = w;
    // The path alone is changed in these copies, and no file with those names needs to exist:
    // invent() seeds from the text of the path.
    upper.path = dir().p.string() + "/KICK.WAV";
    Wav lower = w;
    lower.path = dir().p.string() + "/kick.wav";
    EXPECT_EQ(addclip::invent(F.S, upper, one_track(), Bytes("Audio 1"), 0).file_guid,
              addclip::invent(F.S, lower, one_track(), Bytes("Audio 1"), 0).file_guid);
    for (const Invented& c : {addclip::invent(F.S, w, one_track(), Bytes("Audio 2"), 0),
                              addclip::invent(F.S, w, one_track(), Bytes("Audio 1"), 1)}) {
        EXPECT_NE(c.file_guid, a.file_guid);
        EXPECT_NE(c.clip_guid, a.clip_guid);
        EXPECT_NE(c.file_id, a.file_id);
        // The first 24 bytes are left out of the comparison: 16 are the fixed UMID_HEAD and 8
        // repeat the file id, so what is drawn for the UMID itself starts at 24.
        EXPECT_NE(c.umid.substr(24), a.umid.substr(24));
        EXPECT_EQ(c.save_id, a.save_id);  // the save id is counted, not drawn
    }
    EXPECT_EQ(a.file_id_from, "INVENTED (the WAV has no umid chunk)");
    EXPECT_EQ(a.umid_from, "INVENTED (no UMID in a bext chunk)");
    // An invented file id is 12 bytes, this fixed 4-byte start and 8 drawn ones. Those 8 also go
    // into the UMID at byte 16, and the two must stay in step.
    EXPECT_EQ(a.file_id.substr(0, 4), Bytes("\0\0\0\x2a", 4));
    EXPECT_EQ(a.umid.substr(0, 16), addclip::UMID_HEAD);
    EXPECT_EQ(a.umid.substr(16, 8), a.file_id.substr(4, 8));
    for (const Bytes& g : {a.file_guid, a.clip_guid}) {
        ASSERT_EQ(g.size(), 16u);
        // The marks of a version 4 GUID: the high half of byte 7 is 4, as the third field is
        // stored little-endian, and the top two bits of byte 8 are 10.
        EXPECT_EQ(static_cast<unsigned char>(g[7]) & 0xf0, 0x40);
        EXPECT_EQ(static_cast<unsigned char>(g[8]) & 0xc0, 0x80);
    }
    // Fixed beginnings are cut off before the check, since they may well occur in the session.
    // What is new must not hold 0x5a, the byte a block starts with (see lane_row below), and must
    // not occur anywhere in the session's bytes.
    for (const Bytes& v : {a.file_guid, a.clip_guid, a.save_id, a.file_id.substr(4), a.umid.substr(24)}) {
        EXPECT_EQ(v.find('\x5a'), Bytes::npos);
        EXPECT_EQ(F.L.plain.find(v), Bytes::npos);
    }
    const auto top = F.S.newest();
    // A save id is 12 bytes: NEW_ID, then A, then B, 4 each. A is taken over from the newest save,
    // and B moves on.
    EXPECT_EQ(a.save_id.substr(0, 8), addclip::NEW_ID + blocks::p32(top.a));
}

TEST(AddclipInvent, IdsTheFileCarries) {
    Fixture F;
    // The id sits at bytes 4 to 15 of the umid chunk, after 4 bytes that are not part of it.
    const Bytes umid = Bytes(4, '\0') + "STAMPEDID012" + Bytes(16, '\0');
    Bytes bext(400, '\0');
    const Bytes carried = addclip::UMID_HEAD + Bytes("0123456789abcdef");
    // The UMID of a bext chunk starts at byte 348. 32 bytes are taken from there, so the chunk
    // must hold at least 380; 400 leaves room.
    bext.replace(348, 32, carried);
    const Wav w(put("stamped.wav", riff(chunk("umid", umid) + chunk("bext", bext) + chunk("fmt ", fmt(1, 1, 48000, 2, 16)) +
                                         chunk("data", Bytes(2, '\0')))));
    const Invented v = addclip::invent(F.S, w, one_track(), Bytes(), 0);
    EXPECT_EQ(v.file_id, Bytes("STAMPEDID012"));
    EXPECT_EQ(v.file_id_from, "the WAV's umid chunk (Pro Tools stamped this file)");
    EXPECT_EQ(v.umid, carried);
    EXPECT_EQ(v.umid_from, "the WAV's bext chunk");

    // A umid of zeros, and a bext without the label: both invented; the UMID carries the
    // invented id's last 8 bytes.
    const Wav z(put("zeros.wav", riff(chunk("umid", Bytes(20, '\0')) + chunk("bext", Bytes(400, 'b')) +
                                      chunk("fmt ", fmt(1, 1, 48000, 2, 16)) + chunk("data", Bytes(2, '\0')))));
    const Invented vz = addclip::invent(F.S, z, one_track(), Bytes(), 0);
    EXPECT_EQ(vz.file_id_from, "INVENTED (the WAV has no umid chunk)");
    EXPECT_EQ(vz.umid_from, "INVENTED (no UMID in a bext chunk)");
    EXPECT_EQ(vz.umid.substr(16, 8), vz.file_id.substr(4));

    const Wav a(put("a.aif", form("AIFF", chunk("COMM", comm(1, 1, 16), true) + chunk("SSND", ssnd(Bytes(2, '\0')), true))));
    const Invented va = addclip::invent(F.S, a, one_track(), Bytes(), 0);
    // For an AIFF the UMID is a constant, neither drawn nor made from the file id as it is for a
    // WAV.
    EXPECT_EQ(va.umid, addclip::AIFF_UMID);
    EXPECT_EQ(va.umid_from, "the 32 bytes every AIFF record of Pro Tools' own holds there [AIFF]");
}

TEST(AddclipInvent, SaveIdSkipsUsedAnd5a) {
    Fixture F;
    const Wav w = kick();
    const std::uint32_t A = 0x01020304;
    Bytes plain;  // what S.plain shows, also after a refusal
    // Asks for the save id after a made-up newest one. Save lists B before A, so {top_b, A} is the
    // newest here and {1, 7} an older one that must not be picked. The bytes added to the session
    // can mark some B as taken.
    auto save_b = [&](std::uint32_t top_b, const Bytes& extra) {
        plain = F.L.plain + extra;
        F.S.plain = plain;
        F.S.saves = {addclip::Save{top_b, A}, addclip::Save{1, 7}};
        const Invented v = addclip::invent(F.S, w, one_track(), Bytes(), 0);
        // Puts the session's own bytes back for the next call. A refusal leaves by an exception
        // and skips this, which is why plain lives outside the lambda.
        F.S.plain = F.L.plain;
        EXPECT_EQ(v.save_id.substr(0, 8), addclip::NEW_ID + blocks::p32(A));
        return blocks::u32(v.save_id, 8);
    };
    auto id = [&](std::uint32_t b) { return addclip::NEW_ID + blocks::p32(A) + blocks::p32(b); };
    EXPECT_EQ(save_b(0x59, Bytes()), 0x5bu);
    EXPECT_EQ(save_b(0x59ff, Bytes()), 0x5b00u);
    // 0x101 and 0x102 already occur in the session's bytes under this A, though not in the list of
    // saves, and must still be passed over.
    EXPECT_EQ(save_b(0x100, id(0x101) + Bytes("zz") + id(0x102)), 0x103u);
    // 0x59ffffff has no byte equal to 0x5a and is allowed. One step further on, 0x5a000000 to
    // 0x5affffff all are barred, which the next line checks from the end of that range.
    EXPECT_EQ(save_b(0x59fffffe, Bytes()), 0x59ffffffu);
    EXPECT_EQ(save_b(0x5affffff, Bytes()), 0x5b000000u);
    // There is no B after 0xffffffff; the count must refuse and not wrap to 0, where it would give
    // an id older than the newest.
    EXPECT_EQ(refusal([&] { save_b(0xffffffff, Bytes()); }),
              "no save id after the newest (B 0xffffffff) is free: every B up to 0xffffffff is taken or holds 0x5a");
    // The new id repeats A, so when A itself holds 0x5a no choice of B can help, and the refusal
    // comes whatever B is.
    F.S.saves = {addclip::Save{5, 0x5a}};
    EXPECT_EQ(refusal([&] { addclip::invent(F.S, w, one_track(), Bytes(), 0); }),
              "the newest save id's A (0x0000005a) holds the byte 0x5a: no new save id can avoid it");
}

TEST(AddclipInvent, UsedBs) {
    const Bytes pre = addclip::NEW_ID + blocks::p32(9);
    // The third prefix is followed by 3 bytes, one too few for a B, and must be ignored. In the
    // next case the B ends exactly at the last byte and does count.
    const Bytes plain = Bytes("xx") + pre + blocks::p32(3) + pre + blocks::p32(4) + pre + Bytes("\x05\0\0", 3);
    EXPECT_EQ(addclip::used_bs(plain, 9), (std::unordered_set<std::uint32_t>{3, 4}));
    const Bytes tail = Bytes("q") + pre + blocks::p32(77);
    EXPECT_EQ(addclip::used_bs(tail, 9), (std::unordered_set<std::uint32_t>{77}));
    // Overlapping places: a B that begins a prefix of its own.
    const Bytes lap = addclip::NEW_ID + blocks::p32(0x2a) + addclip::NEW_ID + blocks::p32(0x2a) + blocks::p32(6);
    // The bytes are 2a000000 four times and then 6. Places 0 and 4 both read B = 0x2a, and place 8
    // reads B = 6. A search that jumped over a whole 12-byte id after a match would miss one of
    // them.
    EXPECT_EQ(addclip::used_bs(lap, 0x2a), (std::unordered_set<std::uint32_t>{0x2a, 6}));
}

// The index answers as a search of the bytes does: for values anywhere in them, values whose
// first 8 bytes are there and the rest not, and values in bytes added after.
TEST(AddclipIds, AnswersAsTheBytesDo) {
    const Bytes pre = addclip::NEW_ID + blocks::p32(9);
    const Bytes g1("0123456789abcdef"), g2("ABCDEFGHIJKLMNOP");
    Bytes plain = Bytes("xx") + pre + blocks::p32(3) + Bytes(20, '\0') + g1 + "q" + pre + blocks::p32(4) + "tail";
    addclip::Ids ids(plain);
    const Bytes more = g2 + addclip::NEW_ID + blocks::p32(7) + blocks::p32(70);
    // Values are at least 8 bytes long, the width of the runs the index looks up; a longer value
    // needs its remaining bytes compared as well.
    const std::vector<std::pair<Bytes, bool>> before = {
        {g1, true},
        {g1.substr(3, 9), true},               // inside a value
        {Bytes(8, '\0'), true},                // the run of zeros
        {Bytes(8, '\0') + "0123", true},        // across two runs of the bytes
        {g1.substr(0, 8) + "XXXX", false},     // the first 8 bytes there, the rest not
        {Bytes("tail0000"), false},            // past the end
        {g2, false},
        {Bytes(9, '\0') + "1", false},
    };
    for (const auto& [v, in] : before) {
        EXPECT_EQ(ids.occurs(plain, v), in) << common::hex(v);
        // Checks the table itself against a plain search, so an answer written wrongly here cannot
        // pass as a fault of the index.
        EXPECT_EQ(plain.find(v) != Bytes::npos, in) << common::hex(v);
    }
    const auto nine = ids.used(9);
    EXPECT_EQ(*nine, addclip::used_bs(plain, 9));
    // The highest B of a family, of any A, or the B asked with.
    EXPECT_EQ(ids.highest(1), 4u);
    EXPECT_EQ(ids.highest(5), 5u);
    EXPECT_EQ(ids.highest(0x10000), 0x10000u);
    // An A that does not occur gives an empty set, not a null pointer, so callers may look into it
    // without a test.
    EXPECT_TRUE(ids.used(7)->empty());

    // The bytes are appended first and the index is then given just the new part. Both steps
    // belong together, because occurs() is handed the whole string along with the index.
    plain += more;
    ids.add(more);
    EXPECT_TRUE(ids.occurs(plain, g2));
    EXPECT_TRUE(ids.occurs(plain, g2.substr(8)));
    EXPECT_EQ(*ids.used(7), addclip::used_bs(plain, 7));
    EXPECT_EQ(ids.highest(0), 70u);
    // Only the save ids of bytes added so: their 8-byte runs are not looked for.
    const Bytes saves = Bytes("zzzzzzzzz") + pre + blocks::p32(5);
    ids.add(saves, true);
    EXPECT_EQ(*ids.used(9), (std::unordered_set<std::uint32_t>{3, 4, 5}));
    // A set handed out stays as it was read.
    EXPECT_EQ(*nine, (std::unordered_set<std::uint32_t>{3, 4}));

    // The first free B, asked again and again as the walk's run grows; past the last B, 2^32.
    const std::vector<std::tuple<std::uint32_t, std::uint64_t, std::uint64_t>> free = {
        {9, 3, 6}, {9, 4, 6}, {9, 1, 1}, {9, 6, 6}, {9, 5, 6}, {8, 5, 5}, {7, 70, 71}, {7, 69, 69},
    };
    for (const auto& [a, from, first] : free) EXPECT_EQ(ids.free_from(a, from), first) << a << " " << from;
    // Taking 6 after it was given as the answer must move the answer on to 7; a remembered result
    // may not be returned unchecked.
    ids.add(pre + blocks::p32(6), true);
    EXPECT_EQ(ids.free_from(9, 3), 7u);
    EXPECT_EQ(ids.free_from(9, 4), 7u);
    // Walks from two places, one after the other, as an import and its parts ask.
    ids.add(pre + blocks::p32(7) + pre + blocks::p32(8) + pre + blocks::p32(9) + pre + blocks::p32(11), true);
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> turns = {{3, 10}, {11, 12}, {3, 10}, {10, 10}, {11, 12}, {2, 2}};
    for (const auto& [from, first] : turns) EXPECT_EQ(ids.free_from(9, from), first) << from;
    // Filling the gap joins both runs into 3 to 11, and from either start the first free B is now
    // 12.
    ids.add(pre + blocks::p32(10), true);
    EXPECT_EQ(ids.free_from(9, 3), 12u);
    EXPECT_EQ(ids.free_from(9, 10), 12u);
    ids.add(pre + blocks::p32(0xffffffff), true);
    // The answer is one past the largest 32-bit value, so free_from returns 64 bits and the caller
    // can tell "none left" from B = 0.
    EXPECT_EQ(ids.free_from(9, 0xffffffff), 0x100000000u);
}

// ---- block templates ---------------------------------------------------------------------------------

struct Item {
    // The strings here own the data that views points into. Copying an Item would leave the copy's
    // views on the first one's strings, so build each in place.
    std::string digest;
    std::vector<std::string> text;
    std::vector<std::string_view> views;
    templatelib::TemplateItem item{};
    Item(int ctype, const Bytes& bytes, std::size_t size, std::size_t pieces = 1) {
        // n goes in as the room available and comes back as the length used, hence the resize
        // below.
        uLongf n = compressBound(bytes.size());
        Bytes z(n, '\0');
        compress2(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 9);
        z.resize(n);
        const std::string b64 = common::base64_encode(z);
        // Rounds up, so 40 characters in 3 pieces give a step of 14 and pieces of 14, 14 and 12. A
        // piece can end inside a base64 group of four, so the reader has to join them before
        // decoding.
        const std::size_t step = (b64.size() + pieces - 1) / pieces;
        for (std::size_t o = 0; o < b64.size(); o += step) text.push_back(b64.substr(o, step));
        // The views are taken in a second loop, once text has stopped growing: a push_back can
        // move the strings and leave earlier views pointing at freed memory.
        for (const auto& t : text) views.emplace_back(t);
        digest = common::sha256_hex(bytes);
        item = templatelib::TemplateItem{ctype, size, digest, views};
    }
};

// A 0x1050 block with one 0x104f inside. A block is 0x5a, a 2-byte type, a 4-byte size and then
// the bytes that size counts, the 2-byte content type first. Inner: 2 + 35 = 37. Outer: 2 + (7 +
// 37) + 3 = 49, and with its own 7 bytes of header 56 in all.
Bytes lane_row() {
    Bytes ref = Bytes(15, '\0') + '\x03' + Bytes(19, '\0');
    return "\x5a" + le(3, 2) + le(49, 4) + le(0x1050, 2) + "\x5a" + le(1, 2) + le(37, 4) + le(0x104f, 2) + ref +
           Bytes("\x00\x01\x01", 3);
}

TEST(AddclipTemplate, DecodesAndChecks) {
    const Bytes bytes = lane_row();
    ASSERT_EQ(bytes.size(), 56u);
    const Item one(0x1050, bytes, 56), three(0x1050, bytes, 56, 3);
    ASSERT_EQ(three.text.size(), 3u);
    auto a = addclip::template_(one.item, "0x1050");
    auto b = addclip::template_(three.item, "0x1050");
    EXPECT_EQ(templatelib::emit(*a), bytes);
    EXPECT_EQ(templatelib::emit(*b), bytes);
    // -1 marks a block that has no place in a file, as for the ones mkblock makes.
    EXPECT_EQ(a->pos, -1);
    EXPECT_EQ(a->stored_size, 49u);
    // Each call gives a block of its own.
    auto c = addclip::template_(one.item, "0x1050");
    // Emptying this block must leave both the earlier one and later calls untouched, so a shared
    // decoded block would fail here.
    c->edit().clear();
    EXPECT_EQ(templatelib::emit(*a), bytes);
    EXPECT_EQ(templatelib::emit(*addclip::template_(one.item, "0x1050")), bytes);

    const Item big(0x1050, bytes, 57);
    EXPECT_EQ(refusal([&] { addclip::template_(big.item, "0x1050"); }), "the template's 0x1050 is damaged");
    Bytes changed = bytes;
    // Byte 20 lies inside the inner block's 35 bytes, which start at 18, so the size and the
    // structure stay right and the digest is what catches the change.
    changed[20] = 'x';
    Item wrong(0x1050, changed, 56);
    wrong.digest = one.digest;
    wrong.item.digest = wrong.digest;
    EXPECT_EQ(refusal([&] { addclip::template_(wrong.item, "0x1050"); }), "the template's 0x1050 is damaged");
    // Size and digest both match here; the content type stated for the item does not. That gives
    // the parse refusal, and it names the item's own type, not the label passed in.
    const Item other(0x1051, bytes, 56);
    EXPECT_EQ(refusal([&] { addclip::template_(other.item, "0x1050"); }), "the template's 0x1051 does not parse as one block");
}

// The stored size counts the 2-byte content type and the parts, not the block's own 7 bytes of
// header: 2 when empty, 2 + 10 = 12 with a raw run. For the nested one the inner block takes 7 + 2
// + 3 = 12, so the outer is 2 + 4 + 12 = 18.
TEST(AddclipTemplate, Mkblock) {
    EXPECT_EQ(addclip::mkblock(1, 0x0f3c, {})->stored_size, 2u);
    ptxtree::Parts one;
    one.push_back(ptxtree::make_raw(-1, Bytes(10, 'r')));
    EXPECT_EQ(addclip::mkblock(1, 0x0f3c, std::move(one))->stored_size, 12u);
    ptxtree::Parts inner;
    inner.push_back(ptxtree::make_raw(-1, Bytes(3, 'r')));
    ptxtree::Parts two;
    two.push_back(ptxtree::make_raw(-1, Bytes(4, 'r')));
    two.emplace_back(addclip::mkblock(2, 0x1234, std::move(inner)));
    auto b = addclip::mkblock(1, 0x0f3c, std::move(two));
    EXPECT_EQ(b->stored_size, 18u);
    EXPECT_EQ(b->pos, -1);
    EXPECT_EQ(b->btype, 1);
}

// A lane's 0x1050 row: its one 0x104f; none for a row of another list; a refusal for any other shape.
TEST(AddclipSess, LaneRowRef) {
    // Builds a 0x1050 with the wanted number of 0x104f blocks and a closing run; an empty end
    // leaves the run out altogether.
    auto row = [](int refs, const Bytes& end) {
        ptxtree::Parts parts;
        for (int i = 0; i < refs; ++i) parts.emplace_back(addclip::mkblock(1, 0x104f, {}));
        if (!end.empty()) parts.push_back(ptxtree::make_raw(-1, end));
        return addclip::mkblock(1, 0x1050, std::move(parts));
    };
    const addclip::Lane lane{nullptr, "Audio 1", 1}, other{nullptr, "?", 1};
    const auto plain = row(1, Bytes("\x00\x01\x01", 3));
    // The pointer returned is the row's own child, not a copy, so it lives no longer than the row
    // does.
    EXPECT_EQ(addclip::lane_row_ref(lane, plain.get()), plain->parts[0].block());
    // The same well-formed row gives null for a lane named "?". In the next line it is the row
    // that differs, its run starting with 1 instead of 0. Null means "not this lane's row", which
    // is an answer and not an error.
    EXPECT_EQ(addclip::lane_row_ref(other, plain.get()), nullptr);
    EXPECT_EQ(addclip::lane_row_ref(lane, row(1, Bytes("\x01\x01\x01", 3)).get()), nullptr);
    // Too few references, too many, a run of 2 bytes and no run at all. These are refused rather
    // than answered with null, so a damaged row cannot pass for another list's.
    const std::vector<std::pair<int, Bytes>> bad = {{0, Bytes(3, '\0')}, {2, Bytes(3, '\0')}, {1, Bytes(2, '\0')}, {1, Bytes()}};
    for (const auto& [refs, end] : bad) {
        const auto r = row(refs, end);
        EXPECT_EQ(refusal([&] { addclip::lane_row_ref(lane, r.get()); }), "a 0x1050 is not one 0x104f and a 3-byte run")
            << refs << " refs, a run of " << end.size();
    }
}

}  // namespace
