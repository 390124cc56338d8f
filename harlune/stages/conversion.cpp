#include "harlune/stages/conversion.hpp"

namespace zud {

void index_track_mixes(Conversion& s) {
    s.mix_index.clear();
    s.matched_mixes.clear();
    for (std::size_t k = 0; k < s.track_mixes.size(); ++k) {
        s.mix_index[s.track_mixes[k].name] = k;
        if (s.track_mixes[k].matched) s.matched_mixes[s.track_mixes[k].name].push_back(k);
    }
}

const TrackMix* first_matched(const Conversion& s, const std::string& key, const std::string& name,
                              const std::function<bool(const TrackMix&)>& keep) {
    static const std::vector<std::size_t> none;
    auto list = [&](const std::string& n) -> const std::vector<std::size_t>& {
        auto it = s.matched_mixes.find(n);
        return it == s.matched_mixes.end() ? none : it->second;
    };
    const std::vector<std::size_t>& a = list(key);
    const std::vector<std::size_t>& b = key == name ? none : list(name);
    for (std::size_t i = 0, j = 0; i < a.size() || j < b.size();) {
        const std::size_t k = j == b.size() || (i < a.size() && a[i] < b[j]) ? a[i++] : b[j++];
        if (k < s.track_mixes.size() && (!keep || keep(s.track_mixes[k]))) return &s.track_mixes[k];
    }
    return nullptr;
}

void keep_first_problem(Conversion& s, const std::string& kind, const std::string& detail) {
    if (!s.problem_kind.empty()) return;
    s.problem_kind = kind;
    s.problem_detail = detail;
}

}  // namespace zud
