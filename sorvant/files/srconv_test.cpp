/*
 * Exercises the audio reader, writer, rate converter and loop and reverse renders on small files
 * built byte by byte in a temporary folder, then runs the sorvant program itself on a project with
 * two sample rates. Expected values come from hand-computed sample codes and header offsets, or
 * from a second path to the same result, such as one whole-signal conversion compared with the
 * block-by-block one. Errors are turned into prefixed strings so that one table can hold both
 * readable and refused files. Tests that need libsoxr skip themselves when it is not loaded, and
 * the last test covers both situations.
 */
#include "sorvant/files/srconv.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <system_error>
#include <tuple>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/bytes.hpp"
#include "common/files.hpp"
#include "common/testing/wav_testing.hpp"
#include "sorvant/testing/wav_testing.hpp"

namespace {

namespace fs = std::filesystem;
using addclip_testing::be;
using addclip_testing::chunk;
using addclip_testing::comm;
using addclip_testing::form;
using addclip_testing::le;
using addclip_testing::riff;
using common::Bytes;
using srconv::Kind;
using srconv::Samples;

// An AIFF kind has code 0 because Kind compares every field: an AIFF read back with any other code
// would not equal A16 or A24.
const Kind W16{true, 1, 16}, W24{true, 1, 24}, WF{true, 3, 32}, A16{false, 0, 16}, A24{false, 0, 24};

// A scratch folder that lives as long as the object. The name depends on the process id alone, so
// two Dir objects alive at once in one process would share a folder, and the first destroyed would
// remove the other's files.
struct Dir {
    fs::path p;
    Dir() : p(fs::temp_directory_path() / ("srconv_test_" + std::to_string(::getpid()))) { fs::create_directories(p); }
    ~Dir() { fs::remove_all(p); }
    // Since / binds tighter than +, an expression such as "text" + d / "name" + "text" joins the
    // path first and then the strings around it.
    std::string operator/(const std::string& f) const { return (p / f).string(); }
};

// Builds the body of a "fmt " chunk: 16 bytes as it stands, or 40 when sub is given, from 2 + 2 +
// 4 + 2 + 14 more bytes. The sub code is the first two bytes of the 16-byte format identifier; the
// 14 after it are filler, so a reader that checked them would refuse these files.
Bytes fmt(int code, int ch, int rate, int align, int bits, int sub = -1) {
    Bytes b = le(code, 2) + le(ch, 2) + le(rate, 4) + le(rate * align, 4) + le(align, 2) + le(bits, 2);
    if (sub >= 0) b += le(22, 2) + le(bits, 2) + le(3, 4) + le(sub, 2) + Bytes(14, 'x');
    return b;
}

// Returns the full path, so a file can be written and handed to the reader in one expression.
std::string put(const Dir& d, const std::string& name, const Bytes& b) {
    common::write_file(d / name, b);
    return d / name;
}

// Runs f and tells the class of its error by a prefix, with an empty string when nothing was
// thrown. The std::exception handler has to stay last: it would also take std::invalid_argument,
// and the "value: " prefix would be lost.
std::string what_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::invalid_argument& e) {
        return std::string("value: ") + e.what();
    } catch (const common::Fault& e) {
        return std::string("fault: ") + e.what();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "";
}

TEST(SrconvRead, DecodesSampleCodes) {
    // Integer codes are divided by 2^(bits-1), so the range is lopsided: 0x8000 gives exactly
    // -1.0, while 0x7fff gives 32767 / 32768 = 0.999969482421875. These quotients are exact in a
    // double, which is why the comparison needs no tolerance.
    struct Case {
        Bytes bytes;
        int bits;
        bool big;
        double want;
    } cases[] = {
        {Bytes("\x00\x80", 2), 16, false, -1.0},
        {Bytes("\xff\x7f", 2), 16, false, 0.999969482421875},
        {Bytes("\x00\x00\x80", 3), 24, false, -1.0},
        {Bytes("\xff\xff\x7f", 3), 24, false, 8388607 / 8388608.0},
        {Bytes("\x80\x00\x00", 3), 24, true, -1.0},
        {Bytes("\x80\x00", 2), 16, true, -1.0},
    };
    for (const auto& c : cases) {
        const auto v = srconv::from_int(c.bytes, c.bits, c.big);
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(v[0], c.want);
    }
    // The byte count has to be a multiple of the sample width: three bytes are one and a half
    // 16-bit samples, and two bytes are less than one 24-bit sample.
    EXPECT_THROW(srconv::from_int(Bytes("abc", 3), 16, false), std::invalid_argument);
    EXPECT_THROW(srconv::from_int(Bytes("ab", 2), 24, false), std::invalid_argument);
}

