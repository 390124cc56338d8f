/*
 * Rewrites a plug-in type known at one channel width into the same plug-in's type at another, and
 * measures how well that works on libraries that hold both. The prediction starts from the known
 * type nearest in width, takes the new type code and EffectID from the plug-in list, and puts them
 * into copies of the type entry, settings file entry and state. An entry of another form raises
 * FormatError, which predict turns into a refusal with its reason; a record lacking a needed field
 * raises common::Fault, which passes through. The check gives predict one type at a time and
 * compares the outcome with the library's own record.
 */
#include "sorvant/plugins/predwidth.hpp"

#include <algorithm>
#include <iostream>
#include <regex>

#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "sorvant/writers/clips/addclips.hpp"
#include "sorvant/plugins/predstate.hpp"
#include "sorvant/plugins/identity/teachlib.hpp"

namespace predwidth {

// The pointer leads into the record itself, so it holds only while the record lives and the field
// is not assigned anew.
const Bytes* bytes_field(const Fields& f, const std::string& key) {
    auto it = f.find(key);
    return it == f.end() ? nullptr : std::get_if<Bytes>(&it->second);
}

std::optional<std::int64_t> whole_field(const Fields& f, const std::string& key) {
    auto it = f.find(key);
    if (it == f.end()) return std::nullopt;
    if (const auto* v = std::get_if<std::int64_t>(&it->second)) return *v;
    return std::nullopt;
}

namespace {

// A field the record must hold, as the check and the prediction read it.
const Bytes& need_bytes(const Fields& f, const std::string& key) {
    const Bytes* b = bytes_field(f, key);
    // Neither predict nor check catches this fault, so a record without a needed field ends the
    // whole run, not just one prediction.
    if (!b) throw common::Fault("a library type has no " + key + " bytes");
    return *b;
}

std::int64_t need_whole(const Fields& f, const std::string& key) {
    auto v = whole_field(f, key);
    if (!v) throw common::Fault("a library type has no " + key + " count");
    return *v;
}

// The range is tested before the cast, since 256 would otherwise be written as 0. Being a
// FormatError, it reaches predict's caller as a refusal.
char u8(int v) {
    if (v < 0 || v > 255) throw FormatError(common::cfmt("its channel count %d does not fit in one byte", v));
    return static_cast<char>(v);
}

Bytes le32b(std::uint32_t v) {
    Bytes b;
    common::put_le32(b, v);
    return b;
}

// Stems twice, then the counts as u32.
Bytes ending(int i, int o) {
    // The result is 12 bytes for any counts: for 1 in and 2 out it is 00 01 00 01, 01 00 00 00, 02
    // 00 00 00.
    return Bytes{static_cast<char>(stem(i)), static_cast<char>(stem(o)), static_cast<char>(stem(i)),
                 static_cast<char>(stem(o))} +
           le32b(static_cast<std::uint32_t>(i)) + le32b(static_cast<std::uint32_t>(o));
}

// The text follows its length without a closing zero: "com.w.mono" becomes 0a 00 00 00 and ten
// characters.
Bytes counted(const std::string& text) { return le32b(static_cast<std::uint32_t>(text.size())) + text; }

// Every occurrence of from in b replaced by to (both of one length).
Bytes replaced(Bytes b, BytesView from, BytesView to) {
    // The search goes on behind the bytes just written. Resuming at the same place would never end
    // when from and to are equal.
    for (std::size_t at = b.find(from); at != Bytes::npos; at = b.find(from, at + to.size()))
        b.replace(at, from.size(), to);
    return b;
}

using Result = std::pair<std::optional<Predicted>, std::string>;
Result refused(std::string why) { return {std::nullopt, std::move(why)}; }

}  // namespace

Bytes rev(BytesView c) {
    Bytes out;
    // Stops before an incomplete group, so eight bytes of input give eight back, which predict
    // uses to look for the first two codes alone: "MkrwWide" gives "wrkMediW".
    for (std::size_t g = 0; g < 12 && g + 4 <= c.size(); g += 4) {
        Bytes part(c.substr(g, 4));
        out.append(part.rbegin(), part.rend());
    }
    return out;
}

int stem(int n) { return n == 1 ? 0 : 1; }

// Holds the entry against the old codes, counts and ending before it changes a copy, so an entry
// of another layout is refused instead of half rewritten. Both codes must be 12 bytes long,
// because they are exchanged at a fixed offset and length.
Bytes type_entry(BytesView te, BytesView codes, int n_in, int n_out, BytesView new_codes, int new_in, int new_out,
                 const std::string& old_eff, const std::string& new_eff) {
    const std::size_t i = te.find(rev(codes));
    if (i == BytesView::npos) throw FormatError("its codes are not in its type entry");
    const Bytes chans{u8(n_in), static_cast<char>(stem(n_in)), u8(n_out), static_cast<char>(stem(n_out))};
    if (te.substr(i + 12, 4) != chans) throw FormatError("its channels are not where measured");
    const Bytes known_end = ending(n_in, n_out);
    // An entry ends in one of two ways: with the 12 bytes of stems and counts, or directly with
    // the EffectID. The choice made here decides which form byte is expected and whether an ending
    // is rewritten.
    const bool has_end = te.size() >= 12 && te.substr(te.size() - 12) == known_end;
    // With its length in front, an EffectID that is merely the tail of a longer one does not
    // match.
    const Bytes eff = counted(old_eff);
    if (!has_end && !(te.size() >= eff.size() && te.substr(te.size() - eff.size()) == eff))
        throw FormatError("it ends neither with the measured stems and counts nor with its EffectID");
    // The size test comes first because the form byte at 1 and the length at 3 to 6 are read next.
    if (te.size() < 7 || static_cast<unsigned char>(te[1]) != (has_end ? 0x09 : 0x05))
        throw FormatError("its block's form byte is not the one measured for its ending");
    if (common::le32(te, 3) != te.size() - 7) throw FormatError("its block length is not where measured");
    Bytes out(te);
    // Codes, channels and ending are exchanged for as many bytes, so the offsets found in te still
    // hold in out. The EffectID can change the size and therefore comes last.
    out.replace(i, 12, rev(new_codes));
    out.replace(i + 12, 4, Bytes{u8(new_in), static_cast<char>(stem(new_in)), u8(new_out),
                                 static_cast<char>(stem(new_out))});
    if (has_end) out.replace(out.size() - 12, 12, ending(new_in, new_out));
    if (old_eff != new_eff) {
        const std::size_t at = out.find(eff);
        if (at == Bytes::npos) throw FormatError("its EffectID is not in its type entry");
        out.replace(at, eff.size(), counted(new_eff));
        // The block length counts everything after the first seven bytes, so it must follow the
        // new size: an EffectID two bytes longer raises it by two.
        common::set_le32(out, 3, static_cast<std::uint32_t>(out.size() - 7));
    }
    return out;
}

std::optional<Bytes> file_entry(const Bytes* fe, BytesView codes, BytesView new_codes) {
    if (!fe) return std::nullopt;
    // Here the codes are sought in plain order, not reversed as in the type entry.
    if (fe->find(codes) == Bytes::npos) throw FormatError("its settings file entry does not name its codes");
    return replaced(*fe, codes, new_codes);
}

std::pair<std::optional<Predicted>, std::string> predict(const Types& d, int n_in, int n_out,
                                                        ptcache::PluginList& list) {
    if (d.empty()) return refused("no type of it is known");
    std::vector<const std::pair<Bytes, Fields>*> order;
    for (const auto& kv : d) order.push_back(&kv);
    // Pairs of bools compare with false first, so an equal input count outweighs an equal output
    // count. For 1 in, 2 out a known 1/1 ranks (false, true) and a 2/2 (true, false), so 1/1 is
    // taken; the stable sort leaves ties in library order.
    auto rank = [&](const std::pair<Bytes, Fields>* p) {
        return std::pair{need_whole(p->second, "in") != n_in, need_whole(p->second, "out") != n_out};
    };
    std::stable_sort(order.begin(), order.end(), [&](auto* a, auto* b) { return rank(a) < rank(b); });
    const auto& [key, known] = *order.front();
    const BytesView keyc = BytesView(key).substr(0, 12);
    const Bytes& te = need_bytes(known, "type");
    const std::size_t i = keyc.size() < 12 ? Bytes::npos : te.find(rev(keyc.substr(0, 8)));
    if (i == Bytes::npos || te.size() < i + 12) return refused("its type entry does not hold its maker's and product's codes");
    // The third code is read from the entry and turned back around. Of the key only the first
    // eight bytes go into the codes.
    Bytes id_rev = te.substr(i + 8, 4);
    const Bytes codes = Bytes(keyc.substr(0, 8)) + Bytes(id_rev.rbegin(), id_rev.rend());
    const std::string mfr = codes.substr(0, 4), product = codes.substr(4, 4), id = codes.substr(8, 4);
    // The list holds its codes as Latin-1 characters in UTF-8.
    const std::string umfr = common::latin1(mfr), uproduct = common::latin1(product), uid = common::latin1(id);
    const ptcache::TypeRec* want = list.find(umfr, uproduct, n_in, n_out);
    if (!want) return refused(common::cfmt("Pro Tools' plug-in list on this computer has no %d in %d out type of it", n_in, n_out));
    const ptcache::TypeRec* own = nullptr;
    auto& types = list.types();
    // The known type's own record is found by its code among the native ones, not by its counts.
    // It is needed for the EffectID that type_entry must find and replace.
    if (types.contains({umfr, uproduct}))
        for (const auto& r : types.at({umfr, uproduct}))
            if (r.id == uid && r.native) {
                own = &r;
                break;
            }
    if (!own || !own->effect || own->effect->empty() || !want->effect || want->effect->empty())
        return refused("Pro Tools' plug-in list on this computer does not hold the known type of it");
    // Maker and product stay and only the last code changes, for example MkrwWideWste to
    // MkrwWideWmon.
    const Bytes new_codes = codes.substr(0, 8) + predstate::code_bytes(want->id);
    // Starting from a full copy carries over the fields that are not rewritten below, such as
    // "chunk".
    Fields out = known;
    try {
        out["type"] = type_entry(te, codes, static_cast<int>(need_whole(known, "in")),
                                 static_cast<int>(need_whole(known, "out")), new_codes, n_in, n_out, *own->effect,
                                 *want->effect);
        const auto fe = file_entry(bytes_field(known, "file"), codes, new_codes);
        out["file"] = fe ? addinsert::Value(*fe) : addinsert::Value();
    } catch (const FormatError& e) {
        return refused(std::string("the known type's entries are not of the form measured (") + e.what() + ")");
    }
    const Bytes& st = need_bytes(known, "state");
    // The size is tested first because the comparison reads bytes 16 to 23. The type code after
    // them is not compared.
    if (st.size() < 24 || st.compare(16, 8, codes, 0, 8) != 0)
        return refused("the known type's state does not hold its maker's and product's codes at 16");
    // Codes are exchanged wherever they occur, also inside the saved document. Old and new have
    // one length, so sizes stored in the state stay right.
    out["state"] = replaced(st, codes, new_codes);
    out["in"] = static_cast<std::int64_t>(n_in);
    out["out"] = static_cast<std::int64_t>(n_out);
    // The second member is the pointer the list returned, not a copy, so the result must not
    // outlive that record.
    return {Predicted{std::move(out), want}, ""};
}

namespace {

// The entry less the stems-and-counts ending of (i, o), in the older form; else unchanged.
Bytes untail(const Bytes& te, int i, int o) {
    const Bytes e = ending(i, o);
    if (te.size() < 12 || te.compare(te.size() - 12, 12, e) != 0) return te;
    Bytes cut = te.substr(0, te.size() - 12);
    if (cut.size() >= 7) {
        // Without a new form byte and length, the cut entry would still differ from one stored
        // without the ending. An 87-byte entry becomes 75 bytes with a length of 68.
        cut[1] = '\x05';
        common::set_le32(cut, 3, static_cast<std::uint32_t>(cut.size() - 7));
    }
    return cut;
}

// The settings file names in an entry.
std::optional<std::vector<std::string>> tfx(const Bytes* fe) {
    // The class takes in every printable ASCII character, also "/" and "|", and matches greedily:
    // two names with only such characters between them come out as one string.
    static const std::regex NAME("[ -~]{8,}Fact\\.tfx");
    if (!fe) return std::nullopt;
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(fe->begin(), fe->end(), NAME); it != std::sregex_iterator(); ++it)
        names.push_back(it->str());
    return names;
}

// The size test keeps substr from throwing on a short state; one that ends before byte 28 gives
// the part it has.
Bytes codes_at_16(const Bytes& st) { return st.size() > 16 ? st.substr(16, 12) : Bytes(); }

}  // namespace

