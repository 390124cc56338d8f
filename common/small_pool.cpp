#include "common/small_pool.hpp"

#include <memory>
#include <mutex>
#include <new>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#endif

namespace common {

namespace {
// Slab memory is mapped apart from the heap where the platform allows: slabs are never
// freed, and among the heap's blocks they would pin the memory around them, leaving holes
// that the session-sized buffers made later cannot use. Its pages are faulted in with the
// mapping where the platform can: the free list laid over it next touches every one.
#if defined(MAP_POPULATE)
constexpr int SLAB_MAP = MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE;
#elif defined(__unix__) || defined(__APPLE__)
constexpr int SLAB_MAP = MAP_PRIVATE | MAP_ANONYMOUS;
#endif
char* new_slab(std::size_t bytes) {
#if defined(__unix__) || defined(__APPLE__)
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, SLAB_MAP, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<char*>(p);
#else
    return new char[bytes];
#endif
}

// Free lists per node size, fed from slabs that live as long as the thread.
struct NodePool {
    struct FreeNode {
        FreeNode* next;
    };
    static constexpr std::size_t kClasses = 16;  // sizes up to 16 * 8 bytes
    FreeNode* free[kClasses] = {};
    static std::size_t cls(std::size_t size) { return (size + 7) / 8 - 1; }
    void* get(std::size_t size) {
        std::size_t c = cls(size);
        if (c >= kClasses) return ::operator new(size);
        if (!free[c]) refill(c);
        FreeNode* n = free[c];
        free[c] = n->next;
        return n;
    }
    void put(void* p, std::size_t size) {
        std::size_t c = cls(size);
        if (c >= kClasses) return ::operator delete(p);
        auto* n = static_cast<FreeNode*>(p);
        n->next = free[c];
        free[c] = n;
    }
    void refill(std::size_t c) {
        const std::size_t unit = (c + 1) * 8, count = 4096;
        char* base = new_slab(unit * count);
        for (std::size_t i = count; i-- > 0;) {
            auto* n = reinterpret_cast<FreeNode*>(base + i * unit);
            n->next = free[c];
            free[c] = n;
        }
    }
};
// Pools are never destroyed: a tree held by a static object is freed after the thread's
// own objects are gone. A thread that ends hands its pool on to the next thread.
std::mutex& orphan_mutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::vector<NodePool*>& orphans() {
    static auto* v = new std::vector<NodePool*>;
    return *v;
}
thread_local NodePool* tl_pool = nullptr;
thread_local bool tl_ended = false;
struct PoolReturn {
    ~PoolReturn() {
        tl_ended = true;
        if (!tl_pool) return;
        std::lock_guard lock(orphan_mutex());
        orphans().push_back(tl_pool);
        tl_pool = nullptr;
    }
};
thread_local PoolReturn tl_return;

NodePool& pool() {
    if (tl_pool) return *tl_pool;
    {
        std::lock_guard lock(orphan_mutex());
        if (!orphans().empty()) {
            tl_pool = orphans().back();
            orphans().pop_back();
        }
    }
    if (!tl_pool) tl_pool = new NodePool;
    if (!tl_ended) (void)&tl_return;  // registers the hand-back for this thread
    return *tl_pool;
}
}  // namespace

void* small_alloc(std::size_t size) { return pool().get(size); }
void small_free(void* p, std::size_t size) noexcept { pool().put(p, size); }

}  // namespace common
