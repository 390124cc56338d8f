#pragma once
// FabFilter's own settings document ("FFBS") and the frame Pro Tools keeps it in: read into its
// parts, written again from them, framed and taken out of the frame. The values are never
// decoded, so a document read and written again is the same bytes (one that lacks the closing
// FFEx section gains an empty one).
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/bytes.hpp"

namespace fabfdoc {

using common::Bytes;
using common::BytesView;

// The refusal of a form the FabFilter readers were not taught; one sentence.
struct Refuse : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr std::string_view HEAD_NAME = "FabFilter Plugin State";
inline constexpr std::string_view Q3_CODE = "FQ3p";

// Refuses with msg unless ok holds.
void need(bool ok, const std::string& msg);

// The string field at q of d (a u32 length below 4096, then its bytes) and the offset past it.
std::pair<Bytes, std::size_t> rstr(BytesView d, std::size_t q);
// The string field of b: its length as a u32, then b.
Bytes mkstr(BytesView b);

struct DocParts {
    Bytes floats;  // the values' bytes, 4 each, as stored
    std::uint32_t count = 0;
    Bytes preset;
    Bytes name;
    std::vector<std::pair<Bytes, Bytes>> pairs;
    std::optional<std::uint32_t> ffex;  // none where the document ends after its pairs
    std::optional<std::uint32_t> mid;   // none writes 1
};

// The offset where the values of a document end and its plug-in code stands (12 + 4 x count),
// or none where the document is too short to hold its count.
std::optional<std::uint64_t> values_end(BytesView d);

DocParts parse_doc(BytesView d, BytesView code = Q3_CODE);
// The document up to and with its pairs, without the closing FFEx section.
Bytes doc_head(const DocParts& p, BytesView code = Q3_CODE);
// The whole document: its head and the FFEx section (x 0 where the parts have none).
Bytes build_doc(const DocParts& p, BytesView code = Q3_CODE);

// Pro Tools' frame around a document: 64 bytes of head, the document, four zero bytes.
Bytes pt_state(BytesView doc, BytesView type_code, BytesView code = Q3_CODE);
// (document, type code) of a Pro-Q 3 state frame; refuses every other form.
std::pair<Bytes, Bytes> pt_doc(BytesView state);

}  // namespace fabfdoc
