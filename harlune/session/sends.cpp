#include "harlune/session/sends.hpp"

#include <algorithm>
#include <set>

#include "harlune/session/iopaths.hpp"
#include "harlune/session/scans.hpp"
#include "harlune/session/strips.hpp"

namespace zud {

namespace {

constexpr std::uint16_t NAME_RECORD = 0x2619;
constexpr std::uint16_t OUTPUT = 0x260d;
constexpr std::uint16_t PATH_REF = 0x260e;
constexpr std::uint16_t LANE = 0x260a;

struct Indexed {
    std::uint64_t offset;
    std::uint64_t size;
    std::uint16_t type;
    std::uint64_t end() const { return offset + size + 7; }
};

bool printable(BytesView d, std::uint64_t p, std::uint64_t n) {
    if (!rd::fits(d, p, n)) return false;
    for (std::uint64_t k = 0; k < n; ++k)
        if (static_cast<std::uint8_t>(d[p + k]) < 0x20 || static_cast<std::uint8_t>(d[p + k]) > 0x7e) return false;
    return true;
}

// The length-prefixed text at s of 1 to 255 name bytes ending by limit.
bool name_at(BytesView d, std::uint64_t s, std::uint64_t limit, std::string& out) {
    if (!rd::fits(d, s, 4)) return false;
    const std::uint64_t n = rd::u32(d, s);
    if (n < 1 || n > rd::LONGEST_NAME || s + n + 4 > limit || !rd::name_bytes(d, s + 4, n)) return false;
    out.assign(d.substr(s + 4, n));
    return true;
}

std::int32_t truncated(double v) { return static_cast<std::int32_t>(v); }

// Blocks that hold blocks of their own: a strip or an output nested in the block being read
// is passed over whole, so that every block is read once, by the strip or output it is in.
bool holds_its_own(std::uint16_t type) { return type == STRIP_CHANNEL || type == STRIP_INSTRUMENT || type == OUTPUT; }

struct OwnBlocks {
    std::vector<const Indexed*> found;   // of the wanted types, in offset order
    std::vector<const Indexed*> passed;  // the nested strips and outputs passed over
};

// The blocks of the wanted types inside index[at] but in none of its nested strips and outputs.
OwnBlocks own_blocks(const std::vector<Indexed>& index, std::size_t at, std::initializer_list<std::uint16_t> wanted) {
    OwnBlocks out;
    const std::uint64_t end = index[at].end();
    for (std::size_t j = at + 1; j < index.size() && index[j].offset < end;) {
        const Indexed& b = index[j];
        if (std::find(wanted.begin(), wanted.end(), b.type) != wanted.end()) out.found.push_back(&b);
        if (!holds_its_own(b.type)) {
            ++j;
            continue;
        }
        out.passed.push_back(&b);
        const std::uint64_t after = b.end();
        j = static_cast<std::size_t>(
            std::lower_bound(index.begin() + static_cast<std::ptrdiff_t>(j) + 1, index.end(), after,
                             [](const Indexed& e, std::uint64_t v) { return e.offset < v; }) -
            index.begin());
    }
    return out;
}

std::size_t place_of(const std::vector<Indexed>& index, const Indexed& b) { return static_cast<std::size_t>(&b - index.data()); }

void read_send_lanes(BytesView d, const std::vector<Indexed>& index, const Indexed& out, std::uint64_t strip_start,
                     std::uint64_t strip_end, SendSlot& send) {
    const std::uint64_t t = out.offset, q = out.end();
    const std::vector<const Indexed*> list = own_blocks(index, place_of(index, out), {LANE}).found;
    LaneIndex lanes;
    index_lanes(d, t, q, lanes);
    if (lanes.several) {
        const std::int32_t w = strip_width(d, strip_start, strip_end);
        bool defaults = true;
        if (lanes.groups.size() >= 2 && lanes.groups[0].size() >= 2 && lanes.groups[1].size() >= 2) {
            AutomationLane a, b;
            read_lane(d, lanes.groups[0][1], a);
            read_lane(d, lanes.groups[1][1], b);
            defaults = truncated(a.initial) == -100 && truncated(b.initial) == 100;
        }
        if (lanes.direct.size() > 0) read_lane(d, lanes.direct[0], send.level_lane);
        if (lanes.direct.size() > 1) read_lane(d, lanes.direct[1], send.mute_lane);
        if (!lanes.groups.empty() && !lanes.groups[0].empty()) {
            read_lane(d, lanes.groups[0].front(), send.pan_lane);
            send.pan = truncated(send.pan_lane.initial);
            send.pan_form = 1;
        }
        if (w != 1 || defaults) {
            if (w == 1 && lanes.groups.size() >= 2 && !lanes.groups[1].empty()) {
                read_lane(d, lanes.groups[1].front(), send.pan2_lane);
                send.pan2 = truncated(send.pan2_lane.initial);
                send.pan_form = 2;
            } else if (send.pan_form == 1 && lanes.direct.size() >= 3) {
                send.pan_form = 2;
            }
        }
        return;
    }
    if (list.size() > 0) read_lane(d, list[0]->offset, send.level_lane);
    if (list.size() > 1) read_lane(d, list[1]->offset, send.mute_lane);
    if (list.size() > 2) {
        read_lane(d, list[2]->offset, send.pan_lane);
        send.pan = truncated(send.pan_lane.initial);
        send.pan_form = 1;
    }
    if (list.size() > 3) {
        read_lane(d, list[3]->offset, send.pan2_lane);
        send.pan2 = truncated(send.pan2_lane.initial);
        send.pan_form = 2;
    }
}

}  // namespace

bool split_bus_pair(const std::string& name, std::string& first, std::string& second) {
    if (name.size() < 7 || name.compare(0, 4, "Bus ") != 0) return false;
    const std::size_t dash = name.find('-', 4);
    if (dash == std::string::npos || dash + 1 == name.size()) return false;
    const std::string x = name.substr(4, dash - 4), y = name.substr(dash + 1);
    auto digits = [](const std::string& s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(x) || !digits(y)) return false;
    first = "Bus " + x;
    second = "Bus " + y;
    return true;
}

void find_bus_names(BytesView d, std::vector<std::string>& out) {
    const std::uint64_t length = d.size();
    if (length < 5) return;
    std::set<std::string> candidates;
    for (std::uint64_t i = 0; i + 5 <= length; ++i) {
        const std::uint64_t n = rd::u32(d, i);
        if (n < 3 || n > 40 || i + n + 4 > length || !rd::name_bytes(d, i + 4, n)) continue;
        const BytesView t = d.substr(i + 4, n);
        if (t.find('.') != BytesView::npos || looks_like_path(t)) continue;
        candidates.emplace(t);
    }
    std::set<std::size_t> lengths;
    for (const std::string& c : candidates) lengths.insert(c.size());
    std::set<std::string> left, right;
    for (std::uint64_t q = 1; q < length; ++q) {
        if (d[q - 1] != '.' || (d[q] != 'L' && d[q] != 'R')) continue;
        for (std::size_t l : lengths) {
            if (l > q - 1) break;
            std::string t(d.substr(q - 1 - l, l));
            if (!candidates.contains(t)) continue;
            (d[q] == 'L' ? left : right).insert(std::move(t));
        }
    }
    for (const std::string& c : candidates) {
        std::string a, b;
        if (split_bus_pair(c, a, b)) {
            if (candidates.contains(a) && candidates.contains(b)) out.push_back(c);
        } else if ((c.size() < 4 || c.compare(0, 4, "Bus ") != 0) && left.contains(c) && right.contains(c)) {
            out.push_back(c);
        }
    }
}

void find_sends(BytesView d, std::vector<StripRouting>& out) {
    const std::uint64_t length = d.size();
    if (length < 10) return;
    std::vector<Indexed> index;
    for (std::uint64_t i = 0; i + 10 <= length; ++i) {
        if (static_cast<std::uint8_t>(d[i]) != 0x5a || d[i + 2] != 0 || rd::head_block(d, i)) continue;
        const std::uint64_t size = rd::u32(d, i + 3);
        if (size == 0 || i + size + 7 > length) continue;
        index.push_back({i, size, rd::u16(d, i + 7)});
    }
    std::vector<IoPath> paths;
    find_io_paths(d, paths);

    for (const Indexed& strip : index) {
        if (strip.type != STRIP_CHANNEL && strip.type != STRIP_INSTRUMENT) continue;
        const std::uint64_t p = strip.offset, m_end = strip.end();
        StripRouting r;
        const OwnBlocks own = own_blocks(index, place_of(index, strip), {NAME_RECORD, OUTPUT});
        std::vector<const Indexed*> names, outputs;
        for (const Indexed* b : own.found) (b->type == OUTPUT ? outputs : names).push_back(b);
        if (names.empty() || !name_at(d, names.front()->offset + 9, length, r.name)) continue;
        r.start = p;
        r.end = m_end;

        for (std::size_t m = 0; m < outputs.size(); ++m) {
            const Indexed& o = *outputs[m];
            const std::uint64_t t = o.offset;
            if (length < t + 28 || static_cast<std::uint8_t>(d[t + 9]) != 0x5a || d[t + 11] != 0 ||
                static_cast<std::uint8_t>(d[t + 16]) != 0x29 || static_cast<std::uint8_t>(d[t + 17]) != 0x10)
                continue;
            const std::uint64_t fsize = rd::u32(d, t + 12);
            if (fsize < 157 || t + 16 + fsize > length) continue;
            const std::uint8_t post = rd::u8(d, t + 18);
            const std::int32_t level = rd::i32(d, t + 19);
            if (post > 1 || level < -1450 || level > 125) continue;

            std::string path;
            const auto refs = own_blocks(index, place_of(index, o), {PATH_REF}).found;
            if (!refs.empty()) {
                const Indexed& ref = *refs.front();
                for (std::uint64_t s = ref.offset + 11; s + 4 < ref.end(); ++s)
                    if (name_at(d, s, ref.end(), path)) break;
            }
            if (m == 0) {
                r.output_name = path;
                r.output_unassigned = refs.empty();
                continue;
            }
            if (path.empty()) continue;
            SendSlot send;
            send.destination = path;
            send.level_db = level / 10.0;
            send.post_fader = post;
            read_send_lanes(d, index, o, p, m_end, send);
            r.sends.push_back(std::move(send));
        }

        // The input reference lies in the strip's own bytes, outside its outputs.
        std::size_t hole = 0;
        for (std::uint64_t s = p; s + 4 < m_end; ++s) {
            const auto& passed = own.passed;
            while (hole < passed.size() && passed[hole]->end() <= s) ++hole;
            if (hole < passed.size() && passed[hole]->offset < s) {
                s = passed[hole]->end() - 1;
                continue;
            }
            std::string name;
            if (!name_at(d, s, length, name) || s + name.size() + 24 > m_end) continue;
            const std::uint64_t q = s + 4 + name.size();
            if (rd::u32(d, q) != 0 || rd::i32(d, q + 4) != 42 || d[q + 16] != 0 || d[q + 18] != 0 || d[q + 19] != 0) continue;
            const std::int32_t a = rd::i32(d, q + 8), b = rd::i32(d, q + 12);
            const std::int32_t k = rd::u8(d, q + 17);
            // An input path is referred to with its kind; a bus with 2, or with 1 for a
            // one-channel bus such as the half of a stereo bus or a leg of a surround bus.
            const auto known = std::find_if(paths.begin(), paths.end(), [&](const IoPath& io) {
                return io.id[0] == a && io.id[1] == b &&
                       (io.kind == k || (io.kind == PATH_BUS && k == 1 && io.channels.size() == 1));
            });
            if (known == paths.end()) continue;
            r.input_name = std::move(name);
            r.input_id[0] = a;
            r.input_id[1] = b;
            r.input_kind = known->kind;
            r.input_offset = s;
            break;
        }
        out.push_back(std::move(r));
    }
}

void find_send_paths(BytesView d, std::map<std::int32_t, std::string>& paths) {
    const std::uint64_t length = d.size();
    if (length <= 9) return;
    for (std::uint64_t j = 0; j + 10 <= length; ++j) {
        if (static_cast<std::uint8_t>(d[j]) != 0x5a || d[j + 2] != 0 || rd::u16(d, j + 7) != PATH_REF || rd::head_block(d, j)) continue;
        const std::uint64_t size = rd::u32(d, j + 3);
        if (size == 0 || j + size + 7 > length) continue;
        const std::uint16_t n = rd::u16(d, j + 9);
        if (n == 0xffff || size < 9) continue;
        for (std::uint64_t i = j + 11; i < j + size + 3; ++i) {
            if (!rd::fits(d, i, 4)) break;
            const std::uint64_t l = rd::u32(d, i);
            if (l < 1 || l > rd::LONGEST_NAME || i + l + 4 > length || !printable(d, i + 4, l)) continue;
            paths[n] = std::string(d.substr(i + 4, l));
            break;
        }
    }
}

void find_bus_receivers(BytesView d, const std::vector<StripRouting>& routings, const std::vector<std::string>& names,
                        BusReceivers& receivers) {
    std::vector<IoPath> paths;
    find_io_paths(d, paths);
    std::map<std::string, int> count;
    for (const IoPath& p : paths)
        if (p.kind == PATH_BUS) ++count[p.name];
    for (const IoPath& p : paths)
        if (p.kind == PATH_BUS && count[p.name] == 1) receivers.channels_by_bus[p.name] = p.channels;
    for (std::size_t k = 0; k < routings.size(); ++k) {
        const StripRouting& r = routings[k];
        if (r.input_kind != PATH_BUS || r.input_name.empty()) continue;
        const std::string& to = k < names.size() && !names[k].empty() ? names[k] : r.name;
        receivers.receiver_by_bus[r.input_name] = to;
        for (const IoPath& p : paths) {
            if (p.kind != PATH_BUS || p.id[0] != r.input_id[0] || p.id[1] != r.input_id[1]) continue;
            for (std::int32_t v : p.channels) receivers.receiver_by_channel[v] = to;
            break;
        }
    }
}

std::vector<BusTaker> bus_takers(const BusReceivers& receivers, const std::string& bus) {
    std::vector<BusTaker> out;
    auto ch = receivers.channels_by_bus.find(bus);
    if (ch == receivers.channels_by_bus.end()) return out;
    const std::vector<std::int32_t>& channels = ch->second;
    for (std::size_t k = 0; k < channels.size(); ++k) {
        auto it = receivers.receiver_by_channel.find(channels[k]);
        if (it == receivers.receiver_by_channel.end()) continue;
        auto t = std::find_if(out.begin(), out.end(), [&](const BusTaker& b) { return b.track == it->second; });
        if (t == out.end()) out.push_back({it->second, static_cast<int>(k), 1});
        else ++t->channels;
    }
    if (std::any_of(out.begin(), out.end(), [&](const BusTaker& t) { return t.channels == static_cast<int>(channels.size()); })) out.clear();
    return out;
}

int bus_taker_channels(const BusTaker& t) {
    if (t.channels == 1) return 1024 + t.first;
    if (t.channels == 2) return t.first;
    return (t.channels + 1) / 2 * 1024 + t.first;
}

std::string bus_receiver_name(const BusReceivers& receivers, const std::string& bus, int* count) {
    if (auto it = receivers.receiver_by_bus.find(bus); it != receivers.receiver_by_bus.end()) {
        if (count) *count = 1;
        return it->second;
    }
    auto ch = receivers.channels_by_bus.find(bus);
    std::vector<std::string> found;
    if (ch != receivers.channels_by_bus.end())
        for (std::int32_t v : ch->second)
            if (auto it = receivers.receiver_by_channel.find(v); it != receivers.receiver_by_channel.end()) found.push_back(it->second);
    std::set<std::string> distinct(found.begin(), found.end());
    if (count) *count = static_cast<int>(distinct.size());
    return found.empty() ? std::string() : found.front();
}

}  // namespace zud
