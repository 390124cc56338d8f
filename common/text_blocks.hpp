#pragma once
// A long text held as the strings it was made in, in order, and read where they lie: never
// joined into one string.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace common {

// The text's blocks, each of whole lines, every line ended by a line feed, but for the text's
// last line, which may go unended. A stretch of blocks may be marked as shown (lines each as
// report::shown gives them), for readers that treat those lines as they stand.
class TextBlocks {
public:
    TextBlocks() = default;
    explicit TextBlocks(std::string text) { push_back(std::move(text)); }

    // The block put after the others; an empty one is not kept.
    void push_back(std::string block) {
        if (block.empty()) return;
        size_ += block.size();
        blocks_.push_back(std::move(block));
    }
    // The blocks of other put after these, its stretch shown marked here.
    void append(TextBlocks&& other) {
        const std::size_t at = blocks_.size();
        if (blocks_.empty()) blocks_ = std::move(other.blocks_);
        else
            for (std::string& b : other.blocks_) blocks_.push_back(std::move(b));
        size_ += other.size_;
        if (other.shown_.first != other.shown_.second) shown_ = {at + other.shown_.first, at + other.shown_.second};
        other = {};
    }

    // The text's size in bytes.
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t blocks() const { return blocks_.size(); }
    const std::string& operator[](std::size_t k) const { return blocks_[k]; }
    auto begin() const { return blocks_.begin(); }
    auto end() const { return blocks_.end(); }

    // The blocks from first up to last are shown lines; {0, 0} where none are.
    void mark_shown(std::size_t first, std::size_t last) { shown_ = {first, last}; }
    std::pair<std::size_t, std::size_t> shown() const { return shown_; }
    bool shown(std::size_t block) const { return shown_.first <= block && block < shown_.second; }

private:
    std::vector<std::string> blocks_;
    std::size_t size_ = 0;
    std::pair<std::size_t, std::size_t> shown_{0, 0};
};

}  // namespace common
