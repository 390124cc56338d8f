// The naming pass over a track's clip records: the part of its file a stretched clip plays
// once its span is final, the lines of what is not written of a clip, and each clip's name
// in the session; and the session's registry of clip names.

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "common/numbers.hpp"
#include "common/text.hpp"
#include "sorvant/files/filestat.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_item.hpp"
#include "sorvant/project/sorvant_reading.hpp"
#include "sorvant/playback/cgenv.hpp"

namespace sorvant {

using common::cfmt;

namespace {

bool ends_with(const std::string& s, std::string_view t) {
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A file's path in a clip key: lower-cased where its volume folds case (the path with its
// letters' case swapped reaches the same file), as it stands where the volume tells case apart
// or the file is not there to ask.
std::string key_path(const std::string& path) {
    std::string swapped = path;
    for (char& c : swapped)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        else if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (swapped == path) return lower(path);
    const auto a = filestat::of(path);
    if (!a) return lower(path);
    // Where the swapped folder is no folder, no name in it is reached: asked once a folder.
    const std::size_t cut = swapped.rfind('/');
    if (cut != std::string::npos && cut > 0 && swapped.compare(0, cut, path, 0, cut) != 0) {
        const auto folder = filestat::of(swapped.substr(0, cut));
        if (!folder || !S_ISDIR(folder->mode)) return path;
    }
    const auto b = filestat::of(swapped);
    if (b && a->same_file(*b)) return lower(path);
    return path;
}

double as_num(std::int64_t v) { return static_cast<double>(v); }

// The file frame a stretch map plays at place p: straight between its pairs, held at its ends.
double map_at(const std::vector<std::pair<std::int64_t, std::int64_t>>& m, std::int64_t p) {
    for (std::size_t k = 0; k + 1 < m.size(); ++k) {
        const auto [p0, f0] = m[k];
        const auto [p1, f1] = m[k + 1];
        if (p0 <= p && p <= p1) {
            // The product is exact; one rounding in the division.
            const __int128 num = static_cast<__int128>(p - p0) * (f1 - f0);
            const auto q = static_cast<double>(static_cast<long double>(num) / static_cast<long double>(p1 - p0));
            return as_num(f0) + q;
        }
    }
    if (!m.empty() && p > m.back().first) return as_num(m.back().second);
    return m.empty() ? 0.0 : as_num(m.front().second);
}

// A stretched clip's part of its file after a cut may have moved its start or end.
void settle_stretch(ItemRec& c) {
    const auto& m = *c.wmap;
    const std::int64_t d = c.pos - c.wpos, n = c.len;
    const auto a0 = static_cast<std::int64_t>(common::round_half_even(map_at(m, d)));
    const auto a1 = static_cast<std::int64_t>(common::round_half_even(map_at(m, d + n)));
    std::vector<std::pair<std::int64_t, std::int64_t>> inner;
    for (std::size_t k = 1; k + 1 < m.size(); ++k) {
        const auto [p, q] = m[k];
        if (!(d < p && p < d + n && a0 < q && q < a1)) continue;
        if (!inner.empty() && !(p - d > inner.back().first && q - a0 > inner.back().second)) continue;
        inner.emplace_back(p - d, q - a0);
    }
    if (a1 <= a0) throw Refuse(c.where + ": cut for an overlap, nothing of its file is left under its stretch map");
    c.src = a0;
    c.slen = a1 - a0;
    c.inner = std::move(inner);
}

// The stretch, pitch and timing a clip is played with, as its name's further key.
void add_stretch(ClipMark& k, const ItemRec& c, const Plan& plan, bool ticks) {
    for (const auto& [p, q] : c.inner) {
        k.emplace_back(as_num(p));
        k.emplace_back(as_num(q));
    }
    if (c.pitch != 0.0) {
        k.emplace_back(std::string("pitch"));
        k.emplace_back(c.pitch);
    }
    if (ticks) {
        k.emplace_back(std::string("ticks"));
        k.emplace_back(*c.tick);
        if (plan.tempo && plan.tempo->size() > 1) k.emplace_back(as_num(c.pos));
        else k.emplace_back(std::monostate{});
    }
}

bool stretched(const ItemRec& c) { return c.slen && *c.slen != 0; }

// An item that plays its whole file is the file's own clip, of the file's name: an item's name
// other than it is not kept. The file's name with its extension is written without it, a name
// the session holds differently.
void whole_file_name(Plan& plan, const ItemRec& c, const FileRec& rec) {
    if (!c.whole || c.asked.empty() || c.asked == rec.stem) return;
    plan.skip(c.where,
              "plays its whole file, so it is the file's own clip " + common::repr_text(rec.stem) +
                  " (the item's name is not kept)",
              DIFF);
}

}  // namespace

const std::string& Plan::clip_key_path(const std::string& path) {
    if (last_key_path && last_key_path->first == path) return last_key_path->second;
    auto [at, fresh] = key_paths.try_emplace(path);
    if (fresh) at->second = key_path(path);
    last_key_path = &*at;
    return at->second;
}

std::string Plan::clip_name(const std::string& label, const FileRec& rec, std::int64_t start, std::int64_t length,
                            const std::string& where, double gain, const ClipMark& mark) {
    // The key is made in room kept for it, and copied only for a part of a file not named yet.
    static thread_local ClipKey probe;
    probe.file.assign(clip_key_path(rec.path));
    if (rec.loop)
        probe.file += cfmt("|loop|%lld|%lld", static_cast<long long>(rec.loop->first),
                           static_cast<long long>(rec.loop->second));
    if (rec.rev) probe.file += "|rev";
    if (rec.inv) probe.file += "|inv";
    probe.start = start;
    probe.length = length;
    if (gain != 0.0) probe.gain = gain;
    else probe.gain.reset();
    probe.mark = mark;
    if (auto it = clip_name_of.find(probe); it != clip_name_of.end()) {
        if (!label.empty() && label != it->second) {
            // Said for most items of a project that plays parts of its files again: made in one piece.
            static constexpr std::string_view rest =
                " in the session, the name of the clip of the same part of its file that an item before it plays (the "
                "session holds one clip of the part, of one name)";
            std::string what;
            what.reserve(8 + it->second.size() + rest.size());
            what.append("named ");
            common::append_repr(what, it->second);
            what.append(rest);
            skip(where, std::move(what), DIFF);
        }
        return it->second;
    }
    ClipKey key = probe;

    auto a_stem = [&](const std::string& name) {
        if (name == rec.stem) return true;
        // No record holds the name as its stem unless one holds it in lower case.
        if (!name.empty() && !stem_record(*this, name)) return false;
        for (const auto& [k, f] : files)
            if (f.stem == name) return true;
        for (const auto& [k, f] : wide_files)
            if (f.stem == name) return true;
        return false;
    };
    auto taken = [&](const std::string& name) { return clip_names.contains(name) || a_stem(name); };

    const std::string kept = label.empty() ? label : pt_name(label, where);
    const bool usable = !kept.empty() && !taken(kept) && kept.find('=') == std::string::npos &&
                        kept.find('@') == std::string::npos && !ends_with(kept, ".L") && !ends_with(kept, ".R") &&
                        kept.front() != '-';
    std::string name = kept;
    if (!usable) {
        for (long long k = 1;; ++k) {
            name = item::numbered(rec.stem, k);
            if (!taken(name)) break;
        }
        if (!kept.empty())
            skip(where,
                 "named " + common::repr_text(name) + " in the session (the name " + common::repr_text(kept) +
                     " is taken, or cannot be handed on)",
                 DIFF);
        else
            notes.push_back(where + ": an item with no name, named " + common::repr_text(name) + " in the session");
    }
    clip_names.set(name, key);
    clip_name_of.emplace(std::move(key), name);
    return name;
}

void Plan::name_items(TrackRec& tr) {
    for (ItemRec& c : tr.items) {
        if (c.wmap) settle_stretch(c);

        // A take volume envelope on a stereo clip of two mono files: its static gain instead.
        if (c.cgenv && c.split) {
            skip(c.where, "take " + std::string(ENV_NOTE) +
                              " VOLENV (NOT written on a stereo clip of two mono files: its static gain is written)");
            c.gain = c.cgenv->gain;
            c.cgenv.reset();
        }
        // A take volume envelope, and the fades Pro Tools holds no curve of, as a clip gain line.
        if (c.cgenv || !c.cgfades.empty()) {
            volcurve::Points pts;
            bool fader = false;
            double base = std::pow(10.0, c.gain.value_or(0.0) / 20.0);
            if (c.cgenv) {
                fader = c.cgenv->scaled;
                base = c.cgenv->factor;
                const double shift = static_cast<double>(c.pos - c.cgenv->origin) / static_cast<double>(rate);
                for (const auto& p : c.cgenv->points) pts.push_back(volcurve::Point{p.t - shift, p.v, p.shape});
            }
            const double L = static_cast<double>(c.len) / static_cast<double>(rate);
            std::vector<std::tuple<bool, double, Rise>> drawn;
            std::vector<double> marks;
            for (const auto& f : c.cgfades) {
                const double secs = static_cast<double>(f.len) / static_cast<double>(rate);
                drawn.emplace_back(f.side == "in", secs, f.rise);
                marks.push_back(f.side == "in" ? secs : L - secs);
            }
            cgenv::Gain mul;
            if (!drawn.empty())
                mul = [drawn, L](double t) {
                    double g = 1.0;
                    for (const auto& [in, secs, rise] : drawn) {
                        const double u = in ? t / secs : (L - t) / secs;
                        if (u < 1.0) g *= rise(std::max(0.0, u));
                    }
                    return g;
                };
            // The line of fades alone is decided by the gain, the length and the fades.
            std::optional<FadeLineKey> key;
            if (!c.cgenv && std::isfinite(base)) {
                key.emplace(base, c.len, std::vector<std::tuple<std::string, std::int64_t, double, double>>{});
                for (const auto& f : c.cgfades) {
                    if (!f.from || !std::isfinite(f.from->first) || !std::isfinite(f.from->second)) {
                        key.reset();
                        break;
                    }
                    std::get<2>(*key).emplace_back(f.side, f.len, f.from->first, f.from->second);
                }
            }
            const auto known = key ? fade_lines.find(*key) : fade_lines.end();
            // A crossfade plays the clip's file beyond its edges: the later clip's head before the
            // two meet, the earlier clip's tail after. The take envelope's line reaches over both,
            // its points there before the clip's first sample and after its last.
            std::int64_t head = 0, tail = 0;
            if (c.cgenv) {
                for (const ItemRec& o : tr.items)
                    if (&o != &c && o.xout && o.xout->at == c.pos && o.pos + o.len == c.pos) head = o.xout->pre;
                if (c.xout && c.xout->at == c.pos + c.len) tail = c.xout->post;
            }
            if (known != fade_lines.end()) {
                c.gline = known->second;
            } else if (head != 0 || tail != 0) {
                const double r = static_cast<double>(rate), h = static_cast<double>(head) / r;
                for (auto& p : pts) p.t += h;
                cgenv::Gain moved;
                if (mul) moved = [mul, h, L](double t) { return mul(std::clamp(t - h, 0.0, L)); };
                std::vector<double> corners{h, h + L};
                for (double m : marks) corners.push_back(m + h);
                cgenv::Line line = cgenv::line(pts, fader, base, static_cast<double>(head + c.len + tail) / r, r, 0.03, moved,
                                               corners);
                for (auto& p : line) p.first -= head;
                c.gline = std::move(line);
            } else {
                c.gline = cgenv::line(pts, fader, base, L, static_cast<double>(rate), 0.03, mul, marks);
                if (key) fade_lines.emplace(std::move(*key), *c.gline);
            }
            c.gain.reset();
            if (c.cgenv) {
                double lo = 0.0, hi = 0.0;
                for (std::size_t k = 0; k < c.gline->size(); ++k) {
                    const double v = (*c.gline)[k].second;
                    lo = k ? std::min(lo, v) : v;
                    hi = k ? std::max(hi, v) : v;
                }
                notes.push_back(c.where + cfmt(": its take volume envelope (%zu point(s)%s) is written as a clip gain "
                                               "line of %zu point(s), %+.1f to %+.1f dB, along Pro Tools' own scale "
                                               "within 0.03 dB of what REAPER plays",
                                               c.cgenv->points.size(), fader ? ", VOLTYPE 1" : "", c.gline->size(), lo,
                                               hi));
            }
            for (const auto& f : c.cgfades)
                notes.push_back(c.where + ": its " + f.what +
                                cfmt(" is a curve Pro Tools holds no fade of: DRAWN into the clip's gain line (%zu "
                                     "point(s) in all), within 0.03 dB of REAPER's curve, and no Pro Tools fade is "
                                     "written there",
                                     c.gline->size()));
        }

        if (std::fabs(c.tpan) > 1e-09) skip(c.where, cfmt("take pan %+.0f%%", 100.0 * c.tpan));

        const FileRec& rec = files.at(c.file);
        if (c.split) {
            const FileRec& right = files.at(c.file_r.value_or(std::string()));
            const std::string& st = rec.stem;
            if (c.whole && ends_with(st, ".L") && right.stem == st.substr(0, st.size() - 2) + ".R") {
                c.label = st.substr(0, st.size() - 2);
                c.parts_lr = std::make_pair(st, right.stem);
                continue;
            }
            c.whole = false;
            ClipMark k{std::string("split"), clip_key_path(right.path)};
            if (c.slen) k.emplace_back(as_num(*c.slen));
            else k.emplace_back(std::monostate{});
            add_stretch(k, c, *this, c.tick && stretched(c));
            c.label = clip_name(c.asked, rec, c.src, c.len, c.where, c.gain.value_or(0.0), k);
            c.parts_lr = std::make_pair(c.label + ".L", c.label + ".R");
            continue;
        }
        if (c.whole && stretched(c) && c.tick) c.whole = false;
        if (c.gline) {
            c.whole = false;
            ClipMark k{std::string("cgenv")};
            for (const auto& [s, dbv] : *c.gline) {
                k.emplace_back(as_num(s));
                k.emplace_back(dbv);
            }
            c.label = clip_name(c.asked, rec, c.src, c.len, c.where, 0.0, k);
            continue;
        }
        if (c.ara) {
            c.label = clip_name(c.asked, rec, c.src, c.len, c.where, 0.0, ClipMark{std::string("ara"), c.ara->first});
            continue;
        }
        if (c.whole) {
            c.label = rec.stem;
        } else {
            ClipMark k;
            if (stretched(c)) {
                k.emplace_back(as_num(*c.slen));
                add_stretch(k, c, *this, c.tick.has_value());
            }
            c.label = clip_name(c.asked, rec, c.src, c.len, c.where, c.gain.value_or(0.0), k);
        }
        whole_file_name(*this, c, rec);
    }
}

}  // namespace sorvant
