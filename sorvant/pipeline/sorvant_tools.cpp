// What the pipeline's steps share: session tools run by their command line in this process,
// the clip tools' arguments and file groups, the audio files a session names, converted
// copies, REAPER's view of a movie on several tracks, and the names of FX containers.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "common/files.hpp"
#include "common/text.hpp"
#include "sorvant/writers/clips/addalts.hpp"
#include "sorvant/writers/tracks/addaux.hpp"
#include "sorvant/writers/routing/addbus.hpp"
#include "sorvant/writers/clips/addclips.hpp"
#include "sorvant/writers/clips/addfades.hpp"
#include "sorvant/writers/routing/addsend.hpp"
#include "sorvant/writers/clips/addstereo.hpp"
#include "sorvant/writers/mix/setmix.hpp"
#include "sorvant/files/srconv.hpp"
#include "sorvant/pipeline/sorvant_tools.hpp"
#include "sorvant/files/workdirs.hpp"

namespace sorvant {

using common::cfmt;

// ---- session tools run by their command line ----------------------------------------------

std::map<std::string, ToolMain>& tool_entries(Run& run) {
    auto& m = run.tools;
    m.try_emplace("addclips", addclips::main);
    m.try_emplace("addstereo", addstereo::main);
    m.try_emplace("addalts", addalts::main);
    m.try_emplace("addaux", addaux::main);
    m.try_emplace("addbus", addbus::main);
    m.try_emplace("addsend", addsend::main);
    m.try_emplace("addfades", addfades::main);
    for (auto t : CLIP_TOOLS) {
        const auto e = m.find(std::string(t));
        if (e == m.end() || !e->second) throw std::logic_error("the session tool " + std::string(t) + " has no entry");
    }
    return m;
}

namespace {

// Standard output and standard error, both the streams and the converter's sinks, into one
// buffer for one scope.
class ToolCapture {
public:
    explicit ToolCapture(Run& run)
        : run_(run),
          sink_(buf_),
          cout_(std::cout.rdbuf(&buf_)),
          cerr_(std::cerr.rdbuf(&buf_)),
          out_(set_out(run, &sink_)),
          err_(set_err(run, &sink_)) {}
    ~ToolCapture() { restore(); }
    void restore() {
        if (done_) return;
        done_ = true;
        std::cout.rdbuf(cout_);
        std::cerr.rdbuf(cerr_);
        set_out(run_, out_);
        set_err(run_, err_);
    }
    std::string text() const { return buf_.str(); }
    void add(const std::string& s) { buf_.sputn(s.data(), static_cast<std::streamsize>(s.size())); }

private:
    class BufSink : public Sink {
    public:
        explicit BufSink(std::stringbuf& b) : b_(b) {}
        void write(std::string_view text) override { b_.sputn(text.data(), static_cast<std::streamsize>(text.size())); }

    private:
        std::stringbuf& b_;
    };
    Run& run_;
    std::stringbuf buf_;
    BufSink sink_;
    std::streambuf* cout_;
    std::streambuf* cerr_;
    Sink* out_;
    Sink* err_;
    bool done_ = false;
};

std::vector<std::string> text_lines(const std::string& s) {
    std::vector<std::string> v;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t e = s.find('\n', i);
        if (e == std::string::npos) e = s.size();
        v.push_back(s.substr(i, e - i));
        i = e + 1;
    }
    return v;
}

}  // namespace

