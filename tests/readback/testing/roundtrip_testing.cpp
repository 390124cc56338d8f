#include "tests/readback/testing/roundtrip_testing.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <set>
#include <sstream>

#include "common/bytes.hpp"
#include "common/colordiff.hpp"
#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "sorvant/testing/movie_testing.hpp"
#include "tests/readback/testing/readback_testing.hpp"

namespace roundtrip {

using common::cfmt;

std::uint64_t Prng::next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

int Prng::between(int lo, int hi) {
    return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
}

namespace {

const char* const NAMES[FEATURE_COUNT] = {
    "stereo", "wide", "offsets", "playrate", "fades", "crossfades", "item-volume", "take-envelopes", "item-mute",
    "item-lock", "item-colour", "takes", "lanes", "fader", "pan", "track-mute", "solo", "phase", "track-colour",
    "track-envelopes", "folders", "sends", "groups", "vcas", "markers", "regions", "tempo", "meter", "midi",
    "instruments", "reaeq", "reacomp", "unknown-fx", "master", "video", "notes", "track-names", "nested-folders", "pan-law", "tempo-ramps",
    "folder-sends", "shared-wide", "folder-views", "old-reacomp",
    "send-envelopes", "placed-sides", "marker-names", "ramp-meters", "wide-prefader", "own-laws",
    "stand-ins-off", "case-names", "unread-files", "hw-outs", "keys", "automation-items", "same-names", "moving-sides"};

double amp(double db) { return std::pow(10.0, db / 20.0); }
double db(double a) { return a <= 1e-6 ? -120.0 : 20.0 * std::log10(a); }

// The name of a track the session writer makes after a track (its returns, its balance's aux
// tracks): the track's name, cut on a whole letter where both would pass the 255 bytes a
// session holds, and the tail.
std::string after(const std::string& name, const std::string& tail) { return common::cut_bytes(name, 255 - tail.size()) + tail; }

}  // namespace

const char* feature_name(Feature f) { return NAMES[f]; }

std::optional<Mask> mask_of(const std::string& list) {
    Mask m = 0;
    std::stringstream in(list);
    for (std::string w; std::getline(in, w, ',');) {
        if (w.empty()) continue;
        const bool off = w[0] == '-';
        if (off) w.erase(0, 1);
        Mask bits = 0;
        if (w == "all") bits = ALL_FEATURES;
        for (int f = 0; f < FEATURE_COUNT; ++f)
            if (w == NAMES[f]) bits = Mask{1} << f;
        if (!bits) return std::nullopt;
        m = off ? m & ~bits : m | bits;
    }
    return m;
}

std::string names_of(Mask m) {
    if (m == ALL_FEATURES) return "all";
    std::string s;
    for (int f = 0; f < FEATURE_COUNT; ++f)
        if (has(m, static_cast<Feature>(f))) s += (s.empty() ? "" : ",") + std::string(NAMES[f]);
    return s.empty() ? "none" : s;
}

// ---- reading a project ----------------------------------------------------------------------

namespace {

using Tokens = std::vector<std::string>;

// A block of a project: its opening tokens, and its lines and blocks in their order.
struct Node {
    Tokens head;
    std::vector<Tokens> lines;
    std::vector<std::unique_ptr<Node>> kids;
    std::vector<std::pair<bool, std::size_t>> order;  // (a block, its index)

    const Tokens* first(const std::string& key) const {
        for (const auto& l : lines)
            if (!l.empty() && l[0] == key) return &l;
        return nullptr;
    }
    std::vector<const Node*> blocks(const std::string& tag) const {
        std::vector<const Node*> v;
        for (const auto& k : kids)
            if (!k->head.empty() && k->head[0] == tag) v.push_back(k.get());
        return v;
    }
};

Tokens tokens_of(const std::string& line) {
    Tokens t;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= line.size()) break;
        const char q = line[i];
        if ((q == '"' || q == '\'' || q == '`') ) {
            const auto end = line.find(q, i + 1);
            if (end != std::string::npos) {
                t.push_back(line.substr(i + 1, end - i - 1));
                i = end + 1;
                continue;
            }
        }
        const auto end = line.find_first_of(" \t\r", i);
        t.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
        i = end == std::string::npos ? line.size() : end;
    }
    return t;
}

std::unique_ptr<Node> parse(const std::string& text) {
    auto root = std::make_unique<Node>();
    std::vector<Node*> stack{root.get()};
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find_first_not_of(" \t");
        if (at == std::string::npos) continue;
        if (line[at] == '<') {
            auto n = std::make_unique<Node>();
            n->head = tokens_of(line.substr(at + 1));
            Node* raw = n.get();
            Node* top = stack.back();
            top->order.emplace_back(true, top->kids.size());
            top->kids.push_back(std::move(n));
            stack.push_back(raw);
        } else if (line[at] == '>' && line.find_first_not_of(" \t\r", at + 1) == std::string::npos) {
            if (stack.size() > 1) stack.pop_back();
        } else {
            Node* top = stack.back();
            top->order.emplace_back(false, top->lines.size());
            // The raw text of a notes line is kept whole.
            if (line[at] == '|') top->lines.push_back({"|", line.substr(at + 1)});
            else top->lines.push_back(tokens_of(line.substr(at)));
        }
    }
    return root;
}

double num(const Tokens& t, std::size_t k, double dflt = 0) {
    if (k >= t.size()) return dflt;
    try {
        return std::stod(t[k]);
    } catch (...) {
        return dflt;
    }
}
long long whole(const Tokens& t, std::size_t k, long long dflt = 0) { return std::llround(num(t, k, static_cast<double>(dflt))); }

// A colour REAPER shows as its own: one of the flag 0x1000000, else none (0).
long long custom(long long c) { return (c & 0x1000000) ? c : 0; }
// The colour of a REAPER colour value, red from the low byte.
colordiff::Rgb rgb_of(long long c) {
    return {static_cast<int>(c & 255), static_cast<int>((c >> 8) & 255), static_cast<int>((c >> 16) & 255)};
}
// The farthest by eye (CIEDE2000, lightness weighted 2) an item's colour comes back unnamed.
constexpr double NAMED_DE = 8.0;

std::string base_name(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<Point> points_of(const Node& env) {
    std::vector<Point> v;
    for (const auto& l : env.lines)
        if (!l.empty() && l[0] == "PT") v.push_back({num(l, 1), num(l, 2), static_cast<int>(whole(l, 3))});
    return v;
}

// The file of a source block as it names it, looked for in the blocks it nests.
std::string path_of(const Node& src) {
    if (const Tokens* f = src.first("FILE"); f && f->size() > 1) return (*f)[1];
    for (const auto& k : src.kids)
        if (auto f = path_of(*k); !f.empty()) return f;
    return "";
}

// Whether a block is an envelope (a pool of automation items is none, though its tag ends as one).
bool envelope_block(const Node& k) {
    if (k.head.empty() || k.head[0] == "POOLEDENV") return false;
    const std::string& tag = k.head[0];
    return tag.ends_with("ENV") || tag.ends_with("ENV2") || tag.ends_with("ENV3");
}
// The automation items an envelope places where it plays: none where it is switched off.
int pooled_in(const Node& env) {
    if (const Tokens* act = env.first("ACT"); act && whole(*act, 1, 1) == 0) return 0;
    return static_cast<int>(std::count_if(env.lines.begin(), env.lines.end(), [](const Tokens& l) { return !l.empty() && l[0] == "POOLEDENVINST"; }));
}

void read_midi(const Node& src, Item& it) {
    double ppq = 960;
    if (const Tokens* h = src.first("HASDATA")) ppq = num(*h, 2, 960);
    long long tick = 0;
    struct On {
        long long at;
        int vel;
    };
    std::map<int, std::vector<On>> on;  // key -> its sounding notes, oldest first
    auto close = [&](int key, long long at, int rel) {
        const On o = on[key].front();
        on[key].erase(on[key].begin());
        it.notes.push_back({static_cast<double>(o.at) / ppq, static_cast<double>(at) / ppq, key, o.vel, rel});
    };
    // The lines and sysex blocks in file order: a sysex block's delta moves the tick as a line's.
    for (const auto& [block, k] : src.order) {
        const Tokens& l = block ? src.kids[k]->head : src.lines[k];
        if (l.empty() || (l[0] != "E" && l[0] != "e" && l[0] != "X" && l[0] != "x")) continue;
        tick += whole(l, 1);
        if (block) {
            if (l[0] != "X" && l[0] != "x") continue;
            std::string text;
            for (const auto& b : src.kids[k]->lines)
                for (const auto& w : b) text += w;
            it.sysex.push_back({static_cast<double>(tick) / ppq, text});
            it.events.push_back(cfmt("%lld X ", tick) + text);
            continue;
        }
        if (l[0] == "X" || l[0] == "x" || l.size() < 5) continue;
        it.events.push_back(cfmt("%lld ", tick) + l[2] + " " + l[3] + " " + l[4]);
        const int status = static_cast<int>(std::strtol(l[2].c_str(), nullptr, 16));
        const int d1 = static_cast<int>(std::strtol(l[3].c_str(), nullptr, 16));
        const int d2 = static_cast<int>(std::strtol(l[4].c_str(), nullptr, 16));
        const int kind = status & 0xf0;
        if (kind == 0x90 && d2 > 0) {
            on[d1].push_back({tick, d2});
        } else if (kind == 0xb0 && d1 == 0x7b) {
            // All Notes Off: every note sounding ends here, and its note-off later ends nothing.
            for (auto& [key, starts] : on)
                while (!starts.empty()) close(key, tick, 64);
        } else if ((kind == 0x80 || kind == 0x90) && !on[d1].empty()) {
            // A note-off of velocity 0 carries none: the synth takes the default, 64.
            close(d1, tick, kind == 0x80 && d2 != 0 ? d2 : 64);
        } else if (kind == 0xb0 && d1 != 0x7b) {
            ++it.controllers;
            if (tick == 0 && (d1 == 7 || d1 == 10)) ++it.leading;
        }
    }
    std::sort(it.notes.begin(), it.notes.end(), [](const Note& a, const Note& b) {
        return std::tie(a.on, a.key, a.off, a.vel, a.rel) < std::tie(b.on, b.key, b.off, b.vel, b.rel);
    });
}

Item read_item(const Node& n) {
    Item it;
    // Takes in order: each take's lines and blocks follow its TAKE line (the first take's, none).
    struct TakeRead {
        std::string name, file;
        double offset = 0;
        bool midi = false, video = false, sel = false;
        const Node* src = nullptr;
        std::vector<Point> env;
        Pooled pooled;
        std::string path;
        double vol = 1, pan = 0;
    };
    std::vector<TakeRead> takes(1);
    for (const auto& [block, k] : n.order) {
        if (block) {
            const Node& kid = *n.kids[k];
            if (kid.head.empty()) continue;
            if (kid.head[0] == "SOURCE") {
                const std::string kind = kid.head.size() > 1 ? kid.head[1] : "";
                takes.back().src = &kid;
                takes.back().midi = kind == "MIDI";
                takes.back().video = kind == "VIDEO";
                takes.back().path = path_of(kid);
                takes.back().file = base_name(takes.back().path);
            } else if (kid.head[0] == "VOLENV") {
                takes.back().env = points_of(kid);
            }
            if (envelope_block(kid))
                if (const int items = pooled_in(kid)) takes.back().pooled.push_back({kid.head[0], items});
            continue;
        }
        const Tokens& l = n.lines[k];
        if (l.empty()) continue;
        const std::string& key = l[0];
        if (key == "TAKE") {
            takes.emplace_back();
            takes.back().sel = l.size() > 1 && l[1] == "SEL";
        } else if (key == "NAME") {
            takes.back().name = l.size() > 1 ? l[1] : "";
        } else if (key == "SOFFS") {
            takes.back().offset = num(l, 1);
        } else if (key == "TAKEVOLPAN") {
            takes.back().vol = num(l, 2, 1);
            takes.back().pan = num(l, 1);
        } else if (key == "VOLPAN") {
            // The item's line wherever it stands, the last holding: the item's volume, then its
            // first take's pan and volume.
            it.vol = num(l, 1, 1);
            takes.front().pan = num(l, 2);
            takes.front().vol = num(l, 3, 1);
        } else if (takes.size() == 1) {
            if (key == "POSITION") it.pos = num(l, 1);
            else if (key == "LENGTH") it.len = num(l, 1);
            else if (key == "PLAYRATE") it.rate = num(l, 1, 1), it.pitch = num(l, 3);
            else if (key == "FADEIN") it.in = {static_cast<int>(whole(l, 1)), num(l, 2), num(l, 6)};
            else if (key == "FADEOUT") it.out = {static_cast<int>(whole(l, 1)), num(l, 2), num(l, 6)};
            else if (key == "MUTE") it.mute = static_cast<int>(whole(l, 1));
            else if (key == "LOCK") it.lock = static_cast<int>(whole(l, 1));
            else if (key == "COLOR") it.colour = custom(whole(l, 1));
            else if (key == "YPOS") it.ypos = num(l, 1);
        }
    }
    std::size_t active = 0;
    for (std::size_t k = 0; k < takes.size(); ++k)
        if (takes[k].sel) active = k;
    const TakeRead& a = takes[active];
    it.name = a.name;
    it.file = a.file;
    it.path = a.path;
    it.pooled = a.pooled;
    it.offset = a.offset;
    it.midi = a.midi;
    it.video = a.video;
    it.env = a.env;
    const double item_vol = it.vol;
    it.vol *= std::fabs(a.vol);
    it.pan = a.pan;
    if (a.midi && a.src) read_midi(*a.src, it);
    for (std::size_t k = 0; k < takes.size(); ++k)
        if (k != active)
            it.others.push_back({takes[k].file, takes[k].path, "", takes[k].offset, item_vol * std::fabs(takes[k].vol), !takes[k].env.empty()});
    return it;
}

std::vector<std::string> chain_of(const Node& chain) {
    std::vector<std::string> v;
    bool bypassed = false;
    for (const auto& [block, k] : chain.order) {
        if (!block) {
            const Tokens& l = chain.lines[k];
            // Bypassed, or offline: neither plays.
            if (!l.empty() && l[0] == "BYPASS") bypassed = whole(l, 1) != 0 || whole(l, 2) != 0;
            continue;
        }
        const Node& p = *chain.kids[k];
        if (p.head.empty()) continue;
        const std::string& tag = p.head[0];
        if (tag == "VST" || tag == "JS" || tag == "AU" || tag == "CLAP" || tag == "LV2" || tag == "DX" || tag == "VIDEO_EFFECT")
            v.push_back((p.head.size() > 1 ? p.head[1] : tag) + (bypassed ? " (off)" : ""));
        bypassed = false;
    }
    return v;
}

// Each plug-in of the chain by the fields its block heads it with: a VST's name, file and id, a
// CLAP's name and CLAP id, a JS effect's name and its own name, an AU's (a DX's, an LV2's) tag and
// every field (an AU's name, its own name and its three codes); a video processor by its tag, its
// two fields, its code and its parameters.
std::vector<std::string> heads_of(const Node& chain) {
    std::vector<std::string> v;
    for (const auto& p : chain.kids) {
        if (p->head.empty()) continue;
        if (p->head[0] == "VIDEO_EFFECT") {
            std::vector<std::string> h = p->head;
            for (const Node* code : p->blocks("CODE"))
                for (const auto& l : code->lines) h.push_back(common::join(l, ""));
            if (const Tokens* parms = p->first("CODEPARM")) h.push_back(common::join(*parms, " "));
            v.push_back(common::join(h, " | "));
            continue;
        }
        std::vector<std::size_t> fields = p->head[0] == "VST" ? std::vector<std::size_t>{1, 2, 5}
                                          : p->head[0] == "JS" || p->head[0] == "CLAP" ? std::vector<std::size_t>{1, 2}
                                                                                       : std::vector<std::size_t>{};
        if (p->head[0] == "AU" || p->head[0] == "DX" || p->head[0] == "LV2")
            for (std::size_t k = 0; k < p->head.size(); ++k) fields.push_back(k);
        if (fields.empty()) continue;
        std::vector<std::string> h;
        for (std::size_t k : fields) h.push_back(k < p->head.size() ? p->head[k] : "");
        v.push_back(common::join(h, " | "));
    }
    return v;
}

Track read_track(const Node& n) {
    Track t;
    for (const auto& l : n.lines) {
        if (l.empty()) continue;
        const std::string& key = l[0];
        if (key == "NAME") t.name = l.size() > 1 ? l[1] : "";
        else if (key == "VOLPAN")
            t.vol = num(l, 1, 1), t.pan = num(l, 2), t.law = num(l, 3, -1), t.knob_l = num(l, 4, -1), t.knob_r = num(l, 5, 1);
        else if (key == "PANMODE") t.panmode = static_cast<int>(whole(l, 1, -1));
        else if (key == "WIDTH") t.width = num(l, 1, 1);
        else if (key == "MUTESOLO") t.mute = static_cast<int>(whole(l, 1)), t.solo = static_cast<int>(whole(l, 2));
        else if (key == "IPHASE") t.phase = static_cast<int>(whole(l, 1));
        else if (key == "PEAKCOL") t.colour = custom(whole(l, 1));
        else if (key == "TRACKHEIGHT") t.height = static_cast<int>(whole(l, 1));
        else if (key == "SHOWINMIX") t.hidden = whole(l, 1, 1) == 0 && whole(l, 4, 1) == 0 ? 1 : 0;
        else if (key == "ISBUS") t.isbus = static_cast<int>(whole(l, 1)), t.busdepth = static_cast<int>(whole(l, 2));
        else if (key == "MAINSEND") t.mainsend = static_cast<int>(whole(l, 1, 1));
        else if (key == "HWOUT") ++t.hwouts;
        else if (key == "NCHAN") t.nchan = static_cast<int>(whole(l, 1, 2));
        else if (key == "MAINSEND_NCH") t.mainsend_nch = static_cast<int>(whole(l, 1));
        else if (key == "AUXRECV") {
            t.recvs.push_back({static_cast<int>(whole(l, 1)), num(l, 3, 1), static_cast<int>(whole(l, 2)), num(l, 4), static_cast<int>(whole(l, 5))});
            t.recvs.back().midi = (whole(l, 11) & 31) != 31;
            t.recvs.back().dst = static_cast<int>(whole(l, 9) & 1023);
            t.recvs.back().chan = static_cast<int>(whole(l, 8));
        }
        else if (key == "GROUP_FLAGS") {
            // The fields as written, where any is set.
            std::string fields;
            bool any = false;
            for (std::size_t k = 1; k < l.size(); ++k) fields += (k > 1 ? " " : "") + l[k], any = any || l[k] != "0";
            if (any) t.group_flags = fields;
        } else if (key == "FREEMODE") t.freemode = static_cast<int>(whole(l, 1));
        else if (key == "LANESOLO") t.lanesolo = static_cast<int>(whole(l, 1));
        else if (key == "ITEMLANES") t.itemlanes = static_cast<int>(whole(l, 1));
        else if (key == "AUTOMODE") t.automode = static_cast<int>(whole(l, 1));
    }
    for (const auto& k : n.kids) {
        if (k->head.empty()) continue;
        const std::string& tag = k->head[0];
        const Tokens* act = k->first("ACT");
        const bool on = !act || whole(*act, 1, 1) != 0;
        // The receive whose line a receive's envelope follows.
        auto receive = [&]() -> Recv* {
            std::size_t lines = 0, block = static_cast<std::size_t>(&k - n.kids.data());
            for (const auto& [is_block, at] : n.order) {
                if (is_block && at == block) break;
                if (!is_block && !n.lines[at].empty() && n.lines[at][0] == "AUXRECV") ++lines;
            }
            return lines > 0 && lines <= t.recvs.size() ? &t.recvs[lines - 1] : nullptr;
        };
        if (envelope_block(*k))
            if (const int items = pooled_in(*k)) {
                Recv* r = tag.starts_with("AUX") ? receive() : nullptr;
                (r ? r->pooled : t.pooled).push_back({tag, items});
            }
        if (tag == "VOLENV2" && on) t.volenv = points_of(*k);
        else if (tag == "PANENV2" && on) t.panenv = points_of(*k);
        else if (tag == "MUTEENV" && on) t.muteenv = points_of(*k);
        else if (tag == "WIDTHENV2" && on) t.widthenv = points_of(*k);
        else if (tag == "DUALPANENVL" && on) t.dual_l = points_of(*k);
        else if (tag == "DUALPANENV" && on) t.dual_r = points_of(*k);
        else if ((tag == "AUXVOLENV" || tag == "AUXMUTEENV") && on) {
            if (Recv* r = receive()) (tag == "AUXVOLENV" ? r->env : r->muteenv) = points_of(*k);
        }
        else if (tag == "FXCHAIN") t.fx = chain_of(*k), t.fx_heads = heads_of(*k);
        else if (tag == "ITEM") t.items.push_back(read_item(*k));
    }
    return t;
}

}  // namespace

Project read_project(const std::string& text) {
    const auto root = parse(text);
    Project p;
    const Node* top = root->kids.empty() ? root.get() : root->kids.front().get();
    std::map<int, std::size_t> open_region;
    for (const auto& l : top->lines) {
        if (l.empty()) continue;
        const std::string& key = l[0];
        if (key == "SAMPLERATE") p.rate = static_cast<int>(whole(l, 1, 48000));
        else if (key == "TEMPO") p.bpm = num(l, 1, 120), p.num = static_cast<int>(whole(l, 2, 4)), p.den = static_cast<int>(whole(l, 3, 4));
        else if (key == "PANLAW") p.panlaw = num(l, 1, 1);
        else if (key == "PANLAWFLAGS") p.panflags = whole(l, 1);
        else if (key == "MASTER_VOLUME") p.master_vol = num(l, 1, 1);
        else if (key == "MARKER") {
            Marker m;
            m.id = static_cast<int>(whole(l, 1));
            m.pos = num(l, 2);
            m.name = l.size() > 3 ? l[3] : "";
            m.region = (whole(l, 4) & 1) != 0;
            m.colour = custom(whole(l, 5));
            if (m.region) {
                auto o = open_region.find(m.id);
                if (o != open_region.end()) {
                    p.markers[o->second].end = m.pos;
                    open_region.erase(o);
                    continue;
                }
                open_region[m.id] = p.markers.size();
            }
            p.markers.push_back(m);
        }
    }
    for (const auto& k : top->kids) {
        if (k->head.empty()) continue;
        const std::string& tag = k->head[0];
        if (tag == "TRACK") p.tracks.push_back(read_track(*k));
        else if (tag == "MASTERFXLIST") p.master_fx = chain_of(*k), p.master_fx_heads = heads_of(*k);
        else if (tag == "NOTES") {
            for (const auto& l : k->lines)
                if (!l.empty() && l[0] == "|") p.notes += (p.notes.empty() ? "" : "\n") + (l.size() > 1 ? l[1] : "");
        } else if (tag == "TEMPOENVEX") {
            for (const auto& l : k->lines) {
                if (l.empty() || l[0] != "PT") continue;
                Tempo t{num(l, 1), num(l, 2, 120)};
                t.shape = static_cast<int>(whole(l, 3, 1));
                const long long word = whole(l, 4);
                if ((whole(l, 6) & 1) && word > 0) t.num = static_cast<int>(word & 0xffff), t.den = static_cast<int>(word >> 16);
                p.tempo.push_back(t);
            }
        }
    }
    return p;
}

namespace {

// A digest of a WAV file's audio: its channels, rate and bits, and its data chunk; none where
// the file is not there or is no WAV file.
std::string audio_digest(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return "";
    std::string b;
    try {
        b = common::read_file(file.string());
    } catch (const std::exception&) {
        return "";
    }
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return "";
    std::string format;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::size_t size = common::le32(b, at + 4), body = at + 8, len = std::min(size, b.size() - body);
        if (b.compare(at, 4, "fmt ") == 0 && len >= 16) format = b.substr(body + 2, 6) + b.substr(body + 14, 2);
        if (b.compare(at, 4, "data") == 0 && !format.empty()) return common::sha256_hex(format + b.substr(body, len));
        at = body + size + (size & 1);
    }
    return "";
}

}  // namespace

void read_audio(Project& p, const std::filesystem::path& folder) {
    std::map<std::string, std::string> read;
    auto digest = [&](const std::string& path) -> const std::string& {
        auto [at, fresh] = read.try_emplace(path);
        if (fresh && !path.empty()) {
            const std::filesystem::path f(path);
            at->second = audio_digest(f.is_absolute() ? f : folder / f);
        }
        return at->second;
    };
    for (auto& t : p.tracks)
        for (auto& i : t.items) {
            if (i.midi || i.video) continue;
            i.audio = digest(i.path);
            for (auto& o : i.others) o.audio = digest(o.path);
        }
}

// ---- composing a project --------------------------------------------------------------------

std::string tone_wav(int rate, std::int64_t frames, int channels, double hz) {
    std::string b = readback::wav24_head(rate, frames, channels);
    const auto data = static_cast<std::uint32_t>(frames * 3 * channels);
    b.reserve(b.size() + data);
    for (std::int64_t k = 0; k < frames; ++k)
        for (int ch = 0; ch < channels; ++ch) {
            const double x = 0.5 * std::sin(2 * std::numbers::pi * hz * (1 + 0.25 * ch) * static_cast<double>(k) / rate);
            const auto v = static_cast<std::int32_t>(std::lround(x * 8388607));
            for (int byte = 0; byte < 3; ++byte) b.push_back(static_cast<char>((v >> (8 * byte)) & 0xff));
        }
    return b;
}

