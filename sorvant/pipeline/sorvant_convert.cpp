// The session writer pipeline: "Audio Files" filled, the empty template carried through the
// session tools step by step (each step's session on disk in the work folder up to the fades,
// in memory after them), the session's folder lists made its own, and the session file
// written and read back against the Plan.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <variant>

#include "common/digest.hpp"
#include "common/parallel.hpp"
#include "common/files.hpp"
#include "common/heap.hpp"
#include "common/text.hpp"
#include "sorvant/writers/clips/addalts.hpp"
#include "sorvant/writers/clips/addclip.hpp"
#include "sorvant/writers/clips/addclips.hpp"
#include "sorvant/writers/clips/addfades.hpp"
#include "sorvant/writers/clips/addstereo.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"
#include "sorvant/playback/cgenv.hpp"
#include "sorvant/writers/clips/setclips.hpp"
#include "sorvant/writers/clips/setelastic.hpp"
#include "sorvant/writers/timeline/addnotes.hpp"
#include "container/ptxtree.hpp"
#include "container/room.hpp"
#include "sorvant/writers/timeline/sessionpaths.hpp"
#include "sorvant/writers/mix/setauto.hpp"
#include "sorvant/writers/mix/setdepth.hpp"
#include "sorvant/writers/mix/setmix.hpp"
#include "sorvant/writers/tracks/setmute.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/files/filecopy.hpp"
#include "sorvant/files/srconv.hpp"
#include "sorvant/files/volpath.hpp"
#include "sorvant/files/workdirs.hpp"
#include "sorvant/pipeline/sorvant_check.hpp"
#include "sorvant/pipeline/sorvant_ordersteps.hpp"
#include "sorvant/pipeline/sorvant_notesteps.hpp"
#include "sorvant/pipeline/sorvant_timesteps.hpp"
#include "sorvant/pipeline/sorvant_timesteps.hpp"
#include "sorvant/pipeline/sorvant_written.hpp"

