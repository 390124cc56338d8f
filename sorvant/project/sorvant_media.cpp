// What the item reader asks of the take and media planners: the active take of an item of
// several takes, where REAPER finds a source's file, the offline rules for a file that is
// missing (whether, how wide, and a file of its name near the project), decoded copies of
// compressed sources, times in samples and an item's own colour.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <span>
#include <system_error>
#include <unordered_set>

#include "common/numbers.hpp"
#include "common/ptshades.hpp"
#include "common/text.hpp"
#include "sorvant/writers/tracks/ptcolors.hpp"
#include "sorvant/writers/tracks/setstrip.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_item.hpp"
#include "sorvant/project/sorvant_reading.hpp"
#include "sorvant/files/decode.hpp"
#include "sorvant/files/filecopy.hpp"
#include "sorvant/files/filestat.hpp"
#include "sorvant/files/volpath.hpp"
#include "sorvant/files/workdirs.hpp"

namespace sorvant {

namespace fs = std::filesystem;
using common::cfmt;
using namespace reading;
using namespace std::string_view_literals;

namespace {

using filestat::is_file;

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string leaf(const std::string& p) {
    auto k = p.rfind('/');
    return k == std::string::npos ? p : p.substr(k + 1);
}

// The parts of an item before its first TAKE line, or of one take after its TAKE line.
using Segment = std::span<const SeqItem>;

using TakeWords = Plan::TakeParts::Words;

// A take's words for its label: the value of its first NAME line that holds one and its first
// source's FILE base name.
TakeWords take_words(Segment seg) {
    TakeWords w;
    bool named = false;
    for (const SeqItem& e : seg) {
        if (e.line) {
            const LineTokens& l = *e.line;
            if (!named && l.size() >= 2 && l[0] == "NAME") {
                w.name = l[1];
                named = true;
            }
        } else if (!w.filed && e.kid->tag == "SOURCE"sv) {
            for (const Line& l : e.kid->lines)
                if (!l->empty() && (*l)[0] == "FILE") {
                    if (l->size() >= 2) {
                        w.file = (*l)[1];
                        if (const auto k = w.file.rfind('/'); k != std::string_view::npos) w.file.remove_prefix(k + 1);
                        w.filed = true;
                    }
                    break;
                }
        }
    }
    return w;
}

// The take label, "take %d %r%s" with the take's shown name and its file's base name, onto out;
// where the shown name lies in out (its place and length).
std::pair<std::size_t, std::size_t> append_label(std::string& out, std::size_t number, const TakeWords& w) {
    // Mostly made in one piece: a take of one digit whose name shows as it stands.
    if (number < 10 && common::repr_as_it_stands(w.name)) {
        const std::size_t at = out.size();
        out.resize(at + 9 + w.name.size() + (w.filed ? w.file.size() + 3 : 0));
        char* p = std::copy_n("take ", 5, out.data() + at);
        *p++ = static_cast<char>('0' + number);
        *p++ = ' ';
        *p++ = '\'';
        p = std::copy_n(w.name.data(), w.name.size(), p);
        *p++ = '\'';
        if (w.filed) {
            p = std::copy_n(" (", 2, p);
            p = std::copy_n(w.file.data(), w.file.size(), p);
            *p = ')';
        }
        return {at + 7, w.name.size() + 2};
    }
    out.append("take "sv);
    common::append_int(out, static_cast<std::int64_t>(number));
    out.append(1, ' ');
    const std::size_t shown = out.size();
    common::append_repr(out, w.name);
    const std::size_t shown_len = out.size() - shown;
    if (w.filed) out.append(" ("sv).append(w.file).append(1, ')');
    return {shown, shown_len};
}

bool is_take_key(std::string_view key) {
    return std::find(TAKE_KEYS.begin(), TAKE_KEYS.end(), key) != TAKE_KEYS.end();
}

// The item's own lines a take after the first is read with: all but the first take's keys (its
// blocks are its own too), and which of them is the VOLPAN its take's volume goes into.
void shared_lines(Segment item, std::vector<Line>& shared, std::size_t& volpan) {
    shared.clear();
    volpan = std::string_view::npos;
    for (const SeqItem& e : item) {
        if (!e.line || (!e.line->empty() && is_take_key((*e.line)[0]))) continue;
        if (volpan == std::string_view::npos && !e.line->empty() && (*e.line)[0] == "VOLPAN"sv) volpan = shared.size();
        shared.push_back(e.line);
    }
}

// The item node of one take alone, made on n: the item's own parts (for a take after the
// first, its shared lines) and the take's, its TAKEVOLPAN made the VOLPAN line, whose tokens go
// into volpan (views of the item's lines or of literals). A VOLPAN line is the item's wherever it
// stands: the item's volume and the first take's pan and volume; the last one read holds.
void fill_take(Node& n, const Node& it, const Plan::TakeParts& tp, std::size_t k,
               std::vector<std::string_view>& volpan) {
    n.become_like(it);
    const Line& late = tp.late_volpan;
    auto is_volpan = [](const Line& l) { return l && !l->empty() && (*l)[0] == "VOLPAN"sv; };
    if (k == 0) {
        if (!late) {
            n.set_parts(tp.of(0));
            return;
        }
        // The first take's lines with the item's VOLPAN as REAPER holds it, in the place of the first.
        const Segment first = tp.of(0);
        std::size_t nkids = 0;
        for (const SeqItem& e : first) nkids += e.line ? 0 : 1;
        n.reserve_parts(first.size() - nkids + 1, nkids);
        bool placed = false;
        for (const SeqItem& e : first) {
            if (!e.line) n.add_kid(e.kid);
            else if (!is_volpan(e.line)) n.add_line(e.line);
            else if (!placed) {
                n.add_line(late);
                placed = true;
            }
        }
        if (!placed) n.add_line(late);
        return;
    }
    const Segment take = tp.of(k);
    const bool item_volpan = tp.volpan != std::string_view::npos;
    std::size_t nkids = 0;
    for (const SeqItem& e : take) nkids += e.line ? 0 : 1;
    n.reserve_parts(tp.shared.size() + (item_volpan ? 0 : 1) + take.size() - nkids, nkids);
    // The fresh VOLPAN line's tokens are views of the item's lines (its store is kept) or of
    // these literals. The take's pan and volume are its TAKEVOLPAN's.
    std::string_view pan = "0", vol = "1";
    for (const SeqItem& e : take) {
        if (!e.line || e.line->empty() || (*e.line)[0] != "TAKEVOLPAN"sv) continue;
        if (e.line->size() >= 3) {
            pan = (*e.line)[1];
            vol = (*e.line)[2];
        }
        break;
    }
    // The item's volume and the VOLPAN's further tokens, from the line that holds.
    auto fresh = [&](const LineTokens& old) {
        const std::size_t rest = old.size() > 4 ? old.size() - 4 : 0;
        volpan.assign({"VOLPAN", old.size() > 1 ? old[1] : std::string_view("1"), pan, vol});
        volpan.insert(volpan.end(), old.end() - rest, old.end());
        n.add_line(Line(LineTokens(volpan.data(), volpan.size())));
    };
    for (std::size_t j = 0; j < tp.shared.size(); ++j) {
        if (j != tp.volpan) n.add_line(tp.shared[j]);
        else fresh(late ? *late : *tp.shared[j]);
    }
    if (!item_volpan) {
        if (late) {
            fresh(*late);
        } else {
            volpan.assign({"VOLPAN", "1", pan, vol, "-1"});
            n.add_line(Line(LineTokens(volpan.data(), volpan.size())));
        }
    }
    for (const SeqItem& e : take) {
        if (!e.line) n.add_kid(e.kid);
        else if (!is_volpan(e.line) && (e.line->empty() || (*e.line)[0] != "TAKEVOLPAN"sv)) n.add_line(e.line);
    }
}

// The WAVE sources' FILE tokens of a node, sources inside sources too.
void wave_files(const Node& n, std::vector<std::string>& out) {
    // In file order, on a stack of its own: sources may nest very deep.
    std::vector<const Node*> stack;
    auto push_sources = [&stack](const Node& x) {
        for (auto it = x.kids.rbegin(); it != x.kids.rend(); ++it)
            if ((*it)->tag == "SOURCE") stack.push_back(it->get());
    };
    push_sources(n);
    while (!stack.empty()) {
        const Node* k = stack.back();
        stack.pop_back();
        auto f = k->first("FILE");
        if (f && !f->empty() && !(*f)[0].empty() && !k->args.empty() && k->args[0] == "WAVE") out.push_back((*f)[0]);
        push_sources(*k);
    }
}

// ---- decoded copies --------------------------------------------------------------------------

bool file_stamp(const std::string& p, std::uint64_t& size, long long& mtime) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return false;
    size = static_cast<std::uint64_t>(st.st_size);
    mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return true;
}

}  // namespace