namespace {

std::string n(double x) { return common::num_text(x); }

struct TrackPlan {
    std::string name, lines, chain, items;
    std::vector<int> recv_from;  // plan indices of the tracks it receives from
    std::vector<double> recv_vol;
    std::set<std::size_t> recv_off;  // receives taken before the fader and switched off
    std::map<std::size_t, std::string> recv_env;  // receives under a level envelope: mode, pan and envelope
    std::array<int, 22> groups{};
    bool audio = false, midi = false;
};

// On some audio tracks a stand-in of one of REAPER's stock plug-ins, bypassed or offline: a
// Volume Adjustment inside or beyond Avid Trim's range, a Channel Polarity Control of one side or
// both, and, where the mask holds them, a ReaEQ and a ReaComp.
void standins_off(Prng g, Mask mask, std::vector<TrackPlan>& plan) {
    std::vector<int> kinds{0, 1};
    if (has(mask, REAEQ)) kinds.push_back(2);
    if (has(mask, REACOMP)) kinds.push_back(3);
    for (TrackPlan& t : plan) {
        if (!t.audio || !g.chance(35)) continue;
        const std::string bypass = g.chance(50) ? "1 0 0" : "0 1 0";
        std::string block;
        switch (g.pick(kinds)) {
            case 0:
                block = "      BYPASS 0 0 0\n      <JS utility/volume \"\"\n        " + std::to_string(g.between(-14, 8)) + " 150\n      >\n";
                break;
            case 1: block = "      BYPASS 0 0 0\n      <JS IX/StereoPhaseInvert \"\"\n        " + std::to_string(g.between(1, 3)) + "\n      >\n"; break;
            case 2: block = readback::reaeq_block(std::vector<double>{static_cast<double>(g.between(60, 8000))}); break;
            default: block = readback::reacomp_block();
        }
        block.replace(block.find("BYPASS 0 0 0") + 7, 5, bypass);
        t.chain += block;
    }
}

// The first receive of the aux taken before its track's fader and switched off, that track muted
// by its button: Pro Tools keeps a muted track's pre-fader send playing, but this one is off.
void switch_off_prefader(TrackPlan& aux, std::vector<TrackPlan>& plan) {
    if (aux.recv_from.empty()) return;
    aux.recv_off.insert(0);
    std::string& lines = plan[static_cast<std::size_t>(aux.recv_from[0])].lines;
    if (const auto at = lines.find("    MUTESOLO 0 "); at != std::string::npos)
        lines[at + 13] = '1';
    else if (lines.find("    MUTESOLO 1 ") == std::string::npos)
        lines += "    MUTESOLO 1 0 0\n";
}

// The UTF-8 bytes of a code point of the 16-bit range.
std::string utf8(unsigned cp) {
    if (cp < 0x80) return std::string(1, static_cast<char>(cp));
    if (cp < 0x800) return {static_cast<char>(0xc0 | cp >> 6), static_cast<char>(0x80 | (cp & 0x3f))};
    return {static_cast<char>(0xe0 | cp >> 12), static_cast<char>(0x80 | ((cp >> 6) & 0x3f)), static_cast<char>(0x80 | (cp & 0x3f))};
}

// A track name of 1 to 255 bytes, of every length, in one script with a few letters of others:
// ASCII, Latin with accents, Greek, Cyrillic, Hebrew, kana, CJK and symbols of the 16-bit range
// (♪, ☀, ★...), spaces (a few of them tabs) between; no quote, '=', '.', '-' or bracket, none taken already.
std::string track_name(Prng& g, std::set<std::string>& taken) {
    struct Script {
        unsigned lo, hi;
    };
    static const std::vector<Script> SCRIPTS = {{'a', 'z'},       {'A', 'Z'},       {0xc0, 0xff},     {0x391, 0x3a1},
                                                 {0x410, 0x44f},   {0x5d0, 0x5ea},   {0x3041, 0x3096}, {0x4e00, 0x9fff},
                                                 {0x2600, 0x2613}, {0x2660, 0x266f}};
    while (true) {
        const std::size_t bytes = static_cast<std::size_t>(g.chance(40) ? g.between(1, 20) : g.between(1, 255));
        const std::size_t own = static_cast<std::size_t>(g.between(0, static_cast<int>(SCRIPTS.size()) - 1));
        std::string name;
        while (name.size() < bytes) {
            const std::size_t left = bytes - name.size();
            std::string c;
            // Now and then a tab in place of a space, as a name pasted from a table holds.
            if (left > 1 && !name.empty() && name.back() != ' ' && name.back() != '\t' && g.chance(10))
                c = name.size() % 9 == 4 ? "\t" : " ";
            else {
                const Script& s = SCRIPTS[g.chance(80) ? own : static_cast<std::size_t>(g.between(0, static_cast<int>(SCRIPTS.size()) - 1))];
                c = utf8(static_cast<unsigned>(g.between(static_cast<int>(s.lo), static_cast<int>(s.hi))));
                if (s.lo == 0xc0 && (c == utf8(0xd7) || c == utf8(0xf7))) c = "x";  // no multiplication or division sign
            }
            if (c.size() > left) c = std::string(1, static_cast<char>(g.between('a', 'z')));
            name += c;
        }
        if (taken.insert(name).second) return name;
    }
}

// The seconds of a quarter-note count from 0 under a tempo map of steps and glides (a point of
// shape 0 moves the tempo straight in time to the next point's).
double seconds_at(const std::vector<Tempo>& map, double qn) {
    double t = 0, q = 0;
    for (std::size_t k = 0; k < map.size(); ++k) {
        const bool last = k + 1 == map.size();
        const double b0 = map[k].bpm, b1 = last || map[k].shape != 0 ? b0 : map[k + 1].bpm;
        const double next_t = last ? 1e300 : map[k + 1].t, d = next_t - t;
        const double span = last ? 1e300 : (b0 + b1) / 2 * d / 60;
        if (qn <= q + span) {
            const double x = (qn - q) * 60, a = (b1 - b0) / (2 * d);
            return t + (std::fabs(a) < 1e-12 ? x / b0 : (std::sqrt(b0 * b0 + 4 * a * x) - b0) / (2 * a));
        }
        q += span;
        t = next_t;
    }
    return t;
}
// Folders nested two or three deep at the end of the project, each of a fader and pan of its
// own, some holding items, some of their master sends off; the innermost over mono, stereo, wide,
// instrument and MIDI children, each of its own fader and pan. A kind of child, a fader or a pan
// is drawn only where its feature is in the mask.
struct FolderKit {
    Mask mask;
    std::function<std::string(Prng&, int)> file;  // a file of the channels
    std::vector<Tempo> map;
};
std::vector<TrackPlan> nested_folders(Prng& g, const FolderKit& kit) {
    auto ms = [](Prng& x, int lo, int hi) { return x.between(lo, hi) / 1000.0; };
    auto volpan = [&](Prng& x) {
        const bool fader = has(kit.mask, FADER) && x.chance(70), pan = has(kit.mask, PAN) && x.chance(60);
        if (!fader && !pan) return std::string();
        return "    VOLPAN " + n(fader ? amp(x.between(-120, 30) / 10.0) : 1.0) + " " + n(pan ? x.between(-80, 80) / 100.0 : 0.0) +
               " -1 -1 1\n";
    };
    auto audio = [&](const std::string& name, int channels) {
        std::string items;
        double at = ms(g, 0, 1500);
        for (int k = g.between(1, 2); k > 0; --k) {
            const double len = ms(g, 500, 2500);
            items += "    <ITEM\n      POSITION " + n(at) + "\n      LENGTH " + n(len) + "\n      NAME \"" + name +
                     cfmt(" item %d", 3 - k) + "\"\n      SOFFS " + n(ms(g, 0, 800)) + "\n      <SOURCE WAVE\n        FILE \"" +
                     kit.file(g, channels) + "\"\n      >\n    >\n";
            at += len + ms(g, 200, 1200);
        }
        return items;
    };
    const std::vector<std::string> names = {"Outer", "Middle", "Inner"};
    const int depth = g.between(2, 3);
    std::vector<TrackPlan> out;
    for (int k = 0; k < depth; ++k) {
        TrackPlan f;
        f.name = names[static_cast<std::size_t>(k == depth - 1 ? 2 : k)];
        f.lines = volpan(g) + "    ISBUS 1 1\n";
        if (k > 0 && g.chance(15)) f.lines += "    MAINSEND 0 0\n";
        if (k > 0 && g.chance(60)) f.items = audio(f.name, has(kit.mask, STEREO) && g.chance(30) ? 2 : 1), f.audio = true;
        out.push_back(std::move(f));
    }
    std::vector<int> kinds = {1};
    if (has(kit.mask, STEREO)) kinds.push_back(2);
    if (has(kit.mask, WIDE)) kinds.push_back(6);
    if (has(kit.mask, MIDI)) kinds.push_back(0);
    if (has(kit.mask, MIDI) && has(kit.mask, INSTRUMENTS)) kinds.push_back(-1);
    const int children = g.between(1, 2);
    for (int k = 0; k < children; ++k) {
        TrackPlan c;
        const int kind = g.pick(kinds);
        c.name = cfmt("Deep %d", k + 1);
        c.lines = volpan(g);
        if (kind > 0) {
            c.items = audio(c.name, kind);
            c.audio = true;
        } else {
            if (kind < 0) c.chain = "      <VST \"VSTi: Synth (Maker)\" synth.so 0\n      >\n";
            const double q = g.between(0, 4), pos = seconds_at(kit.map, q), end = seconds_at(kit.map, q + 4);
            const int key = g.between(48, 72);
            c.items = "    <ITEM\n      POSITION " + n(pos) + "\n      LENGTH " + n(end - pos) + "\n      NAME \"" + c.name +
                      " part\"\n      <SOURCE MIDI\n        HASDATA 1 960 QN\n" +
                      cfmt("        E 0 90 %02x 64\n        E 960 80 %02x 00\n", key, key) + "        E 2880 b0 7b 00\n      >\n    >\n";
        }
        out.push_back(std::move(c));
    }
    out.back().lines += cfmt("    ISBUS 2 -%d\n", depth);
    return out;
}

// Receives of the aux track (in projects of envelopes) under level envelopes of 2 or 3 points (REAPER multiplies the
// receive's level by its envelope's), taken before or after the fader (before it only from a
// track that is never muted: the session keeps a muted track's send before its fader playing,
// and is not composed so here), centred or panned; a receive switched off stays as it is.
void send_envelopes(Prng g, TrackPlan& aux, const std::vector<TrackPlan>& plan) {
    for (std::size_t k = 0; k < aux.recv_from.size(); ++k) {
        if (aux.recv_off.count(k) || !g.chance(60)) continue;
        const std::string& from = plan[static_cast<std::size_t>(aux.recv_from[k])].lines;
        const bool muted = from.find("<MUTEENV") != std::string::npos || from.find("    MUTESOLO 1") != std::string::npos;
        const bool pre = g.chance(50) && !muted, panned = g.chance(50);
        std::string e = (pre ? "3 " : "0 ") + n(aux.recv_vol[k]) + " " + n(panned ? g.between(-80, 80) / 100.0 : 0.0) +
                        " 0 0 0 0 0 -1:U 0 -1 ''\n    <AUXVOLENV\n      ACT 1 -1\n";
        std::vector<int> times;
        for (int p = g.between(2, 3); p > 0; --p) times.push_back(g.between(0, 6000));
        std::sort(times.begin(), times.end());
        for (int when : times) e += "      PT " + n(when / 1000.0) + " " + n(amp(g.between(-200, 0) / 10.0)) + " 0\n";
        aux.recv_env[k] = e + "    >\n";
    }
}

// A track envelope of placed sides of 2 to 4 points over the first 8 s, of any value from -1 to
// 1, now and then a point that holds its value to the next.
std::string moving_envelope(Prng& g, const std::string& tag) {
    std::string e = "    <" + tag + "\n      ACT 1 -1\n";
    std::vector<int> times;
    for (int p = g.between(2, 4); p > 0; --p) times.push_back(g.between(0, 8000));
    std::sort(times.begin(), times.end());
    for (int when : times) e += "      PT " + n(when / 1000.0) + " " + n(g.between(-100, 100) / 100.0) + (g.chance(25) ? " 1\n" : " 0\n");
    return e + "    >\n";
}

// The project's pan law: 0, -3 or -6 dB at the centre, under a taper of its own.
std::string pan_law_lines(Prng& g) {
    const int law = g.between(0, 2);
    std::string lines = "  PANLAW " + std::string(law == 0 ? "1" : law == 1 ? "0.70794578438" : "0.5") + "\n";
    const int flags = g.between(0, 3);
    if (flags == 1) lines += "  PANLAWFLAGS 3\n";
    if (flags == 2) lines += law == 2 ? "  PANLAWFLAGS 2\n" : "  PANLAWFLAGS 0\n";
    return lines;
}

// Folders three deep, each of items of its own at a chance and of a send into an aux track of
// its own, which takes a child's send too at a chance: every level plays its children once,
// through the folders above it and through its send.
std::vector<TrackPlan> folder_sends(Prng& g, const FolderKit& kit, int first) {
    auto ms = [](Prng& x, int lo, int hi) { return x.between(lo, hi) / 1000.0; };
    auto volpan = [&](Prng& x) {
        const bool fader = has(kit.mask, FADER) && x.chance(60), pan = has(kit.mask, PAN) && x.chance(30);
        if (!fader && !pan) return std::string();
        return "    VOLPAN " + n(fader ? amp(x.between(-120, 30) / 10.0) : 1.0) + " " + n(pan ? x.between(-60, 60) / 100.0 : 0.0) +
               " -1 -1 1\n";
    };
    auto audio = [&](const std::string& name) {
        const double at = ms(g, 0, 1500), len = ms(g, 500, 2500);
        return "    <ITEM\n      POSITION " + n(at) + "\n      LENGTH " + n(len) + "\n      NAME \"" + name + " take\"\n      SOFFS " +
               n(ms(g, 0, 800)) + "\n      <SOURCE WAVE\n        FILE \"" + kit.file(g, has(kit.mask, STEREO) && g.chance(25) ? 2 : 1) +
               "\"\n      >\n    >\n";
    };
    std::vector<TrackPlan> out;
    TrackPlan verb;
    verb.name = "Tier verb";
    for (int k = 0; k < 3; ++k) {
        TrackPlan f;
        f.name = cfmt("Tier %d", k + 1);
        f.lines = volpan(g) + "    ISBUS 1 1\n";
        // The middle level holds items and sends always: the others at a chance.
        if (k == 1 || g.chance(60)) f.items = audio(f.name), f.audio = true;
        if (k == 1 || g.chance(60)) {
            verb.recv_from.push_back(first + k);
            verb.recv_vol.push_back(amp(g.between(-200, 0) / 10.0));
        }
        out.push_back(std::move(f));
    }
    for (int k = 0, children = g.between(1, 2); k < children; ++k) {
        TrackPlan c;
        c.name = cfmt("Leaf %d", k + 1);
        c.lines = volpan(g);
        c.items = audio(c.name);
        c.audio = true;
        if (g.chance(30)) {
            verb.recv_from.push_back(first + 3 + k);
            verb.recv_vol.push_back(amp(g.between(-200, 0) / 10.0));
        }
        out.push_back(std::move(c));
    }
    out.back().lines += "    ISBUS 2 -3\n";
    out.push_back(std::move(verb));
    return out;
}

// Two or three tracks of one file of 3 to 8 channels, each playing the same part of it (or the
// whole file), at one place or at places of their own.
std::vector<TrackPlan> shared_wide(Prng& g, const std::function<std::string(Prng&, int)>& file, const std::map<std::string, File>& files) {
    const std::string name = file(g, g.chance(70) ? 6 : g.between(3, 8));
    const double seconds = files.at(name).seconds;
    const bool whole = g.chance(15);
    const double offset = whole ? 0 : g.between(0, 1000) / 1000.0, len = whole ? seconds : g.between(500, 2500) / 1000.0;
    const double shared_at = g.between(0, 1500) / 1000.0;
    std::vector<TrackPlan> out;
    for (int k = 0, tracks = g.between(2, 3); k < tracks; ++k) {
        TrackPlan t;
        t.name = cfmt("Surround %d", k + 1);
        t.audio = true;
        const double at = g.chance(50) ? shared_at : g.between(0, 3000) / 1000.0;
        t.items = "    <ITEM\n      POSITION " + n(at) + "\n      LENGTH " + n(len) + "\n      NAME \"" + (g.chance(50) ? "Bed" : t.name + " bed") +
                  "\"\n      SOFFS " + n(offset) + "\n      <SOURCE WAVE\n        FILE \"" + name + "\"\n      >\n    >\n";
        if (g.chance(40)) t.lines = "    VOLPAN " + n(amp(g.between(-120, 30) / 10.0)) + " 0 -1 -1 1\n";
        out.push_back(std::move(t));
    }
    return out;
}

// A folder hidden in both windows, or of a colour of its own where colour is given, at a chance each.
// Where the video tracks at the plan's end begin: tracks composed later go ahead of them.
std::vector<TrackPlan>::iterator video_tracks(std::vector<TrackPlan>& plan) {
    auto at = plan.end();
    while (at != plan.begin() && ((at - 1)->name == "Pic" || (at - 1)->name == "Pic alt")) --at;
    return at;
}

void folder_views(Prng& g, std::vector<TrackPlan>& plan, const std::function<long long(Prng&)>& colour) {
    for (auto& t : plan) {
        if (t.lines.find("    ISBUS 1 1\n") == std::string::npos) continue;
        if (g.chance(40) && colour && t.lines.find("PEAKCOL") == std::string::npos) t.lines += cfmt("    PEAKCOL %lld\n", colour(g));
        if (g.chance(35)) t.lines += "    SHOWINMIX 0 0.6667 0.5 0 0.5 0 0 0\n";
    }
}

// ---- receives before the fader from folders and from tracks under mute envelopes; folder ends ----

// Receives of the tier aux taken before the fader from a folder inside another (the middle or the
// innermost tier), at a chance: the folder plays its children once, through the folders above it,
// and the receive takes them ahead of its fader.
void prefader_tier_sends(Prng g, TrackPlan& verb, int first) {
    for (std::size_t k = 0; k < verb.recv_from.size(); ++k) {
        const int tier = verb.recv_from[k] - first;
        if (tier < 1 || tier > 2 || verb.recv_env.count(k) || !g.chance(50)) continue;
        verb.recv_env[k] = "3 " + n(verb.recv_vol[k]) + " 0 0 0 0 0 0 -1:U 0 -1 ''\n";
    }
}

// Receives of the aux track taken before the fader from a track under a mute envelope (its button
// not muting it), at a chance: REAPER mutes them with the track.
void prefader_from_muted(Prng g, TrackPlan& aux, const std::vector<TrackPlan>& plan) {
    for (std::size_t k = 0; k < aux.recv_from.size(); ++k) {
        if (aux.recv_off.count(k) || aux.recv_env.count(k)) continue;
        const std::string& from = plan[static_cast<std::size_t>(aux.recv_from[k])].lines;
        if (from.find("<MUTEENV") == std::string::npos || from.find("    MUTESOLO 1") != std::string::npos || !g.chance(60)) continue;
        aux.recv_env[k] = "3 " + n(aux.recv_vol[k]) + " 0 0 0 0 0 0 -1:U 0 -1 ''\n";
    }
}

// Receives of the aux track from a wide track, most taken ahead of its fader (pre-fader or pre-FX),
// the others after it, centred or panned, at a chance: the wide track's two returns send them from
// ahead of their faders or after them, a panned one centred.
void prefader_from_wide(Prng g, TrackPlan& aux, const std::vector<TrackPlan>& plan) {
    for (std::size_t k = 0; k < aux.recv_from.size(); ++k) {
        if (aux.recv_off.count(k) || aux.recv_env.count(k)) continue;
        if (plan[static_cast<std::size_t>(aux.recv_from[k])].items.find(" ch") == std::string::npos || !g.chance(60)) continue;
        const int mode = g.chance(70) ? (g.chance(50) ? 3 : 1) : 0;
        const double pan = g.chance(50) ? g.between(-80, 80) / 100.0 : 0.0;
        aux.recv_env[k] = cfmt("%d ", mode) + n(aux.recv_vol[k]) + " " + n(pan) + " 0 0 0 0 0 -1:U 0 -1 ''\n";
    }
}

// A pan law of its own (0, -3 or -6 dB at the centre) on tracks of items and on the aux track of
// receives, at a chance each: in VOLPAN's third field, beside the track's fader and pan.
void own_laws(Prng g, std::vector<TrackPlan>& plan) {
    for (auto& t : plan) {
        if (!(t.audio || t.name == "Verb") || !g.chance(30)) continue;
        const std::string law = g.pick(std::vector<std::string>{"1", "0.70794578438", "0.5"});
        const auto at = t.lines.find("    VOLPAN ");
        if (at == std::string::npos) {
            t.lines += "    VOLPAN 1 0 " + law + " -1 1\n";
            continue;
        }
        // The third field of the line, replaced.
        std::size_t from = at + 11;
        for (int field = 0; field < 2; ++field) from = t.lines.find(' ', from) + 1;
        const std::size_t to = t.lines.find_first_of(" \n", from);
        t.lines.replace(from, to - from, law);
    }
}

// Folders closed as some projects close them, "ISBUS 0 -n", at a chance each: REAPER reads the
// change of the folder depth alone.
void loose_folder_ends(Prng g, std::vector<TrackPlan>& plan) {
    for (auto& t : plan)
        if (const auto at = t.lines.find("    ISBUS 2 -"); at != std::string::npos && g.chance(50)) t.lines[at + 10] = '0';
}

// Automation items on the tracks' envelopes, the receives' level envelopes and the audio items'
// take envelopes, at a chance each: beside an envelope's points (after its ACT line, where REAPER
// saves them), or on an envelope of them alone, now and then one switched off, which plays none;
// each places one of the project's pools, which the head holds ahead of the tempo map. A kind of
// envelope the project holds none of otherwise is drawn only where its feature is in the mask
// (a take's pan and mute envelopes are of this feature alone).
void automation_items(Prng g, Mask mask, std::vector<TrackPlan>& plan, std::string& head) {
    const int pools = g.between(1, 3);
    std::set<int> used;
    auto instances = [&](const std::string& indent, double span) {
        std::string s;
        for (int k = g.between(1, 2); k > 0; --k) {
            const int id = g.between(1, pools);
            used.insert(id);
            s += indent + cfmt("POOLEDENVINST %d ", id) + n(g.between(0, static_cast<int>(span * 1000)) / 1000.0) + " " +
                 n(g.between(250, 2500) / 1000.0) + " 0 1 0 0 1 1 0 0 0 0\n";
        }
        return s;
    };
    // Beside the points of each envelope the text opens, at a chance each.
    auto beside = [&](std::string& text, double span, int percent) {
        for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
            const std::size_t eol = text.find('\n', at);
            if (eol == std::string::npos) break;
            const std::string tag = text.substr(at + 1, eol - at - 1);
            // A placed side's envelope holds none.
            if ((!tag.ends_with("ENV") && !tag.ends_with("ENV2")) || tag == "WIDTHENV2" || tag == "DUALPANENV") continue;
            const std::size_t act = eol + 1, lead = text.find_first_not_of(' ', act), act_end = text.find('\n', act);
            if (act_end == std::string::npos || text.compare(lead, 4, "ACT ") != 0 || !g.chance(percent)) continue;
            text.insert(act_end + 1, instances(std::string(lead - act, ' '), span));
        }
    };
    for (auto& t : plan) {
        beside(t.lines, 8, 50);
        // An envelope of automation items alone on a track of items (no pan envelope beside placed sides).
        if ((t.audio || t.midi) && has(mask, TRACK_ENVELOPES) && g.chance(30)) {
            std::vector<std::string> tags;
            for (const std::string tag : {"VOLENV2", "PANENV2", "MUTEENV"})
                if (t.lines.find("<" + tag + "\n") == std::string::npos && (tag != "PANENV2" || t.lines.find("PANMODE") == std::string::npos))
                    tags.push_back(tag);
            if (!tags.empty()) {
                const std::string tag = g.pick(tags);
                t.lines += "    <" + tag + "\n      ACT " + (g.chance(20) ? "0" : "1") + " -1\n" + instances("      ", 8) + "    >\n";
            }
        }
        for (std::size_t k = 0; k < t.recv_from.size(); ++k) {
            if (t.recv_off.count(k) || !has(mask, SEND_ENVELOPES) || !has(mask, TRACK_ENVELOPES) || !g.chance(40)) continue;
            auto e = t.recv_env.find(k);
            if (e == t.recv_env.end()) e = t.recv_env.emplace(k, "0 " + n(t.recv_vol[k]) + " 0 0 0 0 0 0 -1:U 0 -1 ''\n").first;
            if (e->second.find("<AUXVOLENV") != std::string::npos) beside(e->second, 8, 100);
            else e->second += "    <AUXVOLENV\n      ACT 1 -1\n" + instances("      ", 8) + "    >\n";
        }
        // The take envelopes of the audio and MIDI items: beside a volume envelope's points, or of
        // them alone after a take's source (of the one that plays or of another).
        for (std::size_t at = t.items.find("    <ITEM\n"); at != std::string::npos; at = t.items.find("    <ITEM\n", at + 1)) {
            const std::size_t end = t.items.find("\n    >\n", at) + 1;
            std::string item = t.items.substr(at, end - at);
            std::vector<std::size_t> sources;
            for (std::size_t k = item.find("      <SOURCE "); k != std::string::npos; k = item.find("      <SOURCE ", k + 1))
                if (item.compare(k, 18, "      <SOURCE WAVE") == 0 || item.compare(k, 18, "      <SOURCE MIDI") == 0) sources.push_back(k);
            if (sources.empty() || !g.chance(30)) continue;
            const std::size_t source = g.pick(sources);
            if (item.find("      <VOLENV\n") != std::string::npos) {
                beside(item, 2, 100);
            } else {
                std::vector<std::string> tags{"PANENV", "MUTEENV"};
                if (has(mask, TAKE_ENVELOPES)) tags.push_back("VOLENV");
                const std::string tag = g.pick(tags);
                item.insert(item.find("\n      >\n", source) + 9, "      <" + tag + "\n        ACT 1 -1\n" + instances("        ", 2) + "      >\n");
            }
            t.items.replace(at, end - at, item);
        }
    }
    std::string pooled;
    for (const int id : used) {
        pooled += cfmt("  <POOLEDENV\n    ID %d\n    NAME \"Automation item %d\"\n    SRCLEN 4\n", id, id);
        for (int q = 0; q <= 4; q += 2) pooled += cfmt("    PPT %d ", q) + n(g.between(0, 100) / 100.0) + " 0\n";
        pooled += "  >\n";
    }
    const std::size_t tempo = head.find("  <TEMPOENVEX\n");
    head.insert(tempo == std::string::npos ? head.size() : tempo, pooled);
}

