#include "sorvant/session/clipsurvey.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "common/text.hpp"

namespace clipsurvey {

using common::cfmt;
using common::Fault;
using common::hex;

std::string dec(Wide v) {
    if (v <= std::numeric_limits<std::uint64_t>::max()) return std::to_string(static_cast<std::uint64_t>(v));
    std::string out;
    while (v != 0) {
        out += static_cast<char>('0' + static_cast<int>(v % 10));
        v /= 10;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

Wide le_cut(BytesView b, std::size_t o, std::size_t n) {
    Wide v = 0;
    for (std::size_t i = 0; i < n && o + i < b.size(); ++i)
        v |= static_cast<Wide>(static_cast<unsigned char>(b[o + i])) << (8 * i);
    return v;
}

std::pair<Bytes, std::size_t> pstr(BytesView b, std::size_t o) {
    std::size_t n = u32(b, static_cast<std::int64_t>(o));
    std::size_t from = o + 4;
    std::size_t have = std::min(n, b.size() - from);
    return {Bytes(b.substr(from, have)), from + n};
}

std::vector<Raw*> raws(const Block* b) {
    std::vector<Raw*> out;
    for (const auto& p : b->parts)
        if (p.is_raw()) out.push_back(p.raw());
    return out;
}

std::vector<Block*> top(const Tree& tree, int ctype) {
    std::vector<Block*> out;
    for (const auto& p : tree.parts)
        if (p.is_block() && p.block()->ctype == ctype) out.push_back(p.block());
    return out;
}

std::string txt(BytesView b) {
    std::string out(b);
    for (char& c : out) {
        auto u = static_cast<unsigned char>(c);
        if (u < 32 || u > 126) c = '.';
    }
    return out;
}

ThreePoint three_point(BytesView r, std::size_t o) {
    if (o + 3 >= r.size())
        throw Fault(cfmt("a clip header ends before the fourth byte after its name (%zu bytes, name ends at %zu)",
                         r.size(), o));
    ThreePoint t;
    t.head = Bytes(r.substr(o, 5));
    for (int i = 0; i < 3; ++i) t.counts[i] = static_cast<unsigned char>(r[o + 1 + i]) >> 4;
    std::size_t p = o + 5;
    for (int i = 0; i < 3; ++i) {
        t.values[i] = le_cut(r, p, t.counts[i]);
        p += t.counts[i];
    }
    t.end = p;
    return t;
}

void walk(Block* b, const std::function<bool(const ptxtree::WalkEntry&)>& visit) {
    static const ptxtree::Ancestors none = std::make_shared<const std::vector<Block*>>();
    std::vector<ptxtree::WalkEntry> stack{{b, 0, none}};
    while (!stack.empty()) {
        ptxtree::WalkEntry e = std::move(stack.back());
        stack.pop_back();
        if (!visit(e)) return;
        auto children = e.block->blocks();
        if (children.empty()) continue;
        auto mine = std::make_shared<std::vector<Block*>>(*e.ancestors);
        mine->push_back(e.block);
        ptxtree::Ancestors shared = std::move(mine);
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, e.depth + 1, shared});
    }
}

// ---- the survey ----------------------------------------------------------------------------

namespace {

using common::repr_text;

using common::join;
std::string list_of(const std::vector<std::string>& items) { return "[" + join(items, ", ") + "]"; }
template <class T>
std::string list_nums(const T& nums) {
    std::vector<std::string> items;
    for (const auto& n : nums) items.push_back(dec(static_cast<Wide>(n)));
    return list_of(items);
}
std::string list_texts(const std::vector<std::string>& texts) {
    std::vector<std::string> items;
    for (const auto& t : texts) items.push_back(repr_text(t));
    return list_of(items);
}
// b[from, to), cut where b ends; nothing when from lies past it.
BytesView cut(BytesView b, std::size_t from, std::size_t to = std::string::npos) {
    if (from >= b.size()) return {};
    return b.substr(from, to == std::string::npos ? std::string::npos : to - from);
}
std::string ctype_text(int ctype) { return cfmt("0x%04x", ctype); }
Raw* first_raw(const Block* b, const char* what) {
    for (const auto& p : b->parts)
        if (p.is_raw()) return p.raw();
    throw Fault(cfmt("a %s block has no raw run", what));
}
std::string first_u32(const Block* b) {
    for (const auto& p : b->parts)
        if (p.is_raw()) return std::to_string(u32(p.raw()->data, 0));
    return "?";
}
// The first mx of n: a negative limit shows nothing.
bool within(std::size_t i, int mx) { return mx > 0 && i < static_cast<std::size_t>(mx); }

constexpr const char* USAGE =
    "clipsurvey: what a session holds where an audio file and its clips live\n"
    "usage: clipsurvey FILE.zud [--max N]\n"
    "Prints the media kinds in the 0x2519 head run and the run after its two track sets,\n"
    "the volumes, the path tree and the file records, the clip list, each track's clips\n"
    "and, per track, the two bytes that become 1 when its first clip is placed.\n"
    "Nothing is checked against a layout: whatever the file holds is shown.\n"
    "--max limits the rows printed per list (default 12).\n";

void media_section(const Tree& tree, int mx, std::ostream& out) {
    for (const Block* b : top(tree, 0x2519)) {
        BytesView head = !b->parts.empty() && b->parts[0].is_raw() ? BytesView(b->parts[0].raw()->data) : BytesView{};
        if (head.size() >= 14) {
            std::uint32_t k = u32(head, 10);
            std::vector<unsigned> kinds;
            for (std::uint32_t i = 0; i < std::min<std::uint32_t>(k, 16); ++i) kinds.push_back(u16(head, 14 + 2 * i));
            out << "0x2519 header: " << hex(head.substr(0, 10)) << " | k=" << k << " list " << list_nums(kinds) << '\n';
        }
        const Raw* before = nullptr;
        for (std::size_t i = 1; i < b->parts.size(); ++i)
            if (b->parts[i].is_block() && b->parts[i].block()->ctype == 0x2716 && b->parts[i - 1].is_raw())
                before = b->parts[i - 1].raw();
        out << "0x2519 run before 0x2716: " << (before ? hex(before->data) : std::string("NOT FOUND")) << '\n';
        auto tracks = kids(b, 0x251a);
        out << "0x251a blocks: " << tracks.size() << '\n';
        std::vector<std::pair<std::string, std::vector<std::string>>> groups;
        for (std::size_t i = 0; i < tracks.size() / 2; ++i) {
            auto rs = raws(tracks[i]);
            std::string name = "?", key = "?";
            if (!rs.empty()) {
                name = txt(pstr(rs.front()->data, 2).first);
                key = hex(rs.back()->data);
            }
            auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& x) { return x.first == key; });
            if (g == groups.end()) g = groups.insert(groups.end(), {key, {}});
            g->second.push_back(name);
        }
        for (const auto& [key, names] : groups) {
            std::vector<std::string> shown;
            for (std::size_t i = 0; i < names.size() && within(i, mx); ++i) shown.push_back(names[i]);
            out << "   last run " << key << ": " << names.size() << " track(s) " << list_texts(shown) << '\n';
        }
    }
}