// ---- the active take ---------------------------------------------------------------------------------

std::span<const SeqItem> Plan::TakeParts::of(std::size_t k) const {
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : parts.size();
    return {parts.data() + starts[k], end - starts[k]};
}

NodePtr Plan::active_take(TrackRec& tr, Node& it, std::pair<std::string_view, std::string_view>& active_name) {
    // The item's parts read once, cut at its TAKE lines; the active take is the last marked SEL.
    TakeParts& tp = take_parts;
    tp.item = &it;
    tp.parts.clear();
    tp.parts.reserve(it.lines.size() + it.kids.size());
    tp.starts.assign(1, 0);
    std::size_t act = 0;
    for (SeqItem e : it.parts()) {
        if (e.line && !e.line->empty() && (*e.line)[0] == "TAKE"sv) {
            tp.starts.push_back(tp.parts.size());
            if (std::find(e.line->begin() + 1, e.line->end(), "SEL") != e.line->end()) act = tp.starts.size() - 1;
            continue;
        }
        tp.parts.push_back(std::move(e));
    }
    tp.act = act;
    shared_lines(tp.of(0), tp.shared, tp.volpan);
    tp.late_volpan = Line();
    for (std::size_t i = tp.parts.size(); i-- > 0;) {
        const Line& l = tp.parts[i].line;
        if (!l || l->empty() || (*l)[0] != "VOLPAN"sv) continue;
        if (tp.starts.size() > 1 && i >= tp.starts[1]) tp.late_volpan = l;
        break;
    }
    const std::size_t nsegs = tp.starts.size();
    TakePending& p = take_pending.emplace();
    auto pos = value_views(it, "POSITION");
    const std::string_view pos_text = pos ? (*pos)[0] : "0"sv;
    // The texts sized once for names that show as themselves in quotes.
    std::size_t size = tr.where.size() + 11 + pos_text.size() + 2;
    tp.words.clear();
    for (std::size_t k = 0; k < nsegs; ++k) {
        const TakeWords& w = tp.words.emplace_back(take_words(tp.of(k)));
        size += 2 * w.name.size() + w.file.size() + 20;
    }
    std::string& text = p.text;
    text.reserve(size);
    text.append(tr.where).append(", item at "sv).append(pos_text).append(" s"sv);
    p.where_len = static_cast<std::uint32_t>(text.size());
    p.n = static_cast<int>(nsegs);
    p.others.reserve(nsegs - 1);
    // The shown names are made in place in the labels; an other take's is repeated after its label.
    std::size_t act_shown = 0, act_shown_len = 0;
    for (std::size_t k = 0; k < nsegs; ++k) {
        const TakeWords& w = tp.words[k];
        const auto at = static_cast<std::uint32_t>(text.size());
        const auto [shown_at, shown_len] = append_label(text, k + 1, w);
        const auto len = static_cast<std::uint32_t>(text.size()) - at;
        if (k == act) {
            p.active_at = at;
            p.active_len = len;
            act_shown = shown_at;
            act_shown_len = shown_len;
            continue;
        }
        TakePending::Other& o = p.others.emplace_back();
        o.label_at = at;
        o.label_len = len;
        o.name = w.name;
        o.shown_at = static_cast<std::uint32_t>(text.size());
        o.shown_len = static_cast<std::uint32_t>(shown_len);
        text.append(text, shown_at, shown_len);
    }
    if (!active_room) active_room = std::make_shared<Node>(Node::Blank{});
    fill_take(*active_room, it, tp, act, tp.active_volpan);
    const auto& kids = active_room->kids;
    // A take of no source and one of an EMPTY source both play nothing.
    p.active_empty = std::none_of(kids.begin(), kids.end(), [](const NodePtr& k) {
        return k->tag == "SOURCE"sv && (k->args.empty() || k->args[0] != "EMPTY"sv);
    });
    active_name = {tp.words[act].name, std::string_view(p.text).substr(act_shown, act_shown_len)};
    return active_room;
}

