// The Melodyne (ARA) writer.
#include "sorvant/writers/clips/addara.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "common/files.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "data/template_module.hpp"
#include "sorvant/session/tracktable.hpp"
#include "sorvant/writers/clips/addara_template.hpp"

namespace addara {

namespace TPL = addara_template;
using blocks::need;
using common::cfmt;
using common::Fault;
using ptxtree::Block;
using ptxtree::Part;
using ptxtree::Raw;
using ptxtree::Tree;

namespace {

// Seven characters; arc_wrap adds a zero byte after them, so the three words that follow start at
// offset 8.
const Bytes MAGIC = "GNBKVAi";
const char* const UNPARSED = "REAPER's ARA archive does not parse to its end";

Bytes le32(std::uint32_t v) {
    Bytes b;
    common::put_le32(b, v);
    return b;
}

// The session step builds every replacement run here, then puts it in place of a whole part.
Part run(BytesView data) { return ptxtree::make_raw(-1, data); }

// arc_parse stores class numbers as it reads them, so the range check happens here, on first use.
const std::string& class_of(const Archive& a, const Obj& o) {
    need(o.cls < a.classes.size(),
         cfmt("REAPER's ARA archive gives an object the class %u of %zu", o.cls, a.classes.size()));
    return a.classes[o.cls];
}

// The id text of a well-formed GNString's variable part, or none.
std::optional<Bytes> string_text(const Archive& a, const Obj& o) {
    // The variable part is 12 bytes, the length twice, then the text with a closing byte that the
    // length counts. "abc" has length 4 and a part of 24 bytes, and comes back as 3 bytes; a
    // length of 0 gives an empty text.
    if (class_of(a, o) != "GNString" || o.var.size() < 20) return std::nullopt;
    const std::uint32_t n = common::le32(o.var, 12);
    if (common::le32(o.var, 16) != n || 20 + static_cast<std::uint64_t>(n) != o.var.size()) return std::nullopt;
    return n == 0 ? Bytes() : o.var.substr(20, n - 1);
}

// Keeps the first 12 bytes and rewrites both lengths with the closing zero counted, so "abc"
// stores 4 twice. The object must already have passed string_text, which proves those 12 bytes
// exist.
void rename(Obj& o, BytesView text) {
    const Bytes b = Bytes(text) + '\0';
    o.var = o.var.substr(0, 12) + le32(static_cast<std::uint32_t>(b.size())) + le32(static_cast<std::uint32_t>(b.size())) + b;
}

}  // namespace

// ---- the archive and its container -------------------------------------------------------------

Bytes arc_open(BytesView blob) {
    // The 20-byte minimum covers the whole header, so the size word at offset 16 and the cut at 20
    // are both in range.
    need(blob.size() >= 20 && blob.substr(0, 7) == MAGIC, "REAPER's ARA archive does not begin GNBKVAi");
    const std::uint32_t n = common::le32(blob, 16);
    return templatelib::inflate_zlib(blob.substr(20, n), "REAPER's ARA archive does not inflate to its end");
}

// The reverse of arc_open: 8 bytes of magic and zero, two words, then at offset 16 the size of the
// compressed stream, not of the inflated data.
Bytes arc_wrap(BytesView u) {
    const Bytes z = template_module::deflate(Bytes(u));
    // The zero is written as Bytes(1, '\0') because a "\0" literal would append as an empty
    // string.
    return MAGIC + Bytes(1, '\0') + le32(6) + le32(1) + le32(static_cast<std::uint32_t>(z.size())) + z;
}

std::uint32_t R::u32() {
    // raw() can leave i past the end, so that is tested first; otherwise the unsigned subtraction
    // would wrap and let the read through.
    if (i > u.size() || u.size() - i < 4) throw Fault(cfmt("ARA archive: a u32 read at %zu of %zu bytes", i, u.size()));
    const std::uint32_t v = common::le32(u, i);
    i += 4;
    return v;
}

std::uint8_t R::u8() {
    if (i >= u.size()) throw Fault(cfmt("ARA archive: a byte read at %zu of %zu bytes", i, u.size()));
    return static_cast<std::uint8_t>(u[i++]);
}

// Does not throw on short data: it returns what is there and still moves i by the full n. The
// overrun then shows in the next u32 or u8, or in arc_parse's comparisons of i with the size.
Bytes R::raw(std::size_t n) {
    Bytes out = i < u.size() ? Bytes(u.substr(i, n)) : Bytes();
    i += n;
    return out;
}

// Reads in file order: a table of length-prefixed entries, the classes, the class number of each
// object, the order of the bodies, then the bodies. Only the class names and the bodies are split
// out; all before the bodies is kept as one piece.
Archive arc_parse(BytesView u) {
    R r(u);
    Archive a;
    for (std::uint32_t k = 0, K = r.u32(); k < K; ++k) r.raw(r.u32());
    for (std::uint32_t c = 0, C = r.u32(); c < C; ++c) {
        const Bytes name = r.raw(r.u32());
        r.u32();
        // Each field entry takes 13 bytes, which are stepped over only to reach the next class.
        for (std::uint32_t f = 0, F = r.u32(); f < F; ++f) {
            r.u32();
            r.u32();
            r.u8();
            r.u32();
        }
        // Latin-1: one character per byte, kept as the bytes themselves.
        a.classes.push_back(name);
    }
    // oc is indexed by object number and gives its class; order lists object numbers in the
    // sequence in which their bodies follow.
    std::vector<std::uint32_t> oc, order;
    for (std::uint32_t k = 0, N = r.u32(); k < N; ++k) oc.push_back(r.u32());
    for (std::uint32_t k = 0, M = r.u32(); k < M; ++k) order.push_back(r.u32());
    need(r.i <= u.size(), UNPARSED);
    // The tables are kept byte for byte, which holds as long as edits change only the objects'
    // contents and not their number, class or order.
    a.head = Bytes(u.substr(0, r.i));
    for (std::uint32_t k : order) {
        // size counts the word b as well as both parts: with size 30 and b 10, the fixed part is
        // 10 bytes and the variable part 30 - 4 - 10 = 16.
        const std::uint32_t size = r.u32(), b = r.u32();
        if (k >= oc.size()) throw Fault(cfmt("ARA archive: the object %u of %zu is framed", k, oc.size()));
        // The sum is made in 64 bits so that a b near the 32-bit limit cannot wrap and pass; it
        // also keeps size - 4 - b below from going under zero.
        need(static_cast<std::uint64_t>(size) >= 4ull + b, UNPARSED);
        Obj o{k, oc[k], r.raw(b), Bytes()};
        o.var = r.raw(size - 4 - b);
        a.objs.push_back(std::move(o));
    }
    // Bytes left over are refused as well as an overrun, since arc_build would silently drop them.
    need(r.i == u.size(), UNPARSED);
    return a;
}

// Works both sizes out afresh from the parts, so a renamed string of another length is framed
// correctly. An archive with no edits comes back byte for byte.
Bytes arc_build(const Archive& a) {
    Bytes out = a.head;
    for (const Obj& o : a.objs) {
        out += le32(static_cast<std::uint32_t>(4 + o.fixed.size() + o.var.size()));
        out += le32(static_cast<std::uint32_t>(o.fixed.size()));
        out += o.fixed;
        out += o.var;
    }
    return out;
}

// ---- persistent-id renaming --------------------------------------------------------------------

Renamed arc_rename_ids(BytesView u, const IdMap& src_map, const IdMap& mod_map) {
    // Finds ids by following references: each source or modification record holds the number of a
    // string object, and that string is rewritten. A string with the same text that no such record
    // points to is left alone.
    Archive a = arc_parse(u);
    // Records refer to objects by number, while objs is in body order, so the number has to be
    // translated to an index.
    std::map<std::uint32_t, std::size_t> pos;
    for (std::size_t k = 0; k < a.objs.size(); ++k) pos[a.objs[k].number] = k;
    Renamed out;
    // Each entry starts at zero, so an id that is not found still appears in the result. Sources
    // come first, and the passes rely on that order to find their counters.
    for (const auto& [old, _] : src_map) out.hits.push_back({{"src", old}, 0});
    for (const auto& [old, _] : mod_map) out.hits.push_back({{"mod", old}, 0});
    // One sweep over the objects: at is the byte offset of the 64-bit reference in the fixed part,
    // and first_hit is where this map's counters begin in out.hits.
    struct Pass {
        std::string kind, cls;
        std::size_t at;
        const IdMap& map;
        std::size_t first_hit;
    };
    // With two sources, the first modification is counted in out.hits[2].
    const Pass passes[] = {{"src", "MUAraAudioSource", 54, src_map, 0}, {"mod", "MUAraAudioModification", 1, mod_map, src_map.size()}};
    for (const Pass& p : passes) {
        std::map<Bytes, std::size_t> key;
        // emplace keeps the first entry when an id is listed twice, so a repeat stays at zero
        // hits.
        for (std::size_t k = 0; k < p.map.size(); ++k) key.emplace(p.map[k].first, k);
        for (std::size_t k = 0; k < a.objs.size(); ++k) {
            if (class_of(a, a.objs[k]) != p.cls) continue;
            const Bytes& fixed = a.objs[k].fixed;
            need(fixed.size() >= p.at + 8, cfmt("a %s record of %zu bytes, not the form read", p.cls.c_str(), fixed.size()));
            const std::uint64_t ref = common::le64(fixed, p.at);
            // The range is tested before narrowing; otherwise a reference above 32 bits would be
            // cut down to some other object's number.
            const auto at = ref <= UINT32_MAX ? pos.find(static_cast<std::uint32_t>(ref)) : pos.end();
            need(at != pos.end(), cfmt("a %s names no object (%llu)", p.cls.c_str(), static_cast<unsigned long long>(ref)));
            const std::optional<Bytes> t = string_text(a, a.objs[at->second]);
            need(t.has_value(), cfmt("a %s's id is not a string", p.cls.c_str()));
            // Ids outside the map stay as they are. A string shared by two records is renamed at
            // the first; the second then looks up the new text, so it normally counts once.
            if (auto hit = key.find(*t); hit != key.end()) {
                rename(a.objs[at->second], p.map[hit->second].second);
                ++out.hits[p.first_hit + hit->second].second;
            }
        }
    }
    out.archive = arc_build(a);
    return out;
}

// Matches on text alone: each well-formed string object whose whole text is a key is renamed,
// whatever refers to it. The hits follow the order of mapping.
std::pair<Bytes, std::vector<std::pair<Bytes, int>>> arc_rename(BytesView u, const IdMap& mapping) {
    Archive a = arc_parse(u);
    std::vector<std::pair<Bytes, int>> hits;
    std::map<Bytes, std::size_t> key;
    for (std::size_t k = 0; k < mapping.size(); ++k) {
        key.emplace(mapping[k].first, k);
        hits.emplace_back(mapping[k].first, 0);
    }
    for (Obj& o : a.objs)
        if (const std::optional<Bytes> t = string_text(a, o))
            if (auto hit = key.find(*t); hit != key.end()) {
                rename(o, mapping[hit->second].second);
                ++hits[hit->second].second;
            }
    return {arc_build(a), hits};
}

// ---- templates, clip records and read-back -----------------------------------------------------

BlockPtr template_(const templatelib::TemplateItem& item) {
    // Both kinds of failure from the check become one refusal that names the block type. Parsing
    // happens after the try, so its own errors pass through unchanged.
    auto damaged = [&] { return blocks::Refuse(cfmt("the Melodyne template's 0x%04x is damaged", item.ctype)); };
    const Bytes* data = nullptr;
    try {
        data = &templatelib::checked_template(item, "Melodyne");
    } catch (const Fault&) {
        throw damaged();
    } catch (const blocks::Refuse&) {
        throw damaged();
    }
    return templatelib::parse_bytes(*data, item.ctype);
}

// A length and then the bytes, with no closing zero, unlike the strings that rename writes: "ab"
// has length 2 and takes 6 bytes.
Bytes pstr(BytesView b) { return le32(static_cast<std::uint32_t>(b.size())) + Bytes(b); }

namespace {

// The name run of a clip record: the first part of its first 0x2628, when that is a run.
const Raw* name_run(const Block* rec) {
    const std::vector<Block*> names = blocks::kids(rec, 0x2628);
    if (names.empty() || names[0]->parts.empty() || !names[0]->parts[0].is_raw()) return nullptr;
    return names[0]->parts[0].raw();
}

// The name a run holds, or none when its count passes its end.
std::optional<Bytes> name_of(const Raw* r) {
    if (r == nullptr || r->data.size() < 4) return std::nullopt;
    const std::uint32_t n = common::le32(r->data, 0);
    // Compares by subtraction, after the test for 4 bytes, so a huge count cannot wrap round.
    if (r->data.size() - 4 < n) return std::nullopt;
    return r->data.substr(4, n);
}

// Looks only at the outermost level, so a nested block of the same type is not counted.
std::vector<Block*> top_of(const Tree& tree, int ctype) {
    std::vector<Block*> out;
    for (Block* b : tree.top_blocks())
        if (b->ctype == ctype) out.push_back(b);
    return out;
}

}  // namespace

// Compares names as exact bytes and returns every match, leaving it to the caller to insist on
// one. Records without a whole name are passed over.
std::vector<Block*> clip_named(const Tree& tree, BytesView name) {
    std::vector<Block*> out;
    tree.walk([&](const ptxtree::WalkEntry& e) {
        if (e.block->ctype == 0x2629)
            if (const std::optional<Bytes> n = name_of(name_run(e.block)); n && *n == name) out.push_back(e.block);
        return true;
    });
    return out;
}

// A stereo "Vox" gives "Vox.L" and "Vox.R"; any other channel count gives "Vox" with an empty
// side. add_ara and read_back both take their names from here, so they agree.
std::vector<std::pair<std::string, std::string>> channel_clips(const Item& it) {
    if (it.channels == 2) return {{"L", it.clip + ".L"}, {"R", it.clip + ".R"}};
    return {{"", it.clip}};
}

// Returns the clip name and the id in hex for each clip record that ends in a 0x4807 block
// preceded by a run starting with byte 1. That is the shape add_ara leaves behind; the 16 bytes
// after the 1 are the modification id.
std::vector<std::pair<std::string, std::string>> read(BytesView raw) {
    const Bytes plain = ptxtree::unscramble(raw);
    Tree tree(plain);
    std::vector<std::pair<std::string, std::string>> out;
    tree.walk([&](const ptxtree::WalkEntry& e) {
        const Block* b = e.block;
        if (b->ctype != 0x2629 || b->parts.size() < 2 || !b->parts.back().is_block() || b->parts.back().block()->ctype != 0x4807)
            return true;
        const Part& r = b->parts[b->parts.size() - 2];
        if (!r.is_raw() || r.raw()->data.empty() || r.raw()->data[0] != '\x01') return true;
        const std::optional<Bytes> n = name_of(name_run(b));
        need(n.has_value(), "the session: a clip record that carries Melodyne holds no whole name");
        out.emplace_back(common::utf8_lenient(*n), common::hex(BytesView(r.raw()->data).substr(1, 16)));
        return true;
    });
    return out;
}

// Compares clip names only, not ids. Wanted names are reduced to one each, since several items may
// share a clip, but found names are not, so a name found twice fails.
void read_back(BytesView raw, const std::vector<Item>& items) {
    std::vector<std::string> got, want, clips;
    for (auto& [name, id] : read(raw)) got.push_back(name);
    std::set<std::string> seen;
    for (const Item& it : items) {
        clips.push_back(it.clip);
        for (auto& [side, name] : channel_clips(it))
            if (seen.insert(name).second) want.push_back(name);
    }
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    if (got == want) return;
    std::sort(clips.begin(), clips.end());
    std::vector<std::string> quoted;
    for (const std::string& c : clips) quoted.push_back(common::repr_text(c));
    need(false, "the written session, read back, does not hold Melodyne on the clips [" + common::join(quoted, ", ") + "]");
}

// ---- the session step --------------------------------------------------------------------------

Bytes system_random(std::size_t n) {
    // Each thread keeps its own device, so calls from several threads do not share one.
    static thread_local std::random_device device;
    Bytes out(n, '\0');
    for (char& c : out) c = static_cast<char>(device() & 0xff);
    return out;
}

// Sets the version and variant bits over 16 random bytes: 0xab in byte 6 becomes 0x4b, 0xff in
// byte 8 becomes 0xbf.
std::string uuid4(const RandomBytes& random) {
    for (;;) {
        Bytes b = random(16);
        if (b.size() != 16) throw Fault("the UUID source gave no 16 bytes");
        b[6] = static_cast<char>((static_cast<unsigned char>(b[6]) & 0x0f) | 0x40);
        b[8] = static_cast<char>((static_cast<unsigned char>(b[8]) & 0x3f) | 0x80);
        // No id may contain the byte 0x5a; one that does is dropped and drawn again, so the source
        // must not keep returning the same bytes.
        if (b.find('\x5a') != Bytes::npos) continue;
        const std::string h = common::hex(b);
        return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
    }
}

Bytes uuid_bytes(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c != '-') digits += c;
    return common::unhex(digits);
}