// Files of one name in two or three folders of their own beside the project ("Day 1/Kick.wav",
// "Day 2/Kick.wav", ...), or of the name of a file the project plays from its own folder, each of
// other audio and of one or two channels, played by items of their own on a track of each width
// (the project's own file of the name among them at a chance): some items play the same part of
// their file as another of another file, some are named as REAPER names a take, by its file, and
// some hold a second take of another file of the name.
std::vector<TrackPlan> same_names(Prng& g, Mask mask, std::map<std::string, File>& files) {
    std::vector<std::string> own;
    for (const auto& [name, f] : files)
        if (f.channels <= 2 && name.starts_with("Tone ")) own.push_back(name);
    const std::string name = !own.empty() && g.chance(40) ? g.pick(own) : g.pick(std::vector<std::string>{"Kick.wav", "Vox.wav", "Gtr DI.wav"});
    std::map<int, std::vector<std::string>> by_width;
    std::set<int> tones;
    for (int k = 1, folders = g.between(2, 3); k <= folders; ++k) {
        const std::string path = cfmt("Day %d/", k) + name;
        const int channels = has(mask, STEREO) && g.chance(30) ? 2 : 1;
        int hz = 0;
        while (!tones.insert(hz = 55 * g.between(3, 16)).second) {}
        files[path] = File{g.between(5000, 9000) / 1000.0, channels, static_cast<double>(hz)};
        by_width[channels].push_back(path);
    }
    if (const auto at = files.find(name); at != files.end() && g.chance(50)) by_width[at->second.channels].push_back(name);
    // Two files of 3 to 8 channels of one name, each played on a wide track of its own.
    if (has(mask, WIDE) && g.chance(25)) {
        const int channels = g.chance(60) ? 6 : g.between(3, 8);
        const std::string wide = cfmt("Bed ch%d.wav", channels);
        for (int k = 1; k <= 2; ++k) {
            files[cfmt("Day %d/", k) + wide] = File{g.between(5000, 9000) / 1000.0, channels, 110.0 * (k + 1)};
            by_width[100 * k + channels].push_back(cfmt("Day %d/", k) + wide);
        }
    }
    const double part_offset = g.between(0, 2000) / 1000.0, part_len = g.between(400, 2500) / 1000.0;
    std::vector<TrackPlan> out;
    int count = 0;
    for (const auto& [channels, paths] : by_width) {
        TrackPlan t;
        t.audio = true;
        t.name = cfmt("Day takes %zu", out.size() + 1);
        double at = g.between(0, 1000) / 1000.0;
        for (const auto& path : paths)
            for (int k = g.between(1, 2); k > 0; --k) {
                const bool shared = g.chance(30);
                const double offset = shared ? part_offset : g.between(0, 2000) / 1000.0, len = shared ? part_len : g.between(400, 2500) / 1000.0;
                const std::string item = g.chance(40) ? base_name(path) : cfmt("Day item %d", ++count);
                t.items += "    <ITEM\n      POSITION " + n(at) + "\n      LENGTH " + n(len) + "\n      NAME \"" + item + "\"\n      SOFFS " +
                           n(offset) + "\n      <SOURCE WAVE\n        FILE \"" + path + "\"\n      >\n";
                // A second take of another file of the name, either playing, where takes are composed.
                if (has(mask, TAKES) && channels < 100 && paths.size() > 1 && g.chance(30)) {
                    const std::string& other = paths[(static_cast<std::size_t>(&path - paths.data()) + 1) % paths.size()];
                    t.items += std::string("      TAKE") + (g.chance(50) ? " SEL" : "") + "\n      NAME \"" + item + " take 2\"\n      SOFFS " +
                               n(g.between(0, 2000) / 1000.0) + "\n      <SOURCE WAVE\n        FILE \"" + other + "\"\n      >\n";
                }
                t.items += "    >\n";
                at += len + g.between(200, 1200) / 1000.0;
            }
        out.push_back(std::move(t));
    }
    return out;
}

}  // namespace

Composed compose(std::uint64_t seed, Mask mask) {
    Composed c;
    c.seed = seed;
    c.mask = mask;
    // The project's structure is drawn from r; each feature, where it is drawn at all, from a
    // generator of its own seeded from r, so that a feature left out changes nothing else.
    Prng r(seed);
    auto on = [&](Feature f, int percent) -> std::optional<Prng> {
        const std::uint64_t own = r.next();
        const bool hit = r.chance(percent);
        if (!has(mask, f) || !hit) return std::nullopt;
        return Prng(own);
    };
    auto ms = [](Prng& g, int lo, int hi) { return g.between(lo, hi) / 1000.0; };
    // The names of the audio, folder and MIDI tracks: long ones in several scripts, drawn apart from
    // the rest, or the plain ones.
    Prng names(seed ^ 0x6e616d6573ULL);
    std::set<std::string> taken{"Verb", "Lead", "Pic", "Pic alt"};
    auto name_of = [&](const std::string& plain) { return has(mask, TRACK_NAMES) ? track_name(names, taken) : plain; };
    auto colour = [](Prng& g) { return 0x1000000LL | static_cast<long long>(g.next() & 0xffffff); };
    const int rate = 48000;

    // The tempo map: steps at bar lines, meter changes among them.
    std::vector<Tempo> map{{0, 120, 4, 4}};
    {
        auto tempo = on(TEMPO, 60);
        auto meter = on(METER, 40);
        Prng bars(r.next());
        // Whether a change glides there, drawn apart so that the rest of the project is the same.
        Prng glides(~seed);
        if (tempo) map[0].bpm = tempo->between(80, 160);
        const int changes = tempo || meter ? bars.between(1, 2) : 0;
        for (int k = 0; k < changes; ++k) {
            const Tempo& last = map.back();
            Tempo t = last;
            t.t = last.t + bars.between(1, 4) * last.num * (4.0 / last.den) * 60.0 / last.bpm;
            if (tempo) t.bpm = tempo->between(70, 170);
            if (meter && meter->chance(60)) {
                const std::vector<std::pair<int, int>> meters{{3, 4}, {6, 8}, {7, 8}, {5, 4}, {4, 4}};
                std::tie(t.num, t.den) = meter->pick(meters);
            }
            // A glide over the same bars: it plays them in the time the mean tempo gives.
            if (has(mask, TEMPO_RAMPS) && t.bpm != last.bpm && glides.chance(50)) {
                t.t = last.t + (t.t - last.t) * 2 * last.bpm / (last.bpm + t.bpm);
                map.back().shape = 0;
                // The last change a glide down to half the tempo over whole seconds, ending where no
                // meter changes, between the bar lines.
                if (k + 1 == changes && t.num == last.num && t.den == last.den && glides.chance(30)) {
                    t.bpm = last.bpm / 2;
                    t.t = last.t + glides.between(3, 8);
                }
            }
            map.push_back(t);
        }
    }
    // A meter change at a bar line inside a glide, which glides on across it: the bars after it
    // fill the glide in the new meter.
    if (Prng g(seed * 0xd6e8feb86659fd93ULL + 0x726d); has(mask, RAMP_METERS) && g.chance(60))
        for (std::size_t k = 0; k + 1 < map.size(); ++k) {
            const Tempo a = map[k], b = map[k + 1];
            if (a.shape != 0 || a.bpm == b.bpm) continue;
            const double d = b.t - a.t, slope = (b.bpm - a.bpm) / d, bar = a.num * 4.0 / a.den;
            // Of whole bars, so that the glide's end stays on a bar line of the meter after the change.
            const double played = (a.bpm + b.bpm) / 2 * d / 60 / bar;
            const long long bars = std::llround(played);
            if (bars < 2 || std::fabs(played - static_cast<double>(bars)) > 1e-6) continue;
            const double q = bar * static_cast<double>(g.between(1, static_cast<int>(bars) - 1)), rest = bar * static_cast<double>(bars) - q;
            std::vector<std::pair<int, int>> meters;
            for (const auto& m : std::vector<std::pair<int, int>>{{3, 4}, {6, 8}, {2, 4}, {5, 4}, {4, 4}, {7, 8}})
                if (m != std::pair{a.num, a.den} && std::fabs(std::remainder(rest, m.first * 4.0 / m.second)) < 1e-9) meters.push_back(m);
            if (meters.empty()) continue;
            const double u = (std::sqrt(a.bpm * a.bpm + 2 * slope * 60 * q) - a.bpm) / slope;
            Tempo m{a.t + u, a.bpm + slope * u, 0, 0, 0};
            std::tie(m.num, m.den) = g.pick(meters);
            map.insert(map.begin() + static_cast<std::ptrdiff_t>(k) + 1, m);
            break;
        }
    std::string head = cfmt("  SAMPLERATE %d 0 0\n", rate) + "  TEMPO " + n(map[0].bpm) + " 4 4\n";

    // The files, made as the items ask for them: several items may play one file. A new mono or
    // stereo file of a plain track's item may take the name of one an item before it on the track
    // made, and one of a folder's item or its child's the name of any made before, in other letter
    // case, drawn apart from the rest; no other item plays it. Such an item may play a file of its
    // own that is no audio file instead, drawn apart too.
    std::map<int, std::vector<std::string>> by_width;
    Prng cases(seed ^ 0x6361736573ULL), unread(seed ^ 0x756e72656164ULL);
    Prng outs(seed ^ 0x68776f757473ULL);
    std::vector<std::string> made_here;  // the files the track's items made
    auto twin_of = [](const std::string& name) {
        std::string t = name;
        const std::size_t dot = t.rfind('.');
        for (std::size_t k = 0; k < t.size(); ++k)
            t[k] = static_cast<char>(k < dot ? std::tolower(static_cast<unsigned char>(t[k]))
                                             : std::toupper(static_cast<unsigned char>(t[k])));
        return t;
    };
    enum class Twins { none, of_track, of_any };
    auto file_of_width = [&](Prng& g, int channels, Twins twins = Twins::none) {
        if (twins == Twins::of_any && has(mask, UNREAD_FILES) && channels <= 2 && unread.chance(15)) {
            const std::string name = cfmt("Noise %zu.wav", c.movies.size() + 1);
            c.movies[name] = "no sound in here: " + name + "\n";
            return name;
        }
        auto& names = by_width[channels];
        if (names.empty() || g.chance(40)) {
            std::string name = cfmt("Tone %zu", c.files.size() + 1) +
                               (channels == 1 ? "" : channels == 2 ? " st" : cfmt(" ch%d", channels)) + ".wav";
            bool twin = false;
            const std::vector<std::string> none;
            const auto& pool = twins == Twins::of_track ? made_here : twins == Twins::of_any ? names : none;
            if (has(mask, CASE_NAMES) && channels <= 2 && !pool.empty() && cases.chance(30))
                if (std::string t = twin_of(cases.pick(pool)); !c.files.contains(t)) {
                    name = std::move(t);
                    twin = true;
                }
            c.files[name] = File{g.between(7000, 12000) / 1000.0, channels, 110.0 * g.between(2, 8)};
            if (!twin) names.push_back(name);
            if (twins == Twins::of_track && !twin) made_here.push_back(name);
            return name;
        }
        return g.pick(names);
    };
    auto fade = [&](Prng& g, double max) {
        const std::vector<double> curves{-1, -0.5, 0, 0.5, 1};
        const int shape = g.between(0, 7);
        const double curve = g.chance(70) ? g.pick(curves) : g.between(-100, 100) / 100.0;
        const double len = std::max(0.01, std::floor(std::min(ms(g, 10, 500), max) * 1000) / 1000.0);
        return cfmt("%d ", shape) + n(len) + " 0 1 0 " + n(curve) + " 0";
    };

    std::vector<TrackPlan> plan;
    const int audio_tracks = r.between(1, 4);
    for (int k = 0; k < audio_tracks; ++k) {
        TrackPlan t;
        t.audio = true;
        t.name = name_of(cfmt("Track %d", k + 1));
        made_here.clear();
        auto wide = on(WIDE, 12);
        auto stereo = on(STEREO, 35);
        const int width = wide ? wide->between(3, 8) : stereo ? 2 : 1;
        const bool lanes = on(LANES, 15).has_value();
        if (lanes) t.lines += "    FREEMODE 2\n    LANESOLO 1\n    ITEMLANES 2\n";
        double at = ms(r, 0, 1000);
        double prev_end = -1, prev_len = 0;
        std::vector<std::string> items, fadeouts;
        const int count = r.between(1, 3);
        for (int j = 0; j < count; ++j) {
            const double len = ms(r, 400, 2500);
            auto stretched = on(PLAYRATE, 20);
            const double rate_of = stretched ? stretched->pick(std::vector<double>{0.5, 2.0, 1.25}) : 1.0;
            auto offset_of = on(OFFSETS, 50);
            const double offset = offset_of ? ms(*offset_of, 0, 1000) : 0.0;
            const std::string file = file_of_width(r, width, Twins::of_track);
            std::string fadein, fadeout;
            if (auto g = on(FADES, 50)) fadein = fade(*g, len / 3);
            if (auto g = on(FADES, 50)) fadeout = fade(*g, len / 3);
            double pos = at;
            if (auto g = on(CROSSFADES, 40); g && prev_end > 0) {
                // Over the end of the item before, both faded across the overlap.
                const double x = std::max(0.01, std::floor(std::min(prev_len, len) / 3 * 1000 * g->between(20, 100) / 100.0) / 1000.0);
                pos = prev_end - x;
                fadein = "1 " + n(x) + " 0 1 0 0 0";
                fadeouts.back() = "1 " + n(x) + " 0 1 0 0 0";
            }
            std::string it = "    <ITEM\n      POSITION " + n(pos) + "\n      LENGTH " + n(len) + "\n";
            if (!fadein.empty()) it += "      FADEIN " + fadein + "\n";
            it += "\x01";  // the fade out, filled in when the item after it is known
            if (auto g = on(ITEM_VOLUME, 40)) it += "      VOLPAN " + n(amp(g->between(-120, 60) / 10.0)) + " 0 1 -1\n";
            if (on(ITEM_MUTE, 15)) it += "      MUTE 1 0\n";
            if (on(ITEM_LOCK, 15)) it += "      LOCK 1\n";
            if (auto g = on(ITEM_COLOUR, 20)) it += cfmt("      COLOR %lld B\n", colour(*g));
            if (lanes) it += r.chance(70) ? "      YPOS 0 0.5\n" : "      YPOS 0.5 0.5\n";
            if (rate_of != 1.0) it += "      PLAYRATE " + n(rate_of) + " 1 0 -1 0 0.0025\n";
            const std::string name = cfmt("T%d item %d", k + 1, j + 1);
            it += "      NAME \"" + name + "\"\n      SOFFS " + n(offset) + "\n      <SOURCE WAVE\n        FILE \"" + file +
                  "\"\n      >\n";
            if (auto g = on(TAKE_ENVELOPES, 30)) {
                it += "      <VOLENV\n        ACT 1 -1\n";
                const int pts = g->between(2, 4);
                for (int p = 0; p < pts; ++p)
                    it += "        PT " + n(len * p / (pts - 1)) + " " + n(amp(g->between(-180, 0) / 10.0)) + " 0\n";
                it += "      >\n";
            }
            if (auto g = on(TAKES, 20)) {
                const bool sel = g->chance(50);
                // Each take at a level and pan of its own at a chance: the first's in the item's
                // VOLPAN, the second's in its TAKEVOLPAN; and at a chance a VOLPAN line among the
                // second's, which is the item's (the last holding): the item's volume for both
                // takes and the first's pan and volume.
                auto own = [&](Prng& x) {
                    const double vol = x.chance(60) ? amp(x.between(-180, 60) / 10.0) : 1.0;
                    const double pan = x.chance(30) ? x.between(-100, 100) / 100.0 : 0.0;
                    return std::make_pair(n(vol), n(pan));
                };
                if (g->chance(50)) {
                    const auto [vol, pan] = own(*g);
                    const auto at = it.find("      VOLPAN ");
                    if (at == std::string::npos) {
                        it += "      VOLPAN 1 " + pan + " " + vol + " -1\n";
                    } else {
                        const auto item_vol = it.find(' ', at + 13);
                        it.replace(item_vol, it.find('\n', at) - item_vol, " " + pan + " " + vol + " -1");
                    }
                }
                std::string take_vol;
                if (g->chance(60)) {
                    const auto [vol, pan] = own(*g);
                    take_vol = "      TAKEVOLPAN " + pan + " " + vol + " -1\n";
                }
                if (g->chance(30)) {
                    const std::string item_vol = own(*g).first;
                    const auto [vol, pan] = own(*g);
                    const std::string late = "      VOLPAN " + item_vol + " " + pan + " " + vol + " -1\n";
                    take_vol = g->chance(50) ? take_vol + late : late + take_vol;
                }
                it += std::string("      TAKE") + (sel ? " SEL" : "") + "\n      NAME \"" + name + " take 2\"\n" + take_vol +
                      "      SOFFS " + n(ms(*g, 0, 500)) + "\n      <SOURCE WAVE\n        FILE \"" + file_of_width(*g, width) +
                      "\"\n      >\n";
            }
            it += "    >\n";
            items.push_back(it);
            fadeouts.push_back(fadeout);
            prev_end = pos + len;
            prev_len = len;
            at = prev_end + ms(r, 200, 1500);
        }
        for (std::size_t j = 0; j < items.size(); ++j) {
            const auto hole = items[j].find('\x01');
            items[j].replace(hole, 1, fadeouts[j].empty() ? "" : "      FADEOUT " + fadeouts[j] + "\n");
            t.items += items[j];
        }
        auto fader = on(FADER, 50);
        auto pan = on(PAN, 50);
        const double vol_of = fader ? amp(fader->between(-200, 60) / 10.0) : 1.0, pan_of = pan ? pan->between(-100, 100) / 100.0 : 0.0;
        if (fader || pan) t.lines += "    VOLPAN " + n(vol_of) + " " + n(pan_of) + " -1 -1 1\n";
        const bool mute = on(TRACK_MUTE, 15).has_value(), solo = on(SOLO, 15).has_value();
        if (mute || solo) t.lines += cfmt("    MUTESOLO %d %d 0\n", mute ? 1 : 0, solo ? 2 : 0);
        if (on(PHASE, 15)) t.lines += "    IPHASE 1\n";
        // Drawn apart from the rest, so that projects without them stay as they were.
        if (has(mask, HW_OUTS) && outs.chance(20)) t.lines += cfmt("    HWOUT %d 0 1 0 0 0 0 -1:U -1\n", 2 * outs.between(0, 3));
        if (auto g = on(TRACK_COLOUR, 30)) t.lines += cfmt("    PEAKCOL %lld\n", colour(*g));
        if (auto g = on(TRACK_ENVELOPES, 25)) {
            const int kind = g->between(0, 2);
            const char* tag = kind == 0 ? "VOLENV2" : kind == 1 ? "PANENV2" : "MUTEENV";
            t.lines += std::string("    <") + tag + "\n      ACT 1 -1\n";
            std::vector<int> times;
            for (int p = g->between(2, 3); p > 0; --p) times.push_back(g->between(0, 6000));
            std::sort(times.begin(), times.end());
            for (int when : times) {
                const double v = kind == 0   ? amp(g->between(-200, 0) / 10.0)
                                 : kind == 1 ? g->between(-100, 100) / 100.0
                                             : g->between(0, 1);
                t.lines += "      PT " + n(when / 1000.0) + " " + n(v) + (kind == 2 ? " 1\n" : " 0\n");
            }
            t.lines += "    >\n";
            if (g->chance(50)) t.lines += cfmt("    AUTOMODE %d\n", g->pick(std::vector<int>{1, 2, 4}));
        }
        // A stereo track's sides placed: in stereo pan at a width of its own, or in dual pan; where
        // they move (drawn apart, so that sides that hold still stay as drawn; a track envelope
        // each), under a width envelope, or under one or both knob envelopes, the knobs mostly at rest.
        if (Prng g(seed * 0x94d049bb133111ebULL + 31 * static_cast<std::uint64_t>(k) + 7);
            width == 2 && has(mask, PLACED_SIDES) && t.lines.find("<PANENV2") == std::string::npos && g.chance(50)) {
            Prng m(seed * 0xd6e8feb86659fd93ULL + 37 * static_cast<std::uint64_t>(k) + 11);
            const bool moving = has(mask, MOVING_SIDES) && has(mask, TRACK_ENVELOPES) && m.chance(60);
            if (const auto at = t.lines.find("    VOLPAN "); at != std::string::npos) t.lines.erase(at, t.lines.find('\n', at) + 1 - at);
            if (g.chance(50)) {
                t.lines += "    VOLPAN " + n(vol_of) + " " + n(pan ? pan_of : g.between(-80, 80) / 100.0) + " -1 -1 1\n    PANMODE 5\n    WIDTH " +
                           n(g.between(-100, 90) / 100.0) + "\n";
                if (moving) t.lines += moving_envelope(m, "WIDTHENV2");
            } else {
                const double left = g.between(-100, 40) / 100.0, right = g.between(-40, 100) / 100.0;
                const bool rest = moving && m.chance(70);
                t.lines += "    VOLPAN " + n(vol_of) + " 0 -1 " + n(rest ? -1.0 : left) + " " + n(rest ? 1.0 : right) + "\n    PANMODE 6\n";
                if (moving) {
                    const int which = m.between(0, 2);
                    if (which != 1) t.lines += moving_envelope(m, "DUALPANENVL");
                    if (which != 0) t.lines += moving_envelope(m, "DUALPANENV");
                }
            }
        }
        if (auto g = on(REAEQ, 20)) {
            std::vector<double> bells;
            for (int b = g->between(1, 4); b > 0; --b) bells.push_back(g->between(60, 8000));
            t.chain += readback::reaeq_block(bells);
        }
        if (on(REACOMP, 20)) t.chain += readback::reacomp_block();
        // Plug-ins kept as placeholders, some named with a bracket of their own before the maker's.
        if (auto g = on(UNKNOWN_FX, 20))
            t.chain += g->pick(std::vector<std::string>{
                "      BYPASS 0 0 0\n      <VST \"VST3: Zephyr Smear (Nimbus Audio)\" \"Zephyr Smear.vst3\" 0 \"\" "
                "1314{ZEPHYR-SMEAR} \"\"\n      >\n",
                "      BYPASS 0 0 0\n      <VST \"VST3: Zephyr Smear (Long Tail) (Nimbus Audio)\" \"Zephyr Smear.vst3\" 0 \"\" "
                "1315{ZEPHYR-SMEAR-LT} \"\"\n      >\n",
                "      BYPASS 0 0 0\n      <VST \"VST: Grit Box (x64) (Old Maker)\" GritBox.dll 0 \"\" 1198678604<56535447726974626F78> \"\"\n"
                "      >\n",
                "      BYPASS 1 0 0\n      <JS loser/3BandEQ \"\"\n        0 200 0 2000 0 0\n      >\n",
                "      BYPASS 0 0 0\n      <CLAP \"CLAP: Surge XT Effects (Surge Synth Team)\" org.surge-synth-team.surge-xt-fx \"\"\n"
                "        CFG 4 0 0 \"\"\n        <STATE\n          AQIDBAUGBwgJCgsMDQ4PEA==\n        >\n      >\n",
                "      BYPASS 0 0 0\n      <AU \"AU: AUDelay (Apple)\" \"Apple: AUDelay\" \"\" 1635083896 1684368505 1634758764\n"
                "        AAAAAA==\n        AAAAAA==\n      >\n",
                "      BYPASS 0 0 0\n      <VIDEO_EFFECT \"Video processor\" \"\"\n        <CODE\n          |// Title \"<1>\" & more\n"
                "          |\n          |  gfx_blit(0, 1);\n        >\n        CODEPARM 0.05 0.5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
                "      >\n"});
        plan.push_back(std::move(t));
    }

    // Groups and a VCA over audio tracks.
    if (on(GROUPS, 30) && audio_tracks >= 2)
        for (int k : {0, 1})
            for (int f : {0, 1, 4, 5}) plan[static_cast<std::size_t>(k)].groups[static_cast<std::size_t>(f)] = 2;
    auto vca = on(VCAS, 20);
    if (audio_tracks < 2) vca.reset();
    if (vca)
        for (int k = audio_tracks - 2; k < audio_tracks; ++k) plan[static_cast<std::size_t>(k)].groups[21] = 1;

    // A folder over a run of the audio tracks.
    if (auto g = on(FOLDERS, 40); g && audio_tracks >= 2) {
        const int first = g->between(0, audio_tracks - 2), last = g->between(first + 1, audio_tracks - 1);
        TrackPlan bus;
        bus.name = name_of("Bus");
        bus.lines = "    ISBUS 1 1\n";
        plan[static_cast<std::size_t>(last)].lines += "    ISBUS 2 -1\n";
        plan.insert(plan.begin() + first, std::move(bus));
        // With sends, at a chance a track of one or two channels in the folder, centred, also
        // sends into it after its fader: REAPER plays it through both.
        if (has(mask, SENDS) && g->chance(30)) {
            std::vector<int> kids;
            for (int k = first + 1; k <= last + 1; ++k) {
                const TrackPlan& t = plan[static_cast<std::size_t>(k)];
                if (t.audio && t.items.find(" ch") == std::string::npos && t.lines.find("<PANENV") == std::string::npos &&
                    t.lines.find("PANMODE") == std::string::npos)
                    kids.push_back(k);
            }
            if (!kids.empty()) {
                const int kid = g->pick(kids);
                std::string& lines = plan[static_cast<std::size_t>(kid)].lines;
                if (const auto at = lines.find("    VOLPAN "); at != std::string::npos) {
                    const auto pan = lines.find(' ', at + 11);
                    lines.replace(pan + 1, lines.find(' ', pan + 1) - pan - 1, "0");
                }
                TrackPlan& folder = plan[static_cast<std::size_t>(first)];
                folder.recv_from.push_back(kid);
                folder.recv_vol.push_back(amp(g->between(-200, 0) / 10.0));
            }
        }
    }
    // MIDI tracks.
    if (auto g = on(MIDI, 35)) {
        // Release velocities, sysex messages and controllers sent before a note of their tick,
        // drawn apart so that the rest of each source stays as drawn.
        Prng more(seed ^ 0x6d69646978ULL);
        const int tracks = g->between(1, 2);
        for (int k = 0; k < tracks; ++k) {
            TrackPlan t;
            t.midi = true;
            t.name = name_of(cfmt("Keys %d", k + 1));
            if (on(INSTRUMENTS, 50)) t.chain = "      <VST \"VSTi: Synth (Maker)\" synth.so 0\n      >\n";
            // An instrument track's own mute or volume envelope, or both, drawn apart from the rest.
            if (Prng e(seed * 0xd6e8feb86659fd93ULL + static_cast<std::uint64_t>(k)); !t.chain.empty() && has(mask, TRACK_ENVELOPES) && e.chance(50))
                for (const char* tag : {"MUTEENV", "VOLENV2"}) {
                    if (!e.chance(60)) continue;
                    const bool mute = tag[0] == 'M';
                    std::vector<int> times;
                    for (int p = e.between(2, 3); p > 0; --p) times.push_back(e.between(0, 6000));
                    std::sort(times.begin(), times.end());
                    t.lines += std::string("    <") + tag + "\n      ACT 1 -1\n";
                    for (int when : times)
                        t.lines += "      PT " + n(when / 1000.0) + " " + (mute ? n(e.between(0, 1)) + " 1\n" : n(amp(e.between(-200, 0) / 10.0)) + " 0\n");
                    t.lines += "    >\n";
                }
            if (auto cg = on(TRACK_COLOUR, 30)) t.lines += cfmt("    PEAKCOL %lld\n", colour(*cg));
            double q = g->between(0, 8) / 2.0;
            for (int j = g->between(1, 2); j > 0; --j) {
                const int quarters = g->between(2, 8);
                std::string ev;
                long long tick = 0;
                std::vector<std::pair<long long, std::string>> events;
                for (int m = g->between(1, 5); m > 0; --m) {
                    const long long start = 120LL * g->between(0, quarters * 8 - 2);
                    const long long end = std::min<long long>(start + 120LL * g->between(1, 8), quarters * 960LL - 1);
                    const int key = g->between(36, 84), vel = g->between(20, 127);
                    events.push_back({start, cfmt("90 %02x %02x", key, vel)});
                    events.push_back({end, cfmt("80 %02x %02x", key, more.chance(30) ? more.between(1, 127) : 0)});
                }
                if (g->chance(50)) events.push_back({120LL * g->between(0, quarters * 8 - 1), cfmt("b0 07 %02x", g->between(0, 127))});
                // An All Notes Off inside the source, between the notes' ticks: it cuts what sounds there.
                if (g->chance(30)) events.push_back({120LL * g->between(0, quarters * 8 - 2) + 60, "b0 7b 00"});
                // Controllers ahead of the first note-on on its tick, and a sysex message (a GM System
                // On, or a Roland GS Reset) somewhere in the source.
                if (more.chance(30)) {
                    const long long at = events.front().first;
                    for (const int number : {74, 1, 11})
                        if (more.chance(50)) events.insert(events.begin(), {at, cfmt("b0 %02x %02x", number, more.between(0, 127))});
                }
                if (more.chance(25))
                    events.push_back({120LL * more.between(0, quarters * 8 - 1), more.chance(50) ? "X 8H5/CQH3" : "X 8EEQQhJAAH8AQfc="});
                std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
                for (const auto& [when, e] : events) {
                    if (e.rfind("X ", 0) == 0)
                        ev += cfmt("        <X %lld 0\n          ", when - tick) + e.substr(2) + "\n        >\n";
                    else
                        ev += cfmt("        E %lld ", when - tick) + e + "\n";
                    tick = when;
                }
                ev += cfmt("        E %lld b0 7b 00\n", quarters * 960LL - tick);
                const double pos = seconds_at(map, q), end = seconds_at(map, q + quarters);
                t.items += "    <ITEM\n      POSITION " + n(pos) + "\n      LENGTH " + n(end - pos) +
                           cfmt("\n      NAME \"Keys %d part\"\n", k + 1) + "      <SOURCE MIDI\n        HASDATA 1 960 QN\n" + ev +
                           "      >\n    >\n";
                q += quarters + g->between(0, 4);
            }
            plan.push_back(std::move(t));
        }
    }
    // An aux track of receives.
    if (auto g = on(SENDS, 40)) {
        TrackPlan aux;
        aux.name = "Verb";
        for (int k = 0; k < static_cast<int>(plan.size()); ++k)
            if (plan[static_cast<std::size_t>(k)].audio && (aux.recv_from.empty() || g->chance(30))) {
                aux.recv_from.push_back(k);
                aux.recv_vol.push_back(amp(g->between(-200, 0) / 10.0));
            }
        if (g->chance(30)) switch_off_prefader(aux, plan);
        if (has(mask, SEND_ENVELOPES) && has(mask, TRACK_ENVELOPES)) send_envelopes(Prng(seed * 0x9e3779b97f4a7c15ULL + 0x5e4d), aux, plan);
        if (has(mask, SEND_ENVELOPES) && has(mask, TRACK_ENVELOPES)) prefader_from_muted(Prng(seed * 0x2545f4914f6cdd1dULL + 0x6d75), aux, plan);
        if (has(mask, WIDE_PREFADER) && has(mask, WIDE)) prefader_from_wide(Prng(seed * 0x8cb92ba72f3d8dd7ULL + 0x7766), aux, plan);
        if (auto e = on(TRACK_ENVELOPES, 25)) aux.lines += cfmt("    AUTOMODE %d\n", e->pick(std::vector<int>{2, 4}));
        plan.push_back(std::move(aux));
    }
    if (vca) {
        TrackPlan lead;
        lead.name = "Lead";
        lead.lines = "    VOLPAN " + n(amp(vca->between(-120, 0) / 10.0)) + " 0 -1 -1 1\n";
        lead.groups[20] = 1;
        plan.push_back(std::move(lead));
    }
    if (auto g = on(VIDEO, 15)) {
        TrackPlan pic;
        pic.name = "Pic";
        // At 25 frames a second, on frames.
        pic.items = "    <ITEM\n      POSITION " + n(g->between(0, 75) * 0.04) + "\n      LENGTH " + n(g->between(25, 225) * 0.04) +
                    "\n      NAME \"clip.mp4\"\n      <SOURCE VIDEO\n        FILE \"clip.mp4\"\n      >\n    >\n";
        plan.push_back(std::move(pic));
        // The movie on a second track below, which REAPER shows where it has an item: an insert of
        // another part of the movie, or the whole movie under the first track's item.
        if (g->chance(40)) {
            TrackPlan alt;
            alt.name = "Pic alt";
            const bool whole = g->chance(30);
            const int len = whole ? 250 : g->between(10, 100);
            alt.items = "    <ITEM\n      POSITION " + n(whole ? 0.0 : g->between(0, 150) * 0.04) + "\n      LENGTH " + n(len * 0.04) +
                        "\n      SOFFS " + n(whole ? 0.0 : g->between(0, 250 - len) * 0.04) +
                        "\n      NAME \"insert\"\n      <SOURCE VIDEO\n        FILE \"clip.mp4\"\n      >\n    >\n";
            plan.push_back(std::move(alt));
        }
        c.movies["clip.mp4"] = movie_testing::mp4(1000, 10000, movie_testing::video_trak(12800, 512, 128000));
    }

    // The project's own lines.
    if (auto g = on(MASTER, 40)) {
        head += "  MASTER_VOLUME " + n(amp(g->between(-120, 60) / 10.0)) + " 0 -1 -1 1\n";
        if (on(REACOMP, 50)) head += "  <MASTERFXLIST\n" + readback::reacomp_block() + "  >\n";
    }
    if (on(NOTES, 30)) head += cfmt("  <NOTES 0 2\n    |Seed %llu\n    |Mix notes\n  >\n", static_cast<unsigned long long>(seed));
    int id = 1;
    if (auto g = on(MARKERS, 50))
        for (int k = g->between(1, 3); k > 0; --k) {
            const std::string col = g->chance(30) ? n(static_cast<double>(colour(*g))) : "0";
            head += cfmt("  MARKER %d ", id) + n(ms(*g, 0, 10000)) + cfmt(" \"Mark %d\" 0 ", id) + col + "\n";
            ++id;
        }
    if (auto g = on(REGIONS, 40))
        for (int k = g->between(1, 2); k > 0; --k) {
            const double start = ms(*g, 0, 8000);
            head += cfmt("  MARKER %d ", id) + n(start) + cfmt(" \"Region %d\" 1 0\n", id) + cfmt("  MARKER %d ", id) +
                    n(start + ms(*g, 500, 4000)) + " \"\" 1\n";
            ++id;
        }
    // Markers and regions of names of 1 to 255 bytes, in the scripts track names take.
    if (Prng g(seed * 0xbf58476d1ce4e5b9ULL + 0x6d6b); has(mask, MARKER_NAMES) && g.chance(50)) {
        std::set<std::string> used;
        for (int k = g.between(1, 3); k > 0; --k, ++id) {
            const bool region = g.chance(40);
            const double start = ms(g, 0, 8000);
            head += cfmt("  MARKER %d ", id) + n(start) + " \"" + track_name(g, used) + (region ? "\" 1 0\n" : "\" 0 0\n");
            if (region) head += cfmt("  MARKER %d ", id) + n(start + ms(g, 500, 4000)) + " \"\" 1\n";
        }
    }
    if (map.size() > 1) {
        head += "  <TEMPOENVEX\n    ACT 1 -1\n";
        for (std::size_t k = 0; k < map.size(); ++k) {
            const bool meter = k > 0 && (map[k].num != map[k - 1].num || map[k].den != map[k - 1].den);
            head += "    PT " + n(map[k].t) + " " + n(map[k].bpm) + (map[k].shape == 0 ? " 0" : " 1") +
                    (meter ? cfmt(" %d 0 1", map[k].num | (map[k].den << 16)) : std::string()) + "\n";
        }
        head += "  >\n";
    }

    // Nested folders, placed ahead of a video track, and the pan law.
    if (auto g = on(NESTED_FOLDERS, 35); g && has(mask, FOLDERS)) {
        const FolderKit kit{mask, [&](Prng& x, int channels) { return file_of_width(x, channels, Twins::of_any); }, map};
        auto folders = nested_folders(*g, kit);
        plan.insert(video_tracks(plan), std::make_move_iterator(folders.begin()), std::make_move_iterator(folders.end()));
    }
    if (auto g = on(PAN_LAW, 40)) head += pan_law_lines(*g);

    // Folders with items and sends at every level, wide tracks sharing one part of a file, ahead of
    // a video track; ReaComps of REAPER 5 and 6; the folders' colours and visibility.
    auto before_video = [&] { return video_tracks(plan); };
    if (auto g = on(FOLDER_SENDS, 35); g && has(mask, FOLDERS) && has(mask, SENDS)) {
        const FolderKit kit{mask, [&](Prng& x, int channels) { return file_of_width(x, channels, Twins::of_any); }, map};
        auto tiers = folder_sends(*g, kit, static_cast<int>(before_video() - plan.begin()));
        prefader_tier_sends(Prng(seed * 0x61c8864680b583ebULL + 0x7072), tiers.back(), static_cast<int>(before_video() - plan.begin()));
        plan.insert(before_video(), std::make_move_iterator(tiers.begin()), std::make_move_iterator(tiers.end()));
    }
    if (auto g = on(SHARED_WIDE, 25); g && has(mask, WIDE)) {
        auto wide = shared_wide(*g, [&](Prng& x, int channels) { return file_of_width(x, channels); }, c.files);
        plan.insert(before_video(), std::make_move_iterator(wide.begin()), std::make_move_iterator(wide.end()));
    }
    // Files of one name in folders of their own, drawn apart so that the rest of the project is the same.
    if (Prng g(seed * 0x9e6c63d0676a9a99ULL + 0x736e); has(mask, SAME_NAMES) && g.chance(50)) {
        auto tracks = same_names(g, mask, c.files);
        plan.insert(before_video(), std::make_move_iterator(tracks.begin()), std::make_move_iterator(tracks.end()));
    }
    if (auto g = on(OLD_REACOMP, 25); g && has(mask, REACOMP)) {
        std::vector<std::size_t> audio;
        for (std::size_t k = 0; k < plan.size(); ++k)
            if (plan[k].audio) audio.push_back(k);
        if (!audio.empty()) plan[g->pick(audio)].chain += readback::reacomp_v6_block(static_cast<float>(amp(g->between(-300, 0) / 10.0)));
    }
    // A side-chain key: a track of no master send whose one receive lands on channels 3/4 of a
    // 4-channel track of items, the key of a gate there; a stereo master plays neither channel.
    // Drawn apart from the rest, so that projects without it stay as they were; its receive is a send.
    if (Prng g(seed * 0xd6e8feb86659fd93ULL + 0x6b6579); has(mask, KEYS) && has(mask, SENDS) && g.chance(30)) {
        auto item = [&](const std::string& name) {
            return "    <ITEM\n      POSITION " + n(ms(g, 0, 1500)) + "\n      LENGTH " + n(ms(g, 500, 2500)) + "\n      NAME \"" + name +
                   "\"\n      <SOURCE WAVE\n        FILE \"" + file_of_width(g, 1) + "\"\n      >\n    >\n";
        };
        TrackPlan key, keyed;
        key.name = name_of("Side Key");
        key.lines = "    MAINSEND 0 0\n";
        key.items = item("kick");
        keyed.name = name_of("Keyed");
        keyed.lines = "    NCHAN 4\n";
        keyed.items = item("bass");
        if (g.chance(50)) keyed.chain = "      BYPASS 0 0 0\n      <JS Liteon/sidechaingate \"\"\n        0 0 0 0\n      >\n";
        keyed.recv_from = {static_cast<int>(before_video() - plan.begin())};
        keyed.recv_vol = {1.0};
        keyed.recv_env[0] = cfmt("%d 1 0 0 0 0 0 2 -1:U 0 -1 ''\n", g.pick(std::vector<int>{0, 1, 3}));
        const auto at = before_video();
        plan.insert(plan.insert(at, std::move(key)) + 1, std::move(keyed));
    }
    if (auto g = on(FOLDER_VIEWS, 50)) folder_views(*g, plan, has(mask, TRACK_COLOUR) ? colour : std::function<long long(Prng&)>{});
    if (has(mask, FOLDERS)) loose_folder_ends(Prng(seed * 0xa0761d6478bd642fULL + 0x6973), plan);
    if (has(mask, OWN_LAWS)) own_laws(Prng(seed * 0xe7037ed1a0b428dbULL + 0x6c61), plan);
    if (has(mask, STANDINS_OFF)) standins_off(Prng(seed * 0x9fb21c651e98df25ULL + 0x6f6666), mask, plan);
    if (has(mask, AUTOMATION_ITEMS)) automation_items(Prng(seed * 0xc2b2ae3d27d4eb4fULL + 0x6169), mask, plan, head);
    // A track of items one step apart, each a little shorter than the step, one or more shifted in
    // pitch alone: the spacing is no stretch. Drawn apart, so that projects without it stay as they were.
    if (Prng g(seed * 0xbf58476d1ce4e5b9ULL + 0x7069); has(mask, PLAYRATE) && g.chance(20)) {
        TrackPlan t;
        t.audio = true;
        t.name = name_of("Steps");
        const int len = g.between(500, 1500), step = len + len * g.between(5, 24) / 100, count = g.between(4, 5);
        const int shifted = g.between(0, count - 1);
        const int start = g.between(0, 1000);
        const std::string file = file_of_width(g, 1);
        for (int k = 0; k < count; ++k) {
            const int cents = k == shifted || g.chance(30) ? g.pick(std::vector<int>{-1200, -700, -300, -150, 100, 200, 350, 700, 1200}) : 0;
            t.items += "    <ITEM\n      POSITION " + n((start + k * step) / 1000.0) + "\n      LENGTH " + n(len / 1000.0) + "\n" +
                       (cents ? "      PLAYRATE 1 1 " + n(cents / 100.0) + " -1 0 0.0025\n" : "") + cfmt("      NAME \"Step %d\"\n", k + 1) +
                       "      SOFFS " + n(ms(g, 0, 1000)) + "\n      <SOURCE WAVE\n        FILE \"" + file + "\"\n      >\n    >\n";
        }
        plan.insert(before_video(), std::move(t));
    }

    // The tracks, receives and groups resolved to the tracks' places.
    std::string text = "<REAPER_PROJECT 0.1 \"7.22/linux-x86_64\" 1700000000\n" + head;
    // Heights beside the colours, drawn apart so that the rest of the project is the same.
    Prng views(~seed * 31 + 7);
    for (const auto& t : plan) {
        text += "  <TRACK\n    NAME \"" + t.name + "\"\n" + t.lines;
        if ((t.audio || t.midi) && has(mask, TRACK_COLOUR) && views.chance(30))
            text += cfmt("    TRACKHEIGHT %d 0 0 0 0 0 0\n", views.pick(std::vector<int>{16, 20, 36, 60, 97, 120, 192, 250, 300}));
        for (std::size_t k = 0; k < t.recv_from.size(); ++k) {
            const int off = t.recv_off.count(k) ? 1 : 0;
            if (const auto e = t.recv_env.find(k); e != t.recv_env.end())
                text += cfmt("    AUXRECV %d ", t.recv_from[k]) + e->second;
            else
                text += cfmt("    AUXRECV %d %d ", t.recv_from[k], off ? 3 : 0) + n(t.recv_vol[k]) + cfmt(" 0 %d 0 0 0 0 -1:U 0 -1 ''\n", off);
        }
        if (std::any_of(t.groups.begin(), t.groups.end(), [](int g) { return g != 0; })) {
            text += "    GROUP_FLAGS";
            for (int g : t.groups) text += cfmt(" %d", g);
            text += "\n";
        }
        if (!t.chain.empty()) text += "    <FXCHAIN\n" + t.chain + "    >\n";
        text += t.items + "  >\n";
    }
    c.text = text + ">\n";
    return c;
}

