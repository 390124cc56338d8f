// Line 6's Pro Tools states without a teacher, and the Helix corpus check.
#include "sorvant/plugins/makers/helixnat.hpp"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "common/files.hpp"
#include "common/text.hpp"

namespace helixnat {

namespace {

Built refused(std::string why) { return {std::nullopt, std::move(why)}; }

// The entry's name padded with zero bytes to a multiple of four (at least one zero byte).
void put_name(Bytes& out, const std::string& name) {
    out += name;
    out.append(4 - name.size() % 4, '\0');
}

// The component of REAPER's chunk (as much of it as the chunk holds) and what follows it, or
// why the header is not read; n is the component's length as the header gives it.
struct Split {
    std::uint64_t n = 0;
    BytesView component, after;
    bool whole = false;
};
Split split(BytesView chunk) {
    Split s;
    s.n = common::le32(chunk, 0);
    const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(8 + s.n, chunk.size()));
    s.component = chunk.substr(8, end - 8);
    s.after = chunk.substr(end);
    s.whole = common::le32(chunk, 4) == 1 && s.component.size() == s.n;
    return s;
}

bool size_word_ok(BytesView component, std::uint64_t n) {
    const std::uint32_t w = common::le32(component, 4);
    return w == n || w + 8 == n;
}

// A chunk: its big-endian size, version 0, the codes, the id, an empty name and the run.
Bytes run_chunk(BytesView codes, BytesView id, BytesView run) {
    Bytes out;
    common::put_be32(out, static_cast<std::uint32_t>(run.size() + 56));
    out.append(4, '\0');
    out += codes;
    out += id;
    out.append(32, '\0');
    out += run;
    return out;
}

// The head of a "Complete Controls State" list of size bytes under the codes.
Bytes list_head(std::uint32_t size, common::BytesView codes) {
    Bytes c;
    common::put_be32(c, size);
    c.append(4, '\xff');
    c += codes;
    c += "elck";
    c += LIST_NAME;
    c.append(32 - LIST_NAME.size(), '\0');
    c += Bytes("\x01\x01\x01\x01", 4);
    return c;
}

Bytes framed(const Bytes& body) {
    Bytes out;
    common::put_le32(out, 1);
    common::put_le32(out, static_cast<std::uint32_t>(body.size()));
    return out + body;
}

}  // namespace

const Bytes LIST_CHUNK = [] {
    Bytes c = list_head(592, CODES_MARK);
    const Bytes zero(8, '\0'), one("\x3f\xf0\x00\x00\x00\x00\x00\x00", 8);
    for (int k = 0; k <= 33; ++k) {
        put_name(c, "d_" + std::to_string(k));
        c += k >= 16 && k <= 31 ? one : zero;
    }
    put_name(c, "d_35");
    c += D35_MARK;
    put_name(c, "l_36");
    c += Bytes("\x00\x00\x00\x01", 4);
    return c;
}();

Built run_of(BytesView chunk) {
    if (chunk.size() < 16) return refused("its VST3 chunk is shorter than its own header");
    const Split s = split(chunk);
    if (!s.whole) return refused("its VST3 chunk is not one component of the length it says");
    if (std::find(AFTER.begin(), AFTER.end(), s.after) == AFTER.end())
        return refused(common::cfmt("its VST3 chunk holds a controller state of a form not read (%zu bytes)", s.after.size()));
    const BytesView c = s.component;
    if (c.size() < 36 || c.substr(0, 4) != "CMXH" || !size_word_ok(c, s.n) || c.substr(8, 4) != "RHCP")
        return refused("its VST3 component is not Line 6's CMXH frame around a chunk run");
    const unsigned v = static_cast<unsigned char>(c[26]) | static_cast<unsigned char>(c[27]) << 8;
    return {Bytes(c.substr(8)), common::cfmt("%x.%02x", v >> 8, v & 0xff)};
}

