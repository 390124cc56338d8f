// Writes the master fader adder's template data module (addmaster_template) from the mono aux
// set of data/addaux_template.hex. What a master adds to a session is what an aux adds: the
// entry, the two 0x251a, the 0x210b and the 0x2589 are the aux's with the kind 5, the name
// "Master 1", the width code of a stereo track and the numbers of a second track; the strip
// 0x261d is put together from the aux strip's blocks in the master's layout: one output
// 0x260d (0x1029, 0x260e, 0x260a, 0x260c, 0x260c, 0x260a, 0x485a), the 279-byte run of
// counters and GUIDs, the 0x4856, and the 0x200c > 0x200a > 0x2015. The digests are ours.
//
//   mkmastertemplate AUX.hex OUT.cpp
#include <cstdint>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "data/template_module.hpp"

namespace {

using common::Bytes;
using common::cfmt;

const Bytes TEMPLATE_NAME = "Master 1";

Bytes p16(unsigned v) { return Bytes{static_cast<char>(v & 0xff), static_cast<char>(v >> 8 & 0xff)}; }
Bytes p32(std::uint32_t v) { return p16(v & 0xffff) + p16(v >> 16); }
Bytes mkstr(const Bytes& s) { return p32(static_cast<std::uint32_t>(s.size())) + s; }

// A block's bytes: the marker, its type, its size (content type and body), its content type.
Bytes block(unsigned btype, unsigned ctype, const Bytes& body) {
    return "\x5a" + p16(btype) + p32(static_cast<std::uint32_t>(body.size() + 2)) + p16(ctype) + body;
}

// One part of a block's body: a child block or a raw run, as bytes.
struct Part {
    bool is_block = false;
    Bytes bytes;
    unsigned ctype() const { return is_block ? common::le16(bytes, 7) : 0; }
    Bytes body() const { return bytes.substr(9); }
};

// The parts of a block's body, scanned as the container does for these bytes: a 0x5a whose
// size fits what is left starts a block.
std::vector<Part> parts(const Bytes& blk) {
    const Bytes d = blk.substr(9);
    std::vector<Part> out;
    std::size_t i = 0, run = 0;
    while (i < d.size()) {
        if (static_cast<unsigned char>(d[i]) == 0x5a && i + 9 <= d.size()) {
            const std::uint32_t size = common::le32(d, i + 3);
            if (size >= 2 && i + 7 + size <= d.size()) {
                if (run < i) out.push_back({false, d.substr(run, i - run)});
                out.push_back({true, d.substr(i, 7 + size)});
                i += 7 + size;
                run = i;
                continue;
            }
        }
        ++i;
    }
    if (run < d.size()) out.push_back({false, d.substr(run)});
    return out;
}

// The n-th child block of content type ctype (from 0).
const Part& kid(const std::vector<Part>& ps, unsigned ctype, int n = 0) {
    for (const Part& p : ps)
        if (p.ctype() == ctype && n-- == 0) return p;
    throw std::runtime_error(cfmt("no 0x%04x in the aux strip", ctype));
}

void expect(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what);
}

// The aux's name at `at` (a counted string) replaced by the master's.
Bytes renamed(const Bytes& d, std::size_t at) {
    const std::uint32_t len = common::le32(d, at);
    return d.substr(0, at) + mkstr(TEMPLATE_NAME) + d.substr(at + 4 + len);
}

Bytes master_strip(const Bytes& aux) {
    const std::vector<Part> top = parts(aux);
    const Part& a261b = kid(top, 0x261b);
    const Part& a200d = kid(top, 0x200d);
    const std::vector<Part> in = parts(a261b.bytes);
    // 0x102d > 0x2619: the name at the head of its first run.
    const Part& a102d = kid(in, 0x102d);
    Bytes b102d;
    for (const Part& p : parts(a102d.bytes)) {
        if (p.ctype() != 0x2619) {
            b102d += p.bytes;
            continue;
        }
        std::vector<Part> q = parts(p.bytes);
        expect(!q.empty() && !q[0].is_block, "0x2619 does not begin with a run");
        q[0].bytes = renamed(q[0].bytes, 0);
        Bytes body;
        for (const Part& x : q) body += x.bytes;
        b102d += block(common::le16(p.bytes, 1), 0x2619, body);
    }
    b102d = block(common::le16(a102d.bytes, 1), 0x102d, b102d);
    expect(in.at(1).bytes.size() == 4, "the aux's width run is not 4 bytes");
    const Bytes width = "\x01" + in[1].bytes.substr(1);

    // The main output: the aux's own 0x1029, 0x260e, first and last 0x260a and 0x485a, with the
    // two empty 0x260c of a send slot.
    const Part& out0 = kid(in, 0x260d, 0);
    const Part& slot = kid(in, 0x260d, 1);
    const std::vector<Part> o = parts(out0.bytes), s = parts(slot.bytes);
    std::vector<Part> lanes;
    for (const Part& p : o)
        if (p.ctype() == 0x260a) lanes.push_back(p);
    expect(lanes.size() == 4, "the aux's output does not hold four 0x260a");
    const Bytes one("\x01", 1);
    const Bytes main = block(common::le16(out0.bytes, 1), 0x260d,
                             kid(o, 0x1029).bytes + Bytes("\x01\x00", 2) + kid(o, 0x260e).bytes + one + lanes.front().bytes + one +
                                 kid(s, 0x260c, 0).bytes + one + kid(s, 0x260c, 1).bytes + one + lanes.back().bytes +
                                 Bytes(8, '\0') + kid(o, 0x485a).bytes);
    // The counters and GUIDs run: the aux's, two bytes longer at its head.
    Bytes last;
    for (std::size_t i = 1; i < in.size(); ++i)
        if (in[i].ctype() == 0x4856 && !in[i - 1].is_block) last = in[i - 1].bytes;
    expect(last.size() == 277, "the aux's counters and GUIDs run is not 277 bytes");
    last = Bytes(2, '\0') + last;
    const Bytes b261b = block(common::le16(a261b.bytes, 1), 0x261b,
                              b102d + width + kid(in, 0x2627).bytes + main + last + kid(in, 0x4856).bytes);
    // 0x200c > 0x200a > 0x2015 from the aux's 0x200d; the master is the second track.
    const Bytes b200c = block(common::le16(a200d.bytes, 1), 0x200c, a200d.body());
    const std::size_t idx = b200c.find(Bytes("\x5a\x01\x00\x0b\x00\x00\x00\x34\x24", 9));
    expect(idx != Bytes::npos, "no 0x2434 in the aux's 0x2015");
    Bytes strip = block(common::le16(aux, 1), 0x261d, b261b + b200c);
    const std::size_t at = b261b.size() + 9 + idx + 18;
    strip.replace(at, 4, p32(2));
    return strip;
}

