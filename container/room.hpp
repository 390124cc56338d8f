#pragma once
// The memory one conversion's session steps hand on from step to step: the large chunks of the
// trees' arenas, kept as each tree goes for the next tree's parse or copy, so that the system does
// not hand out and zero fresh pages for every step's session. A thread works in a room while a
// Room::Use is in place; a tree's arenas made there take their large chunks from the room and give
// them back to it, from whichever thread the tree ends on. Trees made elsewhere take theirs as before.
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace ptxtree {

class Room {
public:
    Room() = default;
    ~Room();
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    // A chunk of about `want` bytes, and at least `least`: a kept one where one comes near, else
    // fresh; its length in `got`.
    void* take(std::size_t want, std::size_t least, std::size_t& got);
    // A chunk of n bytes taken from this room: kept while a Use is in place, else freed.
    void give(void* p, std::size_t n) noexcept;
    // The bytes the room keeps.
    std::size_t kept() const;

    // While in place, the trees the calling thread makes work in `room`; when it goes, what the
    // room keeps goes back to the system, as does every chunk given to it after.
    class Use {
    public:
        explicit Use(std::shared_ptr<Room> room);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        std::shared_ptr<Room> room_, was_;
    };
    // The room the calling thread works in; null outside every Use.
    static const std::shared_ptr<Room>& current() noexcept;

private:
    void release() noexcept;
    mutable std::mutex mutex_;
    std::vector<std::pair<void*, std::size_t>> kept_;
    std::size_t held_ = 0;
    int uses_ = 0;
};

}  // namespace ptxtree