void volume_section(const Tree& tree, int mx, std::ostream& out) {
    for (const Block* b : top(tree, 0x0f3d)) {
        auto vols = kids(b, 0x0f3c);
        out << "0x0f3d: count " << first_u32(b) << ", " << vols.size() << " 0x0f3c\n";
        for (std::size_t i = 0; i < vols.size() && within(i, mx); ++i) {
            const auto& d = first_raw(vols[i], "0x0f3c")->data;
            auto [label, p] = pstr(d, 0);
            BytesView serial = cut(d, p, p + 4);
            auto [root, q] = pstr(d, p + 4);
            out << "   label " << repr_text(txt(label)) << " serial " << hex(serial) << " root " << repr_text(txt(root))
                << " rest " << hex(cut(d, q)) << '\n';
        }
    }
}

void path_tree(const Block* pt, int mx, std::ostream& out) {
    const auto& d = first_raw(pt, "0x103a")->data;
    std::uint32_t n = u32(d, 0);
    std::size_t p = 4;
    out << "   0x103a: " << n << " entries\n";
    for (std::uint32_t i = 0; i < n; ++i) {
        if (p + 9 > d.size()) {
            out << "      (runs out at entry " << i << ")\n";
            break;
        }
        unsigned kind = static_cast<unsigned char>(d[p]);
        std::uint32_t parent = u32(d, p + 1);
        auto [name, q] = pstr(d, p + 5);
        BytesView tail = cut(d, q, q + 4);
        if (within(i, mx) || kind != 2)
            out << cfmt("      %3u kind %u parent %s name ", i, kind,
                        parent == 0xffffffffu ? "none" : std::to_string(parent).c_str())
                << repr_text(txt(name)) << " tail " << hex(tail) << " (" << txt(tail) << ")\n";
        p = q + 4;
    }
    if (p != d.size()) {
        auto left = static_cast<long long>(d.size()) - static_cast<long long>(p);
        out << "      " << left << " bytes left over: " << hex(cut(d, p, p + 32)) << '\n';
    }
}

