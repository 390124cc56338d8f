// The teacher library file, its reader and writer, and the command that lists a library and
// makes the shipped one.
#include "sorvant/plugins/identity/teachlib.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "common/ascii_case.hpp"
#include "common/env.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"

namespace teachlib {

using common::ascii_lower;
using common::ascii_upper;
using common::cfmt;
using common::repr_text;

namespace {

// Counts and lengths take four bytes in the file, so 4294967295 is the largest that can be
// written.
constexpr std::uint64_t MAX_COUNT = std::numeric_limits<std::uint32_t>::max();

void put_count(Bytes& out, std::size_t n, const std::string& what) {
    // Checked before the cast, which would turn 4294967296 into 0 and make the reader take the
    // bytes that follow for something else.
    if (n > MAX_COUNT) throw Refuse(what + " is too long for this file (" + std::to_string(n) + ")");
    common::put_le32(out, static_cast<std::uint32_t>(n));
}

void put_blob(Bytes& out, BytesView b, const std::string& what) {
    put_count(out, b.size(), what);
    out.append(b);
}

template <class Map>
std::vector<const typename Map::value_type*> ascending(const Map& m) {
    // Pointers into the map, not copies: the map has to outlive the result and stay unchanged
    // while it is used.
    std::vector<const typename Map::value_type*> v;
    for (const auto& kv : m) v.push_back(&kv);
    // Byte order of the UTF-8 form is code-point order; byte strings compare unsigned.
    std::sort(v.begin(), v.end(), [](const auto* a, const auto* b) {
        return std::lexicographical_compare(a->first.begin(), a->first.end(), b->first.begin(), b->first.end(),
                                            [](char x, char y) {
                                                // Where char is signed, the byte C3 would be -61 and
                                                // sort before "A"; the cast puts it after.
                                                return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
                                            });
    });
    return v;
}

// The reader of one file's bytes: every read goes through take(), bounded by the file.
class Reader {
public:
    // Keeps a view of the bytes and a reference to the path, so both must outlive the reader. The
    // views that take() and blob() return point into the same bytes.
    Reader(BytesView d, const std::string& path) : d_(d), path_(path) {}
    BytesView take(std::uint64_t n) {
        // Compared with what is left instead of adding n to pos_, so a huge length cannot wrap
        // round. pos_ stays at or below the size because it moves just after this test.
        if (n > d_.size() - pos_)
            throw Refuse(cfmt("%s: a length runs past the end of the file, at byte %zu", path_.c_str(), pos_));
        BytesView v = d_.substr(pos_, n);
        pos_ += n;
        return v;
    }
    std::uint32_t u32() { return common::le32(take(4), 0); }
    BytesView blob() { return take(u32()); }
    std::string text() {
        // Noted before the length is read, so the message points at the start of the text's
        // record.
        const std::size_t at = pos_;
        BytesView b = blob();
        if (!common::is_valid_utf8(b))
            throw DecodeError(cfmt("%s: a text that is not UTF-8, at byte %zu", path_.c_str(), at));
        return std::string(b);
    }
    std::size_t pos() const { return pos_; }
    std::size_t left() const { return d_.size() - pos_; }

private:
    BytesView d_;
    const std::string& path_;
    // Starts behind the ten-byte mark. parse() checks the mark before it builds a reader; on
    // shorter data the subtraction in take() would wrap.
    std::size_t pos_ = 10;
};

}  // namespace

// Each level writes its count and then its items, with nothing between them to search for. parse()
// reads the same sequence, so a change to order or width here needs the same change there.
Bytes encode(const Library& lib) {
    Bytes out = MAGIC;
    put_count(out, lib.size(), "the library");
    for (const auto* sig_entry : ascending(lib)) {
        const auto& [sig, e] = *sig_entry;
        put_blob(out, sig, "a signature");
        put_blob(out, e.ident, "an ident");
        put_blob(out, e.product, "a product");
        put_count(out, e.types.size(), repr_text(sig) + "'s types");
        for (const auto* key_fields : ascending(e.types)) {
            const auto& [key, fields] = *key_fields;
            put_blob(out, key, "a type key");
            put_count(out, fields.size(), repr_text(sig) + "'s fields");
            for (const auto* nv : ascending(fields)) {
                const auto& [name, v] = *nv;
                put_blob(out, name, "a field name");
                if (std::holds_alternative<std::monostate>(v)) {
                    // Kind 0 has no bytes after it; the next field follows at once.
                    out.push_back('\0');
                } else if (const auto* i = std::get_if<std::int64_t>(&v)) {
                    out.push_back('\1');
                    // The unsigned cast keeps the two's complement bits, so -2 is written as FE
                    // and seven FF, and parse() casts it back.
                    const auto u = static_cast<std::uint64_t>(*i);
                    for (int k = 0; k < 8; ++k) out.push_back(static_cast<char>((u >> (8 * k)) & 0xff));
                } else if (const auto* t = std::get_if<Text>(&v)) {
                    out.push_back('\2');
                    put_blob(out, t->s, "a text");
                } else {
                    out.push_back('\3');
                    // The last kind is taken without a test: if Value gained another alternative,
                    // std::get would throw here.
                    put_blob(out, std::get<Bytes>(v), "a byte string");
                }
            }
        }
    }
    return out;
}

// The byte form is canonical (every level in ascending order), so equal libraries encode alike.
bool same(const Library& a, const Library& b) { return encode(a) == encode(b); }

// Reads the whole file or throws: Refuse for a broken structure, DecodeError for text that is not
// UTF-8. No partly filled library is returned.
Library parse(BytesView data, const std::string& path) {
    if (data.size() < MAGIC.size() || data.substr(0, MAGIC.size()) != MAGIC)
        throw Refuse(path + " is not a teacher library (it does not begin with QRVTEACH1)");
    Reader r(data, path);
    Library lib;
    const std::uint32_t n = r.u32();
    // The count just bounds the loop and no space is reserved for it. A plug-in takes at least 16
    // bytes, three lengths and a type count, so a false huge count soon ends in take()'s refusal.
    for (std::uint32_t p = 0; p < n; ++p) {
        std::string sig = r.text();
        Entry e;
        e.ident = r.text();
        e.product = r.text();
        const std::uint32_t nt = r.u32();
        for (std::uint32_t t = 0; t < nt; ++t) {
            // Copied, because blob() returns a view of the file's bytes and the library outlives
            // them.
            Bytes key(r.blob());
            Fields fields;
            const std::uint32_t nf = r.u32();
            for (std::uint32_t f = 0; f < nf; ++f) {
                std::string name = r.text();
                const auto kind = static_cast<unsigned char>(r.take(1)[0]);
                Value v;
                switch (kind) {
                    case 0: break;
                    case 1: v = static_cast<std::int64_t>(common::le64(r.take(8), 0)); break;
                    case 2: v = Text{r.text()}; break;
                    case 3: v = Bytes(r.blob()); break;
                    default:
                        // The position given is the one just after the kind byte.
                        throw Refuse(cfmt("%s: a field of kind %u, at byte %zu", path.c_str(), kind, r.pos()));
                }
                fields.set(name, std::move(v));
            }
            e.types.set(key, std::move(fields));
        }
        if (lib.contains(sig)) throw Refuse(path + ": plug-in " + repr_text(sig) + " twice");
        lib.set(sig, std::move(e));
    }
    // Bytes left over mean that the counts and the content disagree, so the file is refused rather
    // than read in part.
    if (r.left() != 0)
        throw Refuse(cfmt("%s: %zu byte(s) left over after the last plug-in", path.c_str(), r.left()));
    return lib;
}

Library load(const std::string& path) { return parse(common::read_file(path), path); }

// The library is encoded before the write begins, so a length that encode() refuses leaves an
// existing file untouched.
void dump(const Library& lib, const std::string& path) { common::write_file_atomic(path, encode(lib)); }

// ---- the shipped library ----------------------------------------------------------------------

std::pair<Bytes, Bytes> bt_head_only(BytesView state, BytesView) {
    // Bytes 4 to 11 are overwritten below, so a shorter state has no room for them.
    if (state.size() < 12) throw std::invalid_argument("a head-only teacher's state is under 12 bytes");
    Bytes st(state.substr(0, 64));
    // 56 goes in twice, little-endian at byte 4 and big-endian (hex 38) at byte 8. With the four
    // zeros added at the end, a state of 64 bytes or more comes out as 68 bytes.
    common::set_le32(st, 4, 56);
    st.replace(8, 4, Bytes("\0\0\0\x38", 4));
    st.append(4, '\0');
    // The chunk passed in has no part in the result; eight zero bytes take its place.
    return {st, Bytes(8, '\0')};
}

// Looked up by signature in ship(); teachers not listed here keep the full length of their
// settings.
const std::map<std::string, HeadOnly> HEAD_ONLY = {{"iZtpZBT0", bt_head_only}};

std::string replacement_name(std::size_t n) {
    static const std::string WORD = "quorvel";
    std::string s;
    while (s.size() < n) s += WORD;
    // Repeated and cut to exactly n characters: 3 gives "quo", 9 gives "quorvelqu" and 0 gives an
    // empty string.
    return s.substr(0, n);
}

namespace {

Bytes utf16le(std::string_view utf8) {
    Bytes out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        long cp = common::next_code_point(utf8, i);
        // A malformed byte sequence becomes the replacement character U+FFFD instead of stopping
        // the conversion.
        if (cp < 0) cp = 0xfffd;
        auto unit = [&](unsigned u) {
            out.push_back(static_cast<char>(u & 0xff));
            out.push_back(static_cast<char>((u >> 8) & 0xff));
        };
        if (cp >= 0x10000) {
            // Above FFFF a character takes two units: U+1F600 less 10000 is F600, whose upper ten
            // bits give D83D and lower ten DE00.
            cp -= 0x10000;
            unit(0xd800 + static_cast<unsigned>(cp >> 10));
            unit(0xdc00 + static_cast<unsigned>(cp & 0x3ff));
        } else {
            unit(static_cast<unsigned>(cp));
        }
    }
    return out;
}

// The user name the shipped library is scrubbed of: SORVANT_SCRUB_USER where defined, even
// empty; else USERNAME; else none.
std::string scrub_name() {
    // An empty name turns off both the replacing in scrub_user() and the search in holds_user().
    if (std::optional<std::string> s = common::env_value("SORVANT_SCRUB_USER")) return *s;
    return common::env_text("USERNAME");
}

}  // namespace

