#include "container/room.hpp"

#include <new>

#include "common/bytes.hpp"

namespace ptxtree {

namespace {
// The most a room keeps (about what one parse of a 50 MB session takes); a chunk given back past it is freed.
constexpr std::size_t KEEP = std::size_t{256} << 20;
thread_local std::shared_ptr<Room> in_room;
}  // namespace

Room::~Room() { release(); }

void* Room::take(std::size_t want, std::size_t least, std::size_t& got) {
    {
        std::lock_guard lock(mutex_);
        // The longest kept chunk that holds `least` and is not much longer than `want`: its pages
        // were written by the tree before, and stay resident whether or not the arena fills them,
        // while one shorter leaves the arena to ask again sooner.
        std::size_t best = kept_.size();
        for (std::size_t i = 0; i < kept_.size(); ++i) {
            const std::size_t have = kept_[i].second;
            if (have < least || have > want + want / 8) continue;
            if (best == kept_.size() || have > kept_[best].second) best = i;
        }
        if (best != kept_.size()) {
            auto [p, n] = kept_[best];
            kept_[best] = kept_.back();
            kept_.pop_back();
            held_ -= n;
            got = n;
            return p;
        }
    }
    void* p = ::operator new(want);
    common::advise_large(p, want);
    got = want;
    return p;
}

void Room::give(void* p, std::size_t n) noexcept {
    {
        std::lock_guard lock(mutex_);
        if (uses_ > 0 && held_ + n <= KEEP) {
            kept_.emplace_back(p, n);
            held_ += n;
            return;
        }
    }
    ::operator delete(p);
}

std::size_t Room::kept() const {
    std::lock_guard lock(mutex_);
    return held_;
}

void Room::release() noexcept {
    std::vector<std::pair<void*, std::size_t>> gone;
    {
        std::lock_guard lock(mutex_);
        gone.swap(kept_);
        held_ = 0;
    }
    for (const auto& [p, n] : gone) ::operator delete(p);
}

Room::Use::Use(std::shared_ptr<Room> room) : room_(std::move(room)), was_(in_room) {
    if (room_) {
        std::lock_guard lock(room_->mutex_);
        ++room_->uses_;
    }
    in_room = room_;
}

Room::Use::~Use() {
    in_room = std::move(was_);
    if (!room_) return;
    bool last = false;
    {
        std::lock_guard lock(room_->mutex_);
        last = --room_->uses_ == 0;
    }
    if (last) room_->release();
}

const std::shared_ptr<Room>& Room::current() noexcept { return in_room; }

}  // namespace ptxtree