void run_tool(Run& run, const std::string& tool, const std::vector<std::string>& args, const std::string& out_txt) {
    if (std::find(CLIP_TOOLS.begin(), CLIP_TOOLS.end(), tool) == CLIP_TOOLS.end())
        throw std::logic_error("run_tool: no session tool is named " + tool);
    const ToolMain& entry_fn = tool_entries(run).at(tool);
    std::vector<std::string> argv{tool};
    argv.insert(argv.end(), args.begin(), args.end());

    int status = 0;
    std::string out;
    {
        ToolCapture cap(run);
        try {
            status = entry_fn(argv);
        } catch (const workdirs::ExitRequest& x) {
            status = x.code().value_or(0);
        } catch (const std::exception& e) {
            cap.restore();
            cap.add("Error: " + tool + " stopped on a fault\n" + fault_text(e) + "\n");
            status = 1;
        }
        cap.restore();
        out = cap.text();
    }
    common::write_file(out_txt, out);
    if (status == 0) return;
    std::vector<std::string> why;
    for (const auto& l : text_lines(out))
        if (l.find("REFUSED") != std::string::npos || l.find("Error") != std::string::npos ||
            l.find("FAIL") != std::string::npos)
            why.push_back(l);
    std::string reasons;
    for (std::size_t k = 0; k < why.size() && k < 3; ++k) reasons += (k ? "; " : "") + why[k];
    if (why.empty()) reasons = "see " + out_txt;
    throw Refuse(tool + cfmt(" refused or failed (exit %d): ", status) + reasons);
}

// ---- clip tool arguments ------------------------------------------------------------------

PartKey part_key(const ItemRec& it) { return PartKey{it.label, it.src, it.len, it.slen, it.inner, it.pitch}; }

std::string part_arg(const PartKey& key, std::vector<std::int64_t> places) {
    std::string s;
    s.reserve(key.name.size() + 24 * (places.size() + 3));
    append_part_arg(s, key, std::move(places));
    return s;
}

void append_part_arg(std::string& s, const PartKey& key, std::vector<std::int64_t> places) {
    s += key.name;
    s += '=';
    common::append_int(s, key.start);
    s += '+';
    if (key.slen && *key.slen != 0) {
        common::append_int(s, *key.slen);
        s += '~';
        common::append_int(s, key.length);
        for (const auto& [place, sample] : key.inner) {
            s += '~';
            common::append_int(s, place);
            s += '/';
            common::append_int(s, sample);
        }
        if (key.pitch != 0.0) s += "^" + common::num_text(key.pitch);
    } else {
        common::append_int(s, key.length);
    }
    std::sort(places.begin(), places.end());
    s += '@';
    for (std::size_t k = 0; k < places.size(); ++k) {
        if (k) s += ',';
        common::append_int(s, places[k]);
    }
}

std::vector<std::string> offline_arg(const FileRec& rec, std::int64_t rate) {
    if (!rec.offline) return {};
    return {"--offline", cfmt("%d,%lld,%d,%lld", rec.channels, static_cast<long long>(rate), rec.bits.value_or(24),
                              static_cast<long long>(rec.frames))};
}

std::optional<std::string> whole_name(const FileRec& rec) {
    if (std::filesystem::path(rec.copy).filename().string() == rec.base) return std::nullopt;
    return rec.stem;
}

std::set<std::string> used_files(const Plan& plan) {
    std::set<std::string> used;
    // Items in a row mostly share their file: it is looked up once for the row.
    const std::string* last = nullptr;
    auto use = [&](const std::string& file) {
        if (last && *last == file) return;
        last = &*used.insert(file).first;
    };
    for (const auto& t : plan.tracks) {
        for (const auto& it : t.items) use(it.file);
        if (t.alts)
            for (const auto& a : *t.alts)
                for (const auto& it : a.items) use(it.file);
    }
    return used;
}

