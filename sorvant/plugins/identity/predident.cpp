/*
 * Turns a display name and an identity string into one (manufacturer, product) pair of the plug-in
 * list, or into a sentence saying why none was chosen. The name becomes a set of normalised keys
 * looked up in an Index, the identity becomes candidate codes, and resolve() weighs the two
 * against each other. Ambiguity gives no answer: two pairs under one name, or two makers of one
 * product code, are not settled by picking the first. The list has to be indexed before a lookup,
 * and KeptIndex does that once for a run. The same list also serves the search for a mono build
 * and the comparison with teacher libraries.
 */
#include "sorvant/plugins/identity/predident.hpp"

#include <algorithm>
#include <cstdlib>
#include <regex>

#include "common/env.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "sorvant/plugins/identity/teachlib.hpp"

namespace predident {

namespace {

// The order is free, since strip_prefix() compares each kind together with its ": ", so "VST"
// cannot match the start of "VST3: ".
const char* const KINDS[] = {"VST3i", "VST3", "VSTi", "VST", "AUi", "AU", "CLAPi",
                             "CLAP",  "LV2i", "LV2",  "DXi", "DX",  "JS"};

// Words too common to show that two names belong together; words() leaves them out. One- and
// two-letter words need no entry, as words() drops them by length.
const std::set<std::string>& generic() {
    static const std::set<std::string> g = {"and", "audio", "dual", "in",  "mono", "out",
                                            "plugin", "stereo", "the", "vst", "vst3", "x64"};
    return g;
}

// The lazy group keeps the blanks, "_" and "-" before the ending out of the stem: "Triple EQ 4 M"
// gives "Triple EQ 4". Case is ignored, so a plain name ending in "m" matches too; mono_sibling()
// counts a match only when the stem equals one of the stereo plug-in's own.
const std::regex& mono_end() {
    static const std::regex re(R"(^(.*?)[ _-]*(?:\(mono\)|mono|M)$)", std::regex::icase);
    return re;
}

// Used to delete the ending, so a name without one passes through unchanged.
const std::regex& stereo_end() {
    static const std::regex re(R"([ _-]*(?:\(stereo\)|stereo|St)$)", std::regex::icase);
    return re;
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string trimmed_lower(const std::string& s) { return common::unicode_lower(common::strip_space(s)); }

// The first word of a text split at white space, or none.
std::optional<std::string> first_word(const std::string& s) {
    const std::string_view v = common::lstrip_space(s);
    if (v.empty()) return std::nullopt;
    // next_code_point() moves i past the character it reads, so end trails at the end of the last
    // character that was no space.
    std::size_t i = 0, end = 0;
    while (i < v.size() && !common::is_space_code_point(common::next_code_point(v, i))) end = i;
    return std::string(v.substr(0, end));
}

// Expects hex digits only, as by_codes() ensures with its patterns; std::stoi throws on a pair
// that does not start as a number.
std::optional<common::Bytes> hex_bytes(const std::string& hex) {
    if (hex.size() % 2) return std::nullopt;
    common::Bytes b;
    for (std::size_t i = 0; i < hex.size(); i += 2) b.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return b;
}

// A decimal digit run below 2^32 as its four big-endian bytes read as a code.
std::optional<std::string> uid_code(const std::string& digits) {
    const auto v = u32_of_digits(digits);
    if (!v) return std::nullopt;
    // For example 1399803953 is 0x536F5031, whose bytes read "SoP1".
    const char b[4] = {char(*v >> 24), char(*v >> 16), char(*v >> 8), char(*v)};
    return code_text(common::BytesView(b, 4));
}

// The set is sorted, so the sentence lists its pairs in the same order on every run.
std::string pairs_text(const std::set<Pair>& pairs) {
    std::vector<std::string> parts;
    for (const auto& [m, p] : pairs) parts.push_back(m + p);
    return common::join(parts, ", ");
}

// Collecting into a set makes a pair found under several keys count once, which the callers' tests
// for exactly one hit depend on.
std::set<Pair> hits_of(const Index& ix, const std::set<std::string>& keys) {
    std::set<Pair> hits;
    for (const auto& k : keys)
        if (auto it = ix.name.find(k); it != ix.name.end()) hits.insert(it->second.begin(), it->second.end());
    return hits;
}

}  // namespace

std::string strip_prefix(const std::string& display) {
    for (const char* k : KINDS) {
        const std::string head = std::string(k) + ": ";
        // Returns after one prefix, so "VST: VST: A" keeps its second: "VST: A".
        if (display.compare(0, head.size(), head) == 0) return display.substr(head.size());
    }
    return display;
}

// Letters outside a-z are dropped, not transliterated, so a name made wholly of them gives "".
// Index names and lookup keys must both pass through here to meet.
std::string norm(const std::string& s) {
    std::string out;
    for (char c : common::unicode_lower(s))
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+') out += c;
    return out;
}

std::pair<std::string, std::string> split_name(const std::string& display) {
    const std::string s = strip_prefix(display);
    // Written as i + 1 < size because size - 1 would wrap round on an empty string.
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != ' ' || s[i + 1] != '(') continue;
        std::size_t j = i + 2;
        while (j < s.size() && s[j] != '(' && s[j] != ')') ++j;
        // A "(" met before the ")" rejects this opening and the scan goes on, so "A (x (y))"
        // splits into "A (x" and "y". Without any closed bracket the whole text is the name and
        // the vendor is empty.
        if (j < s.size() && s[j] == ')') return {s.substr(0, i), s.substr(i + 2, j - i - 2)};
    }
    return {s, std::string()};
}

