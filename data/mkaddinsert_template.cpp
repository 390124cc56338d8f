// Writes the insert writer's template data module: the used insert members of EQ3 7-Band,
// EQ3 1-Band, Dyn3 Compressor/Limiter and Dyn3 Expander/Gate at their defaults on a mono track,
// their type entries (mono, and stereo for three of them), their settings-file entries, the
// empty insert member, and the FabFilter Pro-Q 3 type and settings-file entries. The blocks are
// put together from their known layouts, the stock states from Pro Tools' default controls;
// each item keeps its byte count and the SHA-256 of its bytes, which the writer checks.
//
//   mkaddinsert_template OUT.cpp
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "data/template_module.hpp"
#include <bit>
#include <utility>
#include <variant>

namespace {

using common::Bytes;
using Entries = std::vector<std::pair<std::string, std::variant<int, double>>>;

Bytes le16b(unsigned v) { return Bytes{static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; }
Bytes le32b(std::uint32_t v) {
    Bytes b;
    common::put_le32(b, v);
    return b;
}
Bytes blk(unsigned ctype, const Bytes& body, unsigned btype) {
    return "\x5a" + le16b(btype) + le32b(static_cast<std::uint32_t>(body.size() + 2)) + le16b(ctype) + body;
}
Bytes str(const Bytes& s) { return le32b(static_cast<std::uint32_t>(s.size())) + s; }
Bytes be32b(std::uint32_t v) {
    Bytes b;
    common::put_be32(b, v);
    return b;
}

// A stock state: one "elck" chunk titled "Complete Controls State", flags 01 01 01 01, each
// control a name field of 8 bytes and a big-endian whole number or double, four zero bytes.
Bytes stock_state(const Bytes& ids, const Entries& entries) {
    Bytes title = "Complete Controls State";
    title.resize(32, '\0');
    Bytes body = ids + "elck" + title + Bytes("\x01\x01\x01\x01", 4);
    for (const auto& [name, value] : entries) {
        Bytes field = name;
        field.resize(8, '\0');
        body += field;
        if (const int* whole = std::get_if<int>(&value)) {
            body += be32b(static_cast<std::uint32_t>(*whole));
        } else {
            const auto bits = std::bit_cast<std::uint64_t>(std::get<double>(value));
            body += be32b(static_cast<std::uint32_t>(bits >> 32)) + be32b(static_cast<std::uint32_t>(bits));
        }
    }
    body += Bytes(4, '\0');
    const auto n = static_cast<std::uint32_t>(body.size() + 4);
    return le32b(1) + le32b(n) + be32b(n) + Bytes(4, '\xff') + body;
}

// The key input field of an unkeyed insert: no path, no name. The 19 bytes after the empty name
// are chosen: those of the multi-mono Trim member's field, which the same layout holds.
Bytes key_field() {
    Bytes f("\xff\xff\x01\x01", 4);
    f += Bytes(38, '\0');
    f += Bytes(8, '\xff') + Bytes(1, '\0') + Bytes(4, '\xff') + Bytes("\x00\x0c\x00\x00", 4);
    return f;
}

// The run after the key input, plain form: marker B at 0, no lanes (00 at 65), the two empty
// output tables (u32 15 and a count 0 at 7 and at 67). The other bytes are chosen: those of the
// multi-mono Trim member's 330-byte run with its four extra bytes after marker B taken out.
Bytes tail_run() {
    Bytes r(326, '\0');
    r[0] = '\x01';
    r.replace(7, 4, le32b(15));
    r.replace(67, 4, le32b(15));
    r[99] = r[113] = '\x06';
    r[258] = r[292] = '\x10';
    return r;
}

Bytes used_member(unsigned t, unsigned f, const Bytes& state) {
    const Bytes settings = blk(0x2613,
                               le16b(f) + blk(0x1038, state, 2) + Bytes("\x01\x00\xff\xff", 4) +
                                   blk(0x260e, key_field(), 9) + tail_run(),
                               10);
    const Bytes insert = blk(0x2615, blk(0x2626, "", 1) + le16b(t) + settings, 1);
    return blk(0x2616, insert + Bytes(1, '\0') + blk(0x2614, Bytes(4, '\0'), 1), 1);
}

// A type entry of the current form: kind 3, the name, the three codes each reversed, channels
// and stems, the side-chain byte, 0, Gestalt 41 (0), the EffectID, the stems twice and the counts.
Bytes type_entry(const std::string& name, const Bytes& codes, int ch, bool keyed, const std::string& effect) {
    const char stem = ch == 2 ? 1 : 0, c = static_cast<char>(ch);
    Bytes body = Bytes("\x17\x10\x03", 3) + str(name);
    for (std::size_t at : {0, 4, 8}) {
        const Bytes code = codes.substr(at, 4);
        body += Bytes(code.rbegin(), code.rend());
    }
    body += Bytes{c, stem, c, stem, static_cast<char>(keyed ? 100 : 0), 0, 0};
    body += str(effect) + Bytes{stem, stem, stem, stem} + le32b(static_cast<std::uint32_t>(ch)) + le32b(static_cast<std::uint32_t>(ch));
    return Bytes("\x5a\x09\x00", 3) + le32b(static_cast<std::uint32_t>(body.size())) + body;
}

// The folders of the save the entries stand for are of our choosing: a temporary folder of five
// folders below c:\ and a session folder below e:\.
const std::vector<Bytes> TEMP_FOLDERS = {"c:\\", "Users", "Engineer", "AppData", "Local", "Temp"};

Bytes settings_entry(const Bytes& file, const std::vector<Bytes>& session_folders) {
    std::vector<Bytes> temp = TEMP_FOLDERS;
    temp.insert(temp.end(), {"AAX", "Plug-In Settings", file});
    Bytes t = str("C:") + str(file) + Bytes(10, '\0') + le32b(static_cast<std::uint32_t>(temp.size()));
    for (const auto& c : temp) t += str(c);
    t += Bytes("\x53\x8c\xfa\xee", 4);
    std::vector<Bytes> session = session_folders;
    session.push_back("Plug-In Settings");
    Bytes s = Bytes(6, '\0') + le32b(static_cast<std::uint32_t>(session.size()));
    for (const auto& c : session) s += str(c);
    s += Bytes(4, '\0');
    return blk(0x2064, blk(0x1000, t, 2) + Bytes(1, '\0') + blk(0x102a, s, 1), 2);
}

const std::vector<Bytes> STOCK_SESSION = {"e:\\", "Sessions", "Sorvant", "Insert Templates", "Template Session 1"};
const std::vector<Bytes> EQ1_SESSION = {"e:\\", "Sessions", "Sorvant", "Insert Templates", "Template Session EQ1"};
const std::vector<Bytes> Q3_SESSION = {"e:\\", "Mixes", "Song1"};

// Pro Tools' default controls of each stock plug-in, in its own order.
const Entries EQ3_DEFAULTS = {
    {"l_hak3", 0},     {"l_hak1", 0},  {"d_inpt", 0.0},   {"d_outp", 0.0},  {"l_Phse", 0},
    {"l_hprg", 1},     {"l_in 1", 0},  {"d_hpfq", 1.0},   {"l_hpfs", 0},    {"d_frq1", 20.0},
    {"l_in 2", 1},     {"d_gai2", 0.0}, {"d_frq2", 100.00000000000004}, {"d_bnd2", 1.0}, {"l_lfrg", 1},
    {"l_in 3", 1},     {"d_gai3", 0.0}, {"d_frq3", 199.99999999999991}, {"d_bnd3", 1.0}, {"l_in 4", 1},
    {"d_gai4", 0.0},   {"d_frq4", 999.9999999999998}, {"d_bnd4", 1.0}, {"l_in 5", 1}, {"d_gai5", 0.0},
    {"d_frq5", 1999.9999999999998}, {"d_bnd5", 1.0}, {"l_in 6", 1}, {"d_gai6", 0.0},
    {"d_frq6", 5999.999999999995}, {"d_bnd6", 1.0}, {"l_hfrg", 1}, {"l_lprg", 1}, {"l_in 7", 0},
    {"d_lpfq", 1.0},   {"l_lpfs", 0},  {"d_frq7", 19999.99999999998}, {"l_hak2", 0},
};
const Entries EQ1_DEFAULTS = {{"l_hak1", 0}, {"d_gain", 0.0}, {"d_ctrf", 999.9999999999998}, {"d_bndw", 1.0},
                              {"l_slop", 1}, {"l_type", 3},   {"d_trim", 0.0},             {"l_Phse", 0}};
const Entries COMP_DEFAULTS = {
    {"d_sldG", 0.0},  {"d_sld2", 2.9999999987610746}, {"d_sld1", 0.009999999776482582},
    {"d_sld3", 0.07999999821186066}, {"d_sldD", 0.0}, {"d_sldC", -24.0}, {"l_Phse", 0},
    {"d_HiFF", 19999.99999999998}, {"l_HiRG", 1}, {"l_HiFE", 0}, {"d_LoFF", 20.0}, {"l_LoRG", 1},
    {"l_LoFE", 0}, {"l_sldE", 0}};
const Entries GATE_DEFAULTS = {
    {"d_sldG", -40.0}, {"d_sld2", 2.9999999987610746}, {"d_sld1", 0.009999999776482582},
    {"d_sld3", 0.07999999821186066}, {"d_sldD", 0.05000000002354906}, {"d_sldC", -24.0}, {"l_Phse", 0},
    {"l_LkAh", 1}, {"d_HiFF", 19999.99999999998}, {"l_HiRG", 1}, {"l_HiFE", 0}, {"d_LoFF", 20.0},
    {"l_LoRG", 1}, {"l_LoFE", 0}, {"l_sldE", 0}};

struct Item {
    std::string ns, name;
    int ctype;
    Bytes bytes;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkaddinsert_template OUT.cpp\n");
        return 2;
    }
    try {
        const std::string T = "addinsert_template", T3 = "addinsert_template3";
        // The type and settings-file indexes are those of a session holding, in this order, the
        // types Polyphonic, COMP, GATE, EQ3, Pro-Q 3, EQ1, and the files GATE, EQ3 (or EQ1), COMP.
        const std::vector<Item> items = {
            {T, "EQ3_SLOT", 0x2616, used_member(3, 2, stock_state("Digi47e37emr", EQ3_DEFAULTS))},
            {T, "EQ3_TYPE", 0x1017, type_entry("EQ3 7-Band", "Digi47e37emr", 1, false, "com.digidesign.aax.eq3.7band")},
            {T, "EQ3_FILE", 0x2064, settings_entry("Digi47e37emrFact.tfx", STOCK_SESSION)},
            {T, "COMP_SLOT", 0x2616, used_member(1, 3, stock_state("Digidn3cCMRT", COMP_DEFAULTS))},
            {T, "COMP_TYPE", 0x1017,
             type_entry("Dyn3 Compressor/Limiter", "Digidn3cCMRT", 1, true, "com.avid.aax.dyn3.Compressor")},
            {T, "COMP_FILE", 0x2064, settings_entry("Digidn3cCMRTFact.tfx", STOCK_SESSION)},
            {T, "GATE_SLOT", 0x2616, used_member(2, 1, stock_state("Digidn3eEMRT", GATE_DEFAULTS))},
            {T, "GATE_TYPE", 0x1017, type_entry("Dyn3 Expander/Gate", "Digidn3eEMRT", 1, true, "com.avid.aax.dyn3.Expander")},
            {T, "GATE_FILE", 0x2064, settings_entry("Digidn3eEMRTFact.tfx", STOCK_SESSION)},
            {T, "EMPTY", 0x2625, blk(0x2625, blk(0x2626, "", 1), 1)},
            {T, "EQ3ST_TYPE", 0x1017, type_entry("EQ3 7-Band", "Digi47e37esr", 2, false, "com.digidesign.aax.eq3.7band")},
            {T, "COMPST_TYPE", 0x1017,
             type_entry("Dyn3 Compressor/Limiter", "Digidn3cCSRT", 2, true, "com.avid.aax.dyn3.Compressor")},
            {T, "GATEST_TYPE", 0x1017,
             type_entry("Dyn3 Expander/Gate", "Digidn3eESRT", 2, true, "com.avid.aax.dyn3.Expander")},
            {T, "EQ1_SLOT", 0x2616, used_member(5, 2, stock_state("Digi1be31emr", EQ1_DEFAULTS))},
            {T, "EQ1_TYPE", 0x1017, type_entry("EQ3 1-Band", "Digi1be31emr", 1, false, "com.digidesign.aax.eq3.1band")},
            {T, "EQ1_FILE", 0x2064, settings_entry("Digi1be31emrFact.tfx", EQ1_SESSION)},
            {T3, "Q3_TYPE", 0x1017, type_entry("FabFilter Pro-Q 3", "FabFFQ3pFQ32", 1, true, "com.fabfilter.Pro-Q.3.AAX")},
            {T3, "Q3_FILE", 0x2064, settings_entry("FabFFQ3pFQ32Fact.tfx", Q3_SESSION)},
            {T3, "Q3ST_TYPE", 0x1017, type_entry("FabFilter Pro-Q 3", "FabFFQ3pFQ3p", 2, true, "com.fabfilter.Pro-Q.3.AAX")},
            {T3, "Q3ST_FILE", 0x2064, settings_entry("FabFFQ3pFQ3pFact.tfx", Q3_SESSION)},
        };
        std::string out =
            "// Generated by data/mkaddinsert_template: not edited by hand.\n"
            "#include \"sorvant/plugins/addinsert_template.hpp\"\n"
            "#include \"sorvant/plugins/addinsert_template3.hpp\"\n";
        std::string ns;
        for (const auto& it : items) {
            if (it.ns != ns) {
                if (!ns.empty()) out += "\n}  // namespace " + ns + "\n";
                ns = it.ns;
                out += "\nnamespace " + ns + " {\n";
            }
            out += "\nconstexpr std::string_view " + it.name + "_TEXT[] = {" + template_module::packed(it.bytes) + "};\n";
            out += common::cfmt("const templatelib::TemplateItem %s{0x%04x, %zu, \"%s\", %s_TEXT};\n", it.name.c_str(),
                                it.ctype, it.bytes.size(), common::sha256_hex(it.bytes).c_str(), it.name.c_str());
        }
        out += "\n}  // namespace " + ns + "\n";
        common::write_file(argv[1], out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkaddinsert_template: %s\n", e.what());
        return 1;
    }
    return 0;
}