// Asks for exactly one top 0x4820, as add_ara does. It does not look at whether the list is empty,
// which add_ara also requires.
bool holds_ara_list(BytesView raw) {
    const Bytes plain = ptxtree::unscramble(raw);
    return top_of(Tree(plain), 0x4820).size() == 1;
}

// Runs in a fixed order: ids are drawn, the archive is renamed and written under its new names,
// then the session tree is edited to refer to those ids and names. Each later step indexes the
// lists built by the earlier ones.
Result add_ara(BytesView raw, BytesView archive, const std::vector<Item>& items, const std::string& outdir,
               const RandomBytes& random) {
    namespace fs = std::filesystem;
    need(!items.empty(), "no Melodyne item");
    const Bytes plain = ptxtree::unscramble(raw);
    Tree t(plain);
    Result res;

    using Mod = std::pair<std::string, std::string>;  // (source, take)
    // Distinct values in order of first use; the indexes tie them to sid, mid and the file names.
    // Items (A,t1), (A,t2), (B,t3), (A,t1) give two sources and three modifications.
    std::vector<std::string> sources;
    std::vector<Mod> mods;
    for (const Item& it : items) {
        if (std::find(sources.begin(), sources.end(), it.source) == sources.end()) sources.push_back(it.source);
        if (std::find(mods.begin(), mods.end(), Mod{it.source, it.take}) == mods.end()) mods.emplace_back(it.source, it.take);
    }
    // One item per clip name, so that a clip record is edited once. A repeat must have the same
    // take; one with the same take but another source passes here and is stopped by the size test
    // on mod_map.
    std::vector<const Item*> uniq;
    for (const Item& it : items) {
        const bool seen = std::any_of(uniq.begin(), uniq.end(), [&](const Item* u) { return u->clip == it.clip; });
        if (!seen) {
            uniq.push_back(&it);
            continue;
        }
        const bool same = std::any_of(uniq.begin(), uniq.end(), [&](const Item* u) { return u->clip == it.clip && u->take == it.take; });
        need(same, "clip " + common::repr_text(it.clip) + " carries two modifications");
    }

    std::vector<std::string> sid, mid;
    for (std::size_t k = 0; k < sources.size(); ++k) sid.push_back(uuid4(random));
    for (std::size_t k = 0; k < mods.size(); ++k) mid.push_back(uuid4(random));
    auto mod_at = [&](const Mod& m) { return static_cast<std::size_t>(std::find(mods.begin(), mods.end(), m) - mods.begin()); };
    // "POOL:x" is looked up in the archive as "x", so takes "POOL:x" and "x" clash and are refused
    // below.
    auto mtext = [](const std::string& take) { return take.rfind("POOL:", 0) == 0 ? take.substr(5) : take; };

    IdMap src_map, mod_map;
    for (std::size_t k = 0; k < sources.size(); ++k) src_map.emplace_back(sources[k], sid[k]);
    for (std::size_t k = 0; k < mods.size(); ++k) {
        const Bytes key = mtext(mods[k].second);
        if (std::none_of(mod_map.begin(), mod_map.end(), [&](const auto& e) { return e.first == key; })) mod_map.emplace_back(key, mid[k]);
    }
    // A repeated key was not added to mod_map, so a smaller map means that two modifications could
    // not be told apart in the archive.
    need(mod_map.size() == mods.size(), "two modifications of one name");

    const Renamed renamed = arc_rename_ids(arc_open(archive), src_map, mod_map);
    std::vector<std::string> unnamed;
    int renames = 0;
    for (const auto& [key, count] : renamed.hits) {
        renames += count;
        if (count == 0) unnamed.push_back(common::repr_text(key.first + " " + common::utf8_lenient(key.second)));
    }
    // Each source and modification must have been renamed at least once, or the session would
    // carry an id the archive lacks. This is settled before any file is written.
    need(unnamed.empty(), "REAPER's ARA archive does not name " + common::join(unnamed, ", "));
    const Bytes arc = arc_wrap(renamed.archive);

    // Each name joins the id to a fresh UUID. The same strings go to disk and into the session's
    // blocks, so both must come from these lists.
    std::vector<std::string> as_names, am_names;
    for (std::size_t k = 0; k < sources.size(); ++k) as_names.push_back("as_" + sid[k] + "_" + uuid4(random));
    for (std::size_t k = 0; k < mods.size(); ++k) am_names.push_back("am_" + mid[k] + "_" + uuid4(random));
    const std::string ds_name = "ds_" + uuid4(random);

    const fs::path folder = fs::path(outdir) / "ARA Data" / "Melodyne";
    fs::create_directories(folder);
    // Each file holds the whole archive, not just its own source or modification.
    for (const auto* names : {&as_names, &am_names})
        for (const std::string& n : *names) common::write_file_atomic((folder / n).string(), arc);
    common::write_file_atomic((folder / ds_name).string(), arc);
    res.log.push_back(cfmt("ARA Data\\Melodyne: REAPER's archive (%zu bytes; %d persistent id(s) renamed) under %zu name(s)",
                           arc.size(), renames, sources.size() + mods.size() + 1));

    // The ARA records.
    const std::vector<Block*> tops = top_of(t, 0x4820);
    need(tops.size() == 1, cfmt("%zu top 0x4820 in the session", tops.size()));
    Block* ara = tops[0];
    // Only an empty list is accepted, because the count is later set to 1 outright and a single
    // chain is appended.
    need(ara->parts.size() == 1 && ara->parts[0].is_raw() && ara->parts[0].raw()->data.size() == 24 &&
             ara->parts[0].raw()->data.substr(20) == Bytes(4, '\0'),
         "the session's 0x4820 is not the empty one (24 bytes, count 0)");
    // The template holds one source block with one modification block inside; they serve as
    // patterns to clone for the real ones.
    BlockPtr chain = template_(TPL::CHAIN[0]);
    const std::vector<Block*> srcs = blocks::kids(chain.get(), 0x480b);
    need(srcs.size() == 1 && chain->parts.size() >= 5 && chain->parts[2].is_raw() && chain->parts[2].raw()->data.size() == 12,
         "the template's 0x480c is not the one measured");
    const Block* tsrc = srcs[0];
    const std::vector<Block*> tmods = blocks::kids(tsrc, 0x480a);
    need(tmods.size() == 1, cfmt("the template's 0x480b holds %zu 0x480a", tmods.size()));
    std::vector<BlockPtr> blocks;
    for (std::size_t s = 0; s < sources.size(); ++s) {
        std::size_t mine = 0;
        // The count goes in before the modification blocks, so it must use the same source test as
        // the loop that adds them.
        for (const Mod& m : mods) mine += m.first == sources[s];
        BlockPtr b = blocks::clone_block(*tsrc);
        b->edit().clear();
        b->edit().push_back(run(uuid_bytes(sid[s]) + pstr(as_names[s]) + le32(static_cast<std::uint32_t>(mine))));
        for (std::size_t k = 0; k < mods.size(); ++k) {
            if (mods[k].first != sources[s]) continue;
            BlockPtr m = blocks::clone_block(*tmods[0]);
            m->edit().clear();
            m->edit().push_back(run(uuid_bytes(mid[k]) + pstr(am_names[k])));
            b->edit().push_back(Part(std::move(m)));
        }
        blocks.push_back(std::move(b));
    }
    const std::size_t at = blocks::part_index(chain.get(), tsrc);
    // The pattern goes only now, since tsrc and tmods point into it and the cloning above needed
    // them. Inserting at at + k keeps the order of sources.
    chain->edit().erase(chain->parts.begin() + static_cast<std::ptrdiff_t>(at));
    for (std::size_t k = 0; k < blocks.size(); ++k)
        chain->edit().insert(chain->parts.begin() + static_cast<std::ptrdiff_t>(at + k), Part(std::move(blocks[k])));
    // The last 4 of these 12 bytes hold the number of sources; the first 8 stay as the template
    // has them.
    chain->edit()[2] = run(chain->parts[2].raw()->data.substr(0, 8) + le32(static_cast<std::uint32_t>(sources.size())));
    need(chain->parts.back().is_raw() && chain->parts.back().raw()->data.size() >= 7 &&
             chain->parts.back().raw()->data.substr(4, 3) == "ds_",
         "the template's 0x480c does not end in a ds_ name");
    chain->edit().back() = run(pstr(ds_name));
    // Turns the count from 0 to 1 for the chain that is appended next, and keeps the 20 bytes
    // before it.
    ara->edit()[0] = run(ara->parts[0].raw()->data.substr(0, 20) + le32(1));
    ara->edit().push_back(Part(std::move(chain)));
    res.log.push_back(cfmt("0x4820: %zu source(s), %zu modification(s), the ds_ file", sources.size(), mods.size()));

    // The type list.
    const std::vector<Block*> lists = top_of(t, 0x1018);
    need(lists.size() == 1, cfmt("%zu top 0x1018 in the session", lists.size()));
    Block* types = lists[0];
    need(!types->parts.empty() && types->parts[0].is_raw() && types->parts[0].raw()->data.size() >= 4,
         "the type list does not begin with its count");
    const std::uint32_t n = common::le32(types->parts[0].raw()->data, 0);
    need(n == types->blocks().size(), "the type list's count is not its entries");
    // Replaces only the first 4 bytes of the run and keeps what follows them.
    auto count_to = [&](std::uint32_t v) { types->edit()[0] = run(le32(v) + types->parts[0].raw()->data.substr(4)); };
    for (const auto& item : TPL::TYPES) types->edit().push_back(Part(template_(item)));
    // The 2 stands for the entries of TPL::TYPES, and the stereo step builds on it: a list of 40
    // goes to 42, or to 43 with a stereo item. If that table changes size, both sums must follow.
    count_to(n + 2);
    res.log.push_back(cfmt("plug-in types: Melodyne's %zu appended (%u -> %u)", TPL::TYPES.size(), n, n + 2));
    if (std::any_of(items.begin(), items.end(), [](const Item& it) { return it.channels == 2; })) {
        types->edit().push_back(Part(template_(TPL::STEREOTYPES[0])));
        count_to(n + 3);
        res.log.push_back(cfmt("plug-in types: Melodyne's stereo one appended (%u -> %u)", n + 2, n + 3));
    }

    // The clip records.
    for (const Item* it : uniq) {
        // mod_at always finds its pair, because mods was filled from these same items.
        const std::string& m = mid[mod_at({it->source, it->take})];
        for (const auto& [side, name] : channel_clips(*it)) {
            const std::vector<Block*> cs = clip_named(t, name);
            need(cs.size() == 1, cfmt("%zu clip(s) named ", cs.size()) + common::repr_text(name));
            Block* rec = cs[0];
            const std::string plain_form = "clip " + common::repr_text(name) + ": its last run is not the plain 104-byte form";
            need(!rec->parts.empty() && rec->parts.back().is_raw(), plain_form);
            const Bytes last(rec->parts.back().raw()->data);
            // The leading zero also refuses a clip that has already been through here, whose run
            // starts with 1.
            need(last.size() == 104 && last[0] == '\0' && last.substr(0, 20).find("MdChun") != Bytes::npos, plain_form);
            const Bytes head = "\x01" + uuid_bytes(m) + "\x01";
            // head is 1 + 16 + 1 = 18 bytes. A mono or left clip gets 18 + 103 = 121 bytes,
            // dropping only the leading zero; a right one gets 18 + 2 + 8 = 28, keeping just the
            // last 8 bytes of the old run.
            rec->edit().back() = run(side == "R" ? head + Bytes(2, '\0') + last.substr(96) : head + last.substr(1));
            // The description has to come straight after the run: read() looks for the id in the
            // part before the last.
            rec->edit().push_back(Part(template_(side.empty() ? TPL::CLIPDESC[0] : TPL::STEREODESC[0])));
            res.log.push_back("clip " + common::repr_text(name) + ": Melodyne's modification " + m);
        }
    }

    // The tracks.
    const tracktable::Tracks tr = tracktable::read_tracks(t);
    std::map<std::string, Block*> by_name;
    std::map<std::string, int> named;
    // strips runs parallel to tracks. A second track of one name overwrites the first in by_name,
    // so named keeps the count that lets it be refused.
    for (std::size_t k = 0; k < tr.tracks.size(); ++k) {
        by_name[common::utf8_lenient(tr.tracks[k].name)] = tr.strips[k];
        ++named[common::utf8_lenient(tr.tracks[k].name)];
    }
    // A set, so each track is switched on once however many items it holds; a second pass would
    // find its flag already set and refuse.
    std::set<std::string> names;
    for (const Item& it : items) names.insert(it.track);
    for (const std::string& tn : names) {
        const std::string q = common::repr_text(tn);
        const auto strip = by_name.find(tn);
        need(strip != by_name.end(), "no track " + q);
        // Which of two tracks of one name holds the clip is not known here.
        need(named[tn] == 1, cfmt("track %s: %d tracks of that name", q.c_str(), named[tn]));
        // A track gets a single description, mono or stereo, so its items must agree on the
        // channel count.
        std::set<int> widths;
        for (const Item& it : items)
            if (it.track == tn) widths.insert(it.channels);
        need(widths.size() == 1, "track " + q + ": Melodyne items of a mono and of a stereo file");
        std::vector<Block*> b200b, b2104;
        blocks::descend(strip->second, [&](Block* b) {
            if (b->ctype == 0x200b) b200b.push_back(b);
            if (b->ctype == 0x2104) b2104.push_back(b);
            return true;
        });
        need(b200b.size() == 1, cfmt("track %s: %zu 0x200b", q.c_str(), b200b.size()));
        Block* setting = b200b[0];
        need(!setting->parts.empty() && setting->parts.back().is_raw() && !setting->parts.back().raw()->data.empty() &&
                 setting->parts.back().raw()->data.back() == '\0',
             "track " + q + ": its 0x200b does not end in a 0 byte");
        Bytes on = setting->parts.back().raw()->data;
        // Only the last byte, the flag, goes from 0 to 1; the rest of the run is kept.
        on.back() = '\x01';
        setting->edit().back() = run(on);
        setting->edit().push_back(Part(template_(*widths.begin() == 2 ? TPL::STEREODESC[0] : TPL::TRACKDESC[0])));
        int z = 0;
        // Runs are cleared as they are found and counted afterwards. If the count is not 1, need
        // stops the step before the tree is turned into bytes.
        for (Block* b : b2104)
            for (Part& p : b->edit())
                if (p.is_raw() && p.raw()->data.size() == 28) {
                    p.raw()->edit() = Bytes(28, '\0');
                    ++z;
                }
        need(z == 1, cfmt("track %s: %d 0x2104 run(s) of 28 bytes", q.c_str(), z));
        res.log.push_back("track " + q + ": Melodyne on the track (its ARA setting)");
    }

    ptxtree::Findings findings;
    // The bytes are made only once all edits have passed their checks, so a refusal above never
    // returns a half-edited session.
    res.bytes = t.to_file_bytes(&findings);
    return res;
}

}  // namespace addara