Bytes scrub_user(const Bytes& b, const std::string& user) {
    if (b.empty() || user.empty()) return b;
    const std::string rep = replacement_name(common::code_point_count(user));
    Bytes out = b;
    for (const char* sep : {"\\", "/"})
        for (const std::string& form : {user, ascii_lower(user), ascii_upper(user)})
            for (bool wide : {false, true}) {
                // The separator on both sides keeps a name such as "bob" from matching the folder
                // "bobby". Two separators, three spellings and two encodings make twelve passes;
                // other mixed spellings are left for holds_user() to find.
                const std::string pat = std::string("Users") + sep + form + sep;
                const std::string to = std::string("Users") + sep + rep + sep;
                out = common::replace_all(out, wide ? utf16le(pat) : pat, wide ? utf16le(to) : to);
            }
    return out;
}

// Wider than scrub_user() on purpose of the final check: it finds the name anywhere, in any ASCII
// case, as plain or UTF-16 text. It also hits inside longer words, as "ann" does in "Channel".
bool holds_user(BytesView b, const std::string& user) {
    if (user.empty()) return false;
    const std::string low = ascii_lower(Bytes(b));
    const std::string name = ascii_lower(user);
    // Lower-casing byte by byte works for the UTF-16 form as well, since an ASCII letter there is
    // its own byte beside a zero.
    return low.find(name) != std::string::npos || low.find(utf16le(name)) != std::string::npos;
}