TEST(SrconvRead, WavChunkWalk) {
    Dir d;
    const Bytes f16 = fmt(1, 2, 44100, 4, 16);
    // Two stereo frames of four bytes each: (-32768, 32767) and (1, 2).
    const Bytes frames = le(0x8000, 2) + le(0x7fff, 2) + le(1, 2) + le(2, 2);
    // an odd chunk before "fmt ", "fmt " after "data", a second "data", a second "fmt "
    auto a = srconv::read(put(d, "a.wav", riff(chunk("junk", Bytes("abc")) + chunk("data", frames) +
                                                  chunk("data", Bytes(8, '\x7f')) + chunk("fmt ", fmt(1, 1, 8000, 2, 16)) +
                                                  chunk("fmt ", f16))));
    // The rate and channel count come from the last "fmt " chunk, not from the mono 8000 Hz one
    // before it.
    EXPECT_EQ(a.rate, 44100);
    EXPECT_EQ(a.kind, W16);
    ASSERT_EQ(a.y.channels, 2);
    ASSERT_EQ(a.y.frames(), 2u);
    // This value shows that the first "data" chunk was used. The frame count could not: the second
    // chunk's eight bytes also make two frames at four bytes each.
    EXPECT_EQ(a.y.data[0], -1.0);
    EXPECT_EQ(a.y.data[3], 2 / 32768.0);
    // a data size past the end: the bytes there, cut to whole frames
    auto b = srconv::read(put(d, "b.wav", riff(chunk("fmt ", f16) + "data" + le(1000, 4) + frames + Bytes("\x01", 1))));
    // The chunk claims 1000 bytes but nine follow: 9 / 4 gives two whole frames and the odd byte
    // is dropped.
    EXPECT_EQ(b.y.frames(), 2u);
    // no sample bytes: zero frames, the file's width
    auto c = srconv::read(put(d, "c.wav", riff(chunk("fmt ", fmt(3, 3, 48000, 12, 32)) + chunk("data", ""))));
    EXPECT_EQ(c.y.frames(), 0u);
    EXPECT_EQ(c.y.channels, 3);
    EXPECT_EQ(c.kind, WF);
    // float kept as stored
    float f = 1.5f;
    // The float's bytes are copied in the host's order, so this expects a little-endian machine,
    // as WAV stores floats that way.
    Bytes fb(4, '\0');
    std::memcpy(fb.data(), &f, 4);
    auto e = srconv::read(put(d, "e.wav", riff(chunk("fmt ", fmt(3, 1, 48000, 4, 32)) + chunk("data", fb))));
    // A float sample beyond full scale comes back as 1.5, neither clipped nor scaled.
    EXPECT_EQ(e.y.data.at(0), 1.5);
}

