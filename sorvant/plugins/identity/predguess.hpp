#pragma once
// A guessed Pro Tools identity for a REAPER plug-in that no plug-in list names: the maker and
// product codes from its VST3 or VST2 identity and REAPER's vendor name, a type code for each
// channel width from its maker's patterns or its framework's rule, and the guessed types added
// to the run's plug-in list.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "common/ordered_map.hpp"
#include "sorvant/plugins/identity/ptcache.hpp"

namespace predguess {

// The framework a VST3 GUID's fixed bytes tell, the codes at its places and its type rule.
struct GuidCodes {
    std::string framework;
    std::optional<std::string> maker, product, rule;
};
std::optional<GuidCodes> guid_codes(const std::string& ident);
// The VST2 id of a VST2 identity, or of a VST3 identity of the "VST2 id" form.
std::optional<std::string> vst2_id(const std::string& ident);
// JUCE's type code of a width ("jc" and two side letters); counts other than 0, 1, 2 throw
// std::out_of_range.
std::string juce_code(int n_in, int n_out, bool inst);
// dplug's type code: the product code's first two characters and the two counts.
std::string dplug_code(const std::string& product, int n_in, int n_out);
// Whether REAPER's saved state is JUCE's own.
bool is_juce(common::BytesView chunk);

// REAPER's vendor of a display name: its last bracket that is no channel note, trimmed.
std::string vendor_of(const std::string& display);
// Lower case, then only a-z and 0-9.
std::string norm_vendor(const std::string& s);
// Normalised vendor name to the count of type records of each maker code under it.
using VendorMap = common::OrderedMap<std::string, common::OrderedMap<std::string, long>>;
VendorMap build_vendor_map(const ptcache::List& list);
// A run's vendor map, built from the run's list once it holds a vendor.
class KeptVendors {
   public:
    const VendorMap& of(const ptcache::List& list);

   private:
    VendorMap vm_;
};

// A code and how it was found, or none and why.
struct Answer {
    std::optional<std::string> code;
    std::string how;
};
Answer maker_by_vendor(const std::string& vendor, const VendorMap& vm);

struct Guess {
    std::optional<std::string> maker, product;
    std::string how;  // begins "GUESSED by " where codes are given
};
Guess guess(const std::string& display, const std::string& ident, common::BytesView chunk, ptcache::PluginList& list,
            KeptVendors& vendors);
Guess guess(const std::string& display, const std::string& ident, common::BytesView chunk, const ptcache::List& list,
            const VendorMap& vm);

// The (product code, type code) of every real-time type of the maker with these counts.
std::vector<std::pair<std::string, std::string>> maker_ids(const std::string& mk, int n_in, int n_out,
                                                           const ptcache::List& list);
// One place of a letter template: '=' a fixed character, '+' the product code's character
// shifted by a value (modulo 256).
struct Place {
    char kind;
    std::uint32_t value;  // the character, or the shift
    bool operator==(const Place&) const = default;
};
using Template = std::array<Place, 4>;
std::optional<Template> letter_template(const std::vector<std::pair<std::string, std::string>>& ids);
// The type code of one width, or none and why.
Answer type_code(const std::string& mk, const std::string& pr, int n_in, int n_out, bool inst,
                 const std::optional<std::string>& framework_rule, const ptcache::List& list);

// The guessed types added to the list, mono before stereo, and a line for each width without one.
struct Registered {
    std::vector<ptcache::TypeRec> recs;
    std::vector<std::string> whys;
};
Registered register_types(const std::string& mk, const std::string& pr, const std::string& display,
                          const std::string& ident, common::BytesView chunk, ptcache::PluginList& list);
Registered register_types(const std::string& mk, const std::string& pr, const std::string& display,
                          const std::string& ident, common::BytesView chunk, ptcache::List& list);
// The value of a type record field most often found among the maker's types, else def.
std::int64_t common_value(const std::string& mk, std::optional<std::int64_t> ptcache::TypeRec::*field,
                          std::int64_t def, const ptcache::List& list);

// The fixed head of a guessed type's EffectID.
inline constexpr const char* EFFECT_PREFIX = "org.quorvel.sorvant.guessed.";

}  // namespace predguess
