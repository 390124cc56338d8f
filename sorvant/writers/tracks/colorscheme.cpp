#include "sorvant/writers/tracks/colorscheme.hpp"

#include <algorithm>
#include <iostream>
#include <optional>
#include <tuple>

#include "common/files.hpp"
#include "common/text.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace colorscheme {

using blocks::need;
using blocks::Refuse;
using common::cfmt;

namespace {

ptxtree::Raw* coding_run(const ptxtree::Tree& tree) {
    std::vector<ptxtree::Block*> found;
    for (ptxtree::Block* b : tree.top_blocks())
        if (b->ctype == 0x20a2) found.push_back(b);
    need(found.size() == 1, cfmt("the session holds %zu color coding blocks (0x20a2), not one", found.size()));
    const auto& parts = found[0]->parts;
    std::size_t i = 0;
    while (i < parts.size() && !parts[i].is_block()) ++i;
    const bool shaped = i < parts.size() && parts[i].block()->ctype == 0x2011 && i + 1 < parts.size() &&
                        parts[i + 1].is_raw() && parts[i + 1].raw()->data.size() >= 3;
    need(shaped, "the color coding block is not 0x2011 and a run after it");
    return parts[i + 1].raw();
}

std::pair<int, int> codings(const ptxtree::Raw* run) {
    return {static_cast<unsigned char>(run->data[0]), static_cast<unsigned char>(run->data[2])};
}

// The coding run of TREE (a parse of the session) edited: the codings it held.
std::pair<int, int> edit(ptxtree::Tree& tree, int track, int clip) {
    ptxtree::Raw* run = coding_run(tree);
    const auto [t0, c0] = codings(run);
    need(t0 <= 7 && c0 <= 7, cfmt("the color coding bytes read %d and %d, not values of the enum", t0, c0));
    run->edit()[0] = static_cast<char>(track);
    run->edit()[2] = static_cast<char>(clip);
    return {t0, c0};
}

std::vector<std::string> log_of(std::pair<int, int> was, int track, int clip) {
    return {"Default Track Color Coding " + NAMES[was.first] + " and Default Clip Color Coding " + NAMES[was.second] +
            " -> " + NAMES[track] + " and " + NAMES[clip]};
}

// Refuses where TREE, a parse of the written session, does not hold the codings set.
void need_back(const ptxtree::Tree& tree, int track, int clip, const std::string& back_words) {
    need(codings(coding_run(tree)) == std::pair<int, int>{track, clip}, "read back, the color coding is not " + back_words);
}

// The same, and the tree written: the plain bytes and the codings the run held.
std::pair<Bytes, std::pair<int, int>> edited(ptxtree::Tree& tree, int track, int clip) {
    const std::pair<int, int> was = edit(tree, track, clip);
    return {tree.serialize(), was};
}

// OUT (plain) read back before it is scrambled in place: never held twice. With `keep`, OUT is
// handed there plain with the tree its read-back parsed, and none is returned.
std::pair<Bytes, std::vector<std::string>> written_back(Bytes out, std::pair<int, int> was, int track, int clip,
                                                        const std::string& back_words, Written* keep) {
    std::vector<std::string> log = log_of(was, track, clip);
    if (keep) {
        keep->plain = std::move(out);
        keep->tree = ptxtree::Tree::viewing(keep->plain);
        try {
            need_back(*keep->tree, track, clip, back_words);
        } catch (...) {
            *keep = {};
            throw;
        }
        return {Bytes(), std::move(log)};
    }
    need_back(*ptxtree::Tree::viewing(out), track, clip, back_words);
    out = ptxtree::scramble(std::move(out));
    return {std::move(out), std::move(log)};
}

// RAW is unscrambled in place, and goes with the edited tree.
std::pair<Bytes, std::vector<std::string>> set(Bytes raw, int track, int clip, const std::string& back_words,
                                               Written* keep = nullptr) {
    std::pair<Bytes, std::pair<int, int>> out;
    {
        // The tree's runs view the plain bytes: only the edited one is copied.
        const Bytes plain = ptxtree::unscramble(std::move(raw));
        out = edited(*ptxtree::Tree::viewing(plain), track, clip);
    }  // the edited tree goes before OUT is parsed afresh
    return written_back(std::move(out.first), out.second, track, clip, back_words, keep);
}

template <class Menu>
bool on(const Menu& menu, int v) {
    return std::find(menu.begin(), menu.end(), v) != menu.end();
}

void need_menus(int track, int clip) {
    need(on(TRACK_MENU, track) && on(CLIP_MENU, clip),
         cfmt("a track scheme %d or a clip scheme %d that is not on its menu", track, clip));
}

}  // namespace