TEST(SrconvRead, FormsAndRefusals) {
    Dir d;
    const Bytes r44 = srconv::ext80(44100);
    // In want, an empty string means the file must be read with the given kind; a bare "value" or
    // "fault" fixes the class of error alone; anything longer is the whole message, with %
    // standing for the file's path. The 0xffffffffu rate becomes -1 as fmt's int parameter, yet
    // its four stored bytes are still all ones, which the reader takes as 4294967295.
    struct Case {
        std::string name;
        Bytes file;
        std::string want;  // "" = read
        Kind kind{};
    } cases[] = {
        {"ext24.wav", riff(chunk("fmt ", fmt(65534, 1, 44100, 3, 24, 1)) + chunk("data", Bytes(6, '\0'))), "", W24},
        {"extf.wav", riff(chunk("fmt ", fmt(65534, 1, 44100, 4, 32, 3)) + chunk("data", Bytes(8, '\0'))), "", WF},
        {"ext32i.wav", riff(chunk("fmt ", fmt(65534, 1, 44100, 4, 32, 1)) + chunk("data", "")),
         "value: %: format 1, 32 bit, 1 channel(s) is not converted"},
        {"ext24b.wav", riff(chunk("fmt ", fmt(65534, 1, 44100, 3, 24) + Bytes(8, '\0')) + chunk("data", "")),
         "value: %: format 65534, 24 bit, 1 channel(s) is not converted"},
        {"u8.wav", riff(chunk("fmt ", fmt(1, 1, 8000, 1, 8)) + chunk("data", "ab")),
         "value: %: format 1, 8 bit, 1 channel(s) is not converted"},
        {"nine.wav", riff(chunk("fmt ", fmt(1, 9, 8000, 27, 24)) + chunk("data", "")),
         "value: %: format 1, 24 bit, 9 channel(s) is not converted"},
        {"align0.wav", riff(chunk("fmt ", fmt(1, 1, 8000, 0, 16)) + chunk("data", "ab")), "fault"},
        {"nofmt.wav", riff(chunk("data", "ab")), "fault"},
        {"nodata.wav", riff(chunk("fmt ", fmt(1, 1, 8000, 2, 16))), "fault"},
        {"shortfmt.wav", riff(chunk("fmt ", Bytes(14, '\0')) + chunk("data", "")), "fault"},
        {"odd.wav", riff(chunk("fmt ", fmt(1, 2, 8000, 2, 16)) + chunk("data", "ab")), "value"},
        {"short.wav", Bytes("RIFF\0\0\0\0WAV", 11), "value: % is neither a WAV nor an AIFF"},
        // A rate field no audio file holds: damage, refused before any conversion is sized by it.
        {"seven.wav", riff(chunk("fmt ", fmt(1, 1, 7, 2, 16)) + chunk("data", "ab")),
         "value: %: its header says 7 Hz, outside the rates audio files hold (1000 to 768000 Hz): the file is damaged"},
        {"huge.wav", riff(chunk("fmt ", fmt(1, 1, 0xffffffffu, 2, 16)) + chunk("data", "ab")),
         "value: %: its header says 4294967295 Hz, outside the rates audio files hold (1000 to 768000 Hz): the file is damaged"},
        {"one.aif", form("AIFF", chunk("COMM", comm(1, 0, 16, srconv::ext80(1)), true) + chunk("SSND", be(0, 8), true)),
         "value: %: its header says 1 Hz, outside the rates audio files hold (1000 to 768000 Hz): the file is damaged"},
        // A recording cut short: the whole frames it holds, whatever COMM counts.
        {"cut.aif", form("AIFF", chunk("COMM", comm(2, 96000, 16, r44), true) + chunk("SSND", be(0, 8) + Bytes(7, '\1'), true)),
         "", A16},
        {"longcomm.aif", form("AIFF", chunk("COMM", comm(1, 1, 16, r44), true, 0xffffffff) + chunk("SSND", be(0, 8) + Bytes("\x80\0", 2), true)),
         "", A16},
        {"c.aifc", form("AIFC", chunk("COMM", comm(1, 0, 16, r44), true)), "value: % is neither a WAV nor an AIFF"},
        {"r.rf64", wav_testing::rf64_file(1, 48000, 16, 4), "value: % is neither a WAV nor an AIFF"},
        {"a24.aif", form("AIFF", chunk("COMM", comm(1, 2, 24, r44), true) +
                                     chunk("SSND", be(0, 8) + Bytes("\x80\0\0\x7f\xff\xff", 6) + "extra!", true)),
         "", A24},
        {"off4.aif", form("AIFF", chunk("COMM", comm(1, 1, 16, r44), true) +
                                      chunk("SSND", be(4, 4) + be(0, 4) + "skip" + Bytes("\x80\0", 2), true)),
         "", A16},
        {"u8.aif", form("AIFF", chunk("COMM", comm(2, 0, 8, r44), true) + chunk("SSND", be(0, 8), true)),
         "value: %: AIFF of 8 bit, 2 channel(s), rate 44100.0 is not converted"},
        {"half.aif", form("AIFF", chunk("COMM", comm(1, 0, 16, srconv::ext80(22050.5)), true) + chunk("SSND", be(0, 8), true)),
         "value: %: AIFF of 16 bit, 1 channel(s), rate 22050.5 is not converted"},
        {"nossnd.aif", form("AIFF", chunk("COMM", comm(1, 0, 16, r44), true)), "fault"},
        {"badoff.aif", form("AIFF", chunk("COMM", comm(1, 0, 16, r44), true) + chunk("SSND", be(1000, 4) + be(0, 4), true)),
         "fault"},
        {"exp.aif", form("AIFF", chunk("COMM", comm(1, 0, 16, Bytes("\x7f\xff\x80\0\0\0\0\0\0\0", 10)), true) +
                                     chunk("SSND", be(0, 8), true)),
         "fault"},
    };
    for (const auto& c : cases) {
        const std::string path = put(d, c.name, c.file);
        std::string want = c.want;
        // The path holds the process id, so it can be put into the expected message only at run
        // time.
        if (auto at = want.find('%'); at != std::string::npos) want.replace(at, 1, path);
        // Declared outside the lambda so that the kind can be checked after the call. When the
        // read throws, it keeps its defaults and is not looked at.
        srconv::Audio a;
        const std::string got = what_of([&] { a = srconv::read(path); });
        if (want.empty()) {
            EXPECT_EQ(got, "") << c.name;
            EXPECT_EQ(a.kind, c.kind) << c.name;
        } else if (want == "value" || want == "fault") {
            // Compares the leading word alone, so the wording of these errors may change without
            // breaking the table.
            EXPECT_EQ(got.substr(0, want.size()), want) << c.name << ": " << got;
        } else {
            EXPECT_EQ(got, want) << c.name;
        }
    }
    auto a = srconv::read(d / "a24.aif");
    // COMM counts two mono frames, which is 6 bytes of 24-bit samples. The chunk holds 12, and the
    // trailing "extra!" must not become two more samples.
    ASSERT_EQ(a.y.data.size(), 2u);
    EXPECT_EQ(a.y.data[0], -1.0);
    EXPECT_EQ(a.rate, 44100);
    // Seven sample bytes at four bytes a stereo frame hold one whole frame, though COMM promises
    // 96000.
    EXPECT_EQ(srconv::read(d / "cut.aif").y.frames(), 1u);
    auto o = srconv::read(d / "off4.aif");
    // The SSND offset of 4 skips the bytes "skip"; sample data starts after them with 0x8000,
    // which is -1.0.
    EXPECT_EQ(o.y.data, std::vector<double>{-1.0});
    EXPECT_THROW(srconv::read(d / "missing.wav"), std::system_error);
}

TEST(SrconvWrite, Ext80) {
    // The first two bytes are the exponent plus 16383, and the next eight the mantissa with its
    // leading 1 written out. For 44100, the highest power of two is 2^15, so the exponent is 16383
    // + 15 = 0x400e and the mantissa starts with 0xac44, which is 44100 itself. Doubling to 88200
    // changes only the exponent, to 0x400f. Zero has no leading 1 and is ten zero bytes.
    const std::pair<double, const char*> cases[] = {
        {44100, "400eac44000000000000"}, {48000, "400ebb80000000000000"}, {88200, "400fac44000000000000"},
        {96000, "400fbb80000000000000"}, {192000, "4010bb80000000000000"}, {0, "00000000000000000000"},
    };
    for (const auto& [r, hex] : cases) EXPECT_EQ(common::hex(srconv::ext80(r)), hex) << r;
}