void file_record(const Block* f, int mx, std::ostream& out) {
    auto rs = raws(f);
    auto files = kids(f, 0x1001), links = kids(f, 0x1033), extras = kids(f, 0x2106);
    out << "   0x1003 (type " << f->btype << "): first run " << (rs.empty() ? "-" : hex(rs.front()->data)) << ", "
        << files.size() << " 0x1001, " << links.size() << " 0x1033, " << extras.size() << " 0x2106, last run "
        << (rs.empty() ? "-" : hex(rs.back()->data)) << '\n';
    std::map<std::string, int> keys;  // ordered by character code, as the lines go out
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& d = first_raw(files[i], "0x1001")->data;
        std::string key = d.size() >= 22
                              ? cfmt("(%u, %u, %u, %u, %u)", u32(d, 0), static_cast<unsigned char>(d[4]),
                                     static_cast<unsigned char>(d[5]), u32(d, 14), u32(d, 18))
                              : cfmt("('short', %zu)", d.size());
        ++keys[key];
        if (within(i, mx)) out << "      file " << i << ": 0x1001 (type " << files[i]->btype << ") " << hex(d) << '\n';
    }
    for (const auto& [key, count] : keys)
        out << "      (rate, byte 4, bits, u32 at +14, u32 at +18) = " << key << ": " << count << " file(s)\n";
    for (std::size_t i = 0; i < extras.size() && within(i, std::min(mx, 3)); ++i) {
        const Block* x = extras[i];
        auto xr = raws(x);
        std::vector<std::size_t> lens;
        for (const Raw* r : xr) lens.push_back(r->data.size());
        std::vector<std::string> types;
        for (const Block* c : x->blocks()) types.push_back(ctype_text(c->ctype));
        out << "      file " << i << ": 0x2106 (type " << x->btype << ") runs " << list_nums(lens) << "; child blocks "
            << list_texts(types) << '\n';
        for (const Raw* r : xr) {
            std::vector<std::string> rows;
            for (std::size_t o = 0; o < r->data.size(); o += 8) {
                BytesView piece = cut(r->data, o, o + 8);
                if (piece.find_first_not_of('\0') != BytesView::npos)
                    rows.push_back("(" + std::to_string(o) + ", " + repr_text(hex(piece)) + ")");
            }
            out << "         run of " << r->data.size() << ", non-zero 8-byte rows: " << list_of(rows) << '\n';
        }
    }
}

