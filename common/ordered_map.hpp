#pragma once
// A map that keeps its keys in the order they were first inserted and is walked in that
// order; lookups go through a hash index.
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace common {

template <class K, class V, class Hash = std::hash<K>>
class OrderedMap {
public:
    using value_type = std::pair<K, V>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    bool contains(const K& k) const { return index_.count(k) != 0; }

    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

    // The value under k, inserted default-made (at the end) when k is new.
    V& operator[](const K& k) {
        auto it = index_.find(k);
        if (it != index_.end()) return items_[it->second].second;
        index_.emplace(k, items_.size());
        items_.emplace_back(k, V{});
        return items_.back().second;
    }
    V& at(const K& k) {
        auto it = index_.find(k);
        if (it == index_.end()) throw std::out_of_range("key not in the map");
        return items_[it->second].second;
    }
    const V& at(const K& k) const {
        auto it = index_.find(k);
        if (it == index_.end()) throw std::out_of_range("key not in the map");
        return items_[it->second].second;
    }
    V* find(const K& k) {
        auto it = index_.find(k);
        return it == index_.end() ? nullptr : &items_[it->second].second;
    }
    const V* find(const K& k) const {
        auto it = index_.find(k);
        return it == index_.end() ? nullptr : &items_[it->second].second;
    }
    // Sets k to v; a new key goes to the end, a known one keeps its place.
    void set(const K& k, V v) { (*this)[k] = std::move(v); }

    void clear() {
        items_.clear();
        index_.clear();
    }

private:
    std::vector<value_type> items_;
    std::unordered_map<K, std::size_t, Hash> index_;
};

}  // namespace common