namespace {

std::vector<ClipGroup> group_items(const std::vector<const ItemRec*>& items) {
    std::vector<ClipGroup> groups;
    auto group_of = [&](const std::string& file, std::optional<int> side) -> ClipGroup& {
        auto g = std::find_if(groups.begin(), groups.end(),
                              [&](const ClipGroup& x) { return x.file == file && x.side == side; });
        if (g == groups.end()) g = groups.insert(groups.end(), ClipGroup{file, side, {}, {}, {}});
        return *g;
    };
    for (const ItemRec* it : items) {
        if (it->split && it->parts_lr) {
            // A stereo item of two mono files: its left clip on side 0, its right on side 1.
            for (int side : {0, 1}) {
                auto half = std::make_shared<ItemRec>(*it);
                half->label = side == 0 ? it->parts_lr->first : it->parts_lr->second;
                if (side == 1) half->file = it->file_r.value_or(std::string());
                ClipGroup& g = group_of(half->file, side);
                g.items.push_back(half.get());
                g.halves.push_back(std::move(half));
                g.from.push_back(it);
            }
            continue;
        }
        ClipGroup& g = group_of(it->file, std::nullopt);
        g.items.push_back(it);
        g.from.push_back(it);
    }
    auto first_place = [](const ClipGroup& g) {
        std::int64_t m = g.items.front()->pos;
        for (const ItemRec* it : g.items) m = std::min(m, it->pos);
        return m;
    };
    std::stable_sort(groups.begin(), groups.end(), [&](const ClipGroup& a, const ClipGroup& b) {
        return std::make_pair(first_place(a), a.side.value_or(0)) < std::make_pair(first_place(b), b.side.value_or(0));
    });
    return groups;
}

}  // namespace

std::vector<ClipGroup> clip_groups(const std::vector<ItemRec>& items) {
    std::vector<const ItemRec*> v;
    v.reserve(items.size());
    for (const auto& it : items) v.push_back(&it);
    return group_items(v);
}

std::optional<std::string> clips_unwritten(const Plan& plan, const ClipGroup& g) {
    const FileRec* rec = plan.files.find(g.file);
    if (!rec) return std::nullopt;
    // A clip is handed on by its name.
    if (std::any_of(g.items.begin(), g.items.end(), [](const ItemRec* it) { return it->label.empty(); }))
        return "its clips of " + rec->base + " (a clip without a name is not handed on to the clip writer)";
    return std::nullopt;
}

PlaylistClips written_clips(const Plan& plan, const std::string& where, const std::vector<ItemRec>& items) {
    PlaylistClips out;
    // The playlist's items, a split item held only when both its channels are: by each item's
    // place in items, whether it is held.
    enum : char { NONE, HELD, REFUSED };
    std::vector<char> state(items.size(), NONE);
    auto at = [&](const ItemRec* it) { return static_cast<std::size_t>(it - items.data()); };
    std::vector<ClipGroup> groups = clip_groups(items);
    for (const auto& g : groups) {
        if (auto why = clips_unwritten(plan, g)) {
            NotWritten nw{where, *why};
            if (std::find(out.unwritten.begin(), out.unwritten.end(), nw) == out.unwritten.end())
                out.unwritten.push_back(std::move(nw));
            for (const ItemRec* it : g.from) state[at(it)] = REFUSED;
        } else {
            for (const ItemRec* it : g.from)
                if (state[at(it)] == NONE) state[at(it)] = HELD;
        }
    }
    auto held = [&](const ItemRec& it) { return state[at(&it)] == HELD; };
    // A part named after the whole-file clip of a file read after it was named: the session holds
    // one clip of a name.
    // The first file of each held clip's name as its stem, the files passed over by the length
    // of their stems: where no file's stem is as long as a held clip's name, none bears one.
    std::vector<bool> lengths;
    for (const auto& it : items) {
        if (!held(it)) continue;
        if (lengths.size() <= it.label.size()) lengths.resize(it.label.size() + 1);
        lengths[it.label.size()] = true;
    }
    std::vector<const FileRec*> named;
    for (const auto& [key, rec] : plan.files)
        if (rec.stem.size() < lengths.size() && lengths[rec.stem.size()]) named.push_back(&rec);
    if (!named.empty()) {
        std::unordered_map<std::string_view, const FileRec*> stems;
        for (const auto& it : items)
            if (held(it)) stems.emplace(it.label, nullptr);
        std::size_t found = 0;
        for (const FileRec* rec : named) {
            if (found == stems.size()) break;
            const auto s = stems.find(rec->stem);
            if (s != stems.end() && !s->second) {
                s->second = rec;
                ++found;
            }
        }
        for (const auto& it : items) {
            if (!held(it)) continue;
            const auto s = stems.find(it.label);
            if (s == stems.end() || !s->second || s->second == plan.files.find(it.file)) continue;
            out.unwritten.emplace_back(it.where, "its clip " + common::repr_text(it.label) +
                                                     ": not written, as the whole-file clip of the audio file " +
                                                     s->second->base + " bears that name in the session");
            state[at(&it)] = NONE;
        }
    }
    // One lane holds no two clips at once: of clips that overlap, the first on the lane is kept.
    std::vector<const ItemRec*> lane;
    lane.reserve(items.size());
    for (const auto& it : items)
        if (held(it)) lane.push_back(&it);
    // Each clip's place on the lane, its end, then its place in the playlist: a playlist in lane
    // order, as most are, is left as it is.
    auto before = [&](const ItemRec* a, const ItemRec* b) {
        return std::make_tuple(a->pos, a->pos + a->len, a - items.data()) <
               std::make_tuple(b->pos, b->pos + b->len, b - items.data());
    };
    if (!std::is_sorted(lane.begin(), lane.end(), before)) std::sort(lane.begin(), lane.end(), before);
    const ItemRec* last = nullptr;
    for (const ItemRec* it : lane) {
        if (last && it->pos < last->pos + last->len) {
            out.unwritten.emplace_back(
                it->where, "its clip " + common::repr_text(it->label) +
                               cfmt(" (%lld..%lld on the track) overlaps the clip ", static_cast<long long>(it->pos),
                                    static_cast<long long>(it->pos + it->len)) +
                               common::repr_text(last->label) +
                               cfmt(" (%lld..%lld): not written, as a playlist holds no two clips at one place "
                                    "and this overlap could not be cut",
                                    static_cast<long long>(last->pos), static_cast<long long>(last->pos + last->len)));
            state[at(it)] = NONE;
        } else if (!last || it->pos + it->len > last->pos + last->len) {
            last = it;
        }
    }
    std::vector<const ItemRec*> kept;
    kept.reserve(items.size());
    for (const auto& it : items)
        if (held(it)) kept.push_back(&it);
    // Every item held: its groups are those the playlist's items already gave.
    out.groups = kept.size() == items.size() ? std::move(groups) : group_items(kept);
    return out;
}