namespace {

const char* const USAGE =
    "teachlib: the teacher library file (sorvant_teachers.qtl)\n"
    "  teachlib --list LIB.qtl      what it holds: one line per plug-in type\n"
    "The file: \"QRVTEACH1\\n\", a u32 count of plug-ins; each a str signature, str ident, str product,\n"
    "a u32 count of types; each type a bytes key and a u32 count of fields; each field a str name, a\n"
    "u8 kind (0 nothing, 1 i64, 2 str, 3 bytes) and its value. Numbers are little-endian; a str or\n"
    "bytes is a u32 length and that many bytes.\n";

// For the listing: an absent field, an empty one and a whole number all show as 0 bytes.
std::size_t value_len(const Fields& f, const std::string& name) {
    const Value* v = f.find(name);
    if (!v) return 0;
    if (const auto* b = std::get_if<Bytes>(v)) return b->size();
    if (const auto* t = std::get_if<Text>(v)) return t->s.size();
    return 0;
}

std::string whole_text(const Fields& f, const std::string& name) {
    const Value* v = f.find(name);
    if (v)
        if (const auto* i = std::get_if<std::int64_t>(v)) return std::to_string(*i);
    return "None";
}

// The text left-aligned to width characters, never cut.
std::string pad(const std::string& s, std::size_t width) {
    // Counted in characters, so names with accents still line up; the comparison also keeps width
    // - n from wrapping.
    const std::size_t n = common::code_point_count(s);
    return n >= width ? s : s + std::string(width - n, ' ');
}

int list(const std::string& path, std::ostream& out) {
    const Library lib = load(path);
    // Sorted at both levels, so the output does not depend on the order entries were added. A
    // plug-in without types gets no line.
    for (const auto* se : ascending(lib))
        for (const auto* kf : ascending(se->second.types)) {
            const Fields& f = kf->second;
            out << pad(se->first, 10) << ' ' << pad(se->second.product, 34) << ' ' << pad(common::repr(kf->first), 16)
                << cfmt(" state %7zu bytes, chunk %7zu bytes, %s in %s out", value_len(f, "state"),
                        value_len(f, "chunk"), whole_text(f, "in").c_str(), whole_text(f, "out").c_str())
                << '\n';
        }
    return 0;
}

// A field as scrub_user takes it: a byte string, or nothing where absent or nothing.
std::optional<Bytes> scrub_arg(const Fields& f, const std::string& name, bool scrubbing) {
    const Value* v = f.find(name);
    if (!v || std::holds_alternative<std::monostate>(*v)) return std::nullopt;
    if (const auto* b = std::get_if<Bytes>(v)) return *b;
    // While scrubbing, a field of another kind stops the run, since it could not be searched as
    // bytes. Without a user name it is reported as nothing and ship() leaves it as it is.
    if (scrubbing) throw std::invalid_argument("the field " + repr_text(name) + " is not a byte string");
    return std::nullopt;
}

int ship(const std::string& in, const std::string& out_path, const std::vector<std::string>& sigs, std::ostream& out) {
    // Tested before anything is loaded, because the output holds just the chosen plug-ins and
    // would replace the full set.
    if (common::same_file(in, out_path)) {
        out << "teachlib: OUT is IN (" << out_path << "): the full library is never written over\n";
        return 1;
    }
    const Library full = load(in);
    std::vector<std::string> missing;
    for (const auto& s : sigs)
        if (!full.contains(s)) missing.push_back(s);
    if (!missing.empty()) {
        out << "not in the library: " << common::join(missing, ", ") << '\n';
        return 1;
    }
    const std::string user = scrub_name();
    if (!common::ascii_only(user)) {
        out << "teachlib: the user name " << repr_text(user)
            << " is not ASCII, so scrubbing it could move a length inside a state: nothing written\n";
        return 1;
    }
    Library lib;
    for (const auto& sig : sigs) {
        const Entry& src = full.at(sig);
        Entry e{src.ident, src.product, {}};
        for (const auto& [key, fields] : src.types) {
            Fields nf;
            for (const auto& [name, v] : fields) {
                if (name == "from") continue;
                // The "file" field stays but loses its value, whereas "from" is left out
                // altogether.
                nf.set(name, name == "file" ? Value() : v);
            }
            e.types.set(key, std::move(nf));
        }
        // Cutting comes before scrubbing, so the steps below see just the bytes that will be
        // written.
        if (auto h = HEAD_ONLY.find(sig); h != HEAD_ONLY.end()) {
            for (auto& [key, f] : e.types) {
                const Value* st = f.find("state");
                const Value* ch = f.find("chunk");
                if (!st || !ch || !std::holds_alternative<Bytes>(*st))
                    throw std::invalid_argument(repr_text(sig) + ": a head-only teacher without its state or chunk");
                // The chunk field has to exist but may hold no byte string; the function then gets
                // an empty view.
                const Bytes* chb = std::get_if<Bytes>(ch);
                auto [s, c] = h->second(std::get<Bytes>(*st), chb ? BytesView(*chb) : BytesView());
                f.set("state", std::move(s));
                f.set("chunk", std::move(c));
            }
            out << sig << ": its teachers HEAD ONLY (their settings hold paths of the PC that saved them)\n";
        }
        for (auto& [key, f] : e.types) {
            const bool on = !user.empty();
            const auto st = scrub_arg(f, "state", on), ch = scrub_arg(f, "chunk", on);
            const auto s = st ? std::optional<Bytes>(scrub_user(*st, user)) : std::nullopt;
            const auto c = ch ? std::optional<Bytes>(scrub_user(*ch, user)) : std::nullopt;
            // With no user name the copies equal the originals and nothing is set. If either value
            // changed, both are written back, and an absent one becomes a field without a value.
            if (s != st || c != ch) {
                f.set("state", s ? Value(*s) : Value());
                f.set("chunk", c ? Value(*c) : Value());
                out << sig << ": the saving PC's user name scrubbed from its teacher's settings\n";
            }
        }
        lib.set(sig, std::move(e));
    }
    // Wherever the saving user's name still stands (another case, another path form), the
    // library does not ship.
    bool held = false;
    for (const auto& [sig, e] : lib)
        for (const auto& [key, f] : e.types)
            for (const auto& [name, v] : f) {
                BytesView b;
                if (const auto* x = std::get_if<Bytes>(&v)) b = *x;
                else if (const auto* t = std::get_if<Text>(&v)) b = t->s;
                else continue;
                if (holds_user(b, user)) {
                    out << sig << ": the saving PC's user name still stands in its teacher's " << repr_text(name)
                        << '\n';
                    // Noted instead of returning at once, so that each field still holding the
                    // name is reported in one run.
                    held = true;
                }
            }
    if (held) {
        out << "nothing written: the shipped library would carry the saving PC's user name\n";
        return 1;
    }
    dump(lib, out_path);
    // The written file is read back and compared in its encoded form. A difference is reported and
    // gives exit code 1, with the file left in place.
    const Library back = load(out_path);
    const bool ok = same(back, lib);
    std::size_t types = 0;
    for (const auto& [sig, e] : lib) types += e.types.size();
    out << cfmt("%zu plug-in(s), %zu type(s) written to %s without their \"from\" and \"file\"; read back %s\n",
                lib.size(), types, out_path.c_str(), ok ? "the same" : "DIFFERENT");
    return ok ? 0 : 1;
}

}  // namespace

int main(const std::vector<std::string>& args, std::ostream& out) {
    // The first argument is not looked at. Shipping needs an input, an output and at least one
    // signature, five arguments in all. Errors thrown while reading or writing pass through to the
    // caller, and a call that fits neither form prints the usage and returns 2.
    if (args.size() >= 5 && args[1] == "--ship")
        return ship(args[2], args[3], std::vector<std::string>(args.begin() + 4, args.end()), out);
    if (args.size() == 3 && args[1] == "--list") return list(args[2], out);
    out << USAGE;
    return 2;
}

}  // namespace teachlib
