/*
 * Lists the chunks of a WAV or AIFF file by hopping from head to head through a read callback, so
 * sample data is never loaded. The first 12 bytes settle the form, and the form settles the byte
 * order of the sizes. AudioFile ties that walk to an open descriptor, and header_frames works out
 * a length from the chunks it lists.
 */
#include "common/audiochunks.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "common/files.hpp"

namespace common {

// The pointer goes into the chunks vector, so it holds only while that vector lives unchanged.
const AudioChunk* AudioChunks::first(std::string_view id) const {
    for (const AudioChunk& c : chunks)
        if (c.id == id) return &c;
    return nullptr;
}

const AudioChunk* AudioChunks::last(std::string_view id) const {
    for (auto c = chunks.rbegin(); c != chunks.rend(); ++c)
        if (c->id == id) return &*c;
    return nullptr;
}

namespace {

AudioForm form_of(BytesView head) {
    if (head.size() < 12) return AudioForm::other;
    const BytesView kind = head.substr(0, 4), form = head.substr(8, 4);
    if (form == "WAVE") return kind == "RIFF" ? AudioForm::riff : kind == "RF64" ? AudioForm::rf64 : AudioForm::other;
    if (kind == "FORM") return form == "AIFF" ? AudioForm::aiff : form == "AIFC" ? AudioForm::aifc : AudioForm::other;
    return AudioForm::other;
}

}  // namespace

AudioChunks audio_chunks(const ReadAt& read, std::uint64_t size) {
    AudioChunks out;
    out.file_size = size;
    out.form = form_of(read(0, 12));
    if (out.form == AudioForm::other) return out;
    const bool big = out.aiff();
    std::uint64_t ds64_data = 0;
    // p <= size is tested first because size - p is unsigned and would wrap.
    for (std::uint64_t p = 12; p <= size && size - p >= 8;) {
        const Bytes h = read(p, 8);
        if (h.size() < 8) break;
        AudioChunk c{h.substr(0, 4), p, big ? be32(h, 4) : le32(h, 4)};
        const std::uint64_t room = size - c.body();
        if (out.form == AudioForm::rf64 && c.id == "ds64" && c.size >= 16) {
            if (const Bytes d = read(c.body() + 8, 8); d.size() == 8) ds64_data = le64(d, 0);
        } else if (out.form == AudioForm::rf64 && c.id == "data" && c.size == 0xFFFFFFFF) {
            c.size = ds64_data;
        } else if (big && c.id == "COMM" && c.size > room) {
            // With the damaged size the walk would stop here and lose the chunks that follow.
            c.size = 18;
        }
        out.chunks.push_back(c);
        // The chunk is already listed, with its stated size, when an overrun ends the walk.
        // Stopping here also keeps the next sum from overflowing.
        if (c.size >= room) break;
        // A 3-byte body at offset 12 puts the next head at 12 + 8 + 3 + 1 = 24.
        p = c.body() + c.size + (c.size & 1);
    }
    return out;
}

AudioFile::AudioFile(const std::string& path) : path_(path), fd_(path_), reads_(fd_.fd, path_) {
    struct stat st {};
    if (::fstat(fd_.fd, &st) != 0) throw std::system_error(errno, std::generic_category(), "cannot read " + path_);
    chunks_ = audio_chunks([&](std::uint64_t at, std::size_t n) { return reads_.at(at, n); }, static_cast<std::uint64_t>(st.st_size));
}

Bytes AudioFile::body(const AudioChunk& c, std::size_t n) const { return reads_.at(c.body(), n); }

// The try covers the whole body, so a failed open in the constructor also gives -1.
std::int64_t header_frames(const std::string& path) try {
    const AudioFile f(path);
    const AudioChunks& walked = f.chunks();
    if (walked.wave()) {
        std::uint64_t align = 0;
        for (const AudioChunk& c : walked.chunks) {
            // 400 data bytes at an align of 4 give 100 frames. align is still 0 when no usable
            // "fmt " came first.
            if (c.id == "data") return align == 0 ? -1 : static_cast<std::int64_t>(c.size / align);
            if (c.id != "fmt " || c.size < 16) continue;
            const Bytes fmt = f.body(c, 16);
            if (fmt.size() < 16) return -1;
            align = le16(fmt, 12);
        }
    } else if (walked.aiff()) {
        for (const AudioChunk& c : walked.chunks) {
            if (c.id != "COMM" || c.size < 6) continue;
            const Bytes comm = f.body(c, 6);
            // The count follows a 2-byte field. It is widened from unsigned, so counts above 2^31
            // stay positive.
            return comm.size() < 6 ? -1 : static_cast<std::int64_t>(be32(comm, 2));
        }
    }
    return -1;
} catch (const std::system_error&) {
    return -1;
}

}  // namespace common