namespace sorvant {

namespace fs = std::filesystem;
using common::cfmt;

// The Pan Depth, the notes and the track order (where the plan orders the tracks) of the final
// file, read from one parse of it; a reading that fails fails in its turn among the checks. `of`,
// a hash of the file's bytes, tells them from others.
struct FinalRead {
    std::string depth;
    std::vector<addnotes::Note> notes;
    std::vector<std::string> order;
    std::exception_ptr depth_failed, notes_failed, order_failed;
    std::size_t of = 0;
};

namespace {

// A hash of bytes that tells one file's bytes from another's: four lanes of eight bytes a
// step, each multiplied on its own, so that a large file costs a fraction of std::hash.
std::size_t bytes_hash(std::string_view b) {
    constexpr std::uint64_t K = 0x9e3779b97f4a7c15ULL;
    const char* p = b.data();
    std::size_t n = b.size();
    auto word = [](const char* at) {
        std::uint64_t w;
        std::memcpy(&w, at, sizeof w);
        return w;
    };
    std::uint64_t h0 = n, h1 = K, h2 = ~K, h3 = K ^ n;
    for (; n >= 32; p += 32, n -= 32) {
        h0 = (h0 ^ word(p)) * K;
        h1 = (h1 ^ word(p + 8)) * K;
        h2 = (h2 ^ word(p + 16)) * K;
        h3 = (h3 ^ word(p + 24)) * K;
    }
    for (; n >= 8; p += 8, n -= 8) h0 = ((h0 ^ (h0 >> 31)) ^ word(p)) * K;
    std::uint64_t tail = 0;
    std::memcpy(&tail, p, n);
    std::uint64_t r = (h0 ^ tail) * K;
    for (const std::uint64_t h : {h1, h2, h3}) r = ((r ^ (r >> 31)) ^ h) * K;
    return static_cast<std::size_t>(r ^ (r >> 32));
}

// The least samples a copy holds to be made behind a stand-in while the steps run: below it
// the copy costs less than its thread.
constexpr std::int64_t AHEAD_LEAST = std::int64_t(16) << 20;
// A sample read and written one by one (converted to the session's rate, looped, reversed,
// flipped) against one copied whole: the audio stage's work in copied samples.
constexpr long long SAMPLE_PATH_WORK = 12;

// The free heap a stage's steps may leave behind them before its pages go back.
constexpr std::size_t FREE_PAGES_KEPT = std::size_t(32) << 20;
// The free heap the project's reading may leave for the session's first steps to take again;
// past it, the rest is more than they take before the session grows.
constexpr std::size_t FREE_PAGES_REUSED = std::size_t(24) << 20;
// How long the session steps' free pages are kept for their next blocks, in milliseconds.
constexpr long STEPS_FREE_PAGES_MS = 100;


bool is_file(const std::string& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// One render made into the session's audio folder; what the file or the memory refuses
// becomes the conversion's refusal, after the caller's words about the file.
template <class F>
void render(const FileRec& rec, F&& make, const std::string& what) {
    try {
        make();
    } catch (const Refuse&) {
        throw;
    } catch (const std::invalid_argument& e) {
        throw Refuse(rec.path + what + e.what() + ")");
    } catch (const std::system_error& e) {
        throw Refuse(rec.path + what + e.what() + ")");
    } catch (const std::bad_alloc& e) {
        throw Refuse(rec.path + what + e.what() + ")");
    }
}


std::string tracks_text(const std::vector<std::pair<Bytes, int>>& v) {
    std::string s = "[";
    for (std::size_t k = 0; k < v.size(); ++k) s += (k ? ", " : "") + ("(" + common::repr(v[k].first)) + cfmt(", %d)", v[k].second);
    return s + "]";
}

// One clip on a lane as the read-back compares it: name, file offset, file samples, start, file.
using ClipRow = std::tuple<Bytes, std::uint64_t, std::uint64_t, std::uint64_t, std::uint32_t>;

std::string rows_text(const std::vector<ClipRow>& v) {
    std::string s = "[";
    for (std::size_t k = 0; k < v.size(); ++k) {
        const auto& [name, off, len, pos, file] = v[k];
        s += (k ? ", (" : "(") + common::repr(name) +
             cfmt(", %llu, %llu, %llu, file %u)", static_cast<unsigned long long>(off),
                  static_cast<unsigned long long>(len), static_cast<unsigned long long>(pos), file);
    }
    return s + "]";
}

// What the clip runs of a conversion keep, beginning with the headers its reader read.
std::shared_ptr<addclips::Kept> new_kept(const Plan& plan) {
    auto kept = std::make_shared<addclips::Kept>();
    kept->heads(plan.run->wav_facts.heads);
    return kept;
}

// Whether the tool's entry is the writer built into the converter, whose lanes are known.
template <class Entry>
bool built_in(Run& run, const char* tool, Entry* own) {
    const auto& tools = tool_entries(run);
    const auto found = tools.find(tool);
    if (found == tools.end()) return false;
    const auto* e = found->second.template target<Entry*>();
    return e && *e == own;
}

// The clips the clip runs put on the lanes of each track's own playlist and of its alternate
// playlists, read back from the session against the plan: each clip's name, file, offset,
// length and place, lane by lane (a stereo track's left lane, then its right), in the lane's
// order.
void check_clips(const Plan& plan, const WrittenClips& written, ptxtree::Tree& tree, common::BytesView plain,
                 const addclips::Kept* runs) {
    // Only the clip writers built into the converter are known to put them there.
    if (!built_in(*plan.run, "addclips", &addclips::main)) return;
    const bool stereo_built = built_in(*plan.run, "addstereo", &addstereo::main);
    const bool alts_built = built_in(*plan.run, "addalts", &addalts::main);
    std::optional<addclip::Sess> S;
    std::map<std::string, std::uint32_t> filenos;
    auto fileno_of = [&](const std::string& key) {
        auto it = filenos.find(key);
        if (it != filenos.end()) return it->second;
        if (!S) S.emplace(tree, plain);
        const FileRec& rec = plan.files.at(key);
        const auto off = offline_arg(rec, plan.rate);
        const addclip::Widths widths{rec.channels == 2 ? 2 : 1};
        // The file as the clip runs read it, where they read it for these widths.
        const addclip::Wav* read = runs && off.empty() ? runs->file_read(rec.copy) : nullptr;
        if (read && read->widths != widths) read = nullptr;
        const addclip::Wav w = read ? *read
                               : off.empty() ? addclip::Wav(rec.copy, widths)
                                             : addclip::Wav::offline(rec.copy, off[1], widths);
        const auto n = addclips::find_file(*S, w);
        if (!n) throw Refuse("the written session, read back, does not hold the file " + rec.copy);
        return filenos[key] = *n;
    };
    std::optional<std::vector<addclips::BackClip>> clip_list;  // read once, for every lane
    std::optional<addclips::LaneNames> lanes;
    // A clip asked for: its item, the file its group plays, and whether its name bears the
    // suffix of its lane's side (the halves of a stereo item).
    struct Asked {
        const ItemRec* it;
        std::uint32_t fileno;
        bool suffixed;
    };
    auto name_of = [](const Asked& a, int side) {
        return a.suffixed ? Bytes(a.it->label) + addstereo::SUFFIX[side] : Bytes(a.it->label);
    };
    auto row_of = [&](const Asked& a, int side) {
        const ItemRec& it = *a.it;
        return ClipRow(name_of(a, side), static_cast<std::uint64_t>(it.src),
                       static_cast<std::uint64_t>(it.slen && *it.slen ? *it.slen : it.len),
                       static_cast<std::uint64_t>(it.pos), a.fileno);
    };
    // Whether the row read back is the clip asked for, read in place.
    auto holds = [](const addclips::BackRow& r, const Asked& a, int side) {
        const ItemRec& it = *a.it;
        if (r.fileno != a.fileno || r.start != static_cast<std::uint64_t>(it.pos) ||
            static_cast<std::uint64_t>(r.offset) != static_cast<std::uint64_t>(it.src) ||
            static_cast<std::uint64_t>(r.length) != static_cast<std::uint64_t>(it.slen && *it.slen ? *it.slen : it.len))
            return false;
        const common::BytesView name(r.name), label(it.label);
        const common::BytesView suffix = a.suffixed ? common::BytesView(addstereo::SUFFIX[side]) : common::BytesView();
        return name.size() == label.size() + suffix.size() && name.starts_with(label) && name.ends_with(suffix);
    };
    auto by_place = [](const Asked& a, const Asked& b) {
        return std::make_pair(a.it->pos, a.it->pos + a.it->len) < std::make_pair(b.it->pos, b.it->pos + b.it->len);
    };
    // One playlist: its lane (or two) named lane, against the clips the clip runs handed on.
    auto prove = [&](const TrackRec& tr, const PlaylistClips& clips, const std::string& lane, const std::string& where) {
        const std::vector<ClipGroup>& groups = clips.groups;
        const int sides = tr.width == 2 ? 2 : 1;
        std::vector<std::vector<Asked>> asked(sides);
        for (const auto& g : groups) {
            const int channels = plan.files.at(g.file).channels;
            if (channels == 2 && !stereo_built) return;
            if (sides == 1) {
                if (channels != 1 || g.side) return;  // not a form the mono lane is written in
                const std::uint32_t fileno = fileno_of(g.file);
                for (const ItemRec* it : g.items) asked[0].push_back({it, fileno, false});
            } else if (g.side) {
                if (channels != 1) return;
                const std::uint32_t fileno = fileno_of(g.file);
                for (const ItemRec* it : g.items) asked[*g.side].push_back({it, fileno, false});
            } else {
                if (channels != 2) return;
                const std::uint32_t fileno = fileno_of(g.file);
                for (int side : {0, 1})
                    for (const ItemRec* it : g.items) asked[side].push_back({it, fileno, true});
            }
        }
        if (asked[0].empty() && (sides == 1 || asked[1].empty())) return;
        if (!clip_list) clip_list = addclips::read_clip_list(tree);
        if (!lanes) lanes.emplace(tree);
        for (int side = 0; side < sides; ++side) {
            std::vector<Asked>& want = asked[side];
            std::stable_sort(want.begin(), want.end(), by_place);
            const auto lane_side = sides == 2 ? std::optional<std::int64_t>(side) : std::nullopt;
            const std::vector<addclips::BackRow> rows = addclips::read_lane(*lanes, *clip_list, lane, lane_side);
            bool same = rows.size() == want.size();
            for (std::size_t k = 0; same && k < rows.size(); ++k) same = holds(rows[k], want[k], side);
            if (same) continue;
            // The rows of both, as texts, only for the refusal.
            std::vector<ClipRow> asked_rows, got;
            for (const Asked& a : want) asked_rows.push_back(row_of(a, side));
            for (const auto& r : rows)
                got.emplace_back(r.name, static_cast<std::uint64_t>(r.offset), static_cast<std::uint64_t>(r.length),
                                 r.start, r.fileno);
            throw Refuse("the written session, read back, holds clips " + rows_text(got) + " on " + where +
                         (sides == 2 ? (side == 0 ? " (its left lane)" : " (its right lane)") : "") + ", not " +
                         rows_text(asked_rows));
        }
    };
    for (const auto& tr : plan.tracks) {
        prove(tr, written.clips(plan, tr), tr.name, tr.where);
        if (tr.alts && alts_built)
            for (const AltRec& a : *tr.alts)
                prove(tr, written.clips(plan, tr, a), a.name,
                      "the alternate playlist " + common::repr_text(a.name) + " of " + tr.where);
    }
}

template <class T, class F>
std::string list_text(const std::vector<T>& v, F&& text) {
    std::string s = "[";
    for (std::size_t k = 0; k < v.size(); ++k) s += (k ? ", " : "") + text(v[k]);
    return s + "]";
}

// The mutes, faders and pans of the audio-track snapshot and the final file's Pan Depth, read
// back against the plan.
// The mutes and faders of the snapshot, read with its track list; a reading that fails fails in
// its turn among the checks.
struct MixRead {
    std::vector<setmute::State> mutes;
    std::vector<setmix::Row> mixes;
    std::exception_ptr mutes_failed, mixes_failed;
};
MixRead read_mix_of(const addtracks::Small& S) {
    MixRead r;
    try {
        r.mutes = setmute::read_mutes(S);
    } catch (...) {
        r.mutes_failed = std::current_exception();
    }
    try {
        r.mixes = setmix::read_mix(S);
    } catch (...) {
        r.mixes_failed = std::current_exception();
    }
    return r;
}

// The final file's readings from its tree and plain bytes.
FinalRead read_tree(const Plan& plan, ptxtree::Tree& tree, common::BytesView plain) {
    FinalRead r;
    try {
        r.depth = setdepth::read_depth(tree);
    } catch (...) {
        r.depth_failed = std::current_exception();
    }
    try {
        r.notes = addnotes::read_notes(tree);
    } catch (...) {
        r.notes_failed = std::current_exception();
    }
    if (!plan.order.empty()) {
        try {
            r.order = ordersteps::read_order(plan, tree, plain);
        } catch (...) {
            r.order_failed = std::current_exception();
        }
    }
    return r;
}

FinalRead read_final(const Plan& plan, const Bytes& final_raw) {
    Bytes plain;
    ptxtree::TreePtr tree;
    try {
        tree = ptxtree::Tree::unscrambled(final_raw, plain);
    } catch (...) {
        FinalRead r;
        r.depth_failed = r.notes_failed = r.order_failed = std::current_exception();
        return r;
    }
    return read_tree(plan, *tree, plain);
}

void check_mix(const Plan& plan, const MixRead& read, const FinalRead& final_read) {
    std::vector<setmute::State> mutes;
    std::vector<setmix::Row> mixes;
    for (const auto& t : plan.tracks) {
        mutes.push_back(setmute::State{Bytes(t.name), t.width, t.mute});
        const Mix& x = t.mix;
        mixes.push_back(t.width == 2 ? setmix::Row{Bytes(t.name), 2, x.vol.value_or(0), x.panl.value_or(-100),
                                                   x.panr.value_or(100)}
                                     : setmix::Row{Bytes(t.name), t.width, x.vol.value_or(0), x.pan.value_or(0), 0});
    }
    if (read.mutes_failed) std::rethrow_exception(read.mutes_failed);
    const auto& got_mutes = read.mutes;
    if (got_mutes != mutes)
        throw Refuse("the written session, read back, holds tracks " + list_text(got_mutes, setmute::state_text) +
                     ", not " + list_text(mutes, setmute::state_text));
    if (read.mixes_failed) std::rethrow_exception(read.mixes_failed);
    const auto& got_mixes = read.mixes;
    if (got_mixes != mixes)
        throw Refuse("the written session, read back, holds faders and pans " + list_text(got_mixes, setmix::row_text) +
                     ", not " + list_text(mixes, setmix::row_text));
    if (final_read.depth_failed) std::rethrow_exception(final_read.depth_failed);
    const std::string& depth = final_read.depth;
    const std::string asked = plan.depth.value_or("3.0");
    if (depth != asked) throw Refuse("the written session, read back, holds Pan Depth -" + depth + ", not -" + asked);
}

}  // namespace

namespace {

std::string gain_text(const std::variant<double, std::vector<std::pair<std::uint32_t, double>>>& v) {
    if (const double* d = std::get_if<double>(&v)) return common::num_text(*d);
    std::string s = "[";
    const auto& pts = std::get<1>(v);
    for (std::size_t k = 0; k < pts.size(); ++k)
        s += (k ? ", (" : "(") + std::to_string(pts[k].first) + ", " + common::num_text(pts[k].second) + ")";
    return s + "]";
}

std::string gain_rows_text(const std::vector<setclips::GainRow>& v) {
    std::string s = "[";
    for (std::size_t k = 0; k < v.size(); ++k)
        s += (k ? ", (" : "(") + common::repr(v[k].name) + ", " + gain_text(v[k].value) + ")";
    return s + "]";
}

std::string asked_gains_text(const std::vector<setclips::GainWant>& v) {
    std::string s = "[";
    for (std::size_t k = 0; k < v.size(); ++k) {
        std::string g;
        if (const double* d = std::get_if<double>(&v[k].gain)) {
            g = common::num_text(*d);
        } else {
            g = "[";
            const auto& line = std::get<cgenv::Line>(v[k].gain);
            for (std::size_t j = 0; j < line.size(); ++j)
                g += (j ? ", (" : "(") + std::to_string(line[j].first) + ", " + common::num_text(line[j].second) + ")";
            g += "]";
        }
        s += (k ? ", (" : "(") + common::repr(v[k].clip) + ", " + g + ")";
    }
    return s + "]";
}

double round_to(double x, int places) {
    const double f = std::pow(10.0, places);
    return std::nearbyint(x * f) / f;
}

// The clip mutes, locks, gains and colours of the audio-track snapshot, read from the one load
// of it that the tracks and clips are read from; a load or a reading that fails fails in its
// turn among the checks.
struct ClipStateRead {
    setclips::State state;
    std::vector<setclips::ColorRow> colors;
    std::exception_ptr open_failed, state_failed, colors_failed;
};
// The clip rows from which the state is read apart.
constexpr std::size_t STATE_READ_APART = 2048;
void read_clip_state(const setclips::Clips& back, ClipStateRead& r) {
    // The placements both read are read once.
    setclips::Clips::Placed placed;
    try {
        r.state = back.state(placed);
    } catch (...) {
        r.state_failed = std::current_exception();
    }
    try {
        r.colors = back.colors(placed);
    } catch (...) {
        r.colors_failed = std::current_exception();
    }
}

// Those against what the clip state step asked for.
void check_clip_state(const Plan& plan, const WrittenClips& written, const std::vector<setclips::GainWant>& gains,
                      const ClipStateRead& back) {
    if (back.open_failed) std::rethrow_exception(back.open_failed);
    if (back.state_failed) std::rethrow_exception(back.state_failed);
    const auto& [rows, got_gains] = back.state;
    int muted = 0, locked = 0, want_muted = 0, want_locked = 0;
    for (const auto& r : rows) {
        muted += r.muted;
        locked += r.locked;
    }
    std::set<std::string> stereo;
    // Each track's written playlists, for the mutes and locks and then the colours.
    for (const auto& t : plan.tracks) {
        auto look = [&](const std::vector<ItemRec>& items) {
            for (const auto& it : items)
                if (it.channels == 2) stereo.insert(it.label);
        };
        look(t.items);
        if (t.alts)
            for (const auto& a : *t.alts) look(a.items);
        for (const auto& [name, items] : written.playlists(plan, t))
            for (const ItemRec* it : items) {
                want_muted += it->mute;
                want_locked += it->lock;
            }
    }
    std::vector<setclips::GainRow> want;
    for (const auto& g : gains) {
        setclips::GainRow row{g.clip, 0.0};
        if (const double* d = std::get_if<double>(&g.gain)) {
            row.value = round_to(*d, 4);
        } else {
            std::vector<std::pair<std::uint32_t, double>> pts;
            for (const auto& [frame, dbv] : cgenv::frames(std::get<cgenv::Line>(g.gain), g.src))
                pts.emplace_back(static_cast<std::uint32_t>(frame), round_to(static_cast<float>(dbv), 3));
            row.value = std::move(pts);
        }
        const std::string name(g.clip.begin(), g.clip.end());
        if (stereo.count(name)) {
            want.push_back(setclips::GainRow{Bytes(name + ".L"), row.value});
            want.push_back(setclips::GainRow{Bytes(name + ".R"), row.value});
        } else {
            want.push_back(std::move(row));
        }
    }
    auto order = [](const setclips::GainRow& a, const setclips::GainRow& b) {
        return std::tie(a.name, a.value) < std::tie(b.name, b.value);
    };
    std::vector<setclips::GainRow> read = got_gains;
    std::sort(read.begin(), read.end(), order);
    std::sort(want.begin(), want.end(), order);
    if (muted != want_muted || locked != want_locked || read != want)
        throw Refuse(cfmt("the written session, read back, holds %d muted and %d locked clip(s) and gains ", muted, locked) +
                     gain_rows_text(got_gains) + cfmt(", not %d, %d and ", want_muted, want_locked) +
                     asked_gains_text(gains));

    if (back.colors_failed) std::rethrow_exception(back.colors_failed);
    std::map<std::pair<Bytes, std::uint64_t>, int> colors, asked;
    for (const auto& c : back.colors)
        if (c.color != -2) colors[{c.track, c.start}] = c.color;
    for (const auto& t : plan.tracks) {
        const PlaylistItems& lists = written.playlists(plan, t);
        for (std::size_t k = 0; k < lists.size(); ++k)
            for (const ItemRec* it : lists[k].second)
                if (const auto c = written_color(lists, k, *it)) asked[{Bytes(lists[k].first), static_cast<std::uint64_t>(it->pos)}] = *c;
    }
    if (colors != asked) {
        auto text = [](const std::map<std::pair<Bytes, std::uint64_t>, int>& m) {
            std::string s = "[";
            int n = 0;
            for (const auto& [key, index] : m) {
                if (n == 6) break;
                s += (n++ ? ", ((" : "((") + common::repr(key.first) + cfmt(", %llu), %d)",
                                                                          static_cast<unsigned long long>(key.second), index);
            }
            return s + "]";
        };
        throw Refuse("the written session, read back, holds clip colors " + text(colors) + ", not " + text(asked));
    }
}

}  // namespace

Pipeline::Pipeline(PlanPtr plan_, std::string tmpl_, std::string outdir_, std::string name_, std::string work_)
    : plan(std::move(plan_)),
      tmpl(std::move(tmpl_)),
      outdir(std::move(outdir_)),
      name(std::move(name_)),
      work(std::move(work_)),
      home(plan->run->session_home.empty() ? outdir : plan->run->session_home),
      dst(common::join_path(outdir, name + ".zud")),
      audio(common::join_path(outdir, "Audio Files")),
      literal(plan->run->literal_steps) {}

std::string Pipeline::work_file(int k, std::string_view tail) const {
    return common::join_path(work, cfmt("step%02d", k) + std::string(tail));
}

void Pipeline::audio_copies() {
    if (::mkdir(audio.c_str(), 0777) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot make " + audio);
    Plan& p = *plan;
    const std::set<std::string> used = used_files(p);
    std::set<std::string> decoded;
    for (const auto& [src, wav] : p.decoded) decoded.insert(wav);
    const long long n = static_cast<long long>(p.files.size());
    long long k = 0;
    // A decoded copy takes its times from the file it was decoded from.
    auto times_of = [&p](const std::string& path) {
        const std::string* src = p.dec_src.find(abs_norm(path));
        return src ? *src : path;
    };
    // A plain file converted, named where it lies, or copied: a large one behind a stand-in.
    auto place = [&](FileRec& rec, const std::string& copy) {
        if (rec.src_rate && *rec.src_rate != 0) {
            rec.copy = copy;
            convert_copy(*p.run, rec, p.rate);
            render(rec, [&] { filecopy::keep_times(times_of(rec.path), copy); }, ": its converted copy not written (");
        } else if (p.run->options.reference && !decoded.count(abs_norm(rec.path))) {
            rec.copy = rec.path;
        } else {
            rec.copy = copy;
            if (auto a = filecopy::Ahead::prepare(rec.path, copy, times_of(rec.path), AHEAD_LEAST))
                ahead.push_back(std::move(*a));
            else
                filecopy::copy(rec.path, copy, times_of(rec.path));
        }
    };
    // A source the session names only through its looped renders is not copied itself.
    auto loops_only = [&](const std::string& key) {
        if (used.count(key)) return false;
        const std::string loop = key + "|loop|";
        for (const auto& [k2, r2] : p.files)
            if (k2.compare(0, loop.size(), loop) == 0) return true;
        return false;
    };
    // What handling a file takes, by the branches below and place's.
    auto place_work = [&](const FileRec& rec) -> long long {
        const long long samples = std::max<long long>(rec.frames, 0) * std::max(rec.channels, 1);
        if (rec.src_rate && *rec.src_rate != 0) return samples * SAMPLE_PATH_WORK;
        if (p.run->options.reference && !decoded.count(abs_norm(rec.path))) return 0;
        return samples;
    };
    auto work_of = [&](const std::string& key, const FileRec& rec) -> long long {
        if (rec.offline) return 0;
        if (key.find("|loop|") != std::string::npos || render_key(key))
            return std::max<long long>(rec.frames, 0) * std::max(rec.channels, 1) * SAMPLE_PATH_WORK;
        return loops_only(key) ? 0 : place_work(rec);
    };
    StageWork work;
    for (const auto& [key, rec] : p.files) work.total += work_of(key, rec);
    for (const auto& [key, rec] : p.wide_files) work.total += place_work(rec);
    auto each_file = [&] {
        for (auto& [key, rec] : p.files) {
            entry(*plan->run).progress(1, "audio", k++, n, work);
            workdirs::check_stop();
            const std::size_t behind = ahead.size();
            const long long took = work_of(key, rec);
            const std::string copy = common::join_path(audio, rec.base);
            if (rec.offline) {
                rec.copy = rec.path;
            } else if (key.find("|loop|") != std::string::npos) {
                rec.copy = copy;
                if (!rec.loop) throw std::logic_error(key + ": a looped render without its first frame and length");
                render(rec, [&] {
                    srconv::loop_file(rec.path, copy, p.rate, rec.loop->first, rec.loop->second);
                    filecopy::keep_times(times_of(rec.path), copy);
                }, ": its loop not written (");
            } else if (render_key(key)) {
                rec.copy = copy;
                const bool rev = key.size() >= 4 && (key.compare(key.size() - 4, 4, "|rev") == 0 ||
                                                     key.find("|rev|") != std::string::npos);
                std::int64_t got = 0;
                render(rec, [&] {
                    got = srconv::reverse_file(rec.path, copy, p.rate, rev, rec.inv);
                    filecopy::keep_times(times_of(rec.path), copy);
                },
                       std::string(": its ") + (rev ? "reversed" : "flipped") + " copy not written (");
                if (got != rec.frames)
                    throw Refuse(rec.path + cfmt(": copied into %lld frames where %lld were planned",
                                                 static_cast<long long>(got), static_cast<long long>(rec.frames)));
            } else if (loops_only(key)) {
                rec.copy = rec.path;
            } else {
                place(rec, copy);
            }
            // A copy made behind a stand-in is done when the writing stage begins.
            if (ahead.size() == behind) work.done += took;
        }
        // The files of the wide tracks.
        for (auto& [key, rec] : p.wide_files) {
            workdirs::check_stop();
            place(rec, common::join_path(audio, rec.base));
        }
    };
    try {
        each_file();
    } catch (const workdirs::ExitRequest&) {
        throw;
    } catch (...) {
        // A copy behind a stand-in came before this failure: its own failure is the one told.
        for (auto& a : ahead) plan->run->ahead_copy(a);
        throw;
    }
    if (ahead.empty()) return;
    try {
        copying = std::async(std::launch::async, [this, copy = plan->run->ahead_copy] {
            for (auto& a : ahead) copy(a);
        });
    } catch (const std::system_error&) {
        for (auto& a : ahead) plan->run->ahead_copy(a);  // no thread to be had: the copies are made here
        ahead.clear();
        return;
    }
    // The writing stage begins once the audio is whole, as far as the progress lines tell.
    said = true;
    writing_owed = true;
}

void Pipeline::settle_copies() {
    if (copying.valid()) {
        try {
            copying.get();
        } catch (...) {
            writing_owed = false;  // the run ends in the audio stage
            throw;
        }
    }
    if (writing_owed) {
        writing_owed = false;
        entry(*plan->run).progress(2, "writing", std::nullopt, std::nullopt, std::nullopt);
    }
}

void Pipeline::audio_tracks() {
    if (!said) entry(*plan->run).progress(2, "writing", std::nullopt, std::nullopt, std::nullopt);
    said = true;
    raw = common::read_file(tmpl);
    std::vector<addtracks::Spec> specs;
    for (const auto& t : plan->tracks) specs.emplace_back(Bytes(t.name), t.width);
    auto refuse_failed = [](const std::vector<blocks::Check>& checks) {
        std::string failed;
        for (const auto& [what, ok] : checks)
            if (!ok) failed += (failed.empty() ? "" : "; ") + what;
        if (!failed.empty()) throw Refuse("addtracks's check of its own output failed: " + failed);
    };
    step = 0;
    cur = work_file(0, ".zud");
    if (!literal) {
        // The session held in memory from here; step 0 is written only for a tool that reads it.
        held = ptxtree::hold(raw);
        if (!specs.empty()) {
            const std::vector<addtracks::TrackLog> logs = addtracks::add_tracks(held, specs);
            raw = held.raw();
            refuse_failed(addtracks::check_session(*held.tree, raw, held.plain, raw, specs, logs));
        }
        // The steps read the held session from here: its stored bytes are made again when asked for.
        Bytes().swap(raw);
        runs.clear();
        return;
    }
    std::vector<addtracks::TrackLog> logs;
    if (!specs.empty()) std::tie(raw, logs) = addtracks::add_tracks(raw, specs);
    common::write_file_atomic(cur, raw);
    if (!specs.empty()) {
        addtracks::CheckResult res = addtracks::check_out(nullptr, raw, cur, specs, logs);
        refuse_failed(res.checks);
        // The read-back of the tracks reads these very bytes again unless a clip step follows.
        checked_raw = std::move(res.raw2);
        checked_tree = std::move(res.tree2);
    }
    runs.clear();
}

void Pipeline::part_clips() {
    clip_stage([&] {
        for (const auto& tr : plan->tracks) clip_runs(tr, tr.items, nullptr);
    });
}

void Pipeline::clip_stage(const std::function<void()>& stage, bool clips_beside) {
    clip_seed.clear();
    held.digest_ahead = false;
    stage_plain = held.plain.share();
    if (!literal) {
        if (!clip_kept) clip_kept = new_kept(*plan);
        clip_kept->batch(true);
    }
    struct Done {
        Pipeline& p;
        ~Done() {
            p.clip_seed.clear();
            p.stage_plain.reset();
            p.held.digest_ahead = true;
            if (!p.clip_kept) return;
            // A stage that ended before its write leaves its edits unwritten, and the session unused.
            if (p.clip_kept->unwritten()) p.clip_kept->drop();
            p.clip_kept->batch(false);
        }
    } done{*this};
    stage();
    write_clips(clips_beside);
}

void Pipeline::write_clips(bool clips_beside) {
    clips_ahead.reset();
    if (!clip_kept || !clip_kept->unwritten()) return;
    // The written clips, worked out from the plan alone, on a thread of their own while the
    // session is written; the write reads nothing of the plan. What working them out throws is
    // left for written_now, which works them out again where the plan is not what they were
    // worked out from.
    std::future<WrittenClipsPtr> clips;
    if (clips_beside)
        clips = common::ahead([p = plan, r = std::move(run_clips)]() mutable { return written_clips_of(*p, {}, std::move(r)); });
    try {
        clip_kept->write(held);
    } catch (const Refuse&) {
        throw;
    } catch (const std::exception& x) {
        throw Refuse((runs.empty() ? std::string("addclips") : runs.back().tool) + " stopped on a fault: " + x.what());
    }
    if (clips.valid()) {
        try {
            clips_ahead = clips.get();
        } catch (const std::exception&) {
        }
    }
}

const std::string& Pipeline::stage_seed() {
    if (!clip_seed.empty()) return clip_seed;
    if (literal) {
        clip_seed = common::hex(common::sha256(common::read_file(cur)));
    } else if (held.plain.share() != stage_plain.lock()) {
        // Written in the stage, where writes begin no digest: the digest of its stored form is
        // made from the plain bytes, and neither that form nor a kept copy of it is made for it.
        clip_seed = common::hex(ptxtree::stored_sha256(held.plain));
    } else {
        clip_seed = common::hex(held.digest().get());
    }
    return clip_seed;
}

void Pipeline::clip_runs(const TrackRec& tr, const std::vector<ItemRec>& items, const AltRec* alt) {
    clip_runs(tr, playlist_parts(*plan, tr.where, items), alt);
}

void Pipeline::clip_runs(const TrackRec& tr, PlaylistParts pp, const AltRec* alt) {
    PlaylistClips& pc = pp.clips;
    const std::optional<std::string> playlist = alt ? std::optional<std::string>(alt->name) : std::nullopt;
    // The items are told as not written, never dropped unsaid.
    for (const auto& nw : pc.unwritten)
        if (std::find(plan->not_written.begin(), plan->not_written.end(), nw) == plan->not_written.end())
            plan->not_written.push_back(nw);
    for (std::size_t k = 0; k < pc.groups.size(); ++k) {
        const ClipGroup& g = pc.groups[k];
        workdirs::check_stop();
        const FileRec& rec = plan->files.at(g.file);
        const std::string tool = rec.channels == 1 ? "addclips" : "addstereo";
        std::vector<std::string> parts = pp.parts(k);
        ++step;
        const std::string next = work_file(step, ".zud");
        std::vector<std::string> args;
        if (g.side) args.insert(args.end(), {"--side", std::to_string(*g.side)});
        if (playlist) args.insert(args.end(), {"--playlist", *playlist});
        if (auto name = whole_name(rec)) args.insert(args.end(), {"--whole-name", std::move(*name)});
        for (auto& a : offline_arg(rec, plan->rate)) args.push_back(std::move(a));
        args.insert(args.end(), {"--seed", stage_seed()});
        args.insert(args.end(), {"--manifest", work_file(step, ".manifest.txt"), "--", cur, next, rec.copy, tr.name});
        args.insert(args.end(), parts.begin(), parts.end());
        if (literal) {
            run_tool(*plan->run, tool, args, work_file(step, ".out.txt"));
            if (!is_file(next)) throw Refuse(tool + " wrote no file for " + rec.base + " on " + tr.where);
        } else {
            run_held(tool, std::move(args), next, rec.base + " on " + tr.where);
        }
        runs.push_back(ToolRun{tool, tr.name, rec.base, std::move(parts)});
        cur = next;
    }
    // The clips handed on, kept for the written clips by the places of the track and playlist.
    const TrackRec* const first = plan->tracks.data();
    const std::less<const TrackRec*> below;
    if (!below(&tr, first) && below(&tr, first + plan->tracks.size()) && (!alt || tr.alts)) {
        const auto k = static_cast<std::size_t>(&tr - first);
        const std::size_t j = alt ? static_cast<std::size_t>(alt - tr.alts->data()) + 1 : 0;
        run_clips.resize(plan->tracks.size());
        if (run_clips[k].size() <= j) run_clips[k].resize(j + 1);
        run_clips[k][j] = std::move(pc);
    }
    // Each run frees a session a little smaller than the next one's: the heap's free pages go
    // back once they add up, or the track steps would hold many sessions' worth of them. They
    // are counted only as the process grows: the count walks the whole heap.
    if (free_pages_due.passed(common::peak_resident())) common::return_free_pages_over(FREE_PAGES_KEPT);
}

// ---- Elastic Audio ---------------------------------------------------------------------------

namespace {

// Whether any item of the track's playlists (its own, then its alternate ones) meets the test.
template <class F>
bool any_item(const TrackRec& t, F&& test) {
    for (const auto& it : t.items)
        if (test(it)) return true;
    if (t.alts)
        for (const auto& a : *t.alts)
            for (const auto& it : a.items)
                if (test(it)) return true;
    return false;
}

}  // namespace

void Pipeline::elastic_audio() {
    elog.clear();
    std::vector<setelastic::Ask> asks;
    for (const auto& t : plan->tracks) {
        if (!t.elastic || t.elastic->empty()) continue;
        if (!any_item(t, [](const ItemRec& it) { return it.slen && *it.slen != 0; })) continue;
        const bool pitched = any_item(t, [](const ItemRec& it) { return it.pitch != 0.0; });
        asks.push_back(setelastic::Ask{Bytes(t.name), Bytes(*t.elastic), !pitched});
    }
    if (asks.empty()) return;
    ++step;
    if (literal) {
        std::tie(raw, elog) = setelastic::set_elastic(raw, asks);
        cur = work_file(step, ".zud");
        common::write_file_atomic(cur, raw);
    } else {
        auto [fresh, log] = setelastic::set_elastic(held.raw(), asks);
        held = ptxtree::hold(std::move(fresh));
        elog = std::move(log);
        cur = work_file(step, ".zud");
    }
}

// ---- clip state and colour ---------------------------------------------------------------------

void Pipeline::clip_state(const WrittenClips& clips) {
    Plan& p = *plan;
    std::vector<setclips::Place> places;
    gains.clear();
    clog.clear();
    std::set<std::string> seen;
    auto gain_of = [&](const ItemRec& it) {
        const bool line = it.gline && !it.gline->empty();
        const bool level = it.gain && *it.gain != 0.0;
        if (!(line || level) || !seen.insert(it.label).second) return;
        if (!line) {
            gains.push_back(setclips::GainWant{Bytes(it.label), setclips::Gain(*it.gain), it.src});
            return;
        }
        // A line that reaches into the clip's head under a crossfade is written from its first
        // point, that many frames before the clip's first.
        const std::int64_t lead = std::min<std::int64_t>(0, it.gline->front().first);
        cgenv::Line from = *it.gline;
        for (auto& p : from) p.first -= lead;
        gains.push_back(setclips::GainWant{Bytes(it.label), setclips::Gain(std::move(from)), it.src + lead});
    };
    for (const auto& t : p.tracks) {
        // The track's own playlist, then each alternate one: their clips' states alike.
        const PlaylistItems& lists = clips.playlists(p, t);
        std::vector<OwnColor> cols;
        for (const auto& [name, items] : lists)
            for (const ItemRec* it : items)
                if (it->color) cols.push_back({&it->where, &*it->color});
        if (!cols.empty()) tell_colors(p, t.where, cols, "item(s)");
        for (std::size_t k = 0; k < lists.size(); ++k)
            for (const ItemRec* it : lists[k].second) {
                setclips::Wanted w;
                if (it->mute) w.mute = true;
                if (it->lock) w.lock = true;
                w.color = written_color(lists, k, *it);
                if (w.mute || w.lock || w.color) places.push_back(setclips::Place{Bytes(lists[k].first), it->pos, w});
            }
        for (const ItemRec* it : lists.front().second) gain_of(*it);
    }
    for (const auto& t : p.tracks)
        if (t.alts)
            for (const auto& a : *t.alts)
                for (const auto& it : a.items) gain_of(it);
    if (places.empty() && gains.empty()) return;
    ++step;
    // A gain line the session cannot hold is the conversion's refusal, in the clip model's words.
    auto set = [&](common::BytesView in) {
        try {
            return setclips::set_clips(in, places, gains);
        } catch (const std::invalid_argument& e) {
            throw Refuse(std::string("the clip gains: ") + e.what());
        }
    };
    if (literal) {
        Bytes next;
        std::tie(next, clog) = set(common::read_file(cur));
        cur = work_file(step, ".zud");
        common::write_file_atomic(cur, next);
    } else {
        auto [next, log] = set(held.raw());
        held = ptxtree::hold(std::move(next));
        clog = std::move(log);
        cur = work_file(step, ".zud");
    }
}

void Pipeline::run_held(const std::string& tool, std::vector<std::string> args, const std::string& next,
                        const std::string& what) {
    using Entry = int (*)(const std::vector<std::string>&);
    const auto& tools = tool_entries(*plan->run);
    const auto found = tools.find(tool);
    const Entry* e = found == tools.end() ? nullptr : found->second.target<Entry>();
    // The built-in clip writers run on the held session itself.
    void (*in_memory)(const std::vector<std::string>&, ptxtree::Held&) = nullptr;
    const bool parts = e && *e == &addclips::main;
    if (parts) in_memory = &addclips::run_held;
    const bool stereo = e && *e == &addstereo::main;
    if (stereo) in_memory = &addstereo::run_held;
    if (e && *e == &addfades::main) in_memory = &addfades::run_held;
    const bool alts = e && *e == &addalts::main;
    if (alts) in_memory = [](const std::vector<std::string>& a, ptxtree::Held& h) { addalts::run_held(a, h); };
    // On a tree the clip runs have edited and not written, the built-in playlist tool edits on: the
    // stage writes the session once. Another tool reads the session as written.
    const bool unwritten = alts && clip_kept && clip_kept->batching() && clip_kept->edits_counted();
    if (!parts && !stereo && !unwritten) write_clips();
    if (in_memory) {
        std::vector<std::string>& argv = args;
        argv.insert(argv.begin(), tool);
        try {
            if (parts || stereo) {
                if (!clip_kept) clip_kept = new_kept(*plan);
                if (parts) addclips::run_held(argv, held, *clip_kept);
                else addstereo::run_held(argv, held, *clip_kept);
            } else if (unwritten) {
                const int blocks_in = held.tree->nblocks;
                const addalts::Unwritten u =
                    addalts::run_unwritten(argv, held, clip_kept->id_counts(held), &clip_kept->index_carried());
                clip_kept->edited(held, u.made, u.blocks, blocks_in, u.added, &addalts::check_written);
            } else if (alts && clip_kept) {
                // The clip runs after it go on with their index of the ids, given what it added, and
                // the playlist runs with the index model and tracks it leaves.
                const std::weak_ptr<const Bytes> was = held.plain.share();
                std::vector<Bytes> made;
                addalts::run_held(argv, held, &made, &clip_kept->index_carried());
                clip_kept->grew(was, held, made);
            } else {
                in_memory(argv, held);
            }
        } catch (const Refuse&) {
            throw;
        } catch (const std::exception& x) {
            throw Refuse(tool + " stopped on a fault: " + x.what());
        }
        return;
    }
    // A tool run by its command line reads the step file before it and writes its own.
    common::write_file_atomic(cur, held.raw());
    run_tool(*plan->run, tool, args, work_file(step, ".out.txt"));
    if (!is_file(next)) throw Refuse(tool + " wrote no file for " + what);
    const bool ahead = held.digest_ahead;
    held = ptxtree::hold(common::read_file(next));
    held.digest_ahead = ahead;
}

void Pipeline::into_memory(bool snapshot) {
    mlog.clear();
    clip_runs_over();  // no clip run follows
    // The held session stays for the mix step, which writes on its tree. Without the snapshot
    // its stored bytes are made only where the strip steps write on them instead.
    if (literal) raw = common::read_file(cur);
    else raw = snapshot ? held.take_raw() : Bytes();
    if (snapshot) tracks_raw = raw;
    for (const auto& l : elog) mlog.push_back("setelastic: " + l);
    for (const auto& l : clog) mlog.push_back("setclips: " + l);
}

void Pipeline::strip_steps() {
    // The snapshot is taken again once these steps are made: its copy goes while they parse.
    Bytes().swap(tracks_raw);
    tracks_plain = common::SharedBytes();
    const Plan& p = *plan;
    std::vector<setmute::Want> muted;
    std::vector<setmix::Want> mixed;
    for (const auto& t : p.tracks) {
        if (t.mute) muted.emplace_back(Bytes(t.name), true);
        setmix::Settings s;
        if (t.mix.vol) s.emplace_back("vol", *t.mix.vol);
        if (t.mix.pan) s.emplace_back("pan", *t.mix.pan);
        if (t.mix.panl) s.emplace_back("panl", *t.mix.panl);
        if (t.mix.panr) s.emplace_back("panr", *t.mix.panr);
        if (!s.empty()) mixed.emplace_back(Bytes(t.name), std::move(s));
    }
    auto take = [&](std::pair<Bytes, std::vector<std::string>> got, const std::string& prefix) {
        raw = std::move(got.first);
        for (const auto& l : got.second) mlog.push_back(prefix + l);
    };
    // The mix is written on the session held from the clip steps where no step writes before it:
    // its tree, without a parse of its own, and the stored bytes go while it writes.
    if (!held.tree || !muted.empty() || mixed.empty()) {
        // Empty, raw is what into_memory left in the held session (a session's are never empty).
        if (raw.empty()) raw = held.take_raw();
        held = {};
    }
    if (!muted.empty()) take(setmute::set_mutes(raw, muted), "");
    if (held.tree) {
        Bytes().swap(raw);
        held.drop_raw();
        take(setmix::set_mix(held, mixed), "");
        try {
            dropping = std::async(std::launch::async, [tree = std::move(held.tree)]() mutable { tree.reset(); });
        } catch (const std::system_error&) {
            // No thread to be had: the tree is freed here, with the task that would have held it.
        }
        held = {};
    } else if (!mixed.empty()) {
        take(setmix::set_mix(raw, mixed), "");
    }
    raw = timesteps::strip_attributes(p, std::move(raw), mlog);
    if (p.depth && !p.depth->empty() && *p.depth != "3.0") take(setdepth::set_depth(raw, *p.depth), "setdepth: ");
    tracks_raw = raw;
    // The steps from here to the read-back parse sessions of their own: a tree kept for the
    // read-back would double what they hold, so it goes now and the read-back parses afresh.
    checked_raw.clear();
    checked_tree.reset();
}

void Pipeline::automation() {
    std::vector<setauto::Mode> modes;
    std::vector<setauto::LaneWant> mutes;
    std::vector<setauto::PanWant> pans, knob_pans;
    // The volume lanes and their pans are read where the plan holds them.
    std::vector<setauto::LaneRef> volumes;
    std::map<Bytes, setauto::PanRef> vol_pans;
    for (const auto& t : plan->tracks) {
        const Bytes name(t.name);
        if (t.amode != 1) modes.push_back(setauto::Mode{name, t.amode, 0});
        if (t.mauto) mutes.push_back(setauto::LaneWant{name, t.mauto->first, t.mauto->second});
        if (!t.vauto) {
            if (t.pauto) pans.push_back(setauto::PanWant{name, *t.pauto});
            if (t.pauto2 && !t.pauto2->empty()) knob_pans.push_back(setauto::PanWant{name, *t.pauto2});
            continue;
        }
        volumes.push_back(setauto::LaneRef{t.name, t.vauto->first, &t.vauto->second});
        if (t.pauto) vol_pans.emplace(name, &*t.pauto);
        else if (t.pauto2 && !t.pauto2->empty()) vol_pans.emplace(name, &*t.pauto2);
    }
    // An aux strip holds no mode run the mode writer reads back: the plan names an aux
    // track's mode as not written.
    pans.insert(pans.end(), knob_pans.begin(), knob_pans.end());
    auto said = [&](const std::vector<std::string>& lines) {
        for (const auto& l : lines) mlog.push_back("setauto: " + l);
    };
    if (!modes.empty()) {
        auto got = setauto::set_modes(raw, modes);
        raw = std::move(got.first);
        said(got.second);
    }
    // The lanes are written on one parse of the session, held in memory from lane to lane.
    if (!mutes.empty() || !pans.empty() || !volumes.empty()) {
        ptxtree::Held lanes = ptxtree::hold(std::move(raw));
        lanes.digest_ahead = false;  // no step after the lanes seeds from the session's digest
        if (!mutes.empty()) said(setauto::set_mute(lanes, mutes));
        if (!pans.empty()) said(setauto::set_pan(lanes, pans));
        if (!volumes.empty()) said(setauto::set_volume(lanes, volumes, vol_pans));
        raw = lanes.take_raw();
        // The lanes' tree is the one a parse of what they wrote gives: the steps after read it.
        if (lanes.tree) reading = Reading{std::move(lanes.plain), std::move(lanes.tree)};
    }
    raw = timesteps::tempo_and_meter(*plan, std::move(raw), mlog);
}

void Pipeline::before_midi() {
    premidi_in_snapshot = false;
    bool lanes_read = false;
    try {
        // The lanes' tree where `raw` still holds what they wrote; the read-back's parse of the
        // snapshot where `raw` is the snapshot; else a parse of its own.
        lanes_read = reading && reading->tree && ptxtree::stores(raw, reading->plain);
        if (lanes_read)
            premidi_master = addmaster::read_master(*reading->tree);
        else if (common::BytesView(tracks_raw) == common::BytesView(raw))
            premidi_in_snapshot = true;
        else
            premidi_master = addmaster::read_master(raw);
    } catch (...) {
        premidi_fault = std::current_exception();
    }
    // The lanes' tree is kept for the colour scheme where it still reads the session; else it
    // goes before the steps that rewrite the session.
    if (!lanes_read) reading.reset();
    raw = timesteps::tick_tracks(*plan, std::move(raw), mlog);
}

void Pipeline::session_paths() {
    if (!plan->run->on("SORVANT_SESSIONPATHS")) return;
    // The final file read from the tree the writer's read-back read, before it goes.
    std::shared_ptr<FinalRead> read;
    const auto read_written = [&](ptxtree::Tree& t, common::BytesView plain) {
        read = std::make_shared<FinalRead>(read_tree(*plan, t, plain));
    };
    std::optional<colorscheme::Written> on_read = std::move(schemed);
    schemed.reset();
    // The colour codings set on the reading and not yet written are written with the folder lists,
    // and read back from the tree of what was written before the final file's readings.
    const auto read_both = [&](ptxtree::Tree& t, common::BytesView plain) {
        on_read->back(t);
        read_written(t, plain);
    };
    const bool unwritten = on_read && on_read->back;
    common::BytesView last;
    if (unwritten && reading) last = common::BytesView(reading->plain);
    auto [fresh, log] = unwritten ? sessionpaths::set_paths(Bytes(), std::move(on_read->tree), home, name, read_both,
                                                            volpath::own_system(), last)
                        : on_read ? sessionpaths::set_paths(std::move(on_read->plain), std::move(on_read->tree), home,
                                                            name, read_written)
                                  : sessionpaths::set_paths(std::move(raw), home, name, read_written);
    on_read.reset();
    reading.reset();
    raw = std::move(fresh);
    if (read) read->of = bytes_hash(raw);
    final_read = std::move(read);
    for (const auto& l : log) mlog.push_back("sessionpaths: " + l);
}

void Pipeline::write_session() {
    const std::string to = copying.valid() ? common::part_path(dst, ".part") : dst;
    common::write_file_atomic(to, raw);
    if (to != dst) waiting = to;
    if (!common::file_holds(to, raw)) throw Refuse("the session read back differs from what was written");
}

void Pipeline::place_session() {
    settle_copies();
    if (waiting.empty()) return;
    if (::rename(waiting.c_str(), dst.c_str()) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot replace " + dst);
    waiting.clear();
}

void Pipeline::clip_runs_over() {
    // What the clip runs kept from run to run goes, but for the audio files they read.
    if (!clip_kept) return;
    clip_kept->drop();
    clips_read = std::move(clip_kept);
}

void Pipeline::read_back() {
    // The final file, read where the session paths did not read these very bytes, first: each of
    // its readings' faults is kept for its turn among the checks, and its tree goes before the
    // snapshot is parsed.
    if (!final_read || final_read->of != bytes_hash(raw)) {
        final_read.reset();
        auto read = std::make_shared<FinalRead>(read_final(*plan, raw));
        read->of = bytes_hash(raw);
        final_read = std::move(read);
        common::return_free_pages();
    }
    const FinalRead& final_back = *final_read;
    // Tracks: the audio tracks of the snapshot, in session order; then the clips on their lanes.
    std::vector<std::pair<Bytes, int>> got, asked;
    for (const auto& t : plan->tracks) asked.emplace_back(Bytes(t.name), t.width);
    // The snapshot loaded once, proved rewritable, for its tracks, clips and clip state; where it
    // is not, its tracks and clips are read from a parse of it, and the load's refusal comes in
    // the clip state's turn.
    ClipStateRead clip_state;
    std::optional<setclips::Clips> back;
    // It is loaded on its own bytes, unscrambled in place, and stored again from wherever they
    // are: once read, where the load refuses them, or where a check refuses the snapshot.
    Bytes bytes;
    struct StoredAgain {
        Bytes& raw;
        Bytes& bytes;
        std::optional<setclips::Clips>& back;
        void operator()() {
            if (raw.empty()) raw = ptxtree::scramble(std::move(back ? back->plain : bytes));
        }
        ~StoredAgain() { (*this)(); }
    } stored_again{tracks_raw, bytes, back};
    try {
        bytes = tracks_plain.empty() ? ptxtree::unscramble(std::move(tracks_raw)) : tracks_plain.take();
        back.emplace(setclips::Clips::Plain{}, std::move(bytes));
    } catch (...) {
        clip_state.open_failed = std::current_exception();
        stored_again();
    }
    Bytes plain;
    ptxtree::TreePtr tree;
    // Where the snapshot holds many clips, their state is read on a thread of its own while the
    // tracks and clips are checked: both only read the snapshot, and the state's faults wait for
    // their turn among the checks.
    std::jthread state_read;
    if (back && back->rows_room() >= STATE_READ_APART) {
        try {
            state_read = std::jthread([&] { read_clip_state(*back, clip_state); });
        } catch (const std::system_error&) {
            read_clip_state(*back, clip_state);
        }
    } else if (back) {
        read_clip_state(*back, clip_state);
    } else if (checked_tree && checked_raw == tracks_raw) {
        tree = checked_tree;
        plain = ptxtree::unscramble(tracks_raw);
    } else {
        tree = ptxtree::Tree::unscrambled(tracks_raw, plain);
    }
    ptxtree::Tree& snapshot = back ? *back->tree : *tree;
    const common::BytesView snapshot_plain = back ? common::BytesView(back->plain) : common::BytesView(plain);
    if (premidi_in_snapshot) {
        try {
            premidi_master = addmaster::read_master(snapshot);
        } catch (...) {
            premidi_fault = std::current_exception();
        }
    }
    MixRead mix;
    {
        std::optional<addtracks::Small> own;
        if (!back) own.emplace(snapshot, snapshot_plain, trackrows::ReadSwitches{.hidden_ok = true});
        const addtracks::Small& S = back ? *back->S : *own;
        for (const auto& t : S.tracks) got.emplace_back(t.name, t.width);
        mix = read_mix_of(S);
    }
    if (got != asked)
        throw Refuse("the written session, read back, holds tracks " + tracks_text(got) + ", not " + tracks_text(asked));
    const WrittenClips& clips = written_now();
    check_clips(*plan, clips, snapshot, snapshot_plain, clip_kept ? clip_kept.get() : clips_read.get());
    if (state_read.joinable()) state_read.join();
    // The snapshot's tree and its bytes go before the readers below parse sessions of their own.
    stored_again();
    back.reset();
    tree.reset();
    checked_tree.reset();
    Bytes().swap(plain);
    common::return_free_pages();
    check_mix(*plan, mix, final_back);
    // Each reader below parses a session of its own no larger than the snapshot, on the pages
    // the one before it freed: none goes back between them.
    check_clip_state(*plan, clips, gains, clip_state);
    check_master();
    timesteps::check_strips(*plan, tracks_raw);
    timesteps::check_time(*plan, raw);
    if (final_back.notes_failed) std::rethrow_exception(final_back.notes_failed);
    notesteps::check_notes(*plan, final_back.notes);
    if (final_back.order_failed) std::rethrow_exception(final_back.order_failed);
    ordersteps::check_order(*plan, final_back.order, raw, folder_wants);
}

Converted Pipeline::result() { return Converted{dst, std::move(runs), std::move(mlog), clips_written}; }

const WrittenClips& Pipeline::written_now() {
    clips_written = written_clips_of(*plan, std::move(clips_written), std::move(run_clips));
    run_clips.clear();
    return *clips_written;
}

Converted Pipeline::run() {
    // A session built under a temporary name records its files where they will be.
    const volpath::PlacedAs placed(home != outdir ? outdir : std::string(), home);
    audio_copies();
    try {
        return steps_after_copies();
    } catch (...) {
        // A copy behind the steps came before them: its failure is the run's.
        if (!waiting.empty()) ::unlink(waiting.c_str());
        waiting.clear();
        settle_copies();
        throw;
    }
}

Converted Pipeline::steps_after_copies() {
    workdirs::check_stop();
    // The audio is in place: each clip's file is looked up in listings kept for the run.
    const volpath::ListingMemo listings;
    if (!literal) {
        try {
            return session_steps();
        } catch (const Refuse&) {
            // The held session is dropped, never used again: the steps run once more through their
            // files and refuse as they always have.
            held = {};
            checked_raw.clear();
            checked_tree.reset();
            reading.reset();
            tracks_plain = common::SharedBytes();
            literal = true;
        }
    }
    return session_steps();
}

Converted Pipeline::session_steps() {
    // The free pages go back where a stage has freed its session's copies before the next. The
    // project's text and the planning's scratch, gone by now, are kept up to a bound: the clip
    // stage's sessions take those pages next, and would fault every one of them in again.
    common::return_free_pages_over(FREE_PAGES_REUSED);
    // The planning kept its free pages long for its own next blocks and for the clip stage's
    // first; from here the steps hand theirs back soon, as their sessions come and go.
    common::keep_free_pages(STEPS_FREE_PAGES_MS);
    // The trees the steps parse and copy take the large chunks the trees before them gave back,
    // up to the session paths: what is kept goes before their write and the read-back, where a
    // run holds the most.
    std::optional<ptxtree::Room::Use> in_room(std::in_place, plan->run->room);
    audio_tracks();
    workdirs::check_stop();
    elastic_audio();
    part_clips();
    alt_playlists();
    // The clips written, worked out once the clip runs are over: the clip state and the fades
    // only read the plan, so the one check of them serves both and the unwritten lines. Those
    // the alternate playlists' write worked out beside it are of the plan as it stands: nothing
    // since has changed it.
    clip_runs_over();
    if (clips_ahead) clips_written = std::move(clips_ahead);
    else written_now();
    const WrittenClips& clips = *clips_written;
    clip_state(clips);
    fades(clips);
    common::return_free_pages();
    // What no step writes is named, never dropped unsaid.
    file_unwritten(*plan, clips);
    into_memory(false);
    strip_steps();
    buses_and_auxes();
    sends();
    aux_strips();
    automation();
    clear_outputs();
    balance_splits();
    build_sends();
    wide_buses();
    master_pan();
    master_fader();
    raw = timesteps::timecode(*plan, std::move(raw), mlog);
    before_midi();
    if (!plan->midi_tracks.empty()) {
        midi_tracks();
        inst_sends();
        midi_clips();
    }
    order_plan();
    inserts();
    plug_outputs();
    midi_outputs();
    widened_knobs();
    wide_tracks();
    vcas_and_order();
    folders();
    // The video tracks join the session before its groups: a track adder refuses a session
    // that holds groups other than <ALL>.
    video();
    groups();
    melodyne();
    workdirs::check_stop();
    // The memory locations after the last track adder: each holds a record for every track.
    raw = timesteps::markers(*plan, std::move(raw), mlog);
    raw = notesteps::notes(*plan, std::move(raw), mlog);
    color_scheme();
    in_room.reset();
    session_paths();
    write_session();
    common::return_free_pages();
    read_back();
    place_session();
    return result();
}

Converted convert(const PlanPtr& plan, const std::string& tmpl, const std::string& outdir, const std::string& name,
                  const std::string& work) {
    return Pipeline(plan, tmpl, outdir, name, work).run();
}

// ---- order, folders and colour ------------------------------------------------------------------

void Pipeline::order_plan() {
    ordersteps::OrderPlan p = ordersteps::plan_order(*plan);
    plan->order = std::move(p.order);
    mlog.insert(mlog.end(), p.log.begin(), p.log.end());
    for (const auto& [where, what] : p.moved) skip_once(*plan, where, what);
    insert_wants.clear();
    for (auto& [track, ins] : p.inserts) insert_wants.push_back({std::move(track), ins.plug, ins.values, ins.flags});
}

void Pipeline::vcas_and_order() {
    vca_masters();
    raw = ordersteps::put_order(*plan, std::move(raw), mlog);
}

void Pipeline::folders() {
    folder_wants = ordersteps::plan_folders(*plan);
    if (folder_wants.empty()) return;
    auto [fresh, lines] = setfolder::set_folders(raw, folder_wants);
    raw = std::move(fresh);
    for (const auto& l : lines) mlog.push_back("setfolder: " + l);
}

void Pipeline::color_scheme() {
    // The session paths write on the reading colorscheme made of what it wrote: the session goes
    // on plain, never scrambled and parsed again between the two.
    schemed.reset();
    if (!plan->run->on("SORVANT_SESSIONPATHS")) {
        reading.reset();
        raw = ordersteps::color_scheme(*plan, std::move(raw), mlog);
        return;
    }
    colorscheme::Written written;
    // The codings are set on a parse of the session, handed on unwritten: the session paths write
    // once for both, on the plain bytes the parse views, kept as the reading till then.
    std::function<ptxtree::TreePtr()> parsed;
    if (plan->run->on("SORVANT_SCHEME")) {
        // Where no step since the snapshot changed the session, the plain bytes serve as the
        // snapshot too: its stored copy goes before the parse.
        const bool as_snapshot = !tracks_raw.empty() && tracks_raw == raw;
        if (reading && ptxtree::stores(raw, reading->plain)) {
            // The lanes' tree, where no step since has changed the session: the stored bytes go,
            // and the session paths write it from the bytes the lanes last wrote, copying the
            // blocks no edit since has touched.
            Bytes().swap(raw);
        } else {
            // The codings are set on the parse alone: the stored bytes are unscrambled in place.
            reading.reset();
            common::SharedBytes plain(ptxtree::unscramble(std::move(raw)));
            ptxtree::TreePtr tree = ptxtree::Tree::viewing(plain);
            reading = Reading{std::move(plain), std::move(tree)};
        }
        if (as_snapshot) {
            tracks_plain = reading->plain;
            Bytes().swap(tracks_raw);
        }
        parsed = [&] { return std::move(reading->tree); };
    } else {
        reading.reset();
    }
    Bytes fresh = ordersteps::color_scheme(*plan, std::move(raw), mlog, &written, parsed);
    // A tree handed on unwritten views the reading's plain bytes: they stay for the session paths.
    if (!written.back) reading.reset();
    if (written.tree) schemed = std::move(written);
    else raw = std::move(fresh);
}

// ---- the entry points ----------------------------------------------------------------------------

EntryPoints& entry(Run& run) {
    EntryPoints& e = run.entry;
    if (!e.convert)
        e.convert = [](const PlanPtr& plan, const std::string& tmpl, const std::string& outdir, const std::string& name,
                       const std::string& work) { return convert(plan, tmpl, outdir, name, work); };
    if (!e.check_text)
        e.check_text = [](const PlanPtr& plan, const std::string& rpp, const std::string& tmpl) {
            return check_text(plan, rpp, tmpl);
        };
    return e;
}

}  // namespace sorvant