std::vector<std::string> brackets(const std::string& s) {
    std::vector<std::string> out;
    std::size_t open = std::string::npos;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A later "(" replaces an open one, which is what keeps the innermost: "A (x (y))" yields
        // "y" alone, its second ")" having no opening left.
        if (s[i] == '(') open = i;
        else if (s[i] == ')' && open != std::string::npos) {
            out.push_back(s.substr(open + 1, i - open - 1));
            open = std::string::npos;
        }
    }
    return out;
}

std::optional<std::uint32_t> u32_of_digits(const std::string& digits) {
    // Skips leading zeros but keeps the last digit, so "000" still reads as 0.
    std::size_t i = 0;
    while (i + 1 < digits.size() && digits[i] == '0') ++i;
    // 2^32 has ten digits, so a longer run is out of range; refusing it here also keeps
    // std::stoull from throwing on overflow.
    if (digits.empty() || digits.size() - i > 10) return std::nullopt;
    const unsigned long long v = std::stoull(digits.substr(i));
    if (v >= 4294967296ULL) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

std::string code_text(common::BytesView b) {
    std::string out;
    // The unsigned loop variable keeps bytes from 0x80 up from turning negative. Such a byte takes
    // two bytes in UTF-8, so a four-byte code can give a longer string.
    for (std::uint8_t c : b) common::append_utf8(out, c);
    return out;
}

// A pair without a named native type is still reachable by its product code and in the whole set,
// just not by name. A name that normalises to nothing is filed under the key "".
Index build_index(const ptcache::List& list) {
    Index ix;
    for (const auto& [pair, recs] : list) {
        for (const auto& r : recs)
            if (r.native && r.name && !r.name->empty()) ix.name[norm(*r.name)].insert(pair);
        ix.product[pair.second].insert(pair);
        ix.all.insert(pair);
    }
    return ix;
}

// The list matters at the first call only; later calls return the kept index whatever list they
// pass, so use one KeptIndex per list. The reference lives as long as this object.
const Index& KeptIndex::of(ptcache::PluginList& list) {
    if (!ix_) ix_ = build_index(list.types());
    return *ix_;
}

// Collects candidates from the most specific to the least, "juce", "vst", "uid", and returns the
// first that the list confirms. An identity of neither form gives none.
std::optional<CodeAnswer> by_codes(const std::string& ident, const Index& ix) {
    static const std::regex vst3(R"(^(\d+)\{([0-9A-Fa-f]{32})\}$)"), vst2(R"(^(\d+)<([0-9A-Fa-f]+)>$)");
    struct Cand {
        const char* how;
        std::optional<std::string> maker;
        std::string product;
    };
    std::vector<Cand> cands;
    std::smatch m;
    std::string digits;
    if (std::regex_match(ident, m, vst3)) {
        digits = m[1].str();
        // The pattern demands 32 digits, so there is always a value here and it has 16 bytes; the
        // fixed offsets below rely on that.
        const common::Bytes g = *hex_bytes(m[2].str());
        // JUCE's GUIDs begin with its fixed eight bytes; the maker and product codes follow.
        const bool printable = std::all_of(g.begin() + 8, g.end(), [](char c) {
            const auto b = static_cast<std::uint8_t>(c);
            return b >= 32 && b < 127;
        });
        if (g.compare(0, 8, "\xAB\xCD\xEF\x01\x91\x82\xFA\xEB", 8) == 0 && printable)
            cands.push_back({"juce", code_text({g.data() + 8, 4}), code_text({g.data() + 12, 4})});
        // The product code is the four bytes after "VST": 56 53 54 53 6F 50 31 gives "SoP1". No
        // maker is stored there, so the list has to supply it.
        if (g[0] == 'V' && g[1] == 'S' && g[2] == 'T') cands.push_back({"vst", std::nullopt, code_text({g.data() + 3, 4})});
    } else if (std::regex_match(ident, m, vst2)) {
        digits = m[1].str();
        // A run of odd length makes no whole bytes and so no VST2 candidate.
        if (auto b = hex_bytes(m[2].str()); b && b->size() >= 3 && (*b)[0] == 'V' && (*b)[1] == 'S' && (*b)[2] == 'T')
            cands.push_back({"vst", std::nullopt, code_text({b->data() + 3, std::min<std::size_t>(4, b->size() - 3)})});
    } else {
        return std::nullopt;
    }
    // Tried last, as the fallback when the longer part of the identity names nothing in the list.
    if (auto u = uid_code(digits)) cands.push_back({"uid", std::nullopt, *u});
    for (const auto& c : cands) {
        if (c.maker) {
            if (ix.all.count({*c.maker, c.product})) return CodeAnswer{*c.maker, c.product, c.how};
            // A pair missing from the list does not end the search; the next candidate gets its
            // turn.
            continue;
        }
        auto it = ix.product.find(c.product);
        // A product code used by two makers cannot tell them apart, so it counts as no answer and
        // the name has to decide.
        if (it != ix.product.end() && it->second.size() == 1) {
            const Pair& p = *it->second.begin();
            return CodeAnswer{p.first, p.second, c.how};
        }
    }
    return std::nullopt;
}

// Only byte runs of a-z count, so digits, punctuation and accented letters split words: "BC Triple
// EQ 4 (Dual)" leaves just "triple", "bc" and "eq" being too short and "dual" generic.
std::set<std::string> words(const std::string& s) {
    std::set<std::string> out;
    const std::string low = common::unicode_lower(s);
    std::size_t i = 0;
    while (i < low.size()) {
        if (low[i] < 'a' || low[i] > 'z') {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < low.size() && low[j] >= 'a' && low[j] <= 'z') ++j;
        std::string w = low.substr(i, j - i);
        if (w.size() >= 3 && !generic().count(w)) out.insert(std::move(w));
        i = j;
    }
    return out;
}

// Gives the whole text, the text before each " (", those with the first word of each bracket in
// front, and those without a closing "mono" or "stereo". "VST3: Pro-C 2 (FabFilter)" gives
// "proc2fabfilter", "proc2" and both again behind "fabfilter".
std::set<std::string> name_keys(const std::string& display) {
    const std::string s = strip_prefix(display);
    std::set<std::string> keys = {norm(s)};
    for (std::size_t at = s.find(" ("); at != std::string::npos; at = s.find(" (", at + 1)) keys.insert(norm(s.substr(0, at)));
    for (const auto& v : brackets(s)) {
        const auto w = first_word(v);
        if (!w) continue;
        const std::string head = norm(*w);
        // The copy is needed: keys inserted during a walk over the set itself could sort later, be
        // visited in turn and grow without end.
        const std::set<std::string> now = keys;
        for (const auto& k : now) keys.insert(head + k);
    }
    const std::set<std::string> now = keys;
    for (const auto& k : now) {
        if (ends_with(k, "mono")) keys.insert(k.substr(0, k.size() - 4));
        if (ends_with(k, "stereo")) keys.insert(k.substr(0, k.size() - 6));
    }
    return keys;
}

Resolution resolve(const std::string& display, const std::string& ident, KeptIndex& index, ptcache::PluginList& list) {
    return resolve(display, ident, index.of(list), list.types());
}

Resolution resolve(const std::string& display, const std::string& ident, const Index& ix, const ptcache::List& list) {
    if (!common::env_on("SORVANT_IDCODES")) return resolve_name(display, ident, ix);
    // The name is looked up before the codes are judged, because a code without a maker of its own
    // must not contradict it.
    const std::set<Pair> hits = hits_of(ix, name_keys(display));
    if (const auto code = by_codes(ident, ix)) {
        const Pair mp{code->maker, code->product};
        // JUCE codes hold both maker and product, so they win even where the name points to
        // another plug-in.
        if (code->how == "juce") return {code->maker, code->product, "by its JUCE codes"};
        // A name that finds only other plug-ins contradicts the code, and neither side is
        // preferred. If the hits include the code's pair among others, the code settles which one
        // is meant.
        if (!hits.empty() && !hits.count(mp))
            return {std::nullopt, std::nullopt,
                    "its identity's codes name Pro Tools' " + code->maker + code->product + ", its name " + pairs_text(hits)};
        // With no name hit, a bare product code needs support: one word shared between the display
        // name and any type name of the plug-in. "Lonely Thing" passes for "Lonely Comp" through
        // "lonely"; "Zz" does not.
        std::set<std::string> own;
        if (const auto* recs = list.find(mp))
            for (const auto& r : *recs)
                if (r.name) {
                    const auto w = words(*r.name);
                    own.insert(w.begin(), w.end());
                }
        bool shared = false;
        // The vendor is split off first, so a shared maker name in the brackets is no support.
        for (const auto& w : words(split_name(display).first)) shared = shared || own.count(w);
        if (hits.count(mp) || shared)
            return {code->maker, code->product, std::string("by its identity's codes") + (hits.count(mp) ? " and its name" : "")};
        return {std::nullopt, std::nullopt,
                "its identity's product code is Pro Tools' " + code->maker + code->product + ", whose name shares no word with it"};
    }
    // From here the codes gave nothing and the name must find exactly one pair.
    if (hits.size() >= 2) return {std::nullopt, std::nullopt, common::cfmt("%zu plug-ins of Pro Tools' list have its name", hits.size())};
    if (hits.empty()) return {std::nullopt, std::nullopt, "no plug-in of Pro Tools' list has its name or its identity's codes"};
    return {hits.begin()->first, hits.begin()->second, "by its name"};
}

// Here the name decides and the codes can only confirm or veto, JUCE codes included. Its keys are
// narrower than those of name_keys(): one vendor word, and " Mono" or " Stereo" taken off only
// with this case and a blank before it.
Resolution resolve_name(const std::string& display, const std::string& ident, const Index& ix) {
    const auto [name, vendor] = split_name(display);
    std::set<std::string> keys = {norm(name)};
    if (ends_with(name, " Mono")) keys.insert(norm(name.substr(0, name.size() - 5)));
    if (ends_with(name, " Stereo")) keys.insert(norm(name.substr(0, name.size() - 7)));
    if (const auto w = first_word(vendor)) {
        const std::string head = norm(*w);
        const std::set<std::string> now = keys;
        for (const auto& k : now) keys.insert(head + k);
    }
    const std::set<Pair> hits = hits_of(ix, keys);
    const auto code = by_codes(ident, ix);
    // Tested ahead of the codes, so a code does not choose between two plug-ins of one name.
    if (hits.size() >= 2) return {std::nullopt, std::nullopt, common::cfmt("%zu plug-ins of Pro Tools' list have its name", hits.size())};
    if (hits.empty()) return {std::nullopt, std::nullopt, "no plug-in of Pro Tools' list has its name"};
    const Pair& hit = *hits.begin();
    if (code && Pair{code->maker, code->product} != hit)
        return {std::nullopt, std::nullopt,
                "its name is Pro Tools' " + hit.first + hit.second + ", its identity's codes " + code->maker + code->product};
    return {hit.first, hit.second, std::string("by its name") + (code ? " and its identity's codes" : "")};
}

std::optional<Sibling> mono_sibling(const std::string& m, const std::string& p, ptcache::PluginList& list) {
    return mono_sibling(m, p, list.types());
}

std::optional<Sibling> mono_sibling(const std::string& m, const std::string& p, const ptcache::List& list) {
    const auto* mine = list.find({m, p});
    std::set<std::string> own;
    if (mine)
        for (const auto& r : *mine)
            if (r.name) own.insert(trimmed_lower(std::regex_replace(*r.name, stereo_end(), "")));
    // Covers both a pair the list lacks and one whose types have no names; past this point mine is
    // not null.
    if (own.empty()) return std::nullopt;
    std::set<Pair> hits;
    for (const auto& [pair, recs] : list) {
        if (pair.first != m || pair.second == p) continue;
        for (const auto& r : recs) {
            std::smatch g;
            if (!r.name || r.in != 1 || r.out != 1 || !std::regex_match(*r.name, g, mono_end())) continue;
            // Stems are compared trimmed and in lower case, so " wide thing_Mono" meets "Wide
            // Thing Stereo". Types with equal product and name collapse into one hit.
            if (own.count(trimmed_lower(g[1].str()))) hits.insert({pair.second, *r.name});
        }
    }
    // Two products, or two different names within one product, leave the choice open and give
    // none.
    if (hits.size() != 1) return std::nullopt;
    return Sibling{hits.begin()->first, hits.begin()->second, mine->front().name};
}

void check(const std::vector<std::string>& paths, const LibLoader& load, std::ostream& out) {
    long same = 0, differ = 0, absent = 0;
    // Must outlive the loop: list refers into it, and r and picked are compared as pointers to its
    // records.
    ptcache::PluginList plugins;
    const ptcache::List& list = plugins.types();
    for (const auto& path : paths) {
        for (const auto& plugin : load(path)) {
            for (const auto& t : plugin.types) {
                // Checked before the three four-byte slices below, which would otherwise read past
                // the key.
                if (t.key.size() < 12) throw std::runtime_error(path + ": a type key of " + plugin.sig + " is shorter than its three codes");
                const std::string mfr = code_text({t.key.data(), 4}), prod = code_text({t.key.data() + 4, 4}),
                                  id = code_text({t.key.data() + 8, 4});
                const ptcache::TypeRec* r = nullptr;
                if (const auto* recs = list.find({mfr, prod}))
                    for (const auto& rec : *recs)
                        if (rec.id == id) {
                            // If the list repeats an id, its first record is the one compared.
                            r = &rec;
                            break;
                        }
                if (!r) {
                    ++absent;
                    continue;
                }
                // The stem value expected in the list: 0 for one channel, 1 for any other count.
                const auto stem = [](std::int64_t n) -> std::int64_t { return n == 1 ? 0 : 1; };
                const int n_in = static_cast<int>(t.in), n_out = static_cast<int>(t.out);
                const ptcache::TypeRec* picked = plugins.find(mfr, prod, n_in, n_out);
                // Equal counts and stems are not enough; find() must also return this very record
                // for these channels, or the type counts as differing.
                if (r->in == t.in && r->out == t.out && r->stem_in == stem(t.in) && r->stem_out == stem(t.out) && picked == r) {
                    ++same;
                    continue;
                }
                ++differ;
                out << common::cfmt("  DIFFERS %-10s %s lib %lld/%lld, cache %lld/%lld stems %lld/%lld, find() gives %s",
                                    plugin.sig.c_str(), common::repr(t.key).c_str(), (long long)t.in, (long long)t.out,
                                    (long long)r->in, (long long)r->out, (long long)r->stem_in, (long long)r->stem_out,
                                    picked ? picked->id.c_str() : "None")
                    << "\n";
            }
        }
    }
    out << common::cfmt("types of the libraries: %ld the same in Pro Tools' cache (channels, stems, and find() picks them), "
                        "%ld differ, %ld not installed here",
                        same, differ, absent)
        << "\n";
}

int self_check_main(const std::vector<std::string>& args, std::ostream& out, const LibLoader& load) {
    // args[0] is the command's own name, so fewer than two entries means no library was given, and
    // nothing is loaded.
    if (args.size() < 2) {
        out << "usage: " << (args.empty() ? std::string("check") : args[0])
            << " LIB [LIB ...]: Pro Tools' plug-in list held against teacher libraries\n";
        return 2;
    }
    check(std::vector<std::string>(args.begin() + 1, args.end()), load, out);
    return 0;
}

std::vector<LibPlugin> library_types(const std::string& path) {
    std::vector<LibPlugin> out;
    for (const auto& [sig, entry] : teachlib::load(path)) {
        LibPlugin p{sig, {}};
        for (const auto& [key, fields] : entry.types) {
            // A structured binding cannot be captured directly by a C++17 lambda, hence the named
            // reference for sig. A missing field and one of another type both throw, so no count
            // is silently taken as 0.
            const auto count = [&, &sig = sig](const char* name) {
                const teachlib::Value* v = fields.find(name);
                if (!v || !std::holds_alternative<std::int64_t>(*v))
                    throw std::runtime_error(path + ": a type of " + sig + " has no whole number \"" + name + "\"");
                return std::get<std::int64_t>(*v);
            };
            p.types.push_back({key, count("in"), count("out")});
        }
        out.push_back(std::move(p));
    }
    return out;
}

int self_check_main(const std::vector<std::string>& args, std::ostream& out) {
    return self_check_main(args, out, library_types);
}

}  // namespace predident
