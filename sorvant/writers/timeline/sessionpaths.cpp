#include "sorvant/writers/timeline/sessionpaths.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <system_error>

#include "common/files.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "sorvant/files/volpath.hpp"

namespace sessionpaths {

namespace fs = std::filesystem;
using blocks::mkstr;
using blocks::p32;
using blocks::u32;
using common::cfmt;
using common::repr;
using ptxtree::Block;

std::optional<std::pair<Bytes, std::size_t>> cstr(BytesView d, std::size_t i) {
    if (i + 4 > d.size()) return std::nullopt;
    const std::size_t n = u32(d, static_cast<std::int64_t>(i));
    if (n > MAX_STR || i + 4 + n > d.size()) return std::nullopt;
    return std::make_pair(Bytes(d.substr(i + 4, n)), i + 4 + n);
}

bool is_drive(BytesView s) {
    return s.size() == 3 && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')) && s[1] == ':' &&
           s[2] == '\\';
}

std::vector<Found> lists(BytesView d, const std::vector<Bytes>& roots) {
    std::vector<Found> out;
    std::size_t i = 0;
    while (i + 8 <= d.size()) {
        const std::uint32_t n = u32(d, static_cast<std::int64_t>(i));
        if (n >= 1 && n <= MAX_NAMES) {
            auto first = cstr(d, i + 4);
            if (first && (is_drive(first->first) || std::find(roots.begin(), roots.end(), first->first) != roots.end())) {
                Found f{i, {}, i + 4};
                for (std::uint32_t k = 0; k < n; ++k) {
                    auto s = cstr(d, f.end);
                    if (!s) break;
                    f.names.push_back(std::move(s->first));
                    f.end = s->second;
                }
                if (f.names.size() == n) {
                    i = f.end;
                    out.push_back(std::move(f));
                    continue;
                }
            }
        }
        ++i;
    }
    return out;
}

Bytes put(const std::vector<Bytes>& names) {
    Bytes b = p32(static_cast<std::int64_t>(names.size()));
    for (const auto& s : names) b += mkstr(s);
    return b;
}

std::vector<Raw*> runs(const Tree& tree, int ctype) {
    std::vector<Block*> stack = tree.top_blocks();
    std::vector<Raw*> out;
    while (!stack.empty()) {
        Block* b = stack.back();
        stack.pop_back();
        for (const auto& p : b->parts)
            if (p.is_block()) stack.push_back(p.block());
        if (b->ctype == ctype)
            for (const auto& p : b->parts)
                if (p.is_raw()) out.push_back(p.raw());
    }
    return out;
}

void rewrite(Raw& run, std::vector<Edit> edits) {
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return b < a; });
    Bytes d = run.data;
    for (const auto& e : edits) d = d.substr(0, e.start) + e.bytes + d.substr(e.end);
    run.edit() = std::move(d);
}

Bytes joined(const std::vector<Bytes>& names) {
    Bytes j;
    for (std::size_t k = 0; k < names.size(); ++k) j += (k ? "\\" : "") + names[k];
    return common::replace_all(j, "\\\\", "\\");
}

namespace {

// The three kinds of list's blocks.
constexpr int KINDS[] = {0x200b, 0x2067, 0x204b};

// The blocks of each of KINDS, from one walk of the tree, in the order runs() takes them.
using KindBlocks = std::array<std::vector<Block*>, 3>;
KindBlocks kind_blocks(const Tree& tree) {
    std::vector<Block*> stack = tree.top_blocks();
    KindBlocks out;
    while (!stack.empty()) {
        Block* b = stack.back();
        stack.pop_back();
        for (const auto& p : b->parts)
            if (p.is_block()) stack.push_back(p.block());
        const auto* kind = std::find(std::begin(KINDS), std::end(KINDS), b->ctype);
        if (kind != std::end(KINDS)) out[static_cast<std::size_t>(kind - std::begin(KINDS))].push_back(b);
    }
    return out;
}

// runs(tree, ctype) of each of KINDS: the runs directly inside those blocks as they stand.
std::array<std::vector<Raw*>, 3> kind_runs(const KindBlocks& blocks) {
    std::array<std::vector<Raw*>, 3> out;
    for (std::size_t k = 0; k < blocks.size(); ++k)
        for (const Block* b : blocks[k])
            for (const auto& p : b->parts)
                if (p.is_raw()) out[k].push_back(p.raw());
    return out;
}

// The lists in those blocks, kind by kind.
std::vector<std::pair<int, Bytes>> show_blocks(const KindBlocks& blocks, const std::vector<Bytes>& roots) {
    std::vector<std::pair<int, Bytes>> got;
    const auto by_kind = kind_runs(blocks);
    for (std::size_t k = 0; k < by_kind.size(); ++k)
        for (Raw* r : by_kind[k])
            for (const auto& f : lists(r->data, roots)) got.emplace_back(KINDS[k], joined(f.names));
    return got;
}

// The lists of a session's tree, kind by kind.
std::vector<std::pair<int, Bytes>> show_tree(const Tree& tree, const std::vector<Bytes>& roots) {
    return show_blocks(kind_blocks(tree), roots);
}

}  // namespace