// ---- the comparison -------------------------------------------------------------------------

bool has_ramps(const Project& p) {
    for (std::size_t k = 0; k + 1 < p.tempo.size(); ++k)
        if (p.tempo[k].shape == 0 && p.tempo[k].bpm != p.tempo[k + 1].bpm) return true;
    return false;
}

double quarters_at(const Project& p, double t) {
    // The map from time 0: a point before it glides into the tempo at 0.
    std::vector<Tempo> m;
    for (const auto& x : p.tempo) m.push_back(x);
    if (m.empty()) return t * p.bpm / 60;
    std::size_t k = 0;
    while (k + 1 < m.size() && m[k + 1].t <= 0) ++k;
    m.erase(m.begin(), m.begin() + static_cast<std::ptrdiff_t>(k));
    if (m[0].t < 0) {
        if (m.size() > 1 && m[0].shape == 0) m[0].bpm += (m[1].bpm - m[0].bpm) * -m[0].t / (m[1].t - m[0].t);
        m[0].t = 0;
    }
    if (m[0].t > 0) m.insert(m.begin(), Tempo{0, p.bpm});
    double q = 0;
    for (std::size_t j = 0; j < m.size(); ++j) {
        const bool last = j + 1 == m.size();
        if (m[j].t >= t) break;
        const double end = last ? t : std::min(t, m[j + 1].t), d = end - m[j].t;
        if (d <= 0) continue;  // two points at one time
        const double b1 = last || m[j].shape != 0 ? m[j].bpm : m[j].bpm + (m[j + 1].bpm - m[j].bpm) * d / (m[j + 1].t - m[j].t);
        q += (m[j].bpm + b1) / 2 * d / 60;
    }
    return q;
}

namespace {

// Whether the project's tempo glides at the time.
bool in_glide(const Project& p, double t) {
    for (std::size_t k = 0; k + 1 < p.tempo.size(); ++k)
        if (p.tempo[k].shape == 0 && p.tempo[k].bpm != p.tempo[k + 1].bpm && p.tempo[k].t <= t && t <= p.tempo[k + 1].t)
            return true;
    return false;
}


double env_at(const std::vector<Point>& pts, double t) {
    if (pts.empty()) return 1;
    if (t <= pts.front().t) return pts.front().v;
    for (std::size_t k = 0; k + 1 < pts.size(); ++k)
        if (t < pts[k + 1].t) {
            if (pts[k].shape == 1) return pts[k].v;
            const double span = pts[k + 1].t - pts[k].t;
            return span <= 0 ? pts[k + 1].v : pts[k].v + (pts[k + 1].v - pts[k].v) * (t - pts[k].t) / span;
        }
    return pts.back().v;
}

long long samples(double s, int rate) { return std::llround(s * rate); }

// The curve REAPER plays for a fade's shape at curvature 0, 1 or -1 where shapes share one
// (shapes 2, 3 and 4 are straight at curvature 0, for one); else the shape and curvature. The
// curves are rises from silence: a fade out's curvature acts on its rise with the opposite sign.
std::string fade_curve(Fade f, bool out) {
    if (out) f.curve = -f.curve;
    static const std::map<std::pair<int, int>, std::string> SHARED = {
        {{0, 0}, "u"},  {{2, 0}, "u"},  {{3, 0}, "u"},  {{4, 0}, "u"},  {{1, 1}, "u4"}, {{3, 1}, "u4"},
        {{4, 1}, "u4"}, {{7, 1}, "u4"}, {{0, 1}, "u4"}, {{0, -1}, "inv4"}, {{3, -1}, "inv4"}, {{4, -1}, "inv4"},
        {{2, 1}, "u2"}, {{2, -1}, "inv2"}, {{1, 0}, "inv2"}};
    const double c = std::round(f.curve);
    if (std::fabs(f.curve - c) < 1e-6)
        if (const auto k = SHARED.find({f.shape, static_cast<int>(c)}); k != SHARED.end()) return k->second;
    return cfmt("%d %.3f", f.shape, f.curve);
}

bool same_fade(const Fade& a, const Fade& b, bool out, int rate) {
    if (samples(a.len, rate) == 0 && samples(b.len, rate) == 0) return true;
    return fade_curve(a, out) == fade_curve(b, out) && std::llabs(samples(a.len, rate) - samples(b.len, rate)) <= 1;
}

std::string item_text(const Item& i, int rate) {
    return cfmt("(%lld+%lld from %lld, %s", samples(i.pos, rate), samples(i.len, rate), samples(i.offset, rate),
                i.file.c_str()) +
           (i.pan != 0 ? cfmt(", pan %g", i.pan) : "") + ")";
}

// The lane an item plays on, and whether it plays.
bool plays(const Track& t, const Item& i) {
    if (t.freemode != 2 || t.itemlanes <= 0) return true;
    const long long lane = std::llround(i.ypos * t.itemlanes);
    return lane >= 0 && lane < 62 && ((t.lanesolo >> lane) & 1);
}

// A track's level at a time: its volume envelope, on top of its fader only in Trim/Read (in the
// other modes the fader follows the envelope).
double level_at(const Track& t, double at) {
    if (t.volenv.empty()) return t.vol;
    return (t.automode == 0 ? t.vol : 1.0) * env_at(t.volenv, at);
}
// A track's pan at a time: REAPER plays its knob less its pan envelope.
double pan_at(const Track& t, double at) {
    return t.panenv.empty() ? t.pan : std::clamp(t.pan - env_at(t.panenv, at), -1.0, 1.0);
}

// ---- where a stereo track's two sides sound --------------------------------------------------

// A signal's gain on the left and right outputs.
using Gains = std::pair<double, double>;

// What REAPER plays of a mono signal at pan p (-1 left to 1 right) under a pan law of centre gain
// g (of 0 dB or less) and the taper of PANLAWFLAGS flags, as measured; none where no rule was
// measured.
std::optional<Gains> mono_rule(double g, double p, long long flags) {
    if (flags < 0 || flags > 8 || !(g > 0) || g > 1.000001) return std::nullopt;
    const int taper = static_cast<int>(flags & 3);
    const double ap = std::fabs(p);
    auto louder = [&](double loud, double soft) { return p <= 0 ? Gains{loud, soft} : Gains{soft, loud}; };
    if (taper == 2) {
        if (g < 0.4999) return std::nullopt;
        return louder(g + (1 - g) * ap, g * (1 - ap));
    }
    const double pi = std::numbers::pi;
    if (taper == 0 || g <= std::sqrt(0.5) + 0.0001) {
        // Constant power, raised towards the sides to the law's centre.
        if (g < 0.4999) return std::nullopt;
        const double t = (p + 1) * pi / 4;
        const double v = (1 - 1 / (std::cos(t) + std::sin(t))) / (1 - std::sqrt(0.5));
        const double k = 1 + (g * std::sqrt(2.0) - 1) * v;
        return Gains{k * std::cos(t), k * std::sin(t)};
    }
    if (std::fabs(g - 1) < 0.000001) return louder(1.0, 1 - ap);
    if (g > (taper == 3 ? 0.98 : 0.95) + 0.000001) return std::nullopt;
    const double s = std::asin(g) / (pi / 4), sin1 = std::sin(1.0), a = (g - sin1) / (1 - sin1);
    const bool knee = taper == 3 && g > sin1;
    auto side = [&](double x) {
        if (!knee) return std::sin(std::min(pi / 2, x * (pi / 2) * s));
        const double u = 2 * x;
        return u <= a ? u : a + (1 - a) * std::sin(std::min(pi / 2, (u - a) / (1 - a)));
    };
    return Gains{side((1 - p) / 2), side((1 + p) / 2)};
}

// What REAPER's stereo pan (PANMODE 5) plays of a stereo file's two sides at pan p and width w, as
// measured: the width crosses each side into the other channel, the pan then moves the channel
// away from the side it leaves.
std::optional<std::pair<Gains, Gains>> stereo_rule(double g, double p, double w, long long flags) {
    const int taper = static_cast<int>(flags & 3);
    if (std::fabs(g - 1) < 0.000001 && taper == 1) return std::nullopt;
    const auto lr = mono_rule(g, p, flags);
    if (!lr) return std::nullopt;
    const auto [gl, gr] = *lr;
    const double ap = std::fabs(p);
    const double moved = taper == 2 || (std::fabs(g - 1) < 0.000001 && taper == 3) ? ap / 2 : (p >= 0 ? gr : gl) * ap / (1 + ap);
    const double keep = (1 + w) / 2, cross = (1 - w) / 2;
    auto out = [&](double xl, double xr) {
        return p >= 0 ? Gains{gl * xl, moved * xl + (gr - moved) * xr} : Gains{(gl - moved) * xl + moved * xr, gr * xr};
    };
    return std::make_pair(out(keep, cross), out(cross, keep));
}

// The pan law a track plays under: its own, else the project's (0 dB where it has none).
double law_under(const Project& p, const Track& t) { return t.law > 0 ? t.law : p.panlaw > 0 ? p.panlaw : 1.0; }

// Where each of a stereo track's two sides sounds at a time as it leaves the track, its fader and
// volume envelope with it: in stereo pan, at its pan less the pan envelope and its width times the
// width envelope; in dual pan, each side at minus its knob envelope (at rest where it has none),
// then the two channels at the knobs; none in another pan mode or under a law of no rule.
std::optional<std::array<Gains, 2>> sides_at(const Project& p, const Track& t, double at) {
    const double g = law_under(p, t), level = level_at(t, at);
    std::array<Gains, 2> out;
    if (t.panmode == 5) {
        const double w = std::clamp(t.width * (t.widthenv.empty() ? 1.0 : env_at(t.widthenv, at)), -1.0, 1.0);
        const auto s = stereo_rule(g, pan_at(t, at), w, p.panflags);
        if (!s) return std::nullopt;
        out = {s->first, s->second};
    } else if (t.panmode == 6) {
        const auto a = mono_rule(g, std::clamp(t.knob_l, -1.0, 1.0), p.panflags), b = mono_rule(g, std::clamp(t.knob_r, -1.0, 1.0), p.panflags);
        if (!a || !b) return std::nullopt;
        for (int k = 0; k < 2; ++k) {
            const auto& env = k == 0 ? t.dual_l : t.dual_r;
            if (env.empty()) {
                out[static_cast<std::size_t>(k)] = k == 0 ? *a : *b;
                continue;
            }
            const auto c = mono_rule(g, std::clamp(-env_at(env, at), -1.0, 1.0), p.panflags);
            if (!c) return std::nullopt;
            out[static_cast<std::size_t>(k)] = {c->first * a->first + c->second * b->first, c->first * a->second + c->second * b->second};
        }
    } else {
        return std::nullopt;
    }
    for (auto& [l, r] : out) l *= level, r *= level;
    return out;
}

// A side's place, from -1 (left) to 1 (right), as constant power places it, and its level.
double place_of(const Gains& s) { return std::atan2(s.second, s.first) * 4 / std::numbers::pi - 1; }
double level_of(const Gains& s) { return std::hypot(s.first, s.second); }

// The gain REAPER plays at time t of an item (its fades left out), with its track's level. A take
// envelope lies in the take's time, which runs at the play rate.
double gain_at(const Track& t, const Item& i, double at) {
    return i.vol * env_at(i.env, (at - i.pos) * i.rate) * level_at(t, at);
}

// The entries of sorvant's account, each with the lines its text is wrapped onto: the headers
// (NOT WRITTEN, TRACKS NOT MADE, ...) and what stands under them, each naming a difference of the
// session from the project or what was done about one.
struct Lines {
    std::vector<std::string> not_written;
};

Lines lines_of(const Accounts& said) {
    Lines L;
    std::istringstream s(said.sorvant);
    for (std::string line; std::getline(s, line);) {
        const auto at = line.find_first_not_of(' ');
        if (at == std::string::npos) continue;
        if (at >= 4 && !L.not_written.empty()) L.not_written.back() += " " + line.substr(at);
        else L.not_written.push_back(line);
    }
    return L;
}

// Whether a NOT WRITTEN line names the track (or the project, for none) with one of the words.
bool named(const Lines& L, const std::string& track, const std::vector<std::string>& words) {
    for (const auto& l : L.not_written)
        if ((track.empty() || l.find("'" + track + "'") != std::string::npos) &&
            (words.empty() || std::any_of(words.begin(), words.end(), [&](const std::string& w) { return l.find(w) != std::string::npos; })))
            return true;
    return false;
}

// harlune's stand-in for a Pro Tools Trim's polarity, and for its gain (utility/volume).
const std::string STAND_IN_POLARITY = "IX/StereoPhaseInvert";

// A text of wrapped lines as one line: each line break and the indent after it a space.
std::string flat_text(const std::string& text) {
    std::string out;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] != '\n') {
            out += text[k];
            continue;
        }
        out += ' ';
        while (k + 1 < text.size() && text[k + 1] == ' ') ++k;
    }
    return out;
}

