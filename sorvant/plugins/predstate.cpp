#include "sorvant/plugins/predstate.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <regex>
#include <set>

#include "common/env.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"

namespace predstate {

namespace {

Bytes reversed4(BytesView codes, std::size_t at) {
    Bytes b(codes.substr(at, 4));
    return Bytes(b.rbegin(), b.rend());
}

Bytes le32b(std::uint32_t v) {
    Bytes b;
    common::put_le32(b, v);
    return b;
}

std::uint8_t one_byte(int v, const char* what) {
    if (v < 0 || v > 255) throw common::Fault(std::string("a type's ") + what + " does not fit in one byte");
    return static_cast<std::uint8_t>(v);
}

std::string number_or_none(const std::optional<int>& v) { return v ? std::to_string(*v) : "None"; }

bool starts(BytesView b, std::string_view p) { return b.substr(0, p.size()) == p; }
bool ends(BytesView b, std::string_view p) { return b.size() >= p.size() && b.substr(b.size() - p.size()) == p; }
bool at(BytesView b, std::size_t o, std::string_view p) { return b.size() >= o + p.size() && b.substr(o, p.size()) == p; }

Lifted refuse(std::string why) { return {std::nullopt, std::move(why)}; }

// The control list chunk with no entries, as the frames write it.
Bytes empty_list(BytesView codes, BytesView entries = {}) {
    Bytes name = LIST_NAME;
    name.resize(32, '\0');
    Bytes c = head(static_cast<std::uint32_t>(60 + entries.size()), "\xff\xff\xff\xff", codes, "elck", name);
    c.append("\x01\x01\x01\x01").append(entries);
    return c;
}

Bytes framed(BytesView body) { return le32b(1) + le32b(static_cast<std::uint32_t>(body.size())) + Bytes(body); }

bool list_named(const Chunk& c) { return c.cid == "elck" && starts(c.name, LIST_NAME); }

std::string sorted_join(const std::set<std::string>& s) {
    return common::join(std::vector<std::string>(s.begin(), s.end()), ", ");
}

}  // namespace

bool dplug_vst3() {
    static const bool on = common::env_on("SORVANT_DPLUGVST3");
    return on;
}

std::pair<std::vector<Chunk>, std::size_t> chunks(BytesView st) {
    std::vector<Chunk> out;
    std::size_t off = 8;
    while (off + 56 <= st.size()) {
        const std::uint32_t size = common::be32(st, off);
        if (size < 56 || off + size > st.size()) break;
        out.push_back({off, size, Bytes(st.substr(off + 4, 4)), Bytes(st.substr(off + 20, 4)),
                       Bytes(st.substr(off + 24, 32))});
        off += size;
    }
    return {out, off};
}

Bytes head(std::uint32_t size, BytesView ver, BytesView codes, BytesView cid, BytesView name) {
    Bytes h;
    common::put_be32(h, size);
    h.append(ver).append(codes).append(cid).append(name);
    return h;
}

Bytes build(BytesView doc, BytesView codes, const Recipe& rec) {
    const Bytes zeros32(32, '\0');
    const Bytes cid = rec.cid == PRODUCT ? Bytes(codes.substr(4, 4)) : rec.cid;
    Bytes body;
    if (cid == "elck" && rec.name == zeros32 && rec.ver == Bytes(4, '\0')) {
        body = head(56, rec.ver, codes, "elck", zeros32);
        body += head(static_cast<std::uint32_t>(56 + rec.pre.size() + doc.size()), rec.ver, codes, "juce", zeros32);
        body.append(rec.pre).append(doc);
    } else {
        body = head(static_cast<std::uint32_t>(56 + doc.size()), rec.ver, codes, cid, rec.name);
        body.append(doc);
    }
    if (const auto* t = std::get_if<ConstTail>(&rec.tail)) {
        body.append(t->chunk.substr(0, 8)).append(codes).append(t->chunk.size() > 20 ? t->chunk.substr(20) : "");
    } else if (const auto* z = std::get_if<ZerosTail>(&rec.tail)) {
        const std::int64_t n = static_cast<std::int64_t>(body.size()) + z->extra;
        if (n < 0) throw common::Fault("a zero tail of fewer than no bytes");
        body.append(static_cast<std::size_t>(n), '\0');
    }
    return le32b(1) + le32b(static_cast<std::uint32_t>(body.size())) + body;
}

Lifted lift(BytesView chunk, bool vst3, bool dplug) {
    std::string how = "VST2 chunk";
    Bytes doc(chunk);
    if (vst3) {
        if (chunk.size() < 8) return refuse("the VST3 chunk is shorter than its own header");
        const std::size_t n = common::le32(chunk, 0);
        if (chunk.size() - 8 < n) return refuse("the VST3 chunk's component is shorter than it says");
        const BytesView comp = chunk.substr(8, n);
        const std::size_t rest = chunk.size() - 16 - std::min(chunk.size() - 16, n);  // bytes after the controller's header
        if (at(comp, 0, "VstW") && at(comp, 16, "CcnK") && (at(comp, 24, "FBCh") || at(comp, 24, "FPCh")) &&
            comp.size() >= 176) {
            // A bank keeps its chunk's length at 172; one program, after its 28-byte name, at 72.
            const std::size_t len_at = at(comp, 24, "FBCh") ? 172 : 72;
            const std::size_t m = common::be32(comp, len_at);
            if (comp.size() - (len_at + 4) < m) return refuse("the FXB in the VST3 component is shorter than it says");
            doc = Bytes(comp.substr(len_at + 4, m));
            how = "VST3 component wrapping an FXB";
        } else if (at(comp, 16, "setA") && at(comp, 24, "XPst") && comp.size() >= 28) {
            const std::size_t m = common::be32(comp, 20);
            if (comp.size() - 28 < m) return refuse("the Waves component is shorter than it says");
            doc = Bytes(comp.substr(28, m));
            how = "VST3 component of Waves' form";
        } else if (comp.size() >= 12 && comp.substr(comp.size() - 12) == Bytes("FFpr\x01\x00\x00\x00\0\0\0\0", 12) &&
                   chunk.size() >= 16 + n && chunk.substr(12 + n, 4) == Bytes(4, '\0') &&
                   ends(chunk, Bytes("FFed\0\0\0\0\0\0\0\0", 12)) && common::le32(chunk, 8 + n) == rest &&
                   chunk.size() >= 16 + n + 12) {
            doc = Bytes(comp.substr(0, comp.size() - 12));
            const BytesView ctl = chunk.substr(16 + n);
            doc.append(ctl.substr(0, ctl.size() - 12)).append(Bytes("FFEx\x01\x00\x00\x00\0\0\0\0", 12));
            how = "VST3 component and controller of FabFilter's form";
        } else if (dplug && comp.size() >= 6 && comp[0] == '\0' && comp[1] == '\0' &&
                   comp.substr(2, 4) == DPLUG_MAGIC) {
            doc = Bytes(comp.substr(2));
            how = "VST3 component of dplug's form";
        } else if (comp.size() >= 4 && (common::le32(comp, 0) + 4 == n || common::le32(comp, 0) + 8 == n)) {
            doc = Bytes(comp.substr(4, common::le32(comp, 0)));
            how = "VST3 component, counted";
        } else {
            doc = Bytes(comp);
            how = "VST3 component";
            const std::size_t d = comp.find("JUCEPrivateData");
            if (d != BytesView::npos && d > 0 && ends(comp, "JUCEPrivateData")) {
                doc = Bytes(comp.substr(0, d));
                how = "VST3 component less JUCE's private block";
            }
        }
    }
    if (starts(doc, "VC2!") && doc.size() >= 9) {
        const std::size_t k = common::le32(doc, 4);
        if (doc.size() - 9 < k || doc[8 + k] != '\0') return refuse("a JUCE document shorter than it says");
        doc.resize(9 + k);
    }
    if (starts(doc, "#pgm=")) {
        const std::size_t lf = doc.find('\n');
        if (lf == Bytes::npos) return refuse("a #pgm= line with no end");
        doc.erase(0, lf + 1);
        how += ", its #pgm= line cut";
    }
    if (starts(doc, "<?xml") && BytesView(doc).substr(0, 200).find("><Bank><Program") != BytesView::npos) {
        const std::size_t j = doc.find("><Bank>") + 1;
        const std::size_t k = doc.find("</Program>");
        if (k == Bytes::npos) return refuse("IK's bank holds no closed program");
        Bytes cut = doc.substr(0, j);
        if (k + 10 > j + 6) cut += doc.substr(j + 6, k + 10 - (j + 6));
        cut.push_back('\0');
        doc = std::move(cut);
        how += ", the bank's first program";
    }
    return {std::move(doc), std::move(how)};
}

std::optional<std::pair<Bytes, Bytes>> vst3_pair(BytesView chunk) {
    if (chunk.size() < 16) return std::nullopt;
    const std::size_t n = common::le32(chunk, 0);
    if (common::le32(chunk, 4) != 1 || 16 + n > chunk.size()) return std::nullopt;
    const std::size_t m = common::le32(chunk, 8 + n);
    if (common::le32(chunk, 12 + n) != 0 || 16 + n + m != chunk.size()) return std::nullopt;
    return std::pair{Bytes(chunk.substr(8, n)), Bytes(chunk.substr(16 + n))};
}

std::optional<Recipe> recipe_of(BytesView st) {
    if (st.size() < 64 || common::le32(st, 0) != 1 || common::le32(st, 4) != st.size() - 8) return std::nullopt;
    const auto [cs, end] = chunks(st);
    if (cs.empty() || list_named(cs[0])) return std::nullopt;
    const Chunk& c = cs[0];
    Bytes cid = c.cid;
    if (cid == st.substr(20, 4) && cid != "elck") cid = PRODUCT;
    if (c.cid == "elck" && c.size == 56 && cs.size() == 2 && cs[1].cid == "juce" && end == st.size()) {
        const BytesView data = st.substr(cs[1].offset + 56);
        const std::size_t k = data.find("VC2!");
        Bytes pre = k != BytesView::npos && k <= 16 ? Bytes(data.substr(0, k)) : Bytes();
        return Recipe{c.ver, "elck", c.name, {}, std::move(pre), ""};
    }
    const std::size_t after = c.offset + c.size;
    const BytesView rest = st.substr(after);
    if (rest.empty()) return Recipe{c.ver, cid, c.name, {}, {}, ""};
    if (cs.size() == 2 && end == st.size() && cs[1].size <= 120 && rest.substr(8, 12) == st.substr(16, 12)) {
        Bytes t(rest);
        std::fill(t.begin() + 8, t.begin() + 20, '\0');
        return Recipe{c.ver, cid, c.name, ConstTail{std::move(t)}, {}, ""};
    }
    if (cs.size() == 1 && std::all_of(rest.begin(), rest.end(), [](char b) { return b == '\0'; })) {
        const auto extra = static_cast<std::int64_t>(rest.size()) - static_cast<std::int64_t>(after - 8);
        return Recipe{c.ver, cid, c.name, ZerosTail{extra}, {}, ""};
    }
    return std::nullopt;
}

std::optional<Bytes> type_codes(const Bytes* te) {
    if (!te || te->size() < 14 || static_cast<unsigned char>((*te)[0]) != 0x5a || te->compare(7, 3, "\x17\x10\x03") != 0)
        return std::nullopt;
    const std::size_t n = common::le32(*te, 10);
    if (te->size() - 14 < n || te->size() - 14 - n < 12) return std::nullopt;
    Bytes c;
    for (std::size_t g = 0; g < 3; ++g) c += reversed4(*te, 14 + n + 4 * g);
    return c;
}

MakerRecipes recipes(const TeacherStates& states, bool mixed, std::size_t least) {
    // Per maker code, in the order first met: each plug-in's own most common record.
    std::vector<std::pair<std::string, std::map<std::string, Recipe>>> per;
    std::map<std::string, std::set<std::string>> lists;
    for (const auto& [sig, pairs] : states) {
        const std::string maker = sig.substr(0, 4);
        std::vector<std::pair<Recipe, int>> own;
        for (const auto& [st, te] : pairs) {
            auto r = recipe_of(st);
            if (!r) {
                const auto cs = chunks(st).first;
                if (!cs.empty() && list_named(cs[0])) lists[maker].insert(sig);
                continue;
            }
            const BytesView codes = BytesView(st).substr(16, 12);
            const auto tc = type_codes(te ? &*te : nullptr);
            if (!tc || *tc == codes) {
                r->rule = "type";
            } else if (BytesView(*tc).substr(0, 8) == codes.substr(0, 8) && codes.substr(8, 4) == codes.substr(4, 4)) {
                r->rule = "product";
            } else {
                continue;
            }
            auto it = std::find_if(own.begin(), own.end(), [&](const auto& e) { return e.first == *r; });
            if (it == own.end()) own.emplace_back(std::move(*r), 1);
            else ++it->second;
        }
        if (own.empty()) continue;
        const auto best = std::max_element(own.begin(), own.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        auto m = std::find_if(per.begin(), per.end(), [&](const auto& e) { return e.first == maker; });
        if (m == per.end()) {
            per.emplace_back(maker, std::map<std::string, Recipe>{});
            m = per.end() - 1;
        }
        m->second[sig] = best->first;
    }
    MakerRecipes res;
    for (const auto& [maker, rs] : per) {
        std::set<std::string> sigs;
        for (const auto& kv : rs) sigs.insert(kv.first);
        if (!mixed && lists.contains(maker) && !lists[maker].empty()) {
            res.why[maker] = "the maker's plug-ins are saved in two forms (" + sorted_join(lists[maker]) +
                             " in the list form), and which a new one takes is not known";
        } else if (rs.size() < least) {
            res.why[maker] = common::cfmt("only %zu plug-in of the maker was read (%s): what differs from one of its "
                                          "products to another cannot be told",
                                          rs.size(), sorted_join(sigs).c_str());
        } else if (std::all_of(rs.begin(), rs.end(), [&](const auto& kv) { return kv.second == rs.begin()->second; })) {
            res.out[maker] = rs.begin()->second;
        } else {
            res.why[maker] = common::cfmt("the maker's %zu plug-ins read are not saved alike (%s)", rs.size(),
                                          sorted_join(sigs).c_str());
        }
    }
    return res;
}

Bytes list_entry(BytesView name, double value) {
    Bytes e(name);
    e.append(4 - name.size() % 4, '\0');
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int shift = 56; shift >= 0; shift -= 8) e.push_back(static_cast<char>((bits >> shift) & 0xff));
    return e;
}

Bytes build_juce(BytesView doc, BytesView codes, const std::vector<double>& values) {
    Bytes entries;
    for (std::size_t i = 0; i < values.size(); ++i) entries += list_entry("d_" + std::to_string(i), values[i]);
    Bytes body = empty_list(codes, entries);
    body += head(static_cast<std::uint32_t>(56 + doc.size()), Bytes(4, '\0'), codes, "juce", Bytes(32, '\0'));
    body.append(doc);
    return framed(body);
}

std::pair<std::optional<std::vector<double>>, std::string> juce_list_values(const Bytes* doc, const std::string& mode) {
    static const std::regex NUM(R"re((\w+)="(-?\d+(?:\.\d+)?(?:[eE][-+]?\d+)?)")re");
    static const std::regex CUR(R"re(<\w+ [^>]*curprogram="(\d+)")re");
    static const std::regex PROGRAM(R"re(<program ([^>]*?)/?>)re");
    if (!doc || doc->size() < 9 || !starts(*doc, "VC2!")) return {std::nullopt, "its document is not JUCE's XML"};
    const std::size_t n = common::le32(*doc, 4);
    const std::string text = doc->substr(8, n);
    if (mode != "program") return {std::nullopt, "no list rule '" + mode + "'"};
    std::size_t k = 0;
    std::string k_text;  // a number too long to count with
    std::smatch m;
    if (std::regex_search(text, m, CUR)) {
        const std::string digits = m[1].str();
        k = digits.size() > 18 ? std::numeric_limits<std::size_t>::max() : std::stoull(digits);
        if (digits.size() > 18) k_text = digits;
    }
    std::vector<std::string> programs;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), PROGRAM); it != std::sregex_iterator(); ++it)
        programs.push_back((*it)[1].str());
    if (programs.empty()) return {std::nullopt, "its document holds no <program> element"};
    if (k >= programs.size())
        return {std::nullopt, common::cfmt("its document's current program (%s) is not one of its %zu",
                                           k_text.empty() ? std::to_string(k).c_str() : k_text.c_str(),
                                           programs.size())};
    std::vector<double> values;
    const std::string& attrs = programs[k];
    for (auto it = std::sregex_iterator(attrs.begin(), attrs.end(), NUM); it != std::sregex_iterator(); ++it) {
        const double v = std::strtod((*it)[2].str().c_str(), nullptr);
        // A number past a 32-bit float's range cannot stand in the list.
        if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max())
            return {std::nullopt, "its current program holds a value beyond a 32-bit float (" + (*it)[2].str() + ")"};
        values.push_back(static_cast<double>(static_cast<float>(v)));
    }
    if (values.empty()) return {std::nullopt, "its current program holds no values"};
    return {std::move(values), ""};
}

