#pragma once
// What the template data generators share: bytes kept as a C++ literal of the base64 of their
// zlib stream, and hex descriptions of blocks, each checked against its SHA-256 digest.
#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <zlib.h>

#include "common/bytes.hpp"
#include "common/digest.hpp"
#include "common/text.hpp"

namespace template_module {

using common::Bytes;

inline Bytes deflate(const Bytes& in) {
    uLongf len = compressBound(static_cast<uLong>(in.size()));
    Bytes out(len, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(in.data()),
                  static_cast<uLong>(in.size()), 9) != Z_OK)
        throw std::runtime_error("zlib does not compress");
    out.resize(len);
    return out;
}

// A C++ string literal of base64 text, in lines of 100 characters indented by `indent` spaces.
inline std::string literal(const std::string& text, std::size_t indent = 4) {
    const std::string head = "\n" + std::string(indent, ' ') + "\"";
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 100) out += head + text.substr(i, 100) + "\"";
    return out.empty() ? "\"\"" : out;
}

// The literal of the base64 of the bytes' zlib stream.
inline std::string packed(const Bytes& bytes, std::size_t indent = 4) {
    return literal(common::base64_encode(deflate(bytes)), indent);
}

struct Section {
    std::string name, digest, hex;
};

// Reads a hex description: "# sha256 HEX" names the digest of the section's bytes, other lines
// starting with '#' are comments, the rest is hex. With `named`, each "## NAME" line opens a
// section; without, the whole description is one section with no name.
inline std::vector<Section> read_sections(const std::string& text, bool named) {
    std::vector<Section> sections;
    if (!named) sections.emplace_back();
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t e = text.find('\n', i);
        if (e == std::string::npos) e = text.size();
        const std::string line = text.substr(i, e - i);
        i = e + 1;
        if (named && line.rfind("## ", 0) == 0) {
            const std::size_t end = line.find_first_of(": ", 3);
            sections.push_back(Section{line.substr(3, end == std::string::npos ? std::string::npos : end - 3), "", ""});
        } else if (line.rfind("# sha256 ", 0) == 0) {
            if (sections.empty()) throw std::runtime_error("a digest before the first section");
            sections.back().digest = line.substr(9);
        } else if (!line.empty() && line[0] != '#') {
            if (sections.empty()) throw std::runtime_error("bytes before the first section");
            sections.back().hex += line + " ";
        }
    }
    return sections;
}

// A named description's sections by name; `at` fails on a name that has none.
struct Sections {
    std::map<std::string, Section> by_name;
    explicit Sections(const std::string& text) {
        for (auto& s : read_sections(text, true)) by_name[s.name] = s;
    }
    const Section& at(const std::string& name) const {
        auto it = by_name.find(name);
        if (it == by_name.end()) throw std::runtime_error("no section " + name);
        return it->second;
    }
};

// The label of a description's "# source LABEL" line.
inline std::string source_line(const std::string& text) {
    const std::size_t at = text.find("\n# source ");
    if (at == std::string::npos) throw std::runtime_error("no source line");
    return text.substr(at + 10, text.find('\n', at + 1) - at - 10);
}

// The bytes of the ENTRY section (a name-list entry, not a block), proved against its digest.
inline Bytes checked_entry(const Sections& sections) {
    const Section& e = sections.at("ENTRY");
    const Bytes entry = common::unhex(e.hex);
    if (common::sha256_hex(entry) != e.digest) throw std::runtime_error("ENTRY: the bytes do not have their digest");
    return entry;
}

// A section's bytes, proved against its digest, with the content type of the block they hold.
struct Block {
    Bytes bytes;
    unsigned ctype = 0;
    std::string digest;
};

inline Block checked_block(const Section& s) {
    const std::string who = s.name.empty() ? "" : s.name + ": ";
    Block b{common::unhex(s.hex), 0, ""};
    b.digest = common::sha256_hex(b.bytes);
    if (s.digest.empty() || b.digest != s.digest)
        throw std::runtime_error(who + "the bytes have the digest " + b.digest + ", not " + s.digest);
    if (b.bytes.size() < 9 || static_cast<unsigned char>(b.bytes[0]) != 0x5a)
        throw std::runtime_error(who + "the bytes are not a block");
    b.ctype = static_cast<unsigned char>(b.bytes[7]) | static_cast<unsigned>(static_cast<unsigned char>(b.bytes[8])) << 8;
    return b;
}

// The source of a data module that holds one block as the item `item` of namespace `module`,
// from the hex description `text` (one section); `header` is the header the module includes.
inline std::string one_item_module(const std::string& text, const std::string& module, const std::string& item,
                                   const std::string& header) {
    const Block b = checked_block(read_sections(text, false).front());
    return "// Generated by data/mk" + module + " from data/" + module + ".hex: not edited by hand.\n"
           "#include \"" + header + "\"\n\n"
           "namespace " + module + " {\n\nnamespace {\n"
           "constexpr std::string_view TEXT[] = {" + packed(b.bytes) + "};\n"
           "}  // namespace\n\n" +
           common::cfmt("const templatelib::TemplateItem %s{0x%04x, %zu, \"%s\", TEXT};\n", item.c_str(), b.ctype,
                        b.bytes.size(), b.digest.c_str()) +
           "\n}  // namespace " + module + "\n";
}

}  // namespace template_module
