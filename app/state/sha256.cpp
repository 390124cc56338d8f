#include "app/state/sha256.hpp"

#include "common/bytes.hpp"
#include "common/digest.hpp"

namespace zud {

std::string to_hex(const std::string& bytes) { return common::hex(bytes); }

std::string sha256_hex(const std::string& data) { return common::sha256_hex(data); }

}  // namespace zud

namespace duzeza {

std::string sha256_of_file(FileOps& ops, const std::string& path) {
    HashSink sink;
    if (!ops.read_file(path, sink)) return "";
    return zud::to_hex(sink.sha.digest());
}

}  // namespace duzeza
