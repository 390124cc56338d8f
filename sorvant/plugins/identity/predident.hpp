#pragma once
// Which Pro Tools plug-in of this computer's plug-in list a REAPER plug-in is: names and display
// names, the list index, resolution by identity codes and name, the mono build of a stereo
// plug-in, and the check of the list against teacher libraries.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "sorvant/plugins/identity/ptcache.hpp"

namespace predident {

using Pair = std::pair<std::string, std::string>;  // (manufacturer code, product code)

// The display name less its kind prefix ("VST3: " and the like, case counting), where it has one.
std::string strip_prefix(const std::string& display);
// Lower case, then only a-z, 0-9 and "+".
std::string norm(const std::string& s);
// The name and the vendor (the first bracket after a blank) of a display name.
std::pair<std::string, std::string> split_name(const std::string& display);
// The contents of the innermost brackets, left to right.
std::vector<std::string> brackets(const std::string& s);
// The value of a run of decimal digits, where it is below 2^32.
std::optional<std::uint32_t> u32_of_digits(const std::string& digits);
// Bytes read one to one as Latin-1 characters, in the UTF-8 form the plug-in list keys hold.
std::string code_text(common::BytesView b);

// The plug-in list by normalised name of its real-time types, by product code, and whole.
struct Index {
    std::map<std::string, std::set<Pair>> name;
    std::map<std::string, std::set<Pair>> product;
    std::set<Pair> all;
};
Index build_index(const ptcache::List& list);
// The index of a run's plug-in list, built at its first use and kept.
class KeptIndex {
   public:
    const Index& of(ptcache::PluginList& list);

   private:
    std::optional<Index> ix_;
};

struct CodeAnswer {
    std::string maker, product, how;  // how: "juce", "vst" or "uid"
};
// The plug-in of the list the identity's codes name, or none.
std::optional<CodeAnswer> by_codes(const std::string& ident, const Index& ix);
// Lower-case runs of three or more letters a-z that are no generic word.
std::set<std::string> words(const std::string& s);
// The normalised names under which a display name is looked up.
std::set<std::string> name_keys(const std::string& display);

// A plug-in of the list and how it was named, or no codes and why not.
struct Resolution {
    std::optional<std::string> maker, product;
    std::string how;
};
// By the identity's codes, then the name (SORVANT_IDCODES "0": by the name alone).
Resolution resolve(const std::string& display, const std::string& ident, KeptIndex& index, ptcache::PluginList& list);
Resolution resolve(const std::string& display, const std::string& ident, const Index& ix, const ptcache::List& list);
Resolution resolve_name(const std::string& display, const std::string& ident, const Index& ix);

// The maker's mono build of a stereo plug-in: its product code, the matching type's name and the
// name of the plug-in's own first type.
struct Sibling {
    std::string product, name;
    std::optional<std::string> first_name;
};
std::optional<Sibling> mono_sibling(const std::string& m, const std::string& p, ptcache::PluginList& list);
std::optional<Sibling> mono_sibling(const std::string& m, const std::string& p, const ptcache::List& list);

// What the list check reads of a teacher library: each plug-in's signature and, per type, its key
// (manufacturer, product and plug-in id codes, four bytes each) and channel counts.
struct LibType {
    common::Bytes key;
    std::int64_t in = 0, out = 0;
};
struct LibPlugin {
    std::string sig;
    std::vector<LibType> types;
};
using LibLoader = std::function<std::vector<LibPlugin>(const std::string& path)>;

// Holds this computer's plug-in list, read afresh, against the libraries' types, printing each
// type that differs and the summary line. A library that does not load stops the check with its
// error.
void check(const std::vector<std::string>& paths, const LibLoader& load, std::ostream& out);
// The developer command: args are its own name, then the library files. 0 after the summary,
// 2 without a library; a library that does not load throws.
int self_check_main(const std::vector<std::string>& args, std::ostream& out, const LibLoader& load);
// The same over the teacher library files as teachlib reads them.
int self_check_main(const std::vector<std::string>& args, std::ostream& out);
// What the check reads of one teacher library file.
std::vector<LibPlugin> library_types(const std::string& path);

}  // namespace predident
