#include "common/inflate.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace common {

bool inflate_zlib(BytesView input, Bytes& out, std::size_t limit) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    struct End {
        z_stream& z;
        ~End() { inflateEnd(&z); }
    } end{z};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    // Fed in pieces that fit zlib's counters.
    std::size_t fed = 0;
    Bytes inflated;
    char buf[1 << 16];
    for (;;) {
        if (z.avail_in == 0 && fed < input.size()) {
            const std::size_t n = std::min<std::size_t>(input.size() - fed, UINT_MAX);
            z.avail_in = static_cast<uInt>(n);
            fed += n;
        }
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        // A preset dictionary, a damaged stream, a failed Adler-32 check or an input that ends
        // before the stream (no progress with a whole output buffer free) refuse it.
        const int rc = inflate(&z, Z_NO_FLUSH);
        const std::size_t got = sizeof buf - z.avail_out;
        if (got > limit - inflated.size()) return false;
        inflated.append(buf, got);
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK) return false;
    }
    out += inflated;
    return true;
}

}  // namespace common