std::optional<Bytes> listdoc_data(const std::string& base, BytesView trailer, BytesView chunk, const Bytes* doc) {
    if (base == "doc") {
        if (!doc) return std::nullopt;
        return *doc + Bytes(trailer);
    }
    const auto pair = vst3_pair(chunk);
    if (!pair) return std::nullopt;
    return le32b(static_cast<std::uint32_t>(pair->first.size())) + pair->first +
           le32b(static_cast<std::uint32_t>(pair->second.size())) + pair->second + Bytes(trailer);
}

Bytes build_listdoc(BytesView data, BytesView codes, BytesView cid, BytesView name) {
    Bytes body = empty_list(codes);
    body += head(static_cast<std::uint32_t>(56 + data.size()), Bytes(4, '\0'), codes, cid, name);
    body.append(data);
    return framed(body);
}

std::optional<ListdocRecipe> listdoc_recipe_of(BytesView st, BytesView chunk, const Bytes* doc, BytesView product) {
    const auto [cs, end] = chunks(st);
    if (cs.size() != 2 || !list_named(cs[0]) || end != st.size() || cs[1].ver != Bytes(4, '\0')) return std::nullopt;
    const BytesView data = st.substr(cs[1].offset + 56, cs[1].size - 56);
    for (const char* base : {"doc", "pair"}) {
        const auto made = listdoc_data(base, {}, chunk, doc);
        if (!made || made->empty() || !starts(data, *made)) continue;
        return ListdocRecipe{cs[1].cid == product ? PRODUCT : cs[1].cid, cs[1].name, base, Bytes(data.substr(made->size()))};
    }
    return std::nullopt;
}

