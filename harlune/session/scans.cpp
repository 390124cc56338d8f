#include "harlune/session/scans.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "harlune/session/ptformat.hpp"

namespace zud {

namespace {

bool accepted_text(BytesView d, std::uint64_t b, std::uint64_t limit, std::uint32_t& len, std::uint64_t longest = 64) {
    if (b + 4 > limit) return false;
    len = rd::u32(d, b);
    return len >= 2 && len <= longest && b + 4 + len <= limit && rd::name_bytes(d.substr(0, limit), b + 4, len);
}

bool only_digits_and_dots(std::string_view t) {
    if (t.empty() || !(t[0] >= '0' && t[0] <= '9')) return false;
    return std::all_of(t.begin(), t.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

constexpr unsigned char TEMPO_SIG[24] = {0x14, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                         0x00, 0x00, 0x00, 0x10, 0xa5, 0xd4, 0xe8, 0x00, 0x00, 0x00, 0x00, 0x01};

}  // namespace

void find_path_strings(BytesView d, std::map<std::string, std::string>& folders) {
    if (d.size() < 10) return;
    for (std::uint64_t i = 0; i + 10 <= d.size(); ++i) {
        if (static_cast<std::uint8_t>(d[i]) != 0x5a || !rd::header_at(d, i) || rd::u16(d, i + 7) != 0x103a) continue;
        const std::uint64_t end = rd::block_end(d, i);
        std::string folder;
        for (std::uint64_t p = i + 18; p + 4 <= end;) {
            const std::uint64_t len = rd::u32(d, p);
            if (len == 0 || len > 512 || p + len + 13 > end + 2) break;
            if (!rd::fits(d, p + 4, len + 4)) break;
            BytesView name = d.substr(p + 4, len);
            if (std::any_of(name.begin(), name.end(), [](char c) {
                    auto u = static_cast<unsigned char>(c);
                    return u < 0x20 || u == 0x7f;
                }))
                break;
            BytesView tag = d.substr(p + 4 + len, 4);
            if (tag == BytesView("\0\0\0\0", 4)) {
                folder = std::string(name);
            } else if (tag == "WAVE" || tag == "EVAW" || tag == "AIFF" || tag == "FFIA" || tag == "MXFf" || tag == "fFXM") {
                if (!folder.empty()) folders.emplace(std::string(name), folder);
            } else {
                break;
            }
            p += len + 13;
        }
    }
}

void find_recorded_paths(BytesView d, std::map<std::string, std::vector<std::string>>& paths) {
    for (std::uint64_t i = 0; i + 13 <= d.size(); ++i) {
        if (static_cast<std::uint8_t>(d[i]) != 0x5a || !rd::header_at(d, i) || rd::u16(d, i + 7) != 0x103a) continue;
        const std::uint64_t end = rd::block_end(d, i);
        const std::uint32_t count = rd::u32(d, i + 9);
        std::vector<ptformat::PathEntry> entries;
        // An entry: its kind byte, its parent's place, the counted name and four bytes of type.
        for (std::uint64_t p = i + 13; entries.size() < count && p + 9 <= end;) {
            const std::uint64_t n = rd::u32(d, p + 5);
            if (n == 0 || n > 512 || p + 9 + n + 4 > end) break;
            entries.push_back({rd::u8(d, p), rd::u32(d, p + 1), std::string(d.substr(p + 9, n))});
            p += 9 + n + 4;
        }
        for (std::size_t k = 0; k < entries.size(); ++k) {
            if (entries[k].kind != ptformat::FILE_ENTRY || paths.count(entries[k].name)) continue;
            if (std::vector<std::string> path = ptformat::path_to_volume(entries, k); !path.empty())
                paths.emplace(entries[k].name, std::move(path));
        }
    }
}

void find_saved_by(BytesView d, SavedBy& record) {
    if (d.size() <= 4) return;
    const std::uint64_t limit = std::min<std::uint64_t>(d.size(), 1024);
    bool have_application = false;
    for (std::uint64_t b = 0; b + 5 < limit;) {
        std::uint32_t len = 0;
        if (!accepted_text(d, b, limit, len)) {
            ++b;
            continue;
        }
        std::string t(d.substr(b + 4, len));
        if (!have_application) {
            if (t.size() >= 10 && t.compare(0, 9, "Pro Tools") == 0) {
                record.application = t;
                have_application = true;
                b += 4 + len;
            } else {
                ++b;
            }
            continue;
        }
        if (only_digits_and_dots(t)) {
            record.version = t;
            std::size_t dot = t.find('.');
            std::string head = t.substr(0, dot);
            record.major = head.empty() || head.size() > 9 ? record.major : std::stoi(head);
        } else {
            record.application.clear();
        }
        return;
    }
}

double find_tempo(BytesView d, double default_bpm) {
    if (d.size() < 32) return default_bpm;
    for (std::size_t width : {std::size_t{24}, std::size_t{20}}) {
        for (std::uint64_t e = 32; e <= d.size(); ++e) {
            const std::uint64_t w = e - 32;
            if (std::memcmp(d.data() + w, TEMPO_SIG, width) != 0) continue;
            double bpm = rd::f64(d, w + 24);
            if (bpm > 20 && bpm < 400) return bpm;
        }
    }
    return default_bpm;
}

void find_tempo_map(BytesView d, std::vector<TempoPoint>& list) {
    if (d.size() < 88) return;
    for (std::uint64_t i = 7; i + 81 <= d.size(); ++i) {
        if (d[i] != '(' || d[i + 1] != ' ' || static_cast<std::uint8_t>(d[i - 7]) != 0x5a) continue;
        const std::uint32_t size = rd::u32(d, i - 4);
        if (size == 0 || i + size > d.size() || d.substr(i + 2, 5) != "Tempo") continue;
        const std::uint64_t end = i + size;
        std::vector<TempoPoint> points;
        double previous = -1;
        for (std::uint64_t k = 0; i + 69 + 61 * k <= end; ++k) {
            const std::uint64_t pos = rd::u40(d, i + 51 + 61 * k);
            const double bpm = rd::f64(d, i + 61 + 61 * k);
            if (!(bpm > 5 && bpm < 500) || pos < ORIGIN) break;
            const double at = static_cast<double>(pos - ORIGIN);
            if (at < previous) break;
            previous = at;
            points.push_back(TempoPoint{at, bpm});
        }
        if (points.size() > list.size()) list = std::move(points);
    }
}

bool looks_like_path(std::string_view t) {
    if (t.size() < 2 || t.find_first_of(":\\/") != std::string_view::npos) return true;
    static constexpr std::string_view JUNK[] = {"Users", "Documents", "AppData", "Roaming", "Local", "Temp",
                                                "Pro Tools", "Pro Tools Projects", "Audio Files", "Plug-In Settings",
                                                "Avid", "Music", "Desktop", "Video Files", "Bounced Files",
                                                "Session File Backups", "WaveCache.wfm", "Rendered Files"};
    for (auto j : JUNK)
        if (t == j) return true;
    std::size_t dot = t.rfind('.');
    if (dot == std::string_view::npos || dot + 1 >= t.size()) return false;
    std::string ext(t.substr(dot + 1));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    static constexpr std::string_view MEDIA[] = {"wav", "aif", "aiff", "mp3", "zud", "pio", "tfx", "wfm"};
    return std::find(std::begin(MEDIA), std::end(MEDIA), ext) != std::end(MEDIA);
}

void find_track_name_run(BytesView d, const std::vector<std::string>& known, std::vector<std::string>& list) {
    if (d.size() < 5) return;
    const std::uint64_t limit = std::min<std::uint64_t>(d.size(), 400000);
    const std::unordered_set<std::string_view> names(known.begin(), known.end());
    auto candidate = [&](std::uint64_t i, std::uint32_t& len) {
        if (!accepted_text(d, i, limit, len, rd::LONGEST_NAME)) return false;
        return !looks_like_path(d.substr(i + 4, len));
    };
    std::uint64_t i = 0;
    std::uint32_t len = 0;
    for (; i + 5 <= limit; ++i)
        if (candidate(i, len) && names.count(d.substr(i + 4, len))) break;
    if (i + 5 > limit) return;
    list.clear();
    list.emplace_back(d.substr(i + 4, len));
    std::unordered_set<std::string> seen{list.front()};
    std::uint64_t end = i + 4 + len;
    for (std::uint64_t j = i + 1; j + 5 <= limit; ++j) {
        if (j < end) continue;
        if (j > end + 40) break;
        if (!candidate(j, len)) continue;
        end = j + 4 + len;
        std::string t(d.substr(j + 4, len));
        if (seen.insert(t).second) list.push_back(std::move(t));
    }
}

void find_track_table(BytesView d, const std::vector<std::string>& known, std::vector<std::string>& list) {
    list.clear();
    find_track_name_run(d, known, list);
}

}  // namespace zud