std::string item(const std::string& var, const Bytes& bytes) {
    return cfmt("templatelib::TemplateItem{0x%04x, %zu, \"%s\", %s}", common::le16(bytes, 7), bytes.size(), common::sha256_hex(bytes).c_str(),
                var.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkmastertemplate AUX.hex OUT.cpp\n");
        return 2;
    }
    try {
        std::map<std::string, Bytes> aux;
        for (const auto& s : template_module::read_sections(common::read_file(argv[1]), true)) {
            const Bytes b = common::unhex(s.hex);
            if (common::sha256_hex(b) != s.digest) throw std::runtime_error(s.name + ": the bytes do not have their digest");
            aux[s.name] = b;
        }
        auto from = [&](const std::string& name) {
            auto it = aux.find("MONO_" + name);
            if (it == aux.end()) throw std::runtime_error("no section MONO_" + name);
            return it->second;
        };
        // The entry: kind, name, width code 1, shown as the second track.
        Bytes entry = renamed(from("ENTRY"), 2);
        const std::size_t q = 6 + TEMPLATE_NAME.size();
        entry.replace(0, 2, p16(5));
        entry.replace(q, 2, p16(1));
        entry[q + 18] = 2;
        // Both 0x251a: their first run.
        Bytes a251a = from("251A");
        std::vector<Part> p = parts(a251a);
        expect(!p.empty() && !p[0].is_block, "0x251a does not begin with a run");
        Bytes run = renamed(p[0].bytes, 2);
        run.replace(0, 2, p16(5));
        run.replace(q, 2, p16(1));
        run.replace(q + 18, 4, p32(2));
        Bytes body = run;
        for (std::size_t i = 1; i < p.size(); ++i) body += p[i].bytes;
        a251a = block(common::le16(a251a, 1), 0x251a, body);
        // 0x210b: its one run holds the name at +4.
        Bytes a210b = from("210B");
        a210b = block(common::le16(a210b, 1), 0x210b, renamed(a210b.substr(9), 4));
        // 0x2589: the second track (number 1).
        Bytes a2589 = from("2589");
        a2589.replace(9, 2, p16(1));
        const Bytes strip = master_strip(from("261E"));

        const std::vector<std::pair<std::string, Bytes>> items{
            {"251A", a251a}, {"210B", a210b}, {"261D", strip}, {"2589", a2589}};
        const std::map<std::string, std::size_t> sizes{{"251A", 87}, {"210B", 57}, {"261D", 1715}, {"2589", 283}};
        expect(entry.size() == 35, cfmt("the entry is %zu bytes, not 35", entry.size()));
        std::string texts = "constexpr std::string_view ENTRY_TEXT = " + template_module::packed(entry) + ";\n";
        for (const auto& [name, bytes] : items) {
            expect(bytes.size() == sizes.at(name), cfmt("the %s is %zu bytes, not %zu", name.c_str(), bytes.size(), sizes.at(name)));
            texts += "constexpr std::string_view TEXT_" + name + "[] = {" + template_module::packed(bytes) + "};\n";
            texts += "const templatelib::TemplateItem ITEM_" + name + " = " + item("TEXT_" + name, bytes) + ";\n";
        }
        texts += "const templatelib::TemplateItem ITEMS[] = {ITEM_251A, ITEM_251A, ITEM_210B, ITEM_261D, ITEM_2589};\n";
        common::write_file(argv[2],
                           "// Generated by data/mkmastertemplate from data/addaux_template.hex: not edited by hand.\n"
                           "#include \"sorvant/writers/tracks/addmaster_template.hpp\"\n\n"
                           "namespace addmaster_template {\n\nnamespace {\n" +
                               texts +
                               "}  // namespace\n\n"
                               "const std::string_view STEREO_SOURCE = \"master fader from the mono aux save.zud\";\n"
                               "const std::string_view STEREO_ENTRY = ENTRY_TEXT;\n"
                               "const std::span<const templatelib::TemplateItem> STEREO_BLOCKS = ITEMS;\n"
                               "\n}  // namespace addmaster_template\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkmastertemplate: %s\n", e.what());
        return 1;
    }
    return 0;
}