std::vector<std::pair<PartKey, std::vector<std::int64_t>>> clip_parts(const ClipGroup& g) {
    std::vector<std::pair<PartKey, std::vector<std::int64_t>>> parts;
    // An item's key is compared in place, its numbers first: a key is made for each part only.
    auto keyed = [](const PartKey& k, const ItemRec& it) {
        return k.start == it.src && k.length == it.len && k.pitch == it.pitch && k.slen == it.slen && k.name == it.label &&
               k.inner == it.inner;
    };
    for (const ItemRec* it : g.items) {
        auto p = std::find_if(parts.begin(), parts.end(), [&](const auto& x) { return keyed(x.first, *it); });
        if (p == parts.end()) p = parts.insert(parts.end(), {part_key(*it), {}});
        p->second.push_back(it->pos);
    }
    std::stable_sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) {
        return *std::min_element(a.second.begin(), a.second.end()) < *std::min_element(b.second.begin(), b.second.end());
    });
    return parts;
}

PlaylistParts playlist_parts(const Plan& plan, const std::string& where, const std::vector<ItemRec>& items) {
    PlaylistParts out;
    out.clips = written_clips(plan, where, items);
    out.groups.reserve(out.clips.groups.size());
    for (const auto& g : out.clips.groups) {
        for (auto& [key, places] : clip_parts(g)) {
            append_part_arg(out.text, key, std::move(places));
            out.ends.push_back(out.text.size());
        }
        out.groups.push_back(out.ends.size());
    }
    return out;
}

std::vector<std::string> PlaylistParts::parts(std::size_t group) const {
    const std::size_t from = group ? groups.at(group - 1) : 0, to = groups.at(group);
    std::vector<std::string> out;
    out.reserve(to - from);
    for (std::size_t k = from; k < to; ++k) {
        const std::size_t at = k ? ends[k - 1] : 0;
        out.emplace_back(text, at, ends[k] - at);
    }
    return out;
}

// ---- the session's audio files and converted copies ------------------------------------------