void file_section(const Tree& tree, int mx, std::ostream& out) {
    for (const Block* b : top(tree, 0x1004)) {
        std::vector<std::string> words;
        for (const auto& p : b->parts)
            words.push_back(p.is_raw() ? "raw:" + hex(cut(p.raw()->data, 0, 12)) : ctype_text(p.block()->ctype));
        out << "0x1004 parts: " << join(words, " ") << '\n';
        auto trees = kids(b, 0x103a);
        if (!trees.empty()) path_tree(trees[0], mx, out);
        for (const Block* f : kids(b, 0x1003)) file_record(f, mx, out);
    }
}

void clip_section(const Tree& tree, int mx, std::ostream& out) {
    const std::string NO_HEADER = "no 0x2628 first";
    for (const Block* b : top(tree, 0x262a)) {
        auto k = kids(b, 0x2629);
        out << "0x262a: count " << first_u32(b) << ", " << k.size() << " 0x2629\n";
        std::map<std::string, int> shapes;  // the shape's form: quoted where the tally text quotes it
        for (std::size_t i = 0; i < k.size(); ++i) {
            const Block* e = k[i];
            if (e->parts.empty() || !e->parts[0].is_block() || e->parts[0].block()->ctype != 0x2628) {
                ++shapes[repr_text(NO_HEADER)];
                continue;
            }
            const auto& r = first_raw(e->parts[0].block(), "0x2628")->data;
            auto [name, q] = pstr(r, 0);
            ThreePoint t = three_point(r, q);
            BytesView after = e->parts.size() >= 2 && e->parts[1].is_raw() ? BytesView(e->parts[1].raw()->data)
                                                                             : BytesView{};
            auto left = static_cast<long long>(r.size()) - static_cast<long long>(t.end);
            ++shapes["(" + repr_text(hex(t.head)) + ", " + repr_text(hex(cut(r, t.end, t.end + 4))) + ", " +
                     std::to_string(left) + ", " + std::to_string(after.size()) + ")"];
            if (!within(i, mx)) continue;
            std::vector<std::string> words;
            for (std::size_t j = 2; j < e->parts.size(); ++j)
                words.push_back(e->parts[j].is_raw() ? "raw" + std::to_string(e->parts[j].raw()->data.size())
                                                     : ctype_text(e->parts[j].block()->ctype));
            out << "   clip " << i << " " << repr_text(txt(name)) << ": head " << hex(t.head)
                << " offset/length/start bytes " << list_nums(t.counts) << " values " << list_nums(t.values) << "; then "
                << hex(cut(r, t.end)) << '\n'
                << "      after 0x2628 (" << after.size() << " bytes): " << hex(after) << "; then " << join(words, " ")
                << '\n';
        }
        std::vector<std::pair<std::string, int>> order;
        for (const auto& [form, count] : shapes) order.emplace_back(form, count);
        auto tally = [](const std::pair<std::string, int>& x) {
            return "(" + x.first + ", " + std::to_string(x.second) + ")";
        };
        std::sort(order.begin(), order.end(), [&](const auto& x, const auto& y) { return tally(x) < tally(y); });
        for (std::size_t i = 0; i < order.size() && i < 40; ++i) {
            const auto& [form, count] = order[i];
            out << "   shape " << (form == repr_text(NO_HEADER) ? NO_HEADER : form) << ": " << count << " clip(s)\n";
        }
    }
}

