// Writes the template data modules of the track adders: the name-list entry and the blocks
// of one empty mono and one empty stereo audio track, and of empty wide tracks of 3 to 8
// channels with and without a main output, each block kept as the base64 of its zlib stream
// with its size and SHA-256 digest.
//
//   mktemplates OUTDIR    writes OUTDIR/addtrack_template.cpp, OUTDIR/addtracks_template.cpp
//                         and OUTDIR/addwide_template.cpp
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "data/model.hpp"
#include "data/template_module.hpp"

namespace {

using namespace model;

// A wide track's main output: the path's place, id, name and the id of the bus it belongs to
// (empty for a bus).
struct Output {
    unsigned place;
    Bytes id;
    Bytes name;
    Bytes parent;
};

// The values of the track each template was cut as.
struct Track {
    int width;
    Bytes name;
    Bytes tid;
    Bytes cid;
    unsigned shown;  // 1-based
    unsigned ch;     // first channel
    unsigned n;      // the track's number, from 0
    const Path* input;
    unsigned input_place;
    std::uint32_t first_counter;
    std::vector<Bytes> guids;
    // A wide track: its format number (0 for mono and stereo), its 0x1014 layout code and its
    // main output, if any.
    unsigned fmt = 0;
    unsigned code = 0;
    std::optional<Output> out;
    // The width word mono and stereo tracks hold where a wide track holds its format number.
    unsigned word() const { return fmt ? fmt : static_cast<unsigned>(width - 1); }
};

// The template tracks' own ids are of a family of their own, so no new id can meet them.
constexpr std::uint32_t TPL_A = 0x00151b2c;
constexpr std::uint32_t TPL_B = 0x76e1e700;

Node b203b() { return B(0x203b, 1, {B(0x2037, 1), R(W().u32(1))}); }
Node b2038() { return B(0x2038, 1, {B(0x2037, 1), R(W().u8(0))}); }
// The reference of a wide track's output path: its place, id and parent, and its format
// twice before the closing bytes.
Bytes wide_ref(const Output& o, unsigned fmt) {
    return W().u16(o.place).hex("01 01 00 00 00 00").raw(o.id).zeros(4).raw(o.parent.empty() ? Bytes(12, '\0') : o.parent)
        .str(o.name).u8(fmt).u8(fmt).fill(8, 0xff).u8(0).fill(4, 0xff).hex("00 0c").u8(fmt).u8(0);
}
Node main_out(const Track& t) {
    if (!t.fmt) return assigned_slot(t.width, mix_record(t.width, false), path_ref(OUT_PLACE, OUT_ID, OUT_NAME), Bytes(5, '\0'));
    Node slot = assigned_slot(t.width, mix_record(t.width, false), t.out ? wide_ref(*t.out, t.fmt) : Bytes(), Bytes(5, '\0'));
    // With no output the slot holds no path record, and the byte before it says so.
    if (!t.out) {
        slot.parts.erase(slot.parts.begin() + 2);
        slot.parts[1] = R(W().hex("00 00"));
    }
    return slot;
}

Bytes counters_run(const Track& t) {
    W w;
    w.hex("01 01").u16(10);
    for (unsigned j = 0; j < 10; ++j) w.u32(t.first_counter + j);
    if (t.input) w.hex("00 00 00 00 08 00 00 00 00").str(t.input->name).zeros(4).raw(t.input->id);
    else w.hex("00 00 00 00 08 00 00 00 00").str("").zeros(4).zeros(12);
    w.hex("00 00 00 00 00 00 00 ff ff ff ff 00 ff 7f").u16(10);
    for (const auto& g : t.guids) w.raw(g);
    w.raw(t.width >= 2 ? common::unhex("00 01 00 00 01 00 01 00") : common::unhex("00 00 00 00 01 00 00 00")).zeros(20);
    return w;
}

Node b2015(const Track& t) {
    // The first flag run: the shown flag at +1, the height's second number at +6, the comment's
    // length at +8 (none here) and the height's double at +13; then a 0x2104 and the colour
    // run: the colour at +1 (none), the height in pixels at +10, its third number at +18.
    const Bytes flags = common::unhex("01 01 00 00 00 00 5c 00 00 00 00 00 00 00 00 00 00 00 00 e0 3f 00");
    const Bytes colour = common::unhex(
        "01 fe ff 01 00 d4 30 00 00 01 61 00 00 00 03 00 00 00 d4 30 00 00 00 00 00 00 00 00 00 00 00 07 00 00 00 00 00 00 00 01");
    Node b2580 = B(0x2580, 5, {R(W().u8(0)), b203b(), R(W().hex("ff ff 00 00 ff ff 00 00 00 00 ff ff ff ff")), b203b(),
                               R(W().hex("00 ff ff"))});
    return B(0x2015, 0x15,
             {b2038(), R(flags), B(0x2104, 1, {R(W().zeros(21))}), R(colour), B(0x2434, 1, {R(W().hex("04 00 00 00 00 00 00 3c 00"))}), R(W().u32(t.n + 1)), b203b(),
              R(W().hex("00 01 00 00 00")), std::move(b2580), R(W().hex("00 00 00 00 01 00 00 00"))});
}

Node strip(const Track& t) {
    Node b2619 = B(0x2619, 9,
                   {R(W().str(t.name).hex("01 00 01 00 00 00 00").raw(t.tid).zeros(4).raw(t.tid).zeros(8).u32(1).zeros(33)),
                    B(0x4301, 1, {R(W().zeros(32))}), R(W().zeros(4).raw(t.tid).zeros(2))});
    std::vector<Node> chains;
    for (int k = 0; k < 11; ++k) chains.push_back(B(0x2625, 1, {B(0x2626, 1)}));
    std::vector<Node> r261b{B(0x102d, 3, {std::move(b2619), R(W().hex("00 01 00 00 00 01 00"))}),
                            t.input ? R(W().u8(t.width - 1).u8(t.input_place).hex("ff 01")) : R(W().u8(t.fmt).hex("ff ff 01")),
                            B(0x2627, 1, [&] {
                                std::vector<Node> v{R(W().hex("0b 00"))};
                                for (auto& c : chains) v.push_back(std::move(c));
                                return v;
                            }()),
                            main_out(t),
                            R(W().u32(10)),
                            send_slot(t.width)};
    for (unsigned k = 1; k <= 9; ++k) {
        r261b.push_back(R(W().u16(k)));
        r261b.push_back(send_slot(t.width));
    }
    r261b.push_back(R(counters_run(t)));
    if (t.fmt && !t.out) {
        // A wide strip with no output: its 0x4856 holds one bare run.
        r261b.push_back(B(0x4856, 4, {R(W().hex("00 00 00 00 00 00 00 00 00 00 00 00 00 00"))}));
    } else {
        const Bytes ref = t.fmt ? wide_ref(*t.out, t.fmt) : path_ref(OUT_PLACE, OUT_ID, OUT_NAME);
        r261b.push_back(B(0x4856, 4,
                          {R(W().hex("00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 ff ff ff ff 01 00 00 00")),
                           B(0x260e, 9, {R(ref)}),
                           R(W().hex("02 00 02 00 01 00 00 00 00 00 00 00 00 01 00 00 00 ff ff ff ff 01 00 00 00")),
                           B(0x485e, 2, {R(W().hex("02 00 02 00 00 00 00"))}), R(W().u8(1))}));
    }
    Node b200a = B(0x200a, 0x0a,
                   {b2015(t), R(W().hex("00 00")), b203b(), R(W().hex("13 00 00 d4 30 00 17 00 ff ff ff ff")), b2038(),
                    R(W().u32(2)), b203b(), b2038()});
    // The run after the 0x200a ends 00 00 00 00: Elastic Audio off.
    Node b200b = B(0x200b, 1, {std::move(b200a), R(W().zeros(4).list(TEMPLATE_FOLDER).raw("::").zeros(4))});
    return B(0x261c, 6,
             {B(0x261b, 0x0f, std::move(r261b)), R(W().u32(t.n).u16(1).u32(t.n).hex("ff ff")), std::move(b200b),
              R(W().zeros(17).u32(t.n).zeros(16))});
}

Bytes shown_record(unsigned n) {
    // The layout Pro Tools writes for a shown track; its first u16 names the track.
    Bytes b = common::unhex(
        "5a 0b 00 14 01 00 00 89 25 01 00 01 00 61 00 5a 01 00 0f 00 00 00 3b 20 5a 01 00 02 00 00 00 37"
        "20 01 00 00 00 00 03 00 00 00 d4 30 00 00 00 00 17 00 5a 01 00 0f 00 00 00 3b 20 5a 01 00 02 00"
        "00 00 37 20 01 00 00 00 00 d4 30 00 00 00 00 00 00 00 e0 3f 00 00 00 00 00 00 00 00 00 00 00 00"
        "00 00 00 00 00 00 01 00 00 00 5a 05 00 40 00 00 00 80 25 00 5a 01 00 0f 00 00 00 3b 20 5a 01 00"
        "02 00 00 00 37 20 01 00 00 00 ff ff 00 00 ff ff 00 00 00 00 ff ff ff ff 5a 01 00 0f 00 00 00 3b"
        "20 5a 01 00 02 00 00 00 37 20 01 00 00 00 00 ff ff 00 00 00 00 00 00 f0 bf 00 00 00 00 ff ff ff"
        "ff 5a 01 00 0c 00 00 00 38 20 5a 01 00 02 00 00 00 37 20 00 5a 01 00 0f 00 00 00 3b 20 5a 01 00"
        "02 00 00 00 37 20 01 00 00 00 5a 01 00 0f 00 00 00 3b 20 5a 01 00 02 00 00 00 37 20 01 00 00 00"
        "5a 01 00 0c 00 00 00 38 20 5a 01 00 02 00 00 00 37 20 00 00 00 00 00 00 00 61 00");
    b[9] = static_cast<char>(n & 0xff);
    b[10] = static_cast<char>(n >> 8);
    return b;
}

Bytes entry_of(const Track& t) {
    return W().u16(0).str(t.name).u16(t.word()).zeros(4).raw(t.tid).u8(t.shown).zeros(2);
}

Node track_entry(const Track& t) {
    Bytes run = W().u16(0).str(t.name).u16(t.word()).zeros(4).raw(t.tid).u32(t.shown).zeros(6).raw(t.tid).u16(t.word());
    return B(0x251a, 0x0a, {R(run), B(0x4420, 1, {R(W().zeros(2))}), R(W().hex("00 00").u8(t.word()).hex("00 01 01 00 00 00 fe ff"))});
}

// The track's blocks in template order, each as (content type, unscrambled bytes).
std::vector<std::pair<std::uint16_t, Bytes>> track_blocks(const Track& t, const std::string& where) {
    std::vector<Node> out{track_entry(t), track_entry(t)};
    for (int j = 0; j < t.width; ++j) out.push_back(B(0x1052, 3, {R(W().str(t.name).hex("00 00 00 00 01 00"))}));
    W r;
    r.str(t.name).u8(t.fmt ? t.code : static_cast<unsigned>(t.width - 1)).u32(t.width);
    for (int j = 0; j < t.width; ++j) r.u16(t.ch + j);
    const Bytes seven = t.fmt ? W().u8(t.fmt).u8(0).u8(t.fmt).zeros(4).b
                              : t.width == 2 ? common::unhex("01 00 01 00 00 00 00") : Bytes(7, '\0');
    r.zeros(4).raw(t.cid).raw(seven);
    for (int j = 0; j < t.width; ++j) r.u32(t.ch + j);
    r.raw(t.fmt ? W().u8(t.fmt).zeros(5).b : t.width == 2 ? common::unhex("01 00 00 00 00 00") : Bytes(6, '\0'));
    out.push_back(B(0x1014, 9, {R(r)}));
    out.push_back(B(0x210b, 1, {R(W().zeros(4).str(t.name).zeros(4).raw(t.tid).zeros(16))}));
    out.push_back(strip(t));
    // Each block with the block-type word that real saves give its content type.
    std::vector<std::pair<std::uint16_t, Bytes>> bytes;
    for (auto& node : out) {
        retype(node);
        check_btypes(node, where);
        check_runs(node, where);
        bytes.emplace_back(node.ctype, emit(node));
    }
    Bytes shown = shown_record(t.n);
    retype_bytes(shown, 0, shown.size());
    bytes.emplace_back(0x2589, std::move(shown));
    return bytes;
}

std::string module(const std::string& ns, const std::string& header, const std::string& source, const Track& t) {
    std::string items, texts;
    int k = 0;
    for (const auto& [ctype, bytes] : track_blocks(t, source)) {
        std::string name = "TEXT" + std::to_string(k++);
        texts += "constexpr std::string_view " + name + "[] = {" + template_module::packed(bytes, 8) + "};\n";
        items += common::cfmt("    {0x%04x, %zu, \"%s\", %s},\n", ctype, bytes.size(), common::sha256_hex(bytes).c_str(),
                              name.c_str());
    }
    return "// Generated by data/mktemplates from its description of the track: not edited by hand.\n"
           "#include \"sorvant/writers/tracks/" + header + "\"\n\n"
           "namespace " + ns + " {\n\nnamespace {\n" + texts +
           "constexpr templatelib::TemplateItem ITEMS[] = {\n" + items + "};\n}  // namespace\n\n"
           "const std::string_view SOURCE = \"" + source + "\";\n"
           "const std::string_view ENTRY = " + template_module::packed(entry_of(t), 8) + ";\n"
           "const std::span<const templatelib::TemplateItem> BLOCKS = ITEMS;\n\n}  // namespace " + ns + "\n";
}

// ---- the wide tracks ---------------------------------------------------------------------------

// Channel count to the layout's format number and to the byte its 0x1014 holds after the name.
const std::map<int, std::pair<unsigned, unsigned>> WIDE = {{3, {2, 2}}, {4, {3, 3}}, {5, {5, 5}},
                                                           {6, {6, 6}}, {7, {13, 9}}, {8, {14, 10}}};

// One table of wide templates: its source text and, per width, the track's name and output.
struct WideTable {
    std::string var;
    std::string source;
    std::vector<std::pair<int, Bytes>> tracks;  // (channels, name)
    std::map<int, Output> outs;                 // none for the table of tracks without an output
};

std::string wide_module(const std::vector<WideTable>& tables) {
    std::string texts, defs;
    unsigned serial = 0;
    for (const WideTable& table : tables) {
        std::string rows;
        for (const auto& [nch, name] : table.tracks) {
            const auto [fmt, code] = WIDE.at(nch);
            const unsigned k = serial++;
            Track t{nch, name, id12(TPL_A, TPL_B | (0x40 + 2 * k)), id12(TPL_A, TPL_B | (0x41 + 2 * k)), 2, 3, 1, nullptr, 0, 11,
                    guids_of("sorvant wide template GUID " + table.var + " " + std::to_string(nch) + " "), 0, 0, std::nullopt};
            t.fmt = fmt;
            t.code = code;
            if (auto it = table.outs.find(nch); it != table.outs.end()) t.out = it->second;
            const std::string where = table.source + " " + std::to_string(nch);
            const std::string tag = table.var + "_" + std::to_string(nch);
            std::string items;
            int j = 0;
            for (const auto& [ctype, bytes] : track_blocks(t, where)) {
                const std::string var = "TEXT_" + tag + "_" + std::to_string(j++);
                texts += "constexpr std::string_view " + var + "[] = {" + template_module::packed(bytes, 8) + "};\n";
                items += common::cfmt("    {0x%04x, %zu, \"%s\", %s},\n", ctype, bytes.size(), common::sha256_hex(bytes).c_str(),
                                      var.c_str());
            }
            texts += "constexpr templatelib::TemplateItem ITEMS_" + tag + "[] = {\n" + items + "};\n";
            texts += "constexpr std::string_view ENTRY_" + tag + " = " + template_module::packed(entry_of(t), 8) + ";\n";
            rows += common::cfmt("    {%d, {\"%s\", ENTRY_%s, ITEMS_%s}},\n", nch, std::string(name).c_str(), tag.c_str(), tag.c_str());
        }
        defs += "const std::string_view " + (table.var == "TRACKS" ? std::string() : table.var + "_") + "SOURCE = \"" +
                table.source + "\";\n";
        defs += "const Table " + (table.var == "OUT" ? std::string("OUT_OWN") : table.var) + " = {\n" + rows + "};\n";
    }
    return "// Generated by data/mktemplates from its description of the tracks: not edited by hand.\n"
           "#include \"sorvant/writers/tracks/addwide_template.hpp\"\n\n"
           "namespace addwide_template {\n\nnamespace {\n" + texts + "}  // namespace\n\n" +
           defs +
           "// The output table takes over the other output tables' widths.\n"
           "const Table OUT = [] {\n"
           "    Table t = OUT_OWN;\n"
           "    for (const Table* from : {&OUT71, &OUTQ, &OUT50})\n"
           "        for (const auto& [nch, tpl] : *from) t[nch] = tpl;\n"
           "    return t;\n"
           "}();\n\n}  // namespace addwide_template\n";
}

std::vector<WideTable> wide_tables() {
    auto path_id = [](unsigned k) { return id12(TPL_A, TPL_B | (0x90 + k)); };
    const Bytes bus51 = path_id(0);
    WideTable tracks{"TRACKS", "wide tracks of 3 to 8 channels with no output, generated",
                     {{3, "A LCR"}, {4, "A Quad"}, {5, "A 5.0"}, {6, "A 5.1"}, {7, "A 7.0"}, {8, "A 7.1"}}, {}};
    WideTable out{"OUT", "wide tracks on an output path, generated", {{6, "A 5.1"}}, {{6, {40, bus51, "5.1", {}}}}};
    WideTable out71{"OUT71", "a 7.1 track on a 7.1 path, generated", {{8, "Wide 7.1"}}, {{8, {41, path_id(1), "7.1", {}}}}};
    WideTable outq{"OUTQ", "LCR and Quad tracks on sub-paths of a 5.1 path, generated",
                   {{3, "Wide LCR"}, {4, "Wide Quad"}},
                   {{3, {42, path_id(2), "LCR", bus51}}, {4, {43, path_id(3), "Quad", bus51}}}};
    WideTable out50{"OUT50", "a 5.0 track on a sub-path of a 5.1 path, generated", {{5, "Wide 5.0"}},
                    {{5, {44, path_id(4), "5.0", bus51}}}};
    return {tracks, out, out71, outq, out50};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mktemplates OUTDIR\n");
        return 2;
    }
    try {
        const auto paths = io_paths();
        const Path* in1 = &paths[0];
        const Path* in12 = &paths[8];
        Track mono{1, "Audio 1", id12(TPL_A, TPL_B | 0x11), id12(TPL_A, TPL_B | 0x12), 1, 0, 0, in1, 0, 1,
                   guids_of("sorvant mono template GUID "), 0, 0, std::nullopt};
        Track stereo{2, "Audio 2", id12(TPL_A, TPL_B | 0x21), id12(TPL_A, TPL_B | 0x22), 2, 1, 1, in12, 8, 11,
                     guids_of("sorvant stereo template GUID "), 0, 0, std::nullopt};
        std::filesystem::path dir = argv[1];
        std::filesystem::create_directories(dir);
        auto write_if_changed = [&](const std::string& file, const std::string& text) {
            auto path = (dir / file).string();
            try {
                if (common::read_file(path) == text) return;
            } catch (const std::exception&) {
            }
            common::write_file_atomic(path, text);
        };
        write_if_changed("addtrack_template.cpp",
                         module("addtrack_template", "addtrack_template.hpp", "an empty mono audio track, generated", mono));
        write_if_changed("addtracks_template.cpp",
                         module("addtracks_template", "addtracks_template.hpp", "an empty stereo audio track, generated", stereo));
        write_if_changed("addwide_template.cpp", wide_module(wide_tables()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mktemplates: %s\n", e.what());
        return 1;
    }
    return 0;
}
