#pragma once
// The plug-in type sorvant makes to keep a REAPER plug-in's place in a session when Pro Tools has
// no form of it, and what its EffectID tells harlune of the plug-in it stands for.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/ascii_case.hpp"
#include "common/bytes.hpp"

namespace common {

inline constexpr const char* PLACEHOLDER_EFFECT = "com.quorvel.placeholder";
// The maker code of every placeholder type: one no plug-in has.
inline constexpr const char* PLACEHOLDER_MAKER = "Qrvl";

// The tag of REAPER's video processor, whose block is also the kind its placeholder carries.
inline constexpr const char* VIDEO_EFFECT_TAG = "VIDEO_EFFECT";

// The REAPER kinds a placeholder carries: those written as a <VST block, those written as a <CLAP
// block of the plug-in's CLAP id, REAPER's own JS effects, written as a <JS block of the effect's
// name, those written as an <AU, <DX or <LV2 block of the fields that name the plug-in, and the
// video processor, written as a <VIDEO_EFFECT block of its code.
inline constexpr const char* PLACEHOLDER_KINDS[] = {"VST", "VSTi", "VST3", "VST3i", "CLAP", "CLAPi", "JS",
                                                    "AU",  "AUi",  "DX",   "DXi",   "LV2",  "LV2i", VIDEO_EFFECT_TAG};

// The tag of the block a kind kept by its fields is written as (an instrument's kind less its
// "i"), else empty.
inline std::string placeholder_field_tag(std::string_view kind) {
    for (std::string_view tag : {"AU", "DX", "LV2"})
        if (kind == tag || (kind.size() == tag.size() + 1 && kind.starts_with(tag) && kind.back() == 'i')) return std::string(tag);
    return "";
}

// The fields of such a block after its name and its second field, as a placeholder's id keeps
// them: each ended by a line break, which no field of a REAPER line holds.
inline std::string placeholder_fields_text(const std::vector<std::string>& fields) {
    std::string out;
    for (const std::string& f : fields) out += f + '\n';
    return out;
}

inline std::vector<std::string> placeholder_fields(std::string_view text) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        out.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// The EffectID of a placeholder of that REAPER kind: ours, then the kind in lower case where it is
// one carried; ours alone otherwise.
inline std::string placeholder_effect(const std::string& kind) {
    for (const char* k : PLACEHOLDER_KINDS)
        if (kind == k) return std::string(PLACEHOLDER_EFFECT) + "." + ascii_lower(kind);
    return PLACEHOLDER_EFFECT;
}

// The REAPER kind a placeholder's EffectID names, else empty.
inline std::string placeholder_kind(const std::string& effect_id) {
    const std::string_view ours = PLACEHOLDER_EFFECT;
    if (effect_id.size() <= ours.size() + 1 || !effect_id.starts_with(ours) || effect_id[ours.size()] != '.') return "";
    const std::string_view tail = std::string_view(effect_id).substr(ours.size() + 1);
    for (const char* k : PLACEHOLDER_KINDS)
        if (tail == ascii_lower(k)) return k;
    return "";
}

// What a placeholder's state holds of the REAPER block it stands for, so that the way back writes
// the block as it was: REAPER's name of the plug-in (kind, name and maker), the block's second
// field (a VST's file, a CLAP's id, a JS effect's own name, an AU's own name) and a VST's id, or
// the fields after the second of an <AU, <DX or <LV2 block (an AU's type, subtype and maker), or
// a video processor's code and parameters (the lines of its <CODE block, then its CODEPARM line).
struct PlaceholderOrigin {
    std::string label, file, id;
    bool operator==(const PlaceholderOrigin&) const = default;
};

namespace placeholder_detail {

inline constexpr std::string_view ROOT = "<QuorvelPlaceholder";
inline constexpr std::string_view FIELDS[] = {"label", "file", "id"};

inline std::string escaped(std::string_view v) {
    std::string out;
    for (char c : v) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\n': out += "&#10;"; break;
            case '\r': out += "&#13;"; break;
            case '\t': out += "&#9;"; break;
            default: out += c;
        }
    }
    return out;
}

// The attribute's text with its entities read back, or none where one is not of those written.
inline std::optional<std::string> unescaped(std::string_view v) {
    static constexpr std::pair<std::string_view, char> ENTITIES[] = {{"&amp;", '&'}, {"&lt;", '<'},   {"&gt;", '>'}, {"&quot;", '"'},
                                                                     {"&#10;", '\n'}, {"&#13;", '\r'}, {"&#9;", '\t'}};
    std::string out;
    for (std::size_t i = 0; i < v.size();) {
        if (v[i] != '&') {
            out += v[i++];
            continue;
        }
        bool known = false;
        for (const auto& [e, c] : ENTITIES)
            if (v.substr(i, e.size()) == e) {
                out += c;
                i += e.size();
                known = true;
                break;
            }
        if (!known) return std::nullopt;
    }
    return out;
}

}  // namespace placeholder_detail

// The origin as JUCE keeps a document: "VC2!", the text's length (32 bits, little-endian), the
// XML text and a zero byte.
inline std::string placeholder_doc(const PlaceholderOrigin& o) {
    using namespace placeholder_detail;
    const std::string* values[] = {&o.label, &o.file, &o.id};
    std::string xml(ROOT);
    for (std::size_t k = 0; k < 3; ++k) xml += " " + std::string(FIELDS[k]) + "=\"" + escaped(*values[k]) + "\"";
    xml += "/>";
    std::string out = "VC2!";
    put_le32(out, static_cast<std::uint32_t>(xml.size()));
    return out + xml + '\0';
}

// The origin such a document holds, or none where it holds something else.
inline std::optional<PlaceholderOrigin> placeholder_origin(std::string_view doc) {
    using namespace placeholder_detail;
    if (doc.size() < 9 || doc.substr(0, 4) != "VC2!") return std::nullopt;
    const std::uint32_t n = le32(doc, 4);
    if (doc.size() - 9 < n || doc[8 + n] != '\0') return std::nullopt;
    std::string_view xml = doc.substr(8, n);
    if (!xml.starts_with(ROOT) || !xml.ends_with("/>")) return std::nullopt;
    xml = xml.substr(ROOT.size(), xml.size() - ROOT.size() - 2);
    PlaceholderOrigin o;
    std::string* values[] = {&o.label, &o.file, &o.id};
    for (std::size_t k = 0; k < 3; ++k) {
        const std::string head = " " + std::string(FIELDS[k]) + "=\"";
        if (!xml.starts_with(head)) return std::nullopt;
        xml.remove_prefix(head.size());
        const std::size_t close = xml.find('"');
        if (close == std::string_view::npos) return std::nullopt;
        auto v = unescaped(xml.substr(0, close));
        if (!v) return std::nullopt;
        *values[k] = std::move(*v);
        xml.remove_prefix(close + 1);
    }
    if (!xml.empty() || o.label.empty()) return std::nullopt;
    return o;
}

}  // namespace common
