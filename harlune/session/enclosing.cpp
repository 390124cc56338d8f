#include "harlune/session/enclosing.hpp"

#include <algorithm>

namespace zud {

void EnclosingRanges::move_to(std::uint64_t pos) {
    for (; next_ < ranges_.size() && ranges_[next_].first < pos; ++next_) {
        const auto [start, end] = ranges_[next_];
        if (end <= start) continue;
        open_.insert(next_);
        by_length_.emplace(end - start, next_);
        by_end_.emplace(end, next_);
    }
    while (!by_end_.empty() && by_end_.top().first <= pos) {
        const std::size_t k = by_end_.top().second;
        by_end_.pop();
        open_.erase(k);
        by_length_.erase({ranges_[k].second - ranges_[k].first, k});
    }
}

std::optional<std::size_t> EnclosingRanges::first() const {
    if (open_.empty()) return std::nullopt;
    return *open_.begin();
}

std::optional<std::size_t> EnclosingRanges::shortest() const {
    if (by_length_.empty()) return std::nullopt;
    return by_length_.begin()->second;
}

RangeMinimum::RangeMinimum(std::vector<std::size_t> values) {
    const std::size_t n = values.size();
    levels_.push_back(std::move(values));
    for (std::size_t width = 1; 2 * width <= n; width *= 2) {
        const std::vector<std::size_t>& below = levels_.back();
        std::vector<std::size_t> level(below.size() - width);
        for (std::size_t k = 0; k < level.size(); ++k) level[k] = std::min(below[k], below[k + width]);
        levels_.push_back(std::move(level));
    }
}

std::size_t RangeMinimum::least(std::size_t from, std::size_t to) const {
    std::size_t level = 0;
    while ((std::size_t{2} << level) <= to - from) ++level;
    const std::vector<std::size_t>& run = levels_[level];
    return std::min(run[from], run[to - (std::size_t{1} << level)]);
}

}  // namespace zud