std::vector<std::pair<int, Bytes>> show(BytesView stored, const std::vector<Bytes>& roots) {
    const Bytes plain = ptxtree::unscramble(stored);
    return show_tree(*Tree::viewing(plain), roots);
}

namespace {

bool ends_zud(BytesView s) {
    if (s.size() < 4) return false;
    Bytes t(s.substr(s.size() - 4));
    for (char& c : t)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return t == ".zud";
}

Bytes single_joined(const std::vector<Bytes>& names) {
    Bytes j;
    for (std::size_t k = 0; k < names.size(); ++k) j += (k ? "\\" : "") + names[k];
    return j;
}

std::string got_text(const std::vector<std::pair<int, Bytes>>& got) {
    std::string s = "[";
    for (std::size_t k = 0; k < got.size(); ++k)
        s += (k ? ", " : "") + cfmt("(%d, ", got[k].first) + repr(got[k].second) + ")";
    return s + "]";
}

struct SaveList {
    Raw* run;
    Found f;
};

}  // namespace

std::pair<Bytes, std::vector<std::string>> set_paths(const Bytes& raw, const std::string& outdir,
                                                     const std::string& name, const std::string& system) {
    return set_paths(Bytes(raw), outdir, name, system);
}

std::pair<Bytes, std::vector<std::string>> set_paths(Bytes&& raw, const std::string& outdir, const std::string& name,
                                                     const std::string& system) {
    return set_paths(std::move(raw), outdir, name, nullptr, system);
}

std::pair<Bytes, std::vector<std::string>> set_paths(Bytes&& raw, const std::string& outdir, const std::string& name,
                                                     const std::function<void(Tree&, BytesView)>& also,
                                                     const std::string& system) {
    // The tree's runs view the plain bytes: only the edited ones are copied.
    Bytes plain = ptxtree::unscramble(std::move(raw));
    std::shared_ptr<Tree> parsed = Tree::viewing(plain);
    return set_paths(std::move(plain), std::move(parsed), outdir, name, also, system);
}