void lane_section(const Tree& tree, int mx, std::ostream& out) {
    for (const Block* b : top(tree, 0x1054)) {
        auto k = kids(b, 0x1052);
        std::set<int> other;
        for (const Block* c : b->blocks())
            if (c->ctype != 0x1052) other.insert(c->ctype);
        std::vector<std::string> others;
        for (int c : other) others.push_back(ctype_text(c));
        out << "0x1054: count " << first_u32(b) << ", " << k.size() << " 0x1052; other children " << list_texts(others)
            << '\n';
        std::size_t shown = 0;
        for (std::size_t i = 0; i < k.size(); ++i) {
            auto rs = raws(k[i]);
            if (rs.empty()) throw Fault("a 0x1052 block has no raw run");
            const auto& r = rs.front()->data;
            auto [name, p] = pstr(r, 0);
            auto rows = kids(k[i], 0x1050);
            if (within(i, mx))
                out << cfmt("   %2zu ", i) << repr_text(txt(name)) << ": after name " << hex(cut(r, p)) << ", "
                    << rows.size() << " 0x1050, last run " << hex(rs.back()->data) << '\n';
            for (const Block* row : rows) {
                if (!within(shown, mx)) break;
                ++shown;
                std::vector<std::string> refs, runs;
                for (const Block* c : kids(row, 0x104f))
                    refs.push_back("0x104f(type " + std::to_string(c->btype) + ") " + hex(first_raw(c, "0x104f")->data));
                for (const Raw* x : raws(row)) runs.push_back(hex(x->data));
                out << "        0x1050 (type " << row->btype << "): " << join(refs, " ") << "; runs " << list_texts(runs)
                    << '\n';
            }
        }
    }
}

void strip_section(const Tree& tree, std::ostream& out) {
    for (const Block* b : top(tree, 0x2624)) {
        for (Block* s : b->blocks()) {
            if (s->ctype != 0x261c) continue;
            Bytes name = "?";
            std::optional<Bytes> flags;
            walk(s, [&](const ptxtree::WalkEntry& e) {
                const Block* c = e.block;
                if (c->ctype == 0x2619 && name == "?") {
                    auto rs = raws(c);
                    if (!rs.empty()) name = pstr(rs.front()->data, 0).first;
                }
                if (c->ctype == 0x2015 && !flags && c->parts.size() >= 2 && c->parts[1].is_raw())
                    flags = c->parts[1].raw()->data;
                return true;
            });
            out << "   audio strip " << repr_text(txt(name)) << ": 0x2015 run after its first child: "
                << (flags && !flags->empty() ? hex(*flags) : std::string("?")) << '\n';
        }
    }
}

}  // namespace

int max_rows(const std::string& v) {
    std::size_t i = (!v.empty() && (v[0] == '+' || v[0] == '-')) ? 1 : 0;
    if (i == v.size() || v.find_first_not_of("0123456789", i) != std::string::npos)
        throw std::invalid_argument("--max wants a whole number, not " + repr_text(v));
    long long n = 0;
    for (; i < v.size(); ++i) n = std::min<long long>(n * 10 + (v[i] - '0'), 1LL << 31);
    if (v[0] == '-') n = -n;
    return static_cast<int>(std::clamp<long long>(n, INT32_MIN, INT32_MAX));
}

int main(const std::vector<std::string>& argv, std::ostream& out) {
    int mx = 12;
    std::size_t value_at = 0;  // the index of --max's value, 0 for none
    for (std::size_t i = 1; i < argv.size(); ++i) {
        if (argv[i] != "--max") continue;
        if (i + 1 >= argv.size()) throw std::invalid_argument("--max wants a number after it");
        if (argv[i + 1].rfind("--", 0) == 0) throw std::invalid_argument("--max wants a number, not " + repr_text(argv[i + 1]));
        mx = max_rows(argv[i + 1]);
        value_at = i + 1;
        break;
    }
    std::vector<std::string> files;
    for (std::size_t i = 1; i < argv.size(); ++i)
        if (i != value_at && argv[i].rfind("--", 0) != 0) files.push_back(argv[i]);
    if (files.size() != 1) {
        out << USAGE;
        return 2;
    }
    ptxtree::Loaded loaded = ptxtree::load(files[0]);
    const Tree& tree = *loaded.tree;
    out << "file  " << files[0] << "  (" << tree.nblocks << " blocks)\n";
    media_section(tree, mx, out);
    volume_section(tree, mx, out);
    file_section(tree, mx, out);
    clip_section(tree, mx, out);
    lane_section(tree, mx, out);
    strip_section(tree, out);
    return 0;
}

}  // namespace clipsurvey