// Whether a plug-in of a chain does not play: bypassed or offline.
bool is_off(const std::string& f) { return f.size() > 6 && f.compare(f.size() - 6, 6, " (off)") == 0; }

// A plug-in's name without its kind and maker, as a session carries it.
std::string plugin_key(std::string s) {
    const bool off = s.size() > 6 && s.compare(s.size() - 6, 6, " (off)") == 0;
    if (off) s.resize(s.size() - 6);
    if (const auto colon = s.find(": "); colon != std::string::npos) s = s.substr(colon + 2);
    if (const auto paren = s.rfind(" ("); paren != std::string::npos && s.back() == ')') s.resize(paren);
    return s;
}

// The kind a plug-in's name begins with where it is one of REAPER's VST, CLAP, AU, DX or LV2 kinds
// (a placeholder keeps those), else empty.
std::string vst_kind(const std::string& s) {
    const std::string kind = s.substr(0, s.find(": "));
    for (const char* k : {"VST", "VSTi", "VST3", "VST3i", "CLAP", "CLAPi", "AU", "AUi", "DX", "DXi", "LV2", "LV2i"})
        if (kind == k && kind.size() < s.size()) return kind;
    return "";
}

// Whether a NOT WRITTEN line names the item of the track with one of the words.
// An item on a lane is named with its lane between the two: "'Gtr', lane 2, item 'Solo'".
bool item_named(const Lines& L, const std::string& track, const std::string& item, const std::vector<std::string>& words) {
    const std::string head = "'" + track + "', ", tail = "item '" + item + "'";
    auto names = [&](const std::string& l) {
        for (auto at = l.find(head); at != std::string::npos; at = l.find(head, at + 1)) {
            std::size_t k = at + head.size();
            if (l.compare(k, 5, "lane ") == 0) {
                k += 5;
                while (k < l.size() && std::isdigit(static_cast<unsigned char>(l[k]))) ++k;
                if (l.compare(k, 2, ", ") != 0) continue;
                k += 2;
            }
            if (l.compare(k, tail.size(), tail) == 0) return true;
        }
        return false;
    };
    for (const auto& l : L.not_written)
        if (names(l) && std::any_of(words.begin(), words.end(), [&](const std::string& w) { return l.find(w) != std::string::npos; }))
            return true;
    return false;
}

// The account's lines but the notes that a take envelope is written as a clip gain line: such a
// note says the item plays as it did, and names no difference away.
Lines without_gain_line_notes(Lines L) {
    std::erase_if(L.not_written, [](const std::string& l) {
        return l.find("is written as a clip gain line of") != std::string::npos &&
               l.find("within 0.03 dB of what REAPER plays") != std::string::npos;
    });
    return L;
}

struct Comparer {
    const Project& a;
    const Project& b;
    bool strict;  // a fixed point: nothing may be named away
    Lines L;
    bool leading_named = false;  // harlune says it writes a MIDI track's fader and pan at each clip's start
    std::string flat;  // sorvant's account, its wrapped lines joined
    bool notes_named = false;  // harlune names the memory location of the notes, which has no time
    bool solo_muted = false;   // harlune names the tracks soloed and muted, which it writes muted alone
    std::vector<Failure> out;
    std::set<std::string> moved;  // tracks the account puts at another place in the session
    // Both sessions written from harlune's projects: the tempo points each at its time as written.
    bool of_read_backs = false;
    // The account's lines that name automation items not written: they name nothing else away.
    Lines pooled_lines;

    void fail(const std::string& inv, const std::string& detail) { out.push_back({inv, detail, ""}); }
    int rate() const { return a.rate; }
    // Whether a mute envelope mutes at a time, both taken at their samples: a tick-based point's time
    // may move by far less than a sample from one trip to the next.
    bool mutes_at(const std::vector<Point>& env, double at) const {
        if (env.empty()) return false;
        auto at_sample = [&](double t) { return static_cast<double>(samples(t, rate())) / rate(); };
        std::vector<Point> pts = env;
        for (auto& p : pts) p.t = at_sample(p.t);
        return env_at(pts, at_sample(at)) < 0.25;
    }

    // The tracks of b that hold what a's track holds: the same name, and its layer tracks.
    std::vector<const Track*> holders(const Track& t) const {
        std::vector<const Track*> v;
        for (const auto& u : b.tracks)
            if (u.name == t.name || (!strict && u.name.rfind(t.name + ".L", 0) == 0)) v.push_back(&u);
        return v;
    }

    // Of items alike in place and source, the one of the same name first (a take beside its lane's copy),
    // and of those the one on a lane that plays as i's does (one clip on a playing and a silent lane).
    // Two items (or takes) play the same file: of the same audio where both files were read, else of one name.
    template <class X, class Y>
    static bool same_audio(const X& x, const Y& y) {
        return !x.audio.empty() && !y.audio.empty() ? x.audio == y.audio : x.file == y.file;
    }

    const Item* find_item(const std::vector<const Track*>& where, const Track& t, const Item& i, bool playing,
                          const Track** on) const {
        for (const bool by_name : {true, false})
            for (const bool by_lane : {true, false})
                if (const Item* j = find_item(where, i, playing, on, by_name, by_lane, plays(t, i))) return j;
        return nullptr;
    }
    const Item* find_item(const std::vector<const Track*>& where, const Item& i, bool playing, const Track** on, bool by_name,
                          bool by_lane, bool lane_plays) const {
        for (const Track* t : where)
            for (const auto& j : t->items) {
                if (by_name && j.name != i.name) continue;
                if (by_lane && plays(*t, j) != lane_plays) continue;
                if (!same_audio(i, j) || j.midi != i.midi || j.video != i.video) continue;
                if (std::llabs(samples(j.pos, rate()) - samples(i.pos, rate())) > 1) continue;
                if (!i.video && std::llabs(samples(j.len, rate()) - samples(i.len, rate())) > 1) continue;
                if (!i.midi && !i.video && std::llabs(samples(j.offset, rate()) - samples(i.offset, rate())) > 1) continue;
                if (playing && !plays(*t, j)) continue;
                if (on) *on = t;
                return &j;
            }
        return nullptr;
    }

    void items(const Track& t) {
        const auto where = holders(t);
        for (const auto& i : t.items) {
            // A muted item plays nothing: it may come back on a lane that does not play.
            const bool playing = plays(t, i) && !i.mute;
            const Track* on = nullptr;
            const Item* j = find_item(where, t, i, playing, &on);
            if (!j && !strict &&
                (item_named(L, t.name, i.name, {"left out", "not written", "NOT written", ": two different files named "}) || not_made(t) ||
                 // A track of plug-ins made empty: its other items (of no audio written) are not in the session.
                 named(L, t.name, {" other item(s)): made an EMPTY "}) ||
                 (!playing && named(L, t.name, {"also on this track of wide audio, NOT written"}))))
                continue;
            if (!j) {
                std::string have;
                bool other_audio = false;
                for (const Track* u : where)
                    for (const auto& k : u->items) {
                        have += " '" + u->name + "' " + item_text(k, rate());
                        other_audio = other_audio || (!i.audio.empty() && !k.audio.empty() && k.audio != i.audio &&
                                                      std::llabs(samples(k.pos, rate()) - samples(i.pos, rate())) <= 1);
                    }
                fail(i.midi ? "midi" : i.video ? "video" : "items",
                     cfmt("track '%s': %s item '%s' %s does not come back%s%s; back:%s", t.name.c_str(),
                          playing ? "playing" : "unplayed", i.name.c_str(), item_text(i, rate()).c_str(),
                          where.empty() ? " (no such track)" : "",
                          other_audio ? " (an item at its place plays the audio of another file)" : "", have.empty() ? " nothing" : have.c_str()));
                continue;
            }
            for (const auto& o : i.others) {
                bool found = false;
                // A take come back as an item of its own, which holds its item's lock.
                const Item* own = nullptr;
                for (const Track* u : where)
                    for (const auto& k : u->items) {
                        const bool here = std::llabs(samples(k.pos, rate()) - samples(i.pos, rate())) <= 1;
                        if (here && same_audio(k, o) && std::llabs(samples(k.offset, rate()) - samples(o.offset, rate())) <= 1) own = &k;
                        found = found || (here && (own == &k || std::any_of(k.others.begin(), k.others.end(), [&](const Take& x) {
                                                       return same_audio(x, o) &&
                                                              std::llabs(samples(x.offset, rate()) - samples(o.offset, rate())) <= 1;
                                                   })));
                    }
                // It plays at its own level there: the item's volume by the take's.
                if (own && !o.env && own->env.empty() && std::fabs(db(own->vol) - db(o.vol)) > 0.01)
                    fail("items", cfmt("track '%s': item '%s': its take of %s from %lld comes back at %.2f dB, not %.2f dB",
                                       t.name.c_str(), i.name.c_str(), o.file.c_str(), samples(o.offset, rate()), db(own->vol),
                                       db(o.vol)));
                if (own && (own->lock & 1) != (i.lock & 1) && (strict || !item_named(L, t.name, i.name, {"lock"})))
                    fail("items", cfmt("track '%s': item '%s': its take of %s from %lld comes back as an item of lock %d, not %d",
                                       t.name.c_str(), i.name.c_str(), o.file.c_str(), samples(o.offset, rate()), own->lock & 1,
                                       i.lock & 1));
                // Named where the account says the take is not in the session.
                const bool take_named = std::any_of(L.not_written.begin(), L.not_written.end(), [&](const std::string& l) {
                    return l.find("'" + t.name + "'") != std::string::npos && l.find("(" + o.file + ")") != std::string::npos &&
                           l.find("NOT in the session") != std::string::npos;
                });
                if (!found && !(!strict && (take_named || item_named(L, t.name, i.name, {"other take"}))))
                    fail("takes", cfmt("track '%s': item '%s': its take of %s from %lld does not come back", t.name.c_str(),
                                       i.name.c_str(), o.file.c_str(), samples(o.offset, rate())));
            }
            if (!i.video) colour_near(t, i, *j);
            if (i.midi) {
                midi(t, i, *j);
                continue;
            }
            if (i.video) continue;
            played(t, i, *on, *j);
        }
    }

    // An item's own colour comes back as near as its track's note says the clips' colours are,
    // and within NAMED_DE, or the account names the item's colour; a gray one is named under its
    // track. An item of its track's colour takes the track's.
    void colour_near(const Track& t, const Item& i, const Item& j) {
        if (strict || i.colour == 0 || (t.colour != 0 && (t.colour & 0xffffff) == (i.colour & 0xffffff))) return;
        const std::string where = cfmt("track '%s': item '%s' %s", t.name.c_str(), i.name.c_str(), item_text(i, rate()).c_str());
        if (item_named(L, t.name, i.name, {"color"})) return;
        const colordiff::Rgb sent = rgb_of(i.colour);
        if (colordiff::chroma(sent) < 8.0) {
            if (!named(L, t.name, {" of a gray color: "})) fail("colours", where + cfmt(": colour %06llx, a gray, is not named", i.colour & 0xffffff));
            return;
        }
        if (j.colour == 0) {
            fail("colours", where + cfmt(": colour %06llx comes back none", i.colour & 0xffffff));
            return;
        }
        double promised = 0.0;
        const std::string note = " with a color of their own, written as their clips' colors (", most = "at most CIEDE2000 ";
        for (const auto& l : L.not_written)
            if (l.find("'" + t.name + "'") != std::string::npos && l.find(note) != std::string::npos)
                if (const auto at = l.find(most); at != std::string::npos) promised = std::max(promised, std::atof(l.c_str() + at + most.size()));
        const double d = colordiff::de2000(sent, rgb_of(j.colour), 2.0);
        if (d > promised + 0.05 || d > NAMED_DE)
            fail("colours", where + cfmt(": colour %06llx comes back %06llx, CIEDE2000 %.1f away (the account: at most %.1f)",
                                         i.colour & 0xffffff, j.colour & 0xffffff, d, promised));
    }

    void midi(const Track& t, const Item& i, const Item& j) {
        // The CC 7 and CC 10 at a clip's start are the MIDI volume and pan the session sends when
        // playback starts: both accounts must name them where the clip plays.
        const int lead = leading_named && !strict && (i.mute || named(L, t.name, {"MIDI volume "}));
        bool same = i.notes.size() == j.notes.size() && i.controllers - lead * i.leading == j.controllers - lead * j.leading;
        // A note of no length (its note-on and note-off on one tick) comes back a tick of REAPER's long.
        auto off_back = [](const Note& a, const Note& b) {
            return std::fabs(a.off - b.off) < 1e-6 || (a.off == a.on && std::fabs(b.off - b.on - 1.0 / 960) < 1e-6);
        };
        for (std::size_t k = 0; same && k < i.notes.size(); ++k)
            same = std::fabs(i.notes[k].on - j.notes[k].on) < 1e-6 && off_back(i.notes[k], j.notes[k]) &&
                   i.notes[k].key == j.notes[k].key && i.notes[k].vel == j.notes[k].vel && i.notes[k].rel == j.notes[k].rel;
        same = same && i.sysex.size() == j.sysex.size();
        for (std::size_t k = 0; same && k < i.sysex.size(); ++k)
            same = std::fabs(i.sysex[k].first - j.sysex[k].first) < 1e-6 && i.sysex[k].second == j.sysex[k].second;
        if (!same)
            fail("midi", cfmt("track '%s': item '%s': %zu note(s), %d controller event(s) and %zu sysex message(s) come back as "
                              "%zu, %d and %zu, or differ",
                              t.name.c_str(), i.name.c_str(), i.notes.size(), i.controllers, i.sysex.size(), j.notes.size(),
                              j.controllers, j.sysex.size()));
        // At a fixed point the events come back in their order, those of one tick too.
        else if (strict && i.events != j.events)
            fail("midi", cfmt("track '%s': item '%s': its events come back in another order", t.name.c_str(), i.name.c_str()));
    }

    // The gain as played at a grid of times, the fades, the mute and the pan of an item.
    void played(const Track& t, const Item& i, const Track& u, const Item& j) {
        const std::string where = cfmt("track '%s': item '%s' %s", t.name.c_str(), i.name.c_str(), item_text(i, rate()).c_str());
        if (i.mute != j.mute && plays(u, j)) fail("items", where + cfmt(": mute %d comes back %d", i.mute, j.mute));
        // A lock holds on a lane that does not play as on one that does.
        if ((i.lock & 1) != (j.lock & 1) && (strict || !item_named(L, t.name, i.name, {"lock"})))
            fail("items", where + cfmt(": lock %d comes back %d", i.lock & 1, j.lock & 1));
        // A clip holds no pan of its own: a take's pan is named as not written.
        if (std::fabs(i.pan - j.pan) > 0.005 && (strict || !item_named(L, t.name, i.name, {"take pan"})))
            fail("items", where + cfmt(": pan %g comes back %g", i.pan, j.pan));
        if (std::fabs(i.pitch - j.pitch) > 0.005 && (strict || !item_named(L, t.name, i.name, {"pitch"})))
            fail("items", where + cfmt(": pitch %+.2f semitones comes back %+.2f", i.pitch, j.pitch));
        if (strict && i.name != j.name) fail("names", where + ": comes back named '" + j.name + "'");
        // An item of no colour of its own may take the shade the session draws it in (a clip of
        // none under the Track Color coding): from there on its colour holds.
        if (strict && i.colour != 0 && i.colour != j.colour)
            fail("colours", where + cfmt(": colour %06llx comes back %06llx", i.colour & 0xffffff, j.colour & 0xffffff));
        const bool in_same = same_fade(i.in, j.in, false, rate()), out_same = same_fade(i.out, j.out, true, rate());
        auto drawn = [&](bool at_start) {
            // A fade drawn into the clip's gain line: its envelope starts (or ends) silent.
            if (j.env.empty()) return false;
            return db(at_start ? j.env.front().v : j.env.back().v) < -60;
        };
        const bool fades_named = !strict && item_named(L, t.name, i.name, {"fade"});
        if (!in_same && !(drawn(true) && !strict) && !fades_named)
            fail("fades", where + cfmt(": fade in %d %g curve %g comes back %d %g curve %g", i.in.shape, i.in.len, i.in.curve,
                                       j.in.shape, j.in.len, j.in.curve));
        if (!out_same && !(drawn(false) && !strict) && !fades_named)
            fail("fades", where + cfmt(": fade out %d %g curve %g comes back %d %g curve %g", i.out.shape, i.out.len,
                                       i.out.curve, j.out.shape, j.out.len, j.out.curve));
        const double in_end = i.pos + std::max(i.in.len, j.in.len), out_start = i.pos + i.len - std::max(i.out.len, j.out.len);
        double worst = 0, at_worst = 0, want = 0, got = 0;
        const double moved = strict ? law_move(t, u) : pan_law_move(t);
        // Where the track's level is played elsewhere (a wide track's returns) or moves with a pan
        // envelope by REAPER's taper, the item's own gain is compared.
        // So too where the account names the track's fader not written.
        // So too for placed sides built from two mono aux tracks, whose faders hold each side's level,
        // and for sides that move, whose level is compared side by side.
        const bool own = !strict && ((!t.panenv.empty() && (moved != 0 || named(L, t.name, {"its pan envelope moves the level under the project's pan law"}))) ||
                                     returns_built(t) || (balance_built(t) && (t.panmode == 5 || t.panmode == 6)) || sides_move(t) ||
                                     named(L, t.name, {"NOT written: its fader ("}));
        Track flat_a = t, flat_b = u;
        if (own) flat_a.vol = flat_b.vol = 1, flat_a.volenv.clear(), flat_b.volenv.clear();
        // A grid over the item, and one over each overlap with another item of its track: under a
        // crossfade a clip plays its file beyond its edge, the take envelope's level with it.
        std::vector<double> times;
        for (int k = 0; k < 12; ++k) times.push_back(i.pos + i.len * (k + 0.5) / 12);
        for (const Item& o : t.items) {
            const double from = std::max(i.pos, o.pos), to = std::min(i.pos + i.len, o.pos + o.len);
            if (&o == &i || o.midi || o.video || to <= from) continue;
            for (int k = 0; k < 8; ++k) times.push_back(from + (to - from) * (k + 0.5) / 8);
        }
        for (const double at : times) {
            if ((at < in_end && !in_same) || (at > out_start && !out_same)) continue;
            const double g = db(gain_at(flat_a, i, at)), h = db(gain_at(flat_b, j, at)) - (own ? 0 : moved);
            if (g <= -120 && h <= -120) continue;
            if (std::fabs(g - h) > worst) worst = std::fabs(g - h), at_worst = at, want = g, got = h;
        }
        if (worst > 0.1 && (strict || !item_named(without_gain_line_notes(L), t.name, i.name, {"volume", "envelope", "gain"})))
            fail("gain", where + cfmt(": at %.4f s it plays at %.2f dB, back %.2f dB", at_worst, want, got));
    }

    // A track the account lists under TRACKS NOT MADE.
    bool not_made(const Track& t) const {
        bool in = false;
        for (const auto& l : L.not_written) {
            if (l.rfind("TRACKS NOT MADE", 0) == 0) in = true;
            else if (l[0] != ' ') in = false;
            else if (in && l.find("'" + t.name + "': ") != std::string::npos) return true;
        }
        return false;
    }

    // The track harlune makes of a Pro Tools master fader, which every track's output feeds.
    const Track* master_fader() const {
        for (const auto& t : b.tracks)
            if (!strict && t.name.size() > 24 && t.name.compare(t.name.size() - 24, 24, "(Pro Tools master fader)") == 0) return &t;
        return nullptr;
    }
    // Whether the track's output reaches the master fader's track or its folder as a receive.
    bool feeds_master_fader(const Track& u, const std::string& folder) const {
        if (strict) return false;
        const auto k = static_cast<int>(&u - b.tracks.data());
        for (const auto& x : b.tracks)
            if (&x == master_fader() || (!folder.empty() && x.name == folder))
                if (std::any_of(x.recvs.begin(), x.recvs.end(), [&](const Recv& r) { return r.src == k; })) return true;
        return false;
    }

    // A wide track the session plays through two mono returns after it, at its fader.
    bool returns_built(const Track& t) const {
        auto named_track = [&](const std::string& n) {
            return std::any_of(b.tracks.begin(), b.tracks.end(), [&](const Track& x) { return x.name == n; });
        };
        return !strict && named_track(after(t.name, " (1)")) && named_track(after(t.name, " (2)"));
    }

    // A track of no master send whose two sides the project's aux tracks "X (L)" and "X (R)" take.
    static bool sides_taken(const Project& p, const Track& x) {
        if (x.mainsend) return false;
        const auto k = static_cast<int>(&x - p.tracks.data());
        int sides = 0;
        for (const auto& y : p.tracks)
            if ((y.name == after(x.name, " (L)") || y.name == after(x.name, " (R)")) &&
                std::any_of(y.recvs.begin(), y.recvs.end(), [&](const Recv& r) { return r.src == k; }))
                ++sides;
        return sides == 2;
    }

    // Where each side of a stereo track sounds at a time as the project plays it on: from the
    // track, or where two aux tracks "X (L)" and "X (R)" take its sides, from them (each receive
    // one channel of the track after its fader, at the receive's level, through the aux track's
    // fader and pan under its law); none where that is not modelled.
    static std::optional<std::array<Gains, 2>> heard_sides(const Project& p, const Track& x, double at) {
        const auto own = sides_at(p, x, at);
        if (!own || !sides_taken(p, x)) return own;
        const auto k = static_cast<int>(&x - p.tracks.data());
        std::array<Gains, 2> out{};
        for (const auto& y : p.tracks) {
            if (y.name != after(x.name, " (L)") && y.name != after(x.name, " (R)")) continue;
            if (y.panmode == 5 || y.panmode == 6) return std::nullopt;
            for (const auto& r : y.recvs) {
                if (r.src != k || r.mute) continue;
                const int c = r.chan - 1024;
                if (r.mode != 0 || c < 0 || c > 1) return std::nullopt;
                const auto m = mono_rule(law_under(p, y), pan_at(y, at), p.panflags);
                if (!m) return std::nullopt;
                const double gain = r.vol * env_at(r.env, at) * level_at(y, at);
                for (std::size_t s = 0; s < 2; ++s) {
                    const double in = c == 0 ? (*own)[s].first : (*own)[s].second;
                    out[s].first += in * gain * m->first;
                    out[s].second += in * gain * m->second;
                }
            }
        }
        return out;
    }

    // Whether a track's placed sides move: under a width envelope or a knob envelope.
    static bool sides_move(const Track& t) {
        return (t.panmode == 5 && !t.widthenv.empty()) || (t.panmode == 6 && (!t.dual_l.empty() || !t.dual_r.empty()));
    }

    // Where each side of a stereo track of placed sides sounds, and at what level, on a grid, at
    // its envelopes' points and between them: as REAPER plays the project, and as it plays the
    // read-back (the track, or the two aux tracks that take its sides), within a pan step and
    // 0.2 dB (the track's fader, a side's fader and its volume lane are each held in tenths), or
    // what the account says a side plays off by.
    void placed_sides(const Track& t, const Track& u) {
        if (strict || (t.panmode != 5 && t.panmode != 6)) return;
        double off = 0;
        for (const auto& l : L.not_written) {
            if (l.find("'" + t.name + "': ") == std::string::npos) continue;
            // The sides' places or the fader the account leaves unplayed.
            auto any = [&](std::initializer_list<const char*> words) {
                return std::any_of(words.begin(), words.end(), [&](const char* w) { return l.find(w) != std::string::npos; });
            };
            if (any({"pan", "width", "knob", "fader"}) && any({"not written", "NOT written", "not a rule", "not measured", "curved shape"})) return;
            if (const auto at = l.find("a side plays up to "); at != std::string::npos) off = std::max(off, std::atof(l.c_str() + at + 19));
            if (const auto at = l.find("the left side plays "); at != std::string::npos) {
                off = std::max(off, std::fabs(std::atof(l.c_str() + at + 20)));
                if (const auto r = l.find(" and the right ", at); r != std::string::npos) off = std::max(off, std::fabs(std::atof(l.c_str() + r + 15)));
            }
        }
        std::vector<double> times;
        for (int k = 0; k <= 100; ++k) times.push_back(k / 10.0);
        for (const auto* env : {&t.widthenv, &t.dual_l, &t.dual_r, &t.volenv})
            for (std::size_t k = 0; k < env->size(); ++k) {
                const double at = (*env)[k].t;
                times.insert(times.end(), {at - 0.002, at + 0.002});
                if (k + 1 < env->size()) times.push_back((at + (*env)[k + 1].t) / 2);
            }
        for (const double at : times) {
            if (at < 0) continue;
            const auto want = heard_sides(a, t, at), got = heard_sides(b, u, at);
            if (!want || !got) return;
            for (std::size_t s = 0; s < 2; ++s) {
                const Gains &x = (*want)[s], &y = (*got)[s];
                const double lx = db(level_of(x)), ly = db(level_of(y));
                if (lx <= -100 && ly <= -100) continue;
                if (std::fabs(lx - ly) > 0.2 + off || (lx > -100 && std::fabs(place_of(x) - place_of(y)) > 0.0101)) {
                    fail("sides", cfmt("track '%s': at %.3f s its %s side plays at %.2f dB placed %+.3f, back at %.2f dB placed %+.3f",
                                       t.name.c_str(), at, s == 0 ? "left" : "right", lx, place_of(x), ly, place_of(y)));
                    return;
                }
            }
        }
    }

