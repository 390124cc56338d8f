// The Melodyne take planner: whether the Melodyne edits of an item's take can be carried into
// the session, and under which names REAPER's archive keeps the modification and its source.
#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "common/env.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_reading.hpp"

namespace sorvant {

namespace {

// Decides whether one take's Melodyne edits go into the session, and answers a pair: the names to
// look them up by, or the sentence of why not, or neither where the take has no Melodyne. The
// checks run from the plug-in chain over BYPASS and the archive to the ARAMOD kind, and the first
// that fails gives the sentence. Pooled edits are then looked up by the file's path, an item's own
// edits by its GUID and after that by the file's base name. The plan's ara_arc and ara_src have to
// be filled before the call.
constexpr const char* POOLED = "{00000000-0000-0000-0000-000000000001}";
constexpr const char* OWN = "{00000000-0000-0000-0000-000000000002}";

bool plugin_tag(const std::string& t) {
    return t == "VST" || t == "VST3" || t == "CLAP" || t == "AU" || t == "JS" || t == "DX";
}

std::string upper(std::string s) {
    // The cast to unsigned char is needed: std::toupper is undefined for a negative char, which a
    // byte of UTF-8 text can be.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// What follows the last "/" once every "\" is one.
std::string base_name(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    const auto cut = path.rfind('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The first value of the line, or the empty text.
std::string first_value(const Node& n, std::string_view key) {
    const auto v = reading::values(n, key);
    return v ? (*v)[0] : std::string();
}

// The FILE of the item's first SOURCE block, or the empty text.
std::string source_path(const Node& it) {
    const auto srcs = it.children("SOURCE");
    return srcs.empty() ? std::string() : first_value(*srcs[0], "FILE");
}

}  // namespace

std::pair<std::optional<AraRef>, std::optional<std::string>> Plan::ara_take(Node& it, Node& takefx, const std::string&) {
    using Answer = std::pair<std::optional<AraRef>, std::optional<std::string>>;
    auto no = [](const char* why) { return Answer{std::nullopt, std::string(why)}; };
    std::vector<const Node*> plugs;
    for (const auto& k : takefx.kids)
        if (plugin_tag(k->tag)) plugs.push_back(k.get());
    bool melodyne = false;
    for (const Node* p : plugs)
        melodyne = melodyne || (!p->args.empty() && p->args[0].find("Melodyne (Celemony)") != std::string::npos);
    // Both halves empty tells the caller that there is nothing to report, unlike a take that is
    // refused.
    if (!melodyne) return {std::nullopt, std::nullopt};
    if (plugs.size() > 1) return no("Melodyne with other take plug-ins: not written");
    // A chain with no BYPASS line counts as on; 0 1 0 is refused for its second value, the offline
    // one.
    if (const auto by = reading::values(takefx, "BYPASS"); by && ((*by)[0] != "0" || (by->size() > 1 && (*by)[1] != "0")))
        return no("Melodyne bypassed or offline: not written");
    if (!ara_arc || ara_arc->empty())
        return no("Melodyne: the project's own Melodyne data (<ARA com.celemony.ara.chunk.13>) was not read: not written");
    const std::string kind = upper(first_value(it, "ARAMOD"));
    const std::string path = source_path(it);
    std::set<std::string> names;
    for (const auto& [key, name] : ara_src) names.insert(name);
    if (kind == POOLED) {
        if (!common::env_on("SORVANT_ARAPOOL"))
            return no("Melodyne with its edits pooled for every item of the file (REAPER's pooled edits): not written");
        // Three tries from strict to loose. The tests of found keep a later try from replacing an
        // earlier hit, and the set makes the first name in sort order win. C:\Audio\Takes\Vox.wav
        // reaches vox.WAV just in the last one.
        std::optional<std::string> found;
        if (names.count(path)) found = path;
        for (const std::string& n : names)
            if (!found && lower(n) == lower(path)) found = n;
        for (const std::string& n : names)
            if (!found && lower(base_name(n)) == lower(base_name(path))) found = n;
        if (found && !found->empty()) return {AraRef{"POOL:" + *found, *found}, std::nullopt};
        return no("Melodyne (pooled edits): the project names no source for this take: not written");
    }
    if (kind != OWN) return no("Melodyne with no ARAMOD line of the item's own edits: not written");
    const std::string guid = first_value(it, "GUID");
    // Looks up in upper case but hands the GUID back as the project spells it.
    if (const auto at = ara_src.find(upper(guid)); at != ara_src.end()) return {AraRef{guid, at->second}, std::nullopt};
    const std::string base = base_name(path);
    if (!base.empty() && names.count(base)) return {AraRef{guid, base}, std::nullopt};
    return no("Melodyne: the project names no source for this take: not written");
}

}  // namespace sorvant