Node& Plan::other_take(std::size_t j) {
    TakeParts& tp = take_parts;
    const std::size_t k = tp.other(j);
    if (!other_room) other_room = std::make_shared<Node>(Node::Blank{});
    fill_take(*other_room, *tp.item, tp, k, tp.other_volpan);
    return *other_room;
}

// ---- where REAPER finds a file -------------------------------------------------------------------------

std::string Plan::media_path(const std::string& raw) {
    // A source's FILE is resolved once; a later ask finds it again where the first did.
    auto [at, fresh] = media_paths.try_emplace(raw);
    auto& [path, where] = at->second;
    if (fresh) path = find_media(raw, where);
    if (where == MediaFound::bak) bak_found.insert(path);
    else if (where == MediaFound::name) name_found.insert(path);
    return path;
}

std::string Plan::find_media(const std::string& raw, MediaFound& where) const {
    where = MediaFound::given;
    std::string p = raw;
    for (const auto& [from, to] : maps)
        if (p.compare(0, from.size(), from) == 0) {
            p = to + p.substr(from.size());
            break;
        }
    const bool rel = p.empty() || p[0] != '/';
    const std::string first = abs_norm(rel ? base + "/" + p : p);
    if (is_file(first)) return first;
    if (rel && bak_parent) {
        std::string c = abs_norm(*bak_parent + "/" + p);
        if (is_file(c)) {
            where = MediaFound::bak;
            return c;
        }
    }
    std::string slashed = p;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    // A project saved on Windows names a file beside it with backslashes ("Audio\a.wav"); one of
    // a drive letter or a share is not beside it, and is looked up by name below.
    const bool windows_root = slashed.size() >= 2 && (slashed[1] == ':' || slashed[0] == '/');
    if (rel && slashed != p && !windows_root) {
        std::vector<std::pair<std::string, MediaFound>> folders{{base, MediaFound::given}};
        if (bak_parent) folders.emplace_back(*bak_parent, MediaFound::bak);
        for (const auto& [folder, found] : folders)
            if (std::string c = abs_norm(folder + "/" + slashed); is_file(c)) {
                where = found;
                return c;
            }
    }
    const std::string name = leaf(slashed);
    if (!name.empty()) {
        std::vector<std::string> folders{base};
        if (bak_parent) folders.push_back(*bak_parent);
        for (const auto& folder : folders) {
            std::string c = abs_norm(folder + "/" + name);
            if (is_file(c)) {
                where = bak_parent && folder == *bak_parent ? MediaFound::bak : MediaFound::name;
                return c;
            }
        }
    }
    return first;
}

