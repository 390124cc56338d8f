// iZotope Vinyl's state translator and its scoring command.
#include "sorvant/plugins/makers/vinyl.hpp"

#include <stdexcept>

#include "common/files.hpp"
#include "common/text.hpp"
#include "sorvant/plugins/corpus.hpp"

namespace vinyl {

namespace {

// The length 12 is given because the text holds zero bytes, at which a plain string literal would
// end.
const Bytes CODES("iZtp\0VIN\0VIN", 12);
constexpr std::size_t HEAD = 64;

}  // namespace

Bytes doc_of(BytesView chunk) {
    if (chunk.size() < 16) throw std::invalid_argument("REAPER's state is shorter than its head");
    // Held in 64 bits so that 16 + 2 * n cannot wrap. The size test stands before the reads at 8 +
    // n and 12 + n and keeps them inside the chunk. With n = 8 the chunk must be 32 bytes, its
    // second copy starting at 24.
    const std::uint64_t n = common::le32(chunk, 0);
    const bool form = common::le32(chunk, 4) == 1 && chunk.size() == 16 + 2 * n &&
                      common::le32(chunk, 8 + n) == n && common::le32(chunk, 12 + n) == 0 &&
                      chunk.substr(8, n) == chunk.substr(16 + n);
    if (!form) throw std::invalid_argument("REAPER's state is not n, 1, a document, n, 0 and the same document");
    return Bytes(chunk.substr(8, n));
}

Bytes vin_state(BytesView chunk, BytesView teacher_state) {
    const Bytes doc = doc_of(chunk);
    const BytesView t = teacher_state;
    // The smallest teacher is 68 bytes, a head and four zeros around an empty document. This test
    // comes first because the two cuts after it rely on that size.
    if (t.size() < HEAD + 4 || t.substr(16, 12) != CODES || t.substr(t.size() - 4) != BytesView("\0\0\0\0", 4))
        throw std::invalid_argument("the teacher's state does not begin and end as Vinyl's does");
    const std::uint64_t own = t.size() - 12;
    if (common::le32(t, 4) != own || common::be32(t, 8) != own)
        throw std::invalid_argument("the teacher's two lengths are not its own less 12");
    if (doc.size() + 56 > 0xffffffffULL) throw std::invalid_argument("REAPER's state is too long for Vinyl's");
    // 56 is the 64-byte head and the 4 closing zeros less the 12 bytes the length words leave out.
    // A document of 1000 bytes gives 1056 in a state of 1068.
    const auto len = static_cast<std::uint32_t>(doc.size() + 56);
    Bytes out(t.substr(0, HEAD));
    common::set_le32(out, 4, len);
    Bytes be;
    common::put_be32(be, len);
    out.replace(8, 4, be);
    out += doc;
    out.append(4, '\0');
    return out;
}

int main(const std::vector<std::string>& args, std::ostream& out) {
    if (args.size() < 2) throw std::invalid_argument("usage: vinyl CORPUS_DIR");
    std::vector<std::pair<Bytes, Bytes>> pairs;  // chunk, state
    for (const auto& p : corpus::chunks(args[1], SIG)) {
        Bytes chunk = common::read_file(p);
        // The corpus cuts the block's four closing zero bytes; the state gets them back.
        pairs.emplace_back(std::move(chunk), corpus::state_of(p) + Bytes(4, '\0'));
    }
    long own = 0, cross = 0;
    for (const auto& [ch, st] : pairs)
        if (vin_state(ch, st) == st) ++own;
    // Pairs match across only where their heads agree outside the length words. A malformed
    // teacher throws and ends the command instead of counting as a miss.
    for (std::size_t i = 0; i < pairs.size(); ++i)
        for (std::size_t j = 0; j < pairs.size(); ++j)
            if (i != j && vin_state(pairs[i].first, pairs[j].second) == pairs[i].second) ++cross;
    const long n = static_cast<long>(pairs.size());
    out << common::cfmt("%ld pairs: own teacher %ld; every other pair as teacher %ld of %ld\n", n, own, cross,
                        n * (n - 1));
    return 0;
}

}  // namespace vinyl