bool render_key(std::string_view key) {
    auto ends = [&](std::string_view t) { return key.size() >= t.size() && key.substr(key.size() - t.size()) == t; };
    return key.find("|loop|") != std::string_view::npos || ends("|rev") || ends("|inv");
}

std::vector<const FileRec*> session_files(const Plan& plan) {
    const std::set<std::string> used = used_files(plan);
    std::vector<const FileRec*> v;
    for (const auto& [key, rec] : plan.files) {
        bool looped_only = false;
        if (!render_key(key) && !used.count(key)) {
            const std::string loop = key + "|loop|";
            for (const auto& [k2, r2] : plan.files)
                if (k2.compare(0, loop.size(), loop) == 0) looped_only = true;
        }
        if (!looped_only) v.push_back(&rec);
    }
    return v;
}

void convert_copy(const Run& run, FileRec& rec, std::int64_t rate) {
    RateConverted got;
    try {
        if (!run.rate_converter) throw std::invalid_argument("sample-rate conversion is not part of this build");
        got = run.rate_converter(rec.path, rec.copy, rate);
    } catch (const Refuse&) {
        throw;
    } catch (const std::invalid_argument& e) {
        throw Refuse(rec.path + cfmt(": not converted to %lld Hz (", static_cast<long long>(rate)) + e.what() + ")");
    } catch (const std::system_error& e) {
        throw Refuse(rec.path + cfmt(": not converted to %lld Hz (", static_cast<long long>(rate)) + e.what() + ")");
    } catch (const std::bad_alloc& e) {
        throw Refuse(rec.path + cfmt(": not converted to %lld Hz (", static_cast<long long>(rate)) + e.what() + ")");
    }
    if (got.frames != rec.frames)
        throw Refuse(rec.path + cfmt(": converted to %lld frames where %lld were planned",
                                     static_cast<long long>(got.frames), static_cast<long long>(rec.frames)));
}

// ---- video items as one video track -----------------------------------------------------------

std::vector<Placement> reaper_view(const std::vector<std::pair<int, std::vector<Placement>>>& tracks) {
    struct Item {
        int track;
        Placement p;
    };
    std::vector<Item> items;
    std::vector<std::int64_t> cuts;
    for (const auto& [n, starts] : tracks)
        for (const auto& p : starts) {
            items.push_back({n, p});
            cuts.push_back(p.start);
            cuts.push_back(p.start + p.length);
        }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<Placement> out;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        const std::int64_t a = cuts[k], b = cuts[k + 1];
        const Item* shown = nullptr;
        for (const auto& it : items) {
            if (!(it.p.start <= a && a < it.p.start + it.p.length)) continue;
            if (!shown || it.track > shown->track || (it.track == shown->track && it.p.start > shown->p.start))
                shown = &it;
        }
        if (!shown) continue;
        Placement run{a, shown->p.offset + (a - shown->p.start), b - a};
        if (!out.empty() && out.back().start + out.back().length == a &&
            out.back().offset + out.back().length == run.offset)
            out.back().length += b - a;
        else
            out.push_back(run);
    }
    return out;
}

std::optional<std::vector<Placement>> view_track(const Plan& plan) {
    if (!plan.video || plan.video->tracks.size() < 2 || !plan.run->on("SORVANT_VIDEOVIEW")) return std::nullopt;
    std::vector<std::pair<int, std::vector<Placement>>> all;
    for (const auto& [n, t] : plan.video->tracks) all.emplace_back(n, t.starts);
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Placement> view = reaper_view(all);
    std::vector<Placement> top = all.front().second;
    std::sort(top.begin(), top.end(), [](const Placement& a, const Placement& b) {
        return std::tie(a.start, a.offset, a.length) < std::tie(b.start, b.offset, b.length);
    });
    if (top == view) return std::nullopt;
    return view;
}

std::size_t video_tracks(const Plan& plan) {
    if (!plan.video || plan.video->tracks.empty()) return 0;
    return plan.video->tracks.size() + (view_track(plan) ? 1 : 0);
}

}  // namespace sorvant