TEST(SrconvWrite, IntegerSamples) {
    // Samples are scaled by 32768, rounded and clipped. 1.0 scales to 32768, one above the largest
    // code, and becomes 32767, stored low byte first as ff7f. Ties go to the even code: 0.5 gives
    // 0, while 1.5 and 2.5 both give 2. Rounding halves upwards would change the first and the
    // last of these.
    const std::pair<double, const char*> c16[] = {{1.0, "ff7f"}, {-1.0, "0080"}, {1.2, "ff7f"}, {-3.0, "0080"},
                                                  {0.5 / 32768, "0000"}, {1.5 / 32768, "0200"}, {2.5 / 32768, "0200"}};
    for (const auto& [v, hex] : c16) EXPECT_EQ(common::hex(srconv::to_int({v}, 16, false)), hex) << v;
    EXPECT_EQ(common::hex(srconv::to_int({-1.0, 1.0}, 24, false)), "000080ffff7f");
    // Big-endian order turns round the bytes within a sample, not the order of the samples.
    EXPECT_EQ(common::hex(srconv::to_int({-1.0, 1.0}, 24, true)), "8000007fffff");
}

TEST(SrconvWrite, FilesAndSizes) {
    Dir d;
    srconv::write(d / "e.wav", Samples{{}, 2}, 48000, W16);
    srconv::write(d / "e.aif", Samples{{}, 2}, 48000, A16);
    const Bytes ew = common::read_file(d / "e.wav"), ea = common::read_file(d / "e.aif");
    // An empty WAV is its headers: 12 bytes of RIFF, 24 of "fmt " and 8 of the "data" header. The
    // RIFF size leaves out its own first 8 bytes, hence 36.
    ASSERT_EQ(ew.size(), 44u);
    EXPECT_EQ(common::le32(ew, 4), 36u);
    EXPECT_EQ(common::le32(ew, 40), 0u);
    // An empty AIFF has 12 bytes of FORM, 26 of COMM and 16 of SSND. COMM's body starts at 20,
    // which puts the frame count at 22 and the ten-byte rate at 28. SSND's size at 42 is 8 even
    // without samples, because it counts the offset and block size fields.
    ASSERT_EQ(ea.size(), 54u);
    EXPECT_EQ(common::be32(ea, 4), 46u);
    EXPECT_EQ(common::be32(ea, 22), 0u);
    EXPECT_EQ(common::be32(ea, 42), 8u);
    EXPECT_EQ(common::hex(ea.substr(28, 10)), "400ebb80000000000000");
    // a mono 24-bit file of odd frames: a pad byte counted by RIFF and not by "data"
    srconv::write(d / "o.wav", Samples{{0.1, 0.2, 0.3}, 1}, 44100, W24);
    const Bytes ow = common::read_file(d / "o.wav");
    // Three mono frames of three bytes make 9, and chunks are padded to an even length.
    EXPECT_EQ(ow.size(), 44u + 9 + 1);
    EXPECT_EQ(common::le32(ow, 40), 9u);
    EXPECT_EQ(common::le32(ow, 4), 36u + 9 + 1);
    EXPECT_EQ(ow.back(), '\0');
    // same array, same kind: same bytes; and it reads back
    srconv::write(d / "o2.wav", Samples{{0.1, 0.2, 0.3}, 1}, 44100, W24);
    EXPECT_EQ(common::read_file(d / "o2.wav"), ow);
    const Samples s{{-1.0, 0.5, 1.5, -0.25}, 2};
    // The same extensionless name is used for each kind, so the writer has to go by the kind and
    // the reader by the file's contents.
    for (const Kind& k : {W16, W24, WF, A16, A24}) {
        const std::string p = d / "rt";
        srconv::write(p, s, 96000, k);
        auto a = srconv::read(p);
        EXPECT_EQ(a.kind, k);
        EXPECT_EQ(a.rate, 96000);
        ASSERT_EQ(a.y.data.size(), 4u);
        // -1.0 and 0.5 are exact in each of these formats, so they must return unchanged.
        EXPECT_EQ(a.y.data[0], -1.0);
        EXPECT_EQ(a.y.data[1], 0.5);
        // 1.5 survives only in the float kind; the integer kinds clip it to their largest code.
        EXPECT_EQ(a.y.data[2], k == WF ? 1.5 : (k.bits == 16 ? 32767 / 32768.0 : 8388607 / 8388608.0));
    }
    // an extensible 24-bit source is written back plain
    EXPECT_THROW(srconv::write(d / "no/such/dir.wav", s, 44100, W16), std::system_error);
}