// ---- missing files written offline ---------------------------------------------------------------------

std::optional<std::string> Plan::offline_refused(const std::string& path, const std::optional<std::string>& dec_kind,
                                                 bool rev) {
    if (run->off("SORVANT_OFFLINE")) return std::string("the item is not in the session");
    if (dec_kind)
        return "the item is not in the session: the file is " + (*dec_kind == "VORBIS" ? "OGG Vorbis" : *dec_kind) +
               ", which Pro Tools does not play; the converter writes a WAV copy of it, and that copy is made from the "
               "file";
    if (rev)
        return std::string("the item is not in the session: a reversed take is written as a reversed copy of its file, "
                           "made from the file");
    std::string low = lower(path);
    if (!(ends_with(low, ".wav") || ends_with(low, ".aif") || ends_with(low, ".aiff")))
        return std::string("the item is not in the session: the file's name does not end in .wav, .aif or .aiff");
    if (auto why = volpath::offline_refused(path)) return "the item is not in the session: " + *why;
    for (unsigned char c : path)
        if (c < 0x20)
            return std::string("the item is not in the session: the file's location holds a control character, which "
                               "a Pro Tools session does not take");
    // Where the volume folds case the session takes the two for one file, the one that is there.
    if (const std::string* twin = present_case_twin(path))
        return "the item is not in the session: the project also plays " + *twin +
               ", which is there and whose path differs from this one only in letter case; Pro Tools would take both "
               "for that one file";
    return std::nullopt;
}