void check(const std::vector<std::string>& lib_paths, const Loader& load, ptcache::PluginList& list,
           std::ostream& out) {
    long long n = 0, same = 0;
    for (const auto& path : lib_paths) {
        Library lib = load(path);
        std::stable_sort(lib.begin(), lib.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [sig, types] : lib) {
            for (const auto& ka : types) {
                for (const auto& kb : types) {
                    const Fields& a = ka.second;
                    const Fields& b = kb.second;
                    const int b_in = static_cast<int>(need_whole(b, "in")), b_out = static_cast<int>(need_whole(b, "out"));
                    // Skips a type paired with itself and pairs of equal width. Three types of
                    // different widths leave six ordered pairs.
                    if (kb.first == ka.first || (need_whole(a, "in") == b_in && need_whole(a, "out") == b_out)) continue;
                    const auto [got, why] = predict(Types{ka}, b_in, b_out, list);
                    // Counted before the outcome is known, so refusals are part of the total in
                    // the summary.
                    ++n;
                    const std::string qa = common::repr(BytesView(ka.first).substr(8, 4)),
                                      qb = common::repr(BytesView(kb.first).substr(8, 4));
                    if (!got) {
                        out << common::cfmt("  %-9s %s -> %s: NOT PREDICTED (%s)\n", sig.c_str(), qa.c_str(),
                                            qb.c_str(), why.c_str());
                        continue;
                    }
                    const Fields& g = got->type;
                    const Bytes& gt = need_bytes(g, "type");
                    const Bytes& bt = need_bytes(b, "type");
                    // An entry with the stems-and-counts ending and one without it count as the
                    // same if they agree in all else.
                    const bool same_type = gt == bt || untail(gt, b_in, b_out) == untail(bt, b_in, b_out);
                    const Bytes* gf = bytes_field(g, "file");
                    const Bytes* bf = bytes_field(b, "file");
                    // A settings file missing on either side is not held against the prediction.
                    const bool same_file = tfx(gf) == tfx(bf) || !gf || !bf;
                    const bool same_codes = codes_at_16(need_bytes(g, "state")) == codes_at_16(need_bytes(b, "state"));
                    std::vector<std::string> differ;
                    if (!same_type) differ.emplace_back("type");
                    if (!same_file) differ.emplace_back("settings file's name");
                    if (!same_codes) differ.emplace_back("codes in state");
                    if (differ.empty()) ++same;
                    // The joined string is a temporary that lives until the whole statement ends,
                    // so its c_str() is still valid while cfmt reads it.
                    out << common::cfmt("  %-9s %s %lld/%lld -> %s %d/%d: %s\n", sig.c_str(), qa.c_str(),
                                        static_cast<long long>(need_whole(a, "in")),
                                        static_cast<long long>(need_whole(a, "out")), qb.c_str(), b_in, b_out,
                                        differ.empty() ? "SAME" : ("DIFFERS in " + common::join(differ, ", ")).c_str());
                }
            }
        }
    }
    out << common::cfmt("%lld predictions, %lld the same as Pro Tools' own: type entry (but for the optional "
                        "stems-and-counts ending), settings file's name (where both have a settings file), state "
                        "codes\n",
                        n, same);
}

Library load_library(const std::string& path) {
    Library lib;
    // The loaded library is a temporary that the loop keeps alive; its keys and fields are copied
    // out before it goes.
    for (const auto& [sig, e] : teachlib::load(path)) {
        Types types;
        for (const auto& [key, fields] : e.types) {
            Fields f;
            for (const auto& [name, v] : fields) f[name] = teachlib::as_value(v);
            types.emplace_back(key, std::move(f));
        }
        lib.emplace_back(sig, std::move(types));
    }
    return lib;
}

}  // namespace predwidth