TEST(SrconvRate, OutFrames) {
    // The result is frames * rate_out / rate_in rounded to the nearest whole number: 1000 frames
    // from 48000 to 44100 Hz give 918.75, so 919, and 7 give 6.43, so 6. A half goes up: one frame
    // at half the rate is 0.5 and still gives 1, unlike the ties-to-even rule for samples.
    const std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t> cases[] = {
        {1, 88200, 44100, 1}, {1000, 48000, 44100, 919}, {7, 48000, 44100, 6}, {0, 48000, 44100, 0},
        {100, 44100, 48000, 109}, {44100, 44100, 48000, 48000}, {12345, 48000, 48000, 12345},
    };
    for (const auto& [n, a, b, want] : cases) EXPECT_EQ(srconv::out_frames(n, a, b), want) << n << " " << a << " " << b;
    EXPECT_THROW(srconv::out_frames(10, 0, 48000), std::invalid_argument);
}

TEST(SrconvRate, LoadsByExactName) {
    Dir d;
    // a file whose name only begins with the library's name is not a candidate
    put(d, "libsoxr.so.0.bak", "not a library");
    auto none = srconv::detail::load_soxr({d.p.string()}, false);
    EXPECT_EQ(none.handle, nullptr);
    EXPECT_EQ(none.error.value_or(""), "no libsoxr module file was found");
    put(d, "libsoxr.so.0", "not a library");
    // The first folder's file has the exact name but does not load. The search must stop there
    // with its error, even though another folder and the system's copy are allowed; falling
    // through would hide a broken library.
    auto bad = srconv::detail::load_soxr({d.p.string(), "/usr/lib/x86_64-linux-gnu"}, true);
    EXPECT_EQ(bad.handle, nullptr);
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(bad.error.value_or("").rfind("OSError: ", 0), 0u);
    // The run's own load keeps a reason exactly where libsoxr is not loaded.
    EXPECT_EQ(srconv::soxr_load_error().has_value(), !srconv::available());
}

TEST(SrconvRate, ConvertsToPlannedFrames) {
    if (!srconv::available()) GTEST_SKIP() << "libsoxr not loaded: " << srconv::soxr_load_error().value_or("");
    Dir d;
    Samples x{{}, 1};
    for (int k = 0; k < 44100; ++k) x.data.push_back(k % 100 < 50 ? 0.999 : -0.999);  // overshoots when converted
    srconv::write(d / "m.wav", x, 44100, W24);
    const auto c = srconv::convert(d / "m.wav", d / "m48.wav", 48000);
    EXPECT_EQ(c.frames, 48000);
    EXPECT_EQ(c.src_rate, 44100);
    auto a = srconv::read(d / "m48.wav");
    EXPECT_EQ(a.rate, 48000);
    EXPECT_EQ(a.kind, W24);
    EXPECT_EQ(static_cast<std::int64_t>(a.y.frames()), 48000);
    // An integer file cannot hold 1.0, so the overshoot has to arrive clipped. A code that wrapped
    // round would still pass here, since it too lies within this range.
    for (double v : a.y.data) EXPECT_TRUE(v >= -1.0 && v < 1.0);
    for (auto [n, in, out] : {std::tuple{1000, 48000, 44100}, std::tuple{7, 48000, 44100}, std::tuple{333, 44100, 96000}}) {
        Samples s{std::vector<double>(2 * n, 0.1), 2};
        srconv::write(d / "s.aif", s, in, A16);
        EXPECT_EQ(srconv::convert(d / "s.aif", d / "s2.aif", out).frames, srconv::out_frames(n, in, out));
        EXPECT_EQ(srconv::read(d / "s2.aif").kind, A16);
    }
    // After the loop, s2.aif holds the last row's output, 333 frames taken to 96000 Hz: 724.9, so
    // 725. Converting it to the rate it already has must keep that count.
    const std::int64_t n96 = srconv::out_frames(333, 44100, 96000);
    EXPECT_EQ(srconv::convert(d / "s2.aif", d / "same.aif", 96000).frames, n96);
}

