/*
 * Guesses the Pro Tools codes of a plug-in that the lists do not know, from REAPER's display name
 * and identity string, and adds type records for it. guess reads the product code out of a VST3 or
 * VST2 identity, takes the maker from there or from the vendor map, and refuses a pair the lists
 * already hold. With the codes in hand, register_types asks type_code for a mono and a stereo type
 * and appends what it gets to the list. Since that changes the list, guess has to come before
 * register_types for the same plug-in. A failed guess comes back as an empty code with a reason to
 * show.
 */
#include "sorvant/plugins/identity/predguess.hpp"

#include <algorithm>
#include <map>
#include <regex>
#include <set>

#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "sorvant/plugins/identity/predident.hpp"

namespace predguess {

namespace {

// One way a framework builds its 16-byte VST3 identity. All runs in fixed must match; maker_at and
// product_at are then the offsets of the four-byte codes, empty where the form holds none.
// reversed marks codes stored last byte first, and rule names the fallback that type_code may use.
struct Form {
    const char* framework;
    std::vector<std::pair<std::size_t, const char*>> fixed;  // (offset, bytes as hex)
    std::optional<std::size_t> maker_at, product_at;
    bool reversed;
    const char* rule;  // nullptr: none
};

const std::vector<Form>& guid_forms() {
    // guid_codes takes the first form that matches. In the JUCE row the fixed run fills bytes 0 to
    // 7, the maker 8 to 11 and the product 12 to 15, so no code reaches past the 16 bytes.
    static const std::vector<Form> forms = {
        {"JUCE", {{0, "ABCDEF019182FAEB"}}, 8, 12, false, "juce"},
        {"iPlug", {{0, "F2AEE70D00DE4F4E"}}, 8, 12, false, nullptr},
        {"dplug", {{0, "0B20BA920CE0B145"}}, 8, 12, true, "dplug"},
        {"NUGEN", {{0, "0CDBB66985D548A9"}}, 8, 12, false, nullptr},
        {"Arturia", {{4, "41564953"}, {12, "50726F63"}}, 0, 8, false, nullptr},
        {"u-he", {{0, "D39D5B69D6AF42FA12345678"}}, std::nullopt, 12, false, nullptr},
        {"VST2 id", {{0, "565354"}}, std::nullopt, 3, false, nullptr},
    };
    return forms;
}

// The makers whose VST2 ids are not their Pro Tools product codes, with one measured example.
const std::vector<std::pair<const char*, const char*>>& vst2_other() {
    // The code is compared exactly, case included; the example only goes into the refusal text.
    static const std::vector<std::pair<const char*, const char*>> rows = {
        {"Antr", "VMq5 is Arti"}, {"Jptr", "AT81 is ATun"}, {"Wzoo", "rPcV is VacP"},
        {"cele", "Mlpg is MPLG"}, {"iZtp", "ZnBT is ZBT0"}, {"ksWV", "BTFM is LTTF"},
        {"Lin6", "6HDV is 6HLD"}, {"Spec", "StyM is SRMX"}, {"Toon", "Ezmx is EZmx"},
    };
    return rows;
}

const std::regex& not_vendor() {
    // Bracketed texts that tell a width or a build, such as "2 out", "16ch" or "x64". The whole
    // text has to match, so a vendor whose name merely begins with "Mono" is kept.
    static const std::regex re(R"(^(\d+\s*(out|in|ch)|mono|stereo|dual|x64|x86)$)", std::regex::icase);
    return re;
}

common::Bytes unhex(const std::string& hex) {
    common::Bytes b;
    // An odd last digit is dropped and std::stoi throws where no hex digit starts a pair; the
    // callers pass only the table's runs and digits that a pattern has matched.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) b.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return b;
}

// Four bytes between 32 and 126 as a code.
std::optional<std::string> printable_code(common::BytesView four) {
    // The cast matters where char is signed: a byte of 128 or more would otherwise be negative.
    for (char c : four)
        if (static_cast<std::uint8_t>(c) < 32 || static_cast<std::uint8_t>(c) >= 127) return std::nullopt;
    return std::string(four);
}

std::u32string points(const std::string& s) {
    std::u32string out;
    // next_code_point moves i on. A malformed sequence becomes U+FFFD, so it still counts as one
    // character and later positions stay aligned.
    for (std::size_t i = 0; i < s.size();) {
        const long cp = common::next_code_point(s, i);
        out.push_back(cp < 0 ? 0xFFFD : static_cast<char32_t>(cp));
    }
    return out;
}

// Only the low byte is kept, so a letter plus a shift wraps at 256: 'B' is 66, and 66 + 255 = 321
// gives 65, 'A'.
std::string latin1_char(std::uint32_t v) { return common::latin1(std::string(1, static_cast<char>(v & 0xff))); }

bool starts_with(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }

}  // namespace

std::optional<GuidCodes> guid_codes(const std::string& ident) {
    static const std::regex vst3(R"(^(\d+)\{([0-9A-Fa-f]{32})\}$)");
    std::smatch m;
    // The pattern demands exactly 32 hex digits, which is what makes the fixed offsets into g
    // valid.
    if (!std::regex_match(ident, m, vst3)) return std::nullopt;
    const common::Bytes g = unhex(m[2].str());
    for (const Form& f : guid_forms()) {
        const bool applies = std::all_of(f.fixed.begin(), f.fixed.end(), [&](const auto& run) {
            const common::Bytes want = unhex(run.second);
            return g.compare(run.first, want.size(), want) == 0;
        });
        if (!applies) continue;
        // A code is empty when the form has no place for it or when its bytes are not printable.
        const auto code = [&](std::optional<std::size_t> at) -> std::optional<std::string> {
            if (!at) return std::nullopt;
            std::string four = g.substr(*at, 4);
            if (f.reversed) std::reverse(four.begin(), four.end());
            return printable_code(four);
        };
        // The search ends at the first form that fits, even if its codes turn out empty, so a
        // caller has to test each code by itself.
        return GuidCodes{f.framework, code(f.maker_at), code(f.product_at),
                         f.rule ? std::optional<std::string>(f.rule) : std::nullopt};
    }
    return std::nullopt;
}

std::optional<std::string> vst2_id(const std::string& ident) {
    // A known VST3 identity is settled here: it gives a VST2 id only in the one form made from
    // such an id. An identity of no known form goes on and fails the pattern below.
    if (const auto g = guid_codes(ident)) return g->framework == "VST2 id" ? g->product : std::nullopt;
    static const std::regex vst2(R"(^(\d+)<[0-9A-Fa-f]*>$)");
    std::smatch m;
    if (!std::regex_match(ident, m, vst2)) return std::nullopt;
    const auto v = predident::u32_of_digits(m[1].str());
    if (!v) return std::nullopt;
    // The number is read high byte first: 1094861636 is 0x41424344 and gives "ABCD".
    const char b[4] = {char(*v >> 24), char(*v >> 16), char(*v >> 8), char(*v)};
    return printable_code(common::BytesView(b, 4));
}

// Letters count channels from 'a' for 0, so 2 in 2 out is "jccc" and 1 in 1 out "jcbb". An
// instrument counts as having no input, which makes its stereo code "jcac". More than two channels
// on a side that is used throws.
std::string juce_code(int n_in, int n_out, bool inst) {
    const auto side = [](int n) {
        if (n < 0 || n > 2) throw std::out_of_range(common::cfmt("JUCE's type codes know no side of %d channels", n));
        return static_cast<char>('a' + n);
    };
    return std::string("jc") + side(inst ? 0 : n_in) + side(n_out);
}

std::string dplug_code(const std::string& product, int n_in, int n_out) {
    // The first two characters of the product and the two widths: "Abcd" with 2 in and 2 out gives
    // "Ab22".
    return common::cut_code_points(product, 2) + std::to_string(n_in) + std::to_string(n_out);
}

bool is_juce(common::BytesView chunk) {
    if (chunk.substr(0, 64).find("VC2!") != std::string_view::npos) return true;
    // The second marker may stand anywhere except at the very start; the first has to lie wholly
    // within the first 64 bytes.
    const std::size_t at = chunk.find("JUCEPrivateData");
    return at != std::string_view::npos && at > 0;
}

std::string vendor_of(const std::string& display) {
    const std::string s = predident::strip_prefix(display);
    const std::vector<std::string> inner = predident::brackets(s);
    // Goes from the last bracket back, because widths may follow the vendor: for "Synth (Maker) (2
    // out)" the last one is passed over and "Maker" is the answer.
    for (auto it = inner.rbegin(); it != inner.rend(); ++it) {
        const std::string t(common::strip_space(*it));
        if (!std::regex_match(t, not_vendor())) return t;
    }
    return std::string();
}

// Makes spellings comparable by keeping lower-case ASCII letters and digits, so "Acme Audio, Ltd."
// becomes "acmeaudioltd". A name without any of these becomes empty.
std::string norm_vendor(const std::string& s) {
    std::string out;
    for (char c : common::unicode_lower(s))
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
    return out;
}

VendorMap build_vendor_map(const ptcache::List& list) {
    VendorMap vm;
    for (const auto& [pair, recs] : list)
        for (const auto& r : recs)
            if (r.vendor && !r.vendor->empty()) ++vm[norm_vendor(*r.vendor)][pair.first];
    return vm;
}

const VendorMap& KeptVendors::of(const ptcache::List& list) {
    // The map is built from the list of the first call and kept, so one KeptVendors belongs to one
    // list, and records added later are not counted. An empty map is built again on the next call.
    if (vm_.empty()) vm_ = build_vendor_map(list);
    return vm_;
}

Answer maker_by_vendor(const std::string& vendor, const VendorMap& vm) {
    const std::string v = norm_vendor(vendor);
    if (v.empty()) return {std::nullopt, "REAPER names no vendor"};
    common::OrderedMap<std::string, long> counts;
    for (const auto& [name, makers] : vm) {
        // One name may begin with the other, so "acme" finds "acmeaudio", but only when both have
        // four characters or more; a shorter one needs an exact match.
        const bool match = name == v || (name.size() >= 4 && v.size() >= 4 && (starts_with(name, v) || starts_with(v, name)));
        if (!match) continue;
        // The same maker can stand under several matching names, and its counts are added up
        // before the ranking.
        for (const auto& [mk, n] : makers) counts[mk] += n;
    }
    if (counts.empty()) return {std::nullopt, "no maker of the lists is named " + common::repr_text(vendor)};
    std::vector<std::pair<std::string, long>> ranked(counts.begin(), counts.end());
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    // Equal counts at the top decide nothing: 3 and 3 is refused, while 3 and 2 gives the first.
    if (ranked.size() >= 2 && ranked[0].second == ranked[1].second)
        return {std::nullopt, "two makers of the lists are named " + common::repr_text(vendor) + " (" + ranked[0].first + ", " +
                                  ranked[1].first + ")"};
    return {ranked[0].first, "its vendor " + common::repr_text(vendor)};
}

Guess guess(const std::string& display, const std::string& ident, common::BytesView chunk, ptcache::PluginList& list,
            KeptVendors& vendors) {
    const ptcache::List& types = list.types();
    return guess(display, ident, chunk, types, vendors.of(types));
}

Guess guess(const std::string& display, const std::string& ident, common::BytesView, const ptcache::List& list,
            const VendorMap& vm) {
    const auto g = guid_codes(ident);
    std::string maker, product, how;
    // Identities made from a VST2 id are left to the other branch, where the makers whose ids
    // differ from their product codes are ruled out.
    if (g && g->product && !g->product->empty() && g->framework != "VST2 id") {
        product = *g->product;
        how = "the codes in its VST3 identity (" + g->framework + "'s form)";
        if (g->maker) {
            maker = *g->maker;
        } else {
            // The form holds only the product, so the vendor in the display name has to supply the
            // maker.
            const Answer by = maker_by_vendor(vendor_of(display), vm);
            if (!by.code) return {std::nullopt, std::nullopt, "its VST3 identity holds the product code " + common::repr_text(product) + ", but " + by.how};
            maker = *by.code;
            how += ", the maker by " + by.how;
        }
    } else {
        const auto pid = vst2_id(ident);
        if (!pid)
            return {std::nullopt, std::nullopt,
                    "its identity holds no Pro Tools codes (a VST3 identity of no known form, and no VST2 id)"};
        const Answer by = maker_by_vendor(vendor_of(display), vm);
        if (!by.code) return {std::nullopt, std::nullopt, "its VST2 id is " + common::repr_text(*pid) + ", but " + by.how};
        for (const auto& [mk, example] : vst2_other())
            if (*by.code == mk)
                return {std::nullopt, std::nullopt,
                        std::string("its maker's VST2 ids are not its Pro Tools product codes (measured: ") + example + ")"};
        maker = *by.code;
        product = *pid;
        how = "its VST2 id as the product code, the maker by " + by.how;
    }
    // A pair in the lists belongs to a known plug-in, and using it would give this one the other's
    // identity.
    if (list.contains({maker, product}))
        return {std::nullopt, std::nullopt, "its guessed codes " + maker + product + " are another plug-in's in the lists"};
    return {maker, product, "GUESSED by " + how};
}

// Pairs of product code and type id, taken from the maker's native records of exactly this width;
// a product appears once for each such record.
std::vector<std::pair<std::string, std::string>> maker_ids(const std::string& mk, int n_in, int n_out,
                                                           const ptcache::List& list) {
    std::vector<std::pair<std::string, std::string>> ids;
    for (const auto& [pair, recs] : list) {
        if (pair.first != mk) continue;
        for (const auto& r : recs)
            if (r.native && r.in == n_in && r.out == n_out) ids.emplace_back(pair.second, r.id);
    }
    return ids;
}

std::optional<Template> letter_template(const std::vector<std::pair<std::string, std::string>>& ids) {
    if (ids.empty()) return std::nullopt;
    std::vector<std::pair<std::u32string, std::u32string>> pts;
    for (const auto& [pr, id] : ids) pts.emplace_back(points(pr), points(id));
    // Each of the four places gets one rule: '=' for a character that all ids share, or '+' for
    // one shift from the product code's character. With products "ABcd" and "XYef" and ids "ABm1"
    // and "XYm1", the first two places have shift 0 and the last two are fixed. A single record
    // always yields four fixed characters.
    Template t{};
    for (std::size_t k = 0; k < 4; ++k) {
        std::set<char32_t> chars;
        std::set<std::uint32_t> shifts;
        bool whole = true;  // every code has a character here
        for (const auto& [pr, id] : pts) {
            if (id.size() <= k) {
                whole = false;
                break;
            }
            chars.insert(id[k]);
            // 0x100 lies outside the real shifts of 0 to 255, so a place that some product code is
            // too short for can only become a fixed character.
            if (pr.size() > k) shifts.insert((static_cast<std::uint32_t>(id[k]) - static_cast<std::uint32_t>(pr[k])) & 0xff);
            else shifts.insert(0x100);  // no product character to shift from
        }
        if (!whole) return std::nullopt;
        if (chars.size() == 1) t[k] = {'=', *chars.begin()};
        else if (shifts.size() == 1 && *shifts.begin() < 0x100) t[k] = {'+', *shifts.begin()};
        else return std::nullopt;
    }
    return t;
}

// Tries the evidence from strongest to weakest: ids that are all JUCE's, a letter rule, an id held
// by more than half, and last the framework's own rule. Each refusal carries its reason in the
// answer.
Answer type_code(const std::string& mk, const std::string& pr, int n_in, int n_out, bool inst,
                 const std::optional<std::string>& framework_rule, const ptcache::List& list) {
    const auto ids = maker_ids(mk, n_in, n_out, list);
    std::string why;
    if (ids.empty()) {
        why = common::cfmt("no plug-in of its maker in the lists has a %d in %d out type", n_in, n_out);
    } else {
        const std::string fx = juce_code(n_in, n_out, false), ins = juce_code(n_in, n_out, true);
        // Both codes count because the maker may have effects and instruments of this width; which
        // one is returned depends on inst alone.
        if (std::all_of(ids.begin(), ids.end(), [&](const auto& p) { return p.second == fx || p.second == ins; }))
            return {juce_code(n_in, n_out, inst), common::cfmt("JUCE's, as its maker's %zu plug-in(s) of this width", ids.size())};
        if (const auto t = letter_template(ids)) {
            const std::u32string p = points(pr);
            std::string code;
            bool fixed = true, ok = true;
            for (std::size_t k = 0; k < 4; ++k) {
                if ((*t)[k].kind == '=') {
                    common::append_utf8(code, static_cast<long>((*t)[k].value));
                    continue;
                }
                fixed = false;
                if (p.size() <= k) {
                    // The product code is too short for a shifted place, so the partly built code
                    // is dropped and the commonest id gets its turn.
                    ok = false;
                    break;
                }
                code += latin1_char(static_cast<std::uint32_t>(p[k]) + (*t)[k].value);
            }
            if (ok)
                return {code, common::cfmt("its maker's %zu plug-in(s) of this width: %s", ids.size(),
                                           fixed ? "one id" : "letters from the product code")};
        }
        std::map<std::string, std::size_t> count;
        std::vector<std::string> order;
        for (const auto& [p, id] : ids)
            if (count[id]++ == 0) order.push_back(id);
        std::string best;
        std::size_t n = 0;
        for (const auto& id : order)
            if (count[id] > n) best = id, n = count[id];
        // More than half is needed, and at least three records: 2 of 3 will do, 2 of 4 will not.
        // An id that starts with "jca" is not carried over, however common.
        if (n * 2 > ids.size() && ids.size() >= 3 && !starts_with(best, "jca"))
            return {best, common::cfmt("the commonest id of its maker's plug-ins of this width (%zu of %zu)", n, ids.size())};
        std::vector<std::string> distinct;
        for (const auto& [id, c] : count) distinct.push_back(id);
        why = common::cfmt("its maker's %d in %d out types follow no one rule (%s)", n_in, n_out,
                           common::join(distinct, ", ").c_str());
        // This comes before the framework rules, so a maker with only such ids gets no code even
        // when the plug-in is known to be JUCE's.
        if (std::all_of(ids.begin(), ids.end(), [](const auto& p) { return starts_with(p.second, "jca"); }))
            return {std::nullopt, why + "; they are JUCE's older numbering, an ordinal of each plug-in's own layouts"};
    }
    if (framework_rule == "juce") return {juce_code(n_in, n_out, inst), "JUCE's (" + why + ")"};
    if (framework_rule == "dplug") return {dplug_code(pr, n_in, n_out), "dplug's (" + why + ")"};
    return {std::nullopt, why};
}

// The commonest value of one optional field over all the maker's records, whatever their width. A
// tie goes to the value seen first, and def is used when no record has the field.
std::int64_t common_value(const std::string& mk, std::optional<std::int64_t> ptcache::TypeRec::*field,
                          std::int64_t def, const ptcache::List& list) {
    std::map<std::int64_t, std::size_t> count;
    std::vector<std::int64_t> order;
    for (const auto& [pair, recs] : list) {
        if (pair.first != mk) continue;
        for (const auto& r : recs)
            if (const auto& v = r.*field; v && count[*v]++ == 0) order.push_back(*v);
    }
    std::optional<std::int64_t> best;
    std::size_t n = 0;
    for (auto v : order)
        if (count[v] > n) best = v, n = count[v];
    return best.value_or(def);
}

Registered register_types(const std::string& mk, const std::string& pr, const std::string& display,
                          const std::string& ident, common::BytesView chunk, ptcache::PluginList& list) {
    return register_types(mk, pr, display, ident, chunk, list.types());
}

Registered register_types(const std::string& mk, const std::string& pr, const std::string& display,
                          const std::string& ident, common::BytesView chunk, ptcache::List& list) {
    std::optional<std::string> rule;
    // The identity is asked first; the chunk is searched only when the identity gives no rule.
    if (const auto g = guid_codes(ident); g && g->rule) rule = g->rule;
    else if (is_juce(chunk)) rule = "juce";
    // Without a colon the whole name becomes the kind, which then counts as an effect unless it
    // equals one of the four.
    const std::string kind = display.substr(0, display.find(':'));
    const bool inst = kind == "VSTi" || kind == "VST3i" || kind == "CLAPi" || kind == "AUi";
    std::string name = predident::split_name(display).first;
    if (name.empty()) name = pr;
    std::string stem;
    // The effect id takes ASCII letters and digits only: "Big Synth-2" becomes "BigSynth2".
    for (char c : name)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) stem += c;
    Registered out;
    for (const int n : {1, 2}) {
        const Answer a = type_code(mk, pr, n, n, inst, rule, list);
        // A type id has four characters; anything else is reported in whys, and the other width is
        // still tried.
        if (!a.code || common::code_point_count(*a.code) != 4) {
            out.whys.push_back(common::cfmt("%d in %d out: %s", n, n, a.how.c_str()));
            continue;
        }
        ptcache::TypeRec r;
        r.id = *a.code;
        r.in = r.out = n;
        r.stem_in = r.stem_out = n == 1 ? 0 : 1;
        r.native = true;
        r.effect = EFFECT_PREFIX + stem;
        r.name = name;
        r.source = "guess";
        r.how = a.how;
        r.sc = common_value(mk, &ptcache::TypeRec::sc, -100, list);
        r.g41 = common_value(mk, &ptcache::TypeRec::g41, 0, list);
        r.vendor = vendor_of(display);
        out.recs.push_back(std::move(r));
    }
    // Done after the loop, so both widths are judged by the list as it was passed in. Without a
    // record no entry is made, since an empty one would already make guess take the pair for
    // another plug-in's. Calling again for the same pair appends again.
    if (!out.recs.empty()) {
        auto& entry = list[{mk, pr}];
        entry.insert(entry.end(), out.recs.begin(), out.recs.end());
    }
    return out;
}

}  // namespace predguess
