#pragma once
// Melodyne archives for tests: a builder of the archive model, and the document, source and
// modification archives of one edited audio source as Pro Tools keeps them.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "common/bytes.hpp"
#include "harlune/plugins/ara_blob.hpp"
#include "harlune/session/melodyne.hpp"

namespace testsessions::ara_docs {

using common::Bytes;

inline Bytes u32(std::uint32_t v) {
    Bytes b;
    common::put_le32(b, v);
    return b;
}
// A "^" value: the element id and four more bytes.
inline Bytes ref(std::uint32_t id) { return u32(id) + u32(0); }
inline Bytes null_ref() { return u32(ara::NO_ELEMENT) + u32(0); }
inline Bytes integer(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
// GN extra data: n, the inline keys as descriptors, 8 bytes, r, r + p, payload, references.
inline Bytes gn(const std::vector<std::uint32_t>& keys, const Bytes& payload, const std::vector<std::uint32_t>& refs) {
    Bytes b = u32(static_cast<std::uint32_t>(keys.size() + 1));
    for (std::uint32_t k : keys) b += u32(k) + u32(1) + Bytes(1, 'i') + u32(4);
    const auto r = static_cast<std::uint32_t>(4 + 4 * refs.size());
    b += Bytes(8, '\0') + u32(r) + u32(r + static_cast<std::uint32_t>(payload.size())) + payload + u32(static_cast<std::uint32_t>(refs.size()));
    for (std::uint32_t id : refs) b += u32(id);
    return b;
}
inline Bytes gn_list(const std::vector<std::uint32_t>& refs) { return gn({}, "", refs); }
inline Bytes gn_string(const std::string& text) {
    const auto t = static_cast<std::uint32_t>(text.size() + 1);
    return u32(1) + Bytes(8, '\0') + u32(t) + u32(t) + text + Bytes(1, '\0');
}

// Builds an archive: names, classes (fields as name, count, type, size) and elements.
struct Builder {
    ara::Archive a;
    std::uint32_t name(const std::string& n) {
        for (std::size_t k = 0; k < a.string_table.size(); ++k)
            if (a.string_table[k] == n) return static_cast<std::uint32_t>(k);
        a.string_table.push_back(n);
        return static_cast<std::uint32_t>(a.string_table.size() - 1);
    }
    Builder& cls(const std::string& n, std::uint32_t word, std::initializer_list<std::tuple<std::string, std::uint32_t, char, std::uint32_t>> fields) {
        ara::Class c{n, word, {}};
        for (const auto& [f, count, type, size] : fields) {
            name(f);
            c.fields.push_back({f, count, static_cast<std::uint8_t>(type), size});
        }
        a.classes.push_back(std::move(c));
        return *this;
    }
    std::uint32_t class_index(const std::string& n) const {
        for (std::size_t k = 0; k < a.classes.size(); ++k)
            if (a.classes[k].name == n) return static_cast<std::uint32_t>(k);
        return ara::NO_ELEMENT;
    }
    Builder& el(std::uint32_t id, const std::string& cls_name, const Bytes& fixed, const Bytes& extra = "") {
        if (a.class_table.size() <= id) a.class_table.resize(id + 1, ara::NO_ELEMENT);
        a.class_table[id] = class_index(cls_name);
        a.entry_of[id] = a.entries.size();
        a.entries.push_back({id, class_index(cls_name), fixed, extra});
        return *this;
    }
};

inline void gn_classes(Builder& b) {
    b.cls("GNList", 101, {}).cls("GNString", 102, {}).cls("GNData", 103, {});
}

// The document: element 0 lists the sources (element 1) and the modifications (element 2).
inline ara::Archive document() {
    Builder b;
    gn_classes(b);
    b.cls("MUComponent", 0, {});  // declared without fields: the source's declaration holds
    b.cls("MUDocument", 1, {{"audioSources", 1, '^', 8}, {"audioModifications", 1, '^', 8}});
    b.el(0, "MUDocument", ref(1) + ref(2)).el(1, "GNList", "", gn_list({})).el(2, "GNList", "", gn_list({ara::NO_ELEMENT}));
    return b.a;
}

// A source: element 0 lists the source (2), whose persistent ID is "src-old" (3) and whose
// description (4 > 5) lists one element (7) of the components 9, none and 10.
inline ara::Archive source() {
    Builder b;
    gn_classes(b);
    b.cls("MUSourceDocument", 2, {{"audioSources", 1, '^', 8}})
        .cls("MUAudioSource", 3, {{"persistentID", 1, '^', 8}, {"customAudioSource", 1, '^', 8}})
        .cls("MUCustom", 4, {{"effectiveAudioSourceDescription", 1, '^', 8}})
        .cls("MUDescription", 5, {{"audioSourceElements", 1, '^', 8}})
        .cls("MUSourceElement", 6, {{"audioSourceComponents", 1, '^', 8}})
        .cls("MUComponent", 7, {{"level", 1, 'i', 4}});
    b.el(0, "MUSourceDocument", ref(1))
        .el(1, "GNList", "", gn_list({2}))
        .el(2, "MUAudioSource", ref(3) + ref(4))
        .el(3, "GNString", "", gn_string("src-old"))
        .el(4, "MUCustom", ref(5))
        .el(5, "MUDescription", ref(6))
        .el(6, "GNList", "", gn_list({7}))
        .el(7, "MUSourceElement", ref(8))
        .el(8, "GNList", "", gn_list({9, ara::NO_ELEMENT, 10}))
        .el(9, "MUComponent", integer(1))
        .el(10, "MUComponent", integer(2));
    return b.a;
}

// A modification: element 0 lists the modification (2), whose persistent ID is "mod-old" (3)
// and whose edit (4) links to the source's element x, component y by the missing id 9.
inline ara::Archive modification(std::int32_t x = 0, std::int32_t y = 2, std::uint32_t component = 9) {
    Builder b;
    gn_classes(b);
    b.cls("MUModificationDocument", 8, {{"audioModifications", 1, '^', 8}})
        .cls("MUAudioModification", 9, {{"persistentID", 1, '^', 8}, {"edit", 1, '^', 8}})
        .cls("MUAudioComponent", 10,
             {{"audioSourceComponent", 1, '^', 8}, {"splitArchiveSourceElementIndex", 1, 'i', 4}, {"splitArchiveSourceComponentIndex", 1, 'i', 4}});
    b.el(0, "MUModificationDocument", ref(1))
        .el(1, "GNList", "", gn_list({2}))
        .el(2, "MUAudioModification", ref(3) + ref(4))
        .el(3, "GNString", "", gn_string("mod-old"))
        .el(4, "MUAudioComponent", ref(component) + integer(x) + integer(y));
    return b.a;
}

// A document file as Pro Tools keeps it: the tag, two words, the stream's length and the
// zlib stream.
inline Bytes document_file(const Bytes& archive_bytes) { return zud::pack_ara_blob(archive_bytes); }

}  // namespace testsessions::ara_docs