// A link planted at a converted copy's name, or at the name a file is written to, is replaced by
// the file written, never written through; nothing else is left beside it.
TEST(SrconvWrite, ALinkAtTheNameIsReplacedNeverWrittenThrough) {
    if (!srconv::available()) GTEST_SKIP() << "libsoxr not loaded";
    Dir d;
    srconv::write(d / "m.wav", Samples{std::vector<double>(4410, 0.25), 1}, 44100, W24);
    // The link's target lies outside the Dir, so that it does not add to the count of entries
    // below. Dir's destructor does not reach it, hence the removal at the end.
    const fs::path elsewhere = fs::temp_directory_path() / ("srconv_victim_" + std::to_string(::getpid()));
    fs::create_directories(elsewhere);
    const std::string victim = (elsewhere / "victim.txt").string();
    common::write_file(victim, "the user's text\n");
    const struct {
        const char* name;
        std::function<void(const std::string&)> writes;
    } rows[] = {
        {"a converted copy", [&](const std::string& at) { srconv::convert(d / "m.wav", at, 48000); }},
        {"a written file", [&](const std::string& at) { srconv::write(at, Samples{{0.1, 0.2}, 1}, 48000, W16); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string at = d / "r01.wav";
        // The row before leaves its file at this name, and create_symlink fails when the name is
        // taken.
        fs::remove(at);
        fs::create_symlink(victim, at);
        row.writes(at);
        EXPECT_EQ(common::read_file(victim), "the user's text\n");
        // An untouched victim is not enough: the name itself must now be a regular file, readable
        // at the new rate.
        EXPECT_FALSE(fs::is_symlink(at));
        EXPECT_EQ(srconv::read(at).rate, 48000);
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(d.p)) ++entries;
        // The source m.wav and the new r01.wav. A temporary file left behind by the write would
        // make a third.
        EXPECT_EQ(entries, 2u);
    }
    fs::remove_all(elsewhere);
}

// The channels converted each on its own, piece by piece, give libsoxr's samples of the whole
// interleaved signal in one call: long signals of several pieces, up and down.
TEST(SrconvRate, ChannelsByThemselvesMatchTheWholeConversion) {
    if (!srconv::available()) GTEST_SKIP() << "libsoxr not loaded: " << srconv::soxr_load_error().value_or("");
    // The six-channel row has a single frame, which at 96000 to 44100 Hz comes to 0.46 and rounds
    // to no output at all.
    for (auto [channels, frames, in, out] : {std::tuple{2, 200003, 44100, 48000}, std::tuple{3, 150001, 48000, 44100},
                                             std::tuple{1, 70000, 44100, 96000}, std::tuple{6, 1, 96000, 44100}}) {
        SCOPED_TRACE(channels);
        Samples x{{}, channels};
        // Each channel gets its own frequency, and odd ones the opposite sign, so channels that
        // were swapped or mixed would show in the comparison.
        for (int k = 0; k < frames; ++k)
            for (int c = 0; c < channels; ++c) x.data.push_back(0.8 * std::sin(k * (0.01 + 0.037 * c)) * (c % 2 ? -1 : 1));
        const Samples whole = srconv::detail::resample_whole(x, in, out);
        const Samples y = srconv::resample(x, in, out);
        EXPECT_EQ(y.channels, channels);
        EXPECT_EQ(static_cast<std::int64_t>(y.frames()), srconv::out_frames(frames, in, out));
        // The samples must be equal bit for bit, with no tolerance. EXPECT_TRUE on the comparison
        // prints just the two sizes when they differ.
        EXPECT_TRUE(y.data == whole.data) << y.data.size() << " " << whole.data.size();
    }
}

// A file is converted block by block, each channel with the samples the whole signal's one
// conversion gives it, rounded as the file's kind stores them: long files of several blocks
// and a file of fewer frames than a block, up and down, in each kind.
TEST(SrconvRate, FilesConvertedInBlocksHoldTheWholeConversionsSamples) {
    if (!srconv::available()) GTEST_SKIP() << "libsoxr not loaded: " << srconv::soxr_load_error().value_or("");
    Dir d;
    struct Case {
        int channels, frames, in, out;
        Kind kind;
    };
    // The rows with 5 and 0 frames cover a signal shorter than a block and an empty one; the empty
    // one must still give a valid file with no frames.
    for (const Case c : {Case{2, 200003, 44100, 48000, W24}, Case{1, 100000, 48000, 44100, W16}, Case{3, 70001, 44100, 96000, WF},
                         Case{2, 90000, 96000, 44100, A24}, Case{1, 5, 48000, 44100, A16}, Case{2, 0, 44100, 48000, W24}}) {
        SCOPED_TRACE(testing::Message() << c.channels << " x " << c.frames << " " << c.in << " to " << c.out);
        Samples x{{}, c.channels};
        for (int k = 0; k < c.frames; ++k)
            for (int ch = 0; ch < c.channels; ++ch) x.data.push_back(0.9 * std::sin(k * (0.013 + 0.029 * ch)));
        const std::string name = c.kind.wav ? "b.wav" : "b.aif";
        srconv::write(d / name, x, c.in, c.kind);
        // The reference starts from the samples read back, not from x: writing has already rounded
        // them to the file's kind, and convert sees those rounded values.
        const srconv::Audio a = srconv::read(d / name);
        Samples whole = srconv::detail::resample_whole(a.y, c.in, c.out);
        // The whole conversion's samples as the file's kind holds them.
        srconv::write(d / ("whole-" + name), whole, c.out, c.kind);
        const auto got = srconv::convert(d / name, d / ("blocks-" + name), c.out);
        EXPECT_EQ(got.frames, srconv::out_frames(c.frames, c.in, c.out));
        EXPECT_EQ(got.src_rate, c.in);
        // Comparing whole files covers the header's sizes and rate as well as the samples.
        EXPECT_TRUE(common::read_file(d / ("blocks-" + name)) == common::read_file(d / ("whole-" + name)));
    }
}

namespace {
// A figure of this process's /proc/self/status, in kilobytes.
long status_kb(const std::string& key) {
    const std::string t = common::read_file("/proc/self/status");
    // The colon keeps a longer key that begins with the same letters from matching. A key that is
    // not there gives -1, and atol skips the blanks before the number and stops at the unit after
    // it.
    const std::size_t at = t.find(key + ":");
    return at == std::string::npos ? -1 : std::atol(t.c_str() + at + key.size() + 1);
}
}  // namespace

// A conversion holds a block of the file, not the file: four minutes of mono take no more
// memory than a few blocks, where the whole signal as numbers is over 150 MB.
TEST(SrconvRate, AConversionsMemoryIsBoundedByABlock) {
    if (!srconv::available()) GTEST_SKIP() << "libsoxr not loaded: " << srconv::soxr_load_error().value_or("");
    Dir d;
    {
        // 44100 * 240 doubles take about 85 MB. The inner scope frees them before the measurement,
        // or they would count as memory held at its start.
        Samples x{std::vector<double>(44100 * 240), 1};
        for (std::size_t k = 0; k < x.data.size(); ++k) x.data[k] = 0.5 * std::sin(static_cast<double>(k) * 0.05);
        srconv::write(d / "long.wav", x, 44100, W16);
    }
    srconv::convert(d / "long.wav", d / "warm.wav", 48000);  // libsoxr's tables are made once
    fs::remove(d / "warm.wav");
    // The peak is set back to what the process holds now ("5" clears it), then read afterwards.
    if (const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC); fd >= 0) {
        (void)!::write(fd, "5", 1);
        ::close(fd);
    }
    const long before = status_kb("VmRSS"), peak_at_start = status_kb("VmHWM");
    // VmHWM is the highest resident size so far. If it still stands more than 1 MB above the
    // present size, the reset did not take, and the earlier 85 MB peak would hide what the
    // conversion adds.
    if (before < 0 || peak_at_start > before + 1024) GTEST_SKIP() << "the peak memory cannot be set back here";
    EXPECT_EQ(srconv::convert(d / "long.wav", d / "long48.wav", 48000).frames, 48000 * 240);
    // Both figures are in kilobytes, so the limit is 24 MB, far below the 85 MB that the input
    // alone would take as doubles.
    EXPECT_LT(status_kb("VmHWM") - before, 24 * 1024);
}