const std::string* Plan::present_case_twin(const std::string& path) {
    if (!present_by_case) {
        present_by_case.emplace();
        auto keep_name = name_found;
        auto keep_bak = bak_found;
        std::vector<std::string> toks;
        if (reading_root)
            for (const auto& t : reading_root->kids) {
                if (t->tag != "TRACK") continue;
                for (const auto& k : t->kids)
                    if (k->tag == "ITEM") wave_files(*k, toks);
            }
        for (const auto& tok : toks) {
            std::string p = media_path(tok);
            if (is_file(p)) present_by_case->try_emplace(lower(p), std::move(p));
        }
        name_found = std::move(keep_name);
        bak_found = std::move(keep_bak);
    }
    const auto at = present_by_case->find(lower(path));
    return at == present_by_case->end() || at->second == path ? nullptr : &at->second;
}

namespace {

// The top folder and then its folders, sorted, with the names each holds; none where the top
// cannot be listed.
std::optional<Plan::TwinFolders> twin_folders_of(const std::string& top) {
    Plan::TwinFolders t;
    t.folders.push_back(top);
    std::vector<std::string> subs;
    std::error_code ec;
    for (fs::directory_iterator d(top, ec), end; !ec && d != end; d.increment(ec)) {
        std::error_code e2;
        bool dir = fs::is_directory(d->path(), e2);
        if (e2) return std::nullopt;
        if (dir) subs.push_back(d->path().string());
    }
    if (ec) return std::nullopt;
    std::sort(subs.begin(), subs.end());
    t.folders.insert(t.folders.end(), subs.begin(), subs.end());
    for (std::size_t k = 0; k < t.folders.size(); ++k) {
        std::unordered_set<std::string> names;
        std::error_code e3;
        for (fs::directory_iterator d(t.folders[k], e3), end; !e3 && d != end; d.increment(e3))
            names.insert(lower(d->path().filename().string()));
        if (e3) {
            t.unlisted.push_back(k);
            continue;
        }
        for (const auto& n : names) t.by_name[n].push_back(k);
    }
    return t;
}

}  // namespace

std::optional<std::tuple<int, int, std::int64_t, std::string>> Plan::offline_twin(const std::string& path) {
    if (auto k = offline_twins.find(path); k != offline_twins.end()) return k->second;
    std::optional<std::tuple<int, int, std::int64_t, std::string>> answer;
    std::vector<std::string> tops{base};
    if (bak_parent) tops.push_back(*bak_parent);
    const std::string name = leaf(path);
    const std::string low = lower(name);
    for (const auto& top : tops) {
        if (answer) break;
        auto listed = twin_folders.find(top);
        if (listed == twin_folders.end()) listed = twin_folders.emplace(top, twin_folders_of(top)).first;
        if (!listed->second) continue;
        const TwinFolders& tf = *listed->second;
        // The folders that hold an entry of the name, in any case, or could not be listed, in order.
        static const std::vector<std::size_t> none;
        const auto held = tf.by_name.find(low);
        const std::vector<std::size_t>& holding = held == tf.by_name.end() ? none : held->second;
        std::vector<std::size_t> order;
        std::merge(holding.begin(), holding.end(), tf.unlisted.begin(), tf.unlisted.end(), std::back_inserter(order));
        for (const std::size_t k : order) {
            std::string cand = tf.folders[k] + "/" + name;
            if (cand == path || !is_file(cand)) continue;
            WavInfo w;
            try {
                w = wav_info(run->wav_facts, cand);
            } catch (const Refuse&) {
                continue;
            } catch (const std::system_error&) {
                continue;
            }
            if (w.rate == rate && (w.channels == 1 || w.channels == 2) && (w.bits == 16 || w.bits == 24)) {
                answer = std::make_tuple(w.channels, w.bits, w.frames, abs_norm(cand));
                break;
            }
        }
    }
    offline_twins[path] = answer;
    return answer;
}

