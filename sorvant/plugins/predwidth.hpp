#pragma once
// A taught plug-in's type for another channel width: its type entry, settings file entry and
// state rewritten with the identity Pro Tools' plug-in list gives that width; and the check of
// those predictions against every two-width plug-in of teacher library files.
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "sorvant/plugins/addinsert.hpp"
#include "sorvant/plugins/identity/ptcache.hpp"

namespace predwidth {

using common::Bytes;
using common::BytesView;

// A library type record: field name to value ("type", "file", "in", "out", "state", "chunk", ...).
using Fields = std::map<std::string, addinsert::Value>;
// A record's field of bytes, or none where it is absent or not bytes.
const Bytes* bytes_field(const Fields& f, const std::string& key);
// A record's whole-number field, or none.
std::optional<std::int64_t> whole_field(const Fields& f, const std::string& key);
// A library entry's types: (key, record), in the library's order.
using Types = std::vector<std::pair<Bytes, Fields>>;

// An entry that is not of the form measured; carries the sentence.
class FormatError : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
};

// The known type's record rewritten for the wanted width, and the list's record of that width.
struct Predicted {
    Fields type;
    const ptcache::TypeRec* predicted = nullptr;
};
// The type of n_in in, n_out out predicted from the entry's nearest type and the run's plug-in
// list, or none and why.
std::pair<std::optional<Predicted>, std::string> predict(const Types& d, int n_in, int n_out,
                                                        ptcache::PluginList& list);

// The type entry for the other width; a FormatError where it is not of the measured form.
Bytes type_entry(BytesView te, BytesView codes, int n_in, int n_out, BytesView new_codes, int new_in, int new_out,
                 const std::string& old_eff, const std::string& new_eff);
// The settings file entry with the other width's codes; none for none.
std::optional<Bytes> file_entry(const Bytes* fe, BytesView codes, BytesView new_codes);
// The three four-byte codes of the first twelve bytes, each reversed.
Bytes rev(BytesView c);
// 0 for one channel, 1 for any other count.
int stem(int n);

// A teacher library as the check reads it: signature to types, in the file's order.
using Library = std::vector<std::pair<std::string, Types>>;
using Loader = std::function<Library(const std::string&)>;
// Predicts every width of every plug-in the files hold in two or more widths from each other
// width alone, and prints each prediction held against the library's own and a summary.
void check(const std::vector<std::string>& lib_paths, const Loader& load, ptcache::PluginList& list,
           std::ostream& out);
// A teacher library file as the check reads it.
Library load_library(const std::string& path);

}  // namespace predwidth