TEST(SrconvRender, Loops) {
    Dir d;
    Samples x{{}, 1};
    // Sample k holds the code k, so each value read back names the source frame it came from.
    for (int k = 0; k < 100; ++k) x.data.push_back(k / 32768.0);
    srconv::write(d / "x.wav", x, 48000, W16);
    // Renders a loop, checks that the returned count is the length asked for, and gives the source
    // frame index of each output frame.
    auto frames_of = [&](std::int64_t off, std::int64_t len) {
        EXPECT_EQ(srconv::loop_file(d / "x.wav", d / "l.wav", 48000, off, len), len);
        std::vector<int> v;
        for (double s : srconv::read(d / "l.wav").y.data) v.push_back(static_cast<int>(std::lround(s * 32768)));
        return v;
    };
    // From frame 90, 250 frames are the 10 left before the end, two full passes of 100 and the
    // first 40 of another.
    std::vector<int> want;
    for (int k = 90; k < 100; ++k) want.push_back(k);
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 100; ++k) want.push_back(k);
    for (int k = 0; k < 40; ++k) want.push_back(k);
    EXPECT_EQ(frames_of(90, 250), want);
    // The offset wraps round the source's 100 frames: 105 starts at 5, and -10 starts at 90. A
    // plain % in C++ would leave -10 negative.
    EXPECT_EQ(frames_of(105, 3), (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(frames_of(-10, 2), (std::vector<int>{90, 91}));
    EXPECT_EQ(frames_of(0, 100).size(), 100u);
    EXPECT_EQ(what_of([&] { srconv::loop_file(d / "x.wav", d / "z.wav", 48000, 0, 0); }).substr(0, 6), "value:");
    // A refused render must not leave an output file behind.
    EXPECT_FALSE(fs::exists(d / "z.wav"));
    srconv::write(d / "e.wav", Samples{{}, 1}, 48000, W16);
    // The empty source has no frames to repeat, and an offset cannot be wrapped by a length of
    // zero. This is a fault, where a length of zero asked for by the caller is a value error.
    EXPECT_EQ(what_of([&] { srconv::loop_file(d / "e.wav", d / "z.wav", 48000, 5, 10); }).substr(0, 6), "fault:");
    EXPECT_FALSE(fs::exists(d / "z.wav"));
}

TEST(SrconvRender, ReversesAndInverts) {
    Dir d;
    // As codes, the two stereo frames are (-32768, 16384) and (32767, 8192).
    srconv::write(d / "x.wav", Samples{{-1.0, 0.5, 32767 / 32768.0, 0.25}, 2}, 48000, W16);
    // Reversing swaps whole frames and keeps left and right in place. Inverting -32768 gives
    // 32768, which does not fit and is clipped to 32767, so inverting twice does not restore that
    // sample.
    struct Case {
        bool rev, inv;
        std::vector<int> want;
    } cases[] = {
        {true, false, {32767, 8192, -32768, 16384}},
        {false, true, {32767, -16384, -32767, -8192}},
        {true, true, {-32767, -8192, 32767, -16384}},
        {false, false, {-32768, 16384, 32767, 8192}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(srconv::reverse_file(d / "x.wav", d / "r.wav", 48000, c.rev, c.inv), 2);
        std::vector<int> v;
        for (double s : srconv::read(d / "r.wav").y.data) v.push_back(static_cast<int>(std::lround(s * 32768)));
        EXPECT_EQ(v, c.want) << c.rev << c.inv;
    }
    // An AIFF source must give an AIFF of the same width, although the other cases use WAV. 0.5
    // and -0.5 are exact in 24 bits.
    srconv::write(d / "a.aif", Samples{{0.5}, 1}, 48000, A24);
    srconv::reverse_file(d / "a.aif", d / "ra.aif", 48000, false, true);
    EXPECT_EQ(srconv::read(d / "ra.aif").kind, A24);
    EXPECT_EQ(srconv::read(d / "ra.aif").y.data, std::vector<double>{-0.5});
    // Rendering at the source's own rate works without libsoxr, as above; another rate has to be
    // refused before any file is made.
    if (!srconv::available()) {
        EXPECT_EQ(what_of([&] { srconv::reverse_file(d / "x.wav", d / "z.wav", 44100); }),
                  "value: no libsoxr to convert 48000 Hz to 44100 Hz");
        EXPECT_FALSE(fs::exists(d / "z.wav"));
    }
}

}  // namespace

namespace {

// Runs a shell command and returns what it printed. In "cd ... && program" the added redirection
// applies to the program alone, so a failing cd prints its error elsewhere. If the shell cannot be
// started the result is empty.
std::string run_out(const std::string& cmd) {
    std::string out;
    if (FILE* f = ::popen((cmd + " 2>&1").c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
        ::pclose(f);
    }
    return out;
}

TEST(SrconvProgram, FilesAtTwoRatesWithAndWithoutLibsoxr) {
    Dir d;
    srconv::write(d / "a44.wav", Samples{std::vector<double>(1000, 0.25), 1}, 44100, W24);
    srconv::write(d / "b48.wav", Samples{std::vector<double>(480, -0.25), 1}, 48000, W16);
    // %s is a plain marker that track replaces with the file name; no printf is involved.
    const std::string item = "    <ITEM\n      POSITION 0\n      LENGTH 0.01\n      <SOURCE WAVE\n        FILE \"%s\"\n      >\n    >\n";
    auto track = [&](const std::string& name, const std::string& file) {
        // Each track works on a copy, since the replacement uses up the marker.
        std::string it = item;
        it.replace(it.find("%s"), 2, file);
        return "  <TRACK\n    NAME " + name + "\n    NCHAN 2\n" + it + "  >\n";
    };
    common::write_file(d / "P.rpp", "<REAPER_PROJECT 0.1 \"7.22/linux-x86_64\" 1700000000\n  SAMPLERATE 48000 0 0\n" +
                                        track("A", "a44.wav") + track("B", "b48.wav") + ">\n");
    const std::string bin = QUORVEL_BIN;
    // Running inside the scratch folder lets the project's relative file names resolve, and puts
    // the output folder F there.
    const std::string out = run_out("cd '" + d.p.string() + "' && '" + bin + "/sorvant' P.rpp -o F");
    // The file already at the project's rate needs no conversion, so it must be there with or
    // without libsoxr. The program's output is shown if it is not.
    ASSERT_TRUE(fs::exists(d / "F/Audio Files/b48.wav")) << out;
    if (srconv::available()) {
        const auto a = srconv::read(d / "F/Audio Files/a44.wav");
        EXPECT_EQ(a.rate, 48000);
        // 1000 * 48000 / 44100 is 1088.4, so 1088 frames.
        EXPECT_EQ(static_cast<std::int64_t>(a.y.frames()), srconv::out_frames(1000, 44100, 48000));
    }

    // A program whose own folder holds a libsoxr that does not load runs without rate conversion.
    fs::create_directories(d.p / "hid/soxr");
    // Copies the program and the data files beside it, but no subfolders, so the only soxr folder
    // next to the copy is the one with the unusable library.
    for (const auto& e : fs::directory_iterator(bin))
        if (e.is_regular_file() && (e.path().filename() == "sorvant" || e.path().extension() == ".zud" ||
                                    e.path().extension() == ".tsv" || e.path().filename() == "VERSION"))
            fs::copy_file(e.path(), d.p / "hid" / e.path().filename());
    common::write_file(d / "hid/soxr/libsoxr.so.0", "not a library");
    const std::string hid = run_out("cd '" + d.p.string() + "' && SORVANT_SOXR_DEBUG=0 '" + d / "hid/sorvant" + "' P.rpp -o G");
    // The load error has to be the first thing printed and has to name the file in the program's
    // own folder, which shows that the program did not turn to a system copy.
    EXPECT_EQ(hid.rfind("srconv: libsoxr not loaded: OSError: " + d / "hid/soxr/libsoxr.so.0", 0), 0u) << hid;
    EXPECT_NE(hid.find("  convert again):\n  " + d / "a44.wav" +
                       ": it is at 44100 Hz and the project at 48000 Hz: Pro Tools would play it at the wrong speed, and "
                       "rate conversion is not written"),
              std::string::npos)
        << hid;
    // One file that cannot be converted does not stop the rest: the 48000 Hz file is still
    // written, and the 44100 Hz one is left out instead of being copied at the wrong rate.
    EXPECT_TRUE(fs::exists(d / "G/Audio Files/b48.wav"));
    EXPECT_FALSE(fs::exists(d / "G/Audio Files/a44.wav"));
}

}  // namespace