std::pair<Bytes, std::vector<std::string>> set_paths(Bytes&& plain, std::shared_ptr<Tree> edited,
                                                     const std::string& outdir, const std::string& name,
                                                     const std::function<void(Tree&, BytesView)>& also,
                                                     const std::string& system, BytesView last) {
    std::vector<Bytes> out;
    try {
        out = volpath::folder_list(outdir, system);
    } catch (const Refuse&) {
        out = {"c:\\", "quorvel"};
    }
    const Bytes nm = name;

    Tree& tree = *edited;
    const KindBlocks blocks = kind_blocks(tree);
    const auto by_kind = kind_runs(blocks);
    // The runs' edits, and by how much they change the file's length: the write makes room for
    // that alone.
    std::int64_t grown = 0;
    const auto edit_run = [&grown](Raw& r, std::vector<Edit> edits) {
        const std::size_t was = r.data.size();
        rewrite(r, std::move(edits));
        grown += static_cast<std::int64_t>(r.data.size()) - static_cast<std::int64_t>(was);
    };
    std::vector<SaveList> hist;
    for (Raw* r : by_kind[1])
        for (auto& f : lists(r->data)) hist.push_back({r, std::move(f)});

    // The template's folder: what every save list begins with.
    std::vector<Bytes> tpl;
    auto letters16 = [](const Bytes& s) {
        return s.size() == 16 &&
               std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
    };
    if (hist.size() == 1 && !hist[0].f.names.empty() && letters16(hist[0].f.names.back())) {
        tpl.assign(hist[0].f.names.begin(), hist[0].f.names.end() - 1);
    } else {
        if (hist.size() < 2)
            throw Refuse(cfmt("the empty session's save history holds %zu folder list(s), not two", hist.size()));
        tpl = hist[0].f.names;
        for (std::size_t k = 1; k < hist.size(); ++k) {
            const auto& n = hist[k].f.names;
            std::size_t m = 0;
            while (m < tpl.size() && m < n.size() && tpl[m] == n[m]) ++m;
            tpl.resize(m);
        }
        if (tpl.size() < 2) throw Refuse("the empty session's save history names no folder its lists share");
    }

    // The audio tracks' folders.
    int tracks = 0;
    for (Raw* r : by_kind[0]) {
        auto found = lists(r->data);
        std::vector<Edit> edits;
        for (const auto& f : found) {
            if (f.names != tpl)
                throw Refuse("an audio track's folder is " + repr(single_joined(f.names)) + ", not the empty session's");
            edits.push_back({f.start, f.end, put(out)});
        }
        if (!edits.empty()) edit_run(*r, std::move(edits));
        tracks += static_cast<int>(found.size());
    }

    // The save history.
    std::vector<std::pair<Raw*, std::vector<Edit>>> by_run;
    for (const auto& [run, f] : hist) {
        std::vector<Bytes> names = out;
        for (std::size_t k = tpl.size(); k < f.names.size(); ++k)
            names.push_back(ends_zud(f.names[k]) ? nm + ".zud" : f.names[k]);
        auto it = std::find_if(by_run.begin(), by_run.end(), [run = run](const auto& e) { return e.first == run; });
        if (it == by_run.end()) it = by_run.insert(by_run.end(), {run, {}});
        it->second.push_back({f.start, f.end, put(names)});
        if (auto s = cstr(run->data, f.end); s && ends_zud(s->first))
            it->second.push_back({f.end, s->second, p32(static_cast<std::int64_t>(nm.size() + 4)) + nm + ".zud"});
    }
    for (auto& [run, edits] : by_run) edit_run(*run, std::move(edits));

    // The bounce settings.
    int nb = 0;
    for (Raw* r : by_kind[2]) {
        std::vector<Edit> edits;
        for (const auto& f : lists(r->data)) {
            std::vector<Bytes> names = out;
            names.push_back("Bounced Files");
            edits.push_back({f.start, f.end, put(names)});
            if (auto s = cstr(r->data, f.end); s && !s->first.empty()) edits.push_back({f.end, s->second, mkstr(nm)});
            ++nb;
        }
        if (!edits.empty()) edit_run(*r, std::move(edits));
    }
    if (nb != 1) throw Refuse(cfmt("the bounce settings hold %d folder list(s), not one", nb));

    // Read back from the edited tree settled to the tree a parse of what it wrote gives; where
    // it cannot be, from a parse of those bytes, the edited tree gone first.
    bool settled = false;
    tree.keep_no_extents();
    tree.resized(grown);
    Bytes fresh = tree.serialize_settled(settled, last);
    const std::size_t saves = hist.size();
    hist.clear();
    if (!settled) {
        edited.reset();
        Bytes().swap(plain);
        edited = Tree::viewing(fresh);
    }
    // A settled tree holds the blocks it held before the write: only their runs are read again.
    const auto got = settled ? show_blocks(blocks, {out.front()}) : show_tree(*edited, {out.front()});
    const std::size_t want_n = static_cast<std::size_t>(tracks) + saves + static_cast<std::size_t>(nb);
    if (!is_drive(out.front()) && got.size() != want_n)
        throw Refuse(cfmt("the session's folders, read back, are %zu list(s), not %zu", got.size(), want_n));
    const Bytes want_out = joined(out);
    for (const auto& [ct, folder] : got)
        if (folder.compare(0, want_out.size(), want_out) != 0 || folder.size() < want_out.size())
            throw Refuse("the session's folders, read back, are " + got_text(got));
    // The tree goes (and the bytes its runs may view) before the plain bytes are scrambled in place.
    if (also) also(*edited, fresh);
    edited.reset();
    Bytes().swap(plain);
    fresh = ptxtree::scramble(std::move(fresh));

    std::string line = "the session's folders made " + common::utf8_lenient(want_out) +
                       cfmt(": in %d audio track(s), %zu save(s) of its history and its bounce folder (the empty "
                            "session's were ",
                            tracks, saves) +
                       common::utf8_lenient(joined(tpl)) + ")";
    return {std::move(fresh), {std::move(line)}};
}

int main(const std::vector<std::string>& argv) {
    if (argv.size() != 3 || argv[1] != "--show") {
        std::cout << "usage: sessionpaths --show FILE.zud\n"
                     "Prints the folder lists of the session's audio tracks (0x200b), save history (0x2067) and "
                     "bounce settings (0x204b), one a line.\n";
        return 2;
    }
    const std::string& file = argv[2];
    Bytes stored;
    try {
        stored = common::read_file(file);
    } catch (const std::system_error& e) {
        std::cout << "cannot read " << file << ": " << e.code().message() << "\n";
        return 1;
    }
    // Lists that begin with a volume's root (a Mac volume) are found by the root of the
    // session's own folder, which a written session names.
    std::vector<Bytes> roots;
    try {
        std::error_code ec;
        fs::path folder = fs::absolute(fs::path(file), ec).parent_path();
        roots.push_back(volpath::folder_list(folder.string()).front());
    } catch (const Refuse&) {
    }
    std::vector<std::pair<int, Bytes>> got;
    try {
        got = show(stored, roots);
    } catch (const ptxtree::ZudError& e) {
        std::cout << file << " is not a session file that can be read: " << e.what() << "\n";
        return 1;
    }
    for (const auto& [ct, folder] : got) std::cout << cfmt("0x%04x  ", ct) << common::utf8_lenient(folder) << "\n";
    if (got.empty()) std::cout << "no folder list found\n";
    return 0;
}

}  // namespace sessionpaths
