// Softube Tube-Tech Classic Channel's state translator and its scoring command.
#include "sorvant/plugins/makers/ttcc.hpp"

#include <bit>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "common/files.hpp"
#include "common/text.hpp"
#include "sorvant/plugins/corpus.hpp"

namespace ttcc {

using common::cfmt;

namespace {

constexpr std::size_t CONTROLS = 28;
const std::string KINDS = "ddlddldldldldldddddlddllllll";
constexpr int CONTROL_11 = 11;

[[noreturn]] void bad(const std::string& why) { throw std::invalid_argument(why); }

// The caller must make sure that width bytes exist at that offset; nothing is appended.
void put_be_at(Bytes& out, std::size_t at, std::uint64_t v, int width) {
    for (int k = 0; k < width; ++k) out[at + k] = static_cast<char>((v >> (8 * (width - 1 - k))) & 0xff);
}

}  // namespace

std::vector<Entry> entries(BytesView state) {
    // The length is tested first because substr throws when its start lies past the end.
    if (state.size() < 28 + HEAD.size() || state.substr(28, HEAD.size()) != HEAD)
        bad("the state is not a Complete Controls State list");
    std::vector<Entry> got;
    // Without the four 01 bytes the walk starts at the end, finds nothing, and the count check
    // below refuses the state with 0 entries.
    const std::size_t mark = state.find(BytesView("\x01\x01\x01\x01", 4), 28);
    std::size_t q = mark == BytesView::npos ? state.size() : mark + 4;
    while (q + 2 <= state.size()) {
        const BytesView prefix = state.substr(q, 2);
        if (prefix != "d_" && prefix != "l_") break;
        // The value starts right after the first two zero bytes that follow the name. A six-letter
        // name such as d_cT01 at 68 puts its value at 76.
        const std::size_t z = state.find(BytesView("\0\0", 2), q + 2);
        if (z == BytesView::npos)
            bad(cfmt("control %zu of the list has no end to its name", got.size()));
        const std::size_t at = z + 2;
        got.push_back({static_cast<int>(got.size()), prefix[0], at});
        q = at + (prefix[0] == 'd' ? 8 : 4);
    }
    // When the last value is cut short, q lies past the end. That counts as a zero tail here so
    // that the later check can give the more exact reason.
    const bool tail_zero = q >= state.size() || state.find_first_not_of('\0', q) == BytesView::npos;
    if (got.size() != CONTROLS || !tail_zero)
        bad(cfmt("the list holds %zu entries (28 read), or something follows it", got.size()));
    // The last value ends at q, so this bound covers all the offsets returned, and tt_state relies
    // on it when it writes through them.
    if (q > state.size()) bad("the list's last value runs past the end of the state");
    std::string kinds;
    for (const auto& e : got) kinds.push_back(e.kind);
    if (kinds != KINDS)
        bad("the list's entries are not the kinds read (d d l d d l d l d l d l d l d d d d d l d d l l l l l l)");
    return got;
}

// Both forms hold the same 112 bytes of floats. Eight opening bytes give way to nine of header,
// and eight zeros are added at the end: 9 + 112 + 8 = 129.
Bytes from_vst2(BytesView chunk) {
    if (chunk.size() != 120 || chunk.substr(0, 8) != PARAMS) bad("REAPER's VST2 state is not its 28 parameters");
    Bytes out;
    common::put_le32(out, 113);
    common::put_le32(out, 1);
    out.push_back('\0');
    out.append(chunk.substr(8));
    out.append(8, '\0');
    return out;
}

std::vector<double> values(BytesView chunk) {
    // Declared outside the if because chunk is pointed at its bytes and is read until the end of
    // the method.
    Bytes vst3;
    if (chunk.substr(0, 8) == PARAMS) {
        vst3 = from_vst2(chunk);
        chunk = vst3;
    }
    if (chunk.size() != 129 || common::le32(chunk, 0) != 113 || common::le32(chunk, 4) != 1 || chunk[8] != 0)
        bad("REAPER's state is not 129 bytes beginning 113, 1, 0");
    std::vector<double> v;
    for (std::size_t k = 0; k < CONTROLS; ++k)
        v.push_back(static_cast<double>(std::bit_cast<float>(common::le32(chunk, 9 + 4 * k))));
    return v;
}

Bytes tt_state(BytesView chunk, BytesView teacher_state) {
    // The chunk is read before the teacher's list, so when both are bad the chunk's reason is the
    // one given.
    const std::vector<double> v = values(chunk);
    Bytes out(teacher_state);
    for (const Entry& e : entries(teacher_state)) {
        const double x = v[static_cast<std::size_t>(e.k)];
        // NaN needs its own test, since both comparisons are false for it. A switch has no upper
        // limit: 1.5 is clamped and gives the top position.
        if (std::isnan(x) || x < -0.000001 || (e.kind == 'd' && x > 1.000001))
            bad(cfmt("control %d holds %s, outside 0 to 1", e.k, common::num_text(x).c_str()));
        // std::max returns its first argument when the two are equal, so the order of 0.0 and x
        // matters here.
        const double c = std::min(1.0, std::max(0.0, x));  // negative zero comes out as 0.0
        if (e.kind == 'd') {
            put_be_at(out, e.at, std::bit_cast<std::uint64_t>(c), 8);
        } else {
            const auto it = SWITCH.find(e.k);
            const int n = it == SWITCH.end() ? 2 : it->second;
            // The range is cut into n equal steps, and the min keeps 1.0 from giving position n.
            // With n = 10, the float nearest 0.7 lies just below it, so 6.99 and more becomes 6.
            const double pos = std::min(static_cast<double>(n - 1), std::floor(c * n));
            put_be_at(out, e.at, static_cast<std::uint32_t>(pos), 4);
        }
    }
    return out;
}

// Control 11 is a switch, so exactly four bytes at p are left out of the comparison. The chunk
// must be the one that belongs to this teacher, and bad input throws as in tt_state.
bool teacher_ok(BytesView t_chunk, BytesView t_state) {
    const Bytes got = tt_state(t_chunk, t_state);
    const std::size_t p = entries(t_state)[CONTROL_11].at;
    return BytesView(got).substr(0, p) == t_state.substr(0, p) && BytesView(got).substr(p + 4) == t_state.substr(p + 4);
}

int main(const std::vector<std::string>& args, std::ostream& out) {
    if (args.size() < 2) throw std::invalid_argument("usage: ttcc CORPUS_DIR");
    struct Pair {
        std::string name;
        Bytes ch, st;
    };
    std::vector<Pair> pairs;
    for (const auto& p : corpus::chunks(args[1], SIG))
        pairs.push_back({std::filesystem::path(p).filename().string(), common::read_file(p), corpus::state_of(p)});
    long exact = 0, ok = 0, cross = 0, tried = 0;
    for (const auto& [name, ch, st] : pairs) {
        const Bytes got = tt_state(ch, st);
        if (got == st) ++exact;
        if (teacher_ok(ch, st)) ++ok;
        // Only a state that differs gets a line of its own in the report.
        if (got == st) continue;
        std::vector<std::string> differ;
        for (const Entry& e : entries(st))
            if (BytesView(got).substr(std::min(e.at, got.size()), 4) != BytesView(st).substr(std::min(e.at, st.size()), 4))
                differ.push_back(std::to_string(e.k));
        out << "  " << name << ": differs at control(s) [" << common::join(differ, ", ")
            << "] (the forward converter's control-11 table)\n";
    }
    auto type_of = [](const Bytes& st) { return st.size() <= 16 ? Bytes() : st.substr(16, 12); };
    // Two pairs can stand in for each other when the states have the same length and the same
    // twelve bytes at 16. A pair is never matched with itself.
    auto of_type = [&](std::size_t i, std::size_t j) {
        return i != j && pairs[i].st.size() == pairs[j].st.size() && type_of(pairs[i].st) == type_of(pairs[j].st);
    };
    for (std::size_t i = 0; i < pairs.size(); ++i)
        for (std::size_t j = 0; j < pairs.size(); ++j)
            if (of_type(i, j) && tt_state(pairs[i].ch, pairs[j].st) == tt_state(pairs[i].ch, pairs[i].st)) ++cross;
    // Ordered pairs are counted, so two states of one type add 2, one for each as the other's
    // teacher.
    for (std::size_t i = 0; i < pairs.size(); ++i)
        for (std::size_t j = 0; j < pairs.size(); ++j)
            if (of_type(i, j)) ++tried;
    out << cfmt("%zu pairs: Pro Tools' own state from REAPER's chunk %ld; teacher check passed %ld; any teacher of the "
                "type gives the same state %ld of %ld\n",
                pairs.size(), exact, ok, cross, tried);
    // The status is 0 even where states differ; the counts carry the result.
    return 0;
}

}  // namespace ttcc