    // A stereo track whose balance the session plays through two mono aux tracks after it.
    bool balance_built(const Track& t) const {
        auto named_track = [&](const std::string& n) {
            return std::any_of(b.tracks.begin(), b.tracks.end(), [&](const Track& x) { return x.name == n; });
        };
        return !strict && named_track(after(t.name, " (L)")) && named_track(after(t.name, " (R)"));
    }

    // The pan law a track plays under: its own, else the project's (-1 where it has none).
    static double law_of(const Project& p, const Track& t) { return t.law > 0 ? t.law : p.panlaw; }
    // What REAPER plays of a fixed centre under the track's pan law, on each side: 1 for dual pan
    // with its knobs hard left and right, the law for balance at the centre; 0 where not modelled.
    static double centre_law(const Project& p, const Track& t) {
        if (!t.panenv.empty()) return 0;
        if (t.panmode == 6) return t.knob_l == -1 && t.knob_r == 1 ? 1 : 0;
        const double law = law_of(p, t);
        if ((t.panmode == 3 || t.panmode < 0) && t.pan == 0 && law > 0 && law <= 1) return law;
        return 0;
    }
    // A fixed point's move of the level between two such tracks of one mix written in other pan modes.
    double law_move(const Track& t, const Track& u) const {
        const double la = centre_law(a, t), lb = centre_law(b, u);
        return la > 0 && lb > 0 ? db(la) - db(lb) : 0;
    }

    // The fader's move the account names for REAPER's pan law against Pro Tools' pan depth.
    double pan_law_move(const Track& t) const {
        // An aux track's fader that holds the law's gain at the centre of what it receives (a track
        // of items has its receives on an aux track of its own, named at the track's place).
        const std::string head = "'" + t.name + "': REAPER plays a centered stereo track at ";
        auto c = flat.find(head + "the project's pan law (");
        if (c == std::string::npos) c = flat.find(head + "the track's own pan law (");
        if (c != std::string::npos && t.items.empty()) {
            const std::string lead = "that is in the aux track's fader, written ", tail = " for the project's ";
            const auto w = flat.find(lead, c), p = w == std::string::npos ? w : flat.find(tail, w);
            if (p != std::string::npos) return std::atof(flat.c_str() + w + lead.size()) - std::atof(flat.c_str() + p + tail.size());
        }
        // Placed sides written as the stereo track's two knobs, its fader moved for what REAPER plays of
        // them (on top of the law's move).
        double placed = 0;
        for (const std::string lead : {"': dual pan knobs ", "': stereo pan (PANMODE 5) "}) {
            const auto at = flat.find("'" + t.name + lead);
            const std::string moves = " with the fader ", tail = " dB from the project's";
            const auto m = at == std::string::npos ? at : flat.find(moves, at);
            const auto e = m == std::string::npos ? m : flat.find(tail, m);
            // Within the one line of that track.
            if (e != std::string::npos && m - at < 400 + t.name.size() && e - m - moves.size() <= 8)
                placed = std::atof(flat.c_str() + m + moves.size());
        }
        // A track's fader moved for the law: a mono track at its pan (its pan too, where it is
        // written elsewhere), a stereo one at its centre.
        const std::string line = "'" + t.name + "': PAN LAW: REAPER plays this ";
        const auto at = flat.find(line);
        if (at == std::string::npos) return placed;
        const std::string moves = "so the fader is ";
        const auto m = flat.find(moves, at);
        const auto next = flat.find(": PAN LAW: ", at + line.size());
        if (m == std::string::npos || (next != std::string::npos && next < m)) return placed;
        const std::string how = flat.substr(m + moves.size(), 11);
        const double d = std::atof(flat.c_str() + m + moves.size() + (how.starts_with("raised by ") ? 10 : 11));
        return placed + (how.starts_with("raised by ") ? d : how.starts_with("lowered by ") ? -d : 0);
    }

    void mix(const Track& t, const Track& u) {
        auto check = [&](bool bad, const std::string& what, const std::vector<std::string>& words) {
            if (bad && (strict || !named(L, t.name, words))) fail("mix", "track '" + t.name + "': " + what);
        };
        // The balance of a built track is its aux tracks' faders and pans: its own fader is compared.
        const bool built = balance_built(t) || returns_built(t);
        // A wide track's returns take it after its pan: it comes back at its own, or as the account names it.
        if (returns_built(t) && std::fabs(t.pan - u.pan) > 0.005)
            check(true, cfmt("its returns take it at pan %g, back at pan %g", t.pan, u.pan), {"its pan ("});
        // The aux tracks of a build take the track after its pan: it plays its sides unmoved.
        const bool at_rest = std::fabs(u.pan) <= 0.005 && (u.panmode != 6 || (u.knob_l <= -0.995 && u.knob_r >= 0.995));
        if (sides_taken(b, u) && !at_rest)
            fail("mix", cfmt("track '%s': its sides' aux tracks take it panned %g in pan mode %d, knobs %g and %g", t.name.c_str(), u.pan,
                             u.panmode, u.knob_l, u.knob_r));
        placed_sides(t, u);
        const double moved = strict ? law_move(t, u) : pan_law_move(t);
        // The level and pan as played at the envelopes' points and between them.
        std::vector<double> times{0, 3, 10};
        for (const auto* env : {&t.volenv, &t.panenv, &u.volenv, &u.panenv})
            for (const auto& p : *env) times.insert(times.end(), {p.t, p.t + 0.01});
        for (double at : times) {
            const double va = level_at(t, at), vb = level_at(u, at), pa = pan_at(t, at), pb = pan_at(u, at);
            // Under a pan envelope the pan law's level moves with the pan, by REAPER's own taper,
            // which the account measures: only the pan is compared there.
            // Placed sides built from two mono aux tracks hold their levels in the aux tracks' faders.
            // Sides that move are compared side by side.
            const bool side_by_side = !strict && sides_move(t);
            const bool silent = (db(va) <= -100 && db(vb) <= -100) || (!t.panenv.empty() && moved != 0) || returns_built(t) ||
                                (balance_built(t) && (t.panmode == 5 || t.panmode == 6)) || side_by_side;
            // A pan is held in whole steps of 1/100; an envelope's, between its breakpoints, to one step.
            const double step = t.panenv.empty() && u.panenv.empty() ? 0.005 : 0.0101;
            // In dual pan the two knobs place the track, its pan plays no part.
            const bool dual = t.panmode == 6 && u.panmode == 6 && t.panenv.empty() && u.panenv.empty();
            const bool pan_differs = dual ? std::fabs(t.knob_l - u.knob_l) > step || std::fabs(t.knob_r - u.knob_r) > step
                                          : std::fabs(pa - pb) > step;
            if ((!silent && std::fabs(db(vb) - db(va) - moved) > 0.1) || (!built && !side_by_side && pan_differs)) {
                check(true,
                      cfmt("at %.3f s level %.2f dB pan %g comes back %.2f dB pan %g", at, db(va), pa, db(vb), pb) +
                          (moved != 0 ? cfmt(strict ? " (the pan modes move it by %.2f dB)" : " (the account moves it by %.2f dB)", moved) : ""),
                      {"on a stereo track", "balance", "fader is", "volume envelope", "pan envelope", "its fader"});
                break;
            }
        }
        // The mute as played, sample by sample: the button mutes throughout, else the envelope below
        // 0.25 mutes.
        auto muted_at = [&](const Track& x, double at) { return x.mute != 0 || mutes_at(x.muteenv, at); };
        std::vector<double> mute_times{0, 10};
        for (const auto* env : {&t.muteenv, &u.muteenv})
            for (const auto& p : *env) mute_times.insert(mute_times.end(), {p.t, p.t + 0.01});
        // A wide track plays only through its returns, which carry its mute.
        const Track* ret = nullptr;
        if (returns_built(t))
            for (const auto& x : b.tracks)
                if (x.name == after(t.name, " (1)")) ret = &x;
        auto muted_back = [&](double at) { return muted_at(u, at) || (ret && muted_at(*ret, at)); };
        for (double at : mute_times)
            if (muted_at(t, at) != muted_back(at)) {
                check(true, cfmt("at %.3f s muted %d comes back %d", at, muted_at(t, at), muted_back(at)),
                      t.muteenv.empty() ? std::vector<std::string>{"mute"} : std::vector<std::string>{"mute", "plug-ins and envelopes"});
                break;
            }
        // harlune writes a track soloed and muted as muted alone, and says so.
        const bool solo_named = !strict && solo_muted && t.mute && t.solo && !u.solo;
        check(!solo_named && (t.solo != 0) != (u.solo != 0), cfmt("solo %d comes back %d", t.solo, u.solo), {"solo"});
        const bool flipped = u.phase || std::any_of(u.fx.begin(), u.fx.end(), [](const std::string& f) { return f.find(STAND_IN_POLARITY) == 0 && !is_off(f); });
        check(t.phase != (strict ? u.phase : flipped), cfmt("polarity %d comes back %d", t.phase, u.phase), {"polarity"});
        // A colour comes back as the nearest of Pro Tools' palette: whether it has one is compared.
        check((t.colour != 0) != (u.colour != 0), cfmt("colour %lld comes back %lld", t.colour, u.colour), {"colo"});
        check(!strict && t.hidden != u.hidden, cfmt("hidden %d comes back %d", t.hidden, u.hidden), {"hidden", "shown"});
        if (strict) same_again(t, u);
        else if (t.height > 0 && u.height != shown_height(t.height))
            check(true, cfmt("height %d comes back %d, not %d", t.height, u.height, shown_height(t.height)), {"height"});
        std::vector<std::string> f1, f2;
        for (const auto& f : t.fx) f1.push_back(plugin_key(f));
        for (const auto& f : u.fx)
            if (strict || is_off(f) || (f.find(STAND_IN_POLARITY) != 0 && f.find("utility/volume") != 0)) f2.push_back(plugin_key(f));
        const bool differ = !same_chain(f1, f2);
        if (!strict) f1 = distinct(f1), f2 = distinct(f2);
        check(differ, "its plug-ins " + common::join(f1, ", ") + " come back as " + common::join(f2, ", "), {"plug-in"});
        // At a fixed point each plug-in comes back under the name, file and id it had.
        if (strict && !differ && t.fx_heads != u.fx_heads)
            fail("plug-ins", "track '" + t.name + "': its plug-ins " + common::join(t.fx_heads, ", ") + " come back as " +
                                 common::join(u.fx_heads, ", "));
        kinds(t, u);
        stays_off(t, u);
    }

    // A stock plug-in that does not play (bypassed or offline) and comes back, comes back not
    // playing: one of its kind is off, and a ReaEQ or ReaComp plays only where one played. (One
    // that does not come back is the plug-in check's; a volume or polarity control that plays
    // may be a stand-in for the track's fader or polarity.)
    void stays_off(const Track& t, const Track& u) {
        for (const char* kind : {"ReaEQ", "ReaComp", "utility/volume", STAND_IN_POLARITY.c_str()}) {
            const auto of = [&](const std::vector<std::string>& fx, bool off) {
                return std::count_if(fx.begin(), fx.end(), [&](const std::string& f) { return plugin_key(f) == kind && is_off(f) == off; });
            };
            if (of(t.fx, true) == 0 || of(u.fx, true) + of(u.fx, false) == 0) continue;
            const bool stock = std::string(kind).rfind("Rea", 0) == 0;
            if (of(u.fx, true) == 0 || (stock && of(t.fx, false) == 0 && of(u.fx, false) != 0))
                fail("mix", "track '" + t.name + "': its " + kind + " that does not play comes back as " + common::join(u.fx, ", "));
        }
    }

    // A VST, CLAP or AU plug-in that comes back comes back of its kind: an instrument as an
    // instrument, a VST2 build as a VST2 build, a CLAP as a CLAP, an AU as an AU. A placeholder keeps the kind even where the plug-in is named NOT written.
    void kinds(const Track& t, const Track& u) {
        for (const auto& f : t.fx) {
            const std::string kind = vst_kind(f);
            if (kind.empty()) continue;
            for (const auto& x : u.fx)
                if (plugin_key(x) == plugin_key(f) && !vst_kind(x).empty() && vst_kind(x) != kind) {
                    fail("mix", "track '" + t.name + "': its plug-in " + f + " comes back as " + x);
                    return;
                }
        }
    }

    // The aux track that takes a track's receives beside its items ("X Aux", a track of the
    // session alone) is shown, coloured and as high as the track, or the account names it.
    void receives_aux_view(const Track& t) {
        const std::string aux = after(t.name, " Aux");
        auto named_in = [&](const Project& p) { return std::any_of(p.tracks.begin(), p.tracks.end(), [&](const Track& x) { return x.name == aux; }); };
        if (named_in(a)) return;
        const auto v = std::find_if(b.tracks.begin(), b.tracks.end(), [&](const Track& x) { return x.name == aux; });
        if (v == b.tracks.end()) return;
        auto check = [&](bool bad, const std::string& what, const std::vector<std::string>& words) {
            if (bad && !named(L, aux, words)) fail("view", "track '" + aux + "', of the receives of '" + t.name + "': " + what);
        };
        check(t.hidden != v->hidden, cfmt("hidden %d where the track is %d", v->hidden, t.hidden), {"hidden", "shown"});
        // A colour the session's palette lacks leaves the track itself uncoloured, and its aux track with it.
        const auto w = std::find_if(b.tracks.begin(), b.tracks.end(), [&](const Track& x) { return x.name == t.name; });
        const long long kept = w == b.tracks.end() ? t.colour : w->colour;
        check((kept != 0) != (v->colour != 0), cfmt("colour %lld where the track's is %lld", v->colour, kept), {"colo"});
        check(t.height > 0 && v->height != shown_height(t.height), cfmt("height %d where the track is %d", v->height, t.height), {"height"});
    }

    // The height harlune writes for a track of REAPER's height: Pro Tools' nearest (the smaller
    // of two as near), in pixels.
    static int shown_height(int px) {
        static const std::vector<int> HEIGHTS = {16, 23, 43, 97, 192, 300};
        int best = HEIGHTS.front();
        for (const int h : HEIGHTS)
            if (std::abs(h - px) < std::abs(best - px)) best = h;
        return best;
    }

    // At a fixed point the track's colour and height (where it has one), and its envelopes'
    // points each at its sample and value, come back as they were; a take envelope's values to
    // the last decimal written.
    void same_again(const Track& t, const Track& u) {
        const std::string where = "track '" + t.name + "': ";
        if (t.colour != u.colour) fail("colours", where + cfmt("colour %06llx comes back %06llx", t.colour & 0xffffff, u.colour & 0xffffff));
        if (t.hidden != u.hidden) fail("view", where + cfmt("hidden %d comes back %d", t.hidden, u.hidden));
        // A track of no height (one harlune makes of its own) takes the session's.
        if (t.height != 0 && t.height != u.height) fail("view", where + cfmt("height %d comes back %d", t.height, u.height));
        auto same_points = [&](const std::string& what, const std::vector<Point>& x, const std::vector<Point>& y, bool exact = false) {
            std::size_t moved = 0;
            std::string first;
            for (std::size_t j = 0; j < std::min(x.size(), y.size()); ++j)
                if (samples(x[j].t, rate()) != samples(y[j].t, rate()) ||
                    (exact ? x[j].v != y[j].v : std::fabs(x[j].v - y[j].v) > 1e-6 * std::max(1.0, std::fabs(x[j].v)))) {
                    if (!moved++) first = cfmt("the point at %.10f s (%.9g) comes back at %.10f s (%.9g)", x[j].t, x[j].v, y[j].t, y[j].v);
                }
            if (x.size() != y.size())
                fail("automation", where + cfmt("%s's %zu point(s) come back as %zu", what.c_str(), x.size(), y.size()));
            else if (moved)
                fail("automation", where + cfmt("%zu of %s's %zu point(s) move: ", moved, what.c_str(), x.size()) + first);
        };
        same_points("its volume envelope", t.volenv, u.volenv);
        same_points("its pan envelope", t.panenv, u.panenv);
        same_points("its mute envelope", t.muteenv, u.muteenv);
        same_points("its width envelope", t.widthenv, u.widthenv);
        same_points("its left knob's envelope", t.dual_l, u.dual_l);
        same_points("its right knob's envelope", t.dual_r, u.dual_r);
        // Automation items the session holds none of come back none.
        auto same_pooled = [&](const std::string& what, const Pooled& x, const Pooled& y) {
            if (x != y) fail("automation", where + cfmt("%s's automation items %s come back as %s", what.c_str(), pooled_text(x).c_str(), pooled_text(y).c_str()));
        };
        same_pooled("its envelopes", t.pooled, u.pooled);
        for (std::size_t k = 0; k < std::min(t.recvs.size(), u.recvs.size()); ++k)
            same_pooled(cfmt("its receive %zu", k + 1), t.recvs[k].pooled, u.recvs[k].pooled);
        if (t.items.size() == u.items.size())
            for (std::size_t k = 0; k < t.items.size(); ++k)
                same_pooled("item '" + t.items[k].name + "' take envelopes", t.items[k].pooled, u.items[k].pooled);
        // A take's volume envelope, the clip gain line and the fades drawn into it.
        if (t.items.size() == u.items.size())
            for (std::size_t k = 0; k < t.items.size(); ++k)
                same_points("item '" + t.items[k].name + "' take envelope", t.items[k].env, u.items[k].env, true);
    }

    static std::string pooled_text(const Pooled& x) {
        std::string s;
        for (const auto& [tag, count] : x) s += (s.empty() ? "" : ", ") + tag + cfmt(" %d", count);
        return s.empty() ? "none" : s;
    }

    // Every automation item that plays is named with its envelope, on the track, the receive or the
    // take that holds it, where the track and the item come back: the session holds none.
    void automation_items() {
        auto lines_with = [&](const std::string& track, const std::string& what) {
            return std::count_if(pooled_lines.not_written.begin(), pooled_lines.not_written.end(), [&](const std::string& l) {
                return l.find("'" + track + "': ") != std::string::npos && l.find(what) != std::string::npos;
            });
        };
        auto holding = [](const std::string& tag, int count) {
            return "envelope " + tag + cfmt(" holds %d automation item(s) (POOLEDENVINST): NOT written", count);
        };
        for (const auto& t : a.tracks) {
            const auto where = holders(t);
            if (where.empty()) continue;
            std::map<std::string, long> want;
            for (const auto& [tag, count] : t.pooled) ++want[holding(tag, count)];
            for (const auto& r : t.recvs)
                for (const auto& [tag, count] : r.pooled) ++want[holding(tag, count)];
            for (const auto& [what, times] : want)
                if (lines_with(t.name, what) < times)
                    fail("automation", cfmt("track '%s': its %ld envelope(s) whose ", t.name.c_str(), times) + what.substr(0, what.find(": NOT")) +
                                           " are not named");
            for (const auto& i : t.items) {
                if (i.pooled.empty() || !find_item(where, t, i, plays(t, i) && !i.mute, nullptr)) continue;
                for (const auto& [tag, count] : i.pooled)
                    if (!item_named(pooled_lines, t.name, i.name, {"take " + holding(tag, count)}))
                        fail("automation", "track '" + t.name + "': item '" + i.name + "': its take " + holding(tag, count).substr(0, holding(tag, count).find(": NOT")) +
                                               " is not named");
            }
        }
    }

    // A chain comes back the same: at a fixed point each plug-in in its place, else the same kinds.
    bool same_chain(const std::vector<std::string>& x, const std::vector<std::string>& y) const {
        return strict ? x == y : distinct(x) == distinct(y);
    }
    static std::vector<std::string> distinct(const std::vector<std::string>& v) {
        const std::set<std::string> s(v.begin(), v.end());
        return {s.begin(), s.end()};
    }

    // The folder a track stands in, by name.
    static std::vector<std::string> parents(const Project& p) {
        std::vector<std::string> v, stack;
        for (const auto& t : p.tracks) {
            v.push_back(stack.empty() ? "" : stack.back());
            if (t.busdepth > 0) stack.push_back(t.name);
            for (int k = 0; k < -t.busdepth && !stack.empty(); ++k) stack.pop_back();
        }
        return v;
    }

    // Whether the account names a group of the track's flags not written (a line of the project's,
    // by the group's number).
    bool group_not_written(const Track& t) const {
        std::istringstream in(t.group_flags);
        std::set<int> groups;
        for (long long v; in >> v;)
            for (int g = 0; g < 32; ++g)
                if ((v >> g) & 1) groups.insert(g + 1);
        for (int g : groups)
            if (std::any_of(L.not_written.begin(), L.not_written.end(), [&](const std::string& l) {
                    return l.find(cfmt("REAPER track group %d: ", g)) != std::string::npos && l.find(" is not written") != std::string::npos;
                }))
                return true;
        return false;
    }

    void routing() {
        const auto pa = parents(a), pb = parents(b);
        for (std::size_t k = 0; k < a.tracks.size(); ++k) {
            const Track& t = a.tracks[k];
            const auto u = std::find_if(b.tracks.begin(), b.tracks.end(), [&](const Track& x) { return x.name == t.name; });
            if (u == b.tracks.end()) continue;
            const std::size_t ub = static_cast<std::size_t>(u - b.tracks.begin());
            // A track whose master send is off plays nothing into its folder, in it or not; nor does a
            // MIDI track of no instrument into a folder of none.
            auto instrument = [](const Track* x) {
                return x && std::any_of(x->fx.begin(), x->fx.end(), [](const std::string& f) { return f.find("VSTi") == 0; });
            };
            const Track* folder = nullptr;
            for (const auto& x : a.tracks)
                if (x.name == pa[k]) folder = &x;
            const bool midi_alone = !t.items.empty() && std::all_of(t.items.begin(), t.items.end(), [](const Item& i) { return i.midi; }) &&
                                    !instrument(&t) && !instrument(folder);
            // Nor can a track stand in a folder the account lists as not made.
            if (pa[k] != pb[ub] && t.mainsend && !midi_alone &&
                (strict || !(named(L, t.name, {"folder"}) || named(L, pa[k], {"child track"}) || (folder && not_made(*folder)))))
                fail("routing", cfmt("track '%s' stands in folder '%s', back in '%s'", t.name.c_str(), pa[k].c_str(), pb[ub].c_str()));
            const bool video_only = !t.items.empty() && std::all_of(t.items.begin(), t.items.end(), [](const Item& i) { return i.video; });
            const int mainsend = u->mainsend || feeds_master_fader(*u, pa[k]);
            if (t.mainsend != mainsend && !balance_built(t) && !video_only && (strict || !named(L, t.name, {"output", "master send"})))
                fail("routing", cfmt("track '%s': master send %d comes back %d", t.name.c_str(), t.mainsend, mainsend));
            // The session writes no hardware output: each track's is named.
            if (t.hwouts != 0 && !named(L, t.name, {": a hardware output to "}))
                fail("routing", cfmt("track '%s': its %d hardware output(s) are not named", t.name.c_str(), t.hwouts));
            if (!t.group_flags.empty() && u->group_flags.empty() && (strict || !(named(L, t.name, {"group"}) || group_not_written(t))))
                fail("routing", "track '" + t.name + "': its group does not come back");
            for (const auto& r : t.recvs) {
                const std::string src = r.src >= 0 && r.src < static_cast<int>(a.tracks.size()) ? a.tracks[static_cast<std::size_t>(r.src)].name : "";
                // A balance built of two aux tracks sends from both.
                const Track* from = r.src >= 0 && r.src < static_cast<int>(a.tracks.size()) ? &a.tracks[static_cast<std::size_t>(r.src)] : nullptr;
                const bool built = from && balance_built(*from);
                const bool back = std::any_of(u->recvs.begin(), u->recvs.end(), [&](const Recv& x) {
                    if (x.src < 0 || x.src >= static_cast<int>(b.tracks.size())) return false;
                    const std::string& name = b.tracks[static_cast<std::size_t>(x.src)].name;
                    return (name == src || (built && (name == after(src, " (L)") || name == after(src, " (R)")))) &&
                           same_receive(r, x, built, !strict, from, &b.tracks[static_cast<std::size_t>(x.src)]);
                });
                // A receive from a wide track comes back from both its returns, before or after their
                // faders as it was taken: they play the channels it takes (a panned one centred).
                auto from_return = [&](const std::string& tail) {
                    return std::any_of(u->recvs.begin(), u->recvs.end(), [&](const Recv& x) {
                        return x.src >= 0 && x.src < static_cast<int>(b.tracks.size()) &&
                               b.tracks[static_cast<std::size_t>(x.src)].name == after(src, tail) && (r.mode == 0) == (x.mode == 0);
                    });
                };
                if (!strict && from && returns_built(*from) && !(from_return(" (1)") && from_return(" (2)")))
                    fail("routing", cfmt("track '%s': its %sreceive from the wide track '%s' does not come back from its two returns",
                                         t.name.c_str(), r.mode == 0 ? "" : "pre-fader ", src.c_str()));
                // REAPER takes a post-fader receive after the track's balance, which the session plays
                // in the build's aux tracks: a send from the track itself plays both sides ahead of it.
                const bool ahead = built && r.mode == 0 && std::any_of(u->recvs.begin(), u->recvs.end(), [&](const Recv& x) {
                    return x.mode == 0 && x.src >= 0 && x.src < static_cast<int>(b.tracks.size()) &&
                           b.tracks[static_cast<std::size_t>(x.src)].name == src;
                });
                // Where the sides move, the account names such a send.
                if (ahead && (strict || !named(L, src, {"(a send that follows automated pan was not taught)"})))
                    fail("routing", cfmt("track '%s': its receive from '%s' comes back from that track itself, ahead of the "
                                         "balance its build plays",
                                         t.name.c_str(), src.c_str()));
                if (!back && (strict || !named(L, t.name, {"receive"})))
                    fail("routing", cfmt("track '%s': its %s%sreceive from '%s' at %.2f dB, pan %g, does not come back", t.name.c_str(),
                                         r.mode == 0 ? "" : "pre-fader ", r.mute ? "muted " : "", src.c_str(), db(r.vol), r.pan) +
                                        (u->recvs.empty() ? "" : cfmt(" (the first back at %.2f dB, pan %g%s)", db(u->recvs[0].vol), u->recvs[0].pan,
                                                                      u->recvs[0].midi ? ", MIDI on" : "")));
            }
        }
    }