Built state(BytesView chunk, BytesView codes, BytesView d35) {
    if (codes.size() != 12 || codes.substr(0, 8) != SIG || d35.size() != 8) return refused("not Helix Native's codes");
    Built run = run_of(chunk);
    if (!run.state) return run;
    Bytes list = LIST_CHUNK;
    list.replace(list.find(CODES_MARK), 12, codes);
    list.replace(list.find(D35_MARK), 8, d35);
    return {framed(list + run_chunk(codes, "HXMC", *run.state)), run.text};
}

Built line6_state(BytesView chunk, BytesView codes) {
    if (codes.size() != 12 || codes.substr(0, 4) != LINE6_MAKER) return refused("not Line 6's codes");
    if (chunk.size() < 16) return refused("its VST3 chunk is shorter than its own header");
    const Split s = split(chunk);
    if (!s.whole || s.after != BytesView("\0\0\0\0\0\0\0\0", 8))
        return refused("its VST3 chunk is not one component and an empty controller state");
    const BytesView c = s.component;
    const bool mark_ok = c.size() >= 4 && std::all_of(c.begin(), c.begin() + 4, [](char ch) {
                             const auto u = static_cast<unsigned char>(ch);
                             return u > 32 && u < 127;
                         });
    if (c.size() < 40 || !size_word_ok(c, s.n) || c.substr(8, 4) != "RHCP" || !mark_ok)
        return refused("its VST3 component is not Line 6's frame (a four-letter mark and a size around a run beginning "
                       "RHCP)");
    const Bytes id(c.rend() - 4, c.rend());
    const Bytes list = list_head(60, codes);
    return {framed(list + run_chunk(codes, id, c.substr(8))), id};
}

Checked check(const std::string& corpus) {
    Checked got;
    std::vector<std::string> blocks;
    std::error_code ec;
    if (std::filesystem::is_directory(corpus, ec))
        for (const auto& e : std::filesystem::directory_iterator(corpus)) {
            const std::string name = e.path().filename().string();
            if (name.starts_with(SIG + ".") && name.size() >= SIG.size() + 7 && name.ends_with(".block"))
                blocks.push_back(e.path().string());
        }
    std::sort(blocks.begin(), blocks.end());
    for (const std::string& path : blocks) {
        const Bytes block = common::read_file(path);
        const Bytes chunk = common::read_file(path.substr(0, path.size() - 6) + ".chunk");
        ++got.pairs;
        std::optional<Bytes> rebuilt;
        const std::size_t elck = block.find("elck");
        const Bytes st = elck != Bytes::npos && elck >= 28 ? block.substr(elck - 28) : Bytes();
        const std::size_t d35 = st.find(Bytes("d_35\0", 5));
        if (st.size() >= 28 && d35 != Bytes::npos && d35 + 16 <= st.size()) {
            const Built own = state(chunk, BytesView(st).substr(16, 12), BytesView(st).substr(d35 + 8, 8));
            const std::size_t hx = own.state ? own.state->find("HXMC") : Bytes::npos;
            const std::size_t st_hx = st.find("HXMC");
            if (hx != Bytes::npos && st_hx != Bytes::npos && st_hx + 36 <= st.size())
                rebuilt = own.state->substr(0, hx + 36) + st.substr(st_hx + 36);
        }
        if (rebuilt && *rebuilt == st) {
            ++got.exact;
            continue;
        }
        got.differing.push_back(std::filesystem::path(path).filename().string());
    }
    return got;
}

int main(const std::vector<std::string>& args, std::ostream& out) {
    if (args.size() < 2) throw std::invalid_argument("usage: helix FOLDER");
    const Checked c = check(args[1]);
    out << common::cfmt("%ld pairs; Helix Native's state rebuilt to the byte %ld; differing %zu\n", c.pairs, c.exact,
                        c.differing.size());
    for (const auto& name : c.differing) out << "  " << name << '\n';
    return 0;
}

}  // namespace helixnat