int Plan::offline_channels(TrackRec& tr, const Node& it, const std::string& path, const std::string&) {
    if (const auto* kept = offline_ch.find(path)) return kept->first;
    std::string stem = leaf(path);
    if (auto dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem = stem.substr(0, dot);
    auto cm = it.first("CHANMODE");
    std::pair<int, std::string> got;
    if (auto twin = offline_twin(path)) {
        int ch = std::get<0>(*twin);
        std::string folder = fs::path(std::get<3>(*twin)).parent_path().string();
        got = {ch, "a file of the same name in " + folder + ", which REAPER does not play from there, is " +
                       (ch == 1 ? "mono" : "stereo")};
    } else if (ends_with(stem, ".L") || ends_with(stem, ".R")) {
        got = {1, "its name ends in " + stem.substr(stem.size() - 2) +
                      ", Pro Tools' name for one side of a stereo recording"};
    } else if (cm && !cm->empty() && std::trunc(num((*cm)[0], "CHANMODE")) != 0.0) {
        got = {2, "its take's channel mode (" + (*cm)[0] + ") reads from two channels"};
    } else {
        std::set<int> widths;
        auto keep_name = name_found;
        auto keep_bak = bak_found;
        if (const NodePtr* t = track_nodes.find(tr.n)) {
            for (const auto& k : (*t)->kids) {
                if (k->tag != "ITEM") continue;
                std::vector<std::string> toks;
                wave_files(*k, toks);
                for (const auto& tok : toks) {
                    std::string p = media_path(tok);
                    if (!is_file(p)) continue;
                    try {
                        widths.insert(wav_info(run->wav_facts, p).channels);
                    } catch (const Refuse&) {
                    } catch (const std::system_error&) {
                    }
                }
            }
        }
        name_found = std::move(keep_name);
        bak_found = std::move(keep_bak);
        if (widths.size() == 1 && (*widths.begin() == 1 || *widths.begin() == 2)) {
            got = {*widths.begin(), std::string("the other audio files the track plays are all ") +
                                        (*widths.begin() == 1 ? "mono" : "stereo")};
        } else if (widths.empty() && tr.panmode == 6 && tr.dual == std::pair{-1.0, 1.0}) {
            // Either width plays the same there in REAPER; taken as mono, the pan law would raise the
            // track's fader, and a stereo file would come back that much louder.
            got = {2, "no other audio file of the track tells, and the track is in dual pan with its knobs hard left and "
                      "right, as a stereo track is; STEREO assumed, so that its level is REAPER's either way"};
        } else {
            got = {1, std::string(widths.empty()      ? "no other audio file of the track tells"
                                  : widths.size() > 1 ? "the track's other audio files are of several widths"
                                                      : "the track's other audio files are of other widths") +
                          "; MONO assumed, as REAPER records a mono input"};
        }
    }
    offline_ch[path] = got;
    return got.first;
}

// ---- decoded copies of compressed sources ----------------------------------------------------------------

std::string Plan::decoded_wav(const std::string& path, const std::string& kind) {
    if (const std::string* d = decoded.find(path)) return *d;
    std::uint64_t size = 0;
    long long mtime = 0;
    if (!file_stamp(path, size, mtime)) throw std::system_error(errno, std::generic_category(), "cannot read " + path);
    const bool movie = kind == "VIDEO";
    Decodes& decodes = run->decodes;
    Decodes::Key key{path, kind, size, mtime};
    const Decodes::Entry* reuse = nullptr;
    if (auto k = decodes.copies.find(key); k != decodes.copies.end()) {
        std::uint64_t s2 = 0;
        long long m2 = 0;
        if (file_stamp(k->second.copy, s2, m2) && s2 == k->second.size && m2 == k->second.mtime) reuse = &k->second;
    }
    std::optional<decode::Decoded> fresh;
    if (!reuse && !movie) {
        try {
            fresh = decode::decode(run->movie_decoder, path, kind, run->movies);
        } catch (const decode::ValueError& e) {
            throw Refuse(path + ": " + e.what());
        }
    }
    if (!dec_dir) {
        dec_dir = workdirs::make("dec");
        decodes.folders.push_back(*dec_dir);
    }
    std::string stem = leaf(path);
    if (auto dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem = stem.substr(0, dot);
    if (movie) stem += ".1";
    std::string copy = *dec_dir + "/" + stem + ".wav";
    for (int k = 2; fs::exists(copy); ++k) copy = *dec_dir + "/" + stem + cfmt("_%d.wav", k);
    int channels = 0;
    long long srate = 0, lead = 0;
    if (reuse) {
        std::error_code ec;
        fs::create_hard_link(reuse->copy, copy, ec);
        if (ec) filecopy::copy(reuse->copy, copy, reuse->copy);
        channels = reuse->channels;
        srate = reuse->rate;
        lead = reuse->lead;
    } else {
        if (movie) {
            try {
                auto c = decode::movie_wav(run->movie_decoder, path, copy, run->movies);
                channels = static_cast<int>(c.channels);
                srate = c.rate;
                lead = c.lead;
            } catch (const decode::ValueError& e) {
                std::error_code ec;
                fs::remove(copy, ec);
                throw Refuse(path + ": " + e.what());
            }
        } else {
            channels = fresh->samples.channels;
            srate = fresh->rate;
            lead = fresh->lead;
            try {
                decode::write_wav(copy, fresh->samples, fresh->rate, fresh->lead);
            } catch (...) {
                std::error_code ec;
                fs::remove(copy, ec);
                throw;
            }
        }
        Decodes::Entry e{abs_norm(copy), 0, 0, channels, srate, lead};
        file_stamp(copy, e.size, e.mtime);
        decodes.copies[key] = e;
    }
    const std::string absolute = abs_norm(copy);
    filestat::forget(copy);
    filestat::forget(absolute);
    decoded[path] = absolute;
    dec_src[absolute] = path;
    if (movie) {
        dec_movies.insert(absolute);
        const decode::MovieRecord* rec = decode::movie_details(run->movies, path);
        const long long trim = rec && rec->trim ? *rec->trim : 0, gaps = rec ? rec->gaps : 0;
        const mfdecode::Binding* by = run->movie_decoder.binding();
        notes.push_back(
            "the audio of the video " + path + " (" + (rec ? rec->codec : std::string("?")) +
            cfmt(", %lld Hz, %d channel(s)) is DECODED by ", srate, channels) + (by ? by->credit : std::string("?")) +
            " to a WAV copy for the session, 32-bit float" +
            (trim ? cfmt(": the encoder's first %lld frames (its priming, which REAPER plays as a delay) are left out, "
                         "as Pro Tools' own import of a video leaves them out, so the audio lines up with the picture "
                         "%.1f ms earlier than in REAPER",
                         trim, 1000.0 * static_cast<double>(trim) / static_cast<double>(srate))
                  : std::string()) +
            (lead ? cfmt("; %lld frames of silence ahead, where the audio's time stamps start", lead) : std::string()) +
            (gaps ? cfmt("; its time stamps hold %lld gap(s), written as silence (REAPER plays such a video that way "
                         "from a place past its first 65535 frames, and without the gaps from its start)",
                         gaps)
                  : std::string()));
        return absolute;
    }
    static const std::map<std::string, std::string> CODEC = {
        {"MP3", "MP3"}, {"FLAC", "FLAC"}, {"VORBIS", "OGG Vorbis"}, {"OPUS", "OGG Opus"}};
    auto codec = CODEC.find(kind);
    notes.push_back(path + " (" + (codec == CODEC.end() ? kind : codec->second) +
                    cfmt(", %lld Hz, %d channel(s)) is DECODED (libsndfile) to a WAV copy for the session, 32-bit float",
                         srate, channels) +
                    (lead ? cfmt("; %lld frames of silence ahead of the decoded audio, where REAPER starts an MP3 "
                                 "(measured)",
                                 lead)
                          : std::string()) +
                    ", as REAPER plays it");
    return absolute;
}

bool decoder_available() {
    // Compressed audio alone: no movie decoder is asked.
    mfdecode::Decoder no_movies{std::nullopt};
    return decode::available(no_movies);
}

// ---- times in samples and an item's own colour ----------------------------------------------------------

namespace {

// The answer kept under name in asked, else ask()'s, kept; a name is most often the very
// literal it was kept under, so pointers are compared before the letters.
template <class Ask>
bool asked_once(std::optional<std::vector<std::pair<const char*, bool>>>& asked, const char* name, Ask ask) {
    if (!asked) return ask();
    for (const auto& [n, on] : *asked)
        if (n == name) return on;
    for (const auto& [n, on] : *asked)
        if (std::strcmp(n, name) == 0) return on;
    const bool on = ask();
    asked->emplace_back(name, on);
    return on;
}

}  // namespace

bool Plan::item_on(const char* name) {
    return asked_once(read_switches, name, [&] { return run->on(name); });
}

bool Plan::toggle_on(const char* flag) {
    return asked_once(read_switches, flag, [&] {
        const bool* given = run->options.toggles.find(flag);
        return given && *given;
    });
}

std::int64_t Plan::samples(std::string_view tok, std::string_view what, const std::string& where) {
    auto note = [&](double v, std::int64_t n) {
        notes.push_back(where + ": " + std::string(what) + " " + std::string(tok) +
                        cfmt(" s is %.4f samples, written as %lld", v, static_cast<long long>(n)));
    };
    SamplesRead* last = nullptr;
    for (SamplesRead& s : samples_read)
        if (s.what.data() == what.data() && s.what.size() == what.size()) last = &s;
    if (last && last->rate == rate && last->size == tok.size() &&
        std::equal(tok.begin(), tok.end(), last->text.begin())) {
        if (last->inexact) note(last->v, last->n);
        return last->n;
    }
    const double v = num(tok, what) * static_cast<double>(rate);
    const double r = common::round_half_even(v);
    // A time beyond any place a session holds is kept at a bound the callers' sums stay
    // under; such an item is left out by its place.
    const bool bounded = !(std::fabs(r) < 4.0e18);
    const std::int64_t n = bounded ? (r > 0 ? 4000000000000000000LL : -4000000000000000000LL) : static_cast<std::int64_t>(r);
    const bool inexact = !bounded && std::fabs(v - r) > 0.001;
    if (tok.size() <= SamplesRead{}.text.size()) {
        if (!last) last = &samples_read.emplace_back();
        last->what = what;
        last->rate = rate;
        std::copy(tok.begin(), tok.end(), last->text.begin());
        last->size = tok.size();
        last->v = v;
        last->n = n;
        last->inexact = inexact;
    }
    if (inexact) note(v, n);
    return n;
}

std::optional<ClipColor> Plan::item_color(const TrackRec& tr, const Node& it) const {
    auto c = value_views(it, "COLOR");
    if (!c || run->options.clip_colors != "reaper" || run->off("SORVANT_CLIPCOLOR")) return std::nullopt;
    double t = std::trunc(num((*c)[0], "item COLOR"));
    if (!(std::fabs(t) < 9.0e18)) return std::nullopt;
    const auto v = static_cast<long long>(t);
    if (!(v & 0x1000000)) return std::nullopt;
    std::array<int, 3> rgb{static_cast<int>(v & 255), static_cast<int>((v >> 8) & 255), static_cast<int>((v >> 16) & 255)};
    if (tr.rgb && *tr.rgb == rgb) return std::nullopt;
    // The shade Pro Tools draws for a clip of no colour of its own on this track, under the
    // Track Color coding the session is written with (harlune writes that shade): such a clip.
    if (tr.strip.color && run->on("SORVANT_SCHEME"))
        for (const bool dark : {true, false})
            if (const std::uint32_t tint = ptshades::track_tint(setstrip::color_stored(*tr.strip.color), dark);
                tint != 0 && tint == static_cast<std::uint32_t>(v & 0xFFFFFF))
                return std::nullopt;
    auto [index, how, d] = ptcolors::clip_color(rgb);
    return ClipColor{index, how, d, rgb};
}

}  // namespace sorvant