    // A receive comes back taken where it was, before or after the fader, muted as it was and, where
    // it plays, at its level and pan: a muted receive's level is not heard. A balance built of two
    // aux tracks pans in them.
    // Under a level envelope the level is compared as played, at the envelopes' points and just after;
    // the mute as played too: REAPER mutes a receive by its button or its mute envelope, and with the
    // track it takes from (before the fader as after it).
    // midi: the receive comes back carrying audio alone, its MIDI off, as the session's send does
    // (between read-backs the field plays no part: the tracks the converters make play audio).
    bool same_receive(const Recv& r, const Recv& x, bool built, bool midi, const Track* from, const Track* back_from) const {
        if ((r.mode == 0) != (x.mode == 0) || (midi && x.midi)) return false;
        auto track_muted = [&](const Track* t, double at) { return t && (t->mute != 0 || mutes_at(t->muteenv, at)); };
        auto silent = [&](const Recv& v, const Track* t, double at) { return v.mute != 0 || mutes_at(v.muteenv, at) || track_muted(t, at); };
        std::vector<double> times{0, 3, 10};
        for (const auto* env : {&r.env, &x.env, &r.muteenv, &x.muteenv})
            for (const auto& p : *env) times.insert(times.end(), {p.t, p.t + 0.01});
        for (const Track* t : {from, back_from})
            if (t)
                for (const auto& p : t->muteenv) times.insert(times.end(), {p.t, p.t + 0.01});
        for (double at : times) {
            const bool off = silent(r, from, at);
            if (off != silent(x, back_from, at)) return false;
            if (off) continue;
            if (std::fabs(db(x.vol * env_at(x.env, at)) - db(r.vol * env_at(r.env, at))) > 0.1) return false;
        }
        if (r.mute) return true;
        return built || std::fabs(x.pan - r.pan) <= 0.005;
    }

    // What a track's output plays at through its folders and the receives that take from it,
    // beside its own fader: over every route to the master, the receives' levels times the
    // faders and centre laws of the tracks passed. None where that is not modelled here: a track
    // on a route panned, automated or not at a centre of its pan mode, a receive panned or
    // before the fader.
    static std::optional<double> reach(const Project& p, std::size_t k, const std::vector<int>& parent, int depth = 0) {
        if (depth > 16) return std::nullopt;
        const Track& t = p.tracks[k];
        double sum = 0;
        auto through = [&](std::size_t u) -> std::optional<double> {
            const Track& x = p.tracks[u];
            // A Pro Tools master fader read back as a track stands for the master, compared on its own.
            if (x.name.ends_with("(Pro Tools master fader)")) return 1.0;
            if (x.mute) return 0.0;
            if (!x.volenv.empty() || !x.panenv.empty() || !x.muteenv.empty()) return std::nullopt;
            const double centre = x.panmode == 6 ? (x.knob_l == -1 && x.knob_r == 1 ? 1.0 : 0.0)
                                  : (x.panmode == 3 || x.panmode < 0) && x.pan == 0 ? (law_of(p, x) > 0 ? law_of(p, x) : 1.0)
                                                                                    : 0.0;
            if (centre <= 0) return std::nullopt;
            const auto on = reach(p, u, parent, depth + 1);
            if (!on) return std::nullopt;
            return x.vol * centre * *on;
        };
        if (t.mainsend) {
            if (parent[k] < 0) {
                sum += 1;
            } else if (const auto via = through(static_cast<std::size_t>(parent[k]))) {
                sum += *via;
            } else {
                return std::nullopt;
            }
        }
        for (std::size_t u = 0; u < p.tracks.size(); ++u)
            for (const auto& r : p.tracks[u].recvs) {
                if (r.src != static_cast<int>(k) || r.mute || r.dst >= passed(p, u, parent)) continue;
                if (r.mode != 0 || std::fabs(r.pan) > 1e-9 || !r.env.empty()) return std::nullopt;
                const auto via = through(u);
                if (!via) return std::nullopt;
                sum += r.vol * *via;
            }
        return sum;
    }
    // The folder each track plays into, by place.
    static std::vector<int> parent_places(const Project& p) {
        std::vector<int> v, stack;
        for (std::size_t k = 0; k < p.tracks.size(); ++k) {
            const Track& t = p.tracks[k];
            v.push_back(stack.empty() ? -1 : stack.back());
            if (t.busdepth > 0) stack.push_back(static_cast<int>(k));
            for (int d = 0; d < -t.busdepth && !stack.empty(); ++d) stack.pop_back();
        }
        return v;
    }

    // The tracks a track's output passes on its routes to the master, by name: its folders and the
    // tracks that receive from it, and theirs; a build's or a wide track's own aux tracks and a
    // Pro Tools master fader left out, as parts of the track or of the master; the aux track that
    // takes a track's receives beside its items ("X Aux") is that track.
    // The tracks whose output reaches the master at all: through its main send, its folders' or
    // a track that receives from it (a fixed point over the tracks).
    // How many of a track's first channels reach the master: its parent sends carry them to a
    // stereo master, through each folder to its count; a receive past them is heard nowhere.
    static int passed(const Project& p, std::size_t k, const std::vector<int>& parent) {
        int n = 2;
        for (int u = static_cast<int>(k); u >= 0; u = parent[static_cast<std::size_t>(u)]) {
            const Track& t = p.tracks[static_cast<std::size_t>(u)];
            n = std::min({n, t.nchan, t.mainsend_nch > 0 ? t.mainsend_nch : t.nchan});
        }
        return n;
    }
    static std::vector<bool> heard(const Project& p, const std::vector<int>& parent) {
        std::vector<bool> on(p.tracks.size(), false);
        for (bool grew = true; grew;) {
            grew = false;
            for (std::size_t k = 0; k < p.tracks.size(); ++k) {
                if (on[k] || p.tracks[k].mute) continue;
                bool h = p.tracks[k].mainsend && (parent[k] < 0 || on[static_cast<std::size_t>(parent[k])]);
                for (std::size_t u = 0; u < p.tracks.size() && !h; ++u)
                    for (const auto& r : p.tracks[u].recvs)
                        h = h || (r.src == static_cast<int>(k) && !r.mute && on[u] && r.dst < passed(p, u, parent));
                if (h) on[k] = grew = true;
            }
        }
        return on;
    }
    // The tracks a track's output passes on its routes to the master, by name: its folders and the
    // tracks that receive from it, and theirs, of those heard; a build's or a wide track's own aux
    // tracks and a Pro Tools master fader left out, as parts of the track or of the master; the aux
    // track that takes a track's receives beside its items ("X Aux") is that track.
    // A muted track plays through nothing: by its button, or a mute envelope holding it muted throughout.
    static bool held_muted(const Track& t) {
        return t.mute || (!t.muteenv.empty() && std::all_of(t.muteenv.begin(), t.muteenv.end(), [](const Point& x) { return x.v < 0.25; }));
    }
    static std::set<std::string> route_names(const Project& p, std::size_t k, const std::vector<int>& parent) {
        const auto on = heard(p, parent);
        const std::string& own = p.tracks[k].name;
        // Named as the session writer names them, the track's name cut to leave room for the tail.
        auto part = [&](const std::string& n) {
            return n.ends_with("(Pro Tools master fader)") || n == after(own, " (L)") || n == after(own, " (R)") ||
                   n == after(own, " (1)") || n == after(own, " (2)");
        };
        auto name_of = [&](std::size_t u) {
            const std::string& name = p.tracks[u].name;
            if (name.ends_with(" Aux"))
                for (const auto& x : p.tracks)
                    if (&x != &p.tracks[u] && after(x.name, " Aux") == name) return x.name;
            return name;
        };
        std::set<std::string> out;
        std::vector<bool> seen(p.tracks.size(), false);
        std::vector<std::size_t> todo{k};
        seen[k] = true;
        while (!todo.empty()) {
            const std::size_t x = todo.back();
            todo.pop_back();
            // A part carries the track's own mute (a wide track's returns are muted for it).
            auto via = [&](std::size_t u) {
                const std::string n = name_of(u);
                if ((!on[u] && !part(n)) || seen[u]) return;
                seen[u] = true;
                todo.push_back(u);
                if (!part(n)) out.insert(n);
            };
            if (p.tracks[x].mainsend && parent[x] >= 0) via(static_cast<std::size_t>(parent[x]));
            for (std::size_t u = 0; u < p.tracks.size(); ++u)
                for (const auto& r : p.tracks[u].recvs)
                    // A muted receive carries nothing, nor one on channels that reach no output.
                    if (r.src == static_cast<int>(x) && !r.mute && r.dst < passed(p, u, parent)) via(u);
        }
        return out;
    }

    // Each track that sounds plays through its folders and sends as it did: a centred track's
    // routes compared, where both projects' are modelled, and every track's the tracks they pass.
    void reaches() {
        const auto ua = parent_places(a), ub = parent_places(b);
        for (std::size_t k = 0; k < a.tracks.size(); ++k) {
            const Track& t = a.tracks[k];
            const bool instrument = std::any_of(t.fx.begin(), t.fx.end(), [](const std::string& f) { return f.find("VSTi") == 0; });
            const bool sounds = std::any_of(t.items.begin(), t.items.end(), [](const Item& i) { return !i.midi && !i.video; });
            if (!sounds && !instrument) continue;
            const auto u = std::find_if(b.tracks.begin(), b.tracks.end(), [&](const Track& x) { return x.name == t.name; });
            if (u == b.tracks.end()) continue;
            const auto ku = static_cast<std::size_t>(u - b.tracks.begin());
            // What a muted track plays through is not heard; its mute is compared with the mix.
            if (held_muted(t) || held_muted(*u)) continue;
            const bool modelled = t.pan == 0 && t.panenv.empty() && t.panmode != 6 && !balance_built(t) && !returns_built(t) &&
                                  u->pan == 0 && u->panenv.empty();
            const auto ra = modelled ? reach(a, k, ua) : std::nullopt, rb = modelled ? reach(b, ku, ub) : std::nullopt;
            const auto na = route_names(a, k, ua), nb = route_names(b, ku, ub);
            std::string detail;
            const bool level_differs = ra && rb && std::fabs(db(*ra) - db(*rb)) > 0.1;
            if (level_differs)
                detail = cfmt("track '%s': through its folders and sends it plays at %.2f dB, back at %.2f dB", t.name.c_str(),
                              db(*ra), db(*rb));
            else if (na != nb)
                detail = "track '" + t.name + "': it plays through " + (na.empty() ? "nothing" : common::join({na.begin(), na.end()}, ", ")) +
                         ", back through " + (nb.empty() ? "nothing" : common::join({nb.begin(), nb.end()}, ", "));
            if (detail.empty()) continue;
            // Named with the level it plays at: the track keeps an output of its own, or its folder
            // is not made; or its master send is off and it keeps its output for a receive not written.
            bool excused = !strict && named(L, t.name, {"dB louder than in the project", "plays outside its folders at the level",
                                                        "SOUNDS, where its folders silence it", "master send OFF, and ", "SILENT"});
            // Or it keeps its main output outside its folders, at the level it plays at through them.
            excused = excused || (!strict && !level_differs && named(L, t.name, {"KEEPS its main output"}));
            // Or a folder it plays through does, or keeps its main output at the level it plays at.
            for (int f = ua[k]; !strict && !excused && f >= 0; f = ua[static_cast<std::size_t>(f)]) {
                const std::string& folder = a.tracks[static_cast<std::size_t>(f)].name;
                excused = named(L, folder, {"dB louder than in the project", "SOUNDS, where its folders silence it"}) ||
                          (!level_differs && named(L, folder, {"plays outside its folders at the level"}));
            }
            // Or a track that receives from it is not made, or names that receive not written, and so.
            const std::string from = "': receive from track " + std::to_string(k + 1) + ": ";
            for (const auto& x : a.tracks) {
                if (strict || excused || std::none_of(x.recvs.begin(), x.recvs.end(), [&](const Recv& r) { return r.src == static_cast<int>(k); }))
                    continue;
                excused = not_made(x) || std::any_of(L.not_written.begin(), L.not_written.end(), [&](const std::string& l) {
                              return l.find("'" + x.name + from) != std::string::npos && l.ends_with("not written");
                          });
            }
            // Or a folder it plays through is not made, or a receive from one is named not written,
            // and back it plays at its level through the rest of its routes.
            if (!strict && !excused && level_differs) {
                Project kept = a;
                bool lost = false;
                // A folder on its way that keeps its main output plays outside the folders above it,
                // through their faders alone: what leaves those folders by their sends carries none of it.
                bool outside = false;
                for (int f = ua[k]; f >= 0; f = ua[static_cast<std::size_t>(f)]) {
                    const Track& folder = a.tracks[static_cast<std::size_t>(f)];
                    const std::string from_folder = "': receive from track " + std::to_string(f + 1) + ": ";
                    for (auto& x : kept.tracks)
                        lost = std::erase_if(x.recvs, [&](const Recv& r) {
                                   return r.src == f && (outside || not_made(folder) || not_made(x) ||
                                                         std::any_of(L.not_written.begin(), L.not_written.end(), [&](const std::string& l) {
                                                             return l.find("'" + x.name + from_folder) != std::string::npos &&
                                                                    l.ends_with("not written");
                                                         }));
                               }) > 0 ||
                               lost;
                    outside = outside || named(L, folder.name, {"plays outside its folders at the level"});
                }
                const auto rk = lost ? reach(kept, k, ua) : std::nullopt;
                excused = rk && std::fabs(db(*rk) - db(*rb)) <= 0.1;
            }
            if (!excused) fail("routing", detail);
        }
    }

    // A track of no master send whose receives all land on channels that reach no output (a
    // side-chain key) is heard nowhere in the project, and plays nowhere back either.
    void unheard_keys() {
        const auto ua = parent_places(a), ub = parent_places(b);
        const auto ha = heard(a, ua), hb = heard(b, ub);
        for (std::size_t k = 0; k < a.tracks.size(); ++k) {
            const Track& t = a.tracks[k];
            bool key = false;
            for (std::size_t u = 0; u < a.tracks.size(); ++u)
                for (const auto& r : a.tracks[u].recvs) key = key || (r.src == static_cast<int>(k) && r.dst >= passed(a, u, ua));
            if (t.mainsend || ha[k] || !key) continue;
            const auto u = std::find_if(b.tracks.begin(), b.tracks.end(), [&](const Track& x) { return x.name == t.name; });
            if (u != b.tracks.end() && hb[static_cast<std::size_t>(u - b.tracks.begin())])
                fail("routing", "track '" + t.name + "': a key heard nowhere in the project (its receives land on channels no output "
                                "plays) is heard back");
        }
    }

    // How much louder the account says a track that keeps its main output plays than through its
    // folders: on its own line, else on its nearest folder's; none where neither says a level. A
    // folder's line does not speak for a track that sends nothing into it (its master send off).
    std::optional<double> said_louder(std::size_t k, const std::vector<int>& parent) const {
        for (int u = static_cast<int>(k); u >= 0;
             u = a.tracks[static_cast<std::size_t>(u)].mainsend ? parent[static_cast<std::size_t>(u)] : -1) {
            const std::string quoted = "'" + a.tracks[static_cast<std::size_t>(u)].name + "'";
            for (const auto& l : L.not_written) {
                const auto at = l.find(quoted);
                if (at == std::string::npos) continue;
                if (l.find("(their faders and pan law come to +0.00 dB", at) != std::string::npos) return 0.0;
                const auto end = l.find(" dB louder than in the project", at);
                if (end == std::string::npos) continue;
                const auto from = l.rfind(" plays ", end);
                if (from != std::string::npos && from > at) return std::atof(l.c_str() + from + 7);
            }
        }
        return std::nullopt;
    }
    // A track the project hears through its folders alone, none of them nor it taken by a receive,
    // plays in the session as much louder as the account says, where both levels are modelled.
    void said_levels() {
        if (strict) return;
        const auto ua = parent_places(a), ub = parent_places(b);
        for (std::size_t k = 0; k < a.tracks.size(); ++k) {
            const Track& t = a.tracks[k];
            if (ua[k] < 0 || held_muted(t) || std::none_of(t.items.begin(), t.items.end(), [](const Item& i) { return !i.midi && !i.video; }))
                continue;
            const auto u = std::find_if(b.tracks.begin(), b.tracks.end(), [&](const Track& x) { return x.name == t.name; });
            if (u == b.tracks.end() || held_muted(*u) || t.pan != 0 || t.panmode == 6 || u->pan != 0) continue;
            bool received = false;
            for (int f = static_cast<int>(k); f >= 0; f = ua[static_cast<std::size_t>(f)])
                for (const auto& x : a.tracks)
                    for (const auto& r : x.recvs) received = received || r.src == f;
            const auto said = received ? std::nullopt : said_louder(k, ua);
            if (!said) continue;
            const auto ra = reach(a, k, ua), rb = reach(b, static_cast<std::size_t>(u - b.tracks.begin()), ub);
            if (ra && *ra <= 1e-9) {
                fail("routing", cfmt("track '%s': the account says it plays %+.2f dB louder than through its folders, which silence it",
                                     t.name.c_str(), *said));
                continue;
            }
            if (!ra || !rb || *rb <= 1e-9) continue;
            const double louder = db(*rb) - db(*ra);
            if (std::fabs(louder - *said) > 0.1)
                fail("routing", cfmt("track '%s': the account says it plays %+.2f dB louder than through its folders, it plays %+.2f dB louder",
                                     t.name.c_str(), *said, louder));
        }
    }

    // A folder's child is heard once: where the session plays it into its folder's track by a
    // receive, it has no main output beside it, which would play it (and its children) twice.
    void heard_once() {
        const auto pa = parents(a), pb = parents(b);
        for (std::size_t k = 0; k < a.tracks.size(); ++k) {
            const Track& t = a.tracks[k];
            if (pa[k].empty() || !t.mainsend || held_muted(t)) continue;
            const auto u = std::find_if(b.tracks.begin(), b.tracks.end(), [&](const Track& x) { return x.name == t.name; });
            if (u == b.tracks.end() || !u->mainsend) continue;
            const int ku = static_cast<int>(u - b.tracks.begin());
            for (const auto& x : b.tracks)
                if ((x.name == pa[k] || x.name == after(pa[k], " Aux")) &&
                    std::any_of(x.recvs.begin(), x.recvs.end(), [&](const Recv& r) { return r.src == ku && r.mode == 0 && !r.mute; }))
                    fail("routing", cfmt("track '%s': heard twice, by its main output (into '%s') and by a receive of its folder's track '%s'",
                                         t.name.c_str(), pb[static_cast<std::size_t>(ku)].empty() ? "the master" : pb[static_cast<std::size_t>(ku)].c_str(),
                                         x.name.c_str()));
        }
    }

    void markers() {
        // A session of no track holds no memory location: the account names the markers and
        // regions (counted together) NOT written.
        if (!strict && named(L, "", {"marker(s) are NOT written: the session holds no track"})) return;
        for (const auto& m : a.markers) {
            const auto k = std::find_if(b.markers.begin(), b.markers.end(), [&](const Marker& x) {
                return x.region == m.region && x.name == m.name && std::llabs(samples(x.pos, rate()) - samples(m.pos, rate())) <= 1 &&
                       (!m.region || std::llabs(samples(x.end, rate()) - samples(m.end, rate())) <= 1);
            });
            const std::string what = cfmt("%s '%s' at %lld", m.region ? "region" : "marker", m.name.c_str(), samples(m.pos, rate()));
            if (k == b.markers.end()) fail("markers", what + " does not come back");
            else if ((k->colour != 0) != (m.colour != 0)) fail("markers", what + cfmt(": colour %lld comes back %lld", m.colour, k->colour));
        }
        if (strict && a.markers.size() != b.markers.size())
            fail("markers", cfmt("%zu marker(s) and region(s) come back as %zu", a.markers.size(), b.markers.size()));
    }

    static std::vector<Tempo> map_of(const Project& p) {
        std::vector<Tempo> m{{0, p.bpm, p.num, p.den}};
        for (const auto& t : p.tempo) {
            if (t.t <= 1e-9) {
                m[0].bpm = t.bpm;
                if (t.num) m[0].num = t.num, m[0].den = t.den;
            } else {
                Tempo x = t;
                if (!x.num) x.num = m.back().num, x.den = m.back().den;
                m.push_back(x);
            }
        }
        return m;
    }
    static const Tempo& at(const std::vector<Tempo>& m, double t) {
        std::size_t k = 0;
        while (k + 1 < m.size() && m[k + 1].t <= t + 1e-7) ++k;
        return m[k];
    }

    void tempo() {
        if (has_ramps(a) || has_ramps(b)) {
            glides();
            if (strict) same_points();
            return;
        }
        const auto ma = map_of(a), mb = map_of(b);
        std::vector<double> times;
        for (const auto& t : ma) times.push_back(t.t);
        for (const auto& t : mb) times.push_back(t.t);
        for (double t : times) {
            const Tempo &x = at(ma, t), &y = at(mb, t);
            if (std::fabs(x.bpm - y.bpm) > 1e-4 || x.num != y.num || x.den != y.den) {
                fail("tempo", cfmt("at %.6f s the tempo is %g BPM in %d/%d, back %g BPM in %d/%d", t, x.bpm, x.num, x.den, y.bpm,
                                   y.num, y.den));
                break;
            }
        }
    }

    // At a fixed point a map that glides comes back point for point: each at its time within half a
    // sample, of its tempo, shape and meter. Where both sessions were written from harlune's projects
    // (whose tempos are of six decimals both times), each at its time as written: the sessions hold
    // the same ticks and tempos, from which the times are read again, so a glide whose end moves by a
    // part of a tick each time round is no fixed point.
    static constexpr double SAME_TIME = 1e-9;
    void same_points() {
        if (!out.empty() && out.back().invariant == "tempo") return;
        auto text = [](const Tempo& x) { return cfmt("%.10f %.6f %d %d/%d", x.t, x.bpm, x.shape, x.num, x.den); };
        for (std::size_t k = 0; k < std::max(a.tempo.size(), b.tempo.size()); ++k) {
            if (k >= a.tempo.size() || k >= b.tempo.size()) {
                fail("tempo", cfmt("the tempo map's %zu point(s) come back as %zu", a.tempo.size(), b.tempo.size()));
                return;
            }
            const Tempo &x = a.tempo[k], &y = b.tempo[k];
            if (std::fabs(x.t - y.t) > (of_read_backs ? SAME_TIME : 0.5 / rate()) || std::fabs(x.bpm - y.bpm) > 1e-4 || x.shape != y.shape || x.num != y.num ||
                x.den != y.den) {
                fail("tempo", cfmt("the tempo map's point %zu of %zu, ", k + 1, a.tempo.size()) + text(x) + ", comes back as " + text(y) +
                                  cfmt(" (of %zu)", b.tempo.size()));
                return;
            }
        }
    }

    // Whether a map glides across the time: inside a glide, or at a point between two.
    static bool gliding(const Project& p, double t) {
        auto glide = [&](std::size_t k) { return k + 1 < p.tempo.size() && p.tempo[k].shape == 0 && p.tempo[k].bpm != p.tempo[k + 1].bpm; };
        for (std::size_t k = 0; k + 1 < p.tempo.size(); ++k)
            if (glide(k) && p.tempo[k].t < t + 1e-9 && t < p.tempo[k + 1].t + 1e-9 &&
                ((p.tempo[k].t < t - 1e-9 && t < p.tempo[k + 1].t - 1e-9) || (k > 0 && glide(k - 1)) || glide(k + 1)))
                return true;
        return false;
    }
    // A map that glides: each beat where the other map plays it, within a sample wherever neither
    // glides (past a glide nothing moves), and within 0.005 of a quarter note inside a glide (Pro
    // Tools' steps stand for it, and a glide read back from them is solved to their beats); and the
    // meters.
    void glides() {
        std::vector<double> times;
        double tail = 0;
        for (const Project* p : {&a, &b})
            for (const auto& t : p->tempo)
                if (t.t >= 0) times.push_back(t.t), tail = std::max(tail, t.t);
        for (double t = 0.25; t < tail + 4; t += 0.5) times.push_back(t);
        for (double t : times) {
            const double qa = quarters_at(a, t), qb = quarters_at(b, t);
            const double bpm = at(map_of(a), t).bpm;
            const bool inside = gliding(a, t) || gliding(b, t);
            if (inside ? std::fabs(qa - qb) > 0.005 : std::fabs(qa - qb) * 60 / bpm > 1.5 / rate()) {
                fail("tempo", cfmt("at %.6f s the tempo map has played %.6f quarter notes, back %.6f", t, qa, qb));
                return;
            }
        }
        const auto ma = map_of(a), mb = map_of(b);
        // Just after each change, where the two maps' times of it may differ by a part of a sample.
        for (const auto* m : {&ma, &mb})
            for (const auto& x : *m) {
                const Tempo &y = at(ma, x.t + 0.5 / rate()), &z = at(mb, x.t + 0.5 / rate());
                if (y.num != z.num || y.den != z.den) {
                    fail("tempo", cfmt("at %.6f s the meter is %d/%d, back %d/%d", x.t, y.num, y.den, z.num, z.den));
                    return;
                }
            }
    }

    void project() {
        const double master = b.master_vol * (master_fader() ? master_fader()->vol : 1.0);
        if (std::fabs(db(a.master_vol) - db(master)) > 0.1 && (strict || !named(L, "", {"master"})))
            fail("mix", cfmt("the master at %.2f dB comes back %.2f dB", db(a.master_vol), db(master)));
        std::vector<std::string> f1, f2;
        for (const auto& f : a.master_fx) f1.push_back(plugin_key(f));
        for (const auto& f : b.master_fx) f2.push_back(plugin_key(f));
        if (!same_chain(f1, f2) && (strict || !named(L, "", {"master"}))) {
            if (!strict) f1 = distinct(f1), f2 = distinct(f2);
            fail("mix", "the master's plug-ins " + common::join(f1, ", ") + " come back as " + common::join(f2, ", "));
        } else if (strict && a.master_fx_heads != b.master_fx_heads) {
            fail("plug-ins", "the master's plug-ins " + common::join(a.master_fx_heads, ", ") + " come back as " +
                                 common::join(b.master_fx_heads, ", "));
        }
        if (!a.notes.empty() && a.notes != b.notes && (strict || (!named(L, "", {"notes"}) && !notes_named)))
            fail("notes", "the project notes do not come back");
    }

    void tracks() {
        for (const auto& t : a.tracks) {
            const auto u = std::find_if(b.tracks.begin(), b.tracks.end(), [&](const Track& x) { return x.name == t.name; });
            const bool video_only = !t.items.empty() && std::all_of(t.items.begin(), t.items.end(), [](const Item& i) { return i.video; });
            if (u == b.tracks.end()) {
                if (!video_only && (strict || !named(L, t.name, {})))
                    fail("tracks", "track '" + t.name + "' does not come back");
            } else if (!video_only) {
                mix(t, *u);
                if (!strict) receives_aux_view(t);
            }
            items(t);
        }
        if (strict) {
            std::vector<std::string> na, nb;
            for (const auto& t : a.tracks) na.push_back(t.name);
            for (const auto& t : b.tracks) nb.push_back(t.name);
            // The tracks the account moves are compared by name, the others by place.
            std::vector<const Track*> sa, sb;
            for (const auto& t : a.tracks)
                if (!moved.contains(t.name)) sa.push_back(&t);
            for (const auto& t : b.tracks)
                if (!moved.contains(t.name)) sb.push_back(&t);
            auto names = [](const std::vector<const Track*>& v) {
                std::vector<std::string> n;
                for (const Track* t : v) n.push_back(t->name);
                return n;
            };
            std::multiset<std::string> ma(na.begin(), na.end()), mb(nb.begin(), nb.end());
            if (na != nb && (ma != mb || names(sa) != names(sb)))
                fail("tracks", "the tracks " + common::join(na, ", ") + " come back as " + common::join(nb, ", "));
            for (std::size_t k = 0; k < std::min(sa.size(), sb.size()); ++k)
                if (sa[k]->items.size() != sb[k]->items.size())
                    fail("items", cfmt("track '%s': %zu item(s) come back as %zu", sa[k]->name.c_str(), sa[k]->items.size(),
                                       sb[k]->items.size()));
            for (const auto& t : a.tracks)
                if (moved.contains(t.name))
                    for (const auto& u : b.tracks)
                        if (u.name == t.name && u.items.size() != t.items.size())
                            fail("items", cfmt("track '%s': %zu item(s) come back as %zu", t.name.c_str(), t.items.size(), u.items.size()));
        }
    }