std::pair<int, int> read(BytesView raw) {
    // Read only: the tree's runs view the plain bytes, never copied.
    const Bytes plain = ptxtree::unscramble(raw);
    return codings(coding_run(*ptxtree::Tree::viewing(plain)));
}

std::pair<Bytes, std::vector<std::string>> set_schemes(BytesView raw, int track, int clip) {
    need_menus(track, clip);
    return set(Bytes(raw), track, clip, NAMES[track] + " and " + NAMES[clip]);
}

std::pair<Bytes, std::vector<std::string>> set_schemes(Bytes&& raw, int track, int clip) {
    need_menus(track, clip);
    return set(std::move(raw), track, clip, NAMES[track] + " and " + NAMES[clip]);
}

std::vector<std::string> set_schemes(Bytes&& raw, int track, int clip, Written& written) {
    need_menus(track, clip);
    return set(std::move(raw), track, clip, NAMES[track] + " and " + NAMES[clip], &written).second;
}

std::vector<std::string> set_schemes(std::shared_ptr<ptxtree::Tree>&& tree, int track, int clip, Written& written) {
    need_menus(track, clip);
    const std::pair<int, int> was = edit(*tree, track, clip);
    written = Written{Bytes(), std::move(tree),
                      [track, clip, words = NAMES[track] + " and " + NAMES[clip]](const ptxtree::Tree& back) {
                          need_back(back, track, clip, words);
                      }};
    return log_of(was, track, clip);
}

std::pair<Bytes, std::vector<std::string>> set_none(BytesView raw, int clip) {
    need(clip >= 0 && clip <= 7, cfmt("a clip scheme %d that is not a value of the enum", clip));
    return set(Bytes(raw), 0, clip, "None and " + NAMES[clip]);
}

namespace {

std::optional<int> number(const std::string& s) {
    if (s.empty() || s.size() > 3 || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::stoi(s);
}

std::string usage() {
    return "colorscheme: the Default Track Color Coding and Default Clip Color Coding of a session,\n"
           "written into a copy of it\n"
           "\n"
           "  colorscheme IN.zud OUT.zud TRACK CLIP\n"
           "  colorscheme --read FILE.zud\n"
           "\n"
           "TRACK is one of 0 None, 1 Tracks and MIDI Channels, 2 Tracks and MIDI Devices, 3 Groups,\n"
           "4 Track Type; CLIP one of 0, 1, 2, 3, 5 Track Color, 6 Marker Locations, 7 Clip List Color.\n";
}

}  // namespace

int main(const std::vector<std::string>& argv) {
    try {
        if (argv.size() == 3 && argv[1] == "--read") {
            const auto [t, c] = read(common::read_file(argv[2]));
            auto word = [](int v) { return v <= 7 ? NAMES[static_cast<std::size_t>(v)] : cfmt("%d", v); };
            std::cout << "Default Track Color Coding " << word(t) << ", Default Clip Color Coding " << word(c) << "\n";
            return 0;
        }
        const std::optional<int> track = argv.size() == 5 ? number(argv[3]) : std::nullopt;
        const std::optional<int> clip = argv.size() == 5 ? number(argv[4]) : std::nullopt;
        if (!track || !clip || argv[1].rfind("--", 0) == 0) {
            std::cout << usage();
            return 2;
        }
        const std::string in = argv[1], out = argv[2];
        if (sessiontool::refused_over_input(in, out, std::nullopt)) return 2;
        const Bytes raw = common::read_file(in);
        auto [bytes, log] = set_schemes(raw, *track, *clip);
        sessiontool::write_checked(out, bytes, [&](const Bytes& back) {
            need(read(back) == std::pair<int, int>{*track, *clip}, "OUT read back differs from what was written");
        });
        for (const auto& line : log) std::cout << line << "\n";
        return 0;
    } catch (const Refuse& r) {
        std::cout << "REFUSED: " << r.what() << "\n";
        return 1;
    }
}

}  // namespace colorscheme
