/*
 * Builds small audio files as byte strings, piece by piece, and checks what the walk and the frame
 * count make of them. The first test walks the bytes in memory and compares the form and a
 * one-line listing of chunks. The second writes each file to a temporary folder, because
 * header_frames takes a path. Both run through a table of named cases, damaged and cut files among
 * them.
 */
#include "common/audiochunks.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "common/testing/wav_testing.hpp"

namespace {

namespace fs = std::filesystem;
using common::AudioForm;
using common::Bytes;

// v as n bytes, lowest first, or highest first where big.
Bytes num(std::uint64_t v, int n, bool big = false) {
    Bytes b(static_cast<std::size_t>(n), '\0');
    // k counts from the lowest byte: 0x0102 in two bytes becomes 02 01, or 01 02 where big.
    for (int k = 0; k < n; ++k) b[static_cast<std::size_t>(big ? n - 1 - k : k)] = static_cast<char>(v >> (8 * k));
    return b;
}
Bytes le(std::uint32_t v) { return num(v, 4); }
Bytes be(std::uint32_t v) { return num(v, 4, true); }
Bytes le16(std::uint16_t v) { return num(v, 2); }

common::AudioChunks walk(const Bytes& file) {
    // Stands in for a file: a read near the end comes back short, and one at or past the end is
    // empty, where substr could throw.
    return common::audio_chunks([&](std::uint64_t at, std::size_t n) { return at < file.size() ? file.substr(at, n) : Bytes(); },
                                file.size());
}

// "id@at+size" of each chunk, for comparing walks at a glance.
std::string listed(const common::AudioChunks& c) {
    std::string out;
    for (const auto& k : c.chunks)
        out += (out.empty() ? "" : " ") + k.id + "@" + std::to_string(k.at) + "+" + std::to_string(k.size);
    return out;
}

Bytes fmt16(std::uint16_t channels, std::uint16_t bits) {
    // 2 channels of 16 bits give 4 bytes a frame. This is the value header_frames divides by,
    // found at offset 12 of the body.
    const auto align = static_cast<std::uint16_t>(channels * bits / 8);
    return "fmt " + le(16) + le16(1) + le16(channels) + le(48000) + le(48000u * align) + le16(align) + le16(bits);
}
Bytes ds64(std::uint64_t data) {
    // The 28 bytes are one 64-bit value, the data size as low and high halves, then 12 zero bytes.
    // The walk takes only the data size.
    return "ds64" + le(28) + le(0) + le(0) + le(static_cast<std::uint32_t>(data)) + le(static_cast<std::uint32_t>(data >> 32)) +
           le(0) + le(0) + le(0);
}
Bytes comm(std::uint32_t stated, std::uint32_t frames) {
    // The body is 18 bytes whatever size is stated, so a case can claim a false one. Literals
    // holding a zero byte need an explicit length, or they would end at it.
    return "COMM" + be(stated) + Bytes("\0\1", 2) + be(frames) + Bytes("\0\x10", 2) + Bytes("\x40\x0e\xbb\x80", 4) + Bytes(6, '\0');
}

TEST(AudioChunks, WalksEachFormByItsRules) {
    struct Case {
        const char* what;
        Bytes file;
        AudioForm form;
        std::string chunks;
    };
    // After the 12-byte form header, "fmt " takes 8 + 16 bytes, so "data" lands at 36.
    const Bytes pcm = fmt16(2, 16) + "data" + le(8) + Bytes(8, '\0');
    // The form header's own size is mostly left 0, since the walk never reads it. Expected offsets
    // add up head, body and padding: in the RF64 case ds64 at 12 takes 8 + 28, so "fmt " is at 48,
    // and 24 bytes on "data" is at 72.
    const Case cases[] = {
        {"a RIFF WAVE", "RIFF" + le(0) + "WAVE" + pcm, AudioForm::riff, "fmt @12+16 data@36+8"},
        {"an odd chunk is padded", "RIFF" + le(0) + "WAVE" + "LIST" + le(3) + "abc" + Bytes(1, '\0') + pcm, AudioForm::riff,
         "LIST@12+3 fmt @24+16 data@48+8"},
        // The data chunk's size in an RF64 file is the ds64 chunk's; without one, nothing.
        {"an RF64 with its sizes in ds64", "RF64" + le(0xFFFFFFFF) + "WAVE" + ds64(8) + fmt16(2, 16) + "data" + le(0xFFFFFFFF) + Bytes(8, '\0'),
         AudioForm::rf64, "ds64@12+28 fmt @48+16 data@72+8"},
        {"an RF64 without ds64", "RF64" + le(0) + "WAVE" + fmt16(2, 16) + "data" + le(0xFFFFFFFF), AudioForm::rf64,
         "fmt @12+16 data@36+0"},
        {"a RIFF data of 0xFFFFFFFF is that size", "RIFF" + le(0) + "WAVE" + ds64(8) + "data" + le(0xFFFFFFFF), AudioForm::riff,
         "ds64@12+28 data@48+4294967295"},
        // A COMM whose size runs past the end holds its 18 common bytes; the SSND after it is read.
        {"an AIFF with a damaged COMM size", "FORM" + le(0) + "AIFF" + comm(0x7fffffff, 5) + "SSND" + be(8) + Bytes(8, '\0'),
         AudioForm::aiff, "COMM@12+18 SSND@38+8"},
        {"an AIFF-C", "FORM" + le(0) + "AIFC" + comm(18, 5), AudioForm::aifc, "COMM@12+18"},
        {"a head cut by the end is not a chunk", "RIFF" + le(0) + "WAVE" + pcm + "LIS", AudioForm::riff, "fmt @12+16 data@36+8"},
        {"a size past the end ends the walk", "RIFF" + le(0) + "WAVE" + "data" + le(1000) + Bytes(8, '\0') + "LIST" + le(0),
         AudioForm::riff, "data@12+1000"},
        {"another RIFF form", "RIFF" + le(0) + "AVI " + pcm, AudioForm::other, ""},
        {"fewer than 12 bytes", Bytes("RIFF\0\0\0\0WAV", 11), AudioForm::other, ""},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message; EXPECT lets the remaining cases run after one
        // fails.
        SCOPED_TRACE(c.what);
        const common::AudioChunks got = walk(c.file);
        EXPECT_EQ(got.form, c.form);
        EXPECT_EQ(listed(got), c.chunks);
    }
}

TEST(AudioChunks, HeaderFramesOfEachForm) {
    // The process id keeps test runs at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("audiochunks-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string file = (dir / "a").string();
    struct Case {
        const char* what;
        Bytes file;
        std::int64_t frames;
    };
    // A "fmt " after the data, or one too short, leaves the align at 0 and gives -1. The cut AIFF
    // keeps 12 bytes of its COMM, 8 of head and 4 of body, fewer than the 6 the count needs.
    const Case cases[] = {
        {"a 16-bit stereo WAV of 400 data bytes", "RIFF" + le(0) + "WAVE" + fmt16(2, 16) + "data" + le(400) + Bytes(400, '\0'), 100},
        {"an RF64 measured from its ds64", wav_testing::rf64_file(2, 48000, 24, 1600), 1600},
        {"a data chunk before its fmt", "RIFF" + le(0) + "WAVE" + "data" + le(400) + Bytes(400, '\0') + fmt16(2, 16), -1},
        {"a fmt of fewer than 16 bytes", "RIFF" + le(0) + "WAVE" + "fmt " + le(14) + Bytes(14, '\0') + "data" + le(4), -1},
        {"an AIFF's count above 2^31", "FORM" + le(0) + "AIFF" + comm(18, 0x80000001u), 0x80000001LL},
        {"an AIFF-C", "FORM" + le(0) + "AIFC" + comm(18, 44100), 44100},
        {"an AIFF cut inside its COMM", "FORM" + le(0) + "AIFF" + comm(18, 44100).substr(0, 12), -1},
        {"no WAV nor AIFF", "OggS" + Bytes(40, '\0'), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one path, so each file is measured before the next is written.
        common::write_file(file, c.file);
        EXPECT_EQ(common::header_frames(file), c.frames);
    }
    EXPECT_EQ(common::header_frames((dir / "none").string()), -1);
    // A directory must give -1 too, not an exception.
    EXPECT_EQ(common::header_frames(dir.string()), -1);
    fs::remove_all(dir);
}

}  // namespace