    // The account's WRITTEN line against what the session holds as read back.
    void counts(const Accounts& said) {
        const auto at = said.sorvant.find("\nWRITTEN: ");
        if (at == std::string::npos) {
            fail("counts", "the account has no WRITTEN line");
            return;
        }
        long long tracks = -1, clips = -1, files = -1;
        std::sscanf(said.sorvant.c_str() + at + 10, "%lld track(s), %lld clip(s) of %lld audio file(s)", &tracks, &clips, &files);
        // The wide tracks' clips and files, counted after the rest on the same line.
        const std::string line = said.sorvant.substr(at + 1, said.sorvant.find('\n', at + 1) - at - 1);
        if (const auto w = line.find(" WIDE track(s) of "); w != std::string::npos) {
            long long wide_clips = 0, wide_files = 0;
            if (std::sscanf(line.c_str() + w, " WIDE track(s) of %lld clip(s) each a channel, of %lld file(s)", &wide_clips,
                            &wide_files) == 2)
                clips += wide_clips, files += wide_files;
        }
        long long got_clips = 0;
        std::set<std::string> got_files;
        for (const auto& t : b.tracks)
            for (const auto& i : t.items) {
                if (i.midi || i.video) continue;
                // The files of the clips counted: those on other takes' playlists are not played.
                if (plays(t, i)) ++got_clips, got_files.insert(i.file);
            }
        // A master fader harlune carries onto REAPER's master is a track of the session.
        // The empty soloed track harlune adds where every soloed track was muted is none of the session's.
        std::size_t held = b.tracks.size();
        for (const auto& t : b.tracks)
            if (t.name == "Pro Tools solo (the soloed tracks were muted)" && t.items.empty()) --held;
        for (auto at = said.harlune.find("\" carried onto the REAPER master"); at != std::string::npos;
             at = said.harlune.find("\" carried onto the REAPER master", at + 1))
            ++held;
        if (tracks != static_cast<long long>(held))
            fail("counts", cfmt("WRITTEN says %lld track(s), the session holds %zu", tracks, held));
        if (clips != got_clips) fail("counts", cfmt("WRITTEN says %lld clip(s), the session plays %lld", clips, got_clips));
        if (files != static_cast<long long>(got_files.size()))
            fail("counts", cfmt("WRITTEN says %lld audio file(s), the session plays %zu", files, got_files.size()));
    }
};

}  // namespace

// sorvant writes each tab of a name as a space and says so: a track or marker of such a name is
// looked for under the name written, and the account's lines, which quote the name as the
// project has it (a tab as \t), are read with the name written too.
Project as_written(const Project& sent, const std::string& flat) {
    Project p = sent;
    auto spaced = [&](std::string& name) {
        if (name.find('\t') == std::string::npos) return;
        const std::string written = common::replace_all(name, "\t", " ");
        if (flat.find("written as '" + written + "'") != std::string::npos) name = written;
    };
    for (auto& t : p.tracks) spaced(t.name);
    for (auto& m : p.markers) spaced(m.name);
    return p;
}
Lines as_written(Lines L) {
    for (auto& l : L.not_written) l = common::replace_all(l, "\\t", " ");
    return L;
}

std::vector<Failure> compare_round_trip(const Project& project, const Project& back, const Accounts& said) {
    const Project sent = as_written(project, flat_text(said.sorvant));
    Comparer c{sent, back, false, {}, false, "", false, false, {}, {}};
    Lines all = as_written(lines_of(said));
    for (auto& l : all.not_written)
        (l.find(" automation item(s) (POOLEDENVINST): NOT written") != std::string::npos ? c.pooled_lines : c.L).not_written.push_back(std::move(l));
    c.flat = common::replace_all(flat_text(said.sorvant), "\\t", " ");
    c.notes_named = said.harlune.find("have time property NONE") != std::string::npos;
    c.solo_muted = said.harlune.find("were soloed AND muted") != std::string::npos;
    c.leading_named = said.harlune.find("carry their MIDI fader and pan as a CC 7") != std::string::npos;
    c.tracks();
    c.routing();
    c.reaches();
    c.unheard_keys();
    c.said_levels();
    c.heard_once();
    c.automation_items();
    c.markers();
    c.tempo();
    c.project();
    c.counts(said);
    return c.out;
}

std::vector<Failure> compare_fixed_point(const Project& first, const Project& second, const std::set<std::string>& moved,
                                         bool of_read_backs) {
    Comparer c{first, second, true, {}, false, "", false, false, {}, moved, of_read_backs};
    c.tracks();
    c.routing();
    c.reaches();
    c.unheard_keys();
    c.markers();
    c.tempo();
    c.project();
    return c.out;
}

std::set<std::string> moved_tracks(const Accounts& said) {
    const std::string flat = flat_text(said.sorvant);
    std::set<std::string> out;
    // The name between a lead and the first tail after it, each place it stands.
    auto each = [&](const std::string& lead, const std::string& tail, auto&& take) {
        for (auto at = flat.find(lead); at != std::string::npos; at = flat.find(lead, at + 1)) {
            const auto from = at + lead.size();
            if (const auto end = flat.find(tail, from); end != std::string::npos) take(flat.substr(from, end - from));
        }
    };
    each("is written on a VIDEO track, the session's last track, named after this track ('", "', or '",
         [&](const std::string& name) { out.insert(name); });
    // The movie on several tracks: every video track the session writer adds stands with it.
    if (!out.empty()) each("addvideo: video track '", "': ", [&](const std::string& name) { out.insert(name); });
    // A wide track's returns stand after it.
    each("the wide track '", "' stands after the last mono or stereo track in the session, not at its place in the project",
         [&](const std::string& name) { out.insert({name, after(name, " (1)"), after(name, " (2)")}); });
    return out;
}

Project as_carried(const Project& first, const Accounts& said, const Accounts& before) {
    const std::string lost = ": take envelope VOLENV (NOT written on a take played at another speed)";
    // Whether an account names the take envelope of the track's item not written.
    auto names = [&](const Accounts& a, const std::string& track, const std::string& item) {
        std::istringstream in(a.sorvant);
        for (std::string line; std::getline(in, line);)
            if (line.find(lost) != std::string::npos && line.find(" '" + track + "',") != std::string::npos &&
                line.find(", item '" + item + "' at ") != std::string::npos)
                return true;
        return false;
    };
    Project p = first;
    for (auto& t : p.tracks)
        for (auto& i : t.items)
            if (!i.env.empty() && names(said, t.name, i.name) && names(before, t.name, i.name)) i.env.clear();
    return p;
}

bool stereo_legs(const Project& p) {
    for (const auto& t : p.tracks)
        for (const auto& i : t.items)
            for (const auto& j : t.items)
                if (i.file == j.file && i.pan == -1 && j.pan == 1 && std::fabs(i.pos - j.pos) < 1e-9) return true;
    return false;
}

namespace {

// Whether a route's failure ("track 'X': it plays through A, B, back through C") loses a folder
// the track plays into: no open cause covers that.
bool folder_lost(const Failure& f, const Project& sent) {
    const std::string plays = "': it plays through ", back = ", back through ";
    const auto p = f.detail.find(plays), b = f.detail.rfind(back);
    if (f.detail.rfind("track '", 0) != 0 || p == std::string::npos || b == std::string::npos || b < p) return false;
    auto names = [](const std::string& list) {
        std::set<std::string> out;
        for (std::size_t at = 0; at <= list.size();) {
            const auto comma = std::min(list.find(", ", at), list.size());
            out.insert(list.substr(at, comma - at));
            at = comma + 2;
        }
        return out;
    };
    const auto before = names(f.detail.substr(p + plays.size(), b - p - plays.size())), after = names(f.detail.substr(b + back.size()));
    const std::string name = f.detail.substr(7, p - 7);
    const auto up = Comparer::parent_places(sent);
    for (std::size_t k = 0; k < sent.tracks.size(); ++k) {
        if (sent.tracks[k].name != name || !sent.tracks[k].mainsend) continue;
        for (int u = up[k]; u >= 0; u = up[static_cast<std::size_t>(u)]) {
            const std::string& folder = sent.tracks[static_cast<std::size_t>(u)].name;
            if (before.contains(folder) && !after.contains(folder)) return true;
            if (!sent.tracks[static_cast<std::size_t>(u)].mainsend) break;
        }
    }
    return false;
}

// The cause of a failure of a stereo track's placed sides, else none. Where its sides move and it
// sends after its fader, the session's track keeps the static place on its knobs for that send
// and the build's aux tracks take it after them in the read-back; where it has a pan law of its
// own, its sides are placed under the project's.
std::string moving_sides_cause(const Failure& f, const Project& sent, const Project& back) {
    std::string name;
    if (f.detail.rfind("track '", 0) == 0 && (f.invariant == "sides" || f.invariant == "mix")) name = f.detail.substr(7, f.detail.find("': ") - 7);
    const std::string from = "its receive from '", itself = "' comes back from that track itself, ahead of the balance its build plays";
    if (f.invariant == "routing" && f.detail.find(itself) != std::string::npos) {
        const auto at = f.detail.find(from) + from.size();
        name = f.detail.substr(at, f.detail.find(itself) - at);
    }
    // A name's tabs are written as spaces.
    auto is = [&](const Track& x) { return common::replace_all(x.name, "\t", " ") == name; };
    const auto t = std::find_if(sent.tracks.begin(), sent.tracks.end(), is);
    const auto u = std::find_if(back.tracks.begin(), back.tracks.end(), is);
    if (name.empty() || t == sent.tracks.end() || (t->panmode != 5 && t->panmode != 6)) return "";
    const bool moving = Comparer::sides_move(*t);
    if (moving && u != back.tracks.end() && u->panmode == 6 && (u->knob_l > -0.995 || u->knob_r < 0.995) &&
        Comparer::sides_taken(back, *u))
        return cause::SIDES_SEND_AFTER_KNOBS;
    if (f.invariant != "sides") return "";
    if (t->law > 0 && std::fabs(t->law - (sent.panlaw > 0 ? sent.panlaw : 1.0)) > 1e-6) return cause::SIDES_OWN_LAW;
    return "";
}

}  // namespace

std::string classify(const Failure& f, const Project& sent, const Project& back, const Accounts& said, bool fixed) {
    auto says = [&](const std::string& s) { return said.sorvant.find(s) != std::string::npos || said.harlune.find(s) != std::string::npos; };
    if (f.invariant == "converts") {
        if (says("no single 0x2637 of one run")) return cause::GAIN_LINE_FADES_REFUSED;
        if (says("the modes are not the ones asked for")) return cause::AUX_MODE_REFUSED;
        if (says("a comment of")) return cause::LONG_COMMENT_REFUSED;
        if (says("(the order taught is audio, aux, master, MIDI)")) return cause::TRACK_ORDER_REFUSED;
        return cause::UNEXPLAINED;
    }
    // A MIDI item read back that ends under a glide: harlune places the clip through the session's
    // steps, and REAPER reads it through the glide written, so its end is a fraction of a tick
    // off and a note cut there moves by a tick once converted again.
    if (fixed && f.invariant == "midi" && f.detail.rfind("track '", 0) == 0) {
        const std::string name = f.detail.substr(7, f.detail.find("'", 7) - 7);
        for (const auto& t : sent.tracks)
            if (t.name == name)
                for (const auto& i : t.items)
                    if (i.midi && in_glide(sent, i.pos + i.len)) return cause::MIDI_END_IN_GLIDE;
    }
    if (f.invariant == "counts")
        return f.detail.find("clip(s)") != std::string::npos && stereo_legs(back) ? cause::STEREO_AS_TWO_ITEMS : cause::ACCOUNT_COUNTS;
    // A leg of a stereo clip harlune read from an alternate playlist as an item of its own.
    auto leg = [](const std::string& d) { return d.find(".L' (") != std::string::npos || d.find(".R' (") != std::string::npos; };
    if (fixed && f.invariant == "gain" && leg(f.detail)) return cause::LANE_STEREO_LEGS;
    if (fixed && f.invariant == "items" && f.detail.find(" item(s) come back as ") != std::string::npos) {
        const std::string name = f.detail.substr(7, f.detail.find("'", 7) - 7);
        for (const auto& t : sent.tracks)
            if (t.name == name && t.freemode == 2)
                for (const auto& i : t.items)
                    if (i.name.size() > 2 && i.name.compare(i.name.size() - 2, 2, ".L") == 0) return cause::LANE_STEREO_LEGS;
    }
    // harlune reads the fade of its first project, written again by sorvant as the nearest Pro
    // Tools fade, as one REAPER's fades miss by more than 0.25 dB (its table takes the larger error
    // of the two rows around the value) and draws it into the gain line.
    if (fixed && f.invariant == "fades" && f.detail.ends_with(" comes back 0 0 curve 0")) return cause::FADE_APPROXIMATED_AGAIN;
    if (f.invariant == "gain") {
        // An item of the track whose volume is its gain line's first level: the line's level
        // played twice (and, converted again, the doubled line). A volume beside a line that
        // starts elsewhere (a drawn fade from silence) is the item's own gain.
        const std::string name = f.detail.substr(7, f.detail.find("'", 7) - 7);
        for (const Project* p : {&back, fixed ? &sent : &back})
            for (const auto& t : p->tracks)
                if (t.name == name)
                    for (const auto& i : t.items)
                        if (!i.env.empty() && std::fabs(i.vol - 1) > 1e-4 && std::fabs(i.env.front().v - i.vol) <= 1e-4 * i.vol)
                            return cause::GAIN_LINE_TWICE;
        return cause::UNEXPLAINED;
    }
    if (f.invariant == "items" || f.invariant == "takes") {
        if (f.detail.find(", pan -1)") != std::string::npos || f.detail.find(", pan 1)") != std::string::npos ||
            f.detail.find(": pan 0 comes back -1") != std::string::npos || f.detail.find(": pan 0 comes back 1") != std::string::npos)
            return cause::STEREO_AS_TWO_ITEMS;
        return cause::UNEXPLAINED;
    }
    const std::string name = f.detail.rfind("track '", 0) == 0 ? f.detail.substr(7, f.detail.find("'", 7) - 7) : "";
    const Track* track = nullptr;
    for (const auto& t : sent.tracks)
        if (t.name == name) track = &t;
    if (f.invariant == "mix" && track && (f.detail.find(": solo ") != std::string::npos || f.detail.find(": colour ") != std::string::npos)) {
        if (track->items.empty() || track->items.front().midi) return cause::SOLO_SAFE_AND_COLOURS;
        return cause::UNEXPLAINED;
    }
    // A receive from a track under a pan envelope, or at another pan than its track's own: REAPER
    // takes it after the track's pan, a Pro Tools send before.
    if (f.invariant == "routing" && f.detail.find("its receive from '") != std::string::npos) {
        const auto from = f.detail.find("its receive from '") + 18;
        const std::string source = f.detail.substr(from, f.detail.find("'", from) - from);
        for (const auto& t : sent.tracks)
            if (t.name == source && !t.panenv.empty()) return cause::RECEIVE_PANNED;
        if (const auto at = f.detail.find("(the first back at"); at != std::string::npos) {
            const double sent_pan = std::atof(f.detail.c_str() + f.detail.find(", pan ") + 6);
            const double back_pan = std::atof(f.detail.c_str() + f.detail.find(", pan ", at) + 6);
            if (std::fabs(sent_pan - back_pan) > 0.005) return cause::RECEIVE_PANNED;
        }
    }
    if (const std::string why = moving_sides_cause(f, sent, back); !why.empty()) return why;
    if (f.invariant == "routing" && (f.detail.find(": through its folders and sends it plays at ") != std::string::npos ||
                                     f.detail.find("': it plays through ") != std::string::npos))
        return folder_lost(f, sent) ? cause::UNEXPLAINED : cause::LEVEL_THROUGH_ROUTES;
    if (f.invariant == "markers") {
        // A colour the session holds (sorvant writes the nearest of Pro Tools' marker colours) not read back.
        const std::string none = " comes back 0";
        if (f.detail.find(": colour ") != std::string::npos && f.detail.size() > none.size() &&
            f.detail.compare(f.detail.size() - none.size(), none.size(), none) == 0)
            return cause::MARKER_COLOUR_DROPPED;
        if (f.detail.find(": colour ") != std::string::npos) return cause::SOLO_SAFE_AND_COLOURS;
        const bool audio = std::any_of(sent.tracks.begin(), sent.tracks.end(), [](const Track& t) {
            return std::any_of(t.items.begin(), t.items.end(),
                               [](const Item& i) { return !i.midi && !i.video && i.file.find(" ch") == std::string::npos; });
        });
        if (!audio) return cause::MARKERS_WITHOUT_AUDIO;
        return cause::UNEXPLAINED;
    }
    return cause::UNEXPLAINED;
}

namespace {

// A volume envelope whose points differ only below -120 dB: the session's fader law plays the
// levels between -120 dB and its bottom, which a lane converted again holds as the bottom.
bool below_lane_floor(const Failure& f, const Project& sent, const Project& back) {
    if (f.detail.find("volume envelope") == std::string::npos || f.detail.rfind("track '", 0) != 0) return false;
    const std::string name = f.detail.substr(7, f.detail.find("'", 7) - 7);
    const Track *a = nullptr, *b = nullptr;
    for (const auto& t : sent.tracks)
        if (t.name == name) a = &t;
    for (const auto& t : back.tracks)
        if (t.name == name) b = &t;
    if (!a || !b) return false;
    auto by_sample = [&](const Track& t) {
        std::map<long long, double> m;
        for (const auto& p : t.volenv) m[samples(p.t, sent.rate)] = p.v;
        return m;
    };
    const auto pa = by_sample(*a), pb = by_sample(*b);
    const double floor = std::pow(10.0, -120.0 / 20.0);
    bool differ = false, below = true;
    for (const auto* m : {&pa, &pb})
        for (const auto& [at, v] : *m) {
            const auto& other = m == &pa ? pb : pa;
            const auto there = other.find(at);
            if (there != other.end() && there->second == v) continue;
            differ = true;
            below = below && v < floor && (there == other.end() || there->second < floor);
        }
    if (!differ || below) return differ;
    // Or, at every sample either lane has a point on, the two play alike with each level under -120 dB
    // taken as -120 dB: a ramp up from the bottom that starts again where it reaches -120 dB.
    auto at = [](const std::map<long long, double>& m, long long x) {
        auto hi = m.lower_bound(x);
        if (hi == m.end()) return std::prev(hi)->second;
        if (hi->first == x || hi == m.begin()) return hi->second;
        const auto lo = std::prev(hi);
        return lo->second + (hi->second - lo->second) * static_cast<double>(x - lo->first) / static_cast<double>(hi->first - lo->first);
    };
    for (const auto* m : {&pa, &pb})
        for (const auto& [x, v] : *m) {
            const double va = std::max(at(pa, x), floor), vb = std::max(at(pb, x), floor);
            if (std::fabs(20.0 * std::log10(va / vb)) > 0.05) return false;
        }
    return true;
}

}  // namespace

std::string classify_second(const Failure& f, const Project& sent, const Project& back, const Accounts& said) {
    if (f.invariant == "automation" && below_lane_floor(f, sent, back)) return cause::LANE_BELOW_FLOOR;
    if (f.invariant == "tracks" || f.invariant == "items") {
        auto held = [](const Project& p, const std::string& n) {
            return std::any_of(p.tracks.begin(), p.tracks.end(), [&](const Track& t) { return t.name == n; });
        };
        auto is_return = [](const std::string& n) {
            return n.size() > 4 && (n.compare(n.size() - 4, 4, " (1)") == 0 || n.compare(n.size() - 4, 4, " (2)") == 0);
        };
        // A track the second session does not make: one that took only from a wide track's returns,
        // whose receives are not carried again.
        bool lost = false, lost_to_midi = false, other_lost = false;
        for (const auto& t : sent.tracks)
            if (!held(back, t.name)) {
                // (Beside them, MIDI tracks, which have no sends.)
                auto source = [&](const Recv& r) -> const Track* {
                    return r.src >= 0 && r.src < static_cast<int>(sent.tracks.size()) ? &sent.tracks[static_cast<std::size_t>(r.src)] : nullptr;
                };
                auto midi_only = [](const Track& x) {
                    return !x.items.empty() && std::all_of(x.items.begin(), x.items.end(), [](const Item& i) { return i.midi; });
                };
                const bool of_returns =
                    std::any_of(t.recvs.begin(), t.recvs.end(), [&](const Recv& r) { return source(r) && is_return(source(r)->name); }) &&
                    std::all_of(t.recvs.begin(), t.recvs.end(),
                                [&](const Recv& r) { return source(r) && (is_return(source(r)->name) || midi_only(*source(r))); });
                const bool of_midi = !t.recvs.empty() && std::all_of(t.recvs.begin(), t.recvs.end(), [&](const Recv& r) {
                    return source(r) && midi_only(*source(r));
                });
                (of_returns ? lost : of_midi ? lost_to_midi : other_lost) = true;
            }
        if (f.invariant == "tracks" && lost && !other_lost) return cause::SECOND_WIDE_RETURNS;
        if (f.invariant == "tracks" && lost_to_midi && !other_lost) return cause::MIDI_TRACK_ROUTED;
    }
    // A soloed track muted by its button and its mute envelope, written muted without the envelope
    // on the second conversion: harlune then writes it muted alone, beside a soloed track of its own.
    if (f.invariant == "mix" || f.invariant == "tracks") {
        const bool muted_by_envelope = std::any_of(sent.tracks.begin(), sent.tracks.end(), [&](const Track& t) {
            return t.mute && t.solo && !t.muteenv.empty() &&
                   (f.invariant == "tracks" || f.detail.rfind("track '" + t.name + "': solo ", 0) == 0);
        });
        const std::string solo_track = "Pro Tools solo (the soloed tracks were muted)";
        const bool added = std::any_of(back.tracks.begin(), back.tracks.end(), [&](const Track& t) { return t.name == solo_track; }) &&
                           std::none_of(sent.tracks.begin(), sent.tracks.end(), [&](const Track& t) { return t.name == solo_track; });
        if (muted_by_envelope && (f.invariant == "mix" ? f.detail.find(": solo ") != std::string::npos : added))
            return cause::SECOND_MUTE_ENVELOPE;
    }
    // Overlapping items of no fades harlune read from a crossfade, which sorvant writes again as a
    // crossfade of its own where it cannot put them on a layer track (an alternate playlist).
    if (f.invariant == "fades" && f.detail.find(": item '") != std::string::npos) {
        const auto at = f.detail.find(": item '") + 8;
        const std::string item = "'" + f.detail.substr(at, f.detail.find("' (", at) - at) + "'";
        std::istringstream in(said.sorvant);
        for (std::string line; std::getline(in, line);)
            if (line.find(item) != std::string::npos && line.find(" and neither has a fade there: ") != std::string::npos)
                return cause::SECOND_LAYERS;
        // A fade harlune wrote as the nearest REAPER curve, which sorvant writes as its own nearest
        // Pro Tools curve: another one, that harlune then draws into the take's envelope.
        std::istringstream again(said.sorvant);
        for (std::string line; std::getline(again, line);)
            if (line.find(item + " at ") != std::string::npos && line.find(": fade ") != std::string::npos &&
                line.find("is a curve Pro Tools does not hold: written as the nearest Pro Tools fade") != std::string::npos)
                return cause::FADE_APPROXIMATED_AGAIN;
    }
    // harlune's ReaEQ of an EQ3, its bands moved and added to follow the analog curve, which
    // sorvant spreads over more EQ3s than it came from: the chain holds more ReaEQs each time.
    if (f.invariant == "mix" && f.detail.find(": its plug-ins ") != std::string::npos) {
        const std::string name = f.detail.substr(7, f.detail.find("'", 7) - 7);
        auto chain = [&](const Project& p, std::vector<std::string>& others) {
            std::size_t eqs = 0;
            for (const auto& t : p.tracks) {
                if (t.name != name) continue;
                for (const auto& fx : t.fx) {
                    if (const std::string key = plugin_key(fx); key == "ReaEQ")
                        ++eqs;
                    else
                        others.push_back(key);
                }
            }
            return eqs;
        };
        std::vector<std::string> o1, o2;
        const std::size_t e1 = chain(sent, o1), e2 = chain(back, o2);
        const std::string flat = flat_text(said.sorvant), lead = "'" + name + "': plug-in VST: ReaEQ (Cockos) is written as ";
        bool spread = false;
        for (auto at = flat.find(lead); at != std::string::npos && !spread; at = flat.find(lead, at + 1)) {
            const auto end = flat.find("': plug-in ", at + lead.size());
            spread = flat.substr(at, end == std::string::npos ? std::string::npos : end - at).find("the rest go on the next EQ3") != std::string::npos;
        }
        if (e1 > 0 && e2 > e1 && o1 == o2 && spread) return cause::EQ3_SPLIT_AGAIN;
    }
    if (f.invariant == "routing" && f.detail.find("its receive from '") != std::string::npos) {
        const std::string name = f.detail.substr(7, f.detail.find("'", 7) - 7);
        const double sent_pan = std::atof(f.detail.c_str() + f.detail.find(", pan ") + 6);
        // The receive back from the same track, where it is not the first back.
        const auto from = f.detail.find("its receive from '") + 18;
        const std::string src = f.detail.substr(from, f.detail.find("'", from) - from);
        for (const auto& u : back.tracks)
            if (u.name == name)
                for (const auto& r : u.recvs)
                    if (r.src >= 0 && r.src < static_cast<int>(back.tracks.size()) &&
                        back.tracks[static_cast<std::size_t>(r.src)].name == src &&
                        // Or at its pan, the level moved by the rule sorvant measures for a panned receive.
                        (std::fabs(r.pan - sent_pan) > 0.005 || std::fabs(sent_pan) > 0.005))
                        return cause::RECEIVE_PANNED;
    }
    return cause::UNEXPLAINED;
}

}  // namespace roundtrip
