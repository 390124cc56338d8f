/*
 * Computes SHA-256 digests as hex text from memory, streams and files. sha256_file_hex opens a
 * file and leaves the reading to sha256_stream_hex, which starts at the stream's current position
 * and does not close it. sha256_of_file instead lets FileOps push the bytes into a HashSink.
 * Failure gives an empty string.
 */
#include "app/state/sha256.hpp"

#include <memory>

#include "common/bytes.hpp"
#include "common/digest.hpp"

namespace zud {

std::string to_hex(const std::string& bytes) { return common::hex(bytes); }

std::string sha256_hex(const std::string& data) { return common::sha256_hex(data); }

std::string sha256_stream_hex(std::FILE* stream) {
    if (!stream) return "";
    Sha256 sha;
    constexpr std::size_t piece = 65536;
    const auto buf = std::make_unique<char[]>(piece);
    for (;;) {
        const std::size_t n = std::fread(buf.get(), 1, piece, stream);
        if (n == 0) break;
        sha.update(buf.get(), n);
    }
    // fread returns 0 at the end and on an error alike; without this check a broken read would
    // yield the digest of the first part.
    if (std::ferror(stream)) return "";
    return to_hex(sha.digest());
}

std::string sha256_file_hex(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return "";
    std::string hex = sha256_stream_hex(f);
    std::fclose(f);
    return hex;
}

}  // namespace zud

namespace duzeza {

std::string sha256_of_file(FileOps& ops, const std::string& path) {
    HashSink sink;
    if (!ops.read_file(path, sink)) return "";
    return zud::to_hex(sink.sha.digest());
}

}  // namespace duzeza