std::pair<std::optional<Bytes>, std::string> type_entry(const TypeRecord& rec, BytesView codes) {
    const bool sc_ok = rec.sc && (*rec.sc == -100 || *rec.sc == 0);
    const bool g41_ok = rec.g41 && (*rec.g41 == 0 || *rec.g41 == 1);
    if (!sc_ok || !g41_ok)
        return {std::nullopt, "its sidechain or Gestalt 41 is not one measured (" + number_or_none(rec.sc) + ", " +
                                  number_or_none(rec.g41) + ")"};
    const std::pair stems{rec.stem_in, rec.stem_out};
    const bool stems_ok = stems == std::pair{0, 0} || stems == std::pair{0, 1} || stems == std::pair{1, 1};
    if (!stems_ok || !rec.name || rec.name->empty() || !rec.effect || rec.effect->empty())
        return {std::nullopt, "its stems, name or EffectID are not of the measured form"};
    if (codes.size() != 12) throw common::Fault("a type's codes are not twelve bytes");
    const char si = static_cast<char>(one_byte(rec.stem_in, "input stem")),
               so = static_cast<char>(one_byte(rec.stem_out, "output stem"));
    Bytes body("\x17\x10\x03", 3);
    body += le32b(static_cast<std::uint32_t>(rec.name->size())) + *rec.name;
    for (std::size_t at : {0u, 4u, 8u}) body += reversed4(codes, at);
    body.push_back(static_cast<char>(one_byte(rec.in, "input count")));
    body.push_back(si);
    body.push_back(static_cast<char>(one_byte(rec.out, "output count")));
    body.push_back(so);
    body.push_back(static_cast<char>(*rec.sc + 100));
    body.push_back('\0');
    body.push_back(static_cast<char>(*rec.g41));
    body += le32b(static_cast<std::uint32_t>(rec.effect->size())) + *rec.effect;
    body += Bytes{si, so, si, so};
    body += le32b(static_cast<std::uint32_t>(rec.in)) + le32b(static_cast<std::uint32_t>(rec.out));
    return {Bytes("\x5a\x09\x00", 3) + le32b(static_cast<std::uint32_t>(body.size())) + body, ""};
}

TypeRecord type_record(const ptcache::TypeRec& r) {
    TypeRecord t;
    t.name = r.name;
    t.effect = r.effect;
    t.in = static_cast<int>(r.in);
    t.out = static_cast<int>(r.out);
    t.stem_in = static_cast<int>(r.stem_in);
    t.stem_out = static_cast<int>(r.stem_out);
    if (r.sc) t.sc = static_cast<int>(*r.sc);
    if (r.g41) t.g41 = static_cast<int>(*r.g41);
    return t;
}

Bytes code_bytes(std::string_view text) {
    Bytes b;
    for (std::size_t i = 0; i < text.size();) {
        const long cp = common::next_code_point(text, i);
        if (cp < 0 || cp > 0xff) throw common::Fault("a plug-in code is not Latin-1 characters");
        b.push_back(static_cast<char>(cp));
    }
    return b;
}

}  // namespace predstate
