#pragma once
// SHA-256 digests of bytes, streams and files, in lower-case hex.
#include <cstdio>
#include <string>

#include "app/state/duzeza_files.hpp"
#include "common/sha256_stream.hpp"

namespace zud {

// One digest in progress: update() with pieces, digest() for the 32 raw bytes.
using Sha256 = common::Sha256Stream;

std::string to_hex(const std::string& bytes);
std::string sha256_hex(const std::string& data);
// The digest of everything left in an open stream; empty on a null stream or a read error.
std::string sha256_stream_hex(std::FILE* stream);
// The digest of a file; empty when it cannot be opened or read.
std::string sha256_file_hex(const char* path);

}  // namespace zud

namespace duzeza {

// A byte sink that feeds a digest.
class HashSink : public ByteSink {
public:
    void write(const void* data, std::size_t n) override { sha.update(data, n); }
    zud::Sha256 sha;
};

// The hex digest of a file read through the file operations; empty when it cannot be read.
std::string sha256_of_file(FileOps& ops, const std::string& path);

}  // namespace duzeza
